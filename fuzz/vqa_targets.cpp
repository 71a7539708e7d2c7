// The answer-fusion configuration reader over any bytes: it gives a fusion object or null,
// and every point it keeps belongs to a spot. Inputs naming filter files are skipped: the
// reader would open any path the bytes name (a device, a pipe, a plug-in that starts a
// program); filter files have their own target.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "qvix/client/vqa/vqa.h"

namespace {

constexpr size_t kMaxInput = 1u << 16;

}  // namespace

QV_FUZZ_TARGET(vqa_config)
{
    qv_fuzz::quiet_errors();
    const std::string input(reinterpret_cast<const char *>(data), std::min(size, kMaxInput));
    if (input.find("filter") != std::string::npos)
        return 0;
    char path[] = "/tmp/vqa_config.XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return 0;
    close(fd);
    if (qv_fuzz::write_file_bytes(path, input)) {
        vqa *v = load_from_config_vqa(path);
        if (v != nullptr) {
            size_t held = 0;
            for (const vqa_spot *s : v->spots)
                held += s->points.size();
            if (held != v->points.size())
                abort();
            free_vqa(v);
        }
    }
    unlink(path);
    return 0;
}

QV_FUZZ_SEEDS(vqa_config)
{
    sink.add("<?xml version=\"1.0\"?>\n<vqa-config answer-quality-threshold=\"2\" strip-params=\"true\" timeout=\"500000\">\n"
             "<vqa-spot id=\"a\" weight=\"10\" encoding=\"latin1\" type=\"t\" source=\"web\">\n"
             "<vqa-point host=\"127.0.0.1\" port=\"9\"/><vqa-source id=\"web\" weight=\"3\" type=\"page\"/>\n"
             "</vqa-spot><vqa-spot id=\"b\"/></vqa-config>\n");
    sink.add("<vqa-point host=\"h\" port=\"1\"/>");
    sink.add("<vqa-config><vqa-spot id=\"a\"");
}
