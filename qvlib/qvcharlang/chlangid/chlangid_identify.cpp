// Identification of the encoding and language of a document with a model, a context and a
// result; the quoted charset shortcut; the ranking of candidate languages; and the steps the
// two-string identification shares (the length copy, the UTF-16 readings, the CJK detection).
#include "qvcharlang/chlangid/chlangid_identify.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include "qvcharlang/charset_ids.h"
#include "qvcharlang/chlangid/chlangid.h"
#include "qvcharlang/chlangid/chlangid_context.h"
#include "qvcharlang/chlangid/chlangid_naming.h"
#include "qvcharlang/chlangid/chlangid_text_stats.h"
#include "qvcharlang/chlangid/unicode_script.h"
#include "qvcjk/cjkencoding/cjk_dtcinfo.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvstd/html_text.h"
#include "qvstd/qv_encoding.h"
#include "qvtkzo/lingp_language.h"
#include "zade/japanese_encoding/cjk_detect.h"
#include "zade/japanese_encoding/cjkcharset.h"

namespace {

// Language numbers the decisions test by value.
constexpr int32_t kHungarian = 13;
constexpr int32_t kRussian = 15;
constexpr int32_t kChinese = 16;
constexpr int32_t kJapanese = 17;
constexpr int32_t kKorean = 18;
constexpr int32_t kGreek = 21;
constexpr int32_t kHebrew = 22;
constexpr int32_t kArabic = 28;
constexpr int32_t kBulgarian = 40;
constexpr int32_t kMongolian = 89;
constexpr int32_t kThai = 123;
// One language can have several numbers, one for each encoding its bytes may be in: 15, 141 and
// 142 are all Russian, and get_lang_encoding_chlangid names their encodings CP1251, ISO8859-5 and
// KOI8R. Code that tests for a language has to list each of its numbers.
constexpr int32_t kUkrainianKoi8 = 131;
constexpr int32_t kUkrainianCp1251 = 132;
constexpr int32_t kRussianIso = 141;
constexpr int32_t kRussianKoi8 = 142;
constexpr int32_t kUkrainianIso = 147;
constexpr int32_t kHungarianUtf8 = 163;

constexpr double kRankNonLetterRatio = 0.3;     // at most this, the ranking asks the word identifier
// One budget covers both the search for the quote and the value after it, and
// detect_encoding_chlangid sizes its buffer from it, so the value and its ending zero fit.
constexpr uint32_t kDeclaredValueSteps = 100;   // bytes of a quoted declaration examined at most
constexpr uint32_t kTopLanguagesSize = 10;

// Lets identify leave by any of its early returns without leaking the table of candidates.
struct free_table { void operator()(dl_tab *t) const { free_dl_tab(t); } };
using table_ptr = std::unique_ptr<dl_tab, free_table>;

// Whether the plain text may be CJK rather than a single-byte European encoding; the Arabic
// rule may name the language on the way.
int single_byte_decision(int32_t *lang, const d_string *plain, const chlangid_context &context,
                         const chlangid *model, const lid_fast_result &found)
{
    const chlangid_byte_stats stats =
        byte_stats_chlangid(get_buff_d_string(plain), letter_table_chlangid(model), CHLANGID_STATS_TAB_IS_SPACE);
    int cjk = 0;
    // Hungarian's accented letters are non-letters here: only a text without letters may be CJK.
    if (stats.letters <= 0 || (many_non_letters_chlangid(stats) && *lang != kHungarianUtf8 && *lang != kHungarian)) {
        cjk = 1;
        // The Arabic test is kept from the Cyrillic, Greek and Hebrew numbers, so an identifier
        // answer such as 40 (Bulgarian) is not turned into Arabic however many non-letters the
        // text has.
        if (!is_cyrillic_or_script_form_chlangid(*lang) && arabic_share_chlangid(stats)) {
            *lang = kArabic;
            cjk = 0;
        }
    }
    // The second test also covers an Arabic answer that came from the identifier itself, when the
    // share test above did not fire. Bulgarian and Mongolian are not script forms: with many
    // non-letters, number 40 keeps the flag at 1 and goes on to the CJK detection, while 21
    // (Greek) has it cleared here.
    if (context.encoding == CHLANGID_UTF8_ENCODING || (cjk && (is_script_form_chlangid(*lang) || *lang == kArabic)))
        cjk = 0;
    // Only the flag is withdrawn; a language changed to Arabic above stays changed.
    if (found.script_flag != 0)
        cjk = 0;
    return cjk;
}

// Nothing was named: the identifier's reason and its best candidates.
void report_unknown(chlangid_result *result, const lid_fast_result &found, const dl_tab *top, d_string *language,
                    d_string *encoding, const chlangid_cjk_answer &answer, const char *text)
{
    result->nb_results = 0;
    result->why_unknown = found.reason;
    // The identifier's table holds the number of languages in slot 0, the number of words in slot
    // 1, then pairs of language number and count. Candidate 0 is read from slots 2 and 3,
    // candidate 1 from slots 4 and 5.
    const int32_t listed = get_at_dl_tab(top, 0);
    const int32_t words = get_at_dl_tab(top, 1);
    for (int32_t k = 0; k < listed; k++) {
        const auto slot = static_cast<uint32_t>(k);
        // The CJK flag is 0, so the candidate is named from its own number and the text, and the
        // codes in answer have no say. Both strings are overwritten in each round, including a
        // declared UTF-8, which nobody needs once the call has no answer.
        get_lang_encoding_chlangid(language, encoding, get_at_dl_tab(top, 2 + 2 * slot), 0, answer.set_code,
                                   answer.encoding_code, text);
        // The score is the candidate's share of the words: 30 of 120 gives 0.25. The test keeps a
        // text without words from dividing by zero.
        const float score = words != 0 ? static_cast<float>(get_at_dl_tab(top, 3 + 2 * slot)) /
                                              static_cast<float>(words)
                                        : 0.0f;
        if (!add_topfreq_lang_chlangid_result(result, get_buff_d_string(encoding), get_buff_d_string(language),
                                              score))
            break;   // no memory: the candidates listed so far stand
    }
}

// Asks the sources in order: the declared charset, the scripts of UTF-8 text, the word-list
// identifier, then the byte tests and the CJK detection, which can override the identifier. The
// caller must have emptied the result and opened the text; whatever is allocated here is freed on
// every return.
int identify(chlangid_result *result, const chlangid_text &text, const chlangid_context &context,
             const chlangid *model)
{
    chlangid_string encoding(init_d_string(CHLANGID_NAME_BYTES));
    chlangid_string language(init_d_string(CHLANGID_NAME_BYTES));
    chlangid_string scratch(init_d_string(CHLANGID_NAME_BYTES));
    chlangid_string scratch_language(init_d_string(CHLANGID_NAME_BYTES));
    if (encoding == nullptr || language == nullptr || scratch == nullptr || scratch_language == nullptr)
        return 0;
    // Zeroed because the identifier may never run: a declared charset or an admitted UTF-8
    // language skips it, and the bilingual test near the end must then find no second language.
    lid_fast_result found{};
    chlangid_cjk_answer answer{CJK_LANG_NONE, CJK_ENC_UNDETERMINED, 0};

    // A return of 1 means both names are settled, and all detection is skipped. A declared UTF-8
    // returns 0 but leaves "UTF-8" in encoding, so the language is still worked out below and the
    // filled string marks the encoding as decided.
    if (check_charset_lang_html_chlangid(encoding.get(), language.get(), text.bytes) != 1) {
        const chlangid_string plain = plain_text_chlangid(text.bytes, model, 1);
        if (plain == nullptr)
            return 0;
        int32_t lang = 0;
        bool utf8_found = false;
        if (model->map != nullptr) {
            lang = find_utf8_lang_chlangid(plain.get(), model->map);
            utf8_found = lang != 0;
        }
        int cjk = 0;
        const bool restricted = context.languages_restricted != 0 && context.admitted_languages != nullptr;
        table_ptr top(init_dl_tab(kTopLanguagesSize));
        if (top == nullptr)
            return 0;
        // A UTF-8 language the caller does not admit is not final: the identifier runs with the
        // admitted languages and its answer replaces lang.
        if (!utf8_found || !admits_language_chlangid_context(&context, lang)) {
            lid_fast_request request = fast_request_chlangid(model, context.confidence);
            request.do_bilingual = context.do_bilingual;
            // A window of 0 means no boundary search. The sign is tested before the cast because a
            // negative length would become a huge unsigned window.
            request.boundary_window = context.detect_lang_boundary != 0 && context.boundary_window_length > 0
                                          ? static_cast<uint32_t>(context.boundary_window_length)
                                          : 0;
            // Without languages_restricted the identifier gets null even if the context still
            // carries a table, so a leftover table restricts nothing.
            request.admitted = restricted ? context.admitted_languages : nullptr;
            request.top_languages = top.get();
            // The identifier writes the segments straight into the result's own tables. Only their
            // number has to be copied afterwards, and it stands even if no language is named in
            // the end.
            request.segment_offsets = result->segment_offsets;
            request.segment_flags = result->segment_flags;
            lang = which_lang_fast_text_language_id(get_buff_d_string(plain.get()), model->eulid, &request, &found);
            if (request.boundary_window != 0)
                result->nb_segments = static_cast<int32_t>(found.nb_segments);
            // Without a tokenizer or a CJK model this whole step is skipped and the identifier's
            // language stands, even for a text without letters.
            if (model->tokenizer != nullptr && model->cjk != nullptr) {
                cjk = single_byte_decision(&lang, plain.get(), context, model, found);
                // Thai is tried before the CJK detection because that detection's answer would
                // take precedence in the naming. With the flag back at 0, number 123 is named as
                // CP874.
                if (cjk && is_thai_text_chlangid(get_buff_d_string(plain.get()))) {
                    lang = kThai;
                    cjk = 0;
                }
                if (cjk)
                    answer = detect_cjk_chlangid(plain.get(), &text, model, CHLANGID_PAIRS_INTO_PADDING);
            }
        }
        // A CJK answer in a language the caller did not admit is dropped.
        if (restricted && answer.set_code != CJK_LANG_NONE) {
            // The admitted languages are kept as numbers, so the CJK codes are first turned into a
            // name and the name into a number. The scratch strings are used because encoding may
            // hold a declared UTF-8 that must survive.
            sprintf_charlang1_chlangid(scratch.get(), scratch_language.get(), answer.set_code, answer.encoding_code);
            const auto named = static_cast<int32_t>(language_str_to_id(get_buff_d_string(scratch_language.get())));
            if (!admits_language_chlangid_context(&context, named))
                answer = {CJK_LANG_NONE, CJK_ENC_UNDETERMINED, 0};
        }
        // A declared UTF-8 stays the reported encoding: the naming then writes elsewhere.
        d_string *named_encoding = last_c_d_string(encoding.get()) == 0 ? encoding.get() : scratch.get();
        // When the CJK detection found nothing, or its answer was dropped above, the codes are the
        // "no answer" pair and the naming falls back to the identifier's lang. A text flagged as
        // possible CJK can therefore still be reported as, say, French.
        if (!get_lang_encoding_chlangid(language.get(), named_encoding, lang, cjk, answer.set_code,
                                        answer.encoding_code, text.bytes)) {
            // Reached only with language 0 and no CJK answer. The identifier has then surely run,
            // since skipping it takes a nonzero language, so found and top describe this text.
            report_unknown(result, found, top.get(), language.get(), encoding.get(), answer, text.bytes);
            return 0;
        }
    }

    if (!set_chlangid_result(result, get_buff_d_string(encoding.get()), get_buff_d_string(language.get())))
        return 0;
    // From here on a failure costs only the second language: the first answer is already in the
    // result and its count is what is returned.
    if (context.do_bilingual != 0 && found.bilingual_found != 0) {
        clear_d_string(encoding.get());
        clear_d_string(language.get());
        // The CJK flag is 0 so that the second language is named by its own number, even when the
        // first answer came from the CJK detection.
        if (get_lang_encoding_chlangid(language.get(), encoding.get(), found.second_language, 0, answer.set_code,
                                       answer.encoding_code, text.bytes) &&
            set_answer_chlangid_result(result, 1, get_buff_d_string(encoding.get()),
                                       get_buff_d_string(language.get())))
            result->why_unknown = CHLANGID_VALID;
    }
    return result->nb_results;
}

// The value of a quoted declaration after key's '=' into value (CHLANGID_NAME_BYTES + 1
// bytes); false when the text ends before a quote.
bool quoted_value(char *value, const char *after_key)
{
    // The first quote after the key counts as the opening one, wherever it stands. For
    // charset="big5"> the value is BIG5; for charset=big5"> the quote found is the closing one,
    // the next byte is '>' and the value is empty. With no quote in the first 100 bytes the value
    // is empty too.
    uint32_t step = 0;
    for (; step < kDeclaredValueSteps && after_key[step] != '\'' && after_key[step] != '"'; step++)
        if (after_key[step] == 0)
            return false;
    if (step < kDeclaredValueSteps)
        step++;   // past the quote
    uint32_t length = 0;
    // Goes on with the same step count, so a value cut by the budget has at most 99 bytes. The
    // byte is held as unsigned because toupper is undefined for negative values other than EOF.
    for (; step < kDeclaredValueSteps; step++) {
        const auto byte = static_cast<unsigned char>(after_key[step]);
        if (byte == '>' || byte == 0 || byte == '"' || byte == ';')
            break;
        if (byte != ' ' && byte != '\t')
            value[length++] = static_cast<char>(toupper(byte));
    }
    value[length] = 0;
    return true;
}

}  // namespace

