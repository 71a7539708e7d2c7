// The virtual index descriptor <P>.vid: one text line per segment, appended to.
#include "qvix/index/rux_virtual_index_descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/file_stat.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/hash_string.h"

namespace {

// Both rux_vid_count_segments and vid_segment search for this word, so a count of n goes with
// valid positions 0 to n - 1. The length leaves out the terminating null byte: 8 bytes.
constexpr char kSegmentWord[] = "segment,";
constexpr uint64_t kSegmentWordLength = sizeof(kSegmentWord) - 1;

// Two locks split the record: lock covers prefixes and files, cache_lock covers full,
// next_clearing and interval. A position in files stays valid until
// static_free_rux_virtual_index_descriptor, because a registered record is not taken out before
// that.
struct vid_registry {
    qvrwlock *lock;
    hash_string *prefixes;   // prefix -> position in files
    std::vector<rux_vid_file *> files;
    qvrwlock *cache_lock;
    hash_string *full;       // keys of segments that answered "FULL"
    // In seconds, on the clock of the now arguments. It starts at 0, so the first timed check
    // after an interval is set clears the cache and sets the real time.
    int64_t next_clearing;
    // Seconds between timed clearings; 0 turns them off, and the cache is then emptied only by
    // rux_vid_cache_clear_now_at.
    int32_t interval;
};

// Made and freed by the server's main thread around its workers; the guard only keeps a
// second initialisation from leaking the first.
std::mutex registry_guard;
// The functions below read this pointer without registry_guard, so it must be set before the
// workers start and reset only after they have ended.
vid_registry *vid_global = nullptr;

// Bounded by length rather than by a null byte. A text shorter than the word gives null before
// memmem is called, which also covers an empty remainder at the end of a scan.
const char *find_bytes(const char *text, uint64_t length, const char *word, uint64_t word_length)
{
    if (length < word_length)
        return nullptr;
    return static_cast<const char *>(memmem(text, length, word, word_length));
}

// The k-th occurrence of "segment,", or null.
const char *vid_segment(const char *text, uint64_t length, int32_t k)
{
    if (k < 0)
        return nullptr;
    const char *end = text + length;
    // The scan restarts one byte after each hit, with end - at - 1 bytes left. For "segment,a", a
    // line feed and "segment,b" with k = 1, the hit at offset 0 lowers k to 0 and the hit at
    // offset 10 is returned.
    for (const char *at = find_bytes(text, length, kSegmentWord, kSegmentWordLength); at != nullptr;
         at = find_bytes(at + 1, static_cast<uint64_t>(end - at - 1), kSegmentWord, kSegmentWordLength))
        if (k-- == 0)
            return at;
    return nullptr;
}

const char *skip_blanks(const char *p, const char *end)
{
    // The cast is needed because isspace is undefined for negative char values, which bytes above
    // 127 can be.
    while (p < end && std::isspace(static_cast<unsigned char>(*p)))
        p++;
    return p;
}

// A %u that must also fit an int32.
const char *read_number(const char *p, const char *end, int32_t *out)
{
    p = skip_blanks(p, end);
    // The sum is kept in 64 bits and tested after each digit, so it cannot overflow: it is at most
    // INT32_MAX before the next multiplication. "2147483647" passes; "2147483648" is refused at
    // its last digit.
    int64_t value = 0;
    const char *start = p;
    while (p < end && *p >= '0' && *p <= '9') {
        value = value * 10 + (*p - '0');
        if (value > INT32_MAX)
            return nullptr;
        p++;
    }
    // At least one digit is required, and a sign is not a digit, so "-5" fails here.
    if (p == start)
        return nullptr;
    *out = static_cast<int32_t>(value);
    return p;
}

// One field up to a stop byte, at least one byte long.
const char *read_field(const char *p, const char *end, const char *stops, d_string *out)
{
    // The returned pointer stands on the stop byte, not after it, so the caller still has to
    // consume the comma. Blanks before the stop byte stay part of the field. A failed copy gives
    // null just as an empty field does.
    const char *start = p;
    while (p < end && *p != '\0' && std::strchr(stops, *p) == nullptr)
        p++;
    if (p == start || ncpy_d_string(out, start, static_cast<uint64_t>(p - start)) == 0)
        return nullptr;
    return p;
}

// Returns the position after the comma, or null when something other than blanks comes first,
// which ends the chain of reads in rux_vid_parse_text.
const char *expect_comma(const char *p, const char *end)
{
    p = skip_blanks(p, end);
    return p < end && *p == ',' ? p + 1 : nullptr;
}

// The segment line of the given values, without its line feed.
int format_line(d_string *out, const rux_vid_file *file, const char *host, int32_t builder_port,
                int32_t query_port, const char *path_prefix, int32_t k)
{
    // Host h, ports 1000 and 1001, path prefix "/d/", suffix "news" and k = 2 give
    // "segment,h,1000,1001,/d/news_2/index,"; with k = 0 the path is "/d/news/index". The closing
    // comma ends the path, so a search for this line cannot match one whose path merely begins the
    // same way.
    d_string *line = k > 0 ? init_sprintf_d_string("segment,%s,%d,%d,%s%s_%d/index,", host, builder_port, query_port,
                                                   path_prefix, get_buff_d_string(file->suffix), k)
                           : init_sprintf_d_string("segment,%s,%d,%d,%s%s/index,", host, builder_port, query_port,
                                                   path_prefix, get_buff_d_string(file->suffix));
    const int ok = line != nullptr && memcpy_d_string(out, get_buff_d_string(line), last_c_d_string(line));
    free_d_string(line);
    return ok;
}

// The whole of path (never through a link) into text: 1, or 0 with text empty.
int load_without_link(d_string *text, const char *path)
{
    clear_d_string(text);
    // O_NOFOLLOW makes the open fail on a link, and O_NONBLOCK keeps it from waiting on a pipe
    // without a writer. The type is then tested on the open descriptor, so the file tested is the
    // file read.
    const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0)
            close(fd);
        return 0;
    }
    char chunk[8192];
    ssize_t got;
    while ((got = read(fd, chunk, sizeof chunk)) > 0)
        if (memcat_d_string(text, chunk, static_cast<uint64_t>(got)) == 0) {
            // A failed append is treated as a failed read: the text is emptied below and 0
            // returned, so a partly loaded file is never taken for a whole one.
            got = -1;
            break;
        }
    close(fd);
    if (got < 0)
        clear_d_string(text);
    return got == 0 ? 1 : 0;
}

