// Documents categorised a second over a categoriser of 10^3 to 10^4 synthetic categories
// (AND or OR of two or three Debian words, each rule one category with weights and a
// cut-off), beside match_mcatrules_2 alone on the same rule set: the difference is the cost
// of the categoriser layer (rows, names, metadata, weighting and the sort). Before timing,
// each document's categories are checked to be exactly the rules the rule-set matcher found.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "counting_alloc.h"
#include "counting_new.h"
#include "mcat_bench_matcher.h"
#include "qvmemd/mem.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/static_d_strings.h"
#include "qvtcat/mcatobj/mcatobj.h"
#include "qvtcat/mcatobj/mcatobj_context.h"
#include "qvtcat/mcatobj/mcatobj_engine.h"
#include "qvtcat/mcatobj/mcatobj_match.h"
#include "qvtcat/mcatobj/mcatobj_result.h"
#include "qvtcat/mcatrules/mcat_context.h"
#include "qvtcat/mcatrules/mcat_engine.h"
#include "qvtcat/mcatrules/mcat_fields.h"
#include "qvtcat/mcatrules/mcat_match.h"
#include "qvtcat/mcatrules/mcat_result.h"
#include "qvtcat/tests/mcat_test_rule_lines.h"
#include "zade/hash_string.h"
#include "zade/static_hash_string.h"

namespace {

constexpr int32_t ID_BASE = 500000;   // external id of category i: ID_BASE + i
constexpr size_t NB_DOCUMENTS = 200;
constexpr size_t WORDS_PER_DOCUMENT = 600;

const std::vector<std::string> &vocabulary()
{
    static const std::vector<std::string> words = qv_bench::sampled_lower_words(4000);
    return words;
}

const std::vector<std::string> &documents()
{
    // The generator has a fixed seed, so each run of the program draws the same word positions,
    // and both benchmarks read the same documents.
    static const std::vector<std::string> docs = [] {
        const std::vector<std::string> &words = vocabulary();
        std::mt19937 random(90);
        std::vector<std::string> out(NB_DOCUMENTS);
        for (std::string &d : out)
            for (size_t i = 0; i < WORDS_PER_DOCUMENT; i++)
                d += words[random() % words.size()] + (i % 13 == 12 ? ". " : " ");
        return out;
    }();
    return docs;
}

// Copies the values into a zeroed block from qv_alloc0 with one element to spare. The table thus
// ends in a zero element, and an empty vector still asks for a block of non-zero size.
template <class T>
T *table_of(const std::vector<T> &values)
{
    auto *p = static_cast<T *>(qv_alloc0((values.size() + 1) * sizeof(T)));
    std::copy(values.begin(), values.end(), p);
    return p;
}

df_tab *floats_of(const std::vector<float> &values)
{
    df_tab *t = init_df_tab(static_cast<uint32_t>(values.size() + 1));
    for (size_t i = 0; i < values.size(); i++)
        set_at_df_tab(t, static_cast<uint32_t>(i), values[i]);
    return t;
}

// The rule set of n rules with its term matcher, and the categoriser over it: category i is
// rule i, named after its first word, with a description, weights and a cut-off.
struct built_categoriser {
    // Both pointers start as null because the constructor can return early with error set, and the
    // destructor still runs then.
    test_rule_lines *lines = nullptr;
    mcatobj *obj = nullptr;
    std::string error;

