// The Persian segmenting dictionary: the Arabic roots under type word 6, no lookup.
#include "qvmrph/mdic_o/fa_mdic.h"

#include "qvmrph/mdic_o/ar_mdic.h"
#include "qvmrph/mdic_o/seg_mdic_kinds.h"

uint32_t get_roots_fa_mdic(d_strings *roots, d_strings *tags, const char *word, const fa_mdic *d,
                           seg_walk_scratch *scratch)
{
    return get_roots_ar_mdic(roots, tags, word, d, scratch);
}

constinit const mdic_o_kind fa_mdic_kind = seg_mdic_kind_row<MDIC_O_FA_SEG, get_roots_fa_mdic>("fa_mdic");
