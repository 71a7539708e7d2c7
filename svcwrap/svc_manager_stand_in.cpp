// svc_manager_stand_in: a fake service control manager on Linux. Each record is a file
// <root>/services/<name> of "field=value" lines; names are refused where the real manager
// refuses them (empty, past 256 characters, or holding "/" or "\").
#include "svc_manager.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "svc_stand_in.h"

static bool record_file_stand_in(const char *name, std::string *file)
{
    if (get_root_svc_stand_in().empty() || name == nullptr || name[0] == '\0' || strlen(name) > 256 ||
        strpbrk(name, "/\\") != nullptr || strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
        return false;
    *file = get_root_svc_stand_in() + "/services/" + name;
    return true;
}

static int getOwnPath_stand_in(std::string *path)
{
    char buffer[PATH_MAX + 1];
    const ssize_t length = readlink("/proc/self/exe", buffer, PATH_MAX);
    if (length <= 0)
        return 0;
    path->assign(buffer, static_cast<size_t>(length));
    return 1;
}

static int checkProgramPath_stand_in(const char *path)
{
    struct stat st;
    return path != nullptr && path[0] == '/' && stat(path, &st) == 0 && !S_ISDIR(st.st_mode) ? 1 : 0;
}

static int createService_stand_in(const svc_service_record *record)
{
    std::string file;
    if (!record_file_stand_in(record->name.c_str(), &file))
        return 0;
    const std::string dir = get_root_svc_stand_in() + "/services";
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)
        return 0;
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);   // an existing service fails
    if (fd < 0)
        return 0;
    FILE *out = fdopen(fd, "w");
    if (out == nullptr) {
        close(fd);
        return 0;
    }
    fprintf(out, "name=%s\ndisplay_name=%s\nservice_type=%u\nstart_type=%u\nerror_control=%u\nbinary_path=%s\n"
                 "desired_access=%u\n",
            record->name.c_str(), record->display_name.c_str(), record->service_type, record->start_type,
            record->error_control, record->binary_path.c_str(), record->desired_access);
    return fclose(out) == 0 ? 1 : 0;
}

static int deleteService_stand_in(const char *name)
{
    std::string file;
    return record_file_stand_in(name, &file) && unlink(file.c_str()) == 0 ? 1 : 0;
}

int read_record_svc_manager_stand_in(const char *name, svc_service_record *record)
{
    std::string file;
    if (!record_file_stand_in(name, &file))
        return 0;
    FILE *in = fopen(file.c_str(), "r");
    if (in == nullptr)
        return 0;
    int fields = 0;
    char line[4096];
    while (fgets(line, sizeof line, in) != nullptr) {
        line[strcspn(line, "\n")] = '\0';
        const char *equals = strchr(line, '=');
        if (equals == nullptr)
            continue;
        const std::string field(line, static_cast<size_t>(equals - line));
        const char *v = equals + 1;
        const uint32_t number = static_cast<uint32_t>(strtoul(v, nullptr, 10));
        if (field == "name") record->name = v;
        else if (field == "display_name") record->display_name = v;
        else if (field == "service_type") record->service_type = number;
        else if (field == "start_type") record->start_type = number;
        else if (field == "error_control") record->error_control = number;
        else if (field == "binary_path") record->binary_path = v;
        else if (field == "desired_access") record->desired_access = number;
        else continue;
        ++fields;
    }
    fclose(in);
    return fields == 7 ? 1 : 0;
}

static const svc_manager_slots svc_manager_stand_in_slots = {
    .getOwnPath = getOwnPath_stand_in,
    .checkProgramPath = checkProgramPath_stand_in,
    .createService = createService_stand_in,
    .deleteService = deleteService_stand_in,
};

const svc_manager_slots *svc_manager_platform()
{
    return &svc_manager_stand_in_slots;
}
