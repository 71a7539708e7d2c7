// Chinese and Korean code tables: one core under the Big5, GB and KSC names. The kinds
// differ in the byte that starts a two-byte code, GB's 94×94 code column and GB's space for
// a single byte above 0x80; everything else, files and images included, is shared.
#include "qvcl/cjk_code_tab.h"

#include <cstring>
#include <string>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/shmem.h"

namespace {

// What sets one kind apart. lead_min steers decoding and get_code, code_offset is applied once
// while a text table is built, and space_above_0x80 matters in uni_to_bytes alone. No table stores
// its kind, so the caller has to pass the same one for a given table each time.
struct code_kind {
    uint32_t lead_min;        // a byte at or above it starts a two-byte code
    uint32_t code_offset;     // added to the text's code column
    bool space_above_0x80;    // a single-byte result above 0x80 is written as a space
};
// Under Big5 the byte 0x9F stands alone and 0xA0 takes the next byte with it. Under the other two
// kinds the split lies between 0x80 and 0x81.
constexpr code_kind kBig5 = {0xA0, 0, false};
// The offset sets the high bit of both bytes: a column value of 0x3021 becomes 0x3021 + 0x8080 =
// 0xB0A1, whose first byte is at or above lead_min. The space rule covers the results 0x81 to
// 0xFF, the very bytes that would be taken for a lead byte when read back.
constexpr code_kind kGb = {0x81, 0x8080, true};
constexpr code_kind kKsc = {0x81, 0, false};

// Allocates the header and two separate arrays, which rm_code_tab releases. Either all three
// allocations succeed or the ones already made are given back and the result is null.
cjk_code_tab *init_code_tab(uint32_t size)
{
    auto *table = static_cast<cjk_code_tab *>(qv_alloc0(sizeof(cjk_code_tab)));
    if (table == nullptr)
        return nullptr;
    // A table of size 0 still gets one entry per array, so that a zero-byte request is not
    // confused with a failed allocation. The recorded size stays 0, and the look-ups therefore
    // reject every index.
    const uint32_t entries = size == 0 ? 1 : size;
    table->size = size;
    // The count is widened to 64 bits before the multiplication: 0x40000000 entries times 4 would
    // wrap to 0 in 32 bits.
    table->uni_to_code = static_cast<uint32_t *>(qv_alloc0(uint64_t{entries} * 4));
    table->code_to_uni = static_cast<uint16_t *>(qv_alloc0(uint64_t{entries} * 2));
    if (table->uni_to_code == nullptr || table->code_to_uni == nullptr) {
        qv_free(table->uni_to_code);
        qv_free(table->code_to_uni);
        qv_free(table);
        return nullptr;
    }
    return table;
}

// For tables whose arrays were allocated one by one, as init_code_tab does. A header made by
// offset_pointers_cjk_code_tab_with_plmr goes to free_relocated_cjk_code_tab or free_mmap_code_tab
// instead, which do not free the arrays separately.
void rm_code_tab(cjk_code_tab *table)
{
    if (table == nullptr)
        return;
    qv_free(table->uni_to_code);
    qv_free(table->code_to_uni);
    qv_free(table);
}

// Four capital hexadecimal digits at text, or -1.
int32_t hex4(const char *text)
{
    // Reads exactly four characters, so the caller must have checked the length. The largest value
    // is 0xFFFF, which leaves -1 free as the failure mark. Small letters count as failure: "4e00"
    // gives -1, "4E00" gives 0x4E00.
    int32_t value = 0;
    for (int i = 0; i < 4; i++) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

// Code-pair text. Each line counts up to 199 characters; characters 3-6 hold the code and
// 10-13 the code point (1-based). Lines that do not hold both are skipped.
cjk_code_tab *build_code_tab(FILE *text, const code_kind &kind)
{
    cjk_code_tab *table = init_code_tab(CJK_CODE_TAB_SIZE);
    if (table == nullptr)
        return nullptr;
    // Both directions start as the identity, so a code or code point that the text never names
    // maps to itself, and a null text yields a pure identity table. The pairs read below overwrite
    // single entries.
    for (uint32_t i = 0; i < CJK_CODE_TAB_SIZE; i++) {
        table->uni_to_code[i] = i;
        table->code_to_uni[i] = static_cast<uint16_t>(i);
    }
    std::string line;
    // c has to be an int that outlives the inner loop: EOF must stay distinct from the byte 0xFF,
    // and the check at the bottom needs to know what ended the line.
    for (int c = 0; text != nullptr;) {
        line.clear();
        // Characters past the 199th are still consumed but not kept. Stopping early instead would
        // make the rest of a long line look like a new line with columns of its own.
        while ((c = getc(text)) != EOF && c != '\n')
            if (line.size() < 199)
                line.push_back(static_cast<char>(c));
        // Thirteen is the shortest length at which the last digit of the second column, index 12,
        // exists; "0x3021 0x554A" is exactly that long. Without this test hex4 would read past the
        // end of the line.
        if (line.size() >= 13) {
            const int32_t code = hex4(line.data() + 2), point = hex4(line.data() + 9);
            if (code >= 0 && point >= 0) {
                // The remainder keeps the index inside the table after the offset is added: under
                // GB a column value of 0xFFFF gives 0x1807F, which needs more than 16 bits.
                const uint32_t stored = (static_cast<uint32_t>(code) + kind.code_offset) % CJK_CODE_TAB_SIZE;
                // Later lines win. If two codes name the same point, both code_to_uni entries
                // remain, while uni_to_code keeps the code of the last line, so a round trip may
                // return a different code from the one put in.
                table->code_to_uni[stored] = static_cast<uint16_t>(point);
                // point is used as an index without a remainder and can be as large as 0xFFFF, so
                // CJK_CODE_TAB_SIZE must not drop below 65536.
                table->uni_to_code[point] = stored;
            }
        }
        // Tested after the line has been handled, so a last line without a newline still counts.
        if (c == EOF)
            break;
    }
    return table;
}

// First layout: no header and no type mark, just CJK_CODE_TAB_SIZE entries of eight bytes. Nothing
// in the file tells Big5, GB and KSC apart, so the reader has to know which kind it asks for.
int write_code_tab(FILE *file, const cjk_code_tab *table)
{
    if (file == nullptr || table == nullptr)
        return 0;
    if (table->size < CJK_CODE_TAB_SIZE) {
        // The layout has no size: a smaller table (from the second layout) cannot be stored.
        QV_RAISE(QV_ERR_ERROR, "Code table of %u entries cannot be stored\n", table->size);
        return 0;
    }
    qv_file_sink sink(file);
    // Holds 1024 entries of eight bytes. The loop advances by whole chunks, so CJK_CODE_TAB_SIZE
    // has to be a multiple of 1024 or the last round would run past the arrays.
    unsigned char chunk[8 * 1024];
    for (uint32_t done = 0; done < CJK_CODE_TAB_SIZE && sink.ok; done += 1024) {
        for (uint32_t i = 0; i < 1024; i++) {
            // Code-to-Unicode comes first, widened from 16 to 32 bits, then Unicode-to-code. The
            // little-endian encoding makes the file independent of the machine. read_code_tab
            // mirrors this order, so change both together.
            qv_encode_le(chunk + 8 * i, table->code_to_uni[done + i], 4);
            qv_encode_le(chunk + 8 * i + 4, table->uni_to_code[done + i], 4);
        }
        sink.bytes(chunk, sizeof chunk);
    }
    return sink.ok ? 1 : 0;
}

// Reads what write_code_tab writes. The table always has CJK_CODE_TAB_SIZE entries, and the caller
// owns it.
cjk_code_tab *read_code_tab(FILE *file)
{
    if (file == nullptr)
        return nullptr;
    qv_file_source source(file);
    // The whole size is asked for before anything is allocated, so a short file is turned away
    // cheaply. The check inside the loop remains for a read that fails later.
    if (!source.need(CJK_CODE_TAB_FILE_BYTES)) {
        QV_RAISE(QV_ERR_ERROR, "Truncated code table\n");
        return nullptr;
    }
    cjk_code_tab *table = init_code_tab(CJK_CODE_TAB_SIZE);
    if (table == nullptr)
        return nullptr;
    unsigned char chunk[8 * 1024];
    for (uint32_t done = 0; done < CJK_CODE_TAB_SIZE; done += 1024) {
        if (!source.bytes(chunk, sizeof chunk)) {
            QV_RAISE(QV_ERR_ERROR, "Truncated code table\n");
            // From here on the table exists, so a failure has to release it before returning.
            rm_code_tab(table);
            return nullptr;
        }
        for (uint32_t i = 0; i < 1024; i++) {
            // Only the low 16 bits of the stored four-byte field are kept, as the array holds
            // 16-bit units.
            table->code_to_uni[done + i] = static_cast<uint16_t>(qv_decode_le(chunk + 8 * i, 4));
            table->uni_to_code[done + i] = static_cast<uint32_t>(qv_decode_le(chunk + 8 * i + 4, 4));
        }
    }
    return table;
}

// Gives 0 for a null table or a code beyond the table, which a caller can't tell from an entry
// that really holds 0.
uint32_t code_to_uni(uint32_t code, const cjk_code_tab *table)
{
    return table != nullptr && code < table->size ? table->code_to_uni[code] : 0;
}

uint32_t uni_to_code(uint32_t code_point, const cjk_code_tab *table)
{
    if (table == nullptr || table->size == 0)
        return 0;
    // The remainder brings a large code point into the full range. It does not bound the index for
    // a smaller table, such as one read from the second layout, so the comparison with table->size
    // is still needed.
    const uint32_t at = code_point % CJK_CODE_TAB_SIZE;
    return at < table->size ? table->uni_to_code[at] : 0;
}

// Decodes into out and returns 1, also when bytes or table is null, in which case out is merely
// cleared. It returns 0 when out is null or can't be grown. Of the kind it uses lead_min alone, so
// GB and KSC input is split into codes in the same way.
int bytes_to_uni(d_ustring *out, const char *bytes, uint64_t length, const cjk_code_tab *table,
                 const code_kind &kind)
{
    if (out == nullptr)
        return 0;
    clear_d_ustring(out);
    if (bytes == nullptr || table == nullptr)
        return 1;
    // A length of 0 means "up to the terminating zero". An empty piece of a longer buffer
    // therefore can't be passed as length 0: the text would be read up to its terminator.
    if (length == 0)
        length = strlen(bytes);
    const auto *in = reinterpret_cast<const unsigned char *>(bytes);
    // Each byte yields at most one unit, so length + 1 leaves room for the closing zero. The limit
    // comes first because the sum is narrowed to 32 bits: a length of UINT32_MAX would turn into a
    // request for 0 units.
    if (length > UINT32_MAX - 1 || !d_ustring_adapt_size(out, static_cast<uint32_t>(length + 1)))
        return 0;
    uint16_t *units = get_buff_d_ustring(out);
    uint32_t n = 0;
    for (uint64_t i = 0; i < length; i++) {
        uint32_t code = in[i];
        // A lead byte takes whatever byte follows, with no check on its range. With Big5 the bytes
        // 41 A4 40 give the codes 0x41 and 0xA440. A lead byte at the very end has no partner and
        // is looked up on its own.
        if (code >= kind.lead_min && i + 1 < length)
            code = code * 256 + in[++i];
        // A code outside the table becomes a zero unit in the middle of the result, so
        // out->length, not the first zero, marks the end.
        units[n++] = static_cast<uint16_t>(code_to_uni(code, table));
    }
    units[n] = 0;
    out->length = n;
    return 1;
}

// Encodes text into out and, if map is given, records for each output byte the index of the unit
// it came from. The return values follow bytes_to_uni: 1 with an empty result for a null text or
// table, 0 for a null out or when memory for out or map can't be had.
int uni_to_bytes(dl_tab *map, d_string *out, const uint16_t *text, uint64_t length, const cjk_code_tab *table,
                 const code_kind &kind)
{
    if (out == nullptr)
        return 0;
    // out and map are emptied before the other arguments are looked at, so an early return leaves
    // no result of a former call in them.
    clear_d_string(out);
    if (map != nullptr)
        clear_dl_tab(map);
    if (text == nullptr || table == nullptr)
        return 1;
    if (length == 0)
        length = uni_strlen_qvstd(text);
    // A unit turns into two bytes at most, plus one for the closing zero.
    if (!d_string_adapt_size(out, 2 * length + 1))
        return 0;
    char *bytes = get_buff_d_string(out);
    uint64_t n = 0;
    for (uint64_t i = 0; i < length; i++) {
        const uint32_t code = uni_to_code(text[i], table);
        // Remembers where this unit's output starts, so that the map loop covers one or two bytes
        // alike.
        const uint64_t first = n;
        // The high byte is written first whatever the machine: 0xB0A1 becomes B0 A1. A code below
        // 256 takes a single byte.
        if (code >= 256) {
            bytes[n++] = static_cast<char>((code >> 8) & 0xFF);
            bytes[n++] = static_cast<char>(code & 0xFF);
        } else {
            // Under GB a result of 0xE9 is written as a space, because the decoder would take that
            // byte for the start of a pair. 0x80 itself is kept. Big5 and KSC write the byte
            // unchanged.
            bytes[n++] = static_cast<char>(kind.space_above_0x80 && code > 0x80 ? ' ' : code);
        }
        // For a two-byte unit followed by a one-byte unit the map reads 0, 0, 1: both bytes of the
        // first point back to unit 0.
        if (map != nullptr)
            for (uint64_t j = first; j < n; j++)
                if (set_at_dl_tab(map, static_cast<uint32_t>(j), static_cast<int32_t>(i)) == nullptr)
                    return 0;
    }
    bytes[n] = 0;
    out->length = n;
    return 1;
}

// Reads one code from the stream. The result is -1 at the end of the file, and also when the file
// ends between the two bytes of a pair, so a cut-off code is not reported as a single byte.
int32_t get_code(FILE *file, int byte_order, const code_kind &kind)
{
    const int first = getc(file);
    if (first == EOF)
        return -1;
    if (static_cast<uint32_t>(first) < kind.lead_min)
        return first;
    const int second = getc(file);
    if (second == EOF)
        return -1;
    // With byte_order 0 the first byte read is the high one: B0 A1 gives 0xB0A1. Any other value
    // swaps the roles.
    return byte_order ? second * 256 + first : first * 256 + second;
}

// Returns the code it was given, or -1 when a byte can't be written. Codes below 256 take one byte
// whatever byte_order says; for the rest the low 16 bits are written.
int32_t put_code(int32_t code, FILE *file, int byte_order)
{
    if (code >= 0 && code < 256)
        return putc(code, file) == EOF ? -1 : code;
    const int high = (code >> 8) & 0xFF, low = code & 0xFF;
    if (putc(byte_order ? low : high, file) == EOF || putc(byte_order ? high : low, file) == EOF)
        return -1;
    return code;
}

// ---- second binary layout
//   int32 file type, int32 1, int32 table type, int32 1, uint32 size,
//   int32 Unicode-to-code type, int32 1, size × uint32,
//   int32 code-to-Unicode type, int32 1, size × uint16

struct bin_types {
    // The marks for the whole file, for the table record inside it and for its two halves. Each
    // half carries its own mark and version because it can also be written and read alone.
    int32_t file, table, uni2code, code2uni;
};
constexpr bin_types kBig5Types = {BIG5_MAPTB_FILE_TYPE, BIG5_MAPTB_TABLE_TYPE, BIG5_MAPTB_UNI2CODE_TYPE,
                                  BIG5_MAPTB_CODE2UNI_TYPE};
constexpr bin_types kGbTypes = {GB_MAPTB_FILE_TYPE, GB_MAPTB_TABLE_TYPE, GB_MAPTB_UNI2CODE_TYPE,
                                GB_MAPTB_CODE2UNI_TYPE};

// The half holds no entry count. Read on its own, it needs a table that already has the size it
// was written with.
int write_uni2code(FILE *file, const cjk_code_tab *table, int32_t type)
{
    qv_file_sink sink(file);
    sink.i32(type);
    sink.i32(1);
    sink.words(table->uni_to_code, table->size);
    return sink.ok ? 1 : 0;
}

int write_code2uni(FILE *file, const cjk_code_tab *table, int32_t type)
{
    qv_file_sink sink(file);
    sink.i32(type);
    sink.i32(1);
    // Written one by one as 16-bit values, half the width of the other direction. The loop stops
    // at the first failed write.
    for (uint32_t i = 0; i < table->size && sink.ok; i++)
        sink.u16(table->code_to_uni[i]);
    return sink.ok ? 1 : 0;
}

// The order is fixed: outer header with the size, then Unicode-to-code, then code-to-Unicode. The
// reader depends on it, since the size in the header tells it how long both halves are.
int write_bin_maptb(FILE *file, const cjk_code_tab *table, const bin_types &types)
{
    if (file == nullptr || table == nullptr)
        return 0;
    qv_file_sink sink(file);
    sink.i32(types.file);
    sink.i32(1);
    sink.i32(types.table);
    sink.i32(1);
    sink.u32(table->size);
    return sink.ok && write_uni2code(file, table, types.uni2code) && write_code2uni(file, table, types.code2uni) ? 1
                                                                                                                : 0;
}

// The inner table's type and version; 1 when they are the expected ones.
int read_inner_header(qv_file_source &source, int32_t type)
{
    // Shared by both halves. It consumes eight bytes from the source, so the entries come next
    // when it returns 1.
    int32_t stored = 0, version = 0;
    if (!source.i32(&stored) || !source.i32(&version)) {
        QV_RAISE(QV_ERR_ERROR, "Truncated code table\n");
        return 0;
    }
    if (stored != type) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type (%u)\n", static_cast<uint32_t>(stored));
        return 0;
    }
    if (version != 1) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version (%u)\n", static_cast<uint32_t>(version));
        return 0;
    }
    return 1;
}

