/*
 * Reads the posting lists of an index's terms, block by block through a cursor or whole into two
 * tables, and codes and decodes the same format in memory. A term's count comes from ft and its
 * start from tdpos; take_sources picks where the data lies (plain table, mapping, buffer or file),
 * and decode_any turns the coded gaps into absolute numbers. A cursor must be started with
 * get_first_td_list_qv_index and then moves forwards only. It borrows the index's memory and file,
 * so use_td_file_qv_index, which replaces them, makes a cursor unusable until it is started again.
 */
#include "qvidx/qv_index/qv_td_list.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_pread.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_mmap.h"
#include "qvzp/vbyte.h"

namespace {

constexpr uint32_t kMaxBlock = 1000000;
constexpr uint32_t kWidePad = 8;   // the wide decoder loads eight bytes at a time

// Not recursive: a thread that holds it must not lock it again. The reading functions here do not
// take it themselves, so callers sharing a cursor must hold it around their whole sequence of
// calls.
std::mutex td_list_mutex;

// A null table reads 0, so without an ft table a term simply has no postings.
uint32_t table_value(const dl_tab *table, uint32_t i)
{
    return table == nullptr ? 0 : static_cast<uint32_t>(get_at_dl_tab(table, i));
}

// ft of a term, 0 beyond max_term or the table.
uint32_t term_ft(const qv_index *index, uint32_t term)
{
    return index == nullptr || term > index->max_term ? 0 : table_value(index->ft, term);
}

// One number at `at`: the wide load while eight bytes remain, the checked decoder near the
// end; a code cut by end reads 0 and ends the run.
[[gnu::always_inline]] inline uint32_t next_number(const unsigned char *&at, const unsigned char *end)
{
    uint32_t v;
    // Callers that own eight spare bytes after the codes count them into end, so this branch then
    // serves the whole run.
    if (end - at >= static_cast<std::ptrdiff_t>(kWidePad)) [[likely]] {
        at += decompress_one_long_alpha_byte_32_wide(&v, at);
        return v;
    }
    const uint32_t n = at < end ? qv_alpha_byte::decode_near_end_32(&v, at, end) : 0;
    if (n == 0) {
        // Later calls then read 0 too, so a cut list keeps its announced count: the remaining
        // postings repeat the last document with frequency 0.
        at = end;
        return 0;
    }
    at += n;
    return v;
}

// count postings of W numbers from at: document ids run on from *doc; sink(i, doc, numbers)
// gets each posting's absolute numbers. The address after the postings.
template <uint32_t W, class Sink>
const unsigned char *decode_run(const unsigned char *at, const unsigned char *end, uint32_t count, uint32_t *doc,
                                uint32_t *runs, Sink &&sink)
{
    uint32_t d = *doc;
    for (uint32_t i = 0; i < count; i++) {
        // At least two slots, because the cursor's sink reads numbers[1] even for postings of one
        // number.
        uint32_t numbers[W < 2 ? 2 : W];
        d += next_number(at, end);
        numbers[0] = d;
        numbers[1] = W > 1 ? next_number(at, end) : 0;
        // The second number is stored as it is, while the others are gaps to the posting before:
        // codes 3, 2, 10, 7, 1, 5 of width 3 give (3, 2, 10) and (10, 1, 15).
        for (uint32_t j = 2; j < W; j++)
            numbers[j] = runs[j] += next_number(at, end);
        sink(i, numbers);
    }
    *doc = d;
    return at;
}

// Turns the width into a template argument, so the loop over a posting's numbers has a fixed
// length. Callers check the width first, since a value outside 1 to 3 is decoded as 4.
template <class Sink>
const unsigned char *decode_any(uint32_t width, const unsigned char *at, const unsigned char *end, uint32_t count,
                                uint32_t *doc, uint32_t *runs, Sink &&sink)
{
    switch (width) {
    case 1: return decode_run<1>(at, end, count, doc, runs, sink);
    case 2: return decode_run<2>(at, end, count, doc, runs, sink);
    case 3: return decode_run<3>(at, end, count, doc, runs, sink);
    default: return decode_run<4>(at, end, count, doc, runs, sink);
    }
}

// length bytes of the .td data at offset into dst; what the source does not hold reads 0.
void fetch(const td_list *c, uint64_t offset, uint64_t length, unsigned char *dst)
{
    uint64_t got = 0;
    const unsigned char *memory = c->map != nullptr ? c->map : c->buffer;
    const uint64_t memory_size = c->map != nullptr ? c->map_size : c->buffer_size;
    if (memory != nullptr) {
        // The subtraction below is unsigned, so an offset past the end has to be excluded first.
        if (offset < memory_size) {
            got = std::min(length, memory_size - offset);
            std::memcpy(dst, memory + offset, got);
        }
    } else {
        got = pread_qv_index_file(c->file, c->file_base + offset, dst, length);
    }
    // The cursor reuses raw for its blocks; without this a short read would decode leftovers of an
    // earlier block.
    std::memset(dst + got, 0, length - got);
}

// Takes the sources of the index's lists.
void take_sources(td_list *c, const qv_index *index)
{
    // Only pointers are copied: the index keeps ownership and must outlive the use of c.
    c->file = index->td_file;
    // Buffered without a buffer and without a base offset: nothing is there to read.
    if (index->td_buffered && index->td_buffer == nullptr && index->td_base == QV_NONE)
        c->file = nullptr;
    c->map = index->td_map;
    c->map_size = index->td_map_size;
    c->buffer = index->td_buffered && index->td_buffer != nullptr ? index->td_buffer : nullptr;
    c->buffer_size = c->buffer != nullptr ? index->td_size : 0;
    // When the lists are marked as buffered but no buffer is there, they start td_base bytes into
    // the file; otherwise file offsets count from 0.
    c->file_base = index->td_buffered && c->buffer == nullptr ? index->td_base : 0;
    // Readers test plain before the byte sources, so it has to be null when the lists are in the
    // file.
    c->plain = index->td_in_file ? nullptr : index->td;
}

// Decodes the block of in_block postings at next_offset.
void decode_block(td_list *c)
{
    const uint32_t n = c->in_block;
    int32_t *entries = c->entries;
    // The plain table holds absolute document ids, and next_offset counts table entries here, not
    // bytes: width 2 at offset 10 with 3 postings reads ids at 10, 12 and 14 and goes on at 16.
    if (c->plain != nullptr) {
        const uint64_t at = c->next_offset;
        for (uint32_t i = 0; i < n; i++) {
            const uint64_t p = at + static_cast<uint64_t>(i) * c->width;
            entries[2 * i] = p > UINT32_MAX ? 0 : get_at_dl_tab(c->plain, static_cast<uint32_t>(p));
            entries[2 * i + 1] = c->width < 2 || p + 1 > UINT32_MAX ? 0 : get_at_dl_tab(c->plain, static_cast<uint32_t>(p + 1));
        }
        if (n > 0)
            c->last_doc = static_cast<uint32_t>(entries[2 * (n - 1)]);
        c->next_offset = static_cast<uint32_t>(at + static_cast<uint64_t>(n) * c->width);
        return;
    }
    // Five bytes is the longest code of a 32-bit number, so 100 postings of two numbers need at
    // most 1,000 bytes. The real length is known only after decoding.
    const uint64_t length = static_cast<uint64_t>(c->width) * 5 * n;
    const unsigned char *bytes;
    // The pad must lie inside the mapping as well, or the wide load of the last codes could read
    // past it. Lists close to the end go through raw, which has room for the pad.
    if (c->map != nullptr && c->next_offset + length + kWidePad <= c->map_size) {
        bytes = c->map + c->next_offset;   // whole inside the mapping: no copy
    } else {
        fetch(c, c->next_offset, length, c->raw);
        bytes = c->raw;
    }
    // n postings of width numbers never take more than length bytes, so the decoder stays
    // inside bytes + length (+ the pad the wide loads read).
    uint32_t runs[TD_LIST_MAX_WIDTH] = {};
    // The document id carries over between blocks: after a last document 40, a gap of 5 at the
    // start of the next block means 45. The runs may restart at 0, because entries keeps only the
    // first two numbers and neither uses them.
    uint32_t doc = c->last_doc;
    const unsigned char *after = decode_any(c->width, bytes, bytes + length + kWidePad, n, &doc, runs,
                                            [entries](uint32_t i, const uint32_t *numbers) {
                                                entries[2 * i] = static_cast<int32_t>(numbers[0]);
                                                entries[2 * i + 1] = static_cast<int32_t>(numbers[1]);
                                            });
    c->last_doc = doc;
    // Advances by the bytes the codes really took, not by those fetched, so the next block starts
    // at its first code.
    c->next_offset += static_cast<uint32_t>(after - bytes);
}

}  // namespace

