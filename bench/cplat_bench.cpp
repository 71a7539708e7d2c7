// The crawler's platform services: inflating a compressed movie body (beside zlib's own
// one-shot uncompress into a buffer of known size) and escaping the control bytes of URLs.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "qvcrawler/inflate_buffer.h"
#include "qvcrawler/url_escape.h"
#include "qvstd/d_string.h"

namespace {

// Whole lines are appended until n is reached, then the cut to exactly n bytes may leave the last
// one broken. The frame number keeps growing while the page number cycles through 0 to 130, so the
// text is repetitive without being constant.
std::string movie_text(size_t n)
{
    std::string text;
    for (size_t i = 0; text.size() < n; i++)
        text += "<frame " + std::to_string(i) + "> getURL(\"http://a.example/page" + std::to_string(i % 131) +
                ".html\", \"_self\")\n";
    text.resize(n);
    return text;
}

std::string deflated(const std::string &text)
{
    // The worst-case size for this input, so the output always fits. compress2 takes n as the room
    // available and sets it to the bytes written, which the resize below needs.
    uLongf n = compressBound(text.size());
    std::string out(n, '\0');
    compress2(reinterpret_cast<Bytef *>(out.data()), &n, reinterpret_cast<const Bytef *>(text.data()), text.size(), 6);
    out.resize(n);
    return out;
}

void BM_InflateBuffer(benchmark::State &state)
{
    const std::string text = movie_text(static_cast<size_t>(state.range(0)));
    const std::string z = deflated(text);
    d_string *out = init_d_string(16);
    for (auto _ : state) {
        clear_d_string(out);
        benchmark::DoNotOptimize(inflate_buffer(out, z.data(), z.size()));
    }
    free_d_string(out);
    // Inflated bytes are counted, not compressed ones, so the rate compares directly with the zlib
    // benchmark below.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_InflateBuffer)->Arg(64 << 10)->Arg(4 << 20);

// The floor: zlib told the size in advance, one call, no growth.
void BM_ZlibUncompress(benchmark::State &state)
{
    const std::string text = movie_text(static_cast<size_t>(state.range(0)));
    const std::string z = deflated(text);
    std::vector<Bytef> out(text.size());
    for (auto _ : state) {
        // Set again on every pass: uncompress reads n as the room in out and overwrites it with
        // the length it wrote.
        uLongf n = out.size();
        benchmark::DoNotOptimize(uncompress(out.data(), &n, reinterpret_cast<const Bytef *>(z.data()), z.size()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ZlibUncompress)->Arg(64 << 10)->Arg(4 << 20);

// A small bomb: a few kilobytes that stop at the 64 MB cap.
void BM_InflateBomb(benchmark::State &state)
{
    // 200 MB of zeros, several times the cap, so inflation cannot reach the end of the stream
    // within it.
    const std::string z = deflated(std::string(200 << 20, '\0'));
    d_string *out = init_d_string(16);
    for (auto _ : state) {
        clear_d_string(out);
        benchmark::DoNotOptimize(inflate_buffer(out, z.data(), z.size()));
    }
    free_d_string(out);
    // Credits each pass with the cap and not the 200 MB behind it, which is right only while
    // inflation stops exactly there.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * INFLATE_BUFFER_MAX_OUTPUT));
}
BENCHMARK(BM_InflateBomb)->Unit(benchmark::kMillisecond);

void BM_EscapeUrls(benchmark::State &state)
{
    std::vector<std::string> urls;
    // Every tenth URL, 100 of the 1000, carries a space and a CR LF; the other 900 hold only plain
    // printable characters. The result is therefore weighted towards the check, with an escape now
    // and then.
    for (int i = 0; i < 1000; i++)
        urls.push_back("http://www" + std::to_string(i % 17) + ".example.com/dir/page" + std::to_string(i) +
                       (i % 10 == 0 ? ".html?q=a b\r\n" : ".html?q=ab"));
    // Sums all URLs, including those that only go through the check, since each of them is read in
    // every pass.
    size_t bytes = 0;
    for (const std::string &u : urls)
        bytes += u.size();
    d_string *out = init_d_string(256);
    for (auto _ : state)
        for (const std::string &u : urls)
            if (url_needs_escape(u.data(), u.size()))
                benchmark::DoNotOptimize(escape_url_control_bytes(out, u.data(), u.size()));
    free_d_string(out);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_EscapeUrls);

}  // namespace
