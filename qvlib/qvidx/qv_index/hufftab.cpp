// The integer Huffman table: building (frequency count, Moffat-Katajainen code lengths in
// one work array, canonical codes), the table stream, buffer coding and the chunked file
// coder. Decoding needs only firstcode and by_code per length: no tree.
#include "qvidx/qv_index/hufftab.h"

#include <cstring>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "zade/hash_long.h"

static const char truncated_table[] = "Truncated Huffman table.";
static const char corrupt_table[] = "Corrupt Huffman table.";

// ---------------------------------------------------------------------------------------
// Life cycle.

hufftab *init_hufftab(uint32_t capacity)
{
    // Growth works by doubling the capacity, and doubling zero would stay at zero, so a table
    // starts with room for at least one symbol.
    if (capacity == 0)
        capacity = 1;
    auto *t = static_cast<hufftab *>(qv_alloc0(sizeof(hufftab)));
    if (t == nullptr)
        return nullptr;
    t->capacity = capacity;
    t->symbol_ids = init_hash_long(capacity);
    t->symbols = static_cast<int32_t *>(qv_alloc0(sizeof(int32_t) * capacity));
    t->codes = static_cast<uint64_t *>(qv_alloc0(sizeof(uint64_t) * capacity));
    t->lengths = static_cast<uint32_t *>(qv_alloc0(sizeof(uint32_t) * capacity));
    t->firstcode = static_cast<uint32_t *>(qv_alloc0(sizeof(uint32_t) * HUFFTAB_LENGTHS));
    t->numl = static_cast<uint32_t *>(qv_alloc0(sizeof(uint32_t) * HUFFTAB_LENGTHS));
    t->by_code = static_cast<uint32_t **>(qv_alloc0(sizeof(uint32_t *) * HUFFTAB_LENGTHS));
    // The allocations are checked together: whichever failed, rm_hufftab releases the ones that
    // succeeded, because the zeroed struct holds null for the rest.
    if (t->symbol_ids == nullptr || t->symbols == nullptr || t->codes == nullptr || t->lengths == nullptr ||
        t->firstcode == nullptr || t->numl == nullptr || t->by_code == nullptr) {
        rm_hufftab(t);
        return nullptr;
    }
    return t;
}

void rm_hufftab(hufftab *table)
{
    if (table == nullptr)
        return;
    free_hash_long(table->symbol_ids);
    qv_free(table->symbols);
    qv_free(table->codes);
    qv_free(table->lengths);
    qv_free(table->firstcode);
    qv_free(table->numl);
    // by_code itself can be null when init_hufftab or read_hufftab gave up early, and its entries
    // stay null for lengths without codes, so the outer array is tested before its entries are
    // visited.
    if (table->by_code != nullptr)
        for (uint32_t l = 0; l < HUFFTAB_LENGTHS; l++)
            qv_free(table->by_code[l]);
    qv_free(table->by_code);
    qv_free(table);
}

// ---------------------------------------------------------------------------------------
// Building.

namespace {

// Frequencies ride beside the table while the values are counted.
struct symbol_counter {
    hufftab *table;
    // Indexed by symbol id in step with table->symbols: the values 7, 3, 7 give symbols {7, 3} and
    // freq {2, 1}. It is needed only until assign_codes has run, so it is not kept in the table.
    std::vector<uint64_t> freq;

    // Doubles the room of the three per-symbol arrays. by_code, firstcode and numl are indexed by
    // code length and need no growth. The added room needs no clearing, since count and
    // assign_codes write each entry before it is read.
    bool grow()
    {
        uint64_t wanted = static_cast<uint64_t>(table->capacity) * 2;
        // QV_NONE is the answer for an unknown value, so no symbol id may reach it. Capping the
        // capacity below it keeps the ids distinct from that mark; once the cap is reached, the
        // next test reports the error.
        if (wanted >= QV_NONE)
            wanted = QV_NONE - 1;
        if (wanted <= table->capacity) {
            QV_RAISE(QV_ERR_ERROR, "Too many distinct values for a Huffman table.");
            return false;
        }
        auto *symbols = static_cast<int32_t *>(qv_realloc(table->symbols, sizeof(int32_t) * wanted));
        if (symbols == nullptr)
            return false;
        // Each new pointer is stored before the next reallocation, so a failure halfway leaves the
        // table with pointers rm_hufftab can free. The capacity is raised only after all three
        // arrays have grown.
        table->symbols = symbols;
        auto *codes = static_cast<uint64_t *>(qv_realloc(table->codes, sizeof(uint64_t) * wanted));
        if (codes == nullptr)
            return false;
        table->codes = codes;
        auto *lengths = static_cast<uint32_t *>(qv_realloc(table->lengths, sizeof(uint32_t) * wanted));
        if (lengths == nullptr)
            return false;
        table->lengths = lengths;
        table->capacity = static_cast<uint32_t>(wanted);
        return true;
    }

