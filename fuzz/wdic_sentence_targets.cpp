// Outside text into sentence and word-list readings automata: a small word dictionary (a
// compiled code list, a few listed words, a byte tokenizer) built once; the input is cut into
// tokens and chained, and read as a list of NUL-separated words.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "tagger_samples.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l44.h"
#include "qvmrph/wdic/wdic.h"
#include "qvmrph/wdic/wdic_sentence.h"
#include "qvtkzo/qvtkzo_kinds.h"

namespace {

const char kCodes[] = "3\nfuzz codes\n:Ns\n1:Npl\n:V,s:V3sg,ed:Vpt\n";

// Made once and kept for the process: the targets only read it.
wdic *dictionary()
{
    static wdic *w = [] {
        register_qvfs_kinds();
        register_qvtkzo_kinds();
        return qv_fuzz::small_wdic(kCodes, {{"cat", 1}, {"cats", 2}, {"walk", 3}, {"Walked", 3}},
                                   "[a-zA-Z0-9'/,-]");
    }();
    return w;
}

}   // namespace

QV_FUZZ_TARGET(wdic_sentence)
{
    wdic *w = dictionary();
    if (w == nullptr)
        return 0;
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    const std::string text(bytes.c_str());   // up to the first NUL
    uint32_t n = 0;
    if (fso *f = sequence_to_fso_wdic(nullptr, &n, text.c_str(), w->tokenizer, w)) {
        if (f->nb_states == 0)
            __builtin_trap();   // a built sentence automaton has at least its state 0
        rm_fsobject(f);
    }
    // The whole input as a word list: each NUL closes a word; the last one is closed here.
    uint32_t words = 0;
    for (char c : bytes)
        words += c == '\0' ? 1 : 0;
    const std::string list = bytes + '\0';
    if (at_l44 *a = word_list_to_at_l44_wdic(nullptr, list.data(), words + 1, w, nullptr, nullptr))
        free_at_l44(a);
    return 0;
}

QV_FUZZ_SEEDS(wdic_sentence)
{
    sink.add(std::string("cat walks cats 1999 22nd 60s 3/4 Walked"));
    sink.add(std::string("cats\0walk\0Zzz\0", 14));
    sink.add(std::string(""));
}
