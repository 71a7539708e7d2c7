// Categoriser configuration lines: a table of lines with their kind and normalised form,
// field anchors and concept labels of rule expressions, the refused NEAR lines, the
// combination of a category's lines into a rule the rule parser accepts, and the language
// expansion pass over a small text package.
#include "qvtcat/mcatobj/mcatobj_build_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/mcatrules/mcat_fields.h"
#include "qvtcat/mcatrules/mcat_rule_macros.h"
#include "qvtcat/mcatrules/mcat_rule_parse.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"
#include "qvtcat/tlp/language_pkg.h"
#include "qvtcat/tlp/language_pkg_context.h"
#include "qvtcat/tests/language_pkg_test_support.h"
#include "qvtest/qv_test_support.h"
#include "qvuni/case_mapping.h"
#include "zade/dt_engine.h"
#include "zade/hash_string.h"

namespace {

// NONE marks table lines that the parser must refuse; kind() never returns it.
enum Kind { NONE, PLAIN, NEGATIVE, MIN, BOOLEAN };

// One parse result and its scratch strings, reused for every line as the build does.
struct LineParser {
    // These strings keep their contents between calls, so a test that parses several lines also
    // checks that nothing of the previous line shows in the next result.
    parse_mcatobj_result *result = init_parse_mcatobj_result();
    d_string *line = init_d_string(64);
    d_string *id = init_d_string(16);
    d_string *names = init_d_string(16);
    ~LineParser()
    {
        free_parse_mcatobj_result(result);
        free_d_string(line);
        free_d_string(id);
        free_d_string(names);
    }
    int parse(const std::string &text, mcat_concept_info *concepts = nullptr, const case_mapping *cases = nullptr,
              const uni_punc_mapping *punctuation = nullptr)
    {
        // The parser rewrites this buffer in place, which is why normalised() reads the line back
        // from it. A later parse overwrites both the line and the result, so callers must read
        // what they need first.
        memcpy_d_string(line, text.data(), text.size());
        return parse_mcatobj_line(result, line, id, cases, concepts, names, punctuation);
    }
    std::string normalised() const { return get_buff_d_string(line); }
    std::string rule() const { return get_buff_d_string(result->boolean_rule); }
    Kind kind() const
    {
        // The order of the tests decides the kind when more than one flag is set: Boolean wins
        // over MIN, and MIN over negative.
        if (result->is_boolean)
            return BOOLEAN;
        if (result->is_min)
            return MIN;
        return result->is_negative ? NEGATIVE : PLAIN;
    }
    std::vector<std::string> terms() const
    {
        std::vector<std::string> v;
        // The terms lie one after another in a single buffer, each closed by a zero byte. For
        // "a","b" the first strlen is 3 with the quotes, so the pointer moves by 4 to reach the
        // second term. nb_terms bounds the walk, as nothing here looks for an end mark.
        const char *p = get_buff_d_string(result->terms);
        for (int32_t k = 0; k < result->nb_terms; ++k, p += strlen(p) + 1)
            v.emplace_back(p);
        return v;
    }
};

// Rows of kind NONE leave the remaining columns empty, since the test stops at the return value
// for them.
struct LineCase {
    const char *line;
    Kind kind;                  // NONE: not a category line
    int32_t id;
    const char *name;
    const char *normalised;     // the line after normalisation
    std::vector<std::string> terms;   // term-list bodies; the rule text for Boolean ones
};

// Only Boolean lines are folded to lower case: "Auto" keeps its capital in a term list and loses
// it inside (OR,...). Terms ending in _C, _L or _Q and references starting with "@" keep their
// case. A colon code is decoded in the category name but stays as written in the normalised line,
// and a negative line's terms are listed without their minus sign.
const LineCase kLines[] = {
    {"12:Cars:\"Auto\",\"Sedan\"", PLAIN, 12, "Cars", "12:Cars:\"Auto\",\"Sedan\"", {"\"Auto\"", "\"Sedan\""}},
    {"12:Cars:(OR,\"Auto\",\"Sedan_C\",\"@Trucks\")", BOOLEAN, 12, "Cars",
     "12:Cars:(OR,\"auto\",\"Sedan_C\",\"@Trucks\")", {"(OR,\"auto\",\"Sedan_C\",\"@Trucks\")"}},
    {"12:Cars:(AND,_title:\"Fast Car\",\"X\")", BOOLEAN, 12, "Cars", "12:Cars:(AND,_title:\"fast car\",\"x\")",
     {"(AND,_title:\"fast car\",\"x\")"}},
    {"12:Cars:\"a\", \"b\"", NONE, 0, "", "", {}},
    {"x12:Cars:\"a\"", NONE, 0, "", "", {}},
    {"12:Cars", NONE, 0, "", "", {}},
    {"", NONE, 0, "", "", {}},
    {"# 12:Cars:\"a\"", NONE, 0, "", "", {}},
    {"7:X:\"open", NONE, 0, "", "", {}},
    {"7:X:_title", NONE, 0, "", "", {}},
    {"7:X:\"a\",", NONE, 0, "", "", {}},
    {"7:X:\"a\"\"b\"", NONE, 0, "", "", {}},
    {"7:X:MIN_2", NONE, 0, "", "", {}},
    {"7:X:MIN_2,", NONE, 0, "", "", {}},
    {"99999999999:X:\"a\"", NONE, 0, "", "", {}},
    {":Cars:\"a\"", PLAIN, 0, "Cars", ":Cars:\"a\"", {"\"a\""}},
    {"7:X:", PLAIN, 7, "X", "7:X:", {}},
    {"5:Sales__QV_COLON__Europe:\"x\"", PLAIN, 5, "Sales:Europe", "5:Sales__QV_COLON__Europe:\"x\"", {"\"x\""}},
    {"7:Sports:MIN_2,\"match\",_title:\"League\",\"cup\"", MIN, 7, "Sports",
     "7:Sports:MIN_2,\"match\",_title:\"League\",\"cup\"", {"\"match\"", "_title:\"League\"", "\"cup\""}},
    {"7:Sports:-\"chess\",-\"go\",\"x\"", NEGATIVE, 7, "Sports", "7:Sports:-\"chess\",-\"go\",\"x\"",
     {"\"chess\"", "\"go\"", "\"x\""}},
    {"7:X:\"say \\\"hi\\\"\"", PLAIN, 7, "X", "7:X:\"say \\\"hi\\\"\"", {"\"say \\\"hi\\\"\""}},
    // Latin-1 capitals in UTF-8 fold without a case mapping; "_Q" keeps its Q.
    {"1:X:(AND,\"\xC3\x9C" "BER\",\"Foo_Q\")", BOOLEAN, 1, "X", "1:X:(AND,\"\xC3\xBC" "ber\",\"foo_Q\")",
     {"(AND,\"\xC3\xBC" "ber\",\"foo_Q\")"}},
    // A numeric comparison ends its field: the next term still folds.
    {"1:X:(AND,_price>10,\"Foo\")", BOOLEAN, 1, "X", "1:X:(AND,_price>10,\"foo\")", {"(AND,_price>10,\"foo\")"}},
    // An XPath name may hold "<" and ">": its own ':' ends it, so its term still folds.
    {"1:X:(AND,_/doc/p[@n>1]:\"Foo\",\"Bar\")", BOOLEAN, 1, "X", "1:X:(AND,_/doc/p[@n>1]:\"foo\",\"bar\")",
     {"(AND,_/doc/p[@n>1]:\"foo\",\"bar\")"}},
    // Term metadata "1..." after a term is no field-existence term: later terms still fold.
    {"1:X:(AND,\"A\":12:,\"B\",_t:\"C\")", BOOLEAN, 1, "X", "1:X:(AND,\"a\":12:,\"b\",_t:\"c\")",
     {"(AND,\"a\":12:,\"b\",_t:\"c\")"}},
    {"1:X:(AND,_title\\lang=\"EN\":\"Foo\",\"Bar_L\")", BOOLEAN, 1, "X",
     "1:X:(AND,_title\\lang=\"EN\":\"foo\",\"Bar_L\")", {"(AND,_title\\lang=\"EN\":\"foo\",\"Bar_L\")"}},
    {"1:X:(AND[0.5],_title:1,\"A\")", BOOLEAN, 1, "X", "1:X:(AND[0.5],_title:1,\"a\")",
     {"(AND[0.5],_title:1,\"a\")"}},
};

TEST(McatobjLine, ParsesAndNormalisesEachKindOfLine)
{
    // Installed before the first parse so that it collects the messages of the whole table, which
    // are counted at the end.
    qv_test::ErrorRecorder errors;
    LineParser p;
    for (const LineCase &c : kLines) {
        SCOPED_TRACE(c.line);
        const int got = p.parse(c.line);
        // A fatal check, because after a refused line the result fields read below would not
        // describe this row.
        ASSERT_EQ(got, c.kind == NONE ? 0 : 1);
        if (c.kind == NONE)
            continue;
        EXPECT_EQ(p.kind(), c.kind);
        EXPECT_EQ(p.result->category_id, c.id);
        EXPECT_STREQ(get_buff_d_string(p.result->category_name), c.name);
        EXPECT_EQ(p.normalised(), c.normalised);
        // A Boolean line has no term list to compare, so its whole rule text is wrapped as a
        // single element to fit the same column.
        if (c.kind == BOOLEAN)
            EXPECT_EQ(std::vector<std::string>{p.rule()}, c.terms);
        else
            EXPECT_EQ(p.terms(), c.terms);
        EXPECT_EQ(p.result->has_threshold, 0);
    }
    ASSERT_EQ(p.parse("7:Sports:MIN_2,\"a\",\"b\""), 1);
    // The minimum is kept as text, not as a number, and without its "MIN_" prefix.
    EXPECT_STREQ(get_buff_d_string(p.result->min_count), "2");
    // Only the id past 32 bits is reported; the other lines are passed over quietly.
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_EQ(errors.last(), "Category id out of range: 99999999999:X:\"a\"\n");
}

TEST(McatobjLine, AnchorsTermsAtFieldEndsExceptLiteralOnes)
{
    // A "^" opening a term turns into two marker bytes and a space, and a "$" closing it into a
    // space and the same two bytes in reverse order. The space keeps the marker a separate word
    // from the term. Inside a term, as in "a^b", both characters are ordinary text. The last row
    // checks that an empty term, with no first or last character to look at, passes through
    // unchanged.
    struct Case {
        const char *line, *rule;
    } const cases[] = {
        {"1:X:(AND,\"^New York$\")", "(AND,\"\xBC\xBD new york \xBD\xBC\")"},
        {"1:X:(AND,\"a^b\",\"a$b\")", "(AND,\"a^b\",\"a$b\")"},
        {"1:X:(AND,_title:\"^x\",\"y$\")", "(AND,_title:\"\xBC\xBD x\",\"y \xBD\xBC\")"},
        // Per term: a literal term keeps its anchors as characters, the others get anchors
        // whichever term comes last.
        {"1:X:(AND,\"^a\",\"^b_L\")", "(AND,\"\xBC\xBD a\",\"^b_L\")"},
        {"1:X:(AND,\"^a_L\",\"b$\")", "(AND,\"^a_L\",\"b \xBD\xBC\")"},
        {"1:X:(AND,\"a\",\"\")", "(AND,\"a\",\"\")"},
    };
    LineParser p;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(p.parse(c.line), 1);
        EXPECT_EQ(p.rule(), c.rule);
    }
}

