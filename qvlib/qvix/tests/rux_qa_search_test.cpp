// Question-answering search: ranking candidates into answer and document ranges (unsigned
// scores, ties to the earlier), the merge of component answers, reading QASEARCH requests
// (field order, concept sets, options gathered on one node, an index that cannot be
// loaded), and the term query built from a scrambled graph.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include <unistd.h>
#include <vector>

#include "qvix/query/bsearch_query_expr.h"
#include "qvix/index/rux.h"
#include "qvix/query/rux_constraints.h"
#include "qvix/index/rux_context.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_engine.h"
#include "qvix/serve/rux_engine_make.h"
#include "qvix/serve/rux_protocol.h"
#include "qvix/qlang/rux_protocol_parsed.h"
#include "qvix/serve/rux_query.h"
#include "qvix/serve/rux_reply.h"
#include "qvix/query/rux_search_query.h"
#include "qvix/serve/rux_server.h"
#include "qvix/serve/rux_server_run.h"
#include "qvix/tests/rux_server_fixture.h"
#include "qvix/qa/rux_qa_search.h"
#include "qvix/qlang/rux_request_syntax.h"
#include "qvix/query/rux_result.h"
#include "qvix/tests/request_grammar_fixture.h"
#include "qvix/tests/vterm_fixture.h"
#include "qvtest/qv_test_support.h"
#include "qvqa/tis_fs.h"
#include "qvqa/tis_router/tis_router.h"
#include "qvqa/tqd/tqd.h"
#include "zade/hash_string.h"
#include "qvtkzo/charset_tkize.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "zade/zade_kinds.h"
#include "qvstd/d_string.h"
#include "qvqa/cont_result.h"
#include "qvqa/qa_result.h"
#include "qvqa/qql.h"
#include "qvstd/d2_strings.h"
#include "qvstd/d_tabs.h"
#include "qvltk/ty.h"
#include "zade/dt_ntree.h"

