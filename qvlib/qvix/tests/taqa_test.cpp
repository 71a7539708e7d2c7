// Question to Boolean query: the query text for each disjunction shape, the phrase and word
// rules over a small concept extractor, and the copy of a normaliser's elements.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvix/client/nli/taqa.h"
#include "qvix/qlang/parsed_bsearch.h"
#include "qvqa/tests/query_normalizer_test_support.h"
#include "qvstd/d_string.h"
#include "qvtcat/tests/concepts_test_support.h"

namespace {

using disjunctions = std::vector<std::vector<std::string>>;

struct query_holder {
    taqa_search_query *q = init_taqa_search_query();
    d_string *out = init_d_string(16);
    ~query_holder()
    {
        free_taqa_search_query(q);
        free_d_string(out);
    }
    std::string text(const char *field, const char *g = nullptr, const char *v = nullptr)
    {
        EXPECT_EQ(to_bsearch_string_with_filter_taqa_search_query(q, field, g, v, out), 1);
        return get_buff_d_string(out);
    }
    disjunctions parts() const
    {
        disjunctions d;
        for (int32_t i = 0; i < nb_disjunctions_taqa_search_query(q); ++i)
            d.push_back(*nth_disjunction_taqa_search_query(q, i));
        return d;
    }
};

TEST(TaqaQueryText, EachDisjunctionShape)
{
    query_holder h;
    EXPECT_EQ(h.text("text"), "(AND)");
    EXPECT_EQ(h.text("text", "lang", "en"), "(AND,_lang:^en^)");
    EXPECT_EQ(h.text("text", "lang", nullptr), "(AND)");   // a filter needs both halves

    add_disjunction_taqa_search_query(h.q);
    add_component_taqa_search_query(h.q, "new york");
    add_disjunction_taqa_search_query(h.q);
    add_component_taqa_search_query(h.q, "hotel");
    add_component_taqa_search_query(h.q, "inn");
    EXPECT_EQ(h.text("text"), "(AND,_text:^new york^,(OR,_text:^hotel^,_text:^inn^))");

    increment_nth_minoc_taqa_search_query(h.q, 0);
    increment_nth_minoc_taqa_search_query(h.q, 7);   // out of range: nothing
    EXPECT_EQ(get_nth_minoc_taqa_search_query(h.q, 0), 2);
    EXPECT_EQ(get_nth_minoc_taqa_search_query(h.q, 1), 1);
    EXPECT_EQ(h.text("text", "site", "web"),
              "(AND,(MINOC_2,_text:^new york^),(OR,_text:^hotel^,_text:^inn^),_site:^web^)");

    EXPECT_EQ(component_exists_taqa_search_query(h.q, "hotel"), 1);
    EXPECT_EQ(component_exists_taqa_search_query(h.q, "inn"), -1);   // only first components count
    EXPECT_EQ(component_exists_taqa_search_query(h.q, "Hotel"), -1);

    // A caret in a term cannot end it and smuggle in query syntax.
    clear_taqa_search_query(h.q);
    add_disjunction_taqa_search_query(h.q);
    add_component_taqa_search_query(h.q, "a^),(OR,_secret:^x");
    EXPECT_EQ(h.text("text", "site", "w^b"), "(AND,_text:^a\\^),(OR,_secret:\\^x^,_site:^w\\^b^)");

    clear_taqa_search_query(h.q);
    EXPECT_EQ(nb_disjunctions_taqa_search_query(h.q), 0);
    EXPECT_EQ(nth_disjunction_taqa_search_query(h.q, 0), nullptr);
    EXPECT_EQ(h.text("text"), "(AND)");
}

// Whatever bytes a question's words or the filter value hold, the query parser reads the
// text back as one term per component with exactly the component's text.
TEST(TaqaQueryText, OutsideBytesStayInsideTheirTerms)
{
    bsearch_parser *parser = init_bsearch_parser();
    bsearch_syntax_engine *state = init_bsearch_parser_engine();
    parsed_bsearch_engine *pool = init_parsed_bsearch_engine();
    ASSERT_TRUE(parser != nullptr && state != nullptr && pool != nullptr);
    const char *const components[] = {
        "plain", "\\\\", "a\\x", "a^),(OR,_secret:^x", "say \"hi\"", "C*", "{x}", "x\\", "\\^", "a,b)",
    };
    query_holder h;
    for (const char *component : components) {
        SCOPED_TRACE(component);
        clear_taqa_search_query(h.q);
        add_disjunction_taqa_search_query(h.q);
        add_component_taqa_search_query(h.q, component);
        add_disjunction_taqa_search_query(h.q);
        add_component_taqa_search_query(h.q, "next");
        const std::string text = h.text("text", "site", component);
        parsed_bsearch *tree = parse_bsearch(text.c_str(), pool, parser, state);
        ASSERT_NE(tree, nullptr) << text;
        ASSERT_EQ(tree->children.size(), 3u) << text;
        EXPECT_STREQ(get_term_parsed_bsearch(tree->children[0]), component);
        EXPECT_STREQ(get_field_parsed_bsearch(tree->children[0]), "text");
        EXPECT_STREQ(get_term_parsed_bsearch(tree->children[1]), "next");
        EXPECT_STREQ(get_term_parsed_bsearch(tree->children[2]), component);
        EXPECT_STREQ(get_field_parsed_bsearch(tree->children[2]), "site");
        release_parsed_bsearch_recursively_parsed_bsearch_engine(pool, tree);
    }
    free_parsed_bsearch_engine(pool);
    free_bsearch_parser_engine(state);
    free_bsearch_parser(parser);
}

tx_test::data_def phrase_patterns()
{
    tx_test::data_def def;
    def.patterns = {{"NOISE", TX_PATTERN_CLASSIFIER},
                    {"GENERATED_PHRASE", TX_PATTERN_CLASSIFIER},
                    {"HAND_EDITED_PHRASE", TX_PATTERN_CLASSIFIER},
                    {"place/CITY", TX_PATTERN_CLASSIFIER}};
    def.classifier_lines = {"what/is,0", "cheap/hotel,1:cheap hotel:budget hotel", "new/york,2", "paris,3",
                            "big/apple,1:big apple::nyc:"};
    def.word_bytes = "[A-Za-z0-9?!.,']";
    return def;
}

struct concept_taqa {
    concepts_test::fixture fixture{phrase_patterns()};
    taqa *t = init_taqa();
    taqa_engine *engine = nullptr;
    concept_taqa()
    {
        set_concepts_taqa(t, fixture.extractor);
        engine = init_taqa_engine(t);
    }
    ~concept_taqa()
    {
        free_taqa_engine(engine);
        free_taqa(t);
    }
};

TEST(TaqaQuestion, PhrasesWordsNoiseAndPunctuation)
{
    concept_taqa c;
    ASSERT_NE(c.engine, nullptr);
    query_holder h;
    ASSERT_EQ(question_to_query_taqa("what is a cheap hotel in paris near paris ?", c.t, c.engine, h.q, 0), 0);
    EXPECT_EQ(h.parts(), (disjunctions{{"cheap hotel", "cheap hotel", "budget hotel"}, {"a"}, {"in"}, {"paris"}, {"near"}}));
    EXPECT_EQ(h.text("text"), "(AND,(OR,_text:^cheap hotel^,_text:^cheap hotel^,_text:^budget hotel^),_text:^a^,"
                              "_text:^in^,(MINOC_2,_text:^paris^),_text:^near^)");

    // A repeated phrase raises its minimum; the phrases-only flag drops the loose words.
    ASSERT_EQ(question_to_query_taqa("new york cheap hotel or new york", c.t, c.engine, h.q, 1), 0);
    EXPECT_EQ(h.parts(), (disjunctions{{"new york"}, {"cheap hotel", "cheap hotel", "budget hotel"}}));
    EXPECT_EQ(get_nth_minoc_taqa_search_query(h.q, 0), 2);

    // Empty fields of a phrase's info are no terms: an empty term is a query no parser reads.
    ASSERT_EQ(question_to_query_taqa("big apple", c.t, c.engine, h.q, 0), 0);
    EXPECT_EQ(h.parts(), (disjunctions{{"big apple", "big apple", "nyc"}}));
    EXPECT_EQ(h.text("text"), "(AND,(OR,_text:^big apple^,_text:^big apple^,_text:^nyc^))");

    ASSERT_EQ(question_to_query_taqa("", c.t, c.engine, h.q, 0), 0);
    EXPECT_EQ(nb_disjunctions_taqa_search_query(h.q), 0);
    EXPECT_EQ(question_to_query_taqa(nullptr, c.t, c.engine, h.q, 0), -1);
}

TEST(TaqaQuestion, NormaliserElementsTakePrecedence)
{
    query_normalizer_test::normalizer n(true, false);
    query_normalizer_test::worker w(n.n);
    query_normalizer_test::elements expected;
    for (auto &e : w.run(n.n, "tell me about new york , acme ?"))
        if (!e.empty() && !std::ispunct(static_cast<unsigned char>(e[0][0])))
            expected.push_back(e);
    ASSERT_FALSE(expected.empty());

    concept_taqa c;
    set_query_normalizer_taqa(c.t, n.n);
    n.n = nullptr;   // the taqa owns it now
    free_taqa_engine(c.engine);
    c.engine = init_taqa_engine(c.t);
    ASSERT_NE(c.engine, nullptr);
    query_holder h;
    ASSERT_EQ(question_to_query_taqa("tell me about new york , acme ?", c.t, c.engine, h.q, 1), 0);
    EXPECT_EQ(h.parts(), expected);

    taqa *empty = init_taqa();   // neither source: an empty query
    taqa_engine *e = init_taqa_engine(empty);
    ASSERT_EQ(question_to_query_taqa("new york", empty, e, h.q, 0), 0);
    EXPECT_EQ(nb_disjunctions_taqa_search_query(h.q), 0);
    free_taqa_engine(e);
    free_taqa(empty);
}

}  // namespace
