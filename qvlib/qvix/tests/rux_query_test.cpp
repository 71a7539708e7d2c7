// The query record and its road: requests of every form turned into queries, the RELDOC
// first query, local searches and the global-information pass, a set of components with
// its merge and its segments, a remote server over a real connection, GETDOC's safe form
// and the term statistics.
#include "qvix/serve/rux_query.h"
#include "qvix/serve/rux_engine_make.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvix/index/field_mapping.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/build/qvix_kinds.h"
#include "qvix/build/rux_build.h"
#include "qvix/build/rux_builder_state.h"
#include "qvix/maint/rux_check.h"
#include "qvix/query/rux_constraints.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_engine.h"
#include "qvix/index/rux_patch.h"
#include "qvix/index/rux_global_info.h"
#include "qvix/index/rux_loader.h"
#include "qvix/serve/rux_protocol.h"
#include "qvix/qlang/rux_protocol_parsed.h"
#include "qvix/qa/rux_qa_search.h"
#include "qvix/serve/rux_reply.h"
#include "qvix/query/rux_result.h"
#include "qvix/query/rux_search_query.h"
#include "qvix/serve/rux_server.h"
#include "qvix/serve/rux_server_run.h"
#include "qvix/tests/default_protocol_fixture.h"
#include "qvix/tests/rux_builder_fixture.h"
#include "qvix/tests/vterm_fixture.h"
#include "qvix/query/vterm.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/qvltk_kinds.h"
#include "qvmemd/mem.h"
#include "qvqa/qql.h"
#include "qvskt/bsockin.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_string.h"

namespace {

using vterm_test::TestIndex;

// The trailing space matters: the tests paste the next option straight after this text. Dates 0 to
// 99999999 take in the fixtures' days, so only the words decide what is found.
const std::string kRange = "FROM=0 TO=9 FROMDATE=0 TODATE=99999999 ";
// Ends with ENDRQ, so it has to be the last piece of any request built from it.
const std::string kGroup = "TYPE=\"body\" QUERY=\"cats dogs\" ENDTYPE ENDRQ";

// Copies the buffer, so the value stays valid after the d_string is refilled by the next request
// or freed.
std::string text(const d_string *s)
{
    return get_buff_d_string(s);
}

// One protocol for the suite, as the program holds it; a query, an engine and a result per test.
class QueryRoad : public default_protocol_fixture::DefaultProtocolTest {
protected:

    // A failed ASSERT here keeps the test body from running, so the tests use the three pointers
    // without checking them again.
    void SetUp() override
    {
        query = init_rux_query();
        engine = init_rux_engine();
        result = init_rux_result();
        ASSERT_NE(query, nullptr);
        ASSERT_NE(engine, nullptr);
        ASSERT_NE(result, nullptr);
    }
    // The GETDOC switch belongs to no object, so a test that turned it on would leave it on for
    // the next one unless it is put back here.
    void TearDown() override
    {
        set_get_doc_enabled_rux_query(0);
        rm_rux_result(result, 0);
        rm_rux_engine(engine, 0);
        rm_rux_query(query, 0);
    }

    // Parses one request line into the shared query and returns 1 when it converted, 0 when it was
    // refused. The index and router may be left out for forms that look up no words, such as PING
    // or GETDOC.
    int read(const std::string &line, rux *index = nullptr, rux_router *router = nullptr)
    {
        // The mapping is made once per router; later reads through the same router find it set and
        // keep it, so field numbers stay the same within a test.
        if (router != nullptr && router->fields == nullptr) {
            router->fields = init_field_mapping();   // body is field 0, the fixture's only field
            add_std_field_field_mapping(router->fields, "body");
        }
        return get_next_query_string_rux_protocol(query, protocol, router, engine, line.c_str(), index);
    }
    // Runs both halves of a query back to back. Tests that must look at the result between the
    // start and the finish, as the remote one does, call the two functions themselves.
    void run(rux *index)
    {
        start_query_rux(result, query, index, nullptr, nullptr, engine, protocol);
        finish_query_rux(result, query, index, nullptr, engine, protocol);
    }
    // Lists the documents returned, in rank order. That can be fewer than the number found, which
    // get_nb_doc_rux_result gives.
    std::vector<std::string> urls() const
    {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < get_nb_doc_returned_rux_result(result); i++)
            out.emplace_back(get_url_rux_result(result, i));
        return out;
    }

    // All three objects are reused by each read and run of a test, so a value left behind by one
    // request shows up as a wrong expectation in the next.
    rux_query *query = nullptr;
    rux_engine *engine = nullptr;
    rux_result *result = nullptr;
};

// One request line and the state expected in the query after it is read. The int flags are
// compared as exact 0 or 1.
struct FormCase {
    const char *what;
    std::string line;
    int converted;
    uint32_t kind;          // query kind
    int32_t search_kind;    // search query kind
    int ping, get_doc, isearch, mergeable, more;
};

