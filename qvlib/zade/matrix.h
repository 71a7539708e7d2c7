// matrix_float and matrix_long: dense row-major matrices of 32-bit floats and integers; the
// duplicate-document detector keeps its pairwise similarities and relations in them.
// Cells start uninitialised, and there is no bounds test: callers keep indexes inside.
#pragma once

#include <cstdint>

struct matrix_float {
    uint32_t rows;
    uint32_t cols;
    float *cells;     // rows x cols, owned
};

struct matrix_long {
    uint32_t rows;
    uint32_t cols;
    int32_t *cells;   // rows x cols, owned
};

// Life cycle. Null when memory ran out.
matrix_float *init_matrix_float(uint32_t rows, uint32_t cols);
matrix_float *init_square_matrix_float(uint32_t n);
void free_matrix_float(matrix_float *matrix);   // null passes
matrix_long *init_matrix_long(uint32_t rows, uint32_t cols);
matrix_long *init_square_matrix_long(uint32_t n);
void free_matrix_long(matrix_long *matrix);     // null passes

// Cells: the one at row x cols + col.
float get_at_matrix_float(const matrix_float *matrix, uint32_t row, uint32_t col);
void set_at_matrix_float(matrix_float *matrix, uint32_t row, uint32_t col, float value);
void set_entire_matrix_float(matrix_float *matrix, float value);
int32_t get_at_matrix_long(const matrix_long *matrix, uint32_t row, uint32_t col);
void set_at_matrix_long(matrix_long *matrix, uint32_t row, uint32_t col, int32_t value);
void set_entire_matrix_long(matrix_long *matrix, int32_t value);
