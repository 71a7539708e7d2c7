// qa_result_concepts: match counts of the concepts found in a question's passages.
#include "qvqa/qa_result_concepts.h"

#include <new>
#include <set>

int count_qa_result_concepts(const qa_result_concepts *concepts, qa_concept_counts *out)
{
    try {
        out->per_value.clear();
        out->per_type.clear();
        for (const qa_concept_match &m : concepts->matches) {
            out->per_value[m.ids]++;
            out->per_type[m.symbol]++;
        }
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return 1;
}

int aggregate_counts_qa_result_concepts(const std::map<uint32_t, uint32_t> &direct,
                                        const std::map<uint32_t, uint32_t> &parent,
                                        std::map<uint32_t, uint64_t> *aggregated)
{
    try {
        aggregated->clear();
        // Every type's direct count goes to itself and each ancestor once, so a parent holds
        // the sum over all its children, not the last child's figure.
        for (const auto &[type, count] : direct) {
            std::set<uint32_t> seen;
            uint32_t at = type;
            while (seen.insert(at).second) {
                (*aggregated)[at] += count;
                auto up = parent.find(at);
                if (up == parent.end())
                    break;
                at = up->second;
            }
        }
        for (const auto &[type, up] : parent) {
            aggregated->try_emplace(type, 0);
            aggregated->try_emplace(up, 0);
        }
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return 1;
}
