// Threads seen from one thread: sleeps, and creation that fails for want of memory or
// because the platform refuses to start a thread.
#include "qvthread/qvthread.h"

#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <string>

#include "qvstd/pup_exception.h"
#include "qvtest/qv_test_support.h"

namespace {

void *return_arg(void *arg)
{
    return arg;
}

int64_t elapsed_ms(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// Lower bounds only: a sleep may overrun on a loaded machine, never fall short.
TEST(QvThread, SleepsLastAtLeastTheirTime)
{
    auto start = std::chrono::steady_clock::now();
    sleep_qvthread(0);
    sleep_qvthread(30);
    EXPECT_GE(elapsed_ms(start), 30);

    start = std::chrono::steady_clock::now();
    yield_qvthread();
    EXPECT_GE(elapsed_ms(start), 100);
}

TEST(QvThread, CreationGivesNullWhenTheRecordCannotBeAllocated)
{
    qv_test::run_fault_loop([] { return create_joinable_qvthread(return_arg, nullptr); },
                                [](qvthread *t) {
                                    EXPECT_EQ(join_qvthread(t), 0);
                                    free_qvthread(t);
                                });
}

namespace {

#if defined(__x86_64__)
constexpr uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#else
constexpr uint32_t kAuditArch = 0;
#endif

// Makes the kernel refuse every new thread of this process with EAGAIN, as it does when
// threads run out: clone with CLONE_THREAD fails, clone3 is "absent" so that the C
// library falls back to clone. Processes and everything else pass.
bool refuse_new_threads()
{
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone3, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),   // low word of the flags
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, CLONE_THREAD, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EAGAIN),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

// Runs in the death test's child; the exit status says which check failed.
int create_in_a_process_without_threads()
{
    if (!refuse_new_threads())
        return 2;
    qv_test::ErrorRecorder errors;
    std::vector<qv_test::RaisedError> &raised = errors.raised();
    if (create_qvthread(return_arg, nullptr) != nullptr)
        return 3;
    if (raised.empty() || raised.back().code != QV_ERR_ERROR || raised.back().text != "Unable to create thread (error 11)")
        return 4;
    raised.clear();
    if (create_joinable_qvthread(return_arg, nullptr) != nullptr)
        return 5;
    if (raised.empty() || raised.back().code != QV_ERR_ERROR)
        return 6;
    return 0;
}

}  // namespace

TEST(QvThreadDeathTest, CreationRefusedByThePlatformRaisesAndGivesNull)
{
    if (kAuditArch == 0)
        GTEST_SKIP() << "no thread-refusing filter for this architecture";
    static_assert(EAGAIN == 11);
    EXPECT_EXIT(_exit(create_in_a_process_without_threads()), testing::ExitedWithCode(0), "");
}
