// Hangul syllables and jamo: decomposition and composition, the one-byte jamo code, the
// syllable record and the character change table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvcjk/korean/hangul.h"
#include "qvcjk/korean/k_char_change.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_diag.h"
#include "qvtest/qv_test_support.h"

using namespace qv_test;

namespace {

using units = std::u16string;

// The length comes from the record and not from a terminating zero, so a zero unit inside the text
// would show up in a comparison.
units units_of(const d_ustring *s)
{
    return units(reinterpret_cast<const char16_t *>(s->buff), s->length);
}

// The text through one of the string operations, checked to stay zero-terminated.
units converted(int (*operation)(d_ustring *, const uint16_t *), const units &text)
{
    d_ustring *out = init_d_ustring(1);
    EXPECT_EQ(operation(out, reinterpret_cast<const uint16_t *>(text.c_str())), 1);
    units result = units_of(out);
    // The length does not count the terminator, so the zero stands at buff[length].
    EXPECT_EQ(out->buff[out->length], 0);
    free_d_ustring(out);
    return result;
}

units decomposed(const units &text)
{
    return converted(decompose_str_korean, text);
}

units composed(const units &text)
{
    return converted(compose_str_korean, text);
}

// The diagnostics reported while it lives, in order; nothing reaches the real sink.
class DiagRecorder {
  public:
    // The sink in force is remembered here and put back by the destructor. Texts of an earlier
    // recorder are dropped, so each test starts from an empty list.
    DiagRecorder() : previous_(get_qv_diag_sink())
    {
        texts().clear();
        set_qv_diag_sink([](uint32_t kind, const char *text, size_t length) {
            // Only errors are recorded; diagnostics of other kinds are swallowed.
            if (kind == QV_DIAG_ERROR)
                texts().emplace_back(text, length);
        });
    }
    ~DiagRecorder() { set_qv_diag_sink(previous_); }
    // A copy would put the old sink back when it dies, while the first recorder is still in use.
    DiagRecorder(const DiagRecorder &) = delete;
    DiagRecorder &operator=(const DiagRecorder &) = delete;
    // The sink is a plain function pointer without room for an object, so the list is static and
    // shared by all recorders. Two alive at once would write to the same list.
    static std::vector<std::string> &texts()
    {
        static std::vector<std::string> recorded;
        return recorded;
    }

  private:
    qv_diag_sink previous_;
};

// Holds the two tables together, from jamo to byte and from byte to jamo, since they are created
// and freed in one call.
struct jamo_maps {
    uint8_t *to_byte = nullptr;
    uint16_t *to_jamo = nullptr;
    jamo_maps() { EXPECT_EQ(create_jamo_to_byte_map(&to_byte, &to_jamo), 1); }
    ~jamo_maps() { free_jamo_to_byte_map(to_byte, to_jamo); }
};

}  // namespace

// Each syllable is taken through the character functions and the string functions, which must
// agree. The character form reports a missing trailing consonant as 0, and the string form then
// writes two units instead of three.
TEST(Hangul, EverySyllableDecomposesAndComposesBack)
{
    units all;
    for (uint32_t s = 0; s < HANGUL_SYLLABLE_COUNT; s++) {
        const auto unit = static_cast<uint16_t>(HANGUL_SYLLABLE_BASE + s);
        uint16_t leading = 0, vowel = 0, trailing = 0;
        ASSERT_EQ(decompose_character_korean(&leading, &vowel, &trailing, unit), 1) << s;
        ASSERT_EQ(compose_character_korean(leading, vowel, trailing), unit) << s;
        const units jamo = decomposed(units(1, static_cast<char16_t>(unit)));
        ASSERT_EQ(jamo.size(), trailing != 0 ? 3u : 2u) << s;
        ASSERT_EQ(composed(jamo), units(1, static_cast<char16_t>(unit))) << s;
        all.push_back(static_cast<char16_t>(unit));
    }
    // The joined text tests the borders: after a syllable that ends in a vowel, the next leading
    // consonant must start a new syllable. Leading and trailing consonants have different code
    // points, so this is never ambiguous.
    EXPECT_EQ(composed(decomposed(all)), all);
}

