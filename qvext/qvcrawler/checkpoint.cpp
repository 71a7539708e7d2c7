// checkpoint: saving the frontier into a checkpoint directory, taking it back, and the
// crawler's state dump.
#include "qvcrawler/checkpoint.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "qvcrawler/content_hashes.h"
#include "qvcrawler/crawler.h"
#include "qvcrawler/crawler_log.h"
#include "qvcrawler/dir_walk.h"
#include "qvcrawler/feed_links.h"
#include "qvcrawler/flatsite_store.h"
#include "qvcrawler/frontier_handle.h"
#include "qvcrawler/host_queue.h"
#include "qvcrawler/link_extract.h"
#include "qvcrawler/nfrontier.h"
#include "qvcrawler/quota_counter.h"
#include "qvcrawler/request_settings.h"
#include "qvcrawler/url_date_map.h"
#include "qvcrawler/url_escape.h"
#include "qvcrawler/url_disk_cache.h"
#include "qvcrawler/url_filters.h"
#include "qvcrawler/url_hold.h"
#include "qvfs/core/fso_file.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/gene.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/temp_files.h"
#include "qvthread/qvlock.h"
#include "qvthread/qvrwlock.h"
#include "zade/hash_string.h"
#include "zade/hash_string_io.h"

namespace {

constexpr const char *kOverlapError = "The checkpoint directory %s overlaps the %s directory %s\n";
constexpr const char *kNotDirectoryError = "The checkpoint directory %s is not a directory\n";
constexpr const char *kCopyError = "The file %s cannot be copied to %s\n";
constexpr const char *kTakenError = "The URLs in progress cannot be saved to %s\n";
// The URLs handed out and not finished when a checkpoint was taken, one a line after the
// number of the store's file then being written.
constexpr const char *kTakenFile = "nfrontier.taken";
constexpr uint32_t kStoredSize = 1024;
constexpr const char *kNoCheckpointError = "No checkpoint directory is set to restore from\n";

// Holds a lock for a scope.
class lock_hold {
  public:
    explicit lock_hold(qvnlock *lock) : lock_(lock) { lock_qvnlock(lock_); }
    ~lock_hold() { unlock_qvnlock(lock_); }
    lock_hold(const lock_hold &) = delete;
    lock_hold &operator=(const lock_hold &) = delete;

