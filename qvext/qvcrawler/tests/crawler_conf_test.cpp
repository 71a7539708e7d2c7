// The crawlers file: each attribute and element read into its field by both readers, the
// defaults, the choice of an entry, refused files, the writer's exact text, its round trip
// and its log form.
#include "qvcrawler/crawler_conf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvltk/nxml_parse.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_string.h"

namespace {

using qv_test::ErrorRecorder;
using qv_test::ScratchDir;

enum class Reader { libxml, own };

std::string reader_name(const testing::TestParamInfo<Reader> &info)
{
    return info.param == Reader::libxml ? "Libxml" : "Own";
}

std::string text_of(const d_string *s) { return std::string(get_buff_d_string(s), last_c_d_string(s)); }

std::vector<std::string> items(const d_strings *list)
{
    std::vector<std::string> out;
    for (uint32_t i = 0; i < get_nb_strings_d_strings(list); i++)
        out.emplace_back(get_at_d_strings(nullptr, list, i));
    return out;
}

std::vector<int32_t> limits(const crawler_config *c)
{
    std::vector<int32_t> out;
    for (uint32_t i = 0; i < get_nb_strings_d_strings(c->seeds); i++)
        out.push_back(get_at_dl_tab(c->seed_page_limits, i));
    return out;
}

// A file of one entry whose children are body.
std::string file_of(const std::string &body, const std::string &attributes = "")
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<crawlers>\n<crawler" + attributes + ">\n" + body +
           "</crawler>\n</crawlers>\n";
}

class CrawlerConf : public testing::TestWithParam<Reader> {
  protected:
    static void SetUpTestSuite() { create_nxml_repository(); }
    static void TearDownTestSuite() { delete_nxml_repository(); }

    crawler_config *read(const std::string &text, const char *name = nullptr)
    {
        return GetParam() == Reader::libxml ? read_crawler_config_libxml_text(text.data(), text.size(), name)
                                            : read_crawler_config_text(text.data(), text.size(), name);
    }
    crawler_config *read_path(const std::string &path, const char *name = nullptr)
    {
        return GetParam() == Reader::libxml ? read_crawler_config_libxml(path.c_str(), name)
                                            : read_crawler_config(path.c_str(), name);
    }
    std::string not_parsed(const std::string &path) const
    {
        return GetParam() == Reader::libxml ? "Document not parsed successfully.\n"
                                            : "Couldn't load configuration file '" + path + "'\n";
    }
};

INSTANTIATE_TEST_SUITE_P(BothReaders, CrawlerConf, testing::Values(Reader::libxml, Reader::own), reader_name);

TEST(CrawlerConfRecord, NewAndClearedRecordsHoldTheDefaults)
{
    crawler_config *c = init_crawler_config();
    ASSERT_NE(c, nullptr);
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        EXPECT_EQ(c->nb_spiders, 1);
        EXPECT_EQ(c->convert_content, 1);
        EXPECT_EQ(c->admin_port, 8000);
        EXPECT_EQ(c->forever_mode, 0);
        EXPECT_EQ(c->admin_thread_sleep_time, 10000);
        EXPECT_EQ(c->stop_when_empty, 0);
        EXPECT_EQ(c->log_mask, 7);
        EXPECT_EQ(c->log_append, 0);
        EXPECT_EQ(c->frontier_sleep_mode, 0);
        EXPECT_EQ(c->frontier_mode, 0);
        EXPECT_EQ(c->frontier_sleep_interval, 60);
        EXPECT_EQ(c->nb_queues, 100);
        EXPECT_EQ(c->queue_buffer_size, 1000);
        EXPECT_EQ(c->disk_cache_size, 100000000);
        EXPECT_EQ(c->store_mbytes, -1);
        EXPECT_EQ(c->store_files, -1);
        EXPECT_EQ(c->quota_mbytes, -1);
        EXPECT_EQ(c->quota_files, -1);
        EXPECT_EQ(c->timeout, -1);
        EXPECT_EQ(c->retries, 0);
        EXPECT_EQ(c->retry_wait, -1);
        EXPECT_EQ(c->depth_first, 1);
        EXPECT_EQ(c->honor_robots, 1);
        EXPECT_EQ(c->checkpoint_interval, 0);
        EXPECT_EQ(text_of(c->user_agent), "__CORVANE_WEB_CRAWLER__");
        EXPECT_EQ(text_of(c->store_name), "");
        EXPECT_EQ(get_nb_strings_d_strings(c->seeds), 0u);
        EXPECT_EQ(nb_elt_hash_string(c->site_max_num), 0u);
        // Dirty every kind of field before the clear of the second round.
        c->admin_port = 1;
        c->log_mask = 0;
        strcpy_d_string(c->user_agent, "x");
        strcpy_d_string(c->store_name, "d");
        d_strings_add_str(c->seeds, "http://a/");
        add_elt_hash_string(c->site_max_num, "a", 3);
        clear_crawler_config(c);
    }
    free_crawler_config(c);
}

struct NumberCase {
    const char *body;            // children of the entry
    const char *attributes;      // of the entry
    int32_t crawler_config::*field;
    int32_t want;
};

