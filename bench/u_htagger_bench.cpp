// Tagging with the hierarchical Unicode tagger: words per second through
// tag_string_u_htagger in mode 0 (a pattern tagger over the spcmdic segmenter of a small
// dictionary, UTF-8 text of mixed ideographs, letters and digits) and in the Thai mode (a dictionary tagger reached
// through tagger_o), each with and without noun-phrase extraction in mode 0. No Debian package
// holds a tagger that switches by script like this one: figures only.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "qvcjk/dtagger/tagger_o.h"
#include "qvcjk/dtagger/thai_tagger.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/dtagger_samples.h"
#include "qvcjk/u_htagger/u_htagger.h"
#include "qvcjk/u_htagger/u_htagger_result.h"
#include "qvcjk/u_htagger/u_htagger_tag.h"
#include "qvcjk/u_segmenter_kinds.h"
#include "qvcjk/tests/u_segmenter_test_support.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic/mdic_builder.h"
#include "qvmrph/qvmrph_kinds.h"
#include "qvtag/htagger/htagger.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvstd/qv_encoding.h"

namespace {

using dtagger_samples::sample_automaton;
using dtagger_samples::sample_mdic;

// Gives null when the character set cannot be built. The set covers ASCII letters, digits and a
// little punctuation, so the ideographs of the sample text are outside it.
tokenizer_o *word_tokenizer()
{
    charset_tkize *cs = init_from_regset_charset_tkize("[A-Za-z0-9,.!?]");
    return cs != nullptr ? charset_tkize_to_tokenizer_o(cs) : nullptr;
}

// Each benchmark calls this before it builds its tagger, because the tagger is an argument of run
// and so is evaluated before the body of run, where the second call stands.
void register_kinds()
{
    register_qvfs_kinds();
    register_qvtkzo_kinds();
    register_qvltk_kinds();
    register_qvmrph_kinds();
    register_qvcjk_kinds();
}

// Mode 0: a pattern tagger of a dictionary and a word tokenizer over the spcmdic segmenter.
u_htagger *mode0_tagger()
{
    // This is a writable array because mkdtemp replaces the X characters in place with the name it
    // chose.
    char dir[] = "/tmp/u_htagger_bench_XXXXXX";
    if (mkdtemp(dir) == nullptr)
        return nullptr;
    // build_htagger takes the dictionary as a path, so the sample dictionary is first written to a
    // private directory and read back from there.
    const std::string dictionary = std::string(dir) + "/dic.bin";
    mdic *md = sample_mdic();
    const bool saved = md != nullptr && save_mdic(dictionary.c_str(), md) == 1;
    rm_mdic(md, 0);
    u_htagger *t = init_u_htagger();
    if (t != nullptr && saved) {
        t->htagger = build_htagger(nullptr, dictionary.c_str(), nullptr, nullptr, nullptr, nullptr);
        if (t->htagger != nullptr)
            set_tkzo_htagger(t->htagger, word_tokenizer());
        t->utkzo = u_segmenter_test::make_segmenter(U_SEGMENTER_CHINESE);
    }
    // The file goes first, since rmdir removes only an empty directory. Both go before any text is
    // tagged.
    remove(dictionary.c_str());
    rmdir(dir);
    return t;
}

u_htagger *thai_mode_tagger()
{
    thai_tagger *thai = init_thai_tagger();
    u_htagger *t = init_u_htagger();
    if (thai == nullptr || t == nullptr)
        return t;
    thai->mdic = sample_mdic();
    thai->tokenizer = dtagger_samples::sample_tokenizer("[A-Za-z0-9,.!?]");
    thai->sentence_tokenizer = init_sentence_tkzo();
    thai->np_grammar = sample_automaton("NN,0\nDT#NN,1\n", 2);
    // The mode and the object behind the tagger pointer must agree: the cast hides the real type,
    // so the compiler cannot check that a thai_tagger is there.
    t->mode = U_HTAGGER_MODE_THAI;
    t->tagger = reinterpret_cast<tagger_o *>(thai);
    set_incrmnt_count_tagger_o(t->tagger);
    return t;
}

// The count is in parts, not bytes. The three parts take turns, so 10 gives the first one four
// times and the other two three times each, and 300 gives each 100 times.
std::string sample_text(size_t sentences)
{
    const char *parts[] = {"我们读了这本书 the dog 2024 年。", "他说：《红楼梦》很好看！", "the dog and the cat, 3 dogs."};
    std::string text;
    for (size_t i = 0; i < sentences; i++)
        text += std::string(parts[i % 3]) + " ";
    return text;
}

// Takes over t and removes it at the end, so a caller must pass a fresh tagger on each call.
void run(benchmark::State &state, u_htagger *t, bool phrases)
{
    register_kinds();
    if (t == nullptr) {
        state.SkipWithError("no tagger");
        return;
    }
    const std::string text = sample_text(static_cast<size_t>(state.range(0)));
    // The result is created from the tagger, hence the order at the end: engine and result are
    // removed before t. Result and engine are reused by all iterations, which keeps their creation
    // out of the timing.
    u_htagger_result *r = init_u_htagger_result(t);
    u_htagger_engine *e = init_u_htagger_engine();
    uint64_t words = 0;
    for (auto _ : state) {
        const uint32_t n = phrases ? extract_np_string_u_htagger(r, text.c_str(), QV_ENCODING_UTF8, t, e, nullptr)
                                   : tag_string_u_htagger(r, text.c_str(), QV_ENCODING_UTF8, t, e, nullptr);
        benchmark::DoNotOptimize(n);
        // The sum already runs over all iterations, so it goes to SetItemsProcessed without being
        // multiplied by the iteration count.
        words += nb_words_u_htagger_result(r);
    }
    state.SetItemsProcessed(static_cast<int64_t>(words));
    state.SetLabel("words");
    rm_u_htagger_engine(e, 0);
    rm_u_htagger_result(r, 0);
    rm_u_htagger(t, 0);
}

void BM_TagMode0(benchmark::State &state)
{
    register_kinds();
    run(state, mode0_tagger(), false);
}
BENCHMARK(BM_TagMode0)->Arg(10)->Arg(100)->Arg(300);

void BM_ExtractMode0(benchmark::State &state)
{
    register_kinds();
    run(state, mode0_tagger(), true);
}
// The size matches the largest run of BM_TagMode0, so the two figures differ only by the function
// called on the same tagger setup and text.
BENCHMARK(BM_ExtractMode0)->Arg(300);

void BM_TagThaiThroughTheUnion(benchmark::State &state)
{
    register_kinds();
    run(state, thai_mode_tagger(), false);
}
BENCHMARK(BM_TagThaiThroughTheUnion)->Arg(300);

}   // namespace