    // Gives a new value the next free id and a frequency of 1, or raises the frequency of a known
    // one. After false the build is abandoned and the table is fit only for rm_hufftab.
    bool count(int32_t value)
    {
        uint32_t id = get_info_hash_long(value, table->symbol_ids);
        if (id != QV_NONE) {
            freq[id]++;
        } else {
            if (table->nb_symbols == table->capacity && !grow())
                return false;
            id = table->nb_symbols;
            // The hash entry comes first: nb_symbols moves only once the value can be found again,
            // so symbols, freq and the ids stay in step.
            if (add_elt_hash_long(table->symbol_ids, value, id) == 0)
                return false;   // memory error already reported
            table->symbols[id] = value;
            table->nb_symbols++;
            freq.push_back(1);
        }
        table->nb_values++;
        return true;
    }
};

// Weight of heap entry i: the entries 1..m of H are positions of weights.
inline uint64_t weight(const std::vector<uint64_t> &H, uint64_t i)
{
    return H[H[i]];
}

// Restores the min-heap below entry i among the first m entries. Only positions are swapped; the
// weights they point to stay in place, so a leaf's position identifies its symbol throughout.
void sift_heap(std::vector<uint64_t> &H, uint64_t i, uint64_t m)
{
    // A right child only when strictly lighter, and stop on equal weights: these tie-breaks
    // fix the code lengths, so a table is always rebuilt the same.
    while (2 * i <= m) {
        uint64_t c = 2 * i;
        if (c + 1 <= m && weight(H, c + 1) < weight(H, c))
            c++;
        if (weight(H, c) >= weight(H, i))
            return;
        std::swap(H[i], H[c]);
        i = c;
    }
}

// Works in three stages: code lengths from the frequencies, the first code of each length from the
// counts per length, then a code for each symbol. For frequencies {2, 1, 1} the lengths are {1, 2,
// 2} and the codes 1, 00 and 01. Without symbols the table stays as it was, with max_length 0.
bool assign_codes(hufftab *t, const std::vector<uint64_t> &freq)
{
    const uint64_t n = t->nb_symbols;
    if (n == 0)
        return true;
    if (n == 1) {
        // A lone value would get length 0 and code nothing; one bit keeps it decodable.
        t->lengths[0] = 1;
    } else {
        // Entries 1..n are the heap and n+1..2n hold the leaf weights, symbol i at n+1+i. Slot 0
        // is unused, so the children of entry i are 2i and 2i+1.
        std::vector<uint64_t> H(2 * n + 1, 0);
        for (uint64_t i = 0; i < n; i++) {
            H[n + 1 + i] = freq[i];
            H[i + 1] = n + 1 + i;
        }
        // Entries above n/2 have no children, so sifting from the last parent up to the root
        // orders the whole heap.
        for (uint64_t i = n / 2; i >= 1; i--)
            sift_heap(H, i, n);
        uint64_t m = n;
        while (m > 1) {
            // Each round joins the two lightest nodes, r and s. Moving the last heap entry to the
            // root frees slot m+1, which then takes the joint weight and becomes the new node's
            // position.
            const uint64_t r = H[1];
            H[1] = H[m];
            m--;
            sift_heap(H, 1, m);
            const uint64_t s = H[1];
            H[m + 1] = H[r] + H[s];
            H[1] = m + 1;
            // The weights of r and s are no longer needed once added, so their slots are reused as
            // links to the parent. This must follow the sum, which still reads them as weights.
            H[r] = m + 1;
            H[s] = m + 1;
            sift_heap(H, 1, m);
        }
        for (uint64_t i = 0; i < n; i++) {
            uint32_t length = 0;
            // The last round leaves the root at position 2, so the number of links followed until
            // then is the code length. With frequencies {2, 1, 1}, position 4 leads straight to 2
            // (length 1), while 5 goes through 3 to 2 (length 2).
            for (uint64_t p = n + 1 + i; p > 2; p = H[p])
                length++;
            t->lengths[i] = length;
        }
    }
    t->max_length = 0;
    for (uint64_t i = 0; i < n; i++) {
        // Tested before the length is used as an index, since numl, firstcode and by_code have
        // HUFFTAB_LENGTHS entries. The limit also lets the buffer coder keep pending bits plus one
        // code in 64 bits.
        if (t->lengths[i] >= HUFFTAB_LENGTHS) {
            QV_RAISE(QV_ERR_ERROR, "Huffman code too long (%u bits).", t->lengths[i]);
            return false;
        }
        t->max_length = std::max(t->max_length, t->lengths[i]);
        t->numl[t->lengths[i]]++;
    }
    // The longest codes start at 0, and each shorter length starts after the prefixes of longer
    // codes. Those prefixes number half of the nodes one level down: with numl[2] = 2,
    // firstcode[1] = (0 + 2) / 2 = 1. A prefix below firstcode[l] therefore belongs to a longer
    // code, which is the test the decoders make.
    t->firstcode[t->max_length] = 0;
    for (uint32_t l = t->max_length; l >= 2; l--)
        t->firstcode[l - 1] = (t->firstcode[l] + t->numl[l]) / 2;
    uint64_t next[HUFFTAB_LENGTHS];
    for (uint32_t l = 0; l <= t->max_length; l++) {
        next[l] = t->firstcode[l];
        if (t->numl[l] != 0) {
            t->by_code[l] = static_cast<uint32_t *>(qv_alloc0(sizeof(uint32_t) * t->numl[l]));
            if (t->by_code[l] == nullptr)
                return false;
        }
    }
    // Codes are handed out in symbol order, so those of one length rise with the order of first
    // appearance. by_code records the inverse, indexed by distance from firstcode[l].
    for (uint64_t i = 0; i < n; i++) {
        const uint32_t l = t->lengths[i];
        t->codes[i] = next[l]++;
        t->by_code[l][t->codes[i] - t->firstcode[l]] = static_cast<uint32_t>(i);
    }
    return true;
}

// Refuses a table from read_hufftab, which has no symbol_ids, and one that already counted values,
// including one whose build failed partway. A build over empty input leaves both counts at zero,
// so such a table may be built again.
bool ready_to_build(const hufftab *table)
{
    if (QV_FAILED(table != nullptr))
        return false;
    if (table->symbol_ids == nullptr || table->nb_values != 0 || table->nb_symbols != 0) {
        QV_RAISE(QV_ERR_ERROR, "Huffman table already built.");
        return false;
    }
    return true;
}

}  // namespace

