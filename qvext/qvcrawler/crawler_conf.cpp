// crawler_conf: the entry record's life cycle and the writer of its XML text. The readers
// live in crawler_conf_read.cpp.
#include "qvcrawler/crawler_conf.h"

#include <algorithm>
#include <cstring>

#include "qvcrawler/url_escape.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvthread/qvrwlock.h"
#include "qvuni/escape.h"
#include "zade/hash_string.h"

namespace {

constexpr uint32_t kListSize = 16;          // first room of each list
constexpr uint32_t kSiteTableSize = 16;     // buckets of the site_max_num table (never rehashed)

// The string fields, listed once so that init, clear and free cannot drift apart.
constexpr d_string *crawler_config::*kStrings[] = {
    &crawler_config::name,           &crawler_config::type,         &crawler_config::http_proxy,
    &crawler_config::user_agent,     &crawler_config::log_name,     &crawler_config::pipeline_host,
    &crawler_config::store_name,     &crawler_config::temp_data_path, &crawler_config::status_file_path,
    &crawler_config::link_file_path, &crawler_config::portal_url,   &crawler_config::checkpoint_dir,
};

constexpr d_strings *crawler_config::*kLists[] = {
    &crawler_config::seeds,
    &crawler_config::restricted_urls,       &crawler_config::excluded_urls,
    &crawler_config::restricted_extensions, &crawler_config::excluded_extensions,
    &crawler_config::restricted_regexes,    &crawler_config::excluded_regexes,
    &crawler_config::credential_sites,      &crawler_config::credential_users,
    &crawler_config::credential_passwords,  &crawler_config::substitution_sources,
    &crawler_config::substitution_targets,  &crawler_config::cookie_domains,
    &crawler_config::cookie_paths,          &crawler_config::cookie_names,
    &crawler_config::cookie_values,         &crawler_config::cookie_free_names,
};

// Every number and flag to its default; strings empty but the user agent; lists emptied.
// 1, or 0 when the user agent could not be copied.
int set_defaults(crawler_config *c)
{
    c->nb_spiders = CRAWLER_CONF_DEFAULT_NB_SPIDERS;
    c->convert_content = 1;
    c->admin_port = CRAWLER_CONF_DEFAULT_ADMIN_PORT;
    c->forever_mode = 0;
    c->admin_thread_sleep_time = CRAWLER_CONF_DEFAULT_SLEEP_TIME;
    c->stop_when_empty = 0;
    c->disable_all_cookies = 0;
    c->timeout = -1;
    c->retries = 0;
    c->retry_wait = -1;
    c->honor_robots = 1;
    c->script_links = 0;
    c->link_extraction_disabled = 0;
    c->log_append = 0;
    c->log_mask = CRAWLER_CONF_DEFAULT_LOG_MASK;
    c->frontier_sleep_mode = 0;
    c->frontier_mode = 0;
    c->frontier_sleep_interval = CRAWLER_CONF_DEFAULT_SLEEP_INTERVAL;
    c->nb_queues = CRAWLER_CONF_DEFAULT_NB_QUEUES;
    c->queue_buffer_size = CRAWLER_CONF_DEFAULT_QUEUE_BUFFER_SIZE;
    c->disk_cache_size = CRAWLER_CONF_DEFAULT_DISK_CACHE_SIZE;
    c->depth_first = 1;
    c->news_pipeline = 0;
    c->pipeline_port = 0;
    c->pipeline_raw = 0;
    c->store_mbytes = -1;
    c->store_files = -1;
    c->quota_mbytes = -1;
    c->quota_files = -1;
    c->checkpoint_interval = 0;
    for (d_string *crawler_config::*field : kStrings)
        clear_d_string(c->*field);
    for (d_strings *crawler_config::*field : kLists)
        clear_d_strings(c->*field);
    clear_dl_tab(c->seed_page_limits);
    clear_hash_string(c->site_max_num);
    return strcpy_d_string(c->user_agent, CRAWLER_CONF_DEFAULT_USER_AGENT);
}

// The text a writer builds; after the first failed growth every call does nothing.
struct conf_text {
    d_string *out;
    d_string *scratch;    // a value on its way to out
    d_string *scratch2;
    bool ok;

