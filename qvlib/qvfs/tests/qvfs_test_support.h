// The finite-state library's kinds, registered before any test runs as a program does at
// start-up; every qvfs test program that reads files or images includes this.
#pragma once

#include <gtest/gtest.h>

#include "qvfs/qvfs_kinds.h"

namespace qvfs_test {

class RegisteredKinds : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(register_qvfs_kinds(), 1); }
};
inline ::testing::Environment *const registered_kinds = ::testing::AddGlobalTestEnvironment(new RegisteredKinds);

}  // namespace qvfs_test
