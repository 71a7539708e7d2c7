// Reading a search reply back from a connection: the edge cases of each line kind, the
// writer's replies read back whole, and replies cut short, malformed or never finished.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "qvix/index/rux_engine.h"
#include "qvix/serve/rux_engine_make.h"
#include "qvix/index/rux_global_info.h"
#include "qvix/query/rux_query_alert.h"
#include "qvix/serve/rux_reply.h"
#include "qvix/serve/rux_reply_reader.h"
#include "qvix/query/rux_result.h"
#include "qvix/serve/rux_server.h"
#include "qvix/tests/rux_reply_fixture.h"
#include "qvskt/bsockin.h"
#include "qvskt/skt.h"
#include "qvstd/dl_tab.h"

namespace {

using reply_fixture::Doc;
using reply_fixture::kSiteNews;
using reply_fixture::Reply;

// Reads the bytes a peer sends through a buffered reader into result. The peer closes after
// sending unless it is told to stay, in which case only the time-out ends the reading.
int read_reply(const std::string &bytes, rux_result *result, rux_engine *engine, const rux_server *server = nullptr,
               bool peer_stays = false, FILE *log = nullptr)
{
    int ends[2];
    // The -1 differs from the 1 and 0 the tests expect, so a missing socket pair fails a test
    // instead of passing as a failed read.
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
        return -1;
    // The peer writes on a thread of its own because a reply larger than the socket's buffer
    // blocks the writer until the reader has drained some of it. Written from this thread, the
    // multi-megabyte lines of LongLinesAreReadWhole would never get as far as the read.
    std::thread peer([&] {
        if (!bytes.empty())
            write_n_skt_size_t(ends[1], bytes.data(), bytes.size());
        // Closing is what shows the reader an end of stream, which is how the cut-short replies
        // end without waiting for a time-out.
        if (!peer_stays)
            close(ends[1]);
    });
    bsockin_engine *pool = init_bsockin_engine(4096);
    bsockin *reader = init_bsockin(pool, ends[0]);
    const int r = get_next_result_socket_rux_protocol(result, nullptr, reader, server, engine, log);
    // The thread uses ends by reference, so it has to finish before this frame goes. Joining first
    // also means ends[1] is closed exactly once, by the thread or just below. The join waits for
    // the whole text to be written, so whatever the reader leaves unread must fit in the socket's
    // buffer.
    peer.join();
    if (peer_stays)
        close(ends[1]);
    // The reader was made from the pool, so it is released first.
    free_bsockin(reader);
    free_bsockin_engine(pool);
    close(ends[0]);
    return r;
}

// Keeps one result across calls, so a test can read twice and check that nothing of the first
// reply is left in the second.
struct Read {
    rux_engine *engine = init_rux_engine();
    rux_result *result = init_rux_result();
    ~Read()
    {
        rm_rux_result(result, 0);
        rm_rux_engine(engine, 0);
    }
    int operator()(const std::string &bytes, const rux_server *server = nullptr, bool peer_stays = false)
    {
        return read_reply(bytes, result, engine, server, peer_stays);
    }
    std::string url(uint32_t i) const { return get_url_rux_result(result, i); }
    std::string info(uint32_t i) const { return get_info_rux_result(result, i); }
};

struct LineCase {
    const char *name;
    std::string reply;
    int returned;
    // nb_doc is the total the reply announces, nb_doc_returned the number of url blocks completed.
    // They differ when the window holds fewer documents than were found.
    uint32_t nb_doc, nb_doc_returned;
    // -1 means that no version line was read.
    int32_t ping_version;
};

TEST(ReplyReader, CountsVersionAndEndOfReply)
{
    // A block is counted only once something after it ends it. With "NB_DOC=2\nurl=a\nOK" the OK
    // completes the block and one document is returned. With "NB_DOC=2\nurl=a\n" the stream ends
    // while the block is open, so none is, though the announced 2 is kept.
    const LineCase cases[] = {
        {"nothing found", "NB_DOC=0\nOK\n", 1, 0, 0, -1},
        {"window beyond the documents", "NB_DOC=5\nOK\n", 1, 5, 0, -1},
        {"version", "ping_version=1\nOK\n", 1, 0, 0, 1},
        {"carriage returns", "NB_DOC=5\r\nOK\r\n", 1, 5, 0, -1},
        {"last line unended", "NB_DOC=2\nurl=a\nOK", 1, 2, 1, -1},
        {"one block", "NB_DOC=3\nurl=a\nrel=0.5\ncnt=4\ndate=20240101\nbln=\nccd=\n\nOK\n", 1, 3, 1, -1},
        {"count that is no number stays 0", "NB_DOC=x\nOK\n", 1, 0, 0, -1},
        {"closed without OK", "NB_DOC=2\nurl=a\n", 0, 2, 0, -1},
        {"closed mid block", "NB_DOC=2\nurl=a\nrel=0.5\ncn", 0, 2, 0, -1},
        {"nothing at all", "", 0, 0, 0, -1},
        {"OK must be the whole line", "NB_DOC=1\nOK \nOKAY\n", 0, 1, 0, -1},
    };
    for (const LineCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh result for each case, so a field that a reply does not mention shows its initial
        // value.
        Read read;
        EXPECT_EQ(read(c.reply), c.returned);
        EXPECT_EQ(read.result->error, c.returned == 1 ? 0u : 1u);
        EXPECT_EQ(read.result->state, c.returned == 1 ? 1 : 0);
        EXPECT_EQ(read.result->nb_doc, c.nb_doc);
        EXPECT_EQ(read.result->nb_doc_returned, c.nb_doc_returned);
        EXPECT_EQ(read.result->ping_version, c.ping_version);
    }
}

TEST(ReplyReader, InformationLinesStayWithTheirBlock)
{
    Read read;
    // No blank line separates the blocks here: the second url= alone ends the first block. Lines
    // with an unknown key, such as title= and lang=, are gathered in order of arrival, each with
    // its line end.
    ASSERT_EQ(read("NB_DOC=9\nurl=a\nbln=x\ntitle=A\nlang=en\nurl=b\nccd=one\nccd=two\ntitle=B\n"
                   "ALERT=SPELL\ncolour\nEND_ALERT\nOK\n"),
              1);
    ASSERT_EQ(read.result->nb_doc_returned, 2u);
    EXPECT_EQ(read.url(0), "a");
    EXPECT_EQ(read.info(0), "title=A\nlang=en\n");
    EXPECT_STREQ(get_bln_rux_result(read.result, 0), "x");
    EXPECT_EQ(read.url(1), "b");
    EXPECT_STREQ(get_ccd_rux_result(read.result, 1), "two");   // a later line replaces
    // Alerts the reader does not know end up with the last block.
    EXPECT_EQ(read.info(1), "title=B\nALERT=SPELL\ncolour\nEND_ALERT\n");
}

struct BooleanCase {
    const char *line;
    int returned;
    // nullptr for a refused line, where neither value nor count is looked at.
    const char *value;
    uint32_t count;
};

TEST(ReplyReader, BooleanReturnLinesAreCountFieldAndValue)
{
    // The count is what stands before the comma, and the value is all that follows it. "3,a:b:c"
    // gives 3 and "a:b:c", so later colons belong to the value, and "0,lang:" shows that nothing
    // need follow the colon.
    const BooleanCase cases[] = {
        {"12,site:news", 1, "site:news", 12},
        {"3,a:b:c", 1, "a:b:c", 3},
        {"0,lang:", 1, "lang:", 0},
        {"12,site", 0, nullptr, 0},
        {"site:news", 0, nullptr, 0},
        {"12:5,site", 0, nullptr, 0},    // the colon must come after the comma
        {",site:news", 0, nullptr, 0},   // counts are numbers
        {"x,site:news", 0, nullptr, 0},
    };
    for (const BooleanCase &c : cases) {
        SCOPED_TRACE(c.line);
        Read read;
        // END_ALERT and OK follow even a bad line, so a return of 0 comes from the line itself and
        // not from a reply cut short.
        EXPECT_EQ(read(std::string("NB_DOC=0\nALERT=BOOLEAN\n") + c.line + "\nEND_ALERT\nOK\n"), c.returned);
        if (c.returned == 1) {
            ASSERT_EQ(read.result->nb_blnrtns, 1u);
            EXPECT_STREQ(get_blnrtn_rux_result(read.result, 0), c.value);
            EXPECT_EQ(get_blnrtn_count_rux_result(read.result, 0), c.count);
        } else {
            EXPECT_EQ(read.result->error, 1u);
        }
    }
    Read unended;
    EXPECT_EQ(unended("NB_DOC=0\nALERT=BOOLEAN\n1,a:b\n"), 0);
    EXPECT_EQ(unended.result->nb_blnrtns, 1u);   // what was read stays
}

struct GlobalCase {
    const char *name;
    std::string reply;
    int returned;
    // The numbers expected to be stored, also for a failed reply, which keeps those read before
    // the failure.
    std::vector<int32_t> ft;
};

TEST(ReplyReader, GlobalInformationEndsTheReplyAfterItsNumbers)
{
    const GlobalCase cases[] = {
        {"two terms, no OK awaited", "NB_GLOBAL_DOCS=100\nNB_ORS=2\n5\n7\n", 1, {5, 7}},
        {"no terms", "NB_GLOBAL_DOCS=100\nNB_ORS=0\n", 1, {}},
        {"nothing after the count", "NB_GLOBAL_DOCS=100\n", 1, {}},
        {"no NB_ORS line", "NB_GLOBAL_DOCS=100\nOK\n", 1, {}},
        {"a number missing", "NB_GLOBAL_DOCS=100\nNB_ORS=2\n5\n", 0, {5}},
        {"a line that is no number", "NB_GLOBAL_DOCS=100\nNB_ORS=2\n5\nseven\n", 0, {5}},
        {"an empty line", "NB_GLOBAL_DOCS=100\nNB_ORS=1\n\n", 0, {}},
    };
    for (const GlobalCase &c : cases) {
        SCOPED_TRACE(c.name);
        Read read;
        EXPECT_EQ(read(c.reply), c.returned);
        ASSERT_NE(read.result->global_info, nullptr);
        // The document count comes first, so it is set even where the numbers after it are missing
        // or malformed.
        EXPECT_EQ(read.result->global_info->nb_docs, 100);
        std::vector<int32_t> ft;
        // nb_ft counts the numbers really read, not those announced: NB_ORS=2 followed by a lone 5
        // leaves it at 1.
        for (uint32_t i = 0; i < read.result->global_info->nb_ft; i++)
            ft.push_back(get_at_dl_tab(read.result->global_info->ft, i));
        EXPECT_EQ(ft, c.ft);
    }
}

// A reply the writer made, with documents and every alert the reader knows and does not.
void fill_full_reply(Reply &w)
{
    w.make_index({kSiteNews}, {4});
    w.add({"http://a/1", 0.5f, 12, 20240131, "site:news; lang:en", "", "title=One"});
    w.add({"http://a/2", 0.125f, 3, 19991231, "", "one line", "title=Two\nlang=fr"});
    w.add({"http://a/3", 1.0f, 0, 0, "", "ccdline=a\nccdline=b", "title=Three"});
    // Each add() has raised nb_doc by one, so the total is set after them. 40 found against 3
    // returned keeps the two counts distinguishable when read back.
    w.result->nb_doc = 40;
    w.add_blnrtn(kSiteNews, 12);
    w.query->time_sampling = 1;
    // Slots 0 to 25, of which the last holds a 3. It comes back as the single line "201: 3".
    w.result->nb_time_samples = 26;
    set_at_dl_tab(w.result->time_samples, 25, 3);
    w.result->alerts = init_rux_query_alert_result();
    add_rux_query_alert_result(w.result->alerts, "SPELL", "colour");
}

TEST(ReplyReader, WriterRepliesReadBack)
{
    Reply w;
    fill_full_reply(w);
    Read read;
    ASSERT_EQ(read(w.search_text()), 1);
    EXPECT_EQ(read.result->nb_doc, 40u);
    ASSERT_EQ(read.result->nb_doc_returned, 3u);
    for (uint32_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read.url(i), get_url_rux_result(w.result, i));
        // The weight travels as decimal text, so it is compared within a tolerance.
        EXPECT_NEAR(get_wt_rux_result(read.result, i), get_wt_rux_result(w.result, i), 1e-6);
        EXPECT_EQ(get_word_count_rux_result(read.result, i), get_word_count_rux_result(w.result, i));
        EXPECT_EQ(get_date_rux_result(read.result, i), get_date_rux_result(w.result, i));
        EXPECT_STREQ(get_bln_rux_result(read.result, i), get_bln_rux_result(w.result, i));
    }
    EXPECT_STREQ(get_ccd_rux_result(read.result, 1), "one line");
    EXPECT_EQ(read.info(0), "title=One\n");
    EXPECT_EQ(read.info(1), "title=Two\nlang=fr\n");
    // Concordance lines of their own and the alerts the reader does not know go to the
    // information text.
    EXPECT_STREQ(get_ccd_rux_result(read.result, 2), "");
    // The last block stays open until OK, so alert lines after it are added to its information.
    // The BOOLEAN alert is absent because the reader parses it into blnrtn.
    EXPECT_EQ(read.info(2), "ccdline=a\nccdline=b\ntitle=Three\nALERT=TIMESAMPLING\n201: 3\nEND_ALERT\n"
                            "ALERT=SPELL\ncolour\nEND_ALERT\n");
    ASSERT_EQ(read.result->nb_blnrtns, 1u);
    EXPECT_STREQ(get_blnrtn_rux_result(read.result, 0), "site:news");
    EXPECT_EQ(get_blnrtn_count_rux_result(read.result, 0), 12u);