// ---------------------------------------------------------------- shared steps

void chlangid_string_free::operator()(d_string *s) const { free_d_string(s); }
void chlangid_ustring_free::operator()(d_ustring *s) const { free_d_ustring(s); }

// Null stands for either failure, of the string or of the conversion; the smart pointer frees a
// half-made string. Both identify and the ranking count letters on this text and not on the raw
// document.
chlangid_string plain_text_chlangid(const char *text, const chlangid *model, int32_t meta)
{
    chlangid_string plain(init_d_string(CHLANGID_PLAIN_BYTES));
    if (plain == nullptr || fast_html_to_text(plain.get(), text, 1, model->control_char, meta) == nullptr)
        return nullptr;
    return plain;
}

// Failure looks the same as finding nothing: the "none, undetermined" pair comes back when the
// model is missing, the text is too long or no memory was had. The bytes must end in a NUL, as
// count only sizes the buffer.
chlangid_cjk_answer cjk_of_bytes_chlangid(const char *bytes, uint64_t count, const cjk_dtcinfo *cjk)
{
    chlangid_cjk_answer answer{CJK_LANG_NONE, CJK_ENC_UNDETERMINED, 0};
    if (cjk == nullptr || count > UINT32_MAX - 100)
        return answer;
    // The 100 spare units are why counts above UINT32_MAX - 100 are refused above: the sum would
    // wrap in 32 bits and the buffer would come out too small.
    chlangid_ustring units(init_d_ustring(static_cast<uint32_t>(count + 100)));
    if (units == nullptr || !strcpy_ascii_d_ustring(units.get(), bytes))
        return answer;
    answer.set_code = get_lang_encoding(&answer.encoding_code, units.get(), cjk);
    return answer;
}

