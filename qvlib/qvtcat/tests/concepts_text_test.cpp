// Result text forms (clean strings, the line form, the record form) and the descriptor
// condition callback, alone and installed in tagged output.
#include "qvtcat/concepts/concepts_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvtcat/concepts/concepts_tagged.h"
#include "qvtcat/tests/concepts_filled_result.h"
#include "qvtest/qv_test_support.h"

namespace {

using concepts_filled::filled;

// Checks the written forms of results filled in by hand, so that no matcher has to run: cleaned
// strings, the line form, the record form and tagged text. Most tests set concepts by type,
// inclusive span and information, call a writer, and compare the whole output string. Output
// strings often start with old content, which a writer must replace and a condition that does not
// hold must leave alone. This helper takes the string by its length, so a NUL inside it would not
// hide the rest from a comparison.
std::string text_of(const d_string *s)
{
    return std::string(get_buff_d_string(s), last_c_d_string(s));
}

TEST(ConceptsText, CleanStringJoinsBreakRunsAndDropsTheLeadingOne)
{
    d_string *out = strdup_d_string("old");
    // A run of tabs and line ends becomes one space, so the two breaks in "New\t\nYork" leave a
    // single one. A run at the start vanishes, but one at the end still leaves its space.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"New\t\nYork", "New York"}, {"\t\r\nlead", "lead"}, {"end\n", "end "}, {"a\tb\rc", "a b c"}, {"", ""}};
    for (const auto &[in, expected] : cases) {
        clean_string_concepts_result(out, in.c_str());
        EXPECT_EQ(text_of(out), expected) << in;
    }
    free_d_string(out);
}

TEST(ConceptsText, LineFormCleansStringsAndWritesNullForNoInformation)
{
    filled f({"CITY", "ORG"});
    const std::string doc = "New\tYork ACME";
    // Spans count bytes of the document with inclusive ends: the tab in the first concept is byte
    // 3 of 0-7, and ACME is 9-12. Only the string is cleaned in the output; the tab in the
    // information "co\tx" stays.
    f.set(doc, {{0, 0, 7, ""}, {1, 9, 12, "co\tx"}});
    d_string *out = strdup_d_string("old");
    ASSERT_EQ(to_string_concepts_result(out, &f.extractor, &f.engine, &f.result), 1);
    EXPECT_EQ(text_of(out), "NB_RESULT=2\nSTRING=New York^TYPE=CITY^INFO=NULL^START=0^END=7^IS_RELATION=0"
                            "\nSTRING=ACME^TYPE=ORG^INFO=co\tx^START=9^END=12^IS_RELATION=0");
    const std::string cold = text_of(out);
    {
        // Allocations are numbered from 1 in the failure test below, so 0 refuses none and merely
        // counts them. The earlier call has already grown the buffers, so this one must allocate
        // nothing.
        qv_test::FailNthAllocation counting(0);
        ASSERT_EQ(to_string_concepts_result(out, &f.extractor, &f.engine, &f.result), 1);
        EXPECT_EQ(qv_test::alloc_calls(), 0u);
    }
    EXPECT_EQ(text_of(out), cold);
    f.set(doc, {});
    ASSERT_EQ(to_string_concepts_result(out, &f.extractor, &f.engine, &f.result), 1);
    EXPECT_EQ(text_of(out), "NB_RESULT=0");
    free_d_string(out);
}

TEST(ConceptsText, RecordFormGroupsByTypeAndInformation)
{
    filled f({"CITY", "ORG"});
    const std::string doc = "Paris ACME Paris";
    // The two Paris concepts share type and information, so they form one record with two matches
    // although ACME lies between them. Records follow the first appearance of each group.
    f.set(doc, {{0, 0, 4, ""}, {1, 6, 9, "co"}, {0, 11, 15, ""}});
    const std::string expected = "RECORD: 0\n\tTYPE: CITY\n\tINFO: \n\tNB_MATCHES: 2\n\tMATCH: 0-4\n\tMATCH: 11-15\n"
                                 "RECORD: 1\n\tTYPE: ORG\n\tINFO: co\n\tNB_MATCHES: 1\n\tMATCH: 6-9\nEND\n";
    d_string *out = strdup_d_string("old");
    // Null scratch is accepted here; passing the engine's pool instead lets later calls reuse its
    // memory.
    ASSERT_EQ(to_string_2_concepts_result(out, &f.extractor, &f.result, nullptr), 1);
    EXPECT_EQ(text_of(out), expected);
    // with the caller's scratch, warm: nothing allocated
    ASSERT_EQ(to_string_2_concepts_result(out, &f.extractor, &f.result, f.engine.pool), 1);
    {
        qv_test::FailNthAllocation counting(0);
        ASSERT_EQ(to_string_2_concepts_result(out, &f.extractor, &f.result, f.engine.pool), 1);
        EXPECT_EQ(qv_test::alloc_calls(), 0u);
    }
    EXPECT_EQ(text_of(out), expected);
    f.set(doc, {});
    ASSERT_EQ(to_string_2_concepts_result(out, &f.extractor, &f.result, nullptr), 1);
    EXPECT_EQ(text_of(out), "END\n");
    free_d_string(out);
}

// Every refused allocation of a record form ends the call: it fails or gives the full text,
// never a chain that leads back into itself (the table growth for a group's last concept
// refused). One group, of every size up to past the tables' first growth.
TEST(ConceptsText, RecordFormUnderFailingAllocations)
{
    filled f({"CITY", "ORG"});
    d_string *out = init_d_string(16);
    std::string doc;
    std::vector<concepts_filled::concept_def> defs;
    for (uint32_t count = 1; count <= 260; count++) {
        // The span is taken before the text is appended, so concept k, counted from 0, covers the
        // "ab" at 3k to 3k+1. Type and information are the same each time, which keeps all
        // concepts in one group.
        defs.push_back({0, static_cast<uint32_t>(doc.size()), static_cast<uint32_t>(doc.size() + 1), ""});
        doc += "ab ";
        f.set(doc, defs);
        ASSERT_EQ(to_string_2_concepts_result(out, &f.extractor, &f.result, nullptr), 1);
        const std::string expected = text_of(out);
        // Each round refuses one later allocation. The loop ends at the first number the call
        // never reaches, when nothing was refused and every allocation has had its turn.
        for (uint64_t nth = 1;; nth++) {
            int done = 0;
            bool failed = false;
            {
                qv_test::FailNthAllocation failing(nth);
                done = to_string_2_concepts_result(out, &f.extractor, &f.result, nullptr);
                failed = failing.failed();
            }
            // A call may succeed despite a refused allocation, but then its text must be complete;
            // a failed call's output is not looked at.
            if (done == 1) {
                EXPECT_EQ(text_of(out), expected) << count << " " << nth;
            }
            if (!failed)
                break;
        }
    }
    free_d_string(out);
}

// One condition and what it must give: the return value expected, and the text written when it
// holds.
struct condition_case {
    std::string condition;   // after "__COND:"
    std::string document;
    std::string span;        // the concept's text in the document ("" : span 0-0)
    int held;
    std::string value;
};

TEST(ConceptsText, DescriptorConditions)
{
    const std::string des = "<des>Sports; Economy</des><p>x</p>";
    const std::string headline = "<p>Paris</p><HEADLINE>Rome Paris</HEADLINE>";
    // Clauses are tried from left to right, and the first that holds gives the value after its
    // "@". With Sports and Economy both listed, Economy NOT Sports fails, so the second clause
    // supplies Games. In a quoted entry \c stands for a comma, which lets Arts,Culture match as
    // one entry. A clause starting with # asks whether the concept's span lies inside that
    // element: Rome at 22-25 does, the first Paris at 3-7 does not.
    const std::vector<condition_case> cases = {
        {"\"Economy\"@\"Business\";", des, "", 1, "Business"},
        {"\"Economy\"NOT\"Sports\"@\"X\";", des, "", 0, ""},
        {"\"Economy\"NOT\"Sports\"@\"X\";\"Sports\"@\"Games\";", des, "", 1, "Games"},
        {"\"Economy\"NOT\"Golf\"@\"NoGolf\";", des, "", 1, "NoGolf"},
        {"\"Economy\"AND\"Sports\"@\"Both\";", des, "", 1, "Both"},
        {"\"Economy\"AND\"Golf\"@\"X\";\"Economy\"@\"E\";", des, "", 1, "E"},
        {"\"Golf\"@\"G\";\"Economy\"@\"E\";", des, "", 1, "E"},
        {"\"Econ\"@\"E\";", des, "", 0, ""},   // whole descriptor entries only
        {"\"Economy\"\"E\";", des, "", 0, ""}, // neither "@", NOT nor AND
        {"\"Arts\\cCulture\"@\"A\";", "<mdes>Arts,Culture</mdes>", "", 1, "A"},
        {"\"Tech\"@\"T\";", "<des>Sports</des><mdes>Tech</mdes>", "", 1, "T"},
        {"\"Economy\"@\"E\";", "</des>Economy<des>", "", 0, ""},   // closing tag first: nothing
        {"\"Economy\"@\"Busi", des, "", 1, "Busi"},                // unclosed value: the rest
        {"\"Econ", des, "", 0, ""},
        {"#HEADLINE@\"Lead\";", headline, "Rome", 1, "Lead"},
        {"#HEADLINE@\"Lead\";", headline, "Paris", 0, ""},   // the first Paris, outside
        {"#HEADLINE@\"Lead\";\"Sports\"@\"S\";", "<des>Sports</des>", "", 1, "S"},
        {"#HEAD", headline, "Rome", 0, ""},
        {"", des, "", 0, ""},
    };
    d_string *out = init_d_string(16);
    for (const condition_case &c : cases) {
        SCOPED_TRACE(c.condition + " | " + c.document);
        const std::string info = "__COND:" + c.condition;
        // The first occurrence in the document is used, which is why the Paris case falls outside
        // the headline although the word appears in it too.
        const auto at = c.span.empty() ? 0 : static_cast<uint32_t>(c.document.find(c.span));
        const auto end = c.span.empty() ? 0 : static_cast<uint32_t>(at + c.span.size() - 1);
        // Refilled for each case, so a condition that does not hold can be seen to leave the
        // output untouched.
        strcpy_d_string(out, "kept");
        EXPECT_EQ(get_pqd_conditional_info_string(out, "T", "s", info.c_str(), 0, at, end, c.document.c_str(), 0),
                  c.held);
        EXPECT_EQ(text_of(out), c.held != 0 ? c.value : std::string("kept"));
    }
    // Information shorter than the condition prefix is answered with 0.
    EXPECT_EQ(get_pqd_conditional_info_string(out, "T", "s", "__CO", 0, 0, 0, des.c_str(), 0), 0);
    free_d_string(out);
}

TEST(ConceptsText, DescriptorConditionDecidesTaggedOutput)
{
    filled f({"CITY"});
    const std::string doc = "<des>Economy</des>Paris Rome";
    // Paris is 18-22 and Rome 24-27. The document lists Economy but not Sports, so only the
    // condition on Paris holds.
    f.set(doc, {{0, 18, 22, "__COND:\"Economy\"@\"Business\";"}, {0, 24, 27, "__COND:\"Sports\"@\"S\";"}});
    f.options.conditional_callback = get_pqd_conditional_info_string;
    d_string *out = init_d_string(16);
    text_process_concepts_result(out, doc.c_str(), &f.extractor, &f.options, &f.engine, &f.result);
    // The condition's value, Business, goes into the leading block, while the text keeps Paris
    // inside its tag. Rome, whose condition fails, gets neither a block line nor a tag.
    EXPECT_EQ(text_of(out), "\n<CITY>Business</CITY>\n<des>Economy</des><CITY>Paris</CITY> Rome");
    free_d_string(out);
}

}  // namespace

