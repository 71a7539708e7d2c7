// The query-server client: request lines, reply reading, server rotation and kept
// connections against loopback stubs.
#include "qvidx/services/tqx_client/qvi_client.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "qvidx/general_collection/general_document.h"
#include "qvidx/services/tests/tqx_loopback_stub.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"

namespace {

// Exercises the query-server client in three stages: queries are filled and compared with the
// exact request line, reply texts are parsed from memory, and handles send requests to stub
// servers on 127.0.0.1. The small functions at the top copy a d_string into a std::string and free
// it, so that expectations can compare plain text. Query, Result and Handle own one client object
// each and release it when the test leaves its scope. In the loopback tests a stub's handler fills
// variables of the test, so the test waits for the stub before it reads them.
std::string term(const char *field, const char *value)
{
    d_string *out = init_d_string(32);
    get_boolean_term_general_document(out, field, value);
    std::string text = get_buff_d_string(out);
    free_d_string(out);
    return text;
}

// Gives the whole line with its closing newline. The query is only read, so a test can take the
// line before and after a refused call and compare the two.
std::string request_of(const qvi_query *query)
{
    d_string *out = init_d_string(64);
    to_string_qvi_query(out, query);
    std::string text = get_buff_d_string(out);
    free_d_string(out);
    return text;
}

// An index past the last result gives an empty string, which the reply test relies on when it asks
// for result 2 of two.
std::string info(const qvi_query_result *result, uint32_t i)
{
    d_string *out = init_d_string(64);
    get_info_qvi_query_result(out, result, i);
    std::string text = get_buff_d_string(out);
    free_d_string(out);
    return text;
}

// The text that goes with a negative return of query_qvi_handle, such as "SOCKET ERROR" with -3.
std::string exception_of(const qvi_query_result *result)
{
    d_string *out = init_d_string(64);
    get_exception_qvi_query_result(out, result);
    std::string text = get_buff_d_string(out);
    free_d_string(out);
    return text;
}

// A failed ASSERT returns from the test at once, and the destructor still frees the query then.
// Hand on q or a reference: a copy of the struct would free the same pointer a second time.
struct Query {
    qvi_query *q = init_qvi_query();
    ~Query() { rm_qvi_query(q); }
};

struct Result {
    qvi_query_result *r = init_qvi_query_result();
    ~Result() { rm_qvi_query_result(r); }
};

// A test that frees h itself must set it to null afterwards, as the last test does, or the
// destructor would free the same handle again.
struct Handle {
    qvi_handle *h = init_qvi_handle();
    ~Handle() { rm_qvi_handle(h); }
};

TEST(QviQuery, FsearchLineQuotesAndBlocks)
{
    Query query;
    const char *types[] = {"0"};
    ASSERT_EQ(add_query_qvi_query(query.q, "red car", types, 1, nullptr, 0, 1), 1);
    // A query that had no range, date or sorting set still writes these items with their defaults:
    // results 0 to 9, dates 0 to 99999999, sort 0.
    EXPECT_EQ(request_of(query.q),
              "FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=0 TYPE=\"0\" QUERY=\"red car\" WEIGHT=1 ENDTYPE ENDRQ\n");

    // Single quotes become blanks, double quotes single quotes; a second block follows the
    // first; unconvertible Boolean pairs are left out.
    Query two;
    const char *both[] = {"1", "2"};
    // Only the first pair can be converted: "nocolon" has no separator and "author: " has nothing
    // but a blank for its value. The block is still accepted, with a single BTERM.
    const char *booleans[] = {"section:sports", "nocolon", "author: "};
    ASSERT_EQ(add_query_qvi_query(two.q, "don't", both, 2, booleans, 3, 2), 1);
    // No types are given here, so the block has no TYPE item. Its separating blanks remain, which
    // is why the expected line has two of them between ENDTYPE and QUERY.
    ASSERT_EQ(add_query_qvi_query(two.q, "a \"new york\" trip", nullptr, 0, nullptr, 0, 3), 1);
    EXPECT_EQ(request_of(two.q), "FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=0 TYPE=\"1\",\"2\" QUERY=\"don t\" "
                                 "BTERM=\"" + term("section", "sports") +
                                     "\" WEIGHT=2 ENDTYPE  QUERY=\"a 'new york' trip\" WEIGHT=3 ENDTYPE ENDRQ\n");
}

TEST(QviQuery, BsearchWithEveryItemInOrder)
{
    Query query;
    // The setters run in a different order from the items of the line. The dump, set last, is
    // written right after the range, so the order comes from to_string_qvi_query and not from the
    // calls.
    set_range_qvi_query(query.q, 10, 19);
    set_date_range_qvi_query(query.q, 20200101, 20201231);
    set_ranking_qvi_query(query.q, 2);
    ASSERT_EQ(set_ranking_field_qvi_query(query.q, "date"), 1);
    ASSERT_EQ(set_bsearch_qvi_query(query.q, "storm AND coast"), 1);
    const char *positive[] = {"section:news"};
    const char *negative[] = {"author:smith", "author:jones"};
    set_bsearch_boolean_qvi_query(query.q, positive, 1, negative, 2);
    const char *fields[] = {"section", "author"};
    ASSERT_EQ(set_boolean_return_qvi_query(query.q, fields, 2, 50), 1);
    // The two lists run in parallel: field i belongs to value i, so they must be filled in step.
    d_strings *f = init_d_strings(16), *v = init_d_strings(16);
    d_strings_add_str(f, "lang"), d_strings_add_str(v, "en");
    d_strings_add_str(f, "lang"), d_strings_add_str(v, "fr");
    // Each call adds a group made of the first n pairs. Two pairs and then one give "en,fr" and
    // "en", joined by a bar: NORMBOOL=en,fr|en.
    add_norm_bool_qvi_query(query.q, 2, f, v);
    add_norm_bool_qvi_query(query.q, 1, f, v);
    // These terms go into a bare NBTERM item, while the negative pairs set above go into a second
    // NBTERM item whose terms are quoted. Neither replaces the other.
    set_not_bool_qvi_query(query.q, 2, f, v);
    ASSERT_EQ(set_bsearch_dump_bool_qvi_query(query.q, "section", "news", "out.dump"), 1);
    const std::string en = term("lang", "en"), fr = term("lang", "fr");
    const std::string norm = "NORMBOOL=" + en + "," + fr + "|" + en;
    // The stored length includes the "NORMBOOL=" in front of the terms, so it must equal the size
    // of the whole item.
    EXPECT_EQ(query.q->norm_bool_length, norm.size());
    EXPECT_EQ(request_of(query.q),
              "BSEARCH FROM=10 TO=19 DUMP=\"section:news\" DUMPFILE=\"out.dump\" FROMDATE=20200101 TODATE=20201231 "
              "SORT=2 STFD=date " + norm + " BLNRTN=\"xybt-section\",\"xybt-author\" MAXBLN=50 NBTERM=" + en + "," + fr +
                  " NBTERM=\"" + term("author", "smith") + "\",\"" + term("author", "jones") + "\" BTERM=\"" +
                  term("section", "news") + "\" QUERY=\"storm AND coast\" ENDRQ\n");
    // An FSEARCH block turns the query back to kind 0 and drops the BSEARCH text.
    ASSERT_EQ(add_query_qvi_query(query.q, "x", nullptr, 0, nullptr, 0, 1), 1);
    // Searching backwards from position 0 can match only at the start, so this tests the beginning
    // of the line. FROM=10 shows that the range outlives the change of kind.
    EXPECT_EQ(request_of(query.q).rfind("FSEARCH FROM=10", 0), 0u);
    EXPECT_EQ(request_of(query.q).find("storm"), std::string::npos);
    EXPECT_EQ(request_of(query.q).find("DUMP="), std::string::npos);

    clear_query_qvi_query(query.q);
    const std::string cleared = request_of(query.q);
    // Clearing resets the range, the dates and the sorting along with the text. TODATE becomes
    // 30000000 here, whereas a new query has 99999999, so a cleared query and a new one do not
    // give the same line.
    EXPECT_EQ(cleared, "FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=30000000 SORT=0 ENDRQ\n");
    rm_d_strings(f, 0), rm_d_strings(v, 0);
}

// Values that would end the request line or close a quoted item are refused, leaving the
// query as it was.
TEST(QviQuery, RefusesLineEndsAndQuotesInValues)
{
    qv_test::ErrorRecorder errors;
    for (const char *bad : {"a\nFSEARCH", "a\rb", "a\"b"}) {
        Query query;
        // Taken before the six calls and compared after them, so a call that returned 0 but had
        // already stored part of its value would show up.
        const std::string before = request_of(query.q);
        const char *list[] = {bad};
        EXPECT_EQ(set_bsearch_qvi_query(query.q, bad), 0) << bad;
        EXPECT_EQ(set_ranking_field_qvi_query(query.q, bad), 0) << bad;
        EXPECT_EQ(set_boolean_return_qvi_query(query.q, list, 1, 5), 0) << bad;
        EXPECT_EQ(set_bsearch_dump_bool_qvi_query(query.q, "f", "v", bad), 0) << bad;
        EXPECT_EQ(set_bsearch_dump_bool_qvi_query(query.q, bad, "v", "file"), 0) << bad;
        // The text itself is fine; the one bad type is enough to refuse the whole block.
        EXPECT_EQ(add_query_qvi_query(query.q, "ok", list, 1, nullptr, 0, 1), 0) << bad;
        EXPECT_EQ(request_of(query.q), before) << bad;
    }
    Query query;
    EXPECT_EQ(add_query_qvi_query(query.q, "two\nlines", nullptr, 0, nullptr, 0, 1), 0);
    // The ranking field is written without quotes, as in STFD=date, so a blank inside it would let
    // the rest pass for an item of its own, here a second SORT.
    EXPECT_EQ(set_ranking_field_qvi_query(query.q, "a SORT=9"), 0);
    EXPECT_GT(errors.count(), 0u);
}

// Boolean values are coded as digits, but field names are copied: one that would end the
// line, close a quote or split a bare list is left out, the others kept in order.
TEST(QviQuery, BooleanFieldsThatWouldBreakTheRequestAreLeftOut)
{
    qv_test::ErrorRecorder errors;
    const std::string good = term("section", "sports");
    const char *pairs[] = {"sec\"tion:x", "section:sports", "a\nFSEARCH:y"};
    d_strings *fields = init_d_strings(16), *values = init_d_strings(16);
    // A blank, a comma and a bar each separate something in the bare lists, so three of the four
    // names are dropped. "section" must keep its own value, "sports", although the entry before it
    // is gone.
    for (const char *f : {"a b", "section", "x,y", "p|q"})
        d_strings_add_str(fields, f);
    for (const char *v : {"1", "sports", "2", "3"})
        d_strings_add_str(values, v);

    Query fsearch;
    ASSERT_EQ(add_query_qvi_query(fsearch.q, "red", nullptr, 0, pairs, 3, 1), 1);
    add_norm_bool_qvi_query(fsearch.q, 4, fields, values);
    set_not_bool_qvi_query(fsearch.q, 4, fields, values);
    const std::string line = request_of(fsearch.q);
    EXPECT_NE(line.find("NORMBOOL=" + good + " NBTERM=" + good + " "), std::string::npos) << line;
    EXPECT_NE(line.find(" BTERM=\"" + good + "\" WEIGHT=1 "), std::string::npos) << line;
    // The 9 is the length of "NORMBOOL=". The length counts only the term that was kept, not the
    // three left out.
    EXPECT_EQ(fsearch.q->norm_bool_length, 9u + good.size());

    Query bsearch;
    ASSERT_EQ(set_bsearch_qvi_query(bsearch.q, "q"), 1);
    set_bsearch_boolean_qvi_query(bsearch.q, pairs, 3, pairs, 3);
    const std::string bline = request_of(bsearch.q);
    EXPECT_NE(bline.find("NBTERM=\"" + good + "\" BTERM=\"" + good + "\" QUERY="), std::string::npos) << bline;
    // One newline means the request ends once, at its end; an even number of double quotes means
    // that no quoted item was left open.
    for (const std::string &l : {line, bline}) {
        EXPECT_EQ(std::count(l.begin(), l.end(), '\n'), 1) << l;
        EXPECT_EQ(std::count(l.begin(), l.end(), '"') % 2, 0) << l;
    }
    EXPECT_GT(errors.count(), 0u);
    rm_d_strings(fields, 0);
    rm_d_strings(values, 0);
}

TEST(QviReply, TotalsBlocksAndVariance)
{
    Result result;
    // Each "url=" line opens a new result, empty lines and carriage returns are dropped, and
    // reading stops at "OK", so the last url makes no third result.
    const std::string reply = "NB_DOC=250\nNB_DOC_VAR=3.5\n\nurl=a\nx=1\r\nurl=b\nx=2\nOK\nurl=ignored\n";
    EXPECT_EQ(parse_reply_qvi_query_result(result.r, reply.data(), reply.size()), 1);
    // This is the total announced by NB_DOC, not the number of results delivered: 250 against 2.
    EXPECT_EQ(get_total_nb_results_qvi_query_result(result.r), 250);
    EXPECT_FLOAT_EQ(result.r->total_variance, 3.5f);
    ASSERT_EQ(get_nb_results_qvi_query_result(result.r), 2u);
    EXPECT_EQ(info(result.r, 0), "url=a\nx=1\n");
    EXPECT_EQ(info(result.r, 1), "url=b\nx=2\n");
    EXPECT_EQ(info(result.r, 2), "");
    EXPECT_EQ(get_total_nb_results_var_qvi_query_result(result.r), 0);
    // The total is written straight into the result to try other sizes without another reply. The
    // value is 0 for 250 and for 1000, and 25 for 1250.
    result.r->total = 1250;
    EXPECT_EQ(get_total_nb_results_var_qvi_query_result(result.r), 25);
    result.r->total = 1000;
    EXPECT_EQ(get_total_nb_results_var_qvi_query_result(result.r), 0);

    // Without "OK" the reply failed, but what came stays.
    const std::string cut = "NB_DOC=3\nurl=a\nx=1\nurl=b\n";
    // Parsing into a used result replaces what it held: there are two results afterwards, not
    // four. The second was cut after its url line and is kept with that line alone.
    EXPECT_EQ(parse_reply_qvi_query_result(result.r, cut.data(), cut.size()), 0);
    EXPECT_EQ(get_nb_results_qvi_query_result(result.r), 2u);
    EXPECT_EQ(info(result.r, 1), "url=b\n");
}

TEST(QviReply, AlertsAndRankedBooleanValues)
{
    Result result;
    // Lines between ALERT= and END_ALERT belong to the alert and make no result, so only "url=a"
    // is counted. In the BOOLEAN alert a line holds a count, a comma, a field, a colon and a
    // value.
    const std::string reply = "ALERT=BOOLEAN\n12,section:sports\n3,author:smith\n7,section:a:b\nEND_ALERT\n"
                              "ALERT=NOTE\nfirst\nEND_ALERT\nurl=a\nOK\n";
    ASSERT_EQ(parse_reply_qvi_query_result(result.r, reply.data(), reply.size()), 1);
    EXPECT_EQ(get_nb_results_qvi_query_result(result.r), 1u);
    d_string *text = init_d_string(16);
    ASSERT_EQ(get_alert_qvi_query_result(text, "NOTE", result.r), 1);
    EXPECT_STREQ(get_buff_d_string(text), "first\n");
    // The name must match in full: "NOT" is the beginning of "NOTE" and still finds nothing.
    EXPECT_EQ(get_alert_qvi_query_result(text, "NOT", result.r), 0);
    free_d_string(text);

    d_strings *values = init_d_strings(16);
    dl_tab *counts = init_dl_tab(4);
    // Matching lines come out in the order of the reply. The field ends at the first colon and the
    // value keeps later ones, so "7,section:a:b" gives the value "a:b" with the count 7.
    ASSERT_EQ(get_ranked_bterms_qvi_query_result(values, counts, "section", result.r), 2u);
    d_string *value = init_d_string(16);
    EXPECT_STREQ(get_at_d_strings(value, values, 0), "sports");
    EXPECT_EQ(get_at_dl_tab(counts, 0), 12);
    EXPECT_STREQ(get_at_d_strings(value, values, 1), "a:b");
    EXPECT_EQ(get_at_dl_tab(counts, 1), 7);
    // Outputs reused without clearing: value i still pairs with count i.
    ASSERT_EQ(get_ranked_bterms_qvi_query_result(values, counts, "author", result.r), 1u);
    EXPECT_STREQ(get_at_d_strings(value, values, 0), "smith");
    EXPECT_EQ(get_at_dl_tab(counts, 0), 3);
    clear_d_strings(values);
    // Field names are compared with regard to case, so "Section" does not find the "section"
    // lines.
    EXPECT_EQ(get_ranked_bterms_qvi_query_result(values, counts, "Section", result.r), 0u);
    // Clearing removes the alerts as well as the results, so the field that had two values now has
    // none.
    clear_qvi_query_result(result.r);
    EXPECT_EQ(get_ranked_bterms_qvi_query_result(values, counts, "section", result.r), 0u);
    free_d_string(value);
    rm_d_strings(values, 0);
    free_dl_tab(counts);
}

TEST(QviHandle, ServerListFile)
{
    qv_test::ScratchDir dir;
    // Four lines give three servers, as the empty one is skipped. A line without a port gets 0,
    // and "localhost:80:9" gives port 80 with the rest ignored.
    const std::string path = dir.write("servers.txt", "alpha:7001\r\n\nbeta\nlocalhost:80:9\n");
    qvi_handle *handle = load_qvi_handle(path.c_str());
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(handle->nb_servers, 3u);
    d_string *host = init_d_string(16);
    EXPECT_STREQ(get_at_d_strings(host, handle->hosts, 0), "alpha");
    EXPECT_EQ(get_at_dl_tab(handle->ports, 0), 7001);
    EXPECT_STREQ(get_at_d_strings(host, handle->hosts, 1), "beta");
    EXPECT_EQ(get_at_dl_tab(handle->ports, 1), 0);
    EXPECT_STREQ(get_at_d_strings(host, handle->hosts, 2), "localhost");
    EXPECT_EQ(get_at_dl_tab(handle->ports, 2), 80);
    // A server not yet connected to has 0 here, while a connection that was closed leaves -1.
    // Tests for an open connection therefore ask for a value above 0.
    EXPECT_EQ(get_at_dl_tab(handle->connections, 2), 0);
    // No server has been used yet. Tests that depend on which server comes first set current
    // themselves.
    EXPECT_EQ(handle->current, -1);
    EXPECT_EQ(handle->timeout, QVI_DEFAULT_TIMEOUT);
    free_d_string(host);
    rm_qvi_handle(handle);

    // No file: no servers, and a request says so.
    qvi_handle *none = load_qvi_handle(dir.at("missing").c_str());
    // A missing file still gives a handle, one without servers, so the failure appears at the
    // first request and not at loading.
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->nb_servers, 0u);
    Query query;
    Result result;
    EXPECT_EQ(query_qvi_handle(result.r, query.q, none), -1);
    EXPECT_EQ(exception_of(result.r), "NO SERVER CONNECTION");
    d_string *doc = init_d_string(16);
    EXPECT_EQ(get_doc_from_url_qvi_handle(doc, "u", none), 0);
    free_d_string(doc);
    rm_qvi_handle(none);
}

