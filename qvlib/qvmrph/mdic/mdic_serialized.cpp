// Memory images of a plain morphological dictionary and its code table: each lists its
// pointer fields once and the image helpers size, write and relocate them; mapped files
// and shared segments are relocated through the same checked walk.
#include "qvmrph/mdic/mdic_serialized.h"

#include <cstddef>
#include <cstring>
#include <sys/mman.h>

#include "qvcl/classifier.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_image.h"
#include "qvfs/repr/at_dir_13.h"
#include "qvmemd/mem.h"
#include "qvmrph/mdic/mdic.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/shmem.h"
#include "zade/alph_o.h"

namespace {

constexpr uint64_t kTableBytes = 256;   // lower-case and remove-accent tables

// ------------------------------------------------------------------ the code table

uint64_t code_array_bytes(const morpho_dic *m)
{
    // Four bytes for each code, widened before the multiplication: at 0x40000000 codes a 32-bit
    // product would wrap to 0, while this gives 4294967296.
    return 4 * uint64_t{m->n_codes};
}
uint64_t text_bytes(const morpho_dic *m)
{
    return m->text_size;
}
uint64_t cut_bytes(const morpho_dic *m)
{
    return m->n_cuts;
}
uint64_t prefix_code_bytes(const morpho_dic *m)
{
    // Sizes both prefix_start and prefix_cut_start, which are indexed by code like text_start.
    // With the flag off the size is 0 whatever n_codes says, matching the null pointers image_view
    // leaves.
    return m->has_prefixes != 0 ? 4 * uint64_t{m->n_codes} : 0;
}
uint64_t prefix_text_bytes(const morpho_dic *m)
{
    return m->has_prefixes != 0 ? m->prefix_size : 0;
}
uint64_t prefix_cut_bytes(const morpho_dic *m)
{
    return m->has_prefixes != 0 ? m->n_prefix_cuts : 0;
}
uint64_t accent_code_bytes(const morpho_dic *m)
{
    return m->has_accents != 0 ? 4 * uint64_t{m->n_codes} : 0;
}
uint64_t accent_bytes(const morpho_dic *m)
{
    return m->has_accents != 0 ? m->accent_size : 0;
}

// Sizing, writing and relocation all walk this one list, so a new pointer field needs a row here,
// and a line in image_view too if a flag can switch it off. Plain values travel separately,
// through fill_code_record.
const image_field<morpho_dic> kCodeFields[] = {
    image_array<morpho_dic>(offsetof(morpho_dic, text_start), code_array_bytes),
    image_array<morpho_dic>(offsetof(morpho_dic, texts), text_bytes),
    image_array<morpho_dic>(offsetof(morpho_dic, cut_start), code_array_bytes),
    image_array<morpho_dic>(offsetof(morpho_dic, cuts), cut_bytes),
    image_array<morpho_dic>(offsetof(morpho_dic, prefix_start), prefix_code_bytes),
    image_array<morpho_dic>(offsetof(morpho_dic, prefix_texts), prefix_text_bytes),
    image_array<morpho_dic>(offsetof(morpho_dic, prefix_cut_start), prefix_code_bytes),
    image_array<morpho_dic>(offsetof(morpho_dic, prefix_cuts), prefix_cut_bytes),
    image_array<morpho_dic>(offsetof(morpho_dic, accent_start), accent_code_bytes),
    image_array<morpho_dic>(offsetof(morpho_dic, accents), accent_bytes),
};

// The table as the image sees it: arrays whose flag is off are left out, not pointed past.
morpho_dic image_view(const morpho_dic *m)
{
    // A shallow copy: the arrays still belong to m, and the view is good only while m lives.
    // Clearing pointers in the copy leaves the caller's table as it was.
    morpho_dic v = *m;
    if (v.has_prefixes == 0)
        v.prefix_start = v.prefix_cut_start = nullptr, v.prefix_texts = nullptr, v.prefix_cuts = nullptr;
    if (v.has_accents == 0)
        v.accent_start = nullptr, v.accents = nullptr;
    return v;
}

void fill_code_record(morpho_dic *r, const morpho_dic *m)
{
    // Values only; the pointers are the business of kCodeFields. A scalar added to morpho_dic that
    // the lookups need after loading has to be copied here as well.
    r->count = m->count;
    r->owner = m->owner;
    r->n_codes = m->n_codes;
    r->text_size = m->text_size;
    r->n_cuts = m->n_cuts;
    r->has_prefixes = m->has_prefixes;
    r->prefix_size = m->prefix_size;
    r->n_prefix_cuts = m->n_prefix_cuts;
    r->has_accents = m->has_accents;
    r->accent_size = m->accent_size;
    r->separator = m->separator;
}
const image_record_fill<morpho_dic> kCodeFill = {fill_code_record};

// What the lookups rely on beyond the places: every start inside its array, and the texts a
// walk may run to their end on terminated.
bool code_table_holds(const morpho_dic *m)
{
    // Runs on a record whose pointers have already been relocated, because it reads the arrays
    // themselves. Null prefix_start or accent_start means that part is absent and its checks are
    // skipped; prefix_start without prefix_cut_start is refused, since both are read for the same
    // code.
    for (uint32_t k = 0; k < m->n_codes; k++) {
        if (m->text_start[k] > m->text_size || m->cut_start[k] > m->n_cuts)
            return false;
        if (m->prefix_start != nullptr &&
            (m->prefix_start[k] > m->prefix_size || m->prefix_cut_start == nullptr ||
             m->prefix_cut_start[k] > m->n_prefix_cuts))
            return false;
        if (m->accent_start != nullptr && m->accent_start[k] > m->accent_size)
            return false;
    }
    // One check of the last byte bounds the walks: with accent_size 6, accents[5] must be NUL, so
    // a walk begun at 2 stops at index 5 at the latest.
    if (m->accents != nullptr && m->accent_size != 0 && m->accents[m->accent_size - 1] != '\0')
        return false;
    return true;
}

morpho_dic *relocate_code_table(const morpho_dic *image, const image_extent *extent, plmr *region)
{
    return offset_pointers_morpho_dic_with_plmr(image, extent, region);
}

// Lets the dictionary's field list treat the code table as one nested record, handled by the same
// functions that serve a code table on its own.
constexpr image_nested_ops kCodeOps = nested_image_ops<morpho_dic, mem_morpho_dic, serialize_morpho_dic,
                                                       serialize_to_file_morpho_dic, relocate_code_table>;

// ------------------------------------------------------------------ the dictionary

uint64_t table_bytes(const mdic *)
{
    return kTableBytes;
}

constexpr image_nested_ops kClassifierOps =
    nested_image_ops<classifier, mem_classifier, serialize_classifier, serialize_to_file_classifier,
                     offset_pointers_classifier_with_plmr>;
constexpr image_nested_ops kSplitOps = nested_image_ops<at_dir_13, mem_at_dir_13, serialize_at_dir_13,
                                                        serialize_to_file_at_dir_13, offset_pointers_at_dir_13_with_plmr>;

// In image order.
const image_field<mdic> kDicFields[] = {
    image_nested<mdic>(offsetof(mdic, words), fso_nested_image_ops),
    image_nested<mdic>(offsetof(mdic, codes), kCodeOps),
    image_array<mdic>(offsetof(mdic, lower_table), table_bytes),
    image_nested<mdic>(offsetof(mdic, compound_words), kClassifierOps),
    image_nested<mdic>(offsetof(mdic, predefined_compounds), kClassifierOps),
    image_nested<mdic>(offsetof(mdic, split_table), kSplitOps),
    image_nested<mdic>(offsetof(mdic, prefix_roots_first), kClassifierOps),
    image_nested<mdic>(offsetof(mdic, prefix_roots), kClassifierOps),
    image_nested<mdic>(offsetof(mdic, spelling), kClassifierOps),
    image_array<mdic>(offsetof(mdic, accent_table), table_bytes),
    image_nested<mdic>(offsetof(mdic, normalizer), fso_nested_image_ops),
};

void fill_dic_record(mdic *r, const mdic *md)
{
    // The pointers come from kDicFields. Left out here are the fields that describe one live copy:
    // image_self is written by serialize_mdic, and lang_dic, map_address, map_length and
    // image_pool are reset on loading.
    r->kind = md->kind;
    r->count = md->count;
    r->owner = md->owner;
    r->reserved = md->reserved;
    r->germanic = md->germanic;
    r->prefix_mode = md->prefix_mode;
    r->accent_mode = md->accent_mode;
    r->utf8 = md->utf8;
    r->has_bang = md->has_bang;
    r->bang_state = md->bang_state;
}
const image_record_fill<mdic> kDicFill = {fill_dic_record};

// Only plain dictionaries whose automata all have an image can be laid out; the others are
// refused before a byte is written.
bool imageable(const mdic *md)
{
    if (md->kind != 0) {
        QV_RAISE(QV_ERR_ERROR, "A per-language dictionary has no memory image\n");
        return false;
    }
    // mem_fsobject is called only to learn whether the automaton has an image; the size itself is
    // dropped. A missing automaton is acceptable, as a null field.
    if (md->words != nullptr && mem_fsobject(md->words) == 0)
        return false;   // mem_fsobject raised
    if (md->normalizer != nullptr && mem_fsobject(md->normalizer) == 0)
        return false;
    return true;
}

// Wherever it lives, a rebuilt header leaves the image's own arrays alone.
void release_relocated_parts(mdic *md, plmr *region)
{
    // Also used on a half-relocated dictionary, whose remaining fields are still null. The region
    // must be the one given at relocation: with a null region the code table header is a heap
    // block to free, otherwise it goes with the region. lower_table and accent_table are not
    // touched, since they lie in the image.
    release_relocated_fso(md->words, region);
    release_relocated_fso(md->normalizer, region);
    if (region == nullptr)
        qv_free(md->codes);
    for (classifier *cl : {md->compound_words, md->predefined_compounds, md->prefix_roots_first, md->prefix_roots,
                           md->spelling})
        rm_classifier(cl, -1);
    rm_at_dir_13(md->split_table, -1);
    // A header inside a region outlives this call, so it must not keep pointers to released parts.
    md->words = md->normalizer = nullptr;
    md->codes = nullptr;
    md->compound_words = md->predefined_compounds = md->prefix_roots_first = md->prefix_roots = md->spelling =
        nullptr;
    md->split_table = nullptr;
}

int close_and_check(FILE *file, bool ok, const char *path)
{
    // Takes over the file. fclose flushes what is still buffered, so a full disk may show up only
    // here, and its result counts as much as the writer's.
    if (fclose(file) != 0)
        ok = false;
    if (!ok)
        remove(path);   // a partial image must not be mapped later
    return ok ? 1 : 0;
}

mdic *relocate_whole_image(const void *address, uint64_t length, plmr *region, const char *name)
{
    // The length has to cover the root record before image_self can be read from it.
    if (address == nullptr || length < sizeof(mdic)) {
        QV_RAISE(QV_ERR_ERROR, "%s: corrupt image\n", name != nullptr ? name : "mdic");
        return nullptr;
    }
    // Stored places are relative to the address the image was built at. Built at 0x1000, a stored
    // 0x1040 means offset 0x40; with the image now at 0x9000 that is 0x9040.
    const uint64_t built_at = static_cast<const mdic *>(address)->image_self;
    const image_extent extent = image_extent_of(address, length, built_at, name);
    return offset_pointers_mdic_with_plmr(static_cast<const mdic *>(address), &extent, region);
}

}  // namespace

