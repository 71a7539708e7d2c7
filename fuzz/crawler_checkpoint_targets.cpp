// A restore over arbitrary bytes as the list of URLs in progress of a checkpoint: whatever
// the list, the restore ends and the frontier it leaves drains to its end.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "qvcrawler/checkpoint.h"
#include "qvcrawler/crawler.h"
#include "qvcrawler/crawler_log.h"
#include "qvcrawler/flatsite_store.h"
#include "qvcrawler/frontier_handle.h"
#include "qvcrawler/nfrontier.h"
#include "qvcrawler/url_disk_cache.h"
#include "qvcrawler/url_hold.h"
#include "qvstd/d_string.h"

using qv_fuzz::SeedSink;

namespace {

// Runs a crawler through a real checkpoint and a restore inside a scratch tree made for each
// input. A first crawler with no URLs added writes the checkpoint, the input replaces its
// nfrontier.taken, and a second crawler over the same folders restores it and is drained. The seed
// builder uses the same tree and crawler, so its seed is a list the crawler itself wrote. Crawlers
// are freed before the tree's destructor removes the folders under them.
struct crawl_dirs {
    std::string root, frontier, store, checkpoint;
    bool made = false;
    crawl_dirs()
    {
        char pattern[] = "/tmp/qvfuzz-ckpt.XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return;
        root = pattern;
        frontier = root + "/frontier";
        store = root + "/store";
        checkpoint = root + "/checkpoint";
        // The checkpoint folder is only named here, not created; just the other two must exist
        // before a crawler is built on them.
        made = mkdir(frontier.c_str(), 0700) == 0 && mkdir(store.c_str(), 0700) == 0;
    }
    ~crawl_dirs()
    {
        // The root is empty only when no scratch folder was made. A tree whose subfolders failed
        // is still removed, and the error_code overload reports a failed removal without throwing.
        if (!root.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(root, ignored);
        }
    }
};

crawler *make_crawler(const crawl_dirs &dirs)
{
    crawler *c = init_crawler();
    if (c == nullptr)
        return nullptr;
    nfrontier *f = init_nfrontier(dirs.frontier.c_str(), 4, 4);
    if (f != nullptr)
        f->interval = 0;
    c->frontier = nfrontier_to_frontier_handle(dirs.frontier.c_str(), f,
                                               init_url_disk_cache(dirs.frontier.c_str(), 1 << 12));
    c->store = init_flatsite_url_hold(dirs.store.c_str(), nullptr);
    c->log = init_null_crawler_log();
    c->checkpoint_dir = strdup_d_string(dirs.checkpoint.c_str());
    // One check after all four parts are set lets a single free_crawler call drop a partly built
    // crawler.
    if (c->frontier == nullptr || c->store == nullptr || c->log == nullptr || c->checkpoint_dir == nullptr) {
        free_crawler(c);
        return nullptr;
    }
    return c;
}

// An unreadable file gives an empty string, just as an empty one does.
std::string slurp(const std::string &path)
{
    std::string bytes;
    if (FILE *in = fopen(path.c_str(), "rb")) {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, in)) > 0;)
            bytes.append(buffer, n);
        fclose(in);
    }
    return bytes;
}

}  // namespace

QV_FUZZ_TARGET(crawler_checkpoint_urls)
{
    qv_fuzz::quiet_errors();
    crawl_dirs dirs;
    if (!dirs.made)
        return 0;
    crawler *first = make_crawler(dirs);
    if (first == nullptr || take_checkpoint_crawler(first, dirs.checkpoint.c_str()) != 1) {
        free_crawler(first);
        return 0;
    }
    free_crawler(first);
    // Mode "wb" empties the list the first crawler wrote, so the other checkpoint files stay as
    // written and only this one comes from the input.
    if (FILE *out = fopen((dirs.checkpoint + "/nfrontier.taken").c_str(), "wb")) {
        fwrite(data, 1, size, out);
        fclose(out);
    }
    crawler *second = make_crawler(dirs);
    if (second != nullptr && restore_crawler_checkpoint(second) == 1) {
        d_string *url = init_d_string(64);
        uint32_t due = 0;
        // Each URL comes out once: never more of them than lines in the input.
        size_t taken = 0;
        while (url != nullptr && next_frontier_handle(second->frontier, url, &due) == FRONTIER_HANDLE_TAKEN) {
            end_url_frontier_handle(second->frontier, get_buff_d_string(url));
            // Bytes bound lines: a 10-byte input may yield 10 URLs, and an eleventh aborts. This
            // also stops a frontier that never drains.
            if (++taken > size)
                abort();
        }
        free_d_string(url);
    }
    free_crawler(second);
    return 0;
}

QV_FUZZ_SEEDS(crawler_checkpoint_urls)
{
    crawl_dirs dirs;
    if (!dirs.made)
        return;
    crawler *c = make_crawler(dirs);
    if (c == nullptr)
        return;
    for (const char *url : {"http://127.0.0.1/a", "http://127.0.0.2/b", "http://127.0.0.1/c"})
        add_frontier_handle(c->frontier, url, nullptr);
    d_string *url = init_d_string(64);
    uint32_t due = 0;
    // Up to two of the three URLs are taken and not ended, so the checkpoint finds them still in
    // progress.
    for (int i = 0; i < 2 && url != nullptr; i++)
        next_frontier_handle(c->frontier, url, &due);
    free_d_string(url);
    if (take_checkpoint_crawler(c, dirs.checkpoint.c_str()) == 1)
        sink.add(slurp(dirs.checkpoint + "/nfrontier.taken"));
    free_crawler(c);
}
