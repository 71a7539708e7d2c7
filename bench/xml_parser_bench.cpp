// Reading document-like XML into a doc_xml: the own reader on a reused (warm) document, the
// libxml2 reader, and the own reader on deep nesting, which it keeps off the call stack.
// Reported as bytes of XML per second. One row reads the same 4 MiB feed with the own reader
// and with libxml2's xmlReadMemory building (and freeing) its tree, in the same iteration,
// checks that both trees hold the same elements, attributes and texts, and reports both
// rates in MB/s and the ratio (ours over libxml2's).
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <chrono>
#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvzp/xml_doc.h"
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

// A tree as one text, elements in document order: "<name k=v ...>" then its texts and
// children, then "/". Texts lose their white space (the own reader drops white-space texts
// and leading blanks) and the own reader's undecoded "&amp;" reads as libxml2's "&".
void append_text(std::string &out, const char *text)
{
    for (const char *p = text; *p != '\0'; p++) {
        if (*p == ' ' || *p == '\n' || *p == '\t' || *p == '\r')
            continue;
        out += *p;
        if (*p == '&' && std::string(p, 5) == "&amp;")
            p += 4;
    }
}

std::string shape_of(const doc_xml *doc)
{
    std::string out;
    std::vector<std::pair<const element_xml *, uint32_t>> stack;   // element, next child
    if (doc->top != nullptr)
        stack.push_back({doc->top, 0});
    while (!stack.empty()) {
        auto &[element, next] = stack.back();
        if (next == 0) {
            if (element->type == ELEMENT_XML_DATA) {
                append_text(out, get_element_data_xml(element));
                stack.pop_back();
                continue;
            }
            out += "<" + std::string(get_element_name_xml(element));
            for (uint32_t i = 0; i < num_attr_element_xml(element); i++) {
                const attr_xml *a = get_attr_id_element_xml(element, i);
                out += " " + std::string(get_attr_name_xml(a)) + "=" + get_attr_value_xml(a);
            }
            out += ">";
        }
        if (next < num_children_element_xml(element)) {
            const element_xml *child = get_child_id_element_xml(element, next++);
            stack.push_back({child, 0});
            continue;
        }
        out += "/";
        stack.pop_back();
    }
    return out;
}

void append_shape(std::string &out, const xmlNode *node)
{
    for (; node != nullptr; node = node->next) {
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            append_text(out, reinterpret_cast<const char *>(node->content));
        } else if (node->type == XML_ELEMENT_NODE) {
            out += "<" + std::string(reinterpret_cast<const char *>(node->name));
            for (const xmlAttr *a = node->properties; a != nullptr; a = a->next) {
                xmlChar *value = xmlNodeListGetString(node->doc, a->children, 1);
                out += " " + std::string(reinterpret_cast<const char *>(a->name)) + "=" +
                       reinterpret_cast<const char *>(value);
                xmlFree(value);
            }
            out += ">";
            append_shape(out, node->children);
            out += "/";
        }
    }
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_OwnReaderVsXmlReadMemory(benchmark::State &state)
{
    std::string text = make_feed(1);
    for (int articles = 1; text.size() < (4u << 20); articles *= 2)
        text = make_feed(articles);
    const int length = static_cast<int>(text.size());
    doc_xml *doc = init_doc_xml();
    // The trees compared once, outside the timing.
    xmlDoc *first = xmlReadMemory(text.data(), length, nullptr, nullptr, XML_PARSE_NONET);
    std::string peer_shape;
    if (first != nullptr)
        append_shape(peer_shape, xmlDocGetRootElement(first));
    xmlFreeDoc(first);
    if (parse_xml(doc, text.c_str()) != 1 || first == nullptr || shape_of(doc) != peer_shape) {
        state.SkipWithError("the own reader and libxml2 read different trees");
        free_doc_xml(doc);
        return;
    }
    const uint32_t elements = num_elements_doc_xml(doc);
    double ours_seconds = 0, peer_seconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const int parsed = parse_xml(doc, text.c_str());
        benchmark::ClobberMemory();
        ours_seconds += seconds_since(start);
        start = std::chrono::steady_clock::now();
        xmlDoc *peer = xmlReadMemory(text.data(), length, nullptr, nullptr, XML_PARSE_NONET);
        benchmark::ClobberMemory();
        const bool read = peer != nullptr;
        xmlFreeDoc(peer);
        peer_seconds += seconds_since(start);
        if (parsed != 1 || !read || num_elements_doc_xml(doc) != elements) {
            state.SkipWithError("a reader failed on the feed");
            break;
        }
    }
    const double megabytes = static_cast<double>(text.size()) * static_cast<double>(state.iterations()) / 1e6;
    state.counters["ours_MB/s"] = megabytes / ours_seconds;
    state.counters["libxml2_MB/s"] = megabytes / peer_seconds;
    state.counters["ratio"] = peer_seconds / ours_seconds;   // ours as a multiple of libxml2's rate
    free_doc_xml(doc);
}
BENCHMARK(BM_OwnReaderVsXmlReadMemory)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
