// Text-analysis matching of documents of a few kB against about 75,000 classifier words
// (the wamerican lines of ASCII letters, each word its own pattern) and fifty regular
// expressions, next to RE2::Set and Hyperscan given the same words, expressions and
// documents. Ours runs twice: through the matching call (match_analyze_tx_new over pattern
// data assembled from a classifier and an expression automaton) and through the matchers'
// direct calls alone (tokenizer, classifier look-up, the automaton's dense table kept by the
// thread), which shows what the call adds; every engine is also timed on the words alone
// and on the expressions alone.
// Figures: documents and MB per second of one thread; build time and the growth of
// the resident memory while each engine's compiled set is built; our allocations per warm
// call. Before anything is timed, every engine must find, document by document, the same set
// of patterns (words and expressions); any difference fails every benchmark.
//
// Aligning the semantics:
// - Words. Ours matches classifier entries against the words the tokenizer cuts (runs of
//   [A-Za-z0-9_], which is \w). RE2 gets each word between \b, in Latin-1 mode so that bytes
//   stay bytes; Hyperscan finds the words as literals and its callback keeps an occurrence
//   only when the bytes around it are no word bytes (Hyperscan compiles 10^5 patterns bounded
//   by \b in minutes).
// - Expressions. RE2::Set and Hyperscan say whether an expression matches anywhere; the call
//   reports, from each start, the longest match of the expressions' automaton, one expression
//   per final state. The expressions are chosen so that neither hides another on these texts
//   (tx_bench_data.h); all are case-sensitive, unanchored and free of "." and capturing groups.
// - Ours runs with longest_match off, so that selection keeps every pattern that matched.
#include <benchmark/benchmark.h>
#include <hs/hs.h>
#include <re2/re2.h>
#include <re2/set.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "counting_alloc.h"
#include "counting_new.h"
#include "tx_bench_data.h"
#include "qvcl/classifier.h"
#include "qvfs/algo/fso_byte_table.h"
#include "qvfs/algo/fso_match.h"
#include "qvfs/core/fso.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_info.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/tests/treg_union_sample.h"
#include "qvltk/treg.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/static_dl2_tab.h"
#include "qvtcat/tx/tx_context.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtcat/tx/tx_engine.h"
#include "qvtcat/tx/tx_match.h"
#include "qvtcat/tx/tx_result.h"
#include "qvstd/temp_files.h"
#include "qvtest/qv_quiet_progress.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvmemd/mem.h"
#include "zade/hash_string.h"

