// A small speller for the user-dictionary tests: a new speller over a core whose main
// automaton holds a few words with their phonetic codes and whose phonetic map writes every
// letter as itself except c, which sounds k.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/algo/fso_copy.h"
#include "qvfs/algo/gene_map.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/repr/tr_l143_fso.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_context.h"
#include "zedaziz/speller/speller_core.h"
#include "zedaziz/speller/speller_word_state.h"
#include "zedaziz/speller/user_dic.h"

namespace user_dic_test {

// The code the map gives: every letter itself, c as k.
inline std::string code_of(const std::string &word)
{
    std::string code = word;
    for (char &c : code)
        if (c == 'c')
            c = 'k';
    return code;
}

// The (letter, code) pairs of a word, ended as paths are.
inline std::vector<uint32_t> path_of(const std::string &word)
{
    std::vector<uint32_t> path;
    const std::string code = code_of(word);
    for (size_t i = 0; i < word.size(); i++) {
        path.push_back(static_cast<unsigned char>(word[i]));
        path.push_back(static_cast<unsigned char>(code[i]));
    }
    path.push_back(QV_END_OF_LIST);
    return path;
}

inline gene_map_fso *letter_map()
{
    std::string pairs = "abcdefghijklmnopqrstuvwxyz abkdefghijklmnopqrstuvwxyz\n";
    FILE *in = fmemopen(pairs.data(), pairs.size(), "r");
    gene_map *learned = generalize_map_file(in, '-');
    fclose(in);
    gene_map_fso *map = gene_map_to_gene_map_fso(learned);
    rm_gene_map(learned, 0);
    return map;
}

inline fso *main_automaton(const std::vector<std::string> &words)
{
    fso *f = tr_l143_to_fsobject(init_tr_l143(20));
    for (const std::string &w : words)
        add_path_tree_fso(f, 0, path_of(w).data(), FSO_FINAL);
    return f;
}

// Holds the speller and everything it was made of.
class UserDicSpeller : public testing::Test {
  protected:
    static void SetUpTestSuite() { register_qvfs_kinds(); }

    void SetUp() override
    {
        sp_ = new_speller();
        ASSERT_NE(sp_, nullptr);
        core_ = make_speller_core(main_automaton({"house", "garden"}), letter_map(), nullptr, nullptr);
        ASSERT_NE(core_, nullptr);
        ASSERT_EQ(set_core_speller(sp_, core_), 1);
    }

    void TearDown() override { rm_speller(sp_, 0); }

    speller *sp_ = nullptr;
    speller_core *core_ = nullptr;
};

// Words of a word list written by the user-dictionary writers, in order.
inline std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1)
        lines.push_back(text.substr(from, nl - from));
    return lines;
}

}   // namespace user_dic_test