// Fills an existing table and trusts table->size for the number of entries. A wrong mark or too
// short a file is found before the first entry is touched; a read that fails later leaves the
// entries up to that point replaced.
int read_uni2code(FILE *file, cjk_code_tab *table, int32_t type)
{
    qv_file_source source(file);
    if (!read_inner_header(source, type))
        return 0;
    if (!source.need(uint64_t{table->size} * 4, "code table")) {
        return 0;
    }
    for (uint32_t i = 0; i < table->size; i++)
        if (!source.u32(&table->uni_to_code[i])) {
            QV_RAISE(QV_ERR_ERROR, "Truncated code table\n");
            return 0;
        }
    return 1;
}

// Works like read_uni2code, with two bytes per entry. In a combined file it has to run second, as
// it carries on where the other half ended.
int read_code2uni(FILE *file, cjk_code_tab *table, int32_t type)
{
    qv_file_source source(file);
    if (!read_inner_header(source, type))
        return 0;
    if (!source.need(uint64_t{table->size} * 2, "code table"))
        return 0;
    for (uint32_t i = 0; i < table->size; i++)
        if (!source.u16(&table->code_to_uni[i])) {
            QV_RAISE(QV_ERR_ERROR, "Truncated code table\n");
            return 0;
        }
    return 1;
}

