// Building pattern data from a configuration of one CLASSIFIER word list (the wamerican words
// of ASCII letters, about 75,000) and 1,000 REGEX patterns of one expression each, beside what
// a user would pick instead: RE2::Set and Hyperscan compiling the same expressions and the
// words as literals. All three are built in the same run from the same input, and on a small
// text each must find the same words and the same expressions before anything is timed.
// Reported: build time of each, the growth of the peak resident memory during the build, and
// the ratios (peer time over ours).
//
// The expressions are the fifty of the matcher benchmark, each behind twenty distinct
// prefixes "Qa_" .. "Qt_", so that no two of them match one text.
#include <benchmark/benchmark.h>
#include <hs/hs.h>
#include <re2/re2.h>
#include <re2/set.h>

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench_support.h"
#include "tx_bench_data.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/temp_files.h"
#include "qvtcat/tx/tx_build.h"
#include "qvtcat/tx/tx_context.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtcat/tx/tx_engine.h"
#include "qvtcat/tx/tx_match.h"
#include "qvtcat/tx/tx_result.h"
#include "qvtest/qv_quiet_progress.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// Twenty prefixes give 1,000 expressions; QV_TX_BUILD_PREFIXES asks for another number.
size_t prefixes()
{
    const char *asked = getenv("QV_TX_BUILD_PREFIXES");
    return asked != nullptr && *asked != '\0' ? strtoul(asked, nullptr, 10) : 20;
}

const std::vector<std::string> &expressions()
{
    static const std::vector<std::string> list = [] {
        std::vector<std::string> out;
        for (size_t k = 0; k < prefixes(); k++)
            for (const std::string &e : qv_bench::tx_bench_expressions())
                out.push_back(std::string("Q") + static_cast<char>('a' + k) + "_" + e);
        return out;
    }();
    return list;
}

const std::vector<std::string> &words() { return qv_bench::tx_bench_words(); }

// The check text: a few words of the list and one hit of a few expressions.
const char kText[] = "The zebra met an aardvark in Boston. Qa_$45.99 was noted, "
                     "Qc_12.5 and Qt_35% too; Qb_Chapter XIV, the abacus stayed.";

// The peak resident memory: reset to the present, and read in bytes.
void peak_rss_reset()
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}
uint64_t peak_rss_bytes() { return qv_bench::proc_status_kb("VmHWM") * 1024; }

// ---------------------------------------------------------------- ours

// The configuration and its files in a private directory, written once.
struct our_input {
    std::string dir;
    std::string config;
    our_input()
    {
        d_string *name = init_d_string(64);
        dir = qv_tempdir(name);
        free_d_string(name);
        std::string list, conf = "NB_PATTERNS=" + std::to_string(1 + expressions().size()) + "\n";
        for (const std::string &w : words())
            list += w + "," + w + "\n";
        write("words.txt", list);
        conf += "PATTERN_0=CLASSIFIER\nNAME=word\nTEXT=" + dir + "/words.txt\n";
        for (size_t i = 0; i < expressions().size(); i++) {
            const std::string file = "e" + std::to_string(i) + ".txt";
            write(file, expressions()[i] + "," + std::to_string(i) + "\n");
            conf += "PATTERN_" + std::to_string(i + 1) + "=REGEX\nNAME=e" + std::to_string(i) + "\nTEXT=" + dir + "/" +
                    file + "\n";
        }
        write("config.txt", conf);
        config = dir + "/config.txt";
    }
    ~our_input() { qv_remove_tempdir(dir.c_str()); }
    void write(const std::string &name, const std::string &text) const
    {
        FILE *f = qv_fopen_new_in(dir.c_str(), name.c_str(), nullptr);
        if (f != nullptr) {
            fwrite(text.data(), 1, text.size(), f);
            fclose(f);
        }
    }
};

const our_input &input()
{
    static const our_input in;
    return in;
}

tx_data *build_ours()
{
    qv_test::QuietProgress quiet;
    return build_txdata(input().config.c_str());
}

