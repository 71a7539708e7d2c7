// Bit vectors: growth on write, sizes, the binary form (golden bytes, round trip, every
// truncation), the memory image mapped read-only elsewhere and relocated, printing, and the
// stdio bit streams.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <vector>

#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvtest/qv_test_support.h"
#include "qvzp/bit_vector.h"

namespace {

std::string bits_of(const bit_vector *bv, uint32_t count)
{
    // Position 0 comes first in the string. The count may exceed the buffer, because positions
    // past it read as zero.
    std::string out;
    for (uint32_t i = 0; i < count; i++)
        out += bit_at_bv(bv, i) ? '1' : '0';
    return out;
}

void set_bits(bit_vector *bv, uint32_t position, const std::string &bits)
{
    // Zeros in the string are written too, so they overwrite old bits and raise the bit length
    // just as ones do. The function returns void because ASSERT macros need that.
    for (size_t i = 0; i < bits.size(); i++)
        ASSERT_EQ(set_bit_at_bv(bv, position + static_cast<uint32_t>(i), bits[i] == '1'), 1);
}

// Everything a function prints to a stream.
template <class Print> std::string printed(Print print)
{
    return qv_test::bytes_written_by(print);
}

TEST(BitVector, GrowsOnWriteByThirtyPercentOrExactlyWhatIsNeeded)
{
    const struct {
        uint32_t initial_bits;   // init_bit_vector argument
        uint32_t position;       // written
        uint32_t byte_size;      // after
    } cases[] = {
        {0, 0, 1},        // a new vector of 0 bits has 1 byte
        {0, 7, 1},
        {0, 8, 2},        // 1 × 1.3 truncates to 1: position / 8 + 1 wins
        {792, 800, 130},  // 100 bytes written at 800 grow to 130
        {792, 2000, 251}, // past 1.3 × size: exactly what is needed
        {80, 88, 14},     // 11 × 1.3 = 14.3 > 12: 14
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.position);
        bit_vector *bv = init_bit_vector(c.initial_bits);
        // A size that is a multiple of 8 still gets one byte more: 80 bits give 11 bytes, not 10,
        // and 792 give 100. Position 88 is therefore the first one outside the 11 bytes.
        ASSERT_EQ(byte_size_bit_vector(bv), c.initial_bits / 8 + 1);
        ASSERT_EQ(set_bit_at_bv(bv, c.position, 1), 1);
        EXPECT_EQ(byte_size_bit_vector(bv), c.byte_size);
        // The bit length follows the highest position written, not the room allocated: after
        // writing position 800 it is 801, though 130 bytes hold 1040 bits.
        EXPECT_EQ(bv->bit_length, c.position + 1);
        EXPECT_EQ(bit_at_bv(bv, c.position), 1);
        // The grown tail is zero.
        for (uint32_t p = 0; p < c.byte_size * 8; p++) {
            if (p != c.position) {
                ASSERT_EQ(bit_at_bv(bv, p), 0) << p;
            }
        }
        free_bit_vector(bv);
    }
}

TEST(BitVector, ClearingAHighBitGrowsAndRaisesTheLengthLikeSetting)
{
    bit_vector *bv = init_bit_vector(0);
    set_bits(bv, 0, "101");
    EXPECT_EQ(bv->bit_length, 3u);
    ASSERT_EQ(set_bit_at_bv(bv, 100, 0), 1);
    EXPECT_EQ(bv->bit_length, 101u);
    // 100 / 8 + 1 = 13 bytes are needed, far more than 1.3 times the single byte there was.
    EXPECT_EQ(byte_size_bit_vector(bv), 13u);
    EXPECT_EQ(bits_of(bv, 4), "1010");
    // Only the low byte of the value counts.
    ASSERT_EQ(set_bit_at_bv(bv, 1, 0x100), 1);
    EXPECT_EQ(bit_at_bv(bv, 1), 0);
    // Position 0 is the high bit of byte 0.
    EXPECT_EQ(get_buff_bit_vector(bv)[0], 0xA0);
    // Clearing zeroes the bits and the length but keeps the 13 bytes, so the vector can be filled
    // again without growing.
    clear_bit_vector(bv);
    EXPECT_EQ(bv->bit_length, 0u);
    EXPECT_EQ(byte_size_bit_vector(bv), 13u);
    EXPECT_EQ(bits_of(bv, 104), std::string(104, '0'));
    free_bit_vector(bv);
}

