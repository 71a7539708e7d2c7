// Tests of nxml_xpath_syntax, the document-free checker of XPath-subset expressions.
#include "qvltk/nxml_xpath_syntax.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "qvltk/nxml_xpath.h"
#include "qvltk/tests/lang_test_support.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"

namespace {

// Gives each test one checker, made after the base fixture's set-up and removed before its
// tear-down. Most tests go through verdict(), which turns a check into a string that can be
// compared with a table entry; the tests of accumulation and of the repository call the checker
// directly, because there the state left between calls is what matters.
class XpathSyntax : public lang_test::LangFixture {
  protected:
    void SetUp() override
    {
        lang_test::LangFixture::SetUp();
        checker_ = init_nxml_xpath_syntax();
        ASSERT_NE(checker_, nullptr);
    }
    void TearDown() override
    {
        rm_nxml_xpath_syntax(checker_, 0);
        lang_test::LangFixture::TearDown();
    }
    // "ok", or the collected messages of one expression checked on its own.
    std::string verdict(const char *expression)
    {
        // Errors are counted across calls and refuse even a valid expression, so each verdict has
        // to start from a cleared checker.
        clear_nxml_xpath_syntax(checker_);
        // An accepted expression that still left a message gives a string that matches no expected
        // value, so it cannot pass as "ok".
        if (is_valid_nxml_xpath_expr(expression, checker_) == 1)
            return get_error_message_nxml_xpath_syntax(checker_) == nullptr ? "ok" : "ok with messages";
        // The message may be null, and a std::string must not be built from a null pointer.
        const char *message = get_error_message_nxml_xpath_syntax(checker_);
        return message != nullptr ? message : "refused without message";
    }
    nxml_xpath_syntax *checker_ = nullptr;
};

struct SyntaxCase {
    const char *expression;
    const char *want;   // "ok" or the exact messages
};

// Messages are compared byte for byte, spacing included. Two errors in one expression run together
// without a separator: "/a[x()-0]" reports the name x and then the integer 0. Among the price
// rows, 1.0e999 is beyond the largest double, about 1.8e308, and 1.0e-999 falls to zero, while
// 1.0e-310 can still be held as a subnormal. The table also feeds the reload test below, so a new
// row is checked there too.
const SyntaxCase kCases[] = {
    {"/a/b[2]", "ok"},
    {"/a[@id='x']", "ok"},
    {"/a[@id=\"x.y:z\"]", "ok"},
    {"//b[position()>1]", "ok"},
    {"/a/b[last()-1]", "ok"},
    {"/a/b[first()+2]", "ok"},
    {"/a[first()]", "ok"},
    {"/a[price=5]", "ok"},
    {"/a[price>-2.5]", "ok"},
    {"/a[position()=2]", "ok"},
    {"/a[position()<=2.9]", "ok"},   // the integer read stops at the full stop
    {"/a[2x]", "ok"},                // text after the digits is allowed
    {"/a[@*]", "ok"},
    {"/a/*", "ok"},
    {"//*", "ok"},
    {"/ns:a/b[1]//c", "ok"},
    {"/a/b[0]", "invalid interger: 0"},
    {"/a[-1]", "invalid interger: -1"},
    {"/a[abc]", "invalid interger: abc"},
    {"/a[x()]", "invalid  relative position name : x"},
    {"/a[Last()]", "invalid  relative position name : Last"},
    {"/a[Position()>1]", "invalid relative position name : Position"},
    {"/a[position()>0]", "invalid numeric value : 0"},
    {"/a[position()>-3]", "invalid numeric value : -3"},
    {"/a[position()>.55]", "invalid numeric value : .55"},   // no digit before the full stop
    {"/a[first()+.55]", "invalid integer : .55"},
    {"/a[first()+0]", "invalid integer : 0"},
    {"/a[x()-1]", "invalid  relative position name : x"},
    {"/a[x()-0]", "invalid  relative position name : xinvalid integer : 0"},
    {"/a[price>1.0e999]", "invalid numeric value : 1.0e999"},
    {"/a[price>1.0e-999]", "invalid numeric value : 1.0e-999"},
    {"/a[price>1.0e-310]", "ok"},   // small but not zero
    {"/a[0][first()+0]", "invalid interger: 0invalid integer : 0"},
};

TEST_F(XpathSyntax, ChecksTokenValuesWithTheSystemMessages)
{
    for (const SyntaxCase &c : kCases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(verdict(c.expression), c.want);
    }
}

TEST_F(XpathSyntax, ExpressionsOutsideTheLanguageCarryTheParserMessage)
{
    // These fail before there is a token value to check: some hold text that is no token, others
    // have tokens in an order the grammar does not take. The empty string is refused as well.
    const char *const refused[] = {"/a[price=abc]", "/a /b", "/a//b", "a", "/a[", "/a]", "/a[@id=x y]", "", "/*/a"};
    for (const char *expression : refused) {
        SCOPED_TRACE(expression);
        const std::string got = verdict(expression);
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        EXPECT_EQ(got.rfind("invalid expression: ", 0), 0U) << got;
        EXPECT_TRUE(got.find("Lexer parse error.  Showing string from parse error point:") != std::string::npos ||
                    got.find("Grammar parse error:") != std::string::npos)
            << got;
    }
    // The lexer message shows the rest of the input from the point where reading stopped, here
    // "abc]" after the equals sign.
    EXPECT_EQ(verdict("/a[price=abc]"),
              "invalid expression: Lexer parse error.  Showing string from parse error point:\n\nabc]");
}

TEST_F(XpathSyntax, MessagesAccumulateUntilCleared)
{
    clear_nxml_xpath_syntax(checker_);
    EXPECT_EQ(get_error_message_nxml_xpath_syntax(checker_), nullptr);
    EXPECT_EQ(is_valid_nxml_xpath_expr("/a/b[0]", checker_), 0);
    EXPECT_EQ(is_valid_nxml_xpath_expr("/a[x()]", checker_), 0);
    // One error from each of the two expressions; their messages stand joined in the order of the
    // calls.
    EXPECT_EQ(checker_->nb_errors, 2);
    EXPECT_STREQ(get_error_message_nxml_xpath_syntax(checker_),
                 "invalid interger: 0invalid  relative position name : x");
    // A valid expression is still refused while earlier errors are counted.
    EXPECT_EQ(is_valid_nxml_xpath_expr("/a", checker_), 0);
    clear_nxml_xpath_syntax(checker_);
    EXPECT_EQ(is_valid_nxml_xpath_expr("/a", checker_), 1);
    EXPECT_EQ(get_error_message_nxml_xpath_syntax(checker_), nullptr);
    // The checker holds no errors at this point, so the 0 comes from the null expression itself
    // and not from an earlier count.
    EXPECT_EQ(is_valid_nxml_xpath_expr(nullptr, checker_), 0);
    EXPECT_EQ(is_valid_nxml_xpath_expr("/a", nullptr), 0);
    EXPECT_EQ(get_error_message_nxml_xpath_syntax(nullptr), nullptr);
}

TEST_F(XpathSyntax, NumbersReadTheSameUnderACommaDecimalLocale)
{
    // Copied into a string because a later setlocale call may overwrite the storage behind the
    // returned pointer.
    const std::string before = setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
    // A locale-bound reader would stop at the full stop and find no number in ".5".
    const std::string fraction = verdict("/a[price>.55]");
    const std::string huge = verdict("/a[price>1.5e999]");
    // The old locale is put back before the results are compared, so a failed expectation cannot
    // leave the comma locale to later tests.
    setlocale(LC_NUMERIC, before.c_str());
    EXPECT_EQ(fraction, "ok");
    EXPECT_EQ(huge, "invalid numeric value : 1.5e999");
}

// The repository builds the check grammar once over its lexer; its checkers build none and
// take no use of anything shared.
TEST_F(XpathSyntax, TheXpathRepositoryLendsItsCheckGrammar)
{
    qv_test::ErrorRecorder errors;
    ASSERT_EQ(create_nxml_xpath_repository(), 1);
    EXPECT_EQ(errors.count(), 0U) << errors.last();   // every action name binds
    nxml_xpath_repository *repository = get_nxml_xpath_repository();
    ASSERT_NE(repository, nullptr);
    ASSERT_NE(repository->check_grammar, nullptr);
    // Both use counts are noted before the checker is made, so the comparison below shows that
    // making it took no use of the lexer or the grammar.
    const int32_t lexer_uses = repository->lexer->count;
    const int32_t grammar_uses = repository->check_grammar->count;
    nxml_xpath_syntax *shared = init_nxml_xpath_syntax();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(errors.count(), 0U) << errors.last();
    // A null grammar means the checker has built none of its own and works with the one the
    // repository holds.
    EXPECT_EQ(shared->grammar, nullptr);
    EXPECT_EQ(repository->lexer->count, lexer_uses);
    EXPECT_EQ(repository->check_grammar->count, grammar_uses);
    EXPECT_EQ(is_valid_nxml_xpath_expr("/a/b[last()-1]", shared), 1);
    EXPECT_EQ(is_valid_nxml_xpath_expr("/a/b[0]", shared), 0);
    EXPECT_STREQ(get_error_message_nxml_xpath_syntax(shared), "invalid interger: 0");
    // One creation is matched by one deletion, so the repository is gone while the checker lives
    // on.
    EXPECT_EQ(delete_nxml_xpath_repository(), 1);
    EXPECT_EQ(get_nxml_xpath_repository(), nullptr);
    // Past the repository the checker builds a grammar of its own.
    clear_nxml_xpath_syntax(shared);
    EXPECT_EQ(is_valid_nxml_xpath_expr("//b[position()>1]", shared), 1);
    EXPECT_NE(shared->grammar, nullptr);
    // No clear is needed before this call, since the expression just accepted left no error
    // behind.
    EXPECT_EQ(is_valid_nxml_xpath_expr("/a[0]", shared), 0);
    EXPECT_STREQ(get_error_message_nxml_xpath_syntax(shared), "invalid interger: 0");
    rm_nxml_xpath_syntax(shared, 0);
    EXPECT_EQ(delete_nxml_xpath_repository(), 0);
}

// The built-in languages written to a file and read back compile the same checker.
TEST_F(XpathSyntax, ARepositoryWrittenAndReloadedChecksTheSame)
{
    // The expected answers are collected while the languages from the fixture are still in place,
    // one line for each expression.
    std::string before;
    for (const SyntaxCase &c : kCases)
        before += verdict(c.expression) + "\n";
    qv_test::ScratchDir dir;
    const std::string path = dir.at("repository.bin");
    FILE *out = fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(write_rep_parse_repository(out), 1);
    // Closed before the path is read back, so that buffered output has reached the file.
    p_fclose(out);
    ASSERT_NE(set_parse_repository(path.c_str()), nullptr);
    // A new checker is needed here: checker_ has already worked with the languages in place before
    // the reload, so its answers would prove nothing about the file.
    nxml_xpath_syntax *reloaded = init_nxml_xpath_syntax();
    ASSERT_NE(reloaded, nullptr);
    std::string after;
    for (const SyntaxCase &c : kCases) {
        clear_nxml_xpath_syntax(reloaded);
        if (is_valid_nxml_xpath_expr(c.expression, reloaded) == 1)
            after += "ok\n";
        else
            after += std::string(get_error_message_nxml_xpath_syntax(reloaded)) + "\n";
    }
    rm_nxml_xpath_syntax(reloaded, 0);
    EXPECT_EQ(after, before);
}

} // namespace
