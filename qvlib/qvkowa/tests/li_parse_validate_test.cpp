/*
 * Feeds rule definitions, one rule per line, to the validator and compares the error text it
 * collects, down to the wording and line number. The fixture joins three parts: a tokenizer built
 * from patterns, the validator data that holds messages and count, and an engine with the working
 * storage. The tokenizer has to be set on the data before kinds that need tokens can be checked.
 * The parse calls return 0 even when lines are wrong, so the tests look at the messages. The last
 * group covers setup: no tokenizer, a replaced one, and validators that share a grammar or outlive
 * the repository.
 */
#include "qvkowa/li_build/li_parse_validate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvkowa/li_build/li_repository.h"
#include "qvkowa/li_build/li_repository_load.h"
#include "qvltk/aut_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// Rule-language tokens: group openers "_c{", closers "}", "}>", "}_F" and "}x" whole, words,
// single punctuation and runs of blanks.
const char kPatterns[] = "[A-Za-z_][A-Za-z0-9_]*,2\n"
                         "[0-9]+,4\n"
                         "_[A-Za-z][A-Za-z]*[{],6\n"
                         "[}]_[A-Za-z],6\n"
                         "[}][A-Za-z>],6\n"
                         "[-{}()<>:,;=!\"'/|.@#$%&*+?^~\\[\\]],5\n"
                         "[ \t]+,1\n";

// The patterns go through a file, so two tokenizers made in the same directory need different file
// names. Returns null when one of the two building steps fails.
tokenizer_o *rule_tokenizer(const qv_test::ScratchDir &dir, const char *file = "tokens.txt")
{
    // The kinds are registered before anything is built or loaded; a test may call this more than
    // once.
    register_qvfs_kinds();
    register_qvtkzo_kinds();
    register_qvltk_kinds();
    register_qvcl_kinds();
    aut_tokenizer *at = build_aut_tokenizer(nullptr, dir.write(file, kPatterns).c_str());
    tokenizer_o *tk = at != nullptr ? aut_tokenizer_to_tokenizer_o(at) : nullptr;
    // On failure the automaton is released here. On success it is not, and the caller gets one use
    // that it must give back with rm_tokenizer_o(), as RmTokenizer does.
    if (tk == nullptr)
        rm_aut_tokenizer(at, 0);
    else
        tk->count++;   // the test's own use, as a holder takes it
    return tk;
}

// The deleters pass owner 0, the tag under which these tests hold their objects.
struct RmData {
    void operator()(li_parse_data *d) const { rm_li_parse_data(d, 0); }
};
struct RmEngine {
    void operator()(li_parse_engine *e) const { rm_li_parse_engine(e, 0); }
};
struct RmTokenizer {
    void operator()(tokenizer_o *tk) const { rm_tokenizer_o(tk, 0); }
};

class LiParseValidate : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The ASSERTs stop the set-up at the first missing part, since the steps below would
        // otherwise work with null pointers.
        tk_.reset(rule_tokenizer(dir_));
        ASSERT_NE(tk_, nullptr);
        data_.reset(init_li_parse_data());
        engine_.reset(init_li_parse_engine());
        ASSERT_NE(data_, nullptr);
        ASSERT_NE(engine_, nullptr);
        // The data takes a use of its own here, so tk_ stays valid for the test and both can be
        // released independently.
        ASSERT_EQ(set_tkzo_li_parse_data(data_.get(), tk_.get()), 1);
    }
    std::string check(const std::string &text)
    {
        // The 0 says that the text was processed, not that it was correct. Whether lines were
        // wrong shows in the messages and the error count.
        EXPECT_EQ(parse_li_definition(data_.get(), text.c_str(), engine_.get()), 0);
        return get_error_messages_li_parse_data(data_.get());
    }
    // Same as check(), but for lines that carry a name between the kind and the rule, as in
    // CONCEPT:x:y.
    std::string check_named(const std::string &text)
    {
        EXPECT_EQ(parse_li_definition_with_cptnames(data_.get(), text.c_str(), engine_.get()), 0);
        return get_error_messages_li_parse_data(data_.get());
    }

    // Members are destroyed from last to first: engine, data and tokenizer go before the error
    // recorder and the directory. Keep this order when adding members.
    qv_test::ScratchDir dir_;
    qv_test::ErrorRecorder errors_;
    std::unique_ptr<tokenizer_o, RmTokenizer> tk_;
    std::unique_ptr<li_parse_data, RmData> data_;
    std::unique_ptr<li_parse_engine, RmEngine> engine_;
};

