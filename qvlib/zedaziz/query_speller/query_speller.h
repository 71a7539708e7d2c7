// query_speller: the speller of search queries. It joins dictionary spellers and thread
// spellers reached by a key, a multi-language speller that holds the keyed thread spellers,
// and special spellers that take over when a query's first words match their triggers.
// Made from a text configuration (the index server's -speller_config) whose BINDATA line
// names a binary file (type 3843902); read-only and shared while threads spell with it,
// each bringing its own context, engine and result (query_speller_context.h). Memory
// images (".sqs") are query_speller_image.h.
#pragma once

#include <cstdint>
#include <cstdio>

struct case_mapping;
struct case_semantic;
struct chmap;
struct fso;
struct hash_string;
struct multi_speller;
struct plmr;
struct query_speller_context;
struct rspeller;
struct speller;
struct thread_speller;
struct tokenizer_o;

constexpr int32_t QUERY_SPELLER_TYPE = 3843902;        // file type and the body's first word
constexpr int32_t QUERY_SPELLER_VERSION = 1;
constexpr int32_t QUERY_SPELLER_NO_CONTEXT = 100000000;   // ends a body without default context
constexpr int32_t QUERY_SPELLER_NO_TRIGGER = 100000000;   // an absent trigger automaton in the body
constexpr uint32_t QUERY_SPELLER_KEY_BUCKETS = 100;    // buckets of the dictionary key table
constexpr uint32_t QUERY_SPELLER_MAX_WORDS_TRIGGER = 3;   // default of the configuration file
constexpr int32_t QUERY_SPELLER_MAPPED_OWNER = -1;     // a record rebuilt over a memory image

// Every object held has one use taken for it and is given back with the record.
struct query_speller {
    uint32_t count;                      // use count
    int32_t owner;                       // owner thread id; -1 over a memory image
    void *image_base;                    // address an image was laid out for
    void *image_map;                     // start of the mapping it was rebuilt from
    uint64_t image_length;
    plmr *image_pool;                    // region holding the rebuilt records
    uint32_t nb_special;                 // special spellers
    uint32_t max_words_trigger;          // tokens after the first tested against the next-word triggers
    thread_speller **special;            // nb_special spellers
    uint32_t *max_query_words;           // per special speller: queries of at most this many tokens
    fso **first_triggers;                // per special speller: first-word trigger, or null
    fso **next_triggers;                 // per special speller: next-word trigger, or null
    multi_speller *ms;                   // keyed thread spellers and the language choice, or null
    tokenizer_o *tokenizer;              // cuts queries into tokens, or null
    tokenizer_o *html_tokenizer;         // used instead when the context asks for HTML input
    case_semantic *cs;                   // or null
    query_speller_context *default_context;   // copied into new contexts, or null
    int32_t rspeller_keys;               // 1 once a dictionary speller was added under a key
    int32_t speller_keys;                // 1 once a thread speller was added under a key
    int32_t rspeller_lookup;             // set with rspeller_keys
    uint32_t nb_rspellers;               // dictionary spellers
    hash_string *keys;                   // dictionary key -> index in rspellers, or null
    rspeller **rspellers;                // in the order their keys were added
    chmap *map;                          // converts queries into a dictionary's encoding, or null
    case_mapping *case_map;              // or null
};

// ---------------------------------------------------------------- life cycle
// A new zeroed record with its HTML word tokenizer; null when memory ran out.
query_speller *init_query_speller();
// Nothing unless owner is the record's or the record's is -1; from a use count of 2 one use
// less; otherwise every object held is given back and the record freed. A record over an
// image (owner -1) mapped by its path goes with its mapping (free_mmap_query_speller); one
// rebuilt otherwise (rm_offset_query_speller, free_shmem_query_speller) is left to its
// image's release. Null passes.
void rm_query_speller(query_speller *qs, int32_t owner);
// The four per-special-speller arrays for n spellers, zero-filled; 1, or 0 when memory ran
// out (what was allocated stays in the record for rm_query_speller).
int allocate_special_query_speller(query_speller *qs, uint32_t n);

// ---------------------------------------------------------------- keys
// Adds rs (one use taken) under key at the next index; 1, or 0 when memory ran out or after
// "A query speller rebuilt from an image takes no more keys.\n" (both adders).
int add_key_rspeller_query_speller(query_speller *qs, const char *key, rspeller *rs);
// Registers ts under key in the multi-language speller; 1, or 0 when there is none or
// memory ran out.
int add_key_speller_query_speller(query_speller *qs, const char *key, thread_speller *ts);
// Borrowed dictionary spellers: by index, by key, by language number (its ISO code as
// key); null when absent.
rspeller *get_rspeller_from_id_query_speller(const query_speller *qs, uint32_t index);
rspeller *get_rspeller_from_key_query_speller(const query_speller *qs, const char *key);
rspeller *get_rspeller_query_speller(const query_speller *qs, uint32_t lang_id);
// The finite-state speller (borrowed) reached by key: through the dictionary speller when
// dictionary keys are in use, else through the multi-language speller's keys; null when
// absent or nothing is keyed.
speller *get_speller_for_lang_query_speller(const query_speller *qs, const char *key);

// ---------------------------------------------------------------- text configuration
// The -speller_config file: BINDATA=, CHMAP=, CASE_MAPPING= lines, dictionary-speller lines
// (holding ".rs" or ".srs") and thread-speller lines "key: item, item, ...". Bare names are
// read in the configuration's directory. A BINDATA path holding ".sqs" is mapped as an
// image, whose keyed spellers count as the main dictionary; keyed lines after it are refused. The speller, or null after "%s: cannot open file\n",
// "Missing BINDATA\n" or a component's error; a bad dictionary line raises its error and
// gives null too.
query_speller *load_txt_query_speller(const char *path);

// ---------------------------------------------------------------- files
// Body layout (little-endian int32):
//   3843902, version 1, N special spellers,
//   N times: the stored thread speller, maximum query words, first-word trigger, next-word
//            trigger (each an automaton's stored form, or 100000000 when absent),
//   maximum words trigger, the stored multi-language speller, the tokenizer (kind tag and
//   body), the case semantics,
//   100000000, or 93278638 and the stored context (which begins with 93278638 again).
// The dictionary spellers, keys, character map and case mapping are not stored.
// 1, or 0 on a write error or after "A query speller without multi speller, tokenizer, case
// semantic or a special speller cannot be written.\n" (nothing written).
int write_query_speller(FILE *stream, const query_speller *qs);
// A new record (owner 0) or null after "Unknown object type\n", "Unknown version (%d)\n",
// "Truncated query speller file.\n" or a component's error: a missing component fails the
// whole read.
query_speller *read_query_speller(FILE *stream);
// Header (1, 3843902) and body into a new file; 1, or 0 after "%s: cannot open file\n" or
// a write error (the partial file removed).
int save_query_speller(const char *path, const query_speller *qs);
// From a file with its header, each part acquired for thread_id; null after "%s: cannot
// open file\n", "%s: unknown file type\n" or the reader's error.
query_speller *load_query_speller(const char *path, int32_t thread_id);

// ---------------------------------------------------------------- helpers
void skip_spaces(const char **text);   // past blanks and tabs
void zedaziz_dll_entry();              // the spelling library's entry: nothing to do