int open_text_chlangid(chlangid_text *text, const char *bytes, uint64_t length)
{
    *text = {bytes, bytes, length, nullptr};
    // Exactly 100000000 is taken as "up to the NUL", so that value cannot be given as a real
    // length. No copy is made, and the caller's bytes must stay alive until the call is over.
    if (length == CHLANGID_TO_NUL)
        return 1;
    if (length > UINT64_MAX - 8)
        return 0;   // no block holds it with its four zero bytes
    d_string *copy = init_d_string(length + 4);
    if (copy == nullptr || !memcpy_d_string(copy, bytes, length)) {
        free_d_string(copy);
        return 0;
    }
    char *buffer = get_buff_d_string(copy);
    // Keeps the string functions from stopping at a zero byte inside the text. The UTF-16 readings
    // see the replaced bytes too: 41 00 in the input becomes 41 20 and reads little-endian as
    // 0x2041.
    std::replace(buffer, buffer + length, '\0', ' ');
    memset(buffer + length, 0, 4);   // init_d_string gave length + 5 bytes
    text->copy = copy;
    text->bytes = buffer;
    return 1;
}

// With a length, text->bytes points into the copy, so it must not be used after this call.
void close_text_chlangid(chlangid_text *text)
{
    free_d_string(text->copy);
    text->copy = nullptr;
}

