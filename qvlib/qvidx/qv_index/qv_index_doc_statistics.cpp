/*
 * Creates, resets and frees the two-counter record; clearing keeps the allocation for the next
 * document and ignores a null pointer.
 */
#include "qvidx/qv_index/qv_index_doc_statistics.h"

#include "qvmemd/mem.h"

qv_index_doc_statistics *init_qv_index_doc_statistics()
{
    return static_cast<qv_index_doc_statistics *>(qv_alloc0(sizeof(qv_index_doc_statistics)));
}

void clear_qv_index_doc_statistics(qv_index_doc_statistics *stats)
{
    if (stats != nullptr)
        *stats = {};
}

void free_qv_index_doc_statistics(qv_index_doc_statistics *stats)
{
    qv_free(stats);
}
