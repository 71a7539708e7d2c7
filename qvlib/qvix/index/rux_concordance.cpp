// The concordance record: its stored form in P.idx, coding texts, fetching one document's
// code from P.ccd, writing P.ccd and the process-wide concordance lock.
#include "qvix/index/rux_concordance.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cstring>
#include <atomic>
#include <mutex>
#include <utility>

#include "qvix/index/rux.h"
#include "qvix/index/rux_error_log.h"
#include "qvmemd/mem.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvthread/qvlock.h"
#include "qvzp/bit_vector.h"
#include "qvzp/hf_ascii.h"
#include "qvzp/hf_ascii_io.h"

namespace {

const char kLockFailed[] = "failed to initialize rux_concordance_lock\n";

// Created on first use; never destroyed, as workers may use it until the process ends.
std::atomic<qvlock *> rux_concordance_lock{nullptr};
std::mutex rux_concordance_lock_making;

// Holds the concordance lock for one seek and read of P.ccd.
class ccd_locked {
  public:
    ccd_locked() { lock_qvlock(rux_concordance_lock.load(std::memory_order_acquire)); }
    ~ccd_locked() { unlock_qvlock(rux_concordance_lock.load(std::memory_order_acquire)); }
    ccd_locked(const ccd_locked &) = delete;
    ccd_locked &operator=(const ccd_locked &) = delete;
};

// Bytes of output gathered before they go to the string in one append.
class byte_batch {
  public:
    explicit byte_batch(d_string *out) : out_(out) {}
    bool put(unsigned char byte)
    {
        buffer_[used_++] = byte;
        return used_ < sizeof buffer_ || flush();
    }
    bool flush()
    {
        const bool ok = used_ == 0 || memcat_d_string(out_, buffer_, used_) != 0;
        used_ = 0;
        return ok;
    }

  private:
    d_string *out_;
    unsigned char buffer_[512];
    size_t used_ = 0;
};

// The text a code is made of: a NUL-terminated string, or pieces of one buffer with their
// line ends read as blanks.
struct text_walk {
    const char *string;
    const rux_text_pieces *pieces;
    // visit(bytes, n) for each run of the text, up to its first NUL byte.
    template <class Visit> void operator()(Visit visit) const
    {
        if (pieces == nullptr) {
            if (string != nullptr)
                visit(reinterpret_cast<const unsigned char *>(string), strlen(string));
            return;
        }
        for (uint64_t i = 0; i < pieces->count; i++) {
            const uint64_t start = pieces->pairs[2 * i], n = pieces->pairs[2 * i + 1];
            if (start > pieces->length || n > pieces->length - start)
                continue;
            const auto *p = reinterpret_cast<const unsigned char *>(pieces->text + start);
            if (const void *nul = memchr(p, 0, n); nul != nullptr) {
                visit(p, static_cast<uint64_t>(static_cast<const unsigned char *>(nul) - p));
                return;
            }
            visit(p, n);
        }
    }
    bool blanks_line_ends() const { return pieces != nullptr; }
};

hf_ascii *coder_of_counts(const text_walk &walk)
{
    uint32_t counts[256];
    std::fill(counts, counts + 256, 1u);
    walk([&counts](const unsigned char *p, uint64_t n) {
        for (const unsigned char *end = p + n; p < end; p++)
            if (counts[*p] < UINT32_MAX)
                counts[*p]++;
    });
    if (walk.blanks_line_ends()) {
        for (unsigned char line_end : {'\n', '\r'}) {
            const uint64_t sum = uint64_t{counts[' ']} + counts[line_end] - 1;
            counts[' '] = static_cast<uint32_t>(std::min<uint64_t>(sum, UINT32_MAX));
            counts[line_end] = 1;
        }
    }
    return make_hf_code_hf_ascii(counts);
}

// The bytes of document doc's code in P.ccd: [*start, *end). 0 for a document the record
// does not cover or offsets that leave the file.
int code_extent(uint64_t *start, uint64_t *end, const rux_concordance *ccd, uint32_t doc)
{
    if (ccd == nullptr || doc >= ccd->count || ccd->offsets == nullptr)
        return 0;
    *start = ccd->offsets[doc];
    *end = doc + 1 < ccd->count ? ccd->offsets[doc + 1] : ccd->size;
    if (*start > *end || *end > ccd->size) {
        write_to_error_log_rux("concordance offsets of document %u leave the file\n", doc);
        return 0;
    }
    return 1;
}

}  // namespace

