// Threads share one rule set and its term matcher, each running the unit step with its own
// engine, store and concept hits, and store what one thread alone stores.
#include "qvtcat/mcatrules/mcat_unit_hits.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "mcat_unit_hits_fixture.h"
#include "qvtcat/mcatrules/mcat_context.h"
#include "qvtcat/mcatrules/mcat_engine.h"
#include "qvtcat/mcatrules/mcat_internal.h"
#include "zade/hash_long.h"

namespace {

// One engine first computes the expected records on its own. Four threads then repeat the same run
// against the same rules, matcher and options, and each result must equal it cell for cell.
TEST(McatUnitHitsThreads, SharedRuleSetOwnEngines)
{
    ASSERT_EQ(init_mcat(), 1);
    mcat_test::UnitRules shared("new york,0\nplain,1\nyork,2\n");
    ASSERT_NE(shared.tm.m, nullptr);
    // Term 6 is linked with 2, so its records are held until a field text has given it two
    // distinct texts. This makes the threads exercise per-engine counting, not just matching.
    const uint32_t linked = shared.add_set({6});
    shared.add_concept_action({0, static_cast<int32_t>(linked), 0});
    shared.rules.rules->term_links = init_hash_long(8);
    add_elt_hash_long(shared.rules.rules->term_links, 6, 2);
    shared.rules.rules->nb_term_links = 1;
    mcatrules_context *options = init_mcatrules_context();
    options->matching_phrases = 1;

    std::vector<std::string> documents;
    const char *words[] = {"plain", "New", "York", "x", "y", "the"};
    for (int d = 0; d < 30; d++) {
        std::string text;
        // Texts have 6 to 10 words, and the index steps back by one modulo 6, so each text holds
        // both "x" and "y". Document 0 is "plain the y x York New ".
        for (int k = 0; k < 6 + d % 5; k++)
            text += std::string(words[(d * 7 + k * 5) % 6]) + " ";
        documents.push_back(text);
    }
    // Each document: one field text cut into two units, a concept hit on every "x" and "y".
    const auto run_all = [&](mcat_engine *engine) {
        std::vector<std::vector<int32_t>> out;
        mcat_input *input = init_mcat_input();
        for (const std::string &text : documents) {
            clear_mcat_internal(engine->store, shared.rules.rules);
            set_string_mcat_input(input, text.c_str());
            mcat_unit_scratch &u = engine->unit;
            u.concept_hit_offsets.clear();
            u.concept_infos.clear();
            for (size_t i = 0; i < text.size(); i++)
                if ((text[i] == 'x' || text[i] == 'y') && (i == 0 || text[i - 1] == ' ')) {
                    // A hit's end offset is inclusive, so a one-letter word has the same begin and
                    // end.
                    u.concept_hit_offsets.push_back(static_cast<int32_t>(i));
                    u.concept_hit_offsets.push_back(static_cast<int32_t>(i));
                    u.concept_infos.append("0").push_back('\0');
                }
            const auto nb_hits = static_cast<uint32_t>(u.concept_hit_offsets.size() / 2);
            // Must precede the first unit, or linked-term counts from the previous document would
            // carry over.
            start_field_text_mcatrules(engine);
            int32_t words_so_far = 0;
            uint32_t hit = 0, info = 0;
            // The text ends in a space, so the search always finds one. Document 0 has 23
            // characters: the space at 11 gives cut 12, which puts "y" in the first unit and "x"
            // in the second.
            const size_t cut = text.find(' ', text.size() / 2) + 1;
            const std::string units[] = {text.substr(0, cut), text.substr(cut)};
            for (int k = 0; k < 2; k++)
                add_cm_actions_from_text_mcatrules(engine->store, &words_so_far, 3, units[k].c_str(), units[k].c_str(),
                                                   k == 0, k == 1, k == 0 ? 0 : static_cast<int32_t>(cut), k, 0, 0, 1,
                                                   shared.tm.m, shared.rules.rules, options, engine, nullptr, 0, 0,
                                                   nullptr, nullptr, nullptr, 0, 0, 1, nb_hits, &hit, &info, input);
            std::vector<int32_t> flat;
            const int32_t slot = get_slot_mcat_internal(engine->store, 0);
            if (slot >= 0)
                for (const mcat_record &r : engine->store->hit_records[static_cast<size_t>(slot)])
                    flat.insert(flat.end(), r.v, r.v + 10);
            // The phrase count closes the row, so a document without records still gives one cell.
            flat.push_back(engine->store->nb_phrases);
            out.push_back(flat);
        }
        rm_mcat_input(input, 0);
        return out;
    };
    mcat_engine *alone = init_mcat_engine();
    const auto expected = run_all(alone);
    rm_mcat_engine(alone, 0);
    size_t cells = 0;
    for (const auto &d : expected)
        cells += d.size();
    // Guards against an empty comparison: runs that stored no record would give only one cell per
    // document.
    EXPECT_GT(cells, 10 * documents.size());

    constexpr int threads = 4;
    // Sized before the threads start, so each one assigns its own element and the outer vector
    // never moves.
    std::vector<std::vector<std::vector<int32_t>>> got(threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; t++)
        pool.emplace_back([&, t] {
            mcat_engine *engine = init_mcat_engine();
            // Repeating on one engine would show state that survives the clearing; the last pass
            // is the one compared.
            for (int pass = 0; pass < 3; pass++)
                got[t] = run_all(engine);
            rm_mcat_engine(engine, 0);
        });
    for (std::thread &th : pool)
        th.join();
    for (int t = 0; t < threads; t++)
        EXPECT_EQ(got[t], expected) << t;
    // Released only after the joins, because every thread reads these options.
    rm_mcatrules_context(options, options->owner);
}

}  // namespace
