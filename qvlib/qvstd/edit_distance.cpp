// Weighted edit distance between two byte strings.
#include "qvstd/edit_distance.h"

#include <cstdio>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/qv_diag.h"

namespace {

// One block for the row table and the cells, so a size change is one allocation and a
// failure leaves nothing half-built.
editd_float_cell **alloc_matrix(uint32_t rows, uint32_t columns)
{
    // The pointer table is rounded up to a multiple of 8 so the cells after it start aligned:
    // three 4-byte pointers take 12 bytes and become 16, while 8-byte pointers already fit. The
    // products are taken in 64 bits because rows times columns can exceed 32.
    uint64_t table = (uint64_t{rows} * sizeof(editd_float_cell *) + 7) & ~uint64_t{7};
    uint64_t cells = uint64_t{rows} * columns * sizeof(editd_float_cell);
    auto *block = static_cast<char *>(qv_alloc(table + cells));
    if (block == nullptr)
        return nullptr;
    // The row table sits at the start of the block, so the pointer returned here is also the one
    // qv_free needs to release table and cells together.
    auto **row = reinterpret_cast<editd_float_cell **>(block);
    auto *cell = reinterpret_cast<editd_float_cell *>(block + table);
    for (uint32_t i = 0; i < rows; ++i)
        row[i] = cell + uint64_t{i} * columns;
    return row;
}

}  // namespace

editd_float_engine *init_editd_float_engine(uint32_t rows, uint32_t columns)
{
    auto *engine = static_cast<editd_float_engine *>(qv_alloc(sizeof(editd_float_engine)));
    if (engine == nullptr)
        return nullptr;
    engine->cells = alloc_matrix(rows, columns);
    // Without a matrix the engine record is given back too, so a caller gets either a complete
    // engine or null.
    if (engine->cells == nullptr) {
        qv_free(engine);
        return nullptr;
    }
    engine->rows = rows;
    engine->columns = columns;
    return engine;
}

void free_editd_float_engine(editd_float_engine *engine)
{
    if (engine == nullptr)
        return;
    // This must precede freeing the engine, which holds the only pointer to the block.
    qv_free(engine->cells);
    qv_free(engine);
}

int adjust_engine_to_size(editd_float_engine *engine, uint32_t rows, uint32_t columns)
{
    // The extra one is added in 64 bits; in 32 bits UINT32_MAX + 1 would wrap to 0 and pass the
    // size test below.
    uint64_t want_rows = uint64_t{rows} + 1;
    uint64_t want_columns = uint64_t{columns} + 1;
    if (want_rows <= engine->rows && want_columns <= engine->columns)
        return 1;
    if (want_rows > UINT32_MAX || want_columns > UINT32_MAX)
        return 0;
    // Grow both sides to at least what was there, so alternating shapes do not reallocate.
    uint32_t new_rows = static_cast<uint32_t>(want_rows > engine->rows ? want_rows : engine->rows);
    uint32_t new_columns = static_cast<uint32_t>(want_columns > engine->columns ? want_columns : engine->columns);
    editd_float_cell **cells = alloc_matrix(new_rows, new_columns);
    if (cells == nullptr)
        return 0;
    // The old block goes only once the new one exists, so a failed allocation leaves the engine
    // usable at its former size.
    qv_free(engine->cells);
    engine->cells = cells;
    engine->rows = new_rows;
    engine->columns = new_columns;
    return 1;
}