TEST(BitVector, ReadsPastTheBufferAsZero)
{
    unsigned char bytes[2] = {0xFF, 0xFF};
    // Wrapping an array leaves the bit length at 0, yet its bits can be read: reads are bounded by
    // the byte size, not by the bit length.
    bit_vector *bv = init_from_array_bit_vector(bytes, 2);
    EXPECT_EQ(bv->bit_length, 0u);
    EXPECT_EQ(bits_of(bv, 20), "11111111111111110000");
    EXPECT_EQ(bit_at_bv(bv, UINT32_MAX), 0);
    // The bytes live on the stack, so only the vector around them may be freed.
    free_without_array_bit_vector(bv);
}

TEST(BitVector, AdjustAndCutSizes)
{
    // The recorder has to exist before the call that raises the error, as the checks below read
    // what it collected.
    qv_test::ErrorRecorder errors;
    bit_vector *bv = init_bit_vector(15);   // 2 bytes
    set_bits(bv, 0, "1100000011");
    EXPECT_EQ(adjust_size_bv(bv, 5), 1);
    EXPECT_EQ(byte_size_bit_vector(bv), 5u);
    EXPECT_EQ(bits_of(bv, 40), "1100000011" + std::string(30, '0'));

    // This function only enlarges: a smaller size returns 0, raises one error and leaves the
    // vector as it was. Shrinking is the job of cut_size_bv.
    EXPECT_EQ(adjust_size_bv(bv, 3), 0);
    ASSERT_EQ(qv_test::ErrorRecorder::raised().size(), 1u);
    EXPECT_EQ(qv_test::ErrorRecorder::raised()[0].code, 0u);
    EXPECT_EQ(qv_test::ErrorRecorder::raised()[0].text, "the new size 3 is smaller than the original size 5");
    EXPECT_EQ(byte_size_bit_vector(bv), 5u);

    for (uint32_t size : {5u, 9u}) {   // at or above the size: nothing
        EXPECT_EQ(cut_size_bv(bv, size), 1);
        EXPECT_EQ(byte_size_bit_vector(bv), 5u);
    }
    // Cutting to one byte drops positions 8 and 9, both ones, so the ten bits 1100000011 now read
    // 1100000000.
    EXPECT_EQ(cut_size_bv(bv, 1), 1);
    EXPECT_EQ(byte_size_bit_vector(bv), 1u);
    EXPECT_EQ(bv->bit_length, 10u);   // kept, though it now reaches past the buffer
    EXPECT_EQ(bits_of(bv, 10), "1100000000");
    EXPECT_EQ(printed([&](FILE *f) { display_bv(f, bv); }), "11000000\n \n");   // never past the buffer
    EXPECT_EQ(cut_size_bv(bv, 0), 1);
    EXPECT_EQ(bits_of(bv, 8), "00000000");
    EXPECT_EQ(set_bit_at_bv(bv, 3, 1), 1);   // grows again from nothing
    EXPECT_EQ(bits_of(bv, 8), "00010000");
    free_bit_vector(bv);
}

// ---------------------------------------------------------------- binary form

