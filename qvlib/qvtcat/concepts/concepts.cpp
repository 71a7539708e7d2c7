// The concept extractor record: life cycle, names, access to the pattern data and the
// setters used while an extractor is set up.
#include "qvtcat/concepts/concepts.h"

#include <atomic>
#include <cstring>

#include "qvcl/chmap.h"
#include "qvcl/clmatcher.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/shared_uses.h"
#include "qvstd/static_d_strings.h"
#include "qvstd/static_dl2_tab.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtcat/concepts/concepts_context.h"
#include "qvtcat/concepts/concepts_subtree.h"
#include "qvtcat/mcatobj/mcatobj.h"
#include "qvtcat/mcatrules/mcat_concept_matcher.h"
#include "qvtcat/mcatrules/mcat_matcher.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/hash_string.h"
#include "zade/static_hash_string.h"

namespace {

// The concept matchers the categoriser was stored without get this extractor back. They
// borrow it: the extractor owns the categoriser, so a use taken back would be a cycle that
// no release ever breaks. A matcher the build attached to this extractor gives its use back.
void attach_borrowed_concepts(mcat_concept_matcher *matcher, concepts *extractor)
{
    if (matcher == nullptr || (matcher->concept_extractor != nullptr && matcher->concept_extractor != extractor))
        return;
    if (matcher->concept_extractor == extractor && matcher->extractor_borrowed == 0 && extractor->ref_count > 0)
        extractor->ref_count--;
    matcher->concept_extractor = extractor;
    matcher->extractor_borrowed = 1;
}

// The name at offset, or null for a concept without one or an offset outside the names
// (a damaged table must not lead a reader past the buffer).
const char *name_at_concepts(const concepts *extractor, const dl_tab *offsets, uint32_t id)
{
    if (offsets == nullptr || extractor->names == nullptr)
        return nullptr;
    const auto at = static_cast<uint32_t>(get_at_dl_tab(offsets, id));
    if (at == CONCEPTS_NO_NAME || at >= last_c_d_string(extractor->names))
        return nullptr;
    return get_buff_d_string(extractor->names) + at;
}

int copy_name_concepts(d_string *out, uint32_t id, const concepts *extractor, const dl_tab *offsets)
{
    if (id >= extractor->nb_concepts) {
        QV_RAISE(QV_ERR_ERROR, "Concept ID is out of bounds\n");
        return 0;
    }
    const char *name = name_at_concepts(extractor, offsets, id);
    if (name == nullptr)
        return 0;
    return strcpy_d_string(out, name) != 0 ? 1 : 0;
}

void release_metadata_concepts(concepts *extractor)
{
    for (static_d_strings *column :
         {extractor->meta_description, extractor->meta_unique_concept_id, extractor->meta_comments,
          extractor->meta_related_links, extractor->meta_author, extractor->meta_creation_date,
          extractor->meta_modification_date, extractor->meta_rule_status, extractor->meta_query,
          extractor->meta_thesaurus})
        rm_static_d_strings(column, 0);
}

// Where the next appended name goes: just past the last concept's short name.
uint64_t next_name_position_concepts(const concepts *extractor)
{
    if (extractor->nb_concepts == 0)
        return last_c_d_string(extractor->names);
    const char *last = name_at_concepts(extractor, extractor->name_offsets, extractor->nb_concepts - 1);
    if (last == nullptr)
        return last_c_d_string(extractor->names);
    return static_cast<uint64_t>(last - get_buff_d_string(extractor->names)) + strlen(last) + 1;
}

// The id of a configured concept by full or short name, QV_NONE when unknown.
uint32_t configured_id_concepts(const concepts *extractor, const char *name)
{
    const uint32_t id = get_info_static_hash_string(name, extractor->concept_ids);
    return id < extractor->nb_concepts ? id : QV_NONE;
}

}  // namespace

uint64_t next_serial_concepts()
{
    static std::atomic<uint64_t> next_serial{1};
    return next_serial.fetch_add(1, std::memory_order_relaxed);
}

concepts *init_concepts()
{
    auto *extractor = static_cast<concepts *>(qv_alloc0(sizeof(concepts)));
    if (extractor != nullptr)
        extractor->serial = next_serial_concepts();
    return extractor;
}

