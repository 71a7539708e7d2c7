// gf_markup: tag configuration, description lines, file kinds, whole-file reads, element
// values and fields, shared by the tagged-file and XML collections.
#include "qvidx/gf_collection/gf_markup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "qvidx/collection_context/latin1_words.h"
#include "qvidx/gf_collection/gf_state.h"
#include "qvstd/d2_strings.h"
#include "qvstd/d_string.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/sys_calls.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// Turns files on disk into the values a collection indexes, with the tables, buffers and walker
// all supplied by the caller. A description line gives a directory and its types and restarts the
// walker; the search for accepted files then gives each path a kind, and the whole-file read fills
// a buffer. For markup, parser fills the value table and put_info_gf_markup makes date, title and
// information text from it, so parser has to run first, over tables in the same order. Success is
// 1 and failure 0, except in the file read, where GF_READ_DONE is 0.
const char kModule[] = "gf_markup";
// The file type sits in the top four of the sixteen mode bits: a regular file with permissions
// 0644 has mode 0x81A4, and the mask leaves 0x8000.
constexpr int32_t kModeTypeMask = 0xF000;
constexpr int32_t kModeRegular = 0x8000;
constexpr size_t kDescriptionMessageMax = 1000;   // bytes of its whole error text, the line cut to fit
const char kNoTypes[] = "No file types specifed for directory %.*s\n";

// Plain range tests keep the answer independent of the locale; bytes from 0x80 up, accented
// Latin-1 letters among them, do not count.
bool is_ascii_alnum(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

tokenizer_o *take_tokenizer_gf_markup(tokenizer_o *tokenizer)
{
    tokenizer_o *tk = tokenizer != nullptr ? tokenizer : init_latin1_word_tokenizer_o(1);
    if (tk != nullptr)
        add_count_tokenizer_o(tk);
    return tk;
}

int load_tag_config_gf_markup(const char *path, uint32_t *count, dd_string *field_names, dd_string *tag_names)
{
    *count = 0;
    // Old entries go first, so a shorter configuration cannot leave names of an earlier load
    // behind the new ones.
    clear_dd_string(field_names);
    clear_dd_string(tag_names);
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        QV_RAISE_AT(kModule, __LINE__, "load_tag_config_gf_markup", "%s: cannot open file\n", path);
        return 0;
    }
    line_reader lines(file);
    uint32_t n = 0;
    int result = 1;
    while (lines.next() && lines.size() > 0) {
        const char *line = lines.text();
        // The first colon alone divides the line: "title:a:b" gives the field "title" and the tag
        // "a:b".
        const char *colon = strchr(line, ':');
        if (colon == nullptr) {
            QV_RAISE_AT(kModule, __LINE__, "load_tag_config_gf_markup", "Error in configuration file syntax\n");
            result = 0;
            break;
        }
        // Both tables are filled at the same index, and n rises only after both stores succeed,
        // which keeps field i and tag i partners.
        if (set_at_dd_string_with_len(field_names, n, line, static_cast<uint64_t>(colon - line)) == 0 ||
            set_at_dd_string(tag_names, n, colon + 1) == 0) {
            result = 0;
            break;
        }
        ++n;
    }
    fclose(file);
    if (result == 0) {
        // Nothing half-loaded: a collection either has the whole configuration or none.
        clear_dd_string(field_names);
        clear_dd_string(tag_names);
        return 0;
    }
    *count = n;
    return 1;
}

int take_description_line_gf_markup(FILE *description, gf_state *walker, d_string *directory, uint32_t *type_count,
                                    dd_string *types)
{
    *type_count = 0;
    line_reader lines(description);
    if (!lines.next() || lines.size() == 0)
        return 0;
    const char *line = lines.text();
    const char *colon = strchr(line, ':');
    if (colon == nullptr) {
        // The fixed text takes 38 bytes once the four of the conversion are left out, so up to 962
        // bytes of the line are shown and the message stays within 1000.
        const size_t room = kDescriptionMessageMax - (sizeof(kNoTypes) - 1 - 4);   // "%.*s" holds no byte
        const int shown = static_cast<int>(strnlen(line, room));
        QV_RAISE(QV_ERR_ERROR, kNoTypes, shown, line);
        return 0;
    }
    // Every comma-separated item is a type, empty ones included.
    uint32_t n = 0;
    const char *item = colon + 1;
    // "/data:.sgm,,.txt" gives ".sgm", "" and ".txt" with n at 3, and "/data:" gives one empty
    // type. A failed store returns with *type_count still 0, so entries already written do not
    // count.
    for (;;) {
        const char *comma = strchr(item, ',');
        const size_t length = comma == nullptr ? strlen(item) : static_cast<size_t>(comma - item);
        if (set_at_dd_string_with_len(types, n, item, length) == 0)
            return 0;
        ++n;
        if (comma == nullptr)
            break;
        item = comma + 1;
    }
    if (ncpy_d_string(directory, line, static_cast<uint64_t>(colon - line)) == 0)
        return 0;
    // A new walk: what a pass left early still held must not run on into this one.
    clear_gf_state(walker);
    // The walker gets the copy in directory, because line itself runs on past the colon into the
    // types.
    if (create_initial_gf_state(walker, get_buff_d_string(directory)) == 0)
        return 0;
    *type_count = n;
    return 1;
}

