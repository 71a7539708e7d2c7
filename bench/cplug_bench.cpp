// What the built-in HTML plug-in costs per document: its content scan on a page that
// matches at once, one that matches only a late row, and one that matches none (documents
// per second).
#include <benchmark/benchmark.h>

#include <string>

#include "qvcrawler/content_plugins.h"
#include "qvstd/d_string.h"

namespace {

std::string page(int shape)
{
    const std::string body(8000, 'x');
    switch (shape) {
    case 0:
        return "<!DOCTYPE html><html><head><title>t</title></head><body>" + body + "</body></html>";
    case 1:
        return std::string(200, ' ') + "<title>t</title>" + body;
    default:
        return std::string(300, ' ') + "<html>" + body;
    }
}

}   // namespace

static void BM_HtmlContentScan(benchmark::State &state)
{
    const int shape = static_cast<int>(state.range(0));
    const std::string content = page(shape);
    const uint8_t expected = shape == 0 ? 255 : shape == 1 ? 128 : 0;
    const int32_t n = static_cast<int32_t>(content.size());
    if (recognize_content_html_content_plugin(content.data(), n, nullptr) != expected)
        state.SkipWithError("the HTML scan gave a wrong answer");
    for (auto _ : state)
        benchmark::DoNotOptimize(recognize_content_html_content_plugin(content.data(), n, nullptr));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HtmlContentScan)->Arg(0)->Arg(1)->Arg(2);

static void BM_RawConvert(benchmark::State &state)
{
    const std::string content(static_cast<size_t>(state.range(0)), 'a');
    d_string *out = init_d_string(16);
    int32_t type = -1;
    for (auto _ : state)
        benchmark::DoNotOptimize(convert_raw_content_plugin(content.data(), static_cast<int32_t>(content.size()),
                                                            nullptr, nullptr, out, &type, nullptr));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
    free_d_string(out);
}
BENCHMARK(BM_RawConvert)->Arg(1024)->Arg(1 << 20);
