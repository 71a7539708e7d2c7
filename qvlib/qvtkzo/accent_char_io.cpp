// Accented-letter tables: the binary record (one writer and one reader over streams and
// memory) and the memory image. Readers check every length and entry against what
// follows before they allocate or trust it.
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/accent_char.h"

static const char add_message_text[] = "ADD MESSAGE.";
static const char corrupt_text[] = "Corrupt accented-letter table: %s";

namespace {

// The four stored 256-byte tables, in record order; the stripping table is rebuilt.
void stored_tables(const accentuated_char *table, unsigned char *out[4])
{
    out[0] = table->capital;
    out[1] = table->accented;
    out[2] = table->upper_brute;
    out[3] = table->upper_accent;
}

template <class Sink> void write_entries(Sink &sink, char *const *entries, const char *pool)
{
    for (unsigned c = 0; c < 256; c++)
        sink.i32(entries[c] != nullptr ? static_cast<int32_t>(entries[c] - pool) : static_cast<int32_t>(QV_NONE));
}

template <class Sink> void write_record(Sink &sink, const accentuated_char *table)
{
    sink.i32(ACCENTUATED_CHAR_TYPE);
    sink.i32(ACCENTUATED_CHAR_VERSION);
    sink.i32(table->mode);
    unsigned char *tables[4];
    stored_tables(table, tables);
    for (unsigned char *t : tables)
        sink.bytes(t, 256);
    sink.u32(table->lower_pool_length);
    sink.bytes(table->lower_pool, table->lower_pool_length);
    write_entries(sink, table->lower_forms, table->lower_pool);
    sink.u32(table->family_pool_length);
    sink.bytes(table->family_pool, table->family_pool_length);
    write_entries(sink, table->families, table->family_pool);
}

accentuated_char *corrupt(accentuated_char *table, const char *what)
{
    rm_accentuated_char(table, 0);
    QV_RAISE(QV_ERR_ERROR, corrupt_text, what);
    return nullptr;
}

// A pool (length, bytes) and its 256 entries; an empty string naming what is wrong, or
// "memory" when memory ran out, else null.
template <class Source>
const char *read_pool(Source &in, char **pool, uint32_t *pool_length, char **entries)
{
    uint32_t length = 0;
    if (!in.u32(&length))
        return "cut short before a pool";
    if (length > ACCENTUATED_CHAR_MAX_POOL || !in.need(uint64_t{length} + 1024))
        return "pool longer than the record";
    *pool = static_cast<char *>(qv_alloc0(uint64_t{length} + 1));   // one NUL more: every entry ends
    if (*pool == nullptr)
        return "memory";
    *pool_length = length;
    if (!in.bytes(*pool, length))
        return "cut short inside a pool";
    for (unsigned c = 0; c < 256; c++) {
        int32_t offset = 0;
        if (!in.i32(&offset))
            return "cut short inside the entries";
        if (static_cast<uint32_t>(offset) == QV_NONE)
            continue;
        if (static_cast<uint32_t>(offset) > length)
            return "entry outside its pool";
        entries[c] = *pool + offset;
    }
    return nullptr;
}

template <class Source> accentuated_char *read_record(Source &in)
{
    int32_t type = 0, version = 0;
    if (!in.i32(&type) || !in.i32(&version)) {
        QV_RAISE(QV_ERR_ERROR, corrupt_text, "no header");
        return nullptr;
    }
    if (version != ACCENTUATED_CHAR_VERSION) {
        QV_RAISE(QV_ERR_ERROR, add_message_text);
        return init_accentuated_char();
    }
    accentuated_char *table = init_accentuated_char();
    if (table == nullptr)
        return nullptr;
    unsigned char *tables[4];
    if (!in.i32(&table->mode))
        return corrupt(table, "cut short before the mode");
    stored_tables(table, tables);
    for (unsigned char *t : tables)
        if (!in.bytes(t, 256))
            return corrupt(table, "cut short inside the tables");
    const char *wrong = read_pool(in, &table->lower_pool, &table->lower_pool_length, table->lower_forms);
    if (wrong == nullptr)
        wrong = read_pool(in, &table->family_pool, &table->family_pool_length, table->families);
    if (wrong != nullptr) {
        if (strcmp(wrong, "memory") != 0)
            return corrupt(table, wrong);
        rm_accentuated_char(table, 0);
        return nullptr;
    }
    rebuild_strip_accentuated_char(table);
    return table;
}

}  // namespace

int write_accentuated_char(FILE *file, const accentuated_char *table)
{
    if (QV_FAILED(file != nullptr && table != nullptr))
        return 0;
    qv_file_sink sink(file);
    write_record(sink, table);
    return sink.ok ? 1 : 0;
}

accentuated_char *read_accentuated_char(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    qv_file_source in(file);
    return read_record(in);
}

