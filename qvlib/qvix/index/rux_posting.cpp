// rux_posting: building one posting, the sequential .toc writer and its term tables, and
// the bounded check of postings read from a file.
#include "qvix/index/rux_posting.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "qvix/index/rux.h"
#include "qvix/index/rux_error_log.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_fatal.h"

// ---------------------------------------------------------------- building one posting

namespace {

// The length of a number's forward code (1-9 bytes) from its bit width: no branch.
inline uint32_t forward_length(uint64_t v)
{
    return std::min<uint32_t>((static_cast<uint32_t>(std::bit_width(v | 1)) + 6) / 7, ALPHA_BYTE_MAX_64);
}

// By the leading zero bits of a 32-bit number (of v | 1): its code's length, the leading
// one-bits of that length above the value, and how far the code shifts up to the top of a
// 64-bit word. One index, three loads side by side.
struct wide_form {
    uint64_t prefix[32];
    unsigned char shift[32];
    unsigned char length[32];
    constexpr wide_form() : prefix{}, shift{}, length{}
    {
        constexpr uint64_t kPrefix[ALPHA_BYTE_MAX_32 + 1] = {0, 0, 0x8000, 0xC00000, 0xE0000000, 0xF000000000};
        for (uint32_t zeros = 0; zeros < 32; zeros++) {
            const uint32_t n = (32 - zeros + 6) / 7;
            length[zeros] = static_cast<unsigned char>(n);
            prefix[zeros] = kPrefix[n];
            shift[zeros] = static_cast<unsigned char>(64 - 8 * n);
        }
    }
};
constexpr wide_form kWideForm;

// The 32-bit code of v written with one eight-byte store (p has room for eight bytes), so
// that mixed lengths cost no branch; its length, the bytes past it are not the code's.
[[gnu::always_inline]] inline uint32_t put_wide(unsigned char *p, uint32_t v)
{
    const auto zeros = static_cast<uint32_t>(std::countl_zero(v | 1));
    uint64_t word = (uint64_t{v} | kWideForm.prefix[zeros]) << kWideForm.shift[zeros];
    if constexpr (std::endian::native == std::endian::little)
        word = __builtin_bswap64(word);
    std::memcpy(p, &word, 8);
    return kWideForm.length[zeros];
}

// Writes count numbers as differences from the one before (the first from 0) at p, with
// room for five bytes each and eight past the last; the first byte past them.
[[gnu::always_inline]] inline unsigned char *put_differences(unsigned char *p, const uint32_t *values, uint32_t count)
{
    uint32_t previous = 0;
    for (uint32_t i = 0; i < count; i++) {
        p += put_wide(p, values[i] - previous);
        previous = values[i];
    }
    return p;
}

// The back length counts N's own bytes, and N counts the back length's: guess the back
// length from a slightly larger total, and take one byte more when the guess is short.
// False when neither fits.
bool fit_long_back_length(uint32_t delta, uint64_t body_length, uint64_t *rest, uint64_t *back)
{
    const uint64_t d = forward_length(delta);
    uint32_t l = forward_length(body_length + 2);
    for (int attempt = 0; attempt < 2; attempt++, l++) {
        *rest = body_length + l;
        *back = d + forward_length(*rest) + body_length;
        if (forward_length(*back) == l)
            return true;
    }
    return false;
}

// The same, at once for a body that leaves N and the back length one byte each: a delta
// takes five bytes at most, so the back length stays below 128.
inline bool fit_back_length(uint32_t delta, uint64_t body_length, uint64_t *rest, uint64_t *back)
{
    if (body_length > 121) [[unlikely]]
        return fit_long_back_length(delta, body_length, rest, back);
    *rest = body_length + 1;
    *back = forward_length(delta) + 1 + body_length;
    return true;
}

// Grows out to hold size bytes; its content is not kept.
bool room_for(d_string *out, uint64_t size)
{
    return size <= out->capacity || d_string_adjust_size(out, size) != 0;
}

}  // namespace

