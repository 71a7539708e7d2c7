// Restriction of result lists by document type and Boolean terms (both paths: Boolean terms
// checked per document, ordinary terms through their postings), the documents meeting every
// Boolean group, and the id operations beneath them, over a small built index.
#include "qvidx/qv_index/qv_index_restrict.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvidx/qv_index/qv_index_bool_query.h"
#include "qvidx/tests/words_index_fixture.h"
#include "qvstd/d_string.h"

namespace {

using words_index_fixture::words_index;
// What the conversion gives for an external id found in neither index. It is larger than the
// document numbers used here, so it sorts behind them.
constexpr int32_t kAbsent = 100000000;

// Six documents with external ids 100, 110, ... 150; xa, xb and xc are Boolean terms.
struct six_docs : words_index {
    // Documents are numbered from 0 in the order of these texts, and document 1 is the only one of
    // type 2. The expected results below follow from this small table: xa is in 0, 2 and 3, xb in
    // 1 and 4, xc in 2, 3 and 4.
    six_docs() : words_index({"xa word", "xb word", "xc xa", "xa xc word", "xb xc", "word"})
    {
        extern_ids({100, 110, 120, 130, 140, 150});
        types({1, 2, 1, 1, 1, 1});
        boolean_words({"xa", "xb", "xc"});
    }
};

// The weights are compared exactly, which works because a restriction passes them through and
// computes nothing.
struct restricted {
    std::vector<int32_t> docs;
    std::vector<float> weights;
    bool operator==(const restricted &) const = default;
};

// Takes external ids and turns the words into term numbers first. Both outputs have one element
// more than the input, so they have storage even for an empty list. There must be a weight for
// each document.
restricted restrict_of(const six_docs &s, std::vector<int32_t> docs, std::vector<float> weights,
                       const std::vector<const char *> &words, const std::vector<uint32_t> &types)
{
    std::vector<uint32_t> terms;
    for (const char *w : words)
        terms.push_back(s.word(w));
    std::vector<int32_t> out(docs.size() + 1, -1);
    std::vector<float> out_weights(docs.size() + 1, -1);
    const uint32_t n = restrict_query_qv_index(out.data(), out_weights.data(), docs.data(), weights.data(),
                                               static_cast<uint32_t>(docs.size()), terms.data(),
                                               static_cast<uint32_t>(terms.size()), types.data(),
                                               static_cast<uint32_t>(types.size()), s.index);
    // Entries past the returned count are not results and are cut off before the comparison.
    out.resize(n);
    out_weights.resize(n);
    return {out, out_weights};
}

// Gives one character for each of the six documents: x where every group has at least one of its
// words in the document, and the original dot elsewhere.
std::string marks(const six_docs &s, const std::vector<std::vector<const char *>> &groups)
{
    internal_bool_query *q = init_internal_bool_query();
    set_group_count_internal_bool_query(q, static_cast<uint32_t>(groups.size()));
    for (uint32_t g = 0; g < groups.size(); g++) {
        std::vector<uint32_t> terms;
        for (const char *w : groups[g])
            terms.push_back(s.word(w));
        // Groups are numbered from 1 in the query, hence g + 1.
        set_group_internal_bool_query(q, g + 1, terms.data(), static_cast<uint32_t>(terms.size()), s.index);
    }
    d_string *out = init_d_string(0);
    memcpy_d_string(out, "......", 6);
    EXPECT_EQ(get_bool_docs(out, q, s.index), 0);
    std::string text(out->buff, out->length);
    free_d_string(out);
    rm_internal_bool_query(q);
    return text;
}

}  // namespace

