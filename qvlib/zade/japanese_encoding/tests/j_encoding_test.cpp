// Japanese code maps and conversions: the text and binary table forms, every conversion
// against glibc iconv over tables generated from iconv, and the byte-level cases of each
// converter (escapes, cut-off characters, replacements, source positions, the guess).
#include "zade/japanese_encoding/j_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_diag.h"
#include "qvtest/qv_test_support.h"
#include "zade/japanese_encoding/tests/jp_tables_test_support.h"

namespace {

// The escape byte that opens a designation in ISO-2022-JP. As a std::string it can be joined to a
// literal with a plain plus.
const std::string kEsc = "\x1B";

// Builds a table from text held in memory. The reader leaves both streams open, so they are closed
// here, and a missing second text is passed on as a null stream.
jp_maptb *table_of(int32_t type, const std::string &text, const std::string *second = nullptr)
{
    FILE *a = qv_test::stream_of(text);
    FILE *b = second != nullptr ? qv_test::stream_of(*second) : nullptr;
    qv_test::ErrorRecorder quiet;   // type 2 without its second table warns
    jp_maptb *table = read_jp_maptb(type, a, b);
    fclose(a);
    if (b != nullptr)
        fclose(b);
    return table;
}

// Copies by length, so zero units inside or at the end of the text are kept and can be compared.
std::vector<uint16_t> units_of(const d_ustring *s)
{
    return std::vector<uint16_t>(s->buff, s->buff + s->length);
}

// The end position serves as the byte count, so a zero byte inside the text does not cut the
// result short.
std::string bytes_of(const d_string *s)
{
    return std::string(get_buff_d_string(s), last_c_d_string(s));
}

std::string hex_of(const std::string &bytes)
{
    std::string text;
    // Four bytes hold two digits, the space and the closing zero, so the bytes 82 A0 come out as
    // "82 A0 ".
    char b[4];
    // The unsigned type matters: a signed 0x82 would be widened to FFFFFF82 and cut to its first
    // three characters.
    for (unsigned char c : bytes) {
        snprintf(b, sizeof b, "%02X ", c);
        text += b;
    }
    return text;
}

// ---- text and binary tables

TEST(JpMaptbText, OneJis2LineFillsEachTypesColumns)
{
    // The columns are Shift-JIS, JIS and Unicode. EUC has no column of its own: it is the JIS code
    // with both high bits set, so 0x2121 gives 0xA1A1.
    const std::string line = "0x8140\t0x2121\t0x3000\t# ideographic space\n";
    struct {
        int32_t type;
        uint32_t source;
        uint16_t target;
    } const cases[] = {
        {JP_SJS_TO_EUC, 0x8140, 0xA1A1}, {JP_SJS_TO_JIS, 0x8140, 0x2121}, {JP_EUC_TO_SJS, 0xA1A1, 0x8140},
        {JP_EUC_TO_JIS, 0xA1A1, 0x2121}, {JP_EUC_TO_UNI, 0xA1A1, 0x3000}, {JP_JIS_TO_EUC, 0x2121, 0xA1A1},
        {JP_JIS_TO_SJS, 0x2121, 0x8140}, {JP_JIS_TO_UNI, 0x2121, 0x3000}, {JP_UNI_TO_EUC, 0x3000, 0xA1A1},
        {JP_UNI_TO_JIS, 0x3000, 0x2121},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        jp_maptb *t = table_of(c.type, line);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->map[c.source >> 8][c.source & 0xFF], c.target);
        uint32_t filled = 0;
        for (uint32_t code = 0; code < 0x10000; code++)
            filled += t->map[code >> 8][code & 0xFF] != 0;
        // Just one filled entry shows that the line was stored in the asked direction only, with
        // nothing left at the codes of the other columns.
        EXPECT_EQ(filled, 1u);
        EXPECT_EQ(t->cp932_map, nullptr);
        rm_jp_maptb(t);
    }
}

TEST(JpMaptbText, SjsTableAndCp932SecondTable)
{
    const std::string sjs = "# comment\t0x99\t0x9999\t\n0x41\t0x0041\t\n0x5C\t0x00A5\t\n";
    const std::string cp932 = "0x8740\t0x2460\t\n";
    jp_maptb *to_uni = table_of(JP_SJS_TO_UNI, sjs, &cp932);
    ASSERT_NE(to_uni, nullptr);
    EXPECT_EQ(to_uni->map[0][0x41], 0x0041);
    EXPECT_EQ(to_uni->map[0][0x5C], 0x00A5);
    EXPECT_EQ(to_uni->map[0][0x99], 0);   // the comment line is not read
    ASSERT_NE(to_uni->cp932_map, nullptr);
    EXPECT_EQ(to_uni->cp932_map[0x87][0x40], 0x2460);
    rm_jp_maptb(to_uni);
    jp_maptb *from_uni = table_of(JP_UNI_TO_SJS, sjs);
    EXPECT_EQ(from_uni->map[0][0x41], 0x41);
    EXPECT_EQ(from_uni->map[0][0xA5], 0x5C);
    rm_jp_maptb(from_uni);
}

