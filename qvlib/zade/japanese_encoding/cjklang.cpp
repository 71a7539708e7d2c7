// cjklang: the language-map tables built from code and frequency tables, their binary file
// and memory image, the code table scanner and the escape-sequence dictionary.
#include "zade/japanese_encoding/cjklang.h"

#include <cstring>
#include <initializer_list>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_diag.h"
#include "zade/hash_string.h"

namespace {

// Builds, stores and releases five tables that map a byte pair to languages and encodings, and
// loads a dictionary of escape sequences. load_cjk_langmaptab starts from initial cells, feeds
// code tables through scan_cjk_code_table to add_chartab_entry, then lets read_freqchar mark the
// frequent pairs. The result can go to a versioned binary file or into a memory image. Tables
// relocated from an image share its rows and therefore have their own release function. kTables
// fixes the field order these forms follow.
constexpr uint32_t kRowCells = 256;
// A row takes 256 * 4 = 1024 bytes, in memory and in the image alike.
constexpr uint64_t kRowBytes = kRowCells * sizeof(int32_t);
constexpr uint64_t kPointerArrayBytes = CJK_LANGMAP_ROWS * sizeof(int32_t *);

// The five fields in record order with the value their cells start at.
int32_t **cjk_langmap_tab::*const kTables[CJK_LANGMAP_TABLES] = {
    &cjk_langmap_tab::lang_of_pair,      &cjk_langmap_tab::frequent_lang_of_pair, &cjk_langmap_tab::chinese_encoding,
    &cjk_langmap_tab::japanese_encoding, &cjk_langmap_tab::korean_encoding,
};
// Parallel to kTables, so both must change together. The values are those that comp_langinf and
// claim_encoding treat as still unclaimed.
constexpr int32_t kInitial[CJK_LANGMAP_TABLES] = {CJK_LANG_NONE, CJK_LANG_NONE, CJK_ENC_UNDETERMINED,
                                                  CJK_ENC_UNDETERMINED, CJK_ENC_UNDETERMINED};

// comp_langinf for sets 0..7 and languages 0..2; "any other" language in the last column.
constexpr int32_t kUnion[8][4] = {
    {0, 3, 4, 7}, {3, 1, 5, 7}, {4, 5, 2, 7}, {3, 3, 6, 7}, {4, 6, 4, 7}, {6, 5, 5, 7}, {6, 6, 6, 6}, {0, 1, 2, -1},
};

// The length is tested first so that memcmp cannot read past end.
bool starts_with(const char *at, const char *end, const char *word)
{
    const size_t n = strlen(word);
    return static_cast<size_t>(end - at) >= n && memcmp(at, word, n) == 0;
}

// Without a newline the result is end itself, so callers compare it with end before stepping over
// the newline.
const char *end_of_line(const char *at, const char *end)
{
    const void *lf = memchr(at, '\n', static_cast<size_t>(end - at));
    return lf != nullptr ? static_cast<const char *>(lf) : end;
}

// Returns 0 so that the scanner can raise the error and report failure in one statement.
int ends_inside_entry(const char *name)
{
    QV_RAISE(0, "Bad format table: %s ends inside an entry", name != nullptr ? name : "code table");
    return 0;
}

// Accepts a missing array and null rows, as init_cjk_langmap_tab leaves them when memory runs out
// midway.
void free_rows(int32_t **rows)
{
    if (rows == nullptr)
        return;
    for (uint32_t i = 0; i < CJK_LANGMAP_ROWS; i++)
        qv_free(rows[i]);
    qv_free(rows);
}

// Claims an encoding cell: a second table of the language holding the pair undoes the claim.
void claim_encoding(int32_t *cell, int32_t encoding)
{
    *cell = *cell == CJK_ENC_UNDETERMINED ? encoding : CJK_ENC_UNDETERMINED;
}

// Travels through scan_cjk_code_table as the user pointer; language and encoding hold for the
// whole file being read.
struct chartab_context {
    cjk_langmap_tab *tables;
    int32_t language;
    int32_t encoding;
};

// Records a code in the encoding table of its language and adds the language to the pair's set.
// Entries marked jis or gb are stored under their EUC bytes, 128 higher; the scanner has already
// rejected bytes of 128 and above for them, so the index stays within 255. Code 0x3021 lands in
// cell [176][161].
void add_chartab_entry(const cjk_code_entry *entry, void *user)
{
    auto *context = static_cast<chartab_context *>(user);
    cjk_langmap_tab *t = context->tables;
    const uint32_t r = entry->row, c = entry->column;
    switch (context->language) {
    case CJK_LANG_CHINESE:
        if (entry->gb)
            claim_encoding(&t->chinese_encoding[r + 128][c + 128], CJK_ENC_GB);
        else
            claim_encoding(&t->chinese_encoding[r][c], context->encoding);
        break;
    case CJK_LANG_JAPANESE:
        // The shifted pair is the EUC form, so it is recorded as EUC-JP and the encoding given for
        // the file applies just to unmarked entries.
        if (entry->jis)
            claim_encoding(&t->japanese_encoding[r + 128][c + 128], CJK_ENC_EUC_JP);
        else
            claim_encoding(&t->japanese_encoding[r][c], context->encoding);
        break;
    case CJK_LANG_KOREAN:
        claim_encoding(&t->korean_encoding[r][c], context->encoding);
        break;
    default:
        break;
    }
    int32_t *cell = entry->jis || entry->gb ? &t->lang_of_pair[r + 128][c + 128] : &t->lang_of_pair[r][c];
    *cell = comp_langinf(*cell, context->language);
}

// Keeps a pair while a single language claims it. From 7, a Chinese claim makes the cell 0 and
// repeats leave it 0; a Japanese claim then gives the union 3, which is not 1, so the cell returns
// to 7.
void mark_frequent(cjk_langmap_tab *tables, uint32_t first, uint32_t second, int32_t language)
{
    int32_t *cell = &tables->frequent_lang_of_pair[first][second];
    *cell = comp_langinf(*cell, language) == language ? language : CJK_LANG_NONE;
}

// Raw byte pairs up to the end or the first pair holding a 0 byte.
void mark_chinese_pairs(cjk_langmap_tab *tables, const d_string *bytes)
{
    // The bytes become table indices, so they must be read unsigned.
    const auto *b = reinterpret_cast<const unsigned char *>(get_buff_d_string(bytes));
    const uint64_t n = last_c_d_string(bytes);
    for (uint64_t i = 0; i + 1 < n && b[i] != 0 && b[i + 1] != 0; i += 2)
        mark_frequent(tables, b[i], b[i + 1], CJK_LANG_CHINESE);
}

// A decimal number ended by a space; -1 when the text has none there or it passes 255.
int64_t read_byte_number(const char **at, const char *end)
{
    const char *p = *at;
    int64_t value = 0;
    const char *digits = p;
    while (p < end && *p >= '0' && *p <= '9' && p - digits < 10)
        value = value * 10 + (*p++ - '0');
    // *at moves past the space on success alone. The ten-digit cap above keeps value from
    // overflowing before this range test: "176 " gives 176 and "300 " gives -1.
    if (p == digits || p >= end || *p != ' ' || value > 255)
        return -1;
    *at = p + 1;
    return value;
}

// Korean lines "first second " (rest ignored); a 0 ends the file, a malformed or out-of-range
// line is reported and skipped, since the tables have no cell beyond 255.
void mark_korean_pairs(cjk_langmap_tab *tables, const d_string *bytes, const char *path)
{
    const char *at = get_buff_d_string(bytes);
    const char *end = at + last_c_d_string(bytes);
    while (at < end) {
        const char *line_end = end_of_line(at, end);
        if (*at != '#') {
            const char *p = at;
            // Both reads are bounded by line_end, so a line with one number cannot borrow its
            // second from the next line.
            const int64_t first = read_byte_number(&p, line_end);
            const int64_t second = first < 0 ? -1 : read_byte_number(&p, line_end);
            // Tested before the malformed case: a first number of 0 ends the reading even when the
            // second is unreadable.
            if (first == 0 || second == 0)
                return;
            if (first < 0 || second < 0)
                qv_diag(QV_DIAG_WARNING, "Bad format, %s\n", path);
            else
                mark_frequent(tables, static_cast<uint32_t>(first), static_cast<uint32_t>(second), CJK_LANG_KOREAN);
        }
        at = line_end < end ? line_end + 1 : end;
    }
}

// The whole file at path, or null (reported) when it does not open.
d_string *load_table_file(const char *path)
{
    d_string *bytes = init_d_string(1024);
    if (bytes == nullptr)
        return nullptr;
    if (load_binary_filename_d_string(bytes, path) == 0) {
        qv_diag(QV_DIAG_WARNING, "Unable to open %s.\n", path);
        free_d_string(bytes);
        return nullptr;
    }
    return bytes;
}

// A file that does not open counts as success, and the cells keep what they held. A failed path, a
// read error or a table cut inside an entry gives 0, on which load_cjk_langmaptab gives up.
int read_chartab_path(cjk_langmap_tab *tables, const char *directory, const char *name, int32_t language,
                      int32_t encoding)
{
    d_string *path = join_cjk_table_path(directory, name);
    if (path == nullptr)
        return 0;
    FILE *file = fopen(get_buff_d_string(path), "rb");
    int ok = 1;
    if (file == nullptr)
        qv_diag(QV_DIAG_WARNING, "Unable to open %s.\n", get_buff_d_string(path));
    else {
        ok = read_chartab(tables, file, language, encoding, get_buff_d_string(path));
        // read_chartab leaves the file open, so it is closed here whatever the outcome.
        fclose(file);
    }
    free_d_string(path);
    return ok;
}

}  // namespace

