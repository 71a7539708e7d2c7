// li_rule_tree: carrying rule trees from one match result's tree into another's. Each node
// is copied once per match: the name map (the engine's, emptied at the start of a match)
// tells which names the destination already holds, and a known node is linked again under
// its new parent rather than copied, so one item standing in several trees stays one node.
#pragma once

#include <cstdint>

struct dt_tree;
struct hash_string;

// Copies source node source_id under the destination's top node (name and info values)
// and then its subtree; names maps node name -> destination id. The destination id that
// stands for the entry, the known node's when the name was already copied, or QV_NONE when
// the destination refused the name: "DT TREE NODE already exists" is raised (code 0) under
// function, the node is freed and the entry gets no tree.
uint32_t copy_path_rule_tree(dt_tree *destination, const dt_tree *source, uint32_t source_id,
                             hash_string *names, const char *function);
// Copies the children of source_id under destination_id, recursively, the same way; a
// refused new node raises as above and is left out, a refused known node is passed over.
// 1, or 0 when a node could not be made.
int copy_children_rule_tree(dt_tree *destination, uint32_t destination_id, const dt_tree *source,
                            uint32_t source_id, hash_string *names);
