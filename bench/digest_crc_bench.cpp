// MD5 and CRC-32 of the HTTP library over a few megabytes of pseudo-random bytes, beside
// nettle's MD5 (Debian nettle-dev) and zlib's crc32 (zlib1g-dev) on the same buffer in the
// same run. Each pair is first checked to give the same digest or checksum; the table after
// the run gives the peer's time over ours (above 1: ours is faster).
#include <nettle/md5.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "bench_support.h"
#include "qvhttp/crc32_http.h"
#include "qvhttp/digest_cipher.h"

namespace {

constexpr size_t kBytes = 4u << 20;   // 4 MiB

const std::vector<unsigned char> &input()
{
    static const std::vector<unsigned char> bytes = [] {
        std::vector<unsigned char> b(kBytes);
        std::mt19937_64 random(20261220);
        for (size_t i = 0; i < kBytes; i += 8) {
            uint64_t word = random();
            memcpy(&b[i], &word, 8);
        }
        return b;
    }();
    return bytes;
}

void md5_ours(unsigned char digest[16])
{
    general_md5(digest, input().data(), int32_t(input().size()));
}

void md5_nettle(unsigned char digest[16])
{
    md5_ctx context;
    md5_init(&context);
    md5_update(&context, input().size(), input().data());
    md5_digest(&context, MD5_DIGEST_SIZE, digest);
}

void BM_Md5Ours(benchmark::State &state)
{
    unsigned char digest[16];
    for (auto _ : state) {
        md5_ours(digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(BM_Md5Ours);

void BM_Md5Nettle(benchmark::State &state)
{
    unsigned char digest[16];
    for (auto _ : state) {
        md5_nettle(digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(BM_Md5Nettle);

void BM_Crc32Ours(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32_http(input().data(), uint32_t(input().size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(BM_Crc32Ours);

void BM_Crc32Zlib(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0, input().data(), uInt(input().size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(BM_Crc32Zlib);

}  // namespace

int main(int argc, char **argv)
{
    unsigned char ours[16], peer[16];
    md5_ours(ours);
    md5_nettle(peer);
    uint32_t crc_ours = crc32_http(input().data(), uint32_t(input().size()));
    uint32_t crc_peer = uint32_t(crc32(0, input().data(), uInt(input().size())));
    if (memcmp(ours, peer, 16) != 0 || crc_ours != crc_peer) {
        fprintf(stderr, "digest_crc_bench: results differ from the peers (MD5 %s, CRC-32 %08x vs %08x)\n",
                memcmp(ours, peer, 16) == 0 ? "same" : "different", crc_ours, crc_peer);
        return 1;
    }
    printf("MD5 and CRC-32 of %zu bytes equal nettle's and zlib's (CRC-32 %08x)\n", kBytes, crc_ours);
    return qv_bench::run_with_ratios(argc, argv, "Peer time over ours (above 1: ours faster)",
                                     {{"MD5 beside nettle", "BM_Md5Ours", "BM_Md5Nettle"},
                                      {"CRC-32 beside zlib crc32", "BM_Crc32Ours", "BM_Crc32Zlib"}});
}
