// Boolean-term update files of a legacy index: any bytes as the change lines of each update
// (chosen by the first byte), applied to a small index of URL documents with Boolean runs and
// coded lists; the term-document rewrites go to a scratch directory. Seeds are lines of
// every form, the odd ones included.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qv_index_td_file.h"
#include "qvidx/collection_context/collection_context.h"
#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_bool_update.h"
#include "qvidx/qv_index/qv_td_list.h"
#include "qvstd/dl_tab.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"

namespace {

// Four documents (URLs "u0", "same", "same", "" ) with runs, and one list per term in a file
// of dir; the caller releases it with rm_qv_index.
qv_index *small_index(const std::string &dir)
{
    qv_index *index = init_qv_index();
    if (index == nullptr)
        return nullptr;
    index->alph = hash_alph_to_alph_o(init_hash_alph());
    index->docs = init_qv_index_docs(4);
    index->ft = init_dl_tab(4);
    index->tdpos = init_dl_tab(4);
    index->lastdoc = init_dl_tab(4);
    if (index->alph == nullptr || index->docs == nullptr || index->ft == nullptr || index->tdpos == nullptr ||
        index->lastdoc == nullptr)
        return index;
    index->docs->nb_docs = 4;
    const char *infos[] = {"url=u0\n", "url=same\nname=a", "url=same", "name=none"};
    for (uint32_t t = 0; t < 3; t++)
        inAddString_alph_o(index->alph, t == 0 ? "w" : t == 1 ? "xybt-f-x97" : "stbt-f-a");
    index->max_term = 2;
    for (uint32_t d = 0; d < 4; d++) {
        store_info_qv_index_docs(index->docs, d, infos[d], static_cast<int32_t>(QV_INDEX_DOCS_END),
                                 static_cast<int32_t>(QV_INDEX_DOCS_END));
        const int32_t run[] = {static_cast<int32_t>(1 + d % 2), static_cast<int32_t>(QV_INDEX_DOCS_END)};
        add_bt_qv_index_docs(run, 2, d, index->docs);
    }
    attach_td_file_qv_index(index, dir, {{0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}});
    return index;
}

}  // namespace

QV_FUZZ_TARGET(qv_index_bool_update)
{
    qv_fuzz::quiet_errors();
    if (size == 0)
        return 0;
    char pattern[] = "/tmp/qvfuzz_bool.XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return 0;
    const std::string dir = pattern;
    qv_fuzz::TempFile lines(data + 1, size - 1);
    qv_index *index = small_index(dir);
    collection_context *context = init_collection_context();
    if (index != nullptr && context != nullptr && lines.ok()) {
        set_index_field_collection_context(context, "f");
        set_index_field_collection_context(context, "g");
        const std::string prefix = dir + "/new";
        switch (data[0] % 6) {
        case 0: update_bool_qv_index(index, lines.path()); break;
        case 1: update_bool_with_url_qv_index(index, lines.path()); break;
        case 2: update_bool_with_url_qv_index_docs(index, lines.path(), lines.path()); break;
        case 3: delete_bool_qv_index_docs(index, lines.path()); break;
        case 4: update_td_with_url_qv_index(index, prefix.c_str(), context, lines.path()); break;
        default: delete_td_with_url_qv_index(index, prefix.c_str(), nullptr, lines.path()); break;
        }
        // What a query reads afterwards: every run within the table.
        dl_tab *run = init_dl_tab(4);
        for (uint32_t d = 0; run != nullptr && d < index->docs->nb_docs; d++)
            get_bt_qv_index_docs(run, d, index->docs);
        free_dl_tab(run);
        // And every list, from whichever file the index reads them now.
        read_every_list_qv_index(index);
        unlink((prefix + ".td").c_str());
    }
    rm_collection_context(context, 0);
    rm_qv_index(index, 0);
    unlink((dir + "/old.td").c_str());
    rmdir(dir.c_str());
    return 0;
}

QV_FUZZ_SEEDS(qv_index_bool_update)
{
    const std::string lines[] = {
        "3,xybt-f-x97\n1,new\n0,\n,x\nnocomma\n99999999999999999999,b\n",
        "same <== f:a\nu0 <== g:b\nu0 <== g:b\r\nnone <== f:a\n <== :\nno arrow\n",
        "f:a\nf:\n:\nnocolon\n\n\n",
        "u0 <== h:a\nsame <== f:  \n",
    };
    for (char op = 0; op < 6; op++)
        for (const std::string &text : lines)
            sink.add(std::string(1, op) + text);
}
