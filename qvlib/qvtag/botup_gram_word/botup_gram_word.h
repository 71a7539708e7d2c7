// botup_gram_word: a grammar of multi-word units recognised bottom-up on a word lattice: a
// pattern automaton over word letters whose final state types are category numbers, one
// template automaton per category, a second kept set, and an optional word dictionary that
// expands the input words first. The record, its template readers, stream form and memory
// image, and one lattice utility. Applying the grammar to a lattice lives in bup_rtn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct alph_o;
struct fso;
struct fso_set;
struct image_extent;
struct plmr;
struct wdic;

constexpr int32_t BOTUP_GRAM_WORD_TYPE = 3930843;    // type word of the stream form
constexpr int32_t BOTUP_GRAM_WORD_VERSION = 2;       // the layout write_botup_gram_word writes
constexpr int32_t BOTUP_GRAM_WORD_ALPH_TAG = 8533;   // an alphabet follows
constexpr int32_t BOTUP_GRAM_WORD_MAIN_TAG = 543;    // the pattern automaton follows
constexpr int32_t BOTUP_GRAM_WORD_SET_TAG = 2389343; // a template set follows
constexpr int32_t BOTUP_GRAM_WORD_WDIC_TAG = 779342; // a word dictionary follows
constexpr int32_t BOTUP_GRAM_WORD_ABSENT = 100000000;   // the part is absent

// Values of state.
constexpr int32_t BUGW_EMPTY = 0;
constexpr int32_t BUGW_WITH_MAIN_FSO = 1;
constexpr int32_t BUGW_PARTIAL = 2;
constexpr int32_t BUGW_COMPLETE = 3;

// The grammar, fields in image order (64 bytes). Each referenced object holds a use for it.
struct botup_gram_word {
    int32_t count;      // use count
    int32_t owner;      // owner tag; -1 for a header rebuilt over an image
    int32_t state;      // BUGW_ value
    alph_o *alph;       // the grammar alphabet: band 0 of main; or null
    int32_t id_letter;  // letter of "ID" in alph
    fso *main;          // pattern automaton; a final state's type is the category ending there
    fso_set *top;       // one template automaton per category (bands: alph letter, integer)
    fso_set *sub;       // second set (both bands over alph): kept, not consulted when applying
    struct wdic *wdic;  // optional dictionary whose alphabet is unified with alph
};
static_assert(sizeof(botup_gram_word) == 64);
static_assert(offsetof(botup_gram_word, state) == 8 && offsetof(botup_gram_word, alph) == 16);
static_assert(offsetof(botup_gram_word, id_letter) == 24 && offsetof(botup_gram_word, main) == 32);
static_assert(offsetof(botup_gram_word, top) == 40 && offsetof(botup_gram_word, sub) == 48);
static_assert(offsetof(botup_gram_word, wdic) == 56);

// Life cycle.
botup_gram_word *init_botup_gram_word();   // all fields zero, BUGW_EMPTY; null without memory
// A new grammar over the pattern automaton: main and its band-0 alphabet held (a use each
// when their owner is 0), "ID" added to that alphabet, state BUGW_WITH_MAIN_FSO. Null
// without memory or for an automaton without band-0 alphabet.
botup_gram_word *init_with_main_fso_botup_gram_word(fso *main);
// Nothing unless owner matches; with 2 uses or more the count drops; otherwise the
// alphabet (with owner), main, both sets and the dictionary (owner 0) are released and the
// record freed. Null passes. Not for a header rebuilt over an image: rm_offset_ releases it.
void rm_botup_gram_word(botup_gram_word *g, int32_t owner);
// state from its name ("BUGW_EMPTY", "BUGW_WITH_MAIN_FSO", "BUGW_PARTIAL", "BUGW_COMPLETE");
// any other name gives BUGW_EMPTY.
void set_internal_state_botup_gram_word(botup_gram_word *g, const char *name);

