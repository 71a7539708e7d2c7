// line_diff: line ids through a string hash table, the trimmed windows, the alignment
// table (move, matched pairs, change blocks per cell) and the walk back into hunks.
#include "zade/line_diff.h"

#include <algorithm>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/hash_string.h"

line_diff_engine *init_line_diff_engine()
{
    line_diff_engine *engine = static_cast<line_diff_engine *>(qv_alloc0(sizeof(line_diff_engine)));
    if (engine == nullptr)
        return nullptr;
    engine->table = init_dl_tab(100);
    engine->lines = init_hash_string(100, 0);
    engine->a_ids = init_dl_tab(10);
    engine->b_ids = init_dl_tab(10);
    if (engine->table == nullptr || engine->lines == nullptr || engine->a_ids == nullptr || engine->b_ids == nullptr) {
        free_line_diff_engine(engine);
        return nullptr;
    }
    return engine;
}

line_diff_result *init_line_diff_result()
{
    line_diff_result *result = static_cast<line_diff_result *>(qv_alloc0(sizeof(line_diff_result)));
    if (result == nullptr)
        return nullptr;
    dl_tab **tables[] = {&result->kinds, &result->a_starts, &result->b_starts, &result->a_ends, &result->b_ends};
    for (dl_tab **t : tables)
        if ((*t = init_dl_tab(10)) == nullptr) {
            free_line_diff_result(result);
            return nullptr;
        }
    return result;
}

void clear_line_diff_engine(line_diff_engine *engine)
{
    clear_dl_tab(engine->table);
    clear_hash_string(engine->lines);
    clear_dl_tab(engine->a_ids);
    clear_dl_tab(engine->b_ids);
    engine->a_count = engine->b_count = 0;
    engine->a_window = engine->b_window = 0;
    engine->a_offset = engine->b_offset = 0;
}

void clear_line_diff_result(line_diff_result *result)
{
    for (dl_tab *t : {result->kinds, result->a_starts, result->b_starts, result->a_ends, result->b_ends})
        clear_dl_tab(t);
    result->hunk_count = 0;
    result->a_lines = result->b_lines = result->common_lines = 0;
}

void free_line_diff_engine(line_diff_engine *engine)
{
    if (engine == nullptr)
        return;
    free_dl_tab(engine->table);
    free_hash_string(engine->lines);
    free_dl_tab(engine->a_ids);
    free_dl_tab(engine->b_ids);
    qv_free(engine);
}

void free_line_diff_result(line_diff_result *result)
{
    if (result == nullptr)
        return;
    for (dl_tab *t : {result->kinds, result->a_starts, result->b_starts, result->a_ends, result->b_ends})
        free_dl_tab(t);
    qv_free(result);
}

// The text's line ids into ids; the line count.
static uint32_t split_lines(line_diff_engine *engine, const char *text, dl_tab *ids, d_string *line)
{
    uint32_t count = 0;
    while (*text != '\0') {
        const uint64_t used = d_string_get_line(line, text);
        if (used == 0)
            break;
        text += used;
        const uint32_t id = add_if_absent_hash_string_id(get_buff_d_string(line), engine->lines);
        if (id == HASH_STRING_ADD_FAILED || set_at_dl_tab(ids, count, static_cast<int32_t>(id)) == nullptr)
            break;
        count++;
    }
    return count;
}

void set_strings_line_diff_engine(line_diff_engine *engine, const char *a, const char *b)
{
    clear_line_diff_engine(engine);
    d_string *line = init_d_string(128);
    if (line == nullptr)
        return;
    engine->a_count = split_lines(engine, a, engine->a_ids, line);
    engine->b_count = split_lines(engine, b, engine->b_ids, line);
    free_d_string(line);
}

