// url_date_map: crawl dates by URL, from flatsite files.
#include "qvcrawler/url_date_map.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/pup_exception.h"
#include "zade/hash_string.h"

namespace {

// Reads flatsite records line by line and builds a map from URL to crawl date out of them. The
// loader walks a list of file names, opens each file and pulls records until the reader answers 0.
// The record reader matches line prefixes between the start and end markers and jumps over content
// by its stated length. One set of d_strings is reused for all records, so the reader empties them
// before each one.
constexpr std::string_view kStart = "FLATSITE_START";
constexpr std::string_view kEnd = "FLATSITE_END";
constexpr std::string_view kUrl = "DB_DOC_URL=";
constexpr std::string_view kDate = "QV_CRAWLER_DATE=";
constexpr std::string_view kType = "DB_DOC_TYPE=";
constexpr std::string_view kLength = "DB_DOC_LEN=";

// The stated length when the text is all decimal digits, else -1.
int64_t stated_length(std::string_view digits)
{
    // Eighteen digits stay below 10^18, which fits an int64_t, so the sum below cannot overflow.
    if (digits.empty() || digits.size() > 18)
        return -1;
    int64_t n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return -1;
        // "120" goes through 1 and 12 to 120.
        n = n * 10 + (c - '0');
    }
    return n;
}

// Reads n bytes of the stream on to content, or past them when content is null: false when
// the stream ended first or memory ran out.
bool read_content(FILE *stream, int64_t n, d_string *content)
{
    char buffer[4096];
    while (n > 0) {
        // Never asks for more than the content has left, so the line after it stays unread: 5000
        // bytes are taken as 4096 and then 904.
        const size_t want = n < static_cast<int64_t>(sizeof buffer) ? static_cast<size_t>(n) : sizeof buffer;
        const size_t got = fread(buffer, 1, want, stream);
        if (got == 0 || (content != nullptr && !memcat_d_string(content, buffer, got)))
            return false;
        n -= static_cast<int64_t>(got);
    }
    return true;
}

void clear_record(d_string *url, d_string *date, d_string *type, d_string *content)
{
    // The URL has no null check, unlike the other three, because the record reader has already
    // refused a null one.
    clear_d_string(url);
    if (date != nullptr)
        clear_d_string(date);
    if (type != nullptr)
        clear_d_string(type);
    if (content != nullptr)
        clear_d_string(content);
}

}  // namespace

int read_flatsite_record(d_string *url, d_string *date, d_string *type, d_string *content, d_string *line,
                         FILE *stream)
{
    if (QV_FAILED(url != nullptr && line != nullptr && stream != nullptr))
        return 0;
    clear_record(url, date, type, content);
    bool inside = false;
    for (;;) {
        if (d_string_fgets_strip(line, stream, 1) == 0) {
            // An empty last line still ends the stream; nothing more can follow.
            return 0;
        }
        // This view points into the line's buffer and holds only until the next line is read.
        const std::string_view text(get_buff_d_string(line), last_c_d_string(line));
        // A start marker inside an open record drops what was gathered so far, so a record without
        // its end line cannot lend its URL or date to the next one.
        if (text == kStart) {
            inside = true;
            clear_record(url, date, type, content);
            continue;
        }
        if (!inside)
            continue;
        if (text == kEnd)
            return 1;
        if (text.starts_with(kUrl))
            memcpy_d_string(url, text.data() + kUrl.size(), text.size() - kUrl.size());
        else if (date != nullptr && text.starts_with(kDate))
            memcpy_d_string(date, text.data() + kDate.size(), text.size() - kDate.size());
        else if (type != nullptr && text.starts_with(kType))
            memcpy_d_string(type, text.data() + kType.size(), text.size() - kType.size());
        else if (text.starts_with(kLength)) {
            // The content follows at once: take it whole, whatever its lines say.
            const int64_t n = stated_length(text.substr(kLength.size()));
            // A length that is not a plain number gives -1 and nothing is skipped, so the lines
            // that follow are matched as record lines.
            if (n >= 0 && !read_content(stream, n, content))
                return 0;
        }
    }
}

int read_flatsite_record_url_date(d_string *url, d_string *date, d_string *line, FILE *stream)
{
    // The date may be null in the general reader but is required here.
    if (QV_FAILED(date != nullptr))
        return 0;
    return read_flatsite_record(url, date, nullptr, nullptr, line, stream);
}

hash_string *load_url_date_map(const char *list_path)
{
    if (QV_FAILED(list_path != nullptr))
        return nullptr;
    FILE *list = fopen(list_path, "rb");
    if (list == nullptr)
        return nullptr;
    hash_string *map = init_hash_string(URL_DATE_MAP_SIZE, 1);
    d_string *name = init_d_string(256);
    d_string *url = init_d_string(256);
    d_string *date = init_d_string(32);
    d_string *line = init_d_string(1024);
    // If one allocation failed, the loop is skipped and the cleanup at the end does the rest.
    bool ok = map != nullptr && name != nullptr && url != nullptr && date != nullptr && line != nullptr;
    while (ok && d_string_fgets_strip(name, list, 1) == 1) {
        if (last_c_d_string(name) == 0)
            continue;
        FILE *file = fopen(get_buff_d_string(name), "rb");
        if (file == nullptr)
            continue;
        while (ok && read_flatsite_record_url_date(url, date, line, file) == 1) {
            if (last_c_d_string(url) == 0 || last_c_d_string(date) == 0)
                continue;
            // strtoull gives 0 for "0" and for text with no leading number, so both are passed
            // over, while "17abc" reads as 17 and is kept with its full text.
            if (strtoull(get_buff_d_string(date), nullptr, 10) == 0)
                continue;
            // A failed addition ends both loops, but only after the current file has been closed.
            ok = add_string_elt_hash_string(map, get_buff_d_string(url), get_buff_d_string(date)) !=
                 HASH_STRING_ADD_FAILED;
        }
        fclose(file);
    }
    fclose(list);
    free_d_string(name);
    free_d_string(url);
    free_d_string(date);
    free_d_string(line);
    // A partly filled map is never returned, so null is the only sign of failure.
    if (!ok) {
        free_hash_string(map);
        return nullptr;
    }
    return map;
}
