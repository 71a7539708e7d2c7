// User dictionaries and their set: words added with their phonetic code, word lists, the
// stored form, and the activation sequences that keep the union of the active ones.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"
#include "user_dic_support.h"
#include "zedaziz/speller/speller_user_dics.h"

using user_dic_test::lines_of;
using user_dic_test::UserDicSpeller;

namespace {

// Whether f has the path of (letter, code) pairs from state 0 to a final state.
bool has_pairs(fso *f, const std::string &word, const std::string &code)
{
    // The walk compares both labels of a transition, because one letter may leave a state under
    // several codes: after storing "cat" the pair (c, k) is there while (c, c) is not. The word
    // and its code must be equally long, since one index runs over both.
    fso_trans_iterator cursor(f);
    uint32_t state = 0;
    for (size_t i = 0; i < word.size(); i++) {
        bool found = false;
        for (void *t = cursor.first(state); t != nullptr; t = cursor.next()) {
            uint32_t labels[2];
            f->slots.labelsX(f, labels, t);
            if (labels[0] == static_cast<unsigned char>(word[i]) && labels[1] == static_cast<unsigned char>(code[i])) {
                state = f->slots.arrStateX(f, t);
                found = true;
                break;
            }
        }
        if (!found)
            return false;
    }
    // Reaching a state is not enough. With only "cats" stored, "cat" walks three transitions but
    // ends in a state of type 0, so the answer is false. An empty word asks about state 0 itself.
    return f->slots.stateType(f, state) != 0;
}

// Collects in memory what the word-list writer puts out. It uses EXPECT and not ASSERT because a
// fatal gtest assertion can only stand in a function that returns void.
std::string word_list(const user_dic *dic)
{
    qv_test::FailingStream out;
    EXPECT_EQ(save_word_list_user_dic(out.file(), dic), 1);
    // The stream is buffered, so the bytes are complete only after this flush.
    fflush(out.file());
    return out.bytes();
}

// Lists the words of a bare automaton, such as the union of a set, by wrapping it in a dictionary
// on the stack. The view only borrows the automaton and must not be freed.
std::vector<std::string> words_of(fso *f)
{
    user_dic view{};
    view.automaton = f;
    // The writer lists nothing for a dictionary whose count is 0, whatever its automaton holds, so
    // any nonzero count serves here; it need not match the number of words.
    view.nb_words = 1;
    return lines_of(word_list(&view));
}

class UserDicTest : public UserDicSpeller {
  protected:
    // Builds a dictionary through the speller of the fixture, so every word gets its code from the
    // letter map. The caller owns the result until a set takes it over.
    user_dic *filled(const std::vector<std::string> &words)
    {
        user_dic *dic = init_user_dic();
        // Each word is copied because add_word_user_dic wants a writable buffer.
        for (std::string w : words)
            add_word_user_dic(dic, w.data(), sp_);
        return dic;
    }
    // Gives the stored form as bytes, flushed for the same reason as in word_list.
    std::string stored(const user_dic *dic)
    {
        qv_test::FailingStream out;
        EXPECT_EQ(write_user_dic(out.file(), dic), 1);
        fflush(out.file());
        return out.bytes();
    }
};

}   // namespace

TEST_F(UserDicTest, ANewDictionaryIsEmptyInactiveAndEditable)
{
    // Both ways of making a dictionary must give the same starting state, so each check runs on
    // both.
    for (user_dic *dic : {init_user_dic(), create_empty_user_dic()}) {
        ASSERT_NE(dic, nullptr);
        EXPECT_EQ(dic->nb_words, 0u);
        EXPECT_EQ(dic->active, 0);
        EXPECT_EQ(dic->stored, 0);
        EXPECT_EQ(dic->automaton->type, FSO_TR_L143);
        EXPECT_EQ(word_list(dic), "");
        EXPECT_EQ(assert_struct_user_dic(dic), 1);
        free_user_dic(dic);
    }
}

TEST_F(UserDicTest, AWordIsStoredWithItsPhoneticCodeLetterByLetter)
{
    user_dic *dic = init_user_dic();
    char word[] = "cat";
    EXPECT_EQ(add_word_user_dic(dic, word, sp_), 1u);
    EXPECT_TRUE(has_pairs(dic->automaton, "cat", "kat"));
    // The map turns c into k, so the stored path is (c, k) (a, a) (t, t). A path that starts with
    // (c, c) would mean the word was stored without its code.
    EXPECT_FALSE(has_pairs(dic->automaton, "cat", "cat"));
    EXPECT_EQ(sp_->word_engine_free, 1u);   // the engine was given back
    free_user_dic(dic);
}

