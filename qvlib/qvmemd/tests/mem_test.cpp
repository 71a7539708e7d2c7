// Tests of the allocator: routing through the host hooks, failure reports to the
// memory-exception handler (returning and default), rounding, and the debug entries'
// fill and argument checks.
#include "qvmemd/mem.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qvtest/qv_test_support.h"

namespace {

// One record for each hook call, in call order. The file pointer is kept as given, not copied,
// which suits the string literals passed here, and it is null when a plain entry made the call.
struct HookCall {
    std::string kind;     // "malloc", "realloc" or "free"
    uint64_t size;
    const char *file;
    int line;
};
// Global because the hooks are bare function pointers with no context argument. Tests read it by
// index, so the fixture must empty it before they start.
std::vector<HookCall> hook_calls;
// When true, the allocating hooks refuse by returning null; counting_free ignores it.
bool hooks_fail = false;

// The call is logged before the refusal is decided, so refused requests show up in hook_calls too.
void *counting_malloc(uint64_t size, const char *file, int line)
{
    hook_calls.push_back({"malloc", size, file, line});
    return hooks_fail ? nullptr : malloc(size);
}

// A refusal returns before realloc is reached, so the old block stays allocated and still belongs
// to the caller.
void *counting_realloc(void *block, uint64_t size, const char *file, int line)
{
    hook_calls.push_back({"realloc", size, file, line});
    return hooks_fail ? nullptr : realloc(block, size);
}

// Logged with size 0, since a release carries no size. A null block is fine here: free does
// nothing with it.
void counting_free(void *block, const char *file, int line)
{
    hook_calls.push_back({"free", 0, file, line});
    free(block);
}

// What the memory-exception handler was told; record_report keeps it and returns.
std::vector<qv_test::RaisedError> &reports = qv_test::memory_reports();
constexpr qv_mem_handler record_report = qv_test::record_memory_report;

// Hooks, handler and logs are process-wide, so SetUp empties the logs and TearDown puts the
// platform allocator and the default handler back. Without that, one test's hooks would serve the
// next.
class Mem : public ::testing::Test {
protected:
    void SetUp() override
    {
        hook_calls.clear();
        reports.clear();
        hooks_fail = false;
    }
    void TearDown() override
    {
        reset_extern_malloc();
        unset_pmemcatch();
    }
    static void install_hooks() { set_extern_malloc(counting_malloc, counting_realloc, counting_free); }
};

TEST_F(Mem, EveryEntryGoesThroughTheInstalledHooks)
{
    install_hooks();
    void *block = qv_alloc(24);
    ASSERT_NE(block, nullptr);
    block = qv_realloc(block, 48);
    ASSERT_NE(block, nullptr);
    char *copy = qv_strdup("hook");
    EXPECT_STREQ(copy, "hook");
    qv_free(copy);
    qv_free(block);

    // The log holds malloc 24, realloc 48, the duplicate's malloc, then the two releases. The
    // indexes below depend on that order.
    ASSERT_EQ(hook_calls.size(), 5u);
    EXPECT_EQ(hook_calls[0].kind, "malloc");
    EXPECT_EQ(hook_calls[0].size, 24u);
    EXPECT_EQ(hook_calls[0].file, nullptr);   // the plain entries have no source position
    EXPECT_EQ(hook_calls[1].kind, "realloc");
    EXPECT_EQ(hook_calls[1].size, 48u);
    EXPECT_EQ(hook_calls[2].kind, "malloc");
    EXPECT_EQ(hook_calls[2].size, 5u);        // length + 1
    EXPECT_EQ(hook_calls[3].kind, "free");
    EXPECT_EQ(hook_calls[4].kind, "free");

    // Debug entries hand the caller's position to the hooks.
    void *debug = qv_debug_alloc(8, "caller.cpp", 12);
    debug = qv_debug_realloc(debug, 16, "caller.cpp", 13);
    qv_debug_free(debug, "caller.cpp", 14);
    // Five plain calls plus three debug calls; the loop looks at entries 5 to 7 only.
    ASSERT_EQ(hook_calls.size(), 8u);
    for (size_t i = 5; i < 8; i++) {
        EXPECT_STREQ(hook_calls[i].file, "caller.cpp");
        EXPECT_EQ(hook_calls[i].line, static_cast<int>(7 + i));
    }

    // With a release hook, a null block goes to the hook without a check.
    qv_debug_free(nullptr, "caller.cpp", 15);
    // Without hooks the same call is an assertion, as DebugFreeOfNullIsAnAssertion shows.
    EXPECT_EQ(hook_calls.back().kind, "free");

    // The log is emptied after the hooks are removed, so an entry found later could only come from
    // a hook still in use.
    reset_extern_malloc();
    hook_calls.clear();
    char *platform = qv_strdup("platform");   // the platform's duplication again
    EXPECT_STREQ(platform, "platform");
    qv_free(platform);
    EXPECT_TRUE(hook_calls.empty());
}

TEST_F(Mem, FailureGoesToAHandlerThatReturnsAndGivesNull)
{
    install_hooks();
    set_pmemcatch(record_report);
    hooks_fail = true;

    EXPECT_EQ(qv_alloc(123), nullptr);
    EXPECT_EQ(qv_alloc0(77), nullptr);
    // Taken straight from malloc, so it leaves no log entry. The refused resize does not release
    // it, which is why it is freed by hand. The size 4000000000 is above the signed 32-bit
    // maximum, so a report printing it as a signed int would show a different number.
    void *kept = malloc(4);
    EXPECT_EQ(qv_realloc(kept, 4000000000ULL), nullptr);
    free(kept);
    EXPECT_EQ(qv_strdup("abc"), nullptr);
    EXPECT_EQ(qv_debug_alloc(9, "f.cpp", 1), nullptr);
    EXPECT_EQ(qv_debug_alloc0(10, "f.cpp", 1), nullptr);

    ASSERT_EQ(reports.size(), 6u);
    // One text per refused request, in call order. The fourth says 4 bytes because "abc" needs its
    // terminating NUL.
    const char *want[] = {"Unable to allocate 123 bytes",        "Unable to allocate 77 bytes",
                          "Unable to reallocate 4000000000 bytes", "Unable to allocate 4 bytes",
                          "Unable to allocate 9 bytes",          "Unable to allocate 10 bytes"};
    for (size_t i = 0; i < reports.size(); i++) {
        EXPECT_EQ(reports[i].code, QV_MEM_EXHAUSTED);
        EXPECT_EQ(reports[i].text, want[i]);
    }
    // Code 7 is neither of the two defined codes, so this shows the code reaching the handler
    // unchanged.
    EXPECT_EQ(internal_mem_exception(7, "direct"), 1);
    EXPECT_EQ(reports.back().code, 7u);
}

// Null is a legitimate answer for 0 bytes, so even hooks that refuse must not cause a report.
TEST_F(Mem, SizeZeroIsNeverReported)
{
    install_hooks();
    set_pmemcatch(record_report);
    hooks_fail = true;
    EXPECT_EQ(qv_alloc(0), nullptr);
    EXPECT_EQ(qv_alloc0(0), nullptr);
    EXPECT_EQ(qv_realloc(nullptr, 0), nullptr);
    EXPECT_EQ(qv_debug_alloc(0, "f.cpp", 1), nullptr);
    EXPECT_TRUE(reports.empty());

    reset_extern_malloc();
    // C lets malloc(0) give null or a unique pointer, so the result is not compared, only
    // released.
    qv_free(qv_alloc(0));   // whatever the platform gives for 0 bytes
    EXPECT_TRUE(reports.empty());
}

using MemDeathTest = Mem;

// EXPECT_EXIT runs its statement in a child process, so the abort ends the child and the suite
// goes on.
TEST_F(MemDeathTest, DefaultHandlerPrintsTheReportAndAborts)
{
    install_hooks();
    hooks_fail = true;
    EXPECT_EXIT(qv_alloc(123), ::testing::KilledBySignal(SIGABRT),
                "Caught mem exception, code 2:\nUnable to allocate 123 bytes\n");
    EXPECT_EXIT(qv_realloc(nullptr, 5), ::testing::KilledBySignal(SIGABRT),
                "Caught mem exception, code 2:\nUnable to reallocate 5 bytes\n");

    // unset_pmemcatch puts the default back.
    set_pmemcatch(record_report);
    // No request is made while record_report is set, so the abort below can come only from the
    // restored default.
    unset_pmemcatch();
    EXPECT_EXIT(qv_alloc0(8), ::testing::KilledBySignal(SIGABRT), "Unable to allocate 8 bytes");
}

TEST_F(MemDeathTest, DebugFreeOfNullIsAnAssertion)
{
    // The expected text is a regular expression, hence the escaped stars and brackets; [0-9]+
    // leaves the position inside mem.cpp open.
    EXPECT_EXIT(qv_debug_free(nullptr, "caller.cpp", 3), ::testing::KilledBySignal(SIGABRT),
                "\\*\\*\\*\\*\\*\\*\\*\\*\n.*mem\\.cpp:[0-9]+: qv_debug_free\\(\\): MEM ASSERTION FAILED\n"
                "Attempting to free a NULL pointer\nCaught mem exception, code 1:\nassertion failed\n");
}

TEST_F(Mem, DebugChecksReportAndCarryOnUnderAReturningHandler)
{
    set_pmemcatch(record_report);
    struct CheckCase {
        const char *entry;
        const char *text;
    };
    // Row i describes the call made by case i of the switch below, so the two must be kept in
    // step.
    const CheckCase checks[] = {
        {"qv_debug_free", "Attempting to free a NULL pointer"},
        {"qv_debug_alloc0", "No __FILE__ specified"},
        {"qv_debug_alloc0", "Invalid __LINE__ specified"},
        {"qv_debug_strdup", "Attempting to duplicate a NULL string"},
    };
    for (size_t i = 0; i < 4; i++) {
        SCOPED_TRACE(checks[i].text);
        reports.clear();
        ::testing::internal::CaptureStderr();
        void *result = nullptr;
        switch (i) {
        case 0: qv_debug_free(nullptr, "caller.cpp", 1); break;
        case 1: result = qv_debug_alloc0(4, nullptr, 1); break;
        case 2: result = qv_debug_alloc0(4, "caller.cpp", 0); break;
        case 3: result = qv_debug_strdup(nullptr, "caller.cpp", 1); break;
        }
        std::string printed = ::testing::internal::GetCapturedStderr();
        EXPECT_THAT(printed, ::testing::StartsWith("********\n"));
        EXPECT_THAT(printed, ::testing::HasSubstr(std::string(": ") + checks[i].entry + "(): MEM ASSERTION FAILED\n" +
                                                  checks[i].text + "\n"));
        // Exactly one report: the other argument checks of the same entry must stay silent.
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].code, QV_MEM_ASSERTION);
        EXPECT_EQ(reports[0].text, "assertion failed");
        if (i == 1 || i == 2) {
            // The allocation carries on as if the check had passed.
            ASSERT_NE(result, nullptr);
            EXPECT_EQ(memcmp(result, "\0\0\0\0", 4), 0);
        }
        if (i == 3) {
            EXPECT_EQ(result, nullptr);   // nothing to duplicate
        }
        // Cases 0 and 3 leave result null, which qv_free lets through.
        qv_free(result);
    }
}