namespace {

// One context's matches: (score, output ids) each.
struct Match {
    // Held as a signed number here, but the ranking compares scores as unsigned, so -1 counts as
    // 4294967295 and beats 2000000000.
    int32_t score;
    // Without a terminator; add_context appends the end mark to its own copy.
    std::vector<uint32_t> ids;
};

// Takes one context down the two-step road into the answers: its matches are gathered in a
// cont_result for this document and context, then flushed as a unit. A failed ASSERT leaves this
// function only, so the calling test carries on.
void add_context(qa_result *answers, uint32_t doc, uint32_t cid, const std::vector<Match> &matches)
{
    cont_result found{doc, cid, {}};
    for (const Match &m : matches) {
        std::vector<uint32_t> ids = m.ids;
        // The ids are handed over as a bare pointer with no length, so the list has to end with
        // this mark.
        ids.push_back(QA_RESULT_END_OF_IDS);
        ASSERT_EQ(add_match_cont_result(&found, m.score, 0, ids.data(), 0, 1), 1);
    }
    // One flush per context is what makes the supporting counts come out: the same ids flushed
    // from four contexts give one candidate with four supporting documents.
    ASSERT_EQ(flush_cont_result_qa_result(answers, &found, nullptr, nullptr), 1);
}

// One ranking: candidates with the given scores, an answer range, and the candidate numbers
// expected from it.
struct RangeCase {
    const char *name;
    std::vector<int32_t> scores;   // one candidate each, in order
    // Zero-based places in the ranking, both ends included: 0 to 1 over five scores gives two
    // answers, and 1 to 1 gives the second best alone.
    int32_t from_a, to_a;
    // Candidate numbers follow the order of adding, so each one is also an index into scores.
    std::vector<uint32_t> candidates;   // answers, best first
};

class QaRanking : public testing::TestWithParam<RangeCase> {};

// Score i goes in as document i with the single id i, so no two scores share a candidate and got
// can be compared with indexes into scores.
TEST_P(QaRanking, AnswersComeFromTheRange)
{
    const RangeCase &c = GetParam();
    qa_result *answers = init_qa_result();
    for (size_t i = 0; i < c.scores.size(); i++)
        add_context(answers, static_cast<uint32_t>(i), 0, {{c.scores[i], {static_cast<uint32_t>(i)}}});
    qql_result result{};
    // The sort has to replace these and not append to them; in a case such as EmptyRange the three
    // blank entries would otherwise show up in got.
    result.answers.resize(3);   // left over from an earlier question
    // Only the answer range varies here; the document range 0 to 10 is wide enough for the one
    // document each candidate has.
    sort_in_range_qa_result_xu(&result, answers, c.from_a, c.to_a, 0, 10, nullptr, nullptr, nullptr);
    std::vector<uint32_t> got;
    for (const qql_answer &a : result.answers)
        got.push_back(a.candidate);
    EXPECT_EQ(got, c.candidates);
    EXPECT_EQ(result.nb_answers, c.candidates.size());
    // Counts what was ranked, not what the range let through: EmptyRange shows no answer but still
    // reports 3 candidates.
    EXPECT_EQ(result.nb_candidates, c.scores.size());
    rm_qa_result(answers);
}

// TwoBest ranks 50, 40, 30, 20, 10, so places 0 to 1 are candidates 1 and 3. In TiesToTheEarlier
// the three nines keep their order of adding, giving 1 and 2. A negative start counts as 0, an end
// before the start gives nothing, and an end past the count stops at the last candidate.
// WidestRange matters because to - from + 1 worked out in 32 bits would overflow.
INSTANTIATE_TEST_SUITE_P(
    Cases, QaRanking,
    testing::Values(RangeCase{"TwoBest", {10, 50, 30, 40, 20}, 0, 1, {1, 3}},
                    RangeCase{"SecondOnly", {10, 50, 30, 40, 20}, 1, 1, {3}},
                    RangeCase{"PastTheEnd", {10, 50, 30, 40, 20}, 0, 99, {1, 3, 2, 4, 0}},
                    RangeCase{"EmptyRange", {10, 50, 30}, 2, 1, {}},
                    RangeCase{"TiesToTheEarlier", {7, 9, 9, 9}, 0, 1, {1, 2}},
                    RangeCase{"UnsignedScores", {5, -1, 2000000000}, 0, 1, {1, 2}},
                    RangeCase{"NoCandidates", {}, 0, 5, {}},
                    RangeCase{"NegativeFrom", {1, 2}, -4, 0, {1}},
                    RangeCase{"NegativeTo", {1, 2}, 0, -1, {}},
                    RangeCase{"WidestRange", {1, 3, 2}, INT32_MIN, INT32_MAX, {1, 2, 0}},
                    RangeCase{"StartPastTheCount", {1, 3, 2}, INT32_MAX, INT32_MAX, {}},
                    RangeCase{"LowestEnd", {1, 3, 2}, INT32_MIN, INT32_MIN, {}}),
    [](const testing::TestParamInfo<RangeCase> &info) { return info.param.name; });

// The document range works differently from the answer range: its end is left out. With documents
// ranked 90, 60, 60, 30, the range 0 to 2 shows two of them, and 0 to 0 shows none, while 0 to 0
// for answers shows one.
TEST(QaRankingDocuments, ShownDocumentsComeFromTheDocumentRange)
{
    qa_result *answers = init_qa_result();
    // Candidate 0 found in four contexts, candidate 1 in one.
    add_context(answers, 1, 0, {{30, {7}}});
    // Two matches in one context feed two candidates: id 7 gets its best score of 90 here, and id
    // 8 appears nowhere else.
    add_context(answers, 2, 4, {{90, {7}}, {5, {8}}});
    add_context(answers, 3, 1, {{60, {7}}});
    add_context(answers, 4, 2, {{60, {7}}});
    qql_result result{};
    // The answer range reaches past the two candidates, so both are answers; only the documents
    // are cut.
    sort_in_range_qa_result_xu(&result, answers, 0, 5, 0, 2, nullptr, nullptr, nullptr);
    ASSERT_EQ(result.nb_answers, 2u);
    EXPECT_EQ(result.best_score, 90);
    const qql_answer &first = result.answers[0];
    // Counted before the document range is applied, so it stays 4 although two documents are
    // shown.
    EXPECT_EQ(first.nb_supporting, 4u);
    ASSERT_EQ(first.docs.size(), 2u);
    EXPECT_EQ(first.docs[0].score, 90);
    EXPECT_EQ(first.docs[1].score, 60);   // the earlier of the two at 60

    // FROM_D at the number kept: no document shown, every supporting one still counted.
    sort_in_range_qa_result_xu(&result, answers, 0, 0, 2, 2, nullptr, nullptr, nullptr);
    // The same qa_result is sorted again with other ranges; the earlier sort has used nothing up.
    ASSERT_EQ(result.nb_answers, 1u);
    EXPECT_TRUE(result.answers[0].docs.empty());
    EXPECT_EQ(result.answers[0].nb_supporting, 4u);
    sort_in_range_qa_result_xu(&result, answers, 0, 0, 0, 0, nullptr, nullptr, nullptr);
    EXPECT_TRUE(result.answers[0].docs.empty());
    sort_in_range_qa_result_xu(&result, answers, 0, 0, 1, 9, nullptr, nullptr, nullptr);
    // Starting at 1 skips the 90, and the end at 9 is cut to the four there are, leaving 60, 60
    // and 30.
    ASSERT_EQ(result.answers[0].docs.size(), 3u);
    EXPECT_EQ(result.answers[0].docs[0].score, 60);
    // Document ranges at the ends of the integer range.
    sort_in_range_qa_result_xu(&result, answers, 0, 0, INT32_MIN, INT32_MAX, nullptr, nullptr, nullptr);
    // INT32_MIN as a start counts as 0 and INT32_MAX as an end as the number of documents, so all
    // four are shown.
    EXPECT_EQ(result.answers[0].docs.size(), 4u);
    // A start beyond the last document gives an empty list, as does the end below zero in the next
    // call.
    sort_in_range_qa_result_xu(&result, answers, 0, 0, INT32_MAX, INT32_MAX, nullptr, nullptr, nullptr);
    EXPECT_TRUE(result.answers[0].docs.empty());
    sort_in_range_qa_result_xu(&result, answers, 0, 0, 0, INT32_MIN, nullptr, nullptr, nullptr);
    EXPECT_TRUE(result.answers[0].docs.empty());
    EXPECT_EQ(result.answers[0].nb_supporting, 4u);
    rm_qa_result(answers);
}

// ---- Merging components ----------------------------------------------------------------------

qql_result *part_answers(const std::vector<int32_t> &scores, const std::string &tag)
{
    // Builds what one component would have answered: the texts are the tag and a number ("a0",
    // "a1"), each with a supporting count of 3 and one document whose context names the tag. The
    // scores must come best first, since nothing here sorts them.
    qql_result *r = init_qql_result();
    for (size_t i = 0; i < scores.size(); i++) {
        qql_answer a{static_cast<uint32_t>(i), scores[i], 0, tag + std::to_string(i), 3, {}};
        a.docs.push_back({scores[i], "info", "url", "context " + tag});
        r->answers.push_back(a);
    }
    // nb_candidates and best_score are not set here, so the values checked after a merge are those
    // the merge worked out.
    r->nb_answers = static_cast<uint32_t>(scores.size());
    return r;
}

// Part a brings 90 and 40, part b 70, 40 and 10. Merged they run a0 (90), b0 (70), a1 (40), b1
// (40), b2 (10), and the tie at 40 goes to the earlier part.
TEST(QaMerge, PartsMergeByScoreUpToTheAnswerLimit)
{
    rux_result *parts[3] = {init_rux_result(), init_rux_result(), init_rux_result()};
    for (rux_result *p : parts)
        p->state = 1;
    parts[0]->qa_result = part_answers({90, 40}, "a");
    parts[1]->qa_result = part_answers({70, 40, 10}, "b");
    parts[2]->qa_result = part_answers({99}, "c");
    rux_result *glued = init_rux_result();
    // Gluing comes before the state of the third part is changed, and the merge still leaves that
    // part out: the state counts as it is when finish_qa_rux_result runs. Otherwise c0 would lead
    // with 99.
    glue_rux_result(glued, parts, 3);
    parts[2]->state = 0;   // a part that answered nothing is not merged
    rux_qa_query *query = init_rux_qa_query();

    // TO_A is the last place included, so 3 keeps four answers and b2 falls off.
    query->to_a = 3;
    ASSERT_EQ(finish_qa_rux_result(glued, query, nullptr, nullptr), 1);
    const qql_result *m = glued->qa_result;
    std::vector<std::string> texts;
    for (const qql_answer &a : m->answers)
        texts.push_back(a.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"a0", "b0", "a1", "b1"}));
    EXPECT_EQ(m->nb_answers, 4u);
    // This is the number kept after the cut, not the five answers the two parts brought.
    EXPECT_EQ(m->nb_candidates, 4u);
    EXPECT_EQ(m->best_score, 90);
    // Candidates are numbered anew by merged place: b1 was candidate 1 in its own part and becomes
    // 3.
    EXPECT_EQ(m->answers[3].candidate, 3u);
    // The documents and the supporting count travel with the answer from its part.
    EXPECT_EQ(m->answers[1].docs[0].context, "context b");
    EXPECT_EQ(m->answers[1].nb_supporting, 3u);

    // A second finish merges from the parts again, not from the four answers kept before, so b2 is
    // back. The result is read through glued this time because m was taken from the earlier merge.
    query->to_a = 100;
    ASSERT_EQ(finish_qa_rux_result(glued, query, nullptr, nullptr), 1);
    EXPECT_EQ(glued->qa_result->nb_answers, 5u);

    rm_rux_qa_query(query, 0);
    rm_rux_result(glued, 0);
    for (rux_result *p : parts)
        rm_rux_result(p, 0);
}

