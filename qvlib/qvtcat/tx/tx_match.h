// tx_match: the entry of text matching. Prepares the text, builds the word maps and, when the
// pattern data has level automata, the text automaton; lets every match source fill one
// match table, prunes it and fills the result. Pattern data and options are only read; all
// writable state is the caller's engine and result.
#pragma once

#include <cstdint>
#include <cstdio>

struct hash_string;
struct tx_context;
struct tx_data;
struct tx_engine;
struct tx_input;
struct tx_result;

// The number of matches in result (0 for a null text). input may be null (no category set).
uint32_t match_analyze_tx_with_conditional(tx_result *result, const char *text, tx_input *input,
                                           const tx_data *data, const tx_context *context, tx_engine *engine);
uint32_t match_analyze_tx_new(tx_result *result, const char *text, const tx_data *data, const tx_context *context,
                              tx_engine *engine, void *unused);
uint32_t match_analyze_tx(tx_result *result, const char *text, const tx_data *data, const tx_context *context,
                          tx_engine *engine, void *unused);
// Each line of in matched and printed with display_tx_result to out; the number of lines.
uint64_t match_stream_tx(FILE *out, FILE *in, tx_result *result, const tx_data *data, const tx_context *context,
                         tx_engine *engine);
// The same over standard input (the front end of the pattern tools).
uint64_t match_file_tx(FILE *out, void *unused, tx_result *result, const tx_data *data, const tx_context *context,
                       tx_engine *engine);
uint64_t match_file_tx_new(FILE *out, void *unused, tx_result *result, const tx_data *data,
                           const tx_context *context, tx_engine *engine);
// Empties table and adds every short pattern name with its id as information. 1, or 0.
int tx_patterns_to_hash_string(hash_string *table, const tx_data *data);
