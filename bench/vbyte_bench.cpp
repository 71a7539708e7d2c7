// Variable-byte decoding, the inner loop of query answering: whole lists into a table
// (unbounded and bounded), number-by-number walks in both widths, and list encoding.
// Gap distributions: posting-like (mostly one byte, a tail of 2-5 byte gaps), geometric
// document gaps of mean 40, and every length equally often (the branch-hostile worst case).
// One row decodes the same gaps both with our list decoder and with a plain 7-bit
// continuation-bit loop over their continuation-bit coding, in the same iteration, checks
// both outputs are equal and reports both rates and the ratio (ours over the plain loop's).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvzp/vbyte.h"

namespace {

// Gaps are drawn from a seeded generator, encoded once, and then decoded, walked or encoded again
// in the timed loops. The enum value arrives as the second benchmark argument and selects the
// branch in make_gaps; the first argument is the number of gaps. Because the seed is fixed,
// benchmarks with the same arguments work on the same numbers and their rates can be compared.
// Most of them report through finish, while the comparison with the continuation-bit loop keeps
// its own clocks and counters.
enum Distribution { kPosting = 0, kGeometric = 1, kEveryLength = 2 };

std::vector<uint32_t> make_gaps(size_t n, int distribution)
{
    std::mt19937 random(42);
    // Counts failures before a success, with mean (1 - 1/40) / (1/40) = 39; the 1 added below
    // brings the mean to 40 and keeps every gap at least 1.
    std::geometric_distribution<uint32_t> geometric(1.0 / 40);
    std::vector<uint32_t> gaps(n);
    for (uint32_t &g : gaps) {
        // Drawn for each gap, even where the geometric case ignores it, so moving this line would
        // change the sequence of numbers that case gets.
        const uint32_t r = random() % 1000;
        switch (distribution) {
        case kPosting:   // 90% one byte, 8% two, 1.5% three, 0.4% four, 0.1% five
            // Each range starts where the one before it stops: 128 + 16255 = 16383 is the largest
            // two-byte value and 16384 the smallest of three. The largest possible gap is
            // 268435456 + 999999999 = 1268435455, which still fits a signed 32-bit number.
            g = r < 900 ? random() % 128
              : r < 980 ? 128 + random() % 16256
              : r < 995 ? 16384 + random() % 2080768
              : r < 999 ? 2097152 + random() % 266338304
                        : 268435456u + random() % 1000000000u;
            break;
        case kGeometric:
            g = geometric(random) + 1;
            break;
        default: {
            static const uint32_t base[] = {0, 128, 16384, 2097152, 268435456u};
            static const uint32_t span[] = {128, 16256, 2080768, 266338304, 1000000000u};
            // r runs from 0 to 999, so each remainder stands for exactly 200 of its values. A
            // remainder of 1 gives gaps from 128 to 16383.
            const uint32_t length = r % 5;
            g = base[length] + random() % span[length];
        }
        }
    }
    return gaps;
}

struct EncodedList {
    std::vector<uint32_t> gaps;
    std::vector<unsigned char> bytes;
};

EncodedList encode(size_t n, int distribution)
{
    EncodedList list{make_gaps(n, distribution), {}};
    d_string *s = init_d_string(1);
    const uint64_t bytes = compress_long_alpha_byte_32(s, list.gaps.data(), static_cast<uint32_t>(n));
    // The call returns the encoded length, and the bytes are copied out because s is freed next.
    list.bytes.assign(s->buff, s->buff + bytes);
    free_d_string(s);
    return list;
}

void finish(benchmark::State &state, const EncodedList &list)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * list.gaps.size()));
    // Bytes are counted in encoded form. For the posting-like gaps, the lengths noted in make_gaps
    // average 0.9 + 0.16 + 0.045 + 0.016 + 0.005 = 1.126 bytes a number.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * list.bytes.size()));
    state.counters["bytes/number"] = static_cast<double>(list.bytes.size()) / static_cast<double>(list.gaps.size());
}

