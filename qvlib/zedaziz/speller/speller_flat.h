// speller_flat: the flat form of a speller's suggestions (each word followed by a byte 0,
// offsets[i] its first byte), as line checking and text checking pick one of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"

// Suggestion i of the flat form: its length without the byte after it.
inline size_t suggestion_length(const dl_tab *offsets, uint32_t i)
{
    const int32_t from = get_at_dl_tab(offsets, i), to = get_at_dl_tab(offsets, i + 1);
    return to > from ? static_cast<size_t>(to - from - 1) : 0;
}

// Leaves suggestion i as the only one of the flat form.
inline void keep_only_suggestion(d_string *out, dl_tab *offsets, uint32_t i)
{
    char *buffer = get_buff_d_string(out);
    const size_t length = suggestion_length(offsets, i);
    memmove(buffer, buffer + get_at_dl_tab(offsets, i), length);
    // The flat form's length counts the byte that ends the last word; the suggestion and
    // its byte came from further on, so both bytes lie within the string.
    buffer[length] = '\0';
    buffer[length + 1] = '\0';
    set_last_char_pos_d_string(out, length + 1);
    set_at_dl_tab(offsets, 0, 0);
    set_at_dl_tab(offsets, 1, static_cast<int32_t>(length + 1));
}

// Lays out out's one word as the flat form of a single suggestion at cost 0 (costs may be
// null): the zero byte that ends it is counted, as in the speller's own form. False when no
// memory.
inline bool lay_out_single_suggestion(d_string *out, dl_tab *offsets, df_tab *costs)
{
    if (d_string_add_char(out, '\0') == 0)
        return false;
    const auto end = static_cast<int32_t>(last_c_d_string(out));
    return set_at_dl_tab(offsets, 0, 0) != nullptr && set_at_dl_tab(offsets, 1, end) != nullptr &&
           (costs == nullptr || set_at_df_tab(costs, 0, 0.0f) != nullptr);
}
