// Memory images of automata: the record's share of every representation's image, the
// dispatch of relocation by tag, mapping an image file and writing an image to a stream.
#include "qvfs/core/fso_image.h"

#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/mem_image.h"
#include "qvstd/qv_mmap.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"

// Turns a live automaton into one relocatable block and back. On the way out, the calls go through
// the memFSO and serializeFSO slots, for which mem_fso_image and serialize_fso_image supply the
// record's share. On the way back, the type tag in the stored record picks a registered relocator,
// and relocate_fso_image does the common part: check the record, make a fresh one, attach the
// rebuilt representation. Sizing comes before building, since the buffer is made from the size.
static const char no_image[] = "The fso representation %u has no memory image\n";

// ---------------------------------------------------------------------------------------
// The record in an image.

uint64_t mem_fso_image(const fso *, uint64_t surface_bytes)
{
    // Each part is rounded up separately, as serialize_fso_image does when it returns the bytes
    // used; a surface of 13 bytes counts as 16.
    return amem_size(sizeof(fso)) + amem_size(surface_bytes);
}

uint64_t serialize_fso_image(fso *f, void *place, uint64_t (*serialize_surface)(void *buffer, const void *surface))
{
    char *base = static_cast<char *>(place);
    const uint64_t surface_at = amem_size(sizeof(fso));
    const uint64_t surface_bytes = serialize_surface(base + surface_at, f->surface);
    // Slots, alphabets and names are the process's own: relocation rebuilds them.
    fso record{};
    record.count = f->count;
    record.owner = f->owner;
    record.nb_states = f->nb_states;
    record.nb_transitions = f->nb_transitions;
    // The block's own address is stored beside its pointers, so a reader can tell how far the
    // block moved: built at 0x1000 and mapped at 0x9000, a stored surface of 0x1100 is found at
    // 0x9100.
    record.self_address = reinterpret_cast<uintptr_t>(place);
    record.surface = base + surface_at;
    record.type = f->type;
    // Clears the record's whole rounded room, so bytes between the end of the struct and the
    // surface do not keep what the buffer held before.
    std::memset(base, 0, surface_at);
    std::memcpy(base, static_cast<const void *>(&record), sizeof record);
    return surface_at + amem_size(surface_bytes);
}

fso *relocate_fso_image(const void *image, const image_extent *extent, plmr *pool, uint32_t tag,
                        fso *(*make_empty)(),
                        void *(*relocate_surface)(const void *image, const image_extent *extent, plmr *pool),
                        void (*counts_of)(const void *surface, uint32_t *nb_states, uint32_t *nb_transitions))
{
    if (!image_holds(extent, image, sizeof(fso), 8))
        return nullptr;
    // Works on a private copy. Its pointers are addresses from the building process, so surface is
    // used only after image_place_bytes has turned it into a place in the extent.
    fso stored;
    std::memcpy(static_cast<void *>(&stored), image, sizeof stored);
    const void *surface_at = nullptr;
    if (!image_place_bytes(extent, stored.surface, 8, 8, &surface_at))
        return nullptr;
    // An absent surface gets past the range check, but an fso needs its representation, so this
    // counts as damage.
    if (surface_at == nullptr) {
        image_corrupt(extent);
        return nullptr;
    }
    // The kind's empty record is the new record; from a pool, a copy of its slots.
    fso *f = make_empty();
    if (f == nullptr)
        return nullptr;
    if (pool != nullptr) {
        // With a pool, the heap record from make_empty only supplies the slots; they must be
        // copied before free_fso_record gives it up.
        const fso_slots slots = f->slots;
        free_fso_record(f);
        f = init_fso_with_plmr(pool);
        if (f == nullptr)
            return nullptr;
        f->slots = slots;
    }
    void *surface = relocate_surface(surface_at, extent, pool);
    if (surface == nullptr) {
        // A pool record stays with its pool; a heap record has to be freed here.
        if (pool == nullptr)
            free_fso_record(f);
        return nullptr;
    }
    f->type = tag;
    f->surface = surface;
    f->nb_states = stored.nb_states;
    f->nb_transitions = stored.nb_transitions;
    if (counts_of != nullptr)
        counts_of(surface, &f->nb_states, &f->nb_transitions);
    f->owner = -1;
    return f;
}

// ---------------------------------------------------------------------------------------
// Images through the slots.

static bool has_image(fso *f)
{
    if (f->slots.memFSO == nullptr || f->slots.serializeFSO == nullptr) {
        QV_RAISE(QV_ERR_ERROR, no_image, f->type);
        return false;
    }
    return true;
}

uint64_t mem_fsobject(fso *f)
{
    return has_image(f) ? f->slots.memFSO(f) : 0;
}

