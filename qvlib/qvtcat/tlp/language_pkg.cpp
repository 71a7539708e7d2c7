// Life cycle of the language package: the empty record, the two builds that install the
// analysis dictionary into the tagger and bring the grammars onto its tag alphabet, and the
// release of every sub-object the package holds a use of.
#include "qvtcat/tlp/language_pkg.h"

#include "qvcl/clmatcher.h"
#include "qvfs/algo/fso_union.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/mul_hf.h"
#include "qvfs/repr/mul_hf_fso.h"
#include "qvmemd/mem.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvmrph/wdic/wdic.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvtag/wtagger/wtagger.h"
#include "qvtcat/tlp/language_pkg_tags.h"
#include "qvtkzo/case.h"
#include "qvtkzo/lingp_language.h"
#include "zade/alph_o.h"
#include "zade/static_hash_string.h"

#include <cstring>

alph_o *tag_alphabet_language_pkg(const language_pkg *pkg)
{
    if (pkg->tagger == nullptr || pkg->tagger->dictionary == nullptr || pkg->tagger->dictionary->mrph_dic == nullptr)
        return nullptr;
    return pkg->tagger->dictionary->mrph_dic->alph;
}

void set_tag_numbers_language_pkg(language_pkg *pkg, const char *adj)
{
    alph_o *alph = tag_alphabet_language_pkg(pkg);
    auto number = [alph](const char *name) {
        return alph != nullptr ? static_cast<int32_t>(inString_alph_o(alph, name, nullptr)) : LANGUAGE_PKG_NO_TAG;
    };
    pkg->adj_tag = number(adj);
    pkg->noun_tag = number("N");
    pkg->npl_tag = number("Npl");
    pkg->pn_tag = number("PN");
}

language_pkg *init_language_pkg()
{
    auto *pkg = static_cast<language_pkg *>(qv_alloc(sizeof(language_pkg)));
    if (pkg != nullptr)
        memset(pkg, 0, sizeof(language_pkg));
    return pkg;
}

namespace {

// The analysis dictionary becomes the tagger's word-dictionary dictionary and shares its
// word automaton, so the tagger and the package answer from one set of words.
void install_analysis_dic(wtagger *tagger, mdic *analysis_dic)
{
    wdic *wd = tagger->dictionary;
    if (wd == nullptr || wd->mdic == analysis_dic)
        return;
    rm_mdic(wd->mdic, 0);
    wd->mdic = nullptr;
    if (wd->words != analysis_dic->words) {
        rm_fsobject(analysis_dic->words);
        analysis_dic->words = wd->words;
        if (wd->words != nullptr)
            wd->words->count++;
    }
    wd->mdic = analysis_dic;
    analysis_dic->count++;
}

// The grammar brought onto the tag alphabet and held in the compact multi-band form; a new
// automaton with one use, or null after an error.
fso *compact_grammar(fso *grammar, alph_o *tags)
{
    if (unify_alph_o_for_fso(grammar, tags, 0) == 0) {
        QV_RAISE(QV_ERR_ERROR, "The grammar's alphabet cannot be unified with the tag alphabet\n");
        return nullptr;
    }
    mul_hf *compact = fso_to_mul_hf(grammar);
    if (compact == nullptr)
        return nullptr;
    fso *held = mul_hf_to_fsobject(compact);
    if (held == nullptr) {
        free_mul_hf(compact);
        return nullptr;
    }
    held->count++;
    return held;
}

}  // namespace

language_pkg *build_language_pkg(wtagger *tagger, mdic *generation_dic, mdic *analysis_dic, int32_t language,
                                 fso *np_grammar, fso *pn_grammar, case_semantic *case_sem, clmatcher *compounds)
{
    if (QV_FAILED(analysis_dic != nullptr))
        return nullptr;
    if (tagger != nullptr && QV_FAILED(np_grammar != nullptr && pn_grammar != nullptr))
        return nullptr;
    language_pkg *pkg = init_language_pkg();
    if (pkg == nullptr)
        return nullptr;
    pkg->language = language;
    if (tagger != nullptr) {
        pkg->tagger = hold_language_pkg_part(tagger);
        install_analysis_dic(tagger, analysis_dic);
    } else {
        pkg->analysis_dic = hold_language_pkg_part(analysis_dic);
    }
    pkg->generation_dic = hold_language_pkg_part(generation_dic);
    if (alph_o *tags = tag_alphabet_language_pkg(pkg); tags != nullptr) {
        // The plural too: left at 0 it would name the alphabet's first letter.
        set_tag_numbers_language_pkg(pkg, "Adj");
        if ((pkg->np_grammar = compact_grammar(np_grammar, tags)) == nullptr ||
            (pkg->pn_grammar = compact_grammar(pn_grammar, tags)) == nullptr) {
            rm_language_pkg(pkg, 0);
            return nullptr;
        }
    }
    pkg->case_sem = hold_language_pkg_part(case_sem);
    pkg->compounds = hold_language_pkg_part(compounds);
    return pkg;
}

language_pkg *build_language_pkg_old(wtagger *tagger, mdic *generation_dic, mdic *analysis_dic)
{
    if (QV_FAILED(tagger != nullptr) || QV_FAILED(analysis_dic != nullptr))
        return nullptr;
    language_pkg *pkg = init_language_pkg();
    if (pkg == nullptr)
        return nullptr;
    pkg->tagger = hold_language_pkg_part(tagger);
    install_analysis_dic(tagger, analysis_dic);
    pkg->generation_dic = hold_language_pkg_part(generation_dic);
    set_tag_numbers_language_pkg(pkg, "Adj");
    return pkg;
}

void rm_language_pkg(language_pkg *pkg, int32_t owner)
{
    if (pkg == nullptr || pkg->owner != owner)
        return;
    if (pkg->ref_count >= 2) {
        pkg->ref_count--;
        return;
    }
    rm_wtagger(pkg->tagger, 0);
    rm_mdic(pkg->generation_dic, 0);
    rm_mdic(pkg->analysis_dic, 0);
    rm_fsobject(pkg->np_grammar);
    rm_fsobject(pkg->pn_grammar);
    rm_case_semantic(pkg->case_sem, 0);
    rm_clmatcher(pkg->compounds, 0);
    rm_static_hash_string(pkg->user_equivalents, 0);
    free_dl_tab(pkg->expand_tag_offsets);
    free_d_string(pkg->expand_tags);
    qv_free(pkg);
}

char *get_language_language_pkg(char *destination, const language_pkg *pkg)
{
    d_string *name = pkg != nullptr ? init_d_string(64) : nullptr;
    if (name == nullptr) {
        destination[0] = '\0';
        return destination;
    }
    const char *text = id_to_str_lingp_language(name, static_cast<uint32_t>(pkg->language));
    // The caller's buffer holds at least 64 bytes; language names are far shorter.
    snprintf(destination, 64, "%s", text != nullptr ? text : "");
    free_d_string(name);
    return destination;
}
