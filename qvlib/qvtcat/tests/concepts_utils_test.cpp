// Extraction utilities: the missing concepts of a second extractor, extraction from XML
// fields with the document written back, and the word-list information of a text.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvtest/qv_test_support.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_context.h"
#include "qvtcat/concepts/concepts_engine.h"
#include "qvtcat/concepts/concepts_result.h"
#include "qvtcat/concepts/concepts_utils.h"
#include "qvtcat/tests/concepts_test_support.h"
#include "zade/hash_string.h"

namespace {

using concepts_test::fixture;

// Compares what two extractors find in the same short texts, then tries the XML and word-list
// lookups on the same small lists. cities() knows towns only and cities_and_people() adds two
// people, so the second extractor finds more than the first. comparison holds both extractors with
// the options, engine and results of a run, and its lines() gives the written output back as a
// string. The XML and word-list tests create and release their own objects.
tx_test::data_def cities()
{
    tx_test::data_def def;
    def.patterns = {{"place/CITY", TX_PATTERN_CLASSIFIER}, {"who/PERSON", TX_PATTERN_CLASSIFIER}};
    def.classifier_lines = {"paris,0:fr", "new/york,0:ny"};
    return def;
}

tx_test::data_def cities_and_people()
{
    // Patterns are numbered from 0 in the order of cities(), so 1 is who/PERSON. In
    // john/smith,1:js the words are joined by "/" and js is the information after the colon.
    tx_test::data_def def = cities();
    def.classifier_lines.push_back("john/smith,1:js");
    def.classifier_lines.push_back("smith/john,1:sj");
    return def;
}

// Members are initialised in declaration order, so the fixtures must stay above the results made
// from their extractors. The destructor body runs before the fixtures go, so the results are
// released while the extractors still exist.
struct comparison {
    fixture a{cities()};
    fixture b{cities_and_people()};
    concepts_context *options = init_concepts_context();
    concepts_engine *engine = init_concepts_engine();
    concepts_result *result_a = init_concepts_result(a.extractor);
    concepts_result *result_b = init_concepts_result(b.extractor);
    hash_string *types = init_hash_string(251, 0);
    comparison()
    {
        add_elt_hash_string(types, "CITY", 1);
        add_elt_hash_string(types, "PERSON", 2);
    }
    ~comparison()
    {
        free_hash_string(types);
        rm_concepts_result(result_a, 0);
        rm_concepts_result(result_b, 0);
        rm_concepts_engine(engine, 0);
        rm_concepts_context(options, 0);
    }
    std::string lines(const char *text, const concepts *first, const concepts *second, const hash_string *map,
                      int occurrence)
    {
        char *bytes = nullptr;
        size_t length = 0;
        // The buffer and its length are final only once the stream is closed, so the copy is made
        // after fclose; the buffer then belongs to the caller, who frees it.
        FILE *out = open_memstream(&bytes, &length);
        EXPECT_EQ(generate_missing_concepts(out, text, first, second, options, engine, result_a, result_b, map,
                                            occurrence),
                  1);
        fclose(out);
        std::string written(bytes, length);
        free(bytes);
        return written;
    }
};

TEST(ConceptsUtils, MissingConceptsOfTheSecondExtractor)
{
    comparison c;
    const char *text = "john smith went to paris";
    EXPECT_EQ(c.lines(text, c.a.extractor, c.a.extractor, nullptr, 0), "");   // extractors that agree
    // Both lists have paris, so only the person is missing. A line is the type, the words joined
    // by "/" and, after a comma, the information.
    EXPECT_EQ(c.lines(text, c.a.extractor, c.b.extractor, c.types, 0), "PERSON:john/smith,js\n");
    // Without a type map a type the first extractor never found is passed over.
    EXPECT_EQ(c.lines(text, c.a.extractor, c.b.extractor, nullptr, 0), "");
    // A bare comma parts the words from the information, so the comma of the text, which stays
    // with smith, is written as \c.
    EXPECT_EQ(c.lines("in paris, smith, john", c.a.extractor, c.b.extractor, c.types, 0), "PERSON:smith\\c/john,sj\n");
    // The same pair three times: occurrence 2 writes it once, at its second occurrence.
    const char *three = "john smith and john smith or john smith";
    EXPECT_EQ(c.lines(three, c.a.extractor, c.b.extractor, c.types, 2), "PERSON:john/smith,js\n");
    EXPECT_EQ(c.lines(three, c.a.extractor, c.b.extractor, c.types, 4), "");
    EXPECT_EQ(c.lines(three, c.a.extractor, c.b.extractor, c.types, 1), "PERSON:john/smith,js\n");
}

// A device that refuses writes cuts the lines short, never the call: each fault leaves a
// prefix of the whole output and the comparison still answers.
TEST(ConceptsUtils, MissingConceptsOnAFailingDevice)
{
    comparison c;
    const char *text = "john smith went to paris";
    // The reference is PERSON:john/smith,js with its newline, 21 bytes, so the loop makes 22 runs,
    // with budgets 0 to 21. With an empty reference the loop would compare nothing, hence the
    // assertion.
    const std::string whole = c.lines(text, c.a.extractor, c.b.extractor, c.types, 0);
    ASSERT_FALSE(whole.empty());
    for (int64_t budget = 0; budget <= static_cast<int64_t>(whole.size()); budget++) {
        qv_test::FailingStream device(qv_test::StreamFault{.byte_budget = budget});
        EXPECT_EQ(generate_missing_concepts(device.file(), text, c.a.extractor, c.b.extractor, c.options, c.engine,
                                            c.result_a, c.result_b, c.types, 0),
                  1);
        device.close();
        // The expected prefix is as long as what arrived, so this pins which bytes got through and
        // not how many; the budget is printed to identify the run.
        EXPECT_EQ(device.bytes(), whole.substr(0, device.bytes().size())) << budget;
    }
    qv_test::FailingStream refused(qv_test::StreamFault{.fail_call = 1, .later_calls_fail = true});
    EXPECT_EQ(generate_missing_concepts(refused.file(), text, c.a.extractor, c.b.extractor, c.options, c.engine,
                                        c.result_a, c.result_b, c.types, 0),
              1);
}

TEST(ConceptsUtils, XmlFieldsAreExtractedAndTheDocumentWrittenBack)
{
    fixture fx(cities());
    concepts_context *options = init_concepts_context();
    concepts_engine *engine = init_concepts_engine();
    concepts_result *result = init_concepts_result(fx.extractor);
    d_strings *fields = init_d_strings(4), *tags = init_d_strings(4);
    d_strings_add_str(fields, "t");
    d_strings_add_str(tags, "");
    d_string *out = init_d_string(16);
    ASSERT_EQ(extract_and_replace_from_xml_field(out, fx.extractor, options, engine, result,
                                                 "<?xml version=\"1.1\" encoding=\"utf-8\"?><d><u>paris</u><t>new york</t></d>",
                                                 1, fields, tags),
              1);
    const std::string written = get_buff_d_string(out);
    // The source has no newline after its declaration but the document written back has one. rfind
    // at position 0 tests the beginning only.
    EXPECT_EQ(written.rfind("<?xml version=\"1.1\" encoding=\"utf-8\"?>\n<d", 0), 0u) << written;
    EXPECT_NE(written.find("new york"), std::string::npos);
    // The word list has paris too, but it stands in u and only t was given as a field.
    ASSERT_EQ(nb_concepts_result(result), 1u);
    d_string *string = init_d_string(16);
    get_string_concepts_result(string, 0, result);
    EXPECT_STREQ(get_buff_d_string(string), "new york");

    // The end tag of t is missing and that of d is cut short. out still holds the first document,
    // so it must be replaced, not added to.
    ASSERT_EQ(extract_and_replace_from_xml_field(out, fx.extractor, options, engine, result, "<d><t>x</d", 1, fields,
                                                 tags),
              1);
    EXPECT_STREQ(get_buff_d_string(out), "<d><t>x</d") << "an unparsed text is copied";
    free_d_string(string);
    free_d_string(out);
    rm_d_strings(fields, 0);
    rm_d_strings(tags, 0);
    rm_concepts_result(result, 0);
    rm_concepts_engine(engine, 0);
    rm_concepts_context(options, 0);
}

TEST(ConceptsUtils, WordListInformationOfAText)
{
    tx_test::data_def def = cities();
    // The items differ after the colon: new/york has one for PERSON (1) that stops at the next
    // comma and one for CITY (0) with ny, paris has no colon at all, and the CITY item of lyon
    // ends the line at its colon.
    def.classifier_lines = {"new/york,1:,0:ny", "paris,0", "lyon,1:x,0:"};
    fixture fx(def);
    concepts_engine *engine = init_concepts_engine();
    d_string *out = init_d_string(16);
    // The engine is optional: the same answers are expected with one and with null.
    for (concepts_engine *e : {engine, static_cast<concepts_engine *>(nullptr)}) {
        strcpy_d_string(out, "before");
        EXPECT_EQ(lookup_info_for_concepts_string(out, "new york", "CITY", fx.extractor, e), 1);
        EXPECT_STREQ(get_buff_d_string(out), "ny");
        EXPECT_EQ(lookup_info_for_concepts_string(out, "new york", "PERSON", fx.extractor, e), 1);
        EXPECT_STREQ(get_buff_d_string(out), "") << "an empty text after the colon";
        // Set again so that the last check of the loop shows that none of the four lookups
        // answering 0 touched the output.
        strcpy_d_string(out, "before");
        EXPECT_EQ(lookup_info_for_concepts_string(out, "paris", "CITY", fx.extractor, e), 0);   // no ":"
        EXPECT_EQ(lookup_info_for_concepts_string(out, "paris", "PERSON", fx.extractor, e), 0);  // no item
        EXPECT_EQ(lookup_info_for_concepts_string(out, "lyon", "CITY", fx.extractor, e), 0);   // ":" ends it
        EXPECT_EQ(lookup_info_for_concepts_string(out, "rome", "CITY", fx.extractor, e), 0);
        EXPECT_STREQ(get_buff_d_string(out), "before");
    }
    EXPECT_EQ(lookup_info_for_concepts_string(out, nullptr, "CITY", fx.extractor, engine), 0);
    EXPECT_EQ(lookup_info_for_concepts_string(out, "paris", "CITY", nullptr, engine), 0);
    free_d_string(out);
    rm_concepts_engine(engine, 0);
}

}  // namespace
