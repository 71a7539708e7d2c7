// The real collection the index benchmarks read: the Debian linux-doc documentation
// (/usr/share/doc/linux-doc), its gzipped text files, one virtual document each, read
// through zlib (link ZLIB::ZLIB). scripts/bench_index.sh and scripts/bench_query.sh install
// it; without it collection() is empty and the benchmarks skip.
#pragma once

#include <sys/types.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "qvix/rux_build_feed.h"

namespace qv_bench {

inline const char kLinuxDocCollection[] = "/usr/share/doc/linux-doc";

// The collection's gzipped files (links left out: they repeat files), in path order.
inline const std::vector<std::string> &collection()
{
    static const std::vector<std::string> paths = [] {
        namespace fs = std::filesystem;
        std::vector<std::string> list;
        std::error_code error;
        for (fs::recursive_directory_iterator it(kLinuxDocCollection, error), end; !error && it != end;
             it.increment(error))
            if (it->is_regular_file() && !it->is_symlink() && it->path().extension() == ".gz")
                list.push_back(it->path().string());
        std::sort(list.begin(), list.end());
        return list;
    }();
    return paths;
}

// The text of a gzipped file; NUL bytes become spaces, as texts are NUL-ended.
inline bool read_gz(const std::string &path, std::string *text)
{
    text->clear();
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    char buffer[65536];
    for (int n; (n = gzread(file, buffer, sizeof buffer)) > 0;)
        text->append(buffer, static_cast<size_t>(n));
    gzclose(file);
    std::replace(text->begin(), text->end(), '\0', ' ');
    return true;
}

// Bytes of text of the first count files.
inline uint64_t collection_bytes(size_t count)
{
    std::string text;
    uint64_t bytes = 0;
    for (size_t i = 0; i < count; i++)
        if (read_gz(collection()[i], &text))
            bytes += text.size();
    return bytes;
}

// The first count files as a build feed, read one by one as the build asks.
struct FileFeed {
    const std::vector<std::string> *paths;
    size_t count, next = 0;
    std::string text;
    uint64_t bytes = 0;
};

inline int next_file(rux_build_feed *feed, rux_feed_doc *doc)
{
    auto *f = static_cast<FileFeed *>(feed->state);
    while (f->next < f->count) {
        const std::string &path = (*f->paths)[f->next++];
        if (!read_gz(path, &f->text))
            continue;
        f->bytes += f->text.size();
        *doc = rux_feed_doc{};
        doc->url = path.c_str();
        doc->date = 20240101;
        doc->text = f->text.c_str();
        return 1;
    }
    return 0;
}

// A new private directory under TMPDIR (or /tmp), or "" when it cannot be made.
inline std::string scratch_dir()
{
    const char *tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qvbench.XXXXXX";
    return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

}   // namespace qv_bench
