// The UNION steps over the staged file sets (see rux_builder_server_files.h).
#include "qvix/bserver/rux_builder_server_merge.h"

#include <cstdio>
#include <vector>

#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/build/rux_build.h"
#include "qvix/build/rux_builder.h"
#include "qvix/bserver/rux_builder_server_exec.h"
#include "qvix/bserver/rux_builder_server_files.h"
#include "qvix/build/rux_builder_state.h"
#include "qvix/maint/rux_delete.h"
#include "qvix/index/rux_image.h"
#include "qvix/index/rux_index_files.h"
#include "qvix/index/rux_loader.h"
#include "qvix/maint/rux_patch_apply.h"
#include "qvix/maint/rux_union.h"
#include "qvstd/binio.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/tokenizer_file.h"

namespace {

constexpr uint32_t kWorkChunkSize = 10000000;

struct loaded_index {
    rux_loader *loader = nullptr;
    rux *index = nullptr;
    ~loaded_index()
    {
        rm_rux(index, 0);
        rm_rux_loader(loader, 0);
    }
};

// A local index read from P.idx (level 0), with or without its postings and concordance.
bool load_local(loaded_index *out, const std::string &prefix, bool postings, bool concordance)
{
    out->loader = init_rux_loader();
    if (out->loader == nullptr || set_prefix_rux_loader(out->loader, prefix.c_str()) == 0)
        return false;
    set_mmap_level_rux_loader(out->loader, 0);
    set_load_toc_rux_loader(out->loader, postings ? 1 : 0);
    set_load_concordance_rux_loader(out->loader, concordance ? 1 : 0);
    set_load_wildcard_expander_rux_loader(out->loader, 0);
    out->index = load_from_loader_rux(out->loader, nullptr, nullptr);
    if (out->index == nullptr)
        QV_RAISE(QV_ERR_ERROR, "can't load the index %s", prefix.c_str());
    return out->index != nullptr;
}
}  // namespace

std::mutex &build_mutex_rux_builder_server()
{
    static std::mutex build_mutex;
    return build_mutex;
}

// The word table of a work build: its own words (from path when present) over the main
// index's mapped table, whose ids come first.
rux_alph *work_word_table_rux_builder_server(const std::string &path, const std::string &prefix)
{
    rux_alph *table = is_file_rux_bs(path) ? load_rux_alph(path.c_str()) : init_rux_alph();
    if (table == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "can't load the word table %s", path.c_str());
        return nullptr;
    }
    const std::string image = name_rux_index_file(prefix, RUX_FILE_SALPH);
    if (is_file_rux_bs(image)) {
        rux_alph *mapped = get_mmap_rux_alph(image.c_str());
        if (mapped == nullptr) {
            rm_rux_alph(table, 0);
            return nullptr;
        }
        table->parent = mapped;   // released with the table
    }
    return table;
}

// What every work builder takes from the shared one (the shared parts are only borrowed:
// the work builder is freed without them).
void configure_work_rux_builder_server(rux_builder *work, const rux_builder *shared)
{
    set_coll_context_rux_builder(work, shared->configuration);
    work->tokenizer = shared->tokenizer;
    work->sent_tokenizer = shared->sent_tokenizer;
    work->context_level = shared->context_level;
    work->concordance_level = shared->concordance_level;
    work->has_coords = shared->has_coords;
    work->nb_int_fields = shared->nb_int_fields;
    work->has_auth = shared->has_auth;
    work->chunk_only = 1;
}

void free_work_rux_builder_server(rux_builder *work)
{
    if (work == nullptr)
        return;
    work->configuration = nullptr;
    work->tokenizer = nullptr;
    work->sent_tokenizer = nullptr;
    rm_rux_builder_without_shared_data(work, 0);
}

// The work builder kept in path, or a new one when there is none; null after raising.
rux_builder *load_work_rux_builder_server(const std::string &path)
{
    if (!is_file_rux_bs(path))
        return init_rux_builder(kWorkChunkSize);
    rux_builder *work = load_rux_builder(path.c_str());
    if (work == nullptr)
        QV_RAISE(QV_ERR_ERROR, "can't load the builder state %s", path.c_str());
    return work;
}