namespace {

constexpr size_t kDocuments = 200;
constexpr size_t kDocumentBytes = 4096;

const std::vector<std::string> &documents()
{
    static const std::vector<std::string> docs = qv_bench::tx_bench_documents(kDocuments, kDocumentBytes);
    return docs;
}

uint32_t word_count() { return static_cast<uint32_t>(qv_bench::tx_bench_words().size()); }
// Pattern ids: the words first, in their order, then the expressions.
uint32_t expression_id(size_t i) { return word_count() + static_cast<uint32_t>(i); }

std::string pattern_text(uint32_t id)
{
    return id < word_count() ? qv_bench::tx_bench_words()[id]
                              : "/" + qv_bench::tx_bench_expressions()[id - word_count()] + "/";
}

// Time and resident-memory growth of one build.
struct build_cost {
    double ms = 0;
    double mb = 0;
};
template <typename Build> build_cost measure_build(Build build)
{
    const uint64_t rss = qv_bench::proc_status_kb("VmRSS");
    const auto start = std::chrono::steady_clock::now();
    build();
    build_cost cost;
    cost.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    cost.mb = static_cast<double>(qv_bench::proc_status_kb("VmRSS") - rss) / 1024.0;
    return cost;
}

void set_build_counters(benchmark::State &state, const build_cost &cost)
{
    state.counters["build_ms"] = cost.ms;
    state.counters["build_MB"] = cost.mb;
}

void set_throughput(benchmark::State &state, uint64_t bytes)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

// ---------------------------------------------------------------------------------------
// Ours through the matchers' direct calls: the tokenizer cuts the flat string of words, the
// classifier finds its entries in it, and the expressions' automaton, each expression's
// final states typed with its number plus one, reports every match in the text.

struct our_patterns {
    tokenizer_o *tokenizer = nullptr;
    classifier *words = nullptr;
    fso *expressions = nullptr;
    build_cost cost;
    std::string error;
};

// Entry lines "word,id:" (an entry text naming its pattern with no information) in byte
// order, built through the classifier builder from a file in a private directory.
classifier *build_word_classifier(std::string *error)
{
    d_string *dir_name = init_d_string(64);
    const std::string dir = qv_tempdir(dir_name);
    free_d_string(dir_name);
    if (dir.empty()) {
        *error = "no temporary directory";
        return nullptr;
    }
    const std::string path = dir + "/words.txt";
    FILE *out = fopen(path.c_str(), "wb");
    if (out == nullptr) {
        *error = "cannot write the entry file";
        qv_remove_tempdir(dir.c_str());
        return nullptr;
    }
    const std::vector<std::string> &words = qv_bench::tx_bench_words();
    for (uint32_t i = 0; i < words.size(); i++)
        fprintf(out, "%s,%u:\n", words[i].c_str(), i);
    fclose(out);
    const qv_test::QuietProgress quiet;
    classifier *cl = build_classifier_with_exact_strings(path.c_str(), '/', ',', 1);
    qv_remove_tempdir(dir.c_str());
    if (cl == nullptr)
        *error = "the classifier build failed";
    return cl;
}

// The expressions' automaton: the union of each expression's, whose final states carry the
// expression's number plus one. The union keeps one type where two expressions end on one
// state; the expressions are chosen so that no text the documents hold ends two of them
// there (the agreement check would tell), which the pattern-data builder's union with merged
// sets would not need.
fso *build_expression_automaton(std::string *error)
{
    return treg_sample::expression_union(qv_bench::tx_bench_expressions(), error);
}

const our_patterns &ours()
{
    static const our_patterns built = [] {
        our_patterns p;
        p.cost = measure_build([&p] {
            p.tokenizer = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize(qv_bench::TX_WORD_CLASS));
            p.words = build_word_classifier(&p.error);
            if (p.words != nullptr)
                p.expressions = build_expression_automaton(&p.error);
        });
        if (p.tokenizer == nullptr && p.error.empty())
            p.error = "no tokenizer";
        return p;
    }();
    return built;
}

// One thread's scratch, reused by every call.
struct our_scratch {
    classifier_engine *engine = init_classifier_engine();
    token *cursor = nullptr;
    d_string *flat = init_d_string(1 << 14);
    dl_tab *word_bounds = init_dl_tab(4096);
    dl_tab *char_bounds = init_dl_tab(4096);
    d_string *infos = init_d_string(1 << 14);
    dl_tab *spans = init_dl_tab(1 << 14);
    dl_tab *values = init_dl_tab(1 << 13);
    fso_byte_tables *tables = init_fso_byte_tables();   // the automaton's dense table, built on the first call

    explicit our_scratch(tokenizer_o *tk) : cursor(getToken_tokenizer_o(tk)), tokenizer(tk) {}
    ~our_scratch()
    {
        rmToken_tokenizer_o(tokenizer, cursor, cursor != nullptr ? cursor->owner : 0);
        rm_classifier_engine(engine, 0);
        rm_fso_byte_tables(tables, 0);
        free_d_string(flat);
        free_d_string(infos);
        for (dl_tab *t : {word_bounds, char_bounds, spans, values})
            free_dl_tab(t);
    }
    our_scratch(const our_scratch &) = delete;
    our_scratch &operator=(const our_scratch &) = delete;

    tokenizer_o *tokenizer;
};

