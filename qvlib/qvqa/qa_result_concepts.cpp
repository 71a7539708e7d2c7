// qa_result_concepts: match counts of the concepts found in a question's passages.
#include "qvqa/qa_result_concepts.h"

#include <algorithm>
#include <new>
#include <set>

// Each match counts once in both tables. Two matches with the same ids but different symbols give
// that value 2 and each symbol 1. After a failure the tables may hold part of the counts.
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
            // Stops the climb when the parent links form a loop, and keeps a type from receiving
            // the same count twice. If types 7 and 8 have direct counts 3 and 2 and share the
            // parent 9, which has 1 of its own, 9 ends with 6.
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
        // Types known only from the parent links get an entry of 0; sums already made are left as
        // they are.
        for (const auto &[type, up] : parent) {
            aggregated->try_emplace(type, 0);
            aggregated->try_emplace(up, 0);
        }
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return 1;
}

int rank_qa_result_concepts(const qa_result_concepts *concepts, int32_t max_values, int32_t max_types,
                            qa_concept_ranking *out)
{
    try {
        *out = qa_concept_ranking{};
        // Values and types in order of first appearance, with their counts.
        std::map<std::vector<uint32_t>, size_t> value_index;
        // Points at the keys of value_index, which stay in place while the map grows.
        std::vector<const std::vector<uint32_t> *> values;
        std::vector<uint32_t> value_counts;
        std::vector<std::set<uint32_t>> value_types;
        std::map<uint32_t, size_t> type_index;
        std::vector<uint32_t> types;
        for (const qa_concept_match &m : concepts->matches) {
            auto [at, added] = value_index.emplace(m.ids, values.size());
            if (added) {
                values.push_back(&at->first);
                value_counts.push_back(0);
                value_types.emplace_back();
            }
            value_counts[at->second]++;
            // A set, so a type repeated for the same value counts once for it later.
            value_types[at->second].insert(m.symbol);
            if (type_index.emplace(m.symbol, types.size()).second) {
                types.push_back(m.symbol);
                // The name comes from the type's first match, less one trailing underscore.
                std::string name = m.symbol_text;
                if (!name.empty() && name.back() == '_')
                    name.pop_back();
                out->type_names[m.symbol] = std::move(name);
                // Entered at 0 so that a type with no value among the top ones still has a count
                // to sort by.
                out->type_counts[m.symbol] = 0;
            }
        }
        std::vector<size_t> order(values.size());
        for (size_t i = 0; i < order.size(); i++)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return value_counts[a] > value_counts[b]; });
        // A limit of 0 or below means the default of 20 values; the types below default to 10 in
        // the same way.
        const size_t k = std::min<size_t>(order.size(), max_values > 0 ? size_t(max_values) : 20);
        for (size_t r = 0; r < k; r++) {
            out->top_values.push_back(*values[order[r]]);
            out->top_counts.push_back(value_counts[order[r]]);
            // A type's count is the number of top values it occurs with, not of its matches: one
            // top value matched nine times under a type adds 1.
            for (uint32_t type : value_types[order[r]])
                out->type_counts[type]++;
        }
        // Starting from first appearance, the stable sort keeps that order among types with equal
        // counts.
        std::vector<uint32_t> by_count = types;
        std::stable_sort(by_count.begin(), by_count.end(),
                         [&](uint32_t a, uint32_t b) { return out->type_counts[a] > out->type_counts[b]; });
        by_count.resize(std::min<size_t>(by_count.size(), max_types > 0 ? size_t(max_types) : 10));
        out->selected_types = std::move(by_count);
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return 1;
}
