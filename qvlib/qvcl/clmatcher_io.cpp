// clmatcher_io: release, the clmatcher record and ".cm" file (versions 1 to 3 read, 3 or 2
// written by compatibility date), and the memory image (record, then the classifier's,
// tokenizer's and case semantics' images).
#include <cstddef>
#include <cstring>

#include "qvcl/classifier.h"
#include "qvcl/clmatcher.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/common_options.h"
#include "qvstd/file_cookies.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/case.h"
#include "qvtkzo/tokenizer_o.h"

// Releases a clmatcher, writes and reads its record, and lays it out as a memory image. Saving
// goes from save_record through write_record to the writers of the parts, and read_clmatcher takes
// the slots back in the same order, so the two must change together. The image functions share the
// image_fields table, which sizes, copies and relocates the three parts. Relocation gives a header
// whose owner is -1, and rm_clmatcher reads owner, then padding, to learn what it may free.
static_assert(sizeof(clmatcher) == 40);
// An image holds the record with this very layout, and image_fields addresses the parts by these
// offsets, so moving a field would make existing images unreadable.
static_assert(offsetof(clmatcher, cl) == 8 && offsetof(clmatcher, tokenizer) == 16);
static_assert(offsetof(clmatcher, case_semantics) == 32);

namespace {

// A header rebuilt without a caller's region: the record with the region its parts were
// rebuilt in, both freed together by rm_clmatcher.
struct relocated_on_heap {
    clmatcher record;
    plmr *region;
};
// rm_clmatcher gets a pointer to record and casts it back to the enclosing struct, which works
// only while record lies at offset 0.
static_assert(offsetof(relocated_on_heap, record) == 0);
constexpr int32_t kOnHeap = 1;   // kept in the padding word of a relocated header; 0 in images

int write_slot_tag(FILE *file, int32_t tag, bool present)
{
    return qv_write_int32_t(file, present ? tag : static_cast<int32_t>(QV_NONE));
}

// with_tokenizer is heeded only in version 3: the older layout has no way to mark an absent
// tokenizer, so there it is written regardless. Returns 1 or 0 and leaves closing to the caller.
int write_record(FILE *file, const clmatcher *cm, bool with_tokenizer)
{
    const int32_t date = get_qv_write_time_stamp();
    // A date of 0 means no compatibility date and selects the current version. 20080930 gives
    // version 2, while 20081001 itself already gives version 3.
    const bool old = date != 0 && date < CLMATCHER_VERSION_3_SINCE;
    if (cm->cl == nullptr || (old && cm->tokenizer == nullptr))
        return 0;   // version 2 has no empty tokenizer slot
    // Tested before the record's first byte, so a tokenizer kind without a write slot leaves no
    // half-written record behind. In version 3 without the tokenizer the slot is not needed and
    // not tested.
    if ((old || with_tokenizer) && cm->tokenizer != nullptr && cm->tokenizer->slots.write == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "The tokenizer (kind %u) has no file form.\n", cm->tokenizer->kind);
        return 0;
    }
    if (!qv_write_int32_t(file, CLMATCHER_TYPE) ||
        !qv_write_int32_t(file, old ? CLMATCHER_VERSION_2 : CLMATCHER_VERSION) || !write_classifier(file, cm->cl))
        return 0;
    if (old) {
        if (!write_tokenizer_o(cm->tokenizer, file))
            return 0;
    } else {
        const bool tokenizer = with_tokenizer && cm->tokenizer != nullptr;
        if (!write_slot_tag(file, CLMATCHER_TOKENIZER_TAG, tokenizer) ||
            (tokenizer && !write_tokenizer_o(cm->tokenizer, file)))
            return 0;
    }
    const bool cs = cm->case_semantics != nullptr;
    return write_slot_tag(file, CLMATCHER_CASE_TAG, cs) && (!cs || write_case_semantic(file, cm->case_semantics));
}

int save_record(const char *path, const clmatcher *cm, bool with_tokenizer)
{
    FILE *file = fopen(path, "wb");
    if (file == nullptr)
        return 0;
    const int ok = write_file_type(file, 1, CLMATCHER_TYPE) && write_record(file, cm, with_tokenizer);
    // The close comes first in the condition so that it runs after a failed write too; its result
    // counts because buffered bytes may fail to reach the disk only then.
    return p_fclose(file) == 0 && ok;
}

