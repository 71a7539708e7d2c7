// query_speller_context: the per-caller options of a query spelling run (blocking bytes,
// languages, special spellers, word length, key, case) and the per-thread engine of scratch
// pools. The speller stays shared and read-only; contexts belong to a caller, engines to a
// thread. A context is also stored (type 93278638) as a speller's default context and made
// from a small configuration file.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct dl_tab;
struct p_engine;
struct query_speller;
struct rspeller_context;
struct rspeller_engine;
struct sent_info_engine;
struct thread_speller_engine;

constexpr int32_t QUERY_SPELLER_CONTEXT_TYPE = 93278638;   // the stored context's first word
constexpr int32_t QUERY_SPELLER_CONTEXT_VERSION = 1;
constexpr int32_t QUERY_SPELLER_LIST_END = 1;          // ends an active language list (no language)
constexpr uint32_t QUERY_SPELLER_LANGUAGES_ROOM = 1000;   // first room of the configured languages
constexpr uint32_t QUERY_SPELLER_SINGLE_ROOM = 10;     // room of a one-language active list

struct query_speller_context {
    uint32_t count;                      // use count
    int32_t owner;                       // owner thread id; -1 over a memory image
    int32_t encoding;                    // encoding of the queries; 0 no conversion
    uint32_t nb_languages;               // configured languages
    uint8_t blocking[256];               // 1 for each byte that blocks spelling
    dl_tab *languages;                   // configured language numbers
    int32_t *active;                     // active language numbers ended by 1
    uint32_t active_room;                // entries allocated for active
    uint32_t single_language;            // 1: active holds one language to use directly
    int32_t primary_only;                // passed to the multi-language speller; default 0
    int32_t special_dictionaries;        // special spellers are tried; default 1
    int32_t min_word_length;             // mirrored in rcontext
    int32_t thread_key;                  // the active key is a multi-language speller key
    int32_t dictionary_key;              // the active key is a dictionary key
    int32_t key_index;                   // the active key's index
    int32_t correct_to_phrase;
    int32_t block_urls;                  // default 0
    int32_t html;                        // HTML input
    int32_t accept_numbers;              // accept words holding digits
    int32_t preserve_case;               // default 1
    rspeller_context *rcontext;          // the dictionary speller's settings
};

struct query_speller_engine {
    uint32_t count;                      // use count
    int32_t owner;                       // the thread id that may release it
    sent_info_engine *sentences;         // the dictionary-speller engine's, shared
    thread_speller_engine *ts_engine;
    p_engine *pool;                      // scratch strings
    rspeller_engine *rengine;            // or null (rm_from_thread_speller_query_speller_engine)
};

// ---------------------------------------------------------------- context life cycle
// A new context: special spellers on, preserve case on, URL blocking off, no languages.
// Null when memory ran out.
query_speller_context *init_query_speller_context();
// A new context copied from qs's default context when it has one; null when memory ran out.
query_speller_context *create_default_context_query_speller(const query_speller *qs);
// Copies the blocking table, the configured and active languages, the primary-only and
// special-dictionary flags and the minimum word length; 1, or 0 when memory ran out.
int cp_query_speller_context(query_speller_context *destination, const query_speller_context *source);
// Nothing unless owner matches or the record's is -1; from a use count of 2 one use less;
// otherwise freed (one rebuilt over an image, owner -1, through rm_offset_query_speller_context,
// which leaves a region's blocks to the region). Null passes.
void rm_query_speller_context(query_speller_context *context, int32_t owner);
void clear_query_speller_context(query_speller_context *context);   // special spellers back on

