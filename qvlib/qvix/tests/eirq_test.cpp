// Entity question queries: the who-is and who-did sets, reuse of a set's queries, the request
// sent to a loopback query server, and the merge of the documents into one QA result.
#include "qvix/client/esqa/eirq.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qvix/client/qa_client_result.h"
#include "qvix/client/rux_client_handle.h"
#include "qvix/serve/rux_client_query.h"
#include "qvix/serve/rux_client_query_result.h"
#include "qvix/tests/fake_query_server.h"
#include "qvstd/d_string.h"

namespace {

// Lets the tests hold a set in a unique_ptr, so that it is released even when a failed ASSERT
// leaves the test early.
struct EirqSetFree {
    void operator()(eirq_set *s) const { rm_eirq_set(s, 0); }
};
using EirqSetPtr = std::unique_ptr<eirq_set, EirqSetFree>;
struct EirqResultFree {
    void operator()(qa_client_result *r) const { free_qa_client_result(r); }
};
using EirqResultPtr = std::unique_ptr<qa_client_result, EirqResultFree>;

// The request text of a query that has not been sent, so its form can be checked without a server.
// The characters are copied out before the buffer is freed.
std::string eirq_request_line(const eirq *q)
{
    d_string *text = init_d_string(64);
    to_string_rux_client_query(text, q->client_query);
    std::string line = get_buff_d_string(text);
    free_d_string(text);
    return line;
}

// Gives query n of the set these document blocks, as a reply would.
void eirq_fill(eirq_set *set, uint32_t n, const std::vector<std::string> &blocks)
{
    // n must be below the number of queries in use, as the lookup gives null beyond it. The two
    // counts are set to match the blocks, so that the merge finds a consistent reply.
    rux_client_query_result *r = get_eirq_eirq_set(set, n)->client_result;
    r->documents = blocks;
    r->nb_results = static_cast<int32_t>(blocks.size());
    r->total = r->nb_results;
}

// Gives the info text of document d of answer a, both counted from 0, as a string that outlives
// the temporary buffer.
std::string eirq_doc_info(const qa_client_result *r, uint32_t a, uint32_t d)
{
    d_string *out = init_d_string(64);
    get_answer_doc_info_qa_client_result(r, a, d, out);
    std::string text = get_buff_d_string(out);
    free_d_string(out);
    return text;
}

TEST(Eirq, WhoIsAndWhoDidSetsSearchTheQuotedSubjectAmongPersons)
{
    EirqSetPtr set(init_eirq_set());
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(build_who_is_question_eirq_set(set.get(), "Marie Curie"), 0);
    ASSERT_EQ(set->nb_used, 2u);
    // A who-is question makes one query per field, with titles first, and both search the same
    // quoted phrase.
    const char *fields[] = {"title", "redirections"};
    for (uint32_t i = 0; i < 2; i++) {
        const eirq *q = get_eirq_eirq_set(set.get(), i);
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->query, "\"Marie Curie\"");
        EXPECT_EQ(q->fields, std::vector<std::string>{fields[i]});
        EXPECT_EQ(q->weight, 10);
        EXPECT_NE(eirq_request_line(q).find(EIRQ_PERSON_CONSTRAINT), std::string::npos) << eirq_request_line(q);
    }
    // The index just past the queries in use gives null, although more queries may be allocated.
    EXPECT_EQ(get_eirq_eirq_set(set.get(), 2), nullptr);

    // The second build reuses the first query: only the new field, the new text.
    const eirq *first = get_eirq_eirq_set(set.get(), 0);
    EXPECT_EQ(build_who_question_eirq_set(set.get(), "discovered radium"), 0);
    ASSERT_EQ(set->nb_used, 1u);
    // Same address, so the set reuses its queries instead of replacing them. A pointer kept across
    // builds therefore shows the new question, as the checks on first do.
    EXPECT_EQ(get_eirq_eirq_set(set.get(), 0), first);
    EXPECT_EQ(first->query, "\"discovered radium\"");
    EXPECT_EQ(first->fields, std::vector<std::string>{"facts"});
    EXPECT_EQ(set->queries.size(), 2u);   // the other stays allocated for later

