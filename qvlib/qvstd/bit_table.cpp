// d_bits: the bit table, its growth, set operations and binary record.
#include "qvstd/bit_table.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string_io.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"

static const char kRecordName[] = "bit table";

// Constant tables rather than tables every constructor refills: several threads may build
// bit tables at once.
const unsigned char bit_mask[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
const unsigned char bit_mask2[8] = {0x7F, 0xBF, 0xDF, 0xEF, 0xF7, 0xFB, 0xFD, 0xFE};

// The number of one bits of each byte value.
static constexpr std::array<unsigned char, 256> kOnes = [] {
    std::array<unsigned char, 256> ones{};
    for (int value = 0; value < 256; ++value)
        for (int bit = value; bit != 0; bit >>= 1)
            ones[value] += static_cast<unsigned char>(bit & 1);
    return ones;
}();

// A new table of exactly count bytes (at least 1), all 0.
static d_bits *make_d_bits(uint64_t count)
{
    count = std::max<uint64_t>(count, 1);
    if (count > UINT32_MAX)
        return nullptr;
    auto *table = static_cast<d_bits *>(qv_alloc0(sizeof(d_bits)));
    if (table == nullptr)
        return nullptr;
    table->bytes = static_cast<unsigned char *>(qv_alloc0(count));
    if (table->bytes == nullptr) {
        qv_free(table);
        return nullptr;
    }
    table->byte_count = static_cast<uint32_t>(count);
    return table;
}

// Grows to count bytes when that is more. Bytes past the old count are zeroed, also those
// the allocation already held from before set_buff_d_bits lowered the count.
static int grow_to(d_bits *table, uint64_t count)
{
    if (count <= table->byte_count)
        return 1;
    if (count > UINT32_MAX)
        return 0;
    auto *grown = static_cast<unsigned char *>(qv_realloc(table->bytes, count));
    if (grown == nullptr)
        return 0;
    memset(grown + table->byte_count, 0, count - table->byte_count);
    table->bytes = grown;
    table->byte_count = static_cast<uint32_t>(count);
    return 1;
}

d_bits *init_d_bits(uint32_t bits)
{
    return make_d_bits(uint64_t{bits} / 8 + 1);
}

d_bits *copy_d_bits(const d_bits *table)
{
    d_bits *copy = make_d_bits(table->byte_count);
    if (copy == nullptr)
        return nullptr;
    memcpy(copy->bytes, table->bytes, table->byte_count);
    copy->byte_count = table->byte_count;
    return copy;
}

void free_d_bits(d_bits *table)
{
    if (table == nullptr)
        return;
    qv_free(table->bytes);
    qv_free(table);
}

void clear_d_bits(d_bits *table)
{
    memset(table->bytes, 0, table->byte_count);
}

int get_at_d_bits(const d_bits *table, uint32_t bit)
{
    const uint32_t byte = bit / 8;
    if (byte >= table->byte_count)
        return 0;
    return (table->bytes[byte] & bit_mask[bit % 8]) != 0 ? 1 : 0;
}

int set_at_d_bits(d_bits *table, uint32_t bit, int value)
{
    const uint32_t byte = bit / 8;
    if (byte >= table->byte_count && !grow_to(table, 2 * uint64_t{bit} / 8 + 1))
        return 0;
    if (value == 1)
        table->bytes[byte] |= bit_mask[bit % 8];
    else
        table->bytes[byte] &= bit_mask2[bit % 8];
    return 1;
}

unsigned char *get_buff_d_bits(const d_bits *table)
{
    return table->bytes;
}

int adjust_size_d_bits(d_bits *table, uint32_t bits)
{
    return grow_to(table, uint64_t{bits} / 8 + 1);
}

int set_buff_d_bits(d_bits *table, const void *buffer, uint32_t n)
{
    if (!grow_to(table, uint64_t{n} + 1))
        return 0;
    memmove(table->bytes, buffer, n);
    table->byte_count = n;
    return 1;
}

int or_d_bits(d_bits *table, const d_bits *other)
{
    if (other->byte_count > table->byte_count && !grow_to(table, uint64_t{other->byte_count} + 1))
        return 0;
    for (uint32_t i = 0; i < other->byte_count; ++i)
        table->bytes[i] |= other->bytes[i];
    return 1;
}

void and_d_bits(d_bits *table, const d_bits *other)
{
    const uint32_t common = std::min(table->byte_count, other->byte_count);
    for (uint32_t i = 0; i < common; ++i)
        table->bytes[i] &= other->bytes[i];
    if (table->byte_count > common)
        memset(table->bytes + common, 0, table->byte_count - common);
}

uint32_t get_set_bits_d_bits(dl_tab *list, const d_bits *table)
{
    uint32_t found = 0;
    for (uint32_t byte = 0; byte < table->byte_count; ++byte) {
        const unsigned char value = table->bytes[byte];
        if (list == nullptr) {
            found += kOnes[value];
            continue;
        }
        for (uint32_t bit = 0; bit < 8 && value != 0; ++bit) {
            if ((value & bit_mask[bit]) != 0)
                set_at_dl_tab(list, found++, static_cast<int32_t>(8 * byte + bit));
        }
    }
    return found;
}

// ---------------------------------------------------------------------------------------
// Binary record: see the header for the layout.

int write_d_bits(FILE *file, const d_bits *table)
{
    return qv_write_int32_t(file, static_cast<int32_t>(table->byte_count)) &&
           fwrite(table->bytes, 1, table->byte_count, file) == table->byte_count;
}

d_bits *read_d_bits(FILE *file)
{
    int32_t count = 0;
    if (!qv_try_read_int32_t(file, &count)) {
        QV_RAISE(QV_ERR_ERROR, "Truncated %s: the stream ends inside its byte count", kRecordName);
        return nullptr;
    }
    if (count < 0) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt %s: %d bytes", kRecordName, count);
        return nullptr;
    }
    const uint32_t n = static_cast<uint32_t>(count);
    if (!qv_check_remaining_bytes(file, n, kRecordName))
        return nullptr;
    d_bits *table = make_d_bits(uint64_t{n} + 1);
    if (table == nullptr)
        return nullptr;
    if (fread(table->bytes, 1, n, file) != n) {
        QV_RAISE(QV_ERR_ERROR, "Truncated %s: the stream ends inside its %u bytes", kRecordName, n);
        free_d_bits(table);
        return nullptr;
    }
    return table;
}
