// Word automata from a compiled dictionary: rules deriving forms (cut digits, suffix), the
// word's own positions, a plain template copy, reuse of an automaton, weights, an engine's
// alphabet copy, and the refusals: an unknown code, a rule cutting past the word's start,
// a form the alphabet cannot add.
#include "qvmrph/mrph_dic/mrph_dic_apply.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_lt44.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvmrph/mrph_dic/mrph_dic_builder.h"
#include "qvmrph/mrph_engine.h"
#include "qvmrph/tests/mrph_dic_test_support.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvzp/bit_vector.h"
#include "zade/alph_o.h"

namespace {

// Fills word automata from dictionary templates and checks the paths, weights and alphabet uses
// that result. Most tests lay out a small dictionary by hand in HandDic, call one of the two
// filling functions on a new or an existing automaton, and compare the set of label sequences that
// readings() gives. Tests of refusals create an ErrorRecorder before the call, so that it catches
// the messages. The last test runs the same filling over a dictionary built from a code list.
constexpr uint32_t E = MRPH_DIC_END;

// Three codes over a dictionary alphabet, laid out by hand:
//   code 0 (3 states): #W -> 1, #C -> 1; V -> 2. The word fills label 0, the one rule label 2.
//   code 1 (2 states): N -> 1. No rule, no word position.
//   code 2 (3 states, the default): #W -> 1; inc -> 2. The word fills label 0.
// Label words 2 and 5 of code 0 carry the weights 7 and 9.
class HandDic {
  public:
    explicit HandDic(const char *rule)
    {
        alph = init_default_alph_o(100);
        add_count_alph_o(alph);   // the dictionary's reference
        W = inAddString_alph_o(alph, "#W");
        C = inAddString_alph_o(alph, "#C");
        V = inAddString_alph_o(alph, "V");
        N = inAddString_alph_o(alph, "N");
        inc = inAddString_alph_o(alph, "inc");
        // Each state is a list of label and target pairs closed by E, and targets are state
        // numbers within the code, not indexes into this table. In code 0, state 0 takes words 0
        // to 4, state 1 words 5 to 7, and state 2 is the lone E at word 8.
        trans = {W, 1, C, 1, E, V, 2, E, E,   // code 0 at 0
                 N, 1, E, E,                  // code 1 at 9
                 W, 1, E, inc, 2, E, E};      // code 2 at 13
        // The closing zero byte is stored too, so even the empty rule takes one byte of the pool.
        pool.assign(rule, rule + strlen(rule) + 1);
        weighted = init_bit_vector(64);
        // Bits follow the words of trans: 2 is the label #C and 5 the label V. Target words carry
        // no mark.
        set_bit_at_bv(weighted, 2, 1);
        set_bit_at_bv(weighted, 5, 1);
        md.alph = alph;
        md.default_code = 2;
        md.pn_code = MRPH_DIC_NONE;
        md.n_codes = 3;
        // From here on md points into the vectors of this object, so a test may change their
        // elements but must not make them grow.
        md.code_states = code_states.data();
        md.n_trans = static_cast<uint32_t>(trans.size());
        md.trans = trans.data();
        md.code_trans_start = code_trans_start.data();
        md.has_weights = 1;
        md.code_weight_start = code_weight_start.data();
        md.weighted = weighted;
        md.weights = weights.data();
        md.n_weights = static_cast<uint32_t>(weights.size());
        md.code_n_can = code_n_can.data();
        md.n_can = 1;
        md.code_can_start = code_can_start.data();
        md.can_offsets = can_offsets.data();
        md.can_pool = pool.data();
        md.can_pool_len = static_cast<uint32_t>(pool.size());
        md.code_can_pos_start = code_can_pos_start.data();
        md.can_pos_start = can_pos_start.data();
        md.can_pos = can_pos.data();
        md.n_can_pos = static_cast<uint32_t>(can_pos.size());
        md.code_word_pos_start = code_word_pos_start.data();
        md.word_pos = word_pos.data();
        md.n_word_pos = static_cast<uint32_t>(word_pos.size());
    }
    ~HandDic()
    {
        free_bit_vector(weighted);
        rm_alph_o(alph, 0);
    }
    // A copied md would still point into the vectors of the source, and both destructors would
    // free the same bit vector.
    HandDic(const HandDic &) = delete;
    HandDic &operator=(const HandDic &) = delete;

