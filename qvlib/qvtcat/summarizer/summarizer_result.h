// The summary result: the sentences one run selected, once, in document order, with their
// positions and weights; per summary id of the context the output positions it holds; the
// paragraph summaries, the keywords, and (through its working state) the positions of every
// sentence and paragraph of the document. Readers render one summary at a time: word
// compression or first-mention replacement, the character limit cut outside numbers, and
// white space reduced. A result belongs to one thread at a time.
#pragma once

#include <cstdint>

struct d_string;
struct d_strings;
struct df_tab;
struct dl_tab;
struct dl2_tab;
struct htagger_result;
struct summarizer;
struct summarizer_context;
struct summarizer_engine;
struct summarizer_internal;

struct summarizer_result {
    uint32_t count;                  // reference count, 0 at creation
    int32_t owner;                   // owner tag, 0 at creation
    uint32_t nb_sentences;           // selected sentences
    d_strings *texts;                // output text of each, by output position
    d_strings *infos;                // explanation strings (when the context asked)
    dl_tab *starts;                  // positions in the input text
    dl_tab *ends;                    // inclusive
    dl_tab *sentence_ids;            // number of each in the document
    dl_tab *weights;                 // weight of each
    uint32_t max_weight;             // largest selected weight other than 100000000
    dl2_tab *lists;                  // row l = context id l: column 0 the count, then output positions
    uint32_t nb_keywords;
    d_strings *keywords;
    dl_tab *keyword_counts;
    uint32_t nb_paragraph_summaries;
    d_strings *paragraph_texts;
    dl_tab *paragraph_starts;
    dl_tab *paragraph_ends;
    dl_tab *paragraph_weights;
    htagger_result *tagger_result;   // older path, created on demand (null until then)
    summarizer_internal *state;      // working state, created with the result
};

// Life cycle. init gives null only when memory ran out; rm follows the shared-object rule.
summarizer_result *init_summarizer_result();
void rm_summarizer_result(summarizer_result *result, int32_t owner);
void clear_summarizer_result(summarizer_result *result);  // no sentences, lists, keywords or paragraph summaries

// Rendering. Unknown ids raise "Improper id.\n" and render nothing (0).
uint32_t get_nb_sent_summarizer_result(uint32_t id, const summarizer_context *context,
                                       const summarizer_result *result);  // 0 for an unknown id
uint32_t get_summary_at_summarizer_result(d_strings *out, uint32_t id, const summarizer *sum,
                                          const summarizer_context *context, summarizer_engine *engine,
                                          summarizer_result *result);  // sentences written
// One text: per sentence, "[start-end]:" with the positions flag, the sentence, a line feed.
uint32_t get_string_summarizer_result(d_string *out, uint32_t id, const summarizer *sum,
                                      const summarizer_context *context, summarizer_engine *engine,
                                      summarizer_result *result);
// Each rendered sentence ended by NUL, one more NUL at the end.
uint32_t get_sentences_summarizer_result(d_string *out, uint32_t id, const summarizer *sum,
                                         const summarizer_context *context, summarizer_engine *engine,
                                         summarizer_result *result);
// As get_summary_at; positions (2k, 2k + 1) and weights / largest weight at k when given.
uint32_t get_summary_with_info_at_summarizer_result(d_strings *out, uint32_t id, dl_tab *positions,
                                                    df_tab *weights, const summarizer *sum,
                                                    const summarizer_context *context,
                                                    summarizer_engine *engine, summarizer_result *result);
// 100000000.0 for a forced sentence, else weight / (largest + 1); 0 when unknown or beyond.
float get_sentence_weight_summarizer_result(uint32_t id, uint32_t k, const summarizer_context *context,
                                            const summarizer_result *result);
// The k-th sentence's information into out (its text, borrowed), or null when unknown or beyond.
char *get_sentence_info_summarizer_result(d_string *out, uint32_t id, uint32_t k,
                                          const summarizer_context *context, const summarizer_result *result);

// Keywords and paragraph summaries. Strings are borrowed from the result.
d_strings *get_keywords_summarizer_result(uint32_t *count, const summarizer_result *result);
uint32_t get_nb_paragraph_summarizer_result(const summarizer_result *result);
// Text of paragraph summary index (borrowed) with positions and weight; null and zeros beyond.
char *get_top_sentence_summarizer_result(uint32_t *start, uint32_t *end, uint32_t *weight, uint32_t index,
                                         const summarizer_result *result);

// The whole document, through the working state.
uint32_t get_nb_sent_in_text_summarizer_result(const summarizer_result *result);
int get_sent_pos_in_text_summarizer_result(uint32_t *start, uint32_t *end, uint32_t index,
                                           const summarizer_result *result);  // 1, or 0 out of range
uint32_t get_nb_para_in_text_summarizer_result(const summarizer_result *result);
int get_para_pos_in_text_summarizer_result(uint32_t *start, uint32_t *end, uint32_t p,
                                           const summarizer_result *result);  // 1, or 0 out of range

// One sentence of a rendered summary: appends text to out, counting its characters into *used
// while *used < budget; at the budget it cuts (never inside a number, and a hyphen at the cut
// goes too), so the sentence is the last. Leading spaces skipped, white-space runs reduced to
// their first character. Returns 1 when cut.
int render_sentence_summarizer_result(d_string *out, const char *text, uint32_t *used, uint32_t budget);
