// Salted password hashes through libxcrypt.
#include "qvtcat/alerts/ealert_password.h"

#include <crypt.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "qvstd/d_string.h"

namespace {

// yescrypt, the strongest method libxcrypt offers by default.
constexpr const char *HASH_PREFIX = "$y$";

// crypt_rn's work area is large (over 32 KiB): on the heap, wiped after use.
struct crypt_area {
    crypt_data data;
};
struct crypt_area_free {
    void operator()(crypt_area *a) const
    {
        explicit_bzero(a, sizeof *a);
        std::free(a);
    }
};
using crypt_area_ptr = std::unique_ptr<crypt_area, crypt_area_free>;

crypt_area_ptr new_area()
{
    return crypt_area_ptr(static_cast<crypt_area *>(std::calloc(1, sizeof(crypt_area))));
}

// A crypt result is a hash unless it is null or one of the failure tokens starting with '*'.
bool is_result(const char *r)
{
    return r != nullptr && r[0] != '\0' && r[0] != '*';
}

}   // namespace

int is_password_hash_ealert(const char *text)
{
    return text != nullptr && std::strncmp(text, HASH_PREFIX, std::strlen(HASH_PREFIX)) == 0 &&
                   std::strchr(text + 3, '$') != nullptr
               ? 1
               : 0;
}

int hash_password_ealert(d_string *out, const char *password)
{
    ncpy_d_string(out, "", 0);
    if (password == nullptr)
        return 0;
    char *setting = crypt_gensalt_ra(HASH_PREFIX, 0, nullptr, 0);
    if (setting == nullptr)
        return 0;
    crypt_area_ptr area = new_area();
    int ok = 0;
    if (area != nullptr) {
        const char *r = crypt_rn(password, setting, &area->data, sizeof area->data);
        if (is_result(r))
            ok = strcpy_d_string(out, r);
    }
    std::free(setting);
    return ok;
}

int check_password_ealert(const char *password, const char *stored)
{
    if (password == nullptr || !is_password_hash_ealert(stored))
        return 0;
    crypt_area_ptr area = new_area();
    if (area == nullptr)
        return 0;
    const char *r = crypt_rn(password, stored, &area->data, sizeof area->data);
    if (!is_result(r))
        return 0;
    size_t n = std::strlen(stored);
    if (std::strlen(r) != n)
        return 0;
    // Every byte is compared, so the time taken tells nothing of where a guess went wrong.
    unsigned char diff = 0;
    for (size_t i = 0; i < n; i++)
        diff |= static_cast<unsigned char>(r[i] ^ stored[i]);
    return diff == 0 ? 1 : 0;
}
