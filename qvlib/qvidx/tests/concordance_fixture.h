// A small index with concordance files for the concordance tests: info strings in its
// document table, texts in an unnamed .conc file and their offsets, as the build writes them.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvstd/dl_tab.h"

namespace conc_fixture {

// An index of n documents with the given info strings and concordance texts (a .conc file
// and its offsets table, as the build writes them).
inline qv_index *conc_index(const std::vector<std::string> &infos,
                            const std::vector<std::string> &texts)
{
    constexpr auto no_date = static_cast<int32_t>(QV_INDEX_DOCS_END);
    qv_index *index = init_qv_index();
    const auto n = static_cast<uint32_t>(infos.size());
    index->docs = init_qv_index_docs(n);
    for (uint32_t d = 0; d < n; d++)
        store_info_qv_index_docs(index->docs, d, infos[d].c_str(), no_date, no_date);
    index->docs->nb_docs = n;
    index->concpos = init_dl_tab(n + 1);
    index->conc_file = tmpfile();
    int32_t total = 0;
    for (uint32_t d = 0; d < n; d++) {
        set_at_dl_tab(index->concpos, d, total);
        fwrite(texts[d].data(), 1, texts[d].size(), index->conc_file);
        total += static_cast<int32_t>(texts[d].size());
    }
    set_at_dl_tab(index->concpos, n, total);
    fflush(index->conc_file);
    return index;
}

}  // namespace conc_fixture
