// li_engine: creation, clearing and release of the matcher engine and its program records.
#include "qvkowa/li/li_engine.h"

#include "qvcjk/u_htagger/u_htagger.h"
#include "qvkowa/li/li_trigset.h"
#include "qvkowa/li_classifier/li_classifier_results.h"
#include "qvfs/repr/at_l44.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtag/htagger/htagger_tag.h"
#include "qvtcat/concepts/concepts_engine.h"
#include "zade/dt_engine.h"
#include "zade/hash_long.h"
#include "zade/hash_string.h"

#include "qvkowa/ti/ti.h"

namespace {

// Answer of pop_mem_stack_pli_prog_env when nothing is left. It differs from 100000100, which
// closes an item group inside mem, so a caller can tell the end of a group from the end of the
// values.
constexpr int32_t kMemEnd = 100000000;
// More than a starting size: or_unless_types and param_values have no room field, so rm_li_engine
// walks exactly this many slots in them. Allocation and release must keep using the same constant.
constexpr uint32_t kSmallRoom = 100;
constexpr uint32_t kFieldRoom = 10;
// Fixed slot count of fld_vec_a and fld_vec_b, which have no room field either; init_li_engine
// allocates by it and rm_li_engine frees by it.
constexpr uint32_t kFieldPairRoom = 5;

// The slots come zeroed, so a slot that was never filled reads as null and the release loops can
// walk a partly filled vector.
template <typename T> T **alloc_slots(uint32_t room)
{
    return static_cast<T **>(qv_alloc0(sizeof(T *) * room));
}

// Doubles a slot vector so that index fits; 0 without memory (the vector is kept).
template <typename T> int fit_slots(T ***slots, uint32_t *room, uint32_t index)
{
    if (index < *room)
        return 1;
    // With room 100 and index 250, wanted goes 100, 200, 400, and slots 0 to 399 exist afterwards.
    // A room of 0 starts at 100, because doubling 0 would never pass index.
    uint32_t wanted = *room == 0 ? kSmallRoom : *room;
    while (wanted <= index)
        wanted *= 2;
    // Kept in a local until it is known to be good: assigning it straight to *slots would lose the
    // only pointer to the old block on failure.
    auto *grown = static_cast<T **>(qv_realloc(*slots, sizeof(T *) * wanted));
    if (grown == nullptr)
        return 0;
    // Reallocation does not clear the added part, so it is nulled by hand to keep the rule that an
    // unfilled slot is null.
    for (uint32_t i = *room; i < wanted; i++)
        grown[i] = nullptr;
    *slots = grown;
    *room = wanted;
    return 1;
}

// Frees the tables but not the vector: rm_li_engine releases that itself, and
// clear_fld_classifier_matches_li_engine keeps it for later use. Nulling each slot keeps a second
// pass from freeing the same table again.
void free_tab_slots(dl_tab **slots, uint32_t n)
{
    if (slots == nullptr)
        return;
    for (uint32_t i = 0; i < n; i++) {
        free_dl_tab(slots[i]);
        slots[i] = nullptr;
    }
}

}  // namespace

pli_prog_env *init_pli_prog_env()
{
    auto *env = static_cast<pli_prog_env *>(qv_alloc0(sizeof(pli_prog_env)));
    if (env == nullptr)
        return nullptr;
    env->mem = init_dl_tab(PLI_PROG_ENV_ROOM);
    env->trailing = init_dl_tab(PLI_PROG_ENV_ROOM);
    // env was zeroed, so a table that failed is null here while the other may exist; the common
    // release takes care of both cases.
    if (env->mem == nullptr || env->trailing == nullptr) {
        free_pli_prog_env(env);
        return nullptr;
    }
    return env;
}

// Leaves type, arg and nb_mem alone, so the same record can be read again from its first value.
// next_prog_trigset_match_result resets those three itself when it hands a record out for a new
// match.
void clear_pli_prog_env(pli_prog_env *env)
{
    if (env == nullptr)
        return;
    env->read_at = 0;
    env->nb_trailing = 0;
}