void BM_DecodeList(benchmark::State &state)
{
    const EncodedList list = encode(static_cast<size_t>(state.range(0)), static_cast<int>(state.range(1)));
    const auto n = static_cast<uint32_t>(list.gaps.size());
    dl_tab *table = init_dl_tab(n);
    for (auto _ : state) {
        // The decoder gets no end of input, only the count, so n must not exceed the numbers
        // encoded in the list.
        benchmark::DoNotOptimize(decompress_alpha_byte(table, n, list.bytes.data()));
        benchmark::ClobberMemory();
    }
    finish(state, list);
    free_dl_tab(table);
}

void BM_DecodeListBounded(benchmark::State &state)
{
    const EncodedList list = encode(static_cast<size_t>(state.range(0)), static_cast<int>(state.range(1)));
    const auto n = static_cast<uint32_t>(list.gaps.size());
    // One past the last encoded byte, the limit handed to the bounded decoder.
    const unsigned char *end = list.bytes.data() + list.bytes.size();
    dl_tab *table = init_dl_tab(n);
    for (auto _ : state) {
        benchmark::DoNotOptimize(decompress_alpha_byte_bounded(table, n, list.bytes.data(), end));
        benchmark::ClobberMemory();
    }
    finish(state, list);
    free_dl_tab(table);
}

// What a posting-list walker does: decode one gap, add it to the running document number.
void BM_WalkOne32(benchmark::State &state)
{
    const EncodedList list = encode(static_cast<size_t>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        const unsigned char *p = list.bytes.data();
        uint32_t doc = 0;
        for (size_t i = 0; i < list.gaps.size(); i++) {
            uint32_t gap;
            // The return value is the number of bytes read, so each step has to know the length of
            // the number before it can find the next one.
            p += decompress_one_long_alpha_byte_32(&gap, p);
            // The sum may wrap around in 32 bits with the long gaps, which is well defined for
            // unsigned numbers; it only serves to keep the decoding from being optimized away.
            doc += gap;
        }
        benchmark::DoNotOptimize(doc);
    }
    finish(state, list);
}

void BM_WalkOne64(benchmark::State &state)
{
    const EncodedList list = encode(static_cast<size_t>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        const unsigned char *p = list.bytes.data();
        uint64_t doc = 0;
        for (size_t i = 0; i < list.gaps.size(); i++) {
            uint64_t gap;
            // The list was written by the 32-bit encoder, so this walk relies on both widths
            // sharing one coding.
            p += decompress_one_long_alpha_byte_64(&gap, p);
            doc += gap;
        }
        benchmark::DoNotOptimize(doc);
    }
    finish(state, list);
}

void BM_WalkOneBounded64(benchmark::State &state)
{
    const EncodedList list = encode(static_cast<size_t>(state.range(0)), static_cast<int>(state.range(1)));
    const unsigned char *end = list.bytes.data() + list.bytes.size();
    for (auto _ : state) {
        const unsigned char *p = list.bytes.data();
        uint64_t doc = 0, gap;
        // A return of 0 ends the walk, so no count is needed; finish still reckons with all the
        // gaps of the list.
        while (uint32_t n = decompress_one_long_alpha_byte_64_bounded(&gap, p, end)) {
            p += n;
            doc += gap;
        }
        benchmark::DoNotOptimize(doc);
    }
    finish(state, list);
}

// The plain decoder users would write: 7 bits a byte, least significant first, the high bit
// set on every byte but the last.
std::vector<unsigned char> encode_continuation(const std::vector<uint32_t> &gaps)
{
    std::vector<unsigned char> bytes;
    for (uint32_t v : gaps) {
        // For 300 the loop stores 0xAC, the low seven bits 0x2C with the high bit set, and leaves
        // 2, which is stored as the last byte 0x02. A value of 0 skips the loop and still takes
        // one byte.
        while (v >= 0x80) {
            bytes.push_back(static_cast<unsigned char>(v | 0x80));
            v >>= 7;
        }
        bytes.push_back(static_cast<unsigned char>(v));
    }
    return bytes;
}

