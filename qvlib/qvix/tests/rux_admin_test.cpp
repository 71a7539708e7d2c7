// The administration pages: which page a request line selects, the exact HTML of the menu,
// 404, 403 and statistics pages, the bar widths (in 64 bits), unloading and loading an
// index from its loader, and the bounded reading of a request head.
#include "qvix/serve/rux_admin.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <vector>

#include "qvix/build/qvix_kinds.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_loader.h"
#include "qvix/index/rux_router.h"
#include "qvix/serve/rux_server.h"
#include "qvix/tests/rux_load_fixture.h"
#include "qvltk/qvltk_kinds.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "qvstd/plmr.h"
#include "qvtest/qv_test_support.h"
#include "qvthread/qvlock.h"
#include "qvthread/qvrwlock.h"

namespace {

using qv_test::ScratchDir;

// Request lines are given to the administration code and the returned pages are compared whole
// with HTML built here from shared heads, tails and row helpers. Server wraps a record with its
// locks and statistics ring, which is enough for the menu, error and statistics pages.
// RuxAdminLoad adds a small saved index, a loader and pools, so that unloading and loading change
// real state that the tests then inspect. The last part feeds raw bytes through a socket pair to
// the reader of request heads and checks its result codes.
const std::string kHead =
    "Content-Type: text/html\n\n<html>\n<head>\n\n<title>Corvane Indexer Administration</title>\n\n"
    "<style type=\"text/css\"><!--\nbody { margin: 24pt; font-family: arial, helvetica, sans-serif; font-size: "
    "10pt }--></style>\n\n</head>\n<body>\n\n<h1>Corvane Indexer Administration</h1>\n\n";
const std::string kTail = "\n</body>\n</html>\n";

// The status line must bring its own newline, since kHead starts directly with the next header.
// The statistics page has another head and does not go through here.
std::string page_of(const std::string &status, const std::string &content) { return status + kHead + content + kTail; }

// A server record with just what the pages need: both locks and a ring of ten entries. It starts
// without an index, and tests that need a loader, pools or a router put them into the record
// themselves.
struct Server {
    rux_server *record = init_rux_server();
    Server()
    {
        record->loaded_lock = init_qvnlock();
        record->index_lock = init_qvrwlock();
        // The wrap in the statistics test counts on exactly ten slots.
        record->statistics = init_rux_server_statistics(10);
    }
    ~Server() { rm_rux_server(record, 0); }
    // Builds the page in a buffer of its own and copies it out before freeing that buffer. The
    // call must return 1 for refused and unknown requests too, since they also get a page.
    std::string answer(const std::string &line, int admitted = 1)
    {
        d_string *page = init_d_string(100);
        EXPECT_EQ(answer_rux_admin(page, record, line.c_str(), admitted), 1);
        std::string text = get_buff_d_string(page);
        free_d_string(page);
        return text;
    }
};

TEST(RuxAdmin, RequestLinesSelectTheirPages)
{
    // The path must match as a whole, so "Shutdownx" is not Shutdown, and the method must be GET.
    // The menu answers with and without its last slash.
    const struct {
        const char *line;
        int32_t page;
    } cases[] = {
        {"GET /admin HTTP/1.0", RUX_ADMIN_MENU},
        {"GET /admin/ HTTP/1.1", RUX_ADMIN_MENU},
        {"GET /admin/UnloadIndex HTTP/1.0", RUX_ADMIN_UNLOAD},
        {"GET /admin/LoadIndex HTTP/1.0", RUX_ADMIN_LOAD},
        {"GET /admin/Statistics HTTP/1.0", RUX_ADMIN_STATISTICS},
        {"GET /admin/Shutdown HTTP/1.0", RUX_ADMIN_SHUTDOWN},
        {"GET /admin/Other HTTP/1.0", RUX_ADMIN_NOT_FOUND},
        {"GET /admin/Shutdownx HTTP/1.0", RUX_ADMIN_NOT_FOUND},
        {"POST /admin/Shutdown HTTP/1.0", RUX_ADMIN_NOT_FOUND},
        {"", RUX_ADMIN_NOT_FOUND},
    };
    for (const auto &c : cases)
        EXPECT_EQ(page_of_request_rux_admin(c.line), c.page) << c.line;
}

TEST(RuxAdmin, MenuNotFoundAndForbiddenPagesAreExact)
{
    Server server;
    EXPECT_EQ(server.answer("GET /admin/ HTTP/1.0"),
              page_of("HTTP/1.0 200 OK\n",
                      "<ul>\n\n<li>\n<p><a href=\"/admin/Statistics\">Statistics</a></p>\n</li>\n\n"
                      "<li>\n<p><a href=\"/admin/UnloadIndex\">Unload index</a></p>\n</li>\n\n"
                      "<li>\n<p><a href=\"/admin/LoadIndex\">Load index</a></p>\n</li>\n\n"
                      "<li>\n<p><a href=\"/admin/Shutdown\">Shutdown</a></p>\n</li>\n\n</ul>\n"));
    // An unknown path is answered with the same head and tail as the menu; only the status and
    // content differ.
    EXPECT_EQ(server.answer("GET /admin/Other HTTP/1.0"),
              page_of("HTTP/1.0 404 Not Found\n",
                      "<p><b>Error:</b>  The requested URL was not found on this server.</p>\n"));
    // A peer not admitted is refused whatever it asks, and nothing is done.
    EXPECT_EQ(server.answer("GET /admin/UnloadIndex HTTP/1.0", 0),
              page_of("HTTP/1.0 403 Forbidden\n",
                      "<p><b>Error:</b>  You have attempted to connect from an unauthorized IP address.</p>\n"));
    EXPECT_EQ(server.record->index_loaded, 0);
    EXPECT_EQ(server.answer("GET /admin/Shutdown HTTP/1.0"),
              page_of("HTTP/1.0 200 OK\n", "<p><b>Info:</b>  Shutting down server now.</p>\n"));
}

TEST(RuxAdmin, BarWidthsSpanFiftyPixelsInSixtyFourBits)
{
    // The arguments are the count, the smallest and the largest. The width is 50 times the
    // distance from the smallest, divided by the whole span: for 20 between 10 and 30 that is 50 x
    // 10 / 20 = 25.
    EXPECT_EQ(bar_width_rux_admin(10, 10, 30), 0);
    EXPECT_EQ(bar_width_rux_admin(30, 10, 30), 50);
    EXPECT_EQ(bar_width_rux_admin(20, 10, 30), 25);
    EXPECT_EQ(bar_width_rux_admin(7, 7, 7), 0);   // one entry: min and max equal
    // 50 x 60 million is past 32 bits.
    EXPECT_EQ(bar_width_rux_admin(60000000, 0, 60000000), 50);
    // Here the span alone, 4,000,000,000, no longer fits in a signed 32-bit int, so the
    // subtraction must be widened as well as the product.
    EXPECT_EQ(bar_width_rux_admin(2000000000, -2000000000, 2000000000), 50);
}

// Uses local time, as the page does, so the expected text follows the time zone of the machine
// that runs the test.
std::string stamp(time_t when)
{
    tm local{};
    localtime_r(&when, &local);
    char text[64];
    strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &local);
    return text;
}

