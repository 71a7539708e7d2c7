// Byte Huffman files and images: the exact bytes of a small code in both versions, reading
// back, truncation at every length and targeted corruption (clean errors, never a code that
// could send the decoder outside its tables), memory forms, images mapped read-only
// elsewhere, the code_o kind, ".hf" files and the coded-text line decoder.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "qvstd/binio.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvzp/bit_vector.h"
#include "qvzp/code_o.h"
#include "qvzp/hf_ascii.h"
#include "qvzp/hf_ascii_io.h"
#include "skewed_text.h"

namespace {

using qv_test::le32;

hf_ascii *abc_code()   // a = 00, b = 01, c = 1
{
    // The two rare bytes join first, with weight 2 together, and then pair with c. That gives a
    // and b two bits each and c one.
    uint32_t counts[256] = {};
    counts['a'] = 1;
    counts['b'] = 1;
    counts['c'] = 2;
    return make_hf_code_hf_ascii(counts);
}

using skewed_text::code_of_text;

std::string abc_golden(int32_t version)
{
    // The file type, the version and the number of symbols, each a 32-bit word with the low byte
    // first.
    std::string bytes = le32(181818) + le32(version) + le32(3);
    // The byte map has a word for each of the 256 bytes: the index of its symbol, or 100000000 for
    // a byte that has no code.
    for (int b = 0; b < 256; b++)
        bytes += le32(b == 'a' ? 0 : b == 'b' ? 1 : b == 'c' ? 2 : 100000000);
    bytes += "abc";
    // The longest code length, which also sets the size of the next two tables: they run from
    // length 0 to this one, three entries each.
    bytes += le32(2);
    // Length 0 has no codes and holds the marker 100000000. The first code of a length follows
    // from the next longer one: length 2 starts at 0 and has 2 codes, so length 1 starts at (0 +
    // 2) / 2 = 1.
    bytes += le32(100000000) + le32(1) + le32(0);   // first codes
    bytes += le32(0) + le32(1) + le32(2);           // counts per length
    // Symbols are listed by their index, grouped by code length with the shortest first.
    bytes += std::string("\x02\x00\x01", 3);        // length 1: c; length 2: a, b
    // Only version 1 carries the encoder's tables: the codewords 0, 1, 1 and then the lengths 2,
    // 2, 1 of a, b and c.
    if (version == 1)
        bytes += le32(0) + le32(1) + le32(1) + le32(2) + le32(2) + le32(1);
    return bytes;
}

// Takes the writer as a parameter, so the full and the decode-only form run through the same path
// and both must return 1.
std::string written(int (*writer)(FILE *, const hf_ascii *), const hf_ascii *code)
{
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(writer(f, code), 1); });
}

hf_ascii *read_bytes(const std::string &bytes)
{
    return qv_test::read_from_bytes(bytes, read_hf_ascii);
}

// Same symbols, same decoding of every byte's code.
void expect_same_code(const hf_ascii *got, const hf_ascii *want)
{
    // Fatal, because the comparisons below take their sizes from want and would run past the
    // tables of a smaller got. The return leaves only this helper, not the test that called it.
    ASSERT_EQ(got->n, want->n);
    ASSERT_EQ(got->max_length, want->max_length);
    // 256 map entries of 4 bytes each.
    EXPECT_EQ(std::memcmp(got->byte_map, want->byte_map, 1024), 0);
    EXPECT_EQ(std::memcmp(got->symbols, want->symbols, want->n), 0);
    for (uint32_t l = 0; l <= want->max_length; l++) {
        EXPECT_EQ(got->first_codes[l], want->first_codes[l]) << l;
        EXPECT_EQ(got->numl[l], want->numl[l]) << l;
        // A length without codes has no table to compare, and entry 0 is not a table of symbols.
        if (l > 0 && want->numl[l] > 0) {
            EXPECT_EQ(std::memcmp(got->symbol_tables[l], want->symbol_tables[l], want->numl[l]), 0) << l;
        }
    }
    bit_vector *bv = init_bit_vector(64);
    for (uint32_t k = 0; k < want->n; k++) {
        clear_bit_vector(bv);
        // Encodes with want and decodes with got, so got may be a decode-only code that has no
        // codewords.
        const uint32_t length = encode_bv_hf_ascii(bv, 0, want->symbols[k], want);
        uint32_t bits = 0;
        EXPECT_EQ(decode_bv_hf_ascii(got, bv, 0, &bits), want->symbols[k]);
        EXPECT_EQ(bits, length);
    }
    free_bit_vector(bv);
}

