// url_resolve: makes the links of a page and the locations of redirects absolute, with the
// path normalised, and decodes the character entities of attribute values. Results are
// always "http://" or "https://" URLs with control bytes percent-encoded (url_escape.h),
// so they may enter the frontier, the stores and the log as they are. No state, no locks.
#pragma once

#include <cstddef>

struct d_string;

// Kinds of the start of a text, as the resolvers read it.
constexpr int URL_KIND_RELATIVE = 0;   // no scheme
constexpr int URL_KIND_HTTP = 1;       // "http:" in any case
constexpr int URL_KIND_HTTPS = 2;      // "https:" in any case, in a text longer than 6
constexpr int URL_KIND_OTHER = 3;      // letters or digits followed by ":"
int get_url_kind(const char *text);

// The link made absolute against base into out: scheme, lower-cased host and normalised
// path. 1, or 0 (out emptied) for another scheme, a fragment-only or relative link with no
// http(s) base, an empty host, or a path that climbs above the root or holds a bad "%".
int resolve_link(d_string *out, const char *link, const char *base);
// A redirect's location made absolute against the requested URL base into out. An http or
// https location with "//" is taken as it is; "#", "mailto:" and any other scheme give none.
// 1, or 0 (out emptied) when no URL comes out. out holds neither base nor location (it is
// emptied first), here and in resolve_link.
int resolve_redirect(const char *base, const char *location, d_string *out);
// The host (with any port) of an http or https URL, case kept, into out: 1, else 0.
int get_host_of_url(d_string *out, const char *url);

// Decodes in place, in one left-to-right pass that never rereads what it wrote: "&quot;",
// "&apos;", "&amp;", "&lt;", "&gt;" become their characters, "&#NN;" with 2 to 4 decimal
// digits the byte NN modulo 256, and any other "&name;" of 2 to 8 letters or digits goes.
void decode_entities(d_string *text);

// 1 for the bytes that end or reject an address found in a script or a movie.
int is_url_unsafe_char(unsigned char c);
