// Decoding postings: a synthetic term set whose document frequencies follow Zipf's law,
// written as .toc postings and, the same numbers (document deltas, occurrence counts and
// position differences), as one Stream VByte block per term (Debian libstreamvbyte-dev).
// Both decoders walk every posting in the same run; postings per second and the ratios are
// printed. The .toc side also shows the documents-only walk that skips positions unread.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include <streamvbyte.h>

#include "bench_support.h"
#include "qvix/rux_posting.h"
#include "qvstd/d_string.h"

namespace {

constexpr uint32_t kDocs = 1000000;
constexpr uint32_t kTerms = 40000;
constexpr double kTopFrequency = 200000;   // postings of the most frequent term

struct term_set {
    std::vector<unsigned char> toc;          // every term's postings, one after another
    std::vector<uint64_t> toc_offsets;       // nb terms + 1
    std::vector<uint32_t> doc_freqs;
    std::vector<uint8_t> peer;               // one Stream VByte block per term
    std::vector<uint64_t> peer_offsets;      // nb terms + 1
    std::vector<uint32_t> peer_counts;       // numbers per term
    uint64_t postings = 0;
    uint32_t longest = 0;                    // most numbers of one term

    term_set()
    {
        std::mt19937 random(23);
        d_string *posting = init_d_string(100);
        std::vector<uint32_t> numbers, positions;
        toc_offsets.push_back(0);
        peer_offsets.push_back(0);
        for (uint32_t t = 0; t < kTerms; t++) {
            const auto df = static_cast<uint32_t>(std::max(1.0, kTopFrequency / (t + 1)));
            const uint32_t mean_gap = std::max(1u, kDocs / df);
            numbers.clear();
            uint32_t doc = 0;
            for (uint32_t i = 0; i < df; i++) {
                const uint32_t delta = i == 0 ? random() % mean_gap : 1 + random() % (2 * mean_gap - 1);
                doc += delta;
                const uint32_t tf = 1 + (random() % 8 == 0 ? random() % 6 : 0);
                positions.resize(tf);
                for (uint32_t k = 0, at = 0; k < tf; k++)
                    positions[k] = at += random() % 400 + (k == 0 ? 0 : 1);
                compress_one_doc_toc_rux(posting, positions.data(), nullptr, nullptr, delta, tf, 0, nullptr);
                toc.insert(toc.end(), get_buff_d_string(posting), get_buff_d_string(posting) + posting->length);
                numbers.push_back(delta);
                numbers.push_back(tf);
                for (uint32_t k = 0; k < tf; k++)
                    numbers.push_back(positions[k] - (k == 0 ? 0 : positions[k - 1]));
            }
            toc_offsets.push_back(toc.size());
            doc_freqs.push_back(df);
            postings += df;
            const auto count = static_cast<uint32_t>(numbers.size());
            const size_t at = peer.size();
            peer.resize(at + streamvbyte_max_compressedbytes(count));
            peer.resize(at + streamvbyte_encode(numbers.data(), count, peer.data() + at));
            peer_offsets.push_back(peer.size());
            peer_counts.push_back(count);
            longest = std::max(longest, count);
        }
        peer.resize(peer.size() + 16);   // the decoder may read a little past a block
        free_d_string(posting);
    }
};

const term_set &terms()
{
    static const term_set set;
    return set;
}

void BM_TocDocumentsAndPositions(benchmark::State &state)
{
    const term_set &s = terms();
    uint32_t positions[64];
    for (auto _ : state) {
        uint64_t sum = 0;
        for (uint32_t t = 0; t < kTerms; t++) {
            const unsigned char *p = s.toc.data() + s.toc_offsets[t];
            uint32_t doc = 0;
            for (uint32_t i = s.doc_freqs[t]; i > 0; i--) {
                uint32_t tf;
                const unsigned char *first;
                p = enter_posting_rux(p, &doc, &tf, &first);
                read_differences_rux(first, tf, positions);
                sum += doc + positions[tf - 1];
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * s.postings));
}
BENCHMARK(BM_TocDocumentsAndPositions)->Unit(benchmark::kMillisecond);

void BM_TocDocumentsOnly(benchmark::State &state)
{
    const term_set &s = terms();
    for (auto _ : state) {
        uint64_t sum = 0;
        for (uint32_t t = 0; t < kTerms; t++) {
            const unsigned char *p = s.toc.data() + s.toc_offsets[t];
            uint32_t doc = 0;
            for (uint32_t i = s.doc_freqs[t]; i > 0; i--) {
                p = skip_posting_rux(p, &doc);
                sum += doc;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * s.postings));
}
BENCHMARK(BM_TocDocumentsOnly)->Unit(benchmark::kMillisecond);

void BM_StreamVByteDocumentsAndPositions(benchmark::State &state)
{
    const term_set &s = terms();
    std::vector<uint32_t> numbers(s.longest);
    for (auto _ : state) {
        uint64_t sum = 0;
        for (uint32_t t = 0; t < kTerms; t++) {
            streamvbyte_decode(s.peer.data() + s.peer_offsets[t], numbers.data(), s.peer_counts[t]);
            uint32_t doc = 0;
            for (uint32_t i = 0; i < s.peer_counts[t];) {
                doc += numbers[i];
                const uint32_t tf = numbers[i + 1];
                uint32_t position = 0;
                for (uint32_t k = 0; k < tf; k++)
                    position += numbers[i + 2 + k];
                i += 2 + tf;
                sum += doc + position;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * s.postings));
}
BENCHMARK(BM_StreamVByteDocumentsAndPositions)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    return qv_bench::run_with_ratios(
        argc, argv, "Stream VByte time over ours (above 1: the .toc walk is faster):",
        {
            {"documents and positions", "BM_TocDocumentsAndPositions", "BM_StreamVByteDocumentsAndPositions"},
            {"documents only (positions skipped unread)", "BM_TocDocumentsOnly",
             "BM_StreamVByteDocumentsAndPositions"},
        });
}