TEST(HfAsciiFile, WritesTheExactBytesOfBothVersions)
{
    hf_ascii *code = abc_code();
    const std::string full = written(write_hf_ascii, code);
    EXPECT_TRUE(full == abc_golden(1));
    EXPECT_EQ(full.size(), file_size_hf_ascii(code));
    // The 1040 are 12 bytes of header, 1024 of byte map and 4 for the longest length. The 30 are 3
    // symbols, 12 for the first codes, 12 for the counts and 3 for the tables. The 24 are the
    // codewords and lengths, which version 2 leaves out.
    EXPECT_EQ(file_size_hf_ascii(code), 1040u + 30 + 24);
    EXPECT_TRUE(written(write_for_decode_hf_ascii, code) == abc_golden(2));

    // A decode-only code still writes a whole version 1: codewords come from its tables.
    hf_ascii *decode_only = cpy_for_decode_hf_ascii(code);
    EXPECT_TRUE(written(write_hf_ascii, decode_only) == abc_golden(1));
    free_hf_ascii(decode_only);
    free_hf_ascii(code);
}

TEST(HfAsciiFile, ReadsBothVersionsBack)
{
    const std::string text = skewed_text::make(50000);
    hf_ascii *code = code_of_text(text);
    hf_ascii *full = read_bytes(written(write_hf_ascii, code));
    ASSERT_NE(full, nullptr);
    expect_same_code(full, code);
    // Fatal, since the next line reads through the pointer.
    ASSERT_NE(full->codewords, nullptr);
    EXPECT_EQ(std::memcmp(full->codewords, code->codewords, 4 * code->n), 0);
    EXPECT_EQ(std::memcmp(full->lengths, code->lengths, 4 * code->n), 0);

    hf_ascii *decode_only = read_bytes(written(write_for_decode_hf_ascii, code));
    ASSERT_NE(decode_only, nullptr);
    // Null codewords and lengths are the mark of a decode-only code, which callers have to respect
    // before using either.
    EXPECT_EQ(decode_only->codewords, nullptr);
    EXPECT_EQ(decode_only->lengths, nullptr);
    expect_same_code(decode_only, code);

    // Any version but 1 reads as decode-only.
    std::string other = written(write_for_decode_hf_ascii, code);
    // Bytes 4 to 7 hold the version, right after the file type. The rest stays a valid version-2
    // body.
    other.replace(4, 4, le32(7));
    hf_ascii *seven = read_bytes(other);
    ASSERT_NE(seven, nullptr);
    EXPECT_EQ(seven->codewords, nullptr);
    free_hf_ascii(seven);
    free_hf_ascii(decode_only);
    free_hf_ascii(full);
    free_hf_ascii(code);
}

TEST(HfAsciiFile, CutAtEveryLengthIsACleanError)
{
    hf_ascii *code = abc_code();
    for (int version : {1, 2}) {
        const std::string bytes = abc_golden(version);
        // Runs from an empty input to one byte short of the whole, so the cut falls into each
        // table in turn.
        for (size_t cut = 0; cut < bytes.size(); cut++) {
            SCOPED_TRACE(cut);
            qv_test::ErrorRecorder errors;
            EXPECT_EQ(read_bytes(bytes.substr(0, cut)), nullptr);
            // Checked before the memory reader runs, so the single error counted here is the file
            // reader's.
            EXPECT_EQ(errors.count(), 1u);
            EXPECT_TRUE(errors.any_starts_with("Truncated ")) << errors.last();

            const auto *start = reinterpret_cast<const unsigned char *>(bytes.data());
            const unsigned char *cursor = start;
            // The memory reader is told the shortened end. The bytes after it do exist in the
            // string, so only its own bounds checks can stop it.
            EXPECT_EQ(mem_read_hf_ascii(&cursor, start + cut), nullptr);
            // A failed read leaves the cursor where it was, and the caller can still tell where
            // the record began.
            EXPECT_EQ(cursor, start);
        }
    }
    free_hf_ascii(code);
}

