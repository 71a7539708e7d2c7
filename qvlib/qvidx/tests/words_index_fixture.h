// A small index built in memory from plain texts (one file per document, the Latin-1 word
// tokenizer), with helpers that give it external ids, document types and Boolean terms by
// hand, as a collection with those fields would.
#pragma once

#include <string>
#include <vector>

#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/latin1_words.h"
#include "qvidx/file_collection/file_collection.h"
#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_build_mem.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "zade/g_hash_long.h"
#include "qvidx/tests/mem_built_index.h"

namespace words_index_fixture {

struct words_index : qvidx_test::mem_built_index {
    using mem_built_index::mem_built_index;

    // External id of each document, in order.
    void extern_ids(const std::vector<int32_t> &ids)
    {
        qv_index_docs *docs = index->docs;
        docs->extern_ids = init_dl_tab(static_cast<uint32_t>(ids.size()));
        docs->extern_to_intern = init_g_hash_long(16);
        for (uint32_t d = 0; d < ids.size(); d++) {
            set_at_dl_tab(docs->extern_ids, d, ids[d]);
            add_elt_g_hash_long(docs->extern_to_intern, ids[d], d);
        }
    }
    void types(const std::vector<unsigned> &types)
    {
        for (uint32_t d = 0; d < types.size(); d++)
            set_doc_type_qv_index_docs(index->docs, d, types[d]);
    }
    // The words become Boolean terms, and each document's run lists those it holds.
    void boolean_words(const std::vector<const char *> &words)
    {
        std::vector<std::vector<int32_t>> runs(index->docs->nb_docs);
        for (const char *w : words) {
            const uint32_t t = word(w);
            set_term_kind_qv_index_docs(index->docs, t, 1);
            const uint32_t ft = static_cast<uint32_t>(get_at_dl_tab(index->ft, t));
            for (uint32_t k = 0; k < ft; k++)
                runs[static_cast<uint32_t>(get_at_dl_tab(index->td, static_cast<uint32_t>(get_at_dl_tab(index->tdpos, t)) + 3 * k))]
                    .push_back(static_cast<int32_t>(t));
        }
        for (uint32_t d = 0; d < runs.size(); d++) {
            runs[d].push_back(static_cast<int32_t>(QV_INDEX_DOCS_END));
            add_bt_qv_index_docs(runs[d].data(), static_cast<uint32_t>(runs[d].size()), d, index->docs);
        }
    }
};

}  // namespace words_index_fixture
