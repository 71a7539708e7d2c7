// Relations of a concept result: argument names and values read from grammar analyses
// (written into the match result by hand), the rule-match argument getters, original terms,
// and analyses cut short or garbled, which must still give an answer.
#include "qvtcat/concepts/concepts_relations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/tables_2d.h"
#include "qvtcat/concepts/concepts_engine.h"
#include "qvtcat/concepts/concepts_result.h"
#include "qvtcat/tests/concepts_test_support.h"
#include "qvtcat/tx/tx_context.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtcat/tx/tx_match.h"
#include "qvtcat/tx/tx_result.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_long.h"

namespace {

constexpr uint32_t HIRES = 0, CITY = 1, KIN = 2;

tx_test::data_def relation_patterns()
{
    tx_test::data_def def;
    def.patterns = {{"rel/HIRES", TX_PATTERN_CLASSIFIER},
                    {"place/CITY", TX_PATTERN_CLASSIFIER},
                    {"rel/KIN", TX_PATTERN_CLASSIFIER}};
    def.classifier_lines = {"hires,0", "paris,1", "kin,2"};
    return def;
}

using Strings = std::vector<std::string>;

Strings packed(const d_string *s)
{
    Strings out;
    const char *at = get_buff_d_string(s);
    const uint64_t n = last_c_d_string(s);
    for (uint64_t k = 0; k < n;) {
        out.emplace_back(at + k);
        k += out.back().size() + 1;
    }
    return out;
}

struct Session {
    concepts_test::fixture fx{relation_patterns(), {{"HIRES", "PERSON,COMPANY"}, {"KIN", "A"}}};
    concepts_engine *engine = init_concepts_engine();
    concepts_result *result = init_concepts_result(fx.extractor);
    d_string *name = init_d_string(16), *names = init_d_string(16), *values = init_d_string(16);
    ~Session()
    {
        free_d_string(name);
        free_d_string(names);
        free_d_string(values);
        rm_concepts_result(result, 0);
        rm_concepts_engine(engine, 0);
    }
    // A pattern match as a concept; the rule matches come after every pattern match.
    uint32_t pattern(uint32_t id, const char *analysis, uint32_t first = 0, const char *info = "")
    {
        const uint32_t m = add_match_tx_result(result->tx_result, 0, 0, static_cast<int32_t>(first),
                                               static_cast<int32_t>(first), id, "m", analysis, info, fx.extractor->tx);
        result->nb_pattern_matches = m + 1;
        return as_concept(m);
    }
    uint32_t as_concept(uint32_t m)
    {
        const uint32_t i = result->nb_concepts++;
        set_at_dl_tab(result->concept_matches, i, static_cast<int32_t>(m));
        return i;
    }
    uint32_t relation(uint32_t i)
    {
        return get_relation_concepts_result(name, names, values, i, fx.extractor, engine, result);
    }
};

struct AnalysisCase {
    const char *what;
    uint32_t pattern;
    const char *analysis;
    Strings names, values;
};

TEST(ConceptsRelations, ArgumentsAreReadFromTheAnalysis)
{
    const AnalysisCase cases[] = {
        {"two arguments with words between",
         HIRES,
         "(*HIRES (*PERSON John Smith *PERSON) works at (*COMPANY Acme *COMPANY) *HIRES)",
         {"PERSON", "COMPANY"},
         {"John Smith", "Acme"}},
        {"a continuation joins its text", KIN, "(*A x (*A y *A) *A)", {"A"}, {"x  y"}},
        {"constituents that are no arguments", HIRES, "(*HIRES (*NP big *NP) deal *HIRES)", {}, {}},
        {"a closing without opening", HIRES, "*PERSON) (*PERSON Ann *PERSON)", {"PERSON"}, {"Ann"}},
        // Worked from the steps by hand: a plain constituent's text joins the argument's, and a
        // direct closing ends the value after the blank that followed it.
        {"plain constituent first", HIRES, "(*PERSON (*NP John *NP) Smith *PERSON)", {"PERSON"}, {"John Smith"}},
        {"plain constituent last", HIRES, "(*PERSON John (*NP Smith *NP) *PERSON)", {"PERSON"}, {"John Smith "}},
        // A nested argument's text is written again as it closes the enclosing argument.
        {"nested argument", HIRES, "(*PERSON x (*COMPANY y *COMPANY) *PERSON) (*COMPANY z *COMPANY)",
         {"PERSON", "COMPANY", "COMPANY"}, {"x y y", "z"}},
    };
    for (const AnalysisCase &c : cases) {
        Session s;
        const uint32_t i = s.pattern(c.pattern, c.analysis);
        EXPECT_EQ(s.relation(i), c.values.size()) << c.what;
        EXPECT_EQ(packed(s.names), c.names) << c.what;
        EXPECT_EQ(packed(s.values), c.values) << c.what;
        EXPECT_STREQ(get_buff_d_string(s.name), c.pattern == HIRES ? "HIRES" : "KIN") << c.what;
        EXPECT_EQ(is_relation_concepts_result(i, s.fx.extractor, s.engine, s.result), 1) << c.what;
    }
}

// "the new york" as a grammar match whose city is a bracketed constituent: the matcher's own
// analysis read as the relation NP with the argument CITY.
TEST(ConceptsRelations, ArgumentsOfAMatchedGrammar)
{
    tx_test::data_def def;
    def.patterns = {{"g/NP", TX_PATTERN_GRAMMAR}, {"g/CITY", TX_PATTERN_MATCHER}};
    def.levels = {{{{"##", "the", "##", "new", "##", "york"}, {0}}}};
    def.grammars = {{0, "*NP = ## the *CITY\n*CITY = ## new ## york\n", "*NP", {"(*NP", "*NP)"}, {"(*CITY", "*CITY)"}}};
    concepts_test::fixture fx(def, {{"NP", "CITY"}});
    concepts_engine *engine = init_concepts_engine();
    concepts_result *result = init_concepts_result(fx.extractor);
    tx_context *context = init_tx_context();
    set_showanalysis_tx_context(context, 1);
    ASSERT_EQ(match_analyze_tx_new(result->tx_result, "see the new york", fx.extractor->tx, context, engine->tx_engine,
                                   nullptr),
              1u);
    result->nb_pattern_matches = 1;
    result->nb_concepts = 1;
    set_at_dl_tab(result->concept_matches, 0, 0);
    d_string *name = init_d_string(8), *names = init_d_string(8), *values = init_d_string(8);
    EXPECT_EQ(get_relation_concepts_result(name, names, values, 0, fx.extractor, engine, result), 1u);
    EXPECT_STREQ(get_buff_d_string(name), "NP");
    EXPECT_EQ(packed(names), Strings{"CITY"});
    EXPECT_EQ(packed(values), Strings{"new york"});
    free_d_string(name);
    free_d_string(names);
    free_d_string(values);
    rm_tx_context(context, 0);
    rm_concepts_result(result, 0);
    rm_concepts_engine(engine, 0);
}

TEST(ConceptsRelations, NonRelationsAndMissingAnalysesGiveNothing)
{
    Session s;
    strcpy_d_string(s.values, "stale");
    const uint32_t city = s.pattern(CITY, "(*PERSON John *PERSON)");
    EXPECT_EQ(s.relation(city), 0u);
    EXPECT_STREQ(get_buff_d_string(s.name), "CITY");
    EXPECT_EQ(last_c_d_string(s.names), 0u);
    EXPECT_EQ(last_c_d_string(s.values), 0u);
    EXPECT_EQ(is_relation_concepts_result(city, s.fx.extractor, s.engine, s.result), 0);

    const uint32_t bare = s.pattern(HIRES, nullptr);
    EXPECT_EQ(s.relation(bare), 0u);
    EXPECT_EQ(last_c_d_string(s.values), 0u);
    EXPECT_EQ(s.relation(99), 0u);
    EXPECT_EQ(last_c_d_string(s.name), 0u);
    EXPECT_EQ(is_relation_concepts_result(99, s.fx.extractor, s.engine, s.result), 0);

    // An extractor without relations has none.
    concepts_test::fixture plain(relation_patterns());
    EXPECT_EQ(is_relation_concepts_result(bare, plain.extractor, s.engine, s.result), 0);
    EXPECT_EQ(get_relation_concepts_result(s.name, s.names, s.values, bare, plain.extractor, s.engine, s.result), 0u);
}

// Every prefix and a few garblings of good analyses end with some answer: no hang, no read
// past the text, values and count agreeing.
TEST(ConceptsRelations, CutOrGarbledAnalysesStillEnd)
{
    const std::string good[] = {"(*HIRES (*PERSON John Smith *PERSON) works at (*COMPANY Acme *COMPANY) *HIRES)",
                                "(*A x (*A y (*A z *A) *A) *A)", "(*PERSON a (*COMPANY b ( c *COMPANY) *PERSON)"};
    Session s;
    for (const std::string &text : good) {
        for (size_t cut = 0; cut <= text.size(); cut++) {
            for (const std::string &variant : {text.substr(0, cut), text.substr(cut) + text.substr(0, cut)}) {
                clear_tx_result(s.result->tx_result);
                s.result->nb_concepts = 0;
                const uint32_t i = s.pattern(text[2] == 'A' ? KIN : HIRES, variant.c_str());
                const uint32_t n = s.relation(i);
                EXPECT_EQ(packed(s.values).size(), n) << variant;
            }
        }
    }
}

// An analysis is text: a NUL byte in it ends it, so no value is split into two entries.
TEST(ConceptsRelations, ANulByteEndsTheAnalysis)
{
    Session s;
    const std::string analysis("(*A x\0y *A) (*A z *A)", 21);
    const uint32_t n = read_relation_arguments_concepts(s.names, s.values, analysis.data(), analysis.size(), "A",
                                                        s.engine);
    EXPECT_EQ(packed(s.values).size(), n);
    EXPECT_EQ(packed(s.names), Strings{"A"});
}

TEST(ConceptsRelations, WarmRelationReadingAllocatesNothing)
{
    Session s;
    const uint32_t i =
        s.pattern(HIRES, "(*HIRES (*PERSON John Smith *PERSON) works at (*COMPANY Acme *COMPANY) *HIRES)");
    ASSERT_EQ(s.relation(i), 2u);
    qv_test::FailNthAllocation counting(0);
    for (int round = 0; round < 3; round++) {
        EXPECT_EQ(s.relation(i), 2u);
        EXPECT_EQ(is_relation_concepts_result(i, s.fx.extractor, s.engine, s.result), 1);
    }
    EXPECT_EQ(qv_test::alloc_calls(), 0u);
}

// A rule match over "John met Acme" with two arguments: PERSON John (information "boss",
// concept CITY for the test) and one whose end is unknown and has no information.
struct RuleSession : Session {
    uint32_t pattern_concept = 0, rule_concept = 0;
    RuleSession()
    {
        strcpy_d_string(result->tx_result->text, "John met Acme");
        pattern_concept = pattern(HIRES, "(*PERSON John *PERSON)");
        result->nb_rule_matches = 1;
        set_at_dl_tab(result->rule_match_concepts, 0, HIRES);
        set_at_dl_tab(result->rule_match_nb_args, 0, 2);
        set_at_dl2_tab(result->rule_match_args, 0, 0, 1);   // argument indexes given out of order
        set_at_dl2_tab(result->rule_match_args, 0, 1, 0);
        result->nb_args = 2;
        const int32_t chars[] = {9, static_cast<int32_t>(CONCEPTS_NONE), 0, 3};
        const int32_t words[] = {2, static_cast<int32_t>(CONCEPTS_NONE), 0, 0};
        for (uint32_t k = 0; k < 4; k++) {
            set_at_dl_tab(result->arg_positions, k, chars[k]);
            set_at_dl_tab(result->arg_word_positions, k, words[k]);
        }
        set_at_dl_tab(result->arg_concepts, 0, KIN);
        set_at_dl_tab(result->arg_concepts, 1, CITY);
        set_at_dl_tab(result->arg_info_offsets, 0, static_cast<int32_t>(CONCEPTS_NONE));
        set_at_dl_tab(result->arg_info_offsets, 1, 0);
        memcpy_d_string(result->arg_infos, "boss", 5);
        result->arg_infos_size = 5;
        rule_concept = as_concept(result->nb_pattern_matches);
    }
};

TEST(ConceptsRelations, RuleMatchArguments)
{
    RuleSession s;
    const uint32_t r = s.rule_concept;
    d_string *out = init_d_string(8);
    uint32_t start = 0, end = 0;
    EXPECT_EQ(is_mcat_relation_concepts_result(r, s.result), 1);
    EXPECT_EQ(nb_args_relation_concepts_result(r, s.result), 2u);

    EXPECT_EQ(get_arg_pos_relation_concepts_result(&start, &end, r, 0, s.result), 1);
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 3u);
    EXPECT_EQ(get_arg_relation_concepts_result(out, r, 0, s.result), 1);
    EXPECT_STREQ(get_buff_d_string(out), "John");
    EXPECT_EQ(get_arg_id_relation_concepts_result(out, r, 0, s.fx.extractor, s.result), 1);
    EXPECT_STREQ(get_buff_d_string(out), "CITY");
    EXPECT_EQ(get_arg_info_relation_concepts_result(out, r, 0, s.result), 1);
    EXPECT_STREQ(get_buff_d_string(out), "boss");

