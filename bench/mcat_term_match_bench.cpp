// Term matching of one field text against a term matcher of n plain terms (one or two
// Debian words each), next to Hyperscan finding the same literal terms, case-insensitive
// and bounded at words, in the same text of about 1 MB. Bytes per second.
#include <benchmark/benchmark.h>
#include <hs/hs.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "bench_support.h"
#include "mcat_bench_matcher.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/temp_files.h"
#include "qvtcat/mcatrules/mcat_engine.h"
#include "qvtcat/mcatrules/mcat_matcher.h"
#include "qvtcat/mcatrules/mcat_matcher_build.h"
#include "qvtcat/mcatrules/mcat_term_match.h"
#include "qvtest/qv_quiet_progress.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// Lower-case alphabetic words only, so every term is a literal for both matchers.
const std::vector<std::string> &plain_words()
{
    // The lambda runs once, on the first call, so the word list is filtered a single time and
    // every later call returns a reference to the same vector.
    static const std::vector<std::string> words = [] {
        std::vector<std::string> out;
        // Words with a capital, an apostrophe or an accented letter are dropped. What stays holds
        // no comma, which would split an entry line in built_matcher, and no character with a
        // meaning in a regular expression.
        for (const std::string &w : qv_bench::american_words())
            if (!w.empty() && w.find_first_not_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos)
                out.push_back(w);
        return out;
    }();
    return words;
}

// The list depends on n alone, so a second call with the same n gives the same terms in the same
// order; the benchmark below relies on this to rebuild its list after timing.
std::vector<std::string> terms(size_t n)
{
    const std::vector<std::string> &words = plain_words();
    std::vector<std::string> out;
    for (size_t i = 0; i < n; i++) {
        // The multiplier scatters neighbouring values of i over the alphabetical list, and the
        // modulus wraps it. Word i + words.size() is word i again, so a large n can repeat terms.
        const std::string &w = words[(i * 7919) % words.size()];
        // Every third term has two words: i = 0 gives words[0] + " " + words[1], while i = 1 gives
        // the single word words[7919 % size].
        out.push_back(i % 3 == 0 ? w + " " + words[(i * 104729 + 1) % words.size()] : w);
    }
    return out;
}

const std::string &sample_text()
{
    static const std::string text = [] {
        const std::vector<std::string> &words = plain_words();
        std::string out;
        // The size is tested before each word, so the text ends at or just past 1000000 bytes; the
        // throughput figures use its real size.
        for (size_t i = 0; out.size() < 1000000; i++) {
            std::string w = words[(i * 7919 * 3 + i / 5) % words.size()];
            // Every eleventh word gets a capital, so a matcher finds it only by ignoring case.
            if (i % 11 == 0)
                w[0] = static_cast<char>(w[0] - 'a' + 'A');
            out += w + (i % 13 == 0 ? ". " : " ");
        }
        return out;
    }();
    return text;
}

// Owns the matcher for one benchmark run. m is null when the build failed, so it must be tested
// before use.
struct built_matcher {
    mcat_matcher *m = nullptr;
    explicit built_matcher(const std::vector<std::string> &list)
    {
        // One line per term, the text and then its index: {"red", "blue sky"} becomes "red,0" and
        // "blue sky,1".
        std::string entries;
        for (size_t i = 0; i < list.size(); i++)
            entries += list[i] + "," + std::to_string(i) + "\n";
        m = qv_bench::build_bench_mcat_matcher(entries).matcher;
    }
    ~built_matcher() { rm_mcat_matcher(m, 0); }
};