// Memory image fields, in image order: the copier and the relocator walk this list.
uint64_t mem_tokenizer(const tokenizer_o *tk)
{
    return tk->slots.mem == nullptr ? 0 : mem_tokenizer_o(const_cast<tokenizer_o *>(tk));
}
uint64_t serialize_tokenizer(void *buffer, const tokenizer_o *tk)
{
    return tk->slots.serialize == nullptr ? 0 : serialize_tokenizer_o(buffer, const_cast<tokenizer_o *>(tk));
}
uint64_t serialize_tokenizer_to_file(FILE *file, const tokenizer_o *tk)
{
    return serialize_to_file_tokenizer_o(file, const_cast<tokenizer_o *>(tk));
}
tokenizer_o *relocate_tokenizer(const tokenizer_o *image, const image_extent *extent, plmr *region)
{
    return offset_pointers_tokenizer_o_with_plmr(image, extent, region);
}
case_semantic *relocate_case(const case_semantic *image, const image_extent *extent, plmr *region)
{
    return offset_pointers_case_semantic_with_plmr(image, extent, region);
}

constexpr image_nested_ops classifier_image = nested_image_ops<classifier, mem_classifier, serialize_classifier,
                                                               serialize_to_file_classifier,
                                                               offset_pointers_classifier_with_plmr>;
constexpr image_nested_ops tokenizer_image = nested_image_ops<tokenizer_o, mem_tokenizer, serialize_tokenizer,
                                                              serialize_tokenizer_to_file, relocate_tokenizer>;
constexpr image_nested_ops case_image = nested_image_ops<case_semantic, mem_case_semantic, serialize_case_semantic,
                                                         serialize_to_file_case_semantic, relocate_case>;

// The order of the entries is the order of the parts in the image. A new pointer member of
// clmatcher needs an entry here, or neither the copy nor the relocation would reach it.
const image_field<clmatcher> image_fields[] = {
    image_nested<clmatcher>(offsetof(clmatcher, cl), classifier_image),
    image_nested<clmatcher>(offsetof(clmatcher, tokenizer), tokenizer_image),
    image_nested<clmatcher>(offsetof(clmatcher, case_semantics), case_image),
};

// The plain members only: the pointers come from image_fields, and padding is left out so that the
// heap mark of a relocated header does not travel into an image.
void fill_record(clmatcher *record, const clmatcher *cm)
{
    record->count = cm->count;
    record->owner = cm->owner;
    record->lower_case = cm->lower_case;
}

// A tokenizer kind without an image (the clmatcher kind itself) fails the whole image.
bool parts_have_images(const clmatcher *cm)
{
    if (cm->tokenizer != nullptr && (cm->tokenizer->slots.mem == nullptr || cm->tokenizer->slots.serialize == nullptr)) {
        QV_RAISE(QV_ERR_ERROR, "The tokenizer (kind %u) has no memory image.\n", cm->tokenizer->kind);
        return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------- release

void rm_clmatcher(clmatcher *cm, int32_t owner)
{
    if (cm == nullptr)
        return;
    // An owner of -1 is tested before the owner argument and the count, so the count copied from
    // the image has no say here and no part is released singly.
    if (cm->owner == -1) {
        // Over an image: parts and header lie in the region relocation made.
        if (cm->padding == kOnHeap) {
            auto *own = reinterpret_cast<relocated_on_heap *>(cm);
            free_plmr(own->region);
            qv_free(own);
        }
        return;
    }
    if (owner != cm->owner)
        return;
    // A count of 0 and a count of 1 both mean the last use: a fresh record that nobody counted is
    // freed by the first release, while 3 becomes 2 and the parts stay.
    if (cm->count > 1) {
        cm->count--;
        return;
    }
    rm_classifier(cm->cl, owner);
    rm_case_semantic(cm->case_semantics, owner);
    rm_tokenizer_o(cm->tokenizer, owner);
    qv_free(cm);
}

// ---------------------------------------------------------------- files

int write_clmatcher(FILE *file, const clmatcher *cm)
{
    return cm != nullptr && write_record(file, cm, true);
}

int write_clmatcher_without_tkzo(FILE *file, const clmatcher *cm)
{
    return cm != nullptr && write_record(file, cm, false);
}

clmatcher *read_clmatcher(FILE *file)
{
    int32_t type = 0, version = 0;
    if (!qv_try_read_int32_t(file, &type) || type != CLMATCHER_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "%s", "Incorrect file type.");
        return nullptr;
    }
    if (!qv_try_read_int32_t(file, &version) || version < 1 || version > CLMATCHER_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "%s", "Unknown version.");
        return nullptr;
    }
    clmatcher *cm = init_clmatcher();
    if (cm == nullptr)
        return nullptr;
    // Each part read gets one reference at once, held by cm. From here a failure only clears ok,
    // and the later steps are skipped until the common release at the end.
    bool ok = (cm->cl = read_classifier(file)) != nullptr;
    if (ok)
        inc_refcount_classifier(cm->cl);
    // Preset to the tag because versions 1 and 2 store the tokenizer with no tag before it: they
    // skip the read below and go straight to the tokenizer body.
    int32_t tag = CLMATCHER_TOKENIZER_TAG;
    if (ok && version == CLMATCHER_VERSION && !qv_try_read_int32_t(file, &tag)) {
        QV_RAISE(QV_ERR_ERROR, "%s", "Corrupt clmatcher: the stream ends before the tokenizer slot");
        ok = false;
    }
    // A slot holding another value than its tag is absent.
    if (ok && tag == CLMATCHER_TOKENIZER_TAG) {
        ok = (cm->tokenizer = universal_read_tokenizer_o(file)) != nullptr;
        if (ok)
            add_count_tokenizer_o(cm->tokenizer);
    }
    // A version 1 record ends after the tokenizer; reading on would take bytes of whatever follows
    // it in the stream.
    if (ok && version >= CLMATCHER_VERSION_2) {
        int32_t case_tag = 0;
        if (!qv_try_read_int32_t(file, &case_tag)) {
            QV_RAISE(QV_ERR_ERROR, "%s", "Corrupt clmatcher: the stream ends before the case-semantics slot");
            ok = false;
        } else if (case_tag == CLMATCHER_CASE_TAG) {
            ok = (cm->case_semantics = read_case_semantic(file)) != nullptr;
            if (ok)
                cm->case_semantics->count++;
        }
    }
    if (!ok) {
        rm_clmatcher(cm, cm->owner);
        return nullptr;
    }
    return cm;
}

