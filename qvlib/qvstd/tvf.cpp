// tvf: a text-file reader that remembers the name and mode it was opened with and hands
// out lines through d_string_fgets.
#include "qvstd/tvf.h"

#include "qvmemd/mem.h"
#include "qvstd/d_string_io.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"

constexpr uint64_t TVF_PATH_CAPACITY = 100;
constexpr uint64_t TVF_MODE_CAPACITY = 10;

static void free_tvf(tvf *reader)
{
    if (reader->file != nullptr)
        p_fclose(reader->file);
    free_d_string(reader->path);
    free_d_string(reader->mode);
    qv_free(reader);
}

tvf *init_tvf()
{
    auto *reader = static_cast<tvf *>(qv_alloc0(sizeof(tvf)));
    if (reader == nullptr)
        return nullptr;
    reader->path = init_d_string(TVF_PATH_CAPACITY);
    reader->mode = init_d_string(TVF_MODE_CAPACITY);
    if (reader->path == nullptr || reader->mode == nullptr) {
        free_tvf(reader);
        return nullptr;
    }
    return reader;
}

tvf *open_from_filename_tvf(const char *path, const char *mode)
{
    if (QV_FAILED(path != nullptr) || QV_FAILED(mode != nullptr))
        return nullptr;
    FILE *file = fopen(path, mode);
    if (file == nullptr)
        return nullptr;
    tvf *reader = init_tvf();
    if (reader == nullptr || strcpy_d_string(reader->path, path) == 0 || strcpy_d_string(reader->mode, mode) == 0) {
        fclose(file);
        if (reader != nullptr)
            free_tvf(reader);
        return nullptr;
    }
    reader->from_name = 1;
    reader->file = file;
    return reader;
}

void rm_tvf(tvf *reader, int32_t owner)
{
    if (reader == nullptr || reader->owner != owner)
        return;
    if (reader->count < 2)
        free_tvf(reader);
    else
        reader->count--;
}

int fclose_tvf(tvf *reader)
{
    if (reader == nullptr || reader->from_name == 0)
        return 0;
    int result = 0;
    if (reader->file != nullptr) {
        result = p_fclose(reader->file);
        reader->file = nullptr;   // a reader that outlives the release must not close twice
    }
    rm_tvf(reader, 0);
    return result;
}

int d_string_tvf_gets(tvf *reader, d_string *out)
{
    if (reader == nullptr || out == nullptr || reader->from_name == 0 || reader->file == nullptr)
        return 0;
    return d_string_fgets(out, reader->file);
}
