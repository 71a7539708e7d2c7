// The lexicon the tagger benchmarks build over a word list: each word's analysis guessed from
// its ending.
#pragma once

#include <cctype>
#include <cstring>
#include <string>

namespace qv_bench {

// The analysis a lexicon line gives a word, from its ending; with possessive, "'s" words
// strip it as POS.
inline std::string hntagger_analysis_of(const std::string &w, bool possessive)
{
    auto ends = [&](const char *e) {
        const size_t n = strlen(e);
        return w.size() > n + 1 && w.compare(w.size() - n, n, e) == 0;
    };
    if (isupper(static_cast<unsigned char>(w[0])))
        return ":NNP";
    if (possessive && ends("'s"))
        return "2:POS";
    if (ends("ed"))
        return "2:VBD,2:VBN";
    if (ends("ing"))
        return "3:VBG,:NN";
    if (ends("ly"))
        return ":RB";
    if (ends("s"))
        return "1:NNS,1:VBZ";
    return ":NN,:VB";
}

}  // namespace qv_bench
