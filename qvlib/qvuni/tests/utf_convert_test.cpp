// UTF-8, UCS-2 and ISO-8859-1 conversions: tables of input, output and map for each
// direction, the lenient reading of bytes that begin no character, lengths that cut a
// character, agreement with iconv on valid text, and inputs placed at the very end of
// exactly sized heap buffers so that the sanitizer sees any read past the end.
#include <gtest/gtest.h>

#include <iconv.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"
#include "qvuni/utf_convert.h"

namespace {

using Units = std::vector<uint16_t>;
using Map = std::vector<int32_t>;

// The bytes in a heap block of exactly their size: one byte more is read past the block.
struct ExactBuffer {
    // No terminator is added. A form that reads up to the 0 byte must be given with_nul(...), and
    // a bare block must go only to a form that takes a length. The members are initialised in the
    // order of their declaration, both from the argument.
    explicit ExactBuffer(const std::string &bytes) : size(bytes.size()), data(new char[bytes.size()])
    {
        memcpy(data.get(), bytes.data(), bytes.size());
    }
    size_t size;
    std::unique_ptr<char[]> data;
};

// The same for units; the block ends with the last unit given.
struct ExactUnits {
    // The count is not kept, so a caller passes its own. For the forms that stop at a 0 unit, the
    // caller appends that unit before building the block.
    explicit ExactUnits(const Units &units) : data(new uint16_t[units.size()])
    {
        std::copy(units.begin(), units.end(), data.get());
    }
    std::unique_ptr<uint16_t[]> data;
};

// The one-character string is built with a count because appending the literal "\0" would add
// nothing: it would be read as an empty C string.
std::string with_nul(const std::string &bytes)
{
    return bytes + std::string(1, '\0');
}

// Copies by length and not up to a 0 unit, so a zero inside the text is compared too. The copy
// also stays valid when the same output is used for the next conversion.
Units units_of(const d_ustring *s)
{
    return Units(s->buff, s->buff + s->length);
}

// Only the first n entries are read, and the caller takes n from the expected result. Entries left
// behind these by an earlier, longer conversion therefore do not disturb a comparison.
Map map_of(const dl_tab *map, size_t n)
{
    Map m;
    for (size_t i = 0; i < n; ++i)
        m.push_back(get_at_dl_tab(map, static_cast<uint32_t>(i)));
    return m;
}

std::string bytes_of(const d_string *s)
{
    return std::string(s->buff, s->length);
}

// Holds the outputs of one test and frees them.
struct Outputs {
    // The outputs start at size 1 so that the longer cases have to grow them during the
    // conversion. Tests reuse one set over many cases, which also checks that each conversion
    // starts afresh.
    Outputs() : units(init_d_ustring(1)), bytes(init_d_string(1)), map(init_dl_tab(1)) {}
    // The three pointers belong to this object, so a test must not free them itself; a second map
    // or string made beside them needs its own free call.
    ~Outputs()
    {
        free_d_ustring(units);
        free_d_string(bytes);
        free_dl_tab(map);
    }
    d_ustring *units;
    d_string *bytes;
    dl_tab *map;
};

// ---------------------------------------------------------------- UTF-8 to UCS-2

struct DecodeCase {
    const char *what;
    std::string utf8;
    Units units;
    Map map;   // one entry per unit, then the end entry
};

// A map is indexed by output unit and holds the input byte where that unit begins. For E4 B8 AD
// and a, the bits 4, 38 and 2D give 4E2D from byte 0, a begins at byte 3, and the end entry is 4.
// Overlong forms are decoded by the same arithmetic: C1 81 gives 41 and E0 80 AF gives 2F, so the
// map reads 0, 2, 5. Literals are split before letters such as a or A, which would otherwise be
// taken as further hex digits of the escape.
const DecodeCase kDecode[] = {
    {"empty", "", {}, {0}},
    {"ascii", "ab", {'a', 'b'}, {0, 1, 2}},
    {"two bytes", "\xC3\xA9", {0xE9}, {0, 2}},
    {"three bytes", "\xE4\xB8\xAD" "a", {0x4E2D, 'a'}, {0, 3, 4}},
    {"top of two bytes", "\xDF\xBF", {0x7FF}, {0, 2}},
    {"top of three bytes", "\xEF\xBF\xBF", {0xFFFF}, {0, 3}},
    {"lone Latin-1 byte", "\xE9" "a", {0xE9, 'a'}, {0, 1, 2}},
    {"lone continuation", "\x80\xBF", {0x80, 0xBF}, {0, 1, 2}},
    {"lead without continuation", "\xC3" "A", {0xC3, 'A'}, {0, 1, 2}},
    {"three-byte lead, bad third", "\xE4\xB8" "A", {0xE4, 0xB8, 'A'}, {0, 1, 2, 3}},
    {"four bytes", "\xF0\x9F\x98\x80", {0xF0, 0x9F, 0x98, 0x80}, {0, 1, 2, 3, 4}},
    {"bytes from F0", "\xF8\xFF", {0xF8, 0xFF}, {0, 1, 2}},
    {"overlong accepted", "\xC1\x81" "\xE0\x80\xAF", {0x41, 0x2F}, {0, 2, 5}},
    {"surrogate accepted", "\xED\xA0\x80", {0xD800}, {0, 3}},
    {"overlong zero inside", "\xC0\x80" "x", {0, 'x'}, {0, 2, 3}},
};

// Each reading of a case: up to the 0 byte, and with its length over a block without one.
TEST(Utf8ToUcs2, MapsEveryCaseBothUpToTheTerminatorAndWithALength)
{
    Outputs o;
    for (const DecodeCase &c : kDecode) {
        SCOPED_TRACE(c.what);
        ExactBuffer terminated(with_nul(c.utf8));
        ASSERT_NE(utf8_to_ucs2_map_d_ustring(o.units, o.map, terminated.data.get()), nullptr);
        EXPECT_EQ(units_of(o.units), c.units);
        // units_of stops at the length, so the terminator just behind it needs a check of its own.
        EXPECT_EQ(o.units->buff[o.units->length], 0);
        EXPECT_EQ(map_of(o.map, c.map.size()), c.map);

        if (c.utf8.empty())
            continue;   // a length of 0 means "up to the terminator"
        ExactBuffer bare(c.utf8);
        ASSERT_NE(utf8_to_ucs2_map_d_ustring_with_len(o.units, o.map, bare.data.get(), bare.size), nullptr);
        EXPECT_EQ(units_of(o.units), c.units);
        EXPECT_EQ(map_of(o.map, c.map.size()), c.map);

        // The form without a map must give the same units, here written over the result of the
        // previous call.
        ASSERT_NE(utf8_to_ucs2_d_ustring(o.units, terminated.data.get()), nullptr);
        EXPECT_EQ(units_of(o.units), c.units);
    }
}

// A character cut by the length is read as single bytes; nothing at or past it is read.
TEST(Utf8ToUcs2, LengthThatCutsACharacterReadsItsBytesOneByOne)
{
    struct Cut {
        std::string utf8;
        uint64_t length;
        Units units;
        Map map;
    };
    // In the first row the length leaves E4 B8 without its third byte, so they become two units at
    // bytes 0 and 1, with the end entry 2. In the fourth row the length covers the whole é, which
    // stays one unit. The last row needs a counted string, or the literal would end at its 0 byte.
    const Cut cuts[] = {
        {"\xE4\xB8\xAD", 2, {0xE4, 0xB8}, {0, 1, 2}},
        {"\xE4\xB8\xAD", 1, {0xE4}, {0, 1}},
        {"\xC3\xA9", 1, {0xC3}, {0, 1}},
        {"a\xC3\xA9", 3, {'a', 0xE9}, {0, 1, 3}},
        {std::string("a\0b", 3), 3, {'a', 0, 'b'}, {0, 1, 2, 3}},   // 0 bytes inside a length count
    };
    Outputs o;
    for (const Cut &c : cuts) {
        SCOPED_TRACE(c.length);
        // The block is cut to the length as well, so a decoder that looked for the missing byte
        // would read outside it, even though the table row holds the full character.
        ExactBuffer bare(c.utf8.substr(0, c.length));
        ASSERT_NE(utf8_to_ucs2_map_d_ustring_with_len(o.units, o.map, bare.data.get(), c.length), nullptr);
        EXPECT_EQ(units_of(o.units), c.units);
        EXPECT_EQ(map_of(o.map, c.map.size()), c.map);
    }
}

// This map runs the other way: it is indexed by input byte and holds the output unit. For E4 B8
// AD, E9 and b, bytes 0 to 2 all give unit 0, byte 3 gives 1, byte 4 gives 2, and the entry at 5
// holds the count 3.
TEST(Utf8ToUcs2, ReverseMapGivesTheUnitOfEveryInputByte)
{
    struct RevCase {
        std::string utf8;
        Units units;
        Map revmap;   // one entry per byte, then the unit count
    };
    const RevCase cases[] = {
        {"", {}, {0}},
        {"a\xC3\xA9", {'a', 0xE9}, {0, 1, 1, 2}},
        {"\xE4\xB8\xAD\xE9" "b", {0x4E2D, 0xE9, 'b'}, {0, 0, 0, 1, 2, 3}},
        {"\xE4\xB8", {0xE4, 0xB8}, {0, 1, 2}},
    };
    Outputs o;
    for (const RevCase &c : cases) {
        ExactBuffer terminated(with_nul(c.utf8));
        ASSERT_NE(utf8_to_ucs2_revmap_d_ustring(o.units, o.map, terminated.data.get()), nullptr);
        EXPECT_EQ(units_of(o.units), c.units);
        EXPECT_EQ(map_of(o.map, c.revmap.size()), c.revmap);
        // The reverse map is optional: with null in its place the units must still be produced.
        ASSERT_NE(utf8_to_ucs2_revmap_d_ustring(o.units, nullptr, terminated.data.get()), nullptr);
        EXPECT_EQ(units_of(o.units), c.units);
    }
}

// A text made of every kind of character, cut at every length: the forward map must step
// through the input exactly and agree with the reverse map and with single-character reads.
TEST(Utf8ToUcs2, EveryPrefixOfMixedTextMapsExactlyInBothDirections)
{
    const std::string text = "a\xC3\xA9\xE4\xB8\xAD\xE9\x80\xF0\x9F\x98\x80\xC3" "b\xED\xA0\x80\xE4\xB8";
    Outputs o;
    dl_tab *revmap = init_dl_tab(1);
    // Starts at 1 because a length of 0 would ask for reading up to a terminator, which the bare
    // block does not have. As an example, length 5 ends inside the second character: the bytes 61
    // C3 A9 E4 B8 give the units 61, E9, E4, B8 and the map 0, 1, 3, 4, 5.
    for (size_t length = 1; length <= text.size(); ++length) {
        SCOPED_TRACE(length);
        const std::string prefix = text.substr(0, length);
        ExactBuffer bare(prefix);
        ASSERT_NE(utf8_to_ucs2_map_d_ustring_with_len(o.units, o.map, bare.data.get(), length), nullptr);
        // Kept as a copy because o.units is written again by the reverse conversion below, whose
        // result is compared with this one.
        const Units units = units_of(o.units);
        const Map map = map_of(o.map, units.size() + 1);
        EXPECT_EQ(map.front(), 0);
        EXPECT_EQ(map.back(), static_cast<int32_t>(length));
        for (size_t i = 0; i < units.size(); ++i) {
            int width = 0;
            // The single read gets only the bytes that remain in the prefix, so it must judge a
            // cut character as the whole conversion did. With length 5 and map[2] = 3 it sees the
            // two bytes E4 B8 and has to return E4 with width 1, the distance to map[3] = 4.
            const uint16_t unit = utf8_uni_with_len(&width, bare.data.get() + map[i], length - map[i]);
            EXPECT_EQ(unit, units[i]);
            EXPECT_EQ(map[i + 1] - map[i], width);
        }

        // The reverse form called here takes no length, so the prefix gets a terminator. The text
        // holds no 0 byte, hence both readings cover the same bytes.
        ExactBuffer terminated(with_nul(prefix));
        ASSERT_NE(utf8_to_ucs2_revmap_d_ustring(o.units, revmap, terminated.data.get()), nullptr);
        EXPECT_EQ(units_of(o.units), units);
        // Every byte from the start of unit i up to the start of the next must lead back to i, so
        // all bytes of a wide character share one entry.
        for (size_t i = 0; i < units.size(); ++i)
            for (int32_t b = map[i]; b < map[i + 1]; ++b)
                EXPECT_EQ(get_at_dl_tab(revmap, b), static_cast<int32_t>(i));
        EXPECT_EQ(get_at_dl_tab(revmap, static_cast<uint32_t>(length)), static_cast<int32_t>(units.size()));
    }
    free_dl_tab(revmap);
}

// A reused output is rewritten from 0, with its length and terminator; the map's end entry
// follows the new text.
TEST(Utf8ToUcs2, ReusedOutputTakesTheShorterText)
{
    Outputs o;
    // The first text leaves 0, 1, 2 in the first map entries and an l in unit 2. The second must
    // replace them with 0, 2, 3 and a terminator, so any stale value shows.
    ASSERT_NE(utf8_to_ucs2_map_d_ustring(o.units, o.map, "a long text \xC3\xA9 with more words"), nullptr);
    ASSERT_NE(utf8_to_ucs2_map_d_ustring(o.units, o.map, "\xC3\xA9z"), nullptr);
    EXPECT_EQ(units_of(o.units), (Units{0xE9, 'z'}));
    EXPECT_EQ(o.units->buff[2], 0);
    EXPECT_EQ(map_of(o.map, 3), (Map{0, 2, 3}));
}

TEST(Utf8ToUcs2, CallerBufferFormMatchesTheDynamicOne)
{
    Outputs o;
    for (const DecodeCase &c : kDecode) {
        SCOPED_TRACE(c.what);
        // Exactly the promised room: strlen + 1 units.
        std::unique_ptr<uint16_t[]> units(new uint16_t[c.utf8.size() + 1]);
        // A byte gives at most one unit, so this room is enough; the four-byte case uses all of
        // it, with four units and the terminator. The result counts the units without the
        // terminator.
        EXPECT_EQ(utf8_to_ucs2_string(units.get(), c.utf8.c_str()), c.units.size());
        EXPECT_EQ(Units(units.get(), units.get() + c.units.size()), c.units);
        EXPECT_EQ(units[c.units.size()], 0);
    }
}

// ---------------------------------------------------------------- UCS-2 to UTF-8

struct EncodeCase {
    const char *what;
    Units units;
    std::string utf8;
    Map map;   // one entry per output byte, no end entry
};

// The map is again indexed by output position, here a byte, and holds the input unit it came from:
// 41 and E9 become 41 C3 A9 with 0, 1, 1. A surrogate pair is not joined: D83D and DE00 are
// encoded separately as three bytes each, so the result has six bytes and not four.
const EncodeCase kEncode[] = {
    {"empty", {}, "", {}},
    {"ascii and two bytes", {0x41, 0xE9}, "\x41\xC3\xA9", {0, 1, 1}},
    {"boundaries", {0x7F, 0x80, 0x7FF, 0x800}, "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80", {0, 1, 1, 2, 2, 3, 3, 3}},
    {"top unit", {0xFFFF}, "\xEF\xBF\xBF", {0, 0, 0}},
    {"lone surrogates one by one", {0xD83D, 0xDE00}, "\xED\xA0\xBD\xED\xB8\x80", {0, 0, 0, 1, 1, 1}},
};

TEST(Ucs2ToUtf8, MapsEveryCaseUpToTheTerminatorAndWithACount)
{
    Outputs o;
    for (const EncodeCase &c : kEncode) {
        SCOPED_TRACE(c.what);
        Units terminated = c.units;
        terminated.push_back(0);
        ExactUnits in(terminated);
        ASSERT_NE(ucs2_to_utf8_map_d_string(o.map, o.bytes, in.data.get()), nullptr);
        EXPECT_EQ(bytes_of(o.bytes), c.utf8);
        EXPECT_EQ(o.bytes->buff[o.bytes->length], 0);
        EXPECT_EQ(map_of(o.map, c.map.size()), c.map);

        ASSERT_NE(ucs2_to_utf8_d_string(o.bytes, in.data.get()), nullptr);
        EXPECT_EQ(bytes_of(o.bytes), c.utf8);

        if (c.units.empty())
            continue;
        ExactUnits bare(c.units);
        ASSERT_NE(ucs2_to_utf8_map_d_string_with_len(o.map, o.bytes, bare.data.get(), c.units.size()), nullptr);
        EXPECT_EQ(bytes_of(o.bytes), c.utf8);
        EXPECT_EQ(map_of(o.map, c.map.size()), c.map);

        // A unit needs at most three bytes, and one more holds the terminator. The case FFFF fills
        // its four bytes completely.
        std::unique_ptr<char[]> buffer(new char[3 * c.units.size() + 1]);
        EXPECT_EQ(ucs2_to_utf8_string(buffer.get(), in.data.get()), c.utf8.size());
        EXPECT_EQ(std::string(buffer.get()), c.utf8);
    }
}

TEST(Ucs2ToUtf8, CountConvertsZeroUnitsToo)
{
    Outputs o;
    // The form that stops at a 0 unit would give only 41 here. With the count 2 the zero becomes
    // an output byte inside the length, and the terminator follows at index 2.
    ExactUnits in(Units{0x41, 0x00});
    ASSERT_NE(ucs2_to_utf8_d_string_with_len(o.bytes, in.data.get(), 2), nullptr);
    EXPECT_EQ(bytes_of(o.bytes), std::string("\x41\0", 2));
    EXPECT_EQ(o.bytes->buff[2], 0);
}

TEST(Ucs2ToUtf8, MapIsRequired)
{
    // The recorder has to exist before the failing call to see its report.
    qv_test::ErrorRecorder errors;
    Outputs o;
    const uint16_t units[] = {0x41, 0};
    EXPECT_EQ(ucs2_to_utf8_map_d_string(nullptr, o.bytes, units), nullptr);
    // An assertion that ends the test, because the next line reads the first report and there must
    // be one.
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_EQ(errors.raised()[0].code, QV_ERR_WARNING);
    EXPECT_NE(errors.last().find("Condition failed"), std::string::npos);
}

// Where the rules and the standard agree (valid UTF-8 of the 16-bit range, no surrogates),
// the conversions must agree with iconv in both directions.
TEST(Ucs2ToUtf8, AgreesWithIconvOnValidText)
{
    // iconv_open takes the target encoding first. Naming the little-endian form fixes the byte
    // order, which is why the input is assembled low byte first below.
    iconv_t to_utf8 = iconv_open("UTF-8", "UCS-2LE");
    ASSERT_NE(to_utf8, reinterpret_cast<iconv_t>(-1));
    // The fixed seed gives the same texts on every run, so the round number in a failure message
    // is enough to find the text again.
    std::mt19937 random(20240611);
    Outputs o;
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        Units units;
        const int n = 1 + static_cast<int>(random() % 40);
        while (static_cast<int>(units.size()) < n) {
            // Weighted towards each encoded width.
            const uint32_t pick = random() % 3;
            // The three ranges are 1 to 7F, 80 to 7FF and 800 to FFFF, for one, two and three
            // bytes. Zero is left out because the conversion below stops at a 0 unit.
            const uint16_t unit = static_cast<uint16_t>(pick == 0 ? 1 + random() % 0x7F
                                                        : pick == 1 ? 0x80 + random() % 0x780
                                                                    : 0x800 + random() % 0xF800);
            // Surrogates are dropped because iconv refuses them, while the converters here encode
            // and decode them as ordinary units. The loop counts accepted units, so the text still
            // reaches n.
            if (unit < 0xD800 || unit > 0xDFFF)
                units.push_back(unit);
        }
        std::string le;
        for (uint16_t u : units)
            le += std::string{static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
        std::string expected(3 * units.size(), '\0');
        char *in = le.data();
        char *out = expected.data();
        size_t in_left = le.size();
        size_t out_left = expected.size();
        ASSERT_NE(iconv(to_utf8, &in, &in_left, &out, &out_left), static_cast<size_t>(-1));
        // iconv lowers out_left by what it writes, so the rest is unused room. For 41 and E9 there
        // are 6 bytes of room and 3 remain, which leaves the 3 bytes 41 C3 A9.
        expected.resize(expected.size() - out_left);

        units.push_back(0);
        ASSERT_NE(ucs2_to_utf8_d_string(o.bytes, units.data()), nullptr);
        EXPECT_EQ(bytes_of(o.bytes), expected);
        // The 0 unit was needed only as the end mark for the encoder; it must go before the
        // comparison, since the decoded length does not include a terminator.
        units.pop_back();
        ASSERT_NE(utf8_to_ucs2_d_ustring(o.units, expected.c_str()), nullptr);
        EXPECT_EQ(units_of(o.units), units);
    }
    iconv_close(to_utf8);
}

// ---------------------------------------------------------------- UTF-8 and ISO-8859-1

TEST(Utf8ToLatin1, MapsEveryCaseWithOneSpacePerByteOfWiderCharacters)
{
    struct Case {
        const char *what;
        std::string utf8;
        std::string latin1;
        Map map;   // one entry per output byte, then the end entry
    };
    // A character up to U+00FF gives one byte, whatever its encoded width: E0 83 A9 has the value
    // E9 and gives one byte with the end entry 3. A wider one gives a space for each of its bytes,
    // each mapped to its own byte: the euro sign after a fills outputs 1 to 3 from input bytes 1
    // to 3, and b follows at 4.
    const Case cases[] = {
        {"empty", "", "", {0}},
        {"top of Latin-1", "\xC3\xBF", "\xFF", {0, 2}},
        {"U+0100", "\xC4\x80", "  ", {0, 1, 2}},
        {"euro sign", "a\xE2\x82\xAC" "b", "a   b", {0, 1, 2, 3, 4, 5}},
        {"three-byte form of a Latin-1 value", "\xE0\x83\xA9", "\xE9", {0, 3}},
        {"lone Latin-1 byte", "caf\xE9", "caf\xE9", {0, 1, 2, 3, 4}},
        // The byte after a lead that it does not continue is a character of its own.
        {"lead without continuation", "\xC3" "A", "\xC3" "A", {0, 1, 2}},
        {"four bytes", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", {0, 1, 2, 3, 4}},
    };
    Outputs o;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ExactBuffer terminated(with_nul(c.utf8));
        ASSERT_NE(utf8_to_iso_8859_1_map_d_string(o.bytes, o.map, terminated.data.get()), nullptr);
        EXPECT_EQ(bytes_of(o.bytes), c.latin1);
        EXPECT_EQ(o.bytes->buff[o.bytes->length], 0);
        EXPECT_EQ(map_of(o.map, c.map.size()), c.map);

        ASSERT_NE(utf8_to_iso_8859_1_d_string(o.bytes, terminated.data.get()), nullptr);
        EXPECT_EQ(bytes_of(o.bytes), c.latin1);

        // The output is never longer than the input, since an input byte gives at most one output
        // byte; the extra byte is for the terminator.
        std::unique_ptr<char[]> buffer(new char[c.utf8.size() + 1]);
        EXPECT_EQ(utf8_to_iso_8859_1_string(buffer.get(), terminated.data.get()), c.latin1.size());
        EXPECT_EQ(std::string(buffer.get(), c.latin1.size()), c.latin1);

        if (c.utf8.empty())
            continue;
        ExactBuffer bare(c.utf8);
        ASSERT_NE(utf8_to_iso_8859_1_map_d_string_with_len(o.bytes, o.map, bare.data.get(), bare.size), nullptr);
        EXPECT_EQ(bytes_of(o.bytes), c.latin1);
        EXPECT_EQ(map_of(o.map, c.map.size()), c.map);
    }
}

TEST(Utf8ToLatin1, LengthThatCutsACharacterReadsItsBytesOneByOne)
{
    Outputs o;
    ExactBuffer bare("a\xC3");   // the rest of an é lies past the length
    // The lead byte is the last one in the block, so the length has to be checked before looking
    // for its continuation.
    ASSERT_NE(utf8_to_iso_8859_1_map_d_string_with_len(o.bytes, o.map, bare.data.get(), 2), nullptr);
    EXPECT_EQ(bytes_of(o.bytes), "a\xC3");
    EXPECT_EQ(map_of(o.map, 3), (Map{0, 1, 2}));
}

TEST(Latin1ToUtf8, MapsEveryByteToItsCharacter)
{
    struct Case {
        std::string latin1;
        std::string utf8;
        Map map;   // one entry per output byte
    };
    // Bytes below 80 stay as they are and the others take two, so 7F, 80 and FF give five bytes
    // with the map 0, 1, 1, 2, 2. There is no end entry here, unlike in the opposite direction.
    const Case cases[] = {
        {"", "", {}},
        {"a\xE9", "a\xC3\xA9", {0, 1, 1}},
        {"\x7F\x80\xFF", "\x7F\xC2\x80\xC3\xBF", {0, 1, 1, 2, 2}},
    };
    Outputs o;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.utf8);
        ExactBuffer terminated(with_nul(c.latin1));
        ASSERT_NE(iso_8859_1_to_utf8_map_d_string(o.bytes, o.map, terminated.data.get()), nullptr);
        EXPECT_EQ(bytes_of(o.bytes), c.utf8);
        EXPECT_EQ(map_of(o.map, c.map.size()), c.map);
        ASSERT_NE(iso_8859_1_to_utf8_d_string(o.bytes, terminated.data.get()), nullptr);
        EXPECT_EQ(bytes_of(o.bytes), c.utf8);

