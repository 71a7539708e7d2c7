// qql_result: the answers of one question-answering request, ranked, each with the documents
// that support it. This is the least the reply writer needs of it so far; the tables,
// filling from the answer candidates and the text forms belong to the question-answering
// library that will own this record. Until then the header stands alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qvqa/qa_result_concepts.h"

struct qql_answer_doc {
    uint32_t relevance = 0;
    std::string info;         // the document's information text
    std::string url;          // its first line is the URL
    std::string context;      // the passage that holds the answer
};

struct qql_answer {
    uint32_t number = 0;      // candidate number
    uint32_t score = 0;
    std::string text;         // lower-case answer
    uint32_t nb_docs_found = 0;
    std::vector<qql_answer_doc> docs;   // the documents listed
};

struct qql_result {
    int32_t nb_answers_found = 0;
    uint32_t best_score = 0;
    std::vector<qql_answer> answers;    // the answers listed
    std::string debug;
    qa_result_concepts concepts;
};

inline qql_result *init_qql_result()
{
    return new qql_result();
}
inline void clear_qql_result(qql_result *r)
{
    *r = qql_result();
}
inline void rm_qql_result(qql_result *r, int32_t /*owner*/)
{
    delete r;
}
