// fetchd: start-up, run and shut-down of one crawl process.
#include "qvcrawler/fetchd.h"

#include <atomic>
#include <string>
#include <vector>

#include "qvcrawler/admin_server.h"
#include "qvcrawler/checkpoint.h"
#include "qvcrawler/content_plugins.h"
#include "qvcrawler/crawler.h"
#include "qvcrawler/crawler_conf.h"
#include "qvcrawler/crawler_log.h"
#include "qvcrawler/fetchd_args.h"
#include "qvcrawler/url_date_map.h"
#include "qvcrawler/url_hold.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/nxml_parse.h"
#include "qvltk/parse_repository.h"
#include "qvskt/skt.h"
#include "qvstd/common_options.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_fatal.h"
#include "zade/hash_string.h"

namespace {

// The stream the installed handler writes to: the error handler has no argument of its own.
std::atomic<FILE *> error_stream{nullptr};

void write_error_fetchd(const char *prefix, const char *text)
{
    FILE *stream = error_stream.load(std::memory_order_acquire);
    if (stream != nullptr) {
        fprintf(stream, "%s%s\n", prefix, text);
        fflush(stream);
    }
}

// Errors raised where nothing can go on end the process with status 1 (the fatal hook's
// default ending); warnings and messages are reported and the work goes on.
void catch_error_fetchd(uint32_t code, const char *text)
{
    switch (code) {
    case QV_ERR_ERROR:
        write_error_fetchd("ERROR: ", text);
        qv_fatal_text("");
    case QV_ERR_MEMORY:
        write_error_fetchd("", "MEMORY LIMIT");
        qv_fatal_text("");
    case QV_ERR_WARNING:
        write_error_fetchd("WARNING: ", text);
        return;
    default:
        write_error_fetchd("MESSAGE: ", text);
        return;
    }
}

// Errors of the start-up are trapped: each is written, then the program returns 1.
void report_trapped_fetchd(uint32_t, const char *text)
{
    write_error_fetchd("ERROR: ", text);
}

// The process-wide services of one run, released in reverse order by the destructor.
struct fetchd_services {
    qv_error_handler previous_handler = nullptr;
    FILE *previous_stream = nullptr;
    qv_error_trap trap{};
    bool trapped = false;
    bool sockets = false;
    bool parse_repository = false;
    bool nxml_repository = false;
    crawler *run = nullptr;           // the one crawler of the process
    hash_string *url_date_map = nullptr;

    explicit fetchd_services(FILE *err)
    {
        previous_stream = error_stream.exchange(err, std::memory_order_acq_rel);
        previous_handler = get_pcatch();
        set_pcatch(catch_error_fetchd);
        trap.report = report_trapped_fetchd;
        set_qv_error_trap(&trap);
        trapped = true;
    }
    // The start-up is over: errors from here on take the handler's way.
    void untrap()
    {
        if (trapped)
            unset_qv_error_trap(&trap);
        trapped = false;
    }
    bool failed() const { return trap.nb_errors > 0; }
    ~fetchd_services()
    {
        // The crawler borrows the map: it goes first.
        free_crawler(run);
        free_hash_string(url_date_map);
        if (parse_repository)
            delete_parse_repository();
        if (nxml_repository)
            delete_nxml_repository();
        if (sockets)
            skt_term();
        untrap();
        set_pcatch(previous_handler);
        error_stream.store(previous_stream, std::memory_order_release);
    }
};

// Step 3: sockets, the grammar repository (from the file when one is named), the XML
// reader's grammar. 0 after a reported error.
int start_services_fetchd(fetchd_services *services, const fetchd_args &args)
{
    skt_init();
    services->sockets = true;
    // A repository read from a file holds automata and alphabets read back by kind.
    if (register_qvfs_kinds() != 1)
        return 0;
    if (args.parse_repository != nullptr) {
        if (set_parse_repository(args.parse_repository) == nullptr)
            return 0;
        services->parse_repository = true;
    }
    if (get_parse_repository() == nullptr || !services->parse_repository) {
        if (create_parse_repository() == 0)
            return 0;
        services->parse_repository = true;
    }
    if (create_nxml_repository() == 0)
        return 0;
    services->nxml_repository = true;
    return services->failed() ? 0 : 1;
}

crawler *load_crawler_fetchd(const fetchd_args &args, FILE *out, FILE *err)
{
    crawler_config *config = args.no_libxml != 0 ? read_crawler_config(args.conf_path, args.crawler_name)
                                                 : read_crawler_config_libxml(args.conf_path, args.crawler_name);
    if (config == nullptr)
        return nullptr;
    crawler *made = create_crawler(config, out, err);
    free_crawler_config(config);
    return made;
}

// Step 9: raw first, then HTML and the external programs unless raw is forced. A program
// that does not start is reported and skipped.
void attach_plugins_fetchd(crawler *c, const fetchd_args &args, FILE *err)
{
    content_plugin_set *set = get_content_plugins_crawler(c);
    register_raw_content_plugin(set, args.raw_mode);
    if (args.raw_mode == CONTENT_PLUGIN_RAW_FORCED)
        return;
    register_html_content_plugin(set);
    for (const std::vector<char *> &command : args.plugins) {
        if (command[0] == nullptr || attach_content_plugin(set, command.data()) == 0) {
            fprintf(err, "Couldn't load content plugin '%s'\n", command[0] != nullptr ? command[0] : "");
            fflush(err);
        }
    }
}

}  // namespace