        // Two bytes for each input byte is the most that can be needed, plus the terminator.
        std::unique_ptr<char[]> buffer(new char[2 * c.latin1.size() + 1]);
        EXPECT_EQ(iso_8859_1_to_utf8_string(buffer.get(), terminated.data.get()), c.utf8.size());
        EXPECT_EQ(std::string(buffer.get()), c.utf8);

        if (c.latin1.empty())
            continue;
        ExactBuffer bare(c.latin1);
        ASSERT_NE(iso_8859_1_to_utf8_map_d_string_with_len(o.bytes, o.map, bare.data.get(), bare.size), nullptr);
        EXPECT_EQ(bytes_of(o.bytes), c.utf8);
    }
    // With a count, 0 bytes are characters too.
    ExactBuffer zero(std::string("\0\xE9", 2));
    ASSERT_NE(iso_8859_1_to_utf8_map_d_string_with_len(o.bytes, o.map, zero.data.get(), 2), nullptr);
    EXPECT_EQ(bytes_of(o.bytes), std::string("\0\xC3\xA9", 3));
}

// Every Latin-1 byte survives the trip through UTF-8 and back, maps included.
TEST(Latin1ToUtf8, EveryByteRoundTrips)
{
    std::string all;
    // Starts at 1 because both conversions below read up to a 0 byte, which would end the text at
    // once.
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    Outputs o;
    d_string *back = init_d_string(1);
    dl_tab *back_map = init_dl_tab(1);
    ASSERT_NE(iso_8859_1_to_utf8_map_d_string(o.bytes, o.map, all.c_str()), nullptr);
    ASSERT_NE(utf8_to_iso_8859_1_map_d_string(back, back_map, o.bytes->buff), nullptr);
    EXPECT_EQ(bytes_of(back), all);
    // Output byte k of the way back starts where input byte k's character starts.
    for (uint32_t k = 0; k < all.size(); ++k) {
        const int32_t start = get_at_dl_tab(back_map, k);
        // Following both maps must lead back to k. Byte 81 stands at k = 128; the 127 single bytes
        // and the two bytes of 80 come before it in UTF-8, so start is 129, and entry 129 of the
        // forward map is 128 again.
        EXPECT_EQ(get_at_dl_tab(o.map, static_cast<uint32_t>(start)), static_cast<int32_t>(k));
    }
    free_d_string(back);
    free_dl_tab(back_map);
}

