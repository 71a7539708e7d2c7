// seg_mdic_image: memory images of the segmenting dictionaries: sizes, copies, the direct
// writer to a stream and headers rebuilt over an image copied elsewhere or mapped.
#include "qvmrph/mdic_o/seg_mdic_image.h"

#include <cstddef>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/core/fso_image.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvmemd/mem.h"
#include "qvmrph/mdic/mdic_serialized.h"
#include "qvmrph/mdic_o/mdic_o_image_parts.h"
#include "qvmrph/mdic_o/seg_mdic.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/mem_image.h"
#include "qvstd/pup_exception.h"

namespace {

// The automaton as laid in an image: itself, or its directly indexed form made for the
// occasion (freed by the caller through release_laid) when it is list-built.
fso *laid_form(const fso *f)
{
    // The cast drops const because the conversion and the image calls take a plain pointer. A null
    // return means that the conversion gave nothing. f itself must not be null, since its type is
    // read here.
    auto *live = const_cast<fso *>(f);
    return f->type == FSO_AT_L13 ? at_l13_fso_to_at_dir_13_fso(live) : live;
}
void release_laid(const fso *f, fso *laid)
{
    // Comparing the pointers tells a temporary form from the dictionary's own automaton; an
    // unconditional free would destroy the live one.
    if (laid != f)
        rm_fsobject(laid);
}

// op's bytes over f's laid form; 0 when f has none.
template <class Op>
uint64_t on_laid(const fso *f, Op op)
{
    // The laid form lives just as long as op runs, so op must return a plain count and keep no
    // pointer into it. A list-built automaton is converted again at each call, once for sizing and
    // once more for writing.
    fso *laid = laid_form(f);
    if (laid == nullptr)
        return 0;
    const uint64_t bytes = op(laid);
    release_laid(f, laid);
    return bytes;
}

// Sizing has to go through the same laid form as the two writers below, or the room computed would
// not match the bytes written.
uint64_t mem_fso_laid(const fso *f)
{
    return on_laid(f, [](fso *laid) { return mem_fsobject(laid); });
}
uint64_t serialize_fso_laid(void *buffer, const fso *f)
{
    return on_laid(f, [buffer](fso *laid) { return serialize_fsobject(laid, buffer); });
}
uint64_t serialize_to_file_fso_laid(FILE *file, const fso *f)
{
    return on_laid(f, [file](fso *laid) { return serialize_to_file_fsobject(file, laid); });
}
// Nothing is converted back: an automaton that was list-built comes out of the image in its
// directly indexed form.
fso *relocate_fso_laid(const fso *image, const image_extent *extent, plmr *region)
{
    return offset_pointers_fsobject_with_plmr(image, extent, region);
}

d_string *relocate_text(const d_string *image, const image_extent *extent, plmr *region)
{
    return offset_pointers_d_string_with_plmr(image, extent, region);
}

// A damaged image may lack its counts: its lists are then refused after relocation.
uint64_t affix_strings_bytes(const seg_mdic *d, uint64_t i)
{
    // The count is widened before the product: 0x40000000 offsets give 4294967296 bytes, where a
    // 32-bit product would wrap to 0. A count of 3 gives 12 bytes.
    return d->affix_counts != nullptr ? 4 * uint64_t{d->affix_counts[i]} : 0;
}
uint64_t entry_lists_bytes(const seg_mdic *d, uint64_t i)
{
    return d->entry_counts != nullptr ? 4 * uint64_t{d->entry_counts[i]} : 0;
}
uint64_t nb_affix_entries(const seg_mdic *d)
{
    return d->nb_affix_entries;
}
uint64_t nb_entries(const seg_mdic *d)
{
    return d->nb_entries;
}
uint64_t affix_counts_bytes(const seg_mdic *d)
{
    return 4 * uint64_t{d->nb_affix_entries};
}
uint64_t entry_counts_bytes(const seg_mdic *d)
{
    return 4 * uint64_t{d->nb_entries};
}

}  // namespace