TEST(JpMaptbText, FieldShapes)
{
    // Each line is read into a new table, so a target of 0 means that nothing usable was stored.
    // In 0x81G0 the G adds 0 but keeps its place, which gives 0x8100 and not 0x810.
    struct {
        const char *line;
        uint32_t source;
        uint16_t target;   // of type 2: column 1 to column 2
    } const cases[] = {
        {"0x81a0\t0x30ab\t\n", 0x81A0, 0x30AB},        // small letters read as their values
        {"0x81A0\t0x30AB\t\n", 0x81A0, 0x30AB},        // capitals as before
        {"0x81G0\t0x0041\t\n", 0x8100, 0x0041},        // a non-digit counts as 0
        {"0x41\t0x123\t\n", 0x41, 0},                  // a three-digit field reads as 0
        {"0x41\t0x0042\n", 0x41, 0},                   // a last field not ended by a TAB is not read
        {"0x41\t\t\t0x0043\t\n", 0x41, 0x0043},        // several TABs separate two fields
        {"\t0x0044\t\n", 0, 0x0044},                   // an empty first field: source 0
        {"0x41\t0x0045\t\n0x41\t0x0046\t\n", 0x41, 0x0046},   // a later line replaces an earlier one
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        jp_maptb *t = table_of(JP_SJS_TO_UNI, c.line);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->map[c.source >> 8][c.source & 0xFF], c.target);
        rm_jp_maptb(t);
    }
    // The first argument is the field length with its 0x, so 6 means four digits and 4 means two.
    // Other lengths such as 5 give 0. Cal_jis_euc also sets the high bits, 0x2422 becoming 0xA4A2,
    // and gives 0 for a two-digit field.
    EXPECT_EQ(Cal_hex_general(6, "0xabCD"), 0xABCDu);
    EXPECT_EQ(Cal_hex_general(4, "0x7f"), 0x7Fu);
    EXPECT_EQ(Cal_hex_general(5, "0x123"), 0u);
    EXPECT_EQ(Cal_jis_euc(6, "0x2422"), 0xA4A2u);
    EXPECT_EQ(Cal_jis_euc(4, "0x24"), 0u);
}

TEST(JpMaptbText, LoadingFromADirectory)
{
    qv_test::ScratchDir dir;
    qv_test::ErrorRecorder errors;
    // The directory is still empty, yet the message is about the type: an unknown type is refused
    // before a file is opened.
    EXPECT_EQ(load_jp_maptb(dir.path().c_str(), 9), nullptr);
    EXPECT_EQ(errors.last(), "Unknown contype.\n");
    EXPECT_EQ(load_jp_maptb(dir.path().c_str(), JP_EUC_TO_UNI), nullptr);
    EXPECT_EQ(errors.last(), dir.at("jpconv_jis2.tab") + ": cannot open file\n");
    // The files are added one at a time, so each failed load names the next one it needs. The
    // slash at the end of the directory does not change the path in the message.
    dir.write("jpconv_sjs.tab", "0x41\t0x0041\t\n");
    EXPECT_EQ(load_jp_maptb((dir.path() + "/").c_str(), JP_SJS_TO_UNI), nullptr);
    EXPECT_EQ(errors.last(), dir.at("cp932.tab") + ": cannot open file\n");
    dir.write("cp932.tab", "0x8740\t0x2460\t\n");
    jp_maptb *t = load_jp_maptb(dir.path().c_str(), JP_SJS_TO_UNI);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->map[0][0x41], 0x41);
    EXPECT_EQ(t->cp932_map[0x87][0x40], 0x2460);
    rm_jp_maptb(t);
    jp_maptb *without_second = table_of(JP_SJS_TO_UNI, "0x41\t0x0041\t\n");
    // The warning raised inside table_of is seen here too, although that function keeps a recorder
    // of its own. The table is still returned, with a second map that is present but empty.
    EXPECT_EQ(errors.last(), "Can't open mapping table.\n");
    EXPECT_EQ(without_second->cp932_map[0][0x41], 0);
    rm_jp_maptb(without_second);
}

// Two absent maps are the same and one absent map is a difference. After that check a null a means
// that b is null as well, so the loop condition on a covers both.
bool same_maptable(const maptable a, const maptable b)
{
    if ((a == nullptr) != (b == nullptr))
        return false;
    for (uint32_t code = 0; a != nullptr && code < 0x10000; code++)
        if (a[code >> 8][code & 0xFF] != b[code >> 8][code & 0xFF])
            return false;
    return true;
}

TEST(JpMaptbBinary, RoundTripAndCp932FlagPerType)
{
    const std::string jis2 = "0x8140\t0x2121\t0x3000\t\n0x82A0\t0x2422\t0x3042\t\n";
    const std::string sjs = "0x41\t0x0041\t\n0x82A0\t0x3042\t\n";
    const std::string cp932 = "0x8740\t0x2460\t\n";
    // 9 is left out because it is no table type. Types 2 and 10 read the two-column text and the
    // others the three-column one.
    for (int32_t type : {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12}) {
        SCOPED_TRACE(type);
        jp_maptb *t = table_of(type, type == 2 || type == 10 ? sjs : jis2, type == 2 ? &cp932 : nullptr);
        std::string bytes = qv_test::run_write_failure_loop(
            [&](FILE *file) { return write_bin_jp_maptb(file, t) == 1 && fflush(file) == 0; }, 64);
        // A map takes 8 bytes of mark and version and 65536 values of two bytes. With the file's
        // own 8 bytes and the 4-byte flag that makes 131092 bytes, or 262172 when the second map
        // follows.
        ASSERT_EQ(bytes.size(), type == 2 ? 12u + 2 * (8 + 131072) : 12u + 8 + 131072);
        EXPECT_EQ(bytes.substr(0, 8), qv_test::le32(2398378) + qv_test::le32(1));
        EXPECT_EQ(bytes.substr(8, 8), qv_test::le32(77723743) + qv_test::le32(1));
        // The flag comes right after the first map, at 8 + 8 + 131072, and tells the reader
        // whether another map follows.
        EXPECT_EQ(bytes.substr(16 + 131072, 4), qv_test::le32(type == 2 ? 1 : 0));
        FILE *in = qv_test::stream_of(bytes);
        jp_maptb *back = read_bin_jp_maptb(in);
        fclose(in);
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(same_maptable(t->map, back->map));
        EXPECT_TRUE(same_maptable(t->cp932_map, back->cp932_map));
        rm_jp_maptb(back);
        rm_jp_maptb(t);
    }
}

