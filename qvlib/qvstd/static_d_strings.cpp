// static_d_strings: a frozen vector of strings in one byte block.
#include "qvstd/static_d_strings.h"

#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/d_strings.h"
#include "qvstd/file_cookies.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

// Turns a list of strings into one block of bytes plus an offset per string, and moves that pair
// to and from streams, memory and relocatable images. Each way in that takes outside data passes
// check_layout before a table is returned, which lets get_at_static_d_strings add an offset to the
// block with only an index test. The storage field records who holds the arrays, and
// rm_static_d_strings goes by it. A table is filled completely before it is handed out, and
// afterwards only its reference count changes here.
const char kRecordName[] = "frozen string table";

// Every offset names a byte of data and the data ends with a NUL, so every string ends
// inside it: getters need no check. Null when sound, else what is wrong.
const char *check_layout(uint32_t nb_strings, const uint32_t *offsets, uint32_t data_length, const char *data)
{
    if (nb_strings == 0)
        return nullptr;
    // Looking at the last byte alone is enough: a scan from an offset below data_length stops
    // there at the latest. With the 5 bytes "ab", NUL, "c", NUL, offsets 0 to 4 pass (4 gives an
    // empty string) and 5 is refused. Offsets need not ascend or differ.
    if (data_length == 0 || data[data_length - 1] != '\0')
        return "data does not end with a NUL";
    for (uint32_t i = 0; i < nb_strings; ++i)
        if (offsets[i] >= data_length)
            return "offset past the data";
    return nullptr;
}

static_d_strings *new_record(plmr *region)
{
    // The zero fill of a heap record matters: owner 0, STATIC_D_STRINGS_OWNS and null arrays let
    // rm_static_d_strings release a table that is only half built. A record from a region is
    // overwritten whole by its caller.
    return static_cast<static_d_strings *>(region != nullptr ? plmr_alloc(region, sizeof(static_d_strings))
                                                             : qv_alloc0(sizeof(static_d_strings)));
}

// The header words of a record; 1, or 0 after the error.
template <typename Source> int read_header(Source &source, uint32_t *nb_strings)
{
    int32_t type = 0;
    int32_t version = 0;
    if (!source.i32(&type) || !source.i32(&version)) {
        QV_RAISE(QV_ERR_ERROR, "Truncated %s: no header", kRecordName);
        return 0;
    }
    if (type != STATIC_D_STRINGS_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type (%u)\n", static_cast<uint32_t>(type));
        return 0;
    }
    if (version != STATIC_D_STRINGS_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version (%u)\n", static_cast<uint32_t>(version));
        return 0;
    }
    // The count is held against the room left before anything is allocated for it: n = 3 needs 12
    // bytes of offsets and 4 for the data length, 16 in all. The sum is made in 64 bits, so the
    // largest count cannot wrap to a small need.
    if (!source.u32(nb_strings)) {
        QV_RAISE(QV_ERR_ERROR, "Truncated %s: no count", kRecordName);
        return 0;
    }
    // The offsets and the data length follow.
    return source.need((uint64_t{*nb_strings} + 1) * 4, kRecordName) ? 1 : 0;
}

int report_layout(const char *problem)
{
    QV_RAISE(QV_ERR_ERROR, "Corrupt %s: %s", kRecordName, problem);
    return 0;
}

}  // namespace

static_d_strings *init_static_d_strings()
{
    return new_record(nullptr);
}

int static_d_strings_into_d_strings(d_strings *into, const static_d_strings *table)
{
    // A failure stops the copy midway: strings already set in into stay there.
    for (uint32_t i = 0; i < table->nb_strings; ++i)
        if (!set_at_d_strings(into, i, get_at_static_d_strings(i, table)))
            return 0;
    return 1;
}

static_d_strings *d_strings_to_static_d_strings(uint32_t count, const d_strings *v)
{
    // Null here is no error and nothing is raised; callers must tell it from a failure by their
    // own count.
    if (count == 0)
        return nullptr;
    // The first pass sizes the block, one NUL per string included, and the second fills it; v must
    // not change in between. The strings "ab", "" and "cde" take 3 + 1 + 4 = 8 bytes and get
    // offsets 0, 3 and 4.
    uint64_t length = 0;
    for (uint32_t i = 0; i < count; ++i)
        length += strlen(get_at_d_strings(nullptr, v, i)) + 1;
    // Offsets and data_length are 32-bit, so the 64-bit sum is tested before it is narrowed; past
    // this point at cannot overflow in the fill loop.
    if (length > UINT32_MAX) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt %s: %llu bytes of strings", kRecordName, static_cast<unsigned long long>(length));
        return nullptr;
    }
    static_d_strings *table = init_static_d_strings();
    if (table == nullptr)
        return nullptr;
    table->offsets = static_cast<uint32_t *>(qv_alloc(uint64_t{count} * 4));
    table->data = static_cast<char *>(qv_alloc(length));
    if (table->offsets == nullptr || table->data == nullptr) {
        // Whichever array was obtained is freed with the record, since a new table owns its
        // arrays.
        rm_static_d_strings(table, table->owner);
        return nullptr;
    }
    uint32_t at = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const char *text = get_at_d_strings(nullptr, v, i);
        size_t n = strlen(text) + 1;
        table->offsets[i] = at;
        memcpy(table->data + at, text, n);
        at += static_cast<uint32_t>(n);
    }
    // The counts are set last, once the arrays they describe are filled.
    table->nb_strings = count;
    table->data_length = at;
    return table;
}

