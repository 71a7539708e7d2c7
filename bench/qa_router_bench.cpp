// Questions per second through the question router, per route and per thread count: concept
// search, synonym analysis, the keyword fallback (inexact matches on) and the passage route
// (a converted question answered from a QA passage index). The router, its dictionary and the
// index are loaded once and shared read-only; every thread owns its engines and its query.
// The sample router of samples/qa/router is used when run from the repository root. Each
// route's product is checked once before timing. No Debian library routes questions to
// queries or walks QA passage postings with passage patterns, so there is no peer to compare.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "qvidx/index_qa/index_qa.h"
#include "qvidx/tests/index_qa_sample.h"
#include "qvqa/hquery.h"
#include "qvqa/hquery_compile.h"
#include "qvqa/passage_route.h"
#include "qvqa/qa_result.h"
#include "qvqa/qql.h"
#include "qvqa/qsy/qsy.h"
#include "qvqa/syndic/syndic.h"
#include "qvqa/syndic/syndic_build.h"
#include "qvqa/syndic/syndic_file.h"
#include "qvqa/syndic/syndic_tkzo.h"
#include "qvqa/tis_fs.h"
#include "qvqa/tis_router/tis_router.h"
#include "qvqa/tis_state.h"
#include "qvstd/pup_exception.h"
#include "qvtcat/tests/concepts_word_list.h"
#include "qvtkzo/qvtkzo_kinds.h"

