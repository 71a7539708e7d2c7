// The word tagger's row among the readable matcher kinds.
#include "qvtcat/matcher_o_2/matcher_o_wtagger.h"

#include "qvtag/wtagger/wtagger.h"
#include "qvtag/wtagger/wtagger_matcher.h"
#include "qvtkzo/matcher_o.h"

// Adds the word tagger to the readable matcher kinds: the row's reader loads a tagger, wraps it as
// a matcher, and releases it itself when the wrapping fails.
matcher_o *read_matcher_o_wtagger(FILE *file)
{
    wtagger *t = read_wtagger(file);
    if (t == nullptr)
        return nullptr;
    matcher_o *m = wtagger_to_matcher_o(t);
    if (m == nullptr)
        rm_wtagger(t, 0);
    return m;
}

const matcher_o_kind wtagger_matcher_o_kind = {
    .tag = MATCHER_KIND_WTAGGER,
    .name = "wtagger",
    .reader = read_matcher_o_wtagger,
    .relocator = nullptr,
};
