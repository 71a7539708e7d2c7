// The posting walk the word and phrase iterators share: one cursor over one term's
// postings (the word record, or one word of a phrase), moved forward or backward with the
// skip pairs, and its occurrences read lazily. Every read stays inside the term's bytes;
// data that does not add up ends through the fatal hook after an "index corrupted" line,
// unless the calling thread has a request's error trap: then the text is raised once, the
// cursor is left with no posting in either direction, and the step that met the damage
// gives false, so the walk ends and the request answers with the error.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "qvix/index/rux.h"
#include "qvix/index/rux_error_log.h"
#include "qvix/index/rux_posting.h"
#include "qvix/index/rux_source.h"
#include "qvstd/pup_exception.h"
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

// The failure reports, out of line and cold so that the walk's fast path keeps only its
// compares. Each ends the process without a trap; under one it raises and returns, and its
// caller gives its failure value.
[[gnu::cold, gnu::noinline]] inline void overrun_unless_trapped(uint64_t at)
{
    qv_fatal_unless_trapped("index corrupted. a posting runs past its term's end at %lu\n",
                            static_cast<unsigned long>(at));
}

[[gnu::cold, gnu::noinline]] inline void text_unless_trapped(const char *text)
{
    qv_fatal_unless_trapped("%s", text);
}

// A line of the error log: without a trap written there before the end, as ever; under a
// trap raised as the request's error.
[[gnu::cold, gnu::noinline, gnu::format(printf, 1, 2)]] inline void log_line_unless_trapped(const char *format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (get_qv_error_trap() == nullptr) {
        write_to_error_log_rux("%s", text);
        qv_fatal_text(nullptr);
    }
    qv_fatal_unless_trapped("%s", text);
}

template <class C>
void reset_occurrences(C &c)
{
    c.consumed = 0;
    c.decoded = 0;
    c.batch_first = 0;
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

// A cursor over damaged postings after its error was raised: no posting forward (exhausted)
// nor backward (no doc), and no skip pair to jump by. False, for the caller to give.
template <class C>
[[gnu::cold, gnu::noinline]] bool broken(C &c)
{
    c.start = c.cursor = c.end;
    c.skip_floor = c.skip_cursor = c.skip_end;
    reset_posting(c);
    return false;
}

// Room a kept iterator's posting copy may keep between queries: a frequent term's list on a
// live builder goes back rather than staying with the pooled iterator.
constexpr uint64_t kKeptPostingsRoom = 65536;

// One forward number at *at into *v, never read at or past end; false (raised) when it
// would be.
inline bool take(const walk &w, uint64_t *at, uint64_t end, uint32_t *v)
{
    const uint64_t a = *at;
    if (a >= end || (end - a < 5 && code_length_alpha_byte_32(w.bytes[a]) > end - a)) [[unlikely]] {
        overrun_unless_trapped(a);
        return false;
    }
    *at = a + decode_number_rux(v, w.bytes + a);
    return true;
}

// The same for a number that no later address waits on (an occurrence, a context): one load
// without a branch on its length while eight bytes remain before end.
inline bool take_value(const walk &w, uint64_t *at, uint64_t end, uint32_t *v)
{
    const uint64_t a = *at;
    if (a < end && end - a >= 8) [[likely]] {
        *at = a + decompress_one_long_alpha_byte_32_wide(v, w.bytes + a);
        return true;
    }
    return take(w, at, end, v);
}

inline bool skip_numbers(const walk &w, uint64_t *at, uint64_t end, uint32_t count)
{
    uint32_t v;
    for (uint32_t i = 0; i < count; i++)
        if (!take(w, at, end, &v)) [[unlikely]]
            return false;
    return true;
}

// Forward: enters the posting at the cursor; false (the cursor broken) on damage.
template <class C>
bool enter(C &c, const walk &w)
{
    uint64_t at = c.cursor;
    uint32_t delta, rest;
    if (!take(w, &at, c.end, &delta) || !take(w, &at, c.end, &rest)) [[unlikely]]
        return broken(c);
    const uint64_t next = at + rest;
    if (next > c.end) [[unlikely]] {
        overrun_unless_trapped(at);
        return broken(c);
    }
    if (!take(w, &at, next, &c.tf)) [[unlikely]]
        return broken(c);
    const uint64_t doc = uint64_t{c.doc == QV_NONE ? 0 : c.doc} + delta;
    if (doc >= QV_NONE) [[unlikely]] {
        overrun_unless_trapped(c.cursor);
        return broken(c);
    }
    c.doc = static_cast<uint32_t>(doc);
    c.pos_cursor = at;
    c.cursor = next;
    reset_occurrences(c);
    return true;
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

// Forward to the first posting whose doc is at least d; false (and exhausted) when none or
// on damage.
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
            if (offset < c.start || offset >= c.end || base >= QV_NONE) [[unlikely]] {
                overrun_unless_trapped(offset);
                return broken(c);
            }
            c.doc = static_cast<uint32_t>(base);
            c.cursor = offset;
        }
    }
    while (c.doc == QV_NONE || c.doc < d) {
        if (c.cursor >= c.end) {
            exhaust_forward(c);
            return false;
        }
        if (!enter(c, w)) [[unlikely]]
            return false;
    }
    return true;
}

