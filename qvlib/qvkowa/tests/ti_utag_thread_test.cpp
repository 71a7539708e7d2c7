// Lattices of several threads filled from one rule set's Unicode tagger at once: each
// thread's words match a lone fill, its tagger engine made by its own first filling.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "li_test_support.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/u_htagger/u_htagger.h"
#include "qvkowa/li/li.h"
#include "qvkowa/li/li_context.h"
#include "qvkowa/li_classifier/li_classifier.h"
#include "qvkowa/tests/ti_tagger_samples.h"
#include "qvkowa/ti/ti.h"
#include "qvkowa/ti/ti_fill.h"
#include "qvmrph/qvmrph_kinds.h"
#include "zade/alph_o.h"

namespace {

// "word@start/sentence ..." and the item count of the text's last filling.
std::string utagged(ti *lattice, li *set, const li_context *options, const char *text, int rounds)
{
    // The engine starts null and is passed by address, so the first filling can create it and
    // later rounds reuse it. It is local to the call, so threads share the rule set but not an
    // engine.
    u_htagger_engine *engine = nullptr;
    std::string out;
    for (int r = 0; r < rounds; ++r) {
        // Each round starts from a cleared lattice, so words of an earlier round can't pile up and
        // twenty rounds should end like a single one.
        clear_ti(lattice);
        set_input_string_ti(lattice, text);
        apply_utagging_ti(lattice, set, options, &engine);
        out.clear();
        for (uint32_t w = 0; w < lattice->nb_words; ++w)
            out += lattice->words[w] + "@" + std::to_string(lattice->word_start[w]) + "/" +
                   std::to_string(lattice->word_sentence[w]) + " ";
    }
    out += std::to_string(lattice->nb_items);
    rm_u_htagger_engine(engine, 0);
    return out;
}

TEST(TiUtagFillThread, ThreadsShareOneUnicodeTagger)
{
    register_qvmrph_kinds();
    ASSERT_EQ(register_qvcjk_kinds(), 1);
    li *set = li_test::set_with_names({"N"});
    li_classifier *main = init_li_classifier();
    main->u_tagger = ti_tagger_samples::build_unicode_tagger();
    ASSERT_NE(main->u_tagger, nullptr);
    set->main_classifier = main;
    li_context *options = init_li_context();
    set_match_root_li_context(options, 1);
    const char *texts[] = {"我读了。他读了。", "《红楼梦》我们读了", "the dog 我读了书。", "他说"};
    add_count_alph_o(set->alphabet);   // one use for the lattices together
    std::vector<ti *> lattices;
    for (int i = 0; i < 8; ++i) {
        lattices.push_back(init_ti());
        sync_alph_ti(lattices.back(), set->alphabet);
    }
    // The first four lattices are filled one after another before a thread exists, which gives the
    // results to compare with.
    std::vector<std::string> lone;
    for (int i = 0; i < 4; ++i)
        lone.push_back(utagged(lattices[i], set, options, texts[i], 1));
    // The four characters of "我读了。" take three bytes each in UTF-8, so "他" starts at byte 12, in
    // the second sentence, numbered 1.
    EXPECT_NE(lone[0].find("他@12/1"), std::string::npos) << lone[0];
    // Sized before the threads start: each thread assigns its own element and the vector never
    // reallocates under them.
    std::vector<std::string> got(4);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop variable changes while threads run. Lattices
    // 4 to 7 are used here, one per thread, so none is shared.
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] { got[i] = utagged(lattices[4 + i], set, options, texts[i], 20); });
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(got, lone);
    // The lattices go before the rule set, which rm_ti still takes as an argument.
    for (ti *l : lattices)
        rm_ti(l, set, 0);
    rm_li_context(options, 0);
    rm_li(set, 0);
}

}  // namespace
