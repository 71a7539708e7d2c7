// Sort expressions: which texts parse into which trees, the pool's life across parses, and
// the comparison and values of accumulator entries over a small hand-made index (dates,
// info fields, coordinates), with the errors a malformed tree or a missing location raises.
#include "qvix/query/sortexpr.h"
#include "qvix/serve/rux_engine_make.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvix/query/accumulator.h"
#include "qvix/query/proximity_info.h"
#include "qvix/index/rux.h"
#include "qvix/query/rux_constraints.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_engine.h"
#include "qvix/query/rux_result.h"
#include "qvix/query/rux_search_query.h"
#include "qvltk/parse_repository.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

// The block has at least one element even when the vector is empty, so the allocation never has
// size zero. T has to be a plain type, since the elements are assigned into raw zeroed memory. The
// test doesn't free these arrays itself: load hangs them on the index's docs table, and the
// fixture lets go of them only through rm_rux.
template <class T>
T *heap_copy(const std::vector<T> &values)
{
    auto *array = static_cast<T *>(qv_alloc0(sizeof(T) * (values.empty() ? 1 : values.size())));
    std::copy(values.begin(), values.end(), array);
    return array;
}

// The tree written back in the language, so a test reads what was parsed.
std::string show(const sortexpr *node)
{
    // "null" stands for a whole tree that is absent, which is how the tables below spell a refused
    // text. A null argument inside a tree is printed as "-" instead.
    if (node == nullptr)
        return "null";
    std::string out = "(" + std::to_string(node->op);
    for (uint32_t i = 0; i < get_nb_args_sortexpr(node); ++i) {
        const sortexpr_arg *arg = get_nth_arg_sortexpr(node, i);
        out += ",";
        // A null expression argument is an open range bound. Numbers are cut to the first four
        // characters of std::to_string: 12.5 gives "12.500000" and shows as 12.5, 2 shows as 2.00,
        // and 20200101 shows only as 2020. Two large constants with the same leading digits
        // therefore look alike here.
        if (arg->kind == SORTEXPR_ARG_EXPR)
            out += arg->expr == nullptr ? "-" : show(arg->expr);
        else if (arg->kind == SORTEXPR_ARG_STRING)
            out += std::string("'") + arg->string + "'";
        else
            out += std::to_string(arg->number).substr(0, 4);
    }
    return out + ")";
}

// The parser is shared by the whole suite, while each test gets its own pool, so node counts start
// afresh per test. SortexprEval derives from this class and inherits the suite hooks, so they run
// once for each of the two suites and the static parser is made and freed each time.
class SortexprParse : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        register_qvfs_kinds();
        // The repository outlives the suite, as nothing here releases it. The second suite to run
        // finds it in place, and the check keeps it from being created twice.
        if (get_parse_repository() == nullptr)
            create_parse_repository();
        parser = init_sortexpr_parser();
    }
    static void TearDownTestSuite()
    {
        free_sortexpr_parser(parser);
        parser = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(parser, nullptr);
        pool = init_sortexpr_engine();
        ASSERT_NE(pool, nullptr);
    }
    void TearDown() override { free_sortexpr_engine(pool); }

    // The tree belongs to the pool and lives only until the next parse on it, so it is rendered at
    // once and only the text is handed back.
    std::string parse(const std::string &text) { return show(parse_sortexpr_parser(parser, pool, text.c_str(), nullptr)); }

    static sortexpr_parser *parser;
    sortexpr_engine *pool = nullptr;
};
sortexpr_parser *SortexprParse::parser = nullptr;

struct ParseCase {
    const char *text;
    const char *tree;   // "null" when refused
};

