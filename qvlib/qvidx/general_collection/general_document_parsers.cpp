// general_document_parsers: the seven parsers of the general document and the content-type
// table that assigns them. The source and its simple XML live in the record's scratch
// strings, so a pass allocates nothing per document once they have grown.
#include "qvidx/general_collection/general_document_parsers.h"

#include <cstring>

#include "qvidx/collection_context/collection_context.h"
#include "qvidx/general_collection/general_document.h"
#include "qvidx/general_collection/pdf_converter.h"
#include "qvidx/general_collection/simple_xml_converters.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/d_strings.h"
#include "qvzp/xml_doc.h"
#include "qvzp/xml_parser.h"

// The source of a parser: content when given, else the file's bytes (binary) or its text
// with every "\r" removed; an unreadable file gives an empty text.
static const char *load_source(general_document *doc, const char *path, const char *content, bool binary)
{
    // Given content is handed back uncopied and unchanged, its "\r" included, so the result points
    // either at the caller's bytes or into field_value. Callers that edit the text must find out
    // which.
    if (content != nullptr)
        return content;
    // Emptied before the load, so a null path gives an empty text and not the previous document's
    // source.
    clear_d_string(doc->field_value);
    if (path != nullptr) {
        if (binary)
            load_binary_filename_d_string(doc->field_value, path);
        else
            load_filename_d_string_2(doc->field_value, path);
    }
    return get_buff_d_string(doc->field_value);
}

// Only an answer of exactly 1 from the XML parser counts as success; every other value becomes 0.
static int parse_into_record(general_document *doc, const char *text, options_xml *options)
{
    return parse_with_options_xml(doc->xml, text, options) == 1 ? 1 : 0;
}

static int xml_parser(general_document *doc, const char *path, const char *content, options_xml *options,
                      bool newlines_to_blanks)
{
    const char *text = load_source(doc, path, content, true);
    if (!newlines_to_blanks)
        return parse_into_record(doc, text, options);
    // The blanks are written in place, so the caller's content is first copied into field_value.
    // When the text was loaded from a file it already lies in that buffer, and the pointer
    // comparison avoids copying the string onto itself.
    if (text != get_buff_d_string(doc->field_value) && !strcpy_d_string(doc->field_value, text))
        return 0;
    sedchar_d_string(doc->field_value, '\n', ' ');
    // The buffer is asked for again because the copy above may have grown the string and moved it;
    // text may still point at the caller's content.
    return parse_into_record(doc, get_buff_d_string(doc->field_value), options);
}

int xml_parser_general_document(general_document *doc, const char *path, const char *content, options_xml *options)
{
    return xml_parser(doc, path, content, options, true);
}

int tis_xml_parser_general_document(general_document *doc, const char *path, const char *content,
                                    options_xml *options)
{
    return xml_parser(doc, path, content, options, false);
}

// Source and result need two different scratch strings: the source may lie in field_value, and the
// converters clear their output before reading, so converting into the same string would wipe the
// source. A failed conversion returns 0 before the XML record is touched.
static int converted_parser(general_document *doc, const char *path, const char *content, options_xml *options,
                            int (*convert)(d_string *out, const char *source))
{
    const char *text = load_source(doc, path, content, false);
    if (!convert(doc->term, text))
        return 0;
    return parse_into_record(doc, get_buff_d_string(doc->term), options);
}

int simple_html_parser_general_document(general_document *doc, const char *path, const char *content,
                                        options_xml *options)
{
    return converted_parser(doc, path, content, options, parse_simple_html_to_simple_xml);
}

int html_parser_general_document(general_document *doc, const char *path, const char *content, options_xml *options)
{
    return converted_parser(doc, path, content, options, parse_html_to_simple_xml);
}

int text_parser_general_document(general_document *doc, const char *path, const char *content, options_xml *options)
{
    return converted_parser(doc, path, content, options, parse_text_to_simple_xml);
}

int simple_html_clean_parser_general_document(general_document *doc, const char *path, const char *content,
                                              options_xml *options)
{
    return converted_parser(doc, path, content, options, parse_simple_html_to_cleaned_simple_xml);
}

int simple_pdf_parser_general_document(general_document *doc, const char *path, const char *, options_xml *options)
{
    if (path == nullptr)
        return 0;
    // The converter needs a file to open, hence the null test on path. Its answer is not tested
    // here: when it fails it leaves term empty, and the parse of that empty text decides the
    // result.
    parse_simple_pdf_to_simple_xml(doc->term, path);
    return parse_into_record(doc, get_buff_d_string(doc->term), options);
}

namespace {

struct content_type {
    const char *name;
    collection_parser parser;
};

// Names are compared exactly, so "html" does not match "HTML". "HTML" takes text between bare html
// tags, while "PQDV_HTML" takes it from pqd_text elements; swapping the two would leave such
// documents without body text.
const content_type content_types[] = {
    {"XML", xml_parser_general_document},
    {"SGML", xml_parser_general_document},
    {"PQDV_HTML", html_parser_general_document},
    {"HTML", simple_html_parser_general_document},
    {"PDF", simple_pdf_parser_general_document},
    {"TEXT", text_parser_general_document},
};

}   // namespace

int set_content_type_collection_context(const d_strings *type_names, const d_strings *extensions,
                                        options_xml *options, collection_context *context)
{
    if (type_names == nullptr || extensions == nullptr || context == nullptr)
        return 0;
    int assigned = 0;
    // The count comes from type_names alone and the same index reads both lists, so extensions
    // must hold at least as many entries.
    uint32_t n = get_nb_strings_d_strings(type_names);
    for (uint32_t i = 0; i < n; i++) {
        const char *type_name = get_at_d_strings(nullptr, type_names, i);
        // Registered before the table is searched, so an extension with an unlisted type name is
        // still known to the context.
        set_extension_collection_context(context, get_at_d_strings(nullptr, extensions, i), type_name);
        for (const content_type &known : content_types) {
            if (strcmp(known.name, type_name) == 0) {
                // The options object is shared by every pair of the lists, so one known name drops
                // the header requirement for all parsers given these options.
                set_require_header_options_xml(options, 0);
                // Adds what the context answers, not a plain 1 per match.
                assigned += set_parser_collection_context(context, type_name, known.parser, options);
                break;
            }
        }
    }
    return assigned;
}
