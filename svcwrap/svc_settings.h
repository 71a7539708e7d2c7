// svc_settings: the wrapper's settings store, the machine's registry under HKEY_LOCAL_MACHINE.
// A slot record of key and value operations with one row per platform: the Win32 registry
// (svc_settings_win32.cpp) and a Linux stand-in (svc_settings_stand_in.cpp) where a key is a
// directory under a root the caller chooses and a value a file holding its type and bytes.
// The installation writes through it, the service run reads back; the typed helpers below
// size every read from the query and terminate what they read.
#pragma once

#include <cstddef>
#include <cstdint>

// Value types, with the registry's numbers.
constexpr uint32_t SVC_REG_NONE = 0;        // no data: a presence flag
constexpr uint32_t SVC_REG_SZ = 1;          // text with its terminating zero
constexpr uint32_t SVC_REG_EXPAND_SZ = 2;   // text with %VARIABLE% references, terminating zero
constexpr uint32_t SVC_REG_DWORD = 4;       // 32-bit little-endian number

// Access asked of a key.
constexpr uint32_t SVC_KEY_READ = 1;         // query only: what the service run opens
constexpr uint32_t SVC_KEY_ALL_ACCESS = 2;   // what the installation creates with

// Results of queries and deletions.
constexpr int SVC_SETTINGS_OK = 0;
constexpr int SVC_SETTINGS_ABSENT = 1;      // no such value or key
constexpr int SVC_SETTINGS_TOO_BIG = 2;     // the value is larger than the caller's buffer (size set)
constexpr int SVC_SETTINGS_FAILED = 3;      // refused, damaged, or of an unexpected type

// Key paths below HKEY_LOCAL_MACHINE, "%s" the service name; a filled path fits this size.
constexpr size_t SVC_SETTINGS_PATH_SIZE = 1024;
constexpr char SVC_SETTINGS_KEY_FORMAT[] = "Software\\Corvane\\Corvane Service Wrapper\\1.0\\%s";
// Where a 32-bit installer on a 64-bit system leaves the same key.
constexpr char SVC_SETTINGS_WOW64_KEY_FORMAT[] = "Software\\Wow6432Node\\Corvane\\Corvane Service Wrapper\\1.0\\%s";
constexpr char SVC_EVENT_SOURCE_KEY_FORMAT[] = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\%s";

struct svc_key;   // an open key; each row defines its own

// One platform's key and value operations, in the order an installation uses them.
struct svc_settings_slots {
    // Creates the key (and missing parents) or opens it when it exists; null on failure.
    svc_key *(*createKey)(const char *path, uint32_t access) = nullptr;
    // Opens an existing key; null when it is absent or the access is refused.
    svc_key *(*openKey)(const char *path, uint32_t access) = nullptr;
    // Stores size bytes of data as the value's content (data may be null when size is 0);
    // 1 on success, 0 on failure (a key opened for reading refuses).
    int (*writeValue)(svc_key *key, const char *name, uint32_t type, const void *data, uint32_t size) = nullptr;
    // With data null or *size too small: sets *size (and *type) to what the value holds and
    // gives SVC_SETTINGS_OK or SVC_SETTINGS_TOO_BIG; otherwise copies the bytes and sets *size.
    // SVC_SETTINGS_ABSENT or SVC_SETTINGS_FAILED leave both untouched.
    int (*queryValue)(svc_key *key, const char *name, uint32_t *type, void *data, uint32_t *size) = nullptr;
    // Restricts the key to full access for Administrators and SYSTEM, nobody else, and
    // nothing inherited from its parent; 1 on success, 0 on failure.
    int (*restrictKey)(svc_key *key) = nullptr;
    void (*closeKey)(svc_key *key) = nullptr;   // null passes through
    // Deletes a key that has no sub-keys: SVC_SETTINGS_OK, SVC_SETTINGS_ABSENT or SVC_SETTINGS_FAILED.
    int (*deleteKey)(const char *path) = nullptr;
};

// The row of the platform the program was built for. Borrowed, static.
const svc_settings_slots *svc_settings_platform();

// Fills format's "%s" with name into out (SVC_SETTINGS_PATH_SIZE bytes); 1 when it fits,
// 0 (out empty) when it does not.
int format_key_path_svc_settings(char *out, const char *format, const char *name);

// Typed writes; each 1 on success, 0 on failure.
int write_text_svc_settings(const svc_settings_slots *s, svc_key *key, const char *name, const char *text);  // REG_SZ
int write_expand_text_svc_settings(const svc_settings_slots *s, svc_key *key, const char *name, const char *text);
int write_dword_svc_settings(const svc_settings_slots *s, svc_key *key, const char *name, uint32_t value);
int write_flag_svc_settings(const svc_settings_slots *s, svc_key *key, const char *name);   // REG_NONE

// Typed reads. The size is asked first and checked against the buffer, so a value never
// overruns it and a text always ends with a zero, whether or not it was stored with one.
// A text (REG_SZ or REG_EXPAND_SZ) into buffer of size bytes: SVC_SETTINGS_OK, _ABSENT,
// _TOO_BIG (with its zero it needs more than size bytes; buffer empty) or _FAILED (buffer empty).
int read_text_svc_settings(const svc_settings_slots *s, svc_key *key, const char *name, char *buffer, size_t size);
// A REG_DWORD of exactly 4 bytes: SVC_SETTINGS_OK, _ABSENT or _FAILED (another type or size).
int read_dword_svc_settings(const svc_settings_slots *s, svc_key *key, const char *name, uint32_t *value);
// Whether the value exists, whatever its type: SVC_SETTINGS_OK, _ABSENT or _FAILED.
int query_presence_svc_settings(const svc_settings_slots *s, svc_key *key, const char *name);
