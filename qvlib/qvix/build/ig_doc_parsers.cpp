// The document parsers an extension's type registers: reading the source, the plain-text
// wrapping, the XML parsers and the HTML parsers over the conversions of
// ig_doc_parsers_html.cpp, and the table from type names to parsers.
#include "qvix/build/ig_doc_parsers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "qvix/build/ig_doc.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvuni/escape.h"
#include "qvzp/xml_doc.h"
#include "qvzp/xml_libxml2.h"
#include "qvzp/xml_parser.h"

namespace {

const char kUnableToOpen[] = "Unable to open %s.";

struct d_string_free {
    void operator()(d_string *s) const { free_d_string(s); }
};
using d_string_ptr = std::unique_ptr<d_string, d_string_free>;

d_string_ptr make_scratch()
{
    return d_string_ptr(init_d_string(100));
}

// A file's line ends as the parsers read them: a CR LF pair is one LF and a lone CR an LF,
// so a CR between two words, or at the end of every line of a CR-only file, still parts
// them. In place; the new length.
uint64_t unify_line_ends(char *bytes, uint64_t length)
{
    char *kept = bytes;
    for (uint64_t i = 0; i < length; i++) {
        if (bytes[i] != '\r')
            *kept++ = bytes[i];
        else if (i + 1 == length || bytes[i + 1] != '\n')
            *kept++ = '\n';
    }
    return static_cast<uint64_t>(kept - bytes);
}

// The parser's source: the given text, else the file at path read whole into scratch
// (binary: every byte kept but a NUL; otherwise line ends unified too). Null after raising
// when the file does not open or its bytes cannot be read, and when memory ran out (already
// reported): nothing is read through a handle that is not there, and no part of a file
// passes for the whole.
const char *read_source(d_string *scratch, const char *path, const char *text, bool binary)
{
    if (text != nullptr)
        return text;
    FILE *file = path != nullptr ? fopen(path, "rb") : nullptr;
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, kUnableToOpen, path != nullptr ? path : "");
        return nullptr;
    }
    clear_d_string(scratch);
    char chunk[1 << 16];
    bool grown = true;
    for (size_t n; grown && (n = fread(chunk, 1, sizeof chunk, file)) > 0;)
        grown = memcat_d_string(scratch, chunk, n) == 1;
    const bool unreadable = ferror(file) != 0;   // a directory opens but does not read
    fclose(file);
    if (!grown)
        return nullptr;
    if (unreadable) {
        QV_RAISE(QV_ERR_ERROR, kUnableToOpen, path);
        return nullptr;
    }
    blank_nul_bytes_ig_doc(scratch->buff, scratch->length);
    if (!binary) {
        set_last_char_pos_d_string(scratch, unify_line_ends(scratch->buff, scratch->length));
        scratch->buff[scratch->length] = '\0';
    }
    return scratch->buff;
}

// A failed read or conversion leaves no earlier document behind.
int fail(ig_doc *doc)
{
    clear_doc_xml(get_xml_doc_ig_doc(doc));
    return 0;
}

// Every data element's text unescaped: the plain-text wrapping escaped it for the parse.
int unescape_data(doc_xml *xml)
{
    d_string_ptr plain = make_scratch();
    if (plain == nullptr)
        return 0;
    for (uint32_t i = 0; i < num_elements_doc_xml(xml); i++) {
        element_xml *element = get_element_doc_xml(xml, i);
        if (get_element_type_xml(element) != ELEMENT_XML_DATA)
            continue;
        if (remove_sgml_escaping(get_element_data_xml(element), plain.get()) == nullptr ||
            set_element_data_xml(element, plain->buff) == 0)
            return 0;
    }
    return 1;
}

// Plain text through the XML reader: the text escaped as the data of one body element,
// parsed with the type's options, then unescaped. Taken when the options make the body
// tag a text.
int parse_plain_text_through_xml(ig_doc *doc, const char *text, bool line, const options_xml *options)
{
    d_string_ptr wrapped = make_scratch();
    if (wrapped == nullptr || strcpy_d_string(wrapped.get(), "<?xml?><body>") == 0)
        return fail(doc);
    const uint64_t start = wrapped->length;
    if (append_sgml_escaping(text, -1, 0, wrapped.get()) == 0 || fast_strcat_d_string(wrapped.get(), "</body>") == 0)
        return fail(doc);
    if (line)
        for (uint64_t i = start; i < wrapped->length; i++)
            if (wrapped->buff[i] == '\r' || wrapped->buff[i] == '\n')
                wrapped->buff[i] = ' ';
    doc_xml *xml = get_xml_doc_ig_doc(doc);
    const int parsed = line ? parse_with_options_xml(xml, wrapped->buff, options) : parse_xml(xml, wrapped->buff);
    if (parsed == 0)
        return 0;
    return unescape_data(xml) == 1 ? 1 : fail(doc);
}

