// A small hand-filled language package over a tagger of one tag per word ("red" A, "car" N,
// "cars" Npl, "john" PN; anything else "inc") with noun-phrase and proper-name grammars over
// those words, for the phrase extraction's fuzz target and benchmark. Kept free of the test
// framework so that both can include it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "qvfs/core/fso.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvmemd/mem.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvmrph/mrph_dic/mrph_dic_builder.h"
#include "qvmrph/mrph_dic/mrph_dic_grammars.h"
#include "qvmrph/wdic/wdic.h"
#include "qvtag/tests/case_tokenizer_sample.h"
#include "qvtag/tests/wtagger_model_sample.h"
#include "qvtag/wtagger/wtagger.h"
#include "qvtcat/tests/label_paths_support.h"
#include "qvtcat/tlp/language_pkg.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

namespace phrase_package {

// Each code's tag as written, then the word.
inline int tag_as_written(mrph_dic_path *path, const char *tag, uint32_t, uint32_t word, alph_o *alph)
{
    clear_mrph_dic_path(path);
    return push_string_mrph_dic_path(path, alph, tag) == 1 && push_mrph_dic_path(path, word) == 1 ? 1 : -1;
}
inline int tag_unknown(mrph_dic_path *path, uint32_t word, alph_o *alph)
{
    return tag_as_written(path, "inc", 0, word, alph);
}

// Adjectives, nouns, plurals and names: "red", "car", "cars", "john".
inline wtagger *small_tagger()
{
    static const char codes[] = "4\nphrase codes\n:A\n:N\n:Npl\n:PN\n";
    FILE *in = fmemopen(const_cast<char *>(codes), sizeof(codes) - 1, "r");
    if (in == nullptr)
        return nullptr;
    mrph_dic *md = build_mrph_dic(in, ',', 0, nullptr, tag_as_written, tag_unknown);
    fclose(in);
    at_l13 *a = init_at_l13(100);
    if (md == nullptr || a == nullptr)
        return nullptr;
    add_state_atl13(a);
    uint32_t code = 1;
    for (const char *word : {"red", "car", "cars", "john"})
        add_path_tree_atl13(a, 0, word, code++);
    fso *list = at_l13_to_fsobject(a);
    fso *words = list != nullptr ? at_l13_fso_to_at_dir_13_fso(list) : nullptr;
    rm_fsobject(list);
    tokenizer_o *tk = case_tokenizer_sample::lowering_tokenizer();
    if (tk == nullptr)
        return nullptr;
    wdic *w = words != nullptr ? make_wdic_from_fso(words, md, tk, nullptr) : nullptr;
    if (w == nullptr)
        return nullptr;
    fso *model = wtagger_test::make_model(w->mrph_dic->alph, {{"A", 1}, {"N", 1}, {"Npl", 1}, {"PN", 1}, {"inc", 1}});
    return model != nullptr ? build_wtagger(w, model, nullptr) : nullptr;
}

inline int32_t tag_of(alph_o *alph, const char *tag)
{
    return static_cast<int32_t>(inString_alph_o(alph, tag, nullptr));
}

// The package record filled by hand (the kinds its tagger stores must be registered); null
// after an error. free_package releases it.
inline language_pkg *make_package()
{
    wtagger *t = small_tagger();
    if (t == nullptr)
        return nullptr;
    alph_o *alph = t->dictionary->mrph_dic->alph;
    for (const char *meta : {"##", "#w", "#cap", "#alpha"})
        inAddString_alph_o(alph, meta);
    auto *pkg = static_cast<language_pkg *>(qv_alloc0(sizeof(language_pkg)));
    if (pkg == nullptr) {
        rm_wtagger(t, 0);
        return nullptr;
    }
    pkg->tagger = t;
    pkg->adj_tag = tag_of(alph, "A");
    pkg->noun_tag = tag_of(alph, "N");
    pkg->npl_tag = tag_of(alph, "Npl");
    pkg->pn_tag = tag_of(alph, "PN");
    pkg->np_grammar = label_paths::tree_of_paths(
        alph, {"## N car", "## Npl cars", "## A red ## N car", "## A red ## Npl cars", "## A red ## A red ## Npl cars"});
    pkg->pn_grammar = label_paths::tree_of_paths(alph, {"## PN john", "## PN john ## PN john"});
    return pkg;
}

inline void free_package(language_pkg *pkg)
{
    if (pkg == nullptr)
        return;
    rm_fsobject(pkg->np_grammar);
    rm_fsobject(pkg->pn_grammar);
    rm_wtagger(pkg->tagger, 0);
    qv_free(pkg);
}

}  // namespace phrase_package
