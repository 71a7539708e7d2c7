// The stream format of static_hash_string in its three versions, the file loader, the
// in-place reader over a memory buffer and the memory image. One reader serves stdio
// streams and memory; it checks each count against the input left, then the layout of the
// cells, so a damaged stream gives an error or a table whose lookups stay in bounds.
#include "zade/static_hash_string_io.h"

#include <bit>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/common_options.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/file_cookies.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/hash_string_io.h"

// Layouts by compatibility date:
//   version 1   neither id table nor value flag (read only)
//   version 2   written for dates before 20120207: value flag, no id table
//   version 3   from 20120207 (and for 0): the id table after the key count
constexpr int32_t FIRST_VERSION_WITH_IDS_DATE = 20120207;
constexpr int32_t VALUES_FOLLOW = 1;   // value flag; any other word means no value texts

constexpr bool kLittleEndianHost = std::endian::native == std::endian::little;

int32_t get_write_version_static_hash_string(int32_t date)
{
    return date != 0 && date < FIRST_VERSION_WITH_IDS_DATE ? 2 : STATIC_HASH_STRING_VERSION;
}

// ---------------------------------------------------------------------------------------
// Stream layout (little-endian):
//   int32   type code 2987832
//   int32   version 3, 2 or 1
//   int32   key count K
//   version 3: int32 K then K × int32 id table, or the single word 100000000 (no id table)
//   int32   bucket count B, then B × int32 bucket starts
//   int32   cell count C, then C × int32 cells
//   int32   key bytes length L, then L bytes
//   versions 2 and 3: int32 value flag: 1, then int32 value length V and V bytes;
//                     any other word: no value texts

