// The bottom-up word grammar: its record, template files with their syntax errors, state
// names, the alphabet change, and the morphology lattice reduction.
#include <gtest/gtest.h>

#include <string>

#include "qvfs/algo/fso_set.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvstd/qv_defs.h"
#include "qvtag/botup_gram_word/botup_gram_word.h"
#include "qvtag/tests/botup_gram_word_test_support.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"

namespace {

using bugw_test::BotupGramWordTest;
using bugw_test::described;
using bugw_test::member;
using bugw_test::word_fso;

TEST_F(BotupGramWordTest, AnEmptyGrammarAndOneOverAPattern)
{
    botup_gram_word *empty = init_botup_gram_word();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->state, BUGW_EMPTY);
    EXPECT_EQ(empty->alph, nullptr);
    EXPECT_EQ(empty->main, nullptr);
    // The structure check accepts a grammar without any part, not only a filled one.
    EXPECT_EQ(assert_struct_bugw(empty), 1);
    rm_botup_gram_word(empty, 0);

    botup_gram_word *g = grammar("");
    // With an empty template text the fixture adds no set, so the state is the one that the
    // pattern automaton alone gives.
    EXPECT_EQ(g->state, BUGW_WITH_MAIN_FSO);
    // The grammar and its pattern share one alphabet object. Letters that templates add to the
    // grammar are therefore known to the pattern under the same numbers.
    EXPECT_EQ(g->alph, g->main->slots.getAlph(g->main, 0));
    // id_letter is a stored number of the text "ID", valid only for the present alphabet; a change
    // of alphabet has to look it up again.
    EXPECT_EQ(inString_alph_o(g->alph, "ID", nullptr), static_cast<uint32_t>(g->id_letter));
    EXPECT_EQ(assert_struct_bugw(g), 1);
    rm_botup_gram_word(g, 0);
}

TEST_F(BotupGramWordTest, TheCountAndTheOwnerDecideTheRelease)
{
    botup_gram_word *g = grammar("NP the/1\n");
    // Stands for a second user of the grammar, so that the first proper release only lowers the
    // count.
    g->count = 2;
    rm_botup_gram_word(g, 7);   // not its owner: nothing
    EXPECT_EQ(g->count, 2);
    rm_botup_gram_word(g, 0);
    // Reading g is still allowed here because one use is left; after the next release it is not.
    EXPECT_EQ(g->count, 1);
    rm_botup_gram_word(g, 0);   // the last use: everything goes (ASan sees any leak)
}

TEST_F(BotupGramWordTest, StateNamesSetTheState)
{
    botup_gram_word *g = init_botup_gram_word();
    // The cases run on one grammar, so each starts from the state the previous one left.
    // BUGW_COMPLETE comes a second time so that the misspelt name after it is seen to reset the
    // state to BUGW_EMPTY, not to leave it alone. Names are matched with their case.
    const struct {
        const char *name;
        int32_t state;
    } cases[] = {{"BUGW_COMPLETE", BUGW_COMPLETE}, {"BUGW_PARTIAL", BUGW_PARTIAL},
                 {"BUGW_WITH_MAIN_FSO", BUGW_WITH_MAIN_FSO}, {"BUGW_EMPTY", BUGW_EMPTY},
                 {"BUGW_COMPLETE", BUGW_COMPLETE}, {"bugw_partial", BUGW_EMPTY}, {"", BUGW_EMPTY}};
    for (const auto &c : cases) {
        set_internal_state_botup_gram_word(g, c.name);
        EXPECT_EQ(g->state, c.state) << c.name;
    }
    rm_botup_gram_word(g, 0);
}

