// svc_settings_win32: the settings store in the registry under HKEY_LOCAL_MACHINE, the
// native view (a 64-bit program sees no Wow6432Node redirection).
#include "svc_settings.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

struct svc_key {
    HKEY handle;
    uint32_t access;
};

static REGSAM sam_of_access_win32(uint32_t access)
{
    return access == SVC_KEY_ALL_ACCESS ? KEY_ALL_ACCESS : KEY_READ;
}

static svc_key *createKey_win32(const char *path, uint32_t access)
{
    HKEY handle = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, REG_OPTION_NON_VOLATILE, sam_of_access_win32(access),
                        nullptr, &handle, &disposition) != ERROR_SUCCESS)
        return nullptr;
    return new svc_key{handle, access};
}

static svc_key *openKey_win32(const char *path, uint32_t access)
{
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, sam_of_access_win32(access), &handle) != ERROR_SUCCESS)
        return nullptr;
    return new svc_key{handle, access};
}

static int writeValue_win32(svc_key *key, const char *name, uint32_t type, const void *data, uint32_t size)
{
    if (key == nullptr)
        return 0;
    return RegSetValueExA(key->handle, name, 0, type, static_cast<const BYTE *>(data), size) == ERROR_SUCCESS ? 1 : 0;
}

static int queryValue_win32(svc_key *key, const char *name, uint32_t *type, void *data, uint32_t *size)
{
    if (key == nullptr)
        return SVC_SETTINGS_FAILED;
    DWORD stored_type = 0;
    DWORD stored_size = data == nullptr ? 0 : *size;
    const LONG status = RegQueryValueExA(key->handle, name, nullptr, &stored_type, static_cast<BYTE *>(data), &stored_size);
    if (status == ERROR_FILE_NOT_FOUND)
        return SVC_SETTINGS_ABSENT;
    if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA)
        return SVC_SETTINGS_FAILED;
    *type = stored_type;
    *size = stored_size;
    return status == ERROR_MORE_DATA ? SVC_SETTINGS_TOO_BIG : SVC_SETTINGS_OK;
}

// Full access for Administrators (BA) and SYSTEM (SY), inherited by sub-keys, and a
// protected list (P), so that nothing the parent grants reaches the key.
static const char restricted_key_descriptor[] = "D:P(A;OICI;KA;;;BA)(A;OICI;KA;;;SY)";

static int restrictKey_win32(svc_key *key)
{
    if (key == nullptr)
        return 0;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(restricted_key_descriptor, SDDL_REVISION_1, &descriptor,
                                                              nullptr))
        return 0;
    const LONG status = RegSetKeySecurity(key->handle, DACL_SECURITY_INFORMATION, descriptor);
    LocalFree(descriptor);
    return status == ERROR_SUCCESS ? 1 : 0;
}

static void closeKey_win32(svc_key *key)
{
    if (key == nullptr)
        return;
    RegCloseKey(key->handle);
    delete key;
}

static int deleteKey_win32(const char *path)
{
    const LONG status = RegDeleteKeyA(HKEY_LOCAL_MACHINE, path);
    if (status == ERROR_SUCCESS)
        return SVC_SETTINGS_OK;
    return status == ERROR_FILE_NOT_FOUND ? SVC_SETTINGS_ABSENT : SVC_SETTINGS_FAILED;
}

static const svc_settings_slots svc_settings_win32_slots = {
    .createKey = createKey_win32,
    .openKey = openKey_win32,
    .writeValue = writeValue_win32,
    .queryValue = queryValue_win32,
    .restrictKey = restrictKey_win32,
    .closeKey = closeKey_win32,
    .deleteKey = deleteKey_win32,
};

const svc_settings_slots *svc_settings_platform()
{
    return &svc_settings_win32_slots;
}