namespace {

void swap_words_to_host(uint32_t *array, uint64_t count)
{
    if constexpr (!kLittleEndianHost)
        for (uint64_t i = 0; i < count; i++)
            array[i] = static_cast<uint32_t>(read_int32_t_from_buffer(&array[i]));
    else
        (void)array, (void)count;
}

// *array gets n bytes of the stream (null for 0): a new block read from a file, or from
// memory either the bytes where they lie (in_place) or a copy. False when they are not
// there or memory ran out (*array then null, nothing to free).
template <typename T>
bool take_array(qv_file_source &in, bool, T **array, uint64_t n)
{
    *array = n == 0 ? nullptr : static_cast<T *>(qv_read_block(in, n));
    return n == 0 || *array != nullptr;
}

template <typename T>
bool take_array(qv_memory_source &in, bool in_place, T **array, uint64_t n)
{
    *array = nullptr;
    if (n == 0)
        return true;
    const unsigned char *bytes = in.skip(n);
    if (bytes == nullptr)
        return false;
    if (in_place) {
        *array = reinterpret_cast<T *>(const_cast<unsigned char *>(bytes));
        return true;
    }
    auto *block = static_cast<T *>(qv_alloc(n));
    if (block == nullptr)
        return false;
    memcpy(block, bytes, n);
    *array = block;
    return true;
}

// Raises the error for a bad stream and frees what was built; always null.
template <typename... Args>
static_hash_string *refuse(static_hash_string *table, const char *kind, const char *format, Args... args)
{
    free_static_hash_string(table);
    d_string *detail = init_sprintf_d_string(format, args...);
    QV_RAISE(QV_ERR_ERROR, "%s static hash string: %s", kind, detail != nullptr ? get_buff_d_string(detail) : "");
    free_d_string(detail);
    return nullptr;
}

constexpr char kTruncated[] = "Truncated";
constexpr char kCorrupt[] = "Corrupt";

// An array that could not be taken: the stream ended inside it, or its block was refused.
// A refusal since the read began was reported by the allocator already; blaming the stream
// as well would send the caller after a fault the file does not have.
static_hash_string *refuse_array(static_hash_string *table, uint64_t refused_before, const char *what)
{
    if (qv_refused_allocations() != refused_before) {
        free_static_hash_string(table);
        return nullptr;
    }
    return refuse(table, kTruncated, "stream ends inside the %s", what);
}

// The layout that freezing produces and lookups rely on: non-empty buckets take
// consecutive runs of cells in index order, each run of pairs ended by QV_END_OF_LIST;
// every key and id names a NUL-terminated text inside the key bytes. Null when it holds,
// else what is wrong (a static text, or detail formatted into the buffer).
const char *layout_fault(const static_hash_string *table, char *detail, size_t detail_size)
{
    const uint32_t length = table->keys_length;
    if (table->nb_keys > 0 && (length == 0 || table->keys[length - 1] != '\0'))
        return "key texts not ended by a NUL";
    uint64_t expected = 0, pairs = 0;
    for (uint32_t b = 0; b < table->nb_buckets; b++) {
        uint64_t cell = table->starts[b];
        if (cell == QV_NONE)
            continue;
        if (cell != expected) {
            snprintf(detail, detail_size, "bucket %u starts at cell %llu instead of %llu", b,
                     static_cast<unsigned long long>(cell), static_cast<unsigned long long>(expected));
            return detail;
        }
        for (;;) {
            if (cell >= table->nb_cells || (table->cells[cell] != QV_END_OF_LIST && cell + 1 >= table->nb_cells)) {
                snprintf(detail, detail_size, "bucket %u runs past the %u cells", b, table->nb_cells);
                return detail;
            }
            if (table->cells[cell] == QV_END_OF_LIST)
                break;
            if (table->cells[cell] >= length) {
                snprintf(detail, detail_size, "key at offset %u past the %u key bytes", table->cells[cell], length);
                return detail;
            }
            pairs++;
            cell += 2;
        }
        expected = cell + 1;
    }
    if (expected != table->nb_cells) {
        snprintf(detail, detail_size, "%u cells where the buckets use %llu", table->nb_cells,
                 static_cast<unsigned long long>(expected));
        return detail;
    }
    if (pairs != table->nb_keys) {
        snprintf(detail, detail_size, "%llu keys for the %u announced", static_cast<unsigned long long>(pairs),
                 table->nb_keys);
        return detail;
    }
    for (uint32_t id = 0; table->ids != nullptr && id < table->nb_keys; id++)
        if (table->ids[id] >= length) {
            snprintf(detail, detail_size, "id %u at offset %u past the key bytes", id, table->ids[id]);
            return detail;
        }
    return nullptr;
}

template <typename Source>
static_hash_string *read_stream(Source &in, bool in_place)
{
    uint32_t type = 0, version = 0;
    if (!in.u32(&type))
        return refuse(nullptr, kTruncated, "no type code");
    if (type != static_cast<uint32_t>(STATIC_HASH_STRING_FILE_TYPE)) {
        QV_RAISE(QV_ERR_ERROR, "Unknown file type.");
        return nullptr;
    }
    if (!in.u32(&version))
        return refuse(nullptr, kTruncated, "no version");
    if (version < 1 || version > static_cast<uint32_t>(STATIC_HASH_STRING_VERSION)) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version.");
        return nullptr;
    }
    const uint64_t refused_before = qv_refused_allocations();
    static_hash_string *table = init_static_hash_string();
    if (table == nullptr)
        return nullptr;
    // Arrays left in the caller's buffer are not ours: owner -1 keeps them from being freed.
    table->owner = in_place ? STATIC_HASH_STRING_MAPPED_OWNER : 0;

    if (!in.u32(&table->nb_keys))
        return refuse(table, kTruncated, "no key count");
    if (version == 3) {
        uint32_t id_count;
        if (!in.u32(&id_count))
            return refuse(table, kTruncated, "no id table");
        if (id_count != QV_NONE) {
            if (id_count != table->nb_keys)
                return refuse(table, kCorrupt, "id table of %u entries for %u keys", id_count, table->nb_keys);
            if (!in.need(4ULL * id_count))
                return refuse(table, kTruncated, "id table of %u entries longer than the stream", id_count);
            if (!take_array(in, in_place, &table->ids, 4ULL * id_count))
                return refuse_array(table, refused_before, "id table");
            swap_words_to_host(table->ids, id_count);
        }
    }
    if (!in.u32(&table->nb_buckets))
        return refuse(table, kTruncated, "no bucket count");
    if (table->nb_buckets > HASH_STRING_MAX_BUCKETS)
        return refuse(table, kCorrupt, "bucket count %u", table->nb_buckets);
    if (!in.need(4ULL * table->nb_buckets))
        return refuse(table, kTruncated, "%u bucket starts longer than the stream", table->nb_buckets);
    if (!take_array(in, in_place, &table->starts, 4ULL * table->nb_buckets))
        return refuse_array(table, refused_before, "bucket starts");
    swap_words_to_host(table->starts, table->nb_buckets);

