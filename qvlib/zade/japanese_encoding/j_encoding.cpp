// Japanese code maps: building, the text map tables and the binary file form.
#include "zade/japanese_encoding/j_encoding.h"

#include <cstring>
#include <string>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

// A code splits into a row, its high byte, and a column, its low byte, so 256 rows of 256 cells
// cover every 16-bit code.
constexpr uint64_t kRows = 256;
constexpr uint64_t kValues = 65536;
constexpr uint64_t kBlockBytes = 2 * kValues;

// Gaps in the numbering matter here: type 9 lies between the two ranges and is refused, as are
// negative types and 13.
bool known_type(int32_t type)
{
    return (type >= JP_SJS_TO_EUC && type <= JP_JIS_TO_UNI) || (type >= JP_UNI_TO_SJS && type <= JP_UNI_TO_JIS);
}

// 0-15 for a hexadecimal digit of either case; any other character counts as 0.
uint32_t hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<uint32_t>(c - '0');
    if (c >= 'A' && c <= 'F')
        return static_cast<uint32_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return static_cast<uint32_t>(c - 'a' + 10);
    return 0;
}

// The two characters before the digits are skipped unchecked, so the caller must have made sure
// that the field holds count + 2 characters. For "0x8140" and count 4 the value grows 8, 129,
// 2068, 33088, which is 0x8140.
uint32_t hex_digits(const char *field, int count)
{
    uint32_t value = 0;
    for (int i = 0; i < count; i++)
        value = value * 16 + hex_digit(field[2 + i]);
    return value;
}

// Where the columns of a type lie: 1-based source and target, and whether each is taken as EUC.
struct type_columns {
    int source;
    bool source_euc;
    int target;
    bool target_euc;
};

// The JIS and EUC forms share column 2; the EUC flag makes column_code add the offset. Unicode is
// column 2 for the two types that load_jp_maptb reads from "jpconv_sjs.tab" and column 3 for the
// others, so this switch and that choice of file must change together.
bool columns_of(int32_t type, type_columns *columns)
{
    switch (type) {
    case JP_SJS_TO_EUC: *columns = {1, false, 2, true}; return true;
    case JP_SJS_TO_JIS: *columns = {1, false, 2, false}; return true;
    case JP_SJS_TO_UNI: *columns = {1, false, 2, false}; return true;
    case JP_EUC_TO_SJS: *columns = {2, true, 1, false}; return true;
    case JP_EUC_TO_JIS: *columns = {2, true, 2, false}; return true;
    case JP_EUC_TO_UNI: *columns = {2, true, 3, false}; return true;
    case JP_JIS_TO_EUC: *columns = {2, false, 2, true}; return true;
    case JP_JIS_TO_SJS: *columns = {2, false, 1, false}; return true;
    case JP_JIS_TO_UNI: *columns = {2, false, 3, false}; return true;
    case JP_UNI_TO_SJS: *columns = {2, false, 1, false}; return true;
    case JP_UNI_TO_EUC: *columns = {3, false, 2, true}; return true;
    case JP_UNI_TO_JIS: *columns = {3, false, 2, false}; return true;
    default: return false;
    }
}

// Field number column (1-based) of the line [line, end): its start and its length up to the
// TAB that must end it; length -1 when the line has no such TAB-ended field.
int field_of(const char *line, const char *end, int column, const char **start)
{
    const char *at = line;
    for (int i = 1;; i++) {
        // The search stops at the line's end, so a last field without a closing TAB counts as
        // missing, and a carriage return after the last TAB belongs to no field.
        const char *tab = static_cast<const char *>(memchr(at, '\t', static_cast<size_t>(end - at)));
        if (tab == nullptr)
            return -1;
        if (i == column) {
            *start = at;
            const int64_t length = tab - at;
            return length > 8 ? 8 : static_cast<int>(length);   // any length but 4 or 6 reads as 0
        }
        at = tab;
        // A run of TABs is one separator, so an empty field in mid-line is not counted and the
        // next field takes its number. Only a TAB at the very start of the line gives an empty
        // field, number 1.
        while (at < end && *at == '\t')
            at++;
    }
}

