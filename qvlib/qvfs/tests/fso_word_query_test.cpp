// Word queries answer as a scan of the word list would: wildcard patterns against fnmatch,
// prefix completion against a prefix test, on a sample of the Debian word list and on
// small random cases; path counts and 16-bit words on small automata.
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "qvfs/alph/alph_kinds.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_minimise.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/algo/fso_word_query.h"
#include "qvfs/tests/qvfs_test_support.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

namespace {

// Final type given to each word of a Dictionary. With one type for all, the prefix check can
// compare each reported type with this constant and needs no table from word to type.
constexpr uint32_t WORD_TYPE = 7;

// Holds one word list in two forms: the automaton that is queried and a sorted set that is scanned
// for the expected answer. The set drops duplicates, so a word given twice must still be reported
// once. The destructor releases f, which is why copying is deleted: two copies would release the
// same automaton.
struct Dictionary {
    fso *f = nullptr;
    std::set<std::string> words;
    explicit Dictionary(const std::vector<std::string> &list, bool minimise = true)
    {
        at_l13 *a = init_at_l13(0);
        // State 0 has to exist before the loop, since each word's path is added from it.
        add_state_atl13(a);
        for (const std::string &w : list) {
            add_path_tree_atl13(a, 0, w.c_str(), WORD_TYPE);
            words.insert(w);
        }
        f = at_l13_to_fsobject(a);
        // Without minimisation the automaton stays the tree built above. Queries must answer alike
        // on both shapes.
        if (minimise)
            gmnm_fso(f, 0, nullptr, nullptr, nullptr);
    }
    ~Dictionary() { rm_fsobject(f); }
    Dictionary(const Dictionary &) = delete;
    Dictionary &operator=(const Dictionary &) = delete;
};

// The words of a star query's output (a newline before each).
std::vector<std::string> star_words(const d_string *out)
{
    std::vector<std::string> words;
    // The length comes from the buffer's own count, so an empty output gives an empty text and no
    // words.
    const std::string text(get_buff_d_string(out), last_c_d_string(out));
    size_t at = 0;
    // For "\nab\nabc", at = 0 finds the next newline at 3 and takes 2 letters, "ab"; at = 3 finds
    // none and takes 7 - 3 - 1 = 3 letters, "abc"; then at = 7 ends the loop.
    while (at < text.size()) {
        EXPECT_EQ(text[at], '\n');
        const size_t end = text.find('\n', at + 1);
        words.push_back(text.substr(at + 1, (end == std::string::npos ? text.size() : end) - at - 1));
        at = end == std::string::npos ? text.size() : end;
    }
    return words;
}

// Splits a prefix query's output, where a zero byte ends each word. For "ab", "abc", "abd" the
// position goes 0, 3, 7, 11. An empty word still moves it by one, so the loop always advances.
std::vector<std::string> nul_words(const d_string *out)
{
    std::vector<std::string> words;
    const char *b = get_buff_d_string(out);
    for (uint64_t at = 0; at < last_c_d_string(out);) {
        words.emplace_back(b + at);
        at += words.back().size() + 1;
    }
    return words;
}

// Expected answer of a star query, in the set's byte order. The empty word is left out because the
// query never reports it, even for "*". FNM_NOESCAPE makes a backslash an ordinary letter.
std::vector<std::string> scan_star(const std::set<std::string> &words, const std::string &pattern)
{
    std::vector<std::string> found;
    for (const std::string &w : words)
        if (!w.empty() && fnmatch(pattern.c_str(), w.c_str(), FNM_NOESCAPE) == 0)
            found.push_back(w);
    return found;
}

// Expected answer of a prefix query. A word shorter than the prefix compares as different, so "a"
// is not found for "ab". An empty prefix matches every word, the empty one included.
std::vector<std::string> scan_prefix(const std::set<std::string> &words, const std::string &prefix)
{
    std::vector<std::string> found;
    for (const std::string &w : words)
        if (w.compare(0, prefix.size(), prefix) == 0)
            found.push_back(w);
    return found;
}

void expect_star_as_scan(const Dictionary &d, const std::string &pattern)
{
    SCOPED_TRACE("pattern \"" + pattern + "\"");
    d_string *out = init_d_string(16);
    const uint32_t n = star_word_fsobject(out, pattern.c_str(), d.f);
    std::vector<std::string> got = star_words(out);
    EXPECT_EQ(n, got.size());
    // The query lists words in path order and the scan in set order, so sort before comparing. A
    // word matched in several ways, as "**x**" allows, must appear once, or both the list and the
    // count differ.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, scan_star(d.words, pattern));
    free_d_string(out);
}

void expect_prefix_as_scan(const Dictionary &d, const std::string &prefix)
{
    SCOPED_TRACE("prefix \"" + prefix + "\"");
    d_string *out = init_d_string(16);
    dl_tab *info = init_dl_tab(4);
    const uint32_t n = word_prefix_fsobject(out, info, prefix.c_str(), d.f);
    std::vector<std::string> got = nul_words(out);
    EXPECT_EQ(n, got.size());
    // Types are read by the position in which the query listed the words; the sort below would
    // break that pairing if the types differed.
    for (uint32_t i = 0; i < n; i++)
        EXPECT_EQ(get_at_dl_tab(info, i), static_cast<int32_t>(WORD_TYPE));
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, scan_prefix(d.words, prefix));
    free_dl_tab(info);
    free_d_string(out);
}

