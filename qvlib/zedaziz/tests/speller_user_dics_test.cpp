// The speller's user dictionaries and ignore list: which dictionary a word goes to, the
// search automaton that follows the active set, the user-dictionary check and the walk it
// shares with word checking, word lists and the ignore list.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/algo/at_l13_paths.h"
#include "qvfs/core/fso.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"
#include "user_dic_support.h"
#include "zedaziz/speller/speller_check.h"
#include "zedaziz/speller/speller_phase.h"
#include "zedaziz/speller/speller_suggest.h"
#include "zedaziz/speller/speller_user_dics.h"
#include "zedaziz/tests/speller_test_support.h"

using user_dic_test::lines_of;
using user_dic_test::UserDicSpeller;

namespace {

// Looks at a word from three sides: the check over the active dictionaries, the search automaton,
// and the saved contents of one dictionary. They can disagree, for instance when a dictionary is
// active but the search automaton was not rebuilt, and the tests below pin down when they do.
class SpellerUserDicsTest : public UserDicSpeller {
  protected:
    uint32_t add_current(const char *word)
    {
        // The call takes a writable buffer, so the literal is copied first. The result passed on
        // is 1 for the first word of a dictionary, 2 for the second and 0 for a refusal.
        std::string w = word;
        return add_word_current_user_dic_speller(sp_, w.data());
    }
    // Whether the search automaton (what suggestions walk) has the word as written.
    bool searchable(const char *word)
    {
        // The last argument caps the walk. The speller's own word engine is lent to it, so the
        // fixture's speller must have one when this is called.
        return walk_word_nondet_speller(word, sp_->search_fso, 0, sp_->word_engine, 49999) == 1;
    }
    bool in_user_dics(const char *word) { return isin_global_user_dic_speller(word, sp_) == 1; }
    std::string saved(uint32_t index)
    {
        qv_test::FailingStream out;
        save_user_dic_in_file(out.file(), index, sp_);
        // Without the flush, bytes still in the stream's buffer would be missing from the result.
        fflush(out.file());
        return out.bytes();
    }
};

// A tiny speller correcting one edit away, for the tests that ask for suggestions.
speller *speller_with_one_edit_phase()
{
    return speller_test::make_tiny_speller_with_cheap_phase(false);
}

// The suggestions of word, in order.
std::vector<std::string> suggestions_of(const char *word, speller *sp)
{
    // Both containers belong to this function: the suggestions are copied into strings before they
    // are freed.
    d_string *text = init_d_string(100);
    dl_tab *offsets = init_dl_tab(20);
    const uint32_t n = suggest_correction_speller(text, offsets, '|', word, sp, nullptr, nullptr);
    std::vector<std::string> got;
    for (uint32_t i = 0; i < n; i++) {
        // Entry i is where a suggestion starts and entry i + 1 where the next one would, so n
        // suggestions need n + 1 offsets. With n at 0 nothing is read and the list comes back
        // empty.
        const auto from = static_cast<size_t>(get_at_dl_tab(offsets, i));
        const auto to = static_cast<size_t>(get_at_dl_tab(offsets, i + 1));
        std::string w(get_buff_d_string(text) + from, to - from);
        // The span between two offsets can take in the separator or a closing zero. If the text
        // holds "the|" between offsets 0 and 4, this strips it to "the".
        while (!w.empty() && (w.back() == '|' || w.back() == 0))
            w.pop_back();
        got.push_back(w);
    }
    free_dl_tab(offsets);
    free_d_string(text);
    return got;
}

bool suggests(const char *word, speller *sp, const std::string &wanted)
{
    // The wanted word may stand at any rank; the order of the suggestions is not checked.
    const std::vector<std::string> got = suggestions_of(word, sp);
    return std::find(got.begin(), got.end(), wanted) != got.end();
}

}   // namespace

