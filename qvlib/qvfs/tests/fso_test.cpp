// Tests of the fso record: empty records, forwarding, deprecated shims, releases.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qvfs/repr/at_lt12.h"
#include "qvfs/repr/at_tab_l13.h"
#include "qvfs/core/fso.h"
#include "qvfs/tests/fso_toy_support.h"
#include "qvstd/plmr.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"

namespace {

using fso_toy::make_toy;

// A cycle 0 -> 1 -> 2 -> 0 with a final state, plus two states 3 and 4 that nothing reaches.
fso *with_unreached_states(bool lazy)
{
    return make_toy({0, 0, 5, 0, 0}, {{0, 1, 0, 1}, {1, 2, 0, 2}, {2, 3, 0, 0}, {3, 4, 0, 4}, {4, 5, 0, 3}}, 1,
                    fso_toy::TOY_TAG, lazy);
}

TEST(Fso, NewRecordIsEmpty)
{
    plmr *pool = init_plmr(4096);
    fso *heap = init_fso();
    uint64_t serial_before = 0;
    for (fso *f : {heap, init_fso_with_plmr(pool)}) {
        EXPECT_EQ(f->count, 0u);
        EXPECT_EQ(f->owner, 0);
        EXPECT_EQ(f->nb_states, 0u);
        EXPECT_EQ(f->nb_transitions, 0u);
        EXPECT_GT(f->serial, serial_before);   // each record a new number, never 0
        serial_before = f->serial;
        EXPECT_EQ(f->surface, nullptr);
        EXPECT_EQ(f->type, 0u);
        EXPECT_EQ(f->alph0, nullptr);
        EXPECT_EQ(f->alph1, nullptr);
        EXPECT_EQ(f->state_names, nullptr);
        // Every slot is a function pointer: all of them null.
        const fso_slots empty{};
        EXPECT_EQ(std::memcmp(&f->slots, &empty, sizeof empty), 0);
    }
    qv_free(heap);
    free_plmr(pool);
}

TEST(Fso, NullRecordsAreAcceptedWhereTheInterfaceSaysSo)
{
    rm_fsobject(nullptr);
    EXPECT_EQ(qv_test::bytes_written_by([](FILE *file) { return write_fsobject(nullptr, file) == 1; }), "");
    fso *bare = init_fso();   // no rmO: nothing happens
    rm_fsobject(bare);
    qv_free(bare);
}

TEST(Fso, ForwardingReachesTheRepresentation)
{
    fso *f = make_toy({0, 3}, {{0, 7, 9, 1}, {0, 8, 10, 0}}, 2);
    EXPECT_EQ(spaceDim_fsobject(f), 2u);
    EXPECT_EQ(nbStates_fsobject(f), 2u);
    EXPECT_EQ(fso_toy::listing(f), "[0:0] 7/9->1 8/10->0[1:3]");
    EXPECT_EQ(f->surface != nullptr && fso_toy::surface_of(f)->count == 1, true);
    rm_fsobject(f);
}

// Process-wide once-flags: this is the only test that calls the shims.
TEST(Fso, DeprecatedShimsWarnOnceEach)
{
    fso *f = init_fso();
    f->slots.firstTrans = [](fso *, uint32_t s) { return s + 1; };
    f->slots.nextTrans = [](fso *, uint32_t h) { return h + 10; };
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(FSO_firstTrans(f, 1), 2u);
    const int line = __LINE__ - 1;
    EXPECT_EQ(FSO_firstTrans(f, 2), 3u);
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_EQ(qv_test::ErrorRecorder::raised()[0].code, 1u);
    EXPECT_EQ(errors.last(), std::string("Using deprecated FSOBJECT function FSO_firstTrans at ") + __FILE__ + ":" +
                                 std::to_string(line) +
                                 ". Recommend using the extended FSOBJECT interface instead.");
    EXPECT_EQ(FSO_nextTrans(f, 1), 11u);
    EXPECT_EQ(FSO_nextTrans(f, 1), 11u);
    ASSERT_EQ(errors.count(), 2u);
    EXPECT_TRUE(errors.last().find("FSO_nextTrans") != std::string::npos);
    qv_free(f);
}

TEST(Fso, FreeSurfaceGivesBackTheRecordsUseOnly)
{
    // The toy stands for the two table representations, whose records hold a use as the
    // other representations' do (missing them would leak the use). Their registered
    // give-backs touch only the use count and owner, which the toy keeps at the same places.
    static_assert(offsetof(fso_toy::toy, count) == offsetof(at_lt12, count));
    static_assert(offsetof(fso_toy::toy, owner) == offsetof(at_lt12, owner));
    static_assert(offsetof(fso_toy::toy, count) == offsetof(at_tab_l13, count));
    static_assert(offsetof(fso_toy::toy, owner) == offsetof(at_tab_l13, owner));
    for (uint32_t tag : {FSO_AT_LT12, FSO_AT_TAB_L13}) {
        fso *g = make_toy({0, 5}, {{0, 1, 0, 1}}, 1, tag);
        fso_toy::toy *held = fso_toy::surface_of(g);
        held->count++;   // a second holder
        free_fso_surface(&g);
        EXPECT_EQ(g, nullptr);
        EXPECT_EQ(held->count, 1u);
        fso_toy::free_toy(held);
    }
    fso *f = make_toy({0, 5}, {{0, 1, 0, 1}}, 1, FSO_AT_LT12);
    fso_toy::toy *surface = fso_toy::surface_of(f);
    free_fso_surface(&f);
    EXPECT_EQ(surface->count, 0u);

    // A lazy representation has given its representation back in rmO already.
    for (uint32_t lazy : {FSO_DYN_UNION, FSO_DYN_INTER, FSO_DYN_DET}) {
        fso *g = make_toy({0, 5}, {{0, 1, 0, 1}}, 1, lazy);
        fso_toy::toy *kept = fso_toy::surface_of(g);
        free_fso_surface(&g);
        EXPECT_EQ(kept->count, 1u);
        fso_toy::free_toy(kept);
    }

    // An owner other than 0 means the wrapper took no use, and none is given back.
    surface->owner = 7;
    surface->count = 1;   // its owner's
    fso *h = wrap_fsobject(surface, FSO_AT_LT12, fso_toy::toy_slots(0, true), 2, 1);
    EXPECT_EQ(surface->count, 1u);
    free_fso_surface(&h);
    EXPECT_EQ(surface->count, 1u);
    fso_toy::free_toy(surface);
}

TEST(Fso, FreeSurfaceOfAnUnknownTypeLeavesEverything)
{
    fso *f = make_toy({0, 5}, {{0, 1, 0, 1}});
    fso *kept = f;
    qv_test::ErrorRecorder errors;
    free_fso_surface(&f);
    EXPECT_EQ(f, kept);
    EXPECT_EQ(errors.last(), "Unknown underlying object type (7700001)\n");
    EXPECT_EQ(fso_toy::surface_of(f)->count, 1u);
    rm_fsobject(f);
}

TEST(Fso, ReleaseCountsHoldersByOwner)
{
    fso *f = make_toy({0}, {});
    f->count = 2;
    f->owner = 3;
    release_fsobject(f, 4, fso_toy::release_surface);   // another owner: nothing
    EXPECT_EQ(f->count, 2u);
    release_fsobject(f, 3, fso_toy::release_surface);
    EXPECT_EQ(f->count, 1u);
    rm_fsobject(f);   // the last holder: representation and record go (the sanitizer checks)
}

TEST(Fso, SetAlphKeepsOneUsePerBand)
{
    fso *f = make_toy({0}, {}, 2);
    alph_o *first = fso_toy::word_alphabet({"a", "b"});
    alph_o *second = fso_toy::word_alphabet({"c"});
    set_alph_fsobject(f, 0, first);
    set_alph_fsobject(f, 0, first);   // already there: no second use
    EXPECT_EQ(first->count, 1u);
    set_alph_fsobject(f, 1, first);
    EXPECT_EQ(first->count, 2u);
    set_alph_fsobject(f, 1, second);
    EXPECT_EQ(first->count, 1u);
    EXPECT_EQ(getAlph_fsobject(f, 1), second);
    qv_test::ErrorRecorder errors;
    set_alph_fsobject(f, 2, second);
    EXPECT_EQ(errors.last(), "Band 2 has no alphabet place in the fso record\n");
    first->count++;   // ours, beside the record's
    rm_fsobject(f);   // gives back both alphabets
    EXPECT_EQ(first->count, 1u);
    rm_alph_o(first, 0);
}

TEST(Fso, IncompleteRecordsAreReportedSlotBySlot)
{
    fso *f = init_fso();
    qv_test::ErrorRecorder errors;
    assert_fso_x(f, "caller.cpp", 12, "caller");
    const char *const want[] = {"props", "getTransX", "freeTransX", "sizeTransX", "firstTransX",
                                "nextTransX", "getAlph", "spaceDim", "labelsX", "labelX"};
    ASSERT_EQ(errors.count(), 10u);
    for (size_t i = 0; i < 10; i++)
        EXPECT_EQ(qv_test::ErrorRecorder::raised()[i].text, std::string("Incomplete FSO: fso->") + want[i] + "\n");
    qv_free(f);
}

TEST(Fso, TransitionCountIsChecked)
{
    fso *f = with_unreached_states(false);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(assert_struct_fsobject(f), 1);
    EXPECT_EQ(errors.count(), 0u);
    f->nb_transitions++;
    EXPECT_EQ(assert_struct_common_fsobject(f), 1);
    EXPECT_EQ(errors.last(), "<fso> has 5 transitions, but fso->nb_transitions == 6\n");
    rm_fsobject(f);
    assert_std_fso(1, 2);
}

TEST(Fso, LazyAutomataCountOnlyWhatIsReachable)
{
    fso *every = with_unreached_states(false);
    fso *lazy = with_unreached_states(true);
    EXPECT_EQ(nb_transitions_fsobject(every), 5u);
    EXPECT_EQ(nb_transitions_fsobject(lazy), 3u);
    fso *none = make_toy({0}, {});
    none->nb_states = 0;
    EXPECT_EQ(nb_transitions_fsobject(none), 0u);
    none->nb_states = 1;
    rm_fsobject(every);
    rm_fsobject(lazy);
    rm_fsobject(none);
}

TEST(Fso, KindsAreFoundByTag)
{
    const fso_kind *toy = find_fso_kind(fso_toy::TOY_TAG);
    ASSERT_NE(toy, nullptr);
    EXPECT_STREQ(toy->name, "TOY");
    EXPECT_EQ(find_fso_kind(12345), nullptr);
    // The same row again is accepted; another row for the tag is refused and the first stays.
    EXPECT_EQ(register_fso_kind(*toy), 1);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(register_fso_kind({fso_toy::TOY_TAG, "OTHER", init_fso, nullptr}), 0);
    EXPECT_EQ(errors.last(), "fso kind 7700001 is already registered.");
    EXPECT_STREQ(find_fso_kind(fso_toy::TOY_TAG)->name, "TOY");
}

}  // namespace
