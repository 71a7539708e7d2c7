// svc_service: the service entry, its run loop and the control handler.
#include "svc_service.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "svc_child.h"
#include "svc_events.h"
#include "svc_settings.h"
#include "svc_status.h"
#include "svc_ui.h"

static const char cannot_run_service[] = "Cannot run service.";
static const char restarting_via_watchdog[] = "Restarting via watchdog.";
static const char cannot_run_shutdown_helper[] = "Cannot run shutdown helper.";
// The buffer of one stored argument or directory, its zero included.
constexpr size_t SETTINGS_TEXT_SIZE = 1024;

// An auto-reset event: a wait that sees it signalled takes the signal.
struct stop_event {
    std::mutex lock;
    std::condition_variable signalled_changed;
    bool signalled = false;
};

static void signal_stop_event(stop_event *event)
{
    std::lock_guard<std::mutex> guard(event->lock);
    event->signalled = true;
    event->signalled_changed.notify_all();
}

static bool wait_stop_event(stop_event *event, int32_t milliseconds)
{
    std::unique_lock<std::mutex> guard(event->lock);
    if (!event->signalled_changed.wait_for(guard, std::chrono::milliseconds(milliseconds),
                                          [event] { return event->signalled; }))
        return false;
    event->signalled = false;
    return true;
}

// The one service of the process. The control handler runs on the dispatcher's thread and
// touches only the atomics and the event.
struct service_run {
    std::atomic<intptr_t> status{SVC_NO_STATUS_HANDLE};
    std::atomic<uint32_t> stop_wait_hint{5000};
    std::atomic<intptr_t> event_source{SVC_NO_EVENT_SOURCE};
    stop_event stop;
    service_child *helper = nullptr;
    bool output_to_event_log = false;
    bool error_to_event_log = false;
};

static service_run the_service;
static svc_service_timing run_timing;

void set_timing_svc_service(const svc_service_timing &timing)
{
    run_timing = timing;
}

int get_own_service_name(d_string *name)
{
    return svc_status_platform()->get_own_service_name(name);
}

static void report_event(service_run *run, uint32_t type, const char *text)
{
    svc_events_platform()->report(run->event_source, type, text);
}

static void report_output_piece(void *data, const char *line)
{
    report_event(static_cast<service_run *>(data), SVC_EVENT_INFORMATION, line);
}

static void report_error_piece(void *data, const char *line)
{
    report_event(static_cast<service_run *>(data), SVC_EVENT_WARNING, line);
}

static void report_restart(void *data)
{
    report_event(static_cast<service_run *>(data), SVC_EVENT_WARNING, restarting_via_watchdog);
}

// The child's shutdown callback: the helper runs to its end.
static int run_shutdown_helper(void *data)
{
    service_run *run = static_cast<service_run *>(data);
    if (!start_service_child(run->helper)) {
        report_event(run, SVC_EVENT_WARNING, cannot_run_shutdown_helper);
        return 0;
    }
    wait_service_child(run->helper, SVC_NO_TIME_LIMIT);
    return 1;
}

void service_control_handler(uint32_t control)
{
    if (control != SVC_CONTROL_STOP)
        return;
    service_run *run = &the_service;
    svc_status_platform()->report(run->status, SVC_STATE_STOP_PENDING, SVC_ACCEPT_NONE, 0, run->stop_wait_hint);
    signal_stop_event(&run->stop);
}

// Appends the texts named format with 0, 1, ... until one is absent; 0 when one cannot be
// read, or when the first is absent and required.
static int load_arguments(const svc_settings_slots *store, svc_key *key, const char *format, service_child *record)
{
    char name[64];
    char text[SETTINGS_TEXT_SIZE];
    for (int i = 0;; i++) {
        snprintf(name, sizeof name, format, i);
        int found = read_text_svc_settings(store, key, name, text, sizeof text);
        if (found == SVC_SETTINGS_ABSENT)
            return i > 0;
        if (found != SVC_SETTINGS_OK || !add_arg_service_child(record, text))
            return 0;
    }
}

