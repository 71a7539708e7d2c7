// d_strings_vector: entries stored as blocks of NUL-terminated strings in one buffer,
// their binary record, and the reader's checks that every entry decodes inside the bytes read.
#include "qvstd/d_strings_vector.h"

#include <algorithm>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"

static const char kNoMemory[] = "Can't allocate more memory.";
static const char kRecordName[] = "vector of string vectors";

// Offsets and used are stored as int32: the buffer stays below 2 GiB.
static constexpr uint64_t kMaxUsed = INT32_MAX;

d_strings_vector *init_d_strings_vector(uint32_t size)
{
    auto *vector = static_cast<d_strings_vector *>(qv_alloc0(sizeof(d_strings_vector)));
    if (vector == nullptr)
        return nullptr;
    vector->counts = init_dl_tab(size);
    vector->offsets = init_dl_tab(size);
    vector->chars = init_d_string(size);
    if (vector->counts == nullptr || vector->offsets == nullptr || vector->chars == nullptr) {
        free_dl_tab(vector->counts);
        free_dl_tab(vector->offsets);
        free_d_string(vector->chars);
        qv_free(vector);
        return nullptr;
    }
    vector->used = 1;
    return vector;
}

void rm_d_strings_vector(d_strings_vector *vector, int32_t owner)
{
    if (vector == nullptr || vector->owner != owner)
        return;
    if (vector->count > 1) {
        vector->count--;
        return;
    }
    free_d_string(vector->chars);
    free_dl_tab(vector->counts);
    free_dl_tab(vector->offsets);
    qv_free(vector);
}

// Zeroes both tables too: a stale offset left behind would let a later entry be written
// over another entry's block.
void clear_d_strings_vector(d_strings_vector *vector)
{
    vector->nb_entries = 0;
    vector->used = 1;
    clear_dl_tab(vector->counts);
    clear_dl_tab(vector->offsets);
    clear_d_string(vector->chars);
}

// Bytes of the block of an entry: its leading NUL, then each string with its NUL. An
// index without an entry has no block.
static uint64_t block_bytes(const d_strings_vector *vector, uint32_t index)
{
    if (index >= vector->nb_entries)
        return 0;
    const char *text = vector->chars->buff + static_cast<uint32_t>(get_at_dl_tab(vector->offsets, index)) + 1;
    const char *start = text - 1;
    for (int32_t k = get_at_dl_tab(vector->counts, index); k > 0; --k)
        text += strlen(text) + 1;
    return static_cast<uint64_t>(text - start);
}

// The source's strings are taken one by one in index order, not as its raw buffer: empty
// strings share byte 0 there and a rewritten string leaves dead bytes, so the raw buffer
// does not decode back to the same strings.
int set_at_d_strings_vector(d_strings_vector *vector, uint32_t index, const d_strings *source)
{
    const uint32_t n = get_nb_strings_d_strings(source);
    uint64_t needed = 1;
    for (uint32_t i = 0; i < n; ++i)
        needed += strlen(get_at_d_strings(nullptr, source, i)) + 1;
    const uint64_t old_bytes = block_bytes(vector, index);
    uint64_t offset = static_cast<uint32_t>(get_at_dl_tab(vector->offsets, index));
    const bool append = needed > old_bytes;
    if (append) {
        offset = vector->used;
        const uint64_t end = offset + needed;
        if (end > kMaxUsed) {
            QV_RAISE(QV_ERR_MEMORY, kNoMemory);
            return 0;
        }
        if (end + 10 > vector->chars->capacity && !d_string_adjust_size(vector->chars, 2 * end + 20)) {
            QV_RAISE(QV_ERR_MEMORY, kNoMemory);
            return 0;
        }
    }
    // Both slots exist before anything is written: a failure leaves the entry as it was.
    const int32_t old_count = get_at_dl_tab(vector->counts, index);
    if (set_at_dl_tab(vector->counts, index, old_count) == nullptr ||
        set_at_dl_tab(vector->offsets, index, get_at_dl_tab(vector->offsets, index)) == nullptr) {
        QV_RAISE(QV_ERR_MEMORY, kNoMemory);
        return 0;
    }
    char *write = vector->chars->buff + offset;
    *write++ = '\0';
    for (uint32_t i = 0; i < n; ++i) {
        const char *text = get_at_d_strings(nullptr, source, i);
        const size_t length = strlen(text) + 1;
        memcpy(write, text, length);
        write += length;
    }
    set_at_dl_tab(vector->offsets, index, static_cast<int32_t>(offset));
    set_at_dl_tab(vector->counts, index, static_cast<int32_t>(n));
    if (append)
        vector->used = static_cast<uint32_t>(offset + needed);
    vector->nb_entries = std::max(vector->nb_entries, index + 1);
    return 1;
}

uint32_t get_at_d_strings_vector(d_strings *dest, const d_strings_vector *vector, uint32_t index)
{
    clear_d_strings(dest);
    if (index < vector->nb_entries) {
        const char *text = vector->chars->buff + static_cast<uint32_t>(get_at_dl_tab(vector->offsets, index)) + 1;
        for (int32_t k = get_at_dl_tab(vector->counts, index); k > 0; --k) {
            if (!d_strings_add_str(dest, text))
                return 0;
            text += strlen(text) + 1;
        }
    }
    return dest->used;
}