struct LineCase {
    const char *line;
    const char *messages;   // every error line, "at line:1" each
};

// One slip can give several messages, the detail first and then the kind it was found in:
// SEQUENCE:(a):PRIORITY=1 gives three. A quoted rest starts where reading stopped, so PRIORITY:12x
// names x. Similar kinds differ: CONCEPT accepts a }x b while C_CONCEPT reports it, and an
// argument left unused is an error in PREDICATE_RULE but not in SEQUENCE. The odd spacing belongs
// to the messages and is compared as well.
const LineCase kLines[] = {
    // Lines that pass.
    {"", ""},
    {"# a comment", ""},
    {"RULE:anything (AND", ""},
    {"CLASSIFIER:word,INFO", ""},
    {"REGEX:\\(ab\\)", ""},
    {"REGEX:(?:ab)", ""},
    {"REGEX:[(]", ""},
    {"SEQUENCE:(a,b):_a{ x } y", ""},
    {"PREDICATE_RULE:(x):(UNLESS, \"a\", (AND, \"_x{ b }\", \"c\"))", ""},
    {"PREDICATE_RULE:(x,y):PRIORITY=5:(DIST_3, \"_x{ a }\", _TITLE:\"_y{ b }\")", ""},
    {"CONCEPT_RULE:(AND, \"_c{ a }\", (NOT, \"b\"))", ""},
    {"CONCEPT_RULE:(OR, \"_c{ a }\", \"_ref{ b }\")", ""},
    {"REMOVE_ITEM:(ALIGNED, \"_c{ a }\", \"b\")", ""},
    {"CONCEPT:a }x b", ""},
    {"CONCEPT:_TITLE:a b", ""},
    {"CONCEPT:_/doc/title:a", ""},
    {"C_CONCEPT:a _c{ b } c", ""},
    {"NO_BREAK:_c{ a b }", ""},
    {"PRIORITY:12", ""},
    {"EXPORT_TOKEN_TYPE:12:NAME", ""},
    {"ACTIVATE:x", ""},
    // Kinds and values.
    {"FOO:bar", "syntax error: unknown concept or predicate type or missing colon(:) FOO:bar... at line:1\n"},
    {"CONCEPTUAL stuff", "syntax error: unknown concept or predicate type or missing colon(:) CONCEPTUAL... at line:1\n"},
    {"PRIORITY:12x",
     "syntax error: CONCEPT PRIORITY value must be integer x at line:1\nsyntax error: parsing PRIORITY rule    at line:1\n"},
    {"EXPORT_TOKEN_TYPE:a1",
     "syntax error: EXPORT_TOKEN_TYPE value must be integer a1 at line:1\n"
     "syntax error: parsing EXPORT_TOKEN_TYPE rule    at line:1\n"},
    {"ACTIVATE:", "syntax error: no concept specified to ACTIVATE   at line:1\n"},
    // Classifier and expression entries.
    {"CLASSIFIER:", "syntax error: CLASSIFIER empty rule term   at line:1\n"},
    {"CLASSIFIER:a,b,c", "syntax error: CLASSIFIER rule term has more than one comma   at line:1\n"},
    {"CLASSIFIER:(AND, x", "syntax error: invalid of use of Boolean operator(s)  (AND, at line:1\n"},
    {"REGEX:", "syntax error: REGEX empty rule term   at line:1\n"},
    {"REGEX:(ab)",
     "syntax error: invalid REGEX syntax : parenthesis must be escaped or need to use (?: for grouping at  (ab) at "
     "line:1\n"},
    {"REGEX:a(?=b)",
     "syntax error: invalid syntax REGEX grouping. usage: (?: ) at  a(?=b) at line:1\nsyntax error: REGEX: a(?=b) at line:1\n"},
    // Argument lists and sequences.
    {"PREDICATE_RULE:x", "syntax error: PREDICATE_RULE/SEQUENCE needs at least one argument   at line:1\n"},
    {"PREDICATE_RULE:(a,b", "syntax error: PREDICATE_RULE/SEQUENCE incorrect arguments   at line:1\n"},
    {"PREDICATE_RULE:(a):PRIORITY=1x:(AND, \"_a{ x }\")",
     "syntax error: PREDICATE_RULE/SEQUENCE PRIORITY value must be integer x:(AND, \"_a{ x }\") at line:1\n"},
    {"SEQUENCE:(a):PRIORITY=1",
     "syntax error: PREDICATE_RULE/SEQUENCE missing colon(:) after priority value at line:1\n"
     "syntax error: PREDICATE_RULE/SEQUENCE incorrect arguments   at line:1\n"
     "syntax error: SEQUENCE incorrect arguments   at line:1\n"},
    // A list closed without its colon still has its priority read.
    {"PREDICATE_RULE:(a)PRIORITY=x:(AND, \"_a{ x }\")",
     "syntax error: PREDICATE_RULE/SEQUENCE PRIORITY value must be integer x:(AND, \"_a{ x }\") at line:1\n"},
    {"SEQUENCE:(a)PRIORITY=5",
     "syntax error: PREDICATE_RULE/SEQUENCE missing colon(:) after priority value at line:1\n"
     "syntax error: PREDICATE_RULE/SEQUENCE incorrect arguments   at line:1\n"
     "syntax error: SEQUENCE incorrect arguments   at line:1\n"},
    {"PREDICATE_RULE:(a)(AND, \"_a{ x }\")", "syntax error: PREDICATE_RULE/SEQUENCE incorrect arguments   at line:1\n"},
    {"SEQUENCE:(a):_b{ x }", "syntax error: SEQUENCE unknown argument b at line:1\n"},
    {"SEQUENCE:(a):x } y", "syntax error: SEQUENCE incorrect argument closing(}) } at line:1\n"},
    {"SEQUENCE:(a):_a{ x", "syntax error: SEQUENCE incorrect argument specifiers({ or })  at line:1\n"},
    {"SEQUENCE:(a):_a{ { }", "syntax error: SEQUENCE incorrect argument opening({) { at line:1\n"},
    {"SEQUENCE:(a):_x/y:a", "syntax error: XPATH expr must start with /.  x/y at line:1\n"},
    // Operator bodies: arguments, markers and operator shapes.
    {"PREDICATE_RULE:(a,b):(AND, \"_a{ x }\", \"y\")", "syntax error: Unreferenced argument  b at line:1\n"},
    {"PREDICATE_RULE:(a):(AND, \"_q{ x }\", \"_a{ y }\")", "syntax error: PREDICATE RULE unknown argument q at line:1\n"},
    {"PREDICATE_RULE:(a):(AND, \"_a{ x\", \"y\")",
     "syntax error: PREDICATE_RULE incorrect argument specifiers({ or }) at line:1\n"},
    {"PREDICATE_RULE:(a):(AND, \"_a{ x { }\", \"y\")", "syntax error: PREDICATE RULE invalid argument opening({) { at line:1\n"},
    {"PREDICATE_RULE:(x):(DIST_3, \"_x{ a }\")",
     "syntax error: DIST or ORDDIST operator needs at least two arguments at line:1\n"},
    {"PREDICATE_RULE:(x):(UNLESS, \"_x{ a }\", (AND, \"b\", \"c\"))",
     "syntax error: invalid _c{ or _arg{ in the first argument of UNLESS operator at line:1\n"},
    {"PREDICATE_RULE:(x):(UNLESS, \"a\", \"_x{ b }\")",
     "syntax error: UNLESS operator's 2nd argument needs to be a rule at line:1\n"},
    {"PREDICATE_RULE:(x):(UNLESS, \"a\", (OR, \"_x{ b }\", \"c\"))",
     "syntax error: UNLESS operator's 2nd argument  must be AND, SENT, DIST, ORD, ORDDIST at line:1\n"},
    {"PREDICATE_RULE:(x):(UNLESS, \"_x{ a }\")", "syntax error: UNLESS operator accepts exactly two arguments at line:1\n"},
    {"PREDICATE_RULE:(x):(AND, (AFTER, \"_x{ a }\"), \"b\")",
     "syntax error: AFTER/BEFORE operator accepts exactly two arguments at line:1\n"},
    {"PREDICATE_RULE:(x):(AND, \"_x{ a }\", (NOT, \"b\", \"c\"))",
     "syntax error: NOT operator accepts exactly one argument at line:1\n"},
    {"CONCEPT_RULE:(AND, \"a\", \"b\")",
     "syntax error: CONCEPT_RULE parsing concept rule missing context specifiers(_c{ and }) \"  at line:1\n"},
    {"CONCEPT_RULE:(AND, \"_c{ a }\", \"_c{ b }\")",
     "syntax error: invalid specification of more than one _c{ for AND rule at line:1\n"},
    {"CONCEPT_RULE:(SENT, \"_c{ a } _c{ b }\")",
     "syntax error: CONCEPT_RULE invalid specification of more than one context specifiers _c{} c at line:1\n"
     "syntax error: invalid specification of more than one _c{ for SENT rule at line:1\n"},
    {"CONCEPT_RULE:(OR, \"_c{ a }\", (NOT, \"b\"))", "syntax error: NOT operator must be enclosed by AND operator at line:1\n"},
    {"CONCEPT_RULE:(AND, \"a\", (NOT, \"_c{ b }\"))",
     "syntax error: NOT operator: invalid specification of { } markers for NOT argument at line:1\n"},
    {"CONCEPT_RULE:(AND, \"_c{ a }\", \"_x{ b }\")", "syntax error: CONCEPT_RULE invalid context specifier x at line:1\n"},
    {"CONCEPT_RULE:(AND, \"_c{ a { }\", \"b\")", "syntax error: CONCEPT_RULE invalid argument opening({) { at line:1\n"},
    {"CONCEPT_RULE:(AND, \"_c{ a\", \"b\")", "syntax error: CONCEPT_RULE or incorrect argument specifiers({ or }) at line:1\n"},
    {"REMOVE_ITEM:(AND, \"_c{ a }\", \"b\")", "syntax error: REMOVE_ITEM allows only ALIGNED operator at line:1\n"},
    {"REMOVE_ITEM:(ALIGNED, \"_c{ a }\")", "syntax error: ALIGNED operator needs two arguments at line:1\n"},
    {"REMOVE_ITEM:(ALIGNED, \"_c{ a }\", \"b\", \"c\")", "syntax error: ALIGNED operator takes only two arguments at line:1\n"},
    {"REMOVE_ITEM:(ALIGNED, \"_c{ a }\", \"_c{ b }\")",
     "syntax error: REMOVE_ITEM allows only one _c{ and }) specifier\"  at line:1\n"},
    {"REMOVE_ITEM:(ALIGNED, \"a\", \"b\")",
     "syntax error: REMOVE_ITEM rule missing context specifiers(_c{ and }) \"  at line:1\n"},
    // Concept headers, field prefixes and braces.
    {"C_CONCEPT[x", "syntax error: CONCEPT missing ] at line:1\nsyntax error: C_CONCEPT rule parsing concept name   at line:1\n"},
    {"CONCEPT:PRIORITY=3", "syntax error: CONCEPT missing colon(:) after priority value at line:1\n"
                           "syntax error: CONCEPT rule parsing concept name   at line:1\n"},
    {"NO_BREAK:PRIORITY=3x:a", "syntax error: CONCEPT PRIORITY value must be integer x:a at line:1\n"
                               "syntax error: parsing NO_BREAK rule    at line:1\n"},
    {"CONCEPT:_a=b:x", "syntax error: invalid field name  a=b at line:1\nsyntax error: CONCEPT rule parsing field name   at line:1\n"},
    {"C_CONCEPTx a", "syntax error: CONCEPT incorrect rule syntax at line:1\n"
                     "syntax error: C_CONCEPT rule parsing concept name   at line:1\n"},
    {"CONCEPT_RULE[x", "syntax error: CONCEPT missing ] at line:1\nsyntax error: CONCEPT_RULE rule parsing concept name   at line:1\n"},
    {"REMOVE_ITEM:PRIORITY=", "syntax error: CONCEPT missing colon(:) after priority value at line:1\n"
                              "syntax error: REMOVE_ITEM rule parsing concept name   at line:1\n"},
    {"C_CONCEPT:_a=b:x", "syntax error: invalid field name  a=b at line:1\nsyntax error: C_CONCEPT in parsing field name   at line:1\n"},
    {"NO_BREAK:_a=b:x",
     "syntax error: invalid field name  a=b at line:1\nsyntax error: parsing NO_BREAK rule parsing field name   at line:1\n"},
    {"SEQUENCE:(a):_a=b:x", "syntax error: invalid field name  a=b at line:1\nsyntax error: SEQUENCE rule parsing field name   at line:1\n"},
    {"CONCEPT:(OR, a", "syntax error: invalid of use of Boolean operator(s)  (OR, at line:1\n"},
    {"CONCEPT:_c{ a", "syntax error: CONCEPT definition unbalanced braces(}) at line:1\n"},
    {"C_CONCEPT:a } b", "syntax error: C_CONCEPT definition unbalanced braces(}) at line:1\n"},
    {"C_CONCEPT:a }x b", "syntax error: C_CONCEPT missing opening braces(_c{) at line:1\n"},
};