void reattach_relation_matchers_concepts(concepts *extractor)
{
    mcatrules *rules = extractor != nullptr && extractor->relations_mcatobj != nullptr
                           ? extractor->relations_mcatobj->rules
                           : nullptr;
    if (rules == nullptr)
        return;
    if (rules->matchers != nullptr) {
        const uint32_t slots = nb_slots_mcatrules(rules);
        for (uint32_t slot = 0; slot < slots; slot++)
            if (rules->matchers[slot] != nullptr)
                attach_borrowed_concepts(rules->matchers[slot]->concept_matcher, extractor);
    }
    // The document-wide matcher is stored without its extractor as well.
    attach_borrowed_concepts(rules->concept_matcher, extractor);
}

concepts *hntagger_to_concepts(hntagger *tagger)
{
    concepts *extractor = init_concepts();
    if (extractor == nullptr)
        return nullptr;
    extractor->hntagger = tagger;
    if (tagger != nullptr)
        tagger->count++;
    return extractor;
}

void use_concepts(concepts *extractor)
{
    // Engines built per request on several threads share one loaded extractor.
    if (extractor != nullptr)
        take_shared_use(extractor->ref_count);
}

void rm_concepts(concepts *extractor, int32_t owner)
{
    // A rebuilt extractor (owner -1) lies in its image: only its image calls release it,
    // whatever owner a caller names.
    if (extractor == nullptr || extractor->owner != owner || extractor->owner == -1)
        return;
    if (!drop_shared_use(extractor->ref_count, true))
        return;
    if (extractor->hntagger != nullptr) {
        rm_hntagger(extractor->hntagger, owner);
    } else {
        free_d_string(extractor->names);
        free_dl_tab(extractor->full_name_offsets);
        free_dl_tab(extractor->name_offsets);
        rm_hash_string(extractor->relations, 0);   // a build shares them with its parsed configuration
        free_d_string(extractor->relation_arguments);
        rm_hash_string(extractor->levels, 0);
        if (extractor->concept_children != nullptr) {
            rm_static_dl2_tab(extractor->concept_children, 0);
            rm_static_hash_string(extractor->concept_ids, 0);
        }
        rm_tx_data(extractor->tx, 0);
        rm_mcatobj(extractor->restricted_mcatobj, 0);
        rm_mcatobj(extractor->relations_mcatobj, 0);
    }
    rm_concepts_context(extractor->saved_context, 0);
    release_metadata_concepts(extractor);
    rm_clmatcher(extractor->synonym_list, 0);
    qv_free(extractor);
}

uint32_t get_nb_concepts(const concepts *extractor)
{
    return extractor != nullptr ? extractor->nb_concepts : 0;
}

int get_str_concepts(d_string *out, uint32_t id, const concepts *extractor)
{
    return copy_name_concepts(out, id, extractor, extractor->name_offsets);
}

// Older files carry no full names; their short names are all there is then.
int get_full_str_concepts(d_string *out, uint32_t id, const concepts *extractor)
{
    const dl_tab *offsets = extractor->full_name_offsets != nullptr ? extractor->full_name_offsets
                                                                    : extractor->name_offsets;
    return copy_name_concepts(out, id, extractor, offsets);
}

// The short names are read where they lie, so the listing needs no scratch string.
int to_string_concepts(d_string *out, const concepts *extractor, concepts_engine *engine)
{
    (void)engine;
    clear_d_string(out);
    if (extractor == nullptr)
        return 1;
    if (append_sprintf_d_string(out, "NB_CONCEPTS=%d\n", static_cast<int>(extractor->nb_concepts)) == 0)
        return 0;
    for (uint32_t id = 0; id < extractor->nb_concepts; id++) {
        const char *name = name_at_concepts(extractor, extractor->name_offsets, id);
        if (name == nullptr)
            name = "";
        // An extractor without relations (they are optional) lists every concept as 0.
        const int relation =
            extractor->relations != nullptr && get_info_hash_string(name, extractor->relations) != QV_NONE ? 1 : 0;
        if (append_sprintf_d_string(out, "CONCEPT=%s:%d\n", name, relation) == 0)
            return 0;
    }
    return 1;
}

