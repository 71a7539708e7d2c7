// grammar_search: the search of a grammar list over the token lattice of one sentence, for
// the grammar-matching dictionary taggers. From every token position the grammar's entries
// (token analyses as the lattice spells them, with "*" wild cards inside a field) are
// walked along the lattice; every entry that ends on a token boundary is offered to a match
// ranker, which keeps the best agreeing matches. One call per sentence; the grammar and the
// lattice are only read, the scratch is the call's own.
#pragma once

#include <cstdint>

struct d_strings;
struct dl_tab;
struct fso;
struct match_ranker;
struct grammar_search_scratch;   // the search's tables and ranker, kept between sentences

// The byte a grammar entry names a wild card with, and the bytes a wild card never covers.
constexpr uint32_t GRAMMAR_WILD_CARD = '*';

// The most search items expanded from one start position. Identical items are expanded once,
// which keeps a long token with wild cards linear in its length; the cap only bounds what is
// left, a grammar whose entries fan out over many tokens with many analyses each.
constexpr uint32_t GRAMMAR_SEARCH_MAX_ITEMS = 200000;

// Offers to ranker every candidate of the grammar over the lattice of n tokens (positions are
// the states 0 to n, state i of type i): start position, end position, the bytes read and
// whether a wild card was used. trace non-zero: every item and candidate is reported through
// the diagnostics sink. The number of start positions whose search reached max_items and was
// cut there (the candidates found before stay).
// scratch: one thread's, or null for the call's own.
uint32_t search_grammar_lattice(match_ranker *ranker, fso *lattice, uint32_t n, fso *grammar, int trace,
                                uint32_t max_items = GRAMMAR_SEARCH_MAX_ITEMS,
                                grammar_search_scratch *scratch = nullptr);

// The search and the ranker's choice: positions and analyses (emptied first) receive, in
// increasing position order, each token a chosen match covers and its analysis text (roots,
// ":", tags). Their number; 0 when memory ran out. A cut search is reported once per call
// with the warning "grammar search cut at %u items from %u token positions".
uint32_t match_token_lattice_grammar(dl_tab *positions, d_strings *analyses, fso *lattice, uint32_t n,
                                     fso *grammar, int trace, grammar_search_scratch *scratch = nullptr);

// Scratch for a run of sentences on one thread. init_: null when memory ran out. Null passes free_.
grammar_search_scratch *init_grammar_search_scratch();
void free_grammar_search_scratch(grammar_search_scratch *scratch);
