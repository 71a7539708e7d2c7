// Tests of fpat_incremental: occurrences handed out one at a time.
#include "qvltk/fpat_incremental.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "qvltk/tests/fpat_match_test_support.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_build.h"
#include "qvltk/fpat_match.h"
#include "qvltk/fpat_result.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

using fpat_match_test::form;
using fpat_match_test::occurrence;

// Runs the one-at-a-time matcher and the whole-text matcher over the same matcher and text and
// expects the same occurrences in the same order. first_match_inc_fpat starts an input on a state,
// next_match_inc_fpat moves it on, and current reads the occurrence it stands on between those
// calls; all_increments wraps that loop and whole_text gives the answer to compare with. The later
// tests put a tokenizer on the matcher, so that words pass through a ring of a settable size, and
// cover tokens and matches that outgrow it, copies of a state, lifetimes and refused allocations.
struct StateHolder {
    fpat_state *s = init_fpat_state();
    ~StateHolder() { free_fpat_state(s); }
};

// Takes the matcher over and removes it with owner 0 at the end of the scope. A copied holder
// would remove it a second time, so holders are built in place.
struct MatcherHolder {
    fpat *m;
    explicit MatcherHolder(fpat *matcher) : m(matcher) {}
    ~MatcherHolder() { rm_fpat(m, 0); }
};

// Start and end are the offsets of the first and last byte, both inclusive: ab at the head of a
// text is 0 and 1.
occurrence current(const fpat_state *s)
{
    occurrence o{};
    get_match_fpat_state(&o.start, &o.end, &o.info, s);
    return o;
}

// Every occurrence the incremental matcher hands out, in order.
std::vector<occurrence> all_increments(fpat_state *s, fpat *m, const char *text)
{
    std::vector<occurrence> out;
    // Any value but 1 ends the loop, so a refused input and a finished one look alike here: the
    // list is just empty or shorter.
    for (int found = first_match_inc_fpat(s, m, text); found == 1; found = next_match_inc_fpat(s))
        out.push_back(current(s));
    return out;
}

std::vector<occurrence> whole_text(fpat *m, const char *text)
{
    dl_tab *occ = init_dl_tab(4);
    dl_tab *infos = init_dl_tab(4);
    const uint32_t n = match_string_fpat(occ, nullptr, infos, text, m, 0);
    std::vector<occurrence> out = fpat_match_test::occurrences(occ, infos, n);
    free_dl_tab(occ);
    free_dl_tab(infos);
    return out;
}

// A matcher made by the builders, compacted as stored matchers are.
fpat *built_matcher(const std::vector<std::string> &entries, int numbering)
{
    d_strings *list = init_d_strings(16);
    for (const std::string &e : entries)
        d_strings_add_str(list, e.c_str());
    fpat *m = build_from_multiple_str_fpat(static_cast<uint32_t>(entries.size()), list);
    rm_d_strings(list, 0);
    at_l13_at_dir_13_fpat(m, numbering);
    return m;
}

// The length is 1 + rng() % max_len, so a max_len of 4 gives 1 to 4 letters and never an empty
// word. Both max_len and the number of letters must be above 0, as each is a divisor.
std::string random_word(std::mt19937 &rng, size_t max_len, const char *letters)
{
    const size_t n_letters = strlen(letters);
    std::string w(1 + rng() % max_len, 'a');
    for (char &c : w)
        c = letters[rng() % n_letters];
    return w;
}

// Distinct entries: a trie keeps one information number per entry.
std::vector<std::string> random_entries(std::mt19937 &rng, size_t most, size_t max_len, const char *letters)
{
    std::vector<std::string> entries;
    // The count is drawn once, from 1 to most, and repeated words are dropped, so fewer entries
    // may come back than were drawn. The first word is always kept, which rules out an empty list.
    for (size_t k = 0, n = 1 + rng() % most; k < n; k++) {
        std::string e = random_word(rng, max_len, letters);
        if (std::find(entries.begin(), entries.end(), e) == entries.end())
            entries.push_back(e);
    }
    return entries;
}

class IncrementalForms : public ::testing::TestWithParam<form> {};
INSTANTIATE_TEST_SUITE_P(Forms, IncrementalForms, ::testing::Values(form::editable, form::direct, form::numbered),
                         [](const auto &info) { return std::string(fpat_match_test::form_name(info.param)); });

