// The search loops against a brute-force evaluation of the weighted OR over generated and
// hand-made corpora: every loop and several sort modes with room for every document, small
// capacities that keep the first (last) documents, full accumulators that only raise scores,
// the hit estimates on constructed postings, the second result set, date mode, proximity,
// the alerts and the errors a search survives.
#include "qvix/query/rux_search_loops.h"
#include "qvix/serve/rux_engine_make.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "qvix/qlang/query_mapping.h"
#include "qvix/index/rux_concept_types.h"
#include "qvix/maint/rux_check.h"
#include "qvix/query/rux_constraints.h"
#include "qvix/index/rux_engine.h"
#include "qvix/query/rux_query_alert.h"
#include "qvix/query/rux_result.h"
#include "qvix/query/rux_search_query.h"
#include "qvix/query/vterm.h"
#include "qvix/query/vterm_word.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"
#include "vterm_brute_force.h"
#include "vterm_fixture.h"

namespace {

using vterm_bf::Corpus;
using vterm_bf::GenIndex;

// Sets the process-wide capacity and restores it at the end.
class CapacityGuard {
  public:
    // The old capacity is read in the initialiser, before the body changes it. The order matters:
    // read later, the destructor would restore the test's value.
    explicit CapacityGuard(int32_t n) : old_(get_accumulator_size_in_fsearch())
    {
        EXPECT_EQ(set_accumulator_size_in_fsearch(n), 1);
    }
    ~CapacityGuard() { set_accumulator_size_in_fsearch(old_); }
    // A copy would restore the capacity a second time, perhaps in the middle of another guard's
    // scope.
    CapacityGuard(const CapacityGuard &) = delete;
    CapacityGuard &operator=(const CapacityGuard &) = delete;

  private:
    int32_t old_;
};

// One returned document as the result gives it: weight in float, and the number of query terms
// that matched it.
struct Ranked {
    uint32_t vdoc;
    float wt;
    uint32_t hits;
};

struct Expected {
    uint32_t hits = 0;
    // Summed in double, so the reference adds less rounding error than the float weights it is
    // compared with.
    double rel = 0;
};

struct QueryTerm {
    std::string word;
    int32_t type = 0;
    int32_t field = -1;   // the only field the term may match in, -1 any
};

// A corpus of virtual documents given as their fields' texts.
Corpus corpus_of(const std::vector<std::vector<std::string>> &vdocs)
{
    // Virtual document numbers follow the outer list, and each text of an inner list becomes a doc
    // of its own with its position as field: {"r a", "a a"} is one virtual document with two docs.
    Corpus corpus;
    for (const auto &fields : vdocs)
        corpus.add_vdoc(fields);
    return corpus;
}

// The word iterator's weight of a doc: idf squared times the occurrences.
float weight_of(const Corpus &c, uint32_t word, uint32_t doc)
{
    // The frequency counts docs, not virtual docs. For {"r a", "a a"}, {"a"}, {"a"} there are 4
    // docs, all with a: idf is ln(5/4) = 0.223, so the doc "a a" weighs 0.0498 * 2 = 0.0996. The
    // word must occur somewhere, or ft is 0 and the division fails; brute_force calls this only
    // for a doc that holds the word.
    uint32_t ft = 0;
    for (uint32_t d = 0; d < c.nb_docs(); d++)
        ft += std::count(c.tokens[d].begin(), c.tokens[d].end(), word) > 0 ? 1 : 0;
    const auto tf = static_cast<double>(std::count(c.tokens[doc].begin(), c.tokens[doc].end(), word));
    const double idf = std::log((c.nb_docs() + 1.0) / ft);
    return static_cast<float>(idf * idf * tf);
}

// What the OR must give: per virtual document in the date range, the terms that match one
// of its docs (in the term's field) and the sum of their weights over those docs.
std::map<uint32_t, Expected> brute_force(const Corpus &c, const std::vector<QueryTerm> &terms,
                                         const std::vector<uint32_t> &dates = {}, uint32_t from = 0,
                                         uint32_t to = vterm_bf::kNone)
{
    std::map<uint32_t, Expected> out;
    for (const QueryTerm &t : terms) {
        const uint32_t word = c.word(t.word);
        std::set<uint32_t> hit;
        // A word the corpus lacks has the number kNone, and its term then adds nothing. An entry
        // in out is created only by a match, so the size of the map is the true number of hits.
        for (uint32_t d = 0; word != vterm_bf::kNone && d < c.nb_docs(); d++) {
            const uint32_t v = c.vdoc_of_doc[d];
            // Without dates every document counts as dated 20200101, which lies inside the default
            // range.
            const uint32_t date = dates.empty() ? 20200101 : dates[v];
            if (date < from || date > to)
                continue;
            if (t.field >= 0 && c.field_of_doc[d] != static_cast<uint32_t>(t.field))
                continue;
            if (std::count(c.tokens[d].begin(), c.tokens[d].end(), word) == 0)
                continue;
            out[v].rel += weight_of(c, word, d);
            // Weights are added per doc but hits per term: the set keeps a term that matches two
            // docs of one virtual document from counting twice.
            hit.insert(v);
        }
        for (uint32_t v : hit)
            out[v].hits++;
    }
    return out;
}

// One FSEARCH over a generated index: terms are set by word number, so no router is needed.
class Search {
  public:
    explicit Search(const GenIndex &index) : index_(index)
    {
        engine_ = init_rux_engine();
        query_ = init_rux_search_query();
        result_ = init_rux_result();
        query_->kind = RUX_QUERY_FSEARCH;
        // Far more than the few hundred documents of any corpus here, so the number returned is
        // limited by the accumulator and not by the requested range.
        query_->to = 100000;
        query_->sort = RUX_SORT_REL;
    }
    ~Search()
    {
        rm_rux_result(result_, 0);
        rm_rux_search_query(query_, 0);
        rm_rux_engine(engine_, 0);
    }
    Search(const Search &) = delete;
    Search &operator=(const Search &) = delete;