// In the expected trees the number after each parenthesis is the operator, and a bare number in
// the text becomes a node of operator 10. A range holds six arguments: the tested value, the
// opening bracket as a string, the low bound, the high bound, the closing bracket and the result.
// So "[2,]" around (nterm) with result (cosine) reads (14,(15),'[',(10,2.00),-,']',(1)).
const ParseCase kParseCases[] = {
    {"(cosine)", "(1)"},
    {"(date)", "(2)"},
    {"12.5", "(10,12.5)"},
    {"(nfield,\"price\")", "(3,'price')"},
    {"(info,\"a b,c\")", "(11,'a b,c')"},
    {"(+,(cosine),(date))", "(6,(1),(2))"},
    {"(/,(nterm),0)", "(9,(15),(10,0.00))"},
    {"(-,(*,(proximity),2),(density))", "(7,(8,(17),(10,2.00)),(19))"},
    {"(tiebreaker,(date),(cosine))", "(12,(2),(1))"},
    {"(reverse,(date))", "(13,(2))"},
    {"(tiebreaker,(info,\"x\"),(reverse,(geodist)))", "(12,(11,'x'),(13,(5)))"},
    {"(range,(nterm),[2,3],1)", "(14,(15),'[',(10,2.00),(10,3.00),']',(10,1.00))"},
    {"(range,(nterm),<1,4>,1)", "(14,(15),'<',(10,1.00),(10,4.00),'>',(10,1.00))"},
    {"(range,(nterm),[2,],(cosine))", "(14,(15),'[',(10,2.00),-,']',(1))"},
    {"(range,(date),<,20200101],(freshness))", "(14,(2),'<',-,(10,2020),']',(20))"},
    {"(range,(position),[,>,(nbfield))", "(14,(18),'[',-,-,'>',(16))"},
    {"(reverse,(range,(dist),[1,2],3))", "(13,(14,(4),'[',(10,1.00),(10,2.00),']',(10,3.00)))"},
    // Refused: blanks, signs, empty or unclosed strings, unknown words, and a range or a
    // text comparison where a number is needed.
    {"(+, (cosine),(date))", "null"},
    {" (cosine)", "null"},
    {"-1", "null"},
    {"", "null"},
    {"(cosine", "null"},
    {"((cosine))", "null"},
    {"(info,\"\")", "null"},
    {"(info,\"a)", "null"},
    {"(sine)", "null"},
    {"(+,(cosine))", "null"},
    {"(+,(info,\"a\"),1)", "null"},
    {"(*,(range,(nterm),[1,2],1),2)", "null"},
    {"(range,(nterm),[1,2],(info,\"a\"))", "null"},
    {"(range,(nterm),(1,2),1)", "null"},
    {"(cosine)(date)", "null"},
};

TEST_F(SortexprParse, TextsGiveTheirTreesOrNothing)
{
    for (const ParseCase &c : kParseCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse(c.text), c.tree);
        if (std::string(c.tree) == "null") {
            EXPECT_EQ(pool->nb_nodes, 0u);   // a failed parse frees what it made
        }
    }
}

TEST_F(SortexprParse, EachParseFreesThePreviousTree)
{
    const sortexpr *first = parse_sortexpr_parser(parser, pool, "(tiebreaker,(date),(cosine))", nullptr);
    ASSERT_NE(first, nullptr);
    // One node each for the tiebreaker, the date and the cosine.
    EXPECT_EQ(pool->nb_nodes, 3u);
    EXPECT_EQ(pool->root, first);
    EXPECT_EQ(parse("(range,(nterm),[2,3],1)"), "(14,(15),'[',(10,2.00),(10,3.00),']',(10,1.00))");
    // The range, (nterm) and the constants 2, 3 and 1 make five nodes, and the two brackets are
    // the strings. Had the first tree's three nodes stayed, the count would be eight. The pointer
    // in first is stale from here on and is not used again.
    EXPECT_EQ(pool->nb_nodes, 5u);
    EXPECT_EQ(pool->nb_strings, 2u);
    // A refused text drops the earlier tree too: the pool is left empty, not holding the last good
    // parse.
    EXPECT_EQ(parse("(cosine"), "null");
    EXPECT_EQ(pool->nb_nodes, 0u);
    EXPECT_EQ(pool->root, nullptr);
}

TEST_F(SortexprParse, NestingIsBounded)
{
    // Builds a chain nested in the second operand: nested(2) is "(+,1,(+,1,1))". With the
    // innermost constant counted, the tree is levels + 1 nodes deep, so the longest accepted text
    // gives a tree exactly SORTEXPR_MAX_DEPTH deep and the next one is a level deeper.
    auto nested = [](uint32_t levels) {
        std::string text;
        for (uint32_t i = 0; i < levels; ++i)
            text += "(+,1,";
        text += "1";
        for (uint32_t i = 0; i < levels; ++i)
            text += ")";
        return text;
    };
    EXPECT_NE(parse_sortexpr_parser(parser, pool, nested(SORTEXPR_MAX_DEPTH - 1).c_str(), nullptr), nullptr);
    EXPECT_EQ(parse_sortexpr_parser(parser, pool, nested(SORTEXPR_MAX_DEPTH).c_str(), nullptr), nullptr);
    EXPECT_EQ(parse_sortexpr_parser(parser, pool, nested(5000).c_str(), nullptr), nullptr);
    EXPECT_EQ(pool->nb_nodes, 0u);
}

