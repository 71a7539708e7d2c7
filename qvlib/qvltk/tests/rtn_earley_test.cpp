// Tests of the Earley parser into a parse DAG: the bracketed path of a sentence, one path
// per parse on ambiguous sentences checked against an enumeration of parse trees over
// random small grammars, the any-letter, lattices, limits and the drivers.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "qvfs/repr/at_l44.h"
#include "qvltk/rtn.h"
#include "qvltk/rtn_earley.h"
#include "qvltk/tests/rtn_test_support.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"

namespace {

using rtn_test::grammar_of;
using rtn_test::paths_of;
using rtn_test::RtnPtr;

// Runs the string driver on one sentence and cuts its text at the newlines, one entry per parse.
// The driver's count and its text must agree: with n = 2, the text "p", newline, "q" gives two
// lines, while a newline after the last parse would add an empty third line and fail the size
// check.
std::vector<std::string> parses_of(const rtn *g, const std::string &sentence)
{
    d_string *out = init_d_string(64);
    const uint32_t n = parse_string_rtn(out, sentence.c_str(), g);
    std::vector<std::string> lines;
    std::string all = get_buff_d_string(out);
    free_d_string(out);
    // n does not change here, so it only decides whether the loop is entered: with no parse, even
    // an empty text would otherwise be pushed as one empty line. With parses, the loop ends
    // through the break after the last piece.
    for (size_t at = 0; n != 0;) {
        const size_t nl = all.find('\n', at);
        lines.push_back(all.substr(at, nl == std::string::npos ? std::string::npos : nl - at));
        if (nl == std::string::npos)
            break;
        at = nl + 1;
    }
    EXPECT_EQ(lines.size(), n);
    return lines;
}

TEST(EarleyParse, TheCatSleepsGivesItsBracketedPath)
{
    // The two refusals below differ: "the cat" ends before *V has read a word, and "dog" occurs in
    // no rule.
    RtnPtr g = grammar_of("*S = *NP *V\n*NP = the cat\n*V = sleeps\n", "*S");
    EXPECT_EQ(parses_of(g.get(), "the cat sleeps"),
              std::vector<std::string>{"(*S:(*NP:the:cat:*NP):(*V:sleeps:*V):*S)"});
    EXPECT_TRUE(parses_of(g.get(), "the cat").empty());
    EXPECT_TRUE(parses_of(g.get(), "the dog sleeps").empty());
}

TEST(EarleyParse, AmbiguousSentenceGivesOnePathPerParse)
{
    // "a a a" splits two ways under *S = *S *S.
    RtnPtr g = grammar_of("*S = *S *S\n*S = a\n", "*S");
    std::vector<std::string> got = parses_of(g.get(), "a a a");
    // The order of the parses is not checked, so the result is sorted to match the expected list.
    // "(" sorts before "a", which puts the left-branching reading first.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"(*S:(*S:(*S:a:*S):(*S:a:*S):*S):(*S:a:*S):*S)",
                                             "(*S:(*S:a:*S):(*S:(*S:a:*S):(*S:a:*S):*S):*S)"}));
}

// Parse trees by enumeration: every bracketed reading of words[i, j) as head X.
struct brute_grammar {
    // Right sides by head; a symbol without an entry is a terminal. parses() looks heads up with
    // operator[], which would insert an empty entry for an unknown name and so turn it into a
    // head, so it must be called with heads only.
    std::map<std::string, std::vector<std::vector<std::string>>> rules;
    // The key holds the head and the span but not the words, so the memo has to be cleared
    // whenever words changes.
    std::map<std::tuple<std::string, size_t, size_t>, std::vector<std::string>> memo;
    std::vector<std::string> words;

    bool is_head(const std::string &s) const { return rules.count(s) != 0; }

    // Tries each right side of x over the span and stores the list before returning a reference to
    // it. The recursion ends because heads stand only in right sides of two or more symbols: the
    // neighbours take at least one word each, so a head's span is shorter than that of x. A rule
    // such as *S = *S would recurse for ever, since the memo is filled only at the end.
    const std::vector<std::string> &parses(const std::string &x, size_t i, size_t j)
    {
        auto key = std::make_tuple(x, i, j);
        if (auto it = memo.find(key); it != memo.end())
            return it->second;
        std::vector<std::string> out;
        for (const auto &rhs : rules[x]) {
            // Places symbol k of the right side from word at onwards; text holds what the earlier
            // symbols gave. It is a std::function because the lambda calls itself, and text goes
            // by value so that one choice of end leaves nothing behind for the next.
            std::function<void(size_t, size_t, std::string)> walk = [&](size_t k, size_t at, std::string text) {
                if (k == rhs.size()) {
                    // A reading counts only if it uses up the span. The right side "a" over two
                    // words arrives here with at = i + 1, short of j, and adds nothing.
                    if (at == j)
                        out.push_back("(" + x + text + ":" + x + ")");
                    return;
                }
                const size_t left = rhs.size() - k - 1;   // every symbol reads one word at least
                // With two symbols over [0, 3), the first may end at 1 or 2; the second, starting
                // at 1, may end at 2 or 3.
                for (size_t end = at + 1; end + left <= j; end++) {
                    if (!is_head(rhs[k])) {
                        if (end == at + 1 && words[at] == rhs[k])
                            walk(k + 1, end, text + ":" + rhs[k]);
                        continue;
                    }
                    // The reference into memo stays valid while walk adds entries, because
                    // std::map does not move its elements on insertion.
                    for (const std::string &sub : parses(rhs[k], at, end))
                        walk(k + 1, end, text + ":" + sub);
                }
            };
            walk(0, i, "");
        }
        return memo[key] = out;
    }
};