TEST_F(SpellerUserDicsTest, AWordForTheCurrentDictionaryOfASpellerWithoutDictionariesMakesDictionaryZero)
{
    EXPECT_EQ(current_user_dic_speller(sp_), QV_NONE);
    // This one call creates the dictionary, makes it current and activates it, as the checks below
    // show.
    EXPECT_EQ(add_current("cat"), 1u);
    EXPECT_EQ(nb_user_dic_speller(sp_), 1u);
    EXPECT_EQ(current_user_dic_speller(sp_), 0u);
    EXPECT_EQ(is_user_dic_active_speller(0, sp_), 1);
    EXPECT_EQ(sp_->context->uses_user_dic, 1);
    EXPECT_EQ(sp_->search_fso->type, FSO_DYN_UNION);   // owned by one thread: the lazy union
    EXPECT_TRUE(in_user_dics("cat"));
    EXPECT_TRUE(searchable("cat"));     // a suggestion source
    EXPECT_TRUE(searchable("house"));   // and the core's words still are
    EXPECT_FALSE(in_user_dics("house"));
    EXPECT_EQ(add_current("dog"), 2u);
    EXPECT_TRUE(searchable("dog"));     // the lazy union forgot what it had expanded
    EXPECT_EQ(lines_of(saved(0)), (std::vector<std::string>{"cat", "dog"}));
}

TEST_F(SpellerUserDicsTest, WithDictionariesButNoCurrentOneAWordGoesToDictionaryZero)
{
    // New dictionaries start inactive and none becomes current, so the index returned is the only
    // handle on them.
    EXPECT_EQ(new_user_dic_speller(sp_), 0u);
    EXPECT_EQ(new_user_dic_speller(sp_), 1u);
    add_current("cat");
    EXPECT_EQ(is_user_dic_active_speller(0, sp_), 1);
    EXPECT_EQ(is_user_dic_active_speller(1, sp_), 0);
    // Falling back to dictionary 0 activated it but did not make it current, so the next word has
    // to choose its target again.
    EXPECT_EQ(current_user_dic_speller(sp_), QV_NONE);
    EXPECT_EQ(lines_of(saved(0)), std::vector<std::string>{"cat"});
    EXPECT_EQ(saved(1), "");
    // With dictionary 0 removed the word goes to the first dictionary there is.
    EXPECT_EQ(rm_user_dic_speller(sp_, 0), 1);
    // Removal does not renumber: the remaining dictionary keeps index 1, and the word both lands
    // there and activates it.
    add_current("dog");
    EXPECT_EQ(is_user_dic_active_speller(1, sp_), 1);
    EXPECT_EQ(lines_of(saved(1)), std::vector<std::string>{"dog"});
}

TEST_F(SpellerUserDicsTest, TheSetCallsAnswerByIndex)
{
    for (int i = 0; i < 3; i++)
        new_user_dic_speller(sp_);
    struct step {
        const char *what;
        int (*call)(speller *, uint32_t);
        uint32_t index;
        int result;
    };
    // The steps run in order on one speller, so each result depends on the rows before it;
    // dictionary 0 answers 0 to everything once it has been removed. Asking for a state that
    // already holds, such as activating twice, still returns 1.
    const std::vector<step> steps = {
        {"activate", activate_user_dic_speller, 1, 1},
        {"activate again", activate_user_dic_speller, 1, 1},
        {"activate out of range", activate_user_dic_speller, 5, 0},
        {"deactivate inactive", deactivate_user_dic_speller, 2, 1},
        {"deactivate out of range", deactivate_user_dic_speller, 3, 0},
        {"current", set_current_user_dic_speller, 2, 1},
        {"current out of range", set_current_user_dic_speller, 9, 0},
        {"remove", rm_user_dic_speller, 0, 1},
        {"remove again", rm_user_dic_speller, 0, 0},
        {"activate removed", activate_user_dic_speller, 0, 0},
        {"hardwire removed", hardwire_activate_user_dic_speller, 0, 0},
        {"deactivate removed", deactivate_user_dic_speller, 0, 0},
    };
    for (const step &s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(s.call(sp_, s.index), s.result);
    }
    // A removed dictionary keeps its slot in this count, so it stays at 3.
    EXPECT_EQ(nb_user_dic_speller(sp_), 3u);
    // Dictionary 1 was activated by its own step and counted once despite the repeat. Dictionary 2
    // became active by being made current, which gives 2.
    EXPECT_EQ(sp_->user_dics->nb_active, 2u);
    EXPECT_EQ(current_user_dic_speller(sp_), 2u);
    // The answer -1 means there is no such dictionary, as opposed to 0 for one that exists but is
    // inactive.
    EXPECT_EQ(is_user_dic_active_speller(0, sp_), -1);   // removed
    EXPECT_EQ(is_user_dic_active_speller(7, sp_), -1);   // out of range
    char word[] = "emu";
    EXPECT_EQ(add_word_user_dic_speller(0, sp_, word), 0);
    // Dictionary 1 is already active, so the word is found by the check without a further
    // activation.
    EXPECT_EQ(add_word_user_dic_speller(1, sp_, word), 1);
    EXPECT_TRUE(in_user_dics("emu"));
    qv_test::FailingStream none;
    EXPECT_EQ(save_user_dic_in_file(none.file(), 0, sp_), 0);
}

