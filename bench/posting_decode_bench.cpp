// Decoding postings: a synthetic term set whose document frequencies follow Zipf's law,
// written as .toc postings and, the same numbers (document deltas, occurrence counts and
// position differences), as one Stream VByte block per term (Debian libstreamvbyte-dev) and
// as one plain LEB128 stream (7 bits a byte, high bit on every byte but a number's last).
// Each walks every posting, documents and positions, in the same run and gives the same sum
// (checked); postings per second and the ratios are printed. The .toc side also shows the
// documents-only walk, which steps over the positions unread: it has no like-for-like peer
// (the others cannot skip a posting's positions without decoding them), so it has no ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include <streamvbyte.h>

#include "bench_support.h"
#include "qvix/index/rux_posting.h"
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
    std::vector<unsigned char> plain;        // every term's numbers in LEB128, one after another
    std::vector<uint64_t> plain_offsets;     // nb terms + 1
    uint64_t postings = 0;
    uint32_t longest = 0;                    // most numbers of one term

    term_set()
    {
        std::mt19937 random(23);
        d_string *posting = init_d_string(100);
        std::vector<uint32_t> numbers, positions;
        toc_offsets.push_back(0);
        peer_offsets.push_back(0);
        plain_offsets.push_back(0);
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
            for (uint32_t v : numbers) {
                for (; v >= 0x80; v >>= 7)
                    plain.push_back(static_cast<unsigned char>(v | 0x80));
                plain.push_back(static_cast<unsigned char>(v));
            }
            plain_offsets.push_back(plain.size());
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

// Each walk sums every posting's document and last position, so that the three can be
// checked against each other.
uint64_t toc_walk(const term_set &s)
{
    uint32_t positions[64];   // room for tf + 7 (tf is at most 6 here)
    uint64_t sum = 0;
    for (uint32_t t = 0; t < kTerms; t++) {
        const unsigned char *p = s.toc.data() + s.toc_offsets[t];
        const unsigned char *end = s.toc.data() + s.toc_offsets[t + 1];   // the term's bytes may all be read
        uint32_t doc = 0;
        for (uint32_t i = s.doc_freqs[t]; i > 0; i--) {
            uint32_t tf;
            const unsigned char *first;
            p = enter_posting_bounded_rux(p, end, &doc, &tf, &first, positions);
            if (first != nullptr)
                read_differences_padded_rux(first, tf, positions, end);
            sum += doc + positions[tf - 1];
        }
    }
    return sum;
}

uint64_t stream_vbyte_walk(const term_set &s, std::vector<uint32_t> &numbers)
{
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
    return sum;
}

uint64_t plain_walk(const term_set &s)
{
    uint64_t sum = 0;
    for (uint32_t t = 0; t < kTerms; t++) {
        const unsigned char *p = s.plain.data() + s.plain_offsets[t];
        uint32_t doc = 0;
        for (uint32_t i = s.doc_freqs[t]; i > 0; i--) {
            uint32_t delta, tf;
            p = qv_bench::read_leb128(p, &delta);
            p = qv_bench::read_leb128(p, &tf);
            doc += delta;
            uint32_t position = 0;
            for (uint32_t k = 0; k < tf; k++) {
                uint32_t step;
                p = qv_bench::read_leb128(p, &step);
                position += step;
            }
            sum += doc + position;
        }
    }
    return sum;
}

// The three walks agree, or the benchmark says so instead of timing.
bool walks_agree(benchmark::State &state)
{
    static const bool agree = [] {
        const term_set &s = terms();
        std::vector<uint32_t> numbers(s.longest);
        const uint64_t toc = toc_walk(s);
        return toc == stream_vbyte_walk(s, numbers) && toc == plain_walk(s);
    }();
    if (!agree)
        state.SkipWithError("the .toc walk, Stream VByte and the plain loop give different sums");
    return agree;
}

void BM_TocDocumentsAndPositions(benchmark::State &state)
{
    const term_set &s = terms();
    if (!walks_agree(state))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(toc_walk(s));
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
    if (!walks_agree(state))
        return;
    std::vector<uint32_t> numbers(s.longest);
    for (auto _ : state)
        benchmark::DoNotOptimize(stream_vbyte_walk(s, numbers));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * s.postings));
}
BENCHMARK(BM_StreamVByteDocumentsAndPositions)->Unit(benchmark::kMillisecond);

void BM_PlainLeb128DocumentsAndPositions(benchmark::State &state)
{
    const term_set &s = terms();
    if (!walks_agree(state))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(plain_walk(s));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * s.postings));
}
BENCHMARK(BM_PlainLeb128DocumentsAndPositions)->Unit(benchmark::kMillisecond);

// The two walks back to back in every iteration, so that a loaded machine slows both alike:
// the rates and the plain loop's time over ours.
void BM_TocWalkVsPlainLoop(benchmark::State &state)
{
    const term_set &s = terms();
    if (!walks_agree(state))
        return;
    double ours_seconds = 0, plain_seconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(toc_walk(s));
        auto stop = std::chrono::steady_clock::now();
        ours_seconds += std::chrono::duration<double>(stop - start).count();
        benchmark::DoNotOptimize(plain_walk(s));
        plain_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - stop).count();
    }
    const double millions = static_cast<double>(s.postings) * static_cast<double>(state.iterations()) / 1e6;
    state.counters["ours_Mpostings/s"] = millions / ours_seconds;
    state.counters["plain_Mpostings/s"] = millions / plain_seconds;
    state.counters["ratio"] = plain_seconds / ours_seconds;
}
BENCHMARK(BM_TocWalkVsPlainLoop)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    return qv_bench::run_with_ratios(
        argc, argv, "The peer's time over ours, documents and positions each (above 1: the .toc walk is faster):",
        {
            {"Stream VByte", "BM_TocDocumentsAndPositions", "BM_StreamVByteDocumentsAndPositions"},
            {"plain LEB128 loop", "BM_TocDocumentsAndPositions", "BM_PlainLeb128DocumentsAndPositions"},
        });
}
