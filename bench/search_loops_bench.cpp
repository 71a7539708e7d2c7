// The forward search loop over a generated Zipf index: an OR of three words of different
// frequencies, ranked by relevancy into the best 10, reported as postings of the query's
// words per second. The peer is a plain brute-force OR over the same postings already
// decoded into std::vectors (a dense score array, then std::partial_sort of the
// candidates); it reads no posting file and fills no result set, so the ratio favours it.
// Ours runs with room for every document (the exact OR) and with the default capacity of
// 1000, where the frequent words only visit the held candidates.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench_docs_table.h"
#include "bench_support.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/maint/rux_check.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_engine.h"
#include "qvix/serve/rux_engine_make.h"
#include "qvix/index/rux_posting.h"
#include "qvix/query/rux_result.h"
#include "qvix/query/rux_search_loops.h"
#include "qvix/query/rux_search_query.h"
#include "qvix/query/vterm.h"
#include "qvix/query/vterm_word.h"
#include "qvmemd/mem.h"
#include "qvstd/file_cookies.h"

namespace {

// Times the same three-word OR over one generated collection in two ways. A Fixture, built once on
// first use, draws the documents and keeps their postings twice: as plain vectors and encoded in
// the index that BM_Ours searches through the engine. BM_StdOr scores straight from the vectors.
// Both report items as passes times query_postings(), so their rates compare, and main pairs the
// runs by name to print time ratios.
constexpr uint32_t kDocs = 20000;
constexpr uint32_t kVocabulary = 5000;
constexpr uint32_t kLength = 60;
constexpr uint32_t kTop = 10;
// Word ranks of the OR: a frequent, a middling and a rare word.
constexpr uint32_t kWords[] = {2, 30, 400};

struct posting {
    uint32_t doc;
    uint32_t tf;
};

// One document per virtual document, kLength tokens drawn with weight 1/(rank + 1).
struct Fixture {
    // Indexed by word rank. Documents are generated in rising order, so each list is sorted by doc
    // and holds a document at most once.
    std::vector<std::vector<posting>> postings;   // per word
    rux *index = nullptr;
    // Backing bytes for index->toc, which points straight into this string. It must not be changed
    // after build_index and has to outlive the index.
    std::string toc;

    Fixture() : postings(kVocabulary)
    {
        // The fixed seed makes every run with the same standard library draw the same collection.
        std::mt19937 rng(11);
        std::vector<double> weights;
        for (uint32_t r = 0; r < kVocabulary; r++)
            weights.push_back(1.0 / (r + 1));
        // The weights sum to about 9.09, so a token is word 2 with probability (1/3)/9.09, about
        // 3.7%. Over 60 tokens that puts word 2 in roughly 17,900 of the 20,000 documents, word 30
        // in about 3,800 and word 400 in about 330.
        std::discrete_distribution<uint32_t> zipf(weights.begin(), weights.end());
        std::vector<std::vector<std::vector<uint32_t>>> positions(kVocabulary);
        for (uint32_t d = 0; d < kDocs; d++)
            for (uint32_t i = 0; i < kLength; i++) {
                const uint32_t w = zipf(rng);
                // The first occurrence of a word in a document opens a posting and, in step with
                // it, a position list, so positions[w][k] belongs to postings[w][k] and its length
                // equals tf. Word 2 at tokens 4 and 9 of document 7 gives {7, 2} and positions {4,
                // 9}. The empty test must come first, as back() needs an element.
                if (postings[w].empty() || postings[w].back().doc != d) {
                    postings[w].push_back({d, 0});
                    positions[w].emplace_back();
                }
                postings[w].back().tf++;
                positions[w].back().push_back(i);
            }
        build_index(positions);
    }
    ~Fixture()
    {
        // These bytes belong to the toc string, which frees them itself, so the index lets go of
        // them before it is removed.
        index->toc = nullptr;
        rm_rux(index, 0);
    }

    void build_index(const std::vector<std::vector<std::vector<uint32_t>>> &positions)
    {
        index = init_rux();
        index->alph = init_rux_alph();
        // Postings are written, and later queried, under the rank as word id, so the words enter
        // the table in rank order.
        for (uint32_t w = 0; w < kVocabulary; w++) {
            std::string text = "w" + std::to_string(w);
            get_id_rux_alph(index->alph, text.data(), 1, 0, 1, nullptr);
        }
        index->docs = plain_docs_table(kDocs);

        FILE *out = tmpfile();
        rux_toc_writer *w = init_rux_toc_writer(out);
        for (uint32_t t = 0; t < kVocabulary; t++)
            for (size_t k = 0; k < postings[t].size(); k++) {
                const std::vector<uint32_t> &at = positions[t][k];
                const std::vector<uint32_t> zeros(at.size(), 0);
                add_posting_rux_toc_writer(w, t, postings[t][k].doc, at.data(), zeros.data(), zeros.data(),
                                           static_cast<uint32_t>(at.size()), 0);
            }
        // The writer is finished before its tables go to the index and removed only after that.
        // The file is measured and read back once nothing more will be written to it.
        finish_rux_toc_writer(w, kVocabulary);
        set_term_tables_rux_toc_writer(index, w);
        rm_rux_toc_writer(w);
        fseek(out, 0, SEEK_END);
        toc.resize(static_cast<size_t>(ftell(out)));
        rewind(out);
        // A short read leaves an empty toc and a length of 0, not a buffer whose tail was never
        // filled.
        if (fread(toc.data(), 1, toc.size(), out) != toc.size())
            toc.clear();
        p_fclose(out);
        index->toc = reinterpret_cast<const unsigned char *>(toc.data());
        index->toc_length = toc.size();
        compute_doc_garbage_break_rux(index);
    }