    Reply ping;
    ping.result->ping_version = 7;
    // The test adds the closing OK line itself here; the global reply further down gets none,
    // since its last number ends it.
    ASSERT_EQ(read(ping.search_text() + "OK\n"), 1);
    EXPECT_EQ(read.result->ping_version, 7);
    EXPECT_EQ(read.result->nb_blnrtns, 0u);   // the result was emptied first

    Reply global;
    global.result->global_info = init_rux_global_info_result();
    set_nb_docs_rux_global_info_result(global.result->global_info, 1000);
    set_ft_rux_global_info_result(global.result->global_info, 30, 0);
    ASSERT_EQ(read(global.search_text()), 1);
    EXPECT_EQ(read.result->global_info->nb_docs, 1000);
    ASSERT_EQ(read.result->global_info->nb_ft, 1u);
    EXPECT_EQ(get_at_dl_tab(read.result->global_info->ft, 0), 30);
}

TEST(ReplyReader, ReplyCutAnywhereFailsUntilItsOkLine)
{
    Reply w;
    fill_full_reply(w);
    const std::string full = w.search_text();
    Read read;
    for (size_t cut = 0; cut <= full.size(); cut++) {
        SCOPED_TRACE(cut);
        // Only the last two cuts succeed. For the 12 bytes of "NB_DOC=0\nOK\n" these would be 11,
        // which lacks just the final line end, and 12.
        const int whole = cut + 1 >= full.size() ? 1 : 0;   // "OK" without its line end still ends it
        ASSERT_EQ(read(full.substr(0, cut)), whole);
        EXPECT_EQ(read.result->error, whole == 1 ? 0u : 1u);
        // The same result is reused for every cut, so documents piling up from earlier reads would
        // break this bound.
        EXPECT_LE(read.result->nb_doc_returned, 3u);
    }
}