TEST(JpMaptbBinary, DamagedFilesAreRefused)
{
    // A whole map of zeros, so that the cases below differ from a good file only in the field they
    // change or the place they are cut.
    const std::string map_block = qv_test::le32(77723743) + qv_test::le32(1) + std::string(131072, '\0');
    const std::string good = qv_test::le32(2398378) + qv_test::le32(1) + map_block + qv_test::le32(0);
    // The errors are matched by their beginning. Cutting 1000 bytes loses the flag and the last
    // 996 bytes of the map, while cutting 4 loses the flag alone. The mark of the file is checked
    // before its version, and both before those of the map.
    struct {
        std::string bytes;
        const char *error;
    } const cases[] = {
        {qv_test::le32(7) + qv_test::le32(1), "unknown file type (7)\n"},
        {qv_test::le32(2398378) + qv_test::le32(2), "unknown version (2)\n"},
        {qv_test::le32(2398378) + qv_test::le32(1) + qv_test::le32(5), "incorrect file type (5)\n"},
        {qv_test::le32(2398378) + qv_test::le32(1) + qv_test::le32(77723743) + qv_test::le32(9),
         "unknown version (9)\n"},
        {good.substr(0, good.size() - 1000), "Truncated"},
        {good.substr(0, good.size() - 4), "Truncated"},
        {good.substr(0, good.size() - 4) + qv_test::le32(1), "Truncated"},   // the flag without its table
        {"", "Truncated"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.error);
        qv_test::ErrorRecorder errors;
        FILE *in = qv_test::stream_of(c.bytes);
        // A refused file gives null and leaves the stream open, so the test closes it.
        EXPECT_EQ(read_bin_jp_maptb(in), nullptr);
        fclose(in);
        EXPECT_TRUE(errors.any_starts_with(c.error)) << errors.last();
    }
}

// ---- every character of the generated tables against iconv

class JpConvertIconv : public ::testing::Test {
  protected:
    // Runs once for all tests of the class, since writing the files and loading twelve full tables
    // for each test would be slow. The tests only read the tables and so can share them.
    static void SetUpTestSuite()
    {
        dir_ = new qv_test::ScratchDir();
        ASSERT_TRUE(jp_test::write_jp_table_files(dir_->path()));
        for (int32_t type : {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12})
            tables_[type] = load_jp_maptb(dir_->path().c_str(), type);
    }
    static void TearDownTestSuite()
    {
        // Going by reference lets each slot be cleared after its table is released. Slot 9 was
        // never filled, so rm_jp_maptb gets a null there.
        for (jp_maptb *&t : tables_) {
            rm_jp_maptb(t);
            t = nullptr;
        }
        delete dir_;
    }
    static const jp_maptb *table(int32_t type) { return tables_[type]; }

    // Every character of chars through convert and through iconv (from -> to); characters
    // iconv cannot convert are left out, all others must give the same bytes.
    template <typename Convert>
    static void agree(const std::vector<std::string> &sources, const char *from, const char *to, Convert convert)
    {
        // Only the first difference is kept as text, so a wrong table gives one readable message
        // and a count instead of thousands of failures.
        size_t compared = 0, differing = 0;
        std::string first_difference;
        for (const std::string &source : sources) {
            std::string expected;
            // A source that iconv refuses has no expected answer and is not counted as compared.
            if (!jp_test::iconv_bytes(from, to, source, &expected))
                continue;
            const std::string got = convert(source);
            compared++;
            // The counter goes up only when the bytes differ, because the right side of && is not
            // evaluated otherwise. Its old value of 0 marks the first difference.
            if (got != expected && differing++ == 0)
                first_difference = hex_of(source) + "-> " + hex_of(got) + "iconv " + hex_of(expected);
        }
        // Guards against passing because iconv refused nearly everything: of 7000 sources at least
        // 6301 must have been compared.
        EXPECT_GT(compared, sources.size() * 9 / 10);
        EXPECT_EQ(differing, 0u) << first_difference;
    }

    // Takes the converter as a function pointer, as the Shift-JIS, CP932, EUC and JIS decoders
    // share one signature. The units are turned into big-endian bytes, the form in which iconv
    // gives its answer.
    static std::string to_uni(int (*convert)(d_ustring *, const char *, uint64_t, const jp_maptb *), int32_t type,
                              const std::string &source)
    {
        d_ustring *out = init_d_ustring(8);
        EXPECT_EQ(convert(out, source.data(), source.size(), table(type)), 1);
        const std::string bytes = jp_test::ucs2be_of(units_of(out));
        free_d_ustring(out);
        return bytes;
    }

    static std::string from_uni(int32_t type, const std::string &ucs2be)
    {
        std::vector<uint16_t> units;
        // Two bytes make a unit, high byte first: 30 42 gives 0x3042. The casts keep bytes from
        // 0x80 up from being sign-extended into the other half, and an odd last byte is left out.
        for (size_t i = 0; i + 1 < ucs2be.size(); i += 2)
            units.push_back(static_cast<uint16_t>((static_cast<unsigned char>(ucs2be[i]) << 8) |
                                                  static_cast<unsigned char>(ucs2be[i + 1])));
        d_string *out = init_d_string(8);
        EXPECT_EQ(jp_uni_str_to_sej_with_len(out, units.data(), units.size(), type, table(type)), 1);
        const std::string bytes = bytes_of(out);
        free_d_string(out);
        return bytes;
    }

    // Here both sides are byte strings, so the result can be compared with iconv's without a
    // change of form.
    static std::string among(int32_t type, const std::string &source)
    {
        d_string *out = init_d_string(8);
        EXPECT_EQ(jp_conv_among_jpencoding_with_len(out, source.data(), source.size(), type, table(type)), 1);
        const std::string bytes = bytes_of(out);
        free_d_string(out);
        return bytes;
    }

