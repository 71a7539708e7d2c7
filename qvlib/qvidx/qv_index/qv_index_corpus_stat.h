// Corpus statistics of an on-disk build: per-word-number document and occurrence counts and
// the number of chunks (which is how the merge knows how many global files to read).
//
// File P.cstat (little-endian int32):
//    2309839 | N | N document frequencies | td_width | has_occ (0 or 1)
//    | [N occurrence counts when has_occ is 1] | nb_chunks
#pragma once

#include <cstdint>
#include <cstdio>

struct dl_tab;

constexpr int32_t QV_INDEX_CORPUS_STAT_MAGIC = 2309839;

struct qv_index_corpus_stat {
    int32_t nb_words;   // N
    dl_tab *df;         // document frequency of word numbers 0 .. N - 1
    int32_t td_width;
    int32_t has_occ;
    dl_tab *occ;        // occurrences of word numbers 0 .. N - 1 (has_occ 1), else null
    int32_t nb_chunks;
};

qv_index_corpus_stat *init_qv_index_corpus_stat();   // empty: N 0, both tables null
void rm_qv_index_corpus_stat(qv_index_corpus_stat *stat);   // tables present, then the record
int write_qv_index_corpus_stat(FILE *file, const qv_index_corpus_stat *stat);   // 1 or 0
// "<prefix>.cstat" staged; "Unable to open %s.\n" and 0 on failure.
int save_qv_index_corpus_stat(const char *prefix, const qv_index_corpus_stat *stat);
// Null after raising "ADD MESSAGE.\n" (another first word) or
// "Truncated or corrupt corpus statistics.\n".
qv_index_corpus_stat *read_qv_index_corpus_stat(FILE *file);
// "<prefix>.cstat"; "Unable to open %s.\n" and null when it cannot be opened.
qv_index_corpus_stat *load_qv_index_corpus_stat(const char *prefix);
