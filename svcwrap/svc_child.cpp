// service_child: starting a program on two pipes, its monitor thread and the stop sequence.
#include "svc_child.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "qvstd/child_process.h"
#include "svc_process.h"

// A program start replaces the process's standard descriptors while it runs (Windows), so
// the child's restarts on its monitor and the helper's start on the main thread take turns.
static std::mutex program_start_lock;

service_child *init_service_child()
{
    service_child *child = new (std::nothrow) service_child{};
    if (child == nullptr)
        return nullptr;
    child->arguments = static_cast<char **>(std::calloc(1, sizeof(char *)));
    if (child->arguments == nullptr) {
        delete child;
        return nullptr;
    }
    child->argument_capacity = 1;
    child->close_grace = SVC_DEFAULT_CLOSE_GRACE_MS;
    child->process_handle = SVC_NO_PROCESS;
    return child;
}

void free_service_child(service_child *child)
{
    if (child == nullptr)
        return;
    wait_service_child(child, SVC_NO_TIME_LIMIT);
    for (int32_t i = 0; i < child->argument_count; i++)
        std::free(child->arguments[i]);
    std::free(child->arguments);
    std::free(child->terminal_exit_codes);
    delete child;
}

int add_arg_service_child(service_child *child, const char *argument)
{
    if (child->argument_count + 1 >= child->argument_capacity) {
        int32_t capacity = child->argument_capacity * 2;
        void *grown = std::realloc(child->arguments, capacity * sizeof(char *));
        if (grown == nullptr)
            return 0;
        child->arguments = static_cast<char **>(grown);
        child->argument_capacity = capacity;
    }
    char *copy = strdup(argument);
    if (copy == nullptr)
        return 0;
    child->arguments[child->argument_count++] = copy;
    child->arguments[child->argument_count] = nullptr;
    return 1;
}

int add_terminal_exit_code_service_child(service_child *child, int32_t code)
{
    void *grown = std::realloc(child->terminal_exit_codes, (child->terminal_exit_code_count + 1) * sizeof(int32_t));
    if (grown == nullptr)
        return 0;
    child->terminal_exit_codes = static_cast<int32_t *>(grown);
    child->terminal_exit_codes[child->terminal_exit_code_count++] = code;
    return 1;
}

void set_watchdog_service_child(service_child *child, bool on) { child->watchdog = on; }
void set_working_directory_service_child(service_child *child, const char *directory) { child->working_directory = directory; }
void set_output_line_callback_service_child(service_child *child, svc_line_callback callback) { child->output_line_callback = callback; }
void set_error_line_callback_service_child(service_child *child, svc_line_callback callback) { child->error_line_callback = callback; }
void set_restart_notice_service_child(service_child *child, svc_notice_callback notice) { child->restart_notice = notice; }
void set_shutdown_callback_service_child(service_child *child, svc_shutdown_callback callback) { child->shutdown_callback = callback; }
void set_shutdown_timeout_service_child(service_child *child, int32_t milliseconds) { child->shutdown_timeout = milliseconds; }
void set_close_grace_service_child(service_child *child, int32_t milliseconds) { child->close_grace = milliseconds; }
void set_callback_data_service_child(service_child *child, void *data) { child->callback_data = data; }

// Joins the readers and closes the streams of the last run; a reader ends at the pipe's end.
static void release_streams_service_child(service_child *child)
{
    join_pipe_reader(child->output_reader);
    join_pipe_reader(child->error_reader);
    child->output_reader = child->error_reader = nullptr;
    if (child->output_stream != nullptr)
        fclose(child->output_stream);
    if (child->error_stream != nullptr)
        fclose(child->error_stream);
    child->output_stream = child->error_stream = nullptr;
}

// Releases the handle of the last run. Called with the record's lock held.
static void release_process_service_child(service_child *child)
{
    intptr_t process = child->process_handle.exchange(SVC_NO_PROCESS);
    if (process != SVC_NO_PROCESS)
        svc_process_platform()->close(process);
    child->process_id = 0;
}