void release_relocated_fso(fso *f, plmr *region)
{
    if (f == nullptr)
        return;
    // A null region means the whole automaton is released. Otherwise the header stays in the
    // region and only the two alphabets are released, then cleared so that a second call does not
    // meet them again.
    if (region == nullptr) {
        rm_fsobject(f);
        return;
    }
    rm_alph_o(f->alph0, f->owner);
    rm_alph_o(f->alph1, f->owner);
    f->alph0 = f->alph1 = nullptr;
}

// ------------------------------------------------------------------ code table images

uint64_t mem_morpho_dic(const morpho_dic *m)
{
    // Sizing and both writers go through image_view, so the size reported here and the bytes
    // written later agree about which optional arrays exist.
    const morpho_dic v = image_view(m);
    return mem_image_fields(&v, kCodeFields);
}

uint64_t serialize_morpho_dic(void *block, const morpho_dic *m)
{
    const morpho_dic v = image_view(m);
    return serialize_image_fields(block, &v, kCodeFields, kCodeFill);
}

uint64_t serialize_to_file_morpho_dic(FILE *file, const morpho_dic *m)
{
    const morpho_dic v = image_view(m);
    return serialize_to_file_image_fields(file, &v, kCodeFields, kCodeFill);
}

morpho_dic *offset_pointers_morpho_dic_with_plmr(const morpho_dic *image, const image_extent *extent, plmr *region)
{
    // The record is relocated and checked on the stack first, so a rejected table returns before
    // any header is allocated for it.
    alignas(morpho_dic) unsigned char storage[sizeof(morpho_dic)];
    auto *copy = reinterpret_cast<morpho_dic *>(storage);
    if (!relocate_image_record(extent, image, copy, region, kCodeFields))
        return nullptr;
    if (!code_table_holds(copy)) {
        image_corrupt(extent);
        return nullptr;
    }
    // The arrays stay in the image, so the header is marked as not owning them; the stored owner
    // value belonged to the dictionary that was written.
    copy->owner = -1;
    auto *m = static_cast<morpho_dic *>(image_copy_alloc(region, 1, sizeof(morpho_dic)));
    if (m != nullptr)
        memcpy(static_cast<void *>(m), copy, sizeof(morpho_dic));
    return m;
}

