// The search query: its record, the values with an inner syntax (REL, FIELD_WEIGHTS,
// GLOBAL_FT), term weights, and filling it from request trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvix/query/bool_constraint_expr.h"
#include "qvix/index/field_mapping.h"
#include "qvix/build/ig_doc.h"
#include "qvix/query/int_constraint_expr.h"
#include "qvix/query/rux_constraints.h"
#include "qvix/index/rux_engine.h"
#include "qvix/serve/rux_engine_make.h"
#include "qvix/index/rux_loader.h"
#include "qvix/qlang/rux_protocol_parsed.h"
#include "qvix/qlang/rux_request_syntax.h"
#include "qvix/index/rux_router.h"
#include "qvix/query/rux_search_query.h"
#include "qvix/qlang/rux_simple_protocol.h"
#include "qvix/query/sortexpr.h"
#include "qvix/query/vterm.h"
#include "qvix/query/vterm_word.h"
#include "qvix/tests/vterm_fixture.h"
#include "qvix/tests/request_grammar_fixture.h"
#include "qvltk/parse_repository.h"
#include "qvltk/tlex.h"
#include "qvltk/treg.h"
#include "qvltk/ty.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/dt_ntree.h"

namespace {

using qv_test::ErrorRecorder;
using vterm_test::TestIndex;

// The result starts at -1, a value that no expectation in these tests uses, so an entry that
// get_df_tab leaves unwritten fails its comparison instead of passing for a weight of 0.
float df_at(const df_tab *t, uint32_t i)
{
    float v = -1;
    get_df_tab(t, i, &v);
    return v;
}

// A router holding only a field mapping: title is field 0, body field 1.
rux_router *fields_router()
{
    // The caller owns the router and releases it with rm_rux_router. Field numbers follow the
    // order of the add calls, and the tests below index their weights and field rows by these
    // numbers, so swapping the two calls would break them.
    rux_router *router = init_rux_router();
    router->fields = init_field_mapping();
    add_std_field_field_mapping(router->fields, "title");
    add_std_field_field_mapping(router->fields, "body");
    return router;
}

// Gives each test a freshly built query and releases it afterwards. Tests that need several
// independent steps on the same query call clear_rux_search_query between them.
class SearchQueryRecord : public ::testing::Test {
protected:
    void SetUp() override
    {
        query = init_rux_search_query();
        ASSERT_NE(query, nullptr);
    }
    void TearDown() override { rm_rux_search_query(query, 0); }
    rux_search_query *query = nullptr;
};

TEST_F(SearchQueryRecord, ClearingRestoresStartValuesButKeepsTheWorkerSettings)
{
    // The start values are checked first because the later checks depend on them: ccd_wanted
    // begins at 1, so the 0 written below can be told apart from a reset.
    EXPECT_EQ(query->to, 10u);
    EXPECT_EQ(query->concept_return, QV_NONE);
    EXPECT_EQ(query->ccd_wanted, 1);
    EXPECT_EQ(query->ccd_line_width, RUX_CCD_LINE_WIDTH);

    // Every value written here differs from the start value where that is known, so after the
    // clear each field shows whether it was reset or kept. The two groups of checks further down
    // divide the fields accordingly.
    query->kind = RUX_QUERY_FSEARCH;
    query->from = 4;
    query->to = 2;
    query->sort = 27;
    query->maxbln = 7;
    query->rel_display = 1;
    query->global_nb_docs = 99;
    query->ccd_wanted = 0;
    query->ccd_disp = 0;
    query->rel_proximity = 0.5f;
    query->constraints->from_date = 20200101;
    set_at_d_string(query->field_row, 3, '1');
    strcpy_d_string(query->dump_term, "x");
    add_global_ft_rux_search_query(query, "1,2");
    clear_rux_search_query(query);

    EXPECT_EQ(query->kind, RUX_QUERY_NONE);
    EXPECT_EQ(query->from, 0u);
    EXPECT_EQ(query->to, 10u);
    EXPECT_EQ(query->ccd_disp, RUX_CCD_DISP);
    EXPECT_EQ(query->rel_proximity, 0.0f);
    EXPECT_EQ(query->constraints->from_date, 0u);
    EXPECT_EQ(get_at_d_string(query->field_row, 3), 0u);
    EXPECT_STREQ(get_buff_d_string(query->dump_term), "");
    EXPECT_EQ(query->nb_global_ft, 0u);
    // These belong to the worker, not to one request.
    EXPECT_EQ(query->sort, 27);
    EXPECT_EQ(query->maxbln, 7);
    EXPECT_EQ(query->rel_display, 1);
    EXPECT_EQ(query->global_nb_docs, 99u);
    EXPECT_EQ(query->ccd_wanted, 0);
}

TEST(SearchQueryMemory, RefusedAllocationsGiveNullAndLeakNothing)
{
    qv_test::run_fault_loop([] { return init_rux_search_query(); },
                            [](rux_search_query *query) { rm_rux_search_query(query, 0); }, 200);
}

// A REL text and the five shares expected from it, in the order in which the syntax wants its
// keys. A share is the key's number divided by the sum of the numbers read: in the second case
// FRESHNESS:4 gives 4 / (1+1+1+1+4) = 0.5 and the others 1 / 8 = 0.125.
struct RelCase {
    const char *text;
    float cosine, proximity, position, density, freshness;
};

// SearchQueryRecord already derives from testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would bring in a second Test base.
class RelValue : public SearchQueryRecord, public ::testing::WithParamInterface<RelCase> {};

TEST_P(RelValue, WeightsAreShares)
{
    const RelCase &c = GetParam();
    query->rel_density = 9;   // a value from before is always replaced
    set_rel_rux_search_query(query, c.text);
    // Both arrays must list the weights in the same order as RelCase declares them, since the loop
    // compares them by position and the failure text names just that position.
    const float got[5] = {query->rel_cosine, query->rel_proximity, query->rel_position, query->rel_density,
                          query->rel_freshness};
    const float want[5] = {c.cosine, c.proximity, c.position, c.density, c.freshness};
    for (int i = 0; i < 5; i++) {
        EXPECT_TRUE(std::isfinite(got[i])) << c.text;
        EXPECT_FLOAT_EQ(got[i], want[i]) << c.text << " weight " << i;
    }
}

// In the last case COSINE and DENSITY are read, then PROXIMITY is out of place and its 5 does not
// enter the sum: 1 / (1+1) = 0.5 for each of the two. Had it been counted, they would be 1 / 7. A
// lone PROXIMITY:1 has no leading comma, so nothing of it is read.
INSTANTIATE_TEST_SUITE_P(
    Texts, RelValue,
    ::testing::Values(RelCase{"COSINE:1,PROXIMITY:1", 0.5f, 0.5f, 0, 0, 0},
                      RelCase{"COSINE:1,PROXIMITY:1,POSITION:1,DENSITY:1,FRESHNESS:4", 0.125f, 0.125f, 0.125f,
                              0.125f, 0.5f},
                      RelCase{"COSINE:3,FRESHNESS:1", 0.75f, 0, 0, 0, 0.25f},
                      // Without the leading part every later key needs its comma.
                      RelCase{",PROXIMITY:3,DENSITY:1", 0, 0.75f, 0, 0.25f, 0},
                      // Nothing matches or nothing is weighted: no 0/0, the weights of no REL.
                      RelCase{"PROXIMITY:1", 0, 0, 0, 0, 0}, RelCase{"COSINE:0,PROXIMITY:0", 0, 0, 0, 0, 0},
                      RelCase{"", 0, 0, 0, 0, 0},
                      // Out of order: reading stops at the first key out of place.
                      RelCase{"COSINE:1,DENSITY:1,PROXIMITY:5", 0.5f, 0, 0, 0.5f, 0}));

TEST_F(SearchQueryRecord, FieldWeightsAreSharesOfEveryNumberGiven)
{
    rux_router *router = fields_router();
    // The sum is 3 + 1 = 4, hence 0.75 for title and 0.25 for body. The router is needed to turn
    // the names into positions in field_weights.
    ASSERT_EQ(set_field_weights_rux_search_query(query, "title:3 body:1", router), 1);
    EXPECT_EQ(query->field_weights_given, 1);
    EXPECT_FLOAT_EQ(df_at(query->field_weights, 0), 0.75f);
    EXPECT_FLOAT_EQ(df_at(query->field_weights, 1), 0.25f);

    // An unknown name still counts in the sum; a double quote ends the list.
    clear_rux_search_query(query);
    // The sum is 2 + 2 = 4, so body gets 2 / 4 = 0.5. If the unknown name were left out body would
    // get 1, and if reading went on past the quote the sum would be 13. The expected 0 for title
    // shows that its 9 was not taken.
    ASSERT_EQ(set_field_weights_rux_search_query(query, "nosuch:2 body:2\" title:9", router), 1);
    EXPECT_FLOAT_EQ(df_at(query->field_weights, 0), 0.0f);
    EXPECT_FLOAT_EQ(df_at(query->field_weights, 1), 0.5f);

    // All zero: no division by zero.
    clear_rux_search_query(query);
    ASSERT_EQ(set_field_weights_rux_search_query(query, "title:0", router), 1);
    EXPECT_FLOAT_EQ(df_at(query->field_weights, 0), 0.0f);

    // One entry without a colon fails the whole call, even though the entry before it is well
    // formed.
    clear_rux_search_query(query);
    EXPECT_EQ(set_field_weights_rux_search_query(query, "title:1 body", router), 0);
    rm_rux_router(router, 0);
}

TEST_F(SearchQueryRecord, GlobalFrequenciesAreDecimalsSeparatedByCommas)
{
    ASSERT_EQ(add_global_ft_rux_search_query(query, "3,50,7"), 1);
    ASSERT_EQ(query->nb_global_ft, 3u);
    EXPECT_EQ(get_at_dl_tab(query->global_ft, 0), 3);
    EXPECT_EQ(get_at_dl_tab(query->global_ft, 1), 50);
    EXPECT_EQ(get_at_dl_tab(query->global_ft, 2), 7);
    // The refused texts cover a letter, a comma at the end, a comma at the start, a wrong
    // separator, a sign, an empty item and a space. The list is cleared before each so that no
    // numbers from an earlier text are left in it.
    for (const char *bad : {"3,x", "3,", ",3", "3;4", "-1", "3,,4", "3 4"}) {
        clear_rux_search_query(query);
        EXPECT_EQ(add_global_ft_rux_search_query(query, bad), 0) << bad;
    }
}

TEST_F(SearchQueryRecord, TermWeightsAreNormalisedByTheFirstTermOfEachType)
{
    vterm_set *set = query->vterms;
    // Two terms share type 0, which is what tells the rule apart from a plain sum over terms. The
    // types add up to 2 + 6 = 8, giving 2 / 8 = 0.25 and 6 / 8 = 0.75; counting both terms of type
    // 0 would give 2 / 10 and 6 / 10.
    std::vector<std::pair<int32_t, float>> terms = {{0, 2.0f}, {0, 2.0f}, {1, 6.0f}};
    for (const auto &[type, weight] : terms) {
        vterm *v = get_new_vterm_vterm_set(set, nullptr);
        ASSERT_NE(v, nullptr);
        ASSERT_EQ(add_or_vterm_rux_search_query(query, v, type, weight), 1);
        EXPECT_EQ(v->type, type);
    }
    normalize_type_weights_rux_search_query(query);
    EXPECT_FLOAT_EQ(df_at(query->term_weights, 0), 0.25f);
    EXPECT_FLOAT_EQ(df_at(query->term_weights, 1), 0.25f);
    EXPECT_FLOAT_EQ(df_at(query->term_weights, 2), 0.75f);
    // term_ids holds, for each term in query order, its slot in the vterm set. The third term was
    // taken from the set third, so its slot is 2.
    EXPECT_EQ(get_at_dl_tab(query->term_ids, 2), 2);

    // Groups weighted 0 stay 0 rather than becoming NaN.
    clear_rux_search_query(query);
    // The set pointer taken before the clear is still used here: clearing empties the query for
    // new terms but keeps the same vterm_set object. The new term is again found at position 0 of
    // the weights.
    ASSERT_EQ(add_or_vterm_rux_search_query(query, get_new_vterm_vterm_set(set, nullptr), 0, 0.0f), 1);
    normalize_type_weights_rux_search_query(query);
    EXPECT_EQ(df_at(query->term_weights, 0), 0.0f);
}

TEST_F(SearchQueryRecord, MergeableRequestsBeginWithAnUnderscore)
{
    strcpy_d_string(query->request, "FSEARCH FROM=0");
    ASSERT_EQ(set_mergeable_rux_search_query(query, nullptr), 1);
    EXPECT_STREQ(get_buff_d_string(query->request), "_FSEARCH FROM=0");
    // A second call must leave the text as it is, so the underscore is not doubled when a request
    // that is already mergeable passes through again.
    ASSERT_EQ(set_mergeable_rux_search_query(query, nullptr), 1);
    EXPECT_STREQ(get_buff_d_string(query->request), "_FSEARCH FROM=0");
    EXPECT_EQ(query->mergeable, 1);
}

TEST_F(SearchQueryRecord, ValidityNeedsALocationForADistanceAndAnExpressionForSort27)
{
    ErrorRecorder errors;
    EXPECT_EQ(query_is_valid_rux_search_query(query), 1);
    // A distance limit on its own makes the query invalid. One coordinate is enough to repair it,
    // here has_loc_z, so the check does not ask for a full set of coordinates.
    set_max_distance_rux_constraints(query->constraints, 2.0f);
    EXPECT_EQ(query_is_valid_rux_search_query(query), 0);
    EXPECT_EQ(errors.last(), "Missing location for geographical search");
    query->constraints->has_loc_z = 1;
    EXPECT_EQ(query_is_valid_rux_search_query(query), 1);
    // The location was settled just above, so this refusal can come from nothing but the sort
    // mode, which needs a sort_expression that the query does not have.
    query->sort = RUX_SORT_BY_EXPRESSION;
    EXPECT_EQ(query_is_valid_rux_search_query(query), 0);
    EXPECT_EQ(errors.last(), "can not parse sortexpr");
    // The query is refused, yet the error is raised at warning level. Callers must therefore go by
    // the return value and not by the severity of the message.
    EXPECT_EQ(errors.raised().back().code, QV_ERR_WARNING);
}

TEST_F(SearchQueryRecord, AuthenticationIsNeededWhenAskedWithAUserAndTheIndexKeepsAccessValues)
{
    TestIndex index({{0, {{"cats"}}}});
    EXPECT_EQ(require_authentication_rux_search_query(query, index.get()), 0);
    // Three conditions have to hold together: authentication asked for, an index whose documents
    // keep access values, and a session key. They are switched on one at a time with 0 expected
    // until the third, then asked is taken away again while the other two stay.
    query->constraints->auth->asked = 1;
    EXPECT_EQ(require_authentication_rux_search_query(query, index.get()), 0);
    index.docs()->has_access = 1;
    EXPECT_EQ(require_authentication_rux_search_query(query, index.get()), 0);   // no SESSION_KEY
    strcpy_d_string(query->session_key, "user");
    EXPECT_EQ(require_authentication_rux_search_query(query, index.get()), 1);
    query->constraints->auth->asked = 0;
    EXPECT_EQ(require_authentication_rux_search_query(query, index.get()), 0);
}

TEST(SearchQueryOrTerms, WordsPhrasesAndOperatorGroups)
{
    struct Case {
        const char *text;
        std::vector<std::pair<std::string, int32_t>> terms;
    };
    // Expected kinds: 0 is a plain word, 1 a phrase between ^ marks, returned without them, and 2
    // an operator group, returned with its marks. Commas and runs of spaces separate words while a
    // hyphen does not, and the marks inside &...& stay part of the one group.
    const Case cases[] = {
        {"apple ^big deal^ |x y|", {{"apple", 0}, {"big deal", 1}, {"|x y|", 2}}},
        {"a,b  c-d", {{"a", 0}, {"b", 0}, {"c-d", 0}}},
        {"&x !y! z& w", {{"&x !y! z&", 2}, {"w", 0}}},
        {"^", {}},
        {"apple ^open", {}},     // a mark left open gives nothing
        {"|x y", {}},
        {"", {}},
    };
    d_strings *terms = init_d_strings(10);
    dl_tab *kinds = init_dl_tab(10);
    d_string *s = init_d_string(10);
    for (const Case &c : cases) {
        // The same two tables serve every case without being emptied here, so the function has to
        // write its results from position 0 and report their number. Entries at or beyond n are
        // not looked at.
        const uint32_t n = get_or_terms_rux_simple_protocol(terms, kinds, c.text);
        ASSERT_EQ(n, c.terms.size()) << c.text;
        for (uint32_t i = 0; i < n; i++) {
            EXPECT_STREQ(get_at_d_strings(s, terms, i), c.terms[i].first.c_str()) << c.text;
            EXPECT_EQ(get_at_dl_tab(kinds, i), c.terms[i].second) << c.text;
        }
    }
    free_d_string(s);
    free_dl_tab(kinds);
    rm_d_strings(terms, 0);
}

// Requests parsed by the request grammar, then converted.
class SearchQueryTree : public qvix_test::RequestGrammarSuite {
protected:
    // The grammar itself is inherited from RequestGrammarSuite; the objects made here are those
    // that one test changes. TearDown releases them in the reverse order.
    void SetUp() override
    {
        parsed = init_rux_protocol_parsed_obj();
        ty = init_ty_engine();
        engine = init_rux_engine();
        query = init_rux_search_query();
        ASSERT_NE(parsed, nullptr);
        ASSERT_NE(ty, nullptr);
        ASSERT_NE(engine, nullptr);
        ASSERT_NE(query, nullptr);
    }
    void TearDown() override
    {
        rm_rux_search_query(query, 0);
        rm_rux_engine(engine, 0);
        rm_ty_engine(ty, 0);
        rm_rux_protocol_parsed_obj(parsed, 0);
    }

