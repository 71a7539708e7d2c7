// Workers convert questions with one shared router and one shared mapping data, each with
// its own engines: every worker gets what one worker alone gets, and no shared alphabet grows.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvqa/qql.h"
#include "qvqa/syndic/syndic.h"
#include "qvqa/tests/qsy_test_support.h"
#include "qvqa/tests/tis_router_convert_support.h"
#include "qvqa/tests/tis_router_support.h"
#include "qvqa/tis_fs.h"
#include "qvqa/tis_router/tis_router.h"
#include "qvqa/tis_router/tis_router_level.h"
#include "zade/alph_o.h"

namespace tis_convert_thread_unit {

// Flattens a converted query into one string so that whole results can be compared with ==. Only
// what is appended here is compared between workers; the graph part is left out when the query has
// no graph.
std::string shown(const qql_query *q)
{
    std::string out = std::to_string(q->level) + " ";
    to_string_qql_query_nbool(&out, q->norm_bool);
    if (q->graph != nullptr)
        out += q->graph->text + " " + q->graph->second_text + " " + std::to_string(q->graph->second_flag);
    return out + " " + q->bsearch_restriction;
}

// The engine is local to the call, so each calling thread has its own while the router is shared.
// Five rounds reuse that engine, so state left by earlier questions would show in the result.
std::vector<std::string> route(const tis_router *router, const std::vector<std::string> &questions)
{
    tis_engine *engine = init_tis_engine();
    std::vector<std::string> out;
    for (int round = 0; round < 5; round++) {
        // Only the last round is returned: five questions give 5 strings, not 25.
        out.clear();
        for (const std::string &question : questions) {
            qql_query *q = init_qql_query();
            q->level = QQL_QUESTION;
            q->text = question;
            level_1_to_0_tis_router(q, router, engine);
            // The text has to be taken before the query is freed on the next line.
            out.push_back(shown(q));
            rm_qql_query(q);
        }
    }
    rm_tis_engine(engine, engine->owner);
    return out;
}

std::vector<std::string> map_facts(const tqd *data)
{
    tqd_engine *engine = init_tqd_engine();
    std::vector<std::string> out;
    for (int round = 0; round < 5; round++) {
        out.clear();
        for (const char *city : {"New York", "Paris", "a|b", "Q&A"}) {
            qql_query *q = init_qql_query();
            q->level = QQL_QUESTION;
            // COUNTRY fills the $COUNTRY of the "capital" constraint; without it every conversion
            // would raise a warning.
            convert_fact_tqd(q, "capital", {{"CITY", city}, {"COUNTRY", "X"}}, data, engine);
            out.push_back(shown(q));
            rm_qql_query(q);
        }
    }
    rm_tqd_engine(engine, 0);
    return out;
}

TEST(TisRouterConvertThreads, WorkersShareTheRouterAndItsMappingData)
{
    tis_router_test::resources res;
    qsy_test::resources english;
    ASSERT_EQ(english.build(), 1);
    const std::string config = "qsy:" + english.dir.path() + ":english\n" + res.syndic_line() + "\n";
    tis_router *router = load_config_tis_router(res.config("r.cfg", config).c_str());
    ASSERT_NE(router, nullptr);
    ASSERT_NE(router->analyser, nullptr);
    // The setting takes no router or engine, so it is made once before any thread starts. With it
    // "who is the president", absent from the dictionary, takes the keyword route.
    set_allow_inexact_matches_tis_router(1);
    const std::vector<std::string> questions = {"what is the capital of france", "where is paris",
                                                "who is the president", "zzz qqq", ""};
    tis_convert_support::mapping_fixture m;
    ASSERT_NE(m.data, nullptr);
    fso *model = get_template_tqd("capital", m.data);
    ASSERT_NE(model, nullptr);
    // Counted before the single-worker run too, so words added by that run would also be noticed.
    const uint32_t band0 = nbStrings_alph_o(getAlph_fsobject(model, 0));
    const uint32_t band1 = nbStrings_alph_o(getAlph_fsobject(model, 1));

    const std::vector<std::string> alone = route(router, questions);
    const std::vector<std::string> alone_facts = map_facts(m.data);
    // Sized before the threads start: each worker assigns only its own element k, and the outer
    // vectors never reallocate.
    std::vector<std::vector<std::string>> got(4), got_facts(4);
    std::vector<std::thread> threads;
    // k is captured by value because the loop changes it while threads run; the rest, held by
    // reference, outlives the joins.
    for (size_t k = 0; k < got.size(); k++)
        threads.emplace_back([&, k] {
            got[k] = route(router, questions);
            got_facts[k] = map_facts(m.data);
        });
    for (std::thread &t : threads)
        t.join();
    for (size_t k = 0; k < got.size(); k++) {
        EXPECT_EQ(got[k], alone);
        EXPECT_EQ(got_facts[k], alone_facts);
    }
    // Argument words such as "york" belong in each engine's scratch automaton, so the shared
    // template's alphabets must keep their sizes.
    EXPECT_EQ(nbStrings_alph_o(getAlph_fsobject(model, 0)), band0);
    EXPECT_EQ(nbStrings_alph_o(getAlph_fsobject(model, 1)), band1);
    set_allow_inexact_matches_tis_router(0);
    rm_tis_router(router, router->owner);
}

}  // namespace tis_convert_thread_unit
