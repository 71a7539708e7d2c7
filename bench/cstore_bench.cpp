// The crawler's document stores and crawl log: documents per second and MB/s into flatsite
// files (with and without a per-file document limit rolling files over), entries per second
// into the crawl log, and reading crawl dates back from the files written.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "qvcrawler/crawler_log.h"
#include "qvcrawler/flatsite_store.h"
#include "qvcrawler/url_date_map.h"
#include "qvcrawler/url_hold.h"
#include "zade/hash_string.h"

namespace {

// A scratch directory removed with its files.
struct BenchDir {
    // Stays empty when the directory could not be made, and the destructor then removes nothing.
    std::string path;
    BenchDir()
    {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/cstore-bench.XXXXXX";
        if (mkdtemp(pattern) != nullptr)
            path = pattern;
    }
    ~BenchDir()
    {
        // With an error code remove_all reports a failed removal here instead of throwing, which
        // in a destructor would end the program.
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
};

// The size is only near n, since whole 23-byte paragraphs are added and the closing tags come
// after the check. For 4096 the text grows from 41 to 4089 bytes, and the 14 closing bytes make
// 4103. Callers therefore count content.size(), not the size they asked for.
std::string page(size_t n)
{
    std::string text = "<html><head><title>t</title></head><body>";
    while (text.size() + 20 < n)
        text += "<p>some words here</p>\n";
    text += "</body></html>";
    return text;
}

void BM_FlatsiteStore(benchmark::State &state)
{
    BenchDir dir;
    url_hold *store = init_flatsite_url_hold(dir.path.c_str(), nullptr);
    // A second argument of 0 sets no document limit.
    if (state.range(1) > 0)
        set_files_quota_flatsite_url_hold(store, static_cast<int32_t>(state.range(1)));
    const std::string content = page(static_cast<size_t>(state.range(0)));
    // Gives every document of a run its own URL. Building that string is inside the timed loop and
    // is part of the cost per document.
    uint64_t i = 0;
    for (auto _ : state) {
        const std::string url = "http://127.0.0.1/page" + std::to_string(i++);
        benchmark::DoNotOptimize(store_document_url_hold(store, url.c_str(), "html", nullptr, 1700000000,
                                                         content.data(), static_cast<int32_t>(content.size()), nullptr));
    }
    // Released before dir goes out of scope, so the store is finished with its files when the
    // directory is removed.
    free_url_hold(store);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * content.size()));
}
// Page sizes 4 KB and 64 KB; one growing file, then a new file every 100 documents.
BENCHMARK(BM_FlatsiteStore)->Args({4096, 0})->Args({65536, 0})->Args({4096, 100});

void BM_CrawlLog(benchmark::State &state)
{
    BenchDir dir;
    crawler_log *log = init_file_crawler_log((dir.path + "/crawl.log").c_str(), 0);
    uint64_t i = 0;
    // The cast matches %llu: uint64_t may be unsigned long, and a variable argument list converts
    // nothing.
    for (auto _ : state)
        benchmark::DoNotOptimize(log_format_crawler_log(log, CRAWLER_LOG_STATUS, "s-comment",
                                                        "http://127.0.0.1/page%llu  Grabbed page (HTTP CODE %d)",
                                                        static_cast<unsigned long long>(i++), 200));
    free_crawler_log(log);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_CrawlLog);

void BM_LoadUrlDateMap(benchmark::State &state)
{
    BenchDir dir;
    url_hold *store = init_flatsite_url_hold(dir.path.c_str(), nullptr);
    const std::string content = page(4096);
    const int64_t documents = state.range(0);
    // Filling the store happens before the timed loop, so only loading is measured.
    for (int64_t i = 0; i < documents; i++) {
        const std::string url = "http://127.0.0.1/page" + std::to_string(i);
        store_document_url_hold(store, url.c_str(), "html", nullptr, 1700000000, content.data(),
                                static_cast<int32_t>(content.size()), nullptr);
    }
    // Must come before the loads, so that they read a finished file and not one the store still
    // holds open.
    free_url_hold(store);
    const std::string list = dir.path + "/list";
    if (FILE *out = fopen(list.c_str(), "wb")) {
        // The list has one path per line and names only the first file. The document count used
        // below is right only while everything fits in that file, and no document limit is set
        // here.
        fprintf(out, "%s/flatsite-1\n", dir.path.c_str());
        fclose(out);
    }
    // Freeing the map is timed along with building it.
    for (auto _ : state) {
        hash_string *map = load_url_date_map(list.c_str());
        benchmark::DoNotOptimize(map);
        free_hash_string(map);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * documents));
    // Counts the page contents in the file, though only a map is produced: 10,000 documents of
    // 4103 bytes make about 41 MB a pass.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * documents * content.size()));
}
BENCHMARK(BM_LoadUrlDateMap)->Arg(10000);

}  // namespace