// Both entries end at byte 1 of the text. The shorter one, b at 1 to 1, comes out before ab at 0
// to 1, and that order is part of what is checked.
TEST_P(IncrementalForms, HandsOutTheOccurrencesOfMatchTypeZeroOneByOne)
{
    MatcherHolder h(fpat_match_test::matcher({"ab", "b"}, GetParam()));
    // Declared after the matcher holder, so it is destroyed first and the state is freed while its
    // matcher still exists.
    StateHolder st;
    ASSERT_EQ(first_match_inc_fpat(st.s, h.m, "ab"), 1);
    EXPECT_EQ(current(st.s), (occurrence{1, 1, fpat_match_test::info_of({"ab", "b"}, 1, GetParam())}));
    ASSERT_EQ(next_match_inc_fpat(st.s), 1);
    EXPECT_EQ(current(st.s), (occurrence{0, 1, fpat_match_test::info_of({"ab", "b"}, 0, GetParam())}));
    EXPECT_EQ(next_match_inc_fpat(st.s), 0);
    EXPECT_EQ(next_match_inc_fpat(st.s), 0);   // stays at the end
    int32_t info = -1;
    EXPECT_EQ(get_match_info_fpat_state(&info, 0, st.s), 1);
}

// The text xyxy starts the entry xyz twice without finishing it. Zeros alone would not prove that
// nothing was found, since a one-byte occurrence at offset 0 can read the same, so the return
// value is checked as well.
TEST_P(IncrementalForms, ATextWithoutOccurrenceLeavesTheClearedZeros)
{
    MatcherHolder h(fpat_match_test::matcher({"xyz"}, GetParam()));
    StateHolder st;
    ASSERT_EQ(first_match_inc_fpat(st.s, h.m, "ab"), 0);   // a used state first
    EXPECT_EQ(first_match_inc_fpat(st.s, h.m, "xyxy"), 0);
    EXPECT_EQ(current(st.s), (occurrence{0, 0, 0}));
}

// The property: over random entries and texts, the incremental matcher gives what the
// whole-text matcher gives with match type 0, in the same order.
TEST_P(IncrementalForms, AgreesWithWholeTextMatchingOnRandomTexts)
{
    std::mt19937 rng(20261218);
    for (int round = 0; round < 60; round++) {
        const std::vector<std::string> entries = random_entries(rng, 8, 4, "abc");
        MatcherHolder h(fpat_match_test::matcher(entries, GetParam()));
        // One state serves all five texts, so each first_match_inc_fpat has to drop what the text
        // before left behind.
        StateHolder st;
        for (int text = 0; text < 5; text++) {
            const std::string t = random_word(rng, 40, "abcd");
            SCOPED_TRACE(t);
            EXPECT_EQ(all_increments(st.s, h.m, t.c_str()), whole_text(h.m, t.c_str()));
        }
    }
}

TEST(FpatIncremental, AgreesWithWholeTextMatchingOverBuiltMatchers)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 30; round++) {
        const std::vector<std::string> entries = random_entries(rng, 8, 4, "abc");
        for (int numbering : {0, 1}) {
            MatcherHolder h(built_matcher(entries, numbering));
            StateHolder st;
            const std::string t = random_word(rng, 40, "abcd");
            SCOPED_TRACE(t);
            const std::vector<occurrence> want = whole_text(h.m, t.c_str());
            EXPECT_EQ(all_increments(st.s, h.m, t.c_str()), want);
            // The builders' matchers find what the matchers of the tests find.
            MatcherHolder reference(fpat_match_test::matcher(entries, numbering != 0 ? form::numbered : form::direct));
            std::vector<occurrence> got = whole_text(reference.m, t.c_str());
            if (numbering == 0)
                for (occurrence &o : got)
                    o.info = FSO_FINAL;   // string builds give every entry the type 5
            EXPECT_EQ(got, want);
        }
    }
}

// The text holds four occurrences: she at 1, he at 2, hers at 2 and his at 11. One is consumed
// before the copy, which leaves three for each state.
TEST(FpatIncremental, ACopyTakenBetweenOccurrencesGoesOnIndependently)
{
    MatcherHolder h(fpat_match_test::matcher({"he", "she", "his", "hers"}, form::direct));
    StateHolder a, b;
    ASSERT_EQ(first_match_inc_fpat(a.s, h.m, "ushers and his"), 1);
    ASSERT_EQ(copy_fpat_state(b.s, a.s), 1);
    std::vector<occurrence> from_a, from_b;
    // State a runs to its end before b moves at all, so a position shared between them would leave
    // b with nothing.
    while (next_match_inc_fpat(a.s) == 1)
        from_a.push_back(current(a.s));
    while (next_match_inc_fpat(b.s) == 1)
        from_b.push_back(current(b.s));
    EXPECT_EQ(from_a.size(), 3u);
    EXPECT_EQ(from_a, from_b);
}