// White space as the XML reader skips it before a text: the C locale's.
bool is_xml_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The body's data as the first length bytes of text, or, when owner holds text in a heap
// buffer, that buffer itself, moved in: a document of many megabytes is not copied, and
// owner is left with the data's former (empty) buffer.
bool set_body_data(d_string *data, const char *text, uint64_t length, d_string *owner)
{
    if (owner == nullptr || owner->pool != nullptr || data->pool != nullptr || text < owner->buff ||
        text > owner->buff + owner->length)
        return d_string_adapt_size(data, length + 1) == 1 && memcpy_d_string(data, text, length) == 1;
    // text ends at its first NUL, at or before the owner's length.
    memmove(owner->buff, text, length);
    memset(owner->buff + length, 0, owner->length - length + 1);
    owner->length = length;
    std::swap(data->buff, owner->buff);
    std::swap(data->length, owner->length);
    std::swap(data->capacity, owner->capacity);
    clear_d_string(owner);
    return true;
}

// Plain text as the data of one body element, without an element of its own: whatever the
// text holds, an url or auth element inside it would override the document's own. The
// document is the one the XML reader makes of "<?xml?><body>", the text escaped, and
// "</body>" once each data element is unescaped again (a CDATA section would end at a "]]>"
// of the text): no header attribute; the text's leading white space dropped, as the reader
// begins no text with it; the data element, when any text is left, then the body element in
// the table; the body the top. That document is built here directly, saving the escaping,
// the lexing and the unescaping of every byte. line turns CR and LF into blanks, and
// applies the type's options, which the round trip is still taken for when they make the
// body tag a text. owner, when given, holds text, and its buffer may become the data.
int parse_plain_text(ig_doc *doc, const char *text, bool line, const options_xml *options, d_string *owner = nullptr)
{
    doc_xml *xml = get_xml_doc_ig_doc(doc);
    if (line && get_ignore_tags_options_xml(options, "body") != 0)
        return parse_plain_text_through_xml(doc, text, line, options);
    clear_doc_xml(xml);
    while (is_xml_space(*text))
        text++;
    const uint64_t length = strlen(text);
    element_xml *data = length > 0 ? new_element_doc_xml(xml) : nullptr;
    element_xml *body = length == 0 || data != nullptr ? new_element_doc_xml(xml) : nullptr;
    bool built = body != nullptr && set_element_name_xml(body, "body") == 1;
    if (built && data != nullptr) {
        set_element_type_xml(data, ELEMENT_XML_DATA);
        // Sized to the text: the doubling rule would leave (and zero) as much again.
        built = set_body_data(data->data, text, length, owner);
        if (built && line)
            for (char *p = data->data->buff, *end = p + length; p < end; p++)
                if (*p == '\r' || *p == '\n')
                    *p = ' ';
        // The table owns what it took: the data element is freed with the document.
        built = built && add_element_doc_xml(xml, data) >= 0;
        if (built)
            data = nullptr;
        built = built && add_child_element_xml(body, get_element_doc_xml(xml, 0)) >= 0;
    }
    built = built && add_element_doc_xml(xml, body) >= 0;
    if (!built) {
        free_element_xml(data);
        free_element_xml(body);
        return fail(doc);
    }
    set_doc_top_xml(xml, body);
    xml->options = line ? options : nullptr;
    xml->parsed = 1;
    return 1;
}

using html_conversion = int (*)(d_string *out, const char *html);

// An HTML conversion, then its parse (default options when default_options).
int parse_html(ig_doc *doc, const char *path, const char *text, const options_xml *options,
               html_conversion convert, bool default_options)
{
    d_string_ptr source = make_scratch();
    d_string_ptr converted = make_scratch();
    if (source == nullptr || converted == nullptr)
        return fail(doc);
    const char *html = read_source(source.get(), path, text, false);
    if (html == nullptr || convert(converted.get(), html) == 0)
        return fail(doc);
    doc_xml *xml = get_xml_doc_ig_doc(doc);
    return default_options ? parse_xml(xml, converted->buff) : parse_with_options_xml(xml, converted->buff, options);
}

struct parser_name {
    const char *type;     // as an extension pair names it
    const char *name;     // the name it is registered under
    ig_doc_parser parser;
};