accentuated_char *mem_read_accentuated_char(const unsigned char **position, const unsigned char *end)
{
    if (QV_FAILED(position != nullptr && *position != nullptr && end >= *position))
        return nullptr;
    qv_memory_source in(*position, end);
    accentuated_char *table = read_record(in);
    if (table != nullptr)
        *position = in.cursor;
    return table;
}

void mem_write_accentuated_char(unsigned char **position, const accentuated_char *table)
{
    qv_memory_sink sink(*position);
    write_record(sink, table);
    *position = sink.cursor;
}

uint64_t file_size_accentuated_char(const accentuated_char *table)
{
    return 12 + 4 * 256 + 2 * (4 + 4 * 256) + uint64_t{table->lower_pool_length} + table->family_pool_length;
}

// ---------------------------------------------------------------- memory image
// Parts after the record, in image order. Byte parts are copied and stay in the mapping;
// the two entry arrays hold places into their pools and are rebuilt by relocation.

namespace {

struct byte_part {
    size_t at;                                     // offsetof the pointer field
    uint64_t (*bytes)(const accentuated_char *);   // bytes of the part
};

uint64_t table_bytes(const accentuated_char *)
{
    return 256;
}
uint64_t lower_pool_bytes(const accentuated_char *table)
{
    return uint64_t{table->lower_pool_length} + 1;
}
uint64_t family_pool_bytes(const accentuated_char *table)
{
    return uint64_t{table->family_pool_length} + 1;
}

const byte_part kByteParts[] = {
    {offsetof(accentuated_char, capital), table_bytes},
    {offsetof(accentuated_char, accented), table_bytes},
    {offsetof(accentuated_char, upper_brute), table_bytes},
    {offsetof(accentuated_char, upper_accent), table_bytes},
    {offsetof(accentuated_char, strip), table_bytes},
    {offsetof(accentuated_char, lower_pool), lower_pool_bytes},
    {offsetof(accentuated_char, family_pool), family_pool_bytes},
};
constexpr size_t kTableParts = 5;   // the first five: never null

struct entry_part {
    size_t at;        // offsetof the entry array
    size_t pool_at;   // offsetof the pool its entries point into
    size_t length_at; // offsetof the pool's length
};
const entry_part kEntryParts[] = {
    {offsetof(accentuated_char, lower_forms), offsetof(accentuated_char, lower_pool),
     offsetof(accentuated_char, lower_pool_length)},
    {offsetof(accentuated_char, families), offsetof(accentuated_char, family_pool),
     offsetof(accentuated_char, family_pool_length)},
};
constexpr uint64_t ENTRY_ARRAY_BYTES = 256 * 8;

template <class T> T field_at(const accentuated_char *table, size_t at)
{
    T value;
    memcpy(&value, reinterpret_cast<const char *>(table) + at, sizeof value);
    return value;
}
template <class T> void set_field_at(accentuated_char *table, size_t at, T value)
{
    memcpy(reinterpret_cast<char *>(table) + at, &value, sizeof value);
}

uint64_t emit_image(image_sink &sink, const accentuated_char *table)
{
    const uint64_t start = sink.position();
    accentuated_char record;
    memset(static_cast<void *>(&record), 0, sizeof record);
    record.count = table->count;
    record.owner = table->owner;
    record.mode = table->mode;
    record.lower_pool_length = table->lower_pool_length;
    record.family_pool_length = table->family_pool_length;
    uint64_t position = start + amem_size(sizeof record);
    uint64_t pool_place[2] = {0, 0};   // lower, family: where their bytes land
    for (const byte_part &part : kByteParts) {
        if (field_at<const void *>(table, part.at) == nullptr)
            continue;
        const uint64_t place = sink.place(position);
        set_field_at(&record, part.at, place);
        if (part.at == offsetof(accentuated_char, lower_pool))
            pool_place[0] = place;
        else if (part.at == offsetof(accentuated_char, family_pool))
            pool_place[1] = place;
        position += amem_size(part.bytes(table));
    }
    for (const entry_part &part : kEntryParts) {
        if (field_at<char **>(table, part.at) == nullptr)
            continue;
        set_field_at(&record, part.at, sink.place(position));
        position += ENTRY_ARRAY_BYTES;
    }
    sink.put_aligned(&record, sizeof record);
    for (const byte_part &part : kByteParts)
        if (const auto *bytes = field_at<const char *>(table, part.at); bytes != nullptr) {
            // Pools are laid with their final NUL, which the entries rely on.
            const uint64_t n = part.bytes(table);
            const uint64_t stored = part.at == offsetof(accentuated_char, lower_pool) ||
                                            part.at == offsetof(accentuated_char, family_pool)
                                        ? n - 1
                                        : n;
            sink.put(bytes, stored);
            sink.zeros(n - stored);
            sink.align();
        }
    for (size_t p = 0; p < 2; p++) {
        char *const *entries = field_at<char **>(table, kEntryParts[p].at);
        if (entries == nullptr)
            continue;
        const char *pool = field_at<const char *>(table, kEntryParts[p].pool_at);
        for (unsigned c = 0; c < 256; c++) {
            const uint64_t place = entries[c] != nullptr && pool != nullptr
                                       ? pool_place[p] + static_cast<uint64_t>(entries[c] - pool)
                                       : 0;
            sink.put(&place, 8);
        }
    }
    return sink.position() - start;
}

}  // namespace

