/*
 * Exercises the suggestion search from its input side to its public entry points. A word is first
 * turned into a small automaton of case variants, each phase then searches the dictionary
 * automaton with its own edit costs, and the results are laid out in caller-owned text, offset and
 * cost buffers. Most tests drive the internal functions with a search_fixture, which supplies the
 * speller, the word state and the engine; the last two use a complete speller and its own scratch
 * state. Failure tests check that a refused or failed run returns 0 suggestions and does not
 * repeat answers from an earlier word.
 */
#include <cstdio>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/repr/at_lt12.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/accent_char.h"
#include "zedaziz/speller/speller_suggest.h"
#include "zedaziz/tests/speller_search_support.h"
#include "zedaziz/tests/speller_test_support.h"

using namespace speller_search_test;

namespace {

using transition = std::tuple<uint32_t, unsigned char, float, uint32_t>;

// With replacement as the only edit, a three-letter input can reach only the three-letter words,
// which is why the tests below expect cat, bat and rat but not cart or tact.
const std::vector<dictionary_word> words = {{"cat", ""}, {"bat", ""}, {"cart", ""}, {"rat", ""}, {"tact", ""}};

// E with its accented capital É (ISO-8859-1).
accentuated_char *e_accents()
{
    FILE *in = qv_test::stream_of(std::string("Ee \xc9\xe9\n\n"));
    accentuated_char *t = read_from_alphabet_file(in);
    fclose(in);
    return t;
}

// The caller's buffers of one run and the words laid out in them.
struct flat_reply {
    d_string *text = init_d_string(100);
    dl_tab *offsets = init_dl_tab(10);
    df_tab *costs = init_df_tab(10);
    flat_reply() = default;
    flat_reply(const flat_reply &) = delete;
    flat_reply &operator=(const flat_reply &) = delete;
    ~flat_reply()
    {
        free_df_tab(costs);
        free_dl_tab(offsets);
        free_d_string(text);
    }

    // Cuts n words out of the text by their offsets. Word i runs from offset i to offset i + 1, so
    // n words need n + 1 offsets. The range includes the separator or the final NUL, which is
    // stripped: for "cat|bat" the offsets 0, 4 and 8 give "cat|" and then "cat".
    std::vector<std::string> words(uint32_t n) const
    {
        std::vector<std::string> out;
        const char *buffer = get_buff_d_string(text);
        for (uint32_t i = 0; i < n; i++) {
            const auto from = static_cast<size_t>(get_at_dl_tab(offsets, i));
            const auto to = static_cast<size_t>(get_at_dl_tab(offsets, i + 1));
            std::string w(buffer + from, to - from);
            while (!w.empty() && (w.back() == '|' || w.back() == 0))
                w.pop_back();
            out.push_back(w);
        }
        return out;
    }
};

}  // namespace

