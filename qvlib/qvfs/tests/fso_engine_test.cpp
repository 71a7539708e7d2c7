// The scratch pool: automata and iterators handed out, given back and handed out again.
#include <gtest/gtest.h>

#include <memory>

#include "qvfs/alph/alph_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_engine.h"
#include "qvfs/core/fso_local_iterator.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/tests/fso_toy_support.h"
#include "qvfs/tests/qvfs_test_support.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"

namespace {

// An alphabet the test holds one use of for its whole life.
struct HeldAlphabet {
    explicit HeldAlphabet(alph_o *a) : a(a) { add_count_alph_o(a); }
    ~HeldAlphabet() { rm_alph_o(a, 0); }
    HeldAlphabet(const HeldAlphabet &) = delete;
    HeldAlphabet &operator=(const HeldAlphabet &) = delete;
    alph_o *a;
};

struct EngineDeleter {
    void operator()(fso_engine *e) const { rm_fso_engine(e, 0); }
};
using EnginePtr = std::unique_ptr<fso_engine, EngineDeleter>;

TEST(FsoEngine, AutomataAreHandedOutOnceAndComeBackEmpty)
{
    HeldAlphabet bytes(get_alp_ascii_alph_o(0));
    EnginePtr e(init_fso_engine());
    ASSERT_NE(e, nullptr);
    alph_o *alphabets[] = {bytes.a};
    fso *first = get_fso_fso_engine(e.get(), 1, alphabets);
    fso *second = get_fso_fso_engine(e.get(), 1, alphabets);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->type, FSO_AT_L13);
    EXPECT_EQ(first->slots.getAlph(first, 0), bytes.a);   // shared, not copied
    EXPECT_EQ(bytes.a->count, 3u);                         // the test's use and one per automaton

    const uint32_t letters[] = {'a'};
    first->slots.addState(first);
    first->slots.addState(first);
    first->slots.addTrans(first, 0, letters, 1);
    release_fso_fso_engine(e.get(), first);
    fso *again = get_fso_fso_engine(e.get(), 1, alphabets);
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->nb_states, 0u);
    EXPECT_EQ(again->nb_transitions, 0u);
    EXPECT_EQ(e->nb_fso, 2u);

    // Another byte alphabet is another shape.
    HeldAlphabet other(get_alp_ascii_alph_o(0));
    alph_o *others[] = {other.a};
    release_fso_fso_engine(e.get(), second);
    fso *third = get_fso_fso_engine(e.get(), 1, others);
    EXPECT_NE(third, second);
    EXPECT_EQ(e->nb_fso, 3u);
    e.reset();
    EXPECT_EQ(bytes.a->count, 1u);   // the pool's uses are given back
    EXPECT_EQ(other.a->count, 1u);
}

TEST(FsoEngine, ReleasingWhatThePoolDidNotHandOutChangesNothing)
{
    HeldAlphabet bytes(get_alp_ascii_alph_o(0));
    EnginePtr e(init_fso_engine());
    alph_o *alphabets[] = {bytes.a};
    fso *pooled = get_fso_fso_engine(e.get(), 1, alphabets);
    ASSERT_NE(pooled, nullptr);

    // A foreign automaton keeps its states.
    fso *foreign = fso_toy::make_toy({0, 5}, {{0, 'a', 0, 1}});
    release_fso_fso_engine(e.get(), foreign);
    EXPECT_EQ(foreign->nb_states, 2u);
    EXPECT_NE(get_fso_fso_engine(e.get(), 1, alphabets), pooled);   // still in use

    void *t1 = get_transX_fso_engine(e.get(), foreign);
    void *t2 = get_transX_fso_engine(e.get(), foreign);
    ASSERT_NE(t1, nullptr);
    EXPECT_NE(t1, t2);
    int stranger = 0;
    release_transX_fso_engine(e.get(), &stranger);
    void *t3 = get_transX_fso_engine(e.get(), foreign);
    EXPECT_NE(t3, t1);
    EXPECT_NE(t3, t2);
    release_transX_fso_engine(e.get(), t2);
    EXPECT_EQ(get_transX_fso_engine(e.get(), foreign), t2);
    // An iterator made for another automaton is not handed out for this one.
    void *own = get_transX_fso_engine(e.get(), pooled);
    EXPECT_NE(own, t1);
    EXPECT_EQ(e->nb_trans, 4u);
    e.reset();   // frees the iterators through their automata, which are still alive
    rm_fsobject(foreign);
}