// ------------------------------------------------------------------ dictionary images

uint64_t mem_mdic(const mdic *md)
{
    // 0 is the refusal, with the error already raised by imageable; share_mem_mdic relies on it to
    // stop before creating a segment.
    if (!imageable(md))
        return 0;
    return mem_image_fields(md, kDicFields);
}

uint64_t serialize_mdic(void *block, const mdic *md)
{
    // The block must have room for mem_mdic(md) bytes. On refusal nothing is written, image_self
    // included.
    if (!imageable(md))
        return 0;
    const uint64_t used = serialize_image_fields(block, md, kDicFields, kDicFill);
    // The address the image was built at: a loader relocates from it.
    static_cast<mdic *>(block)->image_self = reinterpret_cast<uintptr_t>(block);
    return used;
}

uint64_t serialize_to_file_mdic(FILE *file, const mdic *md)
{
    if (!imageable(md))
        return 0;
    return serialize_to_file_image_fields(file, md, kDicFields, kDicFill);
}

int write_mmapfile_mdic(const mdic *md, FILE *file, uint64_t *size)
{
    return write_mmapfile_image<mdic, mem_mdic, serialize_mdic>(md, file, size);
}

int create_mmapfile_mdic(const mdic *md, const char *path, uint64_t *size)
{
    FILE *file = fopen(path, "wb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file for writing\n", path);
        return 0;
    }
    return close_and_check(file, write_mmapfile_mdic(md, file, size) != 0, path);
}

