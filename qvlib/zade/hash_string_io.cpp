// The stream format and the memory image of hash_string. One writer and one reader serve
// both stdio streams and memory buffers. The image's parts are listed once (kImageFields);
// its chain writer and relocator walk the chains iteratively, so a long chain cannot
// exhaust the stack.
#include "zade/hash_string_io.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

static const char incorrect_file_type[] = "Incorrect file type";
static const char unknown_version[] = "Unknown version";

constexpr int32_t HASH_STRING_OLD_VERSION = 2;         // key records carry L + 1 bytes
constexpr int32_t HASH_STRING_MARK = static_cast<int32_t>(QV_NONE);  // ends a chain and the buckets
constexpr uint32_t READ_USED_CAPACITY = 1000;          // first used-bucket list of a read table
constexpr uint32_t READ_POOL_BLOCK = 100000;           // node and key pools of a read table
constexpr uint64_t KEY_RECORD_MIN_BYTES = 8;           // int32 length + int32 info

// ---------------------------------------------------------------------------------------
// Stream layout (little-endian int32 unless said otherwise):
//   int32   type code 8389273
//   int32   version 3 (2: each key is L + 1 bytes, its length stays L)
//   int32   key count
//   int32   bucket count
//   per non-empty bucket, ascending:  int32 index,
//                                      per key from the chain's head: int32 L, L bytes, int32 info
//                                      int32 100000000
//   int32   100000000                  end of buckets
//   int32   id-mapping flag            0: the stream ends here
//   key count × int32                  id -> offset in the key texts
//   int32   key text length T
//   T bytes                            the key texts

namespace {

// A stdio stream written through a buffer of its own: a key record is three small writes,
// and a call into stdio for each cost more than the bytes.
struct buffered_file_sink : qv_sink_values<buffered_file_sink> {
    static constexpr size_t kBuffer = 1 << 16;
    FILE *file;
    bool ok = true;
    size_t used = 0;
    unsigned char buffer[kBuffer];

    explicit buffered_file_sink(FILE *stream) : file(stream) {}

