// Questions through the sample mapping data with its real fact engine: the fact engine
// rebuilt from its source, then each question's Boolean form, request option text and graph
// text as the router's mapping route writes them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qvqa/qql.h"
#include "qvqa/tests/question_lei_sample.h"
#include "qvqa/tis_fs.h"
#include "qvqa/tis_router/tis_router.h"
#include "qvqa/tis_router/tis_router_convert.h"
#include "qvqa/tis_router/tis_router_level.h"
#include "qvqa/tqd/tqd.h"
#include "qvtest/qv_test_support.h"

namespace tis_router_tqd_route_test {

using qv_test::ScratchDir;

using question_lei_sample::file_text;

TEST(TisRouterTqdRoute, SampleFactEngineIsTheOneItsSourceBuilds)
{
    const std::string built = question_lei_sample::file_bytes();
    ASSERT_FALSE(built.empty());
    const std::string bundled = qv_test::source_path("samples/qa/tqd/question.lei");
    if (std::getenv("QV_REGENERATE_GOLDEN") != nullptr) {
        FILE *out = std::fopen(bundled.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(built.data(), 1, built.size(), out);
        std::fclose(out);
    }
    EXPECT_EQ(file_text(bundled), built);
    // Written again after loading, it gives the same bytes.
    lei *loaded = load_lei(bundled.c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(qv_test::bytes_written_by([loaded](FILE *out) { savef_lei(out, loaded); }), built);
    rm_lei(loaded, 0);
}

// The sample configuration with its repository paths made absolute.
struct sample_mapping {
    ScratchDir dir;
    tqd *data = nullptr;

    sample_mapping()
    {
        question_lei_sample::register_kinds();
        const std::string root = qv_test::source_dir() + "/";
        std::string config;
        const std::string text = file_text(root + "samples/qa/tqd/tqd.conf");
        for (size_t from = 0, end; from < text.size(); from = end + 1) {
            end = text.find('\n', from);
            if (end == std::string::npos)
                end = text.size();
            std::string line = text.substr(from, end - from);
            if (const size_t colon = line.find(':'); colon != std::string::npos)
                line = line.substr(0, colon + 1) + root + line.substr(colon + 1);
            if (line.rfind("QUESTION_TO_FSO_TEMPLATE:", 0) == 0) {
                std::string templates;
                const std::string list = file_text(line.substr(line.find(':') + 1));
                for (size_t f = 0, e; f < list.size(); f = e + 1) {
                    e = list.find('\n', f);
                    if (e == std::string::npos)
                        e = list.size();
                    const std::string entry = list.substr(f, e - f);
                    if (const size_t comma = entry.find(','); comma != std::string::npos)
                        templates += entry.substr(0, comma + 1) + root + entry.substr(comma + 1) + "\n";
                }
                line = "QUESTION_TO_FSO_TEMPLATE:" + dir.write("templates.txt", templates);
            }
            config += line + "\n";
        }
        data = load_from_config_tqd(dir.write("tqd.conf", config).c_str());
    }
    ~sample_mapping() { rm_tqd(data, 0); }
};

struct query_ptr {
    qql_query *q = init_qql_query();
    ~query_ptr() { rm_qql_query(q); }
};

std::string nbool_text(const qql_nbool &b)
{
    std::string out;
    for (const auto &entry : b) {
        out += "[";
        for (size_t k = 0; k < entry.size(); k++)
            out += (k > 0 ? "|" : "") + entry[k];
        out += "]";
    }
    return out;
}

struct Case {
    const char *question;
    int32_t level;
    const char *boolean;
    const char *option;
    const char *graph;
    const char *warning;
};

// capital and born have automata; president has a query string but no automaton, so its
// question keeps type 3 with its Boolean form and option written; no fact leaves all as it was.
const std::vector<Case> &question_table()
{
    static const std::vector<Case> kCases = {
        {"what is the capital of france", QQL_GRAPH, "[capital|CAPITAL][france]", "concept=CITY",
         "FSO[NB_STATES=4;(STATE=0,TYPE=0):-\"capital\":0:0->1;(STATE=1,TYPE=0):-\"of\":0:0->2;"
         "(STATE=2,TYPE=0):-\"france\":1:0->3;(STATE=3,TYPE=5):]",
         ""},
        {"where was ann born", QQL_GRAPH, "[born|birth][ann]", "concept=PLACE",
         "FSO[NB_STATES=3;(STATE=0,TYPE=0):-\"ann\":1:0->1;(STATE=1,TYPE=0):-\"born\":0:0->2;"
         "-\"birth\":0:0->2;(STATE=2,TYPE=5):]",
         ""},
        // A name of two words: one alternative in the group, one parallel path in the graph.
        {"where was marie curie born", QQL_GRAPH, "[born|birth][marie curie]", "concept=PLACE",
         "FSO[NB_STATES=4;(STATE=0,TYPE=0):-\"marie\":1:0->3;(STATE=1,TYPE=0):-\"born\":0:0->2;"
         "-\"birth\":0:0->2;(STATE=2,TYPE=5):(STATE=3,TYPE=0):-\"curie\":1:0->1;]",
         ""},
        {"where was q&a born", QQL_GRAPH, "[born|birth][q&a]", "concept=PLACE", nullptr, ""},
        // Every structure character inside the value: still two entries, the value whole.
        {"where was q(|)&\"/<>,;[]\\a born", QQL_GRAPH, "[born|birth][q(|)&\"/<>,;[]\\a]", "concept=PLACE",
         nullptr, ""},
        {"who is the president of germany", QQL_QUESTION, "[president|PRESIDENT][germany]", "concept=PERSON", "",
         "No template associated to that predicate president"},
        {"how tall is the tower", QQL_QUESTION, "[old]", "", "", ""},
    };
    return kCases;
}

// Each question through a router holding the mapping data, compiled from the configuration
// and again read back from its file as -tqd loads it.
TEST(TisRouterTqdRoute, QuestionsThroughSampleMappingData)
{
    sample_mapping m;
    ASSERT_NE(m.data, nullptr);
    ASSERT_EQ(m.data->nb_templates, 2);
    ASSERT_EQ(save_tqd(m.dir.at("sample.tqd").c_str(), m.data), 1);
    tqd *loaded = load_tqd(m.dir.at("sample.tqd").c_str());
    ASSERT_NE(loaded, nullptr);
    for (tqd *data : {m.data, loaded}) {
        tis_router *router = init_tis_router();
        ASSERT_NE(router, nullptr);
        router->mapping = data;
        tis_engine *engine = init_tis_engine();
        ASSERT_NE(engine, nullptr);
        ASSERT_NE(engine->mapping, nullptr);
        engine->mapping->trace_on = 1;
        for (const Case &c : question_table()) {
            query_ptr q;
            q.q->level = QQL_QUESTION;
            q.q->text = c.question;
            q.q->norm_bool = {{"old"}};
            clear_tqd_trace(engine->mapping->trace);
            qv_test::ErrorRecorder errors;
            EXPECT_EQ(level_1_to_0_tis_router(q.q, router, engine), 0) << c.question;
            EXPECT_EQ(q.q->level, c.level) << c.question;
            EXPECT_EQ(nbool_text(q.q->norm_bool), c.boolean) << c.question;
            EXPECT_EQ(q.q->bsearch_restriction, c.option) << c.question;
            const std::string graph = q.q->graph != nullptr ? q.q->graph->text : std::string();
            if (c.graph != nullptr) {
                EXPECT_EQ(graph, c.graph) << c.question;
            }
            EXPECT_EQ(get_fsq_tqd_trace(engine->mapping->trace), graph) << c.question;
            if (c.level == QQL_GRAPH) {
                EXPECT_EQ(q.q->graph->second_flag, 0);
                fsq_parsed parsed;
                EXPECT_EQ(parse_fsq(&parsed, graph.c_str()), 1) << graph;
            }
            if (*c.warning != '\0') {
                ASSERT_EQ(errors.raised().size(), 1u) << c.question;
                EXPECT_EQ(errors.raised()[0].text, c.warning);
            } else {
                EXPECT_TRUE(errors.raised().empty()) << c.question;
            }
        }
        rm_tis_engine(engine, engine->owner);
        router->mapping = nullptr;
        rm_tis_router(router, router->owner);
    }
    rm_tqd(loaded, 0);
}

// The trace holds the substituted query string and the Boolean form's display text.
TEST(TisRouterTqdRoute, TraceShowsSubstitutedQueryAndBooleanForm)
{
    sample_mapping m;
    ASSERT_NE(m.data, nullptr);
    tis_router *router = init_tis_router();
    router->mapping = m.data;
    tis_engine *engine = init_tis_engine();
    ASSERT_NE(engine->mapping, nullptr);
    engine->mapping->trace_on = 1;
    query_ptr q;
    q.q->level = QQL_QUESTION;
    q.q->text = "where was q&a born";
    level_1_to_0_tis_router(q.q, router, engine);
    std::string shown;
    to_string_qql_query_nbool(&shown, q.q->norm_bool);
    EXPECT_EQ(get_query_string_tqd_trace(engine->mapping->trace), "(born|birth)&(q\\&a)\n\n" + shown);
    EXPECT_NE(shown.find("2 entries"), std::string::npos) << shown;
    rm_tis_engine(engine, engine->owner);
    router->mapping = nullptr;
    rm_tis_router(router, router->owner);
}

// The route's builder and the mapping data's own builder give one Boolean form for every
// text without escapes, empty entries included; escapes are read by the route's builder only.
TEST(TisRouterTqdRoute, RouteBuilderAgreesWithMappingDataBuilder)
{
    sample_mapping m;
    ASSERT_NE(m.data, nullptr);
    tokenizer_o *tokenizer = get_tokenizer_tqd(m.data);
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"(a|b)&(c|d)", "[a|b][c|d]"},
        {"()", ""},
        {"(Paris|PARIS)&capital of FRANCE", "[Paris|PARIS][capital][of][FRANCE_]"},
        {"capital&france&(y)", "[capital][][france][][y]"},
        {"Who&&(a)", "[who][][][a]"},
        {"(Q&A|x)", "[Q&A|x]"},
        {"(open|group", ""},
        {"born&()&x", "[born][][][x]"},
        {"a&(b|c", "[a]"},
        {"(a|b) c", "[a|b|c]"},
        {"(a|b)(c)", "[a|b|c]"},
    };
    for (const auto &[text, want] : cases) {
        query_ptr route, own;
        build_norm_bool_text_tis_router(route.q, text, tokenizer);
        build_norm_bool_tqd(own.q, text, m.data, nullptr);
        EXPECT_EQ(nbool_text(route.q->norm_bool), want) << text;
        EXPECT_EQ(nbool_text(own.q->norm_bool), want) << text;
    }
}

}  // namespace tis_router_tqd_route_test
