// The identification of encoding and language over arbitrary bytes, with and without a
// length, through both identifications, the quoted charset shortcut and the ranking. The
// first byte chooses the context's options; the text lies in an exact-size heap block, so a
// read past its end or past its NUL shows under the address sanitizer. Answers are checked
// for their shape: 0 to 2 answers, names written for every answer counted.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "qvcharlang/chlangid/chlangid.h"
#include "qvcharlang/chlangid/chlangid_context.h"
#include "qvcharlang/chlangid/chlangid_identify.h"
#include "qvcharlang/chlangid/chlangid_two_string.h"
#include "qvcjk/cjkencoding/cjk_dtcinfo.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvltk/language_id/language_id.h"
#include "qvltk/tests/language_id_words.h"
#include "qvltk/qvltk_kinds.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/html_text.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/japanese_encoding/cjklang.h"

namespace {

// Options chosen by the first byte.
enum : uint8_t {
    // Each option is a separate bit, so they combine freely: 3 means with length and bilingual.
    // Higher bits of the first byte are ignored.
    kWithLength = 1,
    kBilingual = 2,
    kOnlyFrench = 4,
    kKnownUtf8 = 8,
    kSegments = 16,
};

// A model of three languages, byte tokenizers, the byte tables and CJK information with one
// known pair; built once and then only read.
chlangid *build_model()
{
    register_qvltk_kinds();
    chlangid *model = init_chlangid();
    if (model == nullptr)
        return nullptr;
    // The words of language 15 consist only of bytes above 0x7F, so they count only if the
    // tokenizers accept such bytes as letters.
    model->eulid = lid_words::build_identifier({{2, {"the", "and", "of", "is"}},
                                                {3, {"le", "et", "de", "est"}},
                                                {15, {"\xE3\xE4\xE5", "\xE2\xE8\xE4", "\xE4\xEE\xEC", "\xEC\xE8\xF0"}}});   // CP1251
    // The class takes in 0x80 to 0xFF; with ASCII letters alone, the words of language 15 could
    // never form tokens.
    model->tokenizer = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-zA-Z\x80-\xFF]"));
    model->utf8_tokenizer = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-zA-Z\x80-\xFF]"));
    model->eu_char = create_eu_char();
    model->control_char = create_control_char();
    // The block is zeroed, so fields not set here start as zero or null. If the allocation fails
    // the model is still returned, just without this information.
    if (auto *info = static_cast<cjk_dtcinfo *>(qv_alloc0(sizeof(cjk_dtcinfo)))) {
        info->tables = init_cjk_langmap_tab();
        if (info->tables != nullptr) {
            // Indexed by the first byte of a pair, then the second. Pairs not set here keep what
            // init_cjk_langmap_tab gave them.
            info->tables->lang_of_pair[0xB0][0xA1] = 6;
            info->tables->lang_of_pair[0xA4][0xA2] = 1;
        }
        model->cjk = info;
    }
    return model;
}

const chlangid *model()
{
    // Built on the first call and kept for the whole process. A failed build is kept as well, and
    // the target then returns at once for every input.
    static chlangid *built = build_model();
    return built;
}

void check_answers(int count, const chlangid_result *result)
{
    // The returned count must agree with the count stored in the result, and both must be 0, 1 or
    // 2.
    if (count < 0 || count > 2 || count != nb_results_chlangid_result(result))
        abort();
    d_string *encoding = init_d_string(20);
    d_string *language = init_d_string(20);
    // Each counted answer must be retrievable and have a language name; an empty encoding is not
    // rejected. If a string could not be allocated, only the count has been checked.
    for (int32_t i = 0; i < count && encoding != nullptr && language != nullptr; i++)
        if (!get_result_chlangid_result(encoding, language, i, result) || last_c_d_string(language) == 0)
            abort();
    free_d_string(encoding);
    free_d_string(language);
}

}  // namespace

