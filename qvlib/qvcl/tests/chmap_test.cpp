// Character maps and their conversions: the configuration text, byte-map texts, files of
// both versions, release, and conversion of every code the glibc charmaps define checked
// against glibc iconv (and spot-checked with ICU's uconv).
#include "qvcl/chmap.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <map>
#include <string>
#include <vector>

#include "qvcl/chmap_convert.h"
#include "qvfs/algo/fso_membership.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/alph/alph_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_checks.h"
#include "zade/alph_o.h"
#include "zade/hash_string.h"
#include "qvcl/tests/charmap_texts.h"
#include "qvcl/tests/chmap_fixture.h"
#include "qvstd/binio.h"
#include "qvstd/checksum.h"
#include "qvstd/child_process.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_encoding.h"
#include "qvtest/qv_test_support.h"

namespace {

using qv_test::charmap_entry;
using qv_test::ChmapFixture;
using qv_test::bytes_of;
using qv_test::expect_converts_alike;
using qv_test::kMultiBytes;
using qv_test::kSingleBytes;
using qv_test::single_byte;
using qv_test::multi_byte;

// The fixture's full_ map is built from a configuration that names tables of several kinds. A slot
// whose key appears there must be filled, while a slot nobody names stays null, as iso[3] and
// spare do here.
TEST_F(ChmapFixture, ConfigurationFillsEverySlotItNames)
{
    ASSERT_NE(full_, nullptr);
    for (uint32_t i = 0; i < CHMAP_JP_TABLES; i++)
        EXPECT_NE(full_->jp[i], nullptr) << chmap_jp_slot_key(i);
    EXPECT_NE(full_->big5, nullptr);
    EXPECT_NE(full_->gb, nullptr);
    EXPECT_NE(full_->ksc, nullptr);
    // The count is the length of the iso array, not the number of parts loaded. The index is the
    // ISO 8859 part number, so the array has holes and a reader of iso[i] must test for null even
    // when i is below the count.
    EXPECT_EQ(full_->iso_count, 16u);
    EXPECT_NE(full_->iso[1], nullptr);
    EXPECT_EQ(full_->iso[3], nullptr);
    EXPECT_NE(full_->code_pages[0], nullptr);   // 037
    EXPECT_NE(full_->koi8r, nullptr);
    EXPECT_EQ(full_->spare, nullptr);
    EXPECT_EQ(full_->top.count, 0u);
}

// The digits after CP are matched as written, not as a number: CP037 selects slot 0 and CP37
// selects nothing. The slots are positions in a fixed list of code pages, which is why 1252 is
// found at index 12.
TEST_F(ChmapFixture, CodePageLinesNeedTheirExactDigits)
{
    const std::string text = path("CP1252.txt");
    chmap *only = build_from("CP1252=" + text + "\n");
    ASSERT_NE(only, nullptr);
    // Without an ISO line no array is allocated, so the count has to be tested before iso is
    // indexed.
    EXPECT_EQ(only->iso_count, 0u);
    EXPECT_EQ(only->iso, nullptr);
    EXPECT_NE(only->code_pages[12], nullptr);   // 1252
    d_string *out = init_d_string(8);
    // The target encoding comes before the source in map_chmap. Byte 80 of cp1252 is the euro sign
    // U+20AC, three bytes in UTF-8, so the output is longer than the input.
    ASSERT_EQ(map_chmap(out, "\x80", QV_ENCODING_UTF8, QV_ENCODING_CP1252, only), 1);
    EXPECT_EQ(bytes_of(out), "\xE2\x82\xAC");
    ASSERT_EQ(map_chmap(out, "\xE2\x82\xAC", QV_ENCODING_CP1252, QV_ENCODING_UTF8, only), 1);
    EXPECT_EQ(bytes_of(out), "\x80");
    // One undefined byte refuses the whole text: the result is 0 although the letter before it
    // converts.
    EXPECT_EQ(map_chmap(out, "a\x81", QV_ENCODING_UTF8, QV_ENCODING_CP1252, only), 0);   // undefined in cp1252
    free_d_string(out);
    rm_chmap(only, 0);

    const std::string ebcdic = path("IBM037.txt");
    qv_test::ErrorRecorder errors;   // "CP=x" loads the text x, which does not open
    // CP37 lacks the leading zero, CP has no digits and CP1252x carries an extra character. None
    // of them fills a code page slot, and the build still returns a map.
    chmap *short_digits = build_from("CP37=" + ebcdic + "\nCP=x\nCP1252x=" + text + "\n");
    ASSERT_NE(short_digits, nullptr);
    for (byte_map *page : short_digits->code_pages)
        EXPECT_EQ(page, nullptr);
    rm_chmap(short_digits, 0);
    chmap *full_digits = build_from("CP037=" + ebcdic + "\n");
    ASSERT_NE(full_digits, nullptr);
    EXPECT_NE(full_digits->code_pages[0], nullptr);
    rm_chmap(full_digits, 0);

    // A single ISO line is enough to allocate the sixteen entries 0 to 15, so part 15 lies at the
    // last index and the other fifteen entries are null.
    chmap *part15 = build_from("ISO_8859_15=" + path("ISO-8859-15.txt") + "\n");
    ASSERT_NE(part15, nullptr);
    EXPECT_EQ(part15->iso_count, 16u);
    for (uint32_t i = 0; i < 16; i++)
        EXPECT_EQ(part15->iso[i] != nullptr, i == 15) << i;
    rm_chmap(part15, 0);
}

// A code table that cannot be loaded makes the build return null and leaves a message. This
// differs from byte maps, whose text may be absent without stopping the build, as the KOI8-R line
// further down shows.
TEST_F(ChmapFixture, ConfigurationErrorsNameTheirCause)
{
    struct Case {
        std::string config;
        std::string message;
    };
    // The SJS_TO_UNI line gives one file name, which is too few for that key. The GB line names a
    // file that does exist but holds a table of another kind, so the reader runs out of data
    // rather than failing to open it.
    const Case cases[] = {
        {"SJS_TO_UNI=" + path("sjis.txt") + "\n", "Insufficient file names\n"},
        {"EUC_TO_UNI=" + path("absent.txt") + "\n", path("absent.txt") + ": cannot open file\n"},
        {"BIG5=" + path("absent.tab") + "\n", path("absent.tab") + ": cannot open file\n"},
        {"GB=" + path("jpconv_jis2.tab") + "\n", "Truncated code table\n"},
    };
    // The recorder is created anew in each round, so last() can only return a message of the
    // current case.
    for (const Case &c : cases) {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(build_from(c.config), nullptr) << c.config;
        EXPECT_EQ(errors.last(), c.message);
    }
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(build_chmap(path("no.cfg").c_str()), nullptr);
    EXPECT_EQ(errors.last(), path("no.cfg") + ": cannot open file\n");
    // A byte-map text that does not open leaves its slot empty; the build goes on.
    chmap *koi = build_from("KOI8-R=" + path("absent.txt") + "\nkeys are case-sensitive: cp1252=x\n");
    ASSERT_NE(koi, nullptr);
    EXPECT_EQ(koi->koi8r, nullptr);
    rm_chmap(koi, 0);
}

TEST(ByteMapText, LinesDefineMappingsOrNothing)
{
    struct Case {
        const char *text;
        // The value expected in to_uni[0x41], where 0 stands for an unmapped byte.
        uint16_t byte_0x41;
        // The expected range of mapped code points, not of bytes; a map without mappings has 0 for
        // both ends.
        uint32_t lowest, highest;
        const char *error;
    };
    // A malformed line is reported but does not make the reader return null. In the upper-case
    // 0X41 case the code point U+0041 is attached to byte 0, so the range becomes 0x41 to 0x41
    // while to_uni[0x41] stays 0. A two-digit code point is reported too, but maps nothing.
    const Case cases[] = {
        {"0x81\t# undefined\n", 0, 0, 0, nullptr},
        {"0x41\t0x0041\t# LATIN CAPITAL LETTER A\n", 0x41, 0x41, 0x41, nullptr},
        {"0X41\t0x0041\n", 0, 0x41, 0x41, "Incorrect format in 0."},   // the field is "0": byte 0 is used
        {"0x41\t0x41\n", 0, 0, 0, "Incorrect format in 0x41."},
        {"", 0, 0, 0, nullptr},
        {"x41 0x0041\n# comment\n", 0, 0, 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        qv_test::ErrorRecorder errors;
        FILE *in = qv_test::stream_of(std::string(c.text));
        byte_map *map = read_txt_byte_map(in);
        fclose(in);
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->to_uni[0x41], c.byte_0x41);
        EXPECT_EQ(map->lowest, c.lowest);
        EXPECT_EQ(map->highest, c.highest);
        // An empty last() means that nothing was reported, so the cases without an error also
        // check that the reader stays silent.
        EXPECT_EQ(errors.last(), c.error != nullptr ? c.error : "");
        // The units passed to the reverse conversion end with a zero unit, as a C string ends with
        // a zero byte.
        const uint16_t a[] = {0x41, 0};
        d_string *out = init_d_string(4);
        ASSERT_EQ(fromuni_dstring_byte_map(out, a, map), 1);
        EXPECT_EQ(bytes_of(out), c.byte_0x41 == 0x41 ? "A" : " ");   // a mapping to byte 0 reads as none
        free_d_string(out);
        rm_byte_map(map, 0);
    }
}

// The bytes as iconv converts them, or "" with ok false when it refuses them.
std::string iconv_convert(const char *to, const char *from, const std::string &in, bool *ok)
{
    // iconv_open reports failure by returning the value -1 cast to iconv_t, not a null pointer.
    iconv_t cd = iconv_open(to, from);
    *ok = cd != reinterpret_cast<iconv_t>(-1);
    if (!*ok)
        return "";
    // Four output bytes per input byte leave room for growth, and the 16 extra bytes cover escape
    // sequences around short texts. The 11 UTF-8 bytes of the JIS test get 60 bytes of room, while
    // their ISO-2022-JP form takes 20.
    std::string input = in, output(in.size() * 4 + 16, '\0');
    // iconv advances both pointers and lowers both counts as it goes, so it works on these copies
    // and the strings keep their own sizes until the final resize.
    char *src = input.data(), *dst = output.data();
    size_t left = input.size(), room = output.size();
    *ok = iconv(cd, &src, &left, &dst, &room) != static_cast<size_t>(-1);
    // ISO-2022-JP has to end in ASCII. The call with a null input writes the pending shift back,
    // without which a text ending in a Japanese character would lack its last three bytes.
    if (*ok)
        iconv(cd, nullptr, nullptr, &dst, &room);   // a stateful encoding's closing shift
    iconv_close(cd);
    // What iconv left unused in room is cut off, so the result holds the converted bytes without
    // trailing zeros.
    output.resize(output.size() - room);
    return output;
}

// The charmap called GB2312 is converted by iconv under the name EUC-CN; other names are passed
// through unchanged. The result is the argument itself or a literal, so there is nothing to free.
const char *iconv_name(const char *charmap)
{
    return strcmp(charmap, "GB2312") == 0 ? "EUC-CN" : charmap;
}

// Whether the Japanese code maps hold the code: their tables carry ASCII and JIS X 0208
// (and Shift-JIS half-width katakana, which EUC-JP writes after its single shift 8E); EUC-JP's
// JIS X 0212 after 8F and lone bytes from 0x7F on, and Shift-JIS 0x7F, lie outside them.
// Other charmaps: every code.
bool held_by_the_tables(const char *charmap, const std::string &bytes)
{
    // Plain char may be signed, in which case 8E would compare as a negative number and the range
    // tests below would go wrong.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // The length is decided first. The byte 41 is held, the three bytes of a code introduced by 8F
    // are not, 8E B1 is held as half-width katakana, and A4 A2 is held because both of its bytes
    // lie in the JIS X 0208 area.
    if (strcmp(charmap, "EUC-JP") == 0)
        return bytes.size() == 1 ? byte(0) <= 0x7E
               : bytes.size() != 2 ? false
               : byte(0) == 0x8E  ? byte(1) >= 0xA1 && byte(1) <= 0xDF
                                  : byte(0) >= 0xA1 && byte(0) <= 0xFE && byte(1) >= 0xA1;
    // Two-byte codes are accepted without looking at them. Of the single bytes, 7F, 80, A0 and
    // those from E0 on are left out.
    if (strcmp(charmap, "SHIFT_JIS") == 0)
        return bytes.size() == 2 || byte(0) <= 0x7E || (byte(0) >= 0xA1 && byte(0) <= 0xDF);
    return true;
}

// Converts the codes of one charmap to UTF-8 and back, comparing both steps with iconv. It can use
// fatal assertions because it returns void, but such a failure leaves only this function: the
// calling test goes on with the next charmap.
void expect_every_code_as_iconv(const chmap *map, const char *charmap, int32_t id)
{
    SCOPED_TRACE(charmap);
    const auto entries = qv_test::read_glibc_charmap(charmap);
    ASSERT_FALSE(entries.empty());
    d_string *utf8 = init_d_string(16), *back = init_d_string(16);
    size_t checked = 0, mismatches = 0, held = 0;
    for (const charmap_entry &e : entries) {
        if (e.bytes == std::string(1, '\0') || !held_by_the_tables(charmap, e.bytes))
            continue;   // the terminator of every text, or a code no table holds
        // Codes that iconv itself refuses count as held but not as checked, and the closing test
        // limits how many of them there may be.
        held++;
        bool ok = false;
        const std::string want = iconv_convert("UTF-8", iconv_name(charmap), e.bytes, &ok);
        if (!ok)
            continue;
        // The length is passed explicitly, so the conversion does not rely on a terminator after
        // the bytes of the code.
        ASSERT_EQ(map_chmap_with_len(utf8, e.bytes.data(), e.bytes.size(), QV_ENCODING_UTF8, id, map), 1);
        const std::string got = bytes_of(utf8);
        // The way back is compared with iconv's way back, not with the original bytes. Two codes
        // of a charmap can stand for the same character, and then only one of them can return.
        const std::string want_back = iconv_convert(iconv_name(charmap), "UTF-8", want, &ok);
        ASSERT_EQ(map_chmap_with_len(back, got.data(), got.size(), id, QV_ENCODING_UTF8, map), 1);
        checked++;
        if (got != want || bytes_of(back) != want_back) {
            // Mismatches continue to be counted after the fifth, but only the first five are
            // printed, so a broken table does not flood the log.
            if (++mismatches <= 5)
                ADD_FAILURE() << "code " << qv_test::hex(qv_test::bytes_code(e.bytes), 2) << ": to UTF-8 "
                              << (got == want ? "agrees" : "differs") << ", back " << (bytes_of(back) == want_back ? "agrees" : "differs");
        }
    }
    EXPECT_EQ(mismatches, 0u);
    // Guards against a test that passes because it compared almost nothing. With 256 codes held
    // the bound is 230, so at least 231 must have been checked; with none held, 0 > 0 fails as
    // well.
    EXPECT_GT(checked, held * 9 / 10);
    free_d_string(utf8);
    free_d_string(back);
}

// The single-byte and multi-byte lists pair a glibc charmap name with the encoding number the
// converter expects, and one shared map serves them all.
TEST_F(ChmapFixture, EveryCodeOfTheCharmapsConvertsAsIconvDoes)
{
    ASSERT_NE(full_, nullptr);
    for (const single_byte &s : kSingleBytes)
        expect_every_code_as_iconv(full_, s.charmap, s.id);
    for (const multi_byte &m : kMultiBytes)
        expect_every_code_as_iconv(full_, m.charmap, m.id);
}

TEST_F(ChmapFixture, JisTextConvertsAsIconvDoes)
{
    bool ok = false;
    // The literal is split before the b because a hexadecimal escape takes as many hex digits as
    // follow, and \xACb would be read as one escape. The text switches between ASCII and Japanese
    // several times, which exercises the shifts of ISO-2022-JP.
    const std::string utf8 = "A\xE6\x97\xA5\xE6\x9C\xAC" "b\xE3\x81\x82";   // A 日本 b あ
    const std::string jis = iconv_convert("ISO-2022-JP", "UTF-8", utf8, &ok);
    ASSERT_TRUE(ok);
    d_string *out = init_d_string(16);
    ASSERT_EQ(map_chmap(out, utf8.c_str(), 67, QV_ENCODING_UTF8, full_), 1);
    // Equality with iconv covers the escape sequences too, including the return to ASCII at the
    // end of the text.
    EXPECT_EQ(bytes_of(out), jis);
    ASSERT_EQ(map_chmap(out, jis.c_str(), QV_ENCODING_UTF8, 67, full_), 1);
    EXPECT_EQ(bytes_of(out), utf8);
    // Directly between the Japanese encodings.
    const std::string euc = iconv_convert("EUC-JP", "UTF-8", utf8, &ok);
    const std::string sjis = iconv_convert("SHIFT_JIS", "UTF-8", utf8, &ok);
    struct Case {
        int32_t target, source;
        std::string from, want;
    };
    // The six ordered pairs of 67 (ISO-2022-JP), 75 (EUC-JP) and 76 (Shift-JIS). The expected
    // texts come from iconv, so an error in the UTF-8 route cannot hide one here.
    const Case cases[] = {{76, 75, euc, sjis}, {75, 76, sjis, euc}, {67, 75, euc, jis},
                          {75, 67, jis, euc},  {76, 67, jis, sjis}, {67, 76, sjis, jis}};
    for (const Case &c : cases) {
        ASSERT_EQ(map_chmap(out, c.from.c_str(), c.target, c.source, full_), 1);
        EXPECT_EQ(bytes_of(out), c.want) << c.source << " to " << c.target;
    }
    free_d_string(out);
}

// What uconv makes of bytes in the named encoding.
std::string uconv_to_utf8(const std::string &dir, const char *from, const std::string &bytes)
{
    // The same file name is used for each call and overwritten, so the output has to be read
    // before the next conversion starts.
    const std::string input = dir + "/uconv.in";
    qv_test::write_text_file(input, bytes);
    // The argument vector has the form exec expects: pointers to non-const char, closed by a null
    // pointer. The casts only satisfy that type.
    char *const argv[] = {const_cast<char *>("/usr/bin/uconv"), const_cast<char *>("-f"), const_cast<char *>(from),
                          const_cast<char *>("-t"), const_cast<char *>("UTF-8"), const_cast<char *>(input.c_str()),
                          nullptr};
    FILE *out = nullptr;
    // A return of 0 means that the child did not start. The text returned then cannot equal a
    // sample's conversion, so the comparison fails and shows the cause.
    if (qvpopen_a(nullptr, &out, nullptr, argv) == 0)
        return "(uconv did not start)";
    std::string text;
    char chunk[4096];
    // A read may return fewer bytes than asked for, so the loop goes on until it returns 0 at the
    // end of the child's output.
    for (size_t n = 0; (n = fread(chunk, 1, sizeof chunk, out)) > 0;)
        text.append(chunk, n);
    fclose(out);
    return text;
}

TEST_F(ChmapFixture, SamplesConvertAsUconvDoes)
{
    struct Case {
        const char *uconv_name;
        int32_t id;
        std::string bytes;
    };
    // The Big5 sample holds the code A4 40, whose second byte is also the ASCII sign @, and the
    // Shift-JIS sample holds 96 7B, whose second byte is also a brace. A converter that looked at
    // bytes singly would get these wrong. The closing " A" in several samples checks the return to
    // ASCII after two-byte codes.
    const Case cases[] = {
        {"windows-1252", 4, "caf\xE9 \x80 \x9C"},
        {"ibm-37", 28, "\xC1\xC2\x81\x82\x40\xF0"},
        {"KOI8-R", 54, "\xF0\xD2\xC9\xD7\xC5\xD4"},
        {"Big5", 58, "\xA4\x40\xA4\xA4\xB0\xEA A"},
        {"GB2312", 59, "\xD6\xD0\xCE\xC4 A"},
        {"EUC-KR", 79, "\xC7\xD1\xB1\xB9 A"},
        {"EUC-JP", 75, "\xC6\xFC\xCB\xDC \xA4\xA2"},
        {"Shift_JIS", 76, "\x93\xFA\x96\x7B \x82\xA0"},
    };
    d_string *out = init_d_string(16);
    for (const Case &c : cases) {
        ASSERT_EQ(map_chmap(out, c.bytes.c_str(), QV_ENCODING_UTF8, c.id, full_), 1) << c.uconv_name;
        EXPECT_EQ(bytes_of(out), uconv_to_utf8(dir_->path(), c.uconv_name, c.bytes)) << c.uconv_name;
    }
    free_d_string(out);
}

// Single-byte texts to UTF-8 take a direct path unless positions are asked for: both give
// the same bytes for every byte value (0 and unmapped bytes included), and a refused
// cp1252 text leaves the output as it was.
TEST_F(ChmapFixture, ByteMapsToUtf8AgreeWithAndWithoutPositions)
{
    qv_test::ErrorRecorder errors;   // positions from a single-byte text are warned about
    d_string *direct = init_d_string(8), *general = init_d_string(8);
    dl_tab *positions = init_dl_tab(8), *source_scratch = init_dl_tab(8), *middle_scratch = init_dl_tab(8);
    for (const int32_t id : {QV_ENCODING_CP1252, 28, 54}) {
        std::string all;
        // Puts all byte values into one text. For cp1252 the five undefined bytes are left out,
        // since one of them would refuse the whole text, and 251 bytes remain.
        for (int b = 0; b < 256; b++)
            if (id != QV_ENCODING_CP1252 || (b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D))
                all.push_back(static_cast<char>(b));
        // Byte 0 comes first in this text, so the variant that takes a length is required; a C
        // string would end before its first character.
        ASSERT_EQ(map_chmap_with_len(direct, all.data(), all.size(), QV_ENCODING_UTF8, id, full_), 1) << id;
        // Asking for positions is what selects the general path, and the two scratch tables are
        // its working space. The null pointer declines the second kind of offsets.
        ASSERT_EQ(map_map_chmap_with_len(general, positions, nullptr, all.data(), all.size(), QV_ENCODING_UTF8, id,
                                         full_, source_scratch, middle_scratch),
                  1)
            << id;
        // The lengths are compared first, and the strings below are built from pointer and length,
        // so that the zero byte at the start does not end the comparison early.
        ASSERT_EQ(last_c_d_string(direct), last_c_d_string(general)) << id;
        EXPECT_EQ(std::string(get_buff_d_string(direct), last_c_d_string(direct)),
                  std::string(get_buff_d_string(general), last_c_d_string(general)))
            << id;
    }
    // Gives the output a known content for the refusal that follows. The refused text starts with
    // two valid letters, so a conversion that wrote as it went would leave "ok" behind instead.
    ASSERT_EQ(map_chmap(direct, "caf\xE9", QV_ENCODING_UTF8, QV_ENCODING_CP1252, full_), 1);
    EXPECT_EQ(map_chmap_with_len(direct, "ok\x9D", 3, QV_ENCODING_UTF8, QV_ENCODING_CP1252, full_), 0);
    EXPECT_EQ(bytes_of(direct), "caf\xC3\xA9");
    free_dl_tab(positions);
    free_dl_tab(source_scratch);
    free_dl_tab(middle_scratch);
    free_d_string(direct);
    free_d_string(general);
}

TEST_F(ChmapFixture, ConversionEdgeCases)
{
    d_string *out = init_d_string(8);
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(map_chmap(out, "", QV_ENCODING_UTF8, QV_ENCODING_UTF8, full_), 1);
        EXPECT_EQ(bytes_of(out), "");
        EXPECT_EQ(errors.count(), 0u);   // no warning for equal encodings on an empty text
        // Equal encodings are only warned about: the call still returns 1.
        EXPECT_EQ(map_chmap(out, "a", QV_ENCODING_UTF8, QV_ENCODING_UTF8, full_), 1);
        EXPECT_EQ(errors.last(), "Source and target encodings are the same");
    }
    // ISO 8859-1 needs no map, because its byte values are the code points themselves: E9 becomes
    // U+00E9, written C3 A9. EUC-JP depends on tables, so the same null map makes the next
    // conversion return 0.
    EXPECT_EQ(map_chmap(out, "caf\xE9", QV_ENCODING_UTF8, QV_ENCODING_ISO8859_1, nullptr), 1);
    EXPECT_EQ(bytes_of(out), "caf\xC3\xA9");
    EXPECT_EQ(map_chmap(out, "\xC6\xFC", QV_ENCODING_UTF8, 75, nullptr), 0);
    EXPECT_EQ(map_chmap(out, "abc", QV_ENCODING_UTF8, 63, full_), 0);   // no conversion for cns
    d_ustring *units = init_d_ustring(8);
    dl_tab *positions = init_dl_tab(8);
    ASSERT_EQ(touni_map_chmap(units, positions, "a\xC3\xA9", 0, QV_ENCODING_UTF8, full_), 1);
    EXPECT_EQ(last_c_d_ustring(units), 2u);
    EXPECT_EQ(get_at_dl_tab(positions, 0), 0);
    EXPECT_EQ(get_at_dl_tab(positions, 1), 1);
    // There is one entry more than there are units: after the offsets 0 and 1 of the two
    // characters comes 3, the length of the source in bytes.
    EXPECT_EQ(get_at_dl_tab(positions, 2), 3);
    {
        qv_test::ErrorRecorder errors;
        clear_dl_tab(positions);
        // The 77 is a marker. It has to survive the call, which shows that a source other than
        // UTF-8 leaves the positions untouched while the conversion itself succeeds.
        set_at_dl_tab(positions, 0, 77);
        ASSERT_EQ(touni_map_chmap(units, positions, "ab", 0, QV_ENCODING_CP1252, full_), 1);
        EXPECT_EQ(errors.last(), "Positions can only be returned for UTF-8. Source encoding is 'cp1252'");
        EXPECT_EQ(get_at_dl_tab(positions, 0), 77);
    }
    // The euro sign has no ISO 8859-1 byte and becomes a space there, whereas the ASCII target
    // refuses the text.
    const uint16_t euro[] = {0x20AC, 0x41, 0};
    ASSERT_EQ(fromuni_chmap(out, euro, QV_ENCODING_ISO8859_1, full_), 1);
    EXPECT_EQ(bytes_of(out), " A");
    EXPECT_EQ(fromuni_chmap(out, euro, QV_ENCODING_ASCII, full_), 0);
    // Positions of a two-encoding conversion: each output byte's source offset.
    dl_tab *ends = init_dl_tab(8), *scratch_a = init_dl_tab(8), *scratch_b = init_dl_tab(8);
    clear_dl_tab(positions);
    ASSERT_EQ(map_map_chmap(out, positions, ends, "a\xE6\x97\xA5z", 58, QV_ENCODING_UTF8, full_, scratch_a, scratch_b), 1);
    EXPECT_EQ(bytes_of(out), "a\xA4\xE9z");
    // In the source, a is at offset 0, the three-byte character at 1 and z at 4. The character
    // becomes two Big5 bytes, and both of them carry offset 1.
    const int32_t want_positions[] = {0, 1, 1, 4};
    for (uint32_t j = 0; j < 4; j++)
        EXPECT_EQ(get_at_dl_tab(positions, j), want_positions[j]) << j;
    // Entries k to k + width - 1 take unit k's last byte, later units overwriting.
    const int32_t want_ends[] = {0, 3, 4, 3};
    // Traced: a sets entry 0 to 0. The Japanese character, three bytes wide in the source and
    // ending at offset 3, sets entries 1 to 3 to 3. Then z, unit 2, overwrites entry 2 with 4,
    // which leaves 0, 3, 4, 3.
    for (uint32_t k = 0; k < 4; k++)
        EXPECT_EQ(get_at_dl_tab(ends, k), want_ends[k]) << k;
    free_dl_tab(ends);
    free_dl_tab(scratch_a);
    free_dl_tab(scratch_b);
    free_dl_tab(positions);
    free_d_ustring(units);
    free_d_string(out);
}

