// The name tables and the "/" hierarchy of an extractor being built: each registered
// concept's full and short name, the name-to-id table and one children row per concept.
// Empty hierarchy nodes (EMPTY_CONCEPT=) hand their children to their nearest configured
// ancestor, so that activating a subtree reaches concepts below undefined levels.
#pragma once

#include <cstdint>

struct concepts;
struct d_strings;

// Scratch of one build; null when memory ran out. empty_concepts lists the EMPTY_CONCEPT=
// names (nb_empty of them, may be null when 0).
struct concepts_tree;
concepts_tree *init_concepts_tree(const d_strings *empty_concepts, uint32_t nb_empty);
void free_concepts_tree(concepts_tree *tree);

// Gives every id below nb_concepts no name yet (CONCEPTS_NO_NAME), so that an id never
// registered reads as nameless rather than as concept 0. Makes names (capacity 1000) and
// both offset tables. 1, or 0 when memory ran out.
int start_names_concepts_tree(concepts *extractor, uint32_t nb_concepts);

// Registers concept id with full name: appends it to the extractor's names, sets its two
// offsets, enters full and short name in the name table and the id among its parent's
// children. A name also declared empty raises "Concept %s has multiple definitions." and
// is registered all the same. 1, or 0 when memory ran out.
int register_concepts_tree(concepts_tree *tree, concepts *extractor, uint32_t id, const char *name);

// Ends the hierarchy: empty nodes pass their children to their nearest configured ancestor
// ("Concept %s has descendants but is undefined." for a prefix neither configured nor
// empty, "Concept %s has no ancestors." when none is found), then concept_children gets
// one row per id below nb_concepts (CONCEPTS_NO_CHILD alone for a leaf), every parent path
// still holding children raises the descendants message, and concept_ids becomes the
// frozen name table. The messages let the build go on. 1, or 0 when memory ran out.
int finish_concepts_tree(concepts_tree *tree, concepts *extractor);
