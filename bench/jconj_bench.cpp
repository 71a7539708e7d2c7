// The conjugated-form step over the whole of mecab-ipadic: its EUC-JP sources turned into a
// word list and a forms file (test support, once), then every surface form generated from
// them through the builder's stream writer. Prints word lines/s and MB/s of generated lines;
// the counter "classes" and "lines" say how much the sources made.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "qvcjk/japanese/j_conjugate.h"
#include "qvcjk/tests/j_ipadic_support.h"

namespace {

const j_ipadic::ipadic_lists &ipadic()
{
    static const j_ipadic::ipadic_lists lists = j_ipadic::read_ipadic_lists();
    return lists;
}

size_t count_lines(const std::string &text)
{
    size_t n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

void bm_read_ipadic_sources(benchmark::State &state)
{
    size_t entries = 0;
    for (auto _ : state) {
        const j_ipadic::ipadic_lists lists = j_ipadic::read_ipadic_lists();
        entries = lists.entries;
        benchmark::DoNotOptimize(lists.words.data());
    }
    if (entries == 0) {
        state.SkipWithError("no mecab-ipadic sources (/usr/share/mecab/dic/ipadic)");
        return;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * entries));
    state.counters["entries"] = static_cast<double>(entries);
}

void bm_generate_forms(benchmark::State &state)
{
    const j_ipadic::ipadic_lists &lists = ipadic();
    jp_cforms *forms = parse_jp_cforms(lists.forms.data(), lists.forms.size());
    if (forms == nullptr || lists.words.empty()) {
        state.SkipWithError("no mecab-ipadic sources (/usr/share/mecab/dic/ipadic)");
        free_jp_cforms(forms);
        return;
    }
    std::string out_bytes(64u << 20, '\0');
    size_t written = 0;
    for (auto _ : state) {
        FILE *in = fmemopen(const_cast<char *>(lists.words.data()), lists.words.size(), "rb");
        FILE *out = fmemopen(out_bytes.data(), out_bytes.size(), "wb");
        if (write_jp_conjugated_forms(out, in, forms, 0) != 1)
            state.SkipWithError("generation failed");
        written = static_cast<size_t>(ftell(out));
        fclose(in);
        fclose(out);
    }
    // The builder reads every line back in five fields: a line it cannot split is a fault here.
    size_t unsplit = 0;
    for (size_t at = 0, end; at < written; at = end + 1) {
        end = out_bytes.find('\n', at);
        if (end == std::string::npos || end >= written)
            end = written;
        jp_form_line line;
        unsplit += split_jp_form_line(&line, out_bytes.data() + at, end - at) == 0;
    }
    if (unsplit != 0 || written == 0)
        state.SkipWithError("generated lines the builder cannot read");
    const size_t words = count_lines(lists.words);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * words));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * written));
    state.counters["word_lines"] = static_cast<double>(words);
    state.counters["lines"] = static_cast<double>(count_lines(out_bytes.substr(0, written)));
    state.counters["classes"] = static_cast<double>(lists.classes);
    state.counters["form_by_form"] = static_cast<double>(lists.listed_form_by_form);
    free_jp_cforms(forms);
}

BENCHMARK(bm_read_ipadic_sources)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(bm_generate_forms)->Unit(benchmark::kMillisecond);

}  // namespace
