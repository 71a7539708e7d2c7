// svc_status: the service's side of the service control manager — the dispatcher that runs
// the service entry, the control handler's registration, status reports and the lookup of
// the service's own name. On Linux a fake dispatcher that tests drive.
#pragma once

#include <cstdint>

#include "qvstd/d_string.h"

// Service states and controls as the service control manager numbers them.
constexpr uint32_t SVC_STATE_STOPPED = 1;
constexpr uint32_t SVC_STATE_START_PENDING = 2;
constexpr uint32_t SVC_STATE_STOP_PENDING = 3;
constexpr uint32_t SVC_STATE_RUNNING = 4;
constexpr uint32_t SVC_CONTROL_STOP = 1;
constexpr uint32_t SVC_ACCEPT_NONE = 0;
constexpr uint32_t SVC_ACCEPT_STOP = 1;
constexpr intptr_t SVC_NO_STATUS_HANDLE = 0;

using svc_control_handler = void (*)(uint32_t control);
using svc_service_entry = void (*)();

struct svc_status_slots {
    // Runs the entry as the service; 1 when the process was started as one, 0 otherwise.
    int (*start_dispatcher)(svc_service_entry entry) = nullptr;
    intptr_t (*register_handler)(const char *name, svc_control_handler handler) = nullptr;   // SVC_NO_STATUS_HANDLE
    // A non-zero exit code is reported as the service's own (ERROR_SERVICE_SPECIFIC_ERROR).
    int (*report)(intptr_t status, uint32_t state, uint32_t accepted, int32_t exit_code, uint32_t wait_hint) = nullptr;
    int (*get_own_service_name)(d_string *name) = nullptr;   // 0 found, -1 not
};

// The row of the platform built; never null.
const svc_status_slots *svc_status_platform();

// 0 when the service whose process is this one was found (its name in name), -1 otherwise.
int get_own_service_name(d_string *name);