    // Before the terms: each term copies the constraints when it is added.
    void dates(uint32_t from, uint32_t to)
    {
        query_->constraints->from_date = from;
        query_->constraints->to_date = to;
    }
    void add(const QueryTerm &t)
    {
        // The term is created inside the query's own set, so it is released with the query and
        // must not be removed separately.
        vterm *v = get_new_vterm_vterm_set(query_->vterms, nullptr);
        // A failed ASSERT leaves only this method; the test itself goes on, with the term not
        // added.
        ASSERT_NE(v, nullptr);
        set_term_vterm_word(v->word, index_.corpus().word(t.word));
        // The query's constraints are copied into the term first, and the term's own field limit
        // is then put on top of them.
        ASSERT_EQ(set_constraints_vterm(v, query_->constraints), 1);
        if (t.field >= 0) {
            ASSERT_EQ(set_field_constraint_vterm(v, static_cast<uint32_t>(t.field)), 1);
        }
        ASSERT_EQ(add_or_vterm_rux_search_query(query_, v, t.type, 1.0F), 1);
        // Type numbers start at 0, so the count is the highest type plus one: terms of types 0, 1
        // and 2 give 3. The maximum makes the order of the calls irrelevant.
        query_->nb_types = std::max<uint32_t>(query_->nb_types, static_cast<uint32_t>(t.type) + 1);
    }
    void add_all(const std::vector<QueryTerm> &terms)
    {
        for (const QueryTerm &t : terms)
            add(t);
    }
    int run()
    {
        // Only the result is cleared. Query and engine keep their state from run to run, which the
        // tests that call run() repeatedly depend on.
        clear_rux_result(result_);
        return do_search_query_rux(result_, query_, index_.get(), engine_);
    }

    rux_search_query *query() const { return query_; }
    rux_result *result() const { return result_; }
    rux_engine *engine() const { return engine_; }

