// The flat field record of small XML documents: what the parser makes of documents of each
// shape, field access and appending, the question/answer print, and the binary form written
// and read back field for field, cut short, damaged and written to a failing device.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/xml_data.h"

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

Fields fields_of(const xml_data *x)
{
    Fields fields;
    for (int32_t i = 0; i < x->nb_fields; i++)
        fields.emplace_back(get_field_name_xml_data(x, static_cast<uint32_t>(i)),
                            get_field_text_xml_data(x, static_cast<uint32_t>(i)));
    return fields;
}

std::string printed(const xml_data *x)
{
    return qv_test::bytes_written_by([x](FILE *f) { display_xml_data(f, x); });
}

std::string record_bytes(const xml_data *x)
{
    return qv_test::bytes_written_by([x](FILE *f) { EXPECT_EQ(write_xml_data(f, x), 1); });
}

// Everything the binary form holds, in its order, for a field-for-field comparison.
struct Image {
    int32_t nb_fields;
    std::vector<int32_t> name_offsets;
    std::string names;
    std::vector<int32_t> text_offsets;
    std::string texts;
    bool operator==(const Image &) const = default;
};

Image image_of(const xml_data *x)
{
    Image image{x->nb_fields, {}, std::string(get_buff_d_string(x->names), x->names_len), {},
                std::string(get_buff_d_string(x->texts), x->texts_len)};
    for (int32_t i = 0; i < x->nb_fields; i++) {
        image.name_offsets.push_back(get_at_dl_tab(x->name_offsets, static_cast<uint32_t>(i)));
        image.text_offsets.push_back(get_at_dl_tab(x->text_offsets, static_cast<uint32_t>(i)));
    }
    return image;
}

const char kQa[] = "<qa><question>What is it?</question><answer>A test.</answer></qa>";

struct ParseCase {
    const char *what;
    const char *document;
    int result;
    Fields fields;
};

const ParseCase kParses[] = {
    {"question and answer", kQa, 1, {{"question", "What is it?"}, {"answer", "A test."}}},
    {"another first tag", "<html><a>x</a></html>", 0, {}},
    {"no closing document tag", "<qa><question>q</question><answer>a</answer>", 0, {{"question", "q"}, {"answer", "a"}}},
    {"document tag only", "<sgml></sgml>", 1, {}},
    {"opening tag never closed", "<qa", 0, {}},
    {"text cut inside an opening tag", "<document><a>1</a><question", 0, {{"a", "1"}, {"question", ""}}},
    {"text cut inside a closing tag", "<qa><a>x</a", 0, {{"a", "x"}}},
    {"field text left open", "<qa><a>open", 0, {{"a", "open"}}},
    {"attributes stay in the name", "<xml><field id=\"3\">v</field></xml>", 1, {{"field id=\"3\"", "v"}}},
    {"text between fields is no field's", "<document>\n<a>1</a>\n<b>2</b>\n</document>", 1, {{"a", "1"}, {"b", "2"}}},
    {"an enclosing field takes the text up to the next close", "<qa><a>x<b>y</b>z</a></qa>", 1, {{"a", "xy"}, {"b", "y"}}},
    {"the xml declaration's next tag is a field", "<?xml version=\"1.0\"?><qa><question>q</question></qa>", 1,
     {{"qa", "q"}, {"question", "q"}}},
    {"the closing document tag ends the parse", "<xml><a>1</a></xml><b>2</b>", 1, {{"a", "1"}}},
    {"any closing name closes the open text", "<qa><a>1</zzz><b>2</b></qa>", 1, {{"a", "1"}, {"b", "2"}}},
    {"a lone < at the end opens an empty field", "<qa><a>1</a><", 0, {{"a", "1"}, {"", ""}}},
};

}  // namespace

TEST(XmlData, ParsesDocumentsOfEachShape)
{
    xml_data *x = init_xml_data();
    for (const ParseCase &c : kParses) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(parse_str_xml_data(x, c.document), c.result);
        EXPECT_EQ(fields_of(x), c.fields);
        EXPECT_EQ(x->names_len, last_c_d_string(x->names));
        EXPECT_EQ(x->texts_len, last_c_d_string(x->texts));
    }
    free_xml_data(x);
}

