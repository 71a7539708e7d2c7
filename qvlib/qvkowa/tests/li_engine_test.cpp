/*
 * Exercises the working state of the match engine: program environments, the pooled records of a
 * match result, and the engine that holds both kinds of state beside its coreference map and field
 * matches. The recurring rule is that clearing resets counters but keeps memory for reuse, while
 * release goes by owner id and use count. Tests set struct members directly where that is the
 * shortest way to a state, then check what clear or release leaves.
 */
#include "qvkowa/li/li_engine.h"

#include <gtest/gtest.h>

#include "qvfs/repr/at_l44.h"
#include "qvkowa/li/li_trigset.h"
#include "qvkowa/li_classifier/li_classifier_results.h"
#include "qvkowa/ti/ti.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "zade/hash_long.h"
#include "zade/hash_string.h"

namespace {

TEST(LiEngineProgEnv, PopsInOrderThenTheEndMarkerUntilCleared)
{
    pli_prog_env *env = init_pli_prog_env();
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(env->type, 0u);
    EXPECT_EQ(env->nb_mem, 0u);
    EXPECT_EQ(pop_mem_stack_pli_prog_env(env), 100000000);   // nothing stored yet
    // The last value is larger than the 100000000 end marker and must still come back as an
    // ordinary value.
    const int32_t values[] = {7, 42, 3, 100000100};
    for (uint32_t i = 0; i < 4; i++)
        set_at_dl_tab(env->mem, i, values[i]);
    // The table was filled directly, so the number of readable values has to be set by hand; while
    // it was 0, the pop gave the end marker.
    env->nb_mem = 4;
    for (int32_t v : values)
        EXPECT_EQ(pop_mem_stack_pli_prog_env(env), v);
    EXPECT_EQ(pop_mem_stack_pli_prog_env(env), 100000000);
    EXPECT_EQ(env->read_at, 4u);   // the end is not read past
    // Clearing rewinds read_at from 4 to 0 and drops nb_trailing, but the stored values stay: the
    // next pop gives 7 again.
    env->nb_trailing = 5;
    clear_pli_prog_env(env);
    EXPECT_EQ(env->read_at, 0u);
    EXPECT_EQ(env->nb_trailing, 0u);
    EXPECT_EQ(pop_mem_stack_pli_prog_env(env), 7);
    free_pli_prog_env(env);
    free_pli_prog_env(nullptr);
}

TEST(LiEngineMatchResult, RecordsAreReusedAcrossWalksAndGrowPastTheFirstRoom)
{
    trigset_match_result *r = init_trigset_match_result();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->nb_pending, 0u);
    EXPECT_EQ(r->dyn->nb_states, 1u);
    EXPECT_EQ(r->rerun, 0);

    std::vector<pli_prog_env *> first;
    // Going five records past the first room makes the result grow. Pointers are kept to check
    // later that the same records are handed out again.
    for (uint32_t i = 0; i < TRIGSET_MATCH_RESULT_ROOM + 5; i++) {
        pli_prog_env *env = next_prog_trigset_match_result(r);
        ASSERT_NE(env, nullptr);
        // Leaves marks in the record, so that one handed out again without being emptied would
        // show.
        env->type = 29;
        env->nb_mem = 1;
        env->read_at = 1;
        first.push_back(env);
    }
    EXPECT_EQ(r->nb_allocated, TRIGSET_MATCH_RESULT_ROOM + 5);

    // A fresh result has one state in dyn; this second one must be gone after the clear.
    add_state_at_l44(r->dyn);
    r->rerun = 1;
    clear_trigset_match_result(r);
    EXPECT_EQ(r->nb_pending, 0u);
    EXPECT_EQ(r->rerun, 0);
    EXPECT_EQ(r->dyn->nb_states, 1u);
    EXPECT_EQ(r->dyn_trigset->n, 1u);

    // The next walk gets the same records back, emptied.
    pli_prog_env *again = next_prog_trigset_match_result(r);
    // Clearing drops nb_pending to 0 but frees no record, so the first request gets the first
    // pointer back and nb_allocated does not move.
    EXPECT_EQ(again, first[0]);
    EXPECT_EQ(again->type, 0u);
    EXPECT_EQ(again->nb_mem, 0u);
    EXPECT_EQ(again->read_at, 0u);
    EXPECT_EQ(r->nb_allocated, TRIGSET_MATCH_RESULT_ROOM + 5);
    rm_trigset_match_result(r, 0);
}

