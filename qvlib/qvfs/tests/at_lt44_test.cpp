// The pair-list table automaton: appends, the union with linear words, agreement with the
// AT_L13 it was compiled from (random automata and the American word list), the file body
// with its alphabet, the slots and the engine.
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/alph/alph_kinds.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/algo/at_l13_paths.h"
#include "qvfs/repr/at_lt44.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_image.h"
#include "qvfs/algo/fso_membership.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/at_l13_test_support.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/mem_image.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"

namespace {

using at_l13_test::AtL13Ptr;
using qv_test::le32;

// Lt44Ptr holds the automata so that an ASSERT which leaves a test early still releases them. The
// owner passed is a fixed 0, whatever the automaton itself holds.
struct Lt44Deleter {
    void operator()(at_lt44 *a) const { rm_at_lt44(a, 0); }
};
using Lt44Ptr = std::unique_ptr<at_lt44, Lt44Deleter>;

// The linear automaton of word, its end of type 5.
Lt44Ptr linear(const std::string &word)
{
    // The loop makes one state more than there are letters. "xy" gives state 0 with x to 1, state
    // 1 with y to 2 and state 2 with an empty list: 3 states, 2 transitions. The empty word gives
    // a single state that is both start and end.
    Lt44Ptr w(init_at_lt44(QV_NONE, QV_NONE));
    // Transitions go to the last state: each state gets its own before the next is added.
    for (size_t i = 0; i <= word.size(); i++) {
        add_state_at_lt44(w.get());
        // The target i + 1 does not exist yet; the next turn adds it. The test on i leaves the
        // last state without a transition, and the uint8_t cast keeps a byte above 127 from
        // becoming a huge label by sign extension.
        if (i < word.size())
            add_tr_at_lt44(w.get(), static_cast<uint8_t>(word[i]), static_cast<uint32_t>(i + 1));
    }
    w->int_types[word.size()] = 5;
    return w;
}

// Looks the word up through a temporary fso record. Only the record is given back, so callers can
// go on using a. The result is the end type, 5 for a word made by linear, or QV_NONE.
uint32_t isin(at_lt44 *a, const std::string &word)
{
    fso *f = at_lt44_to_fsobject(a);
    const uint32_t type = isin_asword_det_fso(f, word.c_str());
    free_fso_surface(&f);
    return type;
}

// Every word of an acyclic automaton, with its end type.
void words_of(const at_lt44 *a, uint32_t s, const std::string &prefix, std::vector<std::string> *out)
{
    if (a->int_types[s] != 0)
        out->push_back(prefix + "/" + std::to_string(a->int_types[s]));
    // A list is a run of label and target pairs, closed by AT_LT44_END where the next label would
    // stand; hence the step of 2 and the target at p + 1. The recursion has no guard against
    // loops. A state with two ways in is walked twice, which gives one word per path.
    for (uint32_t p = a->list_start[s]; a->cells[p] != AT_LT44_END; p += 2)
        words_of(a, a->cells[p + 1], prefix + static_cast<char>(a->cells[p]), out);
}

// Each union works on the result of the one before, so the shape is checked after every word. "q"
// is the shortest case: it has no inner state, and its one transition leads from the start to the
// final state.
TEST(AtLt44, UnionsOfLinearWordsShareOneFinalStateThatIsLast)
{
    Lt44Ptr a = linear("xy");
    for (const char *word : {"ab", "cd", "q", "long"}) {
        SCOPED_TRACE(word);
        Lt44Ptr w = linear(word);
        ASSERT_EQ(union_add_simple_at_lt44(a.get(), w.get()), 1);
        std::vector<uint32_t> finals;
        for (uint32_t s = 0; s < a->nb_states; s++)
            if (a->int_types[s] != 0)
                finals.push_back(s);
        // The braces make a vector of one element, the number of the last state. Comparing whole
        // vectors checks both that there is a single final state and that it is still the last
        // one.
        EXPECT_EQ(finals, std::vector<uint32_t>{a->nb_states - 1});
        EXPECT_EQ(a->int_types[a->nb_states - 1], 5);
        EXPECT_EQ(isin(a.get(), word), 5u);
        EXPECT_EQ(assert_struct_at_lt44(a.get()), 1);
    }
    std::vector<std::string> words;
    words_of(a.get(), 0, "", &words);
    std::sort(words.begin(), words.end());
    EXPECT_EQ(words, (std::vector<std::string>{"ab/5", "cd/5", "long/5", "q/5", "xy/5"}));
    // The letters of xy, ab, cd, q and long add up to 11. No two of these words begin with the
    // same letter, and the union adds no transition of its own.
    EXPECT_EQ(a->nb_transitions, 2u + 2 + 2 + 1 + 4 - 0);
}

// Each transition's weight is its label's number: after the union the table still follows
// the cells, transition by transition.
TEST(AtLt44, AWeightedUnionKeepsTheWeightsInTheOrderOfTheCells)
{
    // Builds the expected table from the cells: i counts the pairs across all states, and entry i
    // gets the label of pair i. The caller frees the table.
    auto weights_of_labels = [](const at_lt44 *a) {
        dl_tab *t = init_dl_tab(1);
        uint32_t i = 0;
        for (uint32_t s = 0; s < a->nb_states; s++)
            for (uint32_t p = a->list_start[s]; a->cells[p] != AT_LT44_END; p += 2)
                set_at_dl_tab(t, i++, static_cast<int32_t>(a->cells[p]));
        return t;
    };
    // At first the weights of x, y and z stand at 0, 1 and 2. Once the a of "ab" also leaves the
    // start, state 0 has two pairs, so the weight of y can no longer stand at 1 and must move up
    // with its cell.
    Lt44Ptr a = linear("xyz");
    dl_tab *a_weights = weights_of_labels(a.get());
    dl_tab *scratch = init_dl_tab(1);
    for (const char *word : {"ab", "cde", "q"}) {
        SCOPED_TRACE(word);
        Lt44Ptr w = linear(word);
        dl_tab *w_weights = weights_of_labels(w.get());
        ASSERT_EQ(union_add_simple_with_weights_at_lt44(a.get(), a_weights, w.get(), w_weights, scratch), 1);
        // Made anew after each union, because the pairs have changed places. A weight that was
        // lost or left in its old place then shows as a wrong label.
        dl_tab *want = weights_of_labels(a.get());
        for (uint32_t i = 0; i < a->nb_transitions; i++)
            EXPECT_EQ(get_at_dl_tab(a_weights, i), get_at_dl_tab(want, i)) << i;
        free_dl_tab(want);
        free_dl_tab(w_weights);
    }
    free_dl_tab(a_weights);
    free_dl_tab(scratch);
}

// The readings of a template branch and join again: such a w is added whole, its inner
// states kept apart from a's, the weights still following the cells.
TEST(AtLt44, ABranchingWordIsAddedWithEveryPath)
{
    Lt44Ptr w(init_at_lt44(8, 32));   // 0 -a-> 1, 0 -b-> 2, 1 -c-> 3, 1 -d-> 4, 2 -c-> 3, 3 -e-> 4
    add_state_at_lt44(w.get());
    add_tr_at_lt44(w.get(), 'a', 1);
    add_tr_at_lt44(w.get(), 'b', 2);
    add_state_at_lt44(w.get());
    add_tr_at_lt44(w.get(), 'c', 3);
    add_tr_at_lt44(w.get(), 'd', 4);
    add_state_at_lt44(w.get());
    add_tr_at_lt44(w.get(), 'c', 3);
    add_state_at_lt44(w.get());
    add_tr_at_lt44(w.get(), 'e', 4);
    add_state_at_lt44(w.get());
    w->int_types[4] = 5;
    // Both unions get the same w, the plain one first. The second round can expect the same words
    // only if the first left w as it was; a is built afresh each time.
    for (int weighted = 0; weighted < 2; weighted++) {
        SCOPED_TRACE(weighted);
        Lt44Ptr a = linear("xy");
        dl_tab *a_weights = init_dl_tab(1), *w_weights = init_dl_tab(1), *scratch = init_dl_tab(1);
        for (uint32_t i = 0; i < 2; i++)
            set_at_dl_tab(a_weights, i, static_cast<int32_t>("xy"[i]));
        // The labels in the order of w's cells: a and b from state 0, c and d from state 1, c from
        // state 2, e from state 3. The array also holds a closing zero, so the loop stops at 6.
        const char labels[] = "abcdce";
        for (uint32_t i = 0; i < 6; i++)
            set_at_dl_tab(w_weights, i, labels[i]);
        ASSERT_EQ(weighted ? union_add_simple_with_weights_at_lt44(a.get(), a_weights, w.get(), w_weights, scratch)
                           : union_add_simple_at_lt44(a.get(), w.get()),
                  1);
        std::vector<std::string> words;
        words_of(a.get(), 0, "", &words);
        std::sort(words.begin(), words.end());
        // ace runs through states 0, 1, 3, 4 of w, ad through 0, 1, 4 and bce through 0, 2, 3, 4.
        // State 3 keeps its two ways in, so e is stored once: 2 transitions of xy and 6 of w make
        // 8, where a copy path by path would make 10.
        EXPECT_EQ(words, (std::vector<std::string>{"ace/5", "ad/5", "bce/5", "xy/5"}));
        EXPECT_EQ(a->nb_transitions, 8u);
        EXPECT_EQ(assert_struct_at_lt44(a.get()), 1);
        if (weighted) {
            uint32_t i = 0;
            for (uint32_t s = 0; s < a->nb_states; s++)
                for (uint32_t p = a->list_start[s]; a->cells[p] != AT_LT44_END; p += 2, i++)
                    EXPECT_EQ(get_at_dl_tab(a_weights, i), static_cast<int32_t>(a->cells[p])) << i;
        }
        free_dl_tab(a_weights);
        free_dl_tab(w_weights);
        free_dl_tab(scratch);
    }
}

// Tries three shapes: a second final state, a start that is itself final, and a transition back to
// the start. The refusal has to come before a is touched, or a failed call would leave it half
// extended.
TEST(AtLt44, AUnionOfTheWrongShapeIsRefusedAndChangesNothing)
{
    Lt44Ptr a = linear("xy");
    // Still a single path in spite of the variable's name. What makes it unfit is the type given
    // to state 1 next, which leaves two final states, 1 and 2.
    Lt44Ptr branching = linear("ab");
    branching->int_types[1] = 3;   // a final state inside the word
    Lt44Ptr one_state(init_at_lt44(4, 4));
    add_state_at_lt44(one_state.get());
    one_state->int_types[0] = 5;
    Lt44Ptr back_to_start = linear("ab");
    // The pair of state 1 begins at list_start[1] with its label b, and the cell after it is the
    // target, changed here from 2 to 0. State 2 stays final but can no longer be reached.
    back_to_start->cells[back_to_start->list_start[1] + 1] = 0;   // 1 -b-> 0: a loop through the start
    for (const at_lt44 *w : {branching.get(), one_state.get(), back_to_start.get()}) {
        qv_test::ErrorRecorder errors;
        const uint32_t states = a->nb_states, used = a->cells_used;
        EXPECT_EQ(union_add_simple_at_lt44(a.get(), w), 0);
        EXPECT_EQ(errors.last().rfind("AT_LT44 union refused: ", 0), 0u) << errors.last();
        EXPECT_EQ(a->nb_states, states);
        EXPECT_EQ(a->cells_used, used);
    }
}

TEST(AtLt44, AppendsAndLooksUpLetters)
{
    Lt44Ptr a(init_at_lt44(1, 1));   // grows from the smallest tables
    add_state_at_lt44(a.get());
    // 50 labels, 1000 to 1049, go into one list that was given room for far less, so the cells
    // must grow while the list is still open.
    for (uint32_t l = 0; l < 50; l++)
        ASSERT_EQ(add_tr_at_lt44(a.get(), 1000 + l, 0), 1);
    add_state_at_lt44(a.get());
    add_tr_at_lt44(a.get(), 7, 0);
    // The result points at the pair inside the cells, label first, or is null when the state lacks
    // the letter. State 1 holds only the label 7, so a search there that strayed into the list of
    // state 0 would wrongly find 1030.
    const uint32_t *pair = first_trans_let_at_lt44(a.get(), 0, 1030);
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair[0], 1030u);
    EXPECT_EQ(first_trans_let_at_lt44(a.get(), 1, 1030), nullptr);
    // cells_used is the index of the mark that closes the last list, so the number of cells filled
    // is one more.
    EXPECT_EQ(a->cells[a->cells_used], AT_LT44_END);
    qv_test::ErrorRecorder errors;
    // A pair with this label would read as the end of its list and hide the pairs after it, so the
    // append refuses it with 0.
    EXPECT_EQ(add_tr_at_lt44(a.get(), AT_LT44_END, 0), 0);
    EXPECT_EQ(errors.last(), "AT_LT44 transition refused: its label closes the lists\n");
}

