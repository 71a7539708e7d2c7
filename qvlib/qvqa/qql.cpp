// qql: life cycles of the question and answer records.
#include "qvqa/qql.h"

#include <new>

#include "qvqa/tis_fs.h"

qql_query *init_qql_query()
{
    auto *query = new (std::nothrow) qql_query{};
    if (query == nullptr)
        return nullptr;
    if ((query->graph = init_tis_fs()) == nullptr) {
        delete query;
        return nullptr;
    }
    query->ids.push_back(QA_END_OF_IDS);
    return query;
}

void clear_qql_query(qql_query *query)
{
    tis_fs *graph = query->graph;
    *query = qql_query{};
    query->graph = graph;
    query->ids.push_back(QA_END_OF_IDS);
    if (graph != nullptr) {
        clear_tis_fs(graph);
        graph->text.clear();
        graph->second_text.clear();
        graph->second_flag = 0;
    }
}

void rm_qql_query(qql_query *query)
{
    if (query == nullptr)
        return;
    rm_tis_fs(query->graph);
    delete query;
}

void set_type_qql_query(qql_query *query, int32_t level)
{
    query->level = level;
}

qql_result *init_qql_result()
{
    return new (std::nothrow) qql_result{};
}

void clear_qql_result(qql_result *result)
{
    *result = qql_result{};
}

void rm_qql_result(qql_result *result)
{
    delete result;
}