// Words and expression numbers ours finds in the text.
void found_by_ours(tx_data *d, std::set<std::string> *found_words, std::set<size_t> *found_expressions)
{
    set_tkzo_tx_data(d, charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize(qv_bench::TX_WORD_CLASS)));
    tx_context *context = init_tx_context();
    set_longest_match_tx_context(context, 0);
    tx_engine *engine = init_tx_engine();
    tx_result *result = init_tx_result();
    d_string *text = init_d_string(64);
    const uint32_t n = match_analyze_tx_new(result, kText, d, context, engine, nullptr);
    for (uint32_t i = 0; i < n; i++) {
        const auto start = static_cast<uint32_t>(get_at_dl_tab(result->pattern_list_starts, i));
        if (start == TX_NO_PATTERN)
            continue;
        for (uint32_t k = start; k < static_cast<uint32_t>(result->pattern_lists_size); k++) {
            const auto id = static_cast<uint32_t>(get_at_dl_tab(result->pattern_lists, k));
            if (id == TX_LIST_END)
                break;
            if (id == 0 && get_match_string_tx_result(text, i, result) == 1)
                found_words->insert(get_buff_d_string(text));
            else if (id > 0)
                found_expressions->insert(id - 1);
        }
    }
    free_d_string(text);
    rm_tx_result(result, 0);
    rm_tx_engine(engine, 0);
    rm_tx_context(context, 0);
}

// ---------------------------------------------------------------- the peers

// Ids: the words first (each between \b), then the expressions.
std::unique_ptr<RE2::Set> build_re2()
{
    RE2::Options options;
    options.set_encoding(RE2::Options::EncodingLatin1);
    options.set_log_errors(false);
    options.set_max_mem(int64_t{4} << 30);
    auto set = std::make_unique<RE2::Set>(options, RE2::UNANCHORED);
    for (const std::string &w : words())
        if (set->Add("\\b" + w + "\\b", nullptr) < 0)
            return nullptr;
    for (const std::string &e : expressions())
        if (set->Add(e, nullptr) < 0)
            return nullptr;
    return set->Compile() ? std::move(set) : nullptr;
}

struct hs_side {
    hs_database_t *words = nullptr;         // literals
    hs_database_t *expressions = nullptr;
    ~hs_side()
    {
        hs_free_database(words);
        hs_free_database(expressions);
    }
    bool ok() const { return words != nullptr && expressions != nullptr; }
};

std::unique_ptr<hs_side> build_hs()
{
    auto side = std::make_unique<hs_side>();
    hs_compile_error_t *error = nullptr;
    std::vector<const char *> texts;
    std::vector<size_t> lengths;
    std::vector<unsigned> flags, ids;
    for (size_t i = 0; i < words().size(); i++) {
        texts.push_back(words()[i].c_str());
        lengths.push_back(words()[i].size());
        flags.push_back(HS_FLAG_SINGLEMATCH);
        ids.push_back(static_cast<unsigned>(i));
    }
    if (hs_compile_lit_multi(texts.data(), flags.data(), ids.data(), lengths.data(), static_cast<unsigned>(texts.size()),
                             HS_MODE_BLOCK, nullptr, &side->words, &error) != HS_SUCCESS) {
        hs_free_compile_error(error);
        return side;
    }
    texts.clear();
    flags.clear();
    ids.clear();
    for (size_t i = 0; i < expressions().size(); i++) {
        texts.push_back(expressions()[i].c_str());
        flags.push_back(HS_FLAG_SINGLEMATCH);
        ids.push_back(static_cast<unsigned>(i));
    }
    if (hs_compile_multi(texts.data(), flags.data(), ids.data(), static_cast<unsigned>(texts.size()), HS_MODE_BLOCK,
                         nullptr, &side->expressions, &error) != HS_SUCCESS)
        hs_free_compile_error(error);
    return side;
}

bool is_word_byte_at(const char *text, size_t at) { return qv_bench::is_tx_word_byte(static_cast<unsigned char>(text[at])); }

// Words found by Hyperscan as literals between non-word bytes, and the expressions.
void found_by_hs(const hs_side &side, std::set<std::string> *found_words, std::set<size_t> *found_expressions)
{
    hs_scratch_t *scratch = nullptr;
    hs_alloc_scratch(side.words, &scratch);
    hs_alloc_scratch(side.expressions, &scratch);
    const size_t length = sizeof kText - 1;
    struct context {
        std::set<std::string> *words;
        std::set<size_t> *expressions;
        size_t length;
    } c{found_words, found_expressions, length};
    hs_scan(side.words, kText, static_cast<unsigned>(length), 0, scratch,
            [](unsigned id, unsigned long long, unsigned long long to, unsigned, void *p) {
                auto *c = static_cast<context *>(p);
                const std::string &w = words()[id];
                const size_t from = to - w.size();
                if ((from == 0 || !is_word_byte_at(kText, from - 1)) && (to == c->length || !is_word_byte_at(kText, to)))
                    c->words->insert(w);
                return 0;
            },
            &c);
    hs_scan(side.expressions, kText, static_cast<unsigned>(length), 0, scratch,
            [](unsigned id, unsigned long long, unsigned long long, unsigned, void *p) {
                static_cast<context *>(p)->expressions->insert(id);
                return 0;
            },
            &c);
    hs_free_scratch(scratch);
}