const NumberCase kNumbers[] = {
    {"", " nb-spiders=\"4\"", &crawler_config::nb_spiders, 4},
    {"<nbthreads nb=\"6\"/>", " nb-spiders=\"4\"", &crawler_config::nb_spiders, 6},
    {"", " convert-content=\"no\"", &crawler_config::convert_content, 0},
    {"", " convert-content=\"on\"", &crawler_config::convert_content, 1},
    {"", " admin-port=\"8123\"", &crawler_config::admin_port, 8123},
    {"", " admin-port=\"80x\"", &crawler_config::admin_port, 0},
    {"", " admin-port=\" 81 \"", &crawler_config::admin_port, 81},
    {"", " admin-port=\"99999999999\"", &crawler_config::admin_port, 0},
    {"", " forever-mode=\"3\"", &crawler_config::forever_mode, 3},
    {"", " admin-thread-sleep-time=\"250\"", &crawler_config::admin_thread_sleep_time, 250},
    {"", " stop-when-empty=\"yes\"", &crawler_config::stop_when_empty, 1},
    {"", " stop-when-empty=\"True\"", &crawler_config::stop_when_empty, 0},
    {"<disable-all-cookies mode=\"1\"/>", "", &crawler_config::disable_all_cookies, 1},
    {"<log name=\"l\" append=\"1\"/>", "", &crawler_config::log_append, 1},
    {"<frontier sleep_mode=\"1\"/>", "", &crawler_config::frontier_sleep_mode, 1},
    {"<frontier mode=\"1\"/>", "", &crawler_config::frontier_mode, 1},
    {"<frontier sleep_interval=\"5\"/>", "", &crawler_config::frontier_sleep_interval, 5},
    {"<frontier nb_queues=\"7\"/>", "", &crawler_config::nb_queues, 7},
    {"<frontier queue_buffer_size=\"9\"/>", "", &crawler_config::queue_buffer_size, 9},
    {"<frontier mode=\"2\" nb_queues=\"7\" queue_buffer_size=\"9\"/>", "", &crawler_config::nb_queues, 100},
    {"<frontier mode=\"2\" nb_queues=\"7\" queue_buffer_size=\"9\"/>", "", &crawler_config::queue_buffer_size, 1000},
    {"<due disk_cache_size=\"4096\"/>", "", &crawler_config::disk_cache_size, 4096},
    {"<parse-javascript-flash enable=\"1\"/>", "", &crawler_config::script_links, 1},
    {"<hyperlink-extraction disable=\"1\"/>", "", &crawler_config::link_extraction_disabled, 1},
    {"<news-pipeline-mode enable=\"1\"/>", "", &crawler_config::news_pipeline, 1},
    {"<news-pipeline-mode port=\"7000\"/>", "", &crawler_config::pipeline_port, 7000},
    {"<news-pipeline-mode raw=\"1\"/>", "", &crawler_config::pipeline_raw, 1},
    {"<store name=\"d\" mbytes=\"20\" files=\"30\"/>", "", &crawler_config::store_mbytes, 20},
    {"<store name=\"d\" mbytes=\"20\" files=\"30\"/>", "", &crawler_config::store_files, 30},
    {"<store name=\"d\" mbytes=\"0\"/>", "", &crawler_config::store_mbytes, -1},
    {"<quota mbytes=\"5\" files=\"6\"/>", "", &crawler_config::quota_mbytes, 5},
    {"<quota mbytes=\"5\" files=\"6\"/>", "", &crawler_config::quota_files, 6},
    {"<quota files=\"-4\"/>", "", &crawler_config::quota_files, -1},
    {"<timeout wait=\"30\"/>", "", &crawler_config::timeout, 30},
    {"<retries num=\"2\" wait=\"50\"/>", "", &crawler_config::retries, 2},
    {"<retries num=\"2\" wait=\"50\"/>", "", &crawler_config::retry_wait, 50},
    {"<search-mode depth-first=\"false\"/>", "", &crawler_config::depth_first, 0},
    {"<robot honor=\"off\"/>", "", &crawler_config::honor_robots, 0},
    {"<checkpoint dir=\"c\" interval=\"600\"/>", "", &crawler_config::checkpoint_interval, 600},
    // A later element wins; an attribute it lacks keeps the earlier value.
    {"<quota mbytes=\"5\"/><quota files=\"6\"/>", "", &crawler_config::quota_mbytes, 5},
    {"<timeout wait=\"1\"/><timeout wait=\"2\"/>", "", &crawler_config::timeout, 2},
    // Unknown elements are ignored.
    {"<no-such-thing wait=\"1\"/><timeout wait=\"3\"/>", "", &crawler_config::timeout, 3},
};

TEST_P(CrawlerConf, EachNumberAndFlagIsReadIntoItsField)
{
    for (const NumberCase &k : kNumbers) {
        SCOPED_TRACE(std::string(k.attributes) + k.body);
        crawler_config *c = read(file_of(k.body, k.attributes));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->*k.field, k.want);
        free_crawler_config(c);
    }
}

struct TextCase {
    const char *body;
    const char *attributes;
    d_string *crawler_config::*field;
    const char *want;
};

