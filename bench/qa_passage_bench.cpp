// Passage patterns and Boolean conjunctions over QA postings: passages per second of the
// pattern walk, and conjunctions of two words over a QA passage index beside a Xapian AND
// query over the same documents (both must give the same documents).
#include <benchmark/benchmark.h>
#include <xapian.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_support.h"
#include "qvcl/qvcl_kinds.h"
#include "qvidx/qv_index/qvidx_kinds.h"
#include "qvidx/index_qa/index_qa.h"
#include "qvidx/tests/index_qa_sample.h"
#include "qvqa/cont_result.h"
#include "qvqa/hpattern_apply.h"
#include "qvqa/hquery.h"
#include "qvqa/hquery_compile.h"
#include "qvqa/hquery_match.h"
#include "qvqa/htext.h"
#include "qvqa/qa_result.h"
#include "qvqa/tis_state.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "zade/zade_kinds.h"

namespace {

// Together these give 3000 * 4 = 12000 passages of 20 words. The pattern benchmarks pass kLength
// as the length of every context and recover document and context numbers from kContexts, so each
// document must hold exactly that many contexts of that size.
constexpr uint32_t kWords = 200, kDocs = 3000, kContexts = 4, kLength = 20;
// Both are positions in the word list as well as the numbers in the names "w3" and "w7", since
// word_map maps each word to itself. Being small, they are frequent under the skew used below.
constexpr int32_t kA = 3, kB = 7;

// One random collection feeds the QA sample, the Xapian database and the expected answer, so all
// three describe the same documents. If the scratch directory, the writing or the loading fails,
// qa stays null and the benchmarks that need it report an error.
struct Fixture {
    index_qa_sample::sample s;
    std::string prefix;
    index_qa *qa = nullptr;
    Xapian::WritableDatabase xapian{std::string(), Xapian::DB_BACKEND_INMEMORY};
    // Filled in ascending document order; both conjunction checks compare whole vectors, so order
    // counts as well as content.
    std::vector<int32_t> expected;   // documents holding both words
    std::string dir;

