// One composed tokenizer over byte tokenizers cut by several threads at once, each with its
// own token records, while they all apply the installed character normaliser: the objects
// are read-only once built, and every pass's state lives in the thread's token.
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qvstd/d_string.h"
#include "qvtkzo/bytetkzo.h"
#include "qvtkzo/character_normalizer.h"
#include "qvtkzo/compose_tkz.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

constexpr int kThreads = 4;

// Each non-blank byte of each ';'-piece, normalised, with its offset in the whole text.
std::string cut_and_normalise(tokenizer_o *tk, const char *text)
{
    std::string out;
    token *t = getToken_tokenizer_o(tk);
    d_string *normal = init_d_string(8);
    for (token *at = first_token_tokenizer_o(tk, t, text); at != nullptr; at = next_token_tokenizer_o(tk, t, text)) {
        apply_character_normalizer(get_global_character_normalizer(), get_buff_d_string(t->text), normal);
        out += get_buff_d_string(normal) + std::to_string(t->start) + ".";
    }
    free_d_string(normal);
    rmToken_tokenizer_o(tk, t, 0);
    return out;
}

}  // namespace

TEST(ComposedTokenizerThreads, ThreadsCutOneTokenizerWithTheirOwnTokens)
{
    character_normalizer *normalizer = init_character_normalizer();
    for (uint32_t b = 1; b < 256; b++) {
        const char lowered[2] = {static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b), 0};
        add_mapping_character_normalizer(normalizer, b, lowered);
    }
    set_global_character_normalizer(normalizer);   // before any thread reads it

    bytetkzo *pieces = init_bytetkzo();
    pieces->separators[' '] = 0;
    pieces->separators[';'] = 1;
    // The outer byte tokenizer makes each byte but ';' a piece; the inner drops blanks.
    tokenizer_o *tk = compose_tokenizer_o(bytetkzo_to_tokenizer_o(pieces), init_tokenizer_o_bytetkzo());
    std::vector<std::string> texts;
    for (int i = 0; i < kThreads; i++)
        texts.push_back("A b;C" + std::string(static_cast<size_t>(i), ' ') + "d;;E" + std::to_string(i));
    std::vector<std::string> expected;
    for (const std::string &text : texts)
        expected.push_back(cut_and_normalise(tk, text.c_str()));
    EXPECT_EQ(expected[0], "a0.b2.c4.d5.e8.09.");

    std::vector<std::string> got(kThreads);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; i++)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            for (int round = 0; round < 200; round++) {
                const std::string once = cut_and_normalise(tk, texts[static_cast<size_t>(i)].c_str());
                if (round == 0 || once != expected[static_cast<size_t>(i)])
                    got[static_cast<size_t>(i)] = once;   // the first, or any that differs
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(got, expected);
    rm_tokenizer_o(tk, 0);
    set_global_character_normalizer(nullptr);
}
