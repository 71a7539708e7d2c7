// UCS-2 string primitives and 16-bit units on stdio streams in either byte order.
#include "qvuni/ucs2.h"

#include <cstring>

#include "qvmemd/mem.h"

namespace {

constexpr uint16_t kByteOrderMark = 0xFEFF;
constexpr uint16_t kSwappedByteOrderMark = 0xFFFE;   // a mark read in the other order

}  // namespace

// ---------------------------------------------------------------- strings

uint64_t uni_strlen(const uint16_t *s)
{
    uint64_t n = 0;
    while (s[n] != 0)
        ++n;
    return n;
}

uint16_t *uni_strcpy(uint16_t *dst, const uint16_t *src)
{
    uint64_t i = 0;
    while ((dst[i] = src[i]) != 0)
        ++i;
    return dst;
}

uint16_t *uni_strncpy(uint16_t *dst, const uint16_t *src, uint64_t n)
{
    uint64_t i = 0;
    for (; i < n && src[i] != 0; ++i)
        dst[i] = src[i];
    dst[i] = 0;
    return dst;
}

uint16_t *uni_strcat(uint16_t *dst, const uint16_t *src)
{
    uni_strcpy(dst + uni_strlen(dst), src);
    return dst;
}

uint16_t *ascii_to_unicode(const char *bytes)
{
    const uint64_t n = strlen(bytes);
    auto *units = static_cast<uint16_t *>(qv_alloc((n + 1) * sizeof(uint16_t)));
    if (units == nullptr)
        return nullptr;   // the allocator has reported it
    for (uint64_t i = 0; i <= n; ++i)
        units[i] = static_cast<unsigned char>(bytes[i]);
    return units;
}

// ---------------------------------------------------------------- streams

uint16_t getc16(FILE *file, int order)
{
    const int first = getc(file);
    if (first == EOF)
        return UCS2_END_OF_STREAM;
    const int second = getc(file);
    if (second == EOF)
        return UCS2_END_OF_STREAM;
    return order == 1 ? static_cast<uint16_t>(first | second << 8) : static_cast<uint16_t>(first << 8 | second);
}

uint16_t putc16(uint16_t unit, FILE *file, int little)
{
    const int low = unit & 0xFF;
    const int high = unit >> 8;
    if (putc(little != 0 ? low : high, file) == EOF || putc(little != 0 ? high : low, file) == EOF)
        return UCS2_END_OF_STREAM;
    return unit;
}

uint16_t putunic(uint16_t unit, FILE *file, int little)
{
    return putc16(unit, file, little);
}

uint16_t putunis(const uint16_t *s, FILE *file, int little)
{
    uint16_t last = 0;
    for (; *s != 0; ++s) {
        last = putunic(*s, file, little);
        if (last != *s)
            break;   // a failed unit: going on would leave a hole and report the last unit's success
    }
    return last;
}

uint16_t getunic(FILE *file, int *order)
{
    for (;;) {
        const uint16_t unit = getc16(file, *order != 0 ? 1 : 0);
        if (unit == UCS2_END_OF_STREAM)
            return unit;   // the end, or a U+FFFF that cannot be told from it
        if (unit == kSwappedByteOrderMark) {
            *order = *order != 0 ? 0 : 1;
            continue;
        }
        if (unit == kByteOrderMark)
            continue;
        return unit;
    }
}

int ctoi(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
