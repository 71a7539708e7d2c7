// svc_args: the wrapper's command line, read into one record of settings, and the usage text
// shown when it is not usable. Installation (svc_install.h) writes the record to the
// registry; nothing here touches the system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Modes.
constexpr int SVC_MODE_NONE = 0;
constexpr int SVC_MODE_INSTALL = 1;     // --install <service name>
constexpr int SVC_MODE_UNINSTALL = 2;   // --uninstall <service name>

// Start types of the service record, with the service control manager's numbers.
constexpr uint32_t SVC_START_AUTOMATIC = 2;
constexpr uint32_t SVC_START_DEMAND = 3;

// Longer lists are refused with the usage text.
constexpr size_t SVC_ARGS_MAX_ARGUMENTS = 256;    // of the child, and of the shutdown helper
constexpr size_t SVC_ARGS_MAX_EXIT_CODES = 256;   // terminal exit codes

// Settings of one run, in the order of the options' table.
struct svc_args {
    int mode = SVC_MODE_NONE;
    std::string service_name;
    std::vector<std::string> child_arguments;    // entry 0 is the executable
    std::vector<std::string> helper_arguments;   // the shutdown helper's, entry 0 its executable
    int32_t shutdown_helper_timeout = -1;        // milliseconds; -1: not given
    bool watchdog = false;
    int32_t maximum_lifespan = -1;               // milliseconds; -1: not given
    std::vector<int32_t> terminal_exit_codes;    // exit codes after which no restart
    bool has_working_directory = false;
    std::string working_directory;
    bool stdout_to_event_log = false;
    bool stderr_to_event_log = false;
    uint32_t start_type = SVC_START_DEMAND;
    bool quiet = false;
};

// Reads argv[1] .. argv[argc - 1] into args (which starts from its defaults). 1 when the
// command line asks for an installation with a child or for an uninstallation, 0 when the
// usage text is to be shown: no mode, install without a child, an option without its value,
// --arg before --child or --shutdown-helper, a time-out or lifespan that is not a positive
// decimal number, an exit code that is not a signed 32-bit decimal number, a list past its
// limit, or a service name whose registry paths do not fit SVC_SETTINGS_PATH_SIZE.
int parse_svc_args(int argc, const char *const *argv, svc_args *args);

// The usage text with program (the program's own name) in its three places.
std::string format_usage_svc_args(const char *program);