// The expected row of one request. The request must be passed already escaped for HTML, and the
// width is the bar's padding in pixels.
std::string row(time_t when, const std::string &request, int count, int width)
{
    return "<tr>\n<td>" + stamp(when) + "</td>\n<td>" + request + "</td>\n<td>" + std::to_string(count) +
           "</td>\n<td class=\"Graph\"><span style=\"padding-right: " + std::to_string(width) +
           "px\">.</span></td>\n</tr>\n\n";
}

// This page has a head of its own, with a Refresh header that makes a browser load it again every
// five seconds, and with the table styles.
const std::string kStatisticsHead =
    "HTTP/1.0 200 OK\nContent-Type: text/html\nRefresh: 5; URL=/admin/Statistics\n\n<html>\n<head>\n\n"
    "<title>Corvane Indexer Administration:  Statistics</title>\n\n<style type=\"text/css\"><!--\n"
    "body { margin: 24pt; font-family: arial, helvetica, sans-serif; font-size: 10pt }\n"
    "table { border-collapse: collapse }\n"
    "td, th { font-size: 8pt; border-style: solid; border-color: #999999; border-width: 1px; padding: 2px }\n"
    "td.Graph { width: 55px }\n"
    "td.Graph span { background-color: #48ad72; color: #48ad72 }\n"
    "div.GroupedLines { margin-bottom: 10pt }\n"
    "div.GroupedLines p { margin: 0 }\n"
    "--></style>\n\n</head>\n<body>\n\n<h1>Corvane Indexer Administration:  Statistics</h1>\n\n";