const image_nested_ops mdic_o_fso_image_ops =
    nested_image_ops<fso, mem_fso_laid, serialize_fso_laid, serialize_to_file_fso_laid, relocate_fso_laid>;
const image_nested_ops mdic_o_text_image_ops =
    nested_image_ops<d_string, mem_d_string, serialize_d_string, serialize_to_file_d_string, relocate_text>;

namespace {

#define SEG_FIELD(name) offsetof(seg_mdic, name)
const image_field<seg_mdic> kAffixFso = image_nested<seg_mdic>(SEG_FIELD(affix_fso), mdic_o_fso_image_ops);
// An array of lists needs two callbacks, one for the number of lists and one for the bytes of list
// i. Both read the record, so the counts must be in place before the lists are handled.
const image_field<seg_mdic> kAffixStrings =
    image_array_array<seg_mdic>(SEG_FIELD(affix_strings), nb_affix_entries, affix_strings_bytes);
const image_field<seg_mdic> kAffixCounts = image_array<seg_mdic>(SEG_FIELD(affix_counts), affix_counts_bytes);
const image_field<seg_mdic> kStemFso = image_nested<seg_mdic>(SEG_FIELD(stem_fso), mdic_o_fso_image_ops);
const image_field<seg_mdic> kEntryStems =
    image_array_array<seg_mdic>(SEG_FIELD(entry_stems), nb_entries, entry_lists_bytes);
// Tags are sized by the same counts as the stems: entry_counts[i] is the length of both lists of
// entry i, which keeps stem k paired with tag k.
const image_field<seg_mdic> kEntryTags =
    image_array_array<seg_mdic>(SEG_FIELD(entry_tags), nb_entries, entry_lists_bytes);
const image_field<seg_mdic> kEntryCounts = image_array<seg_mdic>(SEG_FIELD(entry_counts), entry_counts_bytes);
const image_field<seg_mdic> kSequenceFso = image_nested<seg_mdic>(SEG_FIELD(sequence_fso), mdic_o_fso_image_ops);
const image_field<seg_mdic> kText = image_nested<seg_mdic>(SEG_FIELD(text), mdic_o_text_image_ops);
#undef SEG_FIELD

// The image's order.
const image_field<seg_mdic> kLayout[] = {kAffixFso,   kAffixStrings, kAffixCounts, kStemFso,  kEntryStems,
                                         kEntryTags,  kEntryCounts,  kSequenceFso, kText};
// The same fields for relocation, each count array before the lists it sizes: a list's
// bytes are read from the relocated counts.
const image_field<seg_mdic> kRelocation[] = {kAffixFso,   kAffixCounts, kAffixStrings, kStemFso, kEntryCounts,
                                             kEntryStems, kEntryTags,   kSequenceFso,  kText};

// Fills the scalar members of the image's record, while the pointer members go through the field
// tables. A scalar added to seg_mdic has to be added here too, or it will not reach the image.
void fill_record(seg_mdic *record, const seg_mdic *d)
{
    record->type = d->type;
    record->use_count = d->use_count;
    record->nb_affix_entries = d->nb_affix_entries;
    record->nb_entries = d->nb_entries;
    record->text_len = d->text_len;
}

// Every automaton has an image (its error raised otherwise), before anything is laid.
bool imageable(const seg_mdic *d)
{
    // A null automaton counts as absent and is passed over. A size of 0 for one that is present
    // means that its conversion or sizing failed, and the callers then return 0 before writing
    // anything.
    for (const fso *f : {d->affix_fso, d->stem_fso, d->sequence_fso})
        if (f != nullptr && mem_fso_laid(f) == 0)
            return false;
    return true;
}

// Undoes what relocation made for a header, be it the stack copy of a refused image or a finished
// record. With a pool, the tables and the text are left to the pool; without one they are heap
// blocks and are freed here.
void release_relocated_parts(seg_mdic *d, plmr *pool)
{
    release_relocated_fso(d->affix_fso, pool);
    release_relocated_fso(d->stem_fso, pool);
    release_relocated_fso(d->sequence_fso, pool);
    if (pool == nullptr) {
        // One free per table and none per list. The two count arrays are neither freed nor
        // cleared.
        qv_free(d->affix_strings);
        qv_free(d->entry_stems);
        qv_free(d->entry_tags);
        qv_free(d->text);
    }
    d->affix_fso = d->stem_fso = d->sequence_fso = nullptr;
    d->affix_strings = d->entry_stems = d->entry_tags = nullptr;
    d->text = nullptr;
}

}  // namespace

