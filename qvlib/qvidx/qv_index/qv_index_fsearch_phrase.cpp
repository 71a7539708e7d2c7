// The phrase check: the file named by a description's "url=" is read under the root only.
#include "qvidx/qv_index/qv_index_fsearch_phrase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "qvidx/qv_index/qv_index_fsearch_query.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"

namespace {

uint32_t uat(const dl_tab *table, uint32_t i)
{
    return static_cast<uint32_t>(get_at_dl_tab(table, i));
}

}  // namespace

namespace {

// The lock covers root and max_bytes as a pair, so a reader cannot combine a new root with an old
// size cap.
struct phrase_root_setting {
    std::mutex lock;
    std::string root;   // resolved, without a trailing slash; empty: no file is read
    uint64_t max_bytes = 0;
};

phrase_root_setting &phrase_root()
{
    static phrase_root_setting setting;
    return setting;
}

// The text of path when it may be read: under the root, a regular file, within the size cap.
bool read_allowed_file(const std::string &path, std::string &text)
{
    std::string root;
    uint64_t max_bytes = 0;
    {
        // Both values are copied and the lock is released before any file access; a later change
        // of the setting does not affect a read already under way.
        phrase_root_setting &s = phrase_root();
        std::lock_guard<std::mutex> guard(s.lock);
        root = s.root;
        max_bytes = s.max_bytes;
    }
    if (root.empty() || path.empty())
        return false;
    // A scheme ("file:", "http:") names no file under the root.
    const size_t colon = path.find(':');
    // find gives npos when there is no slash, so "a:b" is refused too, while "dir/a:b" passes.
    if (colon != std::string::npos && path.find('/') > colon)
        return false;
    // Resolves symbolic links and ".." first, so the prefix test below compares real locations.
    char *real = realpath(path.c_str(), nullptr);
    if (real == nullptr)
        return false;
    const std::string resolved(real);
    free(real);
    // The character after the prefix must be a slash: root /data accepts /data/x but not
    // /database. Root "/" is exempt because it already ends in one.
    if (resolved.compare(0, root.size(), root) != 0 || (resolved.size() > root.size() && root != "/" &&
                                                        resolved[root.size()] != '/'))
        return false;
    // O_NOFOLLOW makes the open fail if the last component has become a symbolic link since it was
    // resolved.
    const int fd = open(resolved.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat info{};
    // Checked on the open descriptor, so type and size describe the very file that is read.
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && uint64_t(info.st_size) <= max_bytes;
    if (ok) {
        text.resize(static_cast<size_t>(info.st_size));
        size_t got = 0;
        // Short reads continue. An early end or an error stops the loop, and the text is trimmed
        // to the bytes obtained.
        while (got < text.size()) {
            const ssize_t r = read(fd, text.data() + got, text.size() - got);
            if (r <= 0)
                break;
            got += static_cast<size_t>(r);
        }
        text.resize(got);
    }
    close(fd);
    return ok;
}

}  // namespace

int set_phrase_check_root_fsearch(const char *root, uint64_t max_bytes)
{
    phrase_root_setting &s = phrase_root();
    std::string resolved;
    int ok = 1;
    // A null root turns file reading off and gives 1. A root that cannot be resolved also turns it
    // off, but gives 0.
    if (root != nullptr) {
        char *real = realpath(root, nullptr);
        if (real != nullptr) {
            resolved = real;
            free(real);
        } else {
            ok = 0;
        }
    }
    std::lock_guard<std::mutex> guard(s.lock);
    s.root = resolved;
    s.max_bytes = max_bytes;
    return ok;
}

// Gives 0 only when the file was read and a phrase is missing from it; whatever prevents the check
// counts as a match.
int check_compound_fsearch_parsed_query(const char *description, const fsearch_parsed_query *parsed)
{
    if (description == nullptr || parsed == nullptr || parsed->nb_phrases == 0 || parsed->phrase_buffer == nullptr ||
        std::strncmp(description, "url=", 4) != 0)
        return 1;
    const char *path = description + 4;
    const char *end = std::strchr(path, '\n');
    std::string text;
    if (!read_allowed_file(end != nullptr ? std::string(path, end) : std::string(path), text))
        return 1;
    // Only the text is lowered, up to its first NUL; phrases are compared as stored.
    for (char &c : text) {
        if (c == '\0')
            break;
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const char *buffer = parsed->phrase_buffer->buff;
    const uint64_t used = std::min(parsed->phrase_buffer->length, parsed->phrase_buffer->capacity);
    for (uint32_t i = 0; i < parsed->nb_phrases; i++) {
        const uint64_t start = uat(parsed->phrase_offsets, i);
        // A phrase runs to the next offset, less one final byte. Offsets 0 and 4 with used 9 give
        // bytes 0 to 2 and 4 to 7.
        const uint64_t stop = i + 1 < parsed->nb_phrases ? uat(parsed->phrase_offsets, i + 1) : used;
        // Offsets outside the buffer or out of order make an empty phrase.
        if (start >= used || stop > used || stop <= start + 1)
            continue;
        const std::string_view phrase(buffer + start, stop - start - 1);
        if (std::search(text.begin(), text.end(), phrase.begin(), phrase.end()) == text.end())
            return 0;
    }
    return 1;
}
