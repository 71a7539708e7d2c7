// matcher_o_lmatcher: the lexical matcher's matcher slots and its readable kind row.
#include "qvtcat/matcher_o_2/matcher_o_lmatcher.h"

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/lmatcher/lmatcher.h"
#include "qvtkzo/matcher_o.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// Lets a lexical matcher be used, saved and reloaded as a generic matcher object.
// lmatcher_to_matcher_o wraps one with these slots, which reach it again through held(). Writing
// puts the kind code ahead of the record; on reading, tex_read_matcher_o consumes that code to
// find the kind row, so the row's reader starts at the record.
const matcher_o_slots lmatcher_matcher_slots = {
    .write = writeO_lmatcher,
    .rm = rmO_lmatcher,
    .matchLargeStr = matchLargeStr_lmatcher,
    .getMatcherType = getMatcherType_lmatcher,
};

lmatcher *held(const matcher_o *m)
{
    return static_cast<lmatcher *>(m->object);
}

}  // namespace

matcher_o *init_matcher_o_lmatcher()
{
    matcher_o *m = init_matcher_o();
    if (m != nullptr)
        m->slots = lmatcher_matcher_slots;
    return m;
}

matcher_o *lmatcher_to_matcher_o(lmatcher *lm)
{
    if (QV_FAILED(lm != nullptr))
        return nullptr;
    return wrap_matcher_o(init_matcher_o_lmatcher, lm);
}

matcher_o *read_matcher_o_lmatcher(FILE *file)
{
    lmatcher *lm = read_lmatcher(file);
    if (lm == nullptr)
        return nullptr;
    matcher_o *m = lmatcher_to_matcher_o(lm);
    // Without a wrapper nothing else would release the matcher just read, so its owner-0 use is
    // given back here.
    if (m == nullptr)
        rm_lmatcher(lm, 0);
    return m;
}

int writeO_lmatcher(matcher_o *m, FILE *file)
{
    if (QV_FAILED(m != nullptr && file != nullptr))
        return 0;
    return qv_write_int32_t(file, static_cast<int32_t>(MATCHER_KIND_LMATCHER)) == 1 &&
                   write_lmatcher(file, held(m)) == 1
               ? 1
               : 0;
}

void rmO_lmatcher(matcher_o *m, int32_t owner)
{
    // On 0 the matcher object stays, and the lexical matcher it holds is left untouched.
    if (!release_owned_use_record(m, owner))
        return;
    // The wrapper took a use only of a lexical matcher without an owner, and that use is an
    // owner-0 one whatever the matcher object's own tag.
    lmatcher *lm = held(m);
    if (lm != nullptr && lm->owner == 0)
        rm_lmatcher(lm, 0);
    qv_free(m);
}

int32_t matchLargeStr_lmatcher(matcher_o *m, dl_tab *matches, const char *text, void *argument, uint8_t flag)
{
    if (QV_FAILED(m != nullptr))
        return 0;
    // The untyped argument is taken as a char string, so callers must pass nothing else through
    // this slot.
    return match_large_str_lmatcher(matches, text, held(m), static_cast<const char *>(argument), nullptr, flag);
}

int32_t getMatcherType_lmatcher(matcher_o *m)
{
    // A null or empty matcher raises no error here and reports the lexical type.
    const lmatcher *lm = m != nullptr ? held(m) : nullptr;
    if (lm != nullptr && (lm->kind == LMATCHER_OVER_WTAGGER || lm->kind == LMATCHER_OVER_WDIC))
        return LMATCHER_DICTIONARY_MATCHER_TYPE;
    return LMATCHER_LEXICAL_MATCHER_TYPE;
}

// The tag must equal the code writeO_lmatcher puts first, or saved matchers would not reach this
// reader.
const matcher_o_kind lmatcher_matcher_o_kind = {
    .tag = MATCHER_KIND_LMATCHER,
    .name = "lmatcher",
    .reader = read_matcher_o_lmatcher,
    .relocator = nullptr,
};
