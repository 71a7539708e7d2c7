// BLNCONSTR expressions: which texts parse, the NORMBOOL groups and NBTERM exclusions they
// leave in a constraint set, and the documents of a small index that pass them.
#include "qvix/query/bool_constraint_expr.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvix/query/rux_constraints.h"
#include "qvix/tests/constraint_expr_fixture.h"
#include "qvltk/parse_repository.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

using qv_constraint_expr_test::SmallIndex;

// The parser is shared by the whole suite, while each test gets its own engine state, constraint
// set and index, so pooled nodes and lists never carry over from one test to the next.
class BoolConstraintExpr : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(register_qvfs_kinds(), 1);
        ASSERT_EQ(create_parse_repository(), 1);
        parser = init_boolean_constraints_expr_parser();
        ASSERT_NE(parser, nullptr);
    }
    static void TearDownTestSuite()
    {
        // Frees in the reverse order of the setup, so the parser goes while the parse repository
        // still exists.
        free_boolean_constraints_expr_parser(parser);
        delete_parse_repository();
    }
    void SetUp() override
    {
        state = init_boolean_constraints_expr_parser_engine();
        set = init_rux_constraints();
        ASSERT_NE(state, nullptr);
        ASSERT_NE(set, nullptr);
    }
    void TearDown() override
    {
        rm_rux_constraints(set, 0);
        free_boolean_constraints_expr_parser_engine(state);
    }

    // Returns 1 when the text parses and 0 when it does not. It works on whatever state and set
    // point to at the time of the call, which lets the allocation test swap in a fresh pair and
    // still use this helper and the two readers below.
    int parse(const std::string &text)
    {
        return parse_into_rux_constraints_boolean_constraints_expr_parser(parser, state, text.c_str(), set,
                                                                          index.router(), index.engine());
    }
    // (term, group) pairs in stored order, and the excluded terms.
    std::vector<std::pair<uint32_t, uint32_t>> required()
    {
        // The two tables are parallel: entry i of both describes one required term. The casts turn
        // the stored signed values back into unsigned ids, so an unknown term compares equal to
        // QV_NONE.
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (uint32_t i = 0; i < set->nb_normbool; ++i)
            out.emplace_back(static_cast<uint32_t>(get_at_dl_tab(set->normbool_terms, i)),
                             static_cast<uint32_t>(get_at_dl_tab(set->normbool_groups, i)));
        return out;
    }
    std::vector<uint32_t> excluded()
    {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < set->nb_nbterms; ++i)
            out.push_back(static_cast<uint32_t>(get_at_dl_tab(set->nbterms, i)));
        return out;
    }
    // Looks up the word id of a field and value through the key form that the index stores. Ids
    // depend on the order of entry, so the tests fetch them here rather than writing numbers.
    uint32_t id(const char *field, const char *value) { return index.id(SmallIndex::key(field, value)); }

    static boolean_constraints_expr_parser *parser;
    blnconstr_parser_engine *state = nullptr;
    rux_constraints *set = nullptr;
    // Words enter the table in this order, so ids do not follow the order of the texts.
    SmallIndex index{{
        {{{"type", "news"}, {"src", "wire"}, {"lang", "en"}}, 2014, 0},
        {{{"lang", "fr"}, {"type", "news"}, {"src", "blog"}}, 2005, 3},
        {{{"lang", "de"}, {"type", "blog"}, {"t", "{x}"}}, 2020, 1},
        {{{"lang", "en"}, {"type", "blog"}, {"src", "blog"}}, 1999, 0},
        {{{"t", "a^b"}, {"t", "q\"\\"}}, 2010, 5},
    }};
};

boolean_constraints_expr_parser *BoolConstraintExpr::parser = nullptr;

struct PassCase {
    const char *text;
    // Each digit is a position in the index's list, so "03" means its first and fourth documents
    // and an empty string means that none passes.
    const char *passing;   // documents of the fixture that pass
};