    // Parses the line and converts its query node; -1 when the line does not parse.
    int convert(const std::string &line, rux_router *router = nullptr, const rux_query_parsers *parsers = nullptr)
    {
        // The -1 keeps a line that the grammar rejects, or a tree without a query node, apart from
        // a conversion that returns 0. A test expecting 0 thus also proves that its line parsed
        // and that the converter did the refusing.
        if (parse_request_rux_protocol(parsed, line.c_str(), grammar, ty) != 1)
            return -1;
        dt_ntree_node *node = get_node_from_path_dt_ntree("Top/query", parsed->tree);
        if (node == nullptr)
            return -1;
        // Tests convert several lines with one query, so request values from the previous line are
        // dropped first. Worker settings such as sort survive the clear, and the query kind is not
        // filled in by the conversion, so tests that need a kind set it themselves.
        clear_rux_search_query(query);
        return dt_ntree_to_rux_search_query(query, node, parsed->tree, router, parsers, engine, nullptr);
    }
    vterm *term(uint32_t i) const
    {
        // The position in the query is not the slot in the set, so the lookup goes through
        // term_ids.
        return get_vterm_vterm_set(query->vterms, static_cast<uint32_t>(get_at_dl_tab(query->term_ids, i)));
    }

    rux_protocol_parsed_obj *parsed = nullptr;
    ty_engine *ty = nullptr;
    rux_engine *engine = nullptr;
    rux_search_query *query = nullptr;
};

// Ends with ENDRQ and so has to come last in a request line. It adds one type group with one word,
// which gives the lines that are about something else a complete query part.
const std::string kGroup = "TYPE=\"body\" QUERY=\"cats\" ENDTYPE ENDRQ";

TEST_F(SearchQueryTree, RangesSortDisplayAndOptions)
{
    // REL is reduced to shares during the conversion, 1 / 4 and 3 / 4, while dates are kept as the
    // plain decimal numbers written in the request. The lists BLNRTN, BLNSORT and BLNFBAL each
    // come with their own count.
    ASSERT_EQ(convert("FSEARCH REL=COSINE:1,PROXIMITY:3 FROM=2 TO=20 FROMDATE=20200101 TODATE=20201231 "
                      "SORT=7 STFD=title BLNDISP=1 BLNRTN=\"r1\",\"r2\" BLNSORT=1,2 BLNFBAL=0.5 MAXBLN=9 " +
                      kGroup),
              1);
    EXPECT_EQ(query->from, 2u);
    EXPECT_EQ(query->to, 20u);
    EXPECT_EQ(query->constraints->from_date, 20200101u);
    EXPECT_EQ(query->constraints->to_date, 20201231u);
    EXPECT_EQ(query->sort, 7);
    EXPECT_STREQ(get_buff_d_string(query->sort_field), "title");
    EXPECT_EQ(query->blndisp, 1);
    EXPECT_EQ(query->maxbln, 9);
    ASSERT_EQ(query->nb_blnrtn, 2u);
    d_string *s = init_d_string(10);
    EXPECT_STREQ(get_at_d_strings(s, query->blnrtn, 1), "r2");
    free_d_string(s);
    ASSERT_EQ(query->nb_blnsort, 2u);
    EXPECT_EQ(get_at_dl_tab(query->blnsort, 1), 2);
    ASSERT_EQ(query->nb_blnfbal, 1u);
    EXPECT_FLOAT_EQ(df_at(query->blnfbal, 0), 0.5f);
    EXPECT_FLOAT_EQ(query->rel_cosine, 0.25f);
    EXPECT_FLOAT_EQ(query->rel_proximity, 0.75f);

    // A sort mode that does not sort by a field leaves STFD aside.
    ASSERT_EQ(convert("FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=0 SORT=1 STFD=title BLNDISP=0 " + kGroup), 1);
    EXPECT_STREQ(get_buff_d_string(query->sort_field), "");
}

TEST_F(SearchQueryTree, TrailingOptionsOfABsearch)
{
    // Without a router the BSEARCH expression is not read, the rest is.
    ASSERT_EQ(convert("BSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=0 SORT=0 BLNDISP=0 BTERM=\"t\" QUERY={a} TIMESAMPLINGBYDAY "
                      "DUMP_FIELD=\"f\" DUMP_TERM=\"v\" ENDRQ"),
              1);
    EXPECT_EQ(query->time_sampling, RUX_TIME_SAMPLING_BY_DAY);
    EXPECT_STREQ(get_buff_d_string(query->dump_field), "f");
    EXPECT_STREQ(get_buff_d_string(query->dump_term), "v");
}

TEST_F(SearchQueryTree, SessionKeyGivesTheAuthenticationItsUser)
{
    // Set once before either conversion. It has to survive the clear inside convert(), whereas
    // user_given must fall back to 0, or a request without a key would inherit the user of the
    // request before it.
    query->constraints->auth->asked = 1;
    ASSERT_EQ(convert("FSEARCH SESSION_KEY=\"k1\" FROM=0 TO=9 FROMDATE=0 TODATE=0 SORT=0 BLNDISP=0 " + kGroup), 1);
    EXPECT_STREQ(get_buff_d_string(query->session_key), "k1");
    EXPECT_EQ(query->constraints->auth->user_given, 1);
    // The next request without one is shown unrestricted documents only.
    ASSERT_EQ(convert("FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=0 SORT=0 BLNDISP=0 " + kGroup), 1);
    EXPECT_EQ(query->constraints->auth->user_given, 0);
    EXPECT_EQ(query->constraints->auth->asked, 1);
}

TEST_F(SearchQueryTree, RequestsThatCannotBeUsed)
{
    ErrorRecorder errors;
    struct Case {
        const char *what;
        std::string line;
    };
    // Each line is well formed for the grammar and breaks one rule that the grammar does not know:
    // order of the window, equal list lengths, an expression for sort 27, a location for a
    // distance, numbers in GLOBAL_FT.
    const Case cases[] = {
        {"TO below FROM", "FSEARCH FROM=5 TO=2 FROMDATE=0 TODATE=0 SORT=0 BLNDISP=0 " + kGroup},
        {"two BLNRTN, one BLNSORT",
         "FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=0 SORT=0 BLNDISP=1 BLNRTN=\"a\",\"b\" BLNSORT=1 MAXBLN=9 " + kGroup},
        {"sort 27 without an expression", "FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=0 SORT=27 BLNDISP=0 " + kGroup},
        {"distance without location",
         "FSEARCH MAX_DIST_FROM_LOC=3 FROM=0 TO=9 FROMDATE=0 TODATE=0 SORT=0 BLNDISP=0 " + kGroup},
        {"GLOBAL_FT not numbers", "FSEARCH GLOBAL_FT=\"1,x\" FROM=0 TO=9 FROMDATE=0 TODATE=0 SORT=0 BLNDISP=0 " + kGroup},
    };
    for (const Case &c : cases)
        EXPECT_EQ(convert(c.line), 0) << c.what;

    // The same distance with a location is fine.
    EXPECT_EQ(convert("FSEARCH MAX_DIST_FROM_LOC=3 LOC_X=1 FROM=0 TO=9 FROMDATE=0 TODATE=0 SORT=0 BLNDISP=0 " + kGroup),
              1);
    // The limit is stored squared, 3 * 3 = 9, so code that compares distances against it has to
    // use squared distances too. LOC_X alone counts as a location.
    EXPECT_FLOAT_EQ(query->constraints->max_dist2, 9.0f);
    EXPECT_EQ(query->constraints->has_loc_x, 1);
}

TEST_F(SearchQueryTree, GlobalNumberOfDocumentsEndsTheGlobalInformationReply)
{
    // convert() is not used because it clears the query immediately before converting, which
    // leaves no point at which global_info_reply could be set. The steps are therefore spelled
    // out, with the flag set between the clear and the conversion.
    parse_request_rux_protocol(parsed, ("_FSEARCH GLOBAL_NB_DOCS=40 GLOBAL_FT=\"4,5\" FROM=0 TO=9 FROMDATE=0 "
                                        "TODATE=0 SORT=0 BLNDISP=0 " + kGroup).c_str(),
                               grammar, ty);
    clear_rux_search_query(query);
    query->global_info_reply = 1;   // what the query road sets for "_FSEARCH"
    ASSERT_EQ(dt_ntree_to_rux_search_query(query, get_node_from_path_dt_ntree("Top/query", parsed->tree),
                                           parsed->tree, nullptr, nullptr, engine, nullptr),
              1);
    // Finding GLOBAL_NB_DOCS in the request turns the flag off again: the sender already has the
    // global numbers and passes them along.
    EXPECT_EQ(query->global_info_reply, 0);
    EXPECT_EQ(query->global_nb_docs, 40u);
    EXPECT_EQ(query->nb_global_ft, 2u);
}

TEST_F(SearchQueryTree, TypeGroupsNumberInRequestOrderAndTheirTermsEnterLastGroupFirst)
{
    TestIndex index({{20200101, {{"cats dogs fish"}}}});
    ASSERT_EQ(convert("FSEARCH FROM=0 TO=9 FROMDATE=20200101 TODATE=20201231 SORT=0 BLNDISP=0 "
                      "TYPE=\"body\" QUERY=\"cats dogs\" ENDTYPE TYPE=\"title\" QUERY=\"fish\" WEIGHT=3 ENDTYPE ENDRQ",
                      index.router()),
              1);
    EXPECT_EQ(query->nb_types, 2u);
    ASSERT_EQ(query->nb_terms, 3u);
    // Groups are read from the last to the first, so fish comes ahead of cats and dogs, though its
    // type number is 1 because numbering follows the request. Within a group the words keep their
    // order. The weights are normalised per group: WEIGHT=3 against an implied 1 gives 3 / 4 and 1
    // / 4.
    const char *words[] = {"fish", "cats", "dogs"};
    const int32_t types[] = {1, 0, 0};
    const float weights[] = {0.75f, 0.25f, 0.25f};
    for (uint32_t i = 0; i < 3; i++) {
        SCOPED_TRACE(words[i]);
        vterm *v = term(i);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->word->term, index.id(words[i]));
        EXPECT_EQ(v->type, types[i]);
        EXPECT_EQ(get_at_dl_tab(query->term_types, i), types[i]);
        EXPECT_FLOAT_EQ(df_at(query->term_weights, i), weights[i]);
        // Each term holds its own copy of the constraints as they were when it was read.
        rux_constraints *own = get_constraints_vterm(v);
        ASSERT_NE(own, nullptr);
        // A separate object, not a shared pointer: a change to the query's constraints after the
        // terms were read would not reach the terms.
        EXPECT_NE(own, query->constraints);
        EXPECT_EQ(own->from_date, 20200101u);
    }
    EXPECT_STREQ(get_buff_d_string(query->query_text), "cats dogs");   // the last group read

