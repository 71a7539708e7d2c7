// The compiled rule set: loading a set whose main classifier holds 10^5 gazetteer entries
// (iso-codes country and language names, then wamerican words), and extracting that
// gazetteer from English prose (the texts of /usr/share/common-licenses), beside Hyperscan
// matching the same entries as literals in the same text. Bytes per second on one core.
//
// Both matchers see one text: the prose cut into tokens (runs of letters and digits, and
// each other visible character but "/") joined by single spaces. An entry is a run of
// tokens, case-sensitive. The classifier matches it over the "/"-joined token string;
// Hyperscan gets the entry's tokens joined by " " with one space on either side as a
// literal, and scans the text with one space on either side, so that every hit is a whole
// run of tokens with no filtering in its callback. Both give each match as its first
// and last byte in the text; the sorted lists must be equal (counter "same", else the
// benchmark fails), and "ratio" is the classifier's speed over Hyperscan's.
#include <benchmark/benchmark.h>
#include <hs/hs.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "li_token_tables.h"
#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvkowa/li/li.h"
#include "qvkowa/li/li_file.h"
#include "qvkowa/li_classifier/li_classifier.h"
#include "qvkowa/li_classifier/li_classifier_results.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_builder.h"
#include "qvltk/fpat_match.h"
#include "qvltk/qvltk_kinds.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/qv_defs.h"
#include "qvstd/static_d_strings.h"
#include "qvstd/static_dl2_tab.h"
#include "qvstd/temp_files.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "zade/alph_o.h"
#include "zade/dt_engine.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"

namespace {

constexpr size_t kEntries = 100000;

const bool kinds_registered = [] {
    return register_qvfs_kinds() == 1 && register_qvtkzo_kinds() == 1 && register_qvltk_kinds() == 1 &&
           register_qvcl_kinds() == 1;
}();

// Tokens as both matchers see them.
std::vector<std::string> tokens_of(const std::string &s)
{
    std::vector<std::string> out;
    std::string run;
    for (unsigned char ch : s) {
        if (isalnum(ch) || ch >= 0x80) {
            run += static_cast<char>(ch);
            continue;
        }
        if (!run.empty())
            out.push_back(run);
        run.clear();
        if (isgraph(ch) && ch != '/')
            out.emplace_back(1, static_cast<char>(ch));
    }
    if (!run.empty())
        out.push_back(run);
    return out;
}

// The "name" values of an iso-codes table.
std::vector<std::string> iso_names(const char *path)
{
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    std::vector<std::string> out;
    const std::string key = "\"name\": \"";
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
        at += key.size();
        const size_t end = text.find('"', at);
        if (end == std::string::npos)
            break;
        out.push_back(text.substr(at, end - at));
    }
    return out;
}

// Entries as their tokens joined by spaces ("Côte d'Ivoire" is "Côte d ' Ivoire"), those
// holding "/" left out; distinct, at most kEntries; each with its source concept (0 country, 1 language, 2 word).
const std::vector<std::pair<std::string, uint32_t>> &gazetteer()
{
    static const std::vector<std::pair<std::string, uint32_t>> entries = [] {
        std::vector<std::pair<std::string, uint32_t>> out;
        std::set<std::string> seen;
        auto add = [&](const std::string &e, uint32_t source) {
            if (out.size() >= kEntries || e.find('/') != std::string::npos)
                return;
            std::string joined;
            for (const std::string &w : tokens_of(e))
                joined += (joined.empty() ? "" : " ") + w;
            if (!joined.empty() && seen.insert(joined).second)
                out.emplace_back(joined, source);
        };
        for (const std::string &n : iso_names("/usr/share/iso-codes/json/iso_3166-1.json"))
            add(n, 0);
        for (const std::string &n : iso_names("/usr/share/iso-codes/json/iso_639-3.json"))
            add(n, 1);
        for (const std::string &w : qv_bench::american_words())
            add(w, 2);
        return out;
    }();
    return entries;
}

// The licences' prose as tokens joined by single spaces, about 1 MB (repeated as needed).
const std::string &prose()
{
    static const std::string text = [] {
        std::string raw;
        std::error_code ec;
        std::vector<std::string> files;
        for (const auto &f : std::filesystem::directory_iterator("/usr/share/common-licenses", ec))
            if (f.is_regular_file())
                files.push_back(f.path().string());
        std::sort(files.begin(), files.end());
        for (const std::string &f : files) {
            std::ifstream in(f);
            std::stringstream all;
            all << in.rdbuf();
            raw += all.str() + "\n";
        }
        std::string one;
        for (const std::string &t : tokens_of(raw))
            one += (one.empty() ? "" : " ") + t;
        std::string out = one;
        while (!one.empty() && out.size() < 1000000)
            out += " " + one;
        return out;
    }();
    return text;
}

template <typename T> T *copy_array(const std::vector<T> &v)
{
    auto *a = static_cast<T *>(qv_alloc(v.size() * sizeof(T)));
    memcpy(a, v.data(), v.size() * sizeof(T));
    return a;
}

