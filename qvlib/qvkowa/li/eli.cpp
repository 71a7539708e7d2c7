// eli: the extension rule set's list of classifiers.
#include "qvkowa/li/eli.h"

#include "qvkowa/li_classifier/li_classifier.h"

eli *init_eli() { return new eli{}; }

void rm_eli(eli *set, int32_t owner)
{
    if (set == nullptr || set->owner != owner)
        return;
    if (set->count >= 2) {
        set->count--;
        return;
    }
    for (li_classifier *c : set->classifiers)
        rm_li_classifier(c, 0);
    delete set;
}

int add_classifier_eli(eli *set, li_classifier *classifier)
{
    if (set == nullptr || classifier == nullptr)
        return 0;
    classifier->count++;
    set->classifiers.push_back(classifier);
    return 1;
}

uint32_t get_nb_classifiers_eli(const eli *set)
{
    return set != nullptr ? static_cast<uint32_t>(set->classifiers.size()) : 0;
}

li_classifier *get_classifier_eli(const eli *set, uint32_t i)
{
    return set != nullptr && i < set->classifiers.size() ? set->classifiers[i] : nullptr;
}