int save_clmatcher(const char *path, const clmatcher *cm)
{
    return save_record(path, cm, true);
}

int save_clmatcher_without_tkzo(const char *path, const clmatcher *cm)
{
    return save_record(path, cm, false);
}

clmatcher *load_clmatcher(const char *path)
{
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.", path);
        return nullptr;
    }
    int32_t version = 0;
    clmatcher *cm = nullptr;
    if (read_file_type(file, &version) != CLMATCHER_TYPE)
        QV_RAISE(QV_ERR_ERROR, "Unknwon file type n %s.", path);
    else
        cm = read_clmatcher(file);
    p_fclose(file);
    return cm;
}

// ---------------------------------------------------------------- memory image

uint64_t mem_clmatcher(const clmatcher *cm)
{
    return cm == nullptr ? 0 : mem_image_fields(cm, image_fields);
}

uint64_t serialize_clmatcher(void *dest, const clmatcher *cm)
{
    if (dest == nullptr || cm == nullptr || !parts_have_images(cm))
        return 0;
    const uint64_t expected = mem_clmatcher(cm);
    const uint64_t n = serialize_image_fields(dest, cm, image_fields, {fill_record});
    return n == expected ? n : 0;
}

uint64_t serialize_to_file_clmatcher(FILE *file, const clmatcher *cm)
{
    if (file == nullptr || cm == nullptr || !parts_have_images(cm))
        return 0;
    const uint64_t expected = mem_clmatcher(cm);
    const uint64_t n = serialize_to_file_image_fields(file, cm, image_fields, {fill_record});
    return n == expected ? n : 0;
}

// The record is first rebuilt on the stack, with its parts in pool, and then copied to its final
// place: the caller's region, or a heap block that also remembers the private pool.
clmatcher *offset_pointers_clmatcher_with_plmr(const void *image, const image_extent *extent, plmr *region)
{
    plmr *pool = region != nullptr ? region : init_plmr(MMAP_IMAGE_REGION_BLOCK);
    if (pool == nullptr)
        return nullptr;
    clmatcher record{};
    const auto *stored = static_cast<const clmatcher *>(image);
    bool ok = relocate_image_record(extent, stored, &record, pool, image_fields) != 0;
    record.owner = -1;
    // In a caller's region the mark stays 0, so rm_clmatcher leaves header and parts alone until
    // the region goes.
    record.padding = 0;
    if (ok && record.cl == nullptr)
        ok = image_corrupt(extent) != 0;   // every clmatcher has its classifier
    clmatcher *cm = nullptr;
    if (ok && region != nullptr) {
        cm = static_cast<clmatcher *>(plmr_alloc(region, sizeof(clmatcher)));
        if (cm != nullptr)
            *cm = record;
    } else if (ok) {
        auto *own = static_cast<relocated_on_heap *>(qv_alloc(sizeof(relocated_on_heap)));
        if (own != nullptr) {
            own->record = record;
            own->record.padding = kOnHeap;
            own->region = pool;
            cm = &own->record;
        }
    }
    // Only a pool made here is freed on failure; a caller's region keeps what was allocated in it
    // and stays the caller's to free.
    if (cm == nullptr && region == nullptr)
        free_plmr(pool);   // what relocation made lies there
    return cm;
}

clmatcher *offset_pointers_clmatcher(const void *image, const image_extent *extent)
{
    return offset_pointers_clmatcher_with_plmr(image, extent, nullptr);
}
