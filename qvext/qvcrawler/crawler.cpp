// crawler: creation with the defaults, release, the main loop and the operations the
// program and the administration pages call.
#include "qvcrawler/crawler.h"

#include <sys/stat.h>

#include <cstdint>
#include <ctime>

#include "qvcrawler/content_hashes.h"
#include "qvcrawler/content_plugins.h"
#include "qvcrawler/crawler_log.h"
#include "qvcrawler/frontier_handle.h"
#include "qvcrawler/quota_counter.h"
#include "qvcrawler/request_settings.h"
#include "qvcrawler/robots_manager.h"
#include "qvcrawler/spider.h"
#include "qvcrawler/url_filters.h"
#include "qvcrawler/url_hold.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvthread/qvlock.h"
#include "qvthread/qvthread.h"
#include "zade/hash_string.h"

namespace {

// Holds the crawler lock for a scope.
class crawler_hold {
  public:
    explicit crawler_hold(crawler *c) : lock_(c->lock) { lock_qvnlock(lock_); }
    ~crawler_hold() { unlock_qvnlock(lock_); }
    crawler_hold(const crawler_hold &) = delete;
    crawler_hold &operator=(const crawler_hold &) = delete;

  private:
    qvnlock *lock_;
};

uint32_t now_crawler(const crawler *c)
{
    return c->clock != nullptr ? c->clock() : static_cast<uint32_t>(time(nullptr));
}

// A line of the crawl log; a crawler without one (not yet made) logs nothing.
void note_crawler(crawler *c, int32_t level, const char *fields, const char *text)
{
    if (c->log != nullptr)
        log_text_crawler_log(c->log, level, fields, text, CRAWLER_LOG_TEXT);
}

void say_crawler(FILE *console, const char *text)
{
    if (console != nullptr) {
        fputs(text, console);
        fflush(console);
    }
}

// A checkpoint when an interval and a directory are set; the next one is due an interval
// later. 1 when one was taken. Caller holds the crawler lock.
int checkpoint_step_crawler(crawler *c)
{
    if (c->checkpoint_interval == 0 || c->checkpoint_dir == nullptr || c->checkpoint_dir->length == 0)
        return 0;
    const char *dir = get_buff_d_string(c->checkpoint_dir);
    const int taken = c->checkpoint != nullptr && c->checkpoint(c, dir) ? 1 : 0;
    if (taken && c->log != nullptr)
        log_format_crawler_log(c->log, 1, "s-comment", "Checkpointed the crawler to %s\n", dir);
    // A failed checkpoint is retried at the next interval, not at every round.
    c->next_checkpoint_time = now_crawler(c) + static_cast<uint32_t>(c->checkpoint_interval);
    return taken;
}

// One round of the main loop's checks, under the crawler lock. 1 when the crawl is to stop.
int check_crawler(crawler *c)
{
    crawler_hold hold(c);
    int stop = 0;
    if (c->forever == 0) {
        if (c->quota != nullptr && is_reached_quota_counter(c->quota)) {
            note_crawler(c, 2, "s-comment", "Stopping crawl - Crawler's quota exceeded");
            set_stop_crawler(c, 1);
            say_crawler(c->console, "stop the crawler because quota full!\n");
            stop = 1;
        } else if (c->stop_when_empty != 0 && is_horizon_empty_frontier_handle(c->frontier) == 1) {
            note_crawler(c, 2, "s-comment", "Stopping crawl - URL horizon empty");
            set_stop_crawler(c, 1);
            say_crawler(c->console, "stop the crawler because horizon empty and no active threads!\n");
            stop = 1;
        }
    }
    if (!stop && now_crawler(c) > c->next_checkpoint_time)
        checkpoint_step_crawler(c);
    if (c->log != nullptr)
        flush_crawler_log(c->log);
    return stop;
}

}  // namespace

