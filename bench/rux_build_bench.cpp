// Index build throughput, peak memory and index size against collection size, on a real
// collection: the Debian linux-doc documentation (/usr/share/doc/linux-doc, its gzipped text
// files, one virtual document each, read through zlib; scripts/bench_index.sh installs it).
// The peers are given the same texts in the same run: Xapian (Debian libxapian-dev),
// positional postings of every word and the text kept as document data, as our build keeps
// positions and the coded text (.ccd), committed at the end; and an SQLite FTS5 table
// (Debian libsqlite3-dev; default unicode61 tokenizer, positions, the text kept in its
// content table), loaded in one transaction and merged into one segment at the end. Each
// build runs in a child process, so its peak resident memory (from wait4) is its own; "base"
// is the peak of a child that builds nothing. Reported in documents/s and bytes of text/s;
// the index is every file the build left, over the bytes of text it read. The tables at the
// end give each peer's time over ours, and every engine's memory and index size.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sqlite3.h>
#include <xapian.h>

#include "bench_support.h"
#include "linux_doc_collection.h"
#include "qvix/rux.h"
#include "qvix/rux_build.h"
#include "qvix/rux_builder.h"

namespace {

namespace fs = std::filesystem;

using qv_bench::collection;
using qv_bench::collection_bytes;
using qv_bench::FileSource;
using qv_bench::read_gz;
using qv_bench::scratch_dir;

// Runs work in a child; its wall time in seconds and peak resident memory in MB.
template <class Work> bool in_child(Work work, double *seconds, double *peak_mb)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        if (freopen("/dev/null", "w", stdout) == nullptr)
            _exit(2);
        _exit(work() ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return false;
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    *peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double base_mb()
{
    double seconds, peak;
    return in_child([] { return true; }, &seconds, &peak) ? peak : 0;
}

bool build_ours(const std::string &dir, size_t count)
{
    FileSource files{&collection(), count, 0, {}, 0};
    rux_builder *builder = qv_bench::make_builder(dir + "/ix", qv_bench::next_file, &files, 0, 0, 1);
    if (builder == nullptr)
        return false;
    rux *index = build_rux(builder, nullptr);
    const bool built = index != nullptr;
    rm_rux(index, 0);
    rm_rux_builder(builder, 0);
    return built;
}

bool build_xapian(const std::string &dir, size_t count)
{
    try {
        Xapian::WritableDatabase db(dir + "/xapian", Xapian::DB_CREATE_OR_OVERWRITE);
        Xapian::TermGenerator terms;
        std::string text;
        for (size_t i = 0; i < count; i++) {
            if (!read_gz(collection()[i], &text))
                continue;
            Xapian::Document doc;
            terms.set_document(doc);
            terms.index_text(text);
            doc.set_data(text);
            db.add_document(doc);
        }
        db.commit();
        db.close();
        return true;
    } catch (const Xapian::Error &) {
        return false;
    }
}

// SQLite FTS5: the text indexed, the path kept unindexed beside it.
bool build_sqlite(const std::string &dir, size_t count)
{
    sqlite3 *db = nullptr;
    auto exec = [&db](const char *sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; };
    bool ok = sqlite3_open((dir + "/fts.db").c_str(), &db) == SQLITE_OK &&
              exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
                   "CREATE VIRTUAL TABLE docs USING fts5(body, path UNINDEXED); BEGIN;");
    sqlite3_stmt *insert = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "INSERT INTO docs(body, path) VALUES(?1, ?2)", -1, &insert, nullptr) == SQLITE_OK;
    std::string text;
    for (size_t i = 0; ok && i < count; i++) {
        if (!read_gz(collection()[i], &text))
            continue;
        sqlite3_bind_text(insert, 1, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 2, collection()[i].c_str(), -1, SQLITE_STATIC);
        ok = sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
    }
    sqlite3_finalize(insert);
    ok = ok && exec("COMMIT; INSERT INTO docs(docs) VALUES('optimize');");
    return sqlite3_close(db) == SQLITE_OK && ok;
}

// Bytes of every regular file under dir.
uint64_t tree_bytes(const std::string &dir)
{
    uint64_t bytes = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator it(dir, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error))
            bytes += it->file_size(error);
    return bytes;
}

// What each engine's last build of a size gave, for the tables printed after the run.
struct build_figures {
    double seconds = 0, peak_mb = 0, index_mb = 0, text_mb = 0;
    size_t docs = 0;
};
std::map<std::string, build_figures> &figures()
{
    static std::map<std::string, build_figures> table;
    return table;
}

