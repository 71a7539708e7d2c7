// The CJK detection information: its construction from a table directory, its stream
// form, its memory images and the detection over it.
#include "qvcjk/cjk_dtcinfo.h"

#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "zade/hash_string.h"
#include "zade/japanese_encoding/cjk_detect.h"
#include "zade/japanese_encoding/cjklang.h"
#include "zade/static_hash_string.h"
#include "zade/static_hash_string_io.h"

namespace {

// Builds, stores and reloads a record of two parts, the language-map tables and a dictionary of
// escape strings, and hands both to get_lang for detection. A record comes from a table directory,
// a stream or a memory image, and its rebuilt and in_region flags tell rm_cjk_dtcinfo how to
// release it. The tables are required in each form, while the dictionary may be absent from a
// stream or an image. Sizing, serializing and relocating an image share one field list, so they
// agree on its layout.
constexpr image_nested_ops kTablesOps =
    nested_image_ops<cjk_langmap_tab, mem_cjk_langmap_tab, serialize_cjk_langmap_tab,
                     serialize_to_file_cjk_langmap_tab, offset_pointers_cjk_langmap_tab_with_plmr>;
constexpr image_nested_ops kEscapesOps =
    nested_image_ops<static_hash_string, mem_static_hash_string, serialize_static_hash_string,
                     serialize_to_file_static_hash_string, offset_pointers_static_hash_string_with_plmr>;

// A nested pointer added to cjk_dtcinfo needs an entry here: without one it is neither counted nor
// serialized, and a rebuilt record would keep the unrelocated value copied from the image.
const image_field<cjk_dtcinfo> kInfoFields[] = {
    image_nested<cjk_dtcinfo>(offsetof(cjk_dtcinfo, tables), kTablesOps),
    image_nested<cjk_dtcinfo>(offsetof(cjk_dtcinfo, escapes), kEscapesOps),
};

// The rebuilt and in_region flags are not filled in, because they describe how a live copy was
// made; offset_pointers_cjk_dtcinfo_with_plmr sets them itself, and replaces count and owner too.
void fill_cjk_dtcinfo(cjk_dtcinfo *record, const cjk_dtcinfo *info)
{
    record->count = info->count;
    record->owner = info->owner;
}
const image_record_fill<cjk_dtcinfo> kInfoFill = {fill_cjk_dtcinfo};

// The callers rely on zeroed memory: with count 0, both flags 0 and escapes null, a half-built
// record can go to rm_cjk_dtcinfo.
cjk_dtcinfo *alloc_cjk_dtcinfo()
{
    auto *info = static_cast<cjk_dtcinfo *>(qv_alloc0(sizeof(cjk_dtcinfo)));
    return info;   // null after the allocator's own error
}

// The parts of a record, whoever made them: a rebuilt record owns only heap header copies.
void free_parts_cjk_dtcinfo(cjk_dtcinfo *info)
{
    // A rebuilt record's tables point into the image, so they need the release meant for relocated
    // tables; rm_cjk_langmaptab is for tables that were loaded or read.
    if (info->rebuilt) {
        rm_relocated_cjk_langmap_tab(info->tables);
        if (info->escapes != nullptr)
            free_static_hash_string(info->escapes);   // owner -1: the record only
    } else {
        rm_cjk_langmaptab(info->tables);
        if (info->escapes != nullptr)
            free_static_hash_string(info->escapes);
    }
    info->tables = nullptr;
    info->escapes = nullptr;
}

}  // namespace

cjk_dtcinfo *load_from_config_cjk_dtcinfo(const char *directory)
{
    cjk_dtcinfo *info = alloc_cjk_dtcinfo();
    if (info == nullptr)
        return nullptr;
    info->tables = load_cjk_langmaptab(directory);
    if (info->tables == nullptr) {
        // Nothing but the record exists yet, so freeing it alone is enough; later failures go
        // through rm_cjk_dtcinfo to free the tables as well.
        qv_free(info);
        return nullptr;
    }
    hash_string *hash = init_hash_string(CJK_ESCAPE_HASH_SIZE, 0);
    if (hash == nullptr) {
        rm_cjk_dtcinfo(info);
        return nullptr;
    }
    read_hash_escstr(hash, directory);   // a missing dictionary is reported and leaves it empty
    // The growable hash serves only to collect the strings. It is freed before the result is
    // tested, so that both outcomes release it.
    info->escapes = hash_string_to_static_hash_string(hash);
    free_hash_string(hash);
    if (info->escapes == nullptr) {
        rm_cjk_dtcinfo(info);
        return nullptr;
    }
    return info;
}

void rm_cjk_dtcinfo(cjk_dtcinfo *info)
{
    if (info == nullptr || info->in_region)
        return;   // a region's record goes with the region
    // Counts 0 and 1 both mean the last use: a record fresh from a directory or stream has count 0
    // and is freed by the first call, while one with count 2 drops to 1 and stays.
    if (info->count > 1) {
        info->count--;
        return;
    }
    free_parts_cjk_dtcinfo(info);
    qv_free(info);
}