// The merged index into place under the write lock; then what it replaced goes.
bool finish_merge_rux_builder_server(const std::string &prefix)
{
    {
        rux_bs_write_lock lock(prefix);
        if (!lock.held())
            return false;
        if (!move_staged_set_rux_bs(prefix + RUX_BS_UNION, prefix, RUX_BS_INDEX_EXTENSIONS, "union:moving"))
            return false;
        if (!remove_if_present_rux_bs(name_rux_index_file(prefix, RUX_FILE_PCH)) ||
            !remove_set_rux_bs(prefix + ".aux", RUX_BS_BUILD_EXTENSIONS)) {
            QV_RAISE(QV_ERR_ERROR, "can't remove the merged patch or auxiliary index of %s", prefix.c_str());
            return false;
        }
    }
    crash_point_rux_bs("union:moved");
    if (!remove_set_rux_bs(prefix + ".work", RUX_BS_BUILD_EXTENSIONS)) {
        QV_RAISE(QV_ERR_ERROR, "can't remove the merged work build of %s", prefix.c_str());
        return false;
    }
    return remove_commit_marker_rux_bs(prefix + RUX_BS_UNION);
}


void remove_merge_scratch_rux_builder_server(const std::string &prefix)
{
    const std::string wmerge = prefix + RUX_BS_WMERGE;
    remove_all_with_prefix_rux_bs(wmerge);
    remove_set_rux_bs(wmerge, RUX_BS_INDEX_EXTENSIONS);
    remove_set_rux_bs(wmerge, RUX_BS_BUILD_EXTENSIONS);
    remove_set_rux_bs(wmerge + ".del", RUX_BS_INDEX_EXTENSIONS);
    remove_if_present_rux_bs(wmerge + ".del.txt");
    remove_set_rux_bs(prefix + RUX_BS_PCH, RUX_BS_INDEX_EXTENSIONS);
}

// ---------------------------------------------------------------- merging
namespace {

// The index made from the work build, under P.wmerge; false after raising.
bool make_work_index(const std::string &prefix, const rux_builder *shared, rux_engine *engine)
{
    const std::string work_prefix = prefix + ".work", wmerge = prefix + RUX_BS_WMERGE;
    rux_builder *work = load_work_rux_builder_server(name_rux_index_file(work_prefix, RUX_FILE_BDR));
    if (work == nullptr)
        return false;
    // The work build's files without its state: the merge builds from them and saves no state.
    static const std::vector<std::string> built = extensions_where_rux_index_files(
        [](const rux_index_file &f) { return (f.sets & RUX_IN_WORK) != 0 && f.pass != RUX_PASS_STATE; });
    bool made = copy_set_rux_bs(work_prefix, wmerge, built);
    // Without what an interrupted build appended beyond the committed records.
    if (made && work->chunk_file_size != 0)
        made = cut_to_length_rux_bs(name_rux_index_file(wmerge, RUX_FILE_CHUNK),
                                    static_cast<uint32_t>(work->chunk_file_size));
    rux_alph *table =
        made ? work_word_table_rux_builder_server(name_rux_index_file(wmerge, RUX_FILE_ALPH), prefix) : nullptr;
    made = table != nullptr;
    if (made) {
        rm_rux_alph(work->alph, 0);
        work->alph = table;
        configure_work_rux_builder_server(work, shared);
        // The saved chunks become index files: no collection is read.
        work->chunk_only = 0;
        work->no_source = 1;
        set_prefix_rux_builder(work, wmerge.c_str());
        {
            // The built index holds a use of the shared tokenizer until it is freed.
            std::lock_guard<std::mutex> hold(build_mutex_rux_builder_server());
            rux *index = build_rux(work, engine);
            made = index != nullptr && save_rux(wmerge.c_str(), index) == 0;
            rm_rux(index, 0);
        }
        if (!made)
            QV_RAISE(QV_ERR_ERROR, "can't make the index of the work build of %s", prefix.c_str());
    }
    // Deleted by number: a document added again under a marked URL keeps its new version.
    if (made && work->delete_marks_length != 0)
        made = rebuild_without_deleted_rux_builder(work, wmerge.c_str()) == 0;
    free_work_rux_builder_server(work);
    return made;
}

// The main index with its patch applied (or copied) under P.pch, merged with P.wmerge into
// P.union.
bool merge_with_main(const std::string &prefix, rux_engine *engine)
{
    const std::string patched = prefix + RUX_BS_PCH, union_prefix = prefix + RUX_BS_UNION;
    if (is_file_rux_bs(name_rux_index_file(prefix, RUX_FILE_PCH))) {
        loaded_index main;
        if (!load_local(&main, prefix, true, true))
            return false;
        rux *index = main.index;
        main.index = nullptr;   // the application releases it
        if (mem_optimized_apply_patch_rux_patch(index, patched.c_str(), engine) != 1)
            return false;
    } else if (copy_index_rux_builder_server(prefix.c_str(), patched.c_str(), engine) != 1) {
        return false;
    }
    loaded_index first, second;
    if (!load_local(&first, patched, true, false) || !load_local(&second, prefix + RUX_BS_WMERGE, true, false))
        return false;
    if (first.index->alph != nullptr && second.index->alph != nullptr && second.index->alph->parent == nullptr) {
        second.index->alph->parent = first.index->alph;
        first.index->alph->count++;
    }
    rux *merged = union_rux(first.index, second.index, union_prefix.c_str(), 0, engine);
    const bool saved = merged != nullptr && save_rux(union_prefix.c_str(), merged) == 0;
    rm_rux(merged, 0);
    if (!saved)
        QV_RAISE(QV_ERR_ERROR, "can't merge the work build into %s", prefix.c_str());
    return saved;
}

// P.union.sidx, P.union.tkzo and P.union.salph from P.union.
bool make_images(const std::string &union_prefix)
{
    loaded_index merged;
    if (!load_local(&merged, union_prefix, false, false))
        return false;
    const std::string sidx = name_rux_index_file(union_prefix, RUX_FILE_SIDX),
                      tkzo = name_rux_index_file(union_prefix, RUX_FILE_TKZO);
    if (create_mmapfile_rux(merged.index, sidx.c_str(), nullptr) != 1) {
        QV_RAISE(QV_ERR_ERROR, "can't write %s", sidx.c_str());
        return false;
    }
    FILE *file = std::fopen(tkzo.c_str(), "wb");
    const bool written = file != nullptr && qv_write_int32_t(file, 1) && qv_write_int32_t(file, TOKENIZER_FILE_TYPE) &&
                         write_tokenizer_rux(merged.index, file) == 1;
    if (file == nullptr || p_fclose_rux(file) != 0 || !written) {
        QV_RAISE(QV_ERR_ERROR, "can't write %s", tkzo.c_str());
        return false;
    }
    if (convert_to_mmapfile_rux_alph(union_prefix.c_str()) == 0) {
        QV_RAISE(QV_ERR_ERROR, "can't write %s.salph", union_prefix.c_str());
        return false;
    }
    return true;
}

}  // namespace

