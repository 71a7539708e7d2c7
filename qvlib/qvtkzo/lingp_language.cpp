// lingp_language: the language table and its look-ups in both directions.
#include "qvtkzo/lingp_language.h"

#include <cstring>

#include "qvstd/d_string.h"

namespace {

// One row serves both directions: name and code answer number to text, while the spelled pair,
// when set, replaces them for text to number. The helpers below set both spelled fields or
// neither.
struct language_row {
    uint32_t id;
    const char *name;          // read back; null for an unused number
    const char *code;          // read back
    const char *spelled_name;  // accepted instead of name (and read back in UTF-8); null: name
    const char *spelled_code;  // accepted instead of code; null: code
    // Row 149 reads back as "ga", but looking up "ga" gives 67, IRISH; only the name OGHAM leads
    // to 149.
    bool name_only;            // the code is not accepted (it belongs to another language)
};

// An unused number still takes a row, because the table is indexed by number. The null name is the
// mark that the look-ups test.
constexpr language_row unused(uint32_t id)
{
    return {id, nullptr, nullptr, nullptr, nullptr, false};
}
constexpr language_row lang(uint32_t id, const char *name, const char *code)
{
    return {id, name, code, nullptr, nullptr, false};
}
constexpr language_row name_only(uint32_t id, const char *name, const char *code)
{
    return {id, name, code, nullptr, nullptr, true};
}
// Numbers that read back as another language (an encoding variant of Russian or Ukrainian)
// while their own name and code are still accepted.
constexpr language_row shared(uint32_t id, const char *name, const char *code, const char *own_name,
                              const char *own_code)
{
    // Row 131 reads back as UKRAINIAN and uk, yet it is found by UIGHUR or ug. The text UKRAINIAN
    // passes this row by and gives 132.
    return {id, name, code, own_name, own_code, false};
}

// The base languages, indexed by number.
constexpr language_row base_languages[] = {
    unused(0), unused(1),
    lang(2, "ENGLISH", "en"), lang(3, "FRENCH", "fr"), lang(4, "SPANISH", "es"),
    lang(5, "GERMAN", "de"), lang(6, "PORTUGUESE", "pt"), lang(7, "DANISH", "da"),
    lang(8, "DUTCH", "nl"), lang(9, "SWEDISH", "sv"), lang(10, "FINNISH", "fi"),
    lang(11, "NORWEGIAN", "no"), lang(12, "ITALIAN", "it"), lang(13, "HUNGARIAN", "hu"),
    lang(14, "POLISH", "pl"), lang(15, "RUSSIAN", "ru"), lang(16, "CHINESE", "zh"),
    lang(17, "JAPANESE", "ja"), lang(18, "KOREAN", "ko"), lang(19, "CZECH", "cs"),
    lang(20, "ESTONIAN", "et"), lang(21, "GREEK", "el"), lang(22, "HEBREW", "he"),
    lang(23, "ICELANDIC", "is"), lang(24, "LITHUANIAN", "lt"), lang(25, "LATVIAN", "lv"),
    lang(26, "ROMANIAN", "ro"), lang(27, "ARMENIAN", "hy"), lang(28, "ARABIC", "ar"),
    lang(29, "ALBANIAN", "sq"), lang(30, "ASSAMESE", "as"), lang(31, "AYMARA", "ay"),
    lang(32, "AZERBAIJANI", "az"), lang(33, "BASHKIR", "ba"), lang(34, "BASQUE", "eu"),
    lang(35, "BENGALI", "bn"), lang(36, "BHUTANI", "dz"), lang(37, "BIHARI", "bh"),
    lang(38, "BISLAMA", "bi"), lang(39, "BRETON", "br"), lang(40, "BULGARIAN", "bg"),
    lang(41, "BURMESE", "my"), lang(42, "BYELORUSSIAN", "be"), lang(43, "CAMBODIAN", "km"),
    lang(44, "CATALAN", "ca"), lang(45, "CHEWA", "ny"), lang(46, "CORSICAN", "co"),
    lang(47, "CROATIAN", "hr"), lang(48, "ESPERANTO", "eo"), lang(49, "FAROESE", "fo"),
    lang(50, "FARSI", "fa"), lang(51, "FIJIAN", "fj"), lang(52, "FLEMISH", "vls"),
    lang(53, "FRISIAN", "fy"), lang(54, "GALICIAN", "gl"), lang(55, "GALLA", "???"),
    lang(56, "GEORGIAN", "ka"), lang(57, "GREENLANDIC", "kl"), lang(58, "GUARANI", "gn"),
    lang(59, "GUJARATI", "gu"), lang(60, "HAUSA", "ha"), lang(61, "HINDI", "hi"),
    lang(62, "INDONESIAN", "id"), lang(63, "INTERLINGUA", "ia"), lang(64, "INTERLINGUE", "ie"),
    lang(65, "INUKTITUT", "iu"), lang(66, "INUPIAQ", "ik"), lang(67, "IRISH", "ga"),
    lang(68, "JAVANESE", "jv"), lang(69, "KANNADA", "kn"), lang(70, "KASHMIRI", "ks"),
    lang(71, "KAZAKH", "kk"), lang(72, "KINYARWANDA", "rw"), lang(73, "KIRGHIZ", "ky"),
    lang(74, "KIRUNDI", "rn"), lang(75, "KURDISH", "ku"), lang(76, "LAOTHIAN", "lo"),
    lang(77, "LAPPISH", "smi"), lang(78, "LATIN", "la"), lang(79, "LINGALA", "ln"),
    lang(80, "MACEDONIAN", "mk"), lang(81, "MALAGASY", "mg"), lang(82, "MALAY", "ms"),
    lang(83, "MALAYALAM", "ml"), lang(84, "MALTESE", "mt"), name_only(85, "MANXGAELIC", "???"),
    lang(86, "MAORI", "mi"), lang(87, "MARATHI", "mr"), lang(88, "MOLDAVIAN", "mo"),
    lang(89, "MONGOLIAN", "mn"), lang(90, "NAURU", "na"), lang(91, "NEPALI", "ne"),
    lang(92, "OCCITAN", "oc"), lang(93, "ORIYA", "or"), lang(94, "OROMO", "om"),
    lang(95, "PASHTO", "ps"), lang(96, "PUNJABI", "pa"), lang(97, "QUECHUA", "qu"),
    name_only(98, "RHAETO_ROMANCE", "???"), name_only(99, "RUANDA", "rw"), name_only(100, "RUNDI", "rn"),
    lang(101, "SAMOAN", "sm"), lang(102, "SANGO", "sg"), lang(103, "SANSKRIT", "sa"),
    lang(104, "SCOTS_GAELIC", "gd"), lang(105, "SERBIAN", "sr"), lang(106, "SERBO_CROATIAN", "hbs"),
    lang(107, "SESOTHO", "st"), lang(108, "SETSWANA", "tn"), lang(109, "SHONA", "sn"),
    lang(110, "SINDHI", "sd"), lang(111, "SINHALESE", "si"), lang(112, "SISWATI", "ss"),
    lang(113, "SLOVAK", "sk"), lang(114, "SLOVENIAN", "sl"), lang(115, "SOMALI", "so"),
    lang(116, "SUNDANESE", "su"), lang(117, "SWAHILI", "sw"), lang(118, "TAGALOG", "tl"),
    lang(119, "TAJIK", "tg"), lang(120, "TAMIL", "ta"), lang(121, "TATAR", "tt"),
    lang(122, "TELUGU", "te"), lang(123, "THAI", "th"), lang(124, "TIBETAN", "bo"),
    lang(125, "TIGRINYA", "ti"), lang(126, "TONGA", "to"), lang(127, "TSONGA", "ts"),
    lang(128, "TURKISH", "tr"), lang(129, "TURKMEN", "tk"), lang(130, "TWI", "tw"),
    shared(131, "UKRAINIAN", "uk", "UIGHUR", "ug"), lang(132, "UKRAINIAN", "uk"), lang(133, "URDU", "ur"),
    lang(134, "UZBEK", "uz"), lang(135, "VIETNAMESE", "vi"), lang(136, "VOLAPUK", "vo"),
    lang(137, "WELSH", "cy"), lang(138, "WOLOF", "wo"), lang(139, "XHOSA", "xh"),
    lang(140, "YIDDISH", "yi"), shared(141, "RUSSIAN", "ru", "YORUBA", "yo"),
    shared(142, "RUSSIAN", "ru", "ZULU", "zu"),
    lang(143, "SYRIAC", "syr"), lang(144, "THAANA", "div"), unused(145), lang(146, "PHILIPPINE", "phi"),
    shared(147, "UKRAINIAN", "uk", "YI", "ii"), lang(148, "CHEROKEE", "chr"), name_only(149, "OGHAM", "ga"),
    lang(150, "SAMARITAN", "sam"),
};

constexpr uint32_t LAST_BASE = 150;
// 142 + 150 = 292, so the separate UTF-8 rows start at 293. Base languages above 142 cannot use
// the sum: SYRIAC is 143 but its UTF-8 number is 296.
constexpr uint32_t LAST_UTF8_OF_BASE = 142;   // N + 150 is language N in UTF-8 up to here

struct utf8_row {
    uint32_t id;
    const char *name;
    const char *code;
    // A row with false here is read back only: 299 gives LIMBU, but no text leads to 299. A row
    // with a null name must keep it false, since the search compares the name of a spelled row
    // without testing it.
    bool spelled;   // "UTF8_" + name and name + "-UTF8" are accepted
};

// UTF-8 languages beyond N + 150.
constexpr utf8_row further_utf8[] = {
    {293, "CHINESE (SIMPLIFIED)", "zh", false}, {294, "CHINESE (TRADITIONAL)", "zh", false},
    {295, "CYRILLIC", "xx", false}, {296, "SYRIAC", "syr", true}, {297, "THAANA", "div", true},
    {298, nullptr, nullptr, false}, {299, "LIMBU", "xx", false}, {300, "TAI LE", "xx", false},
    {301, "PHILIPPINE", "phi", true}, {302, "YI", "ii", true}, {303, "CHEROKEE", "chr", true},
    {304, "OGHAM", "ga", true}, {305, "OLD GERMANIC(RUNIC)", "xx", false}, {306, "SAMARITAN", "sam", true},
};

// Encoding spellings of the numbers that double as Russian and Ukrainian variants, and the
// one spelling with a trailing blank that configurations carry.
struct extra_spelling {
    const char *text;
    uint32_t id;
};
// These are compared over their whole length, so the blank in the last entry counts; the text
// without it is already found in the base row of 16.
constexpr extra_spelling extra_spellings[] = {
    {"KOI8U_UKRAINIAN", 131}, {"UKRAINIAN-KOI8U", 131},
    {"ISO8859-5_RUSSIAN", 141}, {"RUSSIAN-ISO8859-5", 141},
    {"KOI8R_RUSSIAN", 142}, {"RUSSIAN-KOI8R", 142},
    {"ISO8859-5_UKRAINIAN", 147}, {"UKRAINIAN-ISO8859-5", 147},
    {"CHINESE ", 16},
};

// Both tables are indexed by arithmetic on the number, without a search, so each row must stand
// exactly at its number's place.
constexpr bool rows_in_place()
{
    for (uint32_t i = 0; i < sizeof base_languages / sizeof base_languages[0]; i++)
        if (base_languages[i].id != i)
            return false;
    // The first row here must carry 142 + 150 + 1 = 293, and each later one the next number.
    for (uint32_t i = 0; i < sizeof further_utf8 / sizeof further_utf8[0]; i++)
        if (further_utf8[i].id != LAST_UTF8_OF_BASE + LINGP_UTF8_OFFSET + 1 + i)
            return false;
    // The lengths matter as much as the order: read_back_of checks a number only against LAST_BASE
    // and LINGP_LAST_LANGUAGE before indexing, so a shorter table would be read past its end.
    return sizeof base_languages / sizeof base_languages[0] == LAST_BASE + 1 &&
        further_utf8[sizeof further_utf8 / sizeof further_utf8[0] - 1].id == LINGP_LAST_LANGUAGE;
}
// A row inserted, dropped or moved without its number following stops the build here.
static_assert(rows_in_place(), "language rows out of their numbers' places");

constexpr const char UNKNOWN_NAME[] = "LINGP_UNKNOWN_LANGUAGE";
// Some listed rows, such as 295, carry this code too, so getting it back does not prove that the
// number is unknown.
constexpr const char UNKNOWN_CODE[] = "xx";

// Null for an unused row, so callers test row.name before comparing the result.
const char *spelled_name(const language_row &row)
{
    return row.spelled_name != nullptr ? row.spelled_name : row.name;
}

// The name and code a number reads back as; both null for an unused number.
struct read_back {
    const char *name;
    const char *code;
};

// The number picks one of three ranges: 0 to 150 directly, 151 to 292 through the base row 150
// lower, 293 to 306 in the further rows. Anything above gives nulls.
read_back read_back_of(uint32_t id)
{
    if (id <= LAST_BASE)
        return {base_languages[id].name, base_languages[id].code};
    if (id <= LAST_UTF8_OF_BASE + LINGP_UTF8_OFFSET) {
        // A language in UTF-8 reads back under its own name, never the shared one.
        const language_row &row = base_languages[id - LINGP_UTF8_OFFSET];
        // Only 151 gets here, as it maps to the unused row 1; 150 was already answered as a base
        // language.
        if (row.name == nullptr)
            return {nullptr, nullptr};
        // 281 maps to row 131 and gives UIGHUR and ug, although 131 itself gives UKRAINIAN and uk.
        return {spelled_name(row), row.spelled_name != nullptr ? row.spelled_code : row.code};
    }
    if (id <= LINGP_LAST_LANGUAGE) {
        // 293 becomes index 0 and 306 index 13, the last row.
        const utf8_row &row = further_utf8[id - LAST_UTF8_OF_BASE - LINGP_UTF8_OFFSET - 1];
        return {row.name, row.code};
    }
    return {nullptr, nullptr};
}

// Only ASCII letters fold: the C library's folding follows the locale, which would make
// a Latin-1 byte match another.
constexpr unsigned char fold(char c)
{
    // Bytes above 127 fail the range test whether char is signed or not, and pass unchanged.
    return static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}

// The n bytes at text equal the whole of spelling, ignoring ASCII case.
bool equals_spelling(const char *text, size_t n, const char *spelling)
{
    size_t i = 0;
    for (; i < n && spelling[i] != '\0'; i++)
        if (fold(text[i]) != fold(spelling[i]))
            return false;
    // Both must run out together: "ENG" stops with "LISH" left in the spelling, and "ENGLISHX"
    // stops with a byte left in the text, so neither equals ENGLISH.
    return i == n && spelling[i] == '\0';
}

// The base language whose name equals the n bytes at text, ignoring ASCII case: the
// number in UTF-8, or 0.
uint32_t utf8_id_of_name(const char *text, size_t n)
{
    auto equals = [&](const char *name) { return equals_spelling(text, n, name); };
    // Names alone are compared here, not codes: "UTF8_FRENCH" gives 3 + 150 = 153, but "UTF8_fr"
    // gives 0. Shared rows go by their own name, so UIGHUR gives 281 and UKRAINIAN 282.
    for (uint32_t id = 2; id <= LAST_UTF8_OF_BASE; id++) {
        const language_row &row = base_languages[id];
        if (row.name != nullptr && equals(spelled_name(row)))
            return id + LINGP_UTF8_OFFSET;
    }
    // Names whose base number lies above 142 are found here: YI gives 302.
    for (const utf8_row &row : further_utf8)
        if (row.spelled && equals(row.name))
            return row.id;
    return 0;
}

// Null when there is no output or the copy failed. Otherwise the result is the output's own
// buffer, not a separate string.
char *copy_into(d_string *output, const char *text)
{
    if (output == nullptr || !strcpy_d_string(output, text))
        return nullptr;
    return get_buff_d_string(output);
}

}  // namespace