// ---------------------------------------------------------------- record

rux_concordance *init_rux_concordance()
{
    return static_cast<rux_concordance *>(qv_alloc0(sizeof(rux_concordance)));
}

void rm_rux_concordance(rux_concordance *ccd)
{
    if (ccd == nullptr)
        return;
    qv_free(ccd->offsets);
    if (ccd->map != nullptr && ccd->size > 0)
        munmap(const_cast<unsigned char *>(ccd->map), ccd->size);
    if (ccd->file != nullptr)
        p_fclose_rux(ccd->file);
    free_hf_ascii(ccd->coder);
    qv_free(ccd);
}

// ---------------------------------------------------------------- stored form

int write_rux_concordance(FILE *file, const rux_concordance *ccd)
{
    if (ccd->coder == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "concordance without a code\n");
        return 0;
    }
    if (ccd->count > INT32_MAX) {   // the stored count is signed
        QV_RAISE(QV_ERR_ERROR, "concordance of too many documents (%" PRIu32 ")\n", ccd->count);
        return 0;
    }
    qv_file_sink sink(file);
    sink.i32(static_cast<int32_t>(ccd->count));
    for (uint32_t i = 0; i < ccd->count && sink.ok; i++)
        sink.u64(ccd->offsets[i]);
    sink.u64(ccd->size);
    return sink.ok && write_hf_ascii(file, ccd->coder) == 1 ? 1 : 0;
}

rux_concordance *read_rux_concordance(FILE *file)
{
    qv_file_source source(file);
    int32_t count;
    if (!source.i32(&count)) {
        QV_RAISE(QV_ERR_ERROR, "Truncated concordance: no document count");
        return nullptr;
    }
    if (count < 0) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt concordance: %" PRId32 " documents", count);
        return nullptr;
    }
    const uint64_t bytes = 8 * static_cast<uint64_t>(count);
    if (!source.need(bytes + 8, "concordance"))
        return nullptr;
    rux_concordance *ccd = init_rux_concordance();
    if (ccd == nullptr)
        return nullptr;
    ccd->count = static_cast<uint32_t>(count);
    if (count > 0) {
        // Read whole, then widened in place: each value is taken before its bytes are overwritten.
        auto *block = static_cast<unsigned char *>(qv_read_block(source, bytes));
        if (block == nullptr) {
            if (source.remaining() < 0)
                QV_RAISE(QV_ERR_ERROR, "Truncated concordance: offsets cut short");
            rm_rux_concordance(ccd);
            return nullptr;
        }
        ccd->offsets = reinterpret_cast<uint64_t *>(block);
        for (uint32_t i = 0; i < ccd->count; i++)
            ccd->offsets[i] = qv_decode_le(block + 8 * static_cast<uint64_t>(i), 8);
    }
    if (!source.u64(&ccd->size)) {
        QV_RAISE(QV_ERR_ERROR, "Truncated concordance: no size");
        rm_rux_concordance(ccd);
        return nullptr;
    }
    // Every later fetch trusts these bounds: codes in order, none past the file.
    for (uint32_t i = 0; i < ccd->count; i++) {
        const uint64_t next = i + 1 < ccd->count ? ccd->offsets[i + 1] : ccd->size;
        if (ccd->offsets[i] > next) {
            QV_RAISE(QV_ERR_ERROR, "Corrupt concordance: offset of document %" PRIu32 " out of order", i);
            rm_rux_concordance(ccd);
            return nullptr;
        }
    }
    ccd->coder = read_hf_ascii(file);
    if (ccd->coder == nullptr) {
        rm_rux_concordance(ccd);
        return nullptr;
    }
    return ccd;
}

// ---------------------------------------------------------------- coding

