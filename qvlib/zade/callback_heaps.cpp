// Callback heaps: one bounded-heap body serves afpheap, aflheap and sheap through small
// slot descriptions (what an entry is, how it is stored, compared and discarded); pheap and
// hsort drive the same sift walks (heap_core.h) over a pointer table.
#include "zade/callback_heaps.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/qv_defs.h"
#include "zade/heap_core.h"
#include "zade/merge_sort.h"

namespace {

constexpr int32_t AFLHEAP_FREE = static_cast<int32_t>(QV_NONE);   // marks a free aflheap position
constexpr uint32_t PHEAP_SCRATCH_BYTES = 100;                      // hsort scratch at creation
// Growth of an unbounded heap never lets N + 1 positions overflow 32 bits.
constexpr uint64_t BOUNDED_HEAP_LARGEST = UINT32_MAX - 1;

// New storage of capacity + 1 positions holding the old ones, the rest set to empty; false
// when memory ran out (the old storage stays).
template <class T>
bool grow_positions(T *&positions, uint32_t old_capacity, uint32_t capacity, T empty)
{
    auto *grown = static_cast<T *>(qv_realloc(positions, sizeof(T) * (static_cast<uint64_t>(capacity) + 1)));
    if (grown == nullptr)
        return false;
    const uint32_t first_new = positions == nullptr ? 0 : old_capacity + 1;
    for (uint64_t p = first_new; p <= capacity; p++)
        grown[p] = empty;
    positions = grown;
    return true;
}

// ---- slot descriptions ----

struct afpheap_slots {
    using heap_type = afpheap;
    using entry = void *;
    static entry empty() { return nullptr; }
    static entry get(const heap_type *h, uint32_t p) { return h->entries[p]; }
    static void put(heap_type *h, uint32_t p, entry e) { h->entries[p] = e; }
    static void swap(heap_type *h, uint32_t a, uint32_t b) { std::swap(h->entries[a], h->entries[b]); }
    static int compare(const heap_type *h, entry a, entry b) { return h->compare(a, b, h->user_data); }
    static void discard(heap_type *h, entry e)
    {
        if (h->free_callback != nullptr)
            h->free_callback(e, h->user_data);
    }
    static bool unbounded(const heap_type *h) { return h->unbounded != 0; }
    static void set_unbounded(heap_type *h, int32_t flag) { h->unbounded = flag; }
    static bool grow(heap_type *h, uint32_t capacity)
    {
        return grow_positions(h->entries, h->capacity, capacity, empty());
    }
    static void release(heap_type *h) { qv_free(h->entries); }
};

struct aflheap_slots {
    using heap_type = aflheap;
    using entry = int32_t;
    static entry empty() { return AFLHEAP_FREE; }
    static entry get(const heap_type *h, uint32_t p) { return h->entries[p]; }
    static void put(heap_type *h, uint32_t p, entry e) { h->entries[p] = e; }
    static void swap(heap_type *h, uint32_t a, uint32_t b) { std::swap(h->entries[a], h->entries[b]); }
    static int compare(const heap_type *h, entry a, entry b) { return h->compare(a, b, h->user_data); }
    static void discard(heap_type *h, entry e)
    {
        if (h->free_callback != nullptr)
            h->free_callback(e, h->user_data);
    }
    static bool unbounded(const heap_type *) { return false; }
    static void set_unbounded(heap_type *, int32_t) {}
    static bool grow(heap_type *h, uint32_t capacity)
    {
        return grow_positions(h->entries, h->capacity, capacity, empty());
    }
    static void release(heap_type *h) { qv_free(h->entries); }
};

struct sheap_entry {
    void *pointer;
    int32_t tag;
};

struct sheap_slots {
    using heap_type = sheap;
    using entry = sheap_entry;
    static entry empty() { return {nullptr, 0}; }
    static entry get(const heap_type *h, uint32_t p) { return {h->pointers[p], h->tags[p]}; }
    static void put(heap_type *h, uint32_t p, entry e)
    {
        h->pointers[p] = e.pointer;
        h->tags[p] = e.tag;
    }
    static void swap(heap_type *h, uint32_t a, uint32_t b)
    {
        std::swap(h->pointers[a], h->pointers[b]);
        std::swap(h->tags[a], h->tags[b]);
    }
    static int compare(const heap_type *h, entry a, entry b) { return h->compare(a.pointer, b.pointer); }
    static void discard(heap_type *, entry) {}   // sheap never notifies
    static bool unbounded(const heap_type *h) { return h->unbounded != 0; }
    static void set_unbounded(heap_type *h, int32_t flag) { h->unbounded = flag; }
    static bool grow(heap_type *h, uint32_t capacity)
    {
        // Both arrays or neither: a failed second growth leaves the first merely larger.
        return grow_positions(h->pointers, h->capacity, capacity, static_cast<void *>(nullptr)) &&
               grow_positions(h->tags, h->capacity, capacity, 0);
    }
    static void release(heap_type *h)
    {
        qv_free(h->pointers);
        qv_free(h->tags);
    }
};

// ---- the bounded-heap body ----

template <class S>
struct bounded_heap {
    using H = typename S::heap_type;
    using E = typename S::entry;

