// The taggers' record words, and their whole-file load and save around their record readers
// and writers.
#include "qvtag/tagger_file_common.h"

#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"

namespace tagger_file {

bool write_i32(FILE *file, int32_t value)
{
    return qv_write_int32_t(file, value) == 1;
}

bool read_i32_or_raise(FILE *file, int32_t *value, const char *truncated, const char *what)
{
    if (qv_try_read_int32_t(file, value))
        return true;
    QV_RAISE(QV_ERR_ERROR, truncated, what);
    return false;
}

void *load(const char *path, int32_t type, const load_messages &messages, void *(*read)(FILE *))
{
    FILE *file = path != nullptr ? fopen(path, "rb") : nullptr;
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, messages.cannot_open, path != nullptr ? path : "(null)");
        return nullptr;
    }
    void *object = nullptr;
    if (read_file_type(file, nullptr) != type)
        QV_RAISE(QV_ERR_ERROR, messages.wrong_type, path);
    else
        object = read(file);
    p_fclose(file);
    return object;
}

int save(const char *path, int32_t type, const void *object, int (*write)(FILE *, const void *))
{
    FILE *file = path != nullptr ? fopen(path, "wb") : nullptr;
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file for writing\n", path != nullptr ? path : "(null)");
        return 0;
    }
    int ok = write_file_type(file, 1, type) == 1 && write(file, object) == 1 ? 1 : 0;
    if (p_fclose(file) != 0)
        ok = 0;
    if (!ok) {
        QV_RAISE(QV_ERR_ERROR, "%s: write error\n", path);
        remove(path);   // a partial tagger file must never be loaded later
    }
    return ok;
}

}   // namespace tagger_file