AtL13Ptr random_l13(std::mt19937 &rng, uint32_t states)
{
    AtL13Ptr a(init_at_l13(states + 1));
    for (uint32_t s = 0; s < states; s++)
        add_state_atl13(a.get());
    std::uniform_int_distribution<uint32_t> state(0, states - 1), letter(0, 2), count(0, 3), type(0, 3);
    for (uint32_t s = 0; s < states; s++) {
        // Two separate draws: the first leaves a state non-final one time in four, the second
        // gives the others a type from 4 to 7.
        set_type_at_l13(a.get(), s, type(rng) == 0 ? 0 : type(rng) + 4);
        for (uint32_t c = count(rng); c > 0; c--)
            add_tr_atl13_ordered(a.get(), s, 'a' + letter(rng), state(rng));
    }
    return a;
}

// The record only serves the conversion and is given back at once. l13 stays with the caller, who
// still compares it with the result.
Lt44Ptr compiled(at_l13 *l13)
{
    fso *f = at_l13_to_fsobject(l13);
    Lt44Ptr a(fsobject_to_at_lt44(f));
    free_fso_surface(&f);
    return a;
}

TEST(AtLt44, AnswersAsTheAutomatonItWasCompiledFrom)
{
    std::mt19937 rng(44);
    std::vector<std::string> words = {""};
    // The list grows while it is walked, so the loop goes by index and reads size() again each
    // turn. Lengths 0 to 5 over three letters make 1 + 3 + 9 + 27 + 81 + 243 = 364 words, below
    // the stop at 400, so none is left out.
    for (size_t i = 0; i < words.size() && words.size() < 400; i++)
        if (words[i].size() < 5)
            for (char x : {'a', 'b', 'c'})
                words.push_back(words[i] + x);
    for (int round = 0; round < 40; round++) {
        SCOPED_TRACE(round);
        AtL13Ptr l13 = random_l13(rng, 1 + round % 10);
        Lt44Ptr a = compiled(l13.get());
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->nb_transitions, l13->nb_trans);
        EXPECT_EQ(a->cells[a->cells_used], AT_LT44_END);
        for (const std::string &w : words)
            EXPECT_EQ(isin(a.get(), w), isin_at_l13(w.c_str(), l13.get())) << w;
    }
    const std::vector<std::string> list = qv_test::debian_words();
    AtL13Ptr tree(init_at_l13(0));
    add_state_atl13(tree.get());
    // The types run from 5 to 15 and repeat, so ending in the wrong state will mostly show as a
    // wrong type. The expected type is asked of the tree and not worked out from i, so a word
    // listed twice does no harm.
    for (size_t i = 0; i < list.size(); i++)
        add_path_tree_atl13(tree.get(), 0, list[i].c_str(), 5 + i % 11);
    Lt44Ptr a = compiled(tree.get());
    fso *f = at_lt44_to_fsobject(a.get());
    for (const std::string &w : list) {
        ASSERT_EQ(isin_asword_det_fso(f, w.c_str()), isin_at_l13(w.c_str(), tree.get())) << w;
        const std::string longer = w + "qz";
        ASSERT_EQ(isin_asword_det_fso(f, longer.c_str()), QV_NONE) << longer;
    }
    free_fso_surface(&f);
}

