// A scripted categories and concepts server on loopback, for the client's tests. Each
// accepted connection takes the next session of the script:
//   greeting         written as soon as the connection is accepted ("" writes nothing)
//   steps            each reads one command line (recorded without its line end) and, when
//                    it is the expected one, writes the step's reply; a line "DOCUMENT$ n"
//                    also takes the n bytes after it (recorded as a document). A line other
//                    than the expected one is recorded and ends the script of the session.
//   after the steps  close: the server shuts its sending side (the client reads everything
//                    written, then the end), records any further lines the client sends,
//                    and closes when the client does; hold: nothing more is written and the
//                    connection stays open until the server stops (a silent server).
// Connections past the script are closed at once. Every wait of the server thread ends at a
// deadline or when the server stops, so a faulty client fails a test, never hangs it.
// Helpers build the replies of the greeting and of the project lists.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "qvskt/skt.h"
#include "qvtest/qv_loopback_server.h"

namespace fake_dorlin_server {

struct step {
    std::string expect;   // the command line the client should send, without "\n"
    std::string reply;    // written after it, as it is
};

enum class session_end { close, hold };

struct session {
    std::string greeting;
    std::vector<step> steps;
    session_end end = session_end::close;
};

// ---------------------------------------------------------------- reply texts
// The greeting line, the version line and the "OK" that ends the greeting.
inline std::string greeting(int major, int minor)
{
    return "CORVANE categories/concepts server\nProtocol version " + std::to_string(major) + "." +
           std::to_string(minor) + "\nOK\n";
}
// One project list reply of the kind ("MCAT", "CONCEPTS", "KOWA"): the count, numbered
// names, the current project when there is one, then "OK" and the extra lines given.
inline std::string project_list(const std::string &kind, const std::vector<std::string> &names,
                                const std::string &trailer = "")
{
    std::string text = "NB_" + kind + "_PROJECTS: " + std::to_string(names.size()) + "\n";
    for (size_t i = 0; i < names.size(); i++)
        text += std::to_string(i + 1) + ". " + names[i] + "\n";
    if (!names.empty())
        text += "CURRENT_" + kind + "_PROJECT: " + names[0] + "\n";
    return text + "OK\n" + trailer;
}
// The steps of a whole connection of a server of that version: the project-list commands
// with their replies (the rule-language list from 3.7 on), each "OK" the client waits for
// included.
inline std::vector<step> list_steps(int major, int minor, const std::vector<std::string> &mcat,
                                    const std::vector<std::string> &concepts, const std::vector<std::string> &kowa)
{
    const bool with_kowa = major > 3 || (major == 3 && minor >= 7);
    std::vector<step> steps = {{"LIST_MCAT_PROJECTS", project_list("MCAT", mcat)},
                               {"LIST_CONCEPTS_PROJECTS", project_list("CONCEPTS", concepts, "OK\n")}};
    if (with_kowa)
        steps.push_back({"LIST_KOWA_PROJECTS", project_list("KOWA", kowa, "OK\n")});
    return steps;
}
// A whole first connection: greeting and lists, then the given steps.
inline session connection(int major, int minor, const std::vector<std::string> &mcat,
                          const std::vector<std::string> &concepts, const std::vector<std::string> &kowa,
                          std::vector<step> more = {}, session_end end = session_end::close)
{
    session s{greeting(major, minor), list_steps(major, minor, mcat, concepts, kowa), end};
    for (step &one : more)
        s.steps.push_back(std::move(one));
    return s;
}

inline int closed_port() { return qv_test::closed_loopback_port(); }

class server {
  public:
    explicit server(std::vector<session> script) : script_(std::move(script))
    {
        loop_.start([this](int socket, size_t next) {
            {
                std::lock_guard<std::mutex> hold(lock_);
                commands_.emplace_back();
            }
            if (next < script_.size())
                serve(socket, next, script_[next]);
            else
                skt_close(socket);
        });
    }
    ~server() { loop_.stop(); }
    server(const server &) = delete;
    server &operator=(const server &) = delete;

