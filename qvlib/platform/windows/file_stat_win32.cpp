// File status records and shortcuts over the system's attribute queries. Links are not
// told apart and there are no owners: the record's link flag, permissions and names stay
// empty.
#include "qvstd/file_stat.h"

#include <io.h>
#include <windows.h>

#include "platform/windows/win_file_time.h"
#include "platform/windows/win_wide.h"
#include "qvstd/pup_exception.h"

namespace {

const char stat_error[] = "stat error\n";
const char fstat_error[] = "fstat error\n";

uint64_t ticks(const FILETIME &time)
{
    return join_win_halves(time.dwHighDateTime, time.dwLowDateTime);
}

win_file_attributes from_attribute_data(const WIN32_FILE_ATTRIBUTE_DATA &data)
{
    return {data.dwFileAttributes,  data.nFileSizeHigh,        data.nFileSizeLow,
            ticks(data.ftCreationTime), ticks(data.ftLastAccessTime), ticks(data.ftLastWriteTime)};
}

bool attributes_of_path(const char *path, win_file_attributes *out)
{
    WIN32_FILE_ATTRIBUTE_DATA data {};
    if (path == nullptr || GetFileAttributesExA(path, GetFileExInfoStandard, &data) == 0)
        return false;
    *out = from_attribute_data(data);
    return true;
}

bool attributes_of_descriptor(int descriptor, win_file_attributes *out)
{
    const intptr_t handle = descriptor >= 0 ? _get_osfhandle(descriptor) : -1;
    BY_HANDLE_FILE_INFORMATION information {};
    if (handle == -1 || GetFileInformationByHandle(reinterpret_cast<HANDLE>(handle), &information) == 0)
        return false;
    *out = {information.dwFileAttributes,          information.nFileSizeHigh,
            information.nFileSizeLow,              ticks(information.ftCreationTime),
            ticks(information.ftLastAccessTime),   ticks(information.ftLastWriteTime)};
    return true;
}

int64_t size_of(const win_file_attributes &attributes)
{
    return static_cast<int64_t>(join_win_halves(attributes.size_high, attributes.size_low));
}

int fill(qv_file_stat *record, bool found, const win_file_attributes &attributes)
{
    if (!found) {
        clear_qv_file_stat(record);
        return -1;
    }
    fill_from_attributes_qv_file_stat(record, &attributes);
    return 0;
}

}  // namespace

int set_filename_qv_file_stat(qv_file_stat *record, const char *path)
{
    win_file_attributes attributes {};
    return fill(record, attributes_of_path(path, &attributes), attributes);
}

int set_unicode_filename_qv_file_stat(qv_file_stat *record, const char *path)
{
    wchar_t wide[QV_WIN_WIDE_PATH_SIZE];
    WIN32_FILE_ATTRIBUTE_DATA data {};
    const bool found = utf8_to_wide_win32(path, wide, QV_WIN_WIDE_PATH_SIZE) != 0 &&
                       GetFileAttributesExW(wide, GetFileExInfoStandard, &data) != 0;
    return fill(record, found, from_attribute_data(data));
}

int set_fd_qv_file_stat(qv_file_stat *record, int descriptor)
{
    win_file_attributes attributes {};
    return fill(record, attributes_of_descriptor(descriptor, &attributes), attributes);
}

int set_fp_qv_file_stat(qv_file_stat *record, FILE *stream)
{
    if (stream == nullptr) {
        clear_qv_file_stat(record);
        return -1;
    }
    return set_fd_qv_file_stat(record, _fileno(stream));
}

// No owners on this platform: the names stay empty.
const char *get_user_qv_file_stat(qv_file_stat *record)
{
    return record->user != nullptr ? get_buff_d_string(record->user) : nullptr;
}

const char *get_group_qv_file_stat(qv_file_stat *record)
{
    return record->group != nullptr ? get_buff_d_string(record->group) : nullptr;
}

int qv_file_exists(const char *path)
{
    const DWORD attributes = path != nullptr ? GetFileAttributesA(path) : INVALID_FILE_ATTRIBUTES;
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ? 1 : 0;
}

int qv_dir_exists(const char *path)
{
    const DWORD attributes = path != nullptr ? GetFileAttributesA(path) : INVALID_FILE_ATTRIBUTES;
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 1 : 0;
}

int qv_is_empty_file(const char *path)
{
    win_file_attributes attributes {};
    if (!attributes_of_path(path, &attributes))
        return -1;
    return size_of(attributes) == 0 ? 1 : 0;
}

int qv_is_symlink(const char *)
{
    return 0;   // links are not told apart here, as in the status record
}

int64_t qv_get_file_size(const char *path)
{
    win_file_attributes attributes {};
    if (!attributes_of_path(path, &attributes)) {
        QV_RAISE(QV_ERR_ERROR, "%s", stat_error);
        return 0;
    }
    return size_of(attributes);
}

int64_t qv_get_file_size_fd(int descriptor)
{
    win_file_attributes attributes {};
    if (!attributes_of_descriptor(descriptor, &attributes)) {
        QV_RAISE(QV_ERR_ERROR, "%s", fstat_error);
        return 0;
    }
    return size_of(attributes);
}

int64_t qv_get_file_size_fp(FILE *stream)
{
    if (stream == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s", fstat_error);
        return 0;
    }
    return qv_get_file_size_fd(_fileno(stream));
}