TEST(QvIndexRestrict, BooleanTermsCheckedPerDocumentInGivenOrder)
{
    // The kept documents stay in the order given. An empty list of terms or types keeps nothing;
    // it does not switch that condition off.
    six_docs s;
    struct c {
        const char *name;
        std::vector<int32_t> docs;
        std::vector<const char *> words;
        std::vector<uint32_t> types;
        restricted want;
    } cases[] = {
        {"xc in type 1", {130, 100, 120, 999, 140}, {"xc"}, {1}, {{130, 120, 140}, {3, 1, 2, 9, 4}}},
        {"xb in type 2", {110, 140}, {"xb"}, {2}, {{110}, {3}}},
        {"either term, either type", {150, 110, 100}, {"xb", "xa"}, {2, 1}, {{110, 100}, {1, 2}}},
        {"no term", {100, 120}, {}, {1}, {}},
        {"no type", {100, 120}, {"xa"}, {}, {}},
        {"unknown ids only", {7, 8}, {"xa"}, {1}, {}},
    };
    for (c &x : cases) {
        std::vector<float> weights;
        for (size_t i = 0; i < x.docs.size(); i++)
            weights.push_back(static_cast<float>(i == 0 ? 3 : i));
        // Weights of the kept documents, in the given order.
        restricted want = x.want;
        // The expected weights are worked out from the input positions. In the first case the
        // inputs weigh 3, 1, 2, 3 and 4, so 130, 120 and 140 must come back with 3, 2 and 4.
        if (!want.docs.empty()) {
            want.weights.clear();
            for (int32_t d : want.docs)
                for (size_t i = 0; i < x.docs.size(); i++)
                    if (x.docs[i] == d)
                        want.weights.push_back(weights[i]);
        }
        EXPECT_EQ(restrict_of(s, x.docs, weights, x.words, x.types), want) << x.name;
    }
}

TEST(QvIndexRestrict, OrdinaryTermsGoThroughTheirPostings)
{
    six_docs s;
    // "word" is in 0, 1, 3 and 5; type 1 leaves 0, 3, 5. Kept ascending with their weights.
    EXPECT_EQ(restrict_of(s, {150, 130, 110, 100}, {5, 3, 1, 0.5f}, {"word"}, {1}),
              (restricted{{100, 130, 150}, {0.5f, 3, 5}}));
    // One ordinary term sends Boolean ones this way too: xa's 0, 2, 3 join word's (twice
    // listed documents are kept once), an unknown id sorts last and is never kept.
    EXPECT_EQ(restrict_of(s, {120, 999, 110, 100, 130}, {2, 9, 1, 0, 3}, {"xa", "word"}, {1}),
              (restricted{{100, 120, 130}, {0, 2, 3}}));
    // An empty type list keeps nothing on this path either.
    EXPECT_EQ(restrict_of(s, {100, 130}, {1, 2}, {"word"}, {}), restricted{});
    EXPECT_EQ(restrict_of(s, {110}, {1}, {"word"}, {1}), restricted{});   // 1 is of type 2
}

TEST(QvIndexRestrict, SortAndMergeDocuments)
{
    std::vector<int32_t> docs = {5, 1, 4, 1, 9, 0};
    std::vector<float> weights = {50, 10, 40, 11, 90, 0};
    // Each weight moves with its document. The two entries for document 1 keep their order, 10
    // before 11.
    sort_docs_qv_index(docs.data(), weights.data(), 6);
    EXPECT_EQ(docs, (std::vector<int32_t>{0, 1, 1, 4, 5, 9}));
    EXPECT_EQ(weights, (std::vector<float>{0, 10, 11, 40, 50, 90}));
    std::vector<int32_t> alone = {3, 2, 2, -1};
    // The weights may be null when just the ids matter, and with a count of 0 the ids may be null
    // too.
    sort_docs_qv_index(alone.data(), nullptr, 4);
    EXPECT_EQ(alone, (std::vector<int32_t>{-1, 2, 2, 3}));
    sort_docs_qv_index(nullptr, nullptr, 0);

    // Both lists are ascending in all cases. A candidate listed twice does not double a document,
    // while a document listed twice is kept twice.
    struct c {
        std::vector<int32_t> docs, candidates, want;
    } cases[] = {
        {{2, 5, 9}, {5, 5, 9}, {5, 9}},
        {{5, 5, 7}, {5}, {5, 5}},      // equal documents all meet the same candidate
        {{1, 2}, {3, 4}, {}},
        {{}, {1}, {}},
        {{1}, {}, {}},
    };
    for (const c &x : cases) {
        std::vector<float> w;
        // Weights of ten times the id let the check below derive the right weight from the id
        // alone.
        for (int32_t d : x.docs)
            w.push_back(static_cast<float>(d) * 10);
        std::vector<int32_t> out(x.docs.size() + 1);
        std::vector<float> out_w(x.docs.size() + 1);
        const uint32_t n = merge_docs_qv_index(out.data(), out_w.data(), x.docs.data(), w.data(),
                                               static_cast<uint32_t>(x.docs.size()), x.candidates.data(),
                                               static_cast<uint32_t>(x.candidates.size()));
        ASSERT_EQ(n, x.want.size());
        for (uint32_t i = 0; i < n; i++) {
            EXPECT_EQ(out[i], x.want[i]);
            EXPECT_EQ(out_w[i], static_cast<float>(x.want[i]) * 10);
        }
    }
}

