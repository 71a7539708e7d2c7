// The crawler's HTML link pass over a generated set of pages, beside libxml2's HTML parser
// (htmlReadMemory and a walk of the a/href and img/src attributes) over the same pages.
// Both are first checked to find the same set of links; figures are links per second.
#include <benchmark/benchmark.h>
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "bench_support.h"
#include "qvcrawler/link_extract.h"
#include "qvcrawler/url_resolve.h"
#include "qvstd/d_string.h"

namespace {

// Before any timing, main has both extractors run over one shared set of generated pages and stops
// with status 1 if their link sets differ on a page. Only then do the two benchmarks run over
// those same pages, and their times are reported as a ratio. The page URL here is the base against
// which relative links resolve on both sides, so changing it changes the expected links of both.
constexpr const char *kPageUrl = "http://site.example/docs/section/page.html";

// Filled once by pages() and constant afterwards; bytes and links are the per-iteration totals
// both benchmarks report their rates from.
struct PageSet {
    std::vector<std::string> pages;
    size_t bytes = 0;
    size_t links = 0;   // a and img links written, repeats included
};

// Pages of paragraphs with anchors and images, relative and absolute, some repeated.
const PageSet &pages()
{
    // Built on the first call, which comes from the agreement check in main, so generating the
    // pages never falls inside a timed loop.
    static const PageSet set = [] {
        PageSet s;
        for (int p = 0; p < 200; p++) {
            std::string page = "<html><head><title>Page " + std::to_string(p) + "</title></head><body>\n";
            for (int i = 0; i < 60; i++) {
                // Page 1, paragraph 2 gives (61 + 14) % 500 = 75, hence img/pic75.png. Within a
                // page i * 7 stays below 500, so its 60 numbers differ; repeats arise between
                // pages.
                int k = (p * 61 + i * 7) % 500;
                page += "<p class=\"t\">Some words of paragraph " + std::to_string(i) + " before a ";
                if (i % 3 == 0)
                    page += "<a href=\"../other/doc" + std::to_string(k) + ".html\">link</a>";
                else if (i % 3 == 1)
                    page += "<a title=\"x\" href=\"http://host" + std::to_string(k % 9) + ".example/p/" +
                            std::to_string(k) + "\">there</a>";
                else
                    page += "<img alt=\"pic\" src=\"img/pic" + std::to_string(k) + ".png\">";
                page += " and more text after it, long enough to look like prose.</p>\n";
                s.links++;
            }
            page += "</body></html>\n";
            s.bytes += page.size();
            s.pages.push_back(std::move(page));
        }
        return s;
    }();
    return set;
}

// Copies the links into a set, so order and duplicates do not count in the comparison; the context
// and list belong to the caller and serve page after page.
std::set<std::string> ours_of(const std::string &page, link_extract_context *context, link_list *list)
{
    extract_links(kPageUrl, page.data(), page.size(), context, list);
    std::set<std::string> out;
    for (uint32_t i = 0; i < list->count; i++)
        out.insert(get_link_link_list(list, i));
    return out;
}

// Siblings are followed by the loop and children by recursion, so stack depth grows with nesting,
// not with the number of nodes. The visitor is passed by reference to keep one state through the
// whole walk.
template <class Visit> void walk_links(xmlNode *node, Visit &visit)
{
    for (; node != nullptr; node = node->next) {
        if (node->type == XML_ELEMENT_NODE) {
            const char *name = reinterpret_cast<const char *>(node->name);
            const char *attribute = strcmp(name, "a") == 0 ? "href" : strcmp(name, "img") == 0 ? "src" : nullptr;
            if (attribute != nullptr) {
                // xmlGetProp returns a new copy, or null when the attribute is absent. It is freed
                // right after the visit, so a visitor must copy what it wants to keep.
                xmlChar *value = xmlGetProp(node, reinterpret_cast<const xmlChar *>(attribute));
                if (value != nullptr) {
                    visit(reinterpret_cast<const char *>(value));
                    xmlFree(value);
                }
            }
        }
        walk_links(node->children, visit);
    }
}

template <class Visit> void libxml2_links(const std::string &page, Visit visit)
{
    htmlDocPtr doc = htmlReadMemory(page.data(), static_cast<int>(page.size()), kPageUrl, nullptr,
                                    HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    // An unparsed page yields no visits, which the agreement check sees as an empty set.
    if (doc == nullptr)
        return;
    walk_links(xmlDocGetRootElement(doc), visit);
    xmlFreeDoc(doc);
}

bool extractors_agree()
{
    link_extract_context *context = init_link_extract_context();
    link_list *list = init_link_list();
    d_string *resolved = init_d_string(256);
    bool same = true;
    size_t distinct = 0;
    for (const std::string &page : pages().pages) {
        std::set<std::string> ours = ours_of(page, context, list);
        std::set<std::string> theirs;
        libxml2_links(page, [&](const char *value) {
            // libxml2 gives the attribute as written, so it is resolved against the page URL
            // before comparing; values that do not resolve are left out. The buffer is reused, and
            // the set keeps its own copy.
            if (resolve_link(resolved, value, kPageUrl))
                theirs.insert(get_buff_d_string(resolved));
        });
        // Summed page by page, so a link found on two pages counts twice.
        distinct += ours.size();
        if (ours != theirs) {
            fprintf(stderr, "the link sets differ: ours %zu, libxml2 %zu\n", ours.size(), theirs.size());
            same = false;
            break;
        }
    }
    if (same)
        printf("%zu pages, %zu bytes, %zu a/img links: both find the same %zu distinct links per page set\n",
               pages().pages.size(), pages().bytes, pages().links, distinct);
    free_d_string(resolved);
    free_link_list(list);
    free_link_extract_context(context);
    return same;
}

void BM_CrawlerHtmlLinks(benchmark::State &state)
{
    // The context and list are made once outside the loop, so the timing covers extraction with
    // reused buffers.
    link_extract_context *context = init_link_extract_context();
    link_list *list = init_link_list();
    size_t found = 0;
    for (auto _ : state)
        for (const std::string &page : pages().pages)
            found += extract_links(kPageUrl, page.data(), page.size(), context, list);
    benchmark::DoNotOptimize(found);
    // Both benchmarks divide by the links written, 200 pages of 60 or 12,000 per iteration, not by
    // what each found, so their rates share one scale.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * pages().links));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pages().bytes));
    free_link_list(list);
    free_link_extract_context(context);
}
BENCHMARK(BM_CrawlerHtmlLinks)->Unit(benchmark::kMillisecond);

// libxml2 builds the tree and gives raw values; resolving them is left out of its time.
void BM_Libxml2HtmlLinks(benchmark::State &state)
{
    size_t found = 0;
    for (auto _ : state)
        for (const std::string &page : pages().pages)
            libxml2_links(page, [&](const char *) { found++; });
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * pages().links));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pages().bytes));
}
BENCHMARK(BM_Libxml2HtmlLinks)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    // Sets up libxml2's global state before the check and the benchmarks parse anything.
    xmlInitParser();
    if (!extractors_agree()) {
        fprintf(stderr, "the extractors disagree on the benchmark pages\n");
        return 1;
    }
    // The status is held so that the parser cleanup can run after the last benchmark, when no
    // libxml2 call remains.
    const int status = qv_bench::run_with_ratios(
        argc, argv, "Peer time over ours (above 1: the crawler's link pass is faster):",
        {{"a/img links, libxml2 htmlReadMemory + walk / link pass", "BM_CrawlerHtmlLinks", "BM_Libxml2HtmlLinks"}});
    xmlCleanupParser();
    return status;
}
