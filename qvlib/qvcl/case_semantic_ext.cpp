// case_semantic_ext: the record's life cycle, its binary form inside the holders' files, the
// lower-casing through the table's encoding, and the memory image (record, table, map).
#include "qvcl/case_semantic_ext.h"

#include <cstddef>
#include <cstring>

#include "qvcl/chmap.h"
#include "qvcl/chmap_convert.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/plmr.h"
#include "qvstd/qv_defs.h"
#include "qvstd/pup_exception.h"
#include "qvtkzo/accent_char.h"
#include "qvtkzo/case.h"

namespace {

// Lower-cases through the table's accented letters; without them the text is kept.
int lower_through_table(d_string *out, const char *text, const case_semantic *cs)
{
    // The text is still copied when there is no table, so out is filled in both cases and the
    // return value keeps one meaning for the caller.
    if (cs == nullptr || cs->table == nullptr)
        return strcpy_d_string(out, text);
    return tolower_all_brute_acc_char(out, text, cs->table);
}

// Adapter that gives case_image a function with a typed record argument. It passes region on
// unchanged, so the rebuilt table header comes from the same region as the record around it.
case_semantic *relocate_case(const case_semantic *image, const image_extent *extent, plmr *region)
{
    return offset_pointers_case_semantic_with_plmr(image, extent, region);
}

// Bundles sizing, writing and relocation of one part. The size function has to agree with both
// writers, because the place of the next part follows from it.
constexpr image_nested_ops case_image = nested_image_ops<case_semantic, mem_case_semantic, serialize_case_semantic,
                                                         serialize_to_file_case_semantic, relocate_case>;
constexpr image_nested_ops map_image =
    nested_image_ops<chmap, mem_chmap, serialize_chmap, serialize_to_file_chmap, offset_pointers_chmap_with_plmr>;

// One array drives mem, both serializers and the relocation, so the four cannot disagree on which
// pointers are parts. Its order is the order of the parts in the image; changing it changes the
// image layout.
const image_field<case_semantic_ext> image_fields[] = {
    image_nested<case_semantic_ext>(offsetof(case_semantic_ext, cs), case_image),
    image_nested<case_semantic_ext>(offsetof(case_semantic_ext, map), map_image),
};

// Copies the plain values only. cs and map are covered by image_fields, and own_region is left out
// because a pool's address means nothing inside an image.
void fill_record(case_semantic_ext *record, const case_semantic_ext *ext)
{
    record->count = ext->count;
    record->owner = ext->owner;
    record->table_encoding = ext->table_encoding;
    record->text_encoding = ext->text_encoding;
}

}  // namespace

// ---------------------------------------------------------------- life cycle

case_semantic_ext *init_case_semantic_ext()
{
    return static_cast<case_semantic_ext *>(qv_alloc0(sizeof(case_semantic_ext)));
}

case_semantic_ext *build_case_semantic_ext(case_semantic *cs, chmap *map, int32_t table_encoding,
                                           int32_t text_encoding)
{
    case_semantic_ext *ext = init_case_semantic_ext();
    if (ext == nullptr)
        return nullptr;
    ext->cs = cs;
    ext->map = map;
    ext->table_encoding = table_encoding;
    ext->text_encoding = text_encoding;
    // The counts go up only after the record exists, so a failed allocation leaves the caller's cs
    // and map as they were.
    if (cs != nullptr)
        cs->count++;
    if (map != nullptr)
        map->top.count++;
    return ext;
}

void rm_case_semantic_ext(case_semantic_ext *ext, int32_t owner)
{
    if (ext == nullptr || owner != ext->owner)
        return;
    // The header itself was allocated from the pool, so ext must not be touched after this call.
    // own_region is null when the caller supplied the region, which then stays the caller's to
    // release.
    if (ext->owner == -1) {
        // Over an image every part lies in the pool (or in the caller's region).
        free_plmr(ext->own_region);
        return;
    }
    // Counts 0 and 1 both mean the last use: a record fresh from init_case_semantic_ext has count
    // 0 and is freed by the first release. With count 2 the first call lowers it to 1 and the
    // second frees.
    if (ext->count > 1) {
        ext->count--;
        return;
    }
    // The parts are released with the same owner value as the record, so they must carry that
    // owner too; each gives back the one use taken when the record was built or read.
    rm_case_semantic(ext->cs, owner);
    rm_chmap(ext->map, owner);
    qv_free(ext);
}

// ---------------------------------------------------------------- files

int write_case_semantic_ext(FILE *file, const case_semantic_ext *ext)
{
    if (ext == nullptr)
        return 0;
    // Checked before the first byte goes out, so a record lacking a part leaves nothing in the
    // stream. If both are absent, the case semantics are the ones named.
    const char *missing = ext->cs == nullptr ? "case semantics" : ext->map == nullptr ? "character map" : nullptr;
    if (missing != nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Case folding without its %s: not written", missing);
        return 0;
    }
    // The chain stops at the first failed write, and its order is the file format:
    // read_case_semantic_ext takes the fields back in exactly this sequence.
    return qv_write_int32_t(file, CASE_SEMANTIC_EXT_TYPE) && qv_write_int32_t(file, CASE_SEMANTIC_EXT_VERSION) &&
           write_case_semantic(file, ext->cs) && qv_write_int32_t(file, ext->table_encoding) &&
           qv_write_int32_t(file, ext->text_encoding) && write_chmap(file, ext->map);
}

