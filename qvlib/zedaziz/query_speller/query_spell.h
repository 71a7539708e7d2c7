// query_spell: the spelling run of the query speller. It decides whether a query may be
// spelled (blocking bytes, host names), chooses the speller that serves it (a keyed
// dictionary speller, a special speller triggered by the first words, or the
// multi-language speller), and leaves per-word suggestions in the caller's result. The
// speller is only read: every thread brings its own context, engine and result.
#pragma once

#include <cstdint>

struct d_string;
struct query_speller;
struct query_speller_context;
struct query_speller_engine;
struct query_speller_result;
struct language_id;
struct thread_speller;

constexpr int QUERY_SPELL_MODE_SPELL = 0;     // suggestion lists; words corrected to themselves removed
constexpr int QUERY_SPELL_MODE_SUGGEST = 1;   // the spellers' suggestion form; nothing removed
constexpr uint32_t QUERY_SPELL_MIN_SPECIAL_WORD = 2;   // shortest word a special speller corrects

// ---------------------------------------------------------------- spelling a query
// Each gives the number of incorrect words in result (0 for a blocked or empty query).
// Character spans are byte offsets into query, end inclusive. The context may change: a
// thread-speller key makes its index the single active language.
uint32_t spell_query_query_speller(query_speller_result *result, const char *query, const query_speller *qs,
                                   query_speller_context *context, query_speller_engine *engine);
uint32_t suggest_correct_query_speller(query_speller_result *result, const char *query, const query_speller *qs,
                                       query_speller_context *context, query_speller_engine *engine);
uint32_t spell_query_query_speller_impl(query_speller_result *result, const char *query, const query_speller *qs,
                                        query_speller_context *context, query_speller_engine *engine, int mode);

// ---------------------------------------------------------------- other questions
// 1 when the phrase is correct or may not be spelled; 0 when a word is incorrect or no
// thread speller serves the context.
int is_correct_query_speller(const char *phrase, const query_speller *qs, query_speller_context *context,
                             query_speller_engine *engine);
// The language the multi-language speller's filter picks for text among the context's
// active languages; 0 without token or active list.
int32_t get_best_lg_query_speller(const char *text, const query_speller *qs, const query_speller_context *context,
                                  query_speller_engine *engine);
// Appends to out the query with each incorrect word replaced by its first suggestion
// (mode 0 spelling, else suggestion); the number of incorrect words.
uint32_t apply_top_suggestions_query_speller(d_string *out, const char *query, const query_speller *qs,
                                             query_speller_context *context, query_speller_engine *engine,
                                             int mode);
// The edit distance the chosen dictionary speller gives the two words; 0 without one.
float get_edit_distance_query_speller(const char *word, const char *other, const query_speller *qs,
                                      query_speller_context *context, query_speller_engine *engine);
language_id *get_language_id_query_speler(const query_speller *qs);   // borrowed, or null
// Spells text with that one thread speller into result (mode as above); the number of
// incorrect words.
uint32_t qs_check_and_correct_all_words_in_context_thread_speller(thread_speller *ts, const char *text,
                                                                  query_speller_result *result,
                                                                  query_speller_engine *engine, int mode);
// Checks and corrects a buffer with one thread speller: its words (cut from a copy
// lower-cased through the speller's accent table, words of at least 2 bytes, no phrases;
// every word gets suggestions when the context's correct-to-phrase setting is on) into
// result, whose query text becomes text when a word was corrected. The number corrected; 0
// without a finite-state speller.
uint32_t spell_buff_thread_speller(query_speller_result *result, const char *text, thread_speller *ts,
                                   const query_speller_context *context, query_speller_engine *engine);
// 1 when query may not be spelled: a byte of the context's blocking table, or (with URL
// blocking) a host name such as "example.com".
int is_blocked_query_speller(const char *query, const query_speller_context *context);