TEST_F(QueryRoad, EveryRequestFormBecomesItsQuery)
{
    // The order of the rows is part of the test, since they share one query. PING after _BSEARCH
    // must bring mergeable back to 0, and GETDOC after MORE PING must bring more back to 0. The
    // unparsable row comes right after CSEARCH, so a refused line must also reset kind from 1 to
    // 0.
    const FormCase cases[] = {
        {"FSEARCH", "FSEARCH " + kRange + "SORT=0 BLNDISP=0 " + kGroup, 1, 0, RUX_QUERY_FSEARCH, 0, 0, 0, 0, 0},
        {"_FSEARCH", "_FSEARCH " + kRange + "SORT=0 BLNDISP=0 " + kGroup, 1, 0, RUX_QUERY_FSEARCH, 0, 0, 0, 1, 0},
        {"MORE FSEARCH", "MORE FSEARCH " + kRange + "SORT=0 BLNDISP=0 " + kGroup, 1, 0, RUX_QUERY_FSEARCH, 0, 0, 0,
         0, 1},
        {"BSEARCH", "BSEARCH " + kRange + "SORT=0 BLNDISP=0 QUERY={^cats^} ENDRQ", 1, 0, RUX_QUERY_BSEARCH, 0, 0, 0, 0,
         0},
        {"_BSEARCH", "_BSEARCH " + kRange + "SORT=0 BLNDISP=0 QUERY={^cats^} ENDRQ", 1, 0, RUX_QUERY_BSEARCH, 0, 0, 0, 1,
         0},
        {"PING", "PING ENDRQ", 1, 0, RUX_QUERY_NONE, 1, 0, 0, 0, 0},
        {"MORE PING", "MORE PING ENDRQ", 1, 0, RUX_QUERY_NONE, 1, 0, 0, 0, 1},
        {"GETDOC", "GETDOC u1", 1, 0, RUX_QUERY_NONE, 0, 1, 0, 0, 0},
        {"ISEARCH", "ISEARCH TERMS=\"a b,c\" ENDRQ", 1, 0, RUX_QUERY_NONE, 0, 0, 1, 0, 0},
        // An unknown TYPE converts into an empty query.
        {"_QASEARCH", "_QASEARCH FROM_A=0 TO_A=5 FROM_D=0 TO_D=10 FIELDS=\"a\" QUERY={who} ENDRQ", 1, 0,
         RUX_QUERY_NONE, 0, 0, 0, 0, 0},
        {"QASEARCH", "QASEARCH FROM_A=0 TO_A=5 FROM_D=0 TO_D=10 FIELDS=\"a,b\" QUERY={who} ENDRQ", 1, 1,
         RUX_QUERY_NONE, 0, 0, 0, 0, 0},
        {"CSEARCH", "CSEARCH MAX_ENTITIES=\"5\" SQUERY={x} CONCEPT_SET=\"__default\" ENDRQ", 1, 1, RUX_QUERY_NONE, 0,
         0, 0, 0, 0},
        {"does not parse", "FSEARCH  " + kRange, 0, 0, RUX_QUERY_NONE, 0, 0, 0, 0, 0},
    };
    TestIndex index({{20200101, {{"cats dogs"}}}});
    for (const FormCase &c : cases) {
        SCOPED_TRACE(c.what);
        // The flags below are checked even when the line was refused: a failed read has to leave
        // an empty query, not the previous one.
        EXPECT_EQ(read(c.line, index.get(), index.router()), c.converted);
        EXPECT_EQ(query->kind, c.kind);
        EXPECT_EQ(query->search_query->kind, c.search_kind);
        EXPECT_EQ(query->search_query->ping, c.ping);
        EXPECT_EQ(query->search_query->get_doc, c.get_doc);
        EXPECT_EQ(query->search_query->isearch, c.isearch);
        EXPECT_EQ(query->search_query->mergeable, c.mergeable);
        EXPECT_EQ(query->more, static_cast<uint32_t>(c.more));
        // None of the forms asks for authentication over this index, the refused line included.
        EXPECT_EQ(require_authentication_rux_query(query, index.get()), 0);
    }
    // The texts each form carries.
    ASSERT_EQ(read("GETDOC u1"), 1);
    EXPECT_EQ(text(query->search_query->get_doc_url), "u1");
    ASSERT_EQ(read("ISEARCH TERMS=\"a b,c\" ENDRQ"), 1);
    EXPECT_EQ(text(query->search_query->isearch_terms), "a b,c");
    ASSERT_EQ(read("_FSEARCH " + kRange + "SORT=2 BLNDISP=0 " + kGroup, index.get(), index.router()), 1);
    // SORT=2 on a mergeable request with no GLOBAL_NB_DOCS is what turns this flag on: the reply
    // will carry frequencies instead of documents.
    EXPECT_EQ(query->search_query->global_info_reply, 1);
    // The request is kept character for character, because it is also the text that is rewritten
    // or sent on to other indexes.
    EXPECT_EQ(text(query->search_query->request), "_FSEARCH " + kRange + "SORT=2 BLNDISP=0 " + kGroup);
}