  private:
    qvnlock *lock_;
};

// The nfrontier state behind the handle, or null for another kind or no frontier.
nfrontier_handle_state *state_of_frontier(crawler *c)
{
    if (c->frontier == nullptr || c->frontier->obj_type != T_NFRONTIER_HANDLE)
        return nullptr;
    return static_cast<nfrontier_handle_state *>(c->frontier->frontier);
}

// The real path of path, or when it does not exist yet, its parent's real path and the last
// component as written. Empty when neither resolves.
std::string resolved_path(const char *path)
{
    char buffer[PATH_MAX];
    if (realpath(path, buffer) != nullptr)
        return buffer;
    std::string p(path);
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    const size_t slash = p.rfind('/');
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
    const std::string last = slash == std::string::npos ? p : p.substr(slash + 1);
    if (last.empty() || last == "." || last == ".." || realpath(parent.c_str(), buffer) == nullptr)
        return "";
    std::string out(buffer);
    if (out != "/")
        out += '/';
    return out + last;
}

// 1 when inner is outer or lies below it (both resolved).
bool is_inside(const std::string &inner, const std::string &outer)
{
    if (outer == "/")
        return true;
    return inner.compare(0, outer.size(), outer) == 0 && (inner.size() == outer.size() || inner[outer.size()] == '/');
}

// Makes every missing directory on the way to the file at path (owner-only).
bool make_parents(const std::string &path, size_t from)
{
    for (size_t slash = path.find('/', from); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string dir = path.substr(0, slash);
        if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

bool is_frontier_file(const char *name)
{
    return strncmp(name, "nfrontier.", 10) == 0 || strncmp(name, "ndue_", 5) == 0;
}

// Removes the frontier's own files below directory, leaving every other file. 1, or 0
// after the error naming a file that stayed.
int remove_frontier_files(const char *directory)
{
    dir_walk *walk = init_dir_walk();
    d_string *file = init_d_string(256);
    int ok = walk != nullptr && file != nullptr;
    if (ok && start_dir_walk(walk, directory)) {
        while (next_file_dir_walk(walk)) {
            if (!get_file_dir_walk(file, walk))
                continue;
            const char *path = get_buff_d_string(file);
            const char *slash = strrchr(path, '/');
            if (is_frontier_file(slash != nullptr ? slash + 1 : path) && unlink(path) != 0 && errno != ENOENT) {
                QV_RAISE(QV_ERR_ERROR, "The frontier file %s cannot be removed\n", path);
                ok = 0;
            }
        }
    }
    free_d_string(file);
    free_dir_walk(walk);
    return ok;
}

// Removes a directory tree of our own making, never following links out of it.
void remove_tree(const std::string &dir)
{
    nftw(dir.c_str(), [](const char *path, const struct stat *, int type, FTW *) {
        if (type == FTW_DP)
            rmdir(path);
        else
            unlink(path);
        return 0;
    }, 16, FTW_DEPTH | FTW_PHYS);
}

// Puts fresh (a complete copy) in place of directory. An old copy is swapped out in one
// step and then removed, so the directory never holds half a checkpoint.
bool replace_directory(const std::string &fresh, const char *directory)
{
    struct stat status {};
    if (lstat(directory, &status) != 0)
        return rename(fresh.c_str(), directory) == 0;
    if (renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, directory, RENAME_EXCHANGE) == 0) {
        remove_tree(fresh);   // fresh now names the previous checkpoint
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the exchange: the previous checkpoint is set aside whole first.
    const std::string previous = fresh + ".previous";
    if (rename(directory, previous.c_str()) != 0)
        return false;
    if (rename(fresh.c_str(), directory) != 0) {
        rename(previous.c_str(), directory);
        return false;
    }
    remove_tree(previous);
    return true;
}

int write_string_record(FILE *stream, const d_string *s)
{
    if (s != nullptr)
        return write_d_string_2(stream, s, 0);
    return qv_write_int32_t(stream, 1) && qv_write_int32_t(stream, 0) && fputc('\0', stream) != EOF;
}

int write_filter_list(FILE *stream, const url_filter_list &list)
{
    const int32_t count = list.automaton != nullptr ? 1 : 0;
    return qv_write_int32_t(stream, count) && (count == 0 || write_fso_stream(stream, list.automaton));
}

int write_url_filters_state(FILE *stream, url_filters *filters)
{
    if (filters == nullptr)
        return qv_write_int32_t(stream, 1) && qv_write_int32_t(stream, 0) && qv_write_int32_t(stream, 0);
    read_hold_qvrwlock hold(filters->lock);
    return qv_write_int32_t(stream, 1) && write_filter_list(stream, filters->restricted) &&
           write_filter_list(stream, filters->excluded);
}

int write_content_hashes_state(FILE *stream, content_hashes *seen)
{
    if (seen == nullptr)
        return 0;
    read_hold_qvrwlock hold(seen->lock);
    return qv_write_int32_t(stream, 1) && write_hash_string(stream, seen->keys);
}

// The number of the flatsite file being written, 0 for another kind or none yet.
int32_t current_store_file(url_hold *store)
{
    if (store == nullptr || store->obj_type != T_FLATSITE_URL_HOLD_OBJ)
        return 0;
    read_hold_qvrwlock hold(store->lock);
    return static_cast<const flatsite_store *>(store->object)->file_number;
}

int write_taken_url(const char *key, uint32_t length, uint32_t, void *user)
{
    FILE *out = static_cast<FILE *>(user);
    const size_t text = strnlen(key, length);   // the stored length counts the NUL
    return fwrite(key, 1, text, out) == text && fputc('\n', out) != EOF;
}

// The saved rings of every queue go first: an empty queue writes none, and an older save's
// would bring URLs long handed out back with the checkpoint. The caller holds the
// frontier's mutex.
int save_frontier_rings(nfrontier *frontier)
{
    d_string *path = init_d_string(256);
    int ok = path != nullptr;
    for (uint32_t i = 0; ok && i < frontier->nb_queues; i++) {
        const host_queue *queue = frontier->queues[i];
        for (const char *ring : {"head", "tail"}) {
            if (!sprintf_d_string(path, "%s/%s.%u.%s.txt", get_buff_d_string(queue->directory),
                                  get_buff_d_string(queue->prefix), queue->index, ring) ||
                (unlink(get_buff_d_string(path)) != 0 && errno != ENOENT)) {
                QV_RAISE(QV_ERR_ERROR, "The frontier file %s cannot be removed\n", get_buff_d_string(path));
                ok = 0;
                break;
            }
        }
    }
    free_d_string(path);
    return ok && save_nfrontier(frontier);
}

// Writes the handed-out URLs into the checkpoint copy; the caller holds the frontier's mutex.
int save_taken_urls(nfrontier_handle_state *s, int32_t store_file, const std::string &directory)
{
    const std::string path = directory + "/" + kTakenFile;
    FILE *out = fopen(path.c_str(), "w");
    bool ok = out != nullptr && fprintf(out, "%d\n", store_file) > 0;
    if (ok && nb_elt_hash_string(s->taken) > 0)
        ok = enumerate_hash_string(s->taken, write_taken_url, out) != 0;
    if (out != nullptr && fclose(out) != 0)
        ok = false;
    if (!ok)
        QV_RAISE(QV_ERR_ERROR, kTakenError, path.c_str());
    return ok ? 1 : 0;
}

// Every URL of the flatsite files numbered from first on into stored: the pages stored
// since the checkpoint (a record cut off by the crash does not count).
void read_stored_since(url_hold *store, int32_t first, hash_string *stored)
{
    const char *directory = get_directory_url_hold(store);
    d_string *name = init_d_string(256);
    d_string *url = init_d_string(256);
    d_string *date = init_d_string(32);
    d_string *line = init_d_string(256);
    if (directory != nullptr && name != nullptr && url != nullptr && date != nullptr && line != nullptr) {
        // The files are numbered without gaps from 1 on, as the recount found them.
        for (int32_t n = first < 1 ? 1 : first; n <= current_store_file(store); n++) {
            if (!sprintf_d_string(name, "%s/flatsite-%d", directory, n))
                break;
            FILE *in = fopen(get_buff_d_string(name), "r");
            if (in == nullptr)
                continue;
            while (read_flatsite_record_url_date(url, date, line, in))
                if (last_c_d_string(url) > 0)
                    add_elt_hash_string(stored, get_buff_d_string(url), 1);
            fclose(in);
        }
    }
    free_d_string(line);
    free_d_string(date);
    free_d_string(url);
    free_d_string(name);
}

// Feed links go through the same filters as the page links.
struct taken_back_links {
    crawler *c;
    d_string *escaped;
};

int add_taken_back_link(void *data, const char *link, uint64_t length)
{
    taken_back_links *t = static_cast<taken_back_links *>(data);
    if (!escape_url_control_bytes(t->escaped, link, length))
        return 1;
    const char *safe = get_buff_d_string(t->escaped);
    if (is_allowed_url_filters(t->c->filters, safe))
        add_frontier_handle(t->c->frontier, safe, nullptr);
    return 1;
}

// The pages stored since the checkpoint are not fetched again, so their links are taken
// back out of the stored records, as the spider found them, else a page reachable only
// through one of them would never be crawled. The frontier's disk cache drops the links
// already known. Nothing is fetched: external scripts are not followed, and robots rules
// are met when a link is fetched. The caller does not hold the frontier's mutex.
void take_back_links_since(crawler *c, int32_t first)
{
    if (c->store == nullptr || c->store->obj_type != T_FLATSITE_URL_HOLD_OBJ || c->link_extraction_disabled != 0)
        return;
    const char *directory = get_directory_url_hold(c->store);
    d_string *name = init_d_string(256);
    d_string *url = init_d_string(256);
    d_string *type = init_d_string(16);
    d_string *content = init_d_string(4096);
    d_string *line = init_d_string(256);
    d_string *escaped = init_d_string(256);
    link_list *links = init_link_list();
    link_extract_context *context = init_link_extract_context();
    if (directory != nullptr && name != nullptr && url != nullptr && type != nullptr && content != nullptr &&
        line != nullptr && escaped != nullptr && links != nullptr && context != nullptr) {
        set_script_links_link_extract_context(context, c->script_links != 0 ? 1 : 0);
        taken_back_links feed{c, escaped};
        const std::string_view html = type_name_of(URL_HOLD_TYPE_HTML);
        const std::string_view xml = type_name_of(URL_HOLD_TYPE_XML);
        for (int32_t n = first < 1 ? 1 : first; n <= current_store_file(c->store); n++) {
            if (!sprintf_d_string(name, "%s/flatsite-%d", directory, n))
                break;
            FILE *in = fopen(get_buff_d_string(name), "r");
            if (in == nullptr)
                continue;
            while (read_flatsite_record(url, nullptr, type, content, line, in)) {
                const std::string_view kind(get_buff_d_string(type), last_c_d_string(type));
                if (last_c_d_string(url) == 0 || last_c_d_string(content) == 0)
                    continue;
                if (kind == xml) {
                    extract_feed_links(get_buff_d_string(content), last_c_d_string(content), add_taken_back_link,
                                       &feed);
                    continue;
                }
                if (kind != html)
                    continue;
                const uint32_t count = extract_links(get_buff_d_string(url), get_buff_d_string(content),
                                                     last_c_d_string(content), context, links);
                for (uint32_t i = 0; i < count; i++) {
                    const char *link = get_link_link_list(links, i);
                    add_taken_back_link(&feed, link, strlen(link));
                }
                clear_link_list(links);
            }
            fclose(in);
        }
    }
    free_link_extract_context(context);
    free_link_list(links);
    free_d_string(escaped);
    free_d_string(line);
    free_d_string(content);
    free_d_string(type);
    free_d_string(url);
    free_d_string(name);
}

// Puts the URLs that were in progress at the checkpoint back into the frontier, but for
// those stored since, and remembers the pages stored since so they are not fetched again.
// The caller holds the frontier's mutex; the store has been recounted. *first is the
// number of the store's file the checkpoint was taken in (0: none yet), left as it was
// when the checkpoint lists nothing.
int restore_taken_urls(nfrontier_handle_state *s, url_hold *store, const char *frontier_dir, int32_t *first_file)
{
    const std::string path = std::string(frontier_dir) + "/" + kTakenFile;
    FILE *in = fopen(path.c_str(), "r");
    if (in == nullptr)
        return 1;   // a checkpoint with nothing in progress
    char *text = nullptr;
    size_t capacity = 0;
    ssize_t length = getline(&text, &capacity, in);
    const int32_t first = length > 0 ? static_cast<int32_t>(strtol(text, nullptr, 10)) : 0;
    *first_file = first;
    hash_string *stored = init_hash_string(kStoredSize, 0);
    int ok = stored != nullptr;
    if (ok && store != nullptr && store->obj_type == T_FLATSITE_URL_HOLD_OBJ)
        read_stored_since(store, first, stored);
    while (ok && (length = getline(&text, &capacity, in)) > 0) {
        if (text[length - 1] == '\n')
            text[--length] = '\0';
        // Only whole, clean URLs come back: the writer never writes another kind of line.
        if (length == 0 || url_needs_escape(text, static_cast<size_t>(length)) ||
            get_info_hash_string(text, stored) != QV_NONE)
            continue;
        if (!add_url_nfrontier(s->frontier, text, nullptr))
            ok = 0;
    }
    free(text);
    fclose(in);
    unlink(path.c_str());
    if (!ok) {
        free_hash_string(stored);
        return 0;
    }
    free_hash_string(s->stored);
    s->stored = nb_elt_hash_string(stored) > 0 ? stored : nullptr;
    if (s->stored == nullptr)
        free_hash_string(stored);
    return 1;
}

// Copies the files below source (only the frontier's own with frontier_only) into
// destination; see copy_directory_files.
int copy_files_below(const char *source, const char *destination, bool frontier_only)
{
    dir_walk *walk = init_dir_walk();
    d_string *file = init_d_string(256);
    if (walk == nullptr || file == nullptr) {
        free_d_string(file);
        free_dir_walk(walk);
        return 0;
    }
    int ok = 1;
    const size_t skip = strlen(source);
    std::string target(destination);
    target += '/';
    const size_t base = target.size();
    if (start_dir_walk(walk, source)) {
        while (next_file_dir_walk(walk)) {
            if (!get_file_dir_walk(file, walk))
                continue;
            const char *path = get_buff_d_string(file);
            const char *slash = strrchr(path, '/');
            if (frontier_only && !is_frontier_file(slash != nullptr ? slash + 1 : path))
                continue;
            const char *relative = path + skip;
            if (*relative == '/')
                relative++;
            target.resize(base);
            target += relative;
            if (!make_parents(target, base) || copy_file_gene(path, target.c_str()) != 0) {
                if (ok)
                    QV_RAISE(QV_ERR_ERROR, kCopyError, path, target.c_str());
                ok = 0;
            }
        }
    }
    free_d_string(file);
    free_dir_walk(walk);
    return ok;
}

}  // namespace

int copy_directory_files(const char *source, const char *destination)
{
    return copy_files_below(source, destination, false);
}

int directories_overlap(const char *a, const char *b)
{
    if (a == nullptr || b == nullptr || a[0] == '\0' || b[0] == '\0')
        return 0;
    const std::string ra = resolved_path(a);
    const std::string rb = resolved_path(b);
    if (ra.empty() || rb.empty())
        return 0;
    return is_inside(ra, rb) || is_inside(rb, ra) ? 1 : 0;
}

int take_checkpoint_crawler(crawler *c, const char *directory)
{
    nfrontier_handle_state *s = state_of_frontier(c);
    if (s == nullptr || directory == nullptr || directory[0] == '\0')
        return 0;
    const char *frontier_dir = get_buff_d_string(s->directory);
    if (directories_overlap(directory, frontier_dir)) {
        QV_RAISE(QV_ERR_ERROR, kOverlapError, directory, "frontier", frontier_dir);
        return 0;
    }
    const char *store_dir = c->store != nullptr ? get_directory_url_hold(c->store) : nullptr;
    if (store_dir != nullptr && directories_overlap(directory, store_dir)) {
        QV_RAISE(QV_ERR_ERROR, kOverlapError, directory, "store", store_dir);
        return 0;
    }
    struct stat status {};
    if (stat(directory, &status) == 0 && !S_ISDIR(status.st_mode)) {
        QV_RAISE(QV_ERR_ERROR, kNotDirectoryError, directory);
        return 0;
    }
    // The copy replaces the directory a link names, never the link. The fresh copy is its
    // sibling, so the swap is a rename within one file system.
    const std::string target = resolved_path(directory);
    if (target.empty()) {
        QV_RAISE(QV_ERR_ERROR, kNotDirectoryError, directory);
        return 0;
    }
    const std::string parent = target.substr(0, target.rfind('/') == 0 ? 1 : target.rfind('/'));
    d_string *fresh_name = init_d_string(0);
    const char *made = fresh_name != nullptr ? qv_tempdir_in(parent.c_str(), fresh_name) : nullptr;
    if (made == nullptr || made[0] == '\0') {
        QV_RAISE(QV_ERR_ERROR, "The checkpoint cannot be prepared in %s\n", parent.c_str());
        free_d_string(fresh_name);
        return 0;
    }
    const std::string fresh(made);
    free_d_string(fresh_name);

    const int32_t store_file = current_store_file(c->store);
    int ok;
    {
        lock_hold hold(s->lock);
        ok = save_frontier_rings(s->frontier) && save_url_disk_cache(s->cache, frontier_dir) &&
             copy_directory_files(frontier_dir, fresh.c_str()) && save_taken_urls(s, store_file, fresh);
    }
    if (ok && !replace_directory(fresh, target.c_str())) {
        QV_RAISE(QV_ERR_ERROR, "The checkpoint cannot be moved to %s\n", directory);
        ok = 0;
    }
    if (!ok)
        remove_tree(fresh);
    return ok;
}

int restore_crawler_checkpoint(crawler *c)
{
    lock_hold crawler_lock(c->lock);
    nfrontier_handle_state *s = state_of_frontier(c);
    if (s == nullptr)
        return 0;
    if (c->checkpoint_dir == nullptr || c->checkpoint_dir->length == 0) {
        QV_RAISE(QV_ERR_ERROR, "%s", kNoCheckpointError);
        return 0;
    }
    const char *checkpoint_dir = get_buff_d_string(c->checkpoint_dir);
    const char *frontier_dir = get_buff_d_string(s->directory);
    if (directories_overlap(checkpoint_dir, frontier_dir)) {
        QV_RAISE(QV_ERR_ERROR, kOverlapError, checkpoint_dir, "frontier", frontier_dir);
        return 0;
    }
    struct stat status {};
    if (stat(checkpoint_dir, &status) != 0 || !S_ISDIR(status.st_mode)) {
        QV_RAISE(QV_ERR_ERROR, kNotDirectoryError, checkpoint_dir);
        return 0;
    }
    reset_frontier_handle(c->frontier);
    // Spill files written after the checkpoint must not be read back with it. Only the
    // frontier's files come back, so documents stored since in a shared directory are not
    // overwritten by their older copies.
    if (!remove_frontier_files(frontier_dir) || !copy_files_below(checkpoint_dir, frontier_dir, true))
        return 0;
    if (c->store != nullptr)
        recount_files_url_hold(c->store);
    int32_t first = -1;
    {
        lock_hold hold(s->lock);
        if (!load_nfrontier(s->frontier) || !load_url_disk_cache(s->cache, frontier_dir) ||
            !restore_taken_urls(s, c->store, frontier_dir, &first))
            return 0;
    }
    if (first >= 0)
        take_back_links_since(c, first);
    open_link_file_crawler(c, CHECKPOINT_LINK_FILE_FULL);
    return 1;
}

int write_crawler_state(crawler *c, FILE *stream)
{
    int ok = qv_write_int32_t(stream, CRAWLER_STATE_VERSION);
    ok = ok && (c->frontier != nullptr ? dump_frontier_handle(c->frontier, stream) : qv_write_int32_t(stream, 0));
    ok = ok && write_url_filters_state(stream, c->filters);
    ok = ok && (c->store != nullptr ? write_url_hold(c->store, stream) : qv_write_int32_t(stream, T_NULL_URL_HOLD_OBJ));
    ok = ok && write_content_hashes_state(stream, c->seen);
    ok = ok && (c->log != nullptr ? write_crawler_log(c->log, stream) : qv_write_int32_t(stream, T_NULL_CRAWLER_LOG));
    ok = ok && c->quota != nullptr && write_quota_counter(c->quota, stream);
    ok = ok && c->settings != nullptr && write_request_settings(c->settings, stream);
    ok = ok && write_string_record(stream, c->user_agent);
    ok = ok && qv_write_int32_t(stream, static_cast<int32_t>(c->admin_port)) &&
         qv_write_int32_t(stream, static_cast<int32_t>(c->nb_spiders)) &&
         qv_write_int32_t(stream, static_cast<int32_t>(c->stop_when_empty)) &&
         qv_write_int32_t(stream, static_cast<int32_t>(c->main_loop_sleep_ms));
    if (c->url_date_map != nullptr)
        ok = ok && qv_write_int32_t(stream, 1) && write_hash_string(stream, c->url_date_map);
    else
        ok = ok && qv_write_int32_t(stream, 0);
    ok = ok && qv_write_int32_t(stream, c->checkpoint_interval) && write_string_record(stream, c->checkpoint_dir) &&
         qv_write_int32_t(stream, static_cast<int32_t>(c->convert_content));
    return ok && fflush(stream) == 0 ? 1 : 0;
}

int dump_crawler(crawler *c, FILE *stream)
{
    lock_hold hold(c->lock);
    return write_crawler_state(c, stream);
}