// ---------------------------------------------------------------------------------------
// Binary record: see the header for the layout.

int write_d_strings_vector(FILE *file, const d_strings_vector *vector)
{
    const uint32_t n = vector->nb_entries;
    if (!qv_write_int32_t(file, static_cast<int32_t>(vector->count)) || !qv_write_int32_t(file, vector->owner) ||
        !qv_write_int32_t(file, static_cast<int32_t>(n)))
        return 0;
    for (const dl_tab *table : {vector->counts, vector->offsets}) {
        for (uint64_t i = 0; i <= n; ++i) {
            if (!qv_write_int32_t(file, get_at_dl_tab(table, static_cast<uint32_t>(i))))
                return 0;
        }
    }
    const uint64_t used = std::min<uint64_t>(vector->used, vector->chars->capacity);
    return qv_write_int32_t(file, static_cast<int32_t>(used)) && fwrite(vector->chars->buff, 1, used, file) == used;
}

// Every entry 0..n must name count strings inside the used bytes, each ended by a NUL.
// nuls_after[p] counts the NULs in [p, used): an entry at offset o is sound when o < used
// and at least count NULs follow its leading one. Linear however entries share bytes.
static bool entries_decode(const d_strings_vector *vector, uint32_t n, uint32_t used)
{
    auto *nuls_after = static_cast<uint32_t *>(qv_alloc((static_cast<uint64_t>(used) + 1) * sizeof(uint32_t)));
    if (nuls_after == nullptr)
        return false;
    nuls_after[used] = 0;
    for (uint32_t p = used; p-- > 0;)
        nuls_after[p] = nuls_after[p + 1] + (vector->chars->buff[p] == '\0' ? 1 : 0);
    bool sound = true;
    for (uint64_t i = 0; i <= n && sound; ++i) {
        const int32_t count = get_at_dl_tab(vector->counts, static_cast<uint32_t>(i));
        const uint32_t offset = static_cast<uint32_t>(get_at_dl_tab(vector->offsets, static_cast<uint32_t>(i)));
        if (count < 0 || offset >= used || (count > 0 && nuls_after[offset + 1] < static_cast<uint32_t>(count))) {
            QV_RAISE(QV_ERR_ERROR, "Corrupt %s: entry %llu (%d strings at offset %u) does not fit %u bytes used",
                     kRecordName, static_cast<unsigned long long>(i), count, offset, used);
            sound = false;
        }
    }
    qv_free(nuls_after);
    return sound;
}

// Reads the record into vector; 1, or 0 after raising (vector's fields then undefined).
static int read_record(d_strings_vector *vector, FILE *file, int32_t *count, int32_t *owner)
{
    int32_t entries = 0;
    if (!qv_try_read_int32_t(file, count) || !qv_try_read_int32_t(file, owner) ||
        !qv_try_read_int32_t(file, &entries)) {
        QV_RAISE(QV_ERR_ERROR, "Truncated %s: the stream ends inside its header", kRecordName);
        return 0;
    }
    if (entries < 0 || static_cast<uint64_t>(entries) + 10 > INT32_MAX) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt %s: %d entries", kRecordName, entries);
        return 0;
    }
    const uint32_t n = static_cast<uint32_t>(entries);
    const uint64_t table_bytes = 4 * (static_cast<uint64_t>(n) + 1);
    if (!qv_check_remaining_bytes(file, 2 * table_bytes + 4, kRecordName))
        return 0;
    if (!dl_tab_adjust_size(vector->counts, n + 10) || !dl_tab_adjust_size(vector->offsets, n + 10))
        return 0;   // the allocator has reported it
    for (dl_tab *table : {vector->counts, vector->offsets}) {
        if (qv_read_int32_array(file, get_pointer_dl_tab(table), n + 1) != n + 1) {
            QV_RAISE(QV_ERR_ERROR, "Truncated %s: the stream ends inside its tables", kRecordName);
            return 0;
        }
    }
    int32_t used = 0;
    if (!qv_try_read_int32_t(file, &used)) {
        QV_RAISE(QV_ERR_ERROR, "Truncated %s: the stream ends before its used bytes", kRecordName);
        return 0;
    }
    if (used < 1) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt %s: %d bytes used", kRecordName, used);
        return 0;
    }
    const uint32_t u = static_cast<uint32_t>(used);
    if (!qv_check_remaining_bytes(file, u, kRecordName))
        return 0;
    if (!d_string_adjust_size(vector->chars, static_cast<uint64_t>(u) + 10))
        return 0;
    if (fread(vector->chars->buff, 1, u, file) != u) {
        QV_RAISE(QV_ERR_ERROR, "Truncated %s: the stream ends inside its %u bytes", kRecordName, u);
        return 0;
    }
    vector->chars->buff[u] = '\0';
    if (!entries_decode(vector, n, u))
        return 0;
    vector->nb_entries = n;
    vector->used = u;
    return 1;
}

uint32_t read_d_strings_vector(d_strings_vector *vector, FILE *file)
{
    // Slots past the record's n + 1 must not keep the entries of the vector's old life.
    clear_d_strings_vector(vector);
    int32_t count = 0;
    int32_t owner = 0;
    if (!read_record(vector, file, &count, &owner)) {
        clear_d_strings_vector(vector);
        return 0;
    }
    vector->count = static_cast<uint32_t>(count);
    vector->owner = owner;
    return vector->used;
}
