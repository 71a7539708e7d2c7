// The CJK detection information: its construction from a table directory, its stream
// form, its memory images and the detection over it.
#include "qvcjk/cjkencoding/cjk_dtcinfo.h"

#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_ustring.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvuni/ucs2.h"
#include "zade/hash_string.h"
#include "zade/japanese_encoding/cjk_detect.h"
#include "zade/japanese_encoding/cjklang.h"
#include "zade/static_hash_string.h"
#include "zade/static_hash_string_io.h"

namespace {

// Errors of the body reader carry the module's source path and the reader's name.
constexpr char kModule[] = "qvcjk/cjkencoding/cjkencoding";
constexpr char kReader[] = "read_cjk_dtcinfo";

// Binds the four image operations of the language-map tables under one constant, so the generic
// image code can size, write and relocate them without knowing their type.
constexpr image_nested_ops kTablesOps =
    nested_image_ops<cjk_langmap_tab, mem_cjk_langmap_tab, serialize_cjk_langmap_tab,
                     serialize_to_file_cjk_langmap_tab, offset_pointers_cjk_langmap_tab_with_plmr>;
constexpr image_nested_ops kEscapesOps =
    nested_image_ops<static_hash_string, mem_static_hash_string, serialize_static_hash_string,
                     serialize_to_file_static_hash_string, offset_pointers_static_hash_string_with_plmr>;

// Sizing, both serializers and relocation walk this one array, which is what keeps their layouts
// in step. Its order is the order of the parts in the image, tables before dictionary, so swapping
// the entries changes the image format.
const image_field<cjk_dtcinfo> kInfoFields[] = {
    image_nested<cjk_dtcinfo>(offsetof(cjk_dtcinfo, tables), kTablesOps),
    image_nested<cjk_dtcinfo>(offsetof(cjk_dtcinfo, escapes), kEscapesOps),
};

// The image's header word is zero whatever record it was made from.
void fill_cjk_dtcinfo(cjk_dtcinfo *, const cjk_dtcinfo *) {}
// The hook stores nothing, so header and in_region are zero in the image even when the source
// record holds -1 and 1. offset_pointers_cjk_dtcinfo_with_plmr refuses an image where either is
// nonzero.
const image_record_fill<cjk_dtcinfo> kInfoFill = {fill_cjk_dtcinfo};

cjk_dtcinfo *alloc_cjk_dtcinfo()
{
    return static_cast<cjk_dtcinfo *>(qv_alloc0(sizeof(cjk_dtcinfo)));   // null after the allocator's error
}

// The parts of a record, whoever made them: a rebuilt record owns only heap header copies.
void free_parts_cjk_dtcinfo(cjk_dtcinfo *info)
{
    // header alone decides how the tables are released, so it must be set before a record can
    // reach this point: zeroed allocation gives 0 for a built or read record, and relocation
    // stores -1 first thing after its copy.
    if (info->header == -1)
        rm_relocated_cjk_langmap_tab(info->tables);
    else
        rm_cjk_langmaptab(info->tables);
    if (info->escapes != nullptr)
        free_static_hash_string(info->escapes);   // a rebuilt one: owner -1, the record only
    info->tables = nullptr;
    info->escapes = nullptr;
}

// Gives write_cjk_dtcinfo a dictionary to store for a record without one, since read_cjk_dtcinfo
// expects one in each body. The caller owns the result and frees it.
static_hash_string *empty_static_hash_string()
{
    hash_string *hash = init_hash_string(CJK_ESCAPE_HASH_SIZE, 0);
    if (hash == nullptr)
        return nullptr;
    static_hash_string *frozen = hash_string_to_static_hash_string(hash);
    free_hash_string(hash);
    return frozen;
}

}  // namespace

cjk_dtcinfo *load_from_config_cjk_dtcinfo(const char *directory)
{
    cjk_dtcinfo *info = alloc_cjk_dtcinfo();
    if (info == nullptr)
        return nullptr;
    info->tables = load_cjk_langmaptab(directory);
    if (info->tables == nullptr) {
        // Only the bare record exists at this point, so it is freed directly. Later failures have
        // tables to release and go through rm_cjk_dtcinfo.
        qv_free(info);
        return nullptr;
    }
    hash_string *hash = init_hash_string(CJK_ESCAPE_HASH_SIZE, 0);
    if (hash == nullptr) {
        rm_cjk_dtcinfo(info);
        return nullptr;
    }
    read_hash_escstr(hash, directory);   // a missing dictionary is reported and leaves it empty
    // The frozen dictionary stands apart from the growing one it is made from, which is why hash
    // can be freed at once, whether or not the conversion succeeded.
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
    free_parts_cjk_dtcinfo(info);
    qv_free(info);
}

// Body layout (little-endian):
//   int32   type code      239873
//   int32   version        1
//   record  language-map tables (write_cjk_langmap_tab)
//   record  escape dictionary (write_static_hash_string)
int write_cjk_dtcinfo(FILE *file, const cjk_dtcinfo *info)
{
    if (info == nullptr || info->tables == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "No CJK tables to write\n");
        return 0;
    }
    static_hash_string *empty = nullptr;
    const static_hash_string *escapes = info->escapes;
    // empty is set only when the record has no dictionary of its own, so the release below touches
    // the temporary and never the caller's dictionary.
    if (escapes == nullptr && (escapes = empty = empty_static_hash_string()) == nullptr)
        return 0;
    // The chain stops at the first failed write and takes nothing back, so a 0 result can leave a
    // partial body in the file. The order must match read_cjk_dtcinfo.
    const int ok = qv_write_int32_t(file, CJK_DTCINFO_TYPE) && qv_write_int32_t(file, CJK_DTCINFO_VERSION) &&
                   write_cjk_langmap_tab(file, info->tables) && write_static_hash_string(file, escapes);
    if (empty != nullptr)
        free_static_hash_string(empty);
    if (!ok)
        QV_RAISE(QV_ERR_ERROR, "Cannot write the CJK detection information\n");
    return ok;
}

