// Tests of lexspec: lexers written as texts.
#include "qvltk/lexspec.h"

#include <gtest/gtest.h>

#include <string>

#include "qvltk/tests/lang_test_support.h"
#include "qvltk/tlex.h"
#include "qvltk/treg.h"
#include "qvltk/ty.h"
#include "qvtest/qv_test_support.h"

namespace {

using lang_test::tokens;

// Token codes go by first appearance: IF 0, WORD 1, __ignore 2, QUOTED 3, NUM 4.
const char kSpec[] =
    "A comment line, then the rules.\n"
    "[0,\"if\",\"IF\",0]\n"
    "[0,/[a-z]+/,\"WORD\",0]\n"
    "[0 , /[ \\t]+/ , \"__ignore\" , 0]\n"
    "[0,\"a\\\"b\",\"QUOTED\",0]\n"
    "[0,/[0-9]+/, \"NUM\",1]\n"
    "[1,\"%\",\"IF\",0]\n";

class LexSpec : public lang_test::LangFixture {};

TEST_F(LexSpec, CompilesItemsIntoLexerStatesAndCodes)
{
    tlex *lexer = string_to_tlex_obj(kSpec, engine_);
    ASSERT_NE(lexer, nullptr);
    EXPECT_EQ(lexer->nb_states, 2u);
    // A literal wins over an expression of the same length when it came first; the longest
    // match wins otherwise; a\"b is the three bytes a, double quote, b.
    EXPECT_EQ(tokens(lexer, "if iff x a\"b"), "0:if 1:iff 1:x 3:a\"b");
    // NUM moves to state 1, where only "%" is read.
    EXPECT_EQ(tokens(lexer, "12% 3"), "4:12 0:% 4:3");
    EXPECT_EQ(tokens(lexer, "12 x"), "4:12 !");
    rm_tlex(lexer, 0);
}

TEST_F(LexSpec, StatesMayBeNamedInAnyOrderAndGapsAreEmpty)
{
    tlex *lexer = string_to_tlex_obj("[3,\"b\",\"B\",0][0,\"a\",\"A\",3]", engine_);
    ASSERT_NE(lexer, nullptr);
    EXPECT_EQ(lexer->nb_states, 4u);
    EXPECT_EQ(tokens(lexer, "abab"), "1:a 0:b 1:a 0:b");
    rm_tlex(lexer, 0);
}

TEST_F(LexSpec, LiteralEscapes)
{
    struct Case {
        const char *literal;   // as written between the quotes
        const char *matched;   // the bytes it reads
    };
    const Case cases[] = {
        {"a\\\\b", "a\\b"},     // \\ is one backslash
        {"a\\\"b", "a\"b"},     // \" a double quote
        {"a\\nb", "a\\nb"},     // any other escape keeps both bytes
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.literal);
        std::string lexer_text = std::string("[0,\"") + c.literal + "\",\"T\",0]";
        tlex *lexer = string_to_tlex_obj(lexer_text.c_str(), engine_);
        ASSERT_NE(lexer, nullptr);
        EXPECT_EQ(tokens(lexer, c.matched), std::string("0:") + c.matched);
        rm_tlex(lexer, 0);
    }
}

TEST_F(LexSpec, TextsThatAreNotSpecificationsGiveNoLexer)
{
    const char *bad[] = {
        "",                              // no item
        "only a comment",                //
        "[0,\"a\",\"A\"]",               // no next state
        "[0,  \"a\",\"A\",0]",           // two blanks after a comma
        "[x,\"a\",\"A\",0]",             // state not a number
        "[0,'a',\"A\",0]",               // literal not between double quotes
    };
    for (const char *text : bad) {
        SCOPED_TRACE(text);
        EXPECT_EQ(string_to_tlex_obj(text, engine_), nullptr);
    }
}

