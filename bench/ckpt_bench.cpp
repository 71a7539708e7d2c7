// A crawler checkpoint of a frontier of 100000 URLs over 1000 hosts (save, copy into a fresh
// sibling, swap), next to what a user would write instead: std::filesystem's recursive copy
// of the same saved directory into a fresh one and a rename; then the restore into a fresh
// crawler and the state dump.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "qvcrawler/checkpoint.h"
#include "qvcrawler/crawler.h"
#include "qvcrawler/crawler_log.h"
#include "qvcrawler/frontier_handle.h"
#include "qvcrawler/nfrontier.h"
#include "qvcrawler/url_disk_cache.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"

namespace {

namespace fs = std::filesystem;

// With kHosts at 1000, the i % kHosts in make_crawler puts 100 pages on each host.
constexpr uint32_t kUrls = 100000;
constexpr uint32_t kHosts = 1000;

// mkdtemp replaces the six X characters inside pattern itself, so the string returned is the path
// of the directory it created. An empty TMPDIR counts as unset, and a failed mkdtemp gives an
// empty string.
std::string scratch_root()
{
    const char *tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qvckpt.XXXXXX";
    return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

// With fill false the crawler gets the same directories but no URLs, which is the state BM_Restore
// needs before it restores a checkpoint.
crawler *make_crawler(const std::string &frontier_dir, const std::string &checkpoint_dir, bool fill)
{
    crawler *c = init_crawler();
    nfrontier *f = init_nfrontier(frontier_dir.c_str(), 256, 100);
    f->interval = 0;
    c->frontier = nfrontier_to_frontier_handle(frontier_dir.c_str(), f, init_url_disk_cache(frontier_dir.c_str(), 1 << 22));
    c->log = init_null_crawler_log();
    c->checkpoint_dir = strdup_d_string(checkpoint_dir.c_str());
    for (uint32_t i = 0; fill && i < kUrls; i++) {
        const std::string url = "http://host" + std::to_string(i % kHosts) + ".example/page" + std::to_string(i) + ".html";
        add_frontier_handle(c->frontier, url.c_str(), nullptr);
    }
    return c;
}

// Members are initialised in declaration order, so root must stay ahead of the two paths built
// from it.
struct setup {
    std::string root = scratch_root();
    std::string frontier_dir = root + "/frontier";
    std::string checkpoint_dir = root + "/checkpoint";
    crawler *c = nullptr;
    setup()
    {
        register_qvfs_kinds();
        // Only the frontier directory is created here; checkpoint_dir stays a mere path until a
        // benchmark saves or renames something to it.
        mkdir(frontier_dir.c_str(), 0700);
        c = make_crawler(frontier_dir, checkpoint_dir, true);
    }
    ~setup()
    {
        // The crawler goes first, while the directories it was built on still exist.
        free_crawler(c);
        std::error_code ignored;
        // The error_code overload reports a failed removal without throwing, which would end the
        // program from inside a destructor.
        fs::remove_all(root, ignored);
    }
};

void BM_TakeCheckpoint(benchmark::State &state)
{
    setup s;
    // All iterations save to the same path, so from the second one on a checkpoint is already
    // there to be replaced.
    for (auto _ : state)
        if (take_checkpoint_crawler(s.c, s.checkpoint_dir.c_str()) != 1)
            state.SkipWithError("checkpoint failed");
    state.counters["urls"] = kUrls;
}
BENCHMARK(BM_TakeCheckpoint)->Unit(benchmark::kMillisecond);

void BM_FilesystemCopyAndRename(benchmark::State &state)
{
    setup s;
    take_checkpoint_crawler(s.c, s.checkpoint_dir.c_str());   // the frontier's files saved once
    // A sibling under the same root keeps the rename within one filesystem, where it moves no file
    // data.
    const std::string fresh = s.root + "/fresh";
    for (auto _ : state) {
        fs::copy(s.frontier_dir, fresh, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        // A directory cannot be renamed onto one that has entries, so the old checkpoint has to go
        // first. The rename then takes fresh away, and the next iteration copies into a new
        // directory again.
        fs::remove_all(s.checkpoint_dir);
        fs::rename(fresh, s.checkpoint_dir);
    }
}
BENCHMARK(BM_FilesystemCopyAndRename)->Unit(benchmark::kMillisecond);

void BM_Restore(benchmark::State &state)
{
    setup s;
    take_checkpoint_crawler(s.c, s.checkpoint_dir.c_str());
    // URLs the bit filter took for possibly known wait in the unknown list, outside the count.
    const uint32_t held = size_frontier_handle(s.c->frontier);
    for (auto _ : state) {
        // Building and freeing the empty crawler lie inside the loop, so their cost is part of the
        // measured restore time.
        crawler *restored = make_crawler(s.frontier_dir, s.checkpoint_dir, false);
        const int ok = restore_crawler_checkpoint(restored);
        const uint32_t n = size_frontier_handle(restored->frontier);
        if (ok != 1 || n != held)
            state.SkipWithError(("restore: " + std::to_string(ok) + " with " + std::to_string(n) + " URLs").c_str());
        free_crawler(restored);
    }
}
BENCHMARK(BM_Restore)->Unit(benchmark::kMillisecond);

void BM_Dump(benchmark::State &state)
{
    setup s;
    for (auto _ : state) {
        char *data = nullptr;
        size_t size = 0;
        FILE *stream = open_memstream(&data, &size);
        dump_crawler(s.c, stream);
        // open_memstream settles data and size only on a flush or close, so size is read after
        // this call. The buffer belongs to the caller, hence the free in each iteration.
        p_fclose(stream);
        state.counters["bytes"] = static_cast<double>(size);
        free(data);
    }
}
BENCHMARK(BM_Dump)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
