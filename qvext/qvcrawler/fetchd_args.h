// fetchd_args: the command line of _fetchd read into a plain record: the mode, the
// configuration file and entry, the overrides, the raw mode and the content plug-in
// command lines. Nothing is started or opened here; the program entry acts on the record.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

// What the program does; the last mode option given wins.
enum fetchd_mode : int32_t {
    FETCHD_NO_MODE = 0,
    FETCHD_CRAWL = 1,             // -conf: a fresh crawl
    FETCHD_DUMP = 2,              // -save: the state dump on the output stream
    FETCHD_RESTORE = 3,           // -restore, -load: go on from the checkpoint
    FETCHD_WRITE_REPOSITORY = 4,  // -create-parse-repository
};

// What reading the command line came to.
enum fetchd_args_outcome : int32_t {
    FETCHD_ARGS_RUN = 0,       // go on with the mode
    FETCHD_ARGS_HELP = 1,      // -h: the usage went to the output stream, status 0
    FETCHD_ARGS_REFUSED = 2,   // the message and the usage went to the error stream, status 1
};

// "Not given" of -admin-port: values from -1 up are applied.
constexpr int32_t FETCHD_ADMIN_PORT_ABSENT = -2;

// Every pointer is borrowed from the argument vector that was read.
struct fetchd_args {
    fetchd_mode mode = FETCHD_NO_MODE;
    const char *conf_path = nullptr;          // -conf or -load, the last one given
    const char *crawler_name = nullptr;       // -crawler-name, or null for the first entry
    int32_t nb_spiders = 0;                   // applied when > 0
    int32_t admin_port = FETCHD_ADMIN_PORT_ABSENT;   // applied when >= -1
    int32_t admin_thread_sleep_time = 0;      // ms, applied when > 0
    int32_t stop_when_empty = 0;              // 1: set the crawler's flag
    int32_t no_libxml = 0;                    // 1: the system's own XML reader
    const char *parse_repository = nullptr;   // -parse-repository FILE
    const char *url_date_map = nullptr;       // -url-date-map FILE
    uint8_t raw_mode = 0;                     // 0, 8 (-enable-raw) or 255 (-force-raw)
    // Each -content-plugin's command line, null-terminated, in command-line order.
    std::vector<std::vector<char *>> plugins;
};

// Writes the one-line usage on stream.
void write_usage_fetchd(FILE *stream);

// Reads argv[1] to argv[argc - 1] (the generic options already taken out) into args. A
// refusal writes its message and the usage on err; -h writes the usage on out.
fetchd_args_outcome read_fetchd_args(int argc, char **argv, fetchd_args *args, FILE *out, FILE *err);
