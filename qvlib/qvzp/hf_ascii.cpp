// hf_ascii: building (lengths by the in-place heap method, a length limit of 32, canonical
// tables, the decoding index), costs, coding over bit vectors and stdio bit streams, copies,
// display, and hf_long. The decoder reads a window of bits at once and looks its first 10
// bits up in the index; only codes longer than that walk the canonical tables.
#include "qvzp/hf_ascii.h"

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvzp/bit_vector.h"

namespace {

constexpr uint32_t kRecordBytes = sizeof(hf_ascii);
constexpr uint32_t kByteMapBytes = 256 * sizeof(uint32_t);
constexpr uint32_t kDecodeModelBase = 1112;   // fixed part of the decode-only model, in bytes

inline uint64_t saturating_add(uint64_t a, uint64_t b)
{
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// ---------------------------------------------------------------- lengths

// Weight of heap position p (1-based) of the in-place array.
inline uint64_t heap_weight(const uint64_t *array, uint32_t position)
{
    return array[array[position - 1]];
}

// Lengths of n >= 2 weighted symbols by the in-place method over 2n words: weights in
// entries n to 2n-1, the heap in entries 0 to n-1, internal nodes in entries i as the heap
// shrinks to i, parents overwriting the weights of the merged nodes. The longest length, or
// 0 when no memory.
uint32_t huffman_lengths(const uint64_t *weights, uint32_t n, uint32_t *lengths)
{
    auto *array = static_cast<uint64_t *>(qv_alloc(2 * uint64_t{n} * sizeof(uint64_t)));
    if (array == nullptr)
        return 0;
    for (uint32_t k = 0; k < n; k++) {
        array[n + k] = weights[k];
        array[k] = n + k;
    }
    build_indirect_min_heap(array, n);
    for (uint32_t i = n; i > 1;) {
        const uint64_t x = array[0];
        i--;
        array[0] = array[i];
        sift_min_heap(array, 1, i);
        const uint64_t y = array[0];
        array[i] = saturating_add(array[x], array[y]);
        array[0] = i;
        array[x] = i;
        array[y] = i;
        sift_min_heap(array, 1, i);
    }
    // Parents have smaller entry numbers than their children, so one ascending pass turns
    // parent links into depths (entry 1 is the root).
    array[1] = 0;
    for (uint64_t e = 2; e < 2 * uint64_t{n}; e++)
        array[e] = array[array[e]] + 1;
    uint32_t longest = 0;
    for (uint32_t k = 0; k < n; k++) {
        lengths[k] = static_cast<uint32_t>(array[n + k]);
        longest = std::max(longest, lengths[k]);
    }
    qv_free(array);
    return longest;
}

// Brings every length to limit or less, keeping the code complete: two leaves of the
// deepest level become one leaf a level up and a new sibling of a shallower leaf moved one
// level down, which leaves the Kraft sum unchanged. The new lengths go back to the symbols
// in the old order of depth (lighter symbols deeper). The new longest length, or 0 when no
// memory.
uint32_t limit_lengths(const uint64_t *weights, uint32_t n, uint32_t *lengths, uint32_t longest, uint32_t limit)
{
    auto *per_length = static_cast<uint64_t *>(qv_alloc0((uint64_t{longest} + 1) * sizeof(uint64_t)));
    auto *order = static_cast<uint32_t *>(qv_alloc(uint64_t{n} * sizeof(uint32_t)));
    if (per_length == nullptr || order == nullptr) {
        qv_free(per_length);
        qv_free(order);
        return 0;
    }
    for (uint32_t k = 0; k < n; k++)
        per_length[lengths[k]]++;
    for (uint32_t i = longest; i > limit; i--) {
        while (per_length[i] > 0) {
            uint32_t j = i - 2;
            while (j > 1 && per_length[j] == 0)   // a complete code of n < 2^32 symbols has one
                j--;
            per_length[i] -= 2;
            per_length[i - 1] += 1;
            per_length[j + 1] += 2;
            per_length[j] -= 1;
        }
    }
    for (uint32_t k = 0; k < n; k++)
        order[k] = k;
    std::sort(order, order + n, [&](uint32_t a, uint32_t b) {
        if (lengths[a] != lengths[b])
            return lengths[a] > lengths[b];
        if (weights[a] != weights[b])
            return weights[a] < weights[b];
        return a < b;
    });
    uint32_t next = 0;
    uint32_t new_longest = 0;
    for (uint32_t l = limit; l >= 1; l--) {
        for (uint64_t c = 0; c < per_length[l]; c++)
            lengths[order[next++]] = l;
        if (per_length[l] > 0 && new_longest == 0)
            new_longest = l;
    }
    qv_free(per_length);
    qv_free(order);
    return new_longest;
}

// Counts per length, first codes and codewords of a complete code, and each symbol's place
// in its length's table (codes of one length go out in increasing symbol index).
template <class Index>
void assign_codes(uint32_t n, const uint32_t *lengths, uint32_t longest, uint32_t *numl, uint32_t *first,
                  uint32_t *codewords, Index *block, Index **tables)
{
    for (uint32_t l = 0; l <= longest; l++)
        numl[l] = 0;
    for (uint32_t k = 0; k < n; k++)
        numl[lengths[k]]++;
    first[longest] = 0;
    for (uint32_t l = longest - 1; l >= 1; l--)
        first[l] = (first[l + 1] + numl[l + 1]) >> 1;
    first[0] = QV_NONE;
    tables[0] = nullptr;
    uint64_t offset = 0;
    for (uint32_t l = 1; l <= longest; l++) {
        tables[l] = block + offset;
        offset += numl[l];
    }
    uint32_t next[HF_ASCII_MAX_LENGTH + 1];   // the next unused code of each length
    for (uint32_t l = 1; l <= longest; l++)
        next[l] = first[l];
    for (uint32_t k = 0; k < n; k++) {
        const uint32_t l = lengths[k];
        const uint32_t c = next[l]++;
        codewords[k] = c;
        tables[l][c - first[l]] = static_cast<Index>(k);
    }
}

// Lengths of the weighted symbols, limited to HF_ASCII_MAX_LENGTH; the longest, or 0.
uint32_t limited_lengths(const uint64_t *weights, uint32_t n, uint32_t *lengths)
{
    uint32_t longest = huffman_lengths(weights, n, lengths);
    if (longest > HF_ASCII_MAX_LENGTH)
        longest = limit_lengths(weights, n, lengths, longest, HF_ASCII_MAX_LENGTH);
    return longest;
}

// ---------------------------------------------------------------- decoding

// The bits from position on, most significant first, in a left-justified word whose top
// 64 - position % 8 bits are valid; bits past the buffer read as 0.
inline uint64_t peek64(const bit_vector *bv, uint64_t position)
{
    const uint64_t byte = position >> 3;
    uint64_t window;
    if (byte + 8 <= bv->byte_size) {
        std::memcpy(&window, bv->bytes + byte, 8);
        if constexpr (std::endian::native == std::endian::little)
            window = __builtin_bswap64(window);
    } else {
        window = 0;
        for (uint64_t i = 0; i < 8; i++)
            window = window << 8 | (byte + i < bv->byte_size ? bv->bytes[byte + i] : 0u);
    }
    return window << (position & 7);
}

inline uint32_t peek32(const bit_vector *bv, uint64_t position)
{
    return static_cast<uint32_t>(peek64(bv, position) >> 32);
}

// Decodes the byte at the front of window; its code length in *length. The decoding index
// answers every code of up to HF_DECODE_INDEX_BITS bits in one look-up; longer codes go on
// through the canonical comparison, which is exact because the code is complete: the first
// length whose prefix reaches that length's first code is the code's length, and the
// prefix then lies inside that length's table.
inline unsigned char decode_long_code(const hf_ascii *code, uint32_t window, uint32_t l, uint32_t *length)
{
    const uint32_t *first = code->first_codes;
    const uint32_t longest = code->max_length;
    while (l < longest && (window >> (32 - l)) < first[l])
        l++;
    *length = l;
    return code->symbols[code->symbol_tables[l][(window >> (32 - l)) - first[l]]];
}

// Fields of a decoding-index entry (see build_decode_index_hf_ascii).
inline unsigned char first_byte_of(uint32_t entry) { return static_cast<unsigned char>(entry); }
inline uint32_t first_length_of(uint32_t entry) { return (entry >> 8) & 0xF; }
inline unsigned char second_byte_of(uint32_t entry) { return static_cast<unsigned char>(entry >> 12); }
inline uint32_t step_length_of(uint32_t entry) { return (entry >> 20) & 0xF; }
inline uint32_t step_count_of(uint32_t entry) { return 1 + ((entry >> 24) & 1); }

// index is the code's decoding index, or null; callers in loops pass it hoisted, since
// every byte stored through out could otherwise alias the code's fields.
inline unsigned char decode_window(const hf_ascii *code, const uint32_t *index, uint32_t window, uint32_t *length)
{
    if (index == nullptr)
        return decode_long_code(code, window, 1, length);
    const uint32_t entry = index[window >> (32 - HF_DECODE_INDEX_BITS)];
    if (first_length_of(entry) == 0)   // no code of up to that many bits starts here
        return decode_long_code(code, window, HF_DECODE_INDEX_BITS + 1, length);
    *length = first_length_of(entry);
    return first_byte_of(entry);
}

inline const uint32_t *index_of(const hf_ascii *code)
{
    return reinterpret_cast<const uint32_t *>(code->symbol_tables[0]);
}

// The codeword of a symbol index, from the codewords or else from the tables.
uint32_t codeword_of(const hf_ascii *code, uint32_t symbol, uint32_t *length)
{
    if (code->codewords != nullptr && code->lengths != nullptr) {
        *length = code->lengths[symbol];
        return code->codewords[symbol];
    }
    for (uint32_t l = 1; l <= code->max_length; l++)
        for (uint32_t j = 0; j < code->numl[l]; j++)
            if (code->symbol_tables[l][j] == symbol) {
                *length = l;
                return code->first_codes[l] + j;
            }
    *length = 0;
    return 0;
}

// Writes the low length bits of codeword at position; false when the vector could not grow.
bool put_code(bit_vector *bv, uint32_t position, uint32_t codeword, uint32_t length)
{
    if (length == 0)
        return true;
    // The last bit first: the vector grows once and its bit length covers the code.
    if (!set_bit_at_bv(bv, position + length - 1, static_cast<int32_t>(codeword & 1)))
        return false;
    const uint32_t byte = position >> 3;
    const uint32_t shift = 64 - (position & 7) - length;   // a code spans at most 39 bits
    if (uint64_t{byte} + 8 <= bv->byte_size) {
        // One read-modify-write of the eight bytes the code starts in.
        uint64_t window;
        std::memcpy(&window, bv->bytes + byte, 8);
        if constexpr (std::endian::native == std::endian::little)
            window = __builtin_bswap64(window);
        const uint64_t mask = ((uint64_t{1} << length) - 1) << shift;
        window = (window & ~mask) | ((uint64_t{codeword} << shift) & mask);
        if constexpr (std::endian::native == std::endian::little)
            window = __builtin_bswap64(window);
        std::memcpy(bv->bytes + byte, &window, 8);
        return true;
    }
    for (uint32_t i = 0; i + 1 < length; i++) {
        const uint32_t p = position + i;
        const auto mask = static_cast<unsigned char>(0x80u >> (p & 7));
        unsigned char &b = bv->bytes[p >> 3];
        if ((codeword >> (length - 1 - i)) & 1)
            b = static_cast<unsigned char>(b | mask);
        else
            b = static_cast<unsigned char>(b & ~mask);
    }
    return true;
}

hf_ascii *new_record()
{
    return static_cast<hf_ascii *>(qv_alloc0(kRecordBytes));
}

// The tables of a code of n symbols and longest length L (codewords too when full); the
// record, or null when memory ran out (everything freed).
hf_ascii *alloc_tables(uint32_t n, uint32_t longest, bool full)
{
    hf_ascii *code = new_record();
    if (code == nullptr)
        return nullptr;
    code->n = n;
    code->max_length = longest;
    const uint64_t levels = uint64_t{longest} + 1;
    code->byte_map = static_cast<uint32_t *>(qv_alloc(kByteMapBytes));
    code->symbols = static_cast<unsigned char *>(qv_alloc(n));
    code->first_codes = static_cast<uint32_t *>(qv_alloc(levels * sizeof(uint32_t)));
    code->numl = static_cast<uint32_t *>(qv_alloc0(levels * sizeof(uint32_t)));
    code->symbol_tables = static_cast<unsigned char **>(qv_alloc0(levels * sizeof(unsigned char *)));
    if (code->byte_map == nullptr || code->symbols == nullptr || code->first_codes == nullptr ||
        code->numl == nullptr || code->symbol_tables == nullptr) {
        free_hf_ascii(code);
        return nullptr;
    }
    code->symbol_tables[1] = static_cast<unsigned char *>(qv_alloc(n));
    if (code->symbol_tables[1] == nullptr) {
        free_hf_ascii(code);
        return nullptr;
    }
    if (full) {
        code->codewords = static_cast<uint32_t *>(qv_alloc(uint64_t{n} * sizeof(uint32_t)));
        code->lengths = static_cast<uint32_t *>(qv_alloc(uint64_t{n} * sizeof(uint32_t)));
        if (code->codewords == nullptr || code->lengths == nullptr) {
            free_hf_ascii(code);
            return nullptr;
        }
    }
    return code;
}

}  // namespace

// ---------------------------------------------------------------- building

hf_ascii *make_hf_code_hf_ascii(const uint32_t *counts)
{
    uint64_t wide[HF_ASCII_MAX_SYMBOLS];
    for (uint32_t b = 0; b < HF_ASCII_MAX_SYMBOLS; b++)
        wide[b] = counts[b];
    return make_hf_code_hf_ascii_64(wide);
}

hf_ascii *make_hf_code_hf_ascii_64(const uint64_t *counts)
{
    // The symbol list: bytes with a count in increasing order, padded to two symbols.
    unsigned char symbols[HF_ASCII_MAX_SYMBOLS];
    uint64_t weights[HF_ASCII_MAX_SYMBOLS];
    uint32_t n = 0;
    for (uint32_t b = 0; b < HF_ASCII_MAX_SYMBOLS; b++)
        if (counts[b] != 0) {
            symbols[n] = static_cast<unsigned char>(b);
            weights[n++] = counts[b];
        }
    if (n == 0) {
        symbols[0] = 0;
        symbols[1] = 1;
        weights[0] = weights[1] = 0;
        n = 2;
    } else if (n == 1) {
        symbols[1] = symbols[0] == 0 ? 1 : 0;
        weights[1] = 0;
        n = 2;
    }
    // Node weights are sums of counts: scale counts whose total would pass 64 bits.
    unsigned __int128 total = 0;
    for (uint32_t k = 0; k < n; k++)
        total += weights[k];
    uint32_t shift = 0;
    while ((total >> shift) > UINT64_MAX)
        shift++;
    if (shift > 0)
        for (uint32_t k = 0; k < n; k++)
            weights[k] = weights[k] == 0 ? 0 : std::max<uint64_t>(1, weights[k] >> shift);
    uint32_t lengths[HF_ASCII_MAX_SYMBOLS];
    const uint32_t longest = limited_lengths(weights, n, lengths);
    if (longest == 0)
        return nullptr;
    hf_ascii *code = alloc_tables(n, longest, true);
    if (code == nullptr)
        return nullptr;
    for (uint32_t b = 0; b < 256; b++)
        code->byte_map[b] = QV_NONE;
    for (uint32_t k = 0; k < n; k++) {
        code->symbols[k] = symbols[k];
        code->byte_map[symbols[k]] = k;
        code->lengths[k] = lengths[k];
    }
    assign_codes(n, lengths, longest, code->numl, code->first_codes, code->codewords, code->symbol_tables[1],
                 code->symbol_tables);
    if (!build_decode_index_hf_ascii(code, nullptr)) {
        free_hf_ascii(code);
        return nullptr;
    }
    return code;
}

hf_ascii *hf_ascii_of_file(const char *path, uint64_t *byte_count)
{
    *byte_count = 0;
    FILE *in = fopen(path, "rb");
    if (in == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "I can't open the file %s.", path);
        return nullptr;
    }
    uint64_t counts[256] = {};
    unsigned char chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, in)) > 0) {
        for (size_t i = 0; i < got; i++)
            counts[chunk[i]]++;
        *byte_count += got;
    }
    fclose(in);
    return make_hf_code_hf_ascii_64(counts);
}

