// Memory images: one contiguous block in which every record and array sits at an 8-aligned
// offset and every pointer names a place inside the block. Each persistent type supplies
// four operations (mem_, serialize_, serialize_to_file_, offset_pointers_); this module
// gives the helpers they stand on and, for top-level types, the save / map / relocate /
// unmap steps, so a type writes only its four operations and a row of mmap_image_type.
// A type lists its pointer fields once, as image_field rows, and its four operations walk
// that list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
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
// Writes n bytes and zeros up to a multiple of 8; 1, or 0 on a write error.
int write_image_bytes(FILE *file, const void *data, uint64_t n);
// The whole image of an object, bytes long, built in a scratch block by serialize and written
// to the stream; bytes go through size when it is not null. 1, or 0 when the object has no
// image, the block cannot be had, the image disagrees with bytes or the write fails.
int write_image_block(FILE *file, uint64_t bytes, uint64_t *size, uint64_t (*serialize)(void *block, const void *object),
                      const void *object);
template <typename T, auto Mem, auto Serialize> int write_mmapfile_image(const T *object, FILE *file, uint64_t *size)
{
    return write_image_block(
        file, Mem(object), size,
        [](void *block, const void *that) -> uint64_t { return Serialize(block, static_cast<const T *>(that)); },
        object);
}
// Turns an image built at first into its file form at position, for writers that do not
// know every pointer of the image: it is built twice, at first and at second, and the words
// that moved by exactly the distance between the two are its pointers (made offsets from
// position); every other word must be the same in both. False when they are not, or when a
// pointer leaves the image.
bool pointers_to_file_form_image(uint64_t *first, const uint64_t *second, uint64_t words, uint64_t position);
// Maps [position, position + length) of the stream's file read/write and shared, from the
// page boundary at or below position; stores the mapping's address and length through
// base and map_length and gives the address of position. Null on failure, after
// "read/write mmap() failed, probably due to write-only file pointer" when access was denied.
// The caller unmaps with qv_munmap(*base, *map_length) (qvstd/qv_mmap.h).
char *mmap_stream_segment(FILE *file, uint64_t position, uint64_t length, void **base, uint64_t *map_length);
// Writes the 8-byte value at position and returns to the stream's former position; 1 or 0.
int patch_pointer_in_stream(FILE *file, uint64_t position, uint64_t value);
// pointer + offset when direction > 0, else pointer - offset. A null pointer stays null.
void *offset_pointer(const void *pointer, uint64_t offset, int direction);
// Maps the whole file read-only and shared (the stream is closed with p_fclose); the
// mapping, with its size through size; null, without a message, when the file does not
// open, is empty or cannot be mapped. Release with qv_munmap(address, *size).
void *get_mmap_file(const char *path, uint64_t *size);

// ---------------------------------------------------------------------------------------
// Relocation within bounds. A relocator is handed the extent its image lies in: the bytes
// it may read and how a stored pointer becomes an address there. Every stored pointer
// goes through image_place before it is followed, so a cut or corrupted image fails once,
// at relocation, and look-ups in the loaded object check nothing.
struct image_extent {
    const char *begin = nullptr;   // first byte of the image as it now lies
    uint64_t length = 0;           // its bytes
    uint64_t offset = 0;           // what relocation adds to (direction > 0) or takes from a stored pointer
    int direction = 1;
    const char *name = nullptr;    // file named in the error; null for an image in memory
    mutable uint32_t depth = 0;    // nested images being relocated now; bounded by kImageNestingLimit
};

// Nested images deeper than this are a damaged image: writers nest a few levels, and a
// forged chain must not exhaust the stack.
constexpr uint32_t kImageNestingLimit = 32;

// The extent of length bytes at now_at holding an image built at built_at (the place its
// stored pointers count from: the buffer it was built in, or 0 for a file written directly).
image_extent image_extent_of(const void *now_at, uint64_t length, uint64_t built_at, const char *name);

// The one check every stored pointer passes: 1 when stored is null (*place null) or names,
// once relocated, bytes bytes inside the extent at an address that is a multiple of align
// (*place that address); else 0 after "%s: corrupt image\n" naming the extent's file.
int image_place_bytes(const image_extent *extent, const void *stored, uint64_t bytes, uint64_t align,
                      const void **place);
