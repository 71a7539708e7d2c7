// crawler_create: a crawler built from one configuration entry. The frontier works in a
// directory of its own beside the store unless the entry names another one, and only the
// frontier's own files are removed from it at start, so stored documents survive a start
// in a shared directory.
#include <sys/stat.h>

#include <cstring>
#include <ctime>

#include "qvcrawler/crawler.h"
#include "qvcrawler/crawler_conf.h"
#include "qvcrawler/crawler_log.h"
#include "qvcrawler/dir_walk.h"
#include "qvcrawler/flatsite_store.h"
#include "qvcrawler/frontier_handle.h"
#include "qvcrawler/nfrontier.h"
#include "qvcrawler/quota_counter.h"
#include "qvcrawler/request_settings.h"
#include "qvcrawler/robots_manager.h"
#include "qvcrawler/url_disk_cache.h"
#include "qvcrawler/url_filters.h"
#include "qvcrawler/url_hold.h"
#include "qvcrawler/xml_item_store.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvthread/qvrwlock.h"
#include "zade/hash_string.h"

namespace {

constexpr char kFrontierSuffix[] = ".frontier";   // the default frontier directory beside the store
constexpr char kDiskCachePrefix[] = "ndue_";

const char *text_of(const d_string *s)
{
    return s != nullptr ? get_buff_d_string(s) : "";
}

bool is_empty(const d_string *s)
{
    return s == nullptr || s->length == 0;
}

bool is_directory(const char *path)
{
    struct stat st;
    return path[0] != '\0' && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// The frontier's directory: the entry's temporary path, except that the store's own
// directory (which the entry gives when it names none) becomes "<store>.frontier", made
// when missing, so the frontier's files never mix with the documents by default.
d_string *frontier_directory_crawler(const crawler_config *conf)
{
    const char *temp = text_of(conf->temp_data_path);
    if (is_empty(conf->store_name) || strcmp(temp, text_of(conf->store_name)) != 0)
        return strdup_d_string(temp);
    d_string *dir = strdup_d_string(temp);
    if (dir == nullptr)
        return nullptr;
    while (dir->length > 1 && dir->buff[dir->length - 1] == '/')
        dir->buff[--dir->length] = '\0';
    if (!append_sprintf_d_string(dir, "%s", kFrontierSuffix)) {
        free_d_string(dir);
        return nullptr;
    }
    // A directory that cannot be made is reported by the directory check that follows.
    (void)mkdir(get_buff_d_string(dir), 0700);
    return dir;
}

// Removes the frontier's files (queue files "nfrontier.*", disk cache files "ndue_*") from
// the top of dir; anything else there, stored documents above all, stays.
void remove_frontier_files_crawler(const char *dir)
{
    dir_walk *walk = init_dir_walk();
    d_string *path = init_d_string(0);
    if (walk != nullptr && path != nullptr && start_dir_walk(walk, dir)) {
        const size_t dir_length = strlen(dir);
        const size_t prefix_length = strlen(NFRONTIER_PREFIX);
        while (next_file_dir_walk(walk)) {
            if (!get_file_dir_walk(path, walk) || path->length <= dir_length + 1)
                continue;
            const char *name = get_buff_d_string(path) + dir_length + 1;
            if (strchr(name, '/') != nullptr)
                continue;
            const bool ours = (strncmp(name, NFRONTIER_PREFIX, prefix_length) == 0 && name[prefix_length] == '.') ||
                              strncmp(name, kDiskCachePrefix, sizeof kDiskCachePrefix - 1) == 0;
            if (ours)
                remove(get_buff_d_string(path));
        }
    }
    free_d_string(path);
    free_dir_walk(walk);
}

// The host of a seed: the text between "http://" or "https://" and the next "/"; empty
// without either scheme.
void seed_host_crawler(d_string *out, const char *url)
{
    clear_d_string(out);
    const char *at = nullptr;
    if (strncmp(url, "http://", 7) == 0)
        at = url + 7;
    else if (strncmp(url, "https://", 8) == 0)
        at = url + 8;
    if (at == nullptr)
        return;
    const char *end = strchr(at, '/');
    const size_t n = end != nullptr ? static_cast<size_t>(end - at) : strlen(at);
    strncpy_d_string(out, at, n);
}

// Borrowed pointers to the strings of v, for the filter lists; null for none or no memory.
const char **pointers_of(const d_strings *v, uint32_t n)
{
    if (n == 0)
        return nullptr;
    const char **list = static_cast<const char **>(qv_alloc(n * sizeof(const char *)));
    if (list != nullptr)
        for (uint32_t i = 0; i < n; i++)
            list[i] = get_at_d_strings(nullptr, v, i);
    return list;
}

using filter_list_adder = uint32_t (*)(const char *const *list, uint32_t count, url_filters *set, int excluded);

// One filter list; the ones that could not be built are counted in the log.
void add_filters_crawler(crawler *c, const d_strings *v, filter_list_adder add, int excluded, const char *message)
{
    const uint32_t n = v != nullptr ? get_nb_strings_d_strings(v) : 0;
    if (n == 0)
        return;
    const char **list = pointers_of(v, n);
    const uint32_t added = list != nullptr ? add(list, n, c->filters, excluded) : 0;
    qv_free(list);
    if (added < n)
        log_format_crawler_log(c->log, 4, "s-comment", message, n - added);
}

bool fail_crawler(crawler *c, const char *text)
{
    QV_RAISE(QV_ERR_ERROR, "%s", text);
    free_crawler(c);
    return false;
}

uint32_t count_of(const d_strings *v)
{
    return v != nullptr ? get_nb_strings_d_strings(v) : 0;
}

const char *item(const d_strings *v, uint32_t i)
{
    return get_at_d_strings(nullptr, v, i);
}

// Steps up to the seeds and checkpoints, under the entry's read lock. False after the
// error, the crawler freed.
bool build_crawler(crawler *c, const crawler_config *conf, FILE *err)
{
    // Negative counts would wrap to billions of threads, a sleep of weeks or a checkpoint
    // at every round.
    if (conf->nb_spiders < 0)
        return fail_crawler(c, "The number of spiders configured is not valid.\n");
    if (conf->admin_thread_sleep_time < 0)
        return fail_crawler(c, "The admin thread sleep time configured is not valid.\n");
    c->admin_port = static_cast<uint32_t>(conf->admin_port);
    c->nb_spiders = static_cast<uint32_t>(conf->nb_spiders);
    c->stop_when_empty = static_cast<uint32_t>(conf->stop_when_empty);
    c->main_loop_sleep_ms = static_cast<uint32_t>(conf->admin_thread_sleep_time);
    c->script_links = static_cast<uint32_t>(conf->script_links);
    c->forever = static_cast<uint32_t>(conf->forever_mode);
    c->link_extraction_disabled = conf->link_extraction_disabled != 0 ? 1 : 0;
    const bool rss = strcmp(text_of(conf->type), "rss") == 0;
    if (rss)
        c->link_extraction_disabled = 1;

    // The frontier.
    d_string *dir = frontier_directory_crawler(conf);
    if (dir == nullptr)
        return fail_crawler(c, "Can't allocate more memory.");
    if (!is_directory(get_buff_d_string(dir))) {
        free_d_string(dir);
        return fail_crawler(c, "The temp directory for temporary data  is not valid .\n");
    }
    remove_frontier_files_crawler(get_buff_d_string(dir));
    nfrontier *f = init_nfrontier(get_buff_d_string(dir), static_cast<uint32_t>(conf->nb_queues),
                                  static_cast<uint32_t>(conf->queue_buffer_size));
    const uint32_t nb_bits = static_cast<uint32_t>(conf->disk_cache_size);
    url_disk_cache *cache = f != nullptr ? init_url_disk_cache(get_buff_d_string(dir), nb_bits) : nullptr;
    if (f != nullptr && cache != nullptr) {
        f->interval = static_cast<uint32_t>(conf->frontier_sleep_interval);
        c->frontier = nfrontier_to_frontier_handle(get_buff_d_string(dir), f, cache);   // owns both from now on
    } else {
        free_nfrontier(f);
    }
    free_d_string(dir);
    if (c->frontier == nullptr) {
        free_crawler(c);   // the frontier's own checks raised the error
        return false;
    }
    set_search_order_frontier_handle(c->frontier, conf->depth_first);
    c->frontier_sleep_mode = static_cast<uint32_t>(conf->frontier_sleep_mode);
    c->idle_sleep_ms = conf->frontier_sleep_interval != 0 ? static_cast<uint32_t>(conf->frontier_sleep_interval) : 1;
    c->convert_content = static_cast<uint32_t>(conf->convert_content);

    // Status and link files.
    if (!is_empty(conf->status_file_path)) {
        c->status_file = fopen(text_of(conf->status_file_path), "a+");
        if (c->status_file == nullptr) {
            QV_RAISE(QV_ERR_ERROR, "Couldn't open the status file %s", text_of(conf->status_file_path));
            free_crawler(c);
            return false;
        }
    } else {
        c->status_file = c->console;
    }
    if (!is_empty(conf->link_file_path) &&
        (c->link_file_base = strdup_d_string(text_of(conf->link_file_path))) == nullptr)
        return fail_crawler(c, "Can't allocate more memory.");

    // Request settings and the crawl quota.
    if (conf->retries >= 0)
        set_retries_request_settings(c->settings, static_cast<uint32_t>(conf->retries));
    if (conf->retry_wait >= 0)
        set_wait_request_settings(c->settings, static_cast<uint32_t>(conf->retry_wait));
    if (conf->timeout >= 0)
        set_timeout_request_settings(c->settings, static_cast<uint32_t>(conf->timeout));
    set_disable_all_cookies_request_settings(c->settings, conf->disable_all_cookies);
    for (uint32_t i = 0; i < count_of(conf->cookie_free_names); i++)
        add_cookie_free_name_request_settings(c->settings, item(conf->cookie_free_names, i));
    if (conf->quota_mbytes > 0)
        set_mb_limit_quota_counter(c->quota, conf->quota_mbytes);
    if (conf->quota_files > 0)
        set_files_limit_quota_counter(c->quota, conf->quota_files);
    if (!is_empty(conf->http_proxy))
        set_proxy_request_settings(c->settings, text_of(conf->http_proxy));

    // The log.
    if (!is_empty(conf->log_name)) {
        c->log = init_file_crawler_log(text_of(conf->log_name), conf->log_append);
        if (c->log == nullptr) {
            QV_RAISE(QV_ERR_ERROR, "Couldn't open the crawl log %s", text_of(conf->log_name));
            free_crawler(c);
            return false;
        }
        if (conf->log_mask >= 0)
            set_mask_crawler_log(c->log, conf->log_mask);
    } else {
        if (err != nullptr) {
            fputs("No log - creating /dev/null log instead\n", err);
            fflush(err);
        }
        if ((c->log = init_null_crawler_log()) == nullptr) {
            free_crawler(c);
            return false;
        }
    }

    // The store.
    if (conf->news_pipeline != 0) {
        c->store =
            init_xml_item_url_hold(text_of(conf->pipeline_host), conf->pipeline_port, conf->pipeline_raw, c->log);
    } else if (!is_empty(conf->store_name)) {
        c->store = init_flatsite_url_hold(text_of(conf->store_name), c->log);
        if (c->store != nullptr && conf->store_mbytes > 0)
            set_mb_quota_flatsite_url_hold(c->store, conf->store_mbytes);
        if (c->store != nullptr && conf->store_files > 0)
            set_files_quota_flatsite_url_hold(c->store, conf->store_files);
    } else {
        log_text_crawler_log(c->log, 4, "s-comment", "No store - creating /dev/null store instead\n",
                             CRAWLER_LOG_TEXT);
        c->store = init_null_url_hold();
    }
    if (c->store == nullptr) {
        free_crawler(c);
        return false;
    }

    // The user agent, read by the request settings through the crawler.
    if ((c->user_agent = strdup_d_string(text_of(conf->user_agent))) == nullptr ||
        !set_user_agent_robots_manager(c->robots, text_of(conf->user_agent)))
        return fail_crawler(c, "Can't allocate more memory.");
    set_honor_robots_manager(c->robots, conf->honor_robots);

    // URL filters, in their order.
    add_filters_crawler(c, conf->restricted_urls, add_prefix_list_url_filters, 0,
                        "Couldn't create %u restricted URL filters\n");
    add_filters_crawler(c, conf->excluded_urls, add_prefix_list_url_filters, 1,
                        "Couldn't create %u excluded URL filters\n");
    add_filters_crawler(c, conf->restricted_extensions, add_extension_list_url_filters, 0,
                        "Couldn't create %u restricted extension filters\n");
    add_filters_crawler(c, conf->excluded_extensions, add_extension_list_url_filters, 1,
                        "Couldn't create %u excluded extension filters\n");
    add_filters_crawler(c, conf->restricted_regexes, add_regex_list_url_filters, 0,
                        "Couldn't create %u restricted regex filters\n");
    add_filters_crawler(c, conf->excluded_regexes, add_regex_list_url_filters, 1,
                        "Couldn't create %u excluded regex filters\n");

    // Cookies, substitutions and credentials.
    const uint32_t nb_cookies = count_of(conf->cookie_values);
    for (uint32_t i = 0; i < nb_cookies; i++)
        add_cookie_request_settings(c->settings, item(conf->cookie_domains, i), item(conf->cookie_paths, i),
                                    item(conf->cookie_names, i), item(conf->cookie_values, i));
    for (uint32_t i = 0; i < count_of(conf->substitution_sources); i++)
        add_substitution_request_settings(c->settings, item(conf->substitution_sources, i),
                                          item(conf->substitution_targets, i));
    for (uint32_t i = 0; i < count_of(conf->credential_sites); i++)
        add_credential_request_settings(c->settings, item(conf->credential_sites, i), item(conf->credential_users, i),
                                        item(conf->credential_passwords, i));

    // Seeds and their page limits.
    const uint32_t n = count_of(conf->seeds);
    if (n > 0) {
        c->seed_page_limits = static_cast<uint32_t *>(qv_alloc0(n * sizeof(uint32_t)));
        c->seed_page_counts = static_cast<uint32_t *>(qv_alloc0(n * sizeof(uint32_t)));
        c->seed_hosts = init_hash_string(2 * n, 0);
        nfrontier_handle_state *state = static_cast<nfrontier_handle_state *>(c->frontier->frontier);
        if (state->frontier->blocked_hosts == nullptr)
            state->frontier->blocked_hosts = init_hash_string(2 * n, 0);
        if (c->seed_page_limits == nullptr || c->seed_page_counts == nullptr || c->seed_hosts == nullptr ||
            state->frontier->blocked_hosts == nullptr)
            return fail_crawler(c, "Can't allocate more memory.");
        d_string *host = init_d_string(0);
        if (host == nullptr)
            return fail_crawler(c, "Can't allocate more memory.");
        for (uint32_t i = 0; i < n; i++) {
            const char *seed = item(conf->seeds, i);
            add_frontier_handle(c->frontier, seed, nullptr);
            d_strings_add_str(c->seeds, seed);
            const uint32_t stored = static_cast<uint32_t>(get_at_dl_tab(conf->seed_page_limits, i));
            c->seed_page_limits[i] = rss ? CRAWLER_NO_PAGE_LIMIT : stored;
            if (stored != CRAWLER_NO_PAGE_LIMIT) {
                seed_host_crawler(host, seed);
                if (host->length != 0)
                    add_elt_hash_string(c->seed_hosts, get_buff_d_string(host), i);
            }
        }
        free_d_string(host);
        c->nb_seeds = n;
    }

    // Checkpoints.
    if (!is_empty(conf->checkpoint_dir)) {
        if (conf->checkpoint_interval < 0)
            return fail_crawler(c, "The checkpoint interval configured is not valid.\n");
        c->checkpoint_interval = conf->checkpoint_interval;
        if (!is_directory(text_of(conf->checkpoint_dir)))
            return fail_crawler(c, "The directory configured for checkpoint is not valid.\n");
        if ((c->checkpoint_dir = strdup_d_string(text_of(conf->checkpoint_dir))) == nullptr)
            return fail_crawler(c, "Can't allocate more memory.");
        if (c->checkpoint_interval != 0)
            c->next_checkpoint_time =
                static_cast<uint32_t>(time(nullptr)) + static_cast<uint32_t>(c->checkpoint_interval);
    }
    return true;
}

}  // namespace

crawler *create_crawler(crawler_config *conf, FILE *out, FILE *err)
{
    if (QV_FAILED(conf != nullptr))
        return nullptr;
    crawler *c = init_crawler();
    if (c == nullptr)
        return nullptr;
    c->console = out;
    c->error_console = err;
    {
        read_hold_qvrwlock hold(conf->lock);
        if (!build_crawler(c, conf, err))
            return nullptr;
    }
    // The logged entry masks cookie values and passwords; the writer takes the read lock.
    d_string *text = init_d_string(0);
    if (text != nullptr && write_crawler_conf(conf, text, CRAWLER_CONF_LOG))
        log_text_crawler_log(c->log, 1, "x-config-file", get_buff_d_string(text),
                             static_cast<int64_t>(text->length));
    free_d_string(text);
    return c;
}