const std::string kTableHead = "<h2>Recent Queries</h2>\n\n<table>\n\n<tr>\n<th>Time</th><th>Query</th>"
                               "<th colspan=\"2\">Number of<br>matches</th></tr>\n\n";

// The average is shown as a whole number.
std::string average(int n) { return "<div class=\"GroupedLines\">\n<p>Average number of matches:  " + std::to_string(n) + "</p>\n</div>\n\n"; }

TEST(RuxAdmin, StatisticsPagesAreExact)
{
    Server server;
    rux_server_statistics *ring = server.record->statistics;
    // Without entries the page shows an average of 0 and no table at all.
    EXPECT_EQ(server.answer("GET /admin/Statistics HTTP/1.0"), kStatisticsHead + average(0) + "</body>\n</html>\n");

    // One entry: its bar has width 0. Credentials stay redacted, markup is escaped.
    ASSERT_EQ(add_entry_rux_server_statistics(ring, "FSEARCH SESSION_KEY=\"secret\" QUERY=\"a<b\"", 7), 1);
    // A fixed time replaces the entry's own, so the expected row does not depend on when the test
    // runs.
    ring->times[0] = 1600000000;
    const std::string one = server.answer("GET /admin/Statistics HTTP/1.0");
    EXPECT_EQ(one.find("secret"), std::string::npos);
    EXPECT_EQ(one, kStatisticsHead + average(7) + kTableHead +
                       row(1600000000, "FSEARCH SESSION_KEY=&quot;*&quot; QUERY=&quot;a&lt;b&quot;", 7, 0) +
                       "</table>\n\n</body>\n</html>\n");

    // Counts 10 and 30 after a wrap: oldest first, bars 0 and 50.
    for (int i = 0; i < 9; i++)
        ASSERT_EQ(add_entry_rux_server_statistics(ring, "x", 10), 1);
    // The nine entries above filled slots 1 to 9, so this one replaces the first request. Its
    // count of 7 is gone, and the smallest count is now 10.
    ASSERT_EQ(add_entry_rux_server_statistics(ring, "y", 30), 1);   // slot 0 again
    // Slot 0 holds the newest entry but gets the earliest time, so the expected order can only
    // come from the ring position, not from the times.
    for (int i = 0; i < 10; i++)
        ring->times[i] = 1600000000 + i;
    std::string rows;
    for (int k = 0; k < 10; k++) {
        // Starts one past the newest slot and wraps: k = 0 gives slot 1, the oldest, and k = 9
        // gives slot 0, the newest.
        const int slot = (1 + k) % 10;
        rows += slot == 0 ? row(1600000000, "y", 30, 50) : row(1600000000 + slot, "x", 10, 0);
    }
    // The average is (9 x 10 + 30) / 10 = 12.
    EXPECT_EQ(server.answer("GET /admin/Statistics HTTP/1.0"),
              kStatisticsHead + average(12) + kTableHead + rows + "</table>\n\n</body>\n</html>\n");
}

TEST(RuxAdmin, LargeCountsDrawFullBars)
{
    Server server;
    // The span is 50,000,000, and 50 times that is 2,500,000,000, past a signed 32-bit int. The
    // larger count must get 50 pixels and the smaller 0.
    ASSERT_EQ(add_entry_rux_server_statistics(server.record->statistics, "a", 50000000), 1);
    ASSERT_EQ(add_entry_rux_server_statistics(server.record->statistics, "b", 100000000), 1);
    const std::string page = server.answer("GET /admin/Statistics HTTP/1.0");
    EXPECT_NE(page.find("<td>100000000</td>\n<td class=\"Graph\"><span style=\"padding-right: 50px"), std::string::npos);
    EXPECT_NE(page.find("<td>50000000</td>\n<td class=\"Graph\"><span style=\"padding-right: 0px"), std::string::npos);
}

