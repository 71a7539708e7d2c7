// url_ring: slots hold their bytes between uses; popping copies out and empties the slot.
#include "qvcrawler/url_ring.h"

#include <cstdio>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"

static const char empty_url_text[] = "try to put an empty url to the queue\n";
static const char open_backup_text[] = "can't open backup file\n";
static const char write_backup_text[] = "can't write backup file\n";
static const char too_many_text[] = "this buffer contains too many data\n";

url_ring *init_url_ring(uint32_t capacity)
{
    if (capacity == 0) {
        QV_RAISE(QV_ERR_ERROR, "a url ring needs room for at least one url\n");
        return nullptr;
    }
    auto *ring = static_cast<url_ring *>(qv_alloc0(sizeof(url_ring)));
    if (ring == nullptr)
        return nullptr;
    ring->slots = static_cast<d_string **>(qv_alloc0(sizeof(d_string *) * static_cast<uint64_t>(capacity)));
    if (ring->slots == nullptr) {
        qv_free(ring);
        return nullptr;
    }
    ring->capacity = capacity;
    for (uint32_t i = 0; i < capacity; i++) {
        ring->slots[i] = init_d_string(URL_RING_SLOT_BYTES);
        if (ring->slots[i] == nullptr) {
            free_url_ring(ring);
            return nullptr;
        }
    }
    return ring;
}

void free_url_ring(url_ring *ring)
{
    if (ring == nullptr)
        return;
    for (uint32_t i = 0; i < ring->capacity; i++)
        free_d_string(ring->slots[i]);
    qv_free(ring->slots);
    qv_free(ring);
}

void reset_url_ring(url_ring *ring)
{
    for (uint32_t i = 0; i < ring->capacity; i++)
        clear_d_string(ring->slots[i]);
    ring->read_position = 0;
    ring->write_position = 0;
    ring->count = 0;
}

int push_url_ring(url_ring *ring, const char *url, uint64_t length)
{
    if (url == nullptr || length == 0) {
        QV_RAISE(QV_ERR_ERROR, empty_url_text);
        return 0;
    }
    if (ring->count == ring->capacity)
        return 0;
    if (memcpy_d_string(ring->slots[ring->write_position], url, length) == 0)
        return 0;   // memory error already raised
    ring->write_position = (ring->write_position + 1) % ring->capacity;
    ring->count++;
    return 1;
}

int pop_url_ring(d_string *url, url_ring *ring)
{
    if (ring->count == 0)
        return 0;
    d_string *slot = ring->slots[ring->read_position];
    if (memcpy_d_string(url, slot->buff, slot->length) == 0)
        return 0;
    clear_d_string(slot);
    ring->read_position = (ring->read_position + 1) % ring->capacity;
    ring->count--;
    return 1;
}

int is_full_url_ring(const url_ring *ring)
{
    return ring->count == ring->capacity ? 1 : 0;
}

int write_lines_url_ring(FILE *file, const url_ring *ring)
{
    uint32_t position = ring->read_position;
    for (uint32_t i = 0; i < ring->count; i++) {
        const d_string *slot = ring->slots[position];
        if (fwrite(slot->buff, 1, slot->length, file) != slot->length || fputc('\n', file) == EOF) {
            QV_RAISE(QV_ERR_ERROR, write_backup_text);
            return 0;
        }
        position = (position + 1) % ring->capacity;
    }
    if (fflush(file) != 0 || ferror(file) != 0) {
        QV_RAISE(QV_ERR_ERROR, write_backup_text);
        return 0;
    }
    return 1;
}

int read_lines_url_ring(url_ring *ring, FILE *file)
{
    reset_url_ring(ring);
    line_reader lines(file);
    while (lines.next()) {
        if (lines.size() == 0)
            continue;
        if (ring->count == ring->capacity) {
            QV_RAISE(QV_ERR_ERROR, too_many_text);
            ring->write_position = 0;
            return 0;
        }
        if (memcpy_d_string(ring->slots[ring->count], lines.text(), lines.size()) == 0)
            return 0;
        ring->count++;
    }
    ring->write_position = ring->count % ring->capacity;
    return 1;
}

int write_url_ring(const url_ring *ring, const char *path)
{
    FILE *file = fopen(path, "w");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, open_backup_text);
        return 0;
    }
    const int written = write_lines_url_ring(file, ring);
    if (fclose(file) != 0 && written == 1) {
        QV_RAISE(QV_ERR_ERROR, write_backup_text);
        return 0;
    }
    return written;
}

int read_url_ring(url_ring *ring, const char *path)
{
    FILE *file = fopen(path, "r");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, open_backup_text);
        return 0;
    }
    const int read = read_lines_url_ring(ring, file);
    fclose(file);
    if (read == 1)
        remove(path);
    return read;
}
