// Throughput of the base runtime's HTML to text on a tag- and entity-heavy page and on
// plain text, converting into one reused output string as the document loaders do.
#include <benchmark/benchmark.h>

#include <string>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/html_text.h"

// Times the HTML to text conversion on a page of repeated markup and on one unbroken run of
// letters. Both benchmarks build their input first and hand it to convert, which reuses one output
// string and one character table across iterations.
static std::string make_page(size_t bytes)
{
    static const char block[] =
        "<tr><td class=\"c\">Caf&eacute; &amp; cr&egrave;me</td><td>&nbsp;12&#160;&euro;</td></tr>\n"
        "<p>Plain words run on for a while, as paragraphs do, with <b>bold</b> and <i>italics</i>.</p>\n"
        "<!-- a comment --><script>var x = 1 < 2;</script><br>\n";
    std::string page = "<html><head><meta name=\"description\" content=\"A page &amp; more\"></head><body>";
    // The page passes the requested size by less than one block, plus the closing tags.
    while (page.size() < bytes)
        page += block;
    return page + "</body></html>";
}

static void convert(benchmark::State &state, const std::string &html, int32_t meta)
{
    unsigned char *table = create_control_char();
    d_string *out = init_d_string(0);
    for (auto _ : state) {
        // Emptied each time, so the output does not grow from one iteration to the next.
        clear_d_string(out);
        fast_html_to_text_w_len(out, html.data(), static_cast<uint32_t>(html.size()), 1, table, meta);
        benchmark::DoNotOptimize(out->buff);
    }
    // Counts input bytes, not the shorter text that comes out.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(html.size()));
    free_d_string(out);
    qv_free(table);
}

static void BM_HtmlPage(benchmark::State &state)
{
    convert(state, make_page(static_cast<size_t>(state.range(0))), 1);
}
BENCHMARK(BM_HtmlPage)->Arg(16 << 10)->Arg(1 << 20);

static void BM_PlainText(benchmark::State &state)
{
    convert(state, std::string(static_cast<size_t>(state.range(0)), 'w'), 0);
}
BENCHMARK(BM_PlainText)->Arg(1 << 20);
