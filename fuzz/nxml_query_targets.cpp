// The path-expression readers and the field translator's mapping reader over outside text:
// expressions checked without a document and evaluated over a small fixed document (a
// valid expression must also be accepted by the evaluator), and mapping files applied to
// a fixed document whose output must read back as a document. The built-in languages and
// the path repository are created once per process and kept.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvltk/nxml.h"
#include "qvltk/nxml_fields.h"
#include "qvltk/nxml_parse.h"
#include "qvltk/nxml_xpath.h"
#include "qvltk/nxml_xpath_syntax.h"
#include "qvltk/parse_repository.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

const char kDocument[] = "<?xml version=\"1.0\"?>\n"
                         "<lib id=\"l\">\n  <book id=\"a\" k=\"v\">A<price>5</price><t>x y</t></book>\n"
                         "  <book id=\"b\">B<price>12.5</price><price>15</price></book>\n"
                         "  <book><price><e/>20</price><![CDATA[c</t>]]></book>\n  tail\n</lib>\n";

void ensure_languages()
{
    qv_fuzz::quiet_errors();
    if (get_parse_repository() == nullptr)
        create_parse_repository();
    if (get_nxml_xpath_repository() == nullptr)
        create_nxml_xpath_repository();
}

// One checker for every input, cleared before each: it borrows the repository's grammar.
nxml_xpath_syntax *kept_checker()
{
    static nxml_xpath_syntax *kept = init_nxml_xpath_syntax();
    clear_nxml_xpath_syntax(kept);
    return kept;
}

// The fixed document, parsed once.
nxml_doc *document()
{
    static nxml_doc *doc = [] {
        nxml_doc *d = init_nxml_doc();
        nxml_engine *engine = init_nxml_engine();
        if (d != nullptr && engine != nullptr && parse_doc_nxml(d, kDocument, engine) != 1) {
            rm_nxml_doc(d, 0);
            d = nullptr;
        }
        rm_nxml_engine(engine, 0);
        return d;
    }();
    return doc;
}

const char *const kExpressions[] = {
    "/lib/book[2]",        "//book[price>10]",        "/lib/book[last()-1]", "//*",
    "/lib/book[@id='a']",  "/lib/*[position()<=2]",   "/lib/book[@*]/t",     "/lib[1]//price[first()+1]",
    "//book[LAST()]",      "/lib/book[0]",            "/lib/book[x()]",      "/lib/book[price=abc]",
};

}   // namespace

QV_FUZZ_TARGET(nxml_xpath_syntax)
{
    ensure_languages();
    const std::string text = qv_fuzz::text_of(data, size);
    nxml_xpath_syntax *checker = kept_checker();
    if (checker == nullptr)
        return 0;
    const int valid = is_valid_nxml_xpath_expr(text.c_str(), checker);
    const char *message = get_error_message_nxml_xpath_syntax(checker);
    if ((valid == 1) != (message == nullptr))
        abort();   // a refusal always says why, an acceptance never does
    return 0;
}

QV_FUZZ_SEEDS(nxml_xpath_syntax)
{
    for (const char *e : kExpressions)
        sink.add(e);
}

QV_FUZZ_TARGET(nxml_xpath_query)
{
    ensure_languages();
    const std::string text = qv_fuzz::text_of(data, size);
    nxml_doc *doc = document();
    nxml_xpath *query = init_nxml_xpath();
    nxml_xpath_engine *engine = init_nxml_xpath_engine();
    nxml_xpath_syntax *checker = kept_checker();
    tokenizer_o *words = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
    d_string *out = init_d_string(100);
    dl_tab *positions = init_dl_tab(16);
    dl_tab *anchors = init_dl_tab(16);
    if (doc != nullptr && query != nullptr && engine != nullptr && checker != nullptr && words != nullptr &&
        out != nullptr && positions != nullptr && anchors != nullptr) {
        set_nxml_doc_nxml_xpath(query, doc);
        const int parsed = parse_str_nxml_xpath(query, text.c_str(), engine);
        // Whatever the checker accepts parses over a document too.
        if (is_valid_nxml_xpath_expr(text.c_str(), checker) == 1 && parsed != 1)
            abort();
        uint32_t nb_positions = 0;
        uint32_t nb_anchors = 0;
        get_nxml_xpath_data_with_char_pos_and_separtor(out, query, &nb_anchors, anchors, &nb_positions, positions,
                                                       words, nullptr, " . ");
        // Every output byte has a position inside the document.
        if (nb_positions != last_c_d_string(out))
            abort();
        for (uint32_t i = 0; i < nb_positions; i++)
            if (get_at_dl_tab(positions, i) < 0 || static_cast<size_t>(get_at_dl_tab(positions, i)) >= sizeof kDocument)
                abort();
    }
    free_dl_tab(anchors);
    free_dl_tab(positions);
    free_d_string(out);
    rm_tokenizer_o(words, 0);
    rm_nxml_xpath_engine(engine, 0);
    rm_nxml_xpath(query, 0);
    return 0;
}

QV_FUZZ_SEEDS(nxml_xpath_query)
{
    for (const char *e : kExpressions)
        sink.add(e);
}

QV_FUZZ_TARGET(nxml_mapping)
{
    ensure_languages();
    const std::string mapping = qv_fuzz::text_of(data, size);
    if (mapping.find('\0') != std::string::npos)
        return 0;
    d_string *out = init_d_string(100);
    nxml_engine *engine = init_nxml_engine();
    nxml_doc *back = init_nxml_doc();
    if (out != nullptr && engine != nullptr && back != nullptr &&
        translate_xml_format_with_mapping_nxml(out, kDocument, mapping.c_str(), engine) == 1) {
        // With target names the reader takes, no element text can break the output.
        bool plain_targets = true;
        for (size_t at = 0; at < mapping.size(); at++) {
            const char c = mapping[at];
            if (!(c == '\n' || c == ':' || c == ',' || c == '_' || c == '-' || c == '.' ||
                  (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
                plain_targets = false;
        }
        if (plain_targets && mapping.find(":,") == std::string::npos && mapping.find(",,") == std::string::npos &&
            mapping.find(",\n") == std::string::npos && mapping.back() != ',' && mapping.back() != ':' &&
            mapping.find(":\n") == std::string::npos && parse_doc_nxml(back, get_buff_d_string(out), engine) != 1)
            abort();
    }
    rm_nxml_doc(back, 0);
    rm_nxml_engine(engine, 0);
    free_d_string(out);
    return 0;
}

QV_FUZZ_SEEDS(nxml_mapping)
{
    sink.add("book:record,item\nprice:cost\n");
    sink.add("book,id,a:first\nbook,id:named\nbook,id,__ABSENT__:anonymous\nt:title\n");
    sink.add("lib,id:all\r\nbook,k,v:special\n");
}
