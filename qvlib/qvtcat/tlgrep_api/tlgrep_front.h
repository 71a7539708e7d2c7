// tlgrep_front: the linguistic grep front ends. Each analyses every line of its input with
// match_analyze_tlgrep and prints each line's result with display_tlgrep_result; with the
// options' html set the input is first converted from HTML to text. Input and output are the
// caller's streams and paths; nothing goes to the standard streams.
#pragma once

#include <cstdint>
#include <cstdio>

struct tlgrep_context;
struct tlgrep_data;
struct tlgrep_engine;
struct tlgrep_result;

// Initial room for a whole input read before its HTML conversion.
constexpr uint64_t TLGREP_HTML_INPUT_ROOM = 500000;

// The lines of in (CR and LF removed), results printed on out. With html, all of in is read,
// converted (meta kept, no length limit) and cut at line feeds: a line feed at the start
// gives one empty line, a run of line feeds after a line is passed over. The total number of
// matches.
uint64_t match_analyze_file_tlgrep(FILE *out, FILE *in, tlgrep_result *result, const tlgrep_data *data,
                                   const tlgrep_context *context, tlgrep_engine *engine);
// Every file the list at list_path names (one a line), as "FILENAME: %s\n" and then its lines'
// results on out. A listed file that cannot be opened is passed over without a word. With
// html the whole file is converted with the options' meta and maxchar (0: no limit) and cut
// at line feeds and carriage returns as above. The total number of matches, 0 after
// "Unable to open %s." for the list.
uint64_t match_analyze_filelist_tlgrep(FILE *out, const char *list_path, tlgrep_result *result,
                                       const tlgrep_data *data, const tlgrep_context *context,
                                       tlgrep_engine *engine);