std::string body_of(at_lt44 *a)
{
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_at_lt44(f, a), 1); });
}

// Gives null when the body is refused, and closes the stream in either case. The caller owns the
// automaton.
at_lt44 *read_body(const std::string &body)
{
    FILE *in = qv_test::stream_of(body);
    at_lt44 *a = read_at_lt44(in);
    p_fclose(in);   // the alphabet read registered the stream for cookies
    return a;
}

TEST(AtLt44File, WritingGivesAnIntegerAlphabetAndReadsBack)
{
    Lt44Ptr a = linear("xy");
    Lt44Ptr w = linear("ab");
    union_add_simple_at_lt44(a.get(), w.get());
    EXPECT_EQ(a->alph, nullptr);
    const std::string body = body_of(a.get());
    ASSERT_NE(a->alph, nullptr);
    EXPECT_EQ(a->alph->type, ALPH_INT);
    EXPECT_EQ(body.substr(0, 8), le32(106) + le32(9995));
    Lt44Ptr back(read_body(body));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->count, 0u);
    EXPECT_EQ(body_of(back.get()), body);
    EXPECT_EQ(isin(back.get(), "ab"), 5u);
    Lt44Ptr more = linear("cd");
    EXPECT_EQ(union_add_simple_at_lt44(back.get(), more.get()), 1);   // still grows after reading
    EXPECT_EQ(isin(back.get(), "cd"), 5u);
    const std::string shown = qv_test::bytes_written_by([&](FILE *f) { display_at_lt44(f, back.get(), 1); });
    EXPECT_NE(shown.find("-120->"), std::string::npos) << shown;   // 'x' through the integer alphabet

    for (size_t cut = 0; cut < body.size(); cut++) {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_body(body.substr(0, cut)), nullptr) << cut;
        EXPECT_GE(errors.count(), 1u) << cut;
    }
    std::string far_target = body;
    // Counted from the end: the cells, cells_used + 1 of them with the closing mark, are followed
    // by one word per state. The first cell is the label of state 0's first pair, so cells + 4 is
    // its target, and 99 lies past the few states of a.
    const size_t cells = body.size() - 4 * a->nb_states - 4 * (a->cells_used + 1);
    far_target.replace(cells + 4, 4, le32(99));
    const std::pair<std::string, const char *> cases[] = {
        {le32(106) + le32(9997) + body.substr(8), "Incorrect object type\n"},
        {far_target, "Corrupt AT_LT44 automaton: state 0 has a pair at 0 past the lists or the states\n"},
    };
    for (const auto &[bad, message] : cases) {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_body(bad), nullptr);
        EXPECT_EQ(errors.last(), message);
    }
    EXPECT_EQ(qv_test::run_write_failure_loop([&](FILE *f) { return write_at_lt44(f, a.get()) == 1; }), body);
}

