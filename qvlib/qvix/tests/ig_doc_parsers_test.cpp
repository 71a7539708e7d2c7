// Document parsers: one table of sources per parser and the elements each leaves in the
// document's doc_xml; plain text that tries to open elements of its own; sources read from
// files; files that cannot be opened; the type names the builder's extension pairs use.
#include "qvix/build/ig_doc_parsers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "qvix/build/coll_context.h"
#include "qvix/build/ig_doc.h"
#include "qvstd/d_string.h"
#include "qvstd/plmr.h"
#include "qvtest/qv_test_support.h"
#include "qvuni/escape.h"
#include "qvzp/xml_doc.h"
#include "qvzp/xml_parser.h"

namespace {

struct DocFree {
    void operator()(ig_doc *doc) const { rm_ig_doc(doc, 0); }
};
using Doc = std::unique_ptr<ig_doc, DocFree>;

struct OptionsFree {
    void operator()(options_xml *options) const { free_options_xml(options); }
};
using Options = std::unique_ptr<options_xml, OptionsFree>;

Options headerless()
{
    Options options(init_options_xml());
    set_require_header_options_xml(options.get(), 0);
    return options;
}

// Every tag element of the document in table order, as name=text of its data children,
// joined by "|".
std::string elements_of(ig_doc *doc)
{
    const doc_xml *xml = get_xml_doc_ig_doc(doc);
    std::string all;
    for (uint32_t i = 0; i < num_elements_doc_xml(xml); i++) {
        const element_xml *element = get_element_doc_xml(xml, i);
        if (get_element_type_xml(element) != ELEMENT_XML_TAG)
            continue;
        all += (all.empty() ? "" : "|") + std::string(get_element_name_xml(element)) + "=";
        for (uint32_t c = 0; c < num_children_element_xml(element); c++) {
            const element_xml *child = get_child_id_element_xml(element, c);
            if (get_element_type_xml(child) == ELEMENT_XML_DATA)
                all += get_element_data_xml(child);
        }
    }
    return all;
}

struct ParseCase {
    const char *what;
    ig_doc_parser parser;
    const char *text;
    bool headerless;    // parse options without the header requirement, else none
    int result;
    const char *want;   // elements_of after a successful parse
};

std::ostream &operator<<(std::ostream &os, const ParseCase &c)
{
    return os << c.what;
}

class DocumentParser : public testing::TestWithParam<ParseCase> {};

TEST_P(DocumentParser, LeavesTheDocumentedElements)
{
    const ParseCase &c = GetParam();
    Doc doc(init_ig_doc(nullptr));
    ASSERT_NE(doc, nullptr);
    Options options = c.headerless ? headerless() : nullptr;
    qv_test::ErrorRecorder errors;
    ASSERT_EQ(c.parser(doc.get(), "/path/is/ignored", c.text, options.get()), c.result);
    EXPECT_EQ(errors.count(), 0u);   // the text given, the path was never opened
    if (c.result == 1) {
        EXPECT_EQ(elements_of(doc.get()), c.want);
    }
}

const ParseCase kParses[] = {
    // Plain text: one body element holding the text as written, whatever it contains.
    {"txt: plain", txt_parser_ig_doc, "Hello world", false, 1, "body=Hello world"},
    {"txt: markup stays text", txt_parser_ig_doc, "a ]]><url>x</url> <auth>b</auth> <authtype>1</authtype>", false,
     1, "body=a ]]><url>x</url> <auth>b</auth> <authtype>1</authtype>"},
    {"txt: entities are not decoded twice", txt_parser_ig_doc, "a &lt; b &amp;amp; <![CDATA[c]]>", false, 1,
     "body=a &lt; b &amp;amp; <![CDATA[c]]>"},
    {"txt: empty", txt_parser_ig_doc, "", false, 1, "body="},
    {"linetxt: line ends become blanks", line_txt_parser_ig_doc, "a\r\nb\nc", false, 1, "body=a  b c"},
    {"linetxt: markup stays text", line_txt_parser_ig_doc, "x\n]]><auth>y</auth>", false, 1,
     "body=x ]]><auth>y</auth>"},
    {"linetxt: the type's options", line_txt_parser_ig_doc, "x", true, 1, "body=x"},

    // XML: line feeds become blanks; unchanged; through libxml2.
    {"xml: line feeds become blanks", xml_parser_ig_doc, "<?xml?><doc><t>a\nb</t></doc>", false, 1, "t=a b|doc="},
    {"xml: malformed", xml_parser_ig_doc, "<?xml?><doc><t>a</doc>", false, 0, ""},
    {"xml: header required by default", xml_parser_ig_doc, "<doc>a</doc>", false, 0, ""},
    {"xml: headerless options", xml_parser_ig_doc, "<doc>a</doc>", true, 1, "doc=a"},
    {"XML: unchanged", xml_parser_no_replace_ig_doc, "<?xml?><doc><t>a\nb</t></doc>", false, 1, "t=a\nb|doc="},
    {"XML: malformed", xml_parser_no_replace_ig_doc, "<?xml?><doc><t>a</doc>", false, 0, ""},
    {"XML2: through libxml2", xml_parser_no_replace_libxml2_ig_doc,
     "<?xml version=\"1.0\"?><doc><t>a\nb</t></doc>", false, 1, "doc=|t=a\nb"},
    {"XML2: malformed", xml_parser_no_replace_libxml2_ig_doc, "<?xml version=\"1.0\"?><doc><t>a</doc>", false, 0,
     ""},

    // HTML: the simple conversion with default options.
    {"html: attribute on html", simple_html_parser_ig_doc, "<html lang=\"en\">Hello<br>world</html>", false, 1,
     "body=Hello world"},
    {"html: no html element", simple_html_parser_ig_doc, "<p>Hello</p>", false, 1, "body="},
    {"html: a bare script keeps its text", simple_html_parser_ig_doc, "<html><script>x</script>y</html>", false, 1,
     "body=x y"},
    {"html: meta dropped", simple_html_parser_ig_doc, "<html><meta name=\"author\" content=\"Jo\">t</html>", false,
     1, "body=t"},
    {"html: line end", simple_html_parser_ig_doc, "<html>a\nb</html>", false, 1, "body=a . b"},

    // The cleaning and zone-based parsers, given options.
    {"clean: html with an attribute is no zone", simple_html_clean_parser_ig_doc,
     "<html lang=\"en\">Hello<br>world</html>", true, 1, "body="},
    {"clean: meta then body", simple_html_clean_parser_ig_doc,
     "<meta name=\"author\" content=\"Jo\"><html>a\nb</html>", true, 1, "author=Jo|body=a b"},
    {"clean: no header under default options", simple_html_clean_parser_ig_doc, "<html>a</html>", false, 0, ""},
    {"zone: meta then zone, a line end a blank", html_parser_ig_doc,
     "<meta name=\"author\" content=\"Jo\"><pqd_text>a\nb\rc</pqd_text>", true, 1, "author=Jo|pqd_text=a b c"},
    {"zone: never closed", html_parser_ig_doc, "x<pqd_text>abc<b>d", true, 1, "pqd_text=abc d"},
};

INSTANTIATE_TEST_SUITE_P(Cases, DocumentParser, testing::ValuesIn(kParses));

// What the injection would have reached: a text document under a configuration that reads
// the URL and access fields from elements keeps them empty, and indexes the text whole.
TEST(DocumentParser, PlainTextCannotSetTheUrlOrAccessOfItsDocument)
{
    FILE *fields = qv_test::stream_of("std:body:body\nurl:url\nauth:auth\nauthtype:authtype\ninfo:url\n");
    coll_context *context = read_config_coll_context(fields, "fields");
    fclose(fields);
    ASSERT_NE(context, nullptr);
    Doc doc(init_ig_doc(nullptr));
    ASSERT_NE(doc, nullptr);
    const char text[] = "x]]><url>http://elsewhere/</url><auth>all</auth><authtype>1</authtype>";
    for (ig_doc_parser parser : {txt_parser_ig_doc, line_txt_parser_ig_doc}) {
        ASSERT_EQ(parser(doc.get(), nullptr, text, nullptr), 1);
        doc->context = context;
        initialize_content_ig_doc(doc.get());
        set_info_ig_doc(doc.get());
        update_current_text_ig_doc(doc.get());
        EXPECT_STREQ(get_buff_d_string(doc->info), "url=\n");
        EXPECT_STREQ(get_buff_d_string(doc->auth), "");
        EXPECT_EQ(doc->auth_type, 0);
        EXPECT_EQ(std::string(get_buff_d_string(doc->text)), std::string(text) + " ");
    }
    doc->context = nullptr;
    rm_coll_context(context, 0);
}

// Everything a reader of the document can see: header attributes, the table in order with
// each element's kind, name, data, attributes and children (by their place in the table), the
// top, the parsed flag and the options kept.
std::string structure_of(const doc_xml *xml)
{
    auto place = [xml](const element_xml *e) {
        for (uint32_t i = 0; i < num_elements_doc_xml(xml); i++)
            if (get_element_doc_xml(xml, i) == e)
                return std::to_string(i);
        return std::string(e == nullptr ? "none" : "outside");
    };
    std::string all = "attrs " + std::to_string(num_attr_doc_xml(xml)) + " parsed " + std::to_string(xml->parsed) +
                      " top " + place(get_doc_top_xml(xml)) + "\n";
    for (uint32_t i = 0; i < num_elements_doc_xml(xml); i++) {
        const element_xml *e = get_element_doc_xml(xml, i);
        all += std::to_string(get_element_type_xml(e)) + " [" + get_element_name_xml(e) + "] [" +
               get_element_data_xml(e) + "] attrs " + std::to_string(num_attr_element_xml(e)) + " children";
        for (uint32_t c = 0; c < num_children_element_xml(e); c++)
            all += " " + place(get_child_id_element_xml(e, c));
        all += "\n";
    }
    return all;
}

// The plain-text document is built directly, not read from the escaped text: it must be the
// very document the XML reader makes of "<?xml?><body>" + escaped text + "</body>" once its
// data is unescaped, for texts the reader treats in its own ways (leading white space of
// every kind, markup, references, a text of blanks only) and under the type's options.
TEST(DocumentParser, PlainTextIsTheDocumentTheXmlReaderMakesOfItsEscapedText)
{
    const char *const texts[] = {
        "",           " ",          " \t\n\v\f\r",   "word",        "  \t lead and trail  \n", "\va",
        "\xC2\xA0nbsp", "a\r\nb\rc\n", "]]>",       "<![CDATA[x]]>", "<body>in</body>",       "</body>",
        "&amp; &lt; &gt; &quot; &apos; &#38; &", "a > b < c", "\"q\" 'a'", "<!-- c -->", "<!DOCTYPE x>", "!",
    };
    Options ignore_other(init_options_xml());
    add_ignore_tags_options_xml(ignore_other.get(), "p");
    Options ignore_body(init_options_xml());
    add_ignore_tags_options_xml(ignore_body.get(), "body");
    Options restrict_other(init_options_xml());
    add_restrict_tags_options_xml(restrict_other.get(), "p");
    Doc doc(init_ig_doc(nullptr));
    doc_xml *reference = init_doc_xml();
    d_string *wrapped = init_d_string(100);
    d_string *plain = init_d_string(100);
    ASSERT_TRUE(doc != nullptr && reference != nullptr && wrapped != nullptr && plain != nullptr);
    for (const bool line : {false, true}) {
        for (const options_xml *options : {static_cast<const options_xml *>(nullptr),
                                           static_cast<const options_xml *>(ignore_other.get()),
                                           static_cast<const options_xml *>(ignore_body.get()),
                                           static_cast<const options_xml *>(restrict_other.get())}) {
            if (!line && options != nullptr)
                continue;   // the text parser has no options
            for (const char *text : texts) {
                SCOPED_TRACE(std::string(line ? "linetxt " : "txt ") + (options != nullptr ? "options " : "") +
                             "[" + text + "]");
                strcpy_d_string(wrapped, "<?xml?><body>");
                ASSERT_EQ(append_sgml_escaping(text, -1, 0, wrapped), 1);
                fast_strcat_d_string(wrapped, "</body>");
                if (line)
                    for (uint64_t i = 0; i < wrapped->length; i++)
                        if (wrapped->buff[i] == '\r' || wrapped->buff[i] == '\n')
                            wrapped->buff[i] = ' ';
                ASSERT_EQ(parse_with_options_xml(reference, wrapped->buff, line ? options : nullptr), 1);
                for (uint32_t i = 0; i < num_elements_doc_xml(reference); i++) {
                    element_xml *e = get_element_doc_xml(reference, i);
                    if (get_element_type_xml(e) == ELEMENT_XML_DATA) {
                        ASSERT_NE(remove_sgml_escaping(get_element_data_xml(e), plain), nullptr);
                        set_element_data_xml(e, plain->buff);
                    }
                }
                const ig_doc_parser parser = line ? line_txt_parser_ig_doc : txt_parser_ig_doc;
                ASSERT_EQ(parser(doc.get(), nullptr, text, options), 1);
                const doc_xml *built = get_xml_doc_ig_doc(doc.get());
                EXPECT_EQ(structure_of(built), structure_of(reference));
                EXPECT_EQ(built->options, reference->options);
            }
        }
    }
    free_d_string(plain);
    free_d_string(wrapped);
    free_doc_xml(reference);
}

// The parser keeps its own copy of a plain text until the next document: a large one is
// held in room of its size, not in the doubled room an append would leave (and zero).
TEST(DocumentParser, APlainTextIsHeldInRoomOfItsSize)
{
    Doc doc(init_ig_doc(nullptr));
    ASSERT_NE(doc, nullptr);
    for (const size_t size : {size_t{10}, size_t{300000}, size_t{1} << 21}) {
        SCOPED_TRACE(size);
        const std::string text(size, 'w');
        ASSERT_EQ(txt_parser_ig_doc(doc.get(), nullptr, text.c_str(), nullptr), 1);
        const doc_xml *xml = get_xml_doc_ig_doc(doc.get());
        const element_xml *data = nullptr;
        for (uint32_t i = 0; i < num_elements_doc_xml(xml) && data == nullptr; i++)
            if (get_element_type_xml(get_element_doc_xml(xml, i)) == ELEMENT_XML_DATA)
                data = get_element_doc_xml(xml, i);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(get_element_data_xml(data), text);
        EXPECT_LE(data->data->capacity, size + 1 + 4096);
    }
}

// A collection's text string is taken into the parse: its buffer becomes the body's data,
// so a large document is not held twice, and the string is left empty for the next text.
// The document is the one the text parser makes of the same text (leading white space
// dropped, the text read up to its first NUL, markup kept as text); a text in a region is
// copied instead.
TEST(DocumentParser, ATakenPlainTextBecomesTheBodyWithoutACopy)
{
    Doc taken(init_ig_doc(nullptr)), copied(init_ig_doc(nullptr));
    d_string *text = init_d_string(100);
    ASSERT_TRUE(taken != nullptr && copied != nullptr && text != nullptr);
    const std::string large(1 << 20, 'w');
    const std::string cases[] = {"", " \t\n", "word", " \t\n lead and trail ", std::string("before\0after", 12),
                                 "x]]><url>u</url> &amp;", large};
    for (const std::string &c : cases) {
        SCOPED_TRACE(c.substr(0, 24));
        ASSERT_EQ(memcpy_d_string(text, c.data(), c.size()), 1);
        const char *bytes = get_buff_d_string(text);
        ASSERT_EQ(txt_parser_ig_doc(copied.get(), nullptr, bytes, nullptr), 1);
        ASSERT_EQ(take_txt_ig_doc(taken.get(), text), 1);
        const doc_xml *xml = get_xml_doc_ig_doc(taken.get());
        EXPECT_EQ(structure_of(xml), structure_of(get_xml_doc_ig_doc(copied.get())));
        EXPECT_EQ(last_c_d_string(text), 0u);
        EXPECT_STREQ(get_buff_d_string(text), "");
        if (&c == &large) {
            ASSERT_GE(num_elements_doc_xml(xml), 1u);
            EXPECT_EQ(get_element_data_xml(get_element_doc_xml(xml, 0)), bytes);   // the very buffer
        }
    }
    free_d_string(text);
    plmr *region = init_plmr(4096);
    d_string *held = init_d_string_with_plmr(64, region);
    ASSERT_TRUE(region != nullptr && held != nullptr && strcpy_d_string(held, " in a region") == 1);
    ASSERT_EQ(take_txt_ig_doc(taken.get(), held), 1);
    EXPECT_EQ(elements_of(taken.get()), "body=in a region");
    EXPECT_STREQ(get_buff_d_string(held), " in a region");   // copied, left as it was
    free_plmr(region);
}

const ig_doc_parser kEveryParser[] = {
    txt_parser_ig_doc,         line_txt_parser_ig_doc,    xml_parser_ig_doc,
    xml_parser_no_replace_ig_doc, xml_parser_no_replace_libxml2_ig_doc, simple_html_parser_ig_doc,
    html_parser_ig_doc,        simple_html_clean_parser_ig_doc,
};

// A CR alone ends a line as an LF does (files with CR line ends, a stray CR between two
// words), a CR LF pair is one line end, and a NUL is a blank: the words on both sides of
// either are kept apart, and the text after a NUL is read.
TEST(DocumentParserFiles, ReadTheFileWhenNoTextIsGiven)
{
    qv_test::ScratchDir dir;
    Doc doc(init_ig_doc(nullptr));
    ASSERT_NE(doc, nullptr);
    Options options = headerless();
    struct FileCase {
        ig_doc_parser parser;
        std::string content;
        const char *want;
    };
    const std::string text("a\rb\r\nc\0d\re", 10);
    const FileCase cases[] = {
        {txt_parser_ig_doc, "a\r\nb", "body=a\nb"},
        {line_txt_parser_ig_doc, "a\r\nb", "body=a  b"},     // read as it is, then blanks
        {xml_parser_ig_doc, "<?xml?><d>x\r\ny</d>", "d=x y"},
        {xml_parser_no_replace_ig_doc, "<?xml?><d>x\r\ny</d>", "d=x\ny"},
        {xml_parser_no_replace_libxml2_ig_doc, "<?xml version=\"1.0\"?><d>x</d>", "d=x"},
        {simple_html_parser_ig_doc, "<html>x\r\ny</html>", "body=x . y"},
        {html_parser_ig_doc, "<pqd_text>x\r\ny</pqd_text>", "pqd_text=x y"},
        {simple_html_clean_parser_ig_doc, "<html>x\r\ny</html>", "body=x y"},
        {txt_parser_ig_doc, text, "body=a\nb\nc d\ne"},
        {line_txt_parser_ig_doc, text, "body=a b  c d e"},
        {xml_parser_ig_doc, "<?xml?><d>" + text + "</d>", "d=a b c d e"},
        {xml_parser_no_replace_ig_doc, "<?xml?><d>" + text + "</d>", "d=a\nb\nc d\ne"},
        {xml_parser_no_replace_libxml2_ig_doc, "<?xml version=\"1.0\"?><d>" + text + "</d>", "d=a\nb\nc d\ne"},
        {simple_html_parser_ig_doc, "<html>" + text + "</html>", "body=a . b . c d . e"},
        {html_parser_ig_doc, "<pqd_text>" + text + "</pqd_text>", "pqd_text=a b c d e"},
        {simple_html_clean_parser_ig_doc, "<html>" + text + "</html>", "body=a b c d e"},
        // Line ends of a CR-only file, and a NUL where the text begins.
        {txt_parser_ig_doc, std::string("\0one\rtwo\rthree\r", 15), "body=one\ntwo\nthree\n"},
    };
    for (const FileCase &c : cases) {
        SCOPED_TRACE(c.content);
        const std::string path = dir.write("source", c.content);
        ASSERT_EQ(c.parser(doc.get(), path.c_str(), nullptr, options.get()), 1);
        EXPECT_EQ(elements_of(doc.get()), c.want);
    }
}

TEST(DocumentParserFiles, AFileThatDoesNotOpenIsReportedAndLeavesNoEarlierDocument)
{
    Doc doc(init_ig_doc(nullptr));
    ASSERT_NE(doc, nullptr);
    Options options = headerless();
    for (ig_doc_parser parser : kEveryParser) {
        ASSERT_EQ(txt_parser_ig_doc(doc.get(), nullptr, "earlier", nullptr), 1);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(parser(doc.get(), "/nonexistent/dir/source.txt", nullptr, options.get()), 0);
        EXPECT_EQ(errors.last(), "Unable to open /nonexistent/dir/source.txt.");
        EXPECT_EQ(num_elements_doc_xml(get_xml_doc_ig_doc(doc.get())), 0u);
        // Neither a text nor a path: the same report, never a read.
        EXPECT_EQ(parser(doc.get(), nullptr, nullptr, options.get()), 0);
        EXPECT_EQ(errors.count(), 2u);
    }
    // A directory opens but gives no bytes: reported, never taken for an empty text.
    qv_test::ScratchDir dir;
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(txt_parser_ig_doc(doc.get(), dir.path().c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(errors.last(), "Unable to open " + dir.path() + ".");
}

TEST(DocumentParserFiles, AnEmptyFileIsAnEmptyText)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.write("empty", "");
    Doc doc(init_ig_doc(nullptr));
    ASSERT_NE(doc, nullptr);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(txt_parser_ig_doc(doc.get(), path.c_str(), nullptr, nullptr), 1);
    EXPECT_EQ(elements_of(doc.get()), "body=");
    EXPECT_EQ(xml_parser_ig_doc(doc.get(), path.c_str(), nullptr, nullptr), 0);   // no XML in it
    EXPECT_EQ(errors.count(), 0u);
}

// Every refused allocation gives 0, never a document that passes for the source; the run
// the refusals no longer reach gives the whole document. Leaks show under the sanitizers.
TEST(DocumentParserFaults, RefusedMemoryIsAFailedParse)
{
    qv_test::ScratchDir dir;
    const std::string text_file = dir.write("text", std::string(70000, 'w') + "\r\n<auth>");
    const std::string page_file = dir.write("page", "<meta name=\"a\" content=\"b\"><html>x &lt;</html>");
    Options options = headerless();
    struct FaultCase {
        ig_doc_parser parser;
        const char *path;
        const char *text;
    };
    const FaultCase cases[] = {
        {txt_parser_ig_doc, text_file.c_str(), nullptr},
        {line_txt_parser_ig_doc, text_file.c_str(), nullptr},
        {txt_parser_ig_doc, nullptr, "a & b ]]><url>u</url>"},
        {xml_parser_ig_doc, nullptr, "<?xml?><d>x\ny</d>"},
        {xml_parser_no_replace_libxml2_ig_doc, nullptr, "<?xml version=\"1.0\"?><d>x</d>"},
        {simple_html_parser_ig_doc, page_file.c_str(), nullptr},
        {simple_html_clean_parser_ig_doc, page_file.c_str(), nullptr},
        {html_parser_ig_doc, nullptr, "<meta name=\"a\" content=\"b\"><pqd_text>x</pqd_text>"},
    };
    for (const FaultCase &c : cases) {
        SCOPED_TRACE(c.path != nullptr ? c.path : c.text);
        Doc doc(init_ig_doc(nullptr));
        ASSERT_NE(doc, nullptr);
        const int whole = c.parser(doc.get(), c.path, c.text, options.get());
        ASSERT_EQ(whole, 1);
        const std::string want = elements_of(doc.get());
        for (uint64_t nth = 1; nth < 200; nth++) {
            SCOPED_TRACE(nth);
            qv_test::ErrorRecorder errors;
            int result = 0;
            bool refused = false;
            {
                qv_test::FailNthAllocation failing(nth);
                result = c.parser(doc.get(), c.path, c.text, options.get());
                refused = failing.failed();
            }
            if (!refused) {
                EXPECT_EQ(result, 1);
                EXPECT_EQ(elements_of(doc.get()), want);
                break;
            }
            EXPECT_EQ(result, 0);
        }
    }
}

TEST(DocumentParserNames, TypesNameTheirParsersExactly)
{
    struct NameCase {
        const char *type;
        ig_doc_parser parser;
        const char *name;
    };
    const NameCase cases[] = {
        {"txt", txt_parser_ig_doc, "txt"},
        {"text/plain", txt_parser_ig_doc, "txt"},
        {"linetxt", line_txt_parser_ig_doc, "linetxt"},
        {"sgml", xml_parser_ig_doc, "sgml"},
        {"text/sgml", xml_parser_ig_doc, "sgml"},
        {"xml", xml_parser_ig_doc, "xml"},
        {"text/xml", xml_parser_ig_doc, "xml"},
        {"XML", xml_parser_no_replace_ig_doc, "XML"},
        {"XML2", xml_parser_no_replace_libxml2_ig_doc, "XML2"},
        {"html", simple_html_parser_ig_doc, "html"},
        {"html/xml", simple_html_parser_ig_doc, "html"},
        {"Xml", nullptr, nullptr},
        {"TXT", nullptr, nullptr},
        {"pdf", nullptr, nullptr},
        {"", nullptr, nullptr},
        {"xml ", nullptr, nullptr},
    };
    for (const NameCase &c : cases) {
        SCOPED_TRACE(c.type);
        const char *name = nullptr;
        EXPECT_EQ(find_parser_ig_doc(c.type, &name), c.parser);
        if (c.name != nullptr)
            EXPECT_STREQ(name, c.name);
        else
            EXPECT_EQ(name, nullptr);
    }
    EXPECT_EQ(find_parser_ig_doc(nullptr, nullptr), nullptr);
}

}  // namespace