TEST_F(UserDicTest, TheWordListGivesEveryWordInPathOrder)
{
    user_dic *dic = filled({"dog", "cats", "cat", "cat"});
    EXPECT_EQ(dic->nb_words, 4u);   // the count counts additions
    // The second "cat" follows a path that already exists, so four additions leave three words.
    // "cat" comes before "cats" because a final state is listed before the paths that go on from
    // it.
    EXPECT_EQ(lines_of(word_list(dic)), (std::vector<std::string>{"cat", "cats", "dog"}));
    free_user_dic(dic);
}

TEST_F(UserDicTest, TheByteMapsApplyToTheStoredWordAndGiveTheCallerItsWordBack)
{
    unsigned char in[256], out[256];
    for (int i = 0; i < 256; i++)
        in[i] = out[i] = static_cast<unsigned char>(i);
    // Only one byte differs from the identity in each direction: "Cat" becomes "cat" on the way
    // in, is stored as (c, k) (a, a) (t, t), and the caller's buffer reads "Cat" again afterwards.
    in['C'] = 'c';
    out['c'] = 'C';
    sp_->input_map = in;
    sp_->output_map = out;
    user_dic *dic = init_user_dic();
    char word[] = "Cat";
    add_word_user_dic(dic, word, sp_);
    EXPECT_STREQ(word, "Cat");
    EXPECT_TRUE(has_pairs(dic->automaton, "cat", "kat"));
    // The maps are local arrays that the speller merely points to. They are taken away here so
    // that no pointer to them outlives the test body when TearDown removes the speller.
    sp_->input_map = sp_->output_map = nullptr;
    free_user_dic(dic);
}

TEST_F(UserDicTest, ALocalizedSpellerKeepsTheBytesItsMapsLeaveOut)
{
    // The two pages differ only in where they place c: every other byte maps to 0 (stays).
    unsigned char speller_codes[256] = {}, caller_codes[256] = {};
    // A table index is the code that both pages share. Code 1 is c for the speller and C for the
    // caller, which pairs the two bytes; a and t stand in neither table and pass unchanged.
    speller_codes[1] = 'c';
    caller_codes[1] = 'C';
    ASSERT_EQ(localize_speller(sp_, speller_codes, caller_codes), 1);
    user_dic *dic = init_user_dic();
    char word[] = "Cat";
    EXPECT_EQ(add_word_user_dic(dic, word, sp_), 1u);
    EXPECT_STREQ(word, "Cat");
    EXPECT_TRUE(has_pairs(dic->automaton, "cat", "kat"));
    // Listing the automaton directly shows the speller's own bytes, hence "cat" and not the
    // caller's "Cat".
    EXPECT_EQ(words_of(dic->automaton), (std::vector<std::string>{"cat"}));
    free_user_dic(dic);
}

TEST_F(UserDicTest, AddingIsRefusedWithoutTheSpellersOwnWordEngineOrWhileItIsLent)
{
    user_dic *dic = init_user_dic();
    char word[] = "cat";
    {
        qv_test::ErrorRecorder errors;
        // Plays the state in which another caller holds the engine. Each refusal has its own
        // recorder, so an error from one block cannot satisfy the check of the other.
        sp_->word_engine_free = 0;
        EXPECT_EQ(add_word_user_dic(dic, word, sp_), 0u);
        EXPECT_EQ(errors.last(), "The speller cannot recognize several words simultaneously.");
        sp_->word_engine_free = 1;
    }
    // The pointer is kept so that the engine can be put back; the speller must hold it again by
    // the time TearDown removes the speller.
    speller_word_engine *own = sp_->word_engine;
    sp_->word_engine = nullptr;
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(add_word_user_dic(dic, word, sp_), 0u);
        EXPECT_TRUE(errors.any_starts_with("The speller has no word engine of its own"));
    }
    sp_->word_engine = own;
    // Both refusals must come before anything changes: no count, no path, and the caller's buffer
    // as it was.
    EXPECT_EQ(dic->nb_words, 0u);
    EXPECT_EQ(word_list(dic), "");
    EXPECT_STREQ(word, "cat");
    free_user_dic(dic);
}

