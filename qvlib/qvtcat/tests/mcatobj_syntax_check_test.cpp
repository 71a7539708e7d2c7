// Tests of the configuration-line syntax checks: every message of the quick scan, the
// extended check's validator messages, and the message string left alone on success.
#include "qvtcat/mcatobj/mcatobj_syntax_check.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "qvstd/d_string.h"
#include "qvtcat/mcatrules/mcat_rule_validator.h"

namespace {

// A table of lines with expected messages drives each of the two checks. A message starts with a
// known text, goes to the check with the line, and is then compared whole, so a passing line must
// leave the known text and a refused one must replace it. The return value is tested against the
// same table entry. Messages are held by a unique_ptr whose deleter hands them back to the
// d_string library, which frees them even when an assertion leaves the test early.
struct d_string_deleter {
    void operator()(d_string *s) const { free_d_string(s); }
};
using message_ptr = std::unique_ptr<d_string, d_string_deleter>;

const char kUntouched[] = "untouched";

message_ptr untouched_message()
{
    message_ptr m(init_d_string(100));
    // An empty buffer would not do as a start: a check that cleared the message on success would
    // go unnoticed.
    strcpy_d_string(m.get(), kUntouched);
    return m;
}

struct check_case {
    const char *line;
    // This one field settles both expectations: null means a return of 1 and the starting text
    // kept, otherwise a return of 0 and exactly this text.
    const char *message;   // null when the line passes
};

// In these raw strings the last parenthesis before the closing quote belongs to the literal, not
// to the line: the second case really ends at "b" and so lacks its closing parenthesis. Many
// messages end with the unread rest of the line, which shows how far the scan got: for
// _price>12.5.1 it read 12.5 and stopped at .1), and for SENTSTART_2 it took SENT and stopped at
// START_2.
const check_case kQuickCases[] = {
    {R"(12:Cars:(AND,"a",_title:"b"))", nullptr},
    {R"(12:Cars:(AND,"a",_title:"b")", "Unbalanced parenthesis.\n"},
    {R"(Cars:(OR,"a"))", "Rule Id Missing"},
    {R"(12;Cars:(OR,"a"))", "Rule Id Missing"},
    {R"(12:Cars)", "Rule Id Missing"},
    {"", "Rule Id Missing"},
    {R"(12:Cars:(FOO,"a"))", R"(Unknown operator atFOO,"a"))"},
    {R"(12:Cars:(OR,"a" ,"b"))", R"(Syntax error at  ,"b"))"},
    {R"(12:Cars:(OR,"a", "b"))", nullptr},
    {R"(12:Cars:(OR,_a/b:"x"))", R"(Invalid slash character in XML field definition at /b:"x"))"},
    {R"(12:Cars:(OR,_/a/b:"x"))", nullptr},
    {R"(12:Cars:(OR,_/a[@id="3"]:"x"))", nullptr},
    {R"(12:Cars:(OR,_price>12.5))", nullptr},
    {R"(12:Cars:(OR,_price<3))", nullptr},
    // The whole decimal floating-point number is read: a bare point and an exponent too.
    {R"(12:Cars:(OR,_price>12.,_price<1.5e-3,_price>2E4))", nullptr},
    {R"(12:Cars:(OR,_price>12.5.1))", "Syntax error at .1)"},
    {R"(12:Cars:(OR,_price>abc))", "Missing quote.\n"},
    {R"(12:Cars:(OR,_price>"3"))", R"(Syntax error at "3"))"},
    {R"(12:Cars:(OR,"a)", "Syntax error at "},
    {R"(12:Cars:(OR,_flag:1)", "Unbalanced parenthesis.\n"},
    {R"(12:Cars:_title"x")", "Error at \n\"x\""},
    {R"(12:Cars:(AND[0.5],"a"))", R"(Syntax error at [0.5],"a"))"},
    {R"(12:Cars:(OR,"a":12:))", "Syntax error at :12:)"},
    {R"(12:Cars:(SENTSTART_2,"a"))", R"(Syntax error at START_2,"a"))"},
    {R"(12:Cars:(OR,"a\"b"))", nullptr},
    {R"(12:Cars:(OR,"@a"))", nullptr},
    {R"(12:Cars:(OR,_flag:1,_flag:0))", nullptr},
    {R"(12:Cars:(OR,_title:x))", "Missing quote.\n"},
    {R"(12:Cars:(OR,_title))", "Missing quote.\n"},
    {R"(12:Cars:(OR,_title"x"))", "Error at \n\"x\")"},
    {R"(12:Cars:(OR,_meta\name="v":"x"))", nullptr},
    {R"(12:Cars:(OR,,"a"))", R"(Syntax error at ,"a"))"},
    {R"(12:Cars:(OR,x))", "Syntax error at x)"},
    {R"(12:Cars:(NOTINDIST_5,"a","b"))", nullptr},
    {R"(12:Cars:(MAXSENT_2,(NOT,"a")))", nullptr},
};

