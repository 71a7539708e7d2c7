// Choosing a robots.txt section, its Disallow prefixes and the URL check.
#include "qvcrawler/robots_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvtest/qv_test_support.h"
#include "zade/dt_engine.h"

namespace {

// The pool is made anew for each test and removed after it, so records parsed from it have to be
// freed inside the test body.
class RobotsRules : public ::testing::Test {
protected:
    void SetUp() override { pool_ = init_dt_engine(); ASSERT_NE(pool_, nullptr); }
    void TearDown() override { rm_dt_engine(pool_, 0); }

    // Parses a copy of the text (the parser writes into it) for host "site.example".
    robots_rules *parse(const std::string &text, const char *agent = "qvbot")
    {
        // The parser gets a writable copy, and the caller's text stays as it was for a second
        // parse. The NUL added next is not part of the length passed on.
        buffer_.assign(text.begin(), text.end());
        buffer_.push_back('\0');
        return parse_robots_rules(buffer_.data(), text.size(), "site.example", agent, pool_);
    }

    // A null record gives an empty list, so a comparison with expected rules fails in the ordinary
    // way instead of reading through a null pointer.
    static std::vector<std::string> rule_texts(const robots_rules *rules)
    {
        std::vector<std::string> out;
        for (uint32_t i = 0; rules != nullptr && i < rules->count; i++)
            out.emplace_back(get_at_d_strings(nullptr, rules->rules, i));
        return out;
    }

