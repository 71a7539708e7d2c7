// ar_mdic: the Arabic segmenting dictionary (type word 5). A word is cut into particles,
// prefixes, a stem and suffixes under the admissible tag sequences; the tagger reads the
// segmentations of lookup_ar_mdic, and get_roots_ar_mdic gives one root and tag text per
// distinct analysis. Record, file, images and builder: seg_mdic.h. Read-only, shared.
#pragma once

#include <cstdint>

#include "qvmrph/mdic_o/mdic_o.h"
#include "qvmrph/mdic_o/seg_mdic.h"
#include "qvmrph/mdic_o/seg_mdic_result.h"

struct d_strings;

// The tag texts the roots and the lookup give a meaning.
constexpr const char *AR_MDIC_PREFIX_MARK = "PF$";   // a prefix extending the next segment's tag
constexpr const char *AR_MDIC_SUFFIX_MARK = "SF$";   // a suffix extending the previous segment's tag
constexpr const char *AR_MDIC_NOUN_SUFFIX = "N_SUFF"; // a suffix the lookup joins to the previous segment

extern const mdic_o_kind ar_mdic_kind;

// The distinct segmentations of word into r (cleared first), segments tagged "N_SUFF" after
// the first joined to the previous one. scratch may be null. The number of segmentations.
uint32_t lookup_ar_mdic(ar_mdic_result *r, const char *word, const ar_mdic *d, seg_walk_scratch *scratch = nullptr);
// One root text R ("/a/b/") and tag text T ("/P/V.3MS/") per distinct analysis, at indexes
// 0 to count-1 of roots and tags; the count, 0 when the word is not in the dictionary.
uint32_t get_roots_ar_mdic(d_strings *roots, d_strings *tags, const char *word, const ar_mdic *d,
                           seg_walk_scratch *scratch = nullptr);
// A new empty mdic (kind 3) holding d, d's use count raised; null after the error.
inline constexpr auto &init_mdic_ar_mdic = init_mdic_seg_mdic;