// Every number goes into a field of its own width: one the field cannot hold fails the
// request (no reply) rather than being cut to 32 bits, a sort number no sort has fails it,
// and TO=4294967295, the largest rank, lists every document found.
TEST_F(QueryRoad, NumbersMustFitTheirFieldsAndSortsMustExist)
{
    const std::string fsearch_tail = "BLNDISP=0 " + kGroup;
    // The options are joined to the range with no separator, so a non-empty options argument must
    // end with a space.
    auto fsearch = [&](const std::string &options, const std::string &range, const std::string &sort) {
        return "FSEARCH " + options + range + " FROMDATE=0 TODATE=99999999 SORT=" + sort + " " + fsearch_tail;
    };
    // The query goes between braces as it stands, which lets a case put an operator such as MIN_
    // or DIST_ with its number there.
    auto bsearch = [&](const std::string &range, const std::string &dates, const std::string &sort,
                       const std::string &query = "^cats^") {
        return "BSEARCH " + range + " " + dates + " SORT=" + sort + " BLNDISP=0 QUERY={" + query + "} ENDRQ";
    };
    const std::string range = "FROM=0 TO=9", dates = "FROMDATE=0 TODATE=99999999";
    // One request with one number at or past the edge of its field. A refused line has nothing to
    // run, so its listed value is -1 as well.
    struct NumberCase {
        const char *what;
        std::string line;
        int converted;
        int listed;   // documents in the reply; -1 when not run
    };
    // The refused numbers are chosen so that cutting them would give something plausible:
    // 4294967298 is 2^32 + 2 and would become sort 2, 4294967296 would become 0, and 4294967295
    // read as a signed int would be -1. For the largest TO, TO - FROM + 1 is 2^32, which is 0 in
    // 32 bits, so a count worked out that way would list nothing instead of both documents.
    const NumberCase cases[] = {
        {"largest TO, FSEARCH", fsearch("", "FROM=0 TO=4294967295", "0"), 1, 2},
        {"largest TO, BSEARCH", bsearch("FROM=0 TO=4294967295", dates, "3"), 1, 2},
        {"largest FROM and TO", bsearch("FROM=4294967295 TO=4294967295", dates, "3"), 1, 0},
        {"TO past 32 bits", fsearch("", "FROM=0 TO=4294967296", "0"), 0, -1},
        {"FROM past 64 bits", bsearch("FROM=99999999999999999999 TO=9", dates, "3"), 0, -1},
        {"largest TODATE", bsearch(range, "FROMDATE=0 TODATE=4294967295", "3"), 1, 2},
        {"FROMDATE past 32 bits", bsearch(range, "FROMDATE=4294967296 TODATE=99999999", "3"), 0, -1},
        {"last sort", bsearch(range, dates, "26"), 1, -1},
        {"sort 28", fsearch("", range, "28"), 0, -1},
        {"sort 28, BSEARCH", bsearch(range, dates, "28"), 0, -1},
        {"sort 99", bsearch(range, dates, "99"), 0, -1},
        {"sort past 31 bits", fsearch("", range, "2147483648"), 0, -1},
        {"sort 2 past 32 bits", fsearch("", range, "4294967298"), 0, -1},
        {"sort without a BSEARCH order", bsearch(range, dates, "12"), 1, 0},
        {"MIN of the largest int", bsearch(range, dates, "3", "(MIN_2147483647, ^cats^, ^dogs^)"), 1, 0},
        {"MIN past 31 bits", bsearch(range, dates, "3", "(MIN_2147483648, ^cats^, ^dogs^)"), 0, -1},
        {"MIN of -1 cut", bsearch(range, dates, "3", "(MIN_4294967295, ^cats^, ^dogs^)"), 0, -1},
        {"DIST past 32 bits", bsearch(range, dates, "3", "(DIST_4294967296, ^cats^, ^dogs^)"), 0, -1},
        {"MAXBLN past 31 bits",
         "BSEARCH " + range + " " + dates + " SORT=3 BLNDISP=0 BLNRTN=\"x\" BLNSORT=0 MAXBLN=2147483648 "
             "QUERY={^cats^} ENDRQ",
         0, -1},
        {"BLNSORT past 31 bits",
         "BSEARCH " + range + " " + dates + " SORT=3 BLNDISP=0 BLNRTN=\"x\" BLNSORT=2147483648 MAXBLN=5 "
             "QUERY={^cats^} ENDRQ",
         0, -1},
        {"CCD_DISP past 32 bits", fsearch("CCD_DISP=4294967296 ", range, "0"), 0, -1},
        {"largest CCD_DISP", fsearch("CCD_DISP=4294967295 ", range, "0"), 1, -1},
        {"GLOBAL_NB_DOCS past 32 bits", fsearch("GLOBAL_NB_DOCS=4294967296 ", range, "0"), 0, -1},
        {"REL_DISPLAY past 31 bits", fsearch("REL_DISPLAY=11111111111 ", range, "0"), 0, -1},
        {"RELDOC TO past 31 bits",
         "RELDOC INDEX_PREFIX=\"news\" FROM=0 TO=2147483648 FROMDATE=1 TODATE=2 BOOL_FIELD=\"site/3/OR/host\" "
         "QUERY_FIELD=\"url\" QUERY=\"u1\" ENDRQ",
         0, -1},
        {"CSEARCH limit past 31 bits", "CSEARCH MAX_ENTITIES=\"2147483648\" SQUERY={x} ENDRQ", 0, -1},
    };
    // Both documents hold cats, so an unrestricted listing gives 2. MIN_2147483647 over two words
    // can never be met and gives 0.
    TestIndex index({{20200101, {{"cats dogs"}}}, {20200102, {{"cats"}}}});
    d_string *reply = init_d_string(100);
    for (const NumberCase &c : cases) {
        SCOPED_TRACE(c.what);
        const int converted = read(c.line, index.get(), index.router());
        EXPECT_EQ(converted, c.converted) << c.line;
        // A refused line left no query worth running, and some accepted ones are only checked for
        // being accepted.
        if (converted == 0 || c.listed < 0)
            continue;
        run(index.get());
        ASSERT_EQ(write_results_rux_protocol(reply, result, index.get(), query, nullptr, engine), 1);
        const std::string got = text(reply);
        int listed = 0;
        // Counts the documents in the reply text rather than in the result, so the writing of the
        // reply is covered too. The search resumes one character after each hit; otherwise it
        // would find the same one for ever.
        for (size_t at = got.find("url="); at != std::string::npos; at = got.find("url=", at + 1))
            listed++;
        EXPECT_EQ(listed, c.listed) << got;
    }
    free_d_string(reply);
}