// As image_place_bytes for an address already relocated (a record the caller was handed).
int image_holds(const image_extent *extent, const void *at, uint64_t bytes, uint64_t align);
// Raises the corruption error for a value the image cannot hold (a count past its array,
// a chain that does not end); always 0, for `return image_corrupt(extent)`.
int image_corrupt(const image_extent *extent);

// Typed form: count records of T at the stored pointer, aligned for T. Refuses a count
// whose bytes overflow.
template <typename T>
int image_place(const image_extent *extent, const T *stored, uint64_t count, const T **place)
{
    const void *at = nullptr;
    const uint64_t limit = ~uint64_t{0} / sizeof(T);
    int ok = image_place_bytes(extent, stored, count <= limit ? count * sizeof(T) : ~uint64_t{0}, alignof(T), &at);
    *place = static_cast<const T *>(at);
    return ok;
}

// ---------------------------------------------------------------------------------------
// Field lists. A record whose parts are of several kinds lists every pointer field once, in
// image order, as image_field rows; one walk sizes, writes (to a buffer or a stream through
// image_sink) and relocates them. The parts follow the record, each at a multiple of 8.

// Where an image is laid: a buffer (places are its addresses) or a stream (places are
// file offsets). Positions count from the image's start.
class image_sink {
  public:
    explicit image_sink(void *buffer)
        : buffer_(static_cast<char *>(buffer)), base_(reinterpret_cast<uintptr_t>(buffer))
    {
    }
    image_sink(FILE *file, uint64_t start) : file_(file), base_(start) {}

    uint64_t place(uint64_t position) const { return base_ + position; }   // as a stored pointer
    uint64_t position() const { return position_; }
    bool ok() const { return ok_; }            // false once a stream write failed
    char *buffer() const { return buffer_; }   // null for a stream
    FILE *file() const { return file_; }

    void put(const void *bytes, uint64_t n);
    void zeros(uint64_t n);
    void align() { zeros(amem_size(position_) - position_); }
    void put_aligned(const void *bytes, uint64_t n)
    {
        put(bytes, n);
        align();
    }
    // Records that size bytes were laid by a nested writer (size 0: it failed).
    void advance(uint64_t size, uint64_t expected);

  private:
    char *buffer_ = nullptr;
    FILE *file_ = nullptr;
    uint64_t base_ = 0;
    uint64_t position_ = 0;
    bool ok_ = true;
};

// A nested image type's operations, type-erased; build with nested_image_ops below.
struct image_nested_ops {
    uint64_t (*mem)(const void *nested);
    uint64_t (*serialize)(void *buffer, const void *nested);
    uint64_t (*serialize_to_file)(FILE *file, const void *nested);
    void *(*relocate)(const void *image, const image_extent *extent, plmr *region);
};

template <typename N, auto Mem, auto Serialize, auto SerializeToFile, auto Relocate>
inline constexpr image_nested_ops nested_image_ops = {
    [](const void *nested) -> uint64_t { return Mem(static_cast<const N *>(nested)); },
    [](void *buffer, const void *nested) -> uint64_t { return Serialize(buffer, static_cast<const N *>(nested)); },
    [](FILE *file, const void *nested) -> uint64_t { return SerializeToFile(file, static_cast<const N *>(nested)); },
    [](const void *image, const image_extent *extent, plmr *region) -> void * {
        return Relocate(static_cast<const N *>(image), extent, region);
    },
};

// Lays the nested image at the sink's position; its bytes, 0 after a failure.
uint64_t emit_nested_image(image_sink &sink, const image_nested_ops &ops, const void *nested);
// count × size zero-filled bytes from region, or the heap without one; null when no memory.
void *image_copy_alloc(plmr *region, uint64_t count, uint64_t size);

// A part the kinds below do not cover (chains, a table pointing into the array after it),
// written and relocated by the type itself.
template <typename T> struct image_custom_part {
    uint64_t (*mem)(const T *object);                    // bytes, a multiple of 8
    void (*emit)(image_sink &sink, const T *object);     // lays them at the sink's position
    // Sets the field in copy from the record image (both checked to lie in the extent); 1,
    // or 0 when no memory or after the corruption error.
    int (*relocate)(const image_extent *extent, const T *image, T *copy, plmr *region);
};

