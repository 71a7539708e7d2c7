// idx_parser: the newspaper parsers over the shared HTML walker, with exact tag names.
#include "qvidx/general_collection/idx_parser.h"

#include <cstring>

#include "qvidx/collection_context/collection_context.h"
#include "qvidx/general_collection/general_document.h"
#include "qvidx/general_collection/simple_xml_converters.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvzp/xml_parser.h"

int parse_html_to_simple_xml_idx_parser(d_string *out, const char *source)
{
    // Line ends are removed before the walk, so "news\npaper" becomes "newspaper", with no blank
    // between. The rules are static because the walker keeps a reference to them.
    static const html_walk_rules rules = {false, false, " ", false, html_text_switch::pqd_text_bare, "pqd_text"};
    return walk_html_to_simple_xml(out, source, rules);
}

int html_parser_idx_parser(general_document *doc, const char *path, const char *content, options_xml *options)
{
    const char *text = content;
    if (text == nullptr) {
        // Loading raw bytes is enough here: the converter drops both "\r" and "\n" itself.
        // Clearing first makes a null path an empty text.
        clear_d_string(doc->field_value);
        if (path != nullptr)
            load_binary_filename_d_string(doc->field_value, path);
        text = get_buff_d_string(doc->field_value);
    }
    // The converter clears term before it reads, so the source must stay in another string, here
    // field_value or the caller's content.
    if (!parse_html_to_simple_xml_idx_parser(doc->term, text))
        return 0;
    return parse_with_options_xml(doc->xml, get_buff_d_string(doc->term), options) == 1 ? 1 : 0;
}

int xml_parser_idx_parser(general_document *doc, const char *path, const char *content, options_xml *options)
{
    // Content is parsed exactly as given; only the file branch removes "\r". Line ends stay "\n"
    // in both cases, unlike in the general XML parser, which makes them blanks.
    const char *text = content;
    if (text == nullptr) {
        clear_d_string(doc->field_value);
        if (path != nullptr)
            load_filename_d_string_2(doc->field_value, path);
        text = get_buff_d_string(doc->field_value);
    }
    return parse_with_options_xml(doc->xml, text, options) == 1 ? 1 : 0;
}

int set_unknown_idx_parser(collection_context *context, const char *type_name, options_xml *options)
{
    // The answers run opposite to the parsers': 0 means the name was recognised, 1 that the caller
    // still has to deal with it.
    if (type_name == nullptr)
        return 1;
    if (strcmp(type_name, "pqd_html") == 0) {
        set_parser_collection_context(context, type_name, html_parser_idx_parser, options);
        return 0;
    }
    if (strcmp(type_name, "pqd_xml") == 0 || strcmp(type_name, "pqd_sgml") == 0) {
        set_parser_collection_context(context, type_name, xml_parser_idx_parser, options);
        return 0;
    }
    return 1;
}