TEST(BitVectorFile, GoldenBytesAndRoundTrip)
{
    bit_vector *bv = init_bit_vector(20);   // 3 bytes
    set_bits(bv, 0, "10100000111");
    FILE *f = tmpfile();
    ASSERT_EQ(write_bit_vector(f, bv), 1);
    const std::string bytes = qv_test::bytes_of_stream(f);
    // Two little-endian 32-bit fields come first, bit length 11 and byte size 3, then the buffer:
    // 10100000 is 0xA0 and 111 padded with zeros is 0xE0. The explicit length 11 is needed because
    // the literal contains zero bytes.
    EXPECT_EQ(bytes, std::string("\x0B\0\0\0\x03\0\0\0\xA0\xE0\x00", 11));
    rewind(f);
    bit_vector *back = read_bit_vector(f);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->bit_length, 11u);
    EXPECT_EQ(back->byte_size, 3u);
    EXPECT_EQ(std::memcmp(back->bytes, bv->bytes, 3), 0);
    fclose(f);
    free_bit_vector(back);
    free_bit_vector(bv);
}

TEST(BitVectorFile, EveryTruncationGivesACleanError)
{
    bit_vector *bv = init_bit_vector(40);
    set_bits(bv, 3, "1011");
    FILE *whole = tmpfile();
    write_bit_vector(whole, bv);
    const long size = ftell(whole);
    std::string bytes(static_cast<size_t>(size), '\0');
    rewind(whole);
    ASSERT_EQ(fread(bytes.data(), 1, bytes.size(), whole), bytes.size());
    fclose(whole);
    // The vector has 40 / 8 + 1 = 6 bytes, so the file has 4 + 4 + 6 = 14 and the cuts run from 0
    // to 13. Cuts up to 7 end inside the two leading fields and the others inside the buffer; the
    // full length is left out because it would succeed.
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        SCOPED_TRACE(cut);
        qv_test::ErrorRecorder errors;
        FILE *f = qv_test::stream_of(bytes.substr(0, cut));
        EXPECT_EQ(read_bit_vector(f), nullptr);
        ASSERT_EQ(qv_test::ErrorRecorder::raised().size(), 1u);
        // rfind with start 0 can match only at the beginning, so this is a prefix test and the
        // rest of the message may vary.
        EXPECT_EQ(qv_test::ErrorRecorder::raised()[0].text.rfind("Truncated bit vector", 0), 0u);
        fclose(f);
    }
    free_bit_vector(bv);
}

TEST(BitVectorFile, AHugeAnnouncedSizeIsRefusedBeforeAllocating)
{
    qv_test::ErrorRecorder errors;
    // The header announces 0x7FFFFFFF = 2147483647 buffer bytes, but a single byte follows it.
    FILE *f = qv_test::stream_of(std::string("\0\0\0\0\xFF\xFF\xFF\x7F\x01", 9));
    EXPECT_EQ(read_bit_vector(f), nullptr);
    ASSERT_EQ(qv_test::ErrorRecorder::raised().size(), 1u);
    EXPECT_EQ(qv_test::ErrorRecorder::raised()[0].text.rfind("Truncated bit vector", 0), 0u);
    fclose(f);
}

TEST(BitVectorFile, ReadingSurvivesEveryAllocationFailure)
{
    bit_vector *bv = init_bit_vector(30);
    set_bits(bv, 0, "111");
    FILE *f = tmpfile();
    write_bit_vector(f, bv);
    // Each pass makes a later allocation fail, until nth exceeds the number that the reader
    // performs. That pass must succeed and ends the loop, so the test adapts if the reader
    // allocates more or less.
    for (uint64_t nth = 1;; nth++) {
        rewind(f);
        bit_vector *back;
        bool failed;
        {
            // The block confines the forced failure to the read, so the assertions below can
            // allocate normally. The outcome must be copied out before fail is destroyed.
            qv_test::FailNthAllocation fail(nth);
            back = read_bit_vector(f);
            failed = fail.failed();
        }
        if (!failed) {
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(bits_of(back, 4), "1110");
            free_bit_vector(back);
            break;
        }
        EXPECT_EQ(back, nullptr);
    }
    fclose(f);
    free_bit_vector(bv);
}

// ---------------------------------------------------------------- memory image

