// Case and punctuation maps: text builders, UTF-8 case helpers, binary files (round trip,
// golden bytes and files, bad headers, truncation at every length), memory images mapped
// read-only at another address, and allocation failure.
#include <gtest/gtest.h>

#include <string>

#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvtest/qv_test_support.h"
#include "qvuni/case_mapping.h"
#include "qvuni/utf_convert.h"

using qv_test::ErrorRecorder;
using qv_test::le32;
using qv_test::ScratchDir;

namespace {

// Both golden files used below, case_mapping_small.bin and uni_punc_mapping_small.bin, are found
// through this directory.
std::string testdata(const char *name)
{
    return qv_test::source_path(std::string("qvlib/qvuni/tests/testdata/") + name);
}

FILE *memory_stream(const std::string &bytes)
{
    // fmemopen may refuse a buffer of size zero, so empty text takes another route to a stream.
    if (bytes.empty())
        return qv_test::stream_of(bytes);
    // The cast is needed because fmemopen takes a non-const buffer; mode "rb" means that nothing
    // is written through it.
    return fmemopen(const_cast<char *>(bytes.data()), bytes.size(), "rb");
}

// Runs a writer on a temporary stream and hands back what it wrote. The write_ functions put out
// the body alone, so the result lacks the 8-byte header that the save_ functions place in front;
// compare it with golden.substr(8), not with a whole file.
template <typename T, typename Write> std::string written_bytes(const T *object, Write write)
{
    FILE *stream = tmpfile();
    EXPECT_EQ(write(stream, object), 1);
    std::string bytes = qv_test::bytes_of_stream(stream);
    fclose(stream);
    return bytes;
}

// A d_string freed at the end of its scope.
struct dstring {
    d_string *s = init_d_string(4);
    ~dstring() { free_d_string(s); }
    // Taken from the length field rather than up to the terminator, so a wrong length shows as a
    // wrong string.
    std::string text() const { return std::string(s->buff, s->length); }
};

// UnicodeData-layout lines of a few letters.
const char kCaseLines[] = "0041;LATIN CAPITAL LETTER A;Lu;0;L;;;;;N;;;;0061;\n"
                          "0042;LATIN CAPITAL LETTER B;Lu;0;L;;;;;N;;;;0062;\n"
                          "0061;LATIN SMALL LETTER A;Ll;0;L;;;;;N;;;0041;;0041\n"
                          "00C4;LATIN CAPITAL LETTER A WITH DIAERESIS;Lu;0;L;0041 0308;;;;N;;;;00E4;\n"
                          "00E9;LATIN SMALL LETTER E WITH ACUTE;Ll;0;L;0065 0301;;;;N;;;00C9;;00C9\n"
                          "01C4;LATIN CAPITAL LETTER DZ WITH CARON;Lu;0;L;<compat> 0044 017D;;;;N;;;;01C6;01C5\n"
                          "0430;CYRILLIC SMALL LETTER A;Ll;0;L;;;;;N;;;0410;;0410\n"
                          "\n"
                          "10428;DESERET SMALL LETTER LONG I;Ll;0;L;;;;;N;;;10400;;10400\n";

// The mapping of kCaseLines.
struct built_case_mapping {
    // Must stay declared before cm: members are initialised in order, and the initialiser of cm
    // writes its text file into this directory.
    ScratchDir dir;
    case_mapping *cm = build_case_mapping(dir.write("case.txt", kCaseLines).c_str());
    // Removal is by owner 0, the owner a newly built mapping has. A test that changes cm->owner
    // has to set it back before the fixture goes out of scope.
    ~built_case_mapping() { rm_case_mapping(cm, 0); }
};

// What the readers and relocations must give back for kCaseLines.
void expect_case_lookups(const case_mapping *cm)
{
    // Each expected value traces back to one line of kCaseLines: 0041 has 0061 in its lower-case
    // field, and 0061 has 0041 in its last field.
    EXPECT_EQ(get_lower_case_mapping(cm, 0x41), 0x61);
    EXPECT_EQ(get_lower_case_mapping(cm, 0xC4), 0xE4);
    EXPECT_EQ(get_upper_case_mapping(cm, 0x61), 0x41);
    EXPECT_EQ(get_upper_case_mapping(cm, 0xE9), 0xC9);
    EXPECT_EQ(get_upper_case_mapping(cm, 0x1C4), 0x1C5) << "field 14 is the title-case column";
    EXPECT_EQ(get_lower_case_mapping(cm, 0x1C4), 0x1C6);
    EXPECT_EQ(get_upper_case_mapping(cm, 0x430), 0x410);
    EXPECT_EQ(get_lower_case_mapping(cm, 0x61), 0);
    EXPECT_EQ(get_upper_case_mapping(cm, 0x41), 0);
    // 0428 is what the last four digits of 10428 would give, so a builder that cut the code down
    // to 16 bits would be caught here.
    EXPECT_EQ(get_lower_case_mapping(cm, 0x0428), 0) << "five-digit lines are skipped";
    // 200000 lies beyond the 70,000 slots, and the getter must answer 0 instead of reading there.
    EXPECT_EQ(get_lower_case_mapping(cm, 200000), 0) << "past the end of the table";
}

// An image copied to a read-only mapping at another address and relocated there.
template <typename T, typename Serialize, typename Mem> struct mapped_image {
    std::string built;
    qv_test::ReadOnlyMapping *mapping = nullptr;
    image_extent extent;

    mapped_image(const T *object, Serialize serialize, Mem mem)
    {
        const uint64_t size = mem(object);
        // The 8 spare bytes cover the largest shift made below, which is 7. An address 3 past a
        // multiple of 8 moves up by (8 - 3) % 8 = 5; for one already aligned, the outer remainder
        // turns 8 into 0.
        built.assign(size + 8, '\0');
        // 8-aligned place inside the string
        char *at = built.data() + ((8 - reinterpret_cast<uintptr_t>(built.data()) % 8) % 8);
        // The serializer must fill exactly the size that mem announced, since that size is also
        // what gets mapped and what the extent covers.
        EXPECT_EQ(serialize(at, object), size);
        mapping = new qv_test::ReadOnlyMapping(at, size);
        // Pointers in the image were made for the address at, so relocation needs that old
        // address, the new one and the size together.
        extent = qv_test::extent_between(at, mapping->address, size);
    }
    ~mapped_image() { delete mapping; }
};

}  // namespace

