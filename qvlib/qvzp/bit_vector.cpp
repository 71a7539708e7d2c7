// bit_vector: growth, the binary form, the memory image, printing and stdio bit streams.
// The bit reader is inline in the header because every decoder calls it per bit.
#include "qvzp/bit_vector.h"

#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string_io.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_diag.h"

namespace {

// Size after growth for a write at byte index byte: 1.3 × the old size when that is more
// than needed (compared as floating-point numbers), else exactly what is needed.
uint32_t grown_size(uint32_t byte_size, uint32_t byte)
{
    // The byte at index byte must fit, hence one more than the index.
    const uint32_t needed = byte + 1;
    const double grown = byte_size * 1.3;
    // Size 10 and byte 10 need 11 and grow to 13, which leaves room for later writes. Size 2 and
    // byte 2 need 3 while 1.3 times the size is only 2.6, so 3 is returned. The cap is there
    // because converting a double beyond the uint32_t range is undefined.
    if (grown > needed)
        return grown >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(grown);
    return needed;
}

}  // namespace

// ---------------------------------------------------------------- life cycle

bit_vector *init_bit_vector(uint32_t bits)
{
    auto *bv = static_cast<bit_vector *>(qv_alloc0(sizeof(bit_vector)));
    if (bv == nullptr)
        return nullptr;
    // The extra byte means there is always a buffer, even for 0 bits; 16 bits give 3 bytes.
    bv->byte_size = bits / 8 + 1;
    bv->bytes = static_cast<unsigned char *>(qv_alloc0(bv->byte_size));
    if (bv->bytes == nullptr) {
        qv_free(bv);
        return nullptr;
    }
    return bv;
}

bit_vector *init_from_array_bit_vector(unsigned char *bytes, uint32_t size)
{
    auto *bv = static_cast<bit_vector *>(qv_alloc0(sizeof(bit_vector)));
    if (bv == nullptr)
        return nullptr;
    // The bit length stays 0 from the zeroed allocation, although bit_at_bv can already read the
    // caller's bits, since it tests only the byte size.
    bv->bytes = bytes;
    bv->byte_size = size;
    return bv;
}

void clear_bit_vector(bit_vector *bv)
{
    if (bv->bytes != nullptr)
        std::memset(bv->bytes, 0, bv->byte_size);
    bv->bit_length = 0;
}

void free_bit_vector(bit_vector *bv)
{
    if (bv == nullptr)
        return;
    qv_free(bv->bytes);
    qv_free(bv);
}

void free_without_array_bit_vector(bit_vector *bv)
{
    qv_free(bv);
}

uint32_t byte_size_bit_vector(const bit_vector *bv)
{
    return bv->byte_size;
}

unsigned char *get_buff_bit_vector(const bit_vector *bv)
{
    return bv->bytes;
}

int assert_struct_bit_vector(const bit_vector *)
{
    // Nothing is examined; the answer is the same for any vector.
    return 1;
}

// ---------------------------------------------------------------- bits and sizes

int set_bit_at_bv(bit_vector *bv, uint32_t position, int32_t value)
{
    // Position 13 falls in byte 1 with mask 0x80 >> 5, that is 0x04.
    const uint32_t byte = position >> 3;
    // Growth comes before any change to bits or length, so a failure leaves the vector as it was.
    if (byte >= bv->byte_size && !adjust_size_bv(bv, grown_size(bv->byte_size, byte)))
        return 0;
    const auto mask = static_cast<unsigned char>(0x80u >> (position & 7));
    // Only the low byte of value counts: 256 clears the bit, although it is not 0.
    if ((value & 0xFF) != 0)
        bv->bytes[byte] |= mask;
    else
        bv->bytes[byte] &= static_cast<unsigned char>(~mask);
    // Clearing a bit raises the length just as setting one does, so trailing zero bits of a code
    // are counted. Rewriting an earlier position leaves the length alone.
    if (bv->bit_length < position + 1)
        bv->bit_length = position + 1;
    return 1;
}

