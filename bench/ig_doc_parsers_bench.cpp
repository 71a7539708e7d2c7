// Throughput of the document parsers on what an index build feeds them: an HTML page
// through the simple conversion alone and through its parser, and plain text through the
// txt parser (escaped, parsed, given back unescaped), each into one reused document. The
// peer is libxml2's HTML parser (Debian libxml2-dev) building its tree of the same page, the
// library a user would pick to read HTML; the ratio table gives its time over ours.
#include <benchmark/benchmark.h>

#include <libxml/HTMLparser.h>

#include <string>

#include "bench_support.h"

#include "qvix/build/ig_doc.h"
#include "qvix/build/ig_doc_parsers.h"
#include "qvstd/d_string.h"

static std::string make_page(size_t bytes)
{
    static const char block[] =
        "<tr><td class=\"c\">Caf&eacute; &amp; cr&egrave;me</td><td>&nbsp;12&#160;&euro;</td></tr>\n"
        "<p>Plain words run on for a while, as paragraphs do, with <b>bold</b> and <i>italics</i>.</p>\n"
        "<!-- a comment --><script type=\"t\">var x = 1 < 2;</script><br>\n";
    std::string page = "<html><head><title>T</title><meta name=\"description\" content=\"A page\"></head><body>";
    while (page.size() < bytes)
        page += block;
    return page + "</body></html>";
}

static std::string make_text(size_t bytes)
{
    static const char line[] = "Plain words run on for a while, as lines do, with a < b & c > d now and then.\n";
    std::string text;
    while (text.size() < bytes)
        text += line;
    return text;
}

static void BM_SimpleHtmlConversion(benchmark::State &state)
{
    const std::string page = make_page(static_cast<size_t>(state.range(0)));
    d_string *out = init_d_string(0);
    for (auto _ : state) {
        ig_parse_simple_html_to_simple_xml(out, page.c_str());
        benchmark::DoNotOptimize(out->buff);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
    free_d_string(out);
}
BENCHMARK(BM_SimpleHtmlConversion)->Arg(16 << 10)->Arg(1 << 20);

static void parse(benchmark::State &state, ig_doc_parser parser, const std::string &source)
{
    ig_doc *doc = init_ig_doc(nullptr);
    for (auto _ : state)
        benchmark::DoNotOptimize(parser(doc, nullptr, source.c_str(), nullptr));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(source.size()));
    rm_ig_doc(doc, 0);
}

static void BM_HtmlParser(benchmark::State &state)
{
    parse(state, simple_html_parser_ig_doc, make_page(static_cast<size_t>(state.range(0))));
}
BENCHMARK(BM_HtmlParser)->Arg(16 << 10)->Arg(1 << 20);

// The same page read into libxml2's tree, errors silenced and recovered from as a build must.
static void BM_LibXml2HtmlRead(benchmark::State &state)
{
    const std::string page = make_page(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        htmlDocPtr doc = htmlReadMemory(page.data(), static_cast<int>(page.size()), nullptr, "utf-8",
                                        HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                                            HTML_PARSE_NONET);
        if (doc == nullptr) {
            state.SkipWithError("libxml2 read no document");
            break;
        }
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_LibXml2HtmlRead)->Arg(16 << 10)->Arg(1 << 20);

static void BM_TxtParser(benchmark::State &state)
{
    parse(state, txt_parser_ig_doc, make_text(static_cast<size_t>(state.range(0))));
}
BENCHMARK(BM_TxtParser)->Arg(16 << 10)->Arg(1 << 20);

int main(int argc, char **argv)
{
    return qv_bench::run_with_ratios(
        argc, argv, "libxml2's HTML read over ours (above 1: ours is faster):",
        {{"HTML page 16 KiB, html parser", "BM_HtmlParser/16384", "BM_LibXml2HtmlRead/16384"},
         {"HTML page 1 MiB, html parser", "BM_HtmlParser/1048576", "BM_LibXml2HtmlRead/1048576"},
         {"HTML page 1 MiB, simple conversion alone", "BM_SimpleHtmlConversion/1048576",
          "BM_LibXml2HtmlRead/1048576"}});
}
