// k_char_change: reading the change table from its text file and rewriting lines with it.
#include "qvcjk/korean/k_char_change.h"

#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "zade/hash_string.h"

namespace {

constexpr char kPad = '#';    // ends a record's replacement
constexpr char kSkip = '0';   // a record byte that writes nothing

// One table line split into its key and replacement.
struct change_entry {
    const char *key;
    uint64_t key_length;
    const char *replacement;
    uint64_t replacement_length;
};

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// Splits line (no LF) into entry; false for a malformed line, reported when report is set.
// line_number counts from 1 and names the line in the reports.
bool parse_entry(change_entry *entry, const char *line, uint64_t length, uint32_t line_number, bool report)
{
    if (line[0] == ',') {
        if (report)
            qv_diag(QV_DIAG_ERROR, "invalid format in the table\n");
        return false;
    }
    const char *comma = static_cast<const char *>(memchr(line, ',', length));
    const char *end = line + length;
    const char *blank = comma;
    while (blank != nullptr && blank < end && !is_blank(*blank))
        blank++;
    if (comma == nullptr || blank == end || comma - line > UINT32_MAX) {
        if (report)
            qv_diag(QV_DIAG_ERROR, "invalid format in the table at line %u\n", line_number);
        return false;
    }
    entry->key = line;
    entry->key_length = static_cast<uint64_t>(comma - line);
    entry->replacement = blank + 1;
    entry->replacement_length = static_cast<uint64_t>(end - entry->replacement);
    // Records are 10 bytes each: a longer replacement would run into the next record.
    if (entry->replacement_length > K_CHAR_CHANGE_RECORD) {
        if (report)
            qv_diag(QV_DIAG_ERROR, "replacement longer than %u bytes at line %u\n", K_CHAR_CHANGE_RECORD, line_number);
        return false;
    }
    return true;
}

// Calls visit(entry) for each well-formed line of text; false as soon as visit does.
template <typename Visit>
bool for_each_entry(const char *text, uint64_t length, bool report, Visit visit)
{
    const char *at = text;
    const char *end = text + length;
    uint32_t line_number = 0;
    while (at < end) {
        const char *newline = static_cast<const char *>(memchr(at, '\n', static_cast<size_t>(end - at)));
        const char *line_end = newline != nullptr ? newline : end;
        uint64_t line_length = static_cast<uint64_t>(line_end - at);
        line_number++;
        if (line_length > 0 && at[line_length - 1] == '\r')
            line_length--;
        change_entry entry;
        if (line_length > 0 && parse_entry(&entry, at, line_length, line_number, report) && !visit(entry))
            return false;
        at = newline != nullptr ? newline + 1 : end;
    }
    return true;
}

k_char_change_tab *build_table(const char *text, uint64_t length)
{
    // Counted first, so the records take exactly their room; the reports go out this once.
    uint32_t count = 0;
    for_each_entry(text, length, true, [&count](const change_entry &) {
        count++;
        return true;
    });
    auto *table = static_cast<k_char_change_tab *>(qv_alloc0(sizeof(k_char_change_tab)));
    if (table == nullptr)
        return nullptr;
    table->keys = init_hash_string(2 * count + 1, 0);
    table->records = static_cast<char *>(qv_alloc(uint64_t{count} * K_CHAR_CHANGE_RECORD + 1));
    if (table->keys == nullptr || table->records == nullptr) {
        rm_k_char_change_tab(table);
        return nullptr;
    }
    const bool built = for_each_entry(text, length, false, [table](const change_entry &entry) {
        char *record = table->records + uint64_t{table->count} * K_CHAR_CHANGE_RECORD;
        memset(record, kPad, K_CHAR_CHANGE_RECORD);
        memcpy(record, entry.replacement, entry.replacement_length);
        // Byte keys: a key may hold any byte, and the look-up has the output's length at hand.
        if (add_elt_ws_hash_string(table->keys, entry.key, static_cast<uint32_t>(entry.key_length), table->count) ==
            HASH_STRING_ADD_FAILED)
            return false;
        table->count++;
        return true;
    });
    if (!built) {
        rm_k_char_change_tab(table);
        return nullptr;
    }
    return table;
}

}  // namespace

k_char_change_tab *read_k_char_change_tab(FILE *file)
{
    d_string *text = init_d_string(4096);
    if (text == nullptr)
        return nullptr;
    // To the end of the stream, whatever its status says: pipes report no size. A table
    // built from part of the file would rewrite lines silently wrong, so none is.
    char chunk[4096];
    size_t got;
    bool complete = true;
    while (complete && (got = fread(chunk, 1, sizeof chunk, file)) > 0)
        complete = memcat_d_string(text, chunk, got) != 0;
    if (complete && ferror(file)) {
        qv_diag(QV_DIAG_ERROR, "Unable to read the change table\n");
        complete = false;
    }
    k_char_change_tab *table = complete ? build_table(text->buff, text->length) : nullptr;
    free_d_string(text);
    return table;
}

k_char_change_tab *load_k_char_change_tab(const char *path)
{
    FILE *file = path != nullptr ? fopen(path, "rb") : nullptr;
    if (file == nullptr) {
        qv_diag(QV_DIAG_ERROR, "Unable to open %s.\n", path != nullptr ? path : "(null)");
        return nullptr;
    }
    k_char_change_tab *table = read_k_char_change_tab(file);
    p_fclose(file);
    return table;
}

void rm_k_char_change_tab(k_char_change_tab *table)
{
    if (table == nullptr)
        return;
    free_hash_string(table->keys);
    qv_free(table->records);
    qv_free(table);
}

int k_char_change_line(d_string *out, const char *line, uint64_t length, const k_char_change_tab *table)
{
    clear_d_string(out);
    uint64_t at = 0;
    for (uint32_t step = 0; step < K_CHAR_CHANGE_STEPS && at < length; step++) {
        if (at + 1 == length) {   // half a character: kept, never looked up
            if (!memcat_d_string(out, line + at, 1))
                return 0;
            at++;
            break;
        }
        if (!memcat_d_string(out, line + at, 2))
            return 0;
        at += 2;
        const uint32_t number = get_info_ws_hash_string(out->buff, static_cast<uint32_t>(out->length), table->keys);
        if (number == QV_NONE || number >= table->count)
            continue;
        // The replacement becomes the prefix the next character is looked up after.
        const char *record = table->records + uint64_t{number} * K_CHAR_CHANGE_RECORD;
        clear_d_string(out);
        for (uint32_t i = 0; i < K_CHAR_CHANGE_RECORD && record[i] != kPad; i++) {
            if (record[i] != kSkip && !d_string_add_char(out, static_cast<unsigned char>(record[i])))
                return 0;
        }
    }
    return memcat_d_string(out, line + at, length - at);
}

int k_char_change(const char *text, const k_char_change_tab *table, FILE *console)
{
    d_string *out = init_d_string(256);
    if (out == nullptr)
        return 0;
    const char *at = text;
    const char *end = text + strlen(text);
    int done = 1;
    while (done && at < end) {
        const char *newline = static_cast<const char *>(memchr(at, '\n', static_cast<size_t>(end - at)));
        const char *line_end = newline != nullptr ? newline : end;
        done = k_char_change_line(out, at, static_cast<uint64_t>(line_end - at), table) &&
               fprintf(console, "%s\n", out->buff) >= 0;
        at = newline != nullptr ? newline + 1 : end;
    }
    free_d_string(out);
    return done;
}