// The modification time of path (a link is none), or 0 when it cannot be examined.
int32_t mtime_of(const char *path, bool *examined)
{
    // lstat examines the path itself, so a link fails the regular-file test, in line with
    // load_without_link refusing to open it.
    struct stat st {};
    *examined = lstat(path, &st) == 0 && S_ISREG(st.st_mode);
    return *examined ? static_cast<int32_t>(st.st_mtim.tv_sec) : 0;
}

// Reloads the record's text from path; called with the record held exclusively.
void reload(rux_vid_file *file, const char *path)
{
    if (load_without_link(file->text, path) == 0)
        strcpy_d_string(file->text, "");   // a missing file reads as no segments
    // The count must follow the text at each load, since the rotation and rux_vid_append take
    // their positions from it. If the file shrank from 5 segments to 3 while the rotation stood at
    // 4, the rotation goes back to 0.
    file->nb_segments = rux_vid_count_segments(get_buff_d_string(file->text), last_c_d_string(file->text));
    if (file->rotation >= file->nb_segments)
        file->rotation = 0;
}

// "/" and "\" name the same separator in a -vid_prefix.
bool same_char(char a, char b)
{
    return a == b || ((a == '/' || a == '\\') && (b == '/' || b == '\\'));
}

// The suffix is what remains of prefix after vid_prefix. Prefix "/data/idx/news" with vid_prefix
// "/data/idx/" gives "news"; a vid_prefix that is absent, differs or is longer than prefix gives
// an empty suffix, which is not an error.
int make_suffix(d_string *out, const char *prefix, const char *vid_prefix)
{
    if (vid_prefix == nullptr || *vid_prefix == '\0')
        return strcpy_d_string(out, "");
    size_t i = 0;
    for (; prefix[i] != '\0' && vid_prefix[i] != '\0'; i++)
        if (!same_char(prefix[i], vid_prefix[i]))
            return strcpy_d_string(out, "");
    return strcpy_d_string(out, vid_prefix[i] == '\0' ? prefix + i : "");
}

