/*
 * Keeps the statistics as parallel tables in which one row number addresses the same term in every
 * column. Allocation, freeing and appending all work through the member list kTables, so they
 * treat the same set of tables. A row counts only once nb_rows has moved past it.
 */
#include "qvidx/qv_index/qv_index_query_statics.h"

#include <new>

#include "qvstd/dl_tab.h"

namespace {

constexpr uint32_t kRows = 100;

// The order matches the values array in add_row_query_statics, which pairs the two by position; a
// table added here needs its value there.
dl_tab *query_statics::*const kTables[] = {
    &query_statics::ft,    &query_statics::at,       &query_statics::adj_at, &query_statics::adt,
    &query_statics::doc_ft, &query_statics::first,   &query_statics::in_range,
    &query_statics::passed,
};

}  // namespace

query_statics *init_query_statics()
{
    auto *statics = new (std::nothrow) query_statics{};
    if (statics == nullptr)
        return nullptr;
    for (dl_tab *query_statics::*table : kTables) {
        statics->*table = init_dl_tab(kRows);
        if (statics->*table == nullptr) {
            // The record began zeroed, so tables not reached yet are null here, not stray
            // pointers.
            free_query_statics(statics);
            return nullptr;
        }
    }
    return statics;
}

void free_query_statics(query_statics *statics)
{
    if (statics == nullptr)
        return;
    for (dl_tab *query_statics::*table : kTables)
        free_dl_tab(statics->*table);
    delete statics;
}

uint32_t display_query_statics(const query_statics *statics, FILE *out)
{
    if (statics == nullptr)
        return 0;
    for (uint32_t i = 0; out != nullptr && i < statics->nb_rows; i++)
        fprintf(out, "term %d: ft=%d at=%d adj_at=%d adt=%d doc_ft=%d\n", static_cast<int>(i),
                get_at_dl_tab(statics->ft, i), get_at_dl_tab(statics->at, i),
                get_at_dl_tab(statics->adj_at, i), get_at_dl_tab(statics->adt, i),
                get_at_dl_tab(statics->doc_ft, i));
    return statics->nb_rows;
}

int add_row_query_statics(query_statics *statics, uint32_t ft, uint32_t at, uint32_t adj_at,
                          uint32_t adt, uint32_t doc_ft, uint32_t first, uint32_t in_range,
                          uint32_t passed)
{
    const uint32_t row = statics->nb_rows;
    const uint32_t values[] = {ft, at, adj_at, adt, doc_ft, first, in_range, passed};
    for (size_t k = 0; k < sizeof values / sizeof values[0]; k++) {
        dl_tab *table = statics->*kTables[k];
        if (!dl_tab_adapt_size(table, row + 1) ||
            set_at_dl_tab(table, row, static_cast<int32_t>(values[k])) == nullptr)
            return 0;
    }
    // Moved only after every column took its value: a failure at the third table leaves nb_rows as
    // it was, and the next call writes the same row again.
    statics->nb_rows = row + 1;
    return 1;
}
