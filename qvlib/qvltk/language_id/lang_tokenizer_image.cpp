// lang_tokenizer_image: memory images of a language tokenizer: the record, its lexer's image
// and its case-semantics table's image; copies, the direct writer and relocation.
#include "qvltk/language_id/lang_tokenizer_image.h"

#include <cstddef>
#include <cstring>

#include "qvltk/lang_tokenizer.h"
#include "qvltk/tlex.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/mem_image.h"
#include "qvstd/pup_exception.h"
#include "qvtkzo/case.h"
#include "qvtkzo/tokenizer_o.h"

// Measures, writes and relocates a 32-byte record that points to two optional parts, a lexer and a
// case table. One field table, kFields, drives the sizing, both writers and the relocator, so they
// agree on the order of the parts. The O functions put a tokenizer object's record in front of
// that image and leave the rest to the plain functions. What relocation made must be released with
// the same region it was made with.
static_assert(sizeof(lang_tokenizer) == 32);
static_assert(offsetof(lang_tokenizer, lexer) == 16 && offsetof(lang_tokenizer, case_table) == 24);

namespace {

case_semantic *relocate_case(const case_semantic *image, const image_extent *extent, plmr *region)
{
    return offset_pointers_case_semantic_with_plmr(image, extent, region);
}
constexpr image_nested_ops kLexerOps =
    nested_image_ops<tlex, mem_tlex, serialize_tlex, serialize_to_file_tlex, offset_pointers_tlex_with_plmr>;
constexpr image_nested_ops kCaseOps = nested_image_ops<case_semantic, mem_case_semantic, serialize_case_semantic,
                                                       serialize_to_file_case_semantic, relocate_case>;

// In image order.
const image_field<lang_tokenizer> kFields[] = {
    image_nested<lang_tokenizer>(offsetof(lang_tokenizer, lexer), kLexerOps),
    image_nested<lang_tokenizer>(offsetof(lang_tokenizer, case_table), kCaseOps),
};

// Copies the plain values only. The two pointers are left to the walk over kFields, since an
// address of this process means nothing inside an image.
void fill_record(lang_tokenizer *record, const lang_tokenizer *lt)
{
    record->count = lt->count;
    record->owner = lt->owner;
    record->language = lt->language;
}

bool parts_have_images(const lang_tokenizer *lt)
{
    // A null part is merely absent and passes; a part that is present but measures 0 has failed,
    // and the whole image is refused before a byte is written.
    return (lt->lexer == nullptr || mem_tlex(lt->lexer) != 0) &&
           (lt->case_table == nullptr || mem_case_semantic(lt->case_table) != 0);
}

void release_relocated_parts(lang_tokenizer *lt, plmr *region)
{
    // From a region, what relocation made goes with the region.
    if (region == nullptr) {
        // Each part is released under its own owner tag, so the caller needs no tag.
        if (lt->lexer != nullptr)
            rm_tlex(lt->lexer, lt->lexer->owner);
        if (lt->case_table != nullptr)
            rm_case_semantic(lt->case_table, lt->case_table->owner);
    }
    lt->lexer = nullptr;
    lt->case_table = nullptr;
}

}  // namespace

uint64_t mem_lang_tokenizer(const lang_tokenizer *lt)
{
    if (QV_FAILED(lt != nullptr) || !parts_have_images(lt))
        return 0;
    // For example, with a 50-byte lexer image the record takes bytes 0 to 31, the lexer 32 to 81,
    // and the table starts at 88.
    return mem_image_fields(lt, kFields);
}

uint64_t serialize_lang_tokenizer(void *block, const lang_tokenizer *lt)
{
    if (QV_FAILED(block != nullptr) || QV_FAILED(lt != nullptr) || !parts_have_images(lt))
        return 0;
    image_sink sink(block);
    const uint64_t bytes = emit_image_fields(sink, lt, kFields, {fill_record});
    return sink.ok() ? bytes : 0;
}

uint64_t serialize_to_file_lang_tokenizer(FILE *file, const lang_tokenizer *lt)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(lt != nullptr) || !parts_have_images(lt))
        return 0;
    return serialize_to_file_image_fields(file, lt, kFields, {fill_record});
}

lang_tokenizer *offset_pointers_lang_tokenizer_with_plmr(const lang_tokenizer *image, const image_extent *extent,
                                                         plmr *region)
{
    if (QV_FAILED(image != nullptr) || QV_FAILED(extent != nullptr))
        return nullptr;
    // The parts are relocated into a local record first, so a failure there leaves no allocated
    // record to undo, only the parts.
    lang_tokenizer head;
    if (!relocate_image_record(extent, image, &head, region, kFields)) {
        release_relocated_parts(&head, region);
        return nullptr;
    }
    auto *lt = static_cast<lang_tokenizer *>(image_copy_alloc(region, 1, sizeof(lang_tokenizer)));
    if (lt == nullptr) {
        release_relocated_parts(&head, region);
        return nullptr;
    }
    std::memcpy(static_cast<void *>(lt), &head, sizeof(lang_tokenizer));
    // Replaces the owner that fill_record stored from the source tokenizer.
    lt->owner = -1;
    return lt;
}

