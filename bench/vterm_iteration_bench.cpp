// Iterating AND, OR and phrase query terms over a generated Zipf index: every matching
// document visited once, reported as postings of the query's words per second. Xapian runs
// the same queries over the same documents (in-memory database, Boolean weighting, document
// order) as the peer; the ratio table says how many times slower it is than ours. NOTs
// nested to growing depths are reported as vdocs per second.
#include <benchmark/benchmark.h>

#include <xapian.h>

#include <cstdio>
#include <cstring>
#include <memory>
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
#include "qvix/query/vterm.h"
#include "qvix/query/vterm_bool.h"
#include "qvix/query/vterm_phrase.h"
#include "qvix/query/vterm_word.h"
#include "qvmemd/mem.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_defs.h"

namespace {

// One generated collection is indexed twice, by the code under test and by Xapian, and the same
// queries then run over both. The fixture is built on first use and shared by all the benchmarks,
// with word ranks serving as term numbers on our side and as names such as "w3" on Xapian's. Each
// benchmark sets up its query outside the timed loop, counts the matches, and scales its rate by
// the same number of postings as its peer, so the ratio of rates is a ratio of times. At the end
// main pairs the runs by name for the ratio table.
constexpr uint32_t kDocs = 20000;
constexpr uint32_t kVocabulary = 5000;
constexpr uint32_t kLength = 60;

// One document per virtual document, kLength tokens drawn with weight 1/(rank + 1).
struct Fixture {
    std::vector<std::vector<uint32_t>> docs;
    rux *index = nullptr;
    // Holds the bytes index->toc points to, so it must stay unchanged for as long as the index is
    // in use.
    std::string toc;
    Xapian::WritableDatabase xapian;

    Fixture() : xapian(std::string(), Xapian::DB_BACKEND_INMEMORY)
    {
        std::mt19937 rng(7);
        std::vector<double> weights;
        for (uint32_t r = 0; r < kVocabulary; r++)
            weights.push_back(1.0 / (r + 1));
        // Rank 0 has weight 1, rank 3 weight 1/4 and rank 10 weight 1/11, so low ranks are the
        // common words.
        std::discrete_distribution<uint32_t> zipf(weights.begin(), weights.end());
        docs.resize(kDocs);
        for (auto &d : docs)
            for (uint32_t i = 0; i < kLength; i++)
                d.push_back(zipf(rng));
        build_ours();
        // Documents go in by the same order as ours. Positions start at 1 here and at 0 in our
        // index, which makes no difference to a phrase, where only the distance between words
        // counts.
        for (const auto &d : docs) {
            Xapian::Document document;
            for (uint32_t i = 0; i < d.size(); i++)
                document.add_posting("w" + std::to_string(d[i]), i + 1);
            xapian.add_document(document);
        }
        xapian.commit();
    }
    ~Fixture()
    {
        // The bytes belong to the toc string, so the pointer is cleared before rm_rux gets the
        // index, and the string frees them itself.
        index->toc = nullptr;
        rm_rux(index, 0);
    }

