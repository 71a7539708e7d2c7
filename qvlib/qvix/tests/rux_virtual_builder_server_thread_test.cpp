// The virtual builder server on loopback in front of scripted back ends: threads that read
// each forwarded command with the parser, record it and answer "OK", or "FULL" for the
// segment paths a test marks full. Placement by every policy, broadcasts, the .vid lines
// written, the full-segment cache, failures of back ends, of the .vid and of peers.
#include "qvix/bserver/rux_virtual_builder_server.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qvix/build/rux_builder_server_command.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/pup_exception.h"
#include "qvtest/qv_test_support.h"
#include "zade/at_val.h"

namespace {

constexpr uint32_t kOneSecond = 1000000;   // only a hang reaches it

std::string file_bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What a back end received: kind, prefix (the segment path) and the URLs.
struct Received {
    int32_t kind;
    std::string path;
    std::vector<std::string> urls;
};

// A back-end builder server that answers by script until destroyed.
class ScriptedBackend {
  public:
    ScriptedBackend()
    {
        listener_ = skt_listen("127.0.0.1", 0);
        EXPECT_GE(listener_, 0);
        port_ = skt_local_port(listener_);
        thread_ = std::thread([this] { serve(); });
    }
    ~ScriptedBackend()
    {
        skt_shutdown(listener_, SHUT_RDWR);
        thread_.join();
        skt_close(listener_);
    }
    ScriptedBackend(const ScriptedBackend &) = delete;
    ScriptedBackend &operator=(const ScriptedBackend &) = delete;

    int port() const { return port_; }
    void set_full(const std::string &path, bool full)
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (full)
            full_.insert(path);
        else
            full_.erase(path);
    }
    std::vector<Received> received()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return received_;
    }
    // "kind:path" of every command, in order, e.g. "1:seg/news/index".
    std::vector<std::string> log()
    {
        std::vector<std::string> out;
        for (const Received &r : received())
            out.push_back(std::to_string(r.kind) + ":" + r.path);
        return out;
    }
    void forget()
    {
        std::lock_guard<std::mutex> hold(lock_);
        received_.clear();
    }

  private:
    void serve()
    {
        rux_builder_server_command *c = init_rux_builder_server_command();
        for (;;) {
            const int client = skt_accept_with_timeout(listener_, 10 * kOneSecond);
            if (client < 0)
                break;
            const char *word = RUX_BS_REPLY_PROTOCOL_ERROR;
            if (read_rux_builder_server_command(c, client, 10 * kOneSecond, nullptr, nullptr)) {
                Received r{c->kind, get_buff_d_string(c->index_prefix), {}};
                for (uint32_t i = 0; i < c->nb_docs; i++)
                    r.urls.push_back(get_at_d_strings(nullptr, c->urls, i));
                std::lock_guard<std::mutex> hold(lock_);
                word = c->kind == RUX_BSC_ADD_DOCS && full_.count(r.path) != 0 ? RUX_BS_REPLY_FULL : RUX_BS_REPLY_OK;
                received_.push_back(r);
            }
            skt_write(client, word);
            skt_close(client);
        }
        free_rux_builder_server_command(c);
    }

    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::mutex lock_;
    std::set<std::string> full_;
    std::vector<Received> received_;
};

// Errors raised on the server's threads, kept under a lock.
class ThreadErrors {
  public:
    ThreadErrors() : previous_(get_pcatch())
    {
        std::lock_guard<std::mutex> hold(lock());
        texts().clear();
        set_pcatch([](uint32_t, const char *text) {
            std::lock_guard<std::mutex> hold(lock());
            texts().push_back(text);
        });
    }
    ~ThreadErrors() { set_pcatch(previous_); }
    ThreadErrors(const ThreadErrors &) = delete;
    ThreadErrors &operator=(const ThreadErrors &) = delete;
    bool any_contains(const std::string &part)
    {
        std::lock_guard<std::mutex> hold(lock());
        for (const std::string &t : texts())
            if (t.find(part) != std::string::npos)
                return true;
        return false;
    }

  private:
    static std::mutex &lock()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string> &texts()
    {
        static std::vector<std::string> t;
        return t;
    }
    qv_error_handler previous_;
};

