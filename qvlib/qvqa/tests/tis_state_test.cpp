/*
 * Checks the walk of a query, a conjunction of disjunctions of words, over the postings of a
 * question index. Each test describes documents as lists of contexts, writes them to a scratch
 * directory and loads them as an index. Term states are grouped into disjunctions and these into
 * one conjunction, which is stepped to a document and then through that document's contexts. The
 * results are compared with a brute-force search of the same sample or with positions worked out
 * by hand. The last two tests alter the postings before writing and require the walk to end or to
 * skip what the index does not hold.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "qvcl/qvcl_kinds.h"
#include "qvidx/index_qa/index_qa.h"
#include "qvidx/qv_index/qvidx_kinds.h"
#include "qvidx/tests/index_qa_sample.h"
#include "qvqa/tis_state.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "zade/zade_kinds.h"

namespace {

using index_qa_sample::sample;
using query = std::vector<std::vector<int32_t>>;   // conjunction of disjunctions of words

// The kinds are registered once, ahead of all tests in the suite, while each test gets its own
// directory.
class TisState : public testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(index_qa_sample::register_loading_kinds(), 1);
    }

    // Declared before prefix, whose initialiser uses it; members are initialised in this order.
    qv_test::ScratchDir dir;
    std::string prefix = dir.at("qa");

    // Words 0..5 index themselves.
    static sample make(std::vector<std::vector<std::vector<uint32_t>>> docs)
    {
        // The nesting is document, context, word: docs[2][0] lists the words of the first context
        // of document 2.
        sample s;
        s.words = {"w0", "w1", "w2", "w3", "w4", "w5"};
        s.word_map = {0, 1, 2, 3, 4, 5};
        for (size_t d = 0; d < docs.size(); d++)
            s.docs.push_back({"doc" + std::to_string(d), docs[d]});
        // Comes last because it derives the index tables from the words and documents filled in
        // above.
        s.compute();
        return s;
    }

    // {{0, 1}, {3}} becomes "w0 or w1, and w3". Each state is handed to its parent, so callers
    // release only the conjunction.
    static tis_state_nrmbool *build(const query &q)
    {
        tis_state_nrmbool *n = init_tis_state_nrmbool();
        for (const auto &terms : q) {
            tis_dis_state *d = init_tis_dis_state();
            for (int32_t w : terms) {
                tis_tstate *t = init_tis_tstate();
                set_term_tis_tstate(t, w);
                EXPECT_EQ(add_term_tis_dis_state(d, t), 1);
            }
            EXPECT_EQ(add_member_tis_state_nrmbool(n, d), 1);
        }
        return n;
    }

    // (document, local context) pairs every disjunction meets, by brute force.
    static std::vector<std::pair<int32_t, int32_t>> expected(const sample &s, const query &q)
    {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (size_t d = 0; d < s.docs.size(); d++)
            for (size_t c = 0; c < s.docs[d].contexts.size(); c++) {
                const std::set<uint32_t> words(s.docs[d].contexts[c].begin(), s.docs[d].contexts[c].end());
                // Without this an empty query would match everything, as no disjunction is there
                // to fail.
                bool all = !q.empty();
                for (const auto &terms : q) {
                    bool any = false;
                    for (int32_t w : terms)
                        any = any || words.count(static_cast<uint32_t>(w)) > 0;
                    all = all && any;
                }
                if (all)
                    out.emplace_back(static_cast<int32_t>(d), static_cast<int32_t>(c));
            }
        return out;
    }

    // Here the words may come from different contexts. Document 0 of the walk test meets {{1, 2},
    // {0, 5}, {3}} as a document, though none of its contexts does alone.
    static std::vector<int32_t> expected_docs(const sample &s, const query &q)
    {
        std::vector<int32_t> out;
        for (size_t d = 0; d < s.docs.size(); d++) {
            bool all = !q.empty();
            for (const auto &terms : q) {
                bool any = false;
                for (int32_t w : terms)
                    for (const auto &context : s.docs[d].contexts)
                        for (uint32_t word : context)
                            any = any || word == static_cast<uint32_t>(w);
                all = all && any;
            }
            if (all)
                out.push_back(static_cast<int32_t>(d));
        }
        return out;
    }

    // Every matching document, and within it every matching context, in walk order.
    static void walk(tis_state_nrmbool *n, const index_qa *qa, std::vector<int32_t> &docs,
                     std::vector<std::pair<int32_t, int32_t>> &contexts, std::vector<int32_t> &values)
    {
        while (next_doc_tis_state_nrmbool(n, qa) == 1) {
            // Recorded before the contexts are walked, since a matching document may have no
            // matching context.
            docs.push_back(n->current_doc);
            while (next_cont_tis_state_nrmbool(n, qa) == 1) {
                contexts.emplace_back(n->current_doc, n->current_cont);
                values.push_back(n->cont_value);
            }
            // Stops a walk that never ends. The assertion returns only from this helper, not from
            // the test.
            ASSERT_LE(docs.size(), 1000u);
        }
    }
};

TEST_F(TisState, ConjunctionWithoutCommonDocumentsEndsAtOnce)
{
    // Words 0 and 1 occur in documents 0 and 2, words 2 and 3 in documents 1 and 3, so the two
    // disjunctions share no document.
    const sample s = make({{{0, 1}}, {{2}}, {{0}}, {{3, 2}}});
    index_qa *qa = index_qa_sample::write_and_load(s, prefix);
    ASSERT_NE(qa, nullptr);
    tis_state_nrmbool *n = build({{0, 1}, {2, 3}});
    EXPECT_EQ(next_doc_tis_state_nrmbool(n, qa), 0);
    EXPECT_EQ(n->doc_flag, 0);
    // With no current document there is no context to step to either.
    EXPECT_EQ(next_cont_tis_state_nrmbool(n, qa), 0);
    rm_tis_state_nrmbool(n, 7);   // not the owner: the state stays whole
    EXPECT_EQ(next_doc_tis_state_nrmbool(n, qa), 0);
    rm_tis_state_nrmbool(n, 0);

    tis_state_nrmbool *empty = init_tis_state_nrmbool();
    // A conjunction without members matches nothing, the same rule the brute-force helpers follow.
    EXPECT_EQ(next_doc_tis_state_nrmbool(empty, qa), 0);
    EXPECT_EQ(get_tis_state_nrmbool_tcx_engine(empty), nullptr);
    rm_tis_state_nrmbool(empty, 0);
    rm_index_qa(qa);
}

TEST_F(TisState, WalksTheSameDocumentsAndContextsAsABruteForceMatch)
{
    // Covers a document without contexts, a context that repeats a word and words that meet only
    // in separate contexts.
    const sample s = make({
        {{0, 1, 2}, {3}, {0, 3}, {1}},
        {{4}},
        {{5, 0}, {2, 2}, {1, 0, 3}},
        {},
        {{1}, {0}, {1, 0}},
        {{3}, {4}, {5}, {0, 1, 2, 3, 4, 5}},
    });
    ASSERT_TRUE(s.write_files(prefix));
    const query queries[] = {
        {{0}}, {{0}, {1}}, {{0, 1}, {3}}, {{1, 2}, {0, 5}, {3}}, {{4}, {5}}, {{0}, {0}}, {{2}, {3}, {4}, {5}},
    };
    for (int32_t full : {1, 0}) {   // with and without the document counts
        index_qa *qa = load_index_qa(prefix.c_str(), full);
        ASSERT_NE(qa, nullptr);
        for (const query &q : queries) {
            SCOPED_TRACE(testing::Message() << "full " << full << " query of " << q.size());
            tis_state_nrmbool *n = build(q);
            std::vector<int32_t> docs, values;
            std::vector<std::pair<int32_t, int32_t>> contexts;
            walk(n, qa, docs, contexts, values);
            EXPECT_EQ(docs, expected_docs(s, q));
            EXPECT_EQ(contexts, expected(s, q));
            // doc_contexts turns a local context into its number in the whole index. Documents 0
            // and 1 have 4 and 1 contexts, so context 2 of document 2 is number 5 + 2 = 7, whose
            // offset is the expected value.
            for (size_t i = 0; i < contexts.size(); i++)
                EXPECT_EQ(values[i], static_cast<int32_t>(
                                         s.context_offsets[s.doc_contexts[contexts[i].first] + contexts[i].second]));
            // Exhausted: the next call starts the walk over.
            std::vector<int32_t> again;
            std::vector<std::pair<int32_t, int32_t>> again_contexts;
            // The values are appended to those of the first walk, which have already been
            // compared.
            walk(n, qa, again, again_contexts, values);
            EXPECT_EQ(again, docs);
            rm_tis_state_nrmbool(n, 0);
        }
        rm_index_qa(qa);
    }
}

TEST_F(TisState, TermStatesSeekTargetsAndStopOnUnknownTermsAndDamagedPostings)
{
    sample s = make({{{0}, {1, 0}}, {{1}}, {{0}, {0}, {2, 0}}});
    index_qa *qa = index_qa_sample::write_and_load(s, prefix);
    ASSERT_NE(qa, nullptr);
    tis_tstate *t = init_tis_tstate();
    set_term_tis_tstate(t, 0);
    // Seeks the first document numbered 1 or more that has word 0. Document 1 lacks it, so the
    // state lands on 2.
    next_doc_min_tis_tstate(t, 1, qa);
    EXPECT_EQ(t->doc_state, 1);
    EXPECT_EQ(t->current_doc, 2);
    // All three contexts of document 2 hold word 0, hence a count of 3 and an exact hit on context
    // 1.
    next_cont_min_tis_tstate(t, 1, qa);
    EXPECT_EQ(t->current_cont, 1);
    EXPECT_EQ(t->nb_conts, 3);
    // The contexts are 0 to 2, so a target of 3 ends the context walk: state 2 and the end marker
    // as position.
    next_cont_min_tis_tstate(t, 3, qa);
    EXPECT_EQ(t->cont_state, 2);
    EXPECT_EQ(t->current_cont, TIS_STATE_END);
    next_doc_tis_tstate(t, qa);
    EXPECT_EQ(t->doc_state, 2);
    EXPECT_EQ(t->current_doc, TIS_STATE_END);
    // The index has words 0 to 5, so -1 and 6 lie just outside on either side.
    for (int32_t word : {-1, 6, 1000000}) {   // out of the index
        set_term_tis_tstate(t, word);
        next_doc_tis_tstate(t, qa);
        EXPECT_EQ(t->doc_state, 2) << word;
    }
    rm_index_qa(qa);

    // A block length past the list and a run-on number end the walk instead of reading on.
    for (const std::string &damage : {std::string("\x00\x7f", 2), std::string("\xff\xff\xff\xff\xff\xff", 6)}) {
        // A fresh copy each time, so the second damage is not laid over the first.
        sample bad = s;
        const uint32_t at = bad.tocc_offsets[1];
        // Offsets 1 and 2 bound the postings of word 1. At most that many bytes are removed but
        // the whole damage is inserted, so the data may grow; the resize below restores its length
        // and the offsets still fit.
        bad.tocc.replace(at, std::min<size_t>(damage.size(), bad.tocc_offsets[2] - at), damage);
        bad.tocc.resize(s.tocc.size(), '\x01');
        index_qa *damaged = index_qa_sample::write_and_load(bad, prefix);
        ASSERT_NE(damaged, nullptr);
        set_term_tis_tstate(t, 1);
        // The limit turns a walk that does not end into a failed check instead of a hang.
        for (int i = 0; i < 10 && t->doc_state != 2; i++) {
            next_doc_tis_tstate(t, damaged);
            next_cont_min_tis_tstate(t, 5, damaged);
        }
        EXPECT_EQ(t->doc_state, 2);
        rm_index_qa(damaged);
    }
    rm_tis_tstate(t, 0);
}

// Postings naming a context past its document's or a document past the index's would match
// another document's passage: the term's walk ends there instead.
TEST_F(TisState, PostingsPastTheIndexTablesMatchNothing)
{
    using index_qa_sample::vbyte;
    // Document 0 has one context and document 1 has three. Context 2 counted from the start of
    // document 0 would land on the second context of document 1.
    const sample s = make({{{0, 1}}, {{2}, {3}, {4}}});
    struct Case {
        const char *what;
        std::string block;   // the one document entry of words 0 and 1
        std::vector<int32_t> docs;
    } cases[] = {
        {"context 2 of a document of one", vbyte(0) + vbyte(2) + vbyte(1) + vbyte(2), {0}},
        {"document 5 of two", vbyte(5) + vbyte(2) + vbyte(1) + vbyte(0), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sample bad = s;
        // Words 0 and 1 share the same block, so both terms agree and only the range check can
        // prevent a match.
        bad.tocc = c.block + c.block;
        // With a block of b bytes the offsets are 0, b and then 2b for the rest, which leaves
        // words 2 to 5 with empty lists.
        bad.tocc_offsets = {0, static_cast<uint32_t>(c.block.size()), static_cast<uint32_t>(bad.tocc.size())};
        bad.tocc_offsets.resize(bad.words.size() + 1, static_cast<uint32_t>(bad.tocc.size()));
        index_qa *qa = index_qa_sample::write_and_load(bad, prefix);
        ASSERT_NE(qa, nullptr);
        tis_state_nrmbool *n = build({{0}, {1}});
        std::vector<int32_t> docs, values;
        std::vector<std::pair<int32_t, int32_t>> contexts;
        walk(n, qa, docs, contexts, values);
        // In the first case document 0 is real and is still reported; only its context is refused.
        // In the second the document itself is out of range.
        EXPECT_EQ(docs, c.docs);
        EXPECT_TRUE(contexts.empty());
        rm_tis_state_nrmbool(n, 0);
        rm_index_qa(qa);
    }
}

}  // namespace