// ---------------------------------------------------------------- costs

uint64_t cost_encode_nb_hf_ascii(const uint32_t *counts, const hf_ascii *code)
{
    uint64_t bits = 0;
    for (uint32_t b = 0; b < 256; b++)
        if (counts[b] != 0)
            bits += uint64_t{counts[b]} * encode_length_hf_ascii(static_cast<unsigned char>(b), code);
    return bits;
}

uint32_t encode_length_hf_ascii(unsigned char byte, const hf_ascii *code)
{
    const uint32_t symbol = code->byte_map[byte];
    if (symbol == QV_NONE)
        return 0;
    uint32_t length;
    codeword_of(code, symbol, &length);
    return length;
}

uint64_t bitcost_encode_hf_ascii(uint32_t length, const unsigned char *bytes, const hf_ascii *code)
{
    uint64_t bits = bitcost_model_for_decode_hf_ascii(code);
    for (uint32_t i = 0; i < length; i++)
        bits += encode_length_hf_ascii(bytes[i], code);
    return bits;
}

uint32_t bytecost_model_for_decode_hf_ascii(const hf_ascii *code)
{
    return 16 * code->max_length + 2 * code->n + kDecodeModelBase;
}

uint32_t bitcost_model_for_decode_hf_ascii(const hf_ascii *code)
{
    return 8 * bytecost_model_for_decode_hf_ascii(code);
}