    // Concordance paths: one per known word term of an FSEARCH, none without a kind.
    add_ccd_rux_search_query(query);
    // The conversion left the kind unset, so the first call adds nothing. Once the kind is
    // FSEARCH, the three words, all known to the index, give three paths.
    EXPECT_EQ(query->nb_ccd_paths, 0u);
    query->kind = RUX_QUERY_FSEARCH;
    add_ccd_rux_search_query(query);
    EXPECT_EQ(query->nb_ccd_paths, 3u);

    // A group whose marks do not close gives no terms; the other groups still give theirs.
    EXPECT_EQ(convert("FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=0 SORT=0 BLNDISP=0 "
                      "TYPE=\"body\" QUERY=\"cats ^dogs\" ENDTYPE TYPE=\"body\" QUERY=\"fish\" ENDTYPE ENDRQ",
                      index.router()),
              1);
    // The open mark discards the whole group, including cats in front of it, but the request
    // itself still succeeds with fish as its single term.
    ASSERT_EQ(query->nb_terms, 1u);
    EXPECT_EQ(term(0)->word->term, index.id("fish"));

    // An SQUERY group needs the simple query parser.
    rux_query_parsers none{};
    EXPECT_EQ(convert("FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=0 SORT=0 BLNDISP=0 TYPE=\"body\" SQUERY={cats} ENDTYPE ENDRQ",
                      index.router(), &none),
              0);
}