// Allocates all buffers up front, so that moving through a list allocates nothing: block 1000 and
// width 2 take 2,001 entries and 10,009 raw bytes. Null when block or width is out of range or
// memory runs out; release the cursor with rm_td_list.
td_list *init_td_list(uint32_t block, uint32_t width)
{
    if (block == 0 || block > kMaxBlock || width == 0 || width > TD_LIST_MAX_WIDTH) {
        QV_RAISE(QV_ERR_ERROR, "Term-document cursor: block %u and width %u are not usable", block, width);
        return nullptr;
    }
    auto *c = static_cast<td_list *>(qv_alloc0(sizeof(td_list)));
    if (c == nullptr)
        return nullptr;
    c->block = block;
    c->width = width;
    c->entries = static_cast<int32_t *>(qv_alloc0((static_cast<uint64_t>(block) * 2 + 1) * sizeof(int32_t)));
    c->raw = static_cast<unsigned char *>(qv_alloc0(static_cast<uint64_t>(block) * width * 5 + kWidePad + 1));
    c->numbers = static_cast<int32_t *>(qv_alloc0((width + 1) * sizeof(int32_t)));
    if (c->entries == nullptr || c->raw == nullptr || c->numbers == nullptr) {
        // The structure was zeroed and all three allocations have been tried, so a pointer here is
        // either valid or null and rm_td_list can release a partial cursor.
        rm_td_list(c);
        return nullptr;
    }
    return c;
}