// The speller engine keeps one cursor; words for two dictionaries in turn must each land in
// their own automaton.
TEST_F(UserDicTest, WordsForTwoDictionariesInTurnLandEachInItsOwn)
{
    user_dic *a = init_user_dic();
    user_dic *b = init_user_dic();
    const char *words[] = {"ant", "bee", "asp", "bat"};
    for (int i = 0; i < 4; i++) {
        std::string w = words[i];
        // Even positions go to a and odd ones to b, so a gets "ant" and "asp", b gets "bee" and
        // "bat". A cursor left on the previous automaton would put a word in the wrong list.
        add_word_user_dic(i % 2 == 0 ? a : b, w.data(), sp_);
    }
    EXPECT_EQ(lines_of(word_list(a)), (std::vector<std::string>{"ant", "asp"}));
    EXPECT_EQ(lines_of(word_list(b)), (std::vector<std::string>{"bat", "bee"}));
    free_user_dic(a);
    free_user_dic(b);
}

TEST_F(UserDicTest, AWordListFileGivesOneWordPerLineSkippingEmptyLines)
{
    // The text covers the edge cases of a line reader: empty lines between words, a carriage
    // return that must not become part of "dog", and a last line without a newline.
    std::string text = "cat\n\ndog\r\n\nemu";
    FILE *in = fmemopen(text.data(), text.size(), "r");
    user_dic *dic = load_user_dic(in, sp_);
    fclose(in);
    ASSERT_NE(dic, nullptr);
    EXPECT_EQ(dic->nb_words, 3u);
    EXPECT_EQ(lines_of(word_list(dic)), (std::vector<std::string>{"cat", "dog", "emu"}));
    free_user_dic(dic);
}

TEST_F(UserDicTest, AStoredDictionaryReadsBackAndListsNothingUntilAWordIsAdded)
{
    user_dic *dic = filled({"cat", "dog"});
    const std::string bytes = stored(dic);
    ASSERT_GE(bytes.size(), 8u);
    // The tag is written lowest byte first: 43949283 is 0x029E9CE3, which gives e3 9c 9e 02.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\xe3\x9c\x9e\x02", 4));   // 43949283
    FILE *in = fmemopen(const_cast<char *>(bytes.data()), bytes.size(), "rb");
    user_dic *back = read_user_dic(in);
    fclose(in);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->stored, 1);
    // The count is not restored from the stream. The paths are there, as has_pairs shows, but a
    // count of 0 makes the word list empty.
    EXPECT_EQ(back->nb_words, 0u);
    EXPECT_EQ(word_list(back), "");
    EXPECT_TRUE(has_pairs(back->automaton, "cat", "kat"));
    char more[] = "emu";
    EXPECT_EQ(add_word_user_dic(back, more, sp_), 1u);
    // One addition lifts the count from 0 to 1, and that is enough for the list to show the two
    // words read back as well as the new one.
    EXPECT_EQ(lines_of(word_list(back)), (std::vector<std::string>{"cat", "dog", "emu"}));
    EXPECT_EQ(stored(back).size() > bytes.size(), true);
    free_user_dic(back);
    free_user_dic(dic);
}

TEST_F(UserDicTest, TheWriterSurvivesEveryFailingWrite)
{
    user_dic *dic = filled({"cat", "dog", "emu"});
    qv_test::run_write_failure_loop([&](FILE *s) { return write_user_dic(s, dic) == 1; });
    // The flush belongs to the success test, because a failed write of buffered text may show up
    // only when the buffer is emptied.
    qv_test::run_write_failure_loop([&](FILE *s) { return save_word_list_user_dic(s, dic) == 1 && fflush(s) == 0; });
    free_user_dic(dic);
}

TEST_F(UserDicTest, EveryCutOfAStoredDictionaryIsRefusedOrReadWhole)
{
    user_dic *dic = filled({"cat", "cats", "dog"});
    const std::string bytes = stored(dic);
    qv_test::ErrorRecorder errors;
    // Takes every proper prefix, from no bytes up to one byte short of the whole; each must give
    // null.
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        SCOPED_TRACE(cut);
        std::string part = bytes.substr(0, cut);
        // fmemopen may refuse a buffer of size 0, so the empty prefix is played by an empty
        // temporary file.
        FILE *in = cut == 0 ? tmpfile() : fmemopen(part.data(), part.size(), "rb");
        user_dic *back = read_user_dic(in);
        p_fclose(in);
        EXPECT_EQ(back, nullptr);
        free_user_dic(back);
    }
    free_user_dic(dic);
}

// ---------------------------------------------------------------- the set