// Starts each test with a three-document index saved to disk and already loaded. The record
// borrows the loader and the pools, which the fixture frees itself.
class RuxAdminLoad : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(register_qvltk_kinds(), 1);
        ASSERT_EQ(register_qvix_kinds(), 1);
        prefix = dir.path() + "/i";
        ASSERT_TRUE(rux_load_fixture::save_small_index(prefix, {"u0", "u1", "u2"}, {20200101, 20200101, 20200101},
                                                       {"w"}));
        loader = init_rux_loader();
        ASSERT_EQ(set_prefix_rux_loader(loader, prefix.c_str()), 1);
        server.record->loader = loader;
        server.record->record_pool = init_plmr(100);
        server.record->alph_pool = init_plmr(100);
        // The index is loaded directly rather than through a request, so index_loaded has to be
        // set by hand to agree with it.
        server.record->index = load_from_loader_rux(loader, server.record->record_pool, server.record->alph_pool);
        ASSERT_NE(server.record->index, nullptr);
        server.record->index_loaded = 1;
    }
    // Goes from user to used: the router may share the index's tables, and the index was loaded
    // with the two pools, so the pools are freed last. The record itself goes later, when the
    // server member is destroyed.
    void TearDown() override
    {
        rm_rux_router(server.record->router, 0);
        rm_rux(server.record->index, 0);
        rm_rux_loader(loader, 0);
        free_plmr(server.record->record_pool);
        free_plmr(server.record->alph_pool);
    }
    // Load and unload pages carry status 200 even when their text reports an error.
    static std::string content(const std::string &text) { return page_of("HTTP/1.0 200 OK\n", text); }
    ScratchDir dir;
    std::string prefix;
    rux_loader *loader = nullptr;
    Server server;
};

// A plain counter at namespace scope, which the test using it must reset first. The hook counts
// only calls that bring an index, and its 1 lets the operation go on.
int hooked = 0;
int count_hook(void *, rux *index)
{
    hooked += index != nullptr ? 1 : 0;
    return 1;
}
// Returning 0 refuses the index.
int refuse_hook(void *, rux *) { return 0; }

TEST_F(RuxAdminLoad, UnloadTwiceThenLoadTwice)
{
    hooked = 0;
    server.record->before_unload = count_hook;
    server.record->after_load = count_hook;
    EXPECT_EQ(server.answer("GET /admin/UnloadIndex HTTP/1.0"), content("<p><b>Info:</b>  Unloaded index.</p>\n"));
    EXPECT_EQ(server.record->index, nullptr);
    EXPECT_EQ(server.record->index_loaded, 0);
    EXPECT_EQ(server.answer("GET /admin/UnloadIndex HTTP/1.0"),
              content("<p><b>Error:</b>  Could not unload index.  It is already unloaded.</p>\n"));
    EXPECT_EQ(server.answer("GET /admin/LoadIndex HTTP/1.0"), content("<p><b>Info:</b>  Loaded index.</p>\n"));
    ASSERT_NE(server.record->index, nullptr);
    // The three documents saved in SetUp are back, so the index was really read from its files.
    EXPECT_EQ(server.record->index->docs->nb_vdocs, 3u);
    EXPECT_EQ(server.record->index_loaded, 1);
    // If after_load ran again for the index already held, the count checked below would reach 3.
    EXPECT_EQ(server.answer("GET /admin/LoadIndex HTTP/1.0"),
              content("<p><b>Error:</b>  Could not load index.  It is already loaded.</p>\n"));
    EXPECT_EQ(hooked, 2);   // once off the old index, once on the new one
}

TEST_F(RuxAdminLoad, AFailedLoadLeavesTheServerWithoutIndex)
{
    ASSERT_EQ(server.answer("GET /admin/UnloadIndex HTTP/1.0"), content("<p><b>Info:</b>  Unloaded index.</p>\n"));
    // The files are gone: the load fails and the server keeps running unloaded.
    std::remove((prefix + ".idx").c_str());
    EXPECT_EQ(server.answer("GET /admin/LoadIndex HTTP/1.0"), content("<p><b>Error:</b>  Could not load index.</p>\n"));
    // After a failure the pointer and the flag must agree, since index_loaded and index are
    // separate fields.
    EXPECT_EQ(server.record->index, nullptr);
    EXPECT_EQ(server.record->index_loaded, 0);
}

TEST_F(RuxAdminLoad, AnIndexTheProgramRefusesIsNotLoaded)
{
    ASSERT_EQ(server.answer("GET /admin/UnloadIndex HTTP/1.0"), content("<p><b>Info:</b>  Unloaded index.</p>\n"));
    // The hook is set only after the unload. The files are intact this time, so it is the hook's 0
    // alone that turns the load into a failure, with the same page and the same unloaded state as
    // when a file is missing.
    server.record->after_load = refuse_hook;
    EXPECT_EQ(server.answer("GET /admin/LoadIndex HTTP/1.0"), content("<p><b>Error:</b>  Could not load index.</p>\n"));
    EXPECT_EQ(server.record->index, nullptr);
    EXPECT_EQ(server.record->index_loaded, 0);
}