    void bytes(const void *data, uint64_t n)
    {
        if (!ok || n == 0)
            return;
        if (used + n > kBuffer) {
            flush();
            if (n > kBuffer) {
                ok = ok && fwrite(data, 1, n, file) == n;
                return;
            }
        }
        std::memcpy(buffer + used, data, n);
        used += n;
    }
    void flush()
    {
        ok = ok && (used == 0 || fwrite(buffer, 1, used, file) == used);
        used = 0;
    }
};

template <typename Sink>
void write_stream(Sink &sink, const hash_string *table)
{
    sink.i32(HASH_STRING_FILE_TYPE);
    sink.i32(HASH_STRING_VERSION);
    sink.i32(static_cast<int32_t>(table->nb_keys));
    sink.i32(static_cast<int32_t>(table->nb_buckets));
    // The bucket array itself is walked, so no index can reach the bucket count.
    for (uint32_t b = 0; table->buckets != nullptr && b < table->nb_buckets; b++) {
        if (table->buckets[b] == nullptr)
            continue;
        sink.i32(static_cast<int32_t>(b));
        for (const hs_list *node = table->buckets[b]; node != nullptr; node = node->next) {
            sink.i32(static_cast<int32_t>(node->length));
            sink.bytes(node->key, node->length);
            sink.i32(static_cast<int32_t>(node->info));
        }
        sink.i32(HASH_STRING_MARK);
    }
    sink.i32(HASH_STRING_MARK);
    if (table->ids == nullptr || table->key_texts == nullptr) {
        sink.i32(0);
        return;
    }
    sink.i32(1);
    for (uint32_t id = 0; id < table->nb_keys; id++)
        sink.i32(get_at_dl_tab(table->ids, id));
    sink.i32(static_cast<int32_t>(table->key_texts_length));
    sink.bytes(table->key_texts->buff, table->key_texts_length);
}

template <typename Sink>
void write_id_chains_stream(Sink &sink, const hash_string_id_chains *chains)
{
    sink.i32(HASH_STRING_FILE_TYPE);
    sink.i32(HASH_STRING_VERSION);
    sink.i32(static_cast<int32_t>(chains->nb_keys));
    sink.i32(static_cast<int32_t>(chains->nb_buckets));
    for (uint32_t b = 0; b < chains->nb_buckets; b++) {
        uint32_t id = chains->heads[b];
        if (id == QV_NONE)
            continue;
        sink.i32(static_cast<int32_t>(b));
        for (; id != QV_NONE; id = static_cast<uint32_t>(chains->next[id])) {
            const char *key = chains->texts + chains->offsets[id];
            const auto length = static_cast<uint32_t>(strlen(key) + 1);
            sink.i32(static_cast<int32_t>(length));
            sink.bytes(key, length);
            sink.i32(static_cast<int32_t>(id));
        }
        sink.i32(HASH_STRING_MARK);
    }
    sink.i32(HASH_STRING_MARK);
    sink.i32(0);
}

// An empty editable record for a read: owner 0, no values, pools of READ_POOL_BLOCK.
hash_string *init_read_record(uint32_t nb_keys, uint32_t nb_buckets)
{
    auto *table = static_cast<hash_string *>(qv_alloc0(sizeof(hash_string)));
    if (table == nullptr)
        return nullptr;
    table->nb_keys = nb_keys;
    table->nb_buckets = nb_buckets;
    table->buckets = static_cast<hs_list **>(qv_alloc0(uint64_t{nb_buckets} * sizeof(hs_list *)));
    table->used_capacity = READ_USED_CAPACITY;
    table->used = static_cast<int32_t *>(qv_alloc0(uint64_t{READ_USED_CAPACITY} * 4));
    table->node_pool = init_plmr(READ_POOL_BLOCK);
    table->key_pool = init_plmr(READ_POOL_BLOCK);
    if (table->buckets == nullptr || table->used == nullptr || table->node_pool == nullptr ||
        table->key_pool == nullptr) {
        free_hash_string(table);
        return nullptr;
    }
    table->used_end = table->used;
    *table->used_end = static_cast<int32_t>(QV_END_OF_LIST);
    return table;
}

// Appends a loaded bucket to the used list, growing it as additions do.
bool record_used_bucket(hash_string *table, uint32_t bucket)
{
    uint64_t in_use = static_cast<uint64_t>(table->used_end - table->used);
    if (table->used_capacity < in_use + 2) {
        uint64_t capacity = 2ULL * table->used_capacity;
        auto *grown = static_cast<int32_t *>(qv_alloc0(capacity * 4));
        if (grown == nullptr)
            return false;
        memcpy(grown, table->used, (in_use + 1) * 4);
        qv_free(table->used);
        table->used = grown;
        table->used_end = grown + in_use;
        table->used_capacity = static_cast<uint32_t>(capacity);
    }
    *table->used_end++ = static_cast<int32_t>(bucket);
    *table->used_end = static_cast<int32_t>(QV_END_OF_LIST);
    return true;
}

// Raises the corruption error; always null, for `return corrupt(...)`.
template <typename... Args>
hash_string *corrupt(hash_string *table, const char *format, Args... args)
{
    free_hash_string(table);
    d_string *detail = init_sprintf_d_string(format, args...);
    QV_RAISE(QV_ERR_ERROR, "%s: %s", incorrect_file_type, detail != nullptr ? get_buff_d_string(detail) : "");
    if (detail != nullptr)
        free_d_string(detail);
    return nullptr;
}

template <typename Source>
hash_string *read_stream(Source &in, bool accept_old_version)
{
    int32_t type = 0;
    if (!in.i32(&type) || type != HASH_STRING_FILE_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "%s", incorrect_file_type);
        return nullptr;
    }
    int32_t version = 0;
    if (!in.i32(&version))
        return corrupt(nullptr, "no version");
    if (version != HASH_STRING_VERSION && (!accept_old_version || version != HASH_STRING_OLD_VERSION)) {
        QV_RAISE(QV_ERR_ERROR, "%s", unknown_version);
        return nullptr;
    }
    int32_t stored_keys = 0, stored_buckets = 0;
    if (!in.i32(&stored_keys) || !in.i32(&stored_buckets))
        return corrupt(nullptr, "no counts");
    auto nb_keys = static_cast<uint32_t>(stored_keys);
    auto nb_buckets = static_cast<uint32_t>(stored_buckets);
    // Every key takes at least a length and an info: the count must fit in what is left.
    if (nb_buckets == 0 || nb_buckets > HASH_STRING_MAX_BUCKETS)
        return corrupt(nullptr, "bucket count %u", nb_buckets);
    if (nb_buckets > HASH_STRING_SPARSE_BUCKETS && nb_buckets / HASH_STRING_BUCKETS_PER_KEY > nb_keys)
        return corrupt(nullptr, "bucket count %u for %u keys", nb_buckets, nb_keys);
    if (!in.need(uint64_t{nb_keys} * KEY_RECORD_MIN_BYTES))
        return corrupt(nullptr, "key count %u larger than the stream", nb_keys);

