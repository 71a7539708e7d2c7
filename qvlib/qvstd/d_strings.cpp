// d_strings: the vector of strings in one character buffer with a table of offsets; its
// editing operations, its binary record over stdio and vio streams, and its memory image.
#include "qvstd/d_strings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/d_string_io.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_diag.h"
#include "qvstd/viosink.h"

static const char kNoMemory[] = "Can't allocate more memory.";
static const char kVectorName[] = "string vector";
static constexpr uint64_t kRecordSize = sizeof(d_strings);

// ---------------------------------------------------------------------------------------
// Small helpers

static uint32_t offset_at(const d_strings *v, uint32_t index)
{
    return static_cast<uint32_t>(get_at_dl_tab(v->offsets, index));
}

static char *string_at(const d_strings *v, uint32_t index)
{
    return v->chars->buff + offset_at(v, index);
}

static int raise_no_memory()
{
    QV_RAISE(QV_ERR_MEMORY, kNoMemory);
    return 0;
}

// A text that lies inside the vector's own buffer would move or die when the buffer grows
// or is compacted: such a text is copied first.
namespace {
class detached_text {
public:
    detached_text(const d_strings *v, const char *text, uint64_t n) : text_(text)
    {
        const char *buffer = v->chars->buff;
        if (text >= buffer && text < buffer + v->chars->capacity) {
            copy_ = static_cast<char *>(qv_alloc(n + 1));
            if (copy_ != nullptr) {
                memcpy(copy_, text, n);
                copy_[n] = '\0';
            }
            text_ = copy_;
        }
    }
    ~detached_text() { qv_free(copy_); }
    detached_text(const detached_text &) = delete;
    detached_text &operator=(const detached_text &) = delete;
    const char *get() const { return text_; }
    bool failed() const { return text_ == nullptr; }

private:
    const char *text_;
    char *copy_ = nullptr;
};
}  // namespace

// Room for n more bytes and a NUL at used: the buffer grows to 2 × (used + n) + 20 when
// used + n + 10 exceeds it. Offsets and used are 32-bit, which bounds the buffer.
static int make_room(d_strings *v, uint64_t n)
{
    uint64_t used = v->used;
    if (used + n + 10 <= v->chars->capacity)
        return 1;
    if (used + n + 1 > UINT32_MAX)
        return 0;
    return d_string_adjust_size(v->chars, 2 * (used + n) + 20);
}

// Appends n bytes and a NUL at used as the string of index (room already made).
static int append_at(d_strings *v, uint32_t index, const char *text, uint64_t n)
{
    if (set_at_dl_tab(v->offsets, index, static_cast<int32_t>(v->used)) == nullptr)
        return 0;
    memcpy(v->chars->buff + v->used, text, n);
    v->chars->buff[v->used + n] = '\0';
    v->used += static_cast<uint32_t>(n + 1);
    v->last_index = std::max(v->last_index, index);
    return 1;
}

// Rewrites the live strings in index order into a fresh buffer from position 1; empty
// strings go back to offset 0 and dead bytes disappear. 1, or 0 when no buffer was had.
static int compact_d_strings(d_strings *v)
{
    d_string *chars = v->chars;
    // Offsets from a file may share bytes: size the new buffer by what it will hold.
    uint64_t needed = 1;
    for (uint32_t i = 0; i <= v->last_index; ++i) {
        const char *text = string_at(v, i);
        if (*text != '\0')
            needed += strlen(text) + 1;
    }
    uint64_t capacity = std::max<uint64_t>(chars->capacity, needed);
    char *fresh = static_cast<char *>(chars->pool != nullptr ? plmr_alloc(chars->pool, capacity) : qv_alloc(capacity));
    if (fresh == nullptr)
        return 0;
    memset(fresh, 0, capacity);
    int32_t *offsets = get_pointer_dl_tab(v->offsets);
    uint64_t write = 1;
    for (uint32_t i = 0; i <= v->last_index && i < v->offsets->size; ++i) {
        const char *text = chars->buff + static_cast<uint32_t>(offsets[i]);
        if (*text == '\0') {
            offsets[i] = 0;
            continue;
        }
        uint64_t length = strlen(text);
        memcpy(fresh + write, text, length + 1);
        offsets[i] = static_cast<int32_t>(write);
        write += length + 1;
    }
    if (chars->pool == nullptr)
        qv_free(chars->buff);
    chars->buff = fresh;
    chars->capacity = capacity;
    v->used = static_cast<uint32_t>(write);
    return 1;
}