int build_hufftab(FILE *file, hufftab *table)
{
    if (QV_FAILED(file != nullptr) || !ready_to_build(table))
        return 0;
    symbol_counter counter{table, {}};
    int32_t value = 0;
    while (qv_try_read_int32_t(file, &value))
        if (!counter.count(value))
            return 0;
    // Reading stops alike at the end of the file and on an error. The error flag must be taken
    // before clearerr, which resets both states.
    const bool failed = ferror(file) != 0;
    clearerr(file);
    if (failed) {
        QV_RAISE(QV_ERR_ERROR, "Read error while building a Huffman table.");
        return 0;
    }
    return assign_codes(table, counter.freq) ? 1 : 0;
}

int build_values_hufftab(hufftab *table, const int32_t *values, uint64_t count)
{
    // A null array is accepted when count is 0; the build then succeeds with no symbols.
    if (!ready_to_build(table) || QV_FAILED(values != nullptr || count == 0))
        return 0;
    symbol_counter counter{table, {}};
    for (uint64_t i = 0; i < count; i++)
        if (!counter.count(values[i]))
            return 0;
    return assign_codes(table, counter.freq) ? 1 : 0;
}

// ---------------------------------------------------------------------------------------
// The table stream.

int write_hufftab(FILE *file, const hufftab *table)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(table != nullptr))
        return 0;
    const auto *symbols = table->symbols;
    // The single & makes both writes run whatever the first returned. Codes and lengths are not
    // stored, because by_code and firstcode are enough to decode. The table for frequencies {2, 1,
    // 1} takes 15 integers: 2 counts, 3 symbols, max_length, 3 + 3 entries per length and 3 symbol
    // indexes.
    int ok = qv_write_int32_t(file, static_cast<int32_t>(table->nb_values)) &
             qv_write_int32_t(file, static_cast<int32_t>(table->nb_symbols));
    ok &= qv_write_int32_array(file, symbols, table->nb_symbols) == table->nb_symbols;
    ok &= qv_write_int32_t(file, static_cast<int32_t>(table->max_length));
    const uint32_t lengths = table->max_length + 1;
    ok &= qv_write_int32_array(file, reinterpret_cast<const int32_t *>(table->firstcode), lengths) == lengths;
    ok &= qv_write_int32_array(file, reinterpret_cast<const int32_t *>(table->numl), lengths) == lengths;
    for (uint32_t l = 0; ok && l <= table->max_length; l++)
        if (table->numl[l] != 0)
            ok &= qv_write_int32_array(file, reinterpret_cast<const int32_t *>(table->by_code[l]), table->numl[l]) ==
                  table->numl[l];
    // Buffered data may fail only when it is flushed, so the result is settled after this call.
    if (fflush(file) != 0 || ferror(file) != 0)
        ok = 0;
    return ok ? 1 : 0;
}