// Memory running out at any point of a parse gives nothing and leaks nothing, and the pool
// parses again once memory is back.
TEST_F(SortexprParse, RefusedAllocationsFailTheParseCleanly)
{
    // The text mixes what a parse has to store: nested operators, two names, range brackets, an
    // open bound and constants. That way the refused allocation lands in different kinds of places
    // as nth grows.
    const char text[] = "(tiebreaker,(range,(nfield,\"p\"),[1,],(+,(cosine),2)),(info,\"n\"))";
    const std::string want = parse(text);
    ASSERT_NE(want, "null");
    uint64_t refused_runs = 0;
    // Run nth refuses the nth allocation. The loop ends at the first run in which nothing was
    // refused, meaning the parse needed fewer than nth allocations. 200 is only a ceiling that
    // keeps the loop finite.
    for (uint64_t nth = 1; nth < 200; ++nth) {
        SCOPED_TRACE(nth);
        sortexpr *root = nullptr;
        bool failed = false;
        {
            qv_test::FailNthAllocation failing(nth);
            qv_test::ErrorRecorder errors;
            root = parse_sortexpr_parser(parser, pool, text, nullptr);
            // Read inside the block because the injector is gone after it. The block also ends the
            // injection before the checks below, which parse again and need memory.
            failed = failing.failed();
        }
        if (!failed) {
            EXPECT_EQ(show(root), want);
            break;
        }
        ++refused_runs;
        // Each refusal has to surface as a null root. A parse that carried on with a node or a
        // name left out would fail here.
        EXPECT_EQ(root, nullptr);
        EXPECT_EQ(pool->nb_nodes, 0u);
        // The same pool is used again right after the failure, so leftover state from the broken
        // parse would show as a different tree.
        EXPECT_EQ(parse(text), want);
    }
    // Guards against a loop that proves nothing, for example one where the injector never fires
    // and the first run already succeeds.
    EXPECT_GT(refused_runs, 5u);   // the parse's own nodes and strings were reached
}

TEST_F(SortexprParse, PlaneDistanceIsFoundAnywhereInTheTree)
{
    // The operator is looked for below a tiebreaker and a reverse, and inside a range bound, not
    // just at the root. (geodist) is a different operator and does not count.
    const std::pair<const char *, int> cases[] = {
        {"(dist)", 1},
        {"(geodist)", 0},
        {"(tiebreaker,(date),(reverse,(dist)))", 1},
        {"(range,(cosine),[(dist),],1)", 1},
        {"(+,(cosine),(date))", 0},
    };
    for (const auto &[text, want] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(has_cartesian_dist_operator_sortexpr(parse_sortexpr_parser(parser, pool, text, nullptr)), want);
    }
    // A null tree, which is what a refused parse returns, answers 0.
    EXPECT_EQ(has_cartesian_dist_operator_sortexpr(nullptr), 0);
}

// The sign is that of a ranking, opposite to strcmp: 1 means the first text goes ahead, that is,
// it has the smaller bytes. "Z" (0x5A) goes before "a" (0x61). The byte 0xC3 is 195 and goes after
// "z" (122); read as a signed char it would be -61 and the answer would flip.
TEST(SortexprInfo, TextOrderIsByteOrder)
{
    EXPECT_EQ(info_field_evaluate_sortexpr("abc", "abd"), 1);
    EXPECT_EQ(info_field_evaluate_sortexpr("abd", "abc"), -1);
    EXPECT_EQ(info_field_evaluate_sortexpr("ab", "ab"), 0);
    EXPECT_EQ(info_field_evaluate_sortexpr("", "a"), 1);
    EXPECT_EQ(info_field_evaluate_sortexpr("Z", "a"), 1);
    EXPECT_EQ(info_field_evaluate_sortexpr("\xc3\xa9", "z"), -1);   // bytes unsigned
}

// One accumulator entry per virtual document of the index.
struct Doc {
    uint32_t date;
    float relevancy;
    uint32_t hits;
    std::string info;        // name=value lines
    float x = 0, y = 0;
    std::string types = "";  // "1" where a type matched
};

// Adds to the parse fixture what an evaluation reads: a query, an index, an accumulator and a
// scratch string. A test calls load before it evaluates anything, since acc stays null until then.
class SortexprEval : public SortexprParse {
  protected:
    void SetUp() override
    {
        SortexprParse::SetUp();
        query = init_rux_search_query();
        index = init_rux();
        scratch = init_d_string(16);
        // The distance tests write a location into these constraints, so they have to exist before
        // any test body runs.
        ASSERT_NE(query->constraints, nullptr);
    }
    void TearDown() override
    {
        // acc is set only by load and prox only by the one test that needs it, so these calls also
        // run on null pointers. The base class goes last, as its pool was set up first.
        rm_accumulator(acc, 0);
        rm_proximity_info(prox, 0);
        free_d_string(scratch);
        rm_rux(index, 0);
        rm_rux_search_query(query, 0);
        SortexprParse::TearDown();
    }

