// euc: building, storing and searching the EUC table, and the string and file conversions
// over it.
#include "qvcjk/euc/euc.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <utility>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/pup_exception.h"
#include "qvuni/ucs2.h"

namespace {

// Converts between EUC and Unicode through two sorted arrays, one for each direction, each holding
// its keys first and the matching values after them. A table is built from a text list or read
// back from its binary form, and single codes are then found by bisection. The string and file
// conversions split their input into codes, pass each through that lookup and write the answer in
// the wanted byte order. A code without an entry passes through unchanged, which is how ASCII gets
// by without entries of its own.
const char kTruncated[] = "Truncated EUC table\n";

// Sorts one direction by key over every pair slot, each value moving with its key.
void sort_direction(uint16_t *array)
{
    // Slots that the list didn't fill hold key 0 and value 0. They are sorted along with the rest
    // and gather at the front, so the whole key range stays in order for the bisection.
    std::pair<uint16_t, uint16_t> pairs[EUC_TABLE_PAIRS];
    for (uint32_t i = 0; i < EUC_TABLE_PAIRS; i++)
        pairs[i] = {array[EUC_TABLE_FIRST + i], array[EUC_TABLE_VALUES + i]};
    // Stable, so equal keys keep their line order as adjacent swaps would leave them.
    std::stable_sort(pairs, pairs + EUC_TABLE_PAIRS,
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    for (uint32_t i = 0; i < EUC_TABLE_PAIRS; i++) {
        array[EUC_TABLE_FIRST + i] = pairs[i].first;
        array[EUC_TABLE_VALUES + i] = pairs[i].second;
    }
}

// Bisection over entries 2..6901; the code itself when no key matches.
uint16_t lookup(const uint16_t *array, uint16_t code)
{
    const uint16_t *first = array + EUC_TABLE_FIRST;
    const uint16_t *last = first + EUC_TABLE_PAIRS;
    const uint16_t *at = std::lower_bound(first, last, code);
    if (at == last || *at != code)
        return code;
    // at - array already includes the offset of the first key, so adding the number of pairs lands
    // on the matching value: the key at index 2 has its value at 6902. This holds only while the
    // values start right after the last key.
    return array[EUC_TABLE_PAIRS + (at - array)];
}

// The four hexadecimal digits at line[at..at + 3], or -1.
int32_t hex4(const char *line, size_t at)
{
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(line + at, line + at + 4, value, 16);
    // Parsing stops at the first character that isn't a hexadecimal digit, so the end check
    // refuses "30 1". Four digits give at most 0xFFFF, which leaves -1 free to mean failure.
    return error == std::errc{} && end == line + at + 4 ? static_cast<int32_t>(value) : -1;
}

}  // namespace

euc_table *init_euc_table()
{
    return static_cast<euc_table *>(qv_alloc0(sizeof(euc_table)));
}

// count holds the number of further owners: at 0 the caller is the last one and the memory goes,
// otherwise one owner is taken off.
void rm_euc_table(euc_table *table)
{
    if (table == nullptr)
        return;
    if (table->count > 0) {
        table->count--;
        return;
    }
    qv_free(table);
}

euc_table *build_euc_table(FILE *file)
{
    euc_table *table = init_euc_table();
    if (table == nullptr)
        return nullptr;
    char line[EUC_TABLE_LINE_BYTES];
    uint32_t pairs = 0;
    for (;;) {
        // Tested before reading, so a full table leaves later lines unread and the writes below
        // stay inside the arrays.
        if (pairs >= EUC_TABLE_PAIRS)
            break;
        // Cleared first, so a line end read after a NUL byte of the line is still seen.
        memset(line, 0, sizeof line);
        if (fgets(line, sizeof line, file) == nullptr)
            break;
        if (strcmp(line, "EOF") == 0)
            break;
        const size_t length = strlen(line);
        // The whole buffer is searched, not just the string, because a NUL byte in the line may
        // stand before its line feed. Only the unread rest is thrown away; the part already in the
        // buffer is still parsed below.
        if (memchr(line, '\n', sizeof line) == nullptr && !feof(file)) {
            // An overlong line: its rest is not a line of its own.
            int c;
            while ((c = fgetc(file)) != EOF && c != '\n') {
            }
        }
        // The second number ends at index 19, so a shorter line can't hold both. Such lines are
        // skipped without an error, as are those whose digits don't parse.
        if (length < 20)
            continue;
        const int32_t jis = hex4(line, 9);
        const int32_t unicode = hex4(line, 16);
        if (jis < 0 || unicode < 0)
            continue;
        // Adding 0x8080 sets the top bit of both bytes of a 7-bit pair: 3021 in the list becomes
        // EUC 0xB0A1. That top bit is how the readers below tell a two-byte code from ASCII.
        const uint16_t euc = static_cast<uint16_t>(jis + 0x8080);
        table->euc[EUC_TABLE_FIRST + pairs] = euc;
        table->euc[EUC_TABLE_VALUES + pairs] = static_cast<uint16_t>(unicode);
        table->uni[EUC_TABLE_FIRST + pairs] = static_cast<uint16_t>(unicode);
        table->uni[EUC_TABLE_VALUES + pairs] = euc;
        pairs++;
    }
    // Until here index i holds the same pair in both arrays. Each is now sorted by its own key, so
    // the two no longer match by index.
    sort_direction(table->euc);
    sort_direction(table->uni);
    return table;
}

// File layout (little-endian int32):
//   435435096            type
//   1                    version
//   6900 × { EUC key i, its Unicode value, Unicode key i, its EUC value }
int write_euc_table(FILE *file, const euc_table *table)
{
    if (table == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "No EUC table to write\n");
        return 0;
    }
    int ok = qv_write_int32_t(file, EUC_TABLE_FILE_TYPE) && qv_write_int32_t(file, EUC_TABLE_VERSION);
    // Record i joins the i-th entry of each sorted array; its two halves are usually unrelated
    // pairs. ok stops the loop at the first failed write.
    for (uint32_t i = 0; ok && i < EUC_TABLE_PAIRS; i++) {
        const uint32_t key = EUC_TABLE_FIRST + i;
        const uint32_t value = EUC_TABLE_VALUES + i;
        ok = qv_write_int32_t(file, table->euc[key]) && qv_write_int32_t(file, table->euc[value]) &&
             qv_write_int32_t(file, table->uni[key]) && qv_write_int32_t(file, table->uni[value]);
    }
    if (!ok)
        QV_RAISE(QV_ERR_ERROR, "Cannot write the EUC table\n");
    return ok;
}

