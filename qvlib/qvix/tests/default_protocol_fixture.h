// The suite base of the tests that read requests with the default protocol: the protocol is
// compiled once per suite, as the program holds one for its whole run.
#pragma once

#include <gtest/gtest.h>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvix/serve/rux_protocol.h"

namespace default_protocol_fixture {

class DefaultProtocolTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(register_qvfs_kinds(), 1);
        protocol = get_protocol_o_rux_protocol();
        ASSERT_NE(protocol, nullptr);
    }
    static void TearDownTestSuite() { rmProtocolO_rux_protocol(protocol, 0); }
    static inline rux_protocol_o *protocol = nullptr;
};

}  // namespace default_protocol_fixture