TEST_F(BotupGramWordTest, TemplateLinesBecomeChainsStoredByCategory)
{
    // AP is 0, NP 1 (no line: an empty entry), VP 2; empty lines are skipped.
    botup_gram_word *g = grammar("AP\n\nVP the/3 dog/17\r\n");
    ASSERT_NE(g->top, nullptr);
    EXPECT_EQ(g->top->count, 1u);
    // The length is the highest category used plus one, here VP's 2 + 1, while members counts only
    // the entries that have a chain, AP and VP.
    EXPECT_EQ(g->top->length, 3u);
    EXPECT_EQ(g->top->members, 2u);
    EXPECT_EQ(g->top->sizes[1], 0u);
    EXPECT_EQ(member(g->top, 0), "[0,5]\n");   // no item: state 0 alone, final
    EXPECT_EQ(member(g->top, 1), "");
    // Each item is one transition labelled with its letter and its number, and the chain's last
    // state is final with type 5. The carriage return at the line's end is not part of the last
    // item, which reads as 17.
    EXPECT_EQ(member(g->top, 2), "[0,0] the|3->1\n[1,0] dog|17->2\n[2,5]\n");
    // The template letters went into the grammar alphabet.
    EXPECT_NE(inString_alph_o(g->alph, "the", nullptr), QV_NONE);
    rm_botup_gram_word(g, 0);
}

TEST_F(BotupGramWordTest, SubTemplatesTakeBothPartsFromTheAlphabet)
{
    // The sub lines come with NP first, yet the chains are stored under their categories, AP at 0
    // and NP at 1. In a top template the second part is a number; in a sub template it is a text
    // with a letter of its own.
    botup_gram_word *g = grammar("NP a/1\n", "NP big/ADJ dog/N\nAP x/y\n");
    ASSERT_NE(g->sub, nullptr);
    EXPECT_EQ(member(g->sub, 0), "[0,0] x|y->1\n[1,5]\n");
    EXPECT_EQ(member(g->sub, 1), "[0,0] big|ADJ->1\n[1,0] dog|N->2\n[2,5]\n");
    EXPECT_NE(inString_alph_o(g->alph, "ADJ", nullptr), QV_NONE);
    // A second file replaces the set.
    EXPECT_EQ(add_top_fsos_bugw(g, names, qv_test::stream_of("VP b/2\n")), 1);
    // The old set had only entry 1, for NP. The new one reaches up to VP, so its length is 3, and
    // entry 1 is now empty: nothing of the first file is carried over.
    EXPECT_EQ(g->top->length, 3u);
    EXPECT_EQ(member(g->top, 1), "");
    rm_botup_gram_word(g, 0);
}

TEST_F(BotupGramWordTest, SyntaxErrorsAreRaisedWithTheLineAndTheItemIsKept)
{
    qv_test::ErrorRecorder errors;
    // Four items, two of them wrong: "b" has one part and "c/2/3" has three. Each raises its own
    // error, hence the count of 2 below.
    const std::string line = "NP a/1 b c/2/3 d/4";
    botup_gram_word *g = grammar(line + "\n");
    ASSERT_EQ(errors.count(), 2u);
    for (const auto &e : qv_test::ErrorRecorder::raised()) {
        EXPECT_EQ(e.code, QV_ERR_ERROR);
        // The message quotes the whole line, not just the faulty item, so both errors carry the
        // same text.
        EXPECT_NE(e.text.find("Incorrect syntax:\n----\n  " + line + "\n----\n"), std::string::npos) << e.text;
    }
    // "b" lacks its second part (read as 0); "c/2/3" keeps 2.
    EXPECT_EQ(member(g->top, 1), "[0,0] a|1->1\n[1,0] b|0->2\n[2,0] c|2->3\n[3,0] d|4->4\n[4,5]\n");
    rm_botup_gram_word(g, 0);
}

TEST_F(BotupGramWordTest, ALineWhoseNameIsNoCategoryIsReportedAndLeftOut)
{
    qv_test::ErrorRecorder errors;
    botup_gram_word *g = grammar("XX a/1\nAP b/2\n");
    EXPECT_TRUE(errors.any_contains("Incorrect syntax:\n----\n  XX a/1\n----\n"));
    // Only AP, category 0, got a chain, so the length is 1; the unknown name takes no entry.
    EXPECT_EQ(g->top->length, 1u);
    EXPECT_EQ(member(g->top, 0), "[0,0] b|2->1\n[1,5]\n");
    rm_botup_gram_word(g, 0);
}

