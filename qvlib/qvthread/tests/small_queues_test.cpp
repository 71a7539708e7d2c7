// The small collections: linked integer queue with a length limit, pointer ring and the
// list of distinct strings with its read cursor.
#include "qvthread/small_queues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qvtest/qv_test_support.h"

TEST(IQueue, KeepsOrderAndHonoursTheLengthLimit)
{
    struct Case {
        int32_t max_length;
        int offered;
        int want_accepted;
    };
    for (const Case &c : {Case{0, 50, 50}, Case{3, 5, 3}, Case{1, 2, 1}}) {
        SCOPED_TRACE(c.max_length);
        iqueue *q = init_iqueue(c.max_length);
        ASSERT_NE(q, nullptr);
        int accepted = 0;
        for (int i = 0; i < c.offered; i++)
            accepted += en_iqueue(q, i);
        EXPECT_EQ(accepted, c.want_accepted);
        int32_t v;
        for (int i = 0; i < c.want_accepted; i++) {
            ASSERT_EQ(de_iqueue(q, &v), 1);
            EXPECT_EQ(v, i);
        }
        EXPECT_EQ(de_iqueue(q, &v), 0);
        // Emptied, the dummy is last again: the queue takes numbers anew.
        EXPECT_EQ(q->last, q->first);
        EXPECT_EQ(en_iqueue(q, 99), 1);
        ASSERT_EQ(de_iqueue(q, &v), 1);
        EXPECT_EQ(v, 99);
        en_iqueue(q, 1);   // a node left for rm_iqueue to free
        rm_iqueue(q);
    }
}

TEST(Queue, RingRefusesWhenFullAndWrapsInOrder)
{
    int items[6] = {};
    queue *q = init_queue(3);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(de_queue(q), nullptr);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(en_queue(q, &items[i]), 1);
    EXPECT_EQ(en_queue(q, &items[3]), 0);
    EXPECT_EQ(de_queue(q), &items[0]);
    EXPECT_EQ(de_queue(q), &items[1]);
    EXPECT_EQ(en_queue(q, &items[3]), 1);
    EXPECT_EQ(en_queue(q, &items[4]), 1);   // tail has wrapped to slot 1
    EXPECT_EQ(en_queue(q, &items[5]), 0);
    for (int i = 2; i < 5; i++)
        EXPECT_EQ(de_queue(q), &items[i]);
    EXPECT_EQ(de_queue(q), nullptr);
    rm_queue(q);

    queue *none = init_queue(0);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(en_queue(none, &items[0]), 0);
    EXPECT_EQ(de_queue(none), nullptr);
    rm_queue(none);
}

TEST(HashList, KeepsDistinctStringsAndHandsEachOutOnce)
{
    hashlist *list = init_hashlist(4);
    ASSERT_NE(list, nullptr);
    const std::vector<std::string> offered = {"alpha", "beta", "alpha", "", "gamma", "beta", "delta", "epsilon"};
    std::vector<std::string> want;
    for (const std::string &s : offered) {
        const bool is_new = std::find(want.begin(), want.end(), s) == want.end();
        EXPECT_EQ(add_hashlist(list, s.c_str()), is_new ? 1 : 0) << s;
        if (is_new)
            want.push_back(s);
    }
    EXPECT_EQ(list->count, want.size());

    d_string *out = strdup_d_string("stale");
    for (const std::string &s : want) {
        next_hashlist(out, list);
        EXPECT_EQ(std::string(get_buff_d_string(out), last_c_d_string(out)), s);
    }
    next_hashlist(out, list);   // past the last string: out stays empty
    EXPECT_EQ(last_c_d_string(out), 0u);
    EXPECT_STREQ(get_buff_d_string(out), "");
    // A string added afterwards is handed out next.
    EXPECT_EQ(add_hashlist(list, "zeta"), 1);
    next_hashlist(out, list);
    EXPECT_STREQ(get_buff_d_string(out), "zeta");
    free_d_string(out);
    rm_hashlist(list);
}

// A failed addition leaves the list as it was: the string can be added later, once.
TEST(HashList, AdditionThatRunsOutOfMemoryLeavesTheListIntact)
{
    qv_test::ErrorRecorder errors;   // the table's region reports its own failure as an error
    for (uint64_t nth = 1; nth < 50; nth++) {
        SCOPED_TRACE(nth);
        hashlist *list = init_hashlist(2);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(add_hashlist(list, "first"), 1);
        int added;
        bool failed;
        {
            qv_test::FailNthAllocation failing(nth);
            added = add_hashlist(list, "second-string-long-enough");
            failed = failing.failed();
        }
        EXPECT_EQ(list->count, added == 1 ? 2u : 1u);
        if (added == 0) {
            EXPECT_EQ(add_hashlist(list, "second-string-long-enough"), 1);
        }
        EXPECT_EQ(add_hashlist(list, "second-string-long-enough"), 0);
        d_string *out = init_d_string(10);
        next_hashlist(out, list);
        EXPECT_STREQ(get_buff_d_string(out), "first");
        next_hashlist(out, list);
        EXPECT_STREQ(get_buff_d_string(out), "second-string-long-enough");
        free_d_string(out);
        rm_hashlist(list);
        if (!failed)
            break;
    }
}
