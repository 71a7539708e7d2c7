// One categoriser shared by four threads, each matching with its own records.
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "mcatobj_match_fixture.h"

using mcat_test::MatchRules;
using mcatobj_test::Row;
using mcatobj_test::Session;

namespace {

// A copy of what one match reported, taken out of the session so that it outlives the session's
// next match and can be compared across threads.
struct Outcome {
    std::vector<Row> rows;
    std::vector<int32_t> first_spans;   // start of each row's first rule match
    bool operator==(const Outcome &) const = default;
};

// With plain set the text goes to matchpos_mcatobj and type is not used; otherwise it is matched
// as a document of that type.
Outcome outcome(Session &s, const mcatobj *obj, const std::string &text, const char *type, bool plain)
{
    if (plain)
        matchpos_mcatobj(s.result, text.c_str(), obj, s.context, s.engine);
    else
        s.match(obj, text, type);
    Outcome o{s.rows(), {}};
    for (int32_t i = 0; i < get_nb_rows_mcatobj_result(s.result); i++) {
        int32_t start = 0, end = 0;
        get_rule_matchpos_mcatobj_result(&start, &end, i, 0, s.result);
        o.first_spans.push_back(start);
    }
    return o;
}

// These settings stay on the context, so one call before the first match is enough for all the
// rounds.
void set_up(Session &s)
{
    set_compute_weight_mcatobj_context(s.context, 4);
    set_match_each_rule_mcatobj_context(s.context, 1);
    use_relevancy_cutoff_mcatobj_context(s.context, 1);
}

TEST(McatobjMatchThreads, FourThreadsAgreeWithOne)
{
    MatchRules rules({"(OR[0.25],\"pear\")", "(OR[0.75],\"apple\")", "(OR[0.5],\"plum\")", "(AND,\"kiwi\",\"apple\")"},
                     "pear,0\napple,1\nplum,2\nkiwi,3\napple,4\n");
    mcatobj *obj = mcatobj_test::categoriser_of(rules, {"pear", "apple", "plum", "kiwi"}, {11, 12, 13, 14});
    mcatobj_test::set_weights(obj, 2.0f, {0.125f, 0, 0, -0.5f}, {1, 2, 1, 1});
    mcatobj_test::set_cutoffs(obj, 0.5f, {0, 0, 0.5f, 0.25f});
    obj->description = mcatobj_test::texts_of({"P", "A", "Pl", "K"});
    // Entry 3 is kiwi, so the first document reports apple, plum and pear: the three rows asserted
    // below.
    obj->suppressed = mcatobj_test::table_of<int32_t>({0, 0, 0, 1});
    const std::vector<std::pair<std::string, const char *>> docs = {
        {"pear plum apple kiwi", "txt"},
        {"<b>apple</b> <i>kiwi</i> pear", "html"},
        {"<doc><text>plum apple</text></doc>", "xml"},
        {"nothing at all", "txt"},
    };
    std::vector<Outcome> expected;
    {
        Session one;
        set_up(one);
        for (const auto &d : docs)
            expected.push_back(outcome(one, obj, d.first, d.second, false));
        // The fifth outcome is the plain match of the first document, so expected is one longer
        // than docs.
        expected.push_back(outcome(one, obj, docs[0].first, "txt", true));
    }
    // Agreement between empty reports would say little, so the reference run must have found
    // something first.
    ASSERT_EQ(expected[0].rows.size(), 3u);
    ASSERT_FALSE(expected[2].rows.empty());
    // The records are made before the threads: the process-wide set-up is not for racing.
    std::vector<std::unique_ptr<Session>> sessions;
    for (int t = 0; t < 4; t++) {
        sessions.push_back(std::make_unique<Session>());
        set_up(*sessions.back());
    }
    // Holds every thread back until all four have arrived, so that their matches overlap.
    std::latch start(4);
    // Sized in full before the threads start. Thread t writes to got[t] alone, so no lock is
    // needed.
    std::vector<std::vector<Outcome>> got(4, std::vector<Outcome>(expected.size()));
    std::vector<std::thread> threads;
    for (size_t t = 0; t < 4; t++)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int round = 0; round < 10; round++)
                for (size_t k = 0; k < expected.size(); k++) {
                    // The threads go through the same five outcomes from different starting
                    // points: thread 1 takes 1, 2, 3, 4, 0. Different kinds of match thus run
                    // against the shared categoriser side by side.
                    const size_t d = (k + t) % expected.size();
                    const bool plain = d == docs.size();
                    // For the plain outcome d is 4, one past the end of docs, so document 0 and
                    // "txt" are put in its place.
                    got[t][d] = outcome(*sessions[t], obj, docs[plain ? 0 : d].first, plain ? "txt" : docs[d].second,
                                        plain);
                }
        });
    // All threads are joined before got is read and before the sessions and the categoriser go.
    for (std::thread &th : threads)
        th.join();
    for (size_t t = 0; t < 4; t++)
        EXPECT_EQ(got[t], expected) << t;
    sessions.clear();
    rm_mcatobj(obj, 0);
}

}  // namespace