    // Fills the index's docs table and one accumulator entry per Doc. It expects a fresh index and
    // no accumulator: both pointers are overwritten without releasing what they held, so a test
    // that loads twice has to remove the old ones first. A failed ASSERT leaves only this
    // function, not the calling test.
    void load(const std::vector<Doc> &docs, bool coordinates = true)
    {
        rux_docs *table = init_rux_docs();
        std::vector<uint32_t> dates;
        std::vector<uint64_t> info_offsets;
        std::vector<float> xs, ys;
        std::string infos;
        for (const Doc &d : docs) {
            dates.push_back(d.date);
            // The offset is taken before the text is appended, and each text ends with its own
            // zero byte. For kDocs the first text is 20 bytes plus the zero, so the offsets begin
            // 0, 21, 40.
            info_offsets.push_back(infos.size());
            infos += d.info + '\0';
            xs.push_back(d.x);
            ys.push_back(d.y);
        }
        table->nb_docs = table->nb_vdocs = static_cast<uint32_t>(docs.size());
        table->dates = heap_copy(dates);
        table->info_offsets = heap_copy(info_offsets);
        table->infos = heap_copy(std::vector<char>(infos.begin(), infos.end()));
        table->infos_size = infos.size();
        table->url_offsets = heap_copy(std::vector<uint32_t>(docs.size(), 0));   // every URL empty
        table->urls = heap_copy(std::vector<char>(1, '\0'));
        table->urls_size = 1;
        // Without coordinates the has_x and has_y flags and both arrays are left as init_rux_docs
        // made them, which is the index that the distance operators must refuse.
        if (coordinates) {
            table->has_x = table->has_y = 1;
            table->x = heap_copy(xs);
            table->y = heap_copy(ys);
        }
        index->docs = table;
        // The number of types is the length of the first document's row, and at least 1. Rows
        // given for the other documents must have that same length; an empty row is replaced by
        // one of all zeros.
        const uint32_t nb_types = docs.empty() ? 1 : std::max<uint32_t>(1, static_cast<uint32_t>(docs[0].types.size()));
        acc = init_accumulator(static_cast<uint32_t>(docs.size()), nb_types);
        ASSERT_NE(acc, nullptr);
        for (uint32_t v = 0; v < docs.size(); ++v) {
            const std::string row = docs[v].types.empty() ? std::string(nb_types, '0') : docs[v].types;
            // Entries are appended in document order, so entry v is virtual document v. The tests
            // rely on this when they use one number for both.
            ASSERT_EQ(append_accumulator(acc, v, docs[v].hits, QV_NONE, row.c_str(), docs[v].relevancy), 1);
        }
        // ranked and values loop up to count, so the entries become visible to them only once it
        // is set from the cursor.
        acc->count = acc->cursor;
    }

    // Entries in the order the expression ranks them (a stable insertion sort), as digits.
    std::string ranked(const char *text)
    {
        // "unparsed" and "error" can't be mistaken for an order, so a failure shows up plainly in
        // the comparison. The digits are readable only with at most ten entries.
        const sortexpr *root = parse_sortexpr_parser(parser, pool, text, nullptr);
        if (root == nullptr)
            return "unparsed";
        std::vector<uint32_t> order;
        for (uint32_t e = 0; e < acc->count; ++e) {
            size_t at = order.size();
            while (at > 0) {
                int32_t cmp = 0;
                if (evaluate_by_accumulator_fsearch_sortexpr(&cmp, root, e, order[at - 1], acc, query, index,
                                                             scratch) == 0)
                    return "error";
                // Only 1 moves the new entry ahead of its neighbour; on 0 or -1 it stays behind.
                // For "(date)" over kDocs, entry 1 passes 0, entry 2 ties with 0 and stays after
                // it, and entry 3 is oldest, giving 1023.
                if (cmp != 1)
                    break;
                --at;
            }
            order.insert(order.begin() + static_cast<long>(at), e);
        }
        std::string out;
        for (uint32_t e : order)
            out += std::to_string(e);
        return out;
    }

    // Values of every entry, "error" when an evaluation fails.
    std::vector<double> values(const char *text)
    {
        const sortexpr *root = parse_sortexpr_parser(parser, pool, text, nullptr);
        // EXPECT rather than ASSERT, because googletest's ASSERT macros return without a value and
        // can't be used in a function that returns one.
        EXPECT_NE(root, nullptr) << text;
        std::vector<double> out;
        for (uint32_t e = 0; e < acc->count; ++e) {
            double value = -1;
            EXPECT_EQ(numeric_evaluate_by_accumulator_fsearch_sortexpr(&value, root, e, acc, query, index, scratch), 1)
                << text;
            out.push_back(value);
        }
        return out;
    }

    rux_search_query *query = nullptr;
    rux *index = nullptr;
    accumulator *acc = nullptr;
    proximity_info *prox = nullptr;
    // Handed to each evaluation as working space and reused from one call to the next.
    d_string *scratch = nullptr;
};

// The entries are built to tie: 0 and 2 share a date, 2 and 3 a relevancy, 1 and 3 a name. Entry 2
// has no price and entry 3 has one that is not a number. The two info lines also change places, so
// a field has to be found by its name and not by its position.
const std::vector<Doc> kDocs = {
    {20200101, 0.5f, 1, "price=12.5\nname=pear"},
    {20210101, 0.25f, 2, "name=apple\nprice=3"},
    {20200101, 0.75f, 3, "name=fig"},
    {20190101, 0.75f, 4, "price=abc\nname=apple"},
};

struct RankCase {
    const char *text;
    const char *order;
};

