// Tests of fpat_match_fgram: matchers built from phrase grammars and grammar matching with
// sub-matches.
#include "qvltk/fpat_match_fgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvltk/fgram_builder.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_build.h"
#include "qvltk/fpat_match.h"
#include "qvltk/fpat_result.h"
#include "qvltk/fpat_serialized.h"
#include "qvltk/qvltk_kinds.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvstd/tvf.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"

namespace {

// Builds matchers from small phrase grammars and checks which occurrences they find and which
// named parts each occurrence holds. A grammar is written to a scratch file, build_fgram_conf_fpat
// makes a matcher of it, match_string_fgram_fpat fills an fpat_result, and occurrences turns that
// into plain values, asking the matcher for the symbol names, so the matcher must still exist
// then. The answers are compared with lists written by hand, with a naive search, or with the same
// matcher after it was saved, imaged in memory or built while allocations were refused.
struct matcher_guard {
    fpat *m;
    // The owner is read from the matcher itself, so the release fits whatever owner it carries.
    // That read needs the null test, because guards are set up before the tests assert that the
    // build succeeded.
    ~matcher_guard() { rm_fpat(m, m == nullptr ? 0 : m->top.owner); }
};

struct result_guard {
    fpat_result *r = init_fpat_result();
    ~result_guard() { free_fpat_result(r); }
};

// An occurrence with its sub-matches as (start, end, output name).
struct found {
    int32_t start, end;
    std::vector<std::tuple<int32_t, int32_t, std::string>> subs;
    bool operator==(const found &o) const { return start == o.start && end == o.end && subs == o.subs; }
    bool operator<(const found &o) const { return std::tie(start, end, subs) < std::tie(o.start, o.end, o.subs); }
};

// Lets a failed comparison print its values, for example (0,6: D[0,2] W[4,6]).
std::ostream &operator<<(std::ostream &os, const found &f)
{
    os << "(" << f.start << "," << f.end << ":";
    for (const auto &[s, e, n] : f.subs)
        os << " " << n << "[" << s << "," << e << "]";
    return os << ")";
}

// The name comes back without its last byte, so the closing symbol W) reads as W. It is copied out
// before the buffer is freed.
std::string symbol_name(fpat *m, int32_t symbol)
{
    d_string *s = init_d_string(16);
    get_symbol_from_id_fpat(s, m, static_cast<uint32_t>(symbol));
    std::string out = get_buff_d_string(s);
    free_d_string(s);
    return out;
}

// Symbol numbers belong to the matcher that found them: with another matcher the offsets stay
// right but the names may not.
std::vector<found> occurrences(const fpat_result *r, fpat *m)
{
    std::vector<found> out;
    for (uint32_t i = 0; i < r->match_count; i++) {
        found f{};
        // Starts at -1, so that a value the call leaves unset fails the check for 0 below.
        int32_t info = -1, subs = 0;
        get_match_info_fpat_result(r, i, &f.start, &f.end, &info, &subs);
        EXPECT_EQ(info, 0);
        for (int32_t k = 0; k < subs; k++) {
            int32_t s = 0, e = 0, symbol = 0;
            get_submatch_info_fpat_result(r, i, static_cast<uint32_t>(k), &s, &e, &symbol);
            f.subs.emplace_back(s, e, symbol_name(m, symbol));
        }
        out.push_back(f);
    }
    return out;
}

class FpatMatchFgram : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(register_qvltk_kinds(), 1); }
    qv_test::ScratchDir dir;

    std::string write(const std::string &grammar)
    {
        // The counter gives each grammar a file of its own, also when one test writes several.
        static int n = 0;
        return dir.write("g" + std::to_string(n++) + ".txt", grammar);
    }
    fpat *grammar_matcher(const std::string &grammar) { return build_fgram_conf_fpat(write(grammar).c_str(), 1); }
    std::vector<found> match(fpat *m, const char *text)
    {
        result_guard r;
        const uint32_t n = match_string_fgram_fpat(r.r, text, m, 0, 0);
        EXPECT_EQ(n, r.r->match_count);
        return occurrences(r.r, m);
    }
    // What a matcher finds in each text, sub-matches and their names included.
    std::vector<std::vector<found>> findings(fpat *m, const std::vector<const char *> &texts)
    {
        std::vector<std::vector<found>> all;
        for (const char *text : texts)
            all.push_back(match(m, text));
        return all;
    }
};

