// near_dup: near-duplicate signatures of documents and the store (dupdoc) that compares
// them. A signature is a sorted list of weighted atoms (hashes of word n-grams, or of whole
// sentences) or a 64-bit sim-hash built from CRC-64 values; comparing two tells how much of
// each one's content the other holds. The store keeps signatures with the settings that made
// them, relates pairs, zeroes boilerplate and is saved in a file of its own. Signatures also
// travel as an XML fragment. No locks: a signature and a store belong to one thread at a time.
#pragma once

#include <cstdint>
#include <cstdio>

struct classifier;
struct d_bits;
struct d_string;
struct d_strings;
struct df2_tab;
struct df_tab;
struct dl2_tab;
struct dl_tab;
struct dp_tab;
struct dt_engine;
struct ltk_engine;
struct sentence_tkzo;
struct tokenizer_o;

constexpr int32_t DUPDOC_FILE_TYPE = 30983009;
constexpr int32_t DUPDOC_VERSION = 1;
constexpr uint32_t DUPDOC_WORD_MODULUS = 123347;    // word hashes stay below it
constexpr uint32_t DUPDOC_ATOM_MULTIPLIER = 9283;   // n-gram and sentence hashes
constexpr uint32_t DUPDOC_SIM_HASH_BITS = 64;
constexpr int32_t DUPDOC_PUNCTUATION = 5;           // token type left out of n-grams

// Relations of a pair (bit 0: the left one is found in the right one, bit 1: the reverse).
constexpr int32_t DUPDOC_NONE = 0;
constexpr int32_t DUPDOC_IS_SUBSET_OF = 1;
constexpr int32_t DUPDOC_IS_SUPERSET_OF = 2;
constexpr int32_t DUPDOC_MATCHES = 3;

struct dupdoc_signature {
    dt_engine *pool;              // pool the string and tables came from, or null when owned
    d_string *name;               // document name
    d_strings *units;             // words (n-gram form) or accepted sentences, in text order; null until a text is signed
    uint32_t nb_units;
    dl_tab *unit_positions;       // only when asked for at creation
    uint32_t nb_unit_positions;
    dl_tab *atoms;                // ascending, distinct (unsigned order)
    dl_tab *sizes;                // per atom: occurrences (n-grams) or words (sentences)
    df_tab *weights;              // per atom: 1.0, or 0 for boilerplate
    uint32_t nb_atoms;
    df_tab *sim_hash_counters;    // 64 counters, or null
    d_bits *sim_hash;             // 64 bits, or null
};

struct dupdoc {
    int32_t count;                // use count, 1 at creation
    int32_t owner;
    dp_tab *signatures;           // owned dupdoc_signature records
    uint32_t nb_signatures;
    tokenizer_o *tokenizer;       // one reference
    classifier *dictionary;       // word dictionary, one reference, or null
    uint32_t min_words;           // settings the signatures were built with
    uint32_t ngram_size;
    uint32_t sim_hash;
};

// ---------------------------------------------------------------- signatures
// A new empty signature named name; its string and tables from pool when given; unit
// positions only with positions set. Null when memory ran out.
dupdoc_signature *init_dupdoc_signature(const char *name, dt_engine *pool, int positions);
void clear_dupdoc_signature(dupdoc_signature *sig);   // everything but the name emptied
void rm_dupdoc_signature(dupdoc_signature *sig);      // back to the pool or freed; null passes
void set_filename_dupdoc_signature(dupdoc_signature *sig, const char *name);

// Signs text into sig (cleared first; a new signature named "" when sig is null): n-gram
// form with ngram_size > 0, sentence form with 0; atoms, or the sim-hash with sim_hash set.
// Sentences come from the sentence tokenizer, or from the word tokenizer's own rules when it
// is null. Words are known when there is no dictionary or it holds them; a sentence counts
// when it has min_words words or more and at least half are known. A null engine is made
// for the call. trace, when given, lists accepted and rejected sentences (sentence form).
// The signature, or null when memory ran out or the tokenizer is null.
dupdoc_signature *text_to_dupdoc_signature(const char *text, tokenizer_o *tokenizer, sentence_tkzo *sentences,
                                           classifier *dictionary, ltk_engine *engine, uint32_t min_words,
                                           uint32_t ngram_size, int sim_hash, FILE *trace, uint32_t modulus,
                                           dupdoc_signature *sig);