const TextCase kTexts[] = {
    {"", " name=\"main\"", &crawler_config::name, "main"},
    {"", " type=\"rss\"", &crawler_config::type, "rss"},
    {"<log name=\"crawl.log\"/>", "", &crawler_config::log_name, "crawl.log"},
    {"<portal-list url=\"http://p/\"/>", "", &crawler_config::portal_url, "http://p/"},
    {"<http-proxy server=\"proxy:3128\"/>", "", &crawler_config::http_proxy, "proxy:3128"},
    {"<news-pipeline-mode hostname=\"pipe\"/>", "", &crawler_config::pipeline_host, "pipe"},
    {"<store name=\"d\" temp_data_path=\"t\" status_file_path=\"s\" link_file_path=\"l\"/>", "",
     &crawler_config::temp_data_path, "t"},
    {"<store name=\"d\" temp_data_path=\"t\" status_file_path=\"s\" link_file_path=\"l\"/>", "",
     &crawler_config::status_file_path, "s"},
    {"<store name=\"d\" temp_data_path=\"t\" status_file_path=\"s\" link_file_path=\"l\"/>", "",
     &crawler_config::link_file_path, "l"},
    // The frontier works in the store directory when no other is given.
    {"<store name=\"d\"/>", "", &crawler_config::temp_data_path, "d"},
    {"<store name=\"a\" temp_data_path=\"t\"/><store name=\"b\"/>", "", &crawler_config::temp_data_path, "b"},
    {"<store name=\"a\" status_file_path=\"s\"/><store name=\"b\"/>", "", &crawler_config::status_file_path, ""},
    {"<user-agent name=\"qvbot/1.0\"/>", "", &crawler_config::user_agent, "qvbot/1.0"},
    {"<user-agent/>", "", &crawler_config::user_agent, ""},
    {"<checkpoint dir=\"c\" interval=\"1\"/><checkpoint interval=\"2\"/>", "", &crawler_config::checkpoint_dir, ""},
    {"<checkpoint dir=\"/var/ck\"/>", "", &crawler_config::checkpoint_dir, "/var/ck"},
    // The predefined references come out as their characters with either reader.
    {"<user-agent name=\"a &amp; b &lt;&gt; &quot;q&quot; &apos;\"/>", "", &crawler_config::user_agent,
     "a & b <> \"q\" '"},
    // Character references too, decimal and hexadecimal, and beyond ASCII as UTF-8.
    // Line ends and tabs inside a value read as blanks, a referenced one as itself.
    {"<user-agent name=\"a\tb\r\nc\nd&#9;e\"/>", "", &crawler_config::user_agent, "a b c d\te"},
    {"<user-agent name=\"b&#233;t&#x20AC;\"/>", "", &crawler_config::user_agent, "b\xc3\xa9t\xe2\x82\xac"},
};

TEST_P(CrawlerConf, EachTextIsReadIntoItsField)
{
    for (const TextCase &k : kTexts) {
        SCOPED_TRACE(std::string(k.attributes) + k.body);
        crawler_config *c = read(file_of(k.body, k.attributes));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(text_of(c->*k.field), k.want);
        free_crawler_config(c);
    }
}

struct ListCase {
    const char *body;
    d_strings *crawler_config::*field;
    std::vector<std::string> want;
};

