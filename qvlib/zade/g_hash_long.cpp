// The freezable integer table: an editable hash_long until frozen, a static_hash_long
// afterwards, with the stream format, the file loader and the memory image of the pair.
#include "zade/g_hash_long.h"

#include <cstdlib>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_fatal.h"
#include "zade/g_hash_core.h"

// Answers integer-key lookups from one of two inner tables, and moves a record from the editable
// one to the frozen one when it is frozen explicitly, written to a stream or turned into an image.
// Additions need the editable table and are refused once a frozen one exists, while lookups and
// bucket counts prefer the frozen one. Release, freezing and the memory image come from the shared
// templates in g_hash_core, steered by the traits struct here; the stream reader and writer are
// spelled out below.
static const char truncated_stream[] = "Truncated generic hash int32_t";

namespace {
// Binds the shared templates to this table's types and functions at compile time. The nested image
// description takes several of these functions as template arguments, so they must stay constant
// expressions.
struct g_hash_long_traits {
    using record = g_hash_long;
    using editable = hash_long;
    using frozen = static_hash_long;
    // Stamped on relocated records. The shared release skips freeing the record only when it
    // carries this tag and its frozen table says it sits in a region.
    static constexpr int32_t mapped_owner = STATIC_HASH_LONG_MAPPED_OWNER;
    static constexpr auto to_frozen = hash_long_to_static_hash_long;
    static constexpr auto free_editable = free_hash_long;
    static constexpr auto rm_frozen = rm_static_hash_long;
    static constexpr auto mem_frozen = mem_static_hash_long;
    static constexpr auto serialize_frozen = serialize_static_hash_long;
    static constexpr auto serialize_frozen_to_file = serialize_to_file_static_hash_long;
    static constexpr auto relocate_frozen = offset_pointers_static_hash_long_with_plmr;
};
}  // namespace

g_hash_long *init_g_hash_long(uint32_t size)
{
    // Zero filling gives count 0, owner 0 and no frozen table, so rm_g_hash_long with owner 0
    // releases a fresh record at once.
    auto *table = static_cast<g_hash_long *>(qv_alloc0(sizeof(g_hash_long)));
    if (table == nullptr)
        return nullptr;
    table->editable = init_hash_long(size);
    if (table->editable == nullptr) {
        qv_free(table);
        return nullptr;
    }
    return table;
}

static void release_g_hash_long(g_hash_long *table)
{
    g_hash_core::release<g_hash_long_traits>(table);
}

void rm_g_hash_long(g_hash_long *table, int32_t owner)
{
    // A call with another owner does nothing: a relocated record, tagged -1, ignores a release
    // with owner 0.
    if (table == nullptr || table->owner != owner)
        return;
    // Counts 0 and 1 both mean the last reference. From a count of 3, two calls lower it to 1 and
    // the third frees the record.
    if (table->count > 1)
        table->count--;
    else
        release_g_hash_long(table);
}

void free_g_hash_long(g_hash_long *table)
{
    if (table == nullptr)
        return;
    // Same counting as rm_g_hash_long without the owner test, so it also serves relocated records.
    if (table->count > 1)
        table->count--;
    else
        release_g_hash_long(table);
}

int freeze_g_hash_long(g_hash_long *table)
{
    return g_hash_core::freeze<g_hash_long_traits>(table);
}

uint32_t get_info_g_hash_long(int32_t key, const g_hash_long *table)
{
    if (table == nullptr)
        return QV_NONE;
    // The frozen table is asked first because a record read from a stream may hold both parts.
    if (table->frozen != nullptr)
        return get_info_static_hash_long(key, table->frozen);
    if (table->editable != nullptr)
        return get_info_hash_long(key, table->editable);
    return QV_NONE;
}

uint32_t add_elt_g_hash_long(g_hash_long *table, int32_t key, uint32_t info)
{
    if (QV_FAILED(table != nullptr))
        return 0;
    // Under a request's error trap the add fails with the error instead.
    if (table->frozen != nullptr && qv_fatal_unless_trapped("try to use hash int32_t after freeze!!!\n") != 0)
        return 0;
    // An empty record, such as one read from a stream without parts, has nowhere to put the key.
    if (table->editable == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Generic hash int32_t holds no table to add to.");
        return 0;
    }
    return add_elt_hash_long(table->editable, key, info);
}

uint32_t get_size_tab_g_hash_long(const g_hash_long *table)
{
    if (table == nullptr)
        return 0;
    if (table->frozen != nullptr)
        return get_size_tab_static_hash_long(table->frozen);
    return get_size_tab_hash_long(table->editable);
}

// ---------------------------------------------------------------------------------------
// Stream layout (little-endian int32 words):
//   37998, version 1
//   editable part: 982738 + the hash_long stream, or 100000000
//   frozen part:   37937 + the static_hash_long stream, or 100000000

