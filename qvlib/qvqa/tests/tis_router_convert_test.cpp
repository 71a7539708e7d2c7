// Question-to-query conversion: Boolean forms and graph texts of each route, the dispatch
// over the routes, and words or argument values holding structure characters, which must
// come back out of every text as the one word they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvqa/qql.h"
#include "qvqa/qsy/qsy.h"
#include "qvqa/syndic/syndic_engine.h"
#include "qvqa/syndic/syndic_result.h"
#include "qvqa/syndic/syndic_trans.h"
#include "qvqa/tests/qsy_test_support.h"
#include "qvqa/tests/tis_router_convert_support.h"
#include "qvqa/tests/tis_router_support.h"
#include "qvqa/tis_fs.h"
#include "qvqa/tis_router/tis_router.h"
#include "qvqa/tis_router/tis_router_convert.h"
#include "qvqa/tis_router/tis_router_level.h"
#include "qvtcat/lei/lei_model.h"
#include "qvtcat/tests/lei_model_test_support.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvqa/tqd/tqd.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

namespace tis_convert_test {

using Bool = std::vector<std::vector<std::string>>;

// Every character that carries structure in a Boolean or graph text, inside one word.
const std::string kAllMeta = "a(b)c|d&e\"f/g<h>i,j;k[l]m\\n";

struct query_ptr {
    qql_query *q = init_qql_query();
    ~query_ptr() { rm_qql_query(q); }
};

struct tokenizer_ptr {
    tokenizer_o *t;
    explicit tokenizer_ptr(const char *letters)
        : t(charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize(letters)))
    {
    }
    ~tokenizer_ptr()
    {
        if (t != nullptr && t->slots.rm != nullptr)
            t->slots.rm(t, t->owner);
    }
};

TEST(TisRouterConvert, EscapedWordsComeBackWhole)
{
    const std::vector<std::string> words = {kAllMeta, "Q&A", "\\", "x\\"};
    for (const std::string &word : words) {
        std::string escaped, back;
        escape_word_tis_router(&escaped, word.c_str());
        for (size_t i = 0; i < escaped.size(); i++) {
            if (is_meta_tis_router(escaped[i]) && escaped[i] != '\\') {
                EXPECT_EQ(escaped[i - 1], '\\') << escaped;
            }
        }
        unescape_word_tis_router(&back, escaped.data(), escaped.size());
        EXPECT_EQ(back, word);
    }
    // A backslash before an ordinary character stays: older texts read as they did.
    std::string kept;
    unescape_word_tis_router(&kept, "a\\zb", 4);
    EXPECT_EQ(kept, "a\\zb");
    fsq_parsed p;
    ASSERT_EQ(parse_fsq(&p, "SCRAMBLE[<a\\zb,0>,<c\\,d,1>]"), 1);
    EXPECT_EQ(p.positions, (Bool{{"a\\zb"}, {"c,d"}}));
}

// The mapping-data builder over a template, without and with a tokenizer.
TEST(TisRouterConvert, BooleanTextOfTemplates)
{
    struct Case {
        const char *text;
        Bool expected;
    };
    const std::vector<Case> cases = {
        {"(Paris|PARIS)&capital of FRANCE", {{"Paris", "PARIS"}, {"capital"}, {"of"}, {"FRANCE_"}}},
        {"(a|b)&(c|d)", {{"a", "b"}, {"c", "d"}}},
        {"()", {}},
        {"", {}},
        {"(a|b", {}},                            // an open group ends the build without it
        {"capital & FRANCE", {{"capital"}, {}, {"FRANCE_"}}},   // the skipped entry stays empty
        {"(x)&&(y)", {{"x"}, {}, {"y"}}},
        {"(Q\\&A|q\\|a)&W\\(x\\)", {{"Q&A", "q|a"}, {"w(x)"}}},
    };
    for (const Case &c : cases) {
        query_ptr q;
        ASSERT_EQ(build_norm_bool_text_tis_router(q.q, c.text, nullptr), 1);
        EXPECT_EQ(q.q->norm_bool, c.expected) << c.text;
    }
    tokenizer_ptr words("[A-Za-z0-9]");
    query_ptr q;
    q.q->concept_set_given = 1;
    q.q->all_concept_types = 1;
    build_norm_bool_text_tis_router(q.q, "(Paris|PARIS)&capital of FRANCE", words.t);
    EXPECT_EQ(q.q->norm_bool, (Bool{{"Paris", "PARIS"}, {"capital"}, {"of"}, {"FRANCE_"}}));
    EXPECT_EQ(q.q->concept_types, (std::vector<std::string>{"FRANCE_"}));
}