// ---------------------------------------------------------------- case mapping: text

TEST(CaseMapping, BuiltFromUnicodeDataLines)
{
    built_case_mapping built;
    ASSERT_NE(built.cm, nullptr);
    EXPECT_EQ(built.cm->owner, 0);
    EXPECT_EQ(built.cm->count, 0);
    expect_case_lookups(built.cm);
    // Tables are indexed directly by code point, and 70,000 slots are enough for all four-digit
    // codes, the highest being 0xFFFF = 65535.
    EXPECT_EQ(built.cm->lower->size, 70000u);
}

TEST(CaseMapping, MalformedFieldsAreReportedAndGiveNoEntry)
{
    struct Case {
        const char *line;
        uint32_t code;
        uint16_t lower, upper;
        // An empty string means that the line must pass without any report.
        const char *error;
    };
    // A bad value costs its own entry and no more: 00e1 in field 13 is refused for its lower-case
    // digit, yet field 14 of the same line still gives 0041. In the third row the trailing
    // semicolon belongs to field 14 and spoils it. A four-character code with a bad digit, 006g,
    // is reported and gives no entry, while the two-digit 61 is passed over in silence.
    const Case cases[] = {
        {"0061;X;Ll;0;L;;;;;N;;;;;0041\n", 0x61, 0, 0x41, ""},
        {"0061;X;Ll;0;L;;;;;N;;;;00e1;0041\n", 0x61, 0, 0x41, "Incorrect format in \"00e1\"."},
        {"0061;X;Ll;0;L;;;;;N;;;;;0041;\n", 0x61, 0, 0, "Incorrect format in \"0041;\"."},
        {"0061;X;Ll;0;L;;;;;N;;;;;041\n", 0x61, 0, 0, "Incorrect format in \"041\"."},
        {"006g;X;Ll;0;L;;;;;N;;;;0041;0041\n", 0x61, 0, 0, "Incorrect format in \"006g\"."},
        {"61;X;Ll;0;L;;;;;N;;;;0041;0041\n", 0x61, 0, 0, ""},
        {"0061\n", 0x61, 0, 0, ""},
    };
    ScratchDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // A recorder for each row keeps an earlier row's message from being taken for this one's.
        ErrorRecorder errors;
        case_mapping *cm = build_case_mapping(dir.write("case.txt", c.line).c_str());
        // Malformed lines do not make the build fail; the result is a mapping without the bad
        // entries.
        ASSERT_NE(cm, nullptr);
        EXPECT_EQ(get_lower_case_mapping(cm, c.code), c.lower);
        EXPECT_EQ(get_upper_case_mapping(cm, c.code), c.upper);
        EXPECT_EQ(errors.last(), c.error);
        rm_case_mapping(cm, 0);
    }
}

TEST(CaseMapping, MissingTextFileIsReported)
{
    ErrorRecorder errors;
    EXPECT_EQ(build_case_mapping("/nonexistent/case.txt"), nullptr);
    EXPECT_EQ(errors.last(), "Unable to open /nonexistent/case.txt.");
}

TEST(CaseMapping, FieldGetters)
{
    dstring field;
    // Fields 12, 13 and 14 hold three different values here, which shows the choice made: lower
    // case comes from 13 (01C6), and upper case from 14 (01C5), not from 12 (01C4).
    const char line[] = "01C6;LATIN SMALL LETTER DZ WITH CARON;Ll;0;L;;;;;N;;;01C4;01C6;01C5";
    EXPECT_EQ(get_lower_case(field.s, line), 1);
    EXPECT_EQ(field.text(), "01C6");
    EXPECT_EQ(get_upper_case(field.s, line), 1);
    EXPECT_EQ(field.text(), "01C5");
    EXPECT_EQ(get_upper_case(field.s, "0041;A;Lu;0;L;;;;;N;;;;0061;01C5;rest"), 1);
    EXPECT_EQ(field.text(), "01C5;rest") << "field 14 runs to the end of the line";
    // Fields 13 and 14 are both present but empty. The getter returns 0 and must also clear the
    // output, which still holds "01C5;rest" from the call before.
    EXPECT_EQ(get_lower_case(field.s, "0041;A;Lu;0;L;;;;;N;;;;;"), 0);
    EXPECT_EQ(field.text(), "");
    // A line with too few fields gives the same 0 as an empty field.
    EXPECT_EQ(get_upper_case(field.s, "0041;A"), 0);
}