TEST_F(LiParseValidate, EveryLineGetsItsExactMessages)
{
    // The cases run one after another on the same data and engine, so a line that left arguments,
    // nodes or messages behind would spoil the next case.
    for (const LineCase &c : kLines) {
        EXPECT_EQ(check(c.line), c.messages) << c.line;
        int32_t lines = 0;
        // Each message ends in a line break, so counting the breaks gives the number of errors.
        // PRIORITY:12x has two, and a passing line has none.
        for (const char *at = c.messages; *at != '\0'; at++)
            lines += *at == '\n';
        EXPECT_EQ(get_error_count_li_parse_data(data_.get()), lines) << c.line;
    }
}

TEST_F(LiParseValidate, OperatorSyntaxErrorsNameTheKind)
{
    // Just the beginning is given, because what follows it in the message is not pinned down here.
    const struct {
        const char *line, *message;
    } cases[] = {
        {"PREDICATE_RULE:(x):(AND \"_x{ a }\", \"b\")", "syntax error: parsing PREDICATE_RULE invalid syntax "},
        {"CONCEPT_RULE:(ALIGNED, (AND, \"_c{ a }\", \"b\"))", "syntax error: parsing CONCEPT_RULE definition invalid syntax "},
        {"REMOVE_ITEM:(ALIGNED, _TITLE :\"_c{ a }\", \"b\")", "syntax error: parsing REMOVE_ITEM definition invalid syntax "},
    };
    for (const auto &c : cases) {
        const std::string messages = check(c.line);
        // Position 0 limits the backward search to the start of the text, so this asks whether the
        // messages begin with the given words.
        EXPECT_EQ(messages.rfind(c.message, 0), 0u) << messages;
        EXPECT_NE(messages.find("at line:1\n"), std::string::npos) << messages;
        // A syntax error in the operators is reported once, with no further message from the
        // checks that would walk the parsed rule.
        EXPECT_EQ(get_error_count_li_parse_data(data_.get()), 1) << c.line;
    }
    // A path the XPath checker rejects names the checker's reason, then the kind's error.
    const std::string messages = check("CONCEPT:_/a[:x");
    EXPECT_EQ(messages.rfind("syntax error: XPATH expr ", 0), 0u) << messages;
    // The second message has to follow even though the wording of the first is left open after its
    // opening words.
    EXPECT_NE(messages.find("syntax error: CONCEPT rule parsing field name   at line:1\n"), std::string::npos) << messages;
}

