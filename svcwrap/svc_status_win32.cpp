// svc_status on Windows: the service control dispatcher, the control handler's registration,
// SetServiceStatus and the service's own name from the active services' process ids.
#include <windows.h>

#include <atomic>
#include <vector>

#include "svc_status.h"

namespace {

// The dispatcher calls C entry points without context; these are set before it starts.
std::atomic<svc_service_entry> service_entry{nullptr};
std::atomic<svc_control_handler> control_handler{nullptr};

void WINAPI service_main_win32(DWORD, LPSTR *)
{
    svc_service_entry entry = service_entry.load();
    if (entry != nullptr)
        entry();
}

void WINAPI control_handler_win32(DWORD control)
{
    svc_control_handler handler = control_handler.load();
    if (handler != nullptr)
        handler(control);
}

int start_dispatcher_win32(svc_service_entry entry)
{
    service_entry = entry;
    char no_name[] = "";
    SERVICE_TABLE_ENTRYA table[] = {{no_name, service_main_win32}, {nullptr, nullptr}};
    // Fails at once (ERROR_FAILED_SERVICE_CONTROLLER_CONNECT) when not started by the manager.
    return StartServiceCtrlDispatcherA(table) ? 1 : 0;
}

intptr_t register_handler_win32(const char *name, svc_control_handler handler)
{
    control_handler = handler;
    SERVICE_STATUS_HANDLE status = RegisterServiceCtrlHandlerA(name, control_handler_win32);
    return status == nullptr ? SVC_NO_STATUS_HANDLE : reinterpret_cast<intptr_t>(status);
}

int report_win32(intptr_t status, uint32_t state, uint32_t accepted, int32_t exit_code, uint32_t wait_hint)
{
    if (status == SVC_NO_STATUS_HANDLE)
        return 0;
    SERVICE_STATUS report = {};
    report.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    report.dwCurrentState = state;
    report.dwControlsAccepted = accepted;
    report.dwWin32ExitCode = exit_code == 0 ? NO_ERROR : ERROR_SERVICE_SPECIFIC_ERROR;
    report.dwServiceSpecificExitCode = static_cast<DWORD>(exit_code);
    report.dwWaitHint = wait_hint;
    return SetServiceStatus(reinterpret_cast<SERVICE_STATUS_HANDLE>(status), &report) != 0;
}

int get_own_service_name_win32(d_string *name)
{
    // Enumeration is all the lookup needs of the manager.
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE);
    if (manager == nullptr)
        return -1;
    const DWORD own_id = GetCurrentProcessId();
    std::vector<BYTE> buffer(32768);
    DWORD resume = 0;
    int found = -1;
    for (;;) {
        DWORD needed = 0;
        DWORD count = 0;
        BOOL done = EnumServicesStatusExA(manager, SC_ENUM_PROCESS_INFO, SERVICE_WIN32, SERVICE_ACTIVE, buffer.data(),
                                          static_cast<DWORD>(buffer.size()), &needed, &count, &resume, nullptr);
        if (!done && GetLastError() != ERROR_MORE_DATA)
            break;
        const ENUM_SERVICE_STATUS_PROCESSA *services = reinterpret_cast<const ENUM_SERVICE_STATUS_PROCESSA *>(buffer.data());
        for (DWORD i = 0; i < count && found != 0; i++) {
            if (services[i].ServiceStatusProcess.dwProcessId == own_id)
                found = strcpy_d_string(name, services[i].lpServiceName) ? 0 : -1;
        }
        if (done || found == 0)
            break;
    }
    CloseServiceHandle(manager);
    return found;
}

const svc_status_slots win32_slots = {
    .start_dispatcher = start_dispatcher_win32,
    .register_handler = register_handler_win32,
    .report = report_win32,
    .get_own_service_name = get_own_service_name_win32,
};

}   // namespace

const svc_status_slots *svc_status_platform()
{
    return &win32_slots;
}
