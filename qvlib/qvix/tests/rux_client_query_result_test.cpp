// The client's reading of a query-server reply: the reply grammar over text and over a line
// reader, the accessors by document and by key, and the in-process exchange over an index
// built here.
#include "qvix/serve/rux_client_query_result.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qvix/build/qvix_kinds.h"
#include "qvix/build/rux_build.h"
#include "qvix/build/rux_builder.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_router.h"
#include "qvix/serve/rux_client_query.h"
#include "qvix/serve/rux_engine_make.h"
#include "qvix/serve/rux_protocol.h"
#include "qvltk/qvltk_kinds.h"
#include "qvskt/bsockin.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"
#include "rux_builder_fixture.h"

namespace {

// Owns one result for the length of a test. Copying is deleted because two owners would both free
// r.
struct Result {
    rux_client_query_result *r = init_rux_client_query_result();
    ~Result() { rm_rux_client_query_result(r, 0); }
    Result() = default;
    Result(const Result &) = delete;
    Result &operator=(const Result &) = delete;

    // Returns 1 when the reply was read up to its OK line and 0 when it ended before that.
    int parse(const std::string &reply) { return parse_lines_rux_client_query_result(r, reply.data(), reply.size()); }
    // The text of each document in order, for comparing a whole reply at once. The one d_string is
    // reused for every document, so each text is copied out before the next call overwrites it.
    std::vector<std::string> blocks() const
    {
        std::vector<std::string> out;
        d_string *text = init_d_string(64);
        for (int32_t i = 0; i < get_nb_results_rux_client_query_result(r); i++) {
            get_info_rux_client_query_result(text, r, i);
            out.emplace_back(get_buff_d_string(text));
        }
        free_d_string(text);
        return out;
    }
};

// One reply and everything that must come out of it; ended is the return value of the parse.
struct ReplyCase {
    const char *what;
    std::string reply;
    int ended;
    int32_t total;
    float variance;
    std::vector<std::string> blocks;
    std::vector<std::string> alerts;   // name, text, name, text ...
};

TEST(ClientQueryResult, ReadsTheReplyGrammar)
{
    // An OK without a line end still ends the reply. Empty lines and CRs do not reach the
    // documents, and a last line that was cut off gets its line end: "rel=" is stored as "rel=\n".
    // A number that cannot be read at all, as in "NB_DOC_VAR=x", gives 0.
    const ReplyCase cases[] = {
        {"two documents", "NB_DOC=2\nurl=a\nrel=1.0\nurl=b\ncnt=3\nOK\n", 1, 2, 0, {"url=a\nrel=1.0\n", "url=b\ncnt=3\n"}, {}},
        {"variance, empty lines and CR line ends", "NB_DOC=1\r\nNB_DOC_VAR=2.5e1\n\nurl=a\n\nx=1\nOK", 1, 1, 25,
         {"url=a\nx=1\n"}, {}},
        {"alerts keep their lines; lines after OK are not read",
         "NB_DOC=0\nALERT=BOOLEAN\n5,lang:en\nurl=inside\nEND_ALERT\nALERT=CONCEPT\nEND_ALERT\nOK\nurl=late\n", 1, 0, 0,
         {},
         {"BOOLEAN", "5,lang:en\nurl=inside\n", "CONCEPT", ""}},
        {"cut off before OK keeps its documents", "NB_DOC=3\nurl=a\nurl=b\nrel=", 0, 3, 0, {"url=a\n", "url=b\nrel=\n"}, {}},
        {"text before the first url is a block of its own", "note\nurl=a\nOK\n", 1, 0, 0, {"note\n", "url=a\n"}, {}},
        {"numbers read up to the first other character", "NB_DOC=-12abc\nNB_DOC_VAR=x\nOK\n", 1, -12, 0, {}, {}},
        {"a total past the int32 range stops at its bound", "NB_DOC=99999999999\nOK\n", 1, 2147483647, 0, {}, {}},
        {"ping and end-of-info lines are plain text in a search reply", "ping_version=3\nEND_INFO\nOK\n", 1, 0, 0,
         {"ping_version=3\nEND_INFO\n"}, {}},
    };
    for (const ReplyCase &c : cases) {
        SCOPED_TRACE(c.what);
        Result res;
        ASSERT_NE(res.r, nullptr);
        EXPECT_EQ(res.parse(c.reply), c.ended);
        EXPECT_EQ(get_total_nb_results_rux_client_query_result(res.r), c.total);
        EXPECT_FLOAT_EQ(res.r->total_var, c.variance);
        EXPECT_EQ(res.blocks(), c.blocks);
        // Names and texts are put into one list so that a single comparison covers their number,
        // order and pairing. An alert without lines still appears, with an empty text, and a url=
        // line inside an alert opens no document.
        std::vector<std::string> alerts;
        for (int32_t a = 0; a < res.r->nb_alerts; a++) {
            alerts.push_back(res.r->alert_names[static_cast<size_t>(a)]);
            alerts.push_back(res.r->alert_texts[static_cast<size_t>(a)]);
        }
        EXPECT_EQ(alerts, c.alerts);
    }
}

TEST(ClientQueryResult, AnswersByDocumentAndByKey)
{
    Result res;
    // One document whose lines are chosen to be mixed up easily: "url" beside "url_2", a value
    // with an equals sign, a line without one, and the alert prefix "lang" beside "language".
    ASSERT_EQ(res.parse("NB_DOC=1500\nurl=a\nurl_2=b\ntitle=x=y\nplain line\nALERT=BOOLEAN\n5,lang:en\n2,lang:fr\n"
                        "7,kind:news\n4,language:de\nEND_ALERT\nALERT=TIMESAMPLING\n2020,3\nEND_ALERT\nOK\n"),
              1);
    // The reply has no NB_DOC_VAR line, so this figure comes from the total of 1500. At a total of
    // 1000 it is 0, as checked further down.
    EXPECT_EQ(get_total_nb_results_var_rux_client_query_result(res.r), 50U);
    d_string *value = strdup_d_string("before");
    // The whole key must match: "ur" does not find "url". A key that is not found leaves the
    // caller's text as it was.
    EXPECT_EQ(get_info_field_value_rux_client_query_result(res.r, 0, "ur", value), 0);
    EXPECT_STREQ(get_buff_d_string(value), "before");
    EXPECT_EQ(get_info_field_value_rux_client_query_result(res.r, 0, "url", value), 1);
    EXPECT_STREQ(get_buff_d_string(value), "a");
    // The line is split at its first equals sign, so the rest of "title=x=y" belongs to the value.
    EXPECT_EQ(get_info_field_value_rux_client_query_result(res.r, 0, "title", value), 1);
    EXPECT_STREQ(get_buff_d_string(value), "x=y");
    EXPECT_EQ(get_info_field_value_rux_client_query_result(res.r, 1, "url", value), 0);   // past the blocks

    d_strings *list = init_d_strings(16);
    d_strings_add_str(list, "stale");
    // The count is of strings, not of pairs: three fields give 6, with each name followed by its
    // value. "plain line" has no equals sign and is left out, and the "stale" entry put in before
    // is dropped.
    ASSERT_EQ(enumerate_info_fields_rux_client_query_result(res.r, 0, list), 6);
    const char *const want[] = {"url", "a", "url_2", "b", "title", "x=y"};
    for (uint32_t i = 0; i < 6; i++)
        EXPECT_STREQ(get_at_d_strings(nullptr, list, i), want[i]);

    dl_tab *counts = init_dl_tab(1);
    // The lines of the BOOLEAN alert read as count, prefix and term. Only those with exactly the
    // prefix "lang" are taken, so "7,kind:news" and "4,language:de" are passed over. list and
    // counts run in parallel: en with 5, fr with 2.
    ASSERT_EQ(get_ranked_bterms_rux_client_query_result(list, counts, "lang", res.r), 2);
    EXPECT_STREQ(get_at_d_strings(nullptr, list, 0), "en");
    EXPECT_STREQ(get_at_d_strings(nullptr, list, 1), "fr");
    EXPECT_EQ(get_at_dl_tab(counts, 0), 5);
    EXPECT_EQ(get_at_dl_tab(counts, 1), 2);
    EXPECT_EQ(get_ranked_bterms_rux_client_query_result(list, counts, "none", res.r), 0);

    EXPECT_EQ(get_alert_rux_client_query_result(value, "TIMESAMPLING", res.r), 1);
    EXPECT_STREQ(get_buff_d_string(value), "2020,3\n");
    // Alert names match whole as well, so "TIME" does not find TIMESAMPLING.
    EXPECT_EQ(get_alert_rux_client_query_result(value, "TIME", res.r), 0);

    // A reply of 1000 documents has no variance; a reused result shows only the new reply.
    clear_rux_client_query_result(res.r);
    ASSERT_EQ(res.parse("NB_DOC=1000\nurl=c\nOK\n"), 1);
    EXPECT_EQ(get_total_nb_results_var_rux_client_query_result(res.r), 0U);
    EXPECT_EQ(res.blocks(), std::vector<std::string>{"url=c\n"});
    // Clearing removed the alerts along with the documents, so neither the alert nor the terms
    // read from it are found any more.
    EXPECT_EQ(get_alert_rux_client_query_result(value, "BOOLEAN", res.r), 0);
    EXPECT_EQ(get_ranked_bterms_rux_client_query_result(list, counts, "lang", res.r), 0);
    free_dl_tab(counts);
    rm_d_strings(list, 0);
    free_d_string(value);
}

// The grammar over a line reader, as the socket exchanges read it, in each of its modes.
TEST(ClientQueryResult, ReadsFromALineReaderInEachMode)
{
    // One reader is used for all the replies below; each set_string_line_reader call gives it a
    // new text to read.
    skt_line_reader *lines = init_line_reader();
    ASSERT_NE(lines, nullptr);
    Result res;
    d_string *text = init_d_string(32);

    set_string_line_reader(lines, "NB_DOC=1\nurl=a\nOK\n");
    EXPECT_EQ(parse_rux_client_query_result(lines, res.r), 1);
    // Leaves an old exception in the result, to be replaced by the text of the failure that comes
    // next.
    set_exception_rux_client_query_result(res.r, "SERVER TIMEOUT");
    set_string_line_reader(lines, "NB_DOC=4\nurl=b\nurl=c\n");
    // The reply announces 4 documents, brings 2 and ends without OK. The return value is the
    // failure code, yet both documents can still be read. "url=a" of the reply before is gone, so
    // this call empties the result itself.
    EXPECT_EQ(parse_rux_client_query_result(lines, res.r), RUX_CLIENT_SOCKET_ERROR);
    get_exception_rux_client_query_result(text, res.r);
    EXPECT_STREQ(get_buff_d_string(text), "SOCKET ERROR");
    EXPECT_EQ(res.blocks(), (std::vector<std::string>{"url=b\n", "url=c\n"}));

    clear_rux_client_query_result(res.r);
    set_string_line_reader(lines, "a 3\nb 1\nEND_INFO\n");
    // In this mode the term lines go to the interim-search text and not into documents. The return
    // value only says whether the reply was complete.
    EXPECT_EQ(read_reply_rux_client_query_result(res.r, lines, RUX_REPLY_ISEARCH, nullptr), 1);
    get_isearch_term_info_rux_client_query_result(text, res.r);
    EXPECT_STREQ(get_buff_d_string(text), "a 3\nb 1\n");
    EXPECT_EQ(get_nb_results_rux_client_query_result(res.r), 0);
    set_string_line_reader(lines, "END_INFO\nlate\n");   // the last line must be END_INFO
    EXPECT_EQ(read_reply_rux_client_query_result(res.r, lines, RUX_REPLY_ISEARCH, nullptr), 0);

    int32_t version = 0;
    set_string_line_reader(lines, "ping_version=7\nOK\n");
    // The version comes back through the pointer, while the return value again says whether OK was
    // reached.
    EXPECT_EQ(read_reply_rux_client_query_result(res.r, lines, RUX_REPLY_PING, &version), 1);
    EXPECT_EQ(version, 7);
    set_string_line_reader(lines, "ping_version=8\n");
    EXPECT_EQ(read_reply_rux_client_query_result(res.r, lines, RUX_REPLY_PING, &version), 0);
    // A null reader is answered with 0, like a reply that was cut off.
    EXPECT_EQ(read_reply_rux_client_query_result(res.r, nullptr, RUX_REPLY_SEARCH, nullptr), 0);
    free_d_string(text);
    free_line_reader(lines);
}

// The in-process exchange over a built index: a reused result holds only the last reply, and
// a line the grammar refuses leaves it empty.
TEST(ClientQueryResult, InProcessExchangeStartsFromAnEmptyResult)
{
    // The kinds are registered before the index is built and loaded.
    ASSERT_EQ(register_qvltk_kinds(), 1);
    ASSERT_EQ(register_qvix_kinds(), 1);
    qv_test::ScratchDir dir;
    const std::string prefix = dir.at("ix");
    {
        // "apple" stands in u1 and u2 and "pear" in u1 alone, which gives the 2 and 1 hits
        // expected below. The source is a local whose address the builder holds, so it has to
        // outlive build_rux.
        builder_test::Source source{{builder_test::xml_doc("u1", "first", "apple pear", "en"),
                                     builder_test::xml_doc("u2", "second", "apple plum", "en"),
                                     builder_test::xml_doc("u3", "third", "plum", "en")}};
        builder_test::Builder b = builder_test::make_builder(prefix);
        set_callback_coll_callback_rux_builder(b.get(), builder_test::Source::serve, &source);
        rux *built = build_rux(b.get(), nullptr);
        ASSERT_NE(built, nullptr);
        ASSERT_EQ(save_rux(prefix.c_str(), built), 0);
        // The built index is freed once it is saved, so the searches run on what the loader reads
        // back from the files.
        rm_rux(built, 0);
    }
    builder_test::Loader loader(prefix);
    rux *index = loader.load();
    ASSERT_NE(index, nullptr);
    rux_engine *engine = init_rux_engine();
    rux_protocol_o *protocol = get_protocol_o_rux_protocol();
    rux_router *router = get_router_rux(index);
    rux_client_query *query = init_rux_client_query();
    const char *const body[] = {"body"};
    Result res;
    // Collects the url field of the first n documents. A document without one is skipped, which
    // makes the list shorter than n and lets the comparison fail.
    auto urls = [&](int n) {
        std::vector<std::string> out;
        d_string *url = init_d_string(16);
        for (int i = 0; i < n; i++)
            if (get_info_field_value_rux_client_query_result(res.r, i, "url", url) == 1)
                out.emplace_back(get_buff_d_string(url));
        free_d_string(url);
        return out;
    };

    add_query_rux_client_query(query, "apple", body, 1, nullptr, 0, 1);
    // The call takes either a query or a raw line and is given null for the other: here the query
    // is set, in the last exchange the line.
    int n = in_memory_query_or_raw_query_rux_client_query(res.r, query, nullptr, protocol, router, nullptr, index,
                                                          engine, 1);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(get_total_nb_results_rux_client_query_result(res.r), 2);
    std::vector<std::string> found = urls(n);
    // Sorted, since the order of the hits is not what is tested.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"u1", "u2"}));

    clear_query_rux_client_query(query);
    set_date_range_rux_client_query(query, 0, 99999999);
    add_query_rux_client_query(query, "pear", body, 1, nullptr, 0, 1);
    n = in_memory_query_or_raw_query_rux_client_query(res.r, query, nullptr, protocol, router, nullptr, index, engine,
                                                      1);
    // The same result is used again: 1 and not 3 shows that the two hits for "apple" did not stay.
    EXPECT_EQ(n, 1);
    EXPECT_EQ(urls(n), std::vector<std::string>{"u1"});

    // No interim-search mode here: the term lines and END_INFO are one document's text.
    set_isearch_terms_rux_client_query(query, "apple");
    n = in_memory_query_or_raw_query_rux_client_query(res.r, query, nullptr, protocol, router, nullptr, index, engine,
                                                      1);
    EXPECT_EQ(n, 1);
    d_string *block = init_d_string(64);
    get_info_rux_client_query_result(block, res.r, 0);
    const std::string text = get_buff_d_string(block);
    free_d_string(block);
    // The search for "pear" is still in the query, but the reply holds the term lines instead.
    // They arrive as the text of document 0, with END_INFO kept in it, and isearch_info stays
    // empty.
    EXPECT_NE(text.find("END_INFO\n"), std::string::npos) << text;
    EXPECT_EQ(res.r->isearch_info, "");

    EXPECT_EQ(in_memory_query_or_raw_query_rux_client_query(res.r, nullptr, "NOT A REQUEST", protocol, router,
                                                            nullptr, index, engine, 1),
              0);
    // The total is back to 0 as well, so nothing of the reply before can be taken for an answer to
    // the refused line.
    EXPECT_EQ(get_total_nb_results_rux_client_query_result(res.r), 0);

    // The router was obtained from the index and is released before it; the index goes last.
    rm_rux_client_query(query);
    rmProtocolO_rux_protocol(protocol, 0);
    rm_rux_router(router, 0);
    rm_rux_engine(engine, 0);
    rm_rux(index, 0);
}

}  // namespace
