// fetchd_args: the command-line table of _fetchd.
#include "qvcrawler/fetchd_args.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "qvcrawler/content_plugins.h"

namespace {

// Decimal as strtol reads it; a non-number gives 0 and an out-of-range one its int32 bound,
// so no value is ever undefined.
int32_t read_decimal(const char *text)
{
    errno = 0;
    const long value = strtol(text, nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

bool is(const char *word, const char *option)
{
    return strcmp(word, option) == 0;
}

}  // namespace

void write_usage_fetchd(FILE *stream)
{
    fputs("Usage: _fetchd [-conf crawler.conf] [-crawler-name name] [-spiders <int>] [-admin-port <int>] "
          "[-stop-when-empty] [-restore] [-admin-thread-sleep-time <int>] [-no-libxml] \n",
          stream);
    fflush(stream);
}

fetchd_args_outcome read_fetchd_args(int argc, char **argv, fetchd_args *args, FILE *out, FILE *err)
{
    *args = fetchd_args{};
    if (argc < 2) {
        write_usage_fetchd(err);
        return FETCHD_ARGS_REFUSED;
    }
    for (int i = 1; i < argc; i++) {
        const char *word = argv[i];
        // The options that take the next argument; one that stands last is refused.
        const bool takes_value = is(word, "-conf") || is(word, "-load") || is(word, "-crawler-name") ||
                                 is(word, "-spiders") || is(word, "-admin-port") ||
                                 is(word, "-admin-thread-sleep-time") || is(word, "-parse-repository") ||
                                 is(word, "-url-date-map");
        if (takes_value && i + 1 >= argc) {
            write_usage_fetchd(err);
            return FETCHD_ARGS_REFUSED;
        }
        if (is(word, "-conf")) {
            args->conf_path = argv[++i];
            args->mode = FETCHD_CRAWL;
        } else if (is(word, "-load")) {
            args->conf_path = argv[++i];
            args->mode = FETCHD_RESTORE;
        } else if (is(word, "-restore")) {
            args->mode = FETCHD_RESTORE;
        } else if (is(word, "-save")) {
            args->mode = FETCHD_DUMP;
        } else if (is(word, "-create-parse-repository")) {
            args->mode = FETCHD_WRITE_REPOSITORY;
        } else if (is(word, "-crawler-name")) {
            args->crawler_name = argv[++i];
        } else if (is(word, "-spiders")) {
            args->nb_spiders = read_decimal(argv[++i]);
        } else if (is(word, "-admin-port")) {
            args->admin_port = read_decimal(argv[++i]);
        } else if (is(word, "-admin-thread-sleep-time")) {
            args->admin_thread_sleep_time = read_decimal(argv[++i]);
        } else if (is(word, "-stop-when-empty")) {
            args->stop_when_empty = 1;
        } else if (is(word, "-no-libxml")) {
            args->no_libxml = 1;
        } else if (is(word, "-parse-repository")) {
            args->parse_repository = argv[++i];
        } else if (is(word, "-url-date-map")) {
            args->url_date_map = argv[++i];
        } else if (is(word, "-enable-raw")) {
            args->raw_mode = CONTENT_PLUGIN_RAW_ENABLED;
        } else if (is(word, "-force-raw")) {
            args->raw_mode = CONTENT_PLUGIN_RAW_FORCED;
        } else if (is(word, "-content-plugin")) {
            // Up to the next word that begins with ';', which is consumed, or to the end.
            std::vector<char *> command;
            for (i++; i < argc && argv[i][0] != ';'; i++)
                command.push_back(argv[i]);
            command.push_back(nullptr);
            args->plugins.push_back(std::move(command));
        } else if (is(word, "-h")) {
            write_usage_fetchd(out);
            return FETCHD_ARGS_HELP;
        } else {
            fprintf(err, "Unrecognized option: '%s'\n", word);
            write_usage_fetchd(err);
            return FETCHD_ARGS_REFUSED;
        }
    }
    if (args->mode == FETCHD_NO_MODE) {
        write_usage_fetchd(err);
        return FETCHD_ARGS_REFUSED;
    }
    return FETCHD_ARGS_RUN;
}
