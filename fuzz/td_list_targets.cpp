// Term-document lists from outside bytes: the first byte chooses the posting width (1 to 4)
// and the second the cursor's block (1 to 64); the rest is one term's coded list, served as
// the index's mapping with ft taken from the third byte. The block cursor, skipping, the
// bulk decoder and the full decoder over the same bytes must agree. Seeds: lists written by
// the list coder (gaps of every code length, widths 2 and 3) and one cut in half.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_td_list.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"

namespace {

std::string coded(uint32_t width, uint32_t block, const std::vector<uint32_t> &postings)
{
    const auto n = static_cast<uint32_t>(postings.size() / width);
    std::string out(3 + postings.size() * 5, '\0');
    out[0] = static_cast<char>(width - 1);
    out[1] = static_cast<char>(block - 1);
    out[2] = static_cast<char>(n);
    out.resize(3 + code_postings_td_list(reinterpret_cast<unsigned char *>(out.data()) + 3, postings.data(), n, width));
    return out;
}

}  // namespace

QV_FUZZ_TARGET(td_list)
{
    if (size < 3)
        return 0;
    const uint32_t width = data[0] % TD_LIST_MAX_WIDTH + 1;
    const uint32_t block = data[1] % 64 + 1;
    const uint32_t ft = data[2];
    qv_index index{};
    index.td_width = width;
    index.td_in_file = 1;
    index.td_map = data + 3;
    index.td_map_size = size - 3;
    index.max_term = 0;
    index.ft = init_dl_tab(1);
    index.tdpos = init_dl_tab(1);
    set_at_dl_tab(index.ft, 0, static_cast<int32_t>(ft));
    td_list *cursor = init_td_list(block, width);
    dl_tab *docs = init_dl_tab(1);
    dl_tab *freqs = init_dl_tab(1);
    std::vector<uint32_t> walked;
    if (cursor != nullptr && get_first_td_list_qv_index(cursor, 0, &index) > 0)
        for (uint32_t k = 0; k < ft; k++) {
            walked.push_back(get_doc_td_list(cursor, k));
            walked.push_back(get_freq_td_list(cursor, k));
        }
    const uint32_t n = get_docs_and_fdts_qv_index(docs, freqs, 0, &index);
    if (n != 0) {   // 0 when the bytes cannot hold ft postings
        if (n != ft || walked.size() != 2 * static_cast<size_t>(n))
            __builtin_trap();
        std::vector<unsigned char> padded(data + 3, data + size);
        padded.resize(static_cast<size_t>(ft) * width * 5 + 8);
        std::vector<uint32_t> full(static_cast<size_t>(ft) * width);
        decode_postings_td_list(full.data(), ft, width, padded.data(), padded.data() + padded.size());
        for (uint32_t i = 0; i < n; i++) {
            const auto doc = static_cast<uint32_t>(get_at_dl_tab(docs, i));
            const auto freq = static_cast<uint32_t>(get_at_dl_tab(freqs, i));
            if (doc != walked[2 * i] || freq != walked[2 * i + 1] || doc != full[static_cast<size_t>(i) * width])
                __builtin_trap();
        }
        // Skipping to a posting's document from the start finds that posting or an earlier one
        // of the same document.
        for (uint32_t i = 0; i < n; i += 1 + n / 8) {
            get_first_td_list_qv_index(cursor, 0, &index);
            const uint32_t found = skip_doc_td_list(cursor, 0, walked[2 * i]);
            if (found == QV_NONE || found > i)
                __builtin_trap();
        }
    }
    free_dl_tab(docs);
    free_dl_tab(freqs);
    rm_td_list(cursor);
    free_dl_tab(index.ft);
    free_dl_tab(index.tdpos);
    return 0;
}

QV_FUZZ_SEEDS(td_list)
{
    std::vector<uint32_t> two, three;
    uint32_t doc = 0, position = 0;
    const uint32_t gaps[] = {0, 1, 127, 128, 16383, 16384, 2097152, 268435456, 5, 3};
    for (uint32_t gap : gaps) {
        doc += gap;
        two.insert(two.end(), {doc, 1 + gap % 7});
        three.insert(three.end(), {doc, 2, position += 300});
    }
    const std::string list = coded(2, 4, two);
    sink.add(list);
    sink.add(list.substr(0, list.size() / 2));
    sink.add(coded(3, 3, three));
    sink.add(coded(2, 64, std::vector<uint32_t>(400, 1)));
}
