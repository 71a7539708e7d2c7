// kr_mdic: the Korean segmenting dictionary (type word 3). Its affix entries give the
// uncontracted forms of contracted spans, which a segment boundary must cut; the tagger
// reads the segmentations of lookup_kr_mdic, get_roots_kr_mdic gives one root and tag text
// per path. Record, file, images and builder: seg_mdic.h. Read-only, shared.
#pragma once

#include <cstdint>

#include "qvmrph/mdic_o/mdic_o.h"
#include "qvmrph/mdic_o/seg_mdic.h"
#include "qvmrph/mdic_o/seg_mdic_result.h"

struct d_strings;

extern const mdic_o_kind kr_mdic_kind;

// The distinct valid segmentations of word into r (cleared first): tags beginning with "G"
// other than "GAX", "GAC" and "GAH.N" lengthen the previous segment, a segment inside a
// replaced span splits it with the previous one. scratch may be null. Their number.
uint32_t lookup_kr_mdic(kr_mdic_result *r, const char *word, const kr_mdic *d, seg_walk_scratch *scratch = nullptr);
// One root text ("/a/b/") and tag text ("/N/V/") per path of the walk, without merging,
// checks or de-duplication, at indexes 0 to count-1; the count.
uint32_t get_roots_kr_mdic(d_strings *roots, d_strings *tags, const char *word, const kr_mdic *d,
                           seg_walk_scratch *scratch = nullptr);
// A new empty mdic (kind 3) holding d, d's use count raised; null after the error.
inline constexpr auto &init_mdic_kr_mdic = init_mdic_seg_mdic;
