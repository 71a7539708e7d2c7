// The small pieces the batch builder and the delta sets share: owned scratch strings, the
// text of a transaction's field, and the order of (number, position) pairs. Not part of the
// alerts' interface.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvtcat/alerts/ealert.h"
#include "qvtcat/alerts/ealert_mail.h"

struct ealert_trans;

namespace ealert_build_support {

struct free_d_string_deleter {
    void operator()(d_string *s) const { free_d_string(s); }
};
// A scratch string released with its scope; null when memory ran out.
using text_buffer = std::unique_ptr<d_string, free_d_string_deleter>;
inline text_buffer new_text_buffer(uint64_t size = 64) { return text_buffer(init_d_string(size)); }

// A field's text, "" for a missing string.
inline const char *text_of(const d_string *s)
{
    return s != nullptr && get_buff_d_string(s) != nullptr ? get_buff_d_string(s) : "";
}
// Whether a transaction gives the field: non-empty.
inline bool given(const d_string *s) { return s != nullptr && last_c_d_string(s) != 0; }

inline ealert_trans *trans_at(const dp_tab *list, uint32_t index)
{
    return static_cast<ealert_trans *>(get_at_dp_tab(list, index));
}

// compar_ealert_build's order as a comparison for std::sort.
inline bool pair_before(const std::pair<int32_t, int32_t> &a, const std::pair<int32_t, int32_t> &b)
{
    const int32_t x[2] = {a.first, a.second}, y[2] = {b.first, b.second};
    return compar_ealert_build(x, y) < 0;
}

}  // namespace ealert_build_support
