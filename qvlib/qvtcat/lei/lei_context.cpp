// Extraction options: the concept options the engine's extractor runs with, the sentence
// and history switches, and default argument values by concept name.
#include <cstring>
#include <initializer_list>

#include "qvmemd/mem.h"
#include "qvtcat/concepts/concepts_context.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/lei/lei_d_stream.h"
#include "zade/at_val.h"

namespace {

constexpr uint32_t kDefaultPriority = 10;

// Facts take their arguments from the typed concepts; these two only fill gaps.
bool set_concept_options(concepts_context *options)
{
    set_default_priority_concepts_context(options, kDefaultPriority);
    set_case_insensitive_concepts_context(options, 0);
    return set_priority_concepts_context(options, "POSSIBLY_MISSING", 0) == 1 &&
           set_priority_concepts_context(options, "NOUNPHRASE", 0) == 1 &&
           set_format_concepts_context(options, "text") == 1 && set_match_type_concepts_context(options, 0) == 1;
}

}  // namespace

lei_context *init_lei_context(int flag)
{
    auto *options = static_cast<lei_context *>(qv_alloc0(sizeof(lei_context)));
    if (options == nullptr)
        return nullptr;
    // A new concept options record comes with the one use this record holds.
    bool ok = (options->concepts_context = init_concepts_context()) != nullptr &&
              set_concept_options(options->concepts_context);
    if (ok && flag == 0) {
        ok = (options->history_context = init_lei_context(1)) != nullptr &&
             (options->default_concepts = init_at_val()) != nullptr;
        if (options->history_context != nullptr)
            options->history_context->count++;
        if (options->default_concepts != nullptr)
            options->default_concepts->count++;
    }
    if (!ok) {
        rm_lei_context(options, 0);
        return nullptr;
    }
    return options;
}

void rm_lei_context(lei_context *options, int32_t owner)
{
    if (!last_use_lei(options, owner))
        return;
    rm_concepts_context(options->concepts_context, owner);
    rm_lei_context(options->history_context, owner);
    rm_at_val(options->default_concepts, owner);
    qv_free(options);
}

void clear_lei_context(lei_context *options)
{
    if (options == nullptr)
        return;
    options->has_default_concepts = 0;
    if (options->default_concepts != nullptr)
        clear_at_val(options->default_concepts);
}

void set_no_sentence_tk_lei_context(lei_context *options, int flag)
{
    if (options != nullptr)
        options->no_sentence_tk = static_cast<uint32_t>(flag);
}

void set_do_history_lei_context(lei_context *options, int flag)
{
    if (options != nullptr)
        options->do_history = static_cast<uint32_t>(flag);
}

void restore_lei_context(lei_context *to, const lei_context *from)
{
    if (to != nullptr && from != nullptr)
        to->no_sentence_tk = from->no_sentence_tk;
}

int set_default_concept_lei_context(lei_context *options, const char *concept_name, const char *value)
{
    // Options made for the name history have no map to hold defaults.
    if (options == nullptr || options->default_concepts == nullptr)
        return 0;
    options->has_default_concepts = 1;
    return set_info_at_val(options->default_concepts, concept_name, value);
}

int get_default_concept_lei_context(d_string *value, const char *concept_name, const lei_context *options)
{
    if (options == nullptr || options->has_default_concepts == 0 || options->default_concepts == nullptr)
        return 0;
    return get_info_at_val(value, concept_name, options->default_concepts);
}

int is_history_concept_lei_context(const char *concept_name, const lei_context *)
{
    if (concept_name == nullptr)
        return 0;
    for (const char *name : {"PERSON", "NHUM", "COMP"})
        if (std::strcmp(concept_name, name) == 0)
            return 1;
    return 0;
}
