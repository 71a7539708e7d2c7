// White-space spellers for the tests: made from a word list written into a scratch folder,
// with the apostrophe rules of the examples, and the answers of one over a table of words.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"
#include "zedaziz/cspeller/cspeller.h"

namespace cspeller_test {

// "dont" -> "don't" (before a final t) and "cats" -> "cats'" (at the end of the word).
inline const cspeller_insertion_rule kApostrophes[] = {{'\'', "t#"}, {'\'', "#"}};

// The words of the examples: proper names, contractions, run-together pairs, deletions.
inline const std::vector<std::string> kWords = {
    "Paris", "pars",  "don't", "don",  "cats'", "house", "bost",  "boat", "dark", "horse",
    "cat",   "snake", "book",  "end",  "boo",   "kend",  "books", "tore", "store", "John",
};

// A speller over words (written one a line into a scratch file); null when it failed.
inline cspeller *speller_of(const std::vector<std::string> &words, bool with_reversed = true,
                            const cspeller_insertion_rule *rules = kApostrophes, uint32_t nb_rules = 2)
{
    register_qvfs_kinds();
    qv_test::ScratchDir dir;
    const std::string path = dir.at("words");
    FILE *list = fopen(path.c_str(), "wb");
    EXPECT_NE(list, nullptr);
    if (list == nullptr)
        return nullptr;
    for (const std::string &w : words)
        fprintf(list, "%s\n", w.c_str());
    fclose(list);
    return build_cspeller_from_word_list(path.c_str(), rules, nb_rules, with_reversed ? 1 : 0);
}

// The correction of word, or "-" when there is none.
inline std::string correction_of(const cspeller *c, const char *word, p_engine *pool = nullptr)
{
    d_string *out = init_d_string(32);
    const int found = suggest_correction_cspeller(out, nullptr, nullptr, word, c, pool);
    std::string answer = found == 1 ? get_buff_d_string(out) : "-";
    free_d_string(out);
    return answer;
}

// The words a table of answers is taken over: listed, correctable and hopeless ones.
inline const std::vector<std::string> kProbes = {
    "Paris", "paris", "dont",  "cats", "housse", "boast", "darkhorse", "catsnake",
    "bookend", "bookstore", "donxt", "zzzz", "", "john", "x", "hous#e",
};

// Whether the word is listed, then its correction, for each probe: one line a probe.
inline std::string answers_of(const cspeller *c)
{
    std::string all;
    for (const std::string &w : kProbes)
        all += w + ":" + std::to_string(is_word_correct_cspeller(w.c_str(), c)) + ":" + correction_of(c, w.c_str()) +
               "\n";
    return all;
}

}  // namespace cspeller_test