    if (!in.u32(&table->nb_cells))
        return refuse(table, kTruncated, "no cell count");
    if (!in.need(4ULL * table->nb_cells))
        return refuse(table, kTruncated, "%u cells longer than the stream", table->nb_cells);
    if (!take_array(in, in_place, &table->cells, 4ULL * table->nb_cells))
        return refuse_array(table, refused_before, "cells");
    swap_words_to_host(table->cells, table->nb_cells);

    if (!in.u32(&table->keys_length))
        return refuse(table, kTruncated, "no key bytes length");
    if (!in.need(table->keys_length))
        return refuse(table, kTruncated, "%u key bytes longer than the stream", table->keys_length);
    if (!take_array(in, in_place, &table->keys, table->keys_length))
        return refuse_array(table, refused_before, "key bytes");

    if (version >= 2) {
        uint32_t flag;
        if (!in.u32(&flag))
            return refuse(table, kTruncated, "no value flag");
        if (flag == VALUES_FOLLOW) {
            uint32_t values_length;
            if (!in.u32(&values_length))
                return refuse(table, kTruncated, "no value length");
            if (!in.need(values_length))
                return refuse(table, kTruncated, "%u value bytes longer than the stream", values_length);
            if (!take_array(in, in_place, &table->values, values_length))
                return refuse_array(table, refused_before, "value texts");
            table->values_length = values_length;
        }
    }
    char detail[160];
    if (const char *fault = layout_fault(table, detail, sizeof detail))
        return refuse(table, kCorrupt, "%s", fault);
    return table;
}

}  // namespace

int write_version_static_hash_string(FILE *file, const static_hash_string *table, int32_t version)
{
    if (QV_FAILED(file != nullptr && table != nullptr && version >= 1 && version <= STATIC_HASH_STRING_VERSION))
        return 0;
    qv_file_sink out(file);
    out.u32(STATIC_HASH_STRING_FILE_TYPE);
    out.u32(static_cast<uint32_t>(version));
    out.u32(table->nb_keys);
    if (version == 3) {
        if (table->ids != nullptr) {
            out.u32(table->nb_keys);
            out.words(table->ids, table->nb_keys);
        } else {
            out.u32(QV_NONE);
        }
    }
    out.u32(table->nb_buckets);
    out.words(table->starts, table->nb_buckets);
    out.u32(table->nb_cells);
    out.words(table->cells, table->nb_cells);
    out.u32(table->keys_length);
    out.bytes(table->keys, table->keys_length);
    if (version >= 2) {
        if (table->values != nullptr) {
            out.u32(VALUES_FOLLOW);
            out.u32(table->values_length);
            out.bytes(table->values, table->values_length);
        } else {
            out.u32(QV_NONE);
        }
    }
    return out.ok;
}

int write_static_hash_string(FILE *file, const static_hash_string *table)
{
    return write_version_static_hash_string(file, table,
                                            get_write_version_static_hash_string(get_qv_write_time_stamp()));
}

static_hash_string *read_static_hash_string(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    qv_file_source in(file);
    return read_stream(in, false);
}

static_hash_string *load_static_hash_string(const char *path)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.", path);
        return nullptr;
    }
    int32_t header[2];
    static_hash_string *table = nullptr;
    if (qv_try_read_int32_t(file, &header[0]) == 0 || qv_try_read_int32_t(file, &header[1]) == 0 ||
        header[1] != STATIC_HASH_STRING_FILE_TYPE)
        QV_RAISE(QV_ERR_ERROR, "Unknown version in %s.", path);
    else
        table = read_static_hash_string(file);
    p_fclose(file);
    return table;
}

static_hash_string *mem_read_static_hash_string(const unsigned char **position, const unsigned char *end)
{
    if (QV_FAILED(position != nullptr && *position != nullptr && end >= *position))
        return nullptr;
    // Every int32 array of the stream sits at a multiple of 4 from its start, so an aligned
    // start lets them be used where they are (on a little-endian host).
    const bool aligned = reinterpret_cast<uintptr_t>(*position) % alignof(uint32_t) == 0;
    qv_memory_source in(*position, end);
    static_hash_string *table = read_stream(in, aligned && kLittleEndianHost);
    if (table != nullptr)
        *position = in.cursor;
    return table;
}

void mem_free_static_hash_string(static_hash_string *table)
{
    free_static_hash_string(table);
}

// ---------------------------------------------------------------------------------------
// Memory image, each part at a multiple of 8:
//   80 bytes     the record: count, owner, key count, 0 (in_region), starts place, bucket
//                count, cells place, cell count, keys place, key bytes length, value length,
//                values place, ids place; places are 0 for absent parts
//   B × 4        bucket starts
//   C × 4        cells
//   L            key bytes
//   V            value texts
//   K × 4        id table

