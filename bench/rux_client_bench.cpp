// The query-server client. Reply parsing: documents per second of the client's reply reader
// over a reply as the query server writes it, read from text (the in-process exchange) and
// through a line reader (the socket exchanges). No Debian library reads this reply form, so
// the floor beside it is a plain split of the same text into lines and per-document blocks,
// which keeps nothing else (no alerts, totals or accessors); both must give the same blocks.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.h"
#include "qvix/serve/rux_client_query_result.h"
#include "qvskt/bsockin.h"

namespace {

constexpr int kDocs = 1000;

// A reply of kDocs documents with the lines the server writes for each, and a Boolean alert.
const std::string &reply_text()
{
    static const std::string text = [] {
        std::string t = "NB_DOC=" + std::to_string(kDocs * 7) + "\n";
        for (int i = 0; i < kDocs; i++) {
            const std::string n = std::to_string(i);
            t += "url=http://example.org/news/" + n + ".html\nrel=0." + n + "\ncnt=" + n + "\ndate=20240131\n";
            t += "bln=site:news; lang:en\nccd=\ntitle=Article number " + n + "\nlang=en\nsite=news\n";
        }
        t += "ALERT=BOOLEAN\n";
        for (int i = 0; i < 20; i++)
            t += std::to_string(100 - i) + ",site:s" + std::to_string(i) + "\n";
        t += "END_ALERT\nOK\n";
        return t;
    }();
    return text;
}

// The floor: lines split at line feeds, empty ones dropped, a block started at each "url="
// line and the other lines appended to it, up to "OK" or the alert.
void plain_split(std::string_view text, std::vector<std::string> *blocks, size_t *nb_blocks)
{
    size_t n = 0;
    std::string *block = nullptr;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (line.empty())
            continue;
        if (line == "OK" || line.substr(0, 6) == "ALERT=")
            break;
        if (line.substr(0, 4) == "url=") {
            if (n == blocks->size())
                blocks->emplace_back();
            block = &(*blocks)[n++];
            block->clear();
        }
        if (block != nullptr) {
            block->append(line);
            block->push_back('\n');
        }
    }
    *nb_blocks = n;
}

void BM_ClientReplyFromText(benchmark::State &state)
{
    const std::string &text = reply_text();
    rux_client_query_result *result = init_rux_client_query_result();
    for (auto _ : state) {
        clear_rux_client_query_result(result);
        benchmark::DoNotOptimize(parse_lines_rux_client_query_result(result, text.data(), text.size()));
    }
    state.SetItemsProcessed(state.iterations() * kDocs);
    rm_rux_client_query_result(result, 0);
}
BENCHMARK(BM_ClientReplyFromText);

void BM_ClientReplyFromLineReader(benchmark::State &state)
{
    const std::string &text = reply_text();
    rux_client_query_result *result = init_rux_client_query_result();
    skt_line_reader *lines = init_line_reader();
    for (auto _ : state) {
        set_string_line_reader(lines, text.c_str());
        benchmark::DoNotOptimize(parse_rux_client_query_result(lines, result));
    }
    state.SetItemsProcessed(state.iterations() * kDocs);
    free_line_reader(lines);
    rm_rux_client_query_result(result, 0);
}
BENCHMARK(BM_ClientReplyFromLineReader);

void BM_PlainLineSplit(benchmark::State &state)
{
    const std::string &text = reply_text();
    std::vector<std::string> blocks;
    size_t n = 0;
    for (auto _ : state) {
        plain_split(text, &blocks, &n);
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * kDocs);
}
BENCHMARK(BM_PlainLineSplit);

// The reader and the floor give the same document blocks.
bool same_blocks()
{
    const std::string &text = reply_text();
    rux_client_query_result *result = init_rux_client_query_result();
    std::vector<std::string> blocks;
    size_t n = 0;
    plain_split(text, &blocks, &n);
    bool same = parse_lines_rux_client_query_result(result, text.data(), text.size()) == 1 &&
                static_cast<size_t>(result->nb_results) == n && n == static_cast<size_t>(kDocs);
    for (size_t i = 0; same && i < n; i++)
        same = result->documents[i] == blocks[i];
    rm_rux_client_query_result(result, 0);
    return same;
}

}  // namespace

int main(int argc, char **argv)
{
    if (!same_blocks()) {
        std::fprintf(stderr, "the client's reply reader and the plain split disagree\n");
        return 1;
    }
    return qv_bench::run_with_ratios(
        argc, argv, "Time of the other reader / time of the client's reply reader (above 1: ours is faster):",
        {{"reply parsing, plain line split (floor)", "BM_ClientReplyFromText", "BM_PlainLineSplit"},
         {"reply parsing, line reader vs text", "BM_ClientReplyFromText", "BM_ClientReplyFromLineReader"}});
}