hf_ascii *make_default_coder_rux_concordance()
{
    return coder_of_counts(text_walk{nullptr, nullptr});
}

hf_ascii *make_coder_rux_concordance(const char *first_text)
{
    return coder_of_counts(text_walk{first_text, nullptr});
}

hf_ascii *make_coder_pieces_rux_concordance(const rux_text_pieces *first)
{
    return coder_of_counts(text_walk{nullptr, first});
}

namespace {

// The code of each byte value, taken from the coder once per text rather than once per byte:
// its codeword at the top of a 64-bit word, and its length. A line end may be coded as a
// blank.
struct byte_codes {
    uint64_t tops[256];
    uint32_t lengths[256];
    uint32_t longest = 0;   // the longest length of a byte that has a code
    byte_codes(const hf_ascii *coder, bool blank_line_ends)
    {
        const bool tabled = coder->codewords != nullptr && coder->lengths != nullptr;
        for (uint32_t byte = 0; byte < 256; byte++) {
            uint32_t length = 0, word = 0;
            if (!tabled)
                word = encode_hf_ascii(&length, static_cast<unsigned char>(byte), coder);
            else if (const uint32_t symbol = coder->byte_map[byte]; symbol < coder->n) {
                length = coder->lengths[symbol];
                word = coder->codewords[symbol];
            }
            // A length no codeword can have counts as none; a word keeps its length's bits only.
            if (length > HF_ASCII_MAX_LENGTH)
                length = 0;
            tops[byte] = length == 0 ? 0 : uint64_t{word} << (64 - length);
            lengths[byte] = length;
            longest = std::max(longest, length);
        }
        if (blank_line_ends)
            for (unsigned char line_end : {'\n', '\r'}) {
                tops[line_end] = tops[' '];
                lengths[line_end] = lengths[' '];
            }
    }
    // Every byte value has a code, as a code made from counts gives it: no text is refused.
    bool complete() const
    {
        return std::all_of(lengths, lengths + 256, [](uint32_t length) { return length != 0; });
    }
};

// The byte length of the text's code with its end mark, or 0 after "Invalid character
// specified ..." for a byte the code lacks.
uint64_t code_size(const byte_codes &c, const text_walk &walk)
{
    uint64_t total_bits = c.lengths[0];
    bool uncoded = false;
    unsigned char missing = 0;   // the first byte without a code
    walk([&](const unsigned char *p, uint64_t n) {
        for (const unsigned char *end = p + n; p < end; p++) {
            total_bits += c.lengths[*p];
            if (c.lengths[*p] == 0 && !uncoded) {
                uncoded = true;
                missing = *p;
            }
        }
    });
    uncoded |= c.lengths[0] == 0;
    if (uncoded) {
        QV_RAISE(QV_ERR_ERROR, "Invalid character specified (%oo / %ud / %Xh)\n", unsigned{missing}, unsigned{missing},
                 unsigned{missing});
        return 0;
    }
    return (total_bits + 7) / 8;
}

// Bits of code gathered at the top of a 64-bit word, first bit highest, and stored eight bytes
// at a time after every few codewords, the whole bytes kept: no branch on where a codeword
// ends, which mixed lengths would mispredict. The buffer takes room bytes (at least 8); each
// time fewer than 8 are left, flush(bytes, length) takes the whole bytes and the coding goes
// on at its start.
template <class Flush> class code_sink {
  public:
    code_sink(unsigned char *buffer, uint64_t room, Flush &flush)
        : buffer_(buffer), to_(buffer), end_(buffer + room), flush_(flush)
    {
    }
    // Codes n bytes, each one coded, Group codewords to a store: Group times the longest
    // length within 56 bits, as up to seven bits wait from the store before.
    template <uint32_t Group> void code(const byte_codes &c, const unsigned char *p, uint64_t n)
    {
        // Held in locals: the stores through bytes could otherwise alias the members.
        unsigned char *to = to_;
        unsigned char *const end = end_;
        uint64_t pending = pending_;
        uint32_t bits = bits_;
        const auto add = [&](unsigned char byte) {
            pending |= c.tops[byte] >> bits;
            bits += c.lengths[byte];
        };
        const auto store = [&] {
            if (end - to < 8)
                to = drain(to);
            uint64_t word = pending;
            if constexpr (std::endian::native == std::endian::little)
                word = __builtin_bswap64(word);   // the first bit coded is the top bit of the first byte
            std::memcpy(to, &word, 8);
            const uint32_t whole = bits >> 3;
            to += whole;
            pending <<= 8 * whole;
            bits &= 7;
        };
        for (; n >= Group; n -= Group, p += Group) {
            [&]<size_t... I>(std::index_sequence<I...>) { (add(p[I]), ...); }(std::make_index_sequence<Group>());
            store();
        }
        for (; n > 0; n--, p++) {
            add(*p);
            store();
        }
        to_ = to;
        pending_ = pending;
        bits_ = bits;
    }
    // Flushes the rest, the last byte padded with zero bits; false when a flush failed.
    bool finish()
    {
        // The last store left its partial byte at to_, within the buffer.
        return flush_(buffer_, static_cast<uint64_t>(to_ - buffer_) + (bits_ > 0 ? 1 : 0)) && ok_;
    }

  private:
    unsigned char *drain(unsigned char *to)
    {
        ok_ = flush_(buffer_, static_cast<uint64_t>(to - buffer_)) && ok_;
        return buffer_;
    }
    unsigned char *buffer_, *to_, *end_;
    Flush &flush_;
    uint64_t pending_ = 0;   // bits_ bits not yet whole bytes, at the top; the rest zero
    uint32_t bits_ = 0;
    bool ok_ = true;
};

template <uint32_t Group, class Sink> void code_text(const byte_codes &c, const text_walk &walk, Sink &sink)
{
    walk([&c, &sink](const unsigned char *p, uint64_t n) { sink.template code<Group>(c, p, n); });
    const unsigned char end_mark = 0;   // coded like any byte
    sink.template code<1>(c, &end_mark, 1);
}

// Codes the text and its end mark into buffer (room bytes, at least 8), flushing through
// flush(bytes, length) as code_sink does; the last bytes are flushed too. Every byte of the
// text has a code. False when a flush fails.
template <class Flush>
bool emit_code(const byte_codes &c, const text_walk &walk, unsigned char *buffer, uint64_t room, Flush flush)
{
    code_sink<Flush> sink(buffer, room, flush);
    switch (c.longest == 0 ? 1 : std::min<uint32_t>(56 / c.longest, 7)) {
    case 7: code_text<7>(c, walk, sink); break;
    case 6: code_text<6>(c, walk, sink); break;
    case 5: code_text<5>(c, walk, sink); break;
    case 4: code_text<4>(c, walk, sink); break;
    case 3: code_text<3>(c, walk, sink); break;
    case 2: code_text<2>(c, walk, sink); break;
    default: code_text<1>(c, walk, sink); break;
    }
    return sink.finish();
}

constexpr size_t kWrittenCodeBuffer = 16384;   // bytes of code a written text holds at once

uint64_t write_code(FILE *file, const text_walk &walk, const hf_ascii *coder)
{
    const byte_codes codes(coder, walk.blanks_line_ends());
    // A code that may refuse a byte is checked over the whole text before anything is
    // written; a complete one is not, and its size is what goes out.
    if (!codes.complete() && code_size(codes, walk) == 0)
        return 0;
    unsigned char buffer[kWrittenCodeBuffer];
    uint64_t total = 0;
    const bool written =
        emit_code(codes, walk, buffer, sizeof buffer, [file, &total](const unsigned char *bytes, uint64_t n) {
            total += n;
            return fwrite(bytes, 1, n, file) == n;
        });
    return written ? total : 0;
}

}  // namespace

