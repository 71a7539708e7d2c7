// Tokens tagged per second by the weighted word tagger on one shared tagger and one tag
// engine, over sentences that keep bringing words the dictionary does not know, and the
// resident memory (VmRSS) after a warm-up and at the end of the long run: a tagger whose
// calls added letters to a shared alphabet, or pools that grew per call, would show a rising
// figure. The dictionary is a compiled code list and a few hundred generated words; the
// model a weighted tag automaton. No weighted word tagger is packaged in Debian to compare
// with: figures only.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/sentence_token.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvmrph/mrph_dic/mrph_dic_builder.h"
#include "qvmrph/sent_info_tags.h"
#include "qvmrph/wdic/wdic.h"
#include "qvtag/bup_rtn/tag_engine.h"
#include "qvtag/tests/wtagger_model_sample.h"
#include "qvtag/wtagger/wtagger.h"
#include "qvtag/wtagger/wtagger_tag.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "zade/alph_o.h"

namespace {

const char kCodes[] = "3\nbench codes\n:Ns\n1:Npl\n:V,1:V3sg\n";

// The resident memory of this process in kB, or 0 when /proc cannot tell.
long resident_kb() { return static_cast<long>(qv_bench::proc_status_kb("VmRSS")); }

std::string word_of(std::mt19937 &random)
{
    std::string w;
    const int n = 3 + static_cast<int>(random() % 6);
    for (int i = 0; i < n; i++)
        w += static_cast<char>('a' + random() % 26);
    return w;
}

struct bench_tagger {
    wtagger *tagger = nullptr;
    std::vector<std::string> known;

    bench_tagger()
    {
        register_qvfs_kinds();
        register_qvtkzo_kinds();
        register_qvltk_kinds();
        FILE *in = fmemopen(const_cast<char *>(kCodes), sizeof kCodes - 1, "r");
        mrph_dic *md = in != nullptr ? build_mrph_dic_emd06_v1(in, ',', 0, nullptr) : nullptr;
        if (in != nullptr)
            fclose(in);
        at_l13 *a = init_at_l13(1000);
        if (md == nullptr || a == nullptr)
            return;
        add_state_atl13(a);
        std::mt19937 random(7);
        for (int i = 0; i < 400; i++) {
            known.push_back(word_of(random));
            add_path_tree_atl13(a, 0, known.back().c_str(), 1 + static_cast<uint32_t>(i % 3));
        }
        tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-zA-Z0-9]"));
        wdic *w = make_wdic_from_fso(at_l13_to_fsobject(a), md, tk, nullptr);
        fso *model = wtagger_test::make_model(md->alph, wtagger_test::kRules);
        if (w == nullptr || model == nullptr)
            return;
        tagger = build_wtagger(w, model, nullptr);
    }
    ~bench_tagger() { rm_wtagger(tagger, 0); }
};

// Sentences of ten words, every third one unknown and never seen before.
std::vector<std::string> sentences(const bench_tagger &b, int n)
{
    std::mt19937 random(11);
    std::vector<std::string> out;
    for (int s = 0; s < n; s++) {
        std::string text;
        for (int i = 0; i < 10; i++) {
            text += i % 3 == 2 ? word_of(random) + std::to_string(s) : b.known[random() % b.known.size()];
            text += ' ';
        }
        out.push_back(text);
    }
    return out;
}

void BM_TagSentences(benchmark::State &state)
{
    static bench_tagger b;
    if (b.tagger == nullptr) {
        state.SkipWithError("no tagger");
        return;
    }
    const std::vector<std::string> texts = sentences(b, 4096);
    tag_engine *e = init_tag_engine();
    sent_info *si = init_sent_info();
    sent_info_tags *tags = init_sent_info_tags();
    for (int i = 0; i < 2000; i++)   // the pools reach their size
        tag_str_wtagger(si, tags, texts[i % texts.size()].c_str(), b.tagger, e, 0);
    const long warm = resident_kb();
    const uint32_t letters = nbStrings_alph_o(b.tagger->dictionary->mrph_dic->alph);
    int64_t tokens = 0;
    size_t i = 0;
    for (auto _ : state) {
        tokens += tag_str_wtagger(si, tags, texts[i++ % texts.size()].c_str(), b.tagger, e, 0);
        benchmark::DoNotOptimize(tags->n_words);
    }
    state.SetItemsProcessed(tokens);
    state.counters["rss_warm_kB"] = static_cast<double>(warm);
    state.counters["rss_end_kB"] = static_cast<double>(resident_kb());
    state.counters["calls"] = static_cast<double>(i);
    state.counters["lexicon_growth"] = static_cast<double>(nbStrings_alph_o(b.tagger->dictionary->mrph_dic->alph) - letters);
    rm_sent_info_tags(tags, 0);
    rm_sent_info(si, get_tokenizer_o_wtagger(b.tagger), 0);
    rm_tag_engine(e, 0);
}
BENCHMARK(BM_TagSentences)->MinTime(2.0);

}  // namespace