// The ids of the words found in text, appended to ids (repeats included).
void match_words_direct(std::vector<uint32_t> &ids, const char *text, const our_patterns &p, our_scratch &s)
{
    strcpy_d_string(s.flat, "");
    for (token *t = first_token_tokenizer_o(p.tokenizer, s.cursor, text); t != nullptr;
         t = next_token_tokenizer_o(p.tokenizer, s.cursor, text)) {
        if (last_c_d_string(s.flat) != 0)
            fast_strcat_d_string(s.flat, "/");
        fast_strcat_d_string(s.flat, get_buff_d_string(t->text));
    }
    const uint32_t found = match_pattern_with_string_classifier(s.word_bounds, s.char_bounds, s.infos,
                                                                get_buff_d_string(s.flat), '/', p.words, 0, 1,
                                                                s.engine);
    // Each match's entry text, NUL-ended, one after the other: "id:" entries split by ",".
    const char *entry = get_buff_d_string(s.infos);
    for (uint32_t k = 0; k < found; k++) {
        for (const char *at = entry; *at != '\0';) {
            ids.push_back(static_cast<uint32_t>(strtoul(at, nullptr, 10)));
            const char *comma = strchr(at, ',');
            if (comma == nullptr)
                break;
            at = comma + 1;
        }
        entry += strlen(entry) + 1;
    }
}

// The ids of the expressions found in text, appended to ids (repeats included).
void match_expressions_direct(std::vector<uint32_t> &ids, const char *text, const our_patterns &p, our_scratch &s)
{
    const fso_byte_table *dense = get_fso_byte_tables(s.tables, p.expressions);
    const uint32_t matches = dense != nullptr
                                 ? match_string_fso_byte_table(s.spans, s.values, text, dense, MATCH_ALL, false)
                                 : match_string_fso_with_info(s.spans, s.values, text, p.expressions, MATCH_ALL);
    for (uint32_t k = 0; k < matches; k++)
        ids.push_back(expression_id(static_cast<size_t>(get_at_dl_tab(s.values, k) - 1)));
}

void match_ours_direct(std::vector<uint32_t> &ids, const char *text, const our_patterns &p, our_scratch &s)
{
    match_words_direct(ids, text, p, s);
    match_expressions_direct(ids, text, p, s);
}

// ---------------------------------------------------------------------------------------
// Ours through the matching call: pattern data assembled from the same classifier and
// expression automaton (the pattern-data builder comes later), matched with
// match_analyze_tx_new on one engine and result per thread.

template <class T> T *copy_to_heap(const std::vector<T> &values)
{
    auto *out = static_cast<T *>(qv_alloc(sizeof(T) * std::max<size_t>(values.size(), 1)));
    if (out != nullptr)
        std::copy(values.begin(), values.end(), out);
    return out;
}

// The expressions as a matcher of the automaton-with-information kind: the forward automaton
// alone, expression i's final states of type i + 1 selecting set row i = {i}, and entry i of
// the information table naming pattern expression_id(i).
fpat *expression_matcher(fso *automaton)
{
    const std::vector<std::string> &list = qv_bench::tx_bench_expressions();
    fpat *matcher = init_fpat();
    static_dl2_tab *sets = init_semi_static_dl2_tab(static_cast<uint32_t>(list.size()));
    fpat_info *info = init_fpat_info();
    if (matcher == nullptr || sets == nullptr || info == nullptr)
        return nullptr;
    std::string strings;
    std::vector<int32_t> offsets;
    for (size_t i = 0; i < list.size(); i++) {
        const int32_t row[] = {static_cast<int32_t>(i), static_cast<int32_t>(TX_LIST_END)};
        add_row_static_dl2_tab(sets, row, 2);
        offsets.push_back(static_cast<int32_t>(strings.size()));
        strings += std::to_string(expression_id(i)) + ":";
        strings.push_back('\0');
    }
    freeze_static_dl2_tab(sets);
    sets->count = 1;
    info->compressed = 0;
    info->string_count = static_cast<uint32_t>(offsets.size());
    info->string_offsets = copy_to_heap(offsets);
    info->strings_len = static_cast<uint32_t>(strings.size());
    info->strings = copy_to_heap(std::vector<char>(strings.begin(), strings.end()));
    info->count = 1;
    automaton->count++;
    matcher->top.count = 1;
    matcher->forward = automaton;
    matcher->extra = sets;
    matcher->extra_rows = static_cast<int32_t>(list.size());
    matcher->info = info;
    return matcher;
}

struct call_patterns {
    tx_data *data = nullptr;
    tx_context *context = nullptr;
    build_cost cost;
    std::string error;
};