int write_g_hash_long(FILE *file, g_hash_long *table)
{
    // The arguments are tested before the freeze, so a null file leaves the table editable. After
    // a successful freeze it stays frozen even if a write below fails.
    if (QV_FAILED(file != nullptr && table != nullptr) || freeze_g_hash_long(table) == 0)
        return 0;
    // Results are gathered with &=, so a single 0 makes the answer 0, though the later writes are
    // still attempted.
    int ok = qv_write_int32_t(file, G_HASH_LONG_FILE_TYPE);
    ok &= qv_write_int32_t(file, G_HASH_LONG_VERSION);
    // freeze_g_hash_long leaves no editable part.
    ok &= qv_write_int32_t(file, static_cast<int32_t>(QV_NONE));
    if (table->frozen != nullptr) {
        ok &= qv_write_int32_t(file, STATIC_HASH_LONG_FILE_TYPE);
        ok &= write_static_hash_long(file, table->frozen);
    } else {
        // An empty record is thus written with both parts marked absent and reads back as an empty
        // record.
        ok &= qv_write_int32_t(file, static_cast<int32_t>(QV_NONE));
    }
    return ok;
}

g_hash_long *read_g_hash_long(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    int32_t word;
    if (qv_try_read_int32_t(file, &word) == 0) {
        QV_RAISE(QV_ERR_ERROR, "%s: no type code", truncated_stream);
        return nullptr;
    }
    if (word != G_HASH_LONG_FILE_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Unknown file type.");
        return nullptr;
    }
    if (qv_try_read_int32_t(file, &word) == 0) {
        QV_RAISE(QV_ERR_ERROR, "%s: no version", truncated_stream);
        return nullptr;
    }
    if (word != G_HASH_LONG_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version.");
        return nullptr;
    }
    // Made only after type and version are accepted, so the error returns above have nothing to
    // free.
    auto *table = static_cast<g_hash_long *>(qv_alloc0(sizeof(g_hash_long)));
    if (table == nullptr)
        return nullptr;
    if (qv_try_read_int32_t(file, &word) == 0) {
        QV_RAISE(QV_ERR_ERROR, "%s: no editable part", truncated_stream);
        release_g_hash_long(table);
        return nullptr;
    }
    if (word == HASH_LONG_FILE_TYPE) {
        table->editable = read_hash_long(file);
        if (table->editable == nullptr) {
            release_g_hash_long(table);
            return nullptr;
        }
    }
    if (qv_try_read_int32_t(file, &word) == 0) {
        QV_RAISE(QV_ERR_ERROR, "%s: no frozen part", truncated_stream);
        // The editable part may have been read by now; the release frees it along with the record.
        release_g_hash_long(table);
        return nullptr;
    }
    // If both parts are present, the editable one stays until the next freeze, but it is no longer
    // consulted by lookups and additions are already refused.
    if (word == STATIC_HASH_LONG_FILE_TYPE) {
        table->frozen = read_static_hash_long(file);
        if (table->frozen == nullptr) {
            release_g_hash_long(table);
            return nullptr;
        }
        table->frozen->count = 1;   // this record's reference
    }
    return table;
}

g_hash_long *load_g_hash_long(const char *path)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.", path);
        return nullptr;
    }
    int32_t version, type;
    g_hash_long *table = nullptr;
    // The order of the tests matters: type is compared only once it has been read. The stream
    // after this header opens with its own type code, which read_g_hash_long reads for itself.
    if (qv_try_read_int32_t(file, &version) == 0 || qv_try_read_int32_t(file, &type) == 0 ||
        type != G_HASH_LONG_FILE_TYPE)
        QV_RAISE(QV_ERR_ERROR, "Unknown version in %s.", path);
    else
        table = read_g_hash_long(file);
    p_fclose(file);
    return table;
}

// ---------------------------------------------------------------------------------------
// Memory image, each part at a multiple of 8:
//   24 bytes   count, owner, editable place (always 0), frozen place (0 without one)
//   then the frozen table's image

uint64_t mem_g_hash_long(g_hash_long *table)
{
    // Freezing here also fixes the size: no addition can slip in between this call and the
    // serialization that fills the buffer.
    return g_hash_core::mem<g_hash_long_traits>(table);
}

uint64_t serialize_g_hash_long(void *buffer, g_hash_long *table)
{
    return g_hash_core::serialize<g_hash_long_traits>(buffer, table);
}

uint64_t serialize_to_file_g_hash_long(FILE *file, g_hash_long *table)
{
    // The freeze comes before the position check, so a call refused for a misaligned position
    // still leaves the table frozen.
    return g_hash_core::serialize_to_file<g_hash_long_traits>(file, table);
}

g_hash_long *offset_pointers_g_hash_long_with_plmr(const g_hash_long *image, const image_extent *extent, plmr *region)
{
    // The image is only read; a new record is made from it. An image without a frozen table yields
    // a record over an empty, zeroed one rather than null.
    return g_hash_core::offset_pointers_with_plmr<g_hash_long_traits>(image, extent, region);
}

g_hash_long *offset_pointers_g_hash_long(const g_hash_long *image, const image_extent *extent)
{
    // With a null region the record and its frozen table come from the heap, and the final release
    // frees the record too.
    return offset_pointers_g_hash_long_with_plmr(image, extent, nullptr);
}