void free_pli_prog_env(pli_prog_env *env)
{
    if (env == nullptr)
        return;
    free_dl_tab(env->mem);
    free_dl_tab(env->trailing);
    qv_free(env);
}

// Reads in storage order and removes nothing: with nb_mem 2 the calls give mem[0], mem[1], then
// 100000000 until the read position is set back. A null env answers 100000000 at once.
int32_t pop_mem_stack_pli_prog_env(pli_prog_env *env)
{
    // A count larger than the table never reads past it: the table answers 0 there.
    if (env == nullptr || env->read_at >= env->nb_mem)
        return kMemEnd;
    return get_at_dl_tab(env->mem, env->read_at++);
}

trigset_match_result *init_trigset_match_result()
{
    auto *r = static_cast<trigset_match_result *>(qv_alloc0(sizeof(trigset_match_result)));
    if (r == nullptr)
        return nullptr;
    r->progs = alloc_slots<pli_prog_env>(TRIGSET_MATCH_RESULT_ROOM);
    r->progs_room = TRIGSET_MATCH_RESULT_ROOM;
    r->dyn = init_at_l44(TRIGSET_MATCH_RESULT_ROOM);
    // Owner and count are still 0 from the zeroed allocation, so passing r->owner meets the
    // ownership test and the half-built record is released in full.
    if (r->progs == nullptr || r->dyn == nullptr) {
        rm_trigset_match_result(r, r->owner);
        return nullptr;
    }
    add_state_at_l44(r->dyn);
    r->dyn_trigset = init_list_li_trigset(r->dyn);
    if (r->dyn_trigset == nullptr) {
        rm_trigset_match_result(r, r->owner);
        return nullptr;
    }
    return r;
}

void clear_trigset_match_result(trigset_match_result *r)
{
    if (r == nullptr)
        return;
    // Only the pending count drops. The records and their tables stay allocated, and the next walk
    // gets them again starting with progs[0].
    r->nb_pending = 0;
    r->rerun = 0;
    clear_at_l44(r->dyn);
    add_state_at_l44(r->dyn);
    // Copied after add_state_at_l44, so the value taken includes the initial state just added.
    if (r->dyn_trigset != nullptr)
        r->dyn_trigset->n = r->dyn->nb_states;
}

void rm_trigset_match_result(trigset_match_result *r, int32_t owner)
{
    if (r == nullptr || owner != r->owner)
        return;
    // A count of 0, as creation leaves it, and a count of 1 both mean a single holder, so either
    // one leads to the release below.
    if (r->count >= 2) {
        r->count--;
        return;
    }
    // Runs to nb_allocated rather than nb_pending, since an earlier, longer walk may have left
    // records beyond the pending ones.
    for (uint32_t i = 0; r->progs != nullptr && i < r->nb_allocated; i++)
        free_pli_prog_env(r->progs[i]);
    qv_free(r->progs);
    rm_li_trigset(r->dyn_trigset, 0);
    if (r->dyn != nullptr)
        rm_at_l44(r->dyn, r->dyn->owner);
    qv_free(r);
}

pli_prog_env *next_prog_trigset_match_result(trigset_match_result *r)
{
    if (r == nullptr)
        return nullptr;
    // Records below nb_pending are in use and those from there to nb_allocated are spare. With 3
    // pending and 5 allocated, progs[3] is reused; with 5 and 5, a sixth is made.
    if (r->nb_pending == r->nb_allocated) {
        // The slot is secured before the record is made, so a failure of either step changes
        // neither count and leaves no record without a slot.
        if (!fit_slots(&r->progs, &r->progs_room, r->nb_allocated))
            return nullptr;
        pli_prog_env *env = init_pli_prog_env();
        if (env == nullptr)
            return nullptr;
        r->progs[r->nb_allocated++] = env;
    }
    pli_prog_env *env = r->progs[r->nb_pending++];
    clear_pli_prog_env(env);
    env->type = 0;
    env->arg = 0;
    env->nb_mem = 0;
    return env;
}