// A character that is no hex digit counts as 0, so the result alone does not tell it from the
// digit 0.
int char_to_int(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;   // lower-case files are read as written
    return 0;
}

// Reads two characters without a bounds check, so the caller must know they exist. "A4" gives 16 *
// 10 + 4 = 164.
int Cal_hex(const char *text)
{
    return 16 * char_to_int(static_cast<unsigned char>(text[0])) + char_to_int(static_cast<unsigned char>(text[1]));
}

// Adds a language to a set code. Starting from 7, Chinese gives 0, Japanese then gives 3 and
// Korean then 6, where the set stays for these three languages.
int32_t comp_langinf(int32_t set, int32_t language)
{
    if (set < 0 || set > CJK_LANG_NONE)
        return CJK_LANG_NONE;
    if (language >= 0 && language <= CJK_LANG_KOREAN)
        return kUnion[set][language];
    if (set == language)
        return language;
    // Handling 7 here keeps the -1 in the last row of kUnion from being returned. For the other
    // sets a different, unlisted language gives 7, except that 6 stays 6.
    return set == CJK_LANG_NONE ? language : kUnion[set][3];
}

// Hands entries to fn in file order; each lives on the stack, so fn must not keep its address.
// After a return of 0, entries already handed over stay applied, and callers here discard their
// tables. A line of 0x8140, a tab and 0x3000 gives row 129, column 64 and Unicode 12288.
int scan_cjk_code_table(const char *bytes, uint64_t length, const char *name, cjk_code_entry_fn fn, void *user)
{
    const char *at = bytes;
    const char *end = bytes + length;
    // Once set, a mark lasts to the end of the file and is copied into each later entry.
    int jis = 0, gb = 0;
    while (at < end) {
        const char *line_end = end_of_line(at, end);
        const char *next = line_end < end ? line_end + 1 : end;
        if (*at == '#') {
            at = next;
            continue;
        }
        if (starts_with(at, end, "JIS0208") || starts_with(at, end, "GB2312")) {
            (*at == 'J' ? jis : gb) = 1;
            at = next;
            continue;
        }
        if (!starts_with(at, end, "0x")) {
            // Every further character of the line is tried as a line start.
            qv_diag(QV_DIAG_WARNING, "Bad format table\n");
            at++;
            continue;
        }
        // Two characters must follow the prefix before Cal_hex may read them.
        if (end - at < 4)
            return ends_inside_entry(name);
        cjk_code_entry entry = {0, 0, -1, 0, jis, gb};
        const char *p = at + 4;
        const uint32_t first = static_cast<uint32_t>(Cal_hex(at + 2));
        // A tab after two digits means a one-byte code: 0x41 gives row 0 and column 65.
        if (p < end && *p == '\t') {
            entry.column = first;
        } else {
            if (end - p < 2)
                return ends_inside_entry(name);
            entry.row = first;
            entry.column = static_cast<uint32_t>(Cal_hex(p));
            p += 2;
        }
        // The Unicode value: the next "0x" of the line and its four digits.
        for (; p + 1 < line_end; p++) {
            // Text between the code and the value is passed over. If the line has no value,
            // unicode stays -1 and the entry can still reach fn, which must cope with that.
            if (p[0] != '0' || p[1] != 'x')
                continue;
            // A tab after two digits means the low byte is absent: 0x30 becomes 48 * 256 = 12288
            // with bad_unicode set. The length test guards the read of p[4].
            if (end - p >= 5 && p[4] == '\t') {
                entry.unicode = Cal_hex(p + 2) * 256;
                entry.bad_unicode = 1;
            } else if (end - p < 6) {
                return ends_inside_entry(name);
            } else {
                entry.unicode = Cal_hex(p + 2) * 256 + Cal_hex(p + 4);
            }
            break;
        }
        if ((jis || gb) && (entry.row >= 128 || entry.column >= 128))
            qv_diag(QV_DIAG_WARNING, "Bad format table\n");   // its EUC form would leave the table
        else
            fn(&entry, user);
        at = next;
    }
    return 1;
}

