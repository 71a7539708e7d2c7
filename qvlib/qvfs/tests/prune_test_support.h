// Pruning walks representations without X cursors through the old-interface shims, which
// warn once per process; another test of this program checks that first warning, so the
// tests that walk old handles run in a child process of their own.
#pragma once

#include <cstdlib>

#include <gtest/gtest.h>

namespace prune_test {

template <class Body> void in_child_process(Body body)
{
    EXPECT_EXIT(
        {
            body();
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

template <class Body> void in_child_process_if(bool old_handles, Body body)
{
    if (old_handles)
        in_child_process(body);
    else
        body();
}

}  // namespace prune_test
