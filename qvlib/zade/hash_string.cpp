// hash_string: life cycle, the three key forms, value texts, the id mapping, whole-table
// walks, word-list loading and the pool of scratch tables. Lookups and additions hash the
// caller's bytes in place and compare them against the nodes without building a key.
#include "zade/hash_string.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvstd/shared_uses.h"
#include "qvstd/spaced_primes.h"

// Chains nodes of key, length and info in buckets, and reduces text, byte and pair keys to one
// key_view that carries the bucket and the stored form. The public functions check their
// arguments, build that view and pass it to add_key, lookup, change_info or remove_key. The used
// list names buckets that received a node, so clearing need not scan the whole bucket array.
// Memory comes from the heap with pools, from a caller's region or from size-class regions, and
// the release path follows that choice. With value texts, an info is an offset into the table's
// value buffer.
static const char number_too_big[] = "number is too big";
static const char kNoMemoryToRehash[] = "no memory to rehash the table";

// These are starting sizes: a heap table of 1009 buckets asks for 32 * 1009 = 32288 value bytes,
// and add_value grows the buffer when a text no longer fits.
constexpr uint32_t VALUE_BYTES_PER_BUCKET = 32;          // heap tables' first value buffer
constexpr uint32_t REGION_VALUE_BYTES_PER_BUCKET = 100;  // the same inside a region
constexpr uint32_t ID_MAPPING_SIZE = 1000;               // first id table and key text capacity
constexpr uint32_t MEMBERSHIP_SIZE = 14057;              // word-list tables
constexpr uint32_t ENGINE_TABLE_SIZE = 2777;             // the pool's scratch tables
constexpr uint32_t LINE_CAPACITY = 1000;
constexpr uint32_t FSMR_BLOCK_HEADER = 8;                // bytes in front of every size-class block

// ---------------------------------------------------------------------------------------
// Hashing: the text form is inline in the header; byte spans take the same path.

using qv_hash_string::EXACT_WIDE_HASH_LIMIT;
using qv_hash_string::hash_text;
using qv_hash_string::WIDE_HASH_REDUCE_ABOVE;

// h < nb_buckets on entry; hashes n bytes.
static uint32_t hash_span(uint32_t h, const unsigned char *bytes, uint64_t n, uint32_t nb_buckets)
{
    // Each step multiplies the sum by 128 and adds one byte. Here the division is put off until
    // the sum passes the limit, which leaves the remainder unchanged as long as 64 bits hold the
    // sum. The bytes "ab" with 7 buckets give 97 * 128 + 98 = 12514, and 12514 % 7 = 5.
    if (nb_buckets <= EXACT_WIDE_HASH_LIMIT) {
        uint64_t wide = h;
        for (uint64_t i = 0; i < n; i++) {
            if (wide > WIDE_HASH_REDUCE_ABOVE)
                wide %= nb_buckets;
            wide = wide * 128u + bytes[i];
        }
        return static_cast<uint32_t>(wide % nb_buckets);
    }
    // This branch multiplies in 32 bits, where h * 128 can wrap once nb_buckets exceeds 2^25. A
    // wrapped product lands in another bucket than the exact remainder, so one bucket count must
    // keep to one branch for insertion and lookup.
    for (uint64_t i = 0; i < n; i++)
        h = (h * 128u + bytes[i]) % nb_buckets;
    return h;
}

uint32_t h_ws_hash_string(const void *bytes, uint32_t length, uint32_t nb_buckets)
{
    // Without buckets there is nothing to divide by, so the result is 0. An empty span hashes to 0
    // as well, and its pointer may be null.
    if (nb_buckets == 0 || (bytes == nullptr && length > 0))
        return 0;
    return hash_span(0, static_cast<const unsigned char *>(bytes), length, nb_buckets);
}

uint32_t h_set_hash_string(uint32_t number, const char *text, uint32_t nb_buckets)
{
    if (nb_buckets == 0)
        return 0;
    uint64_t length;
    // The number seeds the hash and the text continues from it, the same steps as in pair_key, so
    // this gives the bucket a pair key is stored in. A null text leaves the seed itself: number 10
    // with 7 buckets gives 3.
    uint32_t h = number % nb_buckets;
    return text == nullptr ? h : hash_text(h, text, nb_buckets, &length);
}

// ---------------------------------------------------------------------------------------
// A key as the caller gave it: an optional 4-byte prefix (pair keys), then body bytes.
// Its stored form is prefix + body, length prefix_size + body_size.