TEST_F(LiParseValidate, DeeplyNestedBodiesAreWalkedWithoutRecursion)
{
    // ORs over a NOT: the NOT finds no AND above it however deep it is.
    std::string body = "(NOT, \"b\")";
    // Wraps the NOT in 2000 ORs, from the inside out.
    for (int k = 0; k < 2000; k++)
        body = "(OR, \"a\", " + body + ")";
    // The search for an enclosing AND has to climb past all of these ORs and the outer one before
    // it may report the error, and it reports it once. With AND as the outermost operator, as in
    // the next check, the same body passes, so the climb must not stop at the direct parent.
    EXPECT_EQ(check("CONCEPT_RULE:(OR, \"_c{ x }\", " + body + ")"),
              "syntax error: NOT operator must be enclosed by AND operator at line:1\n");
    // The nodes of that line are reused by the next one.
    EXPECT_EQ(check("CONCEPT_RULE:(AND, \"_c{ x }\", " + body + ")"), "");
}

TEST_F(LiParseValidate, QuotedStringsWithEscapesParse)
{
    // The rule text holds a backslash and a quote inside the first string. Read as the end of the
    // string, that quote would leave the closing brace outside and the rule would not parse.
    EXPECT_EQ(check("CONCEPT_RULE:(AND, \"_c{ a \\\" b }\", \"c\")"), "");
}

