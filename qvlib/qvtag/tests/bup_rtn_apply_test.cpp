// The word grammar applied to sentence lattices: units become sub-automata and template
// paths, the grammar stays untouched, the dictionary path, the lattice builders and the
// line driver, the template copy and the insertion between two states.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "qvfs/algo/fso_model.h"
#include "qvfs/core/fso.h"
#include "qvltk/sentence_token.h"
#include "qvmrph/tests/wdic_test_support.h"
#include "qvmrph/wdic/wdic_sentence.h"
#include "qvtag/botup_gram_word/botup_gram_word.h"
#include "qvtag/bup_rtn/bup_rtn.h"
#include "qvtag/bup_rtn/bup_rtn_apply.h"
#include "qvtag/bup_rtn/tag_engine.h"
#include "qvtag/tests/bup_rtn_test_support.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"

namespace {

using bup_rtn_test::count_label;
using bup_rtn_test::listing;
using bup_rtn_test::release;

// Each test starts from a fresh grammar, a fresh tag engine and one two-band network on loan from
// the engine's pool. gtest runs TearDown before it destroys the members, so the engine and its
// pooled networks go while gram still holds the alphabets they were made over. A test that frees
// the engine itself must leave the pointer null.
class BupRtnApplyTest : public testing::Test {
protected:
    bup_rtn_test::grammar gram;
    tag_engine *engine = init_tag_engine();
    bup_rtn *network = nullptr;