uint64_t hf_ascii_encode_concordance_rux(d_string *out, const char *text, const hf_ascii *coder)
{
    clear_d_string(out);
    const text_walk walk{text, nullptr};
    const byte_codes codes(coder, false);
    // One pass for the size, so the string grows once and the bits go straight into it.
    const uint64_t total = code_size(codes, walk);
    if (total == 0 || d_string_adjust_size(out, total + 8) == 0)
        return 0;
    emit_code(codes, walk, reinterpret_cast<unsigned char *>(get_buff_d_string(out)), total + 8,
              [](const unsigned char *, uint64_t) { return true; });
    set_last_char_pos_d_string(out, total);
    return total;
}

uint64_t hf_ascii_write_concordance_rux(FILE *file, const char *text, const hf_ascii *coder)
{
    return write_code(file, text_walk{text, nullptr}, coder);
}

uint64_t hf_ascii_write_pieces_concordance_rux(FILE *file, const rux_text_pieces *pieces, const hf_ascii *coder)
{
    return write_code(file, text_walk{nullptr, pieces}, coder);
}

uint64_t hf_ascii_decode_concordance_rux(d_string *out, const unsigned char *code, uint64_t length,
                                         const hf_ascii *coder, rux_engine *)
{
    clear_d_string(out);
    byte_batch batch(out);
    // Bit positions are 32-bit: a long code is read through a window that moves on while
    // at least a longest codeword (32 bits) is left inside it.
    constexpr uint64_t kWindow = 1ULL << 28;
    const unsigned char *base = code;
    uint64_t left = length;
    bit_vector bv{0, const_cast<unsigned char *>(base), static_cast<uint32_t>(std::min(left, kWindow))};
    uint32_t position = 0;
    for (;;) {
        if (bv.byte_size < left && (position >> 3) + 8 > bv.byte_size) {
            base += position >> 3;
            left -= position >> 3;
            position &= 7;
            bv.bytes = const_cast<unsigned char *>(base);
            bv.byte_size = static_cast<uint32_t>(std::min(left, kWindow));
        }
        const uint64_t available = 8 * static_cast<uint64_t>(bv.byte_size);
        if (position >= available)
            break;
        uint32_t used = 0;
        const unsigned char byte = decode_bv_hf_ascii(coder, &bv, position, &used);
        if (used == 0 || position + used > available)
            break;   // no end mark before the last byte: damage, stop at what is whole
        position += used;
        if (byte == 0)
            break;
        if (!batch.put(byte))
            return 0;
    }
    batch.flush();
    return last_c_d_string(out);
}

