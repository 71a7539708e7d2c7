// qa_result: the answer candidates of one question, filled context by context by the
// index's pattern walk and ranked into answers afterwards. This is the least the index
// needs of it so far: candidates with their score and words, each with its occurrences in
// a list set; ranking belongs to the question-answering search. Per engine: no locks.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

struct cont_result;
struct list_set;
struct qa_pattern_data;   // the question's pattern settings, owned by the question side
struct tis_router;        // the question router

constexpr uint32_t QA_RESULT_END_OF_IDS = 100000001;   // ends a candidate's word ids

// One occurrence of a candidate, as the list set stores it (record width 12 bytes).
struct qa_occurrence {
    uint32_t doc;        // document
    uint32_t position;   // context ordinal within the document
    int32_t score;       // best score of the candidate's matches there
};
constexpr uint32_t QA_OCCURRENCE_WIDTH = 12;

struct qa_result {
    uint32_t nb_candidates;
    uint32_t record_width;                        // bytes of one occurrence record
    std::vector<int32_t> scores;                  // per candidate
    std::vector<std::vector<uint32_t>> ids;       // per candidate, ended by QA_RESULT_END_OF_IDS
    list_set *occurrences;                        // per candidate, one list of occurrence records
    std::map<std::vector<uint32_t>, uint32_t> by_ids;   // candidate of each word list
};

qa_result *init_qa_result();               // an empty result; null when no memory
void rm_qa_result(qa_result *result);      // null passes
void clear_qa_result(qa_result *result);   // no candidates

// Adds the matches of one context to the result; they stay in matches, for the walk's
// caller to read, until it is cleared. A match whose output is empty names no answer and
// is dropped; the others count once per context for each distinct output, with the best of
// their scores (compared as unsigned values, as answers are ranked). A new output becomes
// a candidate; a candidate's score is the best of its occurrences'. pattern and router
// are kept for the full interface and not read. 1, or 0 when no memory (what was added so
// far stays).
int flush_cont_result_qa_result(qa_result *result, const cont_result *matches, const qa_pattern_data *pattern,
                                const tis_router *router);

// A candidate's occurrences in the order they were added; their number (0 for a candidate
// beyond the result).
uint32_t get_occurrences_qa_result(const qa_result *result, uint32_t candidate, std::vector<qa_occurrence> *out);
