// Identifications from several threads over one shared model, each thread with its own
// context and result: every answer is the one a lone call gives.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvcharlang/chlangid/chlangid.h"
#include "qvcharlang/chlangid/chlangid_context.h"
#include "qvcharlang/chlangid/chlangid_identify.h"
#include "qvcharlang/chlangid/chlangid_two_string.h"
#include "qvcharlang/tests/chlangid_test_support.h"
#include "qvstd/d_string.h"

namespace {

// Four threads put the same four texts through one loaded model at once, and their answers are
// compared with those computed beforehand on the main thread. answers_of flattens both
// identification calls into one string, so a single comparison covers return values and names
// together. The model is the only library object the threads share; contexts, results and strings
// are created and freed inside each thread. It must outlive the joins.
class ChlangidIdentifyThreads : public chlangid_test::ModelFixture {};

// Both identifications' names of a text, joined.
std::string answers_of(const std::string &text, const chlangid *model, chlangid_context *context,
                       chlangid_result *result, d_string *encoding, d_string *language)
{
    // The length is passed explicitly because the UTF-16 text contains zero bytes, at which a C
    // string would end.
    std::string out = std::to_string(langid_chlangid_with_len(result, text.data(), text.size(), context, model));
    if (get_result_chlangid_result(encoding, language, 0, result))
        out += std::string(" ") + get_buff_d_string(encoding) + "/" + get_buff_d_string(language);
    out += " " + std::to_string(find_char_and_lang_chlangid_w_len(encoding, language, text.data(), text.size(), model,
                                                                  1.0f));
    // The names are read in a separate statement: operands of + may be evaluated in any order, so
    // in one expression they could be read before the call above has filled them.
    return out + " " + get_buff_d_string(encoding) + "/" + get_buff_d_string(language);
}

TEST_F(ChlangidIdentifyThreads, SharedModelGivesEveryThreadTheLoneAnswers)
{
    save_identifier_part("threads.lid", {{2, {"the", "and", "of", "is"}},
                                         {3, {"le", "et", "de", "est"}},
                                         {165, {"где", "вид", "дом", "мир"}}});
    // The class takes in bytes 0x80 to 0xFF as well as ASCII letters, so the two-byte UTF-8
    // letters of the Russian words count as word characters.
    save_tokenizer_part("threads.tkzo", "[a-zA-Z\x80-\xFF]");
    chlangid *model = load_lines_with_cjk(
        {"EULID:threads.lid", "TOKENIZER:threads.tkzo", "UTF8_TOKENIZER:threads.tkzo", "CHMAP:map.chmap"});
    ASSERT_NE(model, nullptr);
    std::string english, russian;
    for (int i = 0; i < 20; i++) {
        english += "the and of is ";
        russian += "где вид дом мир ";
    }
    // A zero after each ASCII byte gives little-endian UTF-16: the 280 bytes of English become
    // 560.
    std::string utf16;
    for (char c : english)
        utf16 += std::string(1, c) + std::string(1, '\0');
    const std::vector<std::string> texts = {english, russian, utf16,
                                            cjk_test::convert("日本語のテキストです。これはテストです。", "UTF-8", "EUC-JP")};

    chlangid_context *context = init_chlangid_context();
    chlangid_result *result = init_chlangid_result();
    d_string *encoding = init_d_string(20);
    d_string *language = init_d_string(20);
    std::vector<std::string> lone;
    for (const std::string &text : texts)
        lone.push_back(answers_of(text, model, context, result, encoding, language));
    free_d_string(encoding);
    free_d_string(language);
    rm_chlangid_result(result, 0);
    rm_chlangid_context(context, 0);

    // One counter per thread, so no two threads write the same element and no lock is needed.
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    // t is captured by value because the loop changes it while earlier threads are still running.
    for (int t = 0; t < 4; t++)
        threads.emplace_back([&, t] {
            chlangid_context *own_context = init_chlangid_context();
            chlangid_result *own_result = init_chlangid_result();
            d_string *own_encoding = init_d_string(20);
            d_string *own_language = init_d_string(20);
            for (int i = 0; i < 10; i++)
                for (size_t k = 0; k < texts.size(); k++) {
                    // Each thread starts at a different text, so different encodings are
                    // identified at the same moment. Thread 3 goes through 3, 0, 1, 2, while
                    // thread 0 goes through 0, 1, 2, 3.
                    const size_t which = (k + static_cast<size_t>(t)) % texts.size();
                    if (answers_of(texts[which], model, own_context, own_result, own_encoding, own_language) !=
                        lone[which])
                        wrong[t]++;
                }
            free_d_string(own_encoding);
            free_d_string(own_language);
            rm_chlangid_result(own_result, 0);
            rm_chlangid_context(own_context, 0);
        });
    // The counters may be read and the model freed only once every thread has finished.
    for (std::thread &thread : threads)
        thread.join();
    for (int t = 0; t < 4; t++)
        EXPECT_EQ(wrong[t], 0) << "thread " << t;
    rm_chlangid(model, 0);
}

}  // namespace
