// matrix_float and matrix_long: one template behind both cell types.
#include "zade/matrix.h"

#include <algorithm>

#include "qvmemd/mem.h"

namespace {

// Either both blocks exist or the result is null; a caller never receives a record without cells.
template <class Matrix> Matrix *init_matrix(uint32_t rows, uint32_t cols)
{
    Matrix *matrix = static_cast<Matrix *>(qv_alloc0(sizeof(Matrix)));
    if (matrix == nullptr)
        return nullptr;
    // 64-bit size, and one cell at least so an empty matrix still has its block.
    const uint64_t cells = std::max<uint64_t>(uint64_t{rows} * cols, 1);
    // The cell type comes from the pointer field, so this one line sizes float and int32_t blocks
    // alike.
    matrix->cells = static_cast<decltype(matrix->cells)>(qv_alloc(cells * sizeof(*matrix->cells)));
    if (matrix->cells == nullptr) {
        // The caller gets only null, so the record must be released here or it leaks.
        qv_free(matrix);
        return nullptr;
    }
    // The sizes stay as requested: a 0 x 5 matrix owns one cell but records 0 rows.
    matrix->rows = rows;
    matrix->cols = cols;
    return matrix;
}

template <class Matrix> void free_matrix(Matrix *matrix)
{
    if (matrix == nullptr)
        return;
    // Cells go first, because their address is read from the record.
    qv_free(matrix->cells);
    qv_free(matrix);
}

// Returns a reference, so getters and setters share it; a const matrix still yields a writable
// cell.
template <class Matrix> auto &cell(Matrix *matrix, uint32_t row, uint32_t col)
{
    // With 5 columns, row 2, col 3 is cell 13. Widening row first keeps large products from
    // wrapping at 32 bits.
    return matrix->cells[uint64_t{row} * matrix->cols + col];
}

template <class Matrix, class Value> void set_entire(Matrix *matrix, Value value)
{
    // An empty matrix gives an empty range, so its spare cell stays unset.
    std::fill(matrix->cells, matrix->cells + uint64_t{matrix->rows} * matrix->cols, value);
}

}  // namespace

// The type is named explicitly because the arguments cannot reveal it.
matrix_float *init_matrix_float(uint32_t rows, uint32_t cols) { return init_matrix<matrix_float>(rows, cols); }
matrix_float *init_square_matrix_float(uint32_t n) { return init_matrix<matrix_float>(n, n); }
void free_matrix_float(matrix_float *matrix) { free_matrix(matrix); }
matrix_long *init_matrix_long(uint32_t rows, uint32_t cols) { return init_matrix<matrix_long>(rows, cols); }
matrix_long *init_square_matrix_long(uint32_t n) { return init_matrix<matrix_long>(n, n); }
void free_matrix_long(matrix_long *matrix) { free_matrix(matrix); }

float get_at_matrix_float(const matrix_float *matrix, uint32_t row, uint32_t col) { return cell(matrix, row, col); }
void set_at_matrix_float(matrix_float *matrix, uint32_t row, uint32_t col, float value)
{
    cell(matrix, row, col) = value;
}
void set_entire_matrix_float(matrix_float *matrix, float value) { set_entire(matrix, value); }
int32_t get_at_matrix_long(const matrix_long *matrix, uint32_t row, uint32_t col) { return cell(matrix, row, col); }
void set_at_matrix_long(matrix_long *matrix, uint32_t row, uint32_t col, int32_t value)
{
    cell(matrix, row, col) = value;
}
void set_entire_matrix_long(matrix_long *matrix, int32_t value) { set_entire(matrix, value); }