int open_link_file_crawler(crawler *c, uint64_t full_size)
{
    if (c->link_file != nullptr || c->link_file_base == nullptr)
        return c->link_file != nullptr ? 1 : 0;
    d_string *name = init_d_string(0);
    struct stat status {};
    bool named = false;
    // A full file is skipped only while one exists under the number: the loop ends at the
    // first other name, and at the last number at worst.
    while (name != nullptr && c->link_file_number < UINT32_MAX) {
        c->link_file_number++;
        if (!sprintf_d_string(name, "%s.%u", get_buff_d_string(c->link_file_base), c->link_file_number))
            break;
        if (full_size != 0 && stat(get_buff_d_string(name), &status) == 0 && S_ISREG(status.st_mode) &&
            static_cast<uint64_t>(status.st_size) >= full_size)
            continue;
        named = true;
        break;
    }
    if (named)
        c->link_file = fopen(get_buff_d_string(name), "a+");
    if (c->link_file == nullptr) {
        if (c->error_console != nullptr && named) {
            fprintf(c->error_console, "The link file %s cann't be opened to write. The links will not be stored.\n",
                    get_buff_d_string(name));
            fflush(c->error_console);
        }
        free_d_string(name);
        free_d_string(c->link_file_base);
        c->link_file_base = nullptr;
        return 0;
    }
    free_d_string(c->link_file_name);
    c->link_file_name = name;
    return 1;
}

crawler *init_crawler()
{
    crawler *c = static_cast<crawler *>(qv_alloc0(sizeof(crawler)));
    if (c == nullptr)
        return nullptr;
    c->lock = init_qvnlock();
    c->filters = init_url_filters();
    c->robots = init_robots_manager(CRAWLER_ROBOTS_SITES);
    c->seen = init_content_hashes();
    c->plugins = init_content_plugin_set();
    c->quota = init_quota_counter();
    c->settings = init_request_settings(c);
    c->seeds = init_d_strings(CRAWLER_SEED_ROOM);
    if (c->lock == nullptr || c->filters == nullptr || c->robots == nullptr || c->seen == nullptr ||
        c->plugins == nullptr || c->quota == nullptr || c->settings == nullptr || c->seeds == nullptr) {
        free_crawler(c);
        return nullptr;
    }
    c->admin_port = CRAWLER_DEFAULT_ADMIN_PORT;
    c->nb_spiders = CRAWLER_DEFAULT_NB_SPIDERS;
    c->main_loop_sleep_ms = CRAWLER_DEFAULT_MAIN_LOOP_SLEEP_MS;
    c->convert_content = 1;
    return c;
}

void free_crawler(crawler *c)
{
    if (c == nullptr)
        return;
    qvnlock *lock = c->lock;
    if (lock != nullptr)
        lock_qvnlock(lock);
    free_frontier_handle(c->frontier);
    free_url_filters(c->filters);
    free_robots_manager(c->robots);
    free_url_hold(c->store);
    free_content_hashes(c->seen);
    free_content_plugin_set(c->plugins);
    free_crawler_log(c->log);
    free_quota_counter(c->quota);
    free_request_settings(c->settings);
    free_d_string(c->user_agent);
    free_d_string(c->checkpoint_dir);
    free_d_string(c->link_file_base);
    free_d_string(c->link_file_name);
    if (c->seeds != nullptr)
        rm_d_strings(c->seeds, c->seeds->owner);
    qv_free(c->seed_page_limits);
    qv_free(c->seed_page_counts);
    free_hash_string(c->seed_hosts);
    // The consoles are the program's streams: only a status file of our own is closed.
    if (c->status_file != nullptr && c->status_file != c->console && c->status_file != c->error_console)
        fclose(c->status_file);
    if (c->link_file != nullptr)
        fclose(c->link_file);
    if (lock != nullptr) {
        unlock_qvnlock(lock);
        free_qvnlock(lock);
    }
    qv_free(c);
}

uint32_t run_crawler(crawler *c)
{
    uint32_t n;
    {
        crawler_hold hold(c);
        c->running = 1;
        n = c->nb_spiders;
        if (n == 0) {
            c->running = 0;
            return 0;
        }
        open_link_file_crawler(c, 0);
    }
    qvthread **threads = static_cast<qvthread **>(qv_alloc0(n * sizeof(qvthread *)));
    if (threads == nullptr) {
        crawler_hold hold(c);
        c->running = 0;
        return 0;
    }
    note_crawler(c, 1, "s-comment", "Crawler main loop started");
    const uint32_t started = start_spiders_crawler(c, n, threads, nullptr);
    qvthread *admin = nullptr;
    // A crawl whose administration thread could not start (the error is raised) goes on
    // without it: the spiders and the main loop do not depend on it.
    if (started == n && c->admin_main != nullptr)
        admin = create_joinable_qvthread(c->admin_main, c);
    while (started == n && get_stop_crawler(c) == 0) {
        call_sleep_spider(c->sleep, c->main_loop_sleep_ms);
        if (check_crawler(c))
            break;
    }
    if (started == n)
        join_spiders_crawler(threads, n);
    qv_free(threads);
    if (admin != nullptr) {
        join_qvthread(admin);
        free_qvthread(admin);
    }
    note_crawler(c, 1, "s-comment", "Crawler main loop ended");
    if (c->log != nullptr)
        flush_crawler_log(c->log);
    crawler_hold hold(c);
    c->running = 0;
    return started;
}

