// The passage route over tiny QA indexes: contexts turned into passage texts (cut at 999
// words, folded forms, stop words, skip markers and their bounds), the index configuration,
// the Boolean walk feeding the passage patterns, and the obsolete entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvidx/index_qa/index_qa.h"
#include "qvidx/tests/index_qa_sample.h"
#include "qvqa/hquery.h"
#include "qvqa/hquery_compile.h"
#include "qvqa/htext.h"
#include "qvqa/passage_route.h"
#include "qvqa/qa_result.h"
#include "qvqa/qql.h"
#include "qvqa/tis_fs.h"
#include "qvqa/tis_state.h"
#include "qvtest/qv_test_support.h"

namespace {

using namespace index_qa_sample;

constexpr uint32_t SKIP1 = NB_SAMPLE_WORDS, SKIP5 = NB_SAMPLE_WORDS + 1;

// The small sample with two skip words, a context of 1200 words (a skip of 5 at 994, inside
// the context but not inside the 999 words kept) and one of four words whose third is a skip
// of 5 (beyond the end) next to one whose skip of 1 stays inside, then a skip of 1 just inside
// and one just past the end.
sample route_sample()
{
    sample s = small();
    s.words.push_back("SKIP1_");
    s.word_map.push_back(INDEX_MAP_SKIP + 1);
    s.words.push_back("SKIP5_");
    s.word_map.push_back(INDEX_MAP_SKIP + 5);
    std::vector<uint32_t> longest;
    for (uint32_t k = 0; k < 1200; ++k)
        longest.push_back(k % 2 == 0 ? CAT_UP : DOG);
    longest[994] = SKIP5;
    s.docs.push_back({"long",
                      {longest, {CAT, THE, SKIP5, DOG}, {SKIP1, CAT, DOT, SAT}, {DOG, SKIP1, THE}, {THE, DOG, SKIP1}}});
    s.compute();
    return s;
}

class PassageRoute : public testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(register_loading_kinds(), 1); }
    void SetUp() override
    {
        ASSERT_TRUE(route_sample().write_files(prefix));
        qa = load_index_qa(prefix.c_str(), 1);
        ASSERT_NE(qa, nullptr);
        ASSERT_NE(engine, nullptr);
    }
    void TearDown() override
    {
        rm_tcx_engine(engine, 0);
        rm_index_qa(qa);
    }

    qv_test::ScratchDir dir;
    std::string prefix = dir.at("qa");
    index_qa *qa = nullptr;
    tcx_engine *engine = init_tcx_engine();
};

TEST_F(PassageRoute, LongContextIsCutAt999Words)
{
    htext *t = engine->text;
    qv_test::ErrorRecorder errors;
    ASSERT_EQ(extract_htext_tcx_data(t, 3, 0, qa, engine), 0);
    EXPECT_EQ(t->doc, 3);
    EXPECT_EQ(t->context, 0);
    ASSERT_EQ(t->nb_tokens, 999u);
    ASSERT_EQ(t->terms.size(), 999u);
    // "Cat" is read as its indexed form.
    EXPECT_EQ(t->terms[0], CAT);
    EXPECT_EQ(t->terms[998], CAT);
    EXPECT_EQ(t->terms[997], DOG);
    EXPECT_EQ(t->local_alphabet, (std::vector<uint32_t>{CAT, DOG, SKIP5}));
    EXPECT_EQ(t->local_index[1], 1u);
    // The skip is bounded by the passage kept, not by the context decoded.
    EXPECT_EQ(t->skip[994], 1u);
    EXPECT_EQ(t->skip_count[994], 0u);
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_EQ(errors.last(), "SKIP exceeds context boundaries\n");
}