TEST(SpellerSuggest, CaseHypothesesFollowTheWordsCase)
{
    accentuated_char *accents = e_accents();
    ASSERT_NE(accents, nullptr);
    // u and f are written into the phase below. a is not set by this test; it is the cost expected
    // for reading é as a plain e.
    const float u = 0.5f, f = 0.3f, a = 0.03f;
    struct row {
        const char *word;
        bool with_table;
        // Compared as a set, so the order in which the transitions are listed here does not
        // matter.
        std::vector<transition> extra;   // besides the word as written, at cost 0
        int all_capitals, first_capital, ends_with_stop;
        int accented_capitals = 0;
    };
    // In "CAT" the word as written uses states 0 to 3 and state 4 is added for the lowered first
    // letter. Reading c to state 4 costs u, and a and t then cost nothing, so "cat" costs u in
    // total. "Cat" takes C to state 1 for free and pays u on the a. Lowering is thus paid once per
    // word, not once per letter.
    const std::vector<row> rows = {
        {"A", false, {{0, 'a', u, 1}}, 1, 0, 0},
        {"cat", false, {{0, 'C', f, 1}, {1, 'A', 0, 2}, {2, 'T', 0, 3}}, 0, 0, 0},
        {"c4t", false, {}, 0, 0, 0},
        {"CAT", false, {{0, 'c', u, 4}, {4, 'a', 0, 2}, {1, 'a', u, 2}, {4, 'A', 0, 2}, {2, 't', 0, 3}}, 1, 0, 0},
        {"McD", false, {{0, 'm', 0, 1}, {2, 'd', 0, 3}}, 0, 1, 0},
        {"cat.", false, {}, 0, 0, 1},
        {"E", true, {{0, 'e', u, 1}}, 1, 0, 0},
        {"EE", true, {{0, 'e', u, 3}, {3, 'e', 0, 2}, {1, 'e', u, 2}}, 1, 0, 0},
        {"\xe9", true, {{0, 'e', a, 1}, {0, 0xc9, f, 1}}, 0, 0, 0},
        // The lower-case path n + 1 ... 2n - 1 and, from the third letter, lowering in place.
        {"EEE", true, {{0, 'e', u, 4}, {4, 'e', 0, 5}, {5, 'e', 0, 3}, {2, 'e', 0, 3}, {1, 'e', u, 5}}, 1, 0, 0},
        {"\xc9" "E", true, {{0, 0xe9, u, 3}, {3, 'e', 0, 2}, {1, 'e', u, 2}}, 1, 0, 0, 1},
        {"\xc9t", true, {{0, 0xe9, 0, 1}}, 0, 1, 0, 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.word);
        // A new fixture for each row, so no transitions or flags remain from the word before.
        search_fixture fx;
        speller_phase *ph = fx.phase();
        ph->upper_to_lower_cost = u;
        ph->first_letter_to_upper_weight = f;
        fx.sp.accents = r.with_table ? accents : nullptr;
        ASSERT_EQ(make_case_hypothesis(fx.state, r.word, &fx.sp, ph), 1);
        std::set<transition> expected(r.extra.begin(), r.extra.end());
        const std::string w = r.word;
        // The word as written is expected in every row: byte i leads from state i to state i + 1
        // at cost 0.
        for (uint32_t i = 0; i < w.size(); i++)
            expected.emplace(i, static_cast<unsigned char>(w[i]), 0.0f, i + 1);
        // The state and the search engine must share one input automaton, or the search would read
        // something other than what was just built.
        EXPECT_EQ(fx.state->input, fx.engine->input);
        EXPECT_EQ(input_transitions(fx.state->input), expected);
        EXPECT_EQ(fx.state->all_capitals, r.all_capitals);
        EXPECT_EQ(fx.state->first_capital, r.first_capital);
        EXPECT_EQ(fx.state->ends_with_stop, r.ends_with_stop);
        EXPECT_EQ(fx.state->accented_capitals, r.accented_capitals);
        fso *in = fx.state->input;
        // The state after the last byte is accepting. The one before it is accepting only when the
        // word ends with a stop: for "cat." both state 4 and state 3 accept, so the word can also
        // be matched without its dot.
        EXPECT_NE(in->slots.stateType(in, static_cast<uint32_t>(w.size())), 0);
        EXPECT_EQ(in->slots.stateType(in, static_cast<uint32_t>(w.size() - 1)) != 0, r.ends_with_stop == 1);
    }
    // Freed only after the loop, because the spellers of the rows borrow the table.
    rm_accentuated_char(accents, 0);
}