// ROOT names the starting nonterminal, and several lines for one nonterminal are its alternatives.
// A nonterminal called with @ instead of * is an output, whose span is reported as a sub-match.
// Letters apart from each other are single bytes, and \20 is the space.
const char kAnimals[] = "ROOT=*S\n*S = @D \\20 @W\n*D = t h e\n*D = a\n*W = c a t\n*W = d o g\n";

// All ends are inclusive: D covers 0 to 2, the space is 3 and W covers 4 to 6. The a in cat and
// the a in saw open nothing, since no space follows them.
TEST_F(FpatMatchFgram, SubMatchesCarryTheirMarkers)
{
    matcher_guard g{grammar_matcher(kAnimals)};
    ASSERT_NE(g.m, nullptr);
    ASSERT_NE(g.m->gram_machine, nullptr);
    // 0123456789012345678
    // "the cat saw a dog."
    const std::vector<found> want = {
        {0, 6, {{0, 2, "D"}, {4, 6, "W"}}},
        {12, 16, {{12, 12, "D"}, {14, 16, "W"}}},
    };
    EXPECT_EQ(match(g.m, "the cat saw a dog."), want);
    // The markers are the grammar's closing symbols: "D)" and "W)".
    result_guard r;
    match_string_fgram_fpat(r.r, "a cat", g.m, 0, 0);
    ASSERT_EQ(r.r->match_count, 1u);
    int32_t symbol = 0;
    get_submatch_info_fpat_result(r.r, 0, 1, nullptr, nullptr, &symbol);
    EXPECT_EQ(static_cast<uint32_t>(symbol), inString_alph_o(g.m->gram_symbols, "W)", nullptr));
}

