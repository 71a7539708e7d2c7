// mdic_germanic_scratch: engine strings and tables borrowed for the length of one call and
// given back on every way out, and the walk over lists of NUL-terminated pieces that the
// compound analysis, the stemmer and the lookup results share.
#pragma once

#include <cstdint>
#include <cstring>

#include "qvmrph/mrph_engine.h"
#include "qvstd/d_string.h"

namespace germanic_scratch {

struct borrowed_ds {
    mrph_engine *engine;
    d_string *s;   // null when none could be made (memory error raised)
    explicit borrowed_ds(mrph_engine *e) : engine(e), s(get_ds_mrph_engine(e)) {}
    ~borrowed_ds() { release_ds_mrph_engine(engine, s); }
    borrowed_ds(const borrowed_ds &) = delete;
    borrowed_ds &operator=(const borrowed_ds &) = delete;
};

struct borrowed_dl {
    mrph_engine *engine;
    dl_tab *t;
    explicit borrowed_dl(mrph_engine *e) : engine(e), t(get_dl_mrph_engine(e)) {}
    ~borrowed_dl() { release_dl_mrph_engine(engine, t); }
    borrowed_dl(const borrowed_dl &) = delete;
    borrowed_dl &operator=(const borrowed_dl &) = delete;
};

// Appends n bytes of text and a NUL byte; false when the string could not grow.
inline bool append_piece(d_string *out, const char *text, uint64_t n)
{
    return memcat_d_string(out, text, n) != 0 && d_string_add_char(out, '\0') != 0;
}

// The pieces of a list, each up to its NUL; the list's length bounds the walk.
struct piece_cursor {
    const char *at;
    const char *end;
    explicit piece_cursor(const d_string *list)
        : at(get_buff_d_string(list)), end(get_buff_d_string(list) + last_c_d_string(list))
    {
    }
    // The next piece and its length, or null at the end of the list.
    const char *next(uint64_t *length)
    {
        if (at >= end)
            return nullptr;
        const char *piece = at;
        const char *nul = static_cast<const char *>(memchr(piece, '\0', static_cast<size_t>(end - piece)));
        const char *stop = nul != nullptr ? nul : end;
        *length = static_cast<uint64_t>(stop - piece);
        at = nul != nullptr ? nul + 1 : end;
        return piece;
    }
};

}  // namespace germanic_scratch
