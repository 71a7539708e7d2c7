// fpat_temp_file: the private intermediate files of the phrase matcher builds. Each is made
// by qv_tempfile (exclusive, owner-only, a unique name in the temporary directory) and
// removed when its holder goes, whichever way a build ends, so builds over one input may
// run at once and a failed build leaves nothing behind.
#pragma once

#include <cstdio>

#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvstd/gene.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/temp_files.h"

class fpat_temp_file {
public:
    // function: the name errors are raised under.
    explicit fpat_temp_file(const char *function) : function_(function), name_(init_d_string(64)) {}
    ~fpat_temp_file()
    {
        close();
        if (made_)
            remove_file_gene(path());
        free_d_string(name_);
    }
    fpat_temp_file(const fpat_temp_file &) = delete;
    fpat_temp_file &operator=(const fpat_temp_file &) = delete;

    // Creates the file open for writing; false after "Unable to open a temporary file.".
    bool make()
    {
        if (name_ != nullptr && qv_tempfile(name_, &stream_, nullptr) == 0) {
            made_ = true;
            return true;
        }
        pup_throw_exception_format(QV_ERR_ERROR, __FILE__, __LINE__, function_, "Unable to open %s.",
                                   "a temporary file");
        return false;
    }
    const char *path() const { return name_ != nullptr ? get_buff_d_string(name_) : ""; }
    FILE *stream() const { return stream_; }
    // Closes the stream; false after "Unable to write %s." when what was written did not all
    // reach the file.
    bool close()
    {
        if (stream_ == nullptr)
            return true;
        // p_fclose: a matcher written here registered the stream for file cookies, and a
        // later stream at the same address must not inherit them.
        // Closed whatever the error state, so a failed write never keeps the descriptor.
        const bool clean = std::ferror(stream_) == 0;
        const bool closed = p_fclose(stream_) == 0;
        const bool ok = clean && closed;
        stream_ = nullptr;
        if (!ok)
            pup_throw_exception_format(QV_ERR_ERROR, __FILE__, __LINE__, function_, "Unable to write %s.", path());
        return ok;
    }

    // The file outlives this holder; its name is the caller's to remove.
    void keep() { made_ = false; }

private:
    const char *function_;
    d_string *name_;
    FILE *stream_ = nullptr;
    bool made_ = false;
};