// Sub-matches are listed in the order in which they close, so an inner one comes before the one
// around it: in zabcz, Y ends at 2 and X only at 3. Where several close on the same byte, as Z, Y
// and X do in the fourth case, the innermost still comes first.
TEST_F(FpatMatchFgram, NestedAndRepeatedOutputs)
{
    struct Case {
        const char *grammar;
        const char *text;
        std::vector<found> want;
    };
    const Case cases[] = {
        // Nested: the inner sub-match closes first.
        {"ROOT=*S\n*S = @X\n*X = a @Y c\n*Y = b\n", "zabcz", {{1, 3, {{2, 2, "Y"}, {1, 3, "X"}}}}},
        // One output twice in a phrase.
        {"ROOT=*S\n*S = @N - @N\n*N = x\n*N = y y\n", "yy-x", {{0, 3, {{0, 1, "N"}, {3, 3, "N"}}}}},
        // Two outputs opened before one byte, three closed after another, innermost first.
        {"ROOT=*S\n*S = @X\n*X = @Y b\n*Y = a\n", "ab", {{0, 1, {{0, 0, "Y"}, {0, 1, "X"}}}}},
        {"ROOT=*S\n*S = @X\n*X = a @Y\n*Y = @Z\n*Z = b\n", "ab", {{0, 1, {{1, 1, "Z"}, {1, 1, "Y"}, {0, 1, "X"}}}}},
        // Plain letters around an output, and the phrase found twice.
        {"ROOT=*S\n*S = b @A c\n*A = a\n", "bacbac", {{0, 2, {{1, 1, "A"}}}, {3, 5, {{4, 4, "A"}}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.grammar);
        matcher_guard g{grammar_matcher(c.grammar)};
        ASSERT_NE(g.m, nullptr);
        EXPECT_EQ(match(g.m, c.text), c.want);
    }
}

TEST_F(FpatMatchFgram, EveryOccurrenceAgainstANaiveSearch)
{
    // Phrases of a grammar without nesting, found by brute force on random texts.
    const char *grammar = "ROOT=*S\n*S = @A\n*S = a @B\n*A = a b\n*A = b\n*B = b a\n";
    // The language written out: @A gives ab and b, and a followed by @B gives aba.
    const std::vector<std::string> phrases = {"ab", "b", "aba"};
    matcher_guard g{grammar_matcher(grammar)};
    ASSERT_NE(g.m, nullptr);
    uint32_t seed = 7;
    for (int round = 0; round < 50; round++) {
        std::string text;
        for (int k = 0; k < 12; k++) {
            // A linear congruential generator in unsigned arithmetic, which wraps by definition,
            // so the texts are the same in each run. The letter is taken from bit 16 up, because
            // the low bits of such a generator repeat after short periods.
            seed = seed * 1103515245u + 12345u;
            text.push_back("abc"[(seed >> 16) % 3]);
        }
        SCOPED_TRACE(text);
        std::set<std::pair<int32_t, int32_t>> want, got;
        for (const std::string &p : phrases)
            for (size_t at = text.find(p); at != std::string::npos; at = text.find(p, at + 1))
                want.insert({static_cast<int32_t>(at), static_cast<int32_t>(at + p.size() - 1)});
        for (const found &f : match(g.m, text.c_str())) {
            got.insert({f.start, f.end});
            // Each phrase of this grammar has exactly one output, and the next line reads subs[0],
            // so a wrong count has to stop the test here.
            ASSERT_EQ(f.subs.size(), 1u);
            const auto &[s, e, name] = f.subs[0];
            // "@A" covers the whole phrase; "@B" all but its first byte.
            EXPECT_EQ(e, f.end);
            EXPECT_EQ(s, name == "A" ? f.start : f.start + 1) << name;
        }
        EXPECT_EQ(got, want);
    }
}

TEST_F(FpatMatchFgram, UnionFillsOneResultInMemberOrder)
{
    fpat *first = grammar_matcher("ROOT=*S\n*S = @N\n*N = c a t\n");
    fpat *second = grammar_matcher(kAnimals);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    matcher_guard u{init_fpat()};
    u.m->member_count = 2;
    // The union is put together by hand. Once the members stand in its array they are released
    // with it, so first and second get no guards of their own.
    u.m->members = static_cast<fpat **>(qv_alloc0(2 * sizeof(fpat *)));
    u.m->members[0] = first;
    u.m->members[1] = second;
    // Sub-match symbols are those of the member that found them.
    result_guard r;
    EXPECT_EQ(match_string_fgram_fpat(r.r, "a cat", u.m, 0, 0), 2u);
    // Read with the first member's symbols, so only the names in got[0] can be relied on. The
    // second occurrence is read again below with the names of its own member.
    const std::vector<found> got = occurrences(r.r, first);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], (found{2, 4, {{2, 4, "N"}}}));
    const std::vector<found> second_found = occurrences(r.r, second);
    EXPECT_EQ(second_found[1], (found{0, 4, {{0, 0, "D"}, {2, 4, "W"}}}));
    // The union names symbols from its first member.
    const uint32_t closing = inString_alph_o(first->gram_symbols, "N)", nullptr);
    EXPECT_EQ(symbol_name(u.m, static_cast<int32_t>(closing)), "N");
}

TEST_F(FpatMatchFgram, EmptyTextEmptiesTheResult)
{
    matcher_guard g{grammar_matcher(kAnimals)};
    ASSERT_NE(g.m, nullptr);
    result_guard r;
    // A leftover match, there to show that matching an empty text clears the result first.
    add_match_fpat_result(r.r, 1, 2, 3);
    EXPECT_EQ(match_string_fgram_fpat(r.r, "", g.m, 0, 0), 0u);
    EXPECT_EQ(r.r->match_count, 0u);
    // A count so far keeps what is there.
    add_match_fpat_result(r.r, 1, 2, 3);
    // The last argument is the count of matches so far. With 1 the result is not cleared, and the
    // match put there by hand is counted in the return value.
    EXPECT_EQ(match_string_with_sub_fgram_internal(r.r, "", g.m, 0, 0, 1), 1u);
    EXPECT_EQ(r.r->match_count, 1u);
}

