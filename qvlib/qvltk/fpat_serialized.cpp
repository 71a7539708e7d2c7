// Memory images of the phrase matcher.
//
// Image layout: the fpat record (self = the block's address, 0 in a file written directly),
// then each part present, at a multiple of 8, in this order: forward, fail, reversed,
// gram_machine, gram_symbols, out_first, out_lists, sym_closes, sym_opens, sym_nonterminal,
// gram_tab_a, gram_tab_b, gram_tab_c, gram_text, case_semantic, tokenizer, info,
// char_words (256 bytes), members (member_count places, then each member's whole image),
// extra.
#include "qvltk/fpat_serialized.h"

#include <sys/mman.h>

#include <cstring>

#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_image.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_info.h"
#include "qvmemd/mem.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/shmem.h"
#include "qvstd/static_dl2_tab.h"
#include "qvtkzo/case.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

namespace {

constexpr uint32_t CHAR_WORDS = 256;

// Typed adapters of the parts' image operations (some take their object non-const).
template <typename T> T *mutable_of(const T *object) { return const_cast<T *>(object); }


uint64_t mem_tab_part(const dl_tab *t) { return mem_dl_tab(t); }
uint64_t serialize_tab_part(void *buffer, const dl_tab *t) { return serialize_dl_tab(buffer, t); }
uint64_t file_tab_part(FILE *file, const dl_tab *t) { return serialize_to_file_dl_tab(file, t); }
dl_tab *relocate_tab_part(const dl_tab *image, const image_extent *extent, plmr *pool)
{
    return offset_pointers_dl_tab_with_plmr(image, extent, pool);
}

uint64_t mem_alph_part(const alph_o *a) { return mem_alph_o(mutable_of(a)); }
uint64_t serialize_alph_part(void *buffer, const alph_o *a) { return serialize_alph_o(buffer, mutable_of(a)); }
uint64_t file_alph_part(FILE *file, const alph_o *a) { return serialize_to_file_alph_o(file, mutable_of(a)); }
alph_o *relocate_alph_part(const alph_o *image, const image_extent *extent, plmr *pool)
{
    return offset_pointers_alph_o_with_plmr(image, extent, pool);
}

uint64_t mem_case_part(const case_semantic *cs) { return mem_case_semantic(cs); }
uint64_t serialize_case_part(void *buffer, const case_semantic *cs) { return serialize_case_semantic(buffer, cs); }
uint64_t file_case_part(FILE *file, const case_semantic *cs) { return serialize_to_file_case_semantic(file, cs); }
case_semantic *relocate_case_part(const case_semantic *image, const image_extent *extent, plmr *pool)
{
    return offset_pointers_case_semantic_with_plmr(image, extent, pool);
}

uint64_t mem_tkzo_part(const tokenizer_o *tk) { return mem_tokenizer_o(mutable_of(tk)); }
uint64_t serialize_tkzo_part(void *buffer, const tokenizer_o *tk)
{
    return serialize_tokenizer_o(buffer, mutable_of(tk));
}
uint64_t file_tkzo_part(FILE *file, const tokenizer_o *tk) { return serialize_to_file_tokenizer_o(file, mutable_of(tk)); }
tokenizer_o *relocate_tkzo_part(const tokenizer_o *image, const image_extent *extent, plmr *pool)
{
    return offset_pointers_tokenizer_o_with_plmr(image, extent, pool);
}

uint64_t mem_info_part(const fpat_info *t) { return mem_fpat_info(t); }
uint64_t serialize_info_part(void *buffer, const fpat_info *t) { return serialize_fpat_info(buffer, t); }
uint64_t file_info_part(FILE *file, const fpat_info *t) { return serialize_to_file_fpat_info(file, t); }
fpat_info *relocate_info_part(const fpat_info *image, const image_extent *extent, plmr *pool)
{
    return offset_pointers_fpat_info_with_plmr(image, extent, pool);
}

uint64_t mem_extra_part(const static_dl2_tab *t) { return mem_static_dl2_tab(t); }
uint64_t serialize_extra_part(void *buffer, const static_dl2_tab *t) { return serialize_static_dl2_tab(buffer, t); }
uint64_t file_extra_part(FILE *file, const static_dl2_tab *t) { return serialize_to_file_static_dl2_tab(file, t); }
static_dl2_tab *relocate_extra_part(const static_dl2_tab *image, const image_extent *extent, plmr *pool)
{
    return offset_pointers_static_dl2_tab_with_plmr(image, extent, pool);
}

fpat *relocate_member(const fpat *image, const image_extent *extent, plmr *pool)
{
    return offset_pointers_fpat_with_plmr(image, extent, pool);
}

constexpr image_nested_ops kTabOps =
    nested_image_ops<dl_tab, mem_tab_part, serialize_tab_part, file_tab_part, relocate_tab_part>;
constexpr image_nested_ops kAlphOps =
    nested_image_ops<alph_o, mem_alph_part, serialize_alph_part, file_alph_part, relocate_alph_part>;
constexpr image_nested_ops kCaseOps =
    nested_image_ops<case_semantic, mem_case_part, serialize_case_part, file_case_part, relocate_case_part>;
constexpr image_nested_ops kTkzoOps =
    nested_image_ops<tokenizer_o, mem_tkzo_part, serialize_tkzo_part, file_tkzo_part, relocate_tkzo_part>;
constexpr image_nested_ops kInfoOps =
    nested_image_ops<fpat_info, mem_info_part, serialize_info_part, file_info_part, relocate_info_part>;
constexpr image_nested_ops kExtraOps =
    nested_image_ops<static_dl2_tab, mem_extra_part, serialize_extra_part, file_extra_part, relocate_extra_part>;
constexpr image_nested_ops kMemberOps =
    nested_image_ops<fpat, mem_fpat, serialize_fpat, serialize_to_file_fpat, relocate_member>;

uint64_t out_first_bytes(const fpat *m) { return uint64_t{m->out_first_count} * 4; }
uint64_t out_lists_bytes(const fpat *m) { return uint64_t{m->out_lists_count} * 4; }
uint64_t sym_bytes(const fpat *m) { return m->sym_count; }
uint64_t sym_words(const fpat *m) { return uint64_t{m->sym_count} * 4; }
uint64_t gram_tab_bytes(const fpat *m) { return uint64_t{m->gram_state_count} * 4; }
uint64_t gram_text_bytes(const fpat *m) { return m->gram_text_len; }
uint64_t char_words_bytes(const fpat *) { return CHAR_WORDS; }
uint64_t member_count_of(const fpat *m) { return m->member_count; }

// Every pointer field of the record, in image order: the copier and the relocator both
// walk this list.
const image_field<fpat> kFpatFields[] = {
    image_nested<fpat>(offsetof(fpat, forward), fso_nested_image_ops),
    image_nested<fpat>(offsetof(fpat, fail), kTabOps),
    image_nested<fpat>(offsetof(fpat, reversed), fso_nested_image_ops),
    image_nested<fpat>(offsetof(fpat, gram_machine), fso_nested_image_ops),
    image_nested<fpat>(offsetof(fpat, gram_symbols), kAlphOps),
    image_array<fpat>(offsetof(fpat, out_first), out_first_bytes),
    image_array<fpat>(offsetof(fpat, out_lists), out_lists_bytes),
    image_array<fpat>(offsetof(fpat, sym_closes), sym_bytes),
    image_array<fpat>(offsetof(fpat, sym_opens), sym_bytes),
    image_array<fpat>(offsetof(fpat, sym_nonterminal), sym_words),
    image_array<fpat>(offsetof(fpat, gram_tab_a), gram_tab_bytes),
    image_array<fpat>(offsetof(fpat, gram_tab_b), gram_tab_bytes),
    image_array<fpat>(offsetof(fpat, gram_tab_c), gram_tab_bytes),
    image_array<fpat>(offsetof(fpat, gram_text), gram_text_bytes),
    image_nested<fpat>(offsetof(fpat, case_semantic), kCaseOps),
    image_nested<fpat>(offsetof(fpat, tokenizer), kTkzoOps),
    image_nested<fpat>(offsetof(fpat, info), kInfoOps),
    image_array<fpat>(offsetof(fpat, char_words), char_words_bytes),
    image_nested_array<fpat>(offsetof(fpat, members), member_count_of, kMemberOps),
    image_nested<fpat>(offsetof(fpat, extra), kExtraOps),
};

// The scalars of the record; the parts' places are filled in by the walk, and the words
// that describe a mapping stay 0 until one is made.
void fill_record(fpat *record, const fpat *m)
{
    memcpy(static_cast<void *>(record), m, sizeof *m);
    record->top = mmap_top_words{};
}

constexpr image_record_fill<fpat> kFpatFill = {fill_record};

void set_self(void *block, uint64_t self)
{
    memcpy(static_cast<char *>(block) + offsetof(fpat, top) + offsetof(mmap_top_words, self_address), &self,
           sizeof self);
}

// An array the look-ups index by its count must be there when the count says so.
bool counts_hold(const fpat *m)
{
    auto missing = [](uint64_t count, const void *array) { return count != 0 && array == nullptr; };
    if (missing(m->member_count, m->members) || missing(m->out_first_count, m->out_first) ||
        missing(m->out_lists_count, m->out_lists) || missing(m->gram_text_len, m->gram_text) ||
        missing(m->gram_state_count, m->gram_tab_a) || missing(m->gram_state_count, m->gram_tab_b) ||
        missing(m->gram_state_count, m->gram_tab_c))
        return false;
    if (m->gram_machine != nullptr && (missing(m->sym_count, m->sym_closes) || missing(m->sym_count, m->sym_opens) ||
                                       missing(m->sym_count, m->sym_nonterminal)))
        return false;
    if (m->fail_count != 0 && (m->fail == nullptr || m->fail->size < m->fail_count))
        return false;
    return true;
}

// The band alphabets an automaton over an image makes on first use (a dump asks for them)
// are the record's, on the heap.
void release_band_alphabets(fso *f)
{
    if (f == nullptr)
        return;
    rm_alph_o(f->alph0, 0);
    rm_alph_o(f->alph1, 0);
    f->alph0 = nullptr;
    f->alph1 = nullptr;
}

// Alphabet shells rebuilt over an image live on the heap whatever the pool: the matcher
// and each member give theirs back here.
void release_relocated_parts(fpat *m)
{
    if (m == nullptr)
        return;
    rm_alph_o(m->gram_symbols, 0);
    m->gram_symbols = nullptr;
    release_band_alphabets(m->forward);
    release_band_alphabets(m->reversed);
    release_band_alphabets(m->gram_machine);
    if (m->members != nullptr)
        for (uint32_t i = 0; i < m->member_count; i++)
            release_relocated_parts(m->members[i]);
}

fpat *relocate_into(const fpat *image, const image_extent *extent, plmr *pool)
{
    // Members are nested images: the shared relocation refuses one that does not lie after
    // its union's record or nests too deep.
    auto *copy = static_cast<fpat *>(image_copy_alloc(pool, 1, sizeof(fpat)));
    if (copy == nullptr)
        return nullptr;
    const bool ok = relocate_image_record(extent, image, copy, pool, kFpatFields) == 1;
    // What was made lies in the pool and goes with it, but for the heap shells.
    if (!ok) {
        release_relocated_parts(copy);
        return nullptr;
    }
    copy->top = mmap_top_words{};
    copy->top.owner = -1;
    if (!counts_hold(copy)) {
        release_relocated_parts(copy);
        image_corrupt(extent);
        return nullptr;
    }
    // Flags that promise a part the image does not hold are dropped, not followed.
    if (copy->char_words == nullptr)
        copy->char_words_used = 0;
    if (copy->extra == nullptr)
        copy->extra_rows = 0;
    return copy;
}

// The image's bytes, or 0 when a part has no image: such a part sizes to 0 after its own
// error, and the image would have a hole where its places point. One pass, each part
// sized once, so nested unions cost no more than their parts.
uint64_t checked_mem(const fpat *m)
{
    uint64_t size = amem_size(sizeof(fpat));
    for (const image_field<fpat> &field : kFpatFields) {
        const void *value = image_field_value(m, field);
        if (value == nullptr)
            continue;
        if (field.part == image_part::nested) {
            const uint64_t bytes = field.ops->mem(value);
            if (bytes == 0)
                return 0;
            size += amem_size(bytes);
        } else if (field.part == image_part::pointer_array) {
            size += amem_size(8 * field.count(m));
            for (uint64_t i = 0; i < field.count(m); i++)
                if (const void *entry = image_entry(m, field, i); entry != nullptr) {
                    const uint64_t bytes = field.ops->mem(entry);
                    if (bytes == 0)
                        return 0;
                    size += amem_size(bytes);
                }
        } else {
            size += image_part_bytes(m, field);
        }
    }
    return size;
}

}  // namespace

