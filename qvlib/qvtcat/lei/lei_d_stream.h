// What the engine's records share: the release rule, optional objects behind a marker (or
// the single QV_NONE when absent), and a type/version check that raises with the module's
// location line. Internal to the fact engine's sources.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/shared_uses.h"

struct lei;

constexpr const char *kLeiModule = "qvtcat/lei/lei_d";

// The usual release: nothing for another owner; true when the caller gave back the last use
// and frees the record, else one use fewer. Engines are shared between threads, so the
// count changes in one step.
template <class T> bool last_use_lei(T *record, int32_t owner)
{
    return record != nullptr && record->owner == owner && drop_shared_use(record->count, true);
}

struct lei_writer {
    FILE *file;
    bool ok = true;

    void word(int32_t value) { ok = ok && qv_write_int32_t(file, value) == 1; }
    void word(uint32_t value) { word(static_cast<int32_t>(value)); }
    void words(const uint32_t *values, uint32_t n)
    {
        for (uint32_t i = 0; ok && i < n; i++)
            word(values[i]);
    }
    // The marker and the object, or QV_NONE alone.
    template <class T, class Write>
    void optional(int32_t marker, T *object, Write write)
    {
        if (object == nullptr) {
            word(QV_NONE);
            return;
        }
        word(marker);
        ok = ok && write(file, object) == 1;
    }
};

struct lei_reader {
    FILE *file;
    qv_file_items items{file, "fact engine record"};

    bool word(int32_t *value) { return items.word(value); }
    bool word(uint32_t *value) { return items.word(value); }
    // Any word but the marker means the object is absent. A read object gets one use,
    // which the record being read holds.
    template <class T, class Read, class Use>
    bool optional(int32_t marker, T **slot, Read read, Use take_use)
    {
        int32_t value = 0;
        if (!word(&value))
            return false;
        if (value != marker)
            return true;
        if ((*slot = read(file)) == nullptr)
            return false;
        take_use(*slot);
        return true;
    }
    template <class T, class Read>
    bool optional(int32_t marker, T **slot, Read read)
    {
        return optional(marker, slot, read, [](T *object) { object->count++; });
    }
};

// The two leading words of a record: false after "bad_type" or "Unknown version" (raised
// with the caller's line and name), or the truncation error.
bool read_header_lei(lei_reader &r, int32_t type, const char *bad_type, int32_t lowest, int32_t highest,
                     int32_t *version, int line, const char *function);

// A record of one version behind its type code: the header checked, then a new record
// that body(reader, record) fills; null (the record released) when either fails.
template <class T, class Body>
T *read_record_lei(FILE *file, int32_t type, const char *bad_type, T *(*init)(), void (*rm)(T *, int32_t), Body body,
                   int line, const char *function)
{
    if (file == nullptr)
        return nullptr;
    lei_reader r{file};
    int32_t version = 0;
    if (!read_header_lei(r, type, bad_type, 1, 1, &version, line, function))
        return nullptr;
    T *record = init();
    if (record != nullptr && !body(r, record)) {
        rm(record, 0);
        return nullptr;
    }
    return record;
}

void free_rule_arrays_lei(lei *engine);