TEST_F(FpatMatchFgram, ClosingSymbolWithNothingOpenIsIgnored)
{
    matcher_guard g{grammar_matcher("ROOT=*S\n*S = b @A c\n*A = a\n")};
    ASSERT_NE(g.m, nullptr);
    // A closing symbol put before every byte that has nothing else ("b"): there it meets
    // an empty stack, and the sub-match opened and closed later must still come out whole.
    uint32_t closing = 0;
    // sym_closes marks the closing symbols. The grammar has one output, so the search finds A); 0
    // serves as the sign for nothing found, which the assertion below rules out.
    for (uint32_t i = 0; i < g.m->sym_count; i++)
        if (g.m->sym_closes[i] != 0)
            closing = i;
    ASSERT_NE(closing, 0u);
    std::vector<int32_t> lists;
    for (uint32_t j = 0; j < g.m->out_first_count; j++) {
        // The old list has to be located before out_first[j] is overwritten on the next line, as
        // that entry is its only link. The new start is the length reached so far, so it must be
        // taken before anything is appended.
        const int32_t *list = g.m->out_lists + g.m->out_first[j];
        g.m->out_first[j] = static_cast<int32_t>(lists.size());
        if (list[0] == g.m->gram_none && list[1] == FPAT_LIST_END)
            lists.push_back(static_cast<int32_t>(closing));
        // Copies the old list behind the closing symbol, if one was added: a list of gram_none and
        // the end mark becomes closing, gram_none, end mark. Other lists are taken over unchanged.
        for (; *list != FPAT_LIST_END; list++)
            lists.push_back(*list);
        lists.push_back(FPAT_LIST_END);
    }
    // Released only now, since the loop above read the old lists from it. The new array comes from
    // qv_alloc because the matcher will release it like the one it replaces.
    qv_free(g.m->out_lists);
    g.m->out_lists = static_cast<int32_t *>(qv_alloc(lists.size() * sizeof(int32_t)));
    std::copy(lists.begin(), lists.end(), g.m->out_lists);
    // The lists have grown, so the stored count has to follow the new array.
    g.m->out_lists_count = static_cast<uint32_t>(lists.size());
    EXPECT_EQ(match(g.m, "xbacbacx"), (std::vector<found>{{1, 3, {{2, 2, "A"}}}, {4, 6, {{5, 5, "A"}}}}));
}

// In the first rule he is written without a space between the letters, and the entry it is
// compared with is h: such a symbol counts here by its first byte alone. The other three rules
// spell their phrases letter by letter.
TEST_F(FpatMatchFgram, PlainBuildFindsTheLanguage)
{
    // No outputs: the plain build finds the same as a matcher of the phrases' letters.
    const std::string path = write("ROOT=*S\n*S = he\n*S = s h e\n*S = h i s\n*S = h e r s\n");
    matcher_guard plain{build_sfgram_conf_fpat(path.c_str(), 1)};
    ASSERT_NE(plain.m, nullptr);
    EXPECT_EQ(plain.m->gram_machine, nullptr);
    d_strings *list = init_d_strings(4);
    for (const char *e : {"h", "she", "his", "hers"})
        d_strings_add_str(list, e);
    matcher_guard strings{build_from_multiple_str_fpat(4, list)};
    rm_d_strings(list, 0);
    for (const char *text : {"ushers", "this she", "hhh", ""}) {
        SCOPED_TRACE(text);
        dl_tab *occ[2] = {init_dl_tab(8), init_dl_tab(8)};
        dl_tab *infos[2] = {init_dl_tab(8), init_dl_tab(8)};
        const uint32_t a = match_string_fpat(occ[0], nullptr, infos[0], text, plain.m, FPAT_MATCH_ALL);
        const uint32_t b = match_string_fpat(occ[1], nullptr, infos[1], text, strings.m, FPAT_MATCH_ALL);
        EXPECT_EQ(a, b);
        // The table holds two numbers for each match, hence 2 * a. Testing a == b in the condition
        // keeps the loop from reading past the shorter table when the counts differ.
        for (uint32_t k = 0; k < 2 * a && a == b; k++)
            EXPECT_EQ(get_at_dl_tab(occ[0], k), get_at_dl_tab(occ[1], k));
        for (int i = 0; i < 2; i++) {
            free_dl_tab(occ[i]);
            free_dl_tab(infos[i]);
        }
    }
    // Over symbols, the matcher is built too (the exit that refused it is gone).
    matcher_guard symbols{build_sfgram_conf_fpat(path.c_str(), 0)};
    EXPECT_NE(symbols.m, nullptr);
    matcher_guard grammar{build_fgram_conf_fpat(path.c_str(), 0)};
    EXPECT_NE(grammar.m, nullptr);
}