// ---------------------------------------------------------------------------------------
// Life cycle

static void free_heap_parts(d_strings *v)
{
    free_d_string(v->chars);
    free_dl_tab(v->offsets);
    free_d_string(v->scratch);
    qv_free(v);
}

d_strings *init2_d_strings(uint32_t entries, uint32_t characters)
{
    d_strings *v = static_cast<d_strings *>(qv_alloc0(kRecordSize));
    if (v == nullptr)
        return nullptr;
    v->offsets = init_dl_tab(entries);
    v->chars = init_d_string(characters);
    v->scratch = init_d_string(100);
    if (v->offsets == nullptr || v->chars == nullptr || v->scratch == nullptr) {
        free_heap_parts(v);
        return nullptr;
    }
    v->used = 1;
    return v;
}

d_strings *init_d_strings(uint32_t size)
{
    return init2_d_strings(size, size);
}

d_strings *plmr_init_d_strings(uint32_t size, plmr *region)
{
    if (region == nullptr)
        return init_d_strings(size);
    d_strings *v = static_cast<d_strings *>(plmr_alloc(region, kRecordSize));
    if (v == nullptr)
        return nullptr;
    memset(v, 0, kRecordSize);
    // Capacities as the heap vector has them: byte 0 always exists.
    v->offsets = init_dl_tab_with_plmr(size, region);
    v->chars = init_d_string_with_plmr(static_cast<uint64_t>(size) + 1, region);
    v->scratch = init_d_string_with_plmr(101, region);
    if (v->offsets == nullptr || v->chars == nullptr || v->scratch == nullptr)
        return nullptr;   // what was taken stays in the region
    v->used = 1;
    return v;
}

d_strings *clone_d_strings(const d_strings *v)
{
    d_strings *c = static_cast<d_strings *>(qv_alloc0(kRecordSize));
    if (c == nullptr)
        return nullptr;
    c->offsets = clone_dl_tab(v->offsets);
    c->chars = init_d_string(static_cast<uint64_t>(v->used) + 1);
    c->scratch = v->scratch != nullptr ? strdup_d_string(v->scratch->buff) : init_d_string(100);
    if (c->offsets == nullptr || c->chars == nullptr || c->scratch == nullptr) {
        free_heap_parts(c);
        return nullptr;
    }
    memcpy(c->chars->buff, v->chars->buff, v->used);
    c->nb_strings = v->nb_strings;
    c->used = v->used;
    c->last_index = v->last_index;
    return c;
}

void rm_d_strings(d_strings *v, int32_t owner)
{
    if (v == nullptr || owner != v->owner)
        return;
    // Owner -1: a copy over a mapped image; its arrays are not ours to free.
    if (v->owner == -1)
        return;
    if (v->count > 1) {
        v->count--;
        return;
    }
    if (v->chars != nullptr && v->chars->pool != nullptr)
        return;   // goes with its region
    free_heap_parts(v);
}

void clear_d_strings(d_strings *v)
{
    v->nb_strings = 0;
    v->used = 1;
    v->last_index = 0;
    if (v->offsets->size > 0)
        memset(get_pointer_dl_tab(v->offsets), 0, sizeof(int32_t) * v->offsets->size);
    clear_d_string(v->chars);
}

// ---------------------------------------------------------------------------------------
// Access

uint32_t get_nb_strings_d_strings(const d_strings *v)
{
    return v->nb_strings;
}

