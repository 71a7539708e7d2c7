// skprim: bulk work goes to the C library (which moves 16 bytes and more at a time on
// aligned data); the results are those of the element-by-element definitions.
#include "qvhost/skprim.h"

#include <cmath>
#include <cstring>

// Supplies stateless string, fill, copy, compare and scan routines, so calls need no particular
// order. The two all-equal tests only interpret the result of the scans for a differing element
// and inherit their edge cases. Null handling varies: lengths, text copies, scans and the
// duplicate check their pointers, while case changes, fills, compares and raw copies rely on the
// caller passing valid memory for a nonzero count.
vx_status skUnsup()
{
    return VX_STATUS_UNSUPPORTED;
}

size_t skStrLen(const char *text)
{
    return text == nullptr ? 0 : strlen(text);
}

size_t skStrTLen(const VXChar *text)
{
    size_t n = 0;
    if (text != nullptr)
        while (text[n] != 0)
            n++;
    return n;
}

void skStrCpy(const char *source, char *destination)
{
    if (destination == nullptr)
        return;
    if (source == nullptr) {
        destination[0] = '\0';
        return;
    }
    // The + 1 carries the terminator along, and memmove keeps the result right when the two texts
    // overlap.
    memmove(destination, source, strlen(source) + 1);
}

void skStrTCpy(const VXChar *source, VXChar *destination)
{
    if (destination == nullptr)
        return;
    if (source == nullptr) {
        destination[0] = 0;
        return;
    }
    memmove(destination, source, (skStrTLen(source) + 1) * sizeof(VXChar));
}

void skStrUp(char *buffer, size_t n)
{
    for (size_t i = 0; i < n; i++)
        if (buffer[i] >= 'a' && buffer[i] <= 'z')
            buffer[i] = static_cast<char>(buffer[i] - 'a' + 'A');
}

void skStrLow(char *buffer, size_t n)
{
    for (size_t i = 0; i < n; i++)
        if (buffer[i] >= 'A' && buffer[i] <= 'Z')
            buffer[i] = static_cast<char>(buffer[i] - 'A' + 'a');
}

int skMemNot(uint8_t value, const void *buffer, size_t n)
{
    // A scan result of -1 means no byte differs, so an empty range or a null buffer answers 1.
    return skMemNScan(buffer, n, value) < 0 ? 1 : 0;
}

int skMemTNot(uint32_t value, const uint32_t *buffer, size_t n)
{
    return skMemTNScan(buffer, n, value) < 0 ? 1 : 0;
}

void skMemSet(void *buffer, uint8_t value, size_t n)
{
    if (n != 0)
        memset(buffer, value, n);
}

void skMemTSet(uint32_t *buffer, uint32_t value, size_t n)
{
    for (size_t i = 0; i < n; i++)
        buffer[i] = value;
}

int skMemCmp(const void *a, const void *b, size_t n)
{
    const int c = n == 0 ? 0 : memcmp(a, b, n);
    // memcmp promises only the sign of its result, so it is reduced here to exactly -1, 0 or 1.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int skWMemCmp(const uint32_t *a, const uint32_t *b, size_t n)
{
    // The sign of the wrapped difference makes this a circular order, not an unsigned one: 0
    // against 0xC0000000 gives 0x40000000, hence 1. Do not use it as a sort order.
    for (size_t i = 0; i < n; i++)
        if (a[i] != b[i])
            return static_cast<int32_t>(a[i] - b[i]) < 0 ? -1 : 1;
    return 0;
}

void skMemCpy(const void *source, void *destination, size_t n)
{
    const auto *s = static_cast<const uint8_t *>(source);
    auto *d = static_cast<uint8_t *>(destination);
    if (n == 0 || s == d)
        return;
    if (d + n <= s || s + n <= d || d < s) {
        // Apart, or the destination below: a forward block move gives the forward walk's bytes.
        memmove(d, s, n);
        return;
    }
    // memmove would preserve the source here, so it cannot stand in for this loop. With d = s + 1
    // and bytes 1 2 3, each step reads the byte just written and the destination becomes 1 1 1.
    for (size_t i = 0; i < n; i++)   // destination above and overlapping: the walk repeats
        d[i] = s[i];
}

void skMemSCpy(const void *source, void *destination, size_t n)
{
    if (n != 0)
        memmove(destination, source, n);
}

void *skMemDup(const void *source, size_t n, vx_pool *pool)
{
    if (source == nullptr || pool == nullptr)
        return nullptr;
    // A zero n still asks the pool, so the result is then whatever the pool gives for size 0. The
    // block belongs to the caller.
    void *block = pool->allocate(pool, n, 0);
    if (block != nullptr && n != 0)
        memcpy(block, source, n);
    return block;
}

int64_t skMemScan(const void *buffer, size_t n, uint8_t value)
{
    if (buffer == nullptr || n == 0)
        return -1;
    const void *hit = memchr(buffer, value, n);
    return hit == nullptr ? -1 : static_cast<const uint8_t *>(hit) - static_cast<const uint8_t *>(buffer);
}

int64_t skMemNScan(const void *buffer, size_t n, uint8_t value)
{
    if (buffer == nullptr)
        return -1;
    const auto *b = static_cast<const uint8_t *>(buffer);
    for (size_t i = 0; i < n; i++)
        if (b[i] != value)
            return static_cast<int64_t>(i);
    return -1;
}

int64_t skMemTNScan(const uint32_t *buffer, size_t n, uint32_t value)
{
    if (buffer == nullptr)
        return -1;
    for (size_t i = 0; i < n; i++)
        if (buffer[i] != value)
            return static_cast<int64_t>(i);
    return -1;
}

int skMissArray(const double *values, size_t n)
{
    for (size_t i = 0; i < n; i++)
        if (std::isnan(values[i]))
            return 1;
    return 0;
}
