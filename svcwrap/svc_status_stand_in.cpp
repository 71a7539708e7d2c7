// svc_status on Linux: the fake dispatcher's state behind one lock.
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "svc_status.h"
#include "svc_status_stand_in.h"

namespace {

struct fake_dispatcher {
    std::mutex lock;
    std::condition_variable changed;
    bool runs_as_service = false;
    std::string own_name;
    std::string handler_name;
    svc_control_handler handler = nullptr;
    std::vector<svc_status_record> reports;
};

fake_dispatcher &get_fake_dispatcher()
{
    static fake_dispatcher dispatcher;
    return dispatcher;
}

int start_dispatcher_stand_in(svc_service_entry entry)
{
    fake_dispatcher &fake = get_fake_dispatcher();
    {
        std::lock_guard<std::mutex> guard(fake.lock);
        if (!fake.runs_as_service)
            return 0;
    }
    entry();
    std::lock_guard<std::mutex> guard(fake.lock);
    fake.handler = nullptr;
    return 1;
}

intptr_t register_handler_stand_in(const char *name, svc_control_handler handler)
{
    fake_dispatcher &fake = get_fake_dispatcher();
    std::lock_guard<std::mutex> guard(fake.lock);
    fake.handler_name = name;
    fake.handler = handler;
    return 1;
}

int report_stand_in(intptr_t status, uint32_t state, uint32_t accepted, int32_t exit_code, uint32_t wait_hint)
{
    if (status == SVC_NO_STATUS_HANDLE)
        return 0;
    fake_dispatcher &fake = get_fake_dispatcher();
    std::lock_guard<std::mutex> guard(fake.lock);
    fake.reports.push_back({state, accepted, exit_code, wait_hint});
    fake.changed.notify_all();
    return 1;
}

int get_own_service_name_stand_in(d_string *name)
{
    fake_dispatcher &fake = get_fake_dispatcher();
    std::lock_guard<std::mutex> guard(fake.lock);
    if (fake.own_name.empty())
        return -1;
    return strcpy_d_string(name, fake.own_name.c_str()) ? 0 : -1;
}

const svc_status_slots stand_in_slots = {
    .start_dispatcher = start_dispatcher_stand_in,
    .register_handler = register_handler_stand_in,
    .report = report_stand_in,
    .get_own_service_name = get_own_service_name_stand_in,
};

}   // namespace

const svc_status_slots *svc_status_platform()
{
    return &stand_in_slots;
}

void set_fake_dispatcher(bool runs_as_service, const std::string &own_name)
{
    fake_dispatcher &fake = get_fake_dispatcher();
    std::lock_guard<std::mutex> guard(fake.lock);
    fake.runs_as_service = runs_as_service;
    fake.own_name = own_name;
}

bool send_control_fake_dispatcher(uint32_t control)
{
    fake_dispatcher &fake = get_fake_dispatcher();
    svc_control_handler handler;
    {
        std::lock_guard<std::mutex> guard(fake.lock);
        handler = fake.handler;
    }
    if (handler == nullptr)
        return false;
    handler(control);
    return true;
}

std::vector<svc_status_record> list_status_fake_dispatcher()
{
    fake_dispatcher &fake = get_fake_dispatcher();
    std::lock_guard<std::mutex> guard(fake.lock);
    return fake.reports;
}

void clear_status_fake_dispatcher()
{
    fake_dispatcher &fake = get_fake_dispatcher();
    std::lock_guard<std::mutex> guard(fake.lock);
    fake.reports.clear();
    fake.handler_name.clear();
}

bool wait_for_status_fake_dispatcher(uint32_t state, int milliseconds)
{
    fake_dispatcher &fake = get_fake_dispatcher();
    std::unique_lock<std::mutex> guard(fake.lock);
    return fake.changed.wait_for(guard, std::chrono::milliseconds(milliseconds), [&] {
        for (const svc_status_record &report : fake.reports) {
            if (report.state == state)
                return true;
        }
        return false;
    });
}

std::string get_handler_name_fake_dispatcher()
{
    fake_dispatcher &fake = get_fake_dispatcher();
    std::lock_guard<std::mutex> guard(fake.lock);
    return fake.handler_name;
}