uint32_t byte_model_cost_hf_ascii(const hf_ascii *code)
{
    const uint64_t levels = uint64_t{code->max_length} + 1;
    uint64_t bytes = amem_size(kRecordBytes) + amem_size(kByteMapBytes) + amem_size(code->n) +
                     2 * amem_size(4 * levels) + amem_size(8 * levels) + amem_size(code->n);
    if (code->codewords != nullptr)
        bytes += 2 * amem_size(4 * uint64_t{code->n});
    return static_cast<uint32_t>(bytes);
}

uint32_t bit_model_cost_hf_ascii(const hf_ascii *code)
{
    return 8 * byte_model_cost_hf_ascii(code);
}

// ---------------------------------------------------------------- coding

uint32_t encode_bv_hf_ascii(bit_vector *bv, uint32_t position, unsigned char byte, const hf_ascii *code)
{
    const uint32_t symbol = code->byte_map[byte];
    if (symbol == QV_NONE) {
        QV_RAISE(QV_ERR_ERROR, "Invalid character specified (%oo / %ud / %Xh)\n", unsigned{byte}, unsigned{byte},
                 unsigned{byte});
        return 0;
    }
    uint32_t length;
    const uint32_t codeword = codeword_of(code, symbol, &length);
    return put_code(bv, position, codeword, length) ? length : 0;
}