// The virtual builder server on an ephemeral loopback port, with its index root in a
// scratch directory and -vid_prefix "vbs": the index "vbs/news" has the suffix "/news".
class VirtualServer : public testing::Test {
  protected:
    VirtualServer() : options_(init_at_val()), client_(init_rux_builder_server_client())
    {
        skt_init();
        set("-tbs_port", "0");
        set("-index_root", dir_.path().c_str());
        set("-vid_prefix", "vbs");
        set("-log_level", "0");
        set("-timeout", "20000000");   // only a stalled peer reaches it
        set("-thread", "2");
        set_reply_timeout_rux_builder_server_client(client_, 10 * kOneSecond);
    }
    ~VirtualServer() override
    {
        stop();
        free_rux_builder_server_client(client_);
        rm_at_val(options_, 0);
    }

    void set(const char *name, const char *value) { set_info_at_val(options_, name, value); }
    // Back end i: host 127.0.0.1, builder port, query port 9100+i, path prefix, max segments.
    void backend(int i, int port, const char *prefix, int max_segments)
    {
        set("-bes_max_servers", std::to_string(i).c_str());
        const std::string b = "-bes_" + std::to_string(i) + "_";
        set((b + "host").c_str(), "127.0.0.1");
        set((b + "bs_port").c_str(), std::to_string(port).c_str());
        set((b + "qs_port").c_str(), std::to_string(9100 + i).c_str());
        set((b + "prefix").c_str(), prefix);
        set((b + "max_segments").c_str(), std::to_string(max_segments).c_str());
    }
    bool start()
    {
        server_ = start_rux_virtual_builder_server(options_, 1, 10 * kOneSecond, 10);
        if (server_ == nullptr)
            return false;
        add_server_rux_builder_server_client(client_, "127.0.0.1", server_->port);
        serving_ = std::thread([this] { serve_rux_virtual_builder_server(server_); });
        return true;
    }
    void stop()
    {
        if (server_ == nullptr)
            return;
        stop_serving_rux_virtual_builder_server(server_);
        serving_.join();
        end_rux_virtual_builder_server(server_);
        server_ = nullptr;
    }

    int add(const char *prefix, const char *url = "http://a/1")
    {
        const char *urls[] = {url};
        const char *types[] = {"txt"};
        const char *contents[] = {"some text"};
        return add_docs_rux_builder_server_client(client_, prefix, urls, types, contents, 1);
    }
    std::string vid(const char *name = "vbs/news") { return file_bytes(dir_.at(name) + ".vid"); }
    static std::string line(int port, int query_port, const std::string &path)
    {
        return "segment,127.0.0.1," + std::to_string(port) + "," + std::to_string(query_port) + "," + path + ",\n";
    }

    qv_test::ScratchDir dir_;
    at_val *options_;
    rux_builder_server_client *client_;
    rux_virtual_builder_server *server_ = nullptr;
    std::thread serving_;
};

