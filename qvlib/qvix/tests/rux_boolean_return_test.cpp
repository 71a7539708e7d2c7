// The Boolean return: terms assigned to the shortest BLNRTN prefix that takes them, ranked
// per prefix by the prefix's measure and cut to MAXBLN, counts scaled by hits per
// accumulated document.
#include "qvix/query/rux_boolean_return.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"

namespace {

// A small document table: per virtual document its Boolean term ids; strings by id.
struct Table {
    std::vector<std::vector<uint32_t>> docs;
    std::vector<std::string> strings;
    std::map<uint32_t, int64_t> df;   // of the standard form; absent gives 1
    std::vector<uint32_t> concept_counted;
    uint32_t nb_docs = 100;

    boolean_term_source source()
    {
        boolean_term_source s{};
        s.context = this;
        s.terms_of = [](void *c, uint32_t v, const uint32_t **ids) {
            auto &d = static_cast<Table *>(c)->docs[v];
            *ids = d.data();
            return static_cast<uint32_t>(d.size());
        };
        s.term_string = [](void *c, uint32_t id) {
            auto &t = static_cast<Table *>(c)->strings;
            return id < t.size() ? t[id].c_str() : nullptr;
        };
        s.std_df = [](void *c, uint32_t id) {
            auto &m = static_cast<Table *>(c)->df;
            auto it = m.find(id);
            return it == m.end() ? int64_t{1} : it->second;
        };
        s.count_concept = [](void *c, uint32_t id) { static_cast<Table *>(c)->concept_counted.push_back(id); };
        s.nb_docs = nb_docs;
        return s;
    }
};

struct Request {
    d_strings *prefixes = init_d_strings(10);
    dl_tab *sorts = init_dl_tab(10);
    df_tab *fbals = init_df_tab(10);
    uint32_t n = 0;
    ~Request()
    {
        rm_d_strings(prefixes, 0);
        free_dl_tab(sorts);
        free_df_tab(fbals);
    }
    void add(const char *prefix, int32_t sort = 0, float fbal = 0)
    {
        set_at_d_strings(prefixes, n, prefix);
        set_at_dl_tab(sorts, n, sort);
        set_at_df_tab(fbals, n, fbal);
        ++n;
    }
    boolean_return_request get(uint32_t max_bln) const { return {prefixes, n, sorts, fbals, max_bln, n, n}; }
};

using Pairs = std::vector<std::pair<std::string, int32_t>>;

Pairs run(Table &table, const Request &request, uint32_t max_bln, uint32_t hits, std::vector<uint32_t> vdocs = {})
{
    if (vdocs.empty())
        for (uint32_t v = 0; v < table.docs.size(); ++v)
            vdocs.push_back(v);
    rux_boolean_return *out = init_rux_boolean_return();
    EXPECT_EQ(compute_boolean_return(out, vdocs.data(), static_cast<uint32_t>(vdocs.size()), hits,
                                     request.get(max_bln), table.source()), 1);
    Pairs got;
    for (uint32_t i = 0; i < out->nb_terms; ++i)
        got.emplace_back(get_at_d_strings(nullptr, out->terms, i), get_at_dl_tab(out->counts, i));
    rm_rux_boolean_return(out, 0);
    return got;
}

// Author and year terms over four documents.
Table authors_and_years()
{
    Table t;
    t.strings = {"au:ann", "au:bob", "au:cy", "au:dee", "au:eve", "au:fay", "au:gus", "yr:2001", "yr:2002", "ti:x"};
    t.docs = {
        {0, 1, 2, 3, 4, 5, 6, 7, 9},
        {0, 1, 2, 3, 8},
        {0, 1, 2, 7},
        {0, 1, 7},
    };
    return t;
}

TEST(BooleanReturn, EachPrefixKeepsItsBestTermsUpToMaxbln)
{
    Table t = authors_and_years();
    Request r;
    r.add("au:");
    r.add("yr:");
    // Hits equal the documents: scale 1, counts unchanged. Equal counts: the later term first.
    const Pairs want = {{"au:bob", 4}, {"au:ann", 4}, {"au:cy", 3}, {"au:dee", 2}, {"au:gus", 1},
                        {"yr:2001", 3}, {"yr:2002", 1}};
    EXPECT_EQ(run(t, r, 5, 4), want);
    // The title term ti:x, prefixed by no value, never shows.
}

TEST(BooleanReturn, TheShorterOfTwoNestedPrefixesTakesTheTerms)
{
    Table t = authors_and_years();
    Request r;
    r.add("au:a");
    r.add("au:");
    const Pairs want = {{"au:bob", 4}, {"au:ann", 4}, {"au:cy", 3}};
    EXPECT_EQ(run(t, r, 3, 4), want);
    EXPECT_EQ(boolean_return_entry("au:ann", r.prefixes, r.n), 2u);
    EXPECT_EQ(boolean_return_entry("ti:x", r.prefixes, r.n), 0u);
}

TEST(BooleanReturn, RawCountsAreScaledByHitsPerDocument)
{
    Table t = authors_and_years();
    Request r;
    r.add("yr:");
    // 10 hits over 4 documents: 2.5 each.
    const Pairs want = {{"yr:2001", 7}, {"yr:2002", 2}};
    EXPECT_EQ(run(t, r, 100000000, 10), want);
}

TEST(BooleanReturn, MeasuresRankByDocumentFrequency)
{
    Table t = authors_and_years();
    t.df = {{7, 50}, {8, 1}};
    Request r;
    r.add("yr:", 1);
    // N × c / df: 2002 is rare (100 × 1 / 1), 2001 common (100 × 3 / 50).
    const Pairs want = {{"yr:2002", 100}, {"yr:2001", 6}};
    EXPECT_EQ(run(t, r, 10, 4), want);
}

TEST(BooleanReturn, AStandardFormTheBuilderLacksScoresZero)
{
    Table t = authors_and_years();
    t.df = {{7, -1}};
    Request r;
    r.add("yr:", 1);
    const Pairs want = {{"yr:2002", 100}, {"yr:2001", 0}};
    EXPECT_EQ(run(t, r, 10, 4), want);
}

TEST(BooleanReturn, LimitsAndEmptyInputs)
{
    Table t = authors_and_years();
    Request r;
    r.add("au:");
    EXPECT_TRUE(run(t, r, 0, 4).empty());                 // MAXBLN 0 keeps none
    EXPECT_EQ(run(t, r, 100000000, 4).size(), 7u);        // no limit
    EXPECT_TRUE(run(t, r, 5, 0, {3}).size() == 2u);       // one document
    Request none;
    EXPECT_TRUE(run(t, none, 5, 4).empty());              // no BLNRTN values
    Request empty_value;
    empty_value.add("");
    EXPECT_TRUE(run(t, empty_value, 5, 4).empty());       // an empty value prefixes nothing

    rux_boolean_return *out = init_rux_boolean_return();
    add_rux_boolean_return(out, "stale", 1);
    EXPECT_EQ(compute_boolean_return(out, nullptr, 0, 0, r.get(5), t.source()), 1);
    EXPECT_EQ(out->nb_terms, 0u);   // an empty accumulator clears the former list
    rm_rux_boolean_return(out, 0);
}

TEST(BooleanReturn, EveryOccurrenceIsOfferedToTheConceptCount)
{
    Table t = authors_and_years();
    Request r;
    r.add("yr:");
    run(t, r, 5, 4, {2, 3});
    EXPECT_EQ(t.concept_counted, (std::vector<uint32_t>{0, 1, 2, 7, 0, 1, 7}));
}

// A search that meets its documents one at a time counts them into one record and ranks
// once; the scaled count the measures read and the written count scale apart.
TEST(BooleanReturn, CountingDocumentByDocumentRanksLikeTheWholeSet)
{
    Table t = authors_and_years();
    t.df = {{7, 50}, {8, 1}};
    Request r;
    r.add("yr:", 4, 1.0F);   // reads the scaled count and the hits
    r.add("au:");
    const boolean_term_source source = t.source();
    boolean_return_counts *counts = init_boolean_return_counts();
    ASSERT_NE(counts, nullptr);
    rux_boolean_return *whole = init_rux_boolean_return();
    rux_boolean_return *parts = init_rux_boolean_return();
    ASSERT_EQ(compute_boolean_return(whole, std::vector<uint32_t>{0, 1, 2, 3}.data(), 4, 10, r.get(3), source), 1);
    for (int run = 0; run < 2; ++run) {   // a second query on the same record starts afresh
        clear_boolean_return_counts(counts);
        clear_rux_boolean_return(parts);
        for (uint32_t v = 0; v < 4; ++v)
            ASSERT_EQ(count_boolean_terms_boolean_return(counts, v, r.get(3), source), 1);
        ASSERT_EQ(rank_boolean_return(parts, counts, {10, 2.5F, 2.5F}, r.get(3), source), 1);
        ASSERT_EQ(parts->nb_terms, whole->nb_terms);
        for (uint32_t i = 0; i < whole->nb_terms; ++i) {
            EXPECT_STREQ(get_at_d_strings(nullptr, parts->terms, i), get_at_d_strings(nullptr, whole->terms, i));
            EXPECT_EQ(get_at_dl_tab(parts->counts, i), get_at_dl_tab(whole->counts, i));
        }
    }
    // Output scale 1 writes the scores themselves: au counts 4, 4, 3 unscaled.
    clear_rux_boolean_return(parts);
    ASSERT_EQ(rank_boolean_return(parts, counts, {10, 2.5F, 1.0F}, r.get(3), source), 1);
    ASSERT_EQ(parts->nb_terms, 5u);
    EXPECT_STREQ(get_at_d_strings(nullptr, parts->terms, 2), "au:bob");
    EXPECT_EQ(get_at_dl_tab(parts->counts, 2), 4);
    EXPECT_EQ(get_at_dl_tab(parts->counts, 4), 3);
    rm_rux_boolean_return(parts, 0);
    rm_rux_boolean_return(whole, 0);
    free_boolean_return_counts(counts);
}

}   // namespace
