// Loading a legacy index of 200,000 documents and 500,000 terms: the file set read and
// parsed (load_qv_index over <prefix>.idx) against its memory image mapped and rebuilt
// (load_mmap_qv_index over <prefix>.sidx). Both are checked to give the same per-term
// tables, document count and external-id look-ups before timing; the counter "speedup" is
// how many times faster the image loads. No peer library reads this index or its image (they
// are this system's own formats), so the reference is the system's own file reader.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_serialized.h"
#include "qvstd/dl_tab.h"
#include "qvstd/temp_files.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "zade/g_hash_long.h"

namespace {

// Builds one synthetic index in memory, saves it once as a file set and once as an image, and
// times how fast each form comes back. Both benchmarks share the set made by the first call that
// needs it. Before its timing loop, each loads its form once and compares a fingerprint with the
// one taken from the index in memory. A failed save or a differing fingerprint skips the benchmark
// with an error instead of timing a wrong load.
constexpr uint32_t kDocs = 200000;
constexpr uint32_t kTerms = 500000;

// Fills the tables directly from arithmetic on the document and term numbers, so each run saves
// the same index. No postings are made: ft, tdpos and lastdoc describe lists that do not exist, so
// nothing here may read a list.
qv_index *built_index()
{
    qv_index *index = init_qv_index();
    index->index_type = init_index_type();
    index->index_type->docs_per_text_file = 1000;
    qv_index_docs *docs = init_qv_index_docs(kDocs);
    docs->extern_ids = init_dl_tab(kDocs);
    docs->extern_to_intern = init_g_hash_long(kDocs);
    const int32_t end = 100000000;
    for (uint32_t d = 0; d < kDocs; d++) {
        const std::string info = "url=http://example.org/doc/" + std::to_string(d);
        store_info_qv_index_docs(docs, d, info.c_str(), 20200101 + static_cast<int32_t>(d % 28), end);
        set_doc_type_qv_index_docs(docs, d, d % 4 == 0 ? 0 : 1);
        set_fid_qv_index_docs(docs, d, static_cast<int32_t>(d / 8));
        set_at_dl_tab(docs->doc_lengths, d, static_cast<int32_t>(100 + d % 900));
        add_bt_qv_index_docs(&end, 1, d, docs);
        // External ids are 3d + 1, and both directions must agree: document 99999 has id 299998,
        // and the hash leads from 299998 back to 99999.
        set_at_dl_tab(docs->extern_ids, d, static_cast<int32_t>(d * 3 + 1));
        add_elt_g_hash_long(docs->extern_to_intern, static_cast<int32_t>(d * 3 + 1), d);
    }
    index->docs = docs;
    index->max_term = kTerms;
    index->nb_terms = kTerms;
    index->alph_size = kTerms + 1;
    // Terms run from 1 to kTerms, so the tables need one entry more than there are terms.
    index->ft = init_dl_tab(kTerms + 1);
    index->tdpos = init_dl_tab(kTerms + 1);
    index->lastdoc = init_dl_tab(kTerms + 1);
    int32_t position = 0;
    for (uint32_t t = 1; t <= kTerms; t++) {
        // Frequencies run from 1 to 300. Each position is the sum of 2 * ft before it: term 1 has
        // ft 120 at 0, term 2 has 239 at 240, and term 3 starts at 718. The total stays under 300
        // million, within int32_t.
        const auto ft = static_cast<int32_t>(1 + (t * 7919u) % 300);
        set_at_dl_tab(index->ft, t, ft);
        set_at_dl_tab(index->tdpos, t, position);
        set_at_dl_tab(index->lastdoc, t, static_cast<int32_t>((t * 104729u) % kDocs));
        position += 2 * ft;
    }
    index->td_width = 2;
    index->td_in_file = 1;
    return index;
}

// Samples every 97th entry of the three term tables and looks up four external ids, the first and
// last among them. Multiplying before each addition makes the order of values count. A table not
// read here is not compared by the benchmarks.
uint64_t fingerprint(const qv_index *x)
{
    uint64_t h = x->docs->nb_docs;
    for (const dl_tab *t : {x->ft, x->tdpos, x->lastdoc})
        for (uint32_t i = 0; i <= x->max_term; i += 97)
            h = h * 1099511628211ull + static_cast<uint32_t>(t->values[i]);
    for (int32_t id : {1, 4, 299998, 599998})
        h = h * 31 + get_info_g_hash_long(id, x->docs->extern_to_intern);
    return h;
}

struct FileSet {
    qv_tempdir_holder dir;
    std::string prefix;
    uint64_t expected = 0;
    bool ok = false;

    FileSet()
    {
        if (register_qvtkzo_kinds() != 1 || dir.get() == nullptr)
            return;
        // An early return above leaves ok false, which both benchmarks test before they load
        // anything.
        prefix = std::string(dir.get()) + "/bench";
        qv_index *index = built_index();
        expected = fingerprint(index);
        ok = save_index_qv_index(index, prefix.c_str()) == 1 &&
             create_mmapfile_direct_qv_index(index, (prefix + ".sidx").c_str()) == 1;
        if (FILE *td = fopen((prefix + ".td").c_str(), "wb"))
            fclose(td);
        rm_qv_index(index, 0);
    }
};

FileSet &file_set()
{
    static FileSet set;
    return set;
}

// A mapped index carries the image owner; rm_ with any other leaves it alone.
void release(qv_index *index)
{
    if (index != nullptr)
        rm_qv_index(index, index->owner);
}

// Mean seconds for a load together with its release; rounds must be above zero.
double seconds_of(qv_index *(*load)(const char *), const std::string &prefix, int rounds)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; i++)
        release(load(prefix.c_str()));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

void BM_LoadFileSet(benchmark::State &state)
{
    FileSet &set = file_set();
    qv_index *check = set.ok ? load_qv_index(set.prefix.c_str()) : nullptr;
    if (check == nullptr || fingerprint(check) != set.expected) {
        state.SkipWithError("the file set does not load back");
        release(check);
        return;
    }
    release(check);
    for (auto _ : state) {
        qv_index *index = load_qv_index(set.prefix.c_str());
        benchmark::DoNotOptimize(index);
        release(index);
    }
}
BENCHMARK(BM_LoadFileSet)->Unit(benchmark::kMillisecond);

void BM_MapImage(benchmark::State &state)
{
    FileSet &set = file_set();
    qv_index *check = set.ok ? load_mmap_qv_index(set.prefix.c_str()) : nullptr;
    if (check == nullptr || fingerprint(check) != set.expected) {
        state.SkipWithError("the image does not map back to the index");
        release(check);
        return;
    }
    release(check);
    for (auto _ : state) {
        qv_index *index = load_mmap_qv_index(set.prefix.c_str());
        benchmark::DoNotOptimize(index);
        release(index);
    }
    // Measured apart from the loop above, with more rounds for the image than for the files. With
    // 60 ms for the files and 2 ms for the image, speedup is 30.
    const double file = seconds_of(load_qv_index, set.prefix, 3);
    const double image = seconds_of(load_mmap_qv_index, set.prefix, 20);
    state.counters["speedup"] = image > 0 ? file / image : 0;
}
BENCHMARK(BM_MapImage)->Unit(benchmark::kMillisecond);

}  // namespace