    hash_string *table = init_read_record(nb_keys, nb_buckets);
    if (table == nullptr)
        return nullptr;
    uint64_t keys_read = 0;
    const uint64_t extra = version == HASH_STRING_OLD_VERSION ? 1 : 0;   // stored byte after the key
    for (;;) {
        int32_t index;
        if (!in.i32(&index))
            return corrupt(table, "stream ends inside the buckets");
        if (index == HASH_STRING_MARK)
            break;
        auto bucket = static_cast<uint32_t>(index);
        if (bucket >= nb_buckets)
            return corrupt(table, "bucket index %u not below %u", bucket, nb_buckets);
        if (table->buckets[bucket] != nullptr)
            return corrupt(table, "bucket %u stored twice", bucket);
        if (!record_used_bucket(table, bucket)) {
            free_hash_string(table);   // the allocator has reported it
            return nullptr;
        }
        hs_list *chain = nullptr;
        for (;;) {
            int32_t stored_length;
            if (!in.i32(&stored_length))
                return corrupt(table, "stream ends inside bucket %u", bucket);
            if (stored_length == HASH_STRING_MARK)
                break;
            auto length = static_cast<uint32_t>(stored_length);
            if (++keys_read > nb_keys)
                return corrupt(table, "more keys than the %u announced", nb_keys);
            if (!in.need(uint64_t{length} + extra + 4))
                return corrupt(table, "key of %u bytes longer than the stream", length);
            auto *node = static_cast<hs_list *>(plmr_alloc(table->node_pool, sizeof(hs_list)));
            auto *key = static_cast<char *>(plmr_alloc(table->key_pool, uint64_t{length} + extra + 1));
            if (node == nullptr || key == nullptr) {
                free_hash_string(table);
                return nullptr;
            }
            int32_t info;
            if (!in.bytes(key, length + extra) || !in.i32(&info))
                return corrupt(table, "stream ends inside a key");
            key[length + extra] = '\0';
            node->key = key;
            node->length = length;
            node->info = static_cast<uint32_t>(info);   // taken as stored
            node->next = chain;
            chain = node;
        }
        reverse_hs_list(&chain);   // back to the stream's order, newest first
        table->buckets[bucket] = chain;
    }
    if (keys_read != nb_keys)
        return corrupt(table, "%llu keys for the %u announced", static_cast<unsigned long long>(keys_read), nb_keys);

    // A stream that stops right before the flag reads as one without the mapping.
    int32_t flag = 0;
    if (in.at_end())
        return table;
    if (!in.i32(&flag))
        return corrupt(table, "stream ends inside the id-mapping flag");
    if (flag == 0)
        return table;
    if (!in.need(uint64_t{nb_keys} * 4 + 4))
        return corrupt(table, "id table of %u entries longer than the stream", nb_keys);
    table->ids = init_dl_tab(nb_keys + 1);
    if (table->ids == nullptr) {
        free_hash_string(table);
        return nullptr;
    }
    for (uint32_t id = 0; id < nb_keys; id++) {
        int32_t offset;
        if (!in.i32(&offset))
            return corrupt(table, "stream ends inside the id table");
        table->ids->values[id] = offset;
    }
    int32_t stored_text_length;
    if (!in.i32(&stored_text_length))
        return corrupt(table, "no key text length");
    auto text_length = static_cast<uint32_t>(stored_text_length);
    if (!in.need(text_length))
        return corrupt(table, "key texts of %u bytes longer than the stream", text_length);
    // Every id must lead into the texts (an offset at the end reads the closing NUL).
    for (uint32_t id = 0; id < nb_keys; id++)
        if (static_cast<uint32_t>(table->ids->values[id]) > text_length)
            return corrupt(table, "id %u at offset %u past the key texts", id,
                           static_cast<uint32_t>(table->ids->values[id]));
    table->key_texts = init_d_string(text_length);   // capacity text_length + 1, zero-filled
    if (table->key_texts == nullptr) {
        free_hash_string(table);
        return nullptr;
    }
    if (!in.bytes(table->key_texts->buff, text_length))
        return corrupt(table, "stream ends inside the key texts");
    table->key_texts_length = text_length;
    set_last_char_pos_d_string(table->key_texts, text_length);
    return table;
}

}  // namespace