// A stored number of milliseconds or code: SVC_SETTINGS_OK, _ABSENT or _FAILED.
static int load_number(const svc_settings_slots *store, svc_key *key, const char *name, int32_t *value)
{
    uint32_t stored = 0;
    int found = read_dword_svc_settings(store, key, name, &stored);
    if (found == SVC_SETTINGS_OK)
        *value = static_cast<int32_t>(stored);
    return found;
}

static int load_flag(const svc_settings_slots *store, svc_key *key, const char *name, bool *flag)
{
    int found = query_presence_svc_settings(store, key, name);
    *flag = found == SVC_SETTINGS_OK;
    return found != SVC_SETTINGS_FAILED;
}

int load_settings_svc_service(const svc_settings_slots *store, svc_key *key, service_child *child,
                              service_child *helper, svc_run_settings *settings)
{
    if (!load_arguments(store, key, "Arg%d", child))
        return 0;
    int found = query_presence_svc_settings(store, key, "ShutdownHelperArg0");
    if (found == SVC_SETTINGS_FAILED)
        return 0;
    settings->has_shutdown_helper = found == SVC_SETTINGS_OK;
    if (settings->has_shutdown_helper) {
        if (!load_arguments(store, key, "ShutdownHelperArg%d", helper))
            return 0;
        int32_t timeout = SVC_NO_TIME_LIMIT;
        found = load_number(store, key, "ShutdownHelperTimeout", &timeout);
        // Beyond 31 bits it would read as "no limit": refuse what the installation cannot write.
        if (found == SVC_SETTINGS_FAILED || (found == SVC_SETTINGS_OK && timeout < 0))
            return 0;
        if (found == SVC_SETTINGS_OK)
            settings->stop_wait_hint = static_cast<uint32_t>(timeout);
        set_shutdown_timeout_service_child(child, timeout);
    }
    bool watchdog = false;
    if (!load_flag(store, key, "Watchdog", &watchdog))
        return 0;
    set_watchdog_service_child(child, watchdog);
    found = load_number(store, key, "MaximumLifespan", &settings->maximum_lifespan);
    if (found == SVC_SETTINGS_FAILED || settings->maximum_lifespan < -1)
        return 0;
    char name[64];
    for (int i = 0;; i++) {
        snprintf(name, sizeof name, "TerminalExitCode%d", i);
        int32_t code = 0;
        found = load_number(store, key, name, &code);
        if (found == SVC_SETTINGS_ABSENT)
            break;
        if (found != SVC_SETTINGS_OK || !add_terminal_exit_code_service_child(child, code))
            return 0;
    }
    found = read_text_svc_settings(store, key, "WorkingDirectory", settings->working_directory,
                                   sizeof settings->working_directory);
    if (found != SVC_SETTINGS_OK && found != SVC_SETTINGS_ABSENT)
        return 0;
    if (settings->working_directory[0] != '\0') {
        set_working_directory_service_child(child, settings->working_directory);
        set_working_directory_service_child(helper, settings->working_directory);
    }
    return load_flag(store, key, "StandardOutputToEventLog", &settings->output_to_event_log) &&
           load_flag(store, key, "StandardErrorToEventLog", &settings->error_to_event_log);
}

// The settings key of the service, read-only: the installed one, else a 32-bit installer's.
static svc_key *open_settings_key(const svc_settings_slots *store, const char *service_name)
{
    char path[SVC_SETTINGS_PATH_SIZE];
    svc_key *key = nullptr;
    if (format_key_path_svc_settings(path, SVC_SETTINGS_KEY_FORMAT, service_name))
        key = store->openKey(path, SVC_KEY_READ);
    if (key == nullptr && format_key_path_svc_settings(path, SVC_SETTINGS_WOW64_KEY_FORMAT, service_name))
        key = store->openKey(path, SVC_KEY_READ);
    return key;
}

static void configure_callbacks(service_child *record, service_run *run, const svc_run_settings &settings)
{
    set_callback_data_service_child(record, run);
    set_close_grace_service_child(record, run_timing.close_grace);
    if (settings.output_to_event_log)
        set_output_line_callback_service_child(record, report_output_piece);
    if (settings.error_to_event_log)
        set_error_line_callback_service_child(record, report_error_piece);
}