    void SetUp() override
    {
        ASSERT_NE(engine, nullptr);
        alph_o *bands[2] = {gram.alph, gram.integers};
        network = get_rfso_bup_rtn_engine(engine->bup_rtn_engine, 2, bands);
        ASSERT_NE(network, nullptr);
    }
    void TearDown() override { rm_tag_engine(engine, 0); }
};

// The sentence holds "new" without "york" after it, so the pattern is entered and left at its
// state 1, which is not final: a started match must leave no unit and no path behind.
TEST_F(BupRtnApplyTest, NoMatchLeavesTheLatticeAsItWas)
{
    fso *input = gram.sentence({"i", "live", "in", "new", "paris"});
    const std::string before = listing(input);
    ASSERT_EQ(apply_botup_gram_word_buff(network, input, gram.g, engine), 1);
    EXPECT_EQ(listing(network->main), before);
    EXPECT_EQ(network->nb_subs, 0u);
    EXPECT_EQ(listing(input), before);
    release(input);
}

// The input has 8 states: "new" leaves state 3, "york" ends at 5 and "city" at 6. The pattern is
// final after both "york" and "city", so one start gives unit 0 for 3 to 5 and unit 1 for 3 to 6.
TEST_F(BupRtnApplyTest, TwoMatchesFromOneStartGiveTwoUnits)
{
    fso *input = gram.sentence({"i", "live", "in", "new", "york", "city", "now"});
    const uint32_t input_states = input->nb_states;
    const uint32_t grammar_states = gram.g->main->nb_states;
    const uint32_t grammar_transitions = gram.g->main->nb_transitions;
    ASSERT_EQ(apply_botup_gram_word_buff(network, input, gram.g, engine), 1);
    ASSERT_EQ(network->nb_subs, 2u);
    // Each unit keeps the covered words and only its own end final.
    EXPECT_EQ(listing(network->subs[0]), "0 -new-> 1\n1 -york-> 2\n2 -city-> 3\n2:5\n");
    EXPECT_EQ(listing(network->subs[1]), "0 -new-> 1\n1 -york-> 2\n2 -city-> 3\n3:5\n");
    // Two template paths from the start of the units, one to each end.
    fso *main = network->main;
    EXPECT_EQ(count_label(main, "#c"), 2);
    EXPECT_EQ(count_label(main, "ID0"), 1);
    EXPECT_EQ(count_label(main, "ID1"), 1);
    // A template has 4 states, but its first and last fall on the unit's start and end in the
    // lattice. That leaves 2 new states per path: 8 and 9 for unit 0, 10 and 11 for unit 1.
    EXPECT_EQ(main->nb_states, input_states + 4);
    const std::string all = listing(main);
    EXPECT_NE(all.find("3 -#c/0-> 8\n"), std::string::npos) << all;
    EXPECT_NE(all.find("8 -ID0/0-> 9\n9 -c#/0-> 5\n"), std::string::npos) << all;
    EXPECT_NE(all.find("3 -#c/0-> 10\n"), std::string::npos) << all;
    EXPECT_NE(all.find("10 -ID1/0-> 11\n11 -c#/0-> 6\n"), std::string::npos) << all;
    // The pattern automaton is only read.
    EXPECT_EQ(gram.g->main->nb_states, grammar_states);
    EXPECT_EQ(gram.g->main->nb_transitions, grammar_transitions);
    release(input);
}

// The second add_templates call puts a set with NP alone in place of the one the grammar was built
// with. Both matches are still recorded as units, so nb_subs counts matches, not paths in the
// lattice.
TEST_F(BupRtnApplyTest, ACategoryWithoutTemplateGetsNoPath)
{
    gram.add_templates("NP #c/0 ID/0 c#/0\n");   // NPC (2) left without one
    fso *input = gram.sentence({"new", "york", "city"});
    ASSERT_EQ(apply_botup_gram_word_buff(network, input, gram.g, engine), 1);
    EXPECT_EQ(network->nb_subs, 2u);
    EXPECT_EQ(count_label(network->main, "ID0"), 1);
    EXPECT_EQ(count_label(network->main, "#c"), 1);   // not the first unit's path again
    EXPECT_EQ(count_label(network->main, "ID1"), 0);
    release(input);
}

TEST_F(BupRtnApplyTest, ACompressedGrammarAppliesAlike)
{
    fso *input = gram.sentence({"in", "new", "york", "city"});
    ASSERT_EQ(apply_botup_gram_word_buff(network, input, gram.g, engine), 1);
    // Compression changes the grammar in place, so the plain answer has to be taken before it.
    // Equal listings also need the unit numbers to start again at ID0 in the second application on
    // the same network.
    const std::string plain = listing(network->main);
    ASSERT_EQ(compress_botup_gram_word(gram.g), 1);   // the read-only template sets of a stored grammar
    ASSERT_EQ(apply_botup_gram_word_buff(network, input, gram.g, engine), 1);
    EXPECT_EQ(listing(network->main), plain);
    EXPECT_EQ(network->nb_subs, 2u);
    release(input);
}

TEST_F(BupRtnApplyTest, UnitLettersGoToTheNetworkAlphabetNotTheGrammars)
{
    // Letters the network adds, such as "ID0", land in the overlay while the grammar's own
    // alphabet stays as it is. This is what lets several networks share one grammar without
    // writing to it.
    alph_o *overlay = create_extandable_alph_o(gram.alph);
    ASSERT_NE(overlay, nullptr);
    add_count_alph_o(overlay);
    const uint32_t grammar_letters = nbStrings_alph_o(gram.alph);
    alph_o *bands[2] = {overlay, gram.integers};
    bup_rtn *own = get_rfso_bup_rtn_engine(engine->bup_rtn_engine, 2, bands);
    ASSERT_NE(own, network);   // the first is still handed out
    fso *input = gram.sentence({"new", "york", "city"});
    // sentence() adds its words to the grammar's own alphabet, so the count to compare with after
    // the rounds is taken once the input exists.
    const uint32_t grammar_letters_with_input = nbStrings_alph_o(gram.alph);
    for (int round = 0; round < 3; round++) {
        ASSERT_EQ(apply_botup_gram_word_buff(own, input, gram.g, engine), 1);
        EXPECT_EQ(own->nb_subs, 2u);
        // The input's band 0 is the grammar's alphabet; the network's lattice must stay on the
        // overlay instead of taking over the input's.
        EXPECT_EQ(own->main->slots.getAlph(own->main, 0), overlay);
    }
    EXPECT_EQ(inString_alph_o(gram.alph, "ID0", nullptr), QV_NONE);
    EXPECT_NE(inString_alph_o(overlay, "ID1", nullptr), QV_NONE);
    EXPECT_EQ(nbStrings_alph_o(gram.alph), grammar_letters_with_input);
    EXPECT_GE(grammar_letters_with_input, grammar_letters);
    EXPECT_EQ(count_label(own->main, "ID1"), 1);
    release(input);
    release_rfso_bup_rtn_engine(engine->bup_rtn_engine, own);
    rm_tag_engine(engine, 0);   // the pool's networks go before the overlay
    // TearDown calls rm_tag_engine again, which does nothing for a null engine.
    engine = nullptr;
    rm_alph_o(overlay, 0);
}

TEST_F(BupRtnApplyTest, ReapplyingReusesTheSpares)
{
    fso *input = gram.sentence({"new", "york", "city", "and", "new", "york"});
    ASSERT_EQ(apply_botup_gram_word_buff(network, input, gram.g, engine), 1);
    ASSERT_EQ(network->nb_subs, 3u);
    // The second application turns the 3 units into spares and then draws on them. The order they
    // come back in is left open, so an old automaton may sit at any of the three indices.
    const fso *first[3] = {network->subs[0], network->subs[1], network->subs[2]};
    ASSERT_EQ(apply_botup_gram_word_buff(network, input, gram.g, engine), 1);
    ASSERT_EQ(network->nb_subs, 3u);
    EXPECT_EQ(network->nb_spares, 0u);
    for (const fso *f : first)
        EXPECT_TRUE(f == network->subs[0] || f == network->subs[1] || f == network->subs[2]);
    EXPECT_EQ(count_label(network->main, "ID2"), 1);   // the unit at "new york" near the end
    release(input);
}

TEST_F(BupRtnApplyTest, WithADictionaryTheLatticeIsItsDevelopment)
{
    wdic *w = wdic_test::make_wdic();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(set_wdic_botup_gram_word(gram.g, w), 1);
    // The grammar holds its only use now.
    fso *input = gram.sentence({"cat", "walks"});
    // The expected lattice is developed directly with the dictionary the grammar now holds. These
    // words do not match the pattern, so the network's lattice should be this development and
    // nothing more.
    fso *developed = dev_transitions_fso_wdic(input, gram.g->wdic);
    ASSERT_NE(developed, nullptr);
    ASSERT_EQ(apply_botup_gram_word_buff(network, input, gram.g, engine), 1);
    EXPECT_EQ(network->nb_subs, 0u);
    EXPECT_EQ(listing(network->main), listing(developed));
    // listing() prints the text of band 0 letters, so equal listings do not prove that the
    // alphabet is the same one; this check does.
    EXPECT_EQ(network->main->slots.getAlph(network->main, 0), gram.alph);
    developed->count++;
    release(developed);
    release(input);
}

TEST_F(BupRtnApplyTest, TheLatticeBuildersAndTheOneCallForm)
{
    tokenizer_o *tk = wdic_test::make_tokenizer();
    ASSERT_NE(tk, nullptr);
    sent_info *si = init_sent_info();
    ASSERT_EQ(tokenize_to_sent_info(si, "we left new york city", tk), 5u);
    ASSERT_EQ(apply_on_sent_info_bugw(network, si, gram.g, engine), 1);
    EXPECT_EQ(network->nb_subs, 2u);
    EXPECT_EQ(count_label(network->main, "ID1"), 1);

    alph_o *one[1] = {gram.alph};
    bup_rtn *flat = get_rfso_bup_rtn_engine(engine->bup_rtn_engine, 1, one);
    ASSERT_NE(flat, nullptr);
    ASSERT_EQ(apply_on_str_bugw_buff(flat, "new york", tk, gram.g, engine), 1);
    EXPECT_EQ(flat->nb_subs, 1u);
    EXPECT_EQ(count_label(flat->main, "ID0"), 1);

    fso *input = bup_rtn_test::flat_lattice(one, 1, {"new", "york"});
    ASSERT_EQ(apply_botup_gram_word(flat, input, gram.g), 1);
    // Still 1 after two applications on the same network: the second replaces the units of the
    // first.
    EXPECT_EQ(flat->nb_subs, 1u);
    release(input);
    release_rfso_bup_rtn_engine(engine->bup_rtn_engine, flat);
    // The sentence is released with the help of the tokenizer, so it has to go first.
    rm_sent_info(si, tk, 0);
    rm_tokenizer_o(tk, 0);
}

TEST_F(BupRtnApplyTest, TheLineDriverWritesOrPrintsOneNetworkPerLine)
{
    tokenizer_o *tk = wdic_test::make_tokenizer();
    ASSERT_NE(tk, nullptr);
    // The three lines probe the reader: one ends in "\r\n" and its "city" must still match, one is
    // longer than a single read, and the last has no newline. That gives 1 + 2 + 1 = 4 networks.
    const std::string long_line(1500, 'a');
    FILE *in = qv_test::stream_of("new york city\r\n" + long_line + "\nnothing here");
    const std::string shown = qv_test::bytes_written_by([&](FILE *out) {
        return apply_on_text_bugw(out, in, gram.g, tk, 1) == 1;
    });
    p_fclose(in);
    EXPECT_EQ(shown.rfind("BUP_RTN:\nMAIN FSOBJECT:\n", 0), 0u) << shown;
    EXPECT_NE(shown.find("2 sub fsos:\nSUB FSO 0:\n"), std::string::npos);
    size_t networks = 0;
    for (size_t at = shown.find("BUP_RTN:"); at != std::string::npos; at = shown.find("BUP_RTN:", at + 1))
        networks++;
    EXPECT_EQ(networks, 4u);   // the long line comes in two pieces
    in = qv_test::stream_of("new york\n");
    // With 0 as the last argument the output is the stream form, which read_bup_rtn takes back;
    // with 1, as above, it is the display.
    const std::string stored = qv_test::bytes_written_by([&](FILE *out) {
        return apply_on_text_bugw(out, in, gram.g, tk, 0) == 1;
    });
    p_fclose(in);
    FILE *back = qv_test::stream_of(stored);
    bup_rtn *r = read_bup_rtn(back);
    p_fclose(back);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->nb_subs, 1u);
    rm_bup_rtn(r, 0);
    rm_tokenizer_o(tk, 0);
}