TEST(SpellerSuggest, AFallbackPhaseRunsOnlyWhileNothingWasFound)
{
    struct row {
        const char *word;
        int mandatory;
        bool with_costs;
        std::vector<std::string> expected;
    };
    // "cat" is found by phase 0 alone, "cbt" is not, so the two words separate the case where the
    // second phase is needed from the case where it is not. The second phase adds replacement at
    // cost 1.
    const std::vector<row> rows = {
        {"cat", 0, false, {"cat"}},                       // found by phase 0: the fallback stays out
        {"cat", 1, false, {"cat", "bat", "rat"}},         // a mandatory phase runs anyway
        {"cbt", 0, false, {"cat", "bat", "rat"}},              // nothing found: the fallback runs
        {"cat", 0, true, {"cat", "bat", "rat"}},          // the run with costs runs every phase
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.word) + " mandatory " + std::to_string(r.mandatory) + (r.with_costs ? " costs" : ""));
        search_fixture fx;
        fx.dictionary = make_dictionary(words);
        fx.sp.search_fso = fx.dictionary;
        fx.phase(0);
        speller_phase *second = fx.phase(1);
        second->mandatory = r.mandatory;
        second->do_replacement = 1;
        second->replace_cost = 1.0f;
        flat_reply out;
        const uint32_t n =
            r.with_costs
                ? internal_suggest_correction_with_cost_speller(out.text, out.offsets, out.costs, '|', r.word, &fx.sp,
                                                                nullptr, nullptr, fx.state)
                : internal_suggest_correction_speller(out.text, out.offsets, '|', r.word, &fx.sp, nullptr, nullptr,
                                                      fx.state);
        const std::vector<std::string> got = out.words(n);
        // Compared as sets because the order of equally priced words is not part of this test.
        EXPECT_EQ(std::set<std::string>(got.begin(), got.end()),
                  std::set<std::string>(r.expected.begin(), r.expected.end()));
        // With costs, the exact match must come first and carry exactly the zero-cost constant.
        if (r.with_costs && n > 0) {
            EXPECT_EQ(got[0], "cat");
            ASSERT_NE(get_at_df_tab(out.costs, 0), nullptr);
            EXPECT_EQ(*get_at_df_tab(out.costs, 0), SPELLER_ZERO_COST);
        }
    }
}

TEST(SpellerSuggest, BothRunsMakeRoomInTheQueueForTheirLargestPhase)
{
    for (const bool with_costs : {false, true}) {
        SCOPED_TRACE(with_costs ? "costs" : "plain");
        search_fixture fx;
        fx.dictionary = make_dictionary(words);
        fx.sp.search_fso = fx.dictionary;
        speller_phase *phase = fx.phase(0);
        phase->maxstates = 30000;   // above the queue's first room
        // Guards the premise: if the queue already had this much room, the check after the run
        // would prove nothing.
        ASSERT_LT(fx.state->engine->queue.capacity, 30000u);
        flat_reply out;
        if (with_costs)
            internal_suggest_correction_with_cost_speller(out.text, out.offsets, out.costs, '|', "cbt", &fx.sp, nullptr,
                                                          nullptr, fx.state);
        else
            internal_suggest_correction_speller(out.text, out.offsets, '|', "cbt", &fx.sp, nullptr, nullptr, fx.state);
        EXPECT_GE(fx.state->engine->queue.capacity, 30000u);
    }
}

// A damaged or careless phase may ask for any number of states; the queue grows no further
// than the exploration can hold, and the run still finds the same suggestions.
TEST(SpellerSuggest, AHugeMaxstatesSizesTheQueueByTheExploration)
{
    search_fixture fx;
    fx.dictionary = make_dictionary(words);
    fx.sp.search_fso = fx.dictionary;
    speller_phase *phase = fx.phase(0);
    phase->do_replacement = 1;
    phase->replace_cost = 1.0f;
    flat_reply usual;
    // A run with the fixture's own limit gives the reference answer for the run with the huge one.
    const uint32_t n = internal_suggest_correction_speller(usual.text, usual.offsets, '|', "cbt", &fx.sp, nullptr,
                                                           nullptr, fx.state);
    ASSERT_GT(n, 0u);
    phase->maxstates = INT32_MAX;
    flat_reply huge;
    EXPECT_EQ(internal_suggest_correction_speller(huge.text, huge.offsets, '|', "cbt", &fx.sp, nullptr, nullptr,
                                                  fx.state),
              n);
    // The capacity follows the exploration's own state limit, not the requested INT32_MAX.
    EXPECT_LE(fx.state->engine->queue.capacity, AT_LT12_MAX_STATES);
    EXPECT_EQ(huge.words(n), usual.words(n));
}

TEST(SpellerSuggest, APhaseWithoutASlotOrAnAutomatonFindsNothing)
{
    search_fixture fx;
    fx.phase(0);
    // Starts at a non-zero value to show that the call resets the count even when it finds
    // nothing.
    uint32_t states = 7;
    // Only slot 0 was filled, so slot 3 has no phase to run.
    EXPECT_EQ(phase_suggestion(fx.state, "cat", 3, &fx.sp, nullptr, &states, nullptr), 0u);
    EXPECT_EQ(states, 0u);
    EXPECT_EQ(phase_suggestion(fx.state, "cat", 0, &fx.sp, nullptr, &states, nullptr), 0u);   // no search_fso
    // One byte over the longest accepted input word is refused.
    const std::string longest(SPELLER_MAX_INPUT_WORD + 1, 'a');
    EXPECT_EQ(make_case_hypothesis(fx.state, longest.c_str(), &fx.sp, fx.phase(0)), 0);
}