    // Least on top: a ranks above b when it compares below it.
    static auto above(H *h)
    {
        return [h](uint32_t a, uint32_t b) { return S::compare(h, S::get(h, a), S::get(h, b)) < 0; };
    }
    static auto swapper(H *h)
    {
        return [h](uint32_t a, uint32_t b) { S::swap(h, a, b); };
    }
    static uint32_t sift_up(H *h, uint32_t p)
    {
        return sift_up_heap_core(p, HEAP_SHAPE_ONE_BASED, above(h), swapper(h));
    }
    static void sift_down(H *h, uint32_t p)
    {
        sift_down_heap_core(p, h->nb_elts + 1, HEAP_SHAPE_ONE_BASED, above(h), swapper(h));
    }

    static H *make(uint32_t max_size)
    {
        auto *h = static_cast<H *>(qv_alloc0(sizeof(H)));
        if (h == nullptr)
            return nullptr;
        if (max_size > BOUNDED_HEAP_LARGEST || !S::grow(h, max_size)) {
            S::release(h);
            qv_free(h);
            return nullptr;
        }
        h->capacity = max_size;
        h->max_size = max_size;
        return h;
    }

    // N becomes n; positions above a lower n are emptied (held entries discarded) and the
    // count follows, so the heap stays a heap.
    static bool set_max(H *h, uint32_t n)
    {
        if (n > h->capacity) {
            if (n > BOUNDED_HEAP_LARGEST || !S::grow(h, n))
                return false;
            h->capacity = n;
        } else {
            for (uint32_t p = n + 1; p <= h->max_size; p++) {
                if (p <= h->nb_elts)
                    S::discard(h, S::get(h, p));
                S::put(h, p, S::empty());
            }
            if (h->nb_elts > n)
                h->nb_elts = n;
        }
        h->max_size = n;
        return true;
    }

    static int push(H *h, E e)
    {
        if (h->max_size == 0)
            return 0;
        if (S::unbounded(h) && h->nb_elts >= h->max_size) {
            const uint64_t grown = 2 * static_cast<uint64_t>(h->nb_elts) + 1;
            if (grown > BOUNDED_HEAP_LARGEST || !set_max(h, static_cast<uint32_t>(grown))) {
                S::discard(h, e);
                return 0;
            }
        }
        if (h->nb_elts < h->max_size) {
            const uint32_t p = ++h->nb_elts;
            S::put(h, p, e);
            sift_up(h, p);
            return 1;
        }
        // Full: one comparison against the top decides; an equal entry replaces it.
        if (S::compare(h, e, S::get(h, 1)) < 0) {
            S::discard(h, e);
            return 0;
        }
        S::discard(h, S::get(h, 1));
        S::put(h, 1, e);
        sift_down(h, 1);
        return 1;
    }

    static bool pop(H *h, E *out)
    {
        if (h->nb_elts == 0)
            return false;
        *out = S::get(h, 1);
        const uint32_t last = h->nb_elts;
        S::put(h, 1, S::get(h, last));
        S::put(h, last, S::empty());
        h->nb_elts--;
        sift_down(h, 1);
        return true;
    }

    static void clear(H *h)
    {
        for (uint32_t p = 1; p <= h->nb_elts; p++) {
            S::discard(h, S::get(h, p));
            S::put(h, p, S::empty());
        }
        h->nb_elts = 0;
        S::set_unbounded(h, 0);
    }

    static void destroy(H *h)
    {
        if (h == nullptr)
            return;
        for (uint32_t p = 1; p <= h->nb_elts; p++)
            S::discard(h, S::get(h, p));
        S::release(h);
        qv_free(h);
    }

    // n at the unbounded value turns the heap unbounded and changes nothing else.
    static int set_max_or_unbounded(H *h, uint32_t n)
    {
        if (n >= BOUNDED_HEAP_UNBOUNDED) {
            S::set_unbounded(h, 1);
            return 1;
        }
        return set_max(h, n) ? 1 : 0;
    }
};

using afpheap_body = bounded_heap<afpheap_slots>;
using aflheap_body = bounded_heap<aflheap_slots>;
using sheap_body = bounded_heap<sheap_slots>;

}  // namespace

