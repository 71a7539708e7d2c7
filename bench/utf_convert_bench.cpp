// Throughput of UTF-8 to UCS-2 conversion with offset maps, the conversion every indexed
// and queried text goes through, over English, French, Chinese and malformed text, in MB/s
// of UTF-8 input. Outputs and maps are reused across calls, as the tokenizers reuse them.
#include <benchmark/benchmark.h>

#include <string>

#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvuni/utf_convert.h"

namespace {

// Each benchmark builds its text once, converts it again and again into the same output objects,
// and counts the bytes of the text per iteration as its throughput. The first argument of a run
// picks the kind of text and the second its least size in bytes. The enum values index both the
// sample table in text_of and the name table in set_label, so the three lists must keep the same
// order.
enum TextKind { kEnglish, kFrench, kChinese, kMalformed };

// About size bytes of one kind of text, repeated from a short sample.
std::string text_of(int kind, size_t size)
{
    // The French literal is split before "che" because a hex escape takes in every hex digit that
    // follows, and c is one. The malformed sample mixes stray continuation bytes and cut-off
    // sequences with one valid four-byte character.
    static const char *const samples[] = {
        "The quick brown fox jumps over the lazy dog, then reads the index once more. ",
        "L'\xC3\xA9t\xC3\xA9 dernier, la for\xC3\xAAt \xC3\xA9tait d\xC3\xA9j\xC3\xA0 tr\xC3\xA8s s\xC3\xA8" "che. ",
        "\xE4\xB8\xAD\xE6\x96\x87\xE6\xA3\x80\xE7\xB4\xA2\xE5\xBC\x95\xE6\x93\x8E\xE6\xB5\x8B\xE8\xAF\x95\xE3\x80\x82",
        "caf\xE9 \x80\xBF \xC3 na\xEF" "ve \xF0\x9F\x98\x80 \xE4\xB8 r\xE9sum\xE9 ",
    };
    std::string text;
    // Whole samples are appended, so no character is cut at the end and the result may run past
    // size: the English sample has 77 bytes, so 4096 gives 54 copies, or 4158 bytes.
    while (text.size() < size)
        text += samples[kind];
    return text;
}

void set_label(benchmark::State &state)
{
    static const char *const names[] = {"english", "french", "chinese", "malformed"};
    state.SetLabel(names[state.range(0)]);
}

void BM_Utf8ToUcs2WithMap(benchmark::State &state)
{
    const std::string text = text_of(static_cast<int>(state.range(0)), static_cast<size_t>(state.range(1)));
    d_ustring *out = init_d_ustring(1);
    dl_tab *map = init_dl_tab(1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(utf8_to_ucs2_map_d_ustring_with_len(out, map, text.data(), text.size()));
        benchmark::ClobberMemory();
    }
    // Counts text.size() and not range(1), since text_of may overshoot the size asked for.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    set_label(state);
    free_d_ustring(out);
    free_dl_tab(map);
}
BENCHMARK(BM_Utf8ToUcs2WithMap)->ArgsProduct({{kEnglish, kFrench, kChinese, kMalformed}, {4096, 1 << 20}});

void BM_Utf8ToUcs2WithoutMap(benchmark::State &state)
{
    const std::string text = text_of(static_cast<int>(state.range(0)), static_cast<size_t>(state.range(1)));
    d_ustring *out = init_d_ustring(1);
    for (auto _ : state) {
        // No length is passed here, so the terminating zero ends the input. The samples hold no
        // zero byte, hence the whole text is converted and text.size() is the right count below.
        benchmark::DoNotOptimize(utf8_to_ucs2_d_ustring(out, text.c_str()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    set_label(state);
    free_d_ustring(out);
}
BENCHMARK(BM_Utf8ToUcs2WithoutMap)->ArgsProduct({{kEnglish, kChinese}, {1 << 20}});

void BM_Utf8ToUcs2ReverseMap(benchmark::State &state)
{
    const std::string text = text_of(static_cast<int>(state.range(0)), static_cast<size_t>(state.range(1)));
    d_ustring *out = init_d_ustring(1);
    dl_tab *revmap = init_dl_tab(1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(utf8_to_ucs2_revmap_d_ustring(out, revmap, text.c_str()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    set_label(state);
    free_d_ustring(out);
    free_dl_tab(revmap);
}
BENCHMARK(BM_Utf8ToUcs2ReverseMap)->ArgsProduct({{kEnglish, kChinese}, {1 << 20}});

// The way back, in MB/s of UTF-8 produced.
void BM_Ucs2ToUtf8WithMap(benchmark::State &state)
{
    const std::string text = text_of(static_cast<int>(state.range(0)), static_cast<size_t>(state.range(1)));
    d_ustring *units = init_d_ustring(1);
    // The UCS-2 input is prepared once, outside the timed loop, so only the way back is measured.
    utf8_to_ucs2_d_ustring(units, text.c_str());
    d_string *out = init_d_string(1);
    dl_tab *map = init_dl_tab(1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ucs2_to_utf8_map_d_string(map, out, units->buff));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    set_label(state);
    free_d_ustring(units);
    free_d_string(out);
    free_dl_tab(map);
}
BENCHMARK(BM_Ucs2ToUtf8WithMap)->ArgsProduct({{kEnglish, kChinese}, {1 << 20}});

}  // namespace
