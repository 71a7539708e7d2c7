// The freezable string hash table: an editable hash_string until frozen, a
// static_hash_string afterwards, with the stream format and memory image of the pair.
#include "zade/g_hash_string.h"

#include <cstdlib>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_fatal.h"
#include "zade/g_hash_core.h"
#include "zade/hash_string_io.h"
#include "zade/static_hash_string_io.h"

// Answers string-key lookups from an editable table until it is frozen, and from the static one
// afterwards. Both add functions pass through one gate that turns away frozen and empty records.
// Union accepts its two inputs in either form and builds its result in a record of its own.
// Freezing, release and the memory image use the shared templates in g_hash_core through the
// traits struct, and writing a stream or an image freezes the table passed in, so adding must be
// finished first.
static const char truncated_stream[] = "Truncated generic hash string";

namespace {
// Names this table's types and operations for the shared templates. A change to the signature of
// one of these functions shows up as a compile error where a template uses it.
struct g_hash_string_traits {
    using record = g_hash_string;
    using editable = hash_string;
    using frozen = static_hash_string;
    // Set as the owner of a relocated record and of the empty frozen table made for an image
    // without one.
    static constexpr int32_t mapped_owner = STATIC_HASH_STRING_MAPPED_OWNER;
    static constexpr auto to_frozen = hash_string_to_static_hash_string;
    static constexpr auto free_editable = free_hash_string;
    static constexpr auto rm_frozen = rm_static_hash_string;
    static constexpr auto mem_frozen = mem_static_hash_string;
    static constexpr auto serialize_frozen = serialize_static_hash_string;
    static constexpr auto serialize_frozen_to_file = serialize_to_file_static_hash_string;
    static constexpr auto relocate_frozen = offset_pointers_static_hash_string_with_plmr;
};
}  // namespace

g_hash_string *init_g_hash_string(uint32_t size, int with_values)
{
    // The zeroed record starts with owner 0 and count 0, which the failure paths of
    // read_g_hash_string also count on.
    auto *table = static_cast<g_hash_string *>(qv_alloc0(sizeof(g_hash_string)));
    if (table == nullptr)
        return nullptr;
    table->editable = init_hash_string(size, with_values);
    if (table->editable == nullptr) {
        // The editable table was not made, so the record is the only thing to give back.
        qv_free(table);
        return nullptr;
    }
    return table;
}

void rm_g_hash_string(g_hash_string *table, int32_t owner)
{
    if (table == nullptr || table->owner != owner)
        return;
    // A count of 2 drops to 1 and the record lives on; at 1 or 0 the call falls through to the
    // release.
    if (table->count > 1) {
        table->count--;
        return;
    }
    g_hash_core::release<g_hash_string_traits>(table);
}

int freeze_g_hash_string(g_hash_string *table)
{
    // The frozen table is built before the editable one is freed, so a failed build leaves the
    // record as it was and open to further additions.
    return g_hash_core::freeze<g_hash_string_traits>(table);
}

uint32_t get_info_g_hash_string(const char *key, const g_hash_string *table)
{
    if (table == nullptr)
        return QV_NONE;
    // A record read from a stream can hold both parts; the frozen one then decides the answer.
    if (table->frozen != nullptr)
        return get_info_static_hash_string(key, table->frozen);
    if (table->editable != nullptr)
        return get_info_hash_string(key, table->editable);
    return QV_NONE;
}

// The editable table to add to; ends the process on a frozen table, unless a request's
// error trap is set: then null with the error.
static hash_string *editable_for_add(g_hash_string *table)
{
    if (QV_FAILED(table != nullptr))
        return nullptr;
    // Tested before the editable table because a frozen record normally has none, and would
    // otherwise be reported as empty.
    if (table->frozen != nullptr && qv_fatal_unless_trapped("try to use hash string after freeze!!!\n") != 0)
        return nullptr;
    if (table->editable == nullptr)
        QV_RAISE(QV_ERR_ERROR, "Generic hash string holds no table to add to.");
    // Null after the error above, so one return serves both outcomes.
    return table->editable;
}

