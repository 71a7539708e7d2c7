// url_escape: control bytes and blanks of a URL as "%XX".
#include "qvcrawler/url_escape.h"

#include <cstring>

#include "qvstd/d_string.h"

namespace {

// Escaping takes two passes: the first counts the final length, so the string has to grow once at
// most, and the second writes the bytes. Both passes and the plain check ask the same byte test,
// which keeps the counted and the written length equal. One variant copies front to back into
// another string; the other widens a string within its own buffer, starting at the end.
bool unsafe(unsigned char c) { return c <= 0x20 || c == 0x7F; }

const char kHex[] = "0123456789ABCDEF";

// Writes the escaped form of src[0..n) to dst, which has room for it.
size_t escape_into(char *dst, const char *src, size_t n)
{
    size_t k = 0;
    for (size_t i = 0; i < n; i++) {
        unsigned char c = static_cast<unsigned char>(src[i]);
        if (unsafe(c)) {
            dst[k++] = '%';
            dst[k++] = kHex[c >> 4];
            dst[k++] = kHex[c & 15];
        }
        else
            dst[k++] = static_cast<char>(c);
    }
    return k;
}

size_t escaped_length(const char *url, size_t n)
{
    // An encoded byte takes three places instead of one, hence 2 extra: "a b" has 3 bytes and
    // gives 5.
    size_t extra = 0;
    for (size_t i = 0; i < n; i++)
        if (unsafe(static_cast<unsigned char>(url[i])))
            extra += 2;
    return n + extra;
}

}  // namespace

int url_needs_escape(const char *url, size_t n)
{
    for (size_t i = 0; i < n; i++)
        if (unsafe(static_cast<unsigned char>(url[i])))
            return 1;
    return 0;
}

int escape_url_control_bytes(d_string *out, const char *url, size_t n)
{
    clear_d_string(out);
    size_t total = escaped_length(url, n);
    if (!d_string_adapt_size(out, total + 1))
        return 0;
    // Fetched only after the growth, which may move the buffer.
    char *buff = get_buff_d_string(out);
    escape_into(buff, url, n);
    buff[total] = '\0';
    set_last_char_pos_d_string(out, total);
    return 1;
}

int escape_url_control_bytes_in_place(d_string *url)
{
    size_t n = last_c_d_string(url);
    size_t total = escaped_length(get_buff_d_string(url), n);
    if (total == n)
        return 1;
    if (!d_string_adapt_size(url, total + 1))
        return 0;
    // Back to front, so no byte is overwritten before it is read.
    char *buff = get_buff_d_string(url);
    buff[total] = '\0';
    // k is the write position and stays above i. For "a b", k starts at 5: "b" goes to 4, the
    // blank to 1 to 3 as "%20", "a" to 0.
    size_t k = total;
    for (size_t i = n; i-- > 0;) {
        unsigned char c = static_cast<unsigned char>(buff[i]);
        if (unsafe(c)) {
            buff[--k] = kHex[c & 15];
            buff[--k] = kHex[c >> 4];
            buff[--k] = '%';
        }
        else
            buff[--k] = static_cast<char>(c);
    }
    set_last_char_pos_d_string(url, total);
    return 1;
}
