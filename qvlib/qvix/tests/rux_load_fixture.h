// A small index file set on disk (P.idx, P.alph and an empty P.toc): virtual documents of one
// document each with the given URLs and dates, and a word table of the given words whose
// terms have no postings. Enough for loading, the set statistics and the document checks.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "qvix/index/field_mapping.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/index/rux_docs.h"
#include "qvltk/gram_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvmemd/mem.h"
#include "qvstd/file_cookies.h"
#include "qvtkzo/tokenizer_o.h"

namespace rux_load_fixture {

template <class T>
T *heap_copy(const std::vector<T> &values)
{
    auto *array = static_cast<T *>(qv_alloc0(sizeof(T) * std::max<size_t>(values.size(), 1)));
    std::copy(values.begin(), values.end(), array);
    return array;
}

// 1 when all files were written. The tokenizer kinds must be registered (register_qvltk_kinds).
inline bool save_small_index(const std::string &prefix, const std::vector<std::string> &urls,
                             const std::vector<uint32_t> &dates, const std::vector<std::string> &words)
{
    const auto n = static_cast<uint32_t>(urls.size());
    rux *index = init_rux();
    rux_docs *docs = init_rux_docs();
    docs->nb_docs = docs->nb_vdocs = n;
    std::vector<uint32_t> ids(n), zeros(n, 0), url_offsets;
    std::string text(1, '\0');
    for (uint32_t i = 0; i < n; i++) {
        ids[i] = i;
        url_offsets.push_back(static_cast<uint32_t>(text.size()));
        text += urls[i] + '\0';
    }
    docs->vdoc_of_doc = heap_copy(ids);
    docs->first_doc = heap_copy(ids);
    docs->field_of_doc = heap_copy(zeros);
    docs->bool_starts = heap_copy(zeros);
    docs->dates = heap_copy(dates);
    docs->url_offsets = heap_copy(url_offsets);
    docs->urls = heap_copy(std::vector<char>(text.begin(), text.end()));
    docs->urls_size = static_cast<uint32_t>(text.size());
    docs->infos = heap_copy(std::vector<char>(1, '\0'));
    docs->infos_size = 1;
    docs->info_offsets = heap_copy(std::vector<uint64_t>(n, 0));
    uint32_t sorted = n;
    for (uint32_t i = 1; i < n && sorted == n; i++)
        if (dates[i] < dates[i - 1])
            sorted = i;
    docs->sorted_until = static_cast<int32_t>(sorted);
    docs->min_date = n == 0 ? 100000000 : static_cast<int32_t>(*std::min_element(dates.begin(), dates.end()));
    docs->max_date = n == 0 ? 0 : static_cast<int32_t>(*std::max_element(dates.begin(), dates.end()));
    index->docs = docs;
    index->alph = init_rux_alph();
    for (const std::string &w : words) {
        std::string copy(w);
        get_id_rux_alph(index->alph, copy.data(), 1, 0, 1, nullptr);
    }
    const auto t = static_cast<uint32_t>(words.size());
    index->nb_terms = t;
    index->term_df = heap_copy(std::vector<uint32_t>(t, 0));
    index->term_last_doc = heap_copy(std::vector<uint32_t>(t, 0));
    index->term_toc_offset = heap_copy(std::vector<uint64_t>(t, 0));
    index->term_first_skip = heap_copy(std::vector<uint32_t>(t, 0));
    index->skip = heap_copy(std::vector<uint64_t>{});
    index->skip_interval = 100;
    index->tokenizer = gram_tokenizer_to_tokenizer_o(init_gram_tokenizer());
    index->tokenizer->count++;   // the index holds it, as a loaded one does
    index->fields = init_field_mapping();
    add_std_field_field_mapping(index->fields, "title");
    bool ok = save_rux(prefix.c_str(), index) == 0 && save_rux_alph(index->alph, (prefix + ".alph").c_str()) == 1;
    rm_rux(index, 0);
    FILE *toc = std::fopen((prefix + ".toc").c_str(), "wb");
    ok = ok && toc != nullptr;
    if (toc != nullptr)
        p_fclose(toc);
    return ok;
}

}  // namespace rux_load_fixture
