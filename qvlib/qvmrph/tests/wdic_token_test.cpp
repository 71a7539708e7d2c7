// Token and word automata from a word dictionary: the number classes, the fixed number,
// slash and separator paths, case variants walked through a case-semantics table read from
// its text form, the proper-noun reading, the default reading, the weighted compound
// fallback, the forms without variants and bare words.
#include "qvmrph/wdic/wdic_token.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/repr/at_lt44.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvmrph/tests/mrph_dic_test_support.h"
#include "qvmrph/wdic/wdic.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/case.h"
#include "qvtkzo/tests/case_test_support.h"
#include "qvzp/bit_vector.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

namespace {

// Ends each state's cell list in the transition table as well as each code's list of word
// positions, so the builders in SetUp put it after both kinds of list.
constexpr uint32_t E = MRPH_DIC_END;

// Codes 0 "N", 1 "V", 2 "PN" (the proper-noun code), 3 "inc" (the default), each the
// two-label path word, tag; the tags of codes 0 and 1 carry the weights 3 and 4. Code 4
// branches: word, then "A" or "B" into the one final state, "B" of weight 5.
const char *const kTags[] = {"N", "V", "PN", "inc"};
// Counts just the codes built from kTags. The branching code is added apart in SetUp, which is why
// the dictionary's own count and code_n_can use kCodes + 1, that is 5.
constexpr uint32_t kCodes = 4;

// The case directions: a capitalised word opening a sentence is tried as written, then in
// lower case followed by the proper-noun reading; elsewhere as written and in lower case,
// both in one group; a capitals-only word elsewhere is a proper noun.
const char kCaseRules[] = "START_UPPER: [START_UPPER,LOWER]\n"
                          "LOWER: [LOWER]\n"
                          "FIRST_WORD START_UPPER: [START_UPPER][LOWER,PN]\n"
                          "ANY_WORD UPPER: [PN]\n";

// Held outside the fixture because the lambda put in the tokenizer's slot captures nothing and so
// cannot reach a member. Each SetUp reads a new table into it and TearDown removes that table.
case_semantic *g_semantics = nullptr;   // what the stub tokenizer answers

// Builds a whole word dictionary by hand, without a dictionary file: the code tables live in
// vectors, the listed words in a packed automaton, and the tokenizer has just its case-semantics
// slot filled here. The records md, w and tokenizer are plain members that point at these parts,
// so a test can call the token functions directly and compare exact readings.
class WdicToken : public ::testing::Test {
  protected:
    // The order matters: the tag labels need the alphabet, md takes the vectors' addresses only
    // when they are filled, and w is joined up once md, words and the tokenizer are ready.
    void SetUp() override
    {
        alph = init_default_alph_o(100);
        add_count_alph_o(alph);   // the dictionary's reference
        // This label is a placeholder: each path starts with it, and the position list of the code
        // says that the token's text takes its place in the result.
        const uint32_t word = inAddString_alph_o(alph, "#W");
        weighted = init_bit_vector(64);
        for (uint32_t c = 0; c < kCodes; c++) {
            const uint32_t at = static_cast<uint32_t>(trans.size());
            code_trans_start.push_back(at);
            code_states.push_back(3);
            const uint32_t tag = inAddString_alph_o(alph, kTags[c]);
            // Seven cells for three states. State 0 at offset 0 goes by the word label to state 1,
            // state 1 at offset 3 goes by the tag to state 2, and state 2 at offset 6 has an empty
            // list. Codes 0 to 3 thus start at cells 0, 7, 14 and 21.
            trans.insert(trans.end(), {word, 1, E, tag, 2, E, E});
            code_word_pos_start.push_back(static_cast<uint32_t>(word_pos.size()));
            // Position 0 is the word label, counted from the start of the code's own cells. The
            // lists of codes 0 to 4 start at 0, 2, 4, 6 and 8.
            word_pos.insert(word_pos.end(), {0, E});
            // Index of the code's first weight: 0 for code 0, 1 for code 1, then 2 for the rest.
            // Codes 2 and 3 mark no weighted cell, so they use up no weight and code 4 also starts
            // at 2.
            code_weight_start.push_back(c < 2 ? c : 2);
            // The marked cell is the tag's label, three cells into the code: cell 3 for code 0 and
            // cell 10 for code 1. The word labels stay unmarked and read as weight 0.
            if (c < 2)
                set_bit_at_bv(weighted, at + 3, 1);
        }
        const uint32_t at = static_cast<uint32_t>(trans.size());
        code_trans_start.push_back(at);
        code_states.push_back(3);
        const uint32_t a_tag = inAddString_alph_o(alph, "A");
        const uint32_t b_tag = inAddString_alph_o(alph, "B");
        // Nine cells, starting at cell 28: state 1 now holds two pairs, "A" at offset 3 and "B" at
        // offset 5, both leading to state 2.
        trans.insert(trans.end(), {word, 1, E, a_tag, 2, b_tag, 2, E, E});
        code_word_pos_start.push_back(static_cast<uint32_t>(word_pos.size()));
        word_pos.insert(word_pos.end(), {0, E});
        code_weight_start.push_back(2);
        // Marks only "B", at cell 28 + 5 = 33, so "A" keeps weight 0 while "B" takes weights[2],
        // which is 5. The highest marked cell must stay below the 64 bits asked for above.
        set_bit_at_bv(weighted, at + 5, 1);
        md.alph = alph;
        md.default_code = 3;
        md.pn_code = 2;
        md.n_codes = kCodes + 1;
        // From here md borrows the vectors' storage. Anything pushed to them later could move that
        // storage and leave md with dangling pointers, so new codes have to be added above this
        // point.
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
        md.code_word_pos_start = code_word_pos_start.data();
        md.word_pos = word_pos.data();
        md.n_word_pos = static_cast<uint32_t>(word_pos.size());

        // Listed words, each with its code: the value stored is the code + 1.
        std::vector<std::string> lines = {"walk,1", "bird,0", "paris,0", "well,4", "Well,4"};
        // Sorting is by byte value, so "Well,4" comes before all the lower-case lines. A word
        // added to the list can therefore be written in any place.
        std::sort(lines.begin(), lines.end());
        std::string list;
        for (const std::string &l : lines)
            list += l + "\n";
        FILE *in = qv_test::stream_of(list);
        at_l13 *a13 = lst_atl13(in, 1, ',', 10);
        fclose(in);
        fso *editable = at_l13_to_fsobject(a13);
        ASSERT_NE(editable, nullptr);
        words = at_l13_fso_to_at_dir_13_fso(editable);   // the packed form dictionaries are stored in
        rm_fsobject(editable);
        ASSERT_NE(words, nullptr);

        FILE *rules = qv_test::stream_of("CASE_STANDARD\n" + case_test::latin_alphabet() + kCaseRules);
        g_semantics = read_from_txt_file_case_semantic(rules);
        fclose(rules);
        ASSERT_NE(g_semantics, nullptr);
        // The token forms with variants get their case directions through this slot, whatever
        // tokenizer record is passed in.
        tokenizer.slots.caseSemantic = [](tokenizer_o *) { return g_semantics; };

        w.mrph_dic = &md;
        w.words = words;
        w.tokenizer = &tokenizer;

        a = init_at_lt44(10, 10);
        second = init_at_lt44(10, 10);
        text = init_d_string(8);
        variant = init_d_string(8);
        t = init_token();
        aw = init_dl_tab(1);
        sw = init_dl_tab(1);
        scratch = init_dl_tab(1);
    }
    // The parts are released one by one, since md, w and the tokenizer are members that merely
    // point at them. The automata go before the alphabet because their release gives back uses of
    // it.
    void TearDown() override
    {
        rm_token(t, t->owner);
        free_d_string(text);
        free_d_string(variant);
        rm_at_lt44(a, 0);
        rm_at_lt44(second, 0);
        free_dl_tab(aw);
        free_dl_tab(sw);
        free_dl_tab(scratch);
        rm_case_semantic(g_semantics, 0);
        rm_fsobject(words);
        free_bit_vector(weighted);
        rm_alph_o(alph, 0);
    }

