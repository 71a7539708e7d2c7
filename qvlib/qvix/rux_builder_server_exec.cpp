// What each builder-server command does to the files of its index P. Every change is staged
// under scratch names and switched in by rux_builder_server_files' commit markers, so that a
// process killed at any point leaves an index that loads with every answered document:
//   ADD_DOCS    P.work.* copied to P.next.*, extended there, committed over P.work.*;
//   publishing P.work.* copied to P.aux2.* (with a new patch P.pch2), committed under P's
//               write lock over P.aux.* (and P.pch);
//   merging     the index made from the work build (P.wmerge.*) and the patched main index
//               (P.pch.*) merged into P.union.*, committed under the write lock over P.*,
//               and only then are the patch, the auxiliary index and the work build removed.
#include "qvix/rux_builder_server_exec.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "qvix/rux.h"
#include "qvix/rux_alph.h"
#include "qvix/rux_build.h"
#include "qvix/rux_builder.h"
#include "qvix/rux_builder_server_command.h"
#include "qvix/rux_builder_server_files.h"
#include "qvix/rux_builder_server_lock.h"
#include "qvix/rux_builder_state.h"
#include "qvix/rux_client_query_result.h"
#include "qvix/rux_delete.h"
#include "qvix/rux_global_info.h"
#include "qvix/rux_image.h"
#include "qvix/rux_index_prefix.h"
#include "qvix/rux_loader.h"
#include "qvix/rux_patch.h"
#include "qvix/rux_patch_apply.h"
#include "qvix/rux_protocol.h"
#include "qvix/rux_router.h"
#include "qvix/rux_union.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/file_stat.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/tokenizer_file.h"

namespace {

// Chunk size handed to init_rux_builder when a work build starts with no saved state.
// load_work_builder does not apply it to a state read back from disk.
constexpr uint32_t kWorkChunkSize = 10000000;
// Left in a directory the server created for an index: only such a directory may be removed
// when the index is deleted.
constexpr char kDirMarker[] = ".qv_builder_server_dir";
// Files of P that the main index's size counts.
const std::vector<std::string> kSizedExtensions = {".alph", ".salph", ".idx", ".sidx", ".toc", ".ccd", ".tkzo"};

// Empty by default, so crash_point does nothing. It is atomic because the hook can be set while
// another thread is executing a command.
std::atomic<void (*)(const char *)> crash_hook{nullptr};

// Marks a place between two file operations where a set hook may act, for example by ending the
// process. The point names follow the order of the steps, such as add:built, add:committed,
// add:work-moving and add:work-moved, so each intermediate state on disk can be reached and then
// given to recovery.
void crash_point(const char *point)
{
    if (void (*hook)(const char *) = crash_hook.load())
        hook(point);
}

std::mutex root_mutex;
std::string index_root;   // empty until set or first read

// Guards full_marks. It is held for the map access and, in the adding step, also while the index
// is measured for the first time, so two threads do not both fill in the same entry.
std::mutex full_mutex;
// Maps a resolved prefix to 1 when its main index was larger than the size limit and 0 when it was
// not. A prefix with no entry has not been measured, which differs from 0. The marks live in
// memory and are measured anew in a new process.
std::unordered_map<std::string, int> full_marks;

// The default request protocol, made once: its grammar is costly to build, read-only once
// built, and freeing it would free the process-wide grammar repository under other users.
rux_protocol_o *query_protocol()
{
    static std::once_flag once;
    static rux_protocol_o *protocol = nullptr;
    std::call_once(once, [] { protocol = get_protocol_o_rux_protocol(); });
    return protocol;
}

std::string working_directory()
{
    // When getcwd fails, for instance because the path does not fit in the buffer, the result is
    // "/", so callers still get an absolute path.
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string("/");
}

std::string prefix_of(const rux_builder_server_command *command)
{
    return get_buff_d_string(command->index_prefix);
}

// The write lock of P's lock file, held for the object's life.
class index_write_lock {
  public:
    // A failure to take the lock is raised but does not stop the construction, so the caller has
    // to test held() before it touches the files of P. The -1 goes to the lock call as its second
    // argument. The name is a temporary and is freed before the result is tested.
    explicit index_write_lock(const std::string &prefix)
    {
        d_string *name = init_d_string(256);
        if (name != nullptr && get_rux_lock_filename(name, prefix.c_str()) != 0)
            lock_ = write_lock_rux_builder_server_lock(get_buff_d_string(name), -1);
        free_d_string(name);
        if (lock_ == nullptr)
            QV_RAISE(QV_ERR_ERROR, "can't take the write lock of %s", prefix.c_str());
    }
    ~index_write_lock() { unlock_write_lock_rux_builder_server_lock(lock_); }
    index_write_lock(const index_write_lock &) = delete;
    index_write_lock &operator=(const index_write_lock &) = delete;
    bool held() const { return lock_ != nullptr; }