// Reads the settings and starts the child; 0 (nothing left running) on any failure.
static int start_up(service_run *run, const char *service_name, service_child *child, svc_run_settings *settings)
{
    const svc_settings_slots *store = svc_settings_platform();
    svc_key *key = open_settings_key(store, service_name);
    if (key == nullptr)
        return 0;
    int loaded = load_settings_svc_service(store, key, child, run->helper, settings);
    store->closeKey(key);
    if (!loaded)
        return 0;
    if (settings->stop_wait_hint != 0)
        run->stop_wait_hint = settings->stop_wait_hint;
    configure_callbacks(child, run, *settings);
    configure_callbacks(run->helper, run, *settings);
    if (settings->has_shutdown_helper)
        set_shutdown_callback_service_child(child, run_shutdown_helper);
    set_restart_notice_service_child(child, report_restart);
    return start_service_child(child);
}

// Runs the child until it ends by itself or a stop comes; its last exit code.
static int32_t run_until_stopped(service_run *run, service_child *child, int32_t maximum_lifespan)
{
    using clock = std::chrono::steady_clock;
    const int32_t interval = run_timing.loop_interval;
    clock::time_point t0 = clock::now();
    bool stopped = wait_stop_event(&run->stop, interval);
    bool ended = false;
    while (!stopped) {
        if (wait_service_child(child, interval)) {
            ended = true;
            break;
        }
        auto lived = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - t0).count();
        if (maximum_lifespan >= 0 && lived > maximum_lifespan) {
            restart_service_child(child);
            t0 = clock::now();
        }
        stopped = wait_stop_event(&run->stop, interval);
    }
    if (!ended) {
        stop_service_child(child);
        wait_service_child(child, SVC_NO_TIME_LIMIT);
    }
    return child->exit_code;
}

// Exit code of a start-up that failed: the service's own code 1 rather than a success.
constexpr int32_t START_UP_FAILED_EXIT_CODE = 1;

void run_service()
{
    service_run *run = &the_service;
    const svc_status_slots *status = svc_status_platform();
    const svc_events_slots *events = svc_events_platform();
    service_child *child = init_service_child();
    run->helper = init_service_child();
    run->stop_wait_hint = run_timing.stop_wait_hint;
    run->status = status->register_handler(SVC_SERVICE_HANDLER_NAME, service_control_handler);
    status->report(run->status, SVC_STATE_START_PENDING, SVC_ACCEPT_NONE, 0, run_timing.start_wait_hint);
    {   // a stop left over from an earlier run in this process must not end this one
        std::lock_guard<std::mutex> guard(run->stop.lock);
        run->stop.signalled = false;
    }
    d_string *service_name = init_d_string(64);
    svc_run_settings settings;
    int32_t exit_code = START_UP_FAILED_EXIT_CODE;
    bool started = false;
    if (child != nullptr && run->helper != nullptr && service_name != nullptr &&
        get_own_service_name(service_name) == 0) {
        run->event_source = events->register_source(get_buff_d_string(service_name));
        started = start_up(run, get_buff_d_string(service_name), child, &settings);
    }
    if (started) {
        status->report(run->status, SVC_STATE_RUNNING, SVC_ACCEPT_STOP, 0, 0);
        exit_code = run_until_stopped(run, child, settings.maximum_lifespan);
    } else {
        svc_ui_platform()->showMessage(SVC_UI_ERROR, SVC_UI_SERVICE_NOTIFICATION, cannot_run_service);
    }
    free_service_child(child);
    free_service_child(run->helper);
    run->helper = nullptr;
    free_d_string(service_name);
    intptr_t source = run->event_source.exchange(SVC_NO_EVENT_SOURCE);
    if (source != SVC_NO_EVENT_SOURCE)
        events->deregister_source(source);
    status->report(run->status, SVC_STATE_STOPPED, SVC_ACCEPT_NONE, exit_code, 0);
}

int start_service_dispatcher_svcwrap()
{
    return svc_status_platform()->start_dispatcher(run_service);
}
