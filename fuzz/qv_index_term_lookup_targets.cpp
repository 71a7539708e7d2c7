// Postings retrieval from outside bytes: the first byte chooses the posting width (1 to 4),
// the second ft; the rest is one term's coded list served as the index's mapping. The full,
// limited, accumulator, document-id and fast reads over the same bytes must agree with each
// other. Seeds: lists written by the list coder, widths 2 to 4, and one cut in half.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_term_lookup.h"
#include "qvidx/qv_index/qv_td_list.h"
#include "qvstd/dl_tab.h"

namespace {

std::string coded_term_list(uint32_t width, const std::vector<uint32_t> &postings)
{
    const auto n = static_cast<uint32_t>(postings.size() / width);
    std::string out(2 + postings.size() * 5, '\0');
    out[0] = static_cast<char>(width - 1);
    out[1] = static_cast<char>(n);
    out.resize(2 + code_postings_td_list(reinterpret_cast<unsigned char *>(out.data()) + 2, postings.data(), n, width));
    return out;
}

}  // namespace

QV_FUZZ_TARGET(qv_index_term_lookup)
{
    if (size < 2)
        return 0;
    const uint32_t width = data[0] % TD_LIST_MAX_WIDTH + 1;
    const uint32_t ft = data[1];
    qv_index index{};
    index.td_width = width;
    index.td_in_file = 1;
    index.td_map = data + 2;
    index.td_map_size = size - 2;
    index.ft = init_dl_tab(1);
    index.tdpos = init_dl_tab(1);
    set_at_dl_tab(index.ft, 0, static_cast<int32_t>(ft));
    dl_tab *full = init_dl_tab(1);
    dl_tab *part = init_dl_tab(1);
    dl_tab *docs = init_dl_tab(1);
    dl_tab *fast = init_dl_tab(1);
    const uint32_t n = get_td_qv_index(full, 0, &index);
    const uint32_t limit = ft / 2;
    const uint32_t p = get_partial_td_qv_index(part, 0, &index, limit);
    const uint32_t d = get_docs_qv_index(docs, 0, &index);
    std::vector<unsigned char> buffer(static_cast<size_t>(width) * 5 * ft + 8);
    uint32_t posting[4];
    const uint32_t f = fast_get_td_qv_index(fast, 0, &index, buffer.data(), posting);
    if (n != ft || d != ft || f != ft || p != (ft == 0 ? 0 : limit))
        __builtin_trap();
    for (uint32_t i = 0; i < n; i++) {
        const int32_t doc = get_at_dl_tab(full, i * width);
        if (get_at_dl_tab(docs, i) != doc || get_at_dl_tab(fast, i * width) != doc)
            __builtin_trap();
        if (i < p && get_at_dl_tab(part, i * width) != doc)
            __builtin_trap();
    }
    if (term_doc_list_qv_index(part, &index, 0, 1) != ft)
        __builtin_trap();
    free_dl_tab(full);
    free_dl_tab(part);
    free_dl_tab(docs);
    free_dl_tab(fast);
    free_dl_tab(index.ft);
    free_dl_tab(index.tdpos);
    return 0;
}

QV_FUZZ_SEEDS(qv_index_term_lookup)
{
    std::vector<uint32_t> two, three, four;
    uint32_t doc = 0, position = 0;
    const uint32_t gaps[] = {3, 4, 5, 127, 128, 16383, 16384, 2097152, 268435456, 1};
    for (uint32_t gap : gaps) {
        doc += gap;
        two.insert(two.end(), {doc, 1 + gap % 7});
        three.insert(three.end(), {doc, 2, position += 300});
        four.insert(four.end(), {doc, 1, position += 7, position / 2});
    }
    const std::string list = coded_term_list(2, two);
    sink.add(list);
    sink.add(list.substr(0, list.size() / 2));
    sink.add(coded_term_list(3, three));
    sink.add(coded_term_list(4, four));
}