// Allocates every row of the five tables. add_chartab_entry, mark_frequent and
// read_cjk_langmap_tab index rows without null tests and depend on that.
cjk_langmap_tab *init_cjk_langmap_tab()
{
    auto *tables = static_cast<cjk_langmap_tab *>(qv_alloc0(sizeof(cjk_langmap_tab)));
    if (tables == nullptr)
        return nullptr;
    for (uint32_t f = 0; f < CJK_LANGMAP_TABLES; f++) {
        auto *rows = static_cast<int32_t **>(qv_alloc0(kPointerArrayBytes));
        // Stored before the rows are allocated, so that a release after a failure reaches the
        // array; its zeroed slots mark the rows not yet made.
        tables->*kTables[f] = rows;
        if (rows == nullptr) {
            rm_cjk_langmaptab(tables);
            return nullptr;
        }
        for (uint32_t i = 0; i < CJK_LANGMAP_ROWS; i++) {
            rows[i] = static_cast<int32_t *>(qv_alloc(kRowBytes));
            if (rows[i] == nullptr) {
                rm_cjk_langmaptab(tables);
                return nullptr;
            }
            for (uint32_t j = 0; j < kRowCells; j++)
                rows[i][j] = kInitial[f];
        }
    }
    return tables;
}

// For tables that own their rows. Relocated tables go to rm_relocated_cjk_langmap_tab instead,
// because their rows lie inside the image and are not separate allocations.
void rm_cjk_langmaptab(cjk_langmap_tab *tables)
{
    if (tables == nullptr)
        return;
    for (uint32_t f = 0; f < CJK_LANGMAP_TABLES; f++)
        free_rows(tables->*kTables[f]);
    qv_free(tables);
}

