// The standalone loop over memory streams: replies in request order, MORE replies held back
// and written before the next plain one, lines that do not parse skipped, and the error
// reply of a request that raised an error or failed, after which the loop reads on.
#include "qvix/serve/rux_server_run.h"
#include "qvix/serve/rux_engine_make.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "qvix/index/rux_engine.h"
#include "qvix/serve/rux_protocol.h"
#include "qvix/serve/rux_query.h"
#include "qvix/query/rux_result.h"
#include "qvix/query/rux_search_query.h"
#include "qvix/query/rux_constraints.h"
#include "qvix/index/rux_docs.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvix/tests/rux_server_fixture.h"
#include "qvix/tests/vterm_fixture.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "zade/hash_string.h"

namespace {

std::string run_standalone(const std::string &input, rux_protocol_o *given = nullptr)
{
    rux_protocol_o line = rux_server_fixture::line_protocol();
    rux_protocol_o &protocol = given != nullptr ? *given : line;
    std::string text = input;
    FILE *in = fmemopen(text.data(), text.size(), "r");
    char *buffer = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&buffer, &size);
    EXPECT_NE(in, nullptr);
    EXPECT_NE(out, nullptr);
    if (in == nullptr || out == nullptr)
        return "";
    run_standalone_rux(out, in, &protocol, nullptr, nullptr, nullptr, 1, nullptr, nullptr, nullptr, 0, 50, 0);
    fclose(in);
    fclose(out);
    std::string written(buffer, size);
    free(buffer);
    return written;
}

struct StandaloneCase {
    const char *name;
    const char *input;
    const char *want;
};
const StandaloneCase kStandalone[] = {
    {"nothing", "", ""},
    {"plain", "A\nB\n", "ECHO A\n\nECHO B\n\n"},
    {"three MORE then a plain one", "MORE A\nMORE B\nMORE C\nD\n", "ECHO A\n\nECHO B\n\nECHO C\n\nECHO D\n\n"},
    {"bad lines skipped", "A\nBAD\n\nB\n", "ECHO A\n\nECHO B\n\n"},
    {"ping", "PING\n", "ping_version=1\nOK\n\n"},
    // MORE replies with no plain request after them are never written.
    {"trailing MORE", "A\nMORE B\n", "ECHO A\n\n"},
    // Under the default handler the raise would end the loop and the process.
    {"an error raised", "A\nRAISE x\nB\n", "ECHO A\n\nERROR raised by RAISE x\n\nECHO B\n\n"},
    {"a failed request drops the MOREs before it", "MORE A\nFAIL x\nB\n", "ERROR request failed\n\nECHO B\n\n"},
};

TEST(RuxServerStandalone, AnswersEachRequestInOrder)
{
    for (const StandaloneCase &c : kStandalone) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run_standalone(c.input), c.want);
    }
}

TEST(RuxServerStandalone, ALineTheReaderRefusesIsAnsweredWhereItStands)
{
    // The file reader skips a line that raised and reads on: its error reply comes in its
    // place, and a line that is no request gets the reply a connection would.
    rux_protocol_o *protocol = get_protocol_o_rux_protocol();
    ASSERT_NE(protocol, nullptr);
    std::string fields;
    for (int i = 0; i <= 1000; i++)
        fields += (i > 0 ? ",\"f" : "\"f") + std::to_string(i) + "\"";
    const std::string refused = "FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=0 BLNDISP=0 TYPE=" + fields +
                                " QUERY=\"cats\" ENDTYPE ENDRQ";
    EXPECT_EQ(run_standalone("PING ENDRQ\n" + refused + "\nnot a request\nPING ENDRQ\n", protocol),
              "ping_version=1\nOK\n\nERROR Request refused: more than 1000 values in lists\n\n"
              "ERROR request does not parse\n\nping_version=1\nOK\n\n");
    rmProtocolO_rux_protocol(protocol, 0);
}

TEST(RuxServerStandalone, AProtocolWithoutTheReadersIsRefusedNotCalled)
{
    qv_test::ErrorRecorder errors;
    rux_protocol_o empty{};
    char input[] = "A\n";
    FILE *in = fmemopen(input, 2, "r");
    ASSERT_NE(in, nullptr);
    run_standalone_rux(stdout, in, &empty, nullptr, nullptr, nullptr, 1, nullptr, nullptr, nullptr, 0, 50, 0);
    fclose(in);
    EXPECT_EQ(errors.last(), "The protocol cannot read requests from a file");
    rux_server_settings settings{};
    settings.protocol = &empty;
    settings.nb_threads = 1;
    EXPECT_EQ(start_rux_server(&settings), nullptr);
    EXPECT_EQ(errors.last(), "The protocol cannot read requests from a connection");
}