TEST_F(SortexprEval, EntriesRankByTheExpression)
{
    load(kDocs);
    // Larger numbers rank first, while texts rank in ascending order. With the tiebreaker, entries
    // 0 and 2 tie on date and 0.75 beats 0.5, so 2 precedes 0. Reversing the whole tiebreaker
    // turns that pair round as well. The reversed date alone gives the same digits for another
    // reason: there the pair simply ties and keeps its order.
    const RankCase cases[] = {
        {"(cosine)", "2301"},
        {"(date)", "1023"},
        {"(tiebreaker,(date),(cosine))", "1203"},     // newer first, then the more relevant
        {"(reverse,(date))", "3021"},                 // oldest first
        {"(reverse,(tiebreaker,(date),(cosine)))", "3021"},
        {"(nfield,\"price\")", "0123"},               // "abc" and a missing field read as 0
        {"(info,\"name\")", "1320"},                   // text order, ties keep their order
        {"(tiebreaker,(info,\"name\"),(nterm))", "3120"},
        {"(range,(nterm),[2,3],1)", "1203"},
        {"(-,0,(nterm))", "0123"},
    };
    for (const RankCase &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ranked(c.text), c.order);
    }
}

struct ValueCase {
    const char *text;
    std::vector<double> want;
};

TEST_F(SortexprEval, ValuesFollowTheOperators)
{
    load(kDocs);
    // A range yields its last argument when the tested value lies within the bounds and 0
    // otherwise. Square brackets include the bound and angle ones exclude it, so <1,4> and [2,3]
    // pick the same hits out of 1 to 4. An empty bound sets no limit. For the sum, entry 2 gives 3
    // + 2 * 0.75 = 4.5.
    const ValueCase cases[] = {
        {"(nterm)", {1, 2, 3, 4}},
        {"(range,(nterm),[2,3],1)", {0, 1, 1, 0}},
        {"(range,(nterm),<1,4>,1)", {0, 1, 1, 0}},
        {"(range,(nterm),[2,],(cosine))", {0, 0.25, 0.75, 0.75}},
        {"(range,(nterm),<,2],(date))", {20200101, 20210101, 0, 0}},
        {"(range,(nterm),[,],7)", {7, 7, 7, 7}},
        {"(+,(nterm),(*,2,(cosine)))", {2, 2.5, 4.5, 5.5}},
        {"(-,(nfield,\"price\"),0.5)", {12, 2.5, -0.5, -0.5}},
        {"(/,(date),10000)", {2020.0101, 2021.0101, 2020.0101, 2019.0101}},
        {"(freshness)", {0, 0, 0, 0}},
        {"(proximity)", {0, 0, 0, 0}},   // no proximity information
    };
    for (const ValueCase &c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<double> got = values(c.text);
        // Has to stop the test on a mismatch, as the loop below indexes both vectors by the same
        // number.
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.want[i], 1e-6) << "entry " << i;
    }
}

TEST_F(SortexprEval, DivisionByZeroFollowsFloatingPoint)
{
    // Hits of 2 and 0 divided by 0 give plus infinity and NaN. The evaluation still reports
    // success, which values checks. NaN equals nothing, itself included, hence isnan.
    load({{20200101, 1, 2, ""}, {20200101, 1, 0, ""}});
    const std::vector<double> got = values("(/,(nterm),0)");
    EXPECT_TRUE(std::isinf(got[0]) && got[0] > 0);
    EXPECT_TRUE(std::isnan(got[1]));
}

TEST_F(SortexprEval, MatchedTypesAndProximityScoresComeFromTheEntry)
{
    // The matched types are the "1" characters in the row: "101" counts 2 and "010" counts 1.
    load({{20200101, 0.5f, 1, "", 0, 0, "101"}, {20200101, 0.25f, 1, "", 0, 0, "010"}});
    EXPECT_EQ(values("(nbfield)"), (std::vector<double>{2, 1}));

    // After proximity post-processing, cosine is the relevancy from before the mix.
    prox = init_proximity_info(2);
    ASSERT_NE(prox, nullptr);
    acc->prox_info = prox;
    // The slots are crossed on purpose: entry 0 reads slot 1 and entry 1 reads slot 0. Proximity
    // therefore comes out as 1.0, 0.25; code that indexed the buffers by entry would give 0.25,
    // 1.0. Base relevancy and freshness are indexed by the entry itself.
    acc->prox_slots[0] = 1;
    acc->prox_slots[1] = 0;
    prox->prox_buff[0] = 0.25f;
    prox->prox_buff[1] = 1.0f;
    prox->pos_buff[1] = 0.5f;
    prox->density_buff[0] = 0.75f;
    acc->base_relevancy[0] = 0.125f;
    acc->base_relevancy[1] = 0.0625f;
    acc->freshness[1] = 0.5f;
    EXPECT_EQ(values("(proximity)"), (std::vector<double>{1.0, 0.25}));
    EXPECT_EQ(values("(position)"), (std::vector<double>{0.5, 0}));
    EXPECT_EQ(values("(density)"), (std::vector<double>{0, 0.75}));
    EXPECT_EQ(values("(freshness)"), (std::vector<double>{0, 0.5}));
    EXPECT_EQ(values("(cosine)"), (std::vector<double>{0.5, 0.25}));   // no proximity weight: no mix
    // With a proximity weight and proximity information both present, cosine switches from the
    // entry's relevancy to base_relevancy.
    query->rel_proximity = 1;
    EXPECT_EQ(values("(cosine)"), (std::vector<double>{0.125, 0.0625}));
    // Detached before TearDown, which releases the accumulator and the proximity information each
    // by its own call.
    acc->prox_info = nullptr;
}

