/*
 * Builds, stores and queries the table that classes passage terms as skip markers, special symbols
 * or plain terms. Two hash tables keyed by term id hold the first two classes, and a term found in
 * neither is plain. The alphabet that gave the ids is held and saved with them, since the ids mean
 * nothing without it. Construction and loading both fill a zeroed record step by step and hand it
 * to one cleanup routine on failure.
 */
#include "qvqa/hterm_info/hterm_info.h"

#include <cstdio>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"
#include "zade/hash_long.h"

namespace {

const char kSource[] = "VXQV.qvqa.hterm_info.hterm_info";

#define HTERM_RAISE(...) pup_throw_exception_format(0, kSource, __LINE__, __func__, __VA_ARGS__)

// Also takes records whose construction stopped halfway; the zeroed allocation makes members not
// yet set null.
void free_parts(hterm_info *h)
{
    free_hash_long(h->special);
    free_hash_long(h->skips);
    if (h->alphabet != nullptr)
        rm_alph_o(h->alphabet, 0);
    qv_free(h);
}

}  // namespace

hterm_info *init_hterm_info()
{
    auto *h = static_cast<hterm_info *>(qv_alloc0(sizeof(hterm_info)));
    if (h == nullptr)
        return nullptr;
    h->special = init_hash_long(16);
    h->skips = init_hash_long(2048);
    if (h->special == nullptr || h->skips == nullptr) {
        free_parts(h);
        return nullptr;
    }
    return h;
}

hterm_info *init_default_hterm_info(alph_o *alphabet)
{
    if (alphabet == nullptr)
        return nullptr;
    hterm_info *h = init_hterm_info();
    if (h == nullptr)
        return nullptr;
    // The use is taken before anything can fail, because the release on the error paths gives one
    // back.
    add_count_alph_o(alphabet);
    h->alphabet = alphabet;
    char name[32];
    // The number in the name is also the stored value: the id of "SKIP37" maps to 37. A failure
    // partway drops the table, but this code does not take the names already added out of the
    // alphabet.
    for (uint32_t k = 0; k < HTERM_DEFAULT_SKIPS; ++k) {
        std::snprintf(name, sizeof name, "SKIP%u", k);
        const uint32_t id = inAddString_alph_o(alphabet, name);
        if (id == QV_NONE || add_elt_hash_long(h->skips, static_cast<int32_t>(id), k) == 0) {
            rm_hterm_info(h);
            return nullptr;
        }
    }
    const uint32_t nhum = inAddString_alph_o(alphabet, "NHUM");
    if (nhum == QV_NONE || add_elt_hash_long(h->special, static_cast<int32_t>(nhum), 1) == 0) {
        rm_hterm_info(h);
        return nullptr;
    }
    return h;
}

void rm_hterm_info(hterm_info *h)
{
    if (h == nullptr)
        return;
    // A new record starts with count 0, so both 0 and 1 mean that this release is the last.
    if (h->count > 1) {
        --h->count;
        return;
    }
    free_parts(h);
}

int write_hterm_info(FILE *file, const hterm_info *h)
{
    if (file == nullptr || h == nullptr || h->alphabet == nullptr)
        return 0;
    // The order is the file format and must stay in step with read_hterm_info. The chain stops at
    // the first failure, leaving what was written before it in the file.
    return qv_write_int32_t(file, HTERM_INFO_TYPE) && qv_write_int32_t(file, HTERM_INFO_VERSION) &&
           write_alph_o(file, h->alphabet) && write_hash_long(file, h->special) && write_hash_long(file, h->skips);
}

hterm_info *read_hterm_info(FILE *file)
{
    if (file == nullptr)
        return nullptr;
    int32_t type = 0;
    if (!qv_try_read_int32_t(file, &type) || type != HTERM_INFO_TYPE) {
        HTERM_RAISE("%s", "Incorrect file type");
        return nullptr;
    }
    int32_t version = 0;
    if (!qv_try_read_int32_t(file, &version) || version != HTERM_INFO_VERSION) {
        HTERM_RAISE("%s", "Unknown version");
        return nullptr;
    }
    auto *h = static_cast<hterm_info *>(qv_alloc0(sizeof(hterm_info)));
    if (h == nullptr)
        return nullptr;
    h->alphabet = read_alph_o(file);
    if (h->alphabet != nullptr)
        add_count_alph_o(h->alphabet);
    // Each part is read only if the one before it succeeded, as the parts follow one another
    // without marks. A null skips table therefore stands for a failure in any of the three.
    h->special = h->alphabet != nullptr ? read_hash_long(file) : nullptr;
    h->skips = h->special != nullptr ? read_hash_long(file) : nullptr;
    if (h->skips == nullptr) {
        free_parts(h);
        return nullptr;
    }
    return h;
}

uint32_t nb_skips_hterm_info(uint32_t term, const hterm_info *h)
{
    if (h == nullptr || h->skips == nullptr)
        return HTERM_NO_SKIP;
    const uint32_t count = get_info_hash_long(static_cast<int32_t>(term), h->skips);
    // A stored count of 0 is a real answer: "SKIP0" is a marker that passes over nothing, which
    // differs from HTERM_NO_SKIP.
    return count == QV_NONE ? HTERM_NO_SKIP : count;
}

int special_symbol_hterm_info(uint32_t term, const hterm_info *h)
{
    if (h == nullptr || h->special == nullptr)
        return 0;
    return get_info_hash_long(static_cast<int32_t>(term), h->special) == 1 ? 1 : 0;
}
