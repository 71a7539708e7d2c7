// The image steps both taggers share: parts of other modules through their kinds' image
// slots, the in-memory builder as a direct file writer, and the release of a relocated
// tokenizer.
#include "qvtag/tagger_image_common.h"

#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_image.h"
#include "qvltk/sentence_tkzo.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

namespace tagger_image {

uint64_t no_image()
{
    QV_RAISE(QV_ERR_ERROR, "The tagger has no memory image\n");
    return 0;
}

uint64_t write_file_form(FILE *file, uint64_t bytes, uint64_t (*serialize)(void *, const void *), const void *object)
{
    const long position = ftell(file);
    if (position < 0 || bytes == 0)
        return 0;
    bytes = amem_size(bytes);
    auto *first = static_cast<uint64_t *>(qv_alloc0(bytes));
    auto *second = static_cast<uint64_t *>(qv_alloc0(bytes));
    uint64_t written = 0;
    if (first != nullptr && second != nullptr) {
        const uint64_t used = amem_size(serialize(first, object));
        const uint64_t again = amem_size(serialize(second, object));
        if (used != 0 && used == again && used <= bytes &&
            pointers_to_file_form_image(first, second, used / 8, static_cast<uint64_t>(position)) &&
            fwrite(first, 1, used, file) == used)
            written = used;
    }
    qv_free(first);
    qv_free(second);
    return written;
}

uint64_t mem_tokenizer(const tokenizer_o *tk)
{
    if (tk->slots.mem == nullptr || tk->slots.serialize == nullptr)
        return 0;
    return mem_tokenizer_o(const_cast<tokenizer_o *>(tk));   // sizing reads only
}
uint64_t serialize_tokenizer(void *block, const tokenizer_o *tk)
{
    return serialize_tokenizer_o(block, const_cast<tokenizer_o *>(tk));
}
tokenizer_o *relocate_tokenizer(const tokenizer_o *image, const image_extent *extent, plmr *pool)
{
    return offset_pointers_tokenizer_o_with_plmr(image, extent, pool);
}
uint64_t mem_alph(const alph_o *a)
{
    return alph_o_nested_image_ops.mem(a);
}
uint64_t serialize_alph(void *block, const alph_o *a)
{
    return alph_o_nested_image_ops.serialize(block, a);
}
alph_o *relocate_alph(const alph_o *image, const image_extent *extent, plmr *pool)
{
    return static_cast<alph_o *>(alph_o_nested_image_ops.relocate(image, extent, pool));
}
uint64_t mem_automaton(const fso *f)
{
    return fso_nested_image_ops.mem(f);
}
uint64_t serialize_automaton(void *block, const fso *f)
{
    return fso_nested_image_ops.serialize(block, f);
}
fso *relocate_fso(const fso *image, const image_extent *extent, plmr *pool)
{
    return static_cast<fso *>(fso_nested_image_ops.relocate(image, extent, pool));
}

void release_relocated_tokenizer(tokenizer_o **tk)
{
    // Each kind's release of a relocated record leaves what lies in a pool alone.
    if (*tk != nullptr && (*tk)->slots.rm_client_shmem != nullptr)
        (*tk)->slots.rm_client_shmem(*tk);
    *tk = nullptr;
}

void release_relocated_sentence_tokenizer(sentence_tkzo **st)
{
    rm_client_shmem_sentence_tkzo(*st);
    *st = nullptr;
}

}   // namespace tagger_image