TEST(McatobjSyntaxCheck, QuickCheckMessages)
{
    for (const check_case &c : kQuickCases) {
        message_ptr message = untouched_message();
        const int passed = check_rule_syntax_mcatobj(message.get(), c.line);
        EXPECT_EQ(passed, c.message == nullptr ? 1 : 0) << c.line;
        // The comparison is exact, so trailing newlines and the missing space in "atFOO" are part
        // of what is expected.
        EXPECT_STREQ(get_buff_d_string(message.get()), c.message != nullptr ? c.message : kUntouched) << c.line;
    }
}

TEST(McatobjSyntaxCheck, NullLineLacksItsId)
{
    // A null line must give the same answer as the empty line in the table.
    message_ptr message = untouched_message();
    EXPECT_EQ(check_rule_syntax_mcatobj(message.get(), nullptr), 0);
    EXPECT_STREQ(get_buff_d_string(message.get()), "Rule Id Missing");
}

// The first two lines differ just in the operator above NOT: under AND the rule passes, under OR
// the validator refuses it.
const check_case kExtendedCases[] = {
    {R"(1:Cat:(AND,"a",(NOT,"b")))", nullptr},
    {R"(1:Cat:(OR,"a",(NOT,"b")))", "A NOT operator must occur underneath an AND operator to be valid."},
    {R"(1:Cat:(OR,_a:"x"))", "Syntax error: invalid XML field name a"},
    // A slash in a plain field name never reaches the validator.
    {R"(1:Cat:(OR,_meta\a/b:"x"))", R"(Invalid slash character in XML field definition at /b:"x"))"},
    // Passes the scan, refused by the grammar: no message of the validator's own.
    {R"(1:Cat:(NOTIN,"a"))", "Syntax Error"},
    {R"(1:Cat:(OR,"a"),(OR,"b"))", "Syntax Error"},
    // The scan's own message comes first.
    {R"(1:Cat:(OR,"a")", "Unbalanced parenthesis.\n"},
    {R"(Cat:(OR,"a"))", "Rule Id Missing"},
};

TEST(McatobjSyntaxCheck, ExtendedCheckAddsTheValidator)
{
    // One validator and one engine serve all the cases, so a refused line must leave them fit to
    // judge the next one.
    mcat_rule_validator *validator = init_mcat_rule_validator();
    mcat_rule_validator_engine *engine = init_mcat_rule_validator_engine();
    ASSERT_NE(validator, nullptr);
    ASSERT_NE(engine, nullptr);
    for (const check_case &c : kExtendedCases) {
        message_ptr message = untouched_message();
        const int passed = extended_check_rule_syntax_mcatobj(message.get(), c.line, validator, engine);
        // EXPECT rather than ASSERT lets the loop finish after a mismatch, so the two releases
        // below are still reached.
        EXPECT_EQ(passed, c.message == nullptr ? 1 : 0) << c.line;
        EXPECT_STREQ(get_buff_d_string(message.get()), c.message != nullptr ? c.message : kUntouched) << c.line;
    }
    free_mcat_rule_validator_engine(engine);
    free_mcat_rule_validator(validator);
}

}   // namespace
