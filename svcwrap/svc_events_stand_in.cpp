// svc_events on Linux: a locked list of the events and a condition to wait on.
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "svc_events.h"
#include "svc_events_stand_in.h"

namespace {

struct event_sink {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<svc_event_record> events;
    std::vector<std::string> sources;   // index + 1 is the source handle
};

event_sink &get_event_sink()
{
    static event_sink sink;
    return sink;
}

intptr_t register_source_stand_in(const char *service_name)
{
    event_sink &sink = get_event_sink();
    std::lock_guard<std::mutex> guard(sink.lock);
    sink.sources.emplace_back(service_name);
    return static_cast<intptr_t>(sink.sources.size());
}

void report_stand_in(intptr_t source, uint32_t type, const char *text)
{
    event_sink &sink = get_event_sink();
    std::lock_guard<std::mutex> guard(sink.lock);
    if (source <= 0 || static_cast<size_t>(source) > sink.sources.size())
        return;
    sink.events.push_back({sink.sources[source - 1], type, text});
    sink.changed.notify_all();
}

void deregister_source_stand_in(intptr_t) {}

const svc_events_slots stand_in_slots = {
    .register_source = register_source_stand_in,
    .report = report_stand_in,
    .deregister_source = deregister_source_stand_in,
};

}   // namespace

const svc_events_slots *svc_events_platform()
{
    return &stand_in_slots;
}

std::vector<svc_event_record> list_svc_events_stand_in()
{
    event_sink &sink = get_event_sink();
    std::lock_guard<std::mutex> guard(sink.lock);
    return sink.events;
}

void clear_svc_events_stand_in()
{
    event_sink &sink = get_event_sink();
    std::lock_guard<std::mutex> guard(sink.lock);
    sink.events.clear();
}

bool wait_for_svc_event_stand_in(const std::string &text, int count, int milliseconds)
{
    event_sink &sink = get_event_sink();
    std::unique_lock<std::mutex> guard(sink.lock);
    return sink.changed.wait_for(guard, std::chrono::milliseconds(milliseconds), [&] {
        int seen = 0;
        for (const svc_event_record &event : sink.events)
            seen += event.text == text;
        return seen >= count;
    });
}
