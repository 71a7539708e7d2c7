// Memory images of grammars: the 64-byte record, then at multiples of 8 the flags, the
// close table, the open table and the rules automaton's image. The arrays stay in the
// mapping; the record and the automaton's record are rebuilt by relocation.
#include <cstring>

#include "qvfs/core/fso.h"
#include "qvfs/core/fso_image.h"
#include "qvltk/rtn.h"
#include "qvmemd/mem.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

// Writes a grammar as one relocatable block and rebuilds a usable record from it. kFields lists
// the pointers that leave the record with the byte count of each, and the size, write and relocate
// functions share that list, so the layout is the same on both sides. kFill supplies the scalar
// members when writing. Reading relocates into a local record, checks it, and only then allocates
// the one returned.
uint64_t flags_bytes(const rtn *r) { return r->flags_length; }
uint64_t table_bytes(const rtn *r) { return 4 * uint64_t{r->table_length}; }

const image_field<rtn> kFields[] = {
    image_array<rtn>(offsetof(rtn, flags), flags_bytes),
    image_array<rtn>(offsetof(rtn, close), table_bytes),
    image_array<rtn>(offsetof(rtn, open), table_bytes),
    image_nested<rtn>(offsetof(rtn, automaton), fso_nested_image_ops),
};

const image_record_fill<rtn> kFill = {
    [](rtn *record, const rtn *r) {
        // The stored record gets a neutral use count and owner, whatever holds the live grammar at
        // that moment.
        record->count = 1;
        record->owner = -1;
        record->nb_letters = r->nb_letters;
        record->root = r->root;
        record->any_letter = r->any_letter;
        // A length is stored as 0 when its array is absent, so that a reader is not promised bytes
        // that were not written.
        record->flags_length = r->flags != nullptr ? r->flags_length : 0;
        // One length serves both tables, so it is kept only when both exist.
        record->table_length = r->close != nullptr && r->open != nullptr ? r->table_length : 0;
    },
};

// Guards the size and write functions alike: without these two slots the nested automaton can be
// neither measured nor written, and the callers return 0 after the error.
bool has_image(const rtn *r)
{
    const fso *f = r->automaton;
    if (f == nullptr || f->slots.memFSO == nullptr || f->slots.serializeFSO == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "The grammar's automaton has no memory image\n");
        return false;
    }
    return true;
}

}  // namespace

uint64_t mem_rtn(const rtn *r)
{
    return has_image(r) ? mem_image_fields(r, kFields) : 0;
}

uint64_t serialize_rtn(void *buffer, const rtn *r)
{
    return has_image(r) ? serialize_image_fields(buffer, r, kFields, kFill) : 0;
}

uint64_t serialize_to_file_rtn(FILE *file, const rtn *r)
{
    return has_image(r) ? serialize_to_file_image_fields(file, r, kFields, kFill) : 0;
}

rtn *offset_pointers_rtn_with_plmr(const void *image, const image_extent *extent, plmr *pool)
{
    // Zeroed first, so the automaton pointer is null if relocation fails before reaching it.
    rtn copy{};
    const auto *stored = static_cast<const rtn *>(image);
    if (!relocate_image_record(extent, stored, &copy, pool, kFields)) {
        // Without a pool the automaton's record was allocated on its own and is released here;
        // with one, it is left to the pool. The later failure paths follow the same rule.
        if (pool == nullptr)
            rm_fsobject(copy.automaton);
        return nullptr;
    }
    // What the parser trusts: a one-band automaton over an alphabet, tables that cover
    // their lengths (image_place checked the bytes).
    fso *f = copy.automaton;
    if (f == nullptr || f->slots.spaceDim == nullptr || f->slots.spaceDim(f) != 1 || f->slots.getAlph == nullptr ||
        f->slots.getAlph(f, 0) == nullptr || (copy.flags_length != 0 && copy.flags == nullptr) ||
        (copy.table_length != 0 && (copy.close == nullptr || copy.open == nullptr))) {
        image_corrupt(extent);
        if (pool == nullptr)
            rm_fsobject(f);
        return nullptr;
    }
    copy.owner = -1;
    copy.count = 1;
    // Allocated last, so that a failure leaves just the automaton to undo.
    auto *r = static_cast<rtn *>(image_copy_alloc(pool, 1, sizeof(rtn)));
    if (r == nullptr) {
        if (pool == nullptr)
            rm_fsobject(f);
        return nullptr;
    }
    std::memcpy(static_cast<void *>(r), &copy, sizeof(rtn));
    return r;
}

rtn *offset_pointers_rtn(const void *image, const image_extent *extent)
{
    return offset_pointers_rtn_with_plmr(image, extent, nullptr);
}