struct Corruption {
    const char *name;
    size_t offset;          // where the word or byte goes
    // Overwrites as many bytes as it has, so the file keeps its length and the error cannot be a
    // truncation.
    std::string replacement;
    const char *message;    // start of the report
};

// Offsets in the version-1 form of the a-b-c code.
constexpr size_t kMap = 12, kSymbols = kMap + 1024, kLength = kSymbols + 3, kFirst = kLength + 4,
                 kNuml = kFirst + 12, kTables = kNuml + 12, kCodewords = kTables + 3, kLengths = kCodewords + 12;

// Each row spoils one place of a valid file. Three symbols can reach at most length 2, so a
// longest length of 3 is refused although it is below the general limit. The first code of length
// 1 must be 1, so 0 is not canonical. Writing 0 over the last table byte lists a twice and b not
// at all.
const Corruption kCorruptions[] = {
    {"another file type", 0, le32(181819), "The input file is of incorrect type."},
    {"one symbol", 8, le32(1), "Corrupt Huffman code: 1 symbols"},
    {"too many symbols", 8, le32(257), "Corrupt Huffman code: 257 symbols"},
    {"byte maps past the symbols", kMap + 4 * 'a', le32(3), "Corrupt Huffman code: a byte maps"},
    {"byte map misses a symbol", kMap + 4 * 'a', le32(100000000), "Corrupt Huffman code: the byte map does not"},
    {"symbols disagree with the map", kSymbols, "b", "Corrupt Huffman code: the byte map and the symbols"},
    {"length 0", kLength, le32(0), "Corrupt Huffman code: longest code length 0"},
    {"length 33", kLength, le32(33), "Corrupt Huffman code: longest code length 33"},
    {"deeper than the symbols allow", kLength, le32(3), "Corrupt Huffman code: longest code length 3"},
    {"counts too large", kNuml + 8, le32(200), "Corrupt Huffman code: the counts per length"},
    {"incomplete code", kNuml + 4, le32(0), "Corrupt Huffman code:"},
    {"first code not canonical", kFirst + 4, le32(0), "Corrupt Huffman code: a first code"},
    {"table repeats a symbol", kTables + 2, std::string(1, '\0'), "Corrupt Huffman code: the symbol tables"},
    {"table names a missing symbol", kTables, std::string(1, '\x09'), "Corrupt Huffman code: the symbol tables"},
    {"codeword disagrees", kCodewords + 4, le32(3), "Corrupt Huffman code: a codeword"},
    {"length disagrees", kLengths, le32(40), "Corrupt Huffman code: a codeword"},
};

TEST(HfAsciiFile, CorruptTablesAreRefused)
{
    const std::string good = abc_golden(1);
    for (const Corruption &c : kCorruptions) {
        SCOPED_TRACE(c.name);
        // Starts again from the good bytes, so the corruptions never add up.
        std::string bytes = good;
        bytes.replace(c.offset, c.replacement.size(), c.replacement);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_bytes(bytes), nullptr);
        // Fatal, because the next line takes the first error from the list.
        ASSERT_EQ(errors.count(), 1u);
        EXPECT_EQ(errors.raised()[0].code, QV_ERR_ERROR);
        EXPECT_TRUE(errors.any_starts_with(c.message)) << errors.last();
    }
}

TEST(HfAsciiFile, MemoryFormMatchesTheFileAndAdvancesTheCursor)
{
    hf_ascii *code = abc_code();
    // Four bytes more than the record needs, to show that writer and reader both stop at its end.
    std::vector<unsigned char> buffer(file_size_hf_ascii(code) + 4, 0xEE);
    unsigned char *cursor = buffer.data();
    mem_write_hf_ascii(&cursor, code);
    EXPECT_EQ(cursor - buffer.data(), static_cast<ptrdiff_t>(file_size_hf_ascii(code)));
    EXPECT_TRUE(std::string(buffer.begin(), buffer.end() - 4) == abc_golden(1));
    const unsigned char *reading = buffer.data();
    // The end passed in lies 4 bytes beyond the record. The reader has to stop by the sizes in the
    // data and must not take the spare bytes as part of it.
    hf_ascii *back = mem_read_hf_ascii(&reading, buffer.data() + buffer.size());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(reading, cursor);
    expect_same_code(back, code);
    free_hf_ascii(back);
    free_hf_ascii(code);
}