// The file's text (every NUL, LF and CR a space) into text: with html converted to plain
// text, else copied. scratch holds the raw bytes. 1, or 0 after "Unable to open %s.".
int load_document_dupdoc(const char *path, d_string *text, d_string *scratch, int html);
// load_document_dupdoc then text_to_dupdoc_signature with the same settings; the signature,
// or null when the file cannot be read.
dupdoc_signature *file_to_dupdoc_signature(const char *path, tokenizer_o *tokenizer, sentence_tkzo *sentences,
                                           classifier *dictionary, ltk_engine *engine, uint32_t min_words,
                                           uint32_t ngram_size, uint32_t modulus, int sim_hash, FILE *trace,
                                           int html, dupdoc_signature *sig);

// Atom index's value, size and weight into whichever outputs are not null; 0 past the end.
int get_atom_dupdoc_signature(const dupdoc_signature *sig, uint32_t index, uint32_t *atom, uint32_t *size,
                              float *weight);
// Appends the atom, or merges it into the last one when equal (size-weighted mean weight).
// The caller adds atoms in ascending order. 1, or 0 when memory ran out.
int add_atom_to_dupdoc_signature_sorted(dupdoc_signature *sig, uint32_t atom, uint32_t size, float weight);
// Counter i up by 1 for each set bit i of bits (d_bits numbering), down by 1 otherwise.
int increment_sim_hash_dupdoc_signature(dupdoc_signature *sig, const d_bits *bits);
// Bit i of the sim-hash set when counter i is above 0. 1, or 0 when memory ran out.
int finalize_sim_hash_dupdoc_signature(dupdoc_signature *sig);
uint32_t hash_word_dupdoc(const char *word);   // below DUPDOC_WORD_MODULUS
// Hash of the n values of the ring from slot start on, reduced by modulus after each step
// when it is positive.
uint32_t ngram_ringbuffer_to_atom(const uint32_t *ring, uint32_t start, uint32_t n, uint32_t modulus);

// How much of p is found in q (ratio_p) and of q in p (ratio_q); either output may be null.
// Sim-hash form: shared set bits over own set bits (NaN, which meets no threshold, for a
// signature without set bits). Atom form: common weighted mass over own mass (0 for none).
void compare_dupdoc_signature(const dupdoc_signature *p, const dupdoc_signature *q, float *ratio_p, float *ratio_q,
                              int sim_hash);

// ---------------------------------------------------------------- signature files and text forms
// Record layout (little-endian int32 unless said):
//   d_string  name                    (write_d_string)
//   int32     number of atoms n
//   dl_tab    atoms, dl_tab sizes     (table size, then that many entries; the first n count)
//   df_tab    weights
//   int32     1 with a sim-hash and its counters, else 0
//   [d_bits sim-hash, df_tab counters]
// Units and positions are not stored.
int write_dupdoc_signature(FILE *file, const dupdoc_signature *sig);   // 1, or 0 on a write error
// A new signature without pool and units, or null after the tables' errors or
// "Corrupt dupdoc signature: ..." (counts that do not fit the tables).
dupdoc_signature *read_dupdoc_signature(FILE *file);
void print_dupdoc_signature(const dupdoc_signature *sig, FILE *file);
// The XML fragment of the signature into out (emptied first): id, units, the atoms as
// little-endian words in Base64, their sizes in hexadecimal, the link. Texts are escaped
// (& < > ") so any name, unit or link keeps the fragment well formed. scratch is the
// caller's work string. out's text, or null when memory ran out.
char *dupdoc_sig_to_xml(d_string *out, const dupdoc_signature *sig, const char *link, const char *id,
                        d_string *scratch);