// Backward failures: a word and a phrase word print their own lines; reread picks the
// lines of re-reading the current posting.
[[gnu::cold, gnu::noinline]] inline void back_length_unless_trapped(const walk &w, uint64_t cursor, uint32_t length,
                                                                   uint64_t back, bool reread)
{
    if (w.word == QV_NONE)
        log_line_unless_trapped("index corrupted. v->tocpos<size_back_size+back_size v->tocpos=%lu size_back_size=%d "
                               "back_size=%lu\n",
                               static_cast<unsigned long>(cursor), static_cast<int>(length),
                               static_cast<unsigned long>(back));
    else if (!reread)
        log_line_unless_trapped("index corrupted. v->dl_tocpos->buff[i]<size_back_size+back_size "
                               "v->dl_tocpos->buff[i]=%d, size_back_size=%d back_size=%d i=%d\n",
                               static_cast<int>(cursor), static_cast<int>(length), static_cast<int>(back),
                               static_cast<int>(w.word));
    else
        log_line_unless_trapped("index corrupted. v->dl_tocpos->buff[i]<size_back_size+back_size. "
                               "v->dl_tocpos->buff[i]=%d size_back_size=%d back_size=%d i=%d\n",
                               static_cast<int>(cursor), static_cast<int>(length), static_cast<int>(back),
                               static_cast<int>(w.word));
}

[[gnu::cold, gnu::noinline]] inline void delta_unless_trapped(const walk &w, uint32_t doc, uint32_t delta,
                                                             bool reread)
{
    if (w.word == QV_NONE)
        log_line_unless_trapped("index corrupted. v->prev_doc<del_doc v->prev_doc=%d del_doc=%lu\n",
                               static_cast<int>(doc), static_cast<unsigned long>(delta));
    else if (!reread)
        log_line_unless_trapped("index corrupted, v->dl_prev_doc->buff[i]<del_doc v->dl_prev_doc->buff[i]=%d "
                               "del_doc=%d, i=%d\n",
                               static_cast<int>(doc), static_cast<int>(delta), static_cast<int>(w.word));
    else
        log_line_unless_trapped("index corrupted. v->prev_doc<del_doc v->prev_doc=%d del_doc=%d\n",
                               static_cast<int>(doc), static_cast<int>(delta));
}

// The start of the posting ending at the cursor into *begin, and its delta; false (the
// cursor broken) on damage.
template <class C>
bool posting_before(C &c, const walk &w, uint64_t *begin, uint32_t *delta, bool reread)
{
    uint64_t back = 0;
    const uint32_t length =
        reverse_decompress_one_long_alpha_byte_64_bounded(&back, w.bytes + c.cursor, w.bytes + c.start);
    if (length == 0 || c.cursor - c.start < back + length) [[unlikely]] {
        back_length_unless_trapped(w, c.cursor, length, back, reread);
        return broken(c);
    }
    *begin = c.cursor - back - length;
    uint64_t at = *begin;
    if (!take(w, &at, c.cursor, delta)) [[unlikely]]
        return broken(c);
    if (c.doc < *delta) [[unlikely]] {
        delta_unless_trapped(w, c.doc, *delta, reread);
        return broken(c);
    }
    return true;
}

// Backward: (doc, cursor) is a doc and the end of its posting. Steps to the posting
// before; false (and exhausted) when the current one is the first.
template <class C>
bool step_back(C &c, const walk &w)
{
    if (c.doc == QV_NONE || c.cursor <= c.start)
        return false;
    uint32_t delta;
    uint64_t begin;
    if (!posting_before(c, w, &begin, &delta, false)) [[unlikely]]
        return false;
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

// Backward to the last posting whose doc is at most d; false (and exhausted) when none or
// on damage.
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
            if (offset <= c.start || offset > c.end) [[unlikely]] {
                overrun_unless_trapped(offset);
                return broken(c);
            }
            c.doc = static_cast<uint32_t>(base);
            c.cursor = offset;
        }
    }
    while (c.doc > d)
        if (!step_back(c, w))
            return false;
    return true;
}

// Backward: prepares the current posting's occurrences for reading from the first; false
// (the cursor broken) on damage.
template <class C>
bool reread(C &c, const walk &w)
{
    uint32_t delta, rest;
    uint64_t at;
    if (!posting_before(c, w, &at, &delta, true)) [[unlikely]]
        return false;
    if (!take(w, &at, c.cursor, &delta) ||   // the delta again
        !take(w, &at, c.cursor, &rest) ||    // N
        !take(w, &at, c.cursor, &c.tf)) [[unlikely]]
        return broken(c);
    c.pos_cursor = at;
    reset_occurrences(c);
    return true;
}

// The end occurrences may be read up to: the term's end forward, the posting's backward.
template <class C>
uint64_t read_limit(const C &c)
{
    return c.end;
}