TEST_F(QueryRoad, QuestionRequestsFillTheQuestionQuery)
{
    TestIndex index({{20200101, {{"cats dogs"}}}});
    const std::string qa = "QASEARCH FROM_A=1 TO_A=5 FROM_D=2 TO_D=10 FIELDS=\"a,b\" QUERY={who is it} ENDRQ";
    ASSERT_EQ(read(qa, index.get()), 1);
    // Taken once and read after later requests as well, which relies on the query refilling the
    // same qa_query object instead of replacing it.
    const rux_qa_query *q = query->qa_query;
    // Four different numbers, so two ranges or two ends swapped by the conversion would show.
    EXPECT_EQ(std::vector<int32_t>({q->from_a, q->to_a, q->from_d, q->to_d}), std::vector<int32_t>({1, 5, 2, 10}));
    EXPECT_EQ(q->text, "who is it");
    EXPECT_EQ(q->request, qa);

    // A concept search: its ranges fixed, the default set switching every type on.
    ASSERT_EQ(read("CSEARCH MAX_ENTITIES=\"5\" SQUERY={cats} CONCEPT_SET=\"__default\" ENDRQ", index.get()), 1);
    EXPECT_EQ(std::vector<int32_t>({q->from_a, q->to_a, q->from_d, q->to_d}), std::vector<int32_t>({0, 1, 0, 1}));
    EXPECT_EQ(q->text, "cats");
    EXPECT_EQ(q->qql->concept_search, 1);
    EXPECT_EQ(q->qql->all_concept_types, 1);
    // The default set is expressed by the flag alone; the list of types stays empty rather than
    // being filled with every name.
    EXPECT_TRUE(q->qql->concept_types.empty());
    EXPECT_EQ(q->qql->max_entities, 5);
    // The request has no such option, so this is the value a concept search gets by itself, unlike
    // max_entities, which comes from MAX_ENTITIES.
    EXPECT_EQ(q->qql->max_concepts, 100000000);
    // Naming types must switch the flag of the previous request off again, and the comma splits
    // the set into its names. MAX_ENTITIES may be left out.
    ASSERT_EQ(read("CSEARCH SQUERY={cats} CONCEPT_SET=\"PERSON_,ORG_\" ENDRQ", index.get()), 1);
    EXPECT_EQ(q->qql->all_concept_types, 0);
    EXPECT_EQ(q->qql->concept_types, (std::vector<std::string>{"PERSON_", "ORG_"}));

    // The next request starts from an empty question.
    ASSERT_EQ(read("PING ENDRQ"), 1);
    // The question object still exists after a PING but is no longer the one in force: kind points
    // back to the search query.
    EXPECT_EQ(query->kind, RUX_QUERY_KIND_SEARCH);
    EXPECT_EQ(q->qql->concept_search, 0);
    EXPECT_TRUE(q->text.empty());
}

TEST_F(QueryRoad, ReldocFindsTheSourceDocumentByItsQueryField)
{
    // Each BOOL_FIELD entry has four parts between slashes. For site/3/OR/host they end up as the
    // key site, the id 3, the operator OR and the value host, all under entry number 0; lang
    // follows as entry 1.
    const std::string line = "RELDOC INDEX_PREFIX=\"news\" FROM=3 TO=9 FROMDATE=1 TODATE=2 "
                             "BOOL_FIELD=\"site/3/OR/host,lang/1/AND/lang\" QUERY_FIELD=\"url\" "
                             "QUERY=\"u1\" TERMS_TO_IGNORE={_site:\"a\"} ENDRQ";
    // The extra term is what the first query looks for: QUERY_FIELD url and QUERY u1 joined as
    // _url:u1.
    TestIndex index({{20200101, {{"cats"}}}}, 0, false, {"_url:u1"});
    ASSERT_EQ(read(line, index.get(), index.router()), 1);
    rux_search_query *q = query->search_query;
    EXPECT_EQ(q->reldoc, 1);
    // The first query: the document itself, by its field value, in collection order.
    EXPECT_EQ(q->kind, RUX_QUERY_BSEARCH);
    EXPECT_EQ(q->sort, RUX_SORT_NONE);
    // The first query wants a single document, so its range is rank 0 to 0 and its dates are wide
    // open. The 3 to 9 and the dates 1 to 2 of the RELDOC line must not leak into it.
    EXPECT_EQ(q->from, 0u);
    EXPECT_EQ(q->to, 0u);
    EXPECT_EQ(q->blndisp, 1);
    EXPECT_EQ(text(q->request),
              "BSEARCH INDEX_PREFIX=\"news\" FROM=0 TO=0 FROMDATE=0 TODATE=99999999 SORT=24 BLNDISP=1 "
              "QUERY={_url:\"u1\"} ENDRQ");
    // What the second query needs, kept from the RELDOC request.
    EXPECT_EQ(q->reldoc_nb_entries, 2u);
    // The hash gives the entry number, which is the index into the id, operator and value tables
    // read below.
    EXPECT_EQ(get_info_hash_string("lang", q->reldoc_terms), 1u);
    EXPECT_EQ(get_at_dl_tab(q->reldoc_term_ids, 0), 3);
    EXPECT_STREQ(get_at_d_strings(nullptr, q->reldoc_fields, 1), "AND");
    EXPECT_STREQ(get_at_d_strings(nullptr, q->reldoc_values, 0), "host");
    EXPECT_EQ(text(q->reldoc_query), "u1");
    EXPECT_EQ(text(q->reldoc_query_field), "url");
    // Stored without the leading underscore and the quotes: _site:"a" becomes site:a, so lookups
    // must use that form.
    EXPECT_NE(get_info_hash_string("site:a", q->reldoc_ignore), QV_NONE);
    // The caller's own range and dates, set aside here because the first query has overwritten the
    // usual fields.
    EXPECT_EQ(q->reldoc_from, 3);
    EXPECT_EQ(q->reldoc_to, 9);
    EXPECT_EQ(q->reldoc_from_date, 1);
    EXPECT_EQ(q->reldoc_to_date, 2);

    // A field name the first query cannot carry is refused with the error, never spliced in.
    qv_test::ErrorRecorder errors;
    // The name closes the brace of QUERY={...} and opens another, so pasted in unchecked it would
    // turn the lookup of one document into a wider query.
    EXPECT_EQ(read("RELDOC INDEX_PREFIX=\"p\" FROM=0 TO=9 FROMDATE=0 TODATE=0 BOOL_FIELD=\"s/1\" "
                   "QUERY_FIELD=\"u} OR {x\" QUERY=\"q\" ENDRQ",
                   index.get(), index.router()),
              0);
    // The message shows that the refusal came from building the first query, not from the reading
    // of the RELDOC line itself.
    EXPECT_TRUE(errors.any_contains("first query for RELDOC is not parsed"));
}

