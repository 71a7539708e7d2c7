// col_loc: the collation table's life cycle, its text reader, the tables derived for single-byte
// encodings, and its file.
#include "qvcjk/collation/col_loc.h"

#include <algorithm>
#include <cstring>

#include "qvcl/chmap.h"
#include "qvcl/chmap_convert.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvuni/unicode_db.h"

namespace {

// Builds collation weights from a text table, derives byte-indexed versions for single-byte
// encodings, and stores and reloads them in binary. A character's first element sits in weights at
// three times its code; further elements are packed into expansions, found through element_counts
// and expansion_offsets. Text lines pass through add_line, which fills these arrays, and
// compile_iso_col_loc copies them from character to byte positions. The binary reader must follow
// the writer's order exactly, and checks the offsets before it hands the table out.
const char kTruncated[] = "Truncated collation table\n";
const char kCorrupt[] = "Corrupt collation table\n";

constexpr uint32_t kWeightDigits = 8;   // the default table's are 16-bit
constexpr uint32_t kWeightLimit = 0x7FFFFFFF;   // weights are int32

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// The hexadecimal digits at *at, before end; *at moves past them. False without a digit or
// when they run past max_digits or past limit, rather than being cut short.
bool read_hex(const char **at, const char *end, uint32_t max_digits, uint32_t limit, int32_t *value)
{
    // Works on a copy of the cursor, so a failed read leaves both *at and *value as they were.
    const char *p = *at;
    uint32_t v = 0;
    uint32_t digits = 0;
    while (p < end) {
        const int d = charex2_num(static_cast<unsigned char>(*p));
        if (d < 0)
            break;
        // Leading zeros count as digits, so 0006C fails where four are allowed. The cap of eight
        // also keeps v from overflowing: eight digits fill exactly 32 bits.
        if (++digits > max_digits)
            return false;
        v = v * 16 + static_cast<uint32_t>(d);
        p++;
    }
    // FFFFFFFF fits in v but exceeds kWeightLimit, so it is refused here before the cast could
    // turn it negative.
    if (digits == 0 || v > limit)
        return false;
    *at = p;
    *value = static_cast<int32_t>(v);
    return true;
}

// One bracketed element from just after its '[': three weights, then whatever comes up to ']'.
// *at ends past the ']'.
bool read_element(const char **at, const char *end, int32_t weights[3])
{
    const char *p = *at;
    for (int field = 0; field < 3; field++) {
        // Both marks are accepted and then forgotten. Only the first weight may come without one:
        // [1C47.0020.0002] reads, [.1C470020.0002] does not.
        const bool marked = p < end && (*p == '*' || *p == '.');
        if (marked)
            p++;
        else if (field > 0)
            return false;   // the weights run together: no separator
        if (!read_hex(&p, end, kWeightDigits, kWeightLimit, &weights[field]))
            return false;
    }
    // Whatever follows the third weight is dropped, so [.1C47.0020.0002.0061] yields 1C47, 0020
    // and 0002.
    const char *close = static_cast<const char *>(memchr(p, ']', static_cast<size_t>(end - p)));
    if (close == nullptr)
        return false;
    *at = close + 1;
    return true;
}

// The reading loop carries on after skipped and taken. The other two end it and discard the whole
// table, and only malformed gets a message with the line number.
enum class line_kind { skipped, taken, malformed, no_memory };

// Adds the line's character to the table when it is a one-character entry.
line_kind add_line(col_loc_tab *table, const char *line, size_t length)
{
    const char *end = line + length;
    if (length == 0 || line[0] == '#' || line[0] == '@')
        return line_kind::skipped;
    const char *field_end = line;
    while (field_end < end && !is_blank(*field_end))
        field_end++;
    // Codes of another length are passed over without error, so 1F600 is skipped. A four-character
    // field that is not all hexadecimal is malformed instead.
    if (field_end - line != 4)
        return line_kind::skipped;
    const char *p = line;
    int32_t code = 0;
    // read_hex stops quietly at a non-digit, so 00G1 is caught by p not reaching field_end. A code
    // with nothing after it is malformed too.
    if (!read_hex(&p, field_end, 4, 0xFFFF, &code) || p != field_end || field_end == end)
        return line_kind::malformed;
    while (p < end && is_blank(*p))
        p++;
    // "006C 00B7 ; ..." is a contraction: its first code is not the whole entry.
    if (p < end && charex2_num(static_cast<unsigned char>(*p)) >= 0)
        return line_kind::skipped;
    // The search for elements ends at the '#', so brackets inside a trailing comment are not taken
    // for weights.
    const char *comment = static_cast<const char *>(memchr(p, '#', static_cast<size_t>(end - p)));
    const char *stop = comment != nullptr ? comment : end;
    const char *open = static_cast<const char *>(memchr(p, '[', static_cast<size_t>(stop - p)));
    if (open == nullptr)
        return line_kind::malformed;
    p = open + 1;
    int32_t first[3];
    if (!read_element(&p, stop, first))
        return line_kind::malformed;
    const uint32_t c = static_cast<uint32_t>(code);
    // Taken before any further element is appended, since it becomes this character's offset into
    // expansions.
    const uint32_t start = table->expansion_size;
    int32_t elements = 1;
    // Text between elements is stepped over one character at a time. A line with three elements
    // puts the first in weights and appends the other two as six values.
    while (p < stop) {
        if (*p++ != '[')
            continue;
        int32_t further[3];
        if (!read_element(&p, stop, further))
            return line_kind::malformed;
        for (int32_t w : further)
            if (set_at_dl_tab(table->expansions, table->expansion_size++, w) == nullptr)
                return line_kind::no_memory;
        elements++;
    }
    // Code 0041 is 65, so its weights go to 195, 196 and 197. A later line with the same code
    // overwrites these and is counted again in entry_count.
    for (uint32_t level = 0; level < 3; level++)
        if (set_at_dl_tab(table->weights, 3 * c + level, first[level]) == nullptr)
            return line_kind::no_memory;
    if (set_at_dl_tab(table->element_counts, c, elements) == nullptr ||
        (elements > 1 && set_at_dl_tab(table->expansion_offsets, c, static_cast<int32_t>(start)) == nullptr))
        return line_kind::no_memory;
    table->entry_count++;
    return line_kind::taken;
}

// count values of table from index 0, zeros past its size.
bool write_values(FILE *file, const dl_tab *table, uint32_t count)
{
    // The arrays grow only as far as needed, but the file has a fixed count. A size of 100 with a
    // count of 65535 writes 100 values and then 65435 zeros.
    const uint32_t stored = std::min(count, table->size);
    if (qv_write_int32_array(file, table->values, stored) != stored)
        return false;
    for (uint32_t i = stored; i < count; i++)
        if (!qv_write_int32_t(file, 0))
            return false;
    return true;
}

bool read_values(FILE *file, dl_tab *table, uint32_t count)
{
    if (count == 0)
        return true;
    // The table is resized first, so that values has room for count numbers and elements_inside
    // can index it directly afterwards.
    return dl_tab_adjust_size(table, count) && qv_read_int32_array(file, table->values, count) == count;
}

// Every character's further elements lie inside the expansion values.
bool elements_inside(const col_loc_tab *table)
{
    for (uint32_t c = 0; c < COL_LOC_STORED_UNITS; c++) {
        const int32_t n = table->element_counts->values[c];
        if (n < 0)
            return false;
        // With no further elements the offset is not used, so its value is not checked.
        if (n <= 1)
            continue;
        const int32_t offset = table->expansion_offsets->values[c];
        // The sum is done in 64 bits so a huge count from the file cannot wrap round. An offset of
        // 10 with three elements needs 10 + 6 = 16 values.
        if (offset < 0 || static_cast<uint64_t>(offset) + 3 * static_cast<uint64_t>(n - 1) > table->expansion_size)
            return false;
    }
    return true;
}

bool accepted_encoding(int32_t encoding)
{
    return (encoding >= 3 && encoding <= 22) || (encoding >= 25 && encoding <= 57) || encoding == 83;
}

}  // namespace