namespace {

// The pointer fields in record order and the bytes each names; the size counter, both
// writers and the relocator walk this one list.
const image_field<static_hash_string> kImageFields[] = {
    image_array<static_hash_string>(offsetof(static_hash_string, starts),
                                    [](const static_hash_string *t) -> uint64_t { return 4ULL * t->nb_buckets; }),
    image_array<static_hash_string>(offsetof(static_hash_string, cells),
                                    [](const static_hash_string *t) -> uint64_t { return 4ULL * t->nb_cells; }),
    image_array<static_hash_string>(offsetof(static_hash_string, keys),
                                    [](const static_hash_string *t) -> uint64_t { return uint64_t{t->keys_length}; }),
    image_array<static_hash_string>(offsetof(static_hash_string, values),
                                    [](const static_hash_string *t) -> uint64_t { return uint64_t{t->values_length}; }),
    image_array<static_hash_string>(offsetof(static_hash_string, ids),
                                    [](const static_hash_string *t) -> uint64_t { return 4ULL * t->nb_keys; }),
};

// The scalar fields; in_region stays 0.
void fill_image_record(static_hash_string *record, const static_hash_string *table)
{
    record->count = table->count;
    record->owner = table->owner;
    record->nb_keys = table->nb_keys;
    record->nb_buckets = table->nb_buckets;
    record->nb_cells = table->nb_cells;
    record->keys_length = table->keys_length;
    record->values_length = table->values_length;
}

// Look-ups follow bucket starts into the cells and cells into the key texts without
// checking: every start, key offset and id must name a place inside, and the key texts
// must end with a NUL.
bool contents_inside(const static_hash_string *t)
{
    if (t->keys_length > 0 && (t->keys == nullptr || t->keys[t->keys_length - 1] != '\0'))
        return false;
    // An empty table has no cells at all: only cells that are counted must be there.
    if ((t->nb_buckets > 0 && t->starts == nullptr) || (t->nb_cells > 0 && t->cells == nullptr))
        return false;
    for (uint32_t b = 0; t->starts != nullptr && b < t->nb_buckets; b++) {
        uint32_t cell = t->starts[b];
        if (cell == QV_NONE)
            continue;
        for (; cell < t->nb_cells && t->cells[cell] != QV_END_OF_LIST && cell + 1 < t->nb_cells; cell += 2)
            if (t->cells[cell] >= t->keys_length)
                return false;
    }
    for (uint32_t id = 0; t->ids != nullptr && id < t->nb_keys; id++)
        if (t->ids[id] >= t->keys_length)
            return false;
    return true;
}

}  // namespace

uint64_t mem_static_hash_string(const static_hash_string *table)
{
    return mem_image_fields(table, kImageFields);
}

uint64_t serialize_static_hash_string(void *buffer, const static_hash_string *table)
{
    return serialize_image_fields(buffer, table, kImageFields, {fill_image_record});
}

uint64_t serialize_to_file_static_hash_string(FILE *file, const static_hash_string *table)
{
    long start = ftell(file);
    if (start < 0 || QV_FAILED(start % 8 == 0))
        return 0;
    return serialize_to_file_image_fields(file, table, kImageFields, {fill_image_record});
}

static_hash_string *offset_pointers_static_hash_string_with_plmr(const static_hash_string *image,
                                                                 const image_extent *extent, plmr *region)
{
    static_hash_string record;
    if (!relocate_image_record(extent, image, &record, nullptr, kImageFields))
        return nullptr;
    if (!contents_inside(&record)) {
        image_corrupt(extent);
        return nullptr;
    }
    auto *table = static_cast<static_hash_string *>(region != nullptr ? plmr_alloc(region, sizeof(static_hash_string))
                                                                      : qv_alloc(sizeof(static_hash_string)));
    if (table == nullptr)
        return nullptr;
    memcpy(table, &record, sizeof(static_hash_string));
    // A new record: the source's users are not its users, so one release gives it back.
    table->count = 0;
    table->owner = STATIC_HASH_STRING_MAPPED_OWNER;
    table->in_region = region != nullptr ? 1 : 0;
    return table;
}

static_hash_string *offset_pointers_static_hash_string(const static_hash_string *image, const image_extent *extent)
{
    return offset_pointers_static_hash_string_with_plmr(image, extent, nullptr);
}
