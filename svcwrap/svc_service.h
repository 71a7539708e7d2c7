// svc_service: svcwrap as the service — the service entry that reads the installed settings,
// runs the child under its monitor and stops it on request, and the control handler. The
// program's main offers the entry to the service control manager first of all.
#pragma once

#include <cstdint>

struct service_child;
struct svc_settings_slots;
struct svc_key;

constexpr char SVC_SERVICE_HANDLER_NAME[] = "Corvane Service Wrapper";

// Times of the run, in milliseconds. Tests scale them down; set them before the dispatcher
// starts.
struct svc_service_timing {
    int32_t loop_interval = 250;        // each wait of the run loop
    uint32_t start_wait_hint = 5000;    // reported with SERVICE_START_PENDING
    uint32_t stop_wait_hint = 5000;     // with SERVICE_STOP_PENDING unless a helper time-out is set
    int32_t close_grace = 3000;         // between the close request and the termination
};
void set_timing_svc_service(const svc_service_timing &timing);

// Offers the service entry to the service control manager. 1 when the process was started by
// it and has run as the service (now stopped), 0 when it was started from a command line.
int start_service_dispatcher_svcwrap();

// The service entry and the control handler, as the dispatcher calls them.
void run_service();
void service_control_handler(uint32_t control);

// What the run takes from the settings key beside the two run records.
struct svc_run_settings {
    int32_t maximum_lifespan = -1;      // ms; -1 none
    uint32_t stop_wait_hint = 0;        // from the helper time-out; 0 when none was stored
    bool has_shutdown_helper = false;
    bool output_to_event_log = false;
    bool error_to_event_log = false;
    char working_directory[1024] = {};  // empty when none
};

// Reads the settings under the open key into the child's and the helper's records and
// settings (callbacks not set). 1 read, 0 when "Arg0" is missing or a value cannot be read
// (refused, of the wrong type or size, or too long for its buffer).
int load_settings_svc_service(const svc_settings_slots *store, svc_key *key, service_child *child,
                              service_child *helper, svc_run_settings *settings);