// ---- Reading requests ---------------------------------------------------------------------------

class QaRequest : public qvix_test::RequestGrammarSuite {
protected:
    // The grammar used by read comes from the base suite; the objects made here are new for each
    // test.
    void SetUp() override
    {
        parsed = init_rux_protocol_parsed_obj();
        ty = init_ty_engine();
        engine = init_rux_engine();
        query = init_rux_qa_query();
    }
    void TearDown() override
    {
        rm_rux_qa_query(query, 0);
        rm_rux_engine(engine, 0);
        rm_ty_engine(ty, 0);
        rm_rux_protocol_parsed_obj(parsed, 0);
    }
    // Takes a request line through the grammar into a tree and from its "Top/query" node into
    // query. It gives -1 when the line does not parse or has no such node, and otherwise what the
    // conversion returns, so a refused query (0) can be told from an unreadable one.
    int read(const std::string &line, rux **index)
    {
        if (parse_request_rux_protocol(parsed, line.c_str(), grammar, ty) != 1)
            return -1;
        dt_ntree_node *node = get_node_from_path_dt_ntree("Top/query", parsed->tree);
        if (node == nullptr)
            return -1;
        // One query object serves several reads in a test; without this, options missing from the
        // second request would keep their values from the first.
        clear_rux_qa_query(query);
        return dt_ntree_to_rux_qasearch_query(query, node, parsed->tree, nullptr, nullptr, engine, index);
    }

    rux_protocol_parsed_obj *parsed = nullptr;
    ty_engine *ty = nullptr;
    rux_engine *engine = nullptr;
    rux_qa_query *query = nullptr;
};

