// Collation keys over the default element table (perl-modules' allkeys.txt, else unicode-data's):
// sort keys per second over the English word list (wamerican) next to ICU's ucol_getSortKey
// with the root collator on the same UTF-16 words, and comparisons of word pairs next to
// ucol_strcoll. Before the runs it prints the table's load time and size and how far the two
// orders agree at primary level: over neighbours in ICU's primary order and over random pairs.
#include <benchmark/benchmark.h>
#include <unicode/ucol.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "qvcjk/collation/col_loc.h"
#include "qvcjk/collation/col_loc_key.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvuni/utf_convert.h"

namespace {

// perl-modules' copy first (the table named for these figures), else unicode-data's newer one.
const char *const kAllkeys[] = {"/usr/share/perl/5.36/Unicode/Collate/allkeys.txt", "/usr/share/unicode/allkeys.txt"};
// Shared by the agreement report and the two benchmarks that need the table; one text covers both
// causes because they test table and word list together.
const char kMissing[] = "the default collation table (allkeys.txt of perl-modules-5.36 or unicode-data) or the word "
                        "list is missing (scripts/deps.sh installs unicode-data and wamerican)";
// Set by shared_table when it finds a readable file, and null until then; print_agreement reads it
// only after it has checked that the table is not null.
const char *allkeys_path = nullptr;

// The static is initialised by the first call and kept for the life of the process, so later calls
// cost no load. print_agreement times that first call, so nothing may call this earlier or the
// printed load time would be close to zero.
const col_loc *shared_table()
{
    static const col_loc *table = [] {
        for (const char *path : kAllkeys)
            if (access(path, R_OK) == 0) {
                allkeys_path = path;
                return build_from_unitab_col_loc(path);
            }
        // The cast gives this return the pointer type of the other one; a bare nullptr would make
        // the lambda's deduced return types differ.
        return static_cast<col_loc *>(nullptr);
    }();
    return table;
}

// The word list as zero-terminated UTF-16.
const std::vector<std::u16string> &words()
{
    // Both collators read this one list, so their item counts and pair indexes match. A word whose
    // conversion returns null is left out for both.
    static const std::vector<std::u16string> list = [] {
        std::vector<std::u16string> out;
        // One buffer serves all the words: emplace_back copies the units up to the terminating
        // zero before the next conversion reuses it.
        d_ustring *units = init_d_ustring(64);
        for (const std::string &w : qv_bench::american_words()) {
            const uint16_t *u = utf8_to_ucs2_d_ustring(units, w.c_str());
            if (u != nullptr)
                out.emplace_back(reinterpret_cast<const char16_t *>(u));
        }
        free_d_ustring(units);
        return out;
    }();
    return list;
}

// The collation functions here take no length and rely on the zero that c_str() guarantees. The
// pointer holds only while the string lives unchanged.
const uint16_t *units_of(const std::u16string &s)
{
    return reinterpret_cast<const uint16_t *>(s.c_str());
}

// The empty locale name selects the root collator. The result is null on failure, and otherwise
// the caller must close it with ucol_close.
UCollator *open_icu(UColAttributeValue strength)
{
    UErrorCode error = U_ZERO_ERROR;
    UCollator *c = ucol_open("", &error);
    if (U_FAILURE(error))
        return nullptr;
    ucol_setStrength(c, strength);
    return c;
}

std::vector<uint8_t> icu_key(UCollator *c, const std::u16string &w)
{
    // A first guess at the size: a word of 10 units gets 56 bytes.
    std::vector<uint8_t> key(4 * w.size() + 16);
    int32_t n = ucol_getSortKey(c, w.data(), static_cast<int32_t>(w.size()), key.data(), static_cast<int32_t>(key.size()));
    // ucol_getSortKey returns the length the whole key needs even when the buffer is too small, so
    // a larger n means the key was cut and is fetched again at its exact size.
    if (n > static_cast<int32_t>(key.size())) {
        key.resize(static_cast<size_t>(n));
        n = ucol_getSortKey(c, w.data(), static_cast<int32_t>(w.size()), key.data(), n);
    }
    // Cuts the unused tail, which would otherwise take part in the vector comparisons.
    key.resize(static_cast<size_t>(n));
    return key;
}

// Our key's primary level: its values before the first 0.
std::vector<int32_t> primary_key(dl_tab *scratch, const std::u16string &w, const col_loc *table)
{
    // n is the number of values in the key now held in scratch. Values 5, 9, 0, 2 give the primary
    // key {5, 9}; with no 0 among them, find returns v + n and the whole key is taken.
    const uint32_t n = get_key_uni_col_loc(scratch, units_of(w), table);
    const int32_t *v = scratch->values;
    return std::vector<int32_t>(v, std::find(v, v + n, 0));
}

void print_agreement()
{
    const auto started = std::chrono::steady_clock::now();
    const col_loc *table = shared_table();
    // The clock is read before words() is first called, so building the word list does not count
    // as table load time.
    const double load_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (table == nullptr || words().empty()) {
        printf("%s\n", kMissing);
        return;
    }
    printf("default table %s: %u one-character entries, %u expansion values, built in %.3f s\n", allkeys_path,
           table->tab->entry_count, table->tab->expansion_size, load_s);
    // Primary strength leaves accent and case differences out of ICU's keys, to match the part
    // that primary_key keeps of ours.
    UCollator *primary = open_icu(UCOL_PRIMARY);
    if (primary == nullptr)
        return;
    const std::vector<std::u16string> &list = words();
    // Both sets of keys are indexed like list and computed once, so the sort and the pair checks
    // below only compare stored vectors.
    std::vector<std::vector<uint8_t>> icu_keys;
    std::vector<std::vector<int32_t>> our_keys;
    dl_tab *scratch = init_dl_tab(64);
    for (const std::u16string &w : list) {
        icu_keys.push_back(icu_key(primary, w));
        our_keys.push_back(primary_key(scratch, w, table));
    }
    free_dl_tab(scratch);
    ucol_close(primary);
    std::vector<size_t> order(list.size());
    for (size_t i = 0; i < order.size(); i++)
        order[i] = i;
    // Sorts indexes and leaves the keys in place; words with equal ICU keys stay in list order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return icu_keys[a] < icu_keys[b]; });
    // Ties count as a result of their own: if ICU finds two words equal and our keys order them,
    // the pair disagrees. Vector comparison is lexicographic, so a key that is a prefix of another
    // sorts first.
    auto same_sign = [&](size_t a, size_t b) {
        const int icu = icu_keys[a] < icu_keys[b] ? -1 : (icu_keys[b] < icu_keys[a] ? 1 : 0);
        const int ours = our_keys[a] < our_keys[b] ? -1 : (our_keys[b] < our_keys[a] ? 1 : 0);
        return icu == ours;
    };
    size_t neighbours = 0, agree = 0;
    // neighbours ends at one less than the number of words, and each true result adds 1 to agree.
    for (size_t i = 1; i < order.size(); i++, neighbours++)
        agree += same_sign(order[i - 1], order[i]);
    // The fixed seed draws the same pairs on each run over the same list. A word may be drawn
    // against itself, which counts as agreement.
    std::mt19937 random(17);
    std::uniform_int_distribution<size_t> pick(0, list.size() - 1);
    const size_t pairs = 200000;
    size_t pairs_agree = 0;
    for (size_t i = 0; i < pairs; i++)
        pairs_agree += same_sign(pick(random), pick(random));
    printf("primary order agreement with ICU root: %zu of %zu neighbours (%.2f%%), %zu of %zu random pairs (%.3f%%)\n",
           agree, neighbours, 100.0 * agree / neighbours, pairs_agree, pairs, 100.0 * pairs_agree / pairs);
    // Pushes the report out of the buffer before the benchmarks start to print.
    fflush(stdout);
}

void BM_SortKeys(benchmark::State &state)
{
    const col_loc *table = shared_table();
    if (table == nullptr || words().empty()) {
        state.SkipWithError(kMissing);
        return;
    }
    // One key buffer is reused for all words, so creating it is not part of the measured time.
    dl_tab *key = init_dl_tab(64);
    for (auto _ : state)
        for (const std::u16string &w : words())
            benchmark::DoNotOptimize(get_key_uni_col_loc(key, units_of(w), table));
    // An iteration covers the whole list, so the item count is iterations times words, and the
    // rate reads as keys per second.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * words().size()));
    free_dl_tab(key);
}
BENCHMARK(BM_SortKeys)->Unit(benchmark::kMillisecond);

void BM_SortKeysIcu(benchmark::State &state)
{
    // Tertiary strength also weighs accents and case, unlike the primary collator of the agreement
    // report.
    UCollator *c = open_icu(UCOL_TERTIARY);
    if (c == nullptr || words().empty()) {
        state.SkipWithError("ICU's root collator or the word list is absent");
        return;
    }
    // A fixed buffer on the stack keeps allocation out of the loop; ICU writes no more than the
    // size it is given.
    uint8_t key[1024];
    for (auto _ : state)
        for (const std::u16string &w : words())
            benchmark::DoNotOptimize(
                ucol_getSortKey(c, w.data(), static_cast<int32_t>(w.size()), key, static_cast<int32_t>(sizeof key)));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * words().size()));
    ucol_close(c);
}
BENCHMARK(BM_SortKeysIcu)->Unit(benchmark::kMillisecond);

