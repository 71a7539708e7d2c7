// Building the Korean dictionary by groups: every list sorted and grouped in a private
// working directory, each distinct path made once into an automaton and an info table that
// every place naming it shares.
#include <cstring>

#include "qvfs/core/fso.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvmemd/mem.h"
#include "qvmrph/mdic_o/korean_mdic.h"
#include "qvmrph/mdic_o/seg_mdic_build.h"
#include "qvstd/d2_strings.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/temp_files.h"
#include "zade/hash_string.h"

namespace {

constexpr uint32_t PATH_INDEX_HINT = 100;

fso *directly_indexed(fso *f)
{
    if (f == nullptr)
        return nullptr;
    fso *compiled = at_l13_fso_to_at_dir_13_fso(f);
    if (compiled == nullptr)
        return f;   // no memory for the compiled form: the walkable original stays
    rm_fsobject(f);
    return compiled;
}

// The distinct dictionary of path: its number, made from the grouped files on first sight.
// QV_NONE after the error raised.
uint32_t dictionary_of(korean_mdic *d, hash_string *paths, uint32_t *capacity, const char *path,
                       const d_string *word_path, const d_string *info_path)
{
    const uint32_t known = get_info_hash_string(path, paths);
    if (known != QV_NONE)
        return known;
    if (d->nb_dics == *capacity) {
        const uint32_t room = *capacity == 0 ? 8 : 2 * *capacity;
        auto *fsos = static_cast<fso **>(qv_realloc(d->dic_fsos, uint64_t{room} * sizeof(fso *)));
        if (fsos == nullptr)
            return QV_NONE;
        d->dic_fsos = fsos;
        auto *infos = static_cast<d_strings **>(qv_realloc(d->dic_infos, uint64_t{room} * sizeof(d_strings *)));
        if (infos == nullptr)
            return QV_NONE;
        d->dic_infos = infos;
        *capacity = room;
    }
    fso *f = directly_indexed(build_fso_mdic_o(get_buff_d_string(word_path), 1));
    if (f == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot build the word automaton\n", path);
        return QV_NONE;
    }
    d_strings *infos = build_info_mdic_o(get_buff_d_string(info_path));
    if (infos == nullptr) {
        rm_fsobject(f);
        return QV_NONE;
    }
    const uint32_t id = d->nb_dics;
    d->dic_fsos[id] = f;
    d->dic_infos[id] = infos;
    d->nb_dics++;
    if (add_elt_hash_string(paths, path, id) == HASH_STRING_ADD_FAILED)
        return QV_NONE;
    return id;
}

bool build_groups(korean_mdic *d, const d2_strings *lists, const dl_tab *sizes, uint32_t nb_groups, const char *work)
{
    hash_string *paths = init_hash_string(PATH_INDEX_HINT, 0);
    d_string *word_path = init_d_string(256);
    d_string *info_path = init_d_string(256);
    d->group_sizes = static_cast<uint32_t *>(qv_alloc0(uint64_t{nb_groups} * sizeof(uint32_t) + 1));
    d->group_ids = static_cast<uint32_t **>(qv_alloc0(uint64_t{nb_groups} * sizeof(uint32_t *) + 1));
    bool ok = paths != nullptr && word_path != nullptr && info_path != nullptr && d->group_sizes != nullptr &&
              d->group_ids != nullptr;
    if (ok)
        d->nb_groups = nb_groups;
    uint32_t capacity = 0;
    uint32_t serial = 0;   // names the work files: never the caller's path
    for (uint32_t g = 0; ok && g < nb_groups; g++) {
        const int32_t stored_size = get_at_dl_tab(sizes, g);
        const uint32_t size = stored_size > 0 ? static_cast<uint32_t>(stored_size) : 0;
        d->group_ids[g] = static_cast<uint32_t *>(qv_alloc0(uint64_t{size} * sizeof(uint32_t) + 1));
        if (d->group_ids[g] == nullptr) {
            ok = false;
            break;
        }
        for (uint32_t p = 0; ok && p < size; p++) {
            const char *path = get_at_d2_strings(lists, g, p);
            if (path == nullptr || *path == '\0') {
                QV_RAISE(QV_ERR_ERROR, "Group %u of the Korean dictionary has no list at position %u.\n", g, p);
                ok = false;
                break;
            }
            // A path met again is grouped again (its format errors show again) but reuses its
            // dictionary.
            ok = sort_group_mdic_o(path, work, serial++, 0, 1, word_path, info_path) != 0;
            const uint32_t id = ok ? dictionary_of(d, paths, &capacity, path, word_path, info_path) : QV_NONE;
            ok = ok && id != QV_NONE;
            if (ok) {
                d->group_ids[g][p] = id;
                d->group_sizes[g] = p + 1;
            }
        }
    }
    free_hash_string(paths);
    free_d_string(word_path);
    free_d_string(info_path);
    return ok && link_groups_korean_mdic(d) == 1;
}

}   // namespace

korean_mdic *build_korean_mdic(const d2_strings *paths, const dl_tab *sizes, uint32_t nb_groups, const char *tmp_dir)
{
    if (QV_FAILED(paths != nullptr && sizes != nullptr))
        return nullptr;
    korean_mdic *d = init_korean_mdic();
    d_string *work_name = init_d_string(256);
    if (d == nullptr || work_name == nullptr) {
        free_korean_mdic(d);
        free_d_string(work_name);
        return nullptr;
    }
    // The lists are grouped in a fresh private directory under the caller's, gone at the end.
    const char *work = qv_tempdir_in(tmp_dir, work_name);
    if (work == nullptr || *work == '\0') {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot create a working directory\n", tmp_dir != nullptr ? tmp_dir : "");
        free_korean_mdic(d);
        free_d_string(work_name);
        return nullptr;
    }
    const bool ok = build_groups(d, paths, sizes, nb_groups, work);
    qv_remove_tempdir(work);
    free_d_string(work_name);
    if (!ok) {
        free_korean_mdic(d);
        return nullptr;
    }
    return d;
}
