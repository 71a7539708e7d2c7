// Uniting two indexes of the halves of a real collection (the Debian linux-doc files, as
// rux_build_bench reads them) against building the whole collection in one go. "shared" is
// the builder server's case: the second half built on the first half's words, so the word
// tables are not merged; "merged" unites two independent builds. Each union loads both
// halves, writes the new file set and its P.idx. Reported in documents/s of the result. The
// peer is Xapian (Debian libxapian-dev) given the same halves as two databases (positional
// postings, the text as document data), opened together and compacted into a new one; the
// table after the run gives its time over ours.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <xapian.h>

#include "bench_support.h"
#include "linux_doc_collection.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/build/rux_build.h"
#include "qvix/build/rux_builder.h"
#include "qvix/index/rux_loader.h"
#include "qvix/maint/rux_union.h"
#include "qvltk/qvltk_kinds.h"

namespace {

using qv_bench::collection;
using qv_bench::FileSource;

constexpr size_t kDocuments = 1000;

size_t documents()
{
    return std::min(collection().size(), kDocuments);
}

// Builds prefix from paths and saves it; on_alph, when given, is the table it starts from.
bool build(const std::string &prefix, const std::vector<std::string> &paths, rux_alph *on_alph)
{
    FileSource files{&paths, paths.size(), 0, 0};
    rux_builder *builder = qv_bench::make_builder(prefix, qv_bench::next_file, &files, 0, 0, 1);
    if (builder == nullptr) {
        rm_rux_alph(on_alph, 0);
        return false;
    }
    if (on_alph != nullptr) {
        rm_rux_alph(builder->alph, 0);
        builder->alph = on_alph;
    }
    // The build's progress would run into the benchmark's table.
    fflush(stdout);
    const int saved = dup(STDOUT_FILENO), quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (quiet >= 0)
        dup2(quiet, STDOUT_FILENO);
    rux *index = build_rux(builder, nullptr);
    fflush(stdout);
    if (saved >= 0)
        dup2(saved, STDOUT_FILENO);
    for (int fd : {saved, quiet})
        if (fd >= 0)
            close(fd);
    const bool built = index != nullptr && save_rux(prefix.c_str(), index) == 0;
    rm_rux(index, 0);
    rm_rux_builder(builder, 0);
    return built;
}

rux *load(const std::string &prefix, rux_loader **loader)
{
    *loader = init_rux_loader();
    if (*loader == nullptr || set_prefix_rux_loader(*loader, prefix.c_str()) == 0)
        return nullptr;
    return load_from_loader_rux(*loader, nullptr, nullptr);
}

// The halves, built once: a, b (independent) and bs (on a's words).
const std::string &halves()
{
    static const std::string dir = [] {
        const std::string d = qv_bench::scratch_dir();
        const size_t n = documents();
        if (d.empty() || n < 2 || register_qvltk_kinds() != 1)   // loading reads the tokenizer by kind
            return std::string();
        const std::vector<std::string> head(collection().begin(), collection().begin() + n / 2);
        const std::vector<std::string> tail(collection().begin() + n / 2, collection().begin() + n);
        static std::string made;   // removed with everything in it when the program ends
        made = d;
        std::atexit([] { std::filesystem::remove_all(made); });
        if (!build(d + "/a", head, nullptr) || !build(d + "/b", tail, nullptr) ||
            !build(d + "/bs", tail, load_rux_alph((d + "/a.alph").c_str())))
            return std::string();
        return d;
    }();
    return dir;
}

// Xapian databases of the same halves, built once beside ours.
bool build_xapian(const std::string &path, size_t from, size_t to)
{
    try {
        Xapian::WritableDatabase db(path, Xapian::DB_CREATE_OR_OVERWRITE);
        Xapian::TermGenerator terms;
        std::string text;
        for (size_t i = from; i < to; i++) {
            if (!qv_bench::read_gz(collection()[i], &text))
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

bool xapian_halves()
{
    static const bool built = [] {
        const std::string &dir = halves();
        const size_t n = documents();
        return !dir.empty() && build_xapian(dir + "/xa", 0, n / 2) && build_xapian(dir + "/xb", n / 2, n);
    }();
    return built;
}

void unite(benchmark::State &state, const char *second, int merge)
{
    const std::string &dir = halves();
    if (dir.empty()) {
        state.SkipWithError("collection not installed");
        return;
    }
    uint32_t docs = 0;
    for (auto _ : state) {
        rux_loader *one = nullptr, *two = nullptr;
        rux *first = load(dir + "/a", &one), *other = load(dir + "/" + second, &two);
        rux *u = first != nullptr && other != nullptr
                     ? union_rux(first, other, (dir + "/u").c_str(), merge, nullptr)
                     : nullptr;
        if (u == nullptr || save_rux((dir + "/u").c_str(), u) != 0) {
            state.SkipWithError("union failed");
            break;
        }
        docs = get_nb_vdocs_rux(u);
        rm_rux(u, 0);
        rm_rux(first, 0);
        rm_rux(other, 0);
        rm_rux_loader(one, 0);
        rm_rux_loader(two, 0);
    }
    state.counters["documents/s"] = benchmark::Counter(static_cast<double>(docs) * static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate);
}

void BM_union_shared(benchmark::State &state)
{
    unite(state, "bs", 0);
}

void BM_union_merged(benchmark::State &state)
{
    unite(state, "b", 1);
}

void BM_build_whole(benchmark::State &state)
{
    const std::string &dir = halves();
    if (dir.empty()) {
        state.SkipWithError("collection not installed");
        return;
    }
    const std::vector<std::string> all(collection().begin(), collection().begin() + documents());
    for (auto _ : state)
        if (!build(dir + "/whole", all, nullptr)) {
            state.SkipWithError("build failed");
            break;
        }
    state.counters["documents/s"] = benchmark::Counter(
        static_cast<double>(all.size()) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Both databases opened as one and compacted into a new database, as Xapian merges indexes.
void BM_xapian_compact(benchmark::State &state)
{
    if (!xapian_halves()) {
        state.SkipWithError("collection not installed");
        return;
    }
    const std::string &dir = halves();
    Xapian::doccount docs = 0;
    for (auto _ : state) {
        std::error_code error;
        std::filesystem::remove_all(dir + "/xu", error);
        try {
            Xapian::Database both(dir + "/xa");
            both.add_database(Xapian::Database(dir + "/xb"));
            both.compact(dir + "/xu");
            docs = Xapian::Database(dir + "/xu").get_doccount();
        } catch (const Xapian::Error &) {
            state.SkipWithError("compaction failed");
            break;
        }
    }
    state.counters["documents/s"] = benchmark::Counter(static_cast<double>(docs) * static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_union_shared)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_union_merged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_build_whole)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_xapian_compact)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return qv_bench::run_with_ratios(argc, argv, "Xapian's compaction time over our union (above 1: ours is faster):",
                                     {{"independent builds (merged word tables)", "BM_union_merged", "BM_xapian_compact"},
                                      {"second half on the first's words", "BM_union_shared", "BM_xapian_compact"}});
}