// Frees the cursor's own buffers only; the file, mapping, buffer and plain table still belong to
// the index.
void rm_td_list(td_list *cursor)
{
    if (cursor == nullptr)
        return;
    qv_free(cursor->entries);
    qv_free(cursor->raw);
    qv_free(cursor->numbers);
    qv_free(cursor);
}

// Starts the cursor on a term and decodes its first block, returning the number of postings in it,
// or 0 when there is nothing to read. Starting again is also the only way back to an earlier
// block.
uint32_t get_first_td_list_qv_index(td_list *cursor, uint32_t term, const qv_index *index)
{
    if (cursor == nullptr)
        return 0;
    const uint32_t ft = term_ft(index, term);
    if (ft == 0) {
        // A reused cursor must not go on serving the list it held before.
        cursor->block_no = 0;
        cursor->nb_postings = 0;
        cursor->in_block = 0;
        return 0;
    }
    if (index->td_width != cursor->width) {
        // Postings of another width would decode as wrong documents and frequencies.
        QV_RAISE(QV_ERR_ERROR, "Term-document cursor of width %u cannot read postings of %u numbers", cursor->width,
                 index->td_width);
        // block_no 0 marks a cursor without a list; get_next_td_list_qv_index and entry_of both
        // test it.
        cursor->block_no = 0;
        cursor->nb_postings = 0;
        cursor->in_block = 0;
        return 0;
    }
    cursor->nb_postings = ft;
    cursor->next_offset = table_value(index->tdpos, term);
    cursor->block_no = 1;
    // Gaps count from 0 at the head of a list, so its first code is the document id itself.
    cursor->last_doc = 0;
    take_sources(cursor, index);
    cursor->in_block = std::min(cursor->block, ft);
    // Comes last, because it relies on the offset, last_doc, the sources and in_block being set.
    decode_block(cursor);
    return cursor->in_block;
}

uint32_t get_next_td_list_qv_index(td_list *cursor)
{
    if (cursor == nullptr || cursor->block_no == 0)
        return 0;
    // Postings covered up to the end of the current block, in 64 bits because the product can pass
    // 2^32. With blocks of 100 and 250 postings, the third block holds 50 and the call after it
    // returns 0.
    const uint64_t done = static_cast<uint64_t>(cursor->block_no) * cursor->block;
    if (done >= cursor->nb_postings) {
        // Calling past the end empties the cursor: the accessors no longer reach the last block
        // either.
        cursor->in_block = 0;
        return 0;
    }
    cursor->in_block = static_cast<uint32_t>(std::min<uint64_t>(cursor->block, cursor->nb_postings - done));
    cursor->block_no++;
    decode_block(cursor);
    return cursor->in_block;
}

namespace {

// The entry of posting k, decoding forwards as needed; -1 when k is not reachable.
int64_t entry_of(td_list *c, uint32_t k)
{
    if (c == nullptr || c->block_no == 0 || k >= c->nb_postings)
        return -1;
    for (;;) {
        // Block numbers start at 1. With blocks of 100, posting 250 is entry 50 of block 3,
        // reached from block 1 by two more reads; postings before the current block are no longer
        // held.
        const uint64_t base = static_cast<uint64_t>(c->block) * (c->block_no - 1);
        if (k < base)
            return -1;
        if (k < base + c->in_block)
            return static_cast<int64_t>(k - base);
        if (get_next_td_list_qv_index(c) == 0)
            return -1;
    }
}

}  // namespace