TEST_F(RuxAdminLoad, ARouterMadeFromTheIndexGoesAndComesWithIt)
{
    // The router shares the index's word table: kept across an unload it would name freed
    // memory, kept across a load the old table.
    server.record->router = get_router_rux(server.record->index);
    // This flag marks the router as derived from the index, so that the server drops and remakes
    // it. The next test leaves it unset for a router of the caller's own.
    server.record->router_from_index = 1;
    ASSERT_NE(server.record->router, nullptr);
    ASSERT_EQ(server.answer("GET /admin/UnloadIndex HTTP/1.0"), content("<p><b>Info:</b>  Unloaded index.</p>\n"));
    EXPECT_EQ(server.record->router, nullptr);
    ASSERT_EQ(server.answer("GET /admin/LoadIndex HTTP/1.0"), content("<p><b>Info:</b>  Loaded index.</p>\n"));
    ASSERT_NE(server.record->router, nullptr);
    // Pointers are compared, not contents: the new router must use the tables of the index just
    // loaded.
    EXPECT_EQ(server.record->router->alph, server.record->index->alph);
    EXPECT_EQ(server.record->router->fields, server.record->index->fields);
}

TEST_F(RuxAdminLoad, ACallersOwnRouterIsLeftAlone)
{
    rux_router *own = init_rux_router();
    // The record now holds the only use of this router, and TearDown removes it through the
    // record.
    server.record->router = own;
    ASSERT_EQ(server.answer("GET /admin/UnloadIndex HTTP/1.0"), content("<p><b>Info:</b>  Unloaded index.</p>\n"));
    ASSERT_EQ(server.answer("GET /admin/LoadIndex HTTP/1.0"), content("<p><b>Info:</b>  Loaded index.</p>\n"));
    // Neither the unload nor the load may replace or clear it.
    EXPECT_EQ(server.record->router, own);
}

TEST_F(RuxAdminLoad, AWriteLockNotHadInTimeDoesNothing)
{
    // Bounds the wait for the write lock. This same thread holds the read lock during the request,
    // so an unbounded wait could never end.
    server.record->admin_lock_timeout = 1;
    lock_reader_qvrwlock(server.record->index_lock);   // a worker writing its reply
    EXPECT_EQ(server.answer("GET /admin/UnloadIndex HTTP/1.0"), content("<p><b>Error:</b>  Could not unload index.</p>\n"));
    // A request that times out must leave the index in place and the flag as it was.
    EXPECT_EQ(server.record->index_loaded, 1);
    EXPECT_NE(server.record->index, nullptr);
    unlock_reader_qvrwlock(server.record->index_lock);
    ASSERT_EQ(server.answer("GET /admin/UnloadIndex HTTP/1.0"), content("<p><b>Info:</b>  Unloaded index.</p>\n"));
    // Now the load is held up in the same way. It must leave the server unloaded and able to load
    // once the reader is gone.
    lock_reader_qvrwlock(server.record->index_lock);
    EXPECT_EQ(server.answer("GET /admin/LoadIndex HTTP/1.0"), content("<p><b>Error:</b>  Could not load index.</p>\n"));
    EXPECT_EQ(server.record->index_loaded, 0);
    unlock_reader_qvrwlock(server.record->index_lock);
    EXPECT_EQ(server.answer("GET /admin/LoadIndex HTTP/1.0"), content("<p><b>Info:</b>  Loaded index.</p>\n"));
}

TEST_F(RuxAdminLoad, AReadWordTableIsReadAgain)
{
    // As -alph sets it: the loader's shared table, read from its path (here the index's own).
    loader->serialized_alph = 0;
    ASSERT_EQ(strcpy_d_string(loader->alph_path, (prefix + ".alph").c_str()), 1);
    // The load in SetUp already left a table in the loader, so the null check after the unload
    // shows a real change.
    ASSERT_NE(loader->alph, nullptr);
    ASSERT_EQ(server.answer("GET /admin/UnloadIndex HTTP/1.0"), content("<p><b>Info:</b>  Unloaded index.</p>\n"));
    // The unload must drop the loader's table as well as the index, or the next load would reuse
    // it without reading the file.
    EXPECT_EQ(loader->alph, nullptr);
    ASSERT_EQ(server.answer("GET /admin/LoadIndex HTTP/1.0"), content("<p><b>Info:</b>  Loaded index.</p>\n"));
    EXPECT_NE(loader->alph, nullptr);
    // A table that cannot be read fails the load, though the index's own is there.
    ASSERT_EQ(server.answer("GET /admin/UnloadIndex HTTP/1.0"), content("<p><b>Info:</b>  Unloaded index.</p>\n"));
    ASSERT_EQ(strcpy_d_string(loader->alph_path, (prefix + ".missing").c_str()), 1);
    EXPECT_EQ(server.answer("GET /admin/LoadIndex HTTP/1.0"), content("<p><b>Error:</b>  Could not load index.</p>\n"));
    EXPECT_EQ(server.record->index_loaded, 0);
    // The failed read leaves no table behind in the loader.
    EXPECT_EQ(loader->alph, nullptr);
}

