// mdic_alg_eval: how well each operator of a rule-based stemmer conflates words, measured
// against a morphological dictionary over a corpus: two words one operator gives the same
// stem are a correct conflation when the dictionary gives them the same root. Intermediate
// files sit beside the corpus list and are left in place; results go to the output sink.
#pragma once

#include <cstdint>

struct hash_string;
struct mdic;
struct mdic_alg;
struct tokenizer_o;

constexpr uint32_t MDIC_ALG_POS_BUCKETS = 1237;   // buckets of the part-of-speech set read by the configuration

// Counts of one group line "stem,word:count,word:count...": over every ordered pair of two
// different items, correct when the first analyses' roots agree (a word the dictionary does
// not know is its own root). Frequencies do not weigh the pairs.
struct mdic_alg_conflations {
    uint64_t correct;
    uint64_t incorrect;
};
mdic_alg_conflations count_conflations_mdic_alg(const char *group_line, const mdic *md);

// The histogram of a sorted token file: for each run of equal lines (empty ones skipped)
// whose word has an analysis with a tag in pos (the text after ':' up to '.', ',' or the
// end), "run-length word\n". 1, or 0 after "%s: cannot open file\n" or a write error (code 0).
int build_histo(const char *histo_path, const char *sorted_path, const mdic *md, const hash_string *pos);

// The evaluation over the files listed (one path a line) in corpus_list: its tokens into
// "<list>.tok", sorted into ".sorted", the histogram ".histo", then for each operator the
// files ".tmp2", ".tmp5", ".tmp6" and on the output sink "RESULTS FOR OPERATOR %d <%s>\n"
// and the correct and incorrect conflation counts. 0 when it ran; -1 (raised, code 0) when
// an object is missing or a file cannot be opened, sorted or written.
int compute_stats_mdic_alg(const mdic_alg *alg, const mdic *md, tokenizer_o *tk, const hash_string *pos,
                           const char *corpus_list);
// Reads the evaluation configuration: lines "MDIC_ALG:path" (the operator file), "MDIC:path",
// "TKZO:path" and "POS:path" (tags one a line), other lines ignored; then the evaluation.
// 0 when it ran; -1 after "%s: cannot open configuration file\n", "%s: no %s line\n" (the
// missing key), a named file that cannot be read, or the evaluation's errors (code 0).
// Deliberately -1, not 0, for a configuration that cannot be opened: 0 already means it ran.
int compute_stats_conf_mdic_alg(const char *config_path, const char *corpus_list);