// Members are made without a check of their own; one that fails stays null and the joint test at
// the end catches it. A new required member needs a line here, in that test and in rm_li_engine.
li_engine *init_li_engine()
{
    auto *e = static_cast<li_engine *>(qv_alloc0(sizeof(li_engine)));
    if (e == nullptr)
        return nullptr;
    e->pool = init_dt_engine();
    e->nodes = init_dl_tab(LI_ENGINE_NODE_ROOM);
    e->record_sizes = init_dl_tab(LI_ENGINE_SIZES_ROOM);
    e->constraints = init_dl_tab(LI_ENGINE_CONSTRAINT_ROOM);
    e->tagger = init_htagger_engine();
    e->lattice = init_ti();
    e->classifier_results = init_li_classifier_results();
    e->classifier_engine = init_li_classifier_engine();
    e->concepts_eng = init_concepts_engine();
    e->match_a = init_trigset_match_result();
    e->match_b = init_trigset_match_result();
    e->or_hash = init_hash_long(kSmallRoom);
    e->or_tab = init_dl_tab(kSmallRoom);
    e->flush_a = init_dl_tab(kSmallRoom);
    e->flush_b = init_dl_tab(kSmallRoom);
    e->coref = init_hash_long(kSmallRoom);
    e->fld_concepts = alloc_slots<concepts_result>(kFieldRoom);
    e->fld_concepts_room = kFieldRoom;
    e->fld_vec_a = alloc_slots<dl_tab>(kFieldPairRoom);
    e->fld_vec_b = alloc_slots<dl_tab>(kFieldPairRoom);
    e->fld_classifier = alloc_slots<li_classifier_results>(kFieldRoom);
    e->fld_classifier_room = kFieldRoom;
    e->fld_tabs = alloc_slots<dl_tab>(kFieldRoom);
    e->fld_tabs_room = kFieldRoom;
    e->fld_strings_a = init_d_strings(kFieldRoom);
    e->fld_strings_b = init_d_strings(kFieldRoom);
    e->fld_tab = init_dl_tab(kFieldRoom);
    e->fld_names = init_hash_string(11, 1);
    // Field results refer to their field by the name's id.
    if (e->fld_names != nullptr && set_id_mapping_hash_string(e->fld_names) == 0) {
        // An index without ids is dropped at once, so that the joint test sees null and the whole
        // creation fails.
        rm_hash_string(e->fld_names, 0);
        e->fld_names = nullptr;
    }
    e->fld_name_tab = init_dl_tab(kFieldRoom);
    e->fld_texts = alloc_slots<d_string>(kFieldRoom);
    e->fld_texts_room = kFieldRoom;
    e->label_seq = init_hash_string(11, 1);
    e->label_seq_spans = init_dl_tab(kSmallRoom);
    e->label_seq_starts = init_dl_tab(kFieldRoom);
    e->append = init_hash_string(111, 1);
    e->or_unless_types = alloc_slots<dl_tab>(kSmallRoom);
    e->or_unless_lengths = init_dl_tab(kSmallRoom);
    e->param_values = alloc_slots<dl_tab>(kSmallRoom);
    e->param_descriptors = init_dl_tab(kSmallRoom);
    e->param_group_starts = init_dl_tab(kSmallRoom);
    // u_tagger, concepts and the XML field hooks are not tested, because they may be null in a
    // complete engine.
    const bool ok = e->pool && e->nodes && e->record_sizes && e->constraints && e->tagger &&
                    e->lattice &&
                    e->classifier_results && e->classifier_engine && e->concepts_eng && e->match_a && e->match_b &&
                    e->or_hash && e->or_tab && e->flush_a && e->flush_b && e->coref && e->fld_concepts &&
                    e->fld_vec_a && e->fld_vec_b && e->fld_classifier && e->fld_tabs && e->fld_strings_a &&
                    e->fld_strings_b && e->fld_tab && e->fld_names && e->fld_name_tab && e->fld_texts &&
                    e->label_seq && e->label_seq_spans && e->label_seq_starts && e->append && e->or_unless_types &&
                    e->or_unless_lengths && e->param_values && e->param_descriptors && e->param_group_starts;
    if (!ok) {
        rm_li_engine(e, nullptr, 0);
        return nullptr;
    }
    return e;
}