namespace {

// Starts every test with three inactive dictionaries of one word each: 0 holds "ant", 1 holds
// "bee" and 2 holds "cow". The set belongs to the speller.
class UserDicSetTest : public UserDicTest {
  protected:
    void SetUp() override
    {
        // The base must run first, because it makes the speller whose set is used below.
        UserDicTest::SetUp();
        set_ = sp_->user_dics;
        for (const char *w : {"ant", "bee", "cow"})
            add_dic_user_dic_set(set_, filled({w}));
    }
    // A missing union counts as no words, so the tables can write an empty list for it.
    std::vector<std::string> united() { return set_->union_fso == nullptr ? std::vector<std::string>{} : words_of(set_->union_fso); }
    user_dic_set *set_ = nullptr;
};

// One step of an activation sequence: +n activates, -n deactivates, xn removes.
struct set_step {
    char op;
    // The number of a dictionary in the set. It may be out of range on purpose, as 5 is in a set
    // of three.
    uint32_t n;
    int result;   // of activate or deactivate; ignored for a removal
};

// One row of the table: the steps to run on a fresh set and the state expected after the last one.
struct set_case {
    const char *name;
    std::vector<set_step> steps;
    uint32_t nb_active;
    std::vector<std::string> united;   // words of the union
    int union_is_own;                  // -1: no union; else the dictionary whose automaton it is (9: a union of its own)
    uint32_t current;                  // set before the steps when not QV_NONE
    uint32_t current_after;
};

}   // namespace

TEST_F(UserDicSetTest, ActivationSequencesKeepTheUnionOfTheActiveDictionaries)
{
    // With a single active dictionary the union is that dictionary's own automaton; from two on it
    // is a separate one. In "current moves", 0 is current, 0 and 2 are activated and 0 is switched
    // off: 2 is left alone, so it supplies the union and becomes current. In "last one off"
    // nothing is left to move to and current stays 1, whereas removing the current dictionary sets
    // it to QV_NONE. Activating twice succeeds twice but counts once.
    const std::vector<set_case> cases = {
        {"one", {{'+', 0, 1}}, 1, {"ant"}, 0, QV_NONE, QV_NONE},
        {"two", {{'+', 0, 1}, {'+', 2, 1}}, 2, {"ant", "cow"}, 9, QV_NONE, QV_NONE},
        {"three", {{'+', 1, 1}, {'+', 0, 1}, {'+', 2, 1}}, 3, {"ant", "bee", "cow"}, 9, QV_NONE, QV_NONE},
        {"twice", {{'+', 1, 1}, {'+', 1, 1}}, 1, {"bee"}, 1, QV_NONE, QV_NONE},
        {"out of range", {{'+', 5, 0}, {'-', 5, 0}}, 0, {}, -1, QV_NONE, QV_NONE},
        {"inactive", {{'-', 1, 1}}, 0, {}, -1, QV_NONE, QV_NONE},
        {"last one off", {{'+', 1, 1}, {'-', 1, 1}}, 0, {}, -1, 1, 1},
        {"two then one", {{'+', 0, 1}, {'+', 1, 1}, {'-', 0, 1}}, 1, {"bee"}, 1, QV_NONE, QV_NONE},
        {"three then two", {{'+', 0, 1}, {'+', 1, 1}, {'+', 2, 1}, {'-', 1, 1}}, 2, {"ant", "cow"}, 9, QV_NONE,
         QV_NONE},
        {"current moves", {{'+', 0, 1}, {'+', 2, 1}, {'-', 0, 1}}, 1, {"cow"}, 2, 0, 2},
        {"removed active", {{'+', 0, 1}, {'+', 1, 1}, {'x', 0, 0}}, 1, {"bee"}, 1, QV_NONE, QV_NONE},
        {"removed slot", {{'x', 1, 0}, {'+', 1, 0}, {'-', 1, 0}}, 0, {}, -1, QV_NONE, QV_NONE},
        {"removed current", {{'+', 2, 1}, {'x', 2, 0}}, 0, {}, -1, 2, QV_NONE},
    };
    for (const set_case &c : cases) {
        SCOPED_TRACE(c.name);
        // Rebuilds the speller and its set for each row, so no activation carries over. SetUp also
        // renews set_, which would otherwise point into the removed speller. The last speller is
        // left to gtest's own TearDown.
        TearDown();
        SetUp();
        set_->current = c.current;
        for (const set_step &s : c.steps) {
            if (s.op == '+')
                EXPECT_EQ(activate_udic_user_dic_set(set_, s.n), s.result);
            else if (s.op == '-')
                EXPECT_EQ(deactivate_user_dic_user_dic_set(set_, s.n), s.result);
            else
                rm_user_dic_user_dic_set(set_, s.n);
        }
        EXPECT_EQ(set_->nb_active, c.nb_active);
        EXPECT_EQ(united(), c.united);
        // The marker 9 cannot be mistaken for a dictionary, since the numbers here run from 0 to
        // 2. For it, the union must differ from the automaton of each dictionary still present;
        // emptied slots pass.
        if (c.union_is_own < 0)
            EXPECT_EQ(set_->union_fso, nullptr);
        else if (c.union_is_own == 9)
            for (uint32_t i = 0; i < set_->nb_dics; i++)
                EXPECT_TRUE(set_->dics[i] == nullptr || set_->union_fso != set_->dics[i]->automaton);
        else
            EXPECT_EQ(set_->union_fso, set_->dics[c.union_is_own]->automaton);
        EXPECT_EQ(set_->current, c.current_after);
        // Activity is recorded in three places: the field of the dictionary, the flag string of
        // the set and nb_active. They must agree after each sequence, and an emptied slot must
        // have its flag cleared.
        uint32_t flagged = 0;
        for (uint32_t i = 0; i < set_->nb_dics; i++) {
            const int on = set_->dics[i] != nullptr && set_->dics[i]->active != 0;
            EXPECT_EQ(get_at_d_string(set_->active_flags, i), static_cast<unsigned>(on));
            flagged += static_cast<uint32_t>(on);
        }
        EXPECT_EQ(flagged, c.nb_active);
        EXPECT_EQ(set_->nb_dics, 3u);   // numbers are never given again
        EXPECT_EQ(assert_struct_user_dic_set(set_), 1);
    }
}