TEST(HfAsciiFile, ReadingSurvivesEveryAllocationFailure)
{
    hf_ascii *code = code_of_text(skewed_text::make(4000));
    const std::string bytes = written(write_hf_ascii, code);
    // The loop gets the read to repeat and the function that releases a result once a read
    // succeeds.
    qv_test::run_fault_loop([&] { return read_bytes(bytes); }, free_hf_ascii);
    free_hf_ascii(code);
}

// ---------------------------------------------------------------- memory image

TEST(HfAsciiImage, FileImageMappedReadOnlyElsewhereDecodesLikeTheSource)
{
    const std::string text = skewed_text::make(30000);
    hf_ascii *code = code_of_text(text);
    hf_ascii *decode_only = cpy_for_decode_hf_ascii(code);
    // Both kinds of code have an image, and the decode-only one must still lack its codewords
    // after relocation.
    for (const hf_ascii *source : {static_cast<const hf_ascii *>(code), static_cast<const hf_ascii *>(decode_only)}) {
        FILE *f = tmpfile();
        ASSERT_EQ(fwrite("LEAD-IN!", 1, 8, f), 8u);   // file offsets differ from image places
        EXPECT_EQ(serialize_to_file_hf_ascii(f, source), mem_hf_ascii(source));
        // The mapping is read-only, so a relocation that patched pointers in place would fault. It
        // has to build its own record.
        qv_test::ReadOnlyMapping mapped(f);
        ASSERT_NE(mapped.address, nullptr);
        ASSERT_EQ(mapped.length, 8 + mem_hf_ascii(source));
        const auto *image = reinterpret_cast<const hf_ascii *>(mapped.address + 8);
        // The old base is null: the stored places count from the start of the file, lead-in
        // included, and moving them means adding the address of the mapping.
        const image_extent extent = qv_test::extent_between(nullptr, mapped.address, mapped.length);
        plmr *pool = init_plmr(4096);
        // Runs once with memory from the heap and once from the pool, since the two are released
        // in different ways.
        for (plmr *where : {static_cast<plmr *>(nullptr), pool}) {
            hf_ascii *relocated = offset_pointers_hf_ascii_with_plmr(image, &extent, where);
            ASSERT_NE(relocated, nullptr);
            expect_same_code(relocated, code);
            // Codewords are present after relocation exactly when the source had them.
            EXPECT_EQ(relocated->codewords == nullptr, source->codewords == nullptr);
            // Tables stay in the mapping; empty lengths have no table.
            EXPECT_EQ(reinterpret_cast<const char *>(relocated->byte_map), mapped.address + 8 + 72);
            for (uint32_t l = 1; l <= relocated->max_length; l++)
                EXPECT_EQ(relocated->symbol_tables[l] == nullptr, source->numl[l] == 0) << l;
            // Only the heap result is released by itself. The one from the pool goes with
            // free_plmr below, so freeing it here as well would release it twice.
            if (where == nullptr)
                free_relocated_hf_ascii(relocated);
        }
        free_plmr(pool);
        fclose(f);
    }
    free_hf_ascii(decode_only);
    free_hf_ascii(code);
}

TEST(HfAsciiImage, MemoryImageMovesAndRelocates)
{
    hf_ascii *code = abc_code();
    const uint64_t size = mem_hf_ascii(code);
    // 72 + 1024 + 8 + 16 + 16 + 24 (pointers) + 8 + 8 (two tables) + 16 + 16
    EXPECT_EQ(size, 1208u);
    // Words of 8 bytes give the image the alignment its pointers need, and 1208 / 8 = 151 holds it
    // exactly.
    std::vector<uint64_t> built(size / 8, 0xAAAAAAAAAAAAAAAAull);
    EXPECT_EQ(serialize_hf_ascii(built.data(), code), size);
    // The copy has to be taken before the original is wiped, and it lies at another address, so
    // unmoved pointers would lead to the zeroed bytes.
    qv_test::ReadOnlyMapping copy(built.data(), size);
    const image_extent move = qv_test::extent_between(built.data(), copy.address, size);
    std::fill(built.begin(), built.end(), 0);   // nothing may look back at the source
    hf_ascii *relocated = offset_pointers_hf_ascii(reinterpret_cast<const hf_ascii *>(copy.address), &move);
    expect_same_code(relocated, code);
    // Index 2 is c, whose code has one bit.
    EXPECT_EQ(relocated->lengths[2], 1u);
    free_relocated_hf_ascii(relocated);
    free_hf_ascii(code);
}