// The classifier the compiler would make of plain entries: one source per source, one
// source set per source, the phrase matcher over framed "/"-joined tokens.
li_classifier *gazetteer_classifier()
{
    li_classifier *c = init_li_classifier();
    const char *names[] = {"COUNTRY", "LANGUAGE", "WORD"};
    d_strings *v = init_d_strings(4);
    for (const char *n : names)
        d_strings_add_str(v, n);
    c->nb_concepts = 3;
    c->concept_names = d_strings_to_static_d_strings(3, v);
    rm_d_strings(v, 0);
    c->nb_concept_sets = 3;
    c->concept_set_sizes = copy_array(std::vector<int32_t>{1, 1, 1});
    c->concept_sets = init_semi_static_dl2_tab(4);
    for (int32_t k = 0; k < 3; k++)
        add_row_static_dl2_tab(c->concept_sets, &k, 1);
    freeze_static_dl2_tab(c->concept_sets);
    fpat_builder *b = init_fpat_builder();
    for (const auto &[text, source] : gazetteer()) {
        std::string framed = "/";
        for (const std::string &t : tokens_of(text))
            framed += t + "/";
        add_entry_fpat_builder(b, framed.c_str(), static_cast<int32_t>(source));
    }
    c->plain = build_from_builder_fpat(b);
    free_fpat_builder(b);
    if (c->plain == nullptr) {
        rm_li_classifier(c, 0);
        return nullptr;
    }
    // The matcher numbers its texts itself: map each number to its source's set.
    std::vector<int32_t> map;
    for (const auto &[text, source] : gazetteer()) {
        std::string framed = "/";
        for (const std::string &t : tokens_of(text))
            framed += t + "/";
        int32_t number = 0;
        if (lookup_string_fpat(&number, nullptr, framed.c_str(), c->plain) != 1)
            continue;
        if (map.size() <= static_cast<size_t>(number))
            map.resize(static_cast<size_t>(number) + 1, static_cast<int32_t>(QV_NONE));
        map[static_cast<size_t>(number)] = static_cast<int32_t>(source);
    }
    c->plain_map_count = static_cast<uint32_t>(map.size());
    c->plain_map = copy_array(map);
    return c;
}

const li_classifier *shared_classifier()
{
    static li_classifier *c = gazetteer_classifier();
    return c;
}

using Spans = std::vector<std::pair<uint32_t, uint32_t>>;

