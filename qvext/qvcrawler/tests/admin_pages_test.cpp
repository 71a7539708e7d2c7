// The administration pages: the table and its prefix matching, each page's text, and each
// change a page makes to the crawler; escaping of echoed values and the secrets never shown.
#include "qvcrawler/admin_pages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>

#include "qvcrawler/content_plugins.h"
#include "qvcrawler/crawler.h"
#include "qvcrawler/crawler_log.h"
#include "qvcrawler/frontier_handle.h"
#include "qvcrawler/nfrontier.h"
#include "qvcrawler/quota_counter.h"
#include "qvcrawler/request_settings.h"
#include "qvcrawler/robots_manager.h"
#include "qvcrawler/url_disk_cache.h"
#include "qvcrawler/url_filters.h"
#include "qvcrawler/url_hold.h"
#include "qvhttp/headers_http.h"
#include "qvhttp/request.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

namespace {

// The directory last handed to record_checkpoint. Empty means that it was not called, so a test
// clears this before each expectation of that kind.
std::string g_checkpointed;

// Takes the place of the crawler's checkpoint function: it only notes the directory, writes
// nothing to disk and reports success with 1. A result of 0 means failure, as
// AFailedCheckpointIsNotReportedAsDone uses it.
int record_checkpoint(crawler *, const char *directory)
{
    g_checkpointed = directory;
    return 1;
}

// Everything the Pause page writes before its body, title and heading included. It is compared
// byte for byte, so a changed style rule or line break in the common head shows up in the test
// that uses it.
const char kHead[] =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"\n"
    "\t\"http://www.w3.org/TR/html4/loose.dtd\">\n"
    "<html>\n<head>\n<title>Pausing the Crawler... - Corvane Crawler Administrator</title>\n"
    "<style type=\"text/css\">\n<!--\n"
    "body { margin: 24pt; font-family: arial, helvetica, sans-serif; font-size: 10pt }\n"
    "table { border-collapse: collapse; width:100% }\n"
    "td, th { font-size: 8pt; border-style: solid; border-color: #999999; border-width: 1px; padding: 2px }\n"
    "p.Help { font-size: 8pt; }\n"
    "p.Result { font-size: 10pt; font-weight: bold }\n"
    "p { margin: 0; margin-bottom: 10pt }\n"
    "-->\n</style>\n"
    "</head>\n<body>\n"
    "<h2>Pausing the Crawler...</h2>\n";
// The end shared by the pages. EveryPageWritesItsFixedText also uses its length to cut the body
// out of a page.
const char kFoot[] = "<p><a href=\"/webadmin/\">Index</a></p>\n</body>\n</html>\n";

// Gives each test its own scratch directory, crawler and response, so settings made through one
// test's pages do not reach another. Within a test they do add up, and several tests rely on that.
// The crawler is freed in TearDown, before the members are destroyed, so the directory is still
// there when the frontier goes.
class AdminPagesTest : public testing::Test {
  protected:
    void SetUp() override
    {
        c_ = init_crawler();
        ASSERT_NE(c_, nullptr);
        // A real frontier kept in the scratch directory, not a substitute, so that AddUrl and the
        // statistics can be checked against actual queue contents.
        nfrontier *f = init_nfrontier(dir_.path().c_str(), 2, 8);
        ASSERT_NE(f, nullptr);
        c_->frontier = nfrontier_to_frontier_handle(dir_.path().c_str(), f,
                                                    init_url_disk_cache(dir_.path().c_str(), 64));
        // The log and the store are objects of their own kind, not null pointers: the check below
        // requires both to exist.
        c_->log = init_null_crawler_log();
        c_->store = init_null_url_hold();
        // The plugins are not set here, so they have to come from init_crawler. The certainty
        // tests cast and use them without another check.
        ASSERT_TRUE(c_->frontier && c_->log && c_->store && c_->plugins);
        response_ = init_response_http();
        ASSERT_NE(response_, nullptr);
        // Set once for the whole test: page() reuses this request for each target and changes only
        // its URI, and the checkpoint tests depend on the parent staying in place.
        request_.checkpoint_parent = dir_.path().c_str();
    }
    void TearDown() override
    {
        free_response_http(response_);
        free_crawler(c_);
    }
    // The page of a target; code_ gets its status.
    std::string page(const std::string &uri)
    {
        // One response serves all the requests of a test, so it is emptied before each page is
        // written into it.
        clear_response_http(response_);
        set_uri_admin_request(&request_, uri.c_str());
        serve_admin_page(c_, &request_, response_);
        code_ = get_code_response_http(response_);
        // Returned as a copy, so a test can still examine an earlier page after it has asked for
        // the next one.
        return get_buff_d_string(get_content_response_http(response_));
    }
    std::string header(const char *name)
    {
        d_string *out = init_d_string(16);
        const std::string value = get_headers_http(get_headers_response_http(response_), name, out)
                                      ? get_buff_d_string(out)
                                      : "<none>";
        free_d_string(out);
        return value;
    }