TEST(QviHandle, QueryOverLoopback)
{
    Query query;
    const char *types[] = {"0"};
    add_query_qvi_query(query.q, "red car", types, 1, nullptr, 0, 1);
    std::string received;
    tqx_stub::LoopbackStub stub(1, [&](int socket, int) {
        received = tqx_stub::read_line(socket);
        tqx_stub::write_text(socket, "NB_DOC=250\nurl=a\nx=1\nurl=b\nx=2\nOK\n");
    });
    Handle handle;
    add_server_qvi_handle(handle.h, "127.0.0.1", stub.port());
    Result result;
    // The return value counts the results delivered, 2, not the 250 announced by NB_DOC.
    EXPECT_EQ(query_qvi_handle(result.r, query.q, handle.h), 2);
    stub.wait();
    // The stub's handler writes this text, so it is read only after the wait. read_line leaves out
    // the newline, which is put back to compare with the whole request.
    EXPECT_EQ(received + "\n", request_of(query.q));
    EXPECT_EQ(get_total_nb_results_qvi_query_result(result.r), 250);
    EXPECT_EQ(info(result.r, 1), "url=b\nx=2\n");
    EXPECT_EQ(get_at_dl_tab(handle.h->connections, 0), -1);   // closed after the reply
}

TEST(QviHandle, CutReplyIsSocketErrorKeepingResults)
{
    tqx_stub::LoopbackStub stub(1, [&](int socket, int) {
        tqx_stub::read_line(socket);
        // The handler ends without sending "OK", which is what makes the reply incomplete for the
        // client.
        tqx_stub::write_text(socket, "NB_DOC=9\nurl=a\nx=1\n");
    });
    Handle handle;
    add_server_qvi_handle(handle.h, "127.0.0.1", stub.port());
    set_timeout_qvi_handle(handle.h, 2000000);
    Query query;
    Result result;
    EXPECT_EQ(query_qvi_handle(result.r, query.q, handle.h), -3);
    EXPECT_EQ(exception_of(result.r), "SOCKET ERROR");
    // The result received before the cut remains readable although the request returned -3, so a
    // negative return does not mean an empty result.
    EXPECT_EQ(get_nb_results_qvi_query_result(result.r), 1u);
    EXPECT_EQ(get_at_dl_tab(handle.h->connections, 0), -1);
}