const ListCase kLists[] = {
    {"<seed-urls><url name=\"http://a/?x=1&#38;y=&#x3c;2&#x3E;\"/></seed-urls>", &crawler_config::seeds,
     {"http://a/?x=1&y=<2>"}},
    {"<restricted-urls><url name=\"http://a/\"/><url name=\"http://b/\"/></restricted-urls>",
     &crawler_config::restricted_urls, {"http://a/", "http://b/"}},
    {"<excluded-urls><url name=\"http://x/\"/></excluded-urls>", &crawler_config::excluded_urls, {"http://x/"}},
    {"<restricted-extensions><extension name=\"html\"/></restricted-extensions>",
     &crawler_config::restricted_extensions, {"html"}},
    {"<excluded-extensions><extension name=\"jpg\"/><extension name=\"gif\"/></excluded-extensions>",
     &crawler_config::excluded_extensions, {"jpg", "gif"}},
    {"<restricted-regexes><regex expr=\"^http://a/.*\"/></restricted-regexes>", &crawler_config::restricted_regexes,
     {"^http://a/.*"}},
    {"<excluded-regexes><regex expr=\"\\?sid=\"/><regex name=\"ignored\"/></excluded-regexes>",
     &crawler_config::excluded_regexes, {"\\?sid="}},
    {"<disable-cookies><name name=\"ads.example\"/><name name=\"b\"/></disable-cookies>",
     &crawler_config::cookie_free_names, {"ads.example", "b"}},
    // A later list overwrites the earlier one from its first item.
    {"<excluded-urls><url name=\"1\"/><url name=\"2\"/><url name=\"3\"/></excluded-urls>"
     "<excluded-urls><url name=\"9\"/></excluded-urls>",
     &crawler_config::excluded_urls, {"9", "2", "3"}},
    {"<credentials><credential site=\"http://a/\" user=\"u\" pass=\"p\"/><credential site=\"b\" user=\"v\"/>"
     "<credential site=\"c\" user=\"w\" pass=\"\"/></credentials>",
     &crawler_config::credential_sites, {"http://a/", "c"}},
    {"<credentials><credential site=\"http://a/\" user=\"u\" pass=\"p\"/><credential site=\"b\" user=\"v\"/>"
     "<credential site=\"c\" user=\"w\" pass=\"\"/></credentials>",
     &crawler_config::credential_users, {"u", "w"}},
    {"<credentials><credential site=\"http://a/\" user=\"u\" pass=\"p\"/><credential site=\"b\" user=\"v\"/>"
     "<credential site=\"c\" user=\"w\" pass=\"\"/></credentials>",
     &crawler_config::credential_passwords, {"p", ""}},
    {"<url-substitutions><substitution src-pattern=\"a\" dst-pattern=\"b\"/><substitution src-pattern=\"c\"/>"
     "</url-substitutions>",
     &crawler_config::substitution_sources, {"a"}},
    {"<url-substitutions><substitution src-pattern=\"a\" dst-pattern=\"b\"/></url-substitutions>",
     &crawler_config::substitution_targets, {"b"}},
    {"<cookies><cookie domain=\"a.example\" name=\"k\" data=\"v\"/><cookie domain=\"b\" name=\"n\"/>"
     "<cookie domain=\"c\" path=\"/p\" name=\"m\" data=\"w\"/></cookies>",
     &crawler_config::cookie_domains, {"a.example", "c"}},
    {"<cookies><cookie domain=\"a.example\" name=\"k\" data=\"v\"/><cookie domain=\"b\" name=\"n\"/>"
     "<cookie domain=\"c\" path=\"/p\" name=\"m\" data=\"w\"/></cookies>",
     &crawler_config::cookie_paths, {"/", "/p"}},
    {"<cookies><cookie domain=\"a.example\" name=\"k\" data=\"v\"/><cookie domain=\"c\" name=\"m\" data=\"w\"/>"
     "</cookies>",
     &crawler_config::cookie_names, {"k", "m"}},
    {"<cookies><cookie domain=\"a.example\" name=\"k\" data=\"v\"/><cookie domain=\"c\" name=\"m\" data=\"w\"/>"
     "</cookies>",
     &crawler_config::cookie_values, {"v", "w"}},
};

TEST_P(CrawlerConf, EachListIsReadInOrderSkippingIncompleteChildren)
{
    for (const ListCase &k : kLists) {
        SCOPED_TRACE(k.body);
        crawler_config *c = read(file_of(k.body));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(items(c->*k.field), k.want);
        free_crawler_config(c);
    }
}

TEST_P(CrawlerConf, SeedLimitsAreThePagesMinusOneOrNoLimitBelowOne)
{
    crawler_config *c = read(file_of("<seed-urls>"
                                     "<url name=\"http://a/\" max-guest-pages=\"5\"/>"
                                     "<url name=\"http://b/\" max-guest-pages=\"1\"/>"
                                     "<url name=\"http://c/\" max-guest-pages=\"0\"/>"
                                     "<url name=\"http://d/\" max-guest-pages=\"-3\"/>"
                                     "<url name=\"http://e/\" max-guest-pages=\"abc\"/>"
                                     "<url max-guest-pages=\"9\"/>"
                                     "<url name=\"http://f/\"/>"
                                     "<url name=\"http://g:81/x\" site_max_num=\"12\"/>"
                                     "<url name=\"ftp://h/\" site_max_num=\"13\"/>"
                                     "</seed-urls>"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(items(c->seeds), (std::vector<std::string>{"http://a/", "http://b/", "http://c/", "http://d/",
                                                         "http://e/", "http://f/", "http://g:81/x", "ftp://h/"}));
    // The nameless child takes its limit away with it: http://f/ has none.
    const int32_t none = static_cast<int32_t>(CRAWLER_CONF_NO_PAGE_LIMIT);
    EXPECT_EQ(limits(c), (std::vector<int32_t>{4, 0, none, none, none, 0, 0, 0}));
    EXPECT_EQ(get_info_hash_string("g:81", c->site_max_num), 12u);
    EXPECT_EQ(nb_elt_hash_string(c->site_max_num), 1u);   // no host taken from ftp
    free_crawler_config(c);
}

TEST_P(CrawlerConf, LogFilterWordsGiveTheMask)
{
    struct Case {
        const char *filter;   // null: no filter attribute
        int32_t want;
    };
    const Case cases[] = {{"warning error", 6}, {"none default", 0}, {"default", 7}, {"status", 1},
                          {"error status", 5},  {"other", 0},        {nullptr, 7}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.filter != nullptr ? k.filter : "(none)");
        const std::string log = k.filter != nullptr ? "<log name=\"l\" filter=\"" + std::string(k.filter) + "\"/>"
                                                    : std::string("<log name=\"l\"/>");
        crawler_config *c = read(file_of(log));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->log_mask, k.want);
        free_crawler_config(c);
    }
}

