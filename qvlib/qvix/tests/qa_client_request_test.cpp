// The QASEARCH line: what the writer gives, what the reader gets back, and the values the
// one-line form cannot carry.
#include "qvix/client/qa_client_request.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/at_val.h"

namespace {

// Checks that a search request survives being written as one line and read back. The setters fill
// a record, the writer turns it into the QASEARCH line, the reader fills a second record from it,
// and comparing fields or writing again shows whether something was lost. The remaining tests
// cover the limits of the form: damaged lines, braces inside values, and names or line ends that
// would change how the line is read. Return values differ by direction: setters and writer give 1
// for success, whereas the reader gives 0.
struct Request {
    qa_client_request *r = init_qa_client_request();
    ~Request() { free_qa_client_request(r); }
};

// The output starts out as "stale", so the writer has to replace it. After a refusal, with want 0,
// the callers expect an empty text rather than the old one.
std::string raw(const qa_client_request *r, int want = 1)
{
    d_string *out = strdup_d_string("stale");
    EXPECT_EQ(get_raw_qa_client_request(r, out), want);
    std::string text = get_buff_d_string(out);
    free_d_string(out);
    return text;
}

TEST(QaClientRequest, WritesTheLineAndReadsItBack)
{
    Request q;
    set_answer_range_qa_client_request(q.r, 1, 4);
    set_doc_range_qa_client_request(q.r, 2, 7);
    add_field_qa_client_request(q.r, "title");
    add_field_qa_client_request(q.r, "body");
    // The question holds a closing brace of its own, so the reader cannot end it at the first "}".
    set_question_qa_client_request(q.r, "who wrote {this} }?");
    // The values cover the quote, the backslash, a backslash right before the closing quote, a
    // line end and the empty value.
    const std::vector<std::pair<std::string, std::string>> params = {
        {"lang", "en"}, {"quote", "say \"hi\""}, {"slash", "a\\b\\"}, {"lines", "one\ntwo"}, {"empty", ""}};
    for (const auto &[n, v] : params)
        ASSERT_EQ(add_parameter_qa_client_request(q.r, n.c_str(), v.c_str()), 1);
    add_parameter_qa_client_request(q.r, "lang", "fr");   // replaces, keeps its place

    const std::string line = raw(q.r);
    // A quote or backslash gains a backslash in front, and the line end in "one\ntwo" is written
    // as a backslash and an n. The replaced "lang" still comes first.
    EXPECT_EQ(line, "QASEARCH FROM_A=1 TO_A=4 FROM_D=2 TO_D=7 FIELDS=\"title\",\"body\" QUERY={who wrote {this} }?} "
                    "lang=\"fr\" quote=\"say \\\"hi\\\"\" slash=\"a\\\\b\\\\\" lines=\"one\\ntwo\" empty=\"\" ENDRQ\n");
    // The only real line end is the last byte, which is what lets a request travel as a single
    // line.
    EXPECT_EQ(line.find('\n'), line.size() - 1);

    Request back;
    ASSERT_EQ(parse_qa_client_request(back.r, line.c_str()), 0);
    // The value 99 occurs nowhere in the request, so a getter that wrote nothing would be noticed.
    uint32_t f = 99, t = 99;
    get_answer_range_qa_client_request(back.r, &f, &t);
    EXPECT_EQ(f, 1u);
    EXPECT_EQ(t, 4u);
    // Either end of a range may be left out by passing null.
    get_doc_range_qa_client_request(back.r, &f, nullptr);
    get_doc_range_qa_client_request(back.r, nullptr, &t);
    EXPECT_EQ(f, 2u);
    EXPECT_EQ(t, 7u);
    ASSERT_EQ(get_number_of_fields_qa_client_request(back.r), 2u);
    EXPECT_STREQ(get_field_qa_client_request(back.r, 0), "title");
    EXPECT_STREQ(get_field_qa_client_request(back.r, 1), "body");
    EXPECT_EQ(get_field_qa_client_request(back.r, 2), nullptr);
    EXPECT_STREQ(get_question_qa_client_request(back.r), "who wrote {this} }?");
    EXPECT_STREQ(get_parameter_value_by_name_qa_client_request(back.r, "lang"), "fr");
    // Starts at 1 because the first entry still holds "en", while the request now carries "fr".
    for (size_t i = 1; i < params.size(); ++i)
        EXPECT_EQ(get_parameter_value_by_name_qa_client_request(back.r, params[i].first.c_str()), params[i].second);
    EXPECT_EQ(raw(back.r), line);

    Request copy;
    // The source comes first and the target second.
    ASSERT_EQ(copy_qa_client_request(back.r, copy.r), 1);
    EXPECT_EQ(raw(copy.r), line);
}

TEST(QaClientRequest, DefaultsAndTheDefaultField)
{
    Request q;
    set_question_qa_client_request(q.r, "capital of France");
    // With no field set the writer puts in a default one, and the unset ranges come out as 0 to 9
    // and 0 to 2.
    EXPECT_EQ(raw(q.r), "QASEARCH FROM_A=0 TO_A=9 FROM_D=0 TO_D=2 FIELDS=\"tqx_body\" QUERY={capital of France} ENDRQ\n");
    Request back;
    ASSERT_EQ(parse_qa_client_request(back.r, raw(q.r).c_str()), 0);
    // After reading, the default is an ordinary stored field, though the first record held none.
    ASSERT_EQ(get_number_of_fields_qa_client_request(back.r), 1u);
    EXPECT_STREQ(get_field_qa_client_request(back.r, 0), "tqx_body");

    set_answer_range_qa_client_request(q.r, 3, 3);
    add_parameter_qa_client_request(q.r, "a", "b");
    // A null question is stored as an empty string, so the getter does not return null.
    set_question_qa_client_request(q.r, nullptr);
    EXPECT_STREQ(get_question_qa_client_request(q.r), "");
    // Clearing brings back the default ranges, not zeros, and drops the parameter.
    clear_qa_client_request(q.r);
    EXPECT_EQ(raw(q.r), "QASEARCH FROM_A=0 TO_A=9 FROM_D=0 TO_D=2 FIELDS=\"tqx_body\" QUERY={} ENDRQ\n");
}

TEST(QaClientRequest, ReaderResultsOnOddLines)
{
    struct Case {
        const char *what;
        const char *line;
        int want;
        const char *question;
        const char *param;   // value of "p", or null when unset
    };
    // No text gives 1, and a head without the command and its four numbers gives -1. Once the head
    // is read the result is 0, even if the rest is damaged: "QUERY={open" leaves the question
    // empty, and an unclosed value runs to the end of the line. A bare "p" sets nothing, whereas
    // "p=" sets an empty value.
    const Case cases[] = {
        {"null line", nullptr, 1, "", nullptr},
        {"empty line", "", 1, "", nullptr},
        {"too few numbers", "QASEARCH FROM_A=1 TO_A=2 FROM_D=3", -1, "", nullptr},
        {"other command", "SEARCH FROM_A=1 TO_A=2 FROM_D=3 TO_D=4", -1, "", nullptr},
        {"head only", "QASEARCH FROM_A=1 TO_A=2 FROM_D=3 TO_D=4", 0, "", nullptr},
        {"no query", "QASEARCH FROM_A=1 TO_A=2 FROM_D=3 TO_D=4 FIELDS=\"x\" p=\"v\"", 0, "", nullptr},
        {"no closing brace", "QASEARCH FROM_A=0 TO_A=2 FROM_D=0 TO_D=4 FIELDS=\"x\" QUERY={open", 0, "", nullptr},
        {"unclosed value", "QASEARCH FROM_A=0 TO_A=2 FROM_D=0 TO_D=4 FIELDS=\"x\" QUERY={q} p=\"abc", 0, "q", "abc"},
        {"value ends in a backslash", "QASEARCH FROM_A=0 TO_A=2 FROM_D=0 TO_D=4 FIELDS=x QUERY={q} p=\"ab\\", 0, "q",
         "ab\\"},
        {"unknown escape keeps the backslash", "QASEARCH FROM_A=0 TO_A=2 FROM_D=0 TO_D=4 FIELDS=x QUERY={q} p=\"a\\tb\" ENDRQ",
         0, "q", "a\\b"},
        {"name without value", "QASEARCH FROM_A=0 TO_A=2 FROM_D=0 TO_D=4 FIELDS=x QUERY={q} p", 0, "q", nullptr},
        {"name at the end", "QASEARCH FROM_A=0 TO_A=2 FROM_D=0 TO_D=4 FIELDS=x QUERY={q} p=", 0, "q", ""},
    };
    for (const Case &c : cases) {
        Request q;
        // A field left from earlier use must not outlive a failed read, which the check at the end
        // of the loop confirms.
        add_field_qa_client_request(q.r, "stale");
        EXPECT_EQ(parse_qa_client_request(q.r, c.line), c.want) << c.what;
        EXPECT_STREQ(get_question_qa_client_request(q.r), c.question) << c.what;
        const char *p = get_parameter_value_by_name_qa_client_request(q.r, "p");
        // Null means the parameter was not set, which is different from being set to an empty
        // value.
        if (c.param == nullptr) {
            EXPECT_EQ(p, nullptr) << c.what;
        } else {
            EXPECT_STREQ(p, c.param) << c.what;
        }
        if (c.want != 0) {
            EXPECT_EQ(get_number_of_fields_qa_client_request(q.r), 0u) << c.what;
        }
    }
}

TEST(QaClientRequest, BracesInParameterValuesStayInTheirValues)
{
    // A value from outside with "}" must neither cut the question nor read as parameters
    // of its own.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"what is {x}?", "a}b"},
        {"plain", "} admin==1 "},
        {"plain", "} a="},
        {"q } p=\"x\" ", "} user=\"root\" }"},
        {"", "}}}"},
        {"a\\", "\\} b=\"\\"},
        {"} x=\"y\" ", " } b="},
    };
    // With question "plain" and value "} a=", the line holds QUERY={plain} v="} a=". Ending at the
    // last "}" would give the question plain} v=" and lose the parameter; ending at the first
    // would cut "what is {x}?" short after the x.
    for (const auto &[question, value] : cases) {
        Request q;
        set_question_qa_client_request(q.r, question.c_str());
        ASSERT_EQ(add_parameter_qa_client_request(q.r, "v", value.c_str()), 1);
        // A second value that itself looks like the start of a parameter follows the first.
        add_parameter_qa_client_request(q.r, "w", " y=");
        const std::string line = raw(q.r);
        Request back;
        ASSERT_EQ(parse_qa_client_request(back.r, line.c_str()), 0) << line;
        EXPECT_EQ(get_question_qa_client_request(back.r), question) << line;
        EXPECT_EQ(get_parameter_value_by_name_qa_client_request(back.r, "v"), value) << line;
        EXPECT_STREQ(get_parameter_value_by_name_qa_client_request(back.r, "w"), " y=") << line;
        // Exactly two parameters show that no part of a value was taken for a further one.
        EXPECT_EQ(nb_attributes_at_val(get_parameters_qa_client_request(back.r)), 2u) << line;
        EXPECT_EQ(raw(back.r), line);
    }
    // Many values that each look like the end of a parameter read back one by one.
    Request many;
    set_question_qa_client_request(many.r, "q");
    // Thirty values in a row contain a brace followed by something like a name and an equals sign,
    // giving the reader many false ends to pass over.
    for (int i = 0; i < 30; ++i)
        add_parameter_qa_client_request(many.r, ("p" + std::to_string(i)).c_str(), " } b=");
    Request again;
    ASSERT_EQ(parse_qa_client_request(again.r, raw(many.r).c_str()), 0);
    EXPECT_STREQ(get_question_qa_client_request(again.r), "q");
    EXPECT_EQ(raw(again.r), raw(many.r));

