// matcher_o_normalizer: the normaliser's matcher slots and its readable kind row.
#include "qvtcat/matcher_o_2/matcher_o_normalizer.h"

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtag/bup_rtn/tag_engine.h"
#include "qvtcat/normalizer/normalizer.h"
#include "qvtcat/normalizer/normalizer_io.h"
#include "qvtkzo/matcher_o.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// Lets a normaliser serve wherever a matcher object is expected. A wrapper made from a normaliser
// keeps it in the object slot, and the functions in this table get it back from there through
// held. Reading builds the normaliser first and the wrapper second; releasing goes the other way
// round.
const matcher_o_slots normalizer_matcher_slots = {
    .write = writeO_normalizer,
    .rm = rmO_normalizer,
    .matchLargeStr = matchLargeStr_normalizer,
    .getMatcherType = getMatcherType_normalizer,
};

// The object slot has no type, so the cast relies on m coming from normalizer_to_matcher_o; after
// init_matcher_o_normalizer alone there is no object yet.
normalizer *held(const matcher_o *m)
{
    return static_cast<normalizer *>(m->object);
}

}  // namespace

matcher_o *init_matcher_o_normalizer()
{
    matcher_o *m = init_matcher_o();
    if (m != nullptr)
        m->slots = normalizer_matcher_slots;
    return m;
}

matcher_o *normalizer_to_matcher_o(normalizer *n)
{
    if (QV_FAILED(n != nullptr))
        return nullptr;
    matcher_o *m = init_matcher_o_normalizer();
    if (m == nullptr)
        return nullptr;
    m->object = n;
    // A normaliser over an image (owner -1) is its image's: no use is taken of it.
    if (n->owner == 0)
        n->ref_count++;
    return m;
}

matcher_o *read_matcher_o_normalizer(FILE *file)
{
    normalizer *n = read_normalizer(file);
    if (n == nullptr)
        return nullptr;
    matcher_o *m = normalizer_to_matcher_o(n);
    // No wrapper exists to own the normaliser just read, so it has to be released here.
    if (m == nullptr)
        rm_normalizer(n, 0);
    return m;
}

int writeO_normalizer(matcher_o *m, FILE *file)
{
    if (QV_FAILED(m != nullptr && file != nullptr))
        return 0;
    return qv_write_int32_t(file, static_cast<int32_t>(MATCHER_KIND_NORMALIZER)) == 1 &&
                   write_normalizer(file, held(m)) == 1
               ? 1
               : 0;
}

void rmO_normalizer(matcher_o *m, int32_t owner)
{
    // False means that m must stay as it is for its other users or its real owner.
    if (!release_owned_use_record(m, owner))
        return;
    // Must come before qv_free, as the normaliser is reached through m.
    rm_normalizer(held(m), owner);
    qv_free(m);
}

int32_t matchLargeStr_normalizer(matcher_o *m, dl_tab *matches, const char *text, void *, uint8_t)
{
    if (QV_FAILED(m != nullptr))
        return 0;
    tag_engine *e = init_tag_engine();
    // Without memory for the engine the text counts as having no match.
    const uint32_t n = e != nullptr ? lgrep_str_normalizer(matches, text, held(m), e) : 0;
    rm_tag_engine(e, 0);
    return static_cast<int32_t>(n);
}

int32_t getMatcherType_normalizer(matcher_o *)
{
    return NORMALIZER_MATCHER_TYPE;
}

const matcher_o_kind normalizer_matcher_o_kind = {
    .tag = MATCHER_KIND_NORMALIZER,
    .name = "normalizer",
    .reader = read_matcher_o_normalizer,
    .relocator = nullptr,
};