char *get_at_d_strings(d_string *dest, const d_strings *v, uint32_t index)
{
    char *text = string_at(v, index);
    if (dest != nullptr) {
        if (index <= v->last_index)
            strcpy_d_string(dest, text);
        else
            clear_d_string(dest);
    }
    return text;
}

void display_d_strings(const d_strings *v)
{
    for (uint32_t i = 0; i < v->nb_strings; ++i)
        qv_diag(QV_DIAG_OUTPUT, "%s\n", string_at(v, i));
}

uint32_t findstr_d_strings(const d_strings *v, const char *text)
{
    for (uint32_t i = 0; i < v->nb_strings; ++i) {
        if (strcmp(string_at(v, i), text) == 0)
            return i;
    }
    return QV_NONE;
}

char **get_buffs_d_strings(const d_strings *v)
{
    if (v->nb_strings == 0)
        return nullptr;
    char **copies = static_cast<char **>(qv_alloc0(sizeof(char *) * v->nb_strings));
    if (copies == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < v->nb_strings; ++i) {
        const char *text = string_at(v, i);
        uint64_t length = strlen(text);
        copies[i] = static_cast<char *>(qv_alloc0(length + 1));
        if (copies[i] == nullptr) {
            for (uint32_t j = 0; j < i; ++j)
                qv_free(copies[j]);
            qv_free(copies);
            return nullptr;
        }
        memcpy(copies[i], text, length);
    }
    return copies;
}

// ---------------------------------------------------------------------------------------
// Adding and replacing

int d_strings_add_str_with_length(d_strings *v, const char *text, uint32_t n)
{
    uint32_t index = v->nb_strings;
    if (n == 0) {
        if (set_at_dl_tab(v->offsets, index, 0) == nullptr)
            return raise_no_memory();
    } else {
        detached_text source(v, text, n);
        if (source.failed() || !make_room(v, n) || !append_at(v, index, source.get(), n))
            return raise_no_memory();
    }
    v->last_index = std::max(v->last_index, index);
    v->nb_strings++;
    return 1;
}

int d_strings_add_str(d_strings *v, const char *text)
{
    uint64_t n = strlen(text);
    if (n > UINT32_MAX)
        return raise_no_memory();
    return d_strings_add_str_with_length(v, text, static_cast<uint32_t>(n));
}

// set_at_d_strings and compact_set_at_d_strings: in place over an old string at least as
// long, else appended. The compacting form stores an empty text like any other and
// compacts a full buffer before growing it.
static int set_at_common(d_strings *v, uint32_t index, const char *text, bool compact)
{
    uint64_t n = strlen(text);
    if (n == 0 && !compact) {
        if (set_at_dl_tab(v->offsets, index, 0) == nullptr)
            return raise_no_memory();
        if (index >= v->nb_strings) {
            v->last_index = std::max(v->last_index, index);
            v->nb_strings = index + 1;
        }
        return 1;
    }
    detached_text source(v, text, n);
    if (source.failed())
        return raise_no_memory();
    uint64_t old_length = 0;
    if (index <= v->last_index) {
        const char *old_text = string_at(v, index);
        old_length = strlen(old_text);
        if (v->scratch != nullptr)
            strcpy_d_string(v->scratch, old_text);
    } else if (v->scratch != nullptr) {
        clear_d_string(v->scratch);
    }
    if (index <= v->last_index && old_length >= n) {
        char *place = string_at(v, index);
        memmove(place, source.get(), n);
        place[n] = '\0';
    } else {
        if (compact && static_cast<uint64_t>(v->used) + n + 10 > v->chars->capacity) {
            if (index < v->offsets->size)
                get_pointer_dl_tab(v->offsets)[index] = 0;   // the old string is dropped
            compact_d_strings(v);
        }
        if (!make_room(v, n) || !append_at(v, index, source.get(), n))
            return raise_no_memory();
    }
    if (index >= v->nb_strings)
        v->nb_strings = index + 1;
    return 1;
}

int set_at_d_strings(d_strings *v, uint32_t index, const char *text)
{
    return set_at_common(v, index, text, false);
}