QV_FUZZ_TARGET(chlangid_identify)
{
    const chlangid *shared = model();
    if (shared == nullptr || size == 0)
        return 0;
    const uint8_t options = data[0];
    const size_t length = size - 1;
    // The bytes alone in a block of their size, and their part before any NUL, terminated.
    std::unique_ptr<char[]> bare(new char[length == 0 ? 1 : length]);
    // The block has no terminator, so it may be passed only with its length. An empty text still
    // gets a one-byte block, whose content is not read.
    memcpy(bare.get(), data + 1, length);
    // Bounded by length because bare need not contain a NUL. For the five bytes "ab\0cd" this is
    // 2, and terminated becomes the three bytes "ab\0" while bare keeps all five.
    const size_t before_nul = strnlen(bare.get(), length);
    std::unique_ptr<char[]> terminated(new char[before_nul + 1]);
    memcpy(terminated.get(), bare.get(), before_nul);
    terminated[before_nul] = 0;

    chlangid_context *context = init_chlangid_context();
    chlangid_result *result = init_chlangid_result();
    d_string *encoding = init_d_string(20);
    d_string *language = init_d_string(20);
    if (context != nullptr && result != nullptr && encoding != nullptr && language != nullptr) {
        set_do_bilingual_chlangid_context(context, (options & kBilingual) != 0);
        set_detect_lang_boundary_chlangid_context(context, (options & kSegments) != 0);
        if (options & kOnlyFrench)
            add_language_chlangid_context(context, "FRENCH");
        if (options & kKnownUtf8)
            set_encoding_chlangid_context(context, "UTF-8");
        // With the length, the call sees bytes beyond a NUL, as UTF-16 text needs; without it, the
        // text stops at the first NUL.
        const int count = (options & kWithLength)
                              ? langid_chlangid_with_len(result, bare.get(), length, context, shared)
                              : langid_chlangid(result, terminated.get(), context, shared);
        check_answers(count, result);
        // The same result object is used again, so it must describe only this second call by the
        // time its count is compared. This call takes the terminated text whatever the options
        // say.
        check_answers(detect_encoding_chlangid(result, terminated.get(), context, shared), result);
        // No context is passed here, so of the options only kWithLength matters. The answer is a
        // plain 0 or 1.
        const int found = (options & kWithLength)
                              ? find_char_and_lang_chlangid_w_len(encoding, language, bare.get(), length, shared, 1.0f)
                              : find_char_and_lang_chlangid(encoding, language, terminated.get(), shared, 1.0f);
        if (found != 0 && found != 1)
            abort();
        chlangid_engine *engine = init_chlangid_engine();
        df_tab *confidences = init_df_tab(4);
        dl_tab *languages = init_dl_tab(4);
        if (engine != nullptr && confidences != nullptr && languages != nullptr) {
            const uint32_t ranked =
                rank_language_chlangid(confidences, languages, nullptr, terminated.get(), shared, engine);
            for (uint32_t i = 0; i < ranked; i++) {
                const float *c = get_at_df_tab(confidences, i);
                // Written as a negated range so that NaN aborts too: its comparisons are both
                // false, whereas a test for below 0 or above 1 would let it through. A missing
                // entry below ranked is also an error.
                if (c == nullptr || !(*c >= 0.0f && *c <= 1.0f))
                    abort();
            }
        }
        free_df_tab(confidences);
        free_dl_tab(languages);
        rm_chlangid_engine(engine, 0);
    }
    free_d_string(encoding);
    free_d_string(language);
    rm_chlangid_result(result, 0);
    rm_chlangid_context(context, 0);
    return 0;
}

QV_FUZZ_SEEDS(chlangid_identify)
{
    // Sixteen words from the list of language 2 surround four from that of language 3, so the text
    // is mixed but has a clear majority.
    const std::string english = "the and of is the and of is le et de est the and of is the and of is";
    std::string utf16;
    // Each character is followed by a zero byte, as in little-endian UTF-16: 't' becomes 74 00.
    // Two more zero bytes end the text.
    for (char c : english)
        utf16 += std::string(1, c) + std::string(1, '\0');
    utf16 += std::string(2, '\0');
    sink.add(std::string(1, '\0') + english);
    sink.add(std::string(1, kWithLength | kBilingual) + english + " " + english);
    // Needs kWithLength: the terminated copy of this text would end after its first byte.
    sink.add(std::string(1, kWithLength) + utf16);
    sink.add(std::string(1, kWithLength | kOnlyFrench) + "\xA2\x30\xA4\x30\xA6\x30\xA8\x30\xAA\x30\xAB\x30\xEE\x30");
    sink.add(std::string(1, 0) + "<meta content=\"text/html; charset=big5\">" + english);
    // The options and the meta tag both claim UTF-8, but the bytes that follow are not valid
    // UTF-8. They include two words of language 15 and the pair B0 A1 from the table.
    sink.add(std::string(1, kKnownUtf8) + "<meta charset=\"utf-8\"> \xE3\xE4\xE5 \xE2\xE8\xE4 \xB0\xA1\xB0\xA1");
    // kWithLength is off, so the calls get only the three bytes FF FE 74: the byte order mark and
    // the first letter.
    sink.add(std::string(1, kSegments | kBilingual) + "\xFF\xFE" + utf16);
    // These words mix ASCII letters with high bytes and appear in none of the model's three word
    // lists.
    sink.add(std::string(1, kWithLength) + "k\xE9t h\xE1z \xE9s f\xE9l k\xE9t h\xE1z \xE9s f\xE9l k\xE9t");
}
