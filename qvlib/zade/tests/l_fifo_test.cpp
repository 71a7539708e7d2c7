// Tests of l_fifo: order against a model across many pushes and pops (own region and a
// caller's region), the maximum, node recycling, clearing, release by owner and failed
// node allocation.
#include "zade/l_fifo.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>

#include "qvstd/plmr.h"
#include "qvtest/qv_test_support.h"

namespace {

// Random bursts of pushes and pops, compared with a deque after every step.
void run_against_model(l_fifo *fifo, uint32_t seed)
{
    // The fixed seed passed by the caller repeats the same steps on every run, so a failing step
    // number can be reached again.
    std::mt19937 random(seed);
    std::deque<int32_t> model;
    int32_t next = -500;
    for (int step = 0; step < 20000; step++) {
        // An empty model forces a push, so front() is never read from an empty deque. The first
        // 10000 steps push about 60 times in 100, which leaves roughly 2000 values queued; the
        // second half pushes about 40 in 100 and drains them again.
        const bool push = model.empty() || random() % 100 < (step < 10000 ? 60u : 40u);
        if (push) {
            ASSERT_EQ(push_l_fifo(fifo, next), 1);
            // Values rise by one from -500, so each is distinct and a lost, repeated or swapped
            // node shows at a later pop.
            model.push_back(next++);
        } else {
            ASSERT_EQ(pop_l_fifo(fifo), model.front()) << step;
            model.pop_front();
        }
        ASSERT_EQ(nb_elt_l_fifo(fifo), model.size());
    }
    while (!model.empty()) {
        ASSERT_EQ(pop_l_fifo(fifo), model.front());
        model.pop_front();
    }
    EXPECT_EQ(is_empty_l_fifo(fifo), 1);
    EXPECT_EQ(pop_l_fifo(fifo), static_cast<int32_t>(QV_NONE));
}

TEST(LFifo, KeepsArrivalOrderInItsOwnRegion)
{
    l_fifo *fifo = init_l_fifo(nullptr);
    ASSERT_NE(fifo, nullptr);
    EXPECT_EQ(fifo->max_elts, QV_NONE);
    run_against_model(fifo, 1);
    free_l_fifo(fifo);
}

TEST(LFifo, KeepsArrivalOrderInACallersRegion)
{
    plmr *region = init_plmr(256);
    l_fifo *fifo = init_l_fifo(region);
    ASSERT_NE(fifo, nullptr);
    run_against_model(fifo, 2);
    free_l_fifo(fifo);   // leaves the region alone
    free_plmr(region);
}

TEST(LFifo, EmptyPopAnswersNone)
{
    l_fifo *fifo = init_l_fifo(nullptr);
    EXPECT_EQ(pop_l_fifo(fifo), static_cast<int32_t>(QV_NONE));
    EXPECT_EQ(is_empty_l_fifo(fifo), 1);
    EXPECT_EQ(nb_elt_l_fifo(fifo), 0u);
    free_l_fifo(fifo);
}

TEST(LFifo, MaximumRefusesAndPoppedNodeIsReused)
{
    l_fifo *fifo = init_with_max_elt_l_fifo(2);
    ASSERT_EQ(push_l_fifo(fifo, 10), 1);
    ASSERT_EQ(push_l_fifo(fifo, 11), 1);
    EXPECT_EQ(push_l_fifo(fifo, 12), 0);
    EXPECT_EQ(nb_elt_l_fifo(fifo), 2u);
    // The node about to be popped is remembered by its address, which is only compared later and
    // never read through.
    l_fifo_node *popped = fifo->oldest;
    const uint32_t region_bytes = mem_plmr(fifo->region);
    EXPECT_EQ(pop_l_fifo(fifo), 10);
    ASSERT_EQ(push_l_fifo(fifo, 12), 1);
    // The push of 12 must take over the node that held 10: it is now the newest, and the region
    // has handed out no further bytes.
    EXPECT_EQ(fifo->newest, popped);
    EXPECT_EQ(mem_plmr(fifo->region), region_bytes);
    EXPECT_EQ(pop_l_fifo(fifo), 11);
    EXPECT_EQ(pop_l_fifo(fifo), 12);
    free_l_fifo(fifo);
}

TEST(LFifo, ClearEmptiesAndTheFifoIsReusable)
{
    plmr *region = init_plmr(64);
    l_fifo *own = init_l_fifo(nullptr);
    l_fifo *guest = init_l_fifo(region);
    for (l_fifo *fifo : {own, guest}) {
        for (int32_t i = 0; i < 300; i++)
            push_l_fifo(fifo, i);
        // One pop comes first, so clearing meets a popped node as well as the 299 values still
        // queued.
        pop_l_fifo(fifo);
        clear_l_fifo(fifo);
        EXPECT_EQ(is_empty_l_fifo(fifo), 1);
        EXPECT_EQ(pop_l_fifo(fifo), static_cast<int32_t>(QV_NONE));
    }
    // In a caller's region the nodes are kept: refilling takes nothing from the region.
    const uint32_t region_bytes = mem_plmr(region);
    for (l_fifo *fifo : {own, guest}) {
        for (int32_t i = 0; i < 300; i++)
            ASSERT_EQ(push_l_fifo(fifo, i), 1);
        for (int32_t i = 0; i < 300; i++)
            ASSERT_EQ(pop_l_fifo(fifo), i);
    }
    EXPECT_EQ(mem_plmr(region), region_bytes);
    free_l_fifo(own);
    free_plmr(region);
}

TEST(LFifo, RemoveByOwnerFirst)
{
    l_fifo *fifo = init_l_fifo(nullptr);
    // Two holders are set by hand: the first release by owner 3 lowers count from 2 to 1, and the
    // second one frees the fifo.
    fifo->count = 2;
    fifo->owner = 3;
    rm_l_fifo(fifo, 4);   // foreign owner: nothing
    EXPECT_EQ(fifo->count, 2u);
    rm_l_fifo(fifo, 3);
    EXPECT_EQ(fifo->count, 1u);
    rm_l_fifo(fifo, 4);   // still foreign: not freed
    EXPECT_EQ(fifo->count, 1u);
    rm_l_fifo(fifo, 3);   // freed (the sanitizers check)
}

TEST(LFifo, FailedNodeAllocationRefusesThePush)
{
    // Each round refuses a later allocation. The loop has no bound of its own and ends at the
    // first round that finishes without a refusal.
    for (uint64_t nth = 1;; nth++) {
        qv_test::ErrorRecorder errors;
        qv_test::FailNthAllocation failing(nth);
        l_fifo *fifo = init_l_fifo(nullptr);
        int32_t pushed = 0;
        if (fifo != nullptr) {
            // A refused push ends the filling early, so pushed counts the accepted values alone,
            // and 0 up to pushed - 1 must come out in order.
            while (pushed < 200 && push_l_fifo(fifo, pushed) == 1)
                pushed++;
            ASSERT_EQ(nb_elt_l_fifo(fifo), static_cast<uint32_t>(pushed));
            for (int32_t i = 0; i < pushed; i++)
                ASSERT_EQ(pop_l_fifo(fifo), i);
            free_l_fifo(fifo);
        }
        if (!failing.failed()) {
            EXPECT_EQ(pushed, 200);
            break;
        }
    }
}

}  // namespace
