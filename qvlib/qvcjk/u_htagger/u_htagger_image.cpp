// Memory images of the hierarchical Unicode tagger over the image field lists, the
// segmenter carried as its stream form.
#include "qvcjk/u_htagger/u_htagger_image.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "qvcjk/u_htagger/u_htagger.h"
#include "qvcjk/u_segmenter_kinds.h"
#include "qvcl/chmap.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_serialized.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvtag/htagger/htagger.h"
#include "qvtag/htagger/htagger_image.h"
#include "qvuni/u_tokenizer.h"

namespace {

// Lays a mode-0 tagger out as a memory image and turns such an image back into a usable record.
// One field list, kFields, drives measuring, writing to memory, writing to a file and relocating,
// so the four agree on the parts. The segmenter is the exception among the parts: it is stored as
// a short head followed by the bytes its write slot produces, and is parsed again on relocation. A
// relocated record lives in a pool and must be ended with rm_offset_u_htagger, which releases its
// parts differently from rm_u_htagger.
constexpr uint64_t kSegmenterHead = 16;   // int32 kind tag, int32 0, uint64 body length
constexpr uint32_t kPoolBlock = 4096;
// A body larger than this is no segmenter body this image would carry.
constexpr uint64_t kSegmenterBodyLimit = uint64_t{1} << 32;

// The segmenter's body as its write slot gives it; false when it cannot be written.
bool segmenter_body(const u_tokenizer_o *segmenter, char **bytes, size_t *length)
{
    *bytes = nullptr;
    *length = 0;
    if (segmenter == nullptr || segmenter->slots.write == nullptr)
        return false;
    FILE *stream = open_memstream(bytes, length);
    if (stream == nullptr)
        return false;
    const int ok = segmenter->slots.write(stream, const_cast<u_tokenizer_o *>(segmenter));
    // The close comes first in the test, so it happens even when the write failed. It also has to
    // precede any use of the bytes, because open_memstream settles the buffer and length only on a
    // flush or close. The caller owns the buffer only when the result is true.
    if (p_fclose(stream) != 0 || ok != 1) {
        free(*bytes);
        *bytes = nullptr;
        return false;
    }
    return true;
}

uint64_t mem_segmenter(const u_htagger *t)
{
    char *bytes = nullptr;
    size_t length = 0;
    // The whole body is written out just to learn its length. Even an empty body counts at least
    // 16 for the head, so 0 is free to mean that the segmenter cannot be written, which imageable
    // relies on.
    if (!segmenter_body(t->utkzo, &bytes, &length))
        return 0;
    free(bytes);
    return kSegmenterHead + amem_size(length);
}

void emit_segmenter(image_sink &sink, const u_htagger *t)
{
    char *bytes = nullptr;
    size_t length = 0;
    if (!segmenter_body(t->utkzo, &bytes, &length)) {
        sink.advance(0, 1);
        return;
    }
    // Zeroed first because no copy below fills bytes 4 to 7: the tag takes bytes 0 to 3 and the
    // length bytes 8 to 15.
    unsigned char head[kSegmenterHead] = {};
    const auto tag = static_cast<uint32_t>(t->utkzo->type);
    const uint64_t body = length;
    memcpy(head, &tag, sizeof tag);
    memcpy(head + 8, &body, sizeof body);
    sink.put(head, sizeof head);
    sink.put_aligned(bytes, length);
    free(bytes);
}

int relocate_segmenter(const image_extent *extent, const u_htagger *image, u_htagger *copy, plmr *)
{
    // Cleared before any check, so that an early return leaves no segmenter pointer for
    // release_parts to follow.
    copy->utkzo = nullptr;
    const void *stored = image->utkzo;
    const void *place = nullptr;
    if (stored == nullptr)
        return 1;
    // The extent is checked twice because the length is itself stored in the image. For a body of
    // 100 bytes, this call checks the 16 of the head and the second one checks all 116.
    if (!image_place_bytes(extent, stored, kSegmenterHead, 8, &place))
        return 0;
    uint32_t tag = 0;
    uint64_t length = 0;
    memcpy(&tag, place, sizeof tag);
    memcpy(&length, static_cast<const char *>(place) + 8, sizeof length);
    // Tested before the length is used in a sum, so head plus length cannot wrap around to a small
    // number that would pass the second check.
    if (length > kSegmenterBodyLimit)
        return image_corrupt(extent);
    if (!image_place_bytes(extent, stored, kSegmenterHead + length, 8, &place))
        return 0;
    // fmemopen takes no empty buffer: an empty body reads from a byte of our own, at its end,
    // so nothing past the checked bytes is ever read.
    char none = 0;
    FILE *stream = length > 0 ? fmemopen(const_cast<char *>(static_cast<const char *>(place)) + kSegmenterHead,
                                         length, "rb")
                              : fmemopen(&none, 1, "rb");
    if (stream == nullptr)
        return 0;
    if (length == 0 && fseek(stream, 0, SEEK_END) != 0) {
        p_fclose(stream);
        return 0;
    }
    u_tokenizer_o *segmenter = read_body_u_segmenter(stream, tag);
    p_fclose(stream);
    if (segmenter == nullptr)
        return image_corrupt(extent);
    // The relocated record holds one use of the segmenter, just as a record read from a file does.
    segmenter->count++;
    copy->utkzo = segmenter;
    return 1;
}

constexpr image_custom_part<u_htagger> kSegmenterPart = {mem_segmenter, emit_segmenter, relocate_segmenter};

// Both syntax tables.
constexpr const image_nested_ops &kDlTabOps =
    nested_image_ops<dl_tab, mem_dl_tab, serialize_dl_tab, serialize_to_file_dl_tab, offset_pointers_dl_tab_with_plmr>;

// The pointer fields tagger, syntax_alph and image_pool are not listed, and relocation sets them
// by hand. A new pointer in the record needs either an entry here or such an assignment, or a
// relocated copy would keep a meaningless address.
constexpr image_field<u_htagger> kFields[] = {
    image_nested<u_htagger>(offsetof(u_htagger, htagger),
                            nested_image_ops<htagger, mem_htagger, serialize_htagger, serialize_to_file_htagger,
                                             offset_pointers_htagger_with_plmr>),
    image_nested<u_htagger>(offsetof(u_htagger, chmap),
                            nested_image_ops<chmap, mem_chmap, serialize_chmap, serialize_to_file_chmap,
                                             offset_pointers_chmap_with_plmr>),
    image_nested<u_htagger>(offsetof(u_htagger, class_start), kDlTabOps),
    image_nested<u_htagger>(offsetof(u_htagger, class_members), kDlTabOps),
    image_nested<u_htagger>(offsetof(u_htagger, np_patterns),
                            nested_image_ops<fpat, mem_fpat, serialize_fpat, serialize_to_file_fpat,
                                             offset_pointers_fpat_with_plmr>),
    image_custom<u_htagger>(offsetof(u_htagger, utkzo), kSegmenterPart),
};

// Copies plain values only; the pointers are left to the field list. The owner stored here is
// replaced by -1 on relocation, while the use count is not reset there.
void fill_record(u_htagger *record, const u_htagger *t)
{
    record->mode = t->mode;
    record->use_count = t->use_count;
    record->owner = t->owner;
    record->syntax_size = t->syntax_size;
}

// Whether every part has an image (or, the segmenter, a stream form); raises the refusal.
bool imageable(const u_htagger *t)
{
    // Only the htagger is required; map, matcher and segmenter may be null but must be storable
    // when present. The mem_segmenter test writes the segmenter out once, so this check costs time
    // in proportion to its size on each public call.
    const bool ok = t != nullptr && t->mode == U_HTAGGER_MODE_HTAGGER && t->tagger == nullptr &&
                    t->syntax_alph == nullptr && t->htagger != nullptr && mem_htagger(t->htagger) != 0 &&
                    (t->chmap == nullptr || mem_chmap(t->chmap) != 0) &&
                    (t->np_patterns == nullptr || mem_fpat(t->np_patterns) != 0) &&
                    (t->utkzo == nullptr || mem_segmenter(t) != 0);
    if (!ok)
        QV_RAISE(QV_ERR_ERROR, "The tagger has no memory image\n");
    return ok;
}

void release_parts(u_htagger *t, plmr *pool)
{
    if (t->htagger != nullptr)
        rm_offset_htagger(t->htagger, pool);
    // Only a map whose heap_header is 1 is released here; any other is merely dropped from the
    // record.
    if (t->chmap != nullptr && t->chmap->heap_header == 1)
        free_relocated_chmap(t->chmap);
    if (t->np_patterns != nullptr)
        free_mmap_fpat(t->np_patterns);
    // The segmenter was built by the ordinary stream reader, so it takes the ordinary release even
    // in a relocated record.
    if (t->utkzo != nullptr)
        rm_u_tokenizer_o(t->utkzo, t->utkzo->owner);
    t->htagger = nullptr;
    t->chmap = nullptr;
    t->np_patterns = nullptr;
    t->utkzo = nullptr;
}

}   // namespace

