// One set of language-map tables and one escape dictionary shared by threads detecting at once.
#include "zade/japanese_encoding/cjk_detect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvstd/d_ustring.h"
#include "qvtest/qv_thread_test_support.h"
#include "zade/hash_string.h"
#include "zade/static_hash_string.h"
#include "zade/japanese_encoding/tests/cjk_tables_test_support.h"

namespace {

// Runs get_lang from several threads over the same tables, escape dictionary and texts, and
// expects every thread to build the same answer string. It checks agreement only; which language
// and encoding are right is left to the single-threaded tests. Everything shared is built before
// the threads start and freed after they finish.
TEST(CjkDetectThreads, SharedTablesAnswerEveryThreadAlike)
{
    cjk_langmap_tab *tables = load_cjk_langmaptab(cjk_test::full_table_dir().c_str());
    ASSERT_NE(tables, nullptr);
    hash_string *hash = load_jpencdct_tab(cjk_test::full_table_dir().c_str());
    static_hash_string *escapes = hash_string_to_static_hash_string(hash);
    free_hash_string(hash);
    struct Sample {
        const char *utf8;
        const char *encoding;
    };
    const Sample samples[] = {
        {"これは日本語のテストです。カタカナ", "SHIFT_JIS"},
        {"これは日本語のテストです。カタカナ", "EUC-JP"},
        {"これは日本語のテストです。", "ISO-2022-JP"},
        {"한국어 문장입니다. 이것은 시험입니다.", "EUC-KR"},
        {"這是繁體中文的測試。", "BIG5"},
    };
    std::vector<d_ustring *> texts;
    for (const Sample &sample : samples) {
        bool ok = false;
        const std::string bytes = cjk_test::convert(sample.utf8, "UTF-8", sample.encoding, &ok);
        ASSERT_TRUE(ok) << sample.encoding;
        d_ustring *text = init_d_ustring(static_cast<uint32_t>(bytes.size() + 1));
        // Unsigned on purpose: where char is signed, a lead byte 0x83 would widen to the unit
        // 0xFF83, not 0x0083.
        for (unsigned char b : bytes)
            d_ustring_add_char(text, b);
        texts.push_back(text);
    }
    // The lambda captures by reference, so inside it only locals may be written.
    qv_test::expect_same_answer_in_threads([&] {
        std::string answer;
        for (const d_ustring *text : texts) {
            int32_t encoding = -1;
            const int32_t language = get_lang(&encoding, text, tables, escapes, 0);
            answer += std::to_string(language) + "/" + std::to_string(encoding) + " ";
        }
        return answer;
    });
    for (d_ustring *text : texts)
        free_d_ustring(text);
    free_static_hash_string(escapes);
    rm_cjk_langmaptab(tables);
}

}  // namespace