// Held for the whole run and never released: every benchmark of the program reads it.
const call_patterns &call_side()
{
    static const call_patterns built = [] {
        call_patterns p;
        const our_patterns &o = ours();
        if (!o.error.empty()) {
            p.error = o.error;
            return p;
        }
        const build_cost assembly = measure_build([&p, &o] {
            register_qvltk_kinds();
            tx_data *d = init_tx_data();
            const std::vector<std::string> &words = qv_bench::tx_bench_words();
            const std::vector<std::string> &list = qv_bench::tx_bench_expressions();
            d->nb_patterns = static_cast<uint32_t>(words.size() + list.size());
            std::string names;
            std::vector<uint32_t> offsets;
            std::vector<int32_t> types;
            d->pattern_ids = init_hash_string(d->nb_patterns, 1);
            d->pattern_ids->count = 1;
            for (uint32_t id = 0; id < d->nb_patterns; id++) {
                const std::string name = id < words.size() ? words[id] : "regex" + std::to_string(id - words.size());
                offsets.push_back(static_cast<uint32_t>(names.size()));
                names += name;
                names.push_back('\0');
                types.push_back(id < words.size() ? TX_PATTERN_CLASSIFIER : TX_PATTERN_REGEX);
                add_elt_hash_string(d->pattern_ids, name.c_str(), id);
            }
            d->names_size = static_cast<uint32_t>(names.size());
            d->names = copy_to_heap(std::vector<char>(names.begin(), names.end()));
            d->name_offsets = copy_to_heap(offsets);
            d->pattern_types = copy_to_heap(types);
            d->has_rtn = copy_to_heap(std::vector<uint8_t>(d->nb_patterns, 0));
            d->tokenizer = o.tokenizer;
            d->tokenizer->count++;
            inc_refcount_classifier(o.words);
            d->matching_classifier = o.words;
            d->regex_fpat = expression_matcher(o.expressions);
            p.context = init_tx_context();
            if (p.context != nullptr)
                set_longest_match_tx_context(p.context, 0);   // every pattern that matched is reported
            p.data = d;
            if (d->regex_fpat == nullptr || p.context == nullptr)
                p.error = "the pattern data could not be assembled";
        });
        p.cost.ms = o.cost.ms + assembly.ms;
        p.cost.mb = o.cost.mb + assembly.mb;
        return p;
    }();
    return built;
}

// One thread's engine and result, reused by every call.
struct call_scratch {
    tx_engine *engine = init_tx_engine();
    tx_result *result = init_tx_result();
    ~call_scratch()
    {
        rm_tx_result(result, 0);
        rm_tx_engine(engine, 0);
    }
    call_scratch() = default;
    call_scratch(const call_scratch &) = delete;
    call_scratch &operator=(const call_scratch &) = delete;
};

// The ids of the patterns of every reported match, appended to ids.
void match_ours_call(std::vector<uint32_t> &ids, const char *text, const call_patterns &p, call_scratch &s)
{
    const uint32_t n = match_analyze_tx_new(s.result, text, p.data, p.context, s.engine, nullptr);
    const tx_result *r = s.result;
    for (uint32_t i = 0; i < n; i++) {
        const auto start = static_cast<uint32_t>(get_at_dl_tab(r->pattern_list_starts, i));
        if (start == TX_NO_PATTERN)
            continue;
        for (uint32_t k = start; k < static_cast<uint32_t>(r->pattern_lists_size); k++) {
            const auto id = static_cast<uint32_t>(get_at_dl_tab(r->pattern_lists, k));
            if (id == TX_LIST_END)
                break;
            ids.push_back(id);
        }
    }
}

// ---------------------------------------------------------------------------------------
// RE2::Set: one pattern per word between \\b, then the expressions.

struct re2_patterns {
    std::unique_ptr<RE2::Set> set;
    build_cost cost;
    std::string error;
};

// A set of the words (each between \\b), of the expressions, or of both; null with the error.
std::unique_ptr<RE2::Set> re2_set_of(bool words, bool expressions, std::string *error)
{
    RE2::Options options;
    options.set_encoding(RE2::Options::EncodingLatin1);
    options.set_log_errors(false);
    options.set_max_mem(int64_t{4} << 30);   // the DFA of 10^5 words needs far more than 8 MB
    auto set = std::make_unique<RE2::Set>(options, RE2::UNANCHORED);
    std::string refused;
    // Ids follow the order of addition: the words first, as in pattern_text.
    if (words)
        for (const std::string &w : qv_bench::tx_bench_words())
            if (set->Add("\\b" + w + "\\b", &refused) < 0) {
                *error = "RE2 refuses " + w + ": " + refused;
                return nullptr;
            }
    if (expressions)
        for (const std::string &e : qv_bench::tx_bench_expressions())
            if (set->Add(e, &refused) < 0) {
                *error = "RE2 refuses " + e + ": " + refused;
                return nullptr;
            }
    if (!set->Compile()) {
        *error = "RE2::Set::Compile failed";
        return nullptr;
    }
    return set;
}