uint64_t readable_bytes_chlangid(const chlangid_text *text)
{
    return text->length == CHLANGID_TO_NUL ? strlen(text->bytes) + 1 : text->length + 4;
}

int read_utf16_chlangid(d_ustring *units, const chlangid_text *text, int little_endian, chlangid_pair_walk walk)
{
    // With length 5, PAIRS_INTO_PADDING gives end 8 and the pairs at 0, 2, 4 and 6, the last one
    // being padding; PAIRS_WITHIN_LENGTH gives end 5 and only the pairs at 0 and 2. The first
    // reaches at most offset length + 2, inside the four zero bytes.
    uint64_t end = readable_bytes_chlangid(text);
    if (text->length != CHLANGID_TO_NUL)
        end = walk == CHLANGID_PAIRS_INTO_PADDING ? text->length + 3 : text->length;
    // Units are counted in 32 bits: a longer text is read as far as they reach.
    end = std::min<uint64_t>(end, 2ull * (UINT32_MAX - 2));
    clear_d_ustring(units);
    if (!d_ustring_adjust_size(units, static_cast<uint32_t>(end / 2 + 2)))
        return 0;
    const auto *bytes = reinterpret_cast<const unsigned char *>(text->bytes);
    for (uint64_t i = 0; i + 1 < end; i += 2) {
        const unsigned first = bytes[i];
        const unsigned second = bytes[i + 1];
        // The bytes 4E 2D give 256 * 78 + 45 = 0x4E2D in big-endian order and 0x2D4E in
        // little-endian order.
        const auto unit = static_cast<uint16_t>(little_endian ? first + 256 * second : 256 * first + second);
        d_ustring_add_char(units, unit);   // room was made above
        // The zero pair itself has been stored by now, so such a text ends in two 0 units. The two
        // units added to end / 2 leave room for the closing one.
        if (first == 0 && second == 0)
            break;
    }
    d_ustring_add_char(units, 0);
    return 1;
}

