// Scratch of the pattern matchers: strings and integer tables borrowed from the engine's
// morphology pools for one call and given back on every way out, and the walk over the
// NUL-ended entries of a text list (tag texts, compound texts, information texts).
#pragma once

#include <cstdint>
#include <cstring>

#include "qvmrph/mrph_engine.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"

namespace htagger_scratch {

struct pooled_string {
    mrph_engine *engine;
    d_string *s;   // null when none could be made (memory error raised)
    explicit pooled_string(mrph_engine *e) : engine(e), s(get_ds_mrph_engine(e)) {}
    ~pooled_string() { release_ds_mrph_engine(engine, s); }
    pooled_string(const pooled_string &) = delete;
    pooled_string &operator=(const pooled_string &) = delete;
};

struct pooled_table {
    mrph_engine *engine;
    dl_tab *t;   // as the last borrower left it; null when none could be made
    explicit pooled_table(mrph_engine *e) : engine(e), t(get_dl_mrph_engine(e)) {}
    ~pooled_table() { release_dl_mrph_engine(engine, t); }
    pooled_table(const pooled_table &) = delete;
    pooled_table &operator=(const pooled_table &) = delete;
};

// Appends n bytes of text and the entry's NUL; false when the string could not grow.
inline bool append_entry(d_string *list, const char *text, uint64_t n)
{
    return fast_strncat_d_string(list, text, n) != 0 && d_string_add_char(list, '\0') != 0;
}

// The entries of a list, each up to its NUL; the list's length bounds the walk, and an
// entry past the end reads as empty.
struct entry_cursor {
    const char *at;
    const char *end;
    explicit entry_cursor(const d_string *list)
        : at(get_buff_d_string(list)), end(get_buff_d_string(list) + last_c_d_string(list)) {}
    // The next entry and its length; "" with 0 once the list is exhausted.
    const char *next(uint64_t *length)
    {
        if (at >= end) {
            *length = 0;
            return "";
        }
        const char *entry = at;
        const void *nul = memchr(at, '\0', static_cast<size_t>(end - at));
        const char *stop = nul != nullptr ? static_cast<const char *>(nul) : end;
        *length = static_cast<uint64_t>(stop - entry);
        at = stop < end ? stop + 1 : end;
        return entry;
    }
};

}  // namespace htagger_scratch