// Checks the outer header step by step and allocates only when the bytes left can hold both
// halves: 4 + 2 bytes per entry plus two inner headers of eight bytes, so a size of 1000 needs
// 6016. The sum is done in 64 bits because the size comes from the file and may be as large as
// 0xFFFFFFFF.
cjk_code_tab *read_bin_maptb(FILE *file, const bin_types &types)
{
    if (file == nullptr)
        return nullptr;
    qv_file_source source(file);
    int32_t type = 0, version = 0, table_type = 0, table_version = 0;
    uint32_t size = 0;
    if (!source.i32(&type) || !source.i32(&version)) {
        QV_RAISE(QV_ERR_ERROR, "Truncated code table\n");
        return nullptr;
    }
    if (type != types.file) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type (%u)\n", static_cast<uint32_t>(type));
        return nullptr;
    }
    if (version != 1) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version (%u)\n", static_cast<uint32_t>(version));
        return nullptr;
    }
    if (!source.i32(&table_type) || !source.i32(&table_version) || !source.u32(&size)) {
        QV_RAISE(QV_ERR_ERROR, "Truncated code table\n");
        return nullptr;
    }
    if (table_type != types.table) {
        QV_RAISE(QV_ERR_ERROR, "Unknown file type (%u)\n", static_cast<uint32_t>(table_type));
        return nullptr;
    }
    if (table_version != 1) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version (%u)\n", static_cast<uint32_t>(table_version));
        return nullptr;
    }
    // Both tables follow: weigh the stored size against the bytes left before allocating.
    if (!source.need(uint64_t{size} * 6 + 16, "code table"))
        return nullptr;
    // The table takes its size from the file, which may be below CJK_CODE_TAB_SIZE. The look-ups
    // compare with table->size for that reason, and write_code_tab refuses such a table.
    cjk_code_tab *table = init_code_tab(size);
    if (table == nullptr)
        return nullptr;
    if (!read_uni2code(file, table, types.uni2code) || !read_code2uni(file, table, types.code2uni)) {
        rm_code_tab(table);
        return nullptr;
    }
    return table;
}