// A line the reader could not hold ends the conversion with 0, never with 1 over a cut file.
TEST_F(ChmapFixture, AFileFromUcs2IsWholeOrRefused)
{
    // Two bytes per unit, the high byte first. The length is given because the string contains
    // zero bytes, at which a constructor from a C string would stop.
    std::string input("\0x\0\n", 4);
    std::string want = "x\n";
    for (int i = 0; i < 300; i++) {   // past the line's first room
        input += std::string("\0a", 2);
        want += 'a';
    }
    // Round n makes the n-th allocation fail. The loop ends with the first round in which nothing
    // failed, which means the conversion needed fewer than n allocations.
    for (uint64_t n = 1;; n++) {
        SCOPED_TRACE(n);
        // The streams are opened again in each round, since the conversion before has read one and
        // written the other.
        FILE *in = qv_test::stream_of(input);
        FILE *out = tmpfile();
        int result = 0;
        bool failed = false;
        {
            // The injected failure lasts only for this block, and failed has to be read before it
            // ends. The output is read back outside, where the helpers can allocate normally.
            qv_test::FailNthAllocation fail(n);
            result = fromuni_file_chmap(out, in, QV_ENCODING_CP1252, full_);
            failed = fail.failed();
        }
        // A result of 1 promises the complete text, even in a round where an allocation failed.
        if (result == 1) {
            EXPECT_EQ(qv_test::bytes_of_stream(out), want);
        }
        fclose(out);
        fclose(in);
        if (!failed)
            break;
    }
}