TEST(AtLt44Fso, SlotsBuildWalkAndReadBack)
{
    Lt44Ptr a(init_at_lt44(QV_NONE, QV_NONE));
    fso *f = at_lt44_to_fsobject(a.get());
    const uint32_t L[1] = {300};
    EXPECT_EQ(f->slots.addState(f), 0u);
    f->slots.addTrans(f, 0, L, 1);   // to the last state, before the next is added
    EXPECT_EQ(f->slots.addState(f), 1u);
    f->slots.setStateType(f, 1, 9);
    EXPECT_EQ(a->props->tree, PROP_UNKNOWN);
    EXPECT_EQ(f->nb_transitions, 1u);
    EXPECT_EQ(f->slots.sizeTransX(f), 8u);
    const uint32_t letters[] = {300, QV_END_OF_LIST};
    EXPECT_EQ(isin_num_fso(f, letters), 9u);
    const uint32_t h = f->slots.firstTrans(f, 0);
    EXPECT_EQ(f->slots.label(f, h, 0), 300u);
    EXPECT_EQ(f->slots.arrState(f, h), 1u);
    EXPECT_EQ(f->slots.nextTrans(f, h), 0u);
    d_string *text = init_d_string(8);
    f->slots.vlabel(text, f, h, 0);
    EXPECT_STREQ(get_buff_d_string(text), "300");
    free_d_string(text);
    const std::string tagged = qv_test::bytes_written_by([&](FILE *file) { EXPECT_EQ(f->slots.write(f, file), 1); });
    EXPECT_EQ(tagged.substr(0, 4), le32(9995));
    fso *made = f->slots.init_new_fso(f);
    ASSERT_NE(made, nullptr);
    rm_fsobject(made);
    // Only the record goes here, since a still belongs to its Lt44Ptr. The automaton read below
    // has no other owner, so rm_fsobject has to release it with its record.
    free_fso_surface(&f);
    const fso_kind *kind = find_fso_kind(FSO_AT_LT44);
    ASSERT_NE(kind, nullptr);
    fso *back = kind->reader();
    FILE *in = qv_test::stream_of(tagged.substr(4));
    ASSERT_EQ(back->slots.read(back, in), 1);
    p_fclose(in);
    EXPECT_EQ(isin_num_fso(back, letters), 9u);
    EXPECT_NE(back->slots.getAlph(back, 0), nullptr);
    rm_fsobject(back);
}