namespace {

bool read_u32(FILE *file, uint32_t *value)
{
    int32_t v = 0;
    if (!qv_try_read_int32_t(file, &v)) {
        QV_RAISE(QV_ERR_ERROR, "%s", truncated_table);
        return false;
    }
    *value = static_cast<uint32_t>(v);
    return true;
}

bool read_u32_array(FILE *file, uint32_t *values, uint32_t count)
{
    if (qv_read_int32_array(file, reinterpret_cast<int32_t *>(values), count) != count) {
        QV_RAISE(QV_ERR_ERROR, "%s", truncated_table);
        return false;
    }
    return true;
}

// Follows the order of write_hufftab, checking each count before it sizes an allocation or a read.
// On false the partly filled table is left for read_hufftab to free. symbol_ids, codes and lengths
// stay null, which is how the coders recognise a decode-only table.
bool read_table_body(FILE *file, hufftab *t)
{
    if (!read_u32(file, &t->nb_values) || !read_u32(file, &t->nb_symbols))
        return false;
    // Sized against the stream before anything is allocated: a cut or forged count never
    // asks for more memory than the file could fill.
    if (!qv_check_remaining_bytes(file, static_cast<uint64_t>(t->nb_symbols) * 4, "Huffman table"))
        return false;
    t->capacity = t->nb_symbols;
    // At least one element is requested even for an empty table, so that a null result can only
    // mean failure.
    t->symbols = static_cast<int32_t *>(qv_alloc0(sizeof(int32_t) * std::max<uint32_t>(t->nb_symbols, 1)));
    if (t->symbols == nullptr || !read_u32_array(file, reinterpret_cast<uint32_t *>(t->symbols), t->nb_symbols))
        return false;
    if (!read_u32(file, &t->max_length))
        return false;
    // firstcode and numl were allocated with HUFFTAB_LENGTHS entries, so max_length must be
    // bounded before max_length + 1 entries are read into them.
    if (t->max_length >= HUFFTAB_LENGTHS) {
        QV_RAISE(QV_ERR_ERROR, "%s", corrupt_table);
        return false;
    }
    const uint32_t lengths = t->max_length + 1;
    if (!read_u32_array(file, t->firstcode, lengths) || !read_u32_array(file, t->numl, lengths))
        return false;
    // Summed in 64 bits so that large counts cannot wrap round to the expected total. Equality
    // also bounds each numl[l] by nb_symbols, already measured against the stream, before it sizes
    // an allocation below.
    uint64_t total = 0;
    for (uint32_t l = 0; l < lengths; l++)
        total += t->numl[l];
    if (total != t->nb_symbols) {
        QV_RAISE(QV_ERR_ERROR, "%s", corrupt_table);
        return false;
    }
    for (uint32_t l = 0; l < lengths; l++) {
        if (t->numl[l] == 0)
            continue;
        t->by_code[l] = static_cast<uint32_t *>(qv_alloc0(sizeof(uint32_t) * t->numl[l]));
        if (t->by_code[l] == nullptr || !read_u32_array(file, t->by_code[l], t->numl[l]))
            return false;
        // The decoders use these entries as indexes into symbols without testing them, so the
        // range is enforced here.
        for (uint32_t k = 0; k < t->numl[l]; k++)
            if (t->by_code[l][k] >= t->nb_symbols) {
                QV_RAISE(QV_ERR_ERROR, "%s", corrupt_table);
                return false;
            }
    }
    return true;
}

}  // namespace

hufftab *read_hufftab(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    auto *t = static_cast<hufftab *>(qv_alloc0(sizeof(hufftab)));
    if (t == nullptr)
        return nullptr;
    t->firstcode = static_cast<uint32_t *>(qv_alloc0(sizeof(uint32_t) * HUFFTAB_LENGTHS));
    t->numl = static_cast<uint32_t *>(qv_alloc0(sizeof(uint32_t) * HUFFTAB_LENGTHS));
    t->by_code = static_cast<uint32_t **>(qv_alloc0(sizeof(uint32_t *) * HUFFTAB_LENGTHS));
    if (t->firstcode == nullptr || t->numl == nullptr || t->by_code == nullptr || !read_table_body(file, t)) {
        rm_hufftab(t);
        return nullptr;
    }
    return t;
}

// ---------------------------------------------------------------------------------------
// Buffers.

