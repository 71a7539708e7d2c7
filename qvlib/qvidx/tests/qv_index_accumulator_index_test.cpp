// The accumulation over a real built index of nine documents: the weights of a rare and an
// everywhere word, tf 2, M = 2 with a limited first word, the Boolean filters in a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/latin1_words.h"
#include "qvidx/file_collection/file_collection.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_accumulator_query.h"
#include "qvidx/qv_index/qv_index_build_mem.h"
#include "qvidx/qv_index/qv_index_concordance.h"
#include "qvidx/qv_index/qv_index_bool_query.h"
#include "qvidx/qv_index/qv_index_query_engine.h"
#include "qvidx/qv_index/qv_index_query_result.h"
#include "qvidx/qv_index/qv_index_transparency.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "qvidx/tests/mem_built_index.h"

namespace {

// Nine documents: rare twice in 0; alpha in 1, 5, 7; beta in 5, 7; every everywhere.
const std::vector<std::string> nine = {"every rare rare", "every alpha", "every", "every", "every",
                                       "every alpha beta", "every", "every alpha beta", "every"};

// A document's id is its position in the list, so the ids expected below (rare in 0, alpha in 1, 5
// and 7) hold only while the order of the nine texts is kept.
struct built_nine : qvidx_test::mem_built_index {
    built_nine() : mem_built_index(nine) {}
};

// docs[k] and scores[k] belong together, so both vectors have the same length and order.
struct run_result {
    std::vector<uint32_t> docs;
    std::vector<double> scores;
    double score_of(uint32_t d) const
    {
        for (size_t k = 0; k < docs.size(); ++k)
            if (docs[k] == d)
                return scores[k];
        // -1.0 marks a document without an entry. No real score equals it, since a score is a
        // positive term frequency times a squared logarithm.
        return -1.0;
    }
};

// Accumulates the words in the order given. That order matters once m is small: the first word
// takes the room, and later words only raise the documents it left. A null accept leaves the
// documents unfiltered.
run_result run(const built_nine &b, const std::vector<const char *> &words, uint32_t m, int limit_first,
               bool (*accept)(void *, uint32_t) = nullptr)
{
    std::vector<uint32_t> terms;
    for (const char *w : words)
        terms.push_back(b.word(w));
    accumulator_buffers buf;
    EXPECT_EQ(init_accumulator_buffers(&buf, m), 1);
    accumulation_options opt{};
    opt.limit_first = limit_first;
    opt.accept = accept;
    accumulation a = accumulate_terms_qv_index(&buf, terms.data(), static_cast<uint32_t>(terms.size()), b.index,
                                               nullptr, &opt, nullptr, nullptr);
    // The accumulation only points at its documents and scores, so they are copied out before the
    // buffers are released.
    run_result r{{a.docs, a.docs + a.n}, {a.scores, a.scores + a.n}};
    rm_accumulator_buffers(&buf);
    return r;
}

}  // namespace

