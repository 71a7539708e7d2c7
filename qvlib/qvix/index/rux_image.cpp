// The index's memory image P.sidx: a 400-byte header naming the per-term tables, the skip
// table, the context tables and the images of the document table, field mapping and
// concordance record. The loaded record is not laid out as the header, so the writers
// stage a header from it and the relocator builds a record from the header.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "qvix/index/field_mapping.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/index/rux_concordance.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_error_log.h"
#include "qvix/index/rux_image.h"
#include "qvix/index/rux_index_files.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/shmem.h"
#include "qvtkzo/tokenizer_file.h"

namespace {

const char kCannotWrite[] = "%s: cannot open file for writing\n";

// The image header; byte offsets are the file's (see rux_image.h).
struct rux_image_header {
    unsigned char unused0[96];
    uint64_t self_address;               // 96
    uint64_t map_address;                // 104, 112, 120: the reader's, 0 in the image
    uint64_t map_length;
    uint64_t image_pool;
    int32_t context_level;               // 128
    unsigned char unused1[12];
    uint32_t nb_terms;                   // 144
    uint32_t unused2;
    uint32_t *term_last_doc;             // 152
    uint32_t *term_df;                   // 160
    uint64_t *term_toc_offset;           // 168
    uint32_t *term_first_skip;           // 176
    uint64_t *skip;                      // 184
    uint32_t nb_skip;                    // 192
    uint32_t skip_interval;              // 196
    uint32_t nb_docs;                    // 200: entries of the first-context table
    unsigned char unused3[12];
    uint64_t *context_offsets;           // 216
    uint64_t *context_table;             // 224
    uint64_t nb_context_table;           // 232
    unsigned char unused4[32];
    rux_docs *docs;                      // 272
    field_mapping *fields;               // 280
    unsigned char unused5[56];
    int32_t has_concordance;             // 344
    uint32_t unused6;
    rux_concordance *concordance;        // 352
    unsigned char unused7[16];
    uint64_t phrase_index;               // 376, 384, 392: cleared by the reader
    uint64_t phrase_matchers;
    uint64_t server_lock;
};

using H = rux_image_header;
// The header's bytes are the file format, so these checks stop the build when a member moves;
// otherwise images already written would be read at the wrong offsets.
static_assert(sizeof(H) == RUX_IMAGE_HEADER && offsetof(H, self_address) == RUX_IMAGE_SELF_AT);
static_assert(offsetof(H, context_level) == 128 && offsetof(H, nb_terms) == 144);
static_assert(offsetof(H, term_last_doc) == 152 && offsetof(H, skip) == 184 && offsetof(H, nb_skip) == 192);
static_assert(offsetof(H, nb_docs) == 200 && offsetof(H, context_offsets) == 216 && offsetof(H, nb_context_table) == 232);
static_assert(offsetof(H, docs) == 272 && offsetof(H, fields) == 280);
static_assert(offsetof(H, has_concordance) == 344 && offsetof(H, concordance) == 352);
static_assert(offsetof(H, phrase_index) == 376 && offsetof(H, server_lock) == 392);

// Each set of operations lets the field walk measure, write and relocate a nested image without
// knowing its type: size, copy to memory, copy to a file, and relocation into a pool.
constexpr image_nested_ops kDocsOps = nested_image_ops<rux_docs, mem_rux_docs, serialize_rux_docs,
                                                       serialize_to_file_rux_docs, offset_pointers_rux_docs_with_plmr>;
constexpr image_nested_ops kFieldsOps =
    nested_image_ops<field_mapping, mem_field_mapping, serialize_field_mapping, serialize_to_file_field_mapping,
                     offset_pointers_field_mapping_with_plmr>;
constexpr image_nested_ops kConcordanceOps =
    nested_image_ops<rux_concordance, mem_rux_concordance, serialize_rux_concordance, serialize_to_file_rux_concordance,
                     offset_pointers_rux_concordance_with_plmr>;

// The 64-bit factor widens the product before it can wrap: 1,073,741,824 terms give 4,294,967,296
// bytes, where 32-bit arithmetic would give 0.
constexpr uint64_t per_term4(const H *h) { return 4ULL * h->nb_terms; }

// The pointer fields in image order; sizer, writers and relocator all walk this list.
constexpr image_field<H> kIndexFields[] = {
    image_array<H>(offsetof(H, term_last_doc), per_term4),
    image_array<H>(offsetof(H, term_df), per_term4),
    image_array<H>(offsetof(H, term_toc_offset), [](const H *h) -> uint64_t { return 8ULL * h->nb_terms; }),
    image_array<H>(offsetof(H, term_first_skip), per_term4),
    image_array<H>(offsetof(H, skip), [](const H *h) -> uint64_t { return 8ULL * h->nb_skip; }),
    image_array<H>(offsetof(H, context_offsets), [](const H *h) -> uint64_t { return 8ULL * h->nb_docs; }),
    image_array<H>(offsetof(H, context_table), [](const H *h) -> uint64_t { return 8ULL * h->nb_context_table; }),
    image_nested<H>(offsetof(H, docs), kDocsOps),
    image_nested<H>(offsetof(H, fields), kFieldsOps),
    image_nested<H>(offsetof(H, concordance), kConcordanceOps),
};

// Copies the plain values only; the pointers come from the walk over kIndexFields, and the self
// address is patched in by the writers. A new count has to be added here as well as in stage and
// record_of, or it gets lost on the way to the image or back.
void fill_header(H *r, const H *h)
{
    r->context_level = h->context_level;
    r->nb_terms = h->nb_terms;
    r->nb_skip = h->nb_skip;
    r->skip_interval = h->skip_interval;
    r->nb_docs = h->nb_docs;
    r->nb_context_table = h->nb_context_table;
    r->has_concordance = h->has_concordance;
}
constexpr image_record_fill<H> kHeaderFill{fill_header};

// The header of a loaded record, pointing at its tables; false after reporting when the
// record lacks a part its counts promise.
bool stage(H *h, const rux *index)
{
    // Whatever is not set below must read as zero or null, above all the context fields of an
    // index without contexts.
    std::memset(static_cast<void *>(h), 0, sizeof *h);
    // Levels 0 and 1 have no context tables. The unsigned comparison puts a negative level with
    // those that have them. header_holds and record_of apply the same test, and the three must
    // stay alike.
    const bool contexts = static_cast<uint32_t>(index->context_level) > 1;
    // A null table is accepted only where its count is zero, because the walk over the fields
    // takes each table's length from the count alone.
    if (index->docs == nullptr || index->fields == nullptr ||
        (index->nb_terms > 0 && (index->term_last_doc == nullptr || index->term_df == nullptr ||
                                 index->term_toc_offset == nullptr || index->term_first_skip == nullptr)) ||
        (index->nb_skip > 0 && index->skip == nullptr) ||
        (contexts && ((index->docs->nb_docs > 0 && index->context_offsets == nullptr) ||
                      (index->nb_context_table > 0 && index->context_table == nullptr))) ||
        (index->has_concordance != 0 && index->concordance == nullptr)) {
        write_to_error_log_rux("can't write an incomplete index\n");
        return false;
    }
    h->context_level = index->context_level;
    h->nb_terms = index->nb_terms;
    h->term_last_doc = index->term_last_doc;
    h->term_df = index->term_df;
    h->term_toc_offset = index->term_toc_offset;
    h->term_first_skip = index->term_first_skip;
    h->skip = index->skip;
    h->nb_skip = index->nb_skip;
    h->skip_interval = index->skip_interval;
    if (contexts) {
        // The header's document count is the length of context_offsets, so it stays 0 for an index
        // without contexts even when the document table has entries.
        h->nb_docs = index->docs->nb_docs;
        h->context_offsets = h->nb_docs > 0 ? index->context_offsets : nullptr;
        h->nb_context_table = index->nb_context_table;
        h->context_table = h->nb_context_table > 0 ? index->context_table : nullptr;
    }
    h->docs = index->docs;
    h->fields = index->fields;
    // The flag is brought to 0 or 1 and a concordance the flag does not announce is dropped, since
    // header_holds refuses a header in which flag and pointer disagree.
    h->has_concordance = index->has_concordance != 0 ? 1 : 0;
    h->concordance = index->has_concordance != 0 ? index->concordance : nullptr;
    return true;
}

// What a query reads through the tables without checking: per-term and skip tables of
// their counts, skip starts inside the skip table, one first context per document.
bool header_holds(const H *h)
{
    // Expects a relocated header: the checks below follow docs and term_first_skip, which must
    // already be usable addresses.
    if (h->docs == nullptr || h->fields == nullptr || (h->has_concordance != 0) != (h->concordance != nullptr))
        return false;
    // Term numbers run below nb_terms, so this bound also keeps each of them different from
    // QV_NONE.
    if (h->nb_terms >= QV_NONE ||
        (h->nb_terms > 0 && (h->term_last_doc == nullptr || h->term_df == nullptr || h->term_toc_offset == nullptr ||
                             h->term_first_skip == nullptr)) ||
        (h->nb_skip > 0 && h->skip == nullptr))
        return false;
    // A start equal to nb_skip, just past the last entry, is allowed: with 10 entries 10 passes
    // and 11 fails. The loop reads the whole table, so loading takes time in proportion to the
    // number of terms.
    for (uint32_t t = 0; t < h->nb_terms; t++)
        if (h->term_first_skip[t] > h->nb_skip)
            return false;
    if (static_cast<uint32_t>(h->context_level) > 1 &&
        (h->nb_docs != h->docs->nb_docs || (h->nb_docs > 0 && h->context_offsets == nullptr) ||
         (h->nb_context_table > 0 && h->context_table == nullptr)))
        return false;
    return true;
}

// The record over a checked header; its prefix string and the record from region.
rux *record_of(const H *h, plmr *region)
{
    // Nothing is released when a step fails here: the memory belongs to region and goes when its
    // owner frees the pool.
    auto *index = static_cast<rux *>(plmr_alloc(region, sizeof(rux)));
    if (index == nullptr)
        return nullptr;
    std::memset(static_cast<void *>(index), 0, sizeof *index);
    index->prefix = init_d_string_with_plmr(100, region);
    if (index->prefix == nullptr)
        return nullptr;
    index->kind = RUX_LOCAL;
    index->mmap_level = 2;
    index->context_level = h->context_level;
    index->nb_terms = h->nb_terms;
    index->term_last_doc = h->term_last_doc;
    index->term_df = h->term_df;
    index->term_toc_offset = h->term_toc_offset;
    index->term_first_skip = h->term_first_skip;
    index->skip = h->skip;
    index->nb_skip = h->nb_skip;
    index->skip_interval = h->skip_interval;
    // Otherwise the context members keep the null and zero of the memset, whatever the header
    // holds there.
    if (static_cast<uint32_t>(h->context_level) > 1) {
        index->context_offsets = h->context_offsets;
        index->context_table = h->context_table;
        index->nb_context_table = h->nb_context_table;
    }
    index->docs = h->docs;
    index->fields = h->fields;
    index->has_concordance = h->has_concordance;
    index->concordance = h->concordance;
    return index;
}

// The record over length bytes at image, its headers and itself from region (a pool of
// its own, recorded in image_pool, when null). Releases nothing of the image on failure.
rux *rebuild(const void *image, uint64_t length, plmr *region, const char *name)
{
    // Must come before the self address is read, which a shorter image might not contain.
    if (length < sizeof(H)) {
        QV_RAISE(QV_ERR_ERROR, "%s: corrupt image\n", name != nullptr ? name : "memory image");
        return nullptr;
    }
    // The stored pointers count from this address: the block's for serialize_rux, the file
    // position for serialize_to_file_rux. In an image built at 0x5000, a pointer of 0x5190 means
    // byte 400, the first one after the header. The image can therefore be used at another address
    // than the one it was built at.
    uint64_t built_at = 0;
    std::memcpy(&built_at, static_cast<const char *>(image) + RUX_IMAGE_SELF_AT, sizeof built_at);
    const image_extent extent = image_extent_of(image, length, built_at, name);
    return offset_pointers_rux_with_plmr(image, &extent, region);
}


rux *map_rux(const char *path, plmr *region)
{
    uint64_t length = 0;
    void *mapping = map_image_file_rux(path, &length, sizeof(H));
    if (mapping == nullptr)
        return nullptr;
    rux *index = rebuild(mapping, length, region, path);
    // rebuild leaves the image to its caller, so the mapping is undone here.
    if (index == nullptr) {
        munmap(mapping, length);
        return nullptr;
    }
    // Recorded only now, because rebuild cannot tell a mapping from plain memory; free_mmap_rux
    // needs both values to unmap.
    index->image = mapping;
    index->image_length = length;
    return index;
}


}  // namespace