TEST_F(UserDicSetTest, RemovingAnInactiveDictionaryEmptiesItsSlot)
{
    rm_user_dic_user_dic_set(set_, 1);
    EXPECT_EQ(set_->dics[1], nullptr);
    rm_user_dic_user_dic_set(set_, 1);   // empty: ignored
    rm_user_dic_user_dic_set(set_, 7);   // out of range: ignored
    // Slot 1 is empty, yet the new dictionary gets number 3: a number held by a caller never comes
    // to mean another dictionary.
    EXPECT_EQ(add_dic_user_dic_set(set_, init_user_dic()), 3u);
}

TEST_F(UserDicSetTest, AWordAddedToAnActiveDictionaryReachesTheUnion)
{
    // One active: the union is its own automaton and gets the word once.
    activate_udic_user_dic_set(set_, 0);
    char fox[] = "fox";
    add_word_user_dic(set_->dics[0], fox, sp_);
    EXPECT_EQ(united(), (std::vector<std::string>{"ant", "fox"}));
    // Two active: the union is its own automaton and gets the word too.
    activate_udic_user_dic_set(set_, 2);
    char gnu[] = "gnu";
    add_word_user_dic(set_->dics[2], gnu, sp_);
    EXPECT_EQ(united(), (std::vector<std::string>{"ant", "cow", "fox", "gnu"}));
    // The new word goes to the dictionary as well as to the union, and "ant" and "fox" from
    // dictionary 0 do not leak into it.
    EXPECT_EQ(lines_of(word_list(set_->dics[2])), (std::vector<std::string>{"cow", "gnu"}));
    EXPECT_TRUE(has_pairs(set_->union_fso, "gnu", "gnu"));
    // An inactive one keeps its word to itself.
    char hen[] = "hen";
    add_word_user_dic(set_->dics[1], hen, sp_);
    EXPECT_EQ(united(), (std::vector<std::string>{"ant", "cow", "fox", "gnu"}));
}

TEST_F(UserDicSetTest, TheMemoryReportListsEveryDictionary)
{
    activate_udic_user_dic_set(set_, 0);
    activate_udic_user_dic_set(set_, 1);
    rm_user_dic_user_dic_set(set_, 2);
    qv_test::FailingStream out;
    const uint64_t total = display_memory_user_dic_set(out.file(), set_);
    fflush(out.file());
    const std::vector<std::string> lines = lines_of(out.bytes());
    // Three heading lines, one line for each of the two dictionaries left, and the total make six;
    // the emptied slot 2 has no line.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "MEMORY FOR USER_DIC_SET.");
    // Searching backwards from position 0 can match only at the start, so this tests a prefix and
    // leaves the figures after it open.
    EXPECT_EQ(lines[1].rfind("The structure itself:", 0), 0u);
    EXPECT_EQ(lines[2], "FOR EACH USER DICTIONARY:");
    EXPECT_EQ(lines[3].rfind("0\t", 0), 0u);
    EXPECT_EQ(lines[4].rfind("1\t", 0), 0u);
    EXPECT_EQ(lines[5], "Total for USER_DIC_SET:" + std::to_string(total) + ".");
}

