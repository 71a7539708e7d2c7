// code_o: the shell's life cycle, the helpers its kinds share, reading by tag and image
// dispatch. Every choice by tag goes through the registry, which reports an unknown tag in
// one place.
#include "qvzp/code_o.h"

#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/mem_image.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

// Serves both as the registry's text for an unknown tag and as the error of serialize_code_o for a
// kind without that slot.
const char kNoKind[] = "ADD MESSAGE.";

// Filled at start-up by the libraries' registration calls; read without a lock afterwards.
constinit kind_registry<code_o_reader, code_o_relocator, KIND_REGISTRY_CAPACITY, code_o_kind_facts> registered_kinds({
    .unknown = kNoKind,
    .duplicate = "Code kind %u is already registered.",
    .full = "Too many code kinds.",
});

}  // namespace

int register_code_o_kind(const code_o_kind &kind)
{
    return registered_kinds.add(kind);
}

const code_o_kind *find_code_o_kind(uint32_t tag)
{
    return registered_kinds.find(tag);
}

std::span<const code_o_kind> code_o_kinds()
{
    return registered_kinds.rows();
}

code_o *init_code_o()
{
    auto *code = static_cast<code_o *>(qv_alloc0(sizeof(code_o)));
    if (code == nullptr)
        return nullptr;
    code->slots = code_o_slots{};
    code->kind = QV_NONE;
    return code;
}

void free_code_o_surface(code_o *code)
{
    // Only the shell goes; whatever object points to must have been released already or belong to
    // someone else.
    qv_free(code);
}

void rm_code_o(code_o *code, int32_t owner)
{
    if (code == nullptr)
        return;
    // A kind with its own rm slot handles the whole release, including the use count. Without one,
    // the shell is released and the object is left untouched.
    if (code->slots.rm != nullptr)
        code->slots.rm(code, owner);
    else
        release_code_o(code, owner, nullptr);
}

int assert_struct_code_o(const code_o *code)
{
    // The slot's result is ignored, so the return value says nothing about the check.
    if (code->slots.assertO != nullptr)
        code->slots.assertO(code);
    return 1;
}

code_o *new_kind_code_o(const code_o_slots &slots, uint32_t tag, void *object)
{
    // On null the object has not been taken over and remains the caller's to release.
    code_o *code = init_code_o();
    if (code == nullptr)
        return nullptr;
    code->slots = slots;   // every slot in one assignment
    code->kind = tag;
    code->object = object;
    return code;
}

void release_code_o(code_o *code, int32_t owner, void (*release_object)(code_o *code, int32_t owner))
{
    // A count of 3 takes three releases: the first two lower it to 2 and 1, and the third frees.
    // Counts of 0, as a new shell has, and 1 both mean the last use.
    if (code->count >= 2) {
        code->count--;
        return;
    }
    // The object goes before the shell because the callback reaches it through code.
    if (release_object != nullptr)
        release_object(code, owner);
    free_code_o_surface(code);
}

uint64_t put_image_record_code_o(void *dest, const code_o *code, uint32_t tag)
{
    auto *out = static_cast<unsigned char *>(dest);
    // The stored pointer is the address right behind the record, so the caller must lay the
    // object's image exactly there.
    const void *object = out + CODE_O_IMAGE_RECORD_BYTES;
    // Zeroing first leaves the slots null in the image, since function addresses mean nothing to
    // another process, and gives the padding a fixed content.
    std::memset(out, 0, CODE_O_IMAGE_RECORD_BYTES);
    std::memcpy(out + offsetof(code_o, count), &code->count, sizeof code->count);
    std::memcpy(out + offsetof(code_o, object), &object, sizeof object);
    // The tag comes from the argument, not from code->kind, so a caller can store a different one.
    std::memcpy(out + offsetof(code_o, kind), &tag, sizeof tag);
    return CODE_O_IMAGE_RECORD_BYTES;
}