// The caller frees the result. Both "tables" and "tables/" with sjs.tab give tables/sjs.tab; a
// null or empty directory gives the bare name.
d_string *join_cjk_table_path(const char *directory, const char *name)
{
    if (directory == nullptr || directory[0] == '\0')
        return strdup_d_string(name);
    const size_t n = strlen(directory);
    return init_sprintf_d_string("%s%s%s", directory, directory[n - 1] == '/' ? "" : "/", name);
}

// Files that do not open are reported and passed over, so a returned table may still hold initial
// cells. Null comes from a failed allocation, a read error or a code table cut inside an entry.
cjk_langmap_tab *load_cjk_langmaptab(const char *directory)
{
    cjk_langmap_tab *tables = init_cjk_langmap_tab();
    if (tables == nullptr)
        return nullptr;
    struct code_table {
        const char *name;
        int32_t language;
        int32_t encoding;
    };
    // Each language has two code tables here. claim_encoding lets a second claim cancel the first,
    // so a pair found in both stays undetermined; a third claim would set it again.
    static const code_table code_tables[] = {
        {"big5enc.tab", CJK_LANG_CHINESE, CJK_ENC_BIG5}, {"gb2312.tab", CJK_LANG_CHINESE, CJK_ENC_GB},
        {"jis0208.tab", CJK_LANG_JAPANESE, CJK_ENC_JIS}, {"sjs.tab", CJK_LANG_JAPANESE, CJK_ENC_SHIFT_JIS},
        {"ksc5601.tab", CJK_LANG_KOREAN, CJK_ENC_KSC},   {"ksx.tab", CJK_LANG_KOREAN, CJK_ENC_KSX},
    };
    for (const code_table &table : code_tables) {
        if (!read_chartab_path(tables, directory, table.name, table.language, table.encoding)) {
            rm_cjk_langmaptab(tables);
            return nullptr;
        }
    }
    d_string *names[4] = {join_cjk_table_path(directory, "freq.B5"), join_cjk_table_path(directory, "freq.GB"),
                          join_cjk_table_path(directory, "freq.KSC"), join_cjk_table_path(directory, "freq.KSX")};
    int ok = names[0] != nullptr && names[1] != nullptr && names[2] != nullptr && names[3] != nullptr;
    // The order of the languages counts, since mark_frequent judges each claim against what the
    // cell holds by then.
    ok = ok && read_freqchar(tables, CJK_LANG_CHINESE, get_buff_d_string(names[0]), get_buff_d_string(names[1]));
    ok = ok && read_freqchar(tables, CJK_LANG_JAPANESE, nullptr, nullptr);
    ok = ok && read_freqchar(tables, CJK_LANG_KOREAN, get_buff_d_string(names[2]), get_buff_d_string(names[3]));
    for (d_string *name : names)
        free_d_string(name);
    if (!ok) {
        rm_cjk_langmaptab(tables);
        return nullptr;
    }
    return tables;
}