// ---------------------------------------------------------------- code_o kind

// read_code_o without the registry: the tag, then the kind's read slot.
code_o *read_as_code_o(FILE *f)
{
    // The tag has to be consumed first, because the read slot expects the file to stand at the
    // body.
    int32_t tag = 0;
    EXPECT_TRUE(qv_try_read_int32_t(f, &tag));
    EXPECT_EQ(tag, 181818);
    code_o *code = init_code_o_hf_ascii();
    // The slot fills the shell it is given. When it fails the shell still belongs to the caller,
    // so only the surface is freed.
    if (code->slots.read(code, f) == nullptr) {
        free_code_o_surface(code);
        return nullptr;
    }
    return code;
}

TEST(HfAsciiCodeO, WritesReadsAndCodesBytesThroughTheSlots)
{
    code_o *empty = init_code_o_hf_ascii();
    EXPECT_EQ(empty->kind, QV_NONE);   // the constructor leaves the tag unset
    EXPECT_EQ(empty->slots.l_encode_bv, nullptr);
    EXPECT_EQ(empty->slots.assertO, nullptr);
    free_code_o_surface(empty);

    // The wrapper takes over the code: no separate release of the Huffman code follows, and the
    // last rm_code_o frees both.
    code_o *code = hf_ascii_to_code_o(abc_code());
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->kind, CODE_O_HF_ASCII);
    FILE *f = tmpfile();
    ASSERT_EQ(code->slots.write(f, code), 1);
    const std::string bytes = qv_test::bytes_of_stream(f);
    EXPECT_TRUE(bytes == le32(181818) + abc_golden(1));   // 181818 twice, then version 1
    rewind(f);
    code_o *back = read_as_code_o(f);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->kind, CODE_O_HF_ASCII);

    bit_vector *bv = init_bit_vector(8);
    uint32_t position = 0;
    // 0x163 ends in 0x63, the letter c. The three codes take 1 + 2 + 2 = 5 bits.
    for (uint32_t value : {0x163u, 0x61u, 0x62u})   // only the low byte counts: c a b
        position += code->slots.ul_encode_bv(code, bv, position, value);
    EXPECT_EQ(position, 5u);
    uint32_t bits = 0;
    // Decodes with the code read back from the file what the original one encoded.
    EXPECT_EQ(back->slots.ul_decode_bv(back, bv, 0, &bits), static_cast<uint32_t>('c'));
    EXPECT_EQ(bits, 1u);
    // The code of c filled bit 0, so a starts at bit 1.
    EXPECT_EQ(back->slots.ul_decode_bv(back, bv, 1, &bits), static_cast<uint32_t>('a'));

    const hf_ascii *hf = static_cast<const hf_ascii *>(code->object);
    // The 120 bytes are the code_o record that stands in front of the Huffman image.
    EXPECT_EQ(code->slots.byteModelCost(code), mem_hf_ascii(hf) + 120);
    EXPECT_EQ(code->slots.bitModelCost(code), bit_model_cost_hf_ascii(hf));
    EXPECT_EQ(code->slots.shrinkForDecode(code), code);   // codewords present

    // A decode-only code shrinks to a new code_o over its own copy.
    code_o *decode_only = hf_ascii_to_code_o(cpy_for_decode_hf_ascii(hf));
    code_o *shrunk = decode_only->slots.shrinkForDecode(decode_only);
    ASSERT_NE(shrunk, nullptr);
    EXPECT_NE(shrunk, decode_only);
    // The new wrapper must not share its object with the old one, since each is released on its
    // own below.
    EXPECT_NE(shrunk->object, decode_only->object);
    EXPECT_EQ(shrunk->slots.ul_decode_bv(shrunk, bv, 0, &bits), static_cast<uint32_t>('c'));
    rm_code_o(shrunk, 0);
    rm_code_o(decode_only, 0);

    // Use counts: 3 leaves 2; below 2 frees.
    code->count = 3;
    rm_code_o(code, 0);
    EXPECT_EQ(code->count, 2u);
    code->count = 1;
    rm_code_o(code, 0);
    rm_code_o(back, 0);
    free_bit_vector(bv);
    fclose(f);
}

