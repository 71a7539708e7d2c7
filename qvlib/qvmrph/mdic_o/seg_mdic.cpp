// seg_mdic: the shared record of the segmenting dictionaries: life cycle, the file body's
// reader and writer and the wrapping mdic.
#include "qvmrph/mdic_o/seg_mdic.h"

#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvmemd/mem.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic_o/mdic_o.h"
#include "qvmrph/mdic_o/seg_mdic_image.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/pup_exception.h"

namespace {

const char kWhat[] = "segmenting dictionary";
const char kCorrupt[] = "Corrupt segmenting dictionary: %s";

// Lists of the record that the free and the reader's clean-up visit together.
void free_lists(int32_t **lists, uint32_t nb)
{
    if (lists == nullptr)
        return;
    for (uint32_t i = 0; i < nb; i++)
        qv_free(lists[i]);
    qv_free(lists);
}

}  // namespace

seg_mdic *init_seg_mdic(int32_t type)
{
    auto *d = static_cast<seg_mdic *>(qv_alloc0(sizeof(seg_mdic)));
    if (d != nullptr)
        d->type = type;
    return d;
}

ar_mdic *init_ar_mdic()
{
    return init_seg_mdic(MDIC_O_AR_SEG);
}
fa_mdic *init_fa_mdic()
{
    return init_seg_mdic(MDIC_O_FA_SEG);
}
kr_mdic *init_kr_mdic()
{
    return init_seg_mdic(MDIC_O_KR_SEG);
}
def_mdic *init_def_mdic()
{
    return init_seg_mdic(MDIC_O_DEFAULT);
}

void free_seg_mdic(seg_mdic *d)
{
    if (d == nullptr)
        return;
    rm_fsobject(d->affix_fso);
    rm_fsobject(d->stem_fso);
    rm_fsobject(d->sequence_fso);
    free_d_string(d->text);
    free_lists(d->affix_strings, d->nb_affix_entries);
    free_lists(d->entry_stems, d->nb_entries);
    free_lists(d->entry_tags, d->nb_entries);
    qv_free(d->affix_counts);
    qv_free(d->entry_counts);
    qv_free(d);
}

mdic *init_mdic_seg_mdic(seg_mdic *d)
{
    if (QV_FAILED(d != nullptr))
        return nullptr;
    mdic *md = init_mdic();
    if (md == nullptr)
        return nullptr;
    md->lang_dic = reinterpret_cast<mdic_o *>(d);
    md->kind = MDIC_O_KR_SEG;   // the wrapping kind of all four, whatever the record's type word
    d->use_count++;
    return md;
}

// ---------------------------------------------------------------------------------------
// File body (layout in the header).

namespace {

int write_flagged_fso(FILE *file, fso *f)
{
    if (f == nullptr)
        return qv_write_int32_t(file, 0);
    return qv_write_int32_t(file, 1) != 0 && write_fso_stream(file, f) != 0 ? 1 : 0;
}

int write_lists(FILE *file, const int32_t *const *first, const int32_t *const *second, const uint32_t *counts,
                uint32_t nb)
{
    for (uint32_t i = 0; i < nb; i++) {
        if (qv_write_int32_t(file, static_cast<int32_t>(counts[i])) == 0)
            return 0;
        for (uint32_t k = 0; k < counts[i]; k++) {
            if (qv_write_int32_t(file, first[i][k]) == 0)
                return 0;
            if (second != nullptr && qv_write_int32_t(file, second[i][k]) == 0)
                return 0;
        }
    }
    return 1;
}

bool read_u32(FILE *file, uint32_t *value)
{
    int32_t word = 0;
    if (qv_try_read_int32_t(file, &word) == 0) {
        QV_RAISE(QV_ERR_ERROR, kCorrupt, "cut short");
        return false;
    }
    *value = static_cast<uint32_t>(word);
    return true;
}

// An optional automaton behind its flag; false after the error.
bool read_flagged_fso(FILE *file, fso **f)
{
    uint32_t flag = 0;
    if (!read_u32(file, &flag))
        return false;
    if (flag == 0)
        return true;
    if (flag != 1) {
        QV_RAISE(QV_ERR_ERROR, kCorrupt, "bad automaton flag");
        return false;
    }
    *f = read_fsobject(file);
    return *f != nullptr;
}

// nb lists of offsets (pairs when second is given); arrays of nb slots, allocated only after
// the bytes they announce are known to follow. false after the error.
bool read_lists(FILE *file, uint32_t nb, int32_t ***first, int32_t ***second, uint32_t **counts)
{
    const uint64_t width = second != nullptr ? 8 : 4;
    if (qv_check_remaining_bytes(file, 4 * uint64_t{nb}, kWhat) == 0)
        return false;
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
        if (!read_u32(file, &count) || qv_check_remaining_bytes(file, width * count, kWhat) == 0)
            return false;
        if (count == 0)
            continue;
        auto *a = static_cast<int32_t *>(qv_alloc(uint64_t{count} * 4));
        auto *b = second != nullptr ? static_cast<int32_t *>(qv_alloc(uint64_t{count} * 4)) : nullptr;
        (*first)[i] = a;
        if (second != nullptr)
            (*second)[i] = b;
        if (a == nullptr || (second != nullptr && b == nullptr))
            return false;
        (*counts)[i] = count;
        for (uint32_t k = 0; k < count; k++) {
            if (qv_try_read_int32_t(file, &a[k]) == 0 || (b != nullptr && qv_try_read_int32_t(file, &b[k]) == 0)) {
                QV_RAISE(QV_ERR_ERROR, kCorrupt, "cut short");
                return false;
            }
        }
    }
    return true;
}

}  // namespace

