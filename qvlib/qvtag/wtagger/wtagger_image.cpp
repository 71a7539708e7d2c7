// wtagger_image: the word tagger's memory images over the image-field lists.
#include "qvtag/wtagger/wtagger_image.h"

#include <cstddef>
#include <cstring>

#include "qvfs/core/fso.h"
#include "qvfs/core/fso_image.h"
#include "qvmemd/mem.h"
#include "qvmrph/mdic/mdic_serialized.h"
#include "qvmrph/wdic/wdic.h"
#include "qvmrph/wdic/wdic_image.h"
#include "qvstd/mem_image.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtag/botup_gram_word/botup_gram_word.h"
#include "qvtag/tagger_image_common.h"
#include "qvtag/wtagger/wtagger.h"

namespace {

// Every part reaches files through its in-memory builder: the dictionary's alphabet has no
// direct file writer.
constexpr const image_nested_ops &kDictionaryOps =
    tagger_image::part_ops<wdic, mem_wdic, serialize_wdic, offset_pointers_wdic_with_plmr>;
// Bundles the grammar's size, copy and relocation functions, so that the walk over kFields handles
// it just like the dictionary.
constexpr const image_nested_ops &kGrammarOps =
    tagger_image::part_ops<botup_gram_word, mem_botup_gram_word, serialize_botup_gram_word,
                           offset_pointers_botup_gram_word_with_plmr>;

// In image order; the copier and the relocator both walk this list.
const image_field<wtagger> kFields[] = {
    image_nested<wtagger>(offsetof(wtagger, dictionary), kDictionaryOps),
    image_nested<wtagger>(offsetof(wtagger, model), tagger_image::automaton_ops),
    image_nested<wtagger>(offsetof(wtagger, grammar), kGrammarOps),
};

// Sets only the plain numbers; the three pointers belong to the entries of kFields. The owner is
// stored as it stands, and relocation replaces it later.
void fill_record(wtagger *record, const wtagger *t)
{
    record->count = t->count;
    record->owner = t->owner;
}

// Serves both a finished header and one whose relocation failed halfway, hence the null tests. The
// pointers are cleared so that the record no longer names parts that have ended.
void release_relocated_parts(wtagger *t, plmr *pool)
{
    if (t->dictionary != nullptr)
        rm_offset_wdic(t->dictionary, pool);
    release_relocated_fso(t->model, pool);
    if (t->grammar != nullptr)
        rm_offset_botup_gram_word(t->grammar, pool);
    t->dictionary = nullptr;
    t->model = nullptr;
    t->grammar = nullptr;
}

}  // namespace

uint64_t mem_wtagger(const wtagger *t)
{
    // A part that cannot be imaged is found before anything is measured, so the caller gets 0 and
    // not a size that leaves the part out.
    if (QV_FAILED(t != nullptr) || !tagger_image::parts_have_images(t, kFields))
        return 0;
    return mem_image_fields(t, kFields);
}

uint64_t serialize_wtagger(void *block, const wtagger *t)
{
    if (QV_FAILED(block != nullptr) || QV_FAILED(t != nullptr) || !tagger_image::parts_have_images(t, kFields))
        return 0;
    image_sink sink(block);
    // The byte count alone does not prove success: it is passed on only if the sink met no error
    // on the way.
    const uint64_t bytes = emit_image_fields(sink, t, kFields, {fill_record});
    return sink.ok() ? bytes : 0;
}

uint64_t serialize_to_file_wtagger(FILE *file, const wtagger *t)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(t != nullptr) || !tagger_image::parts_have_images(t, kFields))
        return 0;
    // Uses the same field list and fill_record as the block copier, so a new field has to be added
    // in one place only.
    return serialize_to_file_image_fields(file, t, kFields, {fill_record});
}

wtagger *offset_pointers_wtagger_with_plmr(const void *image, const image_extent *extent, plmr *pool)
{
    if (QV_FAILED(image != nullptr) || QV_FAILED(extent != nullptr))
        return nullptr;
    // Relocation works on a local record; memory for the real header is asked for only once all
    // parts are in place. If that request fails, the relocated parts still have to be released.
    wtagger head;
    if (!relocate_image_record(extent, static_cast<const wtagger *>(image), &head, pool, kFields)) {
        release_relocated_parts(&head, pool);
        return nullptr;
    }
    auto *t = static_cast<wtagger *>(image_copy_alloc(pool, 1, sizeof(wtagger)));
    if (t == nullptr) {
        release_relocated_parts(&head, pool);
        return nullptr;
    }
    std::memcpy(static_cast<void *>(t), &head, sizeof(wtagger));
    // Overwrites the owner copied from the image. Code that takes or drops a use only for owner 0,
    // such as rmO_wtagger, therefore leaves this header alone.
    t->owner = -1;
    return t;
}

wtagger *offset_pointers_wtagger(const void *image, const image_extent *extent)
{
    return offset_pointers_wtagger_with_plmr(image, extent, nullptr);
}

void rm_offset_wtagger(wtagger *t, plmr *pool)
{
    if (t == nullptr)
        return;
    release_relocated_parts(t, pool);
    // A header taken from a pool is the pool's memory and must not go to qv_free, so pass the same
    // pool that the header was made with.
    if (pool == nullptr)
        qv_free(t);
}