TEST(AtLt44Engine, HandsOutFreeAutomataOfTheSameAlphabet)
{
    at_lt44_engine *e = init_at_lt44_engine();
    alph_o *alph = new_alp_int_alph_o(ALP_INT_PLAIN);
    add_count_alph_o(alph);   // the caller's use
    at_lt44 *first = get_at_lt44_at_lt44_engine(e, alph);
    at_lt44 *second = get_at_lt44_at_lt44_engine(e, alph);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->alph, alph);
    release_at_lt44_at_lt44_engine(e, first);
    EXPECT_EQ(get_at_lt44_at_lt44_engine(e, alph), first);
    EXPECT_NE(get_at_lt44_at_lt44_engine(e, nullptr), first);
    // Three automata are already out, so this brings the number in use to 33. They are not
    // released one by one; removing the engine is what ends them.
    for (int i = 0; i < 30; i++)   // past the first room for 20
        ASSERT_NE(get_at_lt44_at_lt44_engine(e, alph), nullptr);
    rm_at_lt44_engine(e, 0);
    rm_alph_o(alph, 0);
}

}  // namespace

// ------------------------------------------------------------------------ memory images

namespace {

// Accepts xy as well as the two words in its name, and has no alphabet until one is attached.
Lt44Ptr words_ab_cd()
{
    Lt44Ptr a = linear("xy");
    for (const char *word : {"ab", "cd"}) {
        Lt44Ptr w = linear(word);
        union_add_simple_at_lt44(a.get(), w.get());
    }
    return a;
}

TEST(AtLt44Image, AnImageWithItsAlphabetMovedElsewhereRelocatesAndAnswers)
{
    Lt44Ptr a = words_ab_cd();
    a->alph = get_alp_ascii_alph_o('0');
    add_count_alph_o(a->alph);
    const uint64_t size = mem_at_lt44(a.get());
    ASSERT_GT(size, 0u);
    // The image is a head of 72 bytes, the alphabet, the props, two tables of one 4-byte word per
    // state (list_start and int_types) and the cells with their closing mark. amem_size is taken
    // of each part by itself and not of the sum.
    EXPECT_EQ(size, 72 + amem_size(mem_alph_o(a->alph)) + amem_size(mem_props(a->props)) +
                        2 * amem_size(4 * a->nb_states) + amem_size(4 * (a->cells_used + 1)));
    std::vector<uint64_t> built(size / 8 + 1, 0);
    ASSERT_EQ(serialize_at_lt44(built.data(), a.get()), size);
    std::vector<uint64_t> moved(built);
    // With the first place overwritten, a pointer that was not relocated leads to rubbish, and the
    // lookups below fail instead of passing by luck.
    std::fill(built.begin(), built.end(), ~uint64_t{0});
    const image_extent extent = qv_test::extent_between(built.data(), moved.data(), size);
    Lt44Ptr back(offset_pointers_at_lt44(moved.data(), &extent));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->owner, -1);
    ASSERT_NE(back->alph, nullptr);
    EXPECT_EQ(back->alph->type, ALPH_CHAR);
    for (const char *w : {"xy", "ab", "cd", "a", "x", ""})
        EXPECT_EQ(isin(back.get(), w), isin(a.get(), w)) << w;

