// speller_multi: the multi-language speller groups one thread speller per language with a
// word-list language identifier and a tokenizer, so that a sentence is spelled with the
// speller of its language. Spellers may also be registered under a key (an ISO language
// code) instead of a language position; the query speller does so. Built from a
// configuration file, a stored form (file type 99383) or by the caller; read-only while
// threads spell with it, each bringing its own thread-speller engine and string pool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct d_string;
struct df2_tab;
struct dl_tab;
struct hash_string;
struct language_id;
struct p_engine;
struct plmr;
struct rspeller_result;
struct sent_info;
struct thread_speller;
struct thread_speller_engine;
struct tokenizer_o;

constexpr int32_t MULTI_SPELLER_TYPE = 99383;          // file type and the stored form's type word
constexpr int32_t MULTI_SPELLER_VERSION = 2;           // written; version 1 is read too
constexpr int32_t MULTI_SPELLER_SECONDARY_TAG = 2093893;   // a stored secondary thread speller follows
constexpr uint32_t MULTI_SPELLER_CONFIG_ROOM = 1000;   // positions a configuration starts with; grown past
constexpr uint32_t MULTI_SPELLER_KEY_BUCKETS = 100;    // buckets of the key table
constexpr int32_t MULTI_SPELLER_LIST_END = 1;          // ends a language list (never a language)
constexpr uint32_t MULTI_SPELLER_COUNTERS = 309;       // per-language word counters of the language choice
constexpr int32_t MULTI_SPELLER_MAPPED_OWNER = -1;     // a record rebuilt over a memory image

// Language choice of spell_and_correct_all_multi_speller.
constexpr int MULTI_SPELLER_MODE_IDENTIFY = 0;   // the identifier picks among the list
constexpr int MULTI_SPELLER_MODE_FIRST = 1;      // the list's first language
constexpr int MULTI_SPELLER_MODE_POSITION = 2;   // the list's first entry is a position

// In the order of its 120-byte memory image.
struct multi_speller {
    uint32_t count;                  // use count
    int32_t owner;                   // owner thread id; -1 over a memory image
    void *image_base;                // address an image was laid out for
    void *image_map;                 // start of the mapping it was rebuilt from
    uint64_t image_length;
    plmr *image_pool;                // region holding the rebuilt records
    uint32_t nb_positions;           // language positions
    uint32_t room;                   // positions the three arrays hold (>= nb_positions)
    language_id *lid;                // referenced, or null
    uint32_t *lang_ids;              // per position its language id; 0 for a keyed position
    thread_speller **primary;        // per position, referenced; null at a keyed position
    thread_speller **secondary;      // per position, referenced or null; preferred by the lookup
    uint32_t map_size;               // entries of reverse_map
    uint32_t reserved0;              // zero
    uint32_t *reverse_map;           // position of each language id (0 for ids without one), or null
    tokenizer_o *tokenizer;          // referenced, or null
    int32_t keyed;                   // 1 once a speller has been registered by key
    uint32_t reserved1;              // zero
    hash_string *keys;               // key text -> position, or null; not stored
};
static_assert(sizeof(multi_speller) == 120, "multi_speller is its 120-byte image record");
static_assert(offsetof(multi_speller, nb_positions) == 40 && offsetof(multi_speller, lid) == 48);
static_assert(offsetof(multi_speller, primary) == 64 && offsetof(multi_speller, map_size) == 80);
static_assert(offsetof(multi_speller, tokenizer) == 96 && offsetof(multi_speller, keys) == 112);

// ---------------------------------------------------------------- life cycle
multi_speller *init_multi_speller();   // every field 0 or null; null when no memory
// A new multi speller over copies of the arrays (secondary may be null: none anywhere; a
// primary may be null only as at a keyed position). The identifier, every speller given and
// the tokenizer are referenced when their owner is 0. The reverse map has one more entry
// than the largest id, each id's entry the last position holding it; none when count is 0.
// Null when no memory, or after "Language id %u has no place in the reverse map." (id 2^32-1).
multi_speller *build_multi_speller(uint32_t count, language_id *lid, thread_speller *const *primary,
                                   thread_speller *const *secondary, const uint32_t *lang_ids, tokenizer_o *tk);
// Nothing unless thread_id is the owner; then one use less, or at the last use (not over a
// memory image) the identifier, every speller, the arrays, the map, the tokenizer, the keys
// and the record are given back. Null passes.
void rm_multi_speller(multi_speller *ms, int32_t thread_id);
// With force 0 and an owner already set, nothing; else thread_id becomes the owner of the
// multi speller and of every speller it holds.
void acquire_thread_multi_speller(multi_speller *ms, int32_t thread_id, int force);
// Registers ts (referenced) under key at a new position: an empty primary slot, language id
// 0, ts as secondary; turns keyed mode on and makes the key table on first use. 1, or 0 when
// no memory (nothing changed).
int add_key_speller_multi_speller(multi_speller *ms, const char *key, thread_speller *ts);

