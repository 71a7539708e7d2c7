// qa_result_concepts: the concepts part of a question-answering result. This is the least
// the index's contexts need of it so far: the concept occurrences, kept in arrival order.
// The concept trees, entity counts, mentions and sorting belong to the question-answering
// library that will own this record; until then the header stands alone.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

constexpr uint32_t QA_END_OF_IDS = 100000001;   // ends a term-id list

struct qa_concept_match {
    uint32_t symbol;              // term id of the concept's name
    std::string symbol_text;      // that name
    std::vector<uint32_t> ids;    // term ids of its tokens
    uint32_t doc;                 // document
    uint32_t cid;                 // context ordinal within it
};

struct qa_result_concepts {
    std::vector<qa_concept_match> matches;
};

// Match counts of the concepts recorded so far (count_qa_result_concepts).
struct qa_concept_counts {
    std::map<std::vector<uint32_t>, uint32_t> per_value;   // matches of each value (its term ids)
    std::map<uint32_t, uint32_t> per_type;                 // matches of each type (its name's term id)
};

// Counts every match once for its value and once for its type. 1, or 0 when no memory.
int count_qa_result_concepts(const qa_result_concepts *concepts, qa_concept_counts *out);

// Aggregated counts over a type tree: parent[t] is the parent of type t (a type id not in the
// map is a root). A type's aggregated count is its own direct count plus the sum of its
// children's aggregated counts. A cycle in parent is cut. 1, or 0 when no memory.
int aggregate_counts_qa_result_concepts(const std::map<uint32_t, uint32_t> &direct,
                                        const std::map<uint32_t, uint32_t> &parent,
                                        std::map<uint32_t, uint64_t> *aggregated);

// Records one concept occurrence; ids end with QA_END_OF_IDS. 1.
inline int add_concept_match_qa_result_concepts(qa_result_concepts *concepts, uint32_t symbol,
                                                const char *symbol_text, const uint32_t *ids, uint32_t doc,
                                                uint32_t cid)
{
    qa_concept_match match{symbol, symbol_text != nullptr ? symbol_text : "", {}, doc, cid};
    for (const uint32_t *id = ids; *id != QA_END_OF_IDS; id++)
        match.ids.push_back(*id);
    concepts->matches.push_back(std::move(match));
    return 1;
}

// The ranking of the concepts of a question's passages (rank_qa_result_concepts).
struct qa_concept_ranking {
    std::vector<std::vector<uint32_t>> top_values;   // best first
    std::vector<uint32_t> top_counts;                // their match counts
    std::map<uint32_t, uint32_t> type_counts;        // per type: top values found under it
    std::map<uint32_t, std::string> type_names;      // per type: its name without a trailing "_"
    std::vector<uint32_t> selected_types;            // most top values first
};

// Ranks: the max_values values with most matches (20 when 0 or below; the value seen first
// wins a tie), each top value counting once for every type it was found under, and the
// max_types types with most top values (10 when 0 or below; first seen wins a tie). 1, or 0
// when no memory.
int rank_qa_result_concepts(const qa_result_concepts *concepts, int32_t max_values, int32_t max_types,
                            qa_concept_ranking *out);
