// Result-count estimates as pure functions over hand-made accumulation statistics: the day
// count and date ratio, each estimator's branches with hand-computed values, the guards
// (walk length never 0 or wrapped, 64-bit products), and the all-terms side effect on the
// full flag; then estimates against true counts of a built index.
#include "qvidx/qv_index/qv_index_approximation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "qvidx/qv_index/qv_index_bool_query.h"
#include "qvidx/qv_index/qv_index_query_statics.h"
#include "qvidx/qv_index/qv_index_term_lookup.h"
#include "qvidx/tests/words_index_fixture.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"

namespace {

struct row {
    uint32_t ft, at, adj, adt, dft, first, inr, pass;
};

// Statistics without date range over an index spanning 2013, filled with the given rows.
struct stats {
    query_statics *s = init_query_statics();
    internal_bool_query *q = init_internal_bool_query();

    explicit stats(const std::vector<row> &rows, uint32_t full = 1, uint32_t results = 0)
    {
        for (const row &r : rows)
            EXPECT_EQ(add_row_query_statics(s, r.ft, r.at, r.adj, r.adt, r.dft, r.first, r.inr, r.pass), 1);
        s->full = full;
        s->nb_results = results;
        s->date_from = 0;
        s->date_to = 100000000;
        s->last_doc_date = 20130101;
        s->first_doc_date = 20131231;
    }
    ~stats()
    {
        free_query_statics(s);
        free_internal_bool_query(q);
    }
    stats(const stats &) = delete;
    stats &operator=(const stats &) = delete;

    stats &all(int32_t a)
    {
        q->all_terms = a;
        return *this;
    }
    stats &boolean(uint32_t bound, uint32_t excluded, uint32_t docs, uint32_t full_at = 0)
    {
        s->has_bool = 1;
        s->bool_bound = bound;
        s->excluded_sum = excluded;
        s->nb_docs = docs;
        s->full_at = full_at;
        return *this;
    }
    uint32_t without(uint32_t m) { return compute_total_nb_approximation_without_bool(nullptr, q, s, m); }
    uint32_t with(uint32_t m) { return compute_total_nb_approximation_with_bool(nullptr, q, s, m); }
    uint32_t searchable(uint32_t m) { return compute_total_nb_approximation_with_searchable_bool(nullptr, q, s, m); }
    uint32_t old() { return compute_total_nb_approximation_too_old(nullptr, q, s); }
};

// First term: 1000 documents, walk of 100 postings over 80 files, 900 parent files; its
// base estimate is 1000 x 80 / 100 = 800 (the 900 files do not cap it).
const row kFirst = {1000, 100, 100, 80, 900, 0, 0, 0};
// Second term: 500 documents, 50 accumulated of a 250-posting walk, 60 files, 400 parent
// files, 50 of 200 postings in range passed the Boolean filters.
const row kSecond = {500, 50, 250, 60, 400, 0, 200, 50};

}  // namespace

TEST(QvIndexApproximation, DayCountWithThirtyDayMonths)
{
    struct c {
        uint32_t a, b, want;
    } cases[] = {
        {20140101, 20140131, 31},
        {20140125, 20140205, 11},
        {20140101, 20141231, 361},
        {20140101, 20140101, 1},
        {20140102, 20140101, 0},          // b before a
        {20131201, 20140131, 66},
        {0, 20140101, 0},                 // date 0 wraps below every real date
        {20140101, 100000000, 3650000 - 735141 + 1},
    };
    for (const c &x : cases)
        EXPECT_EQ(nb_days(x.a, x.b), x.want) << x.a << " " << x.b;
}