    // Refills the fixture's single token and returns it, so a token from an earlier call changes
    // too. A start of 0 makes the word the first of its sentence; 3 stands for any later place.
    token *make_token(const char *word, int case_type, int first_word, int compound = 0)
    {
        strcpy_d_string(t->text, word);
        t->case_type = case_type;
        t->word_start = first_word ? 0 : 3;
        t->dash_glued = compound;
        return t;
    }

    alph_o *alph = nullptr;
    // These are members, not locals of SetUp, because md reads their storage for as long as the
    // test runs.
    std::vector<uint32_t> trans, code_states, code_trans_start, code_weight_start, code_word_pos_start, word_pos;
    // In the order of the marked cells: 3 for "N", 4 for "V" and 5 for "B".
    std::vector<uint32_t> weights{3, 4, 5};
    std::vector<unsigned char> code_n_can = std::vector<unsigned char>(kCodes + 1, 0);
    bit_vector *weighted = nullptr;
    mrph_dic md{};
    fso *words = nullptr;
    tokenizer_o tokenizer{};
    wdic w{};
    at_lt44 *a = nullptr, *second = nullptr;
    d_string *text = nullptr, *variant = nullptr;
    token *t = nullptr;
    dl_tab *aw = nullptr, *sw = nullptr, *scratch = nullptr;
};

using mrph_dic_test::readings;

using paths = std::set<std::string>;

// Each transition's label with its weight, the weights read in the order of the cells.
std::multiset<std::string> labelled_weights(const at_lt44 *a, const dl_tab *weights)
{
    // A multiset, because two merged readings can hold the same label and weight twice, such as
    // "A:0", and a set would hide a lost one.
    std::multiset<std::string> out;
    // Runs on through all states and is not reset for each one: the weight table has one entry per
    // transition, while the cells hold pairs of label and target.
    uint32_t t = 0;
    d_string *label = init_d_string(20);
    for (uint32_t s = 0; s < a->nb_states; s++)
        for (uint32_t p = a->list_start[s]; a->cells[p] != AT_LT44_END; p += 2, t++) {
            const std::string text = getDString_alph_o(a->alph, label, a->cells[p]) == 1 ? get_buff_d_string(label) : "?";
            out.insert(text + ":" + std::to_string(get_at_dl_tab(weights, t)));
        }
    free_d_string(label);
    return out;
}

struct NumberCase {
    const char *text;
    const char *cls;
};
// Pairs that sit on the borders of the classes: 3000 is still a year and 3001 a plain number,
// "60s" is a decade but "1960s" is not. The last text has twenty digits, more than 64 bits can
// hold, and must still be classed as a number.
const NumberCase kNumbers[] = {
    {"1st", "ord"},     {"22nd", "ord"},  {"3rd", "ord"},  {"4th", "ord"},   {"60s", "decade"},
    {"60's", "decade"}, {"'60s", "decade"}, {"1960s", "inc"}, {"1999", "year"}, {"3000", "year"},
    {"3001", "num"},    {"12,000", "num"}, {"3.5", "inc"},  {"", "inc"},      {"99999999999999999999", "num"},
};

TEST_F(WdicToken, NumberClassesAndTheirPaths)
{
    for (const NumberCase &c : kNumbers) {
        SCOPED_TRACE(c.text);
        EXPECT_STREQ(number_class_wdic(c.text), c.cls);
        // The empty text is checked for its class alone; no token is made from it.
        if (*c.text == '\0')
            continue;
        ASSERT_EQ(token_to_at_lt44_wdic(a, make_token(c.text, CASE_STR_DIGIT, 0), &w, text, variant, second), a);
        const std::string s = c.text;
        // A year is also a plain number, so it has two readings. Other texts get one, and even
        // "3.5" of class "inc" keeps the "digit" label, as the token's case type chose this path.
        const paths want = strcmp(c.cls, "year") == 0 ? paths{"digit num " + s, "digit year " + s}
                                                       : paths{"digit " + std::string(c.cls) + " " + s};
        EXPECT_EQ(readings(a), want);
        // The second reading of a year adds a transition beside "num", not a state: digit, then
        // num or year, then the text, with state 3 final in every case.
        EXPECT_EQ(a->nb_states, 4u);
        EXPECT_EQ(a->int_types[3], FSO_FINAL);
    }
}

TEST_F(WdicToken, SlashAndSeparatorTokensHaveFixedPathsOfWeightZero)
{
    ASSERT_EQ(token_to_at_lt44_wdic(a, make_token("/", CASE_STR_SLASH, 0), &w, text, variant, second), a);
    EXPECT_EQ(readings(a), paths{"slash /"});
    ASSERT_EQ(token_to_at_lt44_wdic(a, make_token(";", 5, 0), &w, text, variant, second), a);
    EXPECT_EQ(readings(a), paths{"sep ;"});
    // A leftover value in the table: the fixed path has to write its zeros and not count on the
    // table being clear.
    set_at_dl_tab(aw, 0, 9);
    ASSERT_EQ(token_to_at_lt44_with_weights_wdic(a, aw, make_token("1999", CASE_STR_DIGIT, 0), &w, text, variant,
                                                 second, sw, scratch, nullptr),
              a);
    // The four are "digit", "num", "year" and "1999".
    ASSERT_EQ(a->nb_transitions, 4u);
    for (uint32_t i = 0; i < 4; i++)
        EXPECT_EQ(get_at_dl_tab(aw, i), 0) << i;
}

// Fresh automata given the dictionary's alphabet by the fixed paths take a use of it only
// when nobody owns it, the use their release gives back.
TEST_F(WdicToken, FixedPathsTakeAUseOnlyOfAnUnownedAlphabet)
{
    // The unowned case comes last, so the alphabet is left with owner 0 for TearDown.
    for (int32_t owner : {1, 0}) {
        SCOPED_TRACE(owner);
        alph->owner = owner;
        const uint32_t before = alph->count;
        at_lt44 *fresh = init_at_lt44(4, 4);
        ASSERT_EQ(digit_at_lt44_wdic(fresh, "1999", &w, text), fresh);
        EXPECT_EQ(alph->count, owner == 0 ? before + 1 : before);
        rm_at_lt44(fresh, 0);
        EXPECT_EQ(alph->count, before);
    }
}

TEST_F(WdicToken, CapitalisedFirstWordListedInLowerCaseIsFoundThroughTheCaseDirections)
{
    // "Walk" itself is not listed, so the first group of the sentence-opening rule gives nothing
    // and the second, [LOWER,PN], is tried.
    ASSERT_EQ(token_to_at_lt44_wdic(a, make_token("Walk", CASE_STR_FIRST_UPPER, 1), &w, text, variant, second), a);
    // The lower-case group: the listed word, then the proper-noun reading of that variant.
    EXPECT_EQ(readings(a), (paths{"walk V", "walk PN"}));
    // Elsewhere in the sentence the same token has no proper-noun reading.
    ASSERT_EQ(token_to_at_lt44_wdic(a, make_token("Walk", CASE_STR_FIRST_UPPER, 0), &w, text, variant, second), a);
    EXPECT_EQ(readings(a), paths{"walk V"});
    ASSERT_EQ(token_to_at_lt44_wdic(a, make_token("bird", CASE_STR_LOWER, 0), &w, text, variant, second), a);
    EXPECT_EQ(readings(a), paths{"bird N"});
}

// Two listed variants in one group, each read through the branching code: the second's
// readings are merged into the first's, weights kept with their transitions.
TEST_F(WdicToken, ListedVariantsOfOneGroupMergeTheirBranchingReadings)
{
    // "Well" and "well" are both listed with code 4, and the rule away from the sentence start
    // puts both variants in one group: two words by two tags make four readings.
    const paths want{"Well A", "Well B", "well A", "well B"};
    ASSERT_EQ(token_to_at_lt44_wdic(a, make_token("Well", CASE_STR_FIRST_UPPER, 0), &w, text, variant, second), a);
    EXPECT_EQ(readings(a), want);
    ASSERT_EQ(token_to_at_lt44_with_weights_wdic(a, aw, make_token("Well", CASE_STR_FIRST_UPPER, 0), &w, text,
                                                 variant, second, sw, scratch, nullptr),
              a);
    EXPECT_EQ(readings(a), want);
    // Two word transitions, and after each its own "A" and "B": 2 + 4 = 6. The same automaton held
    // the unweighted result just before, so this also shows that a call replaces earlier content.
    ASSERT_EQ(a->nb_transitions, 6u);
    EXPECT_EQ(labelled_weights(a, aw),
              (std::multiset<std::string>{"Well:0", "well:0", "A:0", "A:0", "B:5", "B:5"}));
}

TEST_F(WdicToken, TokenWithEveryVariantUnlistedGetsTheDefaultReadingAsWritten)
{
    // The rule's second group ends in PN, yet no "zork PN" appears: after an unlisted lower-case
    // variant the proper-noun entry adds nothing, and the default code reads the text as written.
    ASSERT_EQ(token_to_at_lt44_wdic(a, make_token("Zork", CASE_STR_FIRST_UPPER, 1), &w, text, variant, second), a);
    EXPECT_EQ(readings(a), paths{"Zork inc"});
    ASSERT_EQ(token_to_at_lt44_wdic_old(a, make_token("Zork", CASE_STR_FIRST_UPPER, 1), &w, text), a);
    EXPECT_EQ(readings(a), paths{"Zork inc"});
}

TEST_F(WdicToken, ProperNounOpeningItsGroupReadsTheTokensOwnText)
{
    // With PN first in its group no case variant has been written for this token, so a reading
    // taken from this buffer would show the stale text in place of "NATO".
    strcpy_d_string(variant, "stale");   // left by an earlier token
    ASSERT_EQ(token_to_at_lt44_wdic(a, make_token("NATO", CASE_STR_UPPER, 0), &w, text, variant, second), a);
    EXPECT_EQ(readings(a), paths{"NATO PN"});
    strcpy_d_string(variant, "stale");
    ASSERT_EQ(token_to_at_lt44_with_weights_wdic(a, aw, make_token("NATO", CASE_STR_UPPER, 0), &w, text, variant,
                                                 second, sw, scratch, nullptr),
              a);
    EXPECT_EQ(readings(a), paths{"NATO PN"});
}

TEST_F(WdicToken, WeightedReadingsCarryTheTagWeightsAndCompoundsFallBackOnTheirLastPart)
{
    ASSERT_EQ(token_to_at_lt44_with_weights_wdic(a, aw, make_token("walk", CASE_STR_LOWER, 0), &w, text, variant,
                                                 second, sw, scratch, nullptr),
              a);
    EXPECT_EQ(readings(a), paths{"walk V"});
    // Entry 0 is the word's transition and entry 1 the tag's: the weight of "V" is 4.
    EXPECT_EQ(get_at_dl_tab(aw, 0), 0);
    EXPECT_EQ(get_at_dl_tab(aw, 1), 4);

    // "sky-walk" is not listed, but its part after the dash is, so the code of "walk" supplies the
    // tag while the label keeps the whole text.
    ASSERT_EQ(token_to_at_lt44_with_weights_wdic(a, aw, make_token("sky-walk", CASE_STR_LOWER, 0, 1), &w, text,
                                                 variant, second, sw, scratch, nullptr),
              a);
    EXPECT_EQ(readings(a), paths{"sky-walk V"});
    // The compound flag without a dash, and a dash without the flag: the default reading.
    ASSERT_EQ(token_to_at_lt44_with_weights_wdic(a, aw, make_token("skywalk", CASE_STR_LOWER, 0, 1), &w, text,
                                                 variant, second, sw, scratch, nullptr),
              a);
    EXPECT_EQ(readings(a), paths{"skywalk inc"});
    ASSERT_EQ(token_to_at_lt44_with_weights_wdic(a, aw, make_token("sky-walk", CASE_STR_LOWER, 0, 0), &w, text,
                                                 variant, second, sw, scratch, nullptr),
              a);
    EXPECT_EQ(readings(a), paths{"sky-walk inc"});

    // The weighted merge of a group's second reading.
    ASSERT_EQ(token_to_at_lt44_with_weights_wdic(a, aw, make_token("Walk", CASE_STR_FIRST_UPPER, 1), &w, text,
                                                 variant, second, sw, scratch, nullptr),
              a);
    EXPECT_EQ(readings(a), (paths{"walk V", "walk PN"}));
    ASSERT_EQ(a->nb_transitions, 4u);
    // Sorted before comparing, so the test does not depend on which reading is stored first. Both
    // "walk" transitions and "PN" weigh 0, and only "V" has 4.
    std::vector<int32_t> got;
    for (uint32_t i = 0; i < 4; i++)
        got.push_back(get_at_dl_tab(aw, i));
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<int32_t>{0, 0, 0, 4}));
}