enum class image_part : uint8_t {
    array,           // count(record) bytes, copied; relocated in place
    nested,          // a nested image, relocated into a copy
    pointer_array,   // count(record) places, then each entry's part: a nested image (ops) or
                     // entry_bytes bytes (0: the entry is stored null); the places are copied
    custom,
};

template <typename T> struct image_field {
    image_part part;
    uint64_t at;                                                    // offsetof(T, field)
    uint64_t (*count)(const T *record);                             // array, pointer_array
    const image_nested_ops *ops;                                    // nested, pointer_array of images
    uint64_t (*entry_bytes)(const T *record, uint64_t entry);       // pointer_array of arrays
    const image_custom_part<T> *custom;
};

template <typename T> constexpr image_field<T> image_array(uint64_t at, uint64_t (*bytes)(const T *))
{
    return {image_part::array, at, bytes, nullptr, nullptr, nullptr};
}
template <typename T> constexpr image_field<T> image_nested(uint64_t at, const image_nested_ops &ops)
{
    return {image_part::nested, at, nullptr, &ops, nullptr, nullptr};
}
template <typename T>
constexpr image_field<T> image_nested_array(uint64_t at, uint64_t (*count)(const T *), const image_nested_ops &ops)
{
    return {image_part::pointer_array, at, count, &ops, nullptr, nullptr};
}
template <typename T>
constexpr image_field<T> image_array_array(uint64_t at, uint64_t (*count)(const T *),
                                           uint64_t (*entry_bytes)(const T *, uint64_t))
{
    return {image_part::pointer_array, at, count, nullptr, entry_bytes, nullptr};
}
template <typename T> constexpr image_field<T> image_custom(uint64_t at, const image_custom_part<T> &custom)
{
    return {image_part::custom, at, nullptr, nullptr, nullptr, &custom};
}

template <typename T> const void *image_field_value(const T *record, const image_field<T> &field)
{
    const void *value = nullptr;
    std::memcpy(&value, reinterpret_cast<const char *>(record) + field.at, sizeof value);
    return value;
}
template <typename T> void set_image_field(T *record, const image_field<T> &field, uint64_t value)
{
    std::memcpy(reinterpret_cast<char *>(record) + field.at, &value, sizeof value);
}

// Entry i of the pointer array a field of record names.
template <typename T> const void *image_entry(const T *record, const image_field<T> &field, uint64_t i)
{
    const void *entry = nullptr;
    std::memcpy(&entry, static_cast<const char *>(image_field_value(record, field)) + 8 * i, sizeof entry);
    return entry;
}

// Bytes of the part a non-null field names.
template <typename T> uint64_t image_part_bytes(const T *object, const image_field<T> &field)
{
    switch (field.part) {
    case image_part::array:
        return amem_size(field.count(object));
    case image_part::nested:
        return amem_size(field.ops->mem(image_field_value(object, field)));
    case image_part::pointer_array: {
        const uint64_t count = field.count(object);
        uint64_t size = amem_size(8 * count);
        for (uint64_t i = 0; i < count; i++) {
            if (field.ops == nullptr)
                size += amem_size(field.entry_bytes(object, i));
            else if (const void *entry = image_entry(object, field, i); entry != nullptr)
                size += amem_size(field.ops->mem(entry));
        }
        return size;
    }
    case image_part::custom:
        return field.custom->mem(object);
    }
    return 0;
}

// Bytes of the image of object: the record, then each non-null field's part.
template <typename T, size_t N>
uint64_t mem_image_fields(const T *object, const image_field<T> (&fields)[N])
{
    uint64_t size = amem_size(sizeof(T));
    for (const image_field<T> &field : fields)
        if (image_field_value(object, field) != nullptr)
            size += image_part_bytes(object, field);
    return size;
}

// How a type fills its image record: fill sets the scalar fields of a zeroed record before
// the places go in (padding stays zero: the record is never copied as a value); finish,
// when given, completes it once they are in.
template <typename T> struct image_record_fill {
    void (*fill)(T *record, const T *object);
    void (*finish)(T *record, const T *object) = nullptr;
};