// Opening truncates whatever is at path, and a failure, a refusal by imageable included, then
// removes the file. Write to a fresh name if an older image must survive.
int create_mmapfile_direct_mdic(const mdic *md, const char *path)
{
    FILE *file = fopen(path, "w+b");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file for writing\n", path);
        return 0;
    }
    return close_and_check(file, serialize_to_file_mdic(file, md) != 0, path);
}

mdic *offset_pointers_mdic_with_plmr(const mdic *image, const image_extent *extent, plmr *region)
{
    // The record must lie within the extent before memcpy may read it.
    if (!image_holds(extent, image, sizeof(mdic), 8))
        return nullptr;
    auto *md = static_cast<mdic *>(image_copy_alloc(region, 1, sizeof(mdic)));
    if (md == nullptr)
        return nullptr;
    memcpy(static_cast<void *>(md), image, sizeof(mdic));
    // These fields hold whatever the writer stored, which means nothing in this process. The
    // mapping and segment loaders fill in the last three after success.
    md->owner = -1;
    md->lang_dic = nullptr;
    md->map_address = nullptr;
    md->map_length = 0;
    md->image_pool = nullptr;
    // A per-language record has no image: refused before any of its places is taken, so
    // the release below sees only what relocation made.
    for (const image_field<mdic> &field : kDicFields)
        set_image_field(md, field, 0);
    // image_corrupt is reached only for a non-zero kind, and its zero result becomes the failure,
    // so raising and failing are one expression. The same form is used for the state check below.
    bool ok = md->kind == 0 || image_corrupt(extent) != 0;
    if (ok)
        ok = relocate_image_fields(extent, image, md, region, kDicFields) != 0;
    // The '!' branch starts a walk at a stored state: it must be one of the automaton's.
    if (ok && md->has_bang != 0 && (md->words == nullptr || md->bang_state >= md->words->nb_states))
        ok = image_corrupt(extent) != 0;
    // Gives back the parts built so far. The header is freed only when it came from the heap; one
    // in a region stays there until the region is freed.
    if (!ok) {
        release_relocated_parts(md, region);
        if (region == nullptr)
            qv_free(md);
        return nullptr;
    }
    return md;
}

morpho_dic *offset_pointers_morpho_dic(const morpho_dic *image, const image_extent *extent)
{
    return offset_pointers_morpho_dic_with_plmr(image, extent, nullptr);
}

mdic *offset_pointers_mdic(const mdic *image, const image_extent *extent)
{
    return offset_pointers_mdic_with_plmr(image, extent, nullptr);
}

mdic *deserialize_mdic(const void *address, uint64_t length, plmr *region)
{
    // The arrays are used in place, so the memory at address must outlive the result. map_address
    // stays null: release with rm_offset_mdic and the same region, and the memory remains the
    // caller's.
    return relocate_whole_image(address, length, region, nullptr);
}

void rm_offset_mdic(mdic *md, plmr *region)
{
    if (md == nullptr)
        return;
    release_relocated_parts(md, region);
    if (region == nullptr)
        qv_free(md);
}

