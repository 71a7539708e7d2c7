// link_text: the byte tests and case-blind searches the link extractors share. Every
// search is bounded by the length it is given: page bytes may hold NULs.
#pragma once

#include <cstddef>
#include <cstring>

inline bool is_space_link_text(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

inline unsigned char lower_link_text(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c | 0x20) : c; }

// 1 when the m bytes of the lower-case pattern start text[at..n).
inline bool at_nocase_link_text(const char *text, size_t at, size_t n, const char *pattern, size_t m)
{
    if (at > n || n - at < m)
        return false;
    for (size_t i = 0; i < m; i++)
        if (lower_link_text(static_cast<unsigned char>(text[at + i])) != static_cast<unsigned char>(pattern[i]))
            return false;
    return true;
}

// The first offset at or after from where the lower-case pattern starts in text[..n), or n.
inline size_t find_nocase_link_text(const char *text, size_t from, size_t n, const char *pattern)
{
    size_t m = strlen(pattern);
    unsigned char first = static_cast<unsigned char>(pattern[0]);
    for (size_t i = from; i + m <= n; i++)
        if (lower_link_text(static_cast<unsigned char>(text[i])) == first && at_nocase_link_text(text, i, n, pattern, m))
            return i;
    return n;
}

// The offset of byte c in text[from..n), or n.
inline size_t find_byte_link_text(const char *text, size_t from, size_t n, char c)
{
    if (from >= n)
        return n;
    const void *p = memchr(text + from, c, n - from);
    return p == nullptr ? n : static_cast<size_t>(static_cast<const char *>(p) - text);
}