TEST(Hangul, DecomposesTheFirstAndLastSyllableAndLeavesOtherUnits)
{
    EXPECT_EQ(decomposed(u"\uAC00"), units(u"\u1100\u1161"));
    EXPECT_EQ(decomposed(u"\uD7A3"), units(u"\u1112\u1175\u11C2"));
    // U+D55C lies 10588 after U+AC00. That is 18 * 588 + 0 * 28 + 4, so leading 0x1100 + 18, vowel
    // 0x1161 and trailing 0x11A7 + 4. The units just below and just above the syllable block are
    // copied.
    EXPECT_EQ(decomposed(u"a\uD55C1\uABFF\uD7A4"), units(u"a\u1112\u1161\u11AB1\uABFF\uD7A4"));
    for (const uint16_t unit : {0xABFF, 0xD7A4, 0x1100, 0x41}) {
        uint16_t leading = 7, vowel = 7, trailing = 7;
        EXPECT_EQ(decompose_character_korean(&leading, &vowel, &trailing, unit), 0);
        // Each output starts at 7, so a sum of 21 shows that a refused unit writes none of them.
        EXPECT_EQ(leading + vowel + trailing, 21) << "outputs untouched";
    }
}

TEST(Hangul, ComposesOnlyALeadingConsonantFollowedByAVowel)
{
    struct compose_case {
        const char16_t *text;
        const char16_t *want;
    };
    // In the case of two syllables the second U+1100 closes the first one as U+AC00, and U+11A8
    // then makes the second U+AC01, one past it.
    const compose_case cases[] = {
        {u"\u1100\u0041", u"\u1100\u0041"},             // leading then a non-vowel: both copied
        {u"\u1161", u"\u1161"},                         // a lone vowel
        {u"\u1100", u"\u1100"},                         // a leading consonant at the end
        {u"\u11A8\u1161", u"\u11A8\u1161"},             // a trailing consonant cannot lead
        {u"\u1100\u1161\u11A7", u"\uAC00"},             // the explicit "no trailing" is consumed
        {u"\u1100\u1161\u11C3", u"\uAC00\u11C3"},       // past the modern trailing consonants
        {u"\u1100\u1161\u1100\u1161\u11A8", u"\uAC00\uAC01"},
        {u"\u1113\u1161", u"\u1113\u1161"},             // an old leading consonant
        {u"", u""},
    };
    for (const compose_case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(units(c.text)));
        EXPECT_EQ(composed(c.text), units(c.want));
    }
}

TEST(Hangul, BoundedFormsStopAtTheirCount)
{
    const units jamo = u"\u1100\u1161\u11A8\u1102";
    d_ustring *out = init_d_ustring(1);
    // The text goes on after the count with a consonant that would fit, so reading one unit too
    // many would give U+AC01.
    ASSERT_EQ(compose_n_str_korean(out, reinterpret_cast<const uint16_t *>(jamo.data()), 2), 1);
    EXPECT_EQ(units_of(out), units(u"\uAC00")) << "the trailing consonant lies past the count";
    const units text = u"\uAC01\uAC01";
    // The same output still holds the composed syllable, so an exact match also shows that the
    // operation replaces its content and does not append to it.
    ASSERT_EQ(decompose_n_str_korean(out, reinterpret_cast<const uint16_t *>(text.data()), 1), 1);
    EXPECT_EQ(units_of(out), units(u"\u1100\u1161\u11A8"));
    // A count of 0 must empty the output and terminate it, although it held three units before.
    ASSERT_EQ(decompose_n_str_korean(out, reinterpret_cast<const uint16_t *>(text.data()), 0), 1);
    EXPECT_EQ(out->length, 0u);
    EXPECT_EQ(out->buff[0], 0);
    free_d_ustring(out);
}

