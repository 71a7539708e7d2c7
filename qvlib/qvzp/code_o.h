// code_o: the one interface to a code for integers or bytes chosen at run time. A record of
// operation slots filled by one kind's constructor, the kind's own record and its 32-bit tag.
// Files store a code as its tag then the kind's body; read_code_o and image relocation find
// the kind from the tag through the registry of kinds, where each kind has one row. This
// shell knows no kind itself; kinds build their code_o records with the helpers below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

#include "qvstd/kind_registry.h"

struct bit_vector;
struct image_extent;
struct plmr;
struct code_o;

// The operation slots, in order. An empty slot is null; the shell functions below say what
// that means where they call one.
struct code_o_slots {
    int (*write)(FILE *file, const code_o *code) = nullptr;           // tag then body; 1, or 0 on a write error
    void *(*read)(code_o *code, FILE *file) = nullptr;                // the body after the tag: stores the kind's
                                                                      // record and tag in code; the record or null
    uint32_t (*byteModelCost)(const code_o *code) = nullptr;          // model size in bytes
    uint32_t (*bitModelCost)(const code_o *code) = nullptr;           // model size in bits
    uint32_t (*ul_encode_bv)(const code_o *code, bit_vector *bv, uint32_t position, uint32_t value) = nullptr;  // bits written
    uint32_t (*ul_decode_bv)(const code_o *code, const bit_vector *bv, uint32_t position, uint32_t *bits) = nullptr;  // the value
    uint32_t (*l_encode_bv)(const code_o *code, bit_vector *bv, uint32_t position, int32_t value) = nullptr;   // signed form
    int32_t (*l_decode_bv)(const code_o *code, const bit_vector *bv, uint32_t position, uint32_t *bits) = nullptr;  // signed form
    void (*rm)(code_o *code, int32_t owner) = nullptr;                // release (use count, below)
    code_o *(*shrinkForDecode)(code_o *code) = nullptr;               // a code fit for decoding only
    int (*assertO)(const code_o *code) = nullptr;                     // consistency check; 1
    uint64_t (*serialize)(void *dest, const code_o *code) = nullptr;  // image bytes written at dest
};

struct code_o {
    uint32_t count;        // use count, 0 at creation
    code_o_slots slots;    // filled by the kind's constructor in one assignment
    void *object;          // the kind's own record; null until built or read
    uint32_t kind;         // kind tag; QV_NONE until a kind sets it
};

// Kinds copy the record into their images; 120 bytes, so a kind's image follows at 120.
static_assert(sizeof(code_o) == 120);
static_assert(offsetof(code_o, object) == 104);
static_assert(offsetof(code_o, kind) == 112);

// Kinds. One row per kind, every library's together: a library adds its rows in its
// registration call (register_qvzp_kinds, qvzp_kinds.h), which programs make at start-up
// before any thread starts; look-ups take no lock. The reader column gives an empty code_o
// of the kind whose read slot reads the body after the tag (null when no memory); the
// relocator gives a new code_o over the kind's image, which starts with a copied code_o
// record (pool may be ignored), or null.
using code_o_reader = code_o *(*)();
// The image and what it names must lie in the extent (else null after the corruption error).
using code_o_relocator = code_o *(*)(const code_o *image, const image_extent *extent, plmr *pool);
// What the shell needs of a kind beyond its slots. build: a new code of the kind fit for
// every value of the sample (non-negative, below 256, so that byte codes take them too),
// null on failure; the test over every kind makes each one with it. The nested image is
// the form every kind has inside another record's image (a Huffman-coded automaton's
// codes): its code_o record (put_image_record_code_o), then the kind's own image at
// CODE_O_IMAGE_RECORD_BYTES. It differs from the shell's own image entry points below,
// which serve only the kinds whose serialize slot lays that record.
struct code_o_kind_facts {
    code_o *(*build)(std::span<const int32_t> sample) = nullptr;
    bool byte_code = false;   // codes byte values only: an automaton band it codes has letters that are bytes
    uint64_t (*nested_bytes)(const code_o *code) = nullptr;               // the nested image's size, a multiple of 8
    uint64_t (*serialize_nested)(void *dest, const code_o *code) = nullptr;   // lays it over zeros at dest; its size
    code_o_relocator relocate_nested = nullptr;   // a new code over one; null after the corruption error
};
using code_o_kind = kind_row<code_o_reader, code_o_relocator, code_o_kind_facts>;
// Start-up only. 1, also for the same row again; 0 after "Code kind %u is already
// registered." (another row holds the tag, and keeps it) or "Too many code kinds.".
int register_code_o_kind(const code_o_kind &kind);
const code_o_kind *find_code_o_kind(uint32_t tag);   // the row of the tag (borrowed), or null
std::span<const code_o_kind> code_o_kinds();         // every row, in order of registration