TEST(McatobjLine, ReplacesConceptLabelsByRegisteredNumbers)
{
    // The index already knows "place" as 5, while the registry hands out new numbers from 17. The
    // two ranges make it visible in the rule whether a label was looked up or newly registered.
    hash_string *index = init_hash_string(64, 1);
    add_elt_hash_string(index, "place", 5);
    mcat_concept_info *concepts = init_mcat_concept_info(index, 17);
    LineParser p;
    ASSERT_EQ(p.parse("9:X:(AND,\"a\"):person:", concepts), 1);
    EXPECT_EQ(p.rule(), "(AND,\"a\"):17:");
    // "person" gets 17 again from the line before, "org" is new and takes 18, and "place" comes
    // from the index as 5. Only the first label after a term is replaced, so "lbl" stays as text.
    ASSERT_EQ(p.parse("9:X:(AND,\"a\":org:lbl:,(OR,\"b\"):person:):place", concepts), 1);
    EXPECT_EQ(p.rule(), "(AND,\"a\":18:lbl:,(OR,\"b\"):17:):5");
    // A number is already a concept number; the field of an attribute is no label.
    ASSERT_EQ(p.parse("9:X:(AND,\"a\":12:,_t\\l=\"en\":\"b\")", concepts), 1);
    EXPECT_EQ(p.rule(), "(AND,\"a\":12:,_t\\l=\"en\":\"b\")");
    // "person" and "org" were registered; "place" was found in the index and adds no entry. Two
    // numbers handed out from 17 leave 19 as the next one.
    EXPECT_EQ(concepts->nb_entries, 2u);
    EXPECT_EQ(concepts->next_concept_number, 19u);
    EXPECT_STREQ(get_at_d_strings(nullptr, concepts->entry_names, 1), "org");
    EXPECT_EQ(get_at_dl_tab(concepts->entry_numbers, 1), 18);
    // A new label is written to the index as well as to the registry, so later lookups through
    // either give the same number.
    EXPECT_EQ(get_info_hash_string("org", index), 18u);

    // With no registry to number it, the label is replaced by the fixed value 100000000 and the
    // line is still accepted.
    ASSERT_EQ(p.parse("9:X:(AND,\"a\"):person:"), 1);
    EXPECT_EQ(p.rule(), "(AND,\"a\"):100000000:");
    // Without an index the registry's own entries are searched.
    mcat_concept_info *bare = init_mcat_concept_info(nullptr, 3);
    ASSERT_EQ(p.parse("9:X:(AND,\"a\":x:,\"b\":x:,\"c\":y:)", bare), 1);
    // Both uses of "x" share 3, which shows that the second one was found among the entries and
    // not registered again.
    EXPECT_EQ(p.rule(), "(AND,\"a\":3:,\"b\":3:,\"c\":4:)");
    rm_mcat_concept_info(bare, 0);
    rm_mcat_concept_info(concepts, 0);
    // Removing the registry leaves the index alone, so the test frees it separately, and after the
    // registry that was using it.
    free_hash_string(index);
}

