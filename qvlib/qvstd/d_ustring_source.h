// Internal to d_ustring and d_ustrings: a 16-bit text handed to a call that may grow the
// buffer it lies in. Not part of the public API.
#pragma once

#include <algorithm>
#include <cstdint>

#include "qvstd/d_ustring.h"

namespace qv_internal {

// A text inside the string's own buffer moves when the buffer grows: it is remembered as
// an offset, and its length never runs past the buffer. Any other text is used as given.
class d_ustring_source {
public:
    // limit: no more units are looked at, so a copy of n units of a long text costs n.
    d_ustring_source(const d_ustring *s, const uint16_t *units, uint64_t limit = UINT64_MAX) : units_(units)
    {
        uint64_t room = limit;
        if (units >= s->buff && units < s->buff + s->capacity) {
            offset_ = static_cast<uint64_t>(units - s->buff);
            inside_ = true;
            room = std::min<uint64_t>(room, s->capacity - offset_);
        }
        while (length_ < room && units[length_] != 0)
            ++length_;
    }
    uint64_t length() const { return length_; }                 // in units, the 0 unit left out
    const uint16_t *get(const d_ustring *s) const { return inside_ ? s->buff + offset_ : units_; }  // where it is now

private:
    const uint16_t *units_;
    uint64_t offset_ = 0;
    uint64_t length_ = 0;
    bool inside_ = false;
};

}  // namespace qv_internal