TEST(StarWord, PatternOverThreeWordsGivesTheMatchesInPathOrder)
{
    Dictionary d({"ab", "abc", "b"});
    d_string *out = init_d_string(16);
    EXPECT_EQ(star_word_fsobject(out, "ab*", d.f), 2u);
    EXPECT_EQ(std::string(get_buff_d_string(out)), "\nab\nabc");
    // The same buffer is used again: a query without matches must leave it empty, not holding the
    // earlier words.
    EXPECT_EQ(star_word_fsobject(out, "z*", d.f), 0u);
    EXPECT_EQ(last_c_d_string(out), 0u);
    free_d_string(out);
}

TEST(StarWord, EmptyPatternIsOneFinalStateAndReportsNoWord)
{
    // The dictionary holds the empty word, so the 0 expected from the query below shows that this
    // word is passed over, not that it is absent.
    Dictionary d({"", "a"});
    fso *P = init_fso_from_fso_model(d.f, 1);
    ASSERT_EQ(star_word_pattern_fso(P, ""), 1);
    EXPECT_EQ(P->nb_states, 1u);
    EXPECT_EQ(P->slots.stateType(P, 0), FSO_FINAL);
    rm_fsobject(P);
    d_string *out = init_d_string(16);
    EXPECT_EQ(star_word_fsobject(out, "", d.f), 0u);
    free_d_string(out);
}

// A literal after a star must still be readable by the star: "a*b" holds "abb", which a
// default loop beside the literal transition would lose.
TEST(StarWord, StarAlsoReadsTheLetterThatFollowsIt)
{
    Dictionary d({"abb", "ab", "abab", "abba", "ba", "bab"}, false);
    // "?*b" and "*?b" both ask for at least one letter before a final b, so each finds "abb",
    // "ab", "abab" and "bab" but neither "abba" nor "ba". "a**b" must answer as "a*b" does.
    for (const char *pattern : {"a*b", "*b", "*ab", "*a*b", "?*b", "*?b", "a**b", "*ba*"})
        expect_star_as_scan(d, pattern);
}

TEST(StarWord, TooComplexPatternIsRefusedWithAnError)
{
    Dictionary d({"ab"});
    qv_test::ErrorRecorder errors;
    d_string *out = init_d_string(16);
    // The pattern asks for an a exactly 21 letters from the end. A deterministic automaton has to
    // remember which of the last 21 letters were a, which takes 2^21 states, about two million.
    const std::string pattern = "*a" + std::string(20, '?');
    // The return value is the same 0 as for no match; only the recorded error tells a refusal
    // apart.
    EXPECT_EQ(star_word_fsobject(out, pattern.c_str(), d.f), 0u);
    EXPECT_NE(errors.last().find("too complex"), std::string::npos);
    free_d_string(out);
}

