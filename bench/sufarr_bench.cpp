// Feeding text into the phrase suffix array: bytes per second through the sentence cut, the
// word tokenizer, the normaliser and the id append, over documents of English words
// (wamerican). No Debian package builds token suffix arrays of sentences: figures only.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_support.h"
#include "qvcjk/phrase_sa.h"
#include "qvcjk/qv_norm.h"
#include "qvltk/sentence_tkzo.h"
#include "qvtkzo/charset_tkize.h"
#include "zade/suffarr.h"

namespace {

// Sentences of eight words drawn in turn from a small part of the list, so phrases repeat.
std::string sample_document(size_t bytes)
{
    const std::vector<std::string> words = qv_bench::debian_words();
    std::string text;
    if (words.empty())
        return text;
    for (size_t i = 0; text.size() < bytes; i++) {
        text += words[(i * 7919) % (words.size() < 2000 ? words.size() : 2000)];
        text += (i % 8 == 7) ? ". " : " ";
    }
    return text;
}

void BM_AddDocument(benchmark::State &state)
{
    const std::string text = sample_document(static_cast<size_t>(state.range(0)));
    csuffarr *settings = init_csuffarr();
    set_tkzo_csuffarr(settings, charset_tkize_to_tokenizer_o(create_utf8_charset_tkize()));
    set_stkzo_csuffarr(settings, build_from_config_str_sentence_tkzo(".", nullptr));
    qv_norm *norm = init_qv_norm();
    set_language_qv_norm(norm, QV_NORM_LOWER_ASCII);
    set_qv_norm_csuffarr(settings, norm);
    csuffarr_context *context = init_csuffarr_context();
    for (auto _ : state) {
        suffarr *array = init_suffarr(1024);
        benchmark::DoNotOptimize(add_document_csuffarr(array, text.c_str(), settings, context));
        free_suffarr(array);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    free_csuffarr_context(context);
    free_csuffarr(settings);
}
BENCHMARK(BM_AddDocument)->Arg(10000)->Arg(1000000);

}   // namespace