// Stream layout (little-endian):
//   int32   type code      20398471
//   int32   version        1
//   record  language-map tables (write_cjk_langmap_tab)
//   int32   escape marker  1 present, 100000000 absent
//   record  escape dictionary (write_static_hash_string), when present
int write_cjk_dtcinfo(FILE *file, const cjk_dtcinfo *info)
{
    // Checked before the first write, so a record without tables leaves the stream unchanged.
    if (info == nullptr || info->tables == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "No CJK tables to write\n");
        return 0;
    }
    // Each part is written only if the one before succeeded. The marker tells the reader whether a
    // dictionary follows: without escapes the stream ends with 100000000.
    int ok = qv_write_int32_t(file, CJK_DTCINFO_TYPE) && qv_write_int32_t(file, CJK_DTCINFO_VERSION) &&
             write_cjk_langmap_tab(file, info->tables) &&
             qv_write_int32_t(file, info->escapes != nullptr ? 1 : CJK_DTCINFO_ABSENT);
    if (ok && info->escapes != nullptr)
        ok = write_static_hash_string(file, info->escapes);
    if (!ok)
        QV_RAISE(QV_ERR_ERROR, "Cannot write the CJK detection information\n");
    return ok;
}

cjk_dtcinfo *read_cjk_dtcinfo(FILE *file)
{
    int32_t type = 0;
    int32_t version = 0;
    if (!qv_try_read_int32_t(file, &type) || type != CJK_DTCINFO_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type\n");
        return nullptr;
    }
    if (!qv_try_read_int32_t(file, &version) || version != CJK_DTCINFO_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version\n");
        return nullptr;
    }
    cjk_dtcinfo *info = alloc_cjk_dtcinfo();
    if (info == nullptr)
        return nullptr;
    info->tables = read_cjk_langmap_tab(file);
    int32_t marker = 0;
    // A message is raised here only when the tables were read but the marker is cut off; null
    // tables return without a further one.
    if (info->tables == nullptr || !qv_try_read_int32_t(file, &marker)) {
        if (info->tables != nullptr)
            QV_RAISE(QV_ERR_ERROR, "Truncated CJK detection information\n");
        rm_cjk_dtcinfo(info);
        return nullptr;
    }
    // Only 100000000 means that no dictionary follows; then escapes stays null, which is a valid
    // record.
    if (marker != CJK_DTCINFO_ABSENT) {
        info->escapes = read_static_hash_string(file);
        if (info->escapes == nullptr) {
            rm_cjk_dtcinfo(info);
            return nullptr;
        }
    }
    return info;
}

uint64_t mem_cjk_dtcinfo(const cjk_dtcinfo *info)
{
    return mem_image_fields(info, kInfoFields);
}

uint64_t serialize_cjk_dtcinfo(void *buffer, const cjk_dtcinfo *info)
{
    return serialize_image_fields(buffer, info, kInfoFields, kInfoFill);
}

uint64_t serialize_to_file_cjk_dtcinfo(FILE *file, const cjk_dtcinfo *info)
{
    return serialize_to_file_image_fields(file, info, kInfoFields, kInfoFill);
}

cjk_dtcinfo *offset_pointers_cjk_dtcinfo_with_plmr(const cjk_dtcinfo *image, const image_extent *extent,
                                                   plmr *region)
{
    // The whole record must lie inside the extent before any byte of it is copied.
    if (!image_holds(extent, image, sizeof(cjk_dtcinfo), 8))
        return nullptr;
    auto *info = static_cast<cjk_dtcinfo *>(image_copy_alloc(region, 1, sizeof(cjk_dtcinfo)));
    if (info == nullptr)
        return nullptr;
    // The copy brings over the image's pointers, which are not usable until relocated, and its
    // bookkeeping values, which the next lines replace.
    std::memcpy(static_cast<void *>(info), image, sizeof(cjk_dtcinfo));
    info->owner = -1;
    info->count = 1;
    // Set before relocation, so that a failure halfway frees the parts as relocated ones.
    info->rebuilt = 1;
    info->in_region = 0;   // until relocation succeeds the record is freed as a heap one
    const bool heap = region == nullptr;
    if (!relocate_image_fields(extent, image, info, region, kInfoFields) || info->tables == nullptr) {
        if (info->tables == nullptr)
            image_corrupt(extent);   // an image always holds its tables
        // Only a heap copy is freed on failure; a copy made in a region stays there until the
        // region itself goes.
        if (heap)
            rm_cjk_dtcinfo(info);
        return nullptr;
    }
    // From here rm_cjk_dtcinfo ignores a region copy, whereas a heap copy, with count 1, is freed
    // by its first call.
    info->in_region = heap ? 0 : 1;
    return info;
}

// The encoding is stored before the checks, so the caller finds 18 there, with result 7, when the
// record, its tables or the text is null. A null escapes is passed on to get_lang as it is.
int32_t get_lang_encoding(int32_t *encoding, const d_ustring *units, const cjk_dtcinfo *info)
{
    *encoding = 18;
    if (info == nullptr || info->tables == nullptr || units == nullptr)
        return 7;
    return get_lang(encoding, units, info->tables, info->escapes, 0, nullptr);
}