TEST_F(ChmapFixture, FilesConvertLineByLine)
{
    // Contains an empty line and a last line without a newline. Both have to come out the same
    // way, with no newline added at the end.
    const std::string input = "caf\xE9\nna\xEFve\n\n\x80 end";
    FILE *in = qv_test::stream_of(input);
    FILE *out = tmpfile();
    ASSERT_EQ(toutf_file_chmap(out, in, QV_ENCODING_CP1252, full_), 1);
    EXPECT_EQ(qv_test::bytes_of_stream(out), "caf\xC3\xA9\nna\xC3\xAFve\n\n\xE2\x82\xAC end");
    fclose(out);
    fclose(in);
    in = qv_test::stream_of(std::string("caf\xE9\nbad \x81\nlast\n"));
    out = tmpfile();
    EXPECT_EQ(toutf_file_chmap(out, in, QV_ENCODING_CP1252, full_), 0);   // stops at the refused line
    fclose(out);
    // The first conversion has consumed the input, so it is rewound before the second one reads
    // the same lines.
    rewind(in);
    out = tmpfile();
    EXPECT_EQ(touni_file_chmap(out, in, QV_ENCODING_CP1252, full_), 0);
    // The line before the refused one stays in the file: four letters and a newline, five units of
    // two bytes, high byte first, which gives the ten bytes. Nothing of the refused line is
    // written, not even the valid letters before its bad byte.
    EXPECT_EQ(qv_test::bytes_of_stream(out), std::string("\0c\0a\0f\0\xE9\0\n", 10));
    fclose(out);
    fclose(in);
    in = qv_test::stream_of(input);
    rewind(in);
    out = tmpfile();
    ASSERT_EQ(map_file_chmap(out, in, QV_ENCODING_UTF8, QV_ENCODING_CP1252, full_), 1);
    EXPECT_EQ(qv_test::bytes_of_stream(out), "caf\xC3\xA9\nna\xC3\xAFve\n\n\xE2\x82\xAC end");
    fclose(out);
    fclose(in);
    in = qv_test::stream_of(std::string("\xE6\x97\xA5\xE6\x9C\xAC\nx\n"));
    out = tmpfile();
    ASSERT_EQ(fromutf_file_chmap(out, in, 75, full_), 1);
    EXPECT_EQ(qv_test::bytes_of_stream(out), "\xC6\xFC\xCB\xDC\nx\n");
    fclose(out);
    fclose(in);
}

