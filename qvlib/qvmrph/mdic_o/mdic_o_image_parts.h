// mdic_o_image_parts: what the kinds whose records own their automata and info tables (the
// Arabic dictionary by levels, the Korean one by groups) share: the kind's row of slots over
// the record's typed operations, the wrapping mdic, the use count, the checked image writers,
// the image file written directly and the frame of a header rebuilt over an image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvmrph/mdic_o/mdic_o.h"
#include "qvstd/mem_image.h"
#include "qvstd/pup_exception.h"

struct mdic;

// An info table (d_strings) nested in a dictionary's image.
extern const image_nested_ops mdic_o_info_image_ops;

// A new mdic of the given kind holding head, whose use count is raised; null without memory.
// Every kind whose record opens with the two words of mdic_o wraps through it.
mdic *wrap_mdic_o(mdic_o *head, int32_t kind);

// Lowers a use count above 0 and gives true (the record stays); false when the record is
// the caller's to free.
bool drop_use_mdic_o(mdic_o *head);

// For a header rebuilt over an image (owner -1): release frees what its relocation made,
// then the record goes too unless a pool holds it; true. False for a record of its own.
template <typename D> bool free_rebuilt_header(D *d, void (*release)(D *d))
{
    if (d->owner != -1)
        return false;
    plmr *pool = d->pool;
    release(d);
    if (pool == nullptr)
        qv_free(d);
    return true;
}

// Opens path "w+b" and writes d's image through write; 1, or 0 after "%s: cannot open file
// for writing\n" or the writer's error, the partial file removed.
int write_image_file_mdic_o(const char *path, const void *d, uint64_t (*write)(FILE *file, const void *d));

// The slots of a kind over its record D's typed operations.
template <typename D, auto Free, auto Write, auto Roots, auto Mem, auto Serialize, auto Wrap, auto Read,
          auto Relocate>
struct mdic_o_record_slots {
    static void free(mdic_o *d) { Free(reinterpret_cast<D *>(d)); }
    static int write(const mdic_o *d, FILE *file) { return Write(reinterpret_cast<const D *>(d), file); }
    static uint32_t roots(d_strings *roots, d_strings *tags, const char *word, const mdic_o *d)
    {
        return Roots(roots, tags, word, reinterpret_cast<const D *>(d));
    }
    static uint64_t mem(const mdic_o *d) { return Mem(reinterpret_cast<const D *>(d)); }
    static uint64_t serialize(void *place, const mdic_o *d) { return Serialize(place, reinterpret_cast<const D *>(d)); }
    static mdic *wrap(mdic_o *d) { return Wrap(reinterpret_cast<D *>(d)); }
    // The header records that it lies over an image and which pool holds its parts.
    static void free_image(mdic_o *d, plmr *) { Free(reinterpret_cast<D *>(d)); }
    static mdic_o *read(FILE *file)
    {
        D *d = Read(file);
        return d != nullptr ? &d->head : nullptr;
    }
    static mdic_o *relocate(void *image, const image_extent *extent, plmr *pool)
    {
        D *d = Relocate(static_cast<const D *>(image), extent, pool);
        return d != nullptr ? &d->head : nullptr;
    }
    static constexpr mdic_o_kind row(int32_t type, const char *name)
    {
        return {.type = type,
                .name = name,
                .reader = read,
                .relocator = relocate,
                .slots = {.free = free,
                          .write = write,
                          .get_roots = roots,
                          .mem = mem,
                          .serialize = serialize,
                          .init_mdic = wrap,
                          .free_image = free_image}};
    }
};

// The image writers of a record whose automata must all have an image: imageable is asked
// before a byte is laid, so a stream stays as it was after a refusal.
template <typename D, size_t N> struct mdic_o_record_image {
    const image_field<D> (&fields)[N];
    image_record_fill<D> fill;
    bool (*imageable)(const D *d);

    uint64_t mem(const D *d) const
    {
        if (QV_FAILED(d != nullptr) || !imageable(d))
            return 0;
        return mem_image_fields(d, fields);
    }
    uint64_t serialize(void *block, const D *d) const
    {
        if (QV_FAILED(d != nullptr && block != nullptr) || !imageable(d))
            return 0;
        return serialize_image_fields(block, d, fields, fill);
    }
    uint64_t serialize_to_file(FILE *file, const D *d) const
    {
        if (QV_FAILED(d != nullptr && file != nullptr) || !imageable(d))
            return 0;
        return serialize_to_file_image_fields(file, d, fields, fill);
    }

    // A header (owner -1) over the image: the record relocated on the stack, its live words
    // reset, checked by sound, then copied to pool (the heap when null). After a failure
    // release frees what the relocation made and null is given.
    D *relocate(const D *image, const image_extent *extent, plmr *pool, bool (*sound)(const D *d),
                void (*release)(D *d)) const
    {
        if (QV_FAILED(image != nullptr && extent != nullptr))
            return nullptr;
        alignas(D) unsigned char storage[sizeof(D)] = {};
        auto *copy = reinterpret_cast<D *>(storage);
        bool ok = relocate_image_record(extent, image, copy, pool, fields) != 0;
        // The stored words of the live record mean nothing here.
        copy->owner = -1;
        copy->pool = pool;
        copy->head.count = 0;
        if (ok && !sound(copy))
            ok = image_corrupt(extent) != 0;
        D *d = ok ? static_cast<D *>(image_copy_alloc(pool, 1, sizeof(D))) : nullptr;
        if (d == nullptr) {
            release(copy);
            return nullptr;
        }
        memcpy(static_cast<void *>(d), copy, sizeof(D));
        return d;
    }
};