TEST_F(WdicToken, FormsWithoutVariantsTakeTheTextAsItIs)
{
    ASSERT_EQ(token_to_at_lt44_wdic_old(a, make_token("walk", CASE_STR_LOWER, 0), &w, text), a);
    EXPECT_EQ(readings(a), paths{"walk V"});
    // "walk" is listed, but this form tries no lower-case variant, so the capitalised text falls
    // to the default code.
    ASSERT_EQ(token_to_at_lt44_wdic_old(a, make_token("Walk", CASE_STR_FIRST_UPPER, 1), &w, text), a);
    EXPECT_EQ(readings(a), paths{"Walk inc"});
    // The case type says lower case, yet the number path is taken: here the text itself decides,
    // as it does for the slash below.
    ASSERT_EQ(token_to_at_lt44_wdic_old(a, make_token("'60s", CASE_STR_LOWER, 0), &w, text), a);
    EXPECT_EQ(readings(a), paths{"digit decade '60s"});
    set_at_dl_tab(aw, 0, 9);
    ASSERT_EQ(token_to_at_lt44_with_weights_wdic_old(a, aw, make_token("/", CASE_STR_LOWER, 0), &w, text), a);
    EXPECT_EQ(readings(a), paths{"slash /"});
    EXPECT_EQ(get_at_dl_tab(aw, 0), 0);
}