TEST_F(ChmapFixture, WrittenMapsReadBackConvertingIdentically)
{
    // The lambda captures nothing yet names full_, which is therefore a static member shared
    // between tests. A test must not change this map or release it.
    const std::string bytes =
        qv_test::run_write_failure_loop([](FILE *f) { return write_chmap(f, full_) == 1; }, 64);
    chmap *back = qv_test::read_from_bytes(bytes, read_chmap);
    expect_converts_alike(full_, back);
    // The array length survives the round trip because empty parts are stored as well, so the part
    // numbers keep their places.
    EXPECT_EQ(back->iso_count, 16u);
    rm_chmap(back, 0);
    // A saved file, with and without the checksum prefix.
    const std::string file = path("saved.chmap");
    ASSERT_EQ(save_chmap(file.c_str(), full_), 1);
    chmap *loaded = load_chmap(file.c_str());
    expect_converts_alike(full_, loaded);
    rm_chmap(loaded, 0);
    // Stamps the file in place. The same load call has to accept both forms, so callers need not
    // know which one they have.
    qv_make_checksum(file.c_str());
    loaded = load_chmap(file.c_str());
    expect_converts_alike(full_, loaded);
    rm_chmap(loaded, 0);
    // Load errors: a checksum that does not match, a missing file, another file type.
    std::string stamped = qv_test::bytes_of_file(file);
    // Flips one bit in the middle of the file, and the load must then report the mismatch instead
    // of returning a map.
    stamped[stamped.size() / 2] ^= 1;
    const std::string corrupt = path("corrupt.chmap"), other = path("other.chmap");
    qv_test::write_text_file(corrupt, stamped);
    qv_test::write_text_file(other, qv_test::le32(1) + qv_test::le32(CHMAP_TYPE + 1));
    struct Case {
        std::string path, message;
    };
    for (const Case &c : {Case{corrupt, "Corrupted file: " + corrupt + ".\n"},
                          Case{path("absent.chmap"), "Unable to open " + path("absent.chmap") + "."},
                          Case{other, "Unknown file type in " + other + "."}}) {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(load_chmap(c.path.c_str()), nullptr) << c.path;
        EXPECT_EQ(errors.last(), c.message);
    }
}

