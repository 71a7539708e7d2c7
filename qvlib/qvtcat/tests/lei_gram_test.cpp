/*
 * Checks how rule lines such as "a/x/[ADD/5 b//ADD]/" are read into a lei_gram, shown as text and
 * compiled into a lei engine. The fixture gives each test its own repository, grammar, parser and
 * empty gram; parse() feeds in one line, and rule() copies a stored rule back out of the gram's
 * parallel tables for comparison. The compile tests parse lines first, hand the gram to
 * lei_gram_to_lei, then check the engine's flat arrays and follow its rule automaton with
 * end_state. Rules pile up in the gram over a test, so expected rule numbers follow the order of
 * the accepted lines.
 */
#include "qvtcat/lei/lei_gram.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvltk/parse_repository.h"
#include "qvltk/tlex.h"
#include "qvltk/ty.h"
#include "qvstd/d2_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvstd/tables_2d.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/tests/diag_output_capture.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"
#include "zade/dt_ntree.h"

namespace {

using element = std::tuple<std::string, std::string, int32_t, int32_t>;   // input, output, op, weight

using DiagCapture = qv_test::DiagOutputCapture;

std::string &diag_output()
{
    return DiagCapture::text();
}

// Returned by reference so that a test can clear the captured text between two parses.
std::string &diag_warnings()
{
    return DiagCapture::warnings();
}

class LeiGram : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The repository comes first because the grammar, parser and gram are built while it is in
        // place; TearDown releases everything in reverse, the repository last.
        create_parse_repository();
        grammar_ = build_ty_lei_gram();
        parser_ = init_ty_engine();
        gram_ = init_lei_gram();
        ASSERT_NE(grammar_, nullptr);
        ASSERT_NE(parser_, nullptr);
        ASSERT_NE(gram_, nullptr);
    }
    void TearDown() override
    {
        rm_lei_gram(gram_, 0);
        rm_ty_engine(parser_, 0);
        rm_ty(grammar_, 0);
        delete_parse_repository();
    }

    // Gives 1 when the line became a rule, 0 when nothing was added.
    int parse(const char *line) { return parse_line_lei_gram(gram_, line, grammar_, parser_); }

    // The table of lengths says how many elements rule r has, and the other four tables are read
    // at the same [rule][element] pair. r is not checked here, so tests assert nb_rules before
    // calling.
    std::vector<element> rule(uint32_t r) const
    {
        std::vector<element> out;
        const auto length = static_cast<uint32_t>(get_at_dl_tab(gram_->lengths, r));
        for (uint32_t e = 0; e < length; e++)
            out.emplace_back(get_at_d2_strings(gram_->inputs, r, e), get_at_d2_strings(gram_->outputs, r, e),
                             get_at_dl2_tab(gram_->ops, r, e), get_at_dl2_tab(gram_->weights, r, e));
        return out;
    }

    ty *grammar_ = nullptr;
    ty_engine *parser_ = nullptr;
    lei_gram *gram_ = nullptr;
};

TEST_F(LeiGram, EachElementFormReadsItsFields)
{
    struct row {
        const char *line;
        element expected;
    };
    // Fields are input/output/operator/weight. An empty field reads as "" or 0, and an operator
    // text that is not known gives 0 without costing the line its weight: ":NN//unknown/2" keeps
    // 2.
    const row rows[] = {
        {"word/out/ADD/12", {"word", "out", 1, 12}},
        {"word//ADDW/3", {"word", "", 4, 3}},
        {"word//[ADDW/", {"word", "", 5, 0}},
        {"word///7", {"word", "", 0, 7}},
        {"word///", {"word", "", 0, 0}},
        {"r_go//ADD_FACTI/", {"r_go", "", 7, 0}},
        {":NN//unknown/2", {":NN", "", 0, 2}},
    };
    for (uint32_t i = 0; i < std::size(rows); i++) {
        EXPECT_EQ(parse(rows[i].line), 1) << rows[i].line;
        // All rows go into the same gram, so row i must become rule i; going on after a miscount
        // would read a rule that is not there.
        ASSERT_EQ(gram_->nb_rules, i + 1) << rows[i].line;
        EXPECT_EQ(rule(i), std::vector<element>{rows[i].expected}) << rows[i].line;
        EXPECT_EQ(gram_->open, 0u);
    }
}

