// Dictionary taggers through their union: words per second through tag_string_tagger_o and
// through the tokenizer kind over a tagger, for the Thai tagger (first analysis per token)
// and the kr grammar tagger, over a text of known and unknown words. No Debian package holds
// dictionary taggers of this kind (libthai cuts Thai words but gives no analyses): figures
// only.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "qvcjk/dtagger/ar_tagger.h"
#include "qvcjk/dtagger/tagger_o.h"
#include "qvcjk/dtagger/tagger_o_tkzo.h"
#include "qvcjk/dtagger/thai_tagger.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/dtagger_samples.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic/mdic_builder.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

using dtagger_samples::sample_automaton;
using dtagger_samples::sample_tokenizer;

mdic *sample_mdic()
{
    return dtagger_samples::sample_mdic("cat,0\ndog,1\nthe,2\n", 3, "3\n100\n0:NN\n0:NN\n0:DT\n");
}

// A tagger of the kind with one use, which the benchmark gives back.
tagger_o *sample_tagger(int32_t kind)
{
    register_qvcjk_kinds();
    void *record = nullptr;
    if (kind == DTAGGER_THAI) {
        thai_tagger *t = init_thai_tagger();
        if (t == nullptr)
            return nullptr;
        t->mdic = sample_mdic();
        t->tokenizer = sample_tokenizer();
        t->sentence_tokenizer = init_sentence_tkzo();
        t->rules = init_trule();
        t->np_grammar = sample_automaton("DT#NN,0\nNN,1\n", 2);
        record = t;
    } else {
        kr_tagger *t = init_kr_tagger();
        if (t == nullptr)
            return nullptr;
        t->mdic = sample_mdic();
        t->tokenizer = sample_tokenizer();
        t->sentence_tokenizer = init_sentence_tkzo();
        t->grammar = sample_automaton("DT#NN,0\nNN,1\n", 2);
        t->np_grammar = sample_automaton("DT#NN,0\nNN,1\n", 2);
        record = t;
    }
    auto *tagger = static_cast<tagger_o *>(record);
    set_incrmnt_count_tagger_o(tagger);
    return tagger;
}

// About n words: known ones, unknown ones and numbers, in sentences of ten.
std::string sample_text(size_t n)
{
    const char *words[] = {"the", "dog", "saw", "the", "cat", "42", "zzz", "cat", "dog", "went"};
    std::string text;
    for (size_t i = 0; i < n; i++) {
        text += words[i % 10];
        text += i % 10 == 9 ? ". " : " ";
    }
    return text;
}

void BM_TagThroughTheUnion(benchmark::State &state)
{
    tagger_o *tagger = sample_tagger(static_cast<int32_t>(state.range(0)));
    tagger_result_o *result = init_tagger_result_o_for_tagger(tagger);
    if (tagger == nullptr || result == nullptr) {
        state.SkipWithError("no tagger");
        return;
    }
    const std::string text = sample_text(static_cast<size_t>(state.range(1)));
    uint64_t words = 0;
    for (auto _ : state)
        words += tag_string_tagger_o(result, text.c_str(), tagger);
    state.SetItemsProcessed(static_cast<int64_t>(words));
    state.SetLabel(state.range(0) == DTAGGER_THAI ? "thai words" : "kr words");
    free_tagger_result_o(result);
    rm_tagger_o(tagger, 0);
}
BENCHMARK(BM_TagThroughTheUnion)->Args({DTAGGER_THAI, 1000})->Args({DTAGGER_KR, 1000});

void BM_TokensOfTheTaggerKind(benchmark::State &state)
{
    tagger_o *tagger = sample_tagger(static_cast<int32_t>(state.range(0)));
    tokenizer_o *tk = tagger != nullptr ? to_tokenizer_o_tagger_o(tagger) : nullptr;
    if (tk == nullptr) {
        state.SkipWithError("no tokenizer");
        return;
    }
    rm_tagger_o(tagger, 0);   // the tokenizer's use remains
    const std::string text = sample_text(static_cast<size_t>(state.range(1)));
    uint64_t tokens = 0;
    {
        held_token held(tk);
        token *t = held.get();
        for (auto _ : state)
            for (token *at = first_token_tokenizer_o(tk, t, text.c_str()); at != nullptr;
                 at = next_token_tokenizer_o(tk, t, text.c_str()))
                tokens++;
    }
    state.SetItemsProcessed(static_cast<int64_t>(tokens));
    state.SetLabel("tokens");
    rm_tokenizer_o(tk, 0);
}
BENCHMARK(BM_TokensOfTheTaggerKind)->Args({DTAGGER_THAI, 1000})->Args({DTAGGER_KR, 1000});

}  // namespace
