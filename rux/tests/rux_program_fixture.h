// Shared by the tests that run the built programs: a child process with its standard output
// and error in temporary files, a free loopback port, one exchange with a server child once
// it listens, an authorisation server on loopback, and a small collection with access
// tokens built by the program under test.
#pragma once

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qvhttp/tests/http_test_support.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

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

// Runs the program to its end with input on its standard input; with out_path its standard
// output goes to that file and the run's out stays empty.
inline ProgramRun run_with_input(const std::string &program, const std::vector<std::string> &words,
                                 const std::string &input = "", const std::string &out_path = "")
{
    FILE *in = tmpfile();
    fwrite(input.data(), 1, input.size(), in);
    rewind(in);
    FILE *to_file = out_path.empty() ? nullptr : fopen(out_path.c_str(), "w+");
    Child child(words, program, in, to_file);
    ProgramRun run = child.wait();
    fclose(in);
    return run;
}

// The same for _rux_mox.
inline ProgramRun run_rux_mox(const std::vector<std::string> &words, const std::string &input = "",
                              const std::string &out_path = "")
{
    return run_with_input(QV_RUX_MOX_PROGRAM, words, input, out_path);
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

// ---------------------------------------------------------------- authorising results

inline std::string big_endian(uint32_t v)
{
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
}

inline uint32_t read_big_endian(const std::string &bytes, size_t at)
{
    const auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
    return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
}

// An authorisation server on loopback for one client, reading the request as it comes: 0,
// the user, the count, then each token. It allows the documents whose token is `allowed`,
// or answers 503, or says nothing and waits for the client to give up (bounded, as its
// wait for the client: the program under test starts and loads first).
struct TokenServer {
    enum class Reply { verdicts, unavailable, silent };
    std::string allowed;
    Reply reply;
    std::string head, body;
    int listener = -1;
    std::thread thread;

    explicit TokenServer(std::string token, Reply how = Reply::verdicts) : allowed(std::move(token)), reply(how)
    {
        skt_init();
        listener = skt_open(nullptr, 0);
        EXPECT_GE(listener, 0);
        thread = std::thread([this] {
            const int client = skt_accept_with_timeout(listener, 120 * http_test::kOneSecond);
            if (client < 0)
                return;
            answer(client);
            skt_close(client);
        });
    }
    ~TokenServer()
    {
        join();
        skt_close(listener);
    }
    void join()
    {
        if (thread.joinable())
            thread.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(skt_local_port(listener)) + "/"; }

    void answer(int socket)
    {
        head = http_test::read_head(socket);
        const size_t at = head.find("Content-Length: ");
        const size_t length = at == std::string::npos ? 0 : std::strtoul(head.c_str() + at + 16, nullptr, 10);
        body.resize(length);
        if (length > 0 && read_skt(socket, body.data(), static_cast<int32_t>(length)) != static_cast<int32_t>(length))
            return;
        if (reply == Reply::silent) {
            // Until the client closes: its own deadline is what ends the exchange.
            d_string *rest = init_d_string(16);
            skt_read_fully(rest, socket, 120 * http_test::kOneSecond);
            free_d_string(rest);
            return;
        }
        if (reply == Reply::unavailable) {
            http_test::send_all(socket, "HTTP/1.0 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        std::string verdicts;
        size_t p = 8 + (body.size() >= 8 ? read_big_endian(body, 4) : 0);
        const uint32_t n = p + 4 <= body.size() ? read_big_endian(body, p) : 0;
        p += 4;
        for (uint32_t i = 0; i < n && p + 4 <= body.size(); i++) {
            const uint32_t token_length = read_big_endian(body, p);
            verdicts += big_endian(body.compare(p + 4, token_length, allowed) == 0 ? 1 : 0);
            p += 4 + token_length;
        }
        http_test::send_all(socket, "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(verdicts.size()) +
                                        "\r\n\r\n" + verdicts);
    }
};

// Three XML documents indexed by the program under test with the standard tokenizers: a
// (authorisation type 1, token tok-a), b (type 2, tok-b) and c (no token: public).
class AuthorisedIndex : public ::testing::Test {
  protected:
    void build_with(const std::string &program)
    {
        tokenizers = dir.path() + "/words";
        ASSERT_EQ(run_program(QV_MAKE_TOKENIZERS_PROGRAM, {tokenizers}), 0);
        const std::vector<std::pair<std::string, std::string>> docs = {
            {"a.xml", "<doc><body>lighthouse keeper</body><at>1</at><au>tok-a</au></doc>"},
            {"b.xml", "<doc><body>lighthouse fog</body><at>2</at><au>tok-b</au></doc>"},
            {"c.xml", "<doc><body>lighthouse ships</body></doc>"},
        };
        std::string list;
        for (const auto &[name, text] : docs) {
            dir.write(name, text);
            list += dir.path() + "/" + name + "\n";
        }
        dir.write("xml.list", list);
        dir.write("xml.fields", "std:body:body\nauthtype:at\nauth:au\n");
        prefix = dir.path() + "/index/p";
        ProgramRun build = run_with_input(program, xml_build_words(prefix));
        ASSERT_EQ(build.status, 0) << build.err;
    }
    std::vector<std::string> xml_build_words(const std::string &to) const
    {
        return {"-build", "-prefix", to, "-list", dir.path() + "/xml.list", "-ext", "xml", "xml", "-tkzo",
                tokenizers + ".tkzo", "-fields", dir.path() + "/xml.fields", "-sent_tkzo", tokenizers + ".stkzo"};
    }
    // The documents a reply shows, by name.
    std::string shown(const ProgramRun &run) const { return shown(run.out); }
    std::string shown(const std::string &reply) const
    {
        std::string names;
        for (const char *name : {"a", "b", "c"})
            if (reply.find(dir.path() + "/" + name + ".xml") != std::string::npos)
                names += name;
        return names;
    }
    static std::string fsearch_as(const std::string &user, const std::string &query)
    {
        return "FSEARCH SESSION_KEY=\"" + user + "\" FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=0 BLNDISP=0 " +
               "TYPE=\"body\" QUERY=\"" + query + "\" ENDTYPE ENDRQ";
    }
    qv_test::ScratchDir dir;
    std::string tokenizers, prefix;
};

}  // namespace rux_test