    explicit built_categoriser(size_t n)
    {
        const std::vector<std::string> &w = vocabulary();
        // Seeded with n, so both benchmarks, and each repeated call for one size, get the same
        // rules.
        std::mt19937 random(static_cast<unsigned>(n));
        std::vector<std::vector<size_t>> words(n);
        std::vector<std::string> texts;
        for (size_t i = 0; i < n; i++) {
            // The rules cycle through three shapes: i = 0 is an AND of two words, i = 1 an OR of
            // two, i = 2 an AND of three. The draws are independent, so a rule may hold the same
            // word twice.
            const size_t terms = i % 3 == 2 ? 3 : 2;
            for (size_t k = 0; k < terms; k++)
                words[i].push_back(random() % w.size());
            std::string line = i % 3 == 1 ? "(OR" : "(AND";
            for (size_t k : words[i])
                line += ",\"" + w[k] + "\"";
            texts.push_back(line + ")");
        }
        lines = new test_rule_lines(texts);
        if (!lines->error.empty()) {
            error = lines->error;
            return;
        }
        // One line per operand, with the word and the term id the parser gave to operand k of rule
        // i. A word used by several rules is listed once for each use.
        std::string entries;
        for (size_t i = 0; i < n; i++)
            for (size_t k = 0; k < words[i].size(); k++)
                entries += w[words[i][k]] + "," +
                           std::to_string(lines->term(static_cast<uint32_t>(i), static_cast<uint32_t>(k))) + "\n";
        mcatrules *r = lines->rules;
        // On failure the rule set still belongs to lines, whose deletion in the destructor deals
        // with it.
        if (!qv_bench::attach_text_bench_mcat_matcher(r, entries)) {
            error = "matcher build failed";
            return;
        }

        obj = init_mcatobj();
        obj->nb_categories = static_cast<uint32_t>(n);
        obj->nb_rules = static_cast<uint32_t>(n);
        std::vector<int32_t> ids(n);
        std::vector<uint32_t> offsets(n), identity(n);
        std::vector<float> bias(n), factor(n), cutoffs(n);
        std::string names;
        hash_string *index = init_hash_string(static_cast<uint32_t>(2 * n), 0);
        d_strings *descriptions = init_d_strings(static_cast<uint32_t>(n));
        for (size_t i = 0; i < n; i++) {
            ids[i] = ID_BASE + static_cast<int32_t>(i);
            identity[i] = static_cast<uint32_t>(i);
            offsets[i] = static_cast<uint32_t>(names.size());
            // The index makes the name unique even when two rules start with the same word, and so
            // gives the hash index distinct keys.
            const std::string name = w[words[i][0]] + "_" + std::to_string(i);
            names += name;
            names.push_back('\0');
            add_elt_hash_string(index, name.c_str(), static_cast<uint32_t>(i));
            set_at_d_strings(descriptions, static_cast<uint32_t>(i), ("Category " + name).c_str());
            // The three values cycle with different periods: i = 9 gets a bias of 0.2, a factor of
            // 2.0 and a cut-off of 0.5. They must not make a category drop out, since
            // same_rules_found() demands each rule the matcher found.
            bias[i] = static_cast<float>(i % 7) * 0.1f;
            factor[i] = 1.0f + static_cast<float>(i % 5) * 0.25f;
            cutoffs[i] = i % 4 == 0 ? 0.0f : 0.5f;
        }
        obj->category_ids = table_of(ids);
        obj->name_offsets = table_of(offsets);
        obj->names_length = static_cast<uint32_t>(names.size());
        obj->names = static_cast<char *>(qv_alloc0(names.size() + 1));
        memcpy(obj->names, names.data(), names.size());
        obj->name_index = hash_string_to_static_hash_string(index);
        obj->name_index->count++;
        rm_hash_string(index, 0);
        obj->description = d_strings_to_static_d_strings(static_cast<uint32_t>(n), descriptions);
        obj->description->count++;
        rm_d_strings(descriptions, 0);
        // Rule i maps to category i, which lets same_rules_found() compare rule numbers with
        // category numbers directly.
        obj->rule_to_category = table_of(identity);
        obj->has_weights = 1;
        obj->bias_factor = 1.0f;
        obj->category_bias = floats_of(bias);
        obj->relevancy_factor = floats_of(factor);
        obj->has_cutoffs = 1;
        obj->default_cutoff = 0.25f;
        obj->category_cutoff = floats_of(cutoffs);
        // The categoriser holds the rule set from here on.
        obj->rules = lines->rules;
        // lines gets an empty set in exchange, so that the destructor, which releases both obj and
        // lines, does not reach the same rule set twice.
        lines->rules = init_mcatrules();
    }
    ~built_categoriser()
    {
        rm_mcatobj(obj, 0);
        delete lines;
    }
    // A copy would hold the same two pointers, and both destructors would release them.
    built_categoriser(const built_categoriser &) = delete;
    built_categoriser &operator=(const built_categoriser &) = delete;
};

// The context, engine, input and result that one run creates once and reuses for every document,
// so creating them is not part of the timing.
struct records {
    mcatobj_context *context = init_mcatobj_context();
    mcatobj_engine *engine = init_mcatobj_engine();
    mcatobj_input *input = init_mcatobj_input();
    mcatobj_result *result = init_mcatobj_result();
    records()
    {
        set_compute_weight_mcatobj_context(context, 4);
        set_type_mcatobj_input(input, "txt");
    }
    ~records()
    {
        rm_mcatobj_result(result, 0);
        rm_mcatobj_input(input, 0);
        rm_mcatobj_engine(engine, 0);
        rm_mcatobj_context(context, 0);
    }
    int categorise(const mcatobj *obj, const std::string &text)
    {
        set_string_mcatobj_input(input, text.c_str());
        return match_mcatobj(result, input, obj, context, engine);
    }
    // Runs only the rule matcher, on the rule-set records inside the categoriser's own. Both ways
    // thus read the same input and write to the same result, and a call to either replaces what
    // the other left.
    int rules_only(const mcatobj *obj, const std::string &text)
    {
        set_string_mcatobj_input(input, text.c_str());
        return match_mcatrules_2(get_mcat_result_mcatobj_result(result), get_mcat_input_mcatobj_input(input),
                                 obj->rules, get_mcat_context_mcatobj_context(context),
                                 get_mcat_engine_mcatobj_engine(engine), obj->case_mapping, 0,
                                 obj->punctuation_mapping, obj->term_normalization);
    }
};

// 1 when every document's categories are the rules the rule-set matcher found, and some
// were found: documents that match nothing would compare equal and check nothing.
bool same_rules_found(const mcatobj *obj, records &r, uint64_t *found)
{
    for (const std::string &d : documents()) {
        r.rules_only(obj, d);
        std::vector<int32_t> rules;
        // The rule numbers are copied out now, because the categorise() call below reuses the same
        // result.
        for (int32_t h = 0; h < get_nb_rules_mcatobj_result(r.result); h++)
            rules.push_back(get_internal_id_mcatobj_result(r.result, h));
        r.categorise(obj, d);
        std::vector<int32_t> categories;
        // Taking off the base turns the external id back into the rule number: 500042 becomes 42.
        for (int32_t i = 0; i < get_nb_rows_mcatobj_result(r.result); i++)
            categories.push_back(get_external_catid_mcatobj_result(i, r.result) - ID_BASE);
        // The two lists may come in different orders, so both are sorted before comparing. A
        // number reported twice on one side only still makes them differ.
        std::sort(rules.begin(), rules.end());
        std::sort(categories.begin(), categories.end());
        if (rules != categories)
            return false;
        *found += categories.size();
    }
    return *found != 0;
}

void run(benchmark::State &state, bool categorise)
{
    init_mcat();
    // The benchmark library may call this function several times for one size while it settles the
    // number of iterations, and each call builds the categoriser again, outside the timed loop.
    const built_categoriser built(static_cast<size_t>(state.range(0)));
    if (!built.error.empty()) {
        state.SkipWithError(built.error.c_str());
        return;
    }
    records r;
    uint64_t found = 0;
    // Besides checking, this runs every document through both matchers with the same records, so
    // the allocation counts below describe records that have already been used.
    if (!same_rules_found(built.obj, r, &found)) {
        state.SkipWithError("the categories differ from the rules found, or none were found");
        return;
    }
    const std::vector<std::string> &docs = documents();
    size_t next = 0, bytes = 0;
    qv_bench::start_counting_allocations();
    // The count is cleared before counting is switched on, as late as possible, so that the
    // allocations of the set-up stay out.
    qv_bench::allocations = 0;
    qv_bench::counting = true;
    for (auto _ : state) {
        const std::string &d = docs[next];
        // Goes through the documents in turn and starts again after the last: 198, 199, 0.
        next = next + 1 == docs.size() ? 0 : next + 1;
        // The documents differ in length, so the bytes are summed as they are used and not
        // computed from the number of iterations.
        bytes += d.size();
        benchmark::DoNotOptimize(categorise ? r.categorise(built.obj, d) : r.rules_only(built.obj, d));
    }
    // Switched off before the counters are filled in, since adding them allocates too and would be
    // counted.
    qv_bench::counting = false;
    qv_bench::stop_counting_allocations(state, "lib_allocs_per_doc");
    state.counters["new_per_doc"] =
        static_cast<double>(qv_bench::allocations.load()) / static_cast<double>(state.iterations());
    state.counters["docs_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // found comes from the check before the loop, one pass over all documents, so it does not
    // depend on the number of iterations and is the same for both benchmarks.
    state.counters["categories_per_doc"] = static_cast<double>(found) / static_cast<double>(docs.size());
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

// Both benchmarks share run(), so they differ only in the call made for each document, and their
// difference is the cost of the layer above the rule matcher.
void BM_match_mcatobj(benchmark::State &state) { run(state, true); }
void BM_match_mcatrules_2_same_rules(benchmark::State &state) { run(state, false); }

BENCHMARK(BM_match_mcatobj)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_match_mcatrules_2_same_rules)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
