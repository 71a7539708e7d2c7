// word_list_build: sort, split and compile the lists of the arabic and korean dictionary
// taggers. Every working file is created new (O_EXCL, owner-only) inside the build's own
// private directory under a fixed name, so neither a list's path nor another user's file
// can steer where the build writes.
#include "qvcjk/dtagger/word_list_build.h"

#include <cstring>
#include <string>

#include "qvfs/core/fso.h"
#include "qvmrph/mdic_o/mdic_o.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/file_cookies.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/sys_calls.h"
#include "qvstd/temp_files.h"
#include "zade/tsort.h"

namespace {

constexpr uint64_t kSortChunk = 1000000;   // bytes the sort holds in memory at once
const char kNoWorkDir[] = "Unable to create a working directory under %s";
const char kCannotSort[] = "Unable to sort the list %s";
const char kCannotWrite[] = "Unable to write the working file %s";
const char kCannotCompile[] = "Unable to compile the list %s";

// "tmp.<base>.<suffix>": the fixed name of one working file inside the build's directory.
std::string work_base(const char *base, const char *suffix)
{
    return std::string("tmp.") + base + "." + suffix;
}

std::string work_path(const char *dir, const char *base, const char *suffix)
{
    return std::string(dir) + "/" + work_base(base, suffix);
}

// The list sorted by bytes, identical lines once, into the new file "tmp.<base>.sort";
// opened for reading, or null after the error raised.
FILE *sorted_list(const char *path, const char *dir, const char *base)
{
    const std::string sorted = work_path(dir, base, "sort");
    // Created first, exclusively and owner-only; the sort then only rewrites our own file.
    FILE *claim = qv_fopen_new_in(dir, work_base(base, "sort").c_str(), nullptr);
    if (claim == nullptr) {
        QV_RAISE(QV_ERR_ERROR, kCannotWrite, sorted.c_str());
        return nullptr;
    }
    p_fclose(claim);
    if (t_sort(path, sorted.c_str(), TSORT_MODE_BYTES, 0, 1, kSortChunk) != 0) {
        QV_RAISE(QV_ERR_ERROR, kCannotSort, path);
        return nullptr;
    }
    FILE *in = qvstdc_fopen(sorted.c_str(), "r");
    if (in == nullptr)
        QV_RAISE(QV_ERR_ERROR, kCannotSort, path);
    return in;
}

bool write_bytes(FILE *out, const char *bytes, size_t n)
{
    return n == 0 || fwrite(bytes, 1, n, out) == n;
}

// One "key,number\n" line of a numbered word file.
bool write_numbered(FILE *out, const char *key, size_t n, uint32_t number)
{
    return write_bytes(out, key, n) && fprintf(out, ",%u\n", number) > 0;
}

}   // namespace

const char *open_dir_word_list(d_string *dir, const char *parent)
{
    if (dir == nullptr)
        return nullptr;
    const char *name = qv_tempdir_in(parent, dir);
    if (name == nullptr || name[0] == '\0') {
        QV_RAISE(QV_ERR_ERROR, kNoWorkDir, parent != nullptr && parent[0] != '\0' ? parent : "the temporary directory");
        return nullptr;
    }
    return name;
}

void close_dir_word_list(const char *dir)
{
    if (dir != nullptr && dir[0] != '\0')
        qv_remove_tempdir(dir);
}

