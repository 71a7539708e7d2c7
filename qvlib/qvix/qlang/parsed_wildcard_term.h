// parsed_wildcard_term: a query term with wildcards split into what it stands for: words,
// phrases and glob patterns over the word table, combined as expansions and compounds.
// Braces keep a literal text, plain segments go through the index's tokenizer and a star
// binds to the words next to it. The query terms turn the tree into iterators; matching the
// globs against the word table is not done here.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_strings;
struct dp_tab;
struct tokenizer_o;

// Node kinds.
constexpr int32_t PARSED_WILDCARD_TERM_UNKNOWN = 0;              // nothing yet
constexpr int32_t PARSED_WILDCARD_TERM_TOKEN = 1;                // one token: a word
constexpr int32_t PARSED_WILDCARD_TERM_GLOB = 2;                 // one token: "^...$" over words
constexpr int32_t PARSED_WILDCARD_TERM_PHRASE = 3;               // two or more words in sequence
constexpr int32_t PARSED_WILDCARD_TERM_EXPANSION = 4;            // a GLOB, its literal words, maybe a COMPOUND_EXPANSION
constexpr int32_t PARSED_WILDCARD_TERM_COMPOUND = 5;             // parts of one term, in order
constexpr int32_t PARSED_WILDCARD_TERM_COMPOUND_EXPANSION = 6;   // one EXPANSION per partial pattern

struct parsed_wildcard_term {
    int32_t type;             // PARSED_WILDCARD_TERM_ kind
    uint32_t nb_tokens;       // strings of tokens in use
    d_strings *tokens;        // the words, or the one pattern of a GLOB; owned
    uint32_t nb_children;     // pointers of children in use
    dp_tab *children;         // child nodes, owned through the tree
};

// Per-engine work state: the free list of nodes and the parser's scratch. One per thread.
struct parsed_wildcard_term_engine;

parsed_wildcard_term_engine *init_parsed_wildcard_term_engine();      // null when no memory
void free_parsed_wildcard_term_engine(parsed_wildcard_term_engine *engine);   // every node it made; null passes

// Parsing. The tree of text, its nodes taken from engine; tokenizer splits the plain
// segments. None (null) when the text yields no word and no star, when an opening brace has
// no closing brace after it, without a tokenizer, or when memory ran out.
parsed_wildcard_term *parse_wildcard_term(const char *text, tokenizer_o *tokenizer,
                                          parsed_wildcard_term_engine *engine);
// Give a tree back to engine's free list, children first. Null passes.
void free_parsed_wildcard_term_parsed_wildcard_term_engine(parsed_wildcard_term_engine *engine,
                                                           parsed_wildcard_term *node);
void release_parsed_wildcard_term_recursively_parsed_wildcard_term_engine(parsed_wildcard_term_engine *engine,
                                                                          parsed_wildcard_term *node);

// Access. Out-of-range indexes give null.
int32_t get_type_parsed_wildcard_term(const parsed_wildcard_term *node);
uint32_t get_number_of_tokens_parsed_wildcard_term(const parsed_wildcard_term *node);
const char *get_token_parsed_wildcard_term(const parsed_wildcard_term *node, uint32_t i);   // borrowed
uint32_t get_number_of_children_parsed_wildcard_term(const parsed_wildcard_term *node);
parsed_wildcard_term *get_child_parsed_wildcard_term(const parsed_wildcard_term *node, uint32_t i);

// Debugging print, four spaces a level: "(PARSED_WILDCARD_TERM)(%p)" at depth, the kind one
// level deeper ("(TOKEN: '%s')", "(PHRASE: 'a' 'b')", "(EXPANSION)", ...), children two
// levels deeper. The file is flushed after each node.
void display_parsed_wildcard_term(const parsed_wildcard_term *node, FILE *file, uint32_t depth);
