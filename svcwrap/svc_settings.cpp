// svc_settings: the typed writes and reads over any row of the settings store.
#include "svc_settings.h"

#include <cstdio>
#include <cstring>

int format_key_path_svc_settings(char *out, const char *format, const char *name)
{
    const int length = snprintf(out, SVC_SETTINGS_PATH_SIZE, format, name);
    if (length < 0 || static_cast<size_t>(length) >= SVC_SETTINGS_PATH_SIZE) {
        out[0] = '\0';
        return 0;
    }
    return 1;
}

static int write_any_text_svc_settings(const svc_settings_slots *s, svc_key *key, const char *name, uint32_t type,
                                       const char *text)
{
    const size_t length = strlen(text);
    if (length >= UINT32_MAX)
        return 0;
    return s->writeValue(key, name, type, text, static_cast<uint32_t>(length + 1));   // with its zero
}

int write_text_svc_settings(const svc_settings_slots *s, svc_key *key, const char *name, const char *text)
{
    return write_any_text_svc_settings(s, key, name, SVC_REG_SZ, text);
}

int write_expand_text_svc_settings(const svc_settings_slots *s, svc_key *key, const char *name, const char *text)
{
    return write_any_text_svc_settings(s, key, name, SVC_REG_EXPAND_SZ, text);
}

int write_dword_svc_settings(const svc_settings_slots *s, svc_key *key, const char *name, uint32_t value)
{
    const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    return s->writeValue(key, name, SVC_REG_DWORD, bytes, 4);
}

int write_flag_svc_settings(const svc_settings_slots *s, svc_key *key, const char *name)
{
    return s->writeValue(key, name, SVC_REG_NONE, nullptr, 0);
}

int read_text_svc_settings(const svc_settings_slots *s, svc_key *key, const char *name, char *buffer, size_t size)
{
    if (size == 0)
        return SVC_SETTINGS_FAILED;
    buffer[0] = '\0';
    uint32_t type = 0;
    uint32_t needed = 0;
    int status = s->queryValue(key, name, &type, nullptr, &needed);
    if (status != SVC_SETTINGS_OK && status != SVC_SETTINGS_TOO_BIG)
        return status;
    if (type != SVC_REG_SZ && type != SVC_REG_EXPAND_SZ)
        return SVC_SETTINGS_FAILED;
    if (needed > size)
        return SVC_SETTINGS_TOO_BIG;
    uint32_t got = needed;
    status = s->queryValue(key, name, &type, buffer, &got);
    if (status == SVC_SETTINGS_TOO_BIG)   // grew between the two queries
        return SVC_SETTINGS_TOO_BIG;
    if (status != SVC_SETTINGS_OK || got > needed || (type != SVC_REG_SZ && type != SVC_REG_EXPAND_SZ)) {
        buffer[0] = '\0';
        return status == SVC_SETTINGS_ABSENT ? SVC_SETTINGS_ABSENT : SVC_SETTINGS_FAILED;
    }
    // A text that fills the buffer fits only when its own zero ends it.
    if (got == size && buffer[got - 1] != '\0') {
        buffer[0] = '\0';
        return SVC_SETTINGS_TOO_BIG;
    }
    if (got < size)
        buffer[got] = '\0';
    return SVC_SETTINGS_OK;
}

int read_dword_svc_settings(const svc_settings_slots *s, svc_key *key, const char *name, uint32_t *value)
{
    unsigned char bytes[4] = {0, 0, 0, 0};
    uint32_t type = 0;
    uint32_t size = sizeof bytes;
    const int status = s->queryValue(key, name, &type, bytes, &size);
    if (status == SVC_SETTINGS_ABSENT)
        return status;
    if (status != SVC_SETTINGS_OK || type != SVC_REG_DWORD || size != 4)
        return SVC_SETTINGS_FAILED;
    *value = bytes[0] | (uint32_t{bytes[1]} << 8) | (uint32_t{bytes[2]} << 16) | (uint32_t{bytes[3]} << 24);
    return SVC_SETTINGS_OK;
}

int query_presence_svc_settings(const svc_settings_slots *s, svc_key *key, const char *name)
{
    uint32_t type = 0;
    uint32_t size = 0;
    const int status = s->queryValue(key, name, &type, nullptr, &size);
    return status == SVC_SETTINGS_TOO_BIG ? SVC_SETTINGS_OK : status;
}
