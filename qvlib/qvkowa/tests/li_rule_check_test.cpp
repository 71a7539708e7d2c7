/*
 * Feeds single rule lines to the checker and compares both its answer, 1 or 0, and the ordered
 * list of error codes it leaves in the check object. The fixture installs a repository, builds the
 * checker grammar into it and only then makes the check object, which cannot be made without a
 * repository. Other tests cover the message of each code, the clearing of codes between calls, and
 * the counted release of a shared check object.
 */
#include "qvkowa/li_build/li_rule_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvkowa/li_build/li_repository.h"
#include "qvltk/treg.h"
#include "qvltk/ty.h"
#include "qvtest/qv_test_support.h"

namespace {

using qv_test::ErrorRecorder;

// A repository holding only the checker's lexer and grammar, built the way the repository
// builder does: the grammar stores its lexer into the current repository.
class LiRuleCheck : public testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(register_qvfs_kinds(), 1);
        delete_li_repository();
        li_repository *r = init_li_repository();
        // Must come before the grammar is built: the build puts its lexer into the current
        // repository, and the check_lexer assertion below depends on that.
        install_li_repository(r);
        treg_engine *engine = init_treg_engine();
        r->check_grammar = build_parsable_ty_li_rules(engine);
        rm_treg_engine(engine, 0);
        ASSERT_NE(r->check_grammar, nullptr);
        // Counts the repository's use of the grammar, which is given up when the repository is
        // deleted.
        r->check_grammar->count++;
        ASSERT_NE(r->check_lexer, nullptr);
        data_ = init_li_rule_check_data();
        ASSERT_NE(data_, nullptr);
    }
    void TearDown() override
    {
        // The check object goes first, while the repository whose grammar it works with still
        // exists.
        rm_li_rule_check_data(data_, 0);
        delete_li_repository();
    }

    std::vector<int32_t> codes() const
    {
        std::vector<int32_t> out;
        for (int32_t k = 0; k < get_nb_errors_li_rule_check_data(data_); k++)
            out.push_back(get_error_code_li_rule_check_data(data_, k));
        return out;
    }

    li_rule_check_data *data_ = nullptr;
};

// An accepted line has result 1 and no codes. A refused line has at least one, and a plain syntax
// error is recorded as code 0, so {0} and {} mean opposite things.
struct CheckCase {
    const char *line;
    int result;
    std::vector<int32_t> codes;
};

TEST_F(LiRuleCheck, LinesGiveTheirResultAndCodes)
{
    // Codes follow the order in which faults are met. In (AND "a", "b") one comma is missing,
    // giving {1}; in ("a", "b") the missing comma gives 1 and the missing operator then gives 3.
    const CheckCase cases[] = {
        {"", 1, {}},
        {"CONCEPT_RULE:X:(AND, \"a\", \"b\")", 1, {}},
        {"CONCEPT_RULE:X:(AND \"a\", \"b\")", 0, {1}},
        {"CONCEPT_RULE:X:(OR, \"a\" (AND, \"b\", \"c\"))", 0, {1}},
        {"CONCEPT_RULE:X:(FOO, \"a\", \"b\")", 0, {2}},
        {"CONCEPT_RULE:X:(NOT, \"a\")", 0, {2}},
        // The first string also lacks its comma.
        {"CONCEPT_RULE:X:(\"a\", \"b\")", 0, {1, 3}},
        {"REMOVE_ITEM:X:(ALIGNED, \"a\", (AND, \"b\", \"c\"))", 0, {4}},
        {"CONCEPT:X:foo_bar baz", 0, {5}},
        {"CONCEPT:X:foo bar", 1, {}},
        {"CONCEPT_RULE:X:(PARA, \"a\", \"b\")", 0, {0}},
        {"CONCEPT_RULE:X:(DIST_5, \"a\", (ORD, \"b\", \"c\"), (ORDDIST_2, \"d\", \"e\"))", 1, {}},
        {"CONCEPT_RULE:X:(SENT, \"a\", (OR, \"b\", \"c\"))", 1, {}},
        {"PREDICATE_RULE:buy_item(x, y):(AND, \"a\", \"b\")", 1, {}},
        {"SEQUENCE:Pair(a, b):_a{one} and _b{two}", 1, {}},
        {"C_CONCEPT:X:good _c{very much} here", 1, {}},
        {"C_CONCEPT:X:_c{a} b _c{c}", 0, {0}},
        {"NO_BREAK:_c{Mr.}", 1, {}},
        {"ENABLE:Thing", 1, {}},
        {"PRIORITY:X:10", 1, {}},
        {"CLASSIFIER:X:cheap, fast; good!", 1, {}},
        {"CONCEPT:X:", 0, {0}},
        {"CONCEPT_RULE:X:(AND, \"a\"", 0, {0}},
        // A quoted string is one token whatever it holds, escapes and emptiness included.
        {"CONCEPT_RULE:X:(AND, \"say \\\"hi\\\"\", \"\")", 1, {}},
        {"CONCEPT_RULE:X:(AND, \"a\\\\\", \"b\")", 1, {}},
        {"CONCEPT_RULE:X:(AND, \"a\"\"b\", \"\",\"\")", 1, {}},
        {"REGEX:X:[a-z]+", 1, {}},
        {"REGEX:X:[a-z", 0, {0}},
    };
    // One check object serves all rows, so a code left over from a refused line would show up in
    // the next row.
    for (const CheckCase &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(li_check_one_rule(c.line, data_), c.result);
        EXPECT_EQ(codes(), c.codes);
    }
}