TEST_F(LeiGram, SpanLineIsOneRuleOfTwoElements)
{
    // The blank separates elements, not rules: "[ADD" (2) opens the span on "a" and "ADD]" (3)
    // closes it on "b".
    EXPECT_EQ(parse("a/x/[ADD/5 b//ADD]/"), 1);
    ASSERT_EQ(gram_->nb_rules, 1u);
    EXPECT_EQ(rule(0), (std::vector<element>{{"a", "x", 2, 5}, {"b", "", 3, 0}}));
}

TEST_F(LeiGram, OutputWithoutOperatorIsASyntaxErrorAndAddsNothing)
{
    qv_test::ErrorRecorder errors;
    // The weight does not make up for the missing operator. With an empty output the operator may
    // be left out, as in "word///7".
    EXPECT_EQ(parse("a/x//5"), 0);
    EXPECT_EQ(gram_->nb_rules, 0u);
    EXPECT_EQ(parse("a b///"), 0);   // after an input only its slash may come
    EXPECT_EQ(gram_->nb_rules, 0u);
    // A good line after two refused ones shows that the parser can still be used and that counting
    // starts at rule 0.
    EXPECT_EQ(parse("a///"), 1);
    EXPECT_EQ(gram_->nb_rules, 1u);
}

// A dropped rule line is said, with its text and the toolkit's reason; a blank line is not.
TEST_F(LeiGram, LineThatDoesNotParseIsReported)
{
    DiagCapture capture;
    EXPECT_EQ(parse("a/x//5"), 0);
    EXPECT_NE(diag_warnings().find("a/x//5"), std::string::npos) << diag_warnings();
    EXPECT_NE(diag_warnings().find("parse error"), std::string::npos) << diag_warnings();
    // Cleared so that the last check covers just the blank line and the good one.
    diag_warnings().clear();
    // A blank line gives 0 like a bad one; only the warning tells them apart.
    EXPECT_EQ(parse(""), 0);
    EXPECT_EQ(parse("a///"), 1);
    EXPECT_EQ(diag_warnings(), "");
}

TEST_F(LeiGram, LineFailingAfterAnElementTakesItBackAndLeavesNoRuleOpen)
{
    qv_test::ErrorRecorder errors;
    ASSERT_EQ(parse("k///"), 1);
    EXPECT_EQ(parse("a/// b/x//5"), 0);   // "a" is reduced before the error
    EXPECT_EQ(gram_->nb_rules, 1u);
    EXPECT_EQ(gram_->open, 0u);
    // If "a" had stayed behind, this rule would hold two elements or have another number. It must
    // be rule 1 with "c" alone.
    ASSERT_EQ(parse("c///"), 1);
    ASSERT_EQ(gram_->nb_rules, 2u);
    EXPECT_EQ(rule(1), (std::vector<element>{{"c", "", 0, 0}}));
}

TEST(LeiOperators, TextsAndIds)
{
    // Texts must match whole, with case and blanks: "add" and "ADD " give 0. "[ADDW]" is a second
    // spelling of id 4.
    const std::pair<const char *, int32_t> read[] = {
        {"ADD", 1},      {"[ADD", 2},  {"ADD]", 3},      {"ADDW", 4},   {"[ADDW]", 4}, {"[ADDW", 5},
        {"ADDW]", 6},    {"ADD_FACTI", 7}, {"add", 0},   {"", 0},       {"ADD ", 0},
    };
    for (const auto &[text, id] : read)
        EXPECT_EQ(str_to_id_lei_op(text), id) << text;
    const char *written[] = {"", "ADD", "[ADD", "ADD]", "ADDW", "[ADDW", "ADDW]", "ADD_FACTI"};
    for (int32_t id = 0; id < 8; id++)
        EXPECT_STREQ(id_to_str_lei_op(id), written[id]);
    // An id past the last one gives the same empty text as id 0.
    EXPECT_STREQ(id_to_str_lei_op(8), "");
    EXPECT_EQ(str_to_id_lei_op(nullptr), 0);
}

