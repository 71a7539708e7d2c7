// The sentence tokenizer's record in files and its memory image.
#include <cstring>

#include "qvltk/fpat.h"
#include "qvltk/fpat_serialized.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/common_options.h"
#include "qvstd/file_cookies.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/tokenizer_o.h"

// Record layout (little-endian int32):
//   9238743, version
//   v1:     the word tokenizer (its write: kind tag and body), always present
//   v2, v3: 8872393 and the word tokenizer, or 100000000
//           23984738 and the matcher record (write_fpat), or 100000000
//   v3:     keep_breaks
//
// Layouts by compatibility date: before 20041207 version 2; 20041207 or no date, 3.
// Version 1 is read only.
namespace {

// Writes a sentence tokenizer as a marked record, reads it back, and lays it out as, or rebuilds
// it over, a memory image. In files each embedded object follows its own mark, and the reader
// takes a use of both objects only once the whole record has been read. In images one list of
// pointer fields drives measuring, writing and relocating, so these agree on order and places. A
// rebuilt record gets owner -1, the tag rm_client_shmem_sentence_tkzo checks before it releases
// anything.
int32_t version_for_date(int32_t date)
{
    // The bound is exclusive and zero or negative counts as no date: 20041206 gives 2, while
    // 20041207 and 0 both give 3.
    return date > 0 && date < SENTENCE_TKZO_KEEP_BREAKS_SINCE ? 2 : 3;
}

bool write_word(FILE *file, int32_t v)
{
    return qv_write_int32_t(file, v) != 0;
}

// The first failed read sets failed for good: later calls return false without touching the file
// or raising a second error, so a caller may test once after several reads.
struct record_reader {
    FILE *file;
    bool failed = false;

    bool word(int32_t *v)
    {
        if (!failed && qv_try_read_int32_t(file, v) == 0) {
            QV_RAISE(QV_ERR_ERROR, "Truncated sentence tokenizer\n");
            failed = true;
        }
        return !failed;
    }
};

// Gives back objects already read when the rest of the record fails. Each is released under its
// own owner tag, and either may be null.
void release_read(tokenizer_o *tk, fpat *matcher)
{
    if (tk != nullptr)
        rm_tokenizer_o(tk, tk->owner);
    if (matcher != nullptr)
        rm_fpat(matcher, matcher->top.owner);
}

}  // namespace

int write_sentence_tkzo(FILE *file, const sentence_tkzo *st)
{
    if (file == nullptr || st == nullptr)
        return 0;
    // Fetched once, because the same version must govern both the header word and whether
    // keep_breaks is written at the end.
    const int32_t version = version_for_date(get_qv_write_time_stamp());
    if (!write_word(file, SENTENCE_TKZO_TYPE) || !write_word(file, version))
        return 0;
    if (st->word_tokenizer == nullptr) {
        // An absent object still takes one word, 100000000, so the reader finds exactly one mark
        // per object and can tell absence from a cut file.
        if (!write_word(file, static_cast<int32_t>(QV_NONE)))
            return 0;
    } else if (!write_word(file, SENTENCE_TKZO_TOKENIZER_MARK) || write_tokenizer_o(st->word_tokenizer, file) == 0) {
        return 0;
    }
    if (st->break_matcher == nullptr) {
        if (!write_word(file, static_cast<int32_t>(QV_NONE)))
            return 0;
    } else if (!write_word(file, SENTENCE_TKZO_MATCHER_MARK) || write_fpat(file, st->break_matcher) == 0) {
        return 0;
    }
    // A version 2 record ends after the matcher, so the flag is not stored there and comes back as
    // 0.
    if (version == 3 && !write_word(file, st->keep_breaks))
        return 0;
    return 1;
}

