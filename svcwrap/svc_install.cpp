// svc_install: the service record, the settings key and the event-log source, written in the
// order the run and the event viewer read them.
#include "svc_install.h"

#include <cstdio>
#include <string>

svc_platform svc_platform_native()
{
    return {svc_settings_platform(), svc_manager_platform(), svc_ui_platform()};
}

static int fail_svcwrap(const svc_platform *platform, const char *message)
{
    platform->ui->showMessage(SVC_UI_ERROR, 0, message);
    return 1;
}

static int succeed_svcwrap(const svc_args *args, const svc_platform *platform, const char *message)
{
    if (!args->quiet)
        platform->ui->showMessage(SVC_UI_INFORMATION, 0, message);
    return 0;
}

// Writes one numbered text per entry: "<prefix>0", "<prefix>1", ...
static bool write_list_svcwrap(const svc_settings_slots *s, svc_key *key, const char *prefix,
                               const std::vector<std::string> &list)
{
    for (size_t n = 0; n < list.size(); ++n) {
        const std::string name = prefix + std::to_string(n);
        if (!write_text_svc_settings(s, key, name.c_str(), list[n].c_str()))
            return false;
    }
    return true;
}

// The values of the settings key, in the order of its table.
static bool write_settings_svcwrap(const svc_args *args, const svc_settings_slots *s, svc_key *key)
{
    if (!write_list_svcwrap(s, key, "Arg", args->child_arguments) ||
        !write_list_svcwrap(s, key, "ShutdownHelperArg", args->helper_arguments))
        return false;
    if (args->shutdown_helper_timeout != -1 &&
        !write_dword_svc_settings(s, key, "ShutdownHelperTimeout", static_cast<uint32_t>(args->shutdown_helper_timeout)))
        return false;
    if (args->watchdog && !write_flag_svc_settings(s, key, "Watchdog"))
        return false;
    if (args->maximum_lifespan != -1 &&
        !write_dword_svc_settings(s, key, "MaximumLifespan", static_cast<uint32_t>(args->maximum_lifespan)))
        return false;
    for (size_t n = 0; n < args->terminal_exit_codes.size(); ++n) {
        const std::string name = "TerminalExitCode" + std::to_string(n);
        if (!write_dword_svc_settings(s, key, name.c_str(), static_cast<uint32_t>(args->terminal_exit_codes[n])))
            return false;
    }
    if (args->has_working_directory &&
        !write_text_svc_settings(s, key, "WorkingDirectory", args->working_directory.c_str()))
        return false;
    if (args->stdout_to_event_log && !write_flag_svc_settings(s, key, "StandardOutputToEventLog"))
        return false;
    if (args->stderr_to_event_log && !write_flag_svc_settings(s, key, "StandardErrorToEventLog"))
        return false;
    return true;
}

static bool write_event_source_svcwrap(const svc_args *args, const svc_settings_slots *s, const std::string &own_path)
{
    char path[SVC_SETTINGS_PATH_SIZE];
    if (!format_key_path_svc_settings(path, SVC_EVENT_SOURCE_KEY_FORMAT, args->service_name.c_str()))
        return false;
    svc_key *key = s->createKey(path, SVC_KEY_ALL_ACCESS);
    if (key == nullptr)
        return false;
    // Error, warning and information events.
    const bool ok = write_expand_text_svc_settings(s, key, "EventMessageFile", own_path.c_str()) &&
                    write_dword_svc_settings(s, key, "TypesSupported", 7);
    s->closeKey(key);
    return ok;
}

int install_svcwrap(const svc_args *args, const svc_platform *platform)
{
    const svc_settings_slots *s = platform->settings;
    const svc_manager_slots *m = platform->manager;
    std::string own_path;
    if (args->child_arguments.empty() || !m->getOwnPath(&own_path))
        return fail_svcwrap(platform, SVC_MESSAGE_CANNOT_INSTALL);
    if (!m->checkProgramPath(args->child_arguments[0].c_str()) ||
        (!args->helper_arguments.empty() && !m->checkProgramPath(args->helper_arguments[0].c_str())))
        return fail_svcwrap(platform, SVC_MESSAGE_CANNOT_INSTALL);

    svc_service_record record;
    record.name = args->service_name;
    record.display_name = args->service_name;
    record.start_type = args->start_type;
    record.binary_path = "\"" + own_path + "\"";
    if (!m->createService(&record))
        return fail_svcwrap(platform, SVC_MESSAGE_CANNOT_INSTALL);

    char path[SVC_SETTINGS_PATH_SIZE];
    if (!format_key_path_svc_settings(path, SVC_SETTINGS_KEY_FORMAT, args->service_name.c_str()) ||
        s->deleteKey(path) == SVC_SETTINGS_FAILED)
        return fail_svcwrap(platform, SVC_MESSAGE_CANNOT_INSTALL);
    svc_key *key = s->createKey(path, SVC_KEY_ALL_ACCESS);
    if (key == nullptr)
        return fail_svcwrap(platform, SVC_MESSAGE_CANNOT_INSTALL);
    const bool written = s->restrictKey(key) && write_settings_svcwrap(args, s, key);
    s->closeKey(key);
    if (!written || !write_event_source_svcwrap(args, s, own_path))
        return fail_svcwrap(platform, SVC_MESSAGE_CANNOT_INSTALL);
    return succeed_svcwrap(args, platform, SVC_MESSAGE_INSTALLED);
}

int uninstall_svcwrap(const svc_args *args, const svc_platform *platform)
{
    const svc_settings_slots *s = platform->settings;
    char path[SVC_SETTINGS_PATH_SIZE];
    if (!platform->manager->deleteService(args->service_name.c_str()) ||
        !format_key_path_svc_settings(path, SVC_SETTINGS_KEY_FORMAT, args->service_name.c_str()) ||
        s->deleteKey(path) != SVC_SETTINGS_OK)
        return fail_svcwrap(platform, SVC_MESSAGE_CANNOT_UNINSTALL);
    // The event-log source may already be gone; that is no failure of the uninstallation.
    if (format_key_path_svc_settings(path, SVC_EVENT_SOURCE_KEY_FORMAT, args->service_name.c_str()))
        s->deleteKey(path);
    return succeed_svcwrap(args, platform, SVC_MESSAGE_UNINSTALLED);
}

int run_command_line_svcwrap(int argc, const char *const *argv, const svc_platform *platform)
{
    svc_args args;
    if (!parse_svc_args(argc, argv, &args)) {
        const std::string usage = format_usage_svc_args(argc > 0 ? argv[0] : nullptr);
        platform->ui->showMessage(SVC_UI_INFORMATION, 0, usage.c_str());
        return 1;
    }
    return args.mode == SVC_MODE_INSTALL ? install_svcwrap(&args, platform) : uninstall_svcwrap(&args, platform);
}