TEST_F(SearchQueryTree, ExcludedAndLocalBooleanTermsReachEveryTermsConstraints)
{
    TestIndex index({{0, {{"cats dogs fish"}}}});
    ASSERT_EQ(convert("FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=0 SORT=0 BLNDISP=0 NBTERM=\"fish\",\"nosuch\",\"cats\" "
                      "TYPE=\"body\" QUERY=\"cats\" BTERM=\"dogs\",\"nosuch\" ENDTYPE ENDRQ",
                      index.router()),
              1);
    ASSERT_EQ(query->nb_terms, 1u);
    // Read from the term's own constraints and not from the query's, since the copy held by the
    // term is what this test is about.
    const rux_constraints *own = get_constraints_vterm(term(0));
    ASSERT_NE(own, nullptr);
    // Unknown words are left out; the excluded terms end sorted.
    ASSERT_EQ(own->nb_nbterms, 2u);
    const uint32_t cats = index.id("cats"), fish = index.id("fish");
    // The order is by word id, and the ids depend on how the index numbered its words, so the
    // expected pair is computed with min and max instead of being written down as fish, cats.
    EXPECT_EQ(static_cast<uint32_t>(get_at_dl_tab(own->nbterms, 0)), std::min(cats, fish));
    EXPECT_EQ(static_cast<uint32_t>(get_at_dl_tab(own->nbterms, 1)), std::max(cats, fish));
    ASSERT_EQ(own->nb_local_bool, 1u);
    EXPECT_EQ(static_cast<uint32_t>(get_at_dl_tab(own->local_bool, 0)), index.id("dogs"));
}

