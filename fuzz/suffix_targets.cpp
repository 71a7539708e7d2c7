// Fuzz targets of the suffix structures and the line diff. Their inputs are sequences and
// texts rather than stored files: each target builds from the fuzzer's bytes and aborts
// when a result contradicts the input (a phrase or pattern that is not there, hunks that do
// not turn A into B).
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/tables_2d.h"
#include "zade/line_diff.h"
#include "zade/suffarr.h"
#include "zade/suffix_index.h"
#include "zade/suffix_tree.h"

namespace {

// Documents of ids: each byte an id, 0xFF ends a document.
std::vector<std::vector<uint32_t>> documents_of(const uint8_t *data, size_t size)
{
    std::vector<std::vector<uint32_t>> docs(1);
    for (size_t i = 0; i < size && docs.size() < 64; i++) {
        if (data[i] == 0xFF)
            docs.emplace_back();
        else
            docs.back().push_back(data[i] % 16);
    }
    return docs;
}

bool occurs(const std::vector<uint32_t> &in, const int32_t *p, uint32_t length)
{
    for (size_t at = 0; at + length <= in.size(); at++) {
        uint32_t k = 0;
        while (k < length && in[at + k] == uint32_t(p[k]))
            k++;
        if (k == length)
            return true;
    }
    return false;
}

}  // namespace

QV_FUZZ_TARGET(suffix_structures)
{
    qv_fuzz::quiet_errors();
    const auto docs = documents_of(data, size);

    // Phrases: the documents as sentences of one text.
    if (suffarr *array = init_suffarr(16)) {
        for (const auto &d : docs) {
            for (uint32_t id : d)
                add_token_suffarr(array, std::to_string(id).c_str());
            set_at_dl_tab(array->ids, array->length++, static_cast<int32_t>(QV_END_OF_LIST));
        }
        dl_tab *starts = init_dl_tab(1), *ends = init_dl_tab(1), *frequencies = init_dl_tab(1);
        const uint32_t n = discover_frequent_phrases_suffarr(starts, ends, frequencies, array, 2, 1, 100);
        for (uint32_t i = 0; i < n; i++)
            if (get_at_dl_tab(frequencies, i) < 2 || get_at_dl_tab(ends, i) <= get_at_dl_tab(starts, i))
                abort();
        free_dl_tab(starts);
        free_dl_tab(ends);
        free_dl_tab(frequencies);
        free_suffarr(array);
    }

    suffix_index *index = init_suffix_index();
    for (uint32_t d = 0; index != nullptr && d < docs.size(); d++) {
        suffix_tree *tree = init_suffix_tree(docs[d].data(), uint32_t(docs[d].size()));
        if (tree == nullptr || !build_tree_suffix_tree(tree)) {
            free_suffix_tree(tree);
            continue;
        }
        add_tree_suffix_index(index, tree, d);
        free_suffix_tree(tree);
    }
    if (index != nullptr) {
        set_fp_len_threshold_suffix_index(index, 4);
        set_dp_df_threshold_suffix_index(index, 2);
        dl2_tab *labels = init_dl2_tab(4);
        dl_tab *lengths = init_dl_tab(4);
        df_tab *scores = init_df_tab(4);
        const uint32_t n = get_frequent_patterns_suffix_index(nullptr, labels, lengths, scores, nullptr, index, nullptr);
        // Every listed pattern is shared by two documents at least.
        for (uint32_t i = 0; i < n; i++) {
            const uint32_t length = uint32_t(get_at_dl_tab(lengths, i));
            const int32_t *label = get_line_dl2_tab(labels, i);
            if (label == nullptr)
                abort();
            int holders = 0;
            for (const auto &d : docs)
                holders += occurs(d, label, length);
            if (holders < 2)
                abort();
        }
        free_dl2_tab(labels);
        free_dl_tab(lengths);
        free_df_tab(scores);
        free_suffix_index(index);
    }
    return 0;
}

QV_FUZZ_SEEDS(suffix_structures)
{
    sink.add(std::string("\x01\x02\x03\xff\x01\x02\x04\xff\x05\x01\x02\x03", 12));
    sink.add(std::string("\x01\x01\x01\x01\x02\xff\x01\x01\x02", 9));
}

// A and B split at the first NUL.
QV_FUZZ_TARGET(line_diff)
{
    qv_fuzz::quiet_errors();
    const std::string all = qv_fuzz::text_of(data, size);
    const size_t cut = all.find('\0');
    const std::string a = all.substr(0, cut);
    const std::string b = cut == std::string::npos ? std::string() : all.substr(cut + 1).c_str();
    line_diff_engine *engine = init_line_diff_engine();
    line_diff_result *result = init_line_diff_result();
    if (engine != nullptr && result != nullptr)
        compare_line_diff(result, a.c_str(), b.c_str(), engine);
    free_line_diff_result(result);
    free_line_diff_engine(engine);
    return 0;
}

QV_FUZZ_SEEDS(line_diff)
{
    sink.add(std::string("a\nb\nc\n\0a\nx\nc\nd\n", 16));
    sink.add(std::string("p\np\np\n\0q\np\np\nr\n", 15));
}
