// Hand-made document tables for the benchmarks that build an index in memory.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "qvix/index/rux_docs.h"
#include "qvmemd/mem.h"

// A block of the allocator's holding values (one zeroed element when empty), as the index's
// own tables are held.
template <class T>
T *heap_copy(const std::vector<T> &values)
{
    auto *array = static_cast<T *>(qv_alloc0(sizeof(T) * (values.empty() ? 1 : values.size())));
    std::copy(values.begin(), values.end(), array);
    return array;
}

// A document table of docs documents, each its own virtual document in field 0, all dated
// 20200101 (in date order), without URLs, infos or Boolean terms.
inline rux_docs *plain_docs_table(uint32_t docs)
{
    rux_docs *table = init_rux_docs();
    std::vector<uint32_t> ids(docs);
    for (uint32_t d = 0; d < docs; d++)
        ids[d] = d;
    table->nb_docs = table->nb_vdocs = docs;
    table->sorted_until = static_cast<int32_t>(docs);
    table->vdoc_of_doc = heap_copy(ids);
    table->first_doc = heap_copy(ids);
    table->field_of_doc = heap_copy(std::vector<uint32_t>(docs, 0));
    table->url_offsets = heap_copy(std::vector<uint32_t>(docs, 0));
    table->urls = heap_copy(std::vector<char>(1, '\0'));
    table->urls_size = 1;
    table->info_offsets = heap_copy(std::vector<uint64_t>(docs, 0));
    table->infos = heap_copy(std::vector<char>(1, '\0'));
    table->infos_size = 1;
    table->dates = heap_copy(std::vector<uint32_t>(docs, 20200101));
    table->bool_starts = heap_copy(std::vector<uint32_t>(docs, 0));
    table->bool_ids = heap_copy(std::vector<uint32_t>(1, 0));
    return table;
}