// A missing column gives 0, the same value as a field of unsupported length, so callers cannot
// tell the two apart.
uint32_t column_code(const char *line, const char *end, int column, bool euc)
{
    const char *start = nullptr;
    const int length = field_of(line, end, column, &start);
    if (length < 0)
        return 0;
    return euc ? Cal_jis_euc(length, start) : Cal_hex_general(length, start);
}

bool read_whole(FILE *file, std::string *text)
{
    char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0)
        text->append(buffer, got);
    // fread returns 0 both at the end of the file and on failure; only ferror separates them.
    // After a failure text keeps the part already read.
    return ferror(file) == 0;
}

// Every non-comment line of text sets table[source] = target for the columns.
void fill_from_text(maptable table, const std::string &text, const type_columns &columns)
{
    const char *at = text.data();
    const char *end = at + text.size();
    while (at < end) {
        const char *eol = static_cast<const char *>(memchr(at, '\n', static_cast<size_t>(end - at)));
        const char *line_end = eol != nullptr ? eol : end;
        if (*at != '#') {
            const uint32_t source = column_code(at, line_end, columns.source, columns.source_euc);
            const uint32_t target = column_code(at, line_end, columns.target, columns.target_euc);
            // Source 0x8140 goes to table[0x81][0x40], and a one-byte source such as 0x41 goes to
            // table[0][0x41]. When a source occurs twice, the later line wins.
            if (source <= 0xFFFF && target <= 0xFFFF)   // an EUC column past FFFF has no place
                table[source >> 8][source & 0xFF] = static_cast<uint16_t>(target);
        }
        // For a last line without a newline this steps beyond end, which finishes the loop after
        // that line has been handled.
        at = line_end + 1;
    }
}

bool read_word(FILE *file, int32_t *value, const char *what)
{
    if (qv_try_read_int32_t(file, value))
        return true;
    QV_RAISE(QV_ERR_ERROR, "Truncated %s\n", what);
    return false;
}

}  // namespace

maptable init_maptable()
{
    auto *rows = static_cast<uint16_t **>(qv_alloc0(kRows * sizeof(uint16_t *)));
    auto *block = static_cast<uint16_t *>(qv_alloc0(kBlockBytes));
    // Either allocation may have failed alone, so both pointers are released before giving up.
    if (rows == nullptr || block == nullptr) {
        qv_free(rows);
        qv_free(block);
        return nullptr;
    }
    // Rows are laid end to end in the block, which lets rm_maptable free them through row 0 and
    // read_bin_maptable fill them with one read. Replacing or reordering row pointers would break
    // both.
    for (uint64_t r = 0; r < kRows; r++)
        rows[r] = block + 256 * r;
    return rows;
}

void rm_maptable(maptable table)
{
    if (table == nullptr)
        return;
    // The block is reachable only through the pointer array, so it has to go first.
    qv_free(table[0]);   // row 0 starts the block
    qv_free(table);
}

jp_maptb *init_jp_maptb(int32_t type)
{
    auto *table = static_cast<jp_maptb *>(qv_alloc0(sizeof(jp_maptb)));
    if (table == nullptr)
        return nullptr;
    table->map = init_maptable();
    // The second map is allocated for type 2 alone. If either allocation fails, the zeroed record
    // has owner 0 and null for whatever was not built, so rm_jp_maptb can clear the partial
    // record.
    if (table->map == nullptr || (type == JP_SJS_TO_UNI && (table->cp932_map = init_maptable()) == nullptr)) {
        rm_jp_maptb(table);
        return nullptr;
    }
    return table;
}

