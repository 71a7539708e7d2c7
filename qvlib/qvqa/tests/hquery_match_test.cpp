// Passage queries applied to passages: the pattern automaton read into the walk's table,
// the router's walk over the contexts of a tiny QA index merged into the QA result, the
// QA-context walk (first transition, wildcard captures, stop at the end) and the passage test.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <string>
#include <tuple>
#include <vector>

#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/mul_l4_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/mul_l4.h"
#include "qvidx/index_qa/index_qa.h"
#include "qvidx/qv_index/qvidx_kinds.h"
#include "qvidx/tests/index_qa_sample.h"
#include "qvqa/cont_result.h"
#include "qvqa/hquery.h"
#include "qvqa/hquery_match.h"
#include "qvqa/htext.h"
#include "qvqa/qa_result.h"
#include "qvqa/qql.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "zade/zade_kinds.h"

namespace {

// A pattern written as (from, term, weight, count, to) transitions and final states.
struct pattern_plan {
    std::vector<std::tuple<uint32_t, uint32_t, float, int32_t, uint32_t>> transitions;
    std::vector<uint32_t> finals;
    uint32_t states;
    uint32_t wildcard = HPATTERN_NO_WILDCARD;
};

fso *automaton(const pattern_plan &p)
{
    fso *f = new_fso_mul_l4(MUL_L4_FIRST_CAPACITY, HQUERY_PATTERN_BANDS);
    if (f == nullptr)
        return nullptr;
    for (uint32_t s = 0; s < p.states; ++s)
        addState_fsobject(f);
    for (const auto &[from, term, weight, count, to] : p.transitions) {
        const uint32_t letters[3] = {term, std::bit_cast<uint32_t>(weight), static_cast<uint32_t>(count)};
        addTrans_fsobject(f, from, letters, to);
    }
    for (uint32_t s : p.finals)
        setStateType_fsobject(f, s, FSO_FINAL);
    if (p.wildcard != HPATTERN_NO_WILDCARD)
        f->slots.props(f)->defaults[0] = p.wildcard;
    return f;
}

// A query over a hand-made automaton, so that the walk is seen apart from the compiler.
struct query_holder {
    hquery_pattern holder{};
    hquery q{};
    explicit query_holder(fso *f)
    {
        holder.automaton = f;
        q.pattern = &holder;
    }
    ~query_holder() { rm_fsobject(holder.automaton); }
    query_holder(const query_holder &) = delete;
    query_holder &operator=(const query_holder &) = delete;
};

TEST(HqueryMatch, AutomatonReadIntoTheWalkTable)
{
    pattern_plan p{{{0, 7, 1.5f, 0, 1}, {0, 9, 0.25f, 2, 2}, {1, 3, 0.0f, 1, 2}}, {2}, 3, 42};
    fso *f = automaton(p);
    ASSERT_NE(f, nullptr);
    hpattern view;
    ASSERT_EQ(hpattern_from_fso(&view, f), 1);
    EXPECT_EQ(view.final, (std::vector<uint8_t>{0, 0, 1}));
    EXPECT_EQ(view.wildcard, 42u);
    ASSERT_EQ(view.transitions.size(), 3u);
    auto as_tuples = [](const std::vector<hpattern_transition> &v) {
        std::vector<std::tuple<uint32_t, float, int32_t, uint32_t>> out;
        for (const hpattern_transition &t : v)
            out.emplace_back(t.term, t.weight, t.count, t.to);
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(as_tuples(view.transitions[0]),
              (std::vector<std::tuple<uint32_t, float, int32_t, uint32_t>>{{7, 1.5f, 0, 1}, {9, 0.25f, 2, 2}}));
    EXPECT_EQ(as_tuples(view.transitions[1]),
              (std::vector<std::tuple<uint32_t, float, int32_t, uint32_t>>{{3, 0.0f, 1, 2}}));
    EXPECT_TRUE(view.transitions[2].empty());

    // The engine keeps the table until the query names another automaton.
    hquery_match_engine *e = init_hquery_match_engine();
    ASSERT_NE(e, nullptr);
    {
        query_holder h(f);
        const hpattern *first = pattern_view_hquery(e, &h.q);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(pattern_view_hquery(e, &h.q), first);
        EXPECT_EQ(first->wildcard, 42u);
        fso *g = automaton({{{0, 5, 1.0f, 0, 1}}, {1}, 2});
        ASSERT_NE(g, nullptr);
        h.holder.automaton = g;
        rm_fsobject(f);
        const hpattern *second = pattern_view_hquery(e, &h.q);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->wildcard, HPATTERN_NO_WILDCARD);
        EXPECT_EQ(second->final, (std::vector<uint8_t>{0, 1}));
        h.holder.automaton = nullptr;   // no pattern: no table
        EXPECT_EQ(pattern_view_hquery(e, &h.q), nullptr);
        rm_fsobject(g);
    }
    rm_hquery_match_engine(e);
    EXPECT_EQ(hpattern_from_fso(&view, nullptr), 0);
    EXPECT_TRUE(view.final.empty());
}

// The tiny index: its words are their own indexed forms.
class HqueryMatchIndex : public testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(index_qa_sample::register_loading_kinds(), 1);
    }

    enum word : uint32_t { who, is, president, of, france, macron, scholz, the, leads, germany };

    void SetUp() override
    {
        index_qa_sample::sample s;
        s.words = {"who", "is", "president", "of", "france", "macron", "scholz", "the", "leads", "germany"};
        for (uint32_t w = 0; w < s.words.size(); ++w)
            s.word_map.push_back(w);
        s.docs.push_back({"d0", {{macron, is, president, of, france}, {scholz, is, president, of, france}}});
        s.docs.push_back({"d1", {{the, president, of, france, is, macron}, {macron, is, president, of, france}}});
        s.docs.push_back({"d2", {{scholz, leads, germany}}});
        s.compute();
        qa = index_qa_sample::write_and_load(s, prefix);
        ASSERT_NE(qa, nullptr);
        docs = s.docs;
    }
    void TearDown() override { rm_index_qa(qa); }

    // A result, an engine and a passage for "who is president of france", released at the end.
    struct president_run {
        qa_result *r = init_qa_result();
        hquery_match_engine *e = init_hquery_match_engine();
        htext *t = init_htext();
        qql_query query{};
        president_run() { query.ids = {who, is, president, of, france, QA_END_OF_IDS}; }
        ~president_run()
        {
            rm_htext(t, 0);
            rm_hquery_match_engine(e);
            rm_qa_result(r);
        }
        bool ready() const { return r != nullptr && e != nullptr && t != nullptr; }
    };

    // Every context of the index as a router passage: the words the index stores.
    template <typename Visit> void each_passage(htext *t, Visit visit)
    {
        dl_tab *words = init_dl_tab(64);
        ASSERT_NE(words, nullptr);
        for (uint32_t d = 0; d + 1 <= docs.size(); ++d)
            for (uint32_t k = qa->doc_contexts[d]; k < qa->doc_contexts[d + 1]; ++k) {
                const uint32_t n = read_context_index_qa(qa, k, words);
                ASSERT_NE(n, INDEX_QA_NO_WORD);
                std::vector<uint32_t> ids(n);
                for (uint32_t j = 0; j < n; ++j)
                    ids[j] = static_cast<uint32_t>(get_at_dl_tab(words, j));
                ASSERT_EQ(flat_text_to_htext(t, ids.data(), n, nullptr), 1);
                t->doc = static_cast<int32_t>(d);
                t->context = static_cast<int32_t>(k - qa->doc_contexts[d]);
                visit();
            }
        free_dl_tab(words);
    }

    qv_test::ScratchDir dir;
    std::string prefix = dir.at("qa");
    index_qa *qa = nullptr;
    std::vector<index_qa_sample::document> docs;
};

