// Small taggers' parts for the tagger targets' seeds.
#include "tagger_samples.h"

#include <cstdio>

#include "fuzz_support.h"
#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvltk/qvltk_kinds.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvmrph/mrph_dic/mrph_dic_builder.h"
#include "qvmrph/qvmrph_kinds.h"
#include "qvmrph/wdic/wdic.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtag/hntagger/hntagger_dic.h"
#include "qvtag/tests/case_tokenizer_sample.h"
#include "qvtag/tests/wtagger_model_sample.h"
#include "qvtag/wtagger/wtagger.h"
#include "zade/alph_o.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/at_val.h"

namespace qv_fuzz {

void register_tagger_kinds()
{
    register_qvfs_kinds();
    register_qvtkzo_kinds();
    register_qvltk_kinds();
    register_qvcl_kinds();
    register_qvmrph_kinds();
}

// A null from the charset step is returned as null, so callers can get no tokenizer at all.
tokenizer_o *word_tokenizer()
{
    charset_tkize *cs = init_from_regset_charset_tkize("[A-Za-z0-9]");
    return cs != nullptr ? charset_tkize_to_tokenizer_o(cs) : nullptr;
}

// Null only when the options or the tagger cannot be made. If the dictionary fails to build, the
// tagger still comes back, with neither dictionary nor tokenizer set.
hntagger *hntagger_over_dic(const std::string &dic_lines)
{
    // The options carry only this file's path, so the file object has to outlive the build call
    // below.
    TextFile dic(dic_lines);
    at_val *options = init_at_val();
    if (options == nullptr)
        return nullptr;
    set_info_at_val(options, "dic", dic.path());
    hntagger *t = init_hntagger();
    if (t != nullptr && (t->dictionary = build_hntagger_dic(options)) != nullptr) {
        // The field was filled by plain assignment, so the tagger's use of the dictionary is
        // counted by hand.
        t->dictionary->count++;
        set_tkzo_hntagger(t, word_tokenizer());
    }
    rm_at_val(options, 0);
    return t;
}

namespace {

// Takes over tk: the early failures release it, and otherwise it goes into make_wdic_from_fso.
// Callers must not release it afterwards.
wdic *wdic_over(const std::string &codes, std::initializer_list<std::pair<const char *, uint32_t>> words,
                tokenizer_o *tk, bool direct)
{
    // The stream reads the string's own bytes. Mode "r" does not write to them, which is what
    // makes the const_cast acceptable.
    FILE *in = fmemopen(const_cast<char *>(codes.data()), codes.size(), "r");
    if (in == nullptr) {
        rm_tokenizer_o(tk, 0);
        return nullptr;
    }
    mrph_dic *md = build_mrph_dic_emd06_v1(in, ',', 0, nullptr);
    fclose(in);
    at_l13 *a = init_at_l13(100);
    if (md == nullptr || a == nullptr) {
        rm_tokenizer_o(tk, 0);
        return nullptr;
    }
    // State 0 must exist before the loop, because each word's path starts from it.
    add_state_atl13(a);
    for (const auto &[word, type] : words)
        add_path_tree_atl13(a, 0, word, type);
    fso *list = at_l13_to_fsobject(a);
    // A null list also leaves here, whatever direct says, so the conversion below gets a real
    // automaton.
    if (!direct || list == nullptr)
        return make_wdic_from_fso(list, md, tk, nullptr);
    fso *packed = at_l13_fso_to_at_dir_13_fso(list);
    // The packed form is a separate automaton, so the list form is released once converted.
    rm_fsobject(list);
    return make_wdic_from_fso(packed, md, tk, nullptr);
}

}  // namespace

wdic *small_wdic(const std::string &codes, std::initializer_list<std::pair<const char *, uint32_t>> words,
                 const char *charset, bool direct)
{
    return wdic_over(codes, words, charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize(charset)), direct);
}

wdic *small_cased_wdic(const std::string &codes, std::initializer_list<std::pair<const char *, uint32_t>> words,
                       bool direct)
{
    return wdic_over(codes, words, case_tokenizer_sample::lowering_tokenizer(), direct);
}

wtagger *small_wtagger(bool direct)
{
    // Word types follow the order of the code lines: "cat" with 1 takes :Ns, "cats" with 2 takes
    // 1:Npl, "runs" with 3 takes the verb line.
    static const char codes[] = "3\nfuzz codes\n:Ns\n1:Npl\n:V,1:V3sg\n";
    wdic *w = small_cased_wdic(codes, {{"cat", 1}, {"cats", 2}, {"runs", 3}}, direct);
    if (w == nullptr)
        return nullptr;
    // The rules are compiled over the dictionary's own alphabet, so the dictionary has to be built
    // first and both sides share one set of labels.
    fso *model = wtagger_test::make_model(w->mrph_dic->alph, wtagger_test::kRules);
    if (model == nullptr)
        return nullptr;
    return build_wtagger(w, model, nullptr);
}

}  // namespace qv_fuzz
