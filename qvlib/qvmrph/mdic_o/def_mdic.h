// def_mdic: the default per-language dictionary (type word 0, and every type word without a
// kind of its own). A segmenting dictionary without pattern entries that answers only roots:
// the roots and the tags of a segmentation joined by "/". No lookup, and no image or wrapping
// through the mdic_o dispatch (its own image operations are in seg_mdic.h).
#pragma once

#include <cstdint>

#include "qvmrph/mdic_o/mdic_o.h"
#include "qvmrph/mdic_o/seg_mdic.h"
#include "qvmrph/mdic_o/seg_mdic_walk.h"

struct d_strings;

extern const mdic_o_kind def_mdic_kind;

// Per path of the walk, the dictionary roots joined by "/" ("a/b") and the tags likewise
// ("N/V"), at indexes 0 to count-1, without de-duplication; the count.
uint32_t get_roots_def_mdic(d_strings *roots, d_strings *tags, const char *word, const def_mdic *d,
                            seg_walk_scratch *scratch = nullptr);
// A new empty mdic (kind 3) holding d, d's use count raised; null after the error.
inline constexpr auto &init_mdic_def_mdic = init_mdic_seg_mdic;
