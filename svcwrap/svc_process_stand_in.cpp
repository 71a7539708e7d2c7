// svc_process on Linux: a handle is the process id. Programs started through qvpopen are
// detached (double fork); the wrapper makes itself their subreaper, so they come back to it
// as children whose exit status it can read. Waits go through a pidfd, which never reaps, so
// the monitor and the stop sequence can both wait on one program; its handle's release reaps.
#include <cerrno>
#include <csignal>
#include <mutex>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "svc_process.h"

namespace {

int open_pidfd(pid_t pid)
{
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

uint32_t begin_start_stand_in()
{
    static std::once_flag subreaper;
    std::call_once(subreaper, [] { prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0); });
    return 0;
}

void end_start_stand_in(uint32_t) {}

// A pidfd turns readable once its process has ended.
int wait_pidfd(int fd, int32_t milliseconds)
{
    pollfd entry = {fd, POLLIN, 0};
    for (;;) {
        int n = poll(&entry, 1, milliseconds < 0 ? -1 : milliseconds);
        if (n >= 0)
            return n > 0;
        if (errno != EINTR)
            return 0;
    }
}

int wait_stand_in(intptr_t process, int32_t milliseconds)
{
    int fd = open_pidfd(static_cast<pid_t>(process));
    if (fd < 0)
        return errno == ESRCH;   // already gone and reaped
    int ended = wait_pidfd(fd, milliseconds);
    close(fd);
    return ended;
}

int get_exit_code_stand_in(intptr_t process, int32_t *code)
{
    siginfo_t info = {};
    if (waitid(P_PID, static_cast<id_t>(process), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0)
        return 0;
    // Killed by a signal reads like TerminateProcess(process, 0).
    *code = info.si_code == CLD_EXITED ? info.si_status : 0;
    return 1;
}

uint32_t get_id_stand_in(intptr_t process)
{
    return static_cast<uint32_t>(process);
}

void close_stand_in(intptr_t process)
{
    int status = 0;
    waitpid(static_cast<pid_t>(process), &status, WNOHANG);
}

intptr_t open_by_id_stand_in(uint32_t id)
{
    int fd = id == 0 ? -1 : open_pidfd(static_cast<pid_t>(id));
    return fd < 0 ? SVC_NO_PROCESS : fd;
}

void ask_to_close_stand_in(uint32_t id)
{
    kill(static_cast<pid_t>(id), SIGTERM);
}

void send_break_stand_in(uint32_t id)
{
    kill(static_cast<pid_t>(id), SIGINT);
}

int wait_opened_stand_in(intptr_t opened, int32_t milliseconds)
{
    return wait_pidfd(static_cast<int>(opened), milliseconds);
}

int terminate_stand_in(intptr_t opened)
{
    return syscall(SYS_pidfd_send_signal, static_cast<int>(opened), SIGKILL, nullptr, 0) == 0;
}

void close_opened_stand_in(intptr_t opened)
{
    close(static_cast<int>(opened));
}

const svc_process_slots stand_in_slots = {
    .begin_start = begin_start_stand_in,
    .end_start = end_start_stand_in,
    .wait = wait_stand_in,
    .get_exit_code = get_exit_code_stand_in,
    .get_id = get_id_stand_in,
    .close = close_stand_in,
    .open_by_id = open_by_id_stand_in,
    .ask_to_close = ask_to_close_stand_in,
    .send_break = send_break_stand_in,
    .wait_opened = wait_opened_stand_in,
    .terminate = terminate_stand_in,
    .close_opened = close_opened_stand_in,
};

}   // namespace

const svc_process_slots *svc_process_platform()
{
    return &stand_in_slots;
}