TEST(QvIndexApproximation, DateRatioTable)
{
    struct c {
        uint32_t from, to, last, first;
        float want;
    } cases[] = {
        {0, 100000000, 20131201, 20140131, 1.0f},            // no date range
        {20140101, 20140131, 20131201, 20140131, 31.0f / 66.0f},
        {20140101, 20140131, 20140131, 20131201, 1.0f},      // ascending dates: span 0
        {20140101, 20140131, 20140115, 20140115, 1.0f},      // one day, inside the range
        {20140201, 20140228, 20140115, 20140115, 0.0f},      // one day, outside
        {20100101, 20200101, 20131201, 20140131, 1.0f},      // a range wider than the index
    };
    for (const c &x : cases)
        EXPECT_FLOAT_EQ(compute_date_ratio(x.from, x.to, x.last, x.first), x.want) << x.from << " " << x.to;
}

TEST(QvIndexApproximation, NotFullOrNoRowsIsExactForEveryEstimator)
{
    stats empty({}, 1, 77);
    EXPECT_EQ(empty.without(100), 0u);
    EXPECT_EQ(empty.with(100), 0u);
    EXPECT_EQ(empty.searchable(100), 0u);
    EXPECT_EQ(empty.old(), 0u);
    for (int32_t a : {0, 1}) {
        stats s({kFirst, kSecond}, 0, 77);
        s.all(a).boolean(5, 0, 100);
        EXPECT_EQ(s.without(100), 77u) << a;
        EXPECT_EQ(s.with(100), 77u) << a;
        EXPECT_EQ(s.searchable(100), 77u) << a;
        EXPECT_EQ(s.old(), 77u) << a;
    }
}

TEST(QvIndexApproximation, WithoutBooleanRestrictions)
{
    {
        stats one({kFirst});
        EXPECT_EQ(one.without(100), 800u);
        stats capped({{1000, 100, 100, 80, 700, 0, 0, 0}});   // 700 parent files cap 800
        EXPECT_EQ(capped.without(100), 700u);
    }
    // Union: 800 + 400 - min(min(60, 80) x 500 / 250 = 120, 400) = 1080.
    stats any({kFirst, kSecond});
    EXPECT_EQ(any.all(0).without(100), 1080u);
    // Every term required: min(800, 60 x 500 / 250 = 120).
    stats every({kFirst, kSecond});
    EXPECT_EQ(every.all(1).without(100), 120u);
    stats odd({kFirst, kSecond});
    EXPECT_EQ(odd.all(2).without(100), 0u);
}

TEST(QvIndexApproximation, AllTermsClearsFullWhenTheFirstTermFitted)
{
    stats fitted({kFirst, kSecond});   // 100 accumulated, room for 200
    EXPECT_EQ(fitted.all(1).without(200), 120u);
    EXPECT_EQ(fitted.s->full, 0u);
    stats filled({kFirst, kSecond});   // room for exactly 100
    EXPECT_EQ(filled.all(1).without(100), 120u);
    EXPECT_EQ(filled.s->full, 1u);
    stats union_terms({kFirst, kSecond});   // the flag is the all-terms estimate's only
    union_terms.all(0).without(200);
    EXPECT_EQ(union_terms.s->full, 1u);
}

TEST(QvIndexApproximation, WalkLengthNeverWrapsNorDividesByZero)
{
    // adj 3 below first 5: the walk counts 1, so the estimate is max(10, 1) x 4 / 1 = 40.
    stats below({{10, 4, 3, 4, 100, 5, 0, 0}});
    EXPECT_EQ(below.without(100), 40u);
    // A walk that ended where it began counts 1 too, rather than dividing by zero.
    stats still({{10, 4, 5, 4, 100, 5, 0, 0}});
    EXPECT_EQ(still.without(100), 40u);
    EXPECT_EQ(still.with(100), 40u);
    EXPECT_EQ(still.old(), 40u);
}

TEST(QvIndexApproximation, ProductsDoNotWrapAt32Bits)
{
    // 100000 x 60000 is past 2^32: wrapped, the estimate would be 17050.
    stats big({{100000, 100000, 100000, 60000, 70000, 0, 0, 0}});
    EXPECT_EQ(big.without(100000), 60000u);
    EXPECT_EQ(big.old(), 60000u);
    stats huge({{4000000000u, 5, 5, 4000000000u, 4000000000u, 0, 0, 0}});
    EXPECT_EQ(huge.without(5), 4000000000u);   // no wrap past the count either
}