void *map_image_file_rux(const char *path, uint64_t *length, uint64_t min_length)
{
    // Tested apart from the mapping so that an unreadable path gets a message with its name; a
    // failed mapping and a file that is too short share the one below.
    if (access(path, R_OK) != 0) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", path);
        return nullptr;
    }
    void *mapping = get_mmap_file(path, length);
    // Callers read a header at once, so a file shorter than it is refused: with a minimum of 400
    // bytes, one of 399 is unmapped again.
    if (mapping != nullptr && *length < min_length) {
        munmap(mapping, *length);
        mapping = nullptr;
    }
    if (mapping == nullptr)
        QV_RAISE(QV_ERR_ERROR, "mmap() load error\n");
    return mapping;
}

int close_image_file_rux(FILE *file, int written, const char *path)
{
    // Closing writes out what is still buffered, so a full disk may show only here. The file is
    // closed even when written is already 0, and a failed close turns a success into 0.
    if (fclose(file) != 0)
        written = 0;
    if (!written)
        QV_RAISE(QV_ERR_ERROR, "%s: write error\n", path);
    return written;
}

// Returns 0 for an incomplete index, after stage has reported it. share_mem_rux sizes its segment
// by this, so it has to agree with what serialize_rux writes.
uint64_t mem_rux(const rux *index)
{
    H h;
    return stage(&h, index) ? mem_image_fields(&h, kIndexFields) : 0;
}