uint64_t mem_fpat(const fpat *matcher) { return checked_mem(matcher); }

uint64_t serialize_fpat(void *block, const fpat *matcher)
{
    if (checked_mem(matcher) == 0)
        return 0;
    const uint64_t used = serialize_image_fields(block, matcher, kFpatFields, kFpatFill);
    set_self(block, reinterpret_cast<uintptr_t>(block));
    return used;
}

uint64_t serialize_to_file_fpat(FILE *file, const fpat *matcher)
{
    // Places are file positions, so the image must start the file (self 0 there). A member
    // image records its own position as self, as one built in memory records its address.
    const long start = ftell(file);
    const uint64_t written = serialize_to_file_image_fields(file, matcher, kFpatFields, kFpatFill);
    if (written != 0 && start > 0 &&
        patch_pointer_in_stream(file, static_cast<uint64_t>(start) + offsetof(mmap_top_words, self_address),
                                static_cast<uint64_t>(start)) != 1)
        return 0;
    return written;
}

namespace {

const mmap_image_type kFpatImage =
    make_mmap_image_type<fpat, mem_fpat, serialize_fpat, serialize_to_file_fpat, offset_pointers_fpat_with_plmr>();

}  // namespace

int write_mmapfile_fpat(const fpat *matcher, FILE *file, uint64_t *size)
{
    return write_mmapfile_image(matcher, file, size, &kFpatImage);
}

