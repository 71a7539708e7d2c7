// li_builder: the rule-set builder's list of included extension rule sets.
#include "qvkowa/li_build/li_builder.h"

#include "qvkowa/li/eli.h"

li_builder *init_li_builder() { return new li_builder{}; }

void rm_li_builder(li_builder *builder, int32_t owner)
{
    if (builder == nullptr || builder->owner != owner)
        return;
    if (builder->count >= 2) {
        builder->count--;
        return;
    }
    for (eli *set : builder->extended)
        rm_eli(set, 0);
    delete builder;
}

int add_included_eli_li_builder(li_builder *builder, eli *set)
{
    if (builder == nullptr || set == nullptr)
        return 0;
    set->count++;
    builder->extended.push_back(set);
    return 1;
}

uint32_t get_nb_included_eli_li_builder(const li_builder *builder)
{
    return builder != nullptr ? static_cast<uint32_t>(builder->extended.size()) : 0;
}

eli *get_included_eli_li_builder(const li_builder *builder, uint32_t i)
{
    return builder != nullptr && i < builder->extended.size() ? builder->extended[i] : nullptr;
}
