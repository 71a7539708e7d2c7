// The reader of build chunk files and the merge of their records into postings. Seeds are
// chunk files written by a build of a small collection with a small chunk budget.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "qvix/rux_build.h"
#include "qvix/rux_build_feed.h"
#include "qvix/rux.h"
#include "qvstd/d_string.h"

namespace {

constexpr uint32_t kMaxTerms = 4096;   // terms the merge walks

}  // namespace

// Input: the bytes of one chunk file. The merge walks every term below kMaxTerms; records
// it cannot place or read must be refused, never read past.
QV_FUZZ_TARGET(rux_chunk)
{
    qv_fuzz::TempFile file(data, size, ".0.cnk");
    if (!file.ok())
        return 0;
    const std::string path = file.path();
    const std::string prefix = path.substr(0, path.size() - 6);
    rux_build_feed *feed = init_memory_rux_build_feed(nullptr, 0, -1);
    rux_build_state *state = init_rux_build_state(prefix.c_str(), feed, 0, 0, 0, 0);
    FILE *toc = fopen("/dev/null", "wb");
    if (state != nullptr && toc != nullptr) {
        state->columns->nb_chunks = 1;
        if (open_chunks_rux_col_list(state->columns, state) == 1) {
            std::vector<uint64_t> skips;
            uint64_t offset = 0;
            for (uint32_t t = 0; t < kMaxTerms; t++) {
                uint32_t pairs = 0;
                uint64_t written = 0;
                if (flush_rux_coll_list(toc, &pairs, &skips, offset, state->columns, t, state, &written) == 0)
                    break;
                offset += written;
            }
        }
    }
    if (toc != nullptr)
        fclose(toc);
    rm_rux_build_state(state);
    rm_rux_build_feed(feed);
    return 0;
}

QV_FUZZ_SEEDS(rux_chunk)
{
    char pattern[] = "/tmp/qvfuzz.XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return;
    const std::string dir = pattern;
    rux_build_feed *feed = init_memory_rux_build_feed(nullptr, 0, -1);
    for (int i = 0; i < 40; i++)
        add_doc_memory_rux_build_feed(feed, ("u" + std::to_string(i)).c_str(), 20200101, 0,
                                      ("one two. three w" + std::to_string(i % 5) + " two").c_str());
    for (int32_t level : {0, 1}) {
        feed->rewind(feed);
        const std::string prefix = dir + "/ix" + std::to_string(level);
        rux_build_state *state = init_rux_build_state(prefix.c_str(), feed, 300, level, 0, 0);
        if (state == nullptr)
            continue;
        rm_rux(build_rux(state, nullptr), 0);
        const uint32_t chunks = state->columns->nb_chunks;
        rm_rux_build_state(state);
        for (uint32_t n = 0; n < chunks; n++) {
            const std::string chunk = prefix + "." + std::to_string(n) + ".cnk";
            if (FILE *f = fopen(chunk.c_str(), "rb")) {
                std::string bytes;
                char buffer[4096];
                for (size_t got; (got = fread(buffer, 1, sizeof buffer, f)) > 0;)
                    bytes.append(buffer, got);
                fclose(f);
                if (!bytes.empty())
                    sink.add(bytes);
            }
            unlink(chunk.c_str());
        }
        for (const char *extension : {".toc", ".alph"})
            unlink((prefix + extension).c_str());
    }
    rm_rux_build_feed(feed);
    rmdir(dir.c_str());
}