TEST_F(BotupGramWordTest, TheAlphabetChangeRewritesTheTemplatesAndCompactsThePattern)
{
    botup_gram_word *g = grammar("NP dog/1\n", "AP the/dog\n");
    // The descriptions use label texts, not letter numbers, so they can be compared across two
    // alphabets that number the same text differently.
    const std::string before_top = member(g->top, 1);
    const std::string before_sub = member(g->sub, 0);
    const std::string before_main = described(g->main);
    // A new alphabet that numbers the texts otherwise.
    alph_o *other = new_alp_dic_d143_alph_o(10);
    // Putting "zzz" and "dog" in first gives "dog" another number than in the pattern's alphabet,
    // where "the" comes first. Templates that kept their old numbers would then show wrong texts.
    inAddString_alph_o(other, "zzz");
    inAddString_alph_o(other, "dog");
    fso *pattern = bugw_test::pattern_fso();
    ASSERT_EQ(unify_alph_o_bugw(g, pattern, other), 1);
    // The grammar takes over the new alphabet object itself, and the test does not release it
    // separately.
    EXPECT_EQ(g->alph, other);
    EXPECT_EQ(g->main->type, FSO_MUL_DIR_4);
    EXPECT_EQ(g->main->slots.getAlph(g->main, 0), other);
    // "ID" was not put into the new alphabet by the test, so the change has to add it as well as
    // renew the stored number.
    EXPECT_EQ(static_cast<uint32_t>(g->id_letter), inString_alph_o(other, "ID", nullptr));
    EXPECT_EQ(member(g->top, 1), before_top);
    EXPECT_EQ(member(g->sub, 0), before_sub);
    EXPECT_EQ(g->top->combined->slots.getAlph(g->top->combined, 0), other);
    // The same words end on the same categories; the compact form numbers states otherwise.
    fso *main = g->main;
    // The numbers must come from the new alphabet, since the walk compares them with the labels of
    // the rewritten pattern.
    const uint32_t the = inString_alph_o(other, "the", nullptr), dog = inString_alph_o(other, "dog", nullptr);
    // Follows a word from state 0 and gives the type of the state it ends on, or -1 as soon as a
    // letter has no transition. Types can be compared where state numbers cannot.
    auto walk = [main](std::initializer_list<uint32_t> word) {
        uint32_t s = 0;
        fso_trans_iterator it(main);
        for (uint32_t l : word) {
            uint32_t next = QV_NONE;
            for (void *t = it.first(s); t != nullptr; t = it.next())
                if (main->slots.labelX(main, t, 0) == l)
                    next = main->slots.arrStateX(main, t);
            if (next == QV_NONE)
                return -1;
            s = next;
        }
        return main->slots.stateType(main, s);
    };
    EXPECT_EQ(walk({the, dog}), 2);
    EXPECT_EQ(walk({dog}), 1);
    // "the" is only the beginning of "the dog", so the walk succeeds but ends on type 0, a state
    // that is no category's end; -1 would mean that the path was lost.
    EXPECT_EQ(walk({the}), 0);
    EXPECT_NE(before_main, "");
    rm_botup_gram_word(g, 0);
}

TEST_F(BotupGramWordTest, CompressedSetsTakeANewAlphabetToo)
{
    botup_gram_word *g = bugw_test::sample_grammar(names, "NP dog/1\n", "AP the/dog\n", true);
    ASSERT_NE(g, nullptr);
    // The sets are already compressed here, so the change of alphabet has to work on that form
    // too, and their members must read the same afterwards.
    const std::string top = bugw_test::members(g->top), sub = bugw_test::members(g->sub);
    alph_o *other = new_alp_dic_d143_alph_o(10);
    inAddString_alph_o(other, "zzz");
    ASSERT_EQ(unify_alph_o_bugw(g, bugw_test::pattern_fso(), other), 1);
    EXPECT_EQ(bugw_test::members(g->top), top);
    EXPECT_EQ(bugw_test::members(g->sub), sub);
    rm_botup_gram_word(g, 0);
}

TEST_F(BotupGramWordTest, TheTopDisplayPrintsTheCombinedAutomaton)
{
    botup_gram_word *g = grammar("NP dog/1\n");
    FILE *out = tmpfile();
    display_top_fso_bugw(out, g);
    EXPECT_FALSE(qv_test::bytes_of_stream(out).empty());
    fclose(out);
    botup_gram_word *empty = init_botup_gram_word();
    out = tmpfile();
    display_top_fso_bugw(out, empty);   // no templates: nothing printed
    EXPECT_TRUE(qv_test::bytes_of_stream(out).empty());
    fclose(out);
    rm_botup_gram_word(empty, 0);
    rm_botup_gram_word(g, 0);
}