TEST(JamoCode, EveryCodedByteDecodesToAJamoThatEncodesBack)
{
    jamo_maps maps;
    for (uint32_t byte = 1; byte <= 253; byte++) {
        // Bytes 10, 44 and 48 to 57 are newline, comma and the digits, which stand for themselves,
        // and 13 codes nothing. That leaves 253 - 13 = 240 bytes for jamo.
        if (byte == 10 || byte == 13 || byte == 44 || (byte >= 48 && byte <= 57))
            continue;
        const uint16_t jamo = maps.to_jamo[byte];
        ASSERT_TRUE(jamo >= 0x1100 && jamo <= 0x11F9) << byte;
        EXPECT_EQ(maps.to_byte[jamo], byte);
    }
    // A zero in the table means "no character" and ends a decoding, so these bytes must not map to
    // anything.
    for (const uint32_t byte : {0u, 13u, 254u, 255u})
        EXPECT_EQ(maps.to_jamo[byte], 0) << byte;
    for (const uint16_t kept : {10, 44, 48, 53, 57}) {
        EXPECT_EQ(maps.to_byte[kept], kept);
        EXPECT_EQ(maps.to_jamo[kept], kept);
    }
}

TEST(JamoCode, AssignsTheRangesInOrderAndNothingElse)
{
    jamo_maps maps;
    // The codes run upwards and step over the reserved bytes: U+1108 is 9 and U+1109 is 11, U+1129
    // is 43 and U+112A is 45, U+112C is 47 and U+112D is 58. U+110B stands outside the order with
    // 253, and U+110C goes on at 14.
    const struct {
        uint16_t jamo;
        uint8_t byte;
    } cases[] = {
        {0x1100, 1},   {0x1108, 9},   {0x1109, 11},  {0x110A, 12},  {0x110B, 253}, {0x110C, 14},
        {0x1129, 43},  {0x112A, 45},  {0x112C, 47},  {0x112D, 58},  {0x1159, 102}, {0x115F, 103},
        {0x11A2, 170}, {0x11A8, 171}, {0x11F9, 252},
    };
    for (const auto &c : cases)
        EXPECT_EQ(maps.to_byte[c.jamo], c.byte) << std::hex << c.jamo;
    // The whole table is swept, so a stray code outside the listed ranges would raise the count
    // even if each sampled entry were right.
    uint32_t coded = 0;
    for (uint32_t unit = 0; unit < JAMO_TO_BYTE_SIZE; unit++) {
        if (maps.to_byte[unit] != 0) {
            coded++;
            EXPECT_EQ(maps.to_jamo[maps.to_byte[unit]], unit) << "the tables are inverses";
        }
    }
    EXPECT_EQ(coded, 240u + 12u) << "240 jamo, newline, comma and ten digits";
    // These lie in the gaps between the coded ranges or just past them, together with the carriage
    // return and a whole syllable, which has to be decomposed before it can be coded.
    for (const uint16_t uncoded : {0x115A, 0x115E, 0x11A3, 0x11A7, 0x11FA, 0x000D, 0xAC00})
        EXPECT_EQ(maps.to_byte[uncoded], 0) << std::hex << uncoded;
}