TEST(BitVectorImage, MappedReadOnlyElsewhereAnswersLikeTheSource)
{
    qv_test::ScratchDir dir;
    bit_vector *bv = init_bit_vector(100);
    set_bits(bv, 0, "1101");
    set_bits(bv, 61, "10000000011");
    EXPECT_EQ(mem_bit_vector(bv), 24u + 16u);   // 13 bytes padded to 16

    // Behind an 8-byte lead-in, so file offsets and image places differ.
    const std::string path = dir.at("bv.img");
    FILE *f = fopen(path.c_str(), "w+b");
    ASSERT_EQ(fwrite("LEAD-IN!", 1, 8, f), 8u);
    EXPECT_EQ(serialize_to_file_bit_vector(f, bv), mem_bit_vector(bv));
    fclose(f);

    uint64_t length = 0;
    void *mapped = get_mmap_file(path.c_str(), &length);   // read-only
    ASSERT_NE(mapped, nullptr);
    ASSERT_EQ(length, 8 + mem_bit_vector(bv));
    // The lead-in is 8 bytes and a mapping starts on a page boundary, so the record stays aligned
    // for its 8-byte pointer. A lead-in of another length could break that.
    const auto *image = reinterpret_cast<const bit_vector *>(static_cast<char *>(mapped) + 8);
    // The old base is null and the new one is the mapping, so offsets counted from the start of
    // the file become addresses. The buffer at offset 8 + 24 = 32 is expected at mapped + 32.
    const image_extent extent = qv_test::extent_between(nullptr, mapped, length);
    plmr *pool = init_plmr(1024);
    for (plmr *where : {static_cast<plmr *>(nullptr), pool}) {
        // The mapping cannot be written, so the adjusted record has to be a separate one, while
        // its bytes still point into the mapping. It comes from the pool if one is given.
        bit_vector *relocated = offset_pointers_bit_vector_with_plmr(image, &extent, where);
        ASSERT_NE(relocated, nullptr);
        EXPECT_EQ(relocated->bit_length, bv->bit_length);
        EXPECT_EQ(relocated->byte_size, bv->byte_size);
        EXPECT_EQ(relocated->bytes, static_cast<unsigned char *>(mapped) + 8 + 24);
        EXPECT_EQ(bits_of(relocated, 104), bits_of(bv, 104));
        // Without a pool the caller frees the record, but not the bytes, which belong to the
        // mapping. Records from the pool go with free_plmr.
        if (where == nullptr)
            free_without_array_bit_vector(relocated);
    }
    free_plmr(pool);
    // Unmapping comes last because both relocated vectors read their bits from the mapping.
    munmap(mapped, length);
    free_bit_vector(bv);
}

TEST(BitVectorImage, SerializedInMemoryMovesAndRelocatesBothWays)
{
    bit_vector *bv = init_bit_vector(17);
    set_bits(bv, 2, "1110001");
    const uint64_t size = mem_bit_vector(bv);
    // 64-bit elements give the image the alignment its record needs. The size is 24 + 8 = 32, as
    // the 3 buffer bytes are padded to 8, and the 0xAA fill makes any padding left unwritten show
    // up.
    std::vector<uint64_t> first(size / 8 + 1, 0xAAAAAAAAAAAAAAAAull), second(size / 8 + 1);
    EXPECT_EQ(serialize_bit_vector(first.data(), bv), size);
    // Padding of the record and of the buffer is zero, whatever was there before.
    const auto *raw = reinterpret_cast<const unsigned char *>(first.data());
    // Bytes 4 to 7 and 20 to 23 are gaps inside the 24-byte record. The buffer fills 24 to 26, so
    // 27 to 31 are its padding.
    for (size_t i : {4u, 5u, 6u, 7u, 20u, 21u, 22u, 23u, 27u, 28u, 29u, 30u, 31u})
        EXPECT_EQ(raw[i], 0) << i;
    // The plain copy still carries a pointer meant for the first block; the relocation below
    // shifts it by the distance between the two bases.
    std::memcpy(second.data(), first.data(), size);
    const image_extent extent = qv_test::extent_between(first.data(), second.data(), size);
    bit_vector *relocated = offset_pointers_bit_vector(reinterpret_cast<bit_vector *>(second.data()), &extent);
    // Wiping the source before the comparison exposes a stale pointer, which would then read
    // zeros.
    std::fill(first.begin(), first.end(), 0);   // the relocated vector must not look back here
    EXPECT_EQ(bits_of(relocated, 24), bits_of(bv, 24));
    free_without_array_bit_vector(relocated);
    free_bit_vector(bv);
}

