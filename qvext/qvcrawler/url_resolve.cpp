// url_resolve: absolute links and redirect locations, path normalisation, entities.
#include "qvcrawler/url_resolve.h"

#include <cstring>

#include "qvcrawler/url_escape.h"
#include "qvstd/d_string.h"

namespace {

// Turns a link or a redirect location, together with the URL of the page it came from, into one
// absolute URL. Both resolvers first sort the text by its scheme, then decide how much of the base
// to keep: the scheme, the host, the directory or the whole path. Links go on through a common
// builder that lower-cases the host, normalises the path and escapes; redirects are joined and
// escaped only, so their path and host keep their form. On failure the result string is left
// empty. It must not hold the input texts, as it is cleared before they are copied.
bool is_alnum(unsigned char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_hex(unsigned char c) { return is_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }
unsigned char lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c | 0x20) : c; }

bool starts_with_nocase(const char *text, const char *prefix)
{
    // The prefix must be given in lower case, since only text is folded. A text that ends early
    // differs at its null byte, so nothing beyond it is read.
    for (; *prefix != '\0'; text++, prefix++)
        if (lower(static_cast<unsigned char>(*text)) != static_cast<unsigned char>(*prefix))
            return false;
    return true;
}

// Where the authority of an absolute URL ends: the first "/", "?" or "#" (or the end). A
// query or fragment right after the host is no part of the host.
const char *end_of_authority(const char *from) { return from + strcspn(from, "/?#"); }

// An http(s) text with "//" after its colon: the scheme's length (4 or 5), else 0.
size_t absolute_scheme_length(const char *text, int kind)
{
    // kind must be what get_url_kind gave for this text: that guarantees the colon at index 4 or
    // 5, and the tests after it stop at the end of a short text.
    size_t colon = kind == URL_KIND_HTTP ? 4 : kind == URL_KIND_HTTPS ? 5 : 0;
    if (colon == 0 || text[colon + 1] != '/' || text[colon + 2] != '/')
        return 0;
    return colon;
}

// Normalises the path at out[start..] in place; false when it is invalid.
bool normalise_path(d_string *out, size_t start)
{
    char *b = get_buff_d_string(out);
    size_t len = last_c_d_string(out);
    // r reads and w writes in the same buffer; w never passes r, because segments are only
    // dropped. compose makes sure that the first byte is "/", and the climb below relies on it.
    size_t r = start, w = start;
    while (r < len) {
        char c = b[r];
        if (c == '/') {
            size_t left = len - r - 1;
            if (left >= 1 && b[r + 1] == '/') {
                // The first slash of a pair is dropped and the second looked at again, so runs of
                // any length shrink to one.
                r++;
                continue;
            }
            if (left >= 2 && b[r + 1] == '.' && b[r + 2] == '/') {
                // Lands on the slash after the dot, which then starts a segment of its own.
                r += 2;
                continue;
            }
            if (left >= 2 && b[r + 1] == '.' && b[r + 2] == '.' && (left == 2 || b[r + 3] == '/')) {
                if (w == start)
                    return false;   // nothing left to climb out of
                // For "/a/b/../c", w stands after "/a/b"; it moves back over "b" and its slash to
                // leave "/a", and reading goes on at "/c", giving "/a/c". As the kept part starts
                // with "/", w cannot fall below start.
                while (w > start && b[w - 1] != '/')
                    w--;
                w--;   // onto the "/" before the dropped segment
                if (left == 2) {
                    // A ".." at the very end leaves its directory with the slash: "/a/b/.."
                    // becomes "/a/".
                    b[w++] = '/';
                    r = len;
                }
                else
                    r += 3;
                continue;
            }
            b[w++] = '/';
            r++;
            continue;
        }
        if (c == '%') {
            // A "%" without two hex digits after it makes the whole URL invalid: "/50%" is
            // refused, "/50%25" is copied as it stands.
            if (len - r < 3 || !is_hex(static_cast<unsigned char>(b[r + 1])) || !is_hex(static_cast<unsigned char>(b[r + 2])))
                return false;
            b[w++] = b[r++];
            b[w++] = b[r++];
            b[w++] = b[r++];
            continue;
        }
        b[w++] = b[r++];
    }
    b[w] = '\0';
    set_last_char_pos_d_string(out, w);
    return true;
}

int fail(d_string *out)
{
    clear_d_string(out);
    return 0;
}