// A RELDOC for the document whose "id" is 7, relating by "topic" (at most 2 values, AND,
// shown as "subject") and "author" (1 value, no operator, no display name).
void fill_reldoc(rux_search_query *q, const char *constraints)
{
    q->reldoc = 1;
    strcpy_d_string(q->index_prefix, "news");
    add_elt_hash_string(q->reldoc_terms, "topic", 0);
    add_elt_hash_string(q->reldoc_terms, "author", 1);
    set_at_dl_tab(q->reldoc_term_ids, 0, 2);
    set_at_dl_tab(q->reldoc_term_ids, 1, 1);
    d_strings_add_str(q->reldoc_fields, "AND");
    d_strings_add_str(q->reldoc_fields, "");
    d_strings_add_str(q->reldoc_values, "subject");
    d_strings_add_str(q->reldoc_values, "");
    q->reldoc_nb_entries = 2;
    strcpy_d_string(q->reldoc_query_field, "id");
    strcpy_d_string(q->reldoc_query, "7");
    strcpy_d_string(q->reldoc_constraints, constraints);
    add_elt_hash_string(q->reldoc_ignore, "topic:misc", 0);
    q->reldoc_from = 0;
    q->reldoc_to = 9;
    q->reldoc_from_date = 0;
    q->reldoc_to_date = 99999999;
}

struct ReldocCase {
    const char *name;
    const char *bln;
    const char *constraints;
    int want_result;
    const char *want;
};
const char kHead[] = "BSEARCH INDEX_PREFIX=\"news\" FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=25";
const ReldocCase kReldoc[] = {
    {"fields in request order, limits kept, ignored terms and other fields skipped",
     "author:ann; topic:misc; topic:a; colour:red; topic:b; topic:c; author:bob", "", 1,
     " BLNDISP=1 QUERY={(AND,(AND,_subject=\"a\",_subject=\"b\"),(OR,_author=\"ann\"),(NOT,_id:\"7\"))} ENDRQ"},
    {"constraints carried", "author:ann", "_lang:\"en\"", 1,
     " BLNCONSTR={_lang:\"en\"} BLNDISP=1 QUERY={(AND,(OR,_author=\"ann\"),(NOT,_id:\"7\"))} ENDRQ"},
    // A stored value cannot close its term and add to the expression.
    {"values escaped", "author:a\"}) x", "", 1,
     " BLNDISP=1 QUERY={(AND,(OR,_author=\"a\\\"\\}) x\"),(NOT,_id:\"7\"))} ENDRQ"},
    {"no value of any field", "colour:red; topic:misc", "", 0, ""},
    {"no terms", "", "", 0, ""},
    {"a pair without colon ends the walk", "author", "", 0, ""},
};

TEST(RuxServerReldoc, SecondQueryGroupsTheSourceDocumentsTermsByField)
{
    for (const ReldocCase &c : kReldoc) {
        SCOPED_TRACE(c.name);
        rux_search_query *q = init_rux_search_query();
        ASSERT_NE(q, nullptr);
        fill_reldoc(q, c.constraints);
        d_string *out = init_d_string(10);
        EXPECT_EQ(compose_second_reldoc_query_rux(out, q, c.bln), c.want_result);
        if (c.want_result == 1) {
            EXPECT_EQ(std::string(get_buff_d_string(out)), std::string(kHead) + c.want);
        }
        free_d_string(out);
        rm_rux_search_query(q, 0);
    }
}

TEST(RuxServerReldoc, AQueryThatNamesNoIndexGivesASecondQueryWithoutOne)
{
    // An empty INDEX_PREFIX="" does not parse: the option is left out.
    rux_search_query *q = init_rux_search_query();
    ASSERT_NE(q, nullptr);
    fill_reldoc(q, "");
    clear_d_string(q->index_prefix);
    d_string *out = init_d_string(10);
    ASSERT_EQ(compose_second_reldoc_query_rux(out, q, "author:ann"), 1);
    EXPECT_STREQ(get_buff_d_string(out), "BSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=25 BLNDISP=1 "
                                         "QUERY={(AND,(OR,_author=\"ann\"),(NOT,_id:\"7\"))} ENDRQ");
    free_d_string(out);
    rm_rux_search_query(q, 0);
}

