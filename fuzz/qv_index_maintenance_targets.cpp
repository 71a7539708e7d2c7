// Maintenance of a legacy index from outside list files: any bytes as the lines of a list
// of external ids or URLs (chosen by the first byte) disable documents of a small index with
// URL infos, external ids, Boolean runs and coded lists; then the disabled documents are
// deleted or the order reversed (the rewritten lists go to a scratch directory), the infos
// coded, and the check, repair and display run over the result. Seeds are the lines of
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
#include "qvidx/qv_index/qv_index_maintenance.h"
#include "qvidx/qv_index/qv_td_list.h"
#include "qvstd/dl_tab.h"
#include "zade/g_hash_long.h"

namespace {

// Four documents (URLs "u0", "same", "same", none; external ids 10 to 13) with runs, and
// three lists in a file of dir; the caller releases it with rm_qv_index.
qv_index *small_index(const std::string &dir)
{
    qv_index *index = init_qv_index();
    if (index == nullptr)
        return nullptr;
    index->docs = init_qv_index_docs(4);
    index->ft = init_dl_tab(3);
    index->tdpos = init_dl_tab(3);
    index->lastdoc = init_dl_tab(3);
    if (index->docs == nullptr || index->ft == nullptr || index->tdpos == nullptr || index->lastdoc == nullptr)
        return index;
    qv_index_docs *docs = index->docs;
    docs->extern_ids = init_dl_tab(4);
    docs->extern_to_intern = init_g_hash_long(4);
    if (docs->extern_ids == nullptr || docs->extern_to_intern == nullptr)
        return index;
    const char *infos[] = {"url=u0\n", "url=same\nname=a", "url=same", "name=none"};
    for (uint32_t d = 0; d < 4; d++) {
        store_info_qv_index_docs(docs, d, infos[d], static_cast<int32_t>(20240101 + d),
                                 static_cast<int32_t>(QV_INDEX_DOCS_END));
        const int32_t run[] = {1, static_cast<int32_t>(QV_INDEX_DOCS_END)};
        add_bt_qv_index_docs(run, 2, d, docs);
        set_doc_type_qv_index_docs(docs, d, d % 2);
        set_at_dl_tab(docs->extern_ids, d, static_cast<int32_t>(10 + d));
        add_elt_g_hash_long(docs->extern_to_intern, static_cast<int32_t>(10 + d), d);
    }
    freeze_g_hash_long(docs->extern_to_intern);
    set_term_kind_qv_index_docs(docs, 1, 1);
    index->max_term = 2;
    attach_td_file_qv_index(index, dir, {{0, 1, 2, 3}, {1, 2, 3, 1}, {0, 4, 3, 1}});
    return index;
}

}  // namespace

QV_FUZZ_TARGET(qv_index_maintenance)
{
    qv_fuzz::quiet_errors();
    if (size == 0)
        return 0;
    char pattern[] = "/tmp/qvfuzz_maint.XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return 0;
    const std::string dir = pattern;
    qv_fuzz::TempFile lines(data + 1, size - 1);
    qv_index *index = small_index(dir);
    collection_context *context = init_collection_context();
    if (index != nullptr && index->docs != nullptr && index->docs->extern_to_intern != nullptr && context != nullptr &&
        lines.ok()) {
        // One type, or two (a document and its sibling).
        set_index_field_collection_context(context, "f");
        if (data[0] & 4)
            set_index_field_collection_context(context, "g");
        if (data[0] & 1)
            disable_document_qv_index(index, nullptr, lines.path(), context);
        else
            disable_document_with_id_qv_index(index, nullptr, lines.path(), context);
        if (data[0] & 8)
            compress_qv_index(index);
        const std::string prefix = dir + "/new";
        if (data[0] & 2)
            reverse_qv_index(index, prefix.c_str());
        else
            delete_disabled_documents_qv_index(index, prefix.c_str());
        // What readers see afterwards: every list, info string and run, and the tools' views.
        read_every_list_qv_index(index);
        if (FILE *out = tmpfile()) {
            check_qv_index_file(out, index);
            display_qv_index(out, index);
            fclose(out);
        }
        repair_qv_index(index);
        unlink((prefix + ".td").c_str());
    }
    rm_collection_context(context, 0);
    rm_qv_index(index, 0);
    unlink((dir + "/old.td").c_str());
    rmdir(dir.c_str());
    return 0;
}

QV_FUZZ_SEEDS(qv_index_maintenance)
{
    const std::string lines[] = {
        "11\n13 extra\n\n-1\n99999999999999999999\nnone\n+12\n",
        "same\nu0\r\nsame \nmissing\n\n",
        "5\n6\n",
    };
    for (char op = 0; op < 16; op++)
        for (const std::string &text : lines)
            sink.add(std::string(1, op) + text);
}
