// The grammar search over token lattices: the same chosen matches as a plain walk of every
// search path on small random lattices and grammars, long wild-card tokens searched in
// bounded work, and the cap on the items of one start position.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvcjk/dtagger/grammar_search.h"
#include "qvcjk/tests/dtagger_samples.h"
#include "qvcjk/tests/grammar_tagger_test_support.h"
#include "qvcjk/match_ranker.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvmrph/mdic_o/mdic_o.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvtest/qv_test_support.h"

namespace {

using grammar_tagger_test::grammar_list;

using dtagger_samples::analyses_of_tokens;
using dtagger_samples::lattice_of;

// One point of the walk: a lattice state, a grammar state and the bytes read between the start and
// here. wildcard records that a '*' was used anywhere on the path. wildcard_only marks a '*' that
// has taken a byte but has not been left yet.
struct walk_item {
    uint32_t lattice, grammar;
    std::string bytes;
    uint32_t wildcard, wildcard_only;
};

// Follows one label from state q and gives the state reached, or QV_NONE when there is no such
// arc. The target must be read before the transition is freed, since it is taken from it.
uint32_t step(fso *g, uint32_t q, uint32_t c)
{
    void *t = g->slots.getTransX(g);
    uint32_t to = QV_NONE;
    if (g->slots.firstTransLetX(g, t, q, c, 0) != nullptr)
        to = arrStateX_fsobject(g, t);
    g->slots.freeTransX(g, t);
    return to;
}

// Every search path walked as it comes, nothing shared or skipped.
void plain_walk(match_ranker *ranker, fso *lattice, uint32_t n, fso *g)
{
    void *t = lattice->slots.getTransX(lattice);
    // The lattice states 0 to n - 1 serve as the start positions, one for each token, and each is
    // walked with a fresh stack from the grammar's state 0.
    for (uint32_t s = 0; s < n; s++) {
        std::vector<walk_item> stack{{s, 0, "", 0, 0}};
        while (!stack.empty()) {
            const walk_item item = stack.back();
            stack.pop_back();
            // A non-zero state type marks the end of an analysis in the lattice, and its value is
            // passed on as the end position. A match needs both automata to be in such a state at
            // once.
            const int32_t end = stateType_fsobject(lattice, item.lattice);
            if (end != 0 && stateType_fsobject(g, item.grammar) != 0)
                add_match_ranker(ranker, s, static_cast<uint32_t>(end), item.bytes.c_str(), item.wildcard);
            std::vector<std::pair<uint32_t, uint32_t>> arcs;
            for (void *x = lattice->slots.firstTransX(lattice, t, item.lattice); x != nullptr;
                 x = lattice->slots.nextTransX(lattice, t))
                arcs.emplace_back(lattice->slots.labelX(lattice, t, 0), arrStateX_fsobject(lattice, t));
            for (const auto &[c, d] : arcs) {
                const std::string read = item.bytes + static_cast<char>(c);
                if (item.wildcard_only == 0) {
                    const uint32_t to = step(g, item.grammar, c);
                    if (to != QV_NONE)
                        stack.push_back({d, to, read, item.wildcard, 0});
                }
                const uint32_t star = step(g, item.grammar, '*');
                if (star == QV_NONE)
                    continue;
                // The star matches nothing more: the grammar moves past it while the lattice stays
                // where it is.
                stack.push_back({item.lattice, star, item.bytes, 1, 0});
                // A star cannot take a blank, a colon or a slash, so it stays inside one root or
                // one tag and cannot run on into the next field or token.
                if (c != ' ' && c != ':' && c != '/') {
                    // The byte is taken either with the star kept open, which sets wildcard_only,
                    // or as its last byte. Leaving an open star without a further byte leads to
                    // the same item as the second way, so this walk can add one match more than
                    // once.
                    stack.push_back({d, item.grammar, read, 1, 1});
                    stack.push_back({d, star, read, 1, 0});
                }
            }
        }
    }
    lattice->slots.freeTransX(lattice, t);
}

using chosen = std::vector<std::pair<uint32_t, std::string>>;

// Turns the ranker's choice into pairs of position and analysis that compare with ==. The two
// containers run in parallel, entry k of one belonging to entry k of the other, and the strings
// are copied before both are freed.
chosen chosen_of(match_ranker *ranker)
{
    dl_tab *positions = init_dl_tab(8);
    d_strings *analyses = init_d_strings(8);
    const uint32_t n = get_best_matches_match_ranker(positions, analyses, ranker);
    chosen out;
    for (uint32_t k = 0; k < n; k++)
        out.emplace_back(get_at_dl_tab(positions, k), get_at_d_strings(nullptr, analyses, k));
    free_dl_tab(positions);
    rm_d_strings(analyses, 0);
    return out;
}

// Builds one token's analysis from one or two morphemes, for instance "/ab/a/:/N/V/". With five
// short roots over two letters and three tags, different analyses often share prefixes, which is
// where a search has paths to share.
std::string random_analysis(std::mt19937 &rng)
{
    const char *roots[] = {"a", "b", "ab", "ba", "aab"};
    const char *tags[] = {"N", "V", "P"};
    const int morphemes = 1 + static_cast<int>(rng() % 2);
    std::string r = "/", t = "/";
    for (int m = 0; m < morphemes; m++) {
        r += std::string(roots[rng() % 5]) + "/";
        t += std::string(tags[rng() % 3]) + "/";
    }
    return r + ":" + t;
}

// A grammar entry over tokens first..first+len-1: one of each token's analyses, some root
// bytes or whole fields made wild cards, sometimes a tag changed so that it fails.
std::string random_entry(std::mt19937 &rng, const analyses_of_tokens &tokens)
{
    const auto n = static_cast<uint32_t>(tokens.size());
    // The length is at most 3 and is cut to the tokens that remain: with four tokens and first = 3
    // it can only be 1.
    const uint32_t first = rng() % n, len = 1 + rng() % std::min<uint32_t>(3, n - first);
    std::string entry;
    for (uint32_t i = first; i < first + len; i++) {
        std::string a = tokens[i][rng() % tokens[i].size()];
        const size_t colon = a.find(':');
        std::string roots = a.substr(0, colon), tags = a.substr(colon);
        switch (rng() % 4) {
        case 0: roots = "/*/"; break;
        case 1: {
            // The index skips the leading slash. For "/ab/" it is 1, 2 or 3, and when it falls on
            // the slash at 3 the roots stay as they are, so the number of fields never changes.
            const size_t at = 1 + rng() % (roots.size() - 1);
            if (roots[at] != '/')
                roots[at] = '*';
            break;
        }
        case 2:
            // tags begins with the colon, so ":/N/" becomes ":XN/". No generated analysis contains
            // an X, so the entry cannot match.
            if (rng() % 3 == 0)
                tags[1] = 'X';
            break;
        default: break;
        }
        // The blank closes each token's part, which lets entries of several tokens follow the
        // lattice across token borders.
        entry += roots + tags + " ";
    }
    return entry;
}

// In each round the plain walk and the search see the same lattice and grammar, each with its own
// ranker. The chosen matches and the number of matches must agree, so a match lost or added by the
// search shows even where it would not have been chosen.
TEST(GrammarTaggerSearchTest, ChoosesWhatEverySearchPathWouldChoose)
{
    qv_test::ScratchDir dir;
    // A fixed seed gives the same rounds on each run, so a failing round number can be reproduced.
    std::mt19937 rng(20261228);
    size_t wild = 0, tokens_chosen = 0;
    grammar_search_scratch *shared = init_grammar_search_scratch();   // kept from round to round
    for (int round = 0; round < 60; round++) {
        SCOPED_TRACE(round);
        analyses_of_tokens tokens(1 + rng() % 4);
        for (auto &t : tokens) {
            t.resize(1 + rng() % 3);
            for (std::string &a : t)
                a = random_analysis(rng);
        }
        std::vector<std::string> entries;
        for (uint32_t e = 0, ne = 1 + rng() % 6; e < ne; e++)
            entries.push_back(random_entry(rng, tokens));
        fso *lattice = lattice_of(tokens);
        fso *g = grammar_list(entries, dir);
        const auto n = static_cast<uint32_t>(tokens.size());
        match_ranker *plain = init_match_ranker();
        match_ranker *searched = init_match_ranker();
        plain_walk(plain, lattice, n, g);
        // A return of 0 means that no start position was cut by the item cap. A cut one could have
        // lost matches, and the comparison would mean little.
        EXPECT_EQ(search_grammar_lattice(searched, lattice, n, g, 0), 0u);
        const chosen want = chosen_of(plain);
        EXPECT_EQ(chosen_of(searched), want);
        // The third search uses the scratch kept over all the rounds. It must choose the same as
        // the one without it, so nothing left from an earlier lattice may leak into this one.
        match_ranker *reused = init_match_ranker();
        search_grammar_lattice(reused, lattice, n, g, 0, GRAMMAR_SEARCH_MAX_ITEMS, shared);
        EXPECT_EQ(chosen_of(reused), want);
        free_match_ranker(reused);
        tokens_chosen += want.size();
        for (const std::string &e : entries)
            wild += e.find('*') != std::string::npos;
        EXPECT_EQ(get_nb_matches_match_ranker(searched), get_nb_matches_match_ranker(plain));
        free_match_ranker(plain);
        free_match_ranker(searched);
        rm_fsobject(lattice);
        rm_fsobject(g);
    }
    free_grammar_search_scratch(shared);
    // The cases must exercise what they compare.
    EXPECT_GT(tokens_chosen, 40u);
    EXPECT_GT(wild, 40u);
}

TEST(GrammarTaggerSearchTest, LongWildCardTokensTakeBoundedWork)
{
    qv_test::ScratchDir dir;
    const std::string root(3000, 'a');
    const analyses_of_tokens tokens = {{"/" + root + "/:/N/", "/" + root + "b/:/V/"}, {"/x/:/P/"}};
    fso *lattice = lattice_of(tokens);
    fso *g = grammar_list({"/*a*a*/:/N/ ", "/*/:/V/ /x/:/*/ "}, dir);
    dl_tab *positions = init_dl_tab(4);
    d_strings *analyses = init_d_strings(4);
    // Without the sharing of equal items the first entry alone would walk millions of paths.
    match_ranker *ranker = init_match_ranker();
    // Returning 0 under a cap of 100000 items shows that the work grows with the distinct items
    // and not with those millions of placements.
    EXPECT_EQ(search_grammar_lattice(ranker, lattice, 2, g, 0, 100000), 0u);
    free_match_ranker(ranker);
    // The first entry matches the first token alone, the second entry both tokens. The longer
    // match is chosen, so the first token gets its V analysis and not the N one.
    ASSERT_EQ(match_token_lattice_grammar(positions, analyses, lattice, 2, g, 0), 2u);
    EXPECT_EQ(std::string(get_at_d_strings(nullptr, analyses, 0)), "/" + root + "b/:/V/");
    EXPECT_EQ(std::string(get_at_d_strings(nullptr, analyses, 1)), "/x/:/P/");
    free_dl_tab(positions);
    rm_d_strings(analyses, 0);
    rm_fsobject(lattice);
    rm_fsobject(g);
}

TEST(GrammarTaggerSearchTest, TheCapCutsOneStartPositionAndKeepsTheOthers)
{
    qv_test::ScratchDir dir;
    const analyses_of_tokens tokens = {{"/" + std::string(50, 'a') + "/:/N/"}, {"/b/:/V/"}};
    fso *lattice = lattice_of(tokens);
    fso *g = grammar_list({"/*a*a*/:/N/ ", "/b/:/V/ "}, dir);
    match_ranker *ranker = init_match_ranker();
    // Fifty letters under a pattern with three stars need far more than 20 items, so position 0 is
    // given up and counted. The short token at position 1 fits under the cap, which applies to
    // each start position separately.
    EXPECT_EQ(search_grammar_lattice(ranker, lattice, 2, g, 0, 20), 1u);
    dl_tab *positions = init_dl_tab(4);
    d_strings *analyses = init_d_strings(4);
    ASSERT_EQ(get_best_matches_match_ranker(positions, analyses, ranker), 1u);
    EXPECT_EQ(get_at_dl_tab(positions, 0), 1);
    free_match_ranker(ranker);
    free_dl_tab(positions);
    rm_d_strings(analyses, 0);
    rm_fsobject(lattice);
    rm_fsobject(g);
}

TEST(GrammarTaggerSearchTest, TheTraceGoesToTheDiagnosticsSink)
{
    qv_test::ScratchDir dir;
    fso *lattice = lattice_of({{"/b/:/V/"}});
    fso *g = grammar_list({"/b/:/V/ "}, dir);
    // The sink is a plain function pointer, so the lambda can capture nothing and writes to a
    // static string. It outlives the test, hence the clear before use when the test is repeated.
    static std::string seen;
    seen.clear();
    qv_diag_sink previous = get_qv_diag_sink();
    set_qv_diag_sink([](uint32_t, const char *text, size_t length) { seen.append(text, length); });
    match_ranker *ranker = init_match_ranker();
    search_grammar_lattice(ranker, lattice, 1, g, 1);
    // The former sink is put back before the checks, so later diagnostics no longer end up in the
    // string.
    set_qv_diag_sink(previous);
    // The first item of the walk has no wild card and stands at state 0 of both automata, so its
    // four lines are known in advance.
    EXPECT_NE(seen.find("has wild card: 0\nmatch wild card only: 0\ntoken fso state: 0\ngram fso state: 0\n"),
              std::string::npos);
    EXPECT_NE(seen.find("match rule: /b/:/V/ \n"), std::string::npos);
    free_match_ranker(ranker);
    rm_fsobject(lattice);
    rm_fsobject(g);
}

}   // namespace