// Places the context cursor so that the current context belongs to the current occurrence;
// false (the cursor broken) on damage or when there are no contexts to place it in.
template <class C>
bool compute_contexts(C &c, const walk &w)
{
    if (!w.contexts) [[unlikely]] {
        text_unless_trapped("can't do that without context level >=1\n");
        return broken(c);
    }
    if (c.pos_cursor == QV_NONE) [[unlikely]] {
        text_unless_trapped("hoc is not initialized yet\n");
        return broken(c);
    }
    const uint64_t limit = read_limit(c);
    uint64_t contexts = c.pos_cursor;
    if (!skip_numbers(w, &contexts, limit, c.tf - c.decoded)) [[unlikely]]
        return broken(c);
    uint64_t pids = contexts;
    if (!skip_numbers(w, &pids, limit, c.tf)) [[unlikely]]
        return broken(c);
    c.pid_cursor = pids;
    c.pid = QV_NONE;
    uint64_t at = contexts;
    uint32_t cid = QV_NONE;
    for (uint32_t i = 0; i < c.consumed; i++) {
        uint32_t step;
        if (!take(w, &at, limit, &step)) [[unlikely]]
            return broken(c);
        cid = i == 0 ? step : cid + step;
    }
    c.cid_cursor = at;
    c.cid = cid;
    return true;
}

// Decodes up to a batch of the positions still due at the position cursor in one run (the
// SIMD decoder where the CPU has it), never reading at or past limit; fewer, or none, near
// limit, where the numbers left are read one at a time with their checks.
template <class C>
void decode_batch(C &c, const walk &w, uint64_t limit)
{
    const uint32_t due = c.tf - c.decoded;
    const uint32_t count = due < VTERM_POSITION_BATCH ? due : VTERM_POSITION_BATCH;
    const unsigned char *p = w.bytes + c.pos_cursor;
    const unsigned char *end = w.bytes + limit;
    uint32_t running = c.decoded == 0 ? 0 : c.pos;
    uint32_t i = decode_differences_padded_alpha_byte_32(c.batch, count, &p, end, &running);
    i = decode_differences_wide_alpha_byte_32(c.batch, i, count, &p, end, &running);
    c.batch_first = c.decoded;
    c.decoded += i;
    c.pos_cursor = static_cast<uint64_t>(p - w.bytes);
}

// Reads the next occurrence (and its context when the cursor is placed); false when none is
// left or on damage (the cursor broken: no doc).
template <class C>
bool next_occurrence(C &c, const walk &w)
{
    if (c.pos_cursor == QV_NONE || c.consumed >= c.tf)
        return false;
    const uint64_t limit = read_limit(c);
    if (c.consumed == c.decoded && c.tf - c.consumed >= 8)
        decode_batch(c, w, limit);
    if (c.consumed < c.decoded) {
        c.pos = c.batch[c.consumed - c.batch_first];
    } else {
        uint32_t step;
        if (!take_value(w, &c.pos_cursor, limit, &step)) [[unlikely]]
            return broken(c);
        c.pos = c.consumed == 0 ? step : c.pos + step;
        c.decoded++;
    }
    if (c.cid_cursor != QV_NONE) {
        uint32_t cstep;
        if (!take_value(w, &c.cid_cursor, limit, &cstep)) [[unlikely]]
            return broken(c);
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
        if (c.cid_cursor == QV_NONE && !compute_contexts(c, w)) [[unlikely]]
            return false;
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
// and position are not above the bounds (QV_NONE: no bound), left current; false when none
// or on damage.
template <class C>
bool reach_back(C &c, const walk &w, bool by_cid, uint32_t cid_bound, uint32_t pos_bound)
{
    const bool contexts = by_cid && w.contexts;
    if (contexts && !compute_contexts(c, w)) [[unlikely]]
        return false;
    uint32_t pos = QV_NONE, cid = QV_NONE;
    bool found = false;
    while (next_occurrence(c, w)) {
        if ((pos_bound != QV_NONE && c.pos > pos_bound) || (contexts && cid_bound != QV_NONE && c.cid > cid_bound))
            break;
        pos = c.pos;
        cid = c.cid;
        found = true;
    }
    if (c.doc == QV_NONE) [[unlikely]]   // broken by damage past the occurrences read
        return false;
    c.pos = pos;
    c.cid = cid;
    return found;
}

inline int has_contexts(const rux *index)
{
    return context_level_of_rux(index) >= 1;
}

// The check every accepted match goes through: a doc past the index's documents cannot come
// from sound postings. False (raised) for one.
inline bool known_doc(const rux *index, uint32_t doc)
{
    if (doc >= get_nb_docs_rux(index)) [[unlikely]] {
        text_unless_trapped("Data corrupted error, please contact Corvane to report this error\n");
        return false;
    }
    return true;
}

// The checked doc-to-vdoc step; QV_NONE (raised) for a doc past the documents.
inline uint32_t vdoc_of(const rux *index, uint32_t doc)
{
    return known_doc(index, doc) ? general_get_info_id_rux(index, doc) : QV_NONE;
}

}  // namespace qv_vterm
