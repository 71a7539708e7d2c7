// Document parsers over outside text, seeded with the pages and texts their tests use.
// html_conversions runs every HTML conversion on one page: none may fail, the simple form
// must carry no markup in its text and parse, the cleaning and zone forms must keep their
// text free of "<" and ">". ig_doc_parsers hands the text to every registered parser: the
// plain-text parsers (and the text taken from a collection's string) must always parse to
// one body element holding the text.
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "qvix/build/ig_doc.h"
#include "qvix/build/ig_doc_parsers.h"
#include "qvstd/d_string.h"
#include "qvzp/xml_doc.h"
#include "qvzp/xml_parser.h"

namespace {

const char *const kPages[] = {
    "<html lang=\"en\"><head><title>T</title><meta name=\"author\" content=\"Jo\"></head>"
    "<body>Hello<br>world\n<script type=\"t\">x</script><!-- c -- >end</body></html>",
    "<meta name=author content=\"Jo\"><html>a\r\nb<script>s</script><style>y</style></html>",
    "<pqd_text>zone <i>text</i></pqd_text><meta NAME=\"kw\" content=\"x<y\">",
    "<html>a<b <c>>d</html>><title>Open",
    "<html><!-- never closed",
    "plain text & ]]><url>x</url> <auth>",
    "",
};

// The text between prefix and suffix, or abort when out does not have that form.
std::string inner(const d_string *out, const std::string &prefix, const std::string &suffix)
{
    const std::string all(out->buff, out->length);
    if (all.size() < prefix.size() + suffix.size() || all.compare(all.size() - suffix.size(), suffix.size(), suffix) != 0)
        abort();
    const size_t start = all.rfind(prefix, all.size() - suffix.size());
    if (start == std::string::npos)
        abort();
    return all.substr(start + prefix.size(), all.size() - suffix.size() - start - prefix.size());
}

// The plain-text parsers' document: exactly one tag element, body, whose data is the text
// as the own reader keeps text (from its first byte that is not white space).
void require_body_of(ig_doc *doc, std::string text)
{
    const doc_xml *xml = get_xml_doc_ig_doc(doc);
    std::string body;
    uint32_t tags = 0;
    for (uint32_t i = 0; i < num_elements_doc_xml(xml); i++) {
        const element_xml *element = get_element_doc_xml(xml, i);
        if (get_element_type_xml(element) == ELEMENT_XML_DATA) {
            body += get_element_data_xml(element);
        } else if (tags++ > 0 || std::string(get_element_name_xml(element)) != "body") {
            abort();
        }
    }
    text.erase(0, text.find_first_not_of(" \t\n\v\f\r"));
    if (tags != 1 || body != text)
        abort();
}

void require_no_markup(const std::string &text)
{
    if (text.find_first_of("<>") != std::string::npos)
        abort();
}

}  // namespace

QV_FUZZ_TARGET(html_conversions)
{
    qv_fuzz::quiet_errors();
    const std::string html = qv_fuzz::text_of(data, size);
    d_string *out = init_d_string(16);
    d_string *title = init_d_string(16);
    doc_xml *doc = init_doc_xml();

    if (ig_parse_simple_html_to_simple_xml(out, html.c_str()) != 1)
        abort();
    require_no_markup(inner(out, "<?xml?><body>", "</body>"));
    if (parse_xml(doc, out->buff) != 1)
        abort();
    if (ig_parse_simple_html_clean_to_xml(out, html.c_str()) != 1)
        abort();
    require_no_markup(inner(out, "<body>", "</body>"));
    if (ig_parse_zone_html_to_xml(out, html.c_str()) != 1)
        abort();
    require_no_markup(inner(out, "<pqd_text>", "</pqd_text>"));
    if (chinese_miposearch_html_to_xml(out, html.c_str()) != 1 || tqx_html_to_text(title, out, html.c_str()) != 1 ||
        new_tqx_html_to_text(title, out, html.c_str()) != 1)
        abort();
    if (html.find(title->buff) == std::string::npos)   // the title is a piece of the page
        abort();

    free_doc_xml(doc);
    free_d_string(title);
    free_d_string(out);
    return 0;
}

QV_FUZZ_SEEDS(html_conversions)
{
    for (const char *page : kPages)
        sink.add(page);
}

QV_FUZZ_TARGET(ig_doc_parsers)
{
    qv_fuzz::quiet_errors();
    if (size == 0)
        return 0;
    // The first byte chooses the parse options: none, or no header required.
    options_xml *options = nullptr;
    if ((data[0] & 1) != 0) {
        options = init_options_xml();
        set_require_header_options_xml(options, 0);
    }
    const std::string bytes = qv_fuzz::text_of(data + 1, size - 1);
    const std::string text = bytes.c_str();   // what a parser sees of it
    ig_doc *doc = init_ig_doc(nullptr);
    if (doc == nullptr) {
        free_options_xml(options);
        return 0;
    }

    if (txt_parser_ig_doc(doc, nullptr, text.c_str(), options) != 1)
        abort();
    require_body_of(doc, text);
    // The same text taken from a collection's string, NULs and all: the same body, the
    // string left empty.
    d_string *held = init_d_string(16);
    if (held != nullptr && memcpy_d_string(held, bytes.data(), bytes.size()) == 1) {
        if (take_txt_ig_doc(doc, held) != 1 || held->length != 0 || held->buff[0] != '\0')
            abort();
        require_body_of(doc, text);
    }
    free_d_string(held);
    if (line_txt_parser_ig_doc(doc, nullptr, text.c_str(), options) != 1)
        abort();
    std::string line = text;
    for (char &c : line)
        if (c == '\r' || c == '\n')
            c = ' ';
    require_body_of(doc, line);
    for (ig_doc_parser parser : {xml_parser_ig_doc, xml_parser_no_replace_ig_doc, xml_parser_no_replace_libxml2_ig_doc,
                                 simple_html_parser_ig_doc, html_parser_ig_doc, simple_html_clean_parser_ig_doc})
        (void)parser(doc, nullptr, text.c_str(), options);

    rm_ig_doc(doc, 0);
    free_options_xml(options);
    return 0;
}

QV_FUZZ_SEEDS(ig_doc_parsers)
{
    for (const char *page : kPages)
        sink.add(std::string(1, '\1') + page);
    for (const char *text : {"<?xml?><doc><t>a\nb</t></doc>", "<doc><t>a</doc>", "<?xml version=\"1.0\"?><d>x</d>",
                             "a\r\nb ]]><auth>x</auth> &lt; &amp;", "  \n lead"})
        sink.add(std::string(1, '\0') + text);
}