void rm_static_d_strings(static_d_strings *table, int32_t owner)
{
    if (table == nullptr || table->owner != owner)
        return;
    // A count of 0 (never shared) and a count of 1 both mean the last holder. From 3, two releases
    // lower it to 1 and the third frees.
    if (table->count >= 2) {
        table->count--;
        return;
    }
    // The record is part of the region's memory and its arrays lie in the image, so nothing here
    // may go to qv_free.
    if (table->storage == STATIC_D_STRINGS_IN_REGION)
        return;
    if (table->storage == STATIC_D_STRINGS_OWNS) {
        qv_free(table->offsets);
        qv_free(table->data);
    }
    qv_free(table);
}

const char *get_at_static_d_strings(uint32_t index, const static_d_strings *table)
{
    if (index >= table->nb_strings)
        return nullptr;
    return table->data + table->offsets[index];
}

int write_static_d_strings(FILE *file, const static_d_strings *table)
{
    // Results of single writes are not looked at; the sink's ok flag, read once at the end,
    // answers for them all.
    qv_file_sink sink(file);
    sink.i32(STATIC_D_STRINGS_TYPE);
    sink.i32(STATIC_D_STRINGS_VERSION);
    sink.u32(table->nb_strings);
    for (uint32_t i = 0; i < table->nb_strings; ++i)
        sink.u32(table->offsets[i]);
    sink.u32(table->data_length);
    if (table->data_length > 0)
        sink.bytes(table->data, table->data_length);
    return sink.ok ? 1 : 0;
}

static_d_strings *read_static_d_strings(FILE *file)
{
    qv_file_source source(file);
    uint32_t n = 0;
    if (read_header(source, &n) == 0)
        return nullptr;
    static_d_strings *table = init_static_d_strings();
    if (table == nullptr)
        return nullptr;
    uint32_t m = 0;
    if (n > 0) {
        // The count was read from the stream, so the byte size is computed in 64 bits.
        table->offsets = static_cast<uint32_t *>(qv_read_block(source, uint64_t{n} * 4));
        if (table->offsets == nullptr) {
            // A measured stream was checked to hold them: only memory can have run out.
            if (source.remaining() < 0)
                QV_RAISE(QV_ERR_ERROR, "Truncated %s: offsets cut short", kRecordName);
            rm_static_d_strings(table, table->owner);
            return nullptr;
        }
        // Each word is decoded in place from little-endian bytes to the host's order; check_layout
        // must come after this, as it compares the values.
        for (uint32_t i = 0; i < n; ++i)
            table->offsets[i] = static_cast<uint32_t>(qv_decode_le(reinterpret_cast<unsigned char *>(table->offsets + i), 4));
    }
    if (!source.u32(&m)) {
        QV_RAISE(QV_ERR_ERROR, "Truncated %s: no data length", kRecordName);
        rm_static_d_strings(table, table->owner);
        return nullptr;
    }
    // The announced length is tested before memory is asked for it.
    if (!source.need(m, kRecordName)) {   // raises its own error
        rm_static_d_strings(table, table->owner);
        return nullptr;
    }
    if (m > 0 && (table->data = static_cast<char *>(qv_read_block(source, m))) == nullptr) {
        if (source.remaining() < 0)
            QV_RAISE(QV_ERR_ERROR, "Truncated %s: data cut short", kRecordName);
        rm_static_d_strings(table, table->owner);
        return nullptr;
    }
    // With n = 0 the data may still hold bytes; they are kept, though no index reaches them.
    table->nb_strings = n;
    table->data_length = m;
    if (const char *problem = check_layout(n, table->offsets, m, table->data)) {
        report_layout(problem);
        rm_static_d_strings(table, table->owner);
        return nullptr;
    }
    return table;
}

