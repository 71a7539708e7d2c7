// Text dumps of chunks, blocks and merge records, formatted into one text and then written
// to the caller's file or the diagnostic channel.
#include "qvidx/qv_index/qv_index_build_dumps.h"

#include <algorithm>
#include <cstdarg>
#include <string>
#include <vector>

#include "qvidx/qv_index/qv_index_chunk.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_merge_blocks.h"
#include "qvidx/qv_index/qv_index_partial_container.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_diag.h"
#include "qvzp/vbyte.h"

namespace {

void append(std::string &out, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Each call adds at most 255 bytes: a longer result is cut there, because vsnprintf returns the
// length it wanted and not the length it stored. With n = 300 the first 255 characters are kept. A
// negative return adds nothing.
void append(std::string &out, const char *format, ...)
{
    char buffer[256];
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n > 0)
        out.append(buffer, static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer - 1);
}

// What a chunk dump needs, from a chunk record or from a merge record's block.
struct chunk_view {
    // The pointers are borrowed from the record, so a view must not outlive it. view_of fills
    // these fields by position, so their order here and in its initialiser must stay the same; tc
    // and tc_size come last and keep their defaults when the initialiser stops at tocc_size.
    int32_t chunk_id, nb_tokens, nb_terms, nb_word_blocks, length_tc;
    uint32_t td_width;
    const int32_t *terms, *ft, *fct, *tdpos;
    const unsigned char *td;
    uint64_t td_size;
    const unsigned char *tocc;
    uint64_t tocc_size;
    const int32_t *tc = nullptr;   // tc values (td_width 4): one record per occurrence
    uint64_t tc_size = 0;
};

// A bounded variable-byte read; false past the end.
bool next_number(const unsigned char *&p, const unsigned char *end, uint32_t *value)
{
    if (p >= end)
        return false;
    // The length used is checked against the bytes left before p moves, so a number cut off by the
    // end of the buffer gives false and leaves p where it was.
    const uint32_t used = qv_alpha_byte::decode_near_end_32(value, p, end);
    if (used == 0 || used > static_cast<uint64_t>(end - p))
        return false;
    p += used;
    return true;
}

// fdt positions coded as differences from q: "p1,p2,...," and a line end, "corrupt" where
// the bytes end first.
void append_positions(std::string &out, const unsigned char *q, const unsigned char *end, uint32_t fdt)
{
    // The sum starts again from 0 on each call, so the deltas 3, 4, 2 print as "3,7,9,". With fdt
    // 0 only the line end is written.
    uint32_t position = 0;
    for (uint32_t j = 0; j < fdt; j++) {
        uint32_t delta = 0;
        if (!next_number(q, end, &delta)) {
            out += "corrupt";
            break;
        }
        position += delta;
        append(out, "%d,", position);
    }
    out += "\n";
}

// A dump goes to the file at path, or to the output channel when there is none; a file that
// cannot be made is reported on the error channel.
void show_dump(const char *path, const std::string &text)
{
    if (path == nullptr) {
        qv_diag_text(QV_DIAG_OUTPUT, text.c_str());
        return;
    }
    FILE *out = fopen(path, "w");
    if (out == nullptr) {
        qv_diag(QV_DIAG_ERROR, "Unable to open %s.\n", path);
        return;
    }
    fwrite(text.data(), 1, text.size(), out);
    fclose(out);
}

// Fixed-width counterpart of next_number: four little-endian bytes, with p left unmoved when fewer
// remain.
bool next_le32(const unsigned char *&p, const unsigned char *end, uint32_t *value)
{
    if (end - p < 4)
        return false;
    *value = static_cast<uint32_t>(qv_decode_le(p, 4));
    p += 4;
    return true;
}

// One record per occurrence from tc index at: its length m (the two header values
// included), then m - 1 values; records end in "corrupt" when they leave the table.
void dump_tc_groups(std::string &out, const chunk_view &c, uint64_t at, uint32_t occurrences)
{
    for (uint32_t j = 0; j < occurrences; j++) {
        // An index at or past the table's end gives m = 0. The m < 2 test then stops the loop
        // before tc_size - at is evaluated, which would wrap around for such an index.
        const int64_t m = at < c.tc_size ? c.tc[at] : 0;
        if (m < 2 || static_cast<uint64_t>(m) > c.tc_size - at) {
            out += "corrupt";
            break;
        }
        if (j > 0)
            out += " ";
        // The length itself is printed too. With tc = 3,7,9,2,5, at = 0 and two occurrences the
        // line is "3,7,9, 2,5,": the first record covers indexes 0 to 2 and the second starts at
        // 3.
        for (int64_t v = 0; v < m; v++)
            append(out, "%d,", c.tc[at + static_cast<uint64_t>(v)]);
        at += static_cast<uint64_t>(m);
    }
    out += "\n";
}

// Walks the terms in local order and decodes ft postings for each from its own tdpos. A damaged
// list ends with "corrupt" and the walk goes on with the next term, which doesn't depend on where
// the previous one stopped.
void dump_chunk(std::string &out, const chunk_view &c, int positions)
{
    append(out, "INDEX CHUNK: %d.\n", c.chunk_id);
    append(out, "nb_tokens: %d.\n", c.nb_tokens);
    append(out, "nb_terms : %d.\n", c.nb_terms);
    append(out, "nb_word_blocks : %d.\n", c.nb_word_blocks);
    append(out, "length_td: %d.\n", static_cast<int32_t>(c.td_size));
    append(out, "length_tocc: %d.\n", static_cast<int32_t>(c.tocc_size));
    append(out, "length_tc: %d.\n", c.length_tc);
    const unsigned char *end = c.td + c.td_size;
    bool have_base = false;
    // The bases are declared outside the term loop because one pair serves the whole dump: they
    // come from the first posting printed with positions, and later toccpos and tcpos values are
    // shown and looked up relative to it. Stored toccpos values 500 and 512 become offsets 0 and
    // 12.
    uint32_t tocc_base = 0, tc_base = 0;
    for (int32_t i = 0; i < c.nb_terms; i++) {
        out += "------------------------------\n";
        append(out, "[local=%d]: ltg=%d,ft=%d,fct=%d,tdpos=%d\n", i, c.terms[i], c.ft[i], c.fct ? c.fct[i] : 0,
               c.tdpos[i]);
        // A tdpos equal to td_size passes this test, but the first read then fails, so a term with
        // postings still prints "corrupt".
        if (c.tdpos[i] < 0 || static_cast<uint64_t>(c.tdpos[i]) > c.td_size) {
            out += "corrupt\n";
            continue;
        }
        const unsigned char *p = c.td + c.tdpos[i];
        uint32_t doc = 0;
        for (int32_t k = 0; k < c.ft[i]; k++) {
            uint32_t gap = 0, fdt = 0, toccpos = 0, tcpos = 0;
            // A posting is two variable-byte numbers, then one four-byte value from width 3 and a
            // second from width 4. The extra values are read even when positions are not wanted,
            // since p has to step over them to reach the next posting.
            bool ok = next_number(p, end, &gap) && next_number(p, end, &fdt);
            if (ok && c.td_width >= 3)
                ok = next_le32(p, end, &toccpos);
            if (ok && c.td_width >= 4)
                ok = next_le32(p, end, &tcpos);
            if (!ok) {
                out += "corrupt\n";
                break;
            }
            // Documents are stored as gaps within a term: gaps 5 and 3 give documents 5 and 8.
            doc = k == 0 ? gap : doc + gap;
            if (!positions || c.td_width < 3) {
                append(out, "(td=%d,fdt=%d):\n", doc, fdt);
                continue;
            }
            if (!have_base) {
                tocc_base = toccpos;
                tc_base = tcpos;
                have_base = true;
            }
            append(out, "(td=%d,fdt=%d,toccpos=%d,tcpos=%d):\n", doc, fdt, toccpos - tocc_base, tcpos - tc_base);
            const uint64_t at = toccpos - tocc_base;
            // A toccpos below the base wraps to a large unsigned offset. Such an offset, like one
            // past the data, is moved to the end of tocc, so append_positions prints "corrupt" and
            // does not read outside the buffer.
            const unsigned char *q = at <= c.tocc_size ? c.tocc + at : c.tocc + c.tocc_size;
            const unsigned char *tocc_end = c.tocc + c.tocc_size;
            append_positions(out, q, tocc_end, fdt);
            if (c.td_width >= 4)
                dump_tc_groups(out, c, tcpos - tc_base, fdt);
        }
    }
}

// A missing table counts as empty, which lets view_of reduce the term count to 0 without separate
// null tests.
uint32_t entries(const dl_tab *t)
{
    return t != nullptr ? t->size : 0;
}

// The smaller of the length the record claims and last_c_d_string(s): a claim of 100 against 80
// gives 80. Zero and negative claims give 0, so the cast to unsigned never sees a negative number.
uint64_t clamp(int32_t length, const d_string *s)
{
    if (length <= 0 || s == nullptr)
        return 0;
    return std::min(static_cast<uint64_t>(length), last_c_d_string(s));
}

// A record whose counts claim more than its tables hold is dumped as far as they go.
chunk_view view_of(const qv_index_chunk *c)
{
    // The count falls to the shortest of the three tables that dump_chunk indexes without a check:
    // nb_terms 10 with tables of 10, 8 and 10 entries gives 8.
    int32_t terms = std::max(c->nb_terms, 0);
    for (const dl_tab *t : {c->global_terms, c->ft, c->tdpos})
        terms = static_cast<int32_t>(std::min<uint32_t>(static_cast<uint32_t>(terms), entries(t)));
    // fct is optional and does not limit the term count. When it is absent or too short the view
    // holds null, and the dump prints fct=0 for the terms.
    const bool has_fct = c->fct != nullptr && entries(c->fct) >= static_cast<uint32_t>(terms);
    chunk_view v{c->chunk_id,
                 c->nb_tokens,
                 terms,
                 c->nb_word_blocks,
                 c->length_tc,
                 static_cast<uint32_t>(c->td_width),
                 terms > 0 ? get_pointer_dl_tab(c->global_terms) : nullptr,
                 terms > 0 ? get_pointer_dl_tab(c->ft) : nullptr,
                 has_fct ? get_pointer_dl_tab(c->fct) : nullptr,
                 terms > 0 ? get_pointer_dl_tab(c->tdpos) : nullptr,
                 c->td != nullptr ? reinterpret_cast<const unsigned char *>(get_buff_d_string(c->td)) : nullptr,
                 clamp(c->length_td, c->td),
                 c->tocc != nullptr ? reinterpret_cast<const unsigned char *>(get_buff_d_string(c->tocc)) : nullptr,
                 clamp(c->length_tocc, c->tocc)};
    if (c->tc != nullptr && c->length_tc > 0) {
        v.tc = get_pointer_dl_tab(c->tc);
        v.tc_size = std::min<uint64_t>(static_cast<uint64_t>(c->length_tc), entries(c->tc));
    }
    return v;
}

}   // namespace

