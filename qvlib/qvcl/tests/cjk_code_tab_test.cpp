// Chinese and Korean code tables: building from code-pair texts made from the glibc charmaps,
// the string and stream conversions, both binary layouts, and memory images mapped elsewhere.
#include "qvcl/cjk_code_tab.h"

#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "qvcl/tests/charmap_texts.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvstd/shmem.h"
#include "qvtest/qv_test_support.h"

namespace {

// The stream is closed before the table is handed back, so a table must not depend on the stream
// it was built from. The caller owns the result and releases it with rm_big5_tab.
big5_tab *big5_from(const std::string &text)
{
    FILE *in = qv_test::stream_of(text);
    big5_tab *table = build_big5_tab(in);
    fclose(in);
    return table;
}

// Copies by stored length instead of stopping at a zero, so a stray zero unit inside a conversion
// result would show up in the comparison.
std::vector<uint16_t> units_of(const d_ustring *s)
{
    return std::vector<uint16_t>(get_buff_d_ustring(s), get_buff_d_ustring(s) + last_c_d_ustring(s));
}

std::string bytes_of(const d_string *s)
{
    return std::string(get_buff_d_string(s), last_c_d_string(s));
}

// The static local reads and converts the charmap on the first call, and the tests that follow
// share the same text. An empty result means that the charmap could not be used, which one test
// asserts with its own message.
const std::string &glibc_big5_text()
{
    static const std::string text = qv_test::code_pair_text(qv_test::read_glibc_charmap("BIG5"));
    return text;
}

// With no pairs to load, a code that has no mapping converts to itself, so 0xA440 stays 0xA440 in
// one direction and 0x4E00 stays 0x4E00 in the other. The string conversion still joins bytes:
// 0x41 stands alone, while 0xA4 and 0x40 become (0xA4 << 8) | 0x40 = 0xA440.
TEST(CjkCodeTab, EmptyTextGivesIdentityTables)
{
    big5_tab *table = big5_from("");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(big52uni(0xA440, table), 0xA440u);
    EXPECT_EQ(uni2big5(0x4E00, table), 0x4E00u);
    d_ustring *out = init_d_ustring(4);
    ASSERT_EQ(big52uni_string(out, "A\xA4\x40", 3, table), 1);
    EXPECT_EQ(units_of(out), (std::vector<uint16_t>{0x41, 0xA440}));
    free_d_ustring(out);
    rm_big5_tab(table);
}

TEST(CjkCodeTab, Big5FromGlibcJoinsLeadAndTrail)
{
    ASSERT_FALSE(glibc_big5_text().empty()) << "the locales charmaps are missing";
    big5_tab *table = big5_from(glibc_big5_text());
    ASSERT_NE(table, nullptr);
    d_ustring *out = init_d_ustring(4);
    ASSERT_EQ(big52uni_string(out, "A\xA4\x40", 3, table), 1);
    // The first check ties the string conversion to the single-code lookup; the next one pins that
    // lookup to a known character, so the two cannot be wrong in the same way unnoticed.
    EXPECT_EQ(units_of(out), (std::vector<uint16_t>{0x41, static_cast<uint16_t>(big52uni(0xA440, table))}));
    EXPECT_EQ(big52uni(0xA440, table), 0x4E00u);   // the first Big5 ideograph
    // A lead byte at the end is a code by itself.
    ASSERT_EQ(big52uni_string(out, "\xA4", 1, table), 1);
    // The string held two units from the conversion above. Finding just 0xA4 shows that a
    // conversion replaces the old content instead of appending to it.
    EXPECT_EQ(units_of(out), (std::vector<uint16_t>{0xA4}));
    d_string *bytes = init_d_string(4);
    dl_tab *map = init_dl_tab(4);
    const uint16_t text[] = {0x41, 0x4E00, 0};
    ASSERT_EQ(uni2big5_string_map_with_len(map, bytes, text, 0, table), 1);
    EXPECT_EQ(bytes_of(bytes), "A\xA4\x40");
    // The map is indexed by output byte and holds the index of the input unit that produced it.
    // The three bytes 41 A4 40 come from units 0, 1 and 1.
    EXPECT_EQ(get_at_dl_tab(map, 0), 0);
    EXPECT_EQ(get_at_dl_tab(map, 1), 1);   // both bytes of the two-byte code: its unit
    EXPECT_EQ(get_at_dl_tab(map, 2), 1);
    free_dl_tab(map);
    free_d_string(bytes);
    free_d_ustring(out);
    rm_big5_tab(table);
}

// All three tables are built from an empty text and so leave 0xE9 unchanged. The difference in
// output therefore comes from the conversion routines: GB writes a space for a single byte above
// 0x80, while Big5 and KSC write the byte itself.
TEST(CjkCodeTab, SingleBytesAbove0x80AreSpacesOnlyForGb)
{
    FILE *empty = qv_test::stream_of(std::string());
    gb_tab *gb = build_gb_tab(empty);
    // Each builder reads the stream to its end, so it has to be wound back, which also clears the
    // end-of-file mark, before the next builder can use it.
    rewind(empty);
    big5_tab *big5 = build_big5_tab(empty);
    rewind(empty);
    ksc_tab *ksc = build_ksc_tab(empty);
    fclose(empty);
    const uint16_t text[] = {0xE9, 0};
    d_string *out = init_d_string(4);
    ASSERT_EQ(uni2gb_string(out, text, gb), 1);
    EXPECT_EQ(bytes_of(out), " ");
    ASSERT_EQ(uni2big5_string(out, text, big5), 1);
    EXPECT_EQ(bytes_of(out), "\xE9");
    ASSERT_EQ(uni2ksc_string(out, text, ksc), 1);
    EXPECT_EQ(bytes_of(out), "\xE9");
    free_d_string(out);
    rm_gb_tab(gb);
    rm_big5_tab(big5);
    rm_ksc_tab(ksc);
}

// The text gives GB codes with both bytes in the seven-bit range, and the table is asked with the
// high bit of each byte set: 0x3021 + 0x8080 = 0xB0A1. The lines without a usable pair must
// neither stop the build nor disturb the good first line.
TEST(CjkCodeTab, GbCodesAreReadInNinetyFourFormAndMalformedLinesSkipped)
{
    FILE *in = qv_test::stream_of(std::string("0x3021\t0x554A\n# comment\n0x3022\t0x54a6\nshort\n0x30\n"));
    gb_tab *table = build_gb_tab(in);
    fclose(in);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(gb2uni(0xB0A1, table), 0x554Au);
    EXPECT_EQ(uni2gb(0x554A, table), 0xB0A1u);
    // 0x3022 would become 0xB0A2. As its line was skipped, the code keeps its identity mapping
    // instead of giving 0x54A6.
    EXPECT_EQ(gb2uni(0xB0A2, table), 0xB0A2u);   // lower-case digits: the line is skipped
    rm_gb_tab(table);
}

// An order of 0 puts the first byte of a pair in the high half, and an order of 1 puts the second
// byte there, so A4 40 reads as 0xA440 or 0x40A4. Single bytes such as 0x41 are the same in both
// orders.
TEST(CjkCodeTab, StreamCodesEndWithMinusOne)
{
    struct Case {
        std::string bytes;
        int order;
        std::vector<int32_t> codes;
    };
    const Case cases[] = {
        {"", 0, {-1}},
        {"A\xA4\x40", 0, {0x41, 0xA440, -1}},
        {"A\xA4\x40", 1, {0x41, 0x40A4, -1}},
        {"A\xA4", 0, {0x41, -1}},   // a lead byte as the last byte
    };
    for (const Case &c : cases) {
        FILE *in = qv_test::stream_of(c.bytes);
        std::vector<int32_t> got;
        // Reads as many codes as are expected, the closing -1 included. In the last case the lone
        // lead byte yields no code of its own, unlike in the string conversion, where it is kept
        // as 0xA4.
        for (size_t i = 0; i < c.codes.size(); i++)
            got.push_back(get_big5c(in, c.order));
        EXPECT_EQ(got, c.codes);
        fclose(in);
    }
    const std::string written = qv_test::bytes_written_by([](FILE *f) {
        put_big5c(0x41, f, 0);
        put_big5c(0xA440, f, 0);
        put_big5c(0xA440, f, 1);
    });
    // One byte for 0x41, then the pair with its high byte first, then the same pair with its low
    // byte first: five bytes in all.
    EXPECT_EQ(written, "A\xA4\x40\x40\xA4");
}

// The sizes must agree before the contents are compared, because the size of the first table
// bounds the reads from both. Entries take four bytes towards the code and two bytes towards
// Unicode.
void expect_same_tables(const cjk_code_tab *a, const cjk_code_tab *b)
{
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(a->size, b->size);
    EXPECT_EQ(memcmp(a->uni_to_code, b->uni_to_code, a->size * 4ull), 0);
    EXPECT_EQ(memcmp(a->code_to_uni, b->code_to_uni, a->size * 2ull), 0);
}

TEST(CjkCodeTab, BothBinaryLayoutsReadBackAndRefuseDamage)
{
    big5_tab *table = big5_from(glibc_big5_text());
    const std::string plain = qv_test::run_write_failure_loop([&](FILE *f) { return write_big5_tab(f, table) == 1; }, 256);
    // The fixed-size layout has one valid length, which is why a file shorter by a single byte
    // must be refused below.
    ASSERT_EQ(plain.size(), CJK_CODE_TAB_FILE_BYTES);
    big5_tab *back = qv_test::read_from_bytes(plain, read_big5_tab);
    expect_same_tables(table, back);
    rm_big5_tab(back);
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(qv_test::read_from_bytes(plain.substr(0, plain.size() - 1), read_big5_tab), nullptr);
        EXPECT_EQ(errors.last(), "Truncated code table\n");
    }
    const std::string second =
        qv_test::run_write_failure_loop([&](FILE *f) { return write_bin_c_big5_maptb(f, table) == 1; }, 256);
    back = qv_test::read_from_bytes(second, read_bin_c_big5_maptb);
    expect_same_tables(table, back);
    rm_big5_tab(back);
    struct Bad {
        size_t at;
        int32_t value;
        const char *message;
    };
    // Each row overwrites one four-byte field of an otherwise good file and expects the message of
    // that field's own check. The row at offset 20 puts in the tag of the GB table, so a tag that
    // is valid for another character set is refused as well.
    const Bad bad[] = {
        {0, 7, "Incorrect file type (7)\n"},
        {4, 2, "Unknown version (2)\n"},
        {8, 7, "Unknown file type (7)\n"},
        {12, 3, "Unknown version (3)\n"},
        {20, GB_MAPTB_UNI2CODE_TYPE, "Incorrect file type (28957189)\n"},
        {24, 5, "Unknown version (5)\n"},
    };
    for (const Bad &b : bad) {
        std::string damaged = second;
        // Replaces four bytes with four, so the length and the other fields stay as they were and
        // the damaged field alone can cause the refusal.
        damaged.replace(b.at, 4, qv_test::le32(b.value));
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(qv_test::read_from_bytes(damaged, read_bin_c_big5_maptb), nullptr) << b.message;
        EXPECT_EQ(errors.last(), b.message);
    }
    {
        // A small table from the second layout has no place in the fixed-size layout.
        big5_tab *small = init_big5_tab(16);
        qv_test::ErrorRecorder errors;
        FILE *out = tmpfile();
        // The refusal has to come before the first write: the stream is still empty afterwards.
        EXPECT_EQ(write_big5_tab(out, small), 0);
        EXPECT_EQ(errors.last(), "Code table of 16 entries cannot be stored\n");
        EXPECT_EQ(qv_test::bytes_of_stream(out), "");
        fclose(out);
        rm_big5_tab(small);
    }
    // The step is just over a 97th of the file, which gives at most 97 cuts, starting with an
    // empty file and always short of the full length.
    for (size_t cut = 0; cut < second.size(); cut += second.size() / 97 + 1) {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(qv_test::read_from_bytes(second.substr(0, cut), read_bin_c_big5_maptb), nullptr);
    }
    rm_big5_tab(table);
}

