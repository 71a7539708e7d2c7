// The installed rule-script grammars are shared by every interpreter: each thread parses
// with its own engine, and racing creations leave one repository.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "qvkowa/pli/pli_repository.h"
#include "qvltk/ty.h"
#include "qvtest/qv_thread_test_support.h"

namespace {

TEST(PliRepositoryThreads, RacingCreationsInstallOneRepository)
{
    // Another test in the same process may have left a repository behind, so it is removed first
    // and the result is ignored.
    delete_pli_repository();
    std::atomic<int> created{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; i++)
        threads.emplace_back([&created] { created += create_pli_repository(); });
    for (std::thread &t : threads)
        t.join();
    // A sum of 3 means that the calls which lost the race also reported 1. The two deletions below
    // then give 1 and 0, which shows that a single repository was left.
    EXPECT_EQ(created.load(), 3);
    EXPECT_NE(get_pli_repository(), nullptr);
    EXPECT_EQ(delete_pli_repository(), 1);
    EXPECT_EQ(delete_pli_repository(), 0);
}

TEST(PliRepositoryThreads, SharedGrammarsParseAlikeInEveryThread)
{
    delete_pli_repository();
    ASSERT_EQ(create_pli_repository(), 1);
    ty *statement = get_statement_ty_pli_repository();
    ty *parsable = get_parsable_ty_pli_repository();
    qv_test::expect_same_answer_in_threads([statement, parsable] {
        std::string answer;
        ty_engine *engine = init_ty_engine();
        for (const char *text : {"int a; a = a + 1;", "for (;;) { break; }", "break;", "void f() { return; }",
                                 "a[1];"}) {
            // Each text adds two digits, the statement grammar first, so an answer has ten
            // characters and a difference between threads shows which text and grammar it came
            // from.
            answer += parse_str_ty(nullptr, text, statement, engine) == 1 ? '1' : '0';
            answer += parse_str_ty(nullptr, text, parsable, engine) == 1 ? '1' : '0';
        }
        rm_ty_engine(engine, 0);
        return answer;
    });
    EXPECT_EQ(delete_pli_repository(), 1);
}

}   // namespace
