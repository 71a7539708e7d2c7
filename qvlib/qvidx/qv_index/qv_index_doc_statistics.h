// Per-document counters of a build, cleared at each document.
#pragma once

#include <cstdint>

struct qv_index_doc_statistics {
    int32_t nb_tokens;      // tokens of the document
    int32_t nb_new_words;   // words the document brought to the build
};

qv_index_doc_statistics *init_qv_index_doc_statistics();
void clear_qv_index_doc_statistics(qv_index_doc_statistics *stats);
void free_qv_index_doc_statistics(qv_index_doc_statistics *stats);