// Tries the plain text as bytes first and reads the working text as UTF-16 only if that settles
// nothing. The UTF-16 readings use text and not plain, as the conversion to plain text works on
// single bytes.
chlangid_cjk_answer detect_cjk_chlangid(const d_string *plain, const chlangid_text *text, const chlangid *model,
                                        chlangid_pair_walk walk)
{
    if (model->cjk == nullptr)
        return {CJK_LANG_NONE, CJK_ENC_UNDETERMINED, 0};
    chlangid_cjk_answer answer = cjk_of_bytes_chlangid(get_buff_d_string(plain), last_c_d_string(plain), model->cjk);
    if (answer.encoding_code != CJK_ENC_NOT_CJK && answer.encoding_code != CJK_ENC_UCS2_UNKNOWN &&
        answer.encoding_code != CJK_ENC_UNDETERMINED)
        return answer;
    chlangid_ustring units(init_d_ustring(1));   // each reading sizes it
    if (units == nullptr)
        return {CJK_LANG_NONE, CJK_ENC_UNDETERMINED, 0};
    const auto *head = reinterpret_cast<const unsigned char *>(text->bytes);
    // Only the little-endian mark needs a test. A text that starts with FE FF is read big-endian
    // first anyway.
    const bool marked_little = head[0] == 0xFF && head[1] == 0xFE;   // head[1] is readable: head[0] is not NUL
    if (!read_utf16_chlangid(units.get(), text, marked_little ? 1 : 0, walk))
        return {CJK_LANG_NONE, CJK_ENC_UNDETERMINED, 0};
    answer.set_code = find_lang_of_unicode(&answer.encoding_code, get_buff_d_ustring(units.get()),
                                           last_c_d_ustring(units.get()));
    if (!marked_little && answer.set_code == CJK_LANG_NONE) {
        if (!read_utf16_chlangid(units.get(), text, 1, walk))
            return {CJK_LANG_NONE, CJK_ENC_UNDETERMINED, 0};
        answer.set_code = find_lang_of_unicode(&answer.encoding_code, get_buff_d_ustring(units.get()),
                                               last_c_d_ustring(units.get()));
        // Stays 0 for a text with the FF FE mark, though that one was read little-endian as well:
        // the field tells only that the second reading decided.
        answer.little_endian = answer.set_code != CJK_LANG_NONE ? 1 : 0;
    }
    // Makes the pair the exact "no answer" that get_lang_encoding_chlangid tests for. With any
    // other encoding code left here, a text without a CJK language would be named by the codes
    // instead of by the identifier's language.
    if (answer.set_code == CJK_LANG_NONE)
        answer.encoding_code = CJK_ENC_UNDETERMINED;
    return answer;
}

