// The service programs on loopback for the tests: started with their stdout on a pipe whose
// first line says where they listen, asked over a fresh connection, stopped within a deadline.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "qvskt/skt.h"
#include "qvstd/d_string.h"

namespace service_test {

// The child's raw wait status once it ends within ticks of 10 ms; past them it is killed
// and -1 is given.
inline int reap_within(pid_t pid, int ticks = 500)
{
    int status = 0;
    for (int i = 0; i < ticks; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return status;
        pollfd none{-1, 0, 0};
        poll(&none, 0, 10);   // the deadline's tick, not a sleep in place of a condition
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

// In a forked child: runs args[0] with args as its argument list; 127 when it cannot.
[[noreturn]] inline void exec_args(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

class ServiceProgram {
  public:
    // args: the program's path, then its arguments. The port follows marker at the start of
    // the first line ("PORT=", "update_port="); stderr goes to errors.
    ServiceProgram(const std::vector<std::string> &args, const std::string &marker,
                   const std::string &errors = "/dev/null")
    {
        int fds[2];
        if (args.empty() || pipe(fds) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
            const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err >= 0)
                dup2(err, 2);
            exec_args(args);
        }
        close(fds[1]);
        out_ = fds[0];   // kept open: a later line on stdout must not end the program
        std::string line;
        char ch;
        pollfd p{out_, POLLIN, 0};
        while (line.find('\n') == std::string::npos && poll(&p, 1, 20000) == 1 && read(out_, &ch, 1) == 1)
            line += ch;
        if (line.rfind(marker, 0) == 0)
            port_ = atoi(line.c_str() + marker.size());
    }
    ServiceProgram(const ServiceProgram &) = delete;
    ServiceProgram &operator=(const ServiceProgram &) = delete;
    ~ServiceProgram() { stop(); }

    int port() const { return port_; }
    // SIGTERM, then the raw wait status; -1 when it did not end in time (it is killed).
    int stop()
    {
        int status = -1;
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            status = reap_within(pid_);
            pid_ = -1;
        }
        if (out_ >= 0)
            close(out_);
        out_ = -1;
        return status;
    }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    int port_ = -1;
};

// One exchange on a fresh connection: the text sent (then the write half shut when asked),
// the reply up to the server's close; nothing when no connection came.
inline std::string ask(int port, const std::string &text, bool half_close = false)
{
    const int s = skt_open_with_timeout("127.0.0.1", port, 5000000);
    EXPECT_GE(s, 0);
    if (s < 0)
        return "";
    EXPECT_EQ(skt_write_n_with_timeout(s, text.data(), static_cast<int32_t>(text.size()), 5000000), 1);
    if (half_close)
        skt_shutdown(s, SKT_SHUT_WR);
    d_string *reply = init_d_string(100);
    skt_read_fully(reply, s, 10000000);
    std::string r = get_buff_d_string(reply);
    free_d_string(reply);
    skt_close(s);
    return r;
}

}  // namespace service_test
