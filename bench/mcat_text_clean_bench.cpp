// Cleaning HTML in place and removing XML characters before rule matching, over a synthetic
// page of Debian words with tags, a script, a meta tag and references. MB per second.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_support.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/mcatrules/mcat_text_clean.h"

// Builds the same page for the same size. It stops after the word that reaches the limit, so the
// page can be slightly longer than bytes.
static std::string page(size_t bytes)
{
    const std::vector<std::string> &words = qv_bench::american_words();
    // The script holds a bare '>' that closes no tag, and the meta content holds a comma.
    std::string out = "<html><meta name=\"keywords\" content=\"red, blue\"><script>var a = 1 > 0;</script>";
    for (size_t i = 0; out.size() < bytes; i++) {
        out += words[i % words.size()];
        // Five of nine words are followed by a tag, a reference or punctuation, the other four by
        // a plain space. After "&nbsp;" the next word follows with no space.
        switch (i % 9) {
        case 0: out += " <b>"; break;
        case 1: out += "</b> "; break;
        case 2: out += "&nbsp;"; break;
        case 3: out += " &amp; "; break;
        case 4: out += ", it's "; break;
        default: out += ' '; break;
        }
    }
    return out;
}

static void BM_CleanupHtml(benchmark::State &state)
{
    const std::string source = page(static_cast<size_t>(state.range(0)));
    std::string text;
    for (auto _ : state) {
        // The cleaning overwrites its buffer, so each pass needs a fresh copy of the page; without
        // it, later passes would clean text already cleaned. The copy is kept out of the timing.
        state.PauseTiming();
        text = source;
        state.ResumeTiming();
        cleanup_html_mcatrules(text.data(), 1);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(source.size()));
}
BENCHMARK(BM_CleanupHtml)->Arg(1 << 16)->Arg(1 << 20);

static void BM_RemoveXmlCharacters(benchmark::State &state)
{
    const std::string source = page(static_cast<size_t>(state.range(0)));
    // The output string and the map are made once, sized from the source, and reused by every
    // pass, so their creation is not timed.
    d_string *out = init_d_string(source.size());
    dl_tab *map = init_dl_tab(static_cast<uint32_t>(source.size()));
    for (auto _ : state) {
        remove_special_xml_characters(out, source.c_str(), 0, map);
        benchmark::DoNotOptimize(get_buff_d_string(out));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(source.size()));
    free_d_string(out);
    free_dl_tab(map);
}
BENCHMARK(BM_RemoveXmlCharacters)->Arg(1 << 16)->Arg(1 << 20);
