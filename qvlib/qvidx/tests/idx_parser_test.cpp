// The newspaper parsers: the exact-case HTML converter, the type names that assign the
// parsers, and a file of a registered extension parsed through the configuration.
#include "qvidx/general_collection/idx_parser.h"

#include <gtest/gtest.h>

#include <string>

#include "qvidx/collection_context/collection_context.h"
#include "qvidx/general_collection/general_document.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"
#include "qvtest/qv_test_tokenizer.h"
#include "qvzp/xml_doc.h"

namespace {

TEST(IdxParser, HtmlConverterComparesTagsExactly)
{
    struct IdxCase {
        const char *source;
        const char *want;
    };
    // A plain pqd_text tag opens the text, and what lies outside it is dropped. Inside, an
    // ordinary tag or a comment becomes one blank: in the first case the closing b and the comment
    // leave two blanks after x. A lower-case script goes with its content, whereas SCRIPT is an
    // ordinary tag and keeps its x. Line ends vanish without a blank, so y and z join.
    static const IdxCase kCases[] = {
        {"<meta name=\"a\" content=\"1\">out<pqd_text>in<b>x</b><!-- c --></pqd_text>tail",
         "<a>1</a><pqd_text>in x  </pqd_text>"},
        {"<pqd_text class=\"y\">dropped</pqd_text>", "<pqd_text></pqd_text>"},   // attributes: ordinary tag
        {"<pqd_text><META name=\"a\" content=\"1\">x</pqd_text>", "<pqd_text> x</pqd_text>"},   // META: ordinary
        {"<PQD_TEXT>dropped</PQD_TEXT>", "<pqd_text></pqd_text>"},
        {"<pqd_text><SCRIPT a>x</SCRIPT>y</pqd_text>", "<pqd_text> x y</pqd_text>"},
        {"<pqd_text><script a>x</script>y\r\nz</pqd_text>", "<pqd_text> yz</pqd_text>"},
        {"<pqd_text>R&D</pqd_text>", "<pqd_text>R&amp;D</pqd_text>"},
    };
    d_string *out = init_d_string(10);
    // The same d_string receives all results, so a conversion has to replace the earlier text, not
    // append to it.
    for (const IdxCase &c : kCases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(parse_html_to_simple_xml_idx_parser(out, c.source), 1);
        EXPECT_STREQ(get_buff_d_string(out), c.want);
    }
    free_d_string(out);
}

TEST(IdxParser, TypeNamesAssignTheParsers)
{
    qv_test::ScratchDir dir;
    collection_context *context =
        load_config_collection_context(dir.write("feeds.cfg", "std:text:pqd_text\n").c_str());
    options_xml *options = init_options_xml();
    ASSERT_TRUE(context != nullptr && options != nullptr);
    set_extension_collection_context(context, "html", "pqd_html");
    set_extension_collection_context(context, "xml", "pqd_xml");
    set_extension_collection_context(context, "sgm", "pqd_sgml");
    set_extension_collection_context(context, "HTM", "PQD_HTML");
    // A result of 0 means that the type name was recognised and a parser assigned. The comparison
    // is case-sensitive, so PQD_HTML is refused although an extension was registered for it.
    EXPECT_EQ(set_unknown_idx_parser(context, "pqd_html", options), 0);
    EXPECT_EQ(set_unknown_idx_parser(context, "pqd_xml", options), 0);
    EXPECT_EQ(set_unknown_idx_parser(context, "pqd_sgml", options), 0);
    EXPECT_NE(set_unknown_idx_parser(context, "PQD_HTML", options), 0);
    EXPECT_NE(set_unknown_idx_parser(context, "other", options), 0);
    EXPECT_NE(set_unknown_idx_parser(context, nullptr, options), 0);
    EXPECT_EQ(context->nb_parsers, 3);
    // The sgml type shares the XML parser. The fourth entry lies past nb_parsers and has to stay
    // null after the three refused names.
    const collection_parser want[] = {html_parser_idx_parser, xml_parser_idx_parser, xml_parser_idx_parser, nullptr};
    for (int32_t i = 0; i < 4; i++)
        EXPECT_EQ(context->parsers[i], want[i]) << i;

    // A file of the extension goes through the configured parser.
    std::string path = dir.write("page.html", "<pqd_text>Front\npage</pqd_text><p>x</p>");
    set_require_header_options_xml(options, 0);
    tokenizer_o *tokenizer = qv_test::make_test_words_tokenizer();
    general_document *doc = init_general_document(tokenizer);
    ASSERT_NE(doc, nullptr);
    doc->context = context;
    int32_t index = -1;
    ASSERT_EQ(check_file_type_collection_context(&index, nullptr, path.c_str(), context), 1);
    EXPECT_EQ(context->parsers[index](doc, path.c_str(), nullptr, context->parser_options[index]), 1);
    update_current_text_general_document(doc);
    // The HTML converter drops the line feed, which joins the two words, and the paragraph after
    // pqd_text is left out.
    EXPECT_STREQ(get_buff_d_string(doc->text), "Frontpage ");

    std::string xml = dir.write("a.xml", "<pqd_text>a\r\nb</pqd_text>");
    EXPECT_EQ(xml_parser_idx_parser(doc, xml.c_str(), nullptr, options), 1);
    update_current_text_general_document(doc);
    // The XML parser keeps the line break but reduces CR LF to a single LF, as XML prescribes.
    // Nothing of the HTML page remains, so the document's text was replaced.
    EXPECT_STREQ(get_buff_d_string(doc->text), "a\nb ");
    // Without a path the parser works on the text argument: an empty one fails, and a text with an
    // element succeeds.
    EXPECT_EQ(xml_parser_idx_parser(doc, nullptr, "", options), 0);
    EXPECT_EQ(html_parser_idx_parser(doc, nullptr, "<pqd_text>x</pqd_text>", options), 1);

    // The document goes first because its removal still reads tokenizer->owner.
    rm_general_document(doc, tokenizer->owner);
    rm_tokenizer_o(tokenizer, tokenizer->owner);
    free_options_xml(options);
    rm_collection_context(context, 0);
}

}   // namespace