// Precondition: counts is not null when nb is above 0, because it is indexed without a test. The
// relocation below checks that before it calls.
int offsets_fit_mdic_o(const int32_t *const *lists, const uint32_t *counts, uint32_t nb, const d_string *text,
                       uint32_t text_len)
{
    // The closing NUL is what makes a plain bound on offsets enough. In a pool of 6 bytes holding
    // "ab" and "cd" with their NULs, an offset from 0 to 5 starts a string that ends inside the
    // pool, and 6 is refused. With text_len 0 no offset passes, so the lists must all be empty.
    if (text_len > 0 && (text == nullptr || text->buff == nullptr || text->capacity < text_len ||
                         text->buff[text_len - 1] != '\0'))
        return 0;
    for (uint32_t i = 0; i < nb; i++) {
        // An empty list may have a null pointer, so it is skipped before the pointer is looked at.
        if (counts[i] == 0)
            continue;
        if (lists == nullptr || lists[i] == nullptr)
            return 0;
        for (uint32_t k = 0; k < counts[i]; k++)
            if (lists[i][k] < 0 || static_cast<uint32_t>(lists[i][k]) >= text_len)
                return 0;
    }
    return 1;
}

void *place_relocated_mdic_o(const void *head, size_t size, bool placed, bool sound, const image_extent *extent,
                             plmr *pool)
{
    // A header that was placed but failed its checks is reported as corrupt; when relocation
    // itself failed, no report is added here.
    if (!sound) {
        if (placed)
            image_corrupt(extent);
        return nullptr;
    }
    // The copy is shallow: on success the parts belong to the returned record, and the caller must
    // not release them through head as well.
    void *d = image_copy_alloc(pool, 1, size);
    if (d != nullptr)
        std::memcpy(d, head, size);
    return d;
}

int types_fit_mdic_o(fso *f, uint32_t nb)
{
    if (f == nullptr)
        return 1;
    // The visit calls through these slots, so an automaton whose representation leaves one empty
    // is refused.
    if (f->slots.stateType == nullptr || f->slots.getTransX == nullptr || f->slots.freeTransX == nullptr ||
        f->slots.firstTransX == nullptr || f->slots.nextTransX == nullptr || f->slots.arrStateX == nullptr)
        return 0;
    // State numbers need not be dense (directly indexed automata number states by their
    // base): the states are those reached from state 0.
    fso_trans_iterator t(f);
    if (!t.ok())
        return 0;
    // State 0 is marked as seen at once and a target is queued on its first insertion alone, so a
    // state is visited once and cycles come to an end. The explicit list keeps long chains off the
    // call stack.
    std::unordered_set<uint32_t> seen{0};
    std::vector<uint32_t> todo{0};
    while (!todo.empty()) {
        const uint32_t state = todo.back();
        todo.pop_back();
        const int32_t type = f->slots.stateType(f, state);
        // Both ends are allowed: with nb 3, types 0 to 3 pass and 4 is refused.
        if (type < 0 || static_cast<uint32_t>(type) > nb)
            return 0;
        // One iterator serves all the states. That works because targets are queued here and
        // visited after the loop has ended.
        for (void *x = t.first(state); x != nullptr; x = t.next()) {
            const uint32_t target = f->slots.arrStateX(f, x);
            if (seen.insert(target).second)
                todo.push_back(target);
        }
    }
    return 1;
}