    int port() const { return loop_.port(); }
    // Ends the server thread (at once: every wait also watches the stop pipe). What it
    // recorded stays readable; call it before looking at lines a client may still be
    // sending when its operation returns.
    void stop() { loop_.stop(); }
    // Connections accepted so far.
    int connections()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return static_cast<int>(commands_.size());
    }
    // The command lines read on connection i (0 first), in order; empty past the count.
    std::vector<std::string> commands(size_t i)
    {
        std::lock_guard<std::mutex> hold(lock_);
        return i < commands_.size() ? commands_[i] : std::vector<std::string>{};
    }
    // Every command line read, over all connections in order.
    std::vector<std::string> all_commands()
    {
        std::lock_guard<std::mutex> hold(lock_);
        std::vector<std::string> all;
        for (const auto &one : commands_)
            all.insert(all.end(), one.begin(), one.end());
        return all;
    }
    // The bytes of every document received, in order.
    std::vector<std::string> documents()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return documents_;
    }

  private:
    bool read_byte(int socket, char *c) { return loop_.wait_readable(socket) && read(socket, c, 1) == 1; }
    // One command line (up to its line feed, a CR before it dropped) recorded for
    // connection; false at the end, on a deadline or a stop.
    bool read_command(int socket, size_t connection, std::string *line)
    {
        line->clear();
        for (char c; read_byte(socket, &c) && c != '\n';)
            *line += c;
        // A line cut off by the end is recorded too: it shows what the client sent.
        if (!line->empty() && line->back() == '\r')
            line->pop_back();
        std::lock_guard<std::mutex> hold(lock_);
        if (!line->empty())
            commands_[connection].push_back(*line);
        return !line->empty();
    }
    bool read_document(int socket, size_t length)
    {
        std::string bytes;
        for (char c; bytes.size() < length && read_byte(socket, &c);)
            bytes += c;
        std::lock_guard<std::mutex> hold(lock_);
        documents_.push_back(bytes);
        return bytes.size() == length;
    }
    // The whole text, each wait for room bounded like the reads: a client that stops
    // reading a long reply ends the session instead of holding the server thread (and the
    // test waiting in stop) for ever.
    bool send_all(int socket, const std::string &text)
    {
        for (size_t done = 0; done < text.size();) {
            const ssize_t n = send(socket, text.data() + done, text.size() - done, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0) {
                done += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return false;
            if (!loop_.wait_ready(socket, POLLOUT))
                return false;
        }
        return true;
    }
    void serve(int socket, size_t connection, const session &script)
    {
        bool in_step = send_all(socket, script.greeting);
        std::string line;
        for (const step &one : script.steps) {
            if (!in_step)
                break;
            if (!read_command(socket, connection, &line)) {
                in_step = false;
                break;
            }
            static constexpr char document[] = "DOCUMENT$ ";
            if (line.compare(0, sizeof document - 1, document) == 0 &&
                !read_document(socket, std::strtoul(line.c_str() + sizeof document - 1, nullptr, 10))) {
                in_step = false;
                break;
            }
            if (line != one.expect) {
                in_step = false;
                break;
            }
            if (!send_all(socket, one.reply))
                in_step = false;
        }
        if (script.end == session_end::hold && in_step) {
            loop_.hold(socket);
            return;
        }
        {
            // Sending side shut first: the client reads all that was written, then the end;
            // its later lines are still taken, so closing never resets the connection under
            // a reply it has not read.
            shutdown(socket, SHUT_WR);
            while (read_command(socket, connection, &line)) {
            }
            skt_close(socket);
        }
    }
    std::vector<session> script_;
    std::mutex lock_;
    std::vector<std::vector<std::string>> commands_;   // per connection
    std::vector<std::string> documents_;
    qv_test::loopback_listener loop_;   // last, so gone first: its thread ends before the rest
};

}  // namespace fake_dorlin_server
