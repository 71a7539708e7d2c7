// Outside text through linguistic grep: a small word dictionary built once, a pattern over
// its readings and meta words, a network for the substitutions; the input is grepped as one
// text (up to its first NUL), as plain tokens, and as a stream of lines.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "tagger_samples.h"
#include "qvfs/algo/fso_grep.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvltk/rtn.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvmrph/wdic/wdic.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtag/bup_rtn/tag_engine.h"
#include "qvtcat/lgrep/lgrep.h"
#include "qvtcat/tests/label_paths_support.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "zade/alph_o.h"

namespace {

const char kCodes[] = "3\nfuzz codes\n:Ns\n1:Npl\n:V,s:V3sg,ed:Vpt\n";

// Made once and kept for the process: the targets only read them.
struct grep_sample {
    wdic *w = nullptr;
    fso *pattern = nullptr;
    fso *tokens = nullptr;   // over its own alphabet, which the token grep only reads
    rtn *grammar = nullptr;
};

const grep_sample &sample()
{
    static grep_sample s = [] {
        grep_sample g;
        register_qvfs_kinds();
        register_qvtkzo_kinds();
        g.w = qv_fuzz::small_cased_wdic(kCodes, {{"cat", 1}, {"cats", 2}, {"walk", 3}, {"Walked", 3}});
        if (g.w == nullptr)
            return g;
        alph_o *alph = g.w->mrph_dic->alph;
        g.pattern = label_paths::tree_of_paths(alph, {"## Ns cat", "#cap walk", "#alpha cats ## V"});
        g.tokens = label_paths::tree_of_paths(init_default_alph_o(10), {"cat walk"});
        const std::string rules = "*S = ## *N\n*N = Ns cat\n";
        FILE *f = fmemopen(const_cast<char *>(rules.data()), rules.size(), "r");
        if (f != nullptr) {
            g.grammar = build_from_gram_file_rtn(f, "*S");
            fclose(f);
        }
        if (g.grammar != nullptr)
            unify_alph_rtn(g.grammar, alph);
        return g;
    }();
    return s;
}

}   // namespace

QV_FUZZ_TARGET(lgrep)
{
    const grep_sample &g = sample();
    if (g.w == nullptr || g.pattern == nullptr || g.tokens == nullptr)
        return 0;
    const std::string text(std::string(reinterpret_cast<const char *>(data), size).c_str());
    tag_engine *e = init_tag_engine();
    dl_tab *positions = init_dl_tab(4);
    d_string *replacements = init_d_string(16);
    if (e != nullptr && positions != nullptr && replacements != nullptr) {
        const uint32_t n = lgrep_str(positions, text.c_str(), g.pattern, g.w, g.w->tokenizer, e);
        for (uint32_t k = 0; k < n; k++) {
            const int32_t start = get_at_dl_tab(positions, 2 * k), end = get_at_dl_tab(positions, 2 * k + 1);
            if (start < 0 || start >= end || static_cast<size_t>(end) > text.size())
                __builtin_trap();   // a span lies inside the text
        }
        lgrep_lexical_str(positions, text.c_str(), g.tokens, g.w->tokenizer, e);
        if (g.grammar != nullptr) {
            const uint32_t m =
                lgrep_sedrtn_str(positions, replacements, text.c_str(), g.pattern, g.grammar, g.w, nullptr, e);
            if (m != n)
                __builtin_trap();   // one replacement per match
        }
    }
    qv_fuzz::MemFile in(data, size);
    display_context *context = init_display_context(2, QV_NONE, QV_NONE, nullptr, nullptr);
    FILE *out = fopen("/dev/null", "w");
    if (in.get() != nullptr && context != nullptr && out != nullptr)
        lgrep_file(out, in.get(), g.pattern, g.w, g.w->tokenizer, context);
    if (out != nullptr)
        fclose(out);
    rm_display_grep_context(context);
    free_d_string(replacements);
    free_dl_tab(positions);
    rm_tag_engine(e, 0);
    return 0;
}

QV_FUZZ_SEEDS(lgrep)
{
    sink.add(std::string("the cat Walked cats walk"));
    sink.add(std::string("cat\r\nWalk cats walked\n\ncat cat"));
    sink.add(std::string("cat\0walk", 8));
    sink.add(std::string(""));
}
