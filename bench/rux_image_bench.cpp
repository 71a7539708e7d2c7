// Loading an index: level 0 (P.idx read, every table rebuilt on the heap, P.alph read)
// against level 2 (P.sidx and P.salph mapped, headers rebuilt in a pool, tables used in
// place), over generated indexes of growing size. Reported as documents per second and the
// time per load. No peer: no other engine loads this file set, and a general-purpose search
// library's open would time its own formats, not this choice between reading and mapping.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_docs_table.h"
#include "qvix/index/field_mapping.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_image.h"
#include "qvix/index/rux_loader.h"
#include "qvltk/gram_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// A file set of docs documents (two per virtual document) and docs / 2 + 1000 terms under a
// fresh directory: P.idx, P.toc, P.alph, and the images P.sidx, P.tkzo, P.salph.
std::string make_index(uint32_t docs)
{
    char dir_template[] = "/tmp/rux_image_bench.XXXXXX";
    const char *dir = mkdtemp(dir_template);
    if (dir == nullptr)
        return "";
    const std::string prefix = std::string(dir) + "/ix";
    register_qvltk_kinds();
    rux *index = init_rux();
    index->alph = init_rux_alph();
    const uint32_t terms = docs / 2 + 1000, vdocs = docs / 2;
    for (uint32_t t = 0; t < terms; t++) {
        std::string word = "w" + std::to_string(t);
        get_id_rux_alph(index->alph, word.data(), 1, 0, 1, nullptr);
    }
    std::vector<uint32_t> last(terms), df(terms, 1), skip_starts(terms, 0);
    std::vector<uint64_t> offsets(terms, 0);
    for (uint32_t t = 0; t < terms; t++)
        last[t] = t % docs;
    index->nb_terms = terms;
    index->term_last_doc = heap_copy(last);
    index->term_df = heap_copy(df);
    index->term_toc_offset = heap_copy(offsets);
    index->term_first_skip = heap_copy(skip_starts);
    index->skip_interval = 100;
    rux_docs *table = init_rux_docs();
    std::vector<uint32_t> vdoc_of_doc, field_of_doc, first_doc, url_offsets, dates, bool_starts(vdocs, 0);
    std::vector<uint64_t> info_offsets;
    std::string urls(1, '\0'), infos;
    for (uint32_t v = 0; v < vdocs; v++) {
        first_doc.push_back(2 * v);
        for (uint32_t f = 0; f < 2; f++) {
            vdoc_of_doc.push_back(v);
            field_of_doc.push_back(f);
        }
        url_offsets.push_back(static_cast<uint32_t>(urls.size()));
        urls += "http://example.org/doc/" + std::to_string(v) + '\0';
        info_offsets.push_back(infos.size());
        infos += "title=document " + std::to_string(v) + "\n" + '\0';
        dates.push_back(20200101 + v % 28);
    }
    table->nb_docs = 2 * vdocs;
    table->nb_vdocs = vdocs;
    table->vdoc_of_doc = heap_copy(vdoc_of_doc);
    table->field_of_doc = heap_copy(field_of_doc);
    table->first_doc = heap_copy(first_doc);
    table->url_offsets = heap_copy(url_offsets);
    table->urls = heap_copy(std::vector<char>(urls.begin(), urls.end()));
    table->urls_size = static_cast<uint32_t>(urls.size());
    table->info_offsets = heap_copy(info_offsets);
    table->infos = heap_copy(std::vector<char>(infos.begin(), infos.end()));
    table->infos_size = infos.size();
    table->dates = heap_copy(dates);
    table->bool_starts = heap_copy(bool_starts);
    index->docs = table;
    index->tokenizer = gram_tokenizer_to_tokenizer_o(init_gram_tokenizer());
    index->fields = init_field_mapping();
    add_std_field_field_mapping(index->fields, "title");
    add_std_field_field_mapping(index->fields, "body");
    bool ok = save_rux(prefix.c_str(), index) == 0 && save_rux_alph(index->alph, (prefix + ".alph").c_str()) == 1;
    FILE *toc = std::fopen((prefix + ".toc").c_str(), "wb");
    ok = ok && toc != nullptr && std::fputc(0, toc) != EOF;
    if (toc != nullptr)
        std::fclose(toc);
    rm_rux(index, 0);
    // The images from the index as level 0 reads it, as -create_mmap makes them.
    rux_loader loader{};
    loader.prefix = strdup_d_string(prefix.c_str());
    loader.load_toc = 1;
    rux *read = ok ? load_single_from_loader_rux(&loader, nullptr, nullptr) : nullptr;
    ok = read != nullptr && create_mmap_rux(read, prefix.c_str()) == 1;
    rm_rux(read, 0);
    rm_rux_alph(loader.alph, 0);
    free_d_string(loader.prefix);
    return ok ? prefix : "";
}

void remove_index(const std::string &prefix)
{
    for (const char *ext : {".idx", ".toc", ".alph", ".sidx", ".tkzo", ".salph"})
        unlink((prefix + ext).c_str());
    rmdir(prefix.substr(0, prefix.size() - 3).c_str());
}

void load(benchmark::State &state, int32_t level)
{
    const auto docs = static_cast<uint32_t>(state.range(0));
    const std::string prefix = make_index(docs);
    if (prefix.empty()) {
        state.SkipWithError("cannot build the index");
        return;
    }
    for (auto _ : state) {
        rux_loader loader{};
        loader.prefix = strdup_d_string(prefix.c_str());
        loader.mmap_level = level;
        loader.load_toc = 1;
        if (level == 2)
            loader.alph = get_mmap_rux_alph((prefix + ".salph").c_str());
        rux *index = load_single_from_loader_rux(&loader, nullptr, nullptr);
        if (index == nullptr) {
            state.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(general_get_url_rux(index, docs / 4));
        rm_rux(index, 0);
        rm_rux_alph(loader.alph, 0);
        free_d_string(loader.prefix);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * docs);
    remove_index(prefix);
}

void BM_LoadLevel0(benchmark::State &state) { load(state, 0); }
void BM_LoadLevel2(benchmark::State &state) { load(state, 2); }

BENCHMARK(BM_LoadLevel0)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLevel2)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);

}  // namespace
