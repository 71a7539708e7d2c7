// Script categories, the simplified/traditional sets, the UTF-8 script identification and the
// reference-counted life of the process-wide tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <unistd.h>

#include "qvcharlang/chlangid/unicode_script.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvtest/qv_test_support.h"

namespace {

// The size is passed along with the bytes, so a NUL inside the text reaches the identifier instead
// of ending the string here.
int32_t identify(const std::string &text)
{
    return find_utf8_lang_bytes_chlangid(text.data(), text.size(), nullptr);
}

std::string repeated(const std::string &piece, int times)
{
    std::string text;
    for (int i = 0; i < times; i++)
        text += piece;
    return text;
}

struct CategoryCase {
    uint32_t code_point;
    int32_t category;
};

TEST(UnicodeScript, CategoriesFollowTheFirstMatchingRow)
{
    // Neighbouring characters can fall in different categories: 0x4E2D is an ordinary Chinese
    // character (2) while 0x7684 is a frequent one (3). Cyrillic is split three ways, with 0x0410
    // in 40, 0x0456 in 41 and 0x04AE in 35, the category that 0x1820 also has. Code points from
    // 0x10000 up answer 0, which is also the answer for scripts without a row.
    static const CategoryCase kCases[] = {
        {0x0009, SCRIPT_IGNORED}, {0x0020, SCRIPT_IGNORED}, {'5', SCRIPT_IGNORED}, {'@', SCRIPT_IGNORED},
        {0x3000, SCRIPT_IGNORED}, {0x2014, SCRIPT_IGNORED}, {'A', SCRIPT_LATIN}, {'z', SCRIPT_LATIN},
        {0x0627, 1}, {0xFE70, 1}, {0x4E2D, 2}, {0x4E0A, 3}, {0x7684, 3}, {0x03B1, 4}, {0x05D0, 5},
        {0x3042, 6}, {0xFF81, 6}, {0xFFA0, 7}, {0xAC00, 7}, {0x0E01, 8}, {0x1EA0, 9},
        {0x0410, 40}, {0x0451, 40}, {0x04AE, 35}, {0x04E9, 35}, {0x0456, 41}, {0x0491, 41},
        {0x0500, 0}, {0x0402, 0}, {0x0531, 11}, {0x0905, 15}, {0x0E81, 28}, {0x1820, 35}, {0x16F0, 38},
        {0x0800, 39}, {0x00E9, 0}, {0xFFFE, 0}, {0xFFFF, 0}, {0x10000, 0},
    };
    for (const CategoryCase &c : kCases) {
        SCOPED_TRACE(c.code_point);
        EXPECT_EQ(character_type_langid(c.code_point), c.category);
    }
}

TEST(UnicodeScript, SimplifiedAndTraditionalCharactersAreTold)
{
    static const CategoryCase kCases[] = {
        {0x4E07, CHINESE_SIMPLIFIED_ONLY}, {0x842C, CHINESE_TRADITIONAL_ONLY}, {0x4E1A, CHINESE_SIMPLIFIED_ONLY},
        {0x696D, CHINESE_TRADITIONAL_ONLY}, {0x56FD, CHINESE_SIMPLIFIED_ONLY}, {0x570B, CHINESE_TRADITIONAL_ONLY},
        {0x8BF4, CHINESE_SIMPLIFIED_ONLY}, {0x8AAA, CHINESE_TRADITIONAL_ONLY}, {0x4E2D, CHINESE_BOTH},
        {'a', CHINESE_BOTH}, {0x3042, CHINESE_BOTH},
    };
    for (const CategoryCase &c : kCases) {
        SCOPED_TRACE(c.code_point);
        EXPECT_EQ(chinese_simplified_traditional_langid(c.code_point), c.category);
    }
    // Each array ends with 0, as no length is passed. The side with more exclusive characters
    // wins: here 0x4E07 and 0x4E1A stand against 0x842C, two to one, so the answer is 1. 0x4E2D
    // belongs to both sets and sways nothing, which leaves the balanced array at one each and the
    // answer at 0.
    const uint16_t simplified[] = {0x4E07, 0x4E1A, 0x842C, 0x4E2D, 0};
    const uint16_t traditional[] = {0x842C, 0x696D, 0x4E07, 0};
    const uint16_t balanced[] = {0x56FD, 0x570B, 0x4E2D, 0};
    EXPECT_EQ(test_traditional_or_simplified_ucs2_chinese(simplified), 1);
    EXPECT_EQ(test_traditional_or_simplified_ucs2_chinese(traditional), 2);
    EXPECT_EQ(test_traditional_or_simplified_ucs2_chinese(balanced), 0);
}

// The simplified and traditional sets as the Unihan variants give them (a character with a
// traditional variant other than itself is simplified, one with a simplified variant other
// than itself traditional, one that is both neither), read through bzcat; false when the
// file or the tool is missing.
bool unihan_sets(std::set<uint32_t> *simplified, std::set<uint32_t> *traditional)
{
    const char path[] = "/usr/share/unicode/Unihan_Variants.txt.bz2";
    if (access(path, R_OK) != 0 || system("command -v bzcat > /dev/null 2>&1") != 0)
        return false;
    FILE *lines = popen("bzcat /usr/share/unicode/Unihan_Variants.txt.bz2", "r");
    if (lines == nullptr)
        return false;
    char line[4096];
    while (fgets(line, sizeof line, lines) != nullptr) {
        unsigned source = 0;
        char kind[64];
        int used = 0;
        // The %n stores how many characters were consumed but is not counted in the result, so a
        // good line gives 2. The width 63 leaves room for the NUL in kind. Comment and blank lines
        // fail the match and are skipped, as are characters outside 0x4E00 to 0x9FA5.
        if (sscanf(line, "U+%x %63s %n", &source, kind, &used) != 2 || source < 0x4E00 || source > 0x9FA5)
            continue;
        const std::string name = kind;
        if (name != "kTraditionalVariant" && name != "kSimplifiedVariant")
            continue;
        bool other = false;
        // Walks through the code points listed after the kind; stepping by 2 moves past the "U+"
        // just found, so the search goes forward. For source 0x4E07 with the traditional variant
        // U+842C, other becomes true and 0x4E07 goes into the simplified set. A line that lists
        // only its own source changes nothing.
        for (const char *p = line + used; (p = strstr(p, "U+")) != nullptr; p += 2)
            other = other || strtoul(p + 2, nullptr, 16) != source;
        if (other)
            (name == "kTraditionalVariant" ? simplified : traditional)->insert(source);
    }
    pclose(lines);
    // The common characters are collected first and erased afterwards, because erasing from a set
    // while iterating over it would invalidate the iterator in use.
    std::set<uint32_t> both;
    for (uint32_t c : *simplified)
        if (traditional->count(c))
            both.insert(c);
    for (uint32_t c : both) {
        simplified->erase(c);
        traditional->erase(c);
    }
    return true;
}

TEST(UnicodeScript, SimplifiedAndTraditionalSetsAgreeWithTheUnihanVariants)
{
    std::set<uint32_t> simplified, traditional;
    if (!unihan_sets(&simplified, &traditional))
        GTEST_SKIP() << "Unihan variants (unicode-data) or bzcat missing";
    // Three known characters prove that the file was really parsed, apart from the comparison with
    // the built-in table.
    EXPECT_TRUE(simplified.count(0x4E07) && traditional.count(0x842C) && simplified.count(0x8BF4));
    ASSERT_EQ(init_character_type_langid(), 1);   // held across the lookups, as a model would
    uint32_t disagreeing = 0;
    // The whole table is compared, not just the range read from the file. A character in neither
    // set must answer CHINESE_BOTH, so a stray mark anywhere counts as a disagreement.
    for (uint32_t c = 0; c < UNICODE_SCRIPT_CODE_POINTS; c++) {
        const uint8_t want = simplified.count(c)    ? CHINESE_SIMPLIFIED_ONLY
                             : traditional.count(c) ? CHINESE_TRADITIONAL_ONLY
                                                    : CHINESE_BOTH;
        // The comparison adds 0 or 1, giving one total instead of a separate failure for each
        // character.
        disagreeing += chinese_simplified_traditional_langid(c) != want;
    }
    // The reference must be given back here, since the test of the tables' life starts by
    // requiring a count of 0.
    rm_character_type_langid();
    EXPECT_EQ(disagreeing, 0u) << "regenerate with scripts/chinese_variants_gen.py";
}

struct TextCase {
    const char *what;
    std::string text;
    int32_t language;
};

TEST(UnicodeScript, Utf8TextsAreIdentifiedByTheirScripts)
{
    // The shares matter as much as the scripts. In "few kana" one kana stands against 16 Chinese
    // characters, about 6 %, so the text stays Chinese, while the Japanese case has 2 against 9,
    // about 22 %. The accented letters of "arabic among other" count as other characters, and
    // their presence stops the Arabic answer that plain ASCII letters allow. The last text is 13
    // bytes long, with Russian letters after its NUL, and still names no language, since reading
    // ends at the NUL.
    const TextCase kCases[] = {
        {"russian", "Москва столица России, это большой город.", UTF8_LANG_RUSSIAN},
        // One Ukrainian letter among Russian ones names the text Ukrainian.
        {"ukrainian letter", "Москва столица России, это большой город і.", UTF8_LANG_UKRAINIAN},
        {"ukrainian only", "її є", UTF8_LANG_UKRAINIAN},
        // The Russian letters count for Mongolian once a Mongolian letter is seen.
        {"mongolian", "Монгол улсын нийслэл Улаанбаатар хот, Өвөрхангай аймаг", UTF8_LANG_MONGOLIAN},
        // Nine kanji, two kana: the kana pass 15 % of the Chinese characters.
        {"japanese", "日本語漢字学校先生です", UTF8_LANG_JAPANESE},
        {"few kana", repeated("中文", 8) + "で", UTF8_LANG_CHINESE},
        {"simplified", "万业国说中", UTF8_LANG_CHINESE_SIMPLIFIED},
        {"traditional", "萬業國說中", UTF8_LANG_CHINESE_TRADITIONAL},
        {"balanced", "万萬中", UTF8_LANG_CHINESE},
        {"neither", "中中中", UTF8_LANG_CHINESE},
        {"arabic", "مرحبا بالعالم", UTF8_LANG_ARABIC},
        // Arabic and ASCII letters only: Arabic however small its share.
        {"arabic among latin", "this text is written in english with one word مرحبا", UTF8_LANG_ARABIC},
        {"arabic among other", "été été été été été été été été été été مرحبا", UTF8_LANG_NONE},
        {"greek", "Καλημέρα κόσμε", UTF8_LANG_GREEK},
        {"few greek words", "This is an English text with the word λόγος in it", UTF8_LANG_NONE},
        {"hebrew", "שלום עולם", UTF8_LANG_HEBREW},
        {"thai", "สวัสดีครับ", UTF8_LANG_THAI},
        {"korean", "안녕하세요 세계", UTF8_LANG_KOREAN},
        // Thirty Chinese characters among a hundred counted: only ten frequent ones keep it.
        {"thin chinese", repeated("中", 30) + repeated("a", 70), UTF8_LANG_NONE},
        {"thin frequent chinese", repeated("中", 20) + repeated("的", 10) + repeated("a", 70), UTF8_LANG_CHINESE},
        {"english", "plain English words", UTF8_LANG_NONE},
        {"empty", "", UTF8_LANG_NONE},
        {"punctuation", " 123 ,.;!? -- ", UTF8_LANG_NONE},
        {"cut at the nul", std::string("abc\0Москва", 13), UTF8_LANG_NONE},
    };
    for (const TextCase &c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(identify(c.text), c.language);
    }
}

TEST(UnicodeScript, IdentificationReadsADynamicString)
{
    d_string *text = strdup_d_string("Москва столица");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(find_utf8_lang_chlangid(text, nullptr), UTF8_LANG_RUSSIAN);
    free_d_string(text);
    // A null string, or null bytes with a length that is not zero, must answer "no language"
    // without being read.
    EXPECT_EQ(find_utf8_lang_chlangid(nullptr, nullptr), UTF8_LANG_NONE);
    EXPECT_EQ(find_utf8_lang_bytes_chlangid(nullptr, 4, nullptr), UTF8_LANG_NONE);
}

TEST(UnicodeScript, PlacesAreCountedWithoutReset)
{
    // 'a', U+0B, the frequent 的, 中, 한, あ, Arabic alef, blank and digit (skipped).
    const uint16_t units[] = {'a', 0x0B, 0x7684, 0x4E2D, 0xD55C, 0x3042, 0x0627, ' ', '7', 0};
    d_ustring *text = init_d_ustring(16);
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(strcpy_d_ustring(text, units), 1);
    // The counters must start at 0 because the counting function adds to what they hold.
    int32_t arabic = 0, chinese = 0, frequent = 0, greek = 0, hebrew = 0, japanese = 0, korean = 0, thai = 0,
            vietnamese = 0, other = 0, total = 0;
    // Each pass counts seven characters: 'a' and U+0B as other, two Chinese of which one is also
    // frequent, and one each of Korean, Japanese and Arabic. The blank and the digit are left out
    // of the total. Two passes therefore give exactly double, 14 in all, and a function that
    // cleared its counters would give 7.
    for (int pass = 0; pass < 2; pass++)
        count_places_tmp(&arabic, &chinese, &frequent, &greek, &hebrew, &japanese, &korean, &thai, &vietnamese,
                         &other, &total, text);
    EXPECT_EQ(arabic, 2);
    EXPECT_EQ(chinese, 4);
    EXPECT_EQ(frequent, 2);
    EXPECT_EQ(korean, 2);
    EXPECT_EQ(japanese, 2);
    EXPECT_EQ(other, 4);
    EXPECT_EQ(total, 14);
    EXPECT_EQ(greek + hebrew + thai + vietnamese, 0);
    free_d_ustring(text);
}

TEST(UnicodeScript, TablesLiveFromTheFirstReferenceToTheLast)
{
    const uint32_t before = references_character_type_langid();
    // Every count below is absolute, so a reference left by another test has to stop this one at
    // once.
    ASSERT_EQ(before, 0u) << "another test kept a reference";
    EXPECT_EQ(built_character_type_langid(), 0);
    ASSERT_EQ(init_character_type_langid(), 1);
    ASSERT_EQ(init_character_type_langid(), 1);
    EXPECT_EQ(references_character_type_langid(), 2u);
    // Releasing one model leaves the tables to the other.
    rm_character_type_langid();
    EXPECT_EQ(built_character_type_langid(), 1);
    EXPECT_EQ(identify("Москва"), UTF8_LANG_RUSSIAN);
    EXPECT_EQ(references_character_type_langid(), 1u);
    rm_character_type_langid();
    EXPECT_EQ(built_character_type_langid(), 0);
    // A release without a reference neither frees a later holder's tables nor goes negative.
    rm_character_type_langid();
    // Taking and releasing once after the surplus release must bring the count from 0 to 1 and
    // back to 0, with the tables freed again.
    ASSERT_EQ(init_character_type_langid(), 1);
    rm_character_type_langid();
    EXPECT_EQ(references_character_type_langid(), 0u);
    EXPECT_EQ(built_character_type_langid(), 0);
    // A lookup without a model holds the tables for its own span only.
    EXPECT_EQ(identify("שלום"), UTF8_LANG_HEBREW);
    EXPECT_EQ(built_character_type_langid(), 0);
    // The Chinese table alone is kept until a reference's last release.
    ASSERT_EQ(init_chinese_simplified_traditional_table(), 1);
    // Taking a full reference on top of the Chinese table and dropping it frees that table too, so
    // the test ends with nothing built.
    ASSERT_EQ(init_character_type_langid(), 1);
    rm_character_type_langid();
    EXPECT_EQ(built_character_type_langid(), 0);
}

TEST(UnicodeScript, ARefusedAllocationTakesNoReferenceAndLeavesNoHalfTable)
{
    // The refused allocation moves one step further on each round, so every point at which
    // building the tables can run out of memory is tried. The loop has no upper bound; it ends
    // with the first round in which nothing was refused.
    for (uint64_t nth = 1;; nth++) {
        SCOPED_TRACE(nth);
        int taken = 0;
        bool failed = false;
        {
            // The inner block limits the refusals: they must be over before the identification
            // further down, which is expected to succeed.
            qv_test::FailNthAllocation failure(nth, qv_test::FailMode::nth_and_later);
            taken = init_character_type_langid();
            // Copied out because the failure object is gone once the block ends, while the loop
            // still needs the result to decide whether to go on.
            failed = failure.failed();
            if (failed) {
                EXPECT_EQ(taken, 0);
                EXPECT_EQ(references_character_type_langid(), 0u);
                EXPECT_EQ(built_character_type_langid(), 0);
                EXPECT_EQ(identify("Москва"), UTF8_LANG_NONE);   // every later call refused too: no answer, no crash
            }
        }
        // A reference that was taken is given back in the same round, or the zero counts expected
        // in a later round and after the loop would not hold.
        if (taken) {
            EXPECT_EQ(identify("Москва"), UTF8_LANG_RUSSIAN);
            rm_character_type_langid();
        }
        if (!failed)
            break;
    }
    EXPECT_EQ(references_character_type_langid(), 0u);
}

}  // namespace