TEST_F(LiParseValidate, LinesAreNumberedAndEachCallStartsClean)
{
    EXPECT_EQ(check("# first\n\nFOO:bar\nCONCEPT:_c{ a }\nACTIVATE:"),
              "syntax error: unknown concept or predicate type or missing colon(:) FOO:bar... at line:3\n"
              "syntax error: no concept specified to ACTIVATE   at line:5\n");
    EXPECT_EQ(get_error_count_li_parse_data(data_.get()), 2);
    // The argument table belongs to one line: b is unknown on the second.
    EXPECT_EQ(check("SEQUENCE:(a,b):_b{ x }\nSEQUENCE:(a):_b{ x }"), "syntax error: SEQUENCE unknown argument b at line:2\n");
    // A call with a correct line also wipes the messages and the count of the call before.
    EXPECT_EQ(check("CONCEPT:a"), "");
    EXPECT_EQ(get_error_count_li_parse_data(data_.get()), 0);
    check("FOO:bar");
    // Clearing has the same effect without a parse: the text is empty, not null, and the count is
    // 0.
    clear_li_parse_data(data_.get());
    EXPECT_STREQ(get_error_messages_li_parse_data(data_.get()), "");
    EXPECT_EQ(get_error_count_li_parse_data(data_.get()), 0);
}

