// svc_events: the Windows event log as the running service reports to it — one event source
// under the service's name, information and warning events of one string each (event id 1,
// category 0, shown whole by the wrapper's message table). On Linux a sink that tests read.
#pragma once

#include <cstdint>

constexpr uint32_t SVC_EVENT_INFORMATION = 0;
constexpr uint32_t SVC_EVENT_WARNING = 1;
constexpr intptr_t SVC_NO_EVENT_SOURCE = 0;

struct svc_events_slots {
    intptr_t (*register_source)(const char *service_name) = nullptr;   // SVC_NO_EVENT_SOURCE on failure
    void (*report)(intptr_t source, uint32_t type, const char *text) = nullptr;   // nothing for no source
    void (*deregister_source)(intptr_t source) = nullptr;
};

// The row of the platform built; never null.
const svc_events_slots *svc_events_platform();
