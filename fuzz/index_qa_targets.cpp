// The QA passage index: load_index_qa over outside bytes, and the alphabet's initialisation
// file reader. Index files are written in a scratch folder of the target's own beside the
// small hand-made index's companions; whatever loads is walked through every lookup, context
// and occurrence list, written again, and freed. Seeds are write_index_qa's output for the
// small index and initialisation files of every class.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvcl/qvcl_kinds.h"
#include "qvidx/index_qa/index_qa.h"
#include "qvidx/index_qa/index_qa_alph.h"
#include "qvidx/index_qa/index_qa_build_struct.h"
#include "qvidx/qv_index/qvidx_kinds.h"
#include "qvidx/tests/index_qa_sample.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_diag.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "zade/zade_kinds.h"

namespace {

void register_kinds()
{
    static const bool done = [] {
        register_zade_kinds();
        register_qvtkzo_kinds();
        register_qvcl_kinds();
        register_qvidx_kinds();
        return true;
    }();
    (void)done;
}

// The scratch folder, made at first use and removed at exit (a plain buffer: it outlives
// the static strings).
char folder_name[64];
const char *const folder_files[] = {"/qa.index_qa", "/qa.tocc", "/qa.tcx_corpus", "/qa.alph", "/init",
                                    "/out.index_qa"};

const char *folder()
{
    static const bool made = [] {
        char pattern[] = "/tmp/qvfuzz_index_qa.XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return false;
        snprintf(folder_name, sizeof folder_name, "%s", pattern);
        atexit([] {
            char path[96];
            for (const char *name : folder_files) {
                snprintf(path, sizeof path, "%s%s", folder_name, name);
                remove(path);
            }
            rmdir(folder_name);
        });
        return true;
    }();
    return made ? folder_name : nullptr;
}

void no_traces(uint32_t, const char *, size_t) {}

// Every read-side path of a loaded index, within its counts.
void use(index_qa *qa, const std::string &prefix)
{
    dl_tab *scratch = init_dl_tab(8);
    uint64_t sum = 0;
    for (uint32_t w = 0; w < qa->nb_words && w < 4096; w++) {
        uint32_t word_class = 0;
        sum += indexed_form_index_qa(qa, w, &word_class) + word_class;
        const unsigned char *at = nullptr, *end = nullptr;
        if (get_occurrences_index_qa(qa, w, &at, &end) != 1)
            continue;
        uint32_t document = 0;
        while (at < end && next_block_index_qa(&at, end, &document, scratch) != INDEX_QA_NO_WORD)
            sum += document;
    }
    for (uint32_t c = 0; c < qa->nb_contexts && c < 4096; c++)
        sum += read_context_index_qa(qa, c, scratch);
    for (uint32_t d = 0; d < qa->docs->nb_docs && d < 4096; d++)
        if (const char *text = get_idocs_index_qa(qa, d))
            sum += text[0];
    sum += lookup_word_index_qa(qa, "cat", nullptr);
    if (qa->doc_freq != nullptr)
        sum += write_index_qa((prefix + "/out").c_str(), qa);
    free_dl_tab(scratch);
    volatile uint64_t kept = sum;
    (void)kept;
}

// Selector 0: the bytes are the index file, beside the small index's companions. Selector 1:
// the bytes are the occurrence lists and the corpus (split at the middle) of the small index,
// whose offsets are cut to fit them.
bool write_case(const qv_fuzz::Selected &s, const std::string &prefix)
{
    index_qa_sample::sample small = index_qa_sample::small();
    std::string index_file = small.index_file();
    if (s.which == 1) {
        const std::string bytes = qv_fuzz::text_of(s.data, s.size);
        small.tocc = bytes.substr(0, bytes.size() / 2);
        small.corpus = bytes.substr(bytes.size() / 2);
        for (uint32_t &offset : small.tocc_offsets)
            offset = std::min<uint32_t>(offset, static_cast<uint32_t>(small.tocc.size()));
        small.tocc_offsets.back() = static_cast<uint32_t>(small.tocc.size());
        for (uint32_t &offset : small.context_offsets)
            offset = std::min<uint32_t>(offset, static_cast<uint32_t>(small.corpus.size()));
        small.context_offsets.back() = static_cast<uint32_t>(small.corpus.size());
        index_file = small.index_file();
    } else {
        index_file = qv_fuzz::text_of(s.data, s.size);
    }
    return small.write_files(prefix + "/qa") && qv_fuzz::write_file_bytes(prefix + "/qa.index_qa", index_file);
}

}  // namespace

