// url_escape: makes a URL safe for the crawler's line-based files and logs. Control bytes
// (0x00-0x1F, 0x7F) and the blank become "%XX" (upper-case hex); every other byte, a '%'
// included, stays as it is, so an already encoded URL passes unchanged and the fetcher
// requests the same resource. Every URL goes through here before it enters the frontier,
// a store or the crawl log: a CR, LF or blank inside one would split a record.
#pragma once

#include <cstddef>

struct d_string;

// 1 when the n bytes hold a byte that escape_url_control_bytes would encode.
int url_needs_escape(const char *url, size_t n);
// The n bytes of url, encoded, into the cleared string out (which must not hold url):
// 1, or 0 when out could not grow.
int escape_url_control_bytes(d_string *out, const char *url, size_t n);
// The same over the string's own bytes; a URL without such bytes is left untouched.
int escape_url_control_bytes_in_place(d_string *url);