TEST(JamoCode, WordsSurviveTheByteCodeAndStopAtAnUncodedUnit)
{
    jamo_maps maps;
    // Two of the syllables have the silent leading consonant U+110B, coded as 253, so the text
    // also passes through a byte that is negative where char is signed.
    const units word = decomposed(u"\uD55C\uAD6D\uC5B4,12\n\uC544");   // silent leadings too
    d_string *bytes = init_d_string(1);
    d_ustring *back = init_d_ustring(1);
    ASSERT_EQ(simplify_onebyte_korean(bytes, reinterpret_cast<const uint16_t *>(word.c_str()), maps.to_byte), 1);
    // Each unit becomes exactly one byte, so the two lengths are equal.
    EXPECT_EQ(bytes->length, word.size());
    EXPECT_EQ(std::string(bytes->buff).find('\r'), std::string::npos);
    ASSERT_EQ(convert_byte2korean(back, bytes->buff, maps.to_jamo), 1);
    EXPECT_EQ(units_of(back), word);

    // 'A' has no code, so the conversion stops there, keeps what it has and still returns 1; the
    // U+1100 after it is lost. U+1161 is two past U+115F, which has code 103, hence 105 or 0x69.
    const units mixed = u"\u1100\u1161A\u1100";
    ASSERT_EQ(simplify_onebyte_korean(bytes, reinterpret_cast<const uint16_t *>(mixed.c_str()), maps.to_byte), 1);
    EXPECT_EQ(std::string(bytes->buff, bytes->length), std::string("\x01\x69"));
    // Byte 0x0D decodes to nothing and ends the text in this direction too, while the bounded form
    // below stops by its count with a valid byte still following.
    ASSERT_EQ(convert_byte2korean(back, "\x01\x0D\x01", maps.to_jamo), 1);
    EXPECT_EQ(units_of(back), units(u"\u1100"));
    ASSERT_EQ(convert_n_byte2korean(back, "\x01\x69\x01", 2, maps.to_jamo), 1);
    EXPECT_EQ(units_of(back), units(u"\u1100\u1161"));
    free_d_string(bytes);
    free_d_ustring(back);
}

TEST(Syllable, SetCodeDerivesTheJamo)
{
    // The code is stored in every case, also when the result is 0. A compatibility vowel sets its
    // field but returns 0; a consonant returns 1 and fills leading and trailing where both forms
    // exist. A field that does not apply keeps its old value, seen here as 1. A syllable without a
    // final consonant gets trailing 0x11A7, not 0.
    const struct {
        uint16_t unit;
        int result;
        syllable want;   // from a record whose jamo fields all start at 1
    } cases[] = {
        {0xAC00, 1, {0xAC00, 0x1100, 0x1161, 0x11A7}},
        {0xD7A3, 1, {0xD7A3, 0x1112, 0x1175, 0x11C2}},
        {0x314F, 0, {0x314F, 1, 0x1161, 1}},        // compatibility vowel: the vowel only
        {0x3163, 0, {0x3163, 1, 0x1175, 1}},
        {0x3131, 1, {0x3131, 0x1100, 1, 0x11A8}},
        {0x3138, 1, {0x3138, 0x1104, 1, 1}},        // a double that cannot end a syllable
        {0x3147, 1, {0x3147, 0x110B, 1, 0x11BC}},
        {0x314E, 1, {0x314E, 0x1112, 1, 0x11C2}},
        {0x3133, 0, {0x3133, 1, 1, 1}},             // clusters set nothing
        {0x3144, 0, {0x3144, 1, 1, 1}},
        {0x0041, 0, {0x0041, 1, 1, 1}},
    };
    syllable *record = init_syllable();
    ASSERT_NE(record, nullptr);
    // The fields are unsigned and are added as int, so the sum is 0 only if each one is 0.
    EXPECT_EQ(record->code + record->leading + record->vowel + record->trailing, 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.unit);
        *record = {0, 1, 1, 1};
        EXPECT_EQ(syllable_set_code(record, c.unit), c.result);
        EXPECT_EQ(record->code, c.want.code);
        EXPECT_EQ(record->leading, c.want.leading);
        EXPECT_EQ(record->vowel, c.want.vowel);
        EXPECT_EQ(record->trailing, c.want.trailing);
    }
    syllable_free(record);
}