// Can move the cursor to a later block, so callers should ask for postings in ascending order of
// k. QV_NONE when k is past the list or before the current block.
uint32_t get_doc_td_list(td_list *cursor, uint32_t k)
{
    const int64_t e = entry_of(cursor, k);
    return e < 0 ? QV_NONE : static_cast<uint32_t>(cursor->entries[2 * e]);
}

uint32_t get_freq_td_list(td_list *cursor, uint32_t k)
{
    const int64_t e = entry_of(cursor, k);
    return e < 0 ? QV_NONE : static_cast<uint32_t>(cursor->entries[2 * e + 1]);
}

// Returns the position, not the document, of the first posting from k on whose document is at
// least doc: in a list of documents 3, 8 and 12, searching for 9 from 0 gives 2. The scan is
// linear and decodes blocks as it goes.
uint32_t skip_doc_td_list(td_list *cursor, uint32_t k, uint32_t doc)
{
    int64_t e = entry_of(cursor, k);
    if (e < 0)
        return QV_NONE;
    for (;;) {
        const uint32_t base = cursor->block * (cursor->block_no - 1);
        for (uint32_t i = static_cast<uint32_t>(e); i < cursor->in_block; i++)
            if (static_cast<uint32_t>(cursor->entries[2 * i]) >= doc)
                return base + i;
        // The count is tested before reading on, so a search that finds nothing leaves the last
        // block readable instead of emptying the cursor.
        if (static_cast<uint64_t>(base) + cursor->in_block >= cursor->nb_postings ||
            get_next_td_list_qv_index(cursor) == 0)
            return QV_NONE;
        e = 0;
    }
}

// Decodes a whole list without a cursor. A result of 0 can leave the output tables as they were,
// so callers must go by the returned count and not by the tables' contents.
uint32_t get_docs_and_fdts_qv_index(dl_tab *docs_out, dl_tab *freqs_out, uint32_t term, const qv_index *index)
{
    const uint32_t ft = term_ft(index, term);
    if (ft == 0 || docs_out == nullptr || freqs_out == nullptr)
        return 0;
    const uint32_t width = index->td_width;
    if (width == 0 || width > TD_LIST_MAX_WIDTH) {
        QV_RAISE(QV_ERR_ERROR, "Term-document list of term %u: postings of %u numbers", term, width);
        return 0;
    }
    td_list source{};
    take_sources(&source, index);
    const uint64_t tdpos = table_value(index->tdpos, term);
    // A count from the file is weighed against the data before the tables grow: a posting
    // takes at least width bytes (plain: width entries).
    uint64_t available = 0;
    if (source.plain != nullptr) {
        available = tdpos < source.plain->size ? (source.plain->size - tdpos) / width : 0;
    } else {
        uint64_t size = source.map != nullptr ? source.map_size : source.buffer_size;
        struct stat st;
        // The size of a bare file is measured from file_base. If fstat fails it stays 0, and the
        // list is refused below.
        if (source.map == nullptr && source.buffer == nullptr && source.file != nullptr &&
            fstat(fileno(source.file), &st) == 0)
            size = static_cast<uint64_t>(st.st_size) > source.file_base ? st.st_size - source.file_base : 0;
        available = tdpos < size ? (size - tdpos) / width : 0;
    }
    // With 100 bytes of data, a list of width 2 at offset 90 can hold at most 5 postings, so a
    // count of 6 is refused. Longer codes can still make an accepted list run past the data.
    if (ft > available) {
        QV_RAISE(QV_ERR_ERROR, "Term-document list of term %u: %u postings announced, the data holds at most %llu",
                 term, ft, static_cast<unsigned long long>(available));
        return 0;
    }
    if (!dl_tab_adjust_size(docs_out, ft) || !dl_tab_adjust_size(freqs_out, ft))
        return 0;
    int32_t *docs = get_pointer_dl_tab(docs_out);
    int32_t *freqs = get_pointer_dl_tab(freqs_out);
    if (source.plain != nullptr) {
        const int32_t *td = get_pointer_dl_tab(source.plain) + tdpos;
        for (uint32_t i = 0; i < ft; i++) {
            docs[i] = td[static_cast<uint64_t>(i) * width];
            freqs[i] = width > 1 ? td[static_cast<uint64_t>(i) * width + 1] : 0;
        }
        return ft;
    }
    // The worst-case length is fetched, as the cursor does; a list whose bytes do not all
    // lie in memory is copied with its missing bytes as 0, so both read a cut list alike.
    const uint64_t length = static_cast<uint64_t>(width) * 5 * ft;
    const unsigned char *bytes;
    unsigned char *copy = nullptr;
    if (source.map != nullptr && tdpos + length + kWidePad <= source.map_size) {
        bytes = source.map + tdpos;
    } else if (source.buffer != nullptr && tdpos + length + kWidePad <= source.buffer_size) {
        bytes = source.buffer + tdpos;
    } else {
        // The zeroed allocation also covers the pad, which fetch does not write.
        copy = static_cast<unsigned char *>(qv_alloc0(length + kWidePad));
        if (copy == nullptr)
            return 0;
        fetch(&source, tdpos, length, copy);
        bytes = copy;
    }
    const unsigned char *end = bytes + length + kWidePad;
    uint32_t runs[TD_LIST_MAX_WIDTH] = {};
    uint32_t doc = 0;
    decode_any(width, bytes, end, ft, &doc, runs, [docs, freqs](uint32_t i, const uint32_t *numbers) {
        docs[i] = static_cast<int32_t>(numbers[0]);
        freqs[i] = static_cast<int32_t>(numbers[1]);
    });
    qv_free(copy);
    return ft;
}

