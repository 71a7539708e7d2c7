// The reader of build chunk files and the merge of their records into postings. Seeds are
// chunk files written by a build of a small collection with a small chunk budget.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "qvix/build/rux_build.h"
#include "qvix/build/coll_context.h"
#include "qvix/index/rux_alph.h"
#include "qvix/build/rux_builder.h"
#include "qvix/index/rux.h"
#include "qvmemd/mem.h"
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
    // The suffix makes the file chunk 0 of some prefix. Cutting its 6 characters gives that prefix
    // back: /tmp/a.0.cnk becomes /tmp/a, and the builder finds chunk 0 under it.
    const std::string prefix = path.substr(0, path.size() - 6);
    rux_builder *builder = init_rux_builder(0);
    FILE *toc = fopen("/dev/null", "wb");
    if (builder != nullptr && toc != nullptr) {
        set_prefix_rux_builder(builder, prefix.c_str());
        builder->term_id_bound = static_cast<int32_t>(kMaxTerms);
        builder->columns->nb_chunks = 1;
        if (open_chunks_rux_col_list(builder->columns, builder) == 1) {
            rux_skip_pairs skips;   // no room reserved: every pair grows it
            uint64_t offset = 0;
            for (uint32_t t = 0; t < kMaxTerms; t++) {
                uint32_t pairs = 0;
                uint64_t written = 0;
                // A return of 0 ends the merge for the remaining terms. Otherwise the bytes
                // written move offset on, so after terms writing 10 and then 5 bytes the next one
                // is given offset 15.
                if (flush_rux_coll_list(toc, &pairs, &skips, offset, builder->columns, t, builder, &written) == 0)
                    break;
                offset += written;
            }
            qv_free(skips.values);
        }
    }
    if (toc != nullptr)
        fclose(toc);
    rm_rux_builder(builder, 0);
    return 0;
}

namespace {

// State of the document callback: next counts the documents served. serve is static so that it can
// be passed as a plain function pointer, with the object itself travelling through user. It
// returns 1 with a document filled in and 0 after 40 of them.
struct SeedDocs {
    int next = 0;
    static int serve(d_string *url, d_string *type, d_string *content, void *user)
    {
        auto *docs = static_cast<SeedDocs *>(user);
        if (docs->next == 40)
            return 0;
        const int i = docs->next++;
        strcpy_d_string(url, ("u" + std::to_string(i)).c_str());
        strcpy_d_string(type, "txt");
        // Document 7 reads "one two. three w2 two": the words w0 to w4 each fall in 8 of the 40
        // documents, the others in all.
        strcpy_d_string(content, ("one two. three w" + std::to_string(i % 5) + " two").c_str());
        return 1;
    }
};

}  // namespace

QV_FUZZ_SEEDS(rux_chunk)
{
    char pattern[] = "/tmp/qvfuzz.XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return;
    const std::string dir = pattern;
    static const char kFields[] = "std:body:body\n";
    for (int32_t level : {0, 1}) {
        const std::string prefix = dir + "/ix" + std::to_string(level);
        // The size leaves out the terminating zero, so the stream ends at the newline.
        FILE *fields = fmemopen(const_cast<char *>(kFields), sizeof kFields - 1, "r");
        coll_context *configuration = fields != nullptr ? read_config_coll_context(fields, "fields") : nullptr;
        if (fields != nullptr)
            fclose(fields);
        rux_builder *builder = configuration != nullptr ? init_rux_builder(300) : nullptr;
        if (builder == nullptr || (builder->alph = init_rux_alph()) == nullptr) {
            // The configuration has not reached the builder yet, so both are released separately;
            // after set_coll_context_rux_builder only the builder is removed.
            rm_coll_context(configuration, 0);
            rm_rux_builder(builder, 0);
            continue;
        }
        set_prefix_rux_builder(builder, prefix.c_str());
        set_coll_context_rux_builder(builder, configuration);
        set_ext_type_rux_builder(builder, "txt", "txt");
        SeedDocs docs;
        set_callback_coll_callback_rux_builder(builder, SeedDocs::serve, &docs);
        builder->context_level = level;
        // The index itself is dropped; the chunk files the build left on disk are what is wanted.
        rm_rux(build_rux(builder, nullptr), 0);
        // Copied out now because the builder is gone when the loop below needs it.
        const uint32_t chunks = builder->columns->nb_chunks;
        rm_rux_builder(builder, 0);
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
        // rmdir removes only an empty directory, so the build's other files have to go as well.
        for (const char *extension : {".toc", ".alph"})
            unlink((prefix + extension).c_str());
    }
    rmdir(dir.c_str());
}