// Terms inside an OR widen a group and groups narrow each other. For the two ORs under one AND, en
// or de gives 0, 2 and 3, src blog or type blog gives 1, 2 and 3, and both together leave "23".
// With two NOTs, en removes 0 and 3 and fr removes 1, which leaves "24".
const PassCase kPassing[] = {
    {"_lang=^en^", "03"},
    {"_lang:\"en\"", "03"},
    {"_lang=^ en\t^", "03"},                        // the value is trimmed
    {" ( AND ,_ lang = ^en^ ,\n_type: ^blog^ ) ", "3"},   // blanks between tokens
    {"(NOT, _src:^wire^)", "1234"},
    {"(OR, _lang=^en^, _lang=^fr^)", "013"},
    {"(AND, _type=^news^, (OR, _lang=^en^, _lang=^fr^), (NOT, _src=^blog^))", "0"},
    {"(AND, _lang=^en^, _type=^blog^)", "3"},
    {"(AND, (NOT, _lang=^en^), (NOT, _lang=^fr^))", "24"},
    {"(AND, (OR, _lang=^en^, _lang=^de^), (OR, _src=^blog^, _type=^blog^))", "23"},
    {"(OR, _lang=^xx^, _lang=^de^)", "2"},          // an unknown term matches nothing
    {"_lang=^xx^", ""},
    {"_lang=^ ^", ""},
    {"(NOT, _lang=^xx^)", "01234"},
    {"_t=^a\\^b^", "4"},                            // escapes in both quotings
    {"_t=\"a^b\"", "4"},
    {"_t=^\\{x\\}^", "2"},
    {"_t=\"q\\\"\\\\\"", "4"},
    {"_t=^{x}^", "01234"},                          // an unescaped brace: no parse, no constraint
    {"", "01234"},
};

TEST_F(BoolConstraintExpr, DocumentsPassTheParsedExpression)
{
    for (const PassCase &c : kPassing) {
        SCOPED_TRACE(c.text);
        // The return value is ignored because some rows do not parse. Such a row must empty the
        // set left by the row before it, and an empty set lets all five documents through.
        parse(c.text);
        EXPECT_EQ(index.passing(set), c.passing);
    }
}

TEST_F(BoolConstraintExpr, TextsOutsideTheNormalFormDoNotParseAndLeaveNoLists)
{
    // Besides broken quoting and punctuation, these texts fix the nesting allowed: NOT takes
    // exactly one plain term, OR takes plain terms only, and AND cannot hold another AND.
    // Operators are upper case, and a value may not be empty or hold a bare brace.
    static const char *const kRejected[] = {
        "",
        "   ",
        "_lang=^en",
        "_lang=^^",
        "_lang^en^",
        "lang=^en^",
        "_lang=^{^",
        "_lang=\"a}\"",
        "_lang=^en^ _type=^news^",
        "(NOT, (OR, _a=^1^, _b=^2^))",
        "(NOT, (NOT, _a=^1^))",
        "(NOT, _a=^1^, _b=^2^)",
        "(OR, (AND, _a=^1^, _b=^2^))",
        "(OR, (NOT, _a=^1^))",
        "(AND, (AND, _a=^1^))",
        "(AND)",
        "(AND, )",
        "(OR _a=^1^)",
        "(and, _a=^1^)",
        "(AND, _a=^1^",
        "(AND, _a=^1^))",
    };
    for (const char *text : kRejected) {
        SCOPED_TRACE(text);
        // Lists held before the call are emptied even though nothing parses.
        ASSERT_EQ(parse("(AND, _lang=^en^, (NOT, _src=^blog^))"), 1);
        ASSERT_GT(set->nb_normbool, 0u);
        EXPECT_EQ(parse(text), 0);
        EXPECT_EQ(set->nb_normbool, 0u);
        EXPECT_EQ(set->nb_normbool_groups, 0u);
        EXPECT_EQ(set->nb_nbterms, 0u);
        // A parse that stops halfway must still hand back every node it took, or the engine state
        // would grow with each bad text.
        EXPECT_TRUE(state->in_use.empty());
    }
}

