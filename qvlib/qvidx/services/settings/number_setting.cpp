/*
 * Reads a setting's leading digits in 64 bits, so a value past the 32-bit range is noticed before
 * it is narrowed.
 */
#include "qvidx/services/settings/number_setting.h"

#include <cstring>
#include <string>

#include "qvstd/pup_exception.h"

int read_number_setting(const char *service, const char *key, const char *value, int32_t *out)
{
    const char *p = value;
    while (*p == ' ' || *p == '\t')
        ++p;
    int64_t n = 0;
    const char *digits = p;
    // 2147483648 ends the loop by its size and is refused below, so n cannot overflow.
    for (; *p >= '0' && *p <= '9' && n <= INT32_MAX; ++p)
        n = n * 10 + (*p - '0');
    if (p == digits || n > INT32_MAX) {
        std::string shown(value, strcspn(value, "\r\n"));
        if (shown.size() > 40)
            shown.resize(40);
        QV_RAISE(QV_ERR_ERROR, "%s: %s%s is not a number\n", service, key, shown.c_str());
        return 0;
    }
    *out = static_cast<int32_t>(n);
    return 1;
}