case_semantic_ext *read_case_semantic_ext(FILE *file)
{
    int32_t type = 0, version = 0;
    if (!qv_try_read_int32_t(file, &type) || type != CASE_SEMANTIC_EXT_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "%s", "Incorrect file type");
        return nullptr;
    }
    if (!qv_try_read_int32_t(file, &version) || version != CASE_SEMANTIC_EXT_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "%s", "Unknown version");
        return nullptr;
    }
    case_semantic_ext *ext = init_case_semantic_ext();
    if (ext == nullptr)
        return nullptr;
    // From here on failures only clear ok, so that the single exit below can release whatever has
    // been read so far.
    bool ok = (ext->cs = read_case_semantic(file)) != nullptr;
    // Takes the record's use of the table, as build_case_semantic_ext does, so that
    // rm_case_semantic_ext can treat built and read records alike.
    if (ok)
        ext->cs->count++;
    if (ok && (!qv_try_read_int32_t(file, &ext->table_encoding) || !qv_try_read_int32_t(file, &ext->text_encoding))) {
        QV_RAISE(QV_ERR_ERROR, "%s", "Corrupt case folding: the stream ends before the encodings");
        ok = false;
    }
    if (ok && (ext->map = read_chmap(file)) != nullptr)
        ext->map->top.count++;
    if (!ok || ext->map == nullptr) {
        // Owner 0 matches the zero-filled record, so this frees it together with the table if that
        // had already been read.
        rm_case_semantic_ext(ext, 0);
        return nullptr;
    }
    return ext;
}

case_semantic_ext *load_case_semantic_ext(const char *path)
{
    FILE *file = path != nullptr ? fopen(path, "rb") : nullptr;
    if (file == nullptr)
        return nullptr;
    case_semantic_ext *ext = read_case_semantic_ext(file);
    fclose(file);
    return ext;
}

// ---------------------------------------------------------------- lower-casing

int tolower_enc_case_semantic_ext(d_string *out, const char *text, int32_t encoding, const case_semantic_ext *ext,
                                  d_string *scratch)
{
    if (out == nullptr || text == nullptr || ext == nullptr)
        return 0;
    // Equal encodings need neither map nor scratch, so both may be null on this path.
    if (ext->table_encoding == ext->text_encoding)
        return lower_through_table(out, text, ext->cs);
    // map_chmap takes the target encoding before the source one: here from encoding into the
    // table's, and below with the two swapped for the way back.
    if (scratch == nullptr || !map_chmap(out, text, ext->table_encoding, encoding, ext->map))
        return 0;
    // out is the input of this step and scratch its result, so the two must be different strings.
    if (!lower_through_table(scratch, get_buff_d_string(out), ext->cs))
        return 0;
    if (!map_chmap(out, get_buff_d_string(scratch), encoding, ext->table_encoding, ext->map)) {
        QV_RAISE(QV_ERR_ERROR, "%s", "unable to map back");
        return 0;
    }
    return 1;
}

int tolower_case_semantic_ext(d_string *out, const char *text, const case_semantic_ext *ext, d_string *scratch)
{
    return ext == nullptr ? 0 : tolower_enc_case_semantic_ext(out, text, ext->text_encoding, ext, scratch);
}

// ---------------------------------------------------------------- memory image

uint64_t mem_case_semantic_ext(const case_semantic_ext *ext)
{
    return ext == nullptr ? 0 : mem_image_fields(ext, image_fields);
}

uint64_t serialize_case_semantic_ext(void *buffer, const case_semantic_ext *ext)
{
    if (buffer == nullptr || ext == nullptr)
        return 0;
    return serialize_image_fields(buffer, ext, image_fields, {fill_record});
}

uint64_t serialize_to_file_case_semantic_ext(FILE *file, const case_semantic_ext *ext)
{
    if (file == nullptr || ext == nullptr)
        return 0;
    return serialize_to_file_image_fields(file, ext, image_fields, {fill_record});
}

case_semantic_ext *offset_pointers_case_semantic_ext_with_plmr(const void *image, const image_extent *extent,
                                                               plmr *region)
{
    plmr *pool = region != nullptr ? region : init_plmr(MMAP_IMAGE_REGION_BLOCK);
    if (pool == nullptr)
        return nullptr;
    // Relocation fills a local record first, and the pool gives room for the header only once
    // every part has been accepted.
    case_semantic_ext record{};
    const auto *stored = static_cast<const case_semantic_ext *>(image);
    bool ok = relocate_image_record(extent, stored, &record, pool, image_fields) != 0;
    case_semantic_ext *ext = nullptr;
    if (ok && (ext = static_cast<case_semantic_ext *>(plmr_alloc(pool, sizeof(case_semantic_ext)))) != nullptr) {
        *ext = record;
        // These three replace whatever the image stored. Owner -1 is what later sends
        // rm_case_semantic_ext to the pool instead of to the parts.
        ext->count = 0;
        ext->owner = -1;
        ext->own_region = region != nullptr ? nullptr : pool;
    }
    // Only a pool made here is freed. In a caller's region, the pieces of a failed relocation stay
    // until the caller releases that region.
    if (ext == nullptr && region == nullptr)
        free_plmr(pool);   // what relocation made lies there
    return ext;
}

case_semantic_ext *offset_pointers_case_semantic_ext(const void *image, const image_extent *extent)
{
    return offset_pointers_case_semantic_ext_with_plmr(image, extent, nullptr);
}