namespace {

constexpr uint32_t kWords = 200, kDocs = 2000, kContexts = 4, kLength = 20;
constexpr uint32_t kA = 3, kB = 7;

void write_text(const std::string &path, const std::string &text)
{
    if (FILE *f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}

struct Fixture {
    std::string dir;
    tis_router *router = nullptr;
    index_qa *qa = nullptr;
    size_t passage_answers = 0;   // matches of the passage pattern, counted by hand
    const char *source = "";

    // An analyser directory (noise, question patterns) and a synonym dictionary of two
    // question forms, like the sample router's.
    tis_router *made_router() const
    {
        concepts *extractor =
            concepts_word_list::build_list_concepts({{"COUNTRY", "france"}, {"COUNTRY", "germany"}, {"LOC", "paris"}});
        write_text(dir + "/entries.txt", "what1 is2 the capital3 of4 COUNTRY5;COUNTRY5 capital3;Q;T;[T:AFF]\n"
                                         "where1 is2 LOC3;LOC3 is2 located;Q;T;[T:AFF]\n");
        write_text(dir + "/noise.txt", "the\nof\n");
        syndic *dic = extractor != nullptr
                          ? build_syndic(extractor, (dir + "/entries.txt").c_str(), (dir + "/noise.txt").c_str())
                          : nullptr;
        mkdir((dir + "/qsy").c_str(), 0700);
        write_text(dir + "/qsy/q.noise", "the\nof\nis\n");
        write_text(dir + "/qsy/q.qpattern", "what is,DEFINITION\nwhere is,LOCATION\nwho is,PERSON\n");
        build_qsy("q", (dir + "/qsy").c_str());
        tis_router *r = nullptr;
        if (dic != nullptr && save_syndic((dir + "/questions.syndic").c_str(), dic) == 1) {
            write_text(dir + "/router.cfg", "qsy:" + dir + "/qsy:q\nsyndic:" + dir + "/questions.syndic\n");
            r = load_config_tis_router((dir + "/router.cfg").c_str());
        }
        rm_syndic(dic, 0);
        rm_concepts(extractor, 0);
        return r;
    }

    Fixture()
    {
        set_silent_pcatch();
        register_qvtkzo_kinds();
        register_syndic_tokenizer_kind();
        char pattern[] = "/tmp/qa_router_bench.XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return;
        dir = pattern;
        // The sample router when run from the repository root, else a like one made here.
        if (FILE *sample = std::fopen("samples/qa/router/router.conf", "rb")) {
            std::fclose(sample);
            router = load_config_tis_router("samples/qa/router/router.conf");
            source = "samples/qa/router";
        } else {
            router = made_router();
            source = "a router made in a scratch folder";
        }
        set_allow_inexact_matches_tis_router(1);

        // The QA index of the passage route: skewed random words, contexts of 20.
        index_qa_sample::sample s;
        std::minstd_rand rng(11);
        for (uint32_t w = 0; w < kWords; ++w) {
            s.words.push_back("w" + std::to_string(w));
            s.word_map.push_back(w);
        }
        for (uint32_t d = 0; d < kDocs; ++d) {
            index_qa_sample::document doc{"doc" + std::to_string(d), {}};
            for (uint32_t c = 0; c < kContexts; ++c) {
                std::vector<uint32_t> words;
                for (uint32_t k = 0; k < kLength; ++k)
                    words.push_back((rng() % kWords) * (rng() % kWords) / kWords);
                bool a = false, b = false;
                for (uint32_t w : words) {
                    a |= w == kA;
                    b |= w == kB;
                }
                for (uint32_t k = 0; a && b && k + 1 < kLength; ++k)
                    passage_answers += words[k] == kA && words[k + 1] == kB;
                doc.contexts.push_back(words);
            }
            s.docs.push_back(doc);
        }
        s.compute();
        if (index_qa_sample::register_loading_kinds() == 1)
            qa = index_qa_sample::write_and_load(s, dir + "/qa");
    }
    ~Fixture()
    {
        rm_tis_router(router, 0);
        rm_index_qa(qa);
        std::error_code ignored;
        if (!dir.empty())
            std::filesystem::remove_all(dir, ignored);
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

// One thread's router engine and query; the question converted once per call.
struct Worker {
    tis_engine *engine = init_tis_engine();
    qql_query *query = init_qql_query();
    ~Worker()
    {
        rm_qql_query(query);
        rm_tis_engine(engine, 0);
    }
    bool ready() const { return engine != nullptr && query != nullptr; }
    void convert(const std::string &question, int concept_search)
    {
        clear_qql_query(query);
        query->level = QQL_QUESTION;
        query->text = question;
        query->text2 = question;
        query->concept_search = concept_search;
        level_1_to_0_tis_router(query, fixture().router, engine);
    }
};

using Bool = std::vector<std::vector<std::string>>;

// The route's product a question must give: its Boolean form and, when given, its graph text.
bool converted(const qql_query *q, const char *graph, const Bool &entries)
{
    if (q->level != QQL_GRAPH || q->norm_bool != entries)
        return false;
    return graph == nullptr || (q->graph != nullptr && q->graph->text == graph);
}

void run_route(benchmark::State &state, const std::string &question, int concept_search, const char *graph,
               const Bool &entries)
{
    Fixture &f = fixture();
    Worker w;
    if (f.router == nullptr || !w.ready()) {
        state.SkipWithError("the router did not load");
        return;
    }
    w.convert(question, concept_search);
    if (!converted(w.query, graph, entries)) {
        std::string shown;
        to_string_qql_query_nbool(&shown, w.query->norm_bool);
        const std::string got = "the question was not converted by the route: level " +
                                std::to_string(w.query->level) + ", Boolean " + shown + ", graph " +
                                (w.query->graph != nullptr ? w.query->graph->text : "none");
        state.SkipWithError(got.c_str());
        return;
    }
    for (auto _ : state) {
        w.convert(question, concept_search);
        benchmark::DoNotOptimize(w.query->norm_bool.size());
    }
    state.SetItemsProcessed(state.iterations());   // questions
}

void BM_ConceptSearch(benchmark::State &state)
{
    state.SetLabel(fixture().source);
    run_route(state, "(paris|lyon|marseille)&(CITY_|TOWN_)&capital", 1, nullptr,
              {{"paris", "lyon", "marseille"}, {"CITY_", "TOWN_"}, {"capital"}});
}

constexpr char kRules[] = "[s/<V:be>/is,are,am,were,was][s/<V:have>/has,had,have][s/CITY_/LOCATION_]";

void BM_SynonymAnalysis(benchmark::State &state)
{
    const std::string graph = std::string("EXACT[(what,?)/(is,?)/(the,?)/capital/(of,?)/france]") + kRules;
    run_route(state, "what is the capital of france", 0, graph.c_str(),
              {{"what"}, {"is"}, {"the"}, {"capital"}, {"of"}, {"france"}});
}

void BM_KeywordFallback(benchmark::State &state)
{
    run_route(state, "what is the capital city of france", 0, "SCRAMBLE[<DEFINITION,1>,<capital,0>,<city,0>,<france,0>]",
              {{"capital"}, {"city"}, {"france"}});
}

// The passage route's matching: the converted question's two Boolean entries walked over
// the index, every accepted context read into a passage and the pattern "w3 w7" applied.
void BM_PassageRoute(benchmark::State &state)
{
    Fixture &f = fixture();
    tcx_engine *e = init_tcx_engine();
    hquery *q = e != nullptr ? e->query : nullptr;
    const std::string text = "<w" + std::to_string(kA) + "/1/0> <w" + std::to_string(kB) + "/1/1>";
    if (f.qa == nullptr || q == nullptr ||
        compile_hquery_pattern(q->pattern, text.c_str(), get_alph_index_qa(f.qa)) != 1) {
        rm_tcx_engine(e, 0);
        state.SkipWithError("the passage pattern did not compile");
        return;
    }
    qql_query question{};
    std::vector<qa_occurrence> where;
    auto answer = [&]() -> size_t {
        rm_tis_state_nrmbool(q->nbool, 0);
        q->nbool = init_tis_state_nrmbool();
        for (uint32_t word : {kA, kB}) {
            tis_dis_state *d = init_tis_dis_state();
            tis_tstate *t = init_tis_tstate();
            set_term_tis_tstate(t, static_cast<int32_t>(word));
            add_term_tis_dis_state(d, t);
            add_member_tis_state_nrmbool(q->nbool, d);
        }
        if (match_normalized_boolean_tcx_data(e->answers, q, &question, f.qa, 0, e) != 1)
            return 0;
        size_t n = 0;
        for (uint32_t c = 0; c < e->answers->nb_candidates; ++c)
            n += get_occurrences_qa_result(e->answers, c, &where);
        return n;
    };
    if (answer() != f.passage_answers || f.passage_answers == 0) {
        state.SkipWithError(("the passage route's answers differ from the hand count " +
                             std::to_string(answer()) + " " + std::to_string(f.passage_answers)).c_str());
    } else {
        for (auto _ : state)
            benchmark::DoNotOptimize(answer());
        state.SetItemsProcessed(state.iterations());   // questions
    }
    rm_tcx_engine(e, 0);
}

}  // namespace

BENCHMARK(BM_ConceptSearch)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();
BENCHMARK(BM_SynonymAnalysis)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();
BENCHMARK(BM_KeywordFallback)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();
BENCHMARK(BM_PassageRoute)->Threads(1)->Threads(2)->Threads(4)->UseRealTime()->Unit(benchmark::kMicrosecond);
