// The command-line plug-in filter and the loop a plug-in program runs.
#include "qvix/client/vqa/vqa_plugin_filter.h"

#include <csignal>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

#include "qvmemd/mem.h"
#include "qvstd/child_process.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"

extern char **environ;

namespace {

// A plug-in that died closes its end; writing there must fail the write rather than end
// the caller with SIGPIPE. The signal is held back on this thread only, and one our own
// write raised is taken away again.
class PipeSignalHeld {
  public:
    PipeSignalHeld()
    {
        sigemptyset(&set_);
        sigaddset(&set_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        was_pending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &set_, &old_);
    }
    ~PipeSignalHeld()
    {
        sigset_t pending;
        sigpending(&pending);
        if (!was_pending_ && sigismember(&pending, SIGPIPE) == 1) {
            const timespec zero{};
            sigtimedwait(&set_, nullptr, &zero);
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    PipeSignalHeld(const PipeSignalHeld &) = delete;
    PipeSignalHeld &operator=(const PipeSignalHeld &) = delete;

  private:
    sigset_t set_;
    sigset_t old_;
    bool was_pending_ = false;
};

struct plugin_data {
    FILE *to;            // the plug-in's standard input
    FILE *from;          // its standard output
    int pid;
    d_strings *arguments;
};

// The pipes carry int32 in the machine's byte order.
int put_int(FILE *file, int32_t value) { return fwrite(&value, sizeof value, 1, file) == 1 ? 1 : 0; }

int get_int(FILE *file, int32_t *value) { return fread(value, sizeof *value, 1, file) == 1 ? 1 : 0; }

void free_plugin(vqa_filter *filter)
{
    auto *data = static_cast<plugin_data *>(filter->data);
    if (data == nullptr)
        return;
    {
        PipeSignalHeld held;
        if (data->to != nullptr) {
            put_int(data->to, 0);
            fflush(data->to);
            fclose(data->to);
        }
    }
    if (data->from != nullptr)
        fclose(data->from);
    qvpopen_close_pid(data->pid);
    rm_d_strings(data->arguments, 0);
    qv_free(data);
    filter->data = nullptr;
}

int plugin_accepts(const vqa_filter *filter, const char *text, int32_t length, void *)
{
    const auto *data = static_cast<const plugin_data *>(filter->data);
    int sent = 0;
    {
        PipeSignalHeld held;
        sent = put_int(data->to, 1) != 0 && put_int(data->to, length) != 0 &&
               fwrite(text, 1, static_cast<size_t>(length), data->to) == static_cast<size_t>(length) &&
               fflush(data->to) == 0;
    }
    int32_t answer = 0;
    if (!sent || get_int(data->from, &answer) == 0)
        return 0;
    return answer == 1 ? 1 : 0;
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

vqa_filter *init_dss_cmdline_plugin_vqa_filter(const d_strings *arguments)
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
    setvbuf(data->to, nullptr, _IONBF, 0);
    setvbuf(data->from, nullptr, _IONBF, 0);
    int32_t protocol = 0;
    if (get_int(data->from, &protocol) == 0) {
        QV_RAISE(QV_ERR_WARNING, "Plug-in sent no protocol version: %s", program);
        free_vqa_filter(filter);
        return nullptr;
    }
    return filter;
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