TEST_F(LiParseValidate, ConceptNamesAreSplitOffAndTokenized)
{
    // The name is split off before the rule is checked, so CONCEPT:x:y is checked as a CONCEPT
    // with the text y. The last line is a comment, so its two-word name goes unreported.
    EXPECT_EQ(check_named("CONCEPT:x:y\nCONCEPT_RULE:x:(AND, \"_c{ a }\", \"b\")\n#CONCEPT:a b:c"), "");
    // A name has to come out as exactly one token; "a b" does not.
    EXPECT_EQ(check_named("CONCEPT:a b:y"),
              "syntax error: Invalid concept name: a b tokenizes into multiple tokens  at line:1\n");
    // A name in two tokens is reported and its rule still checked.
    EXPECT_EQ(check_named("C_CONCEPT:a b:x } y"),
              "syntax error: Invalid concept name: a b tokenizes into multiple tokens  at line:1\n"
              "syntax error: C_CONCEPT definition unbalanced braces(}) at line:1\n");
    // An escaped "#" is text in both forms: its comment is removed once.
    EXPECT_EQ(check("C_CONCEPT:\\# } b"), "syntax error: C_CONCEPT definition unbalanced braces(}) at line:1\n");
    // Taking the comment off a second time, after \# had become #, would cut away the brace as
    // well and the line would pass.
    EXPECT_EQ(check_named("C_CONCEPT:x:\\# } b"), "syntax error: C_CONCEPT definition unbalanced braces(}) at line:1\n");
    EXPECT_EQ(check_named("C_CONCEPT:x:a } b"), "syntax error: C_CONCEPT definition unbalanced braces(}) at line:1\n");
    // An empty name is no single token either, and gets the same message with nothing between the
    // blanks.
    EXPECT_EQ(check_named("CONCEPT::y"), "syntax error: Invalid concept name:  tokenizes into multiple tokens  at line:1\n");
    // A parenthesis ends the name too; the rule text keeps it.
    EXPECT_EQ(check_named("PREDICATE_RULE:p(a):(AND, \"_a{ x }\", \"y\")"), "");
    // The exported name is the third field; the number is the value.
    EXPECT_EQ(check_named("EXPORT_TOKEN_TYPE:12:NAME"), "");
    // The rest quoted is x and not x:NAME, so the name was taken off before the number was read.
    EXPECT_EQ(check_named("EXPORT_TOKEN_TYPE:1x:NAME"),
              "syntax error: EXPORT_TOKEN_TYPE value must be integer x at line:1\n"
              "syntax error: parsing EXPORT_TOKEN_TYPE rule    at line:1\n");
}