// Covers a request with each option given, then a shorter one on the same query object, which must
// show nothing of the first.
TEST_F(QaRequest, RangesTextFieldsAndOptions)
{
    rux *index = reinterpret_cast<rux *>(query);   // any index: only passed on
    ASSERT_EQ(read("_QASEARCH FROM_A=1 TO_A=5 FROM_D=2 TO_D=10 FIELDS=\"a,b\" QUERY={who is it} "
                   "DATA_SOURCE=\"web\" CONCEPT_SET=\"PERSON_,PLACE_\" BSEARCH_AND=\"(AND 'x')\" ENDRQ",
                   &index),
              1);
    EXPECT_EQ(std::vector<int32_t>({query->from_a, query->to_a, query->from_d, query->to_d}),
              std::vector<int32_t>({1, 5, 2, 10}));
    EXPECT_EQ(query->text, "who is it");
    // The field names come out in the reverse of the order they were written in, while the concept
    // types below keep theirs.
    EXPECT_EQ(query->fields, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(query->data_source, "web");
    EXPECT_EQ(query->bsearch_restriction, "(AND 'x')");
    // A named set raises concept_set_given and lists its types; all_concept_types stays 0, so only
    // the listed types are meant.
    EXPECT_EQ(query->qql->concept_set_given, 1);
    EXPECT_EQ(query->qql->all_concept_types, 0);
    EXPECT_EQ(query->qql->concept_types, (std::vector<std::string>{"PERSON_", "PLACE_"}));

    ASSERT_EQ(read("_QASEARCH FROM_A=0 TO_A=1 FROM_D=0 TO_D=1 FIELDS=\"a\" QUERY={q} CONCEPT_SET=\"__default\" ENDRQ",
                   &index),
              1);
    // The name __default stands for all the types, told by the flag alone, with the list left
    // empty.
    EXPECT_EQ(query->qql->all_concept_types, 1);
    EXPECT_TRUE(query->qql->concept_types.empty());
    EXPECT_TRUE(query->bsearch_restriction.empty());   // cleared with the query
}

// Digits past the int32 range stand for "as far as there is", never for a wrapped number:
// 4294967296 read as 0 would cut the answers to one, 2147483648 read negative to none.
TEST_F(QaRequest, RangesPastTheIntegerRangeSaturate)
{
    rux *index = reinterpret_cast<rux *>(query);
    // The three numbers fail at different widths: 2147483648 is one past INT32_MAX, 4294967296 is
    // one past the unsigned 32-bit range, and the FROM_D value does not fit in 64 bits either.
    ASSERT_EQ(read("QASEARCH FROM_A=0 TO_A=4294967296 FROM_D=99999999999999999999 TO_D=2147483648 FIELDS=\"a\" "
                   "QUERY={q} ENDRQ",
                   &index),
              1);
    EXPECT_EQ(std::vector<int32_t>({query->from_a, query->to_a, query->from_d, query->to_d}),
              std::vector<int32_t>({0, INT32_MAX, INT32_MAX, INT32_MAX}));
}

// The line itself is well formed, so the result is 0 from the conversion and not the -1 that read
// gives for a line it cannot parse.
TEST_F(QaRequest, NoIndexForTheQuestionIsAnError)
{
    rux *index = nullptr;
    // Has to start before the read, as the message goes straight to stderr and not into a returned
    // string.
    testing::internal::CaptureStderr();
    EXPECT_EQ(read("QASEARCH FROM_A=0 TO_A=1 FROM_D=0 TO_D=1 FIELDS=\"a\" QUERY={q} ENDRQ", &index), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "can't load index for this query\n");
    EXPECT_EQ(index, nullptr);
}

// ---- Searching an index ------------------------------------------------------------------------

// Documents of one sentence-level index, their sentences written to P.ctx as well.
class QaIndex : public testing::Test {
protected:
    void SetUp() override
    {
        engine = init_rux_engine();
        result = init_qql_result();
        qql = init_qql_query();
        auth = init_rux_auth_constraint();
    }
    void TearDown() override
    {
        // A test that stops before build has no index to detach.
        if (index != nullptr) {
            index->get()->ctx = nullptr;   // the test's bytes, not a mapping
            index->get()->ctx_length = 0;
        }
        // The index goes before the engine and the query objects, and after its ctx pointer has
        // been cleared, so it cannot try to release bytes the fixture's string owns.
        index.reset();
        free_rux_auth_constraint(auth);
        rm_qql_query(qql);
        rm_qql_result(result);
        rm_rux_engine(engine, 0);
    }

    // Builds the index from the texts and then gives it the stored sentences by hand. Each text is
    // one document, numbered from 0 in order, and a "|" with spaces around it ends a sentence. The
    // level applies to the index alone: the sentences are written at level 3 whatever it is.
    void build(const std::vector<std::string> &texts, int32_t level = 3)
    {
        std::vector<vterm_test::Vdoc> vdocs;
        for (const std::string &t : texts)
            vdocs.push_back({0, {{t}}});
        // Comes first because the sentences are stored as word ids, which index->id looks up
        // below.
        index = std::make_unique<vterm_test::TestIndex>(vdocs, level);
        rux *r = index->get();
        FILE *out = tmpfile();
        rux_ctx_writer *w = init_rux_ctx_writer(out, 3);
        for (uint32_t d = 0; d < texts.size(); d++) {
            std::istringstream words(texts[d]);
            std::string word;
            rux_context *c = init_rux_context();
            c->level = 3;
            // Writes the words gathered so far as one sentence of document d and empties the
            // context for the next. The level is set again after clearing so that the next
            // sentence also goes out at level 3.
            auto flush = [&] {
                EXPECT_EQ(add_rux_ctx_writer(w, d, c), 1);
                clear_rux_context(c);
                c->level = 3;
            };
            // Words are split on white space only, so a "|" attached to a word would not end a
            // sentence.
            while (words >> word) {
                if (word == "|")
                    flush();
                else
                    add_token_rux_context(c, index->id(word), 0, 0, nullptr);
            }
            // The last sentence has no "|" after it; without this flush "rome is old" in "...
            // france | rome is old" would be lost.
            flush();
            rm_rux_context(c, 0);
        }
        EXPECT_EQ(finish_rux_ctx_writer(w, static_cast<uint32_t>(texts.size())), 1);
        std::vector<uint64_t> first, offsets;
        // Both tables are copied out while the writer still exists: the first context of each
        // document, and the offset of each context in the written bytes.
        for (uint32_t d = 0; d < w->nb_docs; d++)
            first.push_back(get_at_dsz_tab(w->first_contexts, d));
        for (uint64_t i = 0; i < w->nb_contexts; i++)
            offsets.push_back(get_at_dsz_tab(w->offsets, i));
        rm_rux_ctx_writer(w);
        // Kept in a member because r->ctx points into it; a local string would leave the index
        // with a dangling pointer once build returns.
        ctx = qv_test::bytes_of_stream(out);
        p_fclose(out);
        // Heap copies stay with the index, unlike ctx, which TearDown takes back.
        r->context_offsets = vterm_test::heap_copy(first);
        r->context_table = vterm_test::heap_copy(offsets);
        r->nb_context_table = offsets.size();
        r->ctx = reinterpret_cast<const unsigned char *>(ctx.data());
        r->ctx_length = ctx.size();
    }

    // Runs the search on a ready-made graph and word groups, without a request or a question
    // conversion. The graph says what to match and emit, the groups which words a sentence must
    // hold to be looked at.
    int ask(const char *graph, const std::vector<std::vector<std::string>> &groups, std::string *error = nullptr,
            const char *restriction = "", bsearch_query_expr_parser *parser = nullptr, tis_router *router = nullptr)
    {
        // Wipes whatever the test set in qql beforehand; a test needing other fields sets them
        // after ask and calls process_qql_query_rux itself.
        clear_qql_query(qql);
        qql->graph->text = graph;
        qql->norm_bool = groups;
        // Place 10 is included for answers and left out for documents, so up to eleven answers
        // with ten documents each, more than these tests produce.
        qql->to_a = 10;
        qql->to_d = 10;
        qql->bsearch_restriction = restriction;
        // The index's router goes along only when there is a parser for the restriction; the
        // authorisations go along in each call.
        const rux_qa_services services{parser, parser != nullptr ? index->router() : nullptr, nullptr, auth, 0};
        return process_qql_query_rux(result, qql, index->get(), nullptr, router, &services, engine, error);
    }
    // Gives each answer as its text and the URL of its first document, such as "france@u0", sorted
    // so that a test does not depend on how equal answers are ranked. An answer without documents
    // ends in a bare "@".
    std::vector<std::string> answer_texts() const
    {
        std::vector<std::string> texts;
        for (const qql_answer &a : result->answers)
            texts.push_back(a.text + "@" + (a.docs.empty() ? "" : a.docs[0].url));
        std::sort(texts.begin(), texts.end());
        return texts;
    }

    rux_engine *engine = nullptr;
    qql_result *result = nullptr;
    qql_query *qql = nullptr;
    rux_auth_constraint *auth = nullptr;
    std::unique_ptr<vterm_test::TestIndex> index;
    std::string ctx;
};

// Two alternatives of three words each. Only the column written as (word,?) is emitted, so
// "capital of france" gives the answer "france".
constexpr const char *kCapitals = "EXACT[capital/of/(france,?)|capital/of/(italy,?)]";
// Both words have to occur in the same sentence for it to be searched.
const std::vector<std::vector<std::string>> kCapitalGroups = {{"capital"}, {"of"}};

TEST_F(QaIndex, SentencesWhereTheWordsMeetGiveTheAnswers)
{
    // The second sentence of document 0 holds neither word, and the answer must come from the
    // first.
    build({"paris is the capital of france | rome is old", "capital rome | of italy",
           "the capital of italy is rome"});
    ASSERT_EQ(ask(kCapitals, kCapitalGroups), 1);
    // The second document has the words in two sentences: no answer from it.
    EXPECT_EQ(answer_texts(), (std::vector<std::string>{"france@u0", "italy@u2"}));
    EXPECT_EQ(result->nb_candidates, 2u);
    // The answer is only "france", so finding "capital" shows that the context holds the sentence
    // around it.
    EXPECT_NE(result->answers[0].docs[0].context.find("capital"), std::string::npos);
    // Words the index lacks join the next group and are never added to the word table.
    const uint32_t nb_ids = index->get()->alph->nb_ids;
    // "narnia" in the graph and "zzz" in the groups are both missing from the index. The call
    // still succeeds with no answers.
    ASSERT_EQ(ask("EXACT[capital/of/(narnia,?)]", {{"zzz"}, {"capital"}, {"of"}}), 1);
    EXPECT_EQ(result->nb_answers, 0u);
    EXPECT_EQ(index->get()->alph->nb_ids, nb_ids);
}

TEST_F(QaIndex, DocumentsTheRequestMayNotSeeAreNeverAnswered)
{
    build({"the capital of france", "the capital of italy"});
    rux_docs *docs = index->docs();
    // Turns on per-document access data, which the lines below fill in: document 0 has length 0
    // and is open to all, document 1 has the three bytes "abc".
    docs->has_access = 1;
    docs->access_lengths = vterm_test::heap_copy(std::vector<uint32_t>{0, 3});
    // Both offsets can be 0 because document 0 takes up no bytes.
    docs->access_offsets = vterm_test::heap_copy(std::vector<uint64_t>{0, 0});
    docs->access = vterm_test::heap_copy(std::vector<char>{'a', 'b', 'c', '\0'});
    // The closing NUL is not counted.
    docs->access_size = 3;
    // No decisions: the protected document stays out.
    ASSERT_EQ(ask(kCapitals, kCapitalGroups), 1);
    EXPECT_EQ(answer_texts(), (std::vector<std::string>{"france@u0"}));
    // Decided for it: answered.
    auth->valid = 1;
    // Allows document 1; only valid together with this decision lets it through.
    ASSERT_EQ(set_decision_rux_auth_constraint(auth, 1, 1), 1);
    ASSERT_EQ(ask(kCapitals, kCapitalGroups), 1);
    EXPECT_EQ(answer_texts(), (std::vector<std::string>{"france@u0", "italy@u1"}));
}

TEST_F(QaIndex, TheRestrictionNarrowsTheContextsAndIsDroppedWhenItDoesNotParse)
{
    build({"the capital of france", "the capital of italy"});
    bsearch_query_expr_parser *parser = init_bsearch_query_expr_parser();
    ASSERT_NE(engine->bsearch_parser, nullptr);   // every engine has its BSEARCH parser state
    // Both sentences satisfy the word groups, so only the restriction can have removed u0.
    ASSERT_EQ(ask(kCapitals, kCapitalGroups, nullptr, "^italy^", parser), 1);
    EXPECT_EQ(answer_texts(), (std::vector<std::string>{"italy@u1"}));
    // The bracket is never closed, so the expression cannot be read. The call still returns 1 and
    // both documents answer: a bad restriction does not fail the question, it stops narrowing it.
    ASSERT_EQ(ask(kCapitals, kCapitalGroups, nullptr, "(AND, ^italy^", parser), 1);
    EXPECT_EQ(answer_texts(), (std::vector<std::string>{"france@u0", "italy@u1"}));
    free_bsearch_query_expr_parser(parser);
}

TEST_F(QaIndex, QuestionWordsAreLookedUpWithoutBeingAdded)
{
    build({"the capital of france"});
    // The question is cut into words with the index's own tokenizer, so one has to be set. Only
    // letters, digits and the hyphen make words, which drops the "?" from the question.
    index->get()->tokenizer = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9\\-]"));
    ASSERT_NE(index->get()->tokenizer, nullptr);
    rux_qa_query *question = init_rux_qa_query();
    // Four different values, so that any two of them swapped on the way to the qql query would
    // show.
    question->from_a = 1;
    question->to_a = 4;
    question->from_d = 2;
    question->to_d = 3;
    question->text = "Capital of Narnia?";
    question->bsearch_restriction = "^x^";
    const uint32_t nb_ids = index->get()->alph->nb_ids;
    ASSERT_EQ(rux_qa_query_to_qql_query(question, index->get(), engine), 1);
    const qql_query *q = question->qql;
    // "Capital" finds the id of "capital", so letter case does not matter. "Narnia" keeps its
    // place with the mark for an unknown word instead of being skipped, and the end mark closes
    // the list.
    EXPECT_EQ(q->ids, (std::vector<uint32_t>{index->id("capital"), index->id("of"), RUX_QA_UNKNOWN_WORD,
                                             QA_END_OF_IDS}));
    // A lookup that added words would let each question enlarge the index's word table.
    EXPECT_EQ(index->get()->alph->nb_ids, nb_ids);
    EXPECT_EQ(q->level, QQL_QUESTION);
    EXPECT_EQ(std::vector<int32_t>({q->from_a, q->to_a, q->from_d, q->to_d}), std::vector<int32_t>({1, 4, 2, 3}));
    // The text is carried over as typed, capitals and question mark included; only the ids are
    // normalised.
    EXPECT_EQ(q->text2, "Capital of Narnia?");
    EXPECT_EQ(q->bsearch_restriction, "^x^");
    rm_rux_qa_query(question, 0);
}