// ---------------------------------------------------------------------------------------
// With a tokenizer: the word string in a ring

class IncrementalWords : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(register_qvltk_kinds(), 1); }

    // Entries are word strings with a slash before, between and after the words. The word class
    // says which text bytes make up a word.
    static fpat *word_matcher(const std::vector<std::string> &entries, form f = form::direct,
                              const char *word_class = "[a-z]")
    {
        fpat *m = fpat_match_test::matcher(entries, f);
        m->tokenizer = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize(word_class));
        return m;
    }
};

struct CallbackLog {
    std::vector<std::pair<uint32_t, uint32_t>> calls;
    static void record(uint32_t first, uint32_t second, void *data)
    {
        static_cast<CallbackLog *>(data)->calls.emplace_back(first, second);
    }
};

// In the word string /in/new/york/ the word york starts at 8, in the text at 7, and it is text
// offsets that are reported, without the slashes of the entry. Both entries end with york and the
// shorter comes first; the numbers 2 and 1 are their places in the list.
TEST_F(IncrementalWords, GivesTheTextOffsetsOfTheWordsMatched)
{
    MatcherHolder h(word_matcher({"/new/york/", "/york/"}));
    StateHolder st;
    EXPECT_EQ(all_increments(st.s, h.m, "in new york now"),
              (std::vector<occurrence>{{7, 10, 2}, {3, 10, 1}}));
}

TEST_F(IncrementalWords, AgreesWithWordMatchingOnRandomTexts)
{
    std::mt19937 rng(99);
    fpat_engine *engine = init_fpat_engine();
    dl_tab *words = init_dl_tab(4), *chars = init_dl_tab(4), *infos = init_dl_tab(4);
    for (int round = 0; round < 40; round++) {
        std::vector<std::string> entries;
        for (size_t k = 0, n = 1 + rng() % 5; k < n; k++) {
            std::string e = "/";
            for (size_t w = 0, nw = 1 + rng() % 2; w < nw; w++)
                e += random_word(rng, 2, "ab") + "/";
            if (std::find(entries.begin(), entries.end(), e) == entries.end())
                entries.push_back(e);
        }
        MatcherHolder h(word_matcher(entries, round % 2 == 0 ? form::direct : form::editable));
        std::string text;
        for (size_t w = 0, nw = rng() % 12; w < nw; w++)
            text += random_word(rng, 2, "ab") + (rng() % 3 == 0 ? ", " : " ");
        SCOPED_TRACE(text);
        const uint32_t n = match_word_string_fpat(words, chars, nullptr, infos, text.c_str(), 0, h.m, engine);
        StateHolder st;
        // The longest possible entry, such as /ab/ab/, takes 7 bytes, so a ring of 16 loses no
        // occurrence, while 11 words of two letters make 34 bytes and run through the ring more
        // than twice.
        set_ringbuffer_size_fpat_state(st.s, 16);
        EXPECT_EQ(all_increments(st.s, h.m, text.c_str()), fpat_match_test::occurrences(chars, infos, n));
    }
    free_dl_tab(words);
    free_dl_tab(chars);
    free_dl_tab(infos);
    rm_fpat_engine(engine, 0);
}

// The long token begins with ab, yet only the two separate words match. Offsets 3 and 22 are its
// first and last byte, and matching goes on behind it.
TEST_F(IncrementalWords, ATokenLongerThanTheRingIsReportedOnce)
{
    MatcherHolder h(word_matcher({"/ab/"}));
    StateHolder st;
    ASSERT_EQ(set_ringbuffer_size_fpat_state(st.s, 8), 1);
    CallbackLog log;
    set_oversize_token_callback_fpat_state(st.s, CallbackLog::record, &log);
    const char *text = "ab abcdefghijklmnopqrst ab";   // the long token: 20 bytes at 3..22
    EXPECT_EQ(all_increments(st.s, h.m, text), (std::vector<occurrence>{{0, 1, 1}, {24, 25, 1}}));
    EXPECT_EQ(log.calls, (std::vector<std::pair<uint32_t, uint32_t>>{{3, 22}}));
}