unsigned char decode_bv_hf_ascii(const hf_ascii *code, const bit_vector *bv, uint32_t position, uint32_t *bits)
{
    return decode_window(code, index_of(code), peek32(bv, position), bits);
}

uint64_t decode_bytes_bv_hf_ascii(const hf_ascii *code, const bit_vector *bv, uint32_t position, unsigned char *out,
                                  uint32_t count)
{
    // The bits stay in a register, reloaded when fewer than a longest code remain. One
    // index look-up gives two bytes whenever both codes fit in its 10 bits.
    uint64_t at = position;   // the next bit not yet decoded
    uint64_t buffer = 0;      // bits from at on, left-justified
    uint32_t valid = 0;       // bits of buffer that are valid
    const uint32_t *index = index_of(code);
    uint32_t i = 0;
    auto refill = [&] {
        if (valid < HF_ASCII_MAX_LENGTH) {
            buffer = peek64(bv, at);
            valid = 64 - static_cast<uint32_t>(at & 7);
        }
    };
    auto consume = [&](uint32_t length) {
        buffer <<= length;
        valid -= length;
        at += length;
    };
    // While two bytes remain: both bytes of an entry are stored; when it held only one, the
    // second is overwritten by the next step. No branch on one code or two.
    while (index != nullptr && i + 1 < count) {
        refill();
        const uint32_t entry = index[buffer >> (64 - HF_DECODE_INDEX_BITS)];
        if (first_length_of(entry) == 0) {   // a code longer than the index
            uint32_t length;
            out[i++] = decode_long_code(code, static_cast<uint32_t>(buffer >> 32), HF_DECODE_INDEX_BITS + 1, &length);
            consume(length);
            continue;
        }
        out[i] = first_byte_of(entry);
        out[i + 1] = second_byte_of(entry);
        i += step_count_of(entry);
        consume(step_length_of(entry));
    }
    while (i < count) {
        refill();
        uint32_t length;
        out[i++] = decode_window(code, index, static_cast<uint32_t>(buffer >> 32), &length);
        consume(length);
    }
    return at - position;
}