// ---------------------------------------------------------------- configuration and file
// "BLOCKING_CHAR:", "LANGUAGES:", "APPLY_SPECIAL_DICTIONARIES:", "MIN_WORD_LENGTH_SPELLING:"
// lines; others ignored. Null after "Unable to open %s."; "Unknown language: %s." is raised
// for a name that is no language (0 is stored when the handler returns).
query_speller_context *load_from_config_file_query_speller_context(const char *path);
// Layout (little-endian int32): 93278638, version 1, the 256 blocking bytes, n, n language
// numbers, primary-only flag, special-dictionary flag, minimum word length. 1, or 0 on a
// write error.
int write_query_speller_context(FILE *stream, const query_speller_context *context);
// A new context whose active list is the configured languages; null after "Incorrect file
// type in read_query_speller_context.", "Unknown file type in read_query_speller_context."
// or "Truncated query speller context.".
query_speller_context *read_query_speller_context(FILE *stream);

// ---------------------------------------------------------------- keys and languages
// 1 and the key recorded when it is a dictionary key of qs, else a multi-language speller
// key; else 0 with no key active.
int set_active_key_query_speller_context(query_speller_context *context, const char *key, const query_speller *qs);
// The active key's text into out and 1; 0 and an empty out when no key is active.
int get_active_key_query_speller_context(const query_speller_context *context, const query_speller *qs, d_string *out);
// The active list becomes the n numbers and 1, to be chosen among; 1, or 0 when memory ran out.
int set_active_languages_query_speller_context(query_speller_context *context, uint32_t n, const int32_t *languages);
// The active list becomes lang and 1, used directly; 1, or 0 when memory ran out.
int set_language_query_speller_context(query_speller_context *context, int32_t lang);

// ---------------------------------------------------------------- settings
void set_spell_block_char_query_speller_context(query_speller_context *context, const char *bytes);
const uint8_t *get_spell_block_char_query_speller_context(const query_speller_context *context);   // 256 entries
void set_min_char_spell_word_query_speller_context(query_speller_context *context, int32_t length);
int32_t get_min_char_spell_word_query_speller_context(const query_speller_context *context);
void set_correct_to_phrase_query_speller_context(query_speller_context *context, int32_t value);
int32_t get_correct_to_phrase_query_speller_context(const query_speller_context *context);
void set_block_urls_query_speller_context(query_speller_context *context, int32_t value);
int32_t get_block_urls_query_speller_context(const query_speller_context *context);
void set_html_query_speller_context(query_speller_context *context, int32_t value);
int32_t get_html_query_speller_context(const query_speller_context *context);
void accept_words_with_num_query_speller_context(query_speller_context *context, int32_t value);
int32_t get_accept_words_with_num_query_speller_context(const query_speller_context *context);
void set_preserve_case_structure_query_speller_context(query_speller_context *context, int32_t value);
int32_t get_preserve_case_structure_query_speller_context(const query_speller_context *context);
void set_encoding_query_speller_context(query_speller_context *context, int32_t encoding);
int32_t get_encoding_query_speller_context(const query_speller_context *context);
// In the dictionary-speller context; the getters give 0 without one.
void set_simple_spelling_query_speller_context(query_speller_context *context, int32_t value);
int32_t get_simple_spelling_query_speller_context(const query_speller_context *context);
void enable_merges_query_speller_context(query_speller_context *context, int32_t value);
int32_t get_enable_merges_query_speller_context(const query_speller_context *context);
void set_correct_to_phrase_rspeller_query_speller_context(query_speller_context *context, int32_t value);
int32_t get_correct_to_phrase_rspeller_query_speller_context(const query_speller_context *context);

// ---------------------------------------------------------------- engine
// A new engine (the argument is not used), each part with one use taken; null when memory ran out.
query_speller_engine *init_query_speller_engine(const query_speller *qs);
// Nothing unless owner matches exactly; from a use count of 2 one use less; otherwise the
// pool, the thread-speller engine and the dictionary-speller engine are given back.
void rm_query_speller_engine(query_speller_engine *engine, const query_speller *qs, int32_t owner);
// The release form for an engine whose sentence records are its own and which has no
// dictionary-speller engine.
void rm_from_thread_speller_query_speller_engine(query_speller_engine *engine);
d_string *get_ds_query_speller_engine(query_speller_engine *engine);   // a pool string, or null
void release_ds_query_speller_engine(query_speller_engine *engine, d_string *s);