// A request head over a socket pair: the writer end is ours.
struct Pair {
    int fds[2] = {-1, -1};
    Pair()
    {
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        // The reading end does not block, so a read with no data returns at once and the reader
        // can keep to its time budget.
        skt_set_nonblocking(fds[0], 1);
    }
    ~Pair()
    {
        close(fds[0]);
        // end() may already have closed this descriptor. Closing it twice could hit one that has
        // since been given to something else.
        if (fds[1] >= 0)
            close(fds[1]);
    }
    // Nobody reads while this writes, so the text must fit in the socket's buffer, and it must go
    // out in a single write.
    void send(const std::string &text) { EXPECT_EQ(write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size())); }
    // Closing the writing end lets the reader see the end of the data once it has taken what was
    // sent.
    void end()
    {
        close(fds[1]);
        fds[1] = -1;
    }
};

TEST(RuxAdmin, RequestHeadsAreReadWithinBounds)
{
    // One line buffer serves all the cases below. The reader returns 1 for a request line, 0 when
    // no request came in time or at all, and -1 when a bound is passed.
    d_string *line = init_d_string(10);
    {
        Pair p;
        p.send("GET /admin/ HTTP/1.0\r\nHost: x\r\nAccept: */*\r\n\r\nleft");
        EXPECT_EQ(read_request_rux_admin(line, p.fds[0], 1000000), 1);
        // Only the request line is kept, without its "\r\n". The other headers are read and
        // dropped.
        EXPECT_STREQ(get_buff_d_string(line), "GET /admin/ HTTP/1.0");
        char rest[8] = {};
        // Up to 7 bytes are asked for and exactly the 4 of "left" must come, so the reader stopped
        // right behind the blank line.
        EXPECT_EQ(read(p.fds[0], rest, sizeof rest - 1), 4);   // nothing past the head taken
    }
    {
        Pair p;   // the end of the data ends the line
        p.send("GET /admin HTTP/1.0");
        p.end();
        EXPECT_EQ(read_request_rux_admin(line, p.fds[0], 1000000), 1);
        EXPECT_STREQ(get_buff_d_string(line), "GET /admin HTTP/1.0");
    }
    {
        Pair p;   // a peer that closes at once asked nothing
        p.end();
        EXPECT_EQ(read_request_rux_admin(line, p.fds[0], 1000000), 0);
    }
    {
        Pair p;   // an idle peer is given up on when the budget runs out
        p.send("GET /admin/Shutdown HTTP/1.0\n");
        // The request line is complete, but the blank line that ends the head never comes. Such a
        // request must not be reported as read, even though its line names a page.
        EXPECT_EQ(read_request_rux_admin(line, p.fds[0], 1000), 0);
    }
    {
        Pair p;   // an over-long request line
        // The path alone has RUX_ADMIN_MAX_LINE letters, so the method and version push the line
        // past the limit.
        p.send("GET /" + std::string(RUX_ADMIN_MAX_LINE, 'a') + " HTTP/1.0\n\n");
        EXPECT_EQ(read_request_rux_admin(line, p.fds[0], 1000000), -1);
    }
    {
        Pair p;   // endless short headers
        p.send("GET /admin HTTP/1.0\n");
        const std::string header = "X: " + std::string(1000, 'b') + "\n";
        // Each header is 1004 bytes, and sending goes on until their sum is above
        // RUX_ADMIN_MAX_HEAD. No blank line follows, so only the bound on the whole head can stop
        // the reader with -1.
        for (uint32_t sent = 0; sent <= RUX_ADMIN_MAX_HEAD; sent += static_cast<uint32_t>(header.size()))
            p.send(header);
        EXPECT_EQ(read_request_rux_admin(line, p.fds[0], 1000000), -1);
    }
    free_d_string(line);
}

}  // namespace