void rm_li_engine(li_engine *e, li *rules, uint32_t owner)
{
    // After set_threadid_li_engine(e, 7) only owner 7 releases the engine; a call with 0 returns
    // with nothing done.
    if (e == nullptr || owner != e->owner)
        return;
    if (e->count > 1) {
        e->count--;
        return;
    }
    // Comes first, while the vectors and fld_names still exist, and before free_xml_fields,
    // because it may call clear_xml_fields on the same store.
    clear_fld_classifier_matches_li_engine(e);
    if (e->free_xml_fields != nullptr)
        e->free_xml_fields(e);
    // Members made before the engine was tagged keep their own tags: each is released
    // under it, so a tagged engine leaks none of them.
    if (e->pool != nullptr)
        rm_dt_engine(e->pool, e->pool->owner);
    free_dl_tab(e->nodes);
    free_dl_tab(e->record_sizes);
    free_dl_tab(e->constraints);
    if (e->tagger != nullptr)
        rm_htagger_engine(e->tagger, e->tagger->owner);
    if (e->u_tagger != nullptr)
        rm_u_htagger_engine(e->u_tagger, e->u_tagger->owner);
    // The lattice is tagged together with the engine by set_threadid_li_engine, so it gets the
    // owner already checked above instead of a tag of its own.
    if (e->lattice != nullptr)
        rm_ti(e->lattice, rules, static_cast<int32_t>(owner));
    rm_li_classifier_results(e->classifier_results);
    if (e->classifier_engine != nullptr)
        rm_li_classifier_engine(e->classifier_engine, e->classifier_engine->owner);
    if (e->concepts != nullptr)
        rm_concepts_result(e->concepts, e->concepts->owner);
    if (e->concepts_eng != nullptr)
        rm_concepts_engine(e->concepts_eng, e->concepts_eng->owner);
    if (e->match_a != nullptr)
        rm_trigset_match_result(e->match_a, e->match_a->owner);
    if (e->match_b != nullptr)
        rm_trigset_match_result(e->match_b, e->match_b->owner);
    free_hash_long(e->or_hash);
    free_dl_tab(e->or_tab);
    free_dl_tab(e->flush_a);
    free_dl_tab(e->flush_b);
    free_hash_long(e->coref);
    // Only the vector is left to free: its results went with the clearing call above. The same
    // holds for fld_classifier, fld_tabs and fld_texts below.
    qv_free(e->fld_concepts);
    free_tab_slots(e->fld_vec_a, kFieldPairRoom);
    free_tab_slots(e->fld_vec_b, kFieldPairRoom);
    qv_free(e->fld_vec_a);
    qv_free(e->fld_vec_b);
    qv_free(e->fld_classifier);
    qv_free(e->fld_tabs);
    rm_d_strings(e->fld_strings_a, 0);
    rm_d_strings(e->fld_strings_b, 0);
    free_dl_tab(e->fld_tab);
    rm_hash_string(e->fld_names, 0);
    free_dl_tab(e->fld_name_tab);
    qv_free(e->fld_texts);
    rm_hash_string(e->label_seq, 0);
    free_dl_tab(e->label_seq_spans);
    free_dl_tab(e->label_seq_starts);
    rm_hash_string(e->append, 0);
    // Walks all the slots instead of stopping at nb_or_unless, so tables kept beyond the current
    // count are freed as well.
    free_tab_slots(e->or_unless_types, kSmallRoom);
    qv_free(e->or_unless_types);
    free_dl_tab(e->or_unless_lengths);
    free_tab_slots(e->param_values, kSmallRoom);
    qv_free(e->param_values);
    free_dl_tab(e->param_descriptors);
    free_dl_tab(e->param_group_starts);
    qv_free(e);
}

