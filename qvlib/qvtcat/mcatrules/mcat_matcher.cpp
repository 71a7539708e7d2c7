/*
 * Stores and loads the term matcher of a field as a versioned binary record, and counts its uses.
 * A record holds type, version, tokenizer and then the sub-matchers, with a tag or the absent mark
 * before each of them. write_version_mcat_matcher and read_items must agree on order and version
 * limits, because several phrase matchers carry the same tag and differ only by position. In
 * version 7 some tokenizer kinds are written once for the whole record, and the reader gives the
 * loaded tokenizer back to the sub-matchers. The uses taken while loading are given back by
 * rm_mcat_matcher.
 */
#include "qvtcat/mcatrules/mcat_matcher.h"

#include "qvcl/clmatcher.h"
#include "qvltk/fpat.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/common_options.h"
#include "qvstd/pup_exception.h"
#include "qvtcat/mcatrules/mcat_concept_matcher.h"
#include "qvtcat/mcatrules/mcat_numeric_matcher.h"
#include "qvtkzo/tokenizer_o.h"

#include <initializer_list>

namespace {

// Tokenizer kinds whose sub-matchers are stored without their own copy in version 7.
bool shares_tokenizer(const tokenizer_o *tk)
{
    if (tk == nullptr)
        return false;
    // Writer and reader both ask this question, and nothing in the record notes the answer. Taking
    // a kind off the list would leave the sub-matchers of records already stored in version 7
    // without a tokenizer.
    switch (tk->kind) {
    case TKZO_CHINESE:
    case TKZO_VIETNAMESE:
    case TKZO_UNICODE_WORD:
    case TKZO_TAGGER:
        return true;
    default:
        return false;
    }
}

bool put(FILE *file, int32_t v) { return qv_write_int32_t(file, v) == 1; }

bool write_clm(FILE *file, const clmatcher *cm, bool without_tokenizer)
{
    // An absent sub-matcher still writes one number, so the items after it keep their place.
    if (cm == nullptr)
        return put(file, MCAT_MATCHER_ABSENT);
    return put(file, MCAT_MATCHER_CLMATCHER_TAG) &&
           (without_tokenizer ? write_clmatcher_without_tkzo(file, cm) : write_clmatcher(file, cm)) == 1;
}

bool write_fp(FILE *file, fpat *fp, bool without_tokenizer)
{
    if (fp == nullptr)
        return put(file, MCAT_MATCHER_ABSENT);
    return put(file, MCAT_MATCHER_FPAT_TAG) &&
           (without_tokenizer ? write_fpat_without_tkzo(file, fp) : write_fpat(file, fp)) == 1;
}

// A matcher read from the oldest files has no tokenizer of its own; its sub-matchers may
// still carry the one it was built with.
tokenizer_o *tokenizer_to_write(const mcat_matcher *m)
{
    if (m->tokenizer != nullptr)
        return m->tokenizer;
    // The first tokenizer found wins, classifier matchers before phrase matchers. A matcher from
    // read_from_clmatcher_mcat also depends on this search, as its own tokenizer is null.
    for (const clmatcher *cm : {m->term_clmatcher, m->case_term_clmatcher})
        if (cm != nullptr && cm->tokenizer != nullptr)
            return cm->tokenizer;
    for (const fpat *fp : {m->term_fpat, m->case_term_fpat, m->quest_fpat, m->case_quest_fpat})
        if (fp != nullptr && fp->tokenizer != nullptr)
            return fp->tokenizer;
    return nullptr;
}

// Reads an item's tag: 1 present, 0 absent, -1 neither (a corrupt record).
int tag_of(FILE *file, int32_t tag)
{
    int32_t stored = 0;
    if (!qv_try_read_int32_t(file, &stored))
        return -1;
    // The tag of another kind of item counts as corrupt, not as absent: a phrase matcher's tag
    // where a classifier matcher is due gives -1.
    if (stored == tag)
        return 1;
    return stored == MCAT_MATCHER_ABSENT ? 0 : -1;
}

bool corrupt()
{
    QV_RAISE(QV_ERR_ERROR, "Corrupt term matcher record\n");
    return false;
}

// One item: its tag, then the record (taking a use of it) or nothing.
template <class T, class Reader, class Use>
bool read_item(FILE *file, int32_t tag, T *&slot, Reader reader, Use use)
{
    const int present = tag_of(file, tag);
    if (present < 0)
        return corrupt();
    // The slot stays null here, as the matcher starts out zeroed.
    if (present == 0)
        return true;
    slot = reader(file);
    if (slot == nullptr)
        return false;
    // The use is taken as soon as the item is loaded, so when a later item fails, rm_mcat_matcher
    // finds the earlier ones already counted.
    use(slot);
    return true;
}

bool read_clm(FILE *file, clmatcher *&slot)
{
    return read_item(file, MCAT_MATCHER_CLMATCHER_TAG, slot, read_clmatcher, [](clmatcher *c) { c->count++; });
}

bool read_fp(FILE *file, fpat *&slot)
{
    return read_item(file, MCAT_MATCHER_FPAT_TAG, slot, read_fpat, [](fpat *f) { f->top.count++; });
}

template <class T>
void take_use(T *record)
{
    record->use_count++;
}

bool read_items(FILE *file, mcat_matcher *m, int32_t version)
{
    // The stream order is not the order in which versions added the items: the case-sensitive
    // phrase matcher of version 4 stands before the concept matcher of version 2. A version 3
    // record therefore holds two classifier matchers, one phrase matcher and the concept matcher.
    if (!read_clm(file, m->term_clmatcher) || !read_clm(file, m->case_term_clmatcher) ||
        !read_fp(file, m->term_fpat))
        return false;
    if (version >= 4 && !read_fp(file, m->case_term_fpat))
        return false;
    if (version >= 5 && (!read_fp(file, m->quest_fpat) || !read_fp(file, m->case_quest_fpat)))
        return false;
    if (version >= 2 &&
        !read_item(file, MCAT_MATCHER_CONCEPT_TAG, m->concept_matcher, read_mcat_concept_matcher,
                   take_use<mcat_concept_matcher>))
        return false;
    if (version >= 6 &&
        !read_item(file, MCAT_MATCHER_NUMERIC_TAG, m->numeric_matcher, read_mcat_numeric_matcher,
                   take_use<mcat_numeric_matcher>))
        return false;
    return version < 7 || read_fp(file, m->literal_fpat);
}

// Sub-matchers stored without a tokenizer get the matcher's back.
void share_tokenizer(mcat_matcher *m)
{
    if (!shares_tokenizer(m->tokenizer))
        return;
    for (clmatcher *cm : {m->term_clmatcher, m->case_term_clmatcher})
        if (cm != nullptr && cm->tokenizer == nullptr) {
            // A borrowing sub-matcher holds a counted use of its own beside the matcher's. Three
            // borrowers raise the tokenizer's count by three.
            cm->tokenizer = m->tokenizer;
            m->tokenizer->count++;
        }
    for (fpat *fp : {m->term_fpat, m->case_term_fpat, m->quest_fpat, m->case_quest_fpat, m->literal_fpat})
        if (fp != nullptr && fp->tokenizer == nullptr) {
            fp->tokenizer = m->tokenizer;
            m->tokenizer->count++;
        }
}

}  // namespace

