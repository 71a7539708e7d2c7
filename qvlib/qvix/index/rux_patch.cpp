// The patch record and its file P.pch.
#include "qvix/index/rux_patch.h"

#include <cstring>

#include "qvix/index/rux.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/hash_string.h"
#include "zade/hash_string_io.h"

namespace {

constexpr uint32_t PATCH_URL_BUCKETS = 100;
const char corrupt_patch[] = "Truncated or corrupt patch file";

// Frees what the record holds, leaving it zeroed.
void clear_parts(rux_patch *patch)
{
    free_hash_string(patch->deleted_set);
    rm_d_strings(patch->deleted_list, 0);
    qv_free(patch->term_states);
    free_dl_tab(patch->term_starts);
    free_dl_tab(patch->doc_lists);
    free_dl_tab(patch->vdoc_starts);
    free_dl_tab(patch->bool_lists);
    std::memset(patch, 0, sizeof *patch);
}

// A list table whose entry 0 is QV_NONE, so that a start of 0 reads as an empty list.
dl_tab *init_list_table()
{
    dl_tab *table = init_dl_tab(1);
    if (table != nullptr && set_at_dl_tab(table, 0, static_cast<int32_t>(QV_NONE)) == nullptr) {
        free_dl_tab(table);
        return nullptr;
    }
    return table;
}

// count values of the table; slots past its size are 0.
int write_table(FILE *file, const dl_tab *table, uint32_t count)
{
    if (!qv_write_int32_t(file, static_cast<int32_t>(count)))
        return 0;
    const uint32_t stored = table == nullptr ? 0 : (count < table->size ? count : table->size);
    if (stored > 0 && qv_write_int32_array(file, table->values, stored) != stored)
        return 0;
    for (uint32_t i = stored; i < count; i++)
        if (!qv_write_int32_t(file, 0))
            return 0;
    return 1;
}

// Reads a count and that many values into a new table (at least one slot); null when the
// stream cannot hold them.
dl_tab *read_table(FILE *file, uint32_t *count)
{
    int32_t word = 0;
    if (!qv_try_read_int32_t(file, &word))
        return nullptr;
    *count = static_cast<uint32_t>(word);
    if (!qv_check_remaining_bytes(file, 4ULL * *count, "patch file"))
        return nullptr;
    dl_tab *table = init_dl_tab(*count);
    if (table == nullptr)
        return nullptr;
    if (qv_read_int32_array(file, table->values, *count) != *count) {
        free_dl_tab(table);
        return nullptr;
    }
    return table;
}

// A list table read back must open with QV_NONE (a start of 0 is an empty list) and end
// with it (every run ends inside the table); every start must point inside it.
bool lists_sound(const dl_tab *lists, uint32_t nb_lists, const dl_tab *starts, uint32_t nb_starts)
{
    const int32_t none = static_cast<int32_t>(QV_NONE);
    if (nb_lists == 0 || lists->values[0] != none || lists->values[nb_lists - 1] != none)
        return false;
    for (uint32_t i = 0; i < nb_starts; i++)
        if (starts->values[i] < 0 || static_cast<uint32_t>(starts->values[i]) >= nb_lists)
            return false;
    return true;
}

}  // namespace

rux_patch *init_rux_patch()
{
    auto *patch = static_cast<rux_patch *>(qv_alloc0(sizeof(rux_patch)));
    if (patch == nullptr)
        return nullptr;
    patch->deleted_set = init_hash_string(PATCH_URL_BUCKETS, 0);
    patch->deleted_list = init_d_strings(100);
    patch->term_starts = init_dl_tab(1);
    patch->doc_lists = init_list_table();
    patch->vdoc_starts = init_dl_tab(1);
    patch->bool_lists = init_list_table();
    if (patch->deleted_set == nullptr || patch->deleted_list == nullptr || patch->term_starts == nullptr ||
        patch->doc_lists == nullptr || patch->vdoc_starts == nullptr || patch->bool_lists == nullptr) {
        rm_rux_patch(patch, 0);
        return nullptr;
    }
    // Entry 0 of each list table is a real entry of the stored lists.
    patch->nb_doc_lists = 1;
    patch->nb_bool_lists = 1;
    return patch;
}

void rm_rux_patch(rux_patch *patch, int32_t owner)
{
    (void)owner;   // the patch has one holder, its index
    if (patch == nullptr)
        return;
    clear_parts(patch);
    qv_free(patch);
}

