/*
 * Reads a term's postings from whichever form the index holds (a plain table, a coded list in
 * memory or in a file, blocked records, or the patch) into a dl_tab as rows of td_width numbers,
 * and answers word and phrase queries over them. The main lists take their count from ft and their
 * place from tdpos, which counts numbers in the plain table but bytes in the coded and blocked
 * files. A text query runs from query_boolean_qv_index through get_td_query_qv_index, which parses
 * the text into terms and phrases and unites their filtered, ascending document lists.
 */
#include "qvidx/qv_index/qv_index_term_lookup.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "qvidx/qv_index/hufftab.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_main_index_patch_ops.h"
#include "qvidx/qv_index/qv_index_query_engine.h"
#include "qvidx/qv_index/qv_td_list.h"
#include "qvidx/qv_index/qv_index_pread.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

namespace {

constexpr uint32_t kPad = 8;          // the list decoder may look a few bytes ahead
// Must equal SKIP_TD_RECORD, the writer's record length: with another number read_blocked would
// take a record's length bytes for postings.
constexpr uint32_t kSkipRecord = 20;  // postings per record of a blocked list
// Ends the list that get_qv_or_qv_index writes; read as an int32 it is -1.
constexpr uint32_t kOrEnd = 4294967295u;
constexpr uint64_t kFileWindow = 65536;   // bytes per read of a long list in a file

// A null table reads as all 0, so a list whose ft table is absent counts as empty.
uint32_t value(const dl_tab *table, uint32_t i)
{
    return table == nullptr ? 0 : static_cast<uint32_t>(get_at_dl_tab(table, i));
}

// The readers of the main lists take their count from here, and 0 stands for a null index, a term
// past max_term and an empty list alike. Callers test n == 0 first in their conditions, which is
// what lets the later tests read index.
uint32_t term_ft(const qv_index *index, uint32_t term)
{
    return index == nullptr || term > index->max_term ? 0 : value(index->ft, term);
}

// length bytes at offset of an open file into dst; what the file does not hold reads 0.
void pread_all(FILE *file, uint64_t offset, uint64_t length, unsigned char *dst)
{
    const uint64_t got = pread_qv_index_file(file, offset, dst, length);
    std::memset(dst + got, 0, length - got);
}

// length bytes of the .td lists at offset into dst (a cut source reads 0): the mapping, the
// held buffer, the file at the buffered base, or the file itself.
void fetch_td(const qv_index *index, uint64_t offset, uint64_t length, unsigned char *dst)
{
    const unsigned char *memory = nullptr;
    uint64_t size = 0;
    if (index->td_map != nullptr) {
        memory = index->td_map;
        size = index->td_map_size;
    } else if (index->td_buffered && index->td_buffer != nullptr) {
        memory = index->td_buffer;
        size = index->td_size;
    }
    if (memory != nullptr) {
        // Testing the offset first keeps size - offset from wrapping when the list starts past the
        // end. With size 100, offset 90 and length 30, 10 bytes are copied and 20 zeroed.
        const uint64_t got = offset < size ? std::min(length, size - offset) : 0;
        if (got > 0)
            std::memcpy(dst, memory + offset, got);
        std::memset(dst + got, 0, length - got);
        return;
    }
    // Marked as buffered but with no buffer held: the lists are then read from td_file, where
    // td_base is their start. QV_NONE means there is no such place, and the list reads as zeros.
    if (index->td_buffered) {
        if (index->td_base == QV_NONE) {
            std::memset(dst, 0, length);
            return;
        }
        pread_all(index->td_file, offset + index->td_base, length, dst);
        return;
    }
    pread_all(index->td_file, offset, length, dst);
}

bool width_usable(const qv_index *index)
{
    // The decoders below use stack arrays of TD_LIST_MAX_WIDTH numbers, so a wider posting would
    // overrun them; a width of 0 would leave nothing to decode.
    if (index->td_width >= 1 && index->td_width <= TD_LIST_MAX_WIDTH)
        return true;
    QV_RAISE(QV_ERR_ERROR, "Term-document list: postings of %u numbers", index->td_width);
    return false;
}

// A long list in a file is read a window at a time, as far as its postings go, rather than
// at the worst case of five bytes a number; each window decodes only postings whose every
// byte it holds, and the running sums carry over.
void read_file_windows(uint32_t *values, uint32_t count, uint32_t w, const qv_index *index, uint64_t tdpos,
                       uint64_t length)
{
    // At w = 3 a posting takes at most 15 bytes, so a full window of 65536 bytes is sure to hold
    // 4369 postings. Bytes not decoded are fetched again with the next window, which starts at
    // consumed.
    const uint64_t most = static_cast<uint64_t>(w) * 5;   // bytes one posting can take
    std::vector<unsigned char> window(kFileWindow + kPad);
    uint64_t consumed = 0;   // list bytes decoded so far
    uint32_t done = 0;
    uint32_t sums[TD_LIST_MAX_WIDTH] = {};
    while (done < count) {
        const uint64_t take = std::min<uint64_t>(kFileWindow, length - consumed);
        fetch_td(index, tdpos + consumed, take, window.data());
        std::memset(window.data() + take, 0, kPad);
        // Every posting decoded here lies wholly inside the window (or the list's worst-case end).
        const uint32_t fit = static_cast<uint32_t>(
            std::min<uint64_t>(count - done, consumed + take >= length ? count - done : take / most));
        uint32_t *row = values + static_cast<uint64_t>(done) * w;
        consumed += decode_postings_td_list(row, fit, w, window.data(), window.data() + take);
        // Each decode call starts its sums at 0, so the first row of a new window holds a bare
        // gap. If the last window ended on document 900, a gap of 5 decodes to 5 and becomes 905
        // here. Number 1 is the frequency, which is stored as it is and takes no sum.
        for (uint32_t i = 0; i < fit; i++, row += w)
            for (uint32_t j = 0; j < w; j++)
                if (j != 1)
                    row[j] += sums[j];
        // row stands one past the last posting after the loop; stepping back reaches the row whose
        // absolute values start the next window.
        row -= w;
        for (uint32_t j = 0; j < w; j++)
            if (j != 1)
                sums[j] = row[j];
        done += fit;
    }
}

// Decodes count of a coded list's postings into out, keeping keep numbers of each (the rest
// of out's width is 0).
uint32_t read_coded(dl_tab *out, uint32_t term, const qv_index *index, uint32_t count, uint32_t keep)
{
    const uint32_t w = index->td_width;
    const uint64_t total = static_cast<uint64_t>(count) * w;
    // The 64-bit total is compared with UINT32_MAX before the cast, since a wrapped size would
    // give a table too small for the rows decoded into it.
    if (total > UINT32_MAX || !dl_tab_adjust_size(out, static_cast<uint32_t>(total)))
        return 0;
    // An upper bound, not the list's true length, which is not stored: five bytes for each of the
    // count * w numbers.
    const uint64_t length = static_cast<uint64_t>(w) * 5 * count;
    const uint64_t tdpos = value(index->tdpos, term);
    auto *values = reinterpret_cast<uint32_t *>(get_pointer_dl_tab(out));
    // Lists in memory are decoded where they lie, touching only the bytes the postings take;
    // a list cut by the end of the data is copied with its missing bytes as 0, so every
    // reader decodes a cut list alike.
    const unsigned char *memory = index->td_map;
    uint64_t size = index->td_map_size;
    if (memory == nullptr && index->td_buffered && index->td_buffer != nullptr) {
        memory = index->td_buffer;
        size = index->td_size;
    }
    // The bound plus kPad must fit, so a list near the end of the data goes to the copy below even
    // when its own bytes are complete.
    if (memory != nullptr && tdpos + length + kPad <= size) {
        decode_postings_td_list(values, count, w, memory + tdpos, memory + tdpos + length + kPad);
    } else if (memory != nullptr || length <= kFileWindow) {
        std::vector<unsigned char> bytes(length + kPad);
        fetch_td(index, tdpos, length, bytes.data());
        decode_postings_td_list(values, count, w, bytes.data(), bytes.data() + length);
    } else {
        // Reached only for lists in a file: at w = 2 up to 6553 postings (65530 bytes) are read in
        // one piece, and from 6554 on in windows.
        read_file_windows(values, count, w, index, tdpos, length);
    }
    if (keep < w)
        for (uint32_t i = 0; i < count; i++)
            for (uint32_t j = keep; j < w; j++)
                values[static_cast<uint64_t>(i) * w + j] = 0;
    return count;
}

uint32_t copy_plain(dl_tab *out, uint32_t term, const qv_index *index, uint32_t n)
{
    const uint64_t w = index->td_width;
    // In the plain table tdpos counts int32 entries, not bytes: with w = 2 and tdpos 40, three
    // postings are entries 40 to 45.
    const uint64_t at = value(index->tdpos, term);
    const uint64_t total = n * w;
    if (index->td == nullptr || at + total > index->td->size || total > UINT32_MAX) {
        QV_RAISE(QV_ERR_ERROR, "Term-document list of term %u: %u postings lie outside the plain table", term, n);
        return 0;
    }
    if (!dl_tab_adjust_size(out, static_cast<uint32_t>(total)))
        return 0;
    std::memcpy(get_pointer_dl_tab(out), get_pointer_dl_tab(index->td) + at, total * sizeof(int32_t));
    return n;
}

// The blocked form: a 4-byte length before every record of 20 postings.
uint32_t read_blocked(dl_tab *out, uint32_t term, const qv_index *index, uint32_t count)
{
    // n is the whole list and count the part wanted. length is sized for n, so a partial read
    // fetches as much as a full one.
    const uint32_t n = term_ft(index, term);
    const uint32_t w = index->td_width;
    // apply_skip_td_qv_index stores at most three numbers of a posting, so any further ones are
    // left 0 in the row.
    const uint32_t decoded = std::min<uint32_t>(w, 3);
    const uint64_t total = static_cast<uint64_t>(count) * w;
    if (count == 0 || total > UINT32_MAX || !dl_tab_adjust_size(out, static_cast<uint32_t>(total)))
        return 0;
    // n / 20 * 4 + 4 leaves room for the length before each record, a last partial one included:
    // 41 postings have 3 records and 12 such bytes.
    const uint64_t length = static_cast<uint64_t>(n) / kSkipRecord * 4 + static_cast<uint64_t>(w) * 5 * n + 4;
    std::vector<unsigned char> bytes(length + kPad);
    pread_all(index->skip_file, value(index->tdpos, term), length, bytes.data());
    const unsigned char *at = bytes.data();
    const unsigned char *end = bytes.data() + length;
    auto *values = reinterpret_cast<uint32_t *>(get_pointer_dl_tab(out));
    uint32_t doc = 0, third = 0;
    uint32_t posting[TD_LIST_MAX_WIDTH];
    for (uint32_t i = 0; i < count; i++) {
        // The stored length is stepped over, not used, as each posting is decoded in turn. With
        // fewer than 4 bytes left, at goes to end rather than past it.
        if (i % kSkipRecord == 0)
            at = end - at >= 4 ? at + 4 : end;
        at += decode_postings_td_list(posting, 1, decoded, at, end);
        uint32_t *row = values + static_cast<uint64_t>(i) * w;
        std::fill(row, row + w, 0);
        // Decoding one posting a call yields bare gaps; doc and third run on across record
        // borders, as the writer's gaps do.
        row[0] = doc += posting[0];
        if (decoded > 1)
            row[1] = posting[1];
        if (decoded > 2)
            row[2] = third += posting[2];
    }
    return count;
}

// The absolute occurrence positions of one posting: f numbers at byte p of the .tocc data.
void read_positions(const qv_index *index, uint32_t f, uint32_t p, std::vector<uint32_t> &positions)
{
    positions.resize(f);
    const uint64_t length = static_cast<uint64_t>(f) * 5;
    std::vector<unsigned char> bytes(length + kPad);
    pread_all(index->tocc_file, p, length, bytes.data());
    decode_postings_td_list(positions.data(), f, 1, bytes.data(), bytes.data() + length);
}

uint32_t count_terms(const uint32_t *terms)
{
    uint32_t n = 0;
    // Term lists end at the first 0, so term 0 cannot be part of one; a null list has no terms.
    while (terms != nullptr && terms[n] != 0)
        n++;
    return n;
}

uint32_t compact_filtered(dl_tab *out, uint32_t n, const unsigned char *filter, const qv_index *index)
{
    const uint32_t nb_docs = get_nb_doc_qv_index(index);
    int32_t *docs = get_pointer_dl_tab(out);
    // Compacts in place: kept never passes i, so no unread document is overwritten. out's size is
    // not changed, so callers must go by the returned count. A null filter admits nothing.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < n; i++) {
        const auto d = static_cast<uint32_t>(docs[i]);
        // A document beyond the filter is not admitted.
        if (filter != nullptr && d < nb_docs && filter[d] != 0)
            docs[kept++] = docs[i];
    }
    return kept;
}

