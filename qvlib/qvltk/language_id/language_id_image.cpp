// language_id_image: memory images of a word-list identifier: the 72-byte record, its three
// arrays and the images of its automaton and tokenizer; copies, the direct writer and
// headers rebuilt over an image copied elsewhere or mapped.
#include <cstddef>
#include <cstring>

#include "qvfs/core/fso.h"
#include "qvfs/core/fso_image.h"
#include "qvltk/language_id/language_id.h"
#include "qvmemd/mem.h"
#include "qvstd/mem_image.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

namespace {

uint64_t mem_tokenizer(const tokenizer_o *tk)
{
    return mem_tokenizer_o(const_cast<tokenizer_o *>(tk));
}
uint64_t serialize_tokenizer(void *block, const tokenizer_o *tk)
{
    return serialize_tokenizer_o(block, const_cast<tokenizer_o *>(tk));
}
uint64_t serialize_to_file_tokenizer(FILE *file, const tokenizer_o *tk)
{
    return serialize_to_file_tokenizer_o(file, const_cast<tokenizer_o *>(tk));
}
tokenizer_o *relocate_tokenizer(const tokenizer_o *image, const image_extent *extent, plmr *region)
{
    return offset_pointers_tokenizer_o_with_plmr(image, extent, region);
}
constexpr image_nested_ops kTokenizerOps = nested_image_ops<tokenizer_o, mem_tokenizer, serialize_tokenizer,
                                                            serialize_to_file_tokenizer, relocate_tokenizer>;

uint64_t numbers_bytes(const language_id *lid)
{
    return 4ull * lid->nb_languages;
}
uint64_t starts_bytes(const language_id *lid)
{
    return 4ull * lid->nb_sets;
}
uint64_t lists_bytes(const language_id *lid)
{
    return 4ull * lid->set_list_length;
}

// In image order.
const image_field<language_id> kFields[] = {
    image_array<language_id>(offsetof(language_id, language_numbers), numbers_bytes),
    image_nested<language_id>(offsetof(language_id, word_fso), fso_nested_image_ops),
    image_array<language_id>(offsetof(language_id, set_start), starts_bytes),
    image_array<language_id>(offsetof(language_id, set_lists), lists_bytes),
    image_nested<language_id>(offsetof(language_id, short_text_tokenizer), kTokenizerOps),
};

void fill_record(language_id *record, const language_id *lid)
{
    record->count = lid->count;
    record->owner = lid->owner;
    record->nb_languages = lid->nb_languages;
    record->longest_set = lid->longest_set;
    record->nb_sets = lid->nb_sets;
    record->set_list_length = lid->set_list_length;
}

// A part laid as zero bytes would leave a place naming the next part.
bool parts_have_images(const language_id *lid)
{
    if (lid->word_fso != nullptr && mem_fsobject(lid->word_fso) == 0)
        return false;
    tokenizer_o *tk = lid->short_text_tokenizer;
    if (tk == nullptr)
        return true;
    // A kind without image slots would be called through a null slot.
    if (tk->slots.mem == nullptr || tk->slots.serialize == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "The short-text tokenizer (kind %u) has no memory image\n", tk->kind);
        return false;
    }
    return mem_tokenizer_o(tk) != 0;
}

void release_relocated_fso(fso *f, plmr *region)
{
    if (f == nullptr)
        return;
    if (region == nullptr) {
        rm_fsobject(f);
        return;
    }
    // From a region the automaton keeps only its alphabet shells on the heap.
    rm_alph_o(f->alph0, f->owner);
    rm_alph_o(f->alph1, f->owner);
    f->alph0 = f->alph1 = nullptr;
}

void release_relocated_parts(language_id *lid, plmr *region)
{
    release_relocated_fso(lid->word_fso, region);
    if (lid->short_text_tokenizer != nullptr && lid->short_text_tokenizer->slots.rm_client_shmem != nullptr)
        lid->short_text_tokenizer->slots.rm_client_shmem(lid->short_text_tokenizer);
    lid->word_fso = nullptr;
    lid->short_text_tokenizer = nullptr;
}

// The relocated header is trusted by the lookups: its sets must hold what they promise.
bool sets_sound(const language_id *lid)
{
    if (lid->nb_sets == 0 || lid->set_start == nullptr || lid->set_start[0] != 0)
        return false;
    if (lid->set_list_length != 0 && lid->set_lists == nullptr)
        return false;   // counted lists that the image does not hold
    if (lid->set_list_length != 0 && lid->set_lists[lid->set_list_length - 1] != LANGUAGE_ID_SET_END)
        return false;
    uint32_t longest = 0;
    for (uint32_t k = 1; k < lid->nb_sets; k++) {
        const uint32_t start = lid->set_start[k];
        if (start >= lid->set_list_length || lid->set_lists[start] == LANGUAGE_ID_SET_END)
            return false;
        uint32_t n = 0;
        while (lid->set_lists[start + n] != LANGUAGE_ID_SET_END)
            n++;
        longest = n > longest ? n : longest;
    }
    return longest == lid->longest_set;
}

}  // namespace

uint64_t mem_language_id(const language_id *lid)
{
    if (QV_FAILED(lid != nullptr) || !parts_have_images(lid))
        return 0;
    return mem_image_fields(lid, kFields);
}

uint64_t serialize_language_id(void *block, const language_id *lid)
{
    if (QV_FAILED(block != nullptr) || QV_FAILED(lid != nullptr) || !parts_have_images(lid))
        return 0;
    image_sink sink(block);
    const uint64_t bytes = emit_image_fields(sink, lid, kFields, {fill_record});
    return sink.ok() ? bytes : 0;
}

uint64_t serialize_to_file_language_id(FILE *file, const language_id *lid)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(lid != nullptr) || !parts_have_images(lid))
        return 0;
    return serialize_to_file_image_fields(file, lid, kFields, {fill_record});
}

int create_mmapfile_direct_language_id(const language_id *lid, const char *path)
{
    if (QV_FAILED(lid != nullptr) || QV_FAILED(path != nullptr))
        return 0;
    FILE *file = fopen(path, "w+b");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file for writing\n", path);
        return 0;
    }
    bool ok = serialize_to_file_language_id(file, lid) != 0;
    if (fclose(file) != 0)
        ok = false;
    if (!ok)
        remove(path);   // a partial image must never be mapped later
    return ok ? 1 : 0;
}

language_id *offset_pointers_language_id_with_plmr(const language_id *image, const image_extent *extent, plmr *region)
{
    if (QV_FAILED(image != nullptr) || QV_FAILED(extent != nullptr))
        return nullptr;
    language_id head;
    if (!relocate_image_record(extent, image, &head, region, kFields)) {
        release_relocated_parts(&head, region);
        return nullptr;
    }
    if (!sets_sound(&head) || (head.nb_languages != 0 && head.language_numbers == nullptr)) {
        image_corrupt(extent);
        release_relocated_parts(&head, region);
        return nullptr;
    }
    auto *lid = static_cast<language_id *>(image_copy_alloc(region, 1, sizeof(language_id)));
    if (lid == nullptr) {
        release_relocated_parts(&head, region);
        return nullptr;
    }
    std::memcpy(static_cast<void *>(lid), &head, sizeof(language_id));
    lid->owner = -1;
    return lid;
}

language_id *offset_pointers_language_id(const language_id *image, const image_extent *extent)
{
    return offset_pointers_language_id_with_plmr(image, extent, nullptr);
}

void rm_offset_language_id(language_id *lid, plmr *region)
{
    if (lid == nullptr)
        return;
    release_relocated_parts(lid, region);
    if (region == nullptr)
        qv_free(lid);
}
