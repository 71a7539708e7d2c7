// File status records: making, clearing and reading them. Filling them, the shortcuts over
// stat/lstat/fstat and directory creation and removal are the platform's
// (file_stat_posix.cpp, and the Windows forms in platform/windows).
#include "qvstd/file_stat.h"

#include "qvmemd/mem.h"
#include "qvstd/pup_exception.h"

// Initial room of the owner and group names.
constexpr uint64_t QV_FILE_STAT_NAME_SIZE = 31;   // capacity 32 with the NUL

// ---------------------------------------------------------------------------------------
// Status record

qv_file_stat *init_qv_file_stat()
{
    // The zeroed start matters to the failure path below: when only one of the two names could be
    // made, freeing the record tests both pointers and releases just what exists.
    auto *record = static_cast<qv_file_stat *>(qv_alloc0(sizeof(qv_file_stat)));
    if (record == nullptr)
        return nullptr;
    record->user = init_d_string(QV_FILE_STAT_NAME_SIZE);
    record->group = init_d_string(QV_FILE_STAT_NAME_SIZE);
    if (record->user == nullptr || record->group == nullptr) {
        free_qv_file_stat(record);
        return nullptr;
    }
    return record;
}

void free_qv_file_stat(qv_file_stat *record)
{
    if (record == nullptr)
        return;
    if (record->user != nullptr)
        free_d_string(record->user);
    if (record->group != nullptr)
        free_d_string(record->group);
    qv_free(record);
}

// A bare record has null name strings, and clearing passes over them.
static void empty_name_qv_file_stat(d_string *name)
{
    if (name != nullptr)
        strcpy_d_string(name, "");
}

// The filling forms call this before they examine the file, so one record can be filled again and
// again, and a failed fill leaves no size or times of the previous file.
int clear_qv_file_stat(qv_file_stat *record)
{
    record->is_file = 0;
    record->is_directory = 0;
    record->is_link = 0;
    record->permissions = 0;
    record->size = 0;
    record->atime = 0;
    record->mtime = 0;
    record->ctime = 0;
    record->raw_mode = 0;
    // The names must be emptied along with the rest, because an owner lookup runs only while its
    // name is empty; a leftover name would be given out as the next file's owner.
    empty_name_qv_file_stat(record->user);
    empty_name_qv_file_stat(record->group);
    return 0;
}

// A new record filled by one of the set_ forms, or null (the record freed again).
template <typename Source>
static qv_file_stat *init_filled_qv_file_stat(int (*set)(qv_file_stat *, Source), Source source)
{
    qv_file_stat *record = init_qv_file_stat();
    if (record == nullptr)
        return nullptr;
    // Any result but 0 is a failed fill, so callers get either a filled record or null.
    if (set(record, source) != 0) {
        free_qv_file_stat(record);
        return nullptr;
    }
    return record;
}

qv_file_stat *init_with_filename_qv_file_stat(const char *path)
{
    return init_filled_qv_file_stat(set_filename_qv_file_stat, path);
}

qv_file_stat *init_with_unicode_filename_qv_file_stat(const char *path)
{
    return init_filled_qv_file_stat(set_unicode_filename_qv_file_stat, path);
}

qv_file_stat *init_with_fd_qv_file_stat(int descriptor)
{
    return init_filled_qv_file_stat(set_fd_qv_file_stat, descriptor);
}

qv_file_stat *init_with_fp_qv_file_stat(FILE *stream)
{
    return init_filled_qv_file_stat(set_fp_qv_file_stat, stream);
}

// The accessors ask the system nothing: they give what the last fill stored, and a file that
// changed since needs a new fill. The record must not be null.
int32_t is_a_file_qv_file_stat(const qv_file_stat *record) { return record->is_file; }
int32_t is_a_directory_qv_file_stat(const qv_file_stat *record) { return record->is_directory; }
// For a link to a regular file both this and the file flag are 1.
int32_t is_a_link_qv_file_stat(const qv_file_stat *record) { return record->is_link; }
int32_t get_permissions_qv_file_stat(const qv_file_stat *record) { return record->permissions; }
// A regular file with raw mode 0100644 has permissions 0644.
int32_t get_raw_mode_qv_file_stat(const qv_file_stat *record) { return record->raw_mode; }
int64_t get_size_qv_file_stat(const qv_file_stat *record) { return record->size; }
int64_t get_atime_qv_file_stat(const qv_file_stat *record) { return record->atime; }
int64_t get_mtime_qv_file_stat(const qv_file_stat *record) { return record->mtime; }
int64_t get_ctime_qv_file_stat(const qv_file_stat *record) { return record->ctime; }