TEST_F(ChmapFixture, FileEntriesAndVersionOne)
{
    const std::string bytes = qv_test::bytes_written_by([](FILE *f) { write_chmap(f, full_); });
    // The byte maps start after the fifteen code tables: find the ISO part count there.
    std::string tables = qv_test::bytes_written_by([](FILE *f) {
        // The order is that of the file, not of the slot numbers: EUC_TO_JIS is written before
        // EUC_TO_SJS, while the writer's test further down lists them the other way round. A loop
        // over the slot indexes would not reproduce these bytes.
        for (uint32_t slot : {CHMAP_EUC_TO_UNI, CHMAP_JIS_TO_UNI, CHMAP_SJS_TO_UNI, CHMAP_UNI_TO_EUC, CHMAP_UNI_TO_JIS,
                              CHMAP_UNI_TO_SJS, CHMAP_EUC_TO_JIS, CHMAP_EUC_TO_SJS, CHMAP_JIS_TO_EUC, CHMAP_JIS_TO_SJS,
                              CHMAP_SJS_TO_EUC, CHMAP_SJS_TO_JIS})
            write_bin_jp_maptb(f, full_->jp[slot]);
        write_big5_tab(f, full_->big5);
        write_gb_tab(f, full_->gb);
        write_ksc_tab(f, full_->ksc);
    });
    // The 8 bytes before the tables are the file type and the version, four bytes each.
    const size_t parts_at = 8 + tables.size();
    ASSERT_EQ(bytes.substr(8, tables.size()), tables);
    EXPECT_EQ(bytes.substr(parts_at, 4), qv_test::le32(16));
    EXPECT_EQ(bytes.substr(parts_at + 4, 4), qv_test::le32(QV_NONE));                 // part 0 empty
    // The type word stands twice: first as the marker that the slot is filled, then as the opening
    // word of the byte map's own format.
    EXPECT_EQ(bytes.substr(parts_at + 8, 8), qv_test::le32(BYTE_MAP_TYPE) + qv_test::le32(BYTE_MAP_TYPE));   // part 1
    // Version 1: the code tables only.
    std::string v1 = bytes.substr(0, parts_at);
    // The version is the second word, at offset 4. The text is cut before the ISO part count,
    // where a version 1 file ends.
    v1.replace(4, 4, qv_test::le32(1));
    chmap *old = qv_test::read_from_bytes(v1, read_chmap);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->iso_count, 0u);
    for (byte_map *page : old->code_pages)
        EXPECT_EQ(page, nullptr);
    EXPECT_EQ(old->koi8r, nullptr);
    d_string *out = init_d_string(8);
    // The Big5 table still works in a map without byte maps: A4 40 is U+4E00, which UTF-8 writes
    // as E4 B8 80.
    EXPECT_EQ(map_chmap(out, "\xA4\x40", QV_ENCODING_UTF8, 58, old), 1);
    EXPECT_EQ(bytes_of(out), "\xE4\xB8\x80");
    rm_chmap(old, 0);
    free_d_string(out);
    // A marker 0 in place of 100000000 is an empty slot too.
    std::string zero = bytes;
    zero.replace(parts_at + 4, 4, qv_test::le32(0));
    chmap *z = qv_test::read_from_bytes(zero, read_chmap);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->iso[0], nullptr);
    rm_chmap(z, 0);
    struct Bad {
        size_t at;
        int32_t value;
        const char *message;
    };
    // Offset 0 is the file type and offset 4 the version. Offset 8 is the first word of the first
    // code table, so its message comes from the table reader.
    for (const Bad &b : {Bad{0, 5, "Incorrect file type (5)\n"}, Bad{4, 3, "Unknown version (3)\n"},
                         Bad{8, 1, "unknown file type (1)\n"}}) {
        std::string damaged = bytes;
        damaged.replace(b.at, 4, qv_test::le32(b.value));
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(qv_test::read_from_bytes(damaged, read_chmap), nullptr);
        EXPECT_EQ(errors.last(), b.message);
    }
    // Takes at most 61 prefixes, starting with the empty one, because trying them byte by byte
    // would be slow for a file of this size. The step exceeds a 61st of the length, and the +1
    // keeps it above zero.
    for (size_t cut = 0; cut < bytes.size(); cut += bytes.size() / 61 + 1) {
        qv_test::ErrorRecorder errors;
        chmap *m = qv_test::read_from_bytes(bytes.substr(0, cut), read_chmap);
        EXPECT_EQ(m, nullptr) << cut;
        // In the expected case m is null, so this line also requires that the release accepts a
        // null map.
        rm_chmap(m, 0);
    }
}

