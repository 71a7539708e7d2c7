// eli: the least form of an extension rule set, only as much as a rule-set builder's
// classifier flags read: the classifiers the extension carries. The full record takes its
// place; callers go through the operations below, not the fields.
#pragma once

#include <cstdint>
#include <vector>

struct li_classifier;

struct eli {
    int32_t owner;   // owner tag, 0 at creation
    uint32_t count;  // use count, 0 at creation
    std::vector<li_classifier *> classifiers;   // each holding one use
};

// Life cycle. rm_ does nothing unless owner matches; at a use count of 2 or more it lowers
// the count, else releases every classifier and the record. Null passes.
eli *init_eli();
void rm_eli(eli *set, int32_t owner);

// Appends a classifier, taking one use; 1, or 0 for a null argument.
int add_classifier_eli(eli *set, li_classifier *classifier);
uint32_t get_nb_classifiers_eli(const eli *set);                   // 0 for null
li_classifier *get_classifier_eli(const eli *set, uint32_t i);    // borrowed; null out of range