// ---------------------------------------------------------------- case mapping: UTF-8

TEST(CaseMapping, WholeUtf8TextsChangeCaseCharacterByCharacter)
{
    built_case_mapping built;
    ASSERT_NE(built.cm, nullptr);
    struct Case {
        bool lower;
        const char *in, *out;
    };
    const Case cases[] = {
        {true, "\xC3\x84" "B", "\xC3\xA4" "b"},                   // U+00C4 U+0042 -> U+00E4 U+0062
        {false, "a\xC3\xA9z", "A\xC3\x89z"},
        {false, "\xD0\xB0", "\xD0\x90"},                          // Cyrillic a
        {true, "", ""},
        {true, "\xFF" "A\xC3", "\xFF" "a\xC3"},                   // malformed bytes pass through
        {false, "\xE2\x82\xAC" "a", "\xE2\x82\xAC" "A"},          // unmapped three-byte character
    };
    dstring out;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        // The result must replace earlier text, not follow it. The row with empty input depends on
        // this most, as there is nothing to write over the old text.
        strcpy_d_string(out.s, "left over");
        const int result = c.lower ? tolower_all_utf8_char_case_mapping(out.s, c.in, built.cm)
                                   : toupper_all_utf8_char_case_mapping(out.s, c.in, built.cm);
        // Malformed bytes and unmapped characters are not failures, so the result is 1 for every
        // row.
        EXPECT_EQ(result, 1);
        EXPECT_EQ(out.text(), c.out);
    }
}

// The character-by-character reading the whole-text maps must agree with: each character
// as utf8_uni reads it, replaced by its mapping when it has one.
std::string mapped_one_by_one(const std::string &text, const case_mapping *cm, bool lower)
{
    std::string out;
    const char *p = text.c_str();
    while (*p != 0) {
        // utf8_uni reports through this pointer how many bytes the character took, and the loop
        // advances by that amount.
        int width = 1;
        const uint16_t code_point = utf8_uni(&width, p);
        const uint16_t mapped = lower ? get_lower_case_mapping(cm, code_point) : get_upper_case_mapping(cm, code_point);
        // An unmapped character is copied as its original bytes rather than encoded again. That is
        // what keeps stray bytes unchanged: a lone FF encoded again as U+00FF would become C3 BF.
        if (mapped == 0) {
            out.append(p, static_cast<size_t>(width));
        } else {
            // Three bytes are enough because mapped is a 16-bit value, and UTF-8 needs at most
            // three bytes up to U+FFFF.
            char encoded[3];
            out.append(encoded, static_cast<size_t>(uni2utf8(encoded, mapped)));
        }
        p += width;
    }
    return out;
}

// Mappings that change a character's width both ways, on stray lead bytes read as
// themselves, and at the end of a short table.
case_mapping *width_changing_mapping()
{
    case_mapping *cm = init_case_mapping();
    // Going to lower case, 'B' grows from one byte to three, 0x23A from two to three and 'C' from
    // one to two, while 0x130 shrinks from two to one and 0x2C65 from three to one. 0xC3 and 0xC4
    // are lead bytes as well as code points, so their entries also apply to a stray byte that is
    // read as itself.
    const std::pair<uint32_t, int32_t> entries[] = {
        {'A', 'a'}, {'B', 0x2C65}, {'C', 0xE9}, {0xC4, 0xE4}, {0xC3, 'c'}, {0x130, 'i'}, {0x23A, 0x2C65},
        {0x410, 0x430}, {0x2C65, 0x7F}, {0xFFFF, 0x0800},
    };
    for (const auto &[code, value] : entries) {
        set_at_dl_tab(cm->lower, code, value);
        // The upper table holds the pairs reversed. 'B' and 0x23A share the target 0x2C65, so the
        // later pair wins and 0x2C65 maps back to 0x23A.
        set_at_dl_tab(cm->upper, value & 0xFFFF, static_cast<int32_t>(code));
    }
    return cm;
}

TEST(CaseMapping, WholeTextMapsAgreeWithCharacterByCharacterReading)
{
    case_mapping *cm = width_changing_mapping();
    ASSERT_NE(cm, nullptr);
    // Whole characters of one to four bytes are mixed with broken ones: lead bytes without their
    // continuation, a lone continuation byte 80, the byte FF and the overlong form E0 80 80.
    // Joined at random, a stray lead byte may also pair up with whatever follows it.
    static const char *const pieces[] = {
        "A", "B", "C", "z", " ", "\xC3\x84", "\xC4\xB0", "\xC8\xBA", "\xD0\x90", "\xE2\xB1\xA5", "\xEF\xBF\xBF",
        "\xC3", "\xC4", "\xE2\xB1", "\x80", "\xF0\x9F\x98\x80", "\xFF", "\xE0\x80\x80",
    };
    // A fixed seed gives the same texts on every run, so a failure can be repeated.
    uint32_t seed = 12345;
    // The comma expression first steps the generator and then returns its upper 16 bits, because
    // the low bits of a generator modulo a power of two repeat after very short periods.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
    // One output serves all rounds, so each call also has to cope with the length and capacity
    // left by the one before.
    dstring out;
    for (int round = 0; round < 2000; round++) {
        std::string text;
        const uint32_t count = next() % 40;
        // About one piece in four is a single random byte. 1 + next() % 255 lies between 1 and
        // 255; a zero byte would end the C string early.
        for (uint32_t k = 0; k < count; k++)
            text += next() % 4 == 0 ? std::string(1, static_cast<char>(1 + next() % 255))
                                    : std::string(pieces[next() % std::size(pieces)]);
        SCOPED_TRACE(text);
        for (const bool lower : {true, false}) {
            const int result = lower ? tolower_all_utf8_char_case_mapping(out.s, text.c_str(), cm)
                                     : toupper_all_utf8_char_case_mapping(out.s, text.c_str(), cm);
            ASSERT_EQ(result, 1);
            ASSERT_EQ(out.text(), mapped_one_by_one(text, cm, lower));
            // Text compared by length would not reveal a missing terminator, so it is checked
            // separately.
            ASSERT_EQ(out.s->buff[out.s->length], '\0');
        }
    }
    rm_case_mapping(cm, 0);
}

