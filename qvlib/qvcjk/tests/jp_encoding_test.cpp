// Japanese byte texts: the encoding detection by mark, escape and pair evidence; the EUC-JP
// and JIS decoders over a code table (unmapped pairs, cut lead bytes, escapes); the UCS-2 line
// reader in both byte orders; the printers and the white-space test.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvcjk/japanese/jp_encoding_text.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_string.h"
#include "zade/japanese_encoding/cjklang.h"
#include "zade/japanese_encoding/j_encoding.h"

namespace {

// One byte per unit, as the detector takes its text.
struct ByteUnits {
    explicit ByteUnits(const std::string &bytes) : text(init_d_ustring(static_cast<uint32_t>(bytes.size() + 1)))
    {
        for (unsigned char c : bytes)
            d_ustring_add_char(text, c);
    }
    ~ByteUnits() { free_d_ustring(text); }
    d_ustring *text;
};

hash_string *escape_table()
{
    hash_string *table = init_hash_string(163, 0);
    add_elt_hash_string(table, "$B", 2);
    add_elt_hash_string(table, "$)C", 3);
    add_elt_hash_string(table, "$A", 1);
    add_elt_hash_string(table, "(Z", 0);
    return table;
}

TEST(JpEncodingText, DetectionFollowsMarkEscapeAndPairEvidence)
{
    hash_string *table = escape_table();
    struct Case {
        std::string bytes;
        int32_t want;
    };
    const Case cases[] = {
        {"\xFE\xFF", JP_TEXT_UNDECIDED},              // the mark's bytes as two units are no mark
        {"", JP_TEXT_ASCII},
        {"plain ascii text", JP_TEXT_ASCII},
        {"\xFF", JP_TEXT_UNDECIDED},
        {"\xA4\xA2\xA4\xA4", JP_TEXT_EUC},            // two EUC hiragana
        {"\x82\xA0\x82\xA2", JP_TEXT_SJIS},           // two Shift-JIS hiragana
        {"ab\x1B$Bxx", JP_TEXT_JIS},                  // class 2 after ESC
        {"\x1B$)C\xA4\xA2", JP_TEXT_EUC},             // class 3: not taken over
        {"\x1B(Zx\x1B$B", JP_TEXT_JIS},               // class 0 goes on four units later
        {"\xA4\xA2\x82\xA0", JP_TEXT_UNDECIDED},      // equal evidence
        {"\xA4", JP_TEXT_UNDECIDED},                  // a pair cut by the end: no evidence
        {"\x1B$", JP_TEXT_ASCII},                     // an escape cut by the end
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        ByteUnits units(c.bytes);
        EXPECT_EQ(detect_jp_encoding_text(units.text, table), c.want);
    }
    // A first unit U+FEFF is UCS-2 whatever follows.
    d_ustring *ucs2 = init_d_ustring(8);
    for (uint16_t unit : std::initializer_list<uint16_t>{0xFEFF, 0xA4, 0xA2, 0x1B, '$', 'B'})
        d_ustring_add_char(ucs2, unit);
    EXPECT_EQ(detect_jp_encoding_text(ucs2, table), JP_TEXT_UCS2);
    free_d_ustring(ucs2);
    // Without the class-2 key the same escape is no evidence.
    ByteUnits jis("\x1B$B$\"");
    EXPECT_EQ(detect_jp_encoding_text(jis.text, nullptr), JP_TEXT_ASCII);
    rm_jpencdct_tab(table);
    rm_jpencdct_tab(nullptr);
}

// The escape table read from a directory: ESC $ B is JIS only where the file gives "$B"
// class 2 (the file's language number 1).
TEST(JpEncodingText, AnEscapeIsJisOnlyWhenTheLoadedTableGivesItClassTwo)
{
    ByteUnits jis("\x1B$B$\"\x1B(B");
    struct Case {
        const char *file;
        int32_t want;
    };
    const Case cases[] = {{"1,$B\n0,$A\n", JP_TEXT_JIS}, {"0,$B\n", JP_TEXT_ASCII}, {"2,$B\n", JP_TEXT_ASCII}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        qv_test::ScratchDir dir;
        FILE *file = fopen((dir.path() + "/" + CJK_ESCAPE_FILE).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fputs(c.file, file);
        fclose(file);
        hash_string *table = load_jpencdct_tab(dir.path().c_str());
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(detect_jp_encoding_text(jis.text, table), c.want);
        rm_jpencdct_tab(table);
    }
}

TEST(JpEncodingText, TheEscapeSearchReportsEachClass)
{
    // Callers compare against the numbers themselves.
    static_assert(JP_ESCAPE_CLASS_1 == 6 && JP_ESCAPE_CLASS_2 == 2 && JP_ESCAPE_CLASS_3 == 9 && JP_ESCAPE_NONE == 18);
    hash_string *table = escape_table();
    struct Case {
        std::string bytes;
        int32_t want;
    };
    const Case cases[] = {
        {"x\x1B$A", JP_ESCAPE_CLASS_1},  {"\x1B$B", JP_ESCAPE_CLASS_2},
        {"\x1B$)C", JP_ESCAPE_CLASS_3},  {"\x1B(Z", JP_ESCAPE_NONE},
        {"no escape", JP_ESCAPE_NONE},   {"\x1B\x1B$B", JP_ESCAPE_NONE},   // resumes four units on
        {"\x1B", JP_ESCAPE_NONE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        ByteUnits units(c.bytes);
        EXPECT_EQ(find_escape_sequence_original(units.text, table), c.want);
    }
    ByteUnits high("\xA4\xA2");
    EXPECT_EQ(ascii_match_to_uni_dus(high.text), 0);
    ByteUnits low("abc");
    EXPECT_EQ(ascii_match_to_uni_dus(low.text), 1);
    rm_jpencdct_tab(table);
}

class JpDecodeTest : public testing::Test {
  protected:
    void SetUp() override
    {
        table_ = init_maptable();
        ASSERT_NE(table_, nullptr);
        table_[0x24][0x22] = 0x3042;   // JIS hiragana A
        table_[0xA4][0xA2] = 0x3042;   // its EUC form
        table_[0][0x61] = 0x0061;
        table_[0][0x5C] = 0x00A5;      // JIS-Roman yen
        out_ = init_d_string(4);
    }
    void TearDown() override
    {
        rm_maptable(table_);
        free_d_string(out_);
    }
    // The units written so far.
    std::vector<uint16_t> units(uint64_t position) const
    {
        std::vector<uint16_t> result;
        const auto *b = reinterpret_cast<const unsigned char *>(get_buff_d_string(out_));
        for (uint64_t i = 0; i + 1 < position + 1; i += 2)
            result.push_back(static_cast<uint16_t>(b[i] << 8 | b[i + 1]));
        return result;
    }
    maptable table_ = nullptr;
    d_string *out_ = nullptr;
};

TEST_F(JpDecodeTest, EucBytesMapThroughTheTable)
{
    struct Case {
        const char *bytes;
        std::vector<uint16_t> want;
    };
    const Case cases[] = {
        {"a\xA4\xA2", {0x61, 0x3042}},
        {"\\b", {0x00A5, 'b'}},               // row 0 maps, an unmapped byte stays itself
        {"\xB0\xA1", {0x3013}},               // an unmapped pair is the geta mark
        {"a\xA4", {0x61}},                    // a lead byte at the end gives nothing
        {"", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        uint64_t position = 0;
        clear_d_string(out_);
        EXPECT_EQ(euc_to_uni(out_, &position, c.bytes, table_), 1);
        EXPECT_EQ(position, 2 * c.want.size());
        EXPECT_EQ(units(position), c.want);
    }
    // Appends at the position given.
    uint64_t position = 0;
    clear_d_string(out_);
    euc_to_uni(out_, &position, "a", table_);
    euc_to_uni(out_, &position, "\xA4\xA2", table_);
    EXPECT_EQ(units(position), (std::vector<uint16_t>{0x61, 0x3042}));

    jp_maptb record{};
    record.map = table_;
    position = 0;
    clear_d_string(out_);
    EXPECT_EQ(euc_to_uni_for_cjk(out_, &position, "\xA4\xA2", &record), 1);
    EXPECT_EQ(units(position), std::vector<uint16_t>{0x3042});
}

TEST_F(JpDecodeTest, JisBytesSwitchModesByEscapes)
{
    struct Case {
        const char *bytes;
        std::vector<uint16_t> want;
    };
    const Case cases[] = {
        {"\x1B$B$\"\x1B(Ba", {0x3042, 0x61}},            // the documented example
        {"\x1B$@$\"\x1B(J\\", {0x3042, 0x00A5}},
        {"\x1B&@\x1B$B$\"$\"", {0x3042, 0x3042}},
        {"\x1B$(D$\"\n$\"", {0x3042, 0x0A, '$', '"'}},   // a line feed leaves two-byte mode
        {"\x1B$B!!", {0x3013}},                           // unmapped pair
        {"\x1B$B$", {}},                                  // a lead byte at the end
        {"a\x1B$", {0x61}},                               // the text ends inside an escape
        {"\x1B" "Xa", {0x1B, 'X', 0x61}},                 // an unknown escape is an ordinary byte
        {"\x1B(Ia", {0x61}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        uint64_t position = 0;
        clear_d_string(out_);
        EXPECT_EQ(jis_to_uni(out_, &position, c.bytes, table_), 1);
        EXPECT_EQ(units(position), c.want);
    }
    jp_maptb record{};
    record.map = table_;
    uint64_t position = 0;
    clear_d_string(out_);
    EXPECT_EQ(jis_to_uni_for_cjk(out_, &position, "\x1B$B$\"", &record), 1);
    EXPECT_EQ(units(position), std::vector<uint16_t>{0x3042});

    position = 0;
    clear_d_string(out_);
    EXPECT_EQ(ascii2uni_d_ustring_for_cjk(out_, &position, "A\xE9"), 1);
    EXPECT_EQ(units(position), (std::vector<uint16_t>{'A', 0xE9}));
}

// UCS-2 bytes of units in an order.
std::string ucs2_bytes(const std::vector<uint16_t> &units, bool little)
{
    std::string bytes;
    for (uint16_t u : units) {
        const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
        bytes += little ? std::string{low, high} : std::string{high, low};
    }
    return bytes;
}

std::vector<std::vector<uint16_t>> all_lines(const std::string &bytes, uint16_t terminator, bool little)
{
    std::vector<std::vector<uint16_t>> lines;
    d_ustring *line = init_d_ustring(4);
    uint64_t position = 0;
    for (int guard = 0; guard < 100 && j_d_ustring_gets(line, bytes.data(), bytes.size(), &position, terminator, little);
         guard++) {
        const uint16_t *u = get_buff_d_ustring(line);
        lines.emplace_back(u, u + last_c_d_ustring(line));
        EXPECT_EQ(u[last_c_d_ustring(line)], 0);
    }
    EXPECT_LE(position, bytes.size());
    free_d_ustring(line);
    return lines;
}

TEST(JpEncodingText, TheLineReaderCutsUcs2BytesInEitherOrder)
{
    using Lines = std::vector<std::vector<uint16_t>>;
    for (bool little : {false, true}) {
        SCOPED_TRACE(little);
        EXPECT_EQ(all_lines(ucs2_bytes({'a', 'b', '\n', '\n', 'c', 0x3042}, little), '\n', little),
                  (Lines{{'a', 'b'}, {'c', 0x3042}}));
        EXPECT_EQ(all_lines(ucs2_bytes({'\r', '\n', 'a', '\r', '\n'}, little), '\n', little),
                  (Lines{{'a', '\r'}}));   // a carriage return inside the line stays
        // Another terminator is kept; line feeds inside the line are dropped.
        EXPECT_EQ(all_lines(ucs2_bytes({'a', '\n', 'b', 0x3002, 'c'}, little), 0x3002, little),
                  (Lines{{'a', 'b', 0x3002}, {'c'}}));
        EXPECT_EQ(all_lines(ucs2_bytes({0x3002, 'x'}, little), 0x3002, little), (Lines{{0x3002}, {'x'}}));
        // A 0 unit ends the line; a mark ends it and is passed over.
        EXPECT_EQ(all_lines(ucs2_bytes({'a', 0, 'b'}, little), '\n', little), (Lines{{'a'}}));
        EXPECT_EQ(all_lines(ucs2_bytes({0xFEFF, 'a', '\n'}, little), '\n', little), (Lines{{'a'}}));
        EXPECT_EQ(all_lines(ucs2_bytes({'\n', '\r'}, little), '\n', little), Lines{});
        EXPECT_EQ(all_lines("", '\n', little), Lines{});
    }
    // An odd last byte is no unit.
    EXPECT_EQ(all_lines(std::string("\0a\0", 3), '\n', false), (Lines{{'a'}}));
    // Line ends in the other byte order are skipped too.
    EXPECT_EQ(all_lines(std::string("\x0A\0\0a", 4), '\n', false), (Lines{{'a'}}));
}

TEST(JpEncodingText, PrintersWriteTwoBytesPerUnit)
{
    const uint16_t text[] = {'A', 0x3042, 0};
    for (int little : {0, 1}) {
        char *buffer = nullptr;
        size_t size = 0;
        FILE *out = open_memstream(&buffer, &size);
        EXPECT_EQ(fprintf_jp_ustring(out, text, little), 0x3042);
        const uint16_t empty[] = {0};
        EXPECT_EQ(printf_jp_ustring(empty, little, out), 0);
        EXPECT_EQ(printf_jp_ustring(text, little, out), 0x3042);
        fclose(out);
        const std::string once = little ? std::string("A\0\x42\x30", 4) : std::string("\0A\x30\x42", 4);
        EXPECT_EQ(std::string(buffer, size), once + once);
        free(buffer);
    }
}

TEST(JpEncodingText, WhiteSpaceIsTabLineEndsSpaceAndIdeographicSpace)
{
    const uint16_t blank[] = {'\t', '\n', '\r', ' ', 0x3000, 0};
    const uint16_t word[] = {' ', 'a', 0};
    const uint16_t cut[] = {' ', 0xFFFF, 'a', 0};
    const uint16_t empty[] = {0};
    EXPECT_EQ(if_j_uni_whitespace(blank), 1);
    EXPECT_EQ(if_j_uni_whitespace(word), 0);
    EXPECT_EQ(if_j_uni_whitespace(cut), 1);
    EXPECT_EQ(if_j_uni_whitespace(empty), 1);
}

}  // namespace
