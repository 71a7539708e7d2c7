// tlog_release: the use rule the logic-language records share.
#pragma once

#include <cstdint>

// Owner first; a count of 2 or more is lowered; otherwise the caller frees the record.
template <class T> bool last_use_tlog(T *object, int32_t owner)
{
    if (object == nullptr || object->owner != owner)
        return false;
    if (object->count >= 2) {
        object->count--;
        return false;
    }
    return true;
}