TEST(CaseMapping, WholeTextMapsGrowSmallAndPooledOutputs)
{
    case_mapping *cm = width_changing_mapping();
    ASSERT_NE(cm, nullptr);
    // 'B' maps to U+2C65, which takes three bytes, so 5,000 bytes become 15,000 and room reckoned
    // from the input length would fall short.
    const std::string text(5000, 'B');   // every byte becomes three
    const std::string expected = mapped_one_by_one(text, cm, true);
    ASSERT_EQ(expected.size(), 15000u);

    dstring heap;
    EXPECT_EQ(tolower_all_utf8_char_case_mapping(heap.s, text.c_str(), cm), 1);
    EXPECT_EQ(heap.text(), expected);
    // Widened characters use up the room first, so a run of plain ASCII after them must grow it.
    const std::string widened_texts[] = {text + std::string(9000, 'A') + "\xC3\x84",
                                         std::string(3000, 'B') + "\xD0\x90" "A"};
    for (const std::string &widened : widened_texts) {
        // A new small output for each text, as one already grown by the first would hide a missing
        // growth step in the second.
        dstring fresh;
        EXPECT_EQ(tolower_all_utf8_char_case_mapping(fresh.s, widened.c_str(), cm), 1);
        EXPECT_EQ(fresh.text(), mapped_one_by_one(widened, cm, true));
    }

    // The region is set up with 4,096, well below the 15,000 bytes of the result, so a pooled
    // string has to grow past that too.
    plmr *region = init_plmr(1 << 12);
    d_string *pooled = init_d_string_with_plmr(2, region);
    EXPECT_EQ(tolower_all_utf8_char_case_mapping(pooled, text.c_str(), cm), 1);
    EXPECT_EQ(std::string(pooled->buff, pooled->length), expected);
    // The pooled string goes with its region, so it gets no free_d_string of its own and has to be
    // compared before this point.
    free_plmr(region);
    rm_case_mapping(cm, 0);
}

TEST(CaseMapping, ReusedLargeOutputKeepsItsBuffer)
{
    built_case_mapping built;
    ASSERT_NE(built.cm, nullptr);
    const std::string text(3 << 20, 'A');
    dstring out;
    ASSERT_EQ(tolower_all_utf8_char_case_mapping(out.s, text.c_str(), built.cm), 1);
    // The first call has already made enough room for this text. Repeating it with the same input
    // must neither replace the buffer nor change its capacity.
    const char *buffer = out.s->buff;
    const uint64_t capacity = out.s->capacity;
    ASSERT_EQ(tolower_all_utf8_char_case_mapping(out.s, text.c_str(), built.cm), 1);
    EXPECT_EQ(out.s->buff, buffer);
    EXPECT_EQ(out.s->capacity, capacity);
    EXPECT_EQ(out.text(), std::string(3 << 20, 'a'));
}

TEST(CaseMapping, TextInsideTheOutputIsMappedWhole)
{
    built_case_mapping built;
    ASSERT_NE(built.cm, nullptr);
    for (const size_t size : {size_t{10}, size_t{2} << 20}) {   // the larger one used to be freed first
        dstring out;
        strcpy_d_string(out.s, std::string(size, 'A').c_str());
        // Source and destination are the same buffer here, so the map must not overwrite, move or
        // free text it has yet to read.
        ASSERT_EQ(tolower_all_utf8_char_case_mapping(out.s, out.s->buff, built.cm), 1);
        EXPECT_EQ(out.text(), std::string(size, 'a'));
        // The source now starts two bytes into the output, and the result must move to the front:
        // with size 10, eight characters remain.
        ASSERT_EQ(tolower_all_utf8_char_case_mapping(out.s, out.s->buff + 2, built.cm), 1);
        EXPECT_EQ(out.text(), std::string(size - 2, 'a'));
    }
}