// The decoded Base64 bytes as the atoms (length / 4 words, byte-swapped with swap set),
// every weight 1.0. 1, or 0 when memory ran out.
int set_dupdoc_atoms_from_d_string(const d_string *bytes, dupdoc_signature *sig, int swap);
// One hexadecimal size per atom, each ended by a blank or a line feed; the characters
// consumed. A text that ends (or holds another byte) before every atom has its size leaves
// the remaining sizes 0, so those atoms weigh nothing.
uint32_t parse_dupdoc_atom_sizes(const char *text, dupdoc_signature *sig);

// ---------------------------------------------------------------- stores
dupdoc *init_dupdoc();                           // empty, count 1; null when memory ran out
void clear_dupdoc(dupdoc *store);                // every signature released
// Nothing unless owner matches; above a count of 1 the count drops; else the signatures,
// tokenizer and dictionary are released and the store freed. Null passes.
void rm_dupdoc(dupdoc *store, int32_t owner);
int add_signature_to_dupdoc(dupdoc *store, dupdoc_signature *sig);   // the store owns it; 1 or 0
dupdoc_signature *get_signature_dupdoc(const dupdoc *store, uint32_t index);   // borrowed, null past the end
const char *get_filename_dupdoc(const dupdoc *store, uint32_t index);          // borrowed, null past the end
// One signature per named file (shared engine, no trace); the store keeps the tokenizer and
// dictionary with a reference each and the settings. Null when memory ran out.
dupdoc *build_dupdoc(const char *const *names, uint32_t count, tokenizer_o *tokenizer, sentence_tkzo *sentences,
                     classifier *dictionary, uint32_t min_words, uint32_t ngram_size, uint32_t modulus, int sim_hash,
                     int html);
// The names are the list file's non-empty lines. Null after "%s: cannot open file\n", or
// for an empty list.
dupdoc *build_from_filelist_dupdoc(const char *list_path, tokenizer_o *tokenizer, sentence_tkzo *sentences,
                                   classifier *dictionary, uint32_t min_words, uint32_t ngram_size, uint32_t modulus,
                                   int sim_hash, int html);
// Atoms of the boilerplate get weight 0 in every stored signature.
int ignore_boilerplate_dupdoc(dupdoc *store, const dupdoc_signature *boilerplate);   // 1, or 0 when memory ran out
// Cell (i, j): ratio of left signature i in right signature j (left matrix) and the reverse
// (right matrix), with the left store's sim-hash flag; either matrix may be null. 1 or 0.
int compare_dupdoc(const dupdoc *left, const dupdoc *right, df2_tab *left_ratios, df2_tab *right_ratios);
// For every cell the left matrix holds: bit 0 when the left ratio reaches the threshold,
// bit 1 when the right one does (DUPDOC_ relations). 1, or 0 when memory ran out.
int infer_relations_dupdoc(const df2_tab *left, const df2_tab *right, dl2_tab *relations, float threshold);
// Compares sig (as p) with every stored signature; hit e (from 0) writes sig's ratio at
// 2(first + e), the stored one's at 2(first + e) + 1 and the stored name at first + e
// (either output may be null). The number of hits.
uint32_t compare_sig_with_all_dupdoc(df_tab *ratios, d_strings *names, uint32_t first, const dupdoc_signature *sig,
                                     const dupdoc *store, float threshold);
// Prints the relations within the store ("warning: %s MATCHES %s (%.2f/%.2f)\n" ...). 1 or 0.
int check_for_duplicates_dupdoc(const dupdoc *store, FILE *file, float threshold);

// ---------------------------------------------------------------- store files
// File layout (little-endian int32):
//   int32 1, int32 30983009          file header
//   int32 number of signatures, then each signature record
//   the tokenizer (kind tag and body)
//   int32 1 and the dictionary record, or int32 0
//   int32 minimum words, n-gram size, sim-hash flag
int write_dupdoc(FILE *file, const dupdoc *store);   // 1, or 0 on a write error or without tokenizer
// A new store (count 1), or null after "not a valid dupdoc stream\n", "unknown dupdoc
// version (%u)\n", "Corrupt dupdoc store: ..." or a sub-record's error.
dupdoc *read_dupdoc(FILE *file);
// null after "%s: unable to open file\n", "%s: not a valid dupdoc file\n" or read_dupdoc's.
dupdoc *load_dupdoc(const char *path);