TEST_F(ChmapFixture, WriterRefusesAMapLackingACodeTableNamingIt)
{
    // Listed by slot number: the first twelve follow the jp array, and 12 to 14 are the three
    // separate tables. The position must agree with the slot cleared in the loop, as the expected
    // message is made from it.
    const char *const names[] = {"EUC_TO_UNI", "JIS_TO_UNI", "SJS_TO_UNI", "UNI_TO_EUC", "UNI_TO_JIS",
                                 "UNI_TO_SJS", "EUC_TO_SJS", "EUC_TO_JIS", "JIS_TO_EUC", "JIS_TO_SJS",
                                 "SJS_TO_EUC", "SJS_TO_JIS", "BIG5", "GB", "KSC"};
    for (uint32_t i = 0; i < 15; i++) {
        // A shallow copy: its pointers are those of full_. Clearing one leaves the shared map
        // intact, and the copy must not be released, as that would free tables still in use.
        chmap copy = *full_;
        if (i < CHMAP_JP_TABLES)
            copy.jp[i] = nullptr;
        else if (i == 12)
            copy.big5 = nullptr;
        else if (i == 13)
            copy.gb = nullptr;
        else
            copy.ksc = nullptr;
        qv_test::ErrorRecorder errors;
        FILE *out = tmpfile();
        EXPECT_EQ(write_chmap(out, &copy), 0) << names[i];
        EXPECT_EQ(errors.last(), std::string("Character map without its ") + names[i] + " table: not written\n");
        EXPECT_EQ(qv_test::bytes_of_stream(out), "");   // nothing that would read back wrong
        fclose(out);
    }
}