    EXPECT_EQ(build_who_is_question_eirq_set(set.get(), "Marie Curie"), 0);
    // The second query comes back into use with exactly one field, so building sets the fields
    // afresh rather than adding to the old ones.
    EXPECT_EQ(get_eirq_eirq_set(set.get(), 1)->fields, std::vector<std::string>{"redirections"});
}

TEST(Eirq, SendRanksOnTheRankFieldAndReturnsTheDocumentCount)
{
    // The server is scripted for a single exchange, answering with one document.
    fake_query_server::server server({fake_query_server::answer(
        {"NB_DOC=1\nurl=http://x/curie\ntitle=Marie Curie\nrank=4\nOK\n"})});
    rux_client_handle *handle = init_rux_client_handle();
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(add_server_rux_client_handle(handle, "127.0.0.1", server.port()), 1);
    set_timeout_rux_client_handle(handle, 2000000);

    EirqSetPtr set(init_eirq_set());
    build_who_is_question_eirq_set(set.get(), "Marie Curie");
    eirq *q = get_eirq_eirq_set(set.get(), 0);
    // The result is the number of documents, 1 here.
    EXPECT_EQ(send_query_eirq(q, handle), 1);
    ASSERT_EQ(server.requests().size(), 1u);
    const std::string sent = server.requests()[0];
    EXPECT_NE(sent.find("Marie Curie"), std::string::npos) << sent;
    EXPECT_NE(sent.find("rank"), std::string::npos) << sent;
    EXPECT_NE(sent.find(EIRQ_PERSON_CONSTRAINT), std::string::npos) << sent;

    // Nobody listening: the exchange's status comes back.
    rux_client_handle *refused = init_rux_client_handle();
    add_server_rux_client_handle(refused, "127.0.0.1", fake_query_server::closed_port());
    // The second query is sent to a port where nobody listens. The same return value carries both
    // counts and statuses, so callers must tell them apart.
    EXPECT_EQ(send_query_eirq(get_eirq_eirq_set(set.get(), 1), refused), RUX_CLIENT_NO_SERVER);
    rm_rux_client_handle(refused, 0);
    rm_rux_client_handle(handle, 0);
}

TEST(Eirq, MergeTitlesRelevancesAndDocumentNumbers)
{
    EirqSetPtr set(init_eirq_set());
    build_who_is_question_eirq_set(set.get(), "Curie");
    // Four documents with three different titles: the title of u1 returns in the second query as
    // u4, with a lower rank.
    eirq_fill(set.get(), 0,
         {"url=u1\ntitle=Marie Curie\nrank=5\nrel=70\n", "url=u2\ntitle=Pierre Curie\nrank=10\nrel=60\n",
          "url=u3\ntitle=Eve Curie\nrank=7\nrel=50\n"});
    eirq_fill(set.get(), 1, {"url=u4\ntitle=Marie Curie\nrank=2\nrel=40\n"});
    EirqResultPtr r(init_qa_client_result());
    // An answer left from earlier use must disappear: the count below is 3, not 4.
    add_answer_qa_client_result(r.get(), "stale", 1);
    EXPECT_EQ(merge_eirqs_eirq_set(r.get(), set.get(), 0), 1);

    ASSERT_EQ(get_number_of_answers_qa_client_result(r.get()), 3u);
    EXPECT_STREQ(get_answer_text_qa_client_result(r.get(), 0), "Marie Curie");
    EXPECT_STREQ(get_answer_text_qa_client_result(r.get(), 1), "Pierre Curie");
    EXPECT_STREQ(get_answer_text_qa_client_result(r.get(), 2), "Eve Curie");
    // Ranks 5, 10, 7: the highest so far each time gives 6, below it 3.
    EXPECT_EQ(get_answer_relevancy_qa_client_result(r.get(), 0), 6u);
    // Document u4 has rank 2, far below the highest of 10, yet the first answer keeps its 6:
    // joining a weaker document does not lower an answer's relevance.
    EXPECT_EQ(get_answer_relevancy_qa_client_result(r.get(), 1), 6u);
    EXPECT_EQ(get_answer_relevancy_qa_client_result(r.get(), 2), 3u);
    // The same title from the second query joins the first answer, numbered across queries.
    ASSERT_EQ(get_answer_number_of_docs_qa_client_result(r.get(), 0), 2u);
    EXPECT_EQ(get_answer_doc_id_qa_client_result(r.get(), 0, 0), 0u);
    // Numbers run on across the queries: the first holds documents 0 to 2, so the only document of
    // the second is number 3.
    EXPECT_EQ(get_answer_doc_id_qa_client_result(r.get(), 0, 1), 3u);
    EXPECT_EQ(get_answer_doc_relevancy_qa_client_result(r.get(), 0, 1), 40u);
    // The info is the document's own block followed by the context, which repeats the answer's
    // text, and the url, with no line end after it.
    EXPECT_EQ(eirq_doc_info(r.get(), 0, 1), "url=u4\ntitle=Marie Curie\nrank=2\nrel=40\nCONTEXT=Marie Curie\nURL=u4");
}

