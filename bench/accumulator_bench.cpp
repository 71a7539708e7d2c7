// Proximity post-processing: the cost per candidate of turning recorded word positions into
// proximity, position, density and freshness scores, for queries of 2, 4 and 8 terms in
// one or two types, over candidates whose terms occur a few times each. No peer library
// scores this way (Xapian and Lucene compute proximity inside their matchers, not over a
// finished candidate set), so only our own candidates per second are reported. A second
// benchmark shows the merge pass: appending and copying runs between two accumulators.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "qvix/query/accumulator.h"
#include "qvix/query/proximity_info.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_engine.h"
#include "qvix/serve/rux_engine_make.h"
#include "qvix/query/rux_search_query.h"
#include "qvmemd/mem.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"

namespace {

constexpr uint32_t kCandidates = 10000;
constexpr uint32_t kOccurrences = 4;   // positions per term and candidate

// A search's state after its last term: candidates with their cells recorded.
struct scored_search {
    rux_engine *engine = init_rux_engine();
    rux_search_query *query = init_rux_search_query();
    rux *index = init_rux();
    accumulator *acc = nullptr;

    scored_search(uint32_t nb_terms, uint32_t nb_types)
    {
        std::mt19937 random(11);
        query->nb_terms = nb_terms;
        query->nb_types = nb_types;
        for (uint32_t j = 0; j < nb_terms; j++) {
            set_at_dl_tab(query->term_types, j, static_cast<int32_t>(j % nb_types));
            set_at_df_tab(query->term_weights, j, 1.0f / static_cast<float>(nb_types));
        }
        query->rel_cosine = 0.2f;
        query->rel_proximity = 0.2f;
        query->rel_position = 0.2f;
        query->rel_density = 0.2f;
        query->rel_freshness = 0.2f;
        index->docs = init_rux_docs();
        index->docs->nb_vdocs = kCandidates;
        index->docs->dates = static_cast<uint32_t *>(qv_alloc0(4 * kCandidates));
        for (uint32_t v = 0; v < kCandidates; v++)
            index->docs->dates[v] = 20260101 + v % 28;

        acc = init_accumulator(kCandidates, nb_types);
        acc->prox_info = get_prox_info_rux_engine(engine);
        adjust_size_proximity_info(acc->prox_info, kCandidates);
        std::uniform_int_distribution<int32_t> gap(1, 60);
        std::vector<int32_t> cell;
        for (uint32_t v = 0; v < kCandidates; v++) {
            append_accumulator(acc, v, nb_terms, QV_NONE, nullptr, 1.0f);
            acc->count++;
            const uint32_t slot = acc->prox_info->slots_used++;
            acc->prox_slots[v] = slot;
            for (uint32_t j = 0; j < nb_terms; j++) {
                cell = {static_cast<int32_t>(j), static_cast<int32_t>(kOccurrences)};
                int32_t position = 0;
                for (uint32_t k = 0; k < kOccurrences; k++)
                    cell.push_back(position += gap(random));
                add_wordpos_proximity_list_rux(acc->prox_info->list, slot, j, cell.data(), kOccurrences);
            }
        }
    }

    ~scored_search()
    {
        rm_accumulator(acc, 0);
        rm_proximity_info(engine->prox_info, 0);
        rm_rux_engine(engine, 0);
        rm_rux_search_query(query, 0);
        rm_rux(index, 0);
    }
};

void BM_PostProcessing(benchmark::State &state)
{
    scored_search search(static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)));
    for (auto _ : state) {
        state.PauseTiming();
        for (uint32_t i = 0; i < kCandidates; i++)
            search.acc->relevancy[i] = 1.0f;
        clear_df_tab(search.acc->prox_info->prox_score);
        clear_df_tab(search.acc->prox_info->pos_score);
        clear_df_tab(search.acc->prox_info->density_score);
        state.ResumeTiming();
        proximity_postprocessing_accumulator(search.acc, search.query->nb_terms, search.query, search.index,
                                             search.engine);
        benchmark::DoNotOptimize(search.acc->relevancy[kCandidates - 1]);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCandidates);
    state.SetLabel("candidates/s");
}
BENCHMARK(BM_PostProcessing)->Args({2, 1})->Args({4, 1})->Args({4, 2})->Args({8, 2});

// One merge pass: every other candidate of the source is copied in runs, a new one appended
// between them, as a term bringing new virtual documents does.
void BM_MergePass(benchmark::State &state)
{
    accumulator *source = init_accumulator(kCandidates, 2);
    accumulator *target = init_accumulator(2 * kCandidates, 2);
    for (uint32_t v = 0; v < kCandidates; v++)
        append_accumulator(source, 2 * v, 1, v % 2, nullptr, 1.0f);
    source->count = kCandidates;
    const auto run = static_cast<uint32_t>(state.range(0));
    for (auto _ : state) {
        target->cursor = 0;
        for (uint32_t i = 0; i < kCandidates; i += run) {
            copy_accumulator(target, target->cursor, source, i, run);
            append_accumulator(target, 2 * (i + run) - 1, 1, 1, nullptr, 0.5f);
        }
        benchmark::DoNotOptimize(target->vdocs[target->cursor - 1]);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCandidates);
    rm_accumulator(source, 0);
    rm_accumulator(target, 0);
}
BENCHMARK(BM_MergePass)->Arg(1)->Arg(10)->Arg(100);

}  // namespace