euc_table *read_euc_table(FILE *file)
{
    int32_t type = 0;
    if (!qv_try_read_int32_t(file, &type) || type != EUC_TABLE_FILE_TYPE) {
        pup_throw_exception_format(QV_ERR_ERROR, "qvcjk/euc/euc", __LINE__, "UNKNOWN_FUNCTION_NAME",
                                   "Incorrect type (not an EUC_TABLE)\n");
        return nullptr;
    }
    int32_t version = 0;
    if (!qv_try_read_int32_t(file, &version)) {
        QV_RAISE(QV_ERR_ERROR, "%s", kTruncated);
        return nullptr;
    }
    // Another version gives null without raising an error, unlike a wrong type or a short file.
    if (version != EUC_TABLE_VERSION)
        return nullptr;
    euc_table *table = init_euc_table();
    if (table == nullptr)
        return nullptr;
    // Entries return to the index they were written from and aren't sorted again, so lookups
    // depend on the order in the file.
    for (uint32_t i = 0; i < EUC_TABLE_PAIRS; i++) {
        int32_t values[4];
        if (qv_read_int32_array(file, values, 4) != 4) {
            QV_RAISE(QV_ERR_ERROR, "%s", kTruncated);
            rm_euc_table(table);
            return nullptr;
        }
        // Checked before the casts below, which would otherwise cut a value silently: 0x10000
        // would turn into 0.
        for (int32_t v : values)
            if (v < 0 || v > 0xFFFF) {
                QV_RAISE(QV_ERR_ERROR, "Corrupt EUC table\n");
                rm_euc_table(table);
                return nullptr;
            }
        const uint32_t key = EUC_TABLE_FIRST + i;
        const uint32_t value = EUC_TABLE_VALUES + i;
        table->euc[key] = static_cast<uint16_t>(values[0]);
        table->euc[value] = static_cast<uint16_t>(values[1]);
        table->uni[key] = static_cast<uint16_t>(values[2]);
        table->uni[value] = static_cast<uint16_t>(values[3]);
    }
    return table;
}

uint16_t uni2euc(uint16_t code, const euc_table *table)
{
    return lookup(table->uni, code);
}

uint16_t euc2uni(uint16_t code, const euc_table *table)
{
    return lookup(table->euc, code);
}