TEST_F(BoolConstraintExpr, RequiredTermsAreSortedWithTheirGroupsAndExclusionsSorted)
{
    const uint32_t en = id("lang", "en"), fr = id("lang", "fr"), news = id("type", "news");
    const uint32_t wire = id("src", "wire"), blog = id("src", "blog");
    // The key writes each character of the value as x and its decimal code: e is 101 and n is 110.
    ASSERT_EQ(en, index.id("xybt-lang-x101x110"));
    // The fixture enters type, src then lang: sorting must move the groups with their terms.
    ASSERT_LT(news, en);
    ASSERT_LT(en, fr);
    ASSERT_LT(wire, blog);

    ASSERT_EQ(parse("_lang=^en^"), 1);
    EXPECT_EQ(required(), (std::vector<std::pair<uint32_t, uint32_t>>{{en, 0}}));
    EXPECT_EQ(set->nb_normbool_groups, 1u);
    EXPECT_TRUE(excluded().empty());

    // The text names fr first, but the lower id comes first in the list. Both alternatives share
    // group 0, since either one satisfies the OR.
    ASSERT_EQ(parse("(OR, _lang=^fr^, _lang=^en^)"), 1);
    EXPECT_EQ(required(), (std::vector<std::pair<uint32_t, uint32_t>>{{en, 0}, {fr, 0}}));
    EXPECT_EQ(set->nb_normbool_groups, 1u);

    // Groups are numbered in text order and NOT takes no number, so en is group 0 and the OR is
    // group 1. Sorting by id then puts news, from group 1, ahead of en, from group 0. The
    // exclusions are sorted too: blog is named first but wire has the lower id.
    ASSERT_EQ(parse("(AND, _lang=^en^, (NOT, _src=^blog^), (NOT, _src=^wire^), (OR, _lang=^fr^, _type=^news^))"), 1);
    EXPECT_EQ(required(), (std::vector<std::pair<uint32_t, uint32_t>>{{news, 1}, {en, 0}, {fr, 1}}));
    EXPECT_EQ(set->nb_normbool_groups, 2u);
    EXPECT_EQ(excluded(), (std::vector<uint32_t>{wire, blog}));

    // The index has no _a term, so its exclusion is held as QV_NONE and sorts after en. An
    // expression made only of exclusions needs no group.
    ASSERT_EQ(parse("(AND, (NOT, _a=^1^), (NOT, _lang=^en^))"), 1);
    EXPECT_TRUE(required().empty());
    EXPECT_EQ(set->nb_normbool_groups, 0u);
    EXPECT_EQ(excluded(), (std::vector<uint32_t>{en, QV_NONE}));

    // A blank value is trimmed to nothing but still parses, unlike ^^, and leaves a requirement
    // that no document can meet.
    ASSERT_EQ(parse("_lang=^ ^"), 1);
    EXPECT_EQ(required(), (std::vector<std::pair<uint32_t, uint32_t>>{{QV_NONE, 0}}));
}

TEST_F(BoolConstraintExpr, NodesAreRecycledFromParseToParse)
{
    const std::string text = "(AND, _a=^1^, (OR, _b=^2^, _c=^3^), (NOT, _d=^4^))";
    ASSERT_EQ(parse(text), 1);
    // After the first parse all nodes are back on the free list, so this is the number the text
    // needs. Later parses must find that many waiting and add none.
    const size_t nodes = state->free_nodes.size();
    EXPECT_GT(nodes, 0u);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(parse(text), 1);
        // This text breaks off inside the OR, so the nodes of a half-built tree have to come back
        // as well.
        ASSERT_EQ(parse("(AND, _a=^1^, (OR, _b=^2^"), 0);
        EXPECT_TRUE(state->in_use.empty());
        EXPECT_EQ(state->free_nodes.size(), nodes);
    }
}

TEST_F(BoolConstraintExpr, WithoutWordTableEveryTermIsUnknown)
{
    // With neither router nor engine there is nothing to look a word up in. The text still parses,
    // and its term becomes a requirement that cannot be met.
    ASSERT_EQ(parse_into_rux_constraints_boolean_constraints_expr_parser(parser, state, "_lang=^en^", set, nullptr,
                                                                         nullptr),
              1);
    EXPECT_EQ(required(), (std::vector<std::pair<uint32_t, uint32_t>>{{QV_NONE, 0}}));
    EXPECT_EQ(parse_into_rux_constraints_boolean_constraints_expr_parser(parser, state, nullptr, set, nullptr, nullptr),
              0);
    EXPECT_EQ(parse_into_rux_constraints_boolean_constraints_expr_parser(nullptr, state, "_a=^1^", set, nullptr,
                                                                         nullptr),
              0);
    // The first call left one required term in the set, so a count of 0 shows that the refused
    // calls emptied it.
    EXPECT_EQ(set->nb_normbool, 0u);
}

