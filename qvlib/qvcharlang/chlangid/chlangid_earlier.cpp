// The earlier identification generations: the pieces they share (the declared CJK charset,
// the CJK naming of a plain text, the Cyrillic names by language number) and the three
// operations over them.
#include "qvcharlang/chlangid/chlangid_earlier.h"

#include <cstring>

#include "qvcharlang/chlangid/chlangid.h"
#include "qvcharlang/chlangid/chlangid_context.h"
#include "qvcharlang/chlangid/chlangid_identify.h"
#include "qvcharlang/chlangid/chlangid_naming.h"
#include "qvcharlang/chlangid/chlangid_text_stats.h"
#include "qvcharlang/chlangid/unicode_script.h"
#include "qvltk/language_id/language_id_identify.h"
#include "qvstd/d2_strings.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvtkzo/lingp_language.h"
#include "zade/japanese_encoding/cjkcharset.h"

namespace {

constexpr double kCjkRatio = 0.3;              // non-letters per letter above which bytes look CJK
// Only the 20020102 generation tests for this number, to keep such a text away from the CJK
// naming.
constexpr int32_t kArabic = 28;
// Doubles as the starting value of number: it matches no case of apply_cyrillic_names, so a text
// named by its declared charset passes through that step unchanged.
constexpr int32_t kNoLanguage = 0;

// The names of a CJK charset the text declares; false (names untouched) when it declares none.
bool name_declared_cjk(d_string *encoding, d_string *language, const char *text)
{
    int32_t set_code = CJK_LANG_NONE;
    int32_t encoding_code = CJK_ENC_UNDETERMINED;
    // Any return other than 1 counts as no declaration, and the two codes are then dropped before
    // they can reach the names.
    if (check_charset_lang_html(&set_code, &encoding_code, text) != 1)
        return false;
    sprintf_charlang1_chlangid(encoding, language, set_code, encoding_code);
    return true;
}

// The CJK detection over the plain text's bytes, one unit a byte, named as a CJK answer. A
// text it cannot place is "Unknown", its encoding left as it was.
void name_cjk_text(d_string *encoding, d_string *language, const d_string *plain, const cjk_dtcinfo *cjk)
{
    const chlangid_cjk_answer answer = cjk_of_bytes_chlangid(get_buff_d_string(plain), last_c_d_string(plain), cjk);
    sprintf_charlang1_chlangid(encoding, language, answer.set_code, answer.encoding_code);
}

// The names that the Cyrillic forms of a language take whatever named them before.
void apply_cyrillic_names(d_string *encoding, d_string *language, int32_t number)
{
    // A null here means the name already given stays. Number 132 or 15 replaces only the encoding
    // and keeps the language name, while 131 replaces both.
    const char *enc = nullptr;
    const char *lang = nullptr;
    switch (number) {
    case 131: enc = "KOI8U"; lang = "UKRAINIAN"; break;
    case 132: enc = "CP1251"; break;
    case 141: enc = "ISO8859-5"; lang = "RUSSIAN"; break;
    case 142: enc = "KOI8R"; lang = "RUSSIAN"; break;
    case 147: enc = "ISO8859-5"; lang = "UKRAINIAN"; break;
    case 15: enc = "CP1251"; break;
    default: break;
    }
    if (enc != nullptr)
        strcpy_d_string(encoding, enc);
    if (lang != nullptr)
        strcpy_d_string(language, lang);
}

void name_language(d_string *language, int32_t number)
{
    // The sign is tested before the cast, because a negative number turned unsigned would become a
    // huge one. Numbers outside 0 to LINGP_LAST_LANGUAGE take the name of LINGP_UNKNOWN_LANGUAGE.
    const bool known = number >= 0 && static_cast<uint32_t>(number) <= LINGP_LAST_LANGUAGE;
    id_to_str_lingp_language(language, known ? static_cast<uint32_t>(number) : LINGP_UNKNOWN_LANGUAGE);
}

// Single-byte encodings by language number, as each generation named them.
const char *encoding_20020108(int32_t number)
{
    // Cyrillic numbers also fall to the default. For the first answer apply_cyrillic_names then
    // corrects them: 142 leaves here as "ASCII" and ends as "KOI8R".
    switch (number) {
    case 14: case 19: case 26: return "Latin2";
    case 20: case 24: case 25: return "Latin4";
    case 21: return "Greek";
    case 22: return "Hebrew";
    case 123: return "CP874";
    default: return "ASCII";
    }
}

const char *encoding_20020102(int32_t number)
{
    // Numbers 13, 28, 114 and 128 have an encoding of their own here but are "ASCII" in the
    // 20020108 table, so the two tables cannot be merged without changing answers.
    switch (number) {
    case 13: case 14: case 19: case 26: case 114: return "Latin2";
    case 20: case 24: case 25: return "Latin4";
    case 21: return "Greek";
    case 22: return "Hebrew";
    case 28: return "CP1256";
    case 123: return "CP874";
    case 128: return "CP1254";
    default: return "ASCII";
    }
}

bool is_unknown_name(const d_string *language, bool upper_unknown_too)
{
    // The comparisons are case-sensitive. When upper_unknown_too is false, "UNKNOWN" passes as an
    // ordinary language name.
    const char *name = get_buff_d_string(language);
    return strcmp(name, "LINGP_UNKNOWN_LANGUAGE") == 0 || strcmp(name, "Unknown") == 0 ||
           (upper_unknown_too && strcmp(name, "UNKNOWN") == 0);
}

// Bytes that are not those of a single-byte European text: no letters, or too many others.
bool looks_cjk(const d_string *plain, const chlangid *model)
{
    const chlangid_byte_stats stats = byte_stats_chlangid(get_buff_d_string(plain), letter_table_chlangid(model), 0);
    // The test for no letters comes first and also keeps the division from a zero divisor. With
    // 100 letters, 31 non-letters give 0.31 and look CJK, while 30 give exactly the limit and do
    // not.
    return stats.letters <= 0 ||
           static_cast<double>(stats.non_letters) / static_cast<double>(stats.letters) > kCjkRatio;
}

lid_fast_result identify_words(const d_string *plain, const chlangid *model, float confidence, int do_bilingual,
                               int32_t window_length)
{
    lid_fast_result out{};
    // Set before the early return, so a model without an identifier still yields a reason code
    // along with language 0.
    out.reason = LID_REASON_NOTHING;
    if (model->eulid == nullptr)
        return out;
    lid_fast_request request = fast_request_chlangid(model, confidence);
    request.do_bilingual = do_bilingual;
    // A window of zero or less is passed as 0; a plain cast would turn -1 into the largest
    // unsigned value.
    request.window_length = window_length > 0 ? static_cast<uint32_t>(window_length) : 0;
    which_lang_fast_text_language_id(get_buff_d_string(plain), model->eulid, &request, &out);
    return out;
}

}  // namespace