namespace {

// A view borrows the caller's bytes, so it must not outlive them. Its bucket holds for the table's
// current bucket count and is stale after a rehash.
struct key_view {
    unsigned char prefix[4];
    uint32_t prefix_size;
    const unsigned char *body;
    uint64_t body_size;
    uint64_t length;     // stored length
    uint32_t bucket;
    bool text;           // a text key: takes part in the id mapping
};

// The text must not be null; the public functions check that before they come here. The hash
// covers the characters without the NUL, while the stored length counts it: "ab" hashes two bytes
// and has length 3. Byte keys hash every byte they store, so a byte key that spells out "ab" and
// its NUL normally falls into another bucket than the text key.
key_view text_key(const hash_string *table, const char *text)
{
    key_view k{};
    uint64_t n;
    k.bucket = hash_text(0, text, table->nb_buckets, &n);
    k.body = reinterpret_cast<const unsigned char *>(text);
    k.body_size = n + 1;   // with its NUL
    k.length = n + 1;
    k.text = true;
    return k;
}

key_view bytes_key(const hash_string *table, const void *bytes, uint32_t length)
{
    static const unsigned char no_bytes[1] = {};
    key_view k{};
    k.body = bytes != nullptr ? static_cast<const unsigned char *>(bytes) : no_bytes;   // memcmp wants a pointer
    // The length is explicit, so a byte key may hold NULs anywhere and the hash covers them too.
    // Length 0 is a valid key in bucket 0.
    k.body_size = length;
    k.length = length;
    k.bucket = hash_span(0, k.body, length, table->nb_buckets);
    return k;
}

// The stored form is four bytes of number, then the text with its NUL. The pair (5, "ab") becomes
// 05 00 00 00 61 62 00, so the length is n + 5 = 7. The fixed byte order makes the stored key the
// same on every machine.
key_view pair_key(const hash_string *table, uint32_t number, const char *text)
{
    key_view k{};
    write_int32_t_to_buffer(k.prefix, static_cast<int32_t>(number));   // little-endian
    k.prefix_size = 4;
    uint64_t n;
    k.bucket = hash_text(number % table->nb_buckets, text, table->nb_buckets, &n);
    k.body = reinterpret_cast<const unsigned char *>(text);
    k.body_size = n + 1;
    k.length = n + 5;
    return k;
}

inline bool matches(const hs_list *node, const key_view &k)
{
    // The lengths are compared first, so neither memcmp reads past the node's key. With a prefix
    // size of 0 the first memcmp compares nothing and the whole key is the body.
    return node->length == k.length && memcmp(node->key, k.prefix, k.prefix_size) == 0 &&
           memcmp(node->key + k.prefix_size, k.body, k.body_size) == 0;
}

// The first node holding the key, or null.
hs_list *find_node(const hash_string *table, const key_view &k)
{
    // This also returns a node whose info is QV_NONE, unlike lookup. add_key relies on that to
    // update such a node instead of chaining a second one with the same key.
    for (hs_list *node = table->buckets[k.bucket]; node != nullptr; node = node->next)
        if (matches(node, k))
            return node;
    return nullptr;
}

// A matching node whose info is QV_NONE does not end the walk.
uint32_t lookup(const hash_string *table, const key_view &k)
{
    for (const hs_list *node = table->buckets[k.bucket]; node != nullptr; node = node->next)
        if (matches(node, k) && node->info != QV_NONE)
            return node->info;
    return QV_NONE;
}

// A table over a mapped image carries the special owner tag and is read-only. Functions that add,
// remove or clear ask here before they touch buckets or counters.
bool writable(const hash_string *table)
{
    return QV_FAILED(table->owner != HASH_STRING_MAPPED_OWNER) == 0;
}

void check_info(uint32_t info)
{
    // QV_NONE is how lookup reports an absent key, so a key stored with that info would look
    // missing.
    if (info >= QV_NONE)
        QV_RAISE(QV_ERR_ERROR, "%s", number_too_big);   // a returning handler lets the info through
}

// Memory of a table with a home must come from that region, because free_hash_string leaves such a
// table alone and a heap block in it would have no one to free it.
void *alloc_from(plmr *home, uint64_t size)
{
    return home != nullptr ? plmr_alloc(home, size) : qv_alloc(size);
}

// Room for one more used-bucket entry and its end marker; false when no memory.
bool reserve_used_slot(hash_string *table)
{
    // The new entry and the end marker need two slots beyond those in use. With capacity 7 and 6
    // entries, 8 slots are needed and the list doubles to 14. It can outgrow the bucket count,
    // since a bucket emptied by removals keeps its entry and gets another when it is refilled.
    uint64_t in_use = static_cast<uint64_t>(table->used_end - table->used);
    if (table->used_capacity >= in_use + 2)
        return true;
    uint64_t capacity = std::max<uint64_t>(2ULL * table->used_capacity, in_use + 2);
    if (capacity > UINT32_MAX)
        return false;
    auto *grown = static_cast<int32_t *>(alloc_from(table->home, capacity * 4));
    if (grown == nullptr)
        return false;
    // The whole list goes into images: keep its unused slots defined.
    memcpy(grown, table->used, (in_use + 1) * 4);
    // The copy above took the entries and their marker; the rest is zeroed. For 6 entries in 14
    // slots that is 7 copied and 7 cleared.
    memset(grown + in_use + 1, 0, (capacity - in_use - 1) * 4);
    // A list taken from a region cannot be given back alone, so the old one stays there until the
    // region goes.
    if (table->home == nullptr)
        qv_free(table->used);
    table->used = grown;
    table->used_end = grown + in_use;
    table->used_capacity = static_cast<uint32_t>(capacity);
    return true;
}

// Room in the id table and the key text buffer for one more text of n bytes plus NUL.
bool reserve_id_slot(hash_string *table, uint64_t n)
{
    // The offset goes in under id nb_keys, which no reader accepts until add_key raises the count.
    // If a later step fails, the entry stays invisible and the next add overwrites it.
    if (set_at_dl_tab(table->ids, table->nb_keys, static_cast<int32_t>(table->key_texts_length)) == nullptr)
        return false;
    // The two extra bytes are the text's own NUL and one more behind it. With 10 bytes used, "abc"
    // fills 10 to 13, the length becomes 14 and byte 14 holds the closing NUL, so 15 bytes are
    // needed.
    uint64_t needed = static_cast<uint64_t>(table->key_texts_length) + n + 2;   // keeps a NUL past the end
    if (needed > UINT32_MAX)
        return false;
    return exp_adjust_size_d_string(table->key_texts, needed, 1.3f) == 1;
}

// Takes node and key memory; both null on failure (a node already taken goes back).
bool take_node(hash_string *table, uint64_t length, hs_list **node, char **key)
{
    // One byte beyond the stored length is reserved for the NUL that add_key writes behind every
    // key. The bound also keeps the length within the node's 32-bit field.
    if (length + 1 > UINT32_MAX)
        return false;
    if (table->node_region != nullptr) {
        *node = static_cast<hs_list *>(fsmr_alloc(table->node_region, sizeof(hs_list)));
        *key = *node == nullptr ? nullptr : static_cast<char *>(fsmr_alloc(table->key_region, length + 1));
        // Size-class blocks go back one by one, so the node must be returned when its key finds no
        // room. The pools in the other branch have no such single return, and a node taken there
        // stays until the pool is cleared or freed.
        if (*node != nullptr && *key == nullptr)
            fsmr_free(table->node_region, *node);
    } else {
        *node = static_cast<hs_list *>(plmr_alloc(table->node_pool, sizeof(hs_list)));
        *key = *node == nullptr ? nullptr : static_cast<char *>(plmr_alloc(table->key_pool, length + 1));
    }
    return *node != nullptr && *key != nullptr;
}

void give_back_node(hash_string *table, hs_list *node)
{
    // The key goes first because its address is read from the node. Pool nodes are left as they
    // are: their memory comes back when clear_hash_string empties the pools or the table is freed.
    if (table->node_region != nullptr) {
        fsmr_free(table->key_region, node->key);
        fsmr_free(table->node_region, node);
    }
}

// A known key gets the new info in place and the count stays as it was. A new key becomes the head
// of its chain, so later additions are met first. The return is the key count after the call, or
// HASH_STRING_ADD_FAILED when the table is read-only or memory ran out.
uint32_t add_key(hash_string *table, const key_view &k, uint32_t info)
{
    if (!writable(table))
        return HASH_STRING_ADD_FAILED;
    check_info(info);
    if (hs_list *found = find_node(table, k); found != nullptr) {
        found->info = info;
        return table->nb_keys;
    }
    hs_list **head = &table->buckets[k.bucket];
    // This is read before the node is linked, because afterwards the chain is no longer empty and
    // the bucket would not enter the used list.
    bool was_empty = *head == nullptr;
    // Everything that can fail comes before the first change.
    if (was_empty && !reserve_used_slot(table))
        return HASH_STRING_ADD_FAILED;
    // Byte and pair keys take no part in the id mapping, yet they raise nb_keys like text keys and
    // so use up an id that has no text. The size passed on is without the NUL, as reserve_id_slot
    // adds room for it.
    bool mapped = k.text && table->ids != nullptr;
    if (mapped && !reserve_id_slot(table, k.body_size - 1))
        return HASH_STRING_ADD_FAILED;
    hs_list *node;
    char *key;
    if (!take_node(table, k.length, &node, &key))
        return HASH_STRING_ADD_FAILED;

    memcpy(key, k.prefix, k.prefix_size);
    memcpy(key + k.prefix_size, k.body, k.body_size);
    // The extra NUL lies outside the stored length and so plays no part in matching. It ends byte
    // keys that have no NUL of their own, which lets display_hash_string print them with %s.
    key[k.length] = '\0';
    node->key = key;
    node->length = static_cast<uint32_t>(k.length);
    node->info = info;
    node->next = *head;
    *head = node;
    // The entry takes the place of the old end marker and a new marker follows it.
    // reserve_used_slot made room for both.
    if (was_empty) {
        *table->used_end++ = static_cast<int32_t>(k.bucket);
        *table->used_end = static_cast<int32_t>(QV_END_OF_LIST);
    }
    if (mapped) {
        // reserve_id_slot already stored this key's offset under id nb_keys.
        memcpy(table->key_texts->buff + table->key_texts_length, k.body, k.body_size);
        // body_size counts the text's NUL, so the next text starts right behind it. The NUL
        // written after that keeps the buffer terminated even where no text follows.
        table->key_texts_length += static_cast<uint32_t>(k.body_size);
        table->key_texts->buff[table->key_texts_length] = '\0';
        set_last_char_pos_d_string(table->key_texts, table->key_texts_length);
    }
    return ++table->nb_keys;
}

// Every matching node gets the info, and the return is 1 even when the key is absent, so it does
// not tell whether anything changed.
int change_info(hash_string *table, const key_view &k, uint32_t info)
{
    check_info(info);
    for (hs_list *node = table->buckets[k.bucket]; node != nullptr; node = node->next)
        if (matches(node, k))
            node->info = info;
    return 1;
}

// With every false the walk stops after the first match, otherwise it goes through the whole
// chain. The bucket keeps its entry in the used list even when its chain becomes empty. Returns
// the count that is left.
uint32_t remove_key(hash_string *table, const key_view &k, bool every)
{
    if (!writable(table))
        return table->nb_keys;
    // The link points at whichever pointer leads to the current node, the bucket head or a next
    // field, so unlinking the first node needs no special case.
    hs_list **link = &table->buckets[k.bucket];
    while (*link != nullptr) {
        hs_list *node = *link;
        if (!matches(node, k)) {
            link = &node->next;
            continue;
        }
        *link = node->next;
        table->nb_keys--;
        // The node goes back after the chain has been led around it, since its next field is
        // needed for that.
        give_back_node(table, node);
        if (!every)
            break;
    }
    return table->nb_keys;
}

// The get functions for text and pair keys, and the key-number search, treat empty text as absent,
// although the add functions do store it.
bool usable_text(const char *text)
{
    return text != nullptr && text[0] != '\0';
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Life cycle.

// Buckets, used list and value buffer of a fresh heap record; false when memory ran out.
static bool init_heap_arrays(hash_string *table, uint32_t size, int with_values)
{
    // On failure the arrays made so far stay in the record, and init_heap_record frees them with
    // it. The size is a wish: the real bucket count is what the prime helper returns, and the
    // other sizes follow from that.
    table->nb_buckets = qv_spaced_primes_closest(size);
    table->buckets = static_cast<hs_list **>(qv_alloc0(uint64_t{table->nb_buckets} * sizeof(hs_list *)));
    table->used_capacity = table->nb_buckets;
    table->used = static_cast<int32_t *>(qv_alloc0(uint64_t{table->used_capacity} * 4));
    if (table->buckets == nullptr || table->used == nullptr)
        return false;
    // The empty list is just its end marker, and used_end points at the marker, not behind it.
    // add_key and clear_hash_string keep that rule.
    table->used_end = table->used;
    *table->used_end = static_cast<int32_t>(QV_END_OF_LIST);
    if (with_values != 0) {
        table->values = init_d_string(uint64_t{VALUE_BYTES_PER_BUCKET} * table->nb_buckets);
        if (table->values == nullptr)
            return false;
    }
    return true;
}

// A heap record with its arrays, before its key and node storage; null when memory ran out.
static hash_string *init_heap_record(uint32_t size, int with_values)
{
    // The zeroed record lets free_hash_string take it back at any stage, as members not made yet
    // are null.
    auto *table = static_cast<hash_string *>(qv_alloc0(sizeof(hash_string)));
    if (table == nullptr)
        return nullptr;
    if (!init_heap_arrays(table, size, with_values)) {
        free_hash_string(table);
        return nullptr;
    }
    return table;
}

hash_string *init_hash_string(uint32_t size, int with_values)
{
    hash_string *table = init_heap_record(size, with_values);
    if (table == nullptr)
        return nullptr;
    // Nodes and keys live in two pools, which clear_hash_string can empty in one step each instead
    // of walking the chains.
    table->node_pool = init_plmr(table->nb_buckets);
    table->key_pool = init_plmr(table->nb_buckets);
    if (table->node_pool == nullptr || table->key_pool == nullptr) {
        free_hash_string(table);
        return nullptr;
    }
    return table;
}

hash_string *plmr_init_hash_string(uint32_t size, int with_values, plmr *region)
{
    if (region == nullptr)
        return init_hash_string(size, with_values);
    auto *table = static_cast<hash_string *>(plmr_alloc(region, sizeof(hash_string)));
    if (table == nullptr)
        return nullptr;   // whatever was taken stays with the region
    // The region's memory is cleared by hand here and below, where the heap version uses
    // qv_alloc0. Setting home then sends later growth to the same region and keeps
    // free_hash_string from releasing the parts.
    memset(table, 0, sizeof(hash_string));
    table->home = region;
    table->nb_buckets = qv_spaced_primes_closest(size);
    uint64_t bucket_bytes = uint64_t{table->nb_buckets} * sizeof(hs_list *);
    table->buckets = static_cast<hs_list **>(plmr_alloc(region, bucket_bytes));
    table->used_capacity = table->nb_buckets;
    table->used = static_cast<int32_t *>(plmr_alloc(region, uint64_t{table->used_capacity} * 4));
    table->node_pool = plmr_init_plmr(table->nb_buckets, region);
    table->key_pool = plmr_init_plmr(table->nb_buckets, region);
    if (table->buckets == nullptr || table->used == nullptr || table->node_pool == nullptr ||
        table->key_pool == nullptr)
        return nullptr;
    memset(table->buckets, 0, bucket_bytes);
    memset(table->used, 0, uint64_t{table->used_capacity} * 4);
    table->used_end = table->used;
    *table->used_end = static_cast<int32_t>(QV_END_OF_LIST);
    if (with_values != 0) {
        table->values = init_d_string_with_plmr(uint64_t{REGION_VALUE_BYTES_PER_BUCKET} * table->nb_buckets, region);
        if (table->values == nullptr)
            return nullptr;
    }
    return table;
}

hash_string *init_with_fsmr_hash_string(uint32_t size, int with_values, const uint32_t *key_size_classes,
                                        uint32_t key_bytes_per_bucket)
{
    // Without size classes there is nothing to lay out the key region with, so an ordinary pooled
    // table is made.
    if (key_size_classes == nullptr)
        return init_hash_string(size, with_values);
    uint32_t nb_buckets = qv_spaced_primes_closest(size);
    // The arenas are sized in 64 bits because init_fsmr takes 32-bit sizes and a cast would
    // quietly shrink a larger request. At 100 key bytes per bucket, for example, 42,949,672
    // buckets still pass and one more is refused.
    uint64_t node_arena = 2ULL * (sizeof(hs_list) + FSMR_BLOCK_HEADER) * nb_buckets;   // two nodes per bucket
    uint64_t key_arena = uint64_t{key_bytes_per_bucket} * nb_buckets;
    if (node_arena > UINT32_MAX || key_arena > UINT32_MAX) {
        QV_RAISE(QV_ERR_ERROR, "Key region too large: %llu bytes", static_cast<unsigned long long>(key_arena));
        return nullptr;
    }
    hash_string *table = init_heap_record(size, with_values);
    if (table == nullptr)
        return nullptr;
    // Nodes have one size, so a single class serves them; key lengths vary, so their classes come
    // from the caller.
    static const uint32_t node_classes[] = {sizeof(hs_list), QV_END_OF_LIST};
    table->node_region = init_fsmr(static_cast<uint32_t>(node_arena), node_classes);
    table->key_region = init_fsmr(static_cast<uint32_t>(key_arena), key_size_classes);
    if (table->node_region == nullptr || table->key_region == nullptr) {
        free_hash_string(table);
        return nullptr;
    }
    return table;
}

// Three kinds of table end here. A mapped one gives back its relocated heap copies, one with a
// home gives back nothing because its region owns it, and an owned heap table gives back each part
// it has. Half-built records are accepted too, as the init functions pass them on failure.
void free_hash_string(hash_string *table)
{
    if (table == nullptr)
        return;
    if (table->owner == HASH_STRING_MAPPED_OWNER) {
        // Over a mapped image: only the relocated copies are ours, and only on the heap.
        if (table->home != nullptr)
            return;
        qv_free(table->values);
        qv_free(table->ids);
        qv_free(table->key_texts);
        qv_free(table->buckets);   // the bucket array and every copied node, one block
        qv_free(table);
        return;
    }
    if (table->home != nullptr)
        return;   // goes with its region
    qv_free(table->buckets);
    qv_free(table->used);
    // A table has either the two pools or the two size-class regions, and the pair it lacks is
    // null.
    if (table->node_pool != nullptr)
        free_plmr(table->node_pool);
    if (table->key_pool != nullptr)
        free_plmr(table->key_pool);
    if (table->node_region != nullptr)
        rm_fsmr(table->node_region, 0);
    if (table->key_region != nullptr)
        rm_fsmr(table->key_region, 0);
    if (table->values != nullptr)
        free_d_string(table->values);
    if (table->ids != nullptr)
        free_dl_tab(table->ids);
    if (table->key_texts != nullptr)
        free_d_string(table->key_texts);
    qv_free(table);
}

void rm_hash_string(hash_string *table, int32_t owner)
{
    // A wrong owner leaves the table alone, but a mapped table carries the special tag in place of
    // a real owner, so any caller may release it. It is freed once drop_shared_use says that no
    // use is left.
    if (table == nullptr || (table->owner != owner && table->owner != HASH_STRING_MAPPED_OWNER))
        return;
    if (drop_shared_use(table->count, true))
        free_hash_string(table);
}

// Meant for tables that hold text keys alone: each key is hashed again up to its first NUL, which
// would put byte and pair keys into buckets where their lookups do not search. Keys, infos, ids
// and value texts stay as they are and nodes are relinked, not copied. Returns 1, or 0 with the
// table unchanged.
int rehash_text_keys_hash_string(hash_string *table, uint32_t size)
{
    // The old arrays are released with qv_free below, so a table whose arrays lie in a region is
    // refused along with read-only ones.
    if (!writable(table) || table->home != nullptr)
        return 0;
    // Node and info side by side, so that the ordering reads no node.
    std::vector<std::pair<uint32_t, hs_list *>> nodes;
    // The vector is the one container here that can throw for lack of memory. Catching it keeps
    // the exception inside and turns it into the usual error and a 0.
    try {
        nodes.reserve(table->nb_keys);
        for (const int32_t *entry = table->used; entry != table->used_end; entry++)
            for (hs_list *node = table->buckets[*entry]; node != nullptr; node = node->next)
                nodes.emplace_back(node->info, node);
    } catch (const std::bad_alloc &) {
        QV_RAISE(QV_ERR_MEMORY, "%s", kNoMemoryToRehash);
        return 0;
    }
    // Nodes go in by rising info and each becomes the head of its chain, so the highest info is
    // met first: infos 3 and 8 in one bucket end up as 8, then 3. Equal infos keep the order in
    // which they were collected.
    std::stable_sort(nodes.begin(), nodes.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    const uint32_t nb_buckets = qv_spaced_primes_closest(size);
    auto *buckets = static_cast<hs_list **>(qv_alloc0(uint64_t{nb_buckets} * sizeof(hs_list *)));
    auto *used = buckets != nullptr ? static_cast<int32_t *>(qv_alloc0(uint64_t{nb_buckets} * 4)) : nullptr;
    // A failed bucket array leaves used null as well, so one test covers both allocations.
    if (used == nullptr) {
        qv_free(buckets);
        return 0;   // the allocator reported it
    }
    // All memory must be in hand by now: relinking overwrites the next fields, and the old chains
    // could not be restored after a failure.
    int32_t *used_end = used;
    for (const auto &[info, node] : nodes) {
        uint64_t n;
        const uint32_t b = hash_text(0, node->key, nb_buckets, &n);
        if (buckets[b] == nullptr)
            *used_end++ = static_cast<int32_t>(b);
        node->next = buckets[b];
        buckets[b] = node;
    }
    *used_end = static_cast<int32_t>(QV_END_OF_LIST);
    qv_free(table->buckets);
    qv_free(table->used);
    table->buckets = buckets;
    table->nb_buckets = nb_buckets;
    table->used = used;
    table->used_end = used_end;
    table->used_capacity = nb_buckets;
    return 1;
}

// Empties the table for reuse but keeps the bucket array, the used list and the buffers at their
// present size. The cost follows the used list, not the bucket count, which pays off for a large
// table holding few keys.
void clear_hash_string(hash_string *table)
{
    if (!writable(table))
        return;
    for (const int32_t *entry = table->used; entry != table->used_end; entry++) {
        auto bucket = static_cast<uint32_t>(*entry);
        if (bucket >= table->nb_buckets)
            continue;
        if (table->node_region != nullptr) {
            // Size-class regions take their blocks back one by one.
            for (hs_list *node = table->buckets[bucket]; node != nullptr;) {
                // The next pointer is read before the node goes back, because its memory must not
                // be touched afterwards.
                hs_list *next = node->next;
                give_back_node(table, node);
                node = next;
            }
        }
        // With the head null, a bucket that the used list names twice is an empty chain the second
        // time, and no node is given back again.
        table->buckets[bucket] = nullptr;
    }
    // The heads are already null, so no chain leads into the pools when they are emptied.
    if (table->node_pool != nullptr)
        clear_plmr(table->node_pool);
    if (table->key_pool != nullptr)
        clear_plmr(table->key_pool);
    table->used_end = table->used;
    *table->used_end = static_cast<int32_t>(QV_END_OF_LIST);
    // The ids table needs no clearing: with a count of 0 key_text_of refuses every id, and new
    // keys overwrite the entries from 0 on.
    table->nb_keys = 0;
    table->values_length = 0;
    if (table->values != nullptr)
        set_last_char_pos_d_string(table->values, 0);
    table->key_texts_length = 0;
    if (table->key_texts != nullptr)
        set_last_char_pos_d_string(table->key_texts, 0);
}

uint32_t nb_elt_hash_string(const hash_string *table)
{
    return table->nb_keys;
}

// ---------------------------------------------------------------------------------------
// Text keys.

uint32_t add_elt_hash_string(hash_string *table, const char *key, uint32_t info)
{
    // A null key returns the unchanged count, not HASH_STRING_ADD_FAILED, so that code alone does
    // not show that the key was refused.
    if (QV_FAILED(key != nullptr))
        return table->nb_keys;
    return add_key(table, text_key(table, key), info);
}

uint32_t get_info_hash_string(const char *key, const hash_string *table)
{
    if (!usable_text(key))
        return QV_NONE;
    return lookup(table, text_key(table, key));
}

int chg_info_hash_string(hash_string *table, const char *key, uint32_t info)
{
    if (key == nullptr)
        return 1;
    return change_info(table, text_key(table, key), info);
}

uint32_t rm_key_hash_string(hash_string *table, const char *key)
{
    if (key == nullptr)
        return table->nb_keys;
    // Text and pair removal stop at the first match, which is enough because add_key updates a
    // known key instead of chaining it again. Byte keys take out every match.
    return remove_key(table, text_key(table, key), false);
}

// Gives a key the current key count as its info on first sight, and the stored info afterwards. In
// a table of 3 keys a new key gets 3 and the count becomes 4; asking again returns 3 and adds
// nothing.
uint32_t add_if_absent_hash_string_id(const char *key, hash_string *table)
{
    if (QV_FAILED(key != nullptr))
        return QV_NONE;
    key_view k = text_key(table, key);
    // The empty key too: the public lookups never find it, but once added it keeps its id,
    // else every later call would hand out the id the next new key is to take.
    uint32_t info = lookup(table, k);
    if (info != QV_NONE)
        return info;
    // The id must be read first, as add_key raises the count.
    uint32_t id = table->nb_keys;
    return add_key(table, k, id) == HASH_STRING_ADD_FAILED ? HASH_STRING_ADD_FAILED : id;
}

// ---------------------------------------------------------------------------------------
// Byte keys.

uint32_t add_elt_ws_hash_string(hash_string *table, const void *bytes, uint32_t length, uint32_t info)
{
    // A null pointer is allowed for length 0, which stands for the empty byte key; with any other
    // length nothing is added and the count is returned.
    if (QV_FAILED(bytes != nullptr || length == 0))
        return table->nb_keys;
    return add_key(table, bytes_key(table, bytes, length), info);
}

uint32_t get_info_ws_hash_string(const void *bytes, uint32_t length, const hash_string *table)
{
    if (bytes == nullptr && length > 0)
        return QV_NONE;
    // Unlike empty text, an empty byte key is looked up and can be found.
    return lookup(table, bytes_key(table, bytes, length));
}

int chg_info_ws_hash_string(hash_string *table, const void *bytes, uint32_t length, uint32_t info)
{
    if (bytes == nullptr && length > 0)
        return 1;
    return change_info(table, bytes_key(table, bytes, length), info);
}

uint32_t rm_key_ws_hash_string(hash_string *table, const void *bytes, uint32_t length)
{
    if (bytes == nullptr && length > 0)
        return table->nb_keys;
    return remove_key(table, bytes_key(table, bytes, length), true);
}

uint32_t add_if_absent_ws_hash_string_id(const void *bytes, uint32_t length, hash_string *table)
{
    if (QV_FAILED(bytes != nullptr || length == 0))
        return QV_NONE;
    // One view serves both the search and the addition, so the bytes are hashed once. The lookup
    // between them changes neither the buckets nor the view.
    key_view k = bytes_key(table, bytes, length);
    uint32_t info = lookup(table, k);
    if (info != QV_NONE)
        return info;
    uint32_t id = table->nb_keys;
    return add_key(table, k, id) == HASH_STRING_ADD_FAILED ? HASH_STRING_ADD_FAILED : id;
}

// ---------------------------------------------------------------------------------------
// Pair keys.

uint32_t add_elt_set_hash_string(hash_string *table, uint32_t number, const char *text, uint32_t info)
{
    // Number and text together form the key, so (1, "a") and (2, "a") are two entries with infos
    // of their own.
    if (QV_FAILED(text != nullptr))
        return table->nb_keys;
    return add_key(table, pair_key(table, number, text), info);
}

uint32_t get_info_set_hash_string(uint32_t number, const char *text, const hash_string *table)
{
    // An empty text counts as absent whatever the number is, just as with plain text keys.
    if (!usable_text(text))
        return QV_NONE;
    return lookup(table, pair_key(table, number, text));
}

int chg_info_set_hash_string(hash_string *table, uint32_t number, const char *text, uint32_t info)
{
    if (text == nullptr)
        return 1;
    return change_info(table, pair_key(table, number, text), info);
}

uint32_t rm_key_set_hash_string(hash_string *table, uint32_t number, const char *text)
{
    if (text == nullptr)
        return table->nb_keys;
    return remove_key(table, pair_key(table, number, text), false);
}

// ---------------------------------------------------------------------------------------
// Value texts.

// The value at offset, or null when the offset is not inside the used part of the buffer
// (an info changed by hand is not trusted to be an offset).
static const char *value_at(const hash_string *table, uint32_t offset)
{
    // The upper bound is the used length, not the capacity, so bytes left over from before a clear
    // cannot be returned as a value.
    if (table->values == nullptr || offset >= table->values_length)
        return nullptr;
    return table->values->buff + offset;
}

// The key's info becomes the offset of its text in the value buffer. In an empty table "red" goes
// to offset 0 and the length becomes 4; "blue" follows at 4 and the length becomes 9. Returns the
// key count, or HASH_STRING_ADD_FAILED.
static uint32_t add_value(hash_string *table, const key_view &k, const char *value)
{
    if (QV_FAILED(table->values != nullptr) || QV_FAILED(value != nullptr) || !writable(table))
        return HASH_STRING_ADD_FAILED;
    uint64_t n = strlen(value);
    hs_list *node = find_node(table, k);
    if (node != nullptr) {
        const char *old = value_at(table, node->info);
        // A text no longer than the old one is written over it and the offset stays: "abc" over
        // "hello" leaves two bytes unused. A longer text is appended instead, and the old bytes
        // are not reclaimed until the table is cleared.
        if (old != nullptr && strlen(old) >= n) {
            memcpy(table->values->buff + node->info, value, n + 1);
            return table->nb_keys;
        }
    }
    uint64_t offset = table->values_length;
    // Offsets are 32-bit infos, so the end of the new text must fit in 32 bits. The second extra
    // byte keeps room behind the text's NUL, and growing comes first so that a failure leaves the
    // key with its old value.
    if (offset + n + 1 > UINT32_MAX || exp_adjust_size_d_string(table->values, offset + n + 2, 1.3f) == 0)
        return HASH_STRING_ADD_FAILED;
    if (node != nullptr) {
        check_info(static_cast<uint32_t>(offset));
        node->info = static_cast<uint32_t>(offset);
    } else if (add_key(table, k, static_cast<uint32_t>(offset)) == HASH_STRING_ADD_FAILED) {
        return HASH_STRING_ADD_FAILED;
    }
    // The text is copied and the length raised after the key was accepted. A failed add_key
    // therefore leaves values_length as it was, and the next value takes the same place.
    memcpy(table->values->buff + offset, value, n + 1);
    table->values_length = static_cast<uint32_t>(offset + n + 1);
    set_last_char_pos_d_string(table->values, table->values_length);
    return table->nb_keys;
}

uint32_t add_string_elt_hash_string(hash_string *table, const char *key, const char *value)
{
    if (QV_FAILED(key != nullptr))
        return HASH_STRING_ADD_FAILED;
    return add_value(table, text_key(table, key), value);
}

uint32_t add_string_elt_set_hash_string(hash_string *table, uint32_t number, const char *text, const char *value)
{
    if (QV_FAILED(text != nullptr))
        return HASH_STRING_ADD_FAILED;
    return add_value(table, pair_key(table, number, text), value);
}

// An info that does not point into the used buffer gives an empty text here, while the caller
// still gets the info itself.
static void copy_value(d_string *destination, const hash_string *table, uint32_t info)
{
    const char *value = value_at(table, info);
    if (value != nullptr)
        strcpy_d_string(destination, value);
    else
        clear_d_string(destination);
}

// Returns the key's info, or QV_NONE with an empty destination. An empty text alone does not mean
// a missing key, since a stored value may be empty too.
uint32_t get_string_hash_string(d_string *destination, const char *key, const hash_string *table)
{
    uint32_t info = get_info_hash_string(key, table);
    if (info == QV_NONE)
        clear_d_string(destination);
    else
        copy_value(destination, table, info);
    return info;
}

uint32_t get_string_set_hash_string(d_string *destination, uint32_t number, const char *text,
                                    const hash_string *table)
{
    uint32_t info = get_info_set_hash_string(number, text, table);
    // An absent pair leaves destination as it was, where the plain text form clears it, so look at
    // the returned info before using the text.
    if (info != QV_NONE)
        copy_value(destination, table, info);
    return info;
}

// ---------------------------------------------------------------------------------------
// Id mapping.

int set_id_mapping_hash_string(hash_string *table)
{
    // A second call keeps the recorded texts and reports success. A mapped table whose image
    // brought a mapping also passes here, before the check for writing.
    if (table->ids != nullptr)
        return 1;
    if (!writable(table))
        return 0;
    // Only text keys added from now on are recorded, each under the key count at that moment.
    // Switch the mapping on while the table is empty if every text key is to have its text.
    dl_tab *ids = init_dl_tab_with_plmr(ID_MAPPING_SIZE, table->home);
    d_string *texts = init_d_string_with_plmr(ID_MAPPING_SIZE, table->home);
    if (ids == nullptr || texts == nullptr) {
        if (table->home == nullptr) {
            free_dl_tab(ids);
            if (texts != nullptr)
                free_d_string(texts);
        }
        return 0;
    }
    // Both members are set together once both exist, because add_key tests ids alone before it
    // writes to key_texts.
    table->ids = ids;
    table->key_texts = texts;
    table->key_texts_length = 0;
    return 1;
}

// The text of id, or null when there is none (offsets are checked: images come from files).
static const char *key_text_of(const hash_string *table, uint32_t id)
{
    if (table->ids == nullptr || table->key_texts == nullptr || id >= table->nb_keys)
        return nullptr;
    // The cast turns a negative entry into a very large offset, which the next test rejects. An
    // offset equal to the used length is let through and reads the closing NUL, an empty text.
    auto offset = static_cast<uint32_t>(get_at_dl_tab(table->ids, id));
    if (offset > table->key_texts_length || offset >= table->key_texts->capacity)
        return nullptr;
    return table->key_texts->buff + offset;
}

uint32_t get_elt_hash_string(d_string *destination, uint32_t id, const hash_string *table)
{
    const char *text = key_text_of(table, id);
    // An unknown id leaves destination untouched. Success is the fixed value 1, not the id or the
    // key's info.
    if (text == nullptr)
        return QV_NONE;
    strcpy_d_string(destination, text);
    return 1;
}

uint32_t get_key_number_hash_string(const char *key, const hash_string *table)
{
    if (!usable_text(key) || table->ids == nullptr)
        return QV_NONE;
    // This compares the recorded texts one after another and returns the first id that matches, so
    // its cost grows with the key count. The buckets cannot help here, as they lead to infos and
    // an info need not be the id.
    for (uint32_t id = 0; id < table->nb_keys; id++) {
        const char *text = key_text_of(table, id);
        if (text != nullptr && strcmp(text, key) == 0)
            return id;
    }
    return QV_NONE;
}

// ---------------------------------------------------------------------------------------
// Whole tables.

uint32_t enumerate_hash_string(const hash_string *table, hash_string_callback callback, void *user)
{
    // Keys are visited bucket by bucket, not in the order they were added. A callback that returns
    // 0 ends the walk and makes the result 0. It must not remove the node it is shown, because the
    // next pointer is read after it returns.
    if (table->buckets == nullptr)
        return table->nb_buckets;
    for (uint32_t b = 0; b < table->nb_buckets; b++)
        for (const hs_list *node = table->buckets[b]; node != nullptr; node = node->next)
            if (callback(node->key, node->length, node->info, user) == 0)
                return 0;
    return table->nb_buckets;
}

// Adds every key of source as a text key with info + shift; false when an add failed.
static bool add_all(hash_string *destination, const hash_string *source, uint32_t shift)
{
    // Each key is read as text up to its first NUL and its length is not passed on, so the source
    // should hold text keys: the byte key "ab" of length 2 arrives as a text key of length 3. A
    // key the destination already has gets the new info.
    if (source->buckets == nullptr)
        return true;
    for (uint32_t b = 0; b < source->nb_buckets; b++)
        for (const hs_list *node = source->buckets[b]; node != nullptr; node = node->next)
            if (add_elt_hash_string(destination, node->key, node->info + shift) == HASH_STRING_ADD_FAILED)
                return false;
    return true;
}

hash_string *copy_hash_string(const hash_string *table)
{
    // The copy is an owned heap table even when the source is mapped or lives in a region. The id
    // mapping is not carried over.
    hash_string *copy = init_hash_string(table->nb_keys, table->values != nullptr);
    if (copy == nullptr)
        return nullptr;
    if (!add_all(copy, table, 0)) {
        free_hash_string(copy);
        return nullptr;
    }
    if (table->values != nullptr && table->values_length > 0) {
        // Infos that are value offsets stay valid: the bytes move as they are.
        if (d_string_adjust_size(copy->values, uint64_t{table->values_length} + 1) == 0) {
            free_hash_string(copy);
            return nullptr;
        }
        memcpy(copy->values->buff, table->values->buff, table->values_length);
        copy->values->buff[table->values_length] = '\0';
        copy->values_length = table->values_length;
        set_last_char_pos_d_string(copy->values, copy->values_length);
    }
    return copy;
}

uint32_t copy_hash_string_2(hash_string *destination, const hash_string *source)
{
    // Clearing the destination would empty the source if both were the same table.
    if (destination == source)
        return destination->nb_keys;
    // Keys and infos are copied, value texts are not. After this clear the destination has no used
    // value bytes, so infos that were offsets in the source lead to no text here.
    clear_hash_string(destination);
    add_all(destination, source, 0);
    return destination->nb_keys;
}

hash_string *union_hash_string(const hash_string *a, const hash_string *b)
{
    // The sum is taken in 64 bits and capped, as two large counts could wrap to a tiny size. The 1
    // keeps the request above 0 for two empty tables.
    uint64_t size = uint64_t{a->nb_keys} + b->nb_keys + 1;
    hash_string *result = init_hash_string(static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX)),
                                           a->values != nullptr);
    if (result == nullptr)
        return nullptr;
    // The second table's infos are raised by the first one's key count, and for a shared key the
    // second wins. With x 0, y 1 in a and y 0, z 1 in b, the result is x 0, y 2, z 3. Value texts
    // are not merged.
    if (!add_all(result, a, 0) || !add_all(result, b, a->nb_keys)) {
        free_hash_string(result);
        return nullptr;
    }
    return result;
}

// Each line becomes a key with info 1, and a word already present keeps the info it has. Returns 1
// when the whole file was read; on 0 the words added before the failure stay in the table.
int add_from_file_hash_string(hash_string *table, const char *path)
{
    FILE *file = fopen(path, "r");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.", path);
        return 0;
    }
    d_string *line = init_d_string(LINE_CAPACITY);
    if (line == nullptr) {
        p_fclose(file);
        return 0;
    }
    bool added = true;
    while (added && d_string_fgets(line, file) != 0) {
        char *text = pup_chop(get_buff_d_string(line));
        // The empty text is reported as absent every time, so each empty line goes to the add. The
        // first one stores an empty key, which counts as an element, and later ones just set its
        // info to 1 again.
        if (get_info_hash_string(text, table) == QV_NONE)
            added = add_elt_hash_string(table, text, 1) != HASH_STRING_ADD_FAILED;
    }
    // The line reader also stops short when a line cannot grow: only the end of the file
    // is the end of the list.
    const bool read_error = added && ferror(file);
    // Both stream states are read before the file is closed, since the stream cannot be asked
    // afterwards.
    const bool whole = added && feof(file) && !read_error;
    free_d_string(line);
    p_fclose(file);
    if (read_error)
        QV_RAISE(QV_ERR_ERROR, "Unable to read %s.", path);
    return whole ? 1 : 0;
}

