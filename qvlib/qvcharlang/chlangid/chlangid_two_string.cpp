// The two-string identification: UTF-16 recognised by its zero bytes and read through UTF-8,
// the scripts of UTF-8 text, the word identifier, the byte statistics, the Thai test and the
// CJK detection, the answer written as an encoding name and a language name.
#include "qvcharlang/chlangid/chlangid_two_string.h"

#include <cstring>

#include "qvcharlang/chlangid/chlangid.h"
#include "qvcharlang/chlangid/chlangid_identify.h"
#include "qvcharlang/chlangid/chlangid_naming.h"
#include "qvcharlang/chlangid/chlangid_text_stats.h"
#include "qvcharlang/chlangid/unicode_script.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/qv_encoding.h"
#include "qvtkzo/lingp_language.h"
#include "qvuni/utf_convert.h"
#include "zade/japanese_encoding/cjkcharset.h"

namespace {

constexpr int32_t kArabic = 28;
constexpr int32_t kThai = 123;
constexpr int32_t kFirstUtf8 = 152;
constexpr int32_t kLastUtf8 = 306;
constexpr int32_t kCyrillicUtf8 = 295;   // the script step's Cyrillic without a language

enum class utf16_order { none, little, big };

// The byte order whose (letter, zero) pairs dominate the head of the caller's bytes. The
// zero bytes are the point here, so the caller's bytes are read, not the copy, within the
// length or up to the NUL.
utf16_order utf16_order_of(const chlangid_text &text)
{
    const uint64_t end = text.length != CHLANGID_TO_NUL ? text.length
                                                        : strnlen(text.given, CHLANGID_UTF16_TEST_BYTES) + 1;
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.given);
    uint32_t little = 0, big = 0;
    for (uint64_t i = 0; i < CHLANGID_UTF16_TEST_BYTES && i + 1 < end; i += 2) {
        if (bytes[i] == 0 && bytes[i + 1] == 0)
            break;
        if (bytes[i + 1] == 0)
            little++;
        else if (bytes[i] == 0)
            big++;
    }
    if (big >= CHLANGID_UTF16_MIN_PAIRS && big >= little + CHLANGID_UTF16_MIN_PAIRS)
        return utf16_order::big;
    if (little >= CHLANGID_UTF16_MIN_PAIRS && little >= big + CHLANGID_UTF16_MIN_PAIRS)
        return utf16_order::little;
    return utf16_order::none;
}

// The caller's bytes read as UTF-16 in that order, in UTF-8 into out, ended by two zero bytes.
int utf16_to_utf8(d_string *out, const chlangid_text &text, utf16_order order)
{
    const chlangid_text given{text.given, text.given, text.length, nullptr};
    chlangid_ustring units(init_d_ustring(1));
    if (units == nullptr ||
        !read_utf16_chlangid(units.get(), &given, order == utf16_order::little ? 1 : 0, CHLANGID_PAIRS_WITHIN_LENGTH))
        return 0;
    const uint16_t *unit = get_buff_d_ustring(units.get());
    const uint32_t count = uni_strlen_qvstd(unit);
    clear_d_string(out);
    if (!d_string_adjust_size(out, 3ull * count + 2))
        return 0;
    char *at = get_buff_d_string(out);
    uint64_t length = 0;
    for (uint32_t i = 0; i < count; i++)
        length += static_cast<uint64_t>(uni2utf8(at + length, unit[i]));
    at[length] = 0;
    at[length + 1] = 0;
    set_last_char_pos_d_string(out, length);
    return 1;
}

