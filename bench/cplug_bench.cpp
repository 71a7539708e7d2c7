// What the built-in HTML plug-in costs per document: its content scan on a page that
// matches at once, one that matches only a late row, and one that matches none (documents
// per second), next to a plain scan that tries every row at every offset of its window.
#include <benchmark/benchmark.h>

#include <strings.h>

#include <cstring>

#include <string>

#include "bench_support.h"

#include "qvcrawler/content_plugins.h"
#include "qvstd/d_string.h"

namespace {

// Shape 0 starts with the doctype, in capitals, so it also needs the case-blind compare. Shape 1
// puts its title tag at offset 200, inside the 256 window, with no earlier row matching. Shape 2
// puts its html tag at offset 300, past that window, so the scan finds nothing. The x filler holds
// no tag and only makes the page long.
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

// The rows read the plain way: each pattern compared at every start of its window.
uint8_t plain_scan(const char *content, int32_t n)
{
    static const struct {
        const char *pattern;
        int32_t end;
        uint8_t certainty;
    } rows[] = {{"<!doctype html", 256, 255}, {"<html", 256, 255}, {"<head", 256, 170}, {"<body", 0, 170},
                {"<title", 256, 128},         {"<h1", 0, 128},     {"<!--", 0, 85}};
    // Row order decides, not position in the page: an earlier row wins even if a later one would
    // match sooner in the text. Certainties never rise down the table, so the first match is also
    // the strongest.
    for (const auto &row : rows) {
        const int32_t e = row.end < n ? row.end : n;
        const int32_t m = static_cast<int32_t>(strlen(row.pattern));
        // The window bounds the pattern's last byte, inclusive: the 5 bytes of the html tag with
        // end 256 may start at 252 at the latest. The second condition is needed for short
        // content, where e equals n and the first alone would let the compare run one byte past
        // the end.
        for (int32_t s = 0; s + m - 1 <= e && s + m <= n; s++)
            if (strncasecmp(content + s, row.pattern, static_cast<size_t>(m)) == 0)
                return row.certainty;
    }
    return 0;
}

}   // namespace

static void BM_HtmlContentScanPlain(benchmark::State &state)
{
    const int shape = static_cast<int>(state.range(0));
    const std::string content = page(shape);
    const int32_t n = static_cast<int32_t>(content.size());
    // Checked once before timing, so a disagreement costs nothing in the loop; after SkipWithError
    // the loop runs no iterations and the benchmark reports an error instead of a time.
    if (plain_scan(content.data(), n) != recognize_content_html_content_plugin(content.data(), n, nullptr))
        state.SkipWithError("the two scans disagree");
    for (auto _ : state)
        benchmark::DoNotOptimize(plain_scan(content.data(), n));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HtmlContentScanPlain)->Arg(0)->Arg(1)->Arg(2);

static void BM_HtmlContentScan(benchmark::State &state)
{
    const int shape = static_cast<int>(state.range(0));
    const std::string content = page(shape);
    // Fixed answers for the three shapes: 255 from the doctype row, 128 from the title row, 0 for
    // no match. The plain benchmark checks only that both scans agree; this would also catch both
    // being wrong alike.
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
    // The length is passed on as int32_t, so any size added to the arguments must stay below 2^31.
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

int main(int argc, char **argv)
{
    // Each row gives a label, our benchmark and the plain one. The names must follow the
    // registered function and its argument, as in BM_HtmlContentScan/1, so renaming a benchmark or
    // changing its Arg values means changing them here too. A ratio above 1 means our scan is
    // faster.
    return qv_bench::run_with_ratios(argc, argv, "Plain scan's time over ours",
                                     {{"page matching the first row", "BM_HtmlContentScan/0", "BM_HtmlContentScanPlain/0"},
                                      {"page matching a late row", "BM_HtmlContentScan/1", "BM_HtmlContentScanPlain/1"},
                                      {"page matching no row", "BM_HtmlContentScan/2", "BM_HtmlContentScanPlain/2"}});
}
