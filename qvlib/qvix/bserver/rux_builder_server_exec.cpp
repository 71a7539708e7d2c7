// What each builder-server command does to the files of its index P. Every change is staged
// under scratch names and switched in by rux_builder_server_files' commit markers, so that a
// process killed at any point leaves an index that loads with every answered document. The
// marker is each command's point of no return: a failure before it undoes everything the
// command wrote (its answer is an error), a failure after it is finished by the next command
// (its answer is "OK"):
//   ADD_DOCS    built under P.next: the chunk file P.next.0.cnk is a second name of
//               P.work.0.cnk, cut back first to the length the committed state records and
//               then appended to in place; the other files are new or extended copies; the
//               set is committed over P.work.*. UPDATE_DOCS and DEL_DOCS stage their delete
//               marks in the same set and their patch as P.pch2, under the same marker;
//   publishing P.work.* linked as P.aux2.* (with a new patch P.pch2), committed under P's
//               write lock over P.aux.* (and P.pch). Sharing is sound because P.work's
//               files are either only appended to (readers of P.aux use only the records
//               its state names) or replaced by a rename, never rewritten in place;
//   merging     the index made from the work build (P.wmerge.*) and the patched main index
//               (P.pch.*) merged into P.union.*, committed under the write lock over P.*,
//               and only then are the patch, the auxiliary index and the work build removed;
//   DEL_INDEX   its marker P.delete.commit is written before the first file goes.
#include "qvix/bserver/rux_builder_server_exec.h"
#include "qvix/build/qvix_kinds.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "qvix/build/coll_context.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/build/rux_build.h"
#include "qvix/build/rux_builder.h"
#include "qvix/build/rux_builder_server_command.h"
#include "qvix/bserver/rux_builder_server_files.h"
#include "qvix/index/rux_builder_server_lock.h"
#include "qvix/bserver/rux_builder_server_merge.h"
#include "qvix/build/rux_builder_state.h"
#include "qvix/serve/rux_client_query_result.h"
#include "qvix/index/rux_global_info.h"
#include "qvix/index/rux_index_files.h"
#include "qvix/index/rux_index_prefix.h"
#include "qvix/index/rux_loader.h"
#include "qvix/index/rux_patch.h"
#include "qvix/maint/rux_patch_apply.h"
#include "qvix/serve/rux_protocol.h"
#include "qvix/index/rux_router.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dir_beneath.h"
#include "qvstd/file_stat.h"
#include "qvstd/gene.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

// Left in a directory the server created for an index: only such a directory may be removed
// when the index is deleted.
constexpr char kDirMarker[] = ".qv_builder_server_dir";

std::mutex root_mutex;
std::string index_root;   // empty until set or first read

std::mutex full_mutex;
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
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string("/");
}

std::string prefix_of(const rux_builder_server_command *command)
{
    return get_buff_d_string(command->index_prefix);
}