TEST_F(QueryRoad, LocalSearchAndItsGlobalInformationPass)
{
    // The third document holds neither query word. It must not be found, yet it counts towards the
    // collection size of 3 in the global information.
    TestIndex index({{20200101, {{"cats"}}}, {20200102, {{"dogs cats"}}}, {20200103, {{"fish"}}}});
    ASSERT_EQ(read("FSEARCH " + kRange + "SORT=2 BLNDISP=0 " + kGroup, index.get(), index.router()), 1);
    run(index.get());
    EXPECT_EQ(result->error, 0u);
    EXPECT_EQ(get_nb_doc_rux_result(result), 2u);
    // u1 comes first because it holds both words while u0 holds only cats.
    EXPECT_EQ(urls(), (std::vector<std::string>{"u1", "u0"}));

    // A mergeable FSEARCH by relevance without global frequencies answers them instead.
    ASSERT_EQ(read("_FSEARCH " + kRange + "SORT=2 BLNDISP=0 " + kGroup, index.get(), index.router()), 1);
    run(index.get());
    EXPECT_EQ(get_nb_doc_returned_rux_result(result), 0u);
    ASSERT_NE(result->global_info, nullptr);
    EXPECT_EQ(result->global_info->nb_docs, 3);
    // One frequency per query word, here cats and dogs.
    EXPECT_EQ(result->global_info->nb_ft, 2u);

    // With them it searches.
    ASSERT_EQ(read("_FSEARCH GLOBAL_NB_DOCS=30 GLOBAL_FT=\"4,5\" " + kRange + "SORT=2 BLNDISP=0 " + kGroup,
                   index.get(), index.router()),
              1);
    run(index.get());
    // The given values, 30 documents and frequencies 4 and 5, only serve the weighting; what is
    // found is still counted in this index of three.
    EXPECT_EQ(get_nb_doc_rux_result(result), 2u);

    // PING answers without a search; a second start reuses the cleared result.
    ASSERT_EQ(read("PING ENDRQ"), 1);
    run(index.get());
    EXPECT_EQ(result->ping_version, 1);
    EXPECT_EQ(result->state, 1);
    // The same result held a search just before, so zero here also shows that the start cleared
    // it.
    EXPECT_EQ(get_nb_doc_returned_rux_result(result), 0u);

    // No index at all: nothing is started.
    ASSERT_EQ(read("FSEARCH " + kRange + "SORT=2 BLNDISP=0 " + kGroup), 1);
    run(nullptr);
    // The PING had left state at 1, so the start resets the result even when there is no index to
    // work on.
    EXPECT_EQ(result->state, 0);
}

// A set over two hand-made indexes; the components stay owned by their fixtures.
class TwoComponents {
public:
    // The set points at the array inside this object, so nothing is allocated for it, and both
    // indexes have to outlive the object.
    TwoComponents(rux *a, rux *b)
    {
        set_ = init_rux();
        set_->kind = RUX_SET;
        set_->nb_components = 2;
        components_[0] = a;
        components_[1] = b;
        set_->components = components_;
    }
    // Everything borrowed is detached before rm_rux, which would otherwise release components and
    // segment tables that belong to the tests. The pointers are only overwritten, not followed, so
    // a test may free its segment tables earlier.
    ~TwoComponents()
    {
        set_->components = nullptr;
        set_->nb_components = 0;
        set_->nb_segments = 0;
        set_->segment_servers = nullptr;
        set_->segment_paths = nullptr;
        rm_rux(set_, 0);
    }
    // A copy would remove the same set twice and would point into the first object's array.
    TwoComponents(const TwoComponents &) = delete;
    TwoComponents &operator=(const TwoComponents &) = delete;
    rux *get() const { return set_; }

private:
    rux *set_ = nullptr;
    rux *components_[2] = {};
};

TEST_F(QueryRoad, SetOfComponentsExchangesGlobalInformationThenMerges)
{
    // The query's word ids come from a's table: both give cats and dogs the same ids.
    TestIndex a({{20200101, {{"cats dogs"}}}, {20200102, {{"fish"}}}});
    // Three documents against two in the other index, so a global value taken from one component
    // alone would differ from the sum.
    TestIndex b({{20200103, {{"cats cats dogs"}}}, {20200104, {{"dogs"}}}, {20200105, {{"eels"}}}});
    TwoComponents set(a.get(), b.get());
    // The request is read once, through one router, and its word ids are then used in both
    // components. Different ids would make the second one search for other words.
    ASSERT_EQ(a.id("cats"), b.id("cats"));
    ASSERT_EQ(a.id("dogs"), b.id("dogs"));
    ASSERT_EQ(read("FSEARCH " + kRange + "SORT=2 BLNDISP=0 " + kGroup, set.get(), a.router()), 1);
    run(set.get());
    EXPECT_EQ(result->error, 0u);
    EXPECT_EQ(result->state, 2);
    // One document from the first component and two from the second; fish and eels match nothing.
    EXPECT_EQ(get_nb_doc_rux_result(result), 3u);
    EXPECT_EQ(get_nb_doc_returned_rux_result(result), 3u);
    // The components were searched with the summed global values written into the request.
    const std::string request = text(query->search_query->request);
    // rfind with position 0 tests for a prefix. The plain FSEARCH has become the mergeable form,
    // and 5 is 2 + 3 documents.
    EXPECT_EQ(request.rfind("_FSEARCH GLOBAL_NB_DOCS=5 ", 0), 0u) << request;
    EXPECT_EQ(query->search_query->global_nb_docs, 5u);
    EXPECT_EQ(query->search_query->nb_global_ft, 2u);
    EXPECT_EQ(query->search_query->mergeable, 0);   // cleared at the finish
    // Ranked by relevance over both.
    EXPECT_GE(get_wt_rux_result(result, 0), get_wt_rux_result(result, 1));
    EXPECT_GE(get_wt_rux_result(result, 1), get_wt_rux_result(result, 2));
}