TEST(QvIndexAccumulatorIndex, ScoringTable)
{
    built_nine b;
    ASSERT_NE(b.index, nullptr);
    ASSERT_EQ(get_nb_doc_qv_index(b.index), 9u);
    // The weight of a word found in ft of n documents is (ln((n + 1) / ft))^2. With n = 9 that is
    // 5.3019 for ft = 1, about 2.590 for ft = 2, about 1.450 for ft = 3 and 0.0111 for ft = 9.
    const double w1 = word_weight_qv_index(9, 1), w9 = word_weight_qv_index(9, 9);
    const double w3 = word_weight_qv_index(9, 3), w2 = word_weight_qv_index(9, 2);
    EXPECT_NEAR(w1, 5.3019, 1e-4);

    run_result rare = run(b, {"rare"}, 100, 1);
    EXPECT_EQ(rare.docs, (std::vector<uint32_t>{0}));
    // Term frequency 2 doubles the weight: 2 x 5.3019 = 10.6038.
    EXPECT_NEAR(rare.score_of(0), 10.6038, 1e-4);

    run_result every = run(b, {"every"}, 100, 1);
    ASSERT_EQ(every.docs.size(), 9u);
    EXPECT_NEAR(every.score_of(4), 0.0111, 1e-4);
    EXPECT_GT(w9, 0.0);

    // M = 2: the first word's documents 1, 5, 7 leave 1 and 5; beta (5, 7) raises 5 only.
    run_result small = run(b, {"alpha", "beta"}, 2, 1);
    EXPECT_EQ(small.docs, (std::vector<uint32_t>{1, 5}));
    EXPECT_DOUBLE_EQ(small.score_of(1), w3);
    // About 1.450 + 2.590 = 4.040. Document 7 holds both words too, but alpha found no room for
    // it, so its beta posting opens no entry.
    EXPECT_DOUBLE_EQ(small.score_of(5), w3 + w2);

    // With room every document scores what it holds.
    run_result wide = run(b, {"beta", "alpha", "rare"}, 100, 0);
    // The ids come out ascending although the words arrive as beta (5, 7), alpha (1, 5, 7) and
    // rare (0).
    EXPECT_EQ(wide.docs, (std::vector<uint32_t>{0, 1, 5, 7}));
    EXPECT_DOUBLE_EQ(wide.score_of(7), w3 + w2);

    // A word the index lacks, and a filter that rejects everything, give nothing.
    EXPECT_TRUE(run(b, {"absentword"}, 100, 1).docs.empty());
    EXPECT_TRUE(run(b, {"alpha"}, 100, 1, [](void *, uint32_t) { return false; }).docs.empty());
}

namespace {

// Words cut at spaces, marks included.
token *space_next(tokenizer_o *, token *t, const char *text)
{
    // The position lives in the token's progress, not in the tokenizer. In "- alpha" the first
    // call leaves progress at 1; the second skips the blank and sets start 2, end 6 and progress
    // 7.
    int32_t p = t->progress;
    while (text[p] == ' ')
        ++p;
    // Reached for an empty text and for trailing blanks alike, so no empty token is ever returned.
    if (text[p] == 0)
        return nullptr;
    int32_t e = p;
    while (text[e] != 0 && text[e] != ' ')
        ++e;
    t->start = p;
    // end is the index of the last character, not one past it, while progress is one past it.
    t->end = e - 1;
    t->progress = e;
    // The same token is filled again on each call, so the previous word has to go before the new
    // one is appended.
    clear_d_string(t->text);
    memcat_d_string(t->text, text + p, static_cast<uint64_t>(e - p));
    return t;
}
token *space_first(tokenizer_o *tk, token *t, const char *text)
{
    // Starting from 0 lets a token that has already walked one text be used for another.
    t->progress = 0;
    return space_next(tk, t, text);
}
token *space_get(tokenizer_o *)
{
    auto *t = new token{};
    t->text = init_d_string(32);
    return t;
}
void space_rm(tokenizer_o *, token *t, int32_t)
{
    // The text goes first, because its pointer is lost with the token.
    free_d_string(t->text);
    delete t;
}
tokenizer_o space_tokenizer()
{
    // Value-initialised, so every slot not set below is null.
    tokenizer_o tk{};
    tk.count = 1;
    tk.slots.first_token = space_first;
    tk.slots.next_token = space_next;
    tk.slots.getToken = space_get;
    tk.slots.rmToken = space_rm;
    return tk;
}

// An internal query made by hand: its tables and nothing more.
struct hand_query {
    internal_query q{};
    hand_query()
    {
        // These five tables belong to the struct, and the destructor frees the same five. A table
        // added here needs its release there.
        q.token_offsets = init_dl_tab(8);
        q.token_texts = init_d_string(64);
        q.term_ids = init_dl_tab(8);
        q.term_values = init_dl_tab(8);
        q.term_freqs = init_dl_tab(8);
    }
    ~hand_query()
    {
        free_dl_tab(q.token_offsets);
        free_d_string(q.token_texts);
        free_dl_tab(q.term_ids);
        free_dl_tab(q.term_values);
        free_dl_tab(q.term_freqs);
    }
    std::vector<uint32_t> ids() const
    {
        std::vector<uint32_t> out;
        // nb_terms bounds the read. The stored int32_t ids are cast back so that they compare with
        // those from b.word.
        for (uint32_t i = 0; i < q.nb_terms; ++i)
            out.push_back(static_cast<uint32_t>(get_at_dl_tab(q.term_ids, i)));
        return out;
    }
};

}  // namespace

