// Tokenised entry-file builds over one input file on several threads at once: each build's
// intermediate files are its own, so every thread gets the matcher a single build gives.
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/algo/at_l13_dict.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_build_tokenised.h"
#include "qvltk/fpat_match.h"
#include "qvltk/fpat_result.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/tests/fpat_tokenised_test_support.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"

namespace {

constexpr int kThreads = 4;

// The occurrences the matcher built from path finds in text, or "" when the build failed.
std::string built_from(const std::string &path, tokenizer_o *tk, bool escaped, const std::string &text)
{
    fpat *m = escaped ? build_fpat_with_tokenizer(path.c_str(), tk, 0, 1, 0, 0)
                      : build_cl_fpat(path.c_str(), tk, nullptr, 0);
    if (m == nullptr)
        return "";
    dl_tab *words = init_dl_tab(4), *chars = init_dl_tab(4), *infos = init_dl_tab(4);
    fpat_engine *engine = init_fpat_engine();
    const uint32_t n = match_word_string_fpat(words, chars, nullptr, infos, text.c_str(), FPAT_MATCH_ALL, m, engine);
    std::string out = std::to_string(n);
    for (uint32_t k = 0; k < n; k++)
        out += " " + std::to_string(get_at_dl_tab(words, 2 * k)) + "-" +
               std::to_string(get_at_dl_tab(words, 2 * k + 1));
    rm_fpat_engine(engine, 0);
    free_dl_tab(words);
    free_dl_tab(chars);
    free_dl_tab(infos);
    rm_fpat(m, m->top.owner);
    return out;
}

}  // namespace

TEST(FpatTokenisedThreads, BuildsOverOneInputAtOnceDoNotShareIntermediateFiles)
{
    ASSERT_EQ(register_qvltk_kinds(), 1);
    set_no_dicnum_trace(1);
    qv_test::ScratchDir dir;
    std::string list, text;
    for (int i = 0; i < 200; i++) {
        list += "w" + std::to_string(i * 37 % 200) + " x" + std::to_string(i % 7) + " , " + std::to_string(i) + "\n";
        text += "w" + std::to_string(i) + " x" + std::to_string(i % 5) + " ";
    }
    const std::string path = dir.write("cl.txt", list);
    // Tokenizers are set up on one thread: their use counts are plain integers.
    std::vector<fpat_tokenised_test::tokenizer_guard> tokenizers(kThreads);
    for (bool escaped : {false, true}) {
        const std::string expected = built_from(path, tokenizers[0].tk, escaped, text);
        ASSERT_FALSE(expected.empty());
        ASSERT_NE(expected.substr(0, 2), "0 ");
        std::vector<std::string> seen(kThreads);
        std::latch start(kThreads);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; i++)
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                seen[i] = built_from(path, tokenizers[i].tk, escaped, text);
            });
        for (std::thread &thread : threads)
            thread.join();
        for (const std::string &s : seen)
            EXPECT_EQ(s, expected);
    }
}
