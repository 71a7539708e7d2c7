// The flat-file record reader: lines of any length, tags matched at the start of a line; text
// lines come back through the flat file's escape (flatsite_text.h).
#include "qvidx/flatsite_collection/flatsite_reader.h"

#include <cstring>

#include "qvstd/flatsite_text.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"

namespace {

const char *text_or_empty(const char *text)
{
    return text != nullptr ? text : "";
}

// The rest of a tagged line into out, up to where the remaining text equals end exactly
// (the whole rest when it never does).
int copy_tagged_rest(d_string *out, const char *rest, const char *end)
{
    const size_t length = strlen(rest);
    const size_t end_length = strlen(end);
    size_t keep = length;
    if (end_length <= length && memcmp(rest + length - end_length, end, end_length) == 0)
        keep = length - end_length;
    return strncpy_d_string(out, rest, keep);
}

bool starts_with(const char *line, const char *prefix)
{
    return strncmp(line, prefix, strlen(prefix)) == 0;
}

}   // namespace

int get_next_doc_flatsite0(d_string *url, d_string *text, d_string *type, FILE *file, const char *doc_start,
                           const char *doc_end, const char *url_start, const char *url_end, const char *type_start,
                           const char *type_end, const char *default_type)
{
    doc_start = text_or_empty(doc_start);
    doc_end = text_or_empty(doc_end);
    url_start = text_or_empty(url_start);
    url_end = text_or_empty(url_end);
    type_start = text_or_empty(type_start);
    type_end = text_or_empty(type_end);
    default_type = text_or_empty(default_type);
    // A record without a URL line must not carry the URL of the one before.
    clear_d_string(url);
    clear_d_string(text);
    clear_d_string(type);
    if (default_type[0] != '\0' && (!strcpy_d_string(type, ".") || !strcat_d_string(type, default_type)))
        return 0;
    if (file == nullptr)
        return 0;
    d_string *line = init_d_string(1024);
    if (line == nullptr)
        return 0;
    int result = 0;
    bool inside = false;
    const size_t url_start_length = strlen(url_start);
    const size_t type_start_length = strlen(type_start);
    const flatsite_text_tags tags = {doc_start, doc_end, url_start, type_start};
    while (d_string_fgets(line, file)) {
        const char *at = get_buff_d_string(line);
        if (!inside) {
            inside = strcmp(at, doc_start) == 0;
            continue;
        }
        int stored;
        if (strcmp(at, doc_end) == 0) {
            result = 1;
            break;
        }
        if (starts_with(at, url_start))
            stored = copy_tagged_rest(url, at + url_start_length, url_end);
        else if (starts_with(at, type_start))
            stored = copy_tagged_rest(type, at + type_start_length, type_end);
        else {
            const std::string_view kept = unescape_line_flatsite_text({at, last_c_d_string(line)}, tags);
            stored = fast_strncat_d_string(text, kept.data(), kept.size()) && d_string_add_char(text, '\n');
        }
        if (!stored)
            break;   // out of memory: a record cut short must not pass for a whole one
    }
    free_d_string(line);
    return result;
}