    static std::vector<std::string> codes(const std::vector<jp_test::coded_char> &chars)
    {
        std::vector<std::string> sources;
        for (const jp_test::coded_char &c : chars)
            sources.push_back(jp_test::bytes_of_code(c.code));
        return sources;
    }
    static std::vector<std::string> units(const std::vector<jp_test::coded_char> &chars)
    {
        std::vector<std::string> sources;
        for (const jp_test::coded_char &c : chars)
            sources.push_back(jp_test::ucs2be_of({c.unit}));
        return sources;
    }
    static std::vector<std::string> euc_codes()
    {
        std::vector<std::string> sources;
        // Setting both high bits turns a JIS code into its EUC form: 0x2422 becomes 0xA4A2.
        for (const jp_test::jis_char &c : jp_test::generated_jp_tables().jis0208)
            sources.push_back(jp_test::bytes_of_code(c.jis | 0x8080));
        return sources;
    }
    static std::vector<std::string> jis_texts()
    {
        std::vector<std::string> sources;
        // A JIS pair has no meaning without a designation, so each character is wrapped in ESC $ B
        // and ESC ( B. Every source thus starts and ends in one-byte mode.
        for (const jp_test::jis_char &c : jp_test::generated_jp_tables().jis0208)
            sources.push_back(kEsc + "$B" + jp_test::bytes_of_code(c.jis) + kEsc + "(B");
        return sources;
    }
    static std::vector<std::string> jis_units()
    {
        std::vector<std::string> sources;
        for (const jp_test::jis_char &c : jp_test::generated_jp_tables().jis0208)
            sources.push_back(jp_test::ucs2be_of({c.unit}));
        return sources;
    }

    static qv_test::ScratchDir *dir_;
    // Indexed by conversion type, 0 to 12. The slots start as null, and 9 stays so.
    static jp_maptb *tables_[13];
};

qv_test::ScratchDir *JpConvertIconv::dir_ = nullptr;
jp_maptb *JpConvertIconv::tables_[13] = {};

TEST_F(JpConvertIconv, EveryCharacterToUcs2)
{
    const jp_test::jp_tables &t = jp_test::generated_jp_tables();
    // The lower bounds stop the test if the generated lists came out short, since agree measures
    // its share only against the list it is given.
    ASSERT_GT(t.jis0208.size(), 6800u);
    ASSERT_GT(t.sjis.size(), 7000u);
    ASSERT_GT(t.cp932.size(), t.sjis.size());
    agree(codes(t.sjis), "SHIFT_JIS", "UCS-2BE",
          [](const std::string &s) { return to_uni(jp_sjs_to_uni_with_len, JP_SJS_TO_UNI, s); });
    // The same table serves both decoders: type JP_SJS_TO_UNI holds the Shift-JIS map and the
    // CP932 map side by side.
    agree(codes(t.cp932), "CP932", "UCS-2BE",
          [](const std::string &s) { return to_uni(jp_cp932_to_uni_with_len, JP_SJS_TO_UNI, s); });
    agree(euc_codes(), "EUC-JP", "UCS-2BE",
          [](const std::string &s) { return to_uni(jp_euc_to_uni_with_len, JP_EUC_TO_UNI, s); });
    agree(jis_texts(), "ISO-2022-JP", "UCS-2BE",
          [](const std::string &s) { return to_uni(jp_jis_to_uni_with_len, JP_JIS_TO_UNI, s); });
}

TEST_F(JpConvertIconv, EveryCharacterFromUcs2)
{
    const jp_test::jp_tables &t = jp_test::generated_jp_tables();
    // The sources are single units, so each result also shows what the encoder adds around one
    // character, such as the closing escape of ISO-2022-JP.
    agree(units(t.sjis), "UCS-2BE", "SHIFT_JIS", [](const std::string &s) { return from_uni(JP_UNI_TO_SJS, s); });
    agree(jis_units(), "UCS-2BE", "EUC-JP", [](const std::string &s) { return from_uni(JP_UNI_TO_EUC, s); });
    agree(jis_units(), "UCS-2BE", "ISO-2022-JP", [](const std::string &s) { return from_uni(JP_UNI_TO_JIS, s); });
}

TEST_F(JpConvertIconv, EveryCharacterAmongTheByteEncodings)
{
    const jp_test::jp_tables &t = jp_test::generated_jp_tables();
    agree(codes(t.sjis), "SHIFT_JIS", "EUC-JP", [](const std::string &s) { return among(JP_SJS_TO_EUC, s); });
    agree(euc_codes(), "EUC-JP", "SHIFT_JIS", [](const std::string &s) { return among(JP_EUC_TO_SJS, s); });
    agree(euc_codes(), "EUC-JP", "ISO-2022-JP", [](const std::string &s) { return among(JP_EUC_TO_JIS, s); });
    agree(jis_texts(), "ISO-2022-JP", "EUC-JP", [](const std::string &s) { return among(JP_JIS_TO_EUC, s); });
    agree(jis_texts(), "ISO-2022-JP", "SHIFT_JIS", [](const std::string &s) { return among(JP_JIS_TO_SJS, s); });
    // Only characters with a JIS X 0208 code are used in this direction. The full Shift-JIS list
    // also has half-width katakana, which ISO-2022-JP cannot hold.
    std::vector<std::string> jis_sjis;
    for (const jp_test::jis_char &c : t.jis0208)
        jis_sjis.push_back(jp_test::bytes_of_code(c.sjis));
    agree(jis_sjis, "SHIFT_JIS", "ISO-2022-JP", [](const std::string &s) { return among(JP_SJS_TO_JIS, s); });
}