const re2_patterns &re2_side()
{
    static const re2_patterns built = [] {
        re2_patterns p;
        p.cost = measure_build([&p] { p.set = re2_set_of(true, true, &p.error); });
        return p;
    }();
    return built;
}

// The words alone and the expressions alone, for the halves.
const re2_patterns &re2_half(bool words)
{
    static const re2_patterns word_set = [] {
        re2_patterns p;
        p.set = re2_set_of(true, false, &p.error);
        return p;
    }();
    static const re2_patterns expression_set = [] {
        re2_patterns p;
        p.set = re2_set_of(false, true, &p.error);
        return p;
    }();
    return words ? word_set : expression_set;
}

// The ids RE2 finds in text, into ids; false when RE2 gave up (its DFA out of memory).
bool match_re2(std::vector<int> &ids, const std::string &text, const re2_patterns &p)
{
    ids.clear();
    RE2::Set::ErrorInfo info;
    return p.set->Match(text, &ids, &info) || info.kind == RE2::Set::kNoError;
}

// ---------------------------------------------------------------------------------------
// Hyperscan: the words as literals (one database), the expressions in another; each document
// is scanned by both.

struct hs_patterns {
    hs_database_t *words = nullptr;
    hs_database_t *expressions = nullptr;
    size_t bytes = 0;
    build_cost cost;
    std::string error;
};

const hs_patterns &hs_side()
{
    static const hs_patterns built = [] {
        hs_patterns p;
        p.cost = measure_build([&p] {
            const std::vector<std::string> &words = qv_bench::tx_bench_words();
            std::vector<const char *> texts;
            std::vector<size_t> lengths;
            std::vector<unsigned> flags(words.size(), 0), ids(words.size());
            for (size_t i = 0; i < words.size(); i++) {
                texts.push_back(words[i].data());
                lengths.push_back(words[i].size());
                ids[i] = static_cast<unsigned>(i);
            }
            hs_compile_error_t *error = nullptr;
            if (hs_compile_lit_multi(texts.data(), flags.data(), ids.data(), lengths.data(),
                                     static_cast<unsigned>(words.size()), HS_MODE_BLOCK, nullptr, &p.words,
                                     &error) != HS_SUCCESS) {
                p.error = std::string("Hyperscan, words: ") + (error != nullptr ? error->message : "failed");
                hs_free_compile_error(error);
                return;
            }
            const std::vector<std::string> &list = qv_bench::tx_bench_expressions();
            std::vector<const char *> expressions;
            std::vector<unsigned> expression_flags(list.size(), HS_FLAG_SINGLEMATCH), expression_ids;
            for (size_t i = 0; i < list.size(); i++) {
                expressions.push_back(list[i].c_str());
                expression_ids.push_back(static_cast<unsigned>(expression_id(i)));
            }
            if (hs_compile_multi(expressions.data(), expression_flags.data(), expression_ids.data(),
                                 static_cast<unsigned>(list.size()), HS_MODE_BLOCK, nullptr, &p.expressions,
                                 &error) != HS_SUCCESS) {
                p.error = std::string("Hyperscan, expressions: ") + (error != nullptr ? error->message : "failed");
                hs_free_compile_error(error);
                return;
            }
            size_t a = 0, b = 0;
            hs_database_size(p.words, &a);
            hs_database_size(p.expressions, &b);
            p.bytes = a + b;
        });
        return p;
    }();
    return built;
}

struct hs_call {
    const std::string *text;
    std::vector<uint32_t> *ids;
};

