// Tokens of one pattern-data tokenizer on different threads: each token has its own result
// and engine, the pattern data and its default options are only read, so every thread finds
// the tokens one thread finds. Tokens are got and given back on the main thread (use counts
// are plain integers).
#include "qvtcat/tx_tokenizer/tx_tokenizer_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvstd/d_string.h"
#include "qvtcat/tests/tx_level_sample.h"
#include "qvtcat/tx/tx_context.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

const char *const kTexts[] = {"we go to new york", "to new to new and to new", "nothing here", "so to new"};

std::vector<std::string> walk(tokenizer_o *tk, token *t, int rounds)
{
    std::vector<std::string> out;
    for (int r = 0; r < rounds; r++)
        for (const char *text : kTexts) {
            std::string line;
            for (token *k = first_token_tokenizer_o(tk, t, text); k != nullptr; k = next_token_tokenizer_o(tk, k, text))
                line += std::string(get_buff_d_string(k->text)) + "@" + std::to_string(k->start) + " ";
            if (r == 0)
                out.push_back(line);
        }
    return out;
}

TEST(TxTokenizerThreads, TokensOnThreadsFindWhatOneThreadFinds)
{
    ASSERT_EQ(register_tx_tokenizer_kind(), 1);
    tx_data *data = tx_level_sample::go_data(true);
    set_default_context_tx_data(data, init_tx_context());
    tokenizer_o *tk = tx_to_tokenizer_o(data);
    ASSERT_NE(tk, nullptr);
    std::vector<token *> tokens;
    for (int i = 0; i < 3; i++)
        tokens.push_back(getToken_tokenizer_o(tk));
    const std::vector<std::string> single = walk(tk, tokens[0], 1);
    EXPECT_EQ(single[1], "to new@0 to new@7 to new@18 ");
    std::vector<std::vector<std::string>> found(2);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < found.size(); i++)
        threads.emplace_back([&, i] { found[i] = walk(tk, tokens[i + 1], 15); });
    for (std::thread &t : threads)
        t.join();
    for (const auto &slot : found)
        EXPECT_EQ(slot, single);
    for (token *t : tokens)
        rmToken_tokenizer_o(tk, t, t->owner);
    rm_tokenizer_o(tk, tk->owner);
}

}  // namespace