void expect_converts_like(const big5_tab *built, const big5_tab *loaded)
{
    ASSERT_NE(loaded, nullptr);
    // An owner of -1 is what each loaded table here must carry, whether it came from a relocated
    // image, a mapped file or a shared segment.
    EXPECT_EQ(loaded->top.owner, -1);
    d_ustring *a = init_d_ustring(8), *b = init_d_ustring(8);
    // One single byte followed by four two-byte codes. The length passed is sizeof minus one, nine
    // bytes, so that the literal's closing zero is not converted.
    const char sample[] = "x\xA4\x40\xB5\xDB\xA1\x40\xF9\xFE";
    big52uni_string(a, sample, sizeof sample - 1, built);
    big52uni_string(b, sample, sizeof sample - 1, loaded);
    EXPECT_EQ(units_of(a), units_of(b));
    // Stepping by an odd number varies the low byte from one point to the next, so the samples
    // spread over rows and columns of the table while staying below its size.
    for (uint32_t point = 0; point < CJK_CODE_TAB_SIZE; point += 97)
        ASSERT_EQ(uni2big5(point, built), uni2big5(point, loaded)) << point;
    free_d_ustring(a);
    free_d_ustring(b);
}

TEST(CjkCodeTab, ImagesMappedElsewhereConvertLikeTheBuiltTable)
{
    big5_tab *table = big5_from(glibc_big5_text());
    const uint64_t size = mem_big5_tab(table);
    // A 64-byte record, then 65536 entries of four bytes and 65536 of two: 64 + 262144 + 131072 =
    // 393280 bytes. That is a multiple of eight, so the buffer of 64-bit words below holds it
    // exactly.
    EXPECT_EQ(size, 64u + 65536u * 4 + 65536u * 2);
    std::vector<uint64_t> buffer(size / 8);
    ASSERT_EQ(serialize_big5_tab(buffer.data(), table), size);
    qv_test::ReadOnlyMapping mapping(buffer.data(), size);
    ASSERT_NE(mapping.address, nullptr);
    // The image's pointers were written for the address of the buffer, while the bytes are now
    // read through the mapping. The extent carries the distance between the two, and the mapping
    // must outlive the relocated table that reads from it.
    const image_extent extent = qv_test::extent_between(buffer.data(), mapping.address, size);
    big5_tab *moved = offset_pointers_big5_tab(reinterpret_cast<const big5_tab *>(mapping.address), &extent);
    expect_converts_like(table, moved);
    free_relocated_cjk_code_tab(moved);
    qv_test::ScratchDir dir;
    const std::string buffered = dir.path() + "/buffered.img", direct = dir.path() + "/direct.img";
    uint64_t written = 0;
    ASSERT_EQ(create_mmapfile_big5_tab(table, buffered.c_str(), &written), 1);
    EXPECT_EQ(written, size);
    ASSERT_EQ(create_mmapfile_direct_big5_tab(table, direct.c_str()), 1);
    // The buffered and the direct writer must produce files that the same loader accepts, so both
    // go through identical checks.
    for (const std::string &path : {buffered, direct}) {
        SCOPED_TRACE(path);
        big5_tab *mapped = get_mmap_big5_tab(path.c_str());
        expect_converts_like(table, mapped);
        free_mmap_big5_tab(mapped);
    }
    const std::string direct_bytes = qv_test::bytes_of_file(direct);
    // The record and the start of the first table: a damaged pointer or size fails relocation.
    qv_test::for_each_damaged_image(direct_bytes.substr(0, 256), [&](const void *image, const image_extent &e, bool) {
        qv_test::ErrorRecorder errors;
        free_relocated_cjk_code_tab(offset_pointers_big5_tab(static_cast<const big5_tab *>(image), &e));
    });
    rm_big5_tab(table);
}