// (macron | scholz) is president of france, or "of france" capturing france, which the
// question holds and so never answers.
pattern_plan president_pattern()
{
    using W = uint32_t;
    return {{{0, W{5}, 0.0f, 1, 1},
             {0, W{6}, 0.0f, 1, 1},
             {1, W{1}, 1.0f, 0, 2},
             {2, W{2}, 1.0f, 0, 3},
             {3, W{3}, 0.0f, 0, 4},
             {4, W{4}, 1.0f, 0, 5},
             {0, W{3}, 0.0f, 0, 6},
             {6, W{4}, 2.0f, 1, 5}},
            {5},
            7};
}

TEST_F(HqueryMatchIndex, RouterWalkMergesAnswersOfEveryContext)
{
    query_holder h(automaton(president_pattern()));
    ASSERT_NE(h.holder.automaton, nullptr);
    president_run run;
    ASSERT_TRUE(run.ready());
    auto &[r, e, t, query] = run;

    each_passage(t, [&] { EXPECT_EQ(apply_hquery_pattern_new2(r, t, &h.q, qa, &query, e), 0); });
    EXPECT_EQ(r->question, (std::vector<uint32_t>{who, is, president, of, france}));
    ASSERT_EQ(sort_qa_result(r), 1);
    ASSERT_EQ(r->nb_candidates, 2u);   // france is inside the question
    const uint32_t best = r->ranked[0], second = r->ranked[1];
    EXPECT_EQ(r->ids[best], (std::vector<uint32_t>{macron, QA_RESULT_END_OF_IDS}));
    EXPECT_EQ(r->ids[second], (std::vector<uint32_t>{scholz, QA_RESULT_END_OF_IDS}));
    // is, president, france: 3000, less the five positions.
    EXPECT_EQ(r->weights[best], 2 * 2995);
    EXPECT_EQ(r->weights[second], 2995);
    std::vector<qa_occurrence> where;
    ASSERT_EQ(get_occurrences_qa_result(r, best, &where), 2u);
    EXPECT_EQ(std::make_pair(where[0].doc, where[0].position), std::make_pair(0u, 0u));
    EXPECT_EQ(std::make_pair(where[1].doc, where[1].position), std::make_pair(1u, 1u));
    // The engine's context result holds the last passage's matches, with its place.
    EXPECT_EQ(e->context->doc, 2u);
    EXPECT_TRUE(e->context->matches.empty());

    // Documents mode: the documents are the answers, one per document.
    clear_qa_result(r);
    h.q.docs_mode = 1;
    each_passage(t, [&] { EXPECT_EQ(apply_hquery_pattern_new2(r, t, &h.q, qa, &query, e), 0); });
    ASSERT_EQ(sort_qa_result(r), 1);
    ASSERT_EQ(r->nb_candidates, 2u);
    EXPECT_EQ(r->ids[r->ranked[0]], (std::vector<uint32_t>{0, QA_RESULT_END_OF_IDS}));
    EXPECT_EQ(r->ids[r->ranked[1]], (std::vector<uint32_t>{1, QA_RESULT_END_OF_IDS}));

    // Without a pattern nothing is found; without an engine the call fails.
    clear_qa_result(r);
    hquery bare{};
    each_passage(t, [&] { EXPECT_EQ(apply_hquery_pattern_new2(r, t, &bare, qa, &query, e), 0); });
    EXPECT_EQ(r->nb_candidates, 0u);
    EXPECT_EQ(apply_hquery_pattern_new2(r, t, &h.q, qa, &query, nullptr), -1);
    // An automaton without states matches nothing; one of the wrong band count is refused.
    {
        query_holder empty(automaton({{}, {}, 0}));
        EXPECT_EQ(apply_hquery_pattern_new2(r, t, &empty.q, qa, &query, e), 0);
        EXPECT_EQ(apply_hquery_pattern_new3(e->context, t, &empty.q), 0);
        query_holder two(new_fso_mul_l4(MUL_L4_FIRST_CAPACITY, 2));
        addState_fsobject(two.holder.automaton);
        EXPECT_EQ(apply_hquery_pattern_new2(r, t, &two.q, qa, &query, e), -1);
        EXPECT_EQ(apply_hquery_pattern_new3(e->context, t, &two.q), -1);
    }
    EXPECT_EQ(r->nb_candidates, 0u);
}

