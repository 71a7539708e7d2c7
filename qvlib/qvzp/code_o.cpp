// code_o: the shell's life cycle, reading by tag and image dispatch. Every choice by tag
// goes through find_code_o_kind, so an unknown tag is reported in one place.
#include "qvzp/code_o.h"

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

const char kNoKind[] = "ADD MESSAGE.";

// The row of the tag, or null after the one unknown-kind report; with relocating set, a
// row without a relocator counts as unknown.
const code_o_kind *kind_or_raise(uint32_t tag, bool relocating)
{
    const code_o_kind *row = find_code_o_kind(tag);
    if (row == nullptr || (relocating && row->relocate == nullptr)) {
        QV_RAISE(QV_ERR_ERROR, "%s", kNoKind);
        return nullptr;
    }
    return row;
}

}  // namespace

const code_o_kind *find_code_o_kind(uint32_t tag)
{
    for (size_t i = 0; i < code_o_kind_count; i++)
        if (code_o_kinds[i].tag == tag)
            return &code_o_kinds[i];
    return nullptr;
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
    qv_free(code);
}

void rm_code_o(code_o *code, int32_t owner)
{
    if (code == nullptr)
        return;
    if (code->slots.rm != nullptr) {
        code->slots.rm(code, owner);
        return;
    }
    if (code->count < 2)
        qv_free(code);
    else
        code->count--;
}

int assert_struct_code_o(const code_o *code)
{
    if (code->slots.assertO != nullptr)
        code->slots.assertO(code);
    return 1;
}

code_o *read_code_o(FILE *file)
{
    int32_t tag;
    if (!qv_try_read_int32_t(file, &tag)) {
        QV_RAISE(QV_ERR_ERROR, "Truncated code: the kind tag is cut short");
        return nullptr;
    }
    const code_o_kind *row = kind_or_raise(static_cast<uint32_t>(tag), false);
    if (row == nullptr)
        return nullptr;
    code_o *code = row->make();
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

code_o *offset_pointers_code_o_with_plmr(const code_o *image, uint64_t delta, int direction, plmr *pool)
{
    const code_o_kind *row = kind_or_raise(image->kind, true);
    return row == nullptr ? nullptr : row->relocate(image, delta, direction, pool);
}

code_o *offset_pointers_code_o(const code_o *image, uint64_t delta, int direction)
{
    return offset_pointers_code_o_with_plmr(image, delta, direction, nullptr);
}