int64_t main_index_size(const std::string &prefix)
{
    int64_t sum = 0;
    static const std::vector<std::string> sized = extensions_in_rux_index_files(RUX_IN_SIZED);
    for (const std::string &ext : sized) {
        struct stat st {};
        if (stat((prefix + ext).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            sum += static_cast<int64_t>(st.st_size);
    }
    return sum;
}

void store_full_mark(const std::string &prefix, int full)
{
    std::lock_guard<std::mutex> hold(full_mutex);
    full_marks[index_name_rux_bs(prefix)] = full;
}

// The byte-size full mark of P measured now.
void recompute_full_mark(const std::string &prefix, const rux_builder *shared)
{
    if (shared->max_index_size_bytes > 0)
        store_full_mark(prefix, shared->max_index_size_bytes < main_index_size(prefix) ? 1 : 0);
}

// A merge measures the index again, so that it can clear or set the full mark.
int merge_and_measure(const std::string &prefix, const rux_builder *shared, rux_engine *engine)
{
    if (merge_rux_builder_server(prefix, shared, engine) != 1)
        return 0;
    recompute_full_mark(prefix, shared);
    return 1;
}

std::vector<const char *> url_list(const rux_builder_server_command *command)
{
    std::vector<const char *> urls;
    for (uint32_t i = 0; i < command->nb_docs; i++)
        urls.push_back(get_at_d_strings(nullptr, command->urls, i));
    return urls;
}

// ---------------------------------------------------------------- staged sets
bool publish(const std::string &prefix);

// A committed P.next into place: the work build over P.work, then published with the
// patch it brought. Its marker goes last, so a kill anywhere before leaves the whole step
// to the next command.
bool finish_work(const std::string &prefix)
{
    if (!move_staged_set_rux_bs(prefix + RUX_BS_NEXT, prefix + ".work", RUX_BS_BUILD_EXTENSIONS, "add:work-moving"))
        return false;
    crash_point_rux_bs("add:work-moved");
    return publish(prefix) && remove_commit_marker_rux_bs(prefix + RUX_BS_NEXT);
}

// What a command staged under P.next and P.pch2 and never committed goes; the chunk file it
// appended to in place is cut back to the length the committed state records (0: it was new).
void roll_back_work(const std::string &prefix, uint64_t committed_chunk)
{
    remove_commit_marker_rux_bs(prefix + RUX_BS_NEXT);
    remove_set_rux_bs(prefix + RUX_BS_NEXT, RUX_BS_BUILD_EXTENSIONS);
    remove_if_present_rux_bs(prefix + ".pch2");
    if (committed_chunk != 0 && is_file_rux_bs(name_rux_index_file(prefix + ".work", RUX_FILE_CHUNK)))
        cut_to_length_rux_bs(name_rux_index_file(prefix + ".work", RUX_FILE_CHUNK), committed_chunk);
    remove_temporaries_rux_bs(prefix);
}

// After the commit a failure no longer undoes the command: it is done, and what is left of
// its step is finished by the next command on the index. Said, not answered as a failure.
void warn_left_to_next(const char *what, const std::string &prefix)
{
    QV_RAISE(QV_ERR_WARNING, "%s of %s is left to the next command on it", what, prefix.c_str());
}

// The deletions of urls from the main index, as the patch P.pch2 (staged: the commit moves
// it over P.pch). Nothing without a main index. false after raising.
bool stage_patch(const std::string &prefix, std::vector<const char *> &urls, rux_engine *engine)
{
    if (!is_file_rux_bs(name_rux_index_file(prefix, RUX_FILE_SIDX)))
        return true;
    rux_patch *patch = update_delete_patch_from_url_lists_rux_patch(urls.data(), static_cast<uint32_t>(urls.size()),
                                                                    prefix.c_str(), engine);
    const bool saved = patch != nullptr && save_rux_patch(patch, (prefix + ".pch2").c_str()) == 1 &&
                       sync_file_rux_bs(prefix + ".pch2");
    rm_rux_patch(patch, 0);
    if (!saved) {
        QV_RAISE(QV_ERR_ERROR, "can't save the patch of %s", prefix.c_str());
        remove_if_present_rux_bs(prefix + ".pch2");
    }
    return saved;
}

// The staged auxiliary index (and patch) into place, under the write lock.
bool finish_aux(const std::string &prefix)
{
    {
        rux_bs_write_lock lock(prefix);
        if (!lock.held())
            return false;
        if (!move_staged_set_rux_bs(prefix + RUX_BS_AUX2, prefix + ".aux", RUX_BS_BUILD_EXTENSIONS, "publish:moving"))
            return false;
        if (is_file_rux_bs(prefix + ".pch2") &&
            !move_rux_bs(prefix + ".pch2", name_rux_index_file(prefix, RUX_FILE_PCH)))
            return false;
    }
    crash_point_rux_bs("publish:moved");
    return remove_commit_marker_rux_bs(prefix + RUX_BS_AUX2);
}

// P.work's files under P.next for the build of work (the committed work builder). The
// chunk file gets a second name, cut back to the length the state records (a build that was
// never committed may have left a tail): readers use only the records their state names. The
// concordance, context and wildcard files are read to their ends (a loaded index takes the
// file's length as the end of the last record), so a build that extends them extends copies,
// and nothing published as P.aux is written in place.
bool stage_work_files(const std::string &prefix, const rux_builder *work)
{
    const std::string from = prefix + ".work", to = prefix + RUX_BS_NEXT;
    // As the build decides: a continued chunk-only build appends, a new one creates.
    if (work->chunk_file_size != 0 && is_file_rux_bs(name_rux_index_file(from, RUX_FILE_CHUNK))) {
        if (!cut_to_length_rux_bs(name_rux_index_file(from, RUX_FILE_CHUNK),
                                  static_cast<uint32_t>(work->chunk_file_size)))
            return false;
        crash_point_rux_bs("add:cut");
        if (!link_or_copy_rux_bs(name_rux_index_file(from, RUX_FILE_CHUNK), name_rux_index_file(to, RUX_FILE_CHUNK)))
            return false;
    }
    // Scratch until the commit marker, which is written only once the set is synced: the
    // copies need no flush of their own.
    if (work->term_id_bound > 0)
        for (const std::string &ext : extensions_in_rux_index_files(RUX_IN_APPENDED))
            if (is_file_rux_bs(from + ext) && copy_file_gene((from + ext).c_str(), (to + ext).c_str()) != 0) {
                QV_RAISE(QV_ERR_ERROR, "can't copy %s to %s", (from + ext).c_str(), (to + ext).c_str());
                return false;
            }
    return true;
}

// Publishing the work build as the auxiliary index, with the patch DEL_DOCS staged as P.pch2.
bool publish(const std::string &prefix)
{
    const std::string aux2 = prefix + RUX_BS_AUX2;
    remove_commit_marker_rux_bs(aux2);
    remove_set_rux_bs(aux2, RUX_BS_BUILD_EXTENSIONS);
    if (!link_set_rux_bs(prefix + ".work", aux2, RUX_BS_BUILD_EXTENSIONS))
        return false;
    crash_point_rux_bs("publish:staged");
    if (!write_commit_marker_rux_bs(aux2))
        return false;
    crash_point_rux_bs("publish:committed");
    return finish_aux(prefix);
}

// ---------------------------------------------------------------- deleting an index
// P.qs.lock and P.bs.lock, named as every lock file (QV_LOCK_DIR as this process read it).
void remove_lock_files(const std::string &prefix)
{
    d_string *name = init_d_string(256);
    const std::string index = index_name_rux_bs(prefix);
    for (const char *ext : {".qs", ".bs"})
        if (name != nullptr && get_rux_lock_filename(name, (index + ext).c_str()) != 0)
            remove_if_present_rux_bs(get_buff_d_string(name));
    free_d_string(name);
}

// The entries of the directory fd.
std::vector<std::string> entries_of(int fd)
{
    std::vector<std::string> names;
    const int listing = dup(fd);
    DIR *dir = listing >= 0 ? fdopendir(listing) : nullptr;
    if (dir == nullptr) {
        if (listing >= 0)
            close(listing);
        return names;
    }
    rewinddir(dir);   // the copy shares the position of every earlier reading of fd
    while (const dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(dir);
    return names;
}

// The directory of a deleted index, when the server made it and nothing but the index's lock
// files and the marker remain in it: never a recursive removal.
void cleanup_index_directory(rux_index_place *place, const char *root, const std::string &named)
{
    const size_t slash = named.rfind('/');
    struct stat marker {};
    if (slash == std::string::npos || place->dir < 0 || fstatat(place->dir, kDirMarker, &marker, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(marker.st_mode))
        return;
    const std::string base = named.substr(slash + 1);
    const std::vector<std::string> names = entries_of(place->dir);
    for (const std::string &name : names)
        if (name != kDirMarker && name != base + ".lock" && name != base + ".qs.lock" && name != base + ".bs.lock")
            return;
    for (const std::string &name : names)
        unlinkat(place->dir, name.c_str(), 0);
    place->made = 1;   // the leaf: made by this server, as its marker said
    unmake_rux_index_place(place, root, named.c_str());
}

// A directory made for an index holds the marker that lets its deletion remove it.
void mark_made_directory(const rux_index_place *place)
{
    const int fd = openat(place->dir, kDirMarker, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0)
        close(fd);
}

// Whether any part of the index is there: a main index, a work build, an auxiliary index or
// a patch.
bool index_exists(const std::string &prefix)
{
    const std::string work = prefix + ".work", aux = prefix + ".aux";
    for (const std::string &part : {name_rux_index_file(prefix, RUX_FILE_SIDX),
                                    name_rux_index_file(prefix, RUX_FILE_IDX), name_rux_index_file(work, RUX_FILE_BDR),
                                    name_rux_index_file(aux, RUX_FILE_BDR), name_rux_index_file(prefix, RUX_FILE_PCH)})
        if (is_file_rux_bs(part))
            return true;
    return false;
}

// Every file of a deletion committed by its marker P.delete.commit, the marker last.
bool finish_delete(const std::string &prefix)
{
    bool removed;
    {
        rux_bs_write_lock lock(prefix);
        if (!lock.held())
            return 0;
        removed = remove_set_rux_bs(prefix, RUX_BS_INDEX_EXTENSIONS) &&
                  remove_if_present_rux_bs(name_rux_index_file(prefix, RUX_FILE_PCH)) &&
                  remove_set_rux_bs(prefix + ".aux", RUX_BS_BUILD_EXTENSIONS);
    }
    remove_lock_files(prefix);
    removed = remove_set_rux_bs(prefix + ".work", RUX_BS_BUILD_EXTENSIONS) &&
              remove_if_present_rux_bs(prefix + ".binconf") && removed;
    // Scratch of interrupted commands is P's too.
    for (const char *staged : {RUX_BS_NEXT, RUX_BS_AUX2, RUX_BS_UNION}) {
        remove_set_rux_bs(prefix + staged, RUX_BS_BUILD_EXTENSIONS);
        remove_set_rux_bs(prefix + staged, RUX_BS_INDEX_EXTENSIONS);
        remove_commit_marker_rux_bs(prefix + staged);
    }
    remove_if_present_rux_bs(prefix + ".pch2");
    remove_merge_scratch_rux_builder_server(prefix);
    {
        std::lock_guard<std::mutex> hold(full_mutex);
        full_marks.erase(index_name_rux_bs(prefix));
    }
    if (!removed) {
        QV_RAISE(QV_ERR_ERROR, "can't remove every file of the index %s", prefix.c_str());
        return false;
    }
    return remove_commit_marker_rux_bs(prefix + RUX_BS_DELETE);
}

// Committed before the first file goes: a deletion cut off half way is finished by the next
// command, never left as an index that has lost some of its files.
int del_index(const std::string &prefix)
{
    if (!write_commit_marker_rux_bs(prefix + RUX_BS_DELETE))
        return 0;
    crash_point_rux_bs("delete:committed");
    if (!finish_delete(prefix))
        warn_left_to_next("the deletion", prefix);
    return 1;
}

}  // namespace

// ---------------------------------------------------------------- settings
int set_index_root_rux_builder_server(const char *root)
{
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

int is_marked_full_rux_builder_server(const char *prefix)
{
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
    const std::string from = source, to = target, patch = name_rux_index_file(to, RUX_FILE_PCH);
    if (take_lock == 0)
        return move_staged_set_rux_bs(from, to, RUX_BS_INDEX_EXTENSIONS, nullptr) && remove_if_present_rux_bs(patch) ? 1 : 0;
    rux_bs_write_lock lock(to);
    if (!lock.held())
        return 0;
    return move_staged_set_rux_bs(from, to, RUX_BS_INDEX_EXTENSIONS, nullptr) && remove_if_present_rux_bs(patch) ? 1 : 0;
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
    if (has_commit_marker_rux_bs(prefix + RUX_BS_DELETE) && !finish_delete(prefix))
        return 0;
    if (has_commit_marker_rux_bs(next)) {
        // The extended work build was complete: it goes in, and is published again.
        sound = finish_work(prefix);
    } else {
        remove_set_rux_bs(next, RUX_BS_BUILD_EXTENSIONS);
    }
    if (has_commit_marker_rux_bs(aux2)) {
        sound = finish_aux(prefix) && sound;
    } else {
        remove_set_rux_bs(aux2, RUX_BS_BUILD_EXTENSIONS);
        remove_if_present_rux_bs(prefix + ".pch2");
    }
    if (has_commit_marker_rux_bs(union_prefix)) {
        sound = finish_merge_rux_builder_server(prefix) && sound;
    } else {
        remove_set_rux_bs(union_prefix, RUX_BS_INDEX_EXTENSIONS);
    }
    remove_merge_scratch_rux_builder_server(prefix);
    remove_temporaries_rux_bs(prefix);
    (void)engine;
    return sound ? 1 : 0;
}

// ---------------------------------------------------------------- the kinds
rux_builder *start_do_add_docs_rux_builder_server_command(rux_builder_server_command *command, rux_builder *shared,
                                                          rux_engine *engine)
{
    (void)engine;
    const std::string prefix = prefix_of(command), next = prefix + RUX_BS_NEXT;
    remove_commit_marker_rux_bs(next);
    remove_set_rux_bs(next, RUX_BS_BUILD_EXTENSIONS);
    const std::string work_prefix = prefix + ".work";
    rux_builder *work = load_work_rux_builder_server(name_rux_index_file(work_prefix, RUX_FILE_BDR));
    rux_alph *table =
        work != nullptr ? work_word_table_rux_builder_server(name_rux_index_file(work_prefix, RUX_FILE_ALPH), prefix)
                        : nullptr;
    if (table == nullptr || !stage_work_files(prefix, work)) {
        rm_rux_alph(table, 0);
        rm_rux_builder(work, 0);   // nothing is borrowed yet: its configuration is its own
        remove_set_rux_bs(next, RUX_BS_BUILD_EXTENSIONS);
        return nullptr;
    }
    crash_point_rux_bs("add:staged");
    rm_rux_alph(work->alph, 0);
    work->alph = table;
    // The build writes the word table last (P.next.alph is absent until then): its file
    // shows that the build went through.
    configure_work_rux_builder_server(work, shared);
    {
        // Documents of a command are XML unless said otherwise, as a socket collection's: the
        // shared configuration learns the type once. The shared builder owns the parser
        // options it then holds: the work builder, freed with this command, must not.
        std::lock_guard<std::mutex> hold(build_mutex_rux_builder_server());
        bool known = work->configuration == nullptr;
        for (const coll_extension &extension : known ? std::vector<coll_extension>{} : work->configuration->extensions)
            known = known || extension.name == "xml";
        if (!known)
            set_ext_type_rux_builder(shared, "xml", "xml");
    }
    rux_builder_server_command *own = work->command;
    clear_rux_builder_server_command(own);
    set_command_rux_builder_server_command(own, command->kind);
    for (uint32_t i = 0; i < command->nb_docs; i++) {
        if (d_strings_add_str(own->urls, get_at_d_strings(nullptr, command->urls, i)) == 0 ||
            d_strings_add_str(own->types, get_at_d_strings(nullptr, command->types, i)) == 0 ||
            d_strings_add_str(own->contents, get_at_d_strings(nullptr, command->contents, i)) == 0) {
            free_work_rux_builder_server(work);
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
    const uint64_t committed_chunk = work->chunk_file_size;   // what P.work.bdr records
    int full = 0;
    if (command->kind == RUX_BSC_ADD_DOCS) {
        if (shared->max_index_size_bytes > 0) {
            const std::string name = index_name_rux_bs(prefix);
            std::lock_guard<std::mutex> hold(full_mutex);
            const auto found = full_marks.find(name);
            if (found != full_marks.end())
                full = found->second;
            else
                full = full_marks[name] = shared->max_index_size_bytes < main_index_size(prefix) ? 1 : 0;
        }
        if (shared->max_index_size_docs > 0)
            full = work->nb_field_docs > shared->max_index_size_docs ? 1 : 0;
    }
    bool merge_due = false;
    if (full == 0) {
        std::vector<const char *> urls = url_list(command);
        if (command->kind == RUX_BSC_UPDATE_DOCS) {
            // The old versions go in the step the new ones come in: one commit for both. Marked
            // by number, so the documents added below keep their new text.
            delete_document_from_url_lists_rux_builder(work, urls.data(), static_cast<uint32_t>(urls.size()), engine);
        }
        {
            std::lock_guard<std::mutex> hold(build_mutex_rux_builder_server());
            build_rux(work, engine);
        }
        bool sound = is_file_rux_bs(name_rux_index_file(next, RUX_FILE_ALPH)) &&
                     save_rux_builder(work, name_rux_index_file(next, RUX_FILE_BDR).c_str()) == 0 &&
                     sync_set_rux_bs(next, RUX_BS_BUILD_EXTENSIONS);
        if (!sound)
            QV_RAISE(QV_ERR_ERROR, "can't add the documents to the work build of %s", prefix.c_str());
        if (sound && command->kind == RUX_BSC_UPDATE_DOCS)
            sound = stage_patch(prefix, urls, engine);
        merge_due = shared->max_vdocs > 0 && work->nb_vdocs >= shared->max_vdocs;
        free_work_rux_builder_server(work);
        if (sound) {
            crash_point_rux_bs("add:built");
            sound = write_commit_marker_rux_bs(next);
        }
        if (!sound) {
            // Not committed: the command leaves no trace, and gives back the space it took.
            roll_back_work(prefix, committed_chunk);
            return 0;
        }
        crash_point_rux_bs("add:committed");
        if (!finish_work(prefix)) {
            warn_left_to_next("the publication of the added documents", prefix);
            return 1;
        }
    } else {
        free_work_rux_builder_server(work);
        remove_set_rux_bs(next, RUX_BS_BUILD_EXTENSIONS);
    }
    // The documents are in: a merge that fails leaves them in the work build for the next.
    if ((merge_due || !is_file_rux_bs(name_rux_index_file(prefix, RUX_FILE_SIDX))) &&
        merge_and_measure(prefix, shared, engine) != 1)
        warn_left_to_next("the merge", prefix);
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
    const std::string prefix = prefix_of(command), next = prefix + RUX_BS_NEXT;
    std::vector<const char *> urls = url_list(command);
    roll_back_work(prefix, 0);
    // The marks in the work build (staged as P.next.bdr) and the patch of the main index
    // (P.pch2) are committed together.
    const std::string state = name_rux_index_file(prefix + ".work", RUX_FILE_BDR);
    bool sound = true;
    if (is_file_rux_bs(state)) {
        rux_builder *work = load_rux_builder(state.c_str());
        if (work == nullptr) {
            QV_RAISE(QV_ERR_ERROR, "can't load the builder state %s", state.c_str());
            return 0;
        }
        delete_document_from_url_lists_rux_builder(work, urls.data(), static_cast<uint32_t>(urls.size()), engine);
        sound = save_rux_builder(work, name_rux_index_file(next, RUX_FILE_BDR).c_str()) == 0;
        rm_rux_builder(work, 0);
        if (!sound)
            QV_RAISE(QV_ERR_ERROR, "can't save the deletions in the work build of %s", prefix.c_str());
    }
    sound = sound && stage_patch(prefix, urls, engine) && write_commit_marker_rux_bs(next);
    if (!sound) {
        roll_back_work(prefix, 0);
        return 0;
    }
    crash_point_rux_bs("del:committed");
    if (!finish_work(prefix))
        warn_left_to_next("the publication of the deletions", prefix);
    return 1;
}

int do_del_docs_by_query_rux_builder_server_command(rux_builder_server_command *command, rux_builder *shared,
                                                    rux_engine *engine)
{
    const std::string prefix = prefix_of(command);
    if (!is_file_rux_bs(name_rux_index_file(prefix, RUX_FILE_SIDX)) &&
        !is_file_rux_bs(name_rux_index_file(prefix + ".aux", RUX_FILE_BDR)))
        return 1;   // nothing to search
    // P is loaded here and handed to the exchange: the query runs on P whatever index its
    // line names. Its builder beside it loads through the live builder's kinds, there even
    // where the program registered nothing; the guard registers them once.
    static const int builder_kinds = register_qvix_source_kinds();
    (void)builder_kinds;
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
        d_string *line = strdup_d_string(get_buff_d_string(command->query));
        // The line is pointed at P too, so that nothing in it can name another index.
        sound = protocol != nullptr && result != nullptr && url != nullptr && line != nullptr &&
                set_index_path_request_text(line, prefix.c_str()) == 1;
        if (sound) {
            const int n = in_memory_query_or_raw_query_rux_client_query(result, nullptr, get_buff_d_string(line),
                                                                        protocol, router, nullptr, index, engine, 1);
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
    rm_rux(index, 0);
    rm_rux_loader(loader, 0);
    free_plmr(records);
    free_plmr(tables);
    if (!sound)
        return 0;
    if (found.empty())
        return 1;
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
    // An addition that first marks the command's URLs deleted, in the same commit.
    set_command_rux_builder_server_command(command, RUX_BSC_UPDATE_DOCS);
    return do_add_docs_rux_builder_server_command(command, shared, engine) == 0 ? 0 : 1;
}

int do_union_rux_builder_server_command(rux_builder_server_command *command, rux_builder *shared,
                                        rux_engine *engine)
{
    return merge_and_measure(prefix_of(command), shared, engine);
}

int do_del_index_rux_builder_server_command(rux_builder_server_command *command, rux_builder *shared,
                                            rux_engine *engine)
{
    (void)shared;
    (void)engine;
    return del_index(prefix_of(command));
}

// ---------------------------------------------------------------- one command
int do_rux_builder_server_command(rux_builder_server_command *command, rux_builder *shared, rux_engine *engine)
{
    if (command == nullptr || shared == nullptr)
        return 0;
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
    // The index's directory, opened below the root without passing a link, made for an
    // addition only: a command on an index that does not exist leaves nothing behind.
    const bool adds = command->kind == RUX_BSC_ADD_DOCS || command->kind == RUX_BSC_UPDATE_DOCS;
    const std::string named_prefix = named;
    const char *root = get_index_root_rux_builder_server();
    rux_index_place *place = init_rux_index_place();
    const int opened = place != nullptr ? open_checked_rux_index_place(place, root, named_prefix.c_str(), adds ? 1 : 0) : 0;
    if (opened != 1) {
        free_rux_index_place(place);
        if (opened == -1 && command->kind == RUX_BSC_DEL_DOCS)
            return 1;   // nothing to delete from
        if (opened == -1)
            QV_RAISE(QV_ERR_ERROR, "the index %.100s does not exist", named_prefix.c_str());
        return 0;
    }
    const std::string name = get_buff_d_string(place->name), prefix = get_buff_d_string(place->files);
    const std::string lock_dir = prefix + ".lockdir";
    if (place->made > 0)
        mark_made_directory(place);
    name_files_rux_bs(prefix, name);
    const bool locked = set_index_prefix_rux_builder_server_command(command, prefix.c_str()) != 0 &&
                        lock_dir_rux_builder_server_lock(lock_dir.c_str()) == 0;
    int result = locked ? recover_index_rux_builder_server(prefix.c_str(), engine) : 0;
    bool nothing_to_do = false;
    if (result == 1 && !adds && !index_exists(prefix)) {
        // Deleting documents from an index without any is done; merging, querying or deleting
        // an index that does not exist is an error.
        nothing_to_do = command->kind == RUX_BSC_DEL_DOCS;
        if (!nothing_to_do) {
            QV_RAISE(QV_ERR_ERROR, "the index %.100s does not exist", named_prefix.c_str());
            result = 0;
        }
    }
    if (result == 1 && !nothing_to_do) {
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
            result = do_del_index_rux_builder_server_command(command, shared, engine);
            break;
        }
    }
    if (locked)
        unlock_dir_rux_builder_server_lock(lock_dir.c_str());
    forget_files_rux_bs(prefix);
    set_index_prefix_rux_builder_server_command(command, name.c_str());
    if (result == 0 && place->made > 0) {
        // A failed command leaves no directory of its own behind.
        unlinkat(place->dir, kDirMarker, 0);
        unmake_rux_index_place(place, root, named_prefix.c_str());
    }
    if (command->kind == RUX_BSC_DEL_INDEX && result == 1 && shared->cleanup_index_dirs != 0)
        cleanup_index_directory(place, root, named_prefix);
    free_rux_index_place(place);
    return result;
}