// Each word against the one after it in the list (mostly a shared prefix).
void BM_Compare(benchmark::State &state)
{
    const col_loc *table = shared_table();
    // A pair needs two words, and the check also keeps size() - 1 below from wrapping around on an
    // empty list.
    if (table == nullptr || words().size() < 2) {
        state.SkipWithError(kMissing);
        return;
    }
    const std::vector<std::u16string> &list = words();
    for (auto _ : state)
        for (size_t i = 1; i < list.size(); i++)
            benchmark::DoNotOptimize(compare_uni_col_loc(units_of(list[i - 1]), units_of(list[i]), table));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * (list.size() - 1)));
}
BENCHMARK(BM_Compare)->Unit(benchmark::kMillisecond);

void BM_CompareIcu(benchmark::State &state)
{
    UCollator *c = open_icu(UCOL_TERTIARY);
    // Fetched before the loop, so a first call that has to build the list is not timed.
    const std::vector<std::u16string> &list = words();
    if (c == nullptr || list.size() < 2) {
        state.SkipWithError("ICU's root collator or the word list is absent");
        return;
    }
    for (auto _ : state)
        for (size_t i = 1; i < list.size(); i++)
            benchmark::DoNotOptimize(ucol_strcoll(c, list[i - 1].data(), static_cast<int32_t>(list[i - 1].size()),
                                                  list[i].data(), static_cast<int32_t>(list[i].size())));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * (list.size() - 1)));
    ucol_close(c);
}
BENCHMARK(BM_CompareIcu)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    // Has to run before the benchmarks, because it times the first load of the table they share.
    print_agreement();
    // The second and third strings of each row must match the registered benchmark names for the
    // ratios to find their timings.
    return qv_bench::run_with_ratios(argc, argv, "ICU time / ours (above 1: ours is faster):",
                                     {{"sort keys, English words", "BM_SortKeys", "BM_SortKeysIcu"},
                                      {"comparisons, neighbouring English words", "BM_Compare", "BM_CompareIcu"}});
}
