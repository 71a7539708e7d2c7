// Throughput of the XML reader on a few MB of generated documents: the document parse next
// to libxml2's tree reader and the event reader next to expat, all on the same bytes in the
// same run. Before timing, the four must agree on the element count and the bytes of
// character data (the documents hold no references and no blanks after end tags, empty-
// element tags or comments, where the models differ). The memory each holds at the end of a
// parse, per document byte, is printed first.
#include <benchmark/benchmark.h>

#include <expat.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "bench_support.h"
#include "qvltk/nxml.h"
#include "qvltk/nxml_parse.h"
#include "qvltk/parse_repository.h"
#include "qvltk/ty_nxml_sax.h"
#include "qvstd/d_string.h"
#include "zade/dt_ntree.h"

namespace {

constexpr size_t kDocumentBytes = 4u << 20;

// A bundle of records with attributes, nested markup, line ends inside text and CDATA.
const std::string &document()
{
    static const std::string text = [] {
        std::mt19937 random(59);
        static const char *const words[] = {"index", "query", "the", "automaton", "of", "text", "compressed",
                                            "engine", "server", "a", "lexer", "grammar", "caf\xc3\xa9"};
        auto sentence = [&random](size_t n) {
            std::string s;
            for (size_t k = 0; k < n; k++)
                s += std::string(k > 0 ? " " : "") + words[random() % (sizeof words / sizeof words[0])];
            return s;
        };
        std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<corpus>";
        for (uint32_t id = 0; out.size() < kDocumentBytes; id++) {
            out += "<doc id=\"" + std::to_string(id) + "\" lang='en'><title>" + sentence(5) + "</title><body>\n" +
                   sentence(20) + " <b>" + sentence(2) + "</b>" + sentence(10) + "\n<br/>" + sentence(8) +
                   "</body><note><![CDATA[" + sentence(4) + " <raw> & ]]><!-- c --></note></doc>";
        }
        return out + "</corpus>";
    }();
    return text;
}

struct Counts {
    uint64_t elements = 0;
    uint64_t text_bytes = 0;
};

void count_tree(const nxml_doc *doc, const dt_ntree_node *node, d_string *s, Counts &c)
{
    c.elements++;
    const uint32_t n = get_nb_child_elts_nxml_element(doc, node);
    for (uint32_t i = 0; i < n; i++) {
        const dt_ntree_node *child = get_default_child_elt_by_absolute_number_nxml_element(doc, node, i);
        if (get_tp_nxml_element(child) == NXML_TP_ELEMENT)
            count_tree(doc, child, s, c);
        else if (get_element_data_nxml_element(s, doc, child) == 1)
            c.text_bytes += last_c_d_string(s);
    }
}

void count_libxml(const xmlNode *node, Counts &c)
{
    for (; node != nullptr; node = node->next) {
        if (node->type == XML_ELEMENT_NODE) {
            c.elements++;
            count_libxml(node->children, c);
        } else if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            c.text_bytes += xmlStrlen(node->content);
        }
    }
}

void on_element(const char *, d_strings *, uint32_t, void *user) { static_cast<Counts *>(user)->elements++; }
void on_text(const char *, uint32_t length, void *user) { static_cast<Counts *>(user)->text_bytes += length; }
void XMLCALL on_expat_start(void *user, const XML_Char *, const XML_Char **) { static_cast<Counts *>(user)->elements++; }
void XMLCALL on_expat_end(void *, const XML_Char *) {}
void XMLCALL on_expat_text(void *user, const XML_Char *, int length)
{
    static_cast<Counts *>(user)->text_bytes += static_cast<uint64_t>(length);
}

// Per-process parse state, as a worker holds it.
struct Readers {
    nxml_engine *engine = nullptr;
    nxml_doc *doc = nullptr;
    nxml_sax_listener *listener = nullptr;
    d_string *scratch = nullptr;
    Readers()
    {
        create_parse_repository();
        create_nxml_repository();
        engine = init_nxml_engine();
        doc = init_nxml_doc();
        listener = construct_nxml_sax_listener(nullptr, nullptr, nullptr, nullptr, on_element, nullptr, on_text, on_text);
        scratch = init_d_string(100);
    }
};

Readers &readers()
{
    static Readers r;
    return r;
}

bool nxml_tree(const std::string &text, Counts &c)
{
    Readers &r = readers();
    if (parse_doc_nxml(r.doc, text.c_str(), r.engine) != 1)
        return false;
    count_tree(r.doc, get_top_element_nxml_doc(r.doc), r.scratch, c);
    return true;
}

bool nxml_events(const std::string &text, Counts &c)
{
    Readers &r = readers();
    return parse_doc_nxml_sax(text.c_str(), r.listener, r.engine, &c) == 1;
}

bool libxml_tree(const std::string &text, Counts &c)
{
    xmlDoc *doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "bench.xml", nullptr, XML_PARSE_NONET);
    if (doc == nullptr)
        return false;
    count_libxml(xmlDocGetRootElement(doc), c);
    xmlFreeDoc(doc);
    return true;
}

