// The term-document lists of a small hand-made index, coded two postings of two numbers a
// term into dir/old.td and opened as the index's list file, as the rewriting tools read it.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_td_list.h"
#include "qvstd/dl_tab.h"

// postings[t] holds term t's (document, frequency) pairs; ft, tdpos and lastdoc must exist.
inline void attach_td_file_qv_index(qv_index *index, const std::string &dir,
                                    const std::vector<std::array<uint32_t, 4>> &postings)
{
    std::vector<unsigned char> bytes;
    for (uint32_t t = 0; t < postings.size(); t++) {
        set_at_dl_tab(index->ft, t, 2);
        set_at_dl_tab(index->tdpos, t, static_cast<int32_t>(bytes.size()));
        set_at_dl_tab(index->lastdoc, t, static_cast<int32_t>(postings[t][2]));
        const size_t at = bytes.size();
        bytes.resize(at + 20);
        bytes.resize(at + code_postings_td_list(bytes.data() + at, postings[t].data(), 2, 2));
    }
    const std::string path = dir + "/old.td";
    if (qv_fuzz::write_file_bytes(path, std::string(bytes.begin(), bytes.end()))) {
        index->td_file = fopen(path.c_str(), "rb");
        index->td_in_file = 1;
        index->td_width = 2;
    }
}

// Reads every list of the index, from whichever file it reads them now.
inline void read_every_list_qv_index(const qv_index *index)
{
    dl_tab *docs = init_dl_tab(4), *freqs = init_dl_tab(4);
    for (uint32_t t = 0; docs != nullptr && freqs != nullptr && t <= index->max_term; t++)
        get_docs_and_fdts_qv_index(docs, freqs, t, index);
    free_dl_tab(docs);
    free_dl_tab(freqs);
}
