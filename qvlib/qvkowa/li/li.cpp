// li: life cycle of the compiled rule set and its accessors.
#include "qvkowa/li/li.h"

#include <cstring>

#include "qvcl/clmatcher.h"
#include "qvkowa/li/li_trigset.h"
#include "qvkowa/li_classifier/li_classifier.h"
#include "qvkowa/pli/pli_prog.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/static_d_strings.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/light_concepts/light_concepts.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "zade/hash_long.h"
#include "zade/static_hash_long.h"
#include "zade/static_hash_string.h"

namespace {

// The first classifier, main then extensions in order, for which pick gives non-null.
template <class Pick> auto first_of_classifiers(const li *set, Pick pick) -> decltype(pick(set->main_classifier))
{
    // With set null there is nothing to ask, so getters built on this helper need no null test of
    // their own.
    if (set == nullptr)
        return nullptr;
    // A main classifier that lacks the part does not end the search. With a main one without a
    // tokenizer and a second extension that has one, the extension's is returned.
    if (set->main_classifier != nullptr)
        if (auto found = pick(set->main_classifier))
            return found;
    for (uint32_t i = 0; i < set->nb_extension_classifiers; i++)
        if (set->extension_classifiers[i] != nullptr)
            if (auto found = pick(set->extension_classifiers[i]))
                return found;
    return nullptr;
}

// The main classifier's, even when it lacks one; without a main one, the first extension's.
template <class Pick> auto main_else_extensions(const li *set, Pick pick) -> decltype(pick(set->main_classifier))
{
    if (set == nullptr)
        return nullptr;
    // Returns here whatever pick gives, null included, so a main classifier without the part hides
    // an extension that has it.
    if (set->main_classifier != nullptr)
        return pick(set->main_classifier);
    // The main classifier is null at this point, so the helper goes straight to the extensions.
    return first_of_classifiers(set, pick);
}

void release_trigsets(li_trigset **sets, uint32_t n, uint32_t owner)
{
    // The array test sits in the loop condition, so a null array with a nonzero n releases
    // nothing.
    for (uint32_t i = 0; sets != nullptr && i < n; i++)
        rm_li_trigset(sets[i], owner);
    // The array goes last, because the loop reads its entries.
    qv_free(sets);
}

void release_classifiers(li_classifier **classifiers, uint32_t n, int32_t owner)
{
    for (uint32_t i = 0; classifiers != nullptr && i < n; i++)
        rm_li_classifier(classifiers[i], owner);
    qv_free(classifiers);
}

}  // namespace

li *init_li()
{
    // Zero filling makes pointers null and counts 0, so rm_li can take a set that was only partly
    // filled. The owner is 0 too, until a holder sets it.
    auto *set = static_cast<li *>(qv_alloc0(sizeof(li)));
    if (set == nullptr)
        return nullptr;
    // Index 0 is a real field-name entry, so the zero fill cannot stand for "no entry" in these
    // two.
    set->default_fields_index = QV_NONE;
    set->ignore_fields_index = QV_NONE;
    return set;
}

void rm_li(li *set, uint32_t owner)
{
    // A call with another owner's tag leaves the set and its count untouched.
    if (set == nullptr || set->owner != owner)
        return;
    // Counts 0 and 1 both lead to freeing, so a new set goes at the first matching call. With
    // count 3, two calls lower it to 1 and the third frees.
    if (set->count > 1) {
        set->count--;
        return;
    }
    // The trigger sets take the unsigned owner, the other parts this signed form of the same tag.
    const auto tag = static_cast<int32_t>(owner);
    rm_alph_o(set->alphabet, tag);
    rm_light_concepts(set->light_extractor, tag);
    // The main and secondary classifiers are released under tag 0, as is the sentence tokenizer
    // below, while the extension and field classifiers go under the set's own tag.
    rm_li_classifier(set->main_classifier, 0);
    rm_li_classifier(set->secondary_classifier, 0);
    release_classifiers(set->extension_classifiers, set->nb_extension_classifiers, tag);
    for (uint32_t i = 0; set->extension_extractors != nullptr && i < set->nb_extension_extractors; i++)
        rm_concepts(set->extension_extractors[i], tag);
    qv_free(set->extension_extractors);
    release_trigsets(set->levels, set->nb_levels, owner);
    rm_li_trigset(set->late_trigset, owner);
    rm_li_trigset(set->every_level_trigset, owner);
    release_trigsets(set->second_levels, set->nb_second_levels, owner);
    rm_tokenizer_o(set->tokenizer, tag);
    rm_hntagger(set->tagger, tag);
    rm_concepts(set->extractor, tag);
    rm_static_d_strings(set->program_names, tag);
    rm_static_hash_string(set->program_index, tag);
    for (uint32_t i = 0; set->programs != nullptr && i < set->nb_programs; i++)
        rm_pli_prog(set->programs[i], tag);
    qv_free(set->programs);
    rm_hash_long(set->enabled_concepts, tag);
    free_dl_tab(set->token_type_labels);
    free_dl_tab(set->token_type_codes);
    rm_sentence_tkzo(set->sentence_tokenizer, 0);
    rm_static_hash_long(set->expanded_concepts, tag);
    qv_free(set->field_names);
    qv_free(set->field_name_offsets);
    release_classifiers(set->field_classifiers, set->nb_field_classifiers, tag);
    qv_free(set->field_classifier_ids);
    qv_free(set->predicate_offsets);
    qv_free(set->predicate_names);
    qv_free(set->concept_ids);
    qv_free(set->chains);
    qv_free(set->chain_starts);
    rm_static_hash_long(set->chain_index, tag);
    rm_static_hash_long(set->mapped_concepts, tag);
    rm_static_d_strings(set->rule_texts, tag);
    rm_clmatcher(set->synonyms, tag);
    // The set itself must go last, since the releases above read their pointers and counts from
    // it.
    qv_free(set);
}