TEST_F(IncrementalWords, TheDefaultCallbacksWarnOnlyWhenWarningsAreOn)
{
    MatcherHolder h(word_matcher({"/ab/"}));
    StateHolder st;
    set_ringbuffer_size_fpat_state(st.s, 8);
    const char *text = "abcdefghijklmnopqrst";
    {
        qv_test::ErrorRecorder errors;
        set_warnings_fpat_state(st.s, 0);
        EXPECT_EQ(first_match_inc_fpat(st.s, h.m, text), 0);
        EXPECT_EQ(errors.count(), 0u);
    }
    qv_test::ErrorRecorder errors;
    set_warnings_fpat_state(st.s, 1);
    EXPECT_EQ(first_match_inc_fpat(st.s, h.m, text), 0);
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_EQ(errors.raised()[0].code, QV_ERR_WARNING);
    EXPECT_TRUE(errors.any_contains("Token too large for ring buffer [0-19]\n"));
}

// An entry longer than the ring reaches bytes that have left it: the match callback hears
// of it and the occurrence is lost rather than reported wrongly.
TEST_F(IncrementalWords, AnOccurrenceReachingPastTheRingIsReported)
{
    MatcherHolder h(word_matcher({"/aa/bb/cc/"}));
    StateHolder st;
    set_ringbuffer_size_fpat_state(st.s, 6);
    CallbackLog log;
    set_oversize_match_callback_fpat_state(st.s, CallbackLog::record, &log);
    EXPECT_EQ(all_increments(st.s, h.m, "aa bb cc"), std::vector<occurrence>{});
    ASSERT_FALSE(log.calls.empty());
    // These numbers do not count in the text, which has only 8 bytes; the entry with its slashes
    // takes 10, against a ring of 6.
    EXPECT_EQ(log.calls[0], (std::pair<uint32_t, uint32_t>{4, 10}));
    // The default callback reports it as a warning.
    qv_test::ErrorRecorder errors;
    // The default callback takes the state itself as its data, so a copied state has to be given
    // its own address there.
    set_oversize_match_callback_fpat_state(st.s, default_oversize_match_cb, st.s);
    EXPECT_EQ(first_match_inc_fpat(st.s, h.m, "aa bb cc"), 0);
    EXPECT_TRUE(errors.any_contains("Attempting to match an item larger than the ring buffer [4-10]\n"));
}

// A slash inside a word is " s" in the ring as in the whole-text word string, so the word
// a/b is never the phrase a b.
TEST_F(IncrementalWords, ASlashInsideAWordIsNoWordBoundary)
{
    // With the slash in the word class, a/b at 0 to 2 is one word and matches only the second
    // entry; a and b at 4 and 6 are two words and match only the first.
    MatcherHolder h(word_matcher({"/a/b/", "/a sb/"}, form::direct, "[a-z/]"));
    StateHolder st;
    EXPECT_EQ(all_increments(st.s, h.m, "a/b a b"), (std::vector<occurrence>{{0, 2, 2}, {4, 6, 1}}));
}

TEST_F(IncrementalWords, ASeparatorOfZeroWritesASlash)
{
    MatcherHolder h(word_matcher({"/ab/"}));
    // Set before the first call, which writes the ring. The word ab fills positions 1 and 2, so
    // its slashes stand at 0 and 3.
    h.m->separator = 0;
    StateHolder st;
    ASSERT_EQ(first_match_inc_fpat(st.s, h.m, "ab"), 1);
    EXPECT_EQ(get_buff_d_string(st.s->ring)[0], '/');
    EXPECT_EQ(get_buff_d_string(st.s->ring)[3], '/');
}

// The copy is taken after the a at 0, with /a/b/ still open: to find that phrase at 0 to 2 the
// copy needs the bytes already in the ring as well as the place in the text.
TEST_F(IncrementalWords, ACopyKeepsItsOwnTokenAndRing)
{
    MatcherHolder h(word_matcher({"/a/", "/a/b/"}));
    StateHolder a, b;
    set_ringbuffer_size_fpat_state(a.s, 32);
    ASSERT_EQ(first_match_inc_fpat(a.s, h.m, "a b x a b"), 1);
    ASSERT_EQ(copy_fpat_state(b.s, a.s), 1);
    EXPECT_EQ(b.s->ring_size, 32u);
    EXPECT_NE(b.s->token, a.s->token);
    std::vector<occurrence> from_a, from_b;
    while (next_match_inc_fpat(a.s) == 1)
        from_a.push_back(current(a.s));
    while (next_match_inc_fpat(b.s) == 1)
        from_b.push_back(current(b.s));
    EXPECT_EQ(from_a, (std::vector<occurrence>{{0, 2, 2}, {6, 6, 1}, {6, 8, 2}}));
    EXPECT_EQ(from_a, from_b);
}

