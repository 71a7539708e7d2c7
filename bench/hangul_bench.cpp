// Hangul arithmetic on a generated Korean text (syllables in words, spaces, some ASCII):
// decomposition into conjoining jamo and composition back, set against ICU's NFD and NFC
// normalisers (Debian libicu-dev), which do the same for Hangul, on the same input; and the
// one-byte jamo code alone. Before the run both sides are checked to rebuild the text.
// Reported as MB/s of UTF-16 input; the ratio table is ICU's time over ours.
#include <benchmark/benchmark.h>
#include <unicode/unorm2.h>

#include <cstdio>
#include <string>

#include "bench_support.h"

#include "qvcjk/korean/hangul.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"

namespace {

// A floor rather than an exact size: generation stops at the first word that ends at or past this
// many UTF-16 units.
constexpr size_t kTextUnits = 512 * 1024;   // 1 MB of UTF-16

// Built once on first use and then shared, so the checks and the benchmarks work on the same
// string. The generator starts from a fixed seed, so the text is identical from run to run.
const std::u16string &korean_text()
{
    static const std::u16string text = [] {
        std::u16string t;
        uint32_t seed = 12345;
        while (t.size() < kTextUnits) {
            seed = seed * 1103515245u + 12345u;
            // One to four syllables per word, taken from the upper half of the seed because the
            // low bits of such a generator repeat with a short period.
            const uint32_t word = 1 + (seed >> 16) % 4;
            for (uint32_t i = 0; i < word; i++) {
                seed = seed * 1103515245u + 12345u;
                t += static_cast<char16_t>(HANGUL_SYLLABLE_BASE + (seed >> 8) % HANGUL_SYLLABLE_COUNT);
            }
            // A seed whose low four bits are zero ends the word with seven ASCII units instead of
            // one space. These must pass through both conversions unchanged.
            t += (seed & 15) == 0 ? u", 2024 " : u" ";
        }
        return t;
    }();
    return text;
}

// The decomposed form of korean_text, made by decompose_str_korean and not by ICU. It is the input
// of both composition benchmarks and of the byte code one.
const std::u16string &jamo_text()
{
    static const std::u16string jamo = [] {
        d_ustring *out = init_d_ustring(1);
        decompose_str_korean(out, reinterpret_cast<const uint16_t *>(korean_text().c_str()));
        // Copies the units out before the buffer that holds them is freed.
        std::u16string units(reinterpret_cast<const char16_t *>(out->buff), out->length);
        free_d_ustring(out);
        return units;
    }();
    return jamo;
}

// Returns an empty string when ICU reports an error. As the text is never empty, a failure then
// shows up as a mismatch in both_rebuild_the_text.
std::u16string icu_normalized(const UNormalizer2 *normalizer, const std::u16string &text)
{
    UErrorCode error = U_ZERO_ERROR;
    // A Hangul syllable gives at most three jamo and the other characters of the text stay single,
    // so three units per input unit are enough; 10 syllables need at most 30.
    std::u16string out(text.size() * 3 + 1, u'\0');
    const int32_t n = unorm2_normalize(normalizer, text.data(), static_cast<int32_t>(text.size()), out.data(),
                                       static_cast<int32_t>(out.size()), &error);
    out.resize(U_SUCCESS(error) ? static_cast<size_t>(n) : 0);
    return out;
}

const UNormalizer2 *icu_nfd()
{
    UErrorCode error = U_ZERO_ERROR;
    return unorm2_getNFDInstance(&error);
}

const UNormalizer2 *icu_nfc()
{
    UErrorCode error = U_ZERO_ERROR;
    return unorm2_getNFCInstance(&error);
}

// Call it after the timing loop, when the iteration count is final. Each unit counts as two bytes:
// 3 passes over 524288 units give 3145728 bytes.
void set_input_bytes(benchmark::State &state, const std::u16string &input)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(input.size() * 2));
}

void BM_Decompose(benchmark::State &state)
{
    const std::u16string &text = korean_text();
    // Sized for the largest possible result up front, to keep buffer growth out of the timings.
    d_ustring *out = init_d_ustring(static_cast<uint32_t>(text.size() * 3 + 1));
    for (auto _ : state)
        benchmark::DoNotOptimize(decompose_str_korean(out, reinterpret_cast<const uint16_t *>(text.c_str())));
    set_input_bytes(state, text);
    free_d_ustring(out);
}
BENCHMARK(BM_Decompose);