uint64_t mem_seg_mdic(const seg_mdic *d)
{
    if (QV_FAILED(d != nullptr) || !imageable(d))
        return 0;
    return mem_image_fields(d, kLayout);
}

uint64_t serialize_seg_mdic(void *place, const seg_mdic *d)
{
    // The caller provides room for the bytes mem_seg_mdic gives for the same dictionary; no size
    // is passed here to check against.
    if (QV_FAILED(place != nullptr) || QV_FAILED(d != nullptr) || !imageable(d))
        return 0;
    return serialize_image_fields(place, d, kLayout, {fill_record});
}

uint64_t serialize_to_file_seg_mdic(FILE *file, const seg_mdic *d)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(d != nullptr) || !imageable(d))
        return 0;
    return serialize_to_file_image_fields(file, d, kLayout, {fill_record});
}

int create_mmapfile_direct_seg_mdic(const seg_mdic *d, const char *path)
{
    if (QV_FAILED(d != nullptr) || QV_FAILED(path != nullptr))
        return 0;
    // The dictionary comes back to the lambda as an untyped pointer, so it captures nothing and
    // casts to the type handed over in this call.
    return write_image_file_mdic_o(path, d, [](FILE *file, const void *image) {
        return serialize_to_file_seg_mdic(file, static_cast<const seg_mdic *>(image));
    });
}

seg_mdic *offset_pointers_seg_mdic_with_plmr(const void *image, const image_extent *extent, plmr *pool)
{
    if (QV_FAILED(image != nullptr) || QV_FAILED(extent != nullptr))
        return nullptr;
    // The header is rebuilt on the stack and copied out last, so a refused image leaves no
    // half-made record behind.
    seg_mdic head;
    const auto *record = static_cast<const seg_mdic *>(image);
    // The order of the tests below matters: placed comes first, and the null tests of the counts
    // stand before offsets_fit_mdic_o, which indexes them. The stem automaton is required, while
    // the affix and sequence ones may be null.
    const bool placed = relocate_image_record(extent, record, &head, pool, kRelocation) != 0;
    // Walks read the pool unchecked: a damaged image is refused here. The automata's final
    // types are bounded by the walks themselves, since a full visit of a directly indexed
    // automaton would cost more than the rest of the relocation.
    const bool sound = placed && head.stem_fso != nullptr &&
                       (head.nb_affix_entries == 0 || head.affix_counts != nullptr) &&
                       (head.nb_entries == 0 || head.entry_counts != nullptr) &&
                       offsets_fit_mdic_o(head.affix_strings, head.affix_counts, head.nb_affix_entries, head.text,
                                          head.text_len) != 0 &&
                       offsets_fit_mdic_o(head.entry_stems, head.entry_counts, head.nb_entries, head.text,
                                          head.text_len) != 0 &&
                       offsets_fit_mdic_o(head.entry_tags, head.entry_counts, head.nb_entries, head.text,
                                          head.text_len) != 0;
    auto *d = static_cast<seg_mdic *>(place_relocated_mdic_o(&head, sizeof(seg_mdic), placed, sound, extent, pool));
    // Reached for a refused image and for lack of memory alike. On success head's parts have
    // passed to d and must stay.
    if (d == nullptr)
        release_relocated_parts(&head, pool);
    return d;
}

seg_mdic *offset_pointers_seg_mdic(const void *image, const image_extent *extent)
{
    return offset_pointers_seg_mdic_with_plmr(image, extent, nullptr);
}

void rm_offset_seg_mdic(seg_mdic *d, plmr *pool)
{
    if (d == nullptr)
        return;
    release_relocated_parts(d, pool);
    // A record made in a pool is not freed singly, as image_copy_alloc took it from that pool.
    if (pool == nullptr)
        qv_free(d);
}