TEST(LiEngineMatchResult, ReleaseHonoursOwnerAndUseCount)
{
    trigset_match_result *r = init_trigset_match_result();
    ASSERT_NE(r, nullptr);
    r->owner = 9;
    // With a count of 2, the first release by owner 9 only lowers it to 1, and the second one
    // frees the result.
    r->count = 2;
    rm_trigset_match_result(r, 3);   // someone else's: untouched
    EXPECT_EQ(r->count, 2u);
    rm_trigset_match_result(r, 9);
    EXPECT_EQ(r->count, 1u);
    ASSERT_NE(next_prog_trigset_match_result(r), nullptr);
    rm_trigset_match_result(r, 9);   // freed with its record (the sanitizer checks)
    rm_trigset_match_result(nullptr, 0);
}

TEST(LiEngine, CreatedWithEveryMemberAndItsRooms)
{
    li_engine *e = init_li_engine();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->owner, 0u);
    EXPECT_EQ(e->count, 0u);
    EXPECT_EQ(e->has_params, 0);
    EXPECT_EQ(e->item_total, 0u);
    EXPECT_EQ(e->nodes->size, LI_ENGINE_NODE_ROOM);
    EXPECT_EQ(e->record_sizes->size, LI_ENGINE_SIZES_ROOM);
    EXPECT_EQ(e->constraints->size, LI_ENGINE_CONSTRAINT_ROOM);
    EXPECT_NE(e->pool, nullptr);
    EXPECT_NE(e->tagger, nullptr);
    EXPECT_EQ(e->u_tagger, nullptr);   // made when Unicode tagging first needs it
    EXPECT_EQ(e->concepts, nullptr);
    // The two match results must be separate objects, or filling one would overwrite the other.
    EXPECT_NE(e->match_a, e->match_b);
    EXPECT_EQ(e->closing_match, 0);
    EXPECT_EQ(e->closing_unless, 0);
    rm_li_engine(e, nullptr, 0);
}

TEST(LiEngine, ClearEmptiesCoreferenceLabelSequencesAndParametersOnly)
{
    li_engine *e = init_li_engine();
    ASSERT_NE(e, nullptr);
    add_elt_hash_long(e->coref, 4, 4);
    add_elt_hash_long(e->coref, 5, 4);
    add_elt_hash_string(e->label_seq, "PERSON ORG", 1);
    e->nb_label_seq = 1;
    e->nb_label_seq_items = 3;
    e->has_params = 1;
    e->item_total = 40;
    EXPECT_EQ(clear_li_engine(e), 1);
    EXPECT_EQ(nb_elt_hash_long(e->coref), 0u);
    EXPECT_EQ(nb_elt_hash_string(e->label_seq), 0u);
    EXPECT_EQ(e->nb_label_seq, 0u);
    EXPECT_EQ(e->nb_label_seq_items, 0u);
    EXPECT_EQ(e->has_params, 0);
    EXPECT_EQ(e->item_total, 40u);   // ids stay distinct across chunks
    rm_li_engine(e, nullptr, 0);
}

TEST(LiEngine, FieldMatchesAreReleasedAndTheEngineStaysUsable)
{
    li_engine *e = init_li_engine();
    ASSERT_NE(e, nullptr);
    // The second round stores into the slots the first one emptied, so a counter or pointer left
    // behind would show there.
    for (int round = 0; round < 2; round++) {
        e->fld_classifier[0] = init_li_classifier_results();
        e->nb_fld_classifier = 1;
        e->fld_tabs[0] = init_dl_tab(10);
        e->fld_tabs[1] = init_dl_tab(10);
        e->nb_fld_tabs = 2;
        e->fld_texts[0] = init_d_string(8);
        e->nb_fld_texts = 1;
        add_elt_hash_string(e->fld_names, "title", 0);
        // Releases the classifier results, tables and text stored above, which belong to the
        // engine once stored; the test must not free them itself.
        clear_fld_classifier_matches_li_engine(e);
        EXPECT_EQ(e->nb_fld_classifier, 0u);
        EXPECT_EQ(e->nb_fld_tabs, 0u);
        EXPECT_EQ(e->nb_fld_texts, 0u);
        EXPECT_EQ(e->fld_tabs[0], nullptr);
        EXPECT_EQ(nb_elt_hash_string(e->fld_names), 0u);
    }
    // Left stored at release: freed with the engine (the sanitizer checks).
    e->fld_tabs[0] = init_dl_tab(10);
    e->nb_fld_tabs = 1;
    rm_li_engine(e, nullptr, 0);
}