struct extraction {
    li_classifier_results *results = init_li_classifier_results(0, 0, 0, nullptr);
    dt_engine *pool = init_dt_engine();
    ~extraction()
    {
        rm_li_classifier_results(results);
        rm_dt_engine(pool, 0);
    }
    int run(const std::string &text, const li_token_tables &t, const li_classifier *c)
    {
        return extract_li_classifier(results, text.c_str(), text.c_str(), t.token_string.c_str(), t.token_map.data(),
                                     t.char_to_token.data(), t.token_string.c_str(), t.token_map.data(),
                                     t.starts.data(), t.ends.data(), t.fields.data(), t.nb_tokens, c, pool);
    }
    Spans spans() const
    {
        Spans out;
        uint32_t ft, lt, fc, lc, s;
        for (uint32_t i = 0; i < get_nb_concept_matches_li_classifier_result(results); i++) {
            get_concept_match_li_classifier_result(&ft, &lt, &fc, &lc, &s, results, i);
            out.emplace_back(fc, lc);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
};

struct hyperscan_db {
    hs_database_t *db = nullptr;
    hs_scratch_t *scratch = nullptr;
    std::vector<size_t> lengths;
    std::vector<std::string> literals;   // " entry "
    std::string error;
    hyperscan_db()
    {
        std::vector<const char *> expressions;
        std::vector<size_t> sizes;
        std::vector<unsigned> flags, ids;
        for (const auto &[text, source] : gazetteer())
            literals.push_back(" " + text + " ");
        for (const std::string &literal : literals) {
            expressions.push_back(literal.c_str());
            sizes.push_back(literal.size());
            flags.push_back(0);
            ids.push_back(static_cast<unsigned>(ids.size()));
        }
        lengths = sizes;
        hs_compile_error_t *e = nullptr;
        if (hs_compile_lit_multi(expressions.data(), flags.data(), ids.data(), sizes.data(),
                                 static_cast<unsigned>(expressions.size()), HS_MODE_BLOCK, nullptr, &db,
                                 &e) != HS_SUCCESS) {
            error = e != nullptr ? e->message : "compile failed";
            hs_free_compile_error(e);
            db = nullptr;
            return;
        }
        hs_alloc_scratch(db, &scratch);
    }
    ~hyperscan_db()
    {
        hs_free_scratch(scratch);
        hs_free_database(db);
    }
};

struct scan_state {
    const std::vector<size_t> *lengths;
    Spans *out;   // null: count only
    uint32_t hits = 0;
};

// In the padded text a hit " entry " ending before byte `to` holds the entry from byte
// to - length + 1, which is byte to - length of the text itself, to byte to - 3.
int on_hit(unsigned int id, unsigned long long, unsigned long long to, unsigned int, void *context)
{
    auto *st = static_cast<scan_state *>(context);
    st->hits++;
    if (st->out != nullptr)
        st->out->emplace_back(static_cast<uint32_t>(to - (*st->lengths)[id]), static_cast<uint32_t>(to - 3));
    return 0;
}

// The prose with one space on either side, for the padded literals.
const std::string &padded_prose()
{
    static const std::string text = " " + prose() + " ";
    return text;
}

const hyperscan_db &shared_hyperscan()
{
    static const hyperscan_db db;
    return db;
}

void BM_read_li_gazetteer(benchmark::State &state)
{
    li *set = init_li();
    hash_string *table = init_hash_string(16, 0);
    set_id_mapping_hash_string(table);
    set->alphabet = hash_string_to_alph_o(table);
    for (const char *n : {"COUNTRY", "LANGUAGE", "WORD"})
        inAddString_alph_o(set->alphabet, n);
    set->main_classifier = gazetteer_classifier();
    d_string *path = init_d_string(64);
    FILE *out = nullptr;
    if (set->main_classifier == nullptr || qv_tempfile(path, &out, nullptr) != 0 || write_li(out, set) != 1 ||
        fclose(out) != 0) {
        state.SkipWithError("could not write the rule set");
        rm_li(set, 0);
        free_d_string(path);
        return;
    }
    rm_li(set, 0);
    const char *name = get_buff_d_string(path);
    for (auto _ : state) {
        FILE *in = fopen(name, "rb");
        li *back = in != nullptr ? read_li(in) : nullptr;
        if (in != nullptr)
            fclose(in);
        if (back == nullptr) {
            state.SkipWithError("read failed");
            break;
        }
        rm_li(back, 0);
    }
    state.counters["entries"] = static_cast<double>(gazetteer().size());
    state.counters["file_kb"] = static_cast<double>(std::filesystem::file_size(name)) / 1024.0;
    std::remove(name);
    free_d_string(path);
}
BENCHMARK(BM_read_li_gazetteer)->Unit(benchmark::kMillisecond);

void BM_extract_li_classifier_prose(benchmark::State &state)
{
    const li_classifier *c = shared_classifier();
    if (c == nullptr) {
        state.SkipWithError("build failed");
        return;
    }
    const std::string &text = prose();
    const li_token_tables tables(text);
    extraction x;
    for (auto _ : state) {
        if (x.run(text, tables, c) != 1) {
            state.SkipWithError("extraction failed");
            return;
        }
        benchmark::ClobberMemory();
    }
    state.counters["matches"] = get_nb_concept_matches_li_classifier_result(x.results);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_extract_li_classifier_prose)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_hyperscan_same_gazetteer(benchmark::State &state)
{
    const hyperscan_db &h = shared_hyperscan();
    if (h.db == nullptr) {
        state.SkipWithError(h.error.c_str());
        return;
    }
    const std::string &text = padded_prose();
    scan_state st{&h.lengths, nullptr};
    for (auto _ : state) {
        st.hits = 0;
        hs_scan(h.db, text.data(), static_cast<unsigned>(text.size()), 0, h.scratch, on_hit, &st);
        benchmark::DoNotOptimize(st.hits);
    }
    state.counters["matches"] = st.hits;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(prose().size()));
}
BENCHMARK(BM_hyperscan_same_gazetteer)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Both give the same matches; "ratio" is the classifier's speed over Hyperscan's, from the
// best of five timed runs of each on the same text.
void BM_classifier_over_hyperscan(benchmark::State &state)
{
    const li_classifier *c = shared_classifier();
    const hyperscan_db &h = shared_hyperscan();
    if (c == nullptr || h.db == nullptr) {
        state.SkipWithError("a matcher is missing");
        return;
    }
    const std::string &text = prose();
    const std::string &padded = padded_prose();
    const li_token_tables tables(text);
    extraction x;
    Spans theirs;
    double ours_best = 1e300, theirs_best = 1e300;
    for (auto _ : state) {
        for (int round = 0; round < 5; round++) {
            theirs.clear();
            scan_state st{&h.lengths, &theirs};
            const auto t0 = std::chrono::steady_clock::now();
            x.run(text, tables, c);
            const auto t1 = std::chrono::steady_clock::now();
            hs_scan(h.db, padded.data(), static_cast<unsigned>(padded.size()), 0, h.scratch, on_hit, &st);
            const auto t2 = std::chrono::steady_clock::now();
            ours_best = std::min(ours_best, std::chrono::duration<double>(t1 - t0).count());
            theirs_best = std::min(theirs_best, std::chrono::duration<double>(t2 - t1).count());
        }
    }
    std::sort(theirs.begin(), theirs.end());
    const Spans ours = x.spans();
    // An empty list on both sides would prove nothing.
    state.counters["same"] = !ours.empty() && ours == theirs ? 1 : 0;
    state.counters["matches"] = static_cast<double>(ours.size());
    state.counters["ratio"] = theirs_best / ours_best;
    if (ours.empty() || ours != theirs)
        state.SkipWithError("the classifier and Hyperscan found different matches");
}
BENCHMARK(BM_classifier_over_hyperscan)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