    alph_o *alph = nullptr;
    uint32_t W = 0, C = 0, V = 0, N = 0, inc = 0;
    std::vector<uint32_t> trans;
    std::vector<uint32_t> code_states{3, 2, 3};
    // Code 0 has nine words and code 1 four, so the next codes start at 9 and at 9 + 4 = 13.
    std::vector<uint32_t> code_trans_start{0, 9, 13};
    // One start per code into weights. Codes 1 and 2 start at 2, the end of the table, so they
    // have none.
    std::vector<uint32_t> code_weight_start{0, 2, 2};
    std::vector<uint32_t> weights{7, 9};
    std::vector<unsigned char> code_n_can{1, 0, 0};
    std::vector<uint32_t> code_can_start{0, 1, 1};
    std::vector<uint32_t> can_offsets{0};
    std::vector<char> pool;
    std::vector<uint32_t> code_can_pos_start{0, 1, 1};
    std::vector<uint32_t> can_pos_start{0};
    // The placeholder of the one rule is at word 2 of code 0, the label #C; E closes the list.
    std::vector<uint32_t> can_pos{2, E};
    std::vector<uint32_t> code_word_pos_start{0, 2, 3};
    // Three lists, starting at 0, 2 and 3: word 0 for code 0, nothing for code 1, word 0 for code
    // 2. Positions count from the code's own first word, so the 0 of code 2 means word 13 of
    // trans.
    std::vector<uint32_t> word_pos{0, E, E, 0, E};
    bit_vector *weighted = nullptr;
    mrph_dic md{};
};

using mrph_dic_test::readings;

bool holds_label(const at_lt44 *a, uint32_t label)
{
    for (uint32_t s = 0; s < a->nb_states; s++)
        for (uint32_t p = a->list_start[s]; a->cells[p] != AT_LT44_END; p += 2)
            if (a->cells[p] == label)
                return true;
    return false;
}

struct RuleCase {
    const char *rule;
    const char *word;
    const char *form;
};
// Only the digits at the front count as the cut: "1e2" removes one letter and appends "e2". They
// are read as one number, so "12ab" takes 12 of the 14 letters, leaves "ab" and gives "abab". No
// digits means no cut.
const RuleCase kRules[] = {
    {"0", "walk", "walk"},  {"", "walk", "walk"},        {"3", "walk", "w"},
    {"2ing", "walk", "waing"}, {"1e2", "walk", "wale2"}, {"0s", "walk", "walks"},
    {"4x", "walk", "x"},    {"12ab", "abcdefghijklmn", "abab"},
};

TEST(MrphDicApply, RulesCutTheirLeadingDigitsAndAppendTheRest)
{
    for (const RuleCase &c : kRules) {
        SCOPED_TRACE(std::string("rule '") + c.rule + "'");
        // Made anew for each rule, so that forms added to the alphabet by one case cannot help the
        // next.
        HandDic d(c.rule);
        at_lt44 *a = mcode_at_lt44_mrph_dic(nullptr, 0, c.word, &d.md, nullptr);
        ASSERT_NE(a, nullptr);
        // As a set, it shrinks to one entry when the rule leaves the word unchanged, as "0" and
        // the empty rule do.
        const std::set<std::string> want{std::string(c.word) + " V", std::string(c.form) + " V"};
        EXPECT_EQ(readings(a), want);
        EXPECT_EQ(a->nb_states, 3u);
        EXPECT_EQ(a->int_types[2], FSO_FINAL);
        rm_at_lt44(a, 0);
    }
}

TEST(MrphDicApply, CodeWithoutRulesIsAPlainCopyWithItsLastStateFinal)
{
    HandDic d("0");
    at_lt44 *a = mcode_at_lt44_mrph_dic(nullptr, 1, "walk", &d.md, nullptr);
    ASSERT_NE(a, nullptr);
    // Code 1 has neither a rule nor a word position, so walk is written nowhere and the template's
    // own label remains.
    EXPECT_EQ(readings(a), std::set<std::string>{"N"});
    EXPECT_EQ(a->nb_states, 2u);
    EXPECT_EQ(a->int_types[0], 0);
    EXPECT_EQ(a->int_types[1], FSO_FINAL);
    EXPECT_EQ(a->alph, d.alph);
    rm_at_lt44(a, 0);
}

TEST(MrphDicApply, ReusedAutomatonHoldsOnlyTheNewWord)
{
    HandDic d("2ing");
    d_string *scratch = init_d_string(4);   // grows for the longer forms
    at_lt44 *a = mcode_at_lt44_mrph_dic(nullptr, 0, "walk", &d.md, scratch);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(mcode_at_lt44_mrph_dic(a, MRPH_DIC_NONE, "running", &d.md, scratch), a);   // the default code
    EXPECT_EQ(readings(a), std::set<std::string>{"running inc"});
    EXPECT_EQ(a->nb_states, 3u);
    // The automaton had three transitions for walk; code 2 has two, so nothing of the earlier word
    // is counted.
    EXPECT_EQ(a->nb_transitions, 2u);
    ASSERT_EQ(mcode_at_lt44_mrph_dic(a, 0, "talk", &d.md, scratch), a);
    // The rule cuts two letters of talk and appends its text: ta + ing.
    EXPECT_EQ(readings(a), (std::set<std::string>{"talk V", "taing V"}));
    rm_at_lt44(a, 0);
    free_d_string(scratch);
}

TEST(MrphDicApply, AnAutomatonsEarlierAlphabetIsReleasedForTheDictionarys)
{
    HandDic d("0");
    alph_o *other = init_default_alph_o(10);
    at_lt44 *a = init_at_lt44(10, 10);
    a->alph = other;
    add_count_alph_o(other);   // ours
    add_count_alph_o(other);   // the automaton's
    ASSERT_EQ(mcode_at_lt44_mrph_dic(a, 2, "x", &d.md, nullptr), a);
    EXPECT_EQ(a->alph, d.alph);
    // Two uses were taken above, so a count of 1 means the call gave back exactly one, that of the
    // automaton.
    EXPECT_EQ(other->count, 1u);   // ours is left
    rm_at_lt44(a, 0);
    rm_alph_o(other, 0);
}

// An alphabet with an owner is shared: automata filled over it, fresh or holding another
// owned one, take and give back no use, so its count never moves.
TEST(MrphDicApply, AnOwnedAlphabetsCountNeverMoves)
{
    HandDic d("2ing");
    d.alph->owner = 1;
    alph_o *other = init_default_alph_o(10);
    add_count_alph_o(other);
    other->owner = 1;
    const uint32_t before = d.alph->count;
    // Several rounds, so that a count drifting by one with each filling would show.
    for (int round = 0; round < 3; round++) {
        at_lt44 *a = mcode_at_lt44_mrph_dic(nullptr, 0, "walk", &d.md, nullptr);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(d.alph->count, before);
        rm_at_lt44(a, 0);
        // The second automaton already holds an owned alphabet, which the call must swap for the
        // dictionary's without touching either count.
        at_lt44 *b = init_at_lt44(10, 10);
        b->alph = other;   // owned: held without a use
        ASSERT_EQ(mcode_at_lt44_mrph_dic(b, 0, "talk", &d.md, nullptr), b);
        EXPECT_EQ(other->count, 1u);
        rm_at_lt44(b, 0);
    }
    EXPECT_EQ(d.alph->count, before);
    EXPECT_EQ(other->count, 1u);
    // With an owner set, a release by 0 would leave the count alone; both owners go back to 0 so
    // that the release below and the one in the destructor of HandDic take effect.
    other->owner = 0;
    rm_alph_o(other, 0);
    d.alph->owner = 0;
}

TEST(MrphDicApply, RuleRemovingMoreLettersThanTheWordHasRaisesAndKeepsThePlaceholder)
{
    // Five letters are to be cut from a word of four, the smallest cut that is too long for it.
    HandDic d("5s");
    qv_test::ErrorRecorder errors;
    at_lt44 *a = mcode_at_lt44_mrph_dic(nullptr, 0, "walk", &d.md, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(errors.any_starts_with(
        "The number of letter to be removed (5) is larger than the length of the word : walk"));
    // The word is still written at its own position; only the rule's label keeps the template's
    // #C.
    EXPECT_EQ(readings(a), (std::set<std::string>{"walk V", "#C V"}));
    EXPECT_EQ(inString_alph_o(d.alph, "s", nullptr), QV_NONE);   // nothing made of bytes before the word
    rm_at_lt44(a, 0);
}

TEST(MrphDicApply, FormTheAlphabetCannotAddRaisesAndNeverBecomesTheNoneLabel)
{
    HandDic d("2ed");
    ASSERT_NE(d.alph->slots.lockO, nullptr);
    // Locked after HandDic has added its letters, so these can still be used and only the new
    // strings, waed and walk, are refused.
    d.alph->slots.lockO(d.alph);
    qv_test::ErrorRecorder errors;
    at_lt44 *a = mcode_at_lt44_mrph_dic(nullptr, 0, "walk", &d.md, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(errors.any_starts_with("Cannot add the form waed to the alphabet"));
    EXPECT_TRUE(errors.any_starts_with("Cannot add the form walk to the alphabet"));
    EXPECT_FALSE(holds_label(a, QV_NONE));
    // With neither string available both placeholders stay, and the automaton keeps the shape of
    // its template.
    EXPECT_EQ(readings(a), (std::set<std::string>{"#W V", "#C V"}));
    rm_at_lt44(a, 0);
}

TEST(MrphDicApply, UnknownCodeIsRefused)
{
    HandDic d("0");
    qv_test::ErrorRecorder errors;
    at_lt44 *a = init_at_lt44(10, 10);
    // Codes run from 0 to 2, so 3 is the first unknown one. MRPH_DIC_NONE is no such case: it
    // selects the default code.
    EXPECT_EQ(mcode_at_lt44_mrph_dic(a, 3, "walk", &d.md, nullptr), nullptr);
    EXPECT_TRUE(errors.any_starts_with("Unknown inflection code (3)"));
    // The caller's automaton is left empty and still belongs to the caller, who releases it
    // although the call gave null.
    EXPECT_EQ(a->nb_states, 0u);
    rm_at_lt44(a, 0);
}

TEST(MrphDicApply, DamagedTemplatesAreRefusedWithoutReadingPastTheirTables)
{
    struct damage {
        const char *what;
        void (*apply)(HandDic &d);
    };
    // Each case breaks code 1, which the call below asks for. Word 10 is the target of N, and a
    // template of two states has only targets 0 and 1. Nine states cannot fit either: from word 9
    // to the end the table holds just five lists.
    const damage cases[] = {
        {"no state", [](HandDic &d) { d.code_states[1] = 0; }},
        {"a target outside the template", [](HandDic &d) { d.trans[10] = 2; }},
        {"a state list runs past the table", [](HandDic &d) { d.code_states[1] = 9; }},
        {"a rule outside its tables", [](HandDic &d) { d.md.n_can = 0; d.code_n_can[1] = 1; }},
    };
    for (const damage &c : cases) {
        SCOPED_TRACE(c.what);
        HandDic d("0");
        // The change reaches md without further work, because md points into the vectors that are
        // edited here.
        c.apply(d);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(mcode_at_lt44_mrph_dic(nullptr, 1, "walk", &d.md, nullptr), nullptr);
        EXPECT_TRUE(errors.any_contains(c.what));
    }
}

TEST(MrphDicApply, WeightsFollowTheMarkedLabelWordsAndAreZeroElsewhere)
{
    HandDic d("2ing");
    dl_tab *weights = init_dl_tab(1);
    at_lt44 *a = mcode_at_lt44_and_weights_mrph_dic(nullptr, weights, 0, "walk", &d.md, nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->nb_transitions, 3u);
    // Weights are indexed by transition, not by word of the template. The three labels are at
    // words 0, 2 and 5; word 0 is unmarked and gives 0, the other two take 7 and 9 in order.
    EXPECT_EQ(get_at_dl_tab(weights, 0), 0);
    EXPECT_EQ(get_at_dl_tab(weights, 1), 7);
    EXPECT_EQ(get_at_dl_tab(weights, 2), 9);
    EXPECT_EQ(readings(a), (std::set<std::string>{"walk V", "waing V"}));

    // A template without weight bits: zeros over whatever the table held, one per transition.
    for (uint32_t i = 0; i < 3; i++)
        set_at_dl_tab(weights, i, 5);
    ASSERT_EQ(mcode_at_lt44_and_weights_mrph_dic(a, weights, 2, "walk", &d.md, nullptr), a);
    ASSERT_EQ(a->nb_transitions, 2u);
    EXPECT_EQ(get_at_dl_tab(weights, 0), 0);
    EXPECT_EQ(get_at_dl_tab(weights, 1), 0);
    rm_at_lt44(a, 0);
    free_dl_tab(weights);
}

TEST(MrphDicApply, EnginesAlphabetCopyTakesTheFormsInBothFormsAndLeavesTheSharedAlphabetAlone)
{
    HandDic d("2ing");
    mrph_engine *e = init_mrph_engine();
    alph_o *copy = get_alph_cp_mrph_engine(e, d.alph);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(get_object_type_alph_o(copy), ALPH_HASH_ALPH);
    at_lt44 *a = init_at_lt44(10, 10);
    a->alph = copy;
    add_count_alph_o(copy);   // the automaton's use of an unowned alphabet, as any holder takes
    dl_tab *weights = init_dl_tab(1);
    // The automaton already holds the engine's copy of this dictionary's alphabet, so the call
    // keeps it and adds zork and zoing there.
    ASSERT_EQ(mcode_at_lt44_and_weights_mrph_dic(a, weights, 0, "zork", &d.md, nullptr), a);
    EXPECT_EQ(a->alph, copy);
    EXPECT_EQ(readings(a), (std::set<std::string>{"zork V", "zoing V"}));
    EXPECT_EQ(inString_alph_o(d.alph, "zork", nullptr), QV_NONE);
    EXPECT_EQ(inString_alph_o(d.alph, "zoing", nullptr), QV_NONE);
    EXPECT_NE(inString_alph_o(copy, "zork", nullptr), QV_NONE);

    // The unweighted form keeps the copy as well.
    ASSERT_EQ(mcode_at_lt44_mrph_dic(a, 0, "walks", &d.md, nullptr), a);
    EXPECT_EQ(a->alph, copy);
    EXPECT_EQ(readings(a), (std::set<std::string>{"walks V", "waling V"}));
    EXPECT_EQ(inString_alph_o(d.alph, "walks", nullptr), QV_NONE);
    // Any other alphabet is replaced by the dictionary's, giving back the automaton's use
    // and nothing more.
    alph_o *other = init_default_alph_o(4);
    at_lt44 *b = init_at_lt44(10, 10);
    b->alph = other;
    add_count_alph_o(other);
    add_count_alph_o(other);   // ours
    ASSERT_EQ(mcode_at_lt44_mrph_dic(b, 0, "walk", &d.md, nullptr), b);
    EXPECT_EQ(b->alph, d.alph);
    EXPECT_EQ(other->count, 1u);
    rm_at_lt44(b, 0);
    rm_alph_o(other, 0);
    rm_at_lt44(a, 0);
    free_dl_tab(weights);
    // The automaton has given up its use of the copy by now; the copy then goes back to the
    // engine, and the engine is removed last.
    release_alph_cp_mrph_engine(e, copy);
    rm_mrph_engine(e, 0);
}

TEST(MrphDicApply, CompiledCodeListGivesTheWordsAnalyses)
{
    // The first line announces two codes and the second is skipped. The rules 0, s and ed become
    // code 0 and ":PN" code 1, and the builder adds the default as code 2.
    FILE *in = qv_test::stream_of("2\nignored\n0:V,s:V3sg,ed:Vpt\n:PN\n");
    mrph_dic *md = build_mrph_dic_emd01_v1(in, ',', 0, nullptr);
    fclose(in);
    ASSERT_NE(md, nullptr);
    d_string *scratch = init_d_string(10);
    at_lt44 *a = mcode_at_lt44_mrph_dic(nullptr, 0, "walk", md, scratch);
    ASSERT_NE(a, nullptr);
    // Here the tag comes first, then the derived form, then the word. The path of rule 0 has no
    // form of its own, so walk appears in it once.
    EXPECT_EQ(readings(a), (std::set<std::string>{"vb walk", "v3sg walks walk", "vbt walked walk"}));
    // The rule of ":PN" is empty, so the form is the word itself, with its capital kept.
    ASSERT_EQ(mcode_at_lt44_mrph_dic(a, md->pn_code, "Paris", md, scratch), a);
    EXPECT_EQ(readings(a), std::set<std::string>{"np Paris"});
    ASSERT_EQ(mcode_at_lt44_mrph_dic(a, MRPH_DIC_NONE, "zork", md, scratch), a);
    EXPECT_EQ(readings(a), std::set<std::string>{"inc zork"});
    rm_at_lt44(a, 0);
    free_d_string(scratch);
    rm_mrph_dic(md, 0);
}

}  // namespace
