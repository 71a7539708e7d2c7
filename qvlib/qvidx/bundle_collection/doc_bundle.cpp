// The document bundle: records appended to numbered files, found by key through tables
// rebuilt from the files on load.
#include "qvidx/bundle_collection/doc_bundle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"

namespace {

const char kModule[] = "doc_bundle";

std::string file_name(const doc_bundle *bundle, int32_t number)
{
    return bundle->prefix + "." + std::to_string(number) + ".bdl";
}

int open_file(const std::string &name, bool create)
{
    int flags = O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0);
    int fd;
    do
        fd = open(name.c_str(), flags, 0644);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

bool write_all(int fd, const char *bytes, size_t n, int64_t offset)
{
    while (n > 0) {
        ssize_t done = pwrite(fd, bytes, n, offset);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        bytes += done;
        n -= static_cast<size_t>(done);
        offset += done;
    }
    return true;
}

// Bytes at offset, at most n; -1 on a read error.
ssize_t read_at(int fd, char *bytes, size_t n, int64_t offset)
{
    ssize_t done;
    do
        done = pread(fd, bytes, n, offset);
    while (done < 0 && errno == EINTR);
    return done;
}

doc_bundle *new_bundle(const char *prefix, int32_t max_size)
{
    auto *bundle = new (std::nothrow) doc_bundle();
    if (bundle == nullptr)
        return nullptr;
    bundle->max_size = max_size > 0 ? max_size : 0;
    bundle->prefix = prefix;
    return bundle;
}

bool add_file(doc_bundle *bundle, int fd, int64_t size)
{
    bundle->files.push_back(fd);
    bundle->file_sizes.push_back(size);
    bundle->nb_files++;
    return true;
}

// Reads one file's records into the tables; a torn last record is cut off the file.
bool read_file_records(doc_bundle *bundle, int32_t number, int fd, int64_t size)
{
    static constexpr size_t kChunk = 65536;
    std::vector<char> chunk(kChunk);
    std::string key;
    int64_t record_start = 0;
    bool in_text = false;
    int64_t position = 0;
    while (position < size) {
        ssize_t got = read_at(fd, chunk.data(), kChunk, position);
        if (got <= 0)
            return false;
        const char *p = chunk.data(), *end = p + got;
        while (p < end) {
            const char *nul = static_cast<const char *>(memchr(p, '\0', static_cast<size_t>(end - p)));
            if (nul == nullptr) {
                if (!in_text)
                    key.append(p, end);
                break;
            }
            if (!in_text) {
                key.append(p, nul);
                in_text = true;
            } else {
                const auto record = static_cast<int32_t>(bundle->offsets.size());
                bundle->offsets.push_back(record_start);
                bundle->record_files.push_back(number);
                int32_t previous = -1;
                if (!key.empty() && key[0] != DOC_BUNDLE_DELETED_MARK) {
                    auto [entry, fresh] = bundle->keys.try_emplace(key, record);
                    if (!fresh) {
                        previous = entry->second;
                        entry->second = record;
                    }
                }
                bundle->previous.push_back(previous);
                key.clear();
                in_text = false;
                record_start = position + (nul + 1 - chunk.data());
            }
            p = nul + 1;
        }
        position += got;
    }
    if (record_start < size) {
        // The end of the file came inside a record: it was never completely written.
        int rc;
        do
            rc = ftruncate(fd, record_start);
        while (rc != 0 && errno == EINTR);
        if (rc != 0)
            return false;
    }
    add_file(bundle, fd, record_start);
    return true;
}

}   // namespace

doc_bundle *init_doc_bundle(const char *prefix, int32_t max_size)
{
    if (prefix == nullptr)
        return nullptr;
    doc_bundle *bundle = new_bundle(prefix, max_size);
    if (bundle == nullptr)
        return nullptr;
    const std::string name = file_name(bundle, 0);
    int fd = open_file(name, true);
    if (fd < 0) {
        QV_RAISE_AT(kModule, __LINE__, __func__, "%s: cannot open bundle file\n", name.c_str());
        delete bundle;
        return nullptr;
    }
    const off_t size = lseek(fd, 0, SEEK_END);
    add_file(bundle, fd, size < 0 ? 0 : size);
    return bundle;
}

doc_bundle *load_doc_bundle(const char *prefix, int32_t max_size)
{
    if (prefix == nullptr)
        return nullptr;
    doc_bundle *bundle = new_bundle(prefix, max_size);
    if (bundle == nullptr)
        return nullptr;
    for (int32_t number = 0;; number++) {
        const std::string name = file_name(bundle, number);
        if (access(name.c_str(), F_OK) != 0)
            break;
        int fd = open_file(name, false);
        const off_t size = fd < 0 ? -1 : lseek(fd, 0, SEEK_END);
        if (fd < 0 || size < 0 || !read_file_records(bundle, number, fd, size)) {
            QV_RAISE_AT(kModule, __LINE__, __func__, "%s: cannot load bundle file\n", name.c_str());
            if (fd >= 0 && (bundle->files.empty() || bundle->files.back() != fd))
                close(fd);
            free_doc_bundle(bundle);
            return nullptr;
        }
    }
    if (bundle->nb_files == 0) {
        delete bundle;
        return init_doc_bundle(prefix, max_size);
    }
    bundle->nb_docs = static_cast<int32_t>(bundle->offsets.size());
    return bundle;
}

void free_doc_bundle(doc_bundle *bundle)
{
    if (bundle == nullptr)
        return;
    for (int fd : bundle->files)
        close(fd);
    delete bundle;
}