TEST(Syllable, SettersRecomposeOnlyWhenEveryJamoIsInRange)
{
    syllable record{};
    ASSERT_EQ(syllable_set_code(&record, 0xD55C), 1);            // han: h a n
    // 0x11A7 is the explicit value for "no trailing consonant". U+D55C has trailing number 4, so
    // dropping it gives U+D55C - 4 = U+D558.
    EXPECT_EQ(syllable_set_trailing(&record, 0x11A7), 1);        // drops the final consonant
    EXPECT_EQ(record.code, 0xD558);
    EXPECT_EQ(syllable_is_end_vowel(&record), 1);
    EXPECT_EQ(syllable_set_leading(&record, 0x1100), 1);
    EXPECT_EQ(record.code, 0xAC00);
    // U+1176 is one past the last modern vowel. The setter returns 0 and the code stays at the
    // last syllable that could be composed.
    EXPECT_EQ(syllable_set_vowel(&record, 0x1176), 0) << "an old vowel";
    EXPECT_EQ(record.code, 0xAC00);
    EXPECT_EQ(syllable_set_vowel(&record, 0x1175), 1);
    EXPECT_EQ(syllable_set_trailing(&record, 0x11C2), 1);
    // Vowel number 20 adds 20 * 28 = 560 to U+AC00, which is U+AE30, and the last trailing
    // consonant adds 27.
    EXPECT_EQ(record.code, 0xAE30 + 27);

    syllable consonant{};
    ASSERT_EQ(syllable_set_code(&consonant, 0x3131), 1);
    // The compatibility consonant left both leading and trailing set and just the vowel missing,
    // so this one call completes the syllable.
    EXPECT_EQ(syllable_set_vowel(&consonant, 0x1161), 1) << "g + a, trailing g";
    EXPECT_EQ(consonant.code, 0xAC01);
}

TEST(Syllable, CombinesVowelPairsIntoTheirCompound)
{
    syllable record{};
    ASSERT_EQ(syllable_set_code(&record, 0xBCF4), 1);   // vowel U+1169
    // U+1169 and U+1161 join to U+116A, the next vowel in the order, so the code grows by 28 from
    // U+BCF4 to U+BD10.
    EXPECT_EQ(syllable_combine_vowels(&record, 0x1161), 1);
    EXPECT_EQ(record.vowel, 0x116A);
    EXPECT_EQ(record.code, 0xBD10);

    // A vowel joined with itself counts as success although nothing changes. A pair without a
    // compound returns 0 and leaves both the vowel and the code alone.
    const struct {
        uint16_t vowel, second, want;
        int result;
    } cases[] = {
        {0x1169, 0x1175, 0x116C, 1}, {0x116E, 0x1165, 0x116F, 1}, {0x116E, 0x1166, 0x1170, 1},
        {0x116E, 0x1175, 0x1171, 1}, {0x1173, 0x1175, 0x1174, 1}, {0x1161, 0x1161, 0x1161, 1},
        {0x1161, 0x1175, 0x1161, 0}, {0x1169, 0x1165, 0x1169, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.second);
        syllable s{};
        // This one code sets leading U+110B and trailing U+11BC, so setting the vowel next gives a
        // full syllable to start from.
        syllable_set_code(&s, 0x3147);   // silent leading, trailing ng
        syllable_set_vowel(&s, c.vowel);
        const uint16_t before = s.code;
        EXPECT_EQ(syllable_combine_vowels(&s, c.second), c.result);
        EXPECT_EQ(s.vowel, c.want);
        // When the vowel changed, the code must be the syllable composed anew with the same outer
        // consonants; otherwise it must be the one from before the call.
        EXPECT_EQ(s.code, c.want != c.vowel ? compose_character_korean(0x110B, c.want, 0x11BC) : before);
    }
}