int is_script_form_chlangid(int32_t lang)
{
    switch (lang) {
    case kRussian: case kGreek: case kHebrew: case kUkrainianKoi8: case kUkrainianCp1251:
    case kRussianIso: case kRussianKoi8: case kUkrainianIso:
        return 1;
    default:
        return 0;
    }
}

int is_cyrillic_or_script_form_chlangid(int32_t lang)
{
    return is_script_form_chlangid(lang) || lang == kBulgarian || lang == kMongolian ? 1 : 0;
}

const unsigned char *letter_table_chlangid(const chlangid *model)
{
    // A model made without a letter table counts no byte as a letter, as its stored form reads.
    static const unsigned char no_letters[CHLANGID_TABLE_BYTES] = {};
    // With the empty table every byte is a non-letter, so identify treats the text as possible CJK
    // and the ranking goes straight to the CJK detection.
    return model->eu_char != nullptr ? model->eu_char : no_letters;
}

lid_fast_request fast_request_chlangid(const chlangid *model, float confidence)
{
    lid_fast_request request{};
    request.tokenizer = model->tokenizer;
    request.utf8_tokenizer = model->utf8_tokenizer;
    request.lower = model->tolower_tab;
    request.max_languages = CHLANGID_MAX_LANGUAGES;
    request.confidence = confidence;
    request.max_words = CHLANGID_MAX_WORDS;
    request.window_length = CHLANGID_WINDOW_LENGTH;
    return request;
}

// ---------------------------------------------------------------- identification

int langid_chlangid(chlangid_result *result, const char *text, const chlangid_context *context,
                    const chlangid *model)
{
    return langid_chlangid_with_len(result, text, CHLANGID_TO_NUL, context, model);
}

int langid_chlangid_with_len(chlangid_result *result, const char *text, uint64_t length,
                             const chlangid_context *context, const chlangid *model)
{
    clear_chlangid_result(result);   // also when the call is refused: no stale answer stands
    // The identifier is demanded at once, although a text with a declared charset would be
    // answered without it.
    if (result == nullptr || text == nullptr || model == nullptr || model->eulid == nullptr)
        return 0;
    chlangid_text working;
    if (!open_text_chlangid(&working, text, length))
        return 0;
    const int count = identify(result, working, context != nullptr ? *context : CHLANGID_DEFAULT_CONTEXT, model);
    // Closed here, outside identify, so that one call covers all of its returns. The result must
    // not keep pointers into the working text.
    close_text_chlangid(&working);
    return count;
}