// The caller owns the record until record_of puts it into the registry. The suffix is fixed here,
// so a later command with the same prefix but another vid_prefix gets the suffix of the first.
rux_vid_file *new_record(const char *prefix, const char *vid_prefix)
{
    rux_vid_file *file = init_rux_vid_file();
    if (file == nullptr)
        return nullptr;
    if (strcpy_d_string(file->filename, prefix) == 0 || fast_strcat_d_string(file->filename, ".vid") == 0 ||
        make_suffix(file->suffix, prefix, vid_prefix) == 0) {
        free_rux_vid_file(file);
        return nullptr;
    }
    return file;
}

// The record of prefix, held shared; a new one is registered when none exists.
rux_vid_file *record_of(vid_registry *registry, const char *prefix, const char *vid_prefix)
{
    // On success the registry lock stays held shared and is released only by
    // free_rux_virtual_index_descriptor; each failing path releases it here. The order is registry
    // lock first, record lock second.
    lock_reader_qvrwlock(registry->lock);
    uint32_t at = get_info_hash_string(prefix, registry->prefixes);
    if (at == QV_NONE) {
        // Built under the shared hold, so the exclusive part below is limited to the second lookup
        // and the insertion.
        rux_vid_file *made = new_record(prefix, vid_prefix);
        if (made == nullptr) {
            unlock_reader_qvrwlock(registry->lock);
            return nullptr;
        }
        change_reader_into_writer_qvrwlock(registry->lock);
        // Another command may have registered it while no lock was held.
        at = get_info_hash_string(prefix, registry->prefixes);
        if (at == QV_NONE) {
            // The exception is caught here because the writer lock has to be released and the
            // unregistered record freed before returning.
            try {
                registry->files.push_back(made);
            } catch (const std::bad_alloc &) {
                free_rux_vid_file(made);
                unlock_writer_qvrwlock(registry->lock);
                return nullptr;
            }
            at = static_cast<uint32_t>(registry->files.size() - 1);
            // The map stores the position, so the record goes into files first. If the map cannot
            // take the prefix, the push is undone to keep the two in step.
            if (add_elt_hash_string(registry->prefixes, prefix, at) == HASH_STRING_ADD_FAILED) {
                registry->files.pop_back();
                free_rux_vid_file(made);
                unlock_writer_qvrwlock(registry->lock);
                return nullptr;
            }
            // The registry owns the record now; clearing the pointer makes the release below a
            // no-op. When another command registered the prefix first, the pointer is still set
            // and the spare record is freed.
            made = nullptr;
        }
        free_rux_vid_file(made);
        change_writer_into_reader_qvrwlock(registry->lock);
    }
    rux_vid_file *file = registry->files[at];
    lock_reader_qvrwlock(file->lock);
    return file;
}

// Builds the key from the host, ports and path left by the last rux_vid_parse, so the wanted
// segment must be parsed before the cache is asked or marked. The key lies in scratch, which
// format_line also writes, so it holds only until the next call that uses either.
int cache_key(rux_virtual_index_descriptor *descriptor)
{
    d_string *key = init_sprintf_d_string("segment,%s,%d,%d,%s%s,", get_buff_d_string(descriptor->host),
                                          descriptor->builder_port, descriptor->query_port,
                                          get_buff_d_string(descriptor->path),
                                          get_buff_d_string(descriptor->file->suffix));
    const int ok = key != nullptr && memcpy_d_string(descriptor->scratch, get_buff_d_string(key), last_c_d_string(key));
    free_d_string(key);
    return ok;
}

void clear_by_time(vid_registry *registry, int64_t now)
{
    lock_writer_qvrwlock(registry->cache_lock);
    // Tested again under the writer lock, because another thread may have cleared since the caller
    // looked. With interval 60 and next_clearing 1000, a call at 1001 clears and sets 1061; a
    // second thread arriving at 1001 then leaves the new entries alone.
    if (now > registry->next_clearing) {
        clear_hash_string(registry->full);
        registry->next_clearing = now + registry->interval;
    }
    unlock_writer_qvrwlock(registry->cache_lock);
}

}  // namespace