uint64_t encode_bytes_bv_hf_ascii(bit_vector *bv, uint32_t position, const unsigned char *bytes, uint32_t count,
                                  const hf_ascii *code)
{
    // First every byte must have a code, so that a refused text writes nothing.
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t symbol = code->byte_map[bytes[i]];
        if (symbol == QV_NONE) {
            QV_RAISE(QV_ERR_ERROR, "Invalid character specified (%oo / %ud / %Xh)\n", unsigned{bytes[i]},
                     unsigned{bytes[i]}, unsigned{bytes[i]});
            return 0;
        }
        uint32_t length;
        if (code->lengths != nullptr)
            length = code->lengths[symbol];
        else
            codeword_of(code, symbol, &length);
        total += length;
    }
    if (total == 0)
        return 0;
    if (uint64_t{position} + total > UINT32_MAX) {
        QV_RAISE(QV_ERR_ERROR, "Coded text too long for a bit vector: %" PRIu64 " bits at %u", total, position);
        return 0;
    }
    if (code->codewords == nullptr || code->lengths == nullptr) {
        for (uint32_t i = 0, at = position; i < count; i++) {
            const uint32_t n = encode_bv_hf_ascii(bv, at, bytes[i], code);
            if (n == 0)
                return 0;
            at += n;
        }
        return total;
    }
    const uint32_t *map = code->byte_map;
    const uint32_t *codewords = code->codewords;
    const uint32_t *lengths = code->lengths;
    // The vector grows exactly as it would under one code at a time: at the last bit of
    // each code that passes its end.
    if (((position + total - 1) >> 3) >= bv->byte_size) {
        uint64_t end = position;
        for (uint32_t i = 0; i < count; i++) {
            const uint32_t symbol = map[bytes[i]];
            end += lengths[symbol];
            if (((end - 1) >> 3) >= bv->byte_size &&
                !set_bit_at_bv(bv, static_cast<uint32_t>(end - 1), static_cast<int32_t>(codewords[symbol] & 1)))
                return 0;
        }
    }
    // Codes gather in a word and leave it 32 bits at a time, byte-aligned from the byte the
    // text starts in, whose bits before position are carried along unchanged.
    unsigned char *out = bv->bytes + (position >> 3);
    uint32_t pending = position & 7;
    uint64_t gathered = pending == 0 ? 0 : out[0] >> (8 - pending);
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t symbol = map[bytes[i]];
        gathered = gathered << lengths[symbol] | codewords[symbol];
        pending += lengths[symbol];
        if (pending >= 32) {
            pending -= 32;
            const auto word = static_cast<uint32_t>(gathered >> pending);
            out[0] = static_cast<unsigned char>(word >> 24);
            out[1] = static_cast<unsigned char>(word >> 16);
            out[2] = static_cast<unsigned char>(word >> 8);
            out[3] = static_cast<unsigned char>(word);
            out += 4;
        }
    }
    for (; pending >= 8; pending -= 8)
        *out++ = static_cast<unsigned char>(gathered >> (pending - 8));
    if (pending > 0) {
        // The last byte keeps its bits after the text.
        const auto keep = static_cast<unsigned char>(0xFFu >> pending);
        *out = static_cast<unsigned char>((*out & keep) | ((gathered << (8 - pending)) & ~keep & 0xFF));
    }
    bv->bit_length = std::max<uint32_t>(bv->bit_length, static_cast<uint32_t>(position + total));
    return total;
}

