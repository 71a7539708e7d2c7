// c_mdic: the dictionary behind the Chinese word segmenters. A word automaton over UCS-2
// letters whose final value v >= 2 names info string v - 2 (part of speech and the like),
// with optional frequency, compound and normalisation lists and an English tokenizer for
// ASCII runs. This module holds the record, its life cycle, its members and its stored
// body; look-ups are in c_mdic_lookup, the stand-alone file in c_mdic_protocol.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvcjk/cjk_segment_codes.h"

struct dic_walk_index;
struct d_ustring;
struct fso;
struct tokenizer_o;
struct u_classifier;

// Dictionary entries are values from 2 on; the other segment values are in
// cjk_segment_codes.h.
constexpr int32_t C_MDIC_FIRST_ENTRY = 2;       // value of info string 0

// Stored form.
constexpr int32_t C_MDIC_FILE_TYPE = 32120324;     // first word of the stand-alone file
constexpr int32_t C_MDIC_CLASSIFIER_TAG = 298374;  // a u_classifier body follows
constexpr int32_t C_MDIC_TOKENIZER_TAG = 8872393;  // a stored tokenizer follows
constexpr int32_t C_MDIC_ABSENT_TAG = 100000000;   // the optional member is absent
constexpr uint32_t C_MDIC_INFO_ROOM = 100;         // initial capacity of each info string

struct c_mdic {
    int32_t count;          // use count
    int32_t owner;          // owner tag
    fso *words;             // word automaton, one band of UCS-2 letters; one use held
    uint32_t nb_infos;      // info strings
    d_ustring **infos;      // nb_infos owned strings; infos[k] belongs to entry value k + 2
    u_classifier *freq;     // word -> frequency number, or null; one use held
    fso *freq_fso;          // frequency automaton (never stored), or null; one use held
    u_classifier *comp;     // word -> decomposition text, or null; one use held
    u_classifier *filter;   // never filled here: filter look-ups answer "not listed"
    u_classifier *norm;     // word -> normal form, or null; one use held
    tokenizer_o *engl;      // tokenizer of ASCII runs, or null; one use held
    dic_walk_index *walk;   // first steps of words, made by the builder and reader (never stored); or null
};

// ---------------------------------------------------------------- life cycle
// A new empty record: every member null, counts 0; null without memory.
c_mdic *init_c_mdic();
// A new record over words (one use taken) with a copy of infos[0..n-1], each into a new
// string of room C_MDIC_INFO_ROOM. Null without memory (no use taken then).
c_mdic *build_c_mdic(fso *words, d_ustring *const *infos, uint32_t n);
// Release: nothing unless owner matches the record's; with 2 uses or more the count drops;
// at the last use the info strings, the automaton, the lists, the English tokenizer and
// the frequency automaton are released (with owner) and the record freed. Null passes.
void rm_c_mdic(c_mdic *dic, int32_t owner);

// ---------------------------------------------------------------- members
// Each attaches its object (null detaches) and takes one use of it; the member it
// replaces, when another object, gives back the use the dictionary held. Attaching is done
// before the dictionary is shared between threads.
void add_freq_info_c_mdic(c_mdic *dic, u_classifier *list);
void add_comp_info_c_mdic(c_mdic *dic, u_classifier *list);
void add_norm_info_c_mdic(c_mdic *dic, u_classifier *list);
void add_engl_info_c_mdic(c_mdic *dic, tokenizer_o *tokenizer);
// The frequency automaton: a word's frequency is its final value minus 1 (lookup_fso_entry).
void add_freq_fso_c_mdic(c_mdic *dic, fso *automaton);

// ---------------------------------------------------------------- stored body
// Body (int32 little-endian unless said):
//   the word automaton, stream form (its int32 type tag, then its representation)
//   int32   n                   info strings
//   n x     UCS-2 units high byte first, then U+000A (two bytes, high byte first)
//   int32   298374 + u_classifier body, or 100000000      frequency list
//   int32   298374 + u_classifier body, or 100000000      compound list
//   int32   298374 + u_classifier body, or 100000000      normalisation list
//   int32   8872393 + stored tokenizer (kind tag first), or 100000000   English tokenizer
// The frequency automaton and the filter list are not stored.
// 1, or 0 on a write error or after "Info string %u cannot be stored: %s" (an empty
// string, or one holding a line end or a byte-order mark, would not read back as itself;
// nothing is then written past the strings before it).
int write_c_mdic(FILE *file, const c_mdic *dic);
// A new record (use count 0), or null. Info strings are read two bytes at a time, high
// byte first, up to U+000A, U+000D or the end; empty lines before a string are skipped;
// U+FFFE switches the byte order for the rest of the stream and is dropped, U+FEFF is
// dropped. A member tag other than the member's own means the member is absent. Null after
// the automaton's or a member's reader error, or after "Corrupt Chinese dictionary: %s" (an
// info count beyond the bytes left, a cut string table, a stream that ends before a tag).
c_mdic *read_c_mdic(FILE *file);