// Life cycle.
code_o *init_code_o();                     // every slot null, count 0, object null, kind QV_NONE; null when no memory
void free_code_o_surface(code_o *code);    // the record only; null passes
// Calls the rm slot (which frees the kind's record and the code_o when the use count is
// below 2 and otherwise lowers it); with no rm slot, frees the record when the count is below 2.
void rm_code_o(code_o *code, int32_t owner);
int assert_struct_code_o(const code_o *code);   // calls the assert slot when there is one; 1

// Kind helpers: every kind's constructors, rm slots and image writers go through these.
// A new code_o of the kind: slots in one assignment, tag (QV_NONE until a record is read)
// and record (null until built or read), count 0. Null when no memory.
code_o *new_kind_code_o(const code_o_slots &slots, uint32_t tag, void *object);
// new_kind_code_o over a record that keeps its own use count (count, owner): the code_o
// takes a use of a record whose owner tag is 0; a null record passes.
template <typename Object>
code_o *wrap_counted_code_o(const code_o_slots &slots, uint32_t tag, Object *object);
// A kind's rm: at a use count below 2 the record goes (release_object with the caller's
// owner, when given) and the code_o with it; otherwise the count drops.
void release_code_o(code_o *code, int32_t owner, void (*release_object)(code_o *code, int32_t owner));
// The code_o record that opens a kind's image: count, tag and the address of the kind's
// own image, which follows at dest + CODE_O_IMAGE_RECORD_BYTES, written over zeros, so the
// slots hold no code addresses and the padding is zero. CODE_O_IMAGE_RECORD_BYTES.
constexpr uint64_t CODE_O_IMAGE_RECORD_BYTES = sizeof(code_o);   // 120, a multiple of 8
uint64_t put_image_record_code_o(void *dest, const code_o *code, uint32_t tag);

// Files. Reads the int32 kind tag and then the kind's body through its read slot; the new
// code, or null after "ADD MESSAGE." (code 0) for a tag of no kind, after the kind's own
// error for a bad body, or when memory ran out.
code_o *read_code_o(FILE *file);

// Memory images. The serialize slot's byte count; 0 after "ADD MESSAGE." (code 0) when the
// kind has no serialize slot.
uint64_t serialize_code_o(void *dest, const code_o *code);
uint64_t serialize_to_file_code_o(FILE *file, const code_o *code);   // always 0 after "Function not implemented"
// A new code_o over a mapped image, chosen by the tag in the image's copied record; null
// after "ADD MESSAGE." (code 0) when no kind relocates that tag. The kind's tables stay in
// the mapping. The pool is handed to the kind, which may ignore it.
code_o *offset_pointers_code_o_with_plmr(const code_o *image, const image_extent *extent, plmr *pool);
code_o *offset_pointers_code_o(const code_o *image, const image_extent *extent);
// Codes nested in another record's image, each through its kind's row. The size, or 0
// after "Code kind %u has no nested memory image." (code 0) when no row gives one.
uint64_t mem_nested_code_o(const code_o *code);
// Lays the nested image at dest (8-aligned, mem_nested_code_o bytes, zeroed first); the
// size, or 0 after the error of mem_nested_code_o.
uint64_t serialize_nested_code_o(void *dest, const code_o *code);
// A new code over a nested image inside the extent, holding the enclosing record's one use
// (count 1); the kind's tables stay in the mapping. Null after the corruption error for a
// record outside the extent, a tag no registered kind relocates, or a bad body.
code_o *relocate_nested_code_o(const code_o *image, const image_extent *extent, plmr *pool);

template <typename Object>
code_o *wrap_counted_code_o(const code_o_slots &slots, uint32_t tag, Object *object)
{
    code_o *code = new_kind_code_o(slots, tag, object);
    if (code != nullptr && object != nullptr && object->owner == 0)
        object->count++;
    return code;
}
