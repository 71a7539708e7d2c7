// botup_gram_word_io: the grammar's stream form and memory image. The writer and reader sit
// side by side in field order; the image lists its five parts once for the sizer, the
// copier and the relocator.
#include <cstddef>
#include <cstring>

#include "qvfs/algo/fso_set.h"
#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/core/fso_image.h"
#include "qvmemd/mem.h"
#include "qvmrph/mdic/mdic_serialized.h"
#include "qvmrph/wdic/wdic.h"
#include "qvmrph/wdic/wdic_image.h"
#include "qvstd/binio.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtag/botup_gram_word/botup_gram_word.h"
#include "qvtag/tagger_image_common.h"
#include "zade/alph_o.h"

namespace {

const char kTruncated[] = "Truncated bottom-up word grammar stream\n";

// ------------------------------------------------------------------ stream form
// Layout (little-endian int32):
//   3930843  type (read and ignored)
//   2        version
//   state
//   8533 alphabet (write_alph_o)   | 100000000
//   id_letter
//   543 main (its write slot)      | 100000000
//   2389343 top (write_fso_set)    | 100000000
//   2389343 sub (write_fso_set)    | 100000000
//   779342 wdic (write_wdic)       | 100000000

bool write_marker(FILE *file, const void *part, int32_t tag)
{
    return qv_write_int32_t(file, part != nullptr ? tag : BOTUP_GRAM_WORD_ABSENT) != 0;
}

bool read_word(FILE *file, int32_t *value)
{
    if (qv_try_read_int32_t(file, value))
        return true;
    QV_RAISE(QV_ERR_ERROR, kTruncated);
    return false;
}

// The marker of a part: 1 when the part follows, 0 when absent, -1 after an error. Only the
// two values the writer puts are taken: any other would have the parts after it read from
// the wrong place.
int read_marker(FILE *file, int32_t tag)
{
    int32_t marker;
    if (!read_word(file, &marker))
        return -1;
    if (marker == tag)
        return 1;
    if (marker == BOTUP_GRAM_WORD_ABSENT)
        return 0;
    QV_RAISE(QV_ERR_ERROR, "Corrupt bottom-up word grammar stream (marker %d)\n", marker);
    return -1;
}

bool read_set(FILE *file, fso_set **place)
{
    const int present = read_marker(file, BOTUP_GRAM_WORD_SET_TAG);
    if (present <= 0)
        return present == 0;
    if ((*place = read_fso_set(file)) == nullptr)
        return false;
    (*place)->count++;
    return true;
}

bool read_version_2(FILE *file, botup_gram_word *g)
{
    if (!read_word(file, &g->state))
        return false;
    int present = read_marker(file, BOTUP_GRAM_WORD_ALPH_TAG);
    if (present < 0)
        return false;
    if (present == 1) {
        // Borrowed from the stream's cookies when another part wrote it first: one use is ours.
        if ((g->alph = read_alph_o(file)) == nullptr)
            return false;
        add_count_alph_o(g->alph);
    }
    if (!read_word(file, &g->id_letter))
        return false;
    if ((present = read_marker(file, BOTUP_GRAM_WORD_MAIN_TAG)) < 0)
        return false;
    if (present == 1) {
        if ((g->main = read_fsobject(file)) == nullptr)
            return false;
        g->main->count++;
    }
    if (!read_set(file, &g->top) || !read_set(file, &g->sub))
        return false;
    if ((present = read_marker(file, BOTUP_GRAM_WORD_WDIC_TAG)) < 0)
        return false;
    if (present == 1) {
        if ((g->wdic = read_wdic(file)) == nullptr)
            return false;
        g->wdic->count++;
    }
    return true;
}

}  // namespace

int write_botup_gram_word(FILE *file, const botup_gram_word *g)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(g != nullptr))
        return 0;
    if (!qv_write_int32_t(file, BOTUP_GRAM_WORD_TYPE) || !qv_write_int32_t(file, BOTUP_GRAM_WORD_VERSION) ||
        !qv_write_int32_t(file, g->state))
        return 0;
    if (!write_marker(file, g->alph, BOTUP_GRAM_WORD_ALPH_TAG) || (g->alph != nullptr && !write_alph_o(file, g->alph)))
        return 0;
    if (!qv_write_int32_t(file, g->id_letter))
        return 0;
    if (!write_marker(file, g->main, BOTUP_GRAM_WORD_MAIN_TAG) || (g->main != nullptr && !write_fso_stream(file, g->main)))
        return 0;
    if (!write_marker(file, g->top, BOTUP_GRAM_WORD_SET_TAG) || (g->top != nullptr && !write_fso_set(file, g->top)))
        return 0;
    if (!write_marker(file, g->sub, BOTUP_GRAM_WORD_SET_TAG) || (g->sub != nullptr && !write_fso_set(file, g->sub)))
        return 0;
    if (!write_marker(file, g->wdic, BOTUP_GRAM_WORD_WDIC_TAG) || (g->wdic != nullptr && !write_wdic(file, g->wdic)))
        return 0;
    return 1;
}