// ---- memory image

uint64_t uni_to_code_bytes(const cjk_code_tab *table)
{
    // Counts size itself, not the one spare entry that init_code_tab allocates for an empty table.
    // An empty table thus adds no array bytes to an image.
    return uint64_t{table->size} * 4;
}
uint64_t code_to_uni_bytes(const cjk_code_tab *table)
{
    return uint64_t{table->size} * 2;
}
// The one description of the table's arrays for measuring, writing and relocating images. A new
// pointer member of cjk_code_tab needs an entry and a byte count here, and changing the order
// changes the image.
const image_field<cjk_code_tab> kTabFields[] = {
    image_array<cjk_code_tab>(offsetof(cjk_code_tab, uni_to_code), uni_to_code_bytes),
    image_array<cjk_code_tab>(offsetof(cjk_code_tab, code_to_uni), code_to_uni_bytes),
};

// Sets the plain members of the image's record; the arrays are handled through kTabFields. The
// kind is not stored, so an image has to be opened under the name it was made from.
void fill_tab(cjk_code_tab *record, const cjk_code_tab *table)
{
    record->top.owner = 0;
    record->size = table->size;
}
const image_record_fill<cjk_code_tab> kTabFill = {fill_tab};

// Casts the shared base down to a kind's own type. init_code_tab allocates just
// sizeof(cjk_code_tab), so a kind's type must not add members of its own. A null pointer stays
// null.
template <typename T> T *as_kind(cjk_code_tab *table)
{
    return static_cast<T *>(table);
}

