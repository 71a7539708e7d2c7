// fpat_reader: the bounded reader of the matcher's stored records (the matcher itself and
// its information table). Every count is checked against the bytes left before anything is
// allocated; the first fault clears ok and every later read gives nothing, so a record that
// ends early or names impossible sizes is refused whole. Internal to the phrase matcher.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/pup_exception.h"

struct fpat_reader {
    FILE *file;
    const char *what;   // what the record is, for "Truncated %s"
    bool ok = true;

    int32_t word()
    {
        int32_t value = 0;
        if (ok && qv_try_read_int32_t(file, &value) != 1) {
            QV_RAISE(QV_ERR_ERROR, "Truncated %s\n", what);
            ok = false;
        }
        return value;
    }
    // count items of size bytes may follow.
    bool room(uint64_t count, uint64_t size)
    {
        ok = ok && qv_check_remaining_bytes(file, count * size, what) == 1;
        return ok;
    }
    // count little-endian items, with extra zeroed ones after them.
    template <typename T> T *array(uint32_t count, uint32_t extra = 0)
    {
        if (!room(count, sizeof(T)))
            return nullptr;
        auto *values = static_cast<T *>(qv_alloc0((static_cast<uint64_t>(count) + extra) * sizeof(T)));
        if (values == nullptr) {
            ok = false;
            return nullptr;
        }
        if (fread(values, sizeof(T), count, file) != count) {
            QV_RAISE(QV_ERR_ERROR, "Truncated %s\n", what);
            ok = false;
        }
        if constexpr (sizeof(T) == 4) {
            // Stored little-endian; decode in place so a big-endian host reads them alike.
            for (uint32_t i = 0; i < count; i++)
                values[i] = static_cast<T>(qv_decode_le(reinterpret_cast<const unsigned char *>(&values[i]), 4));
        }
        return values;
    }
    // count int32 words; null without a fault for none.
    int32_t *words(uint32_t count) { return count == 0 ? nullptr : array<int32_t>(count); }
    uint32_t count_of(uint64_t item_size)
    {
        const auto n = static_cast<uint32_t>(word());
        room(n, item_size);
        return ok ? n : 0;
    }
    fso *automaton()
    {
        if (!ok)
            return nullptr;
        fso *f = read_fsobject(file);
        if (f == nullptr)
            ok = false;
        else
            f->count++;
        return f;
    }
};
