// The Unicode services on the installed UnicodeData file: form C normalisation of
// decomposed Latin text, three-way comparison of normalised strings, and UTF-8 lower-casing
// through a case map. Reported as UCS-2 units or bytes per second.
#include <benchmark/benchmark.h>

#include <string>

#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvuni/case_mapping.h"
#include "qvuni/unicode_db.h"

namespace {

const char kUnicodeData[] = "/usr/share/unicode/UnicodeData.txt";

unicode_db *shared_db()
{
    static unicode_db *db = load_from_txt_unicode_db(kUnicodeData);
    return db;
}

// Words of base letters, some followed by combining marks (about one mark in five units).
std::u16string decomposed_text(size_t units)
{
    static const char16_t marks[] = {0x0301, 0x0300, 0x0308, 0x030A, 0x0323, 0x0327};
    std::u16string text;
    for (size_t i = 0; text.size() < units; i++) {
        text += static_cast<char16_t>('a' + i % 26);
        if (i % 4 == 1)
            text += marks[i % 6];
        if (i % 7 == 6)
            text += u' ';
    }
    return text;
}

void BM_NormalizeC(benchmark::State &state)
{
    unicode_db *db = shared_db();
    if (db == nullptr) {
        state.SkipWithError("UnicodeData.txt is absent");
        return;
    }
    const std::u16string text = decomposed_text(static_cast<size_t>(state.range(0)));
    d_ustring *out = init_d_ustring(static_cast<uint32_t>(text.size()) + 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(normalize_C_unicode(out, reinterpret_cast<const uint16_t *>(text.c_str()), db));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    free_d_ustring(out);
}
BENCHMARK(BM_NormalizeC)->Arg(64)->Arg(4096);

void BM_CompareNormalised(benchmark::State &state)
{
    unicode_db *db = shared_db();
    if (db == nullptr) {
        state.SkipWithError("UnicodeData.txt is absent");
        return;
    }
    const std::u16string a = decomposed_text(static_cast<size_t>(state.range(0)));
    std::u16string b = a;
    b.back() = u'z';
    for (auto _ : state)
        benchmark::DoNotOptimize(uni_strcmp(reinterpret_cast<const uint16_t *>(a.c_str()),
                                            reinterpret_cast<const uint16_t *>(b.c_str()), db));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 2 * a.size()));
}
BENCHMARK(BM_CompareNormalised)->Arg(64)->Arg(4096);

void BM_Utf8LowerCase(benchmark::State &state)
{
    static case_mapping *cm = build_case_mapping(kUnicodeData);
    if (cm == nullptr) {
        state.SkipWithError("UnicodeData.txt is absent");
        return;
    }
    std::string text;
    while (text.size() < static_cast<size_t>(state.range(0)))
        text += "Grüße AUS Łódź, ΑΘΗΝΑ и МОСКВА. ";
    d_string *out = init_d_string(text.size() * 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(tolower_all_utf8_char_case_mapping(out, text.c_str(), cm));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    free_d_string(out);
}
BENCHMARK(BM_Utf8LowerCase)->Arg(64)->Arg(16384);

}  // namespace