// The same question through the pattern compiler, names looked up in the index's alphabet.
TEST_F(HqueryMatchIndex, CompiledPatternGivesTheAnswers)
{
    hquery *q = init_hquery();
    ASSERT_NE(q, nullptr);
    ASSERT_EQ(compile_hquery_pattern(q->pattern,
                                     "(<macron/0/1>|<scholz/0/1>) <is/1/0> <president/1/0> <of/0/0> <france/1/0>"
                                     " | <of/0/0> <france/2/1>",
                                     get_alph_index_qa(qa)),
              1);
    president_run run;
    ASSERT_TRUE(run.ready());
    auto &[r, e, t, query] = run;
    each_passage(t, [&] { EXPECT_EQ(apply_hquery_pattern_new2(r, t, q, qa, &query, e), 0); });
    ASSERT_EQ(sort_qa_result(r), 1);
    ASSERT_EQ(r->nb_candidates, 2u);
    EXPECT_EQ(r->ids[r->ranked[0]], (std::vector<uint32_t>{macron, QA_RESULT_END_OF_IDS}));
    EXPECT_EQ(r->weights[r->ranked[0]], 2 * 2995);
    EXPECT_EQ(r->ids[r->ranked[1]], (std::vector<uint32_t>{scholz, QA_RESULT_END_OF_IDS}));
    rm_hquery(q, 0);
}