// Returns the number of answers stored: 0, 1 or 2. A UTF-8 context takes its own branch and
// returns from it with at most one answer. Otherwise a declared CJK charset decides first, then
// the word identification together with the byte ratio, and the Cyrillic names are applied last.
int langid_chlangid_20020108(chlangid_result *result, const char *text, const chlangid_context *context,
                             const chlangid *model)
{
    // A reused result keeps nothing of the call before (no stale reason or candidates), even
    // when the call is refused.
    clear_chlangid_result(result);
    if (QV_FAILED(result != nullptr) || QV_FAILED(text != nullptr) || QV_FAILED(context != nullptr) ||
        QV_FAILED(model != nullptr))
        return 0;
    const chlangid_string encoding(init_d_string(CHLANGID_NAME_BYTES));
    const chlangid_string language(init_d_string(CHLANGID_NAME_BYTES));
    if (encoding == nullptr || language == nullptr)
        return 0;
    int32_t number = kNoLanguage;
    // Stays zeroed when a declared charset names the text, so bilingual_found is 0 further down
    // and that path ends with one answer.
    lid_fast_result words{};
    // utf8_mode is tested first, so a UTF-8 context never looks at the charset the text declares.
    if (context->utf8_mode != 0 || !name_declared_cjk(encoding.get(), language.get(), text)) {
        const chlangid_string plain = plain_text_chlangid(text, model, context->html_flag);
        if (plain == nullptr)
            return 0;
        if (context->utf8_mode != 0) {
            // The character map is asked first, and the words are identified only when it gives no
            // language. The map can be null here, since utf8_mode is set even when loading it
            // failed.
            number = find_utf8_lang_chlangid(plain.get(), context->utf8_chmap);
            if (number == kNoLanguage)
                number = identify_words(plain.get(), model, context->confidence, context->do_bilingual,
                                        context->window_length)
                             .language;
            const int count = number != kNoLanguage ? 1 : 0;
            if (count != 0) {
                name_language(language.get(), number);
                strcpy_d_string(encoding.get(), "UTF-8");
            }
            if (!set_chlangid_result(result, get_buff_d_string(encoding.get()), get_buff_d_string(language.get())))
                return 0;
            result->nb_results = count;   // an empty answer 0 is written but not counted
            return count;
        }
        words = identify_words(plain.get(), model, context->confidence, context->do_bilingual, context->window_length);
        number = words.language;
        // A high share of non-letters is not enough by itself: a language number that is a script
        // form overrules it, as does a nonzero script_flag on the next line.
        const bool cjk = looks_cjk(plain.get(), model) && !is_script_form_chlangid(number);
        if (words.script_flag == 0 && cjk) {
            name_cjk_text(encoding.get(), language.get(), plain.get(), model->cjk);
        } else {
            name_language(language.get(), number);
            strcpy_d_string(encoding.get(), encoding_20020108(number));
        }
    }
    // Has to run before the unknown check, because it can supply the language name: 131, 141, 142
    // and 147 get a real one here whatever stood there before.
    apply_cyrillic_names(encoding.get(), language.get(), number);
    if (is_unknown_name(language.get(), true)) {
        result->nb_results = 0;
        // The reason is the word identification's, even when it was the CJK naming that ended in
        // "Unknown".
        set_why_unknown_chlangid_result(result, words.reason);
        return 0;
    }
    // Answer 0 is stored before the two strings are reused for the second language, and
    // set_answer_chlangid_result accepts index 1 only once answer 0 is set.
    if (!set_chlangid_result(result, get_buff_d_string(encoding.get()), get_buff_d_string(language.get())))
        return 0;
    if (context->do_bilingual == 0 || words.bilingual_found == 0)
        return 1;
    name_language(language.get(), words.second_language);
    if (strcmp(get_buff_d_string(language.get()), "UNKNOWN") == 0) {
        set_at_dd_string(result->languages, 1, "UNKNOWN");   // recorded, not counted
        return 1;
    }
    strcpy_d_string(encoding.get(), encoding_20020108(words.second_language));
    // If the second answer cannot be stored, the first one stands and the count returned is 1.
    return set_answer_chlangid_result(result, 1, get_buff_d_string(encoding.get()), get_buff_d_string(language.get())) ? 2 : 1;
}

