// Resources of the per-language dictionary tagger tests, saved in a scratch directory: a
// small automaton word tokenizer, a sentence tokenizer cutting at ".", and a hand-made word
// dictionary (the Thai dictionary kind: a whole word maps to its root:tag analyses, in the
// order the list gives them).
#pragma once

#include <string>
#include <vector>

#include "qvcjk/dtagger_result.h"

#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/aut_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic_o/arabic_mdic.h"
#include "qvmrph/mdic_o/mdic_o.h"
#include "qvmrph/mdic_o/th_mdic.h"
#include "qvmrph/qvmrph_kinds.h"
#include "qvstd/d_strings.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"

namespace dtagger_test {

// Results as "word=root/tag [start-end]".
inline std::vector<std::string> results_of(const dtagger_result *r)
{
    std::vector<std::string> out;
    for (uint32_t i = 0; i < get_nb_results_dtagger_result(r); i++)
        out.push_back(std::string(get_word_dtagger_result(r, i)) + "=" + get_root_dtagger_result(r, i) + "/" +
                      get_tag_name_dtagger_result(r, i) + " [" +
                      std::to_string(get_char_start_pos_dtagger_result(r, i)) + "-" +
                      std::to_string(get_char_end_pos_dtagger_result(r, i)) + "]");
    return out;
}

// The kinds the saved resources are read back through; 1 when all registered.
inline int register_kinds()
{
    return register_qvfs_kinds() == 1 && register_qvtkzo_kinds() == 1 && register_qvltk_kinds() == 1 &&
                   register_qvmrph_kinds() == 1
               ? 1
               : 0;
}

// Words of letters 2 (ASCII or any byte above 127), numbers 4, punctuation 5; blanks are
// not tokens.
inline const char kTokenPatterns[] = "[A-Za-z\\x80-\\xff]+,2\n[0-9][0-9]*,4\n[.,!?],5\n[ ]+,1\n";

inline std::string save_tokenizer(const qv_test::ScratchDir &dir, const std::string &name = "words.tkz")
{
    const std::string path = dir.at(name);
    aut_tokenizer *at = build_aut_tokenizer(nullptr, dir.write("token_patterns.txt", kTokenPatterns).c_str());
    tokenizer_o *tk = at != nullptr ? aut_tokenizer_to_tokenizer_o(at) : nullptr;
    const int ok = tk != nullptr ? save_tokenizer_o(path.c_str(), tk) : 0;
    rm_tokenizer_o(tk, 0);
    if (tk == nullptr)
        rm_aut_tokenizer(at, 0);
    return ok == 1 ? path : std::string();
}

// Cuts after each ".", the break kept with the sentence it ends.
inline std::string save_sentence_tokenizer(const qv_test::ScratchDir &dir, const std::string &name = "sentences.stkzo")
{
    const std::string path = dir.at(name);
    sentence_tkzo *st = build_from_config_str_sentence_tkzo(".", nullptr);
    if (st != nullptr)
        st->keep_breaks = 1;
    const int ok = st != nullptr ? save_sentence_tkzo(path.c_str(), st) : 0;
    rm_sentence_tkzo(st, 0);
    return ok == 1 ? path : std::string();
}

// lines: "word,root:tag[,root:tag...]" one a line.
inline std::string save_dictionary(const qv_test::ScratchDir &dir, const std::string &lines,
                                   const std::string &name = "words.mdic")
{
    const std::string path = dir.at(name);
    const std::string work = dir.at(name + ".work");
    mkdir(work.c_str(), 0700);
    th_mdic *d = build_th_mdic(dir.write(name + ".txt", lines).c_str(), work.c_str());
    rmdir(work.c_str());
    mdic *md = d != nullptr ? init_mdic_mdic_o(reinterpret_cast<mdic_o *>(d)) : nullptr;
    const int ok = md != nullptr ? save_mdic(path.c_str(), md) : 0;
    if (md != nullptr)
        rm_mdic(md, 0);
    else
        free_th_mdic(d);
    return ok == 1 ? path : std::string();
}

// A one-level Arabic root dictionary: stems "word,N" numbered from 0, prefixes one a line
// (may be empty), info line N the "root:tag" items of stem N.
inline std::string save_arabic_dictionary(const qv_test::ScratchDir &dir, const std::string &stems,
                                          const std::string &prefixes, const std::string &infos,
                                          const std::string &name = "arabic.mdic")
{
    const std::string path = dir.at(name);
    d_strings *tables[4] = {init_d_strings(2), init_d_strings(2), init_d_strings(2), init_d_strings(2)};
    const std::string files[4] = {dir.write(name + ".stems", stems),
                                  prefixes.empty() ? "" : dir.write(name + ".prefixes", prefixes), "",
                                  dir.write(name + ".infos", infos)};
    for (int k = 0; k < 4; k++)
        if (tables[k] != nullptr)
            d_strings_add_str(tables[k], files[k].c_str());
    arabic_mdic *d = build_arabic_mdic(tables[0], tables[1], tables[2], tables[3], 1);
    for (d_strings *t : tables)
        rm_d_strings(t, 0);
    mdic *md = d != nullptr ? init_mdic_arabic_mdic(d) : nullptr;
    const int ok = md != nullptr ? save_mdic(path.c_str(), md) : 0;
    rm_mdic(md, 0);        // gives back the use the wrapping took
    free_arabic_mdic(d);   // then the dictionary itself
    return ok == 1 ? path : std::string();
}

}   // namespace dtagger_test
