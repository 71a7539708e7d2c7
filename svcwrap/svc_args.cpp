// svc_args: the option words, matched whole and case-sensitively; later values replace
// earlier ones, --arg and --no-restart-on-exit-code append, and the first word that is no
// option starts the child's command line.
#include "svc_args.h"

#include <cstring>

#include "svc_settings.h"

// Decimal digits only, with a leading '-' when negative is allowed, within signed 32 bits.
static bool parse_int32_svc_args(const char *text, bool allow_negative, int32_t *value)
{
    const char *p = text;
    const bool negative = allow_negative && *p == '-';
    if (negative)
        ++p;
    if (*p == '\0')
        return false;
    int64_t number = 0;
    for (; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        number = number * 10 + (*p - '0');
        if (number > int64_t{INT32_MAX} + 1)
            return false;
    }
    if (negative)
        number = -number;
    if (number > INT32_MAX || number < INT32_MIN)
        return false;
    *value = static_cast<int32_t>(number);
    return true;
}

// A time in milliseconds: 0 would make the wrapper spin and -1 is "not given", so only a
// positive number is taken.
static bool parse_msecs_svc_args(const char *text, int32_t *value)
{
    int32_t number = 0;
    if (!parse_int32_svc_args(text, false, &number) || number <= 0)
        return false;
    *value = number;
    return true;
}

static bool key_paths_fit_svc_args(const std::string &name)
{
    char path[SVC_SETTINGS_PATH_SIZE];
    for (const char *format : {SVC_SETTINGS_KEY_FORMAT, SVC_SETTINGS_WOW64_KEY_FORMAT, SVC_EVENT_SOURCE_KEY_FORMAT})
        if (!format_key_path_svc_settings(path, format, name.c_str()))
            return false;
    return true;
}

int parse_svc_args(int argc, const char *const *argv, svc_args *args)
{
    std::vector<std::string> *target = nullptr;   // the list --arg appends to
    int i = 1;
    // The value of the option at argv[i], or null (usage) when it is the last argument.
    auto value = [&]() -> const char * { return i + 1 < argc ? argv[++i] : nullptr; };
    for (; i < argc; ++i) {
        const char *word = argv[i];
        const char *v = nullptr;
        if (strcmp(word, "--install") == 0 || strcmp(word, "--uninstall") == 0) {
            const int mode = word[2] == 'i' ? SVC_MODE_INSTALL : SVC_MODE_UNINSTALL;
            if ((v = value()) == nullptr)
                return 0;
            args->mode = mode;
            args->service_name = v;
        } else if (strcmp(word, "--child") == 0 || strcmp(word, "--shutdown-helper") == 0) {
            std::vector<std::string> *list = word[2] == 'c' ? &args->child_arguments : &args->helper_arguments;
            if ((v = value()) == nullptr)
                return 0;
            list->assign(1, v);
            target = list;
        } else if (strcmp(word, "--arg") == 0) {
            if ((v = value()) == nullptr || target == nullptr)
                return 0;
            target->push_back(v);
        } else if (strcmp(word, "--shutdown-helper-timeout") == 0) {
            if ((v = value()) == nullptr || !parse_msecs_svc_args(v, &args->shutdown_helper_timeout))
                return 0;
        } else if (strcmp(word, "--maximum-lifespan") == 0) {
            if ((v = value()) == nullptr || !parse_msecs_svc_args(v, &args->maximum_lifespan))
                return 0;
        } else if (strcmp(word, "--no-restart-on-exit-code") == 0) {
            int32_t code = 0;
            if ((v = value()) == nullptr || !parse_int32_svc_args(v, true, &code))
                return 0;
            args->terminal_exit_codes.push_back(code);
        } else if (strcmp(word, "--working-directory") == 0) {
            if ((v = value()) == nullptr)
                return 0;
            args->has_working_directory = true;
            args->working_directory = v;
        } else if (strcmp(word, "--watchdog") == 0) {
            args->watchdog = true;
        } else if (strcmp(word, "--stdout-to-event-log") == 0) {
            args->stdout_to_event_log = true;
        } else if (strcmp(word, "--stderr-to-event-log") == 0) {
            args->stderr_to_event_log = true;
        } else if (strcmp(word, "--automatic-start") == 0) {
            args->start_type = SVC_START_AUTOMATIC;
        } else if (strcmp(word, "--quiet") == 0) {
            args->quiet = true;
        } else {
            break;   // the child's command line
        }
        if (args->child_arguments.size() > SVC_ARGS_MAX_ARGUMENTS ||
            args->helper_arguments.size() > SVC_ARGS_MAX_ARGUMENTS ||
            args->terminal_exit_codes.size() > SVC_ARGS_MAX_EXIT_CODES)
            return 0;
    }
    for (; i < argc; ++i)
        args->child_arguments.push_back(argv[i]);
    if (args->child_arguments.size() > SVC_ARGS_MAX_ARGUMENTS)
        return 0;
    if (args->mode == SVC_MODE_NONE || (args->mode == SVC_MODE_INSTALL && args->child_arguments.empty()))
        return 0;
    return key_paths_fit_svc_args(args->service_name) ? 1 : 0;
}

std::string format_usage_svc_args(const char *program)
{
    const std::string name = program == nullptr ? "svcwrap" : program;
    return "Usage:\n\n" + name +
           " --install <service name> --child <executable> [ --arg <arg> ] ... [ --shutdown-helper <executable> "
           "[ --arg <arg> ] ... ] [ --shutdown-helper-timeout <msecs> ] [ --watchdog ] [ --maximum-lifespan <msecs> ] "
           "[ --no-restart-on-exit-code <n> ] ... [ --working-directory <absolute path> ] [ --stdout-to-event-log ] "
           "[ --stderr-to-event-log ] [ --automatic-start ] [ --quiet ]\n\n" +
           name + " --uninstall <service name> [ --quiet ]\n\n(when run with no args, " + name + " acts as a service)";
}
