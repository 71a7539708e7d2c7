// The web and URL-list record readers: lines of any length; a content length checked
// against what the file still holds before anything is read.
#include "qvidx/web_collection/web_record.h"

#include <cstring>

#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/pup_exception.h"

namespace {

const char kModule[] = "web_record";

// strncmp stops at the NUL of a line shorter than the prefix, so such a line simply does not
// match.
bool starts_with(const d_string *line, const char *prefix)
{
    return strncmp(get_buff_d_string(line), prefix, strlen(prefix)) == 0;
}

// Reads lines until one begins prefix; false when the file ends first.
bool skip_to(d_string *line, FILE *file, const char *prefix)
{
    while (d_string_fgets(line, file))
        if (starts_with(line, prefix))
            return true;
    return false;
}

// A decimal number, blanks around it allowed; false for anything else (a sign included).
bool parse_length(const char *text, uint64_t *value)
{
    while (*text == ' ' || *text == '\t')
        text++;
    if (*text < '0' || *text > '9')
        return false;
    uint64_t n = 0;
    for (; *text >= '0' && *text <= '9'; text++) {
        // Tested before the multiplication, so n * 10 + 9 cannot wrap around. The six largest
        // 64-bit values are refused too.
        if (n > (UINT64_MAX - 9) / 10)
            return false;
        n = n * 10 + static_cast<uint64_t>(*text - '0');
    }
    while (*text == ' ' || *text == '\t')
        text++;
    *value = n;
    // Text left after the number refuses it: " 12 " gives 12, while "12x" stops at the x and
    // fails.
    return *text == '\0';
}

// Appends in pieces of at most 4096 bytes, so 10000 bytes arrive as 4096, 4096 and 1808 when reads
// are full. A short read just goes round again; false means the file ended or failed early, or
// memory ran out, with the pieces so far left in content.
bool read_bytes(FILE *file, d_string *content, uint64_t n)
{
    clear_d_string(content);
    char buffer[4096];
    while (n > 0) {
        const size_t want = n < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer;
        const size_t got = fread(buffer, 1, want, file);
        if (got == 0 || !memcat_d_string(content, buffer, got))
            return false;
        n -= got;
    }
    return true;
}

// Takes the record strictly in order, with line reused for each header line. On 0, title and
// content may already hold part of the record.
int read_web_record_with(d_string *line, FILE *file, const char *name, d_string *title, d_string *content)
{
    clear_d_string(title);
    clear_d_string(content);
    if (!d_string_fgets(line, file) || !starts_with(line, "_URL:"))
        return 0;
    if (!d_string_fgets(line, file) || !starts_with(line, "_TITLE:"))
        return 0;
    if (!strcpy_d_string(title, get_buff_d_string(line) + strlen("_TITLE:")))
        return 0;
    if (!skip_to(line, file, "_META:") || !skip_to(line, file, "_TIME:"))
        return 0;
    if (!d_string_fgets(line, file) || !starts_with(line, "_LENGTH:"))
        return 0;
    // Copied because the next read overwrites line; from here to its release, each return has to
    // free it.
    d_string *length_text = strdup_d_string(get_buff_d_string(line) + strlen("_LENGTH:"));
    if (length_text == nullptr)
        return 0;
    if (!d_string_fgets(line, file) || strcmp(get_buff_d_string(line), "_CONTENT") != 0) {
        free_d_string(length_text);
        return 0;
    }
    // Measured once the "_CONTENT" line is consumed, so n is compared with exactly what follows
    // it.
    const uint64_t left = bytes_left_web_record(file);
    uint64_t n = 0;
    if (!parse_length(get_buff_d_string(length_text), &n) || n > left) {
        QV_RAISE_AT(kModule, __LINE__, __func__, "%s: content length \"%s\" is not within the %llu bytes left\n",
                    name != nullptr ? name : "", get_buff_d_string(length_text),
                    static_cast<unsigned long long>(left));
        free_d_string(length_text);
        return 0;
    }
    free_d_string(length_text);
    if (!read_bytes(file, content, n))
        return 0;
    if (!d_string_fgets(line, file))
        return 0;
    // With "abc", a newline and "_END", a length of 3 leaves an empty rest of line, so one more
    // line is read; a length of 4 counts the newline and finds "_END" at once.
    if (last_c_d_string(line) == 0 && !d_string_fgets(line, file))
        return 0;
    return strcmp(get_buff_d_string(line), "_END") == 0 ? 1 : 0;
}

bool tell(FILE *file, uint64_t *position)
{
    const long at = ftell(file);
    if (at < 0)
        return false;
    *position = static_cast<uint64_t>(at);
    return true;
}

}   // namespace

// Seeks to the end and back, so the file must be seekable.
uint64_t bytes_left_web_record(FILE *file)
{
    const long at = ftell(file);
    if (at < 0 || fseek(file, 0, SEEK_END) != 0)
        return 0;
    const long end = ftell(file);
    if (fseek(file, at, SEEK_SET) != 0 || end < at)
        return 0;
    return static_cast<uint64_t>(end - at);
}

int read_web_record(FILE *file, const char *name, d_string *title, d_string *content)
{
    if (file == nullptr)
        return 0;
    d_string *line = init_d_string(1024);
    if (line == nullptr)
        return 0;
    const int result = read_web_record_with(line, file, name, title, content);
    free_d_string(line);
    return result;
}

int read_xurl_record(FILE *file, bool first, d_string *url, d_string *content, uint64_t *position)
{
    clear_d_string(url);
    clear_d_string(content);
    d_string *line = init_d_string(1024);
    if (line == nullptr)
        return 0;
    int result = 1;
    bool found = false;
    while (d_string_fgets(line, file)) {
        found = starts_with(line, "XURL=");
        if (found || !first)
            break;
    }
    // Also when no line came back (a lone CR or NUL bytes at the end): the bytes passed over
    // must not be read again, else the next record would start there forever.
    tell(file, position);
    if (found) {
        result = strcpy_d_string(url, get_buff_d_string(line) + strlen("XURL="));
        bool text_before = false;
        // before is the offset where the line about to be read starts. For "XURL=a", "b", "c",
        // "XURL=d" with one-byte line ends, it goes 7, 9, 11; the last line is put back by seeking
        // to 11, content is "b\nc" and the next record starts at 11.
        for (uint64_t before = *position; result && d_string_fgets(line, file);) {
            if (starts_with(line, "XURL=")) {
                fseek(file, static_cast<long>(before), SEEK_SET);
                break;
            }
            // The flag, not an empty content, decides on the separator, so an empty first text
            // line still counts as a line.
            result = (!text_before || d_string_add_char(content, '\n')) &&
                     fast_strncat_d_string(content, get_buff_d_string(line), last_c_d_string(line));
            text_before = true;
            if (!tell(file, &before))
                break;
            *position = before;
        }
        // The last read can consume bytes without returning a line, so the offset is taken again.
        // After a put-back this is skipped, as a successful fseek clears the end-of-file mark.
        if (result && feof(file))
            tell(file, position);
    }
    free_d_string(line);
    return result;
}
