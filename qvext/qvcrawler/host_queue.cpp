// host_queue: the tail spills whole, as one file of c URLs, once the head is full or files
// already sit between them; the head refills from the oldest file, or straight from the tail
// when no file is left.
#include "qvcrawler/host_queue.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/gene.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"

static const char spill_write_text[] = "can't write spill file %s\n";
static const char missing_segment_text[] = "missing spill segment %s\n";
static const char long_segment_text[] = "spill segment %s holds more than %u urls\n";

host_queue *init_host_queue(uint32_t capacity, uint32_t index, const char *directory, const char *prefix)
{
    auto *queue = static_cast<host_queue *>(qv_alloc0(sizeof(host_queue)));
    if (queue == nullptr)
        return nullptr;
    queue->index = index;
    queue->capacity = capacity;
    queue->directory = strdup_d_string(directory);
    queue->prefix = strdup_d_string(prefix);
    queue->path = init_d_string(256);
    queue->head = init_url_ring(capacity);
    queue->tail = queue->head != nullptr ? init_url_ring(capacity) : nullptr;
    if (queue->directory == nullptr || queue->prefix == nullptr || queue->path == nullptr || queue->tail == nullptr) {
        free_host_queue(queue);
        return nullptr;
    }
    return queue;
}

void free_host_queue(host_queue *queue)
{
    if (queue == nullptr)
        return;
    free_url_ring(queue->head);
    free_url_ring(queue->tail);
    free_d_string(queue->directory);
    free_d_string(queue->prefix);
    free_d_string(queue->path);
    qv_free(queue);
}

void reset_host_queue(host_queue *queue)
{
    queue->first_segment = 0;
    queue->next_segment = 0;
    queue->nb_segments = 0;
    queue->nb_urls = 0;
    reset_url_ring(queue->head);
    reset_url_ring(queue->tail);
}

const char *segment_path_host_queue(host_queue *queue, uint32_t n)
{
    sprintf_d_string(queue->path, "%s/%s.%u.%u.txt", queue->directory->buff, queue->prefix->buff, queue->index, n);
    return queue->path->buff;
}

namespace {

// Moves URLs from one ring to the other until the source is empty or the target full. The
// slots swap their strings, so nothing is copied.
void move_urls(url_ring *to, url_ring *from)
{
    while (from->count > 0 && to->count < to->capacity) {
        d_string *&source = from->slots[from->read_position];
        d_string *&target = to->slots[to->write_position];
        d_string *spare = target;
        target = source;
        source = spare;
        clear_d_string(source);
        from->read_position = (from->read_position + 1) % from->capacity;
        from->count--;
        to->write_position = (to->write_position + 1) % to->capacity;
        to->count++;
    }
}

// The whole tail ring into the next spill file. The ring is emptied only once the file is
// complete, so a failure loses nothing.
bool spill_tail(host_queue *queue)
{
    const char *path = segment_path_host_queue(queue, queue->next_segment);
    FILE *file = fopen(path, "w");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, spill_write_text, path);
        return false;
    }
    const int written = write_lines_url_ring(file, queue->tail);
    const int closed = fclose(file);
    if (written != 1 || closed != 0) {
        remove(path);
        QV_RAISE(QV_ERR_ERROR, spill_write_text, path);
        return false;
    }
    queue->next_segment++;
    queue->nb_segments++;
    reset_url_ring(queue->tail);
    return true;
}