// A repeated call keeps the existing registry. If memory runs out, vid_global stays null:
// descriptors then cannot be made, and the cache functions answer 0 or do nothing.
void static_init_rux_virtual_index_descriptor()
{
    std::lock_guard<std::mutex> hold(registry_guard);
    if (vid_global != nullptr)
        return;
    // The empty braces zero the members, so interval starts at 0 and timed clearing is off until
    // static_rux_virtual_index_descriptor_cache_interval turns it on.
    auto *registry = new (std::nothrow) vid_registry{};
    if (registry == nullptr)
        return;
    registry->lock = init_qvrwlock();
    registry->cache_lock = init_qvrwlock();
    registry->prefixes = init_hash_string(120, 1);
    registry->full = init_hash_string(120, 1);
    if (registry->lock == nullptr || registry->cache_lock == nullptr || registry->prefixes == nullptr ||
        registry->full == nullptr) {
        free_qvrwlock(registry->lock);
        free_qvrwlock(registry->cache_lock);
        free_hash_string(registry->prefixes);
        free_hash_string(registry->full);
        delete registry;
        return;
    }
    // Published last, so a registry lacking a lock or a table is never visible to other functions.
    vid_global = registry;
}

// Descriptors must be freed before this runs: they borrow their record from the registry and
// release its lock when they are freed.
void static_free_rux_virtual_index_descriptor()
{
    std::lock_guard<std::mutex> hold(registry_guard);
    vid_registry *registry = vid_global;
    if (registry == nullptr)
        return;
    vid_global = nullptr;
    for (rux_vid_file *file : registry->files)
        free_rux_vid_file(file);
    free_qvrwlock(registry->lock);
    free_qvrwlock(registry->cache_lock);
    free_hash_string(registry->prefixes);
    free_hash_string(registry->full);
    delete registry;
}

// A value of 0 or less turns timed clearing off. next_clearing is left as it is, so a new interval
// counts from the next clearing on.
void static_rux_virtual_index_descriptor_cache_interval(int32_t seconds)
{
    if (vid_global != nullptr) {
        lock_writer_qvrwlock(vid_global->cache_lock);
        vid_global->interval = seconds > 0 ? seconds : 0;
        unlock_writer_qvrwlock(vid_global->cache_lock);
    }
}

rux_vid_file *init_rux_vid_file()
{
    // Zeroed memory starts the figures at 0 and leaves members not yet made null, so
    // free_rux_vid_file can take a half-built record.
    auto *file = static_cast<rux_vid_file *>(qv_alloc0(sizeof(rux_vid_file)));
    if (file == nullptr)
        return nullptr;
    file->lock = init_qvrwlock();
    file->text = init_d_string(512);
    file->filename = init_d_string(256);
    file->suffix = init_d_string(128);
    if (file->lock == nullptr || file->text == nullptr || file->filename == nullptr || file->suffix == nullptr) {
        free_rux_vid_file(file);
        return nullptr;
    }
    return file;
}

void free_rux_vid_file(rux_vid_file *file)
{
    if (file == nullptr)
        return;
    free_qvrwlock(file->lock);
    free_d_string(file->text);
    free_d_string(file->filename);
    free_d_string(file->suffix);
    qv_free(file);
}

// Resets only the figures; the text, names and lock stay. It takes no lock, so a shared record
// must be held exclusively by the caller. With mtime back at 0, the next descriptor normally finds
// a difference and reloads the file.
void clear_rux_vid_file(rux_vid_file *file)
{
    if (file == nullptr)
        return;
    file->mtime = 0;
    file->nb_segments = 0;
    file->rotation = 0;
    file->complete = 0;
}

// Returns the position stepped to, not the one left: with 3 segments and the rotation at 0,
// successive calls give 1, 2, 0. With no segment or one, the answer is 0. The caller holds the
// record at least shared, so nb_segments does not change during the step.
int32_t rux_vid_file_get_next_segment(rux_vid_file *file)
{
    if (file == nullptr)
        return 0;
    // Placements share the record: each one takes its own step of the rotation.
    std::atomic_ref<int32_t> rotation(file->rotation);
    int32_t current = rotation.load();
    int32_t next;
    // A failed exchange loads the value another thread stored into current, so next is computed
    // afresh from it on each turn.
    do {
        next = current + 1 >= file->nb_segments ? 0 : current + 1;
    } while (!rotation.compare_exchange_weak(current, next));
    return next;
}

rux_virtual_index_descriptor *init_rux_virtual_index_descriptor(const char *prefix, const char *vid_prefix)
{
    if (prefix == nullptr)
        return nullptr;
    d_string *vid = init_d_string(256);
    if (vid == nullptr || strcpy_d_string(vid, prefix) == 0 || fast_strcat_d_string(vid, ".vid") == 0) {
        free_d_string(vid);
        return nullptr;
    }
    // The directory has to exist before rux_vid_append, which creates the file but no directories.
    qv_mkdir_for_file_unicode(get_buff_d_string(vid));
    free_d_string(vid);
    return init_at_rux_virtual_index_descriptor(prefix, nullptr, vid_prefix);
}