TEST_F(SortexprEval, DistancesRankTheNearestFirst)
{
    load({{0, 0, 0, "", 3, 3}, {0, 0, 0, "", 0, 1}, {0, 0, 0, "", 1, 2}, {0, 0, 0, "", 0, 0}});
    // A location at the origin counts as set: zeros are a valid position, not a missing one.
    set_location_rux_constraints(query->constraints, 0, 0);
    EXPECT_EQ(values("(dist)"), (std::vector<double>{18, 1, 5, 0}));   // squared, no root
    // Distances rank the smallest first, unlike other numbers: 0, 1, 5, 18 are entries 3, 1, 2, 0.
    EXPECT_EQ(ranked("(dist)"), "3120");
    EXPECT_EQ(ranked("(geodist)"), "3120");
    EXPECT_EQ(ranked("(reverse,(geodist))"), "0213");
    // One degree of longitude on the equator, with the engine's value of pi.
    EXPECT_NEAR(values("(geodist)")[1], 3959.864 * 3.14 / 180, 1e-9);
    // pool->root is still the (geodist) tree from the values call just above.
    EXPECT_EQ(check_index_sortexpr(pool->root, query, index), 1);
}

TEST_F(SortexprEval, DistanceWithoutLocationOrCoordinatesIsRefusedForTheRequest)
{
    const char *const texts[] = {"(geodist)", "(dist)", "(tiebreaker,(date),(reverse,(geodist)))"};
    // Each pass lacks one half of what a distance needs: first there are coordinates but no
    // location, then a location but no coordinates. Either gap alone must be refused.
    for (bool coordinates : {true, false}) {
        SCOPED_TRACE(coordinates);
        rm_accumulator(acc, 0);
        rm_rux(index, 0);
        index = init_rux();
        load(kDocs, coordinates);
        clear_rux_constraints(query->constraints);
        if (!coordinates)
            set_location_rux_constraints(query->constraints, 1, 1);
        for (const char *text : texts) {
            SCOPED_TRACE(text);
            qv_test::ErrorRecorder errors;   // the worker's handler returns: the process goes on
            const sortexpr *root = parse_sortexpr_parser(parser, pool, text, nullptr);
            ASSERT_NE(root, nullptr);
            EXPECT_EQ(check_index_sortexpr(root, query, index), 0);
            // Starts at a value no comparison gives, so the check for 0 shows that the failing
            // call wrote its output.
            int32_t cmp = 7;   // entries 0 and 2 share their date: the tiebreaker reaches the distance
            EXPECT_EQ(evaluate_by_accumulator_fsearch_sortexpr(&cmp, root, 0, 2, acc, query, index, scratch), 0);
            EXPECT_EQ(cmp, 0);
            ASSERT_FALSE(errors.raised().empty());
            for (const qv_test::RaisedError &e : errors.raised()) {
                EXPECT_EQ(e.code, QV_ERR_ERROR);
                EXPECT_NE(e.text.find("ERROR CODE 9234560: this sort method is not supported for the index"),
                          std::string::npos);
            }
        }
    }
    // The counterpart: over the same index without coordinates, an expression that uses no
    // distance passes the check and raises nothing.
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(check_index_sortexpr(parse_sortexpr_parser(parser, pool, "(date)", nullptr), query, index), 1);
    EXPECT_EQ(errors.count(), 0u);
}

// Hand-built trees the grammar never makes, as a damaged or foreign tree would be.
struct MalformedCase {
    const char *what;
    bool numeric;          // asked for a value rather than a comparison
    const char *error;
};