// ---- afpheap ----

afpheap *init_afpheap(uint32_t max_size, afpheap_compare compare, afpheap_free free_callback, void *user_data)
{
    afpheap *h = afpheap_body::make(max_size);
    if (h == nullptr)
        return nullptr;
    h->compare = compare;
    h->free_callback = free_callback;
    h->user_data = user_data;
    return h;
}

int push_afpheap(afpheap *h, void *entry)
{
    return afpheap_body::push(h, entry);
}

void *pop_afpheap(afpheap *h)
{
    void *entry = nullptr;
    return afpheap_body::pop(h, &entry) ? entry : nullptr;
}

uint32_t get_size_afpheap(const afpheap *h)
{
    return h->nb_elts;
}

void clear_afpheap(afpheap *h)
{
    afpheap_body::clear(h);
}

int set_max_size_afpheap(afpheap *h, uint32_t n)
{
    return afpheap_body::set_max_or_unbounded(h, n);
}

void set_compare_callback_afpheap(afpheap *h, afpheap_compare compare)
{
    h->compare = compare;
}

void set_free_callback_afpheap(afpheap *h, afpheap_free free_callback)
{
    h->free_callback = free_callback;
}

void set_user_data_afpheap(afpheap *h, void *user_data)
{
    h->user_data = user_data;
}

int reinit_afpheap(afpheap *h, uint32_t max_size, afpheap_compare compare, afpheap_free free_callback,
                   void *user_data)
{
    clear_afpheap(h);
    const int sized = set_max_size_afpheap(h, max_size);
    h->compare = compare;
    h->free_callback = free_callback;
    h->user_data = user_data;
    return sized;
}

void free_afpheap(afpheap *h)
{
    afpheap_body::destroy(h);
}

// ---- aflheap ----

aflheap *init_aflheap(uint32_t max_size, aflheap_compare compare, aflheap_free free_callback, void *user_data)
{
    aflheap *h = aflheap_body::make(max_size);
    if (h == nullptr)
        return nullptr;
    h->compare = compare;
    h->free_callback = free_callback;
    h->user_data = user_data;
    return h;
}

int push_aflheap(aflheap *h, int32_t value)
{
    return aflheap_body::push(h, value);
}

int32_t pop_aflheap(aflheap *h)
{
    int32_t value = AFLHEAP_FREE;
    return aflheap_body::pop(h, &value) ? value : AFLHEAP_FREE;
}

uint32_t get_size_aflheap(const aflheap *h)
{
    return h->nb_elts;
}

void clear_aflheap(aflheap *h)
{
    aflheap_body::clear(h);
}

int set_max_size_aflheap(aflheap *h, uint32_t n)
{
    return aflheap_body::set_max(h, n) ? 1 : 0;
}

void set_compare_callback_aflheap(aflheap *h, aflheap_compare compare)
{
    h->compare = compare;
}

void set_free_callback_aflheap(aflheap *h, aflheap_free free_callback)
{
    h->free_callback = free_callback;
}

void set_user_data_aflheap(aflheap *h, void *user_data)
{
    h->user_data = user_data;
}

int reinit_aflheap(aflheap *h, uint32_t max_size, aflheap_compare compare, aflheap_free free_callback,
                   void *user_data)
{
    clear_aflheap(h);
    const int sized = set_max_size_aflheap(h, max_size);
    h->compare = compare;
    h->free_callback = free_callback;
    h->user_data = user_data;
    return sized;
}

void free_aflheap(aflheap *h)
{
    aflheap_body::destroy(h);
}

// ---- sheap ----

sheap *init_sheap(uint32_t max_size, sheap_compare compare)
{
    sheap *h = sheap_body::make(max_size);
    if (h != nullptr)
        h->compare = compare;
    return h;
}

int push_sheap(sheap *h, int32_t tag, void *pointer)
{
    return sheap_body::push(h, {pointer, tag});
}

int pop_sheap(int32_t *tag, void **pointer, sheap *h)
{
    sheap_entry top{};
    if (!sheap_body::pop(h, &top))
        return 0;
    if (tag != nullptr)
        *tag = top.tag;
    if (pointer != nullptr)
        *pointer = top.pointer;
    return 1;
}

int resize_sheap(sheap *h, uint32_t n)
{
    return sheap_body::set_max_or_unbounded(h, n);
}

void clear_sheap(sheap *h)
{
    sheap_body::clear(h);
}

void set_compare_sheap(sheap *h, sheap_compare compare)
{
    h->compare = compare;
}

