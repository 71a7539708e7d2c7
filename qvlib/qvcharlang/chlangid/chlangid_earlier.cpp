// The earlier identification generations: the pieces they share (the declared CJK charset,
// the CJK naming of a plain text, the Cyrillic names by language number) and the three
// operations over them.
#include "qvcharlang/chlangid/chlangid_earlier.h"

#include <cstring>

#include "qvcharlang/chlangid/chlangid.h"
#include "qvcharlang/chlangid/chlangid_context.h"
#include "qvcharlang/chlangid/chlangid_naming.h"
#include "qvcharlang/chlangid/chlangid_text_stats.h"
#include "qvcharlang/chlangid/unicode_script.h"
#include "qvcjk/cjk_dtcinfo.h"
#include "qvltk/language_id/language_id_identify.h"
#include "qvstd/d2_strings.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/html_text.h"
#include "qvstd/pup_exception.h"
#include "qvtkzo/lingp_language.h"
#include "zade/japanese_encoding/cjkcharset.h"

namespace {

constexpr uint32_t kNameBytes = 100;           // first size of the name strings
constexpr uint32_t kPlainTextBytes = 10000;    // first size of the plain text
constexpr uint32_t kMaxLanguagesPerWord = 5;
constexpr uint32_t kMaxWords = 1000;
constexpr int32_t kOldWindowLength = 15;       // bilingual window of the 20020102 generation
constexpr double kCjkRatio = 0.3;              // non-letters per letter above which bytes look CJK
constexpr int32_t kArabic = 28;
constexpr int32_t kNoLanguage = 0;

// Every byte a non-letter, for a model built without its letter table.
constexpr unsigned char kNoLetters[256] = {};

// A string of one call, released on every way out.
struct held_string {
    explicit held_string(uint64_t size) : s(init_d_string(size)) {}
    ~held_string() { free_d_string(s); }
    held_string(const held_string &) = delete;
    held_string &operator=(const held_string &) = delete;
    const char *text() const { return get_buff_d_string(s); }
    d_string *s;
};

// The Cyrillic, Greek and Hebrew single-byte forms, whose bytes are never taken for CJK.
bool in_single_byte_scripts(int32_t number)
{
    switch (number) {
    case 15: case 21: case 22: case 131: case 132: case 141: case 142: case 147:
        return true;
    default:
        return false;
    }
}

// The names of a CJK charset the text declares; false (names untouched) when it declares none.
bool name_declared_cjk(d_string *encoding, d_string *language, const char *text)
{
    int32_t set_code = CJK_LANG_NONE;
    int32_t encoding_code = CJK_ENC_UNDETERMINED;
    if (check_charset_lang_html(&set_code, &encoding_code, text) != 1)
        return false;
    sprintf_charlang1_chlangid(encoding, language, set_code, encoding_code);
    return true;
}

// The CJK detection over the plain text's bytes, one unit a byte, named as a CJK answer. A
// text it cannot place is "Unknown", its encoding left as it was.
void name_cjk_text(d_string *encoding, d_string *language, const d_string *plain, const cjk_dtcinfo *cjk)
{
    int32_t set_code = CJK_LANG_NONE;
    int32_t encoding_code = CJK_ENC_UNDETERMINED;
    d_ustring *units = init_d_ustring(static_cast<uint32_t>(last_c_d_string(plain)) + 1);
    if (units != nullptr && strcpy_ascii_d_ustring(units, get_buff_d_string(plain)))
        set_code = get_lang_encoding(&encoding_code, units, cjk);
    free_d_ustring(units);
    sprintf_charlang1_chlangid(encoding, language, set_code, encoding_code);
}

// The names that the Cyrillic forms of a language take whatever named them before.
void apply_cyrillic_names(d_string *encoding, d_string *language, int32_t number)
{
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
    const bool known = number >= 0 && static_cast<uint32_t>(number) <= LINGP_LAST_LANGUAGE;
    id_to_str_lingp_language(language, known ? static_cast<uint32_t>(number) : LINGP_UNKNOWN_LANGUAGE);
}

// Single-byte encodings by language number, as each generation named them.
const char *encoding_20020108(int32_t number)
{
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
    const char *name = get_buff_d_string(language);
    return strcmp(name, "LINGP_UNKNOWN_LANGUAGE") == 0 || strcmp(name, "Unknown") == 0 ||
           (upper_unknown_too && strcmp(name, "UNKNOWN") == 0);
}

// The plain text of the page into plain; false when no memory was had.
bool to_plain_text(const held_string &plain, const char *text, const chlangid *model, int32_t meta)
{
    return plain.s != nullptr && fast_html_to_text(plain.s, text, 1, model->control_char, meta) != nullptr;
}

// Bytes that are not those of a single-byte European text: no letters, or too many others.
bool looks_cjk(const d_string *plain, const chlangid *model)
{
    const unsigned char *letters = model->eu_char != nullptr ? model->eu_char : kNoLetters;
    const chlangid_byte_stats stats = byte_stats_chlangid(get_buff_d_string(plain), letters, 0);
    return stats.letters <= 0 ||
           static_cast<double>(stats.non_letters) / static_cast<double>(stats.letters) > kCjkRatio;
}

lid_fast_result identify_words(const d_string *plain, const chlangid *model, float confidence, int do_bilingual,
                               int32_t window_length)
{
    lid_fast_result out{};
    out.reason = LID_REASON_NOTHING;
    if (model->eulid == nullptr)
        return out;
    lid_fast_request request{};
    request.tokenizer = model->tokenizer;
    request.utf8_tokenizer = model->utf8_tokenizer;
    request.lower = model->tolower_tab;
    request.max_languages = kMaxLanguagesPerWord;
    request.confidence = confidence;
    request.max_words = kMaxWords;
    request.do_bilingual = do_bilingual;
    request.window_length = window_length > 0 ? static_cast<uint32_t>(window_length) : 0;
    which_lang_fast_text_language_id(get_buff_d_string(plain), model->eulid, &request, &out);
    return out;
}

}  // namespace