// A copy made with the default callbacks reports through itself: the source may be freed
// first.
TEST_F(IncrementalWords, ACopyOutlivesItsSource)
{
    MatcherHolder h(word_matcher({"/zz/"}));
    fpat_state *source = init_fpat_state();
    set_ringbuffer_size_fpat_state(source, 8);
    ASSERT_EQ(first_match_inc_fpat(source, h.m, "zz abcdefghijklmnopqrst zz"), 1);
    StateHolder copy;
    ASSERT_EQ(copy_fpat_state(copy.s, source), 1);
    // Freed before the copy moves on, so a callback still bound to the source would read released
    // memory when the long token is reported.
    free_fpat_state(source);
    qv_test::ErrorRecorder errors;
    ASSERT_EQ(next_match_inc_fpat(copy.s), 1);
    EXPECT_EQ(current(copy.s), (occurrence{24, 25, 1}));
    EXPECT_TRUE(errors.any_contains("Token too large for ring buffer [3-22]\n"));
}

// Token and walkers go back at the end of an input: a state freed after its matcher
// touches nothing of it.
TEST_F(IncrementalWords, AStateMayOutliveAMatcherWhoseInputIsOver)
{
    fpat *m = word_matcher({"/ab/"}, form::editable);
    fpat_state *st = init_fpat_state();
    EXPECT_EQ(all_increments(st, m, "ab x ab"), (std::vector<occurrence>{{0, 1, 1}, {5, 6, 1}}));
    // all_increments ran to the end, so the token has gone back and the matcher can be removed
    // before the state.
    EXPECT_EQ(st->token, nullptr);
    rm_fpat(m, 0);
    EXPECT_EQ(next_match_inc_fpat(st), 0);
    EXPECT_EQ(current(st), (occurrence{5, 6, 1}));
    free_fpat_state(st);
}

// Refused allocations end an input early or refuse a state, never fault or leak.
TEST_F(IncrementalWords, RefusedAllocationsEndTheInputNeverAFault)
{
    MatcherHolder h(word_matcher({"/a/", "/a/b/"}, form::editable));
    const char *text = "a b a b x a";
    StateHolder whole;
    // The full answer, taken before allocations are refused: a at 0, 4 and 10, and a b at 0 to 2
    // and 4 to 6.
    const std::vector<occurrence> all = all_increments(whole.s, h.m, text);
    ASSERT_EQ(all.size(), 5u);
    bool completed = false;
    // Refuses the first allocation, then the second and so on, until a run makes fewer than nth
    // and nothing is refused. The bound of 60 only has to lie above the number one run makes.
    for (uint64_t nth = 1; nth < 60; nth++) {
        SCOPED_TRACE(nth);
        bool failed = false;
        std::vector<occurrence> got;
        {
            qv_test::FailNthAllocation failing(nth);
            if (fpat_state *st = init_fpat_state()) {
                got = all_increments(st, h.m, text);
                fpat_state *copy = init_fpat_state();
                if (copy != nullptr && first_match_inc_fpat(st, h.m, text) == 1)
                    copy_fpat_state(copy, st);
                free_fpat_state(copy);
                free_fpat_state(st);
            }
            failed = failing.failed();
        }
        EXPECT_LE(got.size(), all.size());
        if (!failed) {
            EXPECT_EQ(got, all);
            completed = true;
            break;
        }
    }
    EXPECT_TRUE(completed);
}

// A refusal gives 0 just like a text without occurrence. The word dictionary does have the entry
// ab that the text holds, so there the 0 comes from single_words.
TEST_F(IncrementalWords, UnionsAndWordDictionariesAreRefused)
{
    fpat *u = init_fpat();
    u->member_count = 1;
    MatcherHolder h(u);
    StateHolder st;
    EXPECT_EQ(first_match_inc_fpat(st.s, u, "ab"), 0);
    fpat *w = word_matcher({"/ab/"});
    w->single_words = 1;
    MatcherHolder hw(w);
    EXPECT_EQ(first_match_inc_fpat(st.s, w, "ab"), 0);
}

}  // namespace
