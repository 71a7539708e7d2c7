// The walk behind activate_subtree_concepts, open to other callers of the concept
// hierarchy: a configured concept and everything below it, children before parents.
#pragma once

struct concepts;

// Calls visit with the short name of each concept of name's subtree, depth first, children
// in row order and each before its parent. Raises "activate_subtree_concepts not supported
// for concepts binaries earlier than version 6." without hierarchy tables. 1 when walked,
// 0 for that error, an unknown name, a damaged (cyclic) hierarchy or no memory.
int walk_subtree_concepts(const concepts *extractor, const char *name, void (*visit)(const char *name, void *user),
                          void *user);
