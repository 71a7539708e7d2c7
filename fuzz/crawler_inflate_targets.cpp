// The crawler's inflation of compressed movie bodies over arbitrary bytes: whatever the
// stream, the call ends, stays within its cap and keeps the output NUL-terminated.
#include <zlib.h>

#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "qvcrawler/inflate_buffer.h"
#include "qvstd/d_string.h"

using qv_fuzz::SeedSink;

namespace {

constexpr uint64_t kCap = 4u << 20;  // a bomb among the inputs stops here

std::string deflated(const std::string &text, int level)
{
    uLongf n = compressBound(text.size());
    std::string out(n, '\0');
    if (compress2(reinterpret_cast<Bytef *>(out.data()), &n, reinterpret_cast<const Bytef *>(text.data()),
                  text.size(), level) != Z_OK)
        return {};
    out.resize(n);
    return out;
}

}  // namespace

QV_FUZZ_TARGET(crawler_inflate)
{
    qv_fuzz::quiet_errors();
    d_string *out = init_d_string(16);
    if (out == nullptr)
        return 0;
    const uint64_t n = inflate_buffer(out, data, size, kCap);
    if (n != last_c_d_string(out) || n > kCap || get_buff_d_string(out)[n] != '\0')
        abort();
    free_d_string(out);
    return 0;
}

QV_FUZZ_SEEDS(crawler_inflate)
{
    std::string movie = "FWS\x08";
    for (int i = 0; i < 400; i++)
        movie += "<frame " + std::to_string(i) + "> getURL(\"http://a.example/" + std::to_string(i % 7) + "\")\n";
    sink.add(deflated("", 6));
    sink.add(deflated("a", 6));
    sink.add(deflated(movie, 1));
    sink.add(deflated(movie, 9));
    sink.add(deflated(std::string(11000, 'a'), 9));  // several output chunks
    sink.add(deflated(std::string(1 << 20, '\0'), 9));
}
