// The second reader/writer lock: a mutex, a condition for readers and one for writers,
// and the counts that decide whom a release wakes.
#include "qvthread/qvpthread_lock.h"

#include <cstdio>

#include "qvmemd/mem.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_diag.h"

qvpthread_lock *init_qvpthread_lock()
{
    qvpthread_lock *l = static_cast<qvpthread_lock *>(qv_alloc0(sizeof(qvpthread_lock)));
    if (l == nullptr)
        return nullptr;   // memory error already reported
    int result = qvpthread_lock_init(l);
    if (result != 0) {
        // Nothing is set up: a record handed out now would fail on its first use.
        qv_free(l);
        QV_RAISE(QV_ERR_ERROR, "Unable to initialise lock (error %d)", result);
        return nullptr;
    }
    return l;
}

int qvpthread_lock_init(qvpthread_lock *l)
{
    int result = pthread_mutex_init(&l->mutex, nullptr);
    if (result != 0)
        return result;
    result = pthread_cond_init(&l->readers, nullptr);
    if (result != 0) {
        pthread_mutex_destroy(&l->mutex);
        return result;
    }
    result = pthread_cond_init(&l->writers, nullptr);
    if (result != 0) {
        pthread_cond_destroy(&l->readers);
        pthread_mutex_destroy(&l->mutex);
        return result;
    }
    l->waiting_readers = 0;
    l->waiting_writers = 0;
    l->rw_refcount = 0;
    return 0;
}

int qvpthread_lock_rm(qvpthread_lock *l)
{
    pthread_mutex_lock(&l->mutex);
    bool in_use = l->rw_refcount != 0 || l->waiting_readers != 0 || l->waiting_writers != 0;
    pthread_mutex_unlock(&l->mutex);
    if (in_use)
        return -1;
    pthread_mutex_destroy(&l->mutex);
    pthread_cond_destroy(&l->readers);
    pthread_cond_destroy(&l->writers);
    return 0;
}

int free_qvpthread_lock(qvpthread_lock *l)
{
    int result = qvpthread_lock_rm(l);
    // Holders and waiters still use the record: freeing it under them would corrupt memory.
    if (result != 0)
        return result;
    qv_free(l);
    return 0;
}

namespace {

// One wait on a condition of the lock, counted in *waiting meanwhile. A cancelled wait
// returns with the mutex held and unwinds through here: the count is taken back, whoever
// the waiter may have kept waiting or whose wake-up it may have consumed is woken, and the
// mutex is released, so that the lock stays usable.
class CountedWait {
public:
    CountedWait(qvpthread_lock *l, int32_t *waiting) : l_(l), waiting_(waiting) { ++*waiting_; }
    ~CountedWait()
    {
        --*waiting_;
        if (!cancelled_)
            return;
        if (l_->waiting_writers > 0) {
            if (l_->rw_refcount == 0)
                pthread_cond_signal(&l_->writers);
        } else if (l_->waiting_readers > 0) {
            pthread_cond_broadcast(&l_->readers);
        }
        pthread_mutex_unlock(&l_->mutex);
    }
    CountedWait(const CountedWait &) = delete;
    CountedWait &operator=(const CountedWait &) = delete;

    int wait(pthread_cond_t *cond)
    {
        cancelled_ = true;
        const int result = pthread_cond_wait(cond, &l_->mutex);
        cancelled_ = false;
        return result;
    }

private:
    qvpthread_lock *l_;
    int32_t *waiting_;
    bool cancelled_ = false;
};

}  // namespace

int qvpthread_lock_rdlock(qvpthread_lock *l)
{
    int result = pthread_mutex_lock(&l->mutex);
    if (result != 0)
        return result;
    while (l->rw_refcount < 0 || l->waiting_writers > 0) {
        result = CountedWait(l, &l->waiting_readers).wait(&l->readers);
        if (result != 0)
            break;
    }
    if (result == 0)
        l->rw_refcount++;
    pthread_mutex_unlock(&l->mutex);
    return result;
}

int qvpthread_lock_wrlock(qvpthread_lock *l)
{
    int result = pthread_mutex_lock(&l->mutex);
    if (result != 0)
        return result;
    while (l->rw_refcount != 0) {
        result = CountedWait(l, &l->waiting_writers).wait(&l->writers);
        if (result != 0)
            break;
    }
    if (result == 0)
        l->rw_refcount = -1;
    pthread_mutex_unlock(&l->mutex);
    return result;
}

int qvpthread_lock_unlock(qvpthread_lock *l)
{
    int result = pthread_mutex_lock(&l->mutex);
    if (result != 0)
        return result;
    if (l->rw_refcount > 0)
        l->rw_refcount--;
    else if (l->rw_refcount == -1)
        l->rw_refcount = 0;
    else
        qv_diag(QV_DIAG_ERROR, "PTHREAD_RW_ERROR: rw_refcount = %d\n", l->rw_refcount);
    // Writers first: a waiting writer gets the lock once it is free, readers only when no
    // writer waits.
    if (l->waiting_writers > 0) {
        if (l->rw_refcount == 0)
            result = pthread_cond_signal(&l->writers);
    } else if (l->waiting_readers > 0) {
        result = pthread_cond_broadcast(&l->readers);
    }
    pthread_mutex_unlock(&l->mutex);
    return result;
}