// A buffer size without a place for the buffer is refused, whatever the bit length says: the
// records built over a vector walk its whole buffer.
TEST(BitVectorImage, ASizeWithoutItsBytesIsRefused)
{
    bit_vector *bv = init_bit_vector(17);
    set_bits(bv, 2, "1110001");
    const uint64_t size = mem_bit_vector(bv);
    for (const uint32_t bit_length : {0u, 9u}) {
        SCOPED_TRACE(bit_length);
        // The image is rebuilt on each pass because the record is altered in place below.
        std::vector<uint64_t> image(size / 8 + 1, 0);
        ASSERT_EQ(serialize_bit_vector(image.data(), bv), size);
        auto *record = reinterpret_cast<bit_vector *>(image.data());
        record->bit_length = bit_length;
        record->bytes = nullptr;
        // Both bases are the same, so nothing has to move and the refusal can come only from the
        // null buffer beside a byte size of 3.
        const image_extent extent = qv_test::extent_between(image.data(), image.data(), size);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(offset_pointers_bit_vector(record, &extent), nullptr);
        EXPECT_EQ(qv_test::ErrorRecorder::raised().size(), 1u);
    }
    free_bit_vector(bv);
}

// ---------------------------------------------------------------- printing

TEST(BitVectorDisplay, PrintsBitsInTheirDocumentedShapes)
{
    bit_vector *bv = init_bit_vector(31);   // 4 bytes
    set_bits(bv, 0, "10000001");
    set_bits(bv, 8, "011");                 // bit length 11: bytes 1 and 0
    EXPECT_EQ(printed([](FILE *f) { display_bit_char(f, 0xA5); }), "10100101\n");
    // Each of the 32 bits is followed by a space, highest first: a one, thirty zeros, and the
    // final one appended in the comparison.
    std::string word = "1 ";
    for (int i = 0; i < 30; i++)
        word += "0 ";
    EXPECT_EQ(printed([](FILE *f) { display_bit_long(f, 0x80000001u); }), word + "1 \n");
    EXPECT_EQ(printed([](FILE *f) { display_len_bit_long(f, 0xB, 5); }), "01011");
    EXPECT_EQ(printed([](FILE *f) { display_len_bit_long(f, 0xB, 0); }), "");
    // Bytes are printed from the last used one down to byte 0, while the bits within a byte keep
    // their order. Bits 8 to 10 are 011, so byte 1 shows as 01100000 and comes first.
    EXPECT_EQ(printed([&](FILE *f) { display_bv(f, bv); }), "01100000\n 10000001\n \n");
    EXPECT_EQ(printed([&](FILE *f) { display_bv_with_length(f, bv, 3); }), "10000001\n \n");
    // A length of 30 would reach all 4 bytes, but the output stops at the 2 bytes that the bit
    // length of 11 covers.
    EXPECT_EQ(printed([&](FILE *f) { display_bv_with_length(f, bv, 30); }), "01100000\n 10000001\n \n");
    // Here the bits run in position order without spaces, and position 11, just past the bit
    // length, prints as 0.
    EXPECT_EQ(printed([&](FILE *f) { display_with_bit_length_bv(f, bv, 12); }), "100000010110\n");
    // Four bits from position 7 cross a byte boundary: the last 1 of byte 0, then 011 from byte 1.
    EXPECT_EQ(printed([&](FILE *f) { display_from_bit_length_bv(f, bv, 7, 4); }), "1011\n");
    clear_bit_vector(bv);
    EXPECT_EQ(printed([&](FILE *f) { display_bv(f, bv); }), "\n");
    free_bit_vector(bv);
}