// Lays the image of object at the sink: its record with the places, then the parts. The
// bytes laid; the sink says whether a stream took them.
template <typename T, size_t N>
uint64_t emit_image_fields(image_sink &sink, const T *object, const image_field<T> (&fields)[N],
                           image_record_fill<T> record_fill)
{
    alignas(T) unsigned char storage[sizeof(T)] = {};
    T *record = reinterpret_cast<T *>(storage);
    record_fill.fill(record, object);
    const uint64_t start = sink.position();
    uint64_t position = start + amem_size(sizeof(T));
    for (const image_field<T> &field : fields) {
        const bool present = image_field_value(object, field) != nullptr;
        set_image_field(record, field, present ? sink.place(position) : 0);
        if (present)
            position += image_part_bytes(object, field);
    }
    if (record_fill.finish != nullptr)
        record_fill.finish(record, object);
    sink.put_aligned(storage, sizeof(T));
    for (const image_field<T> &field : fields) {
        const void *value = image_field_value(object, field);
        if (value == nullptr)
            continue;
        switch (field.part) {
        case image_part::array:
            sink.put_aligned(value, field.count(object));
            break;
        case image_part::nested:
            emit_nested_image(sink, *field.ops, value);
            break;
        case image_part::pointer_array: {
            const uint64_t count = field.count(object);
            uint64_t entry_at = sink.position() + amem_size(8 * count);
            for (uint64_t i = 0; i < count; i++) {
                const void *entry = image_entry(object, field, i);
                const uint64_t bytes = field.ops == nullptr ? amem_size(field.entry_bytes(object, i))
                                       : entry != nullptr   ? amem_size(field.ops->mem(entry))
                                                            : 0;
                const bool present = field.ops != nullptr ? entry != nullptr : bytes != 0;
                const uint64_t stored = present ? sink.place(entry_at) : 0;
                sink.put(&stored, 8);
                entry_at += bytes;
            }
            sink.align();
            for (uint64_t i = 0; i < count; i++) {
                const void *entry = image_entry(object, field, i);
                if (field.ops != nullptr) {
                    if (entry != nullptr)
                        emit_nested_image(sink, *field.ops, entry);
                } else if (const uint64_t bytes = field.entry_bytes(object, i); bytes != 0) {
                    sink.put_aligned(entry, bytes);
                }
            }
            break;
        }
        case image_part::custom:
            field.custom->emit(sink, object);
            break;
        }
    }
    return sink.position() - start;
}

// In-memory and stream writers over emit_image_fields. The stream form places as file
// offsets from the stream's position; the bytes written, or 0 on a write error.
template <typename T, size_t N>
uint64_t serialize_image_fields(void *buffer, const T *object, const image_field<T> (&fields)[N],
                                image_record_fill<T> record_fill)
{
    image_sink sink(buffer);
    return emit_image_fields(sink, object, fields, record_fill);
}
template <typename T, size_t N>
uint64_t serialize_to_file_image_fields(FILE *file, const T *object, const image_field<T> (&fields)[N],
                                        image_record_fill<T> record_fill)
{
    const long start = ftell(file);
    if (start < 0)
        return 0;
    image_sink sink(file, static_cast<uint64_t>(start));
    const uint64_t bytes = emit_image_fields(sink, object, fields, record_fill);
    return sink.ok() ? bytes : 0;
}

// Relocates the fields of the record image (checked to lie in the extent by the caller)
// into copy, a copy of that record: every listed field of copy is first set to null, then
// each in list order gets its part, checked against the extent. Arrays stay in the
// mapping; nested images, pointer arrays and custom parts are copied, from region or
// the heap without one. 1; or 0 when no memory or after the corruption error, the fields
// made so far left in copy for the type's own release to free.
// A nested image stored in the record image: relocated when it lies after the record
// (where writers lay it, so a record never nests itself) within the nesting bound; null
// after the corruption error or when no memory.
template <typename T>
void *relocate_nested_image(const image_extent *extent, const T *image, const image_nested_ops &ops,
                            const void *stored, plmr *region)
{
    const void *nested = offset_pointer(stored, extent->offset, extent->direction);
    if (reinterpret_cast<uintptr_t>(nested) < reinterpret_cast<uintptr_t>(image) + sizeof(T) ||
        extent->depth >= kImageNestingLimit) {
        image_corrupt(extent);
        return nullptr;
    }
    extent->depth++;
    void *made = ops.relocate(nested, extent, region);
    extent->depth--;
    return made;
}

