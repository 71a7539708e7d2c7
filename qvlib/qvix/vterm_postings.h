// The posting walk the word and phrase iterators share: one cursor over one term's
// postings (the word record, or one word of a phrase), moved forward or backward with the
// skip pairs, and its occurrences read lazily. Every read stays inside the term's bytes;
// data that does not add up ends through the fatal hook after an "index corrupted" line.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "qvix/rux.h"
#include "qvix/rux_error_log.h"
#include "qvix/rux_posting.h"
#include "qvix/rux_source.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_fatal.h"
#include "qvzp/vbyte.h"

namespace qv_vterm {

// Where a cursor reads: the posting bytes, the index's skip pairs (none on a live
// builder), whether postings carry contexts, and which word of a phrase it is (QV_NONE for
// a word iterator: the two kinds word their failures differently).
struct walk {
    const unsigned char *bytes;
    const uint64_t *skip;
    int contexts;
    uint32_t word;
};

[[noreturn]] inline void die_overrun(uint64_t at)
{
    qv_fatal("index corrupted. a posting runs past its term's end at %lu\n",
             static_cast<unsigned long>(at));
}

// The same where the caller can fail instead (a term being set up): under a request's error
// trap it raises and returns, so that request gets the error and the server goes on.
inline void overrun_unless_trapped(uint64_t at)
{
    qv_fatal_unless_trapped("index corrupted. a posting runs past its term's end at %lu\n",
                            static_cast<unsigned long>(at));
}

// Room a kept iterator's posting copy may keep between queries: a frequent term's list on a
// live builder goes back rather than staying with the pooled iterator.
constexpr uint64_t kKeptPostingsRoom = 65536;

// One forward number at *at, never read at or past end.
inline uint32_t take(const walk &w, uint64_t *at, uint64_t end)
{
    const uint64_t a = *at;
    if (a >= end || (end - a < 5 && code_length_alpha_byte_32(w.bytes[a]) > end - a))
        die_overrun(a);
    uint32_t v;
    *at = a + decode_number_rux(&v, w.bytes + a);
    return v;
}

// The same for a number that no later address waits on (an occurrence, a context): one load
// without a branch on its length while eight bytes remain before end.
inline uint32_t take_value(const walk &w, uint64_t *at, uint64_t end)
{
    const uint64_t a = *at;
    if (a < end && end - a >= 8) [[likely]] {
        uint32_t v;
        *at = a + decompress_one_long_alpha_byte_32_wide(&v, w.bytes + a);
        return v;
    }
    return take(w, at, end);
}

inline uint64_t skip_numbers(const walk &w, uint64_t at, uint64_t end, uint32_t count)
{
    for (uint32_t i = 0; i < count; i++)
        take(w, &at, end);
    return at;
}

template <class C>
void reset_occurrences(C &c)
{
    c.consumed = 0;
    c.pos = QV_NONE;
    c.cid_cursor = QV_NONE;
    c.cid = QV_NONE;
    c.pid_cursor = QV_NONE;
    c.pid = QV_NONE;
}

template <class C>
void reset_posting(C &c)
{
    c.doc = QV_NONE;
    c.pos_cursor = QV_NONE;
    c.tf = 0;
    reset_occurrences(c);
}

// Forward: enters the posting at the cursor.
template <class C>
void enter(C &c, const walk &w)
{
    uint64_t at = c.cursor;
    const uint32_t delta = take(w, &at, c.end);
    const uint32_t rest = take(w, &at, c.end);
    const uint64_t next = at + rest;
    if (next > c.end)
        die_overrun(at);
    c.tf = take(w, &at, next);
    const uint64_t doc = uint64_t{c.doc == QV_NONE ? 0 : c.doc} + delta;
    if (doc >= QV_NONE)
        die_overrun(c.cursor);
    c.doc = static_cast<uint32_t>(doc);
    c.pos_cursor = at;
    c.cursor = next;
    reset_occurrences(c);
}

template <class C>
bool exhausted_forward(const C &c)
{
    return c.doc == QV_NONE && c.cursor >= c.end;
}

template <class C>
void exhaust_forward(C &c)
{
    c.doc = QV_NONE;
    c.cursor = c.end;
}

// Forward to the first posting whose doc is at least d; false (and exhausted) when none.
template <class C>
bool advance(C &c, const walk &w, uint32_t d)
{
    if (exhausted_forward(c))
        return false;
    if (c.doc != QV_NONE && c.doc >= d)
        return true;
    if (w.skip != nullptr && c.skip_cursor + 1 < c.skip_end) {
        while (c.skip_cursor + 3 < c.skip_end && w.skip[c.skip_cursor + 2] < d)
            c.skip_cursor += 2;
        const uint64_t base = w.skip[c.skip_cursor];
        if (base < d && (c.doc == QV_NONE || base > c.doc)) {
            const uint64_t offset = w.skip[c.skip_cursor + 1];
            if (offset < c.start || offset >= c.end || base >= QV_NONE)
                die_overrun(offset);
            c.doc = static_cast<uint32_t>(base);
            c.cursor = offset;
        }
    }
    while (c.doc == QV_NONE || c.doc < d) {
        if (c.cursor >= c.end) {
            exhaust_forward(c);
            return false;
        }
        enter(c, w);
    }
    return true;
}

// Backward failures: a word and a phrase word print their own lines; reread picks the
// lines of re-reading the current posting.
[[noreturn]] inline void die_back_length(const walk &w, uint64_t cursor, uint32_t length, uint64_t back, bool reread)
{
    if (w.word == QV_NONE)
        write_to_error_log_rux("index corrupted. v->tocpos<size_back_size+back_size v->tocpos=%lu size_back_size=%d "
                               "back_size=%lu\n",
                               static_cast<unsigned long>(cursor), static_cast<int>(length),
                               static_cast<unsigned long>(back));
    else if (!reread)
        write_to_error_log_rux("index corrupted. v->dl_tocpos->buff[i]<size_back_size+back_size "
                               "v->dl_tocpos->buff[i]=%d, size_back_size=%d back_size=%d i=%d\n",
                               static_cast<int>(cursor), static_cast<int>(length), static_cast<int>(back),
                               static_cast<int>(w.word));
    else
        write_to_error_log_rux("index corrupted. v->dl_tocpos->buff[i]<size_back_size+back_size. "
                               "v->dl_tocpos->buff[i]=%d size_back_size=%d back_size=%d i=%d\n",
                               static_cast<int>(cursor), static_cast<int>(length), static_cast<int>(back),
                               static_cast<int>(w.word));
    qv_fatal_text(nullptr);
}

[[noreturn]] inline void die_delta(const walk &w, uint32_t doc, uint32_t delta, bool reread)
{
    if (w.word == QV_NONE)
        write_to_error_log_rux("index corrupted. v->prev_doc<del_doc v->prev_doc=%d del_doc=%lu\n",
                               static_cast<int>(doc), static_cast<unsigned long>(delta));
    else if (!reread)
        write_to_error_log_rux("index corrupted, v->dl_prev_doc->buff[i]<del_doc v->dl_prev_doc->buff[i]=%d "
                               "del_doc=%d, i=%d\n",
                               static_cast<int>(doc), static_cast<int>(delta), static_cast<int>(w.word));
    else
        write_to_error_log_rux("index corrupted. v->prev_doc<del_doc v->prev_doc=%d del_doc=%d\n",
                               static_cast<int>(doc), static_cast<int>(delta));
    qv_fatal_text(nullptr);
}

// The start of the posting ending at the cursor, and its delta.
template <class C>
uint64_t posting_before(const C &c, const walk &w, uint32_t *delta, bool reread)
{
    uint64_t back = 0;
    const uint32_t length =
        reverse_decompress_one_long_alpha_byte_64_bounded(&back, w.bytes + c.cursor, w.bytes + c.start);
    if (length == 0 || c.cursor - c.start < back + length)
        die_back_length(w, c.cursor, length, back, reread);
    const uint64_t begin = c.cursor - back - length;
    uint64_t at = begin;
    *delta = take(w, &at, c.cursor);
    if (c.doc < *delta)
        die_delta(w, c.doc, *delta, reread);
    return begin;
}

// Backward: (doc, cursor) is a doc and the end of its posting. Steps to the posting
// before; false (and exhausted) when the current one is the first.
template <class C>
bool step_back(C &c, const walk &w)
{
    if (c.doc == QV_NONE || c.cursor <= c.start)
        return false;
    uint32_t delta;
    const uint64_t begin = posting_before(c, w, &delta, false);
    c.doc -= delta;
    c.cursor = begin;
    c.pos_cursor = QV_NONE;
    c.tf = 0;
    reset_occurrences(c);
    if (c.cursor <= c.start) {
        c.doc = QV_NONE;
        return false;
    }
    return true;
}

// Backward to the last posting whose doc is at most d; false (and exhausted) when none.
template <class C>
bool retreat(C &c, const walk &w, uint32_t d)
{
    if (c.doc == QV_NONE)
        return false;
    if (c.doc <= d)
        return true;
    if (w.skip != nullptr && c.skip_cursor >= c.skip_floor && c.skip_cursor + 1 < c.skip_end) {
        while (c.skip_cursor >= c.skip_floor + 2 && w.skip[c.skip_cursor - 2] > d)
            c.skip_cursor -= 2;
        const uint64_t base = w.skip[c.skip_cursor];
        if (base > d && base < c.doc) {
            const uint64_t offset = w.skip[c.skip_cursor + 1];
            if (offset <= c.start || offset > c.end)
                die_overrun(offset);
            c.doc = static_cast<uint32_t>(base);
            c.cursor = offset;
        }
    }
    while (c.doc > d)
        if (!step_back(c, w))
            return false;
    return true;
}

// Backward: prepares the current posting's occurrences for reading from the first.
template <class C>
void reread(C &c, const walk &w)
{
    uint32_t delta;
    uint64_t at = posting_before(c, w, &delta, true);
    take(w, &at, c.cursor);   // the delta again
    take(w, &at, c.cursor);   // N
    c.tf = take(w, &at, c.cursor);
    c.pos_cursor = at;
    reset_occurrences(c);
}

// The end occurrences may be read up to: the term's end forward, the posting's backward.
template <class C>
uint64_t read_limit(const C &c)
{
    return c.end;
}

[[noreturn]] inline void die_text(const char *text)
{
    qv_fatal("%s", text);
}

// Places the context cursor so that the current context belongs to the current occurrence.
template <class C>
void compute_contexts(C &c, const walk &w)
{
    if (!w.contexts)
        die_text("can't do that without context level >=1\n");
    if (c.pos_cursor == QV_NONE)
        die_text("hoc is not initialized yet\n");
    const uint64_t limit = read_limit(c);
    const uint64_t contexts = skip_numbers(w, c.pos_cursor, limit, c.tf - c.consumed);
    c.pid_cursor = skip_numbers(w, contexts, limit, c.tf);
    c.pid = QV_NONE;
    uint64_t at = contexts;
    uint32_t cid = QV_NONE;
    for (uint32_t i = 0; i < c.consumed; i++) {
        const uint32_t step = take(w, &at, limit);
        cid = i == 0 ? step : cid + step;
    }
    c.cid_cursor = at;
    c.cid = cid;
}

// Reads the next occurrence (and its context when the cursor is placed); false when none is left.
template <class C>
bool next_occurrence(C &c, const walk &w)
{
    if (c.pos_cursor == QV_NONE || c.consumed >= c.tf)
        return false;
    const uint64_t limit = read_limit(c);
    const uint32_t step = take_value(w, &c.pos_cursor, limit);
    c.pos = c.consumed == 0 ? step : c.pos + step;
    if (c.cid_cursor != QV_NONE) {
        const uint32_t cstep = take_value(w, &c.cid_cursor, limit);
        c.cid = c.consumed == 0 ? cstep : c.cid + cstep;
    }
    c.consumed++;
    return true;
}

// Forward inside the current posting: the first occurrence whose context (when asked and
// the postings carry contexts) and then position reach the bounds; false when none does.
template <class C>
bool reach(C &c, const walk &w, bool by_cid, uint32_t cid_bound, bool by_pos, uint32_t pos_bound)
{
    if (by_cid && w.contexts) {
        if (c.cid_cursor == QV_NONE)
            compute_contexts(c, w);
        while (c.pos == QV_NONE || c.cid < cid_bound)
            if (!next_occurrence(c, w))
                return false;
    }
    if (by_pos)
        while (c.pos == QV_NONE || c.pos < pos_bound)
            if (!next_occurrence(c, w))
                return false;
    return true;
}

// Backward inside the current posting (after reread): the last occurrence whose context
// and position are not above the bounds (QV_NONE: no bound), left current; false when none.
template <class C>
bool reach_back(C &c, const walk &w, bool by_cid, uint32_t cid_bound, uint32_t pos_bound)
{
    const bool contexts = by_cid && w.contexts;
    if (contexts)
        compute_contexts(c, w);
    uint32_t pos = QV_NONE, cid = QV_NONE;
    bool found = false;
    while (next_occurrence(c, w)) {
        if ((pos_bound != QV_NONE && c.pos > pos_bound) || (contexts && cid_bound != QV_NONE && c.cid > cid_bound))
            break;
        pos = c.pos;
        cid = c.cid;
        found = true;
    }
    c.pos = pos;
    c.cid = cid;
    return found;
}

inline int has_contexts(const rux *index)
{
    return context_level_of_rux(index) >= 1;
}

// The checked doc-to-vdoc step every accepted match goes through: a doc past the index's
// documents cannot come from sound postings.
inline uint32_t vdoc_of(const rux *index, uint32_t doc)
{
    if (doc >= get_nb_docs_rux(index))
        die_text("Data corrupted error, please contact Corvane to report this error\n");
    return general_get_info_id_rux(index, doc);
}

}  // namespace qv_vterm