TEST_F(ChmapFixture, ByteMapsReadBackAndRefuseDamage)
{
    const byte_map *map = full_->code_pages[12];
    const std::string bytes = qv_test::run_write_failure_loop([map](FILE *f) { return write_byte_map(f, map) == 1; });
    byte_map *back = qv_test::read_from_bytes(bytes, read_byte_map);
    ASSERT_NE(back, nullptr);
    // The table has 256 entries of two bytes, which makes 512.
    EXPECT_EQ(memcmp(back->to_uni, map->to_uni, 512), 0);
    // Has to stop the test on failure, since the comparison below reads reverse_length bytes from
    // both buffers.
    ASSERT_EQ(back->reverse_length, map->reverse_length);
    EXPECT_EQ(memcmp(back->reverse, map->reverse, map->reverse_length), 0);
    rm_byte_map(back, 0);
    struct Bad {
        size_t at;
        int32_t value;
        const char *message;
    };
    // The last offset skips the 8-byte header, the 512-byte table and the two range ends, and so
    // reaches the reverse length. The range 0 to 8482 (U+2122) spans 8483 code points, which 7
    // bytes cannot hold.
    for (const Bad &b : {Bad{0, 1, "Incorrect file type."}, Bad{4, 2, "Unknown version"},
                         Bad{8 + 512 + 8, 7, "Corrupt byte map: reverse range 0..8482 of 7 bytes\n"}}) {
        std::string damaged = bytes;
        damaged.replace(b.at, 4, qv_test::le32(b.value));
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(qv_test::read_from_bytes(damaged, read_byte_map), nullptr);
        EXPECT_EQ(errors.last(), b.message);
    }
    // A byte map is small enough to try each shorter length, so a cut inside any field is covered.
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(qv_test::read_from_bytes(bytes.substr(0, cut), read_byte_map), nullptr) << cut;
    }
}

