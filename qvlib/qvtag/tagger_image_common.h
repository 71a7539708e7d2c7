// tagger_image_common: the steps the taggers' memory images share. Parts of other modules
// as nested image parts, each written to files through its in-memory builder; record headers
// rebuilt over an image; the release of what a relocated tokenizer took outside its pool;
// and, behind one traits template, the relocation, file, mapping and segment forms of a
// tagger record that keeps its bookkeeping in the common top words. Private to qvtag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"

struct alph_o;
struct fso;
struct sentence_tkzo;
struct tokenizer_o;

namespace tagger_image {

// Raises "The tagger has no memory image\n"; 0.
uint64_t no_image();

// ---------------------------------------------------------------- nested parts
// A part's image written at the stream's position through its in-memory builder: the bytes
// written (a multiple of 8), or 0 on failure. The writer knows the record fields but not
// every part's inner pointers, so the part is built twice to find them.
uint64_t write_file_form(FILE *file, uint64_t bytes, uint64_t (*serialize)(void *, const void *),
                         const void *object);

template <typename N, auto Mem, auto Serialize> uint64_t file_form(FILE *file, const N *object)
{
    return write_file_form(
        file, Mem(object),
        [](void *block, const void *o) -> uint64_t { return Serialize(block, static_cast<const N *>(o)); }, object);
}

// Every part is written to files through its in-memory builder (file_form), so a kind whose
// own direct writer is missing (alphabets) still has a direct image.
template <typename N, auto Mem, auto Serialize, auto Relocate>
inline constexpr image_nested_ops part_ops =
    nested_image_ops<N, Mem, Serialize, file_form<N, Mem, Serialize>, Relocate>;

// Tokenizers, alphabets and automata through their kinds' image slots; a tokenizer kind
// without image slots sizes to 0, never a call through an empty slot.
uint64_t mem_tokenizer(const tokenizer_o *tk);
uint64_t serialize_tokenizer(void *block, const tokenizer_o *tk);
tokenizer_o *relocate_tokenizer(const tokenizer_o *image, const image_extent *extent, plmr *pool);
uint64_t mem_alph(const alph_o *a);
uint64_t serialize_alph(void *block, const alph_o *a);
alph_o *relocate_alph(const alph_o *image, const image_extent *extent, plmr *pool);
uint64_t mem_automaton(const fso *f);
uint64_t serialize_automaton(void *block, const fso *f);
fso *relocate_fso(const fso *image, const image_extent *extent, plmr *pool);

inline constexpr const image_nested_ops &tokenizer_ops =
    part_ops<tokenizer_o, mem_tokenizer, serialize_tokenizer, relocate_tokenizer>;
inline constexpr const image_nested_ops &alph_ops = part_ops<alph_o, mem_alph, serialize_alph, relocate_alph>;
// An automaton of a kind with an image, as it stands (a list automaton has none).
inline constexpr const image_nested_ops &automaton_ops =
    part_ops<fso, mem_automaton, serialize_automaton, relocate_fso>;
inline constexpr const image_nested_ops &dl_tab_ops =
    part_ops<dl_tab, mem_dl_tab, serialize_dl_tab, offset_pointers_dl_tab_with_plmr>;

// What a relocated tokenizer took outside its pool goes back (an automaton tokenizer's part
// alphabet comes from the heap whatever the pool); *tk becomes null. Null passes.
void release_relocated_tokenizer(tokenizer_o **tk);
// The same for a relocated sentence tokenizer's word tokenizer; a sentence tokenizer rebuilt
// on the heap goes whole. *st becomes null. Null passes.
void release_relocated_sentence_tokenizer(sentence_tkzo **st);

// ---------------------------------------------------------------- records
// A present nested part whose kind has no image makes its record unimageable.
template <typename T, size_t N> bool parts_have_images(const T *record, const image_field<T> (&fields)[N])
{
    for (const image_field<T> &field : fields) {
        const void *part = image_field_value(record, field);
        if (part != nullptr && field.part == image_part::nested && field.ops->mem(part) == 0)
            return false;
    }
    return true;
}

// A record header rebuilt from pool (the heap without one) over its image: checked to lie in
// the extent, copied, owner -1, every listed field relocated. Null after the corruption
// error or without memory; the parts made so far are left in *partial for the caller to
// release.
template <typename T, size_t N>
T *rebuild_record(const T *image, const image_extent *extent, plmr *pool, const image_field<T> (&fields)[N],
                  T *partial)
{
    if (!image_holds(extent, image, sizeof(T), 8))
        return nullptr;
    auto *copy = static_cast<T *>(image_copy_alloc(pool, 1, sizeof(T)));
    if (copy == nullptr)
        return nullptr;
    std::memcpy(static_cast<void *>(copy), image, sizeof(T));
    copy->owner = -1;
    if (!relocate_image_fields(extent, image, copy, pool, fields)) {
        std::memcpy(static_cast<void *>(partial), copy, sizeof(T));
        if (pool == nullptr)
            qv_free(copy);
        return nullptr;
    }
    return copy;
}

// As above for a record whose parts take nothing outside pool: what was made lies there.
template <typename T, size_t N>
T *rebuild_record(const T *image, const image_extent *extent, plmr *pool, const image_field<T> (&fields)[N])
{
    T partial{};
    return rebuild_record(image, extent, pool, fields, &partial);
}

// ---------------------------------------------------------------- tagger records
// A traits struct Tr describes a tagger record whose first five words are the common top
// words (image_base, image_map, image_length, image_pool):
//   using record;
//   static bool imageable(const record *);
//   static uint64_t mem(const record *);  serialize(void *, const record *);
//   static uint64_t serialize_to_file(FILE *, const record *);
//   static record *relocate(const record *, const image_extent *, plmr *pool)
//       the record and its parts from pool, the bookkeeping words cleared; null after a
//       refusal, with what the parts took outside pool given back
//   static void release_parts(record *, plmr *pool)
//       gives back what the relocated parts took outside pool

// The row of the common image steps: the records always come from the region given.
template <class Tr> const mmap_image_type *image_type()
{
    using R = typename Tr::record;
    static const mmap_image_type row = [] {
        mmap_image_type r;
        r.record_size = sizeof(R);
        r.mem = [](const void *o) -> uint64_t { return Tr::mem(static_cast<const R *>(o)); };
        r.serialize = [](void *b, const void *o) -> uint64_t { return Tr::serialize(b, static_cast<const R *>(o)); };
        r.serialize_to_file = [](FILE *f, const void *o) -> uint64_t {
            return Tr::serialize_to_file(f, static_cast<const R *>(o));
        };
        r.offset_pointers = [](const void *image, const image_extent *extent, plmr *region) -> void * {
            return Tr::relocate(static_cast<const R *>(image), extent, region);
        };
        return r;
    }();
    return &row;
}

template <class Tr>
typename Tr::record *offset_pointers_with_plmr(const typename Tr::record *image, const image_extent *extent,
                                               plmr *pool)
{
    if (QV_FAILED(extent != nullptr))
        return nullptr;
    plmr *own = pool == nullptr ? init_plmr(MMAP_IMAGE_REGION_BLOCK) : nullptr;
    if (pool == nullptr && own == nullptr)
        return nullptr;
    typename Tr::record *t = Tr::relocate(image, extent, pool != nullptr ? pool : own);
    if (t == nullptr) {
        free_plmr(own);
        return nullptr;
    }
    t->image_pool = own;
    return t;
}

template <class Tr> typename Tr::record *deserialize(const void *image, uint64_t length, plmr *pool)
{
    using R = typename Tr::record;
    if (image == nullptr || length < sizeof(R)) {
        QV_RAISE(QV_ERR_ERROR, "%s: corrupt image\n", "tagger image");
        return nullptr;
    }
    const auto *record = static_cast<const R *>(image);
    const image_extent extent =
        image_extent_of(image, length, reinterpret_cast<uintptr_t>(record->image_base), nullptr);
    return offset_pointers_with_plmr<Tr>(record, &extent, pool);
}

// pool is the caller's pool given to the relocation (null when none was), left to the caller.
template <class Tr> void rm_offset(typename Tr::record *t, plmr *pool)
{
    if (t == nullptr)
        return;
    plmr *own = t->image_pool;   // may hold the record itself: read it first
    Tr::release_parts(t, own != nullptr ? own : pool);
    free_plmr(own);
}

template <class Tr> int write_mmapfile(const typename Tr::record *t, FILE *file, uint64_t *size)
{
    if (!Tr::imageable(t))
        return static_cast<int>(no_image());
    return write_mmapfile_image(t, file, size, image_type<Tr>());
}

template <class Tr> int create_mmapfile(const typename Tr::record *t, const char *path, uint64_t *size)
{
    if (!Tr::imageable(t))
        return static_cast<int>(no_image());
    return write_image_file(path, "wb", true,
                            [&](FILE *f) { return write_mmapfile_image(t, f, size, image_type<Tr>()); });
}

template <class Tr> int create_mmapfile_direct(const typename Tr::record *t, const char *path)
{
    if (!Tr::imageable(t))
        return static_cast<int>(no_image());
    return write_image_file(path, "w+b", true,
                            [&](FILE *f) { return Tr::serialize_to_file(f, t) != 0 ? 1 : 0; });
}

template <class Tr> typename Tr::record *get_mmap(const char *path)
{
    return static_cast<typename Tr::record *>(get_mmap_image(path, image_type<Tr>()));
}

template <class Tr> typename Tr::record *get_mmap_with_plmr(const char *path, plmr *pool)
{
    if (pool == nullptr)
        return get_mmap<Tr>(path);   // records never on the heap: a pool of the tagger's own
    return static_cast<typename Tr::record *>(get_mmap_image_with_plmr(path, pool, image_type<Tr>()));
}

// pool as for rm_offset.
template <class Tr> void free_mmap_with_plmr(typename Tr::record *t, plmr *pool)
{
    if (t == nullptr)
        return;
    if (t->image_map == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Not a valid mmap()'ed object\n");
        return;   // not a mapping: nothing here is ours to free
    }
    Tr::release_parts(t, t->image_pool != nullptr ? t->image_pool : pool);
    free_mmap_image(t);
}

template <class Tr> void *share_mem(const typename Tr::record *t, int key, uint64_t *size)
{
    if (!Tr::imageable(t)) {
        no_image();
        return nullptr;
    }
    return share_mem_image(t, key, size, image_type<Tr>());
}

template <class Tr> typename Tr::record *get_shmem(int key, uint64_t size)
{
    return static_cast<typename Tr::record *>(get_shmem_image(key, size, "shared tagger", image_type<Tr>()));
}

template <class Tr> void free_shmem(typename Tr::record *t)
{
    if (t == nullptr)
        return;
    Tr::release_parts(t, t->image_pool);
    free_shmem_image(t);
}

}   // namespace tagger_image
