#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/algo/fso_engine.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_local_iterator.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/tests/at_dir_13_test_support.h"
#include "qvfs/tests/fso_toy_support.h"
#include "qvtest/qv_test_support.h"

namespace {

using fso_toy::FsoPtr;
using Transitions = std::vector<std::tuple<uint32_t, uint32_t, uint32_t>>;   // state, letter, target

template <typename Iterator> Transitions all_transitions(fso *f)
{
    Transitions out;
    Iterator it(f);
    if (!it.ok())
        return out;
    const uint32_t dim = f->slots.spaceDim(f) > 0 ? f->slots.spaceDim(f) : 1;
    fso_local_labels L(dim);
    for (uint32_t s = 0; s < f->nb_states; s++)
        for (void *x = it.first(s); x != nullptr; x = f->slots.nextTransX(f, x)) {
            f->slots.labelsX(f, L.data(), x);
            out.emplace_back(s, L.data()[0], f->slots.arrStateX(f, x));
        }
    return out;
}

// Every registered kind built from an acceptor: the local iterator walks the same
// transitions as the kind's own; it costs nothing for a kind whose fresh iterator is zero
// bytes, and exactly the kind's own iterator otherwise.
TEST(FsoLocalIterator, WalksAsTheKindsOwnAndAllocatesOnlyForNonZeroKinds)
{
    ASSERT_EQ(register_qvfs_kinds(), 1);
    const std::vector<std::string> words = {"a", "ab", "abc", "b", "bca", "cab", "walk", "walked", "walker"};
    uint32_t zero = 0, other = 0;
    for (const fso_kind &kind : fso_kinds()) {
        if (kind.facts.build == nullptr || kind.facts.made_from != fso_source::acceptor)
            continue;
        SCOPED_TRACE(kind.name);
        at_l13 *l13 = dir_test::dictionary(words, {1, 2, 3, 1, 2, 3, 1, 2, 3});
        FsoPtr source(at_l13_to_fsobject(l13));
        FsoPtr f(kind.facts.build(source.get()));
        ASSERT_NE(f.get(), nullptr);
        if (f->slots.getTransX == nullptr)
            continue;
        const Transitions want = all_transitions<fso_trans_iterator>(f.get());
        const bool is_zero = fresh_iterator_is_zero_fso(f.get()) != 0;
        (is_zero ? zero : other)++;
        Transitions got;
        {
            qv_test::FailNthAllocation counting(0);
            { fso_local_iterator it(f.get()); }
            const uint64_t made = qv_test::alloc_calls();
            EXPECT_EQ(made, is_zero ? 0u : 1u);
        }
        got = all_transitions<fso_local_iterator>(f.get());
        EXPECT_EQ(got, want);
    }
    EXPECT_GT(zero, 0u);
}

// A kind whose fresh iterator is not zero bytes keeps its own: a stand-in kind that marks
// its iterators is never given a zeroed record, and its iterator is freed at the end.
TEST(FsoLocalIterator, NonZeroKindGetsItsOwnIterator)
{
    at_l13 *l13 = dir_test::dictionary({"ab", "b"}, {1, 2});
    FsoPtr f(at_l13_to_fsobject(l13));
    ASSERT_NE(f.get(), nullptr);
    static fso_slots real;
    real = f->slots;
    static int live = 0;
    f->slots.getTransX = [](fso *g) {
        void *t = real.getTransX(g);
        if (t != nullptr)
            live++;
        return t;
    };
    f->slots.freeTransX = [](fso *g, void *t) {
        live--;
        real.freeTransX(g, t);
    };
    // A kind with a reset operation never counts as zeroed, so this one takes the own-iterator path.
    f->slots.resetXFSO = [](fso *) {};
    ASSERT_EQ(fresh_iterator_is_zero_fso(f.get()), 0);
    {
        fso_local_iterator it(f.get());
        ASSERT_TRUE(it.ok());
        EXPECT_EQ(live, 1);
        EXPECT_NE(it.first(0), nullptr);
    }
    EXPECT_EQ(live, 0);
    f->slots = real;
}

// The pool serves zeroed blocks of its own for zero kinds: warm calls allocate nothing, a
// block is zero again once given back, and an automaton freed before the pool leaves
// nothing behind that a later automaton at the same address could be served.
TEST(FsoEngine, ZeroKindIteratorsAreThePoolsOwnAndReusedForAnyAutomaton)
{
    ASSERT_EQ(register_qvfs_kinds(), 1);
    fso_engine *e = init_fso_engine();
    ASSERT_NE(e, nullptr);
    bool served = false;
    for (int round = 0; round < 3; round++) {
        at_l13 *l13 = dir_test::dictionary({"ab", "abc", "b"}, {1, 2, 3});
        FsoPtr f(at_l13_to_fsobject(l13));
        ASSERT_NE(f.get(), nullptr);
        if (fresh_iterator_is_zero_fso(f.get()) == 0) {
            continue;
        }
        served = true;
        const Transitions want = all_transitions<fso_trans_iterator>(f.get());
        void *t = get_transX_fso_engine(e, f.get());
        ASSERT_NE(t, nullptr);
        release_transX_fso_engine(e, t);
        {
            qv_test::FailNthAllocation counting(0);
            t = get_transX_fso_engine(e, f.get());
            ASSERT_NE(t, nullptr);
            Transitions got;
            for (uint32_t s = 0; s < f->nb_states; s++)
                for (void *x = f->slots.firstTransX(f.get(), t, s); x != nullptr; x = f->slots.nextTransX(f.get(), x)) {
                    uint32_t L[2] = {};
                    f->slots.labelsX(f.get(), L, x);
                    got.emplace_back(s, L[0], f->slots.arrStateX(f.get(), x));
                }
            EXPECT_EQ(got, want);
            release_transX_fso_engine(e, t);
            EXPECT_EQ(qv_test::alloc_calls(), 0u);
        }
        const auto *bytes = static_cast<const unsigned char *>(t);
        for (uint32_t i = 0; i < FSO_LOCAL_ITERATOR_ROOM; i++)
            ASSERT_EQ(bytes[i], 0) << i;
        drop_foreign_transX_fso_engine(e);   // keeps the pool's own blocks
        EXPECT_EQ(e->nb_trans, 1u);
    }
    EXPECT_TRUE(served);
    rm_fso_engine(e, 0);
}

}  // namespace