// ---------------------------------------------------------------- fetching

uint64_t get_code_rux_concordance(d_string *out, const rux_concordance *ccd, uint32_t doc)
{
    clear_d_string(out);
    uint64_t start, end;
    if (!code_extent(&start, &end, ccd, doc))
        return 0;
    const uint64_t length = end - start;
    if (length == 0)
        return 0;
    if (ccd->map != nullptr)
        return memcpy_d_string(out, ccd->map + start, length) ? length : 0;
    if (ccd->file == nullptr || !d_string_adjust_size(out, length + 1))
        return 0;
    if (!init_rux_concordance_lock())
        return 0;
    uint64_t got = 0;
    {
        ccd_locked held;
        if (fseeko(ccd->file, static_cast<off_t>(start), SEEK_SET) == 0)
            got = fread(get_buff_d_string(out), 1, length, ccd->file);
    }
    if (got != length) {
        write_to_error_log_rux("can't read concordance of document %u\n", doc);
        return 0;
    }
    set_last_char_pos_d_string(out, length);
    get_buff_d_string(out)[length] = '\0';
    return length;
}

uint64_t get_text_rux_concordance(d_string *out, const rux_concordance *ccd, uint32_t doc, rux_engine *engine)
{
    uint64_t start, end;
    if (!code_extent(&start, &end, ccd, doc) || ccd->coder == nullptr) {
        clear_d_string(out);
        return 0;
    }
    if (ccd->map != nullptr)
        return hf_ascii_decode_concordance_rux(out, ccd->map + start, end - start, ccd->coder, engine);
    d_string *code = init_d_string(end - start);
    if (code == nullptr) {
        clear_d_string(out);
        return 0;
    }
    const uint64_t length = get_code_rux_concordance(code, ccd, doc);
    const uint64_t text = hf_ascii_decode_concordance_rux(
        out, reinterpret_cast<const unsigned char *>(get_buff_d_string(code)), length, ccd->coder, engine);
    free_d_string(code);
    return text;
}