TEST(HfAsciiCodeO, ReadCodeOBuildsTheKindWhenRegistered)
{
    // read_code_o finds the kind through the registry, so without a row for this tag there is
    // nothing to test.
    if (find_code_o_kind(CODE_O_HF_ASCII) == nullptr)
        GTEST_SKIP() << "the hf_ascii kind has no row in the code_o registry yet";
    code_o *code = hf_ascii_to_code_o(abc_code());
    FILE *f = tmpfile();
    code->slots.write(f, code);
    rewind(f);
    code_o *back = read_code_o(f);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->kind, CODE_O_HF_ASCII);
    // Looks into the objects as well, because a matching tag alone would not prove that the tables
    // were read.
    expect_same_code(static_cast<const hf_ascii *>(back->object), static_cast<const hf_ascii *>(code->object));
    rm_code_o(back, 0);
    rm_code_o(code, 0);
    fclose(f);
}

TEST(HfAsciiCodeO, ImageOfTheCodeORelocatesToAWorkingCode)
{
    code_o *code = hf_ascii_to_code_o(code_of_text(skewed_text::make(10000)));
    const hf_ascii *hf = static_cast<const hf_ascii *>(code->object);
    // The wrapper's record comes first, then the image of the Huffman code directly behind it.
    const uint64_t size = 120 + mem_hf_ascii(hf);
    std::vector<uint64_t> built(size / 8);
    EXPECT_EQ(serialize_hf_ascii0(built.data(), code), size);
    const auto *record = reinterpret_cast<const code_o *>(built.data());
    EXPECT_EQ(record->kind, CODE_O_HF_ASCII);
    // The stored pointer is an address in the buffer where the image was built. It becomes valid
    // elsewhere only through the relocation with the extent below.
    EXPECT_EQ(record->object, reinterpret_cast<const char *>(built.data()) + 120);
    EXPECT_EQ(record->slots.write, nullptr);   // no code addresses in an image

    qv_test::ReadOnlyMapping copy(built.data(), size);
    const image_extent move = qv_test::extent_between(built.data(), copy.address, size);
    // Calls the relocator of this kind directly, so this part holds without a registry. The null
    // pool makes it allocate from the heap.
    code_o *relocated = offset_pointers_hf_ascii_code_o(reinterpret_cast<const code_o *>(copy.address), &move, nullptr);
    ASSERT_NE(relocated, nullptr);
    EXPECT_EQ(relocated->kind, CODE_O_HF_ASCII);
    expect_same_code(static_cast<const hf_ascii *>(relocated->object), hf);
    rm_code_o(relocated, 0);   // frees only what the relocation made

    // The same image once more through the general entry point, which has to find the relocator by
    // the tag stored in the record.
    if (find_code_o_kind(CODE_O_HF_ASCII) != nullptr) {
        code_o *through_shell = offset_pointers_code_o(reinterpret_cast<const code_o *>(copy.address), &move);
        ASSERT_NE(through_shell, nullptr);
        expect_same_code(static_cast<const hf_ascii *>(through_shell->object), hf);
        rm_code_o(through_shell, 0);
    }
    // Released last, because hf points into it and serves as the reference for both comparisons.
    rm_code_o(code, 0);
}