sentence_tkzo *read_sentence_tkzo(FILE *file)
{
    if (file == nullptr)
        return nullptr;
    record_reader in{file};
    int32_t type = 0;
    int32_t version = 0;
    if (!in.word(&type))
        return nullptr;
    if (type != SENTENCE_TKZO_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type\n");
        return nullptr;
    }
    if (!in.word(&version))
        return nullptr;
    if (version < 1 || version > 3) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version\n");
        return nullptr;
    }
    tokenizer_o *tk = nullptr;
    fpat *matcher = nullptr;
    int32_t keep_breaks = 0;
    int32_t mark = 0;
    // Version 1 has no marks: the tokenizer follows the version word directly, the matcher stays
    // null and keep_breaks stays 0.
    if (version == 1) {
        if ((tk = read_tokenizer_o(file)) == nullptr)
            return nullptr;
    } else {
        // Nothing is held yet, so failures up to the tokenizer's own read can return at once.
        if (!in.word(&mark))
            return nullptr;
        if (mark == SENTENCE_TKZO_TOKENIZER_MARK) {
            if ((tk = read_tokenizer_o(file)) == nullptr)
                return nullptr;
        } else if (mark != static_cast<int32_t>(QV_NONE)) {
            QV_RAISE(QV_ERR_ERROR, "Incorrect file type\n");
            return nullptr;
        }
        // From here a tokenizer may be held, so failures are gathered in ok and leave through the
        // single release below instead of returning directly.
        bool ok = in.word(&mark);
        if (ok && mark == SENTENCE_TKZO_MATCHER_MARK) {
            ok = (matcher = read_fpat(file)) != nullptr;
        } else if (ok && mark != static_cast<int32_t>(QV_NONE)) {
            QV_RAISE(QV_ERR_ERROR, "Incorrect file type\n");
            ok = false;
        }
        // A short read of keep_breaks makes this condition false and leaves ok true; in.failed is
        // what catches that case in the next test. A value other than 0 or 1 raises the error
        // here.
        if (ok && version == 3 && in.word(&keep_breaks) && keep_breaks != 0 && keep_breaks != 1) {
            QV_RAISE(QV_ERR_ERROR, "Incorrect file type\n");
            ok = false;
        }
        if (!ok || in.failed) {
            release_read(tk, matcher);
            return nullptr;
        }
    }
    sentence_tkzo *st = init_sentence_tkzo();
    if (st == nullptr) {
        release_read(tk, matcher);
        return nullptr;
    }
    st->word_tokenizer = tk;
    // The new record's own use of the tokenizer, matched by the count added to the matcher below.
    if (tk != nullptr)
        add_count_tokenizer_o(tk);
    st->break_matcher = matcher;
    if (matcher != nullptr)
        matcher->top.count++;
    st->keep_breaks = keep_breaks;
    return st;
}

sentence_tkzo *load_sentence_tkzo(const char *path)
{
    FILE *file = path != nullptr ? fopen(path, "rb") : nullptr;
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.\n", path != nullptr ? path : "(null)");
        return nullptr;
    }
    sentence_tkzo *st = nullptr;
    int32_t version = 0;
    // The file header comes before the record and must be consumed first. Its version is not
    // examined; the record carries its own, which decides the layout.
    if (read_file_type(file, &version) != SENTENCE_TKZO_TYPE)
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type in %s.\n", path);
    else
        st = read_sentence_tkzo(file);
    p_fclose(file);
    return st;
}

int save_sentence_tkzo(const char *path, const sentence_tkzo *st)
{
    FILE *file = path != nullptr ? fopen(path, "wb") : nullptr;
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.\n", path != nullptr ? path : "(null)");
        return 0;
    }
    // The && keeps the record from being written after a failed header.
    const bool written = write_file_type(file, 1, SENTENCE_TKZO_TYPE) != 0 && write_sentence_tkzo(file, st) != 0;
    // The close comes first in the expression so that it runs even when writing failed, and its
    // result counts because buffered bytes may only fail to reach the file then.
    return p_fclose(file) == 0 && written ? 1 : 0;
}

// ---------------------------------------------------------------------------------------
// Memory image: the record, then the tokenizer's image and the matcher's.

