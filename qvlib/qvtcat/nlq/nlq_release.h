// The use-count rule the query-expansion records share: a release does nothing unless the
// owner matches, lowers the count from 2 up, and lets the caller free below 2.
#pragma once

#include <cstdint>

template <class Record> bool last_use_nlq(Record *record, int32_t owner)
{
    if (record == nullptr || record->owner != owner)
        return false;
    if (record->ref_count >= 2) {
        record->ref_count--;
        return false;
    }
    return true;
}
