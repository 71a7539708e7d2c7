// svc_manager_win32: the Windows service control manager and file system.
#include "svc_manager.h"

#include <vector>
#include <windows.h>

static int getOwnPath_win32(std::string *path)
{
    // The path may be longer than MAX_PATH: grow until it fits.
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return 0;
        if (length < buffer.size()) {
            path->assign(buffer.data(), length);
            return 1;
        }
        if (buffer.size() >= 32768)
            return 0;
        buffer.resize(buffer.size() * 2);
    }
}

// "X:\..." or "\\server\share\...": not searched along the PATH, nor relative to a directory.
static bool is_absolute_win32(const char *path)
{
    const bool drive = ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':' &&
                       (path[2] == '\\' || path[2] == '/');
    const bool unc = (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/');
    return drive || unc;
}

static int checkProgramPath_win32(const char *path)
{
    if (path == nullptr || !is_absolute_win32(path))
        return 0;
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ? 1 : 0;
}

static int createService_win32(const svc_service_record *record)
{
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (manager == nullptr)
        return 0;
    SC_HANDLE service = CreateServiceA(manager, record->name.c_str(), record->display_name.c_str(),
                                       record->desired_access, record->service_type, record->start_type,
                                       record->error_control, record->binary_path.c_str(), nullptr, nullptr, nullptr,
                                       nullptr, nullptr);
    const int created = service != nullptr ? 1 : 0;
    if (service != nullptr)
        CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return created;
}

static int deleteService_win32(const char *name)
{
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (manager == nullptr)
        return 0;
    int deleted = 0;
    if (SC_HANDLE service = OpenServiceA(manager, name, DELETE)) {
        deleted = DeleteService(service) ? 1 : 0;
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    return deleted;
}

static const svc_manager_slots svc_manager_win32_slots = {
    .getOwnPath = getOwnPath_win32,
    .checkProgramPath = checkProgramPath_win32,
    .createService = createService_win32,
    .deleteService = deleteService_win32,
};

const svc_manager_slots *svc_manager_platform()
{
    return &svc_manager_win32_slots;
}