TEST_F(SearchQueryTree, IntegerConstraintGoesIntoTheConstraintsBeforeTheTermsCopyThem)
{
    TestIndex index({{0, {{"cats"}}}});
    rux_router *router = index.router();
    router->fields = init_field_mapping();
    add_std_field_field_mapping(router->fields, "body");
    // Integer fields are numbered apart from the standard ones: year is added after body and still
    // gets number 0, which the check on field below relies on.
    add_int_field_field_mapping(router->fields, "year");
    rux_query_parsers parsers{};
    parsers.intconstr = init_int_constraints_expr_parser();
    ASSERT_NE(parsers.intconstr, nullptr);

    ASSERT_EQ(convert("FSEARCH INTCONSTR={_year:[2014:]} FROM=0 TO=9 FROMDATE=0 TODATE=0 SORT=0 BLNDISP=0 " + kGroup,
                      router, &parsers),
              1);
    ASSERT_EQ(query->nb_terms, 1u);
    // The query's constraints and the term's copy are checked alike. If the integer constraint
    // were filled in after the terms had been read, the first would pass and the second would have
    // none.
    for (const rux_constraints *c : {static_cast<const rux_constraints *>(query->constraints),
                                     static_cast<const rux_constraints *>(get_constraints_vterm(term(0)))}) {
        ASSERT_NE(c->int_constraint, nullptr);
        EXPECT_EQ(c->int_constraint->field, 0u);
        EXPECT_EQ(c->int_constraint->has_lower, 1);
        EXPECT_EQ(c->int_constraint->lower, 2014u);
        EXPECT_EQ(c->int_constraint->has_upper, 0);
    }

    // A text that does not parse fails the request.
    EXPECT_EQ(convert("FSEARCH INTCONSTR={_year:[2014} FROM=0 TO=9 FROMDATE=0 TODATE=0 SORT=0 BLNDISP=0 " + kGroup,
                      router, &parsers),
              0);
    clear_rux_search_query(query);   // the records go back to the pool before the parser goes
    free_int_constraints_expr_parser(parsers.intconstr);
}

