// tx_data: the compiled, read-only form of a text-analysis pattern set: named patterns of
// several types grouped into levels, with every linguistic resource matching needs. Built or
// read once, then shared by any number of threads, each with its own tx_engine, tx_result
// and tx_context. Every sub-object is reference counted: the record holds one use of each
// and gives exactly that use back when it is freed.
#pragma once

#include <cstdint>

struct alph_o;
struct case_mapping;
struct case_semantic;
struct chmap;
struct classifier;
struct d_strings;
struct dl_tab;
struct fpat;
struct fso;
struct hash_string;
struct hntagger;
struct htagger;
struct mcatobj;
struct mdic;
struct normalizer;
struct rtn;
struct sentence_tkzo;
struct static_hash_string;
struct tokenizer_o;
struct tx_context;
struct u_htagger;
struct u_tokenizer_o;
struct wtagger;

// Pattern types (values of pattern_types).
constexpr int32_t TX_PATTERN_NONE = 0;
constexpr int32_t TX_PATTERN_MATCHER = 1;      // precompiled automaton, joins its level
constexpr int32_t TX_PATTERN_GRAMMAR = 2;      // network and automaton, joins its level
constexpr int32_t TX_PATTERN_CLASSIFIER = 3;   // entry of matching_classifier / matching_fpat
constexpr int32_t TX_PATTERN_NORMALIZER = 4;   // normalizer whose pattern joins its level
constexpr int32_t TX_PATTERN_REGEX = 5;        // expression inside regex_fpat
constexpr int32_t TX_PATTERN_ICLASSIFIER = 6;  // entry matched on lower-cased text
constexpr int32_t TX_PATTERN_IREGEX = 7;       // expression inside iregex_fpat, lower-cased text

// Ends a run of pattern ids, here and in tx_result.
constexpr uint32_t TX_LIST_END = 100000001;

struct tx_data {
    int32_t ref_count;                   // use count; a new record has 0
    int32_t owner;                       // owner tag; -1 over a memory image
    uint32_t nb_levels;
    struct case_semantic *case_semantic; // shared; its accent-aware table lower-cases the text
    struct case_mapping *case_mapping;   // shared; lower-casing when case_semantic is absent
    struct wtagger *wtagger;             // shared; at most one of the four taggers is set
    fso *lex_syntax;                     // shared; its band-0 alphabet is the pattern alphabet
    uint32_t nb_patterns;
    int32_t *pattern_types;              // per pattern
    uint32_t *full_name_offsets;         // per pattern, or null
    uint32_t *name_offsets;              // per pattern: short name (after the last "/")
    uint32_t names_size;
    char *names;                         // NUL-terminated names; a short name lies in its full name
    uint32_t *pattern_letters;           // per pattern: letter of "!" + short name
    int32_t has_priorities;              // priorities filled from the configuration
    int32_t *priorities;                 // per pattern, or null
    fso **level_fsos;                    // per level, shared or null
    uint32_t *level_final_counts;        // per level: length of level_final_index
    uint32_t **level_final_index;        // per level: final information -> start of its run
    uint32_t *level_list_sizes;          // per level: length of level_pattern_lists
    uint32_t **level_pattern_lists;      // per level: runs of pattern ids ended by TX_LIST_END
    rtn **pattern_rtns;                  // per pattern, shared or null (GRAMMAR)
    uint8_t *has_rtn;                    // per pattern: 1 when pattern_rtns holds its network
    uint32_t *bracket_flag_sizes;        // per pattern (0: none)
    uint8_t **bracket_flags;             // per pattern: 1 for "(" + X and X + ")" letters
    uint32_t *bracket_pair_sizes;        // per pattern (0: none)
    int32_t **bracket_pairs;             // per pattern: 2m "(*" + name, 2m + 1 "*" + name + ")"
    classifier *semantic_dictionary;     // shared or null
    classifier *user_semantic_dictionary;
    classifier *matching_classifier;     // CLASSIFIER patterns
    classifier *matching_iclassifier;    // ICLASSIFIER patterns
    classifier *precompiled_classifier;  // keys are pattern names
    hash_string *pattern_ids;            // shared: pattern name -> id
    normalizer **normalizers;            // per pattern, shared or null (NORMALIZER)
    tx_context *default_context;         // shared or null
    struct mdic *mdic;                   // shared or null: roots of one-word matches
    static_hash_string *stopwords;       // shared or null
    u_tokenizer_o *utf8_tokenizer;       // shared or null: segmenter for scripts without spaces
    chmap *character_map;                // shared or null: input encoding to UTF-8
    struct htagger *htagger;             // shared or null
    sentence_tkzo *sentence_tokenizer;   // shared or null
    tokenizer_o *tokenizer;              // shared or null
    struct hntagger *hntagger;           // shared or null
    struct u_htagger *u_htagger;         // shared or null
    fpat *regex_fpat;                    // REGEX patterns, shared or null
    fpat *iregex_fpat;                   // IREGEX patterns
    fpat *matching_fpat;                 // CLASSIFIER patterns when matching_classifier is absent
    fpat *matching_ifpat;                // ICLASSIFIER patterns when matching_iclassifier is absent
    mcatobj *classifier_mcatobj;         // shared or null: validates conditional entries
};

