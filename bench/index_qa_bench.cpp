// QA passage index build: time and peak memory on a small (200 documents) and a medium (5000
// documents) generated corpus of tagged-file texts, each a passage of sentences whose words
// come from Debian wamerican (/usr/share/dict/american-english) mixed with stop words and
// punctuation, served by an in-memory collection. Each build runs in a child process, so the
// peak resident memory (from wait4) is its own; "base" is the peak of a child that builds
// nothing. No peer library reads or writes these index files, so figures are printed alone:
// documents/s and passage MB/s of wall time, the peak, and the bytes of the four files.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "qvidx/index_qa/index_qa_build.h"
#include "qvidx/qv_index/qvidx_kinds.h"
#include "qvidx/tests/text_collection.h"
#include "qvstd/qv_diag.h"

namespace {

namespace fs = std::filesystem;

// Tagged-file texts: identifiers, then a passage of 8 to 15 sentences of 4 to 14 words.
qv_test::text_collection::Docs make_corpus(size_t documents, uint64_t *passage_bytes)
{
    static const std::vector<std::string> words = qv_bench::american_words();
    static const char *glue[] = {"the", "of", "a", "in", "and", "to", ",", "."};
    std::mt19937 rng(20261231);
    qv_test::text_collection::Docs texts;
    *passage_bytes = 0;
    for (size_t d = 0; d < documents; d++) {
        std::string passage;
        for (int s = 8 + static_cast<int>(rng() % 8); s > 0; s--) {
            for (int w = 4 + static_cast<int>(rng() % 11); w > 0; w--) {
                passage += rng() % 3 == 0 ? glue[rng() % 8] : words[rng() % words.size()];
                passage += "/";
            }
            passage += "qqq./";
        }
        passage.pop_back();
        *passage_bytes += passage.size();
        texts.emplace_back("__IDOCS doc-" + std::to_string(d) + "__ENDIDOCS __TCXTEXT /" + passage + "\n", "");
    }
    return texts;
}

struct child_run {
    double seconds = 0;
    double peak_mb = 0;
    bool ok = false;
};

// Runs work in a child: its wall time and peak resident memory.
template <class Work> child_run in_child(Work work)
{
    child_run run;
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0)
        _exit(work() ? 0 : 1);
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

void BM_IndexQaBuild(benchmark::State &state)
{
    const size_t documents = static_cast<size_t>(state.range(0));
    if (qv_bench::american_words().empty()) {
        state.SkipWithError("wamerican is not installed (/usr/share/dict/american-english)");
        return;
    }
    register_qvidx_kinds();
    uint64_t passage_bytes = 0;
    qv_test::text_collection corpus(make_corpus(documents, &passage_bytes));
    const fs::path dir = fs::temp_directory_path() / ("qv_index_qa_bench." + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string prefix = (dir / "qa").string();
    const child_run base = in_child([] { return true; });
    child_run last;
    for (auto _ : state) {
        last = in_child([&] {
            set_qv_diag_sink([](uint32_t, const char *, size_t) {});   // the progress lines
            return make_index_qa_from_doc_collection(corpus.get(), prefix.c_str(), nullptr, nullptr) == 1;
        });
        if (!last.ok) {
            state.SkipWithError("the build failed");
            break;
        }
        state.SetIterationTime(last.seconds);
    }
    uint64_t index_bytes = 0;
    for (const char *suffix : {".index_qa", ".tocc", ".tcx_corpus", ".alph"}) {
        std::error_code error;
        uint64_t n = fs::file_size(prefix + suffix, error);
        index_bytes += error ? 0 : n;
    }
    fs::remove_all(dir);
    state.counters["docs/s"] = static_cast<double>(documents) / last.seconds;
    state.counters["passage_MB/s"] = static_cast<double>(passage_bytes) / 1e6 / last.seconds;
    state.counters["peak_MB"] = last.peak_mb;
    state.counters["base_MB"] = base.peak_mb;
    state.counters["index_MB"] = static_cast<double>(index_bytes) / 1e6;
    state.counters["passage_MB"] = static_cast<double>(passage_bytes) / 1e6;
}
BENCHMARK(BM_IndexQaBuild)->Arg(200)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
