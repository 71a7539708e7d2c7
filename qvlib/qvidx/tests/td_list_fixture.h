// A hand-built index holding coded lists, for the list tests: the postings of each term are
// made here (ascending documents, gaps of every code length), coded with the list coder and
// served from a memory map, a buffer, a file (pread) or as plain lists.
#pragma once

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_td_list.h"
#include "qvstd/dl_tab.h"

namespace td_fixture {

enum class source { map, buffer, file, plain };

// Postings of width numbers each (absolute), per term.
using term_postings = std::vector<uint32_t>;

// n postings: gaps mostly small, some of every longer code length; frequencies 1 to 9.
inline term_postings make_postings(uint32_t n, uint32_t width, uint32_t seed)
{
    std::mt19937 random(seed);
    static const uint32_t wide_gaps[] = {127, 128, 16383, 16384, 2097152, 268435456};
    term_postings out;
    uint32_t doc = 0, third = 0;
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t gap = random() % 50 == 0 ? wide_gaps[random() % 4] : 1 + random() % 200;
        doc += i == 0 ? random() % 5 : gap;
        out.push_back(doc);
        out.push_back(1 + random() % 9);
        for (uint32_t j = 2; j < width; j++)
            out.push_back(third += random() % 1000);
    }
    return out;
}

// The index record over the given lists (term t has lists[t]); owns what it builds.
struct built_index {
    qv_index index{};
    std::vector<unsigned char> bytes;   // the coded lists, back to back
    std::string path;                   // the .td file with source::file

    built_index(const std::vector<term_postings> &lists, uint32_t width, source from, const std::string &file = "")
    {
        index.td_width = width;
        index.max_term = static_cast<uint32_t>(lists.size()) - 1;
        index.ft = init_dl_tab(index.max_term + 1);
        index.tdpos = init_dl_tab(index.max_term + 1);
        std::vector<int32_t> plain;
        for (uint32_t t = 0; t < lists.size(); t++) {
            const auto n = static_cast<uint32_t>(lists[t].size() / width);
            set_at_dl_tab(index.ft, t, static_cast<int32_t>(n));
            if (from == source::plain) {
                set_at_dl_tab(index.tdpos, t, static_cast<int32_t>(plain.size()));
                plain.insert(plain.end(), lists[t].begin(), lists[t].end());
                continue;
            }
            set_at_dl_tab(index.tdpos, t, static_cast<int32_t>(bytes.size()));
            const size_t at = bytes.size();
            bytes.resize(at + static_cast<size_t>(n) * width * 5);
            bytes.resize(at + code_postings_td_list(bytes.data() + at, lists[t].data(), n, width));
        }
        switch (from) {
        case source::map:
            index.td_in_file = 1;
            index.td_map = bytes.data();
            index.td_map_size = bytes.size();
            break;
        case source::buffer:
            index.td_in_file = 1;
            index.td_buffered = 1;
            index.td_buffer = bytes.data();
            index.td_size = static_cast<uint32_t>(bytes.size());
            break;
        case source::file: {
            index.td_in_file = 1;
            path = file;
            FILE *out = fopen(path.c_str(), "wb");
            if (out != nullptr) {
                fwrite(bytes.data(), 1, bytes.size(), out);
                fclose(out);
            }
            index.td_file = fopen(path.c_str(), "rb");
            break;
        }
        case source::plain:
            index.td_in_file = 0;
            index.td = init_dl_tab(static_cast<uint32_t>(plain.size()));
            lcpy_from_to_dl_tab(index.td, 0, static_cast<uint32_t>(plain.size()), plain.data());
            index.td_size = static_cast<uint32_t>(plain.size() / width);
            break;
        }
    }
    ~built_index()
    {
        free_dl_tab(index.ft);
        free_dl_tab(index.tdpos);
        free_dl_tab(index.td);
        free_dl_tab(index.docft);
        if (index.td_file != nullptr)
            fclose(index.td_file);
    }
    built_index(const built_index &) = delete;
    built_index &operator=(const built_index &) = delete;
};

// Every posting of the term through the block cursor, as "doc:freq," text.
inline std::string walk_with_cursor(td_list *cursor, uint32_t term, const qv_index *index)
{
    std::string out;
    if (get_first_td_list_qv_index(cursor, term, index) == 0)
        return out;
    for (uint32_t k = 0; k < cursor->nb_postings; k++)
        out += std::to_string(get_doc_td_list(cursor, k)) + ":" + std::to_string(get_freq_td_list(cursor, k)) + ",";
    return out;
}

inline std::string expected_text(const term_postings &list, uint32_t width)
{
    std::string out;
    for (size_t i = 0; i + width <= list.size(); i += width)
        out += std::to_string(list[i]) + ":" + std::to_string(list[i + 1]) + ",";
    return out;
}

}  // namespace td_fixture
