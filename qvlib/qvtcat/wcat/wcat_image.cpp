// The weighted category matcher's memory image.
#include "qvtcat/wcat/wcat_image.h"

#include <cstddef>

#include "qvfs/core/fso.h"
#include "qvfs/repr/at_lt44.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_serialized.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/tables_2d.h"
#include "qvtcat/mcatrules/mcat_image_support.h"
#include "qvtcat/wcat/wcat.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/static_hash_string.h"
#include "zade/static_hash_string_io.h"

namespace {

// Lays a weighted category matcher out as one relocatable image, in memory or in a file, and
// rebuilds a usable record from such an image. Sizing, both writers and relocation are driven by
// the same table, kFields, so they agree on which parts there are and in what order. The writers
// size the record first and write nothing if that fails. Relocation lends the image's tokenizer to
// matchers that have none, and image_tokenizer remembers it, so that the release can tell it from
// a tokenizer set later.
constexpr uint32_t kPoolBlock = 4096;

// A negative stored count is a damaged image: its bytes overflow and the place is refused.
uint64_t int32_bytes(int32_t count)
{
    // A count of 3 gives 12 bytes, and the largest int32 count still fits easily in 64 bits.
    return count < 0 ? ~uint64_t{0} : 4 * static_cast<uint64_t>(count);
}
uint64_t threshold_bytes(const wcat *w) { return int32_bytes(w->nb_categories); }
uint64_t id_map_bytes(const wcat *w) { return int32_bytes(w->id_map_length); }

uint64_t mem_tokenizer(const tokenizer_o *tk)
{
    return mem_tokenizer_o(const_cast<tokenizer_o *>(tk));   // sizing reads only
}
uint64_t serialize_tokenizer(void *block, const tokenizer_o *tk)
{
    return serialize_tokenizer_o(block, const_cast<tokenizer_o *>(tk));
}
uint64_t serialize_to_file_tokenizer(FILE *file, const tokenizer_o *tk)
{
    return serialize_to_file_tokenizer_o(file, const_cast<tokenizer_o *>(tk));
}
tokenizer_o *relocate_tokenizer(const tokenizer_o *image, const image_extent *extent, plmr *pool)
{
    return offset_pointers_tokenizer_o_with_plmr(image, extent, pool);
}

constexpr const image_nested_ops &kHashOps =
    nested_image_ops<static_hash_string, mem_static_hash_string, serialize_static_hash_string,
                     serialize_to_file_static_hash_string, offset_pointers_static_hash_string_with_plmr>;

// A matcher as its image holds it: a copy of the record over the laid automata, which go
// with the holder.
class laid_matcher {
  public:
    // Starts from a member-by-member copy, so everything but the three automata is still shared
    // with the original matcher, which must outlive this holder.
    explicit laid_matcher(const fpat *m) : original_(m), laid_(*m)
    {
        laid_.forward = laid_as_table_fso(m->forward);
        laid_.reversed = laid_as_table_fso(m->reversed);
        laid_.gram_machine = laid_as_table_fso(m->gram_machine);
    }
    ~laid_matcher()
    {
        // Comparing pointers decides ownership: an automaton that is the same as the original's
        // belongs to the original matcher, and freeing it here would break that matcher.
        for (auto part : {&fpat::forward, &fpat::reversed, &fpat::gram_machine})
            if (laid_.*part != original_->*part)
                rm_fsobject(laid_.*part);
    }
    // A copy would hold the same laid automata, and both destructors would free them.
    laid_matcher(const laid_matcher &) = delete;
    laid_matcher &operator=(const laid_matcher &) = delete;
    const fpat *get() const
    {
        // An automaton the original has but the copy lacks means that laying it out failed. One
        // that is null in the original is simply absent and no error.
        for (auto part : {&fpat::forward, &fpat::reversed, &fpat::gram_machine})
            if (original_->*part != nullptr && laid_.*part == nullptr)
                return nullptr;
        return &laid_;
    }