uint32_t unite(dl_tab *out, uint32_t count, const dl_tab *current, const dl_tab *scratch, uint32_t found)
{
    const uint32_t have = current == nullptr ? 0 : std::min<uint32_t>(count, current->size);
    // The copy comes before the merge because out may be current itself, and the merge writes over
    // out while it reads both lists.
    std::vector<int32_t> a(get_pointer_dl_tab(current), get_pointer_dl_tab(current) + have);
    return merge_long_list_qv_index(out, have, a.data(), found, get_pointer_dl_tab(scratch));
}

}  // namespace

uint32_t get_td_qv_index(dl_tab *out, uint32_t term, const qv_index *index)
{
    // A blocked index must be read from skip_file, since tdpos no longer points into the coded
    // lists.
    if (index != nullptr && index->skip_td)
        return get_tds_qv_index(out, term, index);
    const uint32_t n = term_ft(index, term);
    if (n == 0 || out == nullptr || !width_usable(index))
        return 0;
    if (!index->td_in_file)
        return copy_plain(out, term, index, n);
    return read_coded(out, term, index, n, index->td_width);
}

// limit applies to the coded and blocked forms; a plain list is copied whole. A limit of 0 gives 0
// for those two forms, unlike in term_doc_list_qv_index, where 0 means no limit.
uint32_t get_partial_td_qv_index(dl_tab *out, uint32_t term, const qv_index *index, uint32_t limit)
{
    if (index != nullptr && index->skip_td)
        return get_partial_tds_qv_index(out, term, index, limit);
    const uint32_t n = term_ft(index, term);
    if (n == 0 || out == nullptr || !width_usable(index))
        return 0;
    if (!index->td_in_file)
        return copy_plain(out, term, index, n);
    return read_coded(out, term, index, std::min(limit, n), index->td_width);
}

