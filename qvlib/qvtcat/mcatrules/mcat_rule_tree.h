// Rule trees: a rule expression (no rule number) read into a tree of named nodes for
// inspection, with a small operator reader over the compiling parser's operator table, a
// simplifier that flattens nested ORs and a node printer. Nothing else in the library needs
// it, so an edition without rule trees leaves this module out.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct dt_ntree;
struct dt_ntree_node;

// Each node, child of the operator it stands in, is named "node%d" (0, 1, ... per call) and
// carries string information: "type" ("op", "simple" or "macro"), "content" (operator name
// without number, quoted text or macro name), "argval" (operators: the number, "0" when
// none) and "is_phrase" (terms: "1" when the text holds a blank or hyphen after its first
// character).

// Operators open at once at most: deeper text fails with "too deeply nested operator at ".
constexpr uint32_t MCAT_RULE_TREE_MAX_DEPTH = 1000;

// Clears tree, adds its top node 0 and reads text under it. 1 on success (also when the
// text ends with operators still open); 0 with message = what failed + the rest of the text
// from where it failed.
int parse_rule_dt_ntree_mcatrules(dt_ntree *tree, const char *text, d_string *message);

// The operator name at *cursor, read as the compiling parser reads it (get_operator_mcatrules):
// name gets it without "_" and number, number its number (0 when it has none), and *cursor
// moves past the name, or for a numbered operator to the next "," after the number (the end
// when none). 1, or 0 with *cursor unmoved for an unknown name.
int get_ops_mcatrules(d_string *name, int32_t *number, const char **cursor);

// The cursor past blanks and tabs.
const char *skip_spaces_mcatrules(const char *cursor);

// Moves the children of every OR operator child of an OR operator up into it, until nothing
// changes; 1.
int simplify_tree_rule_mcatrules(dt_ntree *tree);
// Kept for callers that ask for a simplified rule: changes nothing; 1.
int simplify_rule_mcatrules(dt_ntree *tree);

// Prints an operator's content, a simple term's content between double quotes, nothing for
// other nodes; no separator or line end.
void display_node_mcatrules(FILE *file, dt_ntree_node *node);