// Does not close file. Entries scanned before a failure stay in tables.
int read_chartab(cjk_langmap_tab *tables, FILE *file, int32_t language, int32_t encoding, const char *name)
{
    d_string *bytes = init_d_string(1024);
    if (bytes == nullptr)
        return 0;
    load_binary_file_pointer_d_string(bytes, file);
    int ok = 1;
    // The loader's result is not used, so ferror is what tells a failed read from an empty file.
    if (ferror(file)) {
        QV_RAISE(0, "read_chartab: cannot read %s", name != nullptr ? name : "code table");
        ok = 0;
    }
    chartab_context context = {tables, language, encoding};
    ok = ok && scan_cjk_code_table(get_buff_d_string(bytes), last_c_d_string(bytes), name, add_chartab_entry, &context);
    free_d_string(bytes);
    return ok;
}

// Returns 1 on each path: a frequency file that is missing leaves its pairs unmarked and does not
// fail the load.
int read_freqchar(cjk_langmap_tab *tables, int32_t language, const char *first, const char *second)
{
    // Japanese needs no file: its ranges are built in and both paths are ignored.
    if (language == CJK_LANG_JAPANESE) {
        // The katakana of Shift-JIS and of EUC-JP; 0x8356 is left alone.
        for (uint32_t c = 0x40; c <= 0x96; c++)
            if (c != 0x56)
                mark_frequent(tables, 0x83, c, CJK_LANG_JAPANESE);
        for (uint32_t c = 0xA1; c <= 0xF6; c++)
            mark_frequent(tables, 0xA5, c, CJK_LANG_JAPANESE);
        return 1;
    }
    if (language != CJK_LANG_CHINESE && language != CJK_LANG_KOREAN)
        return 1;
    for (const char *path : {first, second}) {
        if (path == nullptr)
            continue;
        d_string *bytes = load_table_file(path);
        if (bytes == nullptr)
            continue;
        if (language == CJK_LANG_CHINESE)
            mark_chinese_pairs(tables, bytes);
        else
            mark_korean_pairs(tables, bytes, path);
        free_d_string(bytes);
    }
    return 1;
}