int build_sequences_word_list(fso **words, d_strings **infos, const char *path, const char *dir,
                              const char *base)
{
    if (words == nullptr || infos == nullptr)
        return 0;
    *words = nullptr;
    *infos = nullptr;
    if (path == nullptr || dir == nullptr || base == nullptr)
        return 0;
    FILE *in = sorted_list(path, dir, base);
    if (in == nullptr)
        return 0;
    d_string *word_name = init_d_string(64);
    d_string *info_name = init_d_string(64);
    FILE *word_out = word_name != nullptr ? qv_fopen_new_in(dir, work_base(base, "word").c_str(), word_name) : nullptr;
    FILE *info_out = info_name != nullptr ? qv_fopen_new_in(dir, work_base(base, "info").c_str(), info_name) : nullptr;
    bool ok = word_out != nullptr && info_out != nullptr;
    if (!ok)
        QV_RAISE(QV_ERR_ERROR, kCannotWrite, dir);
    std::string previous;
    uint32_t accepted = 0;
    line_reader reader(in);
    while (ok && reader.next()) {
        const char *line = reader.text();
        const size_t n = reader.size();
        if (n == 0)
            continue;
        const char *comma = static_cast<const char *>(memchr(line, ',', n));
        if (comma == nullptr) {
            QV_RAISE(QV_ERR_ERROR, "err:039854035");
            continue;
        }
        const size_t key_length = static_cast<size_t>(comma - line);
        if (accepted > 0 && previous.size() == key_length && memcmp(previous.data(), line, key_length) == 0) {
            QV_RAISE(QV_ERR_ERROR, "e: 093240928");
            continue;
        }
        previous.assign(line, key_length);
        // The first analysis line unchanged, each later one after a line feed: no line feed ends the file.
        ok = write_numbered(word_out, line, key_length, accepted) && (accepted == 0 || fputc('\n', info_out) != EOF) &&
             write_bytes(info_out, comma + 1, n - key_length - 1);
        if (!ok)
            QV_RAISE(QV_ERR_ERROR, kCannotWrite, get_buff_d_string(word_name));
        accepted++;
    }
    p_fclose(in);
    if (word_out != nullptr && p_fclose(word_out) != 0 && ok) {
        QV_RAISE(QV_ERR_ERROR, kCannotWrite, get_buff_d_string(word_name));
        ok = false;
    }
    if (info_out != nullptr && p_fclose(info_out) != 0 && ok) {
        QV_RAISE(QV_ERR_ERROR, kCannotWrite, get_buff_d_string(info_name));
        ok = false;
    }
    if (ok) {
        *words = build_fso_mdic_o(get_buff_d_string(word_name), 1);
        *infos = build_info_mdic_o(get_buff_d_string(info_name));
        ok = *words != nullptr && *infos != nullptr;
        if (!ok) {
            QV_RAISE(QV_ERR_ERROR, kCannotCompile, path);
            rm_fsobject(*words);
            rm_d_strings(*infos, 0);
            *words = nullptr;
            *infos = nullptr;
        }
    }
    free_d_string(word_name);
    free_d_string(info_name);
    return ok ? 1 : 0;
}

fso *build_lines_word_list(const char *path, const char *dir, const char *base)
{
    if (path == nullptr || dir == nullptr || base == nullptr)
        return nullptr;
    FILE *in = sorted_list(path, dir, base);
    if (in == nullptr)
        return nullptr;
    d_string *word_name = init_d_string(64);
    FILE *word_out = word_name != nullptr ? qv_fopen_new_in(dir, work_base(base, "word").c_str(), word_name) : nullptr;
    bool ok = word_out != nullptr;
    if (!ok)
        QV_RAISE(QV_ERR_ERROR, kCannotWrite, dir);
    uint32_t number = 0;
    line_reader reader(in);
    while (ok && reader.next()) {
        if (reader.size() == 0)
            continue;
        ok = write_numbered(word_out, reader.text(), reader.size(), number++);
        if (!ok)
            QV_RAISE(QV_ERR_ERROR, kCannotWrite, get_buff_d_string(word_name));
    }
    p_fclose(in);
    if (word_out != nullptr && p_fclose(word_out) != 0 && ok) {
        QV_RAISE(QV_ERR_ERROR, kCannotWrite, get_buff_d_string(word_name));
        ok = false;
    }
    fso *f = ok ? build_fso_mdic_o(get_buff_d_string(word_name), 1) : nullptr;
    if (ok && f == nullptr)
        QV_RAISE(QV_ERR_ERROR, kCannotCompile, path);
    free_d_string(word_name);
    return f;
}