void rm_sheap(sheap *h, int32_t)
{
    sheap_body::destroy(h);
}

int delete_sheap(sheap *h, int32_t tag, void *pointer)
{
    uint32_t p = 1;
    while (p <= h->nb_elts && !(h->pointers[p] == pointer && h->tags[p] == tag))
        p++;
    if (p > h->nb_elts)
        return 0;
    // The last entry fills the hole, then moves whichever way its rank asks.
    const uint32_t last = h->nb_elts;
    sheap_slots::put(h, p, sheap_slots::get(h, last));
    sheap_slots::put(h, last, sheap_slots::empty());
    h->nb_elts--;
    if (p <= h->nb_elts && sheap_body::sift_up(h, p) == p)
        sheap_body::sift_down(h, p);
    return 1;
}

// ---- pheap ----

namespace {

// Which compare a walk uses; Ext selects compare_ext.
template <bool Ext>
int compare_pheap(const pheap *h, const void *a, const void *b)
{
    if constexpr (Ext)
        return h->compare_ext(a, b, h->user_data);
    else
        return h->compare(a, b);
}

template <bool Ext>
auto above_pheap(pheap *h)
{
    return [h](uint32_t a, uint32_t b) {
        const int order = compare_pheap<Ext>(h, h->entries->items[a], h->entries->items[b]);
        return h->max ? order > 0 : order < 0;
    };
}

auto swapper_pheap(pheap *h)
{
    return [h](uint32_t a, uint32_t b) { std::swap(h->entries->items[a], h->entries->items[b]); };
}

template <bool Ext>
void sift_down_pheap(pheap *h, uint32_t i)
{
    if (i < h->nb_elts)
        sift_down_heap_core(i, h->nb_elts, HEAP_SHAPE_ZERO_BASED, above_pheap<Ext>(h), swapper_pheap(h));
}

pheap *init_pheap(uint32_t capacity, pheap_compare compare, int32_t max)
{
    auto *h = static_cast<pheap *>(qv_alloc0(sizeof(pheap)));
    if (h == nullptr)
        return nullptr;
    h->max = max;
    h->compare = compare;
    h->entries = init_dp_tab(capacity);
    h->scratch = init_d_string(PHEAP_SCRATCH_BYTES);
    if (h->entries == nullptr || h->scratch == nullptr) {
        free_dp_tab(h->entries);
        free_d_string(h->scratch);
        qv_free(h);
        return nullptr;
    }
    return h;
}

// Room for n entries: doubling, so pushes cost amortised constant time.
bool reserve_pheap(pheap *h, uint32_t n)
{
    if (n <= h->entries->size)
        return true;
    const uint64_t doubled = 2 * static_cast<uint64_t>(h->entries->size);
    const uint32_t size = doubled > n ? (doubled > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(doubled)) : n;
    return dp_tab_adjust_size(h->entries, size) == 1;
}

}  // namespace

pheap *init_max_pheap(uint32_t capacity, pheap_compare compare)
{
    return init_pheap(capacity, compare, 1);
}

pheap *init_min_pheap(uint32_t capacity, pheap_compare compare)
{
    return init_pheap(capacity, compare, 0);
}

uint32_t push_pheap(pheap *h, void *entry)
{
    const uint32_t i = h->nb_elts;
    if (i == UINT32_MAX || !reserve_pheap(h, i + 1))
        return 0;
    h->entries->items[i] = entry;
    h->nb_elts = i + 1;
    if (h->compare != nullptr)
        sift_up_heap_core(i, HEAP_SHAPE_ZERO_BASED, above_pheap<false>(h), swapper_pheap(h));
    else
        sift_up_heap_core(i, HEAP_SHAPE_ZERO_BASED, above_pheap<true>(h), swapper_pheap(h));
    return h->nb_elts;
}

void *pop_pheap(pheap *h)
{
    if (h->nb_elts == 0)
        return nullptr;
    void **items = h->entries->items;
    void *top = items[0];
    h->nb_elts--;
    if (h->nb_elts > 0) {
        items[0] = items[h->nb_elts];
        if (h->compare != nullptr)
            heapify_pheap(h, 0);
        else
            heapify_pheap_ext(h, 0);
    }
    return top;
}

void *top_pheap(const pheap *h)
{
    return h->nb_elts == 0 ? nullptr : h->entries->items[0];
}

int eo_pheap(const pheap *h)
{
    return h->nb_elts == 0 ? 1 : 0;
}

void heapify_pheap(pheap *h, uint32_t i)
{
    sift_down_pheap<false>(h, i);
}

void heapify_pheap_ext(pheap *h, uint32_t i)
{
    sift_down_pheap<true>(h, i);
}