TEST_F(QueryRoad, SegmentsAnswerFromRankZero)
{
    TestIndex a({{20200101, {{"cats dogs"}}}});
    TestIndex b({{20200102, {{"cats dogs"}}}});
    TwoComponents set(a.get(), b.get());
    dl_tab *servers = init_dl_tab(2);
    d_strings *paths = init_d_strings(10);
    // Position is the segment, value is the component that serves it: segment 0 on component 0,
    // segment 1 on component 1. The paths below follow the same order.
    set_at_dl_tab(servers, 0, 0);
    set_at_dl_tab(servers, 1, 1);
    d_strings_add_str(paths, "seg/a");
    d_strings_add_str(paths, "seg/b");
    set.get()->segment_servers = servers;
    set.get()->segment_paths = paths;
    set.get()->nb_segments = 2;
    ASSERT_EQ(read("FSEARCH GLOBAL_NB_DOCS=2 GLOBAL_FT=\"2,0\" FROM=20 TO=29 FROMDATE=0 TODATE=99999999 SORT=0 BLNDISP=0 " +
                       kGroup,
                   set.get(), a.router()),
              1);
    run(set.get());
    const std::string request = text(query->search_query->request);
    // No segment can know how many better documents the others hold, so each must answer ranks 0
    // to 29; the merge can then cut out 20 to 29. Asking each for 20 to 29 would lose documents
    // that belong there.
    EXPECT_NE(request.find(" FROM=0 TO=29 "), std::string::npos) << request;
    // The request is rewritten for one segment after another, so the text left at the end is that
    // of the last.
    EXPECT_NE(request.find("INDEX_PREFIX=\"seg/b\""), std::string::npos) << request;
    EXPECT_EQ(result->error, 0u);
    EXPECT_EQ(get_nb_doc_rux_result(result), 2u);

    // A segment naming a server the set does not have is that segment's error, carried up.
    set_at_dl_tab(servers, 1, 7);
    ASSERT_EQ(read("FSEARCH GLOBAL_NB_DOCS=2 GLOBAL_FT=\"2,0\" " + kRange + "SORT=0 BLNDISP=0 " + kGroup, set.get(),
                   a.router()),
              1);
    run(set.get());
    EXPECT_EQ(result->error, 1u);
    // The healthy segment is still merged, so a result can carry an error and documents together.
    EXPECT_EQ(get_nb_doc_rux_result(result), 1u);
    free_dl_tab(servers);
    rm_d_strings(paths, 0);
}

// The reply reader a protocol would install: it records the line it finds.
std::string &remote_line()
{
    static std::string line;
    return line;
}

// Sets nb_doc to 42, a number the server never sends, so the test can tell that this function was
// the one that ran.
int read_one_line(rux_result *result, rux_protocol_o *, bsockin *reader, rux_server *, rux_engine *, FILE *)
{
    d_string *s = init_d_string(100);
    const int status = read_line_bsockin(reader, s);
    remote_line() = get_buff_d_string(s);
    free_d_string(s);
    result->nb_doc = 42;
    return status;
}

TEST_F(QueryRoad, RemoteIndexGetsTheRequestLineAndItsReplyIsRead)
{
    skt_init();
    // Port 0 lets the system choose a free port, which is read back below; a fixed number could
    // clash with another program.
    const int listener = skt_open(nullptr, 0);
    ASSERT_GE(listener, 0);
    const int port = skt_local_port(listener);
    // Written by the server thread and read by the test only after join, which is what makes the
    // access ordered without a lock.
    std::string received;
    // Serves one connection: it waits for a whole request line, answers with one line and closes.
    // The newline in the answer is needed, since the other side reads up to the end of a line.
    std::thread server([&] {
        const int client = skt_accept(listener);
        d_string *line = init_d_string(100);
        bsockin_engine *pool = init_bsockin_engine(256);
        bsockin *in = init_bsockin(pool, client);
        read_line_bsockin(in, line);
        received = get_buff_d_string(line);
        skt_write(client, "REPLY\n");
        free_bsockin(in);
        free_bsockin_engine(pool);
        free_d_string(line);
        skt_close(client);
    });
    rux *remote = init_rux();
    remote->kind = RUX_REMOTE;
    remote->host = init_d_string(20);
    strcpy_d_string(remote->host, "127.0.0.1");
    remote->port = port;

    // Changed in a copy, because the protocol is shared by the whole suite and other tests need
    // its own reader.
    rux_protocol_o reading = *protocol;
    reading.get_next_result_socket = read_one_line;
    ASSERT_EQ(read("PING ENDRQ"), 1);
    start_query_rux(result, query, remote, nullptr, nullptr, engine, &reading);
    // The start has sent the request and left the connection open; the finish reads the reply from
    // it and then clears the pointer.
    ASSERT_NE(result->remote_reader, nullptr);
    finish_query_rux(result, query, remote, nullptr, engine, &reading);
    server.join();
    // Both texts arrive without their newline, which read_line_bsockin takes off.
    EXPECT_EQ(received, "PING ENDRQ");
    EXPECT_EQ(remote_line(), "REPLY");
    EXPECT_EQ(result->nb_doc, 42u);
    EXPECT_EQ(result->remote_reader, nullptr);
    // From here on nobody listens on the port, which sets up the unreachable server below.
    skt_close(listener);

    // A server that cannot be reached gets nothing; without a reply the result is in error.
    remote->port = port;   // the listener is gone now
    start_query_rux(result, query, remote, nullptr, nullptr, engine, protocol);
    // The start with no connection goes through quietly; it is the finish that marks the error.
    finish_query_rux(result, query, remote, nullptr, engine, protocol);
    EXPECT_EQ(result->error, 1u);
    EXPECT_EQ(result->remote_reader, nullptr);
    rm_rux(remote, 0);
}