// The block must have room for mem_rux(index) bytes; its size is not passed and so not checked
// here.
uint64_t serialize_rux(void *block, const rux *index)
{
    H h;
    if (!stage(&h, index))
        return 0;
    // The pointers inside the image refer to this block, so its address is stored in the header
    // afterwards, for rebuild to read.
    const uint64_t used = serialize_image_fields(block, &h, kIndexFields, kHeaderFill);
    const uint64_t self = reinterpret_cast<uintptr_t>(block);
    std::memcpy(static_cast<char *>(block) + RUX_IMAGE_SELF_AT, &self, sizeof self);
    return used;
}

uint64_t serialize_to_file_rux(FILE *file, const rux *index)
{
    H h;
    if (!stage(&h, index))
        return 0;
    // Places are file positions; an image that does not start the file records where it starts.
    const long start = ftell(file);
    const uint64_t written = serialize_to_file_image_fields(file, &h, kIndexFields, kHeaderFill);
    // An image starting at position 4,096 gets the value 4,096 written at 4,192, the place of its
    // self address. One at position 0 needs no patch, and a failed patch makes the whole write
    // fail.
    if (written != 0 && start > 0 &&
        patch_pointer_in_stream(file, static_cast<uint64_t>(start) + RUX_IMAGE_SELF_AT, static_cast<uint64_t>(start)) != 1)
        return 0;
    return written;
}

