// svc_manager: what the installation asks of the service control manager and of the file
// system: the wrapper's own path, whether a program path may be stored, and creating and
// deleting service records. One row per platform: the Win32 service control manager
// (svc_manager_win32.cpp) and a fake one on Linux that keeps each record as a file
// (svc_manager_stand_in.cpp, see svc_stand_in.h).
#pragma once

#include <cstdint>
#include <string>

// Fields of a service record, with the service control manager's numbers.
constexpr uint32_t SVC_SERVICE_WIN32_OWN_PROCESS = 0x10;
constexpr uint32_t SVC_SERVICE_ERROR_NORMAL = 1;
constexpr uint32_t SVC_SERVICE_ALL_ACCESS = 0xF01FF;

// A service record as created, and as the fake manager reads it back.
struct svc_service_record {
    std::string name;
    std::string display_name;
    uint32_t service_type = SVC_SERVICE_WIN32_OWN_PROCESS;
    uint32_t start_type = 0;           // SVC_START_DEMAND or SVC_START_AUTOMATIC (svc_args.h)
    uint32_t error_control = SVC_SERVICE_ERROR_NORMAL;
    std::string binary_path;           // the command line the manager starts
    uint32_t desired_access = SVC_SERVICE_ALL_ACCESS;
};

struct svc_manager_slots {
    // The full path of the running executable into *path; 1 on success, 0 on failure.
    int (*getOwnPath)(std::string *path) = nullptr;
    // 1 when path is absolute and names an existing file that is not a directory, else 0.
    int (*checkProgramPath)(const char *path) = nullptr;
    // Opens the manager with all access and creates the record (no load order group,
    // dependencies or account: the local system account); 1 on success, 0 on failure,
    // an existing service of that name included.
    int (*createService)(const svc_service_record *record) = nullptr;
    // Opens the manager with all access, the service with delete access, and deletes it;
    // 1 on success, 0 on failure.
    int (*deleteService)(const char *name) = nullptr;
};

// The row of the platform the program was built for. Borrowed, static.
const svc_manager_slots *svc_manager_platform();