namespace {

// Codes into out; the number of bits written, or UINT64_MAX after an error.
uint64_t code_values(d_string *out, const int32_t *values, uint64_t count, const hufftab *t)
{
    out->length = 0;
    if (t->symbol_ids == nullptr || t->codes == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Huffman table cannot encode.");
        return UINT64_MAX;
    }
    // An upper bound taking each code at the greatest length: the complete bytes, one for the last
    // byte and one for the terminator. Three values with max_length 2 give 6 / 8 + 2 = 2 bytes.
    // The limit below keeps byte lengths within the 32-bit results of the callers.
    const uint64_t most = count * std::max<uint32_t>(t->max_length, 1) / 8 + 2;
    if (most >= UINT32_MAX) {
        QV_RAISE(QV_ERR_ERROR, "Too many values for one Huffman-coded buffer.");
        return UINT64_MAX;
    }
    if (out->capacity < most && !d_string_adjust_size(out, most))
        return UINT64_MAX;   // memory error already reported
    auto *bytes = reinterpret_cast<unsigned char *>(out->buff);
    uint64_t pos = 0;
    uint64_t acc = 0;
    uint32_t nbits = 0;   // pending bits in acc, below 8 between values
    for (uint64_t i = 0; i < count; i++) {
        const uint32_t id = get_info_hash_long(values[i], t->symbol_ids);
        if (id == QV_NONE) {
            QV_RAISE(QV_ERR_ERROR, "Value %d has no Huffman code.", values[i]);
            return UINT64_MAX;
        }
        const uint32_t len = t->lengths[id];
        // At most 7 pending bits meet a code of at most 49, so 56 bits are in use and nothing is
        // shifted out of acc.
        acc = (acc << len) | t->codes[id];
        nbits += len;
        while (nbits >= 8) {
            nbits -= 8;
            bytes[pos++] = static_cast<unsigned char>(acc >> nbits);
        }
        // Drops the bits already written, leaving just the pending ones for the next value.
        acc &= (uint64_t{1} << nbits) - 1;
    }
    // A last byte is always added, even when the codes end on a byte boundary, so at least one
    // fill bit follows the last code; the decoder relies on that. The codes 1, 00, 01, 1 make
    // 100011, stored as the single byte 10001100, and the result is 6.
    bytes[pos] = nbits != 0 ? static_cast<unsigned char>(acc << (8 - nbits)) : 0;
    out->length = pos + 1;
    out->buff[out->length] = '\0';
    return pos * 8 + nbits;
}

}  // namespace

namespace {

// The bits the values take once coded into out, or UINT64_MAX (out emptied) on failure.
uint64_t coded_bits(d_string *out, const int32_t *values, uint64_t count, const hufftab *table)
{
    if (QV_FAILED(out != nullptr) || QV_FAILED(table != nullptr) || QV_FAILED(values != nullptr || count == 0))
        return UINT64_MAX;
    const uint64_t bits = code_values(out, values, count, table);
    if (bits == UINT64_MAX)
        out->length = 0;
    return bits;
}

}  // namespace

uint32_t compress_long_buff_hufftab(d_string *out, const int32_t *values, uint64_t count, const hufftab *table)
{
    // Even zero values produce one byte, so a length of 0 can only mean failure.
    return coded_bits(out, values, count, table) == UINT64_MAX ? 0 : static_cast<uint32_t>(out->length);
}

// The older form answers whole bytes only: a last partial byte is not counted.
uint32_t compress_long_buff_hufftab_old(d_string *out, const int32_t *values, uint64_t count, const hufftab *table)
{
    const uint64_t bits = coded_bits(out, values, count, table);
    // Six coded bits answer 0 and nine answer 1, while out->length is 1 and 2. Use out->length for
    // the number of bytes to store.
    return bits == UINT64_MAX ? 0 : static_cast<uint32_t>(bits / 8);
}

uint32_t decompress_long_buff_hufftab(int32_t *out, uint32_t max_out, const unsigned char *data, uint32_t length,
                                      const hufftab *table)
{
    if (QV_FAILED(table != nullptr) || QV_FAILED(out != nullptr || max_out == 0) ||
        QV_FAILED(data != nullptr || length == 0))
        return 0;
    const uint64_t total = static_cast<uint64_t>(length) * 8;
    const uint32_t wanted = std::min(table->nb_values, max_out);
    const uint32_t max_length = table->max_length;
    uint64_t pos = 0;
    // Reads bits from the top of each byte down, the order in which code_values packs them.
    auto bit = [&]() -> uint64_t { return (data[pos >> 3] >> (7 - (pos & 7))) & 1; };
    uint32_t j = 0;
    while (j < wanted && pos < total) {
        uint64_t v = bit();
        pos++;
        if (pos == total)
            break;   // the last bit of a buffer is fill, never the start of a code
        uint32_t l = 1;
        // While v is below firstcode[l] it is only the prefix of a longer code, so another bit is
        // appended. With firstcode[1] = 1 and firstcode[2] = 0, the bits 01 start as v = 0, go on
        // to v = 1 at length 2, and pick by_code[2][1].
        while (l <= max_length && v < table->firstcode[l]) {
            if (pos == total)
                return j;
            v = 2 * v + bit();
            pos++;
            l++;
        }
        // The loop left v at or above firstcode[l], so the subtraction cannot wrap. Distances from
        // numl[l] on belong to no code, as with a 1 bit in a table of one symbol, whose only code
        // is 0.
        if (l > max_length || v - table->firstcode[l] >= table->numl[l])
            break;
        out[j++] = table->symbols[table->by_code[l][v - table->firstcode[l]]];
    }
    return j;
}

