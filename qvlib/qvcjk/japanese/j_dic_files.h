// j_dic_files: what the Japanese dictionary builder's passes and compile steps share: the
// error source, owner-only outputs that never follow a link, line reading, the opening and
// closing of a pass's two files with their errors, and the private working directory that
// it and the user-dictionary builder make. Internal to the two builders.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/temp_files.h"

namespace j_dic_files {

constexpr const char *kSource = "qvcjk/japanese/j_utkzo";

#define J_DIC_RAISE(function, ...) \
    pup_throw_exception_format(QV_ERR_ERROR, j_dic_files::kSource, __LINE__, function, __VA_ARGS__)

// A stream closed (p_fclose) when the scope ends, or earlier by close().
struct file_guard {
    FILE *file = nullptr;
    explicit file_guard(FILE *f) : file(f) {}
    file_guard(const file_guard &) = delete;
    file_guard &operator=(const file_guard &) = delete;
    ~file_guard()
    {
        if (file != nullptr)
            p_fclose(file);
    }
    // Closes now; false when a buffered write failed.
    bool close()
    {
        if (file == nullptr)
            return true;
        const bool failed = ferror(file) != 0;
        const bool closed = p_fclose(file) == 0;
        file = nullptr;
        return !failed && closed;
    }
};

// A fixed-name output, created owner-only or truncated; never through a symbolic link.
inline FILE *open_output(const std::string &path)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    FILE *file = fdopen(fd, "wb");
    if (file == nullptr)
        close(fd);
    return file;
}

inline FILE *open_input(const char *path)
{
    return path == nullptr ? nullptr : fopen(path, "rb");
}

// One line without its LF (and CR); false at the end of the stream. The streams are the
// pass's own, so the unlocked reads are safe.
inline bool read_line(FILE *file, std::string &line)
{
    line.clear();
    int c;
    while ((c = getc_unlocked(file)) != EOF && c != '\n')
        line.push_back(static_cast<char>(c));
    if (c == EOF && line.empty())
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

inline bool write_text(FILE *file, std::string_view text)
{
    return fwrite(text.data(), 1, text.size(), file) == text.size();
}

// Reports the two cases every text pass shares; true when both files opened.
inline bool open_pass(const char *function, const char *output, const char *input, file_guard &in, file_guard &out)
{
    in.file = open_input(input);
    if (in.file == nullptr) {
        J_DIC_RAISE(function, "can't open file %s\n", input != nullptr ? input : "(null)");
        return false;
    }
    out.file = output != nullptr ? open_output(output) : nullptr;
    if (out.file == nullptr) {
        J_DIC_RAISE(function, "can't open file %s\n", output != nullptr ? output : "(null)");
        return false;
    }
    return true;
}

inline bool finish_pass(const char *function, const char *output, file_guard &in, file_guard &out, bool written)
{
    const bool read_ok = ferror(in.file) == 0;
    in.close();
    if (!out.close() || !written) {
        J_DIC_RAISE(function, "%s: write error\n", output);
        return false;
    }
    if (!read_ok) {
        J_DIC_RAISE(function, "read error\n");
        return false;
    }
    return true;
}

// A fresh 0700 directory under parent (the environment's temporary directory when parent is
// null or empty), removed with its files when the scope ends, also after a failure.
struct private_dir {
    d_string *name = nullptr;
    const char *path = nullptr;   // null when it could not be made
    explicit private_dir(const char *parent)
    {
        if ((name = init_d_string(100)) == nullptr)
            return;
        const char *made = qv_tempdir_in(parent != nullptr && *parent != 0 ? parent : nullptr, name);
        if (made != nullptr && *made != 0)
            path = made;
    }
    private_dir(const private_dir &) = delete;
    private_dir &operator=(const private_dir &) = delete;
    ~private_dir()
    {
        if (path != nullptr)
            qv_remove_tempdir(path);
        free_d_string(name);
    }
};

// A work-directory file's full name.
inline std::string join(const char *dir, const char *name)
{
    return std::string(dir) + name;
}

}  // namespace j_dic_files