size_t size_of(const benchmark::State &state)
{
    const auto n = static_cast<size_t>(state.range(0));
    return n == 0 ? collection().size() : std::min(n, collection().size());
}

template <class Build> void run_build(benchmark::State &state, const char *engine, Build build)
{
    if (collection().empty()) {
        state.SkipWithError("the linux-doc collection is missing (scripts/bench_index.sh installs it)");
        return;
    }
    const size_t count = size_of(state);
    const uint64_t bytes = collection_bytes(count);
    double peak = 0, seconds = 0;
    uint64_t index_bytes = 0;
    for (auto _ : state) {
        const std::string dir = scratch_dir();
        const bool built = !dir.empty() && in_child([&] { return build(dir, count); }, &seconds, &peak);
        index_bytes = built ? tree_bytes(dir) : 0;
        std::error_code error;
        fs::remove_all(dir, error);
        if (!built) {
            state.SkipWithError("the build failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["docs"] = static_cast<double>(count);
    state.counters["text_MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["peak_MB"] = peak;
    state.counters["base_MB"] = base_mb();
    state.counters["index_MB"] = static_cast<double>(index_bytes) / 1e6;
    state.counters["index/text"] = bytes > 0 ? static_cast<double>(index_bytes) / static_cast<double>(bytes) : 0;
    figures()[std::string(engine) + "/" + std::to_string(count)] = {seconds, peak, static_cast<double>(index_bytes) / 1e6,
                                                                    static_cast<double>(bytes) / 1e6, count};
}

// Every engine's figures per collection size, and the peers' over ours.
void print_figures()
{
    static const char *const kEngines[] = {"ours", "xapian", "fts5"};
    printf("\n%-8s %6s %9s %9s %8s %9s %10s %11s\n", "engine", "docs", "docs/s", "text MB/s", "peak MB", "index MB",
           "index/text", "peak/ours");
    for (const auto &[key, f] : figures()) {
        if (key.rfind("ours/", 0) != 0)
            continue;
        const std::string size = key.substr(5);
        for (const char *engine : kEngines) {
            const auto it = figures().find(std::string(engine) + "/" + size);
            if (it == figures().end() || it->second.seconds <= 0)
                continue;
            const build_figures &g = it->second;
            printf("%-8s %6zu %9.0f %9.2f %8.1f %9.1f %10.2f %11.2f\n", engine, g.docs, g.docs / g.seconds,
                   g.text_mb / g.seconds, g.peak_mb, g.index_mb, g.text_mb > 0 ? g.index_mb / g.text_mb : 0,
                   f.peak_mb > 0 ? g.peak_mb / f.peak_mb : 0);
        }
    }
}

void BM_RuxBuild(benchmark::State &state)
{
    run_build(state, "ours", build_ours);
}
BENCHMARK(BM_RuxBuild)->Arg(1000)->Arg(3000)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_XapianBuild(benchmark::State &state)
{
    run_build(state, "xapian", build_xapian);
}
BENCHMARK(BM_XapianBuild)->Arg(1000)->Arg(3000)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Fts5Build(benchmark::State &state)
{
    run_build(state, "fts5", build_sqlite);
}
BENCHMARK(BM_Fts5Build)->Arg(1000)->Arg(3000)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    const int status = qv_bench::run_with_ratios(
        argc, argv, "Time of the peer / time of our build (above 1: ours is faster):",
        {{"Xapian, 1000 documents", "BM_RuxBuild/1000/manual_time", "BM_XapianBuild/1000/manual_time"},
         {"Xapian, 3000 documents", "BM_RuxBuild/3000/manual_time", "BM_XapianBuild/3000/manual_time"},
         {"Xapian, whole collection", "BM_RuxBuild/0/manual_time", "BM_XapianBuild/0/manual_time"},
         {"SQLite FTS5, 1000 documents", "BM_RuxBuild/1000/manual_time", "BM_Fts5Build/1000/manual_time"},
         {"SQLite FTS5, 3000 documents", "BM_RuxBuild/3000/manual_time", "BM_Fts5Build/3000/manual_time"},
         {"SQLite FTS5, whole collection", "BM_RuxBuild/0/manual_time", "BM_Fts5Build/0/manual_time"}});
    print_figures();
    return status;
}