TEST(ByteMapFile, GoldenBytesOfASmallMap)
{
    FILE *in = qv_test::stream_of(std::string("0x41\t0x0041\n0x42\t0x0043 # moved\n"));
    byte_map *map = read_txt_byte_map(in);
    fclose(in);
    ASSERT_NE(map, nullptr);
    std::string table(512, '\0');
    // Units are stored low byte first, so the value goes to the even offset and the high byte
    // stays 0.
    table[0x41 * 2] = 0x41;
    table[0x42 * 2] = 0x43;
    // After type, version and table come the range ends 0x41 and 0x43, the reverse length 3 and
    // the reverse bytes. U+0041 gives 41, U+0042 has no byte and gives 0, and U+0043 gives 42.
    const std::string want = qv_test::le32(BYTE_MAP_TYPE) + qv_test::le32(1) + table + qv_test::le32(0x41) +
                             qv_test::le32(0x43) + qv_test::le32(3) + std::string("\x41\x00\x42", 3);
    EXPECT_EQ(qv_test::bytes_written_by([map](FILE *f) { write_byte_map(f, map); }), want);
    rm_byte_map(map, 0);
}

TEST(Chmap, ReleaseHonoursOwnerAndUseCount)
{
    // Zeroed memory leaves the table pointers null, so the map can be released below with a plain
    // free.
    auto *map = static_cast<chmap *>(calloc(1, sizeof(chmap)));
    map->top.count = 2;
    // A caller whose number does not match the map's owner gets 0 and changes nothing. The
    // matching call takes one use away, from 2 to 1, and the map stays allocated because a user
    // remains.
    EXPECT_EQ(rm_chmap(map, 5), 0u);
    EXPECT_EQ(map->top.count, 2u);
    EXPECT_EQ(rm_chmap(map, 0), 1u);
    EXPECT_EQ(map->top.count, 1u);
    free(map);
}

}  // namespace

namespace {

// A one-band byte automaton accepting the words, each ending on a final state of type 5.
fso *word_automaton(const std::vector<std::string> &words)
{
    alph_o *bytes = get_alp_ascii_alph_o(0);
    fso *f = init_fso_from_model(1, &bytes, 1);
    // A count of 0 means that the automaton did not register a use of the alphabet, so it has to
    // be released here.
    if (bytes->count == 0)
        rm_alph_o(bytes, 0);
    // The first state added gets number 0 and is where the words start.
    f->slots.addState(f);
    for (const std::string &w : words) {
        uint32_t at = 0;
        // Reading the bytes as unsigned keeps E9 as letter 0xE9 rather than a huge number made
        // from a negative char.
        for (unsigned char c : w) {
            // Words do not share states, even for a common beginning. The size is therefore one
            // plus the sum of the lengths: 1 + 4 + 5 + 2 = 12 for the first automaton below.
            const uint32_t next = f->slots.addState(f);
            const uint32_t letter[1] = {c};
            f->slots.addTrans(f, at, letter, next);
            at = next;
        }
        f->slots.setStateType(f, at, FSO_FINAL);
    }
    return f;
}

TEST_F(ChmapFixture, AutomatonLabelsConvertBetweenEncodings)
{
    fso *latin = word_automaton({"caf\xE9", "na\xEFve", "ok"});
    // The source encoding comes before the target here, the reverse of map_chmap. A label such as
    // E9 turns into a path of two byte labels, C3 and A9.
    fso *utf8 = fso_chmap(latin, nullptr, QV_ENCODING_ISO8859_1, QV_ENCODING_UTF8, full_);
    ASSERT_NE(utf8, nullptr);
    EXPECT_EQ(isin_asword_det_fso(utf8, "caf\xC3\xA9"), static_cast<uint32_t>(FSO_FINAL));
    EXPECT_EQ(isin_asword_det_fso(utf8, "na\xC3\xAFve"), static_cast<uint32_t>(FSO_FINAL));
    // The old byte form must be gone. The lookup returns the type of the state reached, or QV_NONE
    // for a word that is not accepted.
    EXPECT_EQ(isin_asword_det_fso(utf8, "caf\xE9"), QV_NONE);
    EXPECT_EQ(latin->nb_states, 12u);   // the input is not changed
    // Without a dictionary or a map: the same words, determinised and minimised.
    fso *same = fso_chmap(latin, nullptr, 3, 85, nullptr);
    ASSERT_NE(same, nullptr);
    for (const char *w : {"caf\xE9", "na\xEFve", "ok"})
        EXPECT_EQ(isin_asword_det_fso(same, w), static_cast<uint32_t>(FSO_FINAL)) << w;
    EXPECT_EQ(isin_asword_det_fso(same, "caf"), QV_NONE);
    uint32_t pos = 0, other = 0;
    EXPECT_EQ(check_min_fsobject(&pos, &other, same), 1);
    // The three words end in three separate final states without transitions. These are
    // equivalent, so minimising merges them into one and removes at least two states.
    EXPECT_LT(same->nb_states, latin->nb_states);
    // A dictionary entry makes alternatives: 'e' stands for e and é.
    hash_string *dict = init_hash_string(16, 1);
    // The value lists the alternatives one after the other: the letter e and the two-byte é.
    add_string_elt_hash_string(dict, "e", "e\xC3\xA9");
    fso *plain = word_automaton({"cafe"});
    fso *both = utf8_fso_chmap(plain, dict);
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(isin_asword_det_fso(both, "cafe"), static_cast<uint32_t>(FSO_FINAL));
    EXPECT_EQ(isin_asword_det_fso(both, "caf\xC3\xA9"), static_cast<uint32_t>(FSO_FINAL));
    // Stopping between the two bytes of é must not count as a word, so the state in the middle is
    // not final.
    EXPECT_EQ(isin_asword_det_fso(both, "caf\xC3"), QV_NONE);
    free_hash_string(dict);
    for (fso *f : {latin, utf8, same, plain, both})
        rm_fsobject(f);
}

}  // namespace