int fetchd_main(int argc, char **argv, FILE *out, FILE *err)
{
    // A copy: the generic options are taken out of it, never out of the caller's vector.
    std::vector<char *> words(argv, argv + argc);
    words.push_back(nullptr);
    int count = argc;
    char **vector = words.data();
    prarg(&count, &vector);
    fetchd_args args;
    const fetchd_args_outcome outcome = read_fetchd_args(count, vector, &args, out, err);
    if (outcome == FETCHD_ARGS_HELP)
        return 0;
    if (outcome == FETCHD_ARGS_REFUSED)
        return 1;

    prarg(&count, &vector);
    fetchd_services services(err);
    if (start_services_fetchd(&services, args) == 0)
        return 1;
    if (args.mode == FETCHD_WRITE_REPOSITORY) {
        const int written = write_rep_parse_repository(out);
        fflush(out);
        release_file_file_cookies(out);   // the stream stays open: it is the caller's
        return written != 0 && !services.failed() ? 0 : 1;
    }
    if (args.conf_path == nullptr) {
        write_usage_fetchd(err);
        return 1;
    }

    services.run = load_crawler_fetchd(args, out, err);
    if (services.run == nullptr || services.failed()) {
        fprintf(err, "Couldn't load crawler (%s #%s). Aborting\n", args.conf_path,
                args.crawler_name != nullptr ? args.crawler_name : "");
        fflush(err);
        return 1;
    }
    crawler *c = services.run;
    // Only a fresh crawl starts from an empty store: a dump reports on the stored crawl
    // and must leave it as it is.
    if (args.mode == FETCHD_CRAWL) {
        if (clear_flatsite_store(c) == 0 || services.failed())
            return 1;
    } else if (args.mode == FETCHD_RESTORE) {
        if (restore_crawler_checkpoint(c) == 0 || services.failed())
            return 1;
    }
    // Periodic checkpoints and the administration page's "checkpoint now" go through here.
    c->checkpoint = take_checkpoint_crawler;
    // The administration pages on the admin port, loopback and allow-listed peers only.
    c->admin_main = crawler_admin_server_main;
    if (args.url_date_map != nullptr) {
        services.url_date_map = load_url_date_map(args.url_date_map);
        if (services.url_date_map != nullptr)
            set_url_date_map_crawler(c, services.url_date_map);
    }
    attach_plugins_fetchd(c, args, err);
    if (services.failed())
        return 1;
    services.untrap();

    crawler_log *log = get_log_crawler(c);
    if (args.mode == FETCHD_DUMP) {
        dump_crawler(c, out);
        fflush(out);
        release_file_file_cookies(out);
    } else {
        std::string line;
        for (int i = 0; i < count; i++) {
            line += vector[i];
            line += ' ';
        }
        log_text_crawler_log(log, CRAWLER_LOG_STATUS, "x-cmdline-arguments", line.c_str(), CRAWLER_LOG_TEXT);
        if (args.nb_spiders > 0)
            set_nb_spiders_crawler(c, static_cast<uint32_t>(args.nb_spiders));
        if (args.admin_port >= -1)
            set_admin_port_crawler(c, static_cast<uint32_t>(args.admin_port));
        if (args.admin_thread_sleep_time > 0)
            set_admin_thread_sleep_time_crawler(c, static_cast<uint32_t>(args.admin_thread_sleep_time));
        if (args.stop_when_empty != 0)
            set_stop_when_empty_crawler(c, 1);
        run_crawler(c);
    }
    log_text_crawler_log(log, CRAWLER_LOG_STATUS, "s-comment", "Crawling process success!\n", CRAWLER_LOG_TEXT);
    return 0;
}