    // Counts one per word and document, not one per occurrence: roughly 22,000 for the three
    // words.
    int64_t query_postings() const
    {
        int64_t sum = 0;
        for (uint32_t w : kWords)
            sum += static_cast<int64_t>(postings[w].size());
        return sum;
    }
};

Fixture &fixture()
{
    // Built on the first call, before either benchmark enters its timed loop. Callers take a
    // reference, because a copy would hold the same index pointer and remove it a second time.
    static Fixture f;
    return f;
}

void BM_Ours(benchmark::State &state)
{
    Fixture &f = fixture();
    // The capacity is set outside the engine and the query, so the old value is put back at the
    // end for whatever runs next.
    const int32_t old_size = get_accumulator_size_in_fsearch();
    set_accumulator_size_in_fsearch(static_cast<int32_t>(state.range(0)));
    rux_engine *engine = init_rux_engine();
    rux_search_query *query = init_rux_search_query();
    rux_result *result = init_rux_result();
    query->kind = RUX_QUERY_FSEARCH;
    query->sort = RUX_SORT_REL;
    // The last wanted position is inclusive: 9 asks for ten results, the number checked after the
    // loop.
    query->to = kTop - 1;
    query->nb_types = 1;
    for (uint32_t w : kWords) {
        vterm *v = get_new_vterm_vterm_set(query->vterms, nullptr);
        set_term_vterm_word(v->word, w);
        set_constraints_vterm(v, query->constraints);
        add_or_vterm_rux_search_query(query, v, 0, 1.0F);
    }
    for (auto _ : state) {
        // Query, engine and result are reused, so making them is not timed; emptying the result
        // is.
        clear_rux_result(result);
        do_fsearch_search_query_rux(result, query, f.index, engine);
        benchmark::DoNotOptimize(result->nb_doc_returned);
    }
    if (result->nb_doc_returned != kTop)
        state.SkipWithError("the search did not rank the best documents");
    // All postings of the words count, even when a small capacity lets the search pass over some
    // of them.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * f.query_postings());
    rm_rux_result(result, 0);
    rm_rux_search_query(query, 0);
    rm_rux_engine(engine, 0);
    set_accumulator_size_in_fsearch(old_size);
}

void BM_StdOr(benchmark::State &state)
{
    Fixture &f = fixture();
    std::vector<float> score(kDocs);
    std::vector<uint32_t> candidates;
    for (auto _ : state) {
        std::fill(score.begin(), score.end(), 0.0F);
        candidates.clear();
        for (uint32_t w : kWords) {
            // The + 1 keeps the logarithm above zero even for a word found in all documents, which
            // the zero test below relies on. A word in 4,000 documents gets ln(20001/4000), about
            // 1.61; squared and with tf 2 it adds about 5.18.
            const double idf = std::log((kDocs + 1.0) / static_cast<double>(f.postings[w].size()));
            for (const posting &p : f.postings[w]) {
                // Zero means not yet touched in this pass, so a document becomes a candidate once
                // however many of the words it holds.
                if (score[p.doc] == 0.0F)
                    candidates.push_back(p.doc);
                score[p.doc] += static_cast<float>(idf * idf * p.tf);
            }
        }
        // Keeps the middle iterator inside the range when fewer than ten documents match.
        const size_t k = std::min<size_t>(kTop, candidates.size());
        std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(k), candidates.end(),
                          [&](uint32_t a, uint32_t b) {
                              if (std::fabs(static_cast<double>(score[a]) - score[b]) > 1e-5)
                                  return score[a] > score[b];
                              return a < b;
                          });
        benchmark::DoNotOptimize(candidates.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * f.query_postings());
}

BENCHMARK(BM_Ours)->Arg(0)->Arg(RUX_DEFAULT_ACCUMULATOR_SIZE);
BENCHMARK(BM_StdOr);

}  // namespace

int main(int argc, char **argv)
{
    // The names must equal those the library forms from function and argument, so "BM_Ours/1000"
    // is found only while the default capacity is 1000.
    return qv_bench::run_with_ratios(
        argc, argv, "Time of the std:: brute-force OR / time of the search loop (above 1: the loop is faster):",
        {{"OR of 3 words, every document kept", "BM_Ours/0", "BM_StdOr"},
         {"OR of 3 words, capacity 1000", "BM_Ours/1000", "BM_StdOr"}});
}