// Two servers take requests in turn; a server that refuses connections is skipped.
TEST(QviHandle, RotationAndFailover)
{
    // Atomic because the handlers of two stubs change the counts outside the test's own flow of
    // control.
    std::atomic<int> served[2] = {0, 0};
    auto serve = [&](int which) {
        // The number is captured by value because the parameter is gone once serve returns; the
        // counts outlive both stubs and are captured by reference.
        return [&, which](int socket, int) {
            tqx_stub::read_line(socket);
            served[which]++;
            tqx_stub::write_text(socket, "url=s" + std::to_string(which) + "\nOK\n");
        };
    };
    tqx_stub::LoopbackStub a(1, serve(0)), b(1, serve(1));
    Handle handle;
    add_server_qvi_handle(handle.h, "127.0.0.1", a.port());
    add_server_qvi_handle(handle.h, "127.0.0.1", b.port());
    Query query;
    Result result;
    ASSERT_EQ(query_qvi_handle(result.r, query.q, handle.h), 1);
    // Nothing is assumed about which server answers first. The test only asks that the second
    // request goes to the other one.
    const std::string first = info(result.r, 0);
    const int32_t first_server = handle.h->current;
    ASSERT_EQ(query_qvi_handle(result.r, query.q, handle.h), 1);
    EXPECT_NE(info(result.r, 0), first);
    EXPECT_NE(handle.h->current, first_server);
    a.wait(), b.wait();
    EXPECT_EQ(served[0] + served[1], 2);

    // Both stubs are gone: a third server that answers takes the request.
    tqx_stub::LoopbackStub c(1, [&](int socket, int) {
        tqx_stub::read_line(socket);
        tqx_stub::write_text(socket, "url=c\nOK\n");
    });
    int dead = -1;
    {
        // The stub lives just long enough to be given a port. After the block nothing listens on
        // that number, so connecting to it is refused.
        tqx_stub::LoopbackStub gone(0, [](int, int) {});
        dead = gone.port();
    }
    Handle closed;
    add_server_qvi_handle(closed.h, "127.0.0.1", dead);
    add_server_qvi_handle(closed.h, "127.0.0.1", c.port());
    closed.h->current = 1;   // the next request starts at the dead server
    set_timeout_qvi_handle(closed.h, 2000000);
    EXPECT_EQ(query_qvi_handle(result.r, query.q, closed.h), 1);
    EXPECT_EQ(info(result.r, 0), "url=c\n");
    EXPECT_EQ(get_at_dl_tab(closed.h->connections, 0), -1);
}

