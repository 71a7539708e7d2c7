// parsed_bsearch: the BSEARCH query expression as a tree that programs inspect, edit, clone
// and write back as text, without an index: the parser compiles the expression's own lexer
// table with a grammar whose actions build nodes from a per-thread pool. Used by the
// conversions from the squery and mipoquery syntaxes and exported to applications; the
// search itself parses the expression straight into iterators elsewhere.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct tlex;
struct ty;
struct ty_engine;

// Node types.
constexpr int32_t PARSED_BSEARCH_EMPTY = 0;
constexpr int32_t PARSED_BSEARCH_TERM = 1;
constexpr int32_t PARSED_BSEARCH_BOOLEAN_TERM = 2;
constexpr int32_t PARSED_BSEARCH_AND = 3;
constexpr int32_t PARSED_BSEARCH_OR = 4;
constexpr int32_t PARSED_BSEARCH_NOT = 5;
constexpr int32_t PARSED_BSEARCH_MIN = 6;
constexpr int32_t PARSED_BSEARCH_MINOC = 7;
constexpr int32_t PARSED_BSEARCH_DIST = 8;
constexpr int32_t PARSED_BSEARCH_NOTDIST = 9;
constexpr int32_t PARSED_BSEARCH_ORD = 10;
constexpr int32_t PARSED_BSEARCH_ORDDIST = 11;
constexpr int32_t PARSED_BSEARCH_START = 12;
constexpr int32_t PARSED_BSEARCH_END = 13;
constexpr int32_t PARSED_BSEARCH_NOTIN = 14;
constexpr int32_t PARSED_BSEARCH_SENT = 15;
constexpr int32_t PARSED_BSEARCH_NOTSENT = 16;
constexpr int32_t PARSED_BSEARCH_PAR = 17;
constexpr int32_t PARSED_BSEARCH_NOTPAR = 18;
constexpr int32_t PARSED_BSEARCH_NO_NUMBER = 100000000;   // numeric argument never set
// Texts nested deeper than this are refused, so that the recursive walks (release, clone,
// write) stay within any thread's stack.
constexpr uint32_t PARSED_BSEARCH_MOST_NESTING = 256;

struct parsed_bsearch {
    int32_t type = PARSED_BSEARCH_EMPTY;                // PARSED_BSEARCH_ type
    std::string raw_term;                               // as written, escapes included
    std::string term;                                   // escapes removed
    std::string field;                                  // of a fielded or Boolean term; else empty
    int32_t numeric_argument = PARSED_BSEARCH_NO_NUMBER;
    std::vector<parsed_bsearch *> children;             // in order; owned through the tree
};

// The node pool of one thread: released nodes wait on the free list for reuse.
struct parsed_bsearch_engine {
    std::vector<parsed_bsearch *> free_nodes;
};

struct bsearch_parser {
    tlex *lexer;
    ty *grammar;   // every action bound
};

// Work state of one thread.
struct bsearch_syntax_engine {
    ty_engine *grammar;
};

// Parser. init_bsearch_parser holds a reference to the process-wide grammar store only while
// it compiles; null when memory ran out. The parser is read-only afterwards and shared.
bsearch_parser *init_bsearch_parser();
void free_bsearch_parser(bsearch_parser *parser);                   // null passes
bsearch_syntax_engine *init_bsearch_parser_engine();                // null when no memory
void free_bsearch_parser_engine(bsearch_syntax_engine *state);      // null passes
// The tree of text with nodes from pool, or null when it does not lex or parse or nests
// deeper than PARSED_BSEARCH_MOST_NESTING; the nodes of a failed parse go back to pool.
parsed_bsearch *parse_bsearch(const char *text, parsed_bsearch_engine *pool, bsearch_parser *parser,
                              bsearch_syntax_engine *state);