TEST(QvIndexApproximation, WithBooleanRestrictions)
{
    struct c {
        const char *name;
        int32_t all;
        uint32_t full_at, inr, pass, results, want;
    } cases[] = {
        // 800 + (400 - min(1, 50 / 200) x 800) x 50 / 200
        {"first term filled", 0, 0, 200, 50, 300, 850},
        // no posting in range: share h - (X / N) h with h = 500 / 1000, X / N = 0.1
        {"share from the bounds", 0, 0, 0, 0, 300, 890},
        // from the results: 300 + (400 - 0.25 x 300) x 0.25
        {"filled at the second term", 0, 1, 200, 50, 300, 381},
        {"all terms, filled later", 1, 1, 200, 50, 300, 300},
        {"all terms, filled first", 1, 0, 200, 50, 300, 120},
    };
    for (const c &x : cases) {
        row second = kSecond;
        second.inr = x.inr;
        second.pass = x.pass;
        stats s({kFirst, second}, 1, x.results);
        s.all(x.all).boolean(500, 100, 1000, x.full_at);
        EXPECT_EQ(s.with(200), x.want) << x.name;
    }
    stats one({kFirst});
    EXPECT_EQ(one.boolean(500, 0, 1000).with(200), 800u);
    // No documents and no posting in range: a share of 0, not NaN.
    stats empty_index({kFirst, {500, 50, 250, 60, 400, 0, 0, 0}}, 1, 300);
    EXPECT_EQ(empty_index.all(0).boolean(0, 0, 0).with(200), 800u);
}

TEST(QvIndexApproximation, WithSearchableBooleanRestrictions)
{
    struct c {
        const char *name;
        uint32_t full_at, inr, pass, bound, want;
    } cases[] = {
        {"first term filled", 0, 200, 50, 2000, 850},
        {"capped at the bound", 0, 200, 50, 500, 500},
        // t = max(500, 250): half the second term unseen, 400 x 0.5 = 200 more, a quarter pass
        {"filled at the second term", 1, 200, 50, 2000, 350},
        // share min(1, 2000 / 500) - 0.1 x it = 0.9
        {"filled at the second, no posting in range", 1, 0, 0, 2000, 480},
    };
    for (const c &x : cases) {
        row second = kSecond;
        second.inr = x.inr;
        second.pass = x.pass;
        stats s({kFirst, second}, 1, 300);
        s.all(0).boolean(x.bound, 500, 5000, x.full_at);
        EXPECT_EQ(s.searchable(200), x.want) << x.name;
    }
    stats one({kFirst});
    EXPECT_EQ(one.boolean(500, 0, 1000).searchable(200), 500u);
    // The bound holds whatever the rows say.
    for (uint32_t bound : {0u, 1u, 99u, 100000u}) {
        stats s({kFirst, kSecond, {20, 20, 20, 20, 1000000, 0, 1, 1}}, 1, 300);
        s.all(0).boolean(bound, 0, 100000);
        EXPECT_LE(s.searchable(200), bound) << bound;
    }
}

TEST(QvIndexApproximation, OlderIntegerEstimate)
{
    stats one({{1000, 100, 100, 80, 700, 0, 0, 0}});   // no cap by the parent files
    EXPECT_EQ(one.old(), 800u);
    stats every({kFirst, kSecond});
    EXPECT_EQ(every.all(1).old(), 120u);
    stats any({kFirst, kSecond});   // 800 + 400 - 120
    EXPECT_EQ(any.all(0).old(), 1080u);
    stats odd({kFirst, kSecond});
    EXPECT_EQ(odd.all(3).old(), 0u);
    stats below({{1000, 100, 100, 80, 900, 0, 0, 0}, {500, 50, 250, 60, 0, 0, 0, 0}});
    EXPECT_EQ(below.all(0).old(), 680u);
}

