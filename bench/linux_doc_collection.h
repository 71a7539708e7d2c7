// The real collection the index benchmarks read: the Debian linux-doc documentation
// (/usr/share/doc/linux-doc), its gzipped text files, one virtual document each, read
// through zlib (link ZLIB::ZLIB). scripts/bench_index.sh and scripts/bench_query.sh install
// it; without it collection() is empty and the benchmarks skip.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "qvix/build/coll_context.h"
#include "qvix/index/rux_alph.h"
#include "qvix/build/rux_builder.h"
#include "qvltk/aut_tokenizer_unicode.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_string.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/unicode_db.h"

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

// The same into a d_string, read in place at the size the gzip trailer gives (the text's
// length modulo 2^32): the string is not grown by doubling, so a build's source holds its
// largest text once, as the peers' sources hold theirs.
inline bool read_gz(const std::string &path, d_string *text)
{
    // One open for the trailer and the text: the file is not looked up and opened twice.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    uint64_t size = 0;
    struct stat status {};
    unsigned char trailer[4];
    if (fstat(fd, &status) == 0 && status.st_size >= 4 && pread(fd, trailer, 4, status.st_size - 4) == 4)
        size = uint64_t{trailer[0]} | uint64_t{trailer[1]} << 8 | uint64_t{trailer[2]} << 16 |
               uint64_t{trailer[3]} << 24;
    gzFile file = gzdopen(fd, "rb");   // takes the descriptor; pread left its offset at the start
    if (file == nullptr)
        close(fd);
    if (file == nullptr || d_string_adjust_size(text, size + 2) == 0) {
        if (file != nullptr)
            gzclose(file);
        return false;
    }
    uint64_t length = 0;
    for (;;) {
        // A trailer that understates the text (several members, 4 GiB or more) only costs a regrowth.
        if (length + 2 > text->capacity && d_string_adjust_size(text, 2 * length + 65536) == 0)
            break;
        char *at = get_buff_d_string(text) + length;
        const uint64_t room = text->capacity - length - 1;
        const int n = gzread(file, at, static_cast<unsigned>(std::min<uint64_t>(room, 1u << 30)));
        if (n <= 0)
            break;
        length += static_cast<uint64_t>(n);
    }
    gzclose(file);
    char *bytes = get_buff_d_string(text);
    std::replace(bytes, bytes + length, '\0', ' ');
    bytes[length] = '\0';
    set_last_char_pos_d_string(text, length);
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

// The first count files as the source of a callback collection, read one by one as the
// build asks: plain text, one body each.
struct FileSource {
    const std::vector<std::string> *paths;
    size_t count, next = 0;
    uint64_t bytes = 0;
};

inline int next_file(d_string *url, d_string *type, d_string *content, void *user)
{
    auto *f = static_cast<FileSource *>(user);
    while (f->next < f->count) {
        const std::string &path = (*f->paths)[f->next++];
        if (!read_gz(path, content))
            continue;
        f->bytes += last_c_d_string(content);
        strcpy_d_string(url, path.c_str());
        strcpy_d_string(type, "txt");
        return 1;
    }
    return 0;
}

// A builder for prefix over the callback source: one std type (body), plain-text documents;
// null when it cannot be made.
inline rux_builder *make_builder(const std::string &prefix, int (*source)(d_string *, d_string *, d_string *, void *),
                                 void *user, uint32_t chunk_size, int32_t context_level, int32_t concordance_level)
{
    static const char kFields[] = "std:body:body\n";
    FILE *fields = fmemopen(const_cast<char *>(kFields), sizeof kFields - 1, "r");
    coll_context *configuration = fields != nullptr ? read_config_coll_context(fields, "fields") : nullptr;
    if (fields != nullptr)
        fclose(fields);
    rux_builder *builder = configuration != nullptr ? init_rux_builder(chunk_size) : nullptr;
    if (builder == nullptr || (builder->alph = init_rux_alph()) == nullptr) {
        rm_rux_builder(builder, 0);
        rm_coll_context(configuration, 0);
        return nullptr;
    }
    set_prefix_rux_builder(builder, prefix.c_str());
    set_coll_context_rux_builder(builder, configuration);
    set_ext_type_rux_builder(builder, "txt", "txt");
    set_callback_coll_callback_rux_builder(builder, source, user);
    builder->context_level = context_level;
    builder->concordance_level = concordance_level;
    return builder;
}

// A new private directory under TMPDIR (or /tmp), or "" when it cannot be made.
inline std::string scratch_dir()
{
    const char *tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qvbench.XXXXXX";
    return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

// The standard word tokenizer as rux_make_tokenizers writes it (from the Unicode database of
// the unicode-data package), saved once per run in a scratch directory that the program
// removes at its exit; a build loads it with set_tokenizer_rux_builder, as -build -tkzo does.
// "" when the database is missing or the file cannot be made.
inline const std::string &standard_tokenizer_path()
{
    static const std::string path = [] {
        if (register_qvltk_kinds() != 1)
            return std::string();
        unicode_db *db = nullptr;
        if (FILE *probe = fopen("/usr/share/unicode/UnicodeData.txt", "r")) {
            fclose(probe);
            db = load_from_txt_unicode_db("/usr/share/unicode/UnicodeData.txt");
        }
        tokenizer_o *words = db != nullptr ? build_unicode_tokenizer_o(db) : nullptr;
        if (db != nullptr)
            rm_unicode_db(db, db->owner);
        const std::string dir = words != nullptr ? scratch_dir() : std::string();
        const std::string file = dir + "/standard.tkzo";
        const bool saved = !dir.empty() && save_tokenizer_o(file.c_str(), words) == 1;
        rm_tokenizer_o(words, 0);
        if (!dir.empty()) {
            static std::string made;   // removed at exit, once every build has loaded it
            made = dir;
            atexit([] {
                std::error_code error;
                std::filesystem::remove_all(made, error);
            });
        }
        return saved ? file : std::string();
    }();
    return path;
}

}   // namespace qv_bench