// ---------------------------------------------------------------- bit streams

TEST(BitStream, PendingByteFillsFromTheTopAndFlushesWhenFull)
{
    FILE *f = tmpfile();
    unsigned char pending = 0;
    uint32_t count = 0;
    EXPECT_EQ(fput_bit_long(f, &pending, &count, 0xFFFF, 0), 1);   // nothing
    EXPECT_EQ(ftell(f), 0);
    EXPECT_EQ(count, 0u);
    fput_bit_long(f, &pending, &count, 0b101, 3);
    fput_bit_long(f, &pending, &count, 0b011, 3);
    EXPECT_EQ(ftell(f), 0);
    fput_bit_long(f, &pending, &count, 0b10, 2);   // 3 + 3 + 2: exactly one byte
    EXPECT_EQ(ftell(f), 1);
    EXPECT_EQ(count, 0u);
    // The 20 bits are 0001 0010 0011 0100 0101: 0x12 and 0x34 are written out and 0101 waits in
    // the top half of the pending byte.
    fput_bit_long(f, &pending, &count, 0x12345, 20);   // two bytes and four pending bits
    EXPECT_EQ(ftell(f), 3);
    EXPECT_EQ(count, 4u);
    // A partly filled byte is not written by fput_bit_long itself. Its unused low bits are zero,
    // which the last four bits read back confirm.
    fputc(pending, f);   // the caller ends the stream

    rewind(f);
    std::string bits;
    unsigned char current = 0;
    uint32_t index = 0;
    for (int i = 0; i < 32; i++)
        bits += nextbit_file(f, &current, &index) ? '1' : '0';
    EXPECT_EQ(bits, "10101110" "00010010" "00110100" "0101" "0000");
    // The index returns to 0 after each 8 bits, so the next call has to fetch a new byte and meets
    // the end of the file.
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(nextbit_file(f, &current, &index), 0);   // end of file reads as zeros
    fclose(f);

    // A count of 8 found on entry is flushed first.
    f = tmpfile();
    pending = 0x5A;
    count = 8;
    // The full byte 0x5A goes out first, then the single bit lands at the top of an empty byte,
    // giving 0x80 and a count of 1.
    fput_bit_long(f, &pending, &count, 1, 1);
    EXPECT_EQ(ftell(f), 1);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(pending, 0x80);
    fclose(f);
}

TEST(BitVectorRetired, KeepTheirOldResults)
{
    // The result is 0 even though every bit of the argument is set; the test pins this result as
    // it is.
    EXPECT_EQ(old_bit_at_char(0xFF, 3), 0);
    EXPECT_EQ(old_bit_at_long(0xFFFFFFFFu, 3), 0);
    uint32_t word = 0;
    old_set_bit_at_long(&word, 2, 1);
    EXPECT_EQ(word, 0x20u);
    old_set_bit_at_long(&word, 2, 0x100);   // low byte 0: clears
    EXPECT_EQ(word, 0u);
    // Position 40 lies outside a 32-bit word and leaves it unchanged.
    old_set_bit_at_long(&word, 40, 1);
    EXPECT_EQ(word, 0u);
    char byte = 0x01;
    // The byte is shifted left by 2 to 4, combined with 3 to give 7, and shifted back to 1, so the
    // value's two bits are lost again.
    old_set_bit_at_char(&byte, 2, 0x03);    // (4 | 3) >> 2
    EXPECT_EQ(byte, 0x01);
    byte = static_cast<char>(0x80);
    old_set_bit_at_char(&byte, 1, 0);       // widened as -128: an arithmetic shift keeps it
    EXPECT_EQ(static_cast<unsigned char>(byte), 0x80);
}

}  // namespace