TEST(LiEngine, ReleaseHonoursOwnerAndUseCountAfterTagging)
{
    li_engine *e = init_li_engine();
    ASSERT_NE(e, nullptr);
    // A new engine has owner 0. After tagging, a release must pass 77, and one with 0 leaves the
    // count at 2.
    EXPECT_EQ(set_threadid_li_engine(e, 77), 1);
    EXPECT_EQ(e->owner, 77u);
    e->count = 2;
    rm_li_engine(e, nullptr, 0);   // wrong owner
    EXPECT_EQ(e->count, 2u);
    rm_li_engine(e, nullptr, 77);
    EXPECT_EQ(e->count, 1u);
    rm_li_engine(e, nullptr, 77);   // every member goes, whatever its own tag
    rm_li_engine(nullptr, nullptr, 0);
}

// Adds an item with label 1 over the given span and returns its id, which is the key the
// coreference map uses. The item is obtained from the lattice that then takes it in.
uint32_t add_item(ti *lattice, uint32_t start, uint32_t end)
{
    ti_item *item = get_ti_item(lattice);
    item->label = 1;
    item->start = start;
    item->end = end;
    EXPECT_EQ(add_item_ti(lattice, item), 1);
    return item->id;
}

// Only known items ending with a and touching its start take the longer referent.
TEST(LiEngine, CoreferenceOfAssociatedItemsTakesTheLongerReferent)
{
    li_engine *e = init_li_engine();
    ASSERT_NE(e, nullptr);
    ti *l = e->lattice;
    // Around a, which spans 1 to 3: x ends with it and covers its start, z ends at 2, and w ends
    // with it but starts later, at 2.
    const uint32_t x = add_item(l, 0, 3), a = add_item(l, 1, 3), z = add_item(l, 0, 2), w = add_item(l, 2, 3);
    const uint32_t unknown = add_item(l, 1, 3), longer = add_item(l, 0, 4), removed = add_item(l, 1, 3);
    // These items start as their own referents. The item named unknown is left out, so a later
    // entry for it could come only from the update.
    for (uint32_t id : {x, a, z, w, removed})
        add_elt_hash_long(e->coref, static_cast<int32_t>(id), id);
    remove_item_ti(l, removed);

    // Nothing to move is still success: w covers 2 to 3, less than a, and the call returns 1.
    EXPECT_EQ(update_coref_map_for_associated_items_ti(a, w, l, e), 1);   // w is shorter: nothing moves
    for (uint32_t id : {x, a, z, w})
        EXPECT_EQ(get_info_hash_long(static_cast<int32_t>(id), e->coref), id);

    EXPECT_EQ(update_coref_map_for_associated_items_ti(a, longer, l, e), 1);
    EXPECT_EQ(get_info_hash_long(static_cast<int32_t>(x), e->coref), longer);
    EXPECT_EQ(get_info_hash_long(static_cast<int32_t>(a), e->coref), longer);
    EXPECT_EQ(get_info_hash_long(static_cast<int32_t>(z), e->coref), z);   // other end
    EXPECT_EQ(get_info_hash_long(static_cast<int32_t>(w), e->coref), w);   // starts after a
    EXPECT_EQ(get_info_hash_long(static_cast<int32_t>(unknown), e->coref), QV_NONE);   // never added
    EXPECT_EQ(get_info_hash_long(static_cast<int32_t>(removed), e->coref), removed);   // left the lattice

    // An id that names no item in the lattice is reported with 0.
    EXPECT_EQ(update_coref_map_for_associated_items_ti(999, longer, l, e), 0);
    rm_li_engine(e, nullptr, 0);
}

}  // namespace
