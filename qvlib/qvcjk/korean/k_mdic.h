// k_mdic: the Korean morphological dictionary. A pattern automaton over label names (its
// band-0 alphabet) says which label sequences make a word; each label has a word automaton
// over UTF-16 code units. Optional parts: a Latin-text tokenizer, adjective and verb stem
// dictionaries over one-byte jamo codes (lemmatisation), and segment frequencies. Life
// cycle and file form (versions 1 to 4) are here; the analyses are in k_mdic_analysis.h.
// Read-only once built or read: any number of threads share it.
#pragma once

#include <cstdint>
#include <cstdio>

struct dl_tab;
struct fso;
struct lset;
struct tokenizer_o;

// Tags of the stored form.
constexpr int32_t K_MDIC_FILE_TYPE = 923874;    // the dictionary's type, also its tokenizer kind tag
constexpr int32_t K_MDIC_VERSION = 4;           // the layout write_k_mdic writes
constexpr int32_t K_MDIC_FSO_MARK = 543;        // an automaton follows
constexpr int32_t K_MDIC_TOKENIZER_MARK = 8872393;
constexpr int32_t K_MDIC_ABSENT = 100000000;    // an empty slot
constexpr int32_t K_MDIC_DISK_HEADER = 106;     // first word of a .kmd file (106, 923874)

// A stem dictionary: coded forms (jamo bytes) whose final state type v + 1 names code
// string v, the one starting at offsets[v]; a code string is decimal digits k (bytes to cut
// from the end of the coded form) followed by the suffix to append.
struct k_stem_dic {
    fso *dic;                 // automaton over jamo bytes, or null (no stem dictionary)
    uint32_t nb_codes;        // entries of offsets
    int32_t *offsets;         // nb_codes byte offsets into codes; offset 0 carries no code string
    uint32_t nb_code_bytes;   // bytes of codes
    char *codes;              // zero-terminated code strings laid end to end
};

struct k_mdic {
    int32_t count;               // holders; rm_k_mdic frees at fewer than 2
    uint32_t nb_labels;          // label dictionaries given at build time
    uint32_t nb_slots;           // highest label index + 1
    fso **labels;                // nb_slots word automata by label index; null where a label has none
    fso *pattern;                // label names in its band-0 alphabet; transitions carry label indexes
    tokenizer_o *latin_tkzo;     // tokenizer of Latin-1 runs, or null
    int32_t morpho;              // run-time switches of the tokenizer, never stored
    int32_t fine_grain;
    uint16_t *byte_to_jamo;      // 256 entries, made when a version 3 or 4 file is read; or null
    uint8_t *jamo_to_byte;       // 65536 entries, made with byte_to_jamo; or null
    k_stem_dic adjectives;
    k_stem_dic verbs;
    uint32_t nb_freqs;           // frequency entries; 0: no frequencies
    lset *freq_set;              // segment code units (as int32 sequences) to their index, or null
    dl_tab *freqs;               // frequency of each index of freq_set, or null
};

// Life cycle.
k_mdic *init_k_mdic();   // every field zero; null without memory
// A new record: each name is looked up in the pattern's band-0 alphabet and automata[i]
// stored at that index (its use count raised); the slot count is the highest index + 1; the
// pattern is stored with its use count raised. Null after "The label dictionary label
// \"%s\" is not known in the pattern automaton.\n" or without memory; nothing is kept then.
k_mdic *build_k_mdic(uint32_t n, fso *const *automata, const char *const *names, fso *pattern);
// Fewer than 2 holders: every part is released and the record freed; otherwise the count
// drops by one. Null passes.
void rm_k_mdic(k_mdic *d);
// The pattern automaton's own check, then a visit of every transition of every state; 1, or
// 0 after an error.
int assert_struct_k_mdic(k_mdic *d);

// Stored form (int32 little-endian), the body:
//   923874, version 4, label count, slot count,
//   per slot: 543 and the automaton (write_fso_stream), or 100000000,
//   543 and the pattern automaton,
//   8872393 and the Latin tokenizer (write_tokenizer_o), or 100000000,
//   adjective stems, then verb stems: 543, the automaton, code count, that many int32
//     offsets, code byte count, the bytes; or 100000000,
//   frequency count; when not 0 the frequency set (write_hash_lset) and that many int32.
// Version 3 ends after the stems, version 2 after the tokenizer (no stems), version 1
// after the pattern (whose tag must be 543). 1, or 0 on a write error.
int write_k_mdic(FILE *file, const k_mdic *d);
// Any version 1 to 4; a new record (count 0) holding one use of each automaton and of the
// tokenizer; the jamo tables are made for versions 3 and 4. Null after "Incorrect file type
// (%d)\n", "Unknown version (%d)\n", "Incorrect object type (%d)\n", a truncated or corrupt
// body, or a sub-object reader's error; nothing read is kept.
k_mdic *read_k_mdic(FILE *file);
// The .kmd file at path: 106, 923874, then the body. Null after "%s: cannot open file\n" or
// "%s: incorrect file type (%u)\n" (the file is closed) or the reader's error.
k_mdic *load_k_mdic(const char *path);
// The .kmd form: 106, 923874, then write_k_mdic. 1, or 0 on a write error.
int save_k_mdic(FILE *file, const k_mdic *d);
