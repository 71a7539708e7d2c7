// seg_mdic_body: the shared parts of the word dictionaries' file bodies.
#include "qvmrph/mdic_o/seg_mdic_body.h"

#include "qvmemd/mem.h"
#include "qvmrph/mdic_o/seg_mdic.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/pup_exception.h"

// Writes and reads back the pieces the word dictionaries' file bodies are made of: a version word,
// 32-bit counts, counted offset lists and the string pool. The list and pool readers fetch their
// counts through read_u32_mdic_o and compare each announced size with the bytes left before they
// allocate for it. Even on failure they leave what they made in the caller's pointers, so the
// caller has to free its record then too.
void free_lists_mdic_o(int32_t **lists, uint32_t nb)
{
    if (lists == nullptr)
        return;
    for (uint32_t i = 0; i < nb; i++)
        qv_free(lists[i]);
    qv_free(lists);
}

int write_lists_mdic_o(FILE *file, const int32_t *const *first, const int32_t *const *second, const uint32_t *counts,
                       uint32_t nb)
{
    for (uint32_t i = 0; i < nb; i++) {
        if (qv_write_int32_t(file, static_cast<int32_t>(counts[i])) == 0)
            return 0;
        // Pairs are interleaved: a list of 2 with second given is written as 2, first[0],
        // second[0], first[1], second[1], the order read_lists_mdic_o expects.
        for (uint32_t k = 0; k < counts[i]; k++) {
            if (qv_write_int32_t(file, first[i][k]) == 0)
                return 0;
            if (second != nullptr && qv_write_int32_t(file, second[i][k]) == 0)
                return 0;
        }
    }
    return 1;
}

int write_pool_mdic_o(FILE *file, const d_string *text, uint32_t text_len)
{
    if (qv_write_int32_t(file, static_cast<int32_t>(text_len)) == 0)
        return 0;
    // An empty pool is its zero count alone, and text is not touched.
    if (text_len == 0)
        return 1;
    return fwrite(text->buff, 1, text_len, file) == text_len ? 1 : 0;
}

bool read_version_mdic_o(FILE *file, int32_t version, const mdic_o_body_texts &texts)
{
    int32_t word = 0;
    if (qv_try_read_int32_t(file, &word) == 0) {
        QV_RAISE(QV_ERR_ERROR, texts.corrupt, "cut short");
        return false;
    }
    if (word != version) {
        QV_RAISE(QV_ERR_ERROR, "%s", SEG_MDIC_BAD_VERSION);
        return false;
    }
    return true;
}

bool read_u32_mdic_o(FILE *file, uint32_t *value, const mdic_o_body_texts &texts)
{
    int32_t word = 0;
    if (qv_try_read_int32_t(file, &word) == 0) {
        QV_RAISE(QV_ERR_ERROR, texts.corrupt, "cut short");
        return false;
    }
    *value = static_cast<uint32_t>(word);
    return true;
}

bool read_lists_mdic_o(FILE *file, uint32_t nb, int32_t ***first, int32_t ***second, uint32_t **counts,
                       const mdic_o_body_texts &texts)
{
    // File bytes per element, one int32 or a pair. The 64-bit type keeps width * count from
    // overflowing for any 32-bit count.
    const uint64_t width = second != nullptr ? 8 : 4;
    // Each list takes at least its count word.
    if (qv_check_remaining_bytes(file, 4 * uint64_t{nb}, texts.what) == 0)
        return false;
    // The caller's array pointers stay untouched here, so null arrays with a true result mean an
    // empty table.
    if (nb == 0)
        return true;
    *first = static_cast<int32_t **>(qv_alloc0(uint64_t{nb} * sizeof(int32_t *)));
    *counts = static_cast<uint32_t *>(qv_alloc0(uint64_t{nb} * sizeof(uint32_t)));
    if (second != nullptr)
        *second = static_cast<int32_t **>(qv_alloc0(uint64_t{nb} * sizeof(int32_t *)));
    if (*first == nullptr || *counts == nullptr || (second != nullptr && *second == nullptr))
        return false;
    for (uint32_t i = 0; i < nb; i++) {
        uint32_t count = 0;
        if (!read_u32_mdic_o(file, &count, texts) || qv_check_remaining_bytes(file, width * count, texts.what) == 0)
            return false;
        // The zeroed arrays already hold a null list and a count of 0 for this entry.
        if (count == 0)
            continue;
        auto *a = static_cast<int32_t *>(qv_alloc(uint64_t{count} * 4));
        auto *b = second != nullptr ? static_cast<int32_t *>(qv_alloc(uint64_t{count} * 4)) : nullptr;
        (*first)[i] = a;
        // Both lists are stored before the null test, so when just one allocation worked the
        // caller's free still reaches it.
        if (second != nullptr)
            (*second)[i] = b;
        if (a == nullptr || (second != nullptr && b == nullptr))
            return false;
        (*counts)[i] = count;
        for (uint32_t k = 0; k < count; k++) {
            if (qv_try_read_int32_t(file, &a[k]) == 0 || (b != nullptr && qv_try_read_int32_t(file, &b[k]) == 0)) {
                QV_RAISE(QV_ERR_ERROR, texts.corrupt, "cut short");
                return false;
            }
        }
    }
    return true;
}

bool read_pool_mdic_o(FILE *file, d_string **text, uint32_t *text_len, const mdic_o_body_texts &texts)
{
    // A damaged count fails here, before it can ask for up to 4 GiB of memory.
    if (!read_u32_mdic_o(file, text_len, texts) || qv_check_remaining_bytes(file, *text_len, texts.what) == 0)
        return false;
    *text = init_d_string(*text_len);
    if (*text == nullptr)
        return false;
    if (*text_len > 0 && fread_d_string(*text, *text_len, file) != *text_len) {
        QV_RAISE(QV_ERR_ERROR, texts.corrupt, "cut short");
        return false;
    }
    return true;
}