TEST(QvIndexAccumulatorIndex, PreprocessingTable)
{
    built_nine b;
    ASSERT_NE(b.index, nullptr);
    // Has to run before the first query, as the rows with "the" count on it being a stop word.
    create_stop_words_list();
    const uint32_t alpha = b.word("alpha"), rare = b.word("rare"), beta = b.word("beta");
    struct row {
        const char *text;
        int rank;
        std::vector<uint32_t> want;
    } rows[] = {
        {"the alpha absentword rare", 0, {alpha, rare}},
        {"the alpha absentword rare", 1, {rare, alpha}},   // rarest first
        {"beta alpha rare", 1, {rare, beta, alpha}},
        {"the", 0, {}},                                    // a stop word alone
        {"", 0, {}},
    };
    for (const row &r : rows) {
        hand_query h;
        query_context c{};
        c.rank_terms = static_cast<uint32_t>(r.rank);
        // Without a limit, ranking only reorders the terms. "beta alpha rare" becomes rare (1
        // document), beta (2), alpha (3).
        c.max_rank_terms = QUERY_NO_LIMIT;
        // For "the alpha absentword rare" two terms remain, so entry 2 of the offsets has to be
        // 25, the length of the whole text.
        preprocess_query_qv_index(&h.q, r.text, b.index, &c, nullptr);
        EXPECT_EQ(h.ids(), r.want) << r.text;
        // The offsets end with the text's length and a 0.
        EXPECT_EQ(get_at_dl_tab(h.q.token_offsets, h.q.nb_terms), static_cast<int32_t>(strlen(r.text))) << r.text;
    }
    // Marks: the word tokenizer drops "+" and "-", so a tokenizer of space-cut words runs.
    tokenizer_o *words = b.index->tokenizer;
    tokenizer_o spaces = space_tokenizer();
    b.index->tokenizer = &spaces;
    const row marked[] = {
        {"- alpha", 0, {}},            // the only word marked: no terms
        {"- alpha rare", 0, {rare}},   // the mark is spent on alpha
        {"+ the alpha", 0, {}},        // a stop word leaves the mark
        {"+ - absentword alpha", 0, {}},
        {"alpha -", 0, {alpha}},
    };
    for (const row &r : marked) {
        hand_query h;
        preprocess_query_qv_index(&h.q, r.text, b.index, nullptr, nullptr);
        EXPECT_EQ(h.ids(), r.want) << r.text;
    }
    // The word tokenizer has to be back before the query below. Also, spaces is a local declared
    // after b, so b would outlive the tokenizer it points to.
    b.index->tokenizer = words;

    hand_query h;
    preprocess_query_qv_index(&h.q, "the alpha rare", b.index, nullptr, nullptr);
    // Offsets count in the original text, dropped words included: "the " puts alpha at 4, and "the
    // alpha " puts rare at 10.
    EXPECT_EQ(get_at_dl_tab(h.q.token_offsets, 0), 4);
    EXPECT_EQ(get_at_dl_tab(h.q.token_offsets, 1), 10);
    EXPECT_EQ(get_at_dl_tab(h.q.term_values, 1), 1);
}

namespace {

std::vector<int32_t> result_docs(const query_result *r)
{
    std::vector<int32_t> out;
    for (uint32_t i = 0; i < r->count; ++i)
        out.push_back(get_at_dl_tab(r->docs, i));
    return out;
}

}  // namespace

