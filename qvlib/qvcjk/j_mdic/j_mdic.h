// j_mdic: the Japanese morphological dictionary behind the Japanese segmenters and
// tokenizers: a 16-bit word automaton whose final state types name info strings, the info
// strings (analyses of each surface form), an EUC table, four UCS-2 classifiers and an
// optional Latin-text tokenizer. Its life cycle and file form (versions 1 to 3) are here;
// the look-ups are in j_mdic_lookup.h. Read-only once built: any number of threads share it.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvcjk/cjk_segment_codes.h"

struct d_ustring;
struct dic_walk_index;
struct euc_table;
struct fso;
struct tokenizer_o;
struct u_classifier;

// Tags of the stored form.
constexpr int32_t J_MDIC_FILE_TYPE = 252342356;   // the dictionary's type, also its tokenizer kind tag
constexpr int32_t J_MDIC_VERSION = 3;             // the layout write_j_mdic writes
constexpr int32_t J_MDIC_FSO_MARK = 543;          // the automaton follows
constexpr int32_t J_MDIC_CLASSIFIER_MARK = 298374;
constexpr int32_t J_MDIC_TOKENIZER_MARK = 8872393;
constexpr int32_t J_MDIC_ABSENT = 100000000;      // an empty classifier or tokenizer slot
constexpr int32_t J_MDIC_DISK_HEADER = 106;       // first word of a .jmd file (106, 252342356)

// Info numbers: a dictionary info number t >= 2 names info string t - 2; 0 is a class
// run that took no info; the class runs' numbers are in cjk_segment_codes.h.

struct j_mdic {
    int32_t count;              // use count; 0 means one owner
    fso *dic;                   // one band of 16-bit codes; final state type t names info t - 2; or null
    euc_table *euc;             // conversion table kept with the dictionary, or null
    uint32_t nb_infos;          // info strings
    d_ustring **infos;          // nb_infos strings, owned; info string k serves info number k + 2
    u_classifier *freq;         // word to its corpus frequency score, or null
    u_classifier *compound;     // word to the text of its compound parts, or null
    u_classifier *filter;       // word to a filter code string, or null
    u_classifier *normalize;    // word to comma-separated normalized forms, or null
    tokenizer_o *latin_tkzo;    // tokenizer of Latin-1 runs, or null
    dic_walk_index *walk;       // first steps of dic, made by the builder and readers (never stored); or null
};

// Life cycle.
j_mdic *init_j_mdic();   // every field zero; null without memory
// A new record sharing dic and euc (each count raised by one: the record holds that use and
// gives it back in rm_j_mdic), with dic's walk index, and holding copies of strings[0 .. count - 1] (a null entry
// copies as an empty string); no classifiers, no Latin tokenizer. Null without memory.
j_mdic *build_j_mdic(fso *dic, d_ustring *const *strings, uint32_t count, euc_table *euc);
// Count above 0: lowered by one, nothing else. Otherwise the info strings, the automaton
// (rm_fsobject), the EUC table, each classifier and the tokenizer are released and the
// record freed. Null passes.
void rm_j_mdic(j_mdic *d);

// Stored form (int32 little-endian):
//   int32   252342356            type
//   int32   3                    version
//   EUC table                    write_euc_table (an empty table when the record has none)
//   int32   543, automaton       write_fsobject (tag and body)
//   int32   n, then n times      int32 L, L 16-bit units little-endian, no terminator
//   4 classifier slots           frequency, compound, filter, normalization:
//                                298374 and write_u_classifier, or 100000000
//   tokenizer slot               8872393 and write_tokenizer_o (kind tag and body), or 100000000
// Version 2 has no filter, normalization or tokenizer slot and may start directly with its
// version (no type); version 1 also lacks the compound and frequency slots and stores its
// info strings as high-byte-first 16-bit text lines after n.
// 1, or 0 on a write error (or a missing automaton, raised).
int write_j_mdic(FILE *file, const j_mdic *d);
// Any of the three layouts; a new record (count 0) holding one use of each classifier and
// of the tokenizer. Null after "Incorrect file type (%d)\n", "Unknown version (%d)\n",
// "This version %d J_MDIC does not contain a dictionary FSOBJECT\n", a truncated or corrupt
// body, or a sub-object reader's error; nothing read is kept.
j_mdic *read_j_mdic(FILE *file);
// One int32 that must be 1, then a version-1 body; null otherwise (silently for another
// value) or after the reader's error.
j_mdic *read_j_mdic_new(FILE *file);
// The .jmd file at path: header 106, 252342356, then read_j_mdic. Null after "Unable to
// open %s." or "Incorrect file type in %s.".
j_mdic *load_j_mdic(const char *path);