    void add(const char *text)
    {
        if (ok && fast_strcat_d_string(out, text) == 0)
            ok = false;
    }
    void add_int(int32_t value)
    {
        if (ok && fast_append_int_d_string(out, value) == 0)
            ok = false;
    }
    // A value between double quotes, markup characters escaped.
    void add_value(const char *value, uint64_t length)
    {
        // The escaper grows out by a fixed step; doubling here keeps long lists linear.
        const uint64_t need = last_c_d_string(out) + 6 * length + 1;
        if (ok && need > out->capacity && d_string_adjust_size(out, std::max(need, 2 * out->capacity)) == 0)
            ok = false;
        // Tabs and line ends go as references: written as they are, a reader turns them
        // into blanks.
        uint64_t from = 0;
        for (uint64_t i = 0; ok && i <= length; i++) {
            if (i < length && value[i] != '\t' && value[i] != '\n' && value[i] != '\r')
                continue;
            if (i > from && append_sgml_escaping(value + from, static_cast<int64_t>(i - from), 0, out) == 0)
                ok = false;
            if (i < length)
                add(value[i] == '\t' ? "&#9;" : value[i] == '\n' ? "&#10;" : "&#13;");
            from = i + 1;
        }
    }
    void add_value(const char *value) { add_value(value, strlen(value)); }
    void add_value(const d_string *value) { add_value(get_buff_d_string(value), last_c_d_string(value)); }
    void add_bool(int32_t value) { add(value != 0 ? "true" : "false"); }
    // " name=\"value\"" for an attribute of the line being written.
    void add_int_attribute(const char *name, int32_t value)
    {
        add(" ");
        add(name);
        add("=\"");
        add_int(value);
        add("\"");
    }
    // A URL: control bytes percent-encoded, and with masked set the password of its user
    // information replaced, so a log never shows it.
    void add_url(const char *url, bool masked);
};

// Where the password of "scheme://user:password@host/..." starts and ends, when there is one.
bool find_url_password(const char *url, size_t length, size_t *start, size_t *end)
{
    const char *scheme_end = static_cast<const char *>(memmem(url, length, "://", 3));
    if (scheme_end == nullptr)
        return false;
    const size_t authority = static_cast<size_t>(scheme_end - url) + 3;
    size_t authority_end = authority;
    while (authority_end < length && url[authority_end] != '/' && url[authority_end] != '?' &&
           url[authority_end] != '#')
        authority_end++;
    const char *at = static_cast<const char *>(memrchr(url + authority, '@', authority_end - authority));
    if (at == nullptr)
        return false;
    const size_t at_position = static_cast<size_t>(at - url);
    const char *colon = static_cast<const char *>(memchr(url + authority, ':', at_position - authority));
    if (colon == nullptr)
        return false;
    *start = static_cast<size_t>(colon - url) + 1;
    *end = at_position;
    return true;
}

void conf_text::add_url(const char *url, bool masked)
{
    if (!ok)
        return;
    size_t length = strlen(url);
    if (url_needs_escape(url, length) != 0) {
        if (escape_url_control_bytes(scratch, url, length) == 0) {
            ok = false;
            return;
        }
        url = get_buff_d_string(scratch);
        length = last_c_d_string(scratch);
    }
    size_t start = 0;
    size_t end = 0;
    if (masked && find_url_password(url, length, &start, &end)) {
        clear_d_string(scratch2);
        if (fast_strncat_d_string(scratch2, url, start) == 0 || fast_strcat_d_string(scratch2, CRAWLER_CONF_MASK) == 0 ||
            fast_strncat_d_string(scratch2, url + end, length - end) == 0) {
            ok = false;
            return;
        }
        url = get_buff_d_string(scratch2);
        length = last_c_d_string(scratch2);
    }
    add_value(url, length);
}

struct list_lines {
    d_strings *crawler_config::*list;
    const char *open;
    const char *item;        // up to the opening quote of the value
    const char *close;
    bool urls;
};

// The filter lists as the writer lays them out, in this order.
const list_lines kListLines[] = {
    {&crawler_config::seeds, "\t\t<seed-urls>\n", "\t\t\t<url name=\"", "\t\t</seed-urls>\n", true},
    {&crawler_config::restricted_urls, "\t\t<restricted-urls>\n", "\t\t\t<url name=\"", "\t\t</restricted-urls>\n",
     true},
    {&crawler_config::excluded_urls, "\t\t<excluded-urls>\n", "\t\t\t<url name=\"", "\t\t</excluded-urls>\n", true},
    {&crawler_config::restricted_extensions, "\t\t<restricted-extensions>\n", "\t\t\t<extension name=\"",
     "\t\t</restricted-extensions>\n", false},
    {&crawler_config::excluded_extensions, "\t\t<excluded-extensions>\n", "\t\t\t<extension name=\"",
     "\t\t</excluded-extensions>\n", false},
    {&crawler_config::restricted_regexes, "\t\t<restricted-regexes>\n", "\t\t\t<regex expr=\"",
     "\t\t</restricted-regexes>\n", false},
    {&crawler_config::excluded_regexes, "\t\t<excluded-regexes>\n", "\t\t\t<regex expr=\"",
     "\t\t</excluded-regexes>\n", false},
};

const char *item_of(const d_strings *list, uint32_t i) { return get_at_d_strings(nullptr, list, i); }

void write_lists(conf_text &t, const crawler_config *c, bool masked)
{
    for (const list_lines &lines : kListLines) {
        const d_strings *list = c->*lines.list;
        const uint32_t n = get_nb_strings_d_strings(list);
        if (n == 0)
            continue;
        t.add(lines.open);
        for (uint32_t i = 0; i < n; i++) {
            t.add(lines.item);
            if (lines.urls)
                t.add_url(item_of(list, i), masked);
            else
                t.add_value(item_of(list, i));
            t.add("\"/>\n");
        }
        t.add(lines.close);
    }
}

void write_log(conf_text &t, const crawler_config *c)
{
    if (last_c_d_string(c->log_name) == 0)
        return;
    t.add("\t\t<log name=\"");
    t.add_value(c->log_name);
    t.add("\" append=\"");
    t.add_bool(c->log_append);
    t.add("\"");
    // A mask of 0 is written as "none": left out, it would read back as the default 7.
    if (c->log_mask == 0)
        t.add(" filter=\"none\"");
    else {
        t.add(" filter=\"");
        if ((c->log_mask & 1) != 0)
            t.add("status ");
        if ((c->log_mask & 2) != 0)
            t.add("warning ");
        if ((c->log_mask & 4) != 0)
            t.add("error ");
        t.add("\"");
    }
    t.add("/>\n");
}

void write_store(conf_text &t, const crawler_config *c)
{
    // Written also without a store name when a path is set: the frontier directory of a
    // crawl without a store must survive a reading of the text.
    const d_string *paths[] = {c->temp_data_path, c->status_file_path, c->link_file_path};
    static const char *const names[] = {"\t\ttemp_data_path=\"", "\t\tstatus_file_path=\"", "\t\tlink_file_path=\""};
    bool any_path = false;
    for (const d_string *path : paths)
        any_path = any_path || last_c_d_string(path) != 0;
    if (last_c_d_string(c->store_name) == 0 && !any_path)
        return;
    t.add("\t\t<store name=\"");
    t.add_value(c->store_name);
    t.add("\"");
    for (size_t i = 0; i < 3; i++) {
        if (last_c_d_string(paths[i]) == 0)
            continue;
        t.add(names[i]);
        t.add_value(paths[i]);
        t.add("\"");
    }
    if (c->store_mbytes >= 0)
        t.add_int_attribute("mbytes", c->store_mbytes);
    if (c->store_files >= 0)
        t.add_int_attribute("files", c->store_files);
    t.add("/>\n");
}

void write_numbers(conf_text &t, const crawler_config *c)
{
    if (c->frontier_sleep_mode != 0) {
        t.add("\t\t<frontier sleep_mode=\"");
        t.add_int(c->frontier_sleep_mode);
        t.add("\" mode=\"");
        t.add_int(c->frontier_mode);
        t.add("\" nb_queues=\"");
        t.add_int(c->nb_queues);
        t.add("\" sleep_interval=\"");
        t.add_int(c->frontier_sleep_interval);
        t.add("\"/>\n");
    }
    if (c->timeout >= 0) {
        t.add("\t\t<timeout wait=\"");
        t.add_int(c->timeout);
        t.add("\"/>\n");
    }
    if (c->quota_mbytes >= 0 || c->quota_files >= 0) {
        t.add("\t\t<quota");
        if (c->quota_mbytes >= 0)
            t.add_int_attribute("mbytes", c->quota_mbytes);
        if (c->quota_files >= 0)
            t.add_int_attribute("files", c->quota_files);
        t.add("/>\n");
    }
    // The retry count is written even when negative: left out it would read back as 0, no
    // retries, where a negative count keeps the fetcher's own.
    t.add("\t\t<retries");
    if (c->retry_wait >= 0)
        t.add_int_attribute("wait", c->retry_wait);
    t.add_int_attribute("num", c->retries);
    t.add("/>\n");
    t.add("\t\t<search-mode depth-first=\"");
    t.add_bool(c->depth_first);
    t.add("\"/>\n\t\t<robot honor=\"");
    t.add_bool(c->honor_robots);
    t.add("\"/>\n");
    // An empty user agent is written too: left out, it would read back as the default one.
    t.add("\t\t<user-agent name=\"");
    t.add_value(c->user_agent);
    t.add("\"/>\n");
}

void write_pairs(conf_text &t, const crawler_config *c, bool masked)
{
    const uint32_t substitutions = get_nb_strings_d_strings(c->substitution_sources);
    if (substitutions != 0) {
        t.add("\t\t<url-substitutions>\n");
        for (uint32_t i = 0; i < substitutions; i++) {
            t.add("\t\t\t<substitution src-pattern=\"");
            t.add_value(item_of(c->substitution_sources, i));
            t.add("\" dst-pattern=\"");
            t.add_value(item_of(c->substitution_targets, i));
            t.add("\"/>\n");
        }
        t.add("\t\t</url-substitutions>\n");
    }
    const uint32_t credentials = get_nb_strings_d_strings(c->credential_sites);
    if (credentials != 0) {
        t.add("\t\t<credentials>\n");
        for (uint32_t i = 0; i < credentials; i++) {
            t.add("\t\t\t<credential site=\"");
            t.add_value(item_of(c->credential_sites, i));
            t.add("\" user=\"");
            t.add_value(item_of(c->credential_users, i));
            t.add("\" pass=\"\"/>\n");   // never the password
        }
        t.add("\t\t</credentials>\n");
    }
    const uint32_t cookies = get_nb_strings_d_strings(c->cookie_domains);
    if (cookies != 0) {
        t.add("\t\t<cookies>\n");
        for (uint32_t i = 0; i < cookies; i++) {
            t.add("\t\t\t<cookie domain=\"");
            t.add_value(item_of(c->cookie_domains, i));
            t.add("\" path=\"");
            t.add_value(item_of(c->cookie_paths, i));
            t.add("\" name=\"");
            t.add_value(item_of(c->cookie_names, i));
            t.add("\" data=\"");
            t.add_value(masked ? CRAWLER_CONF_MASK : item_of(c->cookie_values, i));
            t.add("\"/>\n");
        }
        t.add("\t\t</cookies>\n");
    }
}

void write_entry(conf_text &t, const crawler_config *c, bool masked)
{
    t.add("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE CorvaneCrawler SYSTEM \"qvcrawler.dtd\">\n");
    t.add("<crawlers xmlns=\"");
    t.add(CRAWLER_CONF_NAMESPACE);
    t.add("\">\n\t<crawler");
    // The name is written so that the text read back by that name finds this entry.
    if (last_c_d_string(c->name) != 0) {
        t.add(" name=\"");
        t.add_value(c->name);
        t.add("\"");
    }
    t.add(" admin-port=\"");
    t.add_int(c->admin_port);
    t.add("\" nb-spiders=\"");
    t.add_int(c->nb_spiders);
    t.add("\" stop-when-empty=\"");
    t.add_bool(c->stop_when_empty);
    t.add("\" admin-thread-sleep-time=\"");
    t.add_int(c->admin_thread_sleep_time);
    t.add("\">\n");
    write_lists(t, c, masked);
    if (last_c_d_string(c->http_proxy) != 0) {
        t.add("\t\t<http-proxy server=\"");
        t.add_url(get_buff_d_string(c->http_proxy), masked);
        t.add("\"/>\n");
    }
    write_log(t, c);
    write_store(t, c);
    write_numbers(t, c);
    write_pairs(t, c, masked);
    // Written with an interval of 0 too: a restore reads the directory whatever the interval.
    if (last_c_d_string(c->checkpoint_dir) != 0) {
        t.add("\t\t\t<checkpoint interval=\"");
        t.add_int(c->checkpoint_interval);
        t.add("\" dir=\"");
        t.add_value(c->checkpoint_dir);
        t.add("\"/>\n");
    }
    t.add("\t</crawler>\n</crawlers>\n");
}

}  // namespace

