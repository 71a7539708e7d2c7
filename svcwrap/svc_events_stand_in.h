// The event sink behind svc_events on Linux: every reported event, in order, for the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct svc_event_record {
    std::string source;   // the service name the source was registered under
    uint32_t type;        // SVC_EVENT_*
    std::string text;
};

std::vector<svc_event_record> list_svc_events_stand_in();   // a copy
void clear_svc_events_stand_in();
// Waits until an event with the text has been reported (at least count of them); true when
// it has within the milliseconds.
bool wait_for_svc_event_stand_in(const std::string &text, int count, int milliseconds);