int write_hash_string(FILE *file, const hash_string *table)
{
    std::unique_ptr<buffered_file_sink> sink(new (std::nothrow) buffered_file_sink(file));
    if (sink == nullptr) {
        QV_RAISE(QV_ERR_MEMORY, "no memory to write the table");
        return 0;
    }
    write_stream(*sink, table);
    sink->flush();
    return sink->ok ? 1 : 0;
}

hash_string *read_hash_string(FILE *file)
{
    qv_file_source in(file);
    return read_stream(in, true);
}

void mem_write_hash_string(unsigned char **position, const hash_string *table)
{
    qv_memory_sink sink(*position);
    write_stream(sink, table);
    *position = sink.cursor;
}

hash_string *mem_read_hash_string(const unsigned char **position, const unsigned char *end)
{
    if (QV_FAILED(position != nullptr && end >= *position))
        return nullptr;
    qv_memory_source in(*position, end);
    hash_string *table = read_stream(in, false);
    if (table != nullptr)
        *position = in.cursor;
    return table;
}

uint64_t file_size_hash_string(const hash_string *table)
{
    uint64_t size = 16;
    for (uint32_t b = 0; table->buckets != nullptr && b < table->nb_buckets; b++) {
        if (table->buckets[b] == nullptr)
            continue;
        size += 8;
        for (const hs_list *node = table->buckets[b]; node != nullptr; node = node->next)
            size += uint64_t{node->length} + 8;
    }
    if (table->ids == nullptr || table->key_texts == nullptr)
        return size + 8;
    return size + 12 + 4ULL * table->nb_keys + table->key_texts_length;
}

int write_id_chains_hash_string(FILE *file, const hash_string_id_chains *chains)
{
    std::unique_ptr<buffered_file_sink> sink(new (std::nothrow) buffered_file_sink(file));
    if (sink == nullptr) {
        QV_RAISE(QV_ERR_MEMORY, "no memory to write the table");
        return 0;
    }
    write_id_chains_stream(*sink, chains);
    sink->flush();
    return sink->ok ? 1 : 0;
}

uint64_t file_size_id_chains_hash_string(const hash_string_id_chains *chains)
{
    uint64_t size = 16;
    for (uint32_t b = 0; b < chains->nb_buckets; b++) {
        uint32_t id = chains->heads[b];
        if (id == QV_NONE)
            continue;
        size += 8;
        for (; id != QV_NONE; id = static_cast<uint32_t>(chains->next[id]))
            size += strlen(chains->texts + chains->offsets[id]) + 1 + 8;
    }
    return size + 8;
}

void reverse_hs_list(hs_list **head)
{
    hs_list *reversed = nullptr;
    for (hs_list *node = *head; node != nullptr;) {
        hs_list *next = node->next;
        node->next = reversed;
        reversed = node;
        node = next;
    }
    *head = reversed;
}

// ---------------------------------------------------------------------------------------
// Memory image layout, each part at a multiple of 8:
//   136 bytes  the record; pointer fields hold places in the image, the meaningless ones
//              (home, used end, pools, regions) hold 0
//   B × 8      the bucket array: place of each chain's first node, or 0
//   chains     per non-empty bucket, ascending; per node from the head: 24-byte node
//              (key place, length, info, next place or 0), then its key bytes padded to 8
//   cap × 4    the used-bucket list, every slot
//   images of the value buffer, the id table and the key texts, when present

