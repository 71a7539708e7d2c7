// url_text: a URL boxed in one dynamic string, the argument form the fetcher and the
// configuration reader hand around, and the site root of such a URL ("http://host:port"),
// used to group a site's pages. No parsing beyond the scheme and the first "/".
#pragma once

#include <cstdint>

struct d_string;

constexpr uint64_t URL_TEXT_MAX_SITE_ROOT = 1023;   // characters a site root keeps at most

struct url_text {
    d_string *text;   // the URL as given
};

// Life cycle. init copies the text (null reads as ""); null only when memory ran out.
url_text *init_url_text(const char *url);
void free_url_text(url_text *url);   // null passes

// out becomes the URL up to (not including) the first "/" after the host's first
// character, or the whole URL without one, cut to URL_TEXT_MAX_SITE_ROOT characters: 0.
// -1 (out untouched) when the URL does not begin with "http://", "https://" or "ftp://"
// or is 9 characters or shorter.
int get_site_root_url_text(d_string *out, const url_text *url);