    Fixture()
    {
        register_zade_kinds();
        register_qvtkzo_kinds();
        register_qvcl_kinds();
        register_qvidx_kinds();
        // The fixed seed gives the same collection on every run.
        std::minstd_rand rng(7);
        for (uint32_t w = 0; w < kWords; ++w) {
            s.words.push_back("w" + std::to_string(w));
            s.word_map.push_back(w);
        }
        for (uint32_t d = 0; d < kDocs; ++d) {
            index_qa_sample::document doc{"doc" + std::to_string(d), {}};
            Xapian::Document xd;
            bool a = false, b = false;
            for (uint32_t c = 0; c < kContexts; ++c) {
                std::vector<uint32_t> words;
                for (uint32_t k = 0; k < kLength; ++k) {
                    // The product of two draws favours small numbers: 20 and 30 give 600 / 200 =
                    // 3, which is kA. The largest result is 199 * 199 / 200 = 198, so the word
                    // always stays inside the list.
                    const uint32_t w = (rng() % kWords) * (rng() % kWords) / kWords;   // skewed to small words
                    words.push_back(w);
                    xd.add_term("w" + std::to_string(w));
                    // The flags gather over all contexts of the document, so the two words may
                    // stand in different contexts and the document still counts.
                    a |= w == kA;
                    b |= w == kB;
                }
                doc.contexts.push_back(words);
            }
            s.docs.push_back(doc);
            xapian.add_document(xd);
            if (a && b)
                expected.push_back(static_cast<int32_t>(d));
        }
        s.compute();
        // mkdtemp writes the directory's name over the X's, hence a writable array and not a
        // string literal.
        char pattern[] = "/tmp/qa_passage_bench.XXXXXX";
        if (mkdtemp(pattern) != nullptr) {
            dir = pattern;
            prefix = dir + "/qa";
            if (s.write_files(prefix))
                qa = load_index_qa(prefix.c_str(), 1);
        }
    }
    ~Fixture()
    {
        rm_index_qa(qa);
        // With an error code, remove_all reports a failure there instead of throwing a filesystem
        // error out of the destructor.
        std::error_code ignored;
        if (!dir.empty())
            std::filesystem::remove_all(dir, ignored);
    }
};

Fixture &fixture()
{
    // Built on the first call and shared by all benchmarks, so no timed loop pays for it.
    static Fixture f;
    return f;
}

// Builds a conjunction with one member per word, each a disjunction of a single term, then
// collects documents until the walk stops returning 1. The state is consumed by the walk, so each
// call builds and releases its own, and that cost is part of the timing.
std::vector<int32_t> qa_and(const index_qa *qa)
{
    tis_state_nrmbool *n = init_tis_state_nrmbool();
    for (int32_t w : {kA, kB}) {
        tis_dis_state *d = init_tis_dis_state();
        tis_tstate *t = init_tis_tstate();
        set_term_tis_tstate(t, w);
        add_term_tis_dis_state(d, t);
        add_member_tis_state_nrmbool(n, d);
    }
    std::vector<int32_t> docs;
    while (next_doc_tis_state_nrmbool(n, qa) == 1)
        docs.push_back(n->current_doc);
    rm_tis_state_nrmbool(n, 0);
    return docs;
}

void BM_Ours(benchmark::State &state)
{
    Fixture &f = fixture();
    if (f.qa == nullptr || qa_and(f.qa) != f.expected) {
        state.SkipWithError("the QA conjunction differs from the documents holding both words");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(qa_and(f.qa).size());
    state.SetItemsProcessed(state.iterations());   // conjunctions
}

void BM_Xapian(benchmark::State &state)
{
    Fixture &f = fixture();
    Xapian::Enquire enquire(f.xapian);
    enquire.set_query(Xapian::Query(Xapian::Query::OP_AND, Xapian::Query("w" + std::to_string(kA)),
                                    Xapian::Query("w" + std::to_string(kB))));
    // Boolean weighting gives every match the same zero weight, so the document order set next
    // decides the ranking and the result comes out ascending like expected.
    enquire.set_weighting_scheme(Xapian::BoolWeight());
    enquire.set_docid_order(Xapian::Enquire::ASCENDING);
    {
        std::vector<int32_t> docs;
        // Asking for kDocs results leaves room for every document, so no match is cut off.
        const Xapian::MSet m = enquire.get_mset(0, kDocs);
        // Xapian numbers documents from 1 in the order they were added, so document 0 of the
        // sample is its 1.
        for (auto it = m.begin(); it != m.end(); ++it)
            docs.push_back(static_cast<int32_t>(*it) - 1);
        if (docs != f.expected) {
            state.SkipWithError("Xapian's AND differs from the documents holding both words");
            return;
        }
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(enquire.get_mset(0, kDocs).size());
    state.SetItemsProcessed(state.iterations());
}

// The pattern <w3/1/0> followed by any of ten words captured, compiled over the index's
// alphabet and applied to every context through the passage, the engine's context result
// and the merge into the QA result. Each w3 followed by a small word is one match.
void BM_PatternWalk(benchmark::State &state)
{
    Fixture &f = fixture();
    // The finished text reads <w3/1/0> (<w0/0/1>|<w1/0/1>|...|<w9/0/1>).
    std::string text = "<w" + std::to_string(kA) + "/1/0> (";
    for (uint32_t w = 0; w < 10; ++w)
        text += (w ? "|<w" : "<w") + std::to_string(w) + "/0/1>";
    text += ")";
    hquery *q = init_hquery();
    // The null tests come first because the compile call reads q->pattern and the index's
    // alphabet.
    if (f.qa == nullptr || q == nullptr ||
        compile_hquery_pattern(q->pattern, text.c_str(), get_alph_index_qa(f.qa)) != 1) {
        rm_hquery(q, 0);
        state.SkipWithError("the pattern did not compile");
        return;
    }
    std::vector<std::vector<uint32_t>> ids;
    size_t expected = 0;
    for (const auto &d : f.s.docs)
        for (const auto &c : d.contexts) {
            ids.push_back(c);
            // Pairs are counted within one context only, and overlapping ones count separately: 3
            // 3 5 gives two, 3 3 and 3 5. Writing k + 1 < size avoids the wrap of size() - 1 on an
            // empty context.
            for (size_t k = 0; k + 1 < c.size(); ++k)
                expected += c[k] == static_cast<uint32_t>(kA) && c[k + 1] < 10;
        }
    htext *t = init_htext();
    hquery_match_engine *e = init_hquery_match_engine();
    qa_result *r = init_qa_result();
    // One pass over all passages, used for the check and for the timing alike. The QA result is
    // cleared first so merged answers do not pile up from pass to pass.
    auto one_pass = [&]() {
        size_t matches = 0;
        clear_qa_result(r);
        for (size_t k = 0; k < ids.size(); ++k) {
            flat_text_to_htext(t, ids[k].data(), kLength, nullptr);
            // Undoes the flattening of ids: k = 4097 is document 1024, context 1.
            t->doc = static_cast<int32_t>(k / kContexts);
            t->context = static_cast<int32_t>(k % kContexts);
            apply_hquery_pattern_new2(r, t, q, f.qa, nullptr, e);
            matches += e->context->matches.size();
        }
        return matches;
    };
    // The null tests must stay ahead of one_pass(), which uses all three objects.
    if (t == nullptr || e == nullptr || r == nullptr || one_pass() != expected) {
        state.SkipWithError("the pattern walk's matches differ from the brute-force count");
    } else {
        size_t matches = 0;
        for (auto _ : state)
            matches += one_pass();
        benchmark::DoNotOptimize(matches);
        state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * ids.size()));   // passages
    }
    rm_qa_result(r);
    rm_hquery_match_engine(e);
    rm_htext(t, 0);
    rm_hquery(q, 0);
}

// The walk alone over a hand-made table: every transition, no compile, no merge.
void BM_PatternWalkTable(benchmark::State &state)
{
    Fixture &f = fixture();
    // State 0 goes to state 1 on w3, and state 1 to the final state 2 on any of w0 to w9, the same
    // language as the text pattern above. Only the sample's words are used, so this runs even
    // without a loaded index.
    hpattern p;
    p.final = {0, 0, 1};
    p.transitions.resize(3);
    p.transitions[0].push_back({kA, 1.0f, 0, 1});
    for (uint32_t w = 0; w < 10; ++w)
        p.transitions[1].push_back({w, 0.0f, 1, 2});
    std::vector<std::vector<uint32_t>> ids;
    for (const auto &d : f.s.docs)
        for (const auto &c : d.contexts)
            ids.push_back(c);
    // These arrays are the same for every context and are passed by pointer, so they are made once
    // and must outlive the loop.
    std::vector<uint8_t> ones(kLength, 1), zeros(kLength, 0);
    std::vector<uint32_t> none(kLength, 0);
    cont_result *r = init_cont_result();
    size_t matches = 0;
    for (auto _ : state) {
        for (const auto &c : ids) {
            const hpassage t{kLength, c.data(), ones.data(), zeros.data(), none.data(), c.data()};
            // Cleared for each context, so the size added below counts this context's matches
            // alone.
            clear_cont_result(r);
            apply_hpattern(r, t, p);
            matches += r->matches.size();
        }
    }
    benchmark::DoNotOptimize(matches);
    rm_cont_result(r);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * ids.size()));   // passages
}

}  // namespace

BENCHMARK(BM_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Xapian)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PatternWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PatternWalkTable)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // The two names must match the registered benchmarks. The pattern walks have no peer and so no
    // ratio.
    return qv_bench::run_with_ratios(argc, argv, "Xapian's time over ours (above 1: we are faster)",
                                     {{"AND of two words over QA postings", "BM_Ours", "BM_Xapian"}});
}