// ---------------------------------------------------------------------------------------
// The chunked file coder.

namespace {

const char cannot_go_back[] = "Huffman-coded input cannot be read again from its start.";

// The file coders count the values first and code them on a second pass.
bool can_go_back(long start)
{
    // ftell answers -1 for a stream without a position, such as a pipe. The callers test this
    // first in their chain, before input is consumed or output written.
    if (start >= 0)
        return true;
    QV_RAISE(QV_ERR_ERROR, "%s", cannot_go_back);
    return false;
}

bool go_back(FILE *in, long start)
{
    if (fseek(in, start, SEEK_SET) == 0)
        return true;
    QV_RAISE(QV_ERR_ERROR, "%s", cannot_go_back);
    return false;
}

}  // namespace

int compress_long_file_hufftab(FILE *out, FILE *in)
{
    if (QV_FAILED(out != nullptr) || QV_FAILED(in != nullptr))
        return 0;
    const long start = ftell(in);
    hufftab *table = init_hufftab(HUFFTAB_FILE_CAPACITY);
    if (table == nullptr)
        return 0;
    // The order matters: the position is checked, the build reads to the end of in, the table goes
    // out ahead of the data, and only then is in rewound for the coding pass. A failure stops the
    // chain.
    int ok = can_go_back(start) && build_hufftab(in, table) && write_hufftab(out, table) &&
             go_back(in, start);
    d_string *bytes = ok ? init_d_string(1024) : nullptr;
    std::vector<int32_t> chunk(HUFFTAB_FILE_CHUNK);
    while (ok && bytes != nullptr) {
        // Zero values mean either the end or a read error; ferror after the loop tells them apart.
        // An empty input therefore yields a table and no chunks.
        const uint64_t n = qv_read_int32_array(in, chunk.data(), HUFFTAB_FILE_CHUNK);
        if (n == 0)
            break;
        const uint32_t length = compress_long_buff_hufftab(bytes, chunk.data(), n, table);
        ok = length != 0 && qv_write_int32_t(out, static_cast<int32_t>(length)) &&
             fwrite(bytes->buff, 1, length, out) == length;
    }
    if (ok && (bytes == nullptr || ferror(in) != 0))
        ok = 0;
    if (fflush(out) != 0 || ferror(out) != 0)
        ok = 0;
    free_d_string(bytes);
    rm_hufftab(table);
    return ok ? 1 : 0;
}

int decompress_long_file_hufftab(FILE *out, FILE *in)
{
    if (QV_FAILED(out != nullptr) || QV_FAILED(in != nullptr))
        return 0;
    hufftab *table = read_hufftab(in);
    if (table == nullptr)
        return 0;
    std::vector<int32_t> values(HUFFTAB_FILE_CHUNK);
    std::vector<unsigned char> bytes;
    // Every chunk but the last holds a whole chunk of values: decoding takes that many, so
    // the fill bits of a chunk's last byte never turn into values.
    uint64_t left = table->nb_values;
    int ok = 1;
    int32_t length = 0;
    while (ok && left > 0 && qv_try_read_int32_t(in, &length)) {
        // The largest size the coder can give a full chunk: its complete bytes plus the last one.
        // With max_length 2 that is 25001 bytes. Checking it first keeps a bad length from sizing
        // the buffer.
        const uint32_t most_bytes = HUFFTAB_FILE_CHUNK * std::max<uint32_t>(table->max_length, 1) / 8 + 1;
        if (length <= 0 || static_cast<uint32_t>(length) > most_bytes) {
            QV_RAISE(QV_ERR_ERROR, "Corrupt Huffman-coded file.");
            ok = 0;
            break;
        }
        bytes.resize(static_cast<uint32_t>(length));
        if (fread(bytes.data(), 1, bytes.size(), in) != bytes.size()) {
            QV_RAISE(QV_ERR_ERROR, "Truncated Huffman-coded file.");
            ok = 0;
            break;
        }
        // The chunk's share of the values still due: 250000 values are taken as 100000, 100000 and
        // 50000.
        const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(left, HUFFTAB_FILE_CHUNK));
        const uint32_t n = decompress_long_buff_hufftab(values.data(), want, bytes.data(), bytes.size(), table);
        // A chunk must deliver all its values; fewer means that decoding met the end of its bytes
        // or a bit string without a code.
        if (n != want) {
            QV_RAISE(QV_ERR_ERROR, "Corrupt Huffman-coded file.");
            ok = 0;
            break;
        }
        ok = qv_write_int32_array(out, values.data(), n) == n;
        left -= n;
    }
    // The input ended between chunks, or inside a length, before the number of values promised by
    // the table was reached.
    if (ok && left > 0) {
        QV_RAISE(QV_ERR_ERROR, "Truncated Huffman-coded file.");
        ok = 0;
    }
    if (fflush(out) != 0 || ferror(out) != 0)
        ok = 0;
    rm_hufftab(table);
    return ok ? 1 : 0;
}