// Three entries, two of them named "b".
const char kThreeEntries[] = "<?xml version=\"1.0\"?>\n"
                             "<crawlers xmlns=\"urn:x\">\n"
                             "  <crawler name=\"a\" admin-port=\"1\"/>\n"
                             "  <!-- a comment between entries -->\n"
                             "  <profile name=\"b\" admin-port=\"2\"/>\n"
                             "  <crawler name=\"b\" admin-port=\"3\"/>\n"
                             "</crawlers>\n";

TEST_P(CrawlerConf, AnEntryIsChosenByItsExactNameOrIsTheFirst)
{
    struct Case {
        const char *name;
        int32_t port;
    };
    const Case cases[] = {{"a", 1}, {"b", 2}, {nullptr, 1}, {"", 1}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name != nullptr ? k.name : "(null)");
        crawler_config *c = read(kThreeEntries, k.name);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->admin_port, k.port);
        free_crawler_config(c);
    }
}

TEST_P(CrawlerConf, AnUnknownNameIsAnErrorNamingItNeverAnotherEntry)
{
    ErrorRecorder errors;
    for (const char *name : {"c", "A", "b "}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(read(kThreeEntries, name), nullptr);
        EXPECT_EQ(errors.last(), "Failed to find crawler profile named '" + std::string(name) + "'\n");
        EXPECT_EQ(errors.raised().back().code, QV_ERR_ERROR);
    }
}

TEST_P(CrawlerConf, ARootWithoutEntriesIsReported)
{
    ErrorRecorder errors;
    const std::string empty = "<crawlers>text only</crawlers>";
    EXPECT_EQ(read(empty, "x"), nullptr);
    EXPECT_EQ(errors.last(), "Failed to find crawler profile named 'x'\n");
    EXPECT_EQ(read(empty), nullptr);
    EXPECT_EQ(errors.last(), "Failed to find any suitable crawler\n");
}

TEST_P(CrawlerConf, AFrontierWithoutQueuesIsRefused)
{
    for (const char *queues : {"0", "-1", "none"}) {
        SCOPED_TRACE(queues);
        ErrorRecorder errors;
        EXPECT_EQ(read(file_of("<frontier nb_queues=\"" + std::string(queues) + "\"/>")), nullptr);
        EXPECT_EQ(errors.last(), "frontier's nb_queues should be > 0.\n");
        EXPECT_EQ(errors.count(), 1u);
    }
}

const char kWithNul[] = "<crawlers><crawler name=\"a\0b\"/></crawlers>";

TEST_P(CrawlerConf, UnreadableAndMalformedFilesGiveTheirErrorNeverACrash)
{
    ScratchDir dir;
    const std::string valid = file_of("<seed-urls><url name=\"http://a/?x=1&amp;y=2\"/></seed-urls>"
                                      "<store name=\"d\"/><cookies><cookie domain=\"a\" name=\"k\" data=\"v\"/>"
                                      "</cookies>",
                                      " name=\"n\"");
    const std::vector<std::pair<std::string, std::string>> files = {
        {"missing", ""},
        {"directory", ""},
        {"mismatch", "<crawlers><crawler></crawlers>"},
        {"unclosed", "<crawlers><crawler name=\"a\"/>"},
        {"nul", std::string(kWithNul, sizeof kWithNul - 1)},
        {"empty", ""},
        {"no-root", "<?xml version=\"1.0\"?>\n"},
        {"two-roots", "<crawlers/><crawlers/>"},
        {"unquoted", "<crawlers><crawler name=a/></crawlers>"},
        {"oversize", std::string(CRAWLER_CONF_MAX_FILE_SIZE - 10, ' ') + valid},
    };
    for (const auto &[base, content] : files) {
        SCOPED_TRACE(base);
        std::string path = dir.at(base);
        if (base == "directory")
            path = dir.path();
        else if (base != "missing")
            path = dir.write(base, content);
        ErrorRecorder errors;
        EXPECT_EQ(read_path(path), nullptr);
        ASSERT_GE(errors.count(), 1u);
        const std::string &last = errors.last();
        if (GetParam() == Reader::own || base != "no-root")
            EXPECT_EQ(last, not_parsed(path));
        else
            EXPECT_TRUE(last == "Document not parsed successfully.\n" || last == "Empty document.\n") << last;
    }
    // Every cut of a valid file is refused or read, never a crash.
    ErrorRecorder errors;
    for (size_t n = 0; n < valid.size(); n++) {
        crawler_config *c = read(valid.substr(0, n));
        free_crawler_config(c);
    }
    crawler_config *c = read_path(dir.write("valid", valid), "n");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(items(c->seeds), std::vector<std::string>{"http://a/?x=1&y=2"});
    free_crawler_config(c);
}

