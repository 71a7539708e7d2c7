// li_classifier_results: what one extraction of a rule-language classifier found, in two
// lists: export matches (entry sets, from the export matchers and the REGEX automata) and
// concept matches (concept sets, from the plain matchers). Owned and reused by one matcher
// engine; the lists are emptied by each extraction. li_classifier_engine is the per-thread
// scratch of extraction callers that have no object pool of their own.
#pragma once

#include <cstdint>

struct d_string;
struct d_strings;
struct dl_tab;
struct dt_engine;

constexpr int32_t LI_CLASSIFIER_ORIGIN_PHRASE = 0;   // found by an export phrase matcher
constexpr int32_t LI_CLASSIFIER_ORIGIN_REGEX = 1;    // found by a REGEX automaton

// One match: seven integers per cell of the export list (set, first token, last token,
// first character, last character, sentence, origin), six of the concept list (no origin).
constexpr uint32_t LI_CLASSIFIER_EXPORT_CELL = 7;
constexpr uint32_t LI_CLASSIFIER_CONCEPT_CELL = 6;

struct li_classifier_results {
    uint32_t nb_exports;       // export matches
    dl_tab *exports;           // LI_CLASSIFIER_EXPORT_CELL values per match
    d_strings *export_infos;   // per export match its information string ("" when none)
    uint32_t nb_concepts;      // concept matches
    dl_tab *concepts;          // LI_CLASSIFIER_CONCEPT_CELL values per match
    d_strings *concept_infos;  // per concept match its information string
};

// Life cycle. Rooms are first capacities (0: a small default); pool is not kept (the
// results outlive any one call) and may be null. Null when memory ran out.
li_classifier_results *init_li_classifier_results(uint32_t export_room, uint32_t concept_room,
                                                  uint32_t info_room, dt_engine *pool);
void clear_li_classifier_results(li_classifier_results *results);   // both lists emptied
void rm_li_classifier_results(li_classifier_results *results);      // null passes

// Appending; a null information string is stored as "". 1, or 0 when memory ran out.
int add_match_export_li_classifier_results(li_classifier_results *results, uint32_t entry_set,
                                           uint32_t first_token, uint32_t last_token, uint32_t first_char,
                                           uint32_t last_char, uint32_t sentence, int32_t origin,
                                           const char *info);
int add_match_li_classifier_results(li_classifier_results *results, uint32_t concept_set, uint32_t first_token,
                                    uint32_t last_token, uint32_t first_char, uint32_t last_char,
                                    uint32_t sentence, const char *info);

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
// The whole cell of a match (first token, last token, first char, last char, sentence and,
// for exports, origin): 1, or 0 past the end (out untouched).
int get_export_match_li_classifier_result(uint32_t *first_token, uint32_t *last_token, uint32_t *first_char,
                                          uint32_t *last_char, uint32_t *sentence, int32_t *origin,
                                          const li_classifier_results *results, uint32_t i);
int get_concept_match_li_classifier_result(uint32_t *first_token, uint32_t *last_token, uint32_t *first_char,
                                           uint32_t *last_char, uint32_t *sentence,
                                           const li_classifier_results *results, uint32_t i);
// Kept for callers that ask; a match has no entry list of its own: always 0.
uint32_t get_nb_entries_for_match_li_classifier_result(const li_classifier_results *results, uint32_t i);
uint32_t get_entry_id_classifier_result(const li_classifier_results *results, uint32_t i, uint32_t k);

// Per-thread scratch for callers without an object pool: the pool extraction borrows from.
struct li_classifier_engine {
    dt_engine *pool;   // owned
};
li_classifier_engine *init_li_classifier_engine();   // null when memory ran out
void rm_li_classifier_engine(li_classifier_engine *engine);   // null passes