int align_two_strings_line_diff(const int32_t *a_ids, const int32_t *b_ids, uint32_t a_count, uint32_t b_count,
                                uint32_t *a_start, uint32_t *b_start, uint32_t *a_end, uint32_t *b_end)
{
    uint32_t lead = 0;
    while (lead < a_count && lead < b_count && a_ids[lead] == b_ids[lead])
        lead++;
    uint32_t a_stop = a_count, b_stop = b_count;
    while (a_stop > lead && b_stop > lead && a_ids[a_stop - 1] == b_ids[b_stop - 1]) {
        a_stop--;
        b_stop--;
    }
    *a_start = *b_start = lead;
    *a_end = a_stop;
    *b_end = b_stop;
    return lead == a_count && lead == b_count ? 0 : 1;
}

namespace {

struct cell {
    int32_t move, matched, blocks;
};

int32_t *cells_of(const line_diff_engine *engine)
{
    return get_pointer_dl_tab(engine->table);
}

uint64_t cell_index(const line_diff_engine *engine, uint32_t i, uint32_t j)
{
    return 3 * (uint64_t{i} * (engine->a_window + 1) + j);
}

cell cell_at(const line_diff_engine *engine, uint32_t i, uint32_t j)
{
    const int32_t *c = cells_of(engine) + cell_index(engine, i, j);
    return {c[0], c[1], c[2]};
}

void set_cell(line_diff_engine *engine, uint32_t i, uint32_t j, cell value)
{
    int32_t *c = cells_of(engine) + cell_index(engine, i, j);
    c[0] = value.move;
    c[1] = value.matched;
    c[2] = value.blocks;
}

void add_hunk(line_diff_result *result, int32_t kind, uint32_t a_start, uint32_t a_end, uint32_t b_start,
              uint32_t b_end, uint32_t at)
{
    set_at_dl_tab(result->kinds, at, kind);
    set_at_dl_tab(result->a_starts, at, static_cast<int32_t>(a_start));
    set_at_dl_tab(result->a_ends, at, static_cast<int32_t>(a_end));
    set_at_dl_tab(result->b_starts, at, static_cast<int32_t>(b_start));
    set_at_dl_tab(result->b_ends, at, static_cast<int32_t>(b_end));
}

// A run of unequal window lines, A lines (a_from, a_to] and B lines (b_from, b_to], as a hunk.
void add_run(line_diff_result *result, uint32_t offset, uint32_t a_from, uint32_t a_to, uint32_t b_from,
             uint32_t b_to)
{
    if (a_to == a_from && b_to == b_from)
        return;
    int32_t kind = LINE_DIFF_CHANGE;
    if (a_to == a_from)
        kind = LINE_DIFF_INSERTION;
    else if (b_to == b_from)
        kind = LINE_DIFF_DELETION;
    const uint32_t a_start = kind == LINE_DIFF_INSERTION ? offset + a_from : offset + a_from + 1;
    const uint32_t b_start = kind == LINE_DIFF_DELETION ? offset + b_from : offset + b_from + 1;
    add_hunk(result, kind, a_start, offset + a_to, b_start, offset + b_to, result->hunk_count);
    result->hunk_count++;
}

}  // namespace

int init_lcs_table_line_diff_engine(line_diff_engine *engine)
{
    const uint32_t n = engine->a_window, m = engine->b_window;
    const uint64_t values = 3 * (uint64_t{m} + 1) * (uint64_t{n} + 1);
    if (values >= UINT32_MAX) {
        QV_RAISE(QV_ERR_ERROR, "line diff table too large: %u x %u lines\n", n, m);
        return 0;
    }
    if (!dl_tab_adapt_size(engine->table, static_cast<uint32_t>(values)))
        return 0;
    set_cell(engine, 0, 0, {LINE_DIFF_ORIGIN, 0, 0});
    for (uint32_t j = 1; j <= n; j++)
        set_cell(engine, 0, j, {LINE_DIFF_LEFT, 0, 0});
    for (uint32_t i = 1; i <= m; i++)
        set_cell(engine, i, 0, {LINE_DIFF_UP, 0, 0});
    return 1;
}