TEST(Eirq, AnswerTextsWithTheAppendFlag)
{
    // A document block, the append flag and the answer text expected from them. With the flag at 0
    // only the title counts; with 1 the answer line follows it, or stands alone if there is no
    // title.
    struct Case {
        const char *block;
        int append;
        const char *text;
    };
    const Case cases[] = {
        {"url=a\ntitle=Curie\nanswer=physicist\n", 0, "Curie"},
        {"url=a\ntitle=Curie\nanswer=physicist\n", 1, "Curie: physicist"},
        {"url=a\ntitle=Curie:\nanswer=physicist\n", 1, "Curie: physicist"},   // no second colon
        {"url=a\nanswer=physicist\n", 1, "physicist"},
        {"url=a\ntitle=Curie\n", 1, "Curie"},
        {"url=a\n", 1, ""},
    };
    EirqSetPtr set(init_eirq_set());
    EirqResultPtr r(init_qa_client_result());
    // The set and the result are reused in every case, so the single answer expected each time
    // also shows that a merge replaces the previous answers.
    for (const Case &c : cases) {
        build_who_question_eirq_set(set.get(), "x");
        eirq_fill(set.get(), 0, {c.block});
        merge_eirqs_eirq_set(r.get(), set.get(), c.append);
        ASSERT_EQ(get_number_of_answers_qa_client_result(r.get()), 1u) << c.block;
        const char *text = get_answer_text_qa_client_result(r.get(), 0);
        // A null text counts as empty here, so the last case accepts either form.
        EXPECT_EQ(std::string(text != nullptr ? text : ""), c.text) << c.block;
        EXPECT_EQ(eirq_doc_info(r.get(), 0, 0), std::string(c.block) + "CONTEXT=" + c.text + "\nURL=a");
        EXPECT_EQ(get_answer_relevancy_qa_client_result(r.get(), 0), 3u);   // no rank: 0 over 1, so 3
    }
}