  private:
    const fpat *original_;
    fpat laid_;
};

// This and the two writers below each lay the automata out anew and drop them on return, so
// imaging one matcher repeats that work for the sizing and for the writing. A failed layout gives
// 0, the same as any other failure.
uint64_t mem_matcher(const fpat *m)
{
    const laid_matcher laid(m);
    return laid.get() != nullptr ? mem_fpat(laid.get()) : 0;
}
uint64_t serialize_matcher(void *block, const fpat *m)
{
    const laid_matcher laid(m);
    return laid.get() != nullptr ? serialize_fpat(block, laid.get()) : 0;
}
uint64_t serialize_to_file_matcher(FILE *file, const fpat *m)
{
    const laid_matcher laid(m);
    return laid.get() != nullptr ? serialize_to_file_fpat(file, laid.get()) : 0;
}

constexpr const image_nested_ops &kMatcherOps =
    nested_image_ops<fpat, mem_matcher, serialize_matcher, serialize_to_file_matcher, offset_pointers_fpat_with_plmr>;

constexpr const image_nested_ops &kTokenizerOps =
    nested_image_ops<tokenizer_o, mem_tokenizer, serialize_tokenizer, serialize_to_file_tokenizer, relocate_tokenizer>;

// The order here is the order of the parts in the image. The two arrays get their length from
// functions that read the counts in the record, so those counts must be right before an array is
// handled.
constexpr image_field<wcat> kFields[] = {
    image_nested<wcat>(offsetof(wcat, categories), kHashOps),
    image_array<wcat>(offsetof(wcat, thresholds), threshold_bytes),
    image_nested<wcat>(offsetof(wcat, terms), kHashOps),
    image_nested<wcat>(offsetof(wcat, weights),
                       nested_image_ops<df2_tab, mem_df2_tab, serialize_df2_tab, serialize_to_file_df2_tab,
                                        offset_pointers_df2_tab_with_plmr>),
    image_nested<wcat>(offsetof(wcat, matcher), kMatcherOps),
    image_nested<wcat>(offsetof(wcat, case_matcher), kMatcherOps),
    image_array<wcat>(offsetof(wcat, id_map), id_map_bytes),
    image_nested<wcat>(offsetof(wcat, tokenizer), kTokenizerOps),
};

// Sets the plain numbers only; the pointers are the business of the field table.
void fill_record(wcat *record, const wcat *w)
{
    record->owner = w->owner;
    record->use_count = w->use_count;
    record->nb_categories = w->nb_categories;
    record->nb_terms = w->nb_terms;
    record->id_map_length = w->id_map != nullptr ? w->id_map_length : 0;
}

// The members every match reads, as the record's writer asks for them; the same holds of
// a relocated record, so a forged one that a match would read past is refused.
bool complete(const wcat *w)
{
    // The case-sensitive matcher and the tokenizer are optional and not asked for. Thresholds and
    // the id map may be null only when their count is 0.
    return w->nb_categories >= 0 && w->nb_terms >= 0 && w->id_map_length >= 0 && w->categories != nullptr &&
           w->terms != nullptr && w->weights != nullptr && w->matcher != nullptr &&
           (w->nb_categories == 0 || w->thresholds != nullptr) && (w->id_map_length == 0 || w->id_map != nullptr);
}

bool imageable(const wcat *w)
{
    const bool ok = w != nullptr && complete(w);
    if (!ok)
        QV_RAISE(QV_ERR_ERROR, "Incomplete weighted category matcher\n");
    return ok;
}

// A matcher's tokenizer that a set_wcat_tokenizer after relocation gave it (one use).
void release_given_tokenizer(wcat *w, fpat *matcher)
{
    if (matcher == nullptr)
        return;
    // A matcher sharing the record's tokenizer got it in one of two ways. If it is the image's, it
    // was lent without a use and is only cleared; otherwise a use was added later and is given
    // back. A different tokenizer is left to free_mmap_fpat.
    if (matcher->tokenizer != nullptr && matcher->tokenizer == w->tokenizer) {
        if (w->tokenizer != w->image_tokenizer)
            rm_tokenizer_o(matcher->tokenizer, 0);
        // Cleared so that the matcher's own release no longer sees a tokenizer that has been dealt
        // with here.
        matcher->tokenizer = nullptr;
    }
    free_mmap_fpat(matcher);
}

void release_parts(wcat *w)
{
    // The matchers go first, because their release compares against w->tokenizer and
    // w->image_tokenizer, which are dropped and cleared below. With a tokenizer set later and
    // shared by both matchers, three uses are given back: one for each matcher and one for the
    // record.
    release_given_tokenizer(w, w->matcher);
    release_given_tokenizer(w, w->case_matcher);
    w->matcher = nullptr;
    w->case_matcher = nullptr;
    if (w->tokenizer != nullptr && w->tokenizer != w->image_tokenizer)
        rm_tokenizer_o(w->tokenizer, 0);
    // Each kind's release of a relocated record leaves what lies in a pool alone.
    if (w->image_tokenizer != nullptr && w->image_tokenizer->slots.rm_client_shmem != nullptr)
        w->image_tokenizer->slots.rm_client_shmem(w->image_tokenizer);
    w->tokenizer = nullptr;
    w->image_tokenizer = nullptr;
}

void lend_tokenizer(fpat *matcher, tokenizer_o *tokenizer)
{
    // The loan adds no use, so it must be undone by clearing the pointer, as
    // release_given_tokenizer does.
    if (matcher != nullptr && matcher->tokenizer == nullptr && matcher->member_count == 0)
        matcher->tokenizer = tokenizer;
}

}  // namespace