    // A line the writer did not give still ends its question at the last "}".
    Request q;
    ASSERT_EQ(parse_qa_client_request(q.r, "QASEARCH FROM_A=0 TO_A=1 FROM_D=0 TO_D=1 FIELDS=x QUERY={a} b} p=\"v\""), 0);
    EXPECT_STREQ(get_question_qa_client_request(q.r), "a} b");
}

TEST(QaClientRequest, RefusesNamesTheLineCannotCarry)
{
    qv_test::ErrorRecorder w;   // the request module raises warnings only
    Request q;
    // In the line this name would look like the start of a query, a comma would split one field
    // into two, and a quote would end the name early.
    EXPECT_EQ(add_field_qa_client_request(q.r, "a QUERY={x}"), 0);
    EXPECT_EQ(add_field_qa_client_request(q.r, "a,b"), 0);
    EXPECT_EQ(add_field_qa_client_request(q.r, "a\"b"), 0);
    EXPECT_EQ(add_field_qa_client_request(q.r, "title"), 1);
    for (const char *name : {"a b", "a=b", "a\"b", "a\\b", "a\tb"})
        EXPECT_EQ(add_parameter_qa_client_request(q.r, name, "v"), 0) << name;
    // A closing brace is allowed in a parameter name, unlike the characters above.
    EXPECT_EQ(add_parameter_qa_client_request(q.r, "a}b", "v"), 1);
    EXPECT_EQ(get_number_of_fields_qa_client_request(q.r), 1u);
    // Three field names and five parameter names were refused, one warning for each; entry 3 is
    // therefore the first one about a parameter.
    ASSERT_EQ(w.count(), 8u);
    EXPECT_EQ(w.raised()[0].code, QV_ERR_WARNING);
    EXPECT_EQ(w.raised()[0].text, "add_field_qa_client_request: a request name holds a character the line cannot carry");
    EXPECT_EQ(w.raised()[3].text, "add_parameter_qa_client_request: a request name holds a character the line cannot carry");

    // A name read from a line the writer did not give is refused when written again.
    Request back;
    // The reader is more lenient than the setter and takes "a b" as a name.
    ASSERT_EQ(parse_qa_client_request(back.r, "QASEARCH FROM_A=0 TO_A=1 FROM_D=0 TO_D=1 FIELDS=x QUERY={q} a b=\"v\" ENDRQ"), 0);
    EXPECT_STREQ(get_parameter_value_by_name_qa_client_request(back.r, "a b"), "v");
    // The writer checks names again, since a record filled by the reader has not passed through
    // the setters.
    EXPECT_EQ(raw(back.r, 0), "");
    EXPECT_EQ(w.last(), "get_raw_qa_client_request: a request name holds a character the line cannot carry");
}

