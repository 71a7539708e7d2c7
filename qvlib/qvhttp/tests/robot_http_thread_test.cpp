// Robots rules fetched from scripted loopback servers through the simple exchange: a 200
// body gives rules of the server's own port, a 404 or a closed port gives none.
#include "qvhttp/robot_http.h"

#include <string>

#include <gtest/gtest.h>

#include "http_test_support.h"

namespace {

using http_test::ScriptedServer;

// A scripted server sends one prepared reply while load_robot_http or get_robot_http fetches from
// its loopback port, and the tests then look at the rules that came out. The server's callback
// stores the request head before it sends the reply. A test joins the server before it reads that
// head, so the callback has finished with it.
struct RobotsServer {
    std::string received;
    std::string reply;
    // The callback uses both strings through this, so they are declared ahead of the server: they
    // are built before it starts and destroyed after it. For the same reason the object must stay
    // where it was built.
    ScriptedServer server{[this](int socket) {
        received = http_test::read_head(socket);
        http_test::send_all(socket, reply);
    }};
    explicit RobotsServer(std::string bytes) : reply(std::move(bytes)) {}
    std::string site() const { return "http://127.0.0.1:" + std::to_string(server.port()); }
};

std::string ok_reply(const std::string &body)
{
    return "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

TEST(RobotFetch, TheSitesRobotsFileGivesRulesWithItsPort)
{
    RobotsServer peer(ok_reply("User-agent: mybot\nDisallow: /private\nUser-agent: *\nDisallow: /all\n"));
    // The page path is dropped: the request asked for below is /robots.txt at the root of the
    // site.
    robot_http *robots = load_robot_http((peer.site() + "/some/page.html").c_str(), "mybot");
    peer.server.join();
    // Searching backwards from position 0 can match only at the start, so 0 means that the head
    // begins with this line.
    EXPECT_EQ(peer.received.rfind("GET /robots.txt HTTP/1.0\r\n", 0), 0u) << peer.received;
    ASSERT_NE(robots, nullptr);
    // The group naming the agent and the "*" group both count; a named match does not replace the
    // general one.
    EXPECT_EQ(robots->count, 2u);
    EXPECT_EQ(is_crawlable_robot_http(robots, (peer.site() + "/private/x").c_str()), 0);
    EXPECT_EQ(is_crawlable_robot_http(robots, (peer.site() + "/all").c_str()), 0);
    EXPECT_EQ(is_crawlable_robot_http(robots, (peer.site() + "/public").c_str()), 1);
    EXPECT_EQ(is_crawlable_robot_http(robots, "http://127.0.0.1/private/x"), 1);
    free_robot_http(robots);
}

TEST(RobotFetch, ANotFoundAnswerGivesNoRules)
{
    RobotsServer peer("HTTP/1.0 404 Not Found\r\nContent-Length: 27\r\n\r\nUser-agent: *\nDisallow: /\n");
    EXPECT_EQ(load_robot_http((peer.site() + "/").c_str(), nullptr), nullptr);
    peer.server.join();

    RobotsServer empty(ok_reply("# nothing disallowed\n"));
    robot_http *robots = init_robot_http();
    // This call fills an object that the caller made and still has to free, here left with no
    // rules.
    get_robot_http(robots, (empty.site() + "/x").c_str());
    empty.server.join();
    EXPECT_EQ(robots->count, 0u);
    free_robot_http(robots);
}

TEST(RobotFetch, ASiteThatCannotBeReachedGivesNoRules)
{
    // A port that was listening and is closed again: the connection is refused at once.
    int port = 0;
    {
        // An empty 200 body gives null too, so null does not tell an empty file from a failed
        // fetch. The port is copied out because the server ends with this block.
        RobotsServer peer(ok_reply(""));
        port = peer.server.port();
        robot_http *robots = load_robot_http((peer.site() + "/").c_str(), nullptr);
        EXPECT_EQ(robots, nullptr);
    }
    EXPECT_EQ(load_robot_http(("http://127.0.0.1:" + std::to_string(port) + "/").c_str(), nullptr), nullptr);
}

}  // namespace