    qv_test::ScratchDir dir_;
    crawler *c_ = nullptr;
    response_http *response_ = nullptr;
    admin_request request_{};
    int32_t code_ = 0;
};

// The lookup compares each path with the start of the target and takes the first that fits, so a
// target may carry a query or extra letters after the path.
TEST(AdminPageTable, MatchesTheFirstPathThatPrefixesTheTarget)
{
    EXPECT_EQ(admin_page_table[0].path, std::string("/webadmin/Shutdown"));
    // The index has to come last: its path is a prefix of the others, so at any earlier place it
    // would catch the requests meant for the entries behind it.
    EXPECT_EQ(admin_page_table[23].path, std::string("/webadmin/"));
    // "/webadmin/GetStatsNow" still finds entry 3, and "/webadmin/Nothing" fits only the index,
    // entry 23. "/webadmin" lacks the closing slash, so not even the index path is a prefix of it,
    // and the result is -1.
    const struct {
        const char *uri;
        int32_t page;
    } cases[] = {
        {"/webadmin/GetStats", 3},      {"/webadmin/GetStatsNow", 3}, {"/webadmin/AddUrl?url=x", 4},
        {"/webadmin/AddAuth?site=a", 14}, {"/webadmin/Nothing", 23},  {"/webadmin/", 23},
        {"/webadmin", -1},              {"/other", -1},               {"", -1},
    };
    for (const auto &row : cases)
        EXPECT_EQ(find_admin_page(row.uri), row.page) << row.uri;
}

TEST(AdminRequest, ReadsQueryParametersAsForms)
{
    admin_request r{};
    // Both '&' and ';' separate parameters, and a name ends at its first '=', so "k=1=2" gives k
    // the value "1=2". In values '+' turns into a space and %2F into a slash.
    set_uri_admin_request(&r, "/webadmin/AddUrl?url=http%3A%2F%2Fa.b%2F+x&flag;k=1=2&=dropped");
    ASSERT_NE(get_param_admin_request(&r, "url"), nullptr);
    EXPECT_STREQ(get_param_admin_request(&r, "url"), "http://a.b/ x");
    EXPECT_STREQ(get_param_admin_request(&r, "flag"), "");   // present, whatever its value
    EXPECT_STREQ(get_param_admin_request(&r, "k"), "1=2");
    // Null stands for absent and "" for present without a value. Pages need the difference to tell
    // a plain visit from a submitted form.
    EXPECT_EQ(get_param_admin_request(&r, "absent"), nullptr);
    set_uri_admin_request(&r, "/webadmin/AddUrl?url=%4");   // a cut escape stays as it is
    EXPECT_STREQ(get_param_admin_request(&r, "url"), "%4");
    // The same request object is used again without a query: the url of the call before must be
    // gone, not carried over.
    set_uri_admin_request(&r, "/webadmin/AddUrl");
    EXPECT_TRUE(r.params.empty());
}

// Both pages act as soon as they are requested, without a parameter or a submit step, so one
// request each is enough to switch the flag and back.
TEST_F(AdminPagesTest, PauseAndResumeChangeTheFlagAndWriteTheirWholePage)
{
    // The only comparison of a page from its first byte to its last; the other tests look for
    // pieces or start at the heading.
    EXPECT_EQ(page("/webadmin/Pause"), std::string(kHead) +
                                           "<p class=\"Help\">The Crawler is currently paused. Click <a "
                                           "href=\"/webadmin/Resume\">here</a> to resume the crawler.</p>\n" +
                                           kFoot);
    EXPECT_EQ(code_, 200);
    EXPECT_EQ(header("Content-Type"), "text/html");
    EXPECT_EQ(get_pause_crawler(c_), 1);
    const std::string resumed = page("/webadmin/Resume");
    EXPECT_NE(resumed.find("<h2>Resuming a Paused Crawler...</h2>\n<p class=\"Help\">The crawler is currently "
                           "running. Click <a href=\"/webadmin/Pause\">here</a> to pause the crawler.</p>\n"),
              std::string::npos);
    EXPECT_EQ(get_pause_crawler(c_), 0);
}

// The heading is followed directly by the link of the foot, which shows that the body is empty.
// The flag is read back from the crawler, so the page must have set it and not merely announced
// it.
TEST_F(AdminPagesTest, ShutdownSetsTheStopFlagWithNoContent)
{
    const std::string text = page("/webadmin/Shutdown");
    EXPECT_EQ(get_stop_crawler(c_), 1);
    EXPECT_NE(text.find("<h2>The Crawler is Exiting...</h2>\n<p><a href=\"/webadmin/\">Index</a>"),
              std::string::npos);
}

// Two kinds of unknown target: one outside "/webadmin/" matches no table entry and gives 404,
// while one below it falls through to the index entry and gives 200.
TEST_F(AdminPagesTest, OutsideTheSiteIsNotFoundAndUnknownPagesAreTheIndex)
{
    const std::string missing = page("/elsewhere");
    EXPECT_EQ(code_, 404);
    EXPECT_NE(missing.find("<h2>Not Found</h2>\n<p class=\"Help\">The server has not found anything matching the "
                           "requested URI.</p>\n"),
              std::string::npos);
    const std::string index = page("/webadmin/Whatever");
    EXPECT_EQ(code_, 200);
    // The list opens with the first table entry, and the next check has it close with the index's
    // link to itself.
    EXPECT_NE(index.find("<h2>Crawler Main Index</h2>\n<ul>\n<li><a href=\"/webadmin/Shutdown\">Shut Down the "
                         "Crawler</a></li>\n"),
              std::string::npos);
    EXPECT_NE(index.find("<li><a href=\"/webadmin/\">Crawler Main Index</a></li>\n</ul>\n"), std::string::npos);
}

TEST_F(AdminPagesTest, StatisticsShowTheQuotasAndCounts)
{
    // The limit and its switch are set separately; the quota line is expected once both are in
    // place.
    set_files_limit_quota_counter(c_->quota, 200);
    set_files_enabled_quota_counter(c_->quota, 1);
    // Fifty pages counted against a limit of 200 make the 25% expected below.
    for (int i = 0; i < 50; i++)
        count_quota_counter(c_->quota, 10);
    ASSERT_TRUE(add_frontier_handle(c_->frontier, "http://a.example/", nullptr));
    // Asked for under a longer name that reaches GetStats by its prefix. The Refresh header
    // checked at the end still names the plain GetStats path, so it does not repeat the requested
    // target.
    const std::string text = page("/webadmin/GetStatsNow");
    EXPECT_NE(text.find("<p>Page Quota: <em>50</em> of <em>200</em> pages (<em>25%</em>).</p>\n"), std::string::npos);
    // The megabyte quota was not switched on, so the page must not mention it at all.
    EXPECT_EQ(text.find("MegaByte"), std::string::npos);
    EXPECT_NE(text.find("<p>Downloaded <em>0</em> robots.txt files.</p>\n<p><em>1</em> URLs in the URL "
                        "Horizon.</p>\n<p><em>0</em> URLs written to disk.</p>\n"),
              std::string::npos);
    EXPECT_EQ(header("Refresh"), "5; URL=/webadmin/GetStats");
}

TEST_F(AdminPagesTest, AddUrlPutsTheUrlOnTheHorizonAndEscapesTheEcho)
{
    const std::string text = page("/webadmin/AddUrl?url=http%3A%2F%2Fa.example%2F%3Cscript%3E");
    EXPECT_EQ(size_frontier_handle(c_->frontier), 1u);
    EXPECT_NE(text.find("<p class=\"Result\">Added http://a.example/&lt;script&gt; to the URL Horizon.</p>\n"),
              std::string::npos);
    EXPECT_EQ(text.find("<script>"), std::string::npos);
    // Control bytes reach the frontier encoded.
    page("/webadmin/AddUrl?url=http%3A%2F%2Fb.example%2F%0Dx");
    d_string *next = init_d_string(32);
    uint32_t due = 0;
    int seen = 0;
    // Takes up to two URLs and stops early when the frontier hands out no more. The count checked
    // after the loop makes sure that at least one was really examined.
    for (; seen < 2 && next_frontier_handle(c_->frontier, next, &due); seen++)
        EXPECT_EQ(strchr(get_buff_d_string(next), '\r'), nullptr) << get_buff_d_string(next);
    free_d_string(next);
    EXPECT_GT(seen, 0);
    // Compares positions: the form comes before the result line. A missing form would give npos,
    // the largest value, and fail the comparison; that the result line exists was already checked
    // above.
    EXPECT_LT(text.find("<form method=\"get\" action=\"/webadmin/AddUrl\">\nURL: <input type=\"text\" "
                        "name=\"url\" value=\"\">\n<input type=\"submit\" value=\"Add\">\n</form>\n"),
              text.find("class=\"Result\""));
}

// Each row adds one filter through its page, then asks the crawler's own filters about one URL
// that should pass and one that should not, so the message and the effect are tested together.
TEST_F(AdminPagesTest, FilterPagesAddFiltersOrSayTheyFailed)
{
    const struct {
        const char *uri;
        const char *result;
        const char *allowed;
        const char *refused;
    } cases[] = {
        {"/webadmin/AddRestrictedUrl?url=http://a.example/",
         "Now restricting crawling to URLs like 'http://a.example/'", "http://a.example/x", "http://b.example/"},
        {"/webadmin/AddExcludedUrl?url=http://a.example/private",
         "Now excluding URLs like 'http://a.example/private'.", "http://a.example/x", "http://a.example/private/1"},
        {"/webadmin/AddExcludedExt?ext=doc", "Now excluding URLs with '.doc' extensions.", "http://a.example/x.html",
         "http://a.example/x.doc?y"},
        {"/webadmin/AddExcludedRegex?regex=.*secret.*",
         "Now excluding URLs matching '.*secret.*' regular expressions.", "http://a.example/open",
         "http://a.example/secret/"},
    };
    for (const auto &row : cases) {
        const std::string text = page(row.uri);
        EXPECT_NE(text.find(std::string("<p class=\"Result\">") + row.result + "</p>\n"), std::string::npos)
            << row.uri << "\n" << text;
        EXPECT_TRUE(is_allowed_url_filters(c_->filters, row.allowed)) << row.allowed;
        EXPECT_FALSE(is_allowed_url_filters(c_->filters, row.refused)) << row.refused;
    }
    // "%28" decodes to an opening parenthesis that is not closed, so the expression cannot be
    // compiled. The page must report this instead of claiming a new filter.
    const std::string bad = page("/webadmin/AddRestrictedRegex?regex=%28unclosed");
    EXPECT_NE(bad.find("<p class=\"Result\">Could not add the regular expression '(unclosed': the restricting "
                       "filter was not added.</p>"),
              std::string::npos)
        << bad;
    EXPECT_TRUE(is_allowed_url_filters(c_->filters, "http://a.example/x"));   // the others stay
}

TEST_F(AdminPagesTest, CookiesAreAddedAndListedWithoutTheirValues)
{
    const std::string added = page("/webadmin/AddCookie?site=a.example&path=/&key=sid&data=s3cr3t");
    // Site and path are joined in the message: "a.example" and "/" give "a.example/".
    EXPECT_NE(added.find("<p class=\"Result\">Added a cookie for 'a.example/'.</p>\n"), std::string::npos) << added;
    EXPECT_EQ(get_cookie_count_request_settings(c_->settings), 1u);
    const std::string listed = page("/webadmin/GetCookies");
    EXPECT_NE(listed.find("<table>\n<tr><th>Site:</th><th>Key:</th><th>Value</th></tr>\n<tr><td>"),
              std::string::npos);
    // The key is listed, but in place of the value there is only its length: "s3cr3t" has six
    // characters, hence "(6 bytes)".
    EXPECT_NE(listed.find("sid"), std::string::npos);
    EXPECT_EQ(listed.find("s3cr3t"), std::string::npos);
    EXPECT_NE(listed.find("(6 bytes)"), std::string::npos);
}

TEST_F(AdminPagesTest, CredentialsAreAddedAndNeverShown)
{
    const std::string added = page("/webadmin/AddAuth?site=http://a.example&user=alice&pass=hunter2");
    EXPECT_EQ(get_credential_count_request_settings(c_->settings), 1u);
    // The password field comes back empty instead of filled with what was just sent, and the next
    // check makes sure the password is nowhere else on the page.
    EXPECT_NE(added.find("<input type=\"password\" name=\"pass\" value=\"\">"), std::string::npos);
    EXPECT_EQ(added.find("hunter2"), std::string::npos);
    const std::string listed = page("/webadmin/GetAuths");
    // The list gives the site and the scheme only. The user name is held back as well as the
    // password, as the two checks after this one require.
    EXPECT_NE(listed.find("<tr><td>http://a.example</td><td>Basic</td></tr>\n</table>\n"), std::string::npos)
        << listed;
    EXPECT_EQ(listed.find("alice"), std::string::npos);
    EXPECT_EQ(listed.find("hunter2"), std::string::npos);
}

// Browsers leave an unchecked box out of a submitted form altogether. The hidden "submitted" field
// therefore tells a form sent with the box off from a plain visit, which must change nothing.
TEST_F(AdminPagesTest, HonorRobotsAndDepthFirstReadCheckboxes)
{
    // Submitted without "honor", so the box counts as unchecked and the setting becomes 0.
    std::string text = page("/webadmin/SetHonorRobots?submitted=true");
    EXPECT_EQ(c_->robots->honor, 0);
    EXPECT_NE(text.find("<p class=\"Result\">Set honor robots.txt to false.</p>\n"), std::string::npos);
    // The value is "ON" here and "on" in the depth-first request below: both switch the setting
    // on.
    text = page("/webadmin/SetHonorRobots?submitted=true&honor=ON");
    EXPECT_EQ(c_->robots->honor, 1);
    EXPECT_NE(text.find("<input type=\"checkbox\" name=\"honor\" checked>"), std::string::npos);
    // A plain visit: no result line, and the box still shows the 1 stored by the request before.
    text = page("/webadmin/SetHonorRobots");
    EXPECT_EQ(text.find("class=\"Result\""), std::string::npos);
    EXPECT_NE(text.find("name=\"honor\" checked"), std::string::npos);
    text = page("/webadmin/SetDepthFirst?submitted=true&depth_first=on");
    EXPECT_NE(text.find("<p class=\"Result\">Enabled depth-first crawling.</p>\n"), std::string::npos);
    // Unlike the robots box, this one is expected unchecked on a plain visit, even right after the
    // request that enabled it.
    text = page("/webadmin/SetDepthFirst");
    EXPECT_NE(text.find("<input type=\"checkbox\" name=\"depth_first\">"), std::string::npos);
}

TEST_F(AdminPagesTest, QuotaPagesSetAndShowTheLimits)
{
    // The box is on but no number is given: the quota is enabled with a limit of 0. The megabyte
    // box is absent, so that quota stays off.
    std::string text = page("/webadmin/SetQuota?submitted=true&has_page_quota=on");
    EXPECT_EQ(is_files_enabled_quota_counter(c_->quota), 1);
    EXPECT_EQ(get_files_limit_quota_counter(c_->quota), 0);
    EXPECT_EQ(is_mb_enabled_quota_counter(c_->quota), 0);
    EXPECT_NE(text.find("<p class=\"Result\">Set quota.</p>\n"), std::string::npos);
    text = page("/webadmin/SetQuota?submitted=true&has_page_quota=on&page_quota=40&has_mb_quota=on&mb_quota=7");
    EXPECT_EQ(get_files_limit_quota_counter(c_->quota), 40);
    EXPECT_EQ(get_mb_limit_quota_counter(c_->quota), 7);
    // Without "submitted" the page changes nothing and fills its form from the stored quota, here
    // the 40 pages and the checked megabyte box of the request before.
    text = page("/webadmin/SetQuota");
    EXPECT_NE(text.find("name=\"page_quota\" value=\"40\""), std::string::npos);
    EXPECT_NE(text.find("name=\"has_mb_quota\" checked"), std::string::npos);
    // One page of 40 is 2.5%, so the percentage keeps a decimal here, while the megabyte count is
    // still 0 of 7.
    count_quota_counter(c_->quota, 1);
    text = page("/webadmin/GetQuota");
    EXPECT_NE(text.find("<h2>Page Quota:</h2>\n<p>1 of 40 pages (2.5%).</p>\n<h2>MegaByte Quota:</h2>\n<p>0 of 7 "
                        "MegaBytes (0%).</p>\n"),
              std::string::npos)
        << text;
    // Submitting with both boxes absent turns both quotas off, and GetQuota then changes to its
    // "does not have" sentences.
    page("/webadmin/SetQuota?submitted=true");
    text = page("/webadmin/GetQuota");
    EXPECT_NE(text.find("<p>The crawler does not have a page-quota.</p>\n<h2>MegaByte Quota:</h2>\n<p>The crawler "
                        "does not have a byte-quota.</p>\n"),
              std::string::npos);
}

TEST_F(AdminPagesTest, UserAgentIsSetAndEchoedEscaped)
{
    std::string text = page("/webadmin/SetUserAgent?user_agent=qvbot%2F2+%3Cscript%3Ealert(1)%3C%2Fscript%3E");
    d_string *agent = init_d_string(16);
    // The crawler holds the decoded text with its angle brackets intact. Escaping is done only
    // when a page writes it, so the header value is not altered for the sake of the display.
    get_user_agent_crawler(c_, agent);
    EXPECT_STREQ(get_buff_d_string(agent), "qvbot/2 <script>alert(1)</script>");
    free_d_string(agent);
    EXPECT_EQ(text.find("<script>"), std::string::npos);
    EXPECT_NE(text.find("<p class=\"Result\">Set HTTP User-Agent to qvbot/2 &lt;script&gt;alert(1)&lt;/script&gt;."
                        "</p>\n"),
              std::string::npos);
    // On a plain visit the stored agent is placed inside the value attribute of the field, and it
    // has to be escaped there too.
    text = page("/webadmin/SetUserAgent");
    EXPECT_NE(text.find("value=\"qvbot/2 &lt;script&gt;"), std::string::npos);
}

TEST_F(AdminPagesTest, CertaintyIsClampedToAByte)
{
    auto *plugins = static_cast<content_plugin_set *>(c_->plugins);
    const struct {
        // Values above 255 and below 0 move to the nearest end of the range, and text that is not
        // a number counts as 0.
        const char *value;
        int stored;
    } cases[] = {{"300", 255}, {"-5", 0}, {"17", 17}, {"x", 0}};
    for (const auto &row : cases) {
        const std::string text = page(std::string("/webadmin/SetContentCertainty?certainty=") + row.value);
        EXPECT_EQ(get_certainty_threshold_content_plugin_set(plugins), row.stored) << row.value;
        // The message must give the stored number, not the one entered: a request for 300 answers
        // "Set content certainty to 255".
        EXPECT_NE(text.find("<p class=\"Result\">Set content certainty to " + std::to_string(row.stored) + "</p>\n"),
                  std::string::npos);
    }
    // Depends on the loop above: its last row, "x", left the threshold at 0, and the form shows
    // that stored value.
    EXPECT_NE(page("/webadmin/SetContentCertainty").find("name=\"certainty\" value=\"0\""), std::string::npos);
}

TEST_F(AdminPagesTest, SpiderSettingsChangeOnlyWhenAllThreeAreGiven)
{
    // retry_wait is missing, so not even the two given values may be taken over. The check on the
    // retries means something only while the initial number differs from 4.
    page("/webadmin/ConfigureSpiders?nb_retries=4&timeout=1500");
    EXPECT_NE(get_retries_request_settings(c_->settings), 4u);
    const std::string text = page("/webadmin/ConfigureSpiders?nb_retries=4&timeout=1500&retry_wait=250");
    EXPECT_EQ(get_retries_request_settings(c_->settings), 4u);
    EXPECT_EQ(get_timeout_request_settings(c_->settings), 1500u);
    EXPECT_EQ(get_wait_request_settings(c_->settings), 250u);
    EXPECT_NE(text.find("<p class=\"Result\">Configured web spiders.</p>\n"), std::string::npos);
    // A plain visit gives no parameters at all, so it leaves the settings alone and shows them in
    // the form.
    EXPECT_NE(page("/webadmin/ConfigureSpiders").find("name=\"retry_wait\" value=\"250\""), std::string::npos);
}

TEST_F(AdminPagesTest, CheckpointStaysUnderTheParentDirectory)
{
    // Replaces the crawler's checkpoint function, so that the test sees which directory the page
    // passes on without a checkpoint being written.
    c_->checkpoint = record_checkpoint;
    c_->checkpoint_interval = 60;
    g_checkpointed.clear();
    const std::string inside = dir_.path() + "/ckpt";
    std::string text = page("/webadmin/Checkpoint?filename=" + inside);
    EXPECT_EQ(g_checkpointed, inside);
    EXPECT_NE(text.find("<p class=\"Result\">Checkpointed the crawler.</p>\n"), std::string::npos);
    // An accepted directory is remembered: a later plain visit offers it as the value of the
    // filename field.
    EXPECT_NE(page("/webadmin/Checkpoint").find("value=\"" + inside + "\""), std::string::npos);

    g_checkpointed.clear();
    // The parent itself would be replaced whole by the checkpoint: never taken.
    for (const std::string &name : {dir_.path(), dir_.path() + "/", dir_.path() + "/."}) {
        // Three spellings of one directory: plain, with a closing slash and with "/.". Comparing
        // the text alone would tell them apart, yet all three must be refused.
        text = page("/webadmin/Checkpoint?filename=" + name);
        EXPECT_TRUE(g_checkpointed.empty()) << name;
        EXPECT_NE(text.find("<p class=\"Result\">Refused to checkpoint into '"), std::string::npos) << name;
    }
    // Two absolute paths elsewhere, a relative one that climbs out at once, and one that first
    // enters "ckpt" and then leaves through "..".
    const char *outside[] = {"/etc", "/tmp", "../../etc", "ckpt/../../x"};
    for (const char *name : outside) {
        // The suffix decodes to "<b>", so the same request also checks that the refusal escapes
        // the name it repeats.
        text = page(std::string("/webadmin/Checkpoint?filename=") + name + "%3Cb%3E");
        EXPECT_TRUE(g_checkpointed.empty()) << name;
        EXPECT_NE(text.find("<p class=\"Result\">Refused to checkpoint into '"), std::string::npos) << name;
        EXPECT_EQ(text.find("<b>"), std::string::npos);
    }
    // After all these refusals the crawler must still hold the directory accepted at the start.
    // The interval is fetched only because the getter returns both.
    d_string *current = init_d_string(16);
    int32_t interval = 0;
    get_checkpoint_settings_crawler(c_, current, &interval);
    EXPECT_EQ(get_buff_d_string(current), inside);
    free_d_string(current);

    // The name lies below the parent, but as a symbolic link it leads to a place outside. Refusing
    // it takes a look at where the path really ends, not just at how it begins.
    const std::string linked = dir_.path() + "/escape";
    // Fatal on failure, because without the link the name would be just another new directory
    // below the parent, like "ckpt", and the refusal expected next would have no cause.
    ASSERT_EQ(symlink("/etc", linked.c_str()), 0);
    text = page("/webadmin/Checkpoint?filename=" + linked);
    EXPECT_TRUE(g_checkpointed.empty());
    EXPECT_NE(text.find("Refused"), std::string::npos);
}

TEST_F(AdminPagesTest, AFailedCheckpointIsNotReportedAsDone)
{
    // Returns 0 for failure. A lambda without captures converts to the plain function pointer the
    // crawler holds.
    c_->checkpoint = [](crawler *, const char *) { return 0; };
    c_->checkpoint_interval = 60;
    // The directory lies below the parent, so the request gets past the refusal and reaches the
    // failing function.
    const std::string text = page("/webadmin/Checkpoint?filename=" + dir_.path() + "/ckpt");
    EXPECT_EQ(text.find("Checkpointed the crawler."), std::string::npos);
    EXPECT_NE(text.find("<p class=\"Result\">The checkpoint failed.</p>\n"), std::string::npos);
}

}  // namespace