// out = scheme "://" lower-cased host, then the path pieces, normalised and escaped.
int compose(d_string *out, int kind, const char *host, size_t host_len, const char *dir, size_t dir_len,
            const char *rest, size_t rest_len)
{
    if (host_len == 0)
        return fail(out);
    clear_d_string(out);
    if (!strcpy_d_string(out, kind == URL_KIND_HTTPS ? "https://" : "http://"))
        return fail(out);
    size_t host_at = last_c_d_string(out);
    if (!memcat_d_string(out, host, host_len))
        return fail(out);
    char *b = get_buff_d_string(out);
    // The whole authority is lowered, a port or user part included; the path keeps its case.
    for (size_t i = host_at; i < host_at + host_len; i++)
        b[i] = static_cast<char>(lower(static_cast<unsigned char>(b[i])));
    size_t path_at = last_c_d_string(out);
    if (dir_len == 0 && (rest_len == 0 || rest[0] != '/')) {
        if (!d_string_add_char(out, '/'))
            return fail(out);
    }
    if ((dir_len > 0 && !memcat_d_string(out, dir, dir_len)) || (rest_len > 0 && !memcat_d_string(out, rest, rest_len)))
        return fail(out);
    if (!normalise_path(out, path_at))
        return fail(out);
    // Comes after normalising, so the check of "%" signs there sees only those that the link
    // itself brought.
    if (!escape_url_control_bytes_in_place(out))
        return fail(out);
    return 1;
}

}  // namespace

int get_url_kind(const char *text)
{
    if (starts_with_nocase(text, "http:"))
        return URL_KIND_HTTP;
    // A bare "https:" fails the length test and falls through to the scan below, which calls it
    // URL_KIND_OTHER.
    if (starts_with_nocase(text, "https:") && strlen(text) > 6)
        return URL_KIND_HTTPS;
    size_t i = 0;
    while (is_alnum(static_cast<unsigned char>(text[i])))
        i++;
    // Letters and digits followed directly by a colon count as a foreign scheme, as in "mailto:x".
    // In "a/b:c" the scan stops at the slash, so the text is relative.
    return i > 0 && text[i] == ':' ? URL_KIND_OTHER : URL_KIND_RELATIVE;
}

int resolve_link(d_string *out, const char *link, const char *base)
{
    int kind = get_url_kind(link);
    if (kind == URL_KIND_OTHER)
        return fail(out);
    const char *rel = link;
    if (kind != URL_KIND_RELATIVE) {
        size_t colon = absolute_scheme_length(link, kind);
        if (colon > 0) {
            const char *host = link + colon + 3;
            const char *end = end_of_authority(host);
            return compose(out, kind, host, static_cast<size_t>(end - host), nullptr, 0, end, strlen(end));
        }
        // "http:page.html" has a scheme but no authority; the part after the colon is resolved
        // against the base, and the base's scheme is used.
        rel = link + (kind == URL_KIND_HTTP ? 5 : 6);
    }
    // Without a base only links with an authority can be resolved. A bare fragment names the page
    // itself and gives no new link.
    if (base == nullptr || rel[0] == '#')
        return fail(out);
    int base_kind = get_url_kind(base);
    size_t base_colon = absolute_scheme_length(base, base_kind);
    if (base_colon == 0)
        return fail(out);
    const char *host = base + base_colon + 3;
    const char *host_end = end_of_authority(host);
    size_t host_len = static_cast<size_t>(host_end - host);
    // A reference "//host/path" keeps only the base's scheme.
    if (rel[0] == '/' && rel[1] == '/') {
        const char *h = rel + 2;
        const char *end = end_of_authority(h);
        return compose(out, base_kind, h, static_cast<size_t>(end - h), nullptr, 0, end, strlen(end));
    }
    size_t rel_len = strlen(rel);
    if (rel[0] == '/')
        return compose(out, base_kind, host, host_len, nullptr, 0, rel, rel_len);
    // The base's directory ends at its last "/" before any query or fragment, which may
    // hold slashes of their own.
    size_t path_len = strcspn(host_end, "?#");
    if (rel[0] == '?')
        return compose(out, base_kind, host, host_len, host_end, path_len, rel, rel_len);
    size_t dir_len = path_len;
    while (dir_len > 0 && host_end[dir_len - 1] != '/')
        dir_len--;
    return compose(out, base_kind, host, host_len, host_end, dir_len, rel, rel_len);
}