// ---------------------------------------------------------------- the check

// What each engine found in the check text; ours is found first, by its benchmark.
struct found {
    std::set<std::string> words;
    std::set<size_t> expressions;
};
found ours_found;
bool ours_checked = false;

std::string differences(const char *peer, const found &theirs)
{
    std::string out;
    if (theirs.words != ours_found.words)
        out += std::string("ours and ") + peer + " find other words; ";
    for (size_t e : theirs.expressions)
        if (ours_found.expressions.count(e) == 0)
            out += std::string("only ") + peer + ": " + expressions()[e] + "; ";
    for (size_t e : ours_found.expressions)
        if (theirs.expressions.count(e) == 0)
            out += "only ours: " + expressions()[e] + "; ";
    return out;
}

// Times each build (the check after it is not timed) and the growth of the peak resident
// memory while it ran. check(built) gives an error text, empty when the matches agree.
template <class Build, class Check> void run_build(benchmark::State &state, Build build, Check check)
{
    if (register_qvltk_kinds() != 1) {
        state.SkipWithError("set-up failed");
        return;
    }
    (void)input();   // the configuration's files, written before the clock runs
    uint64_t peak = 0;
    std::string error;
    for (auto _ : state) {
        peak_rss_reset();
        const uint64_t before = peak_rss_bytes();
        auto built = build();
        const uint64_t after = peak_rss_bytes();
        state.PauseTiming();
        peak = std::max(peak, after > before ? after - before : 0);
        error = check(built);
        state.ResumeTiming();
    }
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    state.counters["peak_MB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
    state.counters["patterns"] = static_cast<double>(words().size() + expressions().size());
}

struct our_record {
    tx_data *data;
    ~our_record() { rm_tx_data(data, 0); }
};

void BM_TxBuild(benchmark::State &state)
{
    run_build(state, [] { return std::unique_ptr<our_record>(new our_record{build_ours()}); },
              [](const std::unique_ptr<our_record> &r) -> std::string {
                  if (r->data == nullptr)
                      return "the pattern data was not built";
                  ours_found = found{};
                  found_by_ours(r->data, &ours_found.words, &ours_found.expressions);
                  if (ours_found.words.empty() || ours_found.expressions.empty())
                      return "ours found nothing in the check text";
                  ours_checked = true;
                  fprintf(stderr, "Ours finds %zu words and %zu expressions in the check text.\n",
                          ours_found.words.size(), ours_found.expressions.size());
                  return "";
              });
}
BENCHMARK(BM_TxBuild)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Re2SetCompile(benchmark::State &state)
{
    run_build(state, [] { return build_re2(); }, [](const std::unique_ptr<RE2::Set> &set) -> std::string {
        std::vector<int> ids;
        if (set == nullptr || !set->Match(kText, &ids))
            return "RE2::Set failed";
        if (!ours_checked)
            return "run BM_TxBuild first: its matches are the reference";
        found theirs;
        for (int id : ids)
            if (static_cast<size_t>(id) < words().size())
                theirs.words.insert(words()[id]);
            else
                theirs.expressions.insert(id - words().size());
        return differences("RE2::Set", theirs);
    });
}
BENCHMARK(BM_Re2SetCompile)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_HyperscanCompile(benchmark::State &state)
{
    run_build(state, [] { return build_hs(); }, [](const std::unique_ptr<hs_side> &side) -> std::string {
        if (!side->ok())
            return "Hyperscan did not compile";
        if (!ours_checked)
            return "run BM_TxBuild first: its matches are the reference";
        found theirs;
        found_by_hs(*side, &theirs.words, &theirs.expressions);
        return differences("Hyperscan", theirs);
    });
}
BENCHMARK(BM_HyperscanCompile)->Unit(benchmark::kMillisecond)->Iterations(1);

}   // namespace

int main(int argc, char **argv)
{
    return qv_bench::run_with_ratios(argc, argv, "Build time, peer over ours (above 1: ours builds faster):",
                                     {{"RE2::Set compile / pattern-data build", "BM_TxBuild/iterations:1", "BM_Re2SetCompile/iterations:1"},
                                      {"Hyperscan compile / pattern-data build", "BM_TxBuild/iterations:1", "BM_HyperscanCompile/iterations:1"}});
}