template <typename T, size_t N>
int relocate_image_fields(const image_extent *extent, const T *image, T *copy, plmr *region,
                          const image_field<T> (&fields)[N])
{
    for (const image_field<T> &field : fields)
        set_image_field(copy, field, 0);
    for (const image_field<T> &field : fields) {
        const void *stored = image_field_value(image, field);
        const void *place = nullptr;
        switch (field.part) {
        case image_part::array:
            if (!image_place_bytes(extent, stored, field.count(copy), 8, &place))
                return 0;
            break;
        case image_part::nested:
            if (stored != nullptr &&
                (place = relocate_nested_image(extent, image, *field.ops, stored, region)) == nullptr)
                return 0;
            break;
        case image_part::pointer_array: {
            const uint64_t count = field.count(copy);
            const uint64_t *entries = nullptr;
            if (!image_place(extent, static_cast<const uint64_t *>(stored), count, &entries))
                return 0;
            if (entries == nullptr || count == 0)
                break;
            auto *made = static_cast<void **>(image_copy_alloc(region, count, sizeof(void *)));
            if (made == nullptr)
                return 0;
            set_image_field(copy, field, reinterpret_cast<uintptr_t>(made));
            for (uint64_t i = 0; i < count; i++) {
                const auto *entry = reinterpret_cast<const void *>(static_cast<uintptr_t>(entries[i]));
                if (field.ops == nullptr) {
                    const void *at = nullptr;
                    if (!image_place_bytes(extent, entry, field.entry_bytes(copy, i), 8, &at))
                        return 0;
                    made[i] = const_cast<void *>(at);
                } else if (entry != nullptr) {
                    made[i] = relocate_nested_image(extent, image, *field.ops, entry, region);
                    if (made[i] == nullptr)
                        return 0;
                }
            }
            place = made;
            break;
        }
        case image_part::custom:
            if (!field.custom->relocate(extent, image, copy, region))
                return 0;
            continue;
        }
        set_image_field(copy, field, reinterpret_cast<uintptr_t>(place));
    }
    return 1;
}

// As relocate_image_fields over copy, sizeof(T) bytes the caller owns, after checking that
// the record image lies in the extent and copying it there; for a type that keeps its
// record on the stack until the checks of its own pass. The listed fields of copy are set
// even when the record is refused, so a failure always leaves them for the release.
template <typename T, size_t N>
int relocate_image_record(const image_extent *extent, const T *image, T *copy, plmr *region,
                          const image_field<T> (&fields)[N])
{
    for (const image_field<T> &field : fields)
        set_image_field(copy, field, 0);
    if (!image_holds(extent, image, sizeof(T), 8))
        return 0;
    std::memcpy(static_cast<void *>(copy), image, sizeof(T));
    return relocate_image_fields(extent, image, copy, region, fields);
}

// The four image operations of a top-level type, type-erased. Build a row with
// make_mmap_image_type below rather than by hand.
struct mmap_image_type {
    uint64_t record_size = 0;                                              // bytes of the top record
    uint64_t (*mem)(const void *object) = nullptr;                         // image size
    uint64_t (*serialize)(void *buffer, const void *object) = nullptr;     // bytes used
    uint64_t (*serialize_to_file)(FILE *file, const void *object) = nullptr;  // 0 on failure
    // Relocated copy of the top record (from region, or the heap when null); null when no
    // memory or after the corruption error.
    void *(*offset_pointers)(const void *image, const image_extent *extent, plmr *region) = nullptr;
};

// Whether T opens with the top words: as a `top` member, or spelled out as count, owner,
// image_base, image_map, image_length and image_pool at the same offsets.
template <typename T> constexpr bool opens_with_top_words()
{
    if constexpr (requires { &T::top; })
        return offsetof(T, top) == 0;
    else
        return offsetof(T, count) == 0 && offsetof(T, owner) == 4 && offsetof(T, image_base) == 8 &&
               offsetof(T, image_map) == 16 && offsetof(T, image_length) == 24 && offsetof(T, image_pool) == 32;
}