// Each call answers for its own line: the codes of a faulty line do not fail the next one.
TEST_F(LiRuleCheck, CodesAreClearedPerCall)
{
    EXPECT_EQ(li_check_one_rule("CONCEPT_RULE:X:(AND \"a\" \"b\")", data_), 0);
    // Two commas are missing, one before each string, and each is reported: equal codes are not
    // merged.
    EXPECT_EQ(codes(), (std::vector<int32_t>{1, 1}));
    EXPECT_EQ(li_check_one_rule("CONCEPT_RULE:X:(AND, \"a\", \"b\")", data_), 1);
    EXPECT_EQ(get_nb_errors_li_rule_check_data(data_), 0);
    // An index outside the list also gives 0, the same value as a recorded syntax error, so
    // callers must ask for the count first.
    EXPECT_EQ(get_error_code_li_rule_check_data(data_, 0), 0);
    EXPECT_EQ(li_check_one_rule("CONCEPT:X:a_b c_d", data_), 0);
    EXPECT_EQ(codes(), (std::vector<int32_t>{5, 5}));
    EXPECT_EQ(clear_li_rule_check_data(data_), 1);
    EXPECT_EQ(get_nb_errors_li_rule_check_data(data_), 0);
}

// More codes than the table's first room: all kept, in order.
TEST_F(LiRuleCheck, ManyCodesAreAllKept)
{
    // Builds 25 names, w_0 to w_24, each with an underscore and so each worth one code 5.
    std::string line = "CONCEPT:X:";
    for (int k = 0; k < 25; k++)
        line += " w_" + std::to_string(k);
    EXPECT_EQ(li_check_one_rule(line.c_str(), data_), 0);
    EXPECT_EQ(codes(), std::vector<int32_t>(25, 5));
    // With 25 codes the last index is 24; 25 and -1 are both answered with 0 instead of being
    // read.
    EXPECT_EQ(get_error_code_li_rule_check_data(data_, 25), 0);
    EXPECT_EQ(get_error_code_li_rule_check_data(data_, -1), 0);
}

TEST(LiRuleCheckMessages, EveryCodeHasItsMessage)
{
    // Codes outside the known range, here 0 and -3, fall back to the text of code 7.
    const std::pair<int32_t, const char *> cases[] = {
        {1, "expect ','"},
        {2, "unknown operator"},
        {3, "at least one operator must be specified"},
        {4, "the operator ALIGNED can not be nested with other operators"},
        {5, "underscore is not allowed to be part of concept name in CONCEPT_RULE, PREDICATE_RULE and SEQUENCE"},
        {6, "invalid characters"},
        {7, "syntax error"},
        {0, "syntax error"},
        {-3, "syntax error"},
    };
    for (const auto &[code, message] : cases)
        EXPECT_STREQ(get_li_syntax_error_msg(code), message) << code;
}

// Without a repository there is no grammar to check with: refused with a message.
TEST(LiRuleCheckNoRepository, InitIsRefused)
{
    ASSERT_EQ(register_qvfs_kinds(), 1);
    delete_li_repository();
    ErrorRecorder errors;
    EXPECT_EQ(init_li_rule_check_data(), nullptr);
    EXPECT_NE(errors.last().find("No li repository: create or load one before checking rules"), std::string::npos);
    // A null check object is answered with 0, so a caller that ignored the failed init gets a
    // refusal.
    EXPECT_EQ(li_check_one_rule("CONCEPT:X:a", nullptr), 0);
}

// A shared check object is released by its last owner only.
TEST_F(LiRuleCheck, SharedObjectSurvivesOneRelease)
{
    // Stands for a second owner. The matching release lowers the count from 2 to 1 and the object
    // must still check lines; TearDown then makes the last release.
    data_->count = 2;
    rm_li_rule_check_data(data_, 7);   // another owner: nothing
    rm_li_rule_check_data(data_, 0);
    ASSERT_EQ(data_->count, 1u);
    EXPECT_EQ(li_check_one_rule("ENABLE:a_b", data_), 0);
    EXPECT_EQ(li_check_one_rule("ENABLE:Thing", data_), 1);
}

}   // namespace