uint32_t get_tds_qv_index(dl_tab *out, uint32_t term, const qv_index *index)
{
    const uint32_t n = term_ft(index, term);
    if (n == 0 || out == nullptr || !width_usable(index))
        return 0;
    return read_blocked(out, term, index, n);
}

uint32_t get_partial_tds_qv_index(dl_tab *out, uint32_t term, const qv_index *index, uint32_t limit)
{
    const uint32_t n = term_ft(index, term);
    if (n == 0 || out == nullptr || !width_usable(index))
        return 0;
    return read_blocked(out, term, index, std::min(limit, n));
}

// Works in the caller's scratch memory instead of vectors of its own: buffer takes td_width * 5 *
// ft bytes (1500 for 100 postings of 3 numbers) and posting up to three numbers. Plain lists are
// not served and give 0.
uint32_t fast_get_td_qv_index(dl_tab *out, uint32_t term, const qv_index *index, unsigned char *buffer,
                              uint32_t *posting)
{
    const uint32_t n = term_ft(index, term);
    if (n == 0 || out == nullptr || buffer == nullptr || posting == nullptr || !index->td_in_file ||
        !width_usable(index))
        return 0;
    const uint32_t w = index->td_width;
    const uint64_t total = static_cast<uint64_t>(n) * w;
    if (total > UINT32_MAX || !dl_tab_adjust_size(out, static_cast<uint32_t>(total)))
        return 0;
    const uint64_t length = static_cast<uint64_t>(w) * 5 * n;
    fetch_td(index, value(index->tdpos, term), length, buffer);
    const unsigned char *at = buffer;
    const unsigned char *end = buffer + length;
    const uint32_t decoded = std::min<uint32_t>(w, 3);
    auto *values = reinterpret_cast<uint32_t *>(get_pointer_dl_tab(out));
    uint32_t doc = 0, third = 0;
    for (uint32_t i = 0; i < n; i++) {
        // Only three numbers are decoded: a fourth is passed over so the next posting lines up.
        uint32_t skipped[TD_LIST_MAX_WIDTH];
        at += decode_postings_td_list(skipped, 1, w, at, end);
        std::memcpy(posting, skipped, decoded * sizeof(uint32_t));
        uint32_t *row = values + static_cast<uint64_t>(i) * w;
        std::fill(row, row + w, 0);
        // decode_postings_td_list sums within one call only: carry the sums across postings.
        row[0] = doc += posting[0];
        if (decoded > 1)
            row[1] = posting[1];
        if (decoded > 2)
            row[2] = third += posting[2];
    }
    return n;
}