TEST_F(SearchQueryTree, BooleanConstraintExpressionFillsTheRequiredTerms)
{
    d_string *key = init_d_string(16);
    // The key is indexed as an ordinary word beside cats, so the index can give it an id. The
    // expression _lang=^en^ has to arrive at exactly this key, otherwise its id would not turn up
    // among the required terms.
    get_boolean_term_ig_doc(key, "lang", "en", 2);
    TestIndex index({{0, {{"cats " + std::string(get_buff_d_string(key))}}}});
    rux_query_parsers parsers{};
    parsers.blnconstr = init_boolean_constraints_expr_parser();
    ASSERT_NE(parsers.blnconstr, nullptr);

    ASSERT_EQ(convert("FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=0 SORT=0 BLNCONSTR={_lang=^en^} BLNDISP=0 " + kGroup,
                      index.router(), &parsers),
              1);
    ASSERT_EQ(query->constraints->nb_normbool, 1u);
    EXPECT_EQ(static_cast<uint32_t>(get_at_dl_tab(query->constraints->normbool_terms, 0)),
              index.id(get_buff_d_string(key)));
    // The parenthesis is never closed. The request grammar takes the braces' content as it is, so
    // the fault surfaces in the expression parser and the conversion returns 0 rather than -1.
    EXPECT_EQ(convert("FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=0 SORT=0 BLNCONSTR={(AND, _lang=^en^} BLNDISP=0 " + kGroup,
                      index.router(), &parsers),
              0);
    free_boolean_constraints_expr_parser(parsers.blnconstr);
    free_d_string(key);
}

