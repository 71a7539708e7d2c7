// Started threads, sleeps and cancellation over POSIX threads.
#include "qvthread/qvthread.h"

#include <cerrno>
#include <ctime>

#include "qvmemd/mem.h"
#include "qvstd/pup_exception.h"

// Starts start(arg) with the given attributes (null: the defaults). The platform may
// refuse (EAGAIN when threads run out): the caller then gets null, never a record
// holding an identifier that names no thread.
static qvthread *start_qvthread(qvthread_start start, void *arg, const pthread_attr_t *attributes)
{
    qvthread *thread = static_cast<qvthread *>(qv_alloc(sizeof(qvthread)));
    if (thread == nullptr)
        return nullptr;   // memory error already reported
    int result = pthread_create(&thread->thread, attributes, start, arg);
    if (result != 0) {
        qv_free(thread);
        QV_RAISE(QV_ERR_ERROR, "Unable to create thread (error %d)", result);
        return nullptr;
    }
    return thread;
}

qvthread *create_qvthread(qvthread_start start, void *arg)
{
    pthread_attr_t attributes;
    int result = pthread_attr_init(&attributes);
    if (result == 0)
        result = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (result != 0) {
        QV_RAISE(QV_ERR_ERROR, "Unable to create thread (error %d)", result);
        return nullptr;
    }
    qvthread *thread = start_qvthread(start, arg, &attributes);
    pthread_attr_destroy(&attributes);
    return thread;
}

qvthread *create_joinable_qvthread(qvthread_start start, void *arg)
{
    return start_qvthread(start, arg, nullptr);
}

int join_qvthread(qvthread *thread)
{
    return pthread_join(thread->thread, nullptr);
}

int kill_qvthread(qvthread *thread)
{
    int result = pthread_cancel(thread->thread);
    qv_free(thread);
    return result;
}

void free_qvthread(qvthread *thread)
{
    qv_free(thread);
}

void init_qvthread() {}

void sleep_qvthread(uint32_t ms)
{
    timespec remaining = {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // A signal cuts nanosleep short: sleep on for what is left.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

void yield_qvthread()
{
    sleep_qvthread(100);
}

void set_killable_qvthread(int flag)
{
    int previous;
    pthread_setcancelstate(flag != 0 ? PTHREAD_CANCEL_ENABLE : PTHREAD_CANCEL_DISABLE, &previous);
}

void testcancel_qvthread()
{
    pthread_testcancel();
}