int fwrite_seg_mdic_body(const seg_mdic *d, FILE *file)
{
    if (QV_FAILED(d != nullptr && file != nullptr && d->stem_fso != nullptr))
        return 0;
    if (qv_write_int32_t(file, SEG_MDIC_VERSION) == 0 || write_flagged_fso(file, d->affix_fso) == 0 ||
        qv_write_int32_t(file, static_cast<int32_t>(d->nb_affix_entries)) == 0 ||
        write_lists(file, d->affix_strings, nullptr, d->affix_counts, d->nb_affix_entries) == 0 ||
        qv_write_int32_t(file, static_cast<int32_t>(d->nb_entries)) == 0 || write_fso_stream(file, d->stem_fso) == 0 ||
        write_lists(file, d->entry_stems, d->entry_tags, d->entry_counts, d->nb_entries) == 0 ||
        write_flagged_fso(file, d->sequence_fso) == 0 || qv_write_int32_t(file, static_cast<int32_t>(d->text_len)) == 0)
        return 0;
    if (d->text_len == 0)
        return 1;
    return fwrite(d->text->buff, 1, d->text_len, file) == d->text_len ? 1 : 0;
}

seg_mdic *fread_seg_mdic_body(FILE *file, int32_t type)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    int32_t version = 0;
    if (qv_try_read_int32_t(file, &version) == 0) {
        QV_RAISE(QV_ERR_ERROR, kCorrupt, "cut short");
        return nullptr;
    }
    if (version != SEG_MDIC_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "%s", SEG_MDIC_BAD_VERSION);
        return nullptr;
    }
    seg_mdic *d = init_seg_mdic(type);
    if (d == nullptr)
        return nullptr;
    bool ok = read_flagged_fso(file, &d->affix_fso) && read_u32(file, &d->nb_affix_entries);
    if (ok) {
        const uint32_t nb = d->nb_affix_entries;
        d->nb_affix_entries = 0;   // the lists are freed by it: only once they exist
        ok = read_lists(file, nb, &d->affix_strings, nullptr, &d->affix_counts);
        d->nb_affix_entries = d->affix_strings != nullptr ? nb : 0;
    }
    uint32_t nb_entries = 0;
    ok = ok && read_u32(file, &nb_entries);
    if (ok) {
        d->stem_fso = read_fsobject(file);
        ok = d->stem_fso != nullptr;
    }
    if (ok) {
        ok = read_lists(file, nb_entries, &d->entry_stems, &d->entry_tags, &d->entry_counts);
        d->nb_entries = d->entry_stems != nullptr ? nb_entries : 0;
    }
    ok = ok && read_flagged_fso(file, &d->sequence_fso) && read_u32(file, &d->text_len);
    if (ok && qv_check_remaining_bytes(file, d->text_len, kWhat) == 0)
        ok = false;
    if (ok) {
        d->text = init_d_string(d->text_len);
        ok = d->text != nullptr;
        if (ok && d->text_len > 0 && fread_d_string(d->text, d->text_len, file) != d->text_len) {
            QV_RAISE(QV_ERR_ERROR, kCorrupt, "cut short");
            ok = false;
        }
    }
    if (ok && (offsets_fit_mdic_o(d->affix_strings, d->affix_counts, d->nb_affix_entries, d->text, d->text_len) == 0 ||
               offsets_fit_mdic_o(d->entry_stems, d->entry_counts, d->nb_entries, d->text, d->text_len) == 0 ||
               offsets_fit_mdic_o(d->entry_tags, d->entry_counts, d->nb_entries, d->text, d->text_len) == 0)) {
        QV_RAISE(QV_ERR_ERROR, kCorrupt, "an offset lies outside the strings");
        ok = false;
    }
    if (ok && (types_fit_mdic_o(d->stem_fso, d->nb_entries) == 0 ||
               types_fit_mdic_o(d->affix_fso, d->nb_affix_entries) == 0)) {
        QV_RAISE(QV_ERR_ERROR, kCorrupt, "an automaton names an entry past its table");
        ok = false;
    }
    if (!ok) {
        free_seg_mdic(d);
        return nullptr;
    }
    return d;
}

ar_mdic *fread_ar_mdic(FILE *file)
{
    return fread_seg_mdic_body(file, MDIC_O_AR_SEG);
}
fa_mdic *fread_fa_mdic(FILE *file)
{
    return fread_seg_mdic_body(file, MDIC_O_FA_SEG);
}
kr_mdic *fread_kr_mdic(FILE *file)
{
    return fread_seg_mdic_body(file, MDIC_O_KR_SEG);
}
def_mdic *fread_def_mdic(FILE *file)
{
    return fread_seg_mdic_body(file, MDIC_O_DEFAULT);
}