TEST_F(LeiGram, DisplayWritesBracketedAddwBack)
{
    ASSERT_EQ(parse("a/x/[ADDW]/2 b///"), 1);
    ASSERT_EQ(parse("c//ADD/"), 1);
    DiagCapture capture;
    display_lei_gram_std(gram_);
    // "[ADDW]" comes back as "ADDW" because only the shared id 4 is stored, and an omitted weight
    // is written as 0.
    EXPECT_EQ(diag_output(), "LEI_GRAM: 2 RULES\n a/x/ADDW/2 b///0\n c//ADD/0\n");
}

TEST_F(LeiGram, HugeWeightKeepsTheLargestValue)
{
    ASSERT_EQ(parse("a///99999999999"), 1);
    EXPECT_EQ(static_cast<uint32_t>(get_at_dl2_tab(gram_->ops, 0, 0)), 0u);
    // 99999999999 does not fit in 32 bits, so the weight stops at 4294967295 instead of wrapping.
    // The cast matters where a signed cell would read as -1.
    EXPECT_EQ(static_cast<uint32_t>(get_at_dl2_tab(gram_->weights, 0, 0)), UINT32_MAX);
}

TEST(LeiGramBuild, LexerCompilesAndElementNodeCarriesFourAttributes)
{
    create_parse_repository();
    tlex *lexer = build_tlex_lei_gram();
    EXPECT_NE(lexer, nullptr);
    rm_tlex(lexer, 0);
    delete_parse_repository();

    dt_ntree *tree = init_dt_ntree();
    ASSERT_NE(tree, nullptr);
    auto *node = static_cast<dt_ntree_node *>(add_elt_lei_rule(tree, "in", "out", "ADD", "3"));
    ASSERT_NE(node, nullptr);
    d_string *value = init_d_string(8);
    for (const auto &[name, text] :
         {std::pair{"INPUT", "in"}, {"OUTPUT", "out"}, {"OPERATOR", "ADD"}, {"WEIGHT", "3"}}) {
        // The same buffer is refilled for each attribute. The weight is still the text "3" in the
        // node, not a number.
        ASSERT_EQ(get_info_dt_ntree_node(value, name, node), 1) << name;
        EXPECT_STREQ(get_buff_d_string(value), text);
    }
    free_d_string(value);
    rm_dt_ntree(tree, 0);
}

// The end state of a rule's input path in the tree.
uint32_t end_state(fso *tree, const lei *engine, uint32_t rule)
{
    uint32_t s = 0;
    fso_trans_iterator t(tree);
    for (uint32_t e = 0; e < engine->rule_lengths[rule]; e++) {
        const uint32_t letter = engine->element_inputs[engine->rule_starts[rule] + e];
        void *x = t.first(s);
        // Compares band 0 only and takes the first match without trying others, which is enough
        // while a state has at most one transition per input letter.
        while (x != nullptr && tree->slots.labelX(tree, x, 0) != letter)
            x = t.next();
        if (x == nullptr)
            return QV_NONE;
        s = tree->slots.arrStateX(tree, x);
    }
    return s;
}

