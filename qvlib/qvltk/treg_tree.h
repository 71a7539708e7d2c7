// treg_tree: the syntax tree of one regular expression, as the grammar's actions build it
// and the compiler (treg_build_nfa.h) walks it. Nodes are numbered from 0 (the top node,
// whose only child is the expression) in order of creation; a node carries its kind (the
// token code of the operator that made it) and the attributes "STRING", "TYPE", "min" and
// "max". One tree belongs to one thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

// Node kinds: the language's token codes where an operator made the node.
constexpr int32_t TREG_TEXT = 1;        // literal bytes in STRING ("TYPE" "text")
constexpr int32_t TREG_STAR = 3;
constexpr int32_t TREG_PLUS = 4;
constexpr int32_t TREG_REGSET = 5;      // class body in STRING ("TYPE" "regset")
constexpr int32_t TREG_NOTREGSET = 6;   // negated class body ("TYPE" "notregset")
constexpr int32_t TREG_CAT = 10;        // two or more children, never a concatenation among them
constexpr int32_t TREG_OR = 11;         // two children
constexpr int32_t TREG_SPECIAL = 12;    // "." or a backslash class such as "\d"
constexpr int32_t TREG_QMARK = 13;
constexpr int32_t TREG_COUNT = 16;      // "min", "max" (decimal or "infinity")
constexpr int32_t TREG_FILE = 18;       // automaton file path in STRING

// Bytes with a fixed meaning in every automaton the compiler builds.
constexpr uint32_t TREG_START_LETTER = 2;
constexpr uint32_t TREG_END_LETTER = 3;
constexpr uint32_t TREG_EMPTY_MOVE = 16;
constexpr uint32_t TREG_OPEN_GROUP = 17;
constexpr uint32_t TREG_CLOSE_GROUP = 18;
constexpr uint32_t TREG_LAST_RESERVED = 20;
inline bool is_reserved_byte_treg(uint32_t b) { return b >= TREG_EMPTY_MOVE && b <= TREG_LAST_RESERVED; }

struct treg_node {
    int32_t kind = 0;
    std::string string;    // "STRING"
    std::string type;      // "TYPE"
    std::string min;       // "min"
    std::string max;       // "max"
    std::deque<uint32_t> children;   // a concatenation grows at both ends as it is parsed
};

struct treg_tree {
    uint32_t count;              // references
    int32_t owner;
    uint32_t text_letter;        // the lexer letter of "__text", copied when a parse starts
    std::vector<treg_node> *nodes;
    int32_t start_anchor;
    int32_t end_anchor;
};

// A tree holding its top node only; null without memory.
treg_tree *init_treg_tree();
void rm_treg_tree(treg_tree *t, int32_t owner);   // drops a reference; frees at the last; null passes
void clear_treg_tree(treg_tree *t);                // the top node alone again, anchors cleared

void set_start_anchor_treg_tree(treg_tree *t, int32_t flag);
int32_t get_start_anchor_treg_tree(const treg_tree *t);
void set_end_anchor_treg_tree(treg_tree *t, int32_t flag);
int32_t get_end_anchor_treg_tree(const treg_tree *t);

// Building. Each answers the id of the node it made (or reused), or QV_NONE without memory
// or when an operand id is not a node of the tree.
// A leaf of the kind with STRING = the n bytes of text and TYPE = type (null: none).
uint32_t create_single_treg_tree(treg_tree *t, int32_t kind, const char *text, size_t n, const char *type);
// A concatenation of a and b; an operand that is itself a concatenation gives its children.
// Operands are consumed: a concatenation operand is extended in place and its id answered,
// so that a long run of concatenations costs linear time.
uint32_t create_cat_treg_tree(treg_tree *t, uint32_t a, uint32_t b);
uint32_t make_or_treg_tree(treg_tree *t, uint32_t a, uint32_t b);
// A node of the kind (star, plus, optional) over one operand.
uint32_t join_1_treg_tree(treg_tree *t, int32_t kind, uint32_t child);
// A counted repetition: min and max are decimal texts, max may be "infinity".
uint32_t join_num_treg_tree(treg_tree *t, uint32_t child, const char *min, const char *max);
// Makes the expression the child of the top node; 1, or 0 for a bad id.
int close_tree_treg_tree(treg_tree *t, uint32_t expression);
void parse_treg_tree(treg_tree *t);   // nothing to do: the actions build the tree

const treg_node *get_node_treg_tree(const treg_tree *t, uint32_t id);   // null past the last
uint32_t nb_nodes_treg_tree(const treg_tree *t);
uint32_t expression_treg_tree(const treg_tree *t);   // the top node's child, QV_NONE when none

// Debug listing, one line per node reachable from the top, parents first.
void display_treg_tree(FILE *stream, const treg_tree *t);
void display_treg_tree_std(const treg_tree *t);
