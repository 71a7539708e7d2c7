// The crawler's reader of a content plug-in's answers over arbitrary bytes: whatever a
// child sends, every request ends, a refused or short answer leaves 0 and an empty text,
// and no converted text passes the cap.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "qvcrawler/content_plugins.h"
#include "qvstd/d_string.h"

using qv_fuzz::SeedSink;

namespace {

constexpr size_t kMostAnswerBytes = 60000;   // fits a pipe's buffer, so one write never blocks

std::string le32(int32_t v)
{
    const uint32_t u = static_cast<uint32_t>(v);
    return std::string{static_cast<char>(u), static_cast<char>(u >> 8), static_cast<char>(u >> 16),
                       static_cast<char>(u >> 24)};
}

std::string converted(const std::string &text, int32_t type)
{
    return le32(1) + le32(static_cast<int32_t>(text.size())) + text + le32(type);
}

}  // namespace

// The first byte picks the order of the questions; the rest are the plug-in's answers.
QV_FUZZ_TARGET(crawler_plugin_answers)
{
    qv_fuzz::quiet_errors();
    if (size == 0)
        return 0;
    const unsigned order = data[0];
    data++;
    size--;
    if (size > kMostAnswerBytes)
        size = kMostAnswerBytes;
    int requests[2];
    int answers[2];
    if (pipe2(requests, O_CLOEXEC) != 0)
        return 0;
    if (pipe2(answers, O_CLOEXEC) != 0) {
        close(requests[0]);
        close(requests[1]);
        return 0;
    }
    if (size > 0 && write(answers[1], data, size) != static_cast<ssize_t>(size))
        abort();
    close(answers[1]);
    crawler_content_plugin *plugin = init_crawler_content_plugin(requests[1], answers[0], 1, 1000);
    d_string *out = init_d_string(16);
    if (plugin == nullptr || out == nullptr)
        abort();
    for (unsigned i = 0; i < 8 && plugin->broken == 0; i++) {
        int32_t type = -1;
        switch ((order >> (i % 4 * 2)) & 3) {
        case 0:
            recognize_mime_crawler_content_plugin("text/html", plugin);
            break;
        case 1:
            recognize_url_crawler_content_plugin("http://a.example/", plugin);
            break;
        case 2:
            recognize_content_crawler_content_plugin("<html>", 6, plugin);
            break;
        default:
            // A status of 0 leaves the output as it was: start each request from an empty one.
            clear_d_string(out);
            if (convert_content_crawler_content_plugin("<p>x</p>", 8, "http://a.example/", "text/html", out, &type,
                                                       plugin) == 0) {
                if (last_c_d_string(out) != 0)
                    abort();
            } else if (last_c_d_string(out) > static_cast<uint64_t>(CONTENT_PLUGIN_MAX_REPLY)) {
                abort();
            }
        }
    }
    close_crawler_content_plugin(plugin);
    free_d_string(out);
    close(requests[0]);
    return 0;
}

QV_FUZZ_SEEDS(crawler_plugin_answers)
{
    sink.add(std::string(1, '\0') + "\xff\x10\x80\x00");
    sink.add(std::string(1, '\xff') + converted("HELLO", 2) + converted("", 0) + le32(0));
    sink.add(std::string(1, '\x1b') + "\xc8" + "\x64" + "\x06" + converted("<p>X</p>", 0));
    sink.add(std::string(1, '\xff') + le32(1) + le32(1 << 30));
    sink.add(std::string(1, '\xff') + le32(1) + le32(-5));
    sink.add(std::string(1, '\xff') + le32(1) + le32(100) + "short");
    sink.add(std::string(1, '\xff') + converted(std::string(20000, 'a'), 4));
    sink.add(std::string(1, '\xff') + converted("HI", 2) + le32(0));
}