TEST(McatobjLine, RefusesAttributeWithoutQuotedValue)
{
    LineParser p;
    // What follows "=" must open with a quote; here it is a bare word, and the whole line is
    // refused.
    EXPECT_EQ(p.parse("1:X:(AND,_t\\lang=en:\"a\")"), 0);
    EXPECT_EQ(p.parse("1:X:(AND,_t\\lang=\"en:\"a\")"), 1);   // the value runs to the next quote
}

TEST(McatobjLine, FindsThresholdMarkerThatFoldingLowers)
{
    LineParser p;
    // The marker sits in a quoted term of a Boolean line, whose capitals are folded. Its flag has
    // to be set all the same, even from a nested operand.
    ASSERT_EQ(p.parse("3:T:(AND,\"a\",(OR,\"zqxTHRESHOLDzqx\"))"), 1);
    EXPECT_EQ(p.result->has_threshold, 1);
    // The same parser takes a line without the marker, so the flag must be reset on each parse and
    // not only ever set.
    ASSERT_EQ(p.parse("3:T:(AND,\"a\")"), 1);
    EXPECT_EQ(p.result->has_threshold, 0);
}

TEST(McatobjLine, RefusesNearLinesAloud)
{
    qv_test::ErrorRecorder errors;
    LineParser p;
    EXPECT_EQ(p.parse("4:Near:NEAR5,\"a\",\"b\""), 0);
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_EQ(errors.raised()[0].code, QV_ERR_ERROR);
    EXPECT_EQ(errors.last(), "NEAR lines are not supported: 4:Near:NEAR5,\"a\",\"b\"\n");
    // The distance is filled in although the line was refused, and like the MIN count it is text.
    EXPECT_STREQ(get_buff_d_string(p.result->near_distance), "5");

    // A hand-made NEAR result is refused by the lineset too.
    lineset_mcatobj *set = init_lineset_mcatobj();
    // Since the parser already refuses such lines, the flag is set by hand to reach the lineset's
    // own check. That check must report a second error and leave all the counters at zero.
    p.result->is_near = 1;
    EXPECT_EQ(add_lineset_mcatobj(set, p.result), 0);
    EXPECT_EQ(errors.count(), 2u);
    EXPECT_EQ(set->nb_plain_lines + set->nb_min_lines + set->nb_negative_terms, 0u);
    free_lineset_mcatobj(set);
}