col_loc_tab *init_col_loc_tab()
{
    auto *table = static_cast<col_loc_tab *>(qv_alloc0(sizeof(col_loc_tab)));
    if (table == nullptr)
        return nullptr;
    table->element_counts = init_dl_tab(COL_LOC_UNIT_ROOM);
    table->weights = init_dl_tab(3 * COL_LOC_UNIT_ROOM);
    table->expansion_offsets = init_dl_tab(COL_LOC_UNIT_ROOM);
    table->expansions = init_dl_tab(COL_LOC_EXPANSION_ROOM);
    if (table->element_counts == nullptr || table->weights == nullptr || table->expansion_offsets == nullptr ||
        table->expansions == nullptr) {
        rm_col_loc_tab(table);
        return nullptr;
    }
    return table;
}

void rm_col_loc_tab(col_loc_tab *table)
{
    if (table == nullptr)
        return;
    free_dl_tab(table->element_counts);
    free_dl_tab(table->weights);
    free_dl_tab(table->expansion_offsets);
    free_dl_tab(table->expansions);
    qv_free(table);
}

col_loc *init_col_loc()
{
    auto *record = static_cast<col_loc *>(qv_alloc0(sizeof(col_loc)));
    if (record == nullptr)
        return nullptr;
    record->tab = init_col_loc_tab();
    if (record->tab == nullptr) {
        qv_free(record);
        return nullptr;
    }
    return record;
}