TEST_F(SpellerUserDicsTest, DeactivatingTheLastActiveDictionaryGivesBackTheMainAutomaton)
{
    add_current("cat");
    ASSERT_NE(sp_->search_fso, core_->main_fso);
    EXPECT_EQ(deactivate_user_dic_speller(sp_, 0), 1);
    // The core's automaton itself comes back, not a copy, so comparing pointers is enough.
    EXPECT_EQ(sp_->search_fso, core_->main_fso);
    // The flag does not follow the number of active dictionaries: it stays 1 with none active.
    EXPECT_EQ(sp_->context->uses_user_dic, 1);
    EXPECT_FALSE(in_user_dics("cat"));
    EXPECT_FALSE(searchable("cat"));
    EXPECT_EQ(is_user_dic_active_speller(0, sp_), 0);
    activate_current_user_dic_speller(sp_);   // the set only: the search automaton stays
    EXPECT_EQ(is_user_dic_active_speller(0, sp_), 1);
    EXPECT_EQ(sp_->search_fso, core_->main_fso);
    // The check goes by the active set, so it finds the word although the search automaton is
    // still the core's and lacks it.
    EXPECT_TRUE(in_user_dics("cat"));
}

// A speller shared by threads gets an eager union, which a search only reads; it stays eager
// when a dictionary is deactivated and others remain.
TEST_F(SpellerUserDicsTest, AHardwiredActivationBuildsTheUnionAtOnce)
{
    // Each word gets a dictionary of its own, cat in 0 and dog in 1, so that one can be taken away
    // without the other.
    for (const char *w : {"cat", "dog"}) {
        const uint32_t i = new_user_dic_speller(sp_);
        std::string word = w;
        add_word_user_dic_speller(i, sp_, word.data());
    }
    EXPECT_EQ(hardwire_activate_user_dic_speller(sp_, 0), 1);
    // The second activation must keep the words of the first: the loop below looks for both of
    // them and for two core words.
    EXPECT_EQ(hardwire_activate_user_dic_speller(sp_, 1), 1);
    EXPECT_NE(sp_->search_fso->type, FSO_DYN_UNION);
    for (const char *w : {"cat", "dog", "house", "garden"})
        EXPECT_TRUE(searchable(w)) << w;
    EXPECT_FALSE(searchable("cow"));
    // Taking dictionary 0 out has to remove cat from the union while dog and the core's words
    // stay.
    EXPECT_EQ(deactivate_user_dic_speller(sp_, 0), 1);
    EXPECT_NE(sp_->search_fso->type, FSO_DYN_UNION);
    EXPECT_FALSE(searchable("cat"));
    EXPECT_TRUE(searchable("dog"));
    EXPECT_TRUE(searchable("house"));
}

TEST_F(SpellerUserDicsTest, AddingIsRefusedWithoutTheSpellersOwnWordEngine)
{
    // The engine is only set aside, and is put back at the end so that the speller holds it again
    // when the fixture cleans up.
    speller_word_engine *own = sp_->word_engine;
    sp_->word_engine = nullptr;
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(add_current("cat"), 0u);
        EXPECT_TRUE(errors.any_starts_with("The speller has no word engine of its own"));
    }
    EXPECT_EQ(nb_user_dic_speller(sp_), 0u);   // refused before a dictionary was made
    sp_->word_engine = own;
}

TEST_F(SpellerUserDicsTest, TheCheckUsesTheWordStatesEngineWhileTheWordStateIsLent)
{
    add_current("cat");
    speller_word_state *state = sp_->word_state;
    // The engine attached to the word state is remembered, because the test swaps it twice and
    // must restore it.
    speller_word_engine *attached = state->engine;
    state->engine = sp_->word_engine;
    // With this flag at 0 the check may not take the speller's own engine directly and goes
    // through the word state, which here points to the same engine.
    sp_->word_engine_free = 0;   // lent with the word state
    EXPECT_TRUE(in_user_dics("cat"));
    // Now neither route gives an engine, so the check reports an error and answers that the word
    // is not there.
    state->engine = nullptr;
    {
        qv_test::ErrorRecorder errors;
        EXPECT_FALSE(in_user_dics("cat"));   // lent, and no word state to take it from
        EXPECT_EQ(errors.last(), "The speller cannot recognize several words simultaneously.");
    }
    // Both fields are restored before the last check, which then uses the speller's own engine
    // again.
    state->engine = attached;
    sp_->word_engine_free = 1;
    EXPECT_TRUE(in_user_dics("cat"));
}

