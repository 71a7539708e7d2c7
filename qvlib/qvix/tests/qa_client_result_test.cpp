// QA results: adding, ordering and copying answers, the raw form both ways and the XML forms.
#include "qvix/client/qa_client_result.h"

#include <gtest/gtest.h>

#include <string>

#include "qvstd/d_string.h"

namespace {

// Holds one result for the length of a test. The destructor frees it even when a failed ASSERT
// returns from the test early. The struct owns the raw pointer, and a copy of it would free r a
// second time, so tests use it in place and pass r on.
struct Result {
    qa_client_result *r = init_qa_client_result();
    ~Result() { free_qa_client_result(r); }
};

// The buffer starts out holding "stale", so a getter that appends to it, or leaves it untouched
// when it finds nothing, fails the comparison that follows.
struct Out {
    d_string *s = strdup_d_string("stale");
    ~Out() { free_d_string(s); }
    // Copies the characters up to the first NUL, so the returned string stays valid after the
    // buffer is freed or overwritten.
    std::string text() const { return get_buff_d_string(s); }
};

// Gives the raw form as a value that two results can be compared by. The copy is made before o is
// destroyed on return.
std::string raw(const qa_client_result *r)
{
    Out o;
    get_raw_qa_client_result(r, o.s);
    return o.text();
}

// The add calls return the answer's index, whether it was just added or merged into an equal text,
// so the expected numbers also show which entry was hit.
TEST(QaClientResult, AddingAnswersAndDocuments)
{
    Result res;
    EXPECT_EQ(add_answer_qa_client_result(res.r, "Paris", 3), 0);
    EXPECT_EQ(add_answer_qa_client_result(res.r, "Lyon", 1), 1);
    EXPECT_EQ(add_answer_qa_client_result(res.r, "Paris", 5), 0);   // merged, larger relevance
    // Merging keeps the largest relevance seen: 3, then 5, then 2 leaves 5. A plain overwrite
    // would leave 2.
    EXPECT_EQ(add_answer_qa_client_result(res.r, "Paris", 2), 0);
    EXPECT_EQ(get_answer_relevancy_qa_client_result(res.r, 0), 5u);
    EXPECT_EQ(add_answer_qa_client_result(res.r, "paris", 1), 2);   // bytes, not case
    // With the last argument set to 1 the text is not merged. "Paris" is already at index 0 but
    // gets a new entry at index 3, which brings the count to 4.
    EXPECT_EQ(add_answer_ex_qa_client_result(res.r, "Paris", 1, 1), 3);
    EXPECT_EQ(get_number_of_answers_qa_client_result(res.r), 4u);
    EXPECT_EQ(answer_exists_qa_client_result(res.r, "Lyon"), 1);
    EXPECT_EQ(answer_exists_qa_client_result(res.r, "Rome"), -1);

    // Until a total is set, it equals the number of answers held. A set total takes effect when it
    // is larger: 2 is below the 4 held and reads as 4, while 40 reads as 40.
    EXPECT_EQ(get_total_number_of_answers_qa_client_result(res.r), 4u);
    set_total_nb_answers_qa_client_result(res.r, 2);
    EXPECT_EQ(get_total_number_of_answers_qa_client_result(res.r), 4u);
    set_total_nb_answers_qa_client_result(res.r, 40);
    EXPECT_EQ(get_total_number_of_answers_qa_client_result(res.r), 40u);

    // The return value is the document's position inside answer 1, counted from 0, not its id.
    EXPECT_EQ(add_doc_to_answer_qa_client_result(res.r, 1, 77, 9, "URL=u\n"), 0u);
    EXPECT_EQ(add_doc_to_answer_qa_client_result(res.r, 1, 78, 8, nullptr), 1u);
    EXPECT_EQ(get_answer_number_of_docs_qa_client_result(res.r, 1), 2u);
    // Unlike the answer total above, the document total stays at the 2 held after a larger number
    // is set.
    set_answer_total_number_of_docs_qa_client_result(res.r, 1, 50);
    EXPECT_EQ(get_answer_total_number_of_docs_qa_client_result(res.r, 1), 2u);
    EXPECT_EQ(get_answer_doc_id_qa_client_result(res.r, 1, 1), 78u);
    // Weight is separate from relevance: document 0 was added with relevance 9 and still has
    // weight 0.
    EXPECT_EQ(get_answer_doc_weight_qa_client_result(res.r, 1, 0), 0u);

    // Reads beyond what is held give nothing; writes beyond grow.
    Out o;
    get_answer_info_qa_client_result(res.r, 9, o.s);
    EXPECT_EQ(o.text(), "");
    EXPECT_EQ(get_answer_text_qa_client_result(res.r, 9), nullptr);
    EXPECT_EQ(get_answer_doc_relevancy_qa_client_result(res.r, 9, 9), 0u);
    // Answer 12 and its document 3 do not exist yet. The write makes room for them and can be read
    // back, but the number of answers stays 4, so storage size and answer count must be kept
    // apart.
    set_answer_doc_weight_qa_client_result(res.r, 12, 3, 6);
    EXPECT_EQ(get_answer_doc_weight_qa_client_result(res.r, 12, 3), 6u);
    EXPECT_EQ(get_number_of_answers_qa_client_result(res.r), 4u);
}

// Info is text of name=value lines. The accessors split it on demand, by field index or by name,
// and the answer and document versions follow the same rules.
TEST(QaClientResult, InfoFieldAccessors)
{
    Result res;
    add_answer_qa_client_result(res.r, "a", 1);
    set_answer_info_qa_client_result(res.r, 0, "source=web\n\ntype=calc=x\nnoequals\n");
    add_doc_to_answer_qa_client_result(res.r, 0, 1, 1, "URL=http://x\nURLS=no\n");
    Out o;
    // The blank line is not a field, so index 0 is source, 1 is type and 2 is noequals.
    EXPECT_EQ(get_answer_nb_info_fields_qa_client_result(res.r, 0), 3u);
    // The two getters report success in opposite ways: the name getter returns 1 when the field
    // exists and 0 when not, the value getter returns 0 when it exists and 1 when not.
    EXPECT_EQ(get_answer_info_field_qa_client_result(res.r, 0, 1, o.s), 1);
    EXPECT_EQ(o.text(), "type");
    EXPECT_EQ(get_answer_info_field_value_qa_client_result(res.r, 0, 1, o.s), 0);
    // The split is at the first '='; later ones belong to the value, so "type=calc=x" gives "type"
    // and "calc=x".
    EXPECT_EQ(o.text(), "calc=x");
    // Index 3 is one past the last field. The output is emptied as well, so a caller does not see
    // the value of the call before.
    EXPECT_EQ(get_answer_info_field_qa_client_result(res.r, 0, 3, o.s), 0);
    EXPECT_EQ(o.text(), "");
    EXPECT_EQ(get_answer_info_field_value_qa_client_result(res.r, 0, 3, o.s), 1);
    EXPECT_EQ(get_answer_info_field_value_by_name_qa_client_result(res.r, 0, "type", o.s), 0);
    EXPECT_EQ(o.text(), "calc=x");
    // A name must match in full: "typ" is a prefix of "type" and is not found.
    EXPECT_EQ(get_answer_info_field_value_by_name_qa_client_result(res.r, 0, "typ", o.s), 1);
    EXPECT_EQ(get_answer_doc_nb_info_fields_qa_client_result(res.r, 0, 0), 2u);
    // The same rule with one name starting another: asking for URLS must not stop at the URL line
    // in front of it.
    EXPECT_EQ(get_answer_doc_info_field_value_by_name_qa_client_result(res.r, 0, 0, "URLS", o.s), 0);
    EXPECT_EQ(o.text(), "no");
    EXPECT_EQ(get_answer_doc_info_field_qa_client_result(res.r, 0, 0, 0, o.s), 1);
    EXPECT_EQ(o.text(), "URL");
    EXPECT_EQ(get_answer_doc_info_field_value_qa_client_result(res.r, 0, 0, 0, o.s), 0);
    EXPECT_EQ(o.text(), "http://x");
    EXPECT_EQ(get_answer_doc_info_field_value_by_name_qa_client_result(res.r, 0, 5, "URL", o.s), 1);
}

// Higher relevance comes first, then higher weight, and entries equal in both keep the order they
// were added in. Documents inside an answer follow the same rule.
TEST(QaClientResult, SortIsStableByRelevanceThenWeight)
{
    Result res;
    const struct { const char *text; uint32_t rel, weight; } answers[] = {
        {"a", 1, 0}, {"b", 5, 1}, {"c", 5, 2}, {"d", 1, 0}, {"e", 5, 1}};
    for (const auto &a : answers) {
        // The texts differ, so the returned indexes run from 0 to 4 in the order of the table, and
        // the weight lands on the answer just added.
        const uint32_t i = static_cast<uint32_t>(add_answer_ex_qa_client_result(res.r, a.text, a.rel, 1));
        set_answer_weight_qa_client_result(res.r, i, a.weight);
    }
    // These go to answer 1, which is "b". It is at index 1 after the sort too, because "c" moves
    // ahead of it while "a" moves behind.
    add_doc_to_answer_qa_client_result(res.r, 1, 10, 1, "n=1\n");
    add_doc_to_answer_qa_client_result(res.r, 1, 11, 3, "n=2\n");
    add_doc_to_answer_qa_client_result(res.r, 1, 12, 1, "n=3\n");
    // Documents 10 and 12 share relevance 1, so this weight of 4 decides between them: 11 leads
    // with relevance 3, then 12, then 10.
    set_answer_doc_weight_qa_client_result(res.r, 1, 2, 4);
    sort_qa_client_result(res.r, nullptr);
    std::string order;
    for (uint32_t i = 0; i < 5; ++i)
        order += get_answer_text_qa_client_result(res.r, i);
    // The answers with relevance 5 are c (weight 2), then b and e (weight 1, in order of adding).
    // After them come a and d, equal in both keys.
    EXPECT_EQ(order, "cbead");
    EXPECT_EQ(get_answer_doc_id_qa_client_result(res.r, 1, 0), 11u);
    EXPECT_EQ(get_answer_doc_id_qa_client_result(res.r, 1, 1), 12u);
    EXPECT_EQ(get_answer_doc_id_qa_client_result(res.r, 1, 2), 10u);
    Out o;
    get_answer_doc_info_qa_client_result(res.r, 1, 1, o.s);
    // The info has to move with its document: n=3 was added with id 12, which is now at position
    // 1.
    EXPECT_EQ(o.text(), "n=3\n");
}

TEST(QaClientResult, RangeCopyClampsEachAnswerAfresh)
{
    Result src;
    add_answer_qa_client_result(src.r, "one", 1);
    add_doc_to_answer_qa_client_result(src.r, 0, 1, 1, "x=1\n");
    add_answer_qa_client_result(src.r, "three", 2);
    // The ids are 10, 11 and 12, so a copied document can be traced back to its position in the
    // source.
    for (uint32_t d = 0; d < 3; ++d)
        add_doc_to_answer_qa_client_result(src.r, 1, 10 + d, d, nullptr);
    set_total_nb_answers_qa_client_result(src.r, 8);

    Result all;
    copy_qa_client_result(src.r, all.r);
    // Comparing raw forms covers texts, relevances, documents, infos and totals in one step. It
    // shows nothing about weights, as the raw form has no line for them.
    EXPECT_EQ(raw(all.r), raw(src.r));
    EXPECT_EQ(get_answer_number_of_docs_qa_client_result(all.r, 1), 3u);

    Result part;
    // The target is not empty before the copy. Without clearing it, part would end with two
    // answers.
    add_answer_qa_client_result(part.r, "stale", 1);
    // Both ranges include their ends. Answers 1 to 7 are cut to the one that exists, "three", and
    // documents 1 to 1 pick id 11 alone.
    copy_range_qa_client_result(src.r, part.r, 1, 7, 1, 1);
    EXPECT_EQ(get_number_of_answers_qa_client_result(part.r), 1u);
    // The total is carried over from the source and not recounted, so a page of one answer still
    // reports 8.
    EXPECT_EQ(get_total_number_of_answers_qa_client_result(part.r), 8u);
    EXPECT_STREQ(get_answer_text_qa_client_result(part.r, 0), "three");
    EXPECT_EQ(get_answer_number_of_docs_qa_client_result(part.r, 0), 1u);
    EXPECT_EQ(get_answer_doc_id_qa_client_result(part.r, 0, 0), 11u);
}

TEST(QaClientResult, RawFormRoundTrip)
{
    Result res;
    add_answer_qa_client_result(res.r, "Paris", 6);
    set_answer_info_qa_client_result(res.r, 0, "type=city\n");
    // This info has no final newline, so the whole-result round trip below also covers a document
    // whose last line is left open.
    add_doc_to_answer_qa_client_result(res.r, 0, 4, 3, "URL=http://a\nCONTEXT=in Paris");
    add_doc_to_answer_qa_client_result(res.r, 0, 5, 2, "");
    add_doc_to_answer_qa_client_result(res.r, 0, 6, 1, "source=web\n");
    add_answer_qa_client_result(res.r, "Lyon", 2);
    set_total_nb_answers_qa_client_result(res.r, 5);

    Out o;
    // An end of -1 means up to the last answer, while documents 1 to 5 are cut to 1 and 2. The
    // counts show both sides: "NB_DOCS 2 3" is two written out of three held, "NB_ANSWERS 2 5" two
    // written out of a total of 5. Documents keep their own numbers, and the answer's info follows
    // its documents.
    get_raw_range_qa_client_result(res.r, 0, -1, 1, 5, o.s);
    EXPECT_EQ(o.text(),
              "NB_ANSWERS 2 5\nANSWER 0\nANS=Paris\nREL=6\nNB_DOCS 2 3\n"
              "DOC 1\nID=5\nDOC_REL=2\nEND_DOC\nDOC 2\nID=6\nDOC_REL=1\nsource=web\nEND_DOC\n"
              "type=city\nEND_ANSWER\nANSWER 1\nANS=Lyon\nREL=2\nNB_DOCS 0 0\nEND_ANSWER\n");

    Result back;
    // The text is a temporary that is gone after this statement, so back must hold its own copies
    // of what it read.
    ASSERT_EQ(parse_qa_client_result(back.r, o.text().c_str()), 0);
    EXPECT_EQ(get_number_of_answers_qa_client_result(back.r), 2u);
    EXPECT_EQ(get_total_number_of_answers_qa_client_result(back.r), 5u);
    EXPECT_EQ(get_answer_number_of_docs_qa_client_result(back.r, 0), 2u);
    EXPECT_EQ(get_answer_doc_id_qa_client_result(back.r, 0, 1), 5u);   // kept at its number
    EXPECT_EQ(get_answer_doc_id_qa_client_result(back.r, 0, 2), 6u);
    get_answer_doc_info_qa_client_result(back.r, 0, 2, o.s);
    EXPECT_EQ(o.text(), "source=web\n");
    get_answer_info_qa_client_result(back.r, 0, o.s);
    EXPECT_EQ(o.text(), "type=city\n");

    // The whole result read back writes the same text.
    Result whole;
    ASSERT_EQ(parse_qa_client_result(whole.r, raw(res.r).c_str()), 0);
    EXPECT_EQ(raw(whole.r), raw(res.r));

    // An answer info set without its last newline still leaves END_ANSWER a line of its own.
    set_answer_info_qa_client_result(res.r, 0, "type=city");
    set_answer_info_qa_client_result(res.r, 1, "type=town");
    ASSERT_EQ(parse_qa_client_result(back.r, raw(res.r).c_str()), 0);
    EXPECT_EQ(get_number_of_answers_qa_client_result(back.r), 2u);
    get_answer_info_qa_client_result(back.r, 0, o.s);
    // The missing newline comes back added, so info that went through the raw form can differ from
    // what was set by that one character.
    EXPECT_EQ(o.text(), "type=city\n");
    get_answer_info_qa_client_result(back.r, 1, o.s);
    EXPECT_EQ(o.text(), "type=town\n");
}

// The reader returns 0 when it opened at least one answer or the text announces zero answers, and
// -1 otherwise. Text cut in the middle therefore still counts as success for the part that was
// read.
TEST(QaClientResult, RawReaderOutcomes)
{
    struct Case {
        const char *what;
        const char *text;
        int want;
        uint32_t answers;
    };
    const Case cases[] = {
        {"empty text", "", -1, 0},
        {"null text", nullptr, -1, 0},
        {"successful empty result", "NB_ANSWERS 0 0\n", 0, 0},
        {"noise only", "hello\nworld\n", -1, 0},
        {"claimed answers missing", "NB_ANSWERS 3 3\n", -1, 0},
        {"truncated after an answer", "NB_ANSWERS 3 3\nANSWER 0\nANS=x\nREL=1\nNB_DOCS 1 1\nDOC 0\nID=1", 0, 1},
        {"stops at the last answer", "NB_ANSWERS 1 1\nANSWER 0\nEND_ANSWER\nANSWER 1\nEND_ANSWER\n", 0, 1},
        {"field lines before any answer are noise", "ANS=x\nID=3\nREL=4\n", -1, 0},
    };
    for (const Case &c : cases) {
        Result res;
        // Puts an old answer in the way, so the rows expecting 0 answers also show that the reader
        // clears the result when it fails, even on a null text.
        add_answer_qa_client_result(res.r, "stale", 1);
        EXPECT_EQ(parse_qa_client_result(res.r, c.text), c.want) << c.what;
        EXPECT_EQ(get_number_of_answers_qa_client_result(res.r), c.answers) << c.what;
        // The total must not fall below the answers held, whether or not the text announced one.
        EXPECT_GE(get_total_number_of_answers_qa_client_result(res.r), c.answers) << c.what;
    }
}

// Forged numbers must not make the reader or the writers walk huge tables.
TEST(QaClientResult, RawReaderBoundsForgedDocumentNumbers)
{
    Result res;
    // Both the announced count and one DOC number are far out of range. The block numbered
    // 4000000000 is dropped with its ID 7, reading goes on with DOC 1, and the count comes out as
    // 2.
    ASSERT_EQ(parse_qa_client_result(res.r, "NB_ANSWERS 1 1\nANSWER 0\nANS=x\nNB_DOCS 4000000000 4000000000\n"
                                            "DOC 4000000000\nID=7\nEND_DOC\nDOC 1\nID=8\nEND_DOC\nEND_ANSWER\n"),
              0);
    EXPECT_EQ(get_answer_number_of_docs_qa_client_result(res.r, 0), 2u);
    EXPECT_EQ(get_answer_doc_id_qa_client_result(res.r, 0, 1), 8u);
    Out o;
    // The writer walks the documents by count, so this call would also run very long if the
    // announced 4000000000 had been kept.
    get_xml_qa_client_result(o.s, res.r);
    EXPECT_NE(o.text().find("<qadocument_id>8</qadocument_id>"), std::string::npos);
    EXPECT_EQ(o.text().find("<qadocument_id>7</qadocument_id>"), std::string::npos);

    // High DOC numbers under many answers: a few bytes each, never a table of 65536 slots
    // per answer. The first still reads.
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "ANSWER\nDOC 65535\nID=9\n";
    ASSERT_EQ(parse_qa_client_result(res.r, text.c_str()), 0);
    EXPECT_EQ(get_answer_doc_id_qa_client_result(res.r, 0, 65535), 9u);
    // The accessors do not tell how many slots are allocated, so the test adds up the vectors
    // directly.
    size_t slots = 0;
    for (const qa_client_answer &ans : res.r->answers)
        slots += ans.docs.size();
    // The text is 40 times 22 bytes, or 880, so the limit is 66416 slots: one full table for the
    // first answer and about one slot per byte of input. A full table for each of the 40 answers
    // would be 2621440.
    EXPECT_LE(slots, 65536 + text.size());
}

// Compares the output character by character, so line breaks count too: there is none between
// </qaresult> and the next <qaresult>, nor at the end of the text.
TEST(QaClientResult, FullXmlForm)
{
    Result res;
    Out o;
    get_xml_qa_client_result(o.s, res.r);
    EXPECT_EQ(o.text(), "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<qaresultset>\n"
                        "<total_number_of_results>0</total_number_of_results>\n"
                        "<current_number_of_results>0</current_number_of_results>\n</qaresultset>");

    add_answer_qa_client_result(res.r, "Paris", 6);
    // The line "plain" has no '=', and comes out as an info element with that name and an empty
    // value.
    set_answer_info_qa_client_result(res.r, 0, "type=city\nplain\n");
    // URL and CONTEXT get elements of their own, and other fields become qadocument_info after
    // them. So source, which stands between the two here, is written last.
    add_doc_to_answer_qa_client_result(res.r, 0, 4, 3, "URL=http://a\nsource=web\nCONTEXT=in Paris\n");
    add_answer_qa_client_result(res.r, "Lyon", 2);
    get_xml_qa_client_result(o.s, res.r);
    EXPECT_EQ(o.text(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<qaresultset>\n"
              "<total_number_of_results>2</total_number_of_results>\n"
              "<current_number_of_results>2</current_number_of_results>\n"
              "<qaresult result_index=\"0\">\n<qaresult_relevancy>6</qaresult_relevancy>\n"
              "<qaresult_text><![CDATA[Paris]]></qaresult_text>\n"
              "<qaresult_info id=\"type\">city</qaresult_info>\n<qaresult_info id=\"plain\"></qaresult_info>\n"
              "<total_number_of_supporting_documents>1</total_number_of_supporting_documents>\n"
              "<current_number_of_supporting_documents>1</current_number_of_supporting_documents>\n"
              "<qaresultdocumentset>\n<qaresultdocument document_index=\"0\">\n<qadocument_id>4</qadocument_id>\n"
              "<qadocument_relevancy>3</qadocument_relevancy>\n<qadocument_url>http://a</qadocument_url>\n"
              "<qadocument_context><![CDATA[in Paris]]></qadocument_context>\n"
              "<qadocument_info id=\"source\">web</qadocument_info>\n</qaresultdocument>\n"
              "</qaresultdocumentset>\n</qaresult><qaresult result_index=\"1\">\n"
              "<qaresult_relevancy>2</qaresult_relevancy>\n<qaresult_text><![CDATA[Lyon]]></qaresult_text>\n"
              "<total_number_of_supporting_documents>0</total_number_of_supporting_documents>\n"
              "<current_number_of_supporting_documents>0</current_number_of_supporting_documents>\n"
              "<qaresultdocumentset>\n</qaresultdocumentset>\n</qaresult>\n</qaresultset>");
}

// The simple form has no counts and no indexes. The document's elements follow the answer's
// directly inside the same qaresult.
TEST(QaClientResult, SimpleXmlFormAndEscaping)
{
    Result res;
    Out o;
    get_xml_simple_qa_client_result(o.s, res.r);
    EXPECT_EQ(o.text(), "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<qaresult></qaresult>");

    // A CDATA section ends at the first "]]>", so the writer splits the text there: one section
    // ends with "a]]" and the next begins with ">b". A parser joins them back to the same text.
    add_answer_qa_client_result(res.r, "a]]>b", 1);
    // Splits at the first '=' into the name k"< and the value v&>'. Between them they need the
    // five XML escapes, in an attribute and in element text.
    set_answer_info_qa_client_result(res.r, 0, "k\"<=v&>'\n");
    // The URL is written as escaped text and CONTEXT as CDATA, so the same document goes through
    // both ways of protecting a value.
    add_doc_to_answer_qa_client_result(res.r, 0, 9, 1, "URL=http://x?a=1&b=<2>\nCONTEXT=x]]>y\nn=1\n");
    get_xml_simple_qa_client_result(o.s, res.r);
    EXPECT_EQ(o.text(), "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<qaresult>"
                        "<qaresult_relevancy>1</qaresult_relevancy>\n"
                        "<qaresult_text><![CDATA[a]]]]><![CDATA[>b]]></qaresult_text>\n"
                        "<qaresult_info id=\"k&quot;&lt;\">v&amp;&gt;&apos;</qaresult_info>\n"
                        "<qaresult_id>9</qaresult_id>\n<qaresult_url>http://x?a=1&amp;b=&lt;2&gt;</qaresult_url>\n"
                        "<qaresult_context><![CDATA[x]]]]><![CDATA[>y]]></qaresult_context>\n"
                        "<qaresult_info id=\"n\">1</qaresult_info>\n</qaresult>");
}

}  // namespace
