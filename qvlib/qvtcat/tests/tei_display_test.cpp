/*
 * Compares the printed form of small lattices with complete expected texts, then checks how a
 * lattice takes and gives back its alphabets. Labelled supplies the lattice, the letters behind
 * the labels and the scratch engine that the alphabet calls need. Items and relations, or the
 * per-word tag and root tables, are filled in by hand before anything is printed. The diagnostics
 * test replaces a shared sink and has to put the earlier one back. The alphabet tests work by
 * pointer identity and use counts, so the order of taking and releasing matters.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "qvfs/alph/alph_set.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvtag/tests/case_tokenizer_sample.h"
#include "qvtcat/tei/tei.h"
#include "qvtcat/tei/tei_fso.h"
#include "qvtcat/tests/tei_test_support.h"
#include "zade/alph_o.h"

namespace {

using tei_test::displayed;
using tei_test::Labelled;

// A static inside a function lets the sink below reach the text without capturing anything. It
// outlives each test, so it is cleared before use.
std::string &diag_text()
{
    static std::string text;
    return text;
}

TEST(TeiDisplay, ItemsGraphAndRelations)
{
    Labelled x({"#wp"});
    uint32_t wp = x.letter("#wp");
    uint32_t word = x.add(0, 1, "cats");
    uint32_t root = x.add(0, 1, "r_cat", 2);
    uint32_t tag = x.add(1, 2, ":NOUN", 3);
    add_trans_for_item_fso(x.l.t, 2, QV_NONE, 0, wp);   // an item-less transition back
    add_rel_tei(x.l.t, TEI_REL_ROOT, word, root);
    add_rel_tei(x.l.t, TEI_REL_ROOT_POS, root, tag);
    // Letter numbers are looked up rather than written out, so the expected text does not depend
    // on the order in which labels were added.
    const std::string items = "0 [cats (" + std::to_string(x.letter("cats")) + "), <0-1> 1]";
    const std::string roots = "1 [r_cat (" + std::to_string(x.letter("r_cat")) + "), <0-1> 2]";
    const std::string tags = "2 [:NOUN (" + std::to_string(x.letter(":NOUN")) + "), <1-2> 3]";
    // Each transition prints as label, item number and target state. The one without an item shows
    // the numeric value of QV_NONE in the item's place.
    const std::string graph = "TEI GRAPH: 3 STATES\n[0,0]:- cats,0 -> 1,- r_cat,1 -> 1,\n[1,0]:- :NOUN,2 -> 2,\n"
                              "[2,0]:- #wp," + std::to_string(QV_NONE) + " -> 0,\n";
    // The closing section lists relations under their source item only: the tag is merely a
    // target, so its line ends after the colon.
    EXPECT_EQ(displayed(x.l.t),
              "TEI: 3 ITEMS\n" + items + "\n" + roots + "\n" + tags + "\n" + graph +
                  "RELATIONS: 2\n0: <0(cats),1(r_cat)> type=ROOT(word-root)\n"
                  "1: <1(r_cat),2(:NOUN)> type=ROOT_POS(root-pos)\n"
                  "STARTING RELATIONS\n" +
                  items + " :  --[[ <0,1> type=ROOT(word-root)]]-- \n" + roots +
                  " :  --[[ <1,2> type=ROOT_POS(root-pos)]]-- \n" + tags + " : \n");

    // A disabled item is no longer listed, and its transition is gone from the graph.
    disable_item_tei(x.l.t, root);
    std::string after = displayed(x.l.t);
    EXPECT_EQ(after.find(roots), std::string::npos);
    EXPECT_NE(after.find("[0,0]:- cats,0 -> 1,\n"), std::string::npos);
    EXPECT_NE(after.find("RELATIONS: 2\n"), std::string::npos);   // relations stay
}

TEST(TeiDisplay, StandardFormGoesToTheDiagnosticsOutput)
{
    Labelled x;
    x.add(0, 1, "dog");
    diag_text().clear();
    // Saved first so that it can be put back once the output has been captured.
    qv_diag_sink previous = get_qv_diag_sink();
    set_qv_diag_sink([](uint32_t kind, const char *text, size_t length) {
        if (kind == QV_DIAG_OUTPUT)
            diag_text().append(text, length);
    });
    display_tei_std(x.l.t);
    // The flush must come before the old sink returns, or text still buffered in the stream would
    // miss the capture.
    fflush(qv_diag_stream(QV_DIAG_OUTPUT));
    set_qv_diag_sink(previous);
    EXPECT_EQ(diag_text(), displayed(x.l.t));
}

TEST(TeiDisplay, TagsAndRootsPerWord)
{
    Labelled x;
    // No string is tokenized here, so the word count is set by hand to match the two entries
    // filled in each table.
    x.l.t->nb_words = 2;
    set_at_dl_tab(x.l.t->word_tags, 0, static_cast<int32_t>(x.letter(":DET")));
    set_at_dl_tab(x.l.t->word_roots, 0, static_cast<int32_t>(x.letter("r_the")));
    set_at_dl_tab(x.l.t->word_tags, 1, static_cast<int32_t>(x.letter(":NOUN")));
    set_at_dl_tab(x.l.t->word_roots, 1, static_cast<int32_t>(x.letter("rover")));
    d_string *tag = init_d_string(8);
    d_string *root = init_d_string(8);
    EXPECT_EQ(get_tag_tei(tag, root, 0, x.l.t), 1);
    EXPECT_STREQ(get_buff_d_string(tag), ":DET");
    EXPECT_STREQ(get_buff_d_string(root), "the");   // "r_" dropped
    // The same strings are passed again: their content is replaced, not extended, so the root
    // reads "rover" alone.
    get_tag_tei(tag, root, 1, x.l.t);
    EXPECT_STREQ(get_buff_d_string(root), "rover");   // no "r_" prefix: kept whole
    free_d_string(tag);
    free_d_string(root);
}

TEST(TeiDisplay, TagResultsPerToken)
{
    // Created outside the inner block so that it outlives the lattice that was tokenized with it.
    tokenizer_o *tk = case_tokenizer_sample::lowering_tokenizer();
    {
        Labelled x;
        set_string_tei(x.l.t, "the cat");
        tokenize_tei(x.l.t, tk);
        set_at_dl_tab(x.l.t->word_tags, 0, static_cast<int32_t>(x.letter(":DET")));
        set_at_dl_tab(x.l.t->word_roots, 0, static_cast<int32_t>(x.letter("r_the")));
        set_at_dl_tab(x.l.t->word_tags, 1, static_cast<int32_t>(x.letter(":NOUN")));
        set_at_dl_tab(x.l.t->word_roots, 1, static_cast<int32_t>(x.letter("r_cat")));
        char *buffer = nullptr;
        size_t size = 0;
        FILE *out = open_memstream(&buffer, &size);
        display_tag_results_tei(out, x.l.t, &x.scratch.e);
        // open_memstream guarantees buffer and size only after a flush or close, so the stream is
        // closed before they are read. The buffer is then freed by the test.
        fclose(out);
        // Offsets are inclusive at both ends: in "the cat" the first word covers 0 to 2, the space
        // is 3 and the second word covers 4 to 6.
        EXPECT_EQ(std::string(buffer, size), "[0,2] /the/: the :DET\n[4,6] /cat/: cat :NOUN\n");
        free(buffer);
    }
    rm_tokenizer_o(tk, 0);
}

TEST(TeiAlphabet, WorkingCopyAndIndexBand)
{
    Labelled x({"#wp", "cat"});
    tei *t = x.l.t;
    ASSERT_NE(t->alphabet, nullptr);
    EXPECT_NE(t->alphabet, x.engine_alphabet);
    EXPECT_EQ(t->graph->alphabets[0], t->alphabet);
    alph_o *indices = t->graph->alphabets[1];
    ASSERT_NE(indices, nullptr);
    // The graph holds the only counted use of the index alphabet.
    EXPECT_EQ(indices->count, 1u);
    EXPECT_EQ(t->graph_fso->slots.getAlph(t->graph_fso, 1), indices);
    // A second call keeps both.
    alph_o *copy = t->alphabet;
    set_alph_tei(t, x.engine_alphabet, &x.scratch.e);
    EXPECT_EQ(t->alphabet, copy);
    EXPECT_EQ(t->graph->alphabets[1], indices);
    // Given back and forgotten; the next string takes a copy again, the index band stays.
    release_tei(t, &x.scratch.e);
    EXPECT_EQ(t->alphabet, nullptr);
    EXPECT_EQ(t->graph->alphabets[0], nullptr);
    release_alph_tei(t, &x.scratch.e);   // nothing left to give back
    set_alph_tei(t, x.engine_alphabet, &x.scratch.e);
    EXPECT_NE(t->alphabet, nullptr);
    EXPECT_EQ(t->graph->alphabets[1], indices);
}

TEST(TeiAlphabet, AnAlphabetSetIsReleasedNotGivenBack)
{
    Labelled x;
    tei *t = x.l.t;
    // Gives back the working copy first, because the fields that refer to it are overwritten by
    // hand below.
    release_tei(t, &x.scratch.e);
    alph_set *set = init_alph_set();
    alph_o *primary = tei_test::words_alphabet({"a"});
    set_primary_alph_alph_set(set, primary);
    alph_o *shell = alph_set_to_alph_o(set);
    add_count_alph_o(shell);   // the lattice's use
    add_count_alph_o(shell);   // the test's
    t->alphabet = shell;
    t->graph->alphabets[0] = shell;
    release_alph_tei(t, &x.scratch.e);
    EXPECT_EQ(t->alphabet, nullptr);
    // Two uses were added and the release took off one, so the test's own use is left and the
    // shell can still be removed here.
    EXPECT_EQ(shell->count, 1u);
    rm_alph_o(shell, 0);
    rm_alph_o(primary, 0);
}

}  // namespace