// The smallest segment number of this queue above after and below the next number whose
// file is in the directory; the next number when there is none. Only run after a miss, so
// a gap in the numbers costs one listing, never a probe per number.
uint32_t next_present_segment(host_queue *queue, uint32_t after)
{
    uint32_t best = queue->next_segment;
    d_strings *files = init_d_strings(64);
    if (files == nullptr)
        return best;
    if (qv_listdir(queue->directory->buff, nullptr, files) != 0) {
        rm_d_strings(files, 0);
        return best;
    }
    char own[64];
    snprintf(own, sizeof own, ".%u.", queue->index);
    const size_t prefix_length = queue->prefix->length, own_length = strlen(own);
    const uint32_t nb_files = get_nb_strings_d_strings(files);
    for (uint32_t f = 0; f < nb_files; f++) {
        const char *name = get_at_d_strings(nullptr, files, f);
        if (name == nullptr || strncmp(name, queue->prefix->buff, prefix_length) != 0 ||
            strncmp(name + prefix_length, own, own_length) != 0)
            continue;
        const char *digits = name + prefix_length + own_length;
        char *end = nullptr;
        if (*digits < '0' || *digits > '9')
            continue;
        const unsigned long n = strtoul(digits, &end, 10);
        if (strcmp(end, ".txt") != 0 || n <= after || n >= best)
            continue;
        best = static_cast<uint32_t>(n);
    }
    rm_d_strings(files, 0);
    return best;
}

// Takes away up to n URLs from the count: those a spill file was counted for but lacks.
void forget_urls(host_queue *queue, uint64_t n)
{
    queue->nb_urls = n >= queue->nb_urls ? 0 : queue->nb_urls - static_cast<uint32_t>(n);
}

// Reads the oldest spill file into the empty head ring, skipping missing ones.
void load_oldest_segment(host_queue *queue)
{
    while (queue->nb_segments > 0) {
        if (queue->first_segment >= queue->next_segment) {
            forget_urls(queue, static_cast<uint64_t>(queue->nb_segments) * queue->capacity);
            queue->nb_segments = 0;
            return;
        }
        const uint32_t number = queue->first_segment;
        const char *path = segment_path_host_queue(queue, number);
        FILE *file = fopen(path, "r");
        if (file == nullptr) {
            QV_RAISE(QV_ERR_WARNING, missing_segment_text, path);
            queue->first_segment = next_present_segment(queue, number);
            continue;
        }
        queue->first_segment = number + 1;
        queue->nb_segments--;
        url_ring *head = queue->head;
        line_reader lines(file);
        bool too_long = false;
        while (lines.next()) {
            if (lines.size() == 0)
                continue;
            if (head->count == head->capacity) {
                too_long = true;
                break;
            }
            push_url_ring(head, lines.text(), lines.size());
        }
        fclose(file);
        if (too_long)
            QV_RAISE(QV_ERR_ERROR, long_segment_text, path, queue->capacity);
        remove(path);
        forget_urls(queue, queue->capacity - head->count);
        if (head->count > 0)
            return;
    }
}

}  // namespace

int push_host_queue(host_queue *queue, const char *url, uint64_t length)
{
    if (push_url_ring(queue->tail, url, length) == 1) {
        queue->nb_urls++;
        return 1;
    }
    if (length == 0 || url == nullptr)
        return 0;   // push_url_ring raised
    if (queue->nb_segments > 0 || is_full_url_ring(queue->head)) {
        if (!spill_tail(queue))
            return 0;
    } else {
        move_urls(queue->head, queue->tail);
    }
    if (push_url_ring(queue->tail, url, length) != 1)
        return 0;
    queue->nb_urls++;
    return 1;
}

int pop_host_queue(d_string *url, host_queue *queue)
{
    if (queue->head->count == 0) {
        if (queue->nb_segments > 0)
            load_oldest_segment(queue);
        if (queue->head->count == 0)
            move_urls(queue->head, queue->tail);
    }
    if (pop_url_ring(url, queue->head) != 1) {
        queue->nb_urls = 0;
        return 0;
    }
    forget_urls(queue, 1);
    return 1;
}

int save_host_queue(host_queue *queue)
{
    const char *directory = queue->directory->buff, *prefix = queue->prefix->buff;
    sprintf_d_string(queue->path, "%s/%s.%u.head.txt", directory, prefix, queue->index);
    if (write_url_ring(queue->head, queue->path->buff) != 1)
        return 0;
    sprintf_d_string(queue->path, "%s/%s.%u.tail.txt", directory, prefix, queue->index);
    return write_url_ring(queue->tail, queue->path->buff);
}