TEST(McatobjLine, FoldsThroughCaseAndPunctuationMappings)
{
    case_mapping *cases = init_case_mapping();
    uni_punc_mapping *punctuation = init_uni_punc_mapping();
    // Only "A" is mapped and "B" is not, so "AB" must come out as "aB". This shows that a given
    // case mapping replaces the built-in folding instead of adding to it.
    set_at_dl_tab(cases->lower, 'A', 'a');
    set_at_dl_tab(cases->lower, 0x0416, 0x0436);   // Cyrillic Zhe
    // The quotation mark takes three bytes in UTF-8 and its replacement one, so the folded line is
    // shorter than the original and the text after it has to move up.
    set_at_dl_tab(punctuation->map, 0x2019, '\'');
    LineParser p;
    ASSERT_EQ(p.parse("1:X:(AND,\"AB\xD0\x96\xE2\x80\x99s\")", nullptr, cases, punctuation), 1);
    EXPECT_EQ(p.rule(), "(AND,\"aB\xD0\xB6's\")");
    rm_case_mapping(cases, 0);
    rm_uni_punc_mapping(punctuation, 0);
}

// ---------------------------------------------------------------- combination

// The rule of one category's lines, "" when they yield none; every rule must parse.
std::string combine(const std::vector<std::string> &lines, int *macro = nullptr)
{
    LineParser p;
    lineset_mcatobj *set = init_lineset_mcatobj();
    for (const std::string &line : lines) {
        // One result object serves every line, so the lineset has to keep what it needs before the
        // next parse overwrites it.
        EXPECT_EQ(p.parse(line), 1) << line;
        EXPECT_EQ(add_lineset_mcatobj(set, p.result), 1) << line;
    }
    d_string *rule = init_d_string(64);
    // Neither 0 nor 1, so a caller that asks for the flag can tell when the combination never set
    // it.
    int flag = -1;
    const int made = combine_lineset_mcatobj(rule, set, &flag);
    std::string out = made ? get_buff_d_string(rule) : "";
    if (macro != nullptr)
        *macro = flag;
    free_d_string(rule);
    free_lineset_mcatobj(set);
    // An empty category gives no rule, and there is then nothing for the rule parser to accept.
    if (made) {
        mcat_rule_parse_context *cx = init_mcat_rule_parse_context();
        mcat_field_manager *fields = init_field_manager();
        mcat_rule_macros *macros = init_mcat_rule_macros();
        cx->fields = fields;
        cx->macros = macros;
        const std::string line = "R0:" + out;
        // The context only points at the text, so the string must outlive the parse. The fields
        // and macros are likewise released on their own after the context is freed.
        cx->text = line.c_str();
        EXPECT_EQ(parse_rule_mcatrules(cx), 1) << line << ": " << get_buff_d_string(cx->message);
        free_mcat_rule_parse_context(cx);
        rm_mcat_field_manager(fields, 0);
        rm_mcat_rule_macros(macros, 0);
    }
    return out;
}

