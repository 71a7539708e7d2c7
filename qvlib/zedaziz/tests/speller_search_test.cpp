/*
 * Checks the suggestion search against a brute-force oracle, then pins down single behaviours with
 * small hand-made cases. The oracle lists target spellings from the dictionary and scores them
 * with its own dynamic program, so it shares only the phase settings and cost constants with the
 * search. A table of operations drives that comparison, and the later tests cover state limits,
 * '#' boundaries, traces, the cost check and the hooks. A typical test gives the fixture a
 * dictionary, a phase and an input automaton, in place before the search runs. The trace stream,
 * the trace switches and the record of hook calls are global, so the tests that use them set or
 * clear them by hand.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/algo/fso_model.h"
#include "qvfs/algo/gene_map.h"
#include "qvfs/algo/mul_l4_fso.h"
#include "qvfs/alph/alph_kinds.h"
#include "qvfs/repr/at_lt12.h"
#include "qvfs/repr/mul_l4.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"
#include "zedaziz/speller/speller_core.h"
#include "zedaziz/speller/speller_search.h"
#include "zedaziz/speller/speller_suggest.h"
#include "zedaziz/tests/speller_search_support.h"

using namespace speller_search_test;

namespace {

// Twenty words; two hold compound boundaries, and "knit" and "night" carry silent letters
// in their phonetic codes.
const std::vector<dictionary_word> twenty = {
    {"cat", ""},    {"cart", ""},  {"care", ""},      {"car", ""},       {"cast", ""},
    {"coat", ""},   {"cot", ""},   {"act", ""},       {"tact", ""},      {"art", ""},
    {"bat", ""},    {"bar", ""},   {"scar", ""},      {"crate", ""},     {"trace", ""},
    {"rat", ""},    {"star", ""},  {"bar#tact", ""},  {"knit", "-nit"},  {"night", "n-i-t"},
};

// ------------------------------------------------------------------ the oracle
// The cheapest way, by a dynamic program over (input letters read, target letters made),
// that the edit operations of the phase turn the input into one target spelling; a target
// may join dictionary words with blanks when word breaks are on. +inf when none.
struct oracle_letter {
    // Target letters carry the same pair as input letters, spelling and phonetic code, so both can
    // be compared independently when phonetics are on.
    unsigned char letter;
    unsigned char phonetic;
    bool blank;   // an inserted word break
};

double oracle_cost(const speller_phase &ph, const std::vector<input_letter> &in, const std::vector<oracle_letter> &target,
                   uint32_t input_epsilon, bool germanic)
{
    const double inf = std::numeric_limits<double>::infinity();
    const size_t n = in.size(), m = target.size();
    std::vector<std::vector<double>> d(n + 1, std::vector<double>(m + 1, inf));
    d[0][0] = 0;
    const unsigned char hash = '#';
    // Keeps the lower cost and ignores steps that would leave the table, so callers may propose a
    // move without checking both ends.
    auto relax = [&](size_t i, size_t j, double c) {
        if (i <= n && j <= m && c < d[i][j])
            d[i][j] = c;
    };
    // Costs are pushed forward: every step raises i, j or both, so in this row-by-row order a cell
    // has its final value by the time it is expanded. A step that moved backwards would break
    // this.
    for (size_t i = 0; i <= n; i++)
        for (size_t j = 0; j <= m; j++) {
            const double c = d[i][j];
            if (c == inf)
                continue;
            // A blank reads no input and is the only way on from here. Skipping the other
            // operations loses nothing: an input letter that could be dropped before the blank can
            // be dropped after it at the same cost.
            if (j < m && target[j].blank) {
                relax(i, j + 1, c + ph.whitespace_cost);
                continue;
            }
            // An input letter with a silent code can be passed without making a target letter, for
            // its weight alone. In "nite" coded "nit-", the final 'e' costs just its 0.05.
            if (i < n && input_epsilon != QV_NONE && in[i].phonetic == input_epsilon)
                relax(i + 1, j, c + in[i].weight);
            // Unlike insertion, deletion is allowed at the very first letter. The weight of the
            // dropped letter is still paid, so "caart" to "cart" costs 0.4 + 0.2 for both a's plus
            // 0.9, whichever of them goes.
            if (i < n && ph.do_deletion && in[i].letter != hash)
                relax(i + 1, j, c + in[i].weight + ph.delete_cost);
            if (j < m) {
                const unsigned char b = target[j].letter, psi = target[j].phonetic;
                // A silent target letter is made without reading input, even before the first
                // input letter. This is how "knit", coded "-nit", is reached from an input
                // starting with 'n'.
                if (ph.do_phonetics && psi == SILENT && (psi != hash || germanic))
                    relax(i, j + 1, c + ph.identity_phon_cost);
                // Requires that some input has been read. From "at" this step therefore cannot
                // make the 'c' of "cat", which the table's third row relies on.
                if (ph.do_insertion && i != 0 && b != hash)
                    relax(i, j + 1, c + ph.insert_cost);
                // Crossing a compound boundary has its own fixed cost and does not depend on
                // do_insertion. Like an insertion, it cannot come before the first input letter.
                if (germanic && i != 0 && b == hash)
                    relax(i, j + 1, c + SPELLER_COMPOUND_COST);
            }
            if (i < n && j < m) {
                const unsigned char a = in[i].letter, phi = in[i].phonetic;
                const unsigned char b = target[j].letter, psi = target[j].phonetic;
                const double w = in[i].weight;
                // Both sides silent counts as phonetic agreement, even if the two automata used
                // different epsilon letters.
                const bool silent = psi == SILENT && phi == input_epsilon;
                // Without phonetics only the spelling must agree. With phonetics there are three
                // prices: letter and code agree (identity_cost), only the letter agrees
                // (identity_spell_cost), or only the code agrees (identity_phon_cost).
                if (ph.do_identity) {
                    if (!ph.do_phonetics) {
                        if (a == b)
                            relax(i + 1, j + 1, c + w + ph.identity_cost);
                    } else if (a == b) {
                        relax(i + 1, j + 1, c + w + (phi == psi || silent ? ph.identity_cost : ph.identity_spell_cost));
                    } else if ((phi == psi && (psi != hash || germanic)) || silent) {
                        relax(i + 1, j + 1, c + w + ph.identity_phon_cost);
                    }
                }
                // Equal letters are excluded so that a replacement cannot stand in for an identity
                // when identity is off or dearer. A '#' on either side is excluded as well.
                if (ph.do_replacement && a != b && a != hash && b != hash)
                    relax(i + 1, j + 1, c + w + ph.replace_cost);
                // Consumes two letters on both sides and pays both weights. "acrt" to "cart" costs
                // 0.1 + 0.2 + 0.7 for the swap, then 0.05 for the weight of 't', 1.05 in all. A
                // swap cannot straddle an inserted blank.
                if (ph.do_transposition && a != hash && i + 1 < n && j + 1 < m && !target[j + 1].blank &&
                    in[i + 1].letter == b && target[j + 1].letter == a)
                    relax(i + 2, j + 2, c + w + in[i + 1].weight + ph.transpose_cost);
            }
        }
    // Still infinite when no chain of allowed steps reads the whole input and makes the whole
    // target; the caller's cap then rejects it.
    return d[n][m];
}

// Every spelling within the cost cap with its cheapest cost: words alone and, with word
// breaks, two or three words joined by blanks.
std::map<std::string, double> oracle(const speller_phase &ph, const std::vector<dictionary_word> &words,
                                     const std::vector<input_letter> &in, uint32_t input_epsilon, bool germanic)
{
    // Pairs each letter with its code, falling back to the letter itself when the word has no
    // code, as make_dictionary does for the automaton.
    auto letters_of = [](const dictionary_word &w) {
        std::vector<oracle_letter> out;
        for (size_t i = 0; i < w.letters.size(); i++)
            out.push_back({static_cast<unsigned char>(w.letters[i]),
                           static_cast<unsigned char>(w.code.empty() ? w.letters[i] : w.code[i]), false});
        return out;
    };
    // Holds pointers into the caller's word list, which must stay unchanged while the sequences
    // are in use.
    std::vector<std::vector<const dictionary_word *>> sequences;
    for (const dictionary_word &a : words) {
        sequences.push_back({&a});
        if (!ph.do_whitespaceinsertion)
            continue;
        for (const dictionary_word &b : words) {
            sequences.push_back({&a, &b});
            if (3 * ph.whitespace_cost <= SPELLER_SEARCH_COST_LIMIT)
                for (const dictionary_word &c : words)
                    sequences.push_back({&a, &b, &c});
        }
    }
    std::map<std::string, double> out;
    for (const auto &seq : sequences) {
        std::vector<oracle_letter> target;
        std::string spelling;
        for (size_t k = 0; k < seq.size(); k++) {
            if (k > 0) {
                target.push_back({' ', 0, true});
                spelling += ' ';
            }
            for (const oracle_letter &l : letters_of(*seq[k])) {
                target.push_back(l);
                // In compounding mode the boundary is scored as a target letter but left out of
                // the spelling, so "bar#tact" is reported as "bartact".
                if (!(germanic && l.letter == '#'))
                    spelling += static_cast<char>(l.letter);
            }
        }
        const double cost = oracle_cost(ph, in, target, input_epsilon, germanic);
        // The small slack keeps a sum that lands on the cap but comes out a hair above it through
        // rounding.
        if (cost <= SPELLER_SEARCH_COST_LIMIT + 1e-6) {
            // A free match is listed at SPELLER_ZERO_COST rather than 0, as the search reports it.
            const double kept = cost == 0 ? SPELLER_ZERO_COST : cost;
            // Different sequences can spell the same string, for instance a compound and a plain
            // word once '#' is dropped, so the cheapest is kept.
            auto it = out.find(spelling);
            if (it == out.end() || kept < it->second)
                out[spelling] = kept;
        }
    }
    return out;
}

// One run of the comparison. The setter is applied to a fresh phase with identity on and the other
// operations off, so a row states only what it changes. Weights may be shorter than the word
// (missing ones are 0), but input_code needs one letter per input letter.
struct operation_row {
    const char *name;
    const char *word;
    std::vector<float> weights;
    void (*set)(speller_phase *);
    bool germanic;
    const char *input_code;   // phonetic letters of the input (phonetic rows), else null
};

// Uneven weights make a lost or doubled weight show up in the total. In the first row "cbt"
// becomes "cat" for 0.05 + (0.25 + 1.3) + (0.5 + 0.05) = 2.15.
const std::vector<operation_row> rows = {
    {"replacement", "cbt", {0.0f, 0.25f, 0.5f},
     [](speller_phase *p) { p->do_replacement = 1, p->replace_cost = 1.3f, p->identity_cost = 0.05f; }, false, nullptr},
    {"insertion", "crt", {0.1f, 0.0f, 0.3f},
     [](speller_phase *p) { p->do_insertion = 1, p->insert_cost = 1.1f; }, false, nullptr},
    {"insertion never before the first letter", "at", {},
     [](speller_phase *p) { p->do_insertion = 1, p->insert_cost = 0.5f; }, false, nullptr},
    {"deletion", "caart", {0.0f, 0.4f, 0.2f, 0.0f, 0.0f},
     [](speller_phase *p) { p->do_deletion = 1, p->delete_cost = 0.9f; }, false, nullptr},
    {"transposition", "acrt", {0.1f, 0.2f, 0.0f, 0.05f},
     [](speller_phase *p) { p->do_transposition = 1, p->transpose_cost = 0.7f; }, false, nullptr},
    {"every edit", "caet", {0.0f, 0.1f, 0.0f, 0.2f},
     [](speller_phase *p) {
         p->do_replacement = p->do_insertion = p->do_deletion = p->do_transposition = 1;
         p->replace_cost = 1.6f, p->insert_cost = 1.7f, p->delete_cost = 1.8f, p->transpose_cost = 1.2f;
         p->identity_cost = 0.1f;
     },
     false, nullptr},
    {"phonetic steps", "nite", {0.0f, 0.1f, 0.0f, 0.05f},
     [](speller_phase *p) {
         // Three distinct identity prices expose a mix-up between them. "nite" to "knit" pays 0.6
         // for the silent 'k', nothing for the agreeing n, i and t beyond the 0.1 weight of 'i',
         // and 0.05 for the silent 'e': 0.75.
         p->do_phonetics = 1, p->identity_cost = 0.0f, p->identity_spell_cost = 0.3f, p->identity_phon_cost = 0.6f;
         p->do_replacement = 1, p->replace_cost = 1.9f;
     },
     false, "nit-"},
    {"word-break insertion", "catbar", {},
     [](speller_phase *p) { p->do_whitespaceinsertion = 1, p->whitespace_cost = 0.8f; }, false, nullptr},
    {"compound boundary", "bartact", {0.0f, 0.0f, 0.1f},
     [](speller_phase *p) { p->do_replacement = 1, p->replace_cost = 1.5f; }, true, nullptr},
};

}  // namespace

TEST(SpellerSearch, FindsWhatTheWeightedEditOracleFinds)
{
    for (const operation_row &row : rows) {
        SCOPED_TRACE(row.name);
        search_fixture fx;
        fx.dictionary = make_dictionary(twenty);
        // The phase keeps its threshold of 100, so the window around the best cost prunes nothing
        // here. The oracle knows only the cap, and a narrow window would make the two lists
        // differ.
        speller_phase *ph = fx.phase();
        row.set(ph);
        std::vector<input_letter> in = plain_input(row.word, row.weights);
        uint32_t input_epsilon = QV_NONE;
        if (row.input_code != nullptr) {
            for (size_t i = 0; i < in.size(); i++)
                in[i].phonetic = static_cast<unsigned char>(row.input_code[i]);
            input_epsilon = SILENT;
        }
        fx.set_input(in, input_epsilon);
        ensure_heap_size(&fx.engine->queue, 1u << 20);   // nothing dropped by a full queue
        uint32_t states = 0;
        const auto found = fx.search(row.word, 0, row.germanic, &states);
        const auto expected = oracle(*ph, twenty, in, input_epsilon, row.germanic);
        // With nothing expected, the loop over missing words would pass without checking anything.
        ASSERT_FALSE(expected.empty());
        // Staying below this bound shows that the search ended by itself and not at the limit on
        // state numbers, so its list can be compared as complete.
        EXPECT_LT(states, 60000u);
        std::map<std::string, double> got;
        for (const auto &[word, cost] : found) {
            EXPECT_EQ(got.count(word), 0u) << word << " listed twice";
            got[word] = cost;
        }
        // Checked in both directions: this loop catches missing words and wrong costs, the next
        // one catches extra words.
        for (const auto &[word, cost] : expected) {
            ASSERT_EQ(got.count(word), 1u) << "missing " << word;
            EXPECT_NEAR(got[word], cost, 1e-4) << word;
        }
        for (const auto &[word, cost] : got)
            EXPECT_EQ(expected.count(word), 1u) << "unexpected " << word << " at " << cost;
        // Ordered: costs never fall.
        for (size_t i = 1; i < found.size(); i++)
            EXPECT_LE(found[i - 1].second, found[i].second);
    }
}

TEST(SpellerSearch, AnExactWordCostsItsIdentitiesAndWeightsAndZeroIsKeptAboveZero)
{
    search_fixture fx;
    fx.dictionary = make_dictionary(twenty);
    speller_phase *ph = fx.phase();
    fx.set_input(plain_input("cart"));
    const auto free_match = fx.search("cart");
    ASSERT_EQ(free_match.size(), 1u);
    EXPECT_EQ(free_match[0].first, "cart");
    // Exact equality is intended: the zero cost is a constant put in place of the sum, not a
    // computed value.
    EXPECT_EQ(free_match[0].second, SPELLER_ZERO_COST);

    ph->identity_cost = 0.25f;
    fx.set_input(plain_input("cart", {0.5f, 0.0f, 0.0f, 0.0f}));
    const auto paid = fx.search("cart");
    ASSERT_EQ(paid.size(), 1u);
    // Four identities at 0.25 plus the 0.5 weight of the first letter give 1.5.
    EXPECT_NEAR(paid[0].second, 4 * 0.25 + 0.5, 1e-6);
    EXPECT_EQ(fx.state->progress, static_cast<int32_t>(WORD_STATE_SEARCHED));
}

TEST(SpellerSearch, MaxstatesOneFindsNothingAndZeroSetsNoLimit)
{
    search_fixture fx;
    fx.dictionary = make_dictionary(twenty);
    speller_phase *ph = fx.phase();
    ph->do_replacement = 1;
    ph->replace_cost = 1.0f;
    fx.set_input(plain_input("cat"));
    ph->maxstates = 1;
    EXPECT_TRUE(fx.search("cat").empty());
    ph->maxstates = 0;
    const auto unlimited = fx.search("cat");
    ph->maxstates = 5;
    const auto few = fx.search("cat");
    // Only replacement is on, so candidates have three letters: "cat" at 0, then "car", "cot",
    // "bat" and "rat" at 1, then "act", "art" and "bar" at 2. More than five results means the
    // search went on to the words at cost 2.
    EXPECT_GT(unlimited.size(), 5u);
    EXPECT_LT(few.size(), unlimited.size());
}

TEST(SpellerSearch, TwoPathsSpellingOneStringLeaveOneSuggestionAtTheLowerCost)
{
    search_fixture fx;
    fx.dictionary = make_dictionary(twenty);
    fx.phase();
    fx.set_input(plain_input("cot", {0.0f, 0.0f, 0.0f}));
    // A second way to read the first letter, dearer.
    fso *f = fx.engine->input;
    const float dear = 0.5f;
    uint32_t bits;
    memcpy(&bits, &dear, sizeof bits);
    const uint32_t labels[3] = {'c', 0, bits};
    // Added after set_input, which clears the automaton first. State 0 now has two parallel 'c'
    // transitions to state 1, with weights 0 and 0.5, so "cot" is reached at cost 0 and at 0.5.
    f->slots.addTrans(f, 0, labels, 1);
    const auto found = fx.search("cot");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].first, "cot");
    EXPECT_EQ(found[0].second, SPELLER_ZERO_COST);
}

TEST(SpellerSearch, ACompoundBoundaryIsNeverInsertedOrReplaced)
{
    search_fixture fx;
    fx.dictionary = make_dictionary({{"ab#c", ""}, {"#ab", ""}});
    speller_phase *ph = fx.phase();
    ph->do_insertion = ph->do_replacement = 1;
    // Edits are made very cheap so that a '#' wrongly inserted or replaced would give "ab#c" at
    // 0.1 and surely appear in the list.
    ph->insert_cost = ph->replace_cost = 0.1f;
    struct {
        const char *word;
        bool germanic;
        const char *absent;    // never suggested
        const char *present;   // suggested at the compound cost, or null
    } cases[] = {
        {"abc", false, "ab#c", nullptr},   // '#' not inserted
        {"abxc", false, "ab#c", nullptr},  // nor replaced
        {"abc", true, "ab#c", "abc"},      // crossed inside the word
        {"ab", true, "ab", nullptr},       // but not before the first letter ("#ab")
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.word) + (c.germanic ? " compounding" : ""));
        fx.set_input(plain_input(c.word));
        std::map<std::string, float> got;
        for (const auto &[w, k] : fx.search(c.word, 0, c.germanic))
            got[w] = k;
        // In the compounding case "ab#c" must be absent under that spelling because the crossed
        // boundary is dropped from the suggested word.
        EXPECT_EQ(got.count(c.absent), 0u);
        if (c.present != nullptr) {
            ASSERT_EQ(got.count(c.present), 1u);
            EXPECT_NEAR(got[c.present], SPELLER_COMPOUND_COST, 1e-6);
        }
    }
}

TEST(SpellerSearch, AStateWithMoreTransitionsThanTheFirstBufferIsReadWhole)
{
    // 400 transitions out of state 0 (letters repeat: the automaton is not deterministic);
    // only the last one reaches a final state.
    mul_l4 *m = init_mul_l4(410, 2);
    for (uint32_t s = 0; s <= 400; s++)
        add_state_mul_l4(m);
    // Letters a to y repeat every 25 transitions and lead to non-final states; 'z' occurs once, at
    // k = 399. A read that stopped early and missed that transition would leave the list empty.
    for (uint32_t k = 0; k < 400; k++) {
        const uint32_t letters[2] = {k == 399 ? 'z' : 'a' + k % 25, 0};
        add_tr_mul_l4_ordered(m, 0, letters, k + 1);
    }
    search_fixture fx;
    // From here the automaton belongs to the fixture, whose destructor removes it, so the test
    // does not free it.
    fx.dictionary = mul_l4_to_fsobject(m);
    fx.dictionary->slots.setStateType(fx.dictionary, 400, FSO_FINAL);
    fx.phase();
    fx.set_input(plain_input("z"));
    const auto found = fx.search("z");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].first, "z");
    EXPECT_GE(fx.engine->dict_transitions_bytes, 401u * 12u);
}

TEST(SpellerSearch, TheTraceGoesOnlyToTheGivenStreamAndNeverForPhaseZero)
{
    search_fixture fx;
    fx.dictionary = make_dictionary(twenty);
    // Asking for phase 1 also creates phase 0, since the fixture fills the list up to the index.
    fx.phase(1);
    fx.set_input(plain_input("cat"));
    FILE *trace = tmpfile();
    set_speller_trace_stream(trace);
    // While the test only appends, the flushed stream position equals the number of bytes written
    // so far.
    auto written = [&] {
        fflush(trace);
        return ftell(trace);
    };

    trace_suggestion_sp = 1;
    fx.search("cat", 0);
    EXPECT_EQ(written(), 0L);
    // The switch is used up even though phase 0 wrote nothing, which is why it is set again before
    // the next search.
    EXPECT_EQ(trace_suggestion_sp.load(), 0);

    trace_suggestion_sp = 1;
    fx.search("cat", 1);
    const long traced = written();
    EXPECT_GT(traced, 0L);
    EXPECT_EQ(trace_suggestion_sp.load(), 0);   // one search only
    std::string text(static_cast<size_t>(traced), '\0');
    rewind(trace);
    ASSERT_EQ(fread(text.data(), 1, text.size(), trace), text.size());
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(text.rfind("******* FUNCTION suggestion_sp *****\n", 0), 0u);
    EXPECT_NE(text.find("SUGGESTION "), std::string::npos);
    EXPECT_NE(text.find("->\t\tId 1[1,1](0.000000):\n"), std::string::npos);

    show_phase = 1;
    // The stream was just read. C requires a repositioning between reading and writing, and the
    // end position is also the right base for measuring growth.
    fseek(trace, 0, SEEK_END);
    const long before = written();
    fx.search("cat", 0);
    EXPECT_GT(written(), before);
    // Unlike the trace switch, this one is cleared by hand; left on, it would carry over into
    // later tests.
    show_phase = 0;

    // Without a stream nothing is written, whatever the switches.
    set_speller_trace_stream(nullptr);
    trace_suggestion_sp = 1;
    show_phase = 1;
    EXPECT_EQ(fx.search("cat", 1).size(), 1u);
    show_phase = 0;
    trace_suggestion_sp = 0;
    fclose(trace);
}

TEST(SpellerSearch, TheCompoundVariantTracesEntriesOnlyAlsoForPhaseZeroAndLeavesTheSwitchOn)
{
    search_fixture fx;
    fx.dictionary = make_dictionary(twenty);
    fx.phase(0);
    fx.set_input(plain_input("cat"));
    FILE *trace = tmpfile();
    set_speller_trace_stream(trace);
    trace_suggestion_sp = 1;
    EXPECT_EQ(fx.search("cat", 0, true).size(), 1u);
    // This variant does not consume the switch, so the test clears it itself.
    EXPECT_EQ(trace_suggestion_sp.load(), 1);
    trace_suggestion_sp = 0;
    set_speller_trace_stream(nullptr);
    // The position counts buffered output too, and the rewind below flushes it before the read.
    const long length = ftell(trace);
    // Sized by byte count because the trace holds NUL bytes, which would cut a C string short.
    std::string text(static_cast<size_t>(length), '\0');
    rewind(trace);
    ASSERT_EQ(fread(text.data(), 1, text.size(), trace), text.size());
    fclose(trace);
    const std::string header = "******* FUNCTION suggestion_sp *****\n";
    ASSERT_EQ(text.rfind(header, 0), 0u);
    // No input display, no solution or operation lines, entries without line feeds and
    // with the raw owed letter (none: a NUL byte).
    EXPECT_EQ(text.compare(header.size(), 21, std::string("**0[0,0](0.000000,\0):", 21)), 0);
    // Starts after the header, whose own line feed would otherwise match.
    EXPECT_EQ(text.find('\n', header.size()), std::string::npos);
    EXPECT_EQ(text.find("SUGGESTION"), std::string::npos);
    EXPECT_EQ(text.find("->"), std::string::npos);
}

TEST(SpellerSearch, CheckCostHoldsTheCapAndTheWindow)
{
    speller_phase *ph = init_speller_phase();
    ph->threshold = 1.0f;
    EXPECT_EQ(check_cost(ph, 4.0f, 4.0f, 8.0f), 1);
    EXPECT_EQ(check_cost(ph, 4.01f, 4.0f, 8.0f), 0);
    EXPECT_EQ(check_cost(ph, 1.5f, 4.0f, 1.0f), 1);
    EXPECT_EQ(check_cost(ph, 2.0f, 4.0f, 1.0f), 0);   // cost - best must stay below the window
    rm_speller_phase(ph);
}

TEST(SpellerSearch, ATranspositionStillOwingItsLetterIsNoSolution)
{
    // "ab" read as "b" owing 'a': the owed letter has no way on, so nothing is suggested;
    // "ba" takes it.
    search_fixture fx;
    fx.dictionary = make_dictionary({{"b", ""}, {"ba", ""}});
    speller_phase *ph = fx.phase();
    // With identity off the swap is the only way through the input, so "ba" can cost nothing but
    // the single 0.5.
    ph->do_identity = 0;
    ph->do_transposition = 1;
    ph->transpose_cost = 0.5f;
    fx.set_input(plain_input("ab"));
    const auto found = fx.search("ab");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].first, "ba");
    EXPECT_NEAR(found[0].second, 0.5, 1e-6);
}

namespace {

// Owns copies of the strings, so the records stay valid after the hook returns.
struct hook_call {
    std::string word, suggestion, word_code, suggestion_code;
};
// Global because the hooks are plain function pointers with no argument for test data. It is
// cleared just before the search under test.
std::vector<hook_call> hook_calls;

// Adding the length of the code to the cost makes the code the hook received visible in the final
// result.
float rescore_by_length(const speller_phase *, const char *word, const char *suggestion, const char *word_code,
                        const char *suggestion_code, editd_float_engine *, float cost)
{
    hook_calls.push_back({word, suggestion, word_code, suggestion_code});
    return cost + static_cast<float>(strlen(suggestion_code));
}

// Returning 0 drops the suggestion, here those starting with 'b'.
int no_b(const speller_phase *, const char *, const char *suggestion)
{
    return suggestion[0] != 'b';
}

}  // namespace

TEST(SpellerSearch, TheHooksFilterAndRescoreTheCollectedSuggestions)
{
    // A map without automata: every letter codes as '#'.
    gene_map_fso *map = init_gene_map_fso();
    ASSERT_NE(map, nullptr);
    alph_o *bands[2] = {get_alp_ascii_alph_o(0), get_alp_ascii_alph_o(0)};
    fso *main = init_fso_from_model(2, bands, 1);
    ASSERT_NE(main, nullptr);
    main->slots.addState(main);
    speller_core *core = make_speller_core(main, map, nullptr, nullptr);
    ASSERT_NE(core, nullptr);

    search_fixture fx;
    // The phonetic map that codes words for the rescore hook comes in through the core, so it is
    // attached before the search.
    fx.sp.core = core;
    fx.dictionary = make_dictionary(twenty);
    speller_phase *ph = fx.phase();
    ph->do_replacement = 1;
    ph->replace_cost = 1.0f;
    ph->filter_hook = no_b;
    ph->rescore_hook = rescore_by_length;
    // Builds the input automaton in place of set_input, with a path that ends before the final
    // stop; "cat" can therefore match "cbt" without paying for the '.'.
    ASSERT_EQ(make_case_hypothesis(fx.state, "cbt.", &fx.sp, ph), 1);   // may end before the stop
    hook_calls.clear();
    std::map<std::string, float> got;
    for (const auto &[w, k] : fx.search("cbt."))
        got[w] = k;
    EXPECT_EQ(got.count("bat"), 0u);   // filtered out
    ASSERT_EQ(got.count("cat"), 1u);
    // One rescore call for each listed suggestion; filtered words do not reach the rescore hook.
    ASSERT_EQ(hook_calls.size(), got.size());
    for (const hook_call &c : hook_calls) {
        EXPECT_EQ(c.word, "cbt");   // the stop is left out while coding
        EXPECT_EQ(c.word_code.find('-'), std::string::npos);
        EXPECT_EQ(c.suggestion_code.find('-'), std::string::npos);
    }
    EXPECT_STREQ(get_buff_d_string(fx.state->word), "cbt.");   // and put back
    for (const hook_call &c : hook_calls)
        if (c.suggestion == "cat") {
            EXPECT_EQ(c.suggestion_code, "###");
            // One replacement, b to a, at 1.0, plus 3 for the three-letter code "###".
            EXPECT_NEAR(got["cat"], 1.0 + 3.0, 1e-6);
        }
    // The fixture outlives the core in this test, so the pointer is dropped before the core is
    // removed.
    fx.sp.core = nullptr;
    rm_speller_core(core, 0);
}

TEST(SpellerSearch, AnUnboundedSearchStopsWhereTheExplorationsSixteenBitNumbersEnd)
{
    // Cheap edits and no maxstates: the tree would outgrow its 16-bit state and cell numbers,
    // and a pruning that cannot link its cells would never end.
    search_fixture fx;
    fx.dictionary = make_dictionary(twenty);
    speller_phase *ph = fx.phase();
    ph->do_replacement = ph->do_insertion = ph->do_deletion = ph->do_transposition = 1;
    ph->replace_cost = ph->insert_cost = ph->delete_cost = ph->transpose_cost = 0.3f;
    // Raises the queue's capacity so that the state numbers, not a full queue, are what ends this
    // search.
    ensure_heap_size(&fx.engine->queue, 1u << 20);
    fx.set_input(plain_input("scartacts"));
    qv_test::ErrorRecorder errors;
    uint32_t states = 0;
    const auto found = fx.search("scartacts", 0, false, &states);
    EXPECT_EQ(errors.count(), 0u);
    // The lower bound shows that the search really ran far, the upper one that it stopped within
    // the number range. It must do so without reporting an error and still return what it had
    // found.
    EXPECT_GT(states, 20000u);
    EXPECT_LE(states, AT_LT12_MAX_STATES);
    EXPECT_FALSE(found.empty());
}