    dt_engine *pool_ = nullptr;
    std::vector<char> buffer_;
};

TEST_F(RobotsRules, WildcardSectionGivesSiteRootPrefixesMatchedAsPlainPrefixes)
{
    // The line ends are CR and LF, and the second rule has a remark behind it. Neither the CR, the
    // blank nor the remark may become part of the stored prefix.
    robots_rules *rules = parse("User-agent: *\r\nDisallow: /private\r\nDisallow: /tmp/ # scratch\r\n");
    ASSERT_NE(rules, nullptr);
    EXPECT_EQ(rule_texts(rules), (std::vector<std::string>{"http://site.example/private", "http://site.example/tmp/"}));
    EXPECT_EQ(is_allowed_robots_rules(rules, "http://site.example/private"), 0);
    // A rule is compared as the start of the URL with no regard to path parts, so /private also
    // closes /privateer. In the other direction /tmp/ does not close /tmp, which lacks the final
    // slash.
    EXPECT_EQ(is_allowed_robots_rules(rules, "http://site.example/privateer"), 0);
    EXPECT_EQ(is_allowed_robots_rules(rules, "http://site.example/tmp/x.html"), 0);
    EXPECT_EQ(is_allowed_robots_rules(rules, "http://site.example/tmp"), 1);
    EXPECT_EQ(is_allowed_robots_rules(rules, "http://site.example/public/"), 1);
    // The host is part of each prefix, so a record says nothing about the same path on another
    // host.
    EXPECT_EQ(is_allowed_robots_rules(rules, "http://other.example/private"), 1);
    free_robots_rules(rules);
}

TEST_F(RobotsRules, DisallowWithoutPathOpensTheWholeSite)
{
    // The empty Disallow in the middle cancels the rule before it and the one after it, and the
    // result is no record at all. A path without a leading slash, as in the next text, gives no
    // record either.
    EXPECT_EQ(parse("User-agent: *\nDisallow: /a\nDisallow:\nDisallow: /b\n"), nullptr);
    EXPECT_EQ(parse("User-agent: *\nDisallow: everything\n"), nullptr);
    // No record means that everything is allowed, so callers may pass on the null they got from
    // the parser.
    EXPECT_EQ(is_allowed_robots_rules(nullptr, "http://site.example/a"), 1);
}

TEST_F(RobotsRules, SectionEndsAtTheNextAgentLine)
{
    // The agent's own line is chosen; the second agent line closes its section at once.
    EXPECT_EQ(parse("User-agent: qvbot\nUser-agent: otherbot\nDisallow: /x\n"), nullptr);
    // The wildcard line is remembered; a section for another agent is not read.
    robots_rules *rules = parse("User-agent: *\nDisallow: /all\nUser-agent: otherbot\nDisallow: /other\n");
    // The rule of the otherbot section must not be added to the wildcard's: reading stops at the
    // second agent line.
    EXPECT_EQ(rule_texts(rules), (std::vector<std::string>{"http://site.example/all"}));
    free_robots_rules(rules);
}

TEST_F(RobotsRules, AgentSectionWinsOverWildcardAndMatchesWithoutCase)
{
    // The agent "qvbot" is found inside "The-QVBot/2.0", whatever the case on either side. Its
    // section is used alone, although the wildcard section stands first.
    const std::string text = "User-agent: *\nDisallow: /star\n\nUSER-AGENT: The-QVBot/2.0\nDISALLOW: /mine\n";
    robots_rules *rules = parse(text, "qvbot");
    EXPECT_EQ(rule_texts(rules), (std::vector<std::string>{"http://site.example/mine"}));
    free_robots_rules(rules);
    rules = parse(text, "QVBOT");
    EXPECT_EQ(rule_texts(rules), (std::vector<std::string>{"http://site.example/mine"}));
    free_robots_rules(rules);
    // An agent that is not named falls back to the last wildcard line.
    rules = parse("User-agent: *\nDisallow: /first\nUser-agent: *\nDisallow: /second\n", "nobody");
    // Two wildcard sections are not joined: the later line replaces the earlier one, and /first is
    // dropped.
    EXPECT_EQ(rule_texts(rules), (std::vector<std::string>{"http://site.example/second"}));
    free_robots_rules(rules);
}

TEST_F(RobotsRules, AgentIsNotFoundInTheFieldName)
{
    // The word "agent" occurs in "User-agent" itself. The search has to look at the value alone,
    // or this name would match each agent line in the file.
    EXPECT_EQ(parse("User-agent: otherbot\nDisallow: /x\n", "agent"), nullptr);
}

TEST_F(RobotsRules, PathsKeepTheirCase)
{
    // Field names are read without regard to case, but the path must be kept as written, since the
    // two URLs below differ in case alone.
    robots_rules *rules = parse("user-agent: *\ndisallow: /Private/Data\n");
    ASSERT_NE(rules, nullptr);
    EXPECT_EQ(is_allowed_robots_rules(rules, "http://site.example/Private/Data/1.html"), 0);
    EXPECT_EQ(is_allowed_robots_rules(rules, "http://site.example/private/data/1.html"), 1);
    free_robots_rules(rules);
}

TEST_F(RobotsRules, NoSectionOrNoRuleGivesNoRecord)
{
    // None of the four texts yields a rule: an empty file, a section for another agent, a section
    // with Allow and a commented Disallow, and a rule with no agent line before it.
    EXPECT_EQ(parse(""), nullptr);
    EXPECT_EQ(parse("User-agent: otherbot\nDisallow: /x\n"), nullptr);
    EXPECT_EQ(parse("User-agent: *\nAllow: /x\n# Disallow: /y\n"), nullptr);
    EXPECT_EQ(parse("Disallow: /before-any-agent\n"), nullptr);
}

TEST_F(RobotsRules, NulBytesEndLinesAndNothingIsReadPastTheLength)
{
    // The first line with its NUL takes 14 bytes and "Disallow: /a" the next 12, which makes 26.
    // The parser is given that length, so the rule for /b lies behind the end and must not appear
    // in the record.
    char text[] = "User-agent: *\0Disallow: /a\0Disallow: /b";   // 39 bytes before the final NUL
    robots_rules *rules = parse_robots_rules(text, 26, "site.example", "qvbot", pool_);   // ends after "/a"
    EXPECT_EQ(rule_texts(rules), (std::vector<std::string>{"http://site.example/a"}));
    free_robots_rules(rules);
}

TEST_F(RobotsRules, ManyRulesGrowPastTheFirstRoom)
{
    // Makes 600 rules, /d0/ to /d599/, so that the list has to grow while it is read. The last
    // rule must still work, and /d600/ must match none.
    std::string text = "User-agent: *\n";
    for (int i = 0; i < 600; i++)
        text += "Disallow: /d" + std::to_string(i) + "/\n";
    robots_rules *rules = parse(text);
    ASSERT_NE(rules, nullptr);
    EXPECT_EQ(rules->count, 600u);
    EXPECT_EQ(is_allowed_robots_rules(rules, "http://site.example/d599/x"), 0);
    EXPECT_EQ(is_allowed_robots_rules(rules, "http://site.example/d600/x"), 1);
    free_robots_rules(rules);
}

TEST_F(RobotsRules, RefusedAllocationsGiveAllRulesOrNone)
{
    const std::string text = "User-agent: *\nDisallow: /a\nDisallow: /b\nDisallow: /c\n";
    // Refuses the first allocation, then the second, and so on, until a run gets through with none
    // refused. Each run must give all three rules or no record; 1000 is just an upper bound for
    // the loop.
    for (uint64_t nth = 1; nth < 1000; nth++) {
        SCOPED_TRACE(nth);
        robots_rules *rules = nullptr;
        bool failed = false;
        // Filled again in each round because the parser writes into it, and done before the
        // refusals begin so that its own allocation is not one of those counted.
        buffer_.assign(text.begin(), text.end());
        {
            // The inner block ends the refusals before the checks below, which may need memory
            // themselves. The outcome has to be read inside it, while the object still exists.
            qv_test::FailNthAllocation failing(nth);
            rules = parse_robots_rules(buffer_.data(), text.size(), "site.example", "qvbot", nullptr);
            failed = failing.failed();
        }
        if (rules != nullptr) {
            EXPECT_EQ(rules->count, 3u);   // a partial list would let forbidden pages through
        }
        // Also called when the parse gave no record, so freeing null has to be allowed.
        free_robots_rules(rules);
        // Nothing was refused in this run, so a missing record would be the parser's own doing;
        // the loop has then covered each allocation of the parse.
        if (!failed) {
            EXPECT_NE(rules, nullptr);
            break;
        }
    }
}

// A GET stand-in answering one status and body, recording the URL it was asked for.
struct StubFetcher {
    int status;
    const char *body;
    std::string asked;
};

// The body is handed over whatever the status is, so a test can show that the fetch decides by the
// status and not by an empty text.
int stub_get(void *fetcher, const char *url, d_string *content)
{
    auto *stub = static_cast<StubFetcher *>(fetcher);
    stub->asked = url;
    strcpy_d_string(content, stub->body);
    return stub->status;
}

TEST_F(RobotsRules, FetchAsksForRobotsTxtOverHttpAndParsesOnlySuccess)
{
    // The host comes with a port, which must be kept both in the URL asked for and in the prefix
    // of the stored rule.
    StubFetcher ok{200, "User-agent: *\nDisallow: /cgi-bin/\n", {}};
    robots_rules *rules = fetch_robots_rules("site.example:8080", "qvbot", &ok, stub_get, pool_);
    EXPECT_EQ(ok.asked, "http://site.example:8080/robots.txt");
    EXPECT_EQ(rule_texts(rules), (std::vector<std::string>{"http://site.example:8080/cgi-bin/"}));
    free_robots_rules(rules);
    // This body would close the whole site if it were parsed. With status 404 it must be ignored,
    // and the result is no record.
    StubFetcher missing{404, "User-agent: *\nDisallow: /\n", {}};
    EXPECT_EQ(fetch_robots_rules("site.example", "qvbot", &missing, stub_get, pool_), nullptr);
    // A failed request with an empty body and no pool also ends in no record, which the URL check
    // treats as an open site.
    StubFetcher failed{408, "", {}};
    EXPECT_EQ(fetch_robots_rules("site.example", "qvbot", &failed, stub_get, nullptr), nullptr);
}

}   // namespace