// Returns 1 only when the whole text was written and flushed, and 0 for a null argument. The file
// stays open and belongs to the caller.
int write_qv_index_chunk_dump(FILE *out, const qv_index_chunk *chunk, int positions)
{
    if (out == nullptr || chunk == nullptr)
        return 0;
    std::string text;
    dump_chunk(text, view_of(chunk), positions);
    return fwrite(text.data(), 1, text.size(), out) == text.size() && fflush(out) == 0 ? 1 : 0;
}

void display_qv_index_chunk(const char *path, const qv_index_chunk *chunk, int positions)
{
    if (chunk == nullptr)
        return;
    std::string text;
    dump_chunk(text, view_of(chunk), positions);
    show_dump(path, text);
}

void display_block_record(const qvic_record *r)
{
    if (r == nullptr)
        return;
    std::string text;
    append(text, "BLOCK_RECORD: %d FOR CHUNK %d:\n\n", r->block_id, r->chunk_id);
    append(text, "nb_blocks:      %d.\n", r->nb_blocks);
    append(text, "global_term_id: %d.\n", r->global_term_id);
    append(text, "chunk_term_id:  %d.\n", r->chunk_term_id);
    append(text, "current_term_pos: %d.\n", r->current_term_pos);
    append(text, "block_id:       %d.\n", r->block_id);
    append(text, "chunk_id:       %d.\n", r->chunk_id);
    text += "\nTHE MAIN INFO:\n";
    if (r->block != nullptr) {
        // The loaded block's lists, under a header of the block's own (no chunk totals).
        chunk_view v = view_of(r->block);
        v.nb_tokens = 0;
        v.nb_word_blocks = 0;
        v.length_tc = 0;
        v.tc = nullptr;
        v.tc_size = 0;
        // Positions are off, so the postings show only document and fdt; dump_chunk still steps
        // over the wider fields according to td_width.
        dump_chunk(text, v, 0);
    }
    qv_diag_text(QV_DIAG_OUTPUT, text.c_str());
}