// A matcher built from a plain string has neither grammar machine nor symbols, so grammar matching
// reports an error and gives 0, although abc does occur in the text.
TEST_F(FpatMatchFgram, WithoutGrammarMachineMatchingIsRefused)
{
    matcher_guard plain{build_from_str_fpat("abc")};
    qv_test::ErrorRecorder errors;
    result_guard r;
    EXPECT_EQ(match_string_fgram_fpat(r.r, "abc", plain.m, 0, 0), 0u);
    EXPECT_EQ(errors.last(), "match_gram without submatching is not implemented; use match instead\n");
    // No symbols: an empty name.
    EXPECT_EQ(symbol_name(plain.m, 3), "");
}

// Closing symbols carry a parenthesis that the name drops. The cut is made blindly, so the
// one-byte symbol x comes out empty, and a number outside the alphabet gives an empty name too.
TEST_F(FpatMatchFgram, SymbolNamesLoseTheirLastByte)
{
    matcher_guard g{grammar_matcher("ROOT=*S\n*S = @Noun x\n*Noun = n\n")};
    ASSERT_NE(g.m, nullptr);
    EXPECT_EQ(symbol_name(g.m, static_cast<int32_t>(inString_alph_o(g.m->gram_symbols, "Noun)", nullptr))),
              "Noun");
    EXPECT_EQ(symbol_name(g.m, static_cast<int32_t>(inString_alph_o(g.m->gram_symbols, "x", nullptr))), "");
    EXPECT_EQ(symbol_name(g.m, 1000000), "");
}

TEST_F(FpatMatchFgram, ComputeReverseLeavesTheBuilderUnchanged)
{
    const std::string path = write(kAnimals);
    tvf *reader = open_from_filename_tvf(path.c_str(), "r");
    d_string *error = init_d_string(10);
    fgram_builder *b = load_from_tvf_fgram_builder(reader, error);
    // The builder is used long after this, so it must have taken all it needs from the reader by
    // now.
    fclose_tvf(reader);
    free_d_string(error);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(build_transfso_fgram_builder(b, 1), 1);
    // Address, sizes and use count are noted together: the reversal may neither replace the
    // language, nor change it in place, nor keep a use of it.
    fso *language = b->language_automaton;
    const uint32_t states = language->nb_states, transitions = language->nb_transitions;
    const uint32_t uses = language->count, symbols = nbStrings_alph_o(b->symbols);
    fso *transducer = b->transducer;
    EXPECT_EQ(compute_reverse_fgram_fpat(b), 1);
    EXPECT_EQ(b->language_automaton, language);
    EXPECT_EQ(language->nb_states, states);
    EXPECT_EQ(language->nb_transitions, transitions);
    EXPECT_EQ(language->count, uses);
    EXPECT_EQ(b->transducer, transducer);
    EXPECT_EQ(nbStrings_alph_o(b->symbols), symbols);
    // The builder still makes the same matcher.
    matcher_guard g{build_fgram_fpat(b, 1)};
    ASSERT_NE(g.m, nullptr);
    EXPECT_EQ(match(g.m, "a dog").size(), 1u);
    // The builder goes before the guard releases the matcher, so the matcher must not need it any
    // more.
    rm_fgram_builder(b, 0);
}

TEST_F(FpatMatchFgram, SavedGrammarMatcherMatchesAlike)
{
    matcher_guard g{grammar_matcher(kAnimals)};
    ASSERT_NE(g.m, nullptr);
    const std::string path = dir.at("m.fpat");
    ASSERT_EQ(save_fpat(path.c_str(), g.m), 1);
    matcher_guard back{load_fpat(path.c_str())};
    ASSERT_NE(back.m, nullptr);
    // Names are part of the comparison, so the symbols have to survive the file as well as the
    // machines.
    EXPECT_EQ(match(back.m, "the cat saw a dog."), match(g.m, "the cat saw a dog."));
}

