/*
 * Checks the reader of reference facts and the comparison of a result against such facts. Texts go
 * in through load_from_string_lei_ref and are observed through the count, predicate, argument and
 * XML getters, which the helper struct wraps so that a test can compare whole argument vectors.
 * The comparison test writes a reference file instead, builds a result with the Facts fixture and
 * captures the report in a memory stream. Each test builds its own objects, so no state passes
 * from one to the next.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvtcat/lei/lei_ref.h"
#include "qvtcat/lei/lei_result.h"
#include "qvtcat/tests/lei_result_fixture.h"
#include "qvtest/qv_test_support.h"

namespace {

using lei_result_test::Facts;
using lei_result_test::kMeets;
using lei_result_test::kWorksFor;

// Owns one reference and one string buffer for the length of a scope. Copying is deleted because a
// copy would release both pointers a second time.
struct Ref {
    lei_ref *r = init_lei_ref();
    d_string *xml = init_d_string(64);
    ~Ref()
    {
        free_d_string(xml);
        rm_lei_ref(r, 0);
    }
    Ref() = default;
    Ref(const Ref &) = delete;
    Ref &operator=(const Ref &) = delete;
    // Returns a copy, since the xml buffer is written again by the next call.
    std::string fact_xml(uint32_t fact)
    {
        EXPECT_EQ(get_fact_xml_lei_ref(xml, fact, r), 1);
        return get_buff_d_string(xml);
    }
    std::vector<std::string> args(uint32_t fact)
    {
        uint32_t n = 0;
        std::vector<std::string> out;
        if (get_fact_predicate_lei_ref(&n, fact, r) == nullptr)
            return out;
        for (uint32_t i = 0; i < n; i++) {
            const char *s = get_arg_string_lei_ref(fact, i, r);
            out.push_back(s != nullptr ? s : "<none>");
        }
        return out;
    }
};

TEST(LeiRef, ReadsFactsSkippingOtherTags)
{
    Ref ref;
    // The highest position given is 2, so the fact counts 3 positions and position 1 has no
    // string. The unknown tags stand both around the facts and inside one.
    const char *text = "<doc><FACT predicate=\"meets\">\n<note>x</note>"
                       "<ARG argpos=0 concept=\"\">john</ARG>\n<ARG argpos=2 concept=\"\">friday</ARG>\n"
                       "</FACT>\n<FACT predicate=\"works_for\"></FACT></doc>";
    EXPECT_EQ(load_from_string_lei_ref(ref.r, text), 1);
    ASSERT_EQ(get_nb_facts_lei_ref(ref.r), 2u);
    uint32_t n = 0;
    EXPECT_STREQ(get_fact_predicate_lei_ref(&n, 0, ref.r), "meets");
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(ref.args(0), (std::vector<std::string>{"john", "<none>", "friday"}));
    EXPECT_STREQ(get_fact_predicate_lei_ref(&n, 1, ref.r), "works_for");
    EXPECT_EQ(n, 0u);
    // Two facts have the indices 0 and 1, so 2 is the first one out of range; the same holds for
    // argument 3 of a fact with 3 positions.
    EXPECT_EQ(get_fact_predicate_lei_ref(&n, 2, ref.r), nullptr);
    EXPECT_EQ(get_arg_string_lei_ref(0, 3, ref.r), nullptr);
    EXPECT_EQ(ref.fact_xml(0), "<FACT predicate=\"meets\">\n<ARG argpos=0 concept=\"\">john</ARG>\n"
                               "<ARG argpos=1 concept=\"\"></ARG>\n<ARG argpos=2 concept=\"\">friday</ARG>\n"
                               "</FACT>\n");
    EXPECT_EQ(get_fact_xml_lei_ref(ref.xml, 2, ref.r), 0);
}

TEST(LeiRef, WrittenXmlReadsBackUnchanged)
{
    Ref ref;
    ASSERT_EQ(load_from_string_lei_ref(ref.r, "<FACT predicate=\"a&amp;b\"><ARG argpos=1 concept=\"\">"
                                              "x &lt;y&gt; &amp; &quot;z&quot; &apos;w&apos;</ARG></FACT>"),
              1);
    // The count pointer may be null when just the name is wanted. Entities are decoded in the
    // predicate name as well as in the argument text.
    EXPECT_STREQ(get_fact_predicate_lei_ref(nullptr, 0, ref.r), "a&b");
    EXPECT_EQ(ref.args(0), (std::vector<std::string>{"<none>", "x <y> & \"z\" 'w'"}));
    const std::string written = ref.fact_xml(0);
    Ref back;
    ASSERT_EQ(load_from_string_lei_ref(back.r, written.c_str()), 1);
    ASSERT_EQ(get_nb_facts_lei_ref(back.r), 1u);
    EXPECT_STREQ(get_fact_predicate_lei_ref(nullptr, 0, back.r), "a&b");
    // the position without string is written empty and reads back as given
    EXPECT_EQ(back.args(0), (std::vector<std::string>{"", "x <y> & \"z\" 'w'"}));
    // A missing string and an empty one give the same XML, so the second writing equals the first
    // although the arguments read back differently.
    EXPECT_EQ(back.fact_xml(0), written);
}

struct Case {
    std::string text;
    int ok;
    uint32_t facts;
};

TEST(LeiRef, FormatErrorsKeepTheFactsBefore)
{
    // Rows that start with f have one whole fact in front. Their expected count of 1 shows that
    // this fact stays and the unfinished one behind it is dropped, whether or not the load reports
    // an error.
    const char *fact = "<FACT predicate=\"p\"><ARG argpos=0 concept=\"\">v</ARG></FACT>";
    const std::string f = fact;
    // A text that ends right after the name or right after a complete ARG still loads with 1, yet
    // its open fact is not counted. The position 99999999999 is larger than 32 bits can hold, and
    // the load returns 0.
    const Case cases[] = {
        {"", 1, 0},
        {"no tags at all", 1, 0},
        {fact, 1, 1},
        {f + "<FACT predicate=\"q", 0, 1},                              // name without its quote
        {f + "<FACT predicate=\"q\"", 1, 1},                            // ends after the name
        {f + "<FACT predicate=\"q\"><ARG argpos=0 concept=\"\">v</ARG>", 1, 1},   // ends after an ARG
        {f + "<FACT predicate=\"q\">tail", 0, 1},                       // ends inside
        {f + "<FACT predicate=\"q\"><ARG argpos=0 concept=\"\"", 0, 1},   // no ">"
        {f + "<FACT predicate=\"q\"><ARG argpos=0>v</ARX></FACT>", 0, 1},  // no "</ARG>"
        {f + "<FACT predicate=\"q\"><ARG argpos=0>v", 0, 1},
        {f + "<FACT predicate=\"q\"><ARG argpos=99999999999>v</ARG></FACT>", 0, 1},
        {"<FACT predicate=\"q\"><ARG argpos=>v</ARG></FACT>", 1, 1},                // no digits: position 0
    };
    for (const Case &c : cases) {
        Ref ref;
        EXPECT_EQ(load_from_string_lei_ref(ref.r, c.text.c_str()), c.ok) << c.text;
        EXPECT_EQ(get_nb_facts_lei_ref(ref.r), c.facts) << c.text;
    }
    // reading again replaces what was read
    Ref ref;
    load_from_string_lei_ref(ref.r, (f + f).c_str());
    EXPECT_EQ(get_nb_facts_lei_ref(ref.r), 2u);
    // The count falls from 2 to 1, so a load does not append to the facts of the load before.
    load_from_string_lei_ref(ref.r, fact);
    EXPECT_EQ(get_nb_facts_lei_ref(ref.r), 1u);
}

TEST(LeiRef, CompareReportsOnlyMissingReferenceFacts)
{
    Facts f;
    const uint32_t works = add_fact_lei_result(f.result, kWorksFor, 0, 0, 3, f.engine, f.lattice());
    add_fact_arg_lei_result(f.result, works, 0, 0, 0, nullptr, 0, f.lattice());
    add_fact_arg_lei_result(f.result, works, 1, 3, 3, nullptr, 0, f.lattice());
    add_fact_lei_result(f.result, kMeets, 0, 0, 5, f.engine, f.lattice());   // not in the reference
    qv_test::ScratchDir dir;
    // The john/acme fact is found in the result. The mary/acme fact differs in one string, and the
    // last one lacks argument 0 where the result has "john", so both of these are reported.
    const std::string path = dir.write(
        "ref.xml", "<FACT predicate=\"works_for\"><ARG argpos=0 concept=\"\">john</ARG>"
                   "<ARG argpos=1 concept=\"\">acme</ARG></FACT>\n"
                   "<FACT predicate=\"works_for\"><ARG argpos=0 concept=\"\">mary</ARG>"
                   "<ARG argpos=1 concept=\"\">acme</ARG></FACT>\n"
                   "<FACT predicate=\"works_for\"><ARG argpos=1 concept=\"\">acme</ARG></FACT>\n");
    char *buffer = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&buffer, &size);
    EXPECT_EQ(compare_with_result_lei_ref(out, path.c_str(), f.result, f.engine), 1);
    // The stream sets buffer and size for good when it is closed, so they are read after this; the
    // buffer then belongs to the caller, who frees it.
    std::fclose(out);
    const std::string printed(buffer, size);
    std::free(buffer);
    EXPECT_EQ(printed, "MISSING FACT:\nXML:\n<FACT predicate=\"works_for\">\n<ARG argpos=0 concept=\"\">mary</ARG>\n"
                       "<ARG argpos=1 concept=\"\">acme</ARG>\n</FACT>\n\n"
                       "MISSING FACT:\nXML:\n<FACT predicate=\"works_for\">\n<ARG argpos=0 concept=\"\"></ARG>\n"
                       "<ARG argpos=1 concept=\"\">acme</ARG>\n</FACT>\n\n");
    qv_test::ErrorRecorder errors;
    out = open_memstream(&buffer, &size);
    EXPECT_EQ(compare_with_result_lei_ref(out, dir.at("absent.xml").c_str(), f.result, f.engine), 0);
    std::fclose(out);
    std::free(buffer);
    EXPECT_TRUE(errors.any_contains("Unable to open"));
}

TEST(LeiRef, UseCountRule)
{
    lei_ref *r = init_lei_ref();
    ASSERT_NE(r, nullptr);
    // Two uses are set by hand. Releasing with 3 leaves the count at 2; the two releases with 0
    // give up both uses, so r must not be read after them.
    r->count = 2;
    rm_lei_ref(r, 3);
    EXPECT_EQ(r->count, 2u);
    rm_lei_ref(r, 0);
    rm_lei_ref(r, 0);
    rm_lei_ref(nullptr, 0);
    clear_lei_ref(nullptr);
    EXPECT_EQ(get_nb_facts_lei_ref(nullptr), 0u);
}

}  // namespace