namespace {

uint64_t mem_tokenizer(const tokenizer_o *tk)
{
    // A tokenizer kind without this slot measures as 0 bytes instead of being called through a
    // null pointer.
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

constexpr image_nested_ops tokenizer_image = nested_image_ops<tokenizer_o, mem_tokenizer, serialize_tokenizer,
                                                              serialize_tokenizer_to_file,
                                                              offset_pointers_tokenizer_o_with_plmr>;
constexpr image_nested_ops matcher_image =
    nested_image_ops<fpat, mem_fpat, serialize_fpat, serialize_to_file_fpat, offset_pointers_fpat_with_plmr>;

// Every pointer of the record, in image order: the copier and the relocator walk this list.
const image_field<sentence_tkzo> image_fields[] = {
    image_nested<sentence_tkzo>(offsetof(sentence_tkzo, word_tokenizer), tokenizer_image),
    image_nested<sentence_tkzo>(offsetof(sentence_tkzo, break_matcher), matcher_image),
};

// Copies only the plain values. The pointer fields are left to image_fields, and on_heap is not
// carried over because it describes a record in memory.
void fill_record(sentence_tkzo *record, const sentence_tkzo *st)
{
    record->count = st->count;
    record->owner = st->owner;
    record->keep_breaks = st->keep_breaks;
}

// A part that could not be laid (a tokenizer kind without an image) fails the whole image.
bool parts_have_images(const sentence_tkzo *st)
{
    // Both slots are needed, one to measure and one to lay the bytes. The serializers ask this
    // before they write anything.
    if (st->word_tokenizer != nullptr &&
        (st->word_tokenizer->slots.mem == nullptr || st->word_tokenizer->slots.serialize == nullptr)) {
        QV_RAISE(QV_ERR_ERROR, "The word tokenizer (kind %u) has no memory image.\n", st->word_tokenizer->kind);
        return false;
    }
    return true;
}

// A record rebuilt without a caller's region: the record with the region its parts were
// rebuilt in, both freed by rm_client_shmem_sentence_tkzo.
struct relocated_on_heap {
    sentence_tkzo record;
    plmr *region;
};
// Callers hold a pointer to the record alone; the cast back to the whole block in
// rm_client_shmem_sentence_tkzo works only while the record is its first member.
static_assert(offsetof(relocated_on_heap, record) == 0);

// What relocation took outside the region for the word tokenizer (an automaton tokenizer's
// part alphabet comes from the heap whatever the region) goes back; each kind's release
// leaves what lies in a region alone. The field is cleared so the record never reaches it twice.
void release_relocated_word_tokenizer(sentence_tkzo *record)
{
    tokenizer_o *tk = record->word_tokenizer;
    record->word_tokenizer = nullptr;
    if (tk != nullptr && tk->slots.rm_client_shmem != nullptr)
        tk->slots.rm_client_shmem(tk);
}

}  // namespace

// With a tokenizer image of 100 bytes, the record takes bytes 0 to 31, the tokenizer 32 to 131,
// and the matcher starts at 136, the next multiple of 8.
uint64_t mem_sentence_tkzo(const sentence_tkzo *st)
{
    return st == nullptr ? 0 : mem_image_fields(st, image_fields);
}

uint64_t serialize_sentence_tkzo(void *buffer, const sentence_tkzo *st)
{
    if (buffer == nullptr || st == nullptr || !parts_have_images(st))
        return 0;
    const uint64_t expected = mem_sentence_tkzo(st);
    const uint64_t n = serialize_image_fields(buffer, st, image_fields, {fill_record});
    // A total that differs from the measured size is reported as 0, so a caller never gets a
    // length that disagrees with mem_sentence_tkzo.
    return n == expected ? n : 0;
}

uint64_t serialize_to_file_sentence_tkzo(FILE *file, const sentence_tkzo *st)
{
    if (file == nullptr || st == nullptr || !parts_have_images(st))
        return 0;
    const uint64_t expected = mem_sentence_tkzo(st);
    const uint64_t n = serialize_to_file_image_fields(file, st, image_fields, {fill_record});
    return n == expected ? n : 0;
}

// Rebuilds the parts into a region, the caller's or a new one, while the record itself is
// assembled on the stack. It is copied to its final place only after every check has passed.
sentence_tkzo *offset_pointers_sentence_tkzo_with_plmr(const void *image, const image_extent *extent, plmr *pool)
{
    plmr *region = pool != nullptr ? pool : init_plmr(MMAP_IMAGE_REGION_BLOCK);
    if (region == nullptr)
        return nullptr;
    sentence_tkzo record{};
    const auto *stored = static_cast<const sentence_tkzo *>(image);
    bool ok = relocate_image_record(extent, stored, &record, region, image_fields) != 0;
    record.owner = -1;
    record.on_heap = 0;
    if (ok && record.keep_breaks != 0 && record.keep_breaks != 1)
        ok = image_corrupt(extent) != 0;
    sentence_tkzo *st = nullptr;
    if (ok && pool != nullptr) {
        st = static_cast<sentence_tkzo *>(plmr_alloc(pool, sizeof(sentence_tkzo)));
        if (st != nullptr)
            *st = record;
    } else if (ok) {
        // Without a caller's region the record is allocated together with the pointer to its
        // private region, so one call can later free both.
        auto *own = static_cast<relocated_on_heap *>(qv_alloc(sizeof(relocated_on_heap)));
        if (own != nullptr) {
            own->record = record;
            own->record.on_heap = 1;
            own->region = region;
            st = &own->record;
        }
    }
    if (st == nullptr) {
        // Reached when relocation, the flag check or the allocation failed. The tokenizer may
        // already be rebuilt and lie in the region, so it is released before the region is freed;
        // a caller's region is left to the caller.
        release_relocated_word_tokenizer(&record);
        if (pool == nullptr)
            free_plmr(region);   // what relocation made lies there
    }
    return st;
}

sentence_tkzo *offset_pointers_sentence_tkzo(const void *image, const image_extent *extent)
{
    return offset_pointers_sentence_tkzo_with_plmr(image, extent, nullptr);
}

void rm_client_shmem_sentence_tkzo(sentence_tkzo *st)
{
    // An owner other than -1 means the record was not rebuilt over an image, and its objects are
    // held by use counts instead.
    if (st == nullptr || st->owner != -1)
        return;
    // Must come before free_plmr, since the tokenizer being released can lie in that region.
    release_relocated_word_tokenizer(st);
    if (st->on_heap == 0)
        return;   // a caller's region holds the record
    auto *own = reinterpret_cast<relocated_on_heap *>(st);
    free_plmr(own->region);
    qv_free(own);
}
