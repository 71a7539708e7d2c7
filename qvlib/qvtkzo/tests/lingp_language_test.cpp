// Tests of lingp_language, the fixed numbering of languages.
#include "qvtkzo/lingp_language.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "qvstd/d_string.h"

namespace {

// Copies the name before the string is freed; a null result becomes a visible text, so that
// comparisons fail readably instead of crashing.
std::string name_of(uint32_t id)
{
    d_string *out = init_d_string(4);
    const char *name = id_to_str_lingp_language(out, id);
    std::string result = name == nullptr ? "<null>" : name;
    free_d_string(out);
    return result;
}

// Folds only A to Z by arithmetic, independent of the locale, as the lookup is expected to do.
std::string lower(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
}

struct spelling_case {
    const char *text;
    uint32_t id;
};

// Text that matches no spelling gives 0. One trailing space is accepted after a name, but two
// spaces or a leading one are not.
TEST(LingpLanguage, SpellingsGiveTheirNumbers)
{
    // Numbers are not unique to a language: 131 is reached from UIGHUR and from KOI8U_UKRAINIAN,
    // and 141 from YORUBA and from ISO8859-5_RUSSIAN. A plain YI is read as the code of 140, while
    // UTF8_YI gives 302.
    const spelling_case cases[] = {
        {"english", 2}, {"English", 2}, {"EN", 2}, {"UTF8_ENGLISH", 152}, {"english-utf8", 152},
        {"utf8_English", 152}, {"", 0}, {"XX", 0}, {"xx", 0}, {"LINGP_UNKNOWN_LANGUAGE", 0},
        {"ga", 67}, {"OGHAM", 149}, {"YI", 140}, {"yi", 140}, {"ii", 147}, {"UIGHUR", 131}, {"ug", 131},
        {"UTF8_UIGHUR", 281}, {"YORUBA", 141}, {"UTF8_YORUBA", 291}, {"ZULU-UTF8", 292},
        {"CHINESE ", 16}, {"CHINESE  ", 0}, {" CHINESE", 0}, {"zh", 16},
        {"KOI8U_UKRAINIAN", 131}, {"ukrainian-koi8u", 131}, {"ISO8859-5_RUSSIAN", 141},
        {"RUSSIAN-ISO8859-5", 141}, {"KOI8R_RUSSIAN", 142}, {"RUSSIAN-KOI8R", 142},
        {"ISO8859-5_UKRAINIAN", 147}, {"UKRAINIAN-ISO8859-5", 147}, {"UKRAINIAN", 132}, {"uk", 132},
        {"UTF8_UKRAINIAN", 282}, {"UTF8_RUSSIAN", 165},
        {"???", 55}, {"GALLA", 55}, {"MANXGAELIC", 85}, {"RHAETO_ROMANCE", 98},
        {"rw", 72}, {"RUANDA", 99}, {"rn", 74}, {"RUNDI", 100}, {"vls", 52}, {"hbs", 106},
        {"tg", 119}, {"tt", 121}, {"tk", 129}, {"sam", 150}, {"SAMARITAN", 150},
        {"UTF8_SAMARITAN", 306}, {"samaritan-UTF8", 306}, {"UTF8_YI", 302}, {"YI-UTF8", 302},
        {"UTF8_YIDDISH", 290}, {"UTF8_SYRIAC", 296}, {"UTF8_THAANA", 297}, {"UTF8_PHILIPPINE", 301},
        {"UTF8_CHEROKEE", 303}, {"UTF8_OGHAM", 304}, {"syr", 143}, {"div", 144}, {"phi", 146}, {"chr", 148},
        // Only names take the UTF-8 forms, and only the languages that have one.
        {"UTF8_en", 0}, {"UTF8_", 0}, {"-UTF8", 0}, {"UTF8_-UTF8", 0}, {"UTF8_CYRILLIC", 0},
        {"UTF8_LIMBU", 0}, {"UTF8_MANXGAELIC", 235}, {"UTF8_ENGLISH-UTF8", 0}, {"ENGLISH-UTF8 ", 0},
        {"UTF-8_ENGLISH", 0}, {"ENGLISHX", 0}, {"ENGLIS", 0}, {"e", 0},
        // Only ASCII letters fold, whatever the locale.
        {"\xC9NGLISH", 0}, {"ENGL\xC9SH", 0},
    };
    for (const spelling_case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(language_str_to_id(c.text), c.id);
    }
    // A null text gives 0, the same as an unknown spelling.
    EXPECT_EQ(language_str_to_id(nullptr), 0u);
}

struct read_back_case {
    uint32_t id;
    const char *name;
    const char *code;
};

// Reading back loses the encoding: 131, 147 and 282 all give UKRAINIAN. Numbers with no language,
// such as 0, 145 and 298, give the unknown name and the code xx.
TEST(LingpLanguage, NumbersReadBackAsNameAndCode)
{
    // The code xx alone does not mean an unknown number, since 295, 299, 300 and 305 have names
    // but share that code.
    const read_back_case cases[] = {
        {2, "ENGLISH", "en"}, {149, "OGHAM", "ga"}, {147, "UKRAINIAN", "uk"}, {131, "UKRAINIAN", "uk"},
        {141, "RUSSIAN", "ru"}, {142, "RUSSIAN", "ru"}, {281, "UIGHUR", "ug"}, {291, "YORUBA", "yo"},
        {292, "ZULU", "zu"}, {282, "UKRAINIAN", "uk"}, {152, "ENGLISH", "en"}, {249, "RUANDA", "rw"},
        {235, "MANXGAELIC", "???"}, {205, "GALLA", "???"},
        {150, "SAMARITAN", "sam"}, {119, "TAJIK", "tg"}, {121, "TATAR", "tt"}, {129, "TURKMEN", "tk"},
        {293, "CHINESE (SIMPLIFIED)", "zh"}, {294, "CHINESE (TRADITIONAL)", "zh"}, {295, "CYRILLIC", "xx"},
        {296, "SYRIAC", "syr"}, {297, "THAANA", "div"}, {299, "LIMBU", "xx"}, {300, "TAI LE", "xx"},
        {301, "PHILIPPINE", "phi"}, {302, "YI", "ii"}, {303, "CHEROKEE", "chr"}, {304, "OGHAM", "ga"},
        {305, "OLD GERMANIC(RUNIC)", "xx"}, {306, "SAMARITAN", "sam"},
        {0, "LINGP_UNKNOWN_LANGUAGE", "xx"}, {1, "LINGP_UNKNOWN_LANGUAGE", "xx"},
        {145, "LINGP_UNKNOWN_LANGUAGE", "xx"}, {151, "LINGP_UNKNOWN_LANGUAGE", "xx"},
        {298, "LINGP_UNKNOWN_LANGUAGE", "xx"}, {307, "LINGP_UNKNOWN_LANGUAGE", "xx"},
        {400, "LINGP_UNKNOWN_LANGUAGE", "xx"}, {UINT32_MAX, "LINGP_UNKNOWN_LANGUAGE", "xx"},
    };
    for (const read_back_case &c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(name_of(c.id), c.name);
        EXPECT_STREQ(id_to_str_iso_lingp_language(c.id), c.code);
        d_string *out = init_d_string(1);
        EXPECT_STREQ(id_to_iso_lingp_language(out, c.id), c.code);
        free_d_string(out);
        // Filled with a non-zero byte so that the terminator has to come from the call. Four bytes
        // hold the longest code, three letters, and its zero.
        char buffer[4] = {'#', '#', '#', '#'};
        EXPECT_EQ(id_to_iso_str_lingp_language(buffer, c.id), buffer);
        EXPECT_STREQ(buffer, c.code);
    }
    // With no destination, all three writers return null even for a known number.
    EXPECT_EQ(id_to_str_lingp_language(nullptr, 2), nullptr);
    EXPECT_EQ(id_to_iso_lingp_language(nullptr, 2), nullptr);
    EXPECT_EQ(id_to_iso_str_lingp_language(nullptr, 2), nullptr);
}

// The numbers whose name reads back as another language's.
bool reads_back_shared(uint32_t id)
{
    // For these the round trip ends elsewhere: UIGHUR gives 131, but 131 reads back as UKRAINIAN,
    // and that name gives 132.
    return id == 131 || id == 141 || id == 142 || id == 147;
}
bool code_not_accepted(uint32_t id)
{
    // The code of these numbers leads to another language or to none, so only the name is checked.
    // For example, 149 reads back as ga, which gives 67, and 99 is RUANDA while rw gives 72.
    return id == 85 || id == 98 || id == 99 || id == 100 || id == 149;
}
bool unused(uint32_t id)
{
    // Judged by the name, because the code xx also belongs to named languages such as CYRILLIC.
    return name_of(id) == "LINGP_UNKNOWN_LANGUAGE";
}

// Every name and code of the table reaches its own number, in any case, and every UTF-8
// language its number through both spellings.
TEST(LingpLanguage, EveryNameCodeAndUtf8SpellingFindsItsNumber)
{
    // Collects the numbers that were really checked. The loop skips unnamed ones, so without the
    // count afterwards a name lost from the table would go unnoticed.
    std::set<uint32_t> found;
    for (uint32_t id = 1; id <= 150; id++) {
        if (unused(id) || reads_back_shared(id))
            continue;
        SCOPED_TRACE(id);
        const std::string name = name_of(id), code = id_to_str_iso_lingp_language(id);
        EXPECT_EQ(language_str_to_id(name.c_str()), id);
        EXPECT_EQ(language_str_to_id(lower(name).c_str()), id);
        if (!code_not_accepted(id)) {
            EXPECT_EQ(language_str_to_id(code.c_str()), id) << code;
        }
        found.insert(id);
    }
    EXPECT_EQ(found.size(), 149u - 1u - 4u);   // 2-150 but 145, less the four shared ones
    // Starts at 152 because 151 has no language. Up to 292 the UTF-8 number is the plain one plus
    // 150 in the cases above: ENGLISH is 2 and 152, UIGHUR 131 and 281.
    for (uint32_t id = 152; id <= 306; id++) {
        if (unused(id))
            continue;
        SCOPED_TRACE(id);
        const std::string name = name_of(id);
        // The remaining named numbers, 293 to 295, 299, 300 and 305, can be read back but not
        // spelled: 299 reads LIMBU, yet UTF8_LIMBU gives 0.
        const bool spelled = id <= 292 || id == 296 || id == 297 || (id >= 301 && id <= 304) || id == 306;
        EXPECT_EQ(language_str_to_id(("UTF8_" + name).c_str()), spelled ? id : 0u);
        EXPECT_EQ(language_str_to_id(lower(name + "-UTF8").c_str()), spelled ? id : 0u);
    }
}

// Callers may pass a four-byte buffer to id_to_iso_str_lingp_language, so a longer code would
// overrun it. The range runs past 306, the last named number tested, to cover the unknown code
// too.
TEST(LingpLanguage, EveryCodeFitsFourBytes)
{
    for (uint32_t id = 0; id <= 310; id++)
        EXPECT_LE(strlen(id_to_str_iso_lingp_language(id)), 3u) << id;
}

}  // namespace