TEST(TisRouterConvert, ArgumentValuesNeverChangeTheQueryStructure)
{
    const std::vector<tis_fact_arg> args = {{"CITY", "Q&A"}, {"ODD", kAllMeta}, {"EMPTY", ""}};
    std::string q;
    ASSERT_EQ(substitute_args_tis_router(&q, "($CITY|town)&($ODD)&capital of $CITY", args), 1);
    query_ptr b;
    build_norm_bool_text_tis_router(b.q, q.c_str(), nullptr);
    // "Q&A" stays one alternative; the value of every structure character one entry.
    EXPECT_EQ(b.q->norm_bool, (Bool{{"Q&A", "town"}, {kAllMeta}, {"capital"}, {"of"}, {"q&a"}}));

    qv_test::ErrorRecorder errors;
    ASSERT_EQ(substitute_args_tis_router(&q, "in $GONE-1 now $EMPTY.", args), 1);
    EXPECT_EQ(q, "in  now .");
    ASSERT_EQ(errors.raised().size(), 1u);
    EXPECT_EQ(errors.raised()[0].code, QV_ERR_WARNING);
    EXPECT_EQ(errors.raised()[0].text, "No argument of type GONE-1 in the extracted predicate");
}

// The terms of a request option text as its search-expression reader lexes them: between
// "^" or double quotes, where "\" may only stand before \ ^ " { } *. Empty when a term is
// unclosed or holds another escape.
std::vector<std::string> option_terms(const std::string &text)
{
    std::vector<std::string> terms;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != '^' && text[i] != '"')
            continue;
        const char close = text[i];
        std::string term;
        for (i++;; i++) {
            if (i >= text.size())
                return {};
            if (text[i] == close)
                break;
            if (text[i] == '\\') {
                if (i + 1 >= text.size() || std::string("\\^\"{}*").find(text[i + 1]) == std::string::npos)
                    return {};
                i++;
            }
            term.push_back(text[i]);
        }
        terms.push_back(term);
    }
    return terms;
}

TEST(TisRouterConvert, ArgumentValuesStayOneTermOfTheRequestOption)
{
    const std::string odd = kAllMeta + "^x*y{z}\" OR _f:^w";
    const std::vector<tis_fact_arg> args = {{"CITY", "Q&A"}, {"ODD", odd}, {"END", "a\\"}};
    struct Case {
        const char *text;
        std::vector<std::string> terms;
    };
    const std::vector<Case> cases = {
        {"_city=^$CITY^ AND _odd:\"$ODD\"", {"Q&A", odd}},
        {"_odd=^$ODD^ AND _end:\"$END\"", {odd, "a\\"}},
        // A value outside a term becomes a term of its own.
        {"_odd=$ODD AND _city=$CITY", {odd, "Q&A"}},
        {"NOT $END", {"a\\"}},
    };
    for (const Case &c : cases) {
        std::string option;
        ASSERT_EQ(substitute_option_args_tis_router(&option, c.text, args), 1);
        EXPECT_EQ(option_terms(option), c.terms) << c.text << " -> " << option;
    }
    std::string option;
    substitute_option_args_tis_router(&option, "_city=^$CITY^ AND $CITY", args);
    EXPECT_EQ(option, "_city=^Q&A^ AND \"Q&A\"");
}

TEST(TisRouterConvert, SubstitutionStringForAutomatonTemplates)
{
    tokenizer_ptr words("[A-Za-z0-9]");
    std::string s;
    ASSERT_EQ(substitution_string_tis_router(&s, {{"PERSON", "John Smith"}, {"ORG", "Acme"}}, words.t, 1), 1);
    EXPECT_EQ(s, "$PERSON=john/smith|$ORG=acme");
    substitution_string_tis_router(&s, {{"PERSON", "John Smith"}, {"ORG", "..."}}, words.t, 0);
    EXPECT_EQ(s, "$PERSON=John/Smith|$ORG=");

    // Tokens holding the list's own separators stay single words of their argument.
    tokenizer_ptr wide("[A-Za-z0-9|/=\\\\]");
    substitution_string_tis_router(&s, {{"CITY", "a|b c/d=e"}}, wide.t, 1);
    EXPECT_EQ(s, "$CITY=a\\|b/c\\/d\\=e");
    lei_model_test::fso_holder model{lei_model_test::make_model(2, {{0, "$CITY", "x", 1}, {0, "$ORG", "y", 1}}, {1})};
    lei_model_test::fso_holder out{lei_model_test::empty_like(2)};
    ASSERT_EQ(apply_subst_fso(out.f, model.f, s.c_str(), 0), 1);
    std::string text;
    write_fso_text_tis_router(&text, out.f);
    EXPECT_NE(text.find("-\"a|b\":"), std::string::npos) << text;
    EXPECT_NE(text.find("-\"c/d=e\":"), std::string::npos) << text;
    EXPECT_NE(text.find("-\"$ORG\":"), std::string::npos) << text;
}