uint32_t encode_hf_ascii(uint32_t *length, unsigned char byte, const hf_ascii *code)
{
    const uint32_t symbol = code->byte_map[byte];
    if (symbol == QV_NONE) {
        *length = 0;
        return 0;
    }
    return codeword_of(code, symbol, length);
}

int getc_decode_hf_ascii(FILE *file, unsigned char *current, uint32_t *index, const hf_ascii *code)
{
    uint32_t v = static_cast<uint32_t>(nextbit_file(file, current, index));
    uint32_t l = 1;
    while (l < code->max_length && v < code->first_codes[l]) {
        v = 2 * v + static_cast<uint32_t>(nextbit_file(file, current, index));
        l++;
    }
    return code->symbols[code->symbol_tables[l][v - code->first_codes[l]]];
}

// ---------------------------------------------------------------- copies and display

hf_ascii *cpy_for_decode_hf_ascii(const hf_ascii *code)
{
    hf_ascii *copy = alloc_tables(code->n, code->max_length, false);
    if (copy == nullptr)
        return nullptr;
    const uint64_t levels = uint64_t{code->max_length} + 1;
    std::memcpy(copy->byte_map, code->byte_map, kByteMapBytes);
    std::memcpy(copy->symbols, code->symbols, code->n);
    std::memcpy(copy->first_codes, code->first_codes, levels * sizeof(uint32_t));
    std::memcpy(copy->numl, code->numl, levels * sizeof(uint32_t));
    // The source may be an image with one table per length: copy them into one block.
    unsigned char *block = copy->symbol_tables[1];
    uint64_t offset = 0;
    for (uint32_t l = 1; l <= code->max_length; l++) {
        copy->symbol_tables[l] = block + offset;
        if (code->numl[l] > 0)
            std::memcpy(block + offset, code->symbol_tables[l], code->numl[l]);
        offset += code->numl[l];
    }
    if (!build_decode_index_hf_ascii(copy, nullptr)) {
        free_hf_ascii(copy);
        return nullptr;
    }
    return copy;
}