uint64_t mem_u_htagger(const u_htagger *t)
{
    if (!imageable(t))
        return 0;
    return mem_image_fields(t, kFields);
}

uint64_t serialize_u_htagger(void *block, const u_htagger *t)
{
    if (block == nullptr || !imageable(t))
        return 0;
    return serialize_image_fields(block, t, kFields, image_record_fill<u_htagger>{fill_record});
}

uint64_t serialize_to_file_u_htagger(FILE *file, const u_htagger *t)
{
    if (file == nullptr || !imageable(t))
        return 0;
    return serialize_to_file_image_fields(file, t, kFields, image_record_fill<u_htagger>{fill_record});
}

u_htagger *offset_pointers_u_htagger_with_plmr(const u_htagger *image, const image_extent *extent, plmr *pool)
{
    if (image == nullptr || extent == nullptr)
        return nullptr;
    // A pool is created only when the caller gave none. It is remembered in image_pool, which
    // stays null for a record placed in the caller's pool.
    plmr *own = pool == nullptr ? init_plmr(kPoolBlock) : nullptr;
    plmr *region = pool != nullptr ? pool : own;
    if (region == nullptr)
        return nullptr;
    auto *copy = static_cast<u_htagger *>(image_copy_alloc(region, 1, sizeof(u_htagger)));
    if (copy == nullptr) {
        free_plmr(own);
        return nullptr;
    }
    const int ok = relocate_image_record(extent, image, copy, region, kFields);
    copy->owner = -1;
    // The field list does not cover these two pointers, so whatever the image holds in them is
    // replaced by null.
    copy->tagger = nullptr;
    copy->syntax_alph = nullptr;
    copy->image_pool = own;
    // Only a mode-0 record is ever imaged: any other is a forged one.
    if (!ok || copy->mode != U_HTAGGER_MODE_HTAGGER) {
        if (ok)
            image_corrupt(extent);
        // The parts go before the pool, because the copy that points to them lies in that pool.
        // With a caller's pool, own is null and the copy's space stays there until the pool itself
        // is freed.
        release_parts(copy, region);
        free_plmr(own);
        return nullptr;
    }
    return copy;
}

u_htagger *offset_pointers_u_htagger(const u_htagger *image, const image_extent *extent)
{
    return offset_pointers_u_htagger_with_plmr(image, extent, nullptr);
}

void rm_offset_u_htagger(u_htagger *t, plmr *pool)
{
    if (t == nullptr)
        return;
    plmr *own = t->image_pool;   // may hold the record itself: read it first
    // The record's own pool takes precedence over the argument, which matters only for a record
    // relocated into a caller's pool.
    release_parts(t, own != nullptr ? own : pool);
    free_plmr(own);
}