TEST(McatobjCombine, BuildsTheRuleOfEachShapeOfCategory)
{
    // Terms of one plain line are joined by AND, and the lines themselves by OR, with plain lines
    // ahead of MIN lines. Each negative term becomes its own NOT under an outer AND: after the
    // positive part when there are plain lines, before it when there are only MIN lines. A lone
    // term is wrapped as (OR,"rain") so that the result is still an expression. Negative terms
    // alone select nothing and yield no rule.
    struct Case {
        std::vector<std::string> lines;
        const char *rule;
    } const cases[] = {
        {{"7:Sports:\"football\",\"goal\"", "7:Sports:MIN_2,\"match\",\"league\",\"cup\"", "7:Sports:-\"chess\""},
         "(AND,(OR,(AND,\"football\",\"goal\"),(MIN_2,\"match\",\"league\",\"cup\")),(NOT,\"chess\"))"},
        {{"8:Weather:\"rain\""}, "(OR,\"rain\")"},
        {{}, ""},
        {{"1:X:-\"a\"", "1:X:-\"b\""}, ""},
        {{"1:X:"}, ""},
        {{"1:X:MIN_1,\"a\",\"b\""}, "(MIN_1,\"a\",\"b\")"},
        {{"1:X:MIN_1,\"a\"", "1:X:MIN_2,\"b\",\"c\""}, "(OR,(MIN_1,\"a\"),(MIN_2,\"b\",\"c\"))"},
        {{"1:X:\"a\",_title:\"b\""}, "(AND,\"a\",_title:\"b\")"},
        {{"1:X:\"a\"", "1:X:MIN_1,\"b\""}, "(OR,\"a\",(MIN_1,\"b\"))"},
        {{"1:X:\"a\"", "1:X:\"b\",\"c\"", "1:X:MIN_1,\"d\""}, "(OR,\"a\",(AND,\"b\",\"c\"),(MIN_1,\"d\"))"},
        {{"1:X:-\"n\"", "1:X:MIN_1,\"a\""}, "(AND,(NOT,\"n\"),(MIN_1,\"a\"))"},
        {{"1:X:-\"n\",-\"o\"", "1:X:MIN_1,\"a\"", "1:X:MIN_1,\"b\""},
         "(AND,(NOT,\"n\"),(NOT,\"o\"),(OR,(MIN_1,\"a\"),(MIN_1,\"b\")))"},
        {{"1:X:\"a\"", "1:X:-\"n\""}, "(AND,\"a\",(NOT,\"n\"))"},
        {{"1:X:\"a\",\"b\"", "1:X:-\"n\""}, "(AND,(AND,\"a\",\"b\"),(NOT,\"n\"))"},
        {{"1:X:\"a\"", "1:X:MIN_1,\"b\"", "1:X:-\"n\""}, "(AND,(OR,\"a\",(MIN_1,\"b\")),(NOT,\"n\"))"},
        {{"1:X:\"a\"", "1:X:\"b\"", "1:X:-\"n\""}, "(AND,(OR,\"a\",\"b\"),(NOT,\"n\"))"},
        // An empty plain line adds no empty operand.
        {{"1:X:\"a\"", "1:X:", "1:X:\"b\""}, "(OR,\"a\",\"b\")"},
        // The last Boolean line wins over every other line.
        {{"1:X:\"a\"", "1:X:(AND,\"B\")", "1:X:(OR,\"C\")", "1:X:-\"n\""}, "(OR,\"c\")"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rule);
        EXPECT_EQ(combine(c.lines), c.rule);
    }
}

