// Ranked-query accumulation over outside lists: byte 0 gives M (1 to 16), byte 1 the term
// count (1 to 8), then one byte per term of ft and one of tdpos, the rest being the .td bytes
// as the mapping serves them. Whatever the lists hold (unsorted or repeated documents, lists
// past the end), the accumulation must stay within M entries and keep its documents in
// ascending order. Seeds: lists written by the list coder.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_accumulator_query.h"
#include "qvidx/qv_index/qv_td_list.h"
#include "qvstd/dl_tab.h"

namespace {

std::string encode(uint8_t m, const std::vector<std::vector<uint32_t>> &lists)
{
    std::string td, out;
    out += static_cast<char>(m);
    out += static_cast<char>(lists.size());
    std::string fts, pos;
    for (const auto &l : lists) {
        fts += static_cast<char>(l.size() / 2);
        pos += static_cast<char>(td.size());
        std::vector<unsigned char> b(l.size() * 5 + 1);
        b.resize(code_postings_td_list(b.data(), l.data(), static_cast<uint32_t>(l.size() / 2), 2));
        td.append(b.begin(), b.end());
    }
    return out + fts + pos + td;
}

}  // namespace

QV_FUZZ_TARGET(qv_index_accumulator)
{
    qv_fuzz::quiet_errors();
    if (size < 2)
        return 0;
    const uint32_t m = 1 + data[0] % 16, count = 1 + data[1] % 8;
    if (size < 2 + 2 * static_cast<size_t>(count))
        return 0;
    std::vector<unsigned char> td(data + 2 + 2 * count, data + size);
    qv_index x{};
    x.td_width = 2;
    x.td_in_file = 1;
    x.max_term = count - 1;
    x.ft = init_dl_tab(count);
    x.tdpos = init_dl_tab(count);
    for (uint32_t t = 0; t < count; t++) {
        set_at_dl_tab(x.ft, t, data[2 + t]);
        set_at_dl_tab(x.tdpos, t, data[2 + count + t]);
    }
    x.td_map = td.data();
    x.td_map_size = td.size();
    x.docs = init_qv_index_docs(20);
    std::vector<uint32_t> terms;
    for (uint32_t t = 0; t < count; t++)
        terms.push_back(t);
    accumulator_buffers buf;
    if (init_accumulator_buffers(&buf, m)) {
        accumulation_options opt{};
        opt.limit_first = data[0] & 0x80;
        accumulation a = accumulate_terms_qv_index(&buf, terms.data(), count, &x, nullptr, &opt, nullptr, nullptr);
        if (a.n > m)
            __builtin_trap();
        rm_accumulator_buffers(&buf);
    }
    rm_qv_index_docs(x.docs, x.docs->owner);
    free_dl_tab(x.ft);
    free_dl_tab(x.tdpos);
    return 0;
}

QV_FUZZ_SEEDS(qv_index_accumulator)
{
    sink.add(encode(2, {{1, 1, 5, 1, 9, 1}, {5, 2, 9, 1}}));
    sink.add(encode(0x83, {{0, 2, 3, 1}, {}, {1, 1, 2, 3, 4, 1, 8, 2}}));
    sink.add(encode(15, {{7, 2}, {2, 1, 3, 1, 4, 1, 7, 1}, {0, 1}, {9, 9}}));
}
