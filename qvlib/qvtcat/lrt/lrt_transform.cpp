// The lrtc and XML forms of a plain concept result file: records read and sorted once, each
// document read whole when its records begin, every offset checked against its text.
#include "qvtcat/lrt/lrt_transform.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/file_closer.h"
#include "qvstd/file_stat.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvtcat/lrt/lrt_compare.h"
#include "qvtcat/lrt/lrt_text_sink.h"

namespace {

struct lrt_record {
    std::string file, name, text;
    uint32_t start, end;
};

// Every line of four fields, comment-looking lines included; nullopt when the file does not
// open or a read fails.
std::optional<std::vector<lrt_record>> read_records(const char *path)
{
    file_ptr in(path == nullptr ? nullptr : std::fopen(path, "r"));
    if (in == nullptr)
        return std::nullopt;
    std::vector<lrt_record> records;
    line_reader reader(in.get());
    while (reader.next()) {
        lrt_plain_line f;
        if (parse_plain_lrt_line(std::string_view(reader.text(), reader.size()), &f) == 1)
            records.push_back({std::string(f.file), std::string(f.name), std::string(f.text), f.start, f.end});
    }
    if (std::ferror(in.get()))
        return std::nullopt;
    std::stable_sort(records.begin(), records.end(), [](const lrt_record &a, const lrt_record &b) {
        const int c = a.file.compare(b.file);   // byte-wise, as memcmp
        return c != 0 ? c < 0 : a.start < b.start;
    });
    return records;
}

// A document's text with every CR deleted; nullopt when it cannot be read. Only regular
// files are read: a name in a result file must not make us wait on a pipe or read a device
// without end.
std::optional<std::string> read_document(const std::string &path)
{
    if (qv_file_exists(path.c_str()) != 1)
        return std::nullopt;
    file_ptr in(std::fopen(path.c_str(), "rb"));
    if (in == nullptr)
        return std::nullopt;
    std::string text;
    char block[65536];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, in.get())) > 0)
        text.append(block, n);
    if (std::ferror(in.get()))
        return std::nullopt;
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

bool inside(const std::string &text, const lrt_record &r)
{
    return r.start <= r.end && r.end < text.size();
}


void put_lrtc(lrt_text_sink &out, const std::vector<lrt_record> &records)
{
    const std::string *previous = nullptr;
    std::optional<std::string> doc;
    for (const lrt_record &r : records) {
        if (previous == nullptr || *previous != r.file) {
            doc = read_document(r.file);
            previous = &r.file;
        }
        out.put("CONCEPT: ");
        out.put(r.file);
        out.put(":");
        out.put(r.name);
        out.put(":");
        out.put(r.text);
        out.put(":");
        out.put_unsigned(r.start);
        out.put("-");
        out.put_unsigned(r.end);
        out.put("\nCONTEXT: ");
        std::string_view before, after;
        if (doc && inside(*doc, r)) {
            const std::string_view t(*doc);
            const size_t nl = t.rfind('\n', r.start);
            const size_t begin = nl == std::string_view::npos ? 0 : nl + 1;
            if (begin < r.start)
                before = t.substr(begin, r.start - begin);
            const size_t next = static_cast<size_t>(r.end) + 1;   // in size_t: no wrap at 2^32
            const size_t end_nl = next < t.size() ? t.find('\n', next) : std::string_view::npos;
            if (end_nl != std::string_view::npos)
                after = t.substr(next, end_nl + 1 - next);
        }
        out.put(before);
        out.put(" <");
        out.put(r.name);
        out.put(">");
        out.put(r.text);
        out.put("</");
        out.put(r.name);
        out.put("> ");
        out.put(after);
        out.put("\n");
    }
}

// XML 1.0 carries no C0 control but tab, LF and CR, not even as a reference.
bool carried_by_xml(unsigned char c)
{
    return c >= 0x20 || c == '\t' || c == '\n' || c == '\r';
}

// A parser reads a bare CR as LF, and tab and LF in an attribute as spaces; references keep them.
void put_escaped(lrt_text_sink &out, std::string_view text, bool attribute)
{
    size_t from = 0;
    for (size_t i = 0; i < text.size(); i++) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const char *with = c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '\r' ? "&#13;"
                         : !attribute ? (carried_by_xml(c) ? nullptr : " ")
                         : c == '"' ? "&quot;" : c == '\t' ? "&#9;" : c == '\n' ? "&#10;"
                         : !carried_by_xml(c) ? " " : nullptr;
        if (with == nullptr)
            continue;
        out.put(text.substr(from, i - from));
        out.put(with);
        from = i + 1;
    }
    out.put(text.substr(from));
}

