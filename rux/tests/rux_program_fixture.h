// Shared by the tests that run the built programs: a child process with its standard output
// and error in temporary files, a free loopback port, and one exchange with a server child
// once it listens.
#pragma once

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "qvskt/skt.h"
#include "qvstd/d_string.h"

namespace rux_test {

struct ProgramRun {
    int status;   // exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// The whole stream from its start; the stream is closed.
inline std::string read_all(FILE *file)
{
    std::string text;
    rewind(file);
    char chunk[4096];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, file)) > 0;)
        text.append(chunk, n);
    fclose(file);
    return text;
}

// A program started with its standard output and error in temporary files; input, when
// given, is its standard input, out_file (taken over, closed unread: it may be a device)
// its standard output. A child still running at the end is killed.
struct Child {
    pid_t pid = -1;
    FILE *out = nullptr;
    FILE *err = tmpfile();
    bool out_is_ours = true;   // a temporary file whose text wait() gives back

    explicit Child(const std::vector<std::string> &words, const std::string &program = QV_RUX_MOX_PROGRAM,
                   FILE *input = nullptr, FILE *out_file = nullptr)
        : out(out_file != nullptr ? out_file : tmpfile()), out_is_ours(out_file == nullptr)
    {
        fflush(nullptr);
        pid = fork();
        if (pid == 0) {
            if (input != nullptr)
                dup2(fileno(input), STDIN_FILENO);
            dup2(fileno(out), STDOUT_FILENO);
            dup2(fileno(err), STDERR_FILENO);
            std::vector<char *> argv{const_cast<char *>(program.c_str())};
            for (const std::string &w : words)
                argv.push_back(const_cast<char *>(w.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
    }
    ~Child()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (out != nullptr)
            fclose(out);
        if (err != nullptr)
            fclose(err);
    }
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    ProgramRun wait()
    {
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        std::string text;
        if (out_is_ours)
            text = read_all(out);
        else
            fclose(out);
        ProgramRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, text, read_all(err)};
        out = err = nullptr;
        return run;
    }
};

// Runs _rux_mox to its end with input on its standard input; with out_path its standard
// output goes to that file and the run's out stays empty.
inline ProgramRun run_rux_mox(const std::vector<std::string> &words, const std::string &input = "",
                              const std::string &out_path = "")
{
    FILE *in = tmpfile();
    fwrite(input.data(), 1, input.size(), in);
    rewind(in);
    FILE *to_file = out_path.empty() ? nullptr : fopen(out_path.c_str(), "w+");
    Child child(words, QV_RUX_MOX_PROGRAM, in, to_file);
    ProgramRun run = child.wait();
    fclose(in);
    return run;
}

// The exit status of program run with words (-1 when it did not exit normally).
inline int run_program(const std::string &program, const std::vector<std::string> &words)
{
    Child child(words, program);
    return child.wait().status;
}

// A port the kernel has just handed out and taken back; free unless another program grabs
// it in the meantime.
inline int free_loopback_port()
{
    skt_init();
    const int s = skt_listen("127.0.0.1", 0);
    const int port = skt_local_port(s);
    skt_close(s);
    return port;
}

// Writes bytes on a new connection and gives the reply up to the server's close.
// Connections are refused until the server listens: tried again until it does (bounded, a
// loaded machine may take long to start one) or the child has ended ("(server ended)").
inline std::string exchange_when_listening(int port, pid_t server, const std::string &bytes)
{
    skt_init();
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < give_up) {
        const int s = skt_open("127.0.0.1", port);
        if (s < 0) {
            // Looked at without reaping it, so that its owner still gets its status.
            siginfo_t info{};
            if (waitid(P_PID, static_cast<id_t>(server), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0)
                return "(server ended)";
            sched_yield();
            continue;
        }
        write_n_skt_size_t(s, bytes.data(), bytes.size());
        d_string *reply = init_d_string(16);
        skt_read_fully(reply, s, 60000000);
        const std::string text(get_buff_d_string(reply), last_c_d_string(reply));
        free_d_string(reply);
        skt_close(s);
        return text;
    }
    return "(never listened)";
}

// One request line on a new connection; the reply up to the server's close.
inline std::string ask(int port, pid_t server, const std::string &request)
{
    return exchange_when_listening(port, server, request + "\n");
}

}  // namespace rux_test
