// mdic_germanic_stem: stemming with a germanic dictionary, where only the head of a compound
// carries the inflection: a simple word becomes its root, a compound its factors with the head
// reduced to its root. Root expansion (query normalisation) calls it when its context asks for
// compound expansion; the root of a code number is given beside it.
#pragma once

#include <cstdint>

struct d_string;
struct mdic;
struct mrph_engine;

// The options of root expansion.
struct mdic_context {
    int32_t owner;               // owner tag
    uint32_t count;              // use count
    int32_t expand_gcompounds;   // 1 when root expansion analyses German compounds
};

// A context: with a null path compound expansion on; otherwise on only when a line of the file
// begins with "EXPAND_GCOMPOUNDS". Null after "%s: cannot open file\n" (code 0) or without memory.
mdic_context *load_config_mdic_context(const char *path);
// Nothing unless owner matches; frees the record below 2 uses, else one use less. Null passes.
void rm_mdic_context(mdic_context *context, int32_t owner);

// Stemmer outputs: out receives the texts one after the other, each followed by a NUL byte (its
// length counts them all); the result is their number, 0 when nothing was found (out then left
// as it was). The word is lower-cased through the dictionary's table first. reserved is not
// read (callers pass 0). Scratch comes from the engine and goes back before the call returns.

// A simple word gives its root; a compound its factors as written, the head as its root (or as
// written when it has none); predefined compounds then replace any text by their pieces.
uint32_t istem_germanic_mdic(d_string *out, const char *word, const mdic *md, int reserved, mrph_engine *engine);
// Long compounds only: the shortest dictionary prefix of at least 4 bytes must leave 4 more,
// and the search must take at least one boundary. No predefined compounds.
uint32_t istem_2_germanic_mdic(d_string *out, const char *word, const mdic *md, int reserved,
                               mrph_engine *engine);

// With compound expansion asked for (context non-null and set) and a germanic dictionary,
// istem_germanic_mdic; otherwise the root of the lower-cased word into out, 1 when the
// dictionary knows it, else 0.
uint32_t get_root_expansions_mdic(d_string *out, const char *word, const mdic *md, const mdic_context *context,
                                  mrph_engine *engine);

// The root of the first analysis of code number code (the word's info, from 1) applied to word,
// into out: 1, or 0 when code is QV_NONE or names no code (out untouched). A part that would
// cut more letters than the word has raises "The word \"%s\" is shorter than the number of
// letters (%u) to remove\n" (code 0) and gives 0, out untouched.
int get_root_from_num_mdic(d_string *out, const char *word, uint32_t code, const mdic *md);