uint32_t get_patch_td_qv_index(dl_tab *out, uint32_t term, const qv_index *index)
{
    if (index == nullptr || out == nullptr || !index->has_idxp || term > index->idxp_max_term)
        return 0;
    const uint32_t n = value(index->idxp_ft, term);
    const uint64_t total = static_cast<uint64_t>(n) * index->td_width;
    if (n == 0 || total > UINT32_MAX || !dl_tab_adjust_size(out, static_cast<uint32_t>(total)))
        return 0;
    std::vector<unsigned char> bytes(total * 4);
    // Patch postings are plain int32 numbers and idxp_tdpos counts numbers, hence the factor 4 to
    // reach a byte offset.
    pread_all(index->tdp_file, static_cast<uint64_t>(value(index->idxp_tdpos, term)) * 4, bytes.size(),
              bytes.data());
    int32_t *values = get_pointer_dl_tab(out);
    for (uint64_t i = 0; i < total; i++) {
        // The bytes are joined lowest first whatever the machine's byte order. The top byte is
        // made unsigned before its shift, as a value of 128 or more would not fit an int.
        const unsigned char *b = bytes.data() + i * 4;
        values[i] = static_cast<int32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
    }
    return n;
}

uint32_t term_doc_list_qv_index(dl_tab *out, const qv_index *index, uint32_t term, uint32_t limit)
{
    if (index == nullptr || out == nullptr)
        return 0;
    if (index->has_idxp) {
        // A term may be new in the patch, so it is refused only when it lies past both ranges.
        if (term > index->max_term && term > index->idxp_max_term)
            return 0;
        const uint32_t main_n = term_ft(index, term);
        const uint32_t patch_n = term > index->idxp_max_term ? 0 : value(index->idxp_ft, term);
        const uint32_t n = main_n + patch_n;
        if (n == 0)
            return 0;
        dl_tab *main_list = init_dl_tab(1);
        dl_tab *patch_list = init_dl_tab(1);
        uint32_t merged = 0;
        if (main_list != nullptr && patch_list != nullptr) {
            // Each list goes into a table of its own, as the merge writes out while reading both.
            // limit is not applied on this path.
            const uint32_t a = get_td_qv_index(main_list, term, index);
            const uint32_t b = get_patch_td_qv_index(patch_list, term, index);
            merged = merge_patch_td_qv_index(out, get_pointer_dl_tab(main_list), a, get_pointer_dl_tab(patch_list),
                                             b, index->td_width);
        }
        free_dl_tab(main_list);
        free_dl_tab(patch_list);
        // A document in both lists is one posting in out: the sum of the counts would send
        // callers past the merged postings.
        return merged;
    }
    const uint32_t n = term_ft(index, term);
    if (n == 0)
        return 0;
    const uint32_t read = limit != 0 ? get_partial_td_qv_index(out, term, index, limit) : get_td_qv_index(out, term, index);
    // The count is the term's full ft even when limit cut the read: with ft 50 and limit 10 a
    // coded list leaves 10 postings in out and returns 50, so a caller bounds its walk by limit
    // too.
    return read == 0 ? 0 : n;
}

uint32_t get_docs_qv_index(dl_tab *out, uint32_t term, const qv_index *index)
{
    const uint32_t n = term_ft(index, term);
    if (n == 0 || out == nullptr)
        return 0;
    // The full rows are read into a table of their own and column 0 is picked out: with td_width
    // 3, the documents lie at entries 0, 3, 6 and so on.
    dl_tab *full = init_dl_tab(1);
    if (full == nullptr)
        return 0;
    const uint32_t got = get_td_qv_index(full, term, index);
    if (got == 0 || !dl_tab_adjust_size(out, got)) {
        free_dl_tab(full);
        return 0;
    }
    const int32_t *src = get_pointer_dl_tab(full);
    int32_t *dst = get_pointer_dl_tab(out);
    for (uint32_t i = 0; i < got; i++)
        dst[i] = src[static_cast<uint64_t>(i) * index->td_width];
    free_dl_tab(full);
    return got;
}