TEST_F(JpConvertIconv, AWholeTextConvertsAsItsCharacters)
{
    // Mixed ASCII, kana and kanji in one run, each way, against iconv on the whole text.
    const std::string utf8 = "Tokyo \xE6\x9D\xB1\xE4\xBA\xAC\xE3\x81\xAF\xE3\x82\xAB\xE3\x82\xBF\n2 lines.\n";
    std::string sjis, euc, jis, ucs;
    ASSERT_TRUE(jp_test::iconv_bytes("UTF-8", "SHIFT_JIS", utf8, &sjis));
    ASSERT_TRUE(jp_test::iconv_bytes("UTF-8", "EUC-JP", utf8, &euc));
    ASSERT_TRUE(jp_test::iconv_bytes("UTF-8", "ISO-2022-JP", utf8, &jis));
    ASSERT_TRUE(jp_test::iconv_bytes("UTF-8", "UCS-2BE", utf8, &ucs));
    EXPECT_EQ(to_uni(jp_sjs_to_uni_with_len, JP_SJS_TO_UNI, sjis), ucs);
    EXPECT_EQ(to_uni(jp_euc_to_uni_with_len, JP_EUC_TO_UNI, euc), ucs);
    EXPECT_EQ(to_uni(jp_jis_to_uni_with_len, JP_JIS_TO_UNI, jis), ucs);
    EXPECT_EQ(from_uni(JP_UNI_TO_SJS, ucs), sjis);
    EXPECT_EQ(from_uni(JP_UNI_TO_EUC, ucs), euc);
    // Equal bytes also mean equal places for the escapes: the run of five two-byte characters is
    // opened once, not once per character, and closed before the line feed.
    EXPECT_EQ(from_uni(JP_UNI_TO_JIS, ucs), jis);
    EXPECT_EQ(among(JP_SJS_TO_EUC, sjis), euc);
    EXPECT_EQ(among(JP_EUC_TO_SJS, euc), sjis);
    EXPECT_EQ(among(JP_SJS_TO_JIS, sjis), jis);
    EXPECT_EQ(among(JP_EUC_TO_JIS, euc), jis);
    EXPECT_EQ(among(JP_JIS_TO_EUC, jis), euc);
    EXPECT_EQ(among(JP_JIS_TO_SJS, jis), sjis);
    // The guess tells each of them.
    EXPECT_EQ(which_encoding_buff_to_uni(sjis.data(), sjis.size()), JP_GUESS_SJS);
    EXPECT_EQ(which_encoding_buff_to_uni(euc.data(), euc.size()), JP_GUESS_EUC);
    EXPECT_EQ(which_encoding_buff_to_uni(jis.data(), jis.size()), JP_GUESS_JIS);
    EXPECT_EQ(which_encoding_buff_to_uni(ucs.data(), ucs.size()), JP_GUESS_UCS2);
    // And the directory form converts the guessed text with the tables it loads.
    d_ustring *out = init_d_ustring(8);
    // No length is passed, so the text ends at its zero byte. The guess picks EUC, and the table
    // is then loaded from the directory that the fixture still holds.
    EXPECT_EQ(jp_sej_to_uni_text(out, euc.c_str(), JP_GUESS_TO_UNI, dir_->path().c_str()), 1);
    std::vector<uint16_t> units = units_of(out);
    ASSERT_FALSE(units.empty());
    // This form ends its result with a zero unit, which iconv's answer lacks. It is checked and
    // removed before the two are compared.
    EXPECT_EQ(units.back(), 0);
    units.pop_back();
    EXPECT_EQ(jp_test::ucs2be_of(units), ucs);
    free_d_ustring(out);
}

// ---- byte-level cases on small tables

struct small_tables {
    jp_maptb *sjs_uni, *euc_uni, *jis_uni, *uni_jis, *uni_sjs, *uni_euc, *sjs_jis, *sjs_euc, *euc_jis, *jis_sjs;
    small_tables()
    {
        // The third line is the geta mark, 0x81AC in Shift-JIS, 0x222E in JIS and 0x3013 in
        // Unicode, which the converters write for a character they cannot map.
        const std::string jis2 = "0x82A0\t0x2422\t0x3042\t\n0x8140\t0x2121\t0x3000\t\n0x81AC\t0x222E\t0x3013\t\n";
        // This text has 0xB1 and lacks 0x8740, and the CP932 text is the other way round. Results
        // therefore show which of the two maps was used.
        const std::string sjs = "0x41\t0x0041\t\n0x82A0\t0x3042\t\n0xB1\t0xFF71\t\n";
        const std::string cp932 = "0x41\t0x0041\t\n0x82A0\t0x3042\t\n0x8740\t0x2460\t\n";
        sjs_uni = table_of(JP_SJS_TO_UNI, sjs, &cp932);
        euc_uni = table_of(JP_EUC_TO_UNI, jis2);
        jis_uni = table_of(JP_JIS_TO_UNI, jis2);
        uni_jis = table_of(JP_UNI_TO_JIS, jis2);
        uni_sjs = table_of(JP_UNI_TO_SJS, sjs);
        uni_euc = table_of(JP_UNI_TO_EUC, jis2);
        sjs_jis = table_of(JP_SJS_TO_JIS, jis2);
        sjs_euc = table_of(JP_SJS_TO_EUC, jis2);
        euc_jis = table_of(JP_EUC_TO_JIS, jis2);
        jis_sjs = table_of(JP_JIS_TO_SJS, jis2);
    }
    ~small_tables()
    {
        for (jp_maptb *t : {sjs_uni, euc_uni, jis_uni, uni_jis, uni_sjs, uni_euc, sjs_jis, sjs_euc, euc_jis, jis_sjs})
            rm_jp_maptb(t);
    }
};

// With n at 0 the converter stops at the zero byte that c_str provides, and otherwise it reads n
// bytes. The return value is checked here, so the callers compare units only.
std::vector<uint16_t> decode(int (*convert)(d_ustring *, const char *, uint64_t, const jp_maptb *),
                             const std::string &bytes, uint64_t n, const jp_maptb *table)
{
    d_ustring *out = init_d_ustring(4);
    EXPECT_EQ(convert(out, bytes.c_str(), n, table), 1);
    std::vector<uint16_t> units = units_of(out);
    free_d_ustring(out);
    return units;
}