uint32_t add_elt_g_hash_string(g_hash_string *table, const char *key, uint32_t info)
{
    hash_string *editable = editable_for_add(table);
    // A refused add gives HASH_STRING_ADD_FAILED, unlike add_elt_g_hash_long, which gives 0.
    return editable != nullptr ? add_elt_hash_string(editable, key, info) : HASH_STRING_ADD_FAILED;
}

uint32_t add_string_elt_g_hash_string(g_hash_string *table, const char *key, const char *value)
{
    hash_string *editable = editable_for_add(table);
    // The gate runs before key and value are handed on, so a refused record never sees them.
    return editable != nullptr ? add_string_elt_hash_string(editable, key, value) : HASH_STRING_ADD_FAILED;
}

g_hash_string *union_g_hash_string(const g_hash_string *a, const g_hash_string *b)
{
    if (QV_FAILED(a != nullptr && b != nullptr))
        return nullptr;
    auto *table = static_cast<g_hash_string *>(qv_alloc0(sizeof(g_hash_string)));
    if (table == nullptr)
        return nullptr;
    const bool a_present = a->frozen != nullptr || a->editable != nullptr;
    const bool b_present = b->frozen != nullptr || b->editable != nullptr;
    if (!a_present || !b_present)
        return table;
    // Both sides hold a table at this point, so when neither is frozen both editable pointers are
    // set.
    if (a->frozen == nullptr && b->frozen == nullptr) {
        table->editable = union_hash_string(a->editable, b->editable);
    } else {
        // At least one side is frozen: freeze a copy of the other and union the frozen forms.
        static_hash_string *a_frozen = a->frozen != nullptr ? a->frozen : hash_string_to_static_hash_string(a->editable);
        // The conversion builds a separate table and b keeps its editable one. Calling
        // freeze_g_hash_string instead would change an input that is promised to stay const.
        static_hash_string *b_frozen = b->frozen != nullptr ? b->frozen : hash_string_to_static_hash_string(b->editable);
        // If a conversion failed, the union is skipped and the null editable table is turned into
        // a null answer further down.
        if (a_frozen != nullptr && b_frozen != nullptr)
            table->editable = union_static_hash_string(a_frozen, b_frozen);
        // The pointers differ only when a temporary was made above. With a frozen and b editable,
        // a's own table is left alone and just b's temporary is freed; a failed conversion
        // compares null with null and frees nothing.
        if (a_frozen != a->frozen)
            free_static_hash_string(a_frozen);
        if (b_frozen != b->frozen)
            free_static_hash_string(b_frozen);
    }
    // The temporaries are already gone here, so only the new record is left to free.
    if (table->editable == nullptr) {
        qv_free(table);
        return nullptr;
    }
    return table;
}

// ---------------------------------------------------------------------------------------
// Stream layout (little-endian int32 words; no version word):
//   823432141
//   editable part: 8389273 + the hash_string stream, or 100000000
//   frozen part:   2987832 + the static_hash_string stream, or 100000000

int write_g_hash_string(FILE *file, g_hash_string *table)
{
    // Null arguments are turned away before the freeze, which is one-way and outlasts a failed
    // write.
    if (QV_FAILED(file != nullptr && table != nullptr) || freeze_g_hash_string(table) == 0)
        return 0;
    // A 0 from one write survives the later &= steps, so the answer reports a failure anywhere in
    // the sequence.
    int ok = qv_write_int32_t(file, G_HASH_STRING_FILE_TYPE);
    // freeze_g_hash_string leaves no editable part.
    ok &= qv_write_int32_t(file, static_cast<int32_t>(QV_NONE));
    if (table->frozen != nullptr) {
        ok &= qv_write_int32_t(file, STATIC_HASH_STRING_FILE_TYPE);
        ok &= write_static_hash_string(file, table->frozen);
    } else {
        // With this the stream of an empty record holds the type code and two absent markers, 12
        // bytes in all.
        ok &= qv_write_int32_t(file, static_cast<int32_t>(QV_NONE));
    }
    return ok;
}