void rm_jp_maptb(jp_maptb *table)
{
    if (table == nullptr)
        return;
    if (table->top.owner == -1) {
        // Relocated: the rows lie in the image; a region holds the rest unless count says heap.
        if (table->top.count == 1) {
            // Only the pointer arrays and the record are freed here. rm_maptable would also free
            // row 0, which is not a heap block of its own in a relocated table.
            qv_free(table->map);
            qv_free(table->cp932_map);
            qv_free(table);
        }
        return;
    }
    rm_maptable(table->map);
    rm_maptable(table->cp932_map);
    qv_free(table);
}

uint32_t Cal_hex_general(int length, const char *field)
{
    if (field == nullptr)
        return 0;
    // The length includes the "0x" prefix: 6 means four digits, 4 means two.
    if (length == 6)
        return hex_digits(field, 4);
    if (length == 4)
        return hex_digits(field, 2);
    return 0;
}

// Adding 0x8080 sets the high bit of both bytes of a JIS code: "0x2422" gives 0xA4A2. Values above
// 0x7F7F end up past 0xFFFF, and fill_from_text drops them.
uint32_t Cal_jis_euc(int length, const char *field)
{
    return length == 6 && field != nullptr ? hex_digits(field, 4) + 0x8080 : 0;
}

// Neither file is closed here; they stay with the caller. A null file acts like an empty one and
// leaves map all zero. A read failure frees the table and returns null.
jp_maptb *read_jp_maptb(int32_t type, FILE *file, FILE *second)
{
    jp_maptb *table = init_jp_maptb(type);
    if (table == nullptr)
        return nullptr;
    type_columns columns{};
    if (!columns_of(type, &columns))
        return table;   // type 9 and unknown types read nothing
    std::string text;
    if (file != nullptr && !read_whole(file, &text)) {
        QV_RAISE(QV_ERR_ERROR, "Cannot read mapping table.\n");
        rm_jp_maptb(table);
        return nullptr;
    }
    fill_from_text(table->map, text, columns);
    if (type == JP_SJS_TO_UNI) {
        if (second == nullptr) {
            QV_RAISE(QV_ERR_WARNING, "Can't open mapping table.\n");
            return table;
        }
        std::string cp932;
        if (!read_whole(second, &cp932)) {
            QV_RAISE(QV_ERR_ERROR, "Cannot read mapping table.\n");
            rm_jp_maptb(table);
            return nullptr;
        }
        // "cp932.tab" has its source in column 1 and its target in column 2, like the main table
        // of type 2.
        fill_from_text(table->cp932_map, cp932, {1, false, 2, false});
    }
    return table;
}

jp_maptb *load_jp_maptb(const char *directory, int32_t type)
{
    // Refusing the type before any file is opened means that type 9, for which read_jp_maptb would
    // give an empty table, yields null here.
    if (!known_type(type)) {
        QV_RAISE(QV_ERR_ERROR, "Unknown contype.\n");
        return nullptr;
    }
    std::string folder = directory != nullptr ? directory : "";
    // An empty folder gets no slash, since that would turn a relative path into one at the root.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    const bool sjs = type == JP_SJS_TO_UNI || type == JP_UNI_TO_SJS;
    const std::string path = folder + (sjs ? "jpconv_sjs.tab" : "jpconv_jis2.tab");
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", path.c_str());
        return nullptr;
    }
    FILE *second = nullptr;
    if (type == JP_SJS_TO_UNI) {
        const std::string cp932 = folder + "cp932.tab";
        // Stricter than read_jp_maptb, which only warns about a missing second file: here the load
        // fails, and the first file must be closed on the way out.
        if ((second = fopen(cp932.c_str(), "rb")) == nullptr) {
            fclose(file);
            QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", cp932.c_str());
            return nullptr;
        }
    }
    jp_maptb *table = read_jp_maptb(type, file, second);
    fclose(file);
    if (second != nullptr)
        fclose(second);
    return table;
}

// ---- binary files