// A concept type enters the mask only if both the mapping and the index's word table know it. Of
// the three asked for, PERSON_ alone passes both.
TEST_F(QaIndex, KnownConceptTypesAreMaskedAndDebugShowsTheGraph)
{
    build({"the capital of france"});
    const uint32_t person = index->id("PERSON_");   // in the table before the question
    // Mapping data whose concept paths name PERSON and ORG.
    tqd *mapping = init_tqd();
    ASSERT_NE(mapping, nullptr);
    mapping->concept_names = init_hash_string(8, 0);
    add_elt_hash_string(mapping->concept_names, "PERSON_", 1);
    add_elt_hash_string(mapping->concept_names, "ORG_", 1);
    tis_router router{0, 0, nullptr, 1, mapping};
    clear_qql_query(qql);
    ASSERT_EQ(ask(kCapitals, kCapitalGroups, nullptr, "", nullptr, &router), 1);
    // The debug text shows the graph after a line of 49 hyphens.
    EXPECT_NE(result->debug.find(std::string(49, '-') + "\n" + kCapitals), std::string::npos);
    result->debug.clear();
    // Set after ask, which clears the query; the graph and groups it left behind are used again by
    // the direct call.
    qql->concept_types = {"PERSON_", "PLACE_", "ORG_"};   // PLACE_ unknown to the templates, ORG_ to the index
    qql->concept_set_given = 1;
    ASSERT_EQ(process_qql_query_rux(result, qql, index->get(), nullptr, &router, nullptr, engine), 1);
    // The mask is indexed by word id and reaches just as far as the highest id accepted, here that
    // of PERSON_.
    ASSERT_EQ(qql->concept_mask.size(), size_t{person} + 1);
    EXPECT_EQ(qql->concept_mask[person], 1);
    // Exactly one entry set means that neither PLACE_ nor ORG_ slipped in under another id.
    EXPECT_EQ(std::count(qql->concept_mask.begin(), qql->concept_mask.end(), 1), 1);
    rm_tqd(mapping, 0);
}

