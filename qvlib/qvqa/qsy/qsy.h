// qsy: question syntax analysis. Turns a question into the material the router builds its
// query from: the content words with their morphological equivalents, the question pattern
// it opens with (as a concept name) and its synonym-dictionary parse. The analyser is
// loaded once from a resource directory and shared read-only; each thread analyses with
// its own qsy_engine into its own qsy_result.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

struct classifier_engine;
struct clmatcher;
struct d_string;
struct dl_tab;
struct language_pkg;
struct language_pkg_context;
struct language_pkg_mem_engine;
struct hquery;
struct syndic;
struct syndic_engine;
struct syndic_result;
struct tis_action;
struct tokenizer_o;

constexpr int32_t QSY_TOKENIZER_TYPE = 8872393;   // file type of DIR/tkzo.bin

struct qsy_context {
    int32_t count = 0;
    int32_t owner = 0;
    int32_t from = 0;
    int32_t to = 5;
};

qsy_context *init_qsy_context();
void rm_qsy_context(qsy_context *context, int32_t owner);   // frees at once when owner matches
void set_fromto_qsy_context(qsy_context *context, int32_t from, int32_t to);

struct qsy {
    int32_t count = 0;
    int32_t owner = 0;
    int32_t noise_loaded = 0;
    std::unordered_set<std::string> noise;
    tokenizer_o *tokenizer = nullptr;            // one use held
    int32_t has_patterns = 0;                    // 1 when qpattern.cm was loaded
    clmatcher *patterns = nullptr;               // one use held, or null
    language_pkg *tlp = nullptr;                 // one use held, or null
    language_pkg_context *tlp_context = nullptr; // one use held, or null
    syndic *dic = nullptr;                       // set by the router, one use held, or null
    qsy_context *context = nullptr;
};

// The analyser of DIR (noise list DIR/NAME.noise required). Null, with the reason on the
// diagnostic hook, when the noise list cannot be read, DIR/tkzo.bin is not a tokenizer
// file ("Unknown file type in tkzo.bin\n") or memory ran out.
qsy *load_qsy(const char *dir, const char *name);
// Nothing unless owner matches; above one use drops one; else frees every component.
void rm_qsy(qsy *q, int32_t owner);
// Attaches the synonym dictionary, taking one use (a new dictionary, count 0, thus passes to
// the analyser; a host that keeps releasing it holds its own use first); the previous one
// is released; null detaches.
void set_syndic_qsy(qsy *q, syndic *dic);

// Compiles DIR/NAME.qpattern into DIR/qpattern.cm (name first). 1 whether or not the
// pattern file was there; 0 only when the tokenizer file is of a wrong type or the
// matcher could not be built or written (the reason on the diagnostic hook).
int build_qsy(const char *name, const char *dir);

// The keyword analysis: entry 0.. in question order, each a plain word (with its
// morphological equivalents after it) or the concept of the question's pattern.
struct qsy_match_result {
    int32_t count = 0;
    int32_t owner = 0;
    int32_t nb_entries = 0;
    std::vector<uint8_t> kinds;                        // 0 plain word, 1 concept
    std::vector<std::vector<std::string>> strings;    // column 0 the word or concept name
};

qsy_match_result *init_qsy_match_result();
void rm_qsy_match_result(qsy_match_result *mr, int32_t owner);
void reset_qsy_match_result(qsy_match_result *mr);
int add_plain_word_qsy_match_result(qsy_match_result *mr, const char *word);   // the entry's index
// The info text is cut in place at its first comma; the entry's index.
int add_concept_qsy_match_result(qsy_match_result *mr, char *info);
int add_equivalent_qsy_match_result(qsy_match_result *mr, int32_t entry, const char *text);   // 1, 0 off range
int is_plain_match_result(const qsy_match_result *mr, int32_t entry);   // 1 for a plain word
const char *get_plain_word_match_result(const qsy_match_result *mr, int32_t entry);     // null off range
const char *get_concept_qsy_match_result(const qsy_match_result *mr, int32_t entry);    // null off range
int32_t nb_equi_match_result(const qsy_match_result *mr, int32_t entry);   // the word itself counted
const char *get_equi_match_result(const qsy_match_result *mr, int32_t entry, int32_t k);   // null off range