TEST_F(SearchQueryTree, SortByExpressionNeedsOneThatParses)
{
    TestIndex index({{0, {{"cats"}}}});
    rux_router *router = index.router();
    router->fields = init_field_mapping();
    rux_query_parsers parsers{};
    parsers.sortexpr = init_sortexpr_parser();
    ASSERT_NE(parsers.sortexpr, nullptr);
    // Shared by every line of the test, so the lines differ just in their SORTEXPR and location,
    // while SORT=27 keeps demanding an expression.
    const std::string tail = " FROM=0 TO=9 FROMDATE=0 TODATE=0 SORT=27 BLNDISP=0 " + kGroup;

    ASSERT_EQ(convert("FSEARCH SORTEXPR={(+,(cosine),(date))}" + tail, router, &parsers), 1);
    EXPECT_NE(query->sort_expression, nullptr);
    EXPECT_EQ(query->constraints->plane_distance, 0);
    // A plane distance anywhere in the expression makes distances plane.
    ASSERT_EQ(convert("FSEARCH SORTEXPR={(tiebreaker,(date),(reverse,(dist)))} LOC_X=1 LOC_Y=2" + tail, router,
                      &parsers),
              1);
    EXPECT_EQ(query->constraints->plane_distance, 1);

    ErrorRecorder errors;
    // The first line has an expression with an empty operand, the second has none at all. Both are
    // refused, and the message checked afterwards belongs to the second.
    EXPECT_EQ(convert("FSEARCH SORTEXPR={(+,(cosine),)}" + tail, router, &parsers), 0);
    EXPECT_EQ(convert("FSEARCH" + tail, router, &parsers), 0);
    EXPECT_EQ(errors.last(), "can not parse sortexpr");
    free_sortexpr_parser(parsers.sortexpr);
}

TEST_F(SearchQueryTree, DisplayNamesTheKindAndItsTerms)
{
    TestIndex index({{0, {{"cats"}}}});
    ASSERT_EQ(convert("FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=0 SORT=0 BLNDISP=0 " + kGroup, index.router()), 1);
    query->kind = RUX_QUERY_FSEARCH;   // the query road's part
    // Captures the display as a string. The header prints the address of the query, which changes
    // from run to run, so the checks match the text before and after it; just the null query has a
    // fixed header, (nil).
    auto shown = [&](const rux_search_query *q) {
        return qv_test::bytes_written_by([&](FILE *file) { display_rux_search_query(q, nullptr, file, 1); });
    };
    const std::string text = shown(query);
    EXPECT_EQ(text.rfind("   (RUX_SEARCH_QUERY)(", 0), 0u) << text;
    EXPECT_NE(text.find(")\n   type = FSEARCH\n   ors =\n"), std::string::npos) << text;
    EXPECT_EQ(shown(nullptr), "   (RUX_SEARCH_QUERY)((nil))\n");
    clear_rux_search_query(query);
    EXPECT_NE(shown(query).find("type = UNKNOWN\n"), std::string::npos);
}

TEST_F(SearchQueryTree, RelatedDocumentQueryCarriesAnyValue)
{
    d_string *text = init_d_string(10);
    ASSERT_EQ(compose_reldoc_query_rux_search_query(text, "idx/a", "url", "say \"hi\" {x} a\\b ^*"), 1);
    // The composed text is judged by parsing it again and reading the value back from the tree,
    // which proves that the escapes carry the value through the request grammar.
    ASSERT_EQ(parse_request_rux_protocol(parsed, get_buff_d_string(text), grammar, ty), 1) << get_buff_d_string(text);
    d_string *value = init_d_string(10);
    dt_ntree_node *expr = get_node_from_path_dt_ntree("Top/query/bsearch_query_expr", parsed->tree);
    ASSERT_NE(expr, nullptr);
    ASSERT_EQ(get_info_dt_ntree_node(value, "QUERY", expr), 1);
    // The field name gets a leading underscore and the value is quoted, with a backslash put
    // before each quote, brace, backslash, ^ and * in it. Those escapes are still present after
    // the request is parsed, left for the reader of the expression.
    EXPECT_STREQ(get_buff_d_string(value), "_url:\"say \\\"hi\\\" \\{x\\} a\\\\b \\^\\*\"");
    dt_ntree_node *option = get_node_from_path_dt_ntree("Top/query/option", parsed->tree);
    ASSERT_NE(option, nullptr);
    ASSERT_EQ(get_info_dt_ntree_node(value, "INDEX_PREFIX", option), 1);
    EXPECT_STREQ(get_buff_d_string(value), "idx/a");

    // Without a prefix the option is left out, for an empty INDEX_PREFIX="" does not parse.
    ASSERT_EQ(compose_reldoc_query_rux_search_query(text, "", "url", "v"), 1);
    EXPECT_EQ(std::string(get_buff_d_string(text)).rfind("BSEARCH FROM=0 ", 0), 0u) << get_buff_d_string(text);
    ASSERT_EQ(parse_request_rux_protocol(parsed, get_buff_d_string(text), grammar, ty), 1) << get_buff_d_string(text);
    EXPECT_EQ(get_node_from_path_dt_ntree("Top/query/option", parsed->tree), nullptr);

    // What the request cannot carry is refused rather than sent broken.
    EXPECT_EQ(compose_reldoc_query_rux_search_query(text, "a\"b", "url", "v"), 0);
    EXPECT_EQ(compose_reldoc_query_rux_search_query(text, "p", "u rl", "v"), 0);
    EXPECT_EQ(compose_reldoc_query_rux_search_query(text, "p", "", "v"), 0);
    free_d_string(value);
    free_d_string(text);
}