TEST_F(LiParseValidate, DefinitionFiles)
{
    // The second line is the wrong one, so the number in the message shows that lines are counted
    // within the file.
    const std::string path = dir_.write("rules.txt", "CONCEPT:a\nFOO:bar\n");
    EXPECT_EQ(parse_li_definition_file(data_.get(), path.c_str(), engine_.get()), 0);
    EXPECT_STREQ(get_error_messages_li_parse_data(data_.get()),
                 "syntax error: unknown concept or predicate type or missing colon(:) FOO:bar... at line:2\n");
    const std::string named = dir_.write("named.txt", "CONCEPT:x:a\nCONCEPT:a b:c\n");
    EXPECT_EQ(parse_li_definition_with_cptnames_file(data_.get(), named.c_str(), engine_.get()), 0);
    EXPECT_STREQ(get_error_messages_li_parse_data(data_.get()),
                 "syntax error: Invalid concept name: a b tokenizes into multiple tokens  at line:2\n");
    // A missing file gives the same 0 as a checked one. The difference shows in the raised error,
    // so the count is taken before the call and compared after it.
    const size_t raised = errors_.count();
    EXPECT_EQ(parse_li_definition_file(data_.get(), dir_.at("missing.txt").c_str(), engine_.get()), 0);
    EXPECT_GT(errors_.count(), raised);
    EXPECT_TRUE(errors_.any_starts_with("Unable to open"));
}

TEST(LiParseValidateSetup, MissingTokenizerIsReportedPerLine)
{
    std::unique_ptr<li_parse_data, RmData> data(init_li_parse_data());
    std::unique_ptr<li_parse_engine, RmEngine> engine(init_li_parse_engine());
    ASSERT_NE(data, nullptr);
    ASSERT_NE(engine, nullptr);
    // Kinds that never tokenize still check; the others say why they cannot.
    EXPECT_EQ(parse_li_definition(data.get(), "RULE:x\nPRIORITY:1x\nCONCEPT:a\nPREDICATE_RULE:(a):(AND, \"_a{ x }\")",
                                  engine.get()),
              0);
    // RULE is accepted unchecked, and PRIORITY reads its number without tokens, so its error is
    // the usual one. CONCEPT and PREDICATE_RULE need tokens and get one message each, with their
    // own line number; the call goes on after the first.
    EXPECT_STREQ(get_error_messages_li_parse_data(data.get()),
                 "syntax error: CONCEPT PRIORITY value must be integer x at line:2\n"
                 "syntax error: parsing PRIORITY rule    at line:2\n"
                 "syntax error: no tokenizer set to check the line at line:3\n"
                 "syntax error: no tokenizer set to check the line at line:4\n");
    // In the form with names even an ACTIVATE line needs the tokenizer, since the name has to be
    // split into tokens.
    EXPECT_EQ(parse_li_definition_with_cptnames(data.get(), "ACTIVATE:x:y", engine.get()), 0);
    EXPECT_STREQ(get_error_messages_li_parse_data(data.get()), "syntax error: no tokenizer set to check the line at line:1\n");
}