TEST_F(SpellerUserDicsTest, TheWalkFollowsEmptyLettersAndStopsAtItsCap)
{
    // A one-band automaton: c, then an empty letter, then a, t.
    fso *f = user_dic_test::main_automaton({});
    // The path is a list of pairs closed by the end mark. The first values spell c, 0, a, t and
    // are what the walk matches: "cat" is found although k stands beside the c.
    const uint32_t path[] = {'c', 'k', 0, 0, 'a', 'a', 't', 't', QV_END_OF_LIST};
    add_path_tree_fso(f, 0, path, FSO_FINAL);
    struct walk_case {
        const char *word;
        uint32_t cap;
        int found;
    };
    // "ca" stops before the final state, "cats" has a letter left over and the empty word starts
    // on a state that is not final. For "cat" a cap of 5 fails and 6 succeeds, so the cap is not
    // simply the number of letters.
    const std::vector<walk_case> cases = {
        {"cat", 100, 1}, {"ca", 100, 0}, {"cats", 100, 0}, {"cat", 3, 0}, {"cat", 5, 0}, {"cat", 6, 1}, {"dog", 100, 0}, {"", 100, 0},
    };
    for (const walk_case &c : cases) {
        SCOPED_TRACE(std::string(c.word) + "/" + std::to_string(c.cap));
        EXPECT_EQ(walk_word_nondet_speller(c.word, f, 0, sp_->word_engine, c.cap), c.found);
    }
    // A word far longer than the cap: its second c has no transition to follow, and the walk has
    // to return 0.
    std::string long_word(70000, 'c');
    EXPECT_EQ(walk_word_nondet_speller(long_word.c_str(), f, 0, sp_->word_engine, 100), 0);
    // The automaton was built by this test and is not attached to the speller, so it is released
    // here.
    rm_fsobject(f);
}

TEST_F(SpellerUserDicsTest, WordListsOfTheCurrentDictionary)
{
    // The empty line between the two words must not become a word: only fox and gnu are saved
    // below.
    std::string list = "fox\n\ngnu\n";
    // The stream reads straight from the string's storage, so the string has to outlive it.
    FILE *in = fmemopen(list.data(), list.size(), "r");
    EXPECT_EQ(load_user_dic_speller(sp_, in), 0u);
    fclose(in);
    EXPECT_EQ(is_user_dic_active_speller(0, sp_), 0);   // loaded inactive
    {
        qv_test::FailingStream out;
        save_user_dic_words_in_file(out.file(), sp_);   // no current one: nothing
        fflush(out.file());
        EXPECT_EQ(out.bytes(), "");
    }
    // Making the dictionary current also activates it, which is why the check at the end finds
    // gnu.
    EXPECT_EQ(set_current_user_dic_speller(sp_, 0), 1);
    qv_test::FailingStream out;
    save_user_dic_words_in_file(out.file(), sp_);
    fflush(out.file());
    EXPECT_EQ(lines_of(out.bytes()), (std::vector<std::string>{"fox", "gnu"}));
    EXPECT_TRUE(in_user_dics("gnu"));
}

TEST_F(SpellerUserDicsTest, AnIgnoredWordGoesOnTheIgnoreListThroughTheByteMaps)
{
    unsigned char in[256], out[256];
    // Both maps start as the identity and differ only for one letter: Q from the caller becomes q
    // inside the speller, and q goes back out as Q.
    for (int i = 0; i < 256; i++)
        in[i] = out[i] = static_cast<unsigned char>(i);
    in['Q'] = 'q';
    out['q'] = 'Q';
    sp_->input_map = in;
    sp_->output_map = out;
    char word[] = "Qvx";
    ignore_word_speller(sp_, word);
    // The caller's buffer reads the same after the call, even though the word is stored in the
    // speller's own bytes.
    EXPECT_STREQ(word, "Qvx");
    ASSERT_NE(sp_->ignore, nullptr);
    EXPECT_NE(isin_at_l13("qvx", sp_->ignore), QV_NONE);
    EXPECT_EQ(isin_at_l13("Qvx", sp_->ignore), QV_NONE);
    EXPECT_EQ(sp_->context->uses_ignore, 1);
    // A second word must join the list without dropping the first.
    char other[] = "zzz";
    ignore_word_speller(sp_, other);
    EXPECT_NE(isin_at_l13("qvx", sp_->ignore), QV_NONE);
    EXPECT_NE(isin_at_l13("zzz", sp_->ignore), QV_NONE);
    // The maps are local arrays and the fixture's speller outlives this function, so it must not
    // keep pointing to them.
    sp_->input_map = sp_->output_map = nullptr;
}