// Trees built by hand, for the steps that need a router.
class SearchQueryHandTree : public ::testing::Test {
protected:
    // The tree is put together without the grammar, so tests can build shapes that no request line
    // would give. Node 0 is the root made by add_top_dt_ntree, and the query node goes directly
    // below it.
    void SetUp() override
    {
        tree = init_dt_ntree();
        add_top_dt_ntree(tree);
        engine = init_rux_engine();
        query = init_rux_search_query();
        router = fields_router();
        top = add("query", 0, {{"TYPE", "FSEARCH"}});
    }
    void TearDown() override
    {
        rm_rux_router(router, 0);
        rm_rux_search_query(query, 0);
        rm_rux_engine(engine, 0);
        rm_dt_ntree(tree, 0);
    }
    uint32_t add(const char *name, uint32_t parent, std::initializer_list<std::pair<const char *, const char *>> attrs)
    {
        // The node is attached first and its attributes are then set through its id. The id is
        // also what is returned, so that a caller can hang further nodes below this one.
        dt_ntree_node *node = get_blank_node_dt_ntree(tree);
        const uint32_t id = add_child_dt_ntree(tree, parent, name, node);
        for (const auto &[k, v] : attrs)
            set_info_dt_ntree_node(get_node_dt_ntree(id, tree), k, v);
        activate_node_id_dt_ntree(tree, id);
        return id;
    }
    int convert()
    {
        // Does not clear the query, unlike the convert() of SearchQueryTree, so a test converts
        // once per SetUp. The parsers are null here, which the test on missing parsers makes use
        // of.
        return dt_ntree_to_rux_search_query(query, get_node_dt_ntree(top, tree), tree, router, nullptr, engine,
                                            nullptr);
    }

    dt_ntree *tree = nullptr;
    rux_engine *engine = nullptr;
    rux_search_query *query = nullptr;
    rux_router *router = nullptr;
    uint32_t top = 0;
};

TEST_F(SearchQueryHandTree, WithoutDocrangeTheWindowIsTheFirstTen)
{
    // No child gives a document window, so from and to keep the start values of the record, while
    // the option node's own settings are still taken over.
    add("option", top, {{"FIELD_WEIGHTS", "title:3 body:1"}, {"CCD_DISP", "2"}, {"TYPE_QUERY_LOGIC", "AND"}});
    ASSERT_EQ(convert(), 1);
    EXPECT_EQ(query->from, 0u);
    EXPECT_EQ(query->to, 10u);
    EXPECT_EQ(query->ccd_disp, 2u);
    EXPECT_EQ(query->type_logic_and, 1);
    EXPECT_FLOAT_EQ(df_at(query->field_weights, 0), 0.75f);
}

TEST_F(SearchQueryHandTree, AnIndexNamedByTheRequestThatDoesNotLoadFailsTheRequest)
{
    ErrorRecorder errors;
    qv_test::ScratchDir dir;
    // Points the index root at the scratch directory, where no index called nosuch exists. The
    // root is not tied to any object of this test and would outlast it, so it is replaced before
    // the test ends.
    set_index_root_rux(dir.path().c_str());
    add("option", top, {{"INDEX_PREFIX", "nosuch"}});
    EXPECT_EQ(convert(), 0);
    set_index_root_rux("");
}

TEST_F(SearchQueryHandTree, FieldWeightsWithoutColonFail)
{
    add("option", top, {{"FIELD_WEIGHTS", "title"}});
    EXPECT_EQ(convert(), 0);
}

TEST_F(SearchQueryHandTree, OtherChildrenAndATopLevelBtermAreNotRead)
{
    // Both nodes would matter elsewhere: a BTERM counts inside a type group, and FROM in a child
    // that gives the window. Placed directly under the query they are skipped without failing the
    // conversion.
    const uint32_t bterm = add("BTERM", top, {{"BTERM", "x"}});
    add("NBTERM", bterm, {{"BTERM", "y"}});
    add("whatever", top, {{"FROM", "5"}});
    ASSERT_EQ(convert(), 1);
    EXPECT_EQ(query->constraints->nb_local_bool, 0u);
    EXPECT_EQ(query->from, 0u);
}

TEST_F(SearchQueryHandTree, TypeNamesFillTheFieldRowAndTheFieldConstraint)
{
    const uint32_t group = add("type_query", top, {});
    // A list of type names is a chain, each further name being a child of the one before. The
    // unknown name sets nothing in field_row, yet keeps its place in the field constraint as
    // QV_NONE, so nb_fields is 2. The group counts as a type even without terms.
    const uint32_t type = add("TYPE", group, {{"TYPE", "body"}});
    add("TYPE", type, {{"TYPE", "nosuch"}});
    ASSERT_EQ(convert(), 1);
    EXPECT_EQ(query->nb_types, 1u);
    EXPECT_EQ(query->nb_terms, 0u);
    EXPECT_EQ(get_at_d_string(query->field_row, 0), 0u);
    EXPECT_EQ(get_at_d_string(query->field_row, 1), static_cast<unsigned>('1'));
    ASSERT_EQ(query->constraints->nb_fields, 2u);
    EXPECT_EQ(get_at_dl_tab(query->constraints->fields, 0), 1);
    EXPECT_EQ(static_cast<uint32_t>(get_at_dl_tab(query->constraints->fields, 1)), QV_NONE);
}

TEST_F(SearchQueryHandTree, ExpressionsWithoutTheirParserDoNotConvert)
{
    // A request whose expression cannot be read is refused, never half-run.
    for (const char *name : {"bsearch_query_expr", "boolean_constraints_expr"}) {
        SCOPED_TRACE(name);
        // Run by hand to get a new tree and query for each name. Tearing down first releases what
        // the framework's own SetUp made, and the last set is left for the framework's TearDown,
        // so the pairs stay balanced.
        TearDown();
        SetUp();
        // The node carries both attributes, so one call fits either name and the refusal cannot
        // come from a missing text.
        add(name, top, {{"QUERY", "a"}, {"BLNCONSTR", "a"}});
        EXPECT_EQ(convert(), 0);
    }
    TearDown();
    SetUp();
    add("option", top, {{"SORTEXPR", "title"}});
    EXPECT_EQ(convert(), 0);
}

}  // namespace