TEST(EarleyParse, RandomGrammarsGiveExactlyTheEnumeratedParses)
{
    // The fixed seed repeats the same 60 grammars with 6 sentences each, 360 comparisons in all.
    std::mt19937 random(58);
    const std::vector<std::string> heads = {"*S", "*A", "*B"}, terminals = {"a", "b"};
    for (int round = 0; round < 60; round++) {
        brute_grammar bg;
        std::string text;
        for (const std::string &h : heads) {
            const int n = 1 + static_cast<int>(random() % 3);
            for (int r = 0; r < n; r++) {
                std::vector<std::string> rhs;
                const size_t length = 1 + random() % 3;
                for (size_t k = 0; k < length; k++) {
                    // A one-symbol right side is a terminal: no unit cycles.
                    const bool head = length > 1 && random() % 2 == 0;
                    rhs.push_back(head ? heads[random() % heads.size()] : terminals[random() % terminals.size()]);
                }
                bg.rules[h].push_back(rhs);
                text += h + " =";
                for (const std::string &s : rhs)
                    text += " " + s;
                text += "\n";
            }
        }
        for (auto &[h, rs] : bg.rules) {   // a grammar file holds each rule once
            // unique drops only equal neighbours, hence the sort. Without this step a rule drawn
            // twice would make the enumeration list its parses twice.
            std::sort(rs.begin(), rs.end());
            rs.erase(std::unique(rs.begin(), rs.end()), rs.end());
        }
        RtnPtr g = grammar_of(text, "*S");
        ASSERT_NE(g, nullptr);
        for (int s = 0; s < 6; s++) {
            std::string sentence;
            bg.words.clear();
            bg.memo.clear();
            const size_t length = 1 + random() % 5;
            for (size_t k = 0; k < length; k++) {
                bg.words.push_back(terminals[random() % 2]);
                sentence += (k != 0 ? " " : "") + bg.words.back();
            }
            // The list may be empty, for instance when each *S rule contains *S again; the parser
            // must then find nothing either.
            std::vector<std::string> want = bg.parses("*S", 0, length);
            std::sort(want.begin(), want.end());
            std::vector<std::string> got = parses_of(g.get(), sentence);
            std::sort(got.begin(), got.end());   // duplicates kept: one path per parse
            ASSERT_EQ(got, want) << text << sentence;
        }
    }
}

TEST(EarleyParse, AnyLetterMatchesWordsOutsideTheGrammar)
{
    RtnPtr g = grammar_of("*S = the ? sleeps\n", "*S");
    EXPECT_EQ(parses_of(g.get(), "the zebra sleeps"), std::vector<std::string>{"(*S:the:zebra:sleeps:*S)"});
    EXPECT_TRUE(parses_of(g.get(), "a zebra sleeps").empty());

    // A lattice with two letters between the same states, both read by "?".
    at_l44 *lattice = init_at_l44(4);
    // Labels are letter numbers, which stand for the same texts in lattice and grammar only if
    // both use one alphabet.
    set_alph_o_at_l44(lattice, alph_rtn(g.get()));
    for (int i = 0; i < 4; i++)
        add_state_at_l44(lattice);
    alph_o *a = alph_rtn(g.get());
    add_tr_at_l44_ordered(lattice, 0, inAddString_alph_o(a, "the"), 1);
    add_tr_at_l44_ordered(lattice, 1, inAddString_alph_o(a, "cat"), 2);
    add_tr_at_l44_ordered(lattice, 1, inAddString_alph_o(a, "dog"), 2);
    add_tr_at_l44_ordered(lattice, 2, inAddString_alph_o(a, "sleeps"), 3);
    set_type_at_l44(lattice, 3, AT_L44_TERMINAL);
    dl_tab *map = init_dl_tab(4);
    at_l44 *dag = earley_parse_dag_rtn(lattice, g.get(), map);
    ASSERT_NE(dag, nullptr);
    EXPECT_EQ(paths_of(dag), (std::set<std::string>{"(*S the cat sleeps *S)", "(*S the dog sleeps *S)"}));
    uint32_t between = 0;   // both letters between the same two DAG states
    for (uint32_t s = 0; s < dag->nb_states; s++) {
        // Counts the transitions from s per target. A DAG with a separate branch for each word
        // would give the same two paths above, but a maximum of 1 here.
        std::map<uint32_t, int> to;
        for (at_l44_trans *t = first_trans_at_l44(dag, s); t != nullptr; t = t->next)
            to[t->target]++;
        for (auto [target, n] : to)
            between = std::max<uint32_t>(between, n);
    }
    EXPECT_EQ(between, 2u);
    EXPECT_EQ(get_at_dl_tab(map, 0), 0);   // the DAG's start sits at the input's start
    free_dl_tab(map);
    free_at_l44(dag);
    free_at_l44(lattice);
}