// Entry layout (32 bits): byte of the code the 10 bits start with (bits 0-7), its length
// (8-11, 0 when longer than 10), byte of the code that follows it (12-19), the bits a bulk
// decoder consumes (20-23: both lengths when both codes fit in the 10 bits, else the
// first's) and whether it takes both bytes (bit 24).
int build_decode_index_hf_ascii(hf_ascii *code, plmr *pool)
{
    constexpr uint32_t bits = HF_DECODE_INDEX_BITS;
    constexpr uint32_t entries = 1u << bits;
    const uint64_t bytes = entries * sizeof(uint32_t);
    auto *index = static_cast<uint32_t *>(pool != nullptr ? plmr_alloc(pool, bytes) : qv_alloc(bytes));
    if (index == nullptr)
        return 0;
    std::memset(index, 0, bytes);
    const uint32_t last = std::min(code->max_length, bits);
    for (uint32_t l = 1; l <= last; l++)
        for (uint32_t j = 0; j < code->numl[l]; j++) {
            const uint32_t span = 1u << (bits - l);
            const uint32_t from = (code->first_codes[l] + j) << (bits - l);
            const uint32_t entry = code->symbols[code->symbol_tables[l][j]] | l << 8 | l << 20;
            std::fill(index + from, index + from + span, entry);
        }
    // Pairs: the code after the first one, when it ends within the 10 bits too. Only the
    // first-code fields (bits 0-11) are read here, so the pass may rewrite entries in place.
    for (uint32_t e = 0; e < entries; e++) {
        const uint32_t l1 = first_length_of(index[e]);
        if (l1 == 0 || l1 >= bits)
            continue;
        const uint32_t next = index[(e << l1) & (entries - 1)];
        const uint32_t l2 = first_length_of(next);
        if (l2 != 0 && l1 + l2 <= bits)
            index[e] = (index[e] & 0xFFFu) | uint32_t{first_byte_of(next)} << 12 | (l1 + l2) << 20 | 1u << 24;
    }
    code->symbol_tables[0] = reinterpret_cast<unsigned char *>(index);
    return 1;
}

void free_hf_ascii(hf_ascii *code)
{
    if (code == nullptr)
        return;
    qv_free(code->byte_map);
    qv_free(code->symbols);
    qv_free(code->first_codes);
    qv_free(code->numl);
    if (code->symbol_tables != nullptr) {
        qv_free(code->symbol_tables[0]);       // the decoding index
        if (code->max_length >= 1)
            qv_free(code->symbol_tables[1]);   // the one block of every length's table
    }
    qv_free(code->symbol_tables);
    qv_free(code->codewords);
    qv_free(code->lengths);
    qv_free(code);
}

void free_relocated_hf_ascii(hf_ascii *code)
{
    if (code == nullptr)
        return;
    if (code->symbol_tables != nullptr)
        qv_free(code->symbol_tables[0]);
    qv_free(code->symbol_tables);
    qv_free(code);
}

void display_hf_ascii(FILE *file, const hf_ascii *code)
{
    fprintf(file, "Huffman coding of type HF_ASCII\n");
    fprintf(file, "%d symbols.\n", static_cast<int>(code->n));
    fprintf(file, "char,\tlength,\tcodeword\tbit pattern\n");
    for (uint32_t k = 0; k < code->n; k++) {
        uint32_t length;
        const uint32_t codeword = codeword_of(code, k, &length);
        fprintf(file, "%c\t%d\t%d\t", code->symbols[k], static_cast<int>(length), static_cast<int>(codeword));
        display_len_bit_long(file, codeword, length);
        fprintf(file, "\n");
    }
    fprintf(file, "numl:");
    for (uint32_t l = 1; l <= code->max_length; l++)
        fprintf(file, " %d", static_cast<int>(code->numl[l]));
    fprintf(file, "\n");
    fprintf(file, "firstcode: ");
    for (uint32_t l = 1; l <= code->max_length; l++)
        fprintf(file, " %d", static_cast<int>(code->first_codes[l]));
    fprintf(file, "\n");
}

void display_hf_ascii_std(const hf_ascii *code)
{
    display_hf_ascii(qv_diag_stream(QV_DIAG_OUTPUT), code);
}

// ---------------------------------------------------------------- the heap

void build_indirect_min_heap(uint64_t *array, uint32_t n)
{
    for (uint32_t p = n / 2; p >= 1; p--)
        sift_min_heap(array, p, n);
}

void sift_min_heap(uint64_t *array, uint32_t position, uint32_t last)
{
    uint64_t p = position;
    while (2 * p <= last) {
        uint64_t c = 2 * p;
        const auto left = static_cast<uint32_t>(c);
        if (c + 1 <= last && heap_weight(array, left + 1) < heap_weight(array, left))
            c++;
        if (heap_weight(array, static_cast<uint32_t>(c)) >= heap_weight(array, static_cast<uint32_t>(p)))
            break;
        std::swap(array[c - 1], array[p - 1]);
        p = c;
    }
}

int check_min_heap(const uint64_t *array, uint32_t position, uint32_t last)
{
    for (uint64_t p = position; p <= last; p++)
        for (uint64_t c = 2 * p; c <= 2 * p + 1 && c <= last; c++) {
            const uint64_t parent = heap_weight(array, static_cast<uint32_t>(p));
            const uint64_t child = heap_weight(array, static_cast<uint32_t>(c));
            if (child < parent) {
                qv_diag(QV_DIAG_ERROR,
                        "Wrong ordering tab[%" PRIu64 "]=%" PRIu64 " and tab[%" PRIu64 "]=%" PRIu64 "\n", p,
                        parent, c, child);
                return 0;
            }
        }
    qv_diag(QV_DIAG_PROGRESS, "heap OK\n");
    return 1;
}