const image_nested_ops &laid_fpat_image_ops() { return kMatcherOps; }
const image_nested_ops &tokenizer_o_image_ops() { return kTokenizerOps; }

uint64_t mem_wcat(const wcat *w)
{
    return imageable(w) ? mcat_image::mem_if_imageable(w, kFields) : 0;
}

uint64_t serialize_wcat(void *block, const wcat *w)
{
    // Sizing serves as the test here: a record that cannot be imaged is refused before the block
    // is touched.
    if (block == nullptr || mem_wcat(w) == 0)
        return 0;
    return serialize_image_fields(block, w, kFields, image_record_fill<wcat>{fill_record});
}

uint64_t serialize_to_file_wcat(FILE *file, const wcat *w)
{
    if (file == nullptr || mem_wcat(w) == 0)
        return 0;
    return serialize_to_file_image_fields(file, w, kFields, image_record_fill<wcat>{fill_record});
}

wcat *offset_pointers_wcat_with_plmr(const wcat *image, const image_extent *extent, plmr *pool)
{
    if (image == nullptr || extent == nullptr)
        return nullptr;
    // A pool is made only when the caller brings none; own stays null otherwise, so the calls that
    // free it leave the caller's pool alone.
    plmr *own = pool == nullptr ? init_plmr(kPoolBlock) : nullptr;
    plmr *region = pool != nullptr ? pool : own;
    if (region == nullptr)
        return nullptr;
    auto *copy = static_cast<wcat *>(image_copy_alloc(region, 1, sizeof(wcat)));
    if (copy == nullptr) {
        free_plmr(own);
        return nullptr;
    }
    const int ok = relocate_image_record(extent, image, copy, region, kFields);
    // These three are set even when relocation failed, because release_parts needs them. Without
    // image_tokenizer, the image's tokenizer would be taken for one set later and a use dropped
    // that was not added.
    copy->owner = -1;
    copy->image_pool = own;
    copy->image_tokenizer = copy->tokenizer;
    // Relocation can succeed on an image that lacks a required part, and only then is the corrupt
    // image reported here. The parts are released before the pool, since the record itself lies in
    // it.
    if (!ok || !complete(copy)) {
        if (ok)
            image_corrupt(extent);
        release_parts(copy);
        free_plmr(own);
        return nullptr;
    }
    // With no entries, a stored place for the map is meaningless, so the pointer is made null to
    // agree with the count.
    if (copy->id_map_length == 0)
        copy->id_map = nullptr;
    // Done last, on a record known to be complete. When the image has no tokenizer, this leaves
    // the matchers with null.
    lend_tokenizer(copy->matcher, copy->tokenizer);
    lend_tokenizer(copy->case_matcher, copy->tokenizer);
    return copy;
}

wcat *offset_pointers_wcat(const wcat *image, const image_extent *extent)
{
    return offset_pointers_wcat_with_plmr(image, extent, nullptr);
}

void rm_offset_wcat(wcat *w)
{
    if (w == nullptr)
        return;
    plmr *own = w->image_pool;   // may hold the record itself: read it first
    note_released_wcat();
    release_parts(w);
    // With a pool of its own, the record is gone after this and w must not be used. With a
    // caller's pool, own is null and the record's memory lasts as long as that pool.
    free_plmr(own);
}
