// The Unicode services on the installed UnicodeData file: form C normalisation of
// decomposed Latin text, three-way comparison of normalised strings, and UTF-8 lower-casing
// through a case map, the last set against ICU's ucasemap_utf8ToLower on the same English
// and mixed-script texts in the same run (the ratios are printed at the end). Reported as
// UCS-2 units or bytes per second.
#include <benchmark/benchmark.h>
#include <unicode/ucasemap.h>

#include <string>
#include <vector>

#include "bench_support.h"

#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvuni/case_mapping.h"
#include "qvuni/unicode_db.h"

namespace {

const char kUnicodeData[] = "/usr/share/unicode/UnicodeData.txt";

unicode_db *shared_db()
{
    // Loaded on the first call and kept for the whole process, so the load stays outside the timed
    // loops. A null result is kept too: later callers skip without trying the file again.
    static unicode_db *db = load_from_txt_unicode_db(kUnicodeData);
    return db;
}

// Words of base letters, some followed by combining marks (about one mark in five units).
std::u16string decomposed_text(size_t units)
{
    static const char16_t marks[] = {0x0301, 0x0300, 0x0308, 0x030A, 0x0323, 0x0327};
    std::u16string text;
    // The length is tested only between letters, and one pass can add a letter, a mark and a
    // space, so the text may end up to two units past the request. The first seven passes give a,
    // b and a mark, c, d, e, f and a mark, g and a space: ten units.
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
    // No length is passed, so the input is read up to the zero that c_str() guarantees.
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
    // The strings are equal up to the last unit, so a comparison cannot settle early and has to
    // work through the full length. At both registered sizes the replaced unit is not already a z.
    b.back() = u'z';
    for (auto _ : state)
        benchmark::DoNotOptimize(uni_strcmp(reinterpret_cast<const uint16_t *>(a.c_str()),
                                            reinterpret_cast<const uint16_t *>(b.c_str()), db));
    // The factor 2 counts the units of both strings.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 2 * a.size()));
}
BENCHMARK(BM_CompareNormalised)->Arg(64)->Arg(4096);

void BM_Utf8LowerCase(benchmark::State &state)
{
    // This map is separate from the one in shared_case_mapping; it is built once and serves both
    // sizes.
    static case_mapping *cm = build_case_mapping(kUnicodeData);
    if (cm == nullptr) {
        state.SkipWithError("UnicodeData.txt is absent");
        return;
    }
    std::string text;
    // The piece is 49 bytes long and is added whole, so a request for 64 gives 98 bytes. The rate
    // below uses the real size.
    while (text.size() < static_cast<size_t>(state.range(0)))
        text += "Grüße AUS Łódź, ΑΘΗΝΑ и МОСКВА. ";
    d_string *out = init_d_string(text.size() * 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(tolower_all_utf8_char_case_mapping(out, text.c_str(), cm));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    free_d_string(out);
}
BENCHMARK(BM_Utf8LowerCase)->Arg(64)->Arg(16384);

// About 1 MB of the word list's words, every third one capitalised, as running text.
const std::string &english_text()
{
    // The lambda runs once, so our benchmark and the ICU one read the very same text.
    static const std::string text = [] {
        std::string t;
        const std::vector<std::string> words = qv_bench::american_words();
        // With no word list the loop never starts, which also avoids a remainder by zero, and the
        // empty text makes the callers skip.
        for (size_t i = 0; !words.empty() && t.size() < (1u << 20); i++) {
            // The large prime step scatters the picks over the list instead of taking neighbours,
            // and reaches each word before repeating unless the list size is a multiple of 7919.
            std::string w = words[i * 7919 % words.size()];
            if (i % 3 == 0 && w[0] >= 'a' && w[0] <= 'z')
                w[0] = static_cast<char>(w[0] - 'a' + 'A');
            t += w;
            // A full stop follows word 11, 23 and so on; the next index is a multiple of 12, hence
            // of 3, so a new sentence starts with a capital where the word begins with a
            // lower-case ASCII letter.
            t += i % 12 == 11 ? ". " : " ";
        }
        return t;
    }();
    return text;
}

// About 1 MB of Latin, Greek (no final sigma, which ICU maps by context), Cyrillic and
// Chinese words with ASCII between them.
const std::string &mixed_text()
{
    static const std::string text = [] {
        static const char *const words[] = {"The", "Grüße", "AUS", "Łódź", "ΑΘΗΝΑ", "και", "МОСКВА", "и", "Київ",
                                            "北京", "ÉCOLE", "straße", "Ωμέγα", "data", "ÇA"};
        std::string t;
        for (size_t i = 0; t.size() < (1u << 20); i++) {
            // 7 shares no factor with the 15 words, so each is used once per 15 steps, in the
            // order 0, 7, 14, 6, 13: "The", "и", "ÇA", "МОСКВА", "data".
            t += words[i * 7 % std::size(words)];
            t += ' ';
        }
        return t;
    }();
    return text;
}

case_mapping *shared_case_mapping()
{
    static case_mapping *cm = build_case_mapping(kUnicodeData);
    return cm;
}

// A destination that is too small counts as a failure in ICU, so n never exceeds the buffer when
// the string is made. Failure gives an empty string, which lower_ours then reports as a
// disagreement, since its text is not empty.
std::string icu_lower(UCaseMap *map, const std::string &text, std::vector<char> &dest)
{
    UErrorCode error = U_ZERO_ERROR;
    const int32_t n = ucasemap_utf8ToLower(map, dest.data(), static_cast<int32_t>(dest.size()), text.data(),
                                           static_cast<int32_t>(text.size()), &error);
    return U_FAILURE(error) ? std::string() : std::string(dest.data(), static_cast<size_t>(n));
}

// Ours over text, after checking that it gives what ICU gives.
void lower_ours(benchmark::State &state, const std::string &text)
{
    case_mapping *cm = shared_case_mapping();
    if (cm == nullptr || text.empty()) {
        state.SkipWithError("UnicodeData.txt or the word list is absent");
        return;
    }
    d_string *out = init_d_string(16);
    UErrorCode error = U_ZERO_ERROR;
    UCaseMap *map = ucasemap_open("", 0, &error);
    // Lower-casing can lengthen UTF-8 text, so the buffer is larger than the input. About 3 MB
    // still fits the int32_t that ICU takes.
    std::vector<char> dest(text.size() * 3 + 16);
    tolower_all_utf8_char_case_mapping(out, text.c_str(), cm);
    // There is no return here: after SkipWithError the timed loop runs zero times, and control
    // still reaches the calls that release map and out.
    if (std::string(out->buff, out->length) != icu_lower(map, text, dest))
        state.SkipWithError("the case map and ICU disagree");
    ucasemap_close(map);
    for (auto _ : state)
        benchmark::DoNotOptimize(tolower_all_utf8_char_case_mapping(out, text.c_str(), cm));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    free_d_string(out);
}

void lower_icu(benchmark::State &state, const std::string &text)
{
    if (text.empty()) {
        state.SkipWithError("the word list is absent");
        return;
    }
    UErrorCode error = U_ZERO_ERROR;
    UCaseMap *map = ucasemap_open("", 0, &error);
    if (U_FAILURE(error)) {
        state.SkipWithError("ucasemap_open failed");
        return;
    }
    std::vector<char> dest(text.size() * 3 + 16);
    for (auto _ : state) {
        // ICU functions return at once when the status they receive already holds a failure, so
        // each iteration starts from a fresh one.
        UErrorCode status = U_ZERO_ERROR;
        benchmark::DoNotOptimize(ucasemap_utf8ToLower(map, dest.data(), static_cast<int32_t>(dest.size()),
                                                      text.data(), static_cast<int32_t>(text.size()), &status));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    ucasemap_close(map);
}

void BM_LowerEnglish(benchmark::State &state) { lower_ours(state, english_text()); }
void BM_LowerEnglishIcu(benchmark::State &state) { lower_icu(state, english_text()); }
void BM_LowerMixed(benchmark::State &state) { lower_ours(state, mixed_text()); }
void BM_LowerMixedIcu(benchmark::State &state) { lower_icu(state, mixed_text()); }
BENCHMARK(BM_LowerEnglish);
BENCHMARK(BM_LowerEnglishIcu);
BENCHMARK(BM_LowerMixed);
BENCHMARK(BM_LowerMixedIcu);

}  // namespace

// Each entry holds a title, our benchmark and the ICU one. The names must match the registered
// functions exactly, as they are plain strings. If ICU takes 2 ms and ours 1 ms, the ratio is 2.
int main(int argc, char **argv)
{
    return qv_bench::run_with_ratios(argc, argv, "ICU time / ours (above 1: ours is faster):",
                                     {{"UTF-8 lower-casing, English text", "BM_LowerEnglish", "BM_LowerEnglishIcu"},
                                      {"UTF-8 lower-casing, mixed scripts", "BM_LowerMixed", "BM_LowerMixedIcu"}});
}