// A global because the hook is a plain function and has no argument through which a test could
// pass its own storage.
std::string filtered_word;   // the word the filter hook was last given
int record_filtered_word(const speller_phase *, const char *word, const char *)
{
    filtered_word = word;
    // Accepts the word: the "cat" run below still returns its one suggestion.
    return 1;
}

TEST(SpellerSuggest, AWordTheStateCannotHoldGivesNothingRatherThanTheLastWordsAnswers)
{
    // Long enough that the state has to allocate for its copy, after the short "cat" before it. It
    // is also in the dictionary, so an empty answer cannot be put down to an unknown word.
    const std::string longest(300, 'x');
    search_fixture fx;
    fx.dictionary = make_dictionary({{"cat", ""}, {longest, ""}});
    fx.sp.search_fso = fx.dictionary;
    fx.phase(0)->filter_hook = record_filtered_word;
    flat_reply out;
    // A successful run first, so the state holds an earlier word whose answers could wrongly come
    // back.
    ASSERT_EQ(internal_suggest_correction_speller(out.text, out.offsets, '|', "cat", &fx.sp, nullptr, nullptr,
                                                  fx.state),
              1u);
    EXPECT_EQ(filtered_word, "cat");
    for (bool with_costs : {false, true}) {
        SCOPED_TRACE(with_costs ? "with costs" : "plain");
        filtered_word.clear();
        uint32_t n = 0;
        {
            // Lives only in this block, so the failure is confined to the run and the checks after
            // it allocate normally. The ASSERT on failed() shows that the failure really took
            // place.
            qv_test::FailNthAllocation failing(1);   // the state's copy of the word
            n = with_costs ? internal_suggest_correction_with_cost_speller(out.text, out.offsets, out.costs, '|',
                                                                          longest.c_str(), &fx.sp, nullptr, nullptr,
                                                                          fx.state)
                           : internal_suggest_correction_speller(out.text, out.offsets, '|', longest.c_str(), &fx.sp,
                                                                 nullptr, nullptr, fx.state);
            ASSERT_TRUE(failing.failed());
        }
        EXPECT_EQ(n, 0u);
        // The hook was not called at all, neither for the long word nor again for the stale "cat".
        EXPECT_EQ(filtered_word, "");
    }
    EXPECT_EQ(make_case_hypothesis(fx.state, "cat", &fx.sp, nullptr), 0);
}

TEST(SpellerSuggest, ShowPhaseWritesThePhaseListsToTheTraceStreamOnly)
{
    search_fixture fx;
    fx.dictionary = make_dictionary(words);
    fx.sp.search_fso = fx.dictionary;
    fx.phase(0);
    FILE *trace = tmpfile();
    set_speller_trace_stream(trace);
    // show_phase and the trace stream are process-wide. Both are put back before the trace file is
    // closed, otherwise later tests would write to a closed stream.
    show_phase = 1;
    flat_reply out;
    EXPECT_EQ(
        internal_suggest_correction_speller(out.text, out.offsets, '|', "cat", &fx.sp, nullptr, nullptr, fx.state),
        1u);
    show_phase = 0;
    set_speller_trace_stream(nullptr);
    // After writing, the position equals the number of bytes written, so it has to be taken before
    // the rewind.
    const long length = ftell(trace);
    std::string written(static_cast<size_t>(length), '\0');
    rewind(trace);
    ASSERT_EQ(fread(written.data(), 1, written.size(), trace), written.size());
    EXPECT_NE(written.find("Suggestions for phase 0 (unordered):\n"), std::string::npos);
    EXPECT_NE(written.find(" States.\n"), std::string::npos);
    fclose(trace);
}