// ---------------------------------------------------------------------------------------
// The word bit stream.

void init_hufftab_bit_reader(hufftab_bit_reader *reader, FILE *file)
{
    reader->file = file;
    reader->word = 0;
    // No bits left makes the first nextinputbit call load a word.
    reader->bits_left = 0;
}

// Hands out each 32-bit word from its highest bit down, matching compress_hufftab. The result is 0
// or 1, or -1 when no further word can be read.
int nextinputbit(hufftab_bit_reader *reader)
{
    if (reader->bits_left == 0) {
        int32_t word = 0;
        if (!qv_try_read_int32_t(reader->file, &word))
            return -1;
        reader->word = static_cast<uint32_t>(word);
        reader->bits_left = 32;
    }
    reader->bits_left--;
    return static_cast<int>((reader->word >> reader->bits_left) & 1);
}

// Codes in from its current position to its end as 32-bit words. Neither the table nor a value
// count is written, so the decoder must be given a table whose nb_values tells it where to stop.
int compress_hufftab(FILE *out, FILE *in, const hufftab *table)
{
    if (QV_FAILED(out != nullptr) || QV_FAILED(in != nullptr) || QV_FAILED(table != nullptr))
        return 0;
    if (table->symbol_ids == nullptr || table->codes == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Huffman table cannot encode.");
        return 0;
    }
    uint64_t acc = 0;
    uint32_t nbits = 0;   // pending bits, below 32 between values
    int ok = 1;
    int32_t value = 0;
    while (ok && qv_try_read_int32_t(in, &value)) {
        const uint32_t id = get_info_hash_long(value, table->symbol_ids);
        if (id == QV_NONE) {
            QV_RAISE(QV_ERR_ERROR, "Value %d has no Huffman code.", value);
            return 0;
        }
        const uint32_t len = table->lengths[id];
        // Codes longer than 32 bits go in two steps so that acc never holds more than 63.
        for (uint32_t done = 0; done < len && ok;) {
            // A 40-bit code goes as its top 32 bits and then the remaining 8. With at most 31 bits
            // pending, one step fills acc to 63 at most, so writing a single word is enough to get
            // below 32 again.
            const uint32_t step = std::min(len - done, 32u);
            const uint64_t part = (table->codes[id] >> (len - done - step)) & ((uint64_t{1} << step) - 1);
            acc = (acc << step) | part;
            nbits += step;
            done += step;
            if (nbits >= 32) {
                nbits -= 32;
                ok = qv_write_int32_t(out, static_cast<int32_t>(static_cast<uint32_t>(acc >> nbits)));
                acc &= (uint64_t{1} << nbits) - 1;
            }
        }
    }
    if (ok && ferror(in) != 0) {
        QV_RAISE(QV_ERR_ERROR, "Read error while Huffman-coding a file.");
        ok = 0;
    }
    // The last word is filled with zeros at its low end: the six bits 100011 become 0x8C000000.
    // When the codes end on a word boundary nothing is added, unlike in the buffer coder.
    if (ok && nbits != 0)
        ok = qv_write_int32_t(out, static_cast<int32_t>(static_cast<uint32_t>(acc << (32 - nbits))));
    if (fflush(out) != 0 || ferror(out) != 0)
        ok = 0;
    return ok ? 1 : 0;
}

