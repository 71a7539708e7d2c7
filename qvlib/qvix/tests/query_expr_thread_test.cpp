// One compiled BSEARCH expression parser and one simple query parser shared by several
// threads, each parsing with its own work states, engine and query: every thread builds
// the trees a lone parse builds.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvix/query/bsearch_query_expr.h"
#include "qvix/serve/rux_engine_make.h"
#include "qvix/query/simple_query_expr.h"
#include "qvix/tests/query_expr_fixture.h"

namespace {

using query_expr_test::QueryExprTest;

// Trees built by one thread are compared with trees built by four threads at once over the same
// two compiled parsers. The test thread first renders its expected strings through the fixture's
// bsearch and the simple_tree lambda. Each worker then repeats the same texts with its own engine,
// work states and query, while the parsers, router_ and index_ are shared. A worker writes only to
// its own slot of mismatches, which the test thread reads once it has joined them all.
const char *const kTexts[] = {
    "(AND, ^a^, (NOT, _title:^b^))", "(MIN_2, ^a^, ^b^, ^c^)", "(NOTIN, ^a^, ^new york^)", "_lang=^en^",
    "(AND ^a^, ^b^)",   // refused: a stopped parse must not disturb the other threads
    "(OR, (DIST_3, ^a^, ^d^), \"x\")",
};

const char *const kSimpleTexts[] = {"a +b -c", "\"new york\" \\(MIN_2, ^a^, ^b^\\)", "a \\(AND ^a^\\)"};

TEST_F(QueryExprTest, SharedParserOnSeveralThreads)
{
    simple_query_expr_parser *simple = init_simple_query_expr_parser();
    ASSERT_NE(simple, nullptr);
    // The tree a simple query adds as its query's only term, or "fail".
    auto simple_tree = [&](const char *text, simple_query_parser_engine *simple_state, bsearch_parser_engine *state,
                           rux_engine *engine) {
        // The query is made afresh on every call, so several threads can run this lambda at once
        // although it captures by reference.
        rux_search_query *query = init_rux_search_query();
        std::string out = "fail";
        // Any result other than 1 leaves "fail" in out, so a refusal compares like an ordinary
        // tree.
        if (parse_into_rux_search_query_simple_query_expr_parser(simple, simple_state, text, query, &router_,
                                                                 &index_, 1.0F, bsearch_, state, engine) == 1)
            out = render(get_vterm_vterm_set(query->vterms, static_cast<uint32_t>(get_at_dl_tab(query->term_ids, 0))));
        // The tree was rendered to a string first, because the vterm set it is read from belongs
        // to this query.
        rm_rux_search_query(query, 0);
        return out;
    };
    std::vector<std::string> expected;
    for (const char *text : kTexts)
        expected.push_back(bsearch(text));
    std::vector<std::string> expected_simple;
    simple_query_parser_engine *lone_state = init_simple_query_expr_parser_engine();
    for (const char *text : kSimpleTexts)
        expected_simple.push_back(simple_tree(text, lone_state, state_, engine_));
    free_simple_query_expr_parser_engine(lone_state);
    // One literal tree anchors the comparison, which would also hold if every parse gave "fail".
    // The required b and excluded c go into the branch of the optional a, and then form a branch
    // without it.
    EXPECT_EQ(expected_simple[0], "OR[AND[W(a), W(b), NOT[W(c)]], AND[W(b), NOT[W(c)]]]");
    constexpr int kThreads = 4;
    constexpr int kRounds = 30;
    // One int per thread, sized before the threads start, so no lock is needed.
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t] {
            rux_engine *engine = init_rux_engine();
            bsearch_parser_engine *state = init_bsearch_query_expr_parser_engine();
            simple_query_parser_engine *simple_state = init_simple_query_expr_parser_engine();
            rux_search_query *query = init_rux_search_query();
            // The -1 tells a failed setup from a count of wrong trees, and still fails the check
            // for 0 below.
            if (engine == nullptr || state == nullptr || simple_state == nullptr || query == nullptr) {
                mismatches[t] = -1;
                return;
            }
            for (int round = 0; round < kRounds; round++) {
                // The query serves every round, so its set is emptied to keep earlier trees out of
                // the new ones.
                clear_vterm_set(query->vterms);
                for (size_t i = 0; i < std::size(kTexts); i++) {
                    vterm *v = parse_into_vterm_bsearch_query_expr_parser(bsearch_, state, kTexts[i], query,
                                                                          &router_, &index_, engine);
                    // A refused text yields a null tree, written as "fail" to match the expected
                    // string of that text.
                    if ((v == nullptr ? std::string("fail") : render(v)) != expected[i])
                        mismatches[t]++;
                }
                for (size_t i = 0; i < std::size(kSimpleTexts); i++)
                    if (simple_tree(kSimpleTexts[i], simple_state, state, engine) != expected_simple[i])
                        mismatches[t]++;
            }
            free_simple_query_expr_parser_engine(simple_state);
            rm_rux_search_query(query, 0);
            free_bsearch_query_expr_parser_engine(state);
            rm_rux_engine(engine, 0);
        });
    for (std::thread &thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; t++)
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
    // The shared parser may go only now that no worker can still be parsing with it.
    free_simple_query_expr_parser(simple);
}

}  // namespace