// The stages run from plain to composed: base names and codes, then the extra spellings, then a
// name with a UTF-8 prefix or suffix. Null, empty and unmatched text all give 0, which is also an
// unused number.
uint32_t language_str_to_id(const char *text)
{
    if (text == nullptr || *text == '\0')
        return 0;
    const size_t n = strlen(text);
    auto same_text = [&](const char *spelling) { return equals_spelling(text, n, spelling); };
    // In ascending numbers, so the code yi of YIDDISH wins over the name YI of 147.
    for (uint32_t id = 2; id <= LAST_BASE; id++) {
        const language_row &row = base_languages[id];
        // Besides skipping a number without a language, this keeps null pointers out of the
        // comparisons below.
        if (row.name == nullptr)
            continue;
        if (same_text(spelled_name(row)))
            return id;
        // The own code of a shared row is used, so "ru" is not taken by 141 or 142 and gives 15,
        // while "yo" gives 141.
        if (!row.name_only && same_text(row.spelled_code != nullptr ? row.spelled_code : row.code))
            return id;
    }
    for (const extra_spelling &extra : extra_spellings)
        if (same_text(extra.text))
            return extra.id;
    static constexpr char prefix[] = "UTF8_", suffix[] = "-UTF8";
    // Both affixes have five characters, so one length serves for the two; the subtraction drops
    // the terminating NUL.
    constexpr size_t affix = sizeof prefix - 1;
    // The strict comparison leaves at least one byte for the name. A text with the prefix is
    // decided here and its suffix is not tried: "UTF8_FRENCH-UTF8" searches for "FRENCH-UTF8" and
    // gives 0.
    if (n > affix && equals_spelling(text, affix, prefix))
        return utf8_id_of_name(text + affix, n - affix);
    // For "FRENCH-UTF8" n is 11: the last five bytes are compared with the suffix and the first
    // six are looked up as the name.
    if (n > affix && equals_spelling(text + n - affix, affix, suffix))
        return utf8_id_of_name(text, n - affix);
    return 0;
}

// An unknown number still writes a text, so null means only a missing output or a failed copy. The
// encoding is not part of the name: 153 gives FRENCH, which looks up as 3.
char *id_to_str_lingp_language(d_string *output, uint32_t id)
{
    const char *name = read_back_of(id).name;
    return copy_into(output, name != nullptr ? name : UNKNOWN_NAME);
}

// The result is never null and points to a constant string, which the caller must neither change
// nor free.
const char *id_to_str_iso_lingp_language(uint32_t id)
{
    const char *code = read_back_of(id).code;
    return code != nullptr ? code : UNKNOWN_CODE;
}

char *id_to_iso_lingp_language(d_string *output, uint32_t id)
{
    return copy_into(output, id_to_str_iso_lingp_language(id));
}

// No size is passed, so the destination must have room for the longest code in the tables, three
// characters, and its NUL: four bytes.
char *id_to_iso_str_lingp_language(char *destination, uint32_t id)
{
    if (destination == nullptr)
        return nullptr;
    const char *code = id_to_str_iso_lingp_language(id);
    memcpy(destination, code, strlen(code) + 1);
    return destination;
}