void rm_pheap(pheap *h, int32_t owner)
{
    if (h == nullptr || h->owner != owner)
        return;
    if (h->count >= 2) {
        h->count--;
        return;
    }
    free_dp_tab(h->entries);
    free_d_string(h->scratch);
    qv_free(h);
}

// ---- hsort ----

namespace {

uint32_t first_value(const void *element)
{
    uint32_t value;
    memcpy(&value, element, sizeof value);   // elements need not be aligned
    return value;
}

// The pointer table is sorted, not the elements, so the compare always sees each element
// where it stood; the elements are then copied through the scratch in the sorted order.
// Ties keep the array order (the table is merge-sorted). A max heap gives ascending order,
// a min heap descending.
template <class Compare>
int hsort_through(void *array, uint32_t count, uint64_t elt_size, pheap *h, Compare compare)
{
    h->nb_elts = 0;
    if (count < 2)
        return 1;
    if (elt_size > UINT64_MAX / count)
        return 0;
    const uint64_t bytes = elt_size * count;
    // The merge buffer of pointers is done with before the elements are copied, so both
    // share the heap's scratch and a lent heap sorts without allocating once it is warm.
    const uint64_t room = std::max<uint64_t>(bytes, sizeof(void *) * static_cast<uint64_t>(count));
    if (!reserve_pheap(h, count) || (h->scratch->capacity < room && d_string_adjust_size(h->scratch, room) != 1))
        return 0;
    auto *buffer = reinterpret_cast<void **>(h->scratch->buff);
    char *elements = static_cast<char *>(array);
    void **items = h->entries->items;
    for (uint32_t i = 0; i < count; i++)
        items[i] = elements + elt_size * i;
    if (h->max != 0)
        merge_sort(items, buffer, count, [&](const void *a, const void *b) { return compare(a, b) < 0; });
    else
        merge_sort(items, buffer, count, [&](const void *a, const void *b) { return compare(a, b) > 0; });
    char *scratch = h->scratch->buff;
    for (uint32_t i = 0; i < count; i++)
        memcpy(scratch + elt_size * i, items[i], elt_size);
    memcpy(array, scratch, bytes);
    return 1;
}

// 32-bit elements under the default compare are their own keys: equal ones cannot be told
// apart, so they are sorted as values in place.
bool sort_values_hsort(void *array, uint32_t count, const pheap *h)
{
    auto *values = static_cast<uint32_t *>(array);
    if (reinterpret_cast<uintptr_t>(array) % alignof(uint32_t) != 0)
        return false;
    if (h == nullptr || h->max != 0)
        std::sort(values, values + count);
    else
        std::sort(values, values + count, [](uint32_t a, uint32_t b) { return a > b; });
    return true;
}

}  // namespace

int hsort(void *array, uint32_t count, uint64_t elt_size, pheap_compare compare, pheap *given)
{
    if (compare == default_long_comp_hsort && elt_size == sizeof(uint32_t) && sort_values_hsort(array, count, given)) {
        if (given != nullptr) {
            given->nb_elts = 0;
            given->compare = compare;
            given->compare_ext = nullptr;
        }
        return 1;
    }
    pheap *h = given != nullptr ? given : init_max_pheap(count, compare);
    if (h == nullptr)
        return 0;
    h->compare = compare;
    h->compare_ext = nullptr;
    int sorted;
    if (compare == default_long_comp_hsort)
        sorted = hsort_through(array, count, elt_size, h, [](const void *a, const void *b) {
            const uint32_t x = first_value(a), y = first_value(b);
            return x < y ? -1 : (x > y ? 1 : 0);
        });
    else
        sorted = hsort_through(array, count, elt_size, h, compare);
    if (given == nullptr)
        rm_pheap(h, h->owner);
    return sorted;
}

int hsort_ext(void *array, uint32_t count, uint64_t elt_size, pheap_compare_ext compare, void *user_data,
              pheap *given)
{
    pheap *h = given != nullptr ? given : init_max_pheap(count, nullptr);
    if (h == nullptr)
        return 0;
    h->compare = nullptr;
    h->compare_ext = compare;
    h->user_data = user_data;
    const int sorted = hsort_through(array, count, elt_size, h,
                                     [&](const void *a, const void *b) { return compare(a, b, user_data); });
    if (given == nullptr)
        rm_pheap(h, h->owner);
    return sorted;
}

int default_long_comp_hsort(const void *a, const void *b)
{
    uint32_t x, y;
    memcpy(&x, a, sizeof x);   // elements need not be aligned
    memcpy(&y, b, sizeof y);
    return x < y ? -1 : (x > y ? 1 : 0);
}