// ---------------------------------------------------------------- access
// The speller for a language (borrowed). Keyed mode with keys: the secondary speller under
// the language's ISO code, null when the code is no key. Otherwise the first position of the
// language whose candidate exists (its secondary unless primary_only or there is none, else
// its primary); at the last position the candidate as it is; null when no position has it.
thread_speller *get_speller_multi_speller(const multi_speller *ms, uint32_t lang_id, int primary_only);
tokenizer_o *get_tokenizer_multi_speller(const multi_speller *ms);   // borrowed, or null

// ---------------------------------------------------------------- language choice and spelling
// The language of the sentence among languages (ids ended by MULTI_SPELLER_LIST_END): the
// first whose word count in the sentence (by the identifier) is the largest of all, an id 0
// only as the last entry; 0 without tokens, list or identifier, or when none has it.
int32_t isin_lang_filter_multi_speller(const sent_info *si, const int32_t *languages, const multi_speller *ms);
// Spells the tokenized sentence si (cut from text) into the result tables of
// check_and_correct_all_words_in_context_thread_speller (speller_text.h; costs may be null)
// with the speller of its language: mode MULTI_SPELLER_MODE_IDENTIFY chooses it with
// isin_lang_filter_multi_speller, MODE_FIRST takes the list's first language (both through
// get_speller_multi_speller with primary_only), MODE_POSITION takes the secondary speller at
// the position the list's first entry gives. When that speller's thesaurus check (run with
// a pool) finds a misused word, result 0 is its phrase (token span: first word and the word
// after the last; character span; one suggestion) and the other corrections follow. The
// number of results; 0 without a speller for the sentence, for another mode or a null
// argument. Only the tables, engine, pool and rresult are written.
uint32_t spell_and_correct_all_multi_speller(dl_tab *token_spans, dl_tab *char_spans, dl_tab *nb_suggestions,
                                             dl_tab *first_suggestion, dl_tab *offsets, d_string *suggestions,
                                             df2_tab *costs, sent_info *si, char *text, multi_speller *ms,
                                             int primary_only, int mode, const int32_t *languages,
                                             uint32_t min_word_length, int phrase, int suggest_all, p_engine *pool,
                                             thread_speller_engine *engine, rspeller_result *rresult);
// 1 when word's first byte is an upper-case letter (C locale) and word with it lowered
// differs from suggestion; 0 when equal or not capitalised. word comes back unchanged.
int proper_no_suggest(char *word, const char *suggestion);

// ---------------------------------------------------------------- files
// Configuration file: "LANGUAGE:value" lines ('#' starts a comment; lines without ':' are
// skipped). LANGUAGEID names a language identifier file, TOKENIZER a tokenizer file, any
// other name a language whose value is a speller path followed by options
// ",EXCLUDED_WORDS=path", ",USER_DICTIONARY=path", ",DATA2=path" (others passed over).
// Values without a separator are read beside the configuration. Every line is tried; the
// multi speller (owner 1) when all loaded, else null after "Cannot open %s.", "Unable to
// open %s.", "Unknown language %s." or a part's loader's error.
multi_speller *load_config_file_multi_speller(const char *path);
// Stored form (little-endian int32):
//   99383, version 2, count,
//   the language identifier's stored form,
//   count stored thread spellers (a keyed position's empty slot as one holding neither a
//   speller nor a white-space speller),
//   per position 2093893 and a stored thread speller, or 100000000,
//   count language ids, map size, map size entries,
//   the tokenizer's stored form (kind tag and body).
// Version 1 holds stored spellers (32098 ...) in place of thread spellers and no
// secondary ones. The keys and the keyed flag are not stored.
// 1, or 0 on a write error or after "A multi speller without a language identifier or
// tokenizer cannot be stored." (nothing written).
int write_multi_speller(FILE *stream, const multi_speller *ms);
// A new multi speller (owner 0, keyed mode off) or null after "Unknown version: %d.",
// "Truncated multi speller.", "Corrupt multi speller: %s." or a part's reader's error.
multi_speller *read_multi_speller(FILE *stream);
// The file header (1, 99383) and the stored form; 1, or 0 after "Unable to open %s." or
// a write error (the partial file removed).
int save_multi_speller(const char *path, const multi_speller *ms);
// From a file with its header naming 99383, acquired for thread_id (forced); null after
// "Unable to open %s.", "Incorrect file type for %s." or the reader's error.
multi_speller *load_multi_speller(const char *path, int32_t thread_id);

// ---------------------------------------------------------------- trace
// The process-wide spelling trace switch, here and in the thread spellers (0 off). The
// chosen language is written to the speller trace stream (speller_search.h).
void set_trace_spelling(int value);
int trace_spelling();