TEST(QviHandle, KeptConnectionServesTwoRequestsAndDocuments)
{
    std::vector<std::string> lines;
    tqx_stub::LoopbackStub stub(1, [&](int socket, int) {
        // Both requests are read from the same socket, so the client has to recognise the end of a
        // reply by its last line, "OK" or "_END_DOC", and not by the connection closing.
        lines.push_back(tqx_stub::read_line(socket));
        tqx_stub::write_text(socket, "url=a\nOK\n");
        lines.push_back(tqx_stub::read_line(socket));
        tqx_stub::write_text(socket, "line one\n\nline two\n_END_DOC\n");
    });
    Handle handle;
    add_server_qvi_handle(handle.h, "127.0.0.1", stub.port());
    // Without this the connection would be closed after the first reply and the handler's second
    // read would get no request.
    set_keep_connection_qvi_handle(handle.h, 1);
    Query query;
    Result result;
    ASSERT_EQ(query_qvi_handle(result.r, query.q, handle.h), 1);
    EXPECT_GT(get_at_dl_tab(handle.h->connections, 0), 0);
    d_string *doc = init_d_string(16);
    EXPECT_EQ(get_doc_from_url_qvi_handle(doc, "http://x/1", handle.h), 1);
    // Empty lines are dropped from the document, and the closing "_END_DOC" is not part of it.
    EXPECT_STREQ(get_buff_d_string(doc), "line one\nline two\n");
    stub.wait();
    ASSERT_EQ(lines.size(), 2u);
    // A document is asked for with its bare url as the request line, which is why a line end
    // inside a url matters further down.
    EXPECT_EQ(lines[1], "http://x/1");
    // The kept connection is closed by the stub now: the next fetch fails and drops it.
    set_timeout_qvi_handle(handle.h, 2000000);
    EXPECT_EQ(get_doc_from_url_qvi_handle(doc, "http://x/2", handle.h), 0);
    EXPECT_EQ(get_at_dl_tab(handle.h->connections, 0), -1);
    // A url with a line end would forge a second request: refused.
    EXPECT_EQ(get_doc_from_url_qvi_handle(doc, "a\nb", handle.h), 0);
    free_d_string(doc);
}

