// Compiling a rule-language classifier of 10^5 CLASSIFIER entries (the wamerican words of
// ASCII letters, then made-up letter words up to 10^5) and 100 REGEX entries, beside
// Hyperscan compiling the same words as literals and the same expressions, in the same run.
// Ours is timed from the "CLASSIFIER:" and "REGEX:" lines to the compiled classifier (line
// split, entry adding, compilation); Hyperscan from the literal and expression lists to its
// two databases. Reported: entries per second, the growth of the peak resident memory
// during the build, and "ratio", Hyperscan's time over ours.
//
// Before anything is timed, both must find the same matches in a check text of tokens joined
// by single spaces, each as often: the words as whole tokens (Hyperscan gets " word " and a
// text with one space on either side), and each expression "Q<a><b>[0-9][0-9][0-9]" (fixed
// length, so Hyperscan's one report per end is one span) on a token of its own, with the
// number of the expression that matched (ours: the entry set of the REGEX entry, whose
// info text must be the one its rule line gave).
#include <benchmark/benchmark.h>
#include <hs/hs.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "li_token_tables.h"
#include "tx_bench_data.h"
#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvkowa/li_classifier/li_classifier.h"
#include "qvkowa/li_classifier/li_classifier_builder.h"
#include "qvkowa/li_classifier/li_classifier_results.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_string.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

constexpr size_t kEntries = 100000;
constexpr size_t kRegexes = 100;

const bool kinds_registered = [] {
    return register_qvfs_kinds() == 1 && register_qvtkzo_kinds() == 1 && register_qvltk_kinds() == 1 &&
           register_qvcl_kinds() == 1;
}();

// A made-up word of lower-case letters that no wamerican word of letters starts with "qz".
std::string made_up_word(size_t n)
{
    std::string w = "qz";
    do {
        w += static_cast<char>('a' + n % 26);
        n /= 26;
    } while (n != 0);
    return w;
}

const std::vector<std::string> &words()
{
    static const std::vector<std::string> list = [] {
        std::vector<std::string> out;
        std::set<std::string> seen;
        for (const std::string &w : qv_bench::tx_bench_words())
            if (out.size() < kEntries && seen.insert(w).second)
                out.push_back(w);
        for (size_t n = 0; out.size() < kEntries; n++)
            if (std::string w = made_up_word(n); seen.insert(w).second)
                out.push_back(w);
        return out;
    }();
    return list;
}

std::string regex_prefix(size_t k)
{
    return std::string("Q") + static_cast<char>('a' + k / 26) + static_cast<char>('a' + k % 26);
}

const std::vector<std::string> &expressions()
{
    static const std::vector<std::string> list = [] {
        std::vector<std::string> out;
        for (size_t k = 0; k < kRegexes; k++)
            out.push_back(regex_prefix(k) + "[0-9][0-9][0-9]");
        return out;
    }();
    return list;
}

// Every 997th word and every 7th expression, among tokens neither knows.
const std::string &check_text()
{
    static const std::string text = [] {
        std::string out = "the";
        for (size_t i = 0; i < words().size(); i += 997)
            out += " " + words()[i] + " 12,34";
        for (size_t k = 0; k < kRegexes; k += 7)
            out += " " + regex_prefix(k) + std::to_string(100 + k) + " Q9";
        return out;
    }();
    return text;
}

// Start, end and, for expressions, the expression's number; sorted, duplicates kept, so that
// a match reported twice or by the wrong expression shows.
using Match = std::tuple<uint32_t, uint32_t, uint32_t>;
using Spans = std::vector<Match>;

// The peak resident memory: reset to the present, and read in bytes.
void peak_rss_reset()
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}
uint64_t peak_rss_bytes() { return qv_bench::proc_status_kb("VmHWM") * 1024; }

// ---------------------------------------------------------------- ours

// The tokenizer with one use taken, as its holder would.
tokenizer_o *word_tokenizer()
{
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize(qv_bench::TX_WORD_CLASS));
    if (tk != nullptr)
        tk->count++;
    return tk;
}

// The rule-file lines, made before the clock runs.
const std::vector<std::string> &rule_lines()
{
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> out;
        for (const std::string &w : words())
            out.push_back("CLASSIFIER:WORD:" + w);
        for (size_t k = 0; k < kRegexes; k++)
            out.push_back("REGEX:E" + std::to_string(k) + ":" + expressions()[k] + ",INFO,e" + std::to_string(k));
        return out;
    }();
    return lines;
}

struct our_build {
    li_classifier *classifier = nullptr;
    std::string error;
    ~our_build() { rm_li_classifier(classifier, 0); }
};

