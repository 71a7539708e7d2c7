// Tests of the flattening of grammars into finite automata: the minimal automaton of a
// small grammar's sentences, terminals without rules, end removal, and the bound that
// stops recursive grammars.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "qvfs/core/fso.h"
#include "qvltk/rtn.h"
#include "qvltk/rtn_flatten.h"
#include "qvltk/tests/rtn_test_support.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"

namespace {

using rtn_test::grammar_of;
using rtn_test::paths_from;
using rtn_test::RtnPtr;

std::set<std::string> sentences_of(fso *f)
{
    std::set<std::string> out;
    // paths_from starts at state 0, which an automaton without states does not have; the result is
    // then the empty set.
    if (f->nb_states != 0)
        paths_from(f, f->slots.getAlph(f, 0), 0, "", &out);
    return out;
}

TEST(FlattenRtn, TwoSentenceGrammarGivesItsMinimalAutomaton)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.path() + "/g.txt";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the grammar is read from it.
    std::ofstream(path) << "*S = *A c\n*A = a\n*A = b\n";
    fso *f = build_flat_fso_from_gram_file(path.c_str(), "*S", nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(sentences_of(f), (std::set<std::string>{"a c", "b c"}));
    EXPECT_EQ(f->nb_states, 3u);   // 0 -a,b-> 1 -c-> 2
    EXPECT_EQ(f->nb_transitions, 3u);
    rm_fsobject(f);

    qv_test::ErrorRecorder errors;
    EXPECT_EQ(build_flat_fso_from_gram_file((dir.path() + "/none.txt").c_str(), "*S", nullptr), nullptr);
    EXPECT_EQ(errors.last(), "Unable to open " + dir.path() + "/none.txt.");
}

TEST(FlattenRtn, EndRemovalAndTerminalsWithoutRules)
{
    RtnPtr g = grammar_of("*S = *NP *V\n*NP = the *N\n*N = cat\n*N = dog\n*V = sleeps\n*V = eats fish\n", "*S");
    // With 0, the "$" that the root rule puts after *S stays in each sentence. Two nouns and two
    // verb phrases give 2 x 2 = 4 sentences.
    fso *kept = flatten_rtn(g.get(), 0, nullptr);
    EXPECT_EQ(sentences_of(kept), (std::set<std::string>{"the cat sleeps $", "the dog sleeps $", "the cat eats fish $",
                                                         "the dog eats fish $"}));
    rm_dollar_fso(kept);
    EXPECT_EQ(sentences_of(kept), (std::set<std::string>{"the cat sleeps", "the dog sleeps", "the cat eats fish",
                                                         "the dog eats fish"}));
    const std::set<std::string> before = sentences_of(kept);
    rm_dollar_fso(kept);   // no "$" left: nothing changes
    EXPECT_EQ(sentences_of(kept), before);
    rm_fsobject(kept);
    // Removal during the flattening has to give the same sentences as the separate rm_dollar_fso
    // call above.
    fso *removed = flatten_rtn(g.get(), 1, nullptr);
    EXPECT_EQ(sentences_of(removed), before);
    rm_fsobject(removed);
}

TEST(FlattenRtn, RecursiveGrammarStopsAtTheBound)
{
    // Expanding *S brings in another *S without end: a b, a a b b, and so on. No finite automaton
    // accepts exactly these sentences, so the state bound has to end the work, with a null result.
    RtnPtr g = grammar_of("*S = a *S b\n*S = a b\n", "*S");
    qv_test::ErrorRecorder errors;
    const flatten_limits small{.max_states = 500};
    EXPECT_EQ(flatten_rtn(g.get(), 1, &small), nullptr);
    EXPECT_EQ(errors.last(), "The flattened grammar needs more than 500 states (is it recursive?)\n");
}

}  // namespace
