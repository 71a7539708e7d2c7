// The default word tokenizers of the legacy engine: the exact class texts (stored indexes
// and golden passes rely on them), the words they cut, and no leak when memory runs out.
#include "qvidx/collection_context/latin1_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

std::vector<std::string> words_of(tokenizer_o *tk, const char *text)
{
    std::vector<std::string> out;
    token *t = getToken_tokenizer_o(tk);
    // The same token is handed to each step, so its text is copied into a string before the next
    // step can replace it. A null return ends the words.
    for (token *w = first_token_tokenizer_o(tk, t, text); w != nullptr; w = next_token_tokenizer_o(tk, t, text))
        out.push_back(get_buff_d_string(w->text));
    rmToken_tokenizer_o(tk, t, 0);
    return out;
}

TEST(Latin1Words, ClassTextsAndTheWordsTheyCut)
{
    const std::string with = latin1_word_class(1), without = latin1_word_class(0);
    EXPECT_EQ(with.size(), 63u);
    // Searching backwards from position 0 can only match at 0, so this asks whether the class
    // starts with these bytes.
    EXPECT_EQ(with.rfind("[_A-Za-z0-9\xe7\xf1", 0), 0u);
    // Dropping the first two characters, "[_", and putting "[" back shows that the classes differ
    // by the underscore alone.
    EXPECT_EQ(without, "[" + with.substr(2));
    EXPECT_EQ(with.back(), ']');
    // A hex escape takes as many hex digits as follow it. Here "t" and the space end each one
    // after two digits; a letter such as "a" would become part of it.
    const char text[] = "va_bien x-y \xe9t\xe9 a.b";   // "été" in ISO 8859-1
    struct Case {
        int underscore;
        std::vector<std::string> words;
    } cases[] = {
        {1, {"va_bien", "x", "y", "\xe9t\xe9", "a", "b"}},
        {0, {"va", "bien", "x", "y", "\xe9t\xe9", "a", "b"}},
    };
    for (const Case &c : cases) {
        tokenizer_o *tk = init_latin1_word_tokenizer_o(c.underscore);
        ASSERT_NE(tk, nullptr);
        add_count_tokenizer_o(tk);
        EXPECT_EQ(words_of(tk, text), c.words) << c.underscore;
        rm_tokenizer_o(tk, 0);
    }
}

TEST(Latin1Words, RefusedAllocationsLeaveNothingBehind)
{
    // Run nth has its nth allocation refused. The loop has no bound of its own: it ends at the
    // first run that needed fewer than nth allocations.
    for (uint64_t nth = 1;; nth++) {
        qv_test::FailNthAllocation failing(nth);
        tokenizer_o *tk = init_latin1_word_tokenizer_o(1);
        // The flag is read before the release below, so it speaks of the construction alone.
        const bool failed = failing.failed();
        if (tk != nullptr) {
            add_count_tokenizer_o(tk);
            rm_tokenizer_o(tk, 0);
        }
        if (!failed) {
            EXPECT_NE(tk, nullptr);
            break;
        }
    }
}

}  // namespace