uint32_t get_tc_qv_index(dl_tab *out, uint32_t term, const qv_index *index, int)
{
    if (index == nullptr || out == nullptr || term > index->max_term || index->tc_file == nullptr)
        return 0;
    const uint32_t length = value(index->tc_len, term);
    const uint32_t pos = value(index->tc_pos, term);
    if (length == 0)
        return 0;
    if (index->tc_huffman == 1) {
        if (index->tc_hufftab == nullptr)
            return 0;
        std::vector<unsigned char> bytes(length);
        pread_all(index->tc_file, pos, length, bytes.data());
        // Each value takes at least one bit.
        const uint64_t most = static_cast<uint64_t>(length) * 8;
        if (most > UINT32_MAX || !dl_tab_adjust_size(out, static_cast<uint32_t>(most)))
            return 0;
        // The table is sized for the worst case (10 bytes make room for 80 values), so only the
        // returned count tells how many are real.
        return decompress_long_buff_hufftab(get_pointer_dl_tab(out), static_cast<uint32_t>(most), bytes.data(), length,
                                            index->tc_hufftab);
    }
    if (!dl_tab_adjust_size(out, length))
        return 0;
    std::vector<unsigned char> bytes(static_cast<uint64_t>(length) * 4);
    // Without Huffman coding tc_len and tc_pos count int32 numbers; with it they count bytes.
    pread_all(index->tc_file, static_cast<uint64_t>(pos) * 4, bytes.size(), bytes.data());
    int32_t *values = get_pointer_dl_tab(out);
    for (uint32_t i = 0; i < length; i++) {
        const unsigned char *b = bytes.data() + static_cast<uint64_t>(i) * 4;
        values[i] = static_cast<int32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
    }
    return length;
}

uint32_t get_global_ft_from_id_qv_index(uint32_t term, const qv_index *index)
{
    return get_combined_ft_qv_index(term, index);
}

uint32_t tokenize_text_qv_index(dl_tab *out, const char *text, const qv_index *index)
{
    if (out == nullptr || text == nullptr || index == nullptr)
        return 0;
    // The word table of aux is preferred when there is one, so the term numbers given are then
    // that table's, not this index's own.
    alph_o *alph = index->has_aux && index->aux != nullptr ? index->aux->alph : index->alph;
    if (alph == nullptr)
        return 0;
    uint32_t n = 0;
    std::string word;
    for (const char *at = text; *at != '\0'; at++) {
        if (*at != ' ') {
            word.push_back(*at);
            continue;
        }
        const uint32_t t = inString_alph_o(alph, word.c_str(), nullptr);
        word.clear();
        // Unknown words are left out, so the n-th number need not belong to the n-th word of text.
        if (t == QV_NONE)
            continue;
        if (!dl_tab_adapt_size(out, n + 1))
            return n;
        set_at_dl_tab(out, n++, static_cast<int32_t>(t));
    }
    return n;
}

uint32_t get_td_and_qv_index(dl_tab *out, const uint32_t *terms, const qv_index *index)
{
    const uint32_t k = count_terms(terms);
    // Works on the plain table only. The number of documents found goes to out->size, and the
    // return value is 0 with or without matches.
    if (out == nullptr || index == nullptr || k == 0 || index->td == nullptr) {
        if (out != nullptr)
            out->size = 0;
        return 0;
    }
    const uint32_t w = index->td_width == 0 ? 1 : index->td_width;
    // The shortest list drives: a document in all lists must be in it, and when one term has no
    // postings the main loop does not run.
    uint32_t driver = 0;
    for (uint32_t i = 1; i < k; i++)
        if (term_ft(index, terms[i]) < term_ft(index, terms[driver]))
            driver = i;
    std::vector<uint32_t> cursor(k, 0);
    auto doc_at = [&](uint32_t i, uint32_t p) {
        return value(index->td, value(index->tdpos, terms[i]) + p * w);
    };
    std::vector<int32_t> found;
    const uint32_t nd = term_ft(index, terms[driver]);
    for (uint32_t j = 0; j < nd; j++) {
        const uint32_t d = doc_at(driver, j);
        bool all = true;
        for (uint32_t i = 0; i < k; i++) {
            const uint32_t n = term_ft(index, terms[i]);
            // The cursor stops on the last posting, not past it, so doc_at stays inside the list.
            // Cursors never go back, as documents ascend. With lists 2 5 9 and 5 9 the second
            // drives, and the first list's cursor moves to 1 for 5 and to 2 for 9.
            while (cursor[i] + 1 < n && doc_at(i, cursor[i]) < d)
                cursor[i]++;
            if (n == 0 || doc_at(i, cursor[i]) != d)
                all = false;
        }
        if (all)
            found.push_back(static_cast<int32_t>(d));
    }
    const uint32_t nf = static_cast<uint32_t>(found.size());
    if (nf > 0 && !dl_tab_adjust_size(out, nf))
        return 0;
    if (nf > 0)
        std::memcpy(get_pointer_dl_tab(out), found.data(), nf * sizeof(int32_t));
    out->size = nf;
    return 0;
}