tx_data *get_tx_concepts(const concepts *extractor)
{
    return extractor->tx;
}

tokenizer_o *get_tokenizer_from_concepts(const concepts *extractor)
{
    if (extractor == nullptr || extractor->tx == nullptr)
        return nullptr;
    if (extractor->tx->tokenizer != nullptr)
        return extractor->tx->tokenizer;
    return extractor->tx->hntagger != nullptr ? extractor->tx->hntagger->tokenizer : nullptr;
}

wtagger *get_wtagger_from_concepts(const concepts *extractor)
{
    return extractor != nullptr && extractor->tx != nullptr ? extractor->tx->wtagger : nullptr;
}

htagger *get_htagger_from_concepts(const concepts *extractor)
{
    return extractor != nullptr && extractor->tx != nullptr ? extractor->tx->htagger : nullptr;
}

hntagger *get_hntagger_from_concepts(const concepts *extractor)
{
    return extractor != nullptr && extractor->tx != nullptr ? extractor->tx->hntagger : nullptr;
}

u_htagger *get_u_htagger_from_concepts(const concepts *extractor)
{
    return extractor != nullptr && extractor->tx != nullptr ? extractor->tx->u_htagger : nullptr;
}

classifier *get_matching_classifier_concepts(const concepts *extractor)
{
    return extractor->tx->matching_classifier;
}

classifier *get_matching_iclassifier_concepts(const concepts *extractor)
{
    return extractor->tx->matching_iclassifier;
}

fpat *get_matching_fpat_concepts(const concepts *extractor)
{
    return extractor->tx->matching_fpat;
}

fpat *get_matching_ifpat_concepts(const concepts *extractor)
{
    return extractor->tx->matching_ifpat;
}

mcatobj *get_classifier_mcatobj_concepts(const concepts *extractor)
{
    return extractor->tx->classifier_mcatobj;
}

int set_tkzo_concepts(concepts *extractor, tokenizer_o *tokenizer)
{
    if (extractor->tx != nullptr)
        return set_tkzo_tx_data(extractor->tx, tokenizer);
    if (extractor->hntagger != nullptr)
        return set_tkzo_hntagger(extractor->hntagger, tokenizer);
    return 0;
}

int set_htagger_concepts(concepts *extractor, htagger *tagger)
{
    return set_htagger_tx_data(extractor->tx, tagger);
}

int add_compounds_to_concepts(concepts *extractor, const char *path)
{
    return extractor->hntagger != nullptr ? add_compounds_to_hntagger(extractor->hntagger, path) : 0;
}

// The pattern data held one use of the map it had; that use goes back so the old map is
// not kept alive for ever. The new use is taken first: the same map again stays held.
int add_chmap_concepts(concepts *extractor, chmap *map)
{
    chmap *previous = extractor->tx->character_map;
    if (map != nullptr)
        map->top.count++;
    extractor->tx->character_map = map;
    if (previous != nullptr)
        rm_chmap(previous, extractor->tx->owner);
    return 1;
}

void set_synonym_list_tokenizer_concepts(concepts *extractor)
{
    if (extractor == nullptr || extractor->synonym_list == nullptr || extractor->tx == nullptr ||
        extractor->tx->tokenizer == nullptr)
        return;
    tokenizer_o *tokenizer = extractor->tx->tokenizer;
    tokenizer->count++;   // before the release: the matcher may hold this very tokenizer
    rm_tokenizer_o(extractor->synonym_list->tokenizer, 0);
    extractor->synonym_list->tokenizer = tokenizer;
}