TEST_F(FpatMatchFgram, UnreadableGrammarFiles)
{
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(build_fgram_conf_fpat(dir.at("none").c_str(), 1), nullptr);
    EXPECT_EQ(errors.last(), "Unable to open " + dir.at("none") + ".\n");
    EXPECT_EQ(build_sfgram_conf_fpat(dir.at("none").c_str(), 1), nullptr);
    // The rule for *S calls *S again, which would give phrases without end, so the build is
    // refused.
    EXPECT_EQ(build_fgram_conf_fpat(write("ROOT=*S\n*S = a *S\n").c_str(), 1), nullptr);
    EXPECT_EQ(errors.last(), "The nonterminal *S reaches itself\n");
    EXPECT_EQ(build_fgram_conf_fpat(write("no root\n").c_str(), 1), nullptr);
    EXPECT_EQ(errors.last(), "No root defined.\n");
    // A root without rules: the plain matcher finds nothing, the grammar build is refused.
    const std::string empty = write("ROOT=*S\n*T = a\n");
    matcher_guard plain{build_sfgram_conf_fpat(empty.c_str(), 1)};
    ASSERT_NE(plain.m, nullptr);
    dl_tab *occ = init_dl_tab(4), *infos = init_dl_tab(4);
    EXPECT_EQ(match_string_fpat(occ, nullptr, infos, "a", plain.m, FPAT_MATCH_ALL), 0u);
    free_dl_tab(occ);
    free_dl_tab(infos);
    EXPECT_EQ(build_fgram_conf_fpat(empty.c_str(), 1), nullptr);
    EXPECT_EQ(errors.last(), "The grammar's language is empty\n");
}

TEST_F(FpatMatchFgram, BuildsUnderRefusedAllocations)
{
    // Every allocation of the build refused in turn: each run ends in null after the memory
    // report, or in a matcher that finds what the full build finds (some working tables
    // recover by themselves); nothing leaks either way.
    const std::string path = write(kAnimals);
    matcher_guard whole{grammar_matcher(kAnimals)};
    ASSERT_NE(whole.m, nullptr);
    const std::vector<found> want = match(whole.m, "the cat saw a dog.");
    uint64_t total = 0;
    {
        // Number 0 refuses nothing and only counts. The total is read while the matcher still
        // exists, so it covers the build and not the release.
        qv_test::FailNthAllocation counting(0);
        matcher_guard g{build_fgram_conf_fpat(path.c_str(), 1)};
        total = qv_test::alloc_calls();
    }
    ASSERT_GT(total, 0u);
    qv_test::ErrorRecorder errors;   // a refused reader may report the file as unreadable
    for (uint64_t nth = 1; nth <= total; nth++) {
        SCOPED_TRACE(nth);
        fpat *m = nullptr;
        bool refused = false;
        {
            qv_test::FailNthAllocation failing(nth);
            m = build_fgram_conf_fpat(path.c_str(), 1);
            refused = failing.failed();
        }
        // The build makes the same allocations each time, so every nth up to the total must really
        // be met. A miss would mean that the run proved nothing.
        EXPECT_TRUE(refused);
        if (m != nullptr) {
            EXPECT_EQ(match(m, "the cat saw a dog."), want);
            rm_fpat(m, 0);
        } else {
            EXPECT_FALSE(qv_test::memory_reports().empty());
        }
    }
}

// The places matter: the image test asserts that texts 0 and 5 have occurrences, so that equal
// answers are not just equally empty. Text 5 has the nested phrase abc as well as a dog; thedog
// and the double space lack the single space that the rule asks for.
const std::vector<const char *> kImageTexts = {"the cat saw a dog.", "a cat", "thedog", "the  cat", "", "zabcz a dog"};
const char kNested[] = "ROOT=*S\n*S = @X\n*S = @D \\20 @W\n*X = a @Y c\n*Y = b\n*D = t h e\n*D = a\n*W = c a t\n"
                       "*W = d o g\n";

