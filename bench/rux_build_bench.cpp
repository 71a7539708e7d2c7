// Index build throughput, peak memory and index size against collection size, on a real
// collection: the Debian linux-doc documentation (/usr/share/doc/linux-doc, its gzipped text
// files, one virtual document each, read through zlib; scripts/bench_index.sh installs it).
// Ours cuts words with the standard tokenizer of rux_make_tokenizers, loaded from its file as
// -build -tkzo loads it. The peers are given the same texts in the same run: Xapian (Debian
// libxapian-dev), positional postings of every word and the text kept as document data, as
// our build keeps positions and the coded text (.ccd), committed at the end; and an SQLite
// FTS5 table (Debian libsqlite3-dev; default unicode61 tokenizer, positions, the text kept in
// its content table), loaded in one transaction and merged into one segment at the end. Each
// build runs in a child process, so its peak resident memory (from wait4) is its own; "base"
// is the peak of a child that builds nothing. Reported in documents/s and bytes of text/s
// of wall time, and as "cpu MB/s" over the child's processor time (user and system); the
// index is every file the build left, over the bytes of text it read. "fed" is our build
// of a -build -port run: a feeding thread pushes the same texts over loopback TCP with the
// document-feed client and the builder's socket collection reads them. After each build the
// parent opens what it left, untimed, and counts its documents and distinct terms: the three
// engines must hold the same documents (a build that does not is an error); their terms
// differ where their tokenizers do (ours parts words at "_" and "'", keeps a hyphen between
// two word characters and lowers letters of every script; Xapian keeps "_" and inner "'";
// SQLite's unicode61 cuts at all three and folds diacritics too). The tables at the end give
// each peer's time over ours, and every engine's throughput, memory, index size, documents
// and terms, then the documents and terms of every engine side by side.
//
// For profiling: QV_BENCH_IN_PROCESS=1 runs each build in this process (a heap profiler then
// sees it; no peak memory is measured), QV_BENCH_PHASES=1 has our build say its peak so far
// as each phase ends (on standard error), and QV_BENCH_KEEP=1 keeps what each build left and
// names its directory on standard error, so that the files of two builds can be compared.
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
#include <thread>
#include <vector>

#include <sqlite3.h>
#include <xapian.h>

#include "bench_support.h"
#include "linux_doc_collection.h"
#include "qvix/index/rux.h"
#include "qvix/build/rux_build.h"
#include "qvix/build/coll_context.h"
#include "qvix/build/rux_builder.h"
#include "qvix/build/rux_feed_client.h"
#include "qvix/index/rux_loader.h"
#include "qvskt/skt.h"
#include "qvtkzo/qvtkzo_kinds.h"

