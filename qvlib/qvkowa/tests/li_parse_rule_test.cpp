/*
 * Parses rule texts such as (AND, "a", "b"), flattens the resulting trigger tree into a sequence
 * of codes and letters, and compares that sequence with the expected one written out as strings.
 * The fixture shares one grammar over the whole suite and gives each test its own builder and
 * parse state. A parse clears the state first, so whatever a test wants from one rule has to be
 * read before it parses the next. Further tests follow the ownership around the parser: the
 * trigger pool, the use counts of the lexer, and the grammar that a state takes from the current
 * repository.
 */
#include "qvkowa/li_build/li_parse_rule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvkowa/li_build/li_builder.h"
#include "qvkowa/li_build/li_builder_engine.h"
#include "qvkowa/li_classifier/li_classifier_builder.h"
#include "qvkowa/li_build/li_repository.h"
#include "qvkowa/li_build/li_rule.h"
#include "qvltk/tlex.h"
#include "qvltk/treg.h"
#include "qvltk/ty.h"
#include "qvstd/dl_tab.h"
#include "qvstd/d_tabs.h"
#include "qvtest/qv_test_support.h"

namespace {

// Letters of the trigger alphabet are shown as their strings, codes as numbers.
using Seq = std::vector<std::string>;

// The grammar is static because the tests just read it; builder and state are written by parsing
// and therefore made per test. The members sit in a protected section so that the TEST_F classes,
// which derive from this one, can reach them.
class LiParseRule : public testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(register_qvfs_kinds(), 1);
        // With no repository installed, the grammar built next holds the only use of its lexer,
        // and later tests can install and delete repositories without touching it.
        delete_li_repository();
        treg_engine *engine = init_treg_engine();
        grammar_ = build_ty_li_rules(engine);
        // The regex engine is needed for building alone; the grammar goes on working after its
        // release.
        rm_treg_engine(engine, 0);
        ASSERT_NE(grammar_, nullptr);
    }
    static void TearDownTestSuite()
    {
        rm_ty(grammar_, 0);
        grammar_ = nullptr;
    }
    void SetUp() override
    {
        builder_ = init_li_builder();
        state_ = init_li_parse_rule_idata();
        ASSERT_NE(builder_, nullptr);
        ASSERT_NE(state_, nullptr);
        // The state works on the test's builder, and name_of() looks letters up in that same
        // builder. A state without it could not be compared with builder_.
        state_->builder = builder_;
    }
    void TearDown() override
    {
        // The state goes first because it still points at the builder.
        rm_li_parse_rule_idata(state_, state_->owner);
        rm_li_builder(builder_, 0);
    }

    bool parse(const char *text)
    {
        // Clearing drops the previous rule's triggers and OR sets but keeps flags such as
        // or_unless, so a test that checks a flag twice has to reset it by hand.
        clear_li_parse_rule_idata(state_);
        return parse_str_ty(state_, text, parsing_, state_->parser) == 1;
    }

    std::string name_of(uint32_t letter)
    {
        // Operands such as the 17 of DIST_17 are small enough to fall under the code limit and
        // print as plain numbers too. LI_TRIGGER_LONG_END marks the place of a nested trigger and
        // prints as 100000001.
        if (letter < LI_TOP_NB_CODES || letter == LI_TRIGGER_LONG_END)
            return std::to_string(letter);
        return "'" + std::string(get_string_of_letter(letter)) + "'";
    }
    const char *get_string_of_letter(uint32_t letter)
    {
        // The lookup runs backwards: it asks the builder for the letter of each candidate and
        // compares. A test that uses a new string and wants to see it in a sequence must add it
        // here, or the letter shows as '?'.
        for (const char *candidate : {"a", "b", "c", "d", "x", "y", "x\"y", "x\\\\y"})
            if (get_letter_li_builder(builder_, candidate) == letter)
                return candidate;
        return "?";
    }

    Seq ops_of(const li_trigger *t)
    {
        Seq out;
        for (uint32_t k = 0; k < t->nb_ops; k++)
            out.push_back(name_of(static_cast<uint32_t>(get_at_dl_tab(t->ops, k))));
        return out;
    }

    Seq flat_rule(int32_t offset = 0)
    {
        li_trigger *target = init_li_trigger();
        // Nested triggers are written out in place, so the main rule ends as one sequence with
        // nothing nested. The offset is added to the number of each OR set: set 1 with offset 3
        // appears as 4.
        EXPECT_EQ(flatten_trigger_li_trigger(target, get_top_trigger_li_parse_rule_idata(state_), state_, offset,
                                             LI_PARSE_NO_ALTERNATIVE),
                  1);
        EXPECT_EQ(target->nb_nested, 0u);
        Seq out = ops_of(target);
        rm_li_trigger(target, 0);
        return out;
    }

    // One sequence per segment of OR set k (1-based).
    std::vector<Seq> flat_set(uint32_t k, int32_t offset = 0)
    {
        // For an OR set the alternatives stay apart, one nested trigger each. The last argument is
        // the index from 0, while the sequences show the number from 1 plus the offset: k = 1 with
        // offset 10 passes index 0 and gives 11.
        li_trigger *target = init_li_trigger();
        auto *set = static_cast<li_trigger *>(get_at_dp_tab(state_->alternative_sets, k - 1));
        EXPECT_EQ(flatten_trigger_li_trigger(target, set, state_, offset, static_cast<int32_t>(k - 1)), 1);
        std::vector<Seq> out;
        for (uint32_t i = 0; i < target->nb_nested; i++)
            out.push_back(ops_of(static_cast<li_trigger *>(get_at_dp_tab(target->nested, i))));
        rm_li_trigger(target, 0);
        return out;
    }

    static ty *grammar_;
    // Evaluated when the fixture object of a test is made, which is after SetUpTestSuite(), so it
    // sees the finished grammar.
    ty *parsing_ = grammar_;   // the grammar parse() runs
    li_builder *builder_ = nullptr;
    li_parse_rule_idata *state_ = nullptr;
};