uint64_t lay_out_posting_rux(d_string *out, uint32_t delta, const unsigned char *body, uint64_t body_length)
{
    uint64_t rest, back;
    if (!fit_back_length(delta, body_length, &rest, &back))
        return 0;
    if (!d_string_adjust_size(out, back + ALPHA_BYTE_MAX_64 + 1))
        return 0;
    unsigned char *p = reinterpret_cast<unsigned char *>(get_buff_d_string(out));
    uint64_t at = compress_one_long_alpha_byte_64(p, delta);
    at += compress_one_long_alpha_byte_64(p + at, rest);
    if (body_length != 0)
        memmove(p + at, body, body_length);
    at += body_length;
    at += reverse_compress_one_long_alpha_byte_64(p + at, back);
    p[at] = 0;
    out->length = at;
    return at;
}

uint64_t relay_posting_rux(d_string *out, const unsigned char *p, const rux_posting *posting, uint32_t delta)
{
    uint32_t skipped = 0;
    const unsigned char *body = p;
    body += decode_number_rux(&skipped, body);   // delta
    body += decode_number_rux(&skipped, body);   // N
    uint64_t back = 0;
    const uint32_t back_bytes = reverse_decompress_one_long_alpha_byte_64_bounded(&back, posting->end, body);
    if (back_bytes == 0)
        return 0;
    return lay_out_posting_rux(out, delta, body, static_cast<uint64_t>(posting->end - back_bytes - body));
}

uint64_t compress_one_doc_toc_rux(d_string *out, const uint32_t *positions, const uint32_t *contexts,
                                  const uint32_t *paragraphs, uint32_t delta, uint32_t tf, int with_contexts,
                                  d_string *)
{
    // The body is coded in place, after delta and the room N takes for the longest body; it
    // moves down only when N turns out shorter, which a short posting never does.
    const uint64_t lists = with_contexts ? 3 : 1;
    const uint64_t longest_body = ALPHA_BYTE_MAX_32 * (1 + lists * tf);
    const uint32_t n_room = longest_body <= 121 ? 1 : forward_length(longest_body + ALPHA_BYTE_MAX_64);
    // Delta, N, the body, the back length, the NUL and the last wide store's overrun.
    if (!room_for(out, ALPHA_BYTE_MAX_32 + n_room + longest_body + ALPHA_BYTE_MAX_64 + 8))
        return 0;
    unsigned char *const p = reinterpret_cast<unsigned char *>(out->buff);
    uint64_t at = put_wide(p, delta);
    unsigned char *const body = p + at + n_room;
    unsigned char *end = body + put_wide(body, tf);
    end = put_differences(end, positions, tf);
    if (with_contexts) {
        end = put_differences(end, contexts, tf);
        end = put_differences(end, paragraphs, tf);
    }
    const auto body_length = static_cast<uint64_t>(end - body);
    uint64_t rest, back;
    if (!fit_back_length(delta, body_length, &rest, &back)) {
        // Under a request's error trap the posting is refused (0) with the error instead.
        qv_fatal_unless_trapped("pointers wrong\n");
        return 0;
    }
    if (n_room == 1 && back < 128) [[likely]] {   // N is one byte then, the back length too
        p[at] = static_cast<unsigned char>(rest);
        at += 1 + body_length;
        p[at++] = static_cast<unsigned char>(back);
    } else {
        const uint32_t n_length = compress_one_long_alpha_byte_64(p + at, rest);
        if (n_length != n_room)
            memmove(p + at + n_length, body, body_length);
        at += n_length + body_length;
        at += reverse_compress_one_long_alpha_byte_64(p + at, back);
    }
    p[at] = 0;
    out->length = at;
    return at;
}

// ---------------------------------------------------------------- reading untrusted postings