int add_doc_doc_bundle(doc_bundle *bundle, const char *key, const char *text)
{
    if (bundle == nullptr || key == nullptr || text == nullptr || key[0] == DOC_BUNDLE_DELETED_MARK)
        return 0;
    const size_t key_length = strlen(key), text_length = strlen(text);
    const auto length = static_cast<int64_t>(key_length + text_length + 2);
    int32_t number = bundle->nb_files - 1;
    int64_t size = bundle->file_sizes[static_cast<size_t>(number)];
    if (bundle->max_size > 0 && size + length > bundle->max_size && size > 0) {
        const std::string name = file_name(bundle, bundle->nb_files);
        int fd = open_file(name, true);
        if (fd < 0) {
            QV_RAISE_AT(kModule, __LINE__, __func__, "%s: cannot create bundle file\n", name.c_str());
            return 0;
        }
        // A file left by an earlier bundle under this prefix (a new bundle over old files)
        // keeps its bytes, as file 0 does: the record goes after them, never over them.
        const off_t existing = lseek(fd, 0, SEEK_END);
        if (existing < 0) {
            close(fd);
            QV_RAISE_AT(kModule, __LINE__, __func__, "%s: cannot create bundle file\n", name.c_str());
            return 0;
        }
        add_file(bundle, fd, existing);
        number++;
        size = existing;
    }
    const int fd = bundle->files[static_cast<size_t>(number)];
    std::string record;
    record.reserve(static_cast<size_t>(length));
    record.append(key, key_length).push_back('\0');
    record.append(text, text_length).push_back('\0');
    if (!write_all(fd, record.data(), record.size(), size)) {
        // Cut back what reached the file so that a torn record never stays in front of the next.
        [[maybe_unused]] int rc = ftruncate(fd, size);
        QV_RAISE_AT(kModule, __LINE__, __func__, "%s: cannot write bundle file\n", file_name(bundle, number).c_str());
        return 0;
    }
    bundle->offsets.push_back(size);
    bundle->record_files.push_back(number);
    bundle->file_sizes[static_cast<size_t>(number)] = size + length;
    auto [entry, fresh] = bundle->keys.try_emplace(std::string(key, key_length), bundle->nb_docs);
    bundle->previous.push_back(fresh ? -1 : entry->second);
    entry->second = bundle->nb_docs++;
    return 1;
}

int delete_doc_doc_bundle(doc_bundle *bundle, const char *key)
{
    if (bundle == nullptr || key == nullptr)
        return 0;
    const auto found = bundle->keys.find(key);
    if (found == bundle->keys.end() || found->second >= bundle->nb_docs)
        return 0;
    // Oldest first: a mark that fails part way leaves the newest record unmarked, so the key
    // is still found now and after a reload.
    std::vector<int32_t> records;
    for (int32_t record = found->second; record >= 0; record = bundle->previous[static_cast<size_t>(record)])
        records.push_back(record);
    const std::string mark(found->first.size(), DOC_BUNDLE_DELETED_MARK);
    for (auto at = records.rbegin(); at != records.rend(); ++at) {
        const int32_t record = *at;
        const int32_t number = bundle->record_files[static_cast<size_t>(record)];
        if (number < 0 || number >= bundle->nb_files) {
            QV_RAISE_AT(kModule, __LINE__, __func__, "bundle corrupted\n");
            return 0;
        }
        if (!write_all(bundle->files[static_cast<size_t>(number)], mark.data(), mark.size(),
                       bundle->offsets[static_cast<size_t>(record)])) {
            QV_RAISE_AT(kModule, __LINE__, __func__, "%s: cannot write bundle file\n",
                        file_name(bundle, number).c_str());
            return 0;
        }
    }
    bundle->keys.erase(found);
    return 1;
}

const char *get_doc_doc_bundle(d_string *out, doc_bundle *bundle, const char *key)
{
    if (out == nullptr || bundle == nullptr || key == nullptr)
        return nullptr;
    const auto found = bundle->keys.find(key);
    if (found == bundle->keys.end() || found->second >= bundle->nb_docs)
        return nullptr;
    const auto record = static_cast<size_t>(found->second);
    const int32_t number = bundle->record_files[record];
    if (number < 0 || number >= bundle->nb_files) {
        QV_RAISE_AT(kModule, __LINE__, __func__, "bundle corrupted\n");
        return nullptr;
    }
    const int fd = bundle->files[static_cast<size_t>(number)];
    const size_t key_length = found->first.size();
    int64_t position = bundle->offsets[record];
    // The stored key and its NUL must be the key asked for.
    std::string stored(key_length + 1, '\0');
    if (read_at(fd, stored.data(), stored.size(), position) != static_cast<ssize_t>(stored.size()) ||
        memcmp(stored.data(), found->first.data(), key_length) != 0 || stored[key_length] != '\0') {
        QV_RAISE_AT(kModule, __LINE__, __func__, "bundle corrupted\n");
        return nullptr;
    }
    position += static_cast<int64_t>(key_length + 1);
    clear_d_string(out);
    char chunk[8192];
    for (;;) {
        const ssize_t got = read_at(fd, chunk, sizeof chunk, position);
        if (got <= 0) {
            QV_RAISE_AT(kModule, __LINE__, __func__, "bundle corrupted\n");
            return nullptr;
        }
        const char *nul = static_cast<const char *>(memchr(chunk, '\0', static_cast<size_t>(got)));
        const size_t take = nul != nullptr ? static_cast<size_t>(nul - chunk) : static_cast<size_t>(got);
        if (!memcat_d_string(out, chunk, take)) {
            QV_RAISE_AT(kModule, __LINE__, __func__, "out of memory\n");
            return nullptr;
        }
        if (nul != nullptr)
            return get_buff_d_string(out);
        position += got;
    }
}