ty *LiParseRule::grammar_ = nullptr;

// A quoted string becomes three entries: its letter between the codes 2 and 3.
const Seq kA = {"2", "'a'", "3"};
const Seq kB = {"2", "'b'", "3"};

// Joins the pieces in order, so that an expected sequence can be written as opening code, strings,
// closing code.
Seq cat(std::initializer_list<Seq> parts)
{
    Seq out;
    for (const Seq &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST_F(LiParseRule, OperatorsGiveTheirExactSequences)
{
    struct Case {
        const char *text;
        int32_t offset;
        Seq expected;
    };
    // An operand follows the opening code and is not repeated at the closing one: DIST_17 opens
    // with 13, 17 and closes with 14. SENT_0 and SENT_1 give the same codes as plain SENT, whereas
    // SENT_3 switches to 44, 3 and 45. An OR leaves just 17 and its set number in the main rule:
    // with offset 3, set 1 reads 17, 4.
    const Case cases[] = {
        {"(SENT, \"a\", \"b\")", 0, cat({{"23"}, kA, kB, {"24"}})},
        {"(SENT_1, \"a\", \"b\")", 0, cat({{"23"}, kA, kB, {"24"}})},
        {"(SENT_0, \"a\", \"b\")", 0, cat({{"23"}, kA, kB, {"24"}})},
        {"(SENT_3, \"a\", \"b\")", 0, cat({{"44", "3"}, kA, kB, {"45"}})},
        // The operand 17 is no OR code: the offset does not touch it nor what follows.
        {"(DIST_17, \"a\", \"b\")", 5, cat({{"13", "17"}, kA, kB, {"14"}})},
        {"(ORDDIST_2, \"a\", \"b\")", 0, cat({{"15", "2"}, kA, kB, {"16"}})},
        {"(SENTSTART_2, \"a\")", 0, cat({{"46", "2"}, kA, {"47"}})},
        {"(SENTEND_4, \"a\")", 0, cat({{"48", "4"}, kA, {"49"}})},
        {"(AND, \"a\", \"b\")", 0, cat({{"11"}, kA, kB, {"12"}})},
        {"(ORD, \"a\", \"b\")", 0, cat({{"25"}, kA, kB, {"26"}})},
        {"(PARA, \"a\")", 0, cat({{"42"}, kA, {"43"}})},
        {"(BEFORE, \"a\", \"b\")", 0, cat({{"51"}, kA, kB, {"52"}})},
        {"(AFTER, \"a\", \"b\")", 0, cat({{"53"}, kA, kB, {"54"}})},
        {"(NOT, \"a\", \"b\")", 0, cat({{"55"}, kA, kB, {"56"}})},
        {"(UNLESS, \"a\", \"b\")", 0, cat({{"59"}, kA, kB, {"60"}})},
        {"(ALIGNED, \"a\", \"b\")", 0, cat({{"21"}, kA, kB, {"22"}})},
        {"REMOVE_ITEM \"x\" (ALIGNED, \"a\", \"b\")", 0, cat({{"27", "'x'", "21"}, kA, kB, {"22"}})},
        {"(AND, \"a\", (OR, \"b\", \"c\"))", 3, cat({{"11"}, kA, {"17", "4", "12"}})},
        {"  (AND ,\n\t\"a\" , \"b\" )  ", 0, cat({{"11"}, kA, kB, {"12"}})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(parse(c.text));
        EXPECT_EQ(flat_rule(c.offset), c.expected);
    }
}

TEST_F(LiParseRule, ActionsSetTheRuleFlags)
{
    ASSERT_TRUE(parse("(AND, \"a\", \"b\")"));
    EXPECT_EQ(state_->or_unless, 0);
    EXPECT_EQ(state_->nb_alternative_sets, 0u);
    ASSERT_TRUE(parse("(UNLESS, \"a\", \"b\")"));
    EXPECT_EQ(state_->or_unless, 1);
    // The flag survives the clear inside parse(), so without this reset the check after the next
    // rule would pass on the value left by UNLESS.
    state_->or_unless = 0;
    ASSERT_TRUE(parse("(SENT, (OR, \"a\", \"b\"), (OR, \"c\", \"d\"))"));
    EXPECT_EQ(state_->or_unless, 1);
    EXPECT_EQ(state_->nb_alternative_sets, 2u);
    // This flag lives on the builder's classifier and not in the state. Reading it before the PARA
    // rule shows that the rules so far left it alone.
    EXPECT_EQ(builder_->classifier->flag_paragraph, 0);
    ASSERT_TRUE(parse("(PARA, \"a\")"));
    EXPECT_EQ(builder_->classifier->flag_paragraph, 1);
    // A reset forgets the rule but keeps the flags the compiler sets per rule.
    clear_li_parse_rule_idata(state_);
    EXPECT_EQ(get_top_trigger_li_parse_rule_idata(state_), nullptr);
    EXPECT_EQ(state_->nb_alternative_sets, 0u);
    // The clear resets the pool's count of made triggers as well, so pointers to triggers of the
    // old rule must not be used past this point.
    EXPECT_EQ(state_->pool->nb_made, 0u);
}

TEST_F(LiParseRule, SevenOrsAreAllRenumberedAndTheProgramIsCopiedAsItStands)
{
    // Seven sets are renumbered in a single flattening. The strings repeat on purpose: equal ORs
    // still get a set each.
    ASSERT_TRUE(parse("(AND, (OR, \"a\", \"b\"), (OR, \"a\", \"b\"), (OR, \"a\", \"b\"), (OR, \"a\", \"b\"),"
                      " (OR, \"a\", \"b\"), (OR, \"a\", \"b\"), (OR, \"a\", \"b\"))"));
    ASSERT_EQ(state_->nb_alternative_sets, 7u);
    li_trigger *top = get_top_trigger_li_parse_rule_idata(state_);
    // A program part holding what would be an OR and a nested place before it.
    for (uint32_t letter : {7u, 17u, 2u, LI_TRIGGER_LONG_END, 9u})
        push_op_li_trigger(top, letter);
    // The sets 1 to 7 become 41 to 47. The letters pushed above lie outside the parsed part, so
    // their 17, 2 stays as it is instead of turning into 17, 42, and the LI_TRIGGER_LONG_END among
    // them is not replaced by a trigger.
    const int32_t k = 40;
    Seq expected = {"11"};
    for (int set = 1; set <= 7; set++) {
        expected.push_back("17");
        expected.push_back(std::to_string(set + k));
    }
    for (const char *p : {"12", "7", "17", "2", "100000001", "9"})
        expected.push_back(p);
    EXPECT_EQ(flat_rule(k), expected);
}

TEST_F(LiParseRule, AlternativesBecomeOneTriggerEach)
{
    // Inner ORs are reduced first and numbered first.
    ASSERT_TRUE(parse("(OR, \"a\", (AND, \"b\", \"c\"), \"d\")"));
    ASSERT_EQ(state_->nb_alternative_sets, 1u);
    const Seq c = {"2", "'c'", "3"};
    const Seq d = {"2", "'d'", "3"};
    // A segment is wrapped in 18 and 19, each followed by the set number, so every alternative can
    // be traced back to its OR.
    const std::vector<Seq> segments = {
        cat({{"18", "1"}, kA, {"19", "1"}}),
        cat({{"18", "1", "11"}, kB, c, {"12", "19", "1"}}),
        cat({{"18", "1"}, d, {"19", "1"}}),
    };
    EXPECT_EQ(flat_set(1), segments);

    // One argument: the string trigger itself is the set; the offset joins the set number
    // and the numbers of ORs inside an alternative.
    ASSERT_TRUE(parse("(AND, (OR, \"x\"), (OR, \"y\", (OR, \"a\", \"b\")))"));
    // (OR, "x") is set 1, the inner (OR, "a", "b") is set 2, and the OR around it, reduced last,
    // is set 3. With offset 10 they read 11, 12 and 13.
    ASSERT_EQ(state_->nb_alternative_sets, 3u);
    EXPECT_EQ(flat_set(1, 10), (std::vector<Seq>{{"18", "11", "2", "'x'", "3", "19", "11"}}));
    EXPECT_EQ(flat_set(3, 10), (std::vector<Seq>{{"18", "13", "2", "'y'", "3", "19", "13"},
                                                 {"18", "13", "17", "12", "19", "13"}}));
    // Here 11 has two meanings: the first is the opening code of AND, the later one is the number
    // of set 1. Set 2 does not show up, because it is reached through an alternative of set 3.
    EXPECT_EQ(flat_rule(10), (Seq{"11", "17", "11", "17", "13", "12"}));

    // An empty root still gives one segment.
    li_trigger *empty = init_li_trigger();
    li_trigger *target = init_li_trigger();
    // Index 4 with offset 0 gives the number 5 in both places.
    ASSERT_EQ(flatten_trigger_li_trigger(target, empty, state_, 0, 4), 1);
    ASSERT_EQ(target->nb_nested, 1u);
    EXPECT_EQ(ops_of(static_cast<li_trigger *>(get_at_dp_tab(target->nested, 0))), (Seq{"18", "5", "19", "5"}));
    rm_li_trigger(target, 0);
    rm_li_trigger(empty, 0);
}

TEST_F(LiParseRule, DeepNestingParsesAndFlattens)
{
    // Deep enough to show up any step that recurses once per level and runs out of stack.
    const int depth = 5000;
    std::string text;
    for (int k = 0; k < depth; k++)
        text += "(AND, \"a\", ";
    text += "\"b\"";
    text.append(depth, ')');
    ASSERT_TRUE(parse(text.c_str()));
    const Seq flat = flat_rule();
    // A level adds five entries, 11, 2, 'a', 3 and 12, and the innermost "b" adds three: 5000 * 5
    // + 3 = 25003.
    ASSERT_EQ(flat.size(), static_cast<size_t>(depth) * 5 + 3);
    EXPECT_EQ(Seq(flat.begin(), flat.begin() + 4), (Seq{"11", "2", "'a'", "3"}));
    // The 5000 closing codes stand together at the end, so the three entries of "b" come right
    // before them.
    EXPECT_EQ(Seq(flat.end() - depth - 3, flat.end() - depth), (Seq{"2", "'b'", "3"}));
    EXPECT_EQ(flat.back(), "12");
}

TEST_F(LiParseRule, RemoveItemIsTheTopTrigger)
{
    // The top trigger is read here before flattening, so the ALIGNED part is still a separate
    // trigger and its place holds the marker. Flattened, the marker gives way to 21, the two
    // strings and 22.
    ASSERT_TRUE(parse("REMOVE_ITEM \"x\" (ALIGNED, \"a\", \"b\")"));
    li_trigger *top = get_top_trigger_li_parse_rule_idata(state_);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(ops_of(top), (Seq{"27", "'x'", "100000001"}));
}

TEST_F(LiParseRule, RejectedTexts)
{
    const char *texts[] = {
        "(ALIGNED, (AND, \"a\", \"b\"))",   // ALIGNED takes quoted strings only
        "(AND \"a\", \"b\")",               // an argument without its comma
        "(AND, _TITLE :\"a\")",             // a blank before the field colon
        "(AND, \"a\"",                      // unclosed
        "(AND)",                            // no argument
        "(MATCH, \"a\")",                   // recognised, used by no production
        "(AND, \"a\", \"b\") (AND, \"a\")", // two rules
        "(AND, \"a)",                       // an unterminated string
        "(XOR, \"a\")",
        "",
        "REMOVE_ITEM (AND, \"a\")",
    };
    // All the texts go through the same state and parser, so whatever a failed parse leaves behind
    // must not affect the next one.
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse(text));
    }
    // The engine still parses a good rule after the failures.
    EXPECT_TRUE(parse("(AND, \"a\", \"b\")"));
}

TEST_F(LiParseRule, QuotedStringsWithQuotesAreOneArgument)
{
    struct Case {
        const char *text;
        uint32_t strings;
    };
    const Case cases[] = {
        {"(AND, \"say \\\"hi\\\"\", \"b\")", 2},
        {"(AND, \"a\"\"b\", \"c\")", 2},
        {"(AND, \"\", \"c\")", 2},
        {"(AND, \"a\\\\\", \"c\")", 2},   // a backslash pair ends before the closing quote
        {"(AND, _TITLE:\"x \\\"y\\\"\")", 1},
        {"(AND, _/doc/title:\"a\", _TITLE\\sub=\"v\":\"b\")", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Parsing adds to this counter, so it starts at 0 for each text. A doubled quote or a
        // backslash before a quote does not end a string: "a""b" counts as one, and so does the
        // empty string.
        state_->nb_strings = 0;
        ASSERT_TRUE(parse(c.text));
        EXPECT_EQ(state_->nb_strings, c.strings);
    }
    // The item text of REMOVE_ITEM is read by the action itself.
    for (const char *text : {"REMOVE_ITEM \"x\\\"y\" (AND, \"a\")", "REMOVE_ITEM \"x\"\"y\" (AND, \"a\")"}) {
        ASSERT_TRUE(parse(text)) << text;
        // Both ways of writing the quote lead to the same letter, that of x"y.
        EXPECT_EQ(flat_rule(), cat({{"27", "'x\"y'", "11"}, kA, {"12"}})) << text;
    }
    ASSERT_TRUE(parse("REMOVE_ITEM \"x\\\\y\" (AND, \"a\")"));
    EXPECT_EQ(flat_rule(), cat({{"27", "'x\\\\y'", "11"}, kA, {"12"}}));   // other pairs stay as written

    struct Unescape {
        const char *raw;
        const char *text;
    };
    const Unescape unescapes[] = {
        {"say \\\"hi\\\"", "say \"hi\""}, {"a\"\"b", "a\"b"}, {"", ""}, {"a\\\\b", "a\\\\b"}, {"C\\+\\+", "C\\+\\+"},
    };
    for (const Unescape &u : unescapes) {
        // The old content shows that the result is replaced and not appended to, which matters
        // most for the empty input.
        std::string out = "stale";
        ASSERT_EQ(unescape_quoted_li_rules(&out, u.raw), 1);
        EXPECT_EQ(out, u.text) << u.raw;
    }
}

TEST_F(LiParseRule, FieldArgumentsReachTheStringCompiler)
{
    ASSERT_TRUE(parse("(AND, _TITLE:\"a\")"));
    const Seq flat = flat_rule();
    ASSERT_GE(flat.size(), 5u);
    EXPECT_EQ(flat[0], "11");
    EXPECT_EQ(flat[1], "2");
    // The 50 after the opening 2 sets a field argument apart from a plain string, where the letter
    // would stand at this place. The entries after it are not compared.
    EXPECT_EQ(flat[2], "50");
}

TEST_F(LiParseRule, PoolHandsOutKeptTriggersUntilReleased)
{
    li_parse_trigger_set *pool = init_li_parse_trigger_set();
    pool->owner = 3;   // the triggers it makes carry its tag
    li_trigger *first = new_trigger_li_parse_trigger_set(pool);
    li_trigger *second = new_trigger_li_parse_trigger_set(pool);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(pool->nb_made, 2u);
    // nb_used is the position of the next trigger to hand out, while nb_made stays. Going back to
    // 0 gives out the first trigger again, contents included, so a user has to expect old
    // operations in it.
    pool->nb_used = 0;   // as if the rule were done with them
    push_op_li_trigger(first, 11);
    EXPECT_EQ(new_trigger_li_parse_trigger_set(pool), first);
    EXPECT_EQ(first->nb_ops, 1u);   // handed out again as it was
    EXPECT_EQ(first->owner, 3u);
    rm_li_parse_trigger_set(pool, 0);   // another owner: nothing
    // Stands in for a second holder, so that the first release with the matching tag just lowers
    // the count and the second one ends the pool.
    pool->count = 2;
    rm_li_parse_trigger_set(pool, 3);   // one use less
    EXPECT_EQ(pool->count, 1u);
    rm_li_parse_trigger_set(pool, 3);
}

TEST_F(LiParseRule, GrammarFromTheRepositoryAndReboundByName)
{
    treg_engine *engine = init_treg_engine();
    li_repository *repository = init_li_repository();
    install_li_repository(repository);
    ty *grammar = build_ty_li_rules(engine);
    ASSERT_NE(grammar, nullptr);
    ASSERT_NE(repository->lexer, nullptr);   // stored there with one use
    EXPECT_EQ(grammar->tables->lexer, repository->lexer);
    // The second build finds the lexer in the repository and takes another use of it instead of
    // making its own.
    ty *second = build_ty_li_rules(engine);   // over the same lexer
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->tables->lexer, repository->lexer);
    rm_ty(second, 0);
    // From here on the repository owns the grammar, which is why the test has no rm_ty() for it.
    repository->grammar = grammar;

    // Written and read back, the grammar keeps names only; rebinding makes it parse alike.
    const std::string bytes = qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_ty(f, grammar), 1); });
    ty *read = qv_test::read_from_bytes(bytes, [](FILE *f) { return read_ty(f); });
    ASSERT_NE(read, nullptr);
    // Must come before the first parse with the grammar that was read back, as its actions are
    // still bare names.
    set_ty_li_rules_callbacks(read);
    const char *text = "(SENT_3, (OR, \"a\", \"b\"), _TITLE:\"c\")";
    ASSERT_TRUE(parse(text));
    const Seq built = flat_rule();
    parsing_ = read;
    ASSERT_TRUE(parse(text));
    EXPECT_EQ(flat_rule(), built);
    // The pointer must leave the read grammar before that is released.
    parsing_ = grammar_;
    rm_ty(read, 0);

    li_parse_rule_idata *from_repository = init_li_parse_rule_idata();
    EXPECT_EQ(from_repository->grammar, grammar);
    // Released before the repository, whose grammar it still points at.
    rm_li_parse_rule_idata(from_repository, 0);
    delete_li_repository();
    rm_treg_engine(engine, 0);
}

