// One Thai tokenizer shared by threads, each with its own token: every thread gets the words
// a single thread gets.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/thai_support.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvstd/temp_files.h"
#include "qvuni/u_tokenizer.h"

namespace {

// Shares one Thai tokenizer between threads and checks that the words and the unknown-words file
// come out as they should. Each thread takes its own token, which holds the state of its scan,
// while the dictionary, the validator and the output file belong to the shared shell. Words are
// compared with results computed earlier on one thread; file lines are compared as counts, because
// their order depends on scheduling. Threads are joined before results are read or the shell is
// removed.
TEST(ThaiUtkzoThreadTest, ThreadsSharingOneTokenizerGetTheSameWords)
{
    ASSERT_EQ(register_qvcjk_kinds(), 1);
    u_tokenizer_o *shell = init_u_tokenizer_o_thai(
        thai_support::make_thai_utkzo({{u"กข", ""}, {u"คงจ", ""}, {u"กขคงจ", "2/3"}}, {u"ฯ"}));
    ASSERT_NE(shell, nullptr);
    ASSERT_NE(get_thai_utkzo(shell), nullptr);
    const std::vector<std::u16string> texts = {u"กขคงจ ฉฉกข\nabcกขฉ", u"คงจฯกขกข คงจ", u"ฉ"};
    std::vector<std::string> expected;
    utoken *token = get_token_u_tokenizer_o(shell);
    ASSERT_NE(token, nullptr);
    for (const auto &t : texts)
        expected.push_back(thai_support::words_of(shell, token, t));
    rm_token_u_tokenizer_o(shell, token, token->owner);

    // One slot per thread, sized before any thread starts, so the counters need no lock.
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    // The index is captured by value, because the loop goes on changing its own while the thread
    // runs.
    for (size_t i = 0; i < mismatches.size(); i++)
        threads.emplace_back([&, i] {
            utoken *own = get_token_u_tokenizer_o(shell);
            if (own == nullptr) {
                mismatches[i]++;
                return;
            }
            for (int round = 0; round < 50; round++)
                for (size_t k = 0; k < texts.size(); k++)
                    mismatches[i] += thai_support::words_of(shell, own, texts[k]) != expected[k] ? 1 : 0;
            rm_token_u_tokenizer_o(shell, own, own->owner);
        });
    for (auto &t : threads)
        t.join();
    for (int m : mismatches)
        EXPECT_EQ(m, 0);
    rm_u_tokenizer_o(shell, 0);
}

// The unknown-words file as its lines (16-bit units, newline excluded) with their counts.
std::map<std::u16string, int> unknown_lines(const std::string &path)
{
    std::map<std::u16string, int> lines;
    FILE *in = fopen(path.c_str(), "rb");
    if (in == nullptr)
        return lines;
    std::u16string line;
    // Units are stored high byte first. Reading pairs matters: U+0E0A contains the byte 0A, yet
    // only 00 0A ends a line.
    for (int hi, lo; (hi = fgetc(in)) != EOF && (lo = fgetc(in)) != EOF;) {
        const auto unit = static_cast<char16_t>((hi << 8) | lo);
        if (unit == u'\n') {
            lines[line]++;
            line.clear();
        } else {
            line.push_back(unit);
        }
    }
    p_fclose(in);
    // Text without a final newline gets a marked key, so a cut line cannot pass for a whole one.
    if (!line.empty())
        lines[u"<cut: " + line + u">"]++;
    return lines;
}

TEST(ThaiUtkzoThreadTest, ThreadsSharingTheUnknownWordsFileWriteWholeLines)
{
    ASSERT_EQ(register_qvcjk_kinds(), 1);
    u_tokenizer_o *shell =
        init_u_tokenizer_o_thai(thai_support::make_thai_utkzo({{u"กข", ""}, {u"คงจ", ""}}, {u"ฯ"}));
    ASSERT_NE(shell, nullptr);
    const std::string dir = thai_support::private_tempdir();
    ASSERT_FALSE(dir.empty());
    const std::string path = dir + "/unknown";
    ASSERT_EQ(set_output_unknown_words_u_tokenizer_o_thai(shell, path.c_str()), 1);
    // Two unlisted words per text: กขฉฉฉ and abcdefgh.
    const std::u16string text = u"กขฉฉฉ คงจ abcdefgh";
    constexpr int kThreads = 4;
    constexpr int kRounds = 100;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; i++)
        threads.emplace_back([&] {
            utoken *own = get_token_u_tokenizer_o(shell);
            // A thread without a token writes nothing, which shows below as counts under 400.
            if (own == nullptr)
                return;
            for (int round = 0; round < kRounds; round++)
                thai_support::words_of(shell, own, text);
            rm_token_u_tokenizer_o(shell, own, own->owner);
        });
    for (auto &t : threads)
        t.join();
    // This must precede the read below, as buffered lines may reach the file only on closing.
    rm_u_tokenizer_o(shell, 0);   // closes the file
    // 4 threads times 100 rounds give 400 of each line; a torn or mixed line would add another
    // key. The spaces belong to the unlisted runs, and the listed คงจ is not written.
    const std::map<std::u16string, int> expected = {{u"กขฉฉฉ ", kThreads * kRounds},
                                                    {u" abcdefgh", kThreads * kRounds}};
    EXPECT_TRUE(unknown_lines(path) == expected);
    qv_remove_tempdir(dir.c_str());
}

}  // namespace