int set_threadid_li_engine(li_engine *e, uint32_t thread_id)
{
    if (e == nullptr)
        return 1;
    e->owner = thread_id;
    if (e->lattice != nullptr)
        set_threadid_ti(e->lattice, static_cast<int32_t>(thread_id));
    return 1;
}

void clear_label_seq_map_li_engine(li_engine *e)
{
    if (e == nullptr)
        return;
    // Only the index and the two counts are reset; label_seq_spans and label_seq_starts keep their
    // old contents.
    clear_hash_string(e->label_seq);
    e->nb_label_seq = 0;
    e->nb_label_seq_items = 0;
}

// Stored field results are not touched here; they need clear_fld_classifier_matches_li_engine.
int clear_li_engine(li_engine *e)
{
    if (e == nullptr)
        return 1;
    if (e->lattice != nullptr)
        clear_ti(e->lattice);
    clear_hash_long(e->coref);
    clear_label_seq_map_li_engine(e);
    e->has_params = 0;
    return 1;
}

void clear_fld_classifier_matches_li_engine(li_engine *e)
{
    if (e == nullptr)
        return;
    // The hook stays null until the XML field store is made, so an engine without XML field input
    // skips it.
    if (e->clear_xml_fields != nullptr)
        e->clear_xml_fields(e);
    for (uint32_t i = 0; e->fld_concepts != nullptr && i < e->nb_fld_concepts; i++) {
        if (e->fld_concepts[i] != nullptr)
            rm_concepts_result(e->fld_concepts[i], e->fld_concepts[i]->owner);
        e->fld_concepts[i] = nullptr;
    }
    for (uint32_t i = 0; e->fld_classifier != nullptr && i < e->nb_fld_classifier; i++) {
        rm_li_classifier_results(e->fld_classifier[i]);
        e->fld_classifier[i] = nullptr;
    }
    free_tab_slots(e->fld_tabs, e->nb_fld_tabs);
    for (uint32_t i = 0; e->fld_texts != nullptr && i < e->nb_fld_texts; i++) {
        free_d_string(e->fld_texts[i]);
        e->fld_texts[i] = nullptr;
    }
    // Field results refer to names by id, so the names are emptied together with the results;
    // keeping either alone would leave ids that match nothing.
    clear_hash_string(e->fld_names);
    e->nb_fld_concepts = 0;
    e->nb_fld_classifier = 0;
    e->nb_fld_tabs = 0;
    e->nb_fld_texts = 0;
}

int update_coref_map_for_associated_items_ti(uint32_t a, uint32_t b, ti *lattice, li_engine *e)
{
    const ti_item *target = lattice != nullptr && e != nullptr ? get_item_at_ti(lattice, a) : nullptr;
    if (target == nullptr)
        return 0;
    // No position list means nothing to update, which counts as success; 0 is kept for a missing
    // item, lattice or engine.
    if (target->start >= lattice->position_items.size())
        return 1;
    // The position's list, not the item table: removed items have left it.
    for (uint32_t id : lattice->position_items[target->start]) {
        const ti_item *item = get_item_at_ti(lattice, id);
        // If a ends at 6, an item of this list ending at 5 is passed over, while one ending at 6
        // goes on to the referent test.
        if (item == nullptr || item->end != target->end)
            continue;
        const uint32_t referent = get_info_hash_long(static_cast<int32_t>(id), e->coref);
        if (referent == QV_NONE)
            continue;
        // Changes the value of a key known to exist; the position list being walked stays as it
        // is.
        chg_info_hash_long(e->coref, static_cast<int32_t>(id), get_longest_item_id_ti(referent, b, lattice));
    }
    return 1;
}