TEST_P(CrawlerConf, DeclaredEntitiesAreNeverExpanded)
{
    const std::string internal = "<?xml version=\"1.0\"?>\n"
                                 "<!DOCTYPE crawlers [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>\n"
                                 "<crawlers><crawler><user-agent name=\"x&b;y\"/></crawler></crawlers>\n";
    crawler_config *c = read(internal);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(text_of(c->user_agent), GetParam() == Reader::libxml ? "xy" : "x&b;y");
    free_crawler_config(c);
    // An external entity is never fetched: the file is refused, or read without it.
    const std::string external = "<?xml version=\"1.0\"?>\n"
                                 "<!DOCTYPE crawlers [<!ENTITY ext SYSTEM \"file:///etc/passwd\">]>\n"
                                 "<crawlers><crawler><user-agent name=\"&ext;\"/><store name=\"&ext;\"/>"
                                 "</crawler></crawlers>\n";
    ErrorRecorder errors;
    c = read(external);
    if (c != nullptr) {
        EXPECT_EQ(text_of(c->store_name).find("root"), std::string::npos);
    }
    free_crawler_config(c);
}

// An entry using every element the writer writes, values needing escapes included.
const char kFullEntry[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<crawlers>\n"
    " <crawler name=\"full &amp; more\" admin-port=\"8100\" nb-spiders=\"3\" stop-when-empty=\"true\""
    "  admin-thread-sleep-time=\"500\">\n"
    "  <seed-urls><url name=\"http://a.example/?x=1&amp;y=&lt;2&gt;\"/><url name=\"http://u:secret@b.example/\"/>"
    "  </seed-urls>\n"
    "  <restricted-urls><url name=\"http://a.example/\"/></restricted-urls>\n"
    "  <excluded-urls><url name=\"http://a.example/private\"/></excluded-urls>\n"
    "  <restricted-extensions><extension name=\"html\"/></restricted-extensions>\n"
    "  <excluded-extensions><extension name=\"jpg\"/></excluded-extensions>\n"
    "  <restricted-regexes><regex expr=\"^http://a\\.example/.*&quot;\"/></restricted-regexes>\n"
    "  <excluded-regexes><regex expr=\"\\?sid=[0-9]+&amp;\"/></excluded-regexes>\n"
    "  <http-proxy server=\"http://pu:ppass@proxy.example:3128\"/>\n"
    "  <log name=\"/var/log/crawl.log\" append=\"true\" filter=\"warning error\"/>\n"
    "  <store name=\"/data/store\" temp_data_path=\"/data/tmp\" status_file_path=\"/data/status\""
    "   link_file_path=\"/data/links\" mbytes=\"64\" files=\"1000\"/>\n"
    "  <frontier sleep_mode=\"1\" mode=\"1\" nb_queues=\"12\" sleep_interval=\"3\"/>\n"
    "  <timeout wait=\"45\"/>\n"
    "  <quota mbytes=\"512\" files=\"20000\"/>\n"
    "  <retries num=\"4\" wait=\"250\"/>\n"
    "  <search-mode depth-first=\"false\"/>\n"
    "  <robot honor=\"false\"/>\n"
    "  <user-agent name=\"qvbot &lt;1.0&gt;\"/>\n"
    "  <url-substitutions><substitution src-pattern=\"&amp;sid=\" dst-pattern=\"\"/></url-substitutions>\n"
    "  <credentials><credential site=\"http://a.example\" user=\"alice\" pass=\"hunter2\"/></credentials>\n"
    "  <cookies><cookie domain=\".a.example\" path=\"/app\" name=\"session\" data=\"tok&amp;en42\"/>"
    "<cookie domain=\"b.example\" name=\"lang\" data=\"fr\"/></cookies>\n"
    "  <checkpoint dir=\"/data/checkpoint\" interval=\"900\"/>\n"
    " </crawler>\n"
    "</crawlers>\n";

// The fields the writer carries, as one comparable text (passwords left out).
std::string written_fields(const crawler_config *c)
{
    std::string out = text_of(c->name) + "|" + std::to_string(c->admin_port) + "|" + std::to_string(c->nb_spiders) +
                      "|" + std::to_string(c->stop_when_empty) + "|" + std::to_string(c->admin_thread_sleep_time);
    const d_strings *lists[] = {c->seeds, c->restricted_urls, c->excluded_urls, c->restricted_extensions,
                                c->excluded_extensions, c->restricted_regexes, c->excluded_regexes,
                                c->credential_sites, c->credential_users, c->substitution_sources,
                                c->substitution_targets, c->cookie_domains, c->cookie_paths, c->cookie_names,
                                c->cookie_values};
    for (const d_strings *list : lists) {
        out += "|[";
        for (const std::string &item : items(list))
            out += item + ";";
        out += "]";
    }
    const d_string *strings[] = {c->http_proxy, c->log_name, c->store_name, c->temp_data_path,
                                 c->status_file_path, c->link_file_path, c->user_agent, c->checkpoint_dir};
    for (const d_string *s : strings)
        out += "|" + text_of(s);
    const int32_t numbers[] = {c->log_append, c->log_mask, c->store_mbytes, c->store_files, c->frontier_sleep_mode,
                               c->frontier_mode, c->nb_queues, c->frontier_sleep_interval, c->timeout,
                               c->quota_mbytes, c->quota_files, c->retries, c->retry_wait, c->depth_first,
                               c->honor_robots, c->checkpoint_interval};
    for (int32_t n : numbers)
        out += "|" + std::to_string(n);
    return out;
}

std::string written(crawler_config *c, crawler_conf_form form)
{
    d_string *out = init_d_string(0);
    EXPECT_EQ(write_crawler_conf(c, out, form), 1);
    std::string text = text_of(out);
    free_d_string(out);
    return text;
}

TEST_P(CrawlerConf, WritingAndReadingBackGivesTheSameEntry)
{
    crawler_config *first = read(kFullEntry);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(items(first->seeds)[0], "http://a.example/?x=1&y=<2>");
    const std::string text = written(first, CRAWLER_CONF_FILE);
    crawler_config *second = read(text, "full & more");
    ASSERT_NE(second, nullptr) << text;
    EXPECT_EQ(written_fields(second), written_fields(first));
    EXPECT_EQ(items(second->credential_passwords), std::vector<std::string>{""});
    EXPECT_EQ(items(first->credential_passwords), std::vector<std::string>{"hunter2"});
    // The text of the text is the text: nothing drifts on a second pass.
    EXPECT_EQ(written(second, CRAWLER_CONF_FILE), text);
    free_crawler_config(second);
    free_crawler_config(first);
}

TEST_P(CrawlerConf, ValuesTheWriterWouldOtherwiseDropReadBack)
{
    // A log filter of none, an empty user agent, a negative retry count, a checkpoint
    // directory without interval and a frontier directory without a store.
    crawler_config *first = read(file_of("<log name=\"l\" filter=\"none\"/><user-agent/><retries num=\"-1\"/>"
                                         "<checkpoint dir=\"/ck\"/><store temp_data_path=\"/t\"/>"));
    ASSERT_NE(first, nullptr);
    crawler_config *second = read(written(first, CRAWLER_CONF_FILE));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->log_mask, 0);
    EXPECT_EQ(text_of(second->user_agent), "");
    EXPECT_EQ(second->retries, -1);
    EXPECT_EQ(text_of(second->checkpoint_dir), "/ck");
    EXPECT_EQ(text_of(second->temp_data_path), "/t");
    EXPECT_EQ(written_fields(second), written_fields(first));
    free_crawler_config(second);
    free_crawler_config(first);
}

