// tqx_display: matches shown as one annotated line. The words of the text are joined by
// "/" and each match gets a marker "SKIP<k>/<name>_/" before its first word, k being the
// number of "/"-separated items that follow and belong to it (its words, plus two for every
// marker of another match inside it). For the words New, York, is, big with CITY over 0-1
// and STATE over 1: SKIP4/CITY_/New/SKIP1/STATE_/York/is/big.
#pragma once

#include <cstdint>
#include <cstdio>

struct concepts;
struct concepts_result;
struct d_string;
struct d_strings;
struct dl_tab;
struct li;
struct li_result;
struct tokenizer_o;
struct tx_context;
struct tx_data;
struct tx_engine;
struct tx_result;

// One match: its first and last word (inclusive) and its index.
struct tqx_span {
    int32_t first;
    int32_t last;
    uint32_t index;
};

// By first word, then last word, then index, all as unsigned numbers; qsort form.
int compare_tqx(const void *a, const void *b);

// out emptied and filled with the line of text (cut by tokenizer) and match_count matches:
// first and last words in starts and ends, names in names, all indexed by match. Matches
// starting past the last word are not written. 1, or 0 when memory ran out.
int tqx_ds_display(d_string *out, const char *text, uint32_t match_count, const dl_tab *starts, const dl_tab *ends,
                   const d_strings *names, tokenizer_o *tokenizer);
// The matches of a matcher result over text, named by the pattern data, cut by the pattern
// data's tokenizer; the context is not used.
int tqx_ds_display_tx_result(d_string *out, const char *text, const tx_result *result, const tx_context *context,
                             const tx_data *data);
// The concepts of an extraction over text, named by their types, cut by the tokenizer of
// the extractor's pattern data (none when it carries none).
int tqx_ds_display_concepts_result(d_string *out, const char *text, const concepts_result *result,
                                   const concepts *extractor);
// The concepts of a rule-language match over text, named by their concept names, cut by the
// rule set's tokenizer.
int tqx_ds_display_li_result(d_string *out, const char *text, const li_result *result, const li *rules);
// That line and a newline on stream; 1, or 0 when it could not be made or written.
int tqx_display_tx_result(FILE *stream, const char *text, const tx_result *result, const tx_context *context,
                          const tx_data *data);

// Each line of input (its line end removed) matched and its annotated line written to
// stream. The number of lines, or -1 once a write failed (the run stops there).
int64_t tqx_match_stream_tx(FILE *stream, FILE *input, tx_result *result, const tx_data *data,
                            const tx_context *context, tx_engine *engine);
// The flat-file stream: every line copied; the lines between a "__TEXT" line and a
// "__ENDTEXT" line are matched, and after "__ENDTEXT" come "__TXTEXT", their annotated lines
// joined with nothing between them, and "__ENDTXTEXT". Lines read, or -1 on a failed write.
int64_t tqx_match_flatstream_tx(FILE *stream, FILE *input, tx_result *result, const tx_data *data,
                                const tx_context *context, tx_engine *engine);
// The same two over standard input.
int64_t tqx_match_file_tx(FILE *stream, void *ignored, tx_result *result, const tx_data *data,
                          const tx_context *context, tx_engine *engine);
int64_t tqx_match_flatfile_tx(FILE *stream, void *ignored, tx_result *result, const tx_data *data,
                              const tx_context *context, tx_engine *engine);