// prefix names the shared record, while files_prefix, when given, says where the .vid file is read
// and appended. On success the descriptor holds the registry and the record shared until it is
// freed.
rux_virtual_index_descriptor *init_at_rux_virtual_index_descriptor(const char *prefix, const char *files_prefix,
                                                                   const char *vid_prefix)
{
    vid_registry *registry = vid_global;
    if (registry == nullptr || prefix == nullptr)
        return nullptr;
    auto *descriptor = static_cast<rux_virtual_index_descriptor *>(qv_alloc0(sizeof(rux_virtual_index_descriptor)));
    if (descriptor == nullptr)
        return nullptr;
    descriptor->scratch = init_d_string(100);
    descriptor->host = init_d_string(100);
    descriptor->path = init_d_string(512);
    descriptor->vid_path = init_d_string(256);
    // record_of comes last because it takes locks: when an earlier step fails there is nothing to
    // unlock, and when record_of fails it has released its own.
    if (descriptor->scratch == nullptr || descriptor->host == nullptr || descriptor->path == nullptr ||
        descriptor->vid_path == nullptr ||
        strcpy_d_string(descriptor->vid_path, files_prefix != nullptr ? files_prefix : prefix) == 0 ||
        fast_strcat_d_string(descriptor->vid_path, ".vid") == 0 ||
        (descriptor->file = record_of(registry, prefix, vid_prefix)) == nullptr) {
        free_d_string(descriptor->scratch);
        free_d_string(descriptor->host);
        free_d_string(descriptor->path);
        free_d_string(descriptor->vid_path);
        qv_free(descriptor);
        return nullptr;
    }
    rux_vid_file *file = descriptor->file;
    bool examined = false;
    const int32_t mtime = mtime_of(get_buff_d_string(descriptor->vid_path), &examined);
    // A file that cannot be examined is loaded again each time, which leaves the record with no
    // segments. Otherwise the text is read only when the modification time differs from the one
    // kept.
    const bool changed = !examined || mtime != file->mtime;
    if (changed) {
        change_reader_into_writer_qvrwlock(file->lock);
        // The time was taken before the text is read, so a write that comes in between and moves
        // the time on is picked up by the next descriptor.
        file->mtime = mtime;
        reload(file, get_buff_d_string(descriptor->vid_path));
        change_writer_into_reader_qvrwlock(file->lock);
    }
    // Commands holding the record shared write the mark side by side.
    std::atomic_ref<int32_t>(file->complete).store(0);
    return descriptor;
}

// Releases in the reverse order of record_of: the record first, in the mode the exclusive mark
// tells, then the registry. The record itself belongs to the registry and stays.
void free_rux_virtual_index_descriptor(rux_virtual_index_descriptor *descriptor)
{
    if (descriptor == nullptr)
        return;
    if (descriptor->exclusive)
        unlock_writer_qvrwlock(descriptor->file->lock);
    else
        unlock_reader_qvrwlock(descriptor->file->lock);
    // The registry was held shared since the descriptor was made (record_of).
    if (vid_global != nullptr)
        unlock_reader_qvrwlock(vid_global->lock);
    free_d_string(descriptor->scratch);
    free_d_string(descriptor->host);
    free_d_string(descriptor->path);
    free_d_string(descriptor->vid_path);
    qv_free(descriptor);
}

void lock_exclusive_rux_virtual_index_descriptor(rux_virtual_index_descriptor *descriptor)
{
    if (descriptor == nullptr || descriptor->exclusive)
        return;
    // The change from shared to exclusive may let another command write in between, so whatever
    // was parsed or looked up before this call has to be looked up again after it.
    change_reader_into_writer_qvrwlock(descriptor->file->lock);
    descriptor->exclusive = 1;
}

void unlock_exclusive_rux_virtual_index_descriptor(rux_virtual_index_descriptor *descriptor)
{
    if (descriptor == nullptr || !descriptor->exclusive)
        return;
    change_writer_into_reader_qvrwlock(descriptor->file->lock);
    descriptor->exclusive = 0;
}

