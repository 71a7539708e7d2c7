// Tests of the small matrices: the row-major cell address, filling, and an empty matrix.
#include "zade/matrix.h"

#include <gtest/gtest.h>

namespace {

TEST(Matrix, CellsAreRowMajor)
{
    matrix_long *m = init_matrix_long(2, 3);
    set_entire_matrix_long(m, 0);
    m->cells[5] = 42;
    EXPECT_EQ(get_at_matrix_long(m, 1, 2), 42);
    set_at_matrix_long(m, 0, 1, 7);
    EXPECT_EQ(m->cells[1], 7);
    free_matrix_long(m);

    matrix_float *f = init_square_matrix_float(3);
    set_entire_matrix_float(f, 0.5f);
    set_at_matrix_float(f, 2, 0, 1.5f);
    EXPECT_EQ(f->cells[6], 1.5f);
    EXPECT_EQ(get_at_matrix_float(f, 1, 1), 0.5f);
    free_matrix_float(f);

    matrix_float *empty = init_matrix_float(0, 0);
    ASSERT_NE(empty, nullptr);
    set_entire_matrix_float(empty, 1.0f);
    free_matrix_float(empty);
}

}  // namespace