// Pool. Freeing it frees the nodes on its free list only: trees still held are the
// caller's. A shallow clone shares its children, so release only one of the two trees
// recursively.
parsed_bsearch_engine *init_parsed_bsearch_engine();                // null when no memory
void free_parsed_bsearch_engine(parsed_bsearch_engine *pool);       // null passes
parsed_bsearch *get_parsed_bsearch_parsed_bsearch_engine(parsed_bsearch_engine *pool);   // empty node; null when no memory
void release_parsed_bsearch_parsed_bsearch_engine(parsed_bsearch_engine *pool, parsed_bsearch *node);
void release_parsed_bsearch_children_recursively_parsed_bsearch_engine(parsed_bsearch_engine *pool,
                                                                      parsed_bsearch *node);
void release_parsed_bsearch_recursively_parsed_bsearch_engine(parsed_bsearch_engine *pool, parsed_bsearch *node);

// Nodes. Null nodes read as empty; out-of-range children are null.
void clear_parsed_bsearch(parsed_bsearch *node);   // type 0, strings emptied, no number, no children (not released)
int32_t get_type_parsed_bsearch(const parsed_bsearch *node);
void set_type_parsed_bsearch(parsed_bsearch *node, int32_t type);
const char *get_field_parsed_bsearch(const parsed_bsearch *node);   // borrowed
void set_field_parsed_bsearch(parsed_bsearch *node, const char *field);
int32_t get_numeric_argument_parsed_bsearch(const parsed_bsearch *node);
void set_numeric_argument_parsed_bsearch(parsed_bsearch *node, int32_t number);
const char *get_raw_term_parsed_bsearch(const parsed_bsearch *node);   // borrowed
const char *get_term_parsed_bsearch(const parsed_bsearch *node);       // borrowed
// Raw term = text; term = text with each backslash dropped and the byte after it kept (a
// lone backslash at the end ends the term).
void set_raw_term_parsed_bsearch(parsed_bsearch *node, const char *text);
// Term = text; raw term = text with a backslash before each backslash, double quote, "{",
// "}", "*" and "^", so that the raw term always lexes again and gives back the term.
void set_term_parsed_bsearch(parsed_bsearch *node, const char *text);
parsed_bsearch *get_child_parsed_bsearch(const parsed_bsearch *node, uint32_t i);
int add_child_parsed_bsearch(parsed_bsearch *node, parsed_bsearch *child);   // 1, or 0 for null
uint32_t get_number_of_children_parsed_bsearch(const parsed_bsearch *node);
int is_a_term_parsed_bsearch(const parsed_bsearch *node);                    // types 1, 2
int is_an_expression_parsed_bsearch(const parsed_bsearch *node);             // types 3 to 18
int is_an_expression_with_a_numeric_argument_parsed_bsearch(const parsed_bsearch *node);   // 6-9, 11-13
const char *get_operator_name_parsed_bsearch(const parsed_bsearch *node);   // "AND" ...; null for others

// A new node from pool with node's type, raw term (the term derived again), field and
// number; children cloned when deep is non-zero, else the same children. Null for a null
// node or when memory ran out.
parsed_bsearch *clone_parsed_bsearch(const parsed_bsearch *node, int deep, parsed_bsearch_engine *pool);
// The text form, with no spaces: terms as ["_" field (":" or "=")] quote raw-term quote
// (between carets instead when the raw term holds an unescaped double quote), expressions
// as "(" name ["_" number] ("," child)* ")". to_string empties output first; the other appends.
void to_string_parsed_bsearch(const parsed_bsearch *node, std::string &output);
void _to_string_parsed_bsearch(const parsed_bsearch *node, std::string &output);
// Calls function on every type-1 node, depth first in child order (Boolean terms are skipped).
void traverse_terms_parsed_bsearch(parsed_bsearch *node, void (*function)(parsed_bsearch *, void *), void *user);
void set_field_for_all_terms_in_parsed_bsearch(parsed_bsearch *node, const char *field);
// An OR node gets alternative as a last child; any other node moves its content into a
// shallow clone and becomes OR(clone, alternative). 1, or 0 when memory ran out.
int add_alternative_parsed_bsearch(parsed_bsearch *node, parsed_bsearch *alternative, parsed_bsearch_engine *pool);

// The deepest parenthesis nesting of a BSEARCH text, terms and field names skipped; one pass,
// nothing allocated, so a text can be weighed before it is parsed.
uint32_t nesting_depth_parsed_bsearch(const char *text);