int copy_rux_patch(rux_patch *target, const rux_patch *source)
{
    rux_patch copy{};
    // Same bucket count, so the copy hashes its URLs as the source does.
    copy.deleted_set = init_hash_string(source->deleted_set->nb_buckets, 0);
    if (copy.deleted_set != nullptr && copy_hash_string_2(copy.deleted_set, source->deleted_set) == HASH_STRING_ADD_FAILED) {
        free_hash_string(copy.deleted_set);
        copy.deleted_set = nullptr;
    }
    copy.deleted_list = clone_d_strings(source->deleted_list);
    copy.nb_deleted = source->nb_deleted;
    copy.nb_term_states = source->nb_term_states;
    if (source->nb_term_states > 0) {
        copy.term_states = static_cast<unsigned char *>(qv_alloc(source->nb_term_states));
        if (copy.term_states != nullptr)
            std::memcpy(copy.term_states, source->term_states, source->nb_term_states);
    }
    copy.term_starts = clone_dl_tab(source->term_starts);
    copy.nb_term_starts = source->nb_term_starts;
    copy.doc_lists = clone_dl_tab(source->doc_lists);
    copy.nb_doc_lists = source->nb_doc_lists;
    copy.vdoc_starts = clone_dl_tab(source->vdoc_starts);
    copy.nb_vdoc_starts = source->nb_vdoc_starts;
    copy.bool_lists = clone_dl_tab(source->bool_lists);
    copy.nb_bool_lists = source->nb_bool_lists;
    if (copy.deleted_set == nullptr || copy.deleted_list == nullptr ||
        (copy.nb_term_states > 0 && copy.term_states == nullptr) || copy.term_starts == nullptr ||
        copy.doc_lists == nullptr || copy.vdoc_starts == nullptr || copy.bool_lists == nullptr) {
        clear_parts(&copy);
        return 0;
    }
    clear_parts(target);
    *target = copy;
    return 1;
}

unsigned char get_term_state_rux_patch(const rux_patch *patch, uint32_t term)
{
    return term < patch->nb_term_states ? patch->term_states[term] : RUX_PATCH_UNCHANGED;
}

int is_deleted_url_rux_patch(const rux_patch *patch, const char *url)
{
    return patch->nb_deleted > 0 && get_info_hash_string(url, patch->deleted_set) != QV_NONE;
}

// File layout (little-endian, no header):
//   the deleted-URL set (hash_string stream)
//   int32   deleted-URL count
//   the deleted-URL list (d_strings record)
//   uint32  S, then S bytes of term states
//   uint32  count, then count int32 term-list starts
//   uint32  count, then count int32 document-list entries
//   uint32  count, then count int32 virtual-document list starts
//   uint32  count, then count int32 Boolean-term list entries
int write_rux_patch(FILE *file, const rux_patch *patch)
{
    return write_hash_string(file, patch->deleted_set) && qv_write_int32_t(file, patch->nb_deleted) &&
        write_d_strings(file, patch->deleted_list) &&
        qv_write_int32_t(file, static_cast<int32_t>(patch->nb_term_states)) &&
        (patch->nb_term_states == 0 ||
         std::fwrite(patch->term_states, 1, patch->nb_term_states, file) == patch->nb_term_states) &&
        write_table(file, patch->term_starts, patch->nb_term_starts) &&
        write_table(file, patch->doc_lists, patch->nb_doc_lists) &&
        write_table(file, patch->vdoc_starts, patch->nb_vdoc_starts) &&
        write_table(file, patch->bool_lists, patch->nb_bool_lists);
}

int save_rux_patch(const rux_patch *patch, const char *path)
{
    FILE *file = std::fopen(path, "wb");
    if (file == nullptr)
        return 0;
    const int written = write_rux_patch(file, patch);
    const int closed = p_fclose_rux(file) == 0;
    return written && closed;
}

rux_patch *read_rux_patch(FILE *file)
{
    auto *patch = static_cast<rux_patch *>(qv_alloc0(sizeof(rux_patch)));
    if (patch == nullptr)
        return nullptr;
    int32_t word = 0;
    bool sound = (patch->deleted_set = read_hash_string(file)) != nullptr &&
        qv_try_read_int32_t(file, &patch->nb_deleted) && patch->nb_deleted >= 0 &&
        (patch->deleted_list = read_d_strings(nullptr, file)) != nullptr &&
        static_cast<uint32_t>(patch->nb_deleted) <= get_nb_strings_d_strings(patch->deleted_list) &&
        qv_try_read_int32_t(file, &word);
    if (sound) {
        patch->nb_term_states = static_cast<uint32_t>(word);
        sound = qv_check_remaining_bytes(file, patch->nb_term_states, "patch file");
    }
    if (sound && patch->nb_term_states > 0) {
        patch->term_states = static_cast<unsigned char *>(qv_alloc(patch->nb_term_states));
        sound = patch->term_states != nullptr &&
            std::fread(patch->term_states, 1, patch->nb_term_states, file) == patch->nb_term_states;
    }
    sound = sound && (patch->term_starts = read_table(file, &patch->nb_term_starts)) != nullptr &&
        (patch->doc_lists = read_table(file, &patch->nb_doc_lists)) != nullptr &&
        (patch->vdoc_starts = read_table(file, &patch->nb_vdoc_starts)) != nullptr &&
        (patch->bool_lists = read_table(file, &patch->nb_bool_lists)) != nullptr &&
        lists_sound(patch->doc_lists, patch->nb_doc_lists, patch->term_starts, patch->nb_term_starts) &&
        lists_sound(patch->bool_lists, patch->nb_bool_lists, patch->vdoc_starts, patch->nb_vdoc_starts);
    if (!sound) {
        QV_RAISE(QV_ERR_ERROR, corrupt_patch);
        rm_rux_patch(patch, 0);
        return nullptr;
    }
    return patch;
}

rux_patch *load_rux_patch(const char *path)
{
    FILE *file = std::fopen(path, "rb");
    if (file == nullptr)
        return nullptr;
    rux_patch *patch = read_rux_patch(file);
    p_fclose_rux(file);
    return patch;
}