// Template files: one template per line, "name item item ...", each item "first/second".
// The name becomes its category number through names (transduce_string_to_long_fso); the
// line gives a chain automaton whose last state is final with type 5, stored at that
// number. Syntax errors raise "Incorrect syntax:\n----\n  %s\n----\n" and the item is still
// taken. The set (gaps empty) replaces top or sub. Both close file. 1, or 0 when a line
// names no category, the set could not be built or memory ran out.
int add_top_fsos_bugw(botup_gram_word *g, fso *names, FILE *file);
int add_sub_fsos_bugw(botup_gram_word *g, fso *names, FILE *file);
// Both template sets put in their compressed read-only form, which has a memory image
// (compress_fso_set); afterwards they are read, never edited or relabelled. 1, or 0 after
// the compressor's error.
int compress_botup_gram_word(botup_gram_word *g);
void set_term_top_fso(botup_gram_word *g);   // does nothing
void set_term_sub_fso(botup_gram_word *g);   // does nothing

// The dictionary's alphabet unified with band 0 of main, a previous dictionary of owner 0
// released, dictionary held with one use. 1, or 0 after the unification's error.
int set_wdic_botup_gram_word(botup_gram_word *g, struct wdic *dictionary);
// Template sets and pattern rewritten over alph (each set rebuilt from its relabelled
// members, editable again); pattern converted to the compact directed form and back and
// stored as main (pattern and the old main released); the old alphabet released with the
// grammar's owner, alph held (a use when its owner is 0) and id_letter made its "ID". 1, or
// 0 after an error, the grammar then unchanged and pattern still the caller's.
int unify_alph_o_bugw(botup_gram_word *g, fso *pattern, alph_o *alph);

// Checks. In state BUGW_WITH_MAIN_FSO main gets the automaton consistency check; 1.
int assert_struct_bugw(botup_gram_word *g);
// The combined automaton of top through the automaton printer; nothing without top.
void display_top_fso_bugw(FILE *file, botup_gram_word *g);

// Lattice utility: in a morphology lattice with "##" (word boundary) and "#c" (compound
// mark) on band 0, the transitions of states reached only through ordinary letters become
// epsilon and epsilons are removed. 1, or 0 after an error of the epsilon removal.
int reduce_morph_fso(fso *lattice);

// Stream form (little-endian int32):
//   3930843 type, 2 version, state,
//   8533 + alphabet (write_alph_o) | 100000000,   id_letter,
//   543 + main (its write slot)    | 100000000,
//   2389343 + top (write_fso_set)  | 100000000,
//   2389343 + sub                  | 100000000,
//   779342 + wdic (write_wdic)     | 100000000
// 1, or 0 on a write error.
int write_botup_gram_word(FILE *file, const botup_gram_word *g);
// A new grammar. Version 1 raises "Cannot load an old version 1 BOTUP_GRAM_WORD -- it is
// too different\n", other versions "Unknown version (%u)\n"; both give the empty grammar.
// Null after a truncation, an unknown marker or a part reader's error (nothing left behind).
botup_gram_word *read_botup_gram_word(FILE *file);

// Memory image: the 64-byte record, then alph, main, top, sub and wdic when present, each at
// a multiple of 8; stored pointers give their places. Every present part needs an image of
// its own: compressed sets (compress_botup_gram_word) and a main with one (unify_alph_o_bugw
// gives the compact directed form).
uint64_t mem_botup_gram_word(const botup_gram_word *g);                    // bytes; 0 when a part has no image
uint64_t serialize_botup_gram_word(void *block, const botup_gram_word *g); // zero-filled block; bytes used, 0 on error
// The image written at the stream's position (a multiple of 8), pointers as file offsets;
// the bytes written, or 0 after an error.
uint64_t serialize_to_file_botup_gram_word(FILE *file, const botup_gram_word *g);
// A header (from pool, else the heap; owner -1) over the image the extent names, each part
// relocated by its own relocator. Null after "%s: corrupt image\n", a part's refusal or
// without memory. The image must outlive it.
botup_gram_word *offset_pointers_botup_gram_word_with_plmr(const void *image, const image_extent *extent,
                                                           plmr *pool);
botup_gram_word *offset_pointers_botup_gram_word(const void *image, const image_extent *extent);
// Ends a header of offset_pointers_ made with pool (null: the heap) and what its parts'
// relocation made for it; the image stays. Null passes.
void rm_offset_botup_gram_word(botup_gram_word *g, plmr *pool);