// Unlike langid_chlangid this does not need the model's identifier for a quoted declaration, so a
// model without one still answers such a text.
int detect_encoding_chlangid(chlangid_result *result, const char *text, const chlangid_context *context,
                             const chlangid *model)
{
    clear_chlangid_result(result);
    if (result == nullptr || text == nullptr || model == nullptr)
        return 0;
    const char *at = nullptr;
    // The order of the keys decides, not their place in the text: a charset= far down wins over an
    // encoding= in the first line. The search is case-sensitive, so Charset= is not found.
    for (const char *key : {"CHARSET=", "charset=", "encoding="})
        if ((at = strstr(text, key)) != nullptr) {
            at += strlen(key);
            break;
        }
    char value[kDeclaredValueSteps + 1];
    // The tests run left to right: value is read only after quoted_value has filled it. The
    // fallback looks for a declaration again by its own rules, which take the value directly after
    // the key, without a quote.
    if (at == nullptr || !quoted_value(value, at) || str_to_id_qv_encoding(value) == QV_ENCODING_UNKNOWN)
        return langid_chlangid(result, text, context, model);
    if (!set_chlangid_result(result, value, "UNKNOWN"))
        return 0;
    // The return is not looked at: the answer stands even when its candidate could not be stored.
    add_topfreq_lang_chlangid_result(result, value, "UNKNOWN", 1.0f);
    return 1;
}

uint32_t rank_language_chlangid(df_tab *confidences, dl_tab *languages, dl_tab *charsets, const char *text,
                                const chlangid *model, chlangid_engine *engine)
{
    if (text == nullptr || model == nullptr || engine == nullptr)
        return 0;
    const chlangid_string plain = plain_text_chlangid(text, model, 0);
    if (plain == nullptr)
        return 0;
    const unsigned char *eu_char = letter_table_chlangid(model);
    int64_t letters = 0, non_letters = 0;
    for (const auto *at = reinterpret_cast<const unsigned char *>(get_buff_d_string(plain.get())); *at != 0; ++at)
        ++(eu_char[*at] != 0 ? letters : non_letters);
    // With 1000 letters, 250 non-letters give 0.25 and the identifier ranks the text; 400 give 0.4
    // and the CJK detection takes it with confidence 0.8. The 0 used for a text without letters
    // never counts as a low ratio, because the next test asks for letters first.
    const double ratio = letters > 0 ? static_cast<double>(non_letters) / static_cast<double>(letters) : 0.0;
    if (letters > 0 && ratio <= kRankNonLetterRatio)
        return model->eulid == nullptr || model->tokenizer == nullptr
                   ? 0
                   : rank_language_fast_language_id(confidences, languages, charsets, get_buff_d_string(plain.get()),
                                                    model->eulid, model->tokenizer, engine->heap);

    // The detection gets the document as given, markup included; the plain text served only for
    // the ratio. No UTF-16 reading is tried here, unlike in detect_cjk_chlangid.
    const chlangid_cjk_answer answer = cjk_of_bytes_chlangid(text, strlen(text), model->cjk);
    int32_t language = 0;
    switch (answer.set_code) {
    case CJK_LANG_CHINESE: language = kChinese; break;
    case CJK_LANG_JAPANESE: language = kJapanese; break;
    case CJK_LANG_KOREAN: language = kKorean; break;
    default: return 0;
    }
    // Twice the non-letters per letter, held to 1: with no letter at all the bytes are all CJK.
    const float confidence = letters > 0 ? std::min(1.0f, 2.0f * static_cast<float>(ratio)) : 1.0f;
    if (confidences != nullptr)
        set_at_df_tab(confidences, 0, confidence);
    if (languages != nullptr)
        set_at_dl_tab(languages, 0, language);
    if (charsets != nullptr)
        set_at_dl_tab(charsets, 0, cjk_charset_to_lingp_charset(answer.encoding_code));
    return 1;
}
