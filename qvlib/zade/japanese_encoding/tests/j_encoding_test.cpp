// Japanese encoding tables: pair texts, the binary file, memory images, and the byte
// structure of EUC-JP, Shift-JIS and JIS in both directions, on small hand-made tables.
#include "zade/japanese_encoding/j_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"

namespace {

// 日 (U+65E5), 本 (U+672C), あ (U+3042), half-width ｱ (U+FF71), a JIS X 0212 code and the yen sign.
const char kEucText[] = "0x41 0x0041\n0xC6FC 0x65E5\n0xCBDC 0x672C\n0xA4A2 0x3042\n0x8EB1 0xFF71\n"
                        "0x8FB0A1 0x4E02\n# comment\nnot a pair\n";
const char kSjisText[] = "0x41 0x0041\n0x5C 0x00A5\n0x93FA 0x65E5\n0x967B 0x672C\n0x82A0 0x3042\n0xB1 0xFF71\n";
const char kJisText[] = "0x41 0x0041\n0x467C 0x65E5\n0x4B5C 0x672C\n0x2422 0x3042\n";

jp_maptb *table_of(int32_t kind, const char *text, const char *second = nullptr)
{
    FILE *a = qv_test::stream_of(std::string(text));
    FILE *b = second != nullptr ? qv_test::stream_of(std::string(second)) : nullptr;
    jp_maptb *table = read_jp_maptb(kind, a, b);
    fclose(a);
    if (b != nullptr)
        fclose(b);
    return table;
}

std::vector<uint16_t> units_of(const d_ustring *s)
{
    return std::vector<uint16_t>(get_buff_d_ustring(s), get_buff_d_ustring(s) + last_c_d_ustring(s));
}

std::string bytes_of(const d_string *s)
{
    return std::string(get_buff_d_string(s), last_c_d_string(s));
}

TEST(JEncoding, DecodesEachEncodingsByteStructure)
{
    jp_maptb *euc = table_of(JP_EUC_TO_UNI, kEucText), *sjis = table_of(JP_SJS_TO_UNI, kSjisText, "0xA1 0xFF61\n"),
             *jis = table_of(JP_JIS_TO_UNI, kJisText);
    ASSERT_NE(euc, nullptr);
    ASSERT_NE(sjis, nullptr);
    ASSERT_NE(jis, nullptr);
    struct Case {
        const jp_maptb *table;
        int (*decode)(d_ustring *, const char *, uint64_t, const jp_maptb *);
        std::string bytes;
        std::vector<uint16_t> units;
    };
    const Case cases[] = {
        {euc, jp_euc_to_uni_with_len, "A\xC6\xFC\xCB\xDC", {0x41, 0x65E5, 0x672C}},
        {euc, jp_euc_to_uni_with_len, "\x8E\xB1\x8F\xB0\xA1", {0xFF71, 0x4E02}},
        {euc, jp_euc_to_uni_with_len, "\xB0\xA1z", {JP_UNDEFINED_UNIT, 'z'}},   // undefined two-byte code
        {euc, jp_euc_to_uni_with_len, "\xC6", {JP_UNDEFINED_UNIT}},              // a lead byte at the end
        {sjis, jp_sjs_to_uni_with_len, "\x5C\x93\xFA\xB1\xA1", {0xA5, 0x65E5, 0xFF71, 0xFF61}},
        {jis, jp_jis_to_uni_with_len, "A\x1B$BF|K\\\x1B(BA", {0x41, 0x65E5, 0x672C, 0x41}},
        {jis, jp_jis_to_uni_with_len, "\x1B$B$\"\x1B(B", {0x3042}},
    };
    d_ustring *out = init_d_ustring(4);
    for (const Case &c : cases) {
        ASSERT_EQ(c.decode(out, c.bytes.data(), c.bytes.size(), c.table), 1);
        EXPECT_EQ(units_of(out), c.units);
    }
    free_d_ustring(out);
    rm_jp_maptb(euc);
    rm_jp_maptb(sjis);
    rm_jp_maptb(jis);
}

TEST(JEncoding, EncodesWithPositionsAndJisEscapes)
{
    jp_maptb *to_euc = table_of(JP_UNI_TO_EUC, kEucText), *to_jis = table_of(JP_UNI_TO_JIS, kJisText);
    const uint16_t text[] = {0x41, 0x65E5, 0x4E02, 0x20AC, 0};
    d_string *out = init_d_string(8);
    dl_tab *map = init_dl_tab(8);
    ASSERT_EQ(jp_uni_str_to_sej_map_with_len(map, out, text, 0, JP_UNI_TO_EUC, to_euc), 1);
    EXPECT_EQ(bytes_of(out), "A\xC6\xFC\x8F\xB0\xA1 ");   // no code for the euro sign: a space
    const int32_t want[] = {0, 1, 1, 2, 2, 2, 3};
    for (uint32_t j = 0; j < 7; j++)
        EXPECT_EQ(get_at_dl_tab(map, j), want[j]) << j;
    const uint16_t kana[] = {0x3042, 0x41, 0};
    ASSERT_EQ(jp_uni_str_to_sej_map_with_len(nullptr, out, kana, 0, JP_UNI_TO_JIS, to_jis), 1);
    EXPECT_EQ(bytes_of(out), "\x1B$B$\"\x1B(BA");
    EXPECT_EQ(jp_uni_str_to_sej_map_with_len(nullptr, out, kana, 0, JP_EUC_TO_UNI, to_jis), 0);   // not an encoding kind
    free_dl_tab(map);
    free_d_string(out);
    rm_jp_maptb(to_euc);
    rm_jp_maptb(to_jis);
}

TEST(JEncoding, ConvertsDirectlyAmongTheEncodings)
{
    jp_maptb *euc_to_sjis = table_of(JP_EUC_TO_SJS, "0xC6FC 0x93FA\n0x41 0x41\n");
    jp_maptb *sjis_to_jis = table_of(JP_SJS_TO_JIS, "0x93FA 0x467C\n");
    d_string *out = init_d_string(8);
    ASSERT_EQ(jp_conv_among_jpencoding_with_len(out, "A\xC6\xFC\xB0\xA1", 0, JP_EUC_TO_SJS, euc_to_sjis), 1);
    EXPECT_EQ(bytes_of(out), "A\x93\xFA ");
    ASSERT_EQ(jp_conv_among_jpencoding_with_len(out, "\x93\xFA" "b", 0, JP_SJS_TO_JIS, sjis_to_jis), 1);
    EXPECT_EQ(bytes_of(out), "\x1B$BF|\x1B(Bb");
    EXPECT_EQ(jp_conv_among_jpencoding_with_len(out, "x", 0, JP_UNI_TO_EUC, sjis_to_jis), 0);
    free_d_string(out);
    rm_jp_maptb(euc_to_sjis);
    rm_jp_maptb(sjis_to_jis);
}

TEST(JEncoding, TextErrorsAndLaterPairsWin)
{
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(table_of(9, kEucText), nullptr);
    EXPECT_EQ(errors.last(), "Unknown Japanese table kind (9)\n");
    FILE *text = qv_test::stream_of(std::string(kSjisText));
    EXPECT_EQ(read_jp_maptb(JP_SJS_TO_UNI, text, nullptr), nullptr);
    EXPECT_EQ(errors.last(), "Missing second Japanese table file\n");
    fclose(text);
    jp_maptb *table = table_of(JP_EUC_TO_UNI, "0x41 0x0041\n0x41 0x0042\n");
    int found = 0;
    EXPECT_EQ(lookup_jp_maptb(table, 0x41, &found), 0x42u);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(table->count, 1u);
    rm_jp_maptb(table);
}

TEST(JEncoding, FileReadsBackAndRefusesDamage)
{
    jp_maptb *table = table_of(JP_SJS_TO_UNI, kSjisText, "0xA1 0xFF61\n");
    const std::string bytes = qv_test::run_write_failure_loop([&](FILE *f) { return write_bin_jp_maptb(f, table) == 1; });
    jp_maptb *back = qv_test::read_from_bytes(bytes, read_bin_jp_maptb);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->second, nullptr);
    EXPECT_EQ(back->count, table->count);
    int found = 0;
    EXPECT_EQ(lookup_jp_maptb(back, 0xA1, &found), 0xFF61u);   // from the second table
    rm_jp_maptb(back);
    struct Bad {
        size_t at;
        int32_t value;
        const char *message;
    };
    for (const Bad &b : {Bad{0, 5, "unknown file type (5)\n"}, Bad{4, 2, "unknown version (2)\n"},
                         Bad{8, 40, "Unknown Japanese table kind (40)\n"},
                         Bad{16, 0x7FFFFFFF, "Corrupt Japanese table: keys out of order\n"}}) {
        std::string damaged = bytes;
        damaged.replace(b.at, 4, qv_test::le32(b.value));
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(qv_test::read_from_bytes(damaged, read_bin_jp_maptb), nullptr) << b.message;
        EXPECT_EQ(errors.last(), b.message);
    }
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(qv_test::read_from_bytes(bytes.substr(0, cut), read_bin_jp_maptb), nullptr) << cut;
    }
    rm_jp_maptb(table);
}