namespace {

// Builds the expected form markup. These helpers spell the text out on their own instead of
// calling the page code, so a mistake there is not repeated in the expectation. The submit button
// always follows the fields.
std::string form(const char *path, const std::string &fields, const char *submit)
{
    return std::string("<form method=\"get\" action=\"") + path + "\">\n" + fields + "<input type=\"submit\" value=\"" +
           submit + "\">\n</form>\n";
}

// The defaults describe an empty text field. The password field of AddAuth passes its own type,
// and fields showing a setting pass its value.
std::string text_input(const char *label, const char *name, const char *value = "", const char *type = "text")
{
    return std::string(label) + "<input type=\"" + type + "\" name=\"" + name + "\" value=\"" + value + "\">\n";
}

std::string help(const std::string &text)
{
    return "<p class=\"Help\">" + text + "</p>\n";
}

// The marker that tells a submitted checkbox form from a plain visit. It follows the box on the
// depth-first and robots pages but comes before the fields on SetQuota.
const char kHidden[] = "<input type=\"hidden\" name=\"submitted\" value=\"true\">\n";
const char kCookieLinkText[] =
    "<a href=\"https://curl.se/rfc/cookie_spec.html\">Netscape Cookie Specification</a>";
const char kRfcLinkText[] = "<a href=\"https://www.rfc-editor.org/rfc/rfc2617\">IETF RFC 2617</a>";

}  // namespace