TEST_F(HqueryMatchIndex, RouterWalkAnswersWithFoldedIds)
{
    query_holder h(automaton(president_pattern()));
    qa_result *r = init_qa_result();
    hquery_match_engine *e = init_hquery_match_engine();
    htext *t = init_htext();
    ASSERT_TRUE(r != nullptr && e != nullptr && t != nullptr);
    const std::vector<uint32_t> words = {macron, is, president, of, france};
    ASSERT_EQ(flat_text_to_htext(t, words.data(), 5, nullptr), 1);
    const std::vector<uint32_t> folded = {500, 501, 502, 503, 504};
    ASSERT_EQ(set_folded_htext(t, folded.data(), 5), 1);
    EXPECT_EQ(apply_hquery_pattern_new2(r, t, &h.q, qa, nullptr, e), 0);
    ASSERT_EQ(r->nb_candidates, 2u);   // no question given: france answers too
    EXPECT_EQ(r->ids[0], (std::vector<uint32_t>{500, QA_RESULT_END_OF_IDS}));
    EXPECT_EQ(r->ids[1], (std::vector<uint32_t>{504, QA_RESULT_END_OF_IDS}));
    rm_htext(t, 0);
    rm_hquery_match_engine(e);
    rm_qa_result(r);
}

// The wildcard "?" (id 100) followed by is president.
pattern_plan wildcard_pattern()
{
    return {{{0, 100, 0.0f, 1, 1}, {1, 1, 1.0f, 0, 2}, {2, 2, 1.0f, 0, 3}}, {3}, 4, 100};
}