TEST(McatobjCombine, FlagsBooleanRulesThatUseMacros)
{
    int macro = -1;
    // The reference keeps its capital through the folding, as "@Cars" must still name the same
    // macro afterwards.
    EXPECT_EQ(combine({"1:X:(AND,_tmac:\"@Cars\",\"x\")"}, &macro), "(AND,_tmac:\"@Cars\",\"x\")");
    EXPECT_EQ(macro, 1);
    // Here "_tmac:" is part of a quoted term on a plain line, not a field, so it must not raise
    // the flag.
    combine({"1:X:\"_tmac:@a\""}, &macro);
    EXPECT_EQ(macro, 0);
}

TEST(McatobjCombine, ClearedLinesetServesTheNextCategory)
{
    LineParser p;
    lineset_mcatobj *set = init_lineset_mcatobj();
    d_string *rule = init_d_string(16);
    int macro = 0;
    // Fills every kind of list the lineset keeps. The next category is a single term, so anything
    // left from these lines would show up in its rule.
    for (const char *line : {"1:A:\"a\",\"b\",\"c\"", "1:A:\"d\"", "1:A:MIN_1,\"m\"", "1:A:-\"n\""}) {
        ASSERT_EQ(p.parse(line), 1);
        ASSERT_EQ(add_lineset_mcatobj(set, p.result), 1);
    }
    ASSERT_EQ(combine_lineset_mcatobj(rule, set, &macro), 1);
    clear_lineset_mcatobj(set);
    ASSERT_EQ(p.parse("2:B:\"x\""), 1);
    ASSERT_EQ(add_lineset_mcatobj(set, p.result), 1);
    ASSERT_EQ(combine_lineset_mcatobj(rule, set, &macro), 1);
    EXPECT_STREQ(get_buff_d_string(rule), "(OR,\"x\")");
    clear_lineset_mcatobj(set);
    // A cleared lineset behaves like a new one: there is nothing to combine and the return value
    // is 0.
    EXPECT_EQ(combine_lineset_mcatobj(rule, set, &macro), 0);
    free_d_string(rule);
    free_lineset_mcatobj(set);
}

// Every allocation of a category's parse, add and combine may fail: each run ends with the
// full rule or a failure value, never a crash or a leak.
TEST(McatobjCombine, SurvivesEachFailedAllocation)
{
    const char *lines[] = {"7:Sports:\"football\",\"goal\"", "7:Sports:MIN_2,\"match\",\"cup\"",
                           "7:Sports:-\"chess\"", "7:Sports:\"tennis\""};
    const std::string want =
        "(AND,(OR,(AND,\"football\",\"goal\"),\"tennis\",(MIN_2,\"match\",\"cup\")),(NOT,\"chess\"))";
    // Each round makes a later allocation fail. The loop ends at the first round in which none
    // failed, meaning nth has passed the number of allocations the work needs.
    for (uint64_t nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        bool complete = false, failed = false;
        {
            // Failures are injected only while this object lives, so the block keeps the checks
            // after it out of reach.
            qv_test::FailNthAllocation failing(nth);
            parse_mcatobj_result *result = init_parse_mcatobj_result();
            lineset_mcatobj *set = init_lineset_mcatobj();
            d_string *line = init_d_string(64), *rule = init_d_string(16);
            bool ok = result != nullptr && set != nullptr && line != nullptr && rule != nullptr;
            for (const char *text : lines)
                ok = ok && strcpy_d_string(line, text) == 1 &&
                     parse_mcatobj_line(result, line, nullptr, nullptr, nullptr, nullptr, nullptr) == 1 &&
                     add_lineset_mcatobj(set, result) == 1;
            int macro = 0;
            ok = ok && combine_lineset_mcatobj(rule, set, &macro) == 1;
            // A round may succeed even though an allocation failed, but the rule then has to be
            // the full one: a shortened rule reported as success is an error.
            if (ok) {
                EXPECT_STREQ(get_buff_d_string(rule), want.c_str());
            }
            complete = ok;
            // Runs on every path, including those where an init call returned null, so these calls
            // must accept null.
            free_d_string(line);
            free_d_string(rule);
            free_lineset_mcatobj(set);
            free_parse_mcatobj_result(result);
            // Has to be read before the block ends and the injecting object goes away.
            failed = failing.failed();
        }
        if (!failed) {
            // Without any failed allocation there is no excuse for an incomplete run, so the last
            // round must have produced the rule.
            EXPECT_TRUE(complete);
            break;
        }
    }
}