int compact_set_at_d_strings(d_strings *v, uint32_t index, const char *text)
{
    return set_at_common(v, index, text, true);
}

int set_at_d_strings_fixed(d_strings *v, uint32_t index, const char *text, uint32_t width)
{
    uint64_t start = static_cast<uint64_t>(index) * width;
    uint64_t end = start + width;
    if (end > UINT32_MAX)
        return raise_no_memory();
    detached_text source(v, text, width);
    if (source.failed())
        return raise_no_memory();
    if (end > v->chars->capacity && !d_string_adjust_size(v->chars, (2 * static_cast<uint64_t>(index) + 2) * width))
        return raise_no_memory();
    if (set_at_dl_tab(v->offsets, index, static_cast<int32_t>(start)) == nullptr)
        return raise_no_memory();
    memcpy(v->chars->buff + start, source.get(), width);
    v->last_index = std::max(v->last_index, index);
    v->used = std::max(v->used, static_cast<uint32_t>(end));
    if (index >= v->nb_strings)
        v->nb_strings = index + 1;
    return 1;
}

void exchange_d_strings(d_strings *v, uint32_t i, uint32_t j)
{
    if (i > v->last_index || j > v->last_index)
        return;
    int32_t first = get_at_dl_tab(v->offsets, i);
    int32_t second = get_at_dl_tab(v->offsets, j);
    if (set_at_dl_tab(v->offsets, i, second) != nullptr && set_at_dl_tab(v->offsets, j, first) == nullptr)
        set_at_dl_tab(v->offsets, i, first);   // the table could not grow: leave both as they were
}

int strcat_d_strings(d_strings *v, const d_strings *other)
{
    // Snapshot other's counts: other may be v itself.
    uint32_t other_used = other->used;
    uint32_t other_count = other->nb_strings;
    if (other_used == 0)
        return 1;
    uint64_t new_count = static_cast<uint64_t>(v->nb_strings) + other_count;
    if (new_count > UINT32_MAX || !make_room(v, other_used) ||
        !dl_tab_adjust_size(v->offsets, static_cast<uint32_t>(new_count)))
        return raise_no_memory();
    uint32_t base = v->used - 1;   // other's byte 0 lands on our last used byte, a NUL
    memmove(v->chars->buff + base, other->chars->buff, other_used);
    int32_t *offsets = get_pointer_dl_tab(v->offsets);
    for (uint32_t k = 0; k < other_count; ++k)
        offsets[v->nb_strings + k] = static_cast<int32_t>(base + offset_at(other, k));
    // The highest index given a string is new_count - 1; an empty vector has last index 0
    // as a one-string vector does, so the index is not derived from the old last index.
    if (other_count > 0)
        v->last_index = std::max(v->last_index, static_cast<uint32_t>(new_count - 1));
    v->nb_strings = static_cast<uint32_t>(new_count);
    v->used = base + other_used;
    return 1;
}

// ---------------------------------------------------------------------------------------
// Removing

// Moves the offsets after index down by one and adjusts the counts.
static void drop_index(d_strings *v, uint32_t index)
{
    if (index < v->offsets->size)
        shift_dl_tab(v->offsets, index + 1, -1);
    v->nb_strings--;
    if (v->last_index > 0)
        v->last_index--;
}

void remove_string_d_strings(d_strings *v, uint32_t index)
{
    // An empty vector has last index 0 too: index 0 names no string there.
    if (index > v->last_index || index >= v->nb_strings)
        return;
    uint32_t offset = offset_at(v, index);
    char *text = v->chars->buff + offset;
    // Only bytes the string owns come back: an empty string appended from another vector
    // may sit on the NUL that ends the string before it.
    if (offset != 0 && offset + strlen(text) + 1 == v->used && v->chars->buff[offset - 1] == '\0')
        v->used = offset;   // the last string stored: its bytes come back
    else
        *text = '\0';
    drop_index(v, index);
}

void compact_remove_string_d_strings(d_strings *v, uint32_t index)
{
    if (index > v->last_index || index >= v->nb_strings)
        return;
    *string_at(v, index) = '\0';
    drop_index(v, index);
    compact_d_strings(v);
}