int32_t check_file_type_gf_collection(const char *path, uint32_t type_count, const dd_string *types)
{
    // The dot is sought in the whole path, so "a.b/c" gives ".b/c", which matches only a type
    // written just like that.
    const char *extension = strrchr(path, '.');
    if (extension == nullptr)
        return GF_FILE_SKIPPED;
    for (uint32_t i = 0; i < type_count; ++i) {
        const char *type = get_at_dd_string(types, i);
        // An empty type never matches, since the extension holds at least its dot.
        if (type == nullptr || strcmp(type, extension) != 0)
            continue;
        // The whole extension has already matched a type here, so these prefixes only sort it: an
        // accepted ".sgml" counts as SGML too.
        if (strncmp(extension, ".sgm", 4) == 0)
            return GF_FILE_SGML;
        if (strncmp(extension, ".htm", 4) == 0)
            return GF_FILE_HTML;
        if (strncmp(extension, ".xml", 4) == 0)
            return GF_FILE_XML;
        return GF_FILE_TEXT;
    }
    return GF_FILE_SKIPPED;
}

uint32_t file_number_gf_markup(const char *path)
{
    const char *slash = strrchr(path, '/');
    uint32_t number = 0;
    // For "/d/0123a.txt" number goes 0, 1, 12, 123 and the loop stops at "a".
    for (const char *p = slash == nullptr ? path : slash + 1; *p >= '0' && *p <= '9'; ++p)
        number = number * 10 + static_cast<uint32_t>(*p - '0');
    return number;
}

int next_accepted_file_gf_markup(gf_state *walker, uint32_t type_count, const dd_string *types, d_string *path,
                                 int32_t *kind)
{
    // *kind is written for skipped files too, so it means something only after a result of 1. A
    // path that cannot be copied ends the search with the same 0 as a finished walk.
    while (next_gf_state(walker) != 0) {
        if (get_filename_gf_state(path, walker) == 0)
            return 0;
        *kind = check_file_type_gf_collection(get_buff_d_string(path), type_count, types);
        if (*kind != GF_FILE_SKIPPED)
            return 1;
    }
    return 0;
}

int32_t read_file_gf_markup(const char *path, d_string *bytes)
{
    // Emptied before anything can fail, so a file that cannot be opened does not leave the
    // previous file's bytes in place.
    set_last_char_pos_d_string(bytes, 0);
    get_buff_d_string(bytes)[0] = '\0';
    // Only regular files, judged on the descriptor opened: a FIFO or a device swapped in
    // after a check by name would block the walk. O_NONBLOCK keeps the open itself from
    // waiting; it is cleared once the file is known to be regular.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return GF_READ_NO_OPEN;
    qv_sys_stat_result status{};
    if (qv_sys_fstat(fd, &status) != 0 || (status.mode & kModeTypeMask) != kModeRegular ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(fd);
        return GF_READ_NO_OPEN;
    }
    FILE *file = fdopen(fd, "rb");
    // fdopen takes over the descriptor only when it succeeds, so here it still has to be closed
    // directly; from then on fclose does it.
    if (file == nullptr) {
        close(fd);
        return GF_READ_NO_OPEN;
    }
    // The sign is tested before the cast, which would turn a negative size into a huge one. The
    // ten extra bytes hold the terminator.
    if (status.size < 0 || d_string_adjust_size(bytes, static_cast<uint64_t>(status.size) + 10) == 0) {
        fclose(file);
        return GF_READ_NO_STAT;
    }
    char *buffer = get_buff_d_string(bytes);
    // Reads no more than the size the buffer was made for, even if the file has grown since.
    const size_t got = fread(buffer, 1, static_cast<size_t>(status.size), file);
    // Has to be asked before fclose, after which the stream may no longer be used.
    const bool failed = ferror(file) != 0;
    fclose(file);
    if (failed)
        return GF_READ_NO_STAT;
    buffer[got] = '\0';   // a file that shrank meanwhile gives what it still held
    set_last_char_pos_d_string(bytes, got);
    return GF_READ_DONE;
}

