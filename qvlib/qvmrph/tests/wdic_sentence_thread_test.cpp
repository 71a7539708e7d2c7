// One word dictionary shared by several threads, each with its own engine: sentence and
// word-list automata built at the same time equal what one thread builds, and the counts of
// the shared dictionary and its alphabet never move.
#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvltk/sentence_token.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvmrph/mrph_engine.h"
#include "qvmrph/tests/wdic_sentence_test_support.h"
#include "qvmrph/wdic/wdic.h"
#include "qvmrph/wdic/wdic_sentence.h"
#include "zade/alph_o.h"

using namespace wdic_sentence_test;

namespace {

constexpr int kThreads = 4;
constexpr int kRounds = 30;
constexpr int32_t kSharedOwner = 7;   // an owner tag: holders take no use of shared objects

// "zzz" is in no word list, "Cat" takes the case rule for a capitalised first word, and the empty
// text gives a sentence with no words, so unknown, recased and empty input are all compared.
const char *const kTexts[] = {"cat runs", "Cat dog cats", "zzz runs cat", ""};

// Every automaton of one pass, listed canonically.
std::string one_pass(wdic *w, mrph_engine *e, at_l44 *a)
{
    std::string out;
    const case_semantic *cs = w->tokenizer->slots.caseSemantic(w->tokenizer);
    sent_info *si = init_sent_info();
    for (const char *text : kTexts) {
        // One sentence record serves all the texts. Without this clearing, the words of the text
        // before would stay in it.
        clear_sent_info(si);
        std::string rest = text;
        int32_t n = 0;
        for (size_t start = 0; start < rest.size();) {
            size_t end = rest.find(' ', start);
            end = end == std::string::npos ? rest.size() : end;
            // The scan's end is exclusive, but the position stored for a word's last byte is
            // inclusive: in "cat runs", cat gets 0 to 2 and runs gets 4 to 7.
            add_word2_si(si, nullptr, cs, rest.substr(start, end - start).c_str(), static_cast<int32_t>(start),
                         static_cast<int32_t>(end) - 1, n, n);
            n++;
            start = end + 1;
        }
        clear_at_l44(a);
        out += sent_info_to_at_l44_wdic(a, si, w, e) != nullptr ? canonical(a) : "failed\n";
    }
    // Two words in one literal, split by a NUL. The count 2 tells the callee to read past the
    // first terminator, and the literal's own terminator closes "runs".
    at_l44 *list = word_list_to_at_l44_wdic(nullptr, "Cat\0runs", 2, w, nullptr, nullptr);
    out += list != nullptr ? canonical(list) : "failed\n";
    free_at_l44(list);
    rm_sent_info(si, nullptr, 0);
    return out;
}

TEST(WdicSentenceThreads, ThreadsWithTheirOwnEnginesBuildWhatOneThreadBuilds)
{
    ASSERT_EQ(register_qvfs_kinds(), 1);
    ASSERT_EQ(register_qvtkzo_kinds(), 1);
    ASSERT_EQ(register_qvltk_kinds(), 1);
    mrph_dic *md = build_code_list(kCodeList, false);
    ASSERT_NE(md, nullptr);
    wdic *w = make_wdic_from_fso(words_automaton({{"cat", 0}, {"dog", 0}, {"cats", 1}, {"runs", 2}}), md,
                                 case_tokenizer(), nullptr);
    ASSERT_NE(w, nullptr);
    // One pass first: every form the texts derive is then in the alphabet, which the threads
    // only read.
    mrph_engine *first = init_mrph_engine();
    at_l44 *first_a = init_at_l44(10);
    const std::string expected = one_pass(w, first, first_a);
    free_at_l44(first_a);
    rm_mrph_engine(first, 0);
    // Without this check, a build that fails the same way in one thread and in several would
    // compare equal and pass.
    EXPECT_EQ(expected.find("failed"), std::string::npos) << expected;
    // The tags must be set before a thread starts. From then on, holders leave the three counts
    // alone, so the threads don't write to them at the same time.
    for (int32_t *owner : {&w->owner, &md->owner, &md->alph->owner})
        *owner = kSharedOwner;
    const int32_t wdic_count = w->count, alph_count = static_cast<int32_t>(md->alph->count);

    // One slot for each thread, sized before they start. Each thread writes only got[t], so no
    // lock is needed, and the slots are read after the joins.
    std::vector<std::string> got(kThreads);
    // Each thread makes its engine and automaton first, then waits here until all four have
    // arrived, so that the passes overlap rather than run one after another.
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t] {
            mrph_engine *e = init_mrph_engine();
            at_l44 *a = init_at_l44(10);
            set_alph_o_at_l44(a, md->alph);
            start.arrive_and_wait();
            for (int round = 0; round < kRounds; round++) {
                const std::string pass = one_pass(w, e, a);
                if (pass != expected) {
                    // A differing pass is kept and ends the loop, so the failure below prints the
                    // wrong listing and a later good round can't cover it.
                    got[t] = pass;
                    break;
                }
                got[t] = expected;
            }
            free_at_l44(a);
            rm_mrph_engine(e, 0);
        });
    for (std::thread &thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; t++)
        EXPECT_EQ(got[t], expected) << "thread " << t;
    EXPECT_EQ(w->count, wdic_count);
    EXPECT_EQ(static_cast<int32_t>(md->alph->count), alph_count);
    // The tags go back to 0 so that the release below, made as owner 0, meets objects with its own
    // tag.
    for (int32_t *owner : {&w->owner, &md->owner, &md->alph->owner})
        *owner = 0;
    rm_wdic(w, 0);
}

}   // namespace