int add_mcatobj_to_concepts(concepts *extractor, mcatobj *categoriser, const mcat_concept_info *info, int flag)
{
    if (flag == 1)
        extractor->restricted_mcatobj = categoriser;
    else
        extractor->relations_mcatobj = categoriser;
    if (info == nullptr || info->nb_entries == 0)
        return 1;
    if (extractor->names == nullptr && (extractor->names = init_d_string(64)) == nullptr)
        return 0;
    if (extractor->name_offsets == nullptr && (extractor->name_offsets = init_dl_tab(info->nb_entries)) == nullptr)
        return 0;
    uint64_t position = next_name_position_concepts(extractor);
    for (uint32_t k = 0; k < info->nb_entries; k++) {
        const char *name = get_at_d_strings(nullptr, info->entry_names, k);
        const size_t length = strlen(name);
        const auto at = static_cast<int32_t>(position);
        if (memcpy_pos_d_string(extractor->names, position, name, length + 1) == 0 ||
            set_at_dl_tab(extractor->name_offsets, extractor->nb_concepts, at) == nullptr ||
            (extractor->full_name_offsets != nullptr &&
             set_at_dl_tab(extractor->full_name_offsets, extractor->nb_concepts, at) == nullptr))
            return 0;
        position += length + 1;
        set_last_char_pos_d_string(extractor->names, position);
        extractor->nb_concepts++;
    }
    return 1;
}

int add_restricted_concepts(concepts *extractor, mcatobj *categoriser, const mcat_concept_info *info)
{
    return add_mcatobj_to_concepts(extractor, categoriser, info, 1);
}

int add_relations_to_concepts(concepts *extractor, mcatobj *categoriser, const mcat_concept_info *info)
{
    const int added = add_mcatobj_to_concepts(extractor, categoriser, info, 0);
    reattach_relation_matchers_concepts(extractor);   // built over this extractor: its uses are cycles
    return added;
}

// Walked with a stack of (concept, next column) rather than by recursion, and never
// deeper than there are rows: a cycle in a damaged file ends the walk instead of the stack.
int walk_subtree_concepts(const concepts *extractor, const char *name, void (*visit)(const char *, void *),
                          void *user)
{
    if (extractor->concept_ids == nullptr || extractor->concept_children == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "activate_subtree_concepts not supported for concepts binaries earlier than version 6.");
        return 0;
    }
    const uint32_t top = configured_id_concepts(extractor, name);
    if (top == QV_NONE)
        return 0;
    const uint32_t rows = extractor->concept_children->nb_rows;
    dl_tab *stack = init_dl_tab(32);
    if (stack == nullptr)
        return 0;
    uint32_t depth = 0;
    int sound = set_at_dl_tab(stack, 0, static_cast<int32_t>(top)) != nullptr &&
                set_at_dl_tab(stack, 1, 0) != nullptr;
    depth = sound ? 1 : 0;
    while (depth > 0) {
        const auto id = static_cast<uint32_t>(get_at_dl_tab(stack, 2 * (depth - 1)));
        const auto column = static_cast<uint32_t>(get_at_dl_tab(stack, 2 * (depth - 1) + 1));
        uint32_t child = QV_NONE;
        if (column < get_row_size_static_dl2_tab(extractor->concept_children, id)) {
            set_at_dl_tab(stack, 2 * (depth - 1) + 1, static_cast<int32_t>(column + 1));
            const auto entry = static_cast<uint32_t>(get_at_static_dl2_tab(extractor->concept_children, id, column));
            if (entry == CONCEPTS_NO_CHILD || entry >= extractor->nb_concepts)
                continue;
            const char *brief = name_at_concepts(extractor, extractor->name_offsets, entry);
            if (brief == nullptr || (child = configured_id_concepts(extractor, brief)) == QV_NONE)
                continue;
            if (depth > rows) {
                sound = 0;
                break;
            }
            if (set_at_dl_tab(stack, 2 * depth, static_cast<int32_t>(child)) == nullptr ||
                set_at_dl_tab(stack, 2 * depth + 1, 0) == nullptr) {
                sound = 0;
                break;
            }
            depth++;
            continue;
        }
        const char *brief = name_at_concepts(extractor, extractor->name_offsets, id);
        if (brief != nullptr)
            visit(brief, user);
        depth--;
    }
    free_dl_tab(stack);
    return sound;
}

namespace {

struct activation {
    concepts_context *options;
    int32_t value;
};

void activate_one_concepts(const char *name, void *user)
{
    const auto *a = static_cast<const activation *>(user);
    activate_concepts_context(a->options, name, a->value);
}

}  // namespace

int activate_subtree_concepts(const concepts *extractor, concepts_context *options, const char *name, int32_t value)
{
    activation a{options, value};
    return walk_subtree_concepts(extractor, name, activate_one_concepts, &a);
}