int create_mmapfile_fpat(const fpat *matcher, const char *path, uint64_t *size)
{
    return create_mmapfile_image(matcher, path, size, &kFpatImage);
}

int create_mmapfile_direct_fpat(const fpat *matcher, const char *path)
{
    return create_mmapfile_direct_image(matcher, path, &kFpatImage);
}

fpat *get_mmap_fpat_with_plmr(const char *path, plmr *pool)
{
    // Without a pool the rebuilt records would have no owner to free them: take one of
    // our own, which free_mmap_fpat releases.
    if (pool == nullptr)
        return get_mmap_fpat(path);
    return static_cast<fpat *>(get_mmap_image_with_plmr(path, pool, &kFpatImage));
}

fpat *get_mmap_fpat(const char *path) { return static_cast<fpat *>(get_mmap_image(path, &kFpatImage)); }

void free_mmap_fpat(fpat *matcher)
{
    if (matcher == nullptr)
        return;
    release_relocated_parts(matcher);
    if (matcher->top.map_address == nullptr) {
        // Relocated in memory, not mapped: only the pool is ours.
        if (matcher->top.region != nullptr)
            free_plmr(matcher->top.region);
        return;
    }
    free_mmap_image(matcher);
}

fpat *offset_pointers_fpat_with_plmr(const fpat *image, const image_extent *extent, plmr *pool)
{
    if (pool != nullptr)
        return relocate_into(image, extent, pool);
    plmr *own = init_plmr(MMAP_IMAGE_REGION_BLOCK);
    if (own == nullptr)
        return nullptr;
    fpat *matcher = relocate_into(image, extent, own);
    if (matcher == nullptr) {
        free_plmr(own);
        return nullptr;
    }
    matcher->top.region = own;
    return matcher;
}

