// Tests of the pattern automata: a grammar compiled into its network and automaton, the
// bracket tables of a network, the normaliser's recogniser respelled over the token stream,
// and the union of a level's automata with its run tables, matched through the matcher.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "qvfs/algo/fso_model.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/mul_dir_4.h"
#include "qvltk/rtn.h"
#include "qvltk/tests/rtn_test_support.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/tests/tx_call_test_support.h"
#include "qvtcat/tests/normalizer_sample.h"
#include "qvtcat/tests/tx_match_test_support.h"
#include "qvtcat/tests/tx_test_support.h"
#include "qvtcat/tx/tx_automata.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtcat/tx/tx_match.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"

namespace {

// Checks how pattern automata are built, respelled and joined by comparing them with small tries
// made from label lists. words_automaton and Alph supply the inputs, and typed_words reads an
// acyclic automaton back as text, so that many expectations are plain sets of words. Level runs
// the union and decodes a final state in two hops: the state's type indexes starts, and the cell
// there tells where its run of pattern indexes begins in runs. Alphabets are shared by use count,
// so a test declares its Alph before the automata over it.
alph_o *dictionary_alphabet(const std::vector<std::string> &texts = {})
{
    hash_string *names = init_hash_string(64, 1);
    set_id_mapping_hash_string(names);
    alph_o *a = hash_string_to_alph_o(names);
    a->type = ALPH_DICTIONARY;
    // Letters are numbered in order of insertion: {"##", "to"} gives 0 and 1, which the marker
    // test below asserts.
    for (const std::string &t : texts)
        inAddString_alph_o(a, t.c_str());
    // No use is counted yet; the holder, Alph or the grammar fixture, adds the first one.
    return a;
}

// The test's own use of an alphabet, given back after the automata declared later.
struct Alph {
    alph_o *a;
    explicit Alph(const std::vector<std::string> &texts = {}) : a(dictionary_alphabet(texts)) { add_count_alph_o(a); }
    ~Alph() { rm_alph_o(a, 0); }
    // A copy would give the same use back twice.
    Alph(const Alph &) = delete;
    Alph &operator=(const Alph &) = delete;
};

// Lets a unique_ptr release an automaton through the library. Tests pass get() to the union and
// the bracket tables, so the pointer keeps ownership.
struct FsoDeleter {
    void operator()(fso *f) const { rm_fsobject(f); }
};
using FsoPtr = std::unique_ptr<fso, FsoDeleter>;

// A one-band automaton over alph whose words are the label lists, built as a trie from
// state 0; each word's end is final with type 5 (a word may be the prefix of another).
FsoPtr words_automaton(alph_o *alph, const std::vector<std::vector<std::string>> &words)
{
    alph_o *bands[] = {alph};
    fso *f = init_fso_from_model(1, bands, 1);
    addState_fsobject(f);
    // Arrival state by (state, letter), so words with a common beginning share its path: "new
    // york" and "new jersey" part only after "new".
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> next;
    for (const auto &word : words) {
        uint32_t s = 0;
        for (const std::string &label : word) {
            // Labels the alphabet lacks are added here, which is why tests can look them up once
            // the automaton is built.
            const uint32_t letter = inAddString_alph_o(alph, label.c_str());
            // The 0 is a placeholder. A fresh entry gets its new state at once, and a known one is
            // followed without adding a second transition.
            auto [it, fresh] = next.try_emplace({s, letter}, 0);
            if (fresh) {
                it->second = addState_fsobject(f);
                addTrans_fsobject(f, s, &letter, it->second);
            }
            s = it->second;
        }
        // Marked only after the last label, so inner states stay non-final unless another word
        // ends there.
        setStateType_fsobject(f, s, FSO_FINAL);
    }
    // The slot is optional, so it is called only where the representation has it.
    if (f->slots.orderTrans != nullptr)
        f->slots.orderTrans(f);
    return FsoPtr(f);
}

// Accepted words of an acyclic automaton with their final types.
std::map<std::string, int32_t> typed_words(fso *f)
{
    std::map<std::string, int32_t> out;
    // Stack of states still to visit, each with the labels read on the way. Nothing records
    // visited states, so a cycle would never end.
    std::vector<std::pair<uint32_t, std::string>> todo{{0, ""}};
    alph_o *a = getAlph_fsobject(f, 0);
    while (!todo.empty()) {
        // The pair is copied, not referenced, because pop_back destroys the element.
        auto [s, prefix] = todo.back();
        todo.pop_back();
        // Type 0 means the state is not final.
        if (f->slots.stateType(f, s) != 0)
            out[prefix] = f->slots.stateType(f, s);
        fso_trans_iterator it(f);
        for (void *t = it.first(s); t != nullptr; t = it.next()) {
            const std::string label = rtn_test::text_of(a, f->slots.labelX(f, t, 0));
            todo.emplace_back(f->slots.arrStateX(f, t), prefix.empty() ? label : prefix + " " + label);
        }
    }
    return out;
}

// The level union with its tables; runs as lists of indexes per final type.
struct Level {
    // Pattern indexes in runs, each run closed by END, and in starts the first cell of the run for
    // each final type. With runs {0, END} and starts {0, 0}, final type 1 begins at cell 0 and
    // lists pattern 0.
    dl_tab *runs = init_dl_tab(4);
    dl_tab *starts = init_dl_tab(4);
    uint32_t runs_length = 0;
    uint32_t starts_length = 0;
    // Stays null when there was no automaton to unite, so tests check it before calling ending.
    fso *automaton = nullptr;