namespace {

// A setting a running crawl has already read: changed only before the crawl starts.
void set_while_idle_crawler(crawler *c, uint32_t crawler::*field, uint32_t value)
{
    crawler_hold hold(c);
    if (c->running == 0)
        c->*field = value;
}

}  // namespace

void set_nb_spiders_crawler(crawler *c, uint32_t n)
{
    set_while_idle_crawler(c, &crawler::nb_spiders, n);
}

void set_admin_port_crawler(crawler *c, uint32_t port)
{
    set_while_idle_crawler(c, &crawler::admin_port, port);
}

void set_stop_when_empty_crawler(crawler *c, uint32_t flag)
{
    set_while_idle_crawler(c, &crawler::stop_when_empty, flag);
}

void set_admin_thread_sleep_time_crawler(crawler *c, uint32_t ms)
{
    crawler_hold hold(c);
    c->main_loop_sleep_ms = ms;
}

namespace {

int add_dated_url_crawler(const char *key, uint32_t, uint32_t, void *user)
{
    add_frontier_handle(static_cast<frontier_handle *>(user), key, nullptr);
    return 1;
}

}  // namespace

void set_url_date_map_crawler(crawler *c, hash_string *map)
{
    crawler_hold hold(c);
    if (map == c->url_date_map)
        return;
    c->url_date_map = map;
    if (map != nullptr && c->frontier != nullptr)
        enumerate_hash_string(map, add_dated_url_crawler, c->frontier);
}

content_plugin_set *get_content_plugins_crawler(crawler *c)
{
    return c->plugins;
}

crawler_log *get_log_crawler(crawler *c)
{
    return c->log;
}

void pause_crawler(crawler *c)
{
    crawler_hold hold(c);
    set_pause_crawler(c, 1);
    notify_all_qvnlock(c->lock);
}

void resume_crawler(crawler *c)
{
    crawler_hold hold(c);
    set_pause_crawler(c, 0);
    notify_all_qvnlock(c->lock);
}

void shutdown_crawler(crawler *c)
{
    crawler_hold hold(c);
    note_crawler(c, 2, "s-comment", "Crawler manually stopped.");
    set_stop_crawler(c, 1);
    notify_all_qvnlock(c->lock);
}

uint32_t get_admin_port_crawler(crawler *c)
{
    crawler_hold hold(c);
    return c->admin_port;
}

int set_user_agent_crawler(crawler *c, const char *agent)
{
    crawler_hold hold(c);
    if (agent == nullptr) {
        if (c->user_agent != nullptr)
            clear_d_string(c->user_agent);
        return 1;
    }
    if (c->user_agent == nullptr) {
        c->user_agent = strdup_d_string(agent);
        return c->user_agent != nullptr ? 1 : 0;
    }
    return strcpy_d_string(c->user_agent, agent) ? 1 : 0;
}

void get_user_agent_crawler(crawler *c, d_string *out)
{
    clear_d_string(out);
    crawler_hold hold(c);
    if (c->user_agent != nullptr && !strcpy_d_string(out, get_buff_d_string(c->user_agent)))
        clear_d_string(out);
}

int get_checkpoint_settings_crawler(crawler *c, d_string *dir, int32_t *interval)
{
    clear_d_string(dir);
    crawler_hold hold(c);
    *interval = c->checkpoint_interval;
    if (c->checkpoint_dir == nullptr || c->checkpoint_dir->length == 0)
        return 0;
    return strcpy_d_string(dir, get_buff_d_string(c->checkpoint_dir)) ? 1 : 0;
}

int checkpoint_now_crawler(crawler *c)
{
    crawler_hold hold(c);
    return checkpoint_step_crawler(c);
}
