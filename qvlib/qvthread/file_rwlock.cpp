// The reader/writer lock between processes: a manager of registered lock files, record
// locks polled without waiting, and the pending-writer flag in the file's first byte.
#include "qvthread/file_rwlock.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <limits>
#include <pthread.h>
#include <unistd.h>

#include "qvmemd/mem.h"
#include "qvstd/d_tabs.h"
#include "qvstd/gene.h"
#include "qvstd/pup_exception.h"
#include "qvthread/qvthread.h"
#include "zade/hash_string.h"

namespace {

struct file_rwlock_registry {
    qvlock *lock;                          // serialises registration and release
    uint64_t free_count;                   // slots on the free_slots stack
    dsz_tab *free_slots;                   // slots given back, used as a stack
    uint64_t next_slot;                    // next never-used slot
    dp_tab *locks;                         // slot -> file_rwlock
    dsz_tab *use_counts;                   // slot -> registered users
    hash_string *names;                    // absolute path -> slot + 1; 0 once released
    std::atomic<uint64_t> poll_interval;   // ms; read by holders outside the lock
};

// An entry as this module keeps it: the public record first, so that the two convert.
struct file_rwlock_state {
    file_rwlock entry;
    uint32_t admitted;   // under entry.nlock: 1 once no pending writer of another process holds
                         // back this process's first registration of the file
    uint32_t taking;     // under entry.nlock: 1 while a reader polls for the shared record lock
};

file_rwlock_state *state_of(file_rwlock *entry)
{
    return reinterpret_cast<file_rwlock_state *>(entry);
}

// The holds lock every byte but the last one a file can have; that last byte is the
// pending writers' mark. Each pending writer holds it shared, so any number of them can
// be pending at once, and the kernel drops the mark with a writer that dies. The flag
// byte at offset 0 mirrors it for whoever reads the file.
constexpr off_t kPendingMark = std::numeric_limits<off_t>::max();

// A record lock over [start, start + length) taken or released without waiting: 0 or -1.
int set_range_lock(int fd, short type, off_t start, off_t length)
{
    struct flock range = {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = start;
    range.l_len = length;
    int result;
    do
        result = fcntl(fd, F_SETLK, &range);
    while (result != 0 && errno == EINTR);
    if (result != 0 && errno == ENOLCK)
        QV_RAISE(QV_ERR_ERROR, "No locks available\n");
    return result == 0 ? 0 : -1;
}

int try_hold_lock(int fd, bool exclusive)
{
    return set_range_lock(fd, exclusive ? F_WRLCK : F_RDLCK, 0, kPendingMark);
}

int release_hold_lock(int fd)
{
    return set_range_lock(fd, F_UNLCK, 0, kPendingMark);
}

// Whether a writer of another process is pending on the file (its own marks are not seen).
bool writer_pending_elsewhere(int fd)
{
    struct flock probe = {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = kPendingMark;
    probe.l_len = 1;
    int result;
    do
        result = fcntl(fd, F_GETLK, &probe);
    while (result != 0 && errno == EINTR);
    return result == 0 && probe.l_type != F_UNLCK;
}

// Created and freed under file_rwlock_manager_lock only.
file_rwlock_registry *file_rwlock_manager = nullptr;
pthread_mutex_t file_rwlock_manager_lock = PTHREAD_MUTEX_INITIALIZER;

using steady = std::chrono::steady_clock;

// The time limit of a bounded acquisition, measured on the steady clock.
struct time_limit {
    steady::time_point deadline;
    bool bounded;

    bool expired() const { return bounded && steady::now() >= deadline; }
    // Milliseconds left (0 when none), capped so that it fits the lock calls.
    uint32_t left_ms() const
    {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - steady::now()).count();
        return static_cast<uint32_t>(std::clamp<int64_t>(left, 0, UINT32_MAX));
    }
};

time_limit limit_of(uint32_t ms)
{
    return {steady::now() + std::chrono::milliseconds(ms), true};
}

constexpr time_limit kNoLimit = {steady::time_point{}, false};

void free_registry(file_rwlock_registry *registry)
{
    if (registry->lock != nullptr)
        rm_qvlock(registry->lock);
    free_dsz_tab(registry->free_slots);
    free_dp_tab(registry->locks);
    free_dsz_tab(registry->use_counts);
    rm_hash_string(registry->names, 0);
    registry->~file_rwlock_registry();
    qv_free(registry);
}

file_rwlock_registry *make_registry()
{
    void *block = qv_alloc0(sizeof(file_rwlock_registry));
    if (block == nullptr)
        return nullptr;
    auto *registry = new (block) file_rwlock_registry{};
    registry->lock = init_qvlock();
    registry->free_slots = init_dsz_tab(3);
    registry->locks = init_dp_tab(3);
    registry->use_counts = init_dsz_tab(3);
    registry->names = init_hash_string(3, 0);
    registry->poll_interval = FILE_RWLOCK_POLL_INTERVAL;
    if (registry->lock == nullptr || registry->free_slots == nullptr || registry->locks == nullptr ||
        registry->use_counts == nullptr || registry->names == nullptr) {
        free_registry(registry);
        return nullptr;
    }
    return registry;
}

// The manager, created on first use.
file_rwlock_registry *registry()
{
    pthread_mutex_lock(&file_rwlock_manager_lock);
    if (file_rwlock_manager == nullptr)
        file_rwlock_manager = make_registry();
    file_rwlock_registry *current = file_rwlock_manager;
    pthread_mutex_unlock(&file_rwlock_manager_lock);
    return current;
}

uint32_t poll_interval_ms(file_rwlock_registry *manager)
{
    return static_cast<uint32_t>(std::min<uint64_t>(manager->poll_interval.load(), UINT32_MAX));
}

// Sleeps one poll interval, or less when the time limit comes sooner.
void pause_between_attempts(file_rwlock_registry *manager, const time_limit &limit)
{
    uint32_t ms = poll_interval_ms(manager);
    if (limit.bounded)
        ms = std::min(ms, limit.left_ms());
    sleep_qvthread(ms);
}

// The path with every backslash turned into "/" and made absolute against the working directory;
// null when memory ran out or the working directory cannot be had.
d_string *absolute_lock_path(const char *path)
{
    d_string *relative = strdup_d_string(path);
    d_string *cwd = init_d_string(100);
    d_string *absolute = init_d_string(100);
    bool ok = relative != nullptr && cwd != nullptr && absolute != nullptr;
    if (ok) {
        sedchar_d_string(relative, '\\', '/');
        ok = qv_get_absolute_file_path(absolute, qv_getcwd(cwd), get_buff_d_string(relative)) != nullptr;
    }
    free_d_string(relative);
    free_d_string(cwd);
    if (!ok) {
        free_d_string(absolute);
        return nullptr;
    }
    return absolute;
}

// Writes the pending-writer flag and forces it to disk; a failure is raised and the
// caller goes on.
void set_pending_writer_flag(int fd, int flag)
{
    const char byte = flag != 0 ? '1' : '0';
    ssize_t written;
    do
        written = pwrite(fd, &byte, 1, 0);
    while (written < 0 && errno == EINTR);
    if (written != 1 || fdatasync(fd) != 0)
        QV_RAISE(QV_ERR_ERROR, "failed to set pending-writer flag at fd %d flag to %d\n", fd, flag);
}

// 1 when the file's first byte is '1'.
bool pending_writer_flag_set(int fd)
{
    char byte = 0;
    ssize_t got;
    do
        got = pread(fd, &byte, 1, 0);
    while (got < 0 && errno == EINTR);
    return got == 1 && byte == '1';
}

// For a file this process had not registered: waits while a writer of another process is
// pending, holding no lock meanwhile (other threads register, hold and release on). A '1'
// with no writer pending is a leftover of a writer that finished or died, and is reset.
// false when the time limit ran out first.
bool admit_entry(file_rwlock_registry *manager, file_rwlock *entry, const time_limit &limit)
{
    file_rwlock_state *state = state_of(entry);
    for (;;) {
        lock_qvnlock(entry->nlock);
        const bool admitted = state->admitted != 0;
        unlock_qvnlock(entry->nlock);
        if (admitted)
            return true;
        const bool flagged = pending_writer_flag_set(entry->fd);
        if (!writer_pending_elsewhere(entry->fd)) {
            if (flagged)
                set_pending_writer_flag(entry->fd, 0);
            lock_qvnlock(entry->nlock);
            state->admitted = 1;
            unlock_qvnlock(entry->nlock);
            return true;
        }
        if (limit.expired())
            return false;
        pause_between_attempts(manager, limit);
    }
}

void unregister_entry(file_rwlock *entry);

void free_entry(file_rwlock *entry)
{
    free_d_string(entry->path);
    if (entry->nlock != nullptr)
        free_qvnlock(entry->nlock);
    if (entry->rwlock != nullptr)
        free_qvrwlock(entry->rwlock);
    qv_free(state_of(entry));
}

// Stores a new entry for the open file under a free slot; null when memory ran out.
file_rwlock *add_entry(file_rwlock_registry *manager, d_string *path, int fd, bool admitted)
{
    auto *state = static_cast<file_rwlock_state *>(qv_alloc0(sizeof(file_rwlock_state)));
    if (state == nullptr)
        return nullptr;
    state->admitted = admitted ? 1 : 0;
    file_rwlock *entry = &state->entry;
    entry->path = path;
    entry->fd = fd;
    entry->rwlock = init_qvrwlock();
    entry->nlock = init_qvnlock();
    const bool reuse = manager->free_count > 0;
    entry->slot = reuse ? get_at_dsz_tab(manager->free_slots, manager->free_count - 1) : manager->next_slot;
    if (entry->rwlock == nullptr || entry->nlock == nullptr || entry->slot >= QV_NONE - 1 ||
        call_set_at_dp_tab(manager->locks, static_cast<uint32_t>(entry->slot), entry) == nullptr ||
        set_at_dsz_tab(manager->use_counts, entry->slot, 1) == nullptr ||
        add_elt_hash_string(manager->names, get_buff_d_string(path), static_cast<uint32_t>(entry->slot + 1)) ==
            HASH_STRING_ADD_FAILED) {
        call_set_at_dp_tab(manager->locks, static_cast<uint32_t>(entry->slot), nullptr);
        entry->path = nullptr;   // the caller still owns it
        free_entry(entry);
        return nullptr;
    }
    if (reuse)
        manager->free_count--;
    else
        manager->next_slot++;
    return entry;
}

// Registration; with a bounded limit, waiting for a pending writer ends at the limit.
// That wait happens after the manager's lock is given back.
file_rwlock *register_entry(const char *path, const time_limit &limit)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    file_rwlock_registry *manager = registry();
    if (manager == nullptr)
        return nullptr;
    d_string *absolute = absolute_lock_path(path);
    if (absolute == nullptr)
        return nullptr;
    lock_qvlock(manager->lock);
    const uint32_t info = get_info_hash_string(get_buff_d_string(absolute), manager->names);
    file_rwlock *entry = nullptr;
    if (info != QV_NONE && info != 0) {
        const uint64_t slot = info - 1;
        entry = static_cast<file_rwlock *>(get_at_dp_tab(manager->locks, static_cast<uint32_t>(slot)));
        set_at_dsz_tab(manager->use_counts, slot, get_at_dsz_tab(manager->use_counts, slot) + 1);
        free_d_string(absolute);
    } else {
        // No live entry: no descriptor of this file is open in this process, so closing
        // this one on a failure below drops no lock of ours.
        int fd;
        do
            fd = open(get_buff_d_string(absolute), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        while (fd < 0 && errno == EINTR);
        // A path registered before in this process does not look at the flag again.
        if (fd >= 0)
            entry = add_entry(manager, absolute, fd, info == 0);
        if (entry == nullptr) {
            if (fd >= 0)
                close(fd);
            free_d_string(absolute);
        }
    }
    unlock_qvlock(manager->lock);
    if (entry != nullptr && !admit_entry(manager, entry, limit)) {
        unregister_entry(entry);
        return nullptr;
    }
    return entry;
}

// Gives one registration back; the last one closes the file and frees the entry.
void unregister_entry(file_rwlock *entry)
{
    pthread_mutex_lock(&file_rwlock_manager_lock);
    file_rwlock_registry *manager = file_rwlock_manager;
    pthread_mutex_unlock(&file_rwlock_manager_lock);
    if (manager == nullptr)
        return;   // the manager was freed with the entry registered: it stays open
    lock_qvlock(manager->lock);
    const uint64_t users = get_at_dsz_tab(manager->use_counts, entry->slot);
    if (users > 1) {
        set_at_dsz_tab(manager->use_counts, entry->slot, users - 1);
        unlock_qvlock(manager->lock);
        return;
    }
    set_at_dsz_tab(manager->use_counts, entry->slot, 0);
    chg_info_hash_string(manager->names, get_buff_d_string(entry->path), 0);
    call_set_at_dp_tab(manager->locks, static_cast<uint32_t>(entry->slot), nullptr);
    if (set_at_dsz_tab(manager->free_slots, manager->free_count, entry->slot) != nullptr)
        manager->free_count++;
    // No thread of this process may still be inside a hold of the entry.
    lock_writer_qvrwlock(entry->rwlock);
    close(entry->fd);
    entry->fd = -1;
    unlock_writer_qvrwlock(entry->rwlock);
    free_entry(entry);
    unlock_qvlock(manager->lock);
}

void set_os_lock(file_rwlock *entry, uint32_t os_lock)
{
    lock_qvnlock(entry->nlock);
    entry->os_lock = os_lock;
    unlock_qvnlock(entry->nlock);
}

// Polls for the record lock of a hold until it is taken or the limit runs out; at least
// one attempt.
bool poll_hold_lock(file_rwlock_registry *manager, file_rwlock *entry, bool exclusive, const time_limit &limit)
{
    for (;;) {
        if (exclusive)
            set_pending_writer_flag(entry->fd, 1);
        if (try_hold_lock(entry->fd, exclusive) == 0)
            return true;
        if (limit.expired())
            return false;
        pause_between_attempts(manager, limit);
    }
}

// Read hold after registration. With a bounded limit the in-process hold and the record
// lock share its time; false (nothing held) when it ran out.
bool hold_for_reading(file_rwlock_registry *manager, file_rwlock *entry, const time_limit &limit)
{
    if (!limit.bounded)
        lock_reader_qvrwlock(entry->rwlock);
    else if (lock_reader_with_timeout_qvrwlock(entry->rwlock, limit.left_ms()) == 0)
        return false;
    // The first reader of the process takes the shared record lock for all of them. It
    // polls without nlock, so that the others wait on nlock's condition each with its own
    // limit, and one of them polls on when it gives up.
    file_rwlock_state *state = state_of(entry);
    bool held = true;
    lock_qvnlock(entry->nlock);
    entry->readers++;
    while (entry->os_lock == FILE_RWLOCK_NONE) {
        if (state->taking != 0) {
            if (!limit.bounded) {
                wait_qvnlock(entry->nlock);
            } else if (limit.expired()) {
                held = false;
                break;
            } else {
                wait_with_timeout_qvnlock(entry->nlock, std::max<uint32_t>(limit.left_ms(), 1));
            }
            continue;
        }
        state->taking = 1;
        unlock_qvnlock(entry->nlock);
        const bool taken = poll_hold_lock(manager, entry, false, limit);
        lock_qvnlock(entry->nlock);
        state->taking = 0;
        notify_all_qvnlock(entry->nlock);
        if (!taken) {
            held = false;
            break;
        }
        entry->os_lock = FILE_RWLOCK_SHARED;
    }
    if (!held)
        entry->readers--;
    unlock_qvnlock(entry->nlock);
    if (!held)
        unlock_reader_qvrwlock(entry->rwlock);
    return held;
}

// Write hold after registration. While it polls it holds the pending writers' mark and
// shows the flag; the flag is cleared afterwards unless another process's writer is
// still pending.
bool hold_for_writing(file_rwlock_registry *manager, file_rwlock *entry, const time_limit &limit)
{
    if (!limit.bounded)
        lock_writer_qvrwlock(entry->rwlock);
    else if (lock_writer_with_timeout_qvrwlock(entry->rwlock, limit.left_ms()) == 0)
        return false;
    // Without the mark (only a peer's whole-file hold refuses it) the flag still shows.
    set_range_lock(entry->fd, F_RDLCK, kPendingMark, 1);
    const bool held = poll_hold_lock(manager, entry, true, limit);
    set_range_lock(entry->fd, F_UNLCK, kPendingMark, 1);
    if (!writer_pending_elsewhere(entry->fd))
        set_pending_writer_flag(entry->fd, 0);
    if (held)
        set_os_lock(entry, FILE_RWLOCK_EXCLUSIVE);
    else
        unlock_writer_qvrwlock(entry->rwlock);
    return held;
}

file_rwlock *acquire(const char *path, bool for_writing, const time_limit &limit)
{
    file_rwlock *entry = register_entry(path, limit);
    if (entry == nullptr)
        return nullptr;
    file_rwlock_registry *manager = registry();
    const bool held =
        for_writing ? hold_for_writing(manager, entry, limit) : hold_for_reading(manager, entry, limit);
    if (!held) {
        unregister_entry(entry);
        return nullptr;
    }
    return entry;
}

}  // namespace

void init_file_rwlock()
{
    pthread_mutex_lock(&file_rwlock_manager_lock);
    if (file_rwlock_manager == nullptr)
        file_rwlock_manager = make_registry();
    pthread_mutex_unlock(&file_rwlock_manager_lock);
}

void free_file_rwlock()
{
    pthread_mutex_lock(&file_rwlock_manager_lock);
    if (file_rwlock_manager != nullptr)
        free_registry(file_rwlock_manager);
    file_rwlock_manager = nullptr;
    pthread_mutex_unlock(&file_rwlock_manager_lock);
}

void set_poll_interval_file_rwlock(uint64_t ms)
{
    file_rwlock_registry *manager = registry();
    if (manager != nullptr)
        manager->poll_interval = ms;
}

file_rwlock *get_lock_file_rwlock_manager(const char *path)
{
    return register_entry(path, kNoLimit);
}

file_rwlock *acquire_file_read_lock(const char *path)
{
    return acquire(path, false, kNoLimit);
}

file_rwlock *acquire_file_read_lock_with_timeout(const char *path, uint32_t ms)
{
    return acquire(path, false, limit_of(ms));
}

file_rwlock *acquire_file_write_lock(const char *path)
{
    return acquire(path, true, kNoLimit);
}

file_rwlock *acquire_file_write_lock_with_timeout(const char *path, uint32_t ms)
{
    return acquire(path, true, limit_of(ms));
}

void release_file_read_lock(file_rwlock *entry)
{
    if (QV_FAILED(entry != nullptr))
        return;
    lock_qvnlock(entry->nlock);
    if (entry->readers > 0 && --entry->readers == 0 && entry->os_lock != FILE_RWLOCK_NONE) {
        if (release_hold_lock(entry->fd) != 0)
            QV_RAISE(QV_ERR_ERROR, "%s: failed to unlock file\n", get_buff_d_string(entry->path));
        entry->os_lock = FILE_RWLOCK_NONE;
    }
    unlock_qvnlock(entry->nlock);
    unlock_reader_qvrwlock(entry->rwlock);
    unregister_entry(entry);
}

void release_file_write_lock(file_rwlock *entry)
{
    if (QV_FAILED(entry != nullptr))
        return;
    if (release_hold_lock(entry->fd) != 0)
        QV_RAISE(QV_ERR_ERROR, "%s: failed to unlock file\n", get_buff_d_string(entry->path));
    set_os_lock(entry, FILE_RWLOCK_NONE);
    unlock_writer_qvrwlock(entry->rwlock);
    unregister_entry(entry);
}

void release_by_name_file_rwlock(const char *)
{
}
