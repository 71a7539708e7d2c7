// One byte-pair identifier scoring texts from several threads at once answers as one thread.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "qvcharlang/stat_language_id/stat_language_id.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

namespace {

// A table whose pair (a, b) scores (a × seed + b) mod 7.
std::string table_bytes(uint32_t seed)
{
    std::string bytes;
    for (uint32_t i = 0; i < STAT_LANGUAGE_ID_PAIRS; i++) {
        // For seed 3 and i = 0x0102, the pair (1, 2) scores (1 × 3 + 2) mod 7 = 5. Different seeds
        // spread the scores differently, so the tables compete for each text.
        const double d = double(((i >> 8) * seed + (i & 0xFF)) % 7);
        uint64_t bits;
        memcpy(&bits, &d, sizeof bits);
        // The double goes out by its bit pattern, not its value, eight bytes for each pair.
        bytes += qv_test::le64(static_cast<int64_t>(bits));
    }
    return bytes;
}

std::vector<std::string> answers_of(const stat_language_id *sli, const std::vector<std::string> &texts)
{
    std::vector<std::string> answers;
    d_string *name = init_d_string(8);
    for (const std::string &text : texts) {
        // The name is reset before each text, so an answer left over from the previous one cannot
        // pass for a new one.
        strcpy_d_string(name, "-");
        lang_find_stat_language_id(name, text.data(), text.size(), sli);
        answers.push_back(get_buff_d_string(name));
    }
    free_d_string(name);
    return answers;
}

TEST(StatLanguageIdThreads, ConcurrentScoringAnswersAsOneThread)
{
    qv_test::ScratchDir dir;
    std::string config;
    for (uint32_t seed : {3u, 5u, 11u})
        config += "l" + std::to_string(seed) + "=" + dir.write("t" + std::to_string(seed), table_bytes(seed)) + "\n";
    stat_language_id *sli = load_stat_language_id(dir.write("c", config).c_str());
    ASSERT_NE(sli, nullptr);
    ASSERT_EQ(sli->nb_languages, 3u);
    std::vector<std::string> texts;
    for (int i = 0; i < 200; i++)
        texts.push_back("text " + std::to_string(i * 7919) + " \t\xe9\xa4" + std::string(i % 13, 'a' + i % 26));
    const std::vector<std::string> want = answers_of(sli, texts);
    // Sized before any thread starts, so the addresses handed to the threads stay valid, and each
    // thread writes its own vector.
    std::vector<std::vector<std::string>> got(4);
    std::vector<std::thread> threads;
    for (auto &g : got)
        threads.emplace_back([&, out = &g] { *out = answers_of(sli, texts); });
    // Every thread must have ended before its answers are read and before the shared tables are
    // released.
    for (std::thread &t : threads)
        t.join();
    for (const auto &g : got)
        EXPECT_EQ(g, want);
    rm_stat_language_id(sli, 0);
}

}  // namespace
