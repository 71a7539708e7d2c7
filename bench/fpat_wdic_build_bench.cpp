// Building a word-dictionary matcher from the Debian huge American word list (wamerican-huge),
// one "word,information" line each, beside what a user would pick for a word set with its
// information: a std::unordered_map filled from the same file. Both are built in the same
// run, each answers every word and a non-word per word, and the answers must agree. Reported:
// words built per second for each, the ratio (peer time over ours), and the peak resident
// memory each build added to the process.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include <malloc.h>
#include <unistd.h>

#include "bench_support.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_build_wdic.h"
#include "qvltk/fpat_info.h"
#include "qvltk/fpat_match.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_string.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The peak resident memory of this process: reset to the present, and read in bytes. Freed
// memory goes back to the system first, so that a build reusing another's freed pages still
// shows what it takes.
void peak_rss_reset()
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

uint64_t peak_rss_bytes() { return qv_bench::proc_status_kb("VmHWM") * 1024; }

// The peer: the file's lines cut at the first comma; a repeated word keeps its last
// information, as the matcher does.
std::unordered_map<std::string, std::string> peer_build(const std::string &path)
{
    std::unordered_map<std::string, std::string> map;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const size_t comma = line.find(',');
        if (line.empty() || comma == std::string::npos)
            continue;
        map.insert_or_assign(line.substr(0, comma), line.substr(comma + 1));
    }
    return map;
}

// "-" for a word not in the matcher, else its information.
std::string ours_lookup(fpat *m, d_string *info, const std::string &word)
{
    int32_t number = 0;
    if (lookup_string_fpat(&number, nullptr, word.c_str(), m) != 1)
        return "-";
    return get_info_fpat(info, static_cast<uint32_t>(number), m) == 1 ? std::string(get_buff_d_string(info)) : "";
}

void BM_WordDictionaryBuildVsUnorderedMap(benchmark::State &state)
{
    register_qvltk_kinds();
    set_no_dicnum_trace(1);
    const qv_bench::word_probes probes("american-english-huge");
    if (probes.words.empty()) {
        state.SkipWithError("the word list is missing (Debian wamerican-huge)");
        return;
    }
    char path[] = "/tmp/fpat_wdic_benchXXXXXX";
    const int fd = mkstemp(path);
    FILE *out = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (out == nullptr) {
        state.SkipWithError("no scratch file");
        return;
    }
    // The words as they come (not sorted), each with its line number as information.
    for (size_t i = 0; i < probes.words.size(); i++)
        std::fprintf(out, "%s,%zu\n", probes.words[i].c_str(), i);
    std::fclose(out);
    const int compressed = static_cast<int>(state.range(0));
    double ours_seconds = 0, peer_seconds = 0;
    uint64_t ours_peak = 0, peer_peak = 0;
    for (auto _ : state) {
        peak_rss_reset();
        uint64_t before = peak_rss_bytes();
        auto start = std::chrono::steady_clock::now();
        fpat *m = build_sf_from_sw_dic_fpat(path, nullptr, nullptr, compressed, 0, 0);
        ours_seconds += seconds_since(start);
        ours_peak = std::max(ours_peak, peak_rss_bytes() - before);
        if (m == nullptr) {
            state.SkipWithError("the word-dictionary build failed");
            break;
        }
        peak_rss_reset();
        before = peak_rss_bytes();
        start = std::chrono::steady_clock::now();
        std::unordered_map<std::string, std::string> map = peer_build(path);
        peer_seconds += seconds_since(start);
        peer_peak = std::max(peer_peak, peak_rss_bytes() - before);
        // Outside the timing: both give every word the same information, and a non-word none.
        d_string *info = init_d_string(64);
        bool same = true;
        for (const auto &[word, line] : map)
            same = same && ours_lookup(m, info, word) == line;
        for (const std::string &miss : probes.misses)
            same = same && (ours_lookup(m, info, miss) == "-") == (map.find(miss) == map.end());
        free_d_string(info);
        rm_fpat(m, m->top.owner);
        if (!same) {
            state.SkipWithError("the matcher and the map disagree");
            break;
        }
    }
    std::remove(path);
    if (ours_seconds > 0 && peer_seconds > 0) {
        const double words = static_cast<double>(probes.words.size()) * static_cast<double>(state.iterations());
        state.counters["ours_words/s"] = words / ours_seconds;
        state.counters["peer_words/s"] = words / peer_seconds;
        state.counters["ratio"] = peer_seconds / ours_seconds;   // ours as a fraction of the peer's rate
        state.counters["ours_peak_MB"] = static_cast<double>(ours_peak) / 1e6;
        state.counters["peer_peak_MB"] = static_cast<double>(peer_peak) / 1e6;
        state.counters["words"] = static_cast<double>(probes.words.size());
    }
}
BENCHMARK(BM_WordDictionaryBuildVsUnorderedMap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