TEST(Syllable, ClassifiesItsJamo)
{
    struct classify_case {
        uint16_t code;
        int jamo_vowel, jamo_consonant, end_vowel, end_consonant, start_vowel, ao_vowel;
    };
    // A lone vowel counts as starting with a vowel but not as ending in one, while a lone
    // consonant does count as ending in a consonant. The compound vowel of U+BD10 still belongs to
    // the a/o group, the one of U+C6B0 does not.
    const classify_case cases[] = {
        {0xAC00, 0, 0, 1, 0, 0, 1},   // ga
        {0xC544, 0, 0, 1, 0, 1, 1},   // a: silent leading
        {0xD55C, 0, 0, 0, 1, 0, 1},   // han
        {0xBD10, 0, 0, 1, 0, 0, 1},   // bwa: vowel U+116A
        {0xC6B0, 0, 0, 1, 0, 1, 0},   // u
        {0x314F, 1, 0, 0, 0, 1, 1},   // compatibility a
        {0x3131, 0, 1, 0, 1, 0, 0},   // compatibility g: leading and trailing g
    };
    for (const classify_case &c : cases) {
        SCOPED_TRACE(c.code);
        syllable s{};
        syllable_set_code(&s, c.code);
        EXPECT_EQ(syllable_is_jamo_vowel(&s), c.jamo_vowel);
        EXPECT_EQ(syllable_is_jamo_consonant(&s), c.jamo_consonant);
        EXPECT_EQ(syllable_is_end_vowel(&s), c.end_vowel);
        EXPECT_EQ(syllable_is_end_consonant(&s), c.end_consonant);
        EXPECT_EQ(syllable_is_start_vowel(&s), c.start_vowel);
        EXPECT_EQ(syllable_has_ao_vowel(&s), c.ao_vowel);
    }
}

namespace {

k_char_change_tab *table_of(const std::string &text)
{
    FILE *file = stream_of(text);
    k_char_change_tab *table = read_k_char_change_tab(file);
    // The stream is closed before the table is used, so the table must not depend on it.
    fclose(file);
    return table;
}

std::string changed(const std::string &line, const k_char_change_tab *table)
{
    // The line is passed with its length, and the output is compared by length as well.
    d_string *out = init_d_string(1);
    EXPECT_EQ(k_char_change_line(out, line.data(), line.size(), table), 1);
    std::string result(out->buff, out->length);
    free_d_string(out);
    return result;
}

}  // namespace

TEST(CharChange, RewritesAGrowingPrefixOfTwoByteCharacters)
{
    // Two-byte characters AA BB CC ...: AA becomes X, X then BB becomes YZ, Q0 drops its '0'.
    k_char_change_tab *table = table_of("AA,x X\nXBB,whatever YZ\nQQ,0 Q0R\nLLLL, 123456789A\n");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->count, 4u);
    // A lookup takes the output so far plus the next two-byte character. "AABBCC" goes AA to X,
    // then XBB to YZ, and YZCC is no key, so it stays. In "BBAA" the keys tried are BB and BBAA,
    // never AA alone. In the table, what stands between the comma and the blank is ignored.
    const struct {
        const char *line, *want;
    } cases[] = {
        {"A", "A"},                      // one byte: printed unchanged
        {"AA", "X"},                     // the key's replacement in its place
        {"AAB", "XB"},                   // half a character after it: kept, not looked up
        {"AABBCC", "YZCC"},              // the replacement and the next character form a key
        {"BBAA", "BBAA"},                // only the output so far is a key
        {"QQ", "QR"},                    // '0' bytes of a record write nothing
        {"LLLL", "123456789A"},         // a full 10-byte record
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(changed(c.line, table), c.want);
    }
    rm_k_char_change_tab(table);
}

TEST(CharChange, LooksAtTheFirstFiveCharactersOnly)
{
    // Each step rewrites the output to one byte "n", which with the next "xx" is the key again.
    k_char_change_tab *table = table_of("xx, n\nnxx, n\n");
    ASSERT_NE(table, nullptr);
    // The first five characters shrink to "n" step by step. The sixth is copied behind it without
    // a lookup, although "nxx" is a key; the line of exactly five below ends as "n".
    EXPECT_EQ(changed("xxxxxxxxxxxx", table), "nxx");
    EXPECT_EQ(changed("xxxxxxxxxx", table), "n");
    rm_k_char_change_tab(table);
}

