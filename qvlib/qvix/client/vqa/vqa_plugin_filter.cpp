// The command-line plug-in filter and the loop a plug-in program runs.
#include "qvix/client/vqa/vqa_plugin_filter.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "qvmemd/mem.h"
#include "qvstd/bounded_read.h"
#include "qvstd/child_process.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"

extern char **environ;

namespace {

struct plugin_data {
    FILE *to;            // the plug-in's standard input; null once the plug-in is stopped
    FILE *from;          // its standard output
    int pid;
    d_strings *arguments;
    uint32_t timeout;    // microseconds for one whole exchange
};

enum class pipe_end { done, late, failed };

int64_t deadline_after(uint32_t microseconds)
{
    return monotonic_ms() + (static_cast<int64_t>(microseconds) + 999) / 1000;
}

// Waits for fd to become ready for events until the deadline.
pipe_end wait_ready(int fd, short events, int64_t deadline)
{
    for (;;) {
        const int64_t left = deadline - monotonic_ms();
        if (left < 0)
            return pipe_end::late;
        pollfd one{fd, events, 0};
        const int n = poll(&one, 1, static_cast<int>(std::min<int64_t>(left, INT32_MAX)));
        if (n > 0)
            return pipe_end::done;   // ready, or hung up: the read or write tells which
        if (n == 0)
            return pipe_end::late;
        if (errno != EINTR)
            return pipe_end::failed;
    }
}

// Both ends are ours alone and non-blocking, so no read or write can outlast the deadline.
pipe_end send_by(int fd, const void *bytes, size_t n, int64_t deadline)
{
    const char *at = static_cast<const char *>(bytes);
    while (n > 0) {
        const ssize_t written = write(fd, at, n);
        if (written > 0) {
            at += written;
            n -= static_cast<size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return pipe_end::failed;
        const pipe_end ready = wait_ready(fd, POLLOUT, deadline);
        if (ready != pipe_end::done)
            return ready;
    }
    return pipe_end::done;
}

pipe_end receive_by(int fd, void *bytes, size_t n, int64_t deadline)
{
    char *at = static_cast<char *>(bytes);
    while (n > 0) {
        const ssize_t got = read(fd, at, n);
        if (got > 0) {
            at += got;
            n -= static_cast<size_t>(got);
            continue;
        }
        if (got == 0)
            return pipe_end::failed;   // the plug-in closed its output
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return pipe_end::failed;
        const pipe_end ready = wait_ready(fd, POLLIN, deadline);
        if (ready != pipe_end::done)
            return ready;
    }
    return pipe_end::done;
}

pipe_end send_int_by(int fd, int32_t value, int64_t deadline) { return send_by(fd, &value, sizeof value, deadline); }

bool make_non_blocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// The plug-in's streams on the plug-in side carry int32 in the machine's byte order.
int put_int(FILE *file, int32_t value) { return fwrite(&value, sizeof value, 1, file) == 1 ? 1 : 0; }

int get_int(FILE *file, int32_t *value) { return fread(value, sizeof *value, 1, file) == 1 ? 1 : 0; }

// Closes both pipes; a plug-in that fell silent is killed as well. It is no child of ours
// (qvpopen detaches it), so nothing is left to reap. Later questions are rejected at once.
void stop_plugin(plugin_data *data, bool kill_it)
{
    if (kill_it && data->pid > 0)
        kill(static_cast<pid_t>(data->pid), SIGKILL);
    if (data->to != nullptr)
        fclose(data->to);
    if (data->from != nullptr)
        fclose(data->from);
    data->to = nullptr;
    data->from = nullptr;
}

void free_plugin(vqa_filter *filter)
{
    auto *data = static_cast<plugin_data *>(filter->data);
    if (data == nullptr)
        return;
    pipe_end goodbye = pipe_end::done;
    if (data->to != nullptr) {
        qv_pipe_signal_hold held;
        // Four bytes go into a pipe whole or not at all; a plug-in whose input is full is
        // not listening, and freeing does not wait for it. One that closed its input has
        // ended: its process id may already be another's, so no signal goes there.
        goodbye = send_int_by(fileno(data->to), 0, monotonic_ms());
    }
    stop_plugin(data, goodbye == pipe_end::late);
    qvpopen_close_pid(data->pid);
    rm_d_strings(data->arguments, 0);
    qv_free(data);
    filter->data = nullptr;
}

int plugin_accepts(const vqa_filter *filter, const char *text, int32_t length, void *)
{
    auto *data = static_cast<plugin_data *>(filter->data);
    if (data->to == nullptr)
        return 0;
    // One deadline for the whole exchange: question out, answer back.
    const int64_t deadline = deadline_after(data->timeout);
    pipe_end sent = pipe_end::done;
    {
        qv_pipe_signal_hold held;
        const int to = fileno(data->to);
        const int32_t head[2] = {1, length};
        sent = send_by(to, head, sizeof head, deadline);
        if (sent == pipe_end::done)
            sent = send_by(to, text, static_cast<size_t>(length), deadline);
    }
    int32_t answer = 0;
    const pipe_end got =
        sent == pipe_end::done ? receive_by(fileno(data->from), &answer, sizeof answer, deadline) : sent;
    if (got == pipe_end::done)
        return answer == 1 ? 1 : 0;
    if (got == pipe_end::late)
        QV_RAISE(QV_ERR_WARNING, "Plug-in did not answer in time and was stopped: %s",
                 get_at_d_strings(nullptr, data->arguments, 0));
    // A plug-in late or gone is out of step with the protocol: it is not asked again.
    stop_plugin(data, got == pipe_end::late);
    return 0;
}

int write_plugin(const vqa_filter *filter, FILE *file)
{
    return write_d_strings(file, static_cast<const plugin_data *>(filter->data)->arguments);
}

// The caller's environment as a vector; the program is then started from argv[0] exactly
// as written, never looked up along PATH.
d_strings *environment_copy()
{
    d_strings *environment = init_d_strings(64);
    if (environment == nullptr)
        return nullptr;
    for (char **entry = environ; entry != nullptr && *entry != nullptr; entry++)
        if (d_strings_add_str(environment, *entry) == 0) {
            rm_d_strings(environment, 0);
            return nullptr;
        }
    // An empty vector would count as none and bring the PATH search back.
    if (get_nb_strings_d_strings(environment) == 0 && d_strings_add_str(environment, "QV_PLUGIN=1") == 0) {
        rm_d_strings(environment, 0);
        return nullptr;
    }
    return environment;
}

d_strings *copy_arguments(const d_strings *arguments)
{
    d_strings *copy = init_d_strings(get_nb_strings_d_strings(arguments) + 1);
    if (copy == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < get_nb_strings_d_strings(arguments); i++)
        if (d_strings_add_str(copy, get_at_d_strings(nullptr, arguments, i)) == 0) {
            rm_d_strings(copy, 0);
            return nullptr;
        }
    return copy;
}

}  // namespace

vqa_filter *init_dss_with_timeout_cmdline_plugin_vqa_filter(const d_strings *arguments, uint32_t microseconds)
{
    if (QV_FAILED(arguments != NULL) || QV_FAILED(get_nb_strings_d_strings(arguments) > 0))
        return nullptr;
    const char *program = get_at_d_strings(nullptr, arguments, 0);
    if (program[0] != '/') {
        QV_RAISE(QV_ERR_WARNING, "Plug-in program path is not absolute: %s", program);
        return nullptr;
    }
    auto *data = static_cast<plugin_data *>(qv_alloc0(sizeof(plugin_data)));
    vqa_filter *filter = _init_vqa_filter(T_CMDLINE_PLUGIN_VQA_FILTER, 1);
    d_strings *environment = environment_copy();
    if (data == nullptr || filter == nullptr || environment == nullptr ||
        (data->arguments = copy_arguments(arguments)) == nullptr) {
        rm_d_strings(environment, 0);
        qv_free(data);
        qv_free(filter);
        return nullptr;
    }
    data->pid = qvpopen_dss_with_environment_and_pwd(&data->to, &data->from, nullptr, data->arguments,
                                                     environment, nullptr);
    rm_d_strings(environment, 0);
    filter->data = data;
    filter->free = free_plugin;
    filter->should_accept = plugin_accepts;
    filter->write = write_plugin;
    if (data->pid == 0) {
        free_vqa_filter(filter);
        return nullptr;
    }
    data->timeout = microseconds;
    setvbuf(data->to, nullptr, _IONBF, 0);
    setvbuf(data->from, nullptr, _IONBF, 0);
    if (!make_non_blocking(fileno(data->to)) || !make_non_blocking(fileno(data->from))) {
        stop_plugin(data, true);   // it runs and was never spoken to
        free_vqa_filter(filter);
        return nullptr;
    }
    int32_t protocol = 0;
    const pipe_end got = receive_by(fileno(data->from), &protocol, sizeof protocol, deadline_after(microseconds));
    if (got != pipe_end::done) {
        QV_RAISE(QV_ERR_WARNING, "Plug-in sent no protocol version: %s", program);
        stop_plugin(data, got == pipe_end::late);
        free_vqa_filter(filter);
        return nullptr;
    }
    return filter;
}

vqa_filter *init_dss_cmdline_plugin_vqa_filter(const d_strings *arguments)
{
    return init_dss_with_timeout_cmdline_plugin_vqa_filter(arguments, VQA_PLUGIN_DEFAULT_TIMEOUT);
}

void set_timeout_cmdline_plugin_vqa_filter(vqa_filter *me, uint32_t microseconds)
{
    if (QV_FAILED(me != NULL) || QV_FAILED(me->type == T_CMDLINE_PLUGIN_VQA_FILTER))
        return;
    static_cast<plugin_data *>(me->data)->timeout = microseconds;
}

uint32_t get_timeout_cmdline_plugin_vqa_filter(const vqa_filter *me)
{
    if (QV_FAILED(me != NULL) || QV_FAILED(me->type == T_CMDLINE_PLUGIN_VQA_FILTER))
        return 0;
    return static_cast<const plugin_data *>(me->data)->timeout;
}

vqa_filter *init_cmdline_plugin_vqa_filter(const char *const *arguments)
{
    if (QV_FAILED(arguments != NULL))
        return nullptr;
    d_strings *vector = init_d_strings(8);
    if (vector == nullptr)
        return nullptr;
    for (const char *const *argument = arguments; *argument != nullptr; argument++)
        if (d_strings_add_str(vector, *argument) == 0) {
            rm_d_strings(vector, 0);
            return nullptr;
        }
    vqa_filter *filter = init_dss_cmdline_plugin_vqa_filter(vector);
    rm_d_strings(vector, 0);
    return filter;
}

vqa_filter *_read_cmdline_plugin_vqa_filter(FILE *file, uint32_t)
{
    d_strings *arguments = fread_d_strings(file);
    if (arguments == nullptr)
        return nullptr;
    vqa_filter *filter = init_dss_cmdline_plugin_vqa_filter(arguments);
    rm_d_strings(arguments, 0);
    return filter;
}

int run_cmdline_plugin_vqa_filter(const vqa_filter *filter, FILE *in, FILE *out)
{
    if (QV_FAILED(filter != NULL) || QV_FAILED(in != NULL) || QV_FAILED(out != NULL))
        return 0;
    void *engine = create_engine_vqa_filter(filter);
    d_string *text = init_d_string(100);
    int ok = text != nullptr && put_int(out, VQA_PLUGIN_PROTOCOL_VERSION) != 0 && fflush(out) == 0;
    while (ok) {
        int32_t command = 0;
        if (get_int(in, &command) == 0 || command == 0)
            break;
        if (command != 1)
            continue;
        int32_t length = 0;
        if (get_int(in, &length) == 0 || length < 0 || renew_d_string(text, static_cast<uint64_t>(length) + 1) == 0) {
            ok = 0;
            break;
        }
        if (length > 0 && fread(text->buff, 1, static_cast<size_t>(length), in) != static_cast<size_t>(length)) {
            ok = 0;
            break;
        }
        text->buff[length] = '\0';
        text->length = static_cast<uint64_t>(length);
        const int32_t answer = should_accept_vqa_filter(filter, text->buff, length, engine);
        ok = put_int(out, answer) != 0 && fflush(out) == 0;
    }
    free_d_string(text);
    free_engine_vqa_filter(filter, engine);
    return ok;
}