int merge_rux_builder_server(const std::string &prefix, const rux_builder *shared, rux_engine *engine)
{
    const bool has_work = is_file_rux_bs(name_rux_index_file(prefix + ".work", RUX_FILE_BDR));
    const bool has_patch = is_file_rux_bs(name_rux_index_file(prefix, RUX_FILE_PCH));
    const bool has_main = is_file_rux_bs(name_rux_index_file(prefix, RUX_FILE_SIDX));
    const std::string union_prefix = prefix + RUX_BS_UNION;
    if (has_work || has_patch) {
        remove_merge_scratch_rux_builder_server(prefix);
        remove_commit_marker_rux_bs(union_prefix);
        remove_set_rux_bs(union_prefix, RUX_BS_INDEX_EXTENSIONS);
        bool made;
        if (has_work) {
            made = make_work_index(prefix, shared, engine);
            crash_point_rux_bs("union:work-index");
            if (made && !has_main)
                made = move_staged_set_rux_bs(prefix + RUX_BS_WMERGE, union_prefix, RUX_BS_INDEX_EXTENSIONS, nullptr);
            else if (made)
                made = merge_with_main(prefix, engine);
        } else {
            loaded_index main;
            made = has_main && load_local(&main, prefix, true, true);
            if (made) {
                rux *index = main.index;
                main.index = nullptr;
                made = mem_optimized_apply_patch_rux_patch(index, union_prefix.c_str(), engine) == 1;
            }
        }
        remove_merge_scratch_rux_builder_server(prefix);
        crash_point_rux_bs("union:merged");
        made = made && make_images(union_prefix);
        if (made && !sync_set_rux_bs(union_prefix, RUX_BS_INDEX_EXTENSIONS)) {
            QV_RAISE(QV_ERR_ERROR, "can't sync the merged index %s", union_prefix.c_str());
            made = false;
        }
        if (made) {
            crash_point_rux_bs("union:staged");
            made = write_commit_marker_rux_bs(union_prefix);
        }
        if (!made) {
            // Not committed: nothing of the merge stays.
            remove_set_rux_bs(union_prefix, RUX_BS_INDEX_EXTENSIONS);
            remove_temporaries_rux_bs(prefix);
            return 0;
        }
        crash_point_rux_bs("union:committed");
        // Committed: a failure from here is finished by the next command, not undone.
        if (!finish_merge_rux_builder_server(prefix))
            QV_RAISE(QV_ERR_WARNING, "the merge of %s is left to the next command on it", prefix.c_str());
    }
    return 1;
}