TEST(CaseMapping, FirstCharacterHelpers)
{
    built_case_mapping built;
    ASSERT_NE(built.cm, nullptr);
    struct Case {
        const char *in, *out;
        int in_length, out_length;
    };
    // in_length is the number of input bytes the first character takes and out_length the number
    // written. An unmapped character is copied and counted, so the three-byte one gives 3 and 3,
    // and empty input gives 0 and 0.
    const Case cases[] = {
        {"\xC3\xA9" "a", "\xC3\x89", 2, 2},
        {"ab", "A", 1, 1},
        {"\xE2\x82\xAC" "a", "\xE2\x82\xAC", 3, 3},
        {"", "", 0, 0},
    };
    dstring out;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        // Starting from -1 shows that the helper sets both lengths, even for empty input.
        int in_length = -1, out_length = -1;
        EXPECT_EQ(toupper_first_utf8_char_case_mapping(out.s, &in_length, &out_length, c.in, built.cm), 1);
        EXPECT_EQ(out.text(), c.out);
        EXPECT_EQ(in_length, c.in_length);
        EXPECT_EQ(out_length, c.out_length);
    }
    EXPECT_EQ(isupper_utf8_char_case_mapping("Ab", built.cm), 1);
    EXPECT_EQ(isupper_utf8_char_case_mapping("\xC3\x84", built.cm), 1);
    // The second letter is upper case, but the answer depends on the first character alone.
    EXPECT_EQ(isupper_utf8_char_case_mapping("aB", built.cm), 0);
    EXPECT_EQ(isupper_utf8_char_case_mapping("", built.cm), 0);
}

// ---------------------------------------------------------------- case mapping: files

TEST(CaseMapping, BodyHasTheExactBytes)
{
    built_case_mapping built;
    ASSERT_NE(built.cm, nullptr);
    std::string lower(4 * 70000, '\0'), upper(4 * 70000, '\0');
    // Entry number code occupies four little-endian bytes at offset 4 * code, so 0x41 lands at
    // byte 260.
    auto put = [](std::string &table, uint32_t code, int32_t value) { table.replace(4 * code, 4, le32(value)); };
    put(lower, 0x41, 0x61), put(lower, 0x42, 0x62), put(lower, 0xC4, 0xE4), put(lower, 0x1C4, 0x1C6);
    put(upper, 0x61, 0x41), put(upper, 0xE9, 0xC9), put(upper, 0x1C4, 0x1C5), put(upper, 0x430, 0x410);
    // After the leading number come the lower table and then the upper one, each as its entry
    // count followed by all its entries, with unused slots written as zero.
    const std::string expected = le32(442112) + le32(70000) + lower + le32(70000) + upper;
    EXPECT_EQ(written_bytes(built.cm, write_case_mapping), expected);
}

TEST(CaseMapping, RoundTripThroughSaveAndLoad)
{
    built_case_mapping built;
    ASSERT_NE(built.cm, nullptr);
    // Unusual owner and count values show that neither is carried through the file: the loaded
    // mapping must have 0 for both.
    built.cm->owner = 5;
    built.cm->count = 3;
    const std::string path = built.dir.at("case.bin");
    ASSERT_EQ(save_case_mapping(path.c_str(), built.cm), 1);
    // The file has an 8-byte header, 1 and 442112, and the body after it begins with 442112 again.
    // This is why other tests cut off 8 bytes to get at a body.
    EXPECT_EQ(qv_test::bytes_of_file(path).substr(0, 12), le32(1) + le32(442112) + le32(442112));
    case_mapping *loaded = load_case_mapping(path.c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->owner, 0);
    EXPECT_EQ(loaded->count, 0);
    expect_case_lookups(loaded);
    rm_case_mapping(loaded, 0);
    // The fixture's destructor removes the mapping as owner 0, so the changed values must be
    // undone first.
    built.cm->owner = 0;
    built.cm->count = 0;
}

TEST(CaseMapping, GoldenFileReadsBack)
{
    // Its two tables are short and of different lengths, so the reader has to take each size from
    // the file instead of assuming 70,000.
    case_mapping *cm = load_case_mapping(testdata("case_mapping_small.bin").c_str());
    ASSERT_NE(cm, nullptr);
    EXPECT_EQ(get_lower_case_mapping(cm, 0x41), 0x61);
    EXPECT_EQ(get_lower_case_mapping(cm, 0x42), 0x62);
    EXPECT_EQ(get_upper_case_mapping(cm, 0x61), 0x41);
    EXPECT_EQ(get_upper_case_mapping(cm, 0x62), 0x42);
    EXPECT_EQ(get_lower_case_mapping(cm, 0x61), 0) << "beyond its 0x44 entries";
    EXPECT_EQ(get_upper_case_mapping(cm, 0xE9), 0) << "beyond its 0x63 entries";
    rm_case_mapping(cm, 0);
}

TEST(CaseMapping, LoadAndReadReportTheirErrors)
{
    ScratchDir dir;
    const std::string golden = qv_test::bytes_of_file(testdata("case_mapping_small.bin"));
    ASSERT_FALSE(golden.empty());
    // The header is well formed but carries the number that punctuation bodies start with, and the
    // rest of the file is intact, so the header check alone has to reject it.
    const std::string wrong = dir.write("wrong.bin", le32(1) + le32(5136678) + golden.substr(8));
    {
        ErrorRecorder errors;
        EXPECT_EQ(load_case_mapping(wrong.c_str()), nullptr);
        EXPECT_EQ(errors.last(), "Incorrect file type in " + wrong + ".");
    }
    {
        ErrorRecorder errors;
        EXPECT_EQ(load_case_mapping("/nonexistent/case.bin"), nullptr);
        EXPECT_EQ(errors.last(), "Unable to open /nonexistent/case.bin.");
    }
    // Every cut of the body: a clean error and null, never a crash or a partial mapping.
    const std::string body = golden.substr(8);
    for (size_t length = 0; length < body.size(); length++) {
        SCOPED_TRACE(length);
        ErrorRecorder errors;
        FILE *stream = memory_stream(body.substr(0, length));
        EXPECT_EQ(read_case_mapping(stream), nullptr);
        fclose(stream);
        EXPECT_GE(errors.count(), 1u);
        // The leading number takes four bytes, so a shorter body cannot even be identified. Longer
        // cuts fail later with other messages, and for those a report of any kind is enough.
        if (length < 4) {
            EXPECT_EQ(errors.last(), "Incorrect file type.");
        }
    }
}