TEST_F(WdicToken, BareWordsTryTheirFirstLetterLowered)
{
    // Writable arrays are needed, since the function lowers the first letter in the caller's
    // buffer. When the lowered word is not listed either, the letter is put back.
    char unlisted[] = "Zork";
    ASSERT_EQ(word_to_at_lt44_wdic(a, unlisted, &w, text), a);
    EXPECT_EQ(readings(a), paths{"Zork inc"});
    EXPECT_STREQ(unlisted, "Zork");
    char listed[] = "Paris";
    ASSERT_EQ(word_to_at_lt44_wdic(a, listed, &w, text), a);
    EXPECT_EQ(readings(a), paths{"paris N"});
    // A successful lookup leaves the lowered letter in the buffer, so a caller that needs the
    // original spelling has to keep a copy.
    EXPECT_STREQ(listed, "paris");
    char number[] = "1999";
    ASSERT_EQ(word_to_at_lt44_with_weights_wdic(a, aw, number, &w, text), a);
    EXPECT_EQ(readings(a), (paths{"digit num 1999", "digit year 1999"}));
    char slash[] = "/";
    ASSERT_EQ(word_to_at_lt44_wdic(a, slash, &w, text), a);
    EXPECT_EQ(readings(a), paths{"slash /"});
    // A leading apostrophe counts only with a digit after it, and the empty word is no number.
    EXPECT_EQ(is_word_digit_wdic("'6", &w), 1);
    EXPECT_EQ(is_word_digit_wdic("'a", &w), 0);
    EXPECT_EQ(is_word_digit_wdic("", &w), 0);
    EXPECT_EQ(default_code_for_case_wdic(), 100000000u);
}