rux *offset_pointers_rux_with_plmr(const void *image, const image_extent *extent, plmr *region)
{
    plmr *own = nullptr;
    // Without a region the record gets a pool of its own. own stays null when the caller gave one,
    // so only a pool made here is released on failure or recorded in image_pool.
    if (region == nullptr && (region = own = init_plmr(MMAP_IMAGE_REGION_BLOCK)) == nullptr)
        return nullptr;
    H h;
    rux *index = nullptr;
    // Relocation fills a local header and leaves the image's bytes alone. The content check has to
    // follow it, because it reads through the relocated pointers; a header that fails it is
    // reported as corrupt.
    if (relocate_image_record(extent, static_cast<const H *>(image), &h, region, kIndexFields) == 1) {
        if (header_holds(&h))
            index = record_of(&h, region);
        else
            image_corrupt(extent);
    }
    if (index == nullptr) {
        free_plmr(own);
        return nullptr;
    }
    index->image_pool = own;
    return index;
}

// The bytes remain the caller's and must outlive the record, whose tables lie in them. image stays
// null, so free_mmap_rux would raise on such a record, though it still frees the pool.
rux *deserialize_rux(const void *image, uint64_t length, plmr *region) { return rebuild(image, length, region, nullptr); }

int write_mmapfile_rux(const rux *index, FILE *file, uint64_t *size)
{
    return write_mmapfile_image<rux, mem_rux, serialize_rux>(index, file, size);
}

int create_mmapfile_rux(const rux *index, const char *path, uint64_t *size)
{
    FILE *file = fopen(path, "wb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, kCannotWrite, path);
        return 0;
    }
    // The image is written while the arguments are evaluated, so the file is closed only after the
    // write, and on its failure too.
    return close_image_file_rux(file, write_mmapfile_rux(index, file, size), path);
}

