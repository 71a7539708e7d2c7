// Word-list identifiers from word lists, for tests and fuzz targets alike (no test
// framework): one acceptor of each language's words, built into an identifier and released.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvltk/language_id/language_id.h"

namespace lid_words {

using Words = std::vector<std::string>;
using Languages = std::vector<std::pair<int32_t, Words>>;   // (language number, its words)

// A one-band acceptor of the words (end type 5; an empty word is none), wrapped; the caller
// releases it.
inline fso *words_fso(const Words &words)
{
    at_l13 *a = init_at_l13(static_cast<uint32_t>(words.size() * 4 + 10));
    add_state_atl13(a);
    for (const std::string &w : words)
        if (!w.empty())
            add_path_tree_atl13(a, 0, w.c_str(), AT_L13_TERMINAL);
    return at_l13_to_fsobject(a);
}

// The identifier over the languages, their automata released again; null when the build refuses.
inline language_id *build_identifier(const Languages &languages)
{
    std::vector<int32_t> numbers;
    std::vector<fso *> automata;
    for (const auto &[number, words] : languages) {
        numbers.push_back(number);
        automata.push_back(words_fso(words));
    }
    language_id *lid = build_language_id(static_cast<uint32_t>(numbers.size()), numbers.data(), automata.data());
    for (fso *f : automata)
        rm_fsobject(f);
    return lid;
}

}  // namespace lid_words
