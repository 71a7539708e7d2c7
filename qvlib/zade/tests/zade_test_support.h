// Helpers shared by the zade tests: an error handler that records and returns, and an
// allocator hook that fails the Nth allocation, for the failure loops.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/pup_exception.h"

namespace zade_test {

struct raised_error {
    uint32_t code;
    std::string text;
};

inline std::vector<raised_error> &raised()
{
    static std::vector<raised_error> errors;
    return errors;
}

inline void record_error(uint32_t code, const char *text)
{
    raised().push_back({code, text});
}

// Installs the recording handler for its lifetime.
struct ErrorRecorder {
    ErrorRecorder()
    {
        raised().clear();
        set_pcatch(record_error);
    }
    ~ErrorRecorder() { unset_pcatch(); }
    size_t count() const { return raised().size(); }
    const std::string &last() const { return raised().back().text; }
    bool any_starts_with(const std::string &prefix) const
    {
        for (const raised_error &e : raised())
            if (e.text.rfind(prefix, 0) == 0)
                return true;
        return false;
    }
};

inline uint64_t &alloc_calls()
{
    static uint64_t calls = 0;
    return calls;
}
inline uint64_t &fail_at()
{
    static uint64_t at = 0;
    return at;
}
inline void *failing_alloc(uint64_t size, const char *, int)
{
    return ++alloc_calls() == fail_at() ? nullptr : malloc(size == 0 ? 1 : size);
}
inline void *plain_realloc(void *block, uint64_t size, const char *, int)
{
    return realloc(block, size == 0 ? 1 : size);
}
inline void plain_free(void *block, const char *, int)
{
    free(block);
}
inline void returning_mem_handler(uint32_t, const char *) {}

// Fails the nth allocation made while it lives; the memory handler returns meanwhile.
struct FailNthAllocation {
    explicit FailNthAllocation(uint64_t nth)
    {
        alloc_calls() = 0;
        fail_at() = nth;
        set_pmemcatch(returning_mem_handler);
        set_extern_malloc(failing_alloc, plain_realloc, plain_free);
    }
    ~FailNthAllocation()
    {
        reset_extern_malloc();
        unset_pmemcatch();
    }
    bool failed() const { return alloc_calls() >= fail_at(); }
};

}  // namespace zade_test
