// tlgrep_front: linguistic grep over the lines of a stream or of every file of a list.
#include "qvtcat/tlgrep_api/tlgrep_front.h"

#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/html_text.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/sys_calls.h"
#include "qvtcat/html_text/fast_html_text.h"
#include "qvtcat/tlgrep_api/tlgrep_data.h"
#include "qvtcat/tlgrep_api/tlgrep_match.h"
#include "qvtcat/tlgrep_api/tlgrep_result.h"

namespace {

// Both entry points end up here. One result object is refilled for each line, so a line's matches
// have to be printed before the next line is analysed. A negative count is taken as 0, since cast
// to unsigned it would wreck the total.
uint64_t analyse_line(FILE *out, const char *line, tlgrep_result *result, const tlgrep_data *data,
                      const tlgrep_context *context, tlgrep_engine *engine)
{
    const int32_t n = match_analyze_tlgrep(result, line, data, context, engine, nullptr);
    display_tlgrep_result(out, result, context, data, engine);
    return n > 0 ? static_cast<uint64_t>(n) : 0;
}

// The path without conversion. After the loop the result still holds the matches of the last line;
// with no lines it is left as the caller gave it.
uint64_t analyse_lines(FILE *out, FILE *in, tlgrep_result *result, const tlgrep_data *data,
                       const tlgrep_context *context, tlgrep_engine *engine)
{
    uint64_t total = 0;
    line_reader lines(in);
    while (lines.next())
        total += analyse_line(out, lines.text(), result, data, context, engine);
    return total;
}

// The converted text cut at its breaks (cr: a carriage return breaks too): a break at the
// very start gives one empty line first; the breaks after a line are passed over. The text
// is cut in place.
uint64_t analyse_text_lines(FILE *out, d_string *text, bool cr, tlgrep_result *result, const tlgrep_data *data,
                            const tlgrep_context *context, tlgrep_engine *engine)
{
    char *p = get_buff_d_string(text);
    char *end = p + last_c_d_string(text);
    auto is_break = [cr](char c) { return c == '\n' || (cr && c == '\r'); };
    uint64_t total = 0;
    // With "\n\na\nb" the two leading breaks give one empty line, then "a" and "b" follow: three
    // calls of analyse_line.
    if (p < end && is_break(*p)) {
        total += analyse_line(out, "", result, data, context, engine);
        while (p < end && is_break(*p))
            p++;
    }
    // A NUL inside the text ends the cutting, even before end.
    while (p < end && *p != 0) {
        char *line = p;
        while (p < end && *p != 0 && !is_break(*p))
            p++;
        // The start of the next line is found before the NUL goes in, because that NUL overwrites
        // the break at p and the scan would stop on it. For a last line without a break, the NUL
        // lands just past the text.
        char *next = p;
        while (next < end && is_break(*next))
            next++;
        *p = 0;
        total += analyse_line(out, line, result, data, context, engine);
        p = next;
    }
    return total;
}

// Converts html (NUL-ended) into text; false without memory.
bool to_text(d_string *text, const char *html, int32_t meta, uint64_t max_length, tlgrep_engine *engine)
{
    unsigned char *table = create_control_char();
    if (table == nullptr)
        return false;
    new_fast_html_to_text(text, html, 0, table, meta, get_p_engine_tlgrep_engine(engine), max_length);
    qv_free(table);
    return true;
}

// All of in into buffer (emptied first), NUL-ended; false when it cannot grow.
bool read_all(d_string *buffer, FILE *in)
{
    clear_d_string(buffer);
    char chunk[8192];
    size_t n;
    // Bytes are appended by count, so a NUL in the input does not shorten a chunk. On failure the
    // buffer holds part of the input, and analyse_html then skips the conversion.
    while ((n = fread(chunk, 1, sizeof chunk, in)) > 0)
        if (memcat_d_string(buffer, chunk, n) == 0)
            return false;
    return true;
}

// room is just the initial size of both strings. A failed allocation, read or conversion gives 0,
// the same value as an input without matches.
uint64_t analyse_html(FILE *out, FILE *in, uint64_t room, bool cr, int32_t meta, uint64_t max_length,
                      tlgrep_result *result, const tlgrep_data *data, const tlgrep_context *context,
                      tlgrep_engine *engine)
{
    d_string *html = init_d_string(room);
    d_string *text = init_d_string(room);
    uint64_t total = 0;
    if (html != nullptr && text != nullptr && read_all(html, in) &&
        to_text(text, get_buff_d_string(html), meta, max_length, engine))
        total = analyse_text_lines(out, text, cr, result, data, context, engine);
    free_d_string(html);
    free_d_string(text);
    return total;
}

}  // namespace

// Here the conversion settings are fixed: the context's meta and maxchar are not consulted, and a
// carriage return stays inside its line, unlike in the file list.
uint64_t match_analyze_file_tlgrep(FILE *out, FILE *in, tlgrep_result *result, const tlgrep_data *data,
                                   const tlgrep_context *context, tlgrep_engine *engine)
{
    if (in == nullptr || result == nullptr || data == nullptr || context == nullptr || engine == nullptr)
        return 0;
    // Conversion needs the value 1 exactly; another non-zero html value takes the plain path, here
    // and in the file list.
    if (context->html != 1)
        return analyse_lines(out, in, result, data, context, engine);
    return analyse_html(out, in, TLGREP_HTML_INPUT_ROOM, false, 1, 0, result, data, context, engine);
}

uint64_t match_analyze_filelist_tlgrep(FILE *out, const char *list_path, tlgrep_result *result,
                                       const tlgrep_data *data, const tlgrep_context *context,
                                       tlgrep_engine *engine)
{
    if (QV_FAILED(list_path != nullptr) || result == nullptr || data == nullptr || context == nullptr ||
        engine == nullptr)
        return 0;
    FILE *list = fopen(list_path, "r");
    if (list == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.", list_path);
        return 0;
    }
    uint64_t total = 0;
    line_reader names(list);
    while (names.next()) {
        const char *name = names.text();
        // An empty line in the list is passed over like a file that cannot be opened.
        FILE *file = name[0] != 0 ? fopen(name, "rb") : nullptr;
        if (file == nullptr)
            continue;
        if (out != nullptr)
            fprintf(out, "FILENAME: %s\n", name);
        if (context->html == 1) {
            qv_sys_stat_result status{};
            // The extra byte leaves room for the final NUL: a file of 1200 bytes gets 1201. If the
            // size is unknown or 0 the room is 1 and the string grows while reading.
            const uint64_t size = qv_sys_stat(name, &status) == 0 && status.size > 0
                                      ? static_cast<uint64_t>(status.size)
                                      : 0;
            // A negative maxchar becomes 0, no limit, instead of a huge unsigned number.
            const uint64_t limit = context->maxchar > 0 ? static_cast<uint64_t>(context->maxchar) : 0;
            total += analyse_html(out, file, size + 1, true, context->meta, limit, result, data, context, engine);
        } else {
            total += analyse_lines(out, file, result, data, context, engine);
        }
        fclose(file);
    }
    fclose(list);
    return total;
}