mcat_matcher *init_mcat_matcher()
{
    // Zeroed memory means null sub-matchers, use count 0 and owner 0; the failure paths in
    // read_mcat_matcher release a half-filled matcher with owner 0 on that basis.
    return static_cast<mcat_matcher *>(qv_alloc0(sizeof(mcat_matcher)));
}

void rm_mcat_matcher(mcat_matcher *m, int32_t owner)
{
    if (m == nullptr || m->owner != owner)
        return;
    // Counts 0 and 1 both free the record, so a matcher nobody has counted yet can be released
    // directly. From a count of 3, two calls only lower it and the third frees.
    if (m->use_count >= 2) {
        m->use_count--;
        return;
    }
    rm_tokenizer_o(m->tokenizer, owner);
    rm_clmatcher(m->term_clmatcher, owner);
    rm_clmatcher(m->case_term_clmatcher, owner);
    for (fpat *fp : {m->term_fpat, m->case_term_fpat, m->quest_fpat, m->case_quest_fpat, m->literal_fpat})
        rm_fpat(fp, owner);
    rm_mcat_concept_matcher(m->concept_matcher, owner);
    rm_mcat_numeric_matcher(m->numeric_matcher, owner);
    qv_free(m);
}

int32_t version_for_date_mcat_matcher(int32_t date)
{
    // Dates compare as plain yyyymmdd numbers, and a limit belongs to the newer version: 20040219
    // gives 5, 20040220 gives 6.
    if (date == 0 || date >= 20040909)
        return 7;
    if (date >= 20040220)
        return 6;
    if (date >= 20030107)
        return 5;
    return 4;
}