static_d_strings *mem_read_static_d_strings(const unsigned char **cursor, const unsigned char *end)
{
    // The source moves a cursor of its own; the caller's is set only at the very end, so a failure
    // leaves it where it was.
    qv_memory_source source(*cursor, end);
    uint32_t n = 0;
    if (read_header(source, &n) == 0)
        return nullptr;
    const unsigned char *offsets = source.skip(uint64_t{n} * 4);
    uint32_t m = 0;
    // read_header checked the room for the offsets and the length word.
    source.u32(&m);
    const unsigned char *data = source.skip(m);
    // A null from skip means that fewer than m bytes were left.
    if (data == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Truncated %s: %u bytes of data announced", kRecordName, m);
        return nullptr;
    }
    // The offsets are used where they lie, as 32-bit words.
    if (reinterpret_cast<uintptr_t>(offsets) % alignof(uint32_t) != 0) {
        report_layout("offsets not aligned in memory");
        return nullptr;
    }
    const auto *words = reinterpret_cast<const uint32_t *>(offsets);
    // The check runs before the record is allocated, so a refused layout leaves nothing to free.
    if (const char *problem = check_layout(n, words, m, reinterpret_cast<const char *>(data))) {
        report_layout(problem);
        return nullptr;
    }
    static_d_strings *table = init_static_d_strings();
    if (table == nullptr)
        return nullptr;
    table->nb_strings = n;
    // The arrays stay in the caller's memory, which must outlive the table. The const casts only
    // fit the field types: nothing here writes through them.
    table->storage = STATIC_D_STRINGS_BORROWS;
    table->offsets = n > 0 ? const_cast<uint32_t *>(words) : nullptr;
    table->data_length = m;
    table->data = m > 0 ? const_cast<char *>(reinterpret_cast<const char *>(data)) : nullptr;
    *cursor = source.cursor;
    return table;
}

void mem_free_static_d_strings(static_d_strings *table)
{
    // Owner and count are not consulted, so this is for a borrowing table with no other holder; on
    // one that owns its arrays they would be lost.
    qv_free(table);
}

static_d_strings *load_static_d_strings(const char *path)
{
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", path);
        return nullptr;
    }
    // The file header is read first and leaves the stream at the record, whose own type word
    // read_static_d_strings tests again.
    int32_t type = read_file_type(file, nullptr);
    if (type != STATIC_D_STRINGS_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "%s: unknown file type (%u)\n", path, static_cast<uint32_t>(type));
        p_fclose(file);
        return nullptr;
    }
    static_d_strings *table = read_static_d_strings(file);
    p_fclose(file);
    return table;
}

// ---------------------------------------------------------------------------------------
// Memory image, each part at a multiple of 8:
//   40 bytes   the record: 0 count, 4 owner, 8 string count, 12 zero, 16 offsets place,
//              24 data length, 28 zero, 32 data place
//   n × 4      the offsets, when present
//   m          the data, when present

// The sizer, both writers and the relocator walk this one list.
static const image_field<static_d_strings> image_fields[] = {
    image_array<static_d_strings>(offsetof(static_d_strings, offsets),
                                  [](const static_d_strings *t) { return uint64_t{t->nb_strings} * 4; }),
    image_array<static_d_strings>(offsetof(static_d_strings, data),
                                  [](const static_d_strings *t) { return uint64_t{t->data_length}; }),
};

static void fill_image_record(static_d_strings *record, const static_d_strings *table)
{
    // Only plain fields are copied here: the two array places come from image_fields. storage is
    // left out, so it stays 0 in the image and is decided again at relocation.
    record->count = table->count;
    record->owner = table->owner;
    record->nb_strings = table->nb_strings;
    record->data_length = table->data_length;
}

uint64_t mem_static_d_strings(const static_d_strings *table)
{
    return mem_image_fields(table, image_fields);
}

uint64_t serialize_static_d_strings(void *buffer, const static_d_strings *table)
{
    return serialize_image_fields(buffer, table, image_fields, {fill_image_record});
}

uint64_t serialize_to_file_static_d_strings(FILE *file, const static_d_strings *table)
{
    return serialize_to_file_image_fields(file, table, image_fields, {fill_image_record});
}

static_d_strings *offset_pointers_static_d_strings_with_plmr(const static_d_strings *image,
                                                             const image_extent *extent, plmr *region)
{
    // Relocation works on a local copy, so the image is never written and a refused one costs no
    // allocation. No region is passed on because both fields are plain arrays, without nested
    // records.
    static_d_strings record;
    if (!relocate_image_record(extent, image, &record, nullptr, image_fields))
        return nullptr;
    // Getters trust the layout: it is checked once here, as the readers check it.
    if ((record.nb_strings > 0 && (record.offsets == nullptr || record.data == nullptr)) ||
        check_layout(record.nb_strings, record.offsets, record.data_length, record.data) != nullptr) {
        // Arrays that are missing while strings are counted are refused before check_layout, which
        // would otherwise read the last byte through a null pointer.
        image_corrupt(extent);
        return nullptr;
    }
    static_d_strings *table = new_record(region);
    if (table == nullptr)
        return nullptr;
    memcpy(table, &record, sizeof record);
    // Whatever count the source had when imaged, the copy starts with no users.
    table->count = 0;
    // The owner tag differs from the 0 of a built or loaded table, so a release meant for one kind
    // does nothing to the other.
    table->owner = STATIC_D_STRINGS_MAPPED_OWNER;
    table->storage = region != nullptr ? STATIC_D_STRINGS_IN_REGION : STATIC_D_STRINGS_BORROWS;
    return table;
}

static_d_strings *offset_pointers_static_d_strings(const static_d_strings *image, const image_extent *extent)
{
    // Without a region the record is on the heap and the image must stay mapped until
    // rm_static_d_strings frees it.
    return offset_pointers_static_d_strings_with_plmr(image, extent, nullptr);
}