// Dropping frees the free iterators of automata the pool does not hold, so that their owner
// may free them before the pool; iterators in use and those of pooled automata stay.
TEST(FsoEngine, DroppingForeignIteratorsLetsTheirAutomataGoFirst)
{
    HeldAlphabet bytes(get_alp_ascii_alph_o(0));
    EnginePtr e(init_fso_engine());
    alph_o *alphabets[] = {bytes.a};
    fso *pooled = get_fso_fso_engine(e.get(), 1, alphabets);
    ASSERT_NE(pooled, nullptr);
    fso *gone = fso_toy::make_toy({0, 5}, {{0, 'a', 0, 1}});
    fso *kept = fso_toy::make_toy({0, 5}, {{0, 'b', 0, 1}});
    void *own = get_transX_fso_engine(e.get(), pooled);
    void *idle = get_transX_fso_engine(e.get(), gone);
    void *busy = get_transX_fso_engine(e.get(), kept);
    void *idle_kept = get_transX_fso_engine(e.get(), kept);
    ASSERT_TRUE(own != nullptr && idle != nullptr && busy != nullptr && idle_kept != nullptr);
    release_transX_fso_engine(e.get(), own);
    release_transX_fso_engine(e.get(), idle);
    release_transX_fso_engine(e.get(), idle_kept);
    drop_foreign_transX_fso_engine(e.get());
    // A kind with zeroed fresh iterators is served the pool's own blocks, which refer to no
    // automaton and stay; iterators made by the kind for a foreign automaton are dropped.
    const bool zeroed = fresh_iterator_is_zero_fso(gone) != 0;
    EXPECT_EQ(e->nb_trans, zeroed ? 4u : 2u);
    rm_fsobject(gone);
    void *again = get_transX_fso_engine(e.get(), pooled);   // a free one, from the pool
    EXPECT_TRUE(zeroed ? again != nullptr && again != busy : again == own);
    release_transX_fso_engine(e.get(), busy);                 // still known as handed out
    void *for_kept = get_transX_fso_engine(e.get(), kept);
    EXPECT_TRUE(zeroed ? for_kept != nullptr && for_kept != again : for_kept == busy);
    drop_foreign_transX_fso_engine(nullptr);
    e.reset();   // under the sanitizer: no iterator reaches the freed automaton
    rm_fsobject(kept);
}

TEST(FsoEngine, IntBandsMatchAnyIntAlphabet)
{
    HeldAlphabet int1(new_alp_int_alph_o(ALP_INT_PLAIN));
    HeldAlphabet int2(new_alp_int_alph_o(ALP_INT_PLAIN));
    HeldAlphabet bytes(get_alp_ascii_alph_o(0));
    fso *f = fso_toy::make_toy({0, 5}, {{0, 1, 2, 1}}, 2);
    f->slots.setAlph(f, 0, bytes.a);
    f->slots.setAlph(f, 1, int1.a);
    alph_o *same[] = {bytes.a, int1.a};
    alph_o *other_int[] = {bytes.a, int2.a};
    alph_o *swapped[] = {int2.a, bytes.a};
    alph_o *one_band[] = {bytes.a};
    EXPECT_EQ(fso_fits_fso_engine(f, 2, same), 1);
    EXPECT_EQ(fso_fits_fso_engine(f, 2, other_int), 1);
    EXPECT_EQ(fso_fits_fso_engine(f, 2, swapped), 0);
    EXPECT_EQ(fso_fits_fso_engine(f, 1, one_band), 0);
    rm_fsobject(f);
}

TEST(FsoEngine, ShapeWithoutRepresentationFailsCleanly)
{
    HeldAlphabet int1(new_alp_int_alph_o(ALP_INT_PLAIN));
    EnginePtr e(init_fso_engine());
    alph_o *alphabets[] = {int1.a, int1.a, int1.a};
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(get_fso_fso_engine(e.get(), 0, alphabets), nullptr);
    EXPECT_EQ(errors.last(), "No editable representation for 0 bands of kinds \n");
    EXPECT_EQ(e->nb_fso, 0u);
}

TEST(FsoModel, ByteBandGivesAnAtL13WithTheSharedOrItsOwnAlphabet)
{
    HeldAlphabet bytes(get_alp_ascii_alph_o('e'));
    alph_o *alphabets[] = {bytes.a};
    fso *own = init_fso_from_model(1, alphabets, 0);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->type, FSO_AT_L13);
    EXPECT_EQ(own->alph0, nullptr);   // made on first use
    EXPECT_NE(own->slots.getAlph(own, 0), bytes.a);
    fso *shared = init_fso_from_model(1, alphabets, 1);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->slots.getAlph(shared, 0), bytes.a);
    fso *again = init_fso_from_fso_model(shared, 1);
    EXPECT_EQ(again->slots.getAlph(again, 0), bytes.a);
    EXPECT_EQ(bytes.a->count, 3u);
    rm_fsobject(own);
    rm_fsobject(shared);
    rm_fsobject(again);
    EXPECT_EQ(bytes.a->count, 1u);
}

TEST(FsoEngine, SharedPoolIsReleasedByItsHoldersOnly)
{
    fso_engine *e = init_fso_engine();
    ASSERT_NE(e, nullptr);
    e->count = 2;
    e->owner = 7;
    rm_fso_engine(e, 3);   // a foreign owner
    EXPECT_EQ(e->count, 2u);
    rm_fso_engine(e, 7);
    EXPECT_EQ(e->count, 1u);
    rm_fso_engine(e, 3);   // the last holder's release frees whatever the owner
}

}  // namespace