int write_version_mcat_matcher(FILE *file, const mcat_matcher *m, int32_t version, int ignore_concepts)
{
    // Versions 1 to 3 can be read but not written.
    if (QV_FAILED(file != nullptr && m != nullptr && version >= 4 && version <= MCAT_MATCHER_LAST_VERSION))
        return 0;
    tokenizer_o *tk = tokenizer_to_write(m);
    if (tk == nullptr || tk->slots.write == nullptr) {
        // A record without it could not be read back as the version promises.
        QV_RAISE(QV_ERR_ERROR, "Term matcher without tokenizer cannot be written in version %d\n", version);
        return 0;
    }
    bool ok = put(file, MCAT_MATCHER_TYPE) && put(file, version) && tk->slots.write(tk, file) == 1;
    // This condition has to match the one under which read_mcat_matcher calls share_tokenizer.
    const bool bare = version == 7 && shares_tokenizer(tk);
    ok = ok && write_clm(file, m->term_clmatcher, bare) && write_clm(file, m->case_term_clmatcher, bare) &&
         write_fp(file, m->term_fpat, bare) && write_fp(file, m->case_term_fpat, bare);
    if (ok && version >= 5)
        ok = write_fp(file, m->quest_fpat, bare) && write_fp(file, m->case_quest_fpat, bare);
    // The concept item has no version test here because the lowest version written is 4, and it
    // has been in the record since version 2. In version 4 ignore_concepts has no effect.
    if (ok) {
        const mcat_concept_matcher *cm = m->concept_matcher;
        if (cm == nullptr)
            ok = put(file, MCAT_MATCHER_ABSENT);
        else
            ok = put(file, MCAT_MATCHER_CONCEPT_TAG) &&
                 write_mcat_concept_matcher_real(file, cm, version > 4 && ignore_concepts) == 1;
    }
    if (ok && version >= 6) {
        if (m->numeric_matcher == nullptr)
            ok = put(file, MCAT_MATCHER_ABSENT);
        else
            ok = put(file, MCAT_MATCHER_NUMERIC_TAG) && write_mcat_numeric_matcher(file, m->numeric_matcher) == 1;
    }
    if (ok && version >= 7)
        ok = write_fp(file, m->literal_fpat, bare);
    // After the first failure nothing more is written, but what went out before it remains in the
    // file, so a result of 0 can leave a partial record behind.
    return ok ? 1 : 0;
}

int write_mcat_matcher_real(FILE *file, const mcat_matcher *m, int ignore_concepts)
{
    return write_version_mcat_matcher(file, m, version_for_date_mcat_matcher(get_qv_write_time_stamp()),
                                      ignore_concepts);
}

int write_mcat_matcher(FILE *file, const mcat_matcher *m) { return write_mcat_matcher_real(file, m, 0); }

int write_mcat_matcher_ignore_concepts(FILE *file, const mcat_matcher *m)
{
    return write_mcat_matcher_real(file, m, 1);
}

mcat_matcher *read_mcat_matcher(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    int32_t type = 0;
    int32_t version = 0;
    if (!qv_try_read_int32_t(file, &type) || type != MCAT_MATCHER_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect object type (%u)\n", static_cast<uint32_t>(type));
        return nullptr;
    }
    if (!qv_try_read_int32_t(file, &version) || version < 1 || version > MCAT_MATCHER_LAST_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version (%u)\n", static_cast<uint32_t>(version));
        return nullptr;
    }
    mcat_matcher *m = init_mcat_matcher();
    if (m == nullptr)
        return nullptr;
    if (version >= 3) {
        m->tokenizer = universal_read_tokenizer_o(file);
        if (m->tokenizer == nullptr) {
            rm_mcat_matcher(m, 0);
            return nullptr;
        }
        // Counted before the items are read, so that the release after a failed item gives it back
        // together with the rest.
        m->tokenizer->count++;
    }
    if (!read_items(file, m, version)) {
        rm_mcat_matcher(m, 0);
        return nullptr;
    }
    if (version == 7)
        share_tokenizer(m);
    return m;
}

mcat_matcher *read_from_clmatcher_mcat(FILE *file)
{
    clmatcher *cm = read_clmatcher(file);
    if (cm == nullptr)
        return nullptr;
    mcat_matcher *m = init_mcat_matcher();
    if (m == nullptr) {
        rm_clmatcher(cm, 0);
        return nullptr;
    }
    // The use is taken only once there is a matcher to hold it.
    cm->count++;
    m->term_clmatcher = cm;
    return m;
}
