// Robots rules read from robots.txt bodies (groups, agents, line ends, comments) and URLs
// checked against them, a non-default port included.
#include "qvhttp/robot_http.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvstd/d_strings.h"

namespace {

// Robots bodies are handed to parse_robot_http as strings in memory, and the rules it keeps, the
// site text with the path appended, are read back as a list or probed through
// is_crawlable_robot_http. The agent has to be set before the parse, because the parse picks the
// groups and stores rules of the matching ones only. A table drives the parsing cases; the other
// tests take one robot_http through parsing, queries and clearing.
std::vector<std::string> rules_of(const robot_http *robots)
{
    // The texts are copied into the vector, so the result stays usable after the robot_http is
    // cleared or freed.
    std::vector<std::string> rules;
    for (uint32_t i = 0; i < robots->count; i++)
        rules.push_back(get_at_d_strings(nullptr, robots->rules, i));
    return rules;
}

// A null agent leaves only the "*" groups to apply. The rules are full URLs in the order of the
// body, and an empty list means that the parse must return 0.
struct RobotsCase {
    const char *agent;
    const char *body;
    std::vector<std::string> rules;
};

// Field names match in any case, but the agent does not: "mybot" fits "mybot/1.0" and misses
// "MYBOT". A lone \r ends a line as \r\n does, and a tab or a comment ends the path, so "/b\tx"
// gives "/b". A Disallow that is empty or has no leading slash adds nothing.
const RobotsCase kRobots[] = {
    {nullptr, "User-agent: *\nDisallow: /private\nDisallow:\n", {"http://host/private"}},
    {nullptr, "User-agent: *\r\nDisallow: /a # note\r\nDisallow: /b\tx\rDisallow: /c", {"http://host/a", "http://host/b", "http://host/c"}},
    {"mybot", "User-agent: otherbot\nDisallow: /other\n\nUser-agent: mybot/1.0\nDisallow: /mine\n", {"http://host/mine"}},
    {nullptr, "User-agent: otherbot\nDisallow: /other\nUSER-AGENT: *\ndisallow: /all\n", {"http://host/all"}},
    // Comments, Allow and empty lines neither end a group nor give rules.
    {nullptr, "User-agent: *\n# comment\nAllow: /open\n\nDisallow: /shut\n", {"http://host/shut"}},
    // The last User-agent line before a Disallow decides.
    {"mybot", "User-agent: mybot\nUser-agent: other\nDisallow: /x\n", {}},
    {"mybot", "User-agent: MYBOT\nDisallow: /x\n", {}},
    // The agent is sought only in the value, never in the "User-agent:" word itself.
    {"User", "User-agent: otherbot\nDisallow: /x\n", {}},
    {"-a", "User-agent: otherbot\nDisallow: /x\n", {}},
    {"agent", "User-agent: otherbot\nDisallow: /x\n", {}},
    {nullptr, "Disallow: /before-any-group\nUser-agent: *\nDisallow: no-slash\nDisallow:\r\n", {}},
    {nullptr, "", {}},
};

TEST(RobotRules, BodiesGiveTheRulesOfTheGroupsThatApply)
{
    for (const RobotsCase &c : kRobots) {
        SCOPED_TRACE(c.body);
        // A new object for each row keeps one row's agent and rules out of the next.
        robot_http *robots = init_robot_http();
        set_user_agent_robot_http(robots, c.agent);
        const std::string body = c.body;
        EXPECT_EQ(parse_robot_http(robots, "http://host", body.data(), body.size()), c.rules.size());
        EXPECT_EQ(rules_of(robots), c.rules);
        free_robot_http(robots);
    }
}

TEST(RobotRules, UrlsBeginningWithARuleAreNotCrawlable)
{
    robot_http *robots = init_robot_http();
    // With no rules parsed the URL may be crawled, so the zeros below come from the parsed rule.
    EXPECT_EQ(is_crawlable_robot_http(robots, "http://host/private"), 1);
    const std::string body = "User-agent: *\nDisallow: /private\n";
    parse_robot_http(robots, "http://host", body.data(), body.size());
    struct UrlCase { const char *url; int crawlable; };
    // The rule is a plain prefix with no stop at a path segment, so "/privateer" is caught by
    // "/private". The host is compared without regard to case and the path with it; port 80 equals
    // no port, while another scheme or port is another site.
    for (const UrlCase &c : {UrlCase{"http://host/private/x.html", 0}, UrlCase{"http://host/private", 0},
                             UrlCase{"http://host/privateer", 0}, UrlCase{"http://HOST/private", 0},
                             UrlCase{"http://host:80/private", 0}, UrlCase{"http://host/public", 1},
                             UrlCase{"http://host/Private", 1}, UrlCase{"http://other/private", 1},
                             UrlCase{"http://host:8080/private", 1}, UrlCase{"https://host/private", 1}})
        EXPECT_EQ(is_crawlable_robot_http(robots, c.url), c.crawlable) << c.url;
    free_robot_http(robots);
}

TEST(RobotRules, ASiteOnAnotherPortKeepsItsPortInItsRules)
{
    robot_http *robots = init_robot_http();
    const std::string body = "User-agent: *\nDisallow: /private\n";
    parse_robot_http(robots, "http://host:8080", body.data(), body.size());
    EXPECT_EQ(rules_of(robots), std::vector<std::string>{"http://host:8080/private"});
    EXPECT_EQ(is_crawlable_robot_http(robots, "http://host:8080/private/x"), 0);
    // No port in the URL means 80, which differs from the rule's 8080.
    EXPECT_EQ(is_crawlable_robot_http(robots, "http://host/private/x"), 1);
    EXPECT_EQ(is_crawlable_robot_http(robots, "http://host:8081/private/x"), 1);
    free_robot_http(robots);
}

TEST(RobotRules, AgentAndClearing)
{
    robot_http *robots = init_robot_http();
    EXPECT_EQ(get_user_agent_robot_http(robots), nullptr);
    set_user_agent_robot_http(robots, "mybot");
    EXPECT_STREQ(get_user_agent_robot_http(robots), "mybot");
    const std::string body = "User-agent: *\nDisallow: /x\n";
    parse_robot_http(robots, "http://host", body.data(), body.size());
    // Clearing drops the agent along with the rules, so an object that is used again needs its
    // agent set again before the next parse.
    clear_robot_http(robots);
    EXPECT_EQ(robots->count, 0u);
    EXPECT_EQ(get_user_agent_robot_http(robots), nullptr);
    EXPECT_EQ(is_crawlable_robot_http(robots, "http://host/x"), 1);
    // No site reached over https is fetched: no rules, and nothing loaded.
    EXPECT_EQ(load_robot_http("https://127.0.0.1:1/", "bot"), nullptr);
    free_robot_http(robots);
}

}  // namespace
