// One simplified/traditional table and one case-folding record shared read-only: threads
// converting and lower-casing at once, each with its own strings, all get the single-thread
// answers. UTF-8 and Latin-1 need no character map, so none is built.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvcl/case_semantic_ext.h"
#include "qvcl/classifier.h"
#include "qvcl/gb2big5_tab.h"
#include "qvcl/huf_hash_string.h"
#include "qvcl/tests/run_u_tokenizer.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_encoding.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/case.h"

namespace {

// Runs the same conversions and case foldings first on one thread, then on six at once, and
// compares the outputs. conversions and foldings each turn a round number into one long string, so
// a whole run is checked by a single comparison. The table and the folding record are shared
// through pointers to const, while each tokenizer and output string serves one thread at a time.
// The expected answers are computed before the threads start, and the shared objects are released
// only after the last join.
const char *const kTexts[] = {
    "\xE5\x9B\xBD\xE5\xAE\xB6 \xE5\x8F\x91\xE5\xB1\x95\xEF\xBC\x8C\xE4\xBA\xBA\xE6\xB0\x91",   // 国家 发展，人民
    "\xE5\xA4\xB4\xE5\x8F\x91  \xE4\xB8\xAD\xE5\x9B\xBD\xE4\xBA\xBA ",                          // 头发  中国人
    "abc \xE5\x9C\x8B\xE5\xAE\xB6",                                                             // abc 國家
};

// Makes 30 steps in both directions, so 60 pieces, each ended by "|". round only shifts the
// starting text: round 1 begins with kTexts[1]. As 3 and 2 share no factor, each text meets both
// values of i % 2.
std::string conversions(const gb2big5_tab *table, u_tokenizer_o *tokenizer, int round)
{
    d_string *out = init_d_string(8);
    std::string all;
    for (int i = 0; i < 30; i++) {
        const char *text = kTexts[(round + i) % 3];
        for (int direction : {0, 1}) {
            simple_traditional_conversion_utf8_buffer(out, text, nullptr, tokenizer, table, direction, i % 2, nullptr);
            all += std::string(get_buff_d_string(out), last_c_d_string(out)) + "|";
        }
    }
    free_d_string(out);
    return all;
}

std::string foldings(const case_semantic_ext *ext, int round)
{
    // Both strings are local and reused for all 50 calls, so threads running this at once have
    // only ext and constant texts in common.
    d_string *out = init_d_string(8), *scratch = init_d_string(8);
    std::string all;
    const char *const texts[] = {"\xC3\x89T\xC3\x89 PARIS", "Caf\xC3\x89 \xE6\x97\xA5", "ABC"};
    for (int i = 0; i < 50; i++) {
        tolower_case_semantic_ext(out, texts[(round + i) % 3], ext, scratch);
        all += std::string(get_buff_d_string(out), last_c_d_string(out)) + "|";
    }
    free_d_string(out);
    free_d_string(scratch);
    return all;
}

TEST(TextConversionThreads, ThreadsShareOneTableAndOneFoldingRecord)
{
    set_trace_build_classifier(0);
    qv_test::ScratchDir dir;
    gb2big5_tab *table = init_gb2big5_tab(GB2BIG5_TAB_SIZE);
    // 国 國, 家 家, 发 發|髮, 头发 頭髮, 中 中.
    table->direction1 = build_classifier_with_strings(
        dir.write("s2t.txt", "\xE5\x9B\xBD,\xE5\x9C\x8B\n\xE5\x8F\x91,\xE7\x99\xBC|\xE9\xAB\xAE\n"
                             "\xE5\xA4\xB4\xE5\x8F\x91,\xE9\xA0\xAD\xE9\xAB\xAE\n")
            .c_str(),
        '/', ',', 1);
    table->direction0 = build_classifier_with_strings(dir.write("t2s.txt", "\xE5\x9C\x8B,\xE5\x9B\xBD\n").c_str(),
                                                      '/', ',', 1);
    ASSERT_NE(table->direction1, nullptr);
    ASSERT_NE(table->direction0, nullptr);
    inc_refcount_classifier(table->direction1);
    inc_refcount_classifier(table->direction0);
    // The alphabet is in Latin-1, where C9 and E9 are É and é. The record is then built for UTF-8,
    // so C3 89 in the texts has to fold to C3 A9.
    FILE *alphabet = qv_test::stream_of(std::string("CASE_STANDARD\nAa\nBb\nCc\nEe \xC9\xE9\nTt\nPp\nRr\nIi\nSs\n\n"));
    case_semantic *cs = read_from_txt_file_case_semantic(alphabet);
    fclose(alphabet);
    case_semantic_ext *ext = build_case_semantic_ext(cs, nullptr, QV_ENCODING_ISO8859_1, QV_ENCODING_UTF8);

    // Texts are picked modulo 3, so threads 3 to 5 repeat the work of threads 0 to 2 while
    // neighbours start on different texts.
    constexpr int kThreads = 6;
    std::vector<std::string> expected_conversions, expected_foldings;
    std::vector<u_tokenizer_o *> tokenizers;
    for (int t = 0; t < kThreads; t++) {
        tokenizers.push_back(qv_test::init_run_u_tokenizer());
        expected_conversions.push_back(conversions(table, tokenizers.back(), t));
        expected_foldings.push_back(foldings(ext, t));
    }
    EXPECT_NE(expected_conversions[0].find("\xE5\x9C\x8B\xE5\xAE\xB6"), std::string::npos);   // 國家
    EXPECT_NE(expected_foldings[0].find("\xC3\xA9t\xC3\xA9 paris"), std::string::npos);
    // Sized before the threads start: each one assigns its own element and neither vector grows
    // meanwhile. The lambda copies t because the loop goes on changing it.
    std::vector<std::string> got_conversions(kThreads), got_foldings(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t] {
            got_conversions[t] = conversions(table, tokenizers[t], t);
            got_foldings[t] = foldings(ext, t);
        });
    for (std::thread &thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; t++) {
        EXPECT_EQ(got_conversions[t], expected_conversions[t]) << t;
        EXPECT_EQ(got_foldings[t], expected_foldings[t]) << t;
        rm_u_tokenizer_o(tokenizers[t], 0);
    }
    rm_case_semantic_ext(ext, 0);
    rm_gb2big5_tab(table, 0);
}

}  // namespace