TEST(Eirq, SubjectsThatWouldChangeTheRequestAreNeverSent)
{
    // The server would answer every one of them: a refused text must not go out as a query
    // for every person.
    std::vector<fake_query_server::session> script;
    for (int i = 0; i < 4; i++)
        script.push_back(fake_query_server::answer({"NB_DOC=1\nurl=u\ntitle=Anyone\nOK\n"}));
    // The script has a reply for each of the four subjects, so a request that slipped through
    // would come back with one document instead of the expected status.
    fake_query_server::server server(std::move(script));
    rux_client_handle *handle = init_rux_client_handle();
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(add_server_rux_client_handle(handle, "127.0.0.1", server.port()), 1);
    set_timeout_rux_client_handle(handle, 2000000);

    EirqSetPtr set(init_eirq_set());
    // The request is made of lines and puts the query between braces, so a line feed, a carriage
    // return or either brace in the subject could end the query early.
    for (const char *subject : {"x\nFSEARCH y ENDRQ", "x\r", "a}b", "a{b"}) {
        build_who_is_question_eirq_set(set.get(), subject);
        eirq *q = get_eirq_eirq_set(set.get(), 0);
        // The status is the one also used when no server answers; the exception text is what marks
        // the request as invalid.
        EXPECT_EQ(send_query_eirq(q, handle), RUX_CLIENT_NO_SERVER) << subject;
        EXPECT_EQ(q->client_result->exception, "INVALID REQUEST") << subject;
        EXPECT_EQ(q->client_result->nb_results, 0) << subject;
    }
    // The server saw nothing, so the refusal happens before anything is sent.
    EXPECT_TRUE(server.requests().empty());

    // Quotes in the subject would end the phrase early, a backslash would escape its closing
    // quote: they become blanks.
    build_who_is_question_eirq_set(set.get(), "Dwayne \"The Rock\" Johnson\\");
    eirq *q = get_eirq_eirq_set(set.get(), 0);
    // Each replaced character becomes one blank beside the blank already there, hence the double
    // blanks, and the final backslash leaves one blank before the closing quote.
    EXPECT_EQ(q->query, "\"Dwayne  The Rock  Johnson \"");
    EXPECT_EQ(send_query_eirq(q, handle), 1);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_NE(server.requests()[0].find("SQUERY={\"Dwayne  The Rock  Johnson \"}"), std::string::npos)
        << server.requests()[0];
    rm_rux_client_handle(handle, 0);
}

TEST(Eirq, OutOfRangeRanksAndRelsAreClamped)
{
    EirqSetPtr set(init_eirq_set());
    build_who_question_eirq_set(set.get(), "x");
    // The values lie on both sides of the limits: 2147483647 is the largest 32-bit signed value
    // and 2147483648 is one more. The last two blocks add a fraction, a rank that is no number and
    // an empty rel.
    eirq_fill(set.get(), 0,
              {"title=A\nrank=-5\nrel=-3\n", "title=B\nrank=99999999999\nrel=99999999999\n",
               "title=C\nrank=2147483647\nrel=2147483648\n", "title=D\nrank=7\nrel=12.9\n",
               "title=E\nrank=junk\nrel=\n"});
    EirqResultPtr r(init_qa_client_result());
    ASSERT_EQ(merge_eirqs_eirq_set(r.get(), set.get(), 0), 1);
    // The values expected for each answer, in the order of the documents; the titles all differ,
    // so nothing is joined.
    struct Want {
        const char *title;
        uint32_t relevance;
        uint32_t rel;
    };
    // A negative rank counts as 0 and a huge one as the largest 32-bit value, so the
    // relevance stays 3 or 6; rel is kept between 0 and that value too.
    const Want wants[] = {{"A", 3, 0}, {"B", 6, 2147483647u}, {"C", 6, 2147483647u}, {"D", 3, 12}, {"E", 3, 0}};
    ASSERT_EQ(get_number_of_answers_qa_client_result(r.get()), 5u);
    for (uint32_t a = 0; a < 5; a++) {
        EXPECT_STREQ(get_answer_text_qa_client_result(r.get(), a), wants[a].title);
        EXPECT_EQ(get_answer_relevancy_qa_client_result(r.get(), a), wants[a].relevance) << wants[a].title;
        EXPECT_EQ(get_answer_doc_relevancy_qa_client_result(r.get(), a, 0), wants[a].rel) << wants[a].title;
    }
}

}   // namespace