// ------------------------------------------------------------------ mapped files

mdic *get_mmap_mdic_with_plmr(const char *path, plmr *region)
{
    // Opened only to give an unreadable path its own message, apart from a failed mapping.
    FILE *probe = fopen(path, "rb");
    if (probe == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", path);
        return nullptr;
    }
    fclose(probe);
    uint64_t length = 0;
    void *mapping = get_mmap_file(path, &length);
    if (mapping == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "mmap() load error\n");
        return nullptr;
    }
    mdic *md = relocate_whole_image(mapping, length, region, path);
    if (md == nullptr) {
        munmap(mapping, length);
        return nullptr;
    }
    // From here the dictionary carries its mapping, and free_mmap_mdic_with_plmr unmaps it. Until
    // this point a failure has to unmap it directly, as above.
    md->map_address = mapping;
    md->map_length = length;
    return md;
}

mdic *get_mmap_mdic(const char *path)
{
    plmr *region = init_plmr(MMAP_IMAGE_REGION_BLOCK);
    if (region == nullptr)
        return nullptr;
    mdic *md = get_mmap_mdic_with_plmr(path, region);
    if (md == nullptr) {
        free_plmr(region);
        return nullptr;
    }
    // Records the private region so that free_mmap_mdic can find it. A dictionary loaded into a
    // caller's region keeps image_pool null, and that region stays the caller's to free.
    md->image_pool = region;
    return md;
}

void free_mmap_mdic_with_plmr(mdic *md, plmr *region)
{
    if (md == nullptr)
        return;
    // Read out first, because rm_offset_mdic frees md itself when the region is null.
    void *mapping = md->map_address;
    const uint64_t length = md->map_length;
    rm_offset_mdic(md, region);   // before the mapping its records look at goes
    if (mapping != nullptr && munmap(mapping, length) != 0)
        QV_RAISE(QV_ERR_ERROR, "Not a valid mmap()'ed object\n");
}

void free_mmap_mdic(mdic *md)
{
    if (md == nullptr)
        return;
    // md lives inside this region, so the pointer is saved first and the region is freed last.
    plmr *own_region = md->image_pool;
    free_mmap_mdic_with_plmr(md, own_region);
    free_plmr(own_region);
}

// ------------------------------------------------------------------ shared memory

void *share_mem_mdic(const mdic *md, int key, uint64_t *size)
{
    // The image is built directly in the segment, so image_self holds this process's address for
    // it; clients attached elsewhere relocate from that. They also need the byte count, which
    // get_shmem_mdic takes as its size.
    const uint64_t bytes = mem_mdic(md);
    if (bytes == 0)
        return nullptr;
    void *segment = qv_create_shmem(key, bytes);
    if (segment == nullptr)
        return nullptr;
    serialize_mdic(segment, md);
    if (size != nullptr)
        *size = bytes;
    return segment;
}

mdic *get_shmem_mdic(int key, uint64_t size)
{
    if (size < sizeof(mdic)) {
        QV_RAISE(QV_ERR_ERROR, "%s: corrupt image\n", "shared mdic");
        return nullptr;
    }
    // Read-only is enough: the relocated headers go into a private region, and the shared bytes
    // are not modified. Each client therefore has its own headers over common arrays.
    const void *segment = qv_get_shmem_read_only(key, size);
    if (segment == nullptr)
        return nullptr;
    plmr *region = init_plmr(MMAP_IMAGE_REGION_BLOCK);
    if (region == nullptr) {
        qv_detach_shmem(segment);
        return nullptr;
    }
    mdic *md = relocate_whole_image(segment, size, region, "shared mdic");
    if (md == nullptr) {
        free_plmr(region);
        qv_detach_shmem(segment);
        return nullptr;
    }
    // The cast only fits the field's type; the segment is still read-only and must not be written
    // through map_address.
    md->map_address = const_cast<void *>(segment);
    md->map_length = size;
    md->image_pool = region;
    return md;
}

void rm_client_shmem_mdic(mdic *md)
{
    if (md == nullptr)
        return;
    // Both are saved before anything is released, since md normally lies in the region. The parts
    // go first, while the segment their records point into is still attached, then the segment,
    // then the region. A segment is detached, not unmapped, so free_mmap_mdic is not a substitute.
    plmr *region = md->image_pool;
    const void *segment = md->map_address;
    // Headers inside the region go with it; only a header made on the heap is freed alone.
    release_relocated_parts(md, region);
    if (region == nullptr)
        qv_free(md);
    if (segment != nullptr)
        qv_detach_shmem(segment);
    free_plmr(region);
}
