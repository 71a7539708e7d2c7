// morph_result: the analyses of one word looked up in a morphological dictionary, read by
// index as a root and a part-of-speech string each. A second lookup splits German compounds
// first and prefixes the head's roots with the other factors. One record is reused from word
// to word; it belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct dl_tab;
struct mdic;
struct mrph_engine;

constexpr uint32_t MORPH_RESULT_ROOM = 100;   // first capacity of the strings and tables

struct morph_result {
    uint32_t count;            // use count
    uint32_t owner;            // owner tag
    d_string *lookup_text;     // the dictionary's analyses: "root[:tags]" joined by ','
    uint32_t performed;        // 1 after a lookup, 0 after creation or clearing
    uint32_t n_analyses;       // analyses of the last lookup
    dl_tab *root_starts;       // analysis i: offset of its root in roots
    d_string *roots;           // the roots, each NUL-terminated
    dl_tab *tag_starts;        // analysis i: offset of its part-of-speech string in tags
    d_string *tags;            // the part-of-speech strings, each NUL-terminated (empty without one)
    uint32_t n_factors;        // compound factors found by the last compound lookup
    d_string *factors;         // the factors, each NUL-terminated
    d_string *factor_analyses; // their analyses, each NUL-terminated
};

// Life cycle.
morph_result *init_morph_result();   // nothing performed; null without memory
// Nothing unless owner matches; above one use one use less, else everything freed. Null passes.
void rm_morph_result(morph_result *r, uint32_t owner);
void clear_morph_result(morph_result *r);   // performed, analyses and factors back to 0

// Lookups: the number of analyses (0 for an unknown word, performed still set). Each lookup
// replaces the previous word's analyses.
uint32_t lookup_word_mdic_morph_result(morph_result *r, const char *word, const mdic *md);
// Compounds of a germanic dictionary: the head is looked up in head_md (md when null) and
// every root becomes the other factors followed by the head's root. A word that is no compound
// is looked up whole in head_md (or md). Scratch comes from the engine.
uint32_t lookup_word_germanic_mdic_morph_result(morph_result *r, const char *word, const mdic *md,
                                                const mdic *head_md, mrph_engine *engine);

// Access. The root, or part-of-speech string, of analysis i: borrowed until the next lookup;
// null when i is not below the number of analyses (out then untouched). With out the text is
// also copied there.
const char *get_root_morph_result(d_string *out, const morph_result *r, uint32_t i);
const char *get_pps_morph_result(d_string *out, const morph_result *r, uint32_t i);

// Dumps: "MORPH_RESULT: analysis not performed.\n", or the count line then one line per analysis.
void display_morph_result(FILE *stream, const morph_result *r);
void display_morph_result_std(const morph_result *r);   // on the diagnostics sink's output stream