// A word occurrence counts only between non-word bytes.
int on_hs_word(unsigned int id, unsigned long long, unsigned long long to, unsigned int, void *context)
{
    const hs_call *call = static_cast<const hs_call *>(context);
    const std::string &text = *call->text;
    const size_t end = static_cast<size_t>(to);
    const size_t start = end - qv_bench::tx_bench_words()[id].size();
    if ((start == 0 || !qv_bench::is_tx_word_byte(static_cast<unsigned char>(text[start - 1])))
        && (end == text.size() || !qv_bench::is_tx_word_byte(static_cast<unsigned char>(text[end]))))
        call->ids->push_back(id);
    return 0;
}

int on_hs_expression(unsigned int id, unsigned long long, unsigned long long, unsigned int, void *context)
{
    static_cast<const hs_call *>(context)->ids->push_back(id);
    return 0;
}

void match_hs_words(std::vector<uint32_t> &ids, const std::string &text, const hs_patterns &p, hs_scratch_t *scratch)
{
    hs_call call{&text, &ids};
    hs_scan(p.words, text.data(), static_cast<unsigned>(text.size()), 0, scratch, on_hs_word, &call);
}

void match_hs_expressions(std::vector<uint32_t> &ids, const std::string &text, const hs_patterns &p,
                          hs_scratch_t *scratch)
{
    hs_call call{&text, &ids};
    hs_scan(p.expressions, text.data(), static_cast<unsigned>(text.size()), 0, scratch, on_hs_expression, &call);
}

void match_hs(std::vector<uint32_t> &ids, const std::string &text, const hs_patterns &p, hs_scratch_t *scratch)
{
    match_hs_words(ids, text, p, scratch);
    match_hs_expressions(ids, text, p, scratch);
}

hs_scratch_t *hs_scratch_for(const hs_patterns &p)
{
    hs_scratch_t *scratch = nullptr;
    if (hs_alloc_scratch(p.words, &scratch) != HS_SUCCESS || hs_alloc_scratch(p.expressions, &scratch) != HS_SUCCESS)
        return nullptr;
    return scratch;
}

// ---------------------------------------------------------------------------------------
// Agreement: the distinct patterns of each document, engine by engine.

template <typename T> std::vector<uint32_t> distinct(const std::vector<T> &ids)
{
    std::vector<uint32_t> out(ids.begin(), ids.end());
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// What two engines' sets of one document differ in (a few patterns of each side), or an
// empty text.
std::string first_difference(size_t doc, const char *a_name, const std::vector<uint32_t> &a, const char *b_name,
                             const std::vector<uint32_t> &b)
{
    std::vector<uint32_t> only_a, only_b;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(only_a));
    std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(only_b));
    if (only_a.empty() && only_b.empty())
        return "";
    auto some = [](const std::vector<uint32_t> &ids) {
        std::string out;
        for (size_t k = 0; k < ids.size() && k < 4; k++)
            out += " " + pattern_text(ids[k]);
        return ids.size() > 4 ? out + " ..." : out;
    };
    return "document " + std::to_string(doc) + ": " + std::to_string(only_a.size()) + " patterns found by " + a_name +
           " only" + some(only_a) + "; " + std::to_string(only_b.size()) + " by " + b_name + " only" + some(only_b);
}

struct agreement {
    std::string error;         // empty when all three agree on every document
    double patterns_per_doc = 0;
    uint32_t expressions_seen = 0;   // expressions that match somewhere: the check has teeth
};