// Every page's whole text between its heading and the foot, for a crawler with known
// settings and no parameters given.
TEST_F(AdminPagesTest, EveryPageWritesItsFixedText)
{
    // Known values for the settings that pages show in their forms. Each returns in a row below:
    // "qvbot/1", 3 retries, 2000 and 100 milliseconds, a certainty of 9 and the checked robots
    // box.
    set_user_agent_crawler(c_, "qvbot/1");
    set_retries_request_settings(c_->settings, 3);
    set_timeout_request_settings(c_->settings, 2000);
    set_wait_request_settings(c_->settings, 100);
    set_certainty_threshold_content_plugin_set(static_cast<content_plugin_set *>(c_->plugins), 9);
    set_honor_robots_manager(c_->robots, 1);
    const std::string url_form =
        form("/webadmin/AddUrl", text_input("URL: ", "url"), "Add");
    // All rows run on one crawler, so their order counts. Resume follows Pause and undoes it, and
    // Shutdown comes last because it sets the stop flag. The other requests carry no parameters
    // and so change nothing, which is why the horizon count, the cookie table and the credential
    // table are expected empty.
    const struct {
        const char *uri;
        const char *heading;
        std::string body;
    } cases[] = {
        {"/webadmin/Pause", "Pausing the Crawler...",
         help("The Crawler is currently paused. Click <a href=\"/webadmin/Resume\">here</a> to resume the crawler.")},
        {"/webadmin/Resume", "Resuming a Paused Crawler...",
         help("The crawler is currently running. Click <a href=\"/webadmin/Pause\">here</a> to pause the crawler.")},
        {"/webadmin/GetStats", "Crawler Statistics",
         "<p>Downloaded <em>0</em> robots.txt files.</p>\n<p><em>0</em> URLs in the URL Horizon.</p>\n"
         "<p><em>0</em> URLs written to disk.</p>\n"},
        {"/webadmin/AddUrl", "Add a URL to the Horizon",
         url_form + help("This will add another 'seed URL' to the URL horizon. This URL and the ones it references "
                         "will be crawled, subject to your filtering preferences.")},
        {"/webadmin/AddRestrictedUrl", "Restrict Crawling to URLs Like",
         form("/webadmin/AddRestrictedUrl", text_input("URL: ", "url"), "Add") +
             help("The 'restricted URL set' is the set of sites that you wish to visit. Only URLs in this set will "
                  "be visited. Links to sites that aren't contained in this set won't be visited.")},
        {"/webadmin/AddExcludedUrl", "Exclude Crawling URLs Like",
         form("/webadmin/AddExcludedUrl", text_input("URL: ", "url"), "Add") +
             help("The 'excluded URL set' is the set of sites that you do not wish to visit. Links to sites that "
                  "are contained in this set won't be visited.")},
        {"/webadmin/AddRestrictedExt", "Crawl URLs With This Extension",
         form("/webadmin/AddRestrictedExt", text_input("Extension: ", "ext"), "Add") +
             help("The 'restricted extension set' is the set of file extensions that you wish to crawl. Once it "
                  "holds an extension, only URLs ending with an extension in this set will be visited.") +
             help("Do not use a preceding period. Example: html")},
        {"/webadmin/AddExcludedExt", "Don't Crawl URLs with This Extension",
         form("/webadmin/AddExcludedExt", text_input("Extension: ", "ext"), "Add") +
             help("The 'excluded extension set' is the set of file extensions that you do not wish to crawl. URLs "
                  "ending with an extension in this set will not be visited.") +
             help("Do not use a preceding period. Example: doc")},
        {"/webadmin/AddRestrictedRegex",
         "Restrict Crawling to URLs Matching These Regexes(This function is depreciated)",
         form("/webadmin/AddRestrictedRegex", text_input("Regular Expression: ", "regex"), "Add") +
             help("The 'restricted regular expression set' is the set of regular expressions that wish to crawl. "
                  "Only URLs matching these regular expressions will be crawled.")},
        {"/webadmin/AddExcludedRegex", "Exclude Crawling URLs Matching These Regexes(This function is depreciated)",
         form("/webadmin/AddExcludedRegex", text_input("Regular Expression: ", "regex"), "Add") +
             help("The 'excluded regular expression set' is the set of regular expressions that do not wish to "
                  "crawl. URLs matching these regular expressions will not be crawled.")},
        {"/webadmin/SetDepthFirst", "Depth-first or Breadth-first Crawling (This function is depreciated)",
         form("/webadmin/SetDepthFirst",
              std::string("Depth First: <input type=\"checkbox\" name=\"depth_first\">\n") + kHidden, "Submit") +
             help("If checked, we will perform 'depth-first' crawling. If unchecked, we will perform "
                  "'breadth-first' crawling.")},
        {"/webadmin/AddCookie", "Add a Cookie",
         form("/webadmin/AddCookie",
              "<p>" + text_input("Site: ", "site") + "</p>\n<p>" + text_input("Path: ", "path") + "</p>\n<p>" +
                  text_input("Key: &nbsp;", "key") + "</p>\n<p>" + text_input("Data: ", "data") + "</p>\n",
              "Submit") +
             help(std::string("This form adds a cookie. For more information on cookies, please see the ") +
                  kCookieLinkText + ".") +
             help("Click <a href=\"/webadmin/GetCookies\">here</a> to view your cookies.")},
        {"/webadmin/GetCookies", "Display Your Cookies",
         "<table>\n<tr><th>Site:</th><th>Key:</th><th>Value</th></tr>\n</table>\n" +
             help(std::string("This page displays your cookies. For more information on cookies, please see the ") +
                  kCookieLinkText + ".") +
             help("Click <a href=\"/webadmin/AddCookie\">here</a> to add a cookie.")},
        {"/webadmin/AddAuth", "Add an Authorization Token(This function is depreciated)",
         form("/webadmin/AddAuth",
              text_input("Site: ", "site") + text_input("User: ", "user") + text_input("Pass: ", "pass", "", "password"),
              "Submit") +
             help(std::string("This form adds an HTTP 401 authentication token. Please see ") + kRfcLinkText +
                  " for more information.") +
             help("Click <a href=\"/webadmin/GetAuths\">here</a> to view your authorization credentials.")},
        {"/webadmin/GetAuths", "Display Your Authorization Credentials(This function is depreciated)",
         "<table>\n<tr><th>Site:</th><th>Authorization:</th></tr>\n</table>\n" +
             help(std::string("This page displays HTTP 401 authentication tokens. Please see ") + kRfcLinkText +
                  " for more information.") +
             help("Click <a href=\"/webadmin/AddAuth\">here</a> to add authorization credentials.")},
        {"/webadmin/SetHonorRobots", "Honor robots.txt",
         form("/webadmin/SetHonorRobots",
              std::string("Honor robots: <input type=\"checkbox\" name=\"honor\" checked>\n") + kHidden, "Submit") +
             help("If checked, we will honor the robots.txt standard. If left unchecked, we will not honor the "
                  "standard. Please see <a href=\"https://www.robotstxt.org/robotstxt.html\">the robots exclusion "
                  "standard</a> for more information.")},
        {"/webadmin/SetQuota", "Set the Crawler's Quota",
         form("/webadmin/SetQuota",
              kHidden + text_input("Limit on how many pages the crawler can download: ", "page_quota", "0") +
                  "Has a page quota limit: <input type=\"checkbox\" name=\"has_page_quota\">\n" +
                  text_input("Limit on how many megabytes the crawler can download: ", "mb_quota", "0") +
                  "Has a megabyte quota limit: <input type=\"checkbox\" name=\"has_mb_quota\">\n",
              "Submit") +
             help("Click <a href=\"/webadmin/GetQuota\">here</a> to view your quota.")},
        {"/webadmin/GetQuota", "Display the Crawler's Quota",
         "<h2>Page Quota:</h2>\n<p>The crawler does not have a page-quota.</p>\n<h2>MegaByte Quota:</h2>\n"
         "<p>The crawler does not have a byte-quota.</p>\n" +
             help("Click <a href=\"/webadmin/SetQuota\">here</a> to change the crawler's quota.")},
        {"/webadmin/SetUserAgent", "Set the Crawler's HTTP User-Agent",
         form("/webadmin/SetUserAgent", text_input("User-Agent: ", "user_agent", "qvbot/1"), "Submit") +
             help("This page allows you to set the crawler's HTTP User-Agent header. Please see <a "
                  "href=\"https://www.rfc-editor.org/rfc/rfc9110\">the HTTP protocol documents</a> for more "
                  "information.")},
        {"/webadmin/SetContentCertainty", "Set the Crawler's Content Certainty Threshold",
         form("/webadmin/SetContentCertainty", text_input("Certainty Threshold [0-255]: ", "certainty", "9"), "Set") +
             help("The 'content certainty theshold' is a number between 0 and 255. For any page found in the wild, "
                  "we attempt to determine its content type (for indexing purposes), and score our certainty on the "
                  "scale of [0-255]. Pages exceeding this threshold will be converted and indexed.")},
        {"/webadmin/ConfigureSpiders", "Configure how the Crawler's Downloading Behaves",
         form("/webadmin/ConfigureSpiders",
              "<p>" + text_input("Allowed # of retries: ", "nb_retries", "3") + "</p>\n<p>" +
                  text_input("Give up after (# milliseconds): ", "timeout", "2000") + "</p>\n<p>" +
                  text_input("Wait (# milliseconds) between retries: ", "retry_wait", "100") + "</p>\n",
              "Submit") +
             help("This page configures how 'nice' the crawler will be to the sites it visits.")},
        {"/webadmin/Checkpoint", "Checkpoint the crawler",
         form("/webadmin/Checkpoint", text_input("Directory name: ", "filename"), "Submit") +
             help("This page saves the crawler's active state to disk. ")},
        {"/webadmin/Shutdown", "The Crawler is Exiting...", ""},
    };
    for (const auto &row : cases) {
        const std::string text = page(row.uri);
        EXPECT_EQ(code_, 200) << row.uri;
        const std::string heading = std::string("<h2>") + row.heading + "</h2>\n";
        // The cuts below are measured from this position, so a page without its heading ends the
        // test here.
        const size_t at = text.find(heading);
        ASSERT_NE(at, std::string::npos) << row.uri << "\n" << text;
        // The title repeats the heading, followed by the site's name.
        EXPECT_NE(text.find(std::string("<title>") + row.heading + " - Corvane Crawler Administrator</title>\n"),
                  std::string::npos)
            << row.uri;
        const std::string foot = kFoot;
        // Makes sure that heading and foot do not overlap. Otherwise the length computed for the
        // body below would wrap around to a huge unsigned number.
        ASSERT_GE(text.size(), at + heading.size() + foot.size()) << row.uri;
        EXPECT_EQ(text.substr(text.size() - foot.size()), foot) << row.uri;
        // Exactly what lies between heading and foot, so unexpected extra text, such as a result
        // line on a plain visit, fails as surely as missing text. For Shutdown this must be empty.
        EXPECT_EQ(text.substr(at + heading.size(), text.size() - foot.size() - at - heading.size()), row.body)
            << row.uri;
    }

    // The expected list is built from the table itself, so this part checks the markup and the
    // order of the links; the texts are pinned by HoldsEveryEntryInOrder.
    std::string index = "<ul>\n";
    for (const admin_page &entry : admin_page_table)
        index += std::string("<li><a href=\"") + entry.path + "\">" + entry.menu_title + "</a></li>\n";
    index += "</ul>\n";
    const std::string text = page("/webadmin/");
    // 28 is the length of the heading with its line break: 4 + 18 + 5 + 1. The comparison runs
    // from there to the end of the page, foot included.
    EXPECT_EQ(text.substr(text.find("<h2>Crawler Main Index</h2>\n") + 28), index + kFoot);
}