TEST(LiParseValidateSetup, ReplacingTheTokenizerReleasesTheOldOne)
{
    qv_test::ScratchDir dir;
    qv_test::ErrorRecorder errors;
    std::unique_ptr<tokenizer_o, RmTokenizer> first(rule_tokenizer(dir, "one.txt"));
    std::unique_ptr<tokenizer_o, RmTokenizer> second(rule_tokenizer(dir, "two.txt"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Kept as a base, so the checks test the change in uses and not an absolute count.
    const auto first_count = first->count;
    std::unique_ptr<li_parse_data, RmData> data(init_li_parse_data());
    ASSERT_NE(data, nullptr);
    // Setting adds one use for the data, and setting another tokenizer gives that use back. The
    // test's own use remains throughout, so first can still be saved to a file further down.
    EXPECT_EQ(set_tkzo_li_parse_data(data.get(), first.get()), 1);
    EXPECT_EQ(first->count, first_count + 1);
    EXPECT_EQ(set_tkzo_li_parse_data(data.get(), second.get()), 1);
    EXPECT_EQ(first->count, first_count);
    EXPECT_EQ(data->tokenizer, second.get());
    // Null is refused with 0 and does not unset the tokenizer in place.
    EXPECT_EQ(set_tkzo_li_parse_data(data.get(), nullptr), 0);
    // A file that gives no tokenizer keeps the one set.
    EXPECT_EQ(set_tkzo_li_parse_data_file(data.get(), dir.at("missing.tkzo").c_str()), 0);
    EXPECT_EQ(data->tokenizer, second.get());
    // A loaded tokenizer is the validator's alone; releasing the validator frees it (ASan
    // would see a leak otherwise).
    const std::string path = dir.at("saved.tkzo");
    ASSERT_EQ(save_tokenizer_o(path.c_str(), first.get()), 1);
    EXPECT_EQ(set_tkzo_li_parse_data_file(data.get(), path.c_str()), 1);
    // The loaded copy has replaced second, so the data holds a different object now.
    EXPECT_NE(data->tokenizer, second.get());
    std::unique_ptr<li_parse_engine, RmEngine> engine(init_li_parse_engine());
    // The brace error can only be found by splitting the line into tokens, so a count of 1 shows
    // that the loaded tokenizer works and was not just stored.
    parse_li_definition(data.get(), "C_CONCEPT:a } b", engine.get());
    EXPECT_EQ(get_error_count_li_parse_data(data.get()), 1);
}

TEST(LiParseValidateSetup, ValidatorsOutliveTheRepository)
{
    qv_test::ScratchDir dir;
    std::unique_ptr<tokenizer_o, RmTokenizer> tk(rule_tokenizer(dir));
    ASSERT_NE(tk, nullptr);
    // An earlier test may have left a repository in place. Remembering that lets this test delete
    // just the one it made.
    const bool had_repository = get_li_repository() != nullptr;
    ASSERT_EQ(create_li_repository(), 1);
    std::unique_ptr<li_parse_data, RmData> data(init_li_parse_data());
    std::unique_ptr<li_parse_engine, RmEngine> engine(init_li_parse_engine());
    ASSERT_NE(data, nullptr);
    ASSERT_NE(engine, nullptr);
    // Set while the repository exists, as are the data and the engine, so that whatever they might
    // take from it is taken by now.
    set_tkzo_li_parse_data(data.get(), tk.get());
    const char *line = "CONCEPT_RULE:(OR, \"_c{ a }\", (NOT, \"b\"))";
    parse_li_definition(data.get(), line, engine.get());
    // Copied into a string because the next parse replaces the messages.
    const std::string before = get_error_messages_li_parse_data(data.get());
    EXPECT_EQ(before, "syntax error: NOT operator must be enclosed by AND operator at line:1\n");
    if (!had_repository) {
        EXPECT_EQ(delete_li_repository(), 1);
    }
    // The same data and engine run the same line again after the deletion. The rule needs the
    // grammar, the tokenizer and the walk over operators, so a pointer into the repository in any
    // of them would be used here.
    parse_li_definition(data.get(), line, engine.get());
    EXPECT_EQ(get_error_messages_li_parse_data(data.get()), before);
    std::unique_ptr<li_parse_data, RmData> later(init_li_parse_data());
    ASSERT_NE(later, nullptr);
    // A validator made after the deletion gets the same grammar as the older one, so the grammar
    // does not hang on the repository's life.
    EXPECT_EQ(later->grammar, data->grammar);
}

TEST(LiParseValidateSetup, ValidatorsShareOneGrammar)
{
    std::unique_ptr<li_parse_data, RmData> one(init_li_parse_data());
    std::unique_ptr<li_parse_data, RmData> two(init_li_parse_data());
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    // The grammar is shared between validators, while the parser holds the state of a running
    // parse and has to be separate.
    EXPECT_EQ(one->grammar, two->grammar);
    EXPECT_NE(one->parser, two->parser);
    const std::string text = get_grammar_text_li_parse_data();
    // The validator's grammar names its own actions. The closing brace is part of the second
    // search, so and_rule_parse_tty does not count as a hit for and_rule_tty.
    EXPECT_NE(text.find("{and_rule_parse_tty}"), std::string::npos);
    EXPECT_EQ(text.find("{and_rule_tty}"), std::string::npos);
}

}  // namespace