TEST_F(SortexprEval, MalformedTreesRaiseTheirErrors)
{
    load(kDocs);
    // One constant leaf that many of the trees below share as a child.
    sortexpr *number = init_sortexpr();
    number->op = SORTEXPR_CONSTANT;
    const double two = 2;
    append_arg_sortexpr(number, &two, SORTEXPR_ARG_NUMBER);
    std::vector<sortexpr *> made = {number};
    // Builds a node from pairs of value pointer and kind, and records it in made. Nested calls
    // record the inner node as well, so made holds each node exactly once.
    auto node = [&](int32_t op, std::vector<std::pair<const void *, int32_t>> args) {
        sortexpr *n = init_sortexpr();
        n->op = op;
        for (const auto &[value, kind] : args)
            append_arg_sortexpr(n, value, kind);
        made.push_back(n);
        return n;
    };
    // The parse table's operators run from 1 to 20, so 0 and 21 lie just outside at either end.
    // The numeric flag selects the entry point: the same kind of damage is reached through a
    // comparison in some rows and through a value in others. In the last row the sum itself is
    // well formed, and the error comes from the reverse below it, which has no numeric value.
    const struct {
        sortexpr *tree;
        MalformedCase c;
    } cases[] = {
        {node(0, {}), {"operator 0", false, "not supported sort operator"}},
        {node(21, {}), {"operator 21", true, "not supported sort operator"}},
        {node(SORTEXPR_TIEBREAKER, {{&two, SORTEXPR_ARG_NUMBER}, {number, SORTEXPR_ARG_EXPR}}),
         {"tiebreaker over a number", false, "wrong format sortexpr"}},
        {node(SORTEXPR_REVERSE, {}), {"reverse of nothing", false, "wrong format sortexpr"}},
        {node(SORTEXPR_INFO_FIELD, {{number, SORTEXPR_ARG_EXPR}}), {"info without name", false, "wrong format sortexpr"}},
        {node(SORTEXPR_PLUS, {{number, SORTEXPR_ARG_EXPR}}), {"plus of one", true, "arguments mismatch"}},
        {node(SORTEXPR_DIVIDE, {{number, SORTEXPR_ARG_EXPR}, {"x", SORTEXPR_ARG_STRING}}),
         {"divide by a string", false, "arguments mismatch"}},
        {node(SORTEXPR_CONSTANT, {{"1", SORTEXPR_ARG_STRING}}), {"constant string", true, "arguments mismatch"}},
        {node(SORTEXPR_RANGE, {{number, SORTEXPR_ARG_EXPR}}), {"short range", true, "arguments mismatch"}},
        {node(SORTEXPR_NFIELD, {}), {"nfield without name", true, "arguments mismatch"}},
        {node(SORTEXPR_INFO_FIELD, {{"name", SORTEXPR_ARG_STRING}}), {"value of info", true, "not support numeric operator"}},
        {node(SORTEXPR_TIEBREAKER, {{number, SORTEXPR_ARG_EXPR}, {number, SORTEXPR_ARG_EXPR}}),
         {"value of tiebreaker", true, "not support numeric operator"}},
        {node(SORTEXPR_PLUS, {{node(SORTEXPR_REVERSE, {{number, SORTEXPR_ARG_EXPR}}), SORTEXPR_ARG_EXPR},
                              {number, SORTEXPR_ARG_EXPR}}),
         {"sum over a reverse", false, "not support numeric operator"}},
    };
    for (const auto &[tree, c] : cases) {
        SCOPED_TRACE(c.what);
        qv_test::ErrorRecorder errors;
        int ok = 1;
        if (c.numeric) {
            // The 5 here and in the other branch is there to be overwritten: a failed evaluation
            // must leave 0 behind.
            double value = 5;
            ok = numeric_evaluate_by_accumulator_fsearch_sortexpr(&value, tree, 0, acc, query, index, scratch);
            EXPECT_EQ(value, 0);
        } else {
            int32_t cmp = 5;
            ok = evaluate_by_accumulator_fsearch_sortexpr(&cmp, tree, 0, 1, acc, query, index, scratch);
            EXPECT_EQ(cmp, 0);
        }
        EXPECT_EQ(ok, 0);
        // Exactly one error, even where the failure lies in a child or the comparison has two
        // entries to evaluate: the first one ends the work and is not reported again on the way
        // up.
        ASSERT_EQ(errors.count(), 1u);
        EXPECT_EQ(errors.raised()[0].code, QV_ERR_ERROR);
        EXPECT_TRUE(errors.any_contains(c.error)) << errors.last();
    }
    {
        qv_test::ErrorRecorder errors;
        int32_t cmp = 0;
        // The tree is a valid constant, so the entry is the only thing wrong: four entries are
        // numbered 0 to 3, and 4 is the first one past them.
        EXPECT_EQ(evaluate_by_accumulator_fsearch_sortexpr(&cmp, number, 0, 4, acc, query, index, scratch), 0);
        EXPECT_EQ(errors.count(), 1u);   // an entry past the accumulator is never read
    }
    // Nodes are freed one by one, the shared leaf and the nested reverse included. This depends on
    // free_sortexpr leaving child nodes alone; if it followed them, the shared leaf would be freed
    // many times over.
    for (sortexpr *n : made)
        free_sortexpr(n);
}

// ---- Ranks of a filled result set ----