// ---------------------------------------------------------------------------------------
// Splitting and joining

// Stores the next field; a field that could not be stored ends the split (the error is raised).
static bool store_field(d_strings *v, uint32_t *count, const char *field)
{
    if (set_at_d_strings(v, *count, field) == 0)
        return false;
    ++*count;
    return true;
}

// Splits a copy of the text in place: each field is written over the bytes it came from
// and ended with a NUL, then stored at the next index.
static uint32_t split_fields(d_strings *v, const char *text, int separator, int escape, bool keep_empty,
                             bool escaped)
{
    uint64_t length = strlen(text);
    char *copy = static_cast<char *>(qv_alloc(length + 1));
    if (copy == nullptr)
        return 0;
    memcpy(copy, text, length + 1);
    const char sep = static_cast<char>(separator);
    const char esc = static_cast<char>(escape);
    uint32_t count = 0;
    uint64_t write = 0;
    uint64_t field = 0;
    bool failed = false;
    for (uint64_t read = 0; read < length; ++read) {
        char c = copy[read];
        if (escaped && c == esc) {
            // A final escape has nothing to escape: it stays a byte of the field.
            copy[write++] = read + 1 < length ? copy[++read] : c;
            continue;
        }
        if (c == sep) {
            copy[write] = '\0';
            if ((keep_empty || write > field) && !store_field(v, &count, copy + field)) {
                failed = true;
                break;
            }
            field = ++write;
            continue;
        }
        copy[write++] = c;
    }
    copy[write] = '\0';
    if (!failed && (keep_empty || write > field))
        store_field(v, &count, copy + field);
    qv_free(copy);
    return count;
}

uint32_t split_string_d_strings(d_strings *v, const char *text, int separator)
{
    return split_fields(v, text, separator, 0, false, false);
}

uint32_t split_string_allow_empty_d_strings(d_strings *v, const char *text, int separator)
{
    return split_fields(v, text, separator, 0, true, false);
}

uint32_t split_escaped_string_d_strings(d_strings *v, const char *text, int separator, int escape)
{
    if (static_cast<char>(separator) == static_cast<char>(escape))
        xabort("sep can't be the same as escape char");
    return split_fields(v, text, separator, escape, false, true);
}

int join_d_strings(const d_strings *v, d_string *dest, int separator, int trailing)
{
    if (v == nullptr || dest == nullptr || static_cast<char>(separator) == '\0')
        return 0;
    clear_d_string(dest);
    for (uint32_t i = 0; i < v->nb_strings; ++i) {
        if (i > 0 && !d_string_add_char(dest, separator))
            return 0;
        if (!fast_strcat_d_string(dest, string_at(v, i)))
            return 0;
    }
    if (trailing && v->nb_strings > 0 && !d_string_add_char(dest, separator))
        return 0;
    return 1;
}

// ---------------------------------------------------------------------------------------
// Binary record

// The bytes the record's header and terminator announce, with the offsets between them.
static uint64_t record_body_bytes(uint32_t count, uint32_t used)
{
    return 4 * (static_cast<uint64_t>(count) + 1) + used;
}

int write_d_strings(FILE *file, const d_strings *v)
{
    if (!qv_write_int32_t(file, static_cast<int32_t>(v->nb_strings)) ||
        !qv_write_int32_t(file, static_cast<int32_t>(v->last_index)) ||
        !qv_write_int32_t(file, static_cast<int32_t>(v->used)))
        return 0;
    uint32_t in_table = std::min(v->nb_strings, v->offsets->size);
    if (qv_write_int32_array(file, get_pointer_dl_tab(v->offsets), in_table) != in_table)
        return 0;
    for (uint32_t i = in_table; i < v->nb_strings; ++i) {   // offsets past the table read 0
        if (!qv_write_int32_t(file, 0))
            return 0;
    }
    uint64_t used = std::min<uint64_t>(v->used, v->chars->capacity);
    return qv_write_int32_t(file, 0) && fwrite(v->chars->buff, 1, used, file) == used;
}

