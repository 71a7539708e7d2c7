#include "platform/windows/win_file_time.h"

int64_t seconds_from_win_file_time(uint64_t units)
{
    return static_cast<int64_t>(units / QV_WIN_TICKS_PER_SECOND) - QV_WIN_EPOCH_OFFSET;
}

uint64_t join_win_halves(uint32_t high, uint32_t low)
{
    return (static_cast<uint64_t>(high) << 32) | low;
}

void fill_from_attributes_qv_file_stat(qv_file_stat *record, const win_file_attributes *attributes)
{
    clear_qv_file_stat(record);
    const bool directory = (attributes->attributes & QV_WIN_ATTRIBUTE_DIRECTORY) != 0;
    record->is_file = directory ? 0 : 1;
    record->is_directory = directory ? 1 : 0;
    record->size = static_cast<int64_t>(join_win_halves(attributes->size_high, attributes->size_low));
    record->atime = seconds_from_win_file_time(attributes->access);
    record->mtime = seconds_from_win_file_time(attributes->write);
    record->ctime = seconds_from_win_file_time(attributes->creation);
    record->raw_mode = directory ? QV_WIN_DIRECTORY_MODE : QV_WIN_FILE_MODE;
}

win_entry_removal removal_of_win_entry(uint32_t attributes)
{
    if ((attributes & QV_WIN_ATTRIBUTE_DIRECTORY) == 0)
        return QV_WIN_REMOVE_FILE;
    return (attributes & QV_WIN_ATTRIBUTE_REPARSE_POINT) != 0 ? QV_WIN_REMOVE_LINK : QV_WIN_REMOVE_TREE;
}