    // The second: end unknown, no information.
    EXPECT_EQ(get_arg_pos_relation_concepts_result(&start, &end, r, 1, s.result), 0);
    EXPECT_EQ(get_arg_word_pos_relation_concepts_result(&start, &end, r, 1, s.result), 0);
    EXPECT_EQ(start, 2u);
    EXPECT_EQ(end, CONCEPTS_NONE);
    EXPECT_EQ(get_arg_relation_concepts_result(out, r, 1, s.result), 0);
    EXPECT_EQ(get_arg_info_relation_concepts_result(out, r, 1, s.result), 1);
    EXPECT_STREQ(get_buff_d_string(out), "");
    EXPECT_EQ(get_arg_id_relation_concepts_result(out, r, 1, s.fx.extractor, s.result), 1);
    EXPECT_STREQ(get_buff_d_string(out), "KIN");

    // Out of range arguments and concepts, and a pattern match, give 0.
    for (const auto &[i, a] : std::vector<std::pair<uint32_t, uint32_t>>{{r, 2}, {r + 1, 0}, {s.pattern_concept, 0}}) {
        EXPECT_EQ(get_arg_pos_relation_concepts_result(&start, &end, i, a, s.result), 0);
        EXPECT_EQ(get_arg_word_pos_relation_concepts_result(&start, &end, i, a, s.result), 0);
        EXPECT_EQ(get_arg_relation_concepts_result(out, i, a, s.result), 0);
        EXPECT_EQ(get_arg_id_relation_concepts_result(out, i, a, s.fx.extractor, s.result), 0);
        EXPECT_EQ(get_arg_info_relation_concepts_result(out, i, a, s.result), 0);
    }
    EXPECT_EQ(is_mcat_relation_concepts_result(s.pattern_concept, s.result), 0);
    EXPECT_EQ(nb_args_relation_concepts_result(s.pattern_concept, s.result), 0u);
    // A rule match is no pattern relation.
    EXPECT_EQ(is_relation_concepts_result(r, s.fx.extractor, s.engine, s.result), 0);
    EXPECT_EQ(s.relation(r), 0u);