int create_mmapfile_direct_rux(const rux *index, const char *path)
{
    // Goes through serialize_to_file_rux, which writes the tables straight from the record, so no
    // memory block of the whole image's size is needed.
    FILE *file = fopen(path, "w+b");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, kCannotWrite, path);
        return 0;
    }
    return close_image_file_rux(file, serialize_to_file_rux(file, index) != 0, path);
}

rux *get_mmap_rux_with_plmr(const char *path, plmr *region)
{
    // The record lives in the caller's region and image_pool is null, so free_mmap_rux removes the
    // mapping but not the region, which must last as long as the record is used.
    rux *index = map_rux(path, region);
    if (index != nullptr)
        index->pool = region;
    return index;
}

rux *get_mmap_rux(const char *path) { return map_rux(path, nullptr); }

void free_mmap_rux(rux *index)
{
    if (index == nullptr)
        return;
    plmr *pool = index->image_pool;   // may hold the record itself: read it first
    // The pool goes last because image and image_length are read from a record that may lie in it.
    // A record without an image, or a failed unmapping, raises an error but does not keep the pool
    // from being freed.
    if (index->image == nullptr || munmap(index->image, index->image_length) != 0)
        QV_RAISE(QV_ERR_ERROR, "Not a valid mmap()'ed object\n");
    free_plmr(pool);
}

int share_mem_rux(const rux *index, int key, uint64_t *size)
{
    // The size is handed out even on failure, as 0 for an incomplete index. A process that
    // attaches needs this number for get_shmem_rux.
    const uint64_t bytes = mem_rux(index);
    if (size != nullptr)
        *size = bytes;
    if (bytes == 0)
        return 0;
    void *segment = qv_create_shmem(key, bytes);
    if (segment == nullptr)
        return 0;
    const uint64_t used = serialize_rux(segment, index);
    // Detaching ends only this process's view; the segment stays for others to attach by key.
    // Success requires that exactly the measured number of bytes was written.
    qv_detach_shmem(segment);
    return used == bytes ? 1 : 0;
}

rux *get_shmem_rux(int key, uint64_t size)
{
    const void *segment = qv_get_shmem_read_only(key, size);
    if (segment == nullptr)
        return nullptr;
    // The segment may be attached at another address than the one it was written at; the self
    // address stored by serialize_rux makes up for the difference.
    rux *index = rebuild(segment, size, nullptr, nullptr);
    if (index == nullptr) {
        qv_detach_shmem(segment);
        return nullptr;
    }
    // Released as a mapping: unmapping an attached segment detaches it.
    index->image = const_cast<void *>(segment);
    index->image_length = size;
    return index;
}

int create_mmap_rux(rux *index, const char *prefix)
{
    // Every name formed before anything is written: a prefix too long for one leaves no part.
    std::string sidx, tkzo, salph;
    if (!path_rux_index_file(&sidx, prefix, RUX_FILE_SIDX) || !path_rux_index_file(&tkzo, prefix, RUX_FILE_TKZO) ||
        !path_rux_index_file(&salph, prefix, RUX_FILE_SALPH))
        return 0;
    // Checked before the first file is written, like the names, so that an index without a
    // tokenizer leaves nothing behind.
    if (index->tokenizer == nullptr) {
        write_to_error_log_rux("can't write an incomplete index\n");
        return 0;
    }
    if (create_mmapfile_rux(index, sidx.c_str(), nullptr) != 1)
        return 0;
    FILE *file = fopen(tkzo.c_str(), "wb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, kCannotWrite, tkzo.c_str());
        return 0;
    }
    // The tokenizer file's header, then the tokenizer written and the file closed under the
    // tokenizer-file mutex, as every tokenizer file is.
    const int written = qv_write_int32_t(file, 1) && qv_write_int32_t(file, TOKENIZER_FILE_TYPE) &&
        TOK_O_write_rux(index->tokenizer, file) == 1;
    // The close comes first in the condition so that it runs even when writing failed; the other
    // way round a failed write would leave the file open.
    if (p_fclose_rux(file) != 0 || !written) {
        QV_RAISE(QV_ERR_ERROR, "%s: write error\n", tkzo.c_str());
        return 0;
    }
    // The alph is optional: without one the index is complete with the first two files.
    if (index->alph == nullptr)
        return 1;
    // The alph is frozen in place before its image is written, so the caller's index is changed by
    // this call; a failed freeze writes no third file.
    if (freeze_rux_alph(index->alph) != 1)
        return 0;
    return create_mmapfile_rux_alph(index->alph, salph.c_str(), nullptr);
}