void BM_IcuNfd(benchmark::State &state)
{
    const std::u16string &text = korean_text();
    const UNormalizer2 *nfd = icu_nfd();
    std::u16string out(text.size() * 3 + 1, u'\0');
    for (auto _ : state) {
        // Reset on each pass, since ICU functions do nothing when handed a code that already holds
        // a failure.
        UErrorCode error = U_ZERO_ERROR;
        benchmark::DoNotOptimize(unorm2_normalize(nfd, text.data(), static_cast<int32_t>(text.size()), out.data(),
                                                  static_cast<int32_t>(out.size()), &error));
    }
    set_input_bytes(state, text);
}
BENCHMARK(BM_IcuNfd);

// Throughput is counted on the jamo, which are longer than the text, so these MB/s compare with
// BM_IcuNfc but not directly with BM_Decompose.
void BM_Compose(benchmark::State &state)
{
    const std::u16string &jamo = jamo_text();
    d_ustring *out = init_d_ustring(static_cast<uint32_t>(jamo.size() + 1));
    for (auto _ : state)
        benchmark::DoNotOptimize(compose_str_korean(out, reinterpret_cast<const uint16_t *>(jamo.c_str())));
    set_input_bytes(state, jamo);
    free_d_ustring(out);
}
BENCHMARK(BM_Compose);

void BM_IcuNfc(benchmark::State &state)
{
    const std::u16string &jamo = jamo_text();
    const UNormalizer2 *nfc = icu_nfc();
    // Composition never lengthens this input, so its own length is room enough.
    std::u16string out(jamo.size() + 1, u'\0');
    for (auto _ : state) {
        UErrorCode error = U_ZERO_ERROR;
        benchmark::DoNotOptimize(unorm2_normalize(nfc, jamo.data(), static_cast<int32_t>(jamo.size()), out.data(),
                                                  static_cast<int32_t>(out.size()), &error));
    }
    set_input_bytes(state, jamo);
}
BENCHMARK(BM_IcuNfc);

void BM_JamoByteCode(benchmark::State &state)
{
    const std::u16string &jamo = jamo_text();
    uint8_t *to_byte = nullptr;
    uint16_t *to_jamo = nullptr;
    // Both maps are made before the loop and released together after it; only the jamo-to-byte one
    // is used here.
    create_jamo_to_byte_map(&to_byte, &to_jamo);
    d_string *bytes = init_d_string(jamo.size() + 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            simplify_onebyte_korean(bytes, reinterpret_cast<const uint16_t *>(jamo.c_str()), to_byte));
    set_input_bytes(state, jamo);
    free_d_string(bytes);
    free_jamo_to_byte_map(to_byte, to_jamo);
}
BENCHMARK(BM_JamoByteCode);

// Both sides must give the same jamo and get the text back from them.
bool both_rebuild_the_text()
{
    const std::u16string &text = korean_text();
    const std::u16string &jamo = jamo_text();
    d_ustring *out = init_d_ustring(1);
    compose_str_korean(out, reinterpret_cast<const uint16_t *>(jamo.c_str()));
    const bool ours = std::u16string(reinterpret_cast<const char16_t *>(out->buff), out->length) == text;
    free_d_ustring(out);
    // ICU composes our jamo below, not its own, so this comparison is what checks its
    // decomposition.
    const bool same_jamo = icu_normalized(icu_nfd(), text) == jamo;
    const bool icu = icu_normalized(icu_nfc(), jamo) == text;
    printf("text of %zu units rebuilt: ours %s, ICU %s; same jamo as ICU's NFD: %s\n", text.size(),
           ours ? "yes" : "NO", icu ? "yes" : "NO", same_jamo ? "yes" : "NO");
    return ours && icu && same_jamo;
}

}  // namespace

int main(int argc, char **argv)
{
    // Runs before any benchmark, so no timing is reported for conversions that disagree. It also
    // builds both shared strings ahead of the timings.
    if (!both_rebuild_the_text())
        return 1;
    // The names in each row must match the registered benchmarks, ours first and ICU's second.
    return qv_bench::run_with_ratios(argc, argv, "ICU time / ours (higher: ours faster)",
                                     {{"decomposition (NFD)", "BM_Decompose", "BM_IcuNfd"},
                                      {"composition (NFC)", "BM_Compose", "BM_IcuNfc"}});
}