// ---------------------------------------------------------------- case mapping: images

TEST(CaseMapping, ImageMappedElsewhereReadsTheSame)
{
    built_case_mapping built;
    ASSERT_NE(built.cm, nullptr);
    // 24 bytes for the header and, for each table, 32 bytes plus its 280,000 bytes of entries:
    // 560,088 in all.
    EXPECT_EQ(mem_case_mapping(built.cm), 24 + 2 * (32 + 4 * 70000u));
    mapped_image<case_mapping, decltype(&serialize_case_mapping), decltype(&mem_case_mapping)> image(
        built.cm, serialize_case_mapping, mem_case_mapping);
    ASSERT_NE(image.mapping->address, nullptr);
    case_mapping *mapped = offset_pointers_case_mapping(image.mapping->address, &image.extent);
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(mapped->owner, CASE_MAPPING_MAPPED_OWNER);
    expect_case_lookups(mapped);
    dstring out;
    EXPECT_EQ(tolower_all_utf8_char_case_mapping(out.s, "\xC3\x84" "B", mapped), 1);
    EXPECT_EQ(out.text(), "\xC3\xA4" "b");
    // This call must do nothing, which is why mapped may still be read afterwards. The later call
    // with the mapped owner does release it, so nothing may use mapped after that.
    rm_case_mapping(mapped, 0);
    EXPECT_EQ(mapped->owner, -1) << "an ordinary owner leaves a mapped header alone";
    rm_case_mapping(mapped, CASE_MAPPING_MAPPED_OWNER);   // the leak checker sees the rest
}

TEST(CaseMapping, ImageWrittenToAFileAndMapped)
{
    built_case_mapping built;
    ASSERT_NE(built.cm, nullptr);
    FILE *stream = tmpfile();
    ASSERT_NE(stream, nullptr);
    // Eight bytes keep the image 8-aligned within the file while moving it away from offset zero.
    // The size returned by the serializer must not include them.
    fwrite("owner's!", 1, 8, stream);   // the image sits inside an owner's file
    const uint64_t written = serialize_to_file_case_mapping(stream, built.cm);
    EXPECT_EQ(written, mem_case_mapping(built.cm));
    {
        qv_test::ReadOnlyMapping mapping(stream);
        ASSERT_NE(mapping.address, nullptr);
        plmr *region = init_plmr(4096);
        // Pointers in an image written to a file count from the start of that file, so the old
        // base is null and the extent covers the whole mapping, even though the image itself
        // begins 8 bytes in.
        const image_extent extent = qv_test::extent_between(nullptr, mapping.address, mapping.length);
        case_mapping *mapped = offset_pointers_case_mapping_with_plmr(mapping.address + 8, &extent, region);
        ASSERT_NE(mapped, nullptr);
        EXPECT_EQ(mapped->owner, -1);
        expect_case_lookups(mapped);
        rm_case_mapping(mapped, CASE_MAPPING_MAPPED_OWNER);   // the region owns it
        free_plmr(region);
    }
    fclose(stream);
}

TEST(CaseMapping, AbsentTablesKeepANullPlace)
{
    // Built on the stack with zeroed members, so upper stays null. It must not go to
    // rm_case_mapping; its one table is freed by hand at the end.
    case_mapping header{};
    header.owner = 4;
    header.lower = init_dl_tab(3);
    set_at_dl_tab(header.lower, 2, 'B');
    // An absent table adds nothing to the size: the header plus the lower table is the whole
    // image.
    EXPECT_EQ(mem_case_mapping(&header), 24 + mem_dl_tab(header.lower));
    mapped_image<case_mapping, decltype(&serialize_case_mapping), decltype(&mem_case_mapping)> image(
        &header, serialize_case_mapping, mem_case_mapping);
    case_mapping *mapped = offset_pointers_case_mapping(image.mapping->address, &image.extent);
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(mapped->upper, nullptr);
    EXPECT_EQ(get_lower_case_mapping(mapped, 2), 'B');
    // A lookup in an absent table answers 0, like a lookup of an unmapped character.
    EXPECT_EQ(get_upper_case_mapping(mapped, 2), 0);
    rm_case_mapping(mapped, -1);
    free_dl_tab(header.lower);
}