int langid_chlangid_20020108(chlangid_result *result, const char *text, const chlangid_context *context,
                             const chlangid *model)
{
    if (QV_FAILED(result != nullptr) || QV_FAILED(text != nullptr) || QV_FAILED(context != nullptr) ||
        QV_FAILED(model != nullptr))
        return 0;
    // A reused result keeps nothing of the call before: no stale reason or candidates.
    clear_chlangid_result(result);
    held_string encoding(kNameBytes), language(kNameBytes);
    if (encoding.s == nullptr || language.s == nullptr)
        return 0;
    int32_t number = kNoLanguage;
    lid_fast_result words{};
    if (context->utf8_mode != 0 || !name_declared_cjk(encoding.s, language.s, text)) {
        held_string plain(kPlainTextBytes);
        if (!to_plain_text(plain, text, model, context->html_flag))
            return 0;
        if (context->utf8_mode != 0) {
            number = find_utf8_lang_chlangid(plain.s, context->utf8_chmap);
            if (number == kNoLanguage)
                number = identify_words(plain.s, model, context->confidence, context->do_bilingual,
                                        context->window_length)
                             .language;
            const int count = number != kNoLanguage ? 1 : 0;
            if (count != 0) {
                name_language(language.s, number);
                strcpy_d_string(encoding.s, "UTF-8");
            }
            if (!set_chlangid_result(result, encoding.text(), language.text()))
                return 0;
            result->nb_results = count;   // an empty answer 0 is written but not counted
            return count;
        }
        words = identify_words(plain.s, model, context->confidence, context->do_bilingual, context->window_length);
        number = words.language;
        const bool cjk = looks_cjk(plain.s, model) && !in_single_byte_scripts(number);
        if (words.script_flag == 0 && cjk) {
            name_cjk_text(encoding.s, language.s, plain.s, model->cjk);
        } else {
            name_language(language.s, number);
            strcpy_d_string(encoding.s, encoding_20020108(number));
        }
    }
    apply_cyrillic_names(encoding.s, language.s, number);
    if (is_unknown_name(language.s, true)) {
        result->nb_results = 0;
        set_why_unknown_chlangid_result(result, words.reason);
        return 0;
    }
    if (!set_chlangid_result(result, encoding.text(), language.text()))
        return 0;
    if (context->do_bilingual == 0 || words.bilingual_found == 0)
        return 1;
    name_language(language.s, words.second_language);
    if (strcmp(language.text(), "UNKNOWN") == 0) {
        set_at_dd_string(result->languages, 1, "UNKNOWN");   // recorded, not counted
        return 1;
    }
    strcpy_d_string(encoding.s, encoding_20020108(words.second_language));
    return set_answer_chlangid_result(result, 1, encoding.text(), language.text()) ? 2 : 1;
}

int find_char_and_lang_chlangid_20020102(d_string *encoding, d_string *language, const char *text,
                                         const chlangid *model, float confidence)
{
    if (QV_FAILED(encoding != nullptr) || QV_FAILED(language != nullptr) || QV_FAILED(text != nullptr) ||
        QV_FAILED(model != nullptr))
        return 0;
    int32_t number = kNoLanguage;
    if (!name_declared_cjk(encoding, language, text)) {
        held_string plain(kPlainTextBytes);
        if (!to_plain_text(plain, text, model, 1))
            return 0;
        const lid_fast_result words = identify_words(plain.s, model, confidence, 0, kOldWindowLength);
        number = words.language;
        const bool cjk = looks_cjk(plain.s, model) && !in_single_byte_scripts(number) && number != kArabic;
        if (words.script_flag != 0 || !cjk) {
            name_language(language, number);
            strcpy_d_string(encoding, encoding_20020102(number));
        } else {
            name_cjk_text(encoding, language, plain.s, model->cjk);
        }
    }
    apply_cyrillic_names(encoding, language, number);
    if (is_unknown_name(language, false)) {
        strcpy_d_string(language, "Unknown");
        return 0;
    }
    return 1;
}

int find_char_and_lang_chlangid_old(d_string *encoding, d_string *language, const char *text, const chlangid *model)
{
    if (QV_FAILED(encoding != nullptr) || QV_FAILED(language != nullptr) || QV_FAILED(text != nullptr) ||
        QV_FAILED(model != nullptr))
        return 0;
    if (name_declared_cjk(encoding, language, text))
        return 1;
    held_string plain(kPlainTextBytes);
    if (!to_plain_text(plain, text, model, 1))
        return 0;
    if (!looks_cjk(plain.s, model)) {
        name_language(language, kNoLanguage);
        strcpy_d_string(encoding, "ASCII");
        return 1;
    }
    name_cjk_text(encoding, language, plain.s, model->cjk);
    return 1;
}