// Counts changes of file id along the list: documents 3, 4 and 9 with file ids 7, 7 and 8 give 2.
// Only neighbours are compared, so documents of one file must be adjacent to count once. A stored
// value other than 0 is returned without decoding; with compute 0 the stored value is returned
// whatever it is.
uint32_t get_doc_ft_qv_index(qv_index *index, uint32_t term, int compute)
{
    if (index == nullptr || term > index->max_term)
        return 0;
    if (index->docft == nullptr) {
        if (!compute)
            return 0;
        index->docft = init_dl_tab(index->max_term + 1);
        if (index->docft == nullptr)
            return 0;
    }
    const uint32_t stored = table_value(index->docft, term);
    if (stored != 0 || !compute)
        return stored;
    td_list *cursor = init_td_list(TD_LIST_BLOCK, index->td_width);
    if (cursor == nullptr)
        return 0;
    // Without file ids every document is its own file.
    const dl_tab *fids = index->docs != nullptr ? index->docs->fids : nullptr;
    uint32_t count = 0;
    // Differs from a real file id, so the first posting is counted.
    uint32_t previous = QV_NONE;
    const uint32_t n = get_first_td_list_qv_index(cursor, term, index);
    for (uint32_t k = 0; n > 0 && k < cursor->nb_postings; k++) {
        const uint32_t doc = get_doc_td_list(cursor, k);
        if (doc == QV_NONE)
            break;
        const uint32_t fid = fids != nullptr ? table_value(fids, doc) : doc;
        if (fid != previous)
            count++;
        previous = fid;
    }
    rm_td_list(cursor);
    return count;
}

// Adds the auxiliary index's count to the main one's, such as 5 + 3 = 8. Each index checks the
// term against its own max_term, so a term known to only one of them still counts.
uint32_t get_combined_ft_qv_index(uint32_t term, const qv_index *index)
{
    if (index == nullptr)
        return 0;
    uint32_t ft = term_ft(index, term);
    if (index->has_aux && index->aux != nullptr)
        ft += term_ft(index->aux, term);
    return ft;
}

void compute_boolean_term_ft_qv_index(qv_index *index)
{
    if (index == nullptr || index->docs == nullptr || index->ft == nullptr)
        return;
    const qv_index_docs *docs = index->docs;
    // Terms of kind 1 are counted from the document runs below, so they are cleared first;
    // otherwise a second call would add to the earlier totals.
    if (docs->term_kinds != nullptr) {
        const uint64_t kinds = std::min<uint64_t>(docs->term_kinds_length, docs->term_kinds->length);
        const auto *kind = reinterpret_cast<const unsigned char *>(get_buff_d_string(docs->term_kinds));
        for (uint32_t t = 0; t < kinds && t < index->ft->size; t++)
            if (kind[t] == 1)
                set_at_dl_tab(index->ft, t, 0);
    }
    if (docs->bt_list == nullptr || docs->bt_positions == nullptr)
        return;
    const uint32_t count = std::min(docs->bt_count, docs->bt_list->size);
    // A document past the position table has no run (reading it as 0 would count document 0's).
    const uint32_t with_runs = std::min(docs->nb_docs, docs->bt_positions->size);
    for (uint32_t d = 0; d < with_runs; d++) {
        // A run goes from the document's position to the next QV_NONE: the list 5, 8, QV_NONE, 5,
        // QV_NONE with positions 0 and 3 adds 2 to term 5 and 1 to term 8.
        for (uint32_t p = table_value(docs->bt_positions, d); p < count; p++) {
            const uint32_t term = table_value(docs->bt_list, p);
            if (term == QV_NONE)
                break;
            add_at_dl_tab(index->ft, term, 1);   // a term outside the table is left out
        }
    }
}