struct qsy_result {
    int32_t count = 0;
    int32_t owner = 0;
    qsy_match_result *match = nullptr;
    syndic_result *syn = nullptr;
    int32_t nb_terms = 0;
    std::string terms;                       // kept words, each ended by a NUL
    // The older passage-query path:
    int32_t nb_patterns = 0;                 // pattern matches
    std::vector<int32_t> pattern_positions;  // first and last byte of each match, in pairs
    std::string lowered;                     // the lower-cased question
    std::string pattern_infos;               // infos of the matches, each ended by a NUL
};

qsy_result *init_qsy_result();
void rm_qsy_result(qsy_result *r, int32_t owner);
void print_qsy_result(const qsy_result *r);   // does nothing

struct qsy_engine {
    int32_t count = 0;
    int32_t owner = 0;
    language_pkg_mem_engine *tlp_engine = nullptr;   // made on first use
    const language_pkg *tlp_engine_pkg = nullptr;    // the package it was made for
    syndic_engine *syn = nullptr;
    classifier_engine *matching = nullptr;
    dl_tab *word_bounds = nullptr;
    dl_tab *char_bounds = nullptr;
    d_string *infos = nullptr;
    d_string *equivalents = nullptr;
    std::string lowered;                 // the lower-cased question
    std::string joined;                  // its tokens joined by '/'
    std::vector<int32_t> joined_tokens;  // per word of joined, the token it came from
    std::vector<std::string> tokens;     // the tokens of the question
};

qsy_engine *init_qsy_engine();
// An engine that analysed with an analyser's language package is released before that analyser.
void rm_qsy_engine(qsy_engine *engine, int32_t owner);
qsy_result *get_result_qsy_engine(qsy_engine *engine);   // a new empty result
void release_result_qsy_engine(qsy_engine *engine, qsy_result *result);

// 1 when the synonym dictionary parsed the question into result->syn; 0 without one.
int analyze_qsy_new2(qsy_result *result, const char *question, const qsy *q, qsy_engine *engine);
// The keyword analysis into result->match: 1 (also for a question without tokens), 0 when
// no question pattern matches.
int keyword_analyze_qsy_new2(qsy_result *result, const char *question, const qsy *q, qsy_engine *engine);
// For an action of kind 1 ("1" as its value), the equivalence classes of the synonym parse. 1.
int qsy_action_to_qql0(void *ignored, const tis_action *action, qsy_result *result, const qsy *q,
                       qsy_engine *engine);

// ---------------------------------------------------------------- older passage-query path
// The question's words without noise into result->terms: the pattern matches are cut out
// of the lower-cased question (analyze_qsy puts the first match's concept name in its
// place) and their infos kept in result->pattern_infos. 1.
int keyword_analyze_qsy(qsy_result *result, const char *question, const qsy *q, qsy_engine *engine);
int analyze_qsy(qsy_result *result, const char *question, const qsy *q, qsy_engine *engine);
// From pos on, out takes the VALUE of every line "KEY,VALUE" of CDIR/CNAME.concepts whose KEY
// is the first pattern info up to its first comma, in file order; a missing file adds
// nothing. The new length of out.
size_t match_qpattern(void *ignored, std::string &out, const qsy_result *result, size_t pos,
                      const char *concepts_dir, const char *concepts_name);
// The passage-query text of a question into out. Mode 0: "PLUS_TERMS:" with the terms
// joined by ",", "\nWEIGHT_TERMS:\nPAT: " and the pattern's concepts-file values; other
// modes the terms of analyze_qsy joined by blanks. The number of terms, 0 on failure.
int32_t to_tcx_txt_qsy(std::string &out, const char *question, const qsy *q, qsy_engine *engine,
                       const char *concepts_dir, const char *concepts_name, int mode);
// The mode-0 text compiled into query (preprocess_hquery), an empty pattern line left out;
// the number of terms.
int32_t to_tcx_qsy(hquery *query, const char *question, const qsy *q, qsy_engine *engine, const char *concepts_dir,
                   const char *concepts_name);