int fwrite_d_strings(const d_strings *v, FILE *file)
{
    return write_d_strings(file, v);
}

int vio_write_d_strings(const d_strings *v, vio_handle *handle)
{
    if (!write_le_int32_vio_handle(handle, static_cast<int32_t>(v->nb_strings)) ||
        !write_le_int32_vio_handle(handle, static_cast<int32_t>(v->last_index)) ||
        !write_le_int32_vio_handle(handle, static_cast<int32_t>(v->used)))
        return 0;
    for (uint32_t i = 0; i <= v->nb_strings; ++i) {   // entry n is the terminator, 0
        if (!write_le_int32_vio_handle(handle, i < v->nb_strings ? get_at_dl_tab(v->offsets, i) : 0))
            return 0;
    }
    uint64_t used = std::min<uint64_t>(v->used, v->chars->capacity);
    return write_vio_handle(handle, v->chars->buff, used) == used;
}

// Reads the record into target; 1, or 0 after raising (target then in an unknown state).
template <typename Source>
static int read_record(Source &source, d_strings *target)
{
    int32_t count;
    int32_t last_index;
    int32_t used;
    if (!source.i32(&count) || !source.i32(&last_index) || !source.i32(&used)) {
        QV_RAISE(QV_ERR_ERROR, "Truncated %s: the stream ends inside its header", kVectorName);
        return 0;
    }
    // Byte 0 is the home of the empty strings, and the last index names at most one slot
    // past the strings (vectors appended to an empty one were stored that way).
    if (count < 0 || used < 1 || last_index < 0 || last_index > count) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt %s: %d strings, last index %d, %d bytes used", kVectorName, count, last_index,
                 used);
        return 0;
    }
    uint32_t n = static_cast<uint32_t>(count);
    uint32_t u = static_cast<uint32_t>(used);
    uint64_t body = record_body_bytes(n, u);
    if (!source.need(body, kVectorName))
        return 0;
    if (n > UINT32_MAX - 10 || u > UINT32_MAX - 10 || !dl_tab_adjust_size(target->offsets, n + 10) ||
        !d_string_adjust_size(target->chars, static_cast<uint64_t>(u) + 10))
        return 0;   // the memory handler has been told
    int32_t *offsets = get_pointer_dl_tab(target->offsets);
    uint64_t offset_bytes = 4 * (static_cast<uint64_t>(n) + 1);
    uint64_t got = source.read(offsets, offset_bytes);
    if (got == offset_bytes)
        got += source.read(target->chars->buff, u);
    if (got != body) {
        QV_RAISE(QV_ERR_ERROR, "Truncated %s: %llu bytes announced, %llu read", kVectorName,
                 static_cast<unsigned long long>(body), static_cast<unsigned long long>(got));
        return 0;
    }
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(offsets);
    for (uint32_t i = 0; i <= n; ++i, bytes += 4) {
        const auto offset = static_cast<uint32_t>(qv_decode_le(bytes, 4));
        if (offset >= u) {
            QV_RAISE(QV_ERR_ERROR, "Corrupt %s: offset %u of string %u is not below %u bytes used", kVectorName,
                     offset, i, u);
            return 0;
        }
        offsets[i] = static_cast<int32_t>(offset);
    }
    // Stale offsets of a reused vector would name old bytes; a NUL after the used bytes
    // ends every string inside them.
    for (uint32_t i = n + 1; i < target->offsets->size; ++i)
        offsets[i] = 0;
    target->chars->buff[u] = '\0';
    target->nb_strings = n;
    target->last_index = static_cast<uint32_t>(last_index);
    target->used = u;
    return 1;
}

template <typename Source>
static d_strings *read_vector(Source &source, d_strings *v)
{
    d_strings *target = v != nullptr ? v : init_d_strings(100);
    if (target == nullptr)
        return nullptr;
    if (read_record(source, target))
        return target;
    if (v == nullptr)
        rm_d_strings(target, target->owner);
    else
        clear_d_strings(v);
    return nullptr;
}