code_o *read_code_o(FILE *file)
{
    int32_t tag;
    if (!qv_try_read_int32_t(file, &tag)) {
        QV_RAISE(QV_ERR_ERROR, "Truncated code: the kind tag is cut short");
        return nullptr;
    }
    // The registry reports an unknown tag itself, so null is passed on without a second error.
    const code_o_kind *row = registered_kinds.find_reader(static_cast<uint32_t>(tag));
    if (row == nullptr)
        return nullptr;
    // Reading takes two steps: the row's reader makes a shell with its slots, then the read slot
    // fills it from the stream, which now stands just after the tag.
    code_o *code = row->reader();
    if (code == nullptr)
        return nullptr;
    if (code->slots.read == nullptr || code->slots.read(code, file) == nullptr) {
        free_code_o_surface(code);   // the kind read nothing it keeps
        return nullptr;
    }
    return code;
}

uint64_t serialize_code_o(void *dest, const code_o *code)
{
    // Raised here because the call goes through the slot and never consults the registry.
    if (code->slots.serialize == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s", kNoKind);
        return 0;
    }
    return code->slots.serialize(dest, code);
}

uint64_t serialize_to_file_code_o(FILE *, const code_o *)
{
    QV_RAISE(QV_ERR_ERROR, "Function not implemented");
    return 0;
}

code_o *offset_pointers_code_o_with_plmr(const code_o *image, const image_extent *extent, plmr *pool)
{
    // The extent and the alignment must be checked before image->kind is touched, since the
    // pointer may lead outside the mapping.
    if (!image_holds(extent, image, sizeof(code_o), 8))
        return nullptr;
    const code_o_kind *row = registered_kinds.find_relocator(image->kind);
    return row == nullptr ? nullptr : row->relocator(image, extent, pool);
}

code_o *offset_pointers_code_o(const code_o *image, const image_extent *extent)
{
    return offset_pointers_code_o_with_plmr(image, extent, nullptr);
}

namespace {

// The row that lays the kind's nested image, or null after the error.
const code_o_kind *nested_row(const code_o *code)
{
    const code_o_kind *row = registered_kinds.find(code->kind);
    // Both functions are required together: serialize_nested_code_o sizes the area with one and
    // fills it with the other.
    if (row == nullptr || row->facts.nested_bytes == nullptr || row->facts.serialize_nested == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Code kind %u has no nested memory image.", code->kind);
        return nullptr;
    }
    return row;
}

}  // namespace

uint64_t mem_nested_code_o(const code_o *code)
{
    const code_o_kind *row = nested_row(code);
    // A result of 0 means the error was raised.
    return row == nullptr ? 0 : row->facts.nested_bytes(code);
}

uint64_t serialize_nested_code_o(void *dest, const code_o *code)
{
    const code_o_kind *row = nested_row(code);
    if (row == nullptr)
        return 0;
    // The size is needed before writing so that the whole area can be cleared; gaps the kind does
    // not fill then hold zeros instead of old memory. dest must have room for mem_nested_code_o
    // bytes.
    const uint64_t size = row->facts.nested_bytes(code);
    std::memset(dest, 0, size);
    row->facts.serialize_nested(dest, code);
    return size;
}

code_o *relocate_nested_code_o(const code_o *image, const image_extent *extent, plmr *pool)
{
    if (!image_holds(extent, image, CODE_O_IMAGE_RECORD_BYTES, 8))
        return nullptr;
    uint32_t tag = 0;
    // The tag is copied out as bytes, at the same offset where put_image_record_code_o stores it.
    std::memcpy(&tag, reinterpret_cast<const char *>(image) + offsetof(code_o, kind), sizeof tag);
    // A tag no row relocates is a damaged image, or one of a kind this program did not register.
    const code_o_kind *row = registered_kinds.find(tag);
    // Uses the plain find and reports through image_corrupt, so a bad tag counts as damage to this
    // extent.
    if (row == nullptr || row->facts.relocate_nested == nullptr) {
        image_corrupt(extent);
        return nullptr;
    }
    code_o *code = row->facts.relocate_nested(image, extent, pool);
    if (code != nullptr)
        code->count = 1;   // the enclosing record's use, whatever the image held
    return code;
}
