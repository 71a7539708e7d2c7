// The crawlers file over arbitrary bytes, with both readers: whatever the text, a reader
// ends with a record or an error, and a record it gives writes a text that the same reader
// takes back and that, once its blanks are normalised, writes itself again unchanged.
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "qvcrawler/crawler_conf.h"
#include "qvltk/nxml_parse.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"

using qv_fuzz::SeedSink;

namespace {

using reader = crawler_config *(*)(const char *, uint64_t, const char *);

std::string text_of(crawler_config *c, crawler_conf_form form)
{
    std::string text;
    d_string *out = init_d_string(0);
    if (out != nullptr && write_crawler_conf(c, out, form) == 1)
        text.assign(get_buff_d_string(out), last_c_d_string(out));
    free_d_string(out);
    return text;
}

// The writer's text of what read gives for text, or "" when it gives nothing.
std::string reread(reader read, const std::string &text)
{
    crawler_config *c = read(text.data(), text.size(), nullptr);
    if (c == nullptr)
        return "";
    std::string out = text_of(c, CRAWLER_CONF_FILE);
    free_crawler_config(c);
    return out;
}

void check(reader read, const uint8_t *data, size_t size, const char *name)
{
    crawler_config *c = read(reinterpret_cast<const char *>(data), size, name);
    if (c == nullptr)
        return;
    const std::string first = text_of(c, CRAWLER_CONF_FILE);
    text_of(c, CRAWLER_CONF_LOG);
    free_crawler_config(c);
    if (first.empty())
        return;   // out of memory
    const std::string second = reread(read, first);
    if (second.empty() || reread(read, second) != second)
        abort();
}

void add_seed(SeedSink &sink, crawler_config *c)
{
    if (c == nullptr)
        return;
    sink.add(text_of(c, CRAWLER_CONF_FILE));
    free_crawler_config(c);
}

}  // namespace

QV_FUZZ_TARGET(crawler_conf)
{
    qv_fuzz::quiet_errors();
    // Built once and kept: the own reader's grammar is costly to compile for every input.
    static const int repository = create_nxml_repository();
    (void)repository;
    // Half of the inputs ask for an entry by name, so the choice is exercised too.
    const char *name = size > 0 && (data[0] & 1) != 0 ? "main" : nullptr;
    check(read_crawler_config_libxml_text, data, size, name);
    check(read_crawler_config_text, data, size, name);
    return 0;
}

QV_FUZZ_SEEDS(crawler_conf)
{
    qv_fuzz::quiet_errors();
    add_seed(sink, init_crawler_config());
    crawler_config *c = init_crawler_config();
    if (c == nullptr)
        return;
    strcpy_d_string(c->name, "main");
    d_strings_add_str(c->seeds, "http://127.0.0.1/?a=1&b=<2>");
    d_strings_add_str(c->seeds, "http://u:p@127.0.0.2/");
    d_strings_add_str(c->restricted_urls, "http://127.0.0.1/");
    d_strings_add_str(c->excluded_extensions, "jpg");
    d_strings_add_str(c->excluded_regexes, "\\?sid=\"[0-9]+\"");
    strcpy_d_string(c->http_proxy, "127.0.0.3:3128");
    strcpy_d_string(c->log_name, "crawl.log");
    c->log_mask = 6;
    strcpy_d_string(c->store_name, "store");
    strcpy_d_string(c->temp_data_path, "tmp");
    strcpy_d_string(c->status_file_path, "status");
    c->store_files = 10;
    c->frontier_sleep_mode = 1;
    c->quota_mbytes = 5;
    c->timeout = 30;
    c->retry_wait = 100;
    d_strings_add_str(c->substitution_sources, "&sid=");
    d_strings_add_str(c->substitution_targets, "");
    d_strings_add_str(c->credential_sites, "http://127.0.0.1");
    d_strings_add_str(c->credential_users, "user");
    d_strings_add_str(c->credential_passwords, "secret");
    d_strings_add_str(c->cookie_domains, "127.0.0.1");
    d_strings_add_str(c->cookie_paths, "/");
    d_strings_add_str(c->cookie_names, "k");
    d_strings_add_str(c->cookie_values, "v&w");
    strcpy_d_string(c->checkpoint_dir, "ck");
    c->checkpoint_interval = 60;
    add_seed(sink, c);
    sink.add("<?xml version=\"1.0\"?>\n<crawlers>\n <crawler name=\"a\"><frontier mode=\"2\" nb_queues=\"7\"/></crawler>\n"
             " <crawler name=\"main\" type=\"rss\"><seed-urls><url name=\"http://127.0.0.1/\" max-guest-pages=\"3\""
             " site_max_num=\"4\"/></seed-urls><user-agent/><log name=\"l\" filter=\"none default\"/></crawler>\n"
             "</crawlers>\n");
    // References, good and bad, for the system's reader to replace or keep.
    sink.add("<crawlers><crawler name=\"a&#38;b\"><user-agent name=\"&#x20AC;&#233;&#;&#x;&#99999999;&#0;&amp&#x41\"/>"
             "<excluded-regexes><regex expr=\"a\tb\r\nc&#9;&#10;&#13;\"/></excluded-regexes></crawler></crawlers>");
}
