// INTCONSTR expressions: which texts parse, the tree of pooled records they give, the
// documents of a small index that pass it, and the pool after parses that fail.
#include "qvix/query/int_constraint_expr.h"

#include <gtest/gtest.h>

#include <string>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvix/query/rux_constraints.h"
#include "qvix/tests/constraint_expr_fixture.h"
#include "qvltk/parse_repository.h"
#include "qvstd/d_tabs.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

using qv_constraint_expr_test::SmallIndex;

// The parser is built once and shared by the whole suite, while the pool, the parse state, the
// constraint set and the index are new for each test. Counts of free records therefore start
// afresh in every test, whatever an earlier one left behind.
class IntConstraintExpr : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(register_qvfs_kinds(), 1);
        ASSERT_EQ(create_parse_repository(), 1);
        parser = init_int_constraints_expr_parser();
        ASSERT_NE(parser, nullptr);
    }
    static void TearDownTestSuite()
    {
        free_int_constraints_expr_parser(parser);
        delete_parse_repository();
    }
    // The pool needs no check of its own, because the state is made from it and a null pool gives
    // a null state.
    void SetUp() override
    {
        pool = init_rux_int_constraint_engine();
        state = init_int_constraints_expr_parser_engine(pool);
        set = init_rux_constraints();
        ASSERT_NE(state, nullptr);
        ASSERT_NE(set, nullptr);
    }
    void TearDown() override
    {
        // The set goes first, since it may still hold the last tree a test gave it, and that
        // tree's records belong to the pool. The state also refers to the pool, so the pool goes
        // last.
        rm_rux_constraints(set, 0);
        free_int_constraints_expr_parser_engine(state);
        free_rux_int_constraint_engine(pool);
    }

    rux_int_constraint *parse(const std::string &text)
    {
        return parse_int_constraints_expr_parser(parser, state, text.c_str(), index.mapping());
    }
    // The table stores untyped pointers, hence the cast; i must be below nb_children.
    static const rux_int_constraint *child(const rux_int_constraint *c, uint32_t i)
    {
        return static_cast<const rux_int_constraint *>(get_at_dp_tab(c->children, i));
    }
    // A leaf as "field lower..upper", an absent bound as "-".
    static std::string leaf(const rux_int_constraint *c)
    {
        // The flags decide whether a bound is printed, not its value, so a bound of 0 stays
        // distinct from an absent one: "_rank:0" gives "1 0..0" and "_rank:[:1]" gives "1 -..1".
        std::string out = c->field == QV_NONE ? "none" : std::to_string(c->field);
        out += " " + (c->has_lower != 0 ? std::to_string(c->lower) : std::string("-"));
        out += ".." + (c->has_upper != 0 ? std::to_string(c->upper) : std::string("-"));
        return c->kind == RUX_INT_RANGE && c->nb_children == 0 ? out : "not a leaf";
    }

    static int_constraints_expr_parser *parser;
    rux_int_constraint_engine *pool = nullptr;
    intconstr_parser_engine *state = nullptr;
    rux_constraints *set = nullptr;
    // Each row holds a year, then a rank, and a document's number is its position: document 1 has
    // year 2005 and rank 3. The expected results in kPassing depend on this order.
    SmallIndex index{{
        {{}, 2014, 0},
        {{}, 2005, 3},
        {{}, 2020, 1},
        {{}, 1999, 0},
        {{}, 2010, 5},
    }};
};

int_constraints_expr_parser *IntConstraintExpr::parser = nullptr;

struct LeafCase {
    const char *text;
    const char *leaf;
};

// A single value sets both bounds to itself. Blanks around the name and the value are skipped and
// leading zeros stay decimal, so 007 is 7. A name the mapping lacks still parses, but its leaf has
// no field.
const LeafCase kLeaves[] = {
    {"_year:2014", "0 2014..2014"},
    {"_year:[2014:]", "0 2014..-"},
    {"_year:[:2014]", "0 -..2014"},
    {"_rank:[3:9]", "1 3..9"},
    {"_rank:[9:3]", "1 9..3"},                  // kept as written
    {"_ year :\t007", "0 7..7"},
    {"_price:1", "none 1..1"},
    {"_year:4294967295", "0 4294967295..4294967295"},
    {"_year:[:99999999999]", "0 -..4294967295"},   // past 32 bits: the largest value, not a wrap
};

