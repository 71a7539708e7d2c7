// seg_mdic: the shared record of the segmenting dictionaries: life cycle, the file body's
// reader and writer and the wrapping mdic.
#include "qvmrph/mdic_o/seg_mdic.h"

#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvmemd/mem.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic_o/mdic_o.h"
#include "qvmrph/mdic_o/mdic_o_image_parts.h"
#include "qvmrph/mdic_o/seg_mdic_body.h"
#include "qvmrph/mdic_o/seg_mdic_image.h"
#include "qvmrph/mdic_o/seg_mdic_kinds.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/pup_exception.h"

namespace {

// Creates, frees, wraps, writes and reads the record shared by the four segmenting kinds; the
// per-kind functions only supply a type word. Writer and reader take the parts in one order:
// version, affix automaton and its lists, stem count, stem automaton and its lists, sequence
// automaton, pool. Counts, lists and pool go through the shared helpers of seg_mdic_body. The
// reader fills a zeroed record step by step, so free_seg_mdic can release whatever exists when a
// step fails. Offsets and final types are checked against the tables only once all parts are in.
const char kCorrupt[] = "Corrupt segmenting dictionary: %s";
const mdic_o_body_texts kTexts = {"segmenting dictionary", kCorrupt};

}  // namespace

seg_mdic *init_seg_mdic(int32_t type)
{
    // Zeroed memory means null pointers and zero counts, which is what lets a partly filled record
    // be freed.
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
    // Each call trusts the record's own count, so a count may be set only when its array has that
    // many slots; stems and tags share nb_entries.
    free_lists_mdic_o(d->affix_strings, d->nb_affix_entries);
    free_lists_mdic_o(d->entry_stems, d->nb_entries);
    free_lists_mdic_o(d->entry_tags, d->nb_entries);
    qv_free(d->affix_counts);
    qv_free(d->entry_counts);
    qv_free(d);
}

mdic *init_mdic_seg_mdic(seg_mdic *d)
{
    if (QV_FAILED(d != nullptr))
        return nullptr;
    // The wrapping kind of all four, whatever the record's type word.
    return wrap_mdic_o(as_mdic_o(d), MDIC_O_KR_SEG);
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

// An optional automaton behind its flag; false after the error.
bool read_flagged_fso(FILE *file, fso **f)
{
    uint32_t flag = 0;
    if (!read_u32_mdic_o(file, &flag, kTexts))
        return false;
    // *f is left as it was, which is null in a record fresh from init_seg_mdic.
    if (flag == 0)
        return true;
    // Any other word means the stream is out of step with the layout, so no automaton is read from
    // it.
    if (flag != 1) {
        QV_RAISE(QV_ERR_ERROR, kCorrupt, "bad automaton flag");
        return false;
    }
    *f = read_fsobject(file);
    return *f != nullptr;
}

}  // namespace

int fwrite_seg_mdic_body(const seg_mdic *d, FILE *file)
{
    // The stem automaton is the one that must exist: it is written without a flag, so the reader
    // has no way to learn that it is absent.
    if (QV_FAILED(d != nullptr && file != nullptr && d->stem_fso != nullptr))
        return 0;
    if (qv_write_int32_t(file, SEG_MDIC_VERSION) == 0 || write_flagged_fso(file, d->affix_fso) == 0 ||
        qv_write_int32_t(file, static_cast<int32_t>(d->nb_affix_entries)) == 0 ||
        write_lists_mdic_o(file, d->affix_strings, nullptr, d->affix_counts, d->nb_affix_entries) == 0 ||
        qv_write_int32_t(file, static_cast<int32_t>(d->nb_entries)) == 0 || write_fso_stream(file, d->stem_fso) == 0 ||
        write_lists_mdic_o(file, d->entry_stems, d->entry_tags, d->entry_counts, d->nb_entries) == 0 ||
        write_flagged_fso(file, d->sequence_fso) == 0)
        return 0;
    return write_pool_mdic_o(file, d->text, d->text_len);
}

seg_mdic *fread_seg_mdic_body(FILE *file, int32_t type)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    if (!read_version_mdic_o(file, SEG_MDIC_VERSION, kTexts))
        return nullptr;
    seg_mdic *d = init_seg_mdic(type);
    if (d == nullptr)
        return nullptr;
    bool ok = read_flagged_fso(file, &d->affix_fso) && read_u32_mdic_o(file, &d->nb_affix_entries, kTexts);
    if (ok) {
        const uint32_t nb = d->nb_affix_entries;
        d->nb_affix_entries = 0;   // the lists are freed by it: only once they exist
        ok = read_lists_mdic_o(file, nb, &d->affix_strings, nullptr, &d->affix_counts, kTexts);
        // After a failed read the array may exist with only its first lists filled. The remaining
        // slots are null, so the full nb is still the right count for the free.
        d->nb_affix_entries = d->affix_strings != nullptr ? nb : 0;
    }
    // Held in a local until the stem lists exist, for the same reason as the affix count above.
    uint32_t nb_entries = 0;
    ok = ok && read_u32_mdic_o(file, &nb_entries, kTexts);
    if (ok) {
        d->stem_fso = read_fsobject(file);
        ok = d->stem_fso != nullptr;
    }
    if (ok) {
        ok = read_lists_mdic_o(file, nb_entries, &d->entry_stems, &d->entry_tags, &d->entry_counts, kTexts);
        d->nb_entries = d->entry_stems != nullptr ? nb_entries : 0;
    }
    ok = ok && read_flagged_fso(file, &d->sequence_fso) && read_pool_mdic_o(file, &d->text, &d->text_len, kTexts);
    // This has to wait until here because text_len comes last in the body.
    if (ok && (offsets_fit_mdic_o(d->affix_strings, d->affix_counts, d->nb_affix_entries, d->text, d->text_len) == 0 ||
               offsets_fit_mdic_o(d->entry_stems, d->entry_counts, d->nb_entries, d->text, d->text_len) == 0 ||
               offsets_fit_mdic_o(d->entry_tags, d->entry_counts, d->nb_entries, d->text, d->text_len) == 0)) {
        QV_RAISE(QV_ERR_ERROR, kCorrupt, "an offset lies outside the strings");
        ok = false;
    }
    // Final type k+1 names entry k, so with 3 entries the highest type that fits is 3.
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
