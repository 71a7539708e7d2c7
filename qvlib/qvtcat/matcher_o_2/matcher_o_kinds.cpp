// The readable matcher kinds: one line per kind, each row defined beside its kind.
#include "qvtcat/matcher_o_2/matcher_o_kinds.h"

#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/qvltk_kinds.h"
#include "qvtcat/matcher_o_2/matcher_o_lmatcher.h"
#include "qvtcat/matcher_o_2/matcher_o_normalizer.h"
#include "qvtcat/matcher_o_2/matcher_o_wtagger.h"

int register_matcher_o_kinds()
{
    int ok = register_qvfs_kinds();
    ok = ok && register_qvltk_kinds();
    ok = ok && register_matcher_o_kind(wtagger_matcher_o_kind);
    ok = ok && register_matcher_o_kind(normalizer_matcher_o_kind);
    ok = ok && register_matcher_o_kind(lmatcher_matcher_o_kind);
    return ok;
}