int get_tag_in_file(const char *tag, d_string *out, const char *markup)
{
    set_last_char_pos_d_string(out, 0);
    get_buff_d_string(out)[0] = '\0';
    if (markup == nullptr || *markup == '\0')
        return 0;
    const size_t tag_length = strlen(tag);
    const char *p = markup;
    const char *content = nullptr;
    while ((p = strchr(p, '<')) != nullptr) {
        ++p;
        size_t i = 0;
        // The terminator of markup differs from every byte of tag, so the comparison cannot run
        // past the end.
        while (i < tag_length && p[i] == tag[i])
            ++i;
        // The ">" must follow at once: tag "T" matches neither "<TITLE>" nor "<T a=1>".
        if (i == tag_length && p[i] == '>') {
            content = p + i + 1;
            break;
        }
        // In "<T<TITLE>" the search for "TITLE" stops at the second "<", which strchr then finds
        // as a new start.
        p += i;   // resume at the first differing byte
    }
    if (content == nullptr)
        return 0;
    // " -12 km<" gives "12 km", while content such as "--<" has nothing to copy and counts as
    // missing.
    while (*content != '\0' && *content != '<' && !is_ascii_alnum(static_cast<unsigned char>(*content)))
        ++content;
    if (*content == '\0' || *content == '<')
        return 0;
    const char *end = strchr(content, '<');
    const size_t length = end == nullptr ? strlen(content) : static_cast<size_t>(end - content);
    if (ncpy_d_string(out, content, length) == 0)
        return 0;
    char *value = get_buff_d_string(out);
    for (size_t i = 0; i < length; ++i)
        if (value[i] == '\n')
            value[i] = ' ';
    return 1;
}

int parser(dd_string *values, const dd_string *tag_names, uint32_t tag_count, const char *markup)
{
    d_string *value = init_d_string(100);
    if (value == nullptr)
        return 0;
    int result = 1;
    // Missing tags get an entry as well, so value i stays in step with name i and no value of an
    // earlier document remains. Each search starts at the beginning of markup, so the order of the
    // tags there does not matter.
    for (uint32_t i = 0; i < tag_count && result != 0; ++i) {
        const char *tag = get_at_dd_string(tag_names, i);
        if (tag != nullptr && get_tag_in_file(tag, value, markup) != 0)
            result = set_at_dd_string_with_len(values, i, get_buff_d_string(value), last_c_d_string(value));
        else
            result = set_at_dd_string(values, i, "NULL");
    }
    free_d_string(value);
    return result;
}

int put_info_gf_markup(d_string *info, int32_t *date, d_string *title, uint32_t count, const dd_string *names,
                       dd_string *values)
{
    set_last_char_pos_d_string(info, 0);
    get_buff_d_string(info)[0] = '\0';
    for (uint32_t i = 0; i < count; ++i) {
        const char *name = get_at_dd_string(names, i);
        char *value = get_at_dd_string(values, i);
        if (name == nullptr)
            name = "";
        if (value == nullptr)
            value = const_cast<char *>("");
        if (strcmp(name, "PDATE") == 0) {
            // Cut in place, as the date's value is the date alone from here on; unsigned
            // arithmetic keeps a run of digits too long for 32 bits defined.
            uint32_t number = 0;
            char *p = value;
            // "19991231 late" gives the date 19991231 and leaves "19991231" as the value; the
            // "NULL" parser stores for a missing tag gives 0 and an empty value.
            for (; *p >= '0' && *p <= '9'; ++p)
                number = number * 10 + static_cast<uint32_t>(*p - '0');
            // The test also keeps the write away from the empty literal that stands in for a
            // missing value.
            if (*p != '\0')
                *p = '\0';
            *date = static_cast<int32_t>(number);
            continue;
        }
        const size_t length = strlen(value);
        if (d_string_add_char(info, '\n') == 0 || fast_strcat_d_string(info, name) == 0 ||
            d_string_add_char(info, ':') == 0 ||
            fast_strncat_d_string(info, value, length > GF_INFO_VALUE_MAX ? GF_INFO_VALUE_MAX : length) == 0)
            return 0;
        // The title takes the value uncut: of 200 bytes, the information text gets 170 and the
        // title all 200.
        if (title != nullptr && strcmp(name, "TITLE") == 0 && strcpy_d_string(title, value) == 0)
            return 0;
    }
    return 1;
}

void cleanup_unused_field(char *markup)
{
    if (markup == nullptr)
        return;
    char *p = markup;
    while ((p = strchr(p, '<')) != nullptr) {
        char *name = p + 1;
        char *open_end = strchr(name, '>');
        if (open_end == nullptr)
            return;
        // A kept element has only its opening tag passed over, so elements inside it are still
        // examined: "<body>x<b>y</b>" becomes "<body>x<b> </b>".
        if (*name == '/' || strncmp(name, "body", 4) == 0 || strncmp(name, "btdes", 5) == 0 ||
            strncmp(name, "tdir", 4) == 0) {
            p = open_end + 1;
            continue;
        }
        // The next "</" ends the blanking whatever name follows it: in "<a>1<i>2</i>" the five
        // bytes "1<i>2" become spaces.
        char *close = strstr(open_end + 1, "</");
        if (close == nullptr)
            return;   // an element never closed keeps its bytes
        // Spaces instead of removal keep the length, so the rest of the text stays where it was.
        for (char *q = open_end + 1; q < close; ++q)
            *q = ' ';
        char *close_end = strchr(close, '>');
        if (close_end == nullptr)
            return;
        p = close_end + 1;
    }
}
