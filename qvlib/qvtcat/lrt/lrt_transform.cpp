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

void put_error(lrt_text_sink &out, const char *path)
{
    out.put("<Error>Can not open ");
    out.put(path == nullptr ? "(null)" : path);
    out.put("</Error>\n");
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
            const size_t end_nl = static_cast<size_t>(r.end) + 1 < t.size() ? t.find('\n', r.end + 1) : std::string_view::npos;
            if (end_nl != std::string_view::npos)
                after = t.substr(r.end + 1, end_nl - r.end);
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

void put_escaped(lrt_text_sink &out, std::string_view text, bool attribute)
{
    size_t from = 0;
    for (size_t i = 0; i < text.size(); i++) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const char *with = c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;"
                         : attribute && c == '"' ? "&quot;" : !carried_by_xml(c) ? " " : nullptr;
        if (with == nullptr)
            continue;
        out.put(text.substr(from, i - from));
        out.put(with);
        from = i + 1;
    }
    out.put(text.substr(from));
}

std::string element_name(const std::string &name)
{
    auto name_char = [](unsigned char c) {
        return c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-' || c == '.';
    };
    std::string out;
    const unsigned char first = name.empty() ? 0 : static_cast<unsigned char>(name[0]);
    if (name.empty() || !(first >= 0x80 || (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') || first == '_'))
        out.push_back('_');
    for (char c : name)
        out.push_back(name_char(static_cast<unsigned char>(c)) ? c : '_');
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
            put_error(out, path);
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
