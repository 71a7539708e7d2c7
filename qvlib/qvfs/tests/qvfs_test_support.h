// The finite-state library's kinds, registered before any test runs as a program does at
// start-up; every qvfs test program that reads files or images includes this.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "qvfs/core/fso.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvtest/qv_test_support.h"

namespace qvfs_test {

class RegisteredKinds : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(register_qvfs_kinds(), 1); }
};
inline ::testing::Environment *const registered_kinds = ::testing::AddGlobalTestEnvironment(new RegisteredKinds);

// A body that does not read through the read slot of a new record (from init): the slot
// fails and the record is left without a representation, ready to be freed alone.
inline void expect_read_leaves_record_empty(fso *(*init)(), const std::string &body)
{
    fso *f = init();
    ASSERT_NE(f, nullptr);
    FILE *in = qv_test::stream_of(body);
    EXPECT_EQ(f->slots.read(f, in), 0);
    p_fclose(in);
    EXPECT_EQ(f->surface, nullptr);
    f->slots.freeSurface(f);
}

}  // namespace qvfs_test