TEST(QvIndexApproximation, DispatchFollowsTheBooleanFlags)
{
    stats plain({kFirst, kSecond});
    plain.all(0);
    EXPECT_EQ(compute_total_nb_approximation(nullptr, plain.q, plain.s, 200), 1080u);
    stats boolean({kFirst, kSecond}, 1, 300);
    boolean.all(0).boolean(500, 100, 1000);
    EXPECT_EQ(compute_total_nb_approximation(nullptr, boolean.q, boolean.s, 200), 850u);
    boolean.q->searchable_bool = 1;
    EXPECT_EQ(compute_total_nb_approximation(nullptr, boolean.q, boolean.s, 200), 500u);
    // Without a query the flags read 0.
    EXPECT_EQ(compute_total_nb_approximation(nullptr, nullptr, plain.s, 200), 1080u);
}

TEST(QvIndexApproximation, StatisticsRowsAndDisplay)
{
    stats s({kFirst, kSecond});
    FILE *out = tmpfile();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(display_query_statics(s.s, out), 2u);
    rewind(out);
    std::string text(256, '\0');
    text.resize(fread(text.data(), 1, text.size(), out));
    fclose(out);
    EXPECT_EQ(text, "term 0: ft=1000 at=100 adj_at=100 adt=80 doc_ft=900\n"
                    "term 1: ft=500 at=50 adj_at=250 adt=60 doc_ft=400\n");
    qv_test::FailingStream full(qv_test::StreamFault{1, true});
    EXPECT_EQ(display_query_statics(s.s, full.file()), 2u);
    // Rows past the first hundred grow the tables.
    query_statics *many = init_query_statics();
    for (uint32_t i = 0; i < 150; i++)
        ASSERT_EQ(add_row_query_statics(many, i, 0, 0, 0, 0, 0, 0, 0), 1);
    EXPECT_EQ(get_at_dl_tab(many->ft, 149), 149);
    EXPECT_EQ(display_query_statics(many, nullptr), 150u);
    free_query_statics(many);
    free_query_statics(nullptr);
}

// ---------------------------------------------------------------- against a built index

