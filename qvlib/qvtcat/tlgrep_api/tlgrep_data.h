// tlgrep_data: the linguistic grep service's data, options and per-thread scratch. The data
// is a grammar compiled twice, as a search automaton and as a recursive transition network
// that parses each match, with the word tagger and lexical syntax it was compiled for; or
// else a wrapper around compiled text-analysis pattern data, whose matching the
// text-analysis matcher does. Data is read-only once built or loaded and serves any number of
// threads; each thread brings its own tlgrep_context, tlgrep_engine and tlgrep_result
// (tlgrep_result.h). Matching and printing are in tlgrep_match.h and tlgrep_front.h.
#pragma once

#include <cstdint>
#include <cstdio>

struct classifier_engine;
struct clmatcher;
struct fso;
struct p_engine;
struct rtn;
struct tag_engine;
struct tx_context;
struct tx_data;
struct tx_engine;
struct tx_result;
struct wtagger;

constexpr int32_t TLGREP_DATA_TYPE = 2938738;              // record type and stand-alone file type
constexpr int32_t TLGREP_DATA_VERSION = 2;                 // with the semantic matcher slot
constexpr int32_t TLGREP_DATA_SEMANTIC_MARKER = 3402938;   // a semantic matcher follows
constexpr int32_t TLGREP_DATA_ABSENT = 100000000;          // no semantic matcher

struct tlgrep_data {
    int32_t ref_count;              // use count; 0 after creation
    int32_t owner;                  // owner tag; 0 after creation
    wtagger *tagger;                // one use: dictionary, tokenizer and tag alphabet of the grammar
    fso *lex_syntax;                // one use: the grammar's lexical notation to internal labels
    fso *pattern;                   // one use: the grammar flattened, determinised, minimised
    clmatcher *semantic_matcher;    // one use, or null: entries added to the text as semantic words
    struct rtn *rtn;                       // one use: the grammar as a network, parses each match
    struct tx_data *tx_data;               // one use, or null; when set, the only field used
};

struct tlgrep_context {
    int32_t ref_count;              // use count
    int32_t owner;                  // owner tag
    int32_t use_tagging;            // 0: 1 tags the text lattice with the data's tagger first
    int32_t analyze;                // 1: parse each match, record its analysis and tree
    int32_t full_analysis;          // 1: also the full analysis (numbered brackets)
    int32_t longest_match;          // 1: keep only the longest matches
    int32_t html;                   // 0: the front ends convert their input from HTML first
    int32_t meta;                   // 0: keep meta keywords and descriptions in that conversion
    int32_t show_analysis;          // 0: the printer writes ...
    int32_t show_range;             //    word and character spans
    int32_t show_full_analysis;     //    the full analysis
    int32_t show_string;            //    the matched text
    int32_t show_result_nb;         //    the number of matches
    struct tx_context *tx_context;         // one use: options of delegated matching
    int32_t maxchar;                // 0: longest HTML conversion of the file-list front end (0: none)
};

struct tlgrep_engine {
    int32_t ref_count;
    int32_t owner;
    struct tag_engine *tag_engine;                 // owned
    struct classifier_engine *classifier_engine;   // owned
    struct tx_result *tx_result;                   // owned
    struct tx_engine *tx_engine;                   // owned
};

// ---------------------------------------------------------------- data
tlgrep_data *init_tlgrep_data();   // every field zero or null; null without memory
// New data from the grammar file (rules "*HEAD = ..." with root rule head root), holding one
// use each of tagger, lexical syntax and semantic matcher (may be null). Null after
// "[qvtcat/tlgrep_api/tlgrep_data,94,build_tlgrep_data] error 0.\nUnable to open %s.\n" or
// the grammar compiler's own errors.
tlgrep_data *build_tlgrep_data(wtagger *tagger, fso *lex_syntax, clmatcher *semantic_matcher,
                               const char *grammar_path, const char *root);