// 1 identified, 0 not, -1 when no memory was had.
int identify(d_string *encoding, d_string *language, const chlangid_text &text, const chlangid *model,
             float confidence)
{
    if (check_charset_lang_html_chlangid(encoding, language, text.bytes) == 1)
        return 1;
    const utf16_order order = utf16_order_of(text);
    chlangid_string plain;
    if (order != utf16_order::none) {
        const chlangid_string utf8(init_d_string(CHLANGID_PLAIN_BYTES));
        if (utf8 == nullptr || !utf16_to_utf8(utf8.get(), text, order))
            return -1;
        plain = plain_text_chlangid(get_buff_d_string(utf8.get()), model, 1);
    } else {
        // The copy ends at the length, so this is the text of its length bytes.
        plain = plain_text_chlangid(text.bytes, model, 1);
    }
    if (plain == nullptr)
        return -1;
    const char *plain_text = get_buff_d_string(plain.get());

    lid_fast_request request = fast_request_chlangid(model, confidence);
    if (order != utf16_order::none)
        request.tokenizer = model->utf8_tokenizer;
    lid_fast_result found{};
    int32_t lang = 0;
    bool utf8_found = false;
    int cjk = 0;
    chlangid_cjk_answer answer{CJK_LANG_NONE, CJK_ENC_UNDETERMINED, 0};
    if (model->map != nullptr)
        lang = find_utf8_lang_chlangid(plain.get(), model->map);
    if (lang != 0) {
        utf8_found = true;
        // Another language of the Cyrillic script may win through its words.
        if (lang == kCyrillicUtf8 || lang == UTF8_LANG_RUSSIAN)
            if (const int32_t words = which_lang_fast_text_language_id(plain_text, model->eulid, &request, &found))
                lang = words;
    } else {
        lang = which_lang_fast_text_language_id(plain_text, model->eulid, &request, &found);
        const chlangid_byte_stats stats =
            byte_stats_chlangid(plain_text, letter_table_chlangid(model),
                                CHLANGID_STATS_TAB_IS_SPACE | CHLANGID_STATS_SKIP_UNDERSCORE);
        if (many_non_letters_chlangid(stats)) {
            cjk = 1;
            if (is_cyrillic_or_script_form_chlangid(lang)) {   // bytes never CJK
                cjk = 0;
            } else if (arabic_share_chlangid(stats)) {
                lang = kArabic;
                cjk = 0;
            } else if (lang == kArabic) {
                cjk = 0;
            }
        }
        if (found.script_flag != 0)
            cjk = 0;
        if (((cjk && found.script_flag == 0) || (lang == 0 && found.reason != LID_REASON_MIXED)) &&
            is_thai_text_chlangid(plain_text)) {
            lang = kThai;
            cjk = 0;
        }
        if (cjk)
            answer = detect_cjk_chlangid(plain.get(), &text, model, CHLANGID_PAIRS_WITHIN_LENGTH);
    }

    int identified = 1;
    id_to_str_lingp_language(language, lang < 0 ? 0u : static_cast<uint32_t>(lang));
    if ((lang >= kFirstUtf8 && lang <= kLastUtf8) || utf8_found) {
        strcpy_d_string(encoding, "UTF-8");
    } else if (cjk && (answer.set_code != CJK_LANG_NONE || answer.encoding_code != CJK_ENC_UNDETERMINED)) {
        sprintf_charlang1_chlangid(encoding, language, answer.set_code, answer.encoding_code);
    } else if (lang == 0) {
        strcpy_d_string(language, "Unknown");
        strcpy_d_string(encoding, "Unknown");
        identified = 0;
    } else {
        // A single-byte answer; the Arabic test looks at the plain text here.
        get_lang_encoding_chlangid(language, encoding, lang, 0, CJK_LANG_NONE, CJK_ENC_UNDETERMINED,
                                   lang == kArabic ? plain_text : text.bytes);
    }
    if (order == utf16_order::little || answer.little_endian)
        strcpy_d_string(encoding, "UTF-16LE");
    else if (order == utf16_order::big)
        strcpy_d_string(encoding, "UTF-16BE");
    return identified;
}

}  // namespace

int find_char_and_lang_chlangid_w_len(d_string *encoding, d_string *language, const char *text, uint64_t length,
                                      const chlangid *model, float confidence)
{
    if (encoding == nullptr || language == nullptr || text == nullptr || model == nullptr || model->eulid == nullptr)
        return 0;
    chlangid_text working;
    int identified = -1;
    if (open_text_chlangid(&working, text, length)) {
        identified = identify(encoding, language, working, model, confidence);
        close_text_chlangid(&working);
    }
    if (identified >= 0)
        return identified;
    strcpy_d_string(language, "Unknown");
    strcpy_d_string(encoding, "Unknown");
    return 0;
}

int find_char_and_lang_chlangid(d_string *encoding, d_string *language, const char *text, const chlangid *model,
                                float confidence)
{
    return find_char_and_lang_chlangid_w_len(encoding, language, text, CHLANGID_TO_NUL, model, confidence);
}

int iso_find_char_and_lang_chlangid(d_string *encoding, d_string *language, const char *text,
                                    const chlangid *model, float confidence)
{
    const int identified = find_char_and_lang_chlangid(encoding, language, text, model, confidence);
    if (identified != 0) {
        id_to_iso_qv_encoding(encoding, str_to_id_qv_encoding(get_buff_d_string(encoding)));
        id_to_iso_lingp_language(language, language_str_to_id(get_buff_d_string(language)));
    }
    return identified;
}