// One set of functions serves all three kinds for mapped files and shared memory.
constexpr mmap_image_type kTabImageType =
    make_mmap_image_type<cjk_code_tab, mem_cjk_code_tab, serialize_cjk_code_tab, serialize_to_file_cjk_code_tab,
                         offset_pointers_cjk_code_tab_with_plmr>();

// A header rebuilt on the heap (no region) marks itself so its release frees it.
constexpr uint32_t kHeapHeader = 1;

void free_mmap_code_tab(cjk_code_tab *table)
{
    if (table == nullptr)
        return;
    if (table->top.map_address == nullptr) {
        // Not a mapping (a segment's header, or a table in memory): nothing here is ours to free.
        QV_RAISE(QV_ERR_ERROR, "Not a valid mmap()'ed object\n");
        return;
    }
    // The mark is copied out before the mapping is released, so the header isn't read afterwards.
    // A header that lives in a region is left to that region.
    const bool heap = table->unused == kHeapHeader;
    free_mmap_image(table);
    if (heap)
        qv_free(table);
}

// The length is checked first because self_address is read from the record itself. That address,
// stored when the image was written, lets the pointers be related to where the image lies now. The
// header returned is on the heap and is released with free_relocated_cjk_code_tab.
cjk_code_tab *deserialize_code_tab(const void *image, uint64_t length)
{
    if (image == nullptr || length < sizeof(cjk_code_tab)) {
        QV_RAISE(QV_ERR_ERROR, "%s: corrupt image\n", "code table");
        return nullptr;
    }
    const auto *record = static_cast<const cjk_code_tab *>(image);
    const image_extent extent = image_extent_of(image, length, record->top.self_address, nullptr);
    return offset_pointers_cjk_code_tab_with_plmr(record, &extent, nullptr);
}

}  // namespace