void fill_lcs_cell_line_diff_engine(line_diff_engine *engine, uint32_t i, uint32_t j)
{
    const bool last = i == engine->b_window && j == engine->a_window;
    cell left = cell_at(engine, i, j - 1), up = cell_at(engine, i - 1, j);
    cell best{LINE_DIFF_LEFT, left.matched, left.blocks + (last ? 1 : 0)};
    const cell up_option{LINE_DIFF_UP, up.matched, up.blocks + (last ? 1 : 0)};
    auto better = [](const cell &x, const cell &y) {
        return x.matched > y.matched || (x.matched == y.matched && x.blocks < y.blocks);
    };
    if (better(up_option, best))
        best = up_option;
    const int32_t *a = get_pointer_dl_tab(engine->a_ids) + engine->a_offset;
    const int32_t *b = get_pointer_dl_tab(engine->b_ids) + engine->b_offset;
    if (a[j - 1] == b[i - 1]) {
        const cell d = cell_at(engine, i - 1, j - 1);
        // Equal lines after unequal ones close a change block.
        const bool closes = !(d.move == LINE_DIFF_ORIGIN || d.move == LINE_DIFF_DIAGONAL);
        const cell diagonal{LINE_DIFF_DIAGONAL, d.matched + 1, d.blocks + (closes ? 1 : 0)};
        if (!better(best, diagonal))
            best = diagonal;
    }
    set_cell(engine, i, j, best);
}

int fill_lcs_table_line_diff_engine(line_diff_engine *engine)
{
    if (!init_lcs_table_line_diff_engine(engine))
        return 0;
    for (uint32_t i = 1; i <= engine->b_window; i++)
        for (uint32_t j = 1; j <= engine->a_window; j++)
            fill_lcs_cell_line_diff_engine(engine, i, j);
    return 1;
}

void get_diff_result_from_line_diff_engine(line_diff_result *result, const line_diff_engine *engine)
{
    uint32_t i = engine->b_window, j = engine->a_window;
    uint32_t run_a = j, run_b = i;   // the open run ends here
    const uint32_t offset = engine->a_offset;
    for (;;) {
        const cell c = cell_at(engine, i, j);
        if (c.move == LINE_DIFF_ORIGIN)
            break;
        if (c.move == LINE_DIFF_LEFT) {
            j--;
        } else if (c.move == LINE_DIFF_UP) {
            i--;
        } else {
            add_run(result, offset, j, run_a, i, run_b);
            i--;
            j--;
            run_a = j;
            run_b = i;
        }
    }
    add_run(result, offset, 0, run_a, 0, run_b);
}

uint32_t get_diff_result_line_diff(line_diff_result *result, line_diff_engine *engine)
{
    if (!fill_lcs_table_line_diff_engine(engine))
        return 0;
    get_diff_result_from_line_diff_engine(result, engine);
    return result->hunk_count;
}

uint32_t compare_line_diff(line_diff_result *result, const char *a, const char *b, line_diff_engine *engine)
{
    set_strings_line_diff_engine(engine, a, b);
    const int32_t *a_ids = get_pointer_dl_tab(engine->a_ids);
    const int32_t *b_ids = get_pointer_dl_tab(engine->b_ids);
    uint32_t a_start = 0, b_start = 0, a_end = 0, b_end = 0;
    if (!align_two_strings_line_diff(a_ids, b_ids, engine->a_count, engine->b_count, &a_start, &b_start, &a_end,
                                     &b_end))
        return 0;
    engine->a_offset = a_start;
    engine->b_offset = b_start;
    engine->a_window = a_end - a_start;
    engine->b_window = b_end - b_start;
    if (engine->a_window == 0 || engine->b_window == 0) {
        const uint32_t p = a_start;
        if (engine->a_window == 0)
            add_hunk(result, LINE_DIFF_INSERTION, p, p, p + 1, p + engine->b_window, 0);
        else
            add_hunk(result, LINE_DIFF_DELETION, p + 1, p + engine->a_window, p, p, 0);
        result->hunk_count = 1;
        result->a_lines = engine->a_count;
        result->b_lines = engine->b_count;
        result->common_lines = std::min(engine->a_count, engine->b_count);
        return 1;
    }
    return get_diff_result_line_diff(result, engine);
}