  private:
    file_rwlock *lock_ = nullptr;
};

int64_t main_index_size(const std::string &prefix)
{
    // An absent or non-regular file adds nothing, so an index that does not exist yet has size 0.
    // The auxiliary index, the work build and the patch are outside the sum: with 600 bytes in
    // .idx, 300 in .toc and a large P.aux.ccd, the result is 900.
    int64_t sum = 0;
    for (const std::string &ext : kSizedExtensions) {
        struct stat st {};
        if (stat((prefix + ext).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            sum += static_cast<int64_t>(st.st_size);
    }
    return sum;
}

void store_full_mark(const std::string &prefix, int full)
{
    std::lock_guard<std::mutex> hold(full_mutex);
    full_marks[prefix] = full;
}

// Step 3 of a merge: the size is measured again, so a merge can clear or set the mark.
void recompute_full_mark(const std::string &prefix, const rux_builder *shared)
{
    // A limit of 0 means no limit, and the marks are then left alone. The comparison is strict:
    // with a limit of 1000, an index of 1000 bytes gets mark 0 and one of 1001 gets mark 1.
    if (shared->max_index_size_bytes > 0)
        store_full_mark(prefix, shared->max_index_size_bytes < main_index_size(prefix) ? 1 : 0);
}

// ---------------------------------------------------------------- loading
struct loaded_index {
    // Owns the loader and the index made from it, and releases the index first. A caller that
    // hands the index to a function which releases it must set this field to null beforehand, or
    // the destructor would release it a second time.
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
    // The loader is stored in out before anything can fail, so out's destructor frees it on the
    // early returns as well. The caller therefore needs no cleanup of its own after a false
    // result.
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

// The word table of a work build: its own words (from path when present) over the main
// index's mapped table, whose ids come first.
rux_alph *work_word_table(const std::string &path, const std::string &prefix)
{
    // With no file at path the build has no words of its own yet, and an empty table is the right
    // start. A file that exists but can't be loaded is an error instead, since going on with an
    // empty table would lose the words that the build's postings refer to.
    rux_alph *table = is_file_rux_bs(path) ? load_rux_alph(path.c_str()) : init_rux_alph();
    if (table == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "can't load the word table %s", path.c_str());
        return nullptr;
    }
    // Without P.salph there is no main index to take ids from, and the table stands alone with no
    // parent. With it, words already known to the main index are found through the parent, and the
    // table on top holds the build's additions.
    const std::string image = prefix + ".salph";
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
void configure_work_builder(rux_builder *work, const rux_builder *shared)
{
    // The three pointers set here, configuration, tokenizer and sent_tokenizer, stay the property
    // of the shared builder. A builder that went through this function must be freed with
    // free_work_builder. The level and field settings are plain values copied so that the work
    // build has the same form as the index it will be merged into.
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

void free_work_builder(rux_builder *work)
{
    if (work == nullptr)
        return;
    // The borrowed pointers are cleared before the release so that it cannot reach the shared
    // builder's objects, which later commands still use. A null builder is accepted, which lets
    // callers use this on their failure paths.
    work->configuration = nullptr;
    work->tokenizer = nullptr;
    work->sent_tokenizer = nullptr;
    rm_rux_builder_without_shared_data(work, 0);
}

// The work builder kept in path, or a new one when there is none; null after raising.
rux_builder *load_work_builder(const std::string &path)
{
    // An absent state is the normal case for a new index or just after a merge, which removes
    // P.work.*. Callers see no difference between a fresh builder and a loaded one, except that
    // null means an existing file could not be read.
    if (!is_file_rux_bs(path))
        return init_rux_builder(kWorkChunkSize);
    rux_builder *work = load_rux_builder(path.c_str());
    if (work == nullptr)
        QV_RAISE(QV_ERR_ERROR, "can't load the builder state %s", path.c_str());
    return work;
}

std::vector<const char *> url_list(const rux_builder_server_command *command)
{
    // The list holds the pointers returned for command->urls, not copies made here. It must be
    // used up before that list is cleared or changed. nb_docs decides how many entries are taken,
    // so it has to match the number of URLs.
    std::vector<const char *> urls;
    for (uint32_t i = 0; i < command->nb_docs; i++)
        urls.push_back(get_at_d_strings(nullptr, command->urls, i));
    return urls;
}

std::string directory_of(const std::string &prefix)
{
    // A backslash counts as the separator when the prefix has no slash. "/d/idx" gives "/d", while
    // "idx" gives an empty string, which callers read as the current directory or as no directory
    // to manage.
    size_t cut = prefix.rfind('/');
    if (cut == std::string::npos)
        cut = prefix.rfind('\\');
    return cut == std::string::npos ? std::string() : prefix.substr(0, cut);
}

// ---------------------------------------------------------------- staged sets
// Moves each present <staged><ext> over <target><ext>; the crash point after the first.
bool move_staged_set(const std::string &staged, const std::string &target, const std::vector<std::string> &extensions,
                     const char *first_point)
{
    bool first = true;
    for (const std::string &ext : extensions) {
        // Skipping absent files is what lets an interrupted move be run again. If the process
        // ended after .alph was moved, the second run finds no staged .alph, leaves the one
        // already in place and carries on with the rest. It also means that a target file with no
        // staged counterpart stays as it is.
        if (!is_file_rux_bs(staged + ext))
            continue;
        if (!move_rux_bs(staged + ext, target + ext))
            return false;
        if (first && first_point != nullptr)
            crash_point(first_point);
        first = false;
    }
    return true;
}

// The extended work build into place.
bool finish_next(const std::string &prefix)
{
    if (!move_staged_set(prefix + RUX_BS_NEXT, prefix + ".work", RUX_BS_BUILD_EXTENSIONS, "add:work-moving"))
        return false;
    crash_point("add:work-moved");
    // The marker goes last. While it exists, recovery repeats the moves, which is harmless for
    // files already moved. Were it removed earlier, recovery would take the rest of the staged
    // files for an unfinished build and delete them, leaving P.work.* half old and half new.
    return remove_commit_marker_rux_bs(prefix + RUX_BS_NEXT);
}

// The staged auxiliary index (and patch) into place, under the write lock.
bool finish_aux(const std::string &prefix)
{
    {
        // The lock covers the moves of both the auxiliary files and the patch, so a process
        // holding P's lock for reading sees the two change together. The inner block releases it
        // before the marker is removed, a step that readers do not depend on.
        index_write_lock lock(prefix);
        if (!lock.held())
            return false;
        if (!move_staged_set(prefix + RUX_BS_AUX2, prefix + ".aux", RUX_BS_BUILD_EXTENSIONS, "publish:moving"))
            return false;
        // P.pch2 exists when a deletion has made a new patch. After a plain addition there is
        // none, and the current P.pch stays in force. A file left over from an earlier command
        // would be installed here, which is why deletion and recovery clear it.
        if (is_file_rux_bs(prefix + ".pch2") && !move_rux_bs(prefix + ".pch2", prefix + ".pch"))
            return false;
    }
    crash_point("publish:moved");
    return remove_commit_marker_rux_bs(prefix + RUX_BS_AUX2);
}

// The merged index into place under the write lock; then what it replaced goes.
bool finish_union(const std::string &prefix)
{
    {
        // The new main index already contains the patch's deletions and the auxiliary documents.
        // Its files must therefore replace the old ones, and P.pch and P.aux.* must go, under one
        // lock: a reader coming in between would see the added documents twice or apply a patch
        // made for the old index.
        index_write_lock lock(prefix);
        if (!lock.held())
            return false;
        if (!move_staged_set(prefix + RUX_BS_UNION, prefix, RUX_BS_INDEX_EXTENSIONS, "union:moving"))
            return false;
        if (!remove_if_present_rux_bs(prefix + ".pch") || !remove_set_rux_bs(prefix + ".aux", RUX_BS_BUILD_EXTENSIONS)) {
            QV_RAISE(QV_ERR_ERROR, "can't remove the merged patch or auxiliary index of %s", prefix.c_str());
            return false;
        }
    }
    crash_point("union:moved");
    // The work build is removed outside the lock but before the marker. If the process ends at
    // this point, the marker is still there and recovery comes back to remove it. Without that,
    // the next merge would add the same documents a second time.
    if (!remove_set_rux_bs(prefix + ".work", RUX_BS_BUILD_EXTENSIONS)) {
        QV_RAISE(QV_ERR_ERROR, "can't remove the merged work build of %s", prefix.c_str());
        return false;
    }
    return remove_commit_marker_rux_bs(prefix + RUX_BS_UNION);
}

// Every file whose name begins with the staging prefix (the build leaves side files of its
// own there, such as the wildcard expander's).
void remove_all_with_prefix(const std::string &staged)
{
    // For a staged prefix "/d/idx.wmerge" the directory is "/d" and the names must begin with
    // "idx.wmerge.". The final dot keeps out names such as "idx.wmerge2.idx", which belong to
    // another prefix.
    const std::string directory = directory_of(staged);
    const std::string start = staged.substr(directory.empty() ? 0 : directory.size() + 1) + ".";
    DIR *dir = opendir(directory.empty() ? "." : directory.c_str());
    if (dir == nullptr)
        return;
    // Names are collected first and removed after closedir, because the result of readdir is not
    // specified for entries that are removed while the directory is being read.
    std::vector<std::string> names;
    while (const dirent *entry = readdir(dir))
        if (std::strncmp(entry->d_name, start.c_str(), start.size()) == 0)
            names.emplace_back(entry->d_name);
    closedir(dir);
    for (const std::string &name : names)
        remove_if_present_rux_bs(directory.empty() ? name : directory + "/" + name);
}

void remove_merge_scratch(const std::string &prefix)
{
    // Covers the index and build files under P.wmerge, the .del names next to them and the patched
    // copy of the main index. None of this is ever committed, so it can be dropped at the start of
    // a merge, at its end and in recovery without looking for a marker. The sets are also removed
    // by name, which still works if the directory can't be listed.
    const std::string wmerge = prefix + RUX_BS_WMERGE;
    remove_all_with_prefix(wmerge);
    remove_set_rux_bs(wmerge, RUX_BS_INDEX_EXTENSIONS);
    remove_set_rux_bs(wmerge, RUX_BS_BUILD_EXTENSIONS);
    remove_set_rux_bs(wmerge + ".del", RUX_BS_INDEX_EXTENSIONS);
    remove_if_present_rux_bs(wmerge + ".del.txt");
    remove_set_rux_bs(prefix + RUX_BS_PCH, RUX_BS_INDEX_EXTENSIONS);
}

// Publishing, with the staged patch when with_patch (DEL_DOCS).
bool publish(const std::string &prefix)
{
    const std::string aux2 = prefix + RUX_BS_AUX2;
    // The marker is removed before the files it vouches for. In the other order, a process ending
    // in between would leave a marker over an incomplete set, and recovery would move that set
    // into place. The other staging steps keep the same order.
    remove_commit_marker_rux_bs(aux2);
    remove_set_rux_bs(aux2, RUX_BS_BUILD_EXTENSIONS);
    // The work build is copied, not moved, because P.work.* stays the base that the next addition
    // extends while P.aux.* is what readers open.
    if (!copy_set_rux_bs(prefix + ".work", aux2, RUX_BS_BUILD_EXTENSIONS))
        return false;
    crash_point("publish:staged");
    if (!write_commit_marker_rux_bs(aux2))
        return false;
    crash_point("publish:committed");
    return finish_aux(prefix);
}

// ---------------------------------------------------------------- merging
// The index made from the work build, under P.wmerge; false after raising.
bool make_work_index(const std::string &prefix, const rux_builder *shared, rux_engine *engine)
{
    const std::string work_prefix = prefix + ".work", wmerge = prefix + RUX_BS_WMERGE;
    rux_builder *work = load_work_builder(work_prefix + ".bdr");
    if (work == nullptr)
        return false;
    // The index is made from copies under P.wmerge, so whatever the build does to those files,
    // P.work.* stays as it was. If the merge fails, the documents are still in the work build and
    // in the published auxiliary index.
    bool made = copy_set_rux_bs(work_prefix, wmerge, {".alph", ".0.cnk", ".ccd", ".ctx", ".expt"});
    rux_alph *table = made ? work_word_table(wmerge + ".alph", prefix) : nullptr;
    made = table != nullptr;
    if (made) {
        // The builder comes with a word table of its own. It is released before the one linked to
        // the main index's words takes its place, and from then on the table is freed with the
        // builder.
        rm_rux_alph(work->alph, 0);
        work->alph = table;
        configure_work_builder(work, shared);
        // The saved chunks become index files: no collection is read.
        work->chunk_only = 0;
        // Both fields are set after configure_work_builder, which sets chunk_only to 1 for the
        // adding case. Calling it later would turn this back into a build that stops at the chunks
        // and makes no index files.
        work->no_source = 1;
        set_prefix_rux_builder(work, wmerge.c_str());
        rux *index = build_rux(work, engine);
        made = index != nullptr && save_rux(wmerge.c_str(), index) == 0;
        rm_rux(index, 0);
        if (!made)
            QV_RAISE(QV_ERR_ERROR, "can't make the index of the work build of %s", prefix.c_str());
    }
    // Deleted by number: a document added again under a marked URL keeps its new version.
    if (made && work->delete_marks_length != 0)
        made = rebuild_without_deleted_rux_builder(work, wmerge.c_str()) == 0;
    // Freed whether or not the index was made, but after the delete marks have been applied, since
    // the rebuild reads them from this builder.
    free_work_builder(work);
    return made;
}

// The main index with its patch applied (or copied) under P.pch, merged with P.wmerge into
// P.union.
bool merge_with_main(const std::string &prefix, rux_engine *engine)
{
    // The main index is never changed in place: its patched form goes to P.pch.*, a set of files
    // distinct from the single file P.pch. With no patch to apply, a plain copy is enough and
    // gives the union the same kind of input.
    const std::string patched = prefix + RUX_BS_PCH, union_prefix = prefix + RUX_BS_UNION;
    if (is_file_rux_bs(prefix + ".pch")) {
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
    // Both inputs are loaded with postings but without the concordance. They must outlive the
    // union and the saving of its result, and are released on return, the second before the first.
    loaded_index first, second;
    if (!load_local(&first, patched, true, false) || !load_local(&second, prefix + RUX_BS_WMERGE, true, false))
        return false;
    if (first.index->alph != nullptr && second.index->alph != nullptr && second.index->alph->parent == nullptr) {
        // The work index's word ids continue those of the main index, so its table needs the main
        // one as parent when loading has not linked it. Two holders now refer to the first table,
        // and the count is raised so that releasing both indexes does not free it twice.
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
    // The files made here are derived from the merged index just saved under union_prefix. Neither
    // postings nor concordance are needed for that, so they are not loaded.
    loaded_index merged;
    if (!load_local(&merged, union_prefix, false, false))
        return false;
    const std::string sidx = union_prefix + ".sidx", tkzo = union_prefix + ".tkzo";
    if (create_mmapfile_rux(merged.index, sidx.c_str(), nullptr) != 1) {
        QV_RAISE(QV_ERR_ERROR, "can't write %s", sidx.c_str());
        return false;
    }
    FILE *file = std::fopen(tkzo.c_str(), "wb");
    const bool written = file != nullptr && qv_write_int32_t(file, 1) && qv_write_int32_t(file, TOKENIZER_FILE_TYPE) &&
                         write_tokenizer_rux(merged.index, file) == 1;
    // The order of the tests matters: a file that was opened is closed even when writing failed,
    // and an error that shows up only on closing, such as a full disk when the buffer is flushed,
    // still counts as a failure.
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

// The UNION steps: 1 done (also when there was nothing to merge), 0 failed.
int merge_index(const std::string &prefix, const rux_builder *shared, rux_engine *engine)
{
    // These three tests choose the work. Work build and main index: the two are merged. Work build
    // alone: its index becomes the main one. Patch and main index: the patch is applied. Patch
    // with neither of the others: failure. Neither work build nor patch: no file changes and the
    // result is 1.
    const bool has_work = is_file_rux_bs(prefix + ".work.bdr");
    const bool has_patch = is_file_rux_bs(prefix + ".pch");
    const bool has_main = is_file_rux_bs(prefix + ".sidx");
    const std::string union_prefix = prefix + RUX_BS_UNION;
    if (has_work || has_patch) {
        remove_merge_scratch(prefix);
        remove_commit_marker_rux_bs(union_prefix);
        remove_set_rux_bs(union_prefix, RUX_BS_INDEX_EXTENSIONS);
        bool made;
        if (has_work) {
            made = make_work_index(prefix, shared, engine);
            crash_point("union:work-index");
            // For the first index there is nothing to merge with, so the work index simply takes
            // the union's names. It then goes through the same images, sync, marker and final move
            // as a real merge.
            if (made && !has_main)
                made = move_staged_set(prefix + RUX_BS_WMERGE, union_prefix, RUX_BS_INDEX_EXTENSIONS, nullptr);
            else if (made)
                made = merge_with_main(prefix, engine);
        } else {
            // The patched index is written straight under the union prefix. As in merge_with_main,
            // the pointer is taken out of main because the application releases the index, while
            // the loader stays with main until the end of the block.
            loaded_index main;
            made = has_main && load_local(&main, prefix, true, true);
            if (made) {
                rux *index = main.index;
                main.index = nullptr;
                made = mem_optimized_apply_patch_rux_patch(index, union_prefix.c_str(), engine) == 1;
            }
        }
        remove_merge_scratch(prefix);
        crash_point("union:merged");
        made = made && make_images(union_prefix);
        // The contents must be on disk before the marker is. Otherwise a power failure could keep
        // the marker and lose data behind it, and recovery would put damaged files over the main
        // index.
        if (made && !sync_set_rux_bs(union_prefix, RUX_BS_INDEX_EXTENSIONS)) {
            QV_RAISE(QV_ERR_ERROR, "can't sync the merged index %s", union_prefix.c_str());
            made = false;
        }
        if (!made) {
            // Nothing under P itself has changed up to here, so dropping the staged files leaves
            // the index, its patch and its work build as they were, and a later command can try
            // the merge again.
            remove_set_rux_bs(union_prefix, RUX_BS_INDEX_EXTENSIONS);
            return 0;
        }
        crash_point("union:staged");
        if (!write_commit_marker_rux_bs(union_prefix))
            return 0;
        crash_point("union:committed");
        if (!finish_union(prefix))
            return 0;
    }
    // Also reached when there was nothing to merge, so a UNION command refreshes the mark in that
    // case too.
    recompute_full_mark(prefix, shared);
    return 1;
}

// ---------------------------------------------------------------- deleting an index
void remove_lock_files(const std::string &prefix)
{
    // QV_LOCK_DIR, when set, is put in front of the whole prefix. With it set to "/run/l", the
    // prefix "idx" gives "/run/l/idx.qs.lock"; without it, "./idx.qs.lock". An absolute prefix
    // without the variable is used as it is.
    const char *lock_dir = std::getenv("QV_LOCK_DIR");
    for (const char *ext : {".qs.lock", ".bs.lock"}) {
        std::string path;
        if (lock_dir != nullptr)
            path = std::string(lock_dir) + "/" + prefix + ext;
        else if (!prefix.empty() && prefix[0] == '/')
            path = prefix + ext;
        else
            path = "./" + prefix + ext;
        remove_if_present_rux_bs(path);
    }
}

// The directory of a deleted index, when the server created it and nothing but the index's
// lock files and the marker remain in it: never a recursive removal.
void cleanup_index_directory(const std::string &prefix)
{
    const std::string directory = directory_of(prefix);
    if (directory.empty() || !is_file_rux_bs(directory + "/" + kDirMarker))
        return;
    const std::string base = prefix.substr(directory.size() + 1);
    std::vector<std::string> names;
    DIR *dir = opendir(directory.c_str());
    if (dir == nullptr)
        return;
    // One unknown entry is enough to keep the directory and everything in it. For "/d/idx", the
    // files of a second index "/d/other" have this effect. So does "idx.lockdir", which means that
    // this must run after the command's lock directory is gone.
    bool only_ours = true;
    while (const dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (name == kDirMarker || name == base + ".lock" || name == base + ".qs.lock" || name == base + ".bs.lock")
            names.push_back(name);
        else
            only_ours = false;
    }
    closedir(dir);
    if (!only_ours)
        return;
    for (const std::string &name : names)
        remove_if_present_rux_bs(directory + "/" + name);
    qv_rmdir(directory.c_str(), 0);
}

// Records that this server made the directory of prefix (with its parents).
void make_index_directory(const std::string &prefix)
{
    // A directory that already exists gets no marker and will therefore never be removed with an
    // index. When parents are created as well, the marker goes into the last directory alone, so
    // the parents stay after a deletion.
    const std::string directory = directory_of(prefix);
    if (directory.empty() || qv_dir_exists(directory.c_str()))
        return;
    qv_mkdir(directory.c_str(), 0700, 1);
    if (!qv_dir_exists(directory.c_str()))
        return;
    FILE *marker = std::fopen((directory + "/" + kDirMarker).c_str(), "wb");
    if (marker != nullptr)
        std::fclose(marker);
}

// Deletes the index in an order that keeps readers consistent: first the files they open, under
// the write lock, then the lock files, the work build and the scratch, which need no lock of P. A
// failure along the way does not stop the later removals, but the result is then 0.
int del_index(const std::string &prefix)
{
    bool removed;
    {
        index_write_lock lock(prefix);
        if (!lock.held())
            return 0;
        removed = remove_set_rux_bs(prefix, RUX_BS_INDEX_EXTENSIONS) && remove_if_present_rux_bs(prefix + ".pch") &&
                  remove_set_rux_bs(prefix + ".aux", RUX_BS_BUILD_EXTENSIONS);
    }
    remove_lock_files(prefix);
    // The earlier result stands last in the condition on purpose. Put first, a failure there would
    // short-circuit the expression and leave the work build on disk.
    removed = remove_set_rux_bs(prefix + ".work", RUX_BS_BUILD_EXTENSIONS) &&
              remove_if_present_rux_bs(prefix + ".binconf") && removed;
    // Scratch of interrupted commands is P's too.
    for (const char *staged : {RUX_BS_NEXT, RUX_BS_AUX2, RUX_BS_UNION}) {
        // A staging name may hold build files or index files depending on the command that was
        // interrupted, so both sets are removed for each name. The marker goes too, or recovery
        // would act on it if an index were later created under the same prefix.
        remove_set_rux_bs(prefix + staged, RUX_BS_BUILD_EXTENSIONS);
        remove_set_rux_bs(prefix + staged, RUX_BS_INDEX_EXTENSIONS);
        remove_commit_marker_rux_bs(prefix + staged);
    }
    remove_if_present_rux_bs(prefix + ".pch2");
    remove_merge_scratch(prefix);
    {
        std::lock_guard<std::mutex> hold(full_mutex);
        // A later index with the same prefix is then measured afresh and does not inherit the
        // deleted one's mark.
        full_marks.erase(prefix);
    }
    if (!removed)
        QV_RAISE(QV_ERR_ERROR, "can't remove every file of the index %s", prefix.c_str());
    return removed ? 1 : 0;
}

}  // namespace

// ---------------------------------------------------------------- settings
int set_index_root_rux_builder_server(const char *root)
{
    // Null and the empty string both mean the current directory, so path is never empty when its
    // first character is tested. A relative root is fixed at the time of the call: "data" set
    // while in "/srv" becomes "/srv/data" and no longer follows a change of directory.
    std::string path = root != nullptr && *root != '\0' ? std::string(root) : working_directory();
    if (path[0] != '/')
        path = working_directory() + "/" + path;
    if (!qv_dir_exists(path.c_str())) {
        QV_RAISE(QV_ERR_ERROR, "the index root %s is not a directory", path.c_str());
        return 0;
    }
    std::lock_guard<std::mutex> hold(root_mutex);
    index_root = path;
    return 1;
}

const char *get_index_root_rux_builder_server()
{
    std::lock_guard<std::mutex> hold(root_mutex);
    if (index_root.empty())
        index_root = working_directory();
    return index_root.c_str();
}

void set_crash_hook_rux_builder_server(void (*hook)(const char *point))
{
    crash_hook.store(hook);
}

int is_marked_full_rux_builder_server(const char *prefix)
{
    // The result has three values: 1 full, 0 not full and -1 not measured yet, so it can't be used
    // directly as a truth value.
    std::lock_guard<std::mutex> hold(full_mutex);
    const auto found = full_marks.find(prefix);
    return found == full_marks.end() ? -1 : found->second;
}

void clear_full_marks_rux_builder_server()
{
    std::lock_guard<std::mutex> hold(full_mutex);
    full_marks.clear();
}

// ---------------------------------------------------------------- file sets
int update_aux_index_rux_builder_server(const char *prefix, rux_engine *engine)
{
    (void)engine;
    return prefix != nullptr && publish(prefix) ? 1 : 0;
}

int move_index_rux_builder_server(const char *source, const char *target, rux_engine *engine, int take_lock)
{
    (void)engine;
    const std::string from = source, to = target;
    // With take_lock 0 the locking is left to the caller. In both branches the target's patch is
    // removed after the move, because it lists deletions for the index that has just been
    // replaced.
    if (take_lock == 0)
        return move_staged_set(from, to, RUX_BS_INDEX_EXTENSIONS, nullptr) && remove_if_present_rux_bs(to + ".pch") ? 1 : 0;
    index_write_lock lock(to);
    if (!lock.held())
        return 0;
    return move_staged_set(from, to, RUX_BS_INDEX_EXTENSIONS, nullptr) && remove_if_present_rux_bs(to + ".pch") ? 1 : 0;
}

int copy_index_rux_builder_server(const char *source, const char *target, rux_engine *engine)
{
    (void)engine;
    return copy_set_rux_bs(source, target, RUX_BS_INDEX_EXTENSIONS) ? 1 : 0;
}

int recover_index_rux_builder_server(const char *prefix_text, rux_engine *engine)
{
    const std::string prefix = prefix_text;
    bool sound = true;
    const std::string next = prefix + RUX_BS_NEXT, aux2 = prefix + RUX_BS_AUX2, union_prefix = prefix + RUX_BS_UNION;
    // The three markers are handled in the order in which their steps feed one another. A
    // completed addition has to be published again, since the process may have ended before the
    // auxiliary index received it. The union comes last, as it removes the work and auxiliary sets
    // that the first two steps fill.
    if (has_commit_marker_rux_bs(next)) {
        // The extended work build was complete: it goes in, and is published again.
        sound = finish_next(prefix) && publish(prefix);
    } else {
        remove_set_rux_bs(next, RUX_BS_BUILD_EXTENSIONS);
    }
    if (has_commit_marker_rux_bs(aux2)) {
        sound = finish_aux(prefix) && sound;
    } else {
        // Without its marker a staged set may be incomplete, so it is thrown away. The command
        // that made it had not been answered, and what it was meant to replace is still in place.
        remove_set_rux_bs(aux2, RUX_BS_BUILD_EXTENSIONS);
        remove_if_present_rux_bs(prefix + ".pch2");
    }
    if (has_commit_marker_rux_bs(union_prefix)) {
        sound = finish_union(prefix) && sound;
    } else {
        remove_set_rux_bs(union_prefix, RUX_BS_INDEX_EXTENSIONS);
    }
    remove_merge_scratch(prefix);
    (void)engine;
    return sound ? 1 : 0;
}

// ---------------------------------------------------------------- the kinds
rux_builder *start_do_add_docs_rux_builder_server_command(rux_builder_server_command *command, rux_builder *shared,
                                                          rux_engine *engine)
{
    (void)engine;
    // Prepares the staged build and returns a builder that owns copies of the command's documents.
    // The caller passes it to the finishing step, which frees it. On null, the staged files have
    // already been removed once copying succeeded, and P.work.* has not been touched.
    const std::string prefix = prefix_of(command), next = prefix + RUX_BS_NEXT;
    remove_commit_marker_rux_bs(next);
    remove_set_rux_bs(next, RUX_BS_BUILD_EXTENSIONS);
    if (!copy_set_rux_bs(prefix + ".work", next, RUX_BS_BUILD_EXTENSIONS))
        return nullptr;
    rux_builder *work = load_work_builder(next + ".bdr");
    // The table is read into memory here, before its file is removed below. That order lets the
    // file serve as a sign of success without losing the words.
    rux_alph *table = work != nullptr ? work_word_table(next + ".alph", prefix) : nullptr;
    if (table == nullptr) {
        free_work_builder(work);
        remove_set_rux_bs(next, RUX_BS_BUILD_EXTENSIONS);
        return nullptr;
    }
    rm_rux_alph(work->alph, 0);
    work->alph = table;
    // The build writes the word table last: its file shows that the build went through.
    remove_if_present_rux_bs(next + ".alph");
    configure_work_builder(work, shared);
    set_ext_type_rux_builder(work, "xml", "xml");
    // The documents are copied into the command that the work builder holds, leaving the caller's
    // command as it was. Each document needs its URL, type and content at the same index in the
    // three lists, so a failed append abandons the whole build instead of leaving the lists out of
    // step.
    rux_builder_server_command *own = work->command;
    clear_rux_builder_server_command(own);
    set_command_rux_builder_server_command(own, command->kind);
    for (uint32_t i = 0; i < command->nb_docs; i++) {
        if (d_strings_add_str(own->urls, get_at_d_strings(nullptr, command->urls, i)) == 0 ||
            d_strings_add_str(own->types, get_at_d_strings(nullptr, command->types, i)) == 0 ||
            d_strings_add_str(own->contents, get_at_d_strings(nullptr, command->contents, i)) == 0) {
            free_work_builder(work);
            remove_set_rux_bs(next, RUX_BS_BUILD_EXTENSIONS);
            return nullptr;
        }
    }
    own->nb_docs = command->nb_docs;
    set_prefix_rux_builder(work, next.c_str());
    return work;
}

int finish_do_add_docs_rux_builder_server_command(rux_builder_server_command *command, rux_builder *shared,
                                                  rux_builder *work, rux_engine *engine)
{
    const std::string prefix = prefix_of(command), next = prefix + RUX_BS_NEXT;
    if (work == nullptr)
        return 0;
    // Set to 1 when an ADD_DOCS is refused for size. The build is then skipped and the answer is
    // 2. An UPDATE_DOCS is not checked and so never gets that answer.
    int full = 0;
    if (command->kind == RUX_BSC_ADD_DOCS) {
        if (shared->max_index_size_bytes > 0) {
            // The mark is measured once and then reused. Additions go to the work build, so the
            // measured files do not change until a merge, which measures again, or a deletion of
            // the index, which drops the mark.
            std::lock_guard<std::mutex> hold(full_mutex);
            const auto found = full_marks.find(prefix);
            if (found != full_marks.end())
                full = found->second;
            else
                full = full_marks[prefix] = shared->max_index_size_bytes < main_index_size(prefix) ? 1 : 0;
        }
        if (shared->max_index_size_docs > 0)
            full = work->nb_field_docs > shared->max_index_size_docs ? 1 : 0;
    }
    bool merge_due = false;
    bool sound = true;
    if (full == 0) {
        // The result of build_rux is not used. Success is read from the word table file, which the
        // starting step removed and which the build writes last. The builder state is saved next
        // and the whole set synced, so that the commit marker written later stands for data
        // already on disk.
        build_rux(work, engine);
        sound = is_file_rux_bs(next + ".alph") && save_rux_builder(work, (next + ".bdr").c_str()) == 0 &&
                sync_set_rux_bs(next, RUX_BS_BUILD_EXTENSIONS);
        if (!sound)
            QV_RAISE(QV_ERR_ERROR, "can't add the documents to the work build of %s", prefix.c_str());
        // Decided before the builder is freed, since its count is needed. With max_vdocs at 500, a
        // work build of 499 is kept and one of 500 is merged; 0 turns this trigger off.
        merge_due = shared->max_vdocs > 0 && work->nb_vdocs >= shared->max_vdocs;
    }
    free_work_builder(work);
    if (full == 0 && sound) {
        crash_point("add:built");
        sound = write_commit_marker_rux_bs(next);
        if (sound) {
            crash_point("add:committed");
            sound = finish_next(prefix) && publish(prefix);
        }
    }
    if (!sound) {
        remove_set_rux_bs(next, RUX_BS_BUILD_EXTENSIONS);
        return 0;
    }
    // When the index was full, the copy made by the starting step is still here and is dropped
    // unused. After a successful addition the files have already been moved away.
    remove_set_rux_bs(next, RUX_BS_BUILD_EXTENSIONS);
    // An index without P.sidx is merged at once, whatever its size, so the first addition also
    // creates the main index. The documents are already published when the merge starts; if it
    // fails the command answers 0, but they remain in the work build.
    if ((merge_due || !is_file_rux_bs(prefix + ".sidx")) && merge_index(prefix, shared, engine) != 1)
        return 0;
    return full != 0 ? 2 : 1;
}

int do_add_docs_rux_builder_server_command(rux_builder_server_command *command, rux_builder *shared,
                                           rux_engine *engine)
{
    rux_builder *work = start_do_add_docs_rux_builder_server_command(command, shared, engine);
    if (work == nullptr)
        return 0;
    return finish_do_add_docs_rux_builder_server_command(command, shared, work, engine);
}

int do_del_docs_rux_builder_server_command(rux_builder_server_command *command, rux_builder *shared,
                                           rux_engine *engine)
{
    (void)shared;
    const std::string prefix = prefix_of(command);
    std::vector<const char *> urls = url_list(command);
    const std::string state = prefix + ".work.bdr";
    // The deletion has to reach two places: documents not merged yet are marked in the work
    // build's state, and those in the main index go into its patch. Both are done for each URL
    // because either place may hold it.
    if (is_file_rux_bs(state)) {
        rux_builder *work = load_rux_builder(state.c_str());
        if (work == nullptr) {
            QV_RAISE(QV_ERR_ERROR, "can't load the builder state %s", state.c_str());
            return 0;
        }
        delete_document_from_url_lists_rux_builder(work, urls.data(), static_cast<uint32_t>(urls.size()), engine);
        const bool saved = save_rux_builder(work, state.c_str()) == 0;
        // This builder was loaded directly and borrows nothing from the shared one, so it gets the
        // ordinary release and not free_work_builder.
        rm_rux_builder(work, 0);
        if (!saved)
            return 0;
    }
    // Publishing installs whatever P.pch2 it finds. An old one must be gone before the test below,
    // because without a main index no new one is written over it.
    remove_if_present_rux_bs(prefix + ".pch2");
    if (is_file_rux_bs(prefix + ".sidx")) {
        rux_patch *patch = update_delete_patch_from_url_lists_rux_patch(urls.data(), static_cast<uint32_t>(urls.size()),
                                                                        prefix.c_str(), engine);
        // Mind the return values: save_rux_patch reports success with 1, save_rux_builder with 0.
        // The patch is synced here because the set copied by publish does not include it, and the
        // commit marker must not reach the disk before it.
        const bool saved = patch != nullptr && save_rux_patch(patch, (prefix + ".pch2").c_str()) == 1 &&
                           sync_file_rux_bs(prefix + ".pch2");
        rm_rux_patch(patch, 0);
        if (!saved) {
            QV_RAISE(QV_ERR_ERROR, "can't save the patch of %s", prefix.c_str());
            remove_if_present_rux_bs(prefix + ".pch2");
            return 0;
        }
    }
    // One publication brings in the marked work build and the new patch together, so readers
    // holding P's lock see the deletion take effect in both at the same moment.
    return publish(prefix) ? 1 : 0;
}

int do_del_docs_by_query_rux_builder_server_command(rux_builder_server_command *command, rux_builder *shared,
                                                    rux_engine *engine)
{
    const std::string prefix = prefix_of(command);
    // With neither a main nor an auxiliary index no document can match, and deleting nothing
    // counts as success.
    if (!is_file_rux_bs(prefix + ".sidx") && !is_file_rux_bs(prefix + ".aux.bdr"))
        return 1;   // nothing to search
    // P is loaded here and handed to the exchange: the query runs on P whatever index its
    // line names.
    rux_loader *loader = init_rux_loader();
    plmr *records = init_plmr(100), *tables = init_plmr(100);
    rux *index = nullptr;
    if (loader != nullptr && records != nullptr && tables != nullptr &&
        set_main_builder_prefix_rux_loader_2(loader, prefix.c_str()) != 0) {
        set_mmap_level_rux_loader(loader, 2);
        index = load_from_loader_rux(loader, records, tables);
    }
    std::vector<std::string> found;
    bool sound = index != nullptr;
    if (sound) {
        rux_protocol_o *protocol = query_protocol();
        rux_client_query_result *result = init_rux_client_query_result();
        rux_router *router = get_router_rux(index);
        d_string *url = init_d_string(256);
        // The query is rewritten in a copy, so command->query keeps the text it came with.
        d_string *line = strdup_d_string(get_buff_d_string(command->query));
        // The line is pointed at P too, so that nothing in it can name another index.
        sound = protocol != nullptr && result != nullptr && url != nullptr && line != nullptr &&
                set_index_path_request_text(line, prefix.c_str()) == 1;
        if (sound) {
            const int n = in_memory_query_or_raw_query_rux_client_query(result, nullptr, get_buff_d_string(line),
                                                                        protocol, router, nullptr, index, engine, 1);
            // A result without a url value is skipped, since deletion works by URL. The URLs are
            // copied into found because url is reused on each turn and the index is released
            // before they are needed.
            for (int i = 0; i < n; i++)
                if (get_info_field_value_rux_client_query_result(result, i, "url", url) == 1)
                    found.emplace_back(get_buff_d_string(url));
        }
        free_d_string(url);
        free_d_string(line);
        rm_rux_router(router, 0);
        rm_rux_client_query_result(result, 0);
    } else {
        QV_RAISE(QV_ERR_ERROR, "can't load the index %s to query it", prefix.c_str());
    }
    // The index goes before the loader, records and tables it was loaded with. It must also be
    // closed before the deletion below, which takes P's write lock and replaces files.
    rm_rux(index, 0);
    rm_rux_loader(loader, 0);
    free_plmr(records);
    free_plmr(tables);
    if (!sound)
        return 0;
    if (found.empty())
        return 1;
    // The command is turned into a plain deletion of the URLs found. nb_docs has to be set with
    // the list, because url_list reads exactly that many entries.
    clear_d_strings(command->urls);
    for (const std::string &u : found)
        if (d_strings_add_str(command->urls, u.c_str()) == 0)
            return 0;
    command->nb_docs = static_cast<uint32_t>(found.size());
    return do_del_docs_rux_builder_server_command(command, shared, engine);
}

int do_update_docs_rux_builder_server_command(rux_builder_server_command *command, rux_builder *shared,
                                              rux_engine *engine)
{
    // The old versions must go first. The deletion works by URL, so run after the addition it
    // would mark the new versions as well. If it fails nothing is added, which avoids two versions
    // of one document.
    if (do_del_docs_rux_builder_server_command(command, shared, engine) != 1)
        return 0;
    const int added = do_add_docs_rux_builder_server_command(command, shared, engine);
    return added == 0 ? 0 : 1;
}

int do_union_rux_builder_server_command(rux_builder_server_command *command, rux_builder *shared,
                                        rux_engine *engine)
{
    return merge_index(prefix_of(command), shared, engine);
}

int do_del_index_rux_builder_server_command(rux_builder_server_command *command, rux_builder *shared,
                                            rux_engine *engine)
{
    (void)engine;
    const std::string prefix = prefix_of(command);
    // The directory test that follows tells the two ways of being called apart: inside
    // do_rux_builder_server_command P.lockdir exists, and its presence would keep the directory
    // from being removed anyway.
    const int removed = del_index(prefix);
    // Run outside a command's lock directory, the directory can go at once; otherwise the
    // caller removes it once the lock directory is gone.
    if (removed == 1 && shared->cleanup_index_dirs != 0 && !qv_dir_exists((prefix + ".lockdir").c_str()))
        cleanup_index_directory(prefix);
    return removed;
}

// ---------------------------------------------------------------- one command
int do_rux_builder_server_command(rux_builder_server_command *command, rux_builder *shared, rux_engine *engine)
{
    if (command == nullptr || shared == nullptr)
        return 0;
    // Unknown kinds are turned away here, before a directory is made or a lock taken. STOP answers
    // -1 and touches no index. A new kind has to be added to this list and to the second switch
    // below.
    switch (command->kind) {
    case RUX_BSC_STOP:
        return -1;
    case RUX_BSC_ADD_DOCS:
    case RUX_BSC_DEL_DOCS:
    case RUX_BSC_DEL_DOCS_BY_QUERY:
    case RUX_BSC_UPDATE_DOCS:
    case RUX_BSC_UNION:
    case RUX_BSC_DEL_INDEX:
        break;
    default:
        return 0;
    }
    const char *named = get_buff_d_string(command->index_prefix);
    if (*named == '\0') {
        // No index is named: a merge of nothing; anything else has no files to work on.
        if (command->kind == RUX_BSC_UNION)
            return 1;
        QV_RAISE(QV_ERR_ERROR, "the command names no index");
        return 0;
    }
    // The resolved prefix is written back into the command, so the functions called from here on,
    // which read it through prefix_of, work on the same files that are locked and recovered below.
    d_string *resolved = init_d_string(256);
    if (resolved == nullptr ||
        resolve_index_prefix_rux_builder_server(resolved, get_index_root_rux_builder_server(), named) == 0 ||
        set_index_prefix_rux_builder_server_command(command, get_buff_d_string(resolved)) == 0) {
        free_d_string(resolved);
        return 0;
    }
    free_d_string(resolved);
    const std::string prefix = prefix_of(command), lock_dir = prefix + ".lockdir";
    // Comes before the lock because P.lockdir is created inside this directory.
    make_index_directory(prefix);
    if (lock_dir_rux_builder_server_lock(lock_dir.c_str()) != 0)
        return 0;
    // Recovery runs under the lock and before the command itself, so each command starts from
    // files with no half-finished stage. If it fails, the command is not carried out and 0 is
    // returned, but the lock is still released below.
    int result = recover_index_rux_builder_server(prefix.c_str(), engine);
    if (result == 1) {
        switch (command->kind) {
        case RUX_BSC_ADD_DOCS:
            result = do_add_docs_rux_builder_server_command(command, shared, engine);
            break;
        case RUX_BSC_DEL_DOCS:
            result = do_del_docs_rux_builder_server_command(command, shared, engine);
            break;
        case RUX_BSC_DEL_DOCS_BY_QUERY:
            result = do_del_docs_by_query_rux_builder_server_command(command, shared, engine);
            break;
        case RUX_BSC_UPDATE_DOCS:
            result = do_update_docs_rux_builder_server_command(command, shared, engine);
            break;
        case RUX_BSC_UNION:
            result = do_union_rux_builder_server_command(command, shared, engine);
            break;
        default:
            // The first switch lets seven kinds through and STOP has already returned, so
            // DEL_INDEX is the one kind that arrives here. A kind added above without its own case
            // in this switch would end up deleting the index.
            result = do_del_index_rux_builder_server_command(command, shared, engine);
            break;
        }
    }
    unlock_dir_rux_builder_server_lock(lock_dir.c_str());
    // Runs after the unlock because P.lockdir would count as a foreign entry and keep the
    // directory in place.
    if (command->kind == RUX_BSC_DEL_INDEX && result == 1 && shared->cleanup_index_dirs != 0)
        cleanup_index_directory(prefix);
    return result;
}