// The error flag is not a column because it must be 0 in each row; only the path tells a refusal
// from a document.
struct GetDocCase {
    const char *what;
    std::string line;
    int enabled;
    const char *served;   // the path handed to the reply; "" answers "_END_DOC" alone
};

// A refused request is answered as a document that cannot be opened, never as an error
// that would drop the connection and tell the client something was there.
TEST_F(QueryRoad, GetDocServesOnlyDocumentsTheIndexHoldsAndOnlyWhenSwitchedOn)
{
    TestIndex index({{20200101, {{"cats"}}}, {20200102, {{"dogs"}}}, {20200103, {{"owls"}}}});
    index.get()->patch = init_rux_patch();
    ASSERT_NE(index.get()->patch, nullptr);
    // The patch is filled by hand, so the URL in the deleted set and the count below have to be
    // set together.
    ASSERT_NE(add_elt_hash_string(index.get()->patch->deleted_set, "u2", 1), HASH_STRING_ADD_FAILED);
    index.get()->patch->nb_deleted = 1;
    // The two climbing rows hold a known URL, once at the front and once at the end, so comparing
    // only the beginning or the end of the path would let them through.
    const GetDocCase cases[] = {
        {"off by default", "GETDOC u1", 0, ""},
        {"a URL of the index", "GETDOC u1", 1, "u1"},
        {"unknown URL", "GETDOC u9", 1, ""},
        {"a deleted document", "GETDOC u2", 1, ""},
        {"absolute path", "GETDOC /etc/passwd", 1, ""},
        {"climbing out", "GETDOC u1/../../secret", 1, ""},
        {"climbing at the start", "GETDOC ../u1", 1, ""},
    };
    for (const GetDocCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Set before the read in each row, so the first row cannot depend on the state left by
        // another test.
        set_get_doc_enabled_rux_query(c.enabled);
        ASSERT_EQ(read(c.line, index.get()), 1);
        run(index.get());
        EXPECT_EQ(result->get_doc, 1u);
        EXPECT_EQ(result->error, 0u);
        EXPECT_EQ(text(result->get_doc_path), c.served);
    }

    // A set serves the URLs of its local components.
    rux *set = init_rux();
    ASSERT_NE(set, nullptr);
    set->kind = RUX_SET;
    // Allocated, unlike the array in TwoComponents, because rm_rux on this set is left to release
    // the array and its hold on the index.
    set->components = static_cast<rux **>(qv_alloc0(sizeof(rux *)));
    set->components[0] = index.get();
    set->nb_components = 1;
    index.get()->count++;   // the set holds it too
    ASSERT_EQ(read("GETDOC u0", set), 1);
    run(set);
    EXPECT_EQ(text(result->get_doc_path), "u0");
    rm_rux(set, 0);
}