// Two holders of a lexer stored into the repository: the grammar and the repository each
// release their own use.
TEST_F(LiParseRule, LexerUsesAreOnePerHolder)
{
    treg_engine *engine = init_treg_engine();
    ty *own = build_ty_li_rules(engine);   // no repository: the grammar holds the only use
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->tables->lexer->count, 1u);
    rm_ty(own, 0);

    li_repository *repository = init_li_repository();
    install_li_repository(repository);
    ty *grammar = build_ty_li_rules(engine);
    ASSERT_NE(grammar, nullptr);
    tlex *lexer = repository->lexer;
    ASSERT_EQ(grammar->tables->lexer, lexer);
    // One use for the repository and one for the grammar.
    EXPECT_EQ(lexer->count, 2u);
    ty *second = build_ty_li_rules(engine);   // over the stored lexer
    EXPECT_EQ(lexer->count, 3u);
    rm_ty(second, 0);
    // This grammar was not stored in the repository, so the test releases it itself.
    rm_ty(grammar, 0);
    EXPECT_EQ(lexer->count, 1u);   // still the repository's
    delete_li_repository();
    rm_treg_engine(engine, 0);
}

// A repository replaced after the state was made frees the grammar the state took at
// creation: every rule takes the current one.
TEST_F(LiParseRule, EachRuleTakesTheCurrentRepositoryGrammar)
{
    treg_engine *engine = init_treg_engine();
    // Installs a new repository and hands back the one it replaces, which then belongs to the
    // caller. The grammar is built after the install so that its lexer goes to the new repository.
    const auto make = [&] {
        li_repository *r = init_li_repository();
        li_repository *previous = install_li_repository(r);
        r->grammar = build_ty_li_rules(engine);
        EXPECT_NE(r->grammar, nullptr);
        return previous;
    };
    EXPECT_EQ(make(), nullptr);
    li_parse_rule_idata *state = init_li_parse_rule_idata();
    ASSERT_NE(state, nullptr);
    state->builder = builder_;
    ASSERT_EQ(state->grammar, get_ty_rule_li_repository());
    li_repository *first = make();
    // The state still holds the address of the freed grammar now. The clear below must replace it
    // without looking at what it points to.
    rm_li_repository(first, first->owner);   // its grammar is gone
    clear_li_parse_rule_idata(state);
    EXPECT_EQ(state->grammar, get_ty_rule_li_repository());
    EXPECT_EQ(parse_str_ty(state, "(AND, \"a\", \"b\")", state->grammar, state->parser), 1);
    delete_li_repository();
    clear_li_parse_rule_idata(state);
    // Without a repository the clear leaves no grammar, and a parse with none returns 0 instead of
    // failing harder.
    EXPECT_EQ(state->grammar, nullptr);
    EXPECT_EQ(parse_str_ty(state, "(AND, \"a\")", state->grammar, state->parser), 0);
    rm_li_parse_rule_idata(state, state->owner);
    rm_treg_engine(engine, 0);
}

TEST_F(LiParseRule, BuilderEngineMakesItsStateOnce)
{
    li_builder_engine *engine = init_li_builder_engine();
    // The engine makes the state on the first request and keeps it, so callers get the same
    // pointer back and must not release it. A null engine gives null.
    li_parse_rule_idata *state = get_li_parse_rule_idata(engine);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(get_li_parse_rule_idata(engine), state);
    EXPECT_EQ(get_li_parse_rule_idata(nullptr), nullptr);
    rm_li_builder_engine(engine, 0);   // releases the state with it
}

TEST_F(LiParseRule, TextsAndNamesAreTheLanguages)
{
    const std::string grammar = get_grammar_text_li_rules();
    // Searching backwards from position 0 can match just at the start, so this tests the beginning
    // of the text.
    EXPECT_EQ(grammar.rfind("#ROOT ::= rule\n", 0), 0u);
    const char *const *names = get_action_names_li_rules();
    // An action name has to appear in braces in the grammar text; a name changed on one side alone
    // is caught here.
    for (uint32_t k = 0; k < LI_PARSE_NB_ACTIONS; k++)
        EXPECT_NE(grammar.find(std::string("{") + names[k] + "}"), std::string::npos) << names[k];
}

}  // namespace