const unsigned char *decode_continuation(int32_t *out, size_t count, const unsigned char *p)
{
    for (size_t i = 0; i < count; i++) {
        uint32_t v;
        p = qv_bench::read_leb128(p, &v);
        // The signed type allows a direct comparison with the table's values; the generated gaps
        // stay below 2^31, so none changes sign.
        out[i] = static_cast<int32_t>(v);
    }
    return p;
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_DecodeListVsContinuation(benchmark::State &state)
{
    const EncodedList list = encode(static_cast<size_t>(state.range(0)), static_cast<int>(state.range(1)));
    const std::vector<unsigned char> plain = encode_continuation(list.gaps);
    const auto n = static_cast<uint32_t>(list.gaps.size());
    dl_tab *table = init_dl_tab(n);
    std::vector<int32_t> peer(n);
    double ours_seconds = 0, peer_seconds = 0;
    for (auto _ : state) {
        // The two decoders are timed by hand within one iteration, so the time the library prints
        // covers both of them and the comparison; the counters hold the separate rates.
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(decompress_alpha_byte(table, n, list.bytes.data()));
        // Makes the compiler finish the stores to the table before the clock is read.
        benchmark::ClobberMemory();
        ours_seconds += seconds_since(start);
        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(decode_continuation(peer.data(), n, plain.data()));
        benchmark::ClobberMemory();
        peer_seconds += seconds_since(start);
        if (!std::equal(peer.begin(), peer.end(), table->values)) {
            state.SkipWithError("the list decoder and the continuation-bit loop disagree");
            break;
        }
    }
    const double millions = static_cast<double>(n) * static_cast<double>(state.iterations()) / 1e6;
    state.counters["ours_M/s"] = millions / ours_seconds;
    state.counters["peer_M/s"] = millions / peer_seconds;
    // The count of numbers cancels out: 1 second for ours against 2 for the peer gives 2.
    state.counters["ratio"] = peer_seconds / ours_seconds;   // ours as a multiple of the peer's rate
    free_dl_tab(table);
}

void BM_EncodeList(benchmark::State &state)
{
    const EncodedList list = encode(static_cast<size_t>(state.range(0)), static_cast<int>(state.range(1)));
    const auto n = static_cast<uint32_t>(list.gaps.size());
    // Room for five bytes a number, the longest code in the gap ranges, plus one. The ull makes
    // the product 64 bits wide.
    d_string *s = init_d_string(5ull * n + 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(compress_long_alpha_byte_32(s, list.gaps.data(), n));
        benchmark::ClobberMemory();
    }
    finish(state, list);
    free_d_string(s);
}

// Lists of 64 Ki numbers (cache-resident) and 4 Mi numbers (memory-bound), each distribution.
void lists(benchmark::internal::Benchmark *b)
{
    // The names follow the order of range(0) and range(1); the two loops give six runs for each
    // benchmark.
    b->ArgNames({"numbers", "distribution"});
    for (int64_t n : {int64_t{1} << 16, int64_t{1} << 22})
        for (int d : {kPosting, kGeometric, kEveryLength})
            b->Args({n, d});
}

BENCHMARK(BM_DecodeList)->Apply(lists);
BENCHMARK(BM_DecodeListBounded)->Apply(lists);
BENCHMARK(BM_DecodeListVsContinuation)->Apply(lists);
BENCHMARK(BM_WalkOne32)->Apply(lists);
BENCHMARK(BM_WalkOne64)->Apply(lists);
BENCHMARK(BM_WalkOneBounded64)->Apply(lists);
BENCHMARK(BM_EncodeList)->Apply(lists);

}  // namespace