TEST(RuxServerReldoc, AFirstQueryWithoutExactlyOneDocumentAnswersNoDocument)
{
    rux_protocol_o protocol = rux_server_fixture::line_protocol();
    rux_server *server = init_rux_server();
    rux_query *query = init_rux_query();
    rux_engine *engine = init_rux_engine();
    rux_result *result = init_rux_result();
    ASSERT_TRUE(server != nullptr && query != nullptr && engine != nullptr && result != nullptr);
    set_protocol_rux_server(server, &protocol);
    fill_reldoc(query->search_query, "");
    d_string *reply = strdup_d_string("first reply");
    for (uint32_t held : {0u, 2u}) {
        result->nb_doc_returned = held;
        strcpy_d_string(reply, "first reply");
        do_second_reldoc_query_rux(reply, result, query, server, engine, nullptr);
        EXPECT_STREQ(get_buff_d_string(reply), "NB_DOC=0\nOK\n");
        EXPECT_EQ(result->error, 0u);
    }
    result->nb_doc_returned = 0;
    free_d_string(reply);
    rm_rux_result(result, 0);
    rm_rux_engine(engine, 0);
    rm_rux_query(query, 0);
    rm_rux_server(server, 0);
}

// Stands in for the program's authenticator: records the TO of every pass and allows `share`
// in four of the TO + 1 documents (at most 1000) a pass could hold.
struct PassLog {
    rux_search_query *search_query;
    uint32_t share;
    std::vector<uint32_t> tos;
};

uint32_t authenticate_share(rux_authenticator *authenticator, rux_auth_constraint *, const char *user,
                            rux_result *result)
{
    auto *log = reinterpret_cast<PassLog *>(authenticator);
    EXPECT_STREQ(user, "ann");
    log->tos.push_back(log->search_query->to);
    (void)result;
    const uint32_t held = log->search_query->to >= 1000 ? 1000 : log->search_query->to + 1;
    return held * log->share / 4;
}

struct WideningCase {
    const char *name;
    int32_t widening;
    uint32_t share;
    std::vector<uint32_t> want_tos;
    uint32_t want_allowed;
};

// The passes over an index whose search holds no document for the request: the first pass
// is the last, and the final pass runs with the TO asked for.
TEST(RuxServerAuthorisation, AFirstPassWidensTOAndTheFinalPassRestoresIt)
{
    const WideningCase cases[] = {
        {"widening off: one pass over everything", 0, 1, {QV_NONE}, 250},
        {"widening on: TO 9 becomes 20", 1, 1, {20}, 5},
        {"nothing allowed", 1, 0, {20}, 0},
    };
    vterm_test::TestIndex index({{0, {{"cats"}}}});
    index.docs()->has_access = 1;
    for (const WideningCase &c : cases) {
        SCOPED_TRACE(c.name);
        rux_server *server = init_rux_server();
        rux_query *query = init_rux_query();
        rux_engine *engine = init_rux_engine();
        rux_result *result = init_rux_result();
        ASSERT_TRUE(server != nullptr && query != nullptr && engine != nullptr && result != nullptr);
        PassLog log{query->search_query, c.share, {}};
        server->authenticator = reinterpret_cast<rux_authenticator *>(&log);
        server->authenticate = authenticate_share;
        server->widening_mode = c.widening;
        query->search_query->constraints->auth->asked = 1;
        strcpy_d_string(query->search_query->session_key, "ann");
        query->search_query->to = 9;
        start_and_finish_query_rux(result, query, index.get(), nullptr, server, engine);
        EXPECT_EQ(log.tos, c.want_tos);
        EXPECT_EQ(query->search_query->to, 9u);
        EXPECT_EQ(query->search_query->auth_pass, 0);
        EXPECT_EQ(result->nb_doc, c.want_allowed);
        // Without the call into the authenticator the request is refused.
        server->authenticate = nullptr;
        start_and_finish_query_rux(result, query, index.get(), nullptr, server, engine);
        EXPECT_EQ(result->error, 1u);
        EXPECT_EQ(result->nb_doc_returned, 0u);
        rm_rux_result(result, 0);
        rm_rux_engine(engine, 0);
        rm_rux_query(query, 0);
        rm_rux_server(server, 0);
    }
}

}  // namespace