// An image keeps no decoding index: one stored in table 0 is refused before the relocation
// takes it for its own, alone or with a later fault (which would free it out of the image).
TEST(HfAsciiImage, RefusesAStoredDecodingIndex)
{
    hf_ascii *code = code_of_text(skewed_text::make(10000));
    const uint64_t size = mem_hf_ascii(code);
    std::vector<uint64_t> built(size / 8);
    ASSERT_EQ(serialize_hf_ascii(built.data(), code), size);
    const char *base = reinterpret_cast<const char *>(built.data());
    const auto *record = reinterpret_cast<const hf_ascii *>(built.data());
    // Turns an address inside the built image into the index of its 8-byte word, so the same word
    // can be changed in a copy.
    const auto word_of = [&](const void *at) { return static_cast<size_t>(static_cast<const char *>(at) - base) / 8; };
    const size_t index_word = word_of(record->symbol_tables);
    uint32_t used_length = 1;   // a length some code has: a null table there is a fault
    // Ends in any valid code, since at least one length has symbols.
    while (record->numl[used_length] == 0)
        used_length++;
    const size_t table_word = index_word + used_length;
    for (bool with_later_fault : {false, true}) {
        SCOPED_TRACE(with_later_fault ? "and a table missing" : "alone");
        std::vector<uint64_t> moved(built);
        // The planted value is an address inside the image, so a check of bounds alone would
        // accept it. It is refused for being there at all.
        moved[index_word] = built[word_of(&record->byte_map)];   // a stored index: the byte map's place
        if (with_later_fault)
            moved[table_word] = 0;
        // The extent leads from the built image to the changed copy, so every other pointer in it
        // relocates normally.
        const image_extent extent = qv_test::extent_between(built.data(), moved.data(), size);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(offset_pointers_hf_ascii(reinterpret_cast<const hf_ascii *>(moved.data()), &extent), nullptr);
        // One error also when both faults are present: the first one ends the relocation.
        ASSERT_EQ(errors.count(), 1u);
        EXPECT_EQ(errors.last(), "memory image: corrupt image\n");
    }
    free_hf_ascii(code);
}

// ---------------------------------------------------------------- whole files

std::string slurp(const std::string &path)
{
    return qv_test::bytes_of_file(path);
}

TEST(HfAsciiTools, CompressedFilesDecompressByteForByte)
{
    qv_test::ScratchDir dir;
    // The hard cases are an empty file, files with a single distinct byte, and bytes such as 0 and
    // 255. The reader refuses a code with fewer than two symbols, so even these inputs have to
    // produce a code with at least two.
    const std::string inputs[] = {"", "x", std::string(5000, 'q'), skewed_text::make(300000),
                                  std::string("\0\xff\n\0", 4)};
    int i = 0;
    for (const std::string &content : inputs) {
        SCOPED_TRACE(i);
        const std::string path = dir.write("in" + std::to_string(i++), content);
        ASSERT_EQ(f_encode_hf_ascii(path.c_str()), 1);
        const std::string coded = slurp(path + ".hf");
        // The version-2 code, the count, then the bits.
        ASSERT_GE(coded.size(), 12u);
        EXPECT_TRUE(coded.substr(0, 8) == le32(181818) + le32(2));
        FILE *f = qv_test::stream_of(coded);
        // Reads the parts in the order they were written, so after the code the stream stands at
        // the byte count.
        hf_ascii *code = read_hf_ascii(f);
        ASSERT_NE(code, nullptr);
        EXPECT_EQ(qv_read_int32_t(f), static_cast<int32_t>(content.size()));
        uint64_t bits = 0;
        for (unsigned char c : content)
            bits += encode_length_hf_ascii(c, code);
        // The bits are padded to whole bytes, 13 bits to 2, and nothing may follow them.
        EXPECT_EQ(qv_remaining_bytes(f), static_cast<int64_t>((bits + 7) / 8));
        free_hf_ascii(code);
        fclose(f);

        // The decoder writes to the path without .hf, so the original has to go first. Otherwise a
        // decoder that wrote nothing would still pass the comparison.
        ASSERT_EQ(remove(path.c_str()), 0);
        ASSERT_EQ(f_decode_hf_ascii((path + ".hf").c_str()), 1);
        EXPECT_TRUE(slurp(path) == content);
    }
}

TEST(HfAsciiTools, ReportsBadPathsAndTruncatedFiles)
{
    qv_test::ScratchDir dir;
    qv_test::ErrorRecorder errors;
    const std::string missing = dir.at("missing");
    EXPECT_EQ(f_encode_hf_ascii(missing.c_str()), 0);
    EXPECT_EQ(errors.last(), "I can't open the file " + missing + ".");
    EXPECT_EQ(f_decode_hf_ascii(missing.c_str()), 0);
    // The name is checked before the file is opened: this one does not exist either, yet the
    // message is about its extension.
    EXPECT_EQ(errors.last(), "The input file " + missing + " should be a .hf file.\n");
    EXPECT_EQ(f_decode_hf_ascii("hf"), 0);   // shorter than the extension
    EXPECT_EQ(f_decode_hf_ascii((missing + ".hf").c_str()), 0);
    EXPECT_EQ(errors.last(), "I can't open the input file " + missing + ".hf\n");

    const std::string path = dir.write("text", skewed_text::make(2000));
    ASSERT_EQ(f_encode_hf_ascii(path.c_str()), 1);
    const std::string coded = slurp(path + ".hf");
    // Cut inside the bits: an error, not a file padded with made-up bytes.
    const std::string cut = dir.write("cut.hf", coded.substr(0, coded.size() - 100));
    // The stored byte count asks for more symbols than the remaining bits can give, and by that
    // the decoder notices the cut.
    EXPECT_EQ(f_decode_hf_ascii(cut.c_str()), 0);
    EXPECT_TRUE(errors.any_starts_with("Truncated .hf file " + cut)) << errors.last();
    // Cut inside the code: the reader's error, and no output file made.
    const std::string short_code = dir.write("short.hf", coded.substr(0, 500));
    // 500 bytes end inside the byte map, which runs from byte 12 to 1036.
    EXPECT_EQ(f_decode_hf_ascii(short_code.c_str()), 0);
    // The output would be named short, without the extension. It may be created only after the
    // code has been read.
    EXPECT_FALSE(qv_test::exists(dir.at("short")));
}

