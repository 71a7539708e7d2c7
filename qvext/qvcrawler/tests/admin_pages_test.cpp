// The administration pages: the table and its prefix matching, each page's text, and each
// change a page makes to the crawler; escaping of echoed values and the secrets never shown.
#include "qvcrawler/admin_pages.h"

#include <gtest/gtest.h>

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

std::string g_checkpointed;

int record_checkpoint(crawler *, const char *directory)
{
    g_checkpointed = directory;
    return 1;
}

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
const char kFoot[] = "<p><a href=\"/webadmin/\">Index</a></p>\n</body>\n</html>\n";

class AdminPagesTest : public testing::Test {
  protected:
    void SetUp() override
    {
        c_ = init_crawler();
        ASSERT_NE(c_, nullptr);
        nfrontier *f = init_nfrontier(dir_.path().c_str(), 2, 8);
        ASSERT_NE(f, nullptr);
        c_->frontier = nfrontier_to_frontier_handle(dir_.path().c_str(), f,
                                                    init_url_disk_cache(dir_.path().c_str(), 64));
        c_->log = init_null_crawler_log();
        c_->store = init_null_url_hold();
        ASSERT_TRUE(c_->frontier && c_->log && c_->store && c_->plugins);
        response_ = init_response_http();
        ASSERT_NE(response_, nullptr);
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
        clear_response_http(response_);
        set_uri_admin_request(&request_, uri.c_str());
        serve_admin_page(c_, &request_, response_);
        code_ = get_code_response_http(response_);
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

TEST(AdminPageTable, MatchesTheFirstPathThatPrefixesTheTarget)
{
    EXPECT_EQ(admin_page_table[0].path, std::string("/webadmin/Shutdown"));
    EXPECT_EQ(admin_page_table[23].path, std::string("/webadmin/"));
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
    set_uri_admin_request(&r, "/webadmin/AddUrl?url=http%3A%2F%2Fa.b%2F+x&flag;k=1=2&=dropped");
    ASSERT_NE(get_param_admin_request(&r, "url"), nullptr);
    EXPECT_STREQ(get_param_admin_request(&r, "url"), "http://a.b/ x");
    EXPECT_STREQ(get_param_admin_request(&r, "flag"), "");   // present, whatever its value
    EXPECT_STREQ(get_param_admin_request(&r, "k"), "1=2");
    EXPECT_EQ(get_param_admin_request(&r, "absent"), nullptr);
    set_uri_admin_request(&r, "/webadmin/AddUrl?url=%4");   // a cut escape stays as it is
    EXPECT_STREQ(get_param_admin_request(&r, "url"), "%4");
    set_uri_admin_request(&r, "/webadmin/AddUrl");
    EXPECT_TRUE(r.params.empty());
}

TEST_F(AdminPagesTest, PauseAndResumeChangeTheFlagAndWriteTheirWholePage)
{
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

TEST_F(AdminPagesTest, ShutdownSetsTheStopFlagWithNoContent)
{
    const std::string text = page("/webadmin/Shutdown");
    EXPECT_EQ(get_stop_crawler(c_), 1);
    EXPECT_NE(text.find("<h2>The Crawler is Exiting...</h2>\n<p><a href=\"/webadmin/\">Index</a>"),
              std::string::npos);
}

TEST_F(AdminPagesTest, OutsideTheSiteIsNotFoundAndUnknownPagesAreTheIndex)
{
    const std::string missing = page("/elsewhere");
    EXPECT_EQ(code_, 404);
    EXPECT_NE(missing.find("<h2>Not Found</h2>\n<p class=\"Help\">The server has not found anything matching the "
                           "requested URI.</p>\n"),
              std::string::npos);
    const std::string index = page("/webadmin/Whatever");
    EXPECT_EQ(code_, 200);
    EXPECT_NE(index.find("<h2>Crawler Main Index</h2>\n<ul>\n<li><a href=\"/webadmin/Shutdown\">Shut Down the "
                         "Crawler</a></li>\n"),
              std::string::npos);
    EXPECT_NE(index.find("<li><a href=\"/webadmin/\">Crawler Main Index</a></li>\n</ul>\n"), std::string::npos);
}

TEST_F(AdminPagesTest, StatisticsShowTheQuotasAndCounts)
{
    set_files_limit_quota_counter(c_->quota, 200);
    set_files_enabled_quota_counter(c_->quota, 1);
    for (int i = 0; i < 50; i++)
        count_quota_counter(c_->quota, 10);
    ASSERT_TRUE(add_frontier_handle(c_->frontier, "http://a.example/", nullptr));
    const std::string text = page("/webadmin/GetStatsNow");
    EXPECT_NE(text.find("<p>Page Quota: <em>50</em> of <em>200</em> pages (<em>25%</em>).</p>\n"), std::string::npos);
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
    EXPECT_LT(text.find("<form method=\"get\" action=\"/webadmin/AddUrl\">\nURL: <input type=\"text\" "
                        "name=\"url\" value=\"\">\n<input type=\"submit\" value=\"Add\">\n</form>\n"),
              text.find("class=\"Result\""));
}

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
    EXPECT_NE(added.find("<p class=\"Result\">Added a cookie for 'a.example/'.</p>\n"), std::string::npos) << added;
    EXPECT_EQ(get_cookie_count_request_settings(c_->settings), 1u);
    const std::string listed = page("/webadmin/GetCookies");
    EXPECT_NE(listed.find("<table>\n<tr><th>Site:</th><th>Key:</th><th>Value</th></tr>\n<tr><td>"),
              std::string::npos);
    EXPECT_NE(listed.find("sid"), std::string::npos);
    EXPECT_EQ(listed.find("s3cr3t"), std::string::npos);
    EXPECT_NE(listed.find("(6 bytes)"), std::string::npos);
}

TEST_F(AdminPagesTest, CredentialsAreAddedAndNeverShown)
{
    const std::string added = page("/webadmin/AddAuth?site=http://a.example&user=alice&pass=hunter2");
    EXPECT_EQ(get_credential_count_request_settings(c_->settings), 1u);
    EXPECT_NE(added.find("<input type=\"password\" name=\"pass\" value=\"\">"), std::string::npos);
    EXPECT_EQ(added.find("hunter2"), std::string::npos);
    const std::string listed = page("/webadmin/GetAuths");
    EXPECT_NE(listed.find("<tr><td>http://a.example</td><td>Basic</td></tr>\n</table>\n"), std::string::npos)
        << listed;
    EXPECT_EQ(listed.find("alice"), std::string::npos);
    EXPECT_EQ(listed.find("hunter2"), std::string::npos);
}

TEST_F(AdminPagesTest, HonorRobotsAndDepthFirstReadCheckboxes)
{
    std::string text = page("/webadmin/SetHonorRobots?submitted=true");
    EXPECT_EQ(c_->robots->honor, 0);
    EXPECT_NE(text.find("<p class=\"Result\">Set honor robots.txt to false.</p>\n"), std::string::npos);
    text = page("/webadmin/SetHonorRobots?submitted=true&honor=ON");
    EXPECT_EQ(c_->robots->honor, 1);
    EXPECT_NE(text.find("<input type=\"checkbox\" name=\"honor\" checked>"), std::string::npos);
    text = page("/webadmin/SetHonorRobots");
    EXPECT_EQ(text.find("class=\"Result\""), std::string::npos);
    EXPECT_NE(text.find("name=\"honor\" checked"), std::string::npos);
    text = page("/webadmin/SetDepthFirst?submitted=true&depth_first=on");
    EXPECT_NE(text.find("<p class=\"Result\">Enabled depth-first crawling.</p>\n"), std::string::npos);
    text = page("/webadmin/SetDepthFirst");
    EXPECT_NE(text.find("<input type=\"checkbox\" name=\"depth_first\">"), std::string::npos);
}

TEST_F(AdminPagesTest, QuotaPagesSetAndShowTheLimits)
{
    std::string text = page("/webadmin/SetQuota?submitted=true&has_page_quota=on");
    EXPECT_EQ(is_files_enabled_quota_counter(c_->quota), 1);
    EXPECT_EQ(get_files_limit_quota_counter(c_->quota), 0);
    EXPECT_EQ(is_mb_enabled_quota_counter(c_->quota), 0);
    EXPECT_NE(text.find("<p class=\"Result\">Set quota.</p>\n"), std::string::npos);
    text = page("/webadmin/SetQuota?submitted=true&has_page_quota=on&page_quota=40&has_mb_quota=on&mb_quota=7");
    EXPECT_EQ(get_files_limit_quota_counter(c_->quota), 40);
    EXPECT_EQ(get_mb_limit_quota_counter(c_->quota), 7);
    text = page("/webadmin/SetQuota");
    EXPECT_NE(text.find("name=\"page_quota\" value=\"40\""), std::string::npos);
    EXPECT_NE(text.find("name=\"has_mb_quota\" checked"), std::string::npos);
    count_quota_counter(c_->quota, 1);
    text = page("/webadmin/GetQuota");
    EXPECT_NE(text.find("<h2>Page Quota:</h2>\n<p>1 of 40 pages (2.5%).</p>\n<h2>MegaByte Quota:</h2>\n<p>0 of 7 "
                        "MegaBytes (0%).</p>\n"),
              std::string::npos)
        << text;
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
    get_user_agent_crawler(c_, agent);
    EXPECT_STREQ(get_buff_d_string(agent), "qvbot/2 <script>alert(1)</script>");
    free_d_string(agent);
    EXPECT_EQ(text.find("<script>"), std::string::npos);
    EXPECT_NE(text.find("<p class=\"Result\">Set HTTP User-Agent to qvbot/2 &lt;script&gt;alert(1)&lt;/script&gt;."
                        "</p>\n"),
              std::string::npos);
    text = page("/webadmin/SetUserAgent");
    EXPECT_NE(text.find("value=\"qvbot/2 &lt;script&gt;"), std::string::npos);
}

TEST_F(AdminPagesTest, CertaintyIsClampedToAByte)
{
    auto *plugins = static_cast<content_plugin_set *>(c_->plugins);
    const struct {
        const char *value;
        int stored;
    } cases[] = {{"300", 255}, {"-5", 0}, {"17", 17}, {"x", 0}};
    for (const auto &row : cases) {
        const std::string text = page(std::string("/webadmin/SetContentCertainty?certainty=") + row.value);
        EXPECT_EQ(get_certainty_threshold_content_plugin_set(plugins), row.stored) << row.value;
        EXPECT_NE(text.find("<p class=\"Result\">Set content certainty to " + std::to_string(row.stored) + "</p>\n"),
                  std::string::npos);
    }
    EXPECT_NE(page("/webadmin/SetContentCertainty").find("name=\"certainty\" value=\"0\""), std::string::npos);
}

TEST_F(AdminPagesTest, SpiderSettingsChangeOnlyWhenAllThreeAreGiven)
{
    page("/webadmin/ConfigureSpiders?nb_retries=4&timeout=1500");
    EXPECT_NE(get_retries_request_settings(c_->settings), 4u);
    const std::string text = page("/webadmin/ConfigureSpiders?nb_retries=4&timeout=1500&retry_wait=250");
    EXPECT_EQ(get_retries_request_settings(c_->settings), 4u);
    EXPECT_EQ(get_timeout_request_settings(c_->settings), 1500u);
    EXPECT_EQ(get_wait_request_settings(c_->settings), 250u);
    EXPECT_NE(text.find("<p class=\"Result\">Configured web spiders.</p>\n"), std::string::npos);
    EXPECT_NE(page("/webadmin/ConfigureSpiders").find("name=\"retry_wait\" value=\"250\""), std::string::npos);
}

TEST_F(AdminPagesTest, CheckpointStaysUnderTheParentDirectory)
{
    c_->checkpoint = record_checkpoint;
    c_->checkpoint_interval = 60;
    g_checkpointed.clear();
    const std::string inside = dir_.path() + "/ckpt";
    std::string text = page("/webadmin/Checkpoint?filename=" + inside);
    EXPECT_EQ(g_checkpointed, inside);
    EXPECT_NE(text.find("<p class=\"Result\">Checkpointed the crawler.</p>\n"), std::string::npos);
    EXPECT_NE(page("/webadmin/Checkpoint").find("value=\"" + inside + "\""), std::string::npos);

    g_checkpointed.clear();
    const char *outside[] = {"/etc", "/tmp", "../../etc", "ckpt/../../x"};
    for (const char *name : outside) {
        text = page(std::string("/webadmin/Checkpoint?filename=") + name + "%3Cb%3E");
        EXPECT_TRUE(g_checkpointed.empty()) << name;
        EXPECT_NE(text.find("<p class=\"Result\">Refused to checkpoint into '"), std::string::npos) << name;
        EXPECT_EQ(text.find("<b>"), std::string::npos);
    }
    d_string *current = init_d_string(16);
    int32_t interval = 0;
    get_checkpoint_settings_crawler(c_, current, &interval);
    EXPECT_EQ(get_buff_d_string(current), inside);
    free_d_string(current);

    const std::string linked = dir_.path() + "/escape";
    ASSERT_EQ(symlink("/etc", linked.c_str()), 0);
    text = page("/webadmin/Checkpoint?filename=" + linked);
    EXPECT_TRUE(g_checkpointed.empty());
    EXPECT_NE(text.find("Refused"), std::string::npos);
}

TEST_F(AdminPagesTest, AFailedCheckpointIsNotReportedAsDone)
{
    c_->checkpoint = [](crawler *, const char *) { return 0; };
    c_->checkpoint_interval = 60;
    const std::string text = page("/webadmin/Checkpoint?filename=" + dir_.path());
    EXPECT_EQ(text.find("Checkpointed the crawler."), std::string::npos);
    EXPECT_NE(text.find("<p class=\"Result\">The checkpoint failed.</p>\n"), std::string::npos);
}

}  // namespace
