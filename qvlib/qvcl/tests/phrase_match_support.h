// The matches a phrase matcher reports (word span, character span, info) gathered into
// records the matcher tests compare.
#pragma once

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"

struct PhraseMatch {
    int32_t first_word, last_word, start, end;
    std::string info;
    bool operator==(const PhraseMatch &) const = default;
};

inline void PrintTo(const PhraseMatch &m, std::ostream *out)
{
    *out << "{" << m.first_word << "," << m.last_word << "," << m.start << "," << m.end << "," << m.info << "}";
}

// What match(words, chars, infos) reports: it fills word and character pairs and one
// NUL-ended info per match, and returns how many matches it found.
template <class Match>
std::vector<PhraseMatch> phrase_matches_of(Match match)
{
    dl_tab *words = init_dl_tab(4), *chars = init_dl_tab(4);
    d_string *infos = init_d_string(16);
    const uint32_t n = match(words, chars, infos);
    std::vector<PhraseMatch> found;
    const char *info = get_buff_d_string(infos);
    for (uint32_t i = 0; i < n; i++, info += strlen(info) + 1)
        found.push_back({get_at_dl_tab(words, 2 * i), get_at_dl_tab(words, 2 * i + 1), get_at_dl_tab(chars, 2 * i),
                         get_at_dl_tab(chars, 2 * i + 1), info});
    free_dl_tab(words);
    free_dl_tab(chars);
    free_d_string(infos);
    return found;
}
