// rux_posting: the posting file P.toc. Backward variable-byte numbers, the posting record,
// the building of one posting, the sequential .toc writer with its term tables, and the
// bounded check of a term's postings. The term iterators walk mapped postings with the
// inline decoders here: no call, no copy and no allocation per number.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvzp/vbyte.h"

struct d_string;
struct dl_tab;
struct dsz_tab;
struct rux;

constexpr uint32_t RUX_SKIP_INTERVAL = 100;   // postings per skip pair

// ---------------------------------------------------------------- backward numbers
// The forward code's bytes in reverse order: the prefix byte comes last, so a reader that
// stands just past a number learns its length from the byte before it. Encoders write from
// p and give the length (room for 9 or 5 bytes); decoders take the pointer just past the
// number and give the bytes consumed. Neither checks bounds; the _bounded decoders take the
// lowest readable address and give 0 when the code does not fit above it.

inline uint32_t reverse_compress_one_long_alpha_byte_64(unsigned char *p, uint64_t v)   // 1-9
{
    unsigned char forward[ALPHA_BYTE_MAX_64];
    const uint32_t n = compress_one_long_alpha_byte_64(forward, v);
    for (uint32_t i = 0; i < n; i++)
        p[i] = forward[n - 1 - i];
    return n;
}
inline uint32_t reverse_compress_one_long_alpha_byte(unsigned char *p, uint64_t v)   // the same
{
    return reverse_compress_one_long_alpha_byte_64(p, v);
}
inline uint32_t reverse_compress_one_long_alpha_byte_32(unsigned char *p, uint32_t v)   // 1-5
{
    unsigned char forward[ALPHA_BYTE_MAX_32];
    const uint32_t n = compress_one_long_alpha_byte_32(forward, v);
    for (uint32_t i = 0; i < n; i++)
        p[i] = forward[n - 1 - i];
    return n;
}

namespace qv_rux_posting {
// The value bytes below the prefix byte, most significant at end[-2]; payload is the
// prefix byte's own value bits.
inline uint64_t gather_backward(uint64_t payload, const unsigned char *end, uint32_t n)
{
    uint64_t v = payload;
    for (uint32_t i = 2; i <= n; i++)
        v = v << 8 | end[-static_cast<std::ptrdiff_t>(i)];
    return v;
}
// Value bits a prefix byte of an n-byte code keeps: none from 8 bytes on.
inline uint32_t prefix_payload(uint32_t prefix, uint32_t n)
{
    return n >= 8 ? 0 : prefix & (0xFFu >> n);
}
}  // namespace qv_rux_posting

inline uint32_t reverse_decompress_one_long_alpha_byte_64(uint64_t *out, const unsigned char *end)   // 1-9
{
    const uint32_t b = end[-1];
    if (b < 0x80) [[likely]] {
        *out = b;
        return 1;
    }
    const uint32_t n = code_length_alpha_byte_64(static_cast<unsigned char>(b));
    *out = qv_rux_posting::gather_backward(qv_rux_posting::prefix_payload(b, n), end, n);
    return n;
}
inline uint32_t reverse_decompress_one_long_alpha_byte(uint64_t *out, const unsigned char *end)   // the same
{
    return reverse_decompress_one_long_alpha_byte_64(out, end);
}
// Any prefix of 0xF0 or more is the 5-byte form; its low bits are ignored.
inline uint32_t reverse_decompress_one_long_alpha_byte_32(uint32_t *out, const unsigned char *end)   // 1-5
{
    const uint32_t b = end[-1];
    if (b < 0x80) [[likely]] {
        *out = b;
        return 1;
    }
    const uint32_t n = code_length_alpha_byte_32(static_cast<unsigned char>(b));
    *out = static_cast<uint32_t>(qv_rux_posting::gather_backward(qv_rux_posting::prefix_payload(b, n), end, n));
    return n;
}
inline uint32_t reverse_decompress_one_long_alpha_byte_64_bounded(uint64_t *out, const unsigned char *end,
                                                                  const unsigned char *begin)
{
    if (end <= begin || static_cast<uint64_t>(end - begin) < code_length_alpha_byte_64(end[-1]))
        return 0;
    return reverse_decompress_one_long_alpha_byte_64(out, end);
}
inline uint32_t reverse_decompress_one_long_alpha_byte_32_bounded(uint32_t *out, const unsigned char *end,
                                                                  const unsigned char *begin)
{
    if (end <= begin || static_cast<uint64_t>(end - begin) < code_length_alpha_byte_32(end[-1]))
        return 0;
    return reverse_decompress_one_long_alpha_byte_32(out, end);
}

