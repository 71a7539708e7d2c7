// q_cluster: the frame of predefined clusters of query words. Each word of a cluster gets a
// value from its share of the cluster's documents, and a text whose words were broken at
// line ends is rebuilt with a dictionary automaton. The predefined-cluster file has no
// settled layout: its line parser and the document and word functions are placeholders
// with fixed answers, so the loader yields no cluster; a cluster is made from its counts.
#pragma once

#include <cstdint>

struct d_string;
struct d_strings;
struct df_tab;
struct dl_tab;
struct fso;

constexpr float Q_CLUSTER_WORD_THRESHOLD = 0.2f;   // the share whose word value is 1

struct q_cluster {
    int32_t nb_docs;          // documents of the cluster
    int32_t nb_words;         // words of the cluster
    dl_tab *word_doc_counts;  // per word: the documents holding it, 0 .. nb_docs
    df_tab *word_shares;      // per word, by apply_cluster_q_cluster: count / nb_docs
    df_tab *word_values;      // per word, by apply_cluster_q_cluster: get_word_value(share, 0.2)
    fso *dictionary;          // deterministic word dictionary for reconst_text, or null; borrowed
};

// ---------------------------------------------------------------- life cycle
// Always null: the predefined-cluster record has no settled form.
q_cluster *init_q_cluster();
// A cluster of nb_docs documents and nb_words words with their document counts (nb_words
// values; may be null when nb_words is 0), no dictionary. Null after "Inconsistent cluster
// counts." when a number is negative, a count exceeds nb_docs or words come without
// documents; null when memory ran out.
q_cluster *init_counts_q_cluster(int32_t nb_docs, int32_t nb_words, const int32_t *word_doc_counts);
void rm_q_cluster(q_cluster *c);   // its tables and the record, not the dictionary; null passes

// ---------------------------------------------------------------- predefined clusters
// Placeholders of the file's parts: every line is accepted (1) with no words (words cleared
// and *nb_words 0, each when given); a document gets no number (QV_NONE); a word is not
// stored (1).
int parse_predef_q_cluster(const char *line, d_strings *words, uint32_t *nb_words);
uint32_t add_doc_q_cluster(q_cluster *c, const char *name);
int add_word_to_doc_q_cluster(q_cluster *c, uint32_t doc, const char *word);
// Reads path ("rb") line by line: each accepted line becomes a document holding its parsed
// words. The cluster of init_q_cluster after that (so for now null); null, nothing
// reported, when the file cannot be opened.
q_cluster *load_from_predef_q_cluster(const char *path);

// ---------------------------------------------------------------- word values
// Each word's share (its document count over the cluster's, as floats) and value into
// word_shares and word_values. 0 for a null cluster or one without words, or when memory
// ran out; else 1.
int apply_cluster_q_cluster(q_cluster *c);
// 1 - (share - threshold) / (1 - threshold) in double precision, as a float; 1 when share
// equals threshold or either is NaN. Shares below the threshold give values above 1.
float get_word_value(float share, float threshold);

// ---------------------------------------------------------------- text rebuilding
// text into out with words broken at line ends joined: a run of ASCII letters followed by
// a CR or LF (and one more CR or LF) and more letters is joined to them when holder's
// dictionary knows the joined word, the line break then dropped; otherwise the bytes stay
// as they are. Other bytes are copied. out is NUL-terminated. 1, or 0 when out or text is
// null or out could not grow. A null holder or dictionary knows no word.
int reconst_text(d_string *out, const char *text, const q_cluster *holder);
