// svc_events on Windows: an event source registered under the service's name; each event
// has id 1, category 0 and its text as the one insertion string.
#include <windows.h>

#include "svc_events.h"

namespace {

intptr_t register_source_win32(const char *service_name)
{
    HANDLE source = RegisterEventSourceA(nullptr, service_name);
    return source == nullptr ? SVC_NO_EVENT_SOURCE : reinterpret_cast<intptr_t>(source);
}

void report_win32(intptr_t source, uint32_t type, const char *text)
{
    if (source == SVC_NO_EVENT_SOURCE)
        return;
    WORD kind = type == SVC_EVENT_WARNING ? EVENTLOG_WARNING_TYPE : EVENTLOG_INFORMATION_TYPE;
    const char *strings[1] = {text};
    ReportEventA(reinterpret_cast<HANDLE>(source), kind, 0, 1, nullptr, 1, 0, strings, nullptr);
}

void deregister_source_win32(intptr_t source)
{
    DeregisterEventSource(reinterpret_cast<HANDLE>(source));
}

const svc_events_slots win32_slots = {
    .register_source = register_source_win32,
    .report = report_win32,
    .deregister_source = deregister_source_win32,
};

}   // namespace

const svc_events_slots *svc_events_platform()
{
    return &win32_slots;
}