// Key bytes an image keeps: text and pair keys end with their own NUL; a byte key keeps
// the NUL stored after it, so it stays whole (and terminated) in the image.
static uint64_t image_key_bytes(const hs_list *node)
{
    if (node->length > 0 && node->key[node->length - 1] == '\0')
        return node->length;
    return uint64_t{node->length} + 1;
}

uint64_t mem_hs_list(const hs_list *chain)
{
    uint64_t size = 0;
    for (const hs_list *node = chain; node != nullptr; node = node->next)
        size += sizeof(hs_list) + amem_size(image_key_bytes(node));
    return size;
}

// Lays one chain at the sink's position, node by node from the head.
static void emit_chain(image_sink &sink, const hs_list *chain)
{
    for (const hs_list *node = chain; node != nullptr; node = node->next) {
        const uint64_t place = sink.place(sink.position());
        const uint64_t bytes = sizeof(hs_list) + amem_size(image_key_bytes(node));
        hs_list image;
        memset(&image, 0, sizeof image);
        image.key = reinterpret_cast<char *>(place + sizeof(hs_list));
        image.length = node->length;
        image.info = node->info;
        image.next = reinterpret_cast<hs_list *>(node->next != nullptr ? place + bytes : 0);
        sink.put(&image, sizeof image);
        sink.put_aligned(node->key, image_key_bytes(node));
    }
}

// The bucket array, each slot the place its chain will have, then the chains.
static void emit_chains(image_sink &sink, const hash_string *table)
{
    uint64_t next_chain = sink.position() + amem_size(uint64_t{table->nb_buckets} * sizeof(hs_list *));
    uint64_t slots[512];
    for (uint32_t b = 0; b < table->nb_buckets;) {
        const uint32_t n = std::min<uint32_t>(512, table->nb_buckets - b);
        for (uint32_t i = 0; i < n; i++, b++) {
            const hs_list *chain = table->buckets[b];
            slots[i] = chain != nullptr ? sink.place(next_chain) : 0;
            next_chain += mem_hs_list(chain);
        }
        sink.put(slots, sizeof(uint64_t) * n);
    }
    sink.align();
    for (uint32_t b = 0; b < table->nb_buckets; b++)
        emit_chain(sink, table->buckets[b]);
}

static uint64_t mem_chains(const hash_string *table)
{
    uint64_t size = amem_size(uint64_t{table->nb_buckets} * sizeof(hs_list *));
    for (uint32_t b = 0; b < table->nb_buckets; b++)
        size += mem_hs_list(table->buckets[b]);
    return size;
}

uint64_t serialize_hs_list(void *buffer, const hs_list *chain)
{
    image_sink sink(buffer);
    emit_chain(sink, chain);
    return sink.position();
}

uint64_t serialize_to_file_hs_list(FILE *file, const hs_list *chain)
{
    long start = ftell(file);
    if (start < 0)
        return 0;
    image_sink sink(file, static_cast<uint64_t>(start));
    emit_chain(sink, chain);
    return sink.ok() ? sink.position() : 0;
}

// ---------------------------------------------------------------------------------------
// Relocation. Nodes are copied (their next pointers must change); keys stay in the mapping.
// Every stored pointer is checked against the extent once, here, before any of it is read
// or copied, so look-ups in the loaded table check nothing.

// The node image at stored (not null), with its key, checked: the node and the key bytes
// the image keeps (ending with a NUL) lie in the extent. Null after the corruption error.
static const hs_list *checked_node(const image_extent *extent, const hs_list *stored)
{
    const hs_list *node = nullptr;
    const char *key = nullptr;
    if (!image_place(extent, stored, 1, &node) || !image_place(extent, node->key, node->length, &key))
        return nullptr;
    if (key == nullptr) {
        image_corrupt(extent);
        return nullptr;
    }
    if (node->length > 0 && key[node->length - 1] == '\0')
        return node;
    // A byte key keeps a NUL after its length in the image: it must be there too.
    if (!image_place(extent, node->key, uint64_t{node->length} + 1, &key))
        return nullptr;
    if (key[node->length] != '\0') {
        image_corrupt(extent);
        return nullptr;
    }
    return node;
}

