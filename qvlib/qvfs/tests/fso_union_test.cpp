// Union of automata read back as their accepted words: the pair walk over every editable
// representation, final types, anchors, default letters, dictionary alphabets relabelled
// through their strings, the unions of files and streams, joins at the start state and
// tree merges.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/algo/alp_dic_d143.h"
#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/alph/alph_kinds.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/algo/fso_inter.h"
#include "qvfs/algo/fso_product.h"
#include "qvfs/algo/fso_union.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/fso_match_test_support.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"
#include "zade/slp.h"

namespace {

using namespace fso_match_test;
using Words = std::map<std::string, int32_t>;   // accepted word -> final type

// The text of a letter: its alphabet's for a dictionary alphabet, else the byte itself.
std::string letter_text(fso *f, uint32_t l)
{
    // Byte and integer alphabets skip the string lookup, since their letter is its own text. The
    // space after a dictionary string keeps words apart: "x" then "y" reads "x y ", not the "xy "
    // of a two-character string, so expected words over dictionaries end in a space.
    alph_o *a = f->slots.getAlph(f, 0);
    if (a != nullptr && a->type != ALPH_CHAR && a->type != ALPH_INT) {
        d_string *ds = init_d_string(16);
        getDString_alph_o(a, ds, l);
        std::string text = get_buff_d_string(ds);
        free_d_string(ds);
        return text + " ";
    }
    // A letter above 255 does not fit a char and would be cut down to another letter; 256 reads
    // "<256>" rather than a zero byte.
    if (l >= 256)
        return "<" + std::to_string(l) + ">";
    return std::string(1, static_cast<char>(l));
}

// The words of band 0 up to max_length letters, with the type of the state reached (the
// last one found when several paths give the same word).
Words words_of(fso *f, uint32_t max_length = 6)
{
    // A null or stateless automaton gives no words at all, which differs from one whose start
    // state is final: that one gives the empty word.
    Words words;
    if (f == nullptr || f->nb_states == 0)
        return words;
    auto walk = [&](auto &self, uint32_t s, const std::string &so_far, uint32_t depth) -> void {
        // Type 0 means not final. The type is recorded before the length check below, so words of
        // exactly max_length letters are still found; the length check is what ends the walk on
        // automata with loops.
        if (const int32_t type = f->slots.stateType(f, s); type != 0)
            words[so_far] = type;
        if (depth == max_length)
            return;
        // The transitions are copied out and the iterator freed before recursing, so one iterator
        // at most is open however deep the walk goes.
        std::vector<std::pair<uint32_t, uint32_t>> next;
        void *t = f->slots.getTransX(f);
        for (void *x = f->slots.firstTransX(f, t, s); x != nullptr; x = f->slots.nextTransX(f, x))
            next.emplace_back(f->slots.labelX(f, x, 0), f->slots.arrStateX(f, x));
        f->slots.freeTransX(f, t);
        for (const auto &[l, to] : next)
            self(self, to, so_far + letter_text(f, l), depth + 1);
    };
    walk(walk, 0, "", 0);
    return words;
}

// An automaton of the words (a trie), each word's end typed as given.
FsoPtr words_automaton(Rep rep, const Words &words)
{
    // State 0 exists before any word is read, so an empty word list still gives one non-final
    // state. The cases with an empty operand rely on this.
    std::vector<int32_t> types{0};
    std::vector<Edge> edges;
    // Maps a state and a letter to the state reached, so words with a common prefix share its
    // states. From "ab" and "ac": 0 to 1 on a, then 1 to 2 on b and 1 to 3 on c, four states in
    // all.
    std::map<std::pair<uint32_t, char>, uint32_t> child;
    for (const auto &[w, type] : words) {
        uint32_t s = 0;
        for (char c : w) {
            // The next free number is offered each time but is taken up only when the letter is
            // new at this state; types must then grow by one entry, or the following number would
            // repeat.
            auto [it, added] = child.try_emplace({s, c}, static_cast<uint32_t>(types.size()));
            if (added) {
                edges.push_back({s, static_cast<unsigned char>(c), it->second});
                types.push_back(0);
            }
            s = it->second;
        }
        // An empty word leaves s at 0 and so types the start state.
        types[s] = type;
    }
    return automaton(rep, types, edges);
}

props *props_of(fso *f) { return f->slots.props(f); }

uint32_t transitions_from(fso *f, uint32_t s)
{
    uint32_t n = 0;
    fso_trans_iterator t(f);
    for (void *x = t.first(s); x != nullptr; x = t.next())
        n++;
    return n;
}

// A dictionary alphabet holding texts, numbered after its empty string.
alph_o *dictionary_alphabet(std::initializer_list<const char *> texts)
{
    // With {"x", "y"} the letters are x = 1 and y = 2; with {"y", "x"} they swap. The alphabet
    // tests depend on the order of the arguments.
    alph_o *a = init_default_alph_o(16);
    for (const char *t : texts)
        inAddString_alph_o(a, t);
    return a;
}

// An AT_L44 over alph (taking a use of it) holding the space-separated token paths.
FsoPtr token_automaton(alph_o *alph, const std::vector<std::pair<const char *, int32_t>> &paths)
{
    at_l44 *a = init_at_l44(8);
    set_alph_o_at_l44(a, alph);
    // State 0 has to be there before the paths, which are all added from it.
    add_state_at_l44(a);
    for (const auto &[text, type] : paths)
        add_path_string_at_l44(a, 0, text, ' ', static_cast<uint32_t>(type));
    return FsoPtr(at_l44_to_fsobject(a));
}

class UnionByRep : public testing::TestWithParam<Rep> {};

TEST_P(UnionByRep, AcceptsBothLanguagesOverOneStatePerReachablePair)
{
    struct Case {
        const char *name;
        Words a, b;
        uint32_t states;   // distinct pairs reached
    };
    // A pair with "-" means one side has no matching transition and the other goes on alone. With
    // an empty second operand the pairs are (0,0), (1,-) and (2,-), hence 3 states; equal operands
    // stay in step and give just one pair per state.
    const Case cases[] = {
        {"overlapping", {{"ab", 5}, {"ac", 5}}, {{"ab", 5}, {"b", 5}}, 5},   // (0,0) (1,1) (2,2) (3,-) (-,3)
        {"empty second", {{"ab", 5}}, {}, 3},
        {"empty first", {}, {{"xy", 7}}, 3},
        {"same", {{"a", 5}, {"ab", 5}}, {{"a", 5}, {"ab", 5}}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FsoPtr A = words_automaton(GetParam(), c.a), B = words_automaton(GetParam(), c.b);
        // Both operands must claim determinism for the result to claim it, so it is set by hand
        // here.
        props_of(A.get())->deterministic = props_of(B.get())->deterministic = PROP_YES;
        FsoPtr C(union_fso(A.get(), B.get()));
        ASSERT_NE(C, nullptr);
        // Inserting into a map leaves existing entries alone, so a word of both sides keeps the
        // first operand's type, the same rule as the union's.
        Words expected = c.a;
        expected.insert(c.b.begin(), c.b.end());
        EXPECT_EQ(words_of(C.get()), expected);
        EXPECT_EQ(C->nb_states, c.states);
        EXPECT_EQ(props_of(C.get())->deterministic, PROP_YES);
    }
}

TEST_P(UnionByRep, FinalPairKeepsFirstTypeAndDefaultVariantKeepsSecond)
{
    FsoPtr A = words_automaton(GetParam(), {{"a", 4}}), B = words_automaton(GetParam(), {{"a", 6}});
    // The pair table and C serve both calls, so the second result must replace the first one
    // completely and start from a cleared table.
    slp *pairs = init_slp(8);
    FsoPtr C(empty_of(GetParam()));
    union_fso_buff(C.get(), A.get(), B.get(), pairs);
    EXPECT_EQ(words_of(C.get()), (Words{{"a", 4}}));
    union_fso_default_buff(C.get(), A.get(), B.get(), pairs);
    EXPECT_EQ(words_of(C.get()), (Words{{"a", 6}}));
    EXPECT_EQ(nb_elts_slp(pairs), 0u);   // the pair table is left cleared
    free_slp(pairs);
}

TEST_P(UnionByRep, MergeDecidesTheTypeOfStatesFinalOnBothSides)
{
    FsoPtr A = words_automaton(GetParam(), {{"a", 4}, {"ab", 2}}), B = words_automaton(GetParam(), {{"a", 6}, {"b", 3}});
    // The sum depends on argument order: 4 and 6 give 46, while swapped arguments would give 64.
    // It captures nothing, so it can be passed as a plain function, and the counter travels
    // through the void pointer.
    auto sum = [](int32_t a, int32_t b, void *calls) {
        ++*static_cast<int *>(calls);
        return a * 10 + b;
    };
    int calls = 0;
    FsoPtr C(union_fso_merge_types(A.get(), B.get(), sum, &calls));
    ASSERT_NE(C, nullptr);
    // "ab" is final only in the first operand and "b" only in the second, so their types 2 and 3
    // pass through unmerged and the function runs once, for "a".
    EXPECT_EQ(words_of(C.get()), (Words{{"a", 46}, {"ab", 2}, {"b", 3}}));
    EXPECT_EQ(calls, 1);
}

INSTANTIATE_TEST_SUITE_P(Representations, UnionByRep, testing::Values(Rep::AtL13, Rep::AtL44, Rep::MulL4), rep_name);

TEST(Union, DeterminismIsOnlyClaimedWhenBothOperandsHaveIt)
{
    FsoPtr A = words_automaton(Rep::AtL13, {{"a", 5}}), B = words_automaton(Rep::AtL13, {{"b", 5}});
    props_of(A.get())->deterministic = PROP_YES;
    // A single unknown is enough to leave the result unknown, for determinism and for
    // subsequential[0] alike. The tree claim is held by both sides and survives.
    props_of(B.get())->deterministic = PROP_UNKNOWN;
    props_of(A.get())->tree = props_of(B.get())->tree = PROP_YES;
    FsoPtr C(union_fso(A.get(), B.get()));
    EXPECT_EQ(props_of(C.get())->deterministic, PROP_UNKNOWN);
    EXPECT_EQ(props_of(C.get())->subsequential[0], PROP_UNKNOWN);
    EXPECT_EQ(props_of(C.get())->tree, PROP_YES);
}

TEST(Union, AnchoredOperandGivesTheOtherLoopsOnTheAnchorLetters)
{
    FsoPtr A = words_automaton(Rep::AtL13, {{"a", 5}}), B = words_automaton(Rep::AtL13, {{"b", 5}});
    // The anchors sit on A alone, which is what makes the union put loops on B. B itself is
    // edited, so the loops are looked for in B and not just in C.
    props_of(A.get())->start_anchor = 1;
    props_of(A.get())->end_anchor = 1;
    FsoPtr C(union_fso(A.get(), B.get()));
    ASSERT_NE(C, nullptr);
    // B reads the begin letter 2 on its start state and the end letter 3 on its final state.
    const props *pb = props_of(B.get());
    EXPECT_EQ(pb->anchor_letters, 1);
    fso_trans_iterator t(B.get());
    // States are scanned in order, so the start state's loop is listed before the final state's.
    std::vector<std::pair<uint32_t, uint32_t>> loops;
    for (uint32_t s = 0; s < B->nb_states; s++)
        for (void *x = t.first(s); x != nullptr; x = t.next())
            if (B->slots.arrStateX(B.get(), x) == s)
                loops.emplace_back(s, B->slots.labelX(B.get(), x, 0));
    EXPECT_EQ(loops, (std::vector<std::pair<uint32_t, uint32_t>>{{0, UNION_BEGIN_LETTER}, {1, UNION_END_LETTER}}));
    EXPECT_EQ(props_of(C.get())->start_anchor, 1);
    EXPECT_EQ(props_of(C.get())->end_anchor, 1);
    // The loops make C's language infinite, so the walk stops at three letters: begin, b, end. The
    // literal is split because "\x02b" would be read as the single character 0x2b.
    EXPECT_EQ(words_of(C.get(), 3).count("\x02" "b" "\x03"), 1u);
    // Loops are added once: a second union adds none.
    const uint32_t before = B->nb_transitions;
    FsoPtr again(union_fso(A.get(), B.get()));
    EXPECT_EQ(B->nb_transitions, before);
}

TEST(Union, DefaultLetterAnswersTheOtherSidesLetters)
{
    constexpr uint32_t any = '?';
    // State 1, of type 4, is the default's target; state 2, of type 5, is reached by A's own "a".
    FsoPtr A = automaton(Rep::AtL13, {0, 4, 5}, {{0, any, 1}, {0, 'a', 2}});
    FsoPtr B = words_automaton(Rep::AtL13, {{"b", 6}, {"a", 7}});
    props *pa = props_of(A.get());
    pa->default_band = 0;
    // The default is described by two fields, the band that has one and the letter that stands for
    // it in that band.
    pa->defaults[0] = any;
    props_of(A.get())->deterministic = props_of(B.get())->deterministic = PROP_YES;
    FsoPtr C(union_fso(A.get(), B.get()));
    ASSERT_NE(C, nullptr);
    // "b" reaches A's default target too, B's type winning; "a" is A's own letter, not the default's.
    EXPECT_EQ(words_of(C.get()), (Words{{"?", 4}, {"a", 7}, {"b", 6}}));
    // The transitions are counted directly because words_of folds two paths spelling "b" into one
    // entry.
    uint32_t b_transitions = 0;
    fso_trans_iterator each(C.get());
    for (void *x = each.first(0); x != nullptr; x = each.next())
        b_transitions += C->slots.labelX(C.get(), x, 0) == 'b' ? 1 : 0;
    EXPECT_EQ(b_transitions, 2u);   // B's alone, and the pair of A's default target with B's
    // Two transitions on "b" leave the start state, so determinism cannot be claimed although both
    // operands have it.
    EXPECT_EQ(props_of(C.get())->deterministic, PROP_UNKNOWN);
    EXPECT_EQ(props_of(C.get())->default_band, 0u);
}

TEST(Union, BandCountsMustAgree)
{
    qv_test::ErrorRecorder errors;
    FsoPtr one = words_automaton(Rep::AtL13, {{"a", 5}}), two = words_automaton(Rep::TrL143, {{"a", 5}});
    // union_fso reports the mismatch as one of alphabets; the buffer variant below, given the
    // result to fill, compares the band counts and names them.
    EXPECT_EQ(union_fso(one.get(), two.get()), nullptr);
    EXPECT_EQ(errors.last(), "The alphabets of the objects to be unified are incompatible");
    slp *pairs = init_slp(8);
    FsoPtr C(empty_of(Rep::AtL13));
    union_fso_buff(C.get(), one.get(), two.get(), pairs);
    EXPECT_EQ(errors.last(), "Objects of 1 and 2 bands cannot be united into one of 1 bands");
    EXPECT_EQ(C->nb_states, 0u);
    // The operands agree with each other here but not with the one-band result, and the join must
    // leave it without states too.
    join_start_fso_buff(C.get(), two.get(), two.get());
    EXPECT_EQ(C->nb_states, 0u);
    // An operand without transitions to walk, or a result that cannot be edited, is refused.
    fso *bare = init_fso();
    union_fso_buff(C.get(), bare, one.get(), pairs);
    EXPECT_EQ(errors.last(), "Objects of kinds 0 and 24 cannot be united into one of kind 24");
    union_fso_buff(bare, one.get(), one.get(), pairs);
    EXPECT_EQ(errors.last(), "Objects of kinds 24 and 24 cannot be united into one of kind 0");
    free_fso_record(bare);
    free_slp(pairs);
}

TEST(Union, LabelsCompareAsUnsigned)
{
    // Read as signed, 0x80000000 would be negative and sort before 1; the expected 1 shows it
    // sorts after.
    EXPECT_EQ(cell_fso_cmp(std::vector<uint32_t>{0x80000000u}.data(), std::vector<uint32_t>{1}.data(), 1), 1);
    const uint32_t x[] = {1, 2, 3}, y[] = {1, 2, 4};
    EXPECT_EQ(cell_fso_cmp(x, y, 3), -1);
    EXPECT_EQ(cell_fso_cmp(y, x, 3), 1);
    // The count limits the comparison: the differing third cells, 3 and 4, are not looked at.
    EXPECT_EQ(cell_fso_cmp(x, y, 2), 0);
    // Integer letters on both sides of the sign bit pair up: one transition per letter.
    auto make = [] {
        FsoPtr f(at_l44_to_fsobject(init_at_l44(4)));
        f->slots.setAlph(f.get(), 0, new_alp_int_alph_o(ALP_INT_PLAIN));
        for (int s = 0; s < 3; s++)
            f->slots.addState(f.get());
        // The high letter is added before the low one. If ordering and comparison disagreed about
        // the sign bit, equal letters would fail to pair, and the union would have more than the
        // three states (0,0), (1,1) and (2,2).
        const uint32_t high[] = {0x80000000u}, low[] = {1};
        f->slots.addTrans(f.get(), 0, high, 1);
        f->slots.addTrans(f.get(), 0, low, 2);
        f->slots.setStateType(f.get(), 1, 5);
        f->slots.setStateType(f.get(), 2, 5);
        return f;
    };
    FsoPtr A = make(), B = make();
    FsoPtr C(union_fso(A.get(), B.get()));
    ASSERT_NE(C, nullptr);
    EXPECT_EQ(C->nb_states, 3u);
    EXPECT_EQ(transitions_from(C.get(), 0), 2u);
}

TEST(UnifyAlphabets, DictionaryOperandIsRelabelledThroughItsStrings)
{
    // A over {x, y} (letters 1, 2 after the empty string), B over {y, z}: A's letters are
    // renumbered into B's alphabet, which gains "x".
    FsoPtr A = token_automaton(dictionary_alphabet({"x", "y"}), {{"x y", 5}, {"y", 6}});
    FsoPtr B = token_automaton(dictionary_alphabet({"y", "z"}), {{"z", 7}});
    // Kept from before the union, so that the check below can tell that A now holds this very
    // alphabet and not a copy.
    alph_o *T = B->slots.getAlph(B.get(), 0);
    props_of(A.get())->epsilon[0] = 2;   // "y"
    EXPECT_EQ(is_unified_with_alph_fso(A.get(), T, 0), 0);
    EXPECT_EQ(are_alph_unified_fso(B.get(), A.get()), 0);
    FsoPtr C(union_fso(A.get(), B.get()));
    ASSERT_NE(C, nullptr);
    EXPECT_EQ(A->slots.getAlph(A.get(), 0), T);
    // T already numbers y as 1 and z as 2, so the added x becomes 3.
    EXPECT_EQ(inString_alph_o(T, "x", nullptr), 3u);
    EXPECT_EQ(props_of(A.get())->epsilon[0], 1u);   // "y" in B's numbering
    EXPECT_EQ(words_of(A.get()), (Words{{"x y ", 5}, {"y ", 6}}));
    // Relabelling turns the start state's letters x, y from 1, 2 into 3, 1, so its transitions
    // must be put back in order for the pair walk to match them.
    EXPECT_EQ(are_trans_ordered_for_union_fso(A.get(), nullptr), 1);
    EXPECT_EQ(words_of(C.get()), (Words{{"x y ", 5}, {"y ", 6}, {"z ", 7}}));
    EXPECT_EQ(are_alph_unified_fso(B.get(), A.get()), 1);
}

TEST(UnifyAlphabets, KindsDecideWhetherLettersAgree)
{
    qv_test::ErrorRecorder errors;
    alph_o *dictionary = dictionary_alphabet({"x"});
    // This extra use keeps the alphabet alive while automata holding it come and go in the loop;
    // the rm_alph_o calls at the end give it back. The same goes for the byte alphabet.
    add_count_alph_o(dictionary);
    alph_o *chars = get_alp_ascii_alph_o(0);
    add_count_alph_o(chars);
    struct Case {
        const char *name;
        alph_o *first;    // null: the automaton's own byte alphabet
        alph_o *target;
        int agrees;
    };
    // Agreement has a direction: bytes are refused by a dictionary target, while a dictionary
    // automaton is accepted for a byte target and keeps its own alphabet.
    const Case cases[] = {
        {"two byte alphabets", nullptr, chars, 1},
        {"same dictionary", dictionary, dictionary, 1},
        {"bytes into a dictionary", nullptr, dictionary, 0},
        {"dictionary into bytes", dictionary, chars, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FsoPtr F = c.first != nullptr ? token_automaton(c.first, {{"x", 5}}) : words_automaton(Rep::AtL13, {{"x", 5}});
        alph_o *before = F->slots.getAlph(F.get(), 0);
        EXPECT_EQ(unify_alph_o_for_fso(F.get(), c.target, 0), c.agrees);
        EXPECT_EQ(F->slots.getAlph(F.get(), 0), before);   // nothing relabelled in these cases
    }
    // A dictionary alphabet sharing the other's table is taken as it is.
    alph_o *twin = alp_dic_d143_to_alph_o(static_cast<alp_dic_d143 *>(dictionary->object));
    FsoPtr F = token_automaton(twin, {{"x", 5}});
    EXPECT_EQ(unify_alph_o_for_fso(F.get(), dictionary, 0), 1);
    EXPECT_EQ(F->slots.getAlph(F.get(), 0), dictionary);
    // Incompatible alphabets refuse the union.
    FsoPtr bytes = words_automaton(Rep::AtL13, {{"x", 5}});
    FsoPtr dict = token_automaton(dictionary, {{"x", 5}});
    // The byte automaton comes first, which is the direction that the table above expects to be
    // refused.
    EXPECT_EQ(union_fso(bytes.get(), dict.get()), nullptr);
    EXPECT_EQ(errors.last(), "The alphabets of the objects to be unified are incompatible");
    EXPECT_EQ(make_alph_agree_for_union_fso(bytes.get(), dict.get()), 0);
    rm_alph_o(chars, 0);
    rm_alph_o(dictionary, 0);
}

TEST(UnifyAlphabets, IntersectionAndConcatenationReadOneNumbering)
{
    // The same text has another letter in each dictionary: without renumbering the
    // intersection would be empty and the concatenation would spell other words.
    FsoPtr A = token_automaton(dictionary_alphabet({"x", "y"}), {{"y", 5}});
    FsoPtr B = token_automaton(dictionary_alphabet({"y"}), {{"y", 6}});
    FsoPtr C(at_l44_to_fsobject(init_at_l44(4)));
    C->slots.setAlph(C.get(), 0, A->slots.getAlph(A.get(), 0));
    const inter_band map[] = {{0, 0}};
    EXPECT_EQ(inter_match_1_fso(C.get(), A.get(), B.get(), 0, 0, map, nullptr), 5u);
    // The common word takes its type 5 from A, not the 6 of B.
    EXPECT_EQ(words_of(C.get()), (Words{{"y ", 5}}));

    // X numbers x as 1 and Y numbers it as 2, which X's alphabet reads as y; unrenumbered, the
    // result would spell "x y ". The type comes from Y, and "x" alone is no longer accepted.
    FsoPtr X = token_automaton(dictionary_alphabet({"x", "y"}), {{"x", 5}});
    FsoPtr Y = token_automaton(dictionary_alphabet({"y", "x"}), {{"x", 6}});
    FsoPtr XY(concat_fso(X.get(), Y.get()));
    ASSERT_NE(XY, nullptr);
    EXPECT_EQ(words_of(XY.get()), (Words{{"x x ", 6}}));
}

// ---- streams and files

std::string saved(fso *f)
{
    return qv_test::bytes_written_by([&](FILE *out) { return save_fso_std(out, f); });
}

TEST(UnionOfStream, UnitesEveryStoredAutomatonUntilAnotherHeader)
{
    FsoPtr A = words_automaton(Rep::AtL13, {{"a", 5}});
    FsoPtr X = words_automaton(Rep::AtL13, {{"bc", 6}}), Y = words_automaton(Rep::AtL13, {{"d", 7}});
    FsoPtr Z = words_automaton(Rep::AtL13, {{"zz", 8}});
    // The two integers between Y and Z begin a different header, so reading must stop there and
    // "zz" must be missing from the union.
    FILE *in = qv_test::stream_of(saved(X.get()) + saved(Y.get()) + qv_test::le32(106) + qv_test::le32(89) +
                                  saved(Z.get()));
    // The result is a new automaton, separate from A, which is used again below. The stream is
    // still open after the call and is closed here.
    FsoPtr U(union_infile_fso(A.get(), in));
    p_fclose(in);
    ASSERT_NE(U, nullptr);
    EXPECT_EQ(words_of(U.get()), (Words{{"a", 5}, {"bc", 6}, {"d", 7}}));
    FILE *joined_in = qv_test::stream_of(saved(X.get()) + saved(Y.get()));
    FsoPtr J(join_start_infile_fso(A.get(), joined_in));
    p_fclose(joined_in);
    EXPECT_EQ(words_of(J.get()), (Words{{"a", 5}, {"bc", 6}, {"d", 7}}));
    // No automaton in the stream: A itself.
    FILE *empty = qv_test::stream_of("");
    // The returned pointer is compared bare: putting it in another FsoPtr would free A twice.
    EXPECT_EQ(union_infile_fso(A.get(), empty), A.get());
    p_fclose(empty);
}

TEST(UnionOfStream, AlphabetsThatCannotAgreeStopTheUnionWithAnError)
{
    qv_test::ErrorRecorder errors;
    FsoPtr A = token_automaton(dictionary_alphabet({"x"}), {{"x", 5}});
    FsoPtr bytes = words_automaton(Rep::AtL13, {{"b", 6}});
    FILE *in = qv_test::stream_of(saved(bytes.get()));
    // The stored automaton is read without trouble; what fails is making byte letters agree with
    // A's dictionary, and the result is null rather than A.
    EXPECT_EQ(union_infile_fso(A.get(), in), nullptr);
    p_fclose(in);
    EXPECT_EQ(errors.last(), "The alphabets of the objects to be unified are incompatible");
}

TEST(UnionOfFiles, WritesTheUnionAndReportsAnOutputItCannotOpen)
{
    qv_test::ScratchDir dir;
    qv_test::ErrorRecorder errors;
    FsoPtr X = words_automaton(Rep::AtL13, {{"ab", 5}}), Y = words_automaton(Rep::AtL13, {{"c", 6}});
    const std::string in1 = dir.write("x.fso", saved(X.get())), in2 = dir.write("y.fso", saved(Y.get()));
    ASSERT_EQ(union_fso_file(dir.at("u.fso").c_str(), in1.c_str(), in2.c_str()), 1);
    FsoPtr U(load_fsobject(dir.at("u.fso").c_str()));
    EXPECT_EQ(words_of(U.get()), (Words{{"ab", 5}, {"c", 6}}));

    // The directory "missing" is not created, so the output cannot be opened although both inputs
    // are fine.
    const std::string unopenable = dir.at("missing/u.fso");
    EXPECT_EQ(union_fso_file(unopenable.c_str(), in1.c_str(), in2.c_str()), 0);
    EXPECT_EQ(errors.last(), "I can't open " + unopenable + " in write mode.");
    // With an input that does not exist the call must fail and leave no output file behind.
    EXPECT_EQ(union_fso_file(dir.at("v.fso").c_str(), dir.at("none.fso").c_str(), in2.c_str()), 0);
    EXPECT_FALSE(qv_test::exists(dir.at("v.fso")));
}

// ---- joins and tree merges

TEST(JoinStart, LaysBothSideBySideFromOneStartState)
{
    FsoPtr A = words_automaton(Rep::AtL13, {{"ab", 5}}), B = words_automaton(Rep::AtL13, {{"cd", 6}});
    FsoPtr C(empty_of(Rep::AtL13));
    join_start_fso_buff(C.get(), A.get(), B.get());
    // The two start states become one: 3 + 3 - 1 = 5.
    EXPECT_EQ(C->nb_states, A->nb_states + B->nb_states - 1);
    EXPECT_EQ(words_of(C.get()), (Words{{"ab", 5}, {"cd", 6}}));
    // B of one final state: A's states alone, the start typed as B's.
    FsoPtr one = automaton(Rep::AtL13, {7}, {});
    join_start_fso_buff(C.get(), A.get(), one.get());
    EXPECT_EQ(C->nb_states, A->nb_states);
    EXPECT_EQ(words_of(C.get()), (Words{{"", 7}, {"ab", 5}}));
}

TEST(TreeMerge, AddsOnlyWhatTheTreeLacks)
{
    FsoPtr T = words_automaton(Rep::AtL13, {{"ab", 5}, {"ac", 6}});
    FsoPtr same = words_automaton(Rep::AtL13, {{"ab", 5}, {"ac", 6}});
    const uint32_t states = T->nb_states, transitions = T->nb_transitions;
    // The merge works in place on T. Merging an equal tree must find each path already there and
    // add nothing.
    union_tree_fso(T.get(), same.get());
    EXPECT_EQ(T->nb_states, states);
    EXPECT_EQ(T->nb_transitions, transitions);
    // "abd" needs one new state below "ab", and "e" one below the start; "a" only types an
    // existing state. Passing through "ab", which is not final in this operand, must not erase its
    // type 5.
    FsoPtr more = words_automaton(Rep::AtL13, {{"abd", 7}, {"e", 8}, {"a", 9}});
    union_tree_fso(T.get(), more.get());
    EXPECT_EQ(words_of(T.get()), (Words{{"a", 9}, {"ab", 5}, {"abd", 7}, {"ac", 6}, {"e", 8}}));
    EXPECT_EQ(T->nb_states, states + 2);
}

TEST(TreeMerge, CycleIsReportedNotFollowedForever)
{
    qv_test::ErrorRecorder errors;
    FsoPtr T = words_automaton(Rep::AtL13, {{"a", 5}});
    // One state looping on "a" spells endless words, so laying it out as a tree would not end.
    FsoPtr loop = automaton(Rep::AtL13, {5}, {{0, 'a', 0}});
    union_tree_fso(T.get(), loop.get());
    EXPECT_EQ(errors.last(), "union_tree_fso: the automaton to merge has a cycle");
}

TEST(TransitionOrder, FirstStateOutOfOrderIsNamed)
{
    FsoPtr f = automaton(Rep::AtL44, {0, 0, 5}, {{0, 'a', 1}, {1, 'b', 2}, {1, 'c', 2}, {1, 'c', 2}});
    // Preset to a value that is no state here, so the 1 found at the end must come from the call.
    uint32_t state = QV_NONE;
    EXPECT_EQ(are_trans_ordered_for_union_fso(f.get(), &state), 1);   // equal neighbours allowed
    fso_trans_iterator t(f.get());
    // State 1 now reads z, c, c in place of b, c, c, because changing a label does not move the
    // transition. State 0 has a single transition and stays in order, so state 1 is the first one
    // reported.
    f->slots.chgLabelX(f.get(), t.first(1), 0, 'z');
    EXPECT_EQ(are_trans_ordered_for_union_fso(f.get(), &state), 0);
    EXPECT_EQ(state, 1u);
}

}   // namespace