// Items that parse but cannot be built used to leave a lexer without the rule.
TEST_F(LexSpec, ItemsThatCannotBeBuiltStopTheCompilation)
{
    testing::internal::CaptureStderr();
    qv_test::ErrorRecorder errors;
    const char *bad[] = {
        "[0,/a**/,\"A\",0]",                     // an expression that does not parse
        "[0,\"a\",\"A\",0][0,\"a\",\"B\",0]",    // the same literal for two tokens
        "[70000,\"a\",\"A\",0]",                 // a state number past any real lexer
    };
    for (const char *text : bad) {
        SCOPED_TRACE(text);
        EXPECT_EQ(string_to_tlex_obj(text, engine_), nullptr);
    }
    testing::internal::GetCapturedStderr();
}

// A lexer that would hand out empty tokens for ever is refused; empty matches that move on
// (or an empty skipped token, at which reading stops) are kept.
TEST_F(LexSpec, EmptyMatchesMustNotComeBackToTheirState)
{
    struct Case {
        const char *lexer_text;
        bool compiles;
    };
    const Case cases[] = {
        {"[0,/a*/,\"A\",0]", false},
        {"[0,/a*/,\"A\",1][1,/b*/,\"B\",0]", false},
        {"[0,\"x\",\"X\",1][1,/b*/,\"B\",2][2,/c?/,\"C\",1]", false},
        {"[0,/a*/,\"__ignore\",0]", true},
        {"[0,/a*/,\"A\",1][1,\"b\",\"B\",0]", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lexer_text);
        tlex *lexer = string_to_tlex_obj(c.lexer_text, engine_);
        EXPECT_EQ(lexer != nullptr, c.compiles);
        if (!c.compiles) {
            const std::string why = get_str_at_parse_error_point_ty(get_ty_engine_treg_engine(engine_));
            EXPECT_EQ(why.rfind("Lexer state ", 0), 0u) << why;
        }
        rm_tlex(lexer, 0);
    }
    tlex *lexer = string_to_tlex_obj("[0,/a*/,\"A\",1][1,\"b\",\"B\",0]", engine_);
    ASSERT_NE(lexer, nullptr);
    EXPECT_EQ(tokens(lexer, "aab"), "0:aa 1:b 0:");   // an empty A at the end, then nothing
    rm_tlex(lexer, 0);
}

TEST_F(LexSpec, ReadsSpecificationFiles)
{
    qv_test::ScratchDir dir;
    tlex *lexer = tlex_file_to_tlex_obj(dir.write("spec.lex", kSpec).c_str(), engine_);
    ASSERT_NE(lexer, nullptr);
    EXPECT_EQ(tokens(lexer, "if x"), "0:if 1:x");
    rm_tlex(lexer, 0);
    EXPECT_EQ(tlex_file_to_tlex_obj(dir.write("empty.lex", "").c_str(), engine_), nullptr);
    EXPECT_EQ(tlex_file_to_tlex_obj(dir.at("absent.lex").c_str(), engine_), nullptr);
    EXPECT_EQ(tlex_file_to_tlex_obj(dir.path().c_str(), engine_), nullptr);   // a directory
}

class LexSpecWithoutRepository : public lang_test::LangFixture {
  protected:
    LexSpecWithoutRepository() { with_repository_ = false; }
};

// Without a repository every call builds the language for itself, with the same result.
TEST_F(LexSpecWithoutRepository, CompilesTheSameWithoutRepository)
{
    ASSERT_EQ(get_parse_repository(), nullptr);
    tlex *lexer = string_to_tlex_obj(kSpec, engine_);
    ASSERT_NE(lexer, nullptr);
    EXPECT_EQ(tokens(lexer, "if iff x a\"b"), "0:if 1:iff 1:x 3:a\"b");
    rm_tlex(lexer, 0);
}

// The language's own lexer, read by hand: an item and the text around it.
TEST_F(LexSpecWithoutRepository, LanguageLexerSplitsItems)
{
    tlex *lexer = build_tlex_tlex(engine_);
    ASSERT_NE(lexer, nullptr);
    EXPECT_EQ(tokens(lexer, "note [12 , \"a\\\"b\", \"T\" ,3] [0,/x\\/y/,\"U\",0]"),
              "3:12 6:a\\\"b 7:T 4:3 3:0 5:x\\/y 7:U 4:0");
    rm_tlex(lexer, 0);
}

} // namespace