TEST(VirtualBuilderServerPolicy, NamesAndDigitsSelectPolicies)
{
    struct Case {
        const char *text;
        int32_t policy;
    };
    const Case cases[] = {
        {"4", 4}, {"POLICY_IS_SERVER_ROUND_ROBIN", 4}, {"0", 0}, {"3", 3}, {"POLICY_IS_SEGMENT_ROUND_ROBIN_EXISTING", 1},
        {"7", 0}, {"x", 0}, {"POLICY_IS_NOTHING", 0}, {"policy_is_server_fill", 0}, {"44", 0}, {"", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(rux_policy_from_string(c.text), c.policy);
    }
    EXPECT_EQ(rux_policy_from_string(nullptr), 0);
    EXPECT_STREQ(rux_policy_str[RUX_POLICY_IS_SEGMENT_ROUND_ROBIN_CREATE], "POLICY_IS_SEGMENT_ROUND_ROBIN_CREATE");
}

// Segment policy 0, one back end of two segments: segment 0, then segment 1 once 0 is full,
// then "FULL"; the full marks are skipped until UNION clears them.
TEST_F(VirtualServer, FillsSegmentsInOrderThenAnswersFull)
{
    ScriptedBackend b;
    backend(0, b.port(), "seg", 2);
    ASSERT_TRUE(start());

    EXPECT_EQ(add("vbs/news"), 0);
    EXPECT_EQ(vid(), "# .vid 1.0\n" + line(b.port(), 9100, "seg/news/index"));
    b.set_full("seg/news/index", true);
    EXPECT_EQ(add("vbs/news"), 0);
    EXPECT_EQ(vid(), "# .vid 1.0\n" + line(b.port(), 9100, "seg/news/index") + line(b.port(), 9100, "seg/news_1/index"));
    b.set_full("seg/news_1/index", true);
    EXPECT_EQ(add("vbs/news"), -2);
    // The segment known full is not asked again.
    EXPECT_EQ(b.log(), (std::vector<std::string>{"1:seg/news/index", "1:seg/news/index", "1:seg/news_1/index",
                                                 "1:seg/news_1/index"}));

    b.forget();
    b.set_full("seg/news/index", false);
    EXPECT_EQ(union_rux_builder_server_client(client_, "vbs/news"), 0);
    EXPECT_EQ(add("vbs/news"), 0);
    EXPECT_EQ(b.log(), (std::vector<std::string>{"5:seg/news/index", "5:seg/news_1/index", "1:seg/news/index"}));
}

// Server policies over two back ends, a new segment per addition: the order in which the
// (back end, segment number) pairs are made, then the segment at position M once all exist.
TEST_F(VirtualServer, ServerPoliciesOrderTheNewSegments)
{
    struct Case {
        const char *policy;
        int max_segments;
        std::vector<std::string> made;   // back end and path of each new segment, in order
    };
    const std::vector<Case> cases = {
        {"POLICY_IS_SERVER_FILL", 1, {"0:a/news/index", "1:b/news/index"}},
        {"4", 1, {"0:a/news/index", "1:b/news/index"}},
        {"3", 2, {"0:a/news/index", "0:a/news_1/index", "1:b/news/index", "1:b/news_1/index"}},
        {"POLICY_IS_SERVER_ROUND_ROBIN", 2, {"0:a/news/index", "1:b/news/index", "0:a/news_1/index", "1:b/news_1/index"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.policy) + " max " + std::to_string(c.max_segments));
        qv_test::ScratchDir root;
        ScriptedBackend b0;
        ScriptedBackend b1;
        set("-index_root", root.path().c_str());
        set("-segment_policy", "2");
        set("-server_policy", c.policy);
        backend(0, b0.port(), "a", c.max_segments);
        backend(1, b1.port(), "b", c.max_segments);
        ASSERT_TRUE(start());
        std::string want = "# .vid 1.0\n";
        for (size_t i = 0; i < c.made.size(); i++) {
            EXPECT_EQ(add("vbs/news"), 0);
            const int which = c.made[i][0] - '0';
            const std::string path = c.made[i].substr(2);
            want += line(which == 0 ? b0.port() : b1.port(), 9100 + which, path);
            const std::vector<std::string> got = which == 0 ? b0.log() : b1.log();
            ASSERT_FALSE(got.empty());
            EXPECT_EQ(got.back(), "1:" + path);
        }
        EXPECT_EQ(file_bytes(root.at("vbs/news.vid")), want);
        // Every pair exists: the addition goes to the segment at position M.
        b0.forget();
        b1.forget();
        EXPECT_EQ(add("vbs/news"), 0);
        const std::vector<std::string> &made = c.made;
        const std::string at_m = made[static_cast<size_t>(c.max_segments)];
        EXPECT_EQ((at_m[0] == '0' ? b0 : b1).log(), std::vector<std::string>{"1:" + at_m.substr(2)});
        EXPECT_EQ(file_bytes(root.at("vbs/news.vid")), want);
        stop();
    }
}

// Placements racing on a new index make its first segment once.
TEST_F(VirtualServer, ConcurrentPlacementsMakeOneSegment)
{
    ScriptedBackend b;
    backend(0, b.port(), "seg", 1);
    set("-thread", "4");
    ASSERT_TRUE(start());
    std::vector<std::thread> clients;
    std::vector<int> replies(12, 1);
    for (int t = 0; t < 4; t++)
        clients.emplace_back([&, t] {
            rux_builder_server_client *c = init_rux_builder_server_client();
            add_server_rux_builder_server_client(c, "127.0.0.1", server_->port);
            set_reply_timeout_rux_builder_server_client(c, 10 * kOneSecond);
            const char *urls[] = {"http://a/1"};
            const char *types[] = {"txt"};
            const char *contents[] = {"text"};
            for (int i = 0; i < 3; i++)
                replies[static_cast<size_t>(t * 3 + i)] =
                    add_docs_rux_builder_server_client(c, "vbs/news", urls, types, contents, 1);
            free_rux_builder_server_client(c);
        });
    for (std::thread &t : clients)
        t.join();
    EXPECT_EQ(replies, std::vector<int>(12, 0));
    EXPECT_EQ(vid(), "# .vid 1.0\n" + line(b.port(), 9100, "seg/news/index"));
    EXPECT_EQ(b.log(), std::vector<std::string>(12, "1:seg/news/index"));
}

// Segment policy 1 over three segments: positions 1, 2, 0, 1, 2, 0.
TEST_F(VirtualServer, RoundRobinRotatesOverExistingSegments)
{
    ScriptedBackend b;
    set("-segment_policy", "1");
    backend(0, b.port(), "seg", 1);
    std::string text = "# .vid 1.0\n";
    for (const char *path : {"p0/index", "p1/index", "p2/index"})
        text += line(b.port(), 9100, path);
    mkdir(dir_.at("vbs").c_str(), 0700);
    dir_.write("vbs/news.vid", text);
    ASSERT_TRUE(start());
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(add("vbs/news"), 0);
    EXPECT_EQ(b.log(), (std::vector<std::string>{"1:p1/index", "1:p2/index", "1:p0/index", "1:p1/index",
                                                 "1:p2/index", "1:p0/index"}));
    EXPECT_EQ(vid(), text);   // nothing made
}

// UPDATE_DOCS: a DEL_DOCS of its URLs on every segment, then an ADD_DOCS on one; the reply is
// the addition's.
TEST_F(VirtualServer, UpdateDeletesEverywhereAndAddsOnce)
{
    ScriptedBackend b;
    backend(0, b.port(), "seg", 2);
    const std::string s0 = "seg/news/index";
    const std::string s1 = "seg/news_1/index";
    const std::string text = "# .vid 1.0\n" + line(b.port(), 9100, s0) + line(b.port(), 9100, s1);
    mkdir(dir_.at("vbs").c_str(), 0700);
    dir_.write("vbs/news.vid", text);
    ASSERT_TRUE(start());
    b.set_full(s0, true);
    const char *urls[] = {"http://a/1", "http://a/2"};
    const char *types[] = {"txt", "txt"};
    const char *contents[] = {"one", "two"};
    EXPECT_EQ(update_docs_rux_builder_server_client(client_, "vbs/news", urls, types, contents, 2), 0);
    const std::vector<Received> got = b.received();
    ASSERT_EQ(got.size(), 4u);
    const std::vector<std::string> both = {"http://a/1", "http://a/2"};
    EXPECT_EQ(got[0].kind, RUX_BSC_DEL_DOCS);
    EXPECT_EQ(got[0].path, s0);
    EXPECT_EQ(got[0].urls, both);
    EXPECT_EQ(got[1].kind, RUX_BSC_DEL_DOCS);
    EXPECT_EQ(got[1].path, s1);
    EXPECT_EQ(got[2].kind, RUX_BSC_ADD_DOCS);   // s0 is full: the addition goes on to s1
    EXPECT_EQ(got[3].kind, RUX_BSC_ADD_DOCS);
    EXPECT_EQ(got[3].path, s1);
    EXPECT_EQ(got[3].urls, both);

    // Every segment full and none can be made: the addition's "FULL".
    b.set_full(s1, true);
    EXPECT_EQ(update_docs_rux_builder_server_client(client_, "vbs/news", urls, types, contents, 2), -2);
    EXPECT_EQ(vid(), text);
}

// Broadcasts reach every segment; DEL_INDEX forgets the segments' full marks and the file
// stays.
TEST_F(VirtualServer, BroadcastsReachEverySegment)
{
    ScriptedBackend b0;
    ScriptedBackend b1;
    const std::string text = "# .vid 1.0\n" + line(b0.port(), 9100, "s0/index") + line(b1.port(), 9101, "s1/index");
    mkdir(dir_.at("vbs").c_str(), 0700);
    dir_.write("vbs/news.vid", text);
    ASSERT_TRUE(start());
    const char *urls[] = {"http://a/1"};
    EXPECT_EQ(del_docs_rux_builder_server_client(client_, "vbs/news", urls, 1), 0);
    EXPECT_EQ(del_docs_by_query_rux_builder_server_client(client_, "vbs/news", "word"), 0);
    EXPECT_EQ(del_index_rux_builder_server_client(client_, "vbs/news"), 0);
    EXPECT_EQ(b0.log(), (std::vector<std::string>{"2:s0/index", "3:s0/index", "6:s0/index"}));
    EXPECT_EQ(b1.log(), (std::vector<std::string>{"2:s1/index", "3:s1/index", "6:s1/index"}));
    EXPECT_EQ(b1.received()[0].urls, std::vector<std::string>{"http://a/1"});
    EXPECT_EQ(vid(), text);
    // An index without segments: nothing to do.
    EXPECT_EQ(union_rux_builder_server_client(client_, "vbs/other"), 0);
}

// A back end that is down: "ERROR" and the log line with its host, port and path.
TEST_F(VirtualServer, BackendDownAnswersErrorAndLogs)
{
    const int closed = skt_listen("127.0.0.1", 0);
    const int port = skt_local_port(closed);
    skt_close(closed);
    backend(0, port, "seg", 1);
    set("-log_level", "2");
    set("-log_prefix", dir_.at("vbs_log").c_str());
    ASSERT_TRUE(start());
    EXPECT_EQ(add("vbs/news"), -1);
    stop();   // the log is closed
    std::string log;
    DIR *d = opendir(dir_.path().c_str());
    ASSERT_NE(d, nullptr);
    while (dirent *e = readdir(d))
        if (std::string(e->d_name).find(".vbs_log") != std::string::npos)
            log += file_bytes(dir_.at(e->d_name));
    closedir(d);
    EXPECT_NE(log.find("ERROR connecting to backend 127.0.0.1:" + std::to_string(port) + ":seg/news/index\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("ERROR in the virtual do command : COMMAND=ADD_DOCS\nINDEX_PREFIX=vbs/news\n"),
              std::string::npos);
    EXPECT_NE(log.find("Read command 1 \nCOMMAND=ADD_DOCS\n"), std::string::npos);
    EXPECT_NE(log.find("command 1 : COMMAND=ADD_DOCS\n"), std::string::npos);
}

// A damaged .vid: a placement that meets an unreadable line sends nothing and answers
// "ERROR"; a broadcast still reaches the readable segments but answers "ERROR".
TEST_F(VirtualServer, DamagedDescriptorLineIsAnError)
{
    ScriptedBackend b;
    backend(0, b.port(), "seg", 4);
    mkdir(dir_.at("vbs").c_str(), 0700);
    dir_.write("vbs/news.vid", "# .vid 1.0\nsegment,127.0.0.1,notaport,1,x/index,\n" + line(b.port(), 9100, "s1/index"));
    ASSERT_TRUE(start());
    EXPECT_EQ(add("vbs/news"), -1);
    EXPECT_TRUE(b.log().empty());
    const char *urls[] = {"http://a/1"};
    EXPECT_EQ(del_docs_rux_builder_server_client(client_, "vbs/news", urls, 1), -1);
    EXPECT_EQ(b.log(), std::vector<std::string>{"2:s1/index"});
}

// Prefixes from the network stay under the index root: refused ones answer "ERROR" and
// write no .vid anywhere.
TEST_F(VirtualServer, PrefixesOutsideTheRootAreRefused)
{
    ScriptedBackend b;
    backend(0, b.port(), "seg", 1);
    ThreadErrors errors;   // before the workers start: they read the handler
    ASSERT_TRUE(start());
    qv_test::ScratchDir outside;
    const std::string absolute = outside.at("x");
    for (const std::string &prefix : {std::string("../escape"), absolute, std::string("vbs//news"),
                                      std::string("vbs/./news")}) {
        SCOPED_TRACE(prefix);
        EXPECT_EQ(add(prefix.c_str()), -1);
    }
    EXPECT_TRUE(errors.any_contains("index prefix refused"));
    EXPECT_FALSE(qv_test::exists(absolute + ".vid"));
    EXPECT_FALSE(qv_test::exists(dir_.path() + "/../escape.vid"));
    EXPECT_TRUE(b.log().empty());
    stop();
}

// A link inside the root leads nowhere: neither a directory on the way to P.vid nor P.vid
// itself is followed, and nothing is sent; commands other than additions make no directory.
TEST_F(VirtualServer, LinksInsideTheRootAreNotFollowed)
{
    ScriptedBackend b;
    backend(0, b.port(), "seg", 1);
    ThreadErrors errors;
    ASSERT_TRUE(start());
    qv_test::ScratchDir outside;
    ASSERT_EQ(symlink(outside.path().c_str(), dir_.at("out").c_str()), 0);
    ASSERT_EQ(mkdir(dir_.at("vbs").c_str(), 0700), 0);
    ASSERT_EQ(symlink(outside.at("stolen.vid").c_str(), dir_.at("vbs/news.vid").c_str()), 0);
    EXPECT_EQ(add("out/news"), -1);
    EXPECT_EQ(add("vbs/news"), -1);
    EXPECT_TRUE(errors.any_contains("symbolic link"));
    EXPECT_FALSE(qv_test::exists(outside.at("news.vid")));
    EXPECT_FALSE(qv_test::exists(outside.at("stolen.vid")));
    EXPECT_TRUE(b.log().empty());
    // A merge of an index that has no directory: nothing to send, nothing made.
    EXPECT_EQ(union_rux_builder_server_client(client_, "other/news"), 0);
    EXPECT_FALSE(qv_test::exists(dir_.at("other")));
    stop();
}

// Peers off the allow-list get "ERROR" and nothing is forwarded, STOP included; by default
// the server listens on loopback only.
TEST_F(VirtualServer, PeersOffTheAllowListAreRefused)
{
    ScriptedBackend b;
    backend(0, b.port(), "seg", 1);
    set("-tbs_allow", "10.1.2.3, 192.168.0.0/16");
    ASSERT_TRUE(start());
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ASSERT_EQ(getsockname(server_->listen_socket, reinterpret_cast<sockaddr *>(&bound), &length), 0);
    ASSERT_EQ(bound.ss_family, AF_INET);
    EXPECT_EQ(ntohl(reinterpret_cast<sockaddr_in *>(&bound)->sin_addr.s_addr), INADDR_LOOPBACK);

    EXPECT_EQ(add("vbs/news"), -1);
    EXPECT_EQ(stop_rux_builder_server_client(client_), -1);
    EXPECT_EQ(stop_rux_virtual_builder_server.load(), 0);
    EXPECT_TRUE(b.log().empty());
    EXPECT_FALSE(qv_test::exists(dir_.at("vbs/news.vid")));
}

// The wire: a malformed command or one past the reader's limits is answered "ERROR"; a
// connection that sends nothing is closed without a reply; STOP is answered "OK" and ends
// the server.
TEST_F(VirtualServer, ProtocolErrorsAndStop)
{
    set("-tbs_max_doc_len", "4");
    ASSERT_TRUE(start());
    auto exchange = [&](const std::string &sent) {
        const int s = skt_open_with_timeout("127.0.0.1", server_->port, kOneSecond);
        EXPECT_GE(s, 0);
        if (!sent.empty())
            skt_write(s, sent.c_str());
        skt_shutdown(s, SHUT_WR);
        d_string *reply = init_d_string(16);
        skt_read_fully(reply, s, 5 * kOneSecond);
        std::string text = get_buff_d_string(reply);
        free_d_string(reply);
        skt_close(s);
        return text;
    };
    EXPECT_EQ(exchange("COMMAND=UNION \nINDEX_PREFIX=vbs/news\nEND_COMMAND\n"), "ERROR");
    EXPECT_EQ(exchange("COMMAND=STOP\nINDEX_PREFIX=x\n"), "ERROR");
    const std::string add = "COMMAND=ADD_DOCS\nINDEX_PREFIX=vbs/news\nNB_DOCS=1\nDOC_URL=u\nDOC_TYPE=txt\nDOC_LEN=";
    EXPECT_EQ(exchange(add + "5\nfive!\nEND_COMMAND\n"), "ERROR");
    EXPECT_FALSE(qv_test::exists(dir_.at("vbs/news.vid")));
    // Within the limit, but no back end to make a segment on.
    EXPECT_EQ(exchange(add + "4\nfour\nEND_COMMAND\n"), "FULL");
    EXPECT_EQ(exchange(""), "");
    EXPECT_EQ(exchange("COMMAND=STOP\nEND_COMMAND\n"), "OK");
    serving_.join();   // the accept loop ends by itself
    EXPECT_EQ(stop_rux_virtual_builder_server.load(), 1);
    end_rux_virtual_builder_server(server_);
    server_ = nullptr;
}

// A port that cannot be opened: no server, and run_ reports it.
TEST_F(VirtualServer, PortInUseIsReported)
{
    const int taken = skt_listen("127.0.0.1", 0);
    ASSERT_GE(taken, 0);
    set("-tbs_port", std::to_string(skt_local_port(taken)).c_str());
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_rux_virtual_builder_server(options_, 1, kOneSecond, 10, 0, ""), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Error can not open socket " + std::to_string(skt_local_port(taken)) + "\n");
    skt_close(taken);
}

}  // namespace
