// The fielded query record: its sub-queries are owned, the normalised query is shared.
#include "qvidx/qv_index/qv_index_fsearch_query.h"

#include "qvidx/qv_index/qv_index_bool_query.h"
#include "qvmemd/mem.h"

fsearch_query *init_fsearch_query()
{
    return static_cast<fsearch_query *>(qv_alloc0(sizeof(fsearch_query)));
}

void rm_fsearch_query(fsearch_query *query)
{
    if (query == nullptr)
        return;
    if (query->queries != nullptr)
        for (uint32_t i = 0; i < query->nb_queries; i++)
            rm_internal_bool_query(query->queries[i]);
    qv_free(query->queries);
    qv_free(query);
}