// Returns the last code written, 1 when none was, or 0 when there is no room even for the
// terminator. out_size counts bytes, terminator included.
int uni2euc_str(char *out, uint64_t out_size, const uint16_t *text, const euc_table *table, int little_endian)
{
    if (out_size == 0)
        return 0;
    int last = 1;
    uint64_t at = 0;
    for (const uint16_t *unit = text; *unit != 0; unit++) {
        const uint16_t code = uni2euc(*unit, table);
        const uint64_t width = code < 256 ? 1 : 2;
        // Keeps one byte for the terminator and never splits a code. With out_size 4, after one
        // two-byte code another would need 2 + 2 bytes and stops the loop, while a one-byte code
        // still fits.
        if (at + width >= out_size)
            break;
        if (width == 1) {
            out[at++] = static_cast<char>(code);
        } else {
            const char high = static_cast<char>(code >> 8);
            const char low = static_cast<char>(code & 0xFF);
            out[at++] = little_endian ? low : high;
            out[at++] = little_endian ? high : low;
        }
        last = code;
    }
    out[at] = 0;
    return last;
}

// Returns the number of units written, the terminator included, so empty text gives 1 and 0 means
// no room at all. little_endian describes the byte order of the input pairs; the units come out as
// plain 16-bit values.
int euc2uni_str(uint16_t *out, uint64_t out_size, const char *text, const euc_table *table, int little_endian)
{
    if (out_size == 0)
        return 0;
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    uint64_t at = 0;
    while (*bytes != 0 && at + 1 < out_size) {
        uint16_t code = *bytes++;
        if (code >= 0x80) {
            // A lead byte just before the terminator is dropped, never paired with it.
            if (*bytes == 0)
                break;
            const uint16_t second = *bytes++;
            // Bytes B0 A1 give 0xB0A1 when the high byte comes first; in little-endian order the
            // same code arrives as A1 B0.
            code = little_endian ? static_cast<uint16_t>(second << 8 | code) : static_cast<uint16_t>(code << 8 | second);
        }
        out[at++] = euc2uni(code, table);
    }
    out[at++] = 0;
    return static_cast<int>(at);
}

int geteucc(FILE *file, int little_endian)
{
    const int first = fgetc(file);
    if (first == EOF)
        return EUC_END_OF_FILE;
    if (first < 128)
        return first;
    const int second = fgetc(file);
    // A lead byte that ends the file is returned alone, whereas euc2uni_str drops it.
    if (second == EOF)
        return first;
    return little_endian ? (second << 8 | first) : (first << 8 | second);
}

int puteucc(int code, FILE *file, int little_endian)
{
    // Codes up to 255 go out as one byte whatever the byte order, matching the width rule of
    // uni2euc_str.
    if (code <= 255)
        return fputc(code, file) == EOF ? EUC_END_OF_FILE : code;
    const int high = (code >> 8) & 0xFF;
    const int low = code & 0xFF;
    if (fputc(little_endian ? low : high, file) == EOF || fputc(little_endian ? high : low, file) == EOF)
        return EUC_END_OF_FILE;
    return code;
}

namespace {

// The end value is also a code (bytes FF FF, unit U+FFFF): only the stream tells the end.
bool at_end(FILE *in)
{
    return feof(in) != 0 || ferror(in) != 0;
}

}  // namespace

int euc2uni_file(FILE *out, FILE *in, const euc_table *table)
{
    for (;;) {
        const int code = geteucc(in, 0);
        if (code == EUC_END_OF_FILE && at_end(in))
            break;
        const uint16_t unit = euc2uni(static_cast<uint16_t>(code), table);
        // putc16 returning the end value means failure, except when that value is the very unit
        // being written; then the stream's error flag decides.
        if (putc16(unit, out, 0) == UCS2_END_OF_STREAM && (unit != UCS2_END_OF_STREAM || ferror(out)))
            return 0;
    }
    // A read error also ends the loop, so it has to be told apart from a true end of file here.
    // What was already written stays in out.
    return ferror(in) ? 0 : 1;
}

int uni2euc_file(FILE *out, FILE *in, const euc_table *table)
{
    // getunic receives the address of order and may change it; the output pairs then follow
    // whatever byte order it holds at that moment.
    int order = 0;
    for (;;) {
        const uint16_t unit = getunic(in, &order);
        if (unit == UCS2_END_OF_STREAM && at_end(in))
            break;
        const uint16_t code = uni2euc(unit, table);
        // Same test as in euc2uni_file: a code equal to the end value counts as written unless the
        // output stream reports an error.
        if (puteucc(code, out, order) == EUC_END_OF_FILE && (code != EUC_END_OF_FILE || ferror(out)))
            return 0;
    }
    return ferror(in) ? 0 : 1;
}