// The row of type T from its four typed operations. T is standard layout and opens with the
// top words; the operations' results need only convert to the slot types.
template <typename T, auto Mem, auto Serialize, auto SerializeToFile, auto OffsetPointers>
constexpr mmap_image_type make_mmap_image_type()
{
    static_assert(std::is_standard_layout_v<T>, "an image record is copied byte for byte");
    static_assert(opens_with_top_words<T>(), "the top words open the record");
    mmap_image_type row;
    row.record_size = sizeof(T);
    row.mem = [](const void *object) -> uint64_t { return Mem(static_cast<const T *>(object)); };
    row.serialize = [](void *buffer, const void *object) -> uint64_t {
        return Serialize(buffer, static_cast<const T *>(object));
    };
    row.serialize_to_file = [](FILE *file, const void *object) -> uint64_t {
        return SerializeToFile(file, static_cast<const T *>(object));
    };
    row.offset_pointers = [](const void *image, const image_extent *extent, plmr *region) -> void * {
        return OffsetPointers(static_cast<const T *>(image), extent, region);
    };
    return row;
}

// Opens path with mode and writes an image through write(file, context), which gives 1 or 0.
// 1, or 0: after "%s: cannot open file for writing\n" (a null path reads "(null)") with the
// file left alone, or, when the write or the close fails, with the partial file removed and,
// when report_write_error, after "%s: write error\n". The stream is closed with p_fclose.
int write_image_file(const char *path, const char *mode, bool report_write_error, int (*write)(FILE *file, void *context),
                     void *context);
// As above over a callable write(FILE *) -> int.
template <typename Write> int write_image_file(const char *path, const char *mode, bool report_write_error, Write &&write)
{
    using W = std::remove_reference_t<Write>;
    return write_image_file(
        path, mode, report_write_error,
        [](FILE *file, void *context) -> int { return (*static_cast<W *>(context))(file); },
        const_cast<void *>(static_cast<const void *>(&write)));
}

// Top-level image files. Objects passed in and handed back are records of the row's type.
// Opens path "wb", builds the image in memory and writes it, through write_image_file; 1, or 0
// after "%s: cannot open file for writing\n" or "%s: write error\n" with the partial file
// removed. size, when given, gets the image size.
int create_mmapfile_image(const void *object, const char *path, uint64_t *size, const mmap_image_type *type);
// Builds the image in a zero-filled buffer and writes it at the stream's position; 1 or 0.
int write_mmapfile_image(const void *object, FILE *file, uint64_t *size, const mmap_image_type *type);
// Opens path "w+b" and writes the image directly with serialize_to_file; 1 or 0, as above.
int create_mmapfile_direct_image(const void *object, const char *path, const mmap_image_type *type);
// Maps path read-only and relocates it; the relocated top record (owner -1, mapping and its
// length recorded, region word null), its records from region (the heap when null). Null
// after "%s: cannot open file\n" or "mmap() load error\n", or after "%s: corrupt image\n"
// when the top record or any stored pointer falls outside the file.
void *get_mmap_image_with_plmr(const char *path, plmr *region, const mmap_image_type *type);
// As above with a region of its own, recorded in the top record and freed by free_mmap_image.
void *get_mmap_image(const char *path, const mmap_image_type *type);
// Unmaps (raising "Not a valid mmap()'ed object\n" when that fails) and frees the recorded
// region, which holds the record itself when get_mmap_image made it.
void free_mmap_image(void *object);

// Shared-memory segments of top-level images. A new segment for the key holding the image
// of object: its address (size, when given, gets the image size), or null after the
// segment error; null for a null object.
void *share_mem_image(const void *object, int key, uint64_t *size, const mmap_image_type *type);
// Attaches the key's segment read-only and relocates it, the records from a region of its
// own. The top record has no mapping (map_address null, so free_mmap_ of it is refused):
// its own-address word holds the attach address and its region word the region. Null after
// "%s: corrupt image\n" (what names the image) or the segment error.
void *get_shmem_image(int key, uint64_t size, const char *what, const mmap_image_type *type);
// Detaches the segment of a top record from get_shmem_image and frees its region, which
// holds the record: read nothing of it afterwards.
void free_shmem_image(void *object);