std::unique_ptr<our_build> build_ours()
{
    auto out = std::make_unique<our_build>();
    li_classifier_builder *b = init_li_classifier_builder();
    tokenizer_o *tk = word_tokenizer();
    if (b == nullptr || tk == nullptr) {
        out->error = "set-up failed";
        rm_li_classifier_builder(b, 0);
        rm_tokenizer_o(tk, 0);
        return out;
    }
    set_tkzo_li_classifier_builder(b, tk);
    rm_tokenizer_o(tk, 0);   // the builder holds its own use
    d_string *name = init_d_string(32), *text = init_d_string(64);
    int32_t kind = 0;
    for (const std::string &line : rule_lines()) {
        if (parse_conf_file_line_li_classifier(&kind, name, text, line.c_str()) != 1) {
            out->error = "line refused: " + line;
            break;
        }
        // The adders cut the entry text in place: the d_string is the writable copy.
        char *entry = get_buff_d_string(text);
        const int ok = kind == 1 ? add_classifier_entry_li_classifier_builder(b, get_buff_d_string(name), entry)
                                 : add_regex_entry_li_classifier_builder(b, get_buff_d_string(name), entry);
        if (ok != 1) {
            out->error = "entry refused: " + line;
            break;
        }
    }
    if (out->error.empty()) {
        out->classifier = build_from_builder_li_classifier(b, b->scratch);
        if (out->classifier == nullptr)
            out->error = "the classifier was not built";
    }
    free_d_string(name);
    free_d_string(text);
    rm_li_classifier_builder(b, 0);
    return out;
}

// Word spans (concept matches) and expression spans (export matches of a REGEX automaton).
std::string found_by_ours(const li_classifier *c, Spans *word_spans, Spans *regex_spans)
{
    const std::string &text = check_text();
    const li_token_tables t(text);
    li_classifier_engine *engine = init_li_classifier_engine();
    li_classifier_results *r = init_li_classifier_results();
    std::string error;
    if (engine == nullptr || r == nullptr ||
        extract_li_classifier(r, text.c_str(), nullptr, t.token_string.c_str(), t.token_map.data(),
                              t.char_to_token.data(), nullptr, nullptr, t.starts.data(), t.ends.data(),
                              t.fields.data(), t.nb_tokens, c, engine->pool) != 1)
        error = "extraction failed";
    uint32_t ft, lt, fc, lc, field;
    int32_t origin;
    for (uint32_t i = 0; error.empty() && i < get_nb_concept_matches_li_classifier_result(r); i++)
        if (get_concept_match_li_classifier_result(&ft, &lt, &fc, &lc, &field, r, i) == 1)
            word_spans->emplace_back(fc, lc, 0);
    for (uint32_t i = 0; error.empty() && i < get_nb_export_matches_li_classifier_result(r); i++) {
        if (get_export_match_li_classifier_result(&ft, &lt, &fc, &lc, &field, &origin, r, i) != 1 ||
            origin != LI_CLASSIFIER_ORIGIN_REGEX) {
            error = "an export match that no REGEX entry made";
            break;
        }
        const uint32_t set = get_entry_set_id_li_classifier_result(r, i);
        const std::string info = get_entry_set_info_li_classifier_result(nullptr, r, i);
        const std::string want = ":e" + std::to_string(set);
        if (info.size() < want.size() || info.compare(info.size() - want.size(), want.size(), want) != 0) {
            error = "expression " + std::to_string(set) + " matched with the info text \"" + info + "\"";
            break;
        }
        regex_spans->emplace_back(fc, lc, set);
    }
    std::sort(word_spans->begin(), word_spans->end());
    std::sort(regex_spans->begin(), regex_spans->end());
    rm_li_classifier_results(r);
    rm_li_classifier_engine(engine, 0);
    return error;
}

// ---------------------------------------------------------------- Hyperscan

struct hyperscan_build {
    hs_database_t *literals = nullptr;
    hs_database_t *regexes = nullptr;
    std::vector<size_t> lengths;   // of each padded literal
    std::string error;
    ~hyperscan_build()
    {
        hs_free_database(literals);
        hs_free_database(regexes);
    }
};

// The padded literals, made before the clock runs.
const std::vector<std::string> &padded_words()
{
    static const std::vector<std::string> list = [] {
        std::vector<std::string> out;
        for (const std::string &w : words())
            out.push_back(" " + w + " ");
        return out;
    }();
    return list;
}

std::unique_ptr<hyperscan_build> build_hyperscan()
{
    auto out = std::make_unique<hyperscan_build>();
    std::vector<const char *> texts;
    std::vector<unsigned> flags, ids;
    for (const std::string &w : padded_words()) {
        texts.push_back(w.c_str());
        out->lengths.push_back(w.size());
        flags.push_back(0);
        ids.push_back(static_cast<unsigned>(ids.size()));
    }
    hs_compile_error_t *e = nullptr;
    if (hs_compile_lit_multi(texts.data(), flags.data(), ids.data(), out->lengths.data(),
                             static_cast<unsigned>(texts.size()), HS_MODE_BLOCK, nullptr, &out->literals,
                             &e) != HS_SUCCESS) {
        out->error = e != nullptr ? e->message : "literal compile failed";
        hs_free_compile_error(e);
        return out;
    }
    texts.clear();
    flags.clear();
    ids.clear();
    for (const std::string &x : expressions()) {
        texts.push_back(x.c_str());
        flags.push_back(HS_FLAG_SOM_LEFTMOST);
        ids.push_back(static_cast<unsigned>(ids.size()));
    }
    if (hs_compile_multi(texts.data(), flags.data(), ids.data(), static_cast<unsigned>(texts.size()), HS_MODE_BLOCK,
                         nullptr, &out->regexes, &e) != HS_SUCCESS) {
        out->error = e != nullptr ? e->message : "expression compile failed";
        hs_free_compile_error(e);
    }
    return out;
}