// The mutex is ready from program start, so there is nothing to set up.
int init_td_list_lock()
{
    return 1;
}

void lock_td_list()
{
    td_list_mutex.lock();
}

// Must be called by the thread that holds the lock.
void unlock_td_list()
{
    td_list_mutex.unlock();
}

// The inverse of decode_postings_td_list, writing no terminator or count: postings (3, 2) and (10,
// 1) become the codes 3, 2, 7, 1. out needs room for up to five bytes per number; the result is
// the number of bytes written.
uint64_t code_postings_td_list(unsigned char *out, const uint32_t *postings, uint32_t count, uint32_t width)
{
    uint32_t previous[TD_LIST_MAX_WIDTH] = {};
    unsigned char *at = out;
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t *numbers = postings + static_cast<uint64_t>(i) * width;
        for (uint32_t j = 0; j < width && j < TD_LIST_MAX_WIDTH; j++) {
            // Differences wrap modulo 2^32 and the decoder's sums wrap back, so a number smaller
            // than its predecessor survives, only with a long code.
            const uint32_t v = j == 1 ? numbers[j] : numbers[j] - previous[j];
            previous[j] = numbers[j];
            at += compress_one_long_alpha_byte_32(at, v);
        }
    }
    return static_cast<uint64_t>(at - out);
}

// Writes count × width absolute numbers to out and returns the bytes consumed, or 0 for unusable
// arguments. Here end is the true end of the data: the last bytes go through the checked decoder,
// so no pad is needed.
uint64_t decode_postings_td_list(uint32_t *out, uint32_t count, uint32_t width, const unsigned char *p,
                                 const unsigned char *end)
{
    if (width == 0 || width > TD_LIST_MAX_WIDTH || p == nullptr || end < p)
        return 0;
    uint32_t runs[TD_LIST_MAX_WIDTH] = {};
    uint32_t doc = 0;
    const unsigned char *after = decode_any(width, p, end, count, &doc, runs, [out, width](uint32_t i, const uint32_t *numbers) {
        std::memcpy(out + static_cast<uint64_t>(i) * width, numbers, width * sizeof(uint32_t));
    });
    return static_cast<uint64_t>(after - p);
}

// Switches the index to a new list file and takes ownership of file and path; path must not be the
// index's current td_path, which is freed here. The ft and tdpos tables are left alone, so the
// caller has to make them match the new file.
void use_td_file_qv_index(qv_index *index, FILE *file, char *path)
{
    // Remembered before td_map is cleared, so an index that was mapped gets a mapping of the new
    // file too.
    const bool mapped = index->td_map != nullptr;
    if (index->td_file != nullptr)
        fclose(index->td_file);
    index->td_file = file;
    qv_free(index->td_path);
    index->td_path = path;
    if (mapped)
        qv_munmap(const_cast<unsigned char *>(index->td_map), index->td_map_size);
    index->td_map = nullptr;
    index->td_map_size = 0;
    if (mapped) {
        uint64_t size = 0;
        // Maps by name, so the file must already be in place under path. If mapping fails, td_map
        // stays null and the lists are read through td_file.
        if (void *map = get_mmap_file(path, &size)) {
            index->td_map = static_cast<const unsigned char *>(map);
            index->td_map_size = size;
        }
    }
    // With the buffer, the base offset and the plain table gone, take_sources can find only the
    // new mapping or file.
    qv_free(index->td_buffer);
    index->td_buffer = nullptr;
    index->td_buffered = 0;
    index->td_base = 0;
    free_dl_tab(index->td);
    index->td = nullptr;
    index->td_size = 0;
    if (index->skip_file != nullptr)
        fclose(index->skip_file);
    index->skip_file = nullptr;
    qv_free(index->skip_buffer);
    index->skip_buffer = nullptr;
    index->skip_td = 0;
}