uint32_t get_qv_or_qv_index(dl_tab *out, const uint32_t *terms, const qv_index *index)
{
    const uint32_t k = count_terms(terms);
    if (out == nullptr || index == nullptr)
        return 0;
    const uint32_t w = index->td_width == 0 ? 1 : index->td_width;
    std::vector<uint32_t> cursor(k, 0);
    uint32_t written = 0;
    for (;;) {
        // best stays k when no list has a posting left. One list moves per round, so a document in
        // two lists is written twice: 1 4 and 4 7 give 1 4 4 7 and then kOrEnd.
        uint32_t best = k;
        uint32_t best_doc = 0;
        for (uint32_t i = 0; i < k; i++) {
            if (cursor[i] >= term_ft(index, terms[i]))
                continue;
            const uint32_t d = value(index->td, value(index->tdpos, terms[i]) + cursor[i] * w);
            if (best == k || d < best_doc) {
                best = i;
                best_doc = d;
            }
        }
        // Room is made before the end test, since the end mark needs a place as well.
        if (!dl_tab_adapt_size(out, written + 1))
            return 0;
        if (best == k) {
            set_at_dl_tab(out, written, static_cast<int32_t>(kOrEnd));
            return 0;
        }
        set_at_dl_tab(out, written++, static_cast<int32_t>(best_doc));
        cursor[best]++;
    }
}

uint32_t get_td_filter_qv_index(dl_tab *out, const unsigned char *filter, uint32_t term, const qv_index *index)
{
    const uint32_t n = get_docs_qv_index(out, term, index);
    return n == 0 ? 0 : compact_filtered(out, n, filter, index);
}

uint32_t add_td_filter_qv_index(dl_tab *out, dl_tab *scratch, uint32_t count, const dl_tab *current,
                                const unsigned char *filter, uint32_t term, const qv_index *index)
{
    if (out == nullptr || scratch == nullptr)
        return 0;
    // scratch is filled before current is copied and read while out is written, so it must be
    // neither of them.
    const uint32_t found = get_td_filter_qv_index(scratch, filter, term, index);
    return unite(out, count, current, scratch, found);
}

uint32_t merge_long_list_qv_index(dl_tab *out, uint32_t count_a, const int32_t *a, uint32_t count_b,
                                  const int32_t *b)
{
    if (out == nullptr)
        return 0;
    if (a == nullptr)
        count_a = 0;
    if (b == nullptr)
        count_b = 0;
    // out gets room for both lists in full; equal documents are written once, so 1 4 and 4 7 give
    // 3 numbers. Neither a nor b may lie in out, which is written while they are read.
    const uint64_t most = static_cast<uint64_t>(count_a) + count_b;
    if (most > UINT32_MAX || (most > 0 && !dl_tab_adjust_size(out, static_cast<uint32_t>(most))))
        return 0;
    int32_t *dst = get_pointer_dl_tab(out);
    uint32_t i = 0, j = 0, n = 0;
    while (i < count_a && j < count_b) {
        // Documents are compared as unsigned numbers, so one above 2147483647 sorts last instead
        // of as a negative.
        const auto x = static_cast<uint32_t>(a[i]);
        const auto y = static_cast<uint32_t>(b[j]);
        if (x < y) {
            dst[n++] = a[i++];
        } else if (y < x) {
            dst[n++] = b[j++];
        } else {
            dst[n++] = a[i++];
            j++;
        }
    }
    while (i < count_a)
        dst[n++] = a[i++];
    while (j < count_b)
        dst[n++] = b[j++];
    return n;
}

uint32_t get_compound_docs_qv_index(dl_tab *out, const uint32_t *terms, const qv_index *index)
{
    const uint32_t k = count_terms(terms);
    if (out == nullptr || index == nullptr || k == 0)
        return 0;
    if (!index->td_in_file) {
        QV_RAISE(QV_ERR_ERROR, "Phrase query: the index holds plain lists without occurrence offsets");
        return 0;
    }
    const uint32_t w = index->td_width;
    if (w < 3) {
        QV_RAISE(QV_ERR_ERROR, "Phrase query: postings of %u numbers carry no occurrence offsets", w);
        return 0;
    }
    std::vector<dl_tab *> lists(k, nullptr);
    std::vector<uint32_t> counts(k, 0);
    bool ok = true;
    for (uint32_t i = 0; i < k && ok; i++) {
        lists[i] = init_dl_tab(1);
        ok = lists[i] != nullptr;
        if (ok)
            counts[i] = get_td_qv_index(lists[i], terms[i], index);
    }
    uint32_t written = 0;
    // Each other term's cursor only moves forward: the driver's documents ascend.
    std::vector<uint32_t> cursor(k, 0);
    std::vector<uint32_t> first, other;
    // The first term's list drives, so documents come out in its ascending order, which the merge
    // in unite relies on.
    for (uint32_t p = 0; ok && p < counts[0]; p++) {
        const int32_t *row = get_pointer_dl_tab(lists[0]) + static_cast<uint64_t>(p) * w;
        const auto d = static_cast<uint32_t>(row[0]);
        const auto f = static_cast<uint32_t>(row[1]);
        if (f == 0)
            continue;
        // A one-word phrase matches each document where its frequency is not 0, with no positions
        // read.
        bool match = k == 1;
        if (!match) {
            // The postings of document d in the other terms' lists, or none.
            std::vector<const int32_t *> at(k, nullptr);
            bool all = true;
            for (uint32_t i = 1; i < k && all; i++) {
                const int32_t *base = get_pointer_dl_tab(lists[i]);
                while (cursor[i] < counts[i] && static_cast<uint32_t>(base[static_cast<uint64_t>(cursor[i]) * w]) < d)
                    cursor[i]++;
                if (cursor[i] < counts[i] && static_cast<uint32_t>(base[static_cast<uint64_t>(cursor[i]) * w]) == d)
                    at[i] = base + static_cast<uint64_t>(cursor[i]) * w;
                else
                    all = false;
            }
            if (all) {
                // row[1] is the number of positions and row[2] their byte offset in the .tocc
                // file. They are read only once the document is known to be in each term's list,
                // as every such read goes to the file.
                read_positions(index, f, static_cast<uint32_t>(row[2]), first);
                std::vector<std::vector<uint32_t>> positions(k);
                for (uint32_t i = 1; i < k; i++)
                    read_positions(index, static_cast<uint32_t>(at[i][1]), static_cast<uint32_t>(at[i][2]),
                                   positions[i]);
                for (uint32_t x : first) {
                    bool every = true;
                    for (uint32_t i = 1; i < k && every; i++) {
                        // Word i of the phrase must stand i places after the first: with x = 12,
                        // the word at i = 2 must occur at 14. The sum is 64-bit so that it cannot
                        // wrap to a small position.
                        const uint64_t want = static_cast<uint64_t>(x) + i;
                        bool seen = false;
                        for (uint32_t y : positions[i]) {
                            // Positions ascend, so the first one past want ends the search.
                            if (y > want)
                                break;
                            if (y == want) {
                                seen = true;
                                break;
                            }
                        }
                        every = seen;
                    }
                    if (every) {
                        match = true;
                        break;
                    }
                }
            }
        }
        if (match) {
            if (!dl_tab_adapt_size(out, written + 1))
                break;
            set_at_dl_tab(out, written++, static_cast<int32_t>(d));
        }
    }
    for (dl_tab *t : lists)
        free_dl_tab(t);
    return written;
}