TEST_F(QaIndex, AnIndexWithoutSentencesFailsTheRequestOnly)
{
    // Sentences are stored here too, as build writes them at level 3 regardless, so the refusal
    // rests on the level of the index.
    build({"the capital of france"}, 2);
    std::string error;
    EXPECT_EQ(ask(kCapitals, kCapitalGroups, &error), 0);
    EXPECT_EQ(error, "not enough context level\n");
}

TEST_F(QaIndex, CollectionStopsAtTheCandidateLimit)
{
    build({"capital of a", "capital of b", "capital of c", "capital of d"});
    // The limit is shared by the whole process, so the old value is kept and put back for the
    // tests that follow.
    const uint32_t before = get_max_qa_query_rux_qa_query_processing();
    set_max_qa_query_rux_qa_query_processing(2);
    ASSERT_EQ(ask("EXACT[capital/of/(a,?)|capital/of/(b,?)|capital/of/(c,?)|capital/of/(d,?)]", kCapitalGroups), 1);
    set_max_qa_query_rux_qa_query_processing(before);
    // Each of the four documents would give an answer of its own, a to d; collecting stops after
    // two.
    EXPECT_EQ(result->nb_candidates, 2u);
}

}  // namespace

// ---- The road of a question request ----------------------------------------------------------------