const char *const kPatterns[] = {
    "",      "*",      "a*",     "*ing",      "?at",   "*a*e*",   "b?t*", "*'s",    "q*u*",  "ab*",
    "*z?",   "????",   "*e?",    "s*s",       "*ss*",  "un*able", "*é*",  "?",      "**x**", "co?p*",
    "*tion", "a?a?a*", "*q*q*",  "e*e*e*e*e", "Z*",    "*o*o*o",  "m?m",  "*'",     "x",     "??*s?",
};

TEST(StarWord, AnswersAsAScanOfTheDebianWordList)
{
    const std::vector<std::string> list = qv_test::debian_words("american-english", 40);
    if (list.empty())
        GTEST_SKIP() << "no word list";
    Dictionary d(list);
    for (const char *pattern : kPatterns)
        expect_star_as_scan(d, pattern);
}

TEST(WordPrefix, AnswersAsAScanOfTheDebianWordList)
{
    const std::vector<std::string> list = qv_test::debian_words("american-english", 40);
    if (list.empty())
        GTEST_SKIP() << "no word list";
    Dictionary d(list);
    for (const char *prefix : {"", "a", "ab", "un", "Zu", "qu", "zzzz", "é", "the", "'"})
        expect_prefix_as_scan(d, prefix);
}

TEST(WordQueries, SmallRandomCasesAnswerAsAScan)
{
    // A fixed seed with plain remainders, rather than a library distribution, gives the same cases
    // on every run and standard library, so a failing round can be repeated.
    std::mt19937 random(20261217);
    auto text = [&](const char *letters, size_t n_letters, size_t min, size_t max) {
        std::string t;
        // Both bounds are included: 1 and 5 give 1 + r % 5, so 1 to 5 letters. max must not be
        // below min.
        const size_t length = min + random() % (max - min + 1);
        for (size_t i = 0; i < length; i++)
            t += letters[random() % n_letters];
        return t;
    };
    for (int round = 0; round < 60; round++) {
        std::vector<std::string> list;
        // Twelve short words over three letters often repeat or share prefixes, which exercises
        // duplicates and words that continue other words.
        for (int i = 0; i < 12; i++)
            list.push_back(text("abc", 3, 1, 5));
        Dictionary d(list, round % 2 == 0);
        for (int q = 0; q < 8; q++) {
            expect_star_as_scan(d, text("abc*?", 5, 0, 5));
            expect_prefix_as_scan(d, text("abc", 3, 0, 3));
        }
    }
}

TEST(WordPrefix, PrefixThatIsAWordComesFirstWithItsContinuations)
{
    // Built by hand because Dictionary gives each word the same type; the distinct types here show
    // that info follows the order of the words.
    at_l13 *a = init_at_l13(0);
    add_state_atl13(a);
    add_path_tree_atl13(a, 0, "ab", 5);
    add_path_tree_atl13(a, 0, "abc", 6);
    add_path_tree_atl13(a, 0, "abd", 9);
    add_path_tree_atl13(a, 0, "b", 5);
    fso *f = at_l13_to_fsobject(a);
    d_string *out = init_d_string(16);
    dl_tab *info = init_dl_tab(4);
    EXPECT_EQ(word_prefix_fsobject(out, info, "ab", f), 3u);
    EXPECT_EQ(nul_words(out), (std::vector<std::string>{"ab", "abc", "abd"}));
    EXPECT_EQ(get_at_dl_tab(info, 0), 5);
    EXPECT_EQ(get_at_dl_tab(info, 1), 6);
    EXPECT_EQ(get_at_dl_tab(info, 2), 9);
    EXPECT_EQ(word_prefix_fsobject(out, info, "x", f), 0u);
    EXPECT_EQ(last_c_d_string(out), 0u);
    free_dl_tab(info);
    free_d_string(out);
    rm_fsobject(f);
}

// States listed with their transitions (letter, target) and final flags.
struct Arc {
    uint32_t from;
    char letter;
    uint32_t to;
};
// State 0 is the start and the last state the only final one. forward counts the paths from the
// start to a state, backward those from it to the final state.
struct AmbiguityCase {
    const char *name;
    uint32_t states;
    std::vector<Arc> arcs;
    std::vector<int32_t> forward, backward;
    std::string flags;   // '0' passed by every word, '1' not
};

