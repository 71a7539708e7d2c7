// Turns a legacy index built in memory (three-number postings, positions in tocc) into the
// form hole queries read: four-number postings (document, count, occurrence offset, tc
// offset) and, for every occurrence of every term, a tc record of the term numbers at most
// radius positions around it. Used by the tests and the fuzz targets; no test framework.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_term_lookup.h"
#include "qvstd/dl_tab.h"

namespace tc_records {

// tc receives every term's records, back to back; the index's tc tables point into it (in
// 32-bit units) and its postings become four numbers wide. The .tc file is the caller's.
inline void to_tc_form(qv_index *index, uint32_t radius, std::vector<int32_t> &tc)
{
    // Each document's word sequence, from the positions of every term.
    std::map<uint32_t, std::map<int32_t, int32_t>> words;   // doc -> position -> term
    dl_tab *postings = init_dl_tab(1);
    const uint32_t w = index->td_width;
    for (uint32_t t = 0; t <= index->max_term; t++) {
        const uint32_t n = get_td_qv_index(postings, t, index);
        for (uint32_t i = 0; i < n; i++) {
            const int32_t *row = get_pointer_dl_tab(postings) + static_cast<uint64_t>(i) * w;
            for (int32_t k = 0; k < row[1]; k++)
                words[static_cast<uint32_t>(row[0])][get_at_dl_tab(index->tocc, static_cast<uint32_t>(row[2] + k))] =
                    static_cast<int32_t>(t);
        }
    }
    std::vector<int32_t> plain;
    dl_tab *tdpos = init_dl_tab(index->max_term + 1);
    free_dl_tab(index->tc_len);
    free_dl_tab(index->tc_pos);
    index->tc_len = init_dl_tab(index->max_term + 1);
    index->tc_pos = init_dl_tab(index->max_term + 1);
    for (uint32_t t = 0; t <= index->max_term; t++) {
        const uint32_t n = get_td_qv_index(postings, t, index);
        set_at_dl_tab(tdpos, t, static_cast<int32_t>(plain.size()));
        set_at_dl_tab(index->tc_pos, t, static_cast<int32_t>(tc.size()));
        const size_t start = tc.size();
        for (uint32_t i = 0; i < n; i++) {
            const int32_t *row = get_pointer_dl_tab(postings) + static_cast<uint64_t>(i) * w;
            plain.insert(plain.end(), {row[0], row[1], row[2], static_cast<int32_t>(tc.size() - start)});
            const std::map<int32_t, int32_t> &seq = words[static_cast<uint32_t>(row[0])];
            for (int32_t k = 0; k < row[1]; k++) {
                const int32_t x = get_at_dl_tab(index->tocc, static_cast<uint32_t>(row[2] + k));
                std::vector<int32_t> window;
                int32_t p = 0;
                for (int32_t y = x - static_cast<int32_t>(radius); y <= x + static_cast<int32_t>(radius); y++) {
                    auto it = seq.find(y);
                    if (it == seq.end())
                        continue;
                    window.push_back(it->second);
                    if (y == x)
                        p = static_cast<int32_t>(window.size());
                }
                tc.push_back(static_cast<int32_t>(window.size() + 2));
                tc.push_back(p);
                tc.insert(tc.end(), window.begin(), window.end());
            }
        }
        set_at_dl_tab(index->tc_len, t, static_cast<int32_t>(tc.size() - start));
    }
    free_dl_tab(postings);
    free_dl_tab(index->tdpos);
    free_dl_tab(index->td);
    index->tdpos = tdpos;
    index->td = init_dl_tab(static_cast<uint32_t>(plain.size()));
    lcpy_from_to_dl_tab(index->td, 0, static_cast<uint32_t>(plain.size()), plain.data());
    index->td_size = static_cast<uint32_t>(plain.size() / 4);
    index->td_width = 4;
    index->td_in_file = 0;
    index->has_tc = 1;
    index->tc_huffman = 0;
}

// tc as little-endian int32 into the file at path, opened again for reading (or null).
inline FILE *write_tc_file(const std::string &path, const std::vector<int32_t> &tc)
{
    FILE *out = fopen(path.c_str(), "wb");
    if (out == nullptr)
        return nullptr;
    for (const int32_t v : tc) {
        const auto u = static_cast<uint32_t>(v);
        const unsigned char b[4] = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                                    static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 24)};
        fwrite(b, 1, 4, out);
    }
    fclose(out);
    return fopen(path.c_str(), "rb");
}

}  // namespace tc_records