TEST_F(UserDicSetTest, ADictionaryHeldElsewhereOutlivesItsRemoval)
{
    user_dic *held = set_->dics[0];
    // The count goes from 1 to 2 here and back to 1 when the set lets go. The dictionary therefore
    // stays usable until the last holder releases it below.
    held->count++;   // a second holder
    rm_user_dic_user_dic_set(set_, 0);
    EXPECT_EQ(held->count, 1u);
    EXPECT_EQ(lines_of(word_list(held)), std::vector<std::string>{"ant"});
    rm_user_dic(held, 0);
}

TEST_F(UserDicTest, AStoredAutomatonOfOtherBandsTakesNoWord)
{
    // One band has room for the letter but not for its code, so the addition must be refused.
    at_l13 *one_band = init_at_l13(10);
    user_dic *dic = init_user_dic_with_fso(at_l13_to_fsobject(one_band));
    ASSERT_NE(dic, nullptr);
    qv_test::ErrorRecorder errors;
    char word[] = "cat";
    EXPECT_EQ(add_word_user_dic(dic, word, sp_), 0u);
    EXPECT_TRUE(errors.any_starts_with("The automaton of a user dictionary must be editable with two bands"));
    EXPECT_EQ(dic->nb_words, 0u);
    // The refusal must still give the engine back, or the next word for any dictionary would be
    // turned away as well.
    EXPECT_EQ(sp_->word_engine_free, 1u);
    free_user_dic(dic);
}

// Each run fails one more allocation: the reader and the activations end in their failure
// value or in a whole result, never in a crash or a leak.
TEST_F(UserDicTest, EveryFailedAllocationEndsCleanly)
{
    user_dic *dic = filled({"cat", "dog"});
    // The stored form is made before any allocation is set to fail, so each run starts from a good
    // stream.
    const std::string bytes = stored(dic);
    free_user_dic(dic);
    qv_test::ErrorRecorder errors;
    for (uint64_t nth = 1; nth < 5000; nth++) {
        SCOPED_TRACE(nth);
        std::string copy = bytes;
        FILE *in = fmemopen(copy.data(), copy.size(), "rb");   // outside the failing scope
        bool failed = false;
        {
            qv_test::FailNthAllocation failing(nth);
            user_dic *back = read_user_dic(in);
            user_dic_set *set = init_user_dic_set();
            if (set != nullptr) {
                for (const char *w : {"ant", "bee", "cow"}) {
                    user_dic *d = init_user_dic();
                    if (d == nullptr)
                        continue;
                    // The path goes straight into the automaton, without the speller and its word
                    // engine, which keeps the run to the dictionary and set code.
                    add_path_tree_fso(d->automaton, 0, user_dic_test::path_of(w).data(), FSO_FINAL);
                    // Ownership passes to the set only when the addition succeeds; on QV_NONE the
                    // dictionary is still the caller's to free.
                    if (add_dic_user_dic_set(set, d) == QV_NONE)
                        free_user_dic(d);
                }
                // Once the set has taken the dictionary read back, the pointer is cleared so that
                // the release below does not free it a second time.
                if (back != nullptr && add_dic_user_dic_set(set, back) != QV_NONE)
                    back = nullptr;
                // Up to four dictionaries may be present, fewer when an allocation failed. Numbers
                // past the end are then simply refused.
                for (uint32_t i = 0; i < 4; i++)
                    activate_udic_user_dic_set(set, i);
                deactivate_user_dic_user_dic_set(set, 1);
                rm_user_dic_user_dic_set(set, 2);
                // Whichever step failed, the set must remain consistent.
                EXPECT_EQ(assert_struct_user_dic_set(set), 1);
            }
            free_user_dic_set(set);
            free_user_dic(back);
            // Read while the failing scope is still open, since the object ends with the block.
            failed = failing.failed();
        }
        fclose(in);
        // A run in which nothing failed means nth has passed the last allocation, so higher values
        // would only repeat it.
        if (!failed) {
            EXPECT_GT(nth, 20u);   // the loop reached every allocation of the runs
            break;
        }
    }
}