namespace {

// Stands in for the default inline tag and shows the arguments it is handed. %s stops at the first
// NUL, so only the first name and value are printed even when the count is 2.
void inline_with_arguments(d_string *out, const char *type, const char *, const char *, uint32_t, uint32_t, uint32_t,
                           int is_relation, uint32_t nb_args, const char *arg_names, const char *arg_values,
                           const char *, uint64_t)
{
    sprintf_d_string(out, "[%s %d %u %s=%s]", type, is_relation, nb_args, arg_names, arg_values);
}

// Relation arguments read from the match's analysis reach both text forms and the tags.
TEST(ConceptsText, RelationArgumentsInTheLineFormAndTheTags)
{
    filled f({"HIRE"});
    // Declaring the argument names makes HIRE a relation, which turns IS_RELATION to 1 and adds
    // the argument fields to the line form.
    f.add_relation("HIRE", "PERSON,COMPANY");
    const std::string doc = "Smith joined ACME";
    f.set(doc, {{0, 0, 16, "hired"}});
    // The analysis brackets each argument with its name, so PERSON yields Smith and COMPANY yields
    // ACME; "joined" stands outside both and is not reported.
    set_string_analysis_tx_result(f.result.tx_result, 0,
                                  "(*HIRE (*PERSON Smith *PERSON) joined (*COMPANY ACME *COMPANY) *HIRE)");
    d_string *out = init_d_string(16);
    ASSERT_EQ(to_string_concepts_result(out, &f.extractor, &f.engine, &f.result), 1);
    EXPECT_EQ(text_of(out), "NB_RESULT=1\nSTRING=Smith joined ACME^TYPE=HIRE^INFO=hired^START=0^END=16"
                            "^IS_RELATION=1^NB_ARGS=2^PERSON=Smith^COMPANY=ACME");
    text_process_concepts_result(out, doc.c_str(), &f.extractor, &f.options, &f.engine, &f.result);
    EXPECT_EQ(text_of(out), "\n<HIRE>hired (PERSON=Smith COMPANY=ACME)</HIRE>\n<HIRE>Smith joined ACME</HIRE>");
    // The callback replaces only the tag within the text; the leading block with its information
    // and arguments stays the same.
    f.options.default_inline_callback = inline_with_arguments;
    text_process_concepts_result(out, doc.c_str(), &f.extractor, &f.options, &f.engine, &f.result);
    EXPECT_EQ(text_of(out), "\n<HIRE>hired (PERSON=Smith COMPANY=ACME)</HIRE>\n[HIRE 1 2 PERSON=Smith]");
    free_d_string(out);
}

}  // namespace
