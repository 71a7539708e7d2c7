// hntagger_uses: the release rule every counted record of the tagger follows. Only the owner
// that holds a record gives back its uses, so another holder's release cannot free what the
// owner still uses; the last use given back tells the caller to free the record.
#pragma once

#include <cstdint>

// One use of r (fields count and owner) given back by owner: true when it was the last and
// the caller frees r; false for null, another owner, or uses left (one fewer).
template <typename Record> bool release_use_hntagger(Record *r, int32_t owner)
{
    if (r == nullptr || owner != r->owner)
        return false;
    if (r->count > 1) {
        r->count--;
        return false;
    }
    return true;
}