void rm_col_loc(col_loc *record)
{
    if (record == nullptr)
        return;
    // count holds the uses beyond the first, so a fresh record with 0 is freed by its first
    // release, and one with 2 by its third.
    if (record->count > 0) {
        record->count--;
        return;
    }
    rm_col_loc_tab(record->tab);
    qv_free(record);
}

col_loc *read_unitab_col_loc(FILE *text, const char *name)
{
    col_loc *record = init_col_loc();
    if (record == nullptr)
        return nullptr;
    line_reader lines(text);
    // number also advances over skipped lines, so the message names the line's real place in the
    // text. The stream stays open for the caller to close.
    for (uint32_t number = 1; lines.next(); number++) {
        const line_kind kind = add_line(record->tab, lines.text(), lines.size());
        if (kind == line_kind::malformed)
            QV_RAISE(QV_ERR_ERROR, "Malformed collation line %u in %s\n", number, name);
        if (kind == line_kind::malformed || kind == line_kind::no_memory) {
            rm_col_loc(record);
            return nullptr;
        }
    }
    return record;
}

col_loc *build_from_unitab_col_loc(const char *path)
{
    FILE *text = fopen(path, "rb");
    if (text == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.", path);
        return nullptr;
    }
    col_loc *record = read_unitab_col_loc(text, path);
    fclose(text);
    return record;
}

col_loc *compile_iso_col_loc(const col_loc *unicode, int32_t encoding, const chmap *map)
{
    if (!accepted_encoding(encoding)) {
        QV_RAISE(QV_ERR_ERROR, "Unknown encoding\n");
        return nullptr;
    }
    const byte_map *bytes = get_byte_map_chmap(map, encoding);
    // Missing input returns null without a message from here, unlike an encoding number outside
    // the accepted ranges.
    if (bytes == nullptr || unicode == nullptr)
        return nullptr;
    col_loc *record = init_col_loc();
    if (record == nullptr)
        return nullptr;
    const col_loc_tab *from = unicode->tab;
    col_loc_tab *to = record->tab;
    for (uint32_t i = 0; i < bytes->reverse_length; i++) {
        // reverse maps a character, counted from lowest, to its byte. With lowest 0xA0, index 9 is
        // the character 0xA9. A 0 means the encoding has no byte for it, so byte 0 gets no entry.
        const uint32_t b = bytes->reverse[i];
        if (b == 0)
            continue;
        const uint32_t u = bytes->lowest + i;
        // A character without an entry gives 0, which is copied as it is. If two characters share
        // a byte, the higher one is met later and its values stay.
        const int32_t n = get_at_dl_tab(from->element_counts, u);
        bool ok = set_at_dl_tab(to->element_counts, b, n) != nullptr;
        for (uint32_t level = 0; ok && level < 3; level++)
            ok = set_at_dl_tab(to->weights, 3 * b + level, get_at_dl_tab(from->weights, 3 * u + level)) != nullptr;
        if (ok && n > 1) {
            // Expansions are packed afresh, so the source offset does not hold here. If the first
            // expanding character has three elements it gets offset 0 and adds six values, and the
            // next one gets offset 6. The offset must be stored before the loop moves
            // expansion_size.
            ok = set_at_dl_tab(to->expansion_offsets, b, static_cast<int32_t>(to->expansion_size)) != nullptr;
            const uint32_t offset = static_cast<uint32_t>(get_at_dl_tab(from->expansion_offsets, u));
            for (uint32_t k = 0; ok && k < 3 * static_cast<uint32_t>(n - 1); k++)
                ok = set_at_dl_tab(to->expansions, to->expansion_size++, get_at_dl_tab(from->expansions, offset + k)) !=
                     nullptr;
        }
        if (!ok) {
            rm_col_loc(record);
            return nullptr;
        }
    }
    return record;
}