botup_gram_word *read_botup_gram_word(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    int32_t type, version;
    if (!read_word(file, &type))
        return nullptr;
    botup_gram_word *g = init_botup_gram_word();
    if (g == nullptr)
        return nullptr;
    if (!read_word(file, &version)) {
        rm_botup_gram_word(g, 0);
        return nullptr;
    }
    if (version == 1) {
        QV_RAISE(QV_ERR_ERROR, "Cannot load an old version 1 BOTUP_GRAM_WORD -- it is too different\n");
        return g;
    }
    if (version != BOTUP_GRAM_WORD_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version (%u)\n", static_cast<uint32_t>(version));
        return g;
    }
    if (!read_version_2(file, g)) {
        rm_botup_gram_word(g, 0);
        return nullptr;
    }
    return g;
}

// ------------------------------------------------------------------ memory image

namespace {

constexpr image_nested_ops kSetOps = nested_image_ops<fso_set, mem_fso_set, serialize_fso_set,
                                                      serialize_to_file_fso_set, offset_pointers_fso_set_with_plmr>;
constexpr image_nested_ops kWdicOps =
    nested_image_ops<wdic, mem_wdic, serialize_wdic, serialize_to_file_wdic, offset_pointers_wdic_with_plmr>;

// In image order.
const image_field<botup_gram_word> kFields[] = {
    image_nested<botup_gram_word>(offsetof(botup_gram_word, alph), alph_o_nested_image_ops),
    image_nested<botup_gram_word>(offsetof(botup_gram_word, main), fso_nested_image_ops),
    image_nested<botup_gram_word>(offsetof(botup_gram_word, top), kSetOps),
    image_nested<botup_gram_word>(offsetof(botup_gram_word, sub), kSetOps),
    image_nested<botup_gram_word>(offsetof(botup_gram_word, wdic), kWdicOps),
};

void fill_record(botup_gram_word *record, const botup_gram_word *g)
{
    record->count = g->count;
    record->owner = g->owner;
    record->state = g->state;
    record->id_letter = g->id_letter;
}

// Every present part has an image of its own (its error raised otherwise): a part laid as
// no bytes would leave a place naming the next part.
bool parts_have_images(const botup_gram_word *g)
{
    for (const image_field<botup_gram_word> &field : kFields)
        if (const void *part = image_field_value(g, field); part != nullptr && field.ops->mem(part) == 0)
            return false;
    return true;
}

// What relocation made for a header; the image's bytes and the pool stay.
void release_relocated_parts(botup_gram_word *g, plmr *pool)
{
    if (g->alph != nullptr && pool == nullptr)
        rm_alph_o(g->alph, g->alph->owner);
    release_relocated_fso(g->main, pool);
    for (fso_set *set : {g->top, g->sub}) {
        if (set == nullptr)
            continue;
        if (pool == nullptr)
            rm_fso_set(set, set->owner);
        else
            release_relocated_fso(set->combined, pool);
    }
    rm_offset_wdic(g->wdic, pool);
    g->alph = nullptr;
    g->main = nullptr;
    g->top = g->sub = nullptr;
    g->wdic = nullptr;
}

}  // namespace

uint64_t mem_botup_gram_word(const botup_gram_word *g)
{
    if (QV_FAILED(g != nullptr) || !parts_have_images(g))
        return 0;
    return mem_image_fields(g, kFields);
}

uint64_t serialize_botup_gram_word(void *block, const botup_gram_word *g)
{
    if (QV_FAILED(block != nullptr) || QV_FAILED(g != nullptr) || !parts_have_images(g))
        return 0;
    image_sink sink(block);
    const uint64_t bytes = emit_image_fields(sink, g, kFields, {fill_record});
    return sink.ok() ? bytes : 0;
}

uint64_t serialize_to_file_botup_gram_word(FILE *file, const botup_gram_word *g)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(g != nullptr))
        return 0;
    // Alphabets have no direct file writer: the image is built in memory, as the taggers' are.
    return tagger_image::file_form<botup_gram_word, mem_botup_gram_word, serialize_botup_gram_word>(file, g);
}

botup_gram_word *offset_pointers_botup_gram_word_with_plmr(const void *image, const image_extent *extent, plmr *pool)
{
    if (QV_FAILED(image != nullptr) || QV_FAILED(extent != nullptr))
        return nullptr;
    botup_gram_word head;
    if (!relocate_image_record(extent, static_cast<const botup_gram_word *>(image), &head, pool, kFields)) {
        release_relocated_parts(&head, pool);
        return nullptr;
    }
    auto *g = static_cast<botup_gram_word *>(image_copy_alloc(pool, 1, sizeof(botup_gram_word)));
    if (g == nullptr) {
        release_relocated_parts(&head, pool);
        return nullptr;
    }
    std::memcpy(static_cast<void *>(g), &head, sizeof head);
    g->owner = -1;
    return g;
}

botup_gram_word *offset_pointers_botup_gram_word(const void *image, const image_extent *extent)
{
    return offset_pointers_botup_gram_word_with_plmr(image, extent, nullptr);
}

void rm_offset_botup_gram_word(botup_gram_word *g, plmr *pool)
{
    if (g == nullptr)
        return;
    release_relocated_parts(g, pool);
    if (pool == nullptr)
        qv_free(g);
}