uint32_t get_compound_td_filter_qv_index(dl_tab *out, const unsigned char *filter, const uint32_t *terms,
                                         const qv_index *index)
{
    const uint32_t n = get_compound_docs_qv_index(out, terms, index);
    return n == 0 ? 0 : compact_filtered(out, n, filter, index);
}

uint32_t add_compound_td_filter_qv_index(dl_tab *out, dl_tab *scratch, uint32_t count, const dl_tab *current,
                                         const unsigned char *filter, const uint32_t *terms,
                                         const qv_index *index)
{
    if (out == nullptr || scratch == nullptr)
        return 0;
    const uint32_t found = get_compound_td_filter_qv_index(scratch, filter, terms, index);
    return unite(out, count, current, scratch, found);
}

uint32_t add_td_qv_index(dl_tab *table, uint32_t count, const int32_t *further, uint32_t further_count,
                         const qv_index *index)
{
    if (table == nullptr || index == nullptr)
        return 0;
    if (index->td_width != 2) {
        QV_RAISE(QV_ERR_ERROR, "Merging further postings: postings of %u numbers cannot be merged, only of 2",
                 index->td_width);
        return 0;
    }
    if (further == nullptr || further_count == 0)
        return count;
    // A document in both lists keeps the sum of its frequencies, as the patch merge does.
    std::vector<int32_t> main_list(get_pointer_dl_tab(table), get_pointer_dl_tab(table) + 2 * static_cast<uint64_t>(count));
    // The merge writes into table, so it reads the main rows from the copy; read in place, they
    // could already be overwritten.
    const uint32_t merged = merge_patch_td_qv_index(table, main_list.data(), count, further, further_count, 2);
    return merged;
}

uint32_t get_td_qv_index_new(dl_tab *out, uint32_t term, const qv_index *index)
{
    if (index == nullptr || out == nullptr)
        return 0;
    const uint32_t n = get_td_qv_index(out, term, index);
    if (!index->has_idxp)
        return n;
    dl_tab *further = init_dl_tab(1);
    if (further == nullptr)
        return n;
    const uint32_t m = get_patch_td_qv_index(further, term, index);
    // The merged count, not n + m: a document in both lists is one posting.
    uint32_t total = n;
    if (m > 0)
        total = add_td_qv_index(out, n, get_pointer_dl_tab(further), m, index);
    free_dl_tab(further);
    return total;
}

namespace {

// Term numbers of the tokens of text, looked up in the index's word table; an absent word
// gives QV_NONE in its place.
std::vector<uint32_t> token_terms(const char *text, const qv_index *index)
{
    std::vector<uint32_t> terms;
    if (index->tokenizer == nullptr || index->alph == nullptr)
        return terms;
    held_token held(index->tokenizer);
    token *t = held.get();
    if (t == nullptr)
        return terms;
    for (token *at = first_token_tokenizer_o(index->tokenizer, t, text); at != nullptr;
         at = next_token_tokenizer_o(index->tokenizer, t, text))
        terms.push_back(at->text == nullptr ? QV_NONE : inString_alph_o(index->alph, at->text->buff, nullptr));
    return terms;
}

bool push(dl_tab *&table, uint32_t at, uint32_t v)
{
    // The table is made at its first use, so a query may start with null tables; being a
    // reference, the new pointer reaches the query itself.
    if (table == nullptr)
        table = init_dl_tab(at + 1);
    return table != nullptr && dl_tab_adapt_size(table, at + 1) && set_at_dl_tab(table, at, static_cast<int32_t>(v));
}

}  // namespace

