// cont_result: the pattern matches found over one context while a question's pattern is
// walked, kept until they are handed to the question-answering result (qa_result.h). This
// is the least the index's contexts need of it: the matches in arrival order, with the
// document and context ordinal they were found in. Per engine: no locks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

constexpr uint32_t CONT_END_OF_IDS = 100000001;   // ends a term-id list

struct cont_match {
    int32_t score;                  // the walk's score of the match
    std::vector<uint32_t> output;   // the output term ids, without the end mark
    uint32_t start;                 // first formatted entry of the match
    uint32_t end;                   // entry where it ends
    int32_t relevancy2 = 0;         // the caller's second relevancy, shown by the dump
};

struct cont_result {
    uint32_t doc;                   // document of the context being matched
    uint32_t cid;                   // its context ordinal within the document
    std::vector<cont_match> matches;
    int32_t doc_weight = 0;         // weights the caller may set with the document and context
    int32_t context_weight = 0;
};

cont_result *init_cont_result();                  // an empty result; null when no memory
void rm_cont_result(cont_result *result);         // null passes
void clear_cont_result(cont_result *result);      // no matches; document and ordinal 0
// Records one match; output ends with CONT_END_OF_IDS. The third argument is the second
// relevancy, kept for the dump. 1, or 0 when no memory.
int add_match_cont_result(cont_result *result, int32_t score, int32_t unused, const uint32_t *output, uint32_t start,
                          uint32_t end);

// Debugging dump: "CONT_RESULT %d matches.\n", the document, context offset and weights,
// then per match "[%d(%d-%d)],w1=%d,w2=%d:" and "%d/" per output word id. 1, or 0 when the
// stream fails.
int display_cont_result(FILE *out, const cont_result *result);