TEST_F(LeiGram, CompiledRulesShareLettersAndTheLaterRuleOwnsASharedEnd)
{
    ASSERT_EQ(parse("a/x/[ADD/5 b//ADD]/"), 1);
    ASSERT_EQ(parse("c///"), 1);
    ASSERT_EQ(parse("a//ADD/1 b///"), 1);   // same inputs as the first rule
    lei *engine = lei_gram_to_lei(gram_);
    ASSERT_NE(engine, nullptr);
    ASSERT_EQ(engine->nb_rules, 3u);
    EXPECT_EQ(engine->nb_elements, 8u);   // 2 + 1 + 2 elements, one end marker each
    // Each rule takes its length plus one marker, so the starts are 0, 0+2+1=3 and 3+1+1=5, with
    // markers at 2, 4 and 7.
    const uint32_t starts[] = {0, 3, 5};
    const uint32_t lengths[] = {2, 1, 2};
    for (uint32_t r = 0; r < 3; r++) {
        EXPECT_EQ(engine->rule_starts[r], starts[r]);
        EXPECT_EQ(engine->rule_lengths[r], lengths[r]);
        EXPECT_EQ(engine->element_inputs[starts[r] + lengths[r]], QV_END_OF_LIST);
    }
    alph_o *a = engine->alphabet;
    const uint32_t la = inString_alph_o(a, "a", nullptr), lb = inString_alph_o(a, "b", nullptr);
    EXPECT_EQ(engine->element_inputs[0], la);
    EXPECT_EQ(engine->element_inputs[5], la);
    EXPECT_EQ(engine->element_inputs[6], lb);
    EXPECT_EQ(engine->element_outputs[0], inString_alph_o(a, "x", nullptr));
    // An empty output is stored as QV_NONE, not as the letter of an empty word.
    EXPECT_EQ(engine->element_outputs[1], QV_NONE);
    EXPECT_EQ(engine->element_ops[0], 2u);
    EXPECT_EQ(engine->element_ops[1], 3u);
    EXPECT_EQ(engine->element_weights[0], 5u);

    fso *tree = engine->rule_fso;
    ASSERT_NE(tree, nullptr);
    // end_state compares element letters with transition labels as plain numbers, which holds only
    // because both come from this one alphabet.
    EXPECT_EQ(tree->slots.getAlph(tree, 0), a);
    const uint32_t first_end = end_state(tree, engine, 0);
    ASSERT_NE(first_end, QV_NONE);
    EXPECT_EQ(end_state(tree, engine, 2), first_end);
    // A final state's type is the rule number plus one, as 0 means not final: rule 2 gives 3 and
    // rule 1 gives 2.
    EXPECT_EQ(stateType_fsobject(tree, first_end), 3);   // rule 2's number wins
    EXPECT_EQ(stateType_fsobject(tree, end_state(tree, engine, 1)), 2);
    rm_lei(engine, 0);
}

// Out of memory at any step gives no engine, never a half-filled one.
TEST_F(LeiGram, CompileOutOfMemoryGivesNoEngine)
{
    ASSERT_EQ(parse("a/x/[ADD/5 b//ADD]/"), 1);
    ASSERT_EQ(parse("c///"), 1);
    bool failed = true;
    // Refuses the first allocation, then the second, and so on, until a pass gets through without
    // a refusal.
    for (uint64_t n = 1; failed; n++) {
        lei *engine = nullptr;
        {
            // The inner block limits the refusal to the compile, so the expectations below can
            // allocate again.
            qv_test::FailNthAllocation refuse(n);
            engine = lei_gram_to_lei(gram_);
            failed = refuse.failed();
        }
        if (failed)
            EXPECT_EQ(engine, nullptr) << n;
        else
            EXPECT_EQ(engine->nb_elements, 5u);
        // Also reached with nullptr, after each failed pass.
        rm_lei(engine, 0);
    }
}

TEST(LeiGramCompile, EmptyGrammarGivesAnEngineWithoutRules)
{
    lei_gram *gram = init_lei_gram();
    ASSERT_NE(gram, nullptr);
    // No rules is a valid grammar: the result is an engine with zero counts, unlike the nullptr of
    // a memory failure.
    lei *engine = lei_gram_to_lei(gram);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->nb_rules, 0u);
    EXPECT_EQ(engine->nb_elements, 0u);
    rm_lei(engine, 0);
    rm_lei_gram(gram, 0);
}

}   // namespace