// ---------------------------------------------------------------- single characters

TEST(SingleCharacters, DecodeAndEncodeAtTheWidthBoundaries)
{
    struct Case {
        std::string utf8;
        uint16_t unit;
        int width;
    };
    const Case cases[] = {
        {"\x7F", 0x7F, 1}, {"\xC2\x80", 0x80, 2}, {"\xDF\xBF", 0x7FF, 2},
        {"\xE0\xA0\x80", 0x800, 3}, {"\xEF\xBF\xBF", 0xFFFF, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.unit);
        ExactBuffer terminated(with_nul(c.utf8));
        int width = 0;
        EXPECT_EQ(utf8_uni(&width, terminated.data.get()), c.unit);
        EXPECT_EQ(width, c.width);
        // Just the room of the widest form, without a terminator, so the text is taken from it by
        // the returned width.
        char buffer[3] = {};
        EXPECT_EQ(uni2utf8(buffer, c.unit), c.width);
        EXPECT_EQ(std::string(buffer, c.width), c.utf8);
        EXPECT_EQ(uni_utf8_len(c.unit), c.width);
    }
}

// A lead byte at the very end of a 0-terminated block: the decoder stops at the 0 byte.
TEST(SingleCharacters, DecoderStopsAtTheTerminatorOfACutCharacter)
{
    for (const std::string lead : {"\xC3", "\xE4", "\xE4\xB8"}) {
        ExactBuffer terminated(with_nul(lead));
        int width = 0;
        // After E4 B8 the third byte is the 0, which continues nothing, so E4 alone is returned
        // with width 1. The cast is needed because where char is signed, E4 would compare as -28
        // and not as 228.
        EXPECT_EQ(utf8_uni(&width, terminated.data.get()), static_cast<unsigned char>(lead[0]));
        EXPECT_EQ(width, 1);
        EXPECT_EQ(utf8_iso_8859_1(&width, terminated.data.get()), static_cast<unsigned char>(lead[0]));
        EXPECT_EQ(width, 1);
    }
}