uint64_t mem_cjk_code_tab(const cjk_code_tab *table)
{
    return mem_image_fields(table, kTabFields);
}

// The buffer must hold mem_cjk_code_tab(table) bytes. The record is stamped with the buffer's own
// address, which deserialize_code_tab hands to image_extent_of as the old base.
uint64_t serialize_cjk_code_tab(void *buffer, const cjk_code_tab *table)
{
    const uint64_t used = serialize_image_fields(buffer, table, kTabFields, kTabFill);
    static_cast<cjk_code_tab *>(buffer)->top.self_address = reinterpret_cast<uintptr_t>(buffer);
    return used;
}

uint64_t serialize_to_file_cjk_code_tab(FILE *file, const cjk_code_tab *table)
{
    return serialize_to_file_image_fields(file, table, kTabFields, kTabFill);
}

// Builds a usable header from an image without writing to the image. The header comes from region,
// or from the heap when region is null. The result is null if the record doesn't fit the extent,
// memory runs out or an array is missing.
cjk_code_tab *offset_pointers_cjk_code_tab_with_plmr(const cjk_code_tab *image, const image_extent *extent,
                                                     plmr *region)
{
    if (!image_holds(extent, image, sizeof(cjk_code_tab), 8))
        return nullptr;
    auto *table = static_cast<cjk_code_tab *>(image_copy_alloc(region, 1, sizeof(cjk_code_tab)));
    if (table == nullptr)
        return nullptr;
    memcpy(static_cast<void *>(table), image, sizeof(cjk_code_tab));
    // The copied values describe the table at the time of writing. Owner and mapping are reset so
    // that no release function acts on a stale address; with map_address null, free_mmap_code_tab
    // refuses the header.
    table->top.owner = -1;
    table->top.map_address = nullptr;
    table->top.map_length = 0;
    table->top.region = nullptr;
    // Set after the memcpy, which would otherwise overwrite it. Both release functions that look
    // at the mark rely on it to tell a heap header from one in a region.
    table->unused = region == nullptr ? kHeapHeader : 0;
    const bool ok = relocate_image_fields(extent, image, table, region, kTabFields) != 0;
    // Look-ups index both tables up to size: neither may be missing.
    if (ok && table->size > 0 && (table->uni_to_code == nullptr || table->code_to_uni == nullptr))
        image_corrupt(extent);
    // An empty table may lack its arrays, since no look-up gets as far as using them. On failure a
    // heap header is freed here, while one in a region stays there until the region goes.
    if (!ok || (table->size > 0 && (table->uni_to_code == nullptr || table->code_to_uni == nullptr))) {
        if (region == nullptr)
            qv_free(table);
        return nullptr;
    }
    return table;
}

// Frees the header alone, never the arrays. Null and headers that live in a region are ignored, so
// it can be called for either origin.
void free_relocated_cjk_code_tab(cjk_code_tab *table)
{
    if (table != nullptr && table->unused == kHeapHeader)
        qv_free(table);
}

void free_shmem_cjk_code_tab(cjk_code_tab *table)
{
    free_shmem_image(table);
}

