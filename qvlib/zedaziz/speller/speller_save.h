// speller_save: a stored object of the spelling library saved as a file of its own: the
// file header naming its type, then its body. A plain file not written whole is removed, so
// that a half-written one is never read later; a device or a pipe the caller named is left.
#pragma once

#include <cstdint>
#include <cstdio>
#include <sys/stat.h>

#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

// write_body(stream) is true when the body was written; source names the saving module in
// the error of a file that does not open. 1 when all was written.
template <class Body> int save_typed_file_speller(const char *path, int32_t type, const char *source, Body write_body)
{
    FILE *file = fopen(path, "wb");
    if (file == nullptr) {
        pup_throw_exception_format(QV_ERR_ERROR, source, __LINE__, __func__, "%s: cannot open file\n", path);
        return 0;
    }
    // Removing the name of a device or a pipe would break it for others.
    struct stat status {};
    const bool plain = fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode);
    bool ok = write_file_type(file, 1, type) != 0 && write_body(file);
    ok = p_fclose(file) == 0 && ok;
    if (!ok && plain)
        remove(path);
    return ok ? 1 : 0;
}
