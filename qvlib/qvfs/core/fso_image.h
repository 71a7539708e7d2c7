// fso_image: memory images of automata. An image is the fso record (slots, alphabets and
// state names zeroed; the self address, in the word where a live record keeps its serial,
// the place the image was built at; the surface the place of the representation's image)
// followed, at the next multiple of 8, by the image of its representation. Only
// representations that fill memFSO and serializeFSO have one; a mapped image is rebuilt
// through the relocator its tag registered (fso_kind).
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvfs/core/fso.h"

struct image_extent;
struct image_nested_ops;
struct plmr;

// Helpers of the representations' image slots.
// memFSO: the record's image bytes plus those of the representation's image.
uint64_t mem_fso_image(const fso *f, uint64_t surface_bytes);
// serializeFSO: the record copy at place, the representation's image behind it through
// serialize_surface (which returns its bytes); the bytes used.
uint64_t serialize_fso_image(fso *f, void *place, uint64_t (*serialize_surface)(void *buffer, const void *surface));
// A relocator: checks the record at image lies in the extent and rebuilds it as the kind's
// empty record (make_empty; from pool, a pool record with its slots) with tag and owner -1,
// over the representation relocate_surface rebuilds from the stored surface place. The
// counts come from counts_of on the relocated representation (walks trust them, so a
// damaged record must not set them), or from the stored record when counts_of is null.
// Null after the corruption error, when make_empty or memory fails.
fso *relocate_fso_image(const void *image, const image_extent *extent, plmr *pool, uint32_t tag,
                        fso *(*make_empty)(),
                        void *(*relocate_surface)(const void *image, const image_extent *extent, plmr *pool),
                        void (*counts_of)(const void *surface, uint32_t *nb_states, uint32_t *nb_transitions));

// In-memory images through the slots: 0 after "The fso representation %u has no memory
// image\n" for a representation that fills no memFSO or serializeFSO.
uint64_t mem_fsobject(fso *f);
uint64_t serialize_fsobject(fso *f, void *buffer);   // buffer of mem_fsobject bytes, zero-filled
// Writes the image at the stream's position (a multiple of 8), stored pointers as file
// positions; the bytes written, or 0 after the no-image error above, "Cannot write the
// image of an fso to this stream\n" (a stream without a position), "Unstable fso image
// (type %u)\n" (a representation whose image is not the same twice) or a write error
// ("Write error in the image of an fso\n").
uint64_t serialize_to_file_fsobject(FILE *file, fso *f);

// The fso over the image at image, by the stored record's tag, pieces from pool when given;
// null after "Unknown subobject type\n" (a tag without a relocator) or the relocator's error.
fso *offset_pointers_fsobject_with_plmr(const void *image, const image_extent *extent, plmr *pool);
fso *offset_pointers_fsobject(const void *image, const image_extent *extent);
// An fso held inside another record's image (image_nested), through the functions above.
extern const image_nested_ops fso_nested_image_ops;
// Maps an image file read-only and gives the relocated fso (over the mapping, which stays
// for the life of the process); null after "Unable to find %s.\n", "mmap error." or the
// relocation's error; null for an empty file.
fso *get_mmap_fsobject(const char *path);