TEST(CaseMapping, BuildersReadersAndRelocationSurviveEveryAllocationFailure)
{
    built_case_mapping built;
    ASSERT_NE(built.cm, nullptr);
    const std::string text = built.dir.write("case.txt", kCaseLines);
    // The first function makes the mapping while allocations are made to fail; the second checks
    // and releases one that was completed.
    qv_test::run_fault_loop([&] { return build_case_mapping(text.c_str()); },
                            [](case_mapping *cm) {
                                expect_case_lookups(cm);
                                rm_case_mapping(cm, 0);
                            });
    const std::string body = written_bytes(built.cm, write_case_mapping);
    qv_test::run_fault_loop(
        [&] {
            FILE *stream = memory_stream(body);
            case_mapping *cm = read_case_mapping(stream);
            fclose(stream);
            return cm;
        },
        [](case_mapping *cm) { rm_case_mapping(cm, 0); });
    mapped_image<case_mapping, decltype(&serialize_case_mapping), decltype(&mem_case_mapping)> image(
        built.cm, serialize_case_mapping, mem_case_mapping);
    // All attempts can share one image because the mapping is read-only: a failed relocation
    // cannot leave changed bytes for the next.
    qv_test::run_fault_loop(
        [&] { return offset_pointers_case_mapping(image.mapping->address, &image.extent); },
        [](case_mapping *cm) {
            expect_case_lookups(cm);
            rm_case_mapping(cm, -1);
        });
}

// ---------------------------------------------------------------- punctuation mapping

TEST(UniPuncMapping, BuiltFromMappingLines)
{
    ScratchDir dir;
    ErrorRecorder errors;
    // The text has a blank line and a line ending in CR LF. Both must pass without a report, and
    // the blank one must not be counted, which leaves three entries.
    uni_punc_mapping *pm =
        build_uni_punc_mapping(dir.write("punc.txt", "FF0C=>002C\n\n2013=>002D\r\nFF1A=>003A\n").c_str());
    ASSERT_NE(pm, nullptr);
    EXPECT_EQ(errors.count(), 0u);
    EXPECT_EQ(pm->entry_count, 3);
    EXPECT_EQ(get_uni_punc_mapping_value(pm, 0xFF0C), 0x2Cu);
    EXPECT_EQ(get_uni_punc_mapping_value(pm, 0x2013), 0x2Du);
    EXPECT_EQ(get_uni_punc_mapping_value(pm, 0xFF1A), 0x3Au);
    // Entries work in one direction: 002C is the target of FF0C but has no mapping of its own.
    EXPECT_EQ(get_uni_punc_mapping_value(pm, 0x002C), 0u);
    EXPECT_EQ(get_uni_punc_mapping_value(pm, 100000), 0u) << "past the end of the table";
    rm_uni_punc_mapping(pm, 0);
}

TEST(UniPuncMapping, MalformedLinesAreReportedAndSkipped)
{
    struct Case {
        const char *line;
        const char *error;
    };
    // The first three rows have a good source, so the message quotes the short or empty target.
    // The others quote the source instead; ff0c is refused because hex digits must be upper case,
    // as in the case mapping text.
    const Case cases[] = {
        {"FF0C=>002", "Incorrect format in \"002\"."},
        {"FF0C", "Incorrect format in \"\"."},
        {"FF0C=", "Incorrect format in \"\"."},
        {"ff0c=>002C", "Incorrect format in \"ff0c\"."},
        {"FF0C>002C", "Incorrect format in \"FF0\"."},   // the source ends before a character followed by ">"
        {"FF0C = 002C", "Incorrect format in \"FF0C \"."},
    };
    ScratchDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        ErrorRecorder errors;
        uni_punc_mapping *pm = build_uni_punc_mapping(dir.write("punc.txt", std::string(c.line) + "\n").c_str());
        // A bad line is skipped, not fatal, so an empty mapping comes back rather than null.
        ASSERT_NE(pm, nullptr);
        EXPECT_EQ(pm->entry_count, 0);
        EXPECT_EQ(get_uni_punc_mapping_value(pm, 0xFF0C), 0u);
        EXPECT_EQ(errors.last(), c.error);
        rm_uni_punc_mapping(pm, 0);
    }
    ErrorRecorder errors;
    EXPECT_EQ(build_uni_punc_mapping("/nonexistent/punc.txt"), nullptr);
    EXPECT_EQ(errors.last(), "Unable to open /nonexistent/punc.txt.");
}

TEST(UniPuncMapping, FilesRoundTripAndMatchTheGoldenBytes)
{
    const std::string golden = qv_test::bytes_of_file(testdata("uni_punc_mapping_small.bin"));
    ASSERT_FALSE(golden.empty());
    uni_punc_mapping *pm = load_uni_punc_mapping(testdata("uni_punc_mapping_small.bin").c_str());
    ASSERT_NE(pm, nullptr);
    EXPECT_EQ(pm->entry_count, 2);
    EXPECT_EQ(get_uni_punc_mapping_value(pm, 0x3B), 0x2Cu);
    EXPECT_EQ(get_uni_punc_mapping_value(pm, 0x21), 0x2Eu);
    EXPECT_EQ(get_uni_punc_mapping_value(pm, 0xFF0C), 0u);
    // Writing back must reproduce the short table at its own size; a reader that padded it to
    // 70,000 entries would fail here. This compares the body, and the save below adds the header
    // to the comparison.
    EXPECT_EQ(written_bytes(pm, write_uni_punc_mapping), golden.substr(8));
    ScratchDir dir;
    const std::string path = dir.at("punc.bin");
    ASSERT_EQ(save_uni_punc_mapping(path.c_str(), pm), 1);
    EXPECT_EQ(qv_test::bytes_of_file(path), golden);
    rm_uni_punc_mapping(pm, 0);

    // A mapping built from text: the body is its count and its 70,000-entry table.
    uni_punc_mapping *built = build_uni_punc_mapping(dir.write("punc.txt", "FF0C=>002C\n").c_str());
    ASSERT_NE(built, nullptr);
    std::string table(4 * 70000, '\0');
    // 0xFF0C is 65292, so its entry starts at byte 261168 of the 280,000.
    table.replace(4 * 0xFF0C, 4, le32(0x2C));
    EXPECT_EQ(written_bytes(built, write_uni_punc_mapping), le32(5136678) + le32(1) + le32(70000) + table);
    rm_uni_punc_mapping(built, 0);
}

