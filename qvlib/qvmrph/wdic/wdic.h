// wdic: the word dictionary: an automaton of known words whose terminal values name inflection
// codes of a compiled dictionary, with the tokenizer and morphological dictionary that go with
// it. The record, its stored layouts by version, its life cycle, alphabet unification, the
// dump, and the per-thread development records and their pool. Images live in wdic_image.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct alph_o;
struct at_l13;
struct at_lt44;
struct d_string;
struct dp_tab;
struct fso;
struct mdic;
struct morpho_dic;
struct mrph_dic;
struct tokenizer_o;

constexpr int32_t WDIC_TYPE = 779342;               // type word of the stored record and file header
constexpr int32_t WDIC_VERSION = 3;                 // the layout write_wdic writes
constexpr int32_t WDIC_VERSION_2 = 2;               // mrph_dic and words only
constexpr int32_t WDIC_TOKENIZER_TAG = 8872393;     // a tokenizer follows
constexpr int32_t WDIC_MORPHO_DIC_TAG = 1114343;    // a code table follows
constexpr int32_t WDIC_ABSENT_TAG = 100000000;      // the part is absent
constexpr uint32_t WDIC_NOT_LISTED = 100000000;     // a lookup result for a word not listed

// The word dictionary, fields in image order (48 bytes). Each referenced object holds a use
// count for the record.
struct wdic {
    int32_t count;               // use count
    int32_t owner;               // owner tag; -1 in a header rebuilt over an image
    struct mrph_dic *mrph_dic;     // inflection codes and their templates
    fso *words;                  // known words; terminal value = inflection code + 1
    tokenizer_o *tokenizer;      // or null
    struct morpho_dic *morpho_dic; // carried through images only; never set by make or read
    struct mdic *mdic;             // or null: its words is this words, its codes the stored code table
};
static_assert(sizeof(wdic) == 48);
static_assert(offsetof(wdic, mrph_dic) == 8);
static_assert(offsetof(wdic, words) == 16);
static_assert(offsetof(wdic, tokenizer) == 24);
static_assert(offsetof(wdic, morpho_dic) == 32);
static_assert(offsetof(wdic, mdic) == 40);

// Life cycle.
wdic *init_wdic();   // count and owner 0, every field null; null without memory
// A new record holding words (one reference always), md and tokenizer (a reference each when
// their owner is 0). With an mdic, the mdic's own word automaton is released and replaced by
// words (a reference when its owner is 0) and the record holds the mdic (a reference when its
// owner is 0). Null without memory.
wdic *make_wdic_from_fso(fso *words, mrph_dic *md, tokenizer_o *tokenizer, mdic *dictionary);
// A new record whose words wraps the editable automaton; null after the wrapper's error.
wdic *make_wdic_from_at_l13(at_l13 *words, mrph_dic *md);
// With a count above 1 the count drops when owner matches; with a count of 1 or 0 the record
// is freed whatever the owner, mrph_dic, words, tokenizer and mdic released with owner 0
// (morpho_dic is not released here). Null passes. Not for a header rebuilt over an image.
void rm_wdic(wdic *w, int32_t owner);

// Streams. 1, or 0 on a write error or a part that could not be written.
int write_wdic(FILE *file, const wdic *w);
// Versions 3 and 2 (the latter after the warning "Old version (predates 1998-2-20)\n", code 1).
// Null after "Incorrect object type (%u)\n", "Old/unknown version\n" (any other version),
// "Truncated wdic stream\n" or an error of a part's reader.
wdic *read_wdic(FILE *file);

// Relabels the mrph_dic onto alph (unify_alph_mrph_dic); 1, or 0 after its error. flag is
// kept for callers and not interpreted.
int unify_alph_wdic(wdic *w, alph_o *alph, int flag);
// "Structure of type WDIC:\n", "MRPH_DIC:\n", every code, "FSOBJECT:\n" and the automaton.
void display_wdic(FILE *file, const wdic *w);

// Scratch record for developing automata with one wdic.
struct get_fso_engine_dev_tfw {
    struct wdic *wdic;             // one reference when its owner is 0
    at_lt44 *at;          // sizes 100 and 1000, alphabet the mrph_dic's alph (one reference)
    d_string *text;       // capacity 200
};
// A dictionary of count 0 is counted as held by its caller besides the record, so the
// record's release leaves it (at count 1) to the caller. Null without memory.
get_fso_engine_dev_tfw *init_get_fso_engine_dev_tfw(wdic *w);
// Releases the wdic and the automaton with owner 0, frees the string and the record. owner
// is not interpreted. Null passes.
void rm_get_fso_engine_dev_tfw(get_fso_engine_dev_tfw *dev, int32_t owner);

// Per-thread pool of development records.
struct wdic_tfw_engine {
    int32_t count;      // use count
    int32_t owner;      // owner tag
    uint32_t n;         // records made
    dp_tab *records;    // get_fso_engine_dev_tfw *, initial size 20
    d_string *in_use;   // one byte per record, 1 while handed out; initial capacity 20
};
wdic_tfw_engine *init_wdic_tfw_engine();   // null without memory
// The first free record made for w, marked in use; else a new one appended and marked.
// Null without memory.
get_fso_engine_dev_tfw *get_tfwe_wdic_tfw_engine(wdic_tfw_engine *pool, wdic *w);
// Marks the first in-use entry that is dev free; a record not handed out changes nothing.
void release_tfwe_wdic_tfw_engine(wdic_tfw_engine *pool, get_fso_engine_dev_tfw *dev);
// With a count below 2 every record is released and the pool freed; otherwise the count
// drops when owner matches. Null passes.
void rm_wdic_tfw_engine(wdic_tfw_engine *pool, int32_t owner);
