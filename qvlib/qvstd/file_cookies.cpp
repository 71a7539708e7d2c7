// File cookies: the process-wide registry of streams and of the shareable objects written
// to or read from each. An entry lives until the registry is freed, but matches its stream
// only while unreleased, so a reused FILE handle starts afresh at cookie 0.
#include "qvstd/file_cookies.h"

#include <cstring>
#include <mutex>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/pup_exception.h"

file_cookies *gf_cookies = nullptr;

static const char object_not_recovered[] = "Object not recovered from cookie.";

// Registry and entry arrays start with 10 slots and grow to the needed index + 10.
constexpr uint32_t file_cookies_growth = 10;

namespace {

// Streams of different threads share the one registry (two threads loading two files that
// both hold shared objects); every public call holds this lock, re-entered by the calls
// that go through one another.
std::recursive_mutex &registry_lock()
{
    static std::recursive_mutex lock;
    return lock;
}

// Resizes an array of count elements of T to new_count, zeroing the new tail; 1 or 0.
template <typename T>
int grow_array(T **array, uint32_t count, uint32_t new_count)
{
    auto *grown = static_cast<T *>(qv_realloc(*array, sizeof(T) * static_cast<uint64_t>(new_count)));
    if (grown == nullptr)
        return 0;
    memset(static_cast<void *>(grown + count), 0, sizeof(T) * static_cast<uint64_t>(new_count - count));
    *array = grown;
    return 1;
}

// Room for entry index `needed` in every per-entry array; 1 or 0 (arrays then unchanged
// in length, though some may already be larger: capacity only moves when all grew).
int reserve_files(file_cookies *registry, uint32_t needed)
{
    if (needed < registry->capacity)
        return 1;
    const uint32_t new_capacity = needed + file_cookies_growth;
    const uint32_t old = registry->capacity;
    if (!grow_array(&registry->files, old, new_capacity) || !grow_array(&registry->released, old, new_capacity) ||
        !grow_array(&registry->nb_objects, old, new_capacity) || !grow_array(&registry->objects, old, new_capacity) ||
        !grow_array(&registry->objects_capacity, old, new_capacity) || !grow_array(&registry->types, old, new_capacity))
        return 0;
    registry->capacity = new_capacity;
    return 1;
}

// Room for cookie `needed` in an entry's object array; 1 or 0.
int reserve_objects(file_cookies *registry, uint32_t index, uint32_t needed)
{
    if (needed < registry->objects_capacity[index])
        return 1;
    const uint32_t new_capacity = needed + file_cookies_growth;
    if (!grow_array(&registry->objects[index], registry->objects_capacity[index], new_capacity) ||
        !grow_array(&registry->types[index], registry->objects_capacity[index], new_capacity))
        return 0;
    registry->objects_capacity[index] = new_capacity;
    return 1;
}

// The stream's open entry in the process's registry, creating both when missing;
// QV_NONE when memory ran out.
uint32_t open_entry_file_cookies(FILE *file)
{
    if (gf_cookies == nullptr) {
        gf_cookies = init_file_cookies();
        if (gf_cookies == nullptr)
            return QV_NONE;
    }
    uint32_t index;
    if (isin_file_file_cookies(file, gf_cookies, &index))
        return index;
    return add_new_file_file_cookies(gf_cookies, file);
}

int write_cookie_record(FILE *file, int32_t flag, int32_t cookie)
{
    const int flag_written = qv_write_int32_t(file, flag);
    return flag_written & qv_write_int32_t(file, cookie);
}

}  // namespace

// ---------------------------------------------------------------- lower level

file_cookies *init_file_cookies()
{
    auto *registry = static_cast<file_cookies *>(qv_alloc0(sizeof(file_cookies)));
    if (registry == nullptr)
        return nullptr;
    if (!reserve_files(registry, 0)) {
        rm_file_cookies(registry, 0);
        return nullptr;
    }
    return registry;
}

void rm_file_cookies(file_cookies *registry, int32_t)
{
    if (registry == nullptr)
        return;
    if (registry->objects != nullptr) {
        for (uint32_t i = 0; i < registry->capacity; i++)
            qv_free(static_cast<void *>(registry->objects[i]));
    }
    if (registry->types != nullptr) {
        for (uint32_t i = 0; i < registry->capacity; i++)
            qv_free(registry->types[i]);
    }
    qv_free(static_cast<void *>(registry->types));
    qv_free(static_cast<void *>(registry->files));
    qv_free(registry->released);
    qv_free(registry->nb_objects);
    qv_free(static_cast<void *>(registry->objects));
    qv_free(registry->objects_capacity);
    qv_free(registry);
}

int isin_file_file_cookies(FILE *file, const file_cookies *registry, uint32_t *index)
{
    std::lock_guard<std::recursive_mutex> hold(registry_lock());
    if (registry == nullptr)
        registry = gf_cookies;
    if (registry == nullptr)
        return 0;
    for (uint32_t i = 0; i < registry->nb_files; i++) {
        if (registry->files[i] == file && registry->released[i] == 0) {
            *index = i;
            return 1;
        }
    }
    return 0;
}

uint32_t add_new_file_file_cookies(file_cookies *registry, FILE *file)
{
    std::lock_guard<std::recursive_mutex> hold(registry_lock());
    const uint32_t index = registry->nb_files;
    if (!reserve_files(registry, index) || !reserve_objects(registry, index, 0))
        return QV_NONE;
    registry->files[index] = file;
    registry->released[index] = 0;
    registry->nb_objects[index] = 0;
    registry->nb_files++;
    return index;
}