// ------------------------------------------------------------------ lattice reduction

struct ReduceCase {
    const char *name;
    // One type for each state, in state order from 0: 0 is a state that is not final, 5 a final
    // one.
    std::vector<int32_t> types;
    std::vector<bugw_test::Tr> trans;
    // The whole automaton as described() prints it, with states that can no longer be reached.
    const char *expected;
};

TEST_F(BotupGramWordTest, TheLatticeReductionDropsWhatOnlyOrdinaryLettersReach)
{
    // In the first case state 0 has only "x" to the non-final state 1. That step becomes an
    // epsilon and is removed, so state 0 takes over y->2 and z->3 from state 1. State 1 keeps its
    // own z->3, although state 3 is not final, because its "y" reaches a final state. No state is
    // deleted or renumbered. In the last case the marks form a cycle, and states 1 and 3 end up
    // with the transitions of state 0.
    const ReduceCase cases[] = {
        {"a start state with one ordinary letter to a non-final state: only that one becomes epsilon",
         {0, 0, 5, 0},
         {{0, "x", 1}, {1, "y", 2}, {1, "z", 3}, {3, "w", 2}},
         "[0,0] y->2 z->3\n[1,0] y->2 z->3\n[2,5]\n[3,0] w->2\n"},
        {"a boundary keeps its state; a compound mark to an unmarked state keeps the target",
         {0, 0, 0, 5, 0},
         {{0, "##", 1}, {1, "a", 2}, {2, "b", 3}, {1, "#c", 4}, {4, "c", 3}},
         "[0,0] ##->1\n[1,0] b->3 c->3\n[2,0] b->3\n[3,5]\n[4,0] c->3\n"},
        {"a final target keeps the state",
         {0, 5, 0},
         {{0, "a", 1}, {1, "b", 2}},
         "[0,0] a->1\n[1,5]\n[2,0]\n"},
        {"marks that repeat from pass to pass end the walk",
         {0, 0, 0, 0},
         {{0, "##", 3}, {0, "#c", 1}, {0, "q", 2}, {1, "#c", 0}, {3, "#c", 1}},
         "[0,0] ##->3 #c->1 q->2\n[1,0] ##->3 #c->1 q->2\n[2,0]\n[3,0] ##->3 #c->1 q->2\n"},
    };
    for (const ReduceCase &c : cases) {
        SCOPED_TRACE(c.name);
        fso *f = word_fso(c.types, c.trans);
        ASSERT_EQ(reduce_morph_fso(f), 1);
        EXPECT_EQ(described(f), c.expected);
        props *p = f->slots.props(f);
        // The lattice came without an epsilon letter, so the reduction adds "<E>" to its alphabet
        // and records the number in the properties. Both stay, even though no epsilon transition
        // is left.
        EXPECT_NE(p->epsilon[0], QV_NONE);
        EXPECT_EQ(p->epsilon[0], inString_alph_o(f->slots.getAlph(f, 0), "<E>", nullptr));
        rm_fsobject(f);
    }
}

TEST_F(BotupGramWordTest, TheLatticeReductionKeepsAnEpsilonLetterTheLatticeHas)
{
    fso *f = word_fso({0, 0, 5}, {{0, "x", 1}, {1, "y", 2}});
    props *p = f->slots.props(f);
    // Set before the reduction, which must then use this letter and not add "<E>" of its own.
    p->epsilon[0] = inAddString_alph_o(f->slots.getAlph(f, 0), "EPS");
    ASSERT_EQ(reduce_morph_fso(f), 1);
    EXPECT_EQ(inString_alph_o(f->slots.getAlph(f, 0), "<E>", nullptr), QV_NONE);
    // "x" led from state 0 to the non-final state 1, so state 0 now has the y->2 of state 1 in its
    // place.
    EXPECT_EQ(described(f), "[0,0] y->2\n[1,0] y->2\n[2,5]\n");
    rm_fsobject(f);
}

}  // namespace