d_strings *read_d_strings(d_strings *v, FILE *file)
{
    qv_file_source source(file);
    return read_vector(source, v);
}

d_strings *fread_d_strings(FILE *file)
{
    return read_d_strings(nullptr, file);
}

d_strings *vio_read_d_strings(vio_handle *handle, d_strings *v)
{
    qv_vio_source source(handle);
    return read_vector(source, v);
}

// ---------------------------------------------------------------------------------------
// Memory image

// The nested images a vector holds, in image order.
static const image_field<d_strings> kImageFields[] = {
    image_nested<d_strings>(offsetof(d_strings, offsets),
                            nested_image_ops<dl_tab, mem_dl_tab, serialize_dl_tab, serialize_to_file_dl_tab,
                                             offset_pointers_dl_tab_with_plmr>),
    image_nested<d_strings>(offsetof(d_strings, chars),
                            nested_image_ops<d_string, mem_d_string, serialize_d_string, serialize_to_file_d_string,
                                             offset_pointers_d_string_with_plmr>),
};

uint64_t mem_d_strings(const d_strings *v)
{
    return mem_image_fields(v, kImageFields);
}

// The scalar fields; the scratch word stays 0, so equal vectors give equal bytes.
static void fill_image_record(d_strings *record, const d_strings *v)
{
    record->count = v->count;
    record->owner = v->owner;
    record->nb_strings = v->nb_strings;
    record->used = v->used;
    record->last_index = v->last_index;
}

uint64_t serialize_d_strings(void *buffer, const d_strings *v)
{
    return serialize_image_fields(buffer, v, kImageFields, {fill_image_record});
}

uint64_t serialize_to_file_d_strings(FILE *file, const d_strings *v)
{
    return serialize_to_file_image_fields(file, v, kImageFields, {fill_image_record});
}

// Every vector has both records. Getters read the characters at each stored offset (0 past
// the table) up to a NUL: every offset must lie in the characters' bytes, and those must
// end with a NUL.
static bool offsets_inside_chars(const dl_tab *offsets, const d_string *chars)
{
    if (offsets == nullptr || chars == nullptr || chars->buff == nullptr || chars->capacity == 0 ||
        chars->buff[chars->capacity - 1] != '\0')
        return false;
    for (uint32_t i = 0; i < offsets->size; i++)
        if (offsets->values[i] < 0 || static_cast<uint64_t>(offsets->values[i]) >= chars->capacity)
            return false;
    return true;
}

d_strings *offset_pointers_d_strings_with_plmr(const d_strings *image, const image_extent *extent, plmr *region)
{
    if (!image_holds(extent, image, kRecordSize, 8))
        return nullptr;
    void *memory = region != nullptr ? plmr_alloc(region, kRecordSize) : qv_alloc(kRecordSize);
    if (memory == nullptr)
        return nullptr;
    d_strings *copy = static_cast<d_strings *>(memory);
    memcpy(copy, image, kRecordSize);
    copy->owner = -1;           // never freed by rm_d_strings: its arrays live in the mapping
    copy->scratch = nullptr;    // the image's scratch word names nothing here
    // A failure leaves the copies made so far in copy, for the release below.
    bool ok = relocate_image_fields(extent, image, copy, region, kImageFields) != 0;
    if (ok && !offsets_inside_chars(copy->offsets, copy->chars)) {
        image_corrupt(extent);
        ok = false;
    }
    if (!ok) {
        if (region == nullptr)
            free_offset_pointers_d_strings(copy);
        return nullptr;
    }
    return copy;
}

d_strings *offset_pointers_d_strings(const d_strings *image, const image_extent *extent)
{
    return offset_pointers_d_strings_with_plmr(image, extent, nullptr);
}

void free_offset_pointers_d_strings(d_strings *copy)
{
    if (copy == nullptr)
        return;
    qv_free(copy->offsets);
    qv_free(copy->chars);
    qv_free(copy);
}