namespace {

using words_index_fixture::words_index;

// Document d holds "even" when d is even, "third" when d is a multiple of 3, "seventh" of 7
// and "tenth" of 10; documents are newest first, ten a day from 31 January 2014 back.
std::vector<std::string> numbered_texts(uint32_t n)
{
    std::vector<std::string> texts;
    for (uint32_t d = 0; d < n; d++) {
        std::string t = "doc";
        if (d % 2 == 0)
            t += " even";
        if (d % 3 == 0)
            t += " third";
        if (d % 7 == 0)
            t += " seventh";
        if (d % 10 == 0)
            t += " tenth";
        texts.push_back(t);
    }
    return texts;
}

uint32_t date_of(uint32_t d)
{
    const uint32_t k = d / 10;
    return k < 31 ? 20140131 - k : 20131231 - (k - 31);
}

std::vector<uint32_t> docs_of(const words_index &w, const char *word)
{
    dl_tab *out = init_dl_tab(16);
    const uint32_t n = get_docs_qv_index(out, w.word(word), w.index);
    std::vector<uint32_t> docs(get_pointer_dl_tab(out), get_pointer_dl_tab(out) + n);
    free_dl_tab(out);
    return docs;
}

// The statistics an accumulation of capacity m gathers over the words (rarest first, one
// file per document): a posting counts in range when its date is, passes when the filter
// admits it too, and is accumulated while there is room or its document is held; the walk of
// the term that fills the accumulator ends there. Also the true number of matching documents.
struct walk {
    uint32_t truth = 0;
};

walk accumulate(stats &s, const words_index &w, const std::vector<const char *> &words, uint32_t m,
                uint32_t from, uint32_t to, const std::vector<bool> &filter, bool all)
{
    const uint32_t n = w.index->docs->nb_docs;
    s.s->date_from = from == 100000000 ? 0 : from;
    s.s->date_to = to;
    s.s->last_doc_date = date_of(n - 1);
    s.s->first_doc_date = date_of(0);
    s.s->max_acc = m;
    s.s->nb_docs = n;
    std::vector<uint32_t> held, hits(n, 0);
    bool full = false;
    for (uint32_t i = 0; i < words.size(); i++) {
        const std::vector<uint32_t> docs = docs_of(w, words[i]);
        for (uint32_t d : docs)
            hits[d] += date_of(d) >= from && date_of(d) <= to && (filter.empty() || filter[d]);
        uint32_t at = 0, adj = 0, inr = 0, pass = 0, first = 100000000;
        for (uint32_t k = 0; k < docs.size(); k++) {
            const uint32_t d = docs[k];
            adj = k + 1;
            const bool in = date_of(d) >= from && date_of(d) <= to;
            inr += in;
            const bool ok = in && (filter.empty() || filter[d]);
            pass += ok;
            if (!ok)
                continue;
            const bool known = std::find(held.begin(), held.end(), d) != held.end();
            if (!known && held.size() == m) {
                if (!full) {
                    full = true;
                    s.s->full_at = i;
                    adj = k;
                    break;
                }
                continue;
            }
            if (!known)
                held.push_back(d);
            if (first == 100000000)
                first = k;
            at++;
        }
        add_row_query_statics(s.s, static_cast<uint32_t>(docs.size()), at, adj, at,
                              static_cast<uint32_t>(docs.size()), first, inr, pass);
    }
    s.s->full = full;
    s.s->nb_results = static_cast<uint32_t>(held.size());
    walk out;
    for (uint32_t d = 0; d < n; d++)
        out.truth += all ? hits[d] == words.size() : hits[d] > 0;
    return out;
}

}  // namespace

// Estimates of a full accumulation against the true counts: exact for one word, within a
// tenth for a date range, looser where terms combine (the walk sees only held documents).
TEST(QvIndexApproximation, EstimatesFollowTrueCountsOfABuiltIndex)
{
    words_index w(numbered_texts(600));
    std::vector<bool> tenth(600);
    for (uint32_t d = 0; d < 600; d += 10)
        tenth[d] = true;
    struct c {
        const char *name;
        std::vector<const char *> words;
        uint32_t from, to;
        bool filtered, all, searchable;
        uint32_t m;
        double tolerance;
    } cases[] = {
        {"one word", {"even"}, 0, 100000000, false, false, false, 100, 0.01},
        {"one word in January", {"even"}, 20140101, 20140131, false, false, false, 100, 0.10},
        {"two words, either", {"seventh", "third"}, 0, 100000000, false, false, false, 50, 0.25},
        {"two words, both", {"seventh", "third"}, 0, 100000000, false, true, false, 50, 0.5},
        {"one word, searchable filter", {"even"}, 0, 100000000, true, false, true, 30, 0.05},
        {"two words, filter", {"seventh", "even"}, 0, 100000000, true, false, false, 5, 0.5},
    };
    for (const c &x : cases) {
        stats s({});
        s.all(x.all ? 1 : 0);
        s.q->searchable_bool = x.searchable;
        const walk truth = accumulate(s, w, x.words, x.m, x.from, x.to, x.filtered ? tenth : std::vector<bool>{},
                                      x.all);
        if (x.filtered) {
            s.s->has_bool = 1;
            s.s->bool_bound = 60;   // "tenth" alone
        }
        ASSERT_EQ(s.s->full, 1u) << x.name;
        const uint32_t estimate = compute_total_nb_approximation(nullptr, s.q, s.s, x.m);
        EXPECT_NEAR(estimate, truth.truth, x.tolerance * truth.truth + 1) << x.name;
        RecordProperty(x.name, std::to_string(estimate) + " of " + std::to_string(truth.truth));
    }
}