TEST(JpConvert, ShiftJisToUcs2)
{
    small_tables t;
    using units = std::vector<uint16_t>;
    // The code 0x8740 is missing from the Shift-JIS map but present in the CP932 one, and it
    // switches the whole text and not only itself. In "AB" the B has no entry and stands last, so
    // it is lost, while the same B at the start of a longer text is kept, as the CP932 check below
    // shows.
    struct {
        std::string bytes;
        units expected;
    } const cases[] = {
        {"\x82\xA0", {0x3042}},                              // a pair with an entry
        {"\x88\x9F" "A", {0x3013, 'A'}},                     // a pair in neither table: the geta mark
        {"\xB1\xB2", {0xFF71, 0x3013}},                      // half-width katakana, mapped or not
        {"A\x82\xA0\x87\x40", {'A', 0x3042, 0x2460}},        // one CP932-only code: all through cp932_map
        {"AB", {'A'}},                                       // an unmapped last byte is dropped
        {"A\n", {'A', '\n'}},                                // but a final line feed is kept
        {"A\x82", {'A'}},                                    // a pair cut off by the end
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(hex_of(c.bytes));
        // Each text is decoded once up to its zero byte and once by length, and both ways must
        // agree.
        EXPECT_EQ(decode(jp_sjs_to_uni_with_len, c.bytes, 0, t.sjs_uni), c.expected);
        EXPECT_EQ(decode(jp_sjs_to_uni_with_len, c.bytes, c.bytes.size(), t.sjs_uni), c.expected);
    }
    EXPECT_EQ(decode(jp_cp932_to_uni_with_len, "B\x87\x40\x88\x9F", 0, t.sjs_uni), (units{'B', 0x2460, 0x3013}));
}

TEST(JpConvert, EucJpToUcs2)
{
    small_tables t;
    using units = std::vector<uint16_t>;
    EXPECT_EQ(decode(jp_euc_to_uni_with_len, "\xA4\xA2x", 0, t.euc_uni), (units{0x3042, 'x'}));
    EXPECT_EQ(decode(jp_euc_to_uni_with_len, "\xA4\xA2x", 3, t.euc_uni), (units{0x3042, 'x'}));
    EXPECT_EQ(decode(jp_euc_to_uni_with_len, "\xB0\xA1", 0, t.euc_uni), (units{0x3013}));
    // The length is given to std::string as well, because a plain literal would end at its first
    // zero. A zero inside the counted bytes becomes a zero unit.
    EXPECT_EQ(decode(jp_euc_to_uni_with_len, std::string("a\0b", 3), 3, t.euc_uni), (units{'a', 0, 'b'}));
    // A first byte without its second gives nothing, not even the geta mark, which is kept for
    // whole pairs without an entry.
    EXPECT_EQ(decode(jp_euc_to_uni_with_len, "a\xA4", 2, t.euc_uni), (units{'a'}));
}

