// One txv and one alphabet shared by four threads, each with its own engine: every thread
// fills the vectors and byte strings one thread alone gives.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvcl/clmatcher.h"
#include "qvcl/qvcl_kinds.h"
#include "qvstd/d_string.h"
#include "qvtcat/tx/txv.h"
#include "qvtest/qv_test_support.h"
#include "qvtest/qv_test_tokenizer.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"

namespace {

// Gives the bytes get_doc_strvector_txv makes for one text, or the word "failed" when the call
// does not return 1. The string is cut by the returned length and not by a terminator, so zero
// bytes inside it are compared too. Each call has its own d_string, so callers on different
// threads share only the alphabet and the txv.
std::string strvector(const char *text, alph_o *alphabet, const txv *t, txv_engine *e)
{
    d_string *out = init_d_string(16);
    uint32_t length = 0;
    std::string bytes = get_doc_strvector_txv(out, &length, text, alphabet, t, e) == 1
                            ? std::string(get_buff_d_string(out), length)
                            : "failed";
    free_d_string(out);
    return bytes;
}

TEST(TxvThreads, EnginesOfSeveralThreadsShareOneTxv)
{
    ASSERT_EQ(register_qvcl_kinds(), 1);
    qv_test::ScratchDir dir;
    tokenizer_o *tk = qv_test::make_test_words_tokenizer();
    hash_string *words = init_hash_string(251, 0);
    std::string first, second;
    // For i = 3 this adds the lines "p3,f" and "x3,s", and the words p3 with 3 and x3 with 103, so
    // the numbers of the two groups never meet.
    for (int i = 0; i < 12; i++) {
        const std::string p = "p" + std::to_string(i), x = "x" + std::to_string(i);
        first += p + ",f\n";
        second += x + ",s\n";
        add_elt_hash_string(words, p.c_str(), static_cast<uint32_t>(i));
        add_elt_hash_string(words, x.c_str(), static_cast<uint32_t>(100 + i));
    }
    alph_o *alphabet = hash_string_to_alph_o(words);
    txv *t = init_txv();
    d_string *message = init_d_string(64);
    t->first = build_synonym_list(dir.write("first.txt", first).c_str(), 1, tk, message);
    t->second = build_synonym_list(dir.write("second.txt", second).c_str(), 1, tk, message);
    free_d_string(message);
    ASSERT_NE(t->first, nullptr);
    ASSERT_NE(t->second, nullptr);

    const std::vector<std::string> texts = {"p1 p7 x3 p2 p9 p11 p0 x1", "x0 x11 p4", "nothing known", "p3 p3 x3"};
    std::vector<std::string> alone;
    txv_engine *e = init_txv_engine();
    for (const std::string &text : texts)
        alone.push_back(strvector(text.c_str(), alphabet, t, e));
    rm_txv_engine(e);

    std::vector<std::vector<std::string>> seen(4);
    std::vector<std::thread> threads;
    // The outer vector has its four elements before a thread starts, and thread k appends to
    // seen[k] alone, so no lock is needed. k is captured by value because the loop changes it
    // while threads run.
    for (size_t k = 0; k < seen.size(); k++)
        threads.emplace_back([&, k] {
            txv_engine *own = init_txv_engine();
            for (int round = 0; round < 20; round++)
                for (const std::string &text : texts)
                    seen[k].push_back(strvector(text.c_str(), alphabet, t, own));
            rm_txv_engine(own);
        });
    for (std::thread &thread : threads)
        thread.join();
    for (const std::vector<std::string> &one : seen) {
        ASSERT_EQ(one.size(), 20 * texts.size());
        // Results lie round after round: with four texts, entry 5 is text 1 of the second round.
        for (size_t i = 0; i < one.size(); i++)
            EXPECT_EQ(one[i], alone[i % texts.size()]);
    }
    rm_txv(t);
    rm_alph_o(alphabet, 0);
    rm_tokenizer_o(tk, 0);
}

}  // namespace