alph_o *get_alph_li(const li *set) { return set == nullptr ? nullptr : set->alphabet; }

tokenizer_o *get_tkzo_li(const li *set)
{
    if (set != nullptr && set->tokenizer != nullptr)
        return set->tokenizer;
    // A main classifier without a tokenizer does not stop the search here, unlike in the tagger
    // and case getters.
    return first_of_classifiers(set, [](const li_classifier *c) { return c->tokenizer; });
}

sentence_tkzo *get_sentence_stkzo_li(const li *set)
{
    if (set != nullptr && set->sentence_tokenizer != nullptr)
        return set->sentence_tokenizer;
    return first_of_classifiers(set, [](const li_classifier *c) { return c->sentence_tokenizer; });
}

htagger *get_tagger_li(const li *set)
{
    // Extensions are not consulted: without a main classifier the result is null, where
    // get_htagger_from_li would go on to them.
    return set == nullptr || set->main_classifier == nullptr ? nullptr : set->main_classifier->tagger;
}

htagger *get_htagger_from_li(const li *set)
{
    return main_else_extensions(set, [](const li_classifier *c) { return c->tagger; });
}

u_htagger *get_uhtagger_li(const li *set)
{
    return main_else_extensions(set, [](const li_classifier *c) { return c->u_tagger; });
}

sentence_tkzo *get_para_stkzo_li(const li *set)
{
    return main_else_extensions(set, [](const li_classifier *c) { return c->paragraph_tokenizer; });
}

case_mapping *get_case_mapping_li(const li *set)
{
    return main_else_extensions(set, [](const li_classifier *c) { return c->case_mapping; });
}

case_semantic *get_case_semantic_li(const li *set)
{
    return main_else_extensions(set, [](const li_classifier *c) { return c->case_semantic; });
}

int is_cis_concept_match_li(const li *set, uint32_t concept_id)
{
    if (set == nullptr)
        return 0;
    // Just the result 1 counts as a match; another value moves on to the next classifier.
    if (is_cis_concept_li_classifier(set->main_classifier, concept_id) == 1 ||
        is_cis_concept_li_classifier(set->secondary_classifier, concept_id) == 1)
        return 1;
    for (uint32_t i = 0; i < set->nb_extension_classifiers; i++)
        if (is_cis_concept_li_classifier(set->extension_classifiers[i], concept_id) == 1)
            return 1;
    return 0;
}

uint32_t get_nb_cis_match_concepts_li(const li *set)
{
    if (set == nullptr)
        return 0;
    // The counts are summed without comparing ids, so a concept held by two classifiers counts
    // twice. A main one with 3, no secondary, and extensions with 2 and null give 5.
    uint32_t total = 0;
    for (const li_classifier *c : {set->main_classifier, set->secondary_classifier})
        total += c == nullptr ? 0 : c->nb_cis_concepts;
    for (uint32_t i = 0; i < set->nb_extension_classifiers; i++)
        total += set->extension_classifiers[i] == nullptr ? 0 : set->extension_classifiers[i]->nb_cis_concepts;
    return total;
}

const char *get_cis_marker_buff_li(const li *set)
{
    if (set == nullptr)
        return nullptr;
    // Without a main classifier just extension 0 is looked at. When that entry is null or has no
    // suffix the result is null, even if a later extension has one.
    const li_classifier *c = set->main_classifier;
    if (c == nullptr && set->nb_extension_classifiers > 0)
        c = set->extension_classifiers[0];
    return c == nullptr || c->cis_suffix == nullptr ? nullptr : get_buff_d_string(c->cis_suffix);
}