TEST(JEncoding, ImageMappedElsewhereLooksUpLikeTheTable)
{
    jp_maptb *table = table_of(JP_SJS_TO_UNI, kSjisText, "0xA1 0xFF61\n");
    const uint64_t size = mem_jp_maptb(table);
    std::vector<uint64_t> buffer(size / 8);
    ASSERT_EQ(serialize_jp_maptb(buffer.data(), table), size);
    qv_test::ReadOnlyMapping mapping(buffer.data(), size);
    const image_extent extent = qv_test::extent_between(buffer.data(), mapping.address, size);
    jp_maptb *moved = offset_pointers_jp_maptb_with_plmr(reinterpret_cast<const jp_maptb *>(mapping.address), &extent,
                                                         nullptr);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->top.owner, -1);
    for (uint32_t key : {0x41u, 0x5Cu, 0x93FAu, 0xA1u, 0x1234u}) {
        int a = 0, b = 0;
        EXPECT_EQ(lookup_jp_maptb(table, key, &a), lookup_jp_maptb(moved, key, &b));
        EXPECT_EQ(a, b);
    }
    rm_jp_maptb(moved);
    FILE *file = tmpfile();
    ASSERT_GT(serialize_to_file_jp_maptb(file, table), 0u);
    const std::string image = qv_test::bytes_of_stream(file);
    fclose(file);
    qv_test::for_each_damaged_image(image, [](const void *at, const image_extent &e, bool) {
        qv_test::ErrorRecorder errors;
        rm_jp_maptb(offset_pointers_jp_maptb_with_plmr(static_cast<const jp_maptb *>(at), &e, nullptr));
    });
    rm_jp_maptb(table);
}

}  // namespace
