// The small collections: linked integer queue, pointer ring and list of distinct strings.
#include "qvthread/small_queues.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_fatal.h"

static const char kInitMutex[] = "InitQueue: Can't initialize mutex\n";

// The iqueue's failures end the process after their message.
[[noreturn]] static void die_iqueue(const char *message)
{
    qv_fatal_text(message);
}

static void lock_iqueue(iqueue *q, const char *message)
{
    if (pthread_mutex_lock(&q->mutex) != 0)
        die_iqueue(message);
}

static void unlock_iqueue(iqueue *q, const char *message)
{
    if (pthread_mutex_unlock(&q->mutex) != 0)
        die_iqueue(message);
}

iqueue *init_iqueue(int32_t max_length)
{
    auto *q = static_cast<iqueue *>(qv_alloc0(sizeof(iqueue)));
    if (q == nullptr)
        return nullptr;
    if (pthread_mutex_init(&q->mutex, nullptr) != 0)
        die_iqueue(kInitMutex);
    lock_iqueue(q, "InitQueue: Can't lock the mutex\n");
    q->first = static_cast<iqueue_node *>(qv_alloc0(sizeof(iqueue_node)));
    if (q->first == nullptr)
        die_iqueue("InitQueue: Can't allocate memory for queue\n");
    q->last = q->first;
    q->max_length = max_length;
    q->count = 0;
    unlock_iqueue(q, "InitQueue: Can't unlock the mutex\n");
    return q;
}

int en_iqueue(iqueue *q, int32_t value)
{
    if (QV_FAILED(q != nullptr))
        return 0;
    lock_iqueue(q, "EnQueue: Can't lock the mutex\n");
    int added = 0;
    if (q->max_length <= 0 || q->count < static_cast<uint32_t>(q->max_length)) {
        auto *node = static_cast<iqueue_node *>(qv_alloc(sizeof(iqueue_node)));
        if (node == nullptr)
            die_iqueue("EnQueue: Can't allocate memory\n");
        node->value = value;
        node->next = nullptr;
        q->last->next = node;
        q->last = node;
        q->count++;
        added = 1;
    }
    unlock_iqueue(q, "EnQueue: Can't unlock the mutex\n");
    return added;
}

int de_iqueue(iqueue *q, int32_t *out)
{
    if (QV_FAILED(q != nullptr) || QV_FAILED(out != nullptr))
        return 0;
    lock_iqueue(q, "DeQueue: Can't lock the mutex\n");
    iqueue_node *node = q->first->next;
    if (node != nullptr) {
        *out = node->value;
        q->first->next = node->next;
        if (q->last == node)
            q->last = q->first;
        q->count--;
        qv_free(node);
    }
    unlock_iqueue(q, "DeQueue: Can't unlock the mutex\n");
    return node != nullptr ? 1 : 0;
}

void rm_iqueue(iqueue *q)
{
    if (q == nullptr)
        return;
    lock_iqueue(q, "DestroyQueue: Can't lock the mutex\n");
    for (iqueue_node *node = q->first; node != nullptr;) {
        iqueue_node *next = node->next;
        qv_free(node);
        node = next;
    }
    unlock_iqueue(q, "DestroyQueue: Can't unlock the mutex\n");
    if (pthread_mutex_destroy(&q->mutex) != 0)
        die_iqueue("DestroyQueue: Can't destroy the mutex\n");
    qv_free(q);
}

queue *init_queue(uint32_t capacity)
{
    auto *q = static_cast<queue *>(qv_alloc0(sizeof(queue)));
    if (q == nullptr)
        return nullptr;
    q->slots = static_cast<void **>(qv_alloc0((capacity == 0 ? 1 : capacity) * sizeof(void *)));
    if (q->slots == nullptr || pthread_mutex_init(&q->mutex, nullptr) != 0) {
        qv_free(q->slots);
        qv_free(q);
        return nullptr;
    }
    q->capacity = capacity;
    return q;
}

int en_queue(queue *q, void *item)
{
    if (QV_FAILED(q != nullptr))
        return 0;
    pthread_mutex_lock(&q->mutex);
    int stored = 0;
    if (q->count < q->capacity) {
        q->slots[q->tail] = item;
        q->tail = q->tail + 1 == q->capacity ? 0 : q->tail + 1;
        q->count++;
        stored = 1;
    }
    pthread_mutex_unlock(&q->mutex);
    return stored;
}

void *de_queue(queue *q)
{
    if (QV_FAILED(q != nullptr))
        return nullptr;
    pthread_mutex_lock(&q->mutex);
    void *item = nullptr;
    if (q->count > 0) {
        item = q->slots[q->head];
        q->slots[q->head] = nullptr;
        q->head = q->head + 1 == q->capacity ? 0 : q->head + 1;
        q->count--;
    }
    pthread_mutex_unlock(&q->mutex);
    return item;
}

void rm_queue(queue *q)
{
    if (q == nullptr)
        return;
    pthread_mutex_destroy(&q->mutex);
    qv_free(q->slots);
    qv_free(q);
}

hashlist *init_hashlist(uint32_t size)
{
    auto *list = static_cast<hashlist *>(qv_alloc0(sizeof(hashlist)));
    if (list == nullptr)
        return nullptr;
    if (pthread_mutex_init(&list->mutex, nullptr) != 0)
        die_iqueue(kInitMutex);
    list->index = init_hash_string(size, 0);
    list->strings = init_dp_tab(size);
    if (list->index == nullptr || list->strings == nullptr) {
        rm_hash_string(list->index, 0);
        free_dp_tab(list->strings);
        pthread_mutex_destroy(&list->mutex);
        qv_free(list);
        return nullptr;
    }
    return list;
}

int add_hashlist(hashlist *list, const char *string)
{
    if (QV_FAILED(list != nullptr) || QV_FAILED(string != nullptr))
        return 0;
    pthread_mutex_lock(&list->mutex);
    int added = 0;
    if (get_info_hash_string(string, list->index) == QV_NONE) {
        char *copy = qv_strdup(string);
        const uint32_t position = list->count;
        if (copy != nullptr && call_set_at_dp_tab(list->strings, position, copy) != nullptr) {
            if (add_elt_hash_string(list->index, string, position) != HASH_STRING_ADD_FAILED) {
                list->count++;
                added = 1;
            } else {
                // Leave the list as it was: the slot past count is never read.
                call_set_at_dp_tab(list->strings, position, nullptr);
                qv_free(copy);
            }
        } else {
            qv_free(copy);
        }
    }
    pthread_mutex_unlock(&list->mutex);
    return added;
}

void next_hashlist(d_string *out, hashlist *list)
{
    if (QV_FAILED(out != nullptr) || QV_FAILED(list != nullptr))
        return;
    pthread_mutex_lock(&list->mutex);
    clear_d_string(out);
    if (list->cursor < list->count) {
        strcpy_d_string(out, static_cast<const char *>(get_at_dp_tab(list->strings, list->cursor)));
        list->cursor++;
    }
    pthread_mutex_unlock(&list->mutex);
}

void rm_hashlist(hashlist *list)
{
    if (list == nullptr)
        return;
    rm_hash_string(list->index, 0);
    for (uint32_t i = 0; i < list->count; i++)
        qv_free(get_at_dp_tab(list->strings, i));
    free_dp_tab(list->strings);
    pthread_mutex_destroy(&list->mutex);
    qv_free(list);
}