TEST(XmlData, QuestionAndAnswerGiveTheEdgeListAndThePrint)
{
    xml_data *x = init_xml_data();
    ASSERT_EQ(parse_str_xml_data(x, kQa), 1);
    const Image want{2, {0, 9}, std::string("question\0answer\0", 16), {0, 12}, std::string("What is it?\0A test.\0", 20)};
    EXPECT_EQ(image_of(x), want);
    EXPECT_EQ(printed(x), "QUESTION: What is it?\nANSWER: A test.\nTOPICS: \nPOPULARITY: \n");
    EXPECT_EQ(has_field_xml_data(x, "answer"), 1u);
    EXPECT_EQ(has_field_xml_data(x, "topics"), QV_NONE);
    EXPECT_EQ(has_field_xml_data(x, "answe"), QV_NONE);
    EXPECT_EQ(get_field_text_xml_data(x, 2), nullptr);
    EXPECT_EQ(get_field_text_xml_data(x, QV_NONE), nullptr);
    free_xml_data(x);
}

TEST(XmlData, ParsingAgainReplacesTheFields)
{
    xml_data *x = init_xml_data();
    ASSERT_EQ(parse_str_xml_data(x, kQa), 1);
    EXPECT_EQ(parse_str_xml_data(x, "<qa><topics>t</topics></qa>"), 1);
    EXPECT_EQ(fields_of(x), (Fields{{"topics", "t"}}));
    EXPECT_EQ(printed(x), "QUESTION: \nANSWER: \nTOPICS: t\nPOPULARITY: \n");
    EXPECT_EQ(parse_str_xml_data(x, "not a document"), 0);
    EXPECT_EQ(x->nb_fields, 0);
    free_xml_data(x);
}

TEST(XmlData, AddedFieldsLieAtIncreasingOffsets)
{
    xml_data *x = init_xml_data();
    ASSERT_EQ(add_field_xml_data(x, "question", "Why?"), 1);
    ASSERT_EQ(add_field_xml_data(x, "popularity", "7"), 1);
    EXPECT_EQ(image_of(x), (Image{2, {0, 9}, std::string("question\0popularity\0", 20), {0, 5},
                                  std::string("Why?\0" "7\0", 7)}));
    EXPECT_EQ(has_field_xml_data(x, "popularity"), 1u);
    EXPECT_EQ(printed(x), "QUESTION: Why?\nANSWER: \nTOPICS: \nPOPULARITY: 7\n");
    ASSERT_EQ(add_field_xml_data(x, "question", "again"), 1);
    EXPECT_EQ(has_field_xml_data(x, "question"), 0u);   // the first of two equal names
    free_xml_data(x);
}

TEST(XmlData, AFieldAddedAfterAnOpenParseKeepsTheOpenTextApart)
{
    xml_data *x = init_xml_data();
    ASSERT_EQ(parse_str_xml_data(x, "<qa><a>open"), 0);
    ASSERT_EQ(add_field_xml_data(x, "b", "t"), 1);
    EXPECT_EQ(fields_of(x), (Fields{{"a", "open"}, {"b", "t"}}));
    free_xml_data(x);
}

TEST(XmlData, ParsesWholeFilesWithOrWithoutABuffer)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.write("entry.xml", kQa);
    xml_data *x = init_xml_data();
    d_string *buffer = init_d_string(4);
    EXPECT_EQ(parse_file_xml_data(x, path.c_str(), buffer), 1);
    EXPECT_STREQ(get_buff_d_string(buffer), kQa);
    EXPECT_EQ(x->nb_fields, 2);
    EXPECT_EQ(parse_file_xml_data(x, dir.write("cut.xml", "<qa><a>1</a>").c_str(), nullptr), 0);
    EXPECT_EQ(fields_of(x), (Fields{{"a", "1"}}));
    EXPECT_EQ(parse_file_xml_data(x, dir.write("nul.xml", std::string("<qa><a>1\0</qa>", 14)).c_str(), nullptr), 0);
    EXPECT_EQ(fields_of(x), (Fields{{"a", "1"}}));
    EXPECT_EQ(parse_file_xml_data(x, dir.at("missing.xml").c_str(), buffer), 0);
    free_d_string(buffer);
    free_xml_data(x);
}

TEST(XmlData, BinaryFormHasItsGoldenBytes)
{
    xml_data *x = init_xml_data();
    ASSERT_EQ(add_field_xml_data(x, "q", "ab"), 1);
    using qv_test::le32;
    EXPECT_EQ(record_bytes(x), le32(1) + le32(0) + le32(2) + std::string("q\0", 2) + le32(0) + le32(3) +
                                   std::string("ab\0", 3));
    free_xml_data(x);
    xml_data *empty = init_xml_data();
    EXPECT_EQ(record_bytes(empty), le32(0) + le32(0) + le32(0));
    free_xml_data(empty);
}

