// Expanding a natural-language query into a Boolean one: each noun, noun phrase or known
// compound the extractor finds becomes a disjunction of its forms, and the disjunctions are
// joined by the conjunction text. The query buffer collects the disjunctions of one call
// and lives in the caller's nlq_engine.
#pragma once

#include <cstdint>

struct d2_strings;
struct d_string;
struct d_strings;
struct dl_tab;
struct language_pkg;
struct language_pkg_mem_engine;
struct nlq;
struct nlq_context;
struct nlq_engine;

struct nlq_internal {
    uint32_t ref_count;          // use count
    int32_t owner;               // owner tag
    uint32_t nb_disjunctions;    // rows in use
    dl_tab *nb_alternatives;     // per disjunction: its alternatives
    d2_strings *alternatives;    // row = disjunction, column = alternative
    // Scratch of match_nlq, kept so that warm calls allocate nothing.
    d_strings *list;             // the alternatives of the item at hand
    d_strings *words;            // a concept's words
    d_string *text;              // a concept's type or information text
    d_string *equivalents;       // NUL-separated forms of a head word
    d_string *phrase;            // one alternative being assembled
};

// ---------------------------------------------------------------- query buffer
nlq_internal *init_nlq_internal();   // no disjunction; null without memory
void rm_nlq_internal(nlq_internal *buffer, int32_t owner);   // by owner and count
void clear_nlq_internal(nlq_internal *buffer);                // no disjunction; storage kept
// The first n strings of list become the next disjunction. 1, or 0 without memory (the
// buffer then holds the disjunctions it had).
int add_disjunction_nlq_internal(nlq_internal *buffer, uint32_t n, const d_strings *list);

// ---------------------------------------------------------------- alternatives
// list becomes the parts of a compound's information text cut at every "|" (two bars in a
// row give an empty part); a part holding a blank is wrapped in double quotes. The number
// of parts (at least 1), or 0 without memory.
uint32_t break_info_nlq(d_strings *list, const char *text, int ignored);
// list becomes the alternatives of the noun phrase words[0 .. nb_words-1]: per equivalent of
// the last word, the phrase ending in that equivalent in double quotes; without any, the
// phrase itself in double quotes. Their number; 0 for no word or without memory.
uint32_t expand_np_nlq_internal(d_strings *list, const char *const *words, uint32_t nb_words,
                                const language_pkg *pkg, language_pkg_mem_engine *pkg_engine);
// output becomes the Boolean query of the buffer's disjunctions: one disjunction is written
// without brackets; of several, each but a single alternative is bracketed. 1, or 0
// without memory.
int flush_query_nlq_internal(d_string *output, const nlq_internal *buffer, const nlq_context *options);

// ---------------------------------------------------------------- matching
// output becomes the expansion of query, or query itself when nothing was found. 1.
int match_nlq(d_string *output, const char *query, const nlq *object, nlq_context *options, nlq_engine *engine);
