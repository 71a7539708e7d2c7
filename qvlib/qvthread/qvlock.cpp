// The plain mutex and the mutex with one condition variable.
#include "qvthread/qvlock.h"

#include <sys/time.h>

#include <cerrno>
#include <ctime>

#include "qvmemd/mem.h"
#include "qvstd/pup_exception.h"

static const char kLockFailed[] = "Unable to initialise lock (error %d)";

qvlock *init_qvlock()
{
    qvlock *l = static_cast<qvlock *>(qv_alloc(sizeof(qvlock)));
    if (l == nullptr)
        return nullptr;   // memory error already reported
    int result = pthread_mutex_init(&l->mutex, nullptr);
    if (result != 0) {
        qv_free(l);
        QV_RAISE(QV_ERR_ERROR, kLockFailed, result);
        return nullptr;
    }
    return l;
}

int lock_qvlock(qvlock *l)
{
    return pthread_mutex_lock(&l->mutex);
}

int unlock_qvlock(qvlock *l)
{
    return pthread_mutex_unlock(&l->mutex);
}

int rm_qvlock(qvlock *l)
{
    int result = pthread_mutex_destroy(&l->mutex);
    qv_free(l);
    return result;
}

qvnlock *init_qvnlock()
{
    qvnlock *n = static_cast<qvnlock *>(qv_alloc(sizeof(qvnlock)));
    if (n == nullptr)
        return nullptr;
    int result = pthread_mutex_init(&n->mutex, nullptr);
    if (result == 0) {
        result = pthread_cond_init(&n->cond, nullptr);
        if (result != 0)
            pthread_mutex_destroy(&n->mutex);
    }
    if (result != 0) {
        qv_free(n);
        QV_RAISE(QV_ERR_ERROR, kLockFailed, result);
        return nullptr;
    }
    return n;
}

void free_qvnlock(qvnlock *n)
{
    pthread_cond_destroy(&n->cond);
    pthread_mutex_destroy(&n->mutex);
    qv_free(n);
}

int lock_qvnlock(qvnlock *n)
{
    return pthread_mutex_lock(&n->mutex);
}

int unlock_qvnlock(qvnlock *n)
{
    return pthread_mutex_unlock(&n->mutex);
}

int wait_qvnlock(qvnlock *n)
{
    return pthread_cond_wait(&n->cond, &n->mutex);
}

// A cancelled wait unwinds this frame without its epilogue: uninstrumented, it leaves no
// stale stack poison that the address sanitizer would later trip over.
__attribute__((no_sanitize("address"))) int wait_with_timeout_qvnlock(qvnlock *n, uint32_t ms)
{
    // The condition keeps its default clock, the wall clock: the deadline is a time of day.
    timeval now;
    gettimeofday(&now, nullptr);
    int64_t nanoseconds = static_cast<int64_t>(now.tv_usec) * 1000 + static_cast<int64_t>(ms % 1000) * 1000000;
    timespec deadline;
    deadline.tv_sec = now.tv_sec + static_cast<time_t>(ms / 1000) + static_cast<time_t>(nanoseconds / 1000000000);
    deadline.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
    return pthread_cond_timedwait(&n->cond, &n->mutex, &deadline) == 0 ? 1 : 0;
}

int notify_qvnlock(qvnlock *n)
{
    return pthread_cond_signal(&n->cond);
}

int notify_all_qvnlock(qvnlock *n)
{
    return pthread_cond_broadcast(&n->cond);
}

int is_locked_qvnlock(qvnlock *n)
{
    int result = pthread_mutex_trylock(&n->mutex);
    if (result == EBUSY)
        return 1;
    // The probe took the mutex: hand it back, or every later lock would wait forever.
    if (result == 0)
        pthread_mutex_unlock(&n->mutex);
    return 0;
}