int adjust_size_bv(bit_vector *bv, uint32_t size)
{
    // A smaller size must stop here, because the length given to memset below would wrap around to
    // a huge value.
    if (size < bv->byte_size) {
        QV_RAISE(QV_ERR_ERROR, "the new size %d is smaller than the original size %d", static_cast<int>(size),
                 static_cast<int>(bv->byte_size));
        return 0;
    }
    // Reached with 0 only when the vector is already empty. A reallocation to zero bytes may give
    // null, which would look like a failure.
    if (size == 0)
        return 1;
    auto *bytes = static_cast<unsigned char *>(qv_realloc(bv->bytes, size));
    if (bytes == nullptr)
        return 0;   // the old buffer is still ours
    // Reallocated memory has no defined content past the old bytes. Zeroing it makes positions
    // that a writer skipped read as 0.
    std::memset(bytes + bv->byte_size, 0, size - bv->byte_size);
    bv->bytes = bytes;
    bv->byte_size = size;
    return 1;
}

int cut_size_bv(bit_vector *bv, uint32_t size)
{
    if (size >= bv->byte_size)
        return 1;
    // The copy is complete before the old buffer is freed, so a failed allocation changes nothing.
    // Size 0 leaves a null buffer with byte size 0, a state the writers and printers accept.
    unsigned char *bytes = nullptr;
    if (size > 0) {
        bytes = static_cast<unsigned char *>(qv_alloc(size));
        if (bytes == nullptr)
            return 0;
        std::memcpy(bytes, bv->bytes, size);
    }
    qv_free(bv->bytes);
    bv->bytes = bytes;
    bv->byte_size = size;
    return 1;
}

// ---------------------------------------------------------------- binary form
// Layout (little-endian):
//   int32   bit length
//   int32   byte size
//   byte size × byte

int write_bit_vector(FILE *file, const bit_vector *bv)
{
    // The sizes go first so that the reader can check and allocate before it takes the bytes.
    if (!qv_write_int32_t(file, static_cast<int32_t>(bv->bit_length)) ||
        !qv_write_int32_t(file, static_cast<int32_t>(bv->byte_size)))
        return 0;
    // An empty vector is finished after its header, and its buffer may be null.
    if (bv->byte_size == 0)
        return 1;
    return fwrite(bv->bytes, 1, bv->byte_size, file) == bv->byte_size ? 1 : 0;
}

bit_vector *read_bit_vector(FILE *file)
{
    int32_t bit_length;
    int32_t byte_size;
    if (!qv_try_read_int32_t(file, &bit_length) || !qv_try_read_int32_t(file, &byte_size)) {
        QV_RAISE(QV_ERR_ERROR, "Truncated bit vector: the header is cut short");
        return nullptr;
    }
    // The sizes are stored as signed numbers; casting back restores the unsigned value that
    // write_bit_vector cast.
    const auto size = static_cast<uint32_t>(byte_size);
    // The size comes from the file: check it against what is left before allocating.
    if (!qv_check_remaining_bytes(file, size, "bit vector"))
        return nullptr;
    auto *bv = static_cast<bit_vector *>(qv_alloc0(sizeof(bit_vector)));
    if (bv == nullptr)
        return nullptr;
    bv->bit_length = static_cast<uint32_t>(bit_length);
    // For size 0 the zeroed record already holds a null buffer and byte size 0.
    if (size > 0) {
        bv->bytes = static_cast<unsigned char *>(qv_alloc(size));
        if (bv->bytes == nullptr) {
            qv_free(bv);
            return nullptr;
        }
        bv->byte_size = size;
        const size_t got = fread(bv->bytes, 1, size, file);
        if (got != size) {
            QV_RAISE(QV_ERR_ERROR, "Truncated bit vector: %u bytes announced, %u read", size, static_cast<uint32_t>(got));
            free_bit_vector(bv);
            return nullptr;
        }
    }
    return bv;
}

// ---------------------------------------------------------------- memory image

// The one pointer field of the image and the bytes it names; the size counter, both
// writers and the relocator walk this list.
static const image_field<bit_vector> kImageFields[] = {
    image_array<bit_vector>(offsetof(bit_vector, bytes), [](const bit_vector *bv) { return uint64_t{bv->byte_size}; }),
};

// The two sizes.
static void fill_image_record(bit_vector *record, const bit_vector *bv)
{
    // The buffer pointer is left out on purpose: kImageFields describes it, and its value in the
    // image is a place, not this process's address.
    record->bit_length = bv->bit_length;
    record->byte_size = bv->byte_size;
}

