// Allocation-failure injection for the constructors' tests: the Nth allocation through
// qv_alloc fails and the memory handler records the report and returns, so a
// constructor's unwinding can be checked under the sanitizers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "qvmemd/mem.h"

namespace alloc_fault {

inline int allocations_left = 0;   // the allocation that brings this to 0 fails
inline int memory_reports = 0;

inline void *failing_malloc(uint64_t size, const char *, int)
{
    if (allocations_left > 0 && --allocations_left == 0)
        return nullptr;
    return malloc(size);
}
inline void *plain_realloc(void *block, uint64_t size, const char *, int) { return realloc(block, size); }
inline void plain_free(void *block, const char *, int) { free(block); }
inline void recording_handler(uint32_t code, const char *)
{
    EXPECT_EQ(code, QV_MEM_EXHAUSTED);
    memory_reports++;
}

// Fails the 1st, 2nd, ... allocation of make() until it completes. Every failed run must
// give null after one memory report and leak nothing; the run that completes is released.
template <class Make, class Release>
void run_fault_loop(Make make, Release release)
{
    set_pmemcatch(recording_handler);
    for (int failing = 1; failing < 100; failing++) {
        SCOPED_TRACE(failing);
        allocations_left = failing;
        memory_reports = 0;
        set_extern_malloc(failing_malloc, plain_realloc, plain_free);
        auto *made = make();
        reset_extern_malloc();
        bool completed = allocations_left > 0;   // the failing allocation was never reached
        allocations_left = 0;
        if (completed) {
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(memory_reports, 0);
            release(made);
            break;
        }
        EXPECT_EQ(made, nullptr);
        EXPECT_EQ(memory_reports, 1);
    }
    unset_pmemcatch();
}

}  // namespace alloc_fault