uint64_t read_posting_rux(rux_posting *out, const unsigned char *p, const unsigned char *end, int contexts,
                          const char **reason)
{
    static const char past_end[] = "a number runs past the posting";
    const unsigned char *const start = p;
    uint32_t delta, tf;
    uint64_t rest;
    uint32_t n = decompress_one_long_alpha_byte_32_bounded(&delta, p, end);
    if (n == 0) {
        *reason = past_end;
        return 0;
    }
    p += n;
    n = decompress_one_long_alpha_byte_64_bounded(&rest, p, end);
    if (n == 0 || rest > static_cast<uint64_t>(end - (p + n))) {
        *reason = "the rest length runs past the postings";
        return 0;
    }
    p += n;
    const unsigned char *const posting_end = p + rest;
    n = decompress_one_long_alpha_byte_32_bounded(&tf, p, posting_end);
    if (n == 0) {
        *reason = past_end;
        return 0;
    }
    if (tf == 0) {
        *reason = "a posting without occurrences";
        return 0;
    }
    p += n;
    out->positions = p;
    out->contexts = out->paragraphs = nullptr;
    // Each number takes a byte at least: a count beyond the bytes left is refused at once.
    const uint64_t lists = contexts ? 3 : 1;
    if (uint64_t{tf} * lists > static_cast<uint64_t>(posting_end - p)) {
        *reason = past_end;
        return 0;
    }
    for (uint64_t i = 0; i < uint64_t{tf} * lists; i++) {
        if (contexts && i == tf)
            out->contexts = p;
        if (contexts && i == 2 * uint64_t{tf})
            out->paragraphs = p;
        uint32_t value;
        n = decompress_one_long_alpha_byte_32_bounded(&value, p, posting_end);
        if (n == 0) {
            *reason = past_end;
            return 0;
        }
        p += n;
    }
    uint64_t back;
    n = reverse_decompress_one_long_alpha_byte_64_bounded(&back, posting_end, p);
    if (n == 0 || p + n != posting_end || back != static_cast<uint64_t>(p - start)) {
        *reason = "the back length is not the bytes before it";
        return 0;
    }
    out->delta = delta;
    out->tf = tf;
    out->end = posting_end;
    return static_cast<uint64_t>(posting_end - start);
}

// ---------------------------------------------------------------- writing P.toc

rux_toc_writer *init_rux_toc_writer(FILE *toc)
{
    auto *w = static_cast<rux_toc_writer *>(qv_alloc0(sizeof(rux_toc_writer)));
    if (w == nullptr)
        return nullptr;
    w->toc = toc;
    w->term = QV_NONE;
    w->last_docs = init_dl_tab(100);
    w->doc_freqs = init_dl_tab(100);
    w->offsets = init_dsz_tab(100);
    w->skip_starts = init_dl_tab(100);
    w->skips = init_dsz_tab(100);
    w->scratch = init_d_string(100);
    if (w->last_docs == nullptr || w->doc_freqs == nullptr || w->offsets == nullptr || w->skip_starts == nullptr ||
        w->skips == nullptr || w->scratch == nullptr) {
        rm_rux_toc_writer(w);
        return nullptr;
    }
    return w;
}

void rm_rux_toc_writer(rux_toc_writer *w)
{
    if (w == nullptr)
        return;
    free_dl_tab(w->last_docs);
    free_dl_tab(w->doc_freqs);
    free_dsz_tab(w->offsets);
    free_dl_tab(w->skip_starts);
    free_dsz_tab(w->skips);
    free_d_string(w->scratch);
    qv_free(w);
}

namespace {

// Opens the tables of every term from nb_terms to last: they start where the file ends now.
bool open_terms(rux_toc_writer *w, uint32_t last)
{
    for (uint64_t t = w->nb_terms; t <= last; t++) {
        const auto term = static_cast<uint32_t>(t);
        if (set_at_dsz_tab(w->offsets, term, w->offset) == nullptr ||
            set_at_dl_tab(w->skip_starts, term, static_cast<int32_t>(w->nb_skip_words)) == nullptr ||
            set_at_dl_tab(w->last_docs, term, 0) == nullptr || set_at_dl_tab(w->doc_freqs, term, 0) == nullptr)
            return false;
    }
    w->nb_terms = last + 1;
    return true;
}

// The term's last document, or QV_NONE before its first posting.
uint32_t previous_doc(const rux_toc_writer *w, uint32_t term)
{
    return w->term == term && w->postings > 0 ? static_cast<uint32_t>(get_at_dl_tab(w->last_docs, term)) : QV_NONE;
}

// The order every reader relies on: terms ascending, documents ascending within a term.
bool in_order(const rux_toc_writer *w, uint32_t term, uint32_t doc)
{
    if (w->term != QV_NONE && term < w->term) {
        QV_RAISE(QV_ERR_ERROR, "Postings out of order: term %u after term %u", term, w->term);
        return false;
    }
    const uint32_t previous = previous_doc(w, term);
    if (previous != QV_NONE && doc <= previous) {
        QV_RAISE(QV_ERR_ERROR, "Postings out of order: document %u after %u in term %u", doc, previous, term);
        return false;
    }
    return true;
}

}  // namespace

