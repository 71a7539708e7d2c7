// The flat-file collection over outside bytes. The first byte chooses the tags (the usual
// ones, an empty URL start tag, tags that are prefixes of one another). The record reader:
// every record read must have the shapes the collection relies on: a text made of whole
// lines, no line end in the URL or type, and no more records than lines. A whole pass: the
// records parsed by type into documents of two types, each a finite stream of tokens.
// Seeds: small records written here, the update tags' records through the flat file's writer;
// the generated flat file of the tests is in the corpus folders. The text lines: any lines
// written through the escape come back as they were.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "qvidx/collection_context/collection_context.h"
#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/document_o.h"
#include "qvidx/collection_context/index_token.h"
#include "qvidx/flatsite_collection/flatsite_collection.h"
#include "qvidx/flatsite_collection/flatsite_reader.h"
#include "qvstd/flatsite_text.h"
#include "qvidx/general_collection/general_document_parsers.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/qv_diag.h"
#include "qvzp/xml_doc.h"

namespace {

struct FlatsiteTags {
    const char *doc_start, *doc_end, *url_start, *url_end, *type_start, *type_end, *default_type;
};

const FlatsiteTags kTags[] = {
    {"#DOC", "#END", "<url>", "</url>", "<type>", "</type>", "txt"},
    {"#DOC", "#END", "", "", "<type>", "</type>", ""},
    {"<", "<<", "<u", "u>", "<u<", ">", "x"},
    {"", "", "U", "", "T", "", ""},
    {"FLATSITE_START", "FLATSITE_END", "DB_DOC_URL=", "", "DB_DOC_TYPE=", "", ""},
};

flatsite_text_tags text_tags_of(const FlatsiteTags &t)
{
    return {t.doc_start, t.doc_end, t.url_start, t.type_start};
}

// The selector byte, then a record as the event reduction writes it: start line, URL and type
// lines, each text line through the escape, end line.
std::string written_record(unsigned which, const std::vector<std::string> &lines)
{
    const FlatsiteTags &t = kTags[which];
    char *buffer = nullptr;
    size_t length = 0;
    FILE *out = open_memstream(&buffer, &length);
    if (out == nullptr)
        return std::string();
    fprintf(out, "%s\n%shttp://h/p\n%stxt\n", t.doc_start, t.url_start, t.type_start);
    for (const std::string &line : lines)
        write_line_flatsite_text(out, line, text_tags_of(t));
    fprintf(out, "%s\n", t.doc_end);
    fclose(out);
    std::string bytes = std::string(1, static_cast<char>(which)) + std::string(buffer, length);
    free(buffer);
    return bytes;
}

const std::vector<std::string> kMarkerShapedLines = {
    "FLATSITE_END", "FLATSITE_START", "\\FLATSITE_END", "DB_DOC_URL=http://evil/", "\\DB_DOC_TYPE=x",
    "FLATSITE_END\r", "plain", "", "\\", "#END", "<url>u", "<<", "Ux",
};

// A line's LF never reaches its URL or type (a CR may: it can stand before the end tag).
bool has_line_end(const d_string *s)
{
    return memchr(get_buff_d_string(s), '\n', last_c_d_string(s)) != nullptr;
}

}   // namespace

QV_FUZZ_TARGET(flatsite_collection_records)
{
    qv_fuzz::quiet_errors();
    qv_fuzz::Selected s;
    if (!qv_fuzz::select_reader(data, size, sizeof kTags / sizeof kTags[0], &s))
        return 0;
    const FlatsiteTags &t = kTags[s.which];
    const size_t lines = static_cast<size_t>(std::count(s.data, s.data + s.size, '\n')) + 1;
    d_string *url = init_d_string(16), *text = init_d_string(16), *type = init_d_string(16);
    qv_fuzz::MemFile file(s.data, s.size);
    size_t records = 0;
    if (url != nullptr && text != nullptr && type != nullptr && file.get() != nullptr)
        while (get_next_doc_flatsite0(url, text, type, file.get(), t.doc_start, t.doc_end, t.url_start, t.url_end,
                                      t.type_start, t.type_end, t.default_type) == 1) {
            const uint64_t n = last_c_d_string(text);
            if (++records > lines || has_line_end(url) || has_line_end(type) ||
                (n > 0 && get_buff_d_string(text)[n - 1] != '\n'))
                __builtin_trap();
        }
    free_d_string(url);
    free_d_string(text);
    free_d_string(type);
    return 0;
}

