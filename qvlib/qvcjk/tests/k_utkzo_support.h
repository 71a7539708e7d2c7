// Test, fuzz and benchmark support of the Korean dictionary tokenizer: the small dictionary
// its tests cut text with, and its tokenizer, with or without a Latin tokenizer (letters
// type 2, digits type 4, punctuation type 5). Header-only and free of GoogleTest.
#pragma once

#include "qvcjk/korean/k_mdic.h"
#include "qvcjk/korean/k_utkzo.h"
#include "qvcjk/tests/chinese_utf8_support.h"
#include "qvcjk/tests/k_mdic_support.h"
#include "qvtest/qv_quiet_progress.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/u_tokenizer.h"

namespace k_utkzo_support {

// Nouns N, particles J and one verb form VP (갑니다, lemma 가다). 다는 has one analysis
// (다/N 는/J); 가나다 has two of two segments (가나/N 다/N, 가/N 나다/J) that cut it apart.
inline k_mdic_test::dic_lists fixture_words()
{
    return k_mdic_test::dic_lists{
        .labels = {{"N", {u"\uAC00", u"\uAC00\uB098", u"\uB2E4"}},
                   {"J", {u"\uB294", u"\uB098\uB2E4"}},
                   {"VP", {u"\uAC11\uB2C8\uB2E4"}}},
        .pattern = {.nb_states = 5,
                    .finals = {1, 2, 3, 4},
                    .edges = {{0, "N", 1}, {1, "J", 2}, {1, "N", 3}, {0, "VP", 4}},
                    .extra_names = {}},
        .adjectives = {},
        .verbs = {{u"\uAC11\uB2C8\uB2E4", u"\uAC00\uB2E4"}},
        .frequencies = {},
    };
}

// A new tokenizer (use count 0) over a new fixture dictionary, holding the dictionary's only
// use; with_latin: the dictionary has a Latin tokenizer. Null on failure. Before threads only.
inline u_tokenizer_o *tokenizer_of(bool with_latin)
{
    qv_test::QuietProgress quiet;   // the builders' block counts
    k_mdic *d = k_mdic_test::make_k_mdic(fixture_words());
    if (d == nullptr)
        return nullptr;
    if (with_latin) {
        d->latin_tkzo = chinese_utf8_support::english_tokenizer();
        if (d->latin_tkzo == nullptr) {
            rm_k_mdic(d);
            return nullptr;
        }
        add_count_tokenizer_o(d->latin_tkzo);   // the dictionary's use
    }
    u_tokenizer_o *tokenizer = spkmdic_to_u_tokenizer_o(d);
    if (tokenizer == nullptr)
        rm_k_mdic(d);
    return tokenizer;
}

}   // namespace k_utkzo_support
