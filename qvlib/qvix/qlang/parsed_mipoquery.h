// parsed_mipoquery: the mipoquery syntax, a user-level query with AND, OR, NOT, "&", "|",
// parentheses, "+"/"-" and juxtaposition, as a tree of nodes from a per-thread pool that
// programs walk, edit, clone and write back. Compiled once from its lexer table and
// grammar, shared read-only; each thread parses with its own work state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct tlex;
struct ty;
struct ty_engine;

// Node types.
constexpr int32_t PARSED_MIPOQUERY_EMPTY = 0;
constexpr int32_t PARSED_MIPOQUERY_TERM = 1;
constexpr int32_t PARSED_MIPOQUERY_LIST = 2;    // juxtaposition
constexpr int32_t PARSED_MIPOQUERY_PLUS = 3;
constexpr int32_t PARSED_MIPOQUERY_MINUS = 4;
constexpr int32_t PARSED_MIPOQUERY_AND = 5;
constexpr int32_t PARSED_MIPOQUERY_OR = 6;
// Texts nested deeper than this are refused, so the recursive walks stay within any stack.
constexpr uint32_t PARSED_MIPOQUERY_MOST_NESTING = 256;

struct parsed_mipoquery {
    int32_t type = PARSED_MIPOQUERY_EMPTY;     // PARSED_MIPOQUERY_ type
    std::string term;                          // of a TERM
    std::vector<parsed_mipoquery *> children;  // PLUS, MINUS one; LIST, AND, OR two or more
};

struct parsed_mipoquery_engine {
    std::vector<parsed_mipoquery *> free_nodes;
};

struct mipoquery_parser {
    tlex *lexer;
    ty *grammar;
};

struct mipoquery_parser_engine {
    ty_engine *grammar;
};

mipoquery_parser *init_mipoquery_parser();                          // null when no memory
void free_mipoquery_parser(mipoquery_parser *parser);               // null passes
mipoquery_parser_engine *init_mipoquery_parser_engine();            // null when no memory
void free_mipoquery_parser_engine(mipoquery_parser_engine *state);  // null passes
// The tree of text, or null when it does not lex or parse or nests too deep; the nodes of a
// failed parse go back to pool.
parsed_mipoquery *parse_mipoquery(const char *text, parsed_mipoquery_engine *pool, mipoquery_parser *parser,
                                  mipoquery_parser_engine *state);

// Pool. Freeing it frees the nodes on its free list only.
parsed_mipoquery_engine *init_parsed_mipoquery_engine();
void free_parsed_mipoquery_engine(parsed_mipoquery_engine *pool);
parsed_mipoquery *get_parsed_mipoquery_parsed_mipoquery_engine(parsed_mipoquery_engine *pool);   // null when no memory
void release_parsed_mipoquery_parsed_mipoquery_engine(parsed_mipoquery_engine *pool, parsed_mipoquery *node);
void release_parsed_mipoquery_recursively_parsed_mipoquery_engine(parsed_mipoquery_engine *pool,
                                                                  parsed_mipoquery *node);

// Nodes. Null nodes read as empty; out-of-range children are null.
void clear_parsed_mipoquery(parsed_mipoquery *node);   // type 0, term emptied, no children (not released)
int32_t get_type_parsed_mipoquery(const parsed_mipoquery *node);
void set_type_parsed_mipoquery(parsed_mipoquery *node, int32_t type);
const char *get_term_parsed_mipoquery(const parsed_mipoquery *node);   // borrowed
void set_term_parsed_mipoquery(parsed_mipoquery *node, const char *term);
int add_child_parsed_mipoquery(parsed_mipoquery *node, parsed_mipoquery *child);   // 1, or 0 for null
parsed_mipoquery *get_child_parsed_mipoquery(const parsed_mipoquery *node, uint32_t i);
uint32_t get_number_of_children_parsed_mipoquery(const parsed_mipoquery *node);

// A new node with node's type and term; children cloned when deep is non-zero, else shared.
parsed_mipoquery *clone_parsed_mipoquery(const parsed_mipoquery *node, int deep, parsed_mipoquery_engine *pool);
// Calls function on every TERM node, depth first in child order.
void traverse_terms_parsed_mipoquery(parsed_mipoquery *node, void (*function)(parsed_mipoquery *, void *),
                                     void *user);
// TERM quote term quote; LIST "(" children by " " ")"; AND and OR "(" children by " AND " or
// " OR " ")"; PLUS "+" child, MINUS "-" child (a PLUS or MINUS child in parentheses, since
// "++" does not parse); nothing for type 0 or a PLUS or MINUS without a child.
// to_string empties output first; the other appends.
void to_string_parsed_mipoquery(const parsed_mipoquery *node, std::string &output);
void _to_string_parsed_mipoquery(const parsed_mipoquery *node, std::string &output);