g_hash_string *read_g_hash_string(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    int32_t word;
    if (qv_try_read_int32_t(file, &word) == 0) {
        QV_RAISE(QV_ERR_ERROR, "%s: no type code", truncated_stream);
        return nullptr;
    }
    if (word != G_HASH_STRING_FILE_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "it is not the generic hash string\n");
        return nullptr;
    }
    // Allocated after the type code is accepted, so a stream of another kind costs no record.
    auto *table = static_cast<g_hash_string *>(qv_alloc0(sizeof(g_hash_string)));
    if (table == nullptr)
        return nullptr;
    if (qv_try_read_int32_t(file, &word) == 0) {
        QV_RAISE(QV_ERR_ERROR, "%s: no editable part", truncated_stream);
        // Owner 0 matches the zeroed record and count 0 passes as the last reference, so this
        // really frees it. Setting either field earlier in this function would break the error
        // paths.
        rm_g_hash_string(table, 0);
        return nullptr;
    }
    // The marker is not pushed back: read_hash_string starts at the word after it.
    if (word == HASH_STRING_FILE_TYPE) {
        table->editable = read_hash_string(file);
        if (table->editable == nullptr) {
            rm_g_hash_string(table, 0);
            return nullptr;
        }
    }
    if (qv_try_read_int32_t(file, &word) == 0) {
        QV_RAISE(QV_ERR_ERROR, "%s: no frozen part", truncated_stream);
        // Also frees the editable part when one was read before the stream ended.
        rm_g_hash_string(table, 0);
        return nullptr;
    }
    // A frozen part may follow an editable one; both are then kept until the next freeze drops the
    // editable table.
    if (word == STATIC_HASH_STRING_FILE_TYPE) {
        table->frozen = read_static_hash_string(file);
        if (table->frozen == nullptr) {
            rm_g_hash_string(table, 0);
            return nullptr;
        }
    }
    return table;
}

// ---------------------------------------------------------------------------------------
// Memory image, each part at a multiple of 8:
//   24 bytes   count, owner, editable place (always 0), frozen place (0 without one)
//   then the frozen table's image

uint64_t mem_g_hash_string(g_hash_string *table)
{
    // Gives 0 when freezing fails, so a caller must check for 0 before sizing a buffer by it.
    return g_hash_core::mem<g_hash_string_traits>(table);
}

uint64_t serialize_g_hash_string(void *buffer, g_hash_string *table)
{
    // The table is already frozen if mem_g_hash_string was called first, and the freeze inside
    // then returns at once.
    return g_hash_core::serialize<g_hash_string_traits>(buffer, table);
}

uint64_t serialize_to_file_g_hash_string(FILE *file, g_hash_string *table)
{
    // Offsets in the image count on 8-byte alignment, hence the refusal when the stream position
    // is unknown or not a multiple of 8.
    return g_hash_core::serialize_to_file<g_hash_string_traits>(file, table);
}

g_hash_string *offset_pointers_g_hash_string_with_plmr(const g_hash_string *image, const image_extent *extent, plmr *region)
{
    // The extent is checked to hold the record before any of its fields are read. On failure a
    // heap record is freed, while one taken from a region is left to the region.
    return g_hash_core::offset_pointers_with_plmr<g_hash_string_traits>(image, extent, region);
}

g_hash_string *offset_pointers_g_hash_string(const g_hash_string *image, const image_extent *extent)
{
    // Passing no region selects the heap for the record, so each one needs its own release.
    return offset_pointers_g_hash_string_with_plmr(image, extent, nullptr);
}