void display_block_record_heap(const qvic_record *const *heap, uint32_t size)
{
    std::string text;
    append(text, "HEAP: %u elements.\n", size);
    // Null slots are skipped but the printed number stays the slot's index, so gaps in the
    // numbering show empty slots. A null heap prints just the header line.
    for (uint32_t i = 0; heap != nullptr && i < size; i++)
        if (heap[i] != nullptr)
            append(text, "%u: (TERM=%d,CHUNK=%d,BLOCK=%d)\n", i, heap[i]->global_term_id, heap[i]->chunk_id,
                   heap[i]->block_id);
    qv_diag_text(QV_DIAG_PROGRESS, text.c_str());
}

namespace {

// A partial_container whose last_term has this value is dumped with no pending terms.
constexpr uint32_t kNoTerm = 100000000;

// The pending term's postings from the td buffer bytes [p, end).
void dump_pending_postings(std::string &out, const partial_container *pc, const unsigned char *p,
                           const unsigned char *end, int32_t ft, int positions)
{
    const unsigned char *tocc = pc->tocc.data(), *tocc_end = pc->tocc.data() + pc->tocc.size();
    uint32_t doc = 0, toccpos = 0;
    for (int32_t k = 0; k < ft; k++) {
        uint32_t gap = 0, fdt = 0, tocc_gap = 0;
        // Here the tocc offset is a variable-byte gap, unlike the fixed four bytes in dump_chunk,
        // and it is read only when positions is set. The flag therefore has to match how the
        // container's postings were coded, or the reads fall out of step.
        if (!next_number(p, end, &gap) || !next_number(p, end, &fdt) ||
            (positions && !next_number(p, end, &tocc_gap))) {
            out += "corrupt\n";
            return;
        }
        doc += gap;
        if (!positions) {
            append(out, "(td=%d,fdt=%d):\n", doc, fdt);
            continue;
        }
        toccpos += tocc_gap;
        append(out, "(td=%d,fdt=%d,toccpos=%d):\n", doc, fdt, toccpos);
        // toccpos counts from the start of the whole output, while the buffer holds only what
        // follows tocc_flushed. With tocc_flushed 1000, toccpos 1012 is byte 12 of the buffer; 990
        // has already left it, so the read starts at the end and prints "corrupt".
        const uint64_t at = toccpos >= pc->tocc_flushed ? toccpos - pc->tocc_flushed : pc->tocc.size();
        const unsigned char *q = at <= pc->tocc.size() ? tocc + at : tocc_end;
        append_positions(out, q, tocc_end, fdt);
    }
}

// The merge takes words in ascending order and flushes between them, so the pending terms
// are those up to the last one whose list starts at or past the flushed base.
void dump_partial(std::string &text, const partial_container *pc, int positions)
{
    std::vector<uint32_t> pending;
    const qv_index *index = pc->index;
    if (index != nullptr && pc->last_term != kNoTerm) {
        // The scan also stops at the shorter of ft and tdpos. Without an index, or before a first
        // term, pending stays empty and the loop below never touches index.
        const uint32_t n = std::min({pc->last_term + 1, entries(index->ft), entries(index->tdpos)});
        for (uint32_t t = 0; t < n; t++)
            if (get_at_dl_tab(index->ft, t) > 0 &&
                static_cast<uint32_t>(get_at_dl_tab(index->tdpos, t)) >= pc->td_flushed)
                pending.push_back(t);
    }
    append(text, "nb_terms not yet flushed: %zu\n", pending.size());
    append(text, "last_term: %d\n", pc->last_term);
    append(text, "size_tocc: %zu\n", pc->tocc.size());
    const unsigned char *td = pc->td.data();
    for (size_t l = 0; l < pending.size(); l++) {
        const uint32_t t = pending[l];
        const int32_t ft = get_at_dl_tab(index->ft, t), fct = get_at_dl_tab(index->cf, t);
        const uint32_t tdpos = static_cast<uint32_t>(get_at_dl_tab(index->tdpos, t));
        const uint64_t from = tdpos - pc->td_flushed;
        // A list ends where the next pending one starts, and the last runs to the end of the
        // buffer. With td_flushed 1000, starts 1000 and 1040 and 70 buffered bytes, the ranges are
        // [0, 40) and [40, 70). The subtraction can't wrap, as pending holds only terms starting
        // at or past td_flushed.
        uint64_t to = l + 1 < pending.size()
                          ? static_cast<uint32_t>(get_at_dl_tab(index->tdpos, pending[l + 1])) - pc->td_flushed
                          : pc->td.size();
        to = std::min<uint64_t>(to, pc->td.size());
        append(text, "[term l=%zu,g=%u]: (ft=%d,fct=%d) tdpos=%u,mem_tdpos=%u\n", l, t, ft, fct, tdpos,
               static_cast<uint32_t>(from));
        // from exceeds to when a start lies beyond the buffered bytes or after the next term's
        // start; no range is read then.
        if (from <= to)
            dump_pending_postings(text, pc, td + from, td + to, ft, positions);
        else
            text += "corrupt\n";
    }
}

}   // namespace

int write_partial_container_dump(FILE *out, const partial_container *pc, int positions)
{
    if (out == nullptr || pc == nullptr)
        return 0;
    std::string text;
    dump_partial(text, pc, positions);
    // Line by line, so a dump cut short still shows what came before.
    for (size_t from = 0; from < text.size();) {
        size_t to = text.find('\n', from);
        // The line end is included in the piece written. A last line without one runs to the end
        // of the text, so from still advances and the loop ends.
        to = to == std::string::npos ? text.size() : to + 1;
        if (fwrite(text.data() + from, 1, to - from, out) != to - from || fflush(out) != 0)
            return 0;
        from = to;
    }
    return 1;
}

void display_partial_container(const char *path, const partial_container *pc, int positions)
{
    if (pc == nullptr)
        return;
    std::string text;
    dump_partial(text, pc, positions);
    show_dump(path, text);
}
