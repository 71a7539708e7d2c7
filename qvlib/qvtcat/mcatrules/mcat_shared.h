// The shared-object release of the match records: nothing for a null object or another
// owner, one use given back while others remain, else the caller frees it.
#pragma once

#include <cstdint>

// true when this was the last use and the object is to be freed.
template <typename T>
bool release_last_use_mcat(T *object, int32_t owner)
{
  if (object == nullptr || object->owner != owner)
    return false;
  if (object->ref_count >= 2) {
    object->ref_count--;
    return false;
  }
  return true;
}