int resolve_redirect(const char *base, const char *location, d_string *out)
{
    clear_d_string(out);
    int kind = get_url_kind(location);
    // Stricter than resolve_link: "http:x" without "//" is refused here instead of being read as
    // relative.
    if (kind == URL_KIND_HTTP || kind == URL_KIND_HTTPS) {
        // Any http or https location with an authority is absolute: http to https too.
        if (absolute_scheme_length(location, kind) == 0)
            return 0;
        if (!strcpy_d_string(out, location) || !escape_url_control_bytes_in_place(out))
            return fail(out);
        return 1;
    }
    if (kind == URL_KIND_OTHER || location[0] == '#')
        return 0;
    int base_kind = get_url_kind(base);
    size_t base_colon = absolute_scheme_length(base, base_kind);
    if (base_colon == 0)
        return 0;
    const char *host = base + base_colon + 3;
    const char *path = end_of_authority(host);
    // An empty host in the base leaves nothing to redirect within.
    if (path == host)
        return 0;
    size_t keep;
    if (location[0] == '?')
        keep = strcspn(base, "?#");
    else if (location[0] == '/' && location[1] == '/')
        keep = base_colon + 1;
    else if (location[0] == '/')
        keep = static_cast<size_t>(path - base);
    else {
        // Here a ";" ends the path too, unlike in resolve_link, so slashes in parameters after it
        // do not count as directories.
        size_t path_len = *path == '/' ? strcspn(path, "#;?") : 0;
        size_t dir_len = path_len;
        while (dir_len > 0 && path[dir_len - 1] != '/')
            dir_len--;
        keep = static_cast<size_t>(path - base) + dir_len;
    }
    if (!strncpy_d_string(out, base, keep))
        return fail(out);
    if (location[0] != '?' && location[0] != '/' && get_buff_d_string(out)[keep - 1] != '/' && !d_string_add_char(out, '/'))
        return fail(out);
    if (!fast_strcat_d_string(out, location) || !escape_url_control_bytes_in_place(out))
        return fail(out);
    return 1;
}

int get_host_of_url(d_string *out, const char *url)
{
    clear_d_string(out);
    size_t colon = absolute_scheme_length(url, get_url_kind(url));
    if (colon == 0)
        return 0;
    const char *host = url + colon + 3;
    return strncpy_d_string(out, host, static_cast<size_t>(end_of_authority(host) - host)) ? 1 : 0;
}

void decode_entities(d_string *text)
{
    struct named_entity {
        const char *name;   // between "&" and ";"
        size_t length;
        char byte;
    };
    static const named_entity kNamed[] = {
        {"quot", 4, '"'}, {"apos", 4, '\''}, {"amp", 3, '&'}, {"lt", 2, '<'}, {"gt", 2, '>'},
    };
    char *b = get_buff_d_string(text);
    size_t len = last_c_d_string(text);
    // Decoding never lengthens the text, so it runs in place with w at or behind r. Output is not
    // read again: "&amp;lt;" becomes "&lt;" and stays so.
    size_t r = 0, w = 0;
    while (r < len) {
        if (b[r] != '&') {
            b[w++] = b[r++];
            continue;
        }
        const char *p = b + r + 1;
        size_t left = len - r - 1;
        bool done = false;
        for (const named_entity &e : kNamed)
            if (left > e.length && memcmp(p, e.name, e.length) == 0 && p[e.length] == ';') {
                b[w++] = e.byte;
                // The 2 covers "&" and ";": "&amp;" moves r by 5.
                r += e.length + 2;
                done = true;
                break;
            }
        if (done)
            continue;
        if (left >= 1 && p[0] == '#') {
            size_t n = 0;
            unsigned value = 0;
            // Up to five digits are read so that a fifth can be noticed and the reference left as
            // text. The bound on n + 1 keeps the scan inside the string.
            while (n < 5 && n + 1 < left && is_digit(static_cast<unsigned char>(p[1 + n]))) {
                value = value * 10 + static_cast<unsigned>(p[1 + n] - '0');
                n++;
            }
            // Two to four digits are decoded: "&#38;" gives "&" and moves r by 5. "&#9;" and
            // "&#x26;" do not fit and are copied as they stand.
            if (n >= 2 && n <= 4 && n + 1 < left && p[1 + n] == ';') {
                b[w++] = static_cast<char>(value % 256);
                r += n + 3;
                continue;
            }
        }
        else {
            size_t n = 0;
            while (n < 9 && n < left && is_alnum(static_cast<unsigned char>(p[n])))
                n++;
            // Other names of 2 to 8 letters or digits are removed without a replacement:
            // "a&nbsp;b" becomes "ab". Names are compared with case, so "&AMP;" ends here too.
            if (n >= 2 && n <= 8 && n < left && p[n] == ';') {
                r += n + 2;
                continue;
            }
        }
        // An "&" that starts no reference is copied alone, and the scan goes on with the byte
        // after it.
        b[w++] = b[r++];
    }
    if (len > 0) {
        b[w] = '\0';
        set_last_char_pos_d_string(text, w);
    }
}

int is_url_unsafe_char(unsigned char c)
{
    // Besides low control bytes, printable signs such as quotes, brackets and braces count here,
    // which escape_url_control_bytes leaves alone. A "%" and bytes from 128 up give 0.
    switch (c) {
    case ' ': case '"': case '<': case '>': case '[': case ']': case '^': case '`': case '{': case '|': case '}': case 127:
        return 1;
    default:
        return c <= 30 ? 1 : 0;
    }
}
