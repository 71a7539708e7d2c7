// Weighted edit distance between two NUL-terminated byte strings, with separate costs for a
// step up (a character of the first string left out), a step left (a character of the
// second string left out) and a substitution. The spellers call it in their inner loop with
// one engine per thread: the matrix stays in the engine and only grows, so repeated calls
// allocate nothing once the longest pair has been seen. An engine belongs to one thread.
#pragma once

#include <cstdint>

// The cost that stands for "no such option" in a cell; distances reaching it no longer tell
// the missing option from a real one.
constexpr float EDITD_UNAVAILABLE = 10000.0f;

// How a cell was reached.
constexpr int32_t EDITD_UP = 0;            // from the cell above
constexpr int32_t EDITD_LEFT = 1;          // from the cell to the left
constexpr int32_t EDITD_SUBSTITUTION = 2;  // diagonal, characters differ
constexpr int32_t EDITD_MATCH = 3;         // diagonal, characters equal

struct editd_float_cell {
    int32_t op;    // EDITD_UP .. EDITD_MATCH
    float cost;    // cheapest cost of reaching the cell
};

// Row i stands for the first i characters of the first string, column j for the first j of
// the second.
struct editd_float_engine {
    uint32_t rows;            // rows allocated
    uint32_t columns;         // cells per row allocated
    editd_float_cell **cells; // rows pointers into one block of rows × columns cells
};

// Life cycle. The matrix's cells are not initialised. Null when memory ran out.
editd_float_engine *init_editd_float_engine(uint32_t rows, uint32_t columns);
void free_editd_float_engine(editd_float_engine *engine);   // null passes
// Makes the matrix at least rows + 1 by columns + 1; contents are not kept. 1, or 0 when
// memory ran out (the engine keeps its old matrix).
int adjust_engine_to_size(editd_float_engine *engine, uint32_t rows, uint32_t columns);

// Distances. Fills the engine's matrix and returns the cost of its last cell; ties go to a
// step up, then a step left, then a substitution, then a match. -1 when the matrix could not grow.
float edit_distance_float_buff(const char *first, const char *second, editd_float_engine *engine, float up_cost,
                               float left_cost, float substitution_cost);
// The same with a temporary 100 × 100 engine.
float edit_distance_float(const char *first, const char *second, float up_cost, float left_cost,
                          float substitution_cost);
uint32_t edit_distance(const char *first, const char *second);   // unit costs, truncated

// Prints on stdout the operations of the engine's last computation for these strings, from
// the end back: "Insert %c at position %d\n", "Delete %c at position %d\n" and
// "Replace %c by %c position %d\n", the position being the column.
void display_op_float(const void *ignored, const char *first, const char *second, const editd_float_engine *engine);
void assert_struct_editd_float_engine();   // does nothing
