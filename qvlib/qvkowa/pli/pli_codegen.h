// pli_codegen: the statement grammar's actions, which turn rule-script expressions and
// statements into machine code while the interpreter parses one statement. Each action
// receives the interpreter and the values of its rule's symbols and gives a parse-tree
// node; an action that fails stops the parse (set_parse_error_from_callback) and the
// statement is dropped. Nodes live in the parse data of the interpreter for one parse.
#pragma once

#include <cstdint>

#include "qvltk/ty_lri.h"

struct pli_interp;
struct pli_code_segment;

// Node kinds.
constexpr int32_t PLI_NODE_CODE = 1;          // info 0: segment id
constexpr int32_t PLI_NODE_CONSTANT = 4;      // info 0 address, 1 size, 2 PLI_CONST_INT / PLI_CONST_STRING
constexpr int32_t PLI_NODE_NULL = 5;
constexpr int32_t PLI_NODE_ARGS = 6;
constexpr int32_t PLI_NODE_DECLARATION = 7;
constexpr int32_t PLI_NODE_IDENTIFIER = 32;   // name
constexpr int32_t PLI_NODE_LIST = 33;
// Operator symbols are 8 to 31, assignment operators 34 to 41.
constexpr int32_t PLI_CONST_INT = 1;
constexpr int32_t PLI_CONST_STRING = 3;
constexpr int32_t PLI_INT_TYPE = 1;
constexpr int32_t PLI_INT_SIZE = 4;
constexpr int32_t PLI_STRING_SIZE = 8;

struct pli_node {
    int32_t kind;
    int32_t info[3];
    const char *name;          // identifier or operator text, kept by the node pool
    uint32_t nb_children;
    pli_node **children;       // kept by the node pool
};

// The node pool of one parse.
struct pli_node_pool;
pli_node_pool *init_pli_node_pool();
void free_pli_node_pool(pli_node_pool *pool);
void clear_pli_node_pool(pli_node_pool *pool);

// One action name of the statement grammar and its function (the grammar takes the table
// from get_pli_statement_actions).
struct pli_action_binding {
    const char *name;
    ty_action function;
};

// The segment of a code node (borrowed), or null for any other node.
pli_code_segment *get_node_segment_pli(pli_interp *interp, const pli_node *node);