// A QASEARCH request read by the default protocol, run by the query road and written as a
// reply, over a sentence-level index. The question goes through the sample question router
// (samples/qa/router: the bundled English analyser and a dictionary of three question
// forms), so what is searched is what the real conversion makes of the question.
class QaRoad : public QaIndex {
protected:
    // The protocol and the router are made once and shared by all the tests of the suite, which
    // must therefore leave them unchanged. The kinds are registered before anything is loaded.
    static void SetUpTestSuite()
    {
        ASSERT_EQ(register_qvfs_kinds(), 1);
        register_zade_kinds();
        register_qvtkzo_kinds();
        protocol = get_protocol_o_rux_protocol();
        ASSERT_NE(protocol, nullptr);
        // The configuration names its files from the repository root.
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        ASSERT_EQ(chdir(qv_test::source_dir().c_str()), 0);
        router = load_config_tis_router("samples/qa/router/router.conf");
        // The working directory belongs to the whole process, so it is put back before the router
        // is checked; a failed load then does not leave later tests in the wrong place.
        ASSERT_EQ(chdir(here), 0);
        ASSERT_NE(router, nullptr);
        ASSERT_NE(router->analyser, nullptr);
    }
    static void TearDownTestSuite()
    {
        rm_tis_router(router, 0);
        router = nullptr;
        rmProtocolO_rux_protocol(protocol, 0);
    }

    void SetUp() override
    {
        QaIndex::SetUp();
        query = init_rux_query();
        answer = init_rux_result();
        reply = init_d_string(100);
    }
    // The reverse of SetUp: the base comes last because it removes the index and the engine that
    // the query and the answer were used with.
    void TearDown() override
    {
        free_d_string(reply);
        rm_rux_result(answer, 0);
        rm_rux_query(query, 0);
        QaIndex::TearDown();
    }
    // The tokenizer can only be set after build, which creates the index anew.
    void build_with_tokenizer(const std::vector<std::string> &texts, int32_t level = 3)
    {
        build(texts, level);
        index->get()->tokenizer = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9\\-]"));
        ASSERT_NE(index->get()->tokenizer, nullptr);
    }
    // The reply to a question, or "" when the request failed.
    std::string ask_request(const std::string &question)
    {
        // Places 0 to 9, so up to ten answers, and up to nine documents for each.
        const std::string line = "QASEARCH FROM_A=0 TO_A=9 FROM_D=0 TO_D=9 FIELDS=\"body\" QUERY={" + question + "} ENDRQ";
        if (get_next_query_string_rux_protocol(query, protocol, index->router(), engine, line.c_str(), index->get()) !=
            1)
            return "not read";
        // Start and finish both run before the error is looked at. The query, answer and reply
        // objects are used again for each question, and the reply still holds the last text after
        // returning.
        start_query_rux(answer, query, index->get(), router, nullptr, engine, protocol);
        finish_query_rux(answer, query, index->get(), nullptr, engine, protocol);
        if (answer->error != 0)
            return "";
        if (write_results_rux_protocol(reply, answer, index->get(), query, nullptr, engine) == 0)
            return "not written";
        return get_buff_d_string(reply);
    }
    // Counts occurrences by searching again from one past each hit.
    static size_t count(const std::string &text, const std::string &what)
    {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            n++;
        return n;
    }

    static inline rux_protocol_o *protocol = nullptr;
    static inline tis_router *router = nullptr;
    rux_query *query = nullptr;
    rux_result *answer = nullptr;
    d_string *reply = nullptr;
};