// Masking keeps both indices within 0 to 255. absent is returned for a missing table or row, which
// the image forms allow.
int32_t cjk_langmap_cell(int32_t *const *table, uint32_t first, uint32_t second, int32_t absent)
{
    const int32_t *row = table != nullptr ? table[first & 0xFF] : nullptr;
    return row != nullptr ? row[second & 0xFF] : absent;
}

// ------------------------------------------------------------------------- binary form

int write_cjk_langmap_tab(FILE *file, const cjk_langmap_tab *tables)
{
    int ok = qv_write_int32_t(file, CJK_LANGMAP_FILE_TYPE) && qv_write_int32_t(file, CJK_LANGMAP_VERSION);
    // The file runs by row first: row 0 of the five tables in kTables order, then row 1, and so
    // on. read_cjk_langmap_tab must loop the same way, since nothing in the file labels a row.
    for (uint32_t i = 0; ok && i < CJK_LANGMAP_ROWS; i++) {
        for (uint32_t f = 0; ok && f < CJK_LANGMAP_TABLES; f++) {
            int32_t **rows = tables->*kTables[f];
            const int32_t *row = rows != nullptr ? rows[i] : nullptr;
            // Declared outside the if because row may point to it until the write below.
            int32_t filled[kRowCells];
            if (row == nullptr) {
                // A row an image left out is written as its initial value.
                for (uint32_t j = 0; j < kRowCells; j++)
                    filled[j] = kInitial[f];
                row = filled;
            }
            ok = qv_write_int32_array(file, row, kRowCells) == kRowCells;
        }
    }
    if (!ok)
        QV_RAISE(0, "write_cjk_langmap_tab: write failed");
    return ok;
}

// Type and version are checked before anything is allocated. A file that ends early yields null,
// not a partly read table.
cjk_langmap_tab *read_cjk_langmap_tab(FILE *file)
{
    int32_t type = 0, version = 0;
    if (!qv_try_read_int32_t(file, &type) || type != CJK_LANGMAP_FILE_TYPE) {
        QV_RAISE(0, "Incorrect file type");
        return nullptr;
    }
    if (!qv_try_read_int32_t(file, &version) || version != CJK_LANGMAP_VERSION) {
        QV_RAISE(0, "Unknown version");
        return nullptr;
    }
    cjk_langmap_tab *tables = init_cjk_langmap_tab();
    if (tables == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < CJK_LANGMAP_ROWS; i++) {
        for (uint32_t f = 0; f < CJK_LANGMAP_TABLES; f++) {
            if (qv_read_int32_array(file, (tables->*kTables[f])[i], kRowCells) != kRowCells) {
                QV_RAISE(0, "read_cjk_langmap_tab: the file ends early");
                rm_cjk_langmaptab(tables);
                return nullptr;
            }
        }
    }
    return tables;
}

// ------------------------------------------------------------------------- escape dictionary