// A result collected from the accumulator keeps, per rank, what the expression reads of its
// entry: every value and comparison over ranks equals the one over their entries.
TEST_F(SortexprEval, ResultRanksValueAndCompareAsTheirEntries)
{
    std::vector<Doc> docs = kDocs;
    for (uint32_t v = 0; v < docs.size(); ++v) {
        // The points become (0,0), (1,1), (2,2) and (0,3). From the location (1,2) set below, the
        // squared distances are 5, 1, 1 and 2, so the distance orderings include a tie.
        docs[v].x = static_cast<float>(v % 3);
        docs[v].y = static_cast<float>((v * 5) % 4);
        docs[v].types = v % 2 == 0 ? "10" : "11";
    }
    load(docs);
    set_location_rux_constraints(query->constraints, 1, 2);
    rux_engine *engine = init_rux_engine();
    rux_result *result = init_rux_result();
    query->sort = 2;   // ranks in another order than the entries
    query->to = 10;
    flush_from_accumulator_rux_result(result, acc, query, index, engine);
    ASSERT_EQ(result->nb_doc_returned, acc->count);
    // Rank 0 must not be entry 0; otherwise code that mixed up ranks and entries could still
    // agree.
    ASSERT_NE(get_at_dl_tab(result->doc_id, 0), 0);

    const char *const numeric[] = {"(cosine)", "(date)", "(nfield,\"price\")", "(nterm)", "(nbfield)", "(dist)",
                                   "(geodist)", "(proximity)", "(freshness)", "(range,(nterm),[2,3],(date))",
                                   "(+,(nterm),(*,2,(cosine)))"};
    const char *const ordering[] = {"(info,\"name\")", "(tiebreaker,(date),(cosine))", "(reverse,(dist))",
                                    "(tiebreaker,(info,\"name\"),(reverse,(nterm)))"};
    for (const char *text : numeric) {
        SCOPED_TRACE(text);
        const sortexpr *root = parse_sortexpr_parser(parser, pool, text, nullptr);
        ASSERT_NE(root, nullptr);
        for (uint32_t r = 0; r < result->nb_doc_returned; ++r) {
            const auto entry = static_cast<uint32_t>(get_at_dl_tab(result->doc_id, r));   // entry v is vdoc v
            // The two start at different values, so a call that left its output untouched would
            // not pass as a match. The comparisons below do the same with 7 and 8.
            double by_rank = -1, by_entry = -2;
            ASSERT_EQ(numeric_evaluate_by_rux_result_sortexpr(&by_rank, root, r, result, query, index, scratch), 1);
            ASSERT_EQ(numeric_evaluate_by_accumulator_fsearch_sortexpr(&by_entry, root, entry, acc, query, index, scratch), 1);
            EXPECT_NEAR(by_rank, by_entry, 1e-6) << "rank " << r;
        }
    }
    for (const char *text : ordering) {
        SCOPED_TRACE(text);
        const sortexpr *root = parse_sortexpr_parser(parser, pool, text, nullptr);
        ASSERT_NE(root, nullptr);
        // Goes through all pairs in both directions, each rank against itself included, so signs
        // and ties are checked too.
        for (uint32_t a = 0; a < result->nb_doc_returned; ++a)
            for (uint32_t b = 0; b < result->nb_doc_returned; ++b) {
                int32_t by_rank = 7, by_entry = 8;
                ASSERT_EQ(evaluate_by_rux_result_sortexpr(&by_rank, root, a, result, index, b, result, index, query,
                                                          scratch),
                          1);
                evaluate_by_accumulator_fsearch_sortexpr(&by_entry, root, static_cast<uint32_t>(get_at_dl_tab(result->doc_id, a)),
                                                         static_cast<uint32_t>(get_at_dl_tab(result->doc_id, b)), acc,
                                                         query, index, scratch);
                EXPECT_EQ(by_rank, by_entry) << a << " vs " << b;
            }
    }

    // A rank past the result, or a distance over an index without coordinates, is an error.
    qv_test::ErrorRecorder errors;
    const sortexpr *root = parse_sortexpr_parser(parser, pool, "(dist)", nullptr);
    double value = 5;
    // nb_doc_returned is the first rank past the end.
    EXPECT_EQ(numeric_evaluate_by_rux_result_sortexpr(&value, root, result->nb_doc_returned, result, query, index,
                                                      scratch),
              0);
    EXPECT_EQ(value, 0);
    int32_t cmp = 5;
    rux *bare = init_rux();
    // Each side of the comparison brings its own result and index. Only the second side has the
    // bare index here, and that is enough to refuse the call.
    EXPECT_EQ(evaluate_by_rux_result_sortexpr(&cmp, root, 0, result, index, 1, result, bare, query, scratch), 0);
    EXPECT_EQ(cmp, 0);
    ASSERT_EQ(errors.count(), 2u);
    EXPECT_EQ(errors.last(), "ERROR CODE 9234560: this sort method is not supported for the index");
    rm_rux(bare, 0);
    rm_rux_result(result, 0);
    rm_rux_engine(engine, 0);
}

}   // namespace