bool expat_events(const std::string &text, Counts &c)
{
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &c);
    XML_SetElementHandler(parser, on_expat_start, on_expat_end);
    XML_SetCharacterDataHandler(parser, on_expat_text);
    const bool ok = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return ok;
}

void run(benchmark::State &state, bool (*reader)(const std::string &, Counts &))
{
    const std::string &text = document();
    for (auto _ : state) {
        Counts c;
        if (!reader(text, c)) {
            state.SkipWithError("the document was refused");
            break;
        }
        benchmark::DoNotOptimize(c.elements);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_NxmlTree(benchmark::State &state) { run(state, nxml_tree); }
void BM_Libxml2Tree(benchmark::State &state) { run(state, libxml_tree); }
void BM_NxmlEvents(benchmark::State &state) { run(state, nxml_events); }
void BM_ExpatEvents(benchmark::State &state) { run(state, expat_events); }
BENCHMARK(BM_NxmlTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libxml2Tree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NxmlEvents)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpatEvents)->Unit(benchmark::kMillisecond);

// The four readers on the same bytes: the same elements and the same character data.
bool readers_agree()
{
    const std::string &text = document();
    Counts tree, events, libxml, expat;
    const bool ok = nxml_tree(text, tree) && nxml_events(text, events) && libxml_tree(text, libxml) &&
                    expat_events(text, expat);
    printf("%zu bytes; elements / character-data bytes: nxml tree %llu / %llu, nxml events %llu / %llu, "
           "libxml2 %llu / %llu, expat %llu / %llu\n",
           text.size(), static_cast<unsigned long long>(tree.elements), static_cast<unsigned long long>(tree.text_bytes),
           static_cast<unsigned long long>(events.elements), static_cast<unsigned long long>(events.text_bytes),
           static_cast<unsigned long long>(libxml.elements), static_cast<unsigned long long>(libxml.text_bytes),
           static_cast<unsigned long long>(expat.elements), static_cast<unsigned long long>(expat.text_bytes));
    auto same = [](const Counts &a, const Counts &b) { return a.elements == b.elements && a.text_bytes == b.text_bytes; };
    return ok && same(tree, libxml) && same(events, libxml) && same(expat, libxml);
}

// Heap bytes in use. glibc's count covers our allocator, libxml2's and expat's alike.
size_t heap_in_use()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// What each reader holds once the whole document is read, with fresh parse state: the tree
// (and our engine's scratch) before it is freed, or the event reader's state before the
// parser goes. For the event readers that is their peak too, since nothing they grew is
// given back before the end. A region's blocks count whole, filled or not, so a tree whose
// last block has just begun shows up to that block's size more than it uses.
void print_memory_held()
{
    const std::string &text = document();
    Readers &shared = readers();   // the compiled grammars, made once per process
    auto per_byte = [&text](size_t before) {
        const size_t after = heap_in_use();
        return after > before ? static_cast<double>(after - before) / static_cast<double>(text.size()) : 0.0;
    };
    double nxml_tree_held = 0, libxml_held = 0, nxml_events_held = 0, expat_held = 0;
    {
        const size_t before = heap_in_use();
        nxml_engine *engine = init_nxml_engine();
        nxml_doc *doc = init_nxml_doc();
        if (parse_doc_nxml(doc, text.c_str(), engine) == 1)
            nxml_tree_held = per_byte(before);
        rm_nxml_doc(doc, 0);
        rm_nxml_engine(engine, 0);
    }
    {
        const size_t before = heap_in_use();
        xmlDoc *doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "bench.xml", nullptr, XML_PARSE_NONET);
        if (doc != nullptr)
            libxml_held = per_byte(before);
        xmlFreeDoc(doc);
    }
    {
        const size_t before = heap_in_use();
        nxml_engine *engine = init_nxml_engine();
        Counts c;
        if (parse_doc_nxml_sax(text.c_str(), shared.listener, engine, &c) == 1)
            nxml_events_held = per_byte(before);
        rm_nxml_engine(engine, 0);
    }
    {
        const size_t before = heap_in_use();
        XML_Parser parser = XML_ParserCreate(nullptr);
        Counts c;
        XML_SetUserData(parser, &c);
        XML_SetElementHandler(parser, on_expat_start, on_expat_end);
        XML_SetCharacterDataHandler(parser, on_expat_text);
        if (XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK)
            expat_held = per_byte(before);
        XML_ParserFree(parser);
    }
    printf("heap held at the end of a parse, bytes per document byte: nxml tree %.2f, libxml2 tree %.2f, "
           "nxml events %.3f, expat %.3f\n",
           nxml_tree_held, libxml_held, nxml_events_held, expat_held);
}

}   // namespace

int main(int argc, char **argv)
{
    if (!readers_agree()) {
        fprintf(stderr, "the readers disagree on the benchmark document\n");
        return 1;
    }
    print_memory_held();
    return qv_bench::run_with_ratios(argc, argv, "Peer time over ours (above 1: nxml is faster):",
                                     {
                                         {"document tree, libxml2 xmlReadMemory / nxml", "BM_NxmlTree", "BM_Libxml2Tree"},
                                         {"events, expat XML_Parse / nxml", "BM_NxmlEvents", "BM_ExpatEvents"},
                                     });
}
