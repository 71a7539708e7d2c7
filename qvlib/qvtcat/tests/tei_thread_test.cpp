/*
 * Takes texts through the whole lattice cycle, from words to best path to display, on four threads
 * over one engine alphabet, and compares every result with a single-threaded run. Each thread has
 * its own tokenizer, scratch record and lattice, reads the shared alphabet and expected texts, and
 * counts mismatches in its own slot. The cycle ends with release_tei, so the same lattice and
 * scratch can serve the next text.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvtag/tests/case_tokenizer_sample.h"
#include "qvtcat/tei/tei.h"
#include "qvtcat/tests/tei_test_support.h"
#include "zade/alph_o.h"

namespace {

using tei_test::displayed;
using tei_test::Lattice;
using tei_test::Scratch;

// One thread's lattice over the shared engine alphabet: its words, best path and display.
std::string analyse(alph_o *engine_alphabet, tokenizer_o *tk, Scratch &s, Lattice &l, const char *text)
{
    set_string_tei(l.t, text);
    set_alph_tei(l.t, engine_alphabet, &s.e);
    tokenize_tei(l.t, tk);
    best_path_tei(l.t, &s.e);
    std::string out = displayed(l.t);
    release_tei(l.t, &s.e);
    return out;
}

TEST(TeiThread, LatticesOverOneEngineAlphabet)
{
    alph_o *shared = tei_test::words_alphabet({"#wp", "the", "cat"});
    const std::vector<const char *> texts = {"the cat sat", "a dog saw the cat", "", "cat cat cat"};
    std::vector<std::string> expected;
    {
        tokenizer_o *tk = case_tokenizer_sample::lowering_tokenizer();
        {
            Scratch s;
            Lattice l;
            for (const char *text : texts)
                expected.push_back(analyse(shared, tk, s, l, text));
        }
        rm_tokenizer_o(tk, 0);
    }
    std::vector<int> failures(4, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; i++)
        threads.emplace_back([&, i] {
            tokenizer_o *tk = case_tokenizer_sample::lowering_tokenizer();
            {
                // The inner block ends the lattice first, then the scratch, and only then is the
                // tokenizer released, whose tokens the lattice may still hold.
                Scratch s;
                Lattice l;
                set_threadid_tei(l.t, i + 1);
                for (int round = 0; round < 20; round++)
                    for (size_t k = 0; k < texts.size(); k++)
                        if (analyse(shared, tk, s, l, texts[k]) != expected[k])
                            failures[i]++;
            }
            rm_tokenizer_o(tk, 0);
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
    // No thread's new words reached the shared alphabet.
    EXPECT_EQ(inString_alph_o(shared, "dog", nullptr), QV_NONE);
    rm_alph_o(shared, 0);
}

}  // namespace