TEST(SpellerSuggest, ARunBorrowsTheSpellersScratchAndIsRefusedWhileItIsLent)
{
    speller *sp = new_speller();
    ASSERT_NE(sp, nullptr);
    // Ownership passes to the speller, so rm_speller at the end frees the dictionary and it must
    // not be freed here as well.
    sp->search_fso = make_dictionary(words);   // the speller's now
    sp->initial_state = 0;
    speller_phase *ph = init_speller_phase();
    ph->do_identity = 1;
    ph->do_replacement = 1;
    ph->replace_cost = 1.0f;
    ph->threshold = 100.0f;
    ASSERT_EQ(set_phase_speller(sp, ph, 0), 1);
    flat_reply out;
    // The dictionary is all lower case. The capital C is lowered for the search, and the capital
    // is then restored on each result.
    const uint32_t n = suggest_correction_speller(out.text, out.offsets, '|', "Cbt", sp, nullptr, nullptr);
    const std::vector<std::string> got = out.words(n);
    EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), (std::set<std::string>{"Cat", "Bat", "Rat"}));
    EXPECT_EQ(suggest_correction_with_cost_speller(out.text, out.offsets, out.costs, '|', "bat", sp, nullptr, nullptr),
              3u);
    ASSERT_NE(out.costs->values, nullptr);
    EXPECT_EQ(out.costs->values[0], SPELLER_ZERO_COST);   // the word itself first

    // Taking the word state lends out the speller's only scratch. Until it is released, a run
    // returns 0 and reports an error instead of overwriting the borrowed state.
    speller_word_state *lent = get_speller_word_state(sp);
    ASSERT_NE(lent, nullptr);
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(suggest_correction_speller(out.text, out.offsets, '|', "cat", sp, nullptr, nullptr), 0u);
        EXPECT_EQ(errors.last(), "The speller cannot recognize several word simultenously.");
    }
    release_speller_word_state(sp);
    // The same call that was refused above works again, so the refusal left nothing behind.
    EXPECT_EQ(suggest_correction_speller(out.text, out.offsets, '|', "cat", sp, nullptr, nullptr), 3u);
    rm_speller(sp, 0);
}

TEST(SpellerSuggest, ATinySpellerCorrectsTyposCaseAndSoundAlike)
{
    speller *sp = speller_test::make_tiny_speller(false);
    ASSERT_NE(sp, nullptr);
    // Phase 0 handles typing errors. A transposition costs 0.5, against 1.0 for each other edit,
    // so teh reaches the by one swap at 0.5 where two replacements would cost 2.0.
    speller_phase *edits = init_speller_phase();
    edits->do_identity = edits->do_replacement = edits->do_insertion = edits->do_deletion = 1;
    edits->do_transposition = 1;
    edits->replace_cost = edits->insert_cost = edits->delete_cost = 1.0f;
    edits->transpose_cost = 0.5f;
    edits->first_letter_to_upper_weight = 0.1f;
    edits->upper_to_lower_cost = 0.1f;
    edits->threshold = 2.0f;
    ASSERT_EQ(set_phase_speller(sp, edits, 0), 1);
    // Phase 1 matches by sound, using only identity and phonetics.
    speller_phase *sounds = init_speller_phase();
    sounds->do_identity = sounds->do_phonetics = 1;
    sounds->identity_spell_cost = 0.2f;
    sounds->identity_phon_cost = 0.4f;
    sounds->threshold = 2.0f;
    ASSERT_EQ(set_phase_speller(sp, sounds, 1), 1);
    // One set of buffers serves all rows, so each run also has to replace the previous word's
    // results.
    flat_reply out;
    struct {
        const char *word;
        const char *first;
        // The last row repeats "teh" with the flag set, which must not change the best answer.
        uint32_t germanic;
    } cases[] = {
        {"teh", "the", 0}, {"Kiten", "Kitten", 0}, {"ZOO", "ZOO", 0}, {"cehck", "check", 0}, {"teh", "the", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.word);
        // Set on every row, since the speller is shared and would keep the value of the row
        // before.
        sp->germanic = c.germanic;
        const uint32_t n = suggest_correction_speller(out.text, out.offsets, '|', c.word, sp, nullptr, nullptr);
        const std::vector<std::string> got = out.words(n);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got[0], c.first);
    }
    rm_speller(sp, 0);
}