QV_FUZZ_TARGET(index_qa_load)
{
    qv_fuzz::quiet_errors();
    register_kinds();
    qv_fuzz::Selected s;
    const char *dir = folder();
    if (dir == nullptr || !qv_fuzz::select_reader(data, size, 2, &s))
        return 0;
    const std::string prefix(dir);
    if (!write_case(s, prefix))
        return 0;
    index_qa *qa = load_index_qa((prefix + "/qa").c_str(), s.which == 0 ? 1 : (data[0] >> 1) & 1);
    if (qa != nullptr)
        use(qa, prefix);
    rm_index_qa(qa);
    return 0;
}

QV_FUZZ_SEEDS(index_qa_load)
{
    qv_fuzz::quiet_errors();
    register_kinds();
    const char *dir = folder();
    if (dir == nullptr)
        return;
    const std::string prefix = std::string(dir) + "/qa";
    index_qa_sample::sample small = index_qa_sample::small();
    if (!small.write_files(prefix))
        return;
    index_qa *qa = load_index_qa(prefix.c_str(), 1);
    if (qa == nullptr)
        return;
    const std::string bytes = qv_fuzz::bytes_written([&](FILE *f) { return write_stream_index_qa(f, qa) == 1; });
    rm_index_qa(qa);
    sink.add(qv_fuzz::selected(0, bytes));
    sink.add(qv_fuzz::selected(1, small.tocc + small.corpus));
    small.docs[0].contexts.resize(130, {index_qa_sample::DOG, index_qa_sample::THE});
    small.compute();
    sink.add(qv_fuzz::selected(0, small.index_file()));
}

QV_FUZZ_TARGET(index_qa_alph_init)
{
    qv_fuzz::quiet_errors();
    const char *dir = folder();
    if (dir == nullptr)
        return 0;
    const std::string path = std::string(dir) + "/init";
    if (!qv_fuzz::write_file_bytes(path, qv_fuzz::text_of(data, size)))
        return 0;
    const qv_diag_sink previous = get_qv_diag_sink();
    if (!qv_fuzz::verbose())
        set_qv_diag_sink(no_traces);
    index_qa_build_struct *build = init_index_qa_build_struct(path.c_str());
    if (build != nullptr) {
        volatile uint64_t sum = build->nb_words + build->nb_compound_entries;
        for (uint32_t i = 0; i < build->nb_compound_entries; i++)
            sum = sum + static_cast<uint32_t>(get_at_dl_tab(build->compounds, i));
        (void)sum;
    }
    rm_index_qa_build_struct(build);
    set_qv_diag_sink(previous);
    return 0;
}

QV_FUZZ_SEEDS(index_qa_alph_init)
{
    sink.add("the INDEX_MAP_STOPWORD\n. INDEX_MAP_PUNCTUATION\nqqq. INDEX_MAP_FINAL_PUNCTUATION\n"
             "LOC_ INDEX_MAP_CONCEPT\nx INDEX_MAP_CONTENT\nParis INDEX_MAP_UNKNOWN\nSKIP7 INDEX_MAP_SKIP\n"
             "new_york INDEX_MAP_COMPOUND new york\n");
    sink.add("a INDEX_MAP_COMPOUND 1 2 3 4 5 6 7 8 9 10\nthe INDEX_MAP_STOPWORD\nthe INDEX_MAP_UNKNOWN\n");
    sink.add("bad\n");
}