void BM_match_string_mcat_matcher(benchmark::State &state)
{
    const built_matcher built(terms(static_cast<size_t>(state.range(0))));
    if (built.m == nullptr) {
        state.SkipWithError("build failed");
        return;
    }
    init_mcat();
    mcat_engine *e = init_mcat_engine();
    const std::string &text = sample_text();
    uint32_t hits = 0;
    for (auto _ : state) {
        // The count and content outputs start at zero for each pass, while the engine and its hit
        // tables are reused from pass to pass.
        uint32_t n = 0;
        int32_t content = 0;
        hits = match_string_mcat_matcher(e->hit_words, e->hit_offsets, e->hit_infos, &n, text.c_str(), nullptr, 1, 1,
                                         0, built.m, e, nullptr, 0, nullptr, nullptr, &content, nullptr, 0);
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
    // Hits whose text is no term: none while plain terms are compared whole, and then the
    // hits equal Hyperscan's count for the same terms.
    const std::vector<std::string> list = terms(static_cast<size_t>(state.range(0)));
    const std::set<std::string> known(list.begin(), list.end());
    uint32_t foreign = 0;
    for (uint32_t k = 0; k < hits; k++) {
        // Each hit takes two slots, its first and last byte, both inclusive: 10 and 12 mean three
        // bytes, hence the + 1 in the length.
        const int32_t first = get_at_dl_tab(e->hit_offsets, 2 * k), last = get_at_dl_tab(e->hit_offsets, 2 * k + 1);
        std::string found = text.substr(static_cast<size_t>(first), static_cast<size_t>(last - first + 1));
        // The text has capitals and the terms have none, so the hit is lowered before the lookup.
        // The cast to unsigned char keeps the argument in the range tolower() accepts.
        for (char &c : found)
            c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        foreign += known.count(found) == 0;
    }
    state.counters["not_terms"] = foreign;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    // The engine is released only here because the check above still reads its offset table.
    rm_mcat_engine(e, 0);
}
BENCHMARK(BM_match_string_mcat_matcher)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Hyperscan calls this for each match with the context given to hs_scan, here the hit counter.
// Returning 0 lets the scan go on; another value would stop it.
int count_hit(unsigned int, unsigned long long, unsigned long long, unsigned int, void *context)
{
    ++*static_cast<uint32_t *>(context);
    return 0;
}

void BM_hyperscan_same_terms(benchmark::State &state)
{
    const std::vector<std::string> list = terms(static_cast<size_t>(state.range(0)));
    std::vector<std::string> patterns;
    std::vector<const char *> expressions;
    std::vector<unsigned> flags(list.size(), HS_FLAG_CASELESS), ids(list.size());
    for (size_t i = 0; i < list.size(); i++) {
        patterns.push_back("\\b" + list[i] + "\\b");
        ids[i] = static_cast<unsigned>(i);
    }
    // The pointers are taken only once patterns is complete: an earlier push_back could move the
    // strings and leave the collected c_str() values dangling.
    for (const std::string &p : patterns)
        expressions.push_back(p.c_str());
    hs_database_t *db = nullptr;
    hs_compile_error_t *error = nullptr;
    if (hs_compile_multi(expressions.data(), flags.data(), ids.data(), static_cast<unsigned>(expressions.size()),
                         HS_MODE_BLOCK, nullptr, &db, &error) != HS_SUCCESS) {
        state.SkipWithError(error != nullptr ? error->message : "compile failed");
        // The message belongs to the error object, so it is handed to SkipWithError before the
        // object is freed.
        hs_free_compile_error(error);
        return;
    }
    // Must be null before the first hs_alloc_scratch, which otherwise takes it for an existing
    // scratch to resize.
    hs_scratch_t *scratch = nullptr;
    hs_alloc_scratch(db, &scratch);
    const std::string &text = sample_text();
    uint32_t hits = 0;
    for (auto _ : state) {
        // The callback only adds, so without this reset the counter would sum the matches of all
        // passes.
        hits = 0;
        hs_scan(db, text.data(), static_cast<unsigned>(text.size()), 0, scratch, count_hit, &hits);
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    hs_free_scratch(scratch);
    hs_free_database(db);
}
// Compiling 10^5 word-bounded patterns takes Hyperscan minutes.
BENCHMARK(BM_hyperscan_same_terms)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