TEST(CjkCodeTab, SharedSegmentIsOwnerOnlyAndConvertsLikeTheBuiltTable)
{
    big5_tab *table = big5_from(glibc_big5_text());
    const int key = qv_test::fresh_segment_key(0x63C00000);
    uint64_t size = 0;
    void *segment = share_mem_big5_tab(table, key, &size);
    ASSERT_NE(segment, nullptr);
    int id = -1;
    // The check hands back the segment's id, which the removal at the end needs, so the test stops
    // here if it fails.
    ASSERT_NO_FATAL_FAILURE(qv_test::expect_owner_only_segment(key, &id));
    big5_tab *shared = get_shmem_big5_tab(key, size);
    expect_converts_like(table, shared);
    {
        qv_test::ErrorRecorder errors;
        // Asks for 4096 bytes more than the table takes, which is beyond the segment even if its
        // size was rounded up to a 4096-byte page.
        EXPECT_EQ(get_shmem_big5_tab(key, size + 4096), nullptr);
        EXPECT_EQ(errors.last(), "Cannot access shared memory segment\n");
    }
    {
        qv_test::ErrorRecorder errors;
        free_mmap_big5_tab(shared);   // a segment is no mapping: refused, nothing freed
        EXPECT_EQ(errors.last(), "Not a valid mmap()'ed object\n");
    }
    expect_converts_like(table, shared);   // the header and segment are still whole
    // Release goes from the reader's table to the creator's attachment and then to the segment. A
    // System V segment outlives the process unless it is removed, so IPC_RMID is needed even after
    // both have let go.
    free_shmem_cjk_code_tab(shared);
    qv_detach_shmem(segment);
    shmctl(id, IPC_RMID, nullptr);
    rm_big5_tab(table);
}

}  // namespace