// ---------------------------------------------------------------- language expansion

struct Language {
    // The package and options files are written here by the constructor, so the directory has to
    // be set up before its body runs.
    qv_test::ScratchDir dir;
    language_pkg *pkg = nullptr;
    language_pkg_context *context = nullptr;
    language_pkg_mem_engine *engine = nullptr;
    dt_engine *pool = init_dt_engine();
    Language()
    {
        // Each package line gives a word and its forms with their tags. "lone" has a form without
        // a tag, and the last line has no colon, so loading has to cope with both.
        pkg = load_language_pkg(language_pkg_test::write_package(dir, "en.pkg",
                                                                 "run:run/V,runs/V,ran/V,running/N\n"
                                                                 "car:car/N,cars/N\nlone:lone\nno colon line\n")
                                    .c_str());
        context = load_txt_language_pkg_context(dir.write("en.ctx", "en:N,V\n").c_str());
        // Built from the loaded package, so it has to come after it.
        engine = init_language_pkg_mem_engine(pkg);
    }
    ~Language()
    {
        rm_language_pkg(pkg, 0);
        rm_language_pkg_context(context, 0);
        rm_language_pkg_mem_engine(engine, 0);
        rm_dt_engine(pool, 0);
    }
    std::string expand(const char *line)
    {
        // Starts smaller than most expanded lines, so the expansion also has to grow its output.
        d_string *out = init_d_string(16);
        EXPECT_EQ(expand_macros_mcatobj(out, line, pkg, context, engine, pool), 1);
        std::string s = get_buff_d_string(out);
        free_d_string(out);
        return s;
    }
};

