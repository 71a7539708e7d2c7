// Korean verb-form generation over generated lists: stems of two and three Hangul syllables
// ending in the dictionary syllable, each with one irregularity class (or none), against a
// list of endings holding the harmony and class tags. Reported as stem-ending pairs per
// second, for one pair at a time and for the list driver writing its two output files.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qvcjk/korean/hangul.h"
#include "qvcjk/korean/k_verb_forms.h"
#include "qvstd/d_ustring.h"
#include "qvstd/file_cookies.h"

namespace {

// Times joining every generated stem with every ending, first pair by pair on strings in memory,
// then through the list driver on streams. Both benchmarks start from the same two line builders.
// One turns the lines into library strings and the other into UTF-16 bytes in temporary files. The
// generator has a fixed seed, so both paths see the same 2000 stems on every run.
constexpr size_t kStems = 2000;

std::vector<std::u16string> stem_lines()
{
    std::vector<std::u16string> lines;
    uint32_t seed = 4242;
    for (size_t i = 0; i < kStems; i++) {
        std::u16string line;
        // Even i gives one random syllable and odd i two. The ending added below makes that two or
        // three.
        const uint32_t syllables = 1 + i % 2;
        for (uint32_t k = 0; k < syllables; k++) {
            // Unsigned arithmetic wraps at 32 bits by definition. The low bits of such a generator
            // repeat quickly, so the next line shifts eight of them away.
            seed = seed * 1103515245u + 12345u;
            line += static_cast<char16_t>(HANGUL_SYLLABLE_BASE + (seed >> 8) % HANGUL_SYLLABLE_COUNT);
        }
        line += u"다";
        // Stem 9 gets 0 and stays untagged, while stem 10 gets 1 and becomes " IR1". As 9 is odd,
        // each class meets both stem lengths.
        const uint32_t irregularity = i % 9;
        if (irregularity != 0)
            line += u" IR" + std::u16string(1, static_cast<char16_t>(u'0' + irregularity));
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::u16string> ending_lines()
{
    return {u"아\\PV1 \\PV3", u"어\\PV2 \\PV4", u"고\\PV1 \\PV2 \\PV3 \\PV4", u"니\\PV3 \\PV4 \\PV6",
            u"\u3134다\\PV1 \\PV2", u"았다\\PV1 \\PV3", u"었다\\PV2 \\PV4", u"러\\PV7", u"래\\PV8",
            u"애\\PV5", u"으면\\PV3 \\PV4", u"으\\PV3", u"서\\PV1 \\PV2", u"\u3142니다\\PV1 \\PV2"};
}

// The caller owns the returned strings and must free each one.
std::vector<d_ustring *> ustrings_of(const std::vector<std::u16string> &lines)
{
    std::vector<d_ustring *> out;
    for (const std::u16string &line : lines) {
        // The extra unit is for the terminating zero that the copy brings along.
        d_ustring *s = init_d_ustring(static_cast<uint32_t>(line.size()) + 1);
        strcpy_d_ustring(s, reinterpret_cast<const uint16_t *>(line.c_str()));
        out.push_back(s);
    }
    return out;
}

std::string utf16_file(const std::vector<std::u16string> &lines)
{
    std::string bytes;
    for (const std::u16string &line : lines) {
        for (char16_t unit : line + u"\n") {
            // High byte first: 다, U+B2E4, becomes B2 E4, and the line end becomes 00 0A. The zero
            // bytes mean that the result must be handled by its size, not as a C string.
            bytes += static_cast<char>(unit >> 8);
            bytes += static_cast<char>(unit & 0xFF);
        }
    }
    return bytes;
}

FILE *stream_holding(const std::string &bytes)
{
    FILE *file = tmpfile();
    if (file != nullptr) {
        fwrite(bytes.data(), 1, bytes.size(), file);
        // Repositioning is required between writing and reading the same stream, and it lets the
        // driver start at the first byte.
        rewind(file);
    }
    return file;
}

void BM_CombineVerbPart(benchmark::State &state)
{
    std::vector<d_ustring *> stems = ustrings_of(stem_lines());
    std::vector<d_ustring *> endings = ustrings_of(ending_lines());
    d_ustring *out = init_d_ustring(64);
    size_t forms = 0;
    for (auto _ : state) {
        for (d_ustring *stem : stems)
            for (d_ustring *ending : endings)
                forms += kor_combine_verb_part(out, stem, ending);
    }
    benchmark::DoNotOptimize(forms);
    if (forms == 0)
        state.SkipWithError("no pair combined");
    // Counts pairs tried, 2000 * 14 = 28,000 per iteration, including pairs that add nothing to
    // forms.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * stems.size() * endings.size()));
    free_d_ustring(out);
    for (d_ustring *s : stems)
        free_d_ustring(s);
    for (d_ustring *s : endings)
        free_d_ustring(s);
}
BENCHMARK(BM_CombineVerbPart);

void BM_CombineVerbPartFile(benchmark::State &state)
{
    const std::string stem_bytes = utf16_file(stem_lines());
    const std::string ending_bytes = utf16_file(ending_lines());
    for (auto _ : state) {
        // The driver consumes its inputs, so each iteration needs fresh streams. They are made
        // with the clock stopped.
        state.PauseTiming();
        FILE *stems = stream_holding(stem_bytes);
        FILE *endings = stream_holding(ending_bytes);
        FILE *forms = tmpfile();
        FILE *pairs = tmpfile();
        state.ResumeTiming();
        const int ok = kor_combine_verb_part_file(forms, stems, endings, pairs);
        state.PauseTiming();
        // ftell includes bytes still buffered, so no flush is needed, but it must run before the
        // streams are closed.
        if (!ok || ftell(forms) <= 0 || ftell(pairs) <= ftell(forms))
            state.SkipWithError("the driver failed or wrote no forms");
        p_fclose(stems);
        p_fclose(endings);
        p_fclose(forms);
        p_fclose(pairs);
        // The clock must be running again here, because the next iteration begins by pausing it.
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kStems * ending_lines().size()));
}
BENCHMARK(BM_CombineVerbPartFile)->Unit(benchmark::kMillisecond);

}  // namespace