uint64_t mem_bit_vector(const bit_vector *bv)
{
    return mem_image_fields(bv, kImageFields);
}

uint64_t serialize_bit_vector(void *dest, const bit_vector *bv)
{
    return serialize_image_fields(dest, bv, kImageFields, {fill_image_record});
}

uint64_t serialize_to_file_bit_vector(FILE *file, const bit_vector *bv)
{
    return serialize_to_file_image_fields(file, bv, kImageFields, {fill_image_record});
}

bit_vector *offset_pointers_bit_vector_with_plmr(const bit_vector *image, const image_extent *extent, plmr *pool)
{
    // The relocated fields land in a local copy, so the image itself is not modified.
    bit_vector record;
    if (!relocate_image_record(extent, image, &record, nullptr, kImageFields))
        return nullptr;
    // Readers stop at bit_length, and walks of the whole buffer at byte_size: both must lie in
    // bytes that are there.
    if (record.bit_length > uint64_t{record.byte_size} * 8 || (record.bytes == nullptr && record.byte_size > 0)) {
        // Three bytes allow a bit length up to 24, so 25 ends here. The product is taken in 64
        // bits because 0x20000000 bytes hold 2^32 bits, which would wrap to 0 in 32.
        image_corrupt(extent);
        return nullptr;
    }
    // Allocated only after the checks have passed, so a refused image leaves nothing to free.
    auto *bv = static_cast<bit_vector *>(pool != nullptr ? plmr_alloc(pool, sizeof(bit_vector))
                                                         : qv_alloc(sizeof(bit_vector)));
    if (bv == nullptr)
        return nullptr;
    bv->bit_length = record.bit_length;
    bv->byte_size = record.byte_size;
    bv->bytes = record.bytes;
    return bv;
}

bit_vector *offset_pointers_bit_vector(const bit_vector *image, const image_extent *extent)
{
    return offset_pointers_bit_vector_with_plmr(image, extent, nullptr);
}

// ---------------------------------------------------------------- printing

void display_bit_char(FILE *file, unsigned char byte)
{
    // The counter must be signed: the loop ends when it reaches -1.
    for (int i = 7; i >= 0; i--)
        fputc((byte >> i) & 1 ? '1' : '0', file);
    fputc('\n', file);
}

void display_bit_char_std(unsigned char byte)
{
    display_bit_char(qv_diag_stream(QV_DIAG_OUTPUT), byte);
}

void display_bit_long(FILE *file, uint32_t word)
{
    for (int i = 31; i >= 0; i--)
        fprintf(file, "%d ", static_cast<int>((word >> i) & 1));
    fputc('\n', file);
}

void display_bit_long_std(uint32_t word)
{
    display_bit_long(qv_diag_stream(QV_DIAG_OUTPUT), word);
}

void display_len_bit_long(FILE *file, uint32_t word, uint32_t n)
{
    // Shifting a 32-bit word by 32 or more is undefined, so larger requests are cut to the whole
    // word.
    if (n > 32)
        n = 32;
    // Running from n to 1 and using i - 1 keeps the unsigned counter from wrapping below 0. Word 6
    // with n = 3 prints 110.
    for (uint32_t i = n; i > 0; i--)
        fputc((word >> (i - 1)) & 1 ? '1' : '0', file);
}

// Bytes from first down to 0, never past the buffer.
static void display_bytes_down(FILE *file, const bit_vector *bv, uint32_t first)
{
    if (bv->byte_size > 0 && bv->bytes != nullptr) {
        // The bit length may reach past the buffer, for example after cut_size_bv, which keeps the
        // length while dropping bytes.
        if (first >= bv->byte_size)
            first = bv->byte_size - 1;
        for (uint32_t i = first + 1; i > 0; i--) {
            display_bit_char(file, bv->bytes[i - 1]);
            fputc(' ', file);
        }
    }
    fputc('\n', file);
}

void display_bv(FILE *file, const bit_vector *bv)
{
    // Must come before the subtraction below, which would wrap for a length of 0. A length of 16
    // starts at byte 1, and 17 at byte 2.
    if (bv->bit_length == 0) {
        fputc('\n', file);
        return;
    }
    display_bytes_down(file, bv, (bv->bit_length - 1) / 8);
}