    void build_ours()
    {
        index = init_rux();
        index->alph = init_rux_alph();
        // The returned ids are not kept: the postings and the queries use the rank itself as the
        // term number, so the words are entered in rank order.
        for (uint32_t w = 0; w < kVocabulary; w++) {
            std::string text = "w" + std::to_string(w);
            get_id_rux_alph(index->alph, text.data(), 1, 0, 1, nullptr);
        }
        index->docs = plain_docs_table(kDocs);

        std::vector<std::vector<std::pair<uint32_t, std::vector<uint32_t>>>> postings(kVocabulary);
        for (uint32_t d = 0; d < kDocs; d++)
            for (uint32_t i = 0; i < docs[d].size(); i++) {
                auto &p = postings[docs[d][i]];
                // Documents are visited in ascending order, so looking at the last entry is
                // enough. Word 3 at positions 2 and 9 of document 5 opens an entry for 5 at the
                // first and extends it at the second, giving {5, {2, 9}}.
                if (p.empty() || p.back().first != d)
                    p.push_back({d, {}});
                p.back().second.push_back(i);
            }
        FILE *out = tmpfile();
        rux_toc_writer *w = init_rux_toc_writer(out);
        // Postings are written by ascending term, and within a term by ascending document.
        for (uint32_t t = 0; t < kVocabulary; t++)
            for (const auto &[d, positions] : postings[t]) {
                const std::vector<uint32_t> zeros(positions.size(), 0);
                add_posting_rux_toc_writer(w, t, d, positions.data(), zeros.data(), zeros.data(),
                                           static_cast<uint32_t>(positions.size()), 0);
            }
        // The writer is finished before its tables are read, and they are copied out before it is
        // freed below.
        finish_rux_toc_writer(w, kVocabulary);
        std::vector<uint32_t> last_docs, dfs, skip_starts;
        std::vector<uint64_t> offsets, skips;
        for (uint32_t t = 0; t < kVocabulary; t++) {
            last_docs.push_back(static_cast<uint32_t>(get_at_dl_tab(w->last_docs, t)));
            dfs.push_back(static_cast<uint32_t>(get_at_dl_tab(w->doc_freqs, t)));
            skip_starts.push_back(static_cast<uint32_t>(get_at_dl_tab(w->skip_starts, t)));
            offsets.push_back(get_at_dsz_tab(w->offsets, t));
        }
        for (uint64_t i = 0; i < w->nb_skip_words; i++)
            skips.push_back(get_at_dsz_tab(w->skips, i));
        index->nb_terms = kVocabulary;
        // The index gets heap copies, since the local vectors go away when this method returns.
        index->term_last_doc = heap_copy(last_docs);
        index->term_df = heap_copy(dfs);
        index->term_toc_offset = heap_copy(offsets);
        index->term_first_skip = heap_copy(skip_starts);
        index->skip = heap_copy(skips);
        index->nb_skip = static_cast<uint32_t>(skips.size());
        index->skip_interval = RUX_SKIP_INTERVAL;
        rm_rux_toc_writer(w);
        // Moving to the end flushes what was written and lets ftell give the length; the rewind is
        // then needed to switch the stream from writing to reading.
        fseek(out, 0, SEEK_END);
        toc.resize(static_cast<size_t>(ftell(out)));
        rewind(out);
        if (fread(toc.data(), 1, toc.size(), out) != toc.size())
            toc.clear();
        fclose(out);
        // Set only after the string has its final size, because a later resize could move the
        // bytes.
        index->toc = reinterpret_cast<const unsigned char *>(toc.data());
        index->toc_length = toc.size();
        // Comes last, when the term tables, the skips and the toc are all in place.
        compute_doc_garbage_break_rux(index);
    }