int preprocess_boolean_or_query_with_phrase_and_star(internal_query *query, const char *text, const qv_index *index,
                                                     query_engine *)
{
    if (query == nullptr)
        return 0;
    // Only the counts are reset: the tables of an engine's query are kept and written over.
    query->nb_terms = 0;
    query->nb_compounds = 0;
    if (text == nullptr || index == nullptr)
        return 1;
    std::string outside;
    uint32_t words = 0;
    // For the text "red car" blue, with the first two words in quotes, compound_starts gets 0,
    // compound_words the terms of red and car and then QUERY_NO_LIMIT, and term_ids the term of
    // blue. A quote left open runs the phrase to the end of the text.
    for (const char *at = text; *at != '\0';) {
        if (*at != '"') {
            outside.push_back(*at++);
            continue;
        }
        const char *start = ++at;
        while (*at != '\0' && *at != '"')
            at++;
        const std::string phrase(start, at);
        if (*at == '"')
            at++;
        // Phrases stay apart from the words around them.
        outside.push_back(' ');
        const std::vector<uint32_t> terms = token_terms(phrase.c_str(), index);
        // One unknown word drops the whole phrase, while an unknown word outside quotes drops only
        // itself.
        if (terms.empty() || std::find(terms.begin(), terms.end(), QV_NONE) != terms.end())
            continue;
        if (!push(query->compound_starts, query->nb_compounds, words))
            return 0;
        for (uint32_t t : terms)
            if (!push(query->compound_words, words++, t))
                return 0;
        if (!push(query->compound_words, words++, QUERY_NO_LIMIT))
            return 0;
        query->nb_compounds++;
    }
    for (uint32_t t : token_terms(outside.c_str(), index))
        if (t != QV_NONE && !push(query->term_ids, query->nb_terms++, t))
            return 0;
    return 1;
}

uint32_t get_td_query_qv_index(dl_tab *out, const unsigned char *filter, const char *text, const qv_index *index,
                               int, query_engine *engine)
{
    if (out == nullptr || index == nullptr)
        return 0;
    internal_query own{};
    // An engine's query is reused and stays the engine's; otherwise own is filled, and its tables
    // are freed at the end.
    internal_query *query = engine != nullptr && engine->query != nullptr ? engine->query : &own;
    uint32_t count = 0;
    dl_tab *scratch = init_dl_tab(1);
    dl_tab *current = init_dl_tab(1);
    if (scratch != nullptr && current != nullptr &&
        preprocess_boolean_or_query_with_phrase_and_star(query, text, index, engine)) {
        for (uint32_t i = 0; i < query->nb_terms; i++) {
            const uint32_t term = value(query->term_ids, i);
            // The first list goes straight into out; from the second on, out is copied to current
            // and united with the next list. Lists 1 4 and then 4 7 leave 1 4 7.
            if (i == 0) {
                count = get_td_filter_qv_index(out, filter, term, index);
                continue;
            }
            lcpy_from_to_dl_tab(current, 0, count, get_pointer_dl_tab(out));
            count = add_td_filter_qv_index(out, scratch, count, current, filter, term, index);
        }
        std::vector<uint32_t> phrase;
        for (uint32_t c = 0; c < query->nb_compounds; c++) {
            phrase.clear();
            for (uint32_t at = value(query->compound_starts, c);; at++) {
                const uint32_t t = value(query->compound_words, at);
                // The size test ends the walk even where no end mark is met.
                if (t == QUERY_NO_LIMIT || (query->compound_words != nullptr && at >= query->compound_words->size))
                    break;
                phrase.push_back(t);
            }
            // get_compound_docs_qv_index takes a list ended by 0, not by QUERY_NO_LIMIT.
            phrase.push_back(0);
            // The first phrase may write to out directly only when no single term came before it;
            // otherwise it would wipe their documents.
            if (query->nb_terms == 0 && c == 0) {
                count = get_compound_td_filter_qv_index(out, filter, phrase.data(), index);
                continue;
            }
            lcpy_from_to_dl_tab(current, 0, count, get_pointer_dl_tab(out));
            count = add_compound_td_filter_qv_index(out, scratch, count, current, filter, phrase.data(), index);
        }
    }
    free_dl_tab(scratch);
    free_dl_tab(current);
    if (query == &own) {
        free_dl_tab(own.term_ids);
        free_dl_tab(own.compound_starts);
        free_dl_tab(own.compound_words);
    }
    return count;
}

uint32_t query_boolean_qv_index(d_string *out, const char *text, const qv_index *index)
{
    if (out == nullptr || index == nullptr)
        return 0;
    clear_d_string(out);
    // A filter of ones admits each document below the document count, so only numbers past that
    // count are dropped.
    std::vector<unsigned char> filter(get_nb_doc_qv_index(index), 1);
    dl_tab *docs = init_dl_tab(1);
    if (docs == nullptr)
        return 0;
    const uint32_t n = get_td_query_qv_index(docs, filter.data(), text, index, 0, nullptr);
    // The longest line is -2147483648 with its newline and the ending 0, 13 bytes.
    char line[16];
    for (uint32_t i = 0; i < n; i++) {
        std::snprintf(line, sizeof line, "%d\n", get_at_dl_tab(docs, i));
        fast_strcat_d_string(out, line);
    }
    free_dl_tab(docs);
    return n;
}