TEST(HfAsciiTools, DecodesTheLinesOfACodedTextFile)
{
    // The empty line ends the part that is printed, so the text after it must not appear although
    // it is coded like the rest.
    const std::string text = "first line\nsecond\n\nnot printed\n";
    hf_ascii *code = code_of_text(text);
    bit_vector *bv = init_bit_vector(8);
    uint32_t position = 0;
    for (unsigned char c : text)
        position += encode_bv_hf_ascii(bv, position, c, code);
    // Builds the layout the decoder expects: the file type, the code, a marker word and the bit
    // vector. Type and marker are parameters so that each can be made wrong by itself.
    auto file_with = [&](int32_t type, int32_t marker) {
        FILE *f = tmpfile();
        write_file_type(f, 1, type);
        write_hf_ascii(f, code);
        qv_write_int32_t(f, marker);
        write_bit_vector(f, bv);
        // The decoder reads from the current position, so the file goes back to its start.
        rewind(f);
        return f;
    };
    auto printed = [](FILE *in, int *result) {
        char *out = nullptr;
        size_t size = 0;
        FILE *stream = open_memstream(&out, &size);
        *result = decode_hf_file(stream, in);
        // open_memstream promises valid out and size only after a flush or close, so the stream is
        // closed before they are used.
        fclose(stream);
        std::string s(out, size);
        // The buffer of open_memstream belongs to the caller and is released with free, after its
        // bytes have been copied.
        free(out);
        return s;
    };
    int result = 0;
    FILE *good = file_with(181818, 923847);
    // Each line keeps its own line feed and gets another one after it.
    EXPECT_EQ(printed(good, &result), "first line\n\nsecond\n\n");
    EXPECT_EQ(result, 1);
    fclose(good);
    // Each pair has one wrong number and one right, so both checks are tested separately. A
    // refused file gives 0 and prints nothing.
    for (auto [type, marker] : {std::pair{181817, 923847}, std::pair{181818, 923846}}) {
        FILE *other = file_with(type, marker);
        EXPECT_EQ(printed(other, &result), "");
        EXPECT_EQ(result, 0);
        fclose(other);
    }

    // Without an empty line the text ends with the bits; nothing loops past them.
    hf_ascii *no_newline = code_of_text("abcabc");
    bit_vector *short_bv = init_bit_vector(8);
    position = 0;
    // Only three letters are coded, and the code has no line feed at all, so the end of the bits
    // is the only thing that can stop the decoder.
    for (char c : std::string("abc"))
        position += encode_bv_hf_ascii(short_bv, position, static_cast<unsigned char>(c), no_newline);
    FILE *f = tmpfile();
    write_file_type(f, 1, 181818);
    write_hf_ascii(f, no_newline);
    qv_write_int32_t(f, 923847);
    write_bit_vector(f, short_bv);
    rewind(f);
    const std::string out = printed(f, &result);
    // Only the decoded letters and a closing line feed are required. What may stand between them
    // is left open.
    EXPECT_EQ(out.substr(0, 3), "abc");
    EXPECT_EQ(out.back(), '\n');
    fclose(f);
    free_bit_vector(short_bv);
    free_hf_ascii(no_newline);
    free_bit_vector(bv);
    free_hf_ascii(code);
}

}  // namespace