// Nothing unless owner matches; with two uses or more drops one; otherwise releases the
// wrapped tx_data alone, or else tagger, automata, network and semantic matcher, then frees.
void rm_tlgrep_data(tlgrep_data *data, int32_t owner);
// Switches dash gluing on for the tokenizer of the tagger's dictionary (wrapped data: of its
// word tagger; nothing without one). Another tokenizer kind than the grammar tokenizer:
// "Dashes and HTML modification cannot be applied on this type of tokenization\n" and no change.
void set_glue_dashes_tlgrep_data(tlgrep_data *data);
int load_from_pieces_tlgrep_data();   // 0
void rm_lgrep_data();                 // nothing

// ---------------------------------------------------------------- files
// Record layout (little-endian int32): 2938738, version 2, the tagger (write_wtagger), the
// lexical syntax and the pattern (each its automaton stream form), the network (write_rtn),
// then 3402938 and the semantic matcher (write_clmatcher) or 100000000. Version 1 ends after
// the network. 1, or 0 on a write error or for data that wraps a tx_data or lacks a part.
int write_tlgrep_data(FILE *file, const tlgrep_data *data);
// A new record (count 0, one use of each part), or null after "Incorrect data type",
// "Unknown version" (each after its "[qvtcat/tlgrep_api/tlgrep_data_io,%d,read_tlgrep_data]
// error 0.\n" line), a part's reader's error or the truncation error.
tlgrep_data *read_tlgrep_data(FILE *file);
// The file: header (version not looked at) and a type 2938738 record, or the file of a
// tx_data (type 39287383), which the new data wraps. Null after "Unable to open %s.",
// "Unknown file type in %s." or the record reader's errors; the file is closed.
tlgrep_data *load_tlgrep_data(const char *path);
// Writes the file load_tlgrep_data reads (header version 1): the record, or for wrapped data
// the tx_data's file. 1 when written and closed without error.
int save_tlgrep_data(const char *path, const tlgrep_data *data);

// ---------------------------------------------------------------- options
// New options with the values of the record's comments, tx_context with tagging 0,
// analysis 0 and nonoverlapping 1; null without memory.
tlgrep_context *init_tlgrep_context();
// New options; for wrapped data tx_context is the data's own text-analysis options
// (get_from_data_tx_context) with use_priorities 0, tagging 0, analysis 0, nonoverlapping 1.
tlgrep_context *get_from_data_tlgrep_context(const tlgrep_data *data);
// Nothing unless owner matches; below two uses releases tx_context (with its own owner tag)
// and frees, else drops one.
void rm_tlgrep_context(tlgrep_context *context, int32_t owner);
void set_longest_match_tlgrep_context(tlgrep_context *context, int32_t value);
void set_analyze_tlgrep_context(tlgrep_context *context, int32_t value);
void set_show_analysis_tlgrep_context(tlgrep_context *context, int32_t value);
void set_show_range_tlgrep_context(tlgrep_context *context, int32_t value);
// Sets show_full_analysis, full_analysis and analyze together.
void set_show_full_analysis_tlgrep_context(tlgrep_context *context, int32_t value);
void set_show_string_tlgrep_context(tlgrep_context *context, int32_t value);
void set_show_result_nb_tlgrep_context(tlgrep_context *context, int32_t value);
void set_html_tlgrep_context(tlgrep_context *context, int32_t value);
void set_maxchar_tlgrep_context(tlgrep_context *context, int32_t value);
int32_t get_maxchar_tlgrep_context(const tlgrep_context *context);
// meta = 1 and the reserved_a word of tx_context = 1.
void set_meta_keywords_tlgrep_context(tlgrep_context *context);
int32_t use_meta_tlgrep_context(const tlgrep_context *context);   // meta
// Accepted and without effect: use_tagging stays as it is.
void set_use_tagging_tlgrep_context(tlgrep_context *context, int32_t value);
void set_glue_hyphens_tlgrep_context(tlgrep_context *context, int32_t value);

// ---------------------------------------------------------------- engine
tlgrep_engine *init_tlgrep_engine();   // its four scratch objects made; null without memory
// Nothing unless owner matches; below two uses releases the four (each with its own owner
// tag) and frees, else drops one.
void rm_tlgrep_engine(tlgrep_engine *engine, int32_t owner);
p_engine *get_p_engine_tlgrep_engine(const tlgrep_engine *engine);   // the tag engine's path pool