// The public names of each kind, all over the shared core.
#define QV_CJK_CODE_TAB_KIND(T, K)                                                                            \
    T##_tab *init_##T##_tab(uint32_t size) { return as_kind<T##_tab>(init_code_tab(size)); }                  \
    T##_tab *build_##T##_tab(FILE *text) { return as_kind<T##_tab>(build_code_tab(text, K)); }                \
    void rm_##T##_tab(T##_tab *table) { rm_code_tab(table); }                                                 \
    int write_##T##_tab(FILE *file, const T##_tab *table) { return write_code_tab(file, table); }             \
    T##_tab *read_##T##_tab(FILE *file) { return as_kind<T##_tab>(read_code_tab(file)); }                     \
    int32_t get_##T##c(FILE *file, int byte_order) { return get_code(file, byte_order, K); }                  \
    int32_t put_##T##c(int32_t code, FILE *file, int byte_order) { return put_code(code, file, byte_order); } \
    uint64_t mem_##T##_tab(const T##_tab *table) { return mem_cjk_code_tab(table); }                          \
    uint64_t serialize_##T##_tab(void *buffer, const T##_tab *table)                                          \
    {                                                                                                         \
        return serialize_cjk_code_tab(buffer, table);                                                         \
    }                                                                                                         \
    uint64_t serialize_to_file_##T##_tab(FILE *file, const T##_tab *table)                                    \
    {                                                                                                         \
        return serialize_to_file_cjk_code_tab(file, table);                                                   \
    }                                                                                                         \
    T##_tab *offset_pointers_##T##_tab_with_plmr(const T##_tab *image, const image_extent *extent,            \
                                                 plmr *region)                                                \
    {                                                                                                         \
        return as_kind<T##_tab>(offset_pointers_cjk_code_tab_with_plmr(image, extent, region));               \
    }                                                                                                         \
    T##_tab *offset_pointers_##T##_tab(const T##_tab *image, const image_extent *extent)                      \
    {                                                                                                         \
        return as_kind<T##_tab>(offset_pointers_cjk_code_tab_with_plmr(image, extent, nullptr));              \
    }                                                                                                         \
    T##_tab *deserialize_##T##_tab(const void *image, uint64_t length)                                        \
    {                                                                                                         \
        return as_kind<T##_tab>(deserialize_code_tab(image, length));                                         \
    }                                                                                                         \
    T##_tab *get_mmap_##T##_tab(const char *path)                                                             \
    {                                                                                                         \
        return static_cast<T##_tab *>(get_mmap_image(path, &kTabImageType));                                  \
    }                                                                                                         \
    T##_tab *get_mmap_##T##_tab_with_plmr(const char *path, plmr *region)                                     \
    {                                                                                                         \
        return static_cast<T##_tab *>(get_mmap_image_with_plmr(path, region, &kTabImageType));                \
    }                                                                                                         \
    void free_mmap_##T##_tab(T##_tab *table) { free_mmap_code_tab(table); }                                   \
    int create_mmapfile_##T##_tab(const T##_tab *table, const char *path, uint64_t *size)                     \
    {                                                                                                         \
        return create_mmapfile_image(static_cast<const cjk_code_tab *>(table), path, size, &kTabImageType);   \
    }                                                                                                         \
    int create_mmapfile_direct_##T##_tab(const T##_tab *table, const char *path)                              \
    {                                                                                                         \
        return create_mmapfile_direct_image(static_cast<const cjk_code_tab *>(table), path, &kTabImageType);  \
    }                                                                                                         \
    int write_mmapfile_##T##_tab(const T##_tab *table, FILE *file, uint64_t *size)                            \
    {                                                                                                         \
        return write_mmapfile_image(static_cast<const cjk_code_tab *>(table), file, size, &kTabImageType);    \
    }                                                                                                         \
    void *share_mem_##T##_tab(const T##_tab *table, int key, uint64_t *size)                                  \
    {                                                                                                         \
        return share_mem_image(static_cast<const cjk_code_tab *>(table), key, size, &kTabImageType);          \
    }                                                                                                         \
    T##_tab *get_shmem_##T##_tab(int key, uint64_t size)                                                      \
    {                                                                                                         \
        return static_cast<T##_tab *>(get_shmem_image(key, size, "shared code table", &kTabImageType));       \
    }

// Each line defines the full set of public functions for one kind, such as build_big5_tab and
// get_big5c. The code_kind argument reaches only the text builder and get_code. The string
// conversions and the second layout are not part of the macro and are written out below.
QV_CJK_CODE_TAB_KIND(big5, kBig5)
QV_CJK_CODE_TAB_KIND(gb, kGb)
QV_CJK_CODE_TAB_KIND(ksc, kKsc)

#undef QV_CJK_CODE_TAB_KIND

uint32_t big52uni(uint32_t code, const big5_tab *table) { return code_to_uni(code, table); }
// The single look-ups need no code_kind: GB's offset is already in the table, and the space rule
// applies to strings alone. uni2gb can therefore return a value such as 0xE9 that uni2gb_string
// would write as a space.
uint32_t uni2big5(uint32_t code_point, const big5_tab *table) { return uni_to_code(code_point, table); }
uint32_t gb2uni(uint32_t code, const gb_tab *table) { return code_to_uni(code, table); }
uint32_t uni2gb(uint32_t code_point, const gb_tab *table) { return uni_to_code(code_point, table); }
uint32_t ksc2uni(uint32_t code, const ksc_tab *table) { return code_to_uni(code, table); }
uint32_t uni2ksc(uint32_t code_point, const ksc_tab *table) { return uni_to_code(code_point, table); }

int big52uni_string(d_ustring *out, const char *bytes, uint64_t length, const big5_tab *table)
{
    return bytes_to_uni(out, bytes, length, table, kBig5);
}
int gb2uni_string(d_ustring *out, const char *bytes, uint64_t length, const gb_tab *table)
{
    return bytes_to_uni(out, bytes, length, table, kGb);
}
int ksc2uni_string(d_ustring *out, const char *bytes, uint64_t length, const ksc_tab *table)
{
    return bytes_to_uni(out, bytes, length, table, kKsc);
}