int add_raw_posting_rux_toc_writer(rux_toc_writer *w, uint32_t term, uint32_t doc, const unsigned char *bytes,
                                   uint64_t length)
{
    if (!in_order(w, term, doc))
        return 0;
    if (w->term != term) {
        if (term >= QV_NONE || !open_terms(w, term))
            return 0;
        w->term = term;
        w->postings = 0;
    }
    if (w->postings % RUX_SKIP_INTERVAL == 0) {
        const uint64_t base = w->postings == 0 ? 0 : static_cast<uint32_t>(get_at_dl_tab(w->last_docs, term));
        if (set_at_dsz_tab(w->skips, w->nb_skip_words, base) == nullptr ||
            set_at_dsz_tab(w->skips, w->nb_skip_words + 1, w->offset) == nullptr)
            return 0;
        w->nb_skip_words += 2;
    }
    if (length != 0 && fwrite(bytes, 1, length, w->toc) != length) {
        QV_RAISE(QV_ERR_ERROR, "Cannot write postings of term %u", term);
        return 0;
    }
    w->offset += length;
    w->postings++;
    set_at_dl_tab(w->last_docs, term, static_cast<int32_t>(doc));
    set_at_dl_tab(w->doc_freqs, term, static_cast<int32_t>(w->postings));
    return 1;
}

int add_posting_rux_toc_writer(rux_toc_writer *w, uint32_t term, uint32_t doc, const uint32_t *positions,
                               const uint32_t *contexts, const uint32_t *paragraphs, uint32_t tf, int with_contexts)
{
    if (!in_order(w, term, doc))
        return 0;
    const uint32_t previous = previous_doc(w, term);
    const uint32_t delta = previous == QV_NONE ? doc : doc - previous;
    // The writer's string is reused: each posting replaces the last one's content.
    d_string *posting = w->scratch;
    const uint64_t length =
        compress_one_doc_toc_rux(posting, positions, contexts, paragraphs, delta, tf, with_contexts, nullptr);
    return length != 0 && add_raw_posting_rux_toc_writer(
                              w, term, doc, reinterpret_cast<const unsigned char *>(get_buff_d_string(posting)), length);
}