TEST_F(PassageRoute, WordFlagsAndSkipMarkers)
{
    struct row {
        int32_t doc, context;
        std::vector<uint32_t> terms;
        std::vector<uint8_t> content, skip;
        std::vector<uint32_t> counts;
        size_t warnings;
    };
    const row rows[] = {
        // Stop word: content, own number; punctuation: neither; concept: neither.
        {0, 0, {THE, CAT, SAT, DOT}, {1, 1, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0},
        {2, 0, {PARIS, CAT, LOC}, {1, 1, 0}, {0, 0, 0}, {0, 0, 0}, 0},
        // A skip of 5 on the third of four words passes the end: reported, count 0.
        {3, 1, {CAT, THE, SKIP5, DOG}, {1, 1, 0, 1}, {0, 0, 1, 0}, {0, 0, 0, 0}, 1},
        // A skip of 1 on the first of four stays inside and keeps its count.
        {3, 2, {SKIP1, CAT, DOT, SAT}, {0, 1, 0, 1}, {1, 0, 0, 0}, {1, 0, 0, 0}, 0},
        // The bound itself: reaching the last word is inside, reaching one past it is not.
        {3, 3, {DOG, SKIP1, THE}, {1, 0, 1}, {0, 1, 0}, {0, 1, 0}, 0},
        {3, 4, {THE, DOG, SKIP1}, {1, 1, 0}, {0, 0, 1}, {0, 0, 0}, 1},
    };
    for (const row &r : rows) {
        qv_test::ErrorRecorder errors;
        htext *t = engine->text;
        ASSERT_EQ(extract_htext_tcx_data(t, r.doc, r.context, qa, engine), 0);
        EXPECT_EQ(t->terms, r.terms) << r.doc << "/" << r.context;
        EXPECT_EQ(t->content, r.content) << r.doc << "/" << r.context;
        EXPECT_EQ(t->skip, r.skip) << r.doc << "/" << r.context;
        EXPECT_EQ(t->skip_count, r.counts) << r.doc << "/" << r.context;
        ASSERT_EQ(errors.count(), r.warnings);
        if (r.warnings != 0) {
            EXPECT_EQ(errors.raised()[0].code, 1u);
            EXPECT_EQ(errors.last(), "SKIP exceeds context boundaries\n");
        }
    }
}

TEST_F(PassageRoute, ContextsOutsideTheIndexGiveAnEmptyPassage)
{
    htext *t = engine->text;
    for (auto [doc, context] : {std::pair{0, 2}, {1, 0}, {4, 0}, {-1, 0}, {0, -1}}) {
        ASSERT_EQ(extract_htext_tcx_data(t, 0, 0, qa, engine), 0);
        EXPECT_EQ(extract_htext_tcx_data(t, doc, context, qa, engine), -1) << doc << "/" << context;
        EXPECT_EQ(t->nb_tokens, 0u);
        EXPECT_TRUE(t->terms.empty());
    }
    EXPECT_EQ(extract_htext_tcx_data(t, 0, 0, nullptr, engine), -1);
    EXPECT_EQ(extract_htext_tcx_data(t, 0, 0, qa, nullptr), -1);
    EXPECT_EQ(extract_htext_tcx_data(nullptr, 0, 0, qa, engine), -1);
}

// cat followed by sat captured, over the contexts holding both cat and sat.
TEST_F(PassageRoute, BooleanWalkFeedsEveryAcceptedContextToThePatterns)
{
    hquery *q = engine->query;
    ASSERT_EQ(compile_hquery_pattern(q->pattern, "<cat/1/0> <sat/0/1>", get_alph_index_qa(qa)), 1);
    for (uint32_t w : {CAT, SAT}) {
        tis_dis_state *d = init_tis_dis_state();
        tis_tstate *term = init_tis_tstate();
        set_term_tis_tstate(term, static_cast<int32_t>(w));
        ASSERT_EQ(add_term_tis_dis_state(d, term), 1);
        ASSERT_EQ(add_member_tis_state_nrmbool(q->nbool, d), 1);
    }
    qa_result *r = engine->answers;
    qql_query query{};
    ASSERT_EQ(match_normalized_boolean_tcx_data(r, q, &query, qa, 0, engine), 1);
    // The contexts with cat and sat: "the Cat sat ." and "SKIP1_ cat . sat"; only the first
    // has sat right after cat.
    ASSERT_EQ(sort_qa_result(r), 1);
    ASSERT_EQ(r->nb_candidates, 1u);
    EXPECT_EQ(r->ids[r->ranked[0]], (std::vector<uint32_t>{SAT, QA_RESULT_END_OF_IDS}));
    // The last passage read is the last accepted context.
    EXPECT_EQ(engine->text->doc, 3);
    EXPECT_EQ(engine->text->context, 2);

    // The walk empties the result first: a second run over the exhausted state finds the
    // same answers again (the state starts over), not twice as many.
    ASSERT_EQ(match_normalized_boolean_tcx_data(r, q, &query, qa, 0, engine), 1);
    ASSERT_EQ(sort_qa_result(r), 1);
    EXPECT_EQ(r->nb_candidates, 1u);
    EXPECT_EQ(match_normalized_boolean_tcx_data(nullptr, q, &query, qa, 0, engine), 0);
    EXPECT_EQ(match_normalized_boolean_tcx_data(r, q, &query, nullptr, 0, engine), 0);
}

TEST_F(PassageRoute, ConfigurationLoadsTheLastIndexLine)
{
    {
        qv_test::ErrorRecorder errors;
        const std::string missing = dir.at("missing.cfg");
        EXPECT_EQ(load_config_tcx_data(missing.c_str()), nullptr);
        EXPECT_EQ(errors.last(), "Unable to open " + missing + ".");
        EXPECT_EQ(load_config_tcx_data(nullptr), nullptr);
        // A folder opens but cannot be read: refused the same way, not taken as an empty file.
        EXPECT_EQ(load_config_tcx_data(dir.path().c_str()), nullptr);
        EXPECT_EQ(errors.last(), "Unable to open " + dir.path() + ".");
    }
    // Other lines are ignored; an index that does not load leaves the one before.
    const std::string other = dir.at("other");
    sample s = small();
    s.docs.pop_back();
    s.compute();
    ASSERT_TRUE(s.write_files(other));
    const std::string path = dir.write("route.cfg", "# passages\ntcx:" + prefix + "\r\nsyndic: x\ntcx:" + other +
                                                        "\ntcx:" + dir.at("absent"));
    qv_test::ErrorRecorder errors;
    tcx_data *d = load_config_tcx_data(path.c_str());
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d->index, nullptr);
    EXPECT_EQ(d->index->docs->nb_docs, 2u);
    EXPECT_EQ(d->index->use_count, 1);
    EXPECT_GE(errors.count(), 1u);   // the absent index
    index_qa *kept = d->index;
    rm_tcx_data(d, 0);   // the index stays for its loader
    EXPECT_EQ(kept->docs->nb_docs, 2u);
    rm_index_qa(kept);

    // An empty file gives data without an index.
    tcx_data *empty = load_config_tcx_data(dir.write("empty.cfg", "").c_str());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->index, nullptr);
    rm_tcx_data(empty, 0);
}

