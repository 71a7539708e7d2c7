// Checks on the outside values of e-mail alerts.
#include "qvtcat/alerts/ealert_checks.h"

#include <cstring>

int check_plain_text_ealert(const char *text)
{
    if (text == nullptr || *text == '\0')
        return 0;
    // Read as unsigned bytes: where char is signed, a byte of 0x80 or above would compare as
    // negative and be refused as a control character.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != '\0'; p++)
        if (*p < 0x20 || *p == 0x7f)
            return 0;
    return 1;
}

int check_address_ealert(const char *address)
{
    return check_plain_text_ealert(address) && std::strpbrk(address, "<>,;") == nullptr;
}

int32_t rule_number_from_category_ealert(const char *string_id, uint32_t nb_rules)
{
    if (string_id == nullptr || *string_id == '\0')
        return -1;
    uint64_t n = 0;
    for (const char *p = string_id; *p != '\0'; p++) {
        if (*p < '0' || *p > '9')
            return -1;
        // With nb_rules 12, "11" runs through 1 and 11 and passes, while "12" reaches 12 and gives
        // -1. Leading zeros pass, so "007" is rule 7.
        n = n * 10 + static_cast<uint64_t>(*p - '0');
        if (n >= nb_rules)   // also keeps n far from overflow
            return -1;
    }
    return static_cast<int32_t>(n);
}