TEST(SingleCharacters, Latin1ValueOrSpaceWithWidthZero)
{
    struct Case {
        std::string utf8;
        int value;
        int width;
    };
    // A character above U+00FF is reported as a space with width 0. A caller that steps through a
    // text must handle this result apart, because adding the width would not move it forward.
    const Case cases[] = {
        {"A", 'A', 1}, {"\xC3\xA9", 0xE9, 2}, {"\xC4\x80", ' ', 0}, {"\xE2\x82\xAC", ' ', 0},
        {"\xE9", 0xE9, 1}, {"\x80", 0x80, 1}, {"\xF0\x9F\x98\x80", 0xF0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        ExactBuffer bare(c.utf8);
        // Begins at -1 so that an expected width of 0 can only come from the call itself.
        int width = -1;
        EXPECT_EQ(utf8_iso_8859_1_with_len(&width, bare.data.get(), bare.size), c.value);
        EXPECT_EQ(width, c.width);
    }
    char buffer[2] = {};
    EXPECT_EQ(iso88591toutf8(buffer, 0xE9), 2);
    EXPECT_EQ(std::string(buffer, 2), "\xC3\xA9");
    EXPECT_EQ(iso88591toutf8(buffer, 'z'), 1);
}

// ---------------------------------------------------------------- failures

TEST(Conversions, NullArgumentsGiveNullWithAWarning)
{
    qv_test::ErrorRecorder errors;
    Outputs o;
    const uint16_t units[] = {0};
    EXPECT_EQ(utf8_to_ucs2_d_ustring(nullptr, "a"), nullptr);
    EXPECT_EQ(utf8_to_ucs2_d_ustring(o.units, nullptr), nullptr);
    EXPECT_EQ(utf8_to_ucs2_revmap_d_ustring(nullptr, o.map, "a"), nullptr);
    EXPECT_EQ(ucs2_to_utf8_d_string(nullptr, units), nullptr);
    EXPECT_EQ(utf8_to_iso_8859_1_d_string(o.bytes, nullptr), nullptr);
    EXPECT_EQ(iso_8859_1_to_utf8_d_string(nullptr, "a"), nullptr);
    // One report for each of the six calls above; a call added to this test changes the number.
    EXPECT_EQ(errors.count(), 6u);
}

// Growing the output or the map fails: null after one memory report, nothing leaked.
TEST(Conversions, GrowthFailureGivesNullAndLeaksNothing)
{
    const std::string text(300, 'x');
    // Joins both outputs because the loop passes a single pointer from the making function to the
    // checking one.
    struct Made {
        d_ustring *units;
        dl_tab *map;
    };
    qv_test::run_fault_loop(
        [&]() -> Made * {
            d_ustring *units = init_d_ustring(1);
            dl_tab *map = init_dl_tab(1);
            // The text has 300 characters while both outputs start at 1, so the conversion has to
            // grow them. On failure everything made so far is freed here, because the returned
            // null leaves the loop nothing to release.
            if (units == nullptr || map == nullptr || utf8_to_ucs2_map_d_ustring(units, map, text.c_str()) == nullptr) {
                free_d_ustring(units);
                free_dl_tab(map);
                return nullptr;
            }
            return new Made{units, map};
        },
        [&](Made *made) {
            EXPECT_EQ(made->units->length, text.size());
            // Entry 300 is the end entry: 300 one-byte characters take the entries 0 to 299.
            EXPECT_EQ(get_at_dl_tab(made->map, 300), 300);
            free_d_ustring(made->units);
            free_dl_tab(made->map);
            delete made;
        });
    qv_test::run_fault_loop(
        [&]() -> d_string * {
            d_string *out = init_d_string(1);
            const std::vector<uint16_t> units(200, 0x4E2D);
            std::vector<uint16_t> terminated = units;
            terminated.push_back(0);
            if (out == nullptr || ucs2_to_utf8_d_string(out, terminated.data()) == nullptr) {
                free_d_string(out);
                return nullptr;
            }
            return out;
        },
        [](d_string *out) {
            // 200 units of 4E2D take three bytes each.
            EXPECT_EQ(out->length, 600u);
            free_d_string(out);
        });
}

}  // namespace