const parser_name kParsers[] = {
    {"txt", "txt", txt_parser_ig_doc},
    {"text/plain", "txt", txt_parser_ig_doc},
    {"linetxt", "linetxt", line_txt_parser_ig_doc},
    {"sgml", "sgml", xml_parser_ig_doc},
    {"text/sgml", "sgml", xml_parser_ig_doc},
    {"xml", "xml", xml_parser_ig_doc},
    {"text/xml", "xml", xml_parser_ig_doc},
    {"XML", "XML", xml_parser_no_replace_ig_doc},
    {"XML2", "XML2", xml_parser_no_replace_libxml2_ig_doc},
    {"html", "html", simple_html_parser_ig_doc},
    {"html/xml", "html", simple_html_parser_ig_doc},
};

}  // namespace

void blank_nul_bytes_ig_doc(char *bytes, uint64_t length)
{
    std::replace(bytes, bytes + length, '\0', ' ');
}

int txt_parser_ig_doc(ig_doc *doc, const char *path, const char *text, const options_xml *)
{
    d_string_ptr source = make_scratch();
    if (source == nullptr)
        return fail(doc);
    const char *plain = read_source(source.get(), path, text, false);
    return plain == nullptr ? fail(doc) : parse_plain_text(doc, plain, false, nullptr);
}

int take_txt_ig_doc(ig_doc *doc, d_string *text)
{
    const int parsed = parse_plain_text(doc, get_buff_d_string(text), false, nullptr, text);
    if (text->pool == nullptr)
        clear_d_string(text);   // a text of blanks only gave no data to take
    return parsed;
}

int parse_taking_ig_doc(ig_doc *doc, ig_doc_parser parser, d_string *text, const options_xml *options)
{
    if (parser == txt_parser_ig_doc)
        return take_txt_ig_doc(doc, text);
    return parser != nullptr ? parser(doc, nullptr, get_buff_d_string(text), options) : 0;
}

int line_txt_parser_ig_doc(ig_doc *doc, const char *path, const char *text, const options_xml *options)
{
    d_string_ptr source = make_scratch();
    if (source == nullptr)
        return fail(doc);
    const char *plain = read_source(source.get(), path, text, true);
    return plain == nullptr ? fail(doc) : parse_plain_text(doc, plain, true, options);
}

int xml_parser_ig_doc(ig_doc *doc, const char *path, const char *text, const options_xml *options)
{
    d_string_ptr source = make_scratch();
    if (source == nullptr)
        return fail(doc);
    const char *xml = read_source(source.get(), path, text, false);
    if (xml == nullptr)
        return fail(doc);
    if (xml == text && strcpy_d_string(source.get(), text) == 0)
        return fail(doc);
    for (uint64_t i = 0; i < source->length; i++)
        if (source->buff[i] == '\n')
            source->buff[i] = ' ';
    return parse_with_options_xml(get_xml_doc_ig_doc(doc), source->buff, options);
}

int xml_parser_no_replace_ig_doc(ig_doc *doc, const char *path, const char *text, const options_xml *options)
{
    d_string_ptr source = make_scratch();
    if (source == nullptr)
        return fail(doc);
    const char *xml = read_source(source.get(), path, text, false);
    return xml == nullptr ? fail(doc) : parse_with_options_xml(get_xml_doc_ig_doc(doc), xml, options);
}

int xml_parser_no_replace_libxml2_ig_doc(ig_doc *doc, const char *path, const char *text,
                                         const options_xml *options)
{
    d_string_ptr source = make_scratch();
    if (source == nullptr)
        return fail(doc);
    const char *xml = read_source(source.get(), path, text, false);
    return xml == nullptr ? fail(doc) : parse_with_options_xml_libxml(get_xml_doc_ig_doc(doc), xml, options);
}

int simple_html_parser_ig_doc(ig_doc *doc, const char *path, const char *text, const options_xml *options)
{
    return parse_html(doc, path, text, options, ig_parse_simple_html_to_simple_xml, true);
}

int html_parser_ig_doc(ig_doc *doc, const char *path, const char *text, const options_xml *options)
{
    return parse_html(doc, path, text, options, ig_parse_zone_html_to_xml, false);
}

int simple_html_clean_parser_ig_doc(ig_doc *doc, const char *path, const char *text, const options_xml *options)
{
    return parse_html(doc, path, text, options, ig_parse_simple_html_clean_to_xml, false);
}

ig_doc_parser find_parser_ig_doc(const char *type, const char **name)
{
    if (type == nullptr)
        return nullptr;
    for (const parser_name &row : kParsers)
        if (strcmp(row.type, type) == 0) {
            if (name != nullptr)
                *name = row.name;
            return row.parser;
        }
    return nullptr;
}