    // Through the fso record and the kinds registry.
    fso *f = at_lt44_to_fsobject(a.get());
    std::vector<uint64_t> image(mem_fsobject(f) / 8 + 1, 0);
    ASSERT_GT(serialize_fsobject(f, image.data()), 0u);
    free_fso_surface(&f);
    const image_extent whole = qv_test::extent_between(image.data(), image.data(), image.size() * 8);
    fso *relocated = offset_pointers_fsobject(image.data(), &whole);
    ASSERT_NE(relocated, nullptr);
    EXPECT_EQ(relocated->type, FSO_AT_LT44);
    EXPECT_EQ(isin_asword_det_fso(relocated, "cd"), 5u);
    rm_fsobject(relocated);
}

TEST(AtLt44Image, AnIntegerAlphabetIsImagedInMemoryButHasNoDirectWriter)
{
    Lt44Ptr a = words_ab_cd();
    body_of(a.get());   // attaches the integer alphabet
    qv_test::ErrorRecorder errors;
    const uint64_t size = mem_at_lt44(a.get());
    EXPECT_GT(size, 0u);
    std::vector<uint64_t> built(size / 8);
    EXPECT_EQ(serialize_at_lt44(built.data(), a.get()), size);
    EXPECT_EQ(errors.count(), 0u);
    // The file writer returns 0 and must leave the file empty, so it has to refuse before its
    // first byte. Sizing and building the same automaton in memory raised no error, as the count
    // above shows.
    EXPECT_EQ(qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(serialize_to_file_at_lt44(f, a.get()), 0u); }), "");
    EXPECT_TRUE(errors.any_starts_with("NOT IMPLEMENTED")) << errors.last();
}

TEST(AtLt44Image, DamagedImagesAreRefusedOrSafe)
{
    static const qv_test::damaged_image_kind kind = {
        "at_lt44",
        [] {
            // The automaton is imaged without an alphabet. Writing its body first would attach an
            // integer one, which the direct writer refuses.
            Lt44Ptr a = words_ab_cd();
            return qv_test::bytes_written_by([&](FILE *f) { EXPECT_GT(serialize_to_file_at_lt44(f, a.get()), 0u); });
        },
        [](const void *image, const image_extent *extent) -> void * { return offset_pointers_at_lt44(image, extent); },
        [](const void *object) {
            // The answers are ignored, because an altered image that is still accepted may give
            // different ones; the lookups only have to end without a bad access. The cast is there
            // because isin takes a plain pointer.
            auto *a = const_cast<at_lt44 *>(static_cast<const at_lt44 *>(object));
            for (const char *w : {"xy", "ab", "cd", "a", "abc", ""})
                isin(a, w);
            for (uint32_t l : {97u, 120u, 0u})
                first_trans_let_at_lt44(a, 0, l);
        },
        [](void *object) { rm_at_lt44(static_cast<at_lt44 *>(object), 0); },
    };
    qv_test::check_damaged_images(kind);
}

}  // namespace