int read_hash_escstr_bytes(hash_string *hash, const char *bytes, uint64_t length, const char *name)
{
    const char *at = bytes;
    const char *end = bytes + length;
    d_string *key = init_d_string(16);
    if (key == nullptr)
        return 0;
    int ok = 1;
    while (ok && at < end) {
        if (*at < '0' || *at > '2') {
            qv_diag(QV_DIAG_WARNING, "Bad format, %s\n", name != nullptr ? name : CJK_ESCAPE_FILE);
            at++;   // every further character is tried as a line start
            continue;
        }
        // The digits 0, 1 and 2 are stored as 1, 2 and 3.
        const uint32_t info = static_cast<uint32_t>(*at - '0') + 1;
        const char *key_at = end - at >= 2 ? at + 2 : end;   // the separator is skipped
        const char *line_end = end_of_line(key_at, end);
        const uint64_t n = static_cast<uint64_t>(line_end - key_at);
        // A key holding a NUL could never be looked up as text: it is cut there.
        ok = memcpy_d_string(key, key_at, n) != 0;
        if (ok)
            ok = add_elt_hash_string(hash, get_buff_d_string(key), info) != HASH_STRING_ADD_FAILED;
        at = line_end < end ? line_end + 1 : end;
    }
    free_d_string(key);
    return ok;
}

// Unlike a missing code table, a dictionary that does not open gives 0.
int read_hash_escstr(hash_string *hash, const char *directory)
{
    d_string *path = join_cjk_table_path(directory, CJK_ESCAPE_FILE);
    if (path == nullptr)
        return 0;
    d_string *bytes = load_table_file(get_buff_d_string(path));
    int ok = 0;
    if (bytes != nullptr) {
        ok = read_hash_escstr_bytes(hash, get_buff_d_string(bytes), last_c_d_string(bytes), get_buff_d_string(path));
        free_d_string(bytes);
    }
    free_d_string(path);
    return ok;
}

// The result of the reading is ignored, so without a readable file the caller still gets a hash,
// just without its entries. Null means that the hash itself could not be made.
hash_string *load_jpencdct_tab(const char *directory)
{
    hash_string *hash = init_hash_string(CJK_ESCAPE_HASH_SIZE, 0);
    if (hash != nullptr)
        read_hash_escstr(hash, directory);
    return hash;
}

// ------------------------------------------------------------------------- memory image

namespace {

// mem_cjk_langmap_tab and emit_cjk_langmap_tab both size a table through this count, which keeps
// the announced size equal to the bytes written.
uint64_t present_rows(int32_t *const *rows)
{
    uint64_t n = 0;
    for (uint32_t i = 0; i < CJK_LANGMAP_ROWS; i++)
        n += rows[i] != nullptr ? 1 : 0;
    return n;
}

// Writes the record, then for each present table its pointer array followed by its present rows.
// The record comes before the arrays it refers to, so the first loop computes their positions and
// the second must write in exactly that order.
uint64_t emit_cjk_langmap_tab(image_sink &sink, const cjk_langmap_tab *tables)
{
    const uint64_t start = sink.position();
    uint64_t position = start + sizeof(cjk_langmap_tab);
    uint64_t record[CJK_LANGMAP_TABLES] = {};
    for (uint32_t f = 0; f < CJK_LANGMAP_TABLES; f++) {
        int32_t *const *rows = tables->*kTables[f];
        if (rows == nullptr)
            continue;
        record[f] = sink.place(position);
        position += kPointerArrayBytes + present_rows(rows) * kRowBytes;
    }
    // The record goes out as 64-bit values in place of the struct, so kTables must list the fields
    // in member order and the struct must be as large as this array.
    sink.put(record, sizeof record);
    for (uint32_t f = 0; f < CJK_LANGMAP_TABLES; f++) {
        int32_t *const *rows = tables->*kTables[f];
        if (rows == nullptr)
            continue;
        // Taken before the pointer array is written, as the rows start just behind it. With rows 0
        // and 2 present, the slots hold the place of row_at, 0, and the place of row_at + 1024.
        uint64_t row_at = sink.position() + kPointerArrayBytes;
        for (uint32_t i = 0; i < CJK_LANGMAP_ROWS; i++) {
            const uint64_t stored = rows[i] != nullptr ? sink.place(row_at) : 0;
            sink.put(&stored, sizeof stored);
            row_at += rows[i] != nullptr ? kRowBytes : 0;
        }
        for (uint32_t i = 0; i < CJK_LANGMAP_ROWS; i++)
            if (rows[i] != nullptr)
                sink.put(rows[i], kRowBytes);
    }
    return sink.position() - start;
}

}  // namespace

