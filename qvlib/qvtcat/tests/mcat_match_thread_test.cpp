/*
 * Checks that one rule set can be matched from four threads at once with the same results as from
 * a single thread. The expected results are computed first on the main thread; then each worker
 * uses its own engine, input and result, starts at a common latch, and writes to its own slot of
 * the results, which are compared after all threads are joined. The second case also shares one
 * options record, which a first match has to fill in before the threads start.
 */
#include <algorithm>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "mcat_match_fixture.h"
#include "qvltk/sentence_tkzo.h"

using mcat_test::Matching;
using mcat_test::MatchRules;

namespace {

using Outcome = std::tuple<std::vector<int32_t>, std::vector<float>, std::vector<int32_t>>;

// Returns copies, so the values outlast the next match on the same Matching.
Outcome outcome(Matching &m, const mcatrules *rules, const std::string &text, const char *type)
{
    m.match(rules, text, type);
    // Only the first nb_rules weights belong to this match; the vector is not taken to end there.
    std::vector<float> weights(m.result->rule_weights.begin(), m.result->rule_weights.begin() + m.result->nb_rules);
    // Each position is a start and an end, so n positions take 2n entries.
    std::vector<int32_t> spans(m.result->positions.begin(), m.result->positions.begin() + 2 * m.result->nb_positions);
    return {m.rules_found(), weights, spans};
}

// Four threads matching one rule set agree with one thread.
TEST(MatchThreads, FourThreadsAgreeWithOne)
{
    // "pear" has two numbers: term 1 in the default fields, for rule 0, and term 5 in the title,
    // for rule 3. "fig" is looked for only at the XPath field.
    MatchRules r({"(AND,\"apple\",\"pear\")", "(OR[0.5],\"kiwi\",\"apple\")", "\"plum\"", "\"pear\"", "\"fig\""},
                 "apple,0\npear,1\nkiwi,2\napple,3\nplum,4\n", {"body", "summary"},
                 {{"title", "pear,5\n"}, {"/doc/list/item", "fig,6\n"}});
    r.lines.rules->sentence_tokenizer = build_from_config_str_sentence_tkzo(".", nullptr);
    r.lines.rules->uses_sentences = 1;
    // Each engine makes its own XPath objects for the last field.
    const std::vector<std::pair<std::string, const char *>> docs = {
        {"An apple. A pear and a kiwi. plum", "txt"},
        {"<p>kiwi</p> <b>apple</b> pear", "html"},
        {"<doc><title>pear</title><body>apple. kiwi</body><summary>plum. pear</summary>"
         "<list><item>a fig</item></list></doc>", "xml"},
        {"nothing at all", "txt"},
    };
    std::vector<Outcome> expected;
    {
        Matching m;
        set_compute_weight_mcatrules_context(m.options, 4);
        set_match_each_rule_mcatrules_context(m.options, 1);
        for (const auto &d : docs)
            expected.push_back(outcome(m, r.lines.rules, d.first, d.second));
    }
    // Guards the comparison below: threads that agree on empty results would prove nothing. The
    // third check makes sure that rule 4, and with it the XPath field, really matched in the XML
    // document.
    ASSERT_FALSE(std::get<0>(expected[0]).empty());
    ASSERT_FALSE(std::get<2>(expected[2]).empty());
    ASSERT_EQ(std::count(std::get<0>(expected[2]).begin(), std::get<0>(expected[2]).end(), 4), 1);
    // Engines and options are made here: the process-wide set-up is not for racing threads.
    std::vector<std::unique_ptr<Matching>> matchings;
    for (size_t t = 0; t < 4; t++) {
        matchings.push_back(std::make_unique<Matching>());
        set_compute_weight_mcatrules_context(matchings.back()->options, 4);
        set_match_each_rule_mcatrules_context(matchings.back()->options, 1);
    }
    std::latch start(4);
    std::vector<std::vector<Outcome>> got(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < 4; t++)
        threads.emplace_back([&, t] {
            Matching &m = *matchings[t];
            // Holds each thread until all four have arrived, so that the matches overlap.
            start.arrive_and_wait();
            for (int round = 0; round < 20; round++)
                for (size_t k = 0; k < docs.size(); k++) {
                    // Shifts the order by the thread number: thread 0 takes documents 0, 1, 2, 3
                    // and thread 1 takes 1, 2, 3, 0. Each engine thus changes between input types
                    // while the others work on different documents.
                    const size_t d = (k + t) % docs.size();
                    Outcome o = outcome(m, r.lines.rules, docs[d].first, docs[d].second);
                    if (round == 0)
                        got[t].resize(docs.size());
                    // Each thread writes only to got[t], so no lock is needed. Later rounds
                    // overwrite earlier ones, and the values compared are those of the last round.
                    got[t][d] = o;
                }
        });
    for (std::thread &th : threads)
        th.join();
    for (size_t t = 0; t < 4; t++)
        EXPECT_EQ(got[t], expected) << t;
}


// One options record shared by four threads, each with its own engine: once a first match
// has stored the switches and tags the options keep, later matches only read them.
TEST(MatchThreads, SharedOptionsAfterAFirstMatch)
{
    MatchRules r({"\"apple\"", "\"pear\"", "(AND,\"apple\",\"kiwi\")"}, "apple,0\npear,1\napple,2\nkiwi,3\n",
                 {"body"}, {{"title", "pear,4\n"}});
    ASSERT_EQ(add_ignore_fields_field_manager(r.lines.rules->field_manager, "note"), 1);
    r.lines.rules->field_manager->anchor_individual_instances = 0;
    const std::string doc = "<doc><title>pear</title><body>apple <note>pear</note> kiwi</body></doc>";
    Matching first;
    set_compute_weight_mcatrules_context(first.options, 3);
    // This match has to finish before the threads start, because it writes to the options they
    // will share; the check on ignore_tags_on below sees one of those writes.
    first.match(r.lines.rules, doc, "xml");
    const std::vector<int32_t> expected = first.rules_found();
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(first.options->ignore_tags_on, 1);
    // The record still belongs to first, which therefore has to outlive the threads; they are
    // joined before it goes out of scope.
    mcatrules_context *shared = first.options;
    std::vector<std::unique_ptr<Matching>> matchings;
    for (size_t t = 0; t < 4; t++)
        matchings.push_back(std::make_unique<Matching>());
    std::latch start(4);
    std::vector<std::vector<int32_t>> got(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < 4; t++)
        threads.emplace_back([&, t] {
            Matching &m = *matchings[t];
            set_type_mcat_input(m.input, "xml");
            set_string_mcat_input(m.input, doc.c_str());
            const int parsed = parse_doc_nxml(m.input->parsed, doc.c_str(), m.engine->xml_engine);
            start.arrive_and_wait();
            // If the document did not parse, the loop is skipped and got[t] stays empty, which the
            // comparison with the non-empty expected list then reports.
            for (int round = 0; parsed == 1 && round < 10; round++) {
                match_mcatrules_2(m.result, m.input, r.lines.rules, shared, m.engine, nullptr, 0, nullptr, nullptr);
                // Read before the next call, which puts its own matches in the same result.
                got[t] = m.rules_found();
                // Runs a plain text through the same engine between two XML matches, so the XML
                // input is set and parsed again for the next round.
                matchpos_mcatrules(m.result, "apple pear", r.lines.rules, shared, m.engine, nullptr, nullptr);
                set_type_mcat_input(m.input, "xml");
                set_string_mcat_input(m.input, doc.c_str());
                parse_doc_nxml(m.input->parsed, doc.c_str(), m.engine->xml_engine);
            }
        });
    for (std::thread &th : threads)
        th.join();
    for (size_t t = 0; t < 4; t++)
        EXPECT_EQ(got[t], expected) << t;
}

}  // namespace