TEST(TisRouterConvert, FsoTextOfAnAutomaton)
{
    lei_model_test::fso_holder f{
        lei_model_test::make_model(3, {{0, "what", "x", 1}, {0, "CITY_", "x", 2}, {1, "Say\"\\", "y", 2}}, {2})};
    std::string text;
    ASSERT_EQ(write_fso_text_tis_router(&text, f.f), 1);
    // Letters: "what" 1, "x" 2, "CITY_" 3, "Say..." 4, "y" 5 in the one shared alphabet.
    EXPECT_EQ(text,
              "FSO[NB_STATES=3;(STATE=0,TYPE=0):-\"what\":2:0->1;-\"CITY_\":2:0->2;"
              "(STATE=1,TYPE=0):-\"say\\\"\\\\\":5:0->2;(STATE=2,TYPE=5):]");
    lei_model_test::fso_holder empty{lei_model_test::empty_like(2)};
    write_fso_text_tis_router(&text, empty.f);
    EXPECT_EQ(text, "FSO[NB_STATES=0;]");
}

// A keyword match: the question pattern's concept CAPITAL and the word france (frances).
struct keyword_fixture {
    qsy_result result;
    qsy_match_result match;
    keyword_fixture(const std::vector<std::pair<int, std::vector<std::string>>> &entries)
    {
        for (const auto &[kind, strings] : entries) {
            match.kinds.push_back(static_cast<uint8_t>(kind));
            match.strings.push_back(strings);
        }
        match.nb_entries = static_cast<int32_t>(entries.size());
        result.match = &match;
    }
};

TEST(TisRouterConvert, KeywordRouteBooleanAndScrambledText)
{
    keyword_fixture k({{1, {"CAPITAL"}}, {0, {"france", "frances"}}, {0, {kAllMeta}}});
    query_ptr q;
    ASSERT_EQ(build_norm_bool_no_analysis(q.q, &k.result), 1);
    EXPECT_EQ(q.q->norm_bool, (Bool{{"france", "frances"}, {kAllMeta}}));

    std::unique_ptr<tis_fs, void (*)(tis_fs *)> g(init_tis_fs(), [](tis_fs *t) { rm_tis_fs(t, 0); });
    k.match.nb_entries = 2;
    define_graph_from_match_result_tis_fs(g.get(), &k.match, 0);
    EXPECT_EQ(g->text, "SCRAMBLE[<CAPITAL,1>,(<france,0>|<frances,0>)]");
    EXPECT_EQ(g->second_flag, 0);
    k.match.nb_entries = 3;
    define_graph_from_match_result_tis_fs(g.get(), &k.match, 1);
    EXPECT_EQ(g->second_flag, 1);
    fsq_parsed p;
    ASSERT_EQ(parse_fsq(&p, g->second_text.c_str()), 1);
    EXPECT_EQ(p.positions, (Bool{{"CAPITAL"}, {"france", "frances"}, {kAllMeta}}));
    EXPECT_EQ(p.numbers, (std::vector<std::vector<int32_t>>{{1}, {0, 0}, {0}}));

    keyword_fixture none({});
    define_graph_from_match_result_tis_fs(g.get(), &none.match, 0);
    EXPECT_EQ(g->text, "SCRAMBLE[]");
}

