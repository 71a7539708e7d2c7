// Fixtures of the lexical matcher's tests: a tagger over one-letter words, a small lexical
// syntax over its lexicon's alphabet, and the byte spans a matcher gives.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvmrph/lex_to_internal.h"
#include "qvstd/dl_tab.h"
#include "qvtag/tests/wtagger_test_support.h"
#include "qvtcat/lmatcher/lmatcher.h"
#include "qvtcat/tests/label_paths_support.h"
#include "zade/alph_o.h"

namespace lmatcher_test {

using Spans = std::vector<std::pair<int32_t, int32_t>>;

// "a" V, "b" N, "c" X.
inline wtagger *letters_tagger()
{
    return wtagger_test::make_tagger({"3\nvnx\n:V\n:N\n:X\n", {{"a", 0}, {"b", 1}, {"c", 2}}, true}, {{"N", 5}});
}

// The analyses "#w WORD CAN V" and "#w WORD CAN N" over alph (a tagger's lexicon alphabet,
// which so learns the meta word "#w" its lattices are given).
inline fso *lexical_syntax(alph_o *alph)
{
    return label_paths::tree_of_paths(alph, {"#w WORD CAN V", "#w WORD CAN N"});
}

inline Spans spans_of(const dl_tab *positions, int32_t n)
{
    Spans out;
    for (int32_t k = 0; k < n; k++)
        out.emplace_back(get_at_dl_tab(positions, 2 * k), get_at_dl_tab(positions, 2 * k + 1));
    return out;
}

inline Spans match(const lmatcher *lm, const char *text, const char *pattern, int line_mode = 0)
{
    dl_tab *positions = init_dl_tab(4);
    const int32_t n = match_large_str_lmatcher(positions, text, lm, pattern, nullptr, line_mode);
    Spans out = spans_of(positions, n);
    free_dl_tab(positions);
    return out;
}

}  // namespace lmatcher_test