// Layout: see col_loc.h. The table's arrays are fixed at 65535 code units, so a code unit's
// weights are found without an index.
int write_col_loc_tab(FILE *file, const col_loc_tab *table)
{
    if (file == nullptr || table == nullptr)
        return 0;
    // Both sizes precede the arrays so that read_col_loc_tab can compare the expected length with
    // the rest of the file before it allocates.
    return qv_write_int32_t(file, COL_LOC_TAB_TAG) && qv_write_int32_t(file, static_cast<int32_t>(table->entry_count)) &&
           qv_write_int32_t(file, static_cast<int32_t>(table->expansion_size)) &&
           write_values(file, table->element_counts, COL_LOC_STORED_UNITS) &&
           write_values(file, table->weights, 3 * COL_LOC_STORED_UNITS) &&
           write_values(file, table->expansion_offsets, COL_LOC_STORED_UNITS) &&
           write_values(file, table->expansions, table->expansion_size);
}

// The use count is not stored, so a record read back starts with a single use.
int write_col_loc(FILE *file, const col_loc *record)
{
    if (file == nullptr || record == nullptr)
        return 0;
    return qv_write_int32_t(file, COL_LOC_FILE_TYPE) && write_col_loc_tab(file, record->tab);
}

col_loc_tab *read_col_loc_tab(FILE *file)
{
    int32_t tag = 0, entries = 0, expansion_size = 0;
    if (!qv_try_read_int32_t(file, &tag)) {
        QV_RAISE(QV_ERR_ERROR, "%s", kTruncated);
        return nullptr;
    }
    // A foreign tag gives null silently, while a file that ends too early raises an error.
    if (tag != COL_LOC_TAB_TAG)
        return nullptr;
    if (!qv_try_read_int32_t(file, &entries) || !qv_try_read_int32_t(file, &expansion_size)) {
        QV_RAISE(QV_ERR_ERROR, "%s", kTruncated);
        return nullptr;
    }
    // A negative size turns into a very large unsigned one, -1 into 4294967295, which then has to
    // pass the remaining-bytes check computed in 64 bits.
    const uint32_t expansions = static_cast<uint32_t>(expansion_size);
    // Sizes come from the file: weigh them against what is left before allocating.
    if (!qv_check_remaining_bytes(file, 4 * (5 * static_cast<uint64_t>(COL_LOC_STORED_UNITS) + expansions),
                                  "collation table"))
        return nullptr;
    col_loc_tab *table = init_col_loc_tab();
    if (table == nullptr)
        return nullptr;
    table->entry_count = static_cast<uint32_t>(entries);
    table->expansion_size = expansions;
    if (!read_values(file, table->element_counts, COL_LOC_STORED_UNITS) ||
        !read_values(file, table->weights, 3 * COL_LOC_STORED_UNITS) ||
        !read_values(file, table->expansion_offsets, COL_LOC_STORED_UNITS) ||
        !read_values(file, table->expansions, expansions)) {
        QV_RAISE(QV_ERR_ERROR, "%s", kTruncated);
        rm_col_loc_tab(table);
        return nullptr;
    }
    // Runs once all arrays are in, since it compares counts and offsets with expansion_size.
    // compile_iso_col_loc relies on it when it follows offsets without a check of its own.
    if (!elements_inside(table)) {
        QV_RAISE(QV_ERR_ERROR, "%s", kCorrupt);
        rm_col_loc_tab(table);
        return nullptr;
    }
    return table;
}

col_loc *read_col_loc(FILE *file)
{
    int32_t tag = 0;
    if (!qv_try_read_int32_t(file, &tag)) {
        QV_RAISE(QV_ERR_ERROR, "%s", kTruncated);
        return nullptr;
    }
    if (tag != COL_LOC_FILE_TYPE)
        return nullptr;
    col_loc_tab *table = read_col_loc_tab(file);
    if (table == nullptr)
        return nullptr;
    // Allocated directly and not through init_col_loc, which would make a second table. Until the
    // assignment below the table belongs to this function, so a failure here must free it.
    auto *record = static_cast<col_loc *>(qv_alloc0(sizeof(col_loc)));
    if (record == nullptr) {
        rm_col_loc_tab(table);
        return nullptr;
    }
    record->tab = table;
    return record;
}

col_loc *load_col_loc(const char *path)
{
    FILE *file = fopen(path, "rb");
    if (file == nullptr)
        return nullptr;
    // read_col_loc reads the type word again itself, so the stream has to stand at that word after
    // read_file_type. A file that cannot be opened or has another type gives null with no message
    // from this function.
    col_loc *record = read_file_type(file, nullptr) == COL_LOC_FILE_TYPE ? read_col_loc(file) : nullptr;
    p_fclose(file);
    return record;
}