TEST_P(CrawlerConf, TabsAndLineEndsOfAValueReadBackAsThemselves)
{
    crawler_config *first = read(file_of("<excluded-regexes><regex expr=\"a&#9;b&#10;c&#13;\"/></excluded-regexes>"
                                         "<user-agent name=\"x&#9;y\"/>"));
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(items(first->excluded_regexes), std::vector<std::string>{"a\tb\nc\r"});
    const std::string text = written(first, CRAWLER_CONF_FILE);
    EXPECT_NE(text.find("expr=\"a&#9;b&#10;c&#13;\""), std::string::npos) << text;
    crawler_config *second = read(text);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(items(second->excluded_regexes), items(first->excluded_regexes));
    EXPECT_EQ(text_of(second->user_agent), "x\ty");
    free_crawler_config(second);
    free_crawler_config(first);
}

TEST_P(CrawlerConf, TheLogFormMasksCookieValuesAndPasswords)
{
    crawler_config *c = read(kFullEntry);
    ASSERT_NE(c, nullptr);
    const std::string log = written(c, CRAWLER_CONF_LOG);
    for (const char *secret : {"hunter2", "tok&amp;en42", "\"fr\"", "secret", "ppass"})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    EXPECT_NE(log.find("name=\"session\" data=\"********\""), std::string::npos) << log;
    EXPECT_NE(log.find("http://u:********@b.example/"), std::string::npos) << log;
    EXPECT_NE(log.find("server=\"http://pu:********@proxy.example:3128\""), std::string::npos) << log;
    // The file form keeps the cookie values (a crawl read from it sends them) but never a password.
    const std::string file = written(c, CRAWLER_CONF_FILE);
    EXPECT_NE(file.find("data=\"tok&amp;en42\""), std::string::npos);
    EXPECT_EQ(file.find("hunter2"), std::string::npos);
    free_crawler_config(c);
}