// A state is passed by every word when forward x backward equals the number of all paths. In
// "fork" there are 2: state 0 gives 1 x 2 = 2, flag 0, while state 1 gives 1 x 1 = 1, flag 1.
const AmbiguityCase kAmbiguity[] = {
    {"chain", 4, {{0, 'a', 1}, {1, 'b', 2}, {2, 'c', 3}}, {1, 1, 1, 1}, {1, 1, 1, 1}, "0000"},
    {"fork", 4, {{0, 'a', 1}, {0, 'b', 2}, {1, 'c', 3}, {2, 'c', 3}}, {1, 1, 1, 2}, {2, 1, 1, 1}, "0110"},
    // Two forks in a row: the middle state carries 2 x 2 paths, every one of the four words.
    {"two forks", 3, {{0, 'a', 1}, {0, 'b', 1}, {1, 'c', 2}, {1, 'd', 2}}, {1, 2, 4}, {4, 2, 1}, "000"},
};

TEST(StateAmbiguity, CountsPathsAndFlagsTheStatesNotEveryWordPasses)
{
    for (const AmbiguityCase &c : kAmbiguity) {
        SCOPED_TRACE(c.name);
        at_l13 *a = init_at_l13(0);
        for (uint32_t s = 0; s < c.states; s++)
            add_state_atl13(a);
        for (const Arc &arc : c.arcs)
            add_tr_atl13_ordered(a, arc.from, static_cast<unsigned char>(arc.letter), arc.to);
        set_type_at_l13(a, c.states - 1, FSO_FINAL);
        fso *f = at_l13_to_fsobject(a);
        dl_tab *F = init_dl_tab(1), *B = init_dl_tab(1);
        d_string *flags = init_d_string(1);
        compute_state_ambiguity_fso(flags, F, B, f);
        for (uint32_t s = 0; s < c.states; s++) {
            EXPECT_EQ(get_at_dl_tab(F, s), c.forward[s]) << "state " << s;
            EXPECT_EQ(get_at_dl_tab(B, s), c.backward[s]) << "state " << s;
        }
        // Stops here on a wrong length, before the loop below reads flags by state number.
        ASSERT_EQ(last_c_d_string(flags), c.states);
        std::string got;
        // The flags are stored as the numbers 0 and 1, so they are turned into digits to compare
        // with the case's string.
        for (uint32_t s = 0; s < c.states; s++)
            got += static_cast<char>('0' + get_at_d_string(flags, s));
        EXPECT_EQ(got, c.flags);
        free_d_string(flags);
        free_dl_tab(F);
        free_dl_tab(B);
        rm_fsobject(f);
    }
}

TEST(UstrWords, AddedWordsAreFoundWithTheirTypes)
{
    alph_o *ints = new_alp_int_alph_o(ALP_INT_PLAIN);
    fso *f = init_fso_from_model(1, &ints, 1);
    ASSERT_NE(f, nullptr);
    // Words end with a 0 unit, so 0 cannot be a letter. These letters do not fit in a byte, so a
    // cut to 8 bits would show.
    const uint16_t hello[] = {0x4f60, 0x597d, 0};
    const uint16_t he[] = {0x4f60, 0};
    const uint16_t empty[] = {0};
    f->slots.addState(f);
    add_ustr_tree_fso(f, 0, hello, 9);
    EXPECT_EQ(isin_ustr_fso(f, hello), 9u);
    EXPECT_EQ(isin_ustr_fso(f, he), QV_NONE);      // a prefix ends on a state that is not final
    EXPECT_EQ(isin_ustr_fso(f, empty), QV_NONE);   // only the end mark: state 0, not final
    const uint16_t long_text[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0};
    add_ustr_tree_fso(f, 0, long_text, 6);
    EXPECT_EQ(isin_ustr_fso(f, long_text), 6u);
    // Asked again after the second word was added from the same state 0: a new branch must not
    // disturb the older word.
    EXPECT_EQ(isin_ustr_fso(f, hello), 9u);
    // The first letter leads on from state 0, but no transition reads it a second time, so the
    // lookup must fail in the middle of the word.
    const uint16_t other[] = {0x4f60, 0x4f60, 0};
    EXPECT_EQ(isin_ustr_fso(f, other), QV_NONE);
    rm_fsobject(f);
    rm_alph_o(ints, 0);
}

}   // namespace