    int64_t postings_of(std::initializer_list<uint32_t> words) const
    {
        int64_t sum = 0;
        for (uint32_t w : words)
            sum += index->term_df[w];
        // Adds document frequencies, not occurrences: a document with a word three times counts
        // once for it, and a document with two of the words counts twice.
        return sum;
    }
};

Fixture &fixture()
{
    // Built on the first call, which each benchmark makes before its timed loop.
    static Fixture f;
    return f;
}

// Word ranks of the queries: a common pair for AND and the phrase, a middling pair for OR.
constexpr uint32_t kA = 3, kB = 10, kC = 40, kD = 90;

enum Shape { kAnd, kOr, kPhrase };

void BM_Ours(benchmark::State &state, Shape shape)
{
    Fixture &f = fixture();
    vterm_set *pool = init_vterm_set();
    rux_engine *engine = init_rux_engine();
    vterm *root = get_new_vterm_vterm_set(pool, nullptr);
    // The same words as in BM_Xapian; a change here must be made there too, or the ratios compare
    // different queries.
    const uint32_t x = shape == kOr ? kC : kA, y = shape == kOr ? kD : kB;
    if (shape == kPhrase) {
        root->kind = VTERM_PHRASE;
        add_word_vterm_phrase(root->phrase, x);
        add_word_vterm_phrase(root->phrase, y);
    } else {
        root->kind = VTERM_BOOL;
        set_operator_vterm_bool(root->op, shape == kAnd ? VTERM_BOOL_OPERATOR_AND : VTERM_BOOL_OPERATOR_OR, 0);
        for (uint32_t w : {x, y}) {
            vterm *child = get_new_vterm_vterm_set(pool, nullptr);
            child->kind = VTERM_WORD;
            set_term_vterm_word(child->word, w);
            add_child_vterm_bool(root->op, child);
        }
    }
    int64_t hits = 0;
    for (auto _ : state) {
        // Repeated for every pass, so that each walk starts afresh from the first document.
        initiate_vterm(root, f.index, engine);
        uint32_t vdoc = 0;
        // d is both the lower bound and the result: after a match in document 7 the increment
        // makes the next search start at 8.
        for (uint32_t d = 0; (d = next_doc_min_vterm(&vdoc, root, f.index, d, 1, engine)) != QV_NONE; d++)
            hits++;
    }
    // Matches per run, shown beside Xapian's: both sides must find the same documents.
    state.counters["matches"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * f.postings_of({x, y}));
    rm_vterm_set(pool, 0);
    rm_rux_engine(engine, 0);
}

void BM_Xapian(benchmark::State &state, Shape shape)
{
    Fixture &f = fixture();
    auto term = [](uint32_t w) { return Xapian::Query("w" + std::to_string(w)); };
    Xapian::Query query;
    if (shape == kAnd)
        query = Xapian::Query(Xapian::Query::OP_AND, term(kA), term(kB));
    else if (shape == kOr)
        query = Xapian::Query(Xapian::Query::OP_OR, term(kC), term(kD));
    else
        query = Xapian::Query(Xapian::Query::OP_PHRASE, term(kA), term(kB));
    Xapian::Enquire enquire(f.xapian);
    enquire.set_query(query);
    // Boolean weighting leaves out the scoring, which our walk does not do either.
    enquire.set_weighting_scheme(Xapian::BoolWeight());
    enquire.set_docid_order(Xapian::Enquire::ASCENDING);
    int64_t hits = 0;
    for (auto _ : state) {
        // Asks for as many matches as there are documents, so no result is cut off.
        Xapian::MSet matches = enquire.get_mset(0, kDocs);
        hits += matches.size();
    }
    state.counters["matches"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
    const int64_t postings = shape == kOr ? f.postings_of({kC, kD}) : f.postings_of({kA, kB});
    state.SetItemsProcessed(state.iterations() * postings);
}

// NOT over NOT over ... a word, walked as BSEARCH walks it: every depth adds one scan of
// the vdocs, so the time per vdoc grows with the depth, not twice per level.
void BM_NestedNot(benchmark::State &state)
{
    Fixture &f = fixture();
    vterm_set *pool = init_vterm_set();
    rux_engine *engine = init_rux_engine();
    vterm *root = get_new_vterm_vterm_set(pool, nullptr);
    root->kind = VTERM_WORD;
    set_term_vterm_word(root->word, kD);
    for (int64_t level = 0; level < state.range(0); level++) {
        vterm *op = get_new_vterm_vterm_set(pool, nullptr);
        op->kind = VTERM_BOOL;
        set_operator_vterm_bool(op->op, VTERM_BOOL_OPERATOR_NOT, 0);
        add_child_vterm_bool(op->op, root);
        // The new NOT becomes the root, so with a depth of 2 the tree is NOT(NOT(word)) and the
        // walk starts at the outer one.
        root = op;
    }
    int64_t hits = 0;
    const match_flags flags{0, 1, 0, 0, 0};
    for (auto _ : state) {
        initiate_vterm(root, f.index, engine);
        match_pos start{}, match{};
        // The search resumes one document past the last match, through start.doc.
        for (uint32_t d; (d = next_min_match_vterm(&match, root, f.index, &start, &flags, 0, engine)) != QV_NONE;
             start.doc = d + 1)
            hits++;
    }
    state.counters["matches"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
    // The rate counts all the vdocs and not just the matches, so the depths can be compared
    // although their matches differ.
    state.SetItemsProcessed(state.iterations() * kDocs);
    rm_vterm_set(pool, 0);
    rm_rux_engine(engine, 0);
}

BENCHMARK(BM_NestedNot)->DenseRange(1, 8)->Unit(benchmark::kMicrosecond);
// The capture name becomes part of the run's name, as in "BM_Ours/and", which main looks up.
BENCHMARK_CAPTURE(BM_Ours, and, kAnd)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Xapian, and, kAnd)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Ours, or, kOr)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Xapian, or, kOr)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Ours, phrase, kPhrase)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Xapian, phrase, kPhrase)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv)
{
    // Each row gives a label, our run and Xapian's run; the names must equal the registered ones.
    return qv_bench::run_with_ratios(argc, argv, "Xapian's time over ours (above 1: we are faster)",
                                     {{"AND of two words", "BM_Ours/and", "BM_Xapian/and"},
                                      {"OR of two words", "BM_Ours/or", "BM_Xapian/or"},
                                      {"phrase of two words", "BM_Ours/phrase", "BM_Xapian/phrase"}});
}