// Walks the chain from the stored head, checking each node, and adds its nodes to *nodes;
// false after the corruption error. A chain longer than the limit loops: it is refused.
static bool check_chain(const image_extent *extent, const hs_list *stored, uint64_t limit, uint64_t *nodes)
{
    while (stored != nullptr) {
        if (*nodes >= limit)
            return image_corrupt(extent) != 0;
        const hs_list *node = checked_node(extent, stored);
        if (node == nullptr)
            return false;
        ++*nodes;
        stored = node->next;
    }
    return true;
}

// Copies the checked chain whose first node image is at chain, each node from take(); the
// head, or null when take() failed (the nodes copied so far then go to give_back()).
template <typename Take, typename GiveBack>
static hs_list *copy_chain(const hs_list *chain, const image_extent *extent, Take take, GiveBack give_back)
{
    hs_list *head = nullptr;
    hs_list **link = &head;
    for (const hs_list *image = chain; image != nullptr;
         image = static_cast<const hs_list *>(offset_pointer(image->next, extent->offset, extent->direction))) {
        hs_list *node = take();
        if (node == nullptr) {
            while (head != nullptr) {
                hs_list *next = head->next;
                give_back(head);
                head = next;
            }
            return nullptr;
        }
        node->key = static_cast<char *>(offset_pointer(image->key, extent->offset, extent->direction));
        node->length = image->length;
        node->info = image->info;
        node->next = nullptr;
        *link = node;
        link = &node->next;
    }
    return head;
}

static void keep_node(hs_list *) {}   // region or block memory: released with its owner

hs_list *offset_pointers_hs_list_with_plmr(const hs_list *chain, const image_extent *extent, plmr *region)
{
    // The chain starts at an address already relocated: check it as its stored form.
    const hs_list *stored = static_cast<const hs_list *>(offset_pointer(chain, extent->offset, -extent->direction));
    uint64_t nodes = 0;
    if (chain == nullptr || !check_chain(extent, stored, extent->length / sizeof(hs_list), &nodes))
        return nullptr;
    if (region != nullptr)
        return copy_chain(
            chain, extent, [region]() { return static_cast<hs_list *>(plmr_alloc(region, sizeof(hs_list))); },
            keep_node);
    return copy_chain(
        chain, extent, []() { return static_cast<hs_list *>(qv_alloc(sizeof(hs_list))); },
        [](hs_list *node) { qv_free(node); });
}

hs_list *offset_pointers_hs_list(const hs_list *chain, const image_extent *extent)
{
    return offset_pointers_hs_list_with_plmr(chain, extent, nullptr);
}

// The bucket array and the chains: checked whole (no more nodes than keys, none looping)
// before anything is copied, then copied. Look-ups index the bucket array by a hash modulo
// its size: both must be there.
static int relocate_chains(const image_extent *extent, const hash_string *image, hash_string *table, plmr *region)
{
    hs_list *const *stored_slots = nullptr;
    if (!image_place(extent, image->buckets, image->nb_buckets, &stored_slots))
        return 0;
    if (stored_slots == nullptr || image->nb_buckets == 0)
        return image_corrupt(extent);
    const uint64_t limit = std::min<uint64_t>(image->nb_keys, extent->length / sizeof(hs_list));
    uint64_t nb_nodes = 0;
    for (uint32_t b = 0; b < image->nb_buckets; b++)
        if (!check_chain(extent, stored_slots[b], limit, &nb_nodes))
            return 0;

    const uint64_t bucket_bytes = uint64_t{image->nb_buckets} * sizeof(hs_list *);
    hs_list *nodes = nullptr;
    if (region != nullptr) {
        table->buckets = static_cast<hs_list **>(plmr_alloc(region, bucket_bytes));
    } else {
        // One heap block for the bucket array and every node: free_hash_string frees it whole.
        table->buckets = static_cast<hs_list **>(qv_alloc(bucket_bytes + nb_nodes * sizeof(hs_list)));
        nodes = table->buckets != nullptr ? reinterpret_cast<hs_list *>(table->buckets + image->nb_buckets) : nullptr;
    }
    if (table->buckets == nullptr)
        return 0;
    memset(table->buckets, 0, bucket_bytes);
    for (uint32_t b = 0; b < image->nb_buckets; b++) {
        const auto *chain =
            static_cast<const hs_list *>(offset_pointer(stored_slots[b], extent->offset, extent->direction));
        if (chain == nullptr)
            continue;
        table->buckets[b] = copy_chain(
            chain, extent,
            [region, &nodes]() {
                return region != nullptr ? static_cast<hs_list *>(plmr_alloc(region, sizeof(hs_list))) : nodes++;
            },
            keep_node);
        if (table->buckets[b] == nullptr)
            return 0;
    }
    return 1;
}