TEST(UniPuncMapping, ReadersReportTheirErrors)
{
    const std::string golden = qv_test::bytes_of_file(testdata("uni_punc_mapping_small.bin"));
    ASSERT_FALSE(golden.empty());
    ScratchDir dir;
    // The reverse of the case mapping test: an intact punctuation body behind a header with the
    // number of case mapping files.
    const std::string wrong = dir.write("wrong.bin", le32(1) + le32(442112) + golden.substr(8));
    {
        ErrorRecorder errors;
        EXPECT_EQ(load_uni_punc_mapping(wrong.c_str()), nullptr);
        EXPECT_EQ(errors.last(), "Incorrect file type in " + wrong + ".");
    }
    const std::string body = golden.substr(8);
    for (size_t length = 0; length < body.size(); length++) {
        SCOPED_TRACE(length);
        ErrorRecorder errors;
        FILE *stream = memory_stream(body.substr(0, length));
        EXPECT_EQ(read_uni_punc_mapping(stream), nullptr);
        fclose(stream);
        // The message depends on where the cut falls, so the test asks just for null and at least
        // one report.
        EXPECT_GE(errors.count(), 1u);
    }
}

TEST(UniPuncMapping, ImageMappedElsewhereReadsTheSame)
{
    ScratchDir dir;
    uni_punc_mapping *pm = build_uni_punc_mapping(dir.write("punc.txt", "FF0C=>002C\n2013=>002D\n").c_str());
    ASSERT_NE(pm, nullptr);
    // 16 header bytes, 32 for the single table and 280,000 for its entries make 280,048.
    EXPECT_EQ(mem_uni_punc_mapping(pm), 16 + 32 + 4 * 70000u);
    {
        mapped_image<uni_punc_mapping, decltype(&serialize_uni_punc_mapping), decltype(&mem_uni_punc_mapping)>
            image(pm, serialize_uni_punc_mapping, mem_uni_punc_mapping);
        uni_punc_mapping *mapped =
            offset_pointers_uni_punc_mapping(image.mapping->address, &image.extent);
        ASSERT_NE(mapped, nullptr);
        EXPECT_EQ(mapped->owner, -1);
        EXPECT_EQ(mapped->entry_count, 2);
        EXPECT_EQ(get_uni_punc_mapping_value(mapped, 0xFF0C), 0x2Cu);
        EXPECT_EQ(get_uni_punc_mapping_value(mapped, 0x2013), 0x2Du);
        // As with case mappings, removal by owner 0 leaves a mapped object usable, and removal by
        // -1 is the one that ends it.
        rm_uni_punc_mapping(mapped, 0);
        EXPECT_EQ(mapped->entry_count, 2) << "an ordinary owner leaves a mapped header alone";
        rm_uni_punc_mapping(mapped, -1);
    }
    FILE *stream = tmpfile();
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(serialize_to_file_uni_punc_mapping(stream, pm), mem_uni_punc_mapping(pm));
    {
        qv_test::ReadOnlyMapping mapping(stream);
        ASSERT_NE(mapping.address, nullptr);
        // The image starts at the beginning of this file, so the mapping's address is passed on
        // without an offset; the old base is null as for any image in a file.
        const image_extent extent = qv_test::extent_between(nullptr, mapping.address, mapping.length);
        uni_punc_mapping *mapped = offset_pointers_uni_punc_mapping(mapping.address, &extent);
        ASSERT_NE(mapped, nullptr);
        EXPECT_EQ(get_uni_punc_mapping_value(mapped, 0x2013), 0x2Du);
        rm_uni_punc_mapping(mapped, -1);
    }
    fclose(stream);
    rm_uni_punc_mapping(pm, 0);
}

TEST(UniPuncMapping, BuilderAndReaderSurviveEveryAllocationFailure)
{
    ScratchDir dir;
    const std::string text = dir.write("punc.txt", "FF0C=>002C\n2013=>002D\n");
    qv_test::run_fault_loop([&] { return build_uni_punc_mapping(text.c_str()); },
                            [](uni_punc_mapping *pm) {
                                // An attempt that succeeds must hold both entries, so a failure
                                // part way may not come back as a shorter mapping.
                                EXPECT_EQ(pm->entry_count, 2);
                                rm_uni_punc_mapping(pm, 0);
                            });
    const std::string path = testdata("uni_punc_mapping_small.bin");
    // Loading by path, rather than reading a body from memory, puts opening the file and checking
    // its header under allocation failure as well.
    qv_test::run_fault_loop([&] { return load_uni_punc_mapping(path.c_str()); },
                            [](uni_punc_mapping *pm) { rm_uni_punc_mapping(pm, 0); });
}
