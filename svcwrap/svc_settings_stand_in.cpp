// svc_settings_stand_in: the settings store on Linux, a directory per key under
// <root>/registry and a file per value holding its type (4 bytes, little-endian) then its
// bytes. A key opened for reading refuses writes, as the registry does; restricting a key
// leaves its directory to its owner alone.
#include "svc_settings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "svc_stand_in.h"

struct svc_key {
    std::string dir;
    uint32_t access;
};

// A key path's parts, or nothing when one of them could leave its parent's directory.
static bool split_key_path_stand_in(const char *path, std::vector<std::string> *parts)
{
    std::string part;
    for (const char *p = path;; ++p) {
        if (*p == '\\' || *p == '\0') {
            if (part.empty() || part == "." || part == "..")
                return false;
            parts->push_back(part);
            part.clear();
            if (*p == '\0')
                return true;
        } else if (*p == '/') {
            return false;
        } else {
            part += *p;
        }
    }
}

static bool key_dir_stand_in(const char *path, std::string *dir, std::vector<std::string> *parts)
{
    if (get_root_svc_stand_in().empty() || path == nullptr || !split_key_path_stand_in(path, parts))
        return false;
    *dir = get_root_svc_stand_in() + "/registry";
    for (const std::string &part : *parts)
        *dir += "/" + part;
    return true;
}

static bool value_name_ok_stand_in(const char *name)
{
    return name != nullptr && name[0] != '\0' && strchr(name, '/') == nullptr && strcmp(name, ".") != 0 &&
           strcmp(name, "..") != 0;
}

static bool is_dir_stand_in(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

static svc_key *createKey_stand_in(const char *path, uint32_t access)
{
    std::string dir;
    std::vector<std::string> parts;
    if (!key_dir_stand_in(path, &dir, &parts))
        return nullptr;
    std::string at = get_root_svc_stand_in() + "/registry";
    if (mkdir(at.c_str(), 0755) != 0 && errno != EEXIST)
        return nullptr;
    for (const std::string &part : parts) {
        at += "/" + part;
        if (mkdir(at.c_str(), 0755) != 0 && errno != EEXIST)
            return nullptr;
    }
    if (!is_dir_stand_in(dir))
        return nullptr;
    return new svc_key{dir, access};
}

static svc_key *openKey_stand_in(const char *path, uint32_t access)
{
    std::string dir;
    std::vector<std::string> parts;
    if (!key_dir_stand_in(path, &dir, &parts) || !is_dir_stand_in(dir))
        return nullptr;
    return new svc_key{dir, access};
}

static int writeValue_stand_in(svc_key *key, const char *name, uint32_t type, const void *data, uint32_t size)
{
    if (key == nullptr || key->access != SVC_KEY_ALL_ACCESS || !value_name_ok_stand_in(name))
        return 0;
    const std::string file = key->dir + "/" + name;
    FILE *out = fopen(file.c_str(), "wb");
    if (out == nullptr)
        return 0;
    const unsigned char head[4] = {static_cast<unsigned char>(type), static_cast<unsigned char>(type >> 8),
                                   static_cast<unsigned char>(type >> 16), static_cast<unsigned char>(type >> 24)};
    bool ok = fwrite(head, 1, 4, out) == 4 && (size == 0 || fwrite(data, 1, size, out) == size);
    ok = fclose(out) == 0 && ok;
    return ok ? 1 : 0;
}

static int queryValue_stand_in(svc_key *key, const char *name, uint32_t *type, void *data, uint32_t *size)
{
    if (key == nullptr || !value_name_ok_stand_in(name))
        return SVC_SETTINGS_FAILED;
    const std::string file = key->dir + "/" + name;
    FILE *in = fopen(file.c_str(), "rb");
    if (in == nullptr)
        return errno == ENOENT ? SVC_SETTINGS_ABSENT : SVC_SETTINGS_FAILED;
    std::string bytes;
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, in)) > 0)
        bytes.append(chunk, got);
    const bool read_error = ferror(in) != 0;
    fclose(in);
    if (read_error || bytes.size() < 4 || bytes.size() - 4 > UINT32_MAX)
        return SVC_SETTINGS_FAILED;
    const auto *head = reinterpret_cast<const unsigned char *>(bytes.data());
    const uint32_t stored_type = head[0] | (uint32_t{head[1]} << 8) | (uint32_t{head[2]} << 16) | (uint32_t{head[3]} << 24);
    const auto stored_size = static_cast<uint32_t>(bytes.size() - 4);
    *type = stored_type;
    if (data == nullptr) {
        *size = stored_size;
        return SVC_SETTINGS_OK;
    }
    if (*size < stored_size) {
        *size = stored_size;
        return SVC_SETTINGS_TOO_BIG;
    }
    memcpy(data, bytes.data() + 4, stored_size);
    *size = stored_size;
    return SVC_SETTINGS_OK;
}

static int restrictKey_stand_in(svc_key *key)
{
    if (key == nullptr || key->access != SVC_KEY_ALL_ACCESS)
        return 0;
    return chmod(key->dir.c_str(), 0700) == 0 ? 1 : 0;
}

static void closeKey_stand_in(svc_key *key)
{
    delete key;
}

static int deleteKey_stand_in(const char *path)
{
    std::string dir;
    std::vector<std::string> parts;
    if (!key_dir_stand_in(path, &dir, &parts))
        return SVC_SETTINGS_FAILED;
    if (!is_dir_stand_in(dir))
        return SVC_SETTINGS_ABSENT;
    // A key with sub-keys is refused, as the registry refuses it; its values go with it.
    DIR *listing = opendir(dir.c_str());
    if (listing == nullptr)
        return SVC_SETTINGS_FAILED;
    std::vector<std::string> values;
    bool has_sub_key = false;
    while (const dirent *entry = readdir(listing)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
            continue;
        if (is_dir_stand_in(dir + "/" + entry->d_name))
            has_sub_key = true;
        else
            values.push_back(dir + "/" + entry->d_name);
    }
    closedir(listing);
    if (has_sub_key)
        return SVC_SETTINGS_FAILED;
    for (const std::string &value : values)
        if (unlink(value.c_str()) != 0)
            return SVC_SETTINGS_FAILED;
    return rmdir(dir.c_str()) == 0 ? SVC_SETTINGS_OK : SVC_SETTINGS_FAILED;
}

static const svc_settings_slots svc_settings_stand_in_slots = {
    .createKey = createKey_stand_in,
    .openKey = openKey_stand_in,
    .writeValue = writeValue_stand_in,
    .queryValue = queryValue_stand_in,
    .restrictKey = restrictKey_stand_in,
    .closeKey = closeKey_stand_in,
    .deleteKey = deleteKey_stand_in,
};

const svc_settings_slots *svc_settings_platform()
{
    return &svc_settings_stand_in_slots;
}
