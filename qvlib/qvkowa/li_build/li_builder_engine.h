// li_builder_engine: the scratch of one build, handed to every step that needs temporary
// strings or working tables. One per build; never shared between threads.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

struct dt_engine;
struct eli;
struct li_parse_rule_idata;
struct li_rule;
struct li_term_scratch;
struct li_trigger;

constexpr uint32_t LI_BUILDER_ENGINE_NB_TRIGGERS = 4;

struct li_builder_engine {
    int32_t owner;    // owner tag, 0 at creation
    uint32_t count;   // use count, 0 at creation
    li_rule *rule;                                        // the rule compiler's rule record
    li_trigger *triggers[LI_BUILDER_ENGINE_NB_TRIGGERS];  // the rule compiler's working triggers
    dt_engine *pool;   // scratch d_string and tables, borrowed and returned by each operation
    li_parse_rule_idata *parse;   // the operator grammar's parse record; null until it sets one
    void (*rm_parse)(li_parse_rule_idata *parse);   // how to release parse; set with it
    li_term_scratch *terms;   // the string compilers' scratch; null until they make it
    void (*rm_terms)(li_term_scratch *terms);   // how to release terms; set with it
    // Scratch of the rule compiler.
    std::vector<int32_t> tab1, tab2, tab3;
    std::vector<std::string> strings1, strings2;
    // "%p_%d" (extended rule set, its field id) -> the builder's field id.
    std::unordered_map<std::string, uint32_t> extended_fields;
    // Template substitution: parameter letter -> argument letter.
    std::map<uint32_t, uint32_t> substitution;
    uint32_t nb_substitutions;
    // Further scratch and stacks of the rule compiler.
    std::vector<int32_t> tab4, tab5;
    std::vector<uint32_t> stack1, stack2;
    std::string text1, text2;
};

// Life cycle. init_ gives null only when memory ran out; rm_ does nothing unless owner
// matches, lowers a use count of 2 or more, else frees everything. Null passes.
li_builder_engine *init_li_builder_engine();
void rm_li_builder_engine(li_builder_engine *engine, int32_t owner);

// The builder's field id for an extended rule set's field id, or 100000000 when unmapped.
// 100000000 as field id raises "Invalid field id in li trigger translation".
uint32_t get_mapped_eli_field_id_li_builder_engine(const li_builder_engine *engine, const eli *set, uint32_t field_id);
// Records the mapping read back by get_mapped_; 1.
int set_mapped_eli_field_id_li_builder_engine(li_builder_engine *engine, const eli *set, uint32_t field_id,
                                              uint32_t builder_field_id);