TEST(EarleyParse, LongSentencesAndManySetsGrowTheirTables)
{
    // Far more than 249 items in one set and 997 open constituents on one path.
    std::string text = "*S = *S a\n*S = a\n";
    for (int i = 0; i < 400; i++)
        text += "*S = *H" + std::to_string(i) + " b\n*H" + std::to_string(i) + " = x" + std::to_string(i) + " y\n";
    RtnPtr g = grammar_of(text, "*S");
    std::string sentence = "a";
    // The sentence has 1201 words, and the left recursion nests one *S per word. The *H rules add
    // items but no parse, since no x letter occurs in it.
    for (int i = 0; i < 1200; i++)
        sentence += " a";
    const std::vector<std::string> got = parses_of(g.get(), sentence);
    ASSERT_EQ(got.size(), 1u);
    // "(*S:" is four characters, so twelve of them show three nested openings.
    EXPECT_EQ(got[0].substr(0, 12), "(*S:(*S:(*S:");
}

TEST(EarleyParse, UnitCyclesStopAtTheConfiguredBound)
{
    // *S = *T, *T = *S: every sentence has infinitely many parses.
    RtnPtr g = grammar_of("*S = *T\n*T = *S\n*S = a\n", "*S");
    at_l44 *sentence = init_at_l44(4);
    set_alph_o_at_l44(sentence, alph_rtn(g.get()));
    std::vector<char> buffer(8);
    line_to_at_l44(sentence, "a", ' ', buffer.data());
    at_l44 *result = init_at_l44(10);
    earley_rtn_engine *e = init_earley_parse_dag_rtn_engine(nullptr);
    set_limits_earley_parse_dag_rtn_engine(e, {.max_sets = 1000, .max_configurations = 5000, .max_stack = 100});
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(earley_parse_dag_rtn_buff(result, sentence, g.get(), e, 1, nullptr), -1);
    // Only the start of the message is compared, so the check does not depend on which bound is
    // named after it.
    EXPECT_TRUE(errors.any_starts_with("The parse needs more than ")) << errors.last();
    // A failed parse must leave no partial DAG in the caller's automaton, which the test still
    // owns and frees below.
    EXPECT_EQ(result->nb_states, 0u);
    free_earley_parse_dag_rtn_engine(e);
    free_at_l44(result);
    free_at_l44(sentence);
}

TEST(EarleyParse, SeedRelabelsTheOuterBrackets)
{
    RtnPtr h = grammar_of("*P = a\n", "*P");
    alph_o *alph = alph_rtn(h.get());
    at_l44 *sentence = init_at_l44(4);
    set_alph_o_at_l44(sentence, alph);
    std::vector<char> buffer(8);
    line_to_at_l44(sentence, "a", ' ', buffer.data());
    at_l44 *dag = earley_parse_dag_rtn(sentence, h.get(), nullptr);
    to_pdt_seed(dag, "(*P", "*P)", "[P", "P]");
    EXPECT_EQ(paths_of(dag), std::set<std::string>{"[P a P]"});
    free_at_l44(dag);
    free_at_l44(sentence);
}

TEST(EarleyParse, FileDriverWritesParsesOrNoParse)
{
    RtnPtr g = grammar_of("*S = *NP *V\n*NP = the cat\n*V = sleeps\n", "*S");
    std::string lines = "the cat sleeps\nthe sleeps\n";
    FILE *in = fmemopen(lines.data(), lines.size(), "r");
    FILE *out = tmpfile();
    earley_parse_file_rtn(out, in, g.get(), ' ', 0);
    // The second line lacks "cat" and still yields a line of output. The stream is read before
    // fclose, which deletes a tmpfile.
    EXPECT_EQ(qv_test::bytes_of_stream(out), "(*S:(*NP:the:cat:*NP):(*V:sleeps:*V):*S)\nNO PARSE.\n");
    fclose(in);
    fclose(out);
}

}  // namespace