TEST(ReplyReader, BlockTakesNothingFromTheReplyReadBefore)
{
    Read read;
    // Fills every field of slot 0, so that any field the second reply fails to reset shows up
    // below.
    ASSERT_EQ(read("NB_DOC=1\nurl=old\nrel=0.5\ncnt=9\ndate=20200101\nbln=site:old\nccd=old line\nold=1\nOK\n"), 1);
    ASSERT_EQ(read("NB_DOC=1\nurl=new\nOK\n"), 1);
    ASSERT_EQ(read.result->nb_doc_returned, 1u);
    EXPECT_EQ(read.url(0), "new");
    EXPECT_EQ(get_wt_rux_result(read.result, 0), 0.0f);
    EXPECT_EQ(get_word_count_rux_result(read.result, 0), 0u);
    EXPECT_EQ(get_date_rux_result(read.result, 0), 0u);
    EXPECT_STREQ(get_bln_rux_result(read.result, 0), "");
    EXPECT_STREQ(get_ccd_rux_result(read.result, 0), "");
    EXPECT_EQ(read.info(0), "");
}

TEST(ReplyReader, LongLinesAreReadWhole)
{
    // Both lines are far longer than the 4096 given to the reader's pool, so neither can arrive in
    // one piece of that size.
    const std::string url(3000000, 'u');
    const std::string info = "body=" + std::string(2000000, 'b');
    Read read;
    ASSERT_EQ(read("NB_DOC=1\nurl=" + url + "\n" + info + "\nOK\n"), 1);
    EXPECT_EQ(read.url(0), url);
    EXPECT_EQ(read.info(0), info + "\n");
}