// ---------------------------------------------------------------- the posting record
// One posting, in order (forward numbers unless said):
//   delta    document minus the term's previous posting's document (the first: the document)
//   N        bytes that follow N in this posting, the back length included
//   tf       occurrences, at least 1
//   tf       positions, ascending; the first as it is, the others as differences
//   contexts (context level 1 and up) tf context ordinals as differences, then tf
//            paragraph numbers
//   W        backward number: the bytes of everything before it
// The term's postings follow each other in document order with nothing between.

// Forward numbers of the 32-bit coding with every length decoded in place: the shared
// decoder keeps codes of three bytes and more out of line, which the posting walk, where
// large gaps and rest lengths are common, cannot afford. Gives the bytes read.
[[gnu::always_inline]] inline uint32_t decode_number_rux(uint32_t *out, const unsigned char *p)
{
    const uint32_t b = p[0];
    if (b < 0x80) [[likely]] {
        *out = b;
        return 1;
    }
    if (b < 0xC0) {
        *out = (b & 0x3F) << 8 | p[1];
        return 2;
    }
    if (b < 0xE0) {
        *out = (b & 0x1F) << 16 | uint32_t{p[1]} << 8 | p[2];
        return 3;
    }
    if (b < 0xF0) {
        *out = (b & 0x0F) << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
        return 4;
    }
    *out = uint32_t{p[1]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 8 | p[4];   // prefix bits ignored
    return 5;
}

// Walking trusted postings (a mapped .toc whose tables were checked at load), unchecked.
// Enters the posting at p: adds its delta to *doc, stores tf, gives the first position's
// address in *positions and the next posting's start as the result.
[[gnu::always_inline]] inline const unsigned char *enter_posting_rux(const unsigned char *p, uint32_t *doc, uint32_t *tf,
                                              const unsigned char **positions)
{
    uint32_t delta, rest;
    p += decode_number_rux(&delta, p);
    p += decode_number_rux(&rest, p);
    const unsigned char *next = p + rest;
    *positions = p + decode_number_rux(tf, p);
    *doc += delta;
    return next;
}
// The same where end is the end of the readable bytes (the term's): a posting of one
// occurrence with a one-byte rest, most of them, has its rest, tf and position read in one
// load, the position into *single, and *positions null; any other has *positions at its
// first position, for read_differences_padded_rux.
[[gnu::always_inline]] inline const unsigned char *enter_posting_bounded_rux(const unsigned char *p,
                                                                            const unsigned char *end, uint32_t *doc,
                                                                            uint32_t *tf,
                                                                            const unsigned char **positions,
                                                                            uint32_t *single)
{
    uint32_t delta, rest;
    p += decode_number_rux(&delta, p);
    p += decode_number_rux(&rest, p);
    const unsigned char *next = p + rest;
    *doc += delta;
    if constexpr (std::endian::native == std::endian::little) {
        if (end - p >= 8) [[likely]] {
            uint64_t word;
            __builtin_memcpy(&word, p, 8);
            if ((word & 0xFF) == 1) [[likely]] {   // tf 1: the position's code follows in the word
                word = __builtin_bswap64(word) << 8;
                const auto top = static_cast<uint32_t>(word >> 59);
                *single = static_cast<uint32_t>(word >> qv_alpha_byte::kWideCode32.shift[top]) &
                          qv_alpha_byte::kWideCode32.mask[top];
                *tf = 1;
                *positions = nullptr;
                return next;
            }
        }
    }
    *positions = p + decode_number_rux(tf, p);
    return next;
}
// Skips the posting at p (two numbers): adds its delta to *doc, gives the next posting.
[[gnu::always_inline]] inline const unsigned char *skip_posting_rux(const unsigned char *p, uint32_t *doc)
{
    uint32_t delta, rest;
    p += decode_number_rux(&delta, p);
    p += decode_number_rux(&rest, p);
    *doc += delta;
    return p + rest;
}
// The start of the posting that ends at end (the back length read backwards).
inline const unsigned char *posting_start_before_rux(const unsigned char *end)
{
    uint64_t back;
    const uint32_t n = reverse_decompress_one_long_alpha_byte_64(&back, end);
    return end - n - back;
}
// Reads count differences at p into absolute values (running from 0); the address after them.
[[gnu::always_inline]] inline const unsigned char *read_differences_rux(const unsigned char *p, uint32_t count, uint32_t *values)
{
    uint32_t running = 0;
    for (uint32_t i = 0; i < count; i++) {
        uint32_t step;
        p += decode_number_rux(&step, p);
        running += step;
        values[i] = running;
    }
    return p;
}
namespace qv_rux_posting {
// read_differences_bounded_rux past its one-number case, out of line so that the walk that
// inlines the common case keeps its registers.
[[gnu::noinline]] inline const unsigned char *read_many_differences(const unsigned char *p, uint32_t count,
                                                                    uint32_t *values, const unsigned char *end)
{
    uint32_t running = 0;
    uint32_t i = count >= 8 ? decode_differences_run_alpha_byte_32(values, count, &p, end, &running) : 0;
    i = decode_differences_wide_alpha_byte_32(values, i, count, &p, end, &running);
    for (; i < count; i++) {
        uint32_t step;
        p += decode_number_rux(&step, p);
        running += step;
        values[i] = running;
    }
    return p;
}
}  // namespace qv_rux_posting

// The same where end is the end of the readable bytes (the posting's, or the term's): long
// lists by the run decoder, then one load per number while eight bytes remain; the same
// numbers as read_differences_rux.
[[gnu::always_inline]] inline const unsigned char *read_differences_bounded_rux(const unsigned char *p,
                                                                               uint32_t count, uint32_t *values,
                                                                               const unsigned char *end)
{
    if (count == 1 && end - p >= 8) [[likely]]   // most postings: one occurrence
        return p + decompress_one_long_alpha_byte_32_wide(values, p);
    return qv_rux_posting::read_many_differences(p, count, values, end);
}
// read_differences_rux where values has room for count + 7 entries (those past count are
// scratch) and end is the end of the readable bytes: runs of every length through the SIMD
// decoder where the CPU has it. Entries of numbers cut by end are left as they were.
[[gnu::always_inline]] inline const unsigned char *read_differences_padded_rux(const unsigned char *p,
                                                                              uint32_t count, uint32_t *values,
                                                                              const unsigned char *end)
{
    if (count == 1 && end - p >= 8) [[likely]]
        return p + decompress_one_long_alpha_byte_32_wide(values, p);
    return read_differences_padded_alpha_byte_32(p, count, values, end);
}
// The address after count numbers at p, none decoded.
inline const unsigned char *skip_numbers_rux(const unsigned char *p, uint32_t count)
{
    for (uint32_t i = 0; i < count; i++)
        p += code_length_alpha_byte_32(*p);
    return p;
}

// A posting read from bytes that are not trusted: every field checked against its bounds.
struct rux_posting {
    uint32_t delta;                         // document delta
    uint32_t tf;                            // occurrences
    const unsigned char *positions;         // the first position number
    const unsigned char *contexts;          // the first context ordinal, or null without contexts
    const unsigned char *paragraphs;        // the first paragraph number, or null without contexts
    const unsigned char *end;               // one past the back length: the next posting
};

// Reads the posting at p, never at or past end. The posting's byte length, or 0 when it is
// corrupt (a number running past the posting, tf 0, fields not filling N, a back length
// that is not the bytes before it); *reason then names the fault (a static text).
uint64_t read_posting_rux(rux_posting *out, const unsigned char *p, const unsigned char *end, int contexts,
                          const char **reason);

// ---------------------------------------------------------------- building one posting
// Replaces the string's content by the posting of one document: positions, context
// ordinals and paragraph numbers are absolute values (tf of each; the last two only read
// with contexts), each coded as differences from the one before, straight into the string
// (scratch is not used; null is fine). The posting's length; 0 when the string could not
// grow. A back length that cannot be fitted is "pointers wrong\n" through qv_fatal_unless_trapped:
// under an error trap it is raised and the posting refused (0), otherwise the fatal hook ends.
uint64_t compress_one_doc_toc_rux(d_string *out, const uint32_t *positions, const uint32_t *contexts,
                                  const uint32_t *paragraphs, uint32_t delta, uint32_t tf, int with_contexts,
                                  d_string *scratch);

// The fields 1 to 5 already coded (delta D bytes, the rest R' = T + P + C bytes at body):
// lays out delta, N, body and W into out from its start. The posting's length, or 0 when
// the back length cannot be fitted twice (the caller reports it in its own words) or when
// out could not grow.
uint64_t lay_out_posting_rux(d_string *out, uint32_t delta, const unsigned char *body, uint64_t body_length);
// The posting at p, already read into posting, laid out again with a new delta: its fields
// 3 to 5 copied as bytes, N and W recomputed. Its length, or 0 as lay_out_posting_rux.
uint64_t relay_posting_rux(d_string *out, const unsigned char *p, const rux_posting *posting, uint32_t delta);

// ---------------------------------------------------------------- writing P.toc
// Postings arrive term by term in increasing term id and, within a term, in increasing
// document order; they are written straight to the stream. The writer keeps the term
// tables that P.idx stores beside the file. Terms never given take no bytes.
struct rux_toc_writer {
    FILE *toc;                 // borrowed, written sequentially
    uint64_t offset;           // bytes written so far: the next posting's offset
    uint32_t nb_terms;         // terms whose tables are filled
    uint32_t term;             // the term being written, QV_NONE before the first
    uint32_t postings;         // postings of the current term so far
    dl_tab *last_docs;         // per term: the document of its last posting, 0 when none
    dl_tab *doc_freqs;         // per term: its number of postings
    dsz_tab *offsets;          // per term: offset of its first posting
    dl_tab *skip_starts;       // per term: its first word in the skip table (even)
    dsz_tab *skips;            // (base document, offset) pairs, one per 100 postings of a term
    uint64_t nb_skip_words;    // words used in skips
    d_string *scratch;         // the posting being built
};

// Life cycle: a new writer over the stream, or null when memory ran out.
rux_toc_writer *init_rux_toc_writer(FILE *toc);
void rm_rux_toc_writer(rux_toc_writer *writer);   // the stream stays open

// Appends the posting of doc to term (absolute positions and context data as for
// compress_one_doc_toc_rux). 1, or 0 on an order fault (a smaller term, a document not
// above the term's last), a failed write or no memory, each raised.
int add_posting_rux_toc_writer(rux_toc_writer *writer, uint32_t term, uint32_t doc, const uint32_t *positions,
                               const uint32_t *contexts, const uint32_t *paragraphs, uint32_t tf, int with_contexts);
// The same for a posting built elsewhere, copied unchanged: its delta must already be doc
// minus the term's previous document (doc itself for the term's first posting).
int add_raw_posting_rux_toc_writer(rux_toc_writer *writer, uint32_t term, uint32_t doc, const unsigned char *bytes,
                                   uint64_t length);
// Fills the tables of the terms up to nb_terms (those without postings) and flushes the
// stream. 1, or 0 when a term beyond nb_terms was written or the flush failed (raised).
int finish_rux_toc_writer(rux_toc_writer *writer, uint32_t nb_terms);
// Gives index the finished writer's term tables (last documents, document frequencies,
// offsets, first skips, the skip table, skip interval) as heap arrays that rm_rux frees,
// replacing any it had. 1, or 0 when memory ran out (index unchanged).
int set_term_tables_rux_toc_writer(rux *index, const rux_toc_writer *writer);

// ---------------------------------------------------------------- checking postings
// The term tables over a .toc as a loaded index holds them; every pointer borrowed.
struct rux_toc_view {
    const unsigned char *toc;   // the posting bytes
    uint64_t toc_length;
    uint32_t nb_terms;
    const uint32_t *last_docs;
    const uint32_t *doc_freqs;
    const uint64_t *offsets;
    const uint32_t *skip_starts;
    const uint64_t *skips;
    uint64_t nb_skip_words;
    int contexts;               // context level 1 or more
};

// Checks the term's postings against the tables: its range inside the file, every posting
// well formed (its back length included, so backward walks land on the same starts),
// documents ascending, the count and last document of the tables, and the skip pairs.
// 1, or 0 with the error "Corrupted postings of term %u: %s" (code 0) raised.
int check_term_postings_rux(const rux_toc_view *view, uint32_t term);
// Every term, after the tables themselves: offsets from 0, never decreasing, within the
// file and covering it; skip starts even and never decreasing. 1, or 0 with the error raised.
int check_toc_rux(const rux_toc_view *view);