// Requests of every form over an index with one restricted document (u1), from a worker that
// authorises results and a request that carries no rights: the document is never served,
// found or counted. A worker that authorises nothing shows it, as its searches always have.
TEST_F(QueryRoad, ARestrictedDocumentIsNeverServedFoundOrCountedWithoutRights)
{
    TestIndex index({{20200101, {{"cats"}}}, {20200102, {{"cats dogs"}}}});
    rux_docs *docs = index.docs();
    docs->has_access = 1;
    // Document 0 has length 0 and so no restriction; document 1 takes the 3 bytes at offset 0,
    // which are abc. The size of 3 leaves out the closing zero. Heap copies are needed because the
    // vectors die at the end of each statement.
    docs->access_lengths = vterm_test::heap_copy(std::vector<uint32_t>{0, 3});
    docs->access_offsets = vterm_test::heap_copy(std::vector<uint64_t>{0, 0});
    docs->access = vterm_test::heap_copy(std::vector<char>{'a', 'b', 'c', '\0'});
    docs->access_size = 3;
    qv_test::ScratchDir root;
    // The files bear the names of the URLs, so a served GETDOC can be told by its contents.
    root.write("u0", "zero");
    root.write("u1", "one");
    ASSERT_EQ(set_get_doc_root_rux_query(root.path().c_str()), 1);
    set_get_doc_enabled_rux_query(1);
    rux_server *server = init_rux_server();
    ASSERT_NE(server, nullptr);
    // The call in the loop takes no protocol argument; the server carries it.
    set_protocol_rux_server(server, protocol);
    d_string *reply = init_d_string(100);
    struct Case {
        int32_t authorises;
        const char *line;
        const char *want;
    };
    // The rows ask the same things with and without authorisation. For ISEARCH the count of cats
    // goes from 2 to 1 and that of dogs from 1 to 0, so the numbers do not betray the hidden
    // document either.
    const Case cases[] = {
        {1, "GETDOC u1", "_END_DOC"},
        {1, "GETDOC u0", "zero\n_END_DOC"},
        {1, "ISEARCH TERMS=\"cats,dogs\" ENDRQ", "cats,1\ndogs,0\nEND_INFO\n"},
        {1, "BSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=3 BLNDISP=0 QUERY={^cats^} ENDRQ",
         "NB_DOC=1\nurl=u0\n"},
        {0, "GETDOC u1", "one\n_END_DOC"},
        {0, "ISEARCH TERMS=\"cats,dogs\" ENDRQ", "cats,2\ndogs,1\nEND_INFO\n"},
        {0, "BSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=3 BLNDISP=0 QUERY={^cats^} ENDRQ",
         "NB_DOC=2\nurl=u1\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.authorises) + " " + c.line);
        // Set before the read, so it has to survive the clearing that each new request brings.
        query->search_query->constraints->auth->asked = c.authorises;
        ASSERT_EQ(read(c.line, index.get(), index.router()), 1);
        start_and_finish_query_rux(result, query, index.get(), nullptr, server, engine);
        std::string got;
        if (result->error == 0) {
            ASSERT_EQ(write_results_rux_protocol(reply, result, index.get(), query, nullptr, engine), 1);
            got = get_buff_d_string(reply);
        }
        if (c.want[0] == '\0')
            EXPECT_EQ(result->error, 1u) << got;   // refused: no reply at all
        else
            EXPECT_EQ(got.substr(0, std::string(c.want).size()), c.want);
    }
    free_d_string(reply);
    rm_rux_server(server, 0);
    // TearDown puts back the switch but not the root, so the root is cleared here before its
    // directory goes away.
    set_get_doc_root_rux_query(nullptr);
}

TEST_F(QueryRoad, IsearchHandsItsTermsToTheResult)
{
    ASSERT_EQ(read("ISEARCH TERMS=\"a b,c\" ENDRQ"), 1);
    // No index is needed: the words are handed over unsplit, and counting them is left to the
    // writing of the reply.
    run(nullptr);
    EXPECT_EQ(result->info_request, 1u);
    EXPECT_EQ(text(result->info_request_words), "a b,c");
}

// A builder-only index keeps its counts in the live builder: ISEARCH answers them as a
// loaded index answers its own.
TEST_F(QueryRoad, IsearchOnABuilderOnlyIndexCountsTheBuildersPostings)
{
    ASSERT_EQ(register_qvltk_kinds(), 1);
    ASSERT_EQ(register_qvix_kinds(), 1);   // a builder-only index loads through the live builder's kinds
    qv_test::ScratchDir dir;
    const std::string live = dir.at("live");
    {
        // The builder lives in its own block, so it is gone before the loader opens the files it
        // saved.
        builder_test::Builder b = builder_test::make_builder(live, 0, 2, 1, 1);
        builder_test::set_command(b.get(), builder_test::sample_docs(0, 30));
        ASSERT_EQ(build_rux(b.get(), nullptr), nullptr);
        ASSERT_EQ(save_rux_builder(b.get(), (live + ".bdr").c_str()), 0);
    }
    rux_loader *loader = init_rux_loader();
    set_builder_prefix_rux_loader(loader, live.c_str());
    rux *index = load_from_loader_rux(loader, nullptr, nullptr);
    ASSERT_NE(index, nullptr);
    // Makes sure the counts below really come through the live builder.
    ASSERT_NE(index->builder, nullptr);
    // "common" is in each of the 30 bodies, w3 in bodies 3, 16 and 29, "abc" in every title.
    ASSERT_EQ(read("ISEARCH TERMS=\"common,w3,abc,absent\" ENDRQ", index), 1);
    run(index);
    d_string *reply = init_d_string(100);
    ASSERT_EQ(write_results_rux_protocol(reply, result, index, query, nullptr, engine), 1);
    // The answers keep the order of the question, and an unknown word is answered with 0 instead
    // of being left out or failing the request.
    EXPECT_EQ(text(reply), "common,30\nw3,3\nabc,30\nabsent,0\nEND_INFO\n");
    free_d_string(reply);
    // The body of the last document is the last document unit of all.
    std::string common = "common";
    const uint32_t id = get_id_rux_alph(index->alph, common.data(), 0, 0, 1, nullptr);
    // Document units are numbered from 0, so the last one is the count less one.
    EXPECT_EQ(get_last_doc_for_term_rux(index, id), get_nb_docs_rux(index) - 1);
    rm_rux(index, 0);
    rm_rux_loader(loader, 0);
}

TEST(QueryStat, EntriesAreMadeOnDemandAndClearedUpToTheCount)
{
    rux_query_stat *stat = init_rux_query_stat();
    ASSERT_NE(stat, nullptr);
    vterm_stat *first = get_vterm_stat_rux_query_stat(stat, 3);
    ASSERT_NE(first, nullptr);
    // Asking for an entry does not raise the count; the caller sets nb_stats when it has filled
    // the entries.
    EXPECT_EQ(stat->nb_stats, 0u);
    EXPECT_EQ(get_vterm_stat_rux_query_stat(stat, 3), first);
    // Past the first room too.
    ASSERT_NE(get_vterm_stat_rux_query_stat(stat, 250), nullptr);
    // A count of 4 covers entries 0 to 3, of which only 3 was ever asked for, so the clearing has
    // to get past entries that were not made.
    stat->nb_stats = 4;
    clear_stat_rux_query_stat(stat);
    EXPECT_EQ(stat->nb_stats, 0u);
    // Clearing empties the entry but keeps its memory, so the next query gets the same pointer
    // back.
    EXPECT_EQ(get_vterm_stat_rux_query_stat(stat, 3), first);
    rm_rux_query_stat(stat, 0);   // entries past the count are released too (the sanitizer checks)
}

}  // namespace
