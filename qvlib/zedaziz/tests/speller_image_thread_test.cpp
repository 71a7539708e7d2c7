// One speller mapped from its image file, shared by two threads that each bring their own
// engine: both check and correct words at once and get what the loaded speller gives, and
// nothing of the mapped speller is written (ThreadSanitizer runs this file).
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qvtest/qv_test_support.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_check.h"
#include "zedaziz/speller/speller_image.h"
#include "zedaziz/speller/speller_suggest.h"
#include "zedaziz/speller/speller_thread.h"
#include "zedaziz/tests/speller_thread_support.h"

using namespace speller_thread_test;

namespace {

struct word_answer {
    int correct = 0;
    answer suggestions;
    bool operator==(const word_answer &) const = default;
};

// Every misspelling from first on, round the list, through the thread's own engine.
std::vector<word_answer> answers_from(const speller *sp, size_t first)
{
    const std::vector<const char *> &words = misspellings();
    std::vector<word_answer> got(words.size());
    thread_speller_engine *engine = init_thread_speller_engine(nullptr);
    if (engine == nullptr)
        return {};
    output_records out;
    for (size_t k = 0; k < words.size(); k++) {
        const size_t i = (first + k) % words.size();
        std::string copy(words[i]);
        got[i].correct = internal_is_word_correct_speller(copy.data(), sp, engine->word_engine);
        const uint32_t n = internal_suggest_correction_with_cost_speller(
            out.text(), out.offsets(), out.costs(), '|', words[i], const_cast<speller *>(sp), nullptr, engine->editd,
            engine->word_state);
        got[i].suggestions = out.read(n);
    }
    rm_thread_speller_engine(engine, 0);
    return got;
}

}   // namespace

TEST(SpellerImageThreads, TwoThreadsCheckAndCorrectOnOneMappedSpeller)
{
    speller *loaded = english_speller();
    ASSERT_NE(loaded, nullptr);
    const std::vector<word_answer> want = answers_from(loaded, 0);
    qv_test::ScratchDir scratch;
    const std::string path = scratch.at("en.ss");
    ASSERT_EQ(create_mmapfile_speller(loaded, path.c_str(), nullptr), 1);
    rm_speller(loaded, 0);
    speller *mapped = get_mmap_speller(path.c_str());
    ASSERT_NE(mapped, nullptr);
    std::vector<std::vector<word_answer>> got(2);
    std::vector<std::thread> running;
    for (size_t t = 0; t < got.size(); t++)
        running.emplace_back([mapped, t, &got] { got[t] = answers_from(mapped, t * 5); });
    for (std::thread &t : running)
        t.join();
    for (const std::vector<word_answer> &one : got)
        EXPECT_TRUE(one == want);
    free_mmap_speller(mapped);
}