// The one line of a result file that cannot be read; in the XML form the path is element
// text and escaped as such.
void put_error(lrt_text_sink &out, const char *path, bool xml)
{
    const std::string_view p = path == nullptr ? "(null)" : path;
    out.put("<Error>Can not open ");
    if (xml)
        put_escaped(out, p, false);
    else
        out.put(p);
    out.put("</Error>\n");
}

// One UTF-8 character at text[i]: its code point and length, or length 0 when the bytes are
// no character (stray, cut short, overlong, a surrogate or past U+10FFFF).
size_t utf8_char(std::string_view text, size_t i, uint32_t *code)
{
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const size_t n = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (n == 0 || i + n > text.size())
        return 0;
    uint32_t v = n == 1 ? c : c & (0x7Fu >> n);
    for (size_t k = 1; k < n; k++) {
        const unsigned char b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        v = v << 6 | (b & 0x3F);
    }
    static constexpr uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (v < least[n] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
        return 0;
    *code = v;
    return n;
}

// The characters that may begin an XML name, and those that may follow (":" left out: it
// would make a namespace prefix).
bool name_start_char(uint32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool name_char(uint32_t c)
{
    return name_start_char(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// A concept name as an element name: each character a name cannot hold (and each byte that
// is no UTF-8) becomes "_", and "_" goes in front when the first cannot begin one.
std::string element_name(const std::string &name)
{
    std::string out;
    uint32_t code = 0;
    if (name.empty() || utf8_char(name, 0, &code) == 0 || !name_start_char(code))
        out.push_back('_');
    for (size_t i = 0; i < name.size();) {
        const size_t n = utf8_char(name, i, &code);
        if (n != 0 && name_char(code))
            out.append(name, i, n);
        else
            out.push_back('_');
        i += n == 0 ? 1 : n;
    }
    return out;
}

void put_xml(lrt_text_sink &out, const std::vector<lrt_record> &records)
{
    for (size_t i = 0; i < records.size();) {
        size_t group_end = i;
        while (group_end < records.size() && records[group_end].file == records[i].file)
            group_end++;
        const std::optional<std::string> doc = read_document(records[i].file);
        if (doc) {
            const std::string_view t(*doc);
            out.put("<doc file=\"");
            put_escaped(out, records[i].file, true);
            out.put("\">\n");
            size_t copied = 0;   // offsets below are in the output already
            for (size_t k = i; k < group_end; k++) {
                const lrt_record &r = records[k];
                if (!inside(*doc, r))
                    continue;
                if (r.start > copied)
                    put_escaped(out, t.substr(copied, r.start - copied), false);
                const std::string name = element_name(r.name);
                out.put("<");
                out.put(name);
                out.put(">");
                put_escaped(out, r.text, false);
                out.put("</");
                out.put(name);
                out.put(">");
                copied = std::max(copied, static_cast<size_t>(r.end) + 1);
            }
            if (copied < t.size())
                put_escaped(out, t.substr(copied), false);
            out.put("</doc>\n\n");
        }
        i = group_end;
    }
}

template <class Put> int transform(lrt_text_sink &out, const char *path, Put put)
{
    try {
        const std::optional<std::vector<lrt_record>> records = read_records(path);
        if (!records) {
            put_error(out, path, put == put_xml);
            out.ok();
            return 0;
        }
        put(out, *records);
        return out.ok() ? 1 : 0;
    } catch (const std::bad_alloc &) {
        QV_RAISE(QV_ERR_MEMORY, "Unable to allocate %lu bytes", 0UL);
        return 0;
    }
}

template <class Put> int to_file(FILE *file, const char *path, Put put)
{
    if (file == nullptr)
        return 0;
    lrt_text_sink out;
    out.file = file;
    return transform(out, path, put);
}

template <class Put> int to_string(d_string *string, const char *path, Put put)
{
    if (string == nullptr)
        return 0;
    clear_d_string(string);
    lrt_text_sink out;
    out.string = string;
    return transform(out, path, put);
}

}  // namespace

int transform_lrt_to_lrtc_file(FILE *out, const char *path)
{
    return to_file(out, path, put_lrtc);
}

int transform_lrt_to_lrtc_string(d_string *out, const char *path)
{
    return to_string(out, path, put_lrtc);
}

int transform_lrt_to_lrtc(const char *path)
{
    return to_file(qv_diag_stream(QV_DIAG_OUTPUT), path, put_lrtc);
}

int transform_lrt_to_xml_file(FILE *out, const char *path)
{
    return to_file(out, path, put_xml);
}

int transform_lrt_to_xml_string(d_string *out, const char *path)
{
    return to_string(out, path, put_xml);
}

int transform_lrt_to_xml(const char *path)
{
    return to_file(qv_diag_stream(QV_DIAG_OUTPUT), path, put_xml);
}
