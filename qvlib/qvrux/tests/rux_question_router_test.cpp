// The -query mode's question router: -tis_router, -tqd and -debug.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "qvcl/qvcl_kinds.h"
#include "qvix/build/qvix_kinds.h"
#include "qvqa/qql.h"
#include "qvqa/qsy/qsy.h"
#include "qvqa/tis_fs.h"
#include "qvqa/tis_router/tis_router.h"
#include "qvqa/tqd/tqd.h"
#include "qvrux/rux_query_mode.h"
#include "qvtest/qv_test_support.h"
#include "zade/at_val.h"

namespace {

struct options {
    at_val *map = init_at_val();
    explicit options(const std::vector<std::pair<std::string, std::string>> &values)
    {
        for (const auto &[name, value] : values)
            set_info_at_val(map, name.c_str(), value.c_str());
    }
    ~options() { rm_at_val(map, 0); }
    options(const options &) = delete;
    options &operator=(const options &) = delete;
};

// The router the program's options give, loaded from the source root (the sample
// configurations name their files from there) with the program's kinds registered.
tis_router *load_from_root(const char *option, const char *path, tqd **mapping)
{
    EXPECT_EQ(register_qvcl_kinds(), 1);
    EXPECT_EQ(register_qvix_kinds(), 1);
    char here[4096];
    if (getcwd(here, sizeof here) == nullptr || chdir(qv_test::source_dir().c_str()) != 0) {
        ADD_FAILURE() << "cannot change to the source root";
        return nullptr;
    }
    options o(std::vector<std::pair<std::string, std::string>>{{option, path}});
    tis_router *router = load_question_router_rux(o.map, mapping);
    EXPECT_EQ(chdir(here), 0);
    return router;
}

// The graph text the router converts the sample question to; empty (with a failure) when
// the conversion gives no graph.
std::string sample_question_graph(tis_router *router)
{
    tis_engine *engine = init_tis_engine();
    qql_query *query = init_qql_query();
    std::string graph;
    if (engine == nullptr || query == nullptr) {
        ADD_FAILURE() << "no engine or query";
    } else {
        query->text = "what is the capital of france";
        query->level = QQL_QUESTION;
        level_1_to_0_tis_router(query, router, engine);
        EXPECT_EQ(query->level, QQL_GRAPH);
        if (query->graph != nullptr)
            graph = query->graph->text;
        else
            ADD_FAILURE() << "no graph";
    }
    rm_qql_query(query);
    rm_tis_engine(engine, 0);
    return graph;
}

TEST(RuxQuestionRouter, OptionsLoadTheRouter)
{
    qv_test::ErrorRecorder errors;
    qv_test::ScratchDir dir;
    ASSERT_EQ(mkdir(dir.at("qsy").c_str(), 0700), 0);
    dir.write("qsy/q.noise", "the\n");
    const std::string config = dir.write("router.conf", "qsy:" + dir.at("qsy") + ":q\n");
    const std::string missing = dir.at("none");
    struct Case {
        const char *what;
        std::vector<std::pair<std::string, std::string>> values;
        bool router, analyser;
        int32_t debug;
    };
    const std::vector<Case> cases = {
        {"configuration", {{"-tis_router", config}}, true, true, 0},
        {"configuration with -debug", {{"-tis_router", config}, {"-debug", ""}}, true, true, 1},
        {"the configuration wins over -tqd", {{"-tis_router", config}, {"-tqd", missing}}, true, true, 0},
        {"a configuration that cannot be opened", {{"-tis_router", missing}}, false, false, 0},
        {"mapping data that does not load", {{"-tqd", missing}, {"-debug", ""}}, true, false, 1},
        {"neither option", {{"-debug", ""}}, false, false, 0},
    };
    for (const Case &c : cases) {
        options o(c.values);
        tqd *mapping = reinterpret_cast<tqd *>(&dir);   // overwritten
        tis_router *router = load_question_router_rux(o.map, &mapping);
        EXPECT_EQ(router != nullptr, c.router) << c.what;
        EXPECT_EQ(mapping, nullptr) << c.what;
        if (router != nullptr) {
            EXPECT_EQ(router->analyser != nullptr, c.analyser) << c.what;
            EXPECT_EQ(router->mapping, nullptr) << c.what;
            EXPECT_EQ(router->debug, c.debug) << c.what;
        }
        rm_tis_router(router, 0);
    }
    EXPECT_TRUE(errors.any_contains(missing + ": cannot open file\n")) << errors.last();
}

// -tis_router with the sample router, as the program loads it (its kinds registered first):
// the bundled analyser and its dictionary are there and a question converts to the graph of
// the dictionary's first form. A whole -query run over an index is not shown here: the
// standalone mode refuses a question request before conversion when no index is loaded
// ("can't load index for this query"), and building a stored sentence-level index is not
// something these tests do.
TEST(RuxQuestionRouter, TheSampleRouterLoadsWithTheProgramsKindsAndConvertsAQuestion)
{
    tqd *mapping = nullptr;
    tis_router *router = load_from_root("-tis_router", "samples/qa/router/router.conf", &mapping);
    ASSERT_NE(router, nullptr);
    ASSERT_NE(router->analyser, nullptr);
    EXPECT_NE(router->analyser->dic, nullptr);
    EXPECT_EQ(mapping, nullptr);
    const std::string graph = sample_question_graph(router);
    EXPECT_EQ(graph.rfind("EXACT[(what,?)/(is,?)/(the,?)/capital/(of,?)/france]", 0), 0u) << graph;
    rm_tis_router(router, 0);
}

// -tqd with the sample mapping configuration: compiled on loading, it converts a question
// through its fact engine and templates.
TEST(RuxQuestionRouter, TheSampleMappingConfigurationLoadsThroughTqd)
{
    tqd *mapping = nullptr;
    tis_router *router = load_from_root("-tqd", "samples/qa/tqd/tqd.conf", &mapping);
    ASSERT_NE(router, nullptr);
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(router->mapping, mapping);
    const std::string graph = sample_question_graph(router);
    EXPECT_EQ(graph.rfind("FSO[", 0), 0u) << graph;
    rm_tqd(mapping, 0);
    rm_tis_router(router, 0);
}

}  // namespace