// ---------------------------------------------------------------- writing P.ccd

struct rux_ccd_writer {
    FILE *file;
    d_string *path;
    hf_ascii *coder;
    d_string *code;
    uint64_t *offsets;
    uint32_t count;
    uint32_t capacity;
    uint64_t size;
    bool ok;
};

namespace {

void free_ccd_writer(rux_ccd_writer *writer)
{
    if (writer->file != nullptr)
        p_fclose(writer->file);
    free_d_string(writer->path);
    free_hf_ascii(writer->coder);
    free_d_string(writer->code);
    qv_free(writer->offsets);
    qv_free(writer);
}

}  // namespace

rux_ccd_writer *open_ccd_writer_rux_concordance(const char *path)
{
    auto *writer = static_cast<rux_ccd_writer *>(qv_alloc0(sizeof(rux_ccd_writer)));
    if (writer == nullptr)
        return nullptr;
    writer->ok = true;
    writer->path = strdup_d_string(path);
    writer->code = init_d_string(1000);
    if (writer->path == nullptr || writer->code == nullptr) {
        free_ccd_writer(writer);
        return nullptr;
    }
    writer->file = fopen(path, "wb");
    if (writer->file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", path);
        free_ccd_writer(writer);
        return nullptr;
    }
    return writer;
}

int add_text_ccd_writer_rux_concordance(rux_ccd_writer *writer, const char *text)
{
    if (!writer->ok)
        return 0;
    writer->ok = false;   // until this text is wholly written
    if (writer->count == UINT32_MAX)
        return 0;
    if (writer->coder == nullptr && (writer->coder = make_coder_rux_concordance(text)) == nullptr)
        return 0;
    if (writer->count == writer->capacity) {
        const uint32_t capacity = writer->capacity < 1024 ? 1024 : writer->capacity + writer->capacity / 2;
        auto *grown = static_cast<uint64_t *>(qv_realloc(writer->offsets, 8 * static_cast<uint64_t>(capacity)));
        if (grown == nullptr)
            return 0;
        writer->offsets = grown;
        writer->capacity = capacity;
    }
    const uint64_t length = hf_ascii_encode_concordance_rux(writer->code, text, writer->coder);
    if (length == 0 || fwrite(get_buff_d_string(writer->code), 1, length, writer->file) != length)
        return 0;
    writer->offsets[writer->count++] = writer->size;
    writer->size += length;
    writer->ok = true;
    return 1;
}

rux_concordance *close_ccd_writer_rux_concordance(rux_ccd_writer *writer)
{
    const int closed = p_fclose(writer->file);
    writer->file = nullptr;
    if (!writer->ok || closed != 0) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot write concordance\n", get_buff_d_string(writer->path));
        free_ccd_writer(writer);
        return nullptr;
    }
    rux_concordance *ccd = init_rux_concordance();
    if (ccd == nullptr) {
        free_ccd_writer(writer);
        return nullptr;
    }
    if (writer->coder == nullptr && (writer->coder = make_default_coder_rux_concordance()) == nullptr) {
        free_ccd_writer(writer);
        qv_free(ccd);
        return nullptr;
    }
    ccd->offsets = writer->offsets;
    ccd->count = writer->count;
    ccd->size = writer->size;
    ccd->coder = writer->coder;
    writer->offsets = nullptr;
    writer->coder = nullptr;
    free_ccd_writer(writer);
    return ccd;
}

// ---------------------------------------------------------------- the lock

int init_rux_concordance_lock()
{
    if (rux_concordance_lock.load(std::memory_order_acquire) != nullptr)
        return 1;
    // Tried again after a failure: one lack of memory must not refuse every later read.
    std::lock_guard<std::mutex> hold(rux_concordance_lock_making);
    if (rux_concordance_lock.load(std::memory_order_relaxed) == nullptr) {
        qvlock *made = init_qvlock();
        if (made == nullptr) {
            QV_RAISE(QV_ERR_ERROR, kLockFailed);
            return 0;
        }
        rux_concordance_lock.store(made, std::memory_order_release);
    }
    return 1;
}
