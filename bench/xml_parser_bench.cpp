// Reading document-like XML into a doc_xml: the own reader on a reused (warm) document, the
// libxml2 reader, and the own reader on deep nesting, which it keeps off the call stack.
// Reported as bytes of XML per second.
#include <benchmark/benchmark.h>

#include <string>

#include "qvzp/xml_libxml2.h"
#include "qvzp/xml_parser.h"

namespace {

// About `articles` records of the shape the document parsers of index building produce.
std::string make_feed(int articles)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<feed>\n";
    for (int i = 0; i < articles; i++) {
        text += "  <article id=\"" + std::to_string(i) + "\" lang=\"en\">\n";
        text += "    <title>Article number " + std::to_string(i) + " &amp; its title</title>\n";
        text += "    <date>2024-01-" + std::to_string(1 + i % 28) + "</date>\n";
        text += "    <body><p>The first paragraph of the article, long enough to look like prose.</p>"
                "<p>A second one with <b>bold</b> words.</p><![CDATA[raw <text> kept]]></body>\n";
        text += "  </article>\n";
    }
    return text + "</feed>\n";
}

void BM_OwnReaderWarmDocument(benchmark::State &state)
{
    const std::string text = make_feed(static_cast<int>(state.range(0)));
    doc_xml *doc = init_doc_xml();
    for (auto _ : state)
        benchmark::DoNotOptimize(parse_xml(doc, text.c_str()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    free_doc_xml(doc);
}
BENCHMARK(BM_OwnReaderWarmDocument)->Arg(100)->Arg(5000);

void BM_Libxml2Reader(benchmark::State &state)
{
    const std::string text = make_feed(static_cast<int>(state.range(0)));
    doc_xml *doc = init_doc_xml();
    options_xml *options = init_options_xml();
    for (auto _ : state)
        benchmark::DoNotOptimize(parse_with_options_xml_libxml(doc, text.c_str(), options));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    free_options_xml(options);
    free_doc_xml(doc);
}
BENCHMARK(BM_Libxml2Reader)->Arg(100)->Arg(5000);

void BM_OwnReaderDeepNesting(benchmark::State &state)
{
    const int depth = static_cast<int>(state.range(0));
    std::string text = "<?xml version=\"1.0\"?>";
    for (int i = 0; i < depth; i++)
        text += "<a>";
    text += "x";
    for (int i = 0; i < depth; i++)
        text += "</a>";
    doc_xml *doc = init_doc_xml();
    for (auto _ : state)
        benchmark::DoNotOptimize(parse_xml(doc, text.c_str()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    free_doc_xml(doc);
}
BENCHMARK(BM_OwnReaderDeepNesting)->Arg(1000)->Arg(1000000);

}  // namespace
