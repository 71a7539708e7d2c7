// The general document's converters to simple XML over outside text: the first byte chooses
// the converter (the three HTML ones, text, the newspaper one or the clean-up), whose output
// is parsed as simple XML and its element texts decoded; every converter's output but the
// clean-up's (which keeps the source's own tags) must parse, so no text can make a document
// unreadable. The rest of the bytes also make
// a Boolean term that must decode back. Seeds: HTML with meta, script, comment and nested
// tags, text with "&" and "<", the PDF converter's body, and one cut in half.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvidx/general_collection/general_document.h"
#include "qvidx/general_collection/idx_parser.h"
#include "qvidx/general_collection/simple_xml_converters.h"
#include "qvstd/d_string.h"
#include "qvzp/xml_doc.h"
#include "qvzp/xml_parser.h"

namespace {

int clean_up(d_string *out, const char *text)
{
    return clean_up_xml_document(out, text, 0);
}

int (*const converters[])(d_string *, const char *) = {
    parse_simple_html_to_simple_xml, parse_simple_html_to_cleaned_simple_xml, parse_html_to_simple_xml,
    parse_text_to_simple_xml,        parse_html_to_simple_xml_idx_parser,     clean_up,
};
constexpr unsigned kCleanUp = 5;

}  // namespace

QV_FUZZ_TARGET(simple_xml)
{
    if (size == 0)
        return 0;
    qv_fuzz::quiet_errors();
    const unsigned choice = data[0] % (sizeof converters / sizeof converters[0]);
    const std::string source = qv_fuzz::text_of(data + 1, size - 1);
    d_string *out = init_d_string(16);
    d_string *text = init_d_string(16);
    doc_xml *xml = init_doc_xml();
    options_xml *options = init_options_xml();
    if (out != nullptr && text != nullptr && xml != nullptr && options != nullptr) {
        set_require_header_options_xml(options, 0);
        converters[choice](out, source.c_str());
        int parsed = parse_with_options_xml(xml, get_buff_d_string(out), options);
        if (choice != kCleanUp && parsed != 1)
            __builtin_trap();
        if (parsed == 1 && get_element_data_doc_xml(text, xml, "all"))
            unescape_simple_xml_d_string(text);

        // A Boolean term of the text decodes back to its bytes.
        if (get_boolean_term_general_document_old(text, "f", source.c_str())) {
            d_string *back = init_d_string(16);
            if (back != nullptr) {
                get_original_boolean_string_general_document(back, get_buff_d_string(text), 0);
                const std::string value = source.c_str();
                const size_t from = value.find_first_not_of(' ');
                const size_t to = value.find_last_not_of(' ');
                if (value.substr(from, to - from + 1) != get_buff_d_string(back))
                    __builtin_trap();
                free_d_string(back);
            }
        }
    }
    free_options_xml(options);
    free_doc_xml(xml);
    free_d_string(text);
    free_d_string(out);
    return 0;
}

QV_FUZZ_SEEDS(simple_xml)
{
    const std::string html =
        "<html><head><meta name=\"author\" content=\"Bob & Al\"><script type=\"x\">a<b</script>"
        "<!-- note <p> --></head><body><p>R&D <b <i>>x</b>\r\n</p></body></html>";
    const std::string pqd = "<meta name=\"a\" content=\"1\"><pqd_text class=\"y\">in<b>x</b></pqd_text>"
                            "<pqd_text>bare</pqd_text><META name=\"b\" content=\"2\">";
    for (char choice : {0, 1, 2, 4})
        sink.add(std::string(1, choice) + (choice == 2 || choice == 4 ? pqd : html));
    sink.add(std::string(1, 3) + "R&D a < b > c\n&amp; \xe9t\xe9");
    sink.add(std::string(1, 5) + "<body>a<i>b</i>c &amp; d</body>\n<title>t</ti");
    sink.add(std::string(1, 0) + html.substr(0, html.size() / 2));
    sink.add(std::string(1, 1) + "<html><meta name=\"Author Name\" content=\"x\"><meta name=\"/x\">t</html>");
}
