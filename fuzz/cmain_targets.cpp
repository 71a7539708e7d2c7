// The _fetchd command line over arbitrary bytes, cut into words at NUL bytes: whatever the
// words, the reader ends with a mode, help or a refusal, and every plug-in command line it
// keeps is null-terminated and made of the words it was given.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "qvcrawler/fetchd_args.h"

using qv_fuzz::SeedSink;
using namespace std::string_literals;

QV_FUZZ_TARGET(fetchd_args)
{
    std::vector<std::string> words{"_fetchd"};
    std::string word;
    for (size_t i = 0; i < size; i++) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word.push_back(static_cast<char>(data[i]));
        }
    }
    words.push_back(word);
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    static FILE *sink = fopen("/dev/null", "w");
    if (sink == nullptr)
        return 0;
    fetchd_args args;
    const fetchd_args_outcome outcome =
        read_fetchd_args(static_cast<int>(argv.size()) - 1, argv.data(), &args, sink, sink);
    if (outcome == FETCHD_ARGS_RUN && args.mode == FETCHD_NO_MODE)
        abort();
    for (const std::vector<char *> &command : args.plugins) {
        if (command.empty() || command.back() != nullptr)
            abort();
        for (size_t i = 0; i + 1 < command.size(); i++)
            if (command[i] == nullptr || std::find(argv.begin() + 1, argv.end() - 1, command[i]) == argv.end() - 1)
                abort();
    }
    return 0;
}

QV_FUZZ_SEEDS(fetchd_args)
{
    // Literals with their own lengths: the words are cut at the NUL bytes inside them.
    const std::string seeds[] = {
        "-conf\0a.xml"s,
        "-conf\0a.xml\0-restore\0-crawler-name\0news\0-spiders\0004\0-admin-port\0-1"s,
        "-load\0b.xml\0-save\0-url-date-map\0m.list\0-enable-raw"s,
        "-conf\0a.xml\0-content-plugin\0/bin/prog\0-x\0;\0-spiders\0002\0-content-plugin\0/bin/last"s,
        "-create-parse-repository\0-parse-repository\0r.rep\0-force-raw"s,
        "-conf\0a.xml\0-content-plugin\0/usr/local/lib/crawler/plugins/convert-office\0--long-option-name"s,
        "-h"s,
        "-bogus"s,
        "-conf"s,
    };
    for (const std::string &seed : seeds)
        sink.add(seed);
}
