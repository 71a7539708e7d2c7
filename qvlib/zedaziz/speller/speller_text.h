// speller_text: checking and correcting running text with a thread speller and the caller's
// thread-speller engine, so that any number of threads spell at once over one shared speller.
// A word may be corrected by a predefined correction, by the white-space speller, by the
// finite-state speller, and by a context pattern that can replace several words with one
// phrase. Everything written lives in the caller's engine, pool and tables; the thread
// speller is only read. The query and multi-language spellers are the callers.
#pragma once

#include <cstdint>

struct d_string;
struct df_tab;
struct df2_tab;
struct dl_tab;
struct p_engine;
struct rspeller_result;
struct sent_info;
struct speller;
struct thread_speller;
struct thread_speller_engine;
struct tokenizer_o;

constexpr int32_t SPELLER_TEXT_RUN_END = 100000001;   // ends each corrected word's run of offsets
constexpr uint32_t SPELLER_TEXT_COST_ROOM = 100;       // costs of one word's suggestions, before growing
constexpr char SPELLER_TEXT_CORRECTION_SEPARATOR = ':';   // between the predefined corrections of a word

// ---------------------------------------------------------------- words
// 1 when word holds a decimal digit, else 0 (also for null).
int has_num(const char *word);
// 1 when the word is correct: in the accepted-word set, accepted by the white-space speller,
// or (with a finite-state speller) by the speller's whole word check over the engine's word
// engine; without an engine a temporary one is made for the call. The word's first byte may
// change during the check and is put back. 0 otherwise, for an empty word or a null argument.
int is_word_correct_thread_speller(char *word, const thread_speller *ts, thread_speller_engine *engine);
// 1 for a word with a digit when numbers is 0; else is_word_correct_thread_speller.
int is_word_correct_thread_speller_cond(char *word, const thread_speller *ts, thread_speller_engine *engine,
                                        int32_t numbers);
// Tokenizes text into si with tk (null: the speller's word tokenizer) and checks its
// tokens in order: a token shorter than min_word_length is incorrect only when the
// predefined phrases list it; a longer one goes through is_word_correct_thread_speller_cond
// with numbers. 0 at the first incorrect token; 1 otherwise (also for no token). 0 for a
// null argument or when there is no tokenizer.
int is_phrase_correct_thread_speller(const char *text, const thread_speller *ts, sent_info *si, tokenizer_o *tk,
                                     uint32_t min_word_length, int32_t numbers);

// ---------------------------------------------------------------- one word in its text
// The context check over the n (in *count) suggestions in out and offsets of the word
// text[start..end] (end inclusive): with a context matcher on sp, when n >= 2 or its
// context-match switch is on, the first suggestion for which a pattern of the matcher (or,
// when the matcher finds nothing, of sp's second classifier) covers the word's span among
// the words around it is moved to the front and *count becomes 1; none confirmed makes
// *count 0 under the switch and leaves it otherwise. A '/' inside a suggestion stands for a
// blank. With phrase given, a confirmed suggestion also gives the text the pattern covered
// (blanks between its words) and *first, *last the tokens it covered; otherwise (and
// whenever nothing is chosen) *first and *last are QV_NONE. The token walking the text is
// the engine's, made on first need. Scratch comes from pool (made for the call without).
void check_context_speller(d_string *out, dl_tab *offsets, const char *text, int32_t start, int32_t end,
                           uint32_t *count, int32_t *first, int32_t *last, d_string *phrase, const speller *sp,
                           p_engine *pool, thread_speller_engine *engine);
// The suggestions for the word text[start..end] (a '.' right after it goes with the word),
// laid out flat in out and offsets (offsets[n] past the last) with separator: the
// white-space speller's correction when it keeps the word's first letter, else the
// finite-state speller's with their costs (into costs when given) chosen among by
// check_context_speller. *first, *last and phrase as that check leaves them (QV_NONE when it
// did not choose). text is cut for the duration and comes back unchanged. The number of
// suggestions; 0, with out emptied, unless 0 <= start <= end < strlen(text), without an
// engine or for a null argument.
uint32_t correct_word_in_context_thread_speller(d_string *out, dl_tab *offsets, df_tab *costs, char separator,
                                                char *text, int32_t start, int32_t end, int32_t *first,
                                                int32_t *last, d_string *phrase, thread_speller *ts,
                                                thread_speller_engine *engine, p_engine *pool);

// ---------------------------------------------------------------- text
// The result tables, all written from their start. Per corrected word w: token_spans 2w,
// 2w + 1 its first token and the token after its last; char_spans 2w, 2w + 1 the start of
// its first token and the end of its last; nb_suggestions[w]; first_suggestion[w] the index
// in offsets of its first suggestion. Per suggestion: offsets its start in suggestions (each
// ended by a zero byte), each word's run ended by SPELLER_TEXT_RUN_END; costs (may be null)
// costs[w][j] of suggestion j of word w.
// Decides which tokens of si (cut from text) are incorrect and fills the tables with their
// corrections: a token shorter than min_word_length only when
// the predefined phrases list it; a token with a digit is correct unless the engine's
// accept-numbers flag is set; with suggest_all every other token is incorrect, else the
// word check decides over the engine. A listed token takes its predefined corrections;
// another is corrected in context (the confirmed phrase of a context pattern over several
// tokens when phrase is on) and, when it gets none, goes into rresult (when given) as a
// word without suggestion. unused is not read. The number of corrected words; 0 for a null
// argument or when memory ran out before the first.
uint32_t check_and_correct_all_words_in_context_thread_speller(dl_tab *token_spans, dl_tab *char_spans,
                                                               dl_tab *nb_suggestions, dl_tab *first_suggestion,
                                                               dl_tab *offsets, d_string *suggestions,
                                                               df2_tab *costs, sent_info *si, char *text,
                                                               thread_speller *ts, int32_t unused,
                                                               uint32_t min_word_length, int phrase,
                                                               int suggest_all, p_engine *pool,
                                                               thread_speller_engine *engine,
                                                               rspeller_result *rresult);
