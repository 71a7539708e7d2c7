// Tests of gramtext: grammar texts compiled into LR(1) grammars.
#include "qvltk/gramtext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <string>

#include "qvltk/lexspec.h"
#include "qvltk/tests/lang_test_support.h"
#include "qvltk/tlex.h"
#include "qvltk/treg.h"
#include "qvltk/ty.h"
#include "qvltk/ty_lri.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"

namespace {

// Each entry gives a pattern and the name of its terminal. Text matched by "__ignore" reaches no
// rule, which is why the grammars here need not mention blanks.
const char kWordLexer[] =
    "[0,/[a-z]+/,\"WORD\",0]\n"
    "[0,\",\",\"COMMA\",0]\n"
    "[0,/[ \\n]+/,\"__ignore\",0]\n";

// Rule heads as names, "head:action" per rule, from rule 0 on.
std::string rules_of(const ty *grammar)
{
    // An entry comes out as head/length:action, the length being the number of symbols on the
    // right side. A rule without an action ends at the colon, as in "list/3:".
    const ty_lri *tables = grammar->tables;
    std::string out;
    d_string *name = init_d_string(100);
    for (uint32_t r = 0; r < tables->nb_rules; r++) {
        // The one buffer is filled anew for each rule, so its text is copied into out before the
        // next round.
        getDString_alph_o(tables->lexer->alphabet, name, tables->heads[r]);
        if (!out.empty())
            out += ' ';
        out += std::string(get_buff_d_string(name)) + "/" + std::to_string(tables->lengths[r]) + ":" +
               get_action_name_ty_lri(tables, r);
    }
    free_d_string(name);
    return out;
}

// Gives each test a fresh word lexer. The base SetUp must run first because engine_ is needed to
// compile it, and TearDown goes the other way round.
class GrammarText : public lang_test::LangFixture {
  protected:
    void SetUp() override
    {
        lang_test::LangFixture::SetUp();
        lexer_ = string_to_tlex_obj(kWordLexer, engine_);
        ASSERT_NE(lexer_, nullptr);
    }
    void TearDown() override
    {
        rm_tlex(lexer_, 0);
        lang_test::LangFixture::TearDown();
    }
    tlex *lexer_ = nullptr;
};

// The root line becomes rule 0 under the head "__ROOT", and the rest keep their order in the text.
// Tabs, double blanks, an empty line and a last line without an end are all accepted.
TEST_F(GrammarText, RootIsRuleZeroAndRulesFollowInTextOrder)
{
    ty *grammar = string_to_ty_obj("#ROOT ::= list\n"
                                   "list ::= WORD\t{one}\n"
                                   "\n"
                                   "list ::=\tWORD COMMA list {more}\n"
                                   "list ::= WORD  COMMA COMMA",   // no line end after the last rule
                                   lexer_, engine_);
    ASSERT_NE(grammar, nullptr);
    EXPECT_EQ(rules_of(grammar), "__ROOT/1: list/1:one list/3:more list/3:");
    // Names already in the lexer stay terminals; the result parses over that lexer.
    ty_engine *parser = init_ty_engine();
    // "a, b ,c" fits WORD COMMA list twice and then a single WORD. "a b" has no COMMA between the
    // words, so the parse returns 0.
    EXPECT_EQ(parse_str_ty(nullptr, "a, b ,c", grammar, parser), 1);
    EXPECT_EQ(parse_str_ty(nullptr, "a b", grammar, parser), 0);
    rm_ty_engine(parser, 0);
    // Removing the grammar leaves the lexer to its owner; TearDown releases it.
    rm_ty(grammar, 0);
}

TEST_F(GrammarText, TextsThatAreNotGrammarsGiveNoGrammar)
{
    // Each text breaks one rule of the notation; the last one writes ":=" for "::=". The same
    // lexer and engine serve all of them, so a failed compile must leave both usable.
    const char *bad[] = {
        "",
        "list ::= WORD\n",                          // no root line
        " #ROOT ::= list\nlist ::= WORD\n",         // the root line must come first
        "#ROOT ::= list\n",                         // no rule
        "#ROOT ::= list\nlist ::= WORD{one}\n",     // a symbol directly before "{"
        "#ROOT ::= list\nlist := WORD\n",           //
    };
    for (const char *text : bad) {
        SCOPED_TRACE(text);
        EXPECT_EQ(string_to_ty_obj(text, lexer_, engine_), nullptr);
    }
}

TEST_F(GrammarText, ReadsGrammarFiles)
{
    qv_test::ScratchDir dir;
    ty *grammar = ty_file_to_ty_obj(dir.write("g.txt", "#ROOT ::= s\ns ::= WORD\n").c_str(), lexer_, engine_);
    ASSERT_NE(grammar, nullptr);
    EXPECT_EQ(rules_of(grammar), "__ROOT/1: s/1:");
    rm_ty(grammar, 0);
    // An empty file and a path that does not exist both give null, just like a bad text.
    EXPECT_EQ(ty_file_to_ty_obj(dir.write("e.txt", "").c_str(), lexer_, engine_), nullptr);
    EXPECT_EQ(ty_file_to_ty_obj(dir.at("absent").c_str(), lexer_, engine_), nullptr);
}

// The list is started with its last term, and each prepend moves first. Adding "c", "b" and "a" in
// that order reads "abc" from the front.
TEST(GrammarTextList, PrependingKeepsTextOrder)
{
    ty_parse_arg_list *list = make_single_term_list_ty_builder("c");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(prepend_to_term_list_ty_builder(list, "b"), 1);
    ASSERT_EQ(prepend_to_term_list_ty_builder(list, "a"), 1);
    std::string names;
    for (ty_parse_arg_list_item *item = list->first; item != nullptr; item = item->next)
        names += get_buff_d_string(item->name);
    EXPECT_EQ(names, "abc");
    EXPECT_EQ(list->length, 3u);
    free_ty_parse_arg_list(list);
}

// A small language end to end: a calculator written as a lexer specification and a grammar
// text, run through actions bound by name.
const char kCalcLexer[] =
    "[0,/[0-9]+/,\"NUM\",0]\n"
    "[0,\"+\",\"PLUS\",0] [0,\"-\",\"MINUS\",0] [0,\"*\",\"TIMES\",0] [0,\"/\",\"DIV\",0]\n"
    "[0,\"(\",\"LP\",0] [0,\")\",\"RP\",0]\n"
    "[0,/[ \\t\\n]+/,\"__ignore\",0]\n";

// Precedence and grouping come from the shape of the rules. A term sits below an expr, so "1 + 2 *
// 3" is 7, and the left recursion makes "10 - 4 - 3" work as (10 - 4) - 3 = 3. Rules without an
// action hand on the value of their single symbol.
const char kCalcGrammar[] =
    "#ROOT ::= expr\n"
    "expr ::= expr PLUS term {add}\n"
    "expr ::= expr MINUS term {sub}\n"
    "expr ::= term\n"
    "term ::= term TIMES factor {mul}\n"
    "term ::= term DIV factor {div}\n"
    "term ::= factor\n"
    "factor ::= NUM {num}\n"
    "factor ::= LP expr RP {inner}\n";

struct Calc {
    // The parser keeps pointers to these values while more are added. Adding at the end of a deque
    // leaves its elements where they are; a vector could move them.
    std::deque<long> values;   // stable addresses for the parser's value slots
    long result = 0;
    long *make(long v)
    {
        values.push_back(v);
        return &values.back();
    }
};

// Fits only values made by Calc::make. The slot of a terminal holds a tlex_token instead and must
// not be passed here.
long number(void *value)
{
    return *static_cast<long *>(value);
}

// The one symbol of this rule is the NUM terminal, so values[0] is a token and its matched text is
// turned into a number.
void *calc_num(void *user, void **values)
{
    return static_cast<Calc *>(user)->make(strtol(get_match_string_tlex_token(static_cast<tlex_token *>(values[0])),
                                                  nullptr, 10));
}
void *calc_add(void *user, void **values)
{
    // values follows the right side of the rule: 0 is the left operand, 1 the operator's token, 2
    // the right operand.
    return static_cast<Calc *>(user)->make(number(values[0]) + number(values[2]));
}
void *calc_sub(void *user, void **values)
{
    return static_cast<Calc *>(user)->make(number(values[0]) - number(values[2]));
}
void *calc_mul(void *user, void **values)
{
    return static_cast<Calc *>(user)->make(number(values[0]) * number(values[2]));
}
void *calc_div(void *user, void **values)
{
    if (number(values[2]) == 0) {
        // Setting the error is what makes the parse fail and return 0, and this text can then be
        // read at the error point.
        set_parse_error_from_callback("division by zero");
        return nullptr;
    }
    // Whole number division drops the remainder at each step: 100 / 7 is 14, and 14 / 2 is 7.
    return static_cast<Calc *>(user)->make(number(values[0]) / number(values[2]));
}
void *calc_inner(void *, void **values)
{
    // Passes on the pointer of the inner expression, between the two parentheses, without making a
    // new value.
    return values[1];
}
// Runs when the whole text is accepted and stores the result for the test. Returning null here is
// no failure, because no error is set.
void *calc_accept(void *user, void **values)
{
    static_cast<Calc *>(user)->result = number(values[0]);
    return nullptr;
}

ty *compile_calculator(treg_engine *engine, tlex **lexer)
{
    *lexer = string_to_tlex_obj(kCalcLexer, engine);
    // The lexer is handed out through the pointer even if the grammar then fails to compile, so it
    // is the caller's to release.
    if (*lexer == nullptr)
        return nullptr;
    ty *grammar = string_to_ty_obj(kCalcGrammar, *lexer, engine);
    if (grammar == nullptr)
        return nullptr;
    // The two arrays run in parallel: a name and its function must stand at the same index, and
    // both must have as many entries as the count 6 used below.
    const char *names[] = {"add", "sub", "mul", "div", "num", "inner"};
    ty_action functions[] = {calc_add, calc_sub, calc_mul, calc_div, calc_num, calc_inner};
    d_strings *name_list = init_d_strings(10);
    for (uint32_t i = 0; i < 6; i++)
        bb_loc_clbk(name_list, functions, i, names[i], functions[i]);
    bind_callbacks_ty(grammar, 6, name_list, functions);
    // The names are released and the function array ends with this call, so the binding must be
    // complete by now.
    rm_d_strings(name_list, 0);
    set_accept_callback_ty(grammar, calc_accept);
    return grammar;
}

class Calculator : public lang_test::LangFixture {};

TEST_F(Calculator, EvaluatesThroughNamedActions)
{
    tlex *lexer = nullptr;
    ty *grammar = compile_calculator(engine_, &lexer);
    ASSERT_NE(grammar, nullptr);
    ty_engine *parser = init_ty_engine();
    struct Case {
        const char *text;
        long value;
    };
    const Case cases[] = {
        {"7", 7}, {"1 + 2 * 3", 7}, {"(1 + 2) * 3", 9}, {"10 - 4 - 3", 3}, {"100 / 7 / 2", 7},
        {"2 * (3 + 4) - 12 / (1 + 1)", 8}, {"((((5))))\n", 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Each case gets its own Calc, while the parser is used again for all of them, also after
        // the failed parses below.
        Calc calc;
        ASSERT_EQ(parse_str_ty(&calc, c.text, grammar, parser), 1);
        EXPECT_EQ(calc.result, c.value);
    }
    Calc calc;
    // Here the text ends where a term is due. In the next one "x" matches no entry of the lexer,
    // and that is reported as a different error type.
    EXPECT_EQ(parse_str_ty(&calc, "1 + ", grammar, parser), 0);
    EXPECT_EQ(get_parse_error_tp_ty(parser), 2u);
    EXPECT_EQ(parse_str_ty(&calc, "1 + x", grammar, parser), 0);
    EXPECT_EQ(get_parse_error_tp_ty(parser), 1u);
    // The division fails in the middle of the text. The parse must stop with the callback's
    // message even though "+ 1" still follows.
    EXPECT_EQ(parse_str_ty(&calc, "6 / (3 - 3) + 1", grammar, parser), 0);
    EXPECT_EQ(get_parse_error_tp_ty(parser), 2u);
    EXPECT_STREQ(get_str_at_parse_error_point_ty(parser), "division by zero");
    rm_ty_engine(parser, 0);
    rm_ty(grammar, 0);
    rm_tlex(lexer, 0);
}

} // namespace
