// The grep's line search for one string over a few MB of text, next to RE2 and glibc memmem
// with the same literal and the same restart rule (one byte after an occurrence's end); all
// three must find the same occurrences, checked once before each is timed.
#include <benchmark/benchmark.h>
#include <re2/re2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "qvfs/algo/fso_grep.h"

namespace {

const char *const kLiteral = "needle";
constexpr uint32_t kWidth = 10;

// About 4 MB of lines of random lowercase words, the literal planted in some of them.
const std::string &text()
{
    static const std::string t = [] {
        std::mt19937 rng(58);
        std::string s;
        while (s.size() < (4u << 20)) {
            const int words = 5 + static_cast<int>(rng() % 15);
            for (int w = 0; w < words; w++) {
                if (rng() % 40 == 0)
                    s += kLiteral;
                else
                    for (int k = 0, n = 2 + static_cast<int>(rng() % 8); k < n; k++)
                        s += static_cast<char>('a' + rng() % 26);
                s += ' ';
            }
            s += '\n';
        }
        return s;
    }();
    return t;
}

// memmem line by line; found(line start, line end, occurrence start) for each occurrence.
template <typename Found> uint64_t memmem_lines(const std::string &t, Found found)
{
    const size_t n = strlen(kLiteral);
    uint64_t count = 0;
    for (size_t at = 0; at < t.size();) {
        size_t end = t.find('\n', at);
        if (end == std::string::npos)
            end = t.size();
        const char *line = t.data() + at, *stop = t.data() + end;
        for (const char *from = line; from <= stop;) {
            const void *hit = memmem(from, static_cast<size_t>(stop - from), kLiteral, n);
            if (hit == nullptr)
                break;
            count++;
            found(at, end, static_cast<size_t>(static_cast<const char *>(hit) - t.data()));
            from = static_cast<const char *>(hit) + n + 1;   // one byte after the end, as the grep does
        }
        at = end + 1;
    }
    return count;
}

// RE2 over the whole text at once, as a grep uses it: the literal holds no line break, so
// its occurrences are those of the line search; the restart rule is the same.
template <typename Found> uint64_t re2_text(const RE2 &re, const std::string &t, Found found)
{
    const re2::StringPiece all(t);
    re2::StringPiece hit;
    uint64_t count = 0;
    for (size_t from = 0; from <= t.size();) {
        if (!re.Match(all, from, t.size(), RE2::UNANCHORED, &hit, 1))
            break;
        count++;
        const size_t start = static_cast<size_t>(hit.data() - t.data());
        found(start);
        from = start + hit.size() + 1;
    }
    return count;
}

const std::vector<size_t> &memmem_offsets()
{
    static const std::vector<size_t> offsets = [] {
        std::vector<size_t> o;
        memmem_lines(text(), [&](size_t, size_t, size_t at) { o.push_back(at); });
        return o;
    }();
    return offsets;
}

// What match_string_file must print for the memmem occurrences: "left << hit >> right".
std::string expected_lines()
{
    const std::string &t = text();
    const size_t n = strlen(kLiteral);
    std::string out;
    memmem_lines(t, [&](size_t line, size_t end, size_t at) {
        const size_t b = at - line, e = b + n;
        if (b < kWidth)
            out.append(kWidth - b, ' ').append(t, line, b);
        else
            out.append(t, at - kWidth, kWidth);
        out += " << ";
        out.append(t, at, n);
        out += " >> ";
        out.append(t, at + n, std::min<size_t>(kWidth, end - line - e));
        out += '\n';
    });
    return out;
}

std::string printed_by_match_string_file(FILE *in)
{
    char *buffer = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&buffer, &size);
    rewind(in);
    match_string_file(out, kLiteral, in, kWidth);
    fclose(out);
    std::string printed(buffer, size);
    free(buffer);
    return printed;
}

void BM_MatchStringFile(benchmark::State &state)
{
    const std::string &t = text();
    FILE *in = tmpfile();
    FILE *out = fopen("/dev/null", "w");
    fwrite(t.data(), 1, t.size(), in);
    if (printed_by_match_string_file(in) != expected_lines()) {
        state.SkipWithError("match_string_file and memmem find different occurrences");
    } else {
        uint64_t found = 0;
        for (auto _ : state) {
            rewind(in);
            benchmark::DoNotOptimize(found = match_string_file(out, kLiteral, in, kWidth));
        }
        state.counters["occurrences"] = static_cast<double>(found);
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.size()));
    }
    fclose(in);
    fclose(out);
}
BENCHMARK(BM_MatchStringFile)->Unit(benchmark::kMillisecond);

void BM_RE2(benchmark::State &state)
{
    const std::string &t = text();
    RE2::Options options;
    options.set_literal(true);
    options.set_encoding(RE2::Options::EncodingLatin1);   // bytes, as the grep reads them
    const RE2 re(kLiteral, options);
    if (!re.ok()) {
        state.SkipWithError(re.error().c_str());
        return;
    }
    std::vector<size_t> offsets;
    re2_text(re, t, [&](size_t at) { offsets.push_back(at); });
    if (offsets != memmem_offsets()) {
        state.SkipWithError("RE2 and memmem find different occurrences");
        return;
    }
    uint64_t found = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(found = re2_text(re, t, [](size_t) {}));
    state.counters["occurrences"] = static_cast<double>(found);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.size()));
}
BENCHMARK(BM_RE2)->Unit(benchmark::kMillisecond);

void BM_Memmem(benchmark::State &state)
{
    const std::string &t = text();
    uint64_t found = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(found = memmem_lines(t, [](size_t, size_t, size_t) {}));
    state.counters["occurrences"] = static_cast<double>(found);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.size()));
}
BENCHMARK(BM_Memmem)->Unit(benchmark::kMillisecond);

}   // namespace

int main(int argc, char **argv)
{
    return qv_bench::run_with_ratios(argc, argv,
                                     "Time of the peer / time of match_string_file (above 1: ours is faster):",
                                     {{"RE2, one literal over 4 MB of text", "BM_MatchStringFile", "BM_RE2"},
                                      {"memmem, one literal over 4 MB of lines", "BM_MatchStringFile", "BM_Memmem"}});
}