TEST_F(WdicToken, SteadyStateAllocatesNothingPerToken)
{
    struct item {
        const char *word;
        int case_type, first, compound;
    };
    // One token for each route: a case variant with a proper-noun reading, a proper noun alone,
    // the default code, a number, the compound fallback and the slash.
    const item sentence[] = {{"Walk", CASE_STR_FIRST_UPPER, 1, 0}, {"NATO", CASE_STR_UPPER, 0, 0},
                             {"Zork", CASE_STR_FIRST_UPPER, 0, 0}, {"1999", CASE_STR_DIGIT, 0, 0},
                             {"sky-walk", CASE_STR_LOWER, 0, 1},   {"/", CASE_STR_SLASH, 0, 0}};
    // Reports failure through its result because a fatal gtest assertion returns void and cannot
    // stand in a lambda that returns bool.
    auto run = [&] {
        for (const item &i : sentence) {
            token *k = make_token(i.word, i.case_type, i.first, i.compound);
            if (token_to_at_lt44_wdic(a, k, &w, text, variant, second) != a ||
                token_to_at_lt44_with_weights_wdic(a, aw, k, &w, text, variant, second, sw, scratch, nullptr) != a)
                return false;
        }
        return true;
    };
    ASSERT_TRUE(run());   // the first pass grows the scratch and adds the new texts to the alphabet
    // Placed after the first pass so that only the second one is counted; that pass must add no
    // label and grow no table or automaton.
    qv_test::FailNthAllocation counting(0);
    ASSERT_TRUE(run());
    EXPECT_EQ(qv_test::alloc_calls(), 0u);
}

}  // namespace