// One equivalent parse whose question words the dictionary's alphabet lacks: each column's
// realizations are the question's own texts; a column without any spells its word, which
// without a dictionary is "?".
void add_parse(syndic_result *r, const std::vector<std::vector<std::string>> &reals, const std::vector<uint8_t> &emit,
               const std::vector<uint8_t> &noise)
{
    auto p = std::make_unique<syndic_parse>();
    p->nb_columns = static_cast<int32_t>(reals.size());
    p->letters.assign(reals.size(), SYNDIC_ABSENT);
    p->realizations.resize(reals.size());
    p->realization_texts = reals;
    for (size_t c = 0; c < reals.size(); c++)
        p->realizations[c].assign(reals[c].size(), SYNDIC_ABSENT);
    p->emit = emit;
    p->noise = noise;
    r->equivalents.parses.push_back(std::move(p));
    r->equivalents.nb_parses++;
    r->equivalents.max_parses = r->equivalents.nb_parses;
}

TEST(TisRouterConvert, AnalysisRouteBooleanAndExactText)
{
    syndic_result syn;
    qsy_result result;
    result.syn = &syn;
    syndic_engine *engine = init_syndic_engine();
    ASSERT_NE(engine, nullptr);
    std::unique_ptr<tis_fs, void (*)(tis_fs *)> g(init_tis_fs(), [](tis_fs *t) { rm_tis_fs(t, 0); });
    const std::string rules = "[s/<V:be>/is,are,am,were,was][s/<V:have>/has,had,have][s/CITY_/LOCATION_]";

    query_ptr q;
    q.q->norm_bool = {{"stale"}};
    build_norm_bool_with_analysis(q.q, &result, nullptr, engine);
    EXPECT_TRUE(q.q->norm_bool.empty());
    define_graph_for_analysis_tis_fs(g.get(), &result, nullptr, engine);
    EXPECT_EQ(g->text, "EXACT[]" + rules);

    add_parse(&syn, {{"what"}, {"is"}, {"france", "Q&A"}, {}, {kAllMeta}}, {0, 0, 0, 1, 0}, {0, 1, 0, 0, 0});
    add_parse(&syn, {{"france"}, {}}, {0, 0}, {0, 0});
    build_norm_bool_with_analysis(q.q, &result, nullptr, engine);
    // Every realization an entry of its own; the noise column skipped.
    EXPECT_EQ(q.q->norm_bool, (Bool{{"what"}, {"france"}, {"Q&A"}, {"?"}, {kAllMeta}}));
    define_graph_for_analysis_tis_fs(g.get(), &result, nullptr, engine);
    std::string odd;
    escape_word_tis_router(&odd, kAllMeta.c_str());
    EXPECT_EQ(g->text, "EXACT[what/is/france/Q\\&A/(?,?)/" + odd + "|france/?]" + rules);
    fsq_parsed p;
    ASSERT_EQ(parse_fsq(&p, g->text.c_str()), 1);
    EXPECT_EQ(p.sequences, (Bool{{"what", "is", "france", "Q&A", "?", kAllMeta}, {"france", "?"}}));
    EXPECT_EQ(p.optional[0], (std::vector<int32_t>{0, 0, 0, 0, 1, 0}));
    EXPECT_EQ(p.rules.size(), 3u);
    rm_syndic_engine(engine, 0);
}

struct engine_ptr {
    tis_engine *e = init_tis_engine();
    ~engine_ptr() { rm_tis_engine(e, e != nullptr ? e->owner : 0); }
};

TEST(TisRouterConvert, DispatchWithoutResources)
{
    query_ptr q;
    q.q->level = QQL_QUESTION;
    q.q->text = "who wrote it";
    EXPECT_EQ(level_1_to_0_tis_router(q.q, nullptr, nullptr), 1);
    EXPECT_EQ(q.q->level, QQL_NO_ANALYSIS);

    // A concept search is a query even when its text gives no entry.
    query_ptr c;
    c.q->level = QQL_QUESTION;
    c.q->concept_search = 1;
    c.q->text2 = "()";
    level_1_to_0_tis_router(c.q, nullptr, nullptr);
    EXPECT_EQ(c.q->level, QQL_GRAPH);
    EXPECT_TRUE(c.q->norm_bool.empty());
    c.q->level = QQL_QUESTION;
    c.q->text2 = "(Paris|PARIS)&capital";
    level_1_to_0_tis_router(c.q, nullptr, nullptr);
    EXPECT_EQ(c.q->norm_bool, (Bool{{"Paris", "PARIS"}, {"capital"}}));
}

struct router_ptr {
    tis_router *r;
    explicit router_ptr(tis_router *router) : r(router) {}
    ~router_ptr() { rm_tis_router(r, r != nullptr ? r->owner : 0); }
};