crawler_config *init_crawler_config()
{
    crawler_config *c = static_cast<crawler_config *>(qv_alloc0(sizeof(crawler_config)));
    if (c == nullptr)
        return nullptr;
    bool ok = (c->lock = init_qvrwlock()) != nullptr;
    for (d_string *crawler_config::*field : kStrings)
        ok = ok && (c->*field = init_d_string(0)) != nullptr;
    for (d_strings *crawler_config::*field : kLists)
        ok = ok && (c->*field = init_d_strings(kListSize)) != nullptr;
    ok = ok && (c->seed_page_limits = init_dl_tab(kListSize)) != nullptr;
    ok = ok && (c->site_max_num = init_hash_string(kSiteTableSize, 0)) != nullptr;
    if (!ok || set_defaults(c) == 0) {
        free_crawler_config(c);
        return nullptr;
    }
    return c;
}

void clear_crawler_config(crawler_config *c)
{
    if (c == nullptr)
        return;
    write_hold_qvrwlock hold(c->lock);
    set_defaults(c);
}

void free_crawler_config(crawler_config *c)
{
    if (c == nullptr)
        return;
    for (d_string *crawler_config::*field : kStrings)
        free_d_string(c->*field);
    for (d_strings *crawler_config::*field : kLists)
        rm_d_strings(c->*field, 0);
    free_dl_tab(c->seed_page_limits);
    free_hash_string(c->site_max_num);
    if (c->lock != nullptr)
        free_qvrwlock(c->lock);
    qv_free(c);
}

int write_crawler_conf(crawler_config *c, d_string *out, crawler_conf_form form)
{
    if (out == nullptr)
        return 0;
    clear_d_string(out);
    if (c == nullptr)
        return 0;
    conf_text t{out, init_d_string(100), init_d_string(100), true};
    if (t.scratch != nullptr && t.scratch2 != nullptr) {
        read_hold_qvrwlock hold(c->lock);
        write_entry(t, c, form == CRAWLER_CONF_LOG);
    }
    else
        t.ok = false;
    free_d_string(t.scratch);
    free_d_string(t.scratch2);
    if (!t.ok)
        clear_d_string(out);
    return t.ok ? 1 : 0;
}
