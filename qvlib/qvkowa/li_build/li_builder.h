// li_builder: the least form of the rule-set builder, only as much as the classifier
// builder reads: the extension rule sets the project includes. The full builder takes its
// place; callers go through the operations below, not the fields.
#pragma once

#include <cstdint>
#include <vector>

struct eli;

struct li_builder {
    int32_t owner;   // owner tag, 0 at creation
    uint32_t count;  // use count, 0 at creation
    std::vector<eli *> included;   // each holding one use
};

// Life cycle. rm_ does nothing unless owner matches; at a use count of 2 or more it lowers
// the count, else releases every included rule set and the record. Null passes.
li_builder *init_li_builder();
void rm_li_builder(li_builder *builder, int32_t owner);

// Includes an extension rule set, taking one use; 1, or 0 for a null argument.
int add_included_eli_li_builder(li_builder *builder, eli *set);
uint32_t get_nb_included_eli_li_builder(const li_builder *builder);          // 0 for null
eli *get_included_eli_li_builder(const li_builder *builder, uint32_t i);     // borrowed; null out of range