// Returns 1 on success. The ports are stored only once the whole line has been read, but host and
// path may already be overwritten when 0 is returned. For "segment,h,1000,1001,/d/news_2/index,"
// the path ends at the last comma, as "/d/news_2/index".
int rux_vid_parse_text(const char *text, uint64_t length, int32_t k, d_string *host, int32_t *builder_port,
                       int32_t *query_port, d_string *path)
{
    if (text == nullptr)
        return 0;
    const char *end = text + length;
    const char *p = vid_segment(text, length, k);
    if (p == nullptr)
        return 0;
    p = skip_blanks(p + kSegmentWordLength, end);
    int32_t builder = 0;
    int32_t query = 0;
    if ((p = read_field(p, end, ",", host)) == nullptr || (p = expect_comma(p, end)) == nullptr ||
        (p = read_number(p, end, &builder)) == nullptr || (p = expect_comma(p, end)) == nullptr ||
        (p = read_number(p, end, &query)) == nullptr || (p = expect_comma(p, end)) == nullptr ||
        read_field(skip_blanks(p, end), end, ",\n", path) == nullptr)
        return 0;
    *builder_port = builder;
    *query_port = query;
    return 1;
}

int32_t rux_vid_count_segments(const char *text, uint64_t length)
{
    int32_t n = 0;
    if (text == nullptr)
        return 0;
    const char *end = text + length;
    for (const char *at = find_bytes(text, length, kSegmentWord, kSegmentWordLength); at != nullptr && n < INT32_MAX;
         at = find_bytes(at + 1, static_cast<uint64_t>(end - at - 1), kSegmentWord, kSegmentWordLength))
        n++;
    return n;
}

// The result is the reverse of rux_vid_parse_text: 0 for success, 1 for failure, including a k
// outside the segments.
int rux_vid_parse(rux_virtual_index_descriptor *descriptor, int32_t k)
{
    if (descriptor == nullptr)
        return 1;
    const d_string *text = descriptor->file->text;
    return rux_vid_parse_text(get_buff_d_string(text), last_c_d_string(text), k, descriptor->host,
                              &descriptor->builder_port, &descriptor->query_port, descriptor->path)
               ? 0
               : 1;
}