// The queries into a result, over the index alone and with an aux index of the same nine
// documents (numbered 9 to 17 in the result).
TEST(QvIndexAccumulatorIndex, QueriesIntoResults)
{
    built_nine b, aux;
    ASSERT_NE(b.index, nullptr);
    ASSERT_NE(aux.index, nullptr);
    create_stop_words_list();
    query_engine *engine = init_query_engine();
    query_context *context = init_query_context();
    query_result *result = init_query_result();
    ASSERT_TRUE(engine && context && result);

    // For "alpha beta" documents 5 and 7 hold both words and come before 1, which holds alpha
    // alone; 5 and 7 tie and the lower id leads. An aux document is numbered 9 higher, so aux 5
    // becomes 14.
    struct row {
        const char *text;
        std::vector<int32_t> alone, with_aux;
    } rows[] = {
        {"rare", {0}, {0, 9}},
        {"alpha beta", {5, 7, 1}, {5, 7, 14, 16, 1, 10}},
        {"the", {}, {}},
        {"absentword", {}, {}},
    };
    for (const row &r : rows) {
        // One result serves all rows, so each query must replace what the last one left: "the" has
        // to end empty right after a query that found three documents.
        EXPECT_EQ(query_qv_index(result, r.text, b.index, context, engine), static_cast<int>(r.alone.size())) << r.text;
        std::vector<int32_t> got = result_docs(result);
        std::vector<int32_t> want = r.alone;
        EXPECT_EQ(got, want) << r.text;
    }
    d_string *out = init_d_string(64);
    EXPECT_EQ(query_standard_qv_index(out, "rare", b.index), 1);
    // rfind with position 0 can match only at the start, so this checks the opening of the text
    // and leaves the rest open.
    EXPECT_EQ(std::string(out->buff).rfind("Number of documents: 1", 0), 0u) << out->buff;
    free_d_string(out);

    ASSERT_EQ(switch_aux_qv_index(b.index, aux.index), 1);
    for (const row &r : rows) {
        query_qv_index(result, r.text, b.index, context, engine);
        std::vector<int32_t> got = result_docs(result);
        // Both sides are sorted, so this checks which documents are found and not their order.
        std::sort(got.begin(), got.end());
        std::vector<int32_t> want = r.with_aux;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << r.text;
    }
    // The Boolean queries below expect documents of b alone. Detaching here also matters at the
    // end of the test, where aux is destroyed before b.
    unload_aux_idx_qv_index(b.index);

    // A Boolean group with no terms rejects every document.
    internal_bool_query *q = init_internal_bool_query();
    ASSERT_NE(q, nullptr);
    const uint32_t alpha = b.word("alpha");
    // The count leaves out group 0, which holds the words to score. A count of 1 thus adds one
    // filter group, and it stays empty; a count of 0 further down means no filter.
    set_group_count_internal_bool_query(q, 1);
    set_group_internal_bool_query(q, 0, &alpha, 1, b.index);
    EXPECT_EQ(accumulator_bool_query_qv_index(result, q, b.index, context, engine, nullptr, 0), 0);
    EXPECT_EQ(result->count, 0u);
    set_group_count_internal_bool_query(q, 0);
    set_group_internal_bool_query(q, 0, &alpha, 1, b.index);
    accumulator_bool_query_qv_index(result, q, b.index, context, engine, nullptr, 1);
    std::vector<int32_t> bool_docs = result_docs(result);
    std::sort(bool_docs.begin(), bool_docs.end());
    EXPECT_EQ(bool_docs, (std::vector<int32_t>{1, 5, 7}));
    ASSERT_NE(result->transparency, nullptr);
    EXPECT_EQ(result->transparency->nb_terms, 1u);
    // The one term, alpha, contributed to documents 1, 5 and 7.
    EXPECT_EQ(get_at_dl_tab(result->transparency->nb_docs_term_contributed, 0), 3);
    free_internal_bool_query(q);

    rm_query_result(result, 0);
    rm_query_context(context, 0);
    rm_query_engine(engine, 0, 0);
}