struct scan_state {
    const std::vector<size_t> *lengths;   // null: the expressions
    Spans *out;
};

// A padded literal " w " ending before byte `to` of the padded text holds w from byte
// to - length of the text itself to byte to - 3; an expression's span is [from, to - 1].
int on_hit(unsigned int id, unsigned long long from, unsigned long long to, unsigned int, void *context)
{
    auto *st = static_cast<scan_state *>(context);
    if (st->lengths != nullptr)
        st->out->emplace_back(static_cast<uint32_t>(to - (*st->lengths)[id]), static_cast<uint32_t>(to - 3), 0);
    else
        st->out->emplace_back(static_cast<uint32_t>(from), static_cast<uint32_t>(to - 1), id);
    return 0;
}

std::string found_by_hyperscan(const hyperscan_build &h, Spans *word_spans, Spans *regex_spans)
{
    const std::string padded = " " + check_text() + " ";
    const std::string &text = check_text();
    hs_scratch_t *scratch = nullptr;
    if (hs_alloc_scratch(h.literals, &scratch) != HS_SUCCESS || hs_alloc_scratch(h.regexes, &scratch) != HS_SUCCESS)
        return "scratch failed";
    scan_state words_state{&h.lengths, word_spans}, regex_state{nullptr, regex_spans};
    const bool ok =
        hs_scan(h.literals, padded.data(), static_cast<unsigned>(padded.size()), 0, scratch, on_hit, &words_state) ==
            HS_SUCCESS &&
        hs_scan(h.regexes, text.data(), static_cast<unsigned>(text.size()), 0, scratch, on_hit, &regex_state) ==
            HS_SUCCESS;
    hs_free_scratch(scratch);
    std::sort(word_spans->begin(), word_spans->end());
    std::sort(regex_spans->begin(), regex_spans->end());
    return ok ? "" : "scan failed";
}

// ---------------------------------------------------------------- the runs

struct timing {
    double seconds = 0;
    uint64_t peak = 0;
};

// The best of `rounds` builds, with the largest growth of the peak resident memory.
template <class Build> timing time_builds(Build build, int rounds)
{
    timing t{1e300, 0};
    for (int r = 0; r < rounds; r++) {
        peak_rss_reset();
        const uint64_t before = peak_rss_bytes();
        const auto t0 = std::chrono::steady_clock::now();
        auto built = build();
        const auto t1 = std::chrono::steady_clock::now();
        const uint64_t after = peak_rss_bytes();
        benchmark::DoNotOptimize(built);
        t.seconds = std::min(t.seconds, std::chrono::duration<double>(t1 - t0).count());
        t.peak = std::max(t.peak, after > before ? after - before : 0);
    }
    return t;
}

void BM_classifier_build_over_hyperscan(benchmark::State &state)
{
    if (!kinds_registered) {
        state.SkipWithError("set-up failed");
        return;
    }
    (void)rule_lines();
    (void)padded_words();
    (void)check_text();
    // The check, untimed: the same spans from one build of each.
    Spans our_words, our_regexes, their_words, their_regexes;
    {
        auto ours = build_ours();
        std::string error = ours->error;
        if (error.empty())
            error = found_by_ours(ours->classifier, &our_words, &our_regexes);
        auto theirs = build_hyperscan();
        if (error.empty())
            error = theirs->error;
        if (error.empty())
            error = found_by_hyperscan(*theirs, &their_words, &their_regexes);
        if (error.empty() && (our_words.empty() || our_regexes.empty()))
            error = "the classifier found nothing in the check text";
        if (error.empty() && (our_words != their_words || our_regexes != their_regexes))
            error = "the classifier and Hyperscan found different spans";
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    timing ours, theirs;
    for (auto _ : state) {
        ours = time_builds(build_ours, 3);
        theirs = time_builds(build_hyperscan, 3);
    }
    const double entries = static_cast<double>(kEntries + kRegexes);
    state.counters["entries"] = entries;
    state.counters["same"] = 1;
    state.counters["word_hits"] = static_cast<double>(our_words.size());
    state.counters["regex_hits"] = static_cast<double>(our_regexes.size());
    state.counters["ours_s"] = ours.seconds;
    state.counters["hs_s"] = theirs.seconds;
    state.counters["ours_entries_per_s"] = entries / ours.seconds;
    state.counters["hs_entries_per_s"] = entries / theirs.seconds;
    state.counters["ours_peak_MB"] = static_cast<double>(ours.peak) / (1024.0 * 1024.0);
    state.counters["hs_peak_MB"] = static_cast<double>(theirs.peak) / (1024.0 * 1024.0);
    state.counters["ratio"] = theirs.seconds / ours.seconds;
}
BENCHMARK(BM_classifier_build_over_hyperscan)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