TEST_F(Mem, DebugAllocFillsWithTheMarkerByte)
{
    auto *marked = static_cast<unsigned char *>(qv_debug_alloc(16, "caller.cpp", 1));
    ASSERT_NE(marked, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(marked, marked + 16), std::vector<unsigned char>(16, 0xFC));
    qv_debug_free(marked, "caller.cpp", 2);

    auto *zeroed = static_cast<unsigned char *>(qv_debug_alloc0(16, "caller.cpp", 3));
    ASSERT_NE(zeroed, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(zeroed, zeroed + 16), std::vector<unsigned char>(16, 0));
    qv_debug_free(zeroed, "caller.cpp", 4);

    auto *zero = static_cast<unsigned char *>(qv_alloc0(32));
    EXPECT_EQ(std::vector<unsigned char>(zero, zero + 32), std::vector<unsigned char>(32, 0));
    qv_free(zero);

    char *copy = qv_debug_strdup("debug", "caller.cpp", 5);
    EXPECT_STREQ(copy, "debug");
    // Three bytes become "xxx", then "de" lands at offset 1, giving "xde". The fourth byte is
    // never set, so only three are compared.
    char target[4];
    EXPECT_EQ(qv_debug_memset(target, 'x', 3), target);
    EXPECT_EQ(qv_debug_memcpy(target + 1, copy, 2), target + 1);
    EXPECT_EQ(std::string(target, 3), "xde");
    qv_debug_free(copy, "caller.cpp", 6);
}

TEST(MemAlign, RoundsUpToTheAlignment)
{
    struct AlignCase {
        uint32_t length, alignment, want;
    };
    // An aligned length stays as it is, 0 included, and 9 to 3 shows that the alignment need not
    // be a power of two. 4294967288 is the largest 32-bit multiple of 8 and must come back without
    // wrapping to 0.
    const AlignCase cases[] = {
        {10, 4, 12}, {12, 4, 12}, {0, 8, 0}, {1, 8, 8}, {7, 1, 7}, {9, 3, 9}, {4294967288u, 8, 4294967288u},
    };
    for (const AlignCase &c : cases) {
        EXPECT_EQ(qv_boundary_align(c.length, c.alignment), c.want) << c.length << " to " << c.alignment;
    }
}

}  // namespace