TEST_F(PassageRoute, UsesFollowTheOwnerRule)
{
    tcx_data *d = init_tcx_data();
    ASSERT_NE(d, nullptr);
    d->count = 2;
    d->owner = 7;
    rm_tcx_data(d, 3);   // not the owner: kept as it was
    EXPECT_EQ(d->count, 2);
    rm_tcx_data(d, 7);
    EXPECT_EQ(d->count, 1);
    rm_tcx_data(d, 0);   // the last use frees
    rm_tcx_data(nullptr, 0);
    rm_tcx_engine(nullptr, 0);
}

TEST_F(PassageRoute, ObsoleteEntryRaisesFirstThenAnswers)
{
    tcx_data *d = init_tcx_data();
    ASSERT_NE(d, nullptr);
    d->index = qa;
    qql_query query{};
    query.graph = init_tis_fs();
    ASSERT_NE(query.graph, nullptr);
    query.graph->text = "SCRAMBLE[<cat,0>,<LOC_,1>]";
    query.graph->expanded = 1;   // expanded over another index: done again over this one
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(process_qql_query_tcx_data(&query, 0, 0, d, engine), 1);
        ASSERT_GE(errors.count(), 1u);
        EXPECT_EQ(errors.raised()[0].code, 0u);
        EXPECT_EQ(errors.raised()[0].text, "obsolete function");
        EXPECT_EQ(query.graph->expanded, 1);
        EXPECT_EQ(engine->query->bool_form, 1);
        // The one disjunction (cat) walked every context holding cat; the last is the
        // fourth document's third.
        EXPECT_EQ(engine->text->doc, 3);
        EXPECT_EQ(engine->text->context, 2);
    }
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(process_qql_query_tcx_data(nullptr, 0, 0, d, engine), 0);
        EXPECT_EQ(errors.last(), "obsolete function");
    }
    rm_tis_fs(query.graph, 0);
    rm_tcx_data(d, 0);
}

}  // namespace