// One start of the program with its readers; 1 started, 0 not (nothing left open).
static int launch_service_child(service_child *child)
{
    const svc_process_slots *platform = svc_process_platform();
    FILE *output = nullptr;
    FILE *error = nullptr;
    int process = 0;
    {
        std::lock_guard<std::mutex> start(program_start_lock);
        uint32_t previous_mode = platform->begin_start();
        process = qvpopen_a_with_environment_and_pwd(nullptr, &output, &error, child->arguments, nullptr,
                                                     child->working_directory);
        platform->end_start(previous_mode);
    }
    if (process == 0)
        return 0;
    child->output_reader = start_pipe_reader(output, child->output_line_callback, child->callback_data);
    child->error_reader = start_pipe_reader(error, child->error_line_callback, child->callback_data);
    // A pipe nobody drains would block the program once full: closed, it fails its writes.
    if (child->output_reader == nullptr && output != nullptr) {
        fclose(output);
        output = nullptr;
    }
    if (child->error_reader == nullptr && error != nullptr) {
        fclose(error);
        error = nullptr;
    }
    child->output_stream = output;
    child->error_stream = error;
    child->process_handle = process;
    child->process_id = get_process_id_by_handle(process);
    child->run_count++;
    return 1;
}

static bool is_terminal_exit_code(const service_child *child, int32_t code)
{
    for (int32_t i = 0; i < child->terminal_exit_code_count; i++) {
        if (child->terminal_exit_codes[i] == code)
            return true;
    }
    return false;
}

static void monitor_service_child(service_child *child)
{
    const svc_process_slots *platform = svc_process_platform();
    for (;;) {
        // Only this thread replaces the handle, so it waits on it without the lock.
        intptr_t process = child->process_handle;
        platform->wait(process, SVC_NO_TIME_LIMIT);
        int32_t code = 0;
        platform->get_exit_code(process, &code);
        child->exit_code = code;
        if (!child->watchdog || child->stop_requested || is_terminal_exit_code(child, code))
            break;
        release_streams_service_child(child);
        {
            std::lock_guard<std::mutex> guard(child->lock);
            release_process_service_child(child);
        }
        if (child->restart_notice != nullptr)
            child->restart_notice(child->callback_data);
        // A stop that came while the last run was being released found nothing to close.
        std::lock_guard<std::mutex> guard(child->lock);
        if (child->stop_requested || !launch_service_child(child))
            break;
    }
    std::lock_guard<std::mutex> guard(child->lock);
    child->monitor_running = false;
    child->monitor_ended_signal.notify_all();
}

int start_service_child(service_child *child)
{
    if (child->argument_count == 0)
        return 0;
    if (child->monitor.joinable() && !wait_service_child(child, 0))
        return 0;   // still running
    child->stop_requested = false;
    std::lock_guard<std::mutex> guard(child->lock);
    if (!launch_service_child(child))
        return 0;
    child->monitor_running = true;
    try {
        child->monitor = std::thread(monitor_service_child, child);
    } catch (...) {   // unwatched, the program would outlive the record
        child->monitor_running = false;
        close_process_by_id(child->process_id, 0);
        release_streams_service_child(child);
        release_process_service_child(child);
        return 0;
    }
    return 1;
}

// The closing common to a stop and a lifespan end.
static void end_run_service_child(service_child *child)
{
    // A helper that did not run has told the program nothing: waiting without a limit for
    // it to leave by itself could hang the stop for ever.
    uint32_t run = child->run_count;
    if (child->shutdown_callback != nullptr && child->shutdown_callback(child->callback_data)) {
        std::lock_guard<std::mutex> guard(child->lock);
        intptr_t process = child->process_handle;
        // The run the helper spoke to left by itself and the watchdog started another, which
        // was told nothing: a lifespan end is then done, a stop closes the new run at once.
        bool restarted = child->run_count != run;
        if (restarted && !child->stop_requested)
            return;
        if (!restarted && (process == SVC_NO_PROCESS || svc_process_platform()->wait(process, child->shutdown_timeout)))
            return;
    }
    std::lock_guard<std::mutex> guard(child->lock);
    uint32_t id = child->process_id;
    if (id != 0)
        close_process_by_id(id, child->close_grace);
}

void stop_service_child(service_child *child)
{
    child->stop_requested = true;
    end_run_service_child(child);
}

void restart_service_child(service_child *child)
{
    end_run_service_child(child);
}

int wait_service_child(service_child *child, int32_t milliseconds)
{
    if (!child->monitor.joinable())
        return 1;
    {
        std::unique_lock<std::mutex> guard(child->lock);
        auto ended = [child] { return !child->monitor_running; };
        if (milliseconds < 0)
            child->monitor_ended_signal.wait(guard, ended);
        else if (!child->monitor_ended_signal.wait_for(guard, std::chrono::milliseconds(milliseconds), ended))
            return 0;
    }
    child->monitor.join();
    release_streams_service_child(child);
    std::lock_guard<std::mutex> guard(child->lock);
    release_process_service_child(child);
    return 1;
}