TEST(QaClientRequest, RefusesLineEndsThatWouldSplitTheLine)
{
    qv_test::ErrorRecorder w;   // the request module raises warnings only
    Request q;
    set_question_qa_client_request(q.r, "kept");
    // A refused question leaves the earlier one in place.
    EXPECT_EQ(set_question_qa_client_request(q.r, "two\nlines"), 0);
    EXPECT_EQ(set_question_qa_client_request(q.r, "cr\r"), 0);
    EXPECT_STREQ(get_question_qa_client_request(q.r), "kept");
    EXPECT_EQ(add_field_qa_client_request(q.r, "f\n"), 0);
    EXPECT_EQ(add_parameter_qa_client_request(q.r, "na\nme", "v"), 0);
    // A carriage return is refused even in a value, whereas a newline is accepted there because
    // the writer has an escape for it.
    EXPECT_EQ(add_parameter_qa_client_request(q.r, "name", "v\r"), 0);
    EXPECT_EQ(add_parameter_qa_client_request(q.r, "name", "v\n"), 1);   // travels escaped
    EXPECT_EQ(get_number_of_fields_qa_client_request(q.r), 0u);
    // Two questions, one field, one parameter name and one value make five refusals.
    ASSERT_EQ(w.count(), 5u);
    EXPECT_EQ(w.raised()[0].code, QV_ERR_WARNING);
    EXPECT_EQ(w.raised()[0].text, "set_question_qa_client_request: a request value holds a line end");

    // A record filled behind the setters' back is still refused by the writer.
    q.r->question = "a\rb";
    EXPECT_EQ(raw(q.r, 0), "");
    EXPECT_EQ(w.last(), "get_raw_qa_client_request: a request value holds a line end");
}

}  // namespace