// Returns 0 when the line is in the file and the descriptor then holds the new segment's fields,
// else 1.
int rux_vid_append(rux_virtual_index_descriptor *descriptor, const char *host, int32_t builder_port,
                   int32_t query_port, const char *path_prefix, int32_t k)
{
    if (descriptor == nullptr || host == nullptr || path_prefix == nullptr)
        return 1;
    rux_vid_file *file = descriptor->file;
    if (format_line(descriptor->scratch, file, host, builder_port, query_port, path_prefix, k) == 0)
        return 1;
    // Remembers whether the caller already held the record exclusively, so that it gets the record
    // back in the mode it had.
    const bool upgrade = descriptor->exclusive == 0;
    if (upgrade)
        change_reader_into_writer_qvrwlock(file->lock);
    const char *vid = get_buff_d_string(descriptor->vid_path);
    const int fd = open(vid, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    FILE *out = fd >= 0 ? fdopen(fd, "ab") : nullptr;
    // When fdopen fails it does not take over the descriptor, so it is closed by hand.
    if (out == nullptr && fd >= 0)
        close(fd);
    bool written = out != nullptr;
    if (written) {
        // The heading goes in only while the record knows of no segment. It does not contain
        // "segment,", so it does not shift the positions.
        if (file->nb_segments == 0)
            written = std::fputs("# .vid 1.0\n", out) >= 0;
        written = written && std::fwrite(get_buff_d_string(descriptor->scratch), 1, last_c_d_string(descriptor->scratch),
                                         out) == last_c_d_string(descriptor->scratch);
        written = written && std::fputc('\n', out) != EOF && std::fflush(out) == 0;
        // fclose stands first so that the stream is closed even after a failed write, and its own
        // failure counts as one too.
        written = std::fclose(out) == 0 && written;
    }
    if (!written)
        QV_RAISE(QV_ERR_ERROR, "cannot append to %s: %s", get_buff_d_string(file->filename), std::strerror(errno));
    // Done even when the write failed part way, so the record shows what the file now holds.
    // Keeping the new time spares the next descriptor a reload of this command's own line.
    if (out != nullptr) {
        reload(file, vid);
        bool examined = false;
        const int32_t mtime = mtime_of(vid, &examined);
        if (examined)
            file->mtime = mtime;
    }
    // Taken before the exclusive hold is given up, since another command may append right after.
    // With 3 segments now in the file, the new one is at position 2.
    const int32_t last = file->nb_segments - 1;
    if (upgrade)
        change_writer_into_reader_qvrwlock(file->lock);
    if (!written)
        return 1;
    return rux_vid_parse(descriptor, last);
}

// Compares bytes with the line format_line would write, so a line with the same values but extra
// blanks is not found. A failure to format also gives 0.
int rux_vid_contains(rux_virtual_index_descriptor *descriptor, const char *host, int32_t builder_port,
                     int32_t query_port, const char *path_prefix, int32_t k)
{
    if (descriptor == nullptr || host == nullptr || path_prefix == nullptr ||
        format_line(descriptor->scratch, descriptor->file, host, builder_port, query_port, path_prefix, k) == 0)
        return 0;
    const d_string *text = descriptor->file->text;
    return find_bytes(get_buff_d_string(text), last_c_d_string(text), get_buff_d_string(descriptor->scratch),
                      last_c_d_string(descriptor->scratch)) != nullptr
               ? 1
               : 0;
}

int rux_vid_cache_get_full_at(rux_virtual_index_descriptor *descriptor, int64_t now)
{
    vid_registry *registry = vid_global;
    if (registry == nullptr || descriptor == nullptr)
        return 0;
    lock_reader_qvrwlock(registry->cache_lock);
    const bool due = registry->interval > 0 && now > registry->next_clearing;
    unlock_reader_qvrwlock(registry->cache_lock);
    // The caller that finds the clearing due does it and answers 0 without a lookup, as the marks
    // have just been dropped.
    if (due) {
        clear_by_time(registry, now);
        return 0;
    }
    if (cache_key(descriptor) == 0)
        return 0;
    lock_reader_qvrwlock(registry->cache_lock);
    const uint32_t value = get_info_hash_string(get_buff_d_string(descriptor->scratch), registry->full);
    unlock_reader_qvrwlock(registry->cache_lock);
    // An unknown key gives a value other than 1, so it reads as not full.
    return value == 1 ? 1 : 0;
}

int rux_vid_cache_get_full(rux_virtual_index_descriptor *descriptor)
{
    return rux_vid_cache_get_full_at(descriptor, static_cast<int64_t>(std::time(nullptr)));
}

// Marks the segment last parsed into the descriptor. The result of the insertion is not checked: a
// mark that could not be stored just means the segment reads as not full.
void rux_vid_cache_set_full(rux_virtual_index_descriptor *descriptor)
{
    vid_registry *registry = vid_global;
    if (registry == nullptr || descriptor == nullptr || cache_key(descriptor) == 0)
        return;
    lock_writer_qvrwlock(registry->cache_lock);
    const char *key = get_buff_d_string(descriptor->scratch);
    if (get_info_hash_string(key, registry->full) != 1)
        add_elt_hash_string(registry->full, key, 1);
    unlock_writer_qvrwlock(registry->cache_lock);
}

// Clears whatever the interval is, and moves the next timed clearing a whole interval away from
// now.
void rux_vid_cache_clear_now_at(int64_t now)
{
    vid_registry *registry = vid_global;
    if (registry == nullptr)
        return;
    lock_writer_qvrwlock(registry->cache_lock);
    clear_hash_string(registry->full);
    if (registry->interval > 0)
        registry->next_clearing = now + registry->interval;
    unlock_writer_qvrwlock(registry->cache_lock);
}

// The descriptor is not used: the cache is one for the process, so this drops the marks of all
// indexes.
void rux_vid_cache_clear_now(rux_virtual_index_descriptor *)
{
    rux_vid_cache_clear_now_at(static_cast<int64_t>(std::time(nullptr)));
}

void rux_vid_cache_clear_timer_at(int64_t now)
{
    vid_registry *registry = vid_global;
    if (registry == nullptr)
        return;
    lock_reader_qvrwlock(registry->cache_lock);
    // An interval of 0 has to be caught here, because clear_by_time looks only at the time and
    // would clear on nearly each call.
    const bool timed = registry->interval > 0;
    unlock_reader_qvrwlock(registry->cache_lock);
    if (timed)
        clear_by_time(registry, now);
}

void rux_vid_cache_clear_timer()
{
    rux_vid_cache_clear_timer_at(static_cast<int64_t>(std::time(nullptr)));
}
