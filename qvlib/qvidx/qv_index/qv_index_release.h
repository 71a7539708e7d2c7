// The release rule of the query records (owner tag, then use count): a release under another
// owner does nothing, one of two or more uses drops a use, the last one frees the record.
#pragma once

#include <cstdint>

// True when the caller's release is the last and the record is to be freed.
template <typename T> bool last_release_qv_index(T *record, int32_t owner)
{
    if (record == nullptr || record->owner != owner)
        return false;
    if (record->use_count >= 2) {
        --record->use_count;
        return false;
    }
    return true;
}