uint64_t serialize_fsobject(fso *f, void *buffer)
{
    return has_image(f) ? f->slots.serializeFSO(f, buffer) : 0;
}

// A representation knows where its pointers are, this writer does not, so the image is
// built twice and the pointers found by comparing the two.
uint64_t serialize_to_file_fsobject(FILE *file, fso *f)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(f != nullptr) || !has_image(f))
        return 0;
    // The position is needed first because the stored pointers are written relative to the file; a
    // pipe has none and ftell gives -1.
    const long position = ftell(file);
    if (position < 0) {
        QV_RAISE(QV_ERR_ERROR, "Cannot write the image of an fso to this stream\n");
        return 0;
    }
    const uint64_t bytes = amem_size(f->slots.memFSO(f));
    // Both buffers are held at once, so their addresses differ and a word pointing into the image
    // differs between the two builds, while plain data is equal. With first at 0x1000 and second
    // at 0x5000, a reference to offset 0x18 reads 0x1018 and 0x5018. Zero filling keeps bytes that
    // no serializer touches equal too.
    auto *first = static_cast<uint64_t *>(qv_alloc0(bytes + 8));
    auto *second = static_cast<uint64_t *>(qv_alloc0(bytes + 8));
    uint64_t written = 0;
    if (first != nullptr && second != nullptr) {
        const uint64_t used = amem_size(f->slots.serializeFSO(f, first));
        const uint64_t again = amem_size(f->slots.serializeFSO(f, second));
        if (used != again || used > bytes ||
            !pointers_to_file_form_image(first, second, used / 8, static_cast<uint64_t>(position)))
            QV_RAISE(QV_ERR_ERROR, "Unstable fso image (type %u)\n", f->type);
        else if (!write_image_bytes(file, first, used))
            QV_RAISE(QV_ERR_ERROR, "Write error in the image of an fso\n");
        else
            written = used;
    }
    qv_free(first);
    qv_free(second);
    return written;
}

// ---------------------------------------------------------------------------------------
// Relocation and mapping.

fso *offset_pointers_fsobject_with_plmr(const void *image, const image_extent *extent, plmr *pool)
{
    if (!image_holds(extent, image, sizeof(fso), 8))
        return nullptr;
    uint32_t tag = 0;
    // The tag is read straight from its offset, because the relocator that understands the rest is
    // not known until then.
    std::memcpy(&tag, static_cast<const char *>(image) + offsetof(fso, type), sizeof tag);
    const fso_kind *kind = find_fso_kind(tag);
    if (kind == nullptr || kind->relocator == nullptr) {
        // A damaged image or a kind not registered: one error, the tag's.
        QV_RAISE(QV_ERR_ERROR, "Unknown subobject type\n");
        return nullptr;
    }
    return kind->relocator(image, extent, pool);
}

fso *offset_pointers_fsobject(const void *image, const image_extent *extent)
{
    return offset_pointers_fsobject_with_plmr(image, extent, nullptr);
}

fso *get_mmap_fsobject(const char *path)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    FILE *probe = fopen(path, "rb");
    if (probe == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to find %s.\n", path);
        return nullptr;
    }
    fclose(probe);
    uint64_t length = 0;
    void *mapping = get_mmap_file(path, &length);
    if (mapping == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "mmap error.");
        return nullptr;
    }
    uint64_t self_address = 0;
    // A file shorter than a record leaves the address 0 and is then refused by the extent check in
    // offset_pointers_fsobject_with_plmr.
    if (length >= sizeof(fso))
        std::memcpy(&self_address, static_cast<const char *>(mapping) + offsetof(fso, self_address),
                    sizeof self_address);
    const image_extent extent = image_extent_of(mapping, length, self_address, path);
    fso *f = offset_pointers_fsobject(mapping, &extent);
    // Unmapped only on failure: a relocated fso still refers to the mapping.
    if (f == nullptr)
        qv_munmap(mapping, length);
    return f;
}

namespace {

// These wrappers offer const signatures to nested_image_ops; the slots take a plain fso pointer,
// hence the casts.
uint64_t mem_fso_part(const fso *f) { return mem_fsobject(const_cast<fso *>(f)); }
uint64_t serialize_fso_part(void *buffer, const fso *f) { return serialize_fsobject(const_cast<fso *>(f), buffer); }
uint64_t serialize_to_file_fso_part(FILE *file, const fso *f)
{
    return serialize_to_file_fsobject(file, const_cast<fso *>(f));
}
fso *relocate_fso_part(const fso *image, const image_extent *extent, plmr *region)
{
    return offset_pointers_fsobject_with_plmr(image, extent, region);
}

}   // namespace

extern const image_nested_ops fso_nested_image_ops =
    nested_image_ops<fso, mem_fso_part, serialize_fso_part, serialize_to_file_fso_part, relocate_fso_part>;
