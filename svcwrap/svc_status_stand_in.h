// The fake service control manager behind svc_status on Linux: tests say whether the
// process runs as a service and under which name, send controls and read the reports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct svc_status_record {
    uint32_t state;
    uint32_t accepted;
    int32_t exit_code;
    uint32_t wait_hint;
};

// Whether start_dispatcher runs the entry (on the caller's thread) and the name the service
// finds for itself (empty: none). Set before a dispatcher starts.
void set_fake_dispatcher(bool runs_as_service, const std::string &own_name);
// Calls the registered handler as the dispatcher's thread would; false when none is.
bool send_control_fake_dispatcher(uint32_t control);
std::vector<svc_status_record> list_status_fake_dispatcher();   // a copy, in order
void clear_status_fake_dispatcher();
// Waits until a report of the state has come; true when it did within the milliseconds.
bool wait_for_status_fake_dispatcher(uint32_t state, int milliseconds);
// The name the handler was registered under, empty before.
std::string get_handler_name_fake_dispatcher();