TEST_F(BupRtnApplyTest, TheTemplateCopyRenamesOnlyThePlaceholder)
{
    alph_o *bands[2] = {gram.alph, gram.integers};
    fso *out = init_fso_from_model(2, bands, 1);
    out->count++;
    const uint32_t l = inAddString_alph_o(gram.alph, "ID7");
    ASSERT_EQ(get_fso_from_id_bugw(out, gram.g, 2, l), 1);
    EXPECT_EQ(listing(out), "0 -#c/0-> 1\n1 -ID7/0-> 2\n2 -c#/0-> 3\n3:5\n");
    EXPECT_EQ(get_fso_from_id_bugw(out, gram.g, 9, l), 0);   // no such category
    EXPECT_EQ(listing(out), "0 -#c/0-> 1\n1 -ID7/0-> 2\n2 -c#/0-> 3\n3:5\n");
    release(out);
}

// Insertion: state 0 of the source stands for from, its finals for to, the others follow
// the destination's states; a final in the middle keeps every target defined.
TEST_F(BupRtnApplyTest, InsertionMapsStatesBetweenTwoStates)
{
    struct insertion_case {
        const char *name;
        std::vector<std::vector<uint32_t>> transitions;   // from, letter index, to
        std::vector<uint32_t> finals;
        const char *expected;
    };
    // The destination is 0 -x-> 1 -y-> 2, so its next free state is 3. In the second case source
    // state 0 becomes 0, final 2 becomes 2 and state 1 becomes 3, which turns 1 -a-> 2 into 3 -a->
    // 2. The transition that leaves the final, 2 -b-> 3, has no line in the expected result. In
    // the third case no source state lies between the ends, so a single transition is added.
    const insertion_case cases[] = {
        {"chain", {{0, 0, 1}, {1, 1, 2}}, {2}, "0 -x-> 1\n1 -y-> 2\n2:5\n0 -a-> 3\n3 -b-> 2\n"},
        {"final in the middle", {{0, 0, 2}, {0, 1, 1}, {1, 0, 2}, {2, 1, 3}}, {2},
         "0 -x-> 1\n1 -y-> 2\n2:5\n0 -a-> 2\n0 -b-> 3\n3 -a-> 2\n"},
        {"final at once", {{0, 0, 1}}, {1}, "0 -x-> 1\n1 -y-> 2\n2:5\n0 -a-> 2\n"},
    };
    const char *texts[] = {"a", "b"};
    for (const insertion_case &c : cases) {
        SCOPED_TRACE(c.name);
        fso *dst = bup_rtn_test::flat_lattice(&gram.alph, 1, {"x", "y"});
        fso *src = init_fso_from_model(1, &gram.alph, 1);
        src->count++;
        // States are created up to the highest number used as a start or a target; t[1] is a
        // letter index and is left out.
        uint32_t most = 0;
        for (const auto &t : c.transitions)
            most = std::max({most, t[0], t[2]});
        for (uint32_t s = 0; s <= most; s++)
            src->slots.addState(src);
        for (const auto &t : c.transitions) {
            const uint32_t l = inAddString_alph_o(gram.alph, texts[t[1]]);
            src->slots.addTrans(src, t[0], &l, t[2]);
        }
        for (uint32_t f : c.finals)
            src->slots.setStateType(src, f, FSO_FINAL);
        ASSERT_EQ(add_fso_from_pos_to_pos_fso(dst, src, 0, 2), 1);
        // Listed per state: put the expected lines in the same order.
        std::string got = listing(dst);
        std::string want = c.expected;
        // An inserted transition is listed among those of its start state, not at the end, so both
        // texts are compared as sorted lines. Only the order is forgiven: a missing or doubled
        // line still fails.
        auto lines = [](const std::string &s) {
            std::vector<std::string> v;
            std::istringstream in(s);
            for (std::string l; std::getline(in, l);)
                v.push_back(l);
            std::sort(v.begin(), v.end());
            return v;
        };
        EXPECT_EQ(lines(got), lines(want)) << got;
        release(src);
        release(dst);
    }
}

}  // namespace
