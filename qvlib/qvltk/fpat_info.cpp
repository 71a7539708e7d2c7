// Information tables of the phrase matcher.
#include "qvltk/fpat_info.h"

#include "qvltk/fpat.h"
#include "qvmemd/mem.h"
#include "qvstd/qv_defs.h"
#include "qvzp/bit_vector.h"
#include "qvzp/hf_ascii.h"

fpat_info *init_fpat_info()
{
    auto *table = static_cast<fpat_info *>(qv_alloc0(sizeof(fpat_info)));
    if (table != nullptr)
        table->compressed = 1;
    return table;
}

void rm_fpat_info(fpat_info *table, int32_t owner)
{
    if (table == nullptr || owner != table->owner)
        return;
    if (table->count >= 2) {
        table->count--;
        return;
    }
    qv_free(table->num_infos);
    qv_free(table->string_offsets);
    free_bit_vector(table->bits);
    free_hf_ascii(table->code);
    qv_free(table->strings);
    qv_free(table);
}

int32_t version_for_date_fpat_info(uint32_t) { return 3; }
int write_fpat_info(FILE *, const fpat_info *) { return 0; }
fpat_info *read_fpat_info(FILE *) { return nullptr; }
int get_info_fpat_info(d_string *, uint32_t, const fpat_info *) { return 0; }
int32_t get_num_info_fpat_info(uint32_t, const fpat_info *) { return static_cast<int32_t>(QV_NONE); }
int has_string_info_fpat(const fpat *) { return 0; }
int has_num_info_fpat(const fpat *) { return 0; }
int get_info_fpat(d_string *, uint32_t, const fpat *) { return 0; }
int32_t get_num_info_fpat(uint32_t, const fpat *) { return static_cast<int32_t>(QV_NONE); }
fpat_info *build_from_fs_fpat_info_actual(const char *, fso *, int, int, int) { return nullptr; }
fpat_info *build_from_fs_fpat_info(const char *, fso *, int, int) { return nullptr; }
fpat_info *build_from_fs_fpat_info_insensitive(const char *, fso *, int, int) { return nullptr; }
fpat_info *build_dicnum_from_fs_fpat_info_actual(const char *, fso *, int, int, int) { return nullptr; }
fpat_info *build_dicnum_from_fs_fpat_info(const char *, fso *, int) { return nullptr; }
fpat_info *build_dicnum_from_fs_fpat_info_insensitive(const char *, fso *, int) { return nullptr; }
uint64_t mem_fpat_info(const fpat_info *) { return 0; }
uint64_t serialize_fpat_info(void *, const fpat_info *) { return 0; }
uint64_t serialize_to_file_fpat_info(FILE *, const fpat_info *) { return 0; }
fpat_info *offset_pointers_fpat_info_with_plmr(const fpat_info *, const image_extent *, plmr *) { return nullptr; }
fpat_info *offset_pointers_fpat_info(const fpat_info *, const image_extent *) { return nullptr; }
