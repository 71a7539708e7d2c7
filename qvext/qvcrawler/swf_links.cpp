// swf_links: movie header, tag table and the addresses inside tags.
#include "qvcrawler/swf_links.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "qvcrawler/inflate_buffer.h"
#include "qvcrawler/link_extract.h"
#include "qvcrawler/url_resolve.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "zade/dt_engine.h"

namespace {

// Three signature bytes, one version byte and a four-byte total: 3 + 1 + 4. In a "CWS" movie these
// eight stay uncompressed, so inflation starts right after them.
constexpr size_t kHeaderSize = 8;      // signature, version, total length
constexpr size_t kMinScannedTag = 16;  // shorter tags hold no address worth taking

// Reads three bytes without a length, so callers first make sure that three are left.
bool is_signature(const char *p) { return (p[0] == 'F' || p[0] == 'C') && p[1] == 'W' && p[2] == 'S'; }

// Compares everything from the last dot on, so "m.SWF" matches but "m.swf?x=1" does not: its tail
// is ".swf?x=1".
bool ends_with_nocase(const char *text, const char *suffix)
{
    const char *dot = strrchr(text, '.');
    return dot != nullptr && strcasecmp(dot, suffix) == 0;
}

// Little-endian: 10 27 00 00 (hex) gives 10000. Each byte is widened before its shift, since
// shifting a promoted int by 24 could overflow.
uint32_t read_u32(const unsigned char *p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// A '#' ends the address too, which drops any fragment.
bool ends_address(unsigned char c)
{
    return c == '>' || c == '\0' || c == '"' || c == '\'' || c == ' ' || c == '\t' || c == '\r' || c == '\n' ||
           c == '\f' || c == '\v' || c == '#' || is_url_unsafe_char(c);
}

// The addresses of one tag's data.
bool extract_swf_tag_links(const unsigned char *data, size_t length, link_list *list, d_string *link)
{
    if (length < kMinScannedTag)
        return true;
    size_t i = 0;
    // Eight bytes must remain: the seven compared and at least one of the host.
    while (i + 8 <= length) {
        if (memcmp(data + i, "http://", 7) != 0) {
            i++;
            continue;
        }
        size_t end = i;
        while (end < length && !ends_address(data[end]))
            end++;
        clear_d_string(link);
        if (!memcpy_d_string(link, data + i, end - i))
            return false;
        // Backslashes become slashes before the address is recorded.
        char *b = get_buff_d_string(link);
        for (size_t k = 0; k < end - i; k++)
            if (b[k] == '\\')
                b[k] = '/';
        if (!add_link_link_list(list, b, end - i))
            return false;
        // Goes on at the byte that ended the address. The i + 1 branch keeps the loop moving
        // should the address be empty.
        i = end > i ? end : i + 1;
    }
    return true;
}

// Splits the tags after the header and scans each; a tag whose header or data runs past
// the end ends the table.
bool split_swf_tags(const unsigned char *movie, size_t n, link_list *list, d_string *link)
{
    size_t rect = get_swf_rect_size(movie, n);
    if (rect == 0)
        return true;
    size_t pos = kHeaderSize + rect;
    while (pos + 2 <= n) {
        // The low six bits are the tag's length, the upper ten its code, which is not looked at.
        // Bytes 94 00 (hex) give 148, and 148 & 63 = 20 data bytes.
        unsigned word = static_cast<unsigned>(movie[pos]) | static_cast<unsigned>(movie[pos + 1]) << 8;
        pos += 2;
        uint64_t length = word & 63;
        // 63 is a marker, not a length: the real one follows in four bytes.
        if (length == 63) {
            if (n - pos < 4)
                break;
            length = read_u32(movie + pos);
            pos += 4;
        }
        // Comparing with what is left, rather than adding to pos, cannot overflow on a huge
        // claimed length.
        if (length > n - pos)
            break;
        if (!extract_swf_tag_links(movie + pos, static_cast<size_t>(length), list, link))
            return false;
        pos += static_cast<size_t>(length);
    }
    return true;
}

}  // namespace

swf_scan_context *init_swf_scan_context()
{
    auto *context = static_cast<swf_scan_context *>(qv_alloc0(sizeof(swf_scan_context)));
    if (context == nullptr)
        return nullptr;
    context->url = init_d_string(100);
    context->url_copy = init_d_string(100);
    context->movie = init_d_string(10000);
    context->content = init_d_string(10000);
    context->pool = init_dt_engine();
    // Checked only after all five were tried, so each field has been assigned when the context is
    // freed.
    if (context->url == nullptr || context->url_copy == nullptr || context->movie == nullptr ||
        context->content == nullptr || context->pool == nullptr) {
        free_swf_scan_context(context);
        return nullptr;
    }
    return context;
}

void free_swf_scan_context(swf_scan_context *context)
{
    if (context == nullptr)
        return;
    free_d_string(context->url);
    free_d_string(context->url_copy);
    free_d_string(context->movie);
    free_d_string(context->content);
    rm_dt_engine(context->pool, 0);
    qv_free(context);
}

size_t get_swf_rect_size(const unsigned char *movie, size_t n)
{
    if (n <= kHeaderSize)
        return 0;
    // The top five bits give the width of each of four fields. For a first byte of 78 (hex) that
    // is 15: 5 + 60 = 65 bits, rounded up to 9 bytes, plus 4 for rate and count, 13 in all.
    size_t bits = movie[kHeaderSize] >> 3;
    size_t size = (5 + 4 * bits + 7) / 8 + 4;
    return size <= n - kHeaderSize ? size : 0;
}

int extract_swf_links(const char *url, const char *content, size_t n, swf_scan_context *context, link_list *list)
{
    clear_link_list(list);
    const char *movie;
    size_t m;
    if (ends_with_nocase(url, ".swf")) {
        if (n < 3 || !is_signature(content))
            return -1;
        movie = content;
        m = n;
    }
    else if (ends_with_nocase(url, ".exe")) {
        if (n <= 16)
            return -1;
        size_t at = 0;
        while (at + 3 <= n && !is_signature(content + at))
            at++;
        // The projector's last 8 bytes are its own trailer.
        if (at + 3 > n || at + 8 >= n)
            return -1;
        // The check above keeps this subtraction from wrapping: with n = 100 and at = 40, m is 52.
        movie = content + at;
        m = n - 8 - at;
    }
    else
        return -1;
    // Guarantees a whole header, for the read at offset 4 and for m - kHeaderSize.
    if (m <= 7)
        return -1;
    const auto *bytes = reinterpret_cast<const unsigned char *>(movie);
    if (movie[0] == 'C') {
        uint32_t total = read_u32(bytes + 4);
        d_string *inflated = context->movie;
        clear_d_string(inflated);
        if (!memcpy_d_string(inflated, movie, kHeaderSize))
            return -1;
        // The header's total length bounds what the body may inflate to.
        uint64_t room = total > kHeaderSize ? std::min<uint64_t>(total - kHeaderSize, INFLATE_BUFFER_MAX_OUTPUT) : 0;
        if (room > 0)
            inflate_buffer(inflated, bytes + kHeaderSize, m - kHeaderSize, room);
        // Fetched only now, because the string's buffer may move while it grows.
        bytes = reinterpret_cast<const unsigned char *>(get_buff_d_string(inflated));
        m = static_cast<size_t>(last_c_d_string(inflated));
    }
    d_string *link = get_ds_dt_engine(context->pool);
    if (link == nullptr)
        return -1;
    bool ok = split_swf_tags(bytes, m, list, link);
    release_ds_dt_engine(context->pool, link);
    if (!ok)
        return -1;
    return static_cast<int>(list->count);
}

uint32_t append_swf_links(link_list *list, const char *url, const char *content, size_t n)
{
    if (!ends_with_nocase(url, ".swf") && !ends_with_nocase(url, ".exe"))
        return 0;   // not a movie: no context to make
    swf_scan_context *context = init_swf_scan_context();
    // A separate list is needed because extract_swf_links empties the one it fills, which would
    // lose the caller's links.
    link_list *found = init_link_list();
    uint32_t added = 0;
    if (context != nullptr && found != nullptr && extract_swf_links(url, content, n, context, found) > 0)
        for (uint32_t i = 0; i < found->count; i++) {
            const char *link = get_link_link_list(found, i);
            if (!add_link_link_list(list, link, strlen(link)))
                break;
            added++;
        }
    free_link_list(found);
    free_swf_scan_context(context);
    return added;
}
