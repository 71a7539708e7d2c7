// Worker threads spell questions through the shared dictionary alphabet without changing it.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "qvfs/alph/alph_dispatch.h"
#include "qvqa/syndic/syndic.h"
#include "qvqa/syndic/syndic_tkzo.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

namespace {

// Fills an alphabet with the words of one key, then has four threads look up a longer question in
// it fifty times each. The key must be spelled before the size is taken, so that its words are in
// the count the lookups may not change. Each worker keeps its last letters in its own slot, read
// after the joins.
TEST(SyndicLookupThreads, LookupsLeaveTheSharedAlphabetAlone)
{
    register_qvtkzo_kinds();
    register_syndic_tokenizer_kind();
    tokenizer_o *tk =
        syndic_tokenizer_to_tokenizer_o(init_syndic_tokenizer(charset_tkize_to_tokenizer_o(create_utf8_charset_tkize())));
    alph_o *words = init_alph_o_from_type(ALPH_DICTIONARY);
    ASSERT_NE(words, nullptr);
    std::vector<int32_t> known;
    tok_syn_entry(&known, nullptr, "who is president of <COUNTRY>", tk, words, 1);
    const uint32_t size = nbStrings_alph_o(words);

    std::vector<std::vector<int32_t>> seen(4);
    std::vector<std::thread> workers;
    for (size_t w = 0; w < seen.size(); w++)
        workers.emplace_back([&, w] {
            std::vector<int32_t> letters;
            for (int round = 0; round < 50; round++) {
                tok_syn_entry(&letters, nullptr, "who is the president of <COUNTRY> today", tk, words);
                seen[w] = letters;
            }
        });
    for (std::thread &t : workers)
        t.join();
    EXPECT_EQ(nbStrings_alph_o(words), size);
    for (const std::vector<int32_t> &letters : seen) {
        // Seven words and the closing letter.
        ASSERT_EQ(letters.size(), 8u);
        EXPECT_EQ(letters[2], SYNDIC_ABSENT);   // "the"
        EXPECT_EQ(letters[6], SYNDIC_ABSENT);   // "today"
        // The concept is the fifth word of the key and the sixth of the question, so index 4 there
        // and index 5 here must hold the same letter.
        EXPECT_EQ(letters[5], known[4]);
    }
    rm_alph_o(words, 0);
    rm_tokenizer_o(tk, tk->owner);
}

}  // namespace