int write_bin_maptable(FILE *file, const maptable table)
{
    if (file == nullptr || table == nullptr)
        return 0;
    if (!qv_write_int32_t(file, JP_MAPTABLE_FILE_TYPE) || !qv_write_int32_t(file, JP_MAPTABLE_VERSION))
        return 0;
    unsigned char row[512];
    for (uint64_t r = 0; r < kRows; r++) {
        // A null row is written as 256 zeros, so the block has the same size whichever rows are
        // present.
        for (uint64_t c = 0; c < 256; c++)
            qv_encode_le(row + 2 * c, table[r] != nullptr ? table[r][c] : 0, 2);
        if (fwrite(row, 1, sizeof row, file) != sizeof row)
            return 0;
    }
    return 1;
}

int write_bin_jp_maptb(FILE *file, const jp_maptb *table)
{
    if (file == nullptr || table == nullptr || table->map == nullptr)
        return 0;
    // The order type, version, map, flag is what read_bin_jp_maptb expects. Writing stops at the
    // first failure, leaving a partial file behind.
    if (!qv_write_int32_t(file, JP_MAPTB_FILE_TYPE) || !qv_write_int32_t(file, JP_MAPTB_VERSION) ||
        !write_bin_maptable(file, table->map) || !qv_write_int32_t(file, table->cp932_map != nullptr ? 1 : 0))
        return 0;
    return table->cp932_map == nullptr || write_bin_maptable(file, table->cp932_map);
}

maptable read_bin_maptable(FILE *file)
{
    int32_t word = 0;
    if (file == nullptr || !read_word(file, &word, "code map"))
        return nullptr;
    if (word != JP_MAPTABLE_FILE_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "incorrect file type (%u)\n", static_cast<uint32_t>(word));
        return nullptr;
    }
    if (!read_word(file, &word, "code map"))
        return nullptr;
    if (word != JP_MAPTABLE_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "unknown version (%u)\n", static_cast<uint32_t>(word));
        return nullptr;
    }
    // Checked before the table is allocated, so a file found too short costs no memory.
    if (!qv_check_remaining_bytes(file, kBlockBytes, "code map"))
        return nullptr;
    maptable table = init_maptable();
    if (table == nullptr)
        return nullptr;
    auto *bytes = reinterpret_cast<unsigned char *>(table[0]);
    if (fread(bytes, 1, kBlockBytes, file) != kBlockBytes) {
        QV_RAISE(QV_ERR_ERROR, "Truncated code map\n");
        rm_maptable(table);
        return nullptr;
    }
    // Decoding happens in place: value i comes from bytes 2i and 2i + 1, the very storage it is
    // written back to, so no unread value is overwritten.
    for (uint64_t i = 0; i < kValues; i++)   // little-endian on any host
        table[0][i] = static_cast<uint16_t>(qv_decode_le(bytes + 2 * i, 2));
    return table;
}

jp_maptb *read_bin_jp_maptb(FILE *file)
{
    int32_t word = 0;
    if (file == nullptr || !read_word(file, &word, "Japanese code map file"))
        return nullptr;
    if (word != JP_MAPTB_FILE_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "unknown file type (%u)\n", static_cast<uint32_t>(word));
        return nullptr;
    }
    if (!read_word(file, &word, "Japanese code map file"))
        return nullptr;
    if (word != JP_MAPTB_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "unknown version (%u)\n", static_cast<uint32_t>(word));
        return nullptr;
    }
    // The record is allocated directly because read_bin_maptable brings its own maps; those from
    // init_jp_maptb would be lost when map is assigned.
    auto *table = static_cast<jp_maptb *>(qv_alloc0(sizeof(jp_maptb)));
    if (table == nullptr)
        return nullptr;
    int32_t flag = 0;
    // The reads follow file order through short-circuiting, and any nonzero flag announces a
    // second map. On failure the fields not reached are still null, so rm_jp_maptb frees just what
    // was read.
    if ((table->map = read_bin_maptable(file)) == nullptr || !read_word(file, &flag, "Japanese code map file") ||
        (flag != 0 && (table->cp932_map = read_bin_maptable(file)) == nullptr)) {
        rm_jp_maptb(table);
        return nullptr;
    }
    return table;
}