cjk_dtcinfo *read_cjk_dtcinfo(FILE *file)
{
    int32_t type = 0;
    int32_t version = 0;
    // A short read and a wrong code share one message. The record is allocated only after both
    // words pass, so these early returns have nothing to free.
    if (!qv_try_read_int32_t(file, &type) || type != CJK_DTCINFO_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "[%s,%d,%s] error 0.\nIncorrect file type\n", kModule, __LINE__, kReader);
        return nullptr;
    }
    if (!qv_try_read_int32_t(file, &version) || version != CJK_DTCINFO_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "[%s,%d,%s] error 0.\nUnknown version\n", kModule, __LINE__, kReader);
        return nullptr;
    }
    cjk_dtcinfo *info = alloc_cjk_dtcinfo();
    if (info == nullptr)
        return nullptr;
    if ((info->tables = read_cjk_langmap_tab(file)) == nullptr) {
        rm_cjk_dtcinfo(info);
        return nullptr;
    }
    // A null here is a failure and never an absent dictionary, because the writer stores an empty
    // one in that case.
    if ((info->escapes = read_static_hash_string(file)) == nullptr) {
        rm_cjk_dtcinfo(info);
        return nullptr;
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
    // Bounds and alignment are checked before any field of the image is read, since the next test
    // already dereferences it.
    if (!image_holds(extent, image, sizeof(cjk_dtcinfo), 8))
        return nullptr;
    if (image->header != 0 || image->in_region != 0 || image->tables == nullptr) {
        image_corrupt(extent);   // images are written with a zero header and always hold tables
        return nullptr;
    }
    auto *info = static_cast<cjk_dtcinfo *>(image_copy_alloc(region, 1, sizeof(cjk_dtcinfo)));
    if (info == nullptr)
        return nullptr;
    // The copied pointer fields still hold what the image stored and must not be followed until
    // relocate_image_fields has rewritten them in the copy. The image itself stays unchanged.
    std::memcpy(static_cast<void *>(info), image, sizeof(cjk_dtcinfo));
    info->header = -1;
    info->in_region = 0;   // until relocation succeeds the record is freed as a heap one
    const bool heap = region == nullptr;
    // tables is tested again because the check on the image saw only the stored value, while this
    // one sees the relocated pointer. On failure a region's record is simply left to its region.
    if (!relocate_image_fields(extent, image, info, region, kInfoFields) || info->tables == nullptr) {
        if (heap)
            rm_cjk_dtcinfo(info);
        return nullptr;
    }
    info->in_region = heap ? 0 : 1;
    return info;
}

cjk_dtcinfo *offset_pointers_cjk_dtcinfo(const cjk_dtcinfo *image, const image_extent *extent)
{
    return offset_pointers_cjk_dtcinfo_with_plmr(image, extent, nullptr);
}

int32_t get_lang_encoding(int32_t *encoding, const d_ustring *units, const cjk_dtcinfo *info)
{
    *encoding = 18;
    // A null escapes is let through and handed to get_lang as it is; only missing tables or text
    // end the call here.
    if (info == nullptr || info->tables == nullptr || units == nullptr)
        return 7;
    return get_lang(encoding, units, info->tables, info->escapes, 0, nullptr);
}

int get_d_ustring_from_file(d_ustring *out, FILE *file, int32_t *byte_order)
{
    clear_d_ustring(out);
    const int first = fgetc(file);
    // A leading 0 byte fails, while an empty file succeeds with an empty out. Later on, a 0 byte
    // just ends 8-bit text.
    if (first == 0)
        return 0;
    if (first == EOF)
        return 1;
    const int second = fgetc(file);
    // Both bytes of the mark are consumed by now, so getunic starts at the first real character.
    // For example, FF FE gives order 1 and FE FF gives order 0.
    if ((first == 0xFE && second == 0xFF) || (first == 0xFF && second == 0xFE)) {
        int order = first == 0xFF ? 1 : 0;
        // getunic receives the address of order, so byte_order is stored only after the loop, with
        // the final value. If out cannot grow, *byte_order keeps its old value.
        for (uint16_t unit = getunic(file, &order); unit != UCS2_END_OF_STREAM; unit = getunic(file, &order))
            if (!d_ustring_add_char(out, unit))
                return 0;
        *byte_order = order;
        return 1;
    }
    if (!d_ustring_add_char(out, static_cast<uint16_t>(first)))
        return 0;
    // The second byte was already read while looking for a mark, so the loop starts from it. Bytes
    // 41 42 00 43 give the units 0x41 and 0x42 and stop. byte is an int, which keeps a 0xFF
    // character apart from EOF.
    for (int byte = second; byte != EOF && byte != 0; byte = fgetc(file))
        if (!d_ustring_add_char(out, static_cast<uint16_t>(byte)))
            return 0;
    return 1;
}