// The set's case tables may come from different classifiers: a view holding just the two
// lets the classifier's own case rules serve.
static li_classifier case_view(const li *set)
{
    // The view borrows both tables and lives on the caller's stack, so it is not released. Without
    // a main classifier the mapping may come from extension 0 and the semantics from extension 1.
    li_classifier view{};
    view.case_mapping = get_case_mapping_li(set);
    view.case_semantic = get_case_semantic_li(set);
    return view;
}

const char *tolower_match_string_li(d_string *out, const char *text, const li *set)
{
    if (out == nullptr || text == nullptr)
        return nullptr;
    const li_classifier view = case_view(set);
    if (tolower_match_string_li_classifier(out, text, &view) != 1)
        return nullptr;
    return get_buff_d_string(out);
}

int is_first_char_upper_li(const char *text, const li *set)
{
    if (text == nullptr)
        return 0;
    const li_classifier view = case_view(set);
    return is_first_char_upper_li_classifier(text, &view);
}

uint32_t get_nb_concepts_li(const li *set) { return set == nullptr ? 0 : set->nb_concepts; }

uint32_t get_nb_predicates_li(const li *set) { return set == nullptr ? 0 : set->nb_predicates; }

const char *get_ith_concept_name_li(d_string *out, uint32_t i, const li *set)
{
    if (out == nullptr || set == nullptr || i >= set->nb_concepts || set->alphabet == nullptr)
        return nullptr;
    // From here on the former text of out is gone, even when the name lookup fails and null is
    // returned.
    clear_d_string(out);
    if (getDString_alph_o(set->alphabet, out, set->concept_ids[i]) != 1)
        return nullptr;
    return get_buff_d_string(out);
}

const char *get_ith_predicate_name_li(d_string *out, uint32_t i, const li *set)
{
    if (set == nullptr || i >= set->nb_predicates)
        return nullptr;
    // The result points into the set's name buffer, not into out, so it must not be used after the
    // set is freed.
    const char *name = set->predicate_names + set->predicate_offsets[i];
    if (out != nullptr)
        strcpy_d_string(out, name);
    return name;
}

const char *get_ith_fieldname_li(uint32_t i, const li *set)
{
    if (set == nullptr || i >= set->nb_field_names)
        return nullptr;
    return set->field_names + set->field_name_offsets[i];
}

const char *get_fullpath_name_li(d_string *out, const char *name, const li *set)
{
    if (out == nullptr || name == nullptr || set == nullptr)
        return nullptr;
    // Clearing before the checks makes the early returns below give an empty text instead of what
    // out held before.
    clear_d_string(out);
    if (set->nb_chains == 0 || set->alphabet == nullptr || set->chain_index == nullptr)
        return get_buff_d_string(out);
    const uint32_t id = inString_alph_o(set->alphabet, name, nullptr);
    // Two lookups lead to the chain: name to alphabet id, then id to entry. Either may miss, and
    // the entry is checked against nb_chains before it indexes chain_starts.
    const uint32_t entry = id == QV_NONE ? QV_NONE : get_info_static_hash_long(static_cast<int32_t>(id), set->chain_index);
    if (entry == QV_NONE || entry >= set->nb_chains)
        return get_buff_d_string(out);
    d_string *part = init_d_string(32);
    // Lack of memory gives the same empty text as an unknown name, so a caller cannot tell the two
    // apart.
    if (part == nullptr)
        return get_buff_d_string(out);
    // Chains were checked on reading to end by QV_NONE inside the array.
    for (uint32_t k = set->chain_starts[entry]; k < set->chains_length && set->chains[k] != QV_NONE; k++) {
        clear_d_string(part);
        if (getDString_alph_o(set->alphabet, part, set->chains[k]) != 1)
            continue;
        // The separator goes before each id but the chain's first. Ids named "animal" and "dog",
        // then QV_NONE, give "animal/dog".
        if (k != set->chain_starts[entry])
            strcat_d_string(out, "/");
        strcat_d_string(out, get_buff_d_string(part));
    }
    free_d_string(part);
    return get_buff_d_string(out);
}

uint32_t get_mapped_concept_id_li(uint32_t concept_id, const li *set)
{
    if (set == nullptr || set->mapped_concepts == nullptr)
        return concept_id;
    const uint32_t mapped = get_info_static_hash_long(static_cast<int32_t>(concept_id), set->mapped_concepts);
    // A miss is not an error: the id is then reported under itself.
    return mapped == QV_NONE ? concept_id : mapped;
}

void set_synonym_list_tokenizer_li(li *set)
{
    if (set == nullptr || set->synonyms == nullptr)
        return;
    // Takes the tokenizer found at the time of the call, a classifier's if the set has none of its
    // own, so the set's tokenizer and classifiers must be in place first.
    tokenizer_o *tokenizer = get_tkzo_li(set);
    if (tokenizer != nullptr)
        set_tkzo_clmatcher(set->synonyms, tokenizer);   // raises the tokenizer's count
}
