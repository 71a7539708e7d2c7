// Memory images: one contiguous block in which every record and array sits at an 8-aligned
// offset and every pointer names a place inside the block. Each persistent type supplies
// four operations (mem_, serialize_, serialize_to_file_, offset_pointers_); this module
// gives the helpers they stand on and, for top-level types, the save / map / relocate /
// unmap steps, so a type writes only its four operations and a row of mmap_image_type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <type_traits>

struct plmr;

// Block size of the region get_mmap_image makes for the relocated records.
constexpr uint32_t MMAP_IMAGE_REGION_BLOCK = 65536;

// The first five 8-byte words of every top-level image record; a top-level type makes
// this its first member, named `top`.
struct mmap_top_words {
    uint32_t count;          // word 0: reference count
    int32_t owner;           //         owner tag; -1 once relocated over a mapping
    uint64_t self_address;   // word 1: the image's own address; 0 in a file written directly
    void *map_address;       // word 2, set by relocation: the mapping
    uint64_t map_length;     // word 3: its length in bytes
    plmr *region;            // word 4: the region get_mmap_image made, or null
};
static_assert(sizeof(mmap_top_words) == 40);
static_assert(offsetof(mmap_top_words, self_address) == 8);
static_assert(offsetof(mmap_top_words, map_address) == 16);
static_assert(offsetof(mmap_top_words, map_length) == 24);
static_assert(offsetof(mmap_top_words, region) == 32);

// Shared helpers.
uint64_t amem_size(uint64_t n);                        // n raised to the next multiple of 8
void am_inc_pointer(uint64_t *position, uint64_t n);   // *position becomes amem_size(*position + n)
int am_align_filep(FILE *file);                        // zero bytes up to a multiple of 8; 1, or 0 on a write error
int align_to_page_filep(FILE *file);                   // zero bytes up to the next page (a whole page at a boundary); 1 or 0
uint64_t memory_page_size();                           // the system's memory page size
// Maps [position, position + length) of the stream's file read/write and shared, from the
// page boundary at or below position; stores the mapping's address and length through
// base and map_length and gives the address of position. Null on failure, after
// "read/write mmap() failed, probably due to write-only file pointer" when access was denied.
// The caller unmaps with munmap(*base, *map_length).
char *mmap_stream_segment(FILE *file, uint64_t position, uint64_t length, void **base, uint64_t *map_length);
// Writes the 8-byte value at position and returns to the stream's former position; 1 or 0.
int patch_pointer_in_stream(FILE *file, uint64_t position, uint64_t value);
// pointer + offset when direction > 0, else pointer - offset. A null pointer stays null.
void *offset_pointer(const void *pointer, uint64_t offset, int direction);
// Maps the whole file read-only and shared (the stream is closed with p_fclose); the
// mapping, with its size through size; null, without a message, when the file does not
// open, is empty or cannot be mapped. Release with munmap(address, *size).
void *get_mmap_file(const char *path, uint64_t *size);

// The four image operations of a top-level type, type-erased. Build a row with
// make_mmap_image_type below rather than by hand.
struct mmap_image_type {
    uint64_t record_size = 0;                                              // bytes of the top record
    uint64_t (*mem)(const void *object) = nullptr;                         // image size
    uint64_t (*serialize)(void *buffer, const void *object) = nullptr;     // bytes used
    uint64_t (*serialize_to_file)(FILE *file, const void *object) = nullptr;  // 0 on failure
    // Relocated copy of the top record (from region, or the heap when null); null when no memory.
    void *(*offset_pointers)(const void *image, uint64_t offset, int direction, plmr *region) = nullptr;
};

// The row of type T from its four typed operations. T is standard layout and starts with
// `mmap_top_words top`; the operations' results need only convert to the slot types.
template <typename T, auto Mem, auto Serialize, auto SerializeToFile, auto OffsetPointers>
constexpr mmap_image_type make_mmap_image_type()
{
    static_assert(std::is_standard_layout_v<T>, "an image record is copied byte for byte");
    static_assert(offsetof(T, top) == 0, "the top words open the record");
    mmap_image_type row;
    row.record_size = sizeof(T);
    row.mem = [](const void *object) -> uint64_t { return Mem(static_cast<const T *>(object)); };
    row.serialize = [](void *buffer, const void *object) -> uint64_t {
        return Serialize(buffer, static_cast<const T *>(object));
    };
    row.serialize_to_file = [](FILE *file, const void *object) -> uint64_t {
        return SerializeToFile(file, static_cast<const T *>(object));
    };
    row.offset_pointers = [](const void *image, uint64_t offset, int direction, plmr *region) -> void * {
        return OffsetPointers(static_cast<const T *>(image), offset, direction, region);
    };
    return row;
}

// Top-level image files. Objects passed in and handed back are records of the row's type.
// Opens path "wb", builds the image in memory and writes it; 1, or 0 after
// "%s: cannot open file for writing\n" (or a write error). size, when given, gets the image size.
int create_mmapfile_image(const void *object, const char *path, uint64_t *size, const mmap_image_type *type);
// Builds the image in a zero-filled buffer and writes it at the stream's position; 1 or 0.
int write_mmapfile_image(const void *object, FILE *file, uint64_t *size, const mmap_image_type *type);
// Opens path "w+b" and writes the image directly with serialize_to_file; 1 or 0.
int create_mmapfile_direct_image(const void *object, const char *path, const mmap_image_type *type);
// Maps path read-only and relocates it; the relocated top record (owner -1, mapping and its
// length recorded, region word null), its records from region (the heap when null). Null
// after "%s: cannot open file\n" or "mmap() load error\n" (also for a file too short to
// hold the top record).
void *get_mmap_image_with_plmr(const char *path, plmr *region, const mmap_image_type *type);
// As above with a region of its own, recorded in the top record and freed by free_mmap_image.
void *get_mmap_image(const char *path, const mmap_image_type *type);
// Unmaps (raising "Not a valid mmap()'ed object\n" when that fails) and frees the recorded
// region, which holds the record itself when get_mmap_image made it.
void free_mmap_image(void *object);