// The map goes from output byte to input unit, which lets a position found in the Big5 bytes be
// traced back to the text.
int uni2big5_string_map_with_len(dl_tab *map, d_string *out, const uint16_t *text, uint64_t length,
                                 const big5_tab *table)
{
    return uni_to_bytes(map, out, text, length, table, kBig5);
}
int uni2big5_string_with_len(d_string *out, const uint16_t *text, uint64_t length, const big5_tab *table)
{
    return uni_to_bytes(nullptr, out, text, length, table, kBig5);
}
// Passes length 0, so the text must end with a zero unit. The variants with a length do the same
// when they are given 0.
int uni2big5_string(d_string *out, const uint16_t *text, const big5_tab *table)
{
    return uni_to_bytes(nullptr, out, text, 0, table, kBig5);
}
int uni2gb_string_map_with_len(dl_tab *map, d_string *out, const uint16_t *text, uint64_t length,
                               const gb_tab *table)
{
    return uni_to_bytes(map, out, text, length, table, kGb);
}
int uni2gb_string_with_len(d_string *out, const uint16_t *text, uint64_t length, const gb_tab *table)
{
    return uni_to_bytes(nullptr, out, text, length, table, kGb);
}
int uni2gb_string(d_string *out, const uint16_t *text, const gb_tab *table)
{
    return uni_to_bytes(nullptr, out, text, 0, table, kGb);
}
int uni2ksc_map_string_with_len(dl_tab *map, d_string *out, const uint16_t *text, uint64_t length,
                                const ksc_tab *table)
{
    return uni_to_bytes(map, out, text, length, table, kKsc);
}
int uni2ksc_string_with_len(d_string *out, const uint16_t *text, uint64_t length, const ksc_tab *table)
{
    return uni_to_bytes(nullptr, out, text, length, table, kKsc);
}
int uni2ksc_string(d_string *out, const uint16_t *text, const ksc_tab *table)
{
    return uni_to_bytes(nullptr, out, text, 0, table, kKsc);
}

// The null test for the table sits in write_bin_maptb for the whole file. The functions for a
// single half test it themselves, as write_uni2code and write_code2uni use the table at once.
int write_bin_c_big5_maptb(FILE *file, const big5_tab *table) { return write_bin_maptb(file, table, kBig5Types); }
int write_bin_c_uni2big5_maptable(FILE *file, const big5_tab *table)
{
    return table != nullptr ? write_uni2code(file, table, BIG5_MAPTB_UNI2CODE_TYPE) : 0;
}
int write_bin_c_big52uni_maptable(FILE *file, const big5_tab *table)
{
    return table != nullptr ? write_code2uni(file, table, BIG5_MAPTB_CODE2UNI_TYPE) : 0;
}
big5_tab *read_bin_c_big5_maptb(FILE *file) { return as_kind<big5_tab>(read_bin_maptb(file, kBig5Types)); }
// The table must come ready-made from init_big5_tab or a reader, with the size the half was
// written with, because the half doesn't state it. The other direction is left as it was.
int read_bin_c_uni2big5(FILE *file, big5_tab *table)
{
    return table != nullptr ? read_uni2code(file, table, BIG5_MAPTB_UNI2CODE_TYPE) : 0;
}
int read_bin_c_big52uni(FILE *file, big5_tab *table)
{
    return table != nullptr ? read_code2uni(file, table, BIG5_MAPTB_CODE2UNI_TYPE) : 0;
}
// The GB functions differ from the Big5 ones in the type marks alone; the layout and the checks
// are the same.
int write_bin_c_gb_maptb(FILE *file, const gb_tab *table) { return write_bin_maptb(file, table, kGbTypes); }
int write_bin_c_uni2gb_maptable(FILE *file, const gb_tab *table)
{
    return table != nullptr ? write_uni2code(file, table, GB_MAPTB_UNI2CODE_TYPE) : 0;
}
int write_bin_c_gb2uni_maptable(FILE *file, const gb_tab *table)
{
    return table != nullptr ? write_code2uni(file, table, GB_MAPTB_CODE2UNI_TYPE) : 0;
}
gb_tab *read_bin_c_gb_maptb(FILE *file) { return as_kind<gb_tab>(read_bin_maptb(file, kGbTypes)); }
int read_bin_c_uni2gb(FILE *file, gb_tab *table)
{
    return table != nullptr ? read_uni2code(file, table, GB_MAPTB_UNI2CODE_TYPE) : 0;
}
int read_bin_c_gb2uni(FILE *file, gb_tab *table)
{
    return table != nullptr ? read_code2uni(file, table, GB_MAPTB_CODE2UNI_TYPE) : 0;
}
