// Sort expressions: parses per second of typical SORTEXPR texts, and comparisons per second
// when 10,000 accumulator entries are ordered by an expression (dates, relevancy, hit
// counts, an info field, a plane distance). A sort mode compiled into the engine would
// compare two keys directly; the expression pays for walking its tree twice per
// comparison, which is what these numbers show.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvix/query/accumulator.h"
#include "qvix/index/rux.h"
#include "qvix/query/rux_constraints.h"
#include "qvix/index/rux_docs.h"
#include "qvix/query/rux_search_query.h"
#include "qvix/query/sortexpr.h"
#include "qvltk/parse_repository.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"

namespace {

// Sizes the document arrays, the accumulator and the order vector alike, so an index from 0 to
// 9,999 is valid in each of them.
constexpr uint32_t kEntries = 10000;

const char *const kTexts[] = {
    "(tiebreaker,(date),(cosine))",
    "(range,(nterm),[2,],(+,(cosine),(/,(date),100000000)))",
    "(tiebreaker,(info,\"name\"),(reverse,(nterm)))",
    "(dist)",
};

sortexpr_parser *shared_parser()
{
    // The lambda runs once, on the first call. Both benchmarks make that call before their timed
    // loop, so the set-up cost stays out of the figures.
    static sortexpr_parser *parser = [] {
        register_qvfs_kinds();
        // A repository that already exists in the process is kept.
        if (get_parse_repository() == nullptr)
            create_parse_repository();
        return init_sortexpr_parser();
    }();
    return parser;
}

// A finished FSEARCH: entries over dated documents with info texts and coordinates.
struct finished_search {
    // These initialisers run before the constructor's body, which can therefore use acc and query
    // at once.
    rux *index = init_rux();
    accumulator *acc = init_accumulator(kEntries, 2);
    rux_search_query *query = init_rux_search_query();
    d_string *scratch = init_d_string(32);

    finished_search()
    {
        // The fixed seed repeats the same dates, names and coordinates on each run, which keeps
        // runs comparable.
        std::mt19937 random(5);
        rux_docs *docs = init_rux_docs();
        docs->nb_docs = docs->nb_vdocs = kEntries;
        docs->dates = static_cast<uint32_t *>(qv_alloc0(4 * kEntries));
        docs->info_offsets = static_cast<uint64_t *>(qv_alloc0(8 * kEntries));
        docs->x = static_cast<float *>(qv_alloc0(4 * kEntries));
        docs->y = static_cast<float *>(qv_alloc0(4 * kEntries));
        docs->has_x = docs->has_y = 1;
        std::string infos;
        for (uint32_t v = 0; v < kEntries; v++) {
            // Only 28 dates, 20200101 to 20200128, over 10,000 documents: about 357 share each
            // one, so sorting by date meets many ties and the tiebreaker's second key gets work.
            docs->dates[v] = 20200101 + random() % 28;
            // Taken before the append, so it marks where this document's text starts: if the first
            // text is "name=n7" plus its null byte, the second offset is 8.
            docs->info_offsets[v] = infos.size();
            // The terminator is added as a char; a "\0" literal would append nothing and let
            // neighbouring texts run together.
            infos += "name=n" + std::to_string(random() % 500) + '\0';
            docs->x[v] = static_cast<float>(random() % 1000) / 10;
            docs->y[v] = static_cast<float>(random() % 1000) / 10;
            append_accumulator(acc, v, 1 + random() % 4, v % 2, nullptr, static_cast<float>(random() % 100) / 100);
        }
        acc->count = kEntries;
        docs->infos = static_cast<char *>(qv_alloc0(infos.size()));
        // Copied by range, since a C string copy would stop at the first document's terminator.
        std::copy(infos.begin(), infos.end(), docs->infos);
        docs->infos_size = infos.size();
        index->docs = docs;
        // Coordinates run from 0 to 99.9, so this point is near the middle of the square.
        set_location_rux_constraints(query->constraints, 50, 50);
    }
    ~finished_search()
    {
        free_d_string(scratch);
        rm_rux_search_query(query, 0);
        rm_accumulator(acc, 0);
        rm_rux(index, 0);
    }
};

void BM_Parse(benchmark::State &state)
{
    sortexpr_parser *parser = shared_parser();
    // One pool serves all iterations and is freed after the loop, so its release is not timed.
    sortexpr_engine *pool = init_sortexpr_engine();
    const char *text = kTexts[state.range(0)];
    for (auto _ : state)
        benchmark::DoNotOptimize(parse_sortexpr_parser(parser, pool, text, nullptr));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetLabel(text);
    free_sortexpr_engine(pool);
}
// DenseRange includes both ends: 0 to 3 are the four indices of kTexts, and a fifth text needs the
// bound raised here and below.
BENCHMARK(BM_Parse)->DenseRange(0, 3);

void BM_OrderEntries(benchmark::State &state)
{
    sortexpr_engine *pool = init_sortexpr_engine();
    const char *text = kTexts[state.range(0)];
    const sortexpr *root = parse_sortexpr_parser(shared_parser(), pool, text, nullptr);
    finished_search search;
    std::vector<uint32_t> order(kEntries);
    int64_t comparisons = 0;
    for (auto _ : state) {
        // Restarting from entry order gives each iteration the same work; otherwise later ones
        // would sort an already sorted vector.
        std::iota(order.begin(), order.end(), 0U);
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            // Starting at 0 makes an evaluation that writes nothing count as a tie.
            int32_t cmp = 0;
            ++comparisons;
            evaluate_by_accumulator_fsearch_sortexpr(&cmp, root, a, b, search.acc, search.query, search.index,
                                                     search.scratch);
            // Only 1 puts a before b. Ties give false both ways, and the stable sort then keeps
            // entry order.
            return cmp == 1;
        });
        benchmark::DoNotOptimize(order.data());
    }
    state.SetItemsProcessed(comparisons);
    state.SetLabel(std::string(text) + " comparisons/s");
    // The pool given to the parse of root must outlast the last comparison.
    free_sortexpr_engine(pool);
}
BENCHMARK(BM_OrderEntries)->DenseRange(0, 3);

}   // namespace
