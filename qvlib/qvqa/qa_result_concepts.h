// qa_result_concepts: the concepts part of a question-answering result. This is the least
// the index's contexts need of it so far: the concept occurrences, kept in arrival order.
// The concept trees, entity counts, mentions and sorting belong to the question-answering
// library that will own this record; until then the header stands alone.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct concepts;
struct qql_query;
struct stree;

// Owns a pruned type tree; frees it with rm_stree.
struct qa_stree_free {
    void operator()(stree *tree) const;
};

constexpr uint32_t QA_END_OF_IDS = 100000001;   // ends a term-id list

struct qa_concept_match {
    uint32_t symbol;              // term id of the concept's name
    std::string symbol_text;      // that name
    std::vector<uint32_t> ids;    // term ids of its tokens
    uint32_t doc;                 // document
    uint32_t cid;                 // context ordinal within it
};

// One cell of the ranking: two position arguments and an index (a type or a value).
struct qa_concept_cell {
    uint32_t first;
    uint32_t second;
    uint32_t index;
};

struct qa_result_concepts {
    std::vector<qa_concept_match> matches;   // the match log, in arrival order
    // Filled by sort_qa_result_concepts, by type index (types in order of first match, then
    // the tree's types not matched) and by value index (values in order of first match).
    std::vector<std::string> type_names;             // without a trailing "_"
    std::vector<uint32_t> type_matches;              // matches per type
    std::vector<std::vector<uint32_t>> values;       // each value's word ids
    std::vector<uint32_t> value_matches;             // matches per value
    std::vector<std::vector<qa_concept_cell>> value_cells;   // per value: (b, a, type) per match
    std::vector<std::vector<qa_concept_cell>> type_cells;    // per type: (b, a, value) per top value
    std::vector<uint32_t> top_values;                // best first
    std::vector<uint32_t> direct;                    // per type: top values found under it
    std::vector<uint64_t> aggregated;                // per type: the sum over its children of their
                                                     // direct and aggregated counts
    std::vector<uint32_t> children_with_matches;     // per type: children with a direct count
    std::vector<uint8_t> selected_types;             // 1: kept by the ranking
    std::vector<uint8_t> selected_values;            // 1: a value found under a kept type
    std::unique_ptr<stree, qa_stree_free> pruned;    // the type tree cut to the kept types
    const stree *source_tree = nullptr;              // the tree of the last ranking (borrowed)
};

// A new record (null when no memory); rm_ frees it (owner is not read; null passes); clear_
// empties the log and the ranking.
qa_result_concepts *init_qa_result_concepts();
void rm_qa_result_concepts(qa_result_concepts *concepts, int32_t owner);
void clear_qa_result_concepts(qa_result_concepts *concepts);

// The concept type tree of an extractor: node 0 is the root "ROOT"; with hierarchy tables
// every concept sits at its path through its parents there (an empty level of a full name
// is no node), without them under the root by its full name, else its short name. A node's
// name is the concept's short name. A new tree (rm_stree frees it), or null when no memory.
stree *type_tree_from_concepts_qa_result_concepts(const concepts *extractor);

// Ranks the recorded matches: the query's max_entities values with most matches (20 when 0
// or below; the earlier value wins a tie), each counting once for every type it was found
// under; types by name along the tree (node names; types of the tree not matched join with
// no count), walked depth first from its root: a node's direct count is its number of top
// values, and a parent's aggregated count is the sum over its children of their aggregated
// plus direct counts; the max_concepts types (10 when 0 or below) with most top values are
// selected, a type without one never; the pruned tree keeps the root and every other node
// that is selected or has more than one child with a direct count, under its nearest kept
// ancestor; a value under a selected type is selected. tree and query may be null (no walk;
// default limits). 1, or 0 when no memory.
int sort_qa_result_concepts(qa_result_concepts *concepts, const stree *tree, const qql_query *query);
// The selection order of two counts: negative when x ranks before y (a higher count).
int cmp_by_count_qa_result_concepts(uint32_t x, uint32_t y);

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