uint64_t mem_accentuated_char(const accentuated_char *table)
{
    uint64_t size = amem_size(sizeof(accentuated_char));
    for (const byte_part &part : kByteParts)
        if (field_at<const void *>(table, part.at) != nullptr)
            size += amem_size(part.bytes(table));
    for (const entry_part &part : kEntryParts)
        if (field_at<const void *>(table, part.at) != nullptr)
            size += ENTRY_ARRAY_BYTES;
    return size;
}

uint64_t serialize_accentuated_char(void *buffer, const accentuated_char *table)
{
    image_sink sink(buffer);
    return emit_image(sink, table);
}

uint64_t serialize_to_file_accentuated_char(FILE *file, const accentuated_char *table)
{
    const long start = ftell(file);
    if (start < 0)
        return 0;
    image_sink sink(file, static_cast<uint64_t>(start));
    const uint64_t bytes = emit_image(sink, table);
    return sink.ok() ? bytes : 0;
}

accentuated_char *offset_pointers_accentuated_char_with_plmr(const void *image, const image_extent *extent,
                                                             plmr *region)
{
    if (!image_holds(extent, image, sizeof(accentuated_char), 8))
        return nullptr;
    accentuated_char copy;
    memcpy(static_cast<void *>(&copy), image, sizeof copy);
    if (copy.lower_pool_length > ACCENTUATED_CHAR_MAX_POOL || copy.family_pool_length > ACCENTUATED_CHAR_MAX_POOL) {
        image_corrupt(extent);
        return nullptr;
    }
    for (size_t i = 0; i < sizeof kByteParts / sizeof kByteParts[0]; i++) {
        const byte_part &part = kByteParts[i];
        const void *place = nullptr;
        const void *stored = field_at<const void *>(&copy, part.at);
        if (i < kTableParts && stored == nullptr) {
            image_corrupt(extent);
            return nullptr;
        }
        if (!image_place_bytes(extent, stored, part.bytes(&copy), 8, &place))
            return nullptr;
        set_field_at(&copy, part.at, place);
    }
    const uint64_t *stored_entries[2] = {nullptr, nullptr};
    for (size_t p = 0; p < 2; p++) {
        const char *pool = field_at<const char *>(&copy, kEntryParts[p].pool_at);
        const uint32_t length = field_at<uint32_t>(&copy, kEntryParts[p].length_at);
        // Every entry ends inside its pool: the pool's last byte must be its NUL.
        if (pool != nullptr && pool[length] != '\0') {
            image_corrupt(extent);
            return nullptr;
        }
        if (!image_place(extent, field_at<const uint64_t *>(&copy, kEntryParts[p].at), 256, &stored_entries[p]))
            return nullptr;
    }
    auto *table = static_cast<accentuated_char *>(image_copy_alloc(region, 1, sizeof(accentuated_char)));
    auto *entries = static_cast<char **>(image_copy_alloc(region, 512, sizeof(char *)));
    auto fail = [&](bool corrupted) -> accentuated_char * {
        if (region == nullptr) {
            qv_free(entries);
            qv_free(table);
        }
        if (corrupted)
            image_corrupt(extent);
        return nullptr;
    };
    if (table == nullptr || entries == nullptr)
        return fail(false);
    *table = copy;
    table->count = 0;
    table->owner = ACCENTUATED_CHAR_MAPPED_OWNER;
    table->region = region;
    table->lower_forms = entries;
    table->families = entries + 256;
    for (size_t p = 0; p < 2; p++) {
        const char *pool = field_at<const char *>(table, kEntryParts[p].pool_at);
        const uint32_t length = field_at<uint32_t>(table, kEntryParts[p].length_at);
        char **made = p == 0 ? table->lower_forms : table->families;
        for (unsigned c = 0; stored_entries[p] != nullptr && c < 256; c++) {
            uint64_t stored;
            memcpy(&stored, stored_entries[p] + c, 8);
            if (stored == 0)
                continue;
            const auto *at = static_cast<const char *>(
                offset_pointer(reinterpret_cast<const void *>(static_cast<uintptr_t>(stored)), extent->offset,
                               extent->direction));
            const auto address = reinterpret_cast<uintptr_t>(at), first = reinterpret_cast<uintptr_t>(pool);
            if (pool == nullptr || address < first || address > first + length)
                return fail(true);
            made[c] = const_cast<char *>(at);
        }
    }
    return table;
}

accentuated_char *offset_pointers_accentuated_char(const void *image, const image_extent *extent)
{
    return offset_pointers_accentuated_char_with_plmr(image, extent, nullptr);
}