TEST_F(QaRoad, AQuestionRequestIsAnsweredEndToEnd)
{
    // The sample dictionary's first form matches the question: its equivalent parse 0 gives
    // the Boolean what & is & capital & france (the noise words "the" and "of" left out) and
    // the graph EXACT[(what,?)/(is,?)/(the,?)/capital/(of,?)/france]. Only sentences holding
    // the question's own words are candidates, and the answer is the text of the four
    // emitted columns.
    build_with_tokenizer({"paris is the capital of france", "so what is the capital of france",
                          "what is the capital of italy", "what is the capital of france"});
    const std::string text = ask_request("what is the capital of france");
    // rfind with position 0 can only match at the very start, so this tests what the reply begins
    // with.
    EXPECT_EQ(text.rfind("NB_ANSWERS 1 1\n", 0), 0u) << text;
    // The emitted columns are what, is, the and of; "capital" and "france" must match but are not
    // part of the answer.
    EXPECT_NE(text.find("ANS=what is the of\n"), std::string::npos) << text;
    // Documents 1 and 3 give the same answer text and so support one answer. Document 0 lacks
    // "what" and document 2 lacks "france".
    EXPECT_NE(text.find("NB_DOCS 2 2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("URL=u1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("URL=u3\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("URL=u0\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("URL=u2\n"), std::string::npos) << text;
    EXPECT_EQ(answer->state, 1);

    // A question the router cannot map gets no answers; one without a word stops before it.
    EXPECT_EQ(ask_request("who won"), "NB_ANSWERS 0 0\n");
    EXPECT_EQ(ask_request("?"), "NB_ANSWERS 0 0\n");
    // Without a question router nothing is mapped, and nothing is answered.
    ASSERT_EQ(get_next_query_string_rux_protocol(query, protocol, index->router(), engine,
                                                 "QASEARCH FROM_A=0 TO_A=9 FROM_D=0 TO_D=9 FIELDS=\"body\" "
                                                 "QUERY={what is the capital of france} ENDRQ",
                                                 index->get()),
              1);
    // Run without finish_query_rux: the empty result is already there after the start.
    start_query_rux(answer, query, index->get(), nullptr, nullptr, engine, protocol);
    EXPECT_EQ(answer->error, 0u);
    EXPECT_EQ(answer->qa_result->nb_answers, 0u);
}

TEST_F(QaRoad, ASetOfComponentsMergesTheAnswersOfEach)
{
    build_with_tokenizer({"what is the capital of france", "so what is the capital of france"});
    // The same index serves as both components, so each must give the same answer and any
    // difference comes from the merge.
    rux *parts[2] = {index->get(), index->get()};
    rux *set = init_rux();
    set->kind = RUX_SET;
    set->nb_components = 2;
    set->components = parts;
    // TO_A=0 leaves room for one answer, although the two components bring two.
    const std::string line = "QASEARCH FROM_A=0 TO_A=0 FROM_D=0 TO_D=9 FIELDS=\"body\" QUERY={what is the capital of france} ENDRQ";
    ASSERT_EQ(get_next_query_string_rux_protocol(query, protocol, index->router(), engine, line.c_str(), set), 1);
    start_query_rux(answer, query, set, router, nullptr, engine, protocol);
    finish_query_rux(answer, query, set, nullptr, engine, protocol);
    EXPECT_EQ(answer->error, 0u);
    EXPECT_EQ(answer->nb_parts, 2u);
    // Both components give the one answer the question converts to; the merge keeps TO_A + 1
    // of the two.
    ASSERT_NE(answer->qa_result, nullptr);
    EXPECT_EQ(answer->qa_result->nb_answers, 1u);
    ASSERT_EQ(write_results_rux_protocol(reply, answer, set, query, nullptr, engine), 1);
    EXPECT_EQ(std::string(get_buff_d_string(reply)).rfind("NB_ANSWERS 1 1\n", 0), 0u) << get_buff_d_string(reply);
    // The component list is a local array and the index belongs to the fixture, so both are
    // detached before the set is removed.
    set->components = nullptr;
    set->nb_components = 0;
    rm_rux(set, 0);
}

// Document 0 has no access bytes and document 1 has three, so only the second is restricted.
TEST_F(QaRoad, RestrictedDocumentsAreNeitherAnsweredNorCountedWithoutRights)
{
    build_with_tokenizer({"what is the capital of france", "so what is the capital of france"});
    rux_docs *docs = index->docs();
    docs->has_access = 1;
    docs->access_lengths = vterm_test::heap_copy(std::vector<uint32_t>{0, 3});
    docs->access_offsets = vterm_test::heap_copy(std::vector<uint64_t>{0, 0});
    docs->access = vterm_test::heap_copy(std::vector<char>{'a', 'b', 'c', '\0'});
    docs->access_size = 3;
    // A worker that authorises nothing shows every document, as its searches do.
    std::string text = ask_request("what is the capital of france");
    // Both documents hold the question's words and support the same answer, giving two URL lines.
    EXPECT_EQ(count(text, "URL="), 2u) << text;
    // One that authorises: the request carries no rights, the restricted document stays out
    // of the answers and of the candidates counted.
    query->search_query->constraints->auth->asked = 1;
    // The query object is reused and the flag set on it outlasts the reading of the second
    // request.
    text = ask_request("what is the capital of france");
    EXPECT_EQ(text.rfind("NB_ANSWERS 1 1\n", 0), 0u) << text;
    EXPECT_EQ(count(text, "URL="), 1u) << text;
    EXPECT_EQ(text.find("URL=u1\n"), std::string::npos) << text;
}

TEST_F(QaRoad, AnIndexWithoutSentencesFailsTheQuestionAndNothingElse)
{
    build_with_tokenizer({"the capital of france"}, 2);
    testing::internal::CaptureStderr();
    // The empty string comes from the answer's error flag; a request that could not be read or
    // written would give a different text.
    EXPECT_EQ(ask_request("what is the capital of france"), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "not enough context level\n");
    // The same engine answers its next request.
    ASSERT_EQ(get_next_query_string_rux_protocol(query, protocol, index->router(), engine, "PING ENDRQ", index->get()),
              1);
    start_query_rux(answer, query, index->get(), router, nullptr, engine, protocol);
    EXPECT_EQ(answer->error, 0u);
    // The answer object that failed before is used again, and its error must not carry over into
    // the PING.
    EXPECT_EQ(answer->ping_version, 1);
}

TEST_F(QaRoad, AWorkerAnswersAQuestionOnItsConnectionAndKeepsItInTheStatistics)
{
    build_with_tokenizer({"what is the capital of france", "so what is the capital of france"});
    const std::string line = "QASEARCH FROM_A=0 TO_A=9 FROM_D=0 TO_D=9 FIELDS=\"body\" QUERY={what is the capital of france} ENDRQ";
    // The question is first run without a server, which leaves the full reply text to compare with
    // what the worker sends.
    ASSERT_EQ(ask_request("what is the capital of france").rfind("NB_ANSWERS 1 1\n", 0), 0u);
    const std::string want = get_buff_d_string(reply);
    rux_server_settings settings{};
    settings.nb_threads = 1;
    settings.close_mode = 1;
    settings.socket_timeout = 10000000;
    settings.queue_size = 4;
    // The settings point at objects owned by the suite and the fixture, which outlive the server.
    settings.protocol = protocol;
    settings.router = index->router();
    settings.index = index->get();
    settings.log_prefix = "";
    settings.statistics_size = 10;
    settings.question_router = router;
    rux_server *server = start_rux_server(&settings);
    ASSERT_NE(server, nullptr);
    // Serving holds its thread until the server is stopped, so it gets its own and the client
    // works from this one.
    std::thread loop([server] { serve_rux_server(server); });
    {
        // The block closes the client before the server is told to stop.
        rux_server_fixture::Client client(skt_local_port(server->listen_socket));
        ASSERT_TRUE(client.send(line + "\n"));
        EXPECT_EQ(client.read_n(want.size()), want);
        EXPECT_TRUE(client.closed_by_server());   // close mode 1
    }
    // Stop, then join, and only then read the statistics: after the join no serving loop is
    // running beside the checks. The server is released last, since the statistics are part of it.
    stop_rux_server(server);
    loop.join();
    EXPECT_EQ(server->statistics->next, 1);
    // The request is kept without the newline that the client sent after it.
    EXPECT_STREQ(get_at_dd_string(server->statistics->requests, 0), line.c_str());
    end_rux_server(server);
}
