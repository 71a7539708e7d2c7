// A result file: a line table over the loaded file (offsets only, lines parsed on demand
// through a buffered window), in-memory lines of added entries, removed flags, grouping by
// document name and the save through a temporary file renamed into place.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "qvstd/pup_exception.h"
#include "qvstd/staged_file.h"
#include "qvtcat/lrt/lrt.h"
#include "qvtcat/lrt/lrt_line.h"

namespace {

constexpr size_t kWindowBytes = size_t{1} << 16;   // one read serves the lines that follow
constexpr size_t kLoadBytes = size_t{1} << 20;

// Whole reads at an offset, retried on interruption; the bytes read, or -1.
ssize_t read_at(int fd, char *buffer, size_t size, uint64_t offset)
{
    size_t done = 0;
    while (done < size) {
        ssize_t n = pread(fd, buffer + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

// The line beginning at offset (without its "\n"), read through the window; false when the
// file cannot be read there.
bool line_at(lrt_file *file, uint64_t offset, std::string_view &line)
{
    auto from_window = [&]() {
        const size_t begin = static_cast<size_t>(offset - file->window_start);
        const char *base = file->window.data();
        const void *nl = std::memchr(base + begin, '\n', file->window.size() - begin);
        if (nl != nullptr) {
            line = std::string_view(base + begin, static_cast<size_t>(static_cast<const char *>(nl) - (base + begin)));
            return true;
        }
        if (file->window_at_end && begin < file->window.size()) {
            line = std::string_view(base + begin, file->window.size() - begin);
            return true;
        }
        return false;
    };
    if (file->fd < 0)
        return false;
    if (offset >= file->window_start && offset < file->window_start + file->window.size() && from_window())
        return true;
    // Refill from offset, doubling until the whole line fits.
    for (size_t want = kWindowBytes;; want *= 2) {
        file->window.resize(want);
        ssize_t got = read_at(file->fd, file->window.data(), want, offset);
        if (got <= 0) {
            file->window.clear();
            file->window_at_end = false;
            return false;
        }
        file->window.resize(static_cast<size_t>(got));
        file->window_start = offset;
        file->window_at_end = static_cast<size_t>(got) < want;
        if (from_window())
            return true;
        if (file->window_at_end)
            return false;
    }
}

// The id of name, creating it for entry n when new; the sorted flag follows the grouping.
uint32_t name_id_for(lrt_file *file, std::string_view name, uint32_t n)
{
    auto it = file->name_ids.find(name);
    if (it == file->name_ids.end()) {
        const uint32_t id = static_cast<uint32_t>(file->name_counts.size());
        file->name_ids.emplace(std::string(name), id);
        file->name_counts.push_back(0);
        file->name_first.push_back(n);
        return id;
    }
    if (it->second + 1 != file->name_counts.size())
        file->sorted = 0;   // an earlier name again: its entries are no longer contiguous
    return it->second;
}

void append_entry(lrt_file *file, uint32_t id, uint64_t location, bool in_memory)
{
    const uint32_t n = static_cast<uint32_t>(file->removed.size());
    file->removed.push_back(0);
    file->in_memory.push_back(in_memory ? 1 : 0);
    file->location.push_back(location);
    file->name_id.push_back(id);
    file->order.push_back(n);
    file->name_counts[id]++;
}

void sort_lrt_file(lrt_file *file)
{
    if (file->sorted)
        return;
    const std::vector<uint32_t> &ids = file->name_id;
    std::sort(file->order.begin(), file->order.end(),
              [&ids](uint32_t a, uint32_t b) { return ids[a] != ids[b] ? ids[a] < ids[b] : a < b; });
    for (uint32_t pos = 0; pos < file->order.size(); pos++) {
        const uint32_t id = ids[file->order[pos]];
        if (pos == 0 || ids[file->order[pos - 1]] != id)
            file->name_first[id] = pos;
    }
    file->sorted = 1;
}

uint32_t entries_of_id(lrt_file *file, uint32_t id, dl_tab *table)
{
    if (id >= file->name_counts.size())
        return 0;
    sort_lrt_file(file);
    const uint32_t k = file->name_counts[id], first = file->name_first[id];
    if (table != nullptr)
        for (uint32_t i = 0; i < k; i++)
            if (set_at_dl_tab(table, i, static_cast<int32_t>(file->order[first + i])) == nullptr)
                return 0;   // the table could not grow
    return k;
}

// Writes every entry not removed, in order, each line ended by "\n"; false on any failure.
bool write_entries(lrt_file *file, FILE *out)
{
    for (uint32_t n : file->order) {
        if (file->removed[n])
            continue;
        std::string_view line;
        if (file->in_memory[n])
            line = file->lines[file->location[n]];
        else if (!line_at(file, file->location[n], line))
            return false;
        line = strip_line_end_lrt(line);
        if (fwrite(line.data(), 1, line.size(), out) != line.size() || fputc('\n', out) == EOF)
            return false;
    }
    return true;
}

} // namespace

// The file path names behind its symbolic links; a link to nothing yet gives the path it
// names, so the save creates that file and the link stays.
static std::string link_target(const char *path)
{
    std::string target = path;
    struct stat st;
    for (int hops = 0; hops < 40 && lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode); hops++) {
        if (char *real = realpath(target.c_str(), nullptr)) {
            target = real;
            free(real);
            break;
        }
        std::string to(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = readlink(target.c_str(), to.data(), to.size());
        if (n <= 0 || static_cast<size_t>(n) >= to.size())
            break;
        to.resize(static_cast<size_t>(n));
        const size_t slash = target.rfind('/');
        target = to[0] == '/' || slash == std::string::npos ? to : target.substr(0, slash + 1) + to;
    }
    return target;
}

// A device or pipe is written in place: renaming over it would replace the node itself. A
// pipe without a reader fails at once instead of waiting for one.
static int save_in_place(lrt_file *file, const char *target, const char *path)
{
    const int fd = open(target, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    const int flags = fd >= 0 ? fcntl(fd, F_GETFL) : -1;
    FILE *out = flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 ? fdopen(fd, "wb") : nullptr;
    if (out == nullptr) {
        if (fd >= 0)
            close(fd);
        QV_RAISE(QV_ERR_WARNING, "Cannot write the result file %s", path);
        return 0;
    }
    bool written = write_entries(file, out);
    written = fflush(out) == 0 && written;
    written = fclose(out) == 0 && written;
    if (!written) {
        QV_RAISE(QV_ERR_WARNING, "Cannot write the result file %s", path);
        return 0;
    }
    return load_lrt_file(file, path);
}

lrt_file *init_lrt_file()
{
    return new (std::nothrow) lrt_file();
}

void free_lrt_file(lrt_file *file)
{
    if (file == nullptr)
        return;
    clear_lrt_file(file);
    delete file;
}

void clear_lrt_file(lrt_file *file)
{
    if (file == nullptr)
        return;
    if (file->fd >= 0)
        close(file->fd);
    *file = lrt_file();
}

int load_lrt_file(lrt_file *file, const char *path)
{
    if (file == nullptr)
        return 0;
    // Copied first: the caller may pass the object's own path, which clearing empties.
    std::string bound = path != nullptr ? path : "";
    clear_lrt_file(file);
    if (path == nullptr)
        return 0;
    // Non-blocking: a pipe without a writer reads as empty instead of waiting for one.
    int fd = open(bound.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return 0;
    file->fd = fd;
    file->path = std::move(bound);
    file->sorted = 1;

    std::vector<char> buffer(kLoadBytes);
    size_t have = 0;        // bytes in buffer
    uint64_t base = 0;      // file offset of buffer[0]
    std::string last_name;  // consecutive lines of one document skip the hash
    uint32_t last_id = QV_NONE;
    auto take_line = [&](uint64_t offset, std::string_view line) {
        line = strip_line_end_lrt(line);
        bool escaped = false;
        const size_t end = filename_end_lrt(line, escaped);
        if (end == 0)
            return;   // no file name: not an entry
        std::string unescaped;
        std::string_view name = line.substr(0, end);
        if (escaped) {
            unescaped = filename_of_line_lrt(line);
            name = unescaped;
        }
        const uint32_t n = static_cast<uint32_t>(file->removed.size());
        uint32_t id;
        if (last_id != QV_NONE && name == last_name) {
            id = last_id;
        } else {
            id = name_id_for(file, name, n);
            last_name.assign(name);
            last_id = id;
        }
        append_entry(file, id, offset, false);
    };
    for (;;) {
        ssize_t got = read(fd, buffer.data() + have, buffer.size() - have);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            clear_lrt_file(file);
            return 0;
        }
        have += static_cast<size_t>(got);
        size_t start = 0;
        while (start < have) {
            const void *nl = std::memchr(buffer.data() + start, '\n', have - start);
            if (nl == nullptr)
                break;
            const size_t stop = static_cast<size_t>(static_cast<const char *>(nl) - buffer.data());
            take_line(base + start, std::string_view(buffer.data() + start, stop - start));
            start = stop + 1;
        }
        if (got == 0) {
            if (start < have)
                take_line(base + start, std::string_view(buffer.data() + start, have - start));
            break;
        }
        std::memmove(buffer.data(), buffer.data() + start, have - start);
        base += start;
        have -= start;
        if (have == buffer.size())
            buffer.resize(buffer.size() * 2);   // one line longer than the buffer
    }
    return 1;
}

int save_lrt_file(lrt_file *file, const char *path)
{
    if (file == nullptr || path == nullptr || *path == '\0')
        return 0;
    sort_lrt_file(file);
    // A temporary beside the target, renamed over it: readers never see half a file, and the
    // loaded file stays readable through our descriptor until the new one is complete.
    // Saved through a symbolic link, the file it names is replaced and the link stays.
    std::string target = link_target(path);
    struct stat st;
    if (stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        return save_in_place(file, target.c_str(), path);
    std::string staged = target + ".XXXXXX";
    int fd = mkostemp(staged.data(), O_CLOEXEC);
    if (fd < 0) {
        QV_RAISE(QV_ERR_WARNING, "Cannot create a temporary file beside %s", path);
        return 0;
    }
    const mode_t mode = stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_mode & 07777 : qv_new_file_mode();
    fchmod(fd, mode);
    FILE *out = fdopen(fd, "wb");
    if (out == nullptr) {
        close(fd);
        remove(staged.c_str());
        QV_RAISE(QV_ERR_WARNING, "Cannot write the result file %s", path);
        return 0;
    }
    bool written = write_entries(file, out);
    written = fflush(out) == 0 && written;
    written = fsync(fileno(out)) == 0 && written;
    written = fclose(out) == 0 && written;
    if (!written) {
        remove(staged.c_str());
        QV_RAISE(QV_ERR_WARNING, "Cannot write the result file %s", path);
        return 0;
    }
    if (rename(staged.c_str(), target.c_str()) != 0) {
        // The complete new content is not lost: it stays under the temporary name.
        QV_RAISE(QV_ERR_WARNING, "Cannot rename %s to %s; the saved entries stay in %s", staged.c_str(), path,
                 staged.c_str());
        return 0;
    }
    return load_lrt_file(file, path);
}

uint32_t get_number_of_entries_lrt_file(const lrt_file *file)
{
    return file != nullptr ? static_cast<uint32_t>(file->removed.size()) : 0;
}

int get_entry_lrt_file(lrt_file *file, uint32_t n, lrt_file_entry *entry)
{
    if (file == nullptr || entry == nullptr || n >= file->removed.size() || file->removed[n])
        return 0;
    std::string_view line;
    if (file->in_memory[n]) {
        line = file->lines[file->location[n]];
    } else if (!line_at(file, file->location[n], line)) {
        clear_lrt_file_entry(entry);
        return 0;
    }
    parse_lrt_file_entry_view(entry, line);
    return 1;
}

int add_entry_lrt_file(lrt_file *file, lrt_file_entry *entry)
{
    if (file == nullptr)
        return 0;
    // Without a name the line would be no entry once saved and loaded again.
    if (entry == nullptr || entry->filename.empty())
        return 0;
    if (get_raw_lrt_file_entry(entry) == nullptr)
        return 0;
    // The rendered buffer, not its C string: a text read from a file may hold a NUL byte.
    const std::string &line = entry->line;
    // Grouped under the name as the line carries it (a line break in it is written as a
    // space), so the groups are the same before and after the save reloads the file.
    const std::string name = filename_of_line_lrt(line);
    const uint32_t n = static_cast<uint32_t>(file->removed.size());
    const uint32_t id = name_id_for(file, name, n);
    file->lines.push_back(line);
    append_entry(file, id, file->lines.size() - 1, true);
    return 1;
}

void remove_entry_lrt_file(lrt_file *file, uint32_t n)
{
    if (file != nullptr && n < file->removed.size())
        file->removed[n] = 1;
}

uint32_t get_number_of_filenames_lrt_file(const lrt_file *file)
{
    return file != nullptr ? static_cast<uint32_t>(file->name_counts.size()) : 0;
}

uint32_t get_filename_entries_lrt_file(lrt_file *file, const char *name, dl_tab *table)
{
    if (file == nullptr || name == nullptr)
        return 0;
    auto it = file->name_ids.find(std::string_view(name));
    return it != file->name_ids.end() ? entries_of_id(file, it->second, table) : 0;
}

uint32_t get_filename_entries_by_number_lrt_file(lrt_file *file, uint32_t id, dl_tab *table)
{
    return file != nullptr ? entries_of_id(file, id, table) : 0;
}

void pcatch_which_continues_silently_lrt_file(uint32_t, const char *) {}