lang_tokenizer *offset_pointers_lang_tokenizer(const lang_tokenizer *image, const image_extent *extent)
{
    return offset_pointers_lang_tokenizer_with_plmr(image, extent, nullptr);
}

void rm_offset_lang_tokenizer(lang_tokenizer *lt, plmr *region)
{
    if (lt == nullptr)
        return;
    // The parts go first, because their pointers are read from the record freed below.
    release_relocated_parts(lt, region);
    if (region == nullptr)
        qv_free(lt);
}

// ---------------------------------------------------------------------------------------
// The tokenizer object's image slots.

static const lang_tokenizer *record_of(const tokenizer_o *tk)
{
    // The cast is unchecked: tk must be non-null and its object a lang_tokenizer or null.
    return static_cast<const lang_tokenizer *>(tk->object);
}

uint64_t memO_lang_tokenizer(tokenizer_o *tk)
{
    const uint64_t n = record_of(tk) != nullptr ? mem_lang_tokenizer(record_of(tk)) : 0;
    // Without the test, a failed measure would return the object record's 176 bytes and look like
    // a valid size.
    return n != 0 ? amem_size(TKZO_IMAGE_RECORD) + n : 0;
}

uint64_t serializeO_lang_tokenizer(tokenizer_o *tk, void *dest)
{
    if (record_of(tk) == nullptr)
        return 0;
    auto *bytes = static_cast<unsigned char *>(dest);
    // The stored address is where the next call writes the record: for dest 0x1000 it is 0x10b0,
    // 176 bytes on.
    put_tokenizer_o_image_record(bytes, tk, reinterpret_cast<uintptr_t>(bytes) + TKZO_IMAGE_RECORD);
    const uint64_t n = serialize_lang_tokenizer(bytes + TKZO_IMAGE_RECORD, record_of(tk));
    return n != 0 ? TKZO_IMAGE_RECORD + n : 0;
}

uint64_t serialize_to_fileO_lang_tokenizer(tokenizer_o *tk, FILE *file)
{
    // Measuring first keeps a tokenizer without an image from leaving a lone object record in the
    // stream.
    if (record_of(tk) == nullptr || mem_lang_tokenizer(record_of(tk)) == 0)
        return 0;
    // Pointers in a file image are file offsets, so the stream must be able to tell its position;
    // at 4096 the inner record is stored as lying at 4272.
    const long position = ftell(file);
    if (position < 0) {
        QV_RAISE(QV_ERR_ERROR, "%s", "Cannot write the image of a tokenizer to this stream.");
        return 0;
    }
    unsigned char record[TKZO_IMAGE_RECORD];
    put_tokenizer_o_image_record(record, tk, static_cast<uint64_t>(position) + TKZO_IMAGE_RECORD);
    if (!write_image_bytes(file, record, sizeof record))
        return 0;
    const uint64_t n = serialize_to_file_lang_tokenizer(file, record_of(tk));
    return n != 0 ? TKZO_IMAGE_RECORD + n : 0;
}

tokenizer_o *offset_pointersO_lang_tokenizer_with_plmr(const void *image, const image_extent *extent, plmr *)
{
    uint32_t kind = 0;
    const void *place = tokenizer_o_image_kind_place(image, extent, &kind);
    if (place == nullptr)
        return nullptr;
    // The kind must be checked before the cast below, which would read any other kind's record as
    // a language tokenizer.
    if (kind != TKZO_LANGUAGE) {
        image_corrupt(extent);
        return nullptr;
    }
    // The two-argument form allocates from the heap, which is why both releases of this record
    // pass a null region.
    lang_tokenizer *lt = offset_pointers_lang_tokenizer(static_cast<const lang_tokenizer *>(place), extent);
    if (lt == nullptr)
        return nullptr;
    tokenizer_o *tk = init_tokenizer_o_lang_tokenizer();
    if (tk == nullptr) {
        rm_offset_lang_tokenizer(lt, nullptr);
        return nullptr;
    }
    tk->count = read_int32_t_from_buffer(image);
    // This is the mark rm_client_shmemO_lang_tokenizer looks for; an object with any other owner
    // is left untouched there.
    tk->owner = -1;
    tk->object = lt;
    return tk;
}

void rm_client_shmemO_lang_tokenizer(tokenizer_o *tk)
{
    if (tk == nullptr || tk->owner != -1)
        return;
    rm_offset_lang_tokenizer(static_cast<lang_tokenizer *>(tk->object), nullptr);
    tk->object = nullptr;
    qv_free(tk);
}
