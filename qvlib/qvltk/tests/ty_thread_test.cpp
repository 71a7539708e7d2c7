// Parses on several threads share one grammar; a stop requested by an action reaches only
// the parse of its own thread.
#include "qvltk/ty.h"

#include <latch>
#include <thread>

#include <gtest/gtest.h>

#include "qvltk/tests/ty_test_support.h"

namespace {

using qvltk_test::build_test_grammar;
using qvltk_test::EnginePtr;
using qvltk_test::GrammarPtr;

// Both latches are locals of the test, which sets these pointers before it starts either thread.
std::latch *stop_is_set = nullptr;
std::latch *other_parse_done = nullptr;

// Requests the stop, then holds its parse open until the other thread has parsed.
void *stop_and_wait(void *, void **)
{
    set_parse_error_from_callback("stopped here");
    // Signal before waiting: the other thread parses only after this count, so the reverse order
    // would block both forever.
    stop_is_set->count_down();
    other_parse_done->wait();
    return nullptr;
}

TEST(TyThreads, StopRequestedOnOneThreadLeavesAnotherThreadsParseAlone)
{
    // Input "a" reduces by x -> a and runs the action; "b b" reduces by x -> b b, which has none,
    // so one thread alone enters stop_and_wait.
    GrammarPtr g = build_test_grammar({{"a", "a"}, {"b", "b"}},
                                      {{{"s", "x"}, nullptr, nullptr}, {{"x", "a"}, "stop", stop_and_wait},
                                       {{"x", "b", "b"}, nullptr, nullptr}});
    std::latch set(1);
    std::latch done(1);
    stop_is_set = &set;
    other_parse_done = &done;
    int stopped_result = -1;
    std::string stopped_text;
    std::thread stopping([&] {
        EnginePtr e(init_ty_engine());
        stopped_result = parse_str_ty(nullptr, "a", g.get(), e.get());
        stopped_text = get_str_at_parse_error_point_ty(e.get());
    });
    int other_result = -1;
    std::thread other([&] {
        EnginePtr e(init_ty_engine());
        set.wait();
        other_result = parse_str_ty(nullptr, "b b", g.get(), e.get());
        // Reached whether the parse gave 1 or 0, since results are checked after the joins;
        // without it the action would never return.
        done.count_down();
    });
    stopping.join();
    other.join();
    EXPECT_EQ(other_result, 1);
    EXPECT_EQ(stopped_result, 0);
    EXPECT_EQ(stopped_text, "stopped here");
}

TEST(TyThreads, ManyThreadsParseWithOneGrammar)
{
    // For "b a a a", s -> b applies once, then s -> s a three times.
    GrammarPtr g = build_test_grammar({{"a", "a"}, {"b", "b"}},
                                      {{{"s", "s", "a"}, nullptr, nullptr}, {{"s", "b"}, nullptr, nullptr}});
    int accepted[4] = {};
    std::thread threads[4];
    for (int k = 0; k < 4; k++) {
        // k is captured by value because the loop goes on changing it; each thread writes its own
        // accepted[k].
        threads[k] = std::thread([&, k] {
            EnginePtr e(init_ty_engine());
            for (int round = 0; round < 50; round++)
                accepted[k] += parse_str_ty(nullptr, "b a a a", g.get(), e.get());
        });
    }
    for (std::thread &t : threads)
        t.join();
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(accepted[k], 50);
}

}   // namespace
