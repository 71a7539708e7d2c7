// Background processes: the thread spawns the program from its words and waits for it.
#include "qvthread/background_process.h"

#include <cerrno>
#include <chrono>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "qvmemd/mem.h"
#include "qvstd/child_process.h"
#include "qvstd/pup_exception.h"

extern char **environ;

namespace {

constexpr int32_t kNotStarted = -1;              // no program: empty command, no memory, no process
constexpr int32_t kCannotExecute = 127 << 8;     // the wait status a shell gives a missing program

// Runs the command's words as a program and gives its wait status.
int32_t run_command(const char *command)
{
    d_strings *words = split_command_line_qvpopen(command);
    if (words == nullptr)
        return kNotStarted;
    const uint32_t n = get_nb_strings_d_strings(words);
    int32_t status = kNotStarted;
    auto **argv = n == 0 ? nullptr : static_cast<char **>(qv_alloc((static_cast<uint64_t>(n) + 1) * sizeof(char *)));
    if (argv != nullptr) {
        for (uint32_t i = 0; i < n; i++)
            argv[i] = get_at_d_strings(nullptr, words, i);
        argv[n] = nullptr;
        pid_t pid;
        if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ) == 0) {
            int wait_status;
            pid_t waited;
            do
                waited = waitpid(pid, &wait_status, 0);
            while (waited < 0 && errno == EINTR);
            status = waited == pid ? wait_status : kNotStarted;
        } else {
            status = kCannotExecute;
        }
    }
    qv_free(argv);
    rm_d_strings(words, 0);
    return status;
}

void *run_background_process(void *arg)
{
    auto *process = static_cast<background_process *>(arg);
    const int32_t status = run_command(process->command);
    lock_qvnlock(process->nlock);
    process->status = status;
    process->done = 1;
    notify_all_qvnlock(process->nlock);
    unlock_qvnlock(process->nlock);
    return nullptr;
}

void free_background_process(background_process *process)
{
    if (process->nlock != nullptr)
        free_qvnlock(process->nlock);
    qv_free(process->command);
    qv_free(process);
}

}  // namespace

background_process *launch_background_process(const char *command)
{
    if (QV_FAILED(command != nullptr))
        return nullptr;
    auto *process = static_cast<background_process *>(qv_alloc0(sizeof(background_process)));
    if (process == nullptr)
        return nullptr;
    process->status = kNotStarted;
    process->nlock = init_qvnlock();
    process->command = qv_strdup(command);
    if (process->nlock == nullptr || process->command == nullptr) {
        free_background_process(process);
        return nullptr;
    }
    process->thread = create_joinable_qvthread(run_background_process, process);
    if (process->thread == nullptr) {
        free_background_process(process);
        return nullptr;
    }
    return process;
}

int wait_for_background_process(background_process *process, uint32_t ms, int32_t *status)
{
    if (QV_FAILED(process != nullptr))
        return -1;
    lock_qvnlock(process->nlock);
    if (ms == BACKGROUND_PROCESS_NO_LIMIT) {
        // Condition waits may end without a notify: wait until the command is really done.
        while (process->done == 0)
            wait_qvnlock(process->nlock);
    } else {
        using clock = std::chrono::steady_clock;
        const clock::time_point deadline = clock::now() + std::chrono::milliseconds(ms);
        while (process->done == 0) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now()).count();
            if (left <= 0)
                break;
            wait_with_timeout_qvnlock(process->nlock, static_cast<uint32_t>(left));
        }
    }
    const bool done = process->done != 0;
    const int32_t result = process->status;
    unlock_qvnlock(process->nlock);
    if (!done)
        return -1;
    if (status != nullptr)
        *status = result;
    join_qvthread(process->thread);
    free_qvthread(process->thread);
    free_background_process(process);
    return 0;
}