const agreement &check_agreement()
{
    static const agreement result = [] {
        agreement r;
        const our_patterns &o = ours();
        const call_patterns &call = call_side();
        const re2_patterns &re = re2_side();
        const hs_patterns &hs = hs_side();
        fprintf(stderr, "Built in %.0f ms (ours), %.0f ms (RE2::Set), %.0f ms (Hyperscan)\n", o.cost.ms, re.cost.ms,
                hs.cost.ms);
        for (const std::string *e : {&o.error, &call.error, &re.error, &hs.error})
            if (!e->empty()) {
                r.error = *e;
                return r;
            }
        our_scratch scratch(o.tokenizer);
        call_scratch call_engine;
        hs_scratch_t *hs_scratch = hs_scratch_for(hs);
        std::vector<uint32_t> ours_ids, call_ids, hs_ids;
        std::vector<int> re2_ids;
        size_t total = 0;
        std::vector<bool> seen(qv_bench::tx_bench_expressions().size(), false);
        for (size_t d = 0; d < documents().size() && r.error.empty(); d++) {
            const std::string &text = documents()[d];
            ours_ids.clear();
            call_ids.clear();
            hs_ids.clear();
            match_ours_direct(ours_ids, text.c_str(), o, scratch);
            match_ours_call(call_ids, text.c_str(), call, call_engine);
            if (!match_re2(re2_ids, text, re)) {
                r.error = "RE2::Set gave up on document " + std::to_string(d);
                break;
            }
            match_hs(hs_ids, text, hs, hs_scratch);
            const std::vector<uint32_t> a = distinct(call_ids), b = distinct(re2_ids), c = distinct(hs_ids);
            r.error = first_difference(d, "the matching call", a, "RE2::Set", b);
            if (r.error.empty())
                r.error = first_difference(d, "the matching call", a, "Hyperscan", c);
            if (r.error.empty())
                r.error = first_difference(d, "the matching call", a, "the direct calls", distinct(ours_ids));
            total += a.size();
            for (uint32_t id : a)
                if (id >= word_count())
                    seen[id - word_count()] = true;
        }
        r.expressions_seen = static_cast<uint32_t>(std::count(seen.begin(), seen.end(), true));
        for (size_t i = 0; i < seen.size(); i++)
            if (!seen[i] && r.error.empty())
                fprintf(stderr, "No document matches %s\n", qv_bench::tx_bench_expressions()[i].c_str());
        hs_free_scratch(hs_scratch);
        r.patterns_per_doc = static_cast<double>(total) / static_cast<double>(documents().size());
        return r;
    }();
    return result;
}

bool agreed(benchmark::State &state)
{
    const agreement &a = check_agreement();
    if (!a.error.empty()) {
        state.SkipWithError(a.error.c_str());
        return false;
    }
    state.counters["patterns_per_doc"] = a.patterns_per_doc;
    state.counters["expressions_seen"] = a.expressions_seen;
    return true;
}

// ---------------------------------------------------------------------------------------
// The timed loops: one document per iteration, in turn; match(document) finds its patterns.
// One untimed pass over every document first: RE2 builds its DFA states lazily, and every
// engine's scratch grows to the documents' size.

template <typename Match> void run_documents(benchmark::State &state, Match match)
{
    const std::vector<std::string> &docs = documents();
    for (const std::string &doc : docs)
        match(doc);
    uint64_t bytes = 0;
    size_t d = 0;
    for (auto _ : state) {
        match(docs[d]);
        bytes += docs[d].size();
        if (++d == docs.size())
            d = 0;
    }
    set_throughput(state, bytes);
}

// Warm calls: one pass over every document to warm the scratch, then a second pass counting
// the library's allocations (through its allocator hooks) and those of C++ code; their sum per
// call as allocs_per_call.
template <typename Match> void count_warm_allocations(benchmark::State &state, Match match)
{
    const std::vector<std::string> &docs = documents();
    for (const std::string &doc : docs)
        match(doc);
    qv_bench::start_counting_allocations();
    qv_bench::allocations = 0;
    qv_bench::counting = true;
    for (const std::string &doc : docs)
        match(doc);
    qv_bench::counting = false;
    const double library = static_cast<double>(qv_bench::counted_allocations);
    reset_extern_malloc();
    state.counters["allocs_per_call"] =
        (library + static_cast<double>(qv_bench::allocations.load())) / static_cast<double>(docs.size());
}

void BM_TxMatchCall(benchmark::State &state)
{
    if (!agreed(state))
        return;
    const call_patterns &p = call_side();
    call_scratch scratch;
    std::vector<uint32_t> ids;
    ids.reserve(1 << 12);
    auto match = [&](const std::string &doc) {
        ids.clear();
        match_ours_call(ids, doc.c_str(), p, scratch);
        benchmark::DoNotOptimize(ids.data());
    };
    run_documents(state, match);
    set_build_counters(state, p.cost);
    count_warm_allocations(state, match);
}
BENCHMARK(BM_TxMatchCall)->Unit(benchmark::kMicrosecond);