TEST(McatobjExpand, RewritesFieldTermsOnly)
{
    Language lang;
    // The constructor cannot report a failed load itself, so the test stops here before using the
    // package.
    ASSERT_NE(lang.pkg, nullptr);
    // "run@V" keeps the forms tagged V, so "running", tagged N, is left out, while a bare "@"
    // takes every form. In "red car@N" only the last word varies and "red" is repeated in each
    // form. A field compared by "=" becomes a term anchored at both ends. The final unfielded term
    // contains "_b:" inside its quotes, which must not be taken for the start of a field.
    struct Case {
        const char *line, *expanded;
    } const cases[] = {
        {"1:X:(AND,_body:\"run@V\")", "1:X:(AND,(OR,_body:\"run\",_body:\"runs\",_body:\"ran\"))"},
        {"1:X:(AND,_body:\"red car@N\",\"x\")", "1:X:(AND,(OR,_body:\"red car\",_body:\"red cars\"),\"x\")"},
        {"1:X:(AND,_body:\"run@\")",
         "1:X:(AND,(OR,_body:\"run\",_body:\"runs\",_body:\"ran\",_body:\"running\"))"},
        // With fewer than two forms the tag still goes.
        {"1:X:(AND,_body:\"lone@N\",_body:\"zzz@V\")", "1:X:(AND,_body:\"lone\",_body:\"zzz\")"},
        {"1:X:(AND,_title:\"^new york$\")", "1:X:(AND,_title:\"\xBC\xBD new york \xBD\xBC\")"},
        {"1:X:(AND,_title:\"york$_C\")", "1:X:(AND,_title:\"york \xBD\xBC_C\")"},
        {"1:X:(AND,_title=\"Main Page\")", "1:X:(AND,_title:\"\xBC\xBD Main Page \xBD\xBC\")"},
        {"1:X:(AND,_price>=10,_title:1,_a\\l=\"en\":\"x\")", "1:X:(AND,_price>=10,_title:1,_a\\l=\"en\":\"x\")"},
        // Macro references, literal terms and unfielded terms stay as written.
        {"1:X:(AND,_tmac:\"@Nancy\",_b:\"^run@V_L\",\"run@V\",\"a,_b:x\")",
         "1:X:(AND,_tmac:\"@Nancy\",_b:\"^run@V_L\",\"run@V\",\"a,_b:x\")"},
        {"no colons here", "no colons here"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(lang.expand(c.line), c.expanded);
    }
}

TEST(McatobjExpand, ExpandedLineCombinesIntoParsableRule)
{
    Language lang;
    const std::string line = lang.expand("1:X:(AND,_body:\"Run@V\",_body:\"car@N\")");
    // The package looks words up lower-cased: "Run" has the forms of run.
    EXPECT_EQ(line, "1:X:(AND,(OR,_body:\"run\",_body:\"runs\",_body:\"ran\"),(OR,_body:\"car\",_body:\"cars\"))");
    // Feeding the expansion back through parsing and combining shows that the nested OR groups
    // survive both, and combine() also runs the rule parser on the result.
    EXPECT_EQ(combine({line}), "(AND,(OR,_body:\"run\",_body:\"runs\",_body:\"ran\"),(OR,_body:\"car\",_body:\"cars\"))");
}

TEST(LanguagePkg, ReportsMissingPackageAndKeepsEmptyOptions)
{
    qv_test::ErrorRecorder errors;
    // A missing package gives null and a message, while a missing options file still gives an
    // object, one that lists no languages. Callers have to check the first for null.
    EXPECT_EQ(load_language_pkg("/nonexistent/x.pkg"), nullptr);
    EXPECT_EQ(errors.last(), "/nonexistent/x.pkg: cannot open file\n");
    language_pkg_context *context = load_txt_language_pkg_context("/nonexistent/x.ctx");
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->nb_languages, 0);
    rm_language_pkg_context(context, 0);
}

// A package cut short by a failed allocation would expand rules with words missing.
TEST(LanguagePkg, LoadGivesWholePackageOrNoneUnderFailedAllocations)
{
    qv_test::ScratchDir dir;
    // "other" has no tag: no prefix takes it.
    const std::string path =
        language_pkg_test::write_package(dir, "en.pkg", "run:run/V,ran/V\ncar:car/N,cars/N\nrun:other\n");
    // Allocated outside the injected failures, so that the countdown applies to loading alone.
    d_string *forms = init_d_string(16);
    ASSERT_NE(forms, nullptr);
    for (uint64_t nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        bool failed = false;
        language_pkg *pkg = nullptr;
        {
            qv_test::FailNthAllocation failing(nth);
            pkg = load_language_pkg(path.c_str());
            failed = failing.failed();
        }
        if (pkg != nullptr) {
            // With these tag names set, "run" counts run/V and ran/V but not the untagged "other",
            // which makes 2, and "car" has its two N forms. A line or form lost during loading
            // would lower one of the counts.
            add_tags_language_pkg(pkg, "Nouns, Verbs");
            EXPECT_EQ(generate_morpho_equivalent_language_pkg(forms, "run", nullptr, pkg, nullptr), 2u);
            EXPECT_EQ(generate_morpho_equivalent_language_pkg(forms, "car", nullptr, pkg, nullptr), 2u);
            rm_language_pkg(pkg, 0);
        } else {
            // The file is present and well formed, so a failed allocation is the only acceptable
            // reason for getting no package.
            EXPECT_TRUE(failed);
        }
        if (!failed)
            break;
    }
    free_d_string(forms);
}

TEST(McatobjLine, DecodesEveryColonCodeOfANameOnce)
{
    // Neighbouring codes must each be decoded: 24 characters give "::". In the next row the code
    // in the middle becomes a colon, and the pieces on either side of it stay as ordinary text.
    const struct {
        const char *written, *name;
    } cases[] = {
        {"Sales", "Sales"},
        {"a__QV_COLON__b__QV_COLON__c", "a:b:c"},
        {"__QV_COLON____QV_COLON__", "::"},
        {"__QV___QV_COLON__COLON__", "__QV_:COLON__"},   // no new code formed across a decoded one
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(decode_name_mcatobj(c.written), c.name) << c.written;
}

}   // namespace