namespace {

// One value of a word stream, or false at its end or at a bit string that is no code.
bool next_stream_value(hufftab_bit_reader *reader, const hufftab *t, int32_t *value)
{
    int b = nextinputbit(reader);
    if (b < 0)
        return false;
    uint64_t v = static_cast<uint64_t>(b);
    uint32_t l = 1;
    // The same walk as in decompress_long_buff_hufftab, with bits drawn from the reader; running
    // out of words inside a code gives false and leaves value untouched.
    while (l <= t->max_length && v < t->firstcode[l]) {
        b = nextinputbit(reader);
        if (b < 0)
            return false;
        v = 2 * v + static_cast<uint64_t>(b);
        l++;
    }
    if (l > t->max_length || v - t->firstcode[l] >= t->numl[l])
        return false;
    *value = t->symbols[t->by_code[l][v - t->firstcode[l]]];
    return true;
}

int decode_stream(FILE *out, FILE *in, const hufftab *table)
{
    if (QV_FAILED(out != nullptr) || QV_FAILED(in != nullptr) || QV_FAILED(table != nullptr))
        return 0;
    hufftab_bit_reader reader;
    init_hufftab_bit_reader(&reader, in);
    int ok = 1;
    int32_t value = 0;
    // Counting up to nb_values keeps the zero fill of the last word from being decoded. A stream
    // that ends early or holds an unknown bit string just ends the loop; the result reports write
    // errors only.
    for (uint32_t j = 0; ok && j < table->nb_values && next_stream_value(&reader, table, &value); j++)
        ok = qv_write_int32_t(out, value);
    if (fflush(out) != 0 || ferror(out) != 0)
        ok = 0;
    return ok ? 1 : 0;
}

}  // namespace

int decompress_hufftab(FILE *out, FILE *in, const hufftab *table)
{
    return decode_stream(out, in, table);
}

// Writes the same stream as compress_hufftab, so either decompressor reads the output of either
// compressor.
int huffman_ulong_file_compress(FILE *out, FILE *in, const hufftab *table)
{
    return compress_hufftab(out, in, table);
}

int huffman_ulong_file_decompress(FILE *out, FILE *in, const hufftab *table)
{
    return decode_stream(out, in, table);
}

// Takes in before out, the reverse of the other file coders. The table is followed by one unbroken
// word stream without chunk lengths, so the output is read by decompress_long_file_hufftab_old and
// not by decompress_long_file_hufftab.
int compress_long_file_hufftab_old(FILE *in, FILE *out)
{
    if (QV_FAILED(out != nullptr) || QV_FAILED(in != nullptr))
        return 0;
    const long start = ftell(in);
    hufftab *table = init_hufftab(HUFFTAB_FILE_CAPACITY);
    if (table == nullptr)
        return 0;
    const int ok = can_go_back(start) && build_hufftab(in, table) && write_hufftab(out, table) &&
                   go_back(in, start) && compress_hufftab(out, in, table);
    rm_hufftab(table);
    return ok ? 1 : 0;
}

int decompress_long_file_hufftab_old(FILE *out, FILE *in)
{
    if (QV_FAILED(out != nullptr) || QV_FAILED(in != nullptr))
        return 0;
    qv_diag_text(QV_DIAG_PROGRESS, "preparing data...\n");
    // Reading the table leaves in at the first word of the codes, where decompress_hufftab takes
    // over.
    hufftab *table = read_hufftab(in);
    if (table == nullptr)
        return 0;
    qv_diag_text(QV_DIAG_PROGRESS, "decompressing data...\n");
    const int ok = decompress_hufftab(out, in, table);
    rm_hufftab(table);
    return ok;
}

// ---------------------------------------------------------------------------------------
// Debugging aids.

void print_heap(FILE *out, const uint64_t *H, uint32_t n)
{
    if (QV_FAILED(out != nullptr) || QV_FAILED(H != nullptr || n == 0))
        return;
    // Entries count from 1, as in assign_codes; H[0] is not part of the heap.
    for (uint32_t i = 1; i <= n; i++)
        fprintf(out, "%d:%d=%d\n", static_cast<int>(i), static_cast<int>(H[i]), static_cast<int>(H[H[i]]));
}

int check_heap(FILE *out, const uint64_t *H, uint32_t n)
{
    if (QV_FAILED(out != nullptr) || QV_FAILED(H != nullptr || n == 0))
        return 0;
    fprintf(out, "check heap\n");
    // Visits only entries that have a left child, so heaps of 0 or 1 entries pass. Equal weights
    // are in order, as sift_heap also leaves them.
    for (uint64_t i = 1; 2 * i <= n; i++) {
        const uint64_t root = H[H[i]];
        const uint64_t left = H[H[2 * i]];
        if (root > left) {
            fprintf(out, "check heap: n=%d i=%d root=%d left=%d\n", static_cast<int>(n), static_cast<int>(i),
                    static_cast<int>(root), static_cast<int>(left));
            QV_RAISE(QV_ERR_ERROR, "Huffman heap out of order.");
            return 0;
        }
        // The last parent may lack a right child when n is even, so its index is tested before it
        // is read.
        if (2 * i + 1 <= n && root > H[H[2 * i + 1]]) {
            fprintf(out, "check heap: n=%d i=%d root=%d right=%d\n", static_cast<int>(n), static_cast<int>(i),
                    static_cast<int>(root), static_cast<int>(H[H[2 * i + 1]]));
            QV_RAISE(QV_ERR_ERROR, "Huffman heap out of order.");
            return 0;
        }
    }
    return 1;
}
