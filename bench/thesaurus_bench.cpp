// Thesaurus look-ups per second over Debian's English MyThes data (mythes-en-us): our
// thesaurus over the same entries, Huffman-coded and reached through the word index,
// next to MyThes reading its own index and data files. Both are asked the same words,
// every seventh head plus as many absent words.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <mythes.hxx>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvthsrs/hf_text.h"
#include "qvthsrs/index_pf.h"
#include "qvthsrs/t_i_combo.h"
#include "qvthsrs/thesaurus.h"

namespace {

const char kIdx[] = "/usr/share/mythes/th_en_US_v2.idx";
const char kDat[] = "/usr/share/mythes/th_en_US_v2.dat";

struct Fixture {
    thesaurus *th = nullptr;
    std::unique_ptr<MyThes> mythes;
    std::vector<std::string> words;
    uint64_t text_bytes = 0;
};

// Each MyThes head becomes one entry "head|syn,syn,...;" (every meaning's words in order).
thesaurus *build_from_mythes(std::vector<std::string> *heads, uint64_t *text_bytes)
{
    std::ifstream in(kDat);
    if (!in)
        return nullptr;
    char dir_pattern[] = "/tmp/qvbench.XXXXXX";
    if (mkdtemp(dir_pattern) == nullptr)
        return nullptr;
    const std::string dir = dir_pattern;
    const std::string text_path = dir + "/text", offsets_path = dir + "/offsets", bits_path = dir + "/bits",
                      source_path = dir + "/source";
    std::string line, text, offsets;
    std::getline(in, line);   // the encoding
    uint32_t longest = 0;
    while (std::getline(in, line)) {
        const size_t bar = line.find('|');
        if (bar == std::string::npos)
            continue;
        const std::string head = line.substr(0, bar);
        const int meanings = atoi(line.c_str() + bar + 1);
        std::string entry = head + "|";
        bool first = true;
        for (int m = 0; m < meanings && std::getline(in, line); m++) {
            size_t at = line.find('|');
            while (at != std::string::npos) {
                const size_t next = line.find('|', at + 1);
                const std::string word = line.substr(at + 1, next == std::string::npos ? next : next - at - 1);
                if (!first)
                    entry += ',';
                entry += word;
                first = false;
                at = next;
            }
        }
        entry += ';';
        offsets += std::to_string(text.size()) + "\n";
        text += entry;
        heads->push_back(head);
        longest = std::max<uint32_t>(longest, static_cast<uint32_t>(entry.size()));
    }
    *text_bytes = text.size();
    std::ofstream(text_path) << text;
    std::ofstream(offsets_path) << offsets;
    hf_text *coded = compresses_index_and_text(bits_path.c_str(), text_path.c_str(), offsets_path.c_str());
    thesaurus *th = nullptr;
    if (coded != nullptr) {
        std::ifstream bits(bits_path);
        std::string source;
        uint32_t position = 0;
        for (const std::string &head : *heads) {
            bits >> position;
            source += head + "\t" + std::to_string(position) + "\n";
        }
        std::ofstream(source_path) << source;
        if (index_pf *index = file_uniqu_to_index_pf(source_path.c_str(), '\t')) {
            itext_o *it = text_o_and_index_o_to_itext_o(hf_text_to_text_o(coded), index_pf_to_index_o(index));
            th = build_thesaurus(it, 0, '|', 0, ';', longest + 1, nullptr);
        }
    }
    for (const std::string &path : {text_path, offsets_path, bits_path, source_path})
        unlink(path.c_str());
    rmdir(dir.c_str());
    return th;
}

Fixture *fixture()
{
    static Fixture *made = [] {
        auto *f = new Fixture;
        register_qvfs_kinds();
        std::vector<std::string> heads;
        f->th = build_from_mythes(&heads, &f->text_bytes);
        f->mythes = std::make_unique<MyThes>(kIdx, kDat);
        for (size_t i = 0; i < heads.size(); i += 7) {
            f->words.push_back(heads[i]);
            f->words.push_back(heads[i] + "qz");
        }
        return f;
    }();
    return made;
}

void BM_ThesaurusLookup(benchmark::State &state)
{
    Fixture *f = fixture();
    if (f->th == nullptr || f->words.empty()) {
        state.SkipWithError("no thesaurus: is mythes-en-us installed?");
        return;
    }
    d_string *out = init_d_string(4096);
    size_t i = 0;
    uint64_t related = 0;
    for (auto _ : state) {
        related += lookup_word_thesaurus(out, f->words[i].c_str(), f->th);
        if (++i == f->words.size())
            i = 0;
    }
    benchmark::DoNotOptimize(related);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["text_MB"] = static_cast<double>(f->text_bytes) / 1e6;
    free_d_string(out);
}
BENCHMARK(BM_ThesaurusLookup);

void BM_MyThesLookup(benchmark::State &state)
{
    Fixture *f = fixture();
    if (f->words.empty()) {
        state.SkipWithError("no thesaurus: is mythes-en-us installed?");
        return;
    }
    size_t i = 0;
    uint64_t meanings = 0;
    for (auto _ : state) {
        mentry *entries = nullptr;
        const std::string &word = f->words[i];
        const int n = f->mythes->Lookup(word.c_str(), static_cast<int>(word.size()), &entries);
        meanings += static_cast<uint64_t>(n);
        if (n > 0)
            f->mythes->CleanUpAfterLookup(&entries, n);
        if (++i == f->words.size())
            i = 0;
    }
    benchmark::DoNotOptimize(meanings);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_MyThesLookup);

}  // namespace
