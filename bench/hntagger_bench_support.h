// The lexicon the tagger benchmarks build over a word list, each word's analysis guessed from
// its ending, and the texts they tag.
#pragma once

#include <cctype>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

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

// Sentences of 8 to 20 words of the list, one word in ten unknown, capitalised at the start;
// full_stop and comma are put after a sentence and after about one word in twelve.
inline std::string hntagger_bench_text(const std::vector<std::string> &words, size_t nb_words, uint32_t seed,
                                       const char *full_stop, const char *comma)
{
    std::mt19937 random(seed);
    std::string s;
    size_t in_sentence = 0, limit = 8 + random() % 13;
    for (size_t i = 0; i < nb_words; i++) {
        std::string w = random() % 10 == 0 ? "zqx" + std::to_string(random() % 1000)
                                            : words[random() % words.size()];
        if (in_sentence == 0)
            w[0] = static_cast<char>(toupper(static_cast<unsigned char>(w[0])));
        s += w;
        if (++in_sentence == limit) {
            s += full_stop;
            in_sentence = 0;
            limit = 8 + random() % 13;
        } else {
            s += random() % 12 == 0 ? comma : " ";
        }
    }
    return s;
}

}  // namespace qv_bench
