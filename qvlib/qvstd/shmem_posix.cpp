// System V shared-memory segments for memory images. Segments are created owner-only and
// exclusive, and attached only when they belong to the effective user: an image relocated
// from a segment another user could write would let that user steer our pointers.
#include "qvstd/shmem.h"

#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include "qvstd/pup_exception.h"

static const char cannot_create[] = "Cannot create shared memory segment\n";
static const char cannot_access[] = "Cannot access shared memory segment\n";

// shmat's failure value.
static bool attach_failed(const void *address)
{
    return address == reinterpret_cast<void *>(-1);
}

void *qv_create_shmem(int key, uint64_t size)
{
    const int id = shmget(static_cast<key_t>(key), static_cast<size_t>(size), IPC_CREAT | IPC_EXCL | 0600);
    if (id < 0) {
        QV_RAISE(QV_ERR_ERROR, "%s", cannot_create);
        return nullptr;
    }
    void *address = shmat(id, nullptr, 0);
    if (attach_failed(address)) {
        shmctl(id, IPC_RMID, nullptr);   // ours and unusable: do not leave it behind
        QV_RAISE(QV_ERR_ERROR, "%s", cannot_create);
        return nullptr;
    }
    memset(address, 0, static_cast<size_t>(size));
    return address;
}

// Attaches the key's segment when it exists, belongs to the effective user and holds at
// least size bytes and no group or other write bit is set; null after raising otherwise.
static void *attach_own_shmem(int key, uint64_t size, int flags)
{
    const int id = shmget(static_cast<key_t>(key), 0, 0);
    shmid_ds status {};
    // A segment another user made or may write could hand the loader forged pointers.
    if (id < 0 || shmctl(id, IPC_STAT, &status) != 0 || status.shm_perm.uid != geteuid() ||
        status.shm_perm.cuid != geteuid() || (status.shm_perm.mode & 022) != 0 || status.shm_segsz < size) {
        QV_RAISE(QV_ERR_ERROR, "%s", cannot_access);
        return nullptr;
    }
    void *address = shmat(id, nullptr, flags);
    if (attach_failed(address)) {
        QV_RAISE(QV_ERR_ERROR, "%s", cannot_access);
        return nullptr;
    }
    return address;
}

void *qv_get_shmem(int key, uint64_t size)
{
    return attach_own_shmem(key, size, 0);
}

const void *qv_get_shmem_read_only(int key, uint64_t size)
{
    return attach_own_shmem(key, size, SHM_RDONLY);
}

int qv_detach_shmem(const void *address)
{
    return address != nullptr && shmdt(address) == 0 ? 0 : -1;
}

void qv_remove_shmem(int key, void *address)
{
    if (address != nullptr)
        shmdt(address);
    const int id = shmget(static_cast<key_t>(key), 0, 0);
    if (id >= 0)
        shmctl(id, IPC_RMID, nullptr);
}