TEST(CrawlerConfWriter, WritesTheExactLayout)
{
    crawler_config *c = init_crawler_config();
    ASSERT_NE(c, nullptr);
    strcpy_d_string(c->name, "main");
    d_strings_add_str(c->seeds, "http://a.example/?q=1&r=\"2\"");
    d_strings_add_str(c->excluded_extensions, "gif");
    strcpy_d_string(c->log_name, "log.txt");
    c->log_mask = 5;
    strcpy_d_string(c->store_name, "store");
    strcpy_d_string(c->temp_data_path, "store");
    strcpy_d_string(c->link_file_path, "links");
    c->store_mbytes = 10;
    c->quota_files = 3;
    c->timeout = 20;
    d_strings_add_str(c->credential_sites, "http://a.example");
    d_strings_add_str(c->credential_users, "bob");
    d_strings_add_str(c->credential_passwords, "pw");
    d_strings_add_str(c->cookie_domains, "a.example");
    d_strings_add_str(c->cookie_paths, "/");
    d_strings_add_str(c->cookie_names, "k");
    d_strings_add_str(c->cookie_values, "v<1>");
    strcpy_d_string(c->checkpoint_dir, "ck");
    c->checkpoint_interval = 60;
    EXPECT_EQ(written(c, CRAWLER_CONF_FILE),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<!DOCTYPE CorvaneCrawler SYSTEM \"qvcrawler.dtd\">\n"
              "<crawlers xmlns=\"urn:corvane:qvcrawler:config\">\n"
              "\t<crawler name=\"main\" admin-port=\"8000\" nb-spiders=\"1\" stop-when-empty=\"false\""
              " admin-thread-sleep-time=\"10000\">\n"
              "\t\t<seed-urls>\n"
              "\t\t\t<url name=\"http://a.example/?q=1&amp;r=&quot;2&quot;\"/>\n"
              "\t\t</seed-urls>\n"
              "\t\t<excluded-extensions>\n"
              "\t\t\t<extension name=\"gif\"/>\n"
              "\t\t</excluded-extensions>\n"
              "\t\t<log name=\"log.txt\" append=\"false\" filter=\"status error \"/>\n"
              "\t\t<store name=\"store\"\t\ttemp_data_path=\"store\"\t\tlink_file_path=\"links\" mbytes=\"10\"/>\n"
              "\t\t<timeout wait=\"20\"/>\n"
              "\t\t<quota files=\"3\"/>\n"
              "\t\t<retries num=\"0\"/>\n"
              "\t\t<search-mode depth-first=\"true\"/>\n"
              "\t\t<robot honor=\"true\"/>\n"
              "\t\t<user-agent name=\"__CORVANE_WEB_CRAWLER__\"/>\n"
              "\t\t<credentials>\n"
              "\t\t\t<credential site=\"http://a.example\" user=\"bob\" pass=\"\"/>\n"
              "\t\t</credentials>\n"
              "\t\t<cookies>\n"
              "\t\t\t<cookie domain=\"a.example\" path=\"/\" name=\"k\" data=\"v&lt;1&gt;\"/>\n"
              "\t\t</cookies>\n"
              "\t\t\t<checkpoint interval=\"60\" dir=\"ck\"/>\n"
              "\t</crawler>\n"
              "</crawlers>\n");
    free_crawler_config(c);
}

TEST(CrawlerConfWriter, UrlControlBytesArePercentEncoded)
{
    crawler_config *c = init_crawler_config();
    ASSERT_NE(c, nullptr);
    d_strings_add_str(c->seeds, "http://a/x y\r\nz");
    const std::string text = written(c, CRAWLER_CONF_FILE);
    EXPECT_NE(text.find("<url name=\"http://a/x%20y%0D%0Az\"/>"), std::string::npos) << text;
    free_crawler_config(c);
}

TEST_P(CrawlerConf, BothReadersGiveTheSameRecord)
{
    const std::string texts[] = {kFullEntry, kThreeEntries, file_of("<store name=\"d\"/><frontier mode=\"2\"/>")};
    for (const std::string &text : texts) {
        crawler_config *libxml = read_crawler_config_libxml_text(text.data(), text.size(), nullptr);
        crawler_config *own = read_crawler_config_text(text.data(), text.size(), nullptr);
        ASSERT_NE(libxml, nullptr);
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(written_fields(own), written_fields(libxml));
        EXPECT_EQ(written(own, CRAWLER_CONF_FILE), written(libxml, CRAWLER_CONF_FILE));
        free_crawler_config(own);
        free_crawler_config(libxml);
    }
}

TEST_P(CrawlerConf, RunsOutOfMemoryCleanly)
{
    // Each refused allocation gives no record or, where a parser recovers on its own, the
    // whole record: never one with a setting missing.
    const std::string text = kFullEntry;
    crawler_config *good = read(text);
    ASSERT_NE(good, nullptr);
    const std::string want = written_fields(good);
    free_crawler_config(good);
    ErrorRecorder errors;   // lists report their refused growth through the error handler too
    for (uint64_t nth = 1; nth < 2000; nth++) {
        SCOPED_TRACE(nth);
        crawler_config *c = nullptr;
        bool failed = false;
        {
            qv_test::FailNthAllocation failing(nth);
            c = read(text);
            failed = failing.failed();
        }
        if (c != nullptr) {
            EXPECT_EQ(written_fields(c), want);
        }
        free_crawler_config(c);
        if (!failed)
            break;
    }
}

TEST(CrawlerConfWriter, RunsOutOfMemoryCleanly)
{
    crawler_config *c = read_crawler_config_libxml_text(kFullEntry, sizeof kFullEntry - 1, nullptr);
    ASSERT_NE(c, nullptr);
    d_string *out = init_d_string(0);
    ErrorRecorder errors;
    qv_test::run_refusing_each_allocation(
        [&] { return write_crawler_conf(c, out, CRAWLER_CONF_LOG); }, [](int answer) { EXPECT_EQ(answer, 1); },
        [&](int answer) {
            EXPECT_EQ(answer, 0);
            EXPECT_EQ(last_c_d_string(out), 0u);
        },
        100);
    free_d_string(out);
    free_crawler_config(c);
}

}  // namespace