// A -tis_router configuration: the bundled English analyser (its patterns built) and a
// two-entry synonym dictionary. Each question with its route's Boolean form and graph texts.
TEST(TisRouterConvert, QuestionsThroughARouterConfiguration)
{
    tis_router_test::resources res;
    qsy_test::resources english;
    ASSERT_EQ(english.build(), 1);
    const std::string config = "qsy:" + english.dir.path() + ":english\n" + res.syndic_line() + "\n";
    router_ptr router(load_config_tis_router(res.config("r.cfg", config).c_str()));
    ASSERT_NE(router.r, nullptr);
    ASSERT_NE(router.r->analyser, nullptr);
    engine_ptr engine;
    ASSERT_NE(engine.e, nullptr);
    struct Case {
        const char *question;
        int32_t allow;
        int32_t level;
        Bool expected;
        std::string text, second;
        int32_t second_flag;
    };
    const std::string rules = "[s/<V:be>/is,are,am,were,was][s/<V:have>/has,had,have][s/CITY_/LOCATION_]";
    const std::vector<Case> cases = {
        // The dictionary parses it; the keyword analysis also matches, so no secondary text.
        {"what is the capital of france", 0, QQL_GRAPH, {{"what"}, {"is"}, {"the"}, {"capital"}, {"of"}, {"france"}},
         "EXACT[(what,?)/(is,?)/(the,?)/capital/(of,?)/france]" + rules, "", 0},
        // Parsed, but no entry restates its canonical form: no equivalent parse.
        {"where is paris", 0, QQL_GRAPH, {}, "EXACT[]" + rules, "", 0},
        // Not in the dictionary: the keyword fallback when allowed, else no conversion.
        {"who is the president", 1, QQL_GRAPH, {{"president"}}, "SCRAMBLE[<PERSON,1>,<president,0>]", "", 0},
        {"who is the president", 0, QQL_NO_ANALYSIS, {}, "", "", 0},
        {"zzz qqq", 1, QQL_NO_ANALYSIS, {}, "", "", 0},
    };
    for (const Case &c : cases) {
        query_ptr q;
        q.q->level = QQL_QUESTION;
        q.q->text = c.question;
        set_allow_inexact_matches_tis_router(c.allow);
        EXPECT_EQ(level_1_to_0_tis_router(q.q, router.r, engine.e), 1);
        EXPECT_EQ(q.q->level, c.level) << c.question;
        EXPECT_EQ(q.q->norm_bool, c.expected) << c.question;
        if (c.level != QQL_GRAPH)
            continue;
        ASSERT_NE(q.q->graph, nullptr);
        EXPECT_EQ(q.q->graph->text, c.text) << c.question;
        EXPECT_EQ(q.q->graph->second_text, c.second) << c.question;
        EXPECT_EQ(q.q->graph->second_flag, c.second_flag) << c.question;
        fsq_parsed p;
        EXPECT_EQ(parse_fsq(&p, q.q->graph->text.c_str()), 1) << c.question;
    }
    set_allow_inexact_matches_tis_router(0);
}

