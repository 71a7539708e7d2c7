// tlgrep_test_support: linguistic grep data assembled from small parts for the tests: a word
// tagger whose words read "go" V, "run" and "dog" V or N, a search automaton of paths over
// its tag alphabet, a network parsing noun phrases, and a token lexical syntax.
// Header only: the test programs compile *_test.cpp files alone.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvltk/rtn.h"
#include "qvltk/tests/rtn_test_support.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvmrph/wdic/wdic.h"
#include "qvtag/tests/wtagger_test_support.h"
#include "qvtag/wtagger/wtagger.h"
#include "qvtcat/tests/label_paths_support.h"
#include "qvtcat/tlgrep_api/tlgrep_data.h"
#include "zade/alph_o.h"

namespace tlgrep_test {

// Words with one reading or two; unknown words get "inc".
inline wtagger_test::dictionary_recipe ambiguous()
{
    return {"2\nvn\n:V\n:V,:N\n", {{"go", 0}, {"run", 1}, {"dog", 1}}, true};
}

constexpr const char kNounPhrases[] = "*S = ## *NP\n*NP = N dog\n";

// Data over a fresh tagger (its uses are the data's only ones): pattern of the given paths,
// network of rules with root "*S", a one-path lexical syntax. Null after an error.
inline tlgrep_data *make_data(const std::vector<std::string> &paths, const std::string &rules = kNounPhrases)
{
    wtagger *t = wtagger_test::make_tagger(ambiguous(), {{"N", 5}, {"V", 1}});
    if (t == nullptr)
        return nullptr;
    alph_o *alph = t->dictionary->mrph_dic->alph;
    for (const char *text : {"#w", "#cap", "#alpha", "inc", "zz", "Dog"})
        inAddString_alph_o(alph, text);
    rtn_test::RtnPtr g = rtn_test::grammar_of(rules, "*S");
    tlgrep_data *d = init_tlgrep_data();
    if (g == nullptr || d == nullptr) {
        rm_wtagger(t, 0);
        rm_tlgrep_data(d, 0);
        return nullptr;
    }
    unify_alph_rtn(g.get(), alph);
    d->tagger = t;
    t->count++;
    d->pattern = label_paths::tree_of_paths(alph, paths);
    d->pattern->count++;
    d->lex_syntax = label_paths::tree_of_paths(alph, {"#w WORD CAN N"});
    d->lex_syntax->count++;
    d->rtn = g.release();
    d->rtn->count++;
    return d;
}

// Releases the data with owner 0 at the end of the scope.
struct data_holder {
    tlgrep_data *d;
    explicit data_holder(tlgrep_data *data) : d(data) {}
    ~data_holder() { rm_tlgrep_data(d, 0); }
    data_holder(const data_holder &) = delete;
    data_holder &operator=(const data_holder &) = delete;
};

}  // namespace tlgrep_test
