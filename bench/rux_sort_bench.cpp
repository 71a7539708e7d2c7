// Sorting an index by date and unindexing it, on an index built once from generated text:
// documents of about 2 KB of words drawn with a skewed choice from a vocabulary of 50,000
// made-up words, built with the body field and a concordance. The sort gets dates out of
// order (set in the loaded document table) and writes the whole new file set with its P.idx;
// the unindexer prints the whole index to /dev/null. Both report postings per second (the
// sum of the terms' document frequencies). The text is 8 MB by default; QV_SORT_BENCH_MB
// sets it (100 for the figure of record). No Debian package does these jobs: figures only.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "linux_doc_collection.h"
#include "qvix/build/rux_build.h"
#include "qvix/build/rux_builder.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_loader.h"
#include "qvix/maint/rux_sort.h"
#include "qvix/maint/rux_unindex.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_string.h"

namespace {

uint64_t text_bytes()
{
    const char *mb = getenv("QV_SORT_BENCH_MB");
    const long n = mb != nullptr ? strtol(mb, nullptr, 10) : 0;
    return uint64_t(n > 0 ? n : 8) << 20;
}

struct Generated {
    uint64_t wanted, written = 0, state = 88172645463325252ull;
    uint32_t next = 0;
    std::vector<std::string> words;
    uint64_t random()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
};

int next_generated(d_string *url, d_string *type, d_string *content, void *user)
{
    auto *g = static_cast<Generated *>(user);
    if (g->written >= g->wanted)
        return 0;
    std::string text;
    while (text.size() < 2048) {
        // Two draws, the smaller kept: frequent words and a long tail, as in real text.
        const uint64_t a = g->random() % g->words.size(), b = g->random() % g->words.size();
        text += g->words[a < b ? a : b];
        text += (g->random() % 12 == 0) ? ". " : " ";
    }
    g->written += text.size();
    strcpy_d_string(url, ("http://gen/" + std::to_string(g->next++)).c_str());
    strcpy_d_string(type, "txt");
    strcpy_d_string(content, text.c_str());
    return 1;
}

struct Built {
    std::string dir, prefix;
    uint64_t postings = 0;
    bool ok = false;
};

const Built &built()
{
    static const Built b = [] {
        Built out;
        out.dir = qv_bench::scratch_dir();
        if (out.dir.empty() || register_qvltk_kinds() != 1)
            return out;
        out.prefix = out.dir + "/ix";
        Generated g;
        g.wanted = text_bytes();
        for (uint32_t i = 0; i < 50000; i++) {
            std::string w;
            for (uint32_t n = i + 1; n > 0; n /= 23)
                w += static_cast<char>('a' + n % 23);
            g.words.push_back(w);
        }
        rux_builder *builder = qv_bench::make_builder(out.prefix, next_generated, &g, 0, 0, 1);
        if (builder == nullptr)
            return out;
        fflush(stdout);
        const int saved = dup(STDOUT_FILENO), quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (quiet >= 0)
            dup2(quiet, STDOUT_FILENO);
        rux *index = build_rux(builder, nullptr);
        fflush(stdout);
        if (saved >= 0)
            dup2(saved, STDOUT_FILENO);
        for (int fd : {saved, quiet})
            if (fd >= 0)
                close(fd);
        out.ok = index != nullptr && save_rux(out.prefix.c_str(), index) == 0;
        for (uint32_t t = 0; index != nullptr && t < index->nb_terms; t++)
            out.postings += index->term_df[t];
        rm_rux(index, 0);
        rm_rux_builder(builder, 0);
        static std::string made;   // made before the handler: it outlives the handler's run
        made = out.dir;
        atexit([] {
            std::error_code error;
            std::filesystem::remove_all(made, error);
        });
        return out;
    }();
    return b;
}

rux *load(const std::string &prefix, rux_loader **loader)
{
    *loader = init_rux_loader();
    if (*loader == nullptr || set_prefix_rux_loader(*loader, prefix.c_str()) == 0)
        return nullptr;
    return load_from_loader_rux(*loader, nullptr, nullptr);
}

void BM_SortByDate(benchmark::State &state)
{
    const Built &b = built();
    if (!b.ok) {
        state.SkipWithError("the index could not be built");
        return;
    }
    const std::string sorted = b.dir + "/sorted";
    for (auto _ : state) {
        state.PauseTiming();
        rux_loader *loader = nullptr;
        rux *index = load(b.prefix, &loader);
        if (index == nullptr) {
            state.SkipWithError("the index could not be loaded");
            rm_rux_loader(loader, 0);
            return;
        }
        // Dates out of order, as a collection crawled in no particular order has them.
        for (uint32_t v = 0; v < index->docs->nb_vdocs; v++)
            index->docs->dates[v] = 20000101 + (v * 2654435761u) % 100000;
        state.ResumeTiming();
        rux *out = sort_rux(index, sorted.c_str());
        const bool ok = out != nullptr && save_rux(sorted.c_str(), out) == 0;
        rm_rux(out, 0);
        rm_rux(index, 0);
        rm_rux_loader(loader, 0);
        if (!ok) {
            state.SkipWithError("the sort failed");
            return;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * b.postings));
    state.counters["postings"] = static_cast<double>(b.postings);
    state.counters["MB_text"] = static_cast<double>(text_bytes() >> 20);
}
BENCHMARK(BM_SortByDate)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Unindex(benchmark::State &state)
{
    const Built &b = built();
    rux_loader *loader = nullptr;
    rux *index = b.ok ? load(b.prefix, &loader) : nullptr;
    FILE *sink = fopen("/dev/null", "w");
    if (index == nullptr || sink == nullptr) {
        state.SkipWithError("the index could not be loaded");
    } else {
        for (auto _ : state)
            if (unindex_to_rux(sink, index, nullptr, b.prefix.c_str(), RUX_UNINDEX_CHUNK_SIZE) != 1) {
                state.SkipWithError("the unindexing failed");
                break;
            }
        state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * b.postings));
        state.counters["postings"] = static_cast<double>(b.postings);
    }
    if (sink != nullptr)
        fclose(sink);
    rm_rux(index, 0);
    rm_rux_loader(loader, 0);
}
BENCHMARK(BM_Unindex)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