TEST(ReplyReader, PeerThatStopsSendingEndsAtTheTimeOut)
{
    rux_server server{};
    server.timeout = 20000;
    Read read;
    // The peer keeps its end open and no OK comes, so the time-out has to end the read. It counts
    // as a failure, but the total already read stays.
    EXPECT_EQ(read("NB_DOC=2\nurl=a\n", &server, true), 0);
    EXPECT_EQ(read.result->error, 1u);
    EXPECT_EQ(read.result->nb_doc, 2u);
}

TEST(ReplyReader, LinesAreLoggedWhenTheLogLevelAsks)
{
    for (int level : {0, 2}) {
        SCOPED_TRACE(level);
        rux_server server{};
        server.timeout = 1000000;
        server.log_level = level;
        FILE *log = tmpfile();
        ASSERT_NE(log, nullptr);
        rux_engine *engine = init_rux_engine();
        rux_result *result = init_rux_result();
        // Calls read_reply directly because Read has no way to pass a log file.
        EXPECT_EQ(read_reply("NB_DOC=4\nOK\n", result, engine, &server, false, log), 1);
        // The log was written through this same stream, so its position is at the end until it is
        // rewound.
        rewind(log);
        std::string logged;
        for (int c = fgetc(log); c != EOF; c = fgetc(log))
            logged += static_cast<char>(c);
        EXPECT_EQ(logged.find("NB_DOC=4") != std::string::npos, level != 0) << logged;
        fclose(log);
        rm_rux_result(result, 0);
        rm_rux_engine(engine, 0);
    }
}

}  // namespace
