// Byte-string comparisons, C-library text wrappers and the additive text fingerprint.
#include "qvstd/str_services.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "qvmemd/mem.h"

// Orders texts by their bytes read as unsigned, folds a text into a small additive hash and prints
// 16 hash bytes as hexadecimal. The reverse order starts in qv_reverse_strcmp, which measures both
// texts and hands the positions of their terminators to the index-based walk. The caller supplies
// the hash buffer, while the hexadecimal text is allocated here and passes to the caller.
int qv_strcmp(const char *a, const char *b)
{
    const auto *x = reinterpret_cast<const unsigned char *>(a);
    const auto *y = reinterpret_cast<const unsigned char *>(b);
    while (*x != 0 && *x == *y) {
        ++x;
        ++y;
    }
    return static_cast<int>(*x) - static_cast<int>(*y);
}

int qv_reverse_strnncmp(const char *a, const char *b, uint64_t i, uint64_t j)
{
    for (;;) {
        const int x = static_cast<unsigned char>(a[i]);
        const int y = static_cast<unsigned char>(b[j]);
        if (x != y)
            return x - y;
        // Both ends are tested before the decrements because the indexes are unsigned and would
        // wrap below 0. Comparing "ab" with "b" matches the NUL and the b, then j is 0 while i is
        // 1, which gives 1.
        if (i == 0)
            return j == 0 ? 0 : -1;   // a is a suffix of b
        if (j == 0)
            return 1;
        --i;
        --j;
    }
}

int qv_reverse_strcmp(const char *a, const char *b)
{
    return qv_reverse_strnncmp(a, b, strlen(a), strlen(b));
}

int qv_strcasecmp(const char *a, const char *b)
{
    return strcasecmp(a, b);
}

int qv_strncasecmp(const char *a, const char *b, uint64_t n)
{
    return strncasecmp(a, b, n);
}

double qv_strtod(const char *text, char **end)
{
    return strtod(text, end);
}

double qv_atof(const char *text)
{
    return qv_strtod(text, nullptr);
}

void qv_numhash_buffer(const char *text, uint32_t size, unsigned char *buffer)
{
    if (size == 0)
        return;
    memset(buffer, 0, size);
    uint32_t position = 0;
    for (const char *p = text; *p != 0; ++p) {
        // With size 2, "abc" leaves 97 + 99 = 196 at position 0 and 98 at position 1.
        buffer[position] = static_cast<unsigned char>(buffer[position] + static_cast<unsigned char>(*p));
        if (++position == size)
            position = 0;
    }
}

void qv_numhash_d_buffer(const char *text, uint64_t, unsigned char *buffer, uint32_t size)
{
    // Callers pass texts that may hold a NUL before their length: the hash stops there.
    qv_numhash_buffer(text, size, buffer);
}

char *qv_numhash_buffer_to_text(const unsigned char *buffer)
{
    static const char digits[] = "0123456789abcdef";
    auto *text = static_cast<char *>(qv_alloc(33));
    if (text == nullptr)
        return nullptr;
    // Reads 16 bytes whatever size was hashed, so the buffer must hold that many.
    for (int k = 0; k < 16; ++k) {
        text[2 * k] = digits[buffer[k] >> 4];
        text[2 * k + 1] = digits[buffer[k] & 0x0F];
    }
    text[32] = 0;
    return text;
}
