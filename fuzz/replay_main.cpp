// Runs the fuzz targets without a fuzzer, in the ordinary sanitizer build:
//   qv_fuzz_replay ROOT                    every target over its seeds (made here by the
//                                          library's writers) and over every file of
//                                          ROOT/corpus/<target>/ and ROOT/crashes/<target>/
//   qv_fuzz_replay --make-seeds DIR        writes each target's seeds to DIR/<target>/
//   qv_fuzz_replay --run TARGET FILE...    one target over the given files (a reproducer)
//   qv_fuzz_replay --list                  the target names
// QV_FUZZ_VERBOSE=1 prints what the readers raise. A fault ends the process through the
// sanitizers; a folder under corpus/ or crashes/ that names no target is an error, so renamed
// targets cannot leave their inputs unreplayed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_targets.h"
#include "qvfs/algo/qvfs_kinds.h"

namespace fs = std::filesystem;

namespace {

std::string read_whole(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int run_one(const qv_fuzz::Target &target, const std::string &bytes)
{
    return target.run(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
}

class CollectSeeds : public qv_fuzz::SeedSink {
  public:
    void add(const std::string &bytes) override
    {
        if (!bytes.empty())   // a writer that failed leaves nothing worth a seed
            seeds.push_back(bytes);
    }
    std::vector<std::string> seeds;
};

std::vector<std::string> seeds_of(const qv_fuzz::Target &target)
{
    CollectSeeds sink;
    target.seeds(sink);
    return sink.seeds;
}

int make_seeds(const fs::path &dir)
{
    for (size_t t = 0; t < qv_fuzz::target_count; t++) {
        const qv_fuzz::Target &target = qv_fuzz::targets[t];
        const fs::path folder = dir / target.name;
        fs::create_directories(folder);
        const std::vector<std::string> seeds = seeds_of(target);
        for (size_t i = 0; i < seeds.size(); i++) {
            char name[32];
            snprintf(name, sizeof name, "seed-%02zu", i);
            std::ofstream(folder / name, std::ios::binary) << seeds[i];
        }
        printf("%-20s %zu seeds\n", target.name, seeds.size());
    }
    return 0;
}

// Files of ROOT/<kind>/<target>/ in name order; false after an unknown target folder.
bool files_under(const fs::path &root, const char *kind, const char *target, std::vector<fs::path> *files)
{
    const fs::path base = root / kind;
    if (!fs::is_directory(base))
        return true;
    for (const fs::directory_entry &entry : fs::directory_iterator(base))
        if (entry.is_directory() && qv_fuzz::find_target(entry.path().filename().c_str()) == nullptr) {
            fprintf(stderr, "%s: no fuzz target of that name\n", entry.path().c_str());
            return false;
        }
    const fs::path folder = base / target;
    if (!fs::is_directory(folder))
        return true;
    std::vector<fs::path> found;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
            found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    files->insert(files->end(), found.begin(), found.end());
    return true;
}

int replay_all(const fs::path &root)
{
    if (!fs::is_directory(root / "corpus")) {
        fprintf(stderr, "%s: no corpus folder\n", root.c_str());
        return 2;
    }
    size_t inputs = 0;
    for (size_t t = 0; t < qv_fuzz::target_count; t++) {
        const qv_fuzz::Target &target = qv_fuzz::targets[t];
        const auto start = std::chrono::steady_clock::now();
        size_t count = 0;
        for (const std::string &seed : seeds_of(target)) {
            if (getenv("QV_FUZZ_VERBOSE") != nullptr)
                fprintf(stderr, "%s: seed of %zu bytes\n", target.name, seed.size());
            run_one(target, seed);
            count++;
        }
        std::vector<fs::path> files;
        if (!files_under(root, "corpus", target.name, &files) || !files_under(root, "crashes", target.name, &files))
            return 2;
        for (const fs::path &file : files) {
            run_one(target, read_whole(file));
            count++;
        }
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        printf("%-20s %5zu inputs %6lld ms\n", target.name, count, static_cast<long long>(ms.count()));
        inputs += count;
    }
    printf("replayed %zu inputs of %zu fuzz targets\n", inputs, qv_fuzz::target_count);
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    qv_fuzz::quiet_errors();
    register_qvfs_kinds();   // start-up, as a program makes it: readers dispatch on the kinds
    if (argc == 2 && strcmp(argv[1], "--list") == 0) {
        for (size_t t = 0; t < qv_fuzz::target_count; t++)
            printf("%s\n", qv_fuzz::targets[t].name);
        return 0;
    }
    if (argc == 3 && strcmp(argv[1], "--make-seeds") == 0)
        return make_seeds(argv[2]);
    if (argc >= 4 && strcmp(argv[1], "--run") == 0) {
        const qv_fuzz::Target *target = qv_fuzz::find_target(argv[2]);
        if (target == nullptr) {
            fprintf(stderr, "%s: no fuzz target of that name\n", argv[2]);
            return 2;
        }
        for (int i = 3; i < argc; i++) {
            printf("%s\n", argv[i]);
            fflush(stdout);
            run_one(*target, read_whole(argv[i]));
        }
        return 0;
    }
    if (argc == 2 && argv[1][0] != '-')
        return replay_all(argv[1]);
    fprintf(stderr,
            "usage: %s ROOT | --make-seeds DIR | --run TARGET FILE... | --list\n", argv[0]);
    return 2;
}
