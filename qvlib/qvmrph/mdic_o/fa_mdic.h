// fa_mdic: the Persian segmenting dictionary (type word 6): the Arabic dictionary's record
// and roots under its own type word, without a lookup (lookup_mdic_o gives 0).
#pragma once

#include <cstdint>

#include "qvmrph/mdic_o/mdic_o.h"
#include "qvmrph/mdic_o/seg_mdic.h"
#include "qvmrph/mdic_o/seg_mdic_walk.h"

struct d_strings;

extern const mdic_o_kind fa_mdic_kind;

// As get_roots_ar_mdic.
uint32_t get_roots_fa_mdic(d_strings *roots, d_strings *tags, const char *word, const fa_mdic *d,
                           seg_walk_scratch *scratch = nullptr);
// A new empty mdic (kind 3) holding d, d's use count raised; null after the error.
inline constexpr auto &init_mdic_fa_mdic = init_mdic_seg_mdic;