int finish_rux_toc_writer(rux_toc_writer *w, uint32_t nb_terms)
{
    if (w->nb_terms > nb_terms) {
        QV_RAISE(QV_ERR_ERROR, "Postings of term %u beyond the %u terms", w->nb_terms - 1, nb_terms);
        return 0;
    }
    if (nb_terms > w->nb_terms && !open_terms(w, nb_terms - 1))
        return 0;
    w->term = QV_NONE;
    if (fflush(w->toc) != 0 || ferror(w->toc)) {
        QV_RAISE(QV_ERR_ERROR, "Cannot write postings");
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------- checking postings

namespace {

int corrupt_term(uint32_t term, const char *reason)
{
    QV_RAISE(QV_ERR_ERROR, "Corrupted postings of term %u: %s", term, reason);
    return 0;
}

// The term's bytes [*begin, *end) and skip words [*skip_begin, *skip_end), or a reason.
const char *term_extent(const rux_toc_view *v, uint32_t t, uint64_t *begin, uint64_t *end, uint64_t *skip_begin,
                        uint64_t *skip_end)
{
    *begin = v->offsets[t];
    *end = t + 1 < v->nb_terms ? v->offsets[t + 1] : v->toc_length;
    *skip_begin = v->skip_starts[t];
    *skip_end = t + 1 < v->nb_terms ? v->skip_starts[t + 1] : v->nb_skip_words;
    if (*begin > *end || *end > v->toc_length)
        return "its offsets lie outside the posting file";
    if (*skip_begin % 2 != 0 || *skip_begin > *skip_end || (*skip_end - *skip_begin) % 2 != 0 || *skip_end > v->nb_skip_words)
        return "its skip entries lie outside the skip table";
    return nullptr;
}

}  // namespace

int check_term_postings_rux(const rux_toc_view *v, uint32_t t)
{
    if (t >= v->nb_terms)
        return corrupt_term(t, "no such term");
    uint64_t begin, end, skip, skip_end;
    if (const char *reason = term_extent(v, t, &begin, &end, &skip, &skip_end))
        return corrupt_term(t, reason);
    const unsigned char *p = v->toc + begin;
    const unsigned char *const stop = v->toc + end;
    uint64_t doc = 0, count = 0;
    while (p < stop) {
        if (count % RUX_SKIP_INTERVAL == 0) {
            if (skip + 2 > skip_end)
                return corrupt_term(t, "a skip entry is missing");
            if (v->skips[skip] != doc || v->skips[skip + 1] != static_cast<uint64_t>(p - v->toc))
                return corrupt_term(t, "a skip entry does not point at its posting");
            skip += 2;
        }
        rux_posting posting;
        const char *reason = nullptr;
        const uint64_t length = read_posting_rux(&posting, p, stop, v->contexts, &reason);
        if (length == 0)
            return corrupt_term(t, reason);
        if (count > 0 && posting.delta == 0)
            return corrupt_term(t, "documents do not ascend");
        doc += posting.delta;
        if (doc >= QV_NONE)
            return corrupt_term(t, "a document number is out of range");
        p += length;
        count++;
    }
    if (skip != skip_end)
        return corrupt_term(t, "the skip table holds entries past the postings");
    if (count != v->doc_freqs[t])
        return corrupt_term(t, "the document frequency is not the number of postings");
    if (doc != v->last_docs[t])
        return corrupt_term(t, "the last document is not the last posting's");
    return 1;
}

int check_toc_rux(const rux_toc_view *v)
{
    if (v->nb_terms == 0) {
        if (v->toc_length != 0 || v->nb_skip_words != 0)
            return corrupt_term(0, "postings without terms");
        return 1;
    }
    if (v->offsets[0] != 0 || v->skip_starts[0] != 0)
        return corrupt_term(0, "the first term does not start the file");
    for (uint32_t t = 0; t < v->nb_terms; t++)
        if (!check_term_postings_rux(v, t))
            return 0;
    return 1;
}

int set_term_tables_rux_toc_writer(rux *index, const rux_toc_writer *writer)
{
    const uint32_t n = writer->nb_terms;
    const uint64_t nb_skip = writer->nb_skip_words;
    auto array = [](uint64_t count, size_t width) { return qv_alloc(width * (count == 0 ? 1 : count)); };
    auto *last_docs = static_cast<uint32_t *>(array(n, sizeof(uint32_t)));
    auto *dfs = static_cast<uint32_t *>(array(n, sizeof(uint32_t)));
    auto *offsets = static_cast<uint64_t *>(array(n, sizeof(uint64_t)));
    auto *first_skips = static_cast<uint32_t *>(array(n, sizeof(uint32_t)));
    auto *skips = static_cast<uint64_t *>(array(nb_skip, sizeof(uint64_t)));
    if (last_docs == nullptr || dfs == nullptr || offsets == nullptr || first_skips == nullptr || skips == nullptr) {
        qv_free(last_docs);
        qv_free(dfs);
        qv_free(offsets);
        qv_free(first_skips);
        qv_free(skips);
        return 0;
    }
    for (uint32_t t = 0; t < n; t++) {
        last_docs[t] = static_cast<uint32_t>(get_at_dl_tab(writer->last_docs, t));
        dfs[t] = static_cast<uint32_t>(get_at_dl_tab(writer->doc_freqs, t));
        offsets[t] = get_at_dsz_tab(writer->offsets, t);
        first_skips[t] = static_cast<uint32_t>(get_at_dl_tab(writer->skip_starts, t));
    }
    for (uint64_t i = 0; i < nb_skip; i++)
        skips[i] = get_at_dsz_tab(writer->skips, i);
    qv_free(index->term_last_doc);
    qv_free(index->term_df);
    qv_free(index->term_toc_offset);
    qv_free(index->term_first_skip);
    qv_free(index->skip);
    index->nb_terms = n;
    index->term_last_doc = last_docs;
    index->term_df = dfs;
    index->term_toc_offset = offsets;
    index->term_first_skip = first_skips;
    index->skip = skips;
    index->nb_skip = static_cast<uint32_t>(nb_skip);
    index->skip_interval = RUX_SKIP_INTERVAL;
    return 1;
}
