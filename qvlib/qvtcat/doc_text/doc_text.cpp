// Document text loading: the read and the choice by format.
#include "qvtcat/doc_text/doc_text.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "qvfilter/doc_filters.h"
#include "qvltk/nxml_fields.h"
#include "qvltk/nxml_parse.h"
#include "qvstd/d_string.h"
#include "qvstd/gene.h"
#include "qvtcat/doc_text/pdf_converter.h"
#include "qvtcat/html_text/fast_html_text.h"

namespace {

// The file whole into raw, two NUL bytes after it; its size, or 0 when nothing was read.
uint64_t read_whole_file(const char *path, d_string *raw, uint64_t max_size)
{
    struct stat status {};
    if (stat(path, &status) != 0 || !S_ISREG(status.st_mode))
        return 0;
    FILE *file = std::fopen(path, "rb");
    if (file == nullptr)
        return 0;
    uint64_t got = 0;
    if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0 &&
        static_cast<uint64_t>(status.st_size) <= max_size &&
        renew_d_string(raw, static_cast<uint64_t>(status.st_size) + 10) == 1) {
        // A file that shrank since its status was read gives the bytes it still has.
        got = std::fread(raw->buff, 1, static_cast<uint64_t>(status.st_size), file);
        if (std::ferror(file) != 0)
            got = 0;
        raw->buff[got] = '\0';
        raw->buff[got + 1] = '\0';
        raw->length = got;
    }
    std::fclose(file);
    return got;
}

int copy_raw(d_string *out, const d_string *raw, int result)
{
    return memcpy_d_string(out, raw->buff, raw->length) == 1 ? result : DOC_TEXT_NONE;
}

int convert_xml(d_string *out, const d_string *raw, nxml_doc *xml, nxml_engine *engine)
{
    if (xml != nullptr && engine != nullptr && parse_doc_nxml(xml, raw->buff, engine) == 1) {
        d_string *text = init_d_string(raw->length);
        const int got = text != nullptr && get_field_data_with_char_pos_nxml(text, xml, "all", nullptr, nullptr, nullptr,
                                                                           nullptr, nullptr, nullptr, nullptr,
                                                                           nullptr, 1) == 1 &&
                        memcpy_d_string(out, text->buff, text->length) == 1;
        free_d_string(text);
        if (got)
            return DOC_TEXT_CONVERTED;
    }
    return copy_raw(out, raw, DOC_TEXT_XML_RAW);
}

int convert_html(d_string *out, const d_string *raw, const unsigned char *control_chars, p_engine *pool)
{
    if (control_chars == nullptr || pool == nullptr)
        return copy_raw(out, raw, DOC_TEXT_HTML_RAW);
    // The whole file, up to the first NUL byte it holds; the word at the limit is finished.
    new_fast_html_to_text(out, raw->buff, 0, control_chars, 1, pool, raw->length);
    return DOC_TEXT_CONVERTED;
}

// The eight parts in the order readers expect: headers first, the boxes after the notes.
int convert_msword(d_string *out, const d_string *raw)
{
    if (recognize_content_as_msword(raw->buff, raw->length) == 0 && is_ole2_document(raw->buff, raw->length) == 0)
        return DOC_TEXT_NONE;
    d_string *parts[MSWORD_PART_COUNT] = {};
    bool ready = true;
    for (d_string *&part : parts)
        ready = (part = init_d_string(16)) != nullptr && ready;
    int result = DOC_TEXT_NONE;
    if (ready && extract_texts_msword_filter(parts, raw->buff, raw->length) == 1) {
        static const msword_part order[MSWORD_PART_COUNT] = {
            MSWORD_HEADERS, MSWORD_MAIN, MSWORD_FOOTNOTES, MSWORD_HEADER_TEXT_BOXES,
            MSWORD_TEXT_BOXES, MSWORD_COMMENTS, MSWORD_ENDNOTES, MSWORD_MACROS};
        d_string *text = init_d_string(raw->length);
        bool joined = text != nullptr;
        for (msword_part p : order)
            joined = joined && memcat_d_string(text, parts[p]->buff, parts[p]->length) == 1;
        if (joined && memcpy_d_string(out, text->buff, text->length) == 1)
            result = DOC_TEXT_CONVERTED;
        free_d_string(text);
    }
    for (d_string *part : parts)
        free_d_string(part);
    return result;
}

// A filter that wrote nothing gives nothing usable, not an empty text.
int convert_by_filter(d_string *out, const d_string *raw, bool pdf)
{
    d_string *text = init_d_string(raw->length);
    if (text == nullptr)
        return DOC_TEXT_NONE;
    const int wrote = pdf ? convert_to_text_npdf_filter(text, nullptr, raw->buff, raw->length)
                          : convert_to_text_rtf_filter(text, raw->buff, raw->length);
    const int result = wrote == 1 && text->length > 0 && memcpy_d_string(out, text->buff, text->length) == 1
                           ? DOC_TEXT_CONVERTED
                           : DOC_TEXT_NONE;
    free_d_string(text);
    return result;
}

}  // namespace

int get_file_text_and_convert_ex(d_string *out, const char *path, nxml_doc *xml, nxml_engine *xml_engine,
                                 const unsigned char *control_chars, p_engine *pool, const char *converter,
                                 int utf8, d_string *raw, uint64_t max_size)
{
    if (out == nullptr || path == nullptr || raw == nullptr)
        return DOC_TEXT_NONE;
    if (max_size > DOC_TEXT_MAX_SIZE)
        max_size = DOC_TEXT_MAX_SIZE;
    if (read_whole_file(path, raw, max_size) == 0)
        return DOC_TEXT_NONE;
    const char *format = detect_filename_format(path);
    if (std::strcmp(format, "pdf") == 0)
        return converter != nullptr ? run_pdf_converter(out, converter, path, utf8)
                                    : convert_by_filter(out, raw, true);
    if (std::strcmp(format, "rtf") == 0)
        return convert_by_filter(out, raw, false);
    if (std::strcmp(format, "xml") == 0)
        return convert_xml(out, raw, xml, xml_engine);
    if (std::strcmp(format, "html") == 0)
        return convert_html(out, raw, control_chars, pool);
    if (std::strcmp(format, "doc") == 0)
        return convert_msword(out, raw);
    return copy_raw(out, raw, DOC_TEXT_CONVERTED);
}

int get_file_text_and_convert(d_string *out, const char *path, nxml_doc *xml, nxml_engine *xml_engine,
                              const unsigned char *control_chars, p_engine *pool, const char *converter,
                              int utf8, d_string *raw)
{
    return get_file_text_and_convert_ex(out, path, xml, xml_engine, control_chars, pool, converter, utf8, raw,
                                        DOC_TEXT_MAX_SIZE);
}
