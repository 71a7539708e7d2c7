// One loaded alphabet and one tokenizer shared by several threads, each with a morphology
// engine of its own: every thread borrows alphabet copies, grows them, tokenizes into
// borrowed sentence records and strings, and gets what a single thread gets, while the
// shared alphabet never changes.
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qvltk/sentence_token.h"
#include "qvmrph/mrph_engine.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"

namespace {

constexpr int kThreads = 4;

// For each sentence: its flat text, then for each word whether the copy knew it before it
// was added and the number it got; the copy is released after each sentence.
std::string walk(mrph_engine *e, tokenizer_o *tk, alph_o *shared, const std::vector<std::string> &sentences)
{
    std::string out;
    for (const std::string &s : sentences) {
        sent_info *si = get_sent_info_mrph_engine(e, tk);
        d_string *flat = get_ds_mrph_engine(e);
        alph_o *copy = get_alph_cp_mrph_engine(e, shared);
        alph_o *spare = get_alph_cp_mrph_engine(e, shared);   // two at once: a second copy
        tokenize_to_sent_info(si, s.c_str(), tk);
        out += sent_info_to_flat_string(flat, si, 0, nullptr);
        for (const char *w : {"alpha", "omega", "zeta"}) {
            out += inString_alph_o(copy, w, nullptr) == QV_NONE ? " new:" : " known:";
            out += std::to_string(inAddString_alph_o(copy, w));
        }
        out += inString_alph_o(spare, "zeta", nullptr) == QV_NONE ? "|" : "#";
        release_alph_cp_mrph_engine(e, spare);
        release_alph_cp_mrph_engine(e, copy);
        release_ds_mrph_engine(e, flat);
        release_sent_info_mrph_engine(e, si);
    }
    return out;
}

}   // namespace

TEST(MrphEngineThreads, EachThreadWorksOnItsOwnEngineOverSharedObjects)
{
    ASSERT_EQ(register_qvtkzo_kinds(), 1);
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
    hash_string *table = init_hash_string(20, 0);
    set_id_mapping_hash_string(table);
    add_if_absent_hash_string_id("alpha", table);
    alph_o *shared = hash_string_to_alph_o(table);
    std::vector<std::string> sentences;
    for (int i = 0; i < 30; i++)
        sentences.push_back("sentence " + std::to_string(i) + " has " + std::to_string(i % 5) + " words.");

    mrph_engine *mine = init_mrph_engine();
    const std::string expected = walk(mine, tk, shared, sentences);
    rm_mrph_engine(mine, 0);
    ASSERT_NE(expected.find("known:0 new:1 new:2|"), std::string::npos) << expected.substr(0, 200);

    std::vector<std::string> seen(kThreads);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; i++)
        threads.emplace_back([&, i] {
            mrph_engine *e = init_mrph_engine();
            start.arrive_and_wait();
            for (int round = 0; round < 5; round++)
                seen[i] = walk(e, tk, shared, sentences);
            rm_mrph_engine(e, 0);
        });
    for (std::thread &thread : threads)
        thread.join();
    for (const std::string &s : seen)
        EXPECT_EQ(s, expected);
    EXPECT_EQ(nbStrings_alph_o(shared), 1u);
    EXPECT_EQ(inString_alph_o(shared, "omega", nullptr), QV_NONE);
    rm_alph_o(shared, 0);
    rm_tokenizer_o(tk, 0);
}