// The used-bucket list, when there is one: ended within its capacity, naming real buckets.
static bool check_used_list(const hash_string *table, const image_extent *extent)
{
    if (table->used == nullptr)
        return true;
    uint32_t i = 0;
    while (i < table->used_capacity && static_cast<uint32_t>(table->used[i]) != QV_END_OF_LIST &&
           static_cast<uint32_t>(table->used[i]) < table->nb_buckets)
        i++;
    if (i == table->used_capacity || static_cast<uint32_t>(table->used[i]) != QV_END_OF_LIST)
        return image_corrupt(extent) != 0;
    return true;
}

// ---------------------------------------------------------------------------------------
// The one list of the image's parts.

static const image_custom_part<hash_string> kChains = {mem_chains, emit_chains, relocate_chains};

static uint64_t used_bytes(const hash_string *table)
{
    return uint64_t{table->used_capacity} * 4;
}

static const image_field<hash_string> kImageFields[] = {
    image_custom<hash_string>(offsetof(hash_string, buckets), kChains),
    image_array<hash_string>(offsetof(hash_string, used), used_bytes),
    image_nested<hash_string>(offsetof(hash_string, values),
                              nested_image_ops<d_string, mem_d_string, serialize_d_string, serialize_to_file_d_string,
                                               offset_pointers_d_string_with_plmr>),
    image_nested<hash_string>(offsetof(hash_string, ids),
                              nested_image_ops<dl_tab, mem_dl_tab, serialize_dl_tab, serialize_to_file_dl_tab,
                                               offset_pointers_dl_tab_with_plmr>),
    image_nested<hash_string>(offsetof(hash_string, key_texts),
                              nested_image_ops<d_string, mem_d_string, serialize_d_string, serialize_to_file_d_string,
                                               offset_pointers_d_string_with_plmr>),
};

// The scalar fields; the meaningless ones (home, used end, pools, regions) stay 0.
static void fill_image_record(hash_string *record, const hash_string *table)
{
    record->count = table->count;
    record->owner = table->owner;
    record->nb_keys = table->nb_keys;
    record->nb_buckets = table->nb_buckets;
    record->used_capacity = table->used_capacity;
    record->values_length = table->values_length;
    record->key_texts_length = table->key_texts_length;
}

uint64_t mem_hash_string(const hash_string *table)
{
    return mem_image_fields(table, kImageFields);
}

uint64_t serialize_hash_string(void *buffer, const hash_string *table)
{
    return serialize_image_fields(buffer, table, kImageFields, {fill_image_record});
}

uint64_t serialize_to_file_hash_string(FILE *file, const hash_string *table)
{
    return serialize_to_file_image_fields(file, table, kImageFields, {fill_image_record});
}

hash_string *offset_pointers_hash_string_with_plmr(const hash_string *image, const image_extent *extent,
                                                   plmr *region)
{
    if (!image_holds(extent, image, sizeof(hash_string), 8))
        return nullptr;
    auto *table = static_cast<hash_string *>(region != nullptr ? plmr_alloc(region, sizeof(hash_string))
                                                                : qv_alloc(sizeof(hash_string)));
    if (table == nullptr)
        return nullptr;
    memcpy(table, image, sizeof(hash_string));
    table->owner = HASH_STRING_MAPPED_OWNER;
    // home names where our copies live, so that free_hash_string leaves a region's alone.
    table->home = region;
    table->node_pool = table->key_pool = nullptr;
    table->node_region = table->key_region = nullptr;
    table->used_end = nullptr;
    // The sub-objects check their own records and arrays.
    if (!relocate_image_fields(extent, image, table, region, kImageFields) || !check_used_list(table, extent)) {
        free_hash_string(table);
        return nullptr;
    }
    table->used_end = table->used;
    return table;
}

hash_string *offset_pointers_hash_string(const hash_string *image, const image_extent *extent)
{
    return offset_pointers_hash_string_with_plmr(image, extent, nullptr);
}