// The direct calls whole (with build figures and allocations) and their two halves apart:
// where a call's time goes.
template <void (*Match)(std::vector<uint32_t> &, const char *, const our_patterns &, our_scratch &)>
void BM_TxDirect(benchmark::State &state)
{
    if (!agreed(state))
        return;
    const our_patterns &p = ours();
    our_scratch scratch(p.tokenizer);
    std::vector<uint32_t> ids;
    ids.reserve(1 << 12);
    auto match = [&](const std::string &doc) {
        ids.clear();
        Match(ids, doc.c_str(), p, scratch);
        benchmark::DoNotOptimize(ids.data());
    };
    run_documents(state, match);
    if (Match != match_ours_direct)
        return;
    set_build_counters(state, p.cost);
    // What the compiled words take as a memory image (the expressions' automaton kind has none).
    state.counters["words_image_MB"] = static_cast<double>(mem_classifier(p.words)) / (1024.0 * 1024.0);
    count_warm_allocations(state, match);
}
BENCHMARK(BM_TxDirect<match_ours_direct>)->Name("BM_TxDirectCalls")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TxDirect<match_words_direct>)->Name("BM_TxDirectWords")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TxDirect<match_expressions_direct>)->Name("BM_TxDirectExpressions")->Unit(benchmark::kMicrosecond);

// RE2::Set over the words and expressions (0), the words alone (1) or the expressions alone (2).
template <int Which> void BM_Re2(benchmark::State &state)
{
    if (!agreed(state))
        return;
    const re2_patterns &p = Which == 0 ? re2_side() : re2_half(Which == 1);
    if (p.set == nullptr) {
        state.SkipWithError(p.error.c_str());
        return;
    }
    std::vector<int> ids;
    ids.reserve(1 << 12);
    run_documents(state, [&](const std::string &doc) { benchmark::DoNotOptimize(match_re2(ids, doc, p)); });
    if (Which == 0)
        set_build_counters(state, p.cost);
}
BENCHMARK(BM_Re2<0>)->Name("BM_Re2Set")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Re2<1>)->Name("BM_Re2SetWords")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Re2<2>)->Name("BM_Re2SetExpressions")->Unit(benchmark::kMicrosecond);

template <void (*Match)(std::vector<uint32_t> &, const std::string &, const hs_patterns &, hs_scratch_t *)>
void BM_HyperscanScan(benchmark::State &state)
{
    if (!agreed(state))
        return;
    const hs_patterns &p = hs_side();
    hs_scratch_t *scratch = hs_scratch_for(p);
    std::vector<uint32_t> ids;
    ids.reserve(1 << 12);
    run_documents(state, [&](const std::string &doc) {
        ids.clear();
        Match(ids, doc, p, scratch);
        benchmark::DoNotOptimize(ids.data());
    });
    hs_free_scratch(scratch);
    if (Match != match_hs)
        return;
    set_build_counters(state, p.cost);
    state.counters["database_MB"] = static_cast<double>(p.bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_HyperscanScan<match_hs>)->Name("BM_Hyperscan")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HyperscanScan<match_hs_words>)->Name("BM_HyperscanWords")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HyperscanScan<match_hs_expressions>)->Name("BM_HyperscanExpressions")->Unit(benchmark::kMicrosecond);

}   // namespace

int main(int argc, char **argv)
{
    return qv_bench::run_with_ratios(argc, argv, "Peer time per document / ours (above 1: ours is faster):",
                                     {{"matching call / RE2::Set", "BM_TxMatchCall", "BM_Re2Set"},
                                      {"matching call / Hyperscan", "BM_TxMatchCall", "BM_Hyperscan"},
                                      {"direct calls / RE2::Set", "BM_TxDirectCalls", "BM_Re2Set"},
                                      {"direct calls / Hyperscan", "BM_TxDirectCalls", "BM_Hyperscan"},
                                      {"words alone, direct calls / RE2::Set", "BM_TxDirectWords", "BM_Re2SetWords"},
                                      {"words alone, direct calls / Hyperscan", "BM_TxDirectWords", "BM_HyperscanWords"},
                                      {"expressions alone, direct calls / RE2::Set", "BM_TxDirectExpressions",
                                       "BM_Re2SetExpressions"},
                                      {"expressions alone, direct calls / Hyperscan", "BM_TxDirectExpressions",
                                       "BM_HyperscanExpressions"}});
}
