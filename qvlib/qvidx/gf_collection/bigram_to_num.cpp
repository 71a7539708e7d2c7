// bigram_to_num: the word-pair hash.
#include "qvidx/gf_collection/bigram_to_num.h"

#include <cctype>

uint32_t bigram_to_num(const char *text)
{
    if (text == nullptr)
        return 0;
    uint32_t h = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != 0; ++p) {
        // The C locale's tolower, whatever locale the program set: stored pair numbers
        // must not depend on it.
        const uint32_t b = (*p >= 'A' && *p <= 'Z') ? *p + ('a' - 'A') : *p;
        h = (h * BIGRAM_FACTOR + b) % BIGRAM_MODULUS;
    }
    return h;
}