TEST(HqueryMatch, QaContextWalkTakesTheFirstTransitionAndStopsAtTheEnd)
{
    query_holder h(automaton(wildcard_pattern()));
    htext *t = init_htext();
    cont_result *cr = init_cont_result();
    ASSERT_TRUE(t != nullptr && cr != nullptr);
    // macron is president: the wildcard takes the content word macron and captures it.
    const std::vector<uint32_t> words = {5, 1, 2};
    ASSERT_EQ(flat_text_to_htext(t, words.data(), 3, nullptr), 1);
    EXPECT_EQ(apply_hquery_pattern_new3(cr, t, &h.q), 1);
    ASSERT_EQ(cr->matches.size(), 1u);
    EXPECT_EQ(cr->matches[0].output, (std::vector<uint32_t>{5}));
    EXPECT_EQ(cr->matches[0].score, 2000 - 3);
    EXPECT_EQ(cr->matches[0].start, 0u);
    EXPECT_EQ(cr->matches[0].end, 3u);
    // The router's walk gives a content word no wildcard: nothing there.
    cont_result *every = init_cont_result();
    hpattern view;
    ASSERT_EQ(hpattern_from_fso(&view, h.holder.automaton), 1);
    EXPECT_EQ(apply_hpattern(every, view_htext(t), view), 0);
    EXPECT_TRUE(every->matches.empty());
    rm_cont_result(every);

    // With "president" optional after the wildcard, x president matches at 1 and at the
    // end; reaching the end stops the walk, so start 1 (president alone) is never tried.
    query_holder optional(automaton({{{0, 100, 0.0f, 1, 1}, {1, 2, 1.0f, 0, 2}}, {1, 2}, 3, 100}));
    clear_cont_result(cr);
    const std::vector<uint32_t> two = {5, 2};
    ASSERT_EQ(flat_text_to_htext(t, two.data(), 2, nullptr), 1);
    hquery_match_engine *e = init_hquery_match_engine();
    EXPECT_EQ(apply_hquery_pattern_new3(cr, t, &optional.q, e), 1);
    std::vector<std::tuple<uint32_t, uint32_t, int32_t>> spans;
    for (const cont_match &m : cr->matches)
        spans.emplace_back(m.start, m.end, m.score);
    EXPECT_EQ(spans, (std::vector<std::tuple<uint32_t, uint32_t, int32_t>>{{0, 1, -1}, {0, 2, 998}}));
    rm_hquery_match_engine(e);

    // A passage that does not reach the end: 0.
    clear_cont_result(cr);
    const std::vector<uint32_t> cut = {5, 1, 2, 7};
    ASSERT_EQ(flat_text_to_htext(t, cut.data(), 4, nullptr), 1);
    EXPECT_EQ(apply_hquery_pattern_new3(cr, t, &h.q), 0);
    EXPECT_EQ(cr->matches.size(), 1u);
    rm_cont_result(cr);
    rm_htext(t, 0);
}

TEST(HqueryMatch, PassageTestNeedsTheMandatoryTermsAndScoresTheWeightTerms)
{
    query_holder h(automaton(wildcard_pattern()));
    h.q.plus_terms = {1};
    h.q.weight_terms = {2, 9, 5};
    h.q.weights = {0.5f, 4.0f, 0.25f};
    h.q.docs_mode = 1;
    htext *t = init_htext();
    ht_result *ht = init_ht_result();
    ASSERT_TRUE(t != nullptr && ht != nullptr);
    const std::vector<uint32_t> words = {5, 1, 2};
    ASSERT_EQ(flat_text_to_htext(t, words.data(), 3, nullptr), 1);
    // Without a QA result the ht_result holds the match.
    EXPECT_EQ(match_hquery_htext(ht, &h.q, t), 1);
    EXPECT_EQ(std::make_tuple(ht->score, ht->relevancy, ht->output, ht->start, ht->end, ht->documents_mode),
              std::make_tuple(0.75f, 1997, std::vector<uint32_t>{5, QA_RESULT_END_OF_IDS}, 0, 3, 1));
    EXPECT_EQ(ht->passage, t);

    h.q.plus_terms = {1, 9};   // 9 is not in the passage: the test fails with ht cleared
    EXPECT_EQ(match_hquery_htext(ht, &h.q, t), 0);
    EXPECT_EQ(std::make_tuple(ht->score, ht->relevancy, ht->output.empty()), std::make_tuple(0.0f, 0, true));
    rm_ht_result(ht, 0);
    rm_htext(t, 0);
}

}  // namespace