hash_string *build_membership_from_file_hash_string(const char *path)
{
    hash_string *table = init_hash_string(MEMBERSHIP_SIZE, 0);
    if (table == nullptr)
        return nullptr;
    // The caller gets a complete list or null: a table filled in part by a failed load is freed.
    if (add_from_file_hash_string(table, path) == 0) {
        free_hash_string(table);
        return nullptr;
    }
    return table;
}

void display_hash_string(FILE *file, const hash_string *table)
{
    fprintf(file, "HASH_STRING\n");
    fprintf(file, "%d elements.\n", static_cast<int>(table->nb_keys));
    if (table->buckets == nullptr)
        return;
    // Keys are printed as text up to their first NUL. A pair key starts with its four number
    // bytes, so a small number shows little or nothing of the text behind it.
    for (uint32_t b = 0; b < table->nb_buckets; b++)
        for (const hs_list *node = table->buckets[b]; node != nullptr; node = node->next)
            fprintf(file, "%s :%d\n", node->key, static_cast<int>(node->info));
}

void display_hash_string_std(const hash_string *table)
{
    display_hash_string(qv_diag_stream(QV_DIAG_OUTPUT), table);
}

// ---------------------------------------------------------------------------------------
// Pool of scratch tables: the generic object pool over hash_string.

namespace {

hash_string *make_engine_table()
{
    // The scratch tables are made with a value buffer, so a borrower can use the value text
    // functions, which refuse a table without one.
    return init_hash_string(ENGINE_TABLE_SIZE, 1);
}

using hash_string_pool = object_pool_of<hash_string, make_engine_table, free_hash_string>;

}  // namespace

hash_string_engine *init_hash_string_engine()
{
    // The engine itself is a generic object engine. That it holds hash tables is known to
    // hash_string_pool alone, which supplies the functions that make and free them, so get,
    // release and rm must go through that same pool type.
    return init_object_engine();
}

hash_string *get_hs_hash_string_engine(hash_string_engine *engine)
{
    return hash_string_pool::get(engine);
}

void release_hs_hash_string_engine(hash_string_engine *engine, hash_string *table)
{
    hash_string_pool::release(engine, table);
}

void rm_hash_string_engine(hash_string_engine *engine, int32_t owner)
{
    hash_string_pool::rm(engine, owner);
}