void display_heap(const uint64_t *array, uint32_t first, uint32_t last)
{
    qv_diag(QV_DIAG_PROGRESS, "The heap:\n");
    for (uint64_t p = first; p <= last; p++)
        qv_diag(QV_DIAG_PROGRESS, "%" PRIu64 " ", heap_weight(array, static_cast<uint32_t>(p)));
    qv_diag(QV_DIAG_PROGRESS, "\nPositions:");
    for (uint64_t p = first; p <= last; p++)
        qv_diag(QV_DIAG_PROGRESS, "%" PRIu64 " ", array[p - 1]);
    qv_diag(QV_DIAG_PROGRESS, "\n");
}

// ---------------------------------------------------------------- hf_long

hf_long *make_hf_code_hf_long(const uint32_t *counts, uint32_t m)
{
    if (QV_FAILED(m >= 2))   // the padding symbol needs room in the alphabet
        return nullptr;
    auto *code = static_cast<hf_long *>(qv_alloc0(sizeof(hf_long)));
    if (code == nullptr)
        return nullptr;
    code->m = m;
    uint32_t n = 0;
    for (uint32_t s = 0; s < m; s++)
        n += counts[s] != 0 ? 1 : 0;
    const uint32_t coded = std::max(n, 2u);
    code->symbol_map = static_cast<uint32_t *>(qv_alloc(uint64_t{m} * sizeof(uint32_t)));
    auto *weights = static_cast<uint64_t *>(qv_alloc(uint64_t{coded} * sizeof(uint64_t)));
    code->lengths = static_cast<uint32_t *>(qv_alloc(uint64_t{coded} * sizeof(uint32_t)));
    code->codewords = static_cast<uint32_t *>(qv_alloc(uint64_t{coded} * sizeof(uint32_t)));
    if (code->symbol_map == nullptr || weights == nullptr || code->lengths == nullptr || code->codewords == nullptr) {
        qv_free(weights);
        free_hf_long(code);
        return nullptr;
    }
    for (uint32_t s = 0; s < m; s++)
        code->symbol_map[s] = QV_NONE;
    uint32_t k = 0;
    for (uint32_t s = 0; s < m; s++)
        if (counts[s] != 0) {
            code->symbol_map[s] = k;
            weights[k++] = counts[s];
        }
    if (n == 0) {
        code->symbol_map[0] = 0;
        code->symbol_map[1] = 1;
        weights[0] = weights[1] = 0;
    } else if (n == 1) {
        const auto only =
            static_cast<uint32_t>(std::find_if(counts, counts + m, [](uint32_t c) { return c != 0; }) - counts);
        code->symbol_map[only == 0 ? 1 : 0] = 1;   // the padding symbol, weight 0
        weights[1] = 0;
    }
    code->n = coded;
    const uint32_t longest = limited_lengths(weights, coded, code->lengths);
    qv_free(weights);
    if (longest == 0) {
        free_hf_long(code);
        return nullptr;
    }
    code->max_length = longest;
    const uint64_t levels = uint64_t{longest} + 1;
    code->first_codes = static_cast<uint32_t *>(qv_alloc(levels * sizeof(uint32_t)));
    code->numl = static_cast<uint32_t *>(qv_alloc(levels * sizeof(uint32_t)));
    code->symbol_tables = static_cast<uint32_t **>(qv_alloc0(levels * sizeof(uint32_t *)));
    auto *block = static_cast<uint32_t *>(qv_alloc(uint64_t{coded} * sizeof(uint32_t)));
    if (code->first_codes == nullptr || code->numl == nullptr || code->symbol_tables == nullptr || block == nullptr) {
        qv_free(block);
        free_hf_long(code);
        return nullptr;
    }
    assign_codes(coded, code->lengths, longest, code->numl, code->first_codes, code->codewords, block,
                 code->symbol_tables);
    return code;
}

void free_hf_long(hf_long *code)
{
    if (code == nullptr)
        return;
    qv_free(code->symbol_map);
    qv_free(code->first_codes);
    qv_free(code->numl);
    if (code->symbol_tables != nullptr && code->max_length >= 1)
        qv_free(code->symbol_tables[1]);
    qv_free(code->symbol_tables);
    qv_free(code->codewords);
    qv_free(code->lengths);
    qv_free(code);
}
