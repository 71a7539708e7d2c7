// Categoriser records per thread over one shared rule set: each thread matches into its own
// result through its own options, engine and input and reads its rows back.
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "mcat_match_fixture.h"
#include "qvltk/nxml_parse.h"
#include "qvtcat/mcatobj/mcatobj_context.h"
#include "qvtcat/mcatobj/mcatobj_engine.h"
#include "qvtcat/mcatobj/mcatobj_result.h"

using mcat_test::MatchRules;

namespace {

// One row copied out of a result, so it can be compared after the result has been refilled by the
// next match. The defaulted comparison also takes relevancy with exact float equality: a thread
// must reproduce the single-threaded number, not just come near it.
struct Row {
    int32_t id;
    std::string name;
    float relevancy;
    int32_t matches;
    bool operator==(const Row &) const = default;
};

// Owns everything a match writes to. The four records are made once and reused for every document,
// so a match also has to cope with what the previous document left in them. Copying is deleted
// because the destructor releases raw pointers.
struct ThreadRecords {
    mcatobj_context *context = init_mcatobj_context();
    mcatobj_engine *engine = init_mcatobj_engine();
    mcatobj_input *input = init_mcatobj_input();
    mcatobj_result *result = init_mcatobj_result();
    ThreadRecords()
    {
        set_compute_weight_mcatobj_context(context, 4);
        set_match_each_rule_mcatobj_context(context, 1);
    }
    ~ThreadRecords()
    {
        rm_mcatobj_result(result, 0);
        rm_mcatobj_input(input, 0);
        rm_mcatobj_engine(engine, 0);
        rm_mcatobj_context(context, 0);
    }
    ThreadRecords(const ThreadRecords &) = delete;
    ThreadRecords &operator=(const ThreadRecords &) = delete;

    // Rows as a categoriser makes them: category 100 + rule, rule 1 never reported.
    std::vector<Row> match(const mcatrules *rules, const std::string &text, const char *type)
    {
        set_type_mcatobj_input(input, type);
        set_string_mcatobj_input(input, text.c_str());
        // Only XML input is parsed beforehand, into this input's own data and with this engine's
        // own parser, so threads share no parser state.
        if (is_xml_mcatobj_input(input))
            parse_doc_nxml(get_nxml_data_mcatobj_input(input), text.c_str(), get_nxml_engine_mcatobj_engine(engine));
        // The rule set is the one argument that all threads have in common, and it is passed as
        // const.
        const int hits = match_mcatrules_2(get_mcat_result_mcatobj_result(result), get_mcat_input_mcatobj_input(input),
                                           rules, get_mcat_context_mcatobj_context(context),
                                           get_mcat_engine_mcatobj_engine(engine), nullptr, 0, nullptr, nullptr);
        start_rows_mcatobj_result(result);
        // Skipping rule 1 makes row numbers fall behind hit numbers, so the row returned by the
        // add call is used for the relevancy and the hit number for the weight. Hits on rules 0,
        // 1, 2, 3 in that order give rows 0, 1, 2 with ids 100, 102, 103.
        for (int32_t hit = 0; hit < hits; hit++) {
            const int32_t rule = get_internal_id_mcatobj_result(result, hit);
            if (rule == 1)
                continue;
            const uint32_t row =
                add_row_mcatobj_result(result, 100 + rule, ("cat" + std::to_string(rule)).c_str(), hit);
            set_row_relevancy_mcatobj_result(result, row, get_rule_weight_mcatobj_result(result, hit), 1);
        }
        std::vector<Row> rows;
        for (int32_t i = 0; i < get_nb_rows_mcatobj_result(result); i++)
            rows.push_back({get_external_catid_mcatobj_result(i, result), get_external_stringid_mcatobj_result(i, result),
                            get_external_relevancy_mcatobj_result(i, result),
                            get_nb_matches_in_rule_mcatobj_result(result, i)});
        return rows;
    }
};

TEST(McatobjRecordThreads, FourThreadsAgreeWithOne)
{
    // The entry numbers count the quoted terms through all the rules in order, so a term used
    // twice is entered twice: kiwi is 2 in the second rule and 3 in the third.
    MatchRules r({"(AND,\"apple\",\"pear\")", "\"kiwi\"", "(OR,\"kiwi\",\"plum\")", "\"pear\""},
                 "apple,0\npear,1\nkiwi,2\nkiwi,3\nplum,4\npear,5\n", {"body"});
    const std::vector<std::pair<std::string, const char *>> docs = {
        {"An apple and a pear, then kiwi", "txt"},
        {"<p>plum</p> <b>kiwi</b>", "html"},
        {"<doc><body>pear apple kiwi</body></doc>", "xml"},
        {"nothing at all", "txt"},
    };
    ASSERT_EQ(init_mcat(), 1);
    std::vector<std::vector<Row>> expected;
    {
        ThreadRecords one;
        for (const auto &d : docs)
            expected.push_back(one.match(r.lines.rules, d.first, d.second));
    }
    // The first document matches all four rules; rule 1 is left out of its rows.
    ASSERT_EQ(expected[0].size(), 3u);
    for (const Row &row : expected[0])
        EXPECT_NE(row.id, 101);
    // Without rows here the threads could agree on the XML document simply by all finding nothing.
    ASSERT_FALSE(expected[2].empty());
    // The records are made before the threads: the process-wide set-up is not for racing.
    std::vector<std::unique_ptr<ThreadRecords>> records;
    for (int t = 0; t < 4; t++)
        records.push_back(std::make_unique<ThreadRecords>());
    // Holds each thread until the fourth has arrived, so the matches overlap. The count must equal
    // the number of threads, or the waiting ones never go on.
    std::latch start(4);
    // Sized in full before the threads start: each writes only to its own got[t], so no lock is
    // needed.
    std::vector<std::vector<std::vector<Row>>> got(4, std::vector<std::vector<Row>>(docs.size()));
    std::vector<std::thread> threads;
    for (size_t t = 0; t < 4; t++)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int round = 0; round < 10; round++)
                for (size_t k = 0; k < docs.size(); k++) {
                    // Shifts the order by thread, so at the same step the threads tend to be on
                    // different documents: thread 1 takes 1, 2, 3, 0.
                    const size_t d = (k + t) % docs.size();
                    got[t][d] = records[t]->match(r.lines.rules, docs[d].first, docs[d].second);
                }
        });
    for (std::thread &th : threads)
        th.join();
    for (size_t t = 0; t < 4; t++)
        EXPECT_EQ(got[t], expected) << t;
    // The records must go before the process-wide data is freed; left to the end of the scope,
    // they would be released after it.
    records.clear();
    free_mcat();
}

}  // namespace