TEST(XmlData, WrittenRecordsReadBackFieldForField)
{
    const char *documents[] = {kQa, "<qa></qa>", "<qa><a>x<b>y</b>z</a><c>open", "<xml><big>"};
    for (const char *document : documents) {
        SCOPED_TRACE(document);
        xml_data *x = init_xml_data();
        parse_str_xml_data(x, document);
        if (std::string(document) == "<xml><big>") {
            for (int i = 0; i < 300; i++) {   // past the first table and string room
                const std::string text(40, static_cast<char>('a' + i % 26));
                ASSERT_EQ(add_field_xml_data(x, ("f" + std::to_string(i)).c_str(), text.c_str()), 1);
            }
        }
        const std::string bytes = record_bytes(x);
        xml_data *back = qv_test::read_from_bytes(bytes, [](FILE *f) { return read_xml_data(f); });
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(image_of(back), image_of(x));
        EXPECT_EQ(fields_of(back), fields_of(x));
        EXPECT_EQ(printed(back), printed(x));
        FILE *pipe = qv_test::pipe_of(bytes);
        xml_data *piped = read_xml_data(pipe);
        p_fclose(pipe);
        ASSERT_NE(piped, nullptr);
        EXPECT_EQ(image_of(piped), image_of(x));
        free_xml_data(piped);
        free_xml_data(back);
        free_xml_data(x);
    }
}

TEST(XmlData, EveryCutOfTheBinaryFormIsRefused)
{
    xml_data *x = init_xml_data();
    ASSERT_EQ(parse_str_xml_data(x, kQa), 1);
    const std::string bytes = record_bytes(x);
    free_xml_data(x);
    for (size_t n = 0; n < bytes.size(); n++) {
        SCOPED_TRACE(n);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(qv_test::read_from_bytes(bytes.substr(0, n), [](FILE *f) { return read_xml_data(f); }), nullptr);
        EXPECT_TRUE(errors.any_starts_with("Truncated question/answer record")) << errors.last();
        FILE *pipe = qv_test::pipe_of(bytes.substr(0, n));
        EXPECT_EQ(read_xml_data(pipe), nullptr);
        p_fclose(pipe);
    }
}

TEST(XmlData, DamagedBinaryFormsAreRefusedWithTheirReason)
{
    using qv_test::le32;
    const std::string names = le32(2) + std::string("q\0", 2);
    const std::string texts = le32(1) + std::string("\0", 1);
    const struct {
        std::string bytes;
        const char *message;
    } cases[] = {
        {le32(-1), "Corrupt question/answer record: field count -1"},
        {le32(1) + le32(3) + names + le32(0) + texts, "Corrupt question/answer record: name offset 3 of field 0 outside 2 bytes"},
        {le32(1) + le32(-2) + names + le32(0) + texts, "Corrupt question/answer record: name offset -2 of field 0 outside 2 bytes"},
        {le32(1) + le32(0) + names + le32(2) + texts, "Corrupt question/answer record: text offset 2 of field 0 outside 1 bytes"},
        {le32(1) + le32(0) + le32(-5), "Corrupt question/answer record: names length -5"},
        {le32(1) + le32(0) + names + le32(0) + le32(INT32_MAX - 1), "Truncated question/answer record"},
        {le32(1) + le32(0) + names + le32(0) + le32(INT32_MAX), "Corrupt question/answer record: texts length"},
        {le32(0x40000000), "Truncated question/answer record"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(qv_test::read_from_bytes(c.bytes, [](FILE *f) { return read_xml_data(f); }), nullptr);
        EXPECT_TRUE(errors.any_starts_with(c.message)) << errors.last();
    }
}

TEST(XmlData, TheWriterReportsEveryRefusedWrite)
{
    xml_data *x = init_xml_data();
    ASSERT_EQ(parse_str_xml_data(x, kQa), 1);
    const std::string whole = qv_test::run_write_failure_loop([x](FILE *f) { return write_xml_data(f, x) == 1; });
    EXPECT_EQ(whole, record_bytes(x));
    free_xml_data(x);
}

TEST(XmlData, RefusedAllocationsLeaveNoRecordBehind)
{
    qv_test::run_fault_loop([] { return init_xml_data(); }, [](xml_data *x) { free_xml_data(x); });
    xml_data *x = init_xml_data();
    ASSERT_EQ(parse_str_xml_data(x, kQa), 1);
    const std::string bytes = record_bytes(x);
    free_xml_data(x);
    qv_test::run_fault_loop([&] { return qv_test::read_from_bytes(bytes, [](FILE *f) { return read_xml_data(f); }); },
                            [](xml_data *r) { free_xml_data(r); });
}
