// The search queue of the synonym dictionary's engine.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "qvqa/syndic/syndic_engine.h"

namespace {

TEST(SyndicEngine, QueueKeepsOrderAcrossWrapsAndGrowth)
{
    isyn_fifo *q = init_isyn_fifo();
    ASSERT_NE(q, nullptr);
    int32_t a = -1, b = -1, c = -1, d = -1;
    EXPECT_EQ(pop_isyn_fifo(&a, &b, &c, &d, q), 0);
    EXPECT_EQ(a, -1);   // an empty queue leaves the outputs alone
    // Wrap the ring first (head in the middle), then grow it past its first room.
    for (int32_t i = 0; i < ISYN_FIFO_ROOM - 3; i++)
        ASSERT_EQ(push_isyn_fifo(q, i, 0, 0, 0), i + 1);
    for (int32_t i = 0; i < ISYN_FIFO_ROOM - 3; i++)
        ASSERT_EQ(pop_isyn_fifo(&a, &b, &c, &d, q), 1);
    const int32_t n = 3 * ISYN_FIFO_ROOM + 5;
    for (int32_t i = 0; i < n; i++)
        ASSERT_EQ(push_isyn_fifo(q, i, i + 1, -i, 7), i + 1);
    for (int32_t i = 0; i < n; i++) {
        ASSERT_EQ(pop_isyn_fifo(&a, &b, &c, &d, q), 1);
        ASSERT_EQ((std::array<int32_t, 4>{a, b, c, d}), (std::array<int32_t, 4>{i, i + 1, -i, 7}));
    }
    EXPECT_EQ(pop_isyn_fifo(&a, &b, &c, &d, q), 0);
    push_isyn_fifo(q, 1, 2, 3, 4);
    clear_isyn_fifo(q);
    EXPECT_EQ(pop_isyn_fifo(&a, &b, &c, &d, q), 0);
    EXPECT_EQ(push_isyn_fifo(q, 5, 6, 7, 8), 1);
    free_isyn_fifo(q);
}

TEST(SyndicEngine, EngineOwnsItsQueueAndConceptEngine)
{
    syndic_engine *engine = init_syndic_engine();
    ASSERT_NE(engine, nullptr);
    EXPECT_NE(engine->queue, nullptr);
    EXPECT_NE(engine->concepts, nullptr);
    engine->count = 2;
    rm_syndic_engine(engine, 1);   // another owner: nothing
    rm_syndic_engine(engine, 0);   // one use dropped
    EXPECT_EQ(engine->count, 1);
    rm_syndic_engine(engine, 0);
}

}  // namespace