// Gives back a held use of an optional sub-object: nothing for null, else release(object,
// owner). The record's release, the engine's and the readers' unwinding share it.
template <typename T, typename Release>
void release_held_tx(T *object, Release release, int32_t owner)
{
    if (object != nullptr)
        release(object, owner);
}

// Gives back a part that its holder made for itself: with the part's own owner tag, which a
// holder that tags itself with another owner does not change, so the part is never left behind.
template <typename T, typename Release>
void release_own_part_tx(T *object, Release release)
{
    if (object != nullptr)
        release(object, object->owner);
}

// A new record, every field zero or null; null when memory ran out.
tx_data *init_tx_data();
// Nothing when owner differs from the record's; with two or more uses drops one; otherwise
// releases every sub-object with owner, frees every array and the record. A record over an
// image (owner -1) frees none of its own memory: its arrays and record live in the image.
void rm_tx_data(tx_data *data, int32_t owner);

// Names by pattern id (not checked against nb_patterns: ids come from matches or pattern_ids).
const char *get_pattern_name_from_id_tx_data(uint32_t id, const tx_data *data);
// Null when the record has no full names.
const char *get_full_pattern_name_from_id_tx_data(uint32_t id, const tx_data *data);
// Appends, for each CLASSIFIER or ICLASSIFIER pattern in id order, its name, id and type at
// consecutive positions from 0; the number appended (0 without effect when data, names or
// ids is null; types may be null).
uint32_t get_classifier_names_and_ids_tx_data(d_strings *names, dl_tab *ids, dl_tab *types, const tx_data *data);
// The same with full names where the record has them, short names otherwise.
uint32_t get_classifier_full_names_and_ids_tx_data(d_strings *names, dl_tab *ids, dl_tab *types,
                                                   const tx_data *data);

// Setters: each releases the previous object with the record's owner and stores the new one.
// The tokenizer and htagger take a use only when their owner tag equals the record's; an
// htagger of another owner is then never released by the record either.
int set_tkzo_tx_data(tx_data *data, tokenizer_o *tokenizer);
int set_htagger_tx_data(tx_data *data, htagger *tagger);
// Stop words from a word list (one a line): 1, or 0 with stopwords unchanged when the file
// yields no set.
int add_stopwords_tx(tx_data *data, const char *path);
void set_default_context_tx_data(tx_data *data, tx_context *context);
void set_mdic_tx_data(tx_data *data, mdic *dictionary);

// The pattern alphabet: band 0 of lex_syntax's alphabet, or null.
alph_o *get_pattern_alphabet_tx_data(const tx_data *data);