// A -tqd mapping: each fact with its Boolean form, request option text, FSO text and type.
TEST(TisRouterConvert, FactsThroughMappingData)
{
    tis_convert_support::mapping_fixture m;
    ASSERT_NE(m.data, nullptr);
    ASSERT_NE(m.engine, nullptr);
    struct Case {
        const char *predicate;
        std::vector<tis_fact_arg> args;
        int32_t level;
        Bool expected;
        std::string option, fso;
        size_t warnings;
    };
    const std::vector<Case> cases = {
        {"capital", {{"CITY", "New York"}, {"COUNTRY", "USA"}}, QQL_GRAPH, {{"capital", "CAPITAL"}, {"new"}, {"york"}},
         "_country=^USA^", "FSO[NB_STATES=3;(STATE=0,TYPE=0):-\"capital\":1:2->0;-\"new\":0:0->2;"
         "(STATE=1,TYPE=5):(STATE=2,TYPE=0):-\"york\":0:0->1;]", 0},
        // A value of structure characters: one alternative, one automaton word, an escaped option.
        {"capital", {{"CITY", "a|b"}, {"COUNTRY", "x&y=(z)^ OR ^w"}}, QQL_GRAPH, {{"capital", "CAPITAL"}, {"a"}, {"b"}},
         "_country=^x&y=(z)\\^ OR \\^w^", "", 0},
        // No automaton: the warning, the type left at 3 with Boolean form and option written.
        {"born", {{"PERSON", "Q&A"}}, QQL_QUESTION, {{"born"}, {}, {"Q&A"}}, "_person=^Q&A^", "", 2},
        {"unknown", {{"PERSON", "x"}}, QQL_QUESTION, {{"old"}}, "", "", 0},
    };
    for (const Case &c : cases) {
        query_ptr q;
        q.q->level = QQL_QUESTION;
        q.q->norm_bool = {{"old"}};
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(convert_fact_tqd(q.q, c.predicate, c.args, m.data, m.engine), 0);
        EXPECT_EQ(q.q->level, c.level) << c.predicate;
        EXPECT_EQ(q.q->norm_bool, c.expected) << c.predicate;
        EXPECT_EQ(q.q->bsearch_restriction, c.option) << c.predicate;
        EXPECT_EQ(errors.raised().size(), c.warnings) << c.predicate;
        if (c.warnings == 2) {
            EXPECT_EQ(errors.raised()[0].text, "No argument of type YEAR in the extracted predicate");
            EXPECT_EQ(errors.raised()[1].text, "No template associated to that predicate born");
        }
        if (c.level == QQL_GRAPH) {
            ASSERT_NE(q.q->graph, nullptr);
            if (!c.fso.empty()) {
                EXPECT_EQ(q.q->graph->text, c.fso);
            }
            EXPECT_EQ(q.q->graph->text, get_fsq_tqd_trace(m.engine->trace));
            EXPECT_EQ(q.q->graph->second_flag, 0);
        }
    }
    // The words of a value with a "|" stay one automaton word each.
    query_ptr q;
    tokenizer_ptr wide("[A-Za-z0-9|]");
    tokenizer_o *kept = m.data->question_lei->tokenizer;
    m.data->question_lei->tokenizer = wide.t;
    {
        qv_test::ErrorRecorder errors;   // the fact has no COUNTRY for the constraint
        convert_fact_tqd(q.q, "capital", {{"CITY", "a|b"}}, m.data, m.engine);
    }
    m.data->question_lei->tokenizer = kept;
    ASSERT_NE(q.q->graph, nullptr);
    EXPECT_NE(q.q->graph->text.find("-\"a|b\":0:0->1;"), std::string::npos) << q.q->graph->text;
}

// A worker's automaton keeps the words of every question in its own alphabet: over a long
// run of distinct values it must not grow without end.
TEST(TisRouterConvert, ManyDistinctValuesKeepTheWorkersAutomatonBounded)
{
    tis_convert_support::mapping_fixture m;
    ASSERT_NE(m.data, nullptr);
    m.engine->trace_on = 0;
    uint32_t most = 0;
    for (int i = 0; i < 6000; i++) {
        query_ptr q;
        const std::string city = "city" + std::to_string(i);
        ASSERT_EQ(convert_fact_tqd(q.q, "capital", {{"CITY", city}, {"COUNTRY", "x"}}, m.data, m.engine), 0);
        ASSERT_EQ(q.q->level, QQL_GRAPH);
        ASSERT_NE(q.q->graph->text.find("-\"" + city + "\":0:0->1;"), std::string::npos) << q.q->graph->text;
        most = std::max(most, nbStrings_alph_o(getAlph_fsobject(m.engine->scratch, 0)));
    }
    EXPECT_LT(most, 6000u);
}

TEST(TisRouterConvert, MappingDataComesFirstAndNoFactLeavesTheQuestion)
{
    tis_convert_support::mapping_fixture m;
    ASSERT_NE(m.data, nullptr);
    tis_router *router = init_tis_router();
    ASSERT_NE(router, nullptr);
    router->mapping = m.data;
    engine_ptr engine;
    ASSERT_NE(engine.e, nullptr);
    query_ptr q;
    q.q->level = QQL_QUESTION;
    q.q->text = "what is the capital of France";
    set_allow_inexact_matches_tis_router(1);
    EXPECT_EQ(level_1_to_0_tis_router(q.q, router, engine.e), 0);
    set_allow_inexact_matches_tis_router(0);
    EXPECT_EQ(q.q->level, QQL_QUESTION);
    EXPECT_TRUE(q.q->norm_bool.empty());
    router->mapping = nullptr;
    rm_tis_router(router, router->owner);
}

}  // namespace tis_convert_test