    // The tables exist by now, as member initialisers run before the body. Indexes in the runs are
    // positions in automata, null slots included.
    explicit Level(const std::vector<fso *> &automata)
    {
        automaton = combine_match_fso(runs, &runs_length, starts, &starts_length, automata.data(),
                                      static_cast<uint32_t>(automata.size()));
    }
    ~Level()
    {
        // Can be null here, after a union of nothing or once a test has moved the automaton into a
        // pattern record.
        rm_fsobject(automaton);
        free_dl_tab(runs);
        free_dl_tab(starts);
    }
    Level(const Level &) = delete;
    Level &operator=(const Level &) = delete;

    // The cast holds only for an automaton of type FSO_MUL_DIR_4, which the first union test
    // checks.
    const mul_dir_4 *direct() const { return static_cast<const mul_dir_4 *>(automaton->surface); }
    std::vector<int32_t> run_table() const { return tx_call_test::values(runs, runs_length); }
    std::vector<int32_t> start_table() const { return tx_call_test::values(starts, starts_length); }

    // The patterns ending after the labels, read from the final type and the run tables;
    // empty when the word ends no pattern or leaves the automaton.
    std::vector<int32_t> ending(alph_o *alph, const std::vector<std::string> &labels) const
    {
        std::vector<uint32_t> word;
        for (const std::string &l : labels)
            word.push_back(inString_alph_o(alph, l.c_str(), nullptr));
        // The walk yields the base of the state reached, not a state number, and QV_NONE when the
        // labels lead nowhere.
        const uint32_t base = walk_mul_dir_4(direct(), 0, word.data(), static_cast<uint32_t>(word.size()));
        if (base == QV_NONE)
            return {};
        const int32_t type = state_type_mul_dir_4(direct(), base);
        // Type 0 is a non-final state, and entry 0 of starts is a filler that belongs to no run.
        // The upper bound keeps the lookup inside the table.
        if (type <= 0 || static_cast<uint32_t>(type) >= starts_length)
            return {};
        std::vector<int32_t> out;
        // Ends at END, with runs_length as a second bound in case a run were left open.
        for (uint32_t k = static_cast<uint32_t>(get_at_dl_tab(starts, static_cast<uint32_t>(type)));
             k < runs_length && get_at_dl_tab(runs, k) != static_cast<int32_t>(TX_LIST_END); k++)
            out.push_back(get_at_dl_tab(runs, k));
        return out;
    }
};

// The terminator as dl_tab cells give it, in int32_t; converted back to uint32_t it is TX_LIST_END
// again.
constexpr int32_t END = static_cast<int32_t>(TX_LIST_END);

// ---------------------------------------------------------------- level union

TEST(TxAutomataLevel, SharedWordsListBothIndexesAndOthersTheirOwn)
{
    Alph a_held({"##", "new", "york", "jersey"});
    alph_o *a = a_held.a;
    // "## new ## york" ends in both automata, "## new ## jersey" in the first only and "## york"
    // in the second only, which makes three distinct sets.
    FsoPtr f0 = words_automaton(a, {{"##", "new", "##", "york"}, {"##", "new", "##", "jersey"}});
    FsoPtr f1 = words_automaton(a, {{"##", "new", "##", "york"}, {"##", "york"}});
    Level level({f0.get(), f1.get()});
    ASSERT_NE(level.automaton, nullptr);
    EXPECT_EQ(level.automaton->type, FSO_MUL_DIR_4);
    EXPECT_EQ(level.ending(a, {"##", "new", "##", "york"}), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(level.ending(a, {"##", "new", "##", "jersey"}), (std::vector<int32_t>{0}));
    EXPECT_EQ(level.ending(a, {"##", "york"}), (std::vector<int32_t>{1}));
    EXPECT_EQ(level.ending(a, {"##", "new"}), (std::vector<int32_t>{}));
    // One run per distinct set, each ended; entry 0 of the start table is 0.
    std::multiset<std::vector<int32_t>> runs;
    const std::vector<int32_t> table = level.run_table(), starts = level.start_table();
    // Three sets plus the filler for type 0.
    ASSERT_EQ(starts.size(), 4u);
    EXPECT_EQ(starts[0], 0);
    for (size_t t = 1; t < starts.size(); t++) {
        std::vector<int32_t> run;
        for (size_t k = static_cast<size_t>(starts[t]); k < table.size() && table[k] != END; k++)
            run.push_back(table[k]);
        runs.insert(run);
    }
    // The order in which sets get their types is left open, hence a multiset; a run stored twice
    // would still show.
    EXPECT_EQ(runs, (std::multiset<std::vector<int32_t>>{{0}, {1}, {0, 1}}));
    // One index for {0}, one for {1}, two for {0, 1}, and three terminators.
    EXPECT_EQ(table.size(), 7u);
    EXPECT_EQ(table.back(), END);
}

TEST(TxAutomataLevel, OneAutomatonGivesOneRunPerDistinctFinalSet)
{
    Alph a_held;
    alph_o *a = a_held.a;
    FsoPtr f0 = words_automaton(a, {{"a"}, {"b", "c"}, {"d", "e", "f"}});
    Level level({f0.get()});
    ASSERT_NE(level.automaton, nullptr);
    // Three final states share the set {0}, so they share type 1 and its single run. The first 0
    // in the start table is the filler, the second the start of that run.
    EXPECT_EQ(level.run_table(), (std::vector<int32_t>{0, END}));
    EXPECT_EQ(level.start_table(), (std::vector<int32_t>{0, 0}));
    for (const auto &word : std::vector<std::vector<std::string>>{{"a"}, {"b", "c"}, {"d", "e", "f"}})
        EXPECT_EQ(level.ending(a, word), (std::vector<int32_t>{0}));
}

TEST(TxAutomataLevel, AbsentAutomataKeepTheOthersIndexes)
{
    Alph a_held;
    alph_o *a = a_held.a;
    FsoPtr f1 = words_automaton(a, {{"x"}});
    FsoPtr f3 = words_automaton(a, {{"x"}, {"y"}});
    // Null slots keep their number, so the two automata given report 1 and 3 rather than 0 and 1.
    Level level({nullptr, f1.get(), nullptr, f3.get()});
    ASSERT_NE(level.automaton, nullptr);
    EXPECT_EQ(level.ending(a, {"x"}), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(level.ending(a, {"y"}), (std::vector<int32_t>{3}));

    // With nothing to unite there is no automaton, and the start table lacks even its filler
    // entry.
    Level none({nullptr, nullptr});
    EXPECT_EQ(none.automaton, nullptr);
    EXPECT_EQ(none.runs_length, 0u);
    EXPECT_EQ(none.starts_length, 0u);
}

// A final state whose word may go on over letters 0 and 1 (the letters a marker would get
// if markers were numbered by pattern index) keeps those transitions and the right sets.
TEST(TxAutomataLevel, MarkersNeverShadowRealLettersOfLongerMatches)
{
    Alph a_held({"##", "to"});
    alph_o *a = a_held.a;
    ASSERT_EQ(inString_alph_o(a, "##", nullptr), 0u);
    ASSERT_EQ(inString_alph_o(a, "to", nullptr), 1u);
    FsoPtr f0 = words_automaton(a, {{"go"}, {"go", "##"}, {"go", "##", "to"}});
    FsoPtr f1 = words_automaton(a, {{"go"}, {"go", "to"}});
    Level level({f0.get(), f1.get()});
    ASSERT_NE(level.automaton, nullptr);
    EXPECT_EQ(level.ending(a, {"go"}), (std::vector<int32_t>{0, 1}));
    // After the common "go" the sets part again: "##" goes on only in automaton 0 and "to" only in
    // automaton 1.
    EXPECT_EQ(level.ending(a, {"go", "##"}), (std::vector<int32_t>{0}));
    EXPECT_EQ(level.ending(a, {"go", "##", "to"}), (std::vector<int32_t>{0}));
    EXPECT_EQ(level.ending(a, {"go", "to"}), (std::vector<int32_t>{1}));
}

TEST(TxAutomataLevel, AutomataOverOtherAlphabetsAreBroughtOntoTheFirst)
{
    Alph a_held({"one", "two"});
    alph_o *a = a_held.a;
    // The two alphabets number differently: letter 0 is "one" in a but "three" in b. Joined by raw
    // letter numbers, "three" would be taken for "one".
    Alph b_held({"three", "two"});
    alph_o *b = b_held.a;
    FsoPtr f0 = words_automaton(a, {{"one", "two"}});
    FsoPtr f1 = words_automaton(b, {{"three"}, {"one", "two"}});
    Level level({f0.get(), f1.get()});
    ASSERT_NE(level.automaton, nullptr);
    EXPECT_EQ(level.ending(a, {"one", "two"}), (std::vector<int32_t>{0, 1}));
    // The alphabet a started without "three", so finding it there shows that the union added the
    // letter.
    EXPECT_EQ(level.ending(a, {"three"}), (std::vector<int32_t>{1}));
}

// Level automata made by the union, with the runs' indexes replaced by pattern numbers as
// the build does, find what the hand-made ones of the same set find.
TEST(TxAutomataLevel, CombinedLevelsMatchThroughTheMatcher)
{
    tx_test::fixture f(tx_call_test::main_set());
    alph_o *alph = f.alphabet();
    const std::vector<std::vector<std::vector<std::string>>> words = {{{"!CITY"}}, {{"##", "to", "!PLACE"}}};
    // Each level holds one automaton, which the union lists as index 0. The record needs the
    // pattern's own number, 7 for level 0 and 8 for level 1.
    const std::vector<uint32_t> pattern_of_level = {7, 8};
    for (uint32_t l = 0; l < 2; l++) {
        FsoPtr one = words_automaton(alph, words[l]);
        Level level({one.get()});
        ASSERT_NE(level.automaton, nullptr);
        std::vector<int32_t> runs = level.run_table();
        for (int32_t &r : runs)
            if (r != END)
                r = static_cast<int32_t>(pattern_of_level[l]);
        rm_fsobject(f.data->level_fsos[l]);
        // Ownership passes to the record, so the pointer is cleared to keep the destructor of
        // Level from releasing the automaton too.
        f.data->level_fsos[l] = level.automaton;
        level.automaton = nullptr;
        qv_free(f.data->level_final_index[l]);
        qv_free(f.data->level_pattern_lists[l]);
        const std::vector<int32_t> starts = level.start_table();
        // The record owns plain uint32_t arrays, freed above and replaced here by copies that
        // outlive Level.
        f.data->level_final_index[l] = tx_test::copy_array(std::vector<uint32_t>(starts.begin(), starts.end()));
        f.data->level_final_counts[l] = static_cast<uint32_t>(starts.size());
        f.data->level_pattern_lists[l] = tx_test::copy_array(std::vector<uint32_t>(runs.begin(), runs.end()));
        f.data->level_list_sizes[l] = static_cast<uint32_t>(runs.size());
    }
    tx_call_test::Session s;
    const std::string text = "Trip to new york";
    match_analyze_tx_new(s.result, text.c_str(), f.data, s.context, s.engine, nullptr);
    const std::set<tx_call_test::Match> found = tx_call_test::matches_of(s.result, f.data);
    // Tokens count from 0 (Trip, to, new, york), so "new york" is 2 to 3. PLACE at level 0 is
    // built on CITY, and TRIP at level 1 on PLACE, starting at "to".
    EXPECT_EQ(found.count({"CITY", 2, 3, "ny"}), 1u);
    EXPECT_EQ(found.count({"PLACE", 2, 3, ""}), 1u);
    EXPECT_EQ(found.count({"TRIP", 1, 3, ""}), 1u);
}

// ---------------------------------------------------------------- normaliser pattern

TEST(TxAutomataNormalizer, TokensGetTheWordMarkerAndYearsTheirTagSpelling)
{
    Alph a_held({"paris", "_YEAR"});
    alph_o *a = a_held.a;
    alph_o *bands[] = {a};
    FsoPtr r(init_fso_from_model(1, bands, 1));
    fso *f = r.get();
    for (int i = 0; i < 4; i++)
        addState_fsobject(f);
    const uint32_t paris = inString_alph_o(a, "paris", nullptr), year = inString_alph_o(a, "_YEAR", nullptr);
    // Two paths: "paris _YEAR" through state 1 to state 2, and "_YEAR" alone to state 3.
    addTrans_fsobject(f, 0, &paris, 1);
    addTrans_fsobject(f, 1, &year, 2);
    addTrans_fsobject(f, 0, &year, 3);
    // Different final types, so the result shows that each path kept its own.
    setStateType_fsobject(f, 2, 7);
    setStateType_fsobject(f, 3, 9);
    FsoPtr spelled(modify_match_pattern_noramlizer(f));
    ASSERT_NE(spelled, nullptr);
    // One year letter turns into the four labels "## digit year ?", while a plain token gets "#w"
    // in front.
    EXPECT_EQ(typed_words(spelled.get()), (std::map<std::string, int32_t>{{"#w paris ## digit year ?", 7},
                                                                         {"## digit year ?", 9}}));
    // The recogniser is left as it was.
    EXPECT_EQ(typed_words(f), (std::map<std::string, int32_t>{{"paris _YEAR", 7}, {"_YEAR", 9}}));
}

TEST(TxAutomataNormalizer, WithoutYearLettersEveryTokenIsAWord)
{
    Alph a_held({"new", "york"});
    alph_o *a = a_held.a;
    FsoPtr r = words_automaton(a, {{"new", "york"}, {"new"}});
    // Missing beforehand, so finding "#w" after the call shows that the respelling added it.
    ASSERT_EQ(inString_alph_o(a, "#w", nullptr), QV_NONE);
    FsoPtr spelled(modify_match_pattern_noramlizer(r.get()));
    ASSERT_NE(spelled, nullptr);
    EXPECT_EQ(typed_words(spelled.get()),
              (std::map<std::string, int32_t>{{"#w new #w york", FSO_FINAL}, {"#w new", FSO_FINAL}}));
    EXPECT_NE(inString_alph_o(a, "#w", nullptr), QV_NONE);
    EXPECT_EQ(inString_alph_o(a, "_YEAR", nullptr), QV_NONE);   // looked up, never added
}

// The sample date normaliser's recogniser: every rule's input as the token stream spells it.
TEST(TxAutomataNormalizer, TheSampleRecogniserIsSpelledRuleByRule)
{
    Alph held;
    FsoPtr recogniser(normalizer_test::recogniser(held.a));
    FsoPtr spelled(modify_match_pattern_noramlizer(recogniser.get()));
    ASSERT_NE(spelled, nullptr);
    std::set<std::string> expected;
    for (const normalizer_test::Rule &rule : normalizer_test::rules()) {
        std::string word;
        for (const auto &[in, out] : rule) {
            (void)out;
            // The expected spelling is derived from the inputs of each rule; the outputs have no
            // part in the recogniser's words.
            const std::string token = std::string(in) == "_YEAR" ? "## digit year ?" : "#w " + std::string(in);
            word += (word.empty() ? "" : " ") + token;
        }
        expected.insert(word);
    }
    std::set<std::string> words;
    // Types are dropped, as only the spelling is compared here.
    for (const auto &[word, type] : typed_words(spelled.get()))
        words.insert(word);
    EXPECT_EQ(words, expected);
}

// ---------------------------------------------------------------- bracket tables

struct Tables {
    d_string *flags = init_d_string(8);
    dl_tab *pairs = init_dl_tab(4);
    // Both lengths start non-zero, so a test that expects 0 shows that compute_label_type really
    // set them.
    uint32_t flags_length = 77;
    uint32_t pairs_length = 77;
    ~Tables()
    {
        free_d_string(flags);
        free_dl_tab(pairs);
    }
    // The letters whose flag is set, reading no further than the reported length.
    std::set<uint32_t> flagged() const
    {
        std::set<uint32_t> out;
        for (uint32_t i = 0; i < flags_length; i++)
            if (get_at_d_string(flags, i) != 0)
                out.insert(i);
        return out;
    }
};

TEST(TxAutomataBrackets, SubRuleHeadsFlagTheirOpenAndCloseLetters)
{
    Alph a_held;
    alph_o *a = a_held.a;
    // Rules *NP twice and *VP from state 0; "*DET" inside a rule is no head.
    FsoPtr rules = words_automaton(a, {{"*NP", "the", "*DET"}, {"*NP", "a"}, {"*VP", "go"}});
    Tables t;
    compute_label_type(t.flags, &t.flags_length, t.pairs, &t.pairs_length, rules.get());
    std::set<uint32_t> expected;
    uint32_t highest = 0;
    for (const char *label : {"(*NP", "*NP)", "(*VP", "*VP)"}) {
        // The alphabet began empty and the rules hold no brackets, so letters found here were
        // added by the call.
        const uint32_t letter = inString_alph_o(a, label, nullptr);
        ASSERT_NE(letter, QV_NONE) << label;
        expected.insert(letter);
        highest = std::max(highest, letter);
    }
    EXPECT_EQ(t.flagged(), expected);
    // The table ends right after its highest flagged letter.
    EXPECT_EQ(t.flags_length, highest + 1);
    // Only labels leaving state 0 count as heads.
    EXPECT_EQ(inString_alph_o(a, "(*DET", nullptr), QV_NONE);
    EXPECT_EQ(t.pairs_length, 0u);
}

TEST(TxAutomataBrackets, ReferencesGetTheirPairAtTwiceTheirLetter)
{
    // The labels put first push "!CITY" up to letter 6, as "*S" takes 5. Its pair then sits in
    // cells 12 and 13 and the table has 14 cells, leaving twelve zeros before it to check.
    Alph a_held({"##", "in", "x", "y", "z"});
    alph_o *a = a_held.a;
    FsoPtr rules = words_automaton(a, {{"*S", "in", "!CITY"}, {"*S", "!CITY", "!CITY"}});
    const uint32_t m = inString_alph_o(a, "!CITY", nullptr);
    Tables t;
    // Two rules and three uses of "!CITY" still make one pair, since the cell follows from the
    // letter.
    compute_label_type(t.flags, &t.flags_length, t.pairs, &t.pairs_length, rules.get());
    ASSERT_EQ(t.pairs_length, 2 * m + 2);
    const std::vector<int32_t> pairs = tx_call_test::values(t.pairs, t.pairs_length);
    EXPECT_EQ(pairs[2 * m], static_cast<int32_t>(inString_alph_o(a, "(*CITY", nullptr)));
    EXPECT_EQ(pairs[2 * m + 1], static_cast<int32_t>(inString_alph_o(a, "*CITY)", nullptr)));
    for (uint32_t i = 0; i < 2 * m; i++)
        EXPECT_EQ(pairs[i], 0) << i;
}

TEST(TxAutomataBrackets, AnAutomatonWithoutBracketsGivesEmptyTables)
{
    Alph a_held;
    alph_o *a = a_held.a;
    FsoPtr plain = words_automaton(a, {{"a", "b"}});
    Tables t;
    compute_label_type(t.flags, &t.flags_length, t.pairs, &t.pairs_length, plain.get());
    EXPECT_EQ(t.flags_length, 0u);
    EXPECT_EQ(t.pairs_length, 0u);
}

// ---------------------------------------------------------------- grammars

class TxAutomataGrammar : public ::testing::Test {
protected:
    void SetUp() override
    {
        tags_ = dictionary_alphabet({"##", "DET", "N"});
        // dictionary_alphabet counts no use, so the fixture takes its own and gives it back in
        // TearDown.
        add_count_alph_o(tags_);
        // Only DET and N have a path, so a grammar asking for another tag ends up empty.
        syntax_ = words_automaton(tags_, {{"#w", "WORD", "CAN", "DET"}, {"#w", "WORD", "CAN", "N"}});
    }
    void TearDown() override
    {
        // Released before the alphabet it is written over; left to the member's destructor it
        // would go after it.
        syntax_.reset();
        rm_alph_o(tags_, 0);
    }
    std::pair<rtn *, fso *> build(const std::string &rules, const char *root = "*NP")
    {
        // Non-null fillers: a null seen by the caller must have been written by the call. On
        // success the caller owns both objects and releases them.
        rtn *network = reinterpret_cast<rtn *>(1);
        fso *automaton = reinterpret_cast<fso *>(1);
        builds_rtn_and_fso(&network, &automaton, tags_, syntax_.get(), dir_.write("g.txt", rules).c_str(), root);
        return {network, automaton};
    }

    qv_test::ScratchDir dir_;
    alph_o *tags_ = nullptr;
    FsoPtr syntax_;
};

TEST_F(TxAutomataGrammar, AGrammarGivesItsNetworkAndAMinimalAutomatonOverTheTags)
{
    auto [network, automaton] = build("*NP = the *CITY\n*CITY = new york\n*CITY = paris\n");
    ASSERT_NE(network, nullptr);
    ASSERT_NE(automaton, nullptr);
    EXPECT_EQ(getAlph_fsobject(automaton, 0), tags_);
    std::set<std::string> words;
    rtn_test::paths_from(automaton, tags_, 0, "", &words);
    // The automaton has "*CITY" replaced by its two expansions, so no rule name is left on its
    // paths.
    EXPECT_EQ(words, (std::set<std::string>{"#w the #w new #w york", "#w the #w paris"}));
    // The network's automaton is over the tag alphabet too, and its heads give brackets.
    EXPECT_EQ(getAlph_fsobject(network->automaton, 0), tags_);
    // The network still carries the rule heads that the expanded automaton has lost, so brackets
    // are computed from it.
    Tables t;
    compute_label_type(t.flags, &t.flags_length, t.pairs, &t.pairs_length, network->automaton);
    EXPECT_EQ(t.flagged().count(inString_alph_o(tags_, "(*CITY", nullptr)), 1u);
    EXPECT_EQ(t.flagged().count(inString_alph_o(tags_, "*CITY)", nullptr)), 1u);
    rm_fsobject(automaton);
    rm_rtn(network, 0);
}

TEST_F(TxAutomataGrammar, AReferenceToAnotherPatternGetsItsPairOverTheTags)
{
    auto [network, automaton] = build("*S = in !CITY\n", "*S");
    ASSERT_NE(network, nullptr);
    ASSERT_NE(automaton, nullptr);
    std::set<std::string> words;
    rtn_test::paths_from(automaton, tags_, 0, "", &words);
    // The reference stays a single letter and gets no "#w", unlike the word before it.
    EXPECT_EQ(words, (std::set<std::string>{"#w in !CITY"}));
    Tables t;
    compute_label_type(t.flags, &t.flags_length, t.pairs, &t.pairs_length, network->automaton);
    const uint32_t m = inString_alph_o(tags_, "!CITY", nullptr);
    ASSERT_NE(m, QV_NONE);
    ASSERT_EQ(t.pairs_length, 2 * m + 2);
    EXPECT_EQ(get_at_dl_tab(t.pairs, 2 * m), static_cast<int32_t>(inString_alph_o(tags_, "(*CITY", nullptr)));
    EXPECT_EQ(get_at_dl_tab(t.pairs, 2 * m + 1), static_cast<int32_t>(inString_alph_o(tags_, "*CITY)", nullptr)));
    rm_fsobject(automaton);
    rm_rtn(network, 0);
}

TEST_F(TxAutomataGrammar, FailuresLeaveBothOutputsEmptyWithTheirMessage)
{
    const std::string path = dir_.path() + "/g.txt";
    struct Case {
        const char *rules;
        std::string message;   // how the last error raised begins
    };
    const Case cases[] = {
        // A tag the lexical syntax has no path for leaves nothing after pruning.
        {"*NP = <:V>\n", "Syntax error in " + path + "."},
        // Without a rule the root would be a terminal that no text carries.
        {"*VP = go\n", "Syntax error in " + path + "."},
        {"", "Syntax error in " + path + "."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rules);
        qv_test::ErrorRecorder errors;
        auto [network, automaton] = build(c.rules);
        EXPECT_EQ(network, nullptr);
        EXPECT_EQ(automaton, nullptr);
        // rfind from position 0 matches at the start or not at all, which makes it a prefix test.
        EXPECT_EQ(errors.last().rfind(c.message, 0), 0u) << errors.last();
        rm_fsobject(automaton);
        rm_rtn(network, 0);
    }

    qv_test::ErrorRecorder errors;
    const std::string missing = dir_.path() + "/none.txt";
    rtn *network = reinterpret_cast<rtn *>(1);
    fso *automaton = reinterpret_cast<fso *>(1);
    // Called directly, because build would first write the grammar file.
    builds_rtn_and_fso(&network, &automaton, tags_, syntax_.get(), missing.c_str(), "*NP");
    EXPECT_EQ(network, nullptr);
    EXPECT_EQ(automaton, nullptr);
    EXPECT_EQ(errors.last(), "Unable to open " + missing + ".");
}

}  // namespace