TEST_F(SpellerUserDicsTest, ALocalizedSpellerIgnoresTheWholeWordWhoseOtherBytesStay)
{
    // Only Q moves between the two pages: the maps hold 0 (keep) for v and x.
    unsigned char speller_codes[256] = {}, caller_codes[256] = {};
    // The two tables are read side by side: position 1 pairs the speller's q with the caller's Q.
    speller_codes[1] = 'q';
    caller_codes[1] = 'Q';
    ASSERT_EQ(localize_speller(sp_, speller_codes, caller_codes), 1);
    char word[] = "Qvx";
    ignore_word_speller(sp_, word);
    EXPECT_STREQ(word, "Qvx");
    ASSERT_NE(sp_->ignore, nullptr);
    EXPECT_NE(isin_at_l13("qvx", sp_->ignore), QV_NONE);
    // If the 0 for v were written into the word, the string would end there and "q" would be
    // stored in place of "qvx".
    EXPECT_EQ(isin_at_l13("q", sp_->ignore), QV_NONE);
}

TEST_F(SpellerUserDicsTest, TheWordsOfAFileAreCutByTheSpellersWordTokenizer)
{
    std::string text = "cat, dog\n\nemu\n";
    FILE *in = fmemopen(text.data(), text.size(), "r");
    // The result is 0 although three words are added, so it is not a word count.
    EXPECT_EQ(add_words_in_file_to_current_user_dic(sp_, in), 0);
    fclose(in);
    EXPECT_EQ(current_user_dic_speller(sp_), 0u);
    EXPECT_EQ(lines_of(saved(0)), (std::vector<std::string>{"cat", "dog", "emu"}));
    EXPECT_TRUE(searchable("emu"));

    // Dictionary 0 stays current; the words below go to dictionary 1 because its index is given.
    EXPECT_EQ(new_user_dic_speller(sp_), 1u);
    std::string more = "fox gnu\n";
    in = fmemopen(more.data(), more.size(), "r");
    EXPECT_EQ(add_words_in_file_to_user_dic(1, sp_, in), 0);
    // The stream is rewound so that the next call has words to read: nothing may be added because
    // index 4 does not exist, not because the input ran out.
    rewind(in);
    EXPECT_EQ(add_words_in_file_to_user_dic(4, sp_, in), 0);   // no such dictionary: nothing
    fclose(in);
    EXPECT_EQ(lines_of(saved(1)), (std::vector<std::string>{"fox", "gnu"}));
    // The call with index 4 did not create a dictionary either.
    EXPECT_EQ(nb_user_dic_speller(sp_), 2u);
}

TEST_F(SpellerUserDicsTest, IgnoredAndAddedWordsAreCorrectForWordChecking)
{
    std::string ignored = "zyx", added = "cat", other = "cow";
    // Both words are wrong at first, so the later answers of 1 can come only from the ignore list
    // and the user dictionary.
    EXPECT_EQ(is_word_correct_speller(ignored.data(), sp_), 0);
    EXPECT_EQ(is_word_correct_speller(added.data(), sp_), 0);
    ignore_word_speller(sp_, ignored.data());
    add_current(added.c_str());
    EXPECT_EQ(is_word_correct_speller(ignored.data(), sp_), 1);
    EXPECT_EQ(is_word_correct_speller(added.data(), sp_), 1);
    EXPECT_EQ(is_word_correct_speller(other.data(), sp_), 0);
    deactivate_user_dic_speller(sp_, 0);   // uses_user_dic stays 1; no dictionary answers
    EXPECT_EQ(is_word_correct_speller(added.data(), sp_), 0);
}

