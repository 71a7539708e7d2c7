// The one implementation behind dl_tab and the typed tables of d_tabs.h. Each table type
// describes itself with a traits struct (its array and count fields, element width, flag
// and pool, growth rules); the templates here do growth, clearing, shifting, copying,
// reading counted arrays from streams and the memory-image operations. Private to qvstd.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_mmap.h"

namespace qv_tab {

// A traits struct Tr provides:
//   using table;                                  the record
//   static uint64_t width(const table *);         bytes per element
//   static void *array(const table *);  static void set_array(table *, void *);
//   static uint64_t count(const table *);  static void set_count(table *, uint64_t);
//   static plmr *pool(const table *);             null for heap-only types
//   static int32_t *flag(table *);                the growable flag, or null without one
//   static void init_record(table *, width, pool) fills a zeroed record's fixed fields
//   static void relocated(table *, region)        marks a copy made over a mapped image
//   static constexpr uint64_t max_count;          largest count the record can hold
//   static constexpr uint64_t max_bytes;          largest byte size the record can hold
//   static uint64_t adjust_target(size, n), index_target(size, i), adapt_target(size, n)
//   static constexpr size_t array_offset;         where the array pointer sits in the record

template <class Tr> using table_t = typename Tr::table;

template <class Tr> bool lent(const table_t<Tr> *t)
{
    int32_t *flag = Tr::flag(const_cast<table_t<Tr> *>(t));
    return flag != nullptr && *flag == 0;
}

// Largest element count this table may reach: the count field and, where the record keeps
// a 32-bit byte size, that field too.
template <class Tr> uint64_t count_limit(const table_t<Tr> *t)
{
    const uint64_t w = Tr::width(t);
    if (w == 0)
        return Tr::max_count;
    return std::min<uint64_t>(Tr::max_count, Tr::max_bytes / w);
}

// Array memory comes from the region when there is one; a region's arrays are abandoned,
// never freed one by one.
inline void *alloc_array(plmr *pool, uint64_t bytes)
{
    if (bytes == 0)
        return nullptr;
    return pool != nullptr ? plmr_alloc(pool, bytes) : qv_alloc(bytes);
}

inline void release_array(plmr *pool, void *array)
{
    if (pool == nullptr)
        qv_free(array);
}

// Replaces the array by one of exactly n elements: the old elements that fit are kept and
// every new byte is zero. 0 when lent, too large or out of memory; the table is then unchanged.
template <class Tr> int resize(table_t<Tr> *t, uint64_t n)
{
    if (lent<Tr>(t))
        return 0;
    if (n > count_limit<Tr>(t)) {
        QV_RAISE(QV_ERR_ERROR, "Table too large: %llu entries", static_cast<unsigned long long>(n));
        return 0;
    }
    const uint64_t w = Tr::width(t);
    const uint64_t bytes = n * w;
    const uint64_t kept = std::min<uint64_t>(Tr::count(t), n) * w;
    // A heap array that grows comes zeroed from the allocator: a large one then maps pages
    // that stay untouched, so not resident, until their slots are written (a doubling
    // table holds up to half its room unused).
    const bool zeroed = Tr::pool(t) == nullptr && bytes > kept;
    char *fresh = static_cast<char *>(zeroed ? qv_alloc0(bytes) : alloc_array(Tr::pool(t), bytes));
    if (fresh == nullptr && bytes != 0)
        return 0;   // the allocator has reported it
    char *old = static_cast<char *>(Tr::array(t));
    if (kept != 0)
        std::memcpy(fresh, old, kept);
    if (!zeroed && bytes > kept)
        std::memset(fresh + kept, 0, bytes - kept);
    release_array(Tr::pool(t), old);
    Tr::set_array(t, fresh);
    Tr::set_count(t, n);
    return 1;
}

// Grows to the target a rule chose, but never past what the record holds: the target is
// clamped to the limit as long as the size really needed still fits.
template <class Tr> int grow_to(table_t<Tr> *t, uint64_t needed, uint64_t target)
{
    if (needed <= Tr::count(t))
        return 1;
    const uint64_t limit = count_limit<Tr>(t);
    if (needed <= limit)
        target = std::clamp<uint64_t>(target, needed, limit);
    else
        target = needed;   // resize reports it
    return resize<Tr>(t, target);
}

template <class Tr> int adjust(table_t<Tr> *t, uint64_t n)
{
    return grow_to<Tr>(t, n, Tr::adjust_target(Tr::count(t), n));
}

template <class Tr> int adapt(table_t<Tr> *t, uint64_t n)
{
    return grow_to<Tr>(t, n, Tr::adapt_target(Tr::count(t), n));
}

template <class Tr> int inc(table_t<Tr> *t, uint64_t k)
{
    const uint64_t size = Tr::count(t);
    const uint64_t n = k > UINT64_MAX - size ? UINT64_MAX : size + k;
    return adjust<Tr>(t, n);
}

// Makes index valid by the type's rule for writes by index.
template <class Tr> int reach_index(table_t<Tr> *t, uint64_t index)
{
    if (index < Tr::count(t))
        return 1;
    const uint64_t needed = index == UINT64_MAX ? UINT64_MAX : index + 1;
    return grow_to<Tr>(t, needed, Tr::index_target(Tr::count(t), index));
}

template <class Tr> char *slot(const table_t<Tr> *t, uint64_t index)
{
    if (index >= Tr::count(t))
        return nullptr;
    return static_cast<char *>(Tr::array(t)) + index * Tr::width(t);
}

// The slot of index after growing as index writes do; null when growth failed.
template <class Tr> char *writable_slot(table_t<Tr> *t, uint64_t index)
{
    if (!reach_index<Tr>(t, index))
        return nullptr;
    return slot<Tr>(t, index);
}

// New table of count elements, zero-filled, from the region or the heap. The record is
// zeroed first so that its padding is zero in images too.
template <class Tr> table_t<Tr> *make(uint64_t count, uint64_t width, plmr *pool)
{
    using table = table_t<Tr>;
    table *t = static_cast<table *>(pool != nullptr ? plmr_alloc(pool, sizeof(table)) : qv_alloc(sizeof(table)));
    if (t == nullptr)
        return nullptr;
    std::memset(static_cast<void *>(t), 0, sizeof(table));
    Tr::init_record(t, width, pool);
    if (count != 0 && !resize<Tr>(t, count)) {
        if (pool == nullptr)
            qv_free(t);
        return nullptr;
    }
    return t;
}

// Heap tables only: a table inside a region goes with its region.
template <class Tr> void destroy(table_t<Tr> *t)
{
    if (t == nullptr || Tr::pool(t) != nullptr)
        return;
    qv_free(Tr::array(t));
    qv_free(t);
}

// Zeroes every element; a heap table above shrink_above elements first drops to one.
template <class Tr> void clear(table_t<Tr> *t, uint64_t shrink_above)
{
    if (Tr::pool(t) == nullptr && Tr::count(t) > shrink_above)
        resize<Tr>(t, 1);   // refused while lent: then only zeroed
    if (Tr::array(t) != nullptr)
        std::memset(Tr::array(t), 0, Tr::count(t) * Tr::width(t));
}

template <class Tr> table_t<Tr> *clone(const table_t<Tr> *t, uint64_t min_count)
{
    const uint64_t n = std::max<uint64_t>(Tr::count(t), min_count);
    table_t<Tr> *copy = make<Tr>(n, Tr::width(t), nullptr);
    if (copy != nullptr && Tr::count(t) != 0)
        std::memcpy(Tr::array(copy), Tr::array(t), Tr::count(t) * Tr::width(t));
    return copy;
}

template <class Tr> int copy_in(table_t<Tr> *t, uint64_t index, uint64_t count, const void *source)
{
    if (count == 0)
        return 1;
    if (index > UINT64_MAX - count || !adjust<Tr>(t, index + count))
        return 0;
    std::memcpy(slot<Tr>(t, index), source, count * Tr::width(t));
    return 1;
}

// Opens a gap of delta zero elements at index, or closes one of -delta elements before
// it. An index at or past the end has nothing to move; only existing slots are touched.
template <class Tr> int shift(table_t<Tr> *t, uint64_t index, int64_t delta)
{
    if (delta == 0)
        return 1;
    const uint64_t w = Tr::width(t);
    const uint64_t old = Tr::count(t);
    if (delta > 0) {
        const uint64_t d = static_cast<uint64_t>(delta);
        if (!adjust<Tr>(t, old + d))
            return 0;
        if (index < old) {
            char *a = static_cast<char *>(Tr::array(t));
            std::memmove(a + (index + d) * w, a + index * w, (old - index) * w);
            std::memset(a + index * w, 0, d * w);
        }
        return 1;
    }
    const uint64_t d = static_cast<uint64_t>(-delta);
    if (QV_FAILED(index >= d))
        return 0;
    char *a = static_cast<char *>(Tr::array(t));
    if (index < old)
        std::memmove(a + (index - d) * w, a + index * w, (old - index) * w);
    const uint64_t cleared = std::min(d, old);
    if (cleared != 0)
        std::memset(a + (old - cleared) * w, 0, cleared * w);
    return 1;
}

// Removes the elements equal to value (the first max when max is not 0), keeping the order
// of the rest and zeroing the vacated tail; the number removed.
template <class T> uint64_t remove_equal(T *a, uint64_t size, const T &value, uint64_t max)
{
    uint64_t kept = 0, removed = 0;
    for (uint64_t i = 0; i < size; i++) {
        if (a[i] == value && (max == 0 || removed < max))
            removed++;
        else
            a[kept++] = a[i];
    }
    for (uint64_t i = kept; i < size; i++)
        a[i] = T{};
    return removed;
}

template <class T> uint64_t replace_equal(T *a, uint64_t size, const T &old_value, const T &new_value, uint64_t max)
{
    uint64_t replaced = 0;
    for (uint64_t i = 0; i < size && (max == 0 || replaced < max); i++) {
        if (a[i] == old_value) {
            a[i] = new_value;
            replaced++;
        }
    }
    return replaced;
}

// ---------------------------------------------------------------- counted arrays in streams

inline void swap_from_le(void *array, uint64_t count, uint64_t width)
{
    if constexpr (std::endian::native != std::endian::little) {
        unsigned char *p = static_cast<unsigned char *>(array);
        if (width == 2 || width == 4 || width == 8)
            for (uint64_t i = 0; i < count; i++, p += width)
                std::reverse(p, p + width);
    } else {
        (void)array, (void)count, (void)width;
    }
}

inline void raise_truncated(uint64_t count, int64_t left)
{
    QV_RAISE(QV_ERR_ERROR, "Truncated table: %llu values announced, %lld bytes left",
             static_cast<unsigned long long>(count), static_cast<long long>(left));
}

// Reads count little-endian elements of width bytes into a new heap array of
// max(count, min_count) elements (zero past count), stored through out (null for no
// bytes). Counts come from the file: they are checked against what the source holds
// before anything is allocated, and a source that cannot tell is read in growing chunks,
// so a corrupt count never allocates more than the data present. 0 after raising
// "Truncated table: ..." or a memory failure.
// A Source gives read(buffer, n), the bytes read, and remaining(), the bytes left or -1
// when it cannot tell.
template <class Source> int read_counted(Source &source, uint64_t count, uint64_t width, uint64_t min_count,
                                         uint64_t limit, void **out)
{
    *out = nullptr;
    const uint64_t total = std::max(count, min_count);
    if (total > limit || (width != 0 && total > UINT64_MAX / width)) {
        QV_RAISE(QV_ERR_ERROR, "Table too large: %llu entries", static_cast<unsigned long long>(total));
        return 0;
    }
    const uint64_t bytes = count * width;
    const uint64_t alloc_bytes = total * width;
    const int64_t left = source.remaining();
    if (left >= 0 && static_cast<uint64_t>(left) < bytes) {
        raise_truncated(count, left);
        return 0;
    }
    constexpr uint64_t first_chunk = uint64_t{1} << 16;
    uint64_t capacity = left >= 0 ? alloc_bytes : std::min(alloc_bytes, first_chunk);
    unsigned char *buffer = nullptr;
    if (capacity != 0) {
        buffer = static_cast<unsigned char *>(qv_alloc(capacity));
        if (buffer == nullptr)
            return 0;
    }
    uint64_t got = 0;
    while (got < bytes) {
        if (got == capacity) {
            const uint64_t grown = std::min(alloc_bytes, capacity * 2);
            unsigned char *bigger = static_cast<unsigned char *>(qv_realloc(buffer, grown));
            if (bigger == nullptr) {
                qv_free(buffer);
                return 0;
            }
            buffer = bigger;
            capacity = grown;
        }
        const uint64_t n = source.read(buffer + got, std::min(bytes, capacity) - got);
        if (n == 0) {
            qv_free(buffer);
            raise_truncated(count, static_cast<int64_t>(got));
            return 0;
        }
        got += n;
    }
    if (capacity < alloc_bytes) {
        unsigned char *bigger = static_cast<unsigned char *>(qv_realloc(buffer, alloc_bytes));
        if (bigger == nullptr) {
            qv_free(buffer);
            return 0;
        }
        buffer = bigger;
    }
    if (alloc_bytes > bytes)
        std::memset(buffer + bytes, 0, alloc_bytes - bytes);
    swap_from_le(buffer, count, width);
    *out = buffer;
    return 1;
}

// A new heap table over an array that read_counted produced.
template <class Tr> table_t<Tr> *adopt(void *array, uint64_t count, uint64_t width)
{
    table_t<Tr> *t = make<Tr>(0, width, nullptr);
    if (t == nullptr) {
        qv_free(array);
        return nullptr;
    }
    Tr::set_array(t, array);
    Tr::set_count(t, count);
    return t;
}

// ---------------------------------------------------------------- memory images
// Image of a table: the record as laid out in memory at an 8-aligned place, then its
// array zero-padded to 8. The array pointer (at Tr::array_offset) holds the array's place.

// Asked only of a table with an array, so that the relocator, which sees the array field
// cleared, still checks the whole array against the extent.
template <class Tr> uint64_t image_array_bytes(const table_t<Tr> *t)
{
    return Tr::count(t) * Tr::width(t);
}

// The one pointer field of a table's image.
template <class Tr>
inline constexpr image_field<table_t<Tr>> image_fields[] = {
    image_array<table_t<Tr>>(Tr::array_offset, image_array_bytes<Tr>)};

// The flag, width and count; the writer's pool word stays 0, so equal tables give equal bytes.
template <class Tr> void fill_image_record(table_t<Tr> *record, const table_t<Tr> *t)
{
    if constexpr (requires { t->growable; })
        record->growable = t->growable;
    if constexpr (requires { t->width; })
        record->width = t->width;
    Tr::set_count(record, Tr::count(t));
}

template <class Tr> uint64_t mem(const table_t<Tr> *t)
{
    return mem_image_fields(t, image_fields<Tr>);
}

template <class Tr> uint64_t serialize(void *buffer, const table_t<Tr> *t)
{
    return serialize_image_fields(buffer, t, image_fields<Tr>, {fill_image_record<Tr>});
}

// Appends the image at the stream's position; the bytes appended, or 0 on failure. The
// record is patched through a mapping, so the stream must be open for reading and writing.
template <class Tr> uint64_t serialize_to_file(FILE *file, const table_t<Tr> *t)
{
    const long start = ftell(file);
    if (start < 0)
        return 0;
    alignas(table_t<Tr>) unsigned char image[sizeof(table_t<Tr>)] = {};
    fill_image_record<Tr>(reinterpret_cast<table_t<Tr> *>(image), t);
    if (fwrite(image, sizeof image, 1, file) != 1 || !am_align_filep(file))
        return 0;
    void *base = nullptr;
    uint64_t map_length = 0;
    char *record = mmap_stream_segment(file, static_cast<uint64_t>(start), sizeof image, &base, &map_length);
    if (record == nullptr)
        return 0;
    int ok = 1;
    for (const image_field<table_t<Tr>> &field : image_fields<Tr>) {
        const void *array = image_field_value(t, field);
        if (array == nullptr)
            continue;
        const long place = ftell(file);
        ok = place >= 0 && write_image_bytes(file, array, field.count(t));
        set_image_field(reinterpret_cast<table_t<Tr> *>(record), field, ok ? static_cast<uint64_t>(place) : 0);
    }
    qv_munmap(base, map_length);
    const long end = ftell(file);
    if (!ok || end < start)
        return 0;
    return static_cast<uint64_t>(end - start);
}

// A relocated copy of an image record: from the region, or the heap without one. Its array
// stays in the mapping; Tr::relocated marks the copy read-only where the record can say so.
// Null when no memory, or after the corruption error when the record or its array leaves
// the extent.
template <class Tr> table_t<Tr> *offset_pointers(const table_t<Tr> *image, const image_extent *extent, plmr *region)
{
    using table = table_t<Tr>;
    table record;
    if (!relocate_image_record(extent, image, &record, nullptr, image_fields<Tr>))
        return nullptr;
    // Readers index the array below the count: only an empty table may lack one.
    if (Tr::array(&record) == nullptr && Tr::count(&record) != 0) {
        image_corrupt(extent);
        return nullptr;
    }
    table *t = static_cast<table *>(region != nullptr ? plmr_alloc(region, sizeof(table)) : qv_alloc(sizeof(table)));
    if (t == nullptr)
        return nullptr;
    std::memcpy(static_cast<void *>(t), &record, sizeof(table));
    Tr::relocated(t, region);
    return t;
}

}  // namespace qv_tab
