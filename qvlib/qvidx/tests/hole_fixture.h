// A real index built in memory from small texts, turned into the form hole queries read
// (tc_records.h), its tc records in a .tc file of a scratch directory.
#pragma once

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/latin1_words.h"
#include "qvidx/file_collection/file_collection.h"
#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_build_mem.h"
#include "qvidx/tests/tc_records.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "qvidx/tests/mem_built_index.h"

namespace hole_fixture {

struct built_index : qvidx_test::mem_built_index {
    std::vector<int32_t> tc;   // every term's records, back to back

    // The documents' texts; window terms before and after each occurrence.
    explicit built_index(const std::vector<std::string> &texts, uint32_t radius = 3) : mem_built_index(texts)
    {
        if (index != nullptr) {
            tc_records::to_tc_form(index, radius, tc);
            write_tc();
        }
    }

    // Rewrites the .tc file from tc (after a test changed it).
    void write_tc()
    {
        if (index->tc_file != nullptr)
            fclose(index->tc_file);
        index->tc_file = tc_records::write_tc_file(dir.at("index.tc"), tc);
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

};

}  // namespace hole_fixture