fpat *offset_pointers_fpat(const fpat *image, const image_extent *extent)
{
    return offset_pointers_fpat_with_plmr(image, extent, nullptr);
}

fpat *deserialize_fpat(const void *image, uint64_t length, plmr *pool)
{
    if (image == nullptr || length < sizeof(fpat)) {
        QV_RAISE(QV_ERR_ERROR, "%s: corrupt image\n", "phrase matcher");
        return nullptr;
    }
    uint64_t self = 0;
    memcpy(&self, static_cast<const char *>(image) + offsetof(mmap_top_words, self_address), sizeof self);
    const image_extent extent = image_extent_of(image, length, self, nullptr);
    return offset_pointers_fpat_with_plmr(static_cast<const fpat *>(image), &extent, pool);
}

void *share_mem_fpat(const fpat *matcher, int32_t key, uint64_t *size)
{
    const uint64_t bytes = mem_fpat(matcher);
    if (size != nullptr)
        *size = bytes;
    if (bytes == 0)
        return nullptr;
    void *segment = qv_create_shmem(key, bytes);
    if (segment == nullptr)
        return nullptr;
    memset(segment, 0, bytes);
    serialize_fpat(segment, matcher);
    return segment;
}

fpat *get_shmem_fpat(int32_t key, uint64_t size)
{
    // Read-only: relocation rebuilds records in the pool and reads the arrays in place.
    const void *segment = qv_get_shmem_read_only(key, size);
    if (segment == nullptr)
        return nullptr;
    plmr *pool = init_plmr(MMAP_IMAGE_REGION_BLOCK);
    fpat *matcher = pool != nullptr ? deserialize_fpat(segment, size, pool) : nullptr;
    if (matcher == nullptr) {
        free_plmr(pool);
        qv_detach_shmem(segment);
        return nullptr;
    }
    matcher->top.region = pool;
    matcher->top.map_address = const_cast<void *>(segment);
    matcher->top.map_length = size;
    return matcher;
}

void free_shmem_fpat(fpat *matcher)
{
    if (matcher == nullptr)
        return;
    release_relocated_parts(matcher);
    plmr *pool = matcher->top.region;   // holds the record itself: read everything first
    void *segment = matcher->top.map_address;
    if (pool != nullptr)
        free_plmr(pool);
    if (segment != nullptr)
        qv_detach_shmem(segment);
}