void display_bv_with_length(FILE *file, const bit_vector *bv, uint32_t bits)
{
    if (bv->bit_length == 0) {
        fputc('\n', file);
        return;
    }
    const uint32_t last = (bv->bit_length - 1) / 8;
    // With bit length 20 the last byte is 2: bits = 8 starts at byte 1, while bits = 100 falls
    // back to byte 2.
    display_bytes_down(file, bv, bits / 8 <= last ? bits / 8 : last);
}

void display_from_bit_length_bv(FILE *file, const bit_vector *bv, uint32_t start, uint32_t count)
{
    // Going through bit_at_bv makes positions beyond the buffer print as 0.
    for (uint32_t i = 0; i < count; i++)
        fputc(bit_at_bv(bv, start + i) ? '1' : '0', file);
    fputc('\n', file);
}

void display_with_bit_length_bv(FILE *file, const bit_vector *bv, uint32_t count)
{
    display_from_bit_length_bv(file, bv, 0, count);
}

void display_from_bit_length_bv_std(const bit_vector *bv, uint32_t start, uint32_t count)
{
    display_from_bit_length_bv(qv_diag_stream(QV_DIAG_OUTPUT), bv, start, count);
}

// ---------------------------------------------------------------- bit streams

int fput_bit_long(FILE *file, unsigned char *pending, uint32_t *count, uint32_t value, uint32_t n)
{
    // With 8 bits pending the mask below would be 0 and the next bit would be lost, so the full
    // byte must go out first.
    if (*count >= 8) {
        if (fputc(*pending, file) == EOF)
            return 0;
        *pending = 0;
        *count = 0;
    }
    if (n > 32)
        n = 32;
    // With 6 bits pending, value 5 and n = 3 put 1 and 0 at masks 0x02 and 0x01, write the byte,
    // then put the last 1 at 0x80 of a new byte and leave the count at 1.
    for (uint32_t i = n; i > 0; i--) {
        const auto mask = static_cast<unsigned char>(0x80u >> *count);
        if ((value >> (i - 1)) & 1)
            *pending |= mask;
        else
            *pending &= static_cast<unsigned char>(~mask);
        if (++*count == 8) {
            // A failed write returns with the byte still pending and the count at 8, so the check
            // on entry tries it again in a later call. The remaining bits of value are not taken.
            if (fputc(*pending, file) == EOF)
                return 0;
            *pending = 0;
            *count = 0;
        }
    }
    return 1;
}

int nextbit_file(FILE *file, unsigned char *current, uint32_t *index)
{
    *index &= 7;
    // Index 0 means the previous byte is used up. End of file yields endless 0 bits and no error,
    // so the caller must know from elsewhere how many bits to read.
    if (*index == 0) {
        const int c = fgetc(file);
        *current = c == EOF ? 0 : static_cast<unsigned char>(c);
    }
    // Index 3 reads the bit at 0x10.
    const int bit = (*current >> (7 - *index)) & 1;
    *index = (*index + 1) & 7;
    return bit;
}

// ---------------------------------------------------------------- retired operations

int old_bit_at_char(unsigned char, uint32_t)
{
    return 0;
}

int old_bit_at_long(uint32_t, uint32_t)
{
    return 0;
}

void old_set_bit_at_long(uint32_t *word, uint32_t n, int32_t value)
{
    // From n = 8 on the mask is 0 and the word stays unchanged, so only its low byte can be
    // altered. The test for 32 avoids an undefined shift.
    const uint32_t mask = n < 32 ? 0x80u >> n : 0;
    if ((value & 0xFF) != 0)
        *word |= mask;
    else
        *word &= ~mask;
}

void old_set_bit_at_char(char *byte, uint32_t n, int32_t value)
{
    // Keeps both shifts below within the width of 32 bits.
    n &= 31;
    // Plain char may be signed or unsigned depending on the platform; the cast fixes sign
    // extension, so 0x80 widens to -128 everywhere.
    const int32_t widened = static_cast<signed char>(*byte);
    // The left shift is done unsigned so that a negative byte can be shifted, and the right shift
    // is done signed. Byte 1 with n = 2 and value 8 gives 4 | 8 = 12, then 12 >> 2 = 3.
    const auto shifted = static_cast<int32_t>(static_cast<uint32_t>(widened) << n | static_cast<uint32_t>(value & 0xFF));
    *byte = static_cast<char>(shifted >> n);
}