// A shared speller's union is made eagerly; words added afterwards, one by one or from a
// file, reach its suggestions as well as its checks.
TEST(SpellerUserDicsSuggest, WordsAddedUnderAnEagerUnionAreSuggested)
{
    // The kinds are registered first, as this test has no fixture to do it before the speller is
    // built.
    speller_test::register_speller_test_kinds();
    enum class way { index, current, index_file, current_file };
    const struct {
        const char *name;
        way how;
    } cases[] = {{"by index", way::index},
                 {"current", way::current},
                 {"file by index", way::index_file},
                 {"file to current", way::current_file}};
    // Each way of adding gets a fresh speller, so a word added in one round cannot help the next.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        speller *sp = speller_with_one_edit_phase();
        ASSERT_NE(sp, nullptr);
        const uint32_t index = new_user_dic_speller(sp);
        // This word is in the dictionary before the union is made; the other one is added only
        // afterwards and has to reach a union that already exists.
        char first[] = "blorp";
        ASSERT_EQ(add_word_user_dic_speller(index, sp, first), 1);
        ASSERT_EQ(hardwire_activate_user_dic_speller(sp, index), 1);
        ASSERT_NE(sp->search_fso->type, FSO_DYN_UNION);
        // The typo is one edit away, q for p, which is as far as this speller corrects.
        EXPECT_TRUE(suggests("blorq", sp, "blorp"));

        char added[] = "qwzx";
        std::string file = "qwzx\n";
        // The stream is opened and closed in every round, though only the two file cases read from
        // it.
        FILE *in = fmemopen(file.data(), file.size(), "r");
        ASSERT_NE(in, nullptr);
        switch (c.how) {
        case way::index: EXPECT_EQ(add_word_user_dic_speller(index, sp, added), 1); break;
        // The result is 2 because the word joins blorp in the only dictionary there is.
        case way::current: EXPECT_EQ(add_word_current_user_dic_speller(sp, added), 2u); break;
        case way::index_file: add_words_in_file_to_user_dic(index, sp, in); break;
        case way::current_file: add_words_in_file_to_current_user_dic(sp, in); break;
        }
        fclose(in);
        EXPECT_EQ(sp->user_dics->dics[index]->nb_words, 2u);
        EXPECT_NE(sp->search_fso->type, FSO_DYN_UNION);   // still eager
        std::string word = "qwzx";
        EXPECT_EQ(is_word_correct_speller(word.data(), sp), 1);
        // These lines cover the three sources in turn: the word added late, the one in the union
        // from the start, and a word of the core.
        EXPECT_TRUE(suggests("qwzy", sp, "qwzx")) << testing::PrintToString(suggestions_of("qwzy", sp));
        EXPECT_TRUE(suggests("blorq", sp, "blorp"));
        EXPECT_TRUE(suggests("teh", sp, "the"));
        rm_speller(sp, 0);
    }
}

// A stored speller's dictionaries come back united once: suggestions reach the words of
// every one of them and of the core.
TEST(SpellerUserDicsSuggest, AStoredSpellersDictionariesAreAllSuggested)
{
    speller_test::register_speller_test_kinds();
    speller *sp = speller_with_one_edit_phase();
    ASSERT_NE(sp, nullptr);
    const char *words[] = {"blorp", "qwzx", "frimble"};
    for (const char *w : words) {
        // One word per dictionary, so a dictionary left out of the union would show up as a
        // missing suggestion.
        const uint32_t index = new_user_dic_speller(sp);
        std::string word = w;
        ASSERT_EQ(add_word_user_dic_speller(index, sp, word.data()), 1);
    }
    const std::string bytes = qv_test::bytes_written_by([&](FILE *s) { return write_speller(s, sp) != 0; });
    // The original is released before reading, so the speller read back cannot depend on its
    // memory.
    rm_speller(sp, 0);
    speller *back = qv_test::read_from_bytes(bytes, [](FILE *s) { return read_speller(s); });
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(nb_user_dic_speller(back), 3u);
    // No activation call is made in this test, yet all three dictionaries are active after
    // reading.
    EXPECT_EQ(back->user_dics->nb_active, 3u);
    ASSERT_NE(back->search_fso, nullptr);
    EXPECT_NE(back->search_fso->type, FSO_DYN_UNION);
    const struct {
        const char *typo;
        // Each of the first three typos is one edit from a word of a different dictionary; "teh"
        // asks for a word of the core.
        const char *wanted;
    } cases[] = {{"blorq", "blorp"}, {"qwzy", "qwzx"}, {"frimbel", "frimble"}, {"teh", "the"}};
    for (const auto &c : cases)
        EXPECT_TRUE(suggests(c.typo, back, c.wanted)) << c.typo << ": "
                                                      << testing::PrintToString(suggestions_of(c.typo, back));
    rm_speller(back, 0);
}