// Writes straight into the caller's strings and reports one language at most, as it asks for no
// bilingual answer. Returns 1 when a language was named, else 0.
int find_char_and_lang_chlangid_20020102(d_string *encoding, d_string *language, const char *text,
                                         const chlangid *model, float confidence)
{
    if (QV_FAILED(encoding != nullptr) || QV_FAILED(language != nullptr) || QV_FAILED(text != nullptr) ||
        QV_FAILED(model != nullptr))
        return 0;
    int32_t number = kNoLanguage;
    if (!name_declared_cjk(encoding, language, text)) {
        const chlangid_string plain = plain_text_chlangid(text, model, 1);
        if (plain == nullptr)
            return 0;
        const lid_fast_result words = identify_words(plain.get(), model, confidence, 0, CHLANGID_WINDOW_LENGTH);
        number = words.language;
        // Without the Arabic exception, a text identified as 28 with more than 0.3 non-letters per
        // letter and no script flag would get CJK names instead of "CP1256".
        const bool cjk = looks_cjk(plain.get(), model) && !is_script_form_chlangid(number) && number != kArabic;
        if (words.script_flag != 0 || !cjk) {
            name_language(language, number);
            strcpy_d_string(encoding, encoding_20020102(number));
        } else {
            name_cjk_text(encoding, language, plain.get(), model->cjk);
        }
    }
    apply_cyrillic_names(encoding, language, number);
    if (is_unknown_name(language, false)) {
        // Both spellings of an unknown language leave as "Unknown". The encoding keeps whatever
        // was written to it, even though 0 is returned.
        strcpy_d_string(language, "Unknown");
        return 0;
    }
    return 1;
}

// No word identification takes place here: the text is either CJK, by declaration or by byte
// ratio, or it is called "ASCII" with the name of language number 0.
int find_char_and_lang_chlangid_old(d_string *encoding, d_string *language, const char *text, const chlangid *model)
{
    if (QV_FAILED(encoding != nullptr) || QV_FAILED(language != nullptr) || QV_FAILED(text != nullptr) ||
        QV_FAILED(model != nullptr))
        return 0;
    if (name_declared_cjk(encoding, language, text))
        return 1;
    const chlangid_string plain = plain_text_chlangid(text, model, 1);
    if (plain == nullptr)
        return 0;
    if (!looks_cjk(plain.get(), model)) {
        name_language(language, kNoLanguage);
        strcpy_d_string(encoding, "ASCII");
        return 1;
    }
    // Returns 1 even when the detection cannot place the text and the language becomes "Unknown",
    // so callers have to look at the name as well.
    name_cjk_text(encoding, language, plain.get(), model->cjk);
    return 1;
}