TEST(QviHandle, KeptConnectionIsReusedWhenTheRotationFallsBackToIt)
{
    // The first server listens but is never reached with keep-connection on: each request
    // takes the next server first, which is the one holding the kept connection.
    tqx_stub::LoopbackStub idle(0, [](int, int) {});
    int served = 0;
    tqx_stub::LoopbackStub kept(1, [&](int socket, int) {
        // Ends after two requests, or earlier if an empty line comes back, so the stub does not go
        // on answering a client that has gone.
        for (int i = 0; i < 2 && !tqx_stub::read_line(socket).empty(); i++) {
            served++;
            tqx_stub::write_text(socket, "url=k" + std::to_string(i) + "\nOK\n");
        }
    });
    Handle handle;
    add_server_qvi_handle(handle.h, "127.0.0.1", idle.port());
    add_server_qvi_handle(handle.h, "127.0.0.1", kept.port());
    set_keep_connection_qvi_handle(handle.h, 1);
    set_timeout_qvi_handle(handle.h, 2000000);
    handle.h->current = 1;
    Query query;
    Result result;
    ASSERT_EQ(query_qvi_handle(result.r, query.q, handle.h), 1);
    const int first = get_at_dl_tab(handle.h->connections, 1);
    ASSERT_GT(first, 0);
    ASSERT_EQ(query_qvi_handle(result.r, query.q, handle.h), 1);
    // The number in the reply is the handler's own loop counter: k1 means that this request was
    // the second one on the same socket.
    EXPECT_EQ(info(result.r, 0), "url=k1\n");
    // The same descriptor as after the first request shows that the connection was kept and not
    // opened again.
    EXPECT_EQ(get_at_dl_tab(handle.h->connections, 1), first);
    kept.wait();
    EXPECT_EQ(served, 2);
    // Freeing the handle closes the connection it kept.
    rm_qvi_handle(handle.h);
    handle.h = nullptr;
    // F_GETFD fails on a descriptor that is not open. The check must directly follow the freeing,
    // since the system may give the same number to the next file opened.
    EXPECT_EQ(fcntl(first, F_GETFD), -1);
}

}  // namespace