TEST(CharChange, PrintsEachLineOnTheConsole)
{
    // The carriage return before the newline must not become part of the replacement, or "X\r"
    // would be printed.
    k_char_change_tab *table = table_of("AA, X\r\n");
    ASSERT_NE(table, nullptr);
    const std::string printed = bytes_written_by([&](FILE *console) {
        EXPECT_EQ(k_char_change("AAB\nA\n\nCCAA", table, console), 1);
    });
    // Every line is changed on its own, the empty one included, and the last gets a newline that
    // the input did not have. "CCAA" stays, because AA is not at its start.
    EXPECT_EQ(printed, "XB\nA\n\nCCAA\n");
    for (uint64_t call = 1; call <= 4; call++) {
        SCOPED_TRACE(call);
        // Whichever of the first four calls on the stream fails, the function has to return 0 and
        // not report a partly printed text as done.
        FailingStream console(StreamFault{.fail_call = call});
        EXPECT_EQ(k_char_change("AAB\nA\n\nCCAA", table, console.file()), 0);
    }
    rm_k_char_change_tab(table);
}

TEST(CharChange, RefusesMalformedLinesNamingThem)
{
    DiagRecorder diag;
    k_char_change_tab *table =
        table_of(",x Y\nAA, 12345678901\nBB\nCC,nospace\n\nDD, 123456789A\nEE, ok");
    ASSERT_NE(table, nullptr);
    // The first line has an empty key and is reported without a number. The second has 11 bytes of
    // replacement, the third no comma and the fourth no blank after the comma. The empty fifth
    // line is passed over without a message, and reading goes on after each bad line.
    const std::vector<std::string> want = {
        "invalid format in the table\n",
        "replacement longer than 10 bytes at line 2\n",
        "invalid format in the table at line 3\n",
        "invalid format in the table at line 4\n",
    };
    EXPECT_EQ(DiagRecorder::texts(), want);
    EXPECT_EQ(table->count, 2u) << "the good lines, the last one without newline among them";
    // The key of the refused line was not stored, so its text comes through unchanged.
    EXPECT_EQ(changed("AA", table), "AA");
    EXPECT_EQ(changed("DD", table), "123456789A");
    EXPECT_EQ(changed("EE", table), "ok");
    rm_k_char_change_tab(table);
}

TEST(CharChange, ReadsPipesAndReportsWhatCannotBeRead)
{
    // A pipe cannot be rewound or measured, so the table must be readable in one forward pass.
    FILE *pipe = pipe_of(std::string("AA, X\n"));
    k_char_change_tab *table = read_k_char_change_tab(pipe);
    fclose(pipe);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(changed("AA", table), "X");
    rm_k_char_change_tab(table);

    DiagRecorder diag;
    // A complete good line arrives before the read error. The table is refused as a whole, so a
    // caller never works with a part of it.
    FILE *broken = stream_failing_after("AA, X\n");
    EXPECT_EQ(read_k_char_change_tab(broken), nullptr);
    fclose(broken);
    EXPECT_EQ(load_k_char_change_tab("/nonexistent/k_change.txt"), nullptr);
    const std::vector<std::string> want = {"Unable to read the change table\n",
                                           "Unable to open /nonexistent/k_change.txt.\n"};
    EXPECT_EQ(DiagRecorder::texts(), want);
}

TEST(CharChange, SurvivesEveryFailedAllocation)
{
    const std::string text = "AA, X\nXBB, YZ\n";
    ErrorRecorder errors;   // the key pool's own report of a refused block
    // The first function builds a table, the second releases one that was built. The text has two
    // entries, so a refusal can also strike when one entry is already stored.
    run_fault_loop([&] { return table_of(text); }, [](k_char_change_tab *table) { rm_k_char_change_tab(table); });
}
