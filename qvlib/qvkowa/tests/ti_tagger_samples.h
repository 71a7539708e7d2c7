// Small taggers for the lattice filling's benchmark and fuzz targets, free of GoogleTest:
// an own-form part-of-speech tagger built from the tagger library's own builders into a
// scratch directory (an automaton tokenizer, a morphological dictionary of a few common
// English words, lexical patterns, tagging rules, their grammar automaton and syntax
// classes; unknown words are left to the tagger's default), and a hierarchical Unicode
// tagger of mode 0 (a pattern tagger over the Chinese segmenter of a dozen ideographs, with
// the smallest character map).
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "qvcjk/tests/dtagger_samples.h"
#include "qvcjk/tests/u_segmenter_test_support.h"
#include "qvcjk/u_htagger/u_htagger.h"
#include "qvcjk/u_segmenter_kinds.h"
#include "qvcl/classifier.h"
#include "qvcl/tests/small_chmap.h"
#include "qvfs/algo/alp_dic_d143.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvltk/aut_tokenizer.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic/mdic_builder.h"
#include "qvtag/htagger/htagger.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

namespace ti_tagger_samples {

inline std::string write_file(const std::string &path, const char *text)
{
    std::FILE *f = std::fopen(path.c_str(), "w");
    if (f == nullptr)
        return path;
    std::fputs(text, f);
    std::fclose(f);
    return path;
}

// Analysis "root:TAG" as a dictionary code: cut the word's tail, add the root's.
inline std::string code_of(const std::string &word, const std::string &root, const std::string &tag)
{
    size_t common = 0;
    while (common < root.size() && common < word.size() && root[common] == word[common])
        common++;
    return std::to_string(word.size() - common) + root.substr(common) + ":" + tag;
}

inline int save_dictionary(const std::string &path)
{
    std::vector<std::pair<std::string, std::string>> words = {
        {"the", "DT"}, {"a", "DT"},   {"an", "DT"},      {"this", "DT"},    {"of", "IN"},     {"to", "TO"},
        {"in", "IN"},  {"or", "CC"},  {"and", "CC"},     {"you", "PRP"},    {"it", "PRP"},    {"is", "VBZ"},
        {"be", "VB"},  {"may", "MD"}, {"license", "NN"}, {"software", "NN"}, {"work", "NN"},   {"program", "NN"},
        {"any", "DT"}, {"that", "IN"}, {"not", "RB"},    {"for", "IN"},     {"copy", "NN"},   {"source", "NN"},
    };
    std::sort(words.begin(), words.end());
    std::string list, codes = std::to_string(words.size()) + "\n100\n";
    for (size_t i = 0; i < words.size(); i++) {
        list += words[i].first + "," + std::to_string(i) + "\n";
        codes += code_of(words[i].first, words[i].first, words[i].second) + "\n";
    }
    std::FILE *in = fmemopen(list.data(), list.size(), "r");
    if (in == nullptr)
        return 0;
    at_l13 *a = lst_atl13(in, 1, ',', static_cast<uint32_t>(words.size() + 1));
    std::fclose(in);
    fso *words_fso = at_l13_to_fsobject(a);
    fso *f = at_l13_fso_to_at_dir_13_fso(words_fso);
    rm_fsobject(words_fso);
    std::FILE *code_stream = fmemopen(codes.data(), codes.size(), "r");
    mdic *md = f != nullptr && code_stream != nullptr ? mk_mdic_from_fso(f, code_stream, nullptr) : nullptr;
    if (code_stream != nullptr)
        std::fclose(code_stream);
    const int ok = md != nullptr ? save_mdic(path.c_str(), md) : 0;
    rm_mdic(md, 0);
    return ok;
}

inline int save_grammar(const std::string &path)
{
    at_l44 *a = init_at_l44(16);
    if (a == nullptr)
        return 0;
    set_alph_o_at_l44(a, new_alp_dic_d143_alph_o(4));
    add_state_at_l44(a);
    uint32_t rule = 1;
    for (const char *symbols : {":DT :NN", ":MD :VB", ":IN :DT :NN"})
        add_path_string_at_l44(a, 0, symbols, ' ', rule++);
    fso *f = at_l44_to_fsobject(a);
    const int ok = f != nullptr ? save_fso(path.c_str(), f) : 0;
    rm_fsobject(f);
    return ok;
}

inline int save_tokenizer(const std::string &dir, const std::string &path)
{
    aut_tokenizer *at = build_aut_tokenizer(
        nullptr, write_file(dir + "/patterns.txt", "[A-Za-z]+,2\n[0-9][0-9.,]*,4\n[.,!?;:()\"],5\n[ \\n]+,1\n").c_str());
    tokenizer_o *tk = at != nullptr ? aut_tokenizer_to_tokenizer_o(at) : nullptr;
    const int ok = tk != nullptr ? save_tokenizer_o(path.c_str(), tk) : 0;
    rm_tokenizer_o(tk, 0);
    if (tk == nullptr)
        rm_aut_tokenizer(at, 0);
    return ok;
}

inline int save_lexical_patterns(const std::string &dir, const std::string &path)
{
    classifier *cl = build_classifier_with_strings(
        write_file(dir + "/lexical.txt", "source/code,NN/NN:12\nfree/software,JJ/NN:12\n").c_str(), '/', ',', 1);
    const int ok = cl != nullptr ? save_classifier(path.c_str(), cl) : 0;
    rm_classifier(cl, 0);
    return ok;
}

// A new part-of-speech tagger (use count 0), or nullptr when a resource could not be made.
// The scratch files are removed afterwards.
inline htagger *build_pos_tagger()
{
    char templ[] = "/tmp/ti_tagger_samples_XXXXXX";
    if (mkdtemp(templ) == nullptr)
        return nullptr;
    const std::string dir = templ;
    const std::string tk = dir + "/tokenizer.bin", dic = dir + "/dictionary.bin", lex = dir + "/lexical.bin",
                      gram = dir + "/grammar.fso";
    const std::string rules =
        write_file(dir + "/rules.txt", ":DT :NN$DT/NN$20\n:MD :VB$MD/VB$30\n:IN :DT :NN$IN/DT/NN$40\n");
    const std::string syntax = write_file(dir + "/syntax.txt", "NOUN NN/NNS\nVERB VB/VBZ\nDET DT\n");
    htagger *t = nullptr;
    if (save_tokenizer(dir, tk) == 1 && save_dictionary(dic) == 1 && save_lexical_patterns(dir, lex) == 1 &&
        save_grammar(gram) == 1)
        t = build_htagger(tk.c_str(), dic.c_str(), lex.c_str(), rules.c_str(), gram.c_str(), syntax.c_str());
    for (const char *name : {"/tokenizer.bin", "/dictionary.bin", "/lexical.bin", "/grammar.fso", "/rules.txt",
                             "/syntax.txt", "/patterns.txt", "/lexical.txt"})
        std::remove((dir + name).c_str());
    rmdir(dir.c_str());
    return t;
}

// A new mode-0 Unicode tagger (use count 0) whose character map converts UTF-8, or nullptr
// when a part could not be made. The segmenter cuts the dozen ideographs it knows one by
// one; the pattern tagger's dictionary knows "dog" and "the".
inline u_htagger *build_unicode_tagger()
{
    char templ[] = "/tmp/ti_tagger_samples_XXXXXX";
    if (mkdtemp(templ) == nullptr)
        return nullptr;
    const std::string dictionary = std::string(templ) + "/dic.bin";
    mdic *md = dtagger_samples::sample_mdic();
    const bool saved = md != nullptr && save_mdic(dictionary.c_str(), md) == 1;
    rm_mdic(md, 0);
    u_htagger *t = saved ? init_u_htagger() : nullptr;
    if (t != nullptr) {
        t->htagger = build_htagger(nullptr, dictionary.c_str(), nullptr, nullptr, nullptr, nullptr);
        if (t->htagger != nullptr) {
            charset_tkize *cs = init_from_regset_charset_tkize("[A-Za-z0-9,.!?]");
            set_tkzo_htagger(t->htagger, cs != nullptr ? charset_tkize_to_tokenizer_o(cs) : nullptr);
        }
        t->utkzo = u_segmenter_test::make_segmenter(U_SEGMENTER_CHINESE);
        t->chmap = qv_test::small_chmap();
        if (t->htagger == nullptr || t->utkzo == nullptr || t->chmap == nullptr) {
            rm_u_htagger(t, 0);
            t = nullptr;
        }
    }
    std::remove(dictionary.c_str());
    rmdir(templ);
    return t;
}

}   // namespace ti_tagger_samples