QV_FUZZ_SEEDS(flatsite_collection_records)
{
    sink.add(std::string(1, '\0') +
             "before\n#DOC\n<url>http://h/p</url>\n<type>html</type>\n<body>x</body>\n#END\nbetween\n"
             "#DOC\r\n<url>u</url> rest\r\ntext\r\n#END\r\n#DOC\ncut\n");
    sink.add(std::string(1, '\1') + "#DOC\n<url>a\n<type>b</type>\n#END\n");
    sink.add(std::string(1, '\2') + "<\n<u<t>\n<uhttp://u>\nline\n<<\n");
    sink.add(std::string(1, '\3') + "\nUurl\nTtype\nbody\n\n");
    sink.add(written_record(4, kMarkerShapedLines));
}

// Lines written through the escape under the selected tags, as one record with no URL line,
// and read back: exactly one record whose text is the lines (less the trailing CRs the reader
// drops). Inputs holding a NUL are passed over (the reader's lines end there), and so is the
// tag set whose empty URL tag makes every line a URL line.
QV_FUZZ_TARGET(flatsite_text_lines)
{
    qv_fuzz::quiet_errors();
    qv_fuzz::Selected s;
    if (!qv_fuzz::select_reader(data, size, sizeof kTags / sizeof kTags[0], &s))
        return 0;
    const FlatsiteTags &t = kTags[s.which];
    const std::string_view input(reinterpret_cast<const char *>(s.data), s.size);
    if (t.url_start[0] == '\0' || input.find('\0') != std::string_view::npos)
        return 0;
    char *buffer = nullptr;
    size_t length = 0;
    FILE *out = open_memstream(&buffer, &length);
    if (out == nullptr)
        return 0;
    std::string want;
    fprintf(out, "%s\n", t.doc_start);
    for (size_t at = 0; at <= input.size();) {
        size_t end = input.find('\n', at);
        if (end == std::string_view::npos)
            end = input.size();
        const std::string_view line = input.substr(at, end - at);
        write_line_flatsite_text(out, line, text_tags_of(t));
        const size_t kept = line.find_last_not_of('\r');
        want.append(line.substr(0, kept == std::string_view::npos ? 0 : kept + 1)).push_back('\n');
        at = end + 1;
    }
    fprintf(out, "%s\n", t.doc_end);
    fclose(out);
    qv_fuzz::MemFile file(reinterpret_cast<const uint8_t *>(buffer), length);
    d_string *url = init_d_string(16), *text = init_d_string(16), *type = init_d_string(16);
    int records = 0;
    bool same = false;
    if (url != nullptr && text != nullptr && type != nullptr && file.get() != nullptr)
        while (get_next_doc_flatsite0(url, text, type, file.get(), t.doc_start, t.doc_end, t.url_start, t.url_end,
                                      t.type_start, t.type_end, "") == 1)
            if (++records == 1)
                same = std::string_view(get_buff_d_string(text), last_c_d_string(text)) == want &&
                       last_c_d_string(url) == 0;
    const bool ran = url != nullptr && text != nullptr && type != nullptr && file.get() != nullptr;
    free_d_string(url);
    free_d_string(text);
    free_d_string(type);
    free(buffer);
    if (ran && (records != 1 || !same))
        __builtin_trap();
    return 0;
}

QV_FUZZ_SEEDS(flatsite_text_lines)
{
    std::string lines;
    for (const std::string &line : kMarkerShapedLines)
        lines += line + "\n";
    for (unsigned which = 0; which < sizeof kTags / sizeof kTags[0]; ++which)
        sink.add(std::string(1, static_cast<char>(which)) + lines + "\\#DOC\n\\\\\n<u<x>\nT\nU\r");
}

