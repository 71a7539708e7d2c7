// li_result_merge: rule trees read off the lattice's rule pairs as the flush adds concepts
// and facts, and the append of chunk results (positions turned into whole-text positions)
// and of rule-set results (by the match filter type) into the caller's result.
#pragma once

#include <cstdint>

struct dt_tree_node;
struct li;
struct li_context;
struct li_engine;
struct li_result;
struct ti;

// A free tree node for the item: "RULE_TERM" its label's string (for an item of the
// morphology-expansion rule whose label the rule set expanded, the concept it was expanded
// from) and "RULE_ID" its rule id; null when the item does not exist or memory ran out.
dt_tree_node *create_node_from_ti_item(uint32_t item, const ti *lattice, const li *set, li_engine *engine);
// A free node for an expected argument that matched nothing: the label's string, "RULE_ID" "0".
dt_tree_node *create_node_from_label_id(uint32_t label, const ti *lattice, li_engine *engine);

// Builds the tree of the fact (kind 1) or concept (any other kind) just added for the item,
// from the lattice's rule pairs; nothing without rule pairs. A node is named by the item id
// (an expected argument without item by "L" and the label id) plus the engine's item offset.
// An item already standing in an earlier entry's tree gives the new entry no tree. 1.
int add_rule_tree_li_result(li_result *result, int32_t kind, uint32_t item, ti *lattice, const li *set,
                            li_engine *engine);
// Adds the child for item (100000000: an expected argument labelled label that matched
// nothing) under parent, then its own children; 1.
int add_children_for_ti_items_li_result(li_result *result, uint32_t item, uint32_t label, uint32_t parent,
                                        ti *lattice, const li *set, li_engine *engine);

// Appends every entry of the chunk result matched on lattice. keep 0: words, sentences and
// paragraphs are numbered after those already appended and characters are whole-text
// characters; otherwise positions are copied unchanged. Rule trees are carried through the
// engine's result-append table; the tagger result is appended when the options ask for it.
// The destination's word, sentence and paragraph counts then grow by the lattice's. 1.
int append_li_result(li_result *destination, const char *text, ti *lattice, const li_result *chunk,
                     const li_context *context, const li *set, li_engine *engine, int32_t keep);
// Appends a rule set's result by the options' match filter type: 0 everything (as the above
// with keep 1), 1 dropping duplicates, 2 overwriting them, other types nothing. 1.
int append_li_result_by_filter_type(li_result *destination, const char *text, ti *lattice,
                                    const li_result *source, const li_context *context, const li *set,
                                    li_engine *engine);
// Copies the children of source_node of source's tree under destination_node, each node
// once per match (the engine's result-append table); 1, or 0 when memory ran out.
int append_children_li_result(li_result *destination, uint32_t destination_node, uint32_t source_node,
                              const li_result *source, li_engine *engine);