TEST_F(BoolConstraintExpr, RefusedAllocationsFailTheParseAndLeaveNoLists)
{
    // More required terms than the lists hold at first, so that they grow during the parse.
    std::string text = "(AND, (NOT, _src=^blog^)";
    // Even rounds add an OR of two terms and odd rounds a single term. Six of each name 18
    // required terms in 12 groups, beside the one exclusion.
    for (int i = 0; i < 12; i++)
        text += i % 2 == 0 ? ", (OR, _lang=^en^, _type=^news^)" : ", _lang=\"fr\"";
    text += ")";
    ASSERT_EQ(parse(text), 1);
    const auto want_required = required();
    const auto want_excluded = excluded();
    const uint32_t want_groups = set->nb_normbool_groups;
    ASSERT_EQ(want_groups, 12u);
    // Refuses the first allocation, then the second and so on, until a parse finishes without
    // reaching the refused one. By then each allocation of the parse has failed once.
    for (uint64_t nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        // Every round needs a new state and set: used ones already hold nodes and grown lists, so
        // the parse would allocate less and some failures would not be reached.
        blnconstr_parser_engine *fresh = init_boolean_constraints_expr_parser_engine();
        rux_constraints *target = init_rux_constraints();
        ASSERT_NE(fresh, nullptr);
        ASSERT_NE(target, nullptr);
        // parse(), required() and excluded() read the members, so the new pair takes their place
        // for the round. Swapping back afterwards leaves the original pair for TearDown, and the
        // round frees its own.
        std::swap(fresh, state);
        std::swap(target, set);
        int parsed = 0;
        bool refused = false;
        {
            // The block confines the refusals to the parse, so the comparisons below can allocate
            // as usual.
            qv_test::FailNthAllocation failing(nth);
            parsed = parse(text);
            refused = failing.failed();
        }
        // A parse may get past a refused allocation, but if it reports success its lists must be
        // complete. A failed parse must have met a refusal and must leave all three counts at 0.
        if (parsed == 1) {
            EXPECT_EQ(required(), want_required);
            EXPECT_EQ(excluded(), want_excluded);
            EXPECT_EQ(set->nb_normbool_groups, want_groups);
        } else {
            EXPECT_TRUE(refused);
            EXPECT_EQ(set->nb_normbool + set->nb_normbool_groups + set->nb_nbterms, 0u);
        }
        EXPECT_TRUE(state->in_use.empty());
        std::swap(fresh, state);
        std::swap(target, set);
        rm_rux_constraints(target, 0);
        free_boolean_constraints_expr_parser_engine(fresh);
        if (!refused)
            break;
        // Stops the loop if parses keep meeting refusals, which would otherwise go on without end.
        ASSERT_LT(nth, 10000u);
    }
}

TEST_F(BoolConstraintExpr, TheEnginesStateParsesIntoASearchQuerysSet)
{
    // The call uses only the constraints member of the query here, so a local struct with that one
    // member is enough.
    struct {
        rux_constraints *constraints;
    } query{set};
    // This state belongs to the index's engine and is only borrowed, so the test does not free it.
    blnconstr_parser_engine *own = index.engine()->blnconstr_parser;
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(parse_into_rux_search_query_boolean_constraints_expr_parser(parser, own, "(NOT, _lang=^en^)", &query,
                                                                          index.router(), index.engine()),
              1);
    EXPECT_EQ(excluded(), (std::vector<uint32_t>{id("lang", "en")}));
    EXPECT_EQ(index.passing(set), "124");
    // The struct has no name, so decltype supplies the type that a bare nullptr would lack. A null
    // query must make the call return 0.
    decltype(query) *none = nullptr;
    EXPECT_EQ(parse_into_rux_search_query_boolean_constraints_expr_parser(parser, own, "_a=^1^", none, nullptr,
                                                                          nullptr),
              0);
}

}   // namespace