TEST_F(FpatMatchFgram, AnImageMappedElsewhereMatchesAsTheMatcherDoes)
{
    matcher_guard g{grammar_matcher(kNested)};
    ASSERT_NE(g.m, nullptr);
    const auto want = findings(g.m, kImageTexts);
    ASSERT_FALSE(want[0].empty());
    ASSERT_FALSE(want[5].empty());
    qv_test::ErrorRecorder errors;
    // Images hold compiled forward automata, as for every matcher: the list form has none,
    // and a matcher with a part without an image has none either. The machines of the
    // grammar are imaged as they are.
    EXPECT_EQ(mem_fpat(g.m), 0u);
    EXPECT_EQ(errors.last(), "The fso representation 24 has no memory image\n");
    // Drops the expected error, so that the count of 0 at the end speaks for everything after this
    // point.
    errors.raised().clear();
    // Converts the matcher in place: the same g.m that had no image size above has one below. The
    // findings are compared again to show that the new form matches alike.
    ASSERT_NE(atd_fpat(g.m), nullptr);
    EXPECT_EQ(findings(g.m, kImageTexts), want);

    // Built in memory, mapped read-only at another address, the buffer it was built in wiped.
    const uint64_t size = mem_fpat(g.m);
    ASSERT_GT(size, 0u);
    // Elements of 64 bits give the buffer the alignment of the image. Dividing by 8 relies on the
    // image size being a multiple of 8.
    std::vector<uint64_t> built(size / 8);
    ASSERT_EQ(serialize_fpat(built.data(), g.m), size);
    qv_test::ReadOnlyMapping mapped(built.data(), size);
    ASSERT_NE(mapped.address, nullptr);
    // Describes the move from the building address to the mapped one. The pointers in the image
    // are still those of the first buffer and are corrected from this.
    const image_extent extent = qv_test::extent_between(built.data(), mapped.address, size);
    // With the first buffer zeroed, a pointer that was not corrected would read zeros instead of
    // passing by chance.
    std::fill(built.begin(), built.end(), 0);
    fpat *loaded = offset_pointers_fpat(reinterpret_cast<const fpat *>(mapped.address), &extent);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(findings(loaded, kImageTexts), want);
    free_mmap_fpat(loaded);

    // Through a file, mapped by the loader.
    const std::string path = dir.at("gram.img");
    ASSERT_EQ(create_mmapfile_fpat(g.m, path.c_str(), nullptr), 1);
    loaded = get_mmap_fpat(path.c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(findings(loaded, kImageTexts), want);
    free_mmap_fpat(loaded);
    EXPECT_EQ(errors.count(), 0u);
}

TEST_F(FpatMatchFgram, DamagedImagesAreRefusedOrMatchSafely)
{
    matcher_guard g{grammar_matcher(kAnimals)};
    ASSERT_NE(g.m, nullptr);
    // Needed first, because a matcher in list form has no image at all.
    ASSERT_NE(atd_fpat(g.m), nullptr);
    const std::string image = qv_test::buffer_image_as_offsets(static_cast<const fpat *>(g.m), mem_fpat, serialize_fpat);
    ASSERT_FALSE(image.empty());
    int loaded = 0;
    qv_test::for_each_damaged_image(image, [&](const void *copy, const image_extent &extent, bool cut) {
        qv_test::ErrorRecorder errors;
        fpat *m = offset_pointers_fpat(static_cast<const fpat *>(copy), &extent);
        // Either outcome is accepted for a damaged image, but not silence: null must come with at
        // least one error. The return leaves only this callback, and the next damaged copy
        // follows.
        if (m == nullptr) {
            EXPECT_GE(errors.count(), 1u);
            return;
        }
        // A shortened image must not get this far; only changed bytes in an image of full length
        // may load.
        EXPECT_FALSE(cut) << "a cut image relocated";
        loaded++;
        result_guard r;
        // What is found does not matter, as the damage may have changed it; the matching only has
        // to come back.
        match_string_fgram_fpat(r.r, "the cat saw a dog.", m, 0, 0);
        free_mmap_fpat(m);
    });
    EXPECT_GT(loaded, 0);   // flips of plain values load
}

}  // namespace