    // A span past the text or a concept id past the extractor's gives 0, not a wild read.
    set_at_dl_tab(s.result->arg_positions, 2, 40);
    set_at_dl_tab(s.result->arg_positions, 3, 45);
    set_at_dl_tab(s.result->arg_concepts, 1, 77);
    EXPECT_EQ(get_arg_relation_concepts_result(out, r, 0, s.result), 0);
    EXPECT_EQ(get_arg_id_relation_concepts_result(out, r, 0, s.fx.extractor, s.result), 0);
    free_d_string(out);
}

TEST(ConceptsRelations, OriginalTermsByConceptStart)
{
    Session s;
    const uint32_t first = s.pattern(CITY, nullptr, 4);
    const uint32_t second = s.pattern(CITY, nullptr, 9);
    const uint32_t third = s.pattern(CITY, nullptr, 12);
    hash_long *positions = init_hash_long(16);
    d_strings *terms = init_d_strings(16);
    d_strings_add_str(terms, "lutetia");
    d_strings_add_str(terms, "ville lumiere");
    add_elt_hash_long(positions, 4, 1);
    add_elt_hash_long(positions, 12, 5);   // no such term
    find_original_terms_concepts_result(s.result, s.fx.extractor, positions, terms);
    EXPECT_STREQ(get_original_term_concepts_result(s.result, first), "ville lumiere");
    const char *none = get_original_term_concepts_result(s.result, second);
    EXPECT_TRUE(none == nullptr || *none == '\0');
    none = get_original_term_concepts_result(s.result, third);
    EXPECT_TRUE(none == nullptr || *none == '\0');
    find_original_terms_concepts_result(s.result, s.fx.extractor, nullptr, terms);

    // The next document's map: the first concept's start was not replaced this time.
    clear_hash_long(positions);
    add_elt_hash_long(positions, 9, 0);
    find_original_terms_concepts_result(s.result, s.fx.extractor, positions, terms);
    none = get_original_term_concepts_result(s.result, first);
    EXPECT_TRUE(none == nullptr || *none == '\0') << "stale: " << none;
    EXPECT_STREQ(get_original_term_concepts_result(s.result, second), "lutetia");

    // Document after document into one result: warm calls take no memory.
    qv_test::FailNthAllocation counting(0);
    for (int round = 0; round < 200; round++)
        find_original_terms_concepts_result(s.result, s.fx.extractor, positions, terms);
    EXPECT_EQ(qv_test::alloc_calls(), 0u);
    free_hash_long(positions);
    rm_d_strings(terms, 0);
}

}  // namespace

namespace {

// Callers walk as many names as values: a garbled analysis whose values outnumber the
// arguments it opened still gives every value a (possibly empty) name.
TEST(ConceptsRelations, EveryValueHasAName)
{
    Session s;
    const std::string analysis = "*B) (*A *( *( (*B (*C ( (*B x *A) *C) *A) ";
    const uint32_t n =
        read_relation_arguments_concepts(s.names, s.values, analysis.c_str(), analysis.size(), "A,B", s.engine);
    ASSERT_EQ(packed(s.values).size(), n);
    EXPECT_GE(packed(s.names).size(), n);
}

}  // namespace
