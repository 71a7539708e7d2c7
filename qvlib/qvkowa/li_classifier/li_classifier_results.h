// li_classifier_results: what one extraction of a rule-language classifier found, in two
// lists: export matches (entry sets, from the export matchers and the REGEX automata) and
// concept matches (concept sets, from the plain matchers). Owned and reused by one matcher
// holder (a matcher engine, a field classifier); the lists are emptied before each text.
// li_classifier_engine is the per-thread scratch extraction borrows its tables from.
#pragma once

#include <cstdint>

struct d_string;
struct d_strings;
struct dl_tab;
struct dt_engine;
struct sent_info;
struct tokenizer_o;

constexpr int32_t LI_CLASSIFIER_ORIGIN_PHRASE = 0;   // found by an export phrase matcher
constexpr int32_t LI_CLASSIFIER_ORIGIN_REGEX = 1;    // found by a REGEX automaton
constexpr uint32_t LI_CLASSIFIER_NO_FIELD = 100000000;   // the field of a match outside any field

// The columns of the two match tables, one integer table each, row = match number. The
// concept table has the first six; the export table adds the origin (regex flag).
enum li_classifier_column : uint32_t {
    LI_CLASSIFIER_COL_SET,           // entry-set or concept-set number
    LI_CLASSIFIER_COL_FIRST_TOKEN,
    LI_CLASSIFIER_COL_LAST_TOKEN,
    LI_CLASSIFIER_COL_START,         // first byte
    LI_CLASSIFIER_COL_END,           // last byte
    LI_CLASSIFIER_COL_FIELD,         // LI_CLASSIFIER_NO_FIELD when none
    LI_CLASSIFIER_COL_ORIGIN,        // export table only
};
constexpr uint32_t LI_CLASSIFIER_EXPORT_COLUMNS = 7;
constexpr uint32_t LI_CLASSIFIER_CONCEPT_COLUMNS = 6;

// Rows past a count keep stale values from an earlier text; they are never read.
struct li_classifier_results {
    int32_t owner;            // owner tag
    int32_t count;            // reference count
    sent_info *sentence;      // created with the results; owned
    tokenizer_o *tokenizer;   // the one whose token release frees sentence's tokens; borrowed, may be null
    uint32_t nb_exports;      // entry-set matches
    dl_tab *exports[LI_CLASSIFIER_EXPORT_COLUMNS];
    d_strings *export_infos;  // per match its information text ("" when none)
    uint32_t nb_concepts;     // concept-set matches
    dl_tab *concepts[LI_CLASSIFIER_CONCEPT_COLUMNS];
    d_strings *concept_infos;
};

// Life cycle. Rooms are first capacities (0: a small default); pool is not kept (the
// results outlive any one call) and may be null. Null when memory ran out.
li_classifier_results *init_li_classifier_results(uint32_t export_room, uint32_t concept_room,
                                                  uint32_t info_room, dt_engine *pool);
li_classifier_results *init_li_classifier_results();   // default rooms
void clear_li_classifier_results(li_classifier_results *results);   // both counts 0
// Frees the columns and texts and the sentence record (its tokens through the results'
// tokenizer, when set, else as plain tokens). Null passes.
void rm_li_classifier_results(li_classifier_results *results);

// Appending at row count; the information text is copied, a null or empty one is stored as
// "". field is LI_CLASSIFIER_NO_FIELD outside fields. 1, or 0 when memory ran out (nothing
// appended).
int add_match_export_li_classifier_results(li_classifier_results *results, uint32_t entry_set,
                                           uint32_t first_token, uint32_t last_token, uint32_t first_char,
                                           uint32_t last_char, uint32_t field, int32_t origin,
                                           const d_string *info);
int add_match_li_classifier_results(li_classifier_results *results, uint32_t concept_set, uint32_t first_token,
                                    uint32_t last_token, uint32_t first_char, uint32_t last_char, uint32_t field,
                                    const d_string *info);

// Reading by match index. The set ids are QV_NONE past the end; the information strings
// are borrowed (and copied into out when out is given), null past the end.
uint32_t get_nb_export_matches_li_classifier_result(const li_classifier_results *results);
uint32_t get_nb_concept_matches_li_classifier_result(const li_classifier_results *results);
uint32_t get_entry_set_id_li_classifier_result(const li_classifier_results *results, uint32_t i);
const char *get_entry_set_info_li_classifier_result(d_string *out, const li_classifier_results *results,
                                                    uint32_t i);
uint32_t get_concept_set_id_li_classifier_result(const li_classifier_results *results, uint32_t i);
const char *get_concept_set_info_li_classifier_result(d_string *out, const li_classifier_results *results,
                                                      uint32_t i);
// The whole row of a match (first token, last token, first char, last char, field and,
// for exports, origin): 1, or 0 past the end (out untouched).
int get_export_match_li_classifier_result(uint32_t *first_token, uint32_t *last_token, uint32_t *first_char,
                                          uint32_t *last_char, uint32_t *field, int32_t *origin,
                                          const li_classifier_results *results, uint32_t i);
int get_concept_match_li_classifier_result(uint32_t *first_token, uint32_t *last_token, uint32_t *first_char,
                                           uint32_t *last_char, uint32_t *field,
                                           const li_classifier_results *results, uint32_t i);
// Kept for callers that ask; a match has no entry list of its own: always 0.
uint32_t get_nb_entries_for_match_li_classifier_result(const li_classifier_results *results, uint32_t i);
uint32_t get_entry_id_classifier_result(const li_classifier_results *results, uint32_t i, uint32_t k);

// Per-thread scratch of classifier matching: the pool extraction borrows its tables from
// (extract_li_classifier's pool is engine->pool). One per thread, never shared.
struct li_classifier_engine {
    int32_t owner;     // owner tag
    int32_t count;     // reference count
    dt_engine *pool;   // owned
};
li_classifier_engine *init_li_classifier_engine();   // null when memory ran out
// Nothing unless owner is the engine's; above a reference count of 1 the count drops;
// otherwise the pool is released and the record freed. Null passes.
void rm_li_classifier_engine(li_classifier_engine *engine, int32_t owner = 0);