TEST(QvIndexRestrict, IdConversionsReachTheAuxIndex)
{
    six_docs s;
    words_index aux({"aux one", "aux two"});
    aux.extern_ids({100, 500});   // 100 is the main index's first
    // Auxiliary documents are numbered after the six main ones, so id 500, number 1 there, becomes
    // 6 + 1 = 7. Id 100 exists in both indexes and resolves to the main one, number 0.
    ASSERT_EQ(switch_aux_qv_index(s.index, aux.index), 1);
    std::vector<int32_t> ids = {130, 500, 100, 12345};
    convert_to_universal_internal_ids_qv_index(ids.data(), 4, s.index);
    EXPECT_EQ(ids, (std::vector<int32_t>{3, 7, 0, kAbsent}));
    // Drops the unknown id, which has no document to convert back to.
    ids.pop_back();
    convert_to_external_ids_qv_index(ids.data(), 3, s.index);
    EXPECT_EQ(ids, (std::vector<int32_t>{130, 500, 100}));
    // The auxiliary index must be detached here: aux is declared after s and destroyed first,
    // while s.index would still refer to it.
    unload_aux_idx_qv_index(s.index);
}

TEST(QvIndexRestrict, BoolDocsMeetEveryGroup)
{
    six_docs s;
    // (xa or xb) and xc: documents 2, 3 and 4; bytes before and between stay.
    EXPECT_EQ(marks(s, {{"xa", "xb"}, {"xc"}}), "..xxx.");
    // Three groups leave document 3 alone, the only one holding xc, xa and word together.
    EXPECT_EQ(marks(s, {{"xc"}, {"xa"}, {"word"}}), "...x..");
    EXPECT_EQ(marks(s, {{"xa"}}), "x.xx..");
    EXPECT_EQ(marks(s, {{"xb"}, {"xa"}}), "......");
    EXPECT_EQ(marks(s, {{"xa"}, {"nosuchword"}}), "......");   // a group without documents
    // A query without groups marks nothing, not every document.
    EXPECT_EQ(marks(s, {}), "......");
    // Marks past the string's end grow it.
    internal_bool_query *q = init_internal_bool_query();
    set_group_count_internal_bool_query(q, 1);
    const uint32_t word = s.word("word");
    set_group_internal_bool_query(q, 1, &word, 1, s.index);
    // Starts from an empty string. The word is in 0, 1, 3 and 5, so the string must grow to reach
    // position 5, and position 4, which gets no mark, must read as 0.
    d_string *out = init_d_string(0);
    EXPECT_EQ(get_bool_docs(out, q, s.index), 0);
    EXPECT_EQ(get_at_d_string(out, 5), static_cast<unsigned>('x'));
    EXPECT_EQ(get_at_d_string(out, 4), 0u);
    EXPECT_EQ(get_at_d_string(out, 0), static_cast<unsigned>('x'));
    free_d_string(out);
    rm_internal_bool_query(q);
}
