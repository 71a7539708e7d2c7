// Models taking and dropping the script tables from several threads while others identify
// texts: no identification sees the tables freed or half-built.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvcharlang/chlangid/unicode_script.h"

namespace {

struct Sample {
    std::string text;
    int32_t language;
};

const std::vector<Sample> &samples()
{
    static const std::vector<Sample> kSamples = {
        {"Москва столица России", UTF8_LANG_RUSSIAN}, {"Київ столиця і", UTF8_LANG_UKRAINIAN},
        {"万业国说", UTF8_LANG_CHINESE_SIMPLIFIED},     {"萬業國說", UTF8_LANG_CHINESE_TRADITIONAL},
        {"مرحبا بالعالم", UTF8_LANG_ARABIC},           {"日本語です", UTF8_LANG_JAPANESE},
    };
    return kSamples;
}

TEST(UnicodeScriptThreads, ModelsComeAndGoWhileOthersIdentify)
{
    constexpr int kThreads = 6;
    constexpr int kRounds = 40;
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([t, &wrong] {
            for (int round = 0; round < kRounds; round++) {
                // Even threads act as models: take the tables, identify, drop them. Odd threads
                // identify with no model of their own, so their calls build and free the tables
                // too when no model holds them.
                const bool model = t % 2 == 0;
                if (model && init_character_type_langid() != 1) {
                    wrong[t]++;
                    continue;
                }
                for (const Sample &s : samples())
                    if (find_utf8_lang_bytes_chlangid(s.text.data(), s.text.size(), nullptr) != s.language)
                        wrong[t]++;
                if (model)
                    rm_character_type_langid();
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; t++)
        EXPECT_EQ(wrong[t], 0) << "thread " << t;
    EXPECT_EQ(references_character_type_langid(), 0u);
    EXPECT_EQ(built_character_type_langid(), 0);
}

}  // namespace
