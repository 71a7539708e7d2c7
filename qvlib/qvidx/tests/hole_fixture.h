// A real index built in memory from small texts, turned into the form hole queries read:
// four-number postings (document, count, occurrence offset, tc offset) and a .tc file that
// holds, for every occurrence of every term, the window of term numbers around it.
#pragma once

#include <clocale>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/latin1_words.h"
#include "qvidx/file_collection/file_collection.h"
#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_build_mem.h"
#include "qvidx/qv_index/qv_index_term_lookup.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

namespace hole_fixture {

struct built_index {
    qv_test::ScratchDir dir;
    index_type *kind = init_index_type();
    qv_index *index = nullptr;
    std::vector<int32_t> tc;   // every term's records, back to back

    // The documents' texts; window terms before and after each occurrence.
    explicit built_index(const std::vector<std::string> &texts, uint32_t radius = 3)
    {
        setlocale(LC_ALL, "C");
        kind->count++;
        std::vector<std::string> paths;
        for (size_t i = 0; i < texts.size(); i++)
            paths.push_back(dir.write("d" + std::to_string(i), texts[i]));
        std::vector<const char *> list;
        for (const std::string &p : paths)
            list.push_back(p.c_str());
        list.push_back(nullptr);
        collection_o *c = local_files_to_collection_o(list.data(), init_latin1_word_tokenizer_o(1));
        index = mem_build_from_collection_o_qv_index(c, kind, 0);
        c->slots.rmO(c, 0);
        if (index != nullptr)
            add_tc(radius);
    }
    ~built_index()
    {
        rm_qv_index(index, 0);
        rm_index_type(kind, 0);
    }
    built_index(const built_index &) = delete;
    built_index &operator=(const built_index &) = delete;

    uint32_t word(const char *text) const { return inString_alph_o(index->alph, text, nullptr); }

    // Rewrites the .tc file from tc (after a test changed it).
    void write_tc()
    {
        const std::string path = dir.at("index.tc");
        FILE *out = fopen(path.c_str(), "wb");
        for (const int32_t v : tc) {
            const auto u = static_cast<uint32_t>(v);
            const unsigned char b[4] = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                                        static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 24)};
            fwrite(b, 1, 4, out);
        }
        fclose(out);
        if (index->tc_file != nullptr)
            fclose(index->tc_file);
        index->tc_file = fopen(path.c_str(), "rb");
    }

    // Sets document string ids "u0", "u1", ...
    void name_documents()
    {
        qv_index_docs *docs = index->docs;
        free_d_string(docs->string_ids);
        free_dl_tab(docs->string_id_offsets);
        docs->string_ids = init_d_string(64);
        docs->string_id_offsets = init_dl_tab(docs->nb_docs + 1);
        uint32_t at = 0;
        for (uint32_t d = 0; d < docs->nb_docs; d++) {
            const std::string id = "u" + std::to_string(d);
            set_at_dl_tab(docs->string_id_offsets, d, static_cast<int32_t>(at));
            memcat_d_string(docs->string_ids, id.c_str(), id.size() + 1);
            at += static_cast<uint32_t>(id.size() + 1);
        }
        docs->string_ids_length = at;
    }

  private:
    void add_tc(uint32_t radius)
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
        write_tc();
    }
};

}  // namespace hole_fixture