namespace {

namespace fs = std::filesystem;

using qv_bench::collection;
using qv_bench::collection_bytes;
using qv_bench::FileSource;
using qv_bench::read_gz;
using qv_bench::scratch_dir;
using qv_bench::standard_tokenizer_path;

// Runs work in a child; its wall time and processor time (user and system) in seconds and
// its peak resident memory in MB. In this process under QV_BENCH_IN_PROCESS: the processor
// time is the wall time then, and the peak 0.
template <class Work> bool in_child(Work work, double *seconds, double *cpu_seconds, double *peak_mb)
{
    const auto start = std::chrono::steady_clock::now();
    if (getenv("QV_BENCH_IN_PROCESS") != nullptr) {
        const bool ok = work();
        *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        *cpu_seconds = *seconds;
        *peak_mb = 0;
        return ok;
    }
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
    *cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    *peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double base_mb()
{
    double seconds, cpu_seconds, peak;
    return in_child([] { return true; }, &seconds, &cpu_seconds, &peak) ? peak : 0;
}

// The peak resident memory of this process so far, in MB (0 when unknown).
double peak_so_far_mb() { return static_cast<double>(qv_bench::proc_status_kb("VmHWM")) / 1024.0; }

// Under QV_BENCH_PHASES, the peak so far as each phase of the build ends, on standard error:
// which of them set the build's peak.
void phase_peaks(const rux_build_report *report, void *)
{
    if (report->event == RUX_BUILD_READ)
        fprintf(stderr, "peak after reading: %.2f MB\n", peak_so_far_mb());
    else if (report->event == RUX_BUILD_PROGRESS && report->phase == RUX_BUILD_WRITING && report->done == 0)
        fprintf(stderr, "peak before writing: %.2f MB\n", peak_so_far_mb());
    else if (report->event == RUX_BUILD_DONE)
        fprintf(stderr, "peak after writing: %.2f MB\n", peak_so_far_mb());
}

// The index saved whole (P.idx too), as the -build run mode leaves it.
bool build_ours(const std::string &dir, size_t count)
{
    FileSource files{&collection(), count, 0, 0};
    rux_builder *builder = qv_bench::make_builder(dir + "/ix", qv_bench::next_file, &files, 0, 0, 1);
    if (builder == nullptr || set_tokenizer_rux_builder(builder, standard_tokenizer_path().c_str()) != 1) {
        rm_rux_builder(builder, 0);
        return false;
    }
    const bool phases = getenv("QV_BENCH_PHASES") != nullptr;
    if (phases)
        builder->report = phase_peaks;
    rux *index = build_rux(builder, nullptr);
    const bool built = index != nullptr && save_rux((dir + "/ix").c_str(), index) == 0;
    if (phases)
        fprintf(stderr, "peak after saving: %.2f MB\n", peak_so_far_mb());
    rm_rux(index, 0);
    rm_rux_builder(builder, 0);
    return built;
}

// The builder listens on a port of the kernel's choosing (taken and given back) from its first
// request for a document; the feeding thread connects as soon as it is there.
bool build_ours_fed(const std::string &dir, size_t count)
{
    const int probe = skt_listen("127.0.0.1", 0);
    const int port = skt_local_port(probe);
    skt_close(probe);
    rux_builder *builder = qv_bench::make_builder(dir + "/ix", nullptr, nullptr, 0, 0, 1);
    if (builder == nullptr || port <= 0 || set_tokenizer_rux_builder(builder, standard_tokenizer_path().c_str()) != 1) {
        rm_rux_builder(builder, 0);
        return false;
    }
    builder->configuration->port = port;
    bool fed = false;
    std::thread feeder([&] {
        rux_dcp_client *cli = nullptr;
        for (const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
             cli == nullptr && std::chrono::steady_clock::now() < give_up;)
            cli = init_rux_dcp_client("127.0.0.1", port);
        if (cli == nullptr)
            return;
        std::string text;
        fed = true;
        for (size_t i = 0; fed && i < count; i++)
            if (read_gz(collection()[i], &text) && !text.empty())
                fed = write_doc_rux_dcp_client(cli, collection()[i].c_str(), text.data(),
                                               static_cast<uint32_t>(text.size())) > 0;
        close_rux_dcp_client(cli);
        free_rux_dcp_client(cli);
    });
    rux *index = build_rux(builder, nullptr);
    feeder.join();
    const bool built = index != nullptr && fed && save_rux((dir + "/ix").c_str(), index) == 0;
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
            if (!read_gz(collection()[i], &text) || text.empty())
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
        if (!read_gz(collection()[i], &text) || text.empty())
            continue;
        sqlite3_bind_text(insert, 1, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 2, collection()[i].c_str(), -1, SQLITE_STATIC);
        ok = sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
    }
    sqlite3_finalize(insert);
    ok = ok && exec("COMMIT; INSERT INTO docs(docs) VALUES('optimize');");
    return sqlite3_close(db) == SQLITE_OK && ok;
}

// Documents and distinct terms of what a build left in dir; false when it cannot be read.
struct held {
    uint64_t docs = 0, terms = 0;
};

bool count_ours(const std::string &dir, held *out)
{
    // The index keeps its tokenizer, which the loader rebuilds by its kind.
    if (register_qvtkzo_kinds() != 1)
        return false;
    rux_loader *loader = init_rux_loader();
    rux *index = loader != nullptr && set_prefix_rux_loader(loader, (dir + "/ix").c_str()) == 1
                     ? load_from_loader_rux(loader, nullptr, nullptr)
                     : nullptr;
    if (index != nullptr) {
        out->docs = get_nb_vdocs_rux(index);
        for (uint32_t t = 0; t < index->nb_terms; t++)
            out->terms += index->term_df[t] != 0 ? 1 : 0;
    }
    rm_rux(index, 0);
    rm_rux_loader(loader, 0);
    return index != nullptr;
}

bool count_xapian(const std::string &dir, held *out)
{
    try {
        Xapian::Database db(dir + "/xapian");
        out->docs = db.get_doccount();
        for (auto t = db.allterms_begin(); t != db.allterms_end(); ++t)
            out->terms++;
        return true;
    } catch (const Xapian::Error &) {
        return false;
    }
}

bool count_sqlite(const std::string &dir, held *out)
{
    sqlite3 *db = nullptr;
    auto count = [&db](const char *sql, uint64_t *n) {
        sqlite3_stmt *statement = nullptr;
        const bool ok = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
                        sqlite3_step(statement) == SQLITE_ROW;
        if (ok)
            *n = static_cast<uint64_t>(sqlite3_column_int64(statement, 0));
        sqlite3_finalize(statement);
        return ok;
    };
    const bool ok = sqlite3_open((dir + "/fts.db").c_str(), &db) == SQLITE_OK &&
                    count("SELECT count(*) FROM docs", &out->docs) &&
                    sqlite3_exec(db, "CREATE VIRTUAL TABLE temp.vocab USING fts5vocab(main, docs, row)", nullptr,
                                 nullptr, nullptr) == SQLITE_OK &&
                    count("SELECT count(*) FROM temp.vocab", &out->terms);
    sqlite3_close(db);
    return ok;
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
    double seconds = 0, cpu_seconds = 0, peak_mb = 0, index_mb = 0, text_mb = 0;
    size_t docs = 0;
    held index;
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

template <class Build, class Count>
void run_build(benchmark::State &state, const char *engine, Build build, Count count_held)
{
    if (collection().empty()) {
        state.SkipWithError("the linux-doc collection is missing (scripts/bench_index.sh installs it)");
        return;
    }
    // Made here, in the parent, so that no build's time or memory holds it.
    if (standard_tokenizer_path().empty()) {
        state.SkipWithError("the standard tokenizer cannot be made (scripts/deps.sh installs unicode-data)");
        return;
    }
    const size_t count = size_of(state);
    const uint64_t bytes = collection_bytes(count);
    double peak = 0, seconds = 0, cpu_seconds = 0;
    uint64_t index_bytes = 0;
    held index;
    for (auto _ : state) {
        const std::string dir = scratch_dir();
        const bool built = !dir.empty() && in_child([&] { return build(dir, count); }, &seconds, &cpu_seconds, &peak);
        index_bytes = built ? tree_bytes(dir) : 0;
        index = {};
        const bool counted = built && count_held(dir, &index);
        std::error_code error;
        if (getenv("QV_BENCH_KEEP") != nullptr)
            fprintf(stderr, "kept %s\n", dir.c_str());
        else
            fs::remove_all(dir, error);
        if (!built || !counted) {
            state.SkipWithError(built ? "what the build left cannot be read" : "the build failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
    // Every engine is given the same texts: each must hold them all.
    size_t nonempty = 0;
    std::string text;
    for (size_t i = 0; i < count; i++)
        nonempty += read_gz(collection()[i], &text) && !text.empty() ? 1 : 0;
    if (index.docs != nonempty) {
        state.SkipWithError(("holds " + std::to_string(index.docs) + " documents of the " + std::to_string(nonempty) +
                             " given")
                                .c_str());
        return;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["docs"] = static_cast<double>(count);
    state.counters["text_MB"] = static_cast<double>(bytes) / 1e6;
    const double index_mb = static_cast<double>(index_bytes) / 1e6;
    state.counters["cpu_s"] = cpu_seconds;
    state.counters["peak_MB"] = peak;
    state.counters["base_MB"] = base_mb();
    state.counters["index_MB"] = index_mb;
    state.counters["index/text"] = bytes > 0 ? static_cast<double>(index_bytes) / static_cast<double>(bytes) : 0;
    state.counters["terms"] = static_cast<double>(index.terms);
    figures()[std::string(engine) + "/" + std::to_string(count)] = {seconds, cpu_seconds, peak, index_mb,
                                                                    static_cast<double>(bytes) / 1e6, count, index};
}

// Every engine's figures per collection size, and the peers' over ours.
void print_figures()
{
    static const char *const kEngines[] = {"ours", "fed", "xapian", "fts5"};
    printf("\n%-8s %6s %9s %9s %8s %8s %9s %10s %11s %8s %8s\n", "engine", "docs", "docs/s", "text MB/s", "cpu MB/s",
           "peak MB", "index MB", "index/text", "peak/ours", "held", "terms");
    for (const auto &[key, f] : figures()) {
        if (key.rfind("ours/", 0) != 0)
            continue;
        const std::string size = key.substr(5);
        for (const char *engine : kEngines) {
            const auto it = figures().find(std::string(engine) + "/" + size);
            if (it == figures().end() || it->second.seconds <= 0)
                continue;
            const build_figures &g = it->second;
            printf("%-8s %6zu %9.0f %9.2f %8.2f %8.2f %9.1f %10.2f %11.2f %8llu %8llu\n", engine, g.docs,
                   g.docs / g.seconds, g.text_mb / g.seconds, g.cpu_seconds > 0 ? g.text_mb / g.cpu_seconds : 0,
                   g.peak_mb, g.index_mb,
                   g.text_mb > 0 ? g.index_mb / g.text_mb : 0, f.peak_mb > 0 ? g.peak_mb / f.peak_mb : 0,
                   static_cast<unsigned long long>(g.index.docs), static_cast<unsigned long long>(g.index.terms));
        }
    }
    // What each engine holds, side by side: the documents must agree, the terms show the tokenizers.
    printf("\n%-8s %-7s", "given", "held");
    for (const char *engine : kEngines)
        printf(" %10s", engine);
    printf("\n");
    for (const auto &[key, f] : figures()) {
        if (key.rfind("ours/", 0) != 0)
            continue;
        const std::string size = key.substr(5);
        for (const bool terms : {false, true}) {
            printf("%-8zu %-7s", f.docs, terms ? "terms" : "docs");
            for (const char *engine : kEngines) {
                const auto it = figures().find(std::string(engine) + "/" + size);
                if (it == figures().end())
                    printf(" %10s", "-");
                else
                    printf(" %10llu", static_cast<unsigned long long>(terms ? it->second.index.terms
                                                                            : it->second.index.docs));
            }
            printf("\n");
        }
    }
}

void BM_RuxBuild(benchmark::State &state)
{
    run_build(state, "ours", build_ours, count_ours);
}
BENCHMARK(BM_RuxBuild)->Arg(1000)->Arg(3000)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RuxBuildFed(benchmark::State &state)
{
    run_build(state, "fed", build_ours_fed, count_ours);
}
BENCHMARK(BM_RuxBuildFed)->Arg(1000)->Arg(3000)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_XapianBuild(benchmark::State &state)
{
    run_build(state, "xapian", build_xapian, count_xapian);
}
BENCHMARK(BM_XapianBuild)->Arg(1000)->Arg(3000)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Fts5Build(benchmark::State &state)
{
    run_build(state, "fts5", build_sqlite, count_sqlite);
}
BENCHMARK(BM_Fts5Build)->Arg(1000)->Arg(3000)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    const int status = qv_bench::run_with_ratios(
        argc, argv, "Time of the other build / time of ours from a callback (above 1: ours is faster):",
        {{"fed over loopback, 1000 documents", "BM_RuxBuild/1000/manual_time", "BM_RuxBuildFed/1000/manual_time"},
         {"fed over loopback, whole collection", "BM_RuxBuild/0/manual_time", "BM_RuxBuildFed/0/manual_time"},
         {"Xapian, 1000 documents", "BM_RuxBuild/1000/manual_time", "BM_XapianBuild/1000/manual_time"},
         {"Xapian, 3000 documents", "BM_RuxBuild/3000/manual_time", "BM_XapianBuild/3000/manual_time"},
         {"Xapian, whole collection", "BM_RuxBuild/0/manual_time", "BM_XapianBuild/0/manual_time"},
         {"SQLite FTS5, 1000 documents", "BM_RuxBuild/1000/manual_time", "BM_Fts5Build/1000/manual_time"},
         {"SQLite FTS5, 3000 documents", "BM_RuxBuild/3000/manual_time", "BM_Fts5Build/3000/manual_time"},
         {"SQLite FTS5, whole collection", "BM_RuxBuild/0/manual_time", "BM_Fts5Build/0/manual_time"}});
    print_figures();
    return status;
}