int isin_object_file_cookies(FILE *, const file_cookies *registry, uint32_t index, const void *object,
                             int32_t *cookie)
{
    std::lock_guard<std::recursive_mutex> hold(registry_lock());
    if (registry == nullptr || index >= registry->nb_files)
        return 0;
    for (uint32_t i = 0; i < registry->nb_objects[index]; i++) {
        if (registry->objects[index][i] == object) {
            *cookie = static_cast<int32_t>(i);
            return 1;
        }
    }
    return 0;
}

int32_t add_new_object_file_cookies(file_cookies *registry, uint32_t index, const void *object)
{
    std::lock_guard<std::recursive_mutex> hold(registry_lock());
    const uint32_t cookie = registry->nb_objects[index];
    if (cookie >= static_cast<uint32_t>(INT32_MAX) || !reserve_objects(registry, index, cookie))
        return -1;
    registry->objects[index][cookie] = object;
    registry->types[index][cookie] = 0;
    registry->nb_objects[index]++;
    return static_cast<int32_t>(cookie);
}

// ---------------------------------------------------------------- writing

int already_cooked_write_file_cookies(FILE *file, const void *object, int32_t *cookie)
{
    std::lock_guard<std::recursive_mutex> hold(registry_lock());
    uint32_t index;
    if (gf_cookies == nullptr || !isin_file_file_cookies(file, gf_cookies, &index))
        return 0;
    return isin_object_file_cookies(file, gf_cookies, index, object, cookie);
}

int write_cookie_file_cookies(FILE *file, int32_t cookie)
{
    return write_cookie_record(file, 0, cookie);
}

int32_t get_new_write_cookie_file_cookies(FILE *file, const void *object)
{
    std::lock_guard<std::recursive_mutex> hold(registry_lock());
    const uint32_t index = open_entry_file_cookies(file);
    if (index == QV_NONE)
        return -1;
    int32_t cookie;
    if (isin_object_file_cookies(file, gf_cookies, index, object, &cookie))
        return cookie;
    return add_new_object_file_cookies(gf_cookies, index, object);
}

int write_cookie_first_time_file_cookies(FILE *file, int32_t cookie)
{
    return write_cookie_record(file, 1, cookie);
}

// ---------------------------------------------------------------- reading

int32_t read_cookie(FILE *file, int32_t *first_time)
{
    int32_t flag;
    int32_t cookie;
    // A truncated record must not pass for cookie 0: -1 matches no object.
    if (!qv_try_read_int32_t(file, &flag) || !qv_try_read_int32_t(file, &cookie)) {
        *first_time = 0;
        return -1;
    }
    *first_time = flag != 0 ? 1 : 0;
    return cookie;
}

void *get_object_from_file_cookies(int32_t cookie, FILE *file)
{
    return get_typed_object_from_file_cookies(cookie, 0, file);
}

// Type 0 asks for an object of any type (the untyped interface).
void *get_typed_object_from_file_cookies(int32_t cookie, uint32_t type, FILE *file)
{
    std::lock_guard<std::recursive_mutex> hold(registry_lock());
    uint32_t index;
    if (cookie < 0 || gf_cookies == nullptr || !isin_file_file_cookies(file, gf_cookies, &index) ||
        static_cast<uint32_t>(cookie) >= gf_cookies->nb_objects[index] ||
        gf_cookies->objects[index][cookie] == nullptr ||
        (type != 0 && gf_cookies->types[index][cookie] != type)) {
        QV_RAISE(QV_ERR_ERROR, "%s", object_not_recovered);
        return nullptr;
    }
    // Objects registered on reading belong to the reader, which gets them back writable.
    return const_cast<void *>(gf_cookies->objects[index][cookie]);
}

int add_object_file_cookies(int32_t cookie, const void *object, FILE *file)
{
    return add_typed_object_file_cookies(cookie, object, 0, file);
}

int add_typed_object_file_cookies(int32_t cookie, const void *object, uint32_t type, FILE *file)
{
    std::lock_guard<std::recursive_mutex> hold(registry_lock());
    if (cookie < 0) {
        QV_RAISE(QV_ERR_ERROR, "Invalid cookie (%d).", cookie);
        return 0;
    }
    const uint32_t index = open_entry_file_cookies(file);
    if (index == QV_NONE)
        return 0;
    const uint32_t count = gf_cookies->nb_objects[index];
    const auto position = static_cast<uint32_t>(cookie);
    if (position > count && position - count > static_cast<uint32_t>(FILE_COOKIES_MAX_GAP)) {
        QV_RAISE(QV_ERR_ERROR, "Invalid cookie (%d).", cookie);
        return 0;
    }
    if (!reserve_objects(gf_cookies, index, position))
        return 0;
    // Slots between the count and the cookie are already null: arrays grow zero-filled.
    gf_cookies->objects[index][position] = object;
    gf_cookies->types[index][position] = type;
    if (position >= count)
        gf_cookies->nb_objects[index] = position + 1;
    return 1;
}

// ---------------------------------------------------------------- closing

void release_file_file_cookies(FILE *file)
{
    std::lock_guard<std::recursive_mutex> hold(registry_lock());
    if (gf_cookies == nullptr)
        return;
    uint32_t index;
    if (isin_file_file_cookies(file, gf_cookies, &index))
        gf_cookies->released[index] = 1;
    for (uint32_t i = 0; i < gf_cookies->nb_files; i++) {
        if (gf_cookies->released[i] == 0)
            return;
    }
    rm_file_cookies(gf_cookies, 0);
    gf_cookies = nullptr;
}

int p_fclose(FILE *file)
{
    if (QV_FAILED(file != NULL))
        return EOF;
    release_file_file_cookies(file);
    return fclose(file);
}

void set_binary_mode_file_cookies(FILE *)
{
    // POSIX streams are never translated.
}
