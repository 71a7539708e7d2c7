// Workers hold their own router engines over one loaded router: each gets what one worker
// alone gets, and the shared dictionary's alphabet never grows.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvqa/qql.h"
#include "qvqa/qsy/qsy.h"
#include "qvqa/syndic/syndic.h"
#include "qvqa/syndic/syndic_result.h"
#include "qvqa/tests/tis_router_support.h"
#include "qvqa/tis_fs.h"
#include "qvqa/tis_router/tis_router.h"
#include "zade/alph_o.h"

namespace {

// Per question: whether the dictionary parsed it, the entry, the keyword analysis, the
// converted query's level and its Boolean form.
std::vector<std::string> answers(const tis_router *router, const std::vector<std::string> &questions)
{
    // Engine and query belong to this call, so concurrent calls share nothing but the router,
    // which they take as const.
    tis_engine *engine = init_tis_engine();
    qql_query *query = init_qql_query();
    std::vector<std::string> out;
    // The empty list marks the failure; the caller notices it because the size differs from the
    // number of questions.
    if (engine == nullptr || query == nullptr) {
        rm_qql_query(query);
        rm_tis_engine(engine, 0);
        return out;
    }
    // Only the last round is returned. The earlier ones reuse the engine after other questions and
    // make the workers overlap for longer.
    for (int round = 0; round < 4; round++) {
        out.clear();
        for (const std::string &q : questions) {
            std::string a = std::to_string(analyze_qsy_new2(engine->analysis, q.c_str(), router->analyser,
                                                            engine->analyser));
            // Read before the keyword analysis, which is handed the same analysis object.
            a += ":" + std::to_string(engine->analysis->syn->entry_number);
            a += ":" + std::to_string(keyword_analyze_qsy_new2(engine->analysis, q.c_str(), router->analyser,
                                                               engine->analyser));
            for (int32_t e = 0; e < engine->analysis->match->nb_entries; e++)
                for (int32_t k = 0; k < nb_equi_match_result(engine->analysis->match, e); k++)
                    a += std::string(" ") + get_equi_match_result(engine->analysis->match, e, k);
            // One query object is reused, so the previous question's result is cleared before text
            // and type are set for the conversion.
            clear_qql_query(query);
            query->text = q;
            set_type_qql_query(query, QQL_QUESTION);
            level_1_to_0_tis_router(query, router, engine);
            std::string shown;
            to_string_qql_query_nbool(&shown, query->norm_bool);
            a += " |" + std::to_string(query->level) + " " + shown;
            out.push_back(a);
        }
    }
    rm_qql_query(query);
    rm_tis_engine(engine, 0);
    return out;
}

TEST(TisRouterThreads, WorkersShareOneRouterWithTheirOwnEngines)
{
    tis_router_test::resources res;
    tis_router *router = load_config_tis_router(
        res.config("r.conf", res.qsy_line() + "\n" + res.syndic_line() + "\n").c_str());
    ASSERT_NE(router, nullptr);
    ASSERT_NE(router->analyser, nullptr);
    ASSERT_NE(router->analyser->dic, nullptr);
    const std::vector<std::string> questions = {"what is the capital of france", "where is paris",
                                                "where is atlantis", "", "capital capital of of"};
    // Counted before the first analysis, so a word added by the single run or by a worker would
    // show at the end.
    const uint32_t words = nbStrings_alph_o(router->analyser->dic->words);
    const std::vector<std::string> alone = answers(router, questions);
    ASSERT_EQ(alone.size(), questions.size());
    // An answer starts with the parse result, and rfind from position 0 is a prefix test: the
    // capital question parses, the one about atlantis does not.
    EXPECT_EQ(alone[0].rfind("1:", 0), 0u) << alone[0];
    EXPECT_EQ(alone[2].rfind("0:", 0), 0u) << alone[2];

    constexpr int kWorkers = 4;
    // Sized before any thread starts and not resized after, so each worker writes its own element
    // without a lock.
    std::vector<std::vector<std::string>> got(kWorkers);
    std::vector<std::thread> workers;
    // The worker number is captured by value because the loop changes it while threads are
    // starting.
    for (int t = 0; t < kWorkers; t++)
        workers.emplace_back([&, t] { got[t] = answers(router, questions); });
    // All workers must have finished before their answers are read and the router is released.
    for (std::thread &w : workers)
        w.join();
    for (int t = 0; t < kWorkers; t++)
        EXPECT_EQ(got[t], alone) << "worker " << t;
    EXPECT_EQ(nbStrings_alph_o(router->analyser->dic->words), words);
    rm_tis_router(router, 0);
}

}  // namespace