TEST_F(IntConstraintExpr, TermsBecomeLeavesWithTheirBounds)
{
    for (const LeafCase &c : kLeaves) {
        SCOPED_TRACE(c.text);
        rux_int_constraint *root = parse(c.text);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(leaf(root), c.leaf);
        release_constraint_rux_int_constraint_engine(nullptr, root, 1);
    }
}

TEST_F(IntConstraintExpr, OperatorsNestTheirChildrenInOrder)
{
    // The tree takes seven records: the AND, the OR, the NOT and four leaves.
    rux_int_constraint *root = parse("(AND, _year:[2000:2010], (OR, _rank:0, (NOT, _rank:[:1])), _year:[1:])");
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->kind, RUX_INT_AND);
    ASSERT_EQ(root->nb_children, 3u);
    EXPECT_EQ(leaf(child(root, 0)), "0 2000..2010");
    EXPECT_EQ(leaf(child(root, 2)), "0 1..-");
    const rux_int_constraint *any = child(root, 1);
    ASSERT_EQ(any->kind, RUX_INT_OR);
    ASSERT_EQ(any->nb_children, 2u);
    EXPECT_EQ(leaf(child(any, 0)), "1 0..0");
    const rux_int_constraint *negation = child(any, 1);
    ASSERT_EQ(negation->kind, RUX_INT_NOT);
    ASSERT_EQ(negation->nb_children, 1u);
    EXPECT_EQ(leaf(child(negation, 0)), "1 -..1");
    // Seven records, all handed to the tree and all back in the pool after it.
    const uint32_t before = pool->nb_free;
    release_constraint_rux_int_constraint_engine(nullptr, root, 1);
    EXPECT_EQ(pool->nb_free, before + 7);
}

// The passing documents are written as one digit each in ascending order, which works only while
// the index has at most ten documents.
struct PassCase {
    const char *text;
    const char *passing;
};

// In the AND case, years 2005 and 2010 fall within the range, and their ranks 3 and 5 are not 0,
// giving "14". Reversed bounds parse but match nothing, as no year is both at least 2014 and at
// most 2005.
const PassCase kPassing[] = {
    {"_year:2014", "0"},
    {"_year:[2010:]", "024"},
    {"_year:[:2010]", "134"},
    {"_year:[2005:2014]", "014"},
    {"_year:[2014:2005]", ""},
    {"(AND, _year:[2000:2010], (NOT, _rank:0))", "14"},
    {"(OR, _year:1999, (AND, _rank:[1:2], _year:2020))", "23"},
    {"(OR, _rank:5, _rank:3, _rank:1)", "124"},
    {"_price:1", ""},              // a field the mapping lacks matches nothing
    {"(NOT, _price:1)", "01234"},
    {"_year:[:99999999999]", "01234"},
};

TEST_F(IntConstraintExpr, DocumentsPassTheTreeInAConstraintSet)
{
    for (const PassCase &c : kPassing) {
        SCOPED_TRACE(c.text);
        // The set must let go of the previous tree before the pointer is overwritten, or that tree
        // would be lost. This test releases no root itself.
        clear_rux_constraints(set);
        set->int_constraint = parse(c.text);
        ASSERT_NE(set->int_constraint, nullptr);
        EXPECT_EQ(index.passing(set), c.passing);
    }
}

TEST_F(IntConstraintExpr, FailedParsesGiveNoRootAndEveryRecordBack)
{
    // The names _a, _b and so on are not the reason for refusal, since unknown fields parse. What
    // fails is the form: an unfinished term, a range without bounds, trailing text, a wrong number
    // of operands, an operator under NOT, or an operator not in capitals.
    static const char *const kRejected[] = {
        "",
        "_year",
        "_year:",
        "year:1",
        "_year:[:]",
        "_year:-1",
        "_year:1.5",
        "_year:[1:2",
        "_year:[1:2]]",
        "_year:1 _rank:2",
        "(NOT, (AND, _a:1, _b:2))",
        "(NOT, _a:1, _b:2)",
        "(AND, _a:1, _b:",
        "(AND, _a:1, (OR, _b:2, _c:3)",
        "(AND, _a:1 _b:2)",
        "(AND)",
        "(XOR, _a:1)",
        "(and, _a:1)",
    };
    // More records in the pool first than any of the texts takes, so that the count shows
    // every record kept back.
    rux_int_constraint *warm = parse("(AND, _a:1, _b:2, _c:3, _d:4, _e:5, (OR, _f:1, _g:2))");
    ASSERT_NE(warm, nullptr);
    release_constraint_rux_int_constraint_engine(nullptr, warm, 1);
    // The nine are the AND, its five leaves, the OR and its two leaves. With an empty pool, a
    // newly allocated record that got lost would leave the count at 0 and go unnoticed.
    ASSERT_EQ(pool->nb_free, 9u);
    for (const char *text : kRejected) {
        SCOPED_TRACE(text);
        const uint32_t before = pool->nb_free;
        EXPECT_EQ(parse(text), nullptr);
        EXPECT_EQ(pool->nb_free, before);
        // Records on this list belong to a parse in progress, so none may remain once it has
        // ended.
        EXPECT_TRUE(state->handed_out.empty());
    }
}