namespace {

// The test collection's configuration: two types, a Boolean field with a default, two
// information fields.
const char kConfig[] = "std:article:title,body;DEFAULT=\"no text\"\n"
                       "std:headline:title\n"
                       "bol:section;DEFAULT=\"general\"\n"
                       "info:pdate\n"
                       "info:title\n";

// Every document of one pass, each token read; false when a pass breaks its bounds.
bool pass_within_bounds(collection_o *collection, size_t lines, size_t size)
{
    document_o *document = collection->slots.initDocument_o(collection);
    index_token *token = init_index_token();
    bool ok = true;
    if (document != nullptr && token != nullptr) {
        size_t documents = 0;
        for (document_o *d = collection->slots.firstDoc(collection, document); ok && d != nullptr;
             d = collection->slots.nextDoc(collection, document)) {
            ok = ++documents <= 2 * lines && d->slots.getText(d) != nullptr && d->slots.getInfo(d) != nullptr;
            size_t tokens = 0;
            for (index_token *t = d->slots.first_chunk_token(d, token, nullptr); ok && t != nullptr;
                 t = d->slots.next_chunk_token(d, token, nullptr))
                ok = ++tokens <= 4 * size + 64;
        }
    }
    rm_index_token(token);
    if (document != nullptr)
        collection->slots.rmDocO(collection, document);
    return ok;
}

}   // namespace

QV_FUZZ_TARGET(flatsite_collection_pass)
{
    qv_fuzz::quiet_errors();
    qv_fuzz::Selected s;
    if (!qv_fuzz::select_reader(data, size, sizeof kTags / sizeof kTags[0], &s))
        return 0;
    const FlatsiteTags &t = kTags[s.which];
    const size_t lines = static_cast<size_t>(std::count(s.data, s.data + s.size, '\n')) + 1;
    qv_fuzz::TextFile config(kConfig);
    qv_fuzz::TempFile flat(s.data, s.size);
    if (!config.ok() || !flat.ok())
        return 0;
    collection_context *context = load_config_collection_context(config.path());
    options_xml *options = init_options_xml();
    d_strings *names = init_d_strings(4), *extensions = init_d_strings(4);
    if (context != nullptr && options != nullptr && names != nullptr && extensions != nullptr) {
        for (const auto &[extension, name] : {std::pair{"html", "HTML"}, {"txt", "TEXT"}, {"xml", "XML"}}) {
            d_strings_add_str(extensions, extension);
            d_strings_add_str(names, name);
        }
        set_content_type_collection_context(names, extensions, options, context);
        const qv_diag_sink previous = get_qv_diag_sink();
        set_qv_diag_sink([](uint32_t, const char *, size_t) {});
        collection_o *collection =
            create_collection_o_flatsite_collection(context, nullptr, flat.path(), t.doc_start, t.doc_end, t.url_start,
                                                    t.url_end, t.type_start, t.type_end, t.default_type);
        const bool ok = collection == nullptr || pass_within_bounds(collection, lines, s.size);
        if (collection != nullptr)
            collection->slots.rmO(collection, 0);
        set_qv_diag_sink(previous);
        if (!ok)
            __builtin_trap();
    }
    rm_d_strings(names, 0);
    rm_d_strings(extensions, 0);
    rm_collection_context(context, 0);
    free_options_xml(options);
    return 0;
}

QV_FUZZ_SEEDS(flatsite_collection_pass)
{
    sink.add(std::string(1, '\0') +
             "#DOC\n<url>http://h/p</url>\n<type>html</type>\n<html><body><title>T</title>x &amp; y</body></html>\n"
             "#END\n#DOC\n<url>http://h/q</url>\nplain R&D text\n#END\n"
             "#DOC\n<type>xml</type>\n<title>X</title><body>b</body><section>a;b</section><pdate>20240101</pdate>\n"
             "#END\n");
    sink.add(std::string(1, '\1') + "#DOC\n<type>txt</type>\nevery line a url\n#END\n");
    sink.add(std::string(1, '\2') + "<\n<u<xml>\n<body>in</body>\n<<\n");
    sink.add(std::string(1, '\3') + "\nUurl\nT.txt\nbody text\n\n");
}