// The table's paths, menu titles and headings as the site publishes them, in matching order.
TEST(AdminPageTable, HoldsEveryEntryInOrder)
{
    // Each row is path, menu title and heading. A null heading means that the page uses its menu
    // title: GetStats has none here, yet its page is headed "Crawler Statistics". The array has
    // ADMIN_PAGE_COUNT rows, so one row too many does not compile, while a forgotten row is filled
    // with null pointers and fails the path comparison.
    const char *const rows[ADMIN_PAGE_COUNT][3] = {
        {"/webadmin/Shutdown", "Shut Down the Crawler", "The Crawler is Exiting..."},
        {"/webadmin/Pause", "Pause the Crawler", "Pausing the Crawler..."},
        {"/webadmin/Resume", "Resume a Paused Crawler", "Resuming a Paused Crawler..."},
        {"/webadmin/GetStats", "Crawler Statistics", nullptr},
        {"/webadmin/AddUrl", "Add a URL to the Horizon", nullptr},
        {"/webadmin/AddRestrictedUrl", "Restrict Crawling to URLs Like...(This function is depreciated)",
         "Restrict Crawling to URLs Like"},
        {"/webadmin/AddExcludedUrl", "Exclude Crawling URLs Like...(This function is depreciated)",
         "Exclude Crawling URLs Like"},
        {"/webadmin/AddRestrictedExt", "Restrict Crawling to URLs With These Extensions(This function is depreciated)",
         "Crawl URLs With This Extension"},
        {"/webadmin/AddExcludedExt", "Exclude Crawling URLs With These Extensions(This function is depreciated)",
         "Don't Crawl URLs with This Extension"},
        {"/webadmin/AddRestrictedRegex",
         "Restrict Crawling to URLs Matching These Regexes(This function is depreciated)", nullptr},
        {"/webadmin/AddExcludedRegex", "Exclude Crawling URLs Matching These Regexes(This function is depreciated)",
         nullptr},
        {"/webadmin/SetDepthFirst", "Depth-first or Breadth-first Crawling (This function is depreciated)", nullptr},
        {"/webadmin/AddCookie", "Add a Cookie", nullptr},
        {"/webadmin/GetCookies", "Display Your Cookies", nullptr},
        {"/webadmin/AddAuth", "Add an Authorization Token(This function is depreciated)", nullptr},
        {"/webadmin/GetAuths", "Display Your Authorization Credentials(This function is depreciated)", nullptr},
        {"/webadmin/SetHonorRobots", "Honor robots.txt", nullptr},
        {"/webadmin/SetQuota", "Set the Crawler's Quota", nullptr},
        {"/webadmin/GetQuota", "Display the Crawler's Quota", nullptr},
        {"/webadmin/SetUserAgent", "Set the Crawler's HTTP User-Agent", nullptr},
        {"/webadmin/SetContentCertainty", "Set the Crawler's Content Certainty Threshold", nullptr},
        {"/webadmin/ConfigureSpiders", "Configure how the Crawler's Downloading Behaves", nullptr},
        {"/webadmin/Checkpoint", "Checkpoint the crawler", nullptr},
        {"/webadmin/", "Crawler Main Index", nullptr},
    };
    for (uint32_t i = 0; i < ADMIN_PAGE_COUNT; i++) {
        EXPECT_STREQ(admin_page_table[i].path, rows[i][0]) << i;
        EXPECT_STREQ(admin_page_table[i].menu_title, rows[i][1]) << i;
        // A null heading must really be null in the table; a copy of the menu title there would
        // fail, although the page would look the same.
        if (rows[i][2] == nullptr)
            EXPECT_EQ(admin_page_table[i].heading, nullptr) << i;
        else
            EXPECT_STREQ(admin_page_table[i].heading, rows[i][2]) << i;
    }
}