// An absent table adds nothing, and an absent row costs just its pointer slot.
uint64_t mem_cjk_langmap_tab(const cjk_langmap_tab *tables)
{
    uint64_t size = sizeof(cjk_langmap_tab);
    for (uint32_t f = 0; f < CJK_LANGMAP_TABLES; f++)
        if (int32_t *const *rows = tables->*kTables[f]; rows != nullptr)
            size += kPointerArrayBytes + present_rows(rows) * kRowBytes;
    return size;
}

// buffer must hold at least mem_cjk_langmap_tab(tables) bytes.
uint64_t serialize_cjk_langmap_tab(void *buffer, const cjk_langmap_tab *tables)
{
    image_sink sink(buffer);
    return emit_cjk_langmap_tab(sink, tables);
}

uint64_t serialize_to_file_cjk_langmap_tab(FILE *file, const cjk_langmap_tab *tables)
{
    // The image may begin in the middle of a file, so the sink is told the current position. ftell
    // gives -1 when the stream has none.
    const long start = ftell(file);
    if (start < 0)
        return 0;
    image_sink sink(file, static_cast<uint64_t>(start));
    const uint64_t bytes = emit_cjk_langmap_tab(sink, tables);
    // Write errors are looked at once, after the last byte, and turn the count into 0.
    return sink.ok() ? bytes : 0;
}

// Makes a new record and new pointer arrays, passing each stored pointer through image_place
// before use. The rows are not copied but point into the image, which must outlive the result.
cjk_langmap_tab *offset_pointers_cjk_langmap_tab_with_plmr(const cjk_langmap_tab *image, const image_extent *extent,
                                                           plmr *region)
{
    if (!image_holds(extent, image, sizeof(cjk_langmap_tab), 8))
        return nullptr;
    auto *tables = static_cast<cjk_langmap_tab *>(image_copy_alloc(region, 1, sizeof(cjk_langmap_tab)));
    if (tables == nullptr)
        return nullptr;
    for (uint32_t f = 0; f < CJK_LANGMAP_TABLES; f++) {
        const uint64_t *stored = nullptr;
        const uint64_t *image_rows = reinterpret_cast<const uint64_t *>(image->*kTables[f]);
        if (!image_place(extent, image_rows, CJK_LANGMAP_ROWS, &stored))
            goto corrupt;
        if (stored == nullptr)
            continue;
        auto *rows = static_cast<int32_t **>(image_copy_alloc(region, CJK_LANGMAP_ROWS, sizeof(int32_t *)));
        if (rows == nullptr)
            goto corrupt;
        // Attached before its rows are checked, so that the corrupt path can release it.
        tables->*kTables[f] = rows;
        for (uint32_t i = 0; i < CJK_LANGMAP_ROWS; i++) {
            const int32_t *row = nullptr;
            const auto *entry = reinterpret_cast<const int32_t *>(static_cast<uintptr_t>(stored[i]));
            if (!image_place(extent, entry, kRowCells, &row))
                goto corrupt;
            rows[i] = const_cast<int32_t *>(row);
        }
    }
    return tables;
corrupt:
    // Copies made from a region are left to that region; otherwise they are freed here.
    if (region == nullptr)
        rm_relocated_cjk_langmap_tab(tables);
    return nullptr;
}

cjk_langmap_tab *offset_pointers_cjk_langmap_tab(const cjk_langmap_tab *image, const image_extent *extent)
{
    return offset_pointers_cjk_langmap_tab_with_plmr(image, extent, nullptr);
}

// Frees the pointer arrays and the record but not the rows, which are part of the image. It is
// meant for tables relocated without a region.
void rm_relocated_cjk_langmap_tab(cjk_langmap_tab *tables)
{
    if (tables == nullptr)
        return;
    for (uint32_t f = 0; f < CJK_LANGMAP_TABLES; f++)
        qv_free(tables->*kTables[f]);
    qv_free(tables);
}
