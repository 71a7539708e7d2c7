// The URL hash.
#include "qvidx/qv_index/qv_index_url_hash.h"

uint32_t calc_url_hash_value_qv_index_n(const char *text, uint64_t length, uint32_t n)
{
    if (text == nullptr || n == 0)
        return 0;
    // h stays below n < 2^32, so c + 128 h fits 64 bits without wrapping.
    uint64_t h = 0;
    for (uint64_t i = 0; i < length; i++)
        h = (static_cast<unsigned char>(text[i]) + h * 128) % n;
    return static_cast<uint32_t>(h);
}

uint32_t calc_url_hash_value_qv_index(const char *text, uint32_t n)
{
    if (text == nullptr || n == 0)
        return 0;
    uint64_t h = 0;
    for (const char *at = text; *at != '\0'; at++)
        h = (static_cast<unsigned char>(*at) + h * 128) % n;
    return static_cast<uint32_t>(h);
}
