// robots_manager: the site dictionary with its fetch placeholder, and the record table.
#include "qvcrawler/robots_manager.h"

#include "qvcrawler/url_host.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvthread/qvrwlock.h"
#include "zade/hash_string.h"

namespace {

constexpr uint32_t kFirstCapacity = 16;

// The record's entry number, once stored (write lock held); 0 when the table cannot grow.
uint32_t store_record_robots_manager(robots_manager *manager, robots_rules *rules)
{
    const uint32_t number = static_cast<uint32_t>(manager->next_entry);
    if (number >= QV_NONE)
        return 0;
    if (number >= manager->capacity) {
        const uint32_t grown = manager->capacity < kFirstCapacity ? kFirstCapacity : manager->capacity * 2;
        void *more = qv_realloc(manager->records, static_cast<uint64_t>(grown) * sizeof(robots_rules *));
        if (more == nullptr)
            return 0;
        manager->records = static_cast<robots_rules **>(more);
        for (uint32_t i = manager->capacity; i < grown; i++)
            manager->records[i] = nullptr;
        manager->capacity = grown;
    }
    manager->records[number] = rules;
    manager->next_entry++;
    return number;
}

// The URL's site fetched and entered; the entry value. Called with no lock held, after
// this spider entered the placeholder.
uint32_t fetch_site_robots_manager(robots_manager *manager, const char *host, void *fetcher, dt_engine *pool)
{
    robots_rules *rules = nullptr;
    if (manager->get != nullptr) {
        lock_reader_qvrwlock(manager->lock);
        d_string *agent = strdup_d_string(get_buff_d_string(manager->user_agent));
        unlock_reader_qvrwlock(manager->lock);
        if (agent != nullptr)
            rules = fetch_robots_rules(host, get_buff_d_string(agent), fetcher, manager->get, pool);
        free_d_string(agent);
    }
    lock_writer_qvrwlock(manager->lock);
    uint32_t value = ROBOTS_MANAGER_NO_RULES;
    if (rules != nullptr) {
        value = store_record_robots_manager(manager, rules);
        if (value == 0) {
            free_robots_rules(rules);   // no room: the site is open rather than stuck
            rules = nullptr;
        }
    }
    // The placeholder is always replaced, so waiting spiders never wait on a lost fetch.
    chg_info_hash_string(manager->sites, host, value);
    unlock_writer_qvrwlock(manager->lock);
    return value;
}

}  // namespace

robots_manager *init_robots_manager(uint32_t size)
{
    robots_manager *manager = static_cast<robots_manager *>(qv_alloc0(sizeof(robots_manager)));
    if (manager == nullptr)
        return nullptr;
    manager->honor = 1;
    manager->next_entry = static_cast<int32_t>(ROBOTS_MANAGER_FIRST_ENTRY);
    manager->wait_limit_ms = ROBOTS_MANAGER_WAIT_LIMIT_S * 1000;
    manager->sites = init_hash_string(size, 0);
    manager->user_agent = init_d_string(32);
    manager->lock = init_qvrwlock();
    if (manager->sites == nullptr || manager->user_agent == nullptr || manager->lock == nullptr) {
        free_robots_manager(manager);
        return nullptr;
    }
    return manager;
}

void free_robots_manager(robots_manager *manager)
{
    if (manager == nullptr)
        return;
    for (uint32_t i = 0; i < manager->capacity; i++)
        free_robots_rules(manager->records[i]);
    qv_free(manager->records);
    free_hash_string(manager->sites);
    free_d_string(manager->user_agent);
    if (manager->lock != nullptr)
        free_qvrwlock(manager->lock);
    qv_free(manager);
}

int set_user_agent_robots_manager(robots_manager *manager, const char *agent)
{
    lock_writer_qvrwlock(manager->lock);
    const int done = strcpy_d_string(manager->user_agent, agent != nullptr ? agent : "");
    unlock_writer_qvrwlock(manager->lock);
    return done;
}

void set_honor_robots_manager(robots_manager *manager, int32_t honor)
{
    manager->honor = honor;
}

void set_get_robots_manager(robots_manager *manager, robots_get_robots_rules get)
{
    manager->get = get;
}

robots_rules *get_robots_robots_manager(robots_manager *manager, const char *url, void *fetcher, dt_engine *pool)
{
    if (manager == nullptr)
        return nullptr;
    d_string *host = init_d_string(64);
    if (host == nullptr)
        return nullptr;
    if (!get_host_url_host(host, url)) {
        free_d_string(host);
        return nullptr;
    }
    const char *site = get_buff_d_string(host);
    lock_writer_qvrwlock(manager->lock);
    uint32_t value = get_info_hash_string(site, manager->sites);
    if (value == QV_NONE) {
        // An empty host is never found by the dictionary: such a URL has no rules.
        const bool entered = site[0] != '\0' &&
                             add_elt_hash_string(manager->sites, site, ROBOTS_MANAGER_FETCHING) != HASH_STRING_ADD_FAILED;
        unlock_writer_qvrwlock(manager->lock);
        value = entered ? fetch_site_robots_manager(manager, site, fetcher, pool) : ROBOTS_MANAGER_NO_RULES;
    }
    else {
        unlock_writer_qvrwlock(manager->lock);
        // Bounded by a count of polls, not the clock, so the wait is the same whatever the
        // sleep function does (a test's no-op sleep must not spin until a deadline).
        uint32_t polls_left = manager->wait_limit_ms / ROBOTS_MANAGER_POLL_MS;
        while (value == ROBOTS_MANAGER_FETCHING) {
            if (polls_left == 0) {
                value = ROBOTS_MANAGER_NO_RULES;
                break;
            }
            polls_left--;
            call_sleep_spider(manager->sleep, ROBOTS_MANAGER_POLL_MS);
            lock_reader_qvrwlock(manager->lock);
            value = get_info_hash_string(site, manager->sites);
            unlock_reader_qvrwlock(manager->lock);
        }
    }
    free_d_string(host);
    if (value < ROBOTS_MANAGER_FIRST_ENTRY || value == QV_NONE)
        return nullptr;
    lock_reader_qvrwlock(manager->lock);
    robots_rules *rules = value < manager->capacity ? manager->records[value] : nullptr;
    unlock_reader_qvrwlock(manager->lock);
    return rules;
}

int is_allowed_robots_manager(robots_manager *manager, const char *url, void *fetcher, dt_engine *pool)
{
    if (manager == nullptr || manager->honor == 0)
        return 1;
    return is_allowed_robots_rules(get_robots_robots_manager(manager, url, fetcher, pool), url);
}
