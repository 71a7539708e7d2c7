// trule: life cycle of the Thai tagger's rule holder. The holder is made empty by the build and
// freed with its tagger; its files and builder sit with the Thai tagging code.

#include "qvcjk/dtagger/thai_tagger.h"
#include "qvfs/core/fso.h"
#include "qvmemd/mem.h"
#include "qvstd/d_strings.h"

trule *init_trule()
{
    auto *rules = static_cast<trule *>(qv_alloc0(sizeof(trule)));
    if (rules == nullptr)
        return nullptr;
    rules->rule_strings = init_d_strings(10);
    if (rules->rule_strings == nullptr) {
        qv_free(rules);
        return nullptr;
    }
    return rules;
}

void free_trule(trule *rules)
{
    if (rules == nullptr)
        return;
    rm_fsobject(rules->rule_fso);
    rm_d_strings(rules->rule_strings, 0);
    qv_free(rules);
}
