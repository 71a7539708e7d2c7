// Thesaurus look-ups per second over Debian's English MyThes data (mythes-en-us): our
// thesaurus over the same entries, Huffman-coded and reached through the word index,
// next to MyThes reading its own index and data files. Both are asked the same words,
// every seventh head plus as many absent words. The same thesaurus with its coded text left
// in a file shows the cost of reading entries from the file, by one thread and by two.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <mythes.hxx>

#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvthsrs/hf_text.h"
#include "qvthsrs/hf_text_file.h"
#include "qvthsrs/index_pf.h"
#include "qvthsrs/mythes_import.h"
#include "qvthsrs/t_i_combo.h"
#include "qvthsrs/thesaurus.h"

namespace {

const char kIdx[] = "/usr/share/mythes/th_en_US_v2.idx";
const char kDat[] = "/usr/share/mythes/th_en_US_v2.dat";

struct Fixture {
    thesaurus *th = nullptr;
    thesaurus *on_file = nullptr;   // the same entries, their coded bytes left in a file
    std::unique_ptr<MyThes> mythes;
    std::vector<std::string> words;
    uint64_t text_bytes = 0;
};

// The MyThes data as our entry text ("head|related,...\n", mythes_import.h), Huffman-coded,
// and the word index of its heads.
thesaurus *build_from_mythes(std::vector<std::string> *heads, uint64_t *text_bytes)
{
    char dir_pattern[] = "/tmp/qvbench.XXXXXX";
    if (mkdtemp(dir_pattern) == nullptr)
        return nullptr;
    const std::string dir = dir_pattern;
    const std::string text_path = dir + "/text", offsets_path = dir + "/offsets", heads_path = dir + "/heads",
                      bits_path = dir + "/bits", source_path = dir + "/source";
    FILE *dat = fopen(kDat, "rb");
    FILE *text = fopen(text_path.c_str(), "wb");
    FILE *offsets = fopen(offsets_path.c_str(), "wb");
    FILE *head_list = fopen(heads_path.c_str(), "wb");
    const bool imported = dat != nullptr && text != nullptr && offsets != nullptr && head_list != nullptr &&
                          import_mythes(dat, text, offsets, head_list) != QV_NONE;
    for (FILE *f : {dat, text, offsets, head_list})
        if (f != nullptr)
            fclose(f);
    thesaurus *th = nullptr;
    hf_text *coded =
        imported ? compresses_index_and_text(bits_path.c_str(), text_path.c_str(), offsets_path.c_str()) : nullptr;
    if (coded != nullptr) {
        FILE *source = fopen(source_path.c_str(), "wb");
        FILE *head_in = fopen(heads_path.c_str(), "rb");
        FILE *bits = fopen(bits_path.c_str(), "rb");
        const bool paired = source != nullptr && head_in != nullptr && bits != nullptr &&
                            pair_heads_with_positions(source, head_in, bits, '\t') != QV_NONE;
        for (FILE *f : {source, head_in, bits})
            if (f != nullptr)
                fclose(f);
        std::ifstream names(heads_path);
        for (std::string head; std::getline(names, head);)
            heads->push_back(head);
        std::ifstream entries(text_path, std::ios::ate | std::ios::binary);
        *text_bytes = static_cast<uint64_t>(entries.tellg());
        // The longest entry bounds a look-up: the distance between successive offsets.
        std::ifstream starts(offsets_path);
        uint64_t previous = 0, longest = 0;
        for (uint64_t at = 0; starts >> at; previous = at)
            longest = std::max(longest, at - previous);
        longest = std::max(longest, *text_bytes - previous);
        index_pf *index = paired ? file_uniqu_to_index_pf(source_path.c_str(), '\t') : nullptr;
        if (index != nullptr) {
            itext_o *it = text_o_and_index_o_to_itext_o(hf_text_to_text_o(coded), index_pf_to_index_o(index));
            th = build_thesaurus(it, 0, MYTHES_LIST_START, 0, MYTHES_LIST_END, static_cast<uint32_t>(longest) + 1,
                                 nullptr);
        }
    }
    for (const std::string &path : {text_path, offsets_path, heads_path, bits_path, source_path})
        unlink(path.c_str());
    rmdir(dir.c_str());
    return th;
}

// The thesaurus th with its coded text written to a file and read from there piecewise,
// over the same index.
thesaurus *on_file_copy(const thesaurus *th)
{
    const auto *combo = static_cast<const t_i_combo *>(th->text_index->object);
    FILE *file = tmpfile();
    if (file == nullptr || !write_hf_text(file, static_cast<const hf_text *>(combo->text->object))) {
        if (file != nullptr)
            fclose(file);
        return nullptr;
    }
    rewind(file);
    hf_text_file *text = read_hf_text_file_from_hf_text(file);   // owns file from here
    if (text == nullptr)
        return nullptr;
    itext_o *it = text_o_and_index_o_to_itext_o(hf_text_file_to_text_o(text), combo->index);
    return build_thesaurus(it, th->first_marker, th->list_start_marker, static_cast<int>(th->second_marker),
                           static_cast<int>(th->list_end_marker), th->max_entry_length, nullptr);
}

Fixture *fixture()
{
    static Fixture *made = [] {
        auto *f = new Fixture;
        register_qvfs_kinds();
        set_no_dicnum_trace(1);   // the word index builder's progress lines
        std::vector<std::string> heads;
        f->th = build_from_mythes(&heads, &f->text_bytes);
        if (f->th != nullptr)
            f->on_file = on_file_copy(f->th);
        f->mythes = std::make_unique<MyThes>(kIdx, kDat);
        for (size_t i = 0; i < heads.size(); i += 7) {
            f->words.push_back(heads[i]);
            f->words.push_back(heads[i] + "qz");
        }
        return f;
    }();
    return made;
}

void lookups(benchmark::State &state, const thesaurus *th)
{
    Fixture *f = fixture();
    if (th == nullptr || f->words.empty()) {
        state.SkipWithError("no thesaurus: is mythes-en-us installed?");
        return;
    }
    d_string *out = init_d_string(4096);
    size_t i = 0;
    uint64_t related = 0;
    for (auto _ : state) {
        related += lookup_word_thesaurus(out, f->words[i].c_str(), th);
        if (++i == f->words.size())
            i = 0;
    }
    benchmark::DoNotOptimize(related);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    // Each thread's figures, averaged over the threads.
    state.counters["text_MB"] = benchmark::Counter(static_cast<double>(f->text_bytes) / 1e6, benchmark::Counter::kAvgThreads);
    state.counters["related_per_lookup"] = benchmark::Counter(
        static_cast<double>(related) / static_cast<double>(state.iterations()), benchmark::Counter::kAvgThreads);
    free_d_string(out);
}

void BM_ThesaurusLookup(benchmark::State &state)
{
    lookups(state, fixture()->th);
}
BENCHMARK(BM_ThesaurusLookup);

// The text read from its file at each look-up, by positioned reads: the threads share it
// without a lock.
void BM_ThesaurusLookupOnFile(benchmark::State &state)
{
    lookups(state, fixture()->on_file);
}
BENCHMARK(BM_ThesaurusLookupOnFile)->Threads(1)->Threads(2);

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
    state.counters["meanings_per_lookup"] = static_cast<double>(meanings) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MyThesLookup);

}  // namespace
