// Lattices of several threads filled from one rule set's part-of-speech tagger at once: each
// thread's words and tags match a lone fill.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "li_test_support.h"
#include "qvkowa/li/li.h"
#include "qvkowa/li/li_context.h"
#include "qvkowa/li_classifier/li_classifier.h"
#include "qvkowa/ti/ti.h"
#include "qvkowa/ti/ti_fill.h"
#include "qvstd/d_string.h"
#include "qvtag/htagger/htagger.h"
#include "qvtag/htagger/htagger_tag.h"
#include "qvtag/tests/htagger_test_support.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"

namespace {

// "word:tag ..." of the text, tagged into a fresh lattice with a fresh engine.
// Use counts of the shared alphabet are plain fields, so the caller makes and frees the
// lattice outside the threads.
std::string tagged(ti *lattice, li *set, const char *text, int rounds)
{
    htagger_engine *engine = init_htagger_engine();
    std::string out;
    for (int r = 0; r < rounds; ++r) {
        clear_ti(lattice);
        set_input_string_ti(lattice, text);
        apply_tagging_ti(lattice, set, nullptr, engine);
        out.clear();
        for (uint32_t w = 0; w < lattice->nb_words; ++w)
            out += lattice->words[w] + "@" + std::to_string(lattice->word_start[w]) + " ";
    }
    out += std::to_string(lattice->nb_items);
    rm_htagger_engine(engine, 0);
    return out;
}

TEST(TiTagFillThread, ThreadsShareOneTagger)
{
    qv_test::ScratchDir dir;
    htagger_test::register_tagger_kinds();
    li *set = li_test::set_with_names({"NN"});
    li_classifier *main = init_li_classifier();
    main->tagger = htagger_test::build_own_tagger(htagger_test::write_own_resources(dir));
    ASSERT_NE(main->tagger, nullptr);
    main->tagger->count = 1;
    set->main_classifier = main;
    const char *texts[] = {"the big cat", "a dog barks", "the dogs bark", "a cat"};
    std::vector<std::string> lone;
    std::vector<ti *> lattices;
    // One use for the lattices together: that is what their release gives back.
    add_count_alph_o(set->alphabet);
    for (int i = 0; i < 8; ++i) {
        lattices.push_back(init_ti());
        sync_alph_ti(lattices.back(), set->alphabet);
    }
    for (int i = 0; i < 4; ++i)
        lone.push_back(tagged(lattices[i], set, texts[i], 1));
    std::vector<std::string> got(4);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] { got[i] = tagged(lattices[4 + i], set, texts[i], 20); });
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(got, lone);
    for (ti *l : lattices)
        rm_ti(l, set, 0);
    rm_li(set, 0);
}

}  // namespace