TEST(JpConvert, JisToUcs2)
{
    small_tables t;
    using units = std::vector<uint16_t>;
    // In two-byte mode the characters $ and the double quote are the bytes 24 22, the JIS code
    // 0x2422, which the table maps to 0x3042.
    const std::string example = kEsc + "$B$\"" + kEsc + "(Ba";
    // The same bytes mean different things by mode. After ESC $ B the bytes 0! form 0x3021, which
    // has no entry and gives the mark. In the case with ESC Z inside two-byte mode, Z and $ form
    // an unmapped pair, which gives the mark, and the quote left over is a cut-off pair and is
    // dropped.
    struct {
        std::string bytes;
        units expected;
    } const cases[] = {
        {example, {0x3042, 'a'}},
        {kEsc + "(B" + example, {0x3042, 'a'}},               // a redundant ESC ( B changes nothing
        {kEsc + "$B\nx\n", {'\n', 'x', '\n'}},              // a designation before a line end
        {kEsc + "$@$\"" + kEsc + "(Jb", {0x3042, 'b'}},
        {kEsc + "&@" + kEsc + "$B$\"", {0x3042}},
        {kEsc + "$(D$\"", {0x3042}},
        {kEsc + "$B0!" + kEsc + "(B", {0x3013}},              // an unmapped pair
        {kEsc + "$B$\"$", {0x3042}},                          // a pair cut off by the end
        {kEsc + "$Xy\n", {'X', 'y', '\n'}},                 // a broken designation in one-byte mode
        {"a" + kEsc + "Zb\n", {'a', 'b', '\n'}},            // an unknown escape is skipped
        {kEsc + "$B" + kEsc + "Z$\"", {0x3013}},              // in two-byte mode Z starts the next pair
        {kEsc + "(Bq", {'q'}},                                // the byte after ESC ( B even when last
        {"ab", {'a', 'b'}},                                   // the last byte of a text is kept
        {kEsc + "$B$\"" + kEsc + "(Bxyz", {0x3042, 'x', 'y', 'z'}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(hex_of(c.bytes));
        EXPECT_EQ(decode(jp_jis_to_uni_with_len, c.bytes, 0, t.jis_uni), c.expected);
    }
    // With a length, zero-terminated pieces are decoded one by one, each zero kept.
    const std::string pieces = example + std::string(1, '\0') + kEsc + "$B$\"";
    EXPECT_EQ(decode(jp_jis_to_uni_with_len, pieces, pieces.size(), t.jis_uni), (units{0x3042, 'a', 0, 0x3042}));
}

std::string encode(dl_tab *positions, const std::vector<uint16_t> &units, uint64_t n, int32_t type,
                   const jp_maptb *table)
{
    d_string *out = init_d_string(4);
    EXPECT_EQ(jp_uni_str_to_sej_map_with_len(positions, out, units.data(), n, type, table), 1);
    std::string bytes = bytes_of(out);
    // The buffer has a zero byte after the counted bytes, so it can also be read as a C string.
    // That byte is not part of the length.
    EXPECT_EQ(get_buff_d_string(out)[bytes.size()], '\0');
    free_d_string(out);
    return bytes;
}

TEST(JpConvert, Ucs2ToBytesWithSourcePositions)
{
    small_tables t;
    // Receives one entry per output byte: the index of the source unit the byte came from.
    dl_tab *positions = init_dl_tab(4);
    EXPECT_EQ(encode(positions, {0x3042, 0x41}, 2, JP_UNI_TO_JIS, t.uni_jis), kEsc + "$B$\"" + kEsc + "(BA");
    std::vector<int32_t> at;
    // The nine bytes are five for unit 0, namely ESC $ B and the pair, and four for unit 1, namely
    // ESC ( B and A. An escape thus belongs to the unit that made it necessary.
    for (uint32_t k = 0; k < 9; k++)
        at.push_back(get_at_dl_tab(positions, k));
    EXPECT_EQ(at, (std::vector<int32_t>{0, 0, 0, 0, 0, 1, 1, 1, 1}));
    // A text left in two-byte mode closes it; the escape carries the last unit's index.
    clear_dl_tab(positions);
    EXPECT_EQ(encode(positions, {0x41, 0x3042}, 2, JP_UNI_TO_JIS, t.uni_jis), "A" + kEsc + "$B$\"" + kEsc + "(B");
    // The output has 1 + 3 + 2 + 3 = 9 bytes, so entry 8 is the last byte of the closing escape.
    EXPECT_EQ(get_at_dl_tab(positions, 8), 1);
    free_dl_tab(positions);
    // Both byte orders of the mark are skipped, but the units after 0xFFFE are not swapped: 0x3042
    // is still read as it stands. The geta mark takes the form of the target: 81 AC, A2 AE, or 22
    // 2E between escapes.
    struct {
        std::vector<uint16_t> units;
        int32_t type;
        std::string expected;
    } const cases[] = {
        {{0xFEFF, 0x3042}, JP_UNI_TO_SJS, "\x82\xA0"},          // a leading byte-order mark is skipped
        {{0xFFFE, 0x3042}, JP_UNI_TO_EUC, "\xA4\xA2"},
        {{0x0100, 0x0101}, JP_UNI_TO_SJS, "\x81\xAC"},          // U+0100 gives nothing, U+0101 the geta mark
        {{0x0101}, JP_UNI_TO_EUC, "\xA2\xAE"},
        {{0x0101, 0x42}, JP_UNI_TO_JIS, kEsc + "$B\"." + kEsc + "(BB"},
        {{0xE9}, JP_UNI_TO_SJS, "\xE9"},                        // an unmapped unit below 0x100 as one byte
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(encode(nullptr, c.units, c.units.size(), c.type, c.type == JP_UNI_TO_SJS   ? t.uni_sjs
                                                     : c.type == JP_UNI_TO_EUC ? t.uni_euc
                                                                               : t.uni_jis),
                  c.expected);
    }
    // A zero unit is written as a zero byte here, unlike in the conversions among byte encodings,
    // which leave it out.
    EXPECT_EQ(encode(nullptr, {0x41, 0, 0x42}, 3, JP_UNI_TO_SJS, t.uni_sjs), std::string("A\0B", 3));
    d_string *out = strdup_d_string("old");
    const uint16_t a = 0x41;
    // A refused type returns 0 and still empties the output, so the earlier text "old" does not
    // survive.
    EXPECT_EQ(jp_uni_str_to_sej_map_with_len(nullptr, out, &a, 1, 9, t.uni_sjs), 0);   // not a from-UCS-2 type
    EXPECT_EQ(last_c_d_string(out), 0u);
    free_d_string(out);
}

// The return value is not checked because some callers pass types that this conversion refuses.
// For those the test asks only for an empty result.
std::string among_small(int32_t type, const std::string &bytes, uint64_t n, const jp_maptb *table)
{
    d_string *out = init_d_string(4);
    jp_conv_among_jpencoding_with_len(out, bytes.c_str(), n, type, table);
    std::string result = bytes_of(out);
    free_d_string(out);
    return result;
}

TEST(JpConvert, AmongTheByteEncodings)
{
    small_tables t;
    // Neighbouring pairs share one designation: the EUC text with a mapped and an unmapped pair
    // gives a single ESC $ B, both pairs and one closing escape. The literal before "c" is split
    // because C++ would otherwise read the letter as another digit of the hex escape.
    struct {
        int32_t type;
        std::string bytes;
        std::string expected;
        const jp_maptb *table;
    } const cases[] = {
        {JP_SJS_TO_EUC, "a\x82\xA0", "a\xA4\xA2", t.sjs_euc},
        {JP_SJS_TO_EUC, "\xB1", "\x8E\xB1", t.sjs_euc},                 // half-width katakana after 8E
        {JP_SJS_TO_EUC, "\x88\x9F", "\xA2\xAE", t.sjs_euc},             // an unmapped pair: the geta mark
        {JP_SJS_TO_JIS, "a\x82\xA0" "b", "a" + kEsc + "$B$\"" + kEsc + "(Bb", t.sjs_jis},
        {JP_SJS_TO_JIS, "\x82\xA0", kEsc + "$B$\"" + kEsc + "(B", t.sjs_jis},   // closed at the end
        {JP_SJS_TO_JIS, "\x88\x9F", kEsc + "$B\"." + kEsc + "(B", t.sjs_jis},
        // A lone first byte at the end: only it is dropped, the line before it kept.
        {JP_SJS_TO_JIS, "a\nb\x82\xA0\x82", "a\nb" + kEsc + "$B$\"" + kEsc + "(B", t.sjs_jis},
        {JP_SJS_TO_JIS, "b\x82", "b", t.sjs_jis},
        {JP_EUC_TO_JIS, "\xA4\xA2\xB0\xA1z", kEsc + "$B$\"\"." + kEsc + "(Bz", t.euc_jis},
        {JP_EUC_TO_JIS, "\xA4\xA2\xA4", kEsc + "$B$\"" + kEsc + "(B", t.euc_jis},
        {JP_JIS_TO_SJS, kEsc + "$B$\"0!" + kEsc + "(Bc", "\x82\xA0\x81\xAC" "c", t.jis_sjs},
        {JP_SJS_TO_UNI, "a", "", t.sjs_uni},                             // not a byte-to-byte type
        {JP_EUC_TO_UNI, "a", "", t.sjs_uni},
        {JP_JIS_TO_UNI, "a", "", t.sjs_uni},
        {9, "a", "", t.sjs_uni},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(hex_of(c.bytes) + "type " + std::to_string(c.type));
        // Both sides are compared as hex, so a failure prints readable bytes instead of raw
        // control characters.
        EXPECT_EQ(hex_of(among_small(c.type, c.bytes, 0, c.table)), hex_of(c.expected));
    }
    // With a length, a zero byte inside is not written and the text goes on after it.
    EXPECT_EQ(among_small(JP_SJS_TO_EUC, std::string("a\0b", 3), 3, t.sjs_euc), "ab");
}

TEST(JpConvert, GuessingTheEncoding)
{
    // Plain bytes with no sign of another encoding count as ASCII, high bytes that form no counted
    // pair give no guess, and an escape designation tells JIS. The last text needs its length
    // given to std::string because it has a zero byte inside.
    struct {
        std::string bytes;
        int32_t expected;
    } const cases[] = {
        {"plain ASCII", JP_GUESS_ASCII},
        {"\xFF\xFE", JP_GUESS_NONE},                                 // high bytes, no counted pair
        {"\x82\xA0\x82\xA2", JP_GUESS_SJS},
        {"\xA4\xA2\xA4\xA4", JP_GUESS_EUC},
        {kEsc + "$B$\"$$" + kEsc + "(B", JP_GUESS_JIS},
        {std::string("\x30\x42\x30\x44\x00\x41", 6), JP_GUESS_UCS2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(hex_of(c.bytes));
        EXPECT_EQ(which_encoding_buff_to_uni(c.bytes.data(), c.bytes.size()), c.expected);
    }
    // The counts stay within the length: Shift-JIS bytes after it do not count.
    const std::string buffer = std::string("\xA4\xA2") + "\x82\xA0\x82\xA0\x82\xA0" + std::string(2, '\0');
    // Only the first pair lies within the length. Were the three Shift-JIS pairs behind it counted
    // too, they would outnumber the one EUC pair.
    EXPECT_EQ(which_encoding_buff_to_uni(buffer.data(), 2), JP_GUESS_EUC);
    EXPECT_EQ(which_encoding_buff_to_uni(std::string(1, '\0').data(), 1), JP_GUESS_ASCII);
}

TEST(JpConvert, SmallServices)
{
    d_ustring *units = init_d_ustring(4);
    // A byte from 0x80 up must become the unit of the same value: E9 gives 0x00E9 and not the
    // sign-extended 0xFFE9.
    EXPECT_EQ(jp_ascii_to_uni(units, "ab\xE9"), 1);
    EXPECT_EQ(units_of(units), (std::vector<uint16_t>{'a', 'b', 0xE9}));
    {
        qv_test::ScratchDir dir;
        // The sink is a lambda without captures, so the text it fills has to be static. Being
        // static, it also keeps its content between runs, hence the clear.
        static std::string said;
        said.clear();
        const qv_diag_sink previous = get_qv_diag_sink();
        set_qv_diag_sink([](uint32_t, const char *text, size_t length) { said.append(text, length); });
        EXPECT_EQ(jp_sej_to_uni_text(units, "abc", 9, dir.path().c_str()), 0);   // a type it cannot convert
        // The old sink is put back before the checks, so that later messages go where they did
        // before.
        set_qv_diag_sink(previous);
        EXPECT_EQ(said, "Invalid conversion type.\nInvalid encoding.\n");
        // After a failure the units of the earlier conversion are gone and a single closing zero
        // is left.
        EXPECT_EQ(units_of(units), (std::vector<uint16_t>{0}));
        // The directory is empty, so a result of 1 shows that a text guessed as ASCII needs no
        // table file.
        EXPECT_EQ(jp_sej_to_uni_text(units, "abc", JP_GUESS_TO_UNI, dir.path().c_str()), 1);   // ASCII: no table
        EXPECT_EQ(units_of(units), (std::vector<uint16_t>{'a', 'b', 'c', 0}));
    }
    free_d_ustring(units);

    FILE *file = tmpfile();
    ASSERT_NE(file, nullptr);
    // The function returns the last byte it wrote, or 0 for an empty text.
    EXPECT_EQ(jp_printf_sej(file, ""), 0);
    EXPECT_EQ(jp_printf_sej(file, "\xA4\xA2z"), 'z');
    // C requires a repositioning or a flush between writing to a stream and reading from it, and
    // reading has to start at the first byte.
    rewind(file);
    // Starting from zeros leaves a closing zero after the three bytes read, so the array can be
    // compared as a string.
    char back[8] = {};
    EXPECT_EQ(fread(back, 1, sizeof back, file), 3u);
    EXPECT_EQ(std::string(back), "\xA4\xA2z");
    fclose(file);

    d_string *out = strdup_d_string("abcdef");
    dl_tab *positions = init_dl_tab(4);
    uint64_t position = 2;
    // Kind 3 writes ESC $ B over the text at the position instead of inserting it: bytes 2 to 4,
    // "cde", are replaced, "f" stays, and the position moves to 5.
    EXPECT_EQ(set_escape_sequence_map_d_string(positions, 7, out, &position, 3), 1);
    EXPECT_EQ(position, 5u);
    EXPECT_EQ(bytes_of(out), "ab" + kEsc + "$Bf");
    // Entry 4 belongs to the last of the three escape bytes and holds the source index 7 passed
    // in.
    EXPECT_EQ(get_at_dl_tab(positions, 4), 7);
    EXPECT_EQ(set_escape_sequence_d_string(out, &position, 2), 1);   // other kinds write nothing
    EXPECT_EQ(position, 5u);
    // Kind 1 writes ESC ( B from position 5. It replaces the "f" and runs past the old end, so the
    // text grows from six bytes to eight.
    EXPECT_EQ(set_escape_sequence_d_string(out, &position, 1), 1);
    EXPECT_EQ(bytes_of(out), "ab" + kEsc + "$B" + kEsc + "(B");
    free_dl_tab(positions);
    free_d_string(out);
}

}  // namespace
