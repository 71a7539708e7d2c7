// rux_concept_counts: the concept counts of a result set. A query asks for a concept type
// and with it its whole subtree; each concept Boolean term found under an asked type counts
// for its word, its type and every asked ancestor.
#pragma once

#include <cstdint>

struct dl_tab;
struct rux_concept_types;

struct rux_concept_counts {
    uint32_t nb_types;      // highest type asked for + 1
    dl_tab *type_counts;    // per type id: 0 not asked, else 1 + terms counted under it
    uint32_t nb_terms;      // highest word id counted + 1
    dl_tab *term_counts;    // per word id: times counted
};

rux_concept_counts *init_rux_concept_counts();   // nothing asked; null when no memory
void clear_rux_concept_counts(rux_concept_counts *counts);
void rm_rux_concept_counts(rux_concept_counts *counts, int32_t owner);   // null passes

// Asks for a type and its subtree; 100000000 asks for nothing. 0 when a table could not grow.
int populate_concept_type_mask(rux_concept_counts *counts, const rux_concept_types *types, uint32_t type_id);
// Counts one occurrence of a Boolean term when its concept type was asked for.
int count_concept_boolean_term(rux_concept_counts *counts, const rux_concept_types *types, uint32_t word_id);
// Counts one occurrence under an asked type and its asked ancestors.
void count_concept_type(rux_concept_counts *counts, const rux_concept_types *types, uint32_t type_id);
// What the reply shows of a type: its count less the asking mark, 0 when nothing counted.
uint32_t shown_concept_type_count(const rux_concept_counts *counts, uint32_t type_id);