TEST_F(IntConstraintExpr, RefusedAllocationsGiveNoRootAndLoseNoRecord)
{
    // More children than a record holds at first, so that a child list grows.
    std::string text = "(AND";
    // Each round adds an OR, a NOT and two leaves, so ten rounds and the outer AND make 41
    // records.
    for (int i = 0; i < 10; i++)
        text += ", (OR, _year:[" + std::to_string(i) + ":], (NOT, _rank:" + std::to_string(i) + "))";
    text += ")";
    // Each run refuses a later allocation, and the loop ends with the first run that gets through
    // without a refusal.
    for (uint64_t nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        // A new pool per run keeps records recycled from earlier runs from hiding allocations, and
        // makes the final count exact.
        rux_int_constraint_engine *own_pool = init_rux_int_constraint_engine();
        intconstr_parser_engine *own = init_int_constraints_expr_parser_engine(own_pool);
        ASSERT_NE(own, nullptr);
        rux_int_constraint *root = nullptr;
        bool refused = false;
        {
            // The inner block limits the refusal to the parse, so the test's own strings and
            // checks can allocate freely.
            qv_test::FailNthAllocation failing(nth);
            root = parse_int_constraints_expr_parser(parser, own, text.c_str(), index.mapping());
            refused = failing.failed();
        }
        EXPECT_TRUE(own->handed_out.empty());
        // A refused allocation need not cost the root, so both outcomes are accepted; a missing
        // root, however, must come with a refusal.
        if (root != nullptr) {
            ASSERT_EQ(root->nb_children, 10u);
            EXPECT_EQ(leaf(child(child(child(root, 9), 1), 0)), "1 9..9");
            release_constraint_rux_int_constraint_engine(nullptr, root, 1);
            // All 41 records are in the pool again; after a refusal one it could not hold is freed.
            if (!refused) {
                EXPECT_EQ(own_pool->nb_free, 41u);
            }
        } else {
            EXPECT_TRUE(refused);
        }
        // A record kept back from the pool would leak here.
        free_int_constraints_expr_parser_engine(own);
        free_rux_int_constraint_engine(own_pool);
        if (!refused)
            break;
        // This bound stops the loop should every run keep reporting a refusal.
        ASSERT_LT(nth, 10000u);
    }
}

TEST_F(IntConstraintExpr, MissingArgumentsGiveNoRoot)
{
    EXPECT_EQ(init_int_constraints_expr_parser_engine(nullptr), nullptr);
    EXPECT_EQ(parse_int_constraints_expr_parser(nullptr, state, "_year:1", index.mapping()), nullptr);
    EXPECT_EQ(parse_int_constraints_expr_parser(parser, state, nullptr, index.mapping()), nullptr);
    // A null mapping is no error: the text still parses and the name simply finds no field.
    rux_int_constraint *root = parse_int_constraints_expr_parser(parser, state, "_year:1", nullptr);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(leaf(root), "none 1..1");
    release_constraint_rux_int_constraint_engine(nullptr, root, 1);
}

TEST_F(IntConstraintExpr, TheEnginesStateTakesRecordsFromTheEnginesPool)
{
    rux_engine *engine = index.engine();
    ASSERT_NE(engine->intconstr_parser, nullptr);
    EXPECT_EQ(engine->intconstr_parser->pool, engine->int_constraints);
    // The suite's parser works with the engine's own state here, so the records must come from the
    // engine's pool and not the fixture's. The OR and its two leaves make the three counted below.
    rux_int_constraint *root = parse_int_constraints_expr_parser(parser, engine->intconstr_parser,
                                                                 "(OR, _year:2014, _rank:3)", index.mapping());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->pool, engine->int_constraints);
    const uint32_t before = engine->int_constraints->nb_free;
    release_constraint_rux_int_constraint_engine(nullptr, root, 1);
    EXPECT_EQ(engine->int_constraints->nb_free, before + 3);
}

}   // namespace
