// qa_result_concepts: the concepts part of a question-answering result. This is the least
// the index's contexts need of it so far: the concept occurrences, kept in arrival order.
// The concept trees, entity counts, mentions and sorting belong to the question-answering
// library that will own this record; until then the header stands alone.
#pragma once

#include <cstdint>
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
