// Term-document lists of the legacy index: every list of a synthetic term set whose document
// frequencies follow Zipf's law, walked with the block cursor (blocks of 1000 over the
// mapped lists), and the same numbers (document gaps and frequencies) as one Stream VByte
// block per term (Debian libstreamvbyte-dev) decoded with the gaps summed. Both give the
// same document ids and frequencies (checked once, id by id); postings per second and the
// ratio are printed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include <streamvbyte.h>

#include "bench_support.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_td_list.h"
#include "qvstd/dl_tab.h"

namespace {

constexpr uint32_t kDocs = 2000000;
constexpr uint32_t kTerms = 40000;
constexpr double kTopFrequency = 400000;   // postings of the most frequent term

struct term_set {
    qv_index index{};
    std::vector<unsigned char> td;           // the coded lists, as in a .td file
    std::vector<uint8_t> peer;               // one Stream VByte block per term
    std::vector<uint64_t> peer_offsets;      // nb terms + 1
    std::vector<uint32_t> doc_freqs;
    uint64_t postings = 0;
    uint32_t longest = 0;

    term_set()
    {
        std::mt19937 random(31);
        std::vector<uint32_t> list, numbers;
        index.td_width = 2;
        index.td_in_file = 1;
        index.max_term = kTerms - 1;
        index.ft = init_dl_tab(kTerms);
        index.tdpos = init_dl_tab(kTerms);
        peer_offsets.push_back(0);
        for (uint32_t t = 0; t < kTerms; t++) {
            const auto df = static_cast<uint32_t>(std::max(1.0, kTopFrequency / (t + 1)));
            const uint32_t mean_gap = std::max(1u, kDocs / df);
            list.clear();
            numbers.clear();
            uint32_t doc = 0;
            for (uint32_t i = 0; i < df; i++) {
                const uint32_t gap = i == 0 ? random() % mean_gap : 1 + random() % (2 * mean_gap - 1);
                const uint32_t tf = 1 + (random() % 8 == 0 ? random() % 20 : 0);
                doc += gap;
                list.insert(list.end(), {doc, tf});
                numbers.insert(numbers.end(), {gap, tf});
            }
            set_at_dl_tab(index.ft, t, static_cast<int32_t>(df));
            set_at_dl_tab(index.tdpos, t, static_cast<int32_t>(td.size()));
            const size_t at = td.size();
            td.resize(at + static_cast<size_t>(df) * 10);
            td.resize(at + code_postings_td_list(td.data() + at, list.data(), df, 2));
            const size_t p = peer.size();
            const auto count = static_cast<uint32_t>(numbers.size());
            peer.resize(p + streamvbyte_max_compressedbytes(count));
            peer.resize(p + streamvbyte_encode(numbers.data(), count, peer.data() + p));
            peer_offsets.push_back(peer.size());
            doc_freqs.push_back(df);
            postings += df;
            longest = std::max(longest, count);
        }
        peer.resize(peer.size() + 16);   // the decoder may read a little past a block
        index.td_map = td.data();
        index.td_map_size = td.size();
    }
};

const term_set &terms()
{
    static const term_set set;
    return set;
}

// Each walk hands every posting's document and frequency to f.
template <class F> void cursor_walk(const term_set &s, td_list *cursor, F &&f)
{
    for (uint32_t t = 0; t < kTerms; t++)
        for (uint32_t n = get_first_td_list_qv_index(cursor, t, &s.index); n > 0; n = get_next_td_list_qv_index(cursor))
            for (uint32_t i = 0; i < n; i++)
                f(static_cast<uint32_t>(cursor->entries[2 * i]), static_cast<uint32_t>(cursor->entries[2 * i + 1]));
}

template <class F> void peer_walk(const term_set &s, std::vector<uint32_t> &numbers, F &&f)
{
    for (uint32_t t = 0; t < kTerms; t++) {
        const uint32_t count = 2 * s.doc_freqs[t];
        streamvbyte_decode(s.peer.data() + s.peer_offsets[t], numbers.data(), count);
        uint32_t doc = 0;
        for (uint32_t i = 0; i < count; i += 2) {
            doc += numbers[i];
            f(doc, numbers[i + 1]);
        }
    }
}

// The two walks give the same documents and frequencies, or the benchmark says so.
bool walks_agree(benchmark::State &state)
{
    static const bool agree = [] {
        const term_set &s = terms();
        std::vector<uint32_t> ours, theirs, numbers(s.longest);
        td_list *cursor = init_td_list(TD_LIST_BLOCK, 2);
        cursor_walk(s, cursor, [&](uint32_t doc, uint32_t tf) { ours.insert(ours.end(), {doc, tf}); });
        rm_td_list(cursor);
        peer_walk(s, numbers, [&](uint32_t doc, uint32_t tf) { theirs.insert(theirs.end(), {doc, tf}); });
        return ours == theirs && ours.size() == 2 * s.postings;
    }();
    if (!agree)
        state.SkipWithError("the block cursor and Stream VByte give different postings");
    return agree;
}

void BM_BlockCursor(benchmark::State &state)
{
    const term_set &s = terms();
    if (!walks_agree(state))
        return;
    td_list *cursor = init_td_list(TD_LIST_BLOCK, 2);
    for (auto _ : state) {
        uint64_t sum = 0;
        cursor_walk(s, cursor, [&sum](uint32_t doc, uint32_t tf) { sum += doc + tf; });
        benchmark::DoNotOptimize(sum);
    }
    rm_td_list(cursor);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * s.postings));
}
BENCHMARK(BM_BlockCursor)->Unit(benchmark::kMillisecond);

void BM_StreamVByte(benchmark::State &state)
{
    const term_set &s = terms();
    if (!walks_agree(state))
        return;
    std::vector<uint32_t> numbers(s.longest);
    for (auto _ : state) {
        uint64_t sum = 0;
        peer_walk(s, numbers, [&sum](uint32_t doc, uint32_t tf) { sum += doc + tf; });
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * s.postings));
}
BENCHMARK(BM_StreamVByte)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    return qv_bench::run_with_ratios(argc, argv, "The peer's time over ours (above 1: the block cursor is faster):",
                                     {{"Stream VByte", "BM_BlockCursor", "BM_StreamVByte"}});
}