float edit_distance_float_buff(const char *first, const char *second, editd_float_engine *engine, float up_cost,
                               float left_cost, float substitution_cost)
{
    size_t m = strlen(first);
    size_t n = strlen(second);
    // The limit keeps m + 2, the row count finally requested, within 32 bits. A 3-character string
    // asks for 5 rows, of which the loops use 0 to 3.
    if (m >= UINT32_MAX - 1 || n >= UINT32_MAX - 1 ||
        adjust_engine_to_size(engine, static_cast<uint32_t>(m + 1), static_cast<uint32_t>(n + 1)) == 0)
        return -1.0f;
    editd_float_cell **c = engine->cells;
    for (size_t i = 0; i <= m; ++i)
        c[i][0] = {EDITD_UP, static_cast<float>(i) * up_cost};
    for (size_t j = 0; j <= n; ++j)
        c[0][j] = {EDITD_LEFT, static_cast<float>(j) * left_cost};
    // Rows are filled top down and left to right, since each cell needs its neighbours above, left
    // and diagonal. For "ab" against "b" at unit costs, cell [1][1] is a substitution costing 1;
    // cell [2][1] then matches b at the cost of [1][0], also 1, which is the result.
    for (size_t i = 1; i <= m; ++i) {
        const editd_float_cell *above = c[i - 1];
        editd_float_cell *row = c[i];
        const char a = first[i - 1];
        // Carries the cost of the cell just written, starting from column 0, so the loop need not
        // read it back from the row.
        float left_value = row[0].cost;
        for (size_t j = 1; j <= n; ++j) {
            float up = above[j].cost + up_cost;
            float left = left_value + left_cost;
            float diagonal = above[j - 1].cost;
            float match;
            float substitution;
            // Exactly one of the two diagonal options is real; the other gets the unavailable cost
            // so that it loses the comparisons below.
            if (a == second[j - 1]) {
                match = diagonal;
                substitution = EDITD_UNAVAILABLE;
            } else {
                match = EDITD_UNAVAILABLE;
                substitution = diagonal + substitution_cost;
            }
            editd_float_cell cell;
            if (up <= left && up <= substitution && up <= match)
                cell = {EDITD_UP, up};
            else if (left <= substitution && left <= match)
                cell = {EDITD_LEFT, left};
            else if (match > substitution)
                cell = {EDITD_SUBSTITUTION, substitution};
            else
                cell = {EDITD_MATCH, match};
            row[j] = cell;
            left_value = cell.cost;
        }
    }
    return c[m][n].cost;
}

float edit_distance_float(const char *first, const char *second, float up_cost, float left_cost,
                          float substitution_cost)
{
    // Strings of up to 98 characters fit this size; longer ones make the engine grow during the
    // call.
    editd_float_engine *engine = init_editd_float_engine(100, 100);
    if (engine == nullptr)
        return -1.0f;
    float cost = edit_distance_float_buff(first, second, engine, up_cost, left_cost, substitution_cost);
    free_editd_float_engine(engine);
    return cost;
}

uint32_t edit_distance(const char *first, const char *second)
{
    float cost = edit_distance_float(first, second, 1.0f, 1.0f, 1.0f);
    // The -1 of a failed run is turned into 0 before the cast, because converting a negative float
    // to an unsigned integer is undefined.
    return cost < 0.0f ? 0 : static_cast<uint32_t>(cost);
}

void display_op_float(const void *, const char *first, const char *second, const editd_float_engine *engine)
{
    size_t i = strlen(first);
    size_t j = strlen(second);
    // Only a matrix this engine filled for these strings can be walked.
    if (i >= engine->rows || j >= engine->columns)
        return;
    // Follows the stored steps from the last cell back to [0][0]. For "ab" against "b" it passes
    // the match silently, reaches column 0 and prints "Insert a at position 0".
    while (i != 0 || j != 0) {
        int32_t op = engine->cells[i][j].op;
        // Row 0 and column 0 hold one kind of step each; guard against a matrix of other strings.
        if (i == 0)
            op = EDITD_LEFT;
        else if (j == 0)
            op = EDITD_UP;
        switch (op) {
        case EDITD_UP:
            qv_diag(QV_DIAG_OUTPUT, "Insert %c at position %d\n", first[i - 1], static_cast<int>(j));
            --i;
            break;
        case EDITD_LEFT:
            qv_diag(QV_DIAG_OUTPUT, "Delete %c at position %d\n", second[j - 1], static_cast<int>(j));
            --j;
            break;
        case EDITD_SUBSTITUTION:
            qv_diag(QV_DIAG_OUTPUT, "Replace %c by %c position %d\n", first[i - 1], second[j - 1], static_cast<int>(j));
            --i;
            --j;
            break;
        // A match costs nothing and prints nothing. Both indexes are above 0 here, because the
        // border cases were forced to a single direction, so neither can wrap.
        default:
            --i;
            --j;
            break;
        }
    }
}

void assert_struct_editd_float_engine() {}