  private:
    // Held by reference, so the index has to be declared before the Search and outlive it.
    const GenIndex &index_;
    rux_engine *engine_;
    rux_search_query *query_;
    rux_result *result_;
};

std::vector<Ranked> ranks_of(const rux_result *result)
{
    // Lists the documents in rank order, up to the number actually returned. That number differs
    // from get_nb_doc_rux_result, which may be an estimate well above it.
    std::vector<Ranked> out;
    for (uint32_t i = 0; i < get_nb_doc_returned_rux_result(result); i++)
        out.push_back({static_cast<uint32_t>(get_at_dl_tab(result->doc_id, i)), get_wt_rux_result(result, i),
                       get_word_count_rux_result(result, i)});
    return out;
}

std::set<uint32_t> vdocs_of(const rux_result *result)
{
    // The set drops the ranking and would hide a document returned twice, so tests that care about
    // either use ranks_of.
    std::set<uint32_t> out;
    for (const Ranked &r : ranks_of(result))
        out.insert(r.vdoc);
    return out;
}

// Every returned document carries the brute force's hits and relevancy.
void expect_scores(const std::vector<Ranked> &ranks, const std::map<uint32_t, Expected> &want)
{
    // Checks only the documents that were returned. A document wrongly left out goes unnoticed
    // here, so callers compare the size or the set of documents as well.
    for (const Ranked &r : ranks) {
        SCOPED_TRACE(r.vdoc);
        const auto at = want.find(r.vdoc);
        ASSERT_NE(at, want.end());
        EXPECT_EQ(r.hits, at->second.hits);
        // The tolerance is absolute up to a score of 1 and relative above it: a score of 50 may be
        // off by 0.005.
        EXPECT_NEAR(r.wt, at->second.rel, 1e-4 * std::max(1.0, at->second.rel));
    }
}

bool close(float a, float b)
{
    // Two weights this near may come out in either order through float rounding, so order_of
    // treats them as tied.
    return std::fabs(static_cast<double>(a) - b) <= 1e-5;
}

// -1 when a ranks first under the sort mode, 1 when b does, 0 on a tie (every document of
// the generated index has the same date).
int order_of(int32_t sort, const Ranked &a, const Ranked &b)
{
    // The larger value ranks first, hence -1 when x is greater.
    auto by = [](auto x, auto y) { return x > y ? -1 : x < y ? 1 : 0; };
    switch (sort) {
    case RUX_SORT_REL:
        return close(a.wt, b.wt) ? 0 : by(a.wt, b.wt);
    case RUX_SORT_COUNT_NEWEST:
    case RUX_SORT_COUNT_OLDEST:
        return by(a.hits, b.hits);
    // The remaining sorts go by date, and with equal dates every pair is a tie, so the caller then
    // checks the document order alone.
    default:
        return 0;
    }
}

// ---------------------------------------------------------------- every loop against brute force

struct LoopCase {
    // Becomes part of the generated test name, so it may hold only letters, digits and
    // underscores.
    const char *name;
    int32_t sort;
    // Selects between loops that share a sort mode: relevancy with 0 and with 1 are two different
    // cases in the table, and so is the newest-first count sort.
    int32_t next_min_match;
    bool reverse;   // ties then come in decreasing document order
};

const LoopCase kLoops[] = {
    {"forward_by_relevancy", RUX_SORT_REL, 0, false},
    {"forward_by_count", RUX_SORT_COUNT_OLDEST, 0, false},
    {"forward_oldest", RUX_SORT_OLDEST, 0, false},
    {"minimal_match", RUX_SORT_REL, 1, false},
    {"reverse_by_count", RUX_SORT_COUNT_NEWEST, 0, true},
    {"reverse_newest", RUX_SORT_NEWEST, 0, true},
    {"maximal_match", RUX_SORT_COUNT_NEWEST, 1, true},
};

class EveryLoop : public ::testing::TestWithParam<LoopCase> {};

TEST_P(EveryLoop, WithRoomForEveryDocumentEqualsBruteForce)
{
    const LoopCase &loop = GetParam();
    // The queries mix rare and frequent words, one to three term types, and a word that is not in
    // the corpus, which must change neither hits nor scores.
    const std::vector<std::vector<QueryTerm>> queries = {
        {{"z3"}},
        {{"z0"}, {"z7"}},
        {{"p7"}, {"z2", 1}, {"z40", 1}},
        {{"p150"}, {"p250", 1}, {"z1", 2}, {"missing", 2}},
    };
    for (uint32_t seed : {1U, 2U}) {
        // The last list plants words: pN occurs in N of the 300 virtual documents, so p7 is rare
        // and p250 is nearly everywhere.
        const GenIndex index(vterm_bf::generate_corpus(seed, 300, 60, 12, {7, 150, 250}), 0);
        // 0 sets no limit, and 301 is one more than the corpus has documents, so the accumulator
        // cannot become full in either case.
        for (int32_t size : {0, 301}) {
            const CapacityGuard capacity(size);
            for (const auto &terms : queries) {
                SCOPED_TRACE(testing::Message() << "seed " << seed << " size " << size << " first " << terms[0].word);
                Search search(index);
                search.add_all(terms);
                search.query()->sort = loop.sort;
                search.query()->next_min_match = loop.next_min_match;
                ASSERT_EQ(search.run(), 1);
                const auto want = brute_force(index.corpus(), terms);
                const std::vector<Ranked> ranks = ranks_of(search.result());
                EXPECT_EQ(search.result()->state, 1);
                // Together with expect_scores this shows that nothing is left out: every returned
                // document is expected, and there are as many as expected.
                EXPECT_EQ(ranks.size(), want.size());
                expect_scores(ranks, want);
                if (size > 300) {   // never full: the estimate is the count
                    EXPECT_EQ(get_nb_doc_rux_result(search.result()), want.size());
                }
                for (size_t i = 1; i < ranks.size(); i++) {
                    // Checking each neighbouring pair is enough to check the ranking. The earlier
                    // document may rank first or tie, and a tie must follow the direction in which
                    // the loop reads the documents.
                    const int order = order_of(loop.sort, ranks[i - 1], ranks[i]);
                    EXPECT_LE(order, 0) << "rank " << i;
                    if (order == 0) {
                        EXPECT_TRUE(loop.reverse ? ranks[i - 1].vdoc > ranks[i].vdoc
                                                 : ranks[i - 1].vdoc < ranks[i].vdoc)
                            << "rank " << i;
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SearchLoops, EveryLoop, ::testing::ValuesIn(kLoops),
                         [](const testing::TestParamInfo<LoopCase> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- bounded capacity

TEST(SearchLoops, SmallCapacityKeepsTheFirstOrTheLastMatchesInNumberOrder)
{
    const GenIndex index(vterm_bf::generate_corpus(5, 300, 60, 12, {150}), 0);
    const std::vector<QueryTerm> one = {{"p150"}};
    const auto want = brute_force(index.corpus(), one);
    ASSERT_EQ(want.size(), 150U);
    std::vector<uint32_t> matching;
    // The map iterates in ascending key order, so matching is sorted, and its first and last 20
    // entries are the lowest and highest document numbers.
    for (const auto &[v, e] : want)
        matching.push_back(v);
    const CapacityGuard capacity(20);
    for (int32_t sort : {RUX_SORT_REL, RUX_SORT_OLDEST, RUX_SORT_COUNT_REL, RUX_SORT_COUNT_NEWEST, RUX_SORT_NEWEST}) {
        SCOPED_TRACE(sort);
        Search search(index);
        search.add_all(one);
        search.query()->sort = sort;
        ASSERT_EQ(search.run(), 1);
        // These two sorts read the documents from the end, so a full accumulator is left with the
        // 20 highest numbers instead of the 20 lowest.
        const bool last = sort == RUX_SORT_COUNT_NEWEST || sort == RUX_SORT_NEWEST;
        const std::set<uint32_t> kept(last ? matching.end() - 20 : matching.begin(),
                                      last ? matching.end() : matching.begin() + 20);
        EXPECT_EQ(vdocs_of(search.result()), kept);
        expect_scores(ranks_of(search.result()), want);
        // Evenly spread postings: the estimate extrapolates close to the true count, whether
        // or not sorts 2 and 4 also ran the reverse loop (its estimate is not added).
        const uint32_t estimate = get_nb_doc_rux_result(search.result());
        // The true count is 150, so the bounds allow the estimate a fifth either way.
        EXPECT_GE(estimate, 120U);
        EXPECT_LE(estimate, 180U);
    }
}

TEST(SearchLoops, TermsAfterTheAccumulatorFillsOnlyRaiseScoresOfHeldDocuments)
{
    const GenIndex index(vterm_bf::generate_corpus(9, 300, 60, 12, {30}), 0);
    const std::vector<QueryTerm> terms = {{"p30"}, {"z0"}, {"z1", 1}};
    const auto want = brute_force(index.corpus(), terms);
    const auto rare = brute_force(index.corpus(), {{"p30"}});
    // Exactly the number of documents with p30. Terms are read rarest first, so p30 fills the
    // accumulator completely and the other two terms find no room for a new document.
    const CapacityGuard capacity(30);
    Search search(index);
    search.add_all(terms);
    ASSERT_EQ(search.run(), 1);
    std::set<uint32_t> held;
    for (const auto &[v, e] : rare)
        held.insert(v);
    EXPECT_EQ(vdocs_of(search.result()), held);
    // Compared with the scores of the whole query, not of p30 alone: the later terms must still
    // add their weights to the documents already held.
    expect_scores(ranks_of(search.result()), want);
    // The hits of z0 and z1 that found no room still have to show in the estimate, so it must
    // exceed the 30 documents held.
    EXPECT_GT(get_nb_doc_rux_result(search.result()), 30U);
}

TEST(SearchLoops, ASecondTermOutsideAFullAccumulatorChangesNoScore)
{
    // The word a is in 3 documents and b in 4, so a is read first and fills the 3 places with 0, 1
    // and 2. The word b matches only 3 to 6, none of which is held.
    const GenIndex index(corpus_of({{"a"}, {"a"}, {"a"}, {"b"}, {"b"}, {"b"}, {"b"}}), 0);
    const std::vector<QueryTerm> terms = {{"a"}, {"b"}};
    const CapacityGuard capacity(3);
    Search search(index);
    search.add_all(terms);
    ASSERT_EQ(search.run(), 1);
    EXPECT_EQ(vdocs_of(search.result()), (std::set<uint32_t>{0, 1, 2}));
    expect_scores(ranks_of(search.result()), brute_force(index.corpus(), {{"a"}}));
}

// One term matching two docs of one virtual document: one entry, both weights, one hit,
// whether the accumulator has room, fills on that document, or was full before the term.
TEST(SearchLoops, TwoDocsOfOneVirtualDocumentGiveOneEntryWithBothWeights)
{
    const GenIndex index(corpus_of({{"r a", "a a"}, {"a"}, {"a"}}), 0);
    // With size 1 the first query fills the accumulator on virtual document 0 while reading a. In
    // the second, r is rarer, is read first, and has filled it before a begins.
    const std::vector<std::vector<QueryTerm>> queries = {{{"a"}}, {{"r"}, {"a"}}};
    for (int32_t size : {0, 1}) {
        const CapacityGuard capacity(size);
        for (const auto &terms : queries) {
            SCOPED_TRACE(testing::Message() << "size " << size << " terms " << terms.size());
            Search search(index);
            search.add_all(terms);
            ASSERT_EQ(search.run(), 1);
            const auto want = brute_force(index.corpus(), terms);
            const std::vector<Ranked> ranks = ranks_of(search.result());
            ASSERT_FALSE(ranks.empty());
            EXPECT_EQ(ranks.size(), size == 1 ? 1U : want.size());
            expect_scores(ranks, want);
            // Virtual document 0 has a in both its docs, yet each term counts once: 1 hit for the
            // first query, 2 for the second.
            EXPECT_EQ(want.at(0).hits, terms.size());
        }
    }
}

// Terms read rarest first keep their own global frequencies: each weight comes from the
// frequency given for that term, whatever its place in the reading order.
TEST(SearchLoops, ReorderedTermsKeepTheirOwnGlobalFrequencies)
{
    const GenIndex index(corpus_of({{"c c r"}, {"c"}, {"c"}, {"c r"}}), 0);
    Search search(index);
    search.add_all({{"c"}, {"r", 1}});   // c is read second
    search.query()->global_nb_docs = 1000;
    // The list follows the order in which the terms were added: c has 50 and r has 5. The reading
    // order is the reverse, since r is in 2 local documents and c in all 4.
    ASSERT_EQ(add_global_ft_rux_search_query(search.query(), "50,5"), 1);
    const CapacityGuard capacity(0);
    ASSERT_EQ(search.run(), 1);
    auto weight = [](double df, double tf) { return static_cast<float>(std::pow(std::log(1001.0 / df), 2) * tf); };
    std::map<uint32_t, Expected> want;
    // Document 0 holds r once and c twice: ln(1001/5) squared is 28.08 and ln(1001/50) squared is
    // 8.98, so the score is 28.08 + 2 * 8.98 = 46.04. With the two frequencies swapped it would be
    // about 65.15.
    want[0] = {2, static_cast<double>(weight(5, 1)) + weight(50, 2)};
    want[1] = {1, weight(50, 1)};
    want[2] = {1, weight(50, 1)};
    want[3] = {2, static_cast<double>(weight(5, 1)) + weight(50, 1)};
    const std::vector<Ranked> ranks = ranks_of(search.result());
    EXPECT_EQ(ranks.size(), 4U);
    expect_scores(ranks, want);
}

// A term limited to one field, jumping to a held virtual document whose only match lies in
// another field, must not score it.
TEST(SearchLoops, JumpsOverAFullAccumulatorKeepTheTermsFieldConstraint)
{
    const GenIndex index(corpus_of({{"x y"}, {"y"}, {"x", "y"}, {"y"}, {"y"}}), 0);
    // The second term takes y in field 0 only. Virtual documents 0 and 2 hold x and fill the two
    // places, but 2 has its y in field 1, so it must stay at one hit.
    const std::vector<QueryTerm> terms = {{"x"}, {"y", 0, 0}};
    for (int32_t size : {2, 0}) {
        SCOPED_TRACE(size);
        const CapacityGuard capacity(size);
        Search search(index);
        search.add_all(terms);
        ASSERT_EQ(search.run(), 1);
        const auto want = brute_force(index.corpus(), terms);
        EXPECT_EQ(want.at(2).hits, 1U);
        expect_scores(ranks_of(search.result()), want);
    }
}

// ---------------------------------------------------------------- hit estimates

// Where a fresh iterator of the word stands after each of the given moves (docs asked for
// in turn) and where its postings end.
struct Walk {
    std::vector<uint64_t> at;
    uint64_t end = 0;
};

Walk walk_word(const GenIndex &index, const std::string &word, const std::vector<uint32_t> &targets)
{
    Walk walk;
    // This term belongs to no query, so it is removed by hand at the end of the function.
    vterm *v = init_vterm(0);
    set_term_vterm_word(v->word, index.corpus().word(word));
    initiate_vterm(v, index.get(), nullptr);
    // One iterator serves all targets and only moves forward, so the targets must be in ascending
    // order. Each position is read after the move and belongs to the document landed on, which may
    // lie beyond the target.
    for (uint32_t target : targets) {
        uint32_t vdoc = 0;
        next_doc_min_vterm(&vdoc, v, index.get(), target, 0, nullptr);
        walk.at.push_back(get_current_tocpos_vterm(v));
    }
    last_doc_vterm(nullptr, &walk.end, v, index.get());
    rm_vterm(v, 0);
    return walk;
}

uint32_t estimate_of(const GenIndex &index, const std::vector<QueryTerm> &terms)
{
    Search search(index);
    search.add_all(terms);
    search.query()->sort = RUX_SORT_COUNT_REL;   // no second run in reverse
    EXPECT_EQ(search.run(), 1);
    return get_nb_doc_rux_result(search.result());
}

TEST(SearchLoops, HitEstimatesFollowTheFormulasOnConstructedPostings)
{
    const uint32_t vdocs = 10;
    {
        // One term filling the accumulator: its count scaled by the part of its postings read.
        SCOPED_TRACE("new entries only");
        std::vector<std::vector<std::string>> texts(vdocs, {"y"});
        const GenIndex index(corpus_of(texts), 0);
        const CapacityGuard capacity(3);
        // Document 0 is where the postings begin, and document 3 is the first one after the three
        // entries that fill the accumulator, so the difference is the part that was read.
        const Walk w = walk_word(index, "y", {0, 3});
        const auto want = static_cast<uint32_t>(3.0 * static_cast<double>(w.end - w.at[0]) /
                                                static_cast<double>(w.at[1] - w.at[0]));
        EXPECT_EQ(estimate_of(index, {{"y"}}), want);
        // With ten postings of equal size the formula gives 3 * 10 / 3 = 10. The bound of 9 allows
        // for uneven sizes and for the cast, which drops the fraction.
        EXPECT_GE(want, 9U);
    }
    {
        // A full accumulator {0, 5}: the jump from 1 to 5 is estimated, the merge that
        // exhausts the source ends the pass without extrapolation.
        SCOPED_TRACE("jump");
        std::vector<std::vector<std::string>> texts(vdocs, {"y"});
        texts[0] = {"x y"};
        texts[5] = {"x y"};
        const GenIndex index(corpus_of(texts), 0);
        const CapacityGuard capacity(2);
        const Walk w = walk_word(index, "y", {0, 1, 5});
        // p is the share of documents held times the share that has the term: 2/10 * 10/10 = 0.2.
        // The factor 1 - p takes out the hits expected to be held already.
        const double p = std::min(1.0, (2.0 / vdocs) * (10.0 / vdocs));
        const double span = static_cast<double>(w.end - w.at[0]);
        // With postings of equal size the jump from 1 to 5 skips 4 of 10, so g is 10/10 * 0.8 * 4
        // + 0.5 = 3.7, cut to 3, and the estimate is 2 + 3 = 5.
        const auto g = static_cast<uint32_t>(10.0 / span * (1 - p) * static_cast<double>(w.at[2] - w.at[1]) + 0.5);
        EXPECT_EQ(estimate_of(index, {{"x"}, {"y"}}), 2 + g);
        EXPECT_GT(g, 0U);
    }
    {
        // A full accumulator {0, 3, 5}: two estimated jumps, then a copy run exhausts the
        // source while the term goes on: the count is extrapolated with the (1 - p) factor.
        SCOPED_TRACE("jumps then extrapolation");
        std::vector<std::vector<std::string>> texts = {{"x y"}, {"y"}, {"y"}, {"x"}, {"y"},
                                                       {"x"},   {"y"}, {"y"}, {"y"}, {"y"}};
        const GenIndex index(corpus_of(texts), 0);
        const CapacityGuard capacity(3);
        const Walk w = walk_word(index, "y", {0, 1, 3, 5});   // lands on 0, 1, 4, 6
        const double ft = 8;
        // Here x is in 3 documents and y in 8, so p is 3/10 * 8/10 = 0.24.
        const double p = std::min(1.0, (3.0 / vdocs) * (ft / vdocs));
        const double span = static_cast<double>(w.end - w.at[0]);
        // Each jump is rounded to a whole number before the sum, so working out both jumps in one
        // step could give a different result.
        auto jump = [&](uint64_t from, uint64_t to) {
            return static_cast<double>(
                static_cast<uint32_t>(ft / span * (1 - p) * static_cast<double>(to - from) + 0.5));
        };
        // Assuming postings of equal size, the jumps cover 2 and 1 of the 8 postings: 1.52 rounds
        // to 2 and 0.76 to 1, so g is 3. The part read is 4 of 8, and 0.76 * 3 * 8 / 4 = 4.56 is
        // cut to 4, for an estimate of 3 + 4 = 7.
        const double g = jump(w.at[1], w.at[2]) + jump(w.at[2], w.at[3]);
        const auto extrapolated =
            static_cast<uint32_t>((1 - p) * g * span / static_cast<double>(w.at[3] - w.at[0]));
        EXPECT_EQ(estimate_of(index, {{"x"}, {"y"}}), 3 + extrapolated);
    }
}

// ---------------------------------------------------------------- the entry

TEST(SearchLoops, SortsReadingTheFirstDocumentsAlsoFillTheSecondResultFromTheLast)
{
    std::vector<std::vector<std::string>> texts(10, {"y"});
    const GenIndex index(corpus_of(texts), 0);
    const CapacityGuard capacity(3);
    struct Case {
        int32_t sort;
        // An empty second set means that no second run is expected under this sort.
        std::set<uint32_t> first, second;
    };
    const Case cases[] = {
        {RUX_SORT_REL, {0, 1, 2}, {7, 8, 9}},   {RUX_SORT_COUNT_OLDEST, {0, 1, 2}, {7, 8, 9}},
        {RUX_SORT_OLDEST, {0, 1, 2}, {7, 8, 9}}, {RUX_SORT_COUNT_NEWEST, {7, 8, 9}, {}},
        {RUX_SORT_NEWEST, {7, 8, 9}, {}},        {RUX_SORT_COUNT_REL, {0, 1, 2}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sort);
        Search search(index);
        search.add({"y"});
        search.query()->sort = c.sort;
        rux_result *alone = init_rux_result();
        // Runs the first pass alone, into a separate result, to learn its estimate before the full
        // search adds its second run.
        ASSERT_EQ(do_fsearch_search_query_rux(alone, search.query(), index.get(), search.engine()),
                  1);
        const uint32_t forward_estimate = get_nb_doc_rux_result(alone);
        rm_rux_result(alone, 0);

        ASSERT_EQ(search.run(), 1);
        EXPECT_EQ(search.query()->sort, c.sort);   // restored after the second run
        EXPECT_EQ(vdocs_of(search.result()), c.first);
        // The documents of the second run are not mixed into the caller's result; they stay in the
        // engine's own result.
        EXPECT_EQ(vdocs_of(search.engine()->result), c.second);
        if (!c.second.empty()) {
            // Both runs estimate the same 10 hits: the announced hits are counted once.
            EXPECT_EQ(get_nb_doc_rux_result(search.result()), forward_estimate);
            EXPECT_LE(get_nb_doc_rux_result(search.result()), 10U);
        } else {
            EXPECT_EQ(search.engine()->result->state, 0);
        }
    }
    {
        // Room for every hit: no second run.
        const CapacityGuard all(0);
        Search search(index);
        search.add({"y"});
        ASSERT_EQ(search.run(), 1);
        // The accumulator now holds all 10 hits, so the count is exact and a run from the end
        // would find nothing new.
        EXPECT_EQ(get_nb_doc_rux_result(search.result()), 10U);
        EXPECT_EQ(search.engine()->result->state, 0);
    }
}

TEST(SearchLoops, DateModeFollowsTheRangeAgainstTheIndexDates)
{
    std::vector<std::vector<std::string>> texts(4, {"w"});
    const GenIndex index(corpus_of(texts), 0);
    rux_docs *docs = index.get()->docs;
    const uint32_t dates[] = {20200101, 20200301, 20200601, 21500000};
    std::copy(std::begin(dates), std::end(dates), docs->dates);
    // The dates have just been overwritten in place, so this is run again before a query is
    // checked against them.
    compute_doc_garbage_break_rux(index.get());
    struct Case {
        uint32_t from, to;
        int on;
    };
    // The index's dates run from 20200101 to 21500000. The mode is on when the range cuts off part
    // of them, with one exception: 0 to 21200000 leaves out the last document, yet the mode stays
    // off, because an open start counts only with an end below 21000000.
    const Case cases[] = {
        {0, vterm_bf::kNone, 0},       // everything
        {20200101, 21500000, 0},       // exactly the index's dates
        {0, 20200401, 1},              // ends early
        {0, 21200000, 0},              // from 0: on only below 21000000
        {20200201, vterm_bf::kNone, 1},
        {20191231, 21600000, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << ".." << c.to);
        Search search(index);
        search.dates(c.from, c.to);
        EXPECT_EQ(is_date_mode_fsearch(search.query(), index.get()), c.on);
    }
    vterm_test::TestIndex builder({{0, {{"w"}}}}, 0, true);
    Search search(index);
    // No range was set on this query: over a live builder the mode is on even so.
    EXPECT_EQ(is_date_mode_fsearch(search.query(), builder.get()), 1);   // a live builder
}

// Date ranges in every loop; an undated document before the dated ones passes FROMDATE 0.
TEST(SearchLoops, DateRangesKeepTheirDocumentsInEveryLoop)
{
    std::vector<std::vector<std::string>> texts(6, {"w"});
    const GenIndex index(corpus_of(texts), 0);
    const std::vector<uint32_t> dates = {0, 20200101, 20200301, 20200501, 20200701, 20200801};
    std::copy(dates.begin(), dates.end(), index.get()->docs->dates);
    compute_doc_garbage_break_rux(index.get());
    struct Range {
        uint32_t from, to;
    };
    // The ranges keep documents 0 to 2, 2 to 5, 2 and 3, and all six. Document 0 has date 0, so a
    // range that starts at 0 must include it and one that starts later must not.
    const Range ranges[] = {{0, 20200401}, {20200201, vterm_bf::kNone}, {20200201, 20200601}, {0, vterm_bf::kNone}};
    const CapacityGuard capacity(0);
    for (const LoopCase &loop : kLoops)
        for (const Range &r : ranges) {
            SCOPED_TRACE(testing::Message() << loop.name << " " << r.from << ".." << r.to);
            Search search(index);
            // Must come before add, because the term takes its copy of the constraints at that
            // moment.
            search.dates(r.from, r.to);
            search.add({"w"});
            search.query()->sort = loop.sort;
            search.query()->next_min_match = loop.next_min_match;
            ASSERT_EQ(search.run(), 1);
            std::set<uint32_t> want;
            for (const auto &[v, e] : brute_force(index.corpus(), {{"w"}}, dates, r.from, r.to))
                want.insert(v);
            EXPECT_EQ(vdocs_of(search.result()), want);
        }
}

TEST(SearchLoops, ALiveBuilderWithUndatedDocumentsFindsThem)
{
    vterm_test::TestIndex builder({{0, {{"w a"}}}, {0, {{"b"}}}, {0, {{"w"}}}}, 0, true);
    const CapacityGuard capacity(0);
    // One sort reads the documents forwards and the other backwards, so undated documents are
    // looked for in both directions.
    for (int32_t sort : {RUX_SORT_REL, RUX_SORT_COUNT_NEWEST}) {
        rux_engine *engine = init_rux_engine();
        rux_search_query *query = init_rux_search_query();
        rux_result *result = init_rux_result();
        query->kind = RUX_QUERY_FSEARCH;
        query->to = 10;
        query->sort = sort;
        query->nb_types = 1;
        vterm *v = get_new_vterm_vterm_set(query->vterms, builder.router());
        // The term is parsed from text through the builder's router, not set by word number as in
        // Search, so the query is put together by hand here.
        ASSERT_EQ(parse_vterm(v, "w", VTERM_WORD, query, builder.router(), engine), 1);
        ASSERT_EQ(set_constraints_vterm(v, query->constraints), 1);
        ASSERT_EQ(add_or_vterm_rux_search_query(query, v, 0, 1.0F), 1);
        ASSERT_EQ(do_search_query_rux(result, query, builder.get(), engine), 1);
        EXPECT_EQ(vdocs_of(result), (std::set<uint32_t>{0, 2}));
        rm_rux_result(result, 0);
        rm_rux_search_query(query, 0);
        rm_rux_engine(engine, 0);
    }
}

TEST(SearchLoops, ProximityWeightsScoreHowCloseTheTermsStand)
{
    std::string far = "a";
    // Thirty other words go between a and b, which puts b 31 places after a; in the first document
    // the two are neighbours.
    for (int i = 0; i < 30; i++)
        far += " f";
    far += " b";
    const GenIndex index(corpus_of({{"a b"}, {far}, {"b"}}), 0);
    const CapacityGuard capacity(0);
    Search search(index);
    // With the cosine share at 0 the ranking depends on proximity alone, so the neighbours in
    // document 0 must come first.
    set_rel_rux_search_query(search.query(), "COSINE:0,PROXIMITY:1");
    search.add_all({{"a"}, {"b"}});
    ASSERT_EQ(search.run(), 1);
    std::map<uint32_t, float> proximity;
    for (uint32_t i = 0; i < get_nb_doc_returned_rux_result(search.result()); i++) {
        float p = 0;
        get_df_tab(search.result()->proximity, i, &p);
        proximity[static_cast<uint32_t>(get_at_dl_tab(search.result()->doc_id, i))] = p;
    }
    // Neighbouring terms give 1, the distant pair 0.25, and a document with only one of the terms
    // 0. These values are exact in float, so they can be compared without a tolerance.
    EXPECT_EQ(proximity, (std::map<uint32_t, float>{{0, 1.0F}, {1, 0.25F}, {2, 0.0F}}));
    EXPECT_EQ(ranks_of(search.result()).front().vdoc, 0U);
}

TEST(SearchLoops, MappedQueryTextRaisesTheMappingAlert)
{
    const GenIndex index(corpus_of({{"w"}}), 0);
    query_mapping *mapping = init_query_mapping();
    ASSERT_EQ(add_mapping_query_mapping("hello world", "greeting", mapping), 1);
    // The mapping is only lent to the index. It is detached again before the test frees it,
    // because the index is destroyed later, at the end of the test.
    index.get()->mapping = mapping;
    // The mapping was added in lower case, so the first text also shows that case is ignored in
    // the match. The second has no mapping and must raise nothing.
    for (const char *text : {"Hello World", "other"}) {
        SCOPED_TRACE(text);
        Search search(index);
        search.add({"w"});
        strcpy_d_string(search.query()->query_text, text);
        ASSERT_EQ(search.run(), 1);
        d_string *out = init_d_string(100);
        // Without an alert the list may be null; out then stays empty, which is what the second
        // text expects.
        if (search.result()->alerts != nullptr)
            to_string_rux_query_alert_result(out, search.result()->alerts);
        EXPECT_STREQ(get_buff_d_string(out),
                     std::string(text) == "other" ? "" : "ALERT=MAPPING\ngreeting\nEND_ALERT\n");
        EXPECT_STREQ(get_buff_d_string(search.query()->query_text), text);   // the query keeps its text
        EXPECT_EQ(vdocs_of(search.result()), std::set<uint32_t>{0});
        free_d_string(out);
    }
    index.get()->mapping = nullptr;
    rm_query_mapping(mapping);
}

TEST(SearchLoops, ConcordancePathsAreAddedOnceWhenTheIndexHasAConcordance)
{
    const GenIndex index(corpus_of({{"a b"}}), 0);
    Search search(index);
    search.add_all({{"a"}, {"b"}});
    ASSERT_EQ(search.run(), 1);
    EXPECT_EQ(search.query()->nb_ccd_paths, 0U);   // no concordance
    // The flag is switched by hand between runs of the same query, which shows that the paths are
    // added during a run and not when the terms are added.
    index.get()->has_concordance = 1;
    ASSERT_EQ(search.run(), 1);
    EXPECT_EQ(search.query()->nb_ccd_paths, 2U);
    ASSERT_EQ(search.run(), 1);
    // Two terms give two paths. A run that added them again would give 4.
    EXPECT_EQ(search.query()->nb_ccd_paths, 2U);   // the trie is kept
    index.get()->has_concordance = 0;
}

TEST(SearchLoops, ABsearchGoesToItsOwnEvaluation)
{
    const GenIndex index(corpus_of({{"w"}, {"v"}, {"v", "w"}}), 0);
    Search search(index);
    search.query()->kind = RUX_QUERY_BSEARCH;
    search.query()->sort = RUX_SORT_OLDEST;
    vterm *root = get_new_vterm_vterm_set(search.query()->vterms, nullptr);
    set_term_vterm_word(root->word, index.corpus().word("w"));
    ASSERT_EQ(set_constraints_vterm(root, search.query()->constraints), 1);
    // The query is evaluated from this root term, which is not added to the OR list as Search::add
    // would do.
    search.query()->root_vterm_id = root->id;
    ASSERT_EQ(search.run(), 1);
    // The word w is in the only field of document 0 and in the second field of document 2, and
    // either is enough.
    EXPECT_EQ(vdocs_of(search.result()), (std::set<uint32_t>{0, 2}));
    EXPECT_EQ(search.engine()->result->state, 0);
}

TEST(SearchLoops, AConceptReturnTypePreparesTheResultsConceptMask)
{
    const GenIndex index(corpus_of({{"w"}}), 0);
    rux_concept_types *types = init_rux_concept_types();
    types->nb_types = 4;   // ids 1 to 3, no children
    // QV_NONE is the case in which no concept type is asked for; the mask must then stay empty
    // even though the index has types.
    for (uint32_t asked : {uint32_t{2}, QV_NONE}) {
        SCOPED_TRACE(asked);
        Search search(index);
        search.add({"w"});
        search.query()->concept_return = asked;
        index.get()->concept_types = nullptr;
        ASSERT_EQ(search.run(), 1);
        EXPECT_EQ(search.result()->nb_concept_types, 0U);   // the index has no concept types
        index.get()->concept_types = types;
        ASSERT_EQ(search.run(), 1);
        // nb_types counts one more than the highest id, so 4 gives the three ids 1 to 3. Id 2 has
        // no children, and its own entry is the one checked for the mark.
        EXPECT_EQ(search.result()->nb_concept_types, asked == 2 ? 3U : 0U);
        EXPECT_EQ(get_at_dl_tab(search.result()->concept_type_counts, 2), asked == 2 ? 1 : 0);
    }
    // The types belong to the test, so they are taken off the index before they are freed.
    index.get()->concept_types = nullptr;
    rm_rux_concept_types(types, 0);
}

TEST(SearchLoops, RequestsWithoutASearchAndBadArgumentsLeaveTheResultEmpty)
{
    const GenIndex index(corpus_of({{"w"}}), 0);
    Search search(index);
    search.add({"w"});
    search.query()->kind = RUX_QUERY_NONE;
    // A request without a search is not an error: the call succeeds and the result merely stays
    // unfilled, whereas the null arguments below give 0.
    EXPECT_EQ(search.run(), 1);
    EXPECT_EQ(search.result()->state, 0);
    EXPECT_EQ(do_search_query_rux(nullptr, search.query(), index.get(), search.engine()), 0);
    EXPECT_EQ(do_search_query_rux(search.result(), search.query(), nullptr, search.engine()), 0);
    EXPECT_EQ(do_fsearch_search_query_rux(search.result(), search.query(), index.get(), nullptr), 0);
    {
        qv_test::ErrorRecorder errors;
        search.query()->kind = RUX_QUERY_FSEARCH;
        index.get()->kind = RUX_SET;   // components are searched one by one, never here
        EXPECT_EQ(search.run(), 0);
        // The kind is put back at once, because the index is used again below and is still to be
        // destroyed as a local one.
        index.get()->kind = RUX_LOCAL;
        EXPECT_EQ(search.result()->state, 0);
        EXPECT_TRUE(errors.any_contains("local index"));
    }
    {
        qv_test::ErrorRecorder errors;
        const int32_t before = get_accumulator_size_in_fsearch();
        // A negative size is refused with a single error, and the earlier capacity stays in force.
        EXPECT_EQ(set_accumulator_size_in_fsearch(-5), 0);
        EXPECT_EQ(get_accumulator_size_in_fsearch(), before);
        EXPECT_EQ(errors.count(), 1U);
    }
    {
        // Starts from a size other than 0, so the 0 read below must come from the call, and
        // restores the process-wide value afterwards.
        const CapacityGuard guard(7);
        set_return_all_result_in_fsearch();
        EXPECT_EQ(get_accumulator_size_in_fsearch(), 0);
        // A setting of 0 is turned into a capacity taken from the index, here 1 for its single
        // document.
        EXPECT_EQ(get_capacity_in_fsearch(index.get()), 1U);
    }
}

// A distance sort on an index without coordinates raises its error inside the collecting
// step; the search returns with nothing ranked and the engine serves the next query.
TEST(SearchLoops, AnErrorInsideTheSearchReturnsWithTheResultEmpty)
{
    const GenIndex index(vterm_bf::generate_corpus(3, 50, 20, 8), 0);
    for (int32_t sort : {RUX_SORT_PLANE_DISTANCE, RUX_SORT_SPHERE_DISTANCE}) {
        Search search(index);
        search.add({"z0"});
        search.query()->sort = sort;
        {
            qv_test::ErrorRecorder errors;
            // The call still answers 1 after the error, so a caller learns of the failure from the
            // recorded error and from state 0, not from the return value.
            EXPECT_EQ(search.run(), 1);
            EXPECT_TRUE(errors.any_contains("ERROR CODE 43897560: this sort method is not supported for the index"));
        }
        EXPECT_EQ(search.result()->state, 0);
        // The same engine and query are used again, so this also shows that the failed search left
        // nothing behind that disturbs the next one.
        search.query()->sort = RUX_SORT_REL;
        EXPECT_EQ(search.run(), 1);
        EXPECT_EQ(search.result()->state, 1);
        EXPECT_GT(get_nb_doc_returned_rux_result(search.result()), 0U);
    }
}

// Every refused allocation of a search gives 0 or a complete run, never a crash or a leak.
TEST(SearchLoops, RefusedAllocationsEndTheSearchCleanly)
{
    const GenIndex index(vterm_bf::generate_corpus(4, 40, 20, 8), 0);
    // The small capacity makes the accumulator fill up, and the proximity weight set below brings
    // its own work into the run, so refusals can strike in those parts too.
    const CapacityGuard capacity(5);
    Search search(index);
    search.add_all({{"z0"}, {"z1", 1}});
    set_rel_rux_search_query(search.query(), "COSINE:1,PROXIMITY:1");
    // Each round refuses a later allocation, and the loop ends with the first run in which none
    // was refused. The limit of 200 stops the loop if that does not happen.
    for (uint64_t nth = 1; nth < 200; nth++) {
        SCOPED_TRACE(nth);
        int ok = 0;
        bool failed = false;
        {
            qv_test::FailNthAllocation failing(nth);
            // The same Search serves every round, so each run starts from whatever the refused one
            // left. The answer is checked only when nothing was refused, since a refusal may give
            // either value.
            ok = search.run();
            failed = failing.failed();
        }
        if (!failed) {
            EXPECT_EQ(ok, 1);
            break;
        }
    }
    // A last run without refusals must be complete, whatever state the earlier rounds left in the
    // engine and the query.
    EXPECT_EQ(search.run(), 1);
    EXPECT_EQ(search.result()->state, 1);
}

}  // namespace
