// The legacy index's memory image: one field list per record, in image order, that sizing,
// both writers and relocation walk (qvstd/mem_image.h). The file, mapping and segment steps
// are written here over the index's own top words.
#include "qvidx/qv_index/qv_index_serialized.h"

#include <cstddef>
#include <cstring>

#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_doc_table.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvmemd/mem.h"
#include "qvstd/qv_mmap.h"
#include "qvstd/file_cookies.h"
#include "qvstd/shmem.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/g_hash_long.h"

namespace {

// ---------------------------------------------------------------------------------------
// Nested parts.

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

// Writing a table's image freezes it first: a frozen table is what a loaded index holds.
uint64_t mem_hash(const g_hash_long *table)
{
    return mem_g_hash_long(const_cast<g_hash_long *>(table));
}
// The cast hands over the table itself, not a copy, so whatever the writer changes in it stays
// changed in the live document table.
uint64_t serialize_hash(void *block, const g_hash_long *table)
{
    return serialize_g_hash_long(block, const_cast<g_hash_long *>(table));
}
uint64_t serialize_to_file_hash(FILE *file, const g_hash_long *table)
{
    return serialize_to_file_g_hash_long(file, const_cast<g_hash_long *>(table));
}

// Each ops constant bundles the sizing, the two writers and the relocation of one kind of part;
// the template takes the functions in that order.
constexpr const image_nested_ops &kTokenizerOps =
    nested_image_ops<tokenizer_o, mem_tokenizer, serialize_tokenizer, serialize_to_file_tokenizer, relocate_tokenizer>;
constexpr const image_nested_ops &kDlTabOps =
    nested_image_ops<dl_tab, mem_dl_tab, serialize_dl_tab, serialize_to_file_dl_tab, offset_pointers_dl_tab_with_plmr>;
constexpr const image_nested_ops &kDStringOps =
    nested_image_ops<d_string, mem_d_string, serialize_d_string, serialize_to_file_d_string,
                     offset_pointers_d_string_with_plmr>;
constexpr const image_nested_ops &kHashOps =
    nested_image_ops<g_hash_long, mem_hash, serialize_hash, serialize_to_file_hash,
                     offset_pointers_g_hash_long_with_plmr>;

// Bytes of the image of object over fields: 0 when a present part has none, so a writer
// never lays less than the total it announced.
template <typename T, size_t N> uint64_t mem_checked(const T *object, const image_field<T> (&fields)[N])
{
    if (object == nullptr)
        return 0;
    uint64_t size = amem_size(sizeof(T));
    for (const image_field<T> &field : fields) {
        const void *value = image_field_value(object, field);
        if (value == nullptr)
            continue;
        // A part that is present but reports 0 bytes makes the whole record 0, while an absent
        // part simply adds nothing. The writers compare their own count with this total.
        const uint64_t bytes = field.ops->mem(value);
        if (bytes == 0)
            return 0;
        size += amem_size(bytes);
    }
    return size;
}

// Lays the record and its parts into block, which must have room for the bytes mem_checked
// announces. fill prepares the record's copy, so that use counts and pointers of the live object
// that the image does not carry stay out of it.
template <typename T, size_t N>
uint64_t serialize_checked(void *block, const T *object, const image_field<T> (&fields)[N],
                           void (*fill)(T *, const T *))
{
    const uint64_t expected = mem_checked(object, fields);
    if (block == nullptr || expected == 0)
        return 0;
    const uint64_t n = serialize_image_fields(block, object, fields, image_record_fill<T>{fill});
    // A count that differs from the announced size is reported as 0; the bytes already laid
    // remain, so the caller has to discard the block.
    return n == expected ? n : 0;
}

// The file counterpart of serialize_checked, under the same rule: a return of 0 can leave a partly
// written file behind.
template <typename T, size_t N>
uint64_t serialize_to_file_checked(FILE *file, const T *object, const image_field<T> (&fields)[N],
                                   void (*fill)(T *, const T *))
{
    const uint64_t expected = mem_checked(object, fields);
    if (file == nullptr || expected == 0)
        return 0;
    const uint64_t n = serialize_to_file_image_fields(file, object, fields, image_record_fill<T>{fill});
    return n == expected ? n : 0;
}

// A table indexed by document or term must cover every id the record counts.
bool covers(const dl_tab *table, uint64_t entries)
{
    // An absent table passes, since it is optional here; a table of 9 entries for 10 documents
    // does not.
    return table == nullptr || table->size >= entries;
}
// A byte string is read by index below its capacity (a build sets bytes past its length),
// all of which the relocated string holds inside the image.
bool covers(const d_string *text, uint64_t bytes)
{
    return text == nullptr || text->capacity >= bytes;
}

// A table its record counts entries of must be there when the count is not 0.
bool present(const void *table, uint64_t entries)
{
    // Unlike covers, this refuses a missing table, but says nothing about its size.
    return entries == 0 || table != nullptr;
}

// ---------------------------------------------------------------------------------------
// The index kind: a record without references.

uint64_t emit_kind(image_sink &sink, const index_type *kind)
{
    // The record is written from a zeroed local copy because kind is const and its use count must
    // read 0 in the image, while the live one keeps its own.
    alignas(index_type) unsigned char storage[sizeof(index_type)] = {};
    std::memcpy(storage, kind, sizeof(index_type));
    reinterpret_cast<index_type *>(storage)->count = 0;
    sink.put_aligned(storage, sizeof(index_type));
    return sink.position();
}

// ---------------------------------------------------------------------------------------
// The document table.

#define QV_DOCS_NESTED(field, ops) image_nested<qv_index_docs>(offsetof(qv_index_docs, field), ops)

// Sizing, writing and relocation all walk this one list, so a part added here takes part in each.
// A pointer member of the record belongs either here or in clear_docs_outside_image; in neither,
// the writer's own address would go into the image.
const image_field<qv_index_docs> kDocsFields[] = {
    QV_DOCS_NESTED(info_offsets, kDlTabOps),
    QV_DOCS_NESTED(infos, kDStringOps),
    QV_DOCS_NESTED(doc_lengths, kDlTabOps),
    QV_DOCS_NESTED(dates, kDlTabOps),
    QV_DOCS_NESTED(extern_ids, kDlTabOps),
    QV_DOCS_NESTED(extern_to_intern, kHashOps),
    QV_DOCS_NESTED(doc_types, kDStringOps),
    QV_DOCS_NESTED(bool_string_offsets, kDlTabOps),
    QV_DOCS_NESTED(bool_strings, kDStringOps),
    QV_DOCS_NESTED(term_kinds, kDStringOps),
    QV_DOCS_NESTED(bt_positions, kDlTabOps),
    QV_DOCS_NESTED(bt_list, kDlTabOps),
    QV_DOCS_NESTED(disabled, kDStringOps),
    QV_DOCS_NESTED(fids, kDlTabOps),
    QV_DOCS_NESTED(groups, kDlTabOps),
    QV_DOCS_NESTED(end_dates, kDlTabOps),
};

#undef QV_DOCS_NESTED

// What the image does not carry is empty in a rebuilt table; a forged image may hold
// anything in those words, so they are cleared after the copy as well.
void clear_docs_outside_image(qv_index_docs *docs)
{
    docs->info_bits = nullptr;
    docs->info_code = nullptr;
    docs->norms = nullptr;
    docs->string_id_offsets = nullptr;
    docs->string_ids = nullptr;
    docs->sets_per_type = nullptr;
    docs->type_bits = nullptr;
    docs->field_mapping = nullptr;
}

void fill_docs(qv_index_docs *record, const qv_index_docs *docs)
{
    // The byte copy takes over numbers and pointers alike, so the pointers outside the field list
    // have to be cleared after it, not before.
    std::memcpy(static_cast<void *>(record), docs, sizeof(qv_index_docs));
    record->use_count = 0;
    clear_docs_outside_image(record);
}

// Look-ups by document id read these tables without bounds of their own.
bool complete_docs(const qv_index_docs *d)
{
    // info_offsets needs one entry more than there are documents: with 10 documents, 10 offsets
    // are refused but 10 doc_lengths accepted. infos is measured against info_length instead, and
    // the last three tables only have to exist when their counts are not 0.
    const uint64_t n = d->nb_docs;
    return covers(d->info_offsets, n + 1) && covers(d->doc_lengths, n) && covers(d->dates, n) &&
           covers(d->extern_ids, n) && covers(d->bt_positions, n) && covers(d->fids, n) && covers(d->groups, n) &&
           covers(d->end_dates, n) && covers(d->doc_types, n) && covers(d->infos, d->info_length) &&
           present(d->term_kinds, d->term_kinds_length) && present(d->disabled, d->disabled_length) &&
           present(d->bool_string_offsets, d->nb_bool_strings);
}

// ---------------------------------------------------------------------------------------
// The index record.

uint64_t mem_kind_part(const index_type *kind)
{
    return mem_index_type(kind);
}
uint64_t serialize_kind_part(void *block, const index_type *kind)
{
    return serialize_index_type(block, kind);
}
uint64_t serialize_to_file_kind_part(FILE *file, const index_type *kind)
{
    return serialize_to_file_index_type(file, kind);
}
// These forward to the public functions defined further down, so the document table nested in an
// index is laid out by the same code as one written alone.
uint64_t mem_docs_part(const qv_index_docs *docs)
{
    return mem_qv_index_docs(docs);
}
uint64_t serialize_docs_part(void *block, const qv_index_docs *docs)
{
    return serialize_qv_index_docs(block, docs);
}
uint64_t serialize_to_file_docs_part(FILE *file, const qv_index_docs *docs)
{
    return serialize_to_file_qv_index_docs(file, docs);
}

constexpr const image_nested_ops &kKindOps =
    nested_image_ops<index_type, mem_kind_part, serialize_kind_part, serialize_to_file_kind_part,
                     offset_pointers_index_type_with_plmr>;
constexpr const image_nested_ops &kDocsOps =
    nested_image_ops<qv_index_docs, mem_docs_part, serialize_docs_part, serialize_to_file_docs_part,
                     offset_pointers_qv_index_docs_with_plmr>;

#define QV_INDEX_NESTED(field, ops) image_nested<qv_index>(offsetof(qv_index, field), ops)

// The nested document table is one field here and brings its own list with it. The same rule holds
// as for kDocsFields: a pointer member is either listed or cleared in clear_index_outside_image.
const image_field<qv_index> kIndexFields[] = {
    QV_INDEX_NESTED(index_type, kKindOps),   QV_INDEX_NESTED(tokenizer, kTokenizerOps),
    QV_INDEX_NESTED(docs, kDocsOps),         QV_INDEX_NESTED(ft, kDlTabOps),
    QV_INDEX_NESTED(docft, kDlTabOps),       QV_INDEX_NESTED(tdpos, kDlTabOps),
    QV_INDEX_NESTED(lastdoc, kDlTabOps),
};

#undef QV_INDEX_NESTED

// Every reference of the record the image does not carry: empty in the image and in a
// rebuilt index, whatever a forged image holds there.
void clear_index_outside_image(qv_index *index)
{
    // image_base goes too, so serialize_qv_index and offset_pointers_qv_index_with_plmr set it
    // after this step; set before, it would be lost.
    index->image_base = nullptr;
    index->image_map = nullptr;
    index->image_pool = nullptr;
    index->image_size = 0;
    index->alph = nullptr;
    index->txtpos = nullptr;
    index->cf = nullptr;
    index->td = nullptr;
    index->td_file = nullptr;
    index->td_path = nullptr;
    index->td_map = nullptr;
    index->td_buffer = nullptr;
    index->skip_file = nullptr;
    index->skip_buffer = nullptr;
    index->tdp_file = nullptr;
    index->idxp_ft = nullptr;
    index->idxp_tdpos = nullptr;
    index->tocc = nullptr;
    index->tocc_file = nullptr;
    index->tocc_path = nullptr;
    index->prefix = nullptr;
    index->aux = nullptr;
    index->tknpos = nullptr;
    index->tokens_file = nullptr;
    index->tc_file = nullptr;
    index->tc_len = nullptr;
    index->tc_pos = nullptr;
    index->tc_hufftab = nullptr;
    index->tcx_file = nullptr;
    index->tcx_len = nullptr;
    index->tcx_pos = nullptr;
    index->patch = nullptr;
    index->fast_sets = nullptr;
    index->set1_matcher = nullptr;
    index->set2_matcher = nullptr;
    index->concpos = nullptr;
    index->conc_file = nullptr;
    index->conc_path = nullptr;
    index->cat = nullptr;
    index->query_speller = nullptr;
    index->tx = nullptr;
    index->thesaurus = nullptr;
    index->main_patch = nullptr;
}

void fill_index(qv_index *record, const qv_index *index)
{
    std::memcpy(static_cast<void *>(record), index, sizeof(qv_index));
    record->count = 0;
    clear_index_outside_image(record);
}

// Term look-ups index these tables by term number up to max_term.
bool complete_index(const qv_index *x)
{
    // The highest term number is itself an index, hence the + 1, added in 64 bits: max_term 99
    // needs 100 entries.
    const uint64_t terms = static_cast<uint64_t>(x->max_term) + 1;
    return covers(x->ft, terms) && covers(x->docft, terms) && covers(x->tdpos, terms) && covers(x->lastdoc, terms);
}

// A relocated tokenizer's kind may hold state outside the pool; its own slot gives it back.
void release_tokenizer(tokenizer_o *tk)
{
    // The slot function is called with the tokenizer itself, so this has to run while the memory
    // holding the tokenizer is still there.
    if (tk != nullptr && tk->slots.rm_client_shmem != nullptr)
        tk->slots.rm_client_shmem(tk);
}

// One record from the pool, or from the heap when pool is null; heap copies are the caller's to
// give back with qv_free.
template <typename T> T *new_copy(plmr *pool)
{
    return static_cast<T *>(image_copy_alloc(pool, 1, sizeof(T)));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Sizes and writers.

uint64_t mem_index_type(const index_type *kind)
{
    return kind == nullptr ? 0 : amem_size(sizeof(index_type));
}

uint64_t serialize_index_type(void *block, const index_type *kind)
{
    if (kind == nullptr || block == nullptr)
        return 0;
    image_sink sink(block);
    return emit_kind(sink, kind);
}

uint64_t serialize_to_file_index_type(FILE *file, const index_type *kind)
{
    if (kind == nullptr || file == nullptr)
        return 0;
    const long start = ftell(file);
    // ftell fails with -1 on a stream that cannot seek; cast to unsigned, that would pass for a
    // huge start position.
    if (start < 0)
        return 0;
    image_sink sink(file, static_cast<uint64_t>(start));
    const uint64_t bytes = emit_kind(sink, kind);
    return sink.ok() ? bytes : 0;
}

uint64_t mem_qv_index_docs(const qv_index_docs *docs)
{
    return mem_checked(docs, kDocsFields);
}

uint64_t serialize_qv_index_docs(void *block, const qv_index_docs *docs)
{
    return serialize_checked(block, docs, kDocsFields, fill_docs);
}

uint64_t serialize_to_file_qv_index_docs(FILE *file, const qv_index_docs *docs)
{
    return serialize_to_file_checked(file, docs, kDocsFields, fill_docs);
}

uint64_t mem_qv_index(const qv_index *index)
{
    return mem_checked(index, kIndexFields);
}

uint64_t serialize_qv_index(void *block, const qv_index *index)
{
    const uint64_t bytes = serialize_checked(block, index, kIndexFields, fill_index);
    // fill_index left image_base null in the image. The block's address is stored here so that a
    // loader, finding the image elsewhere, knows the base its stored pointers were laid for. 0
    // bytes may mean that block is null, so nothing is stored then.
    if (bytes != 0)
        static_cast<qv_index *>(block)->image_base = block;
    return bytes;
}

// image_base stays null in a file written this way, so a loader takes 0 as the base of the stored
// pointers.
uint64_t serialize_to_file_qv_index(FILE *file, const qv_index *index)
{
    return serialize_to_file_checked(file, index, kIndexFields, fill_index);
}

namespace {

// Gives serialize_qv_index the untyped signature that write_image_block takes.
uint64_t serialize_top(void *block, const void *index)
{
    return serialize_qv_index(block, static_cast<const qv_index *>(index));
}

}  // namespace

int write_mmapfile_qv_index(const qv_index *index, FILE *file, uint64_t *size)
{
    if (index == nullptr || file == nullptr)
        return 0;
    // The size announced here and the one serialize_top works out again come from the same fields,
    // so index must not change in between.
    return write_image_block(file, mem_qv_index(index), size, serialize_top, index);
}

int create_mmapfile_qv_index(const qv_index *index, const char *path, uint64_t *size)
{
    if (index == nullptr)
        return 0;
    return write_image_file(path, "wb", true, [&](FILE *file) { return write_mmapfile_qv_index(index, file, size); });
}

int create_mmapfile_direct_qv_index(const qv_index *index, const char *path)
{
    if (index == nullptr)
        return 0;
    // The records go straight to the file, without a block for the whole image. The byte count is
    // reduced to 1 or 0 because, narrowed to int, it could turn into 0, as 4294967296 does.
    return write_image_file(path, "w+b", true,
                            [&](FILE *file) { return serialize_to_file_qv_index(file, index) != 0 ? 1 : 0; });
}

// ---------------------------------------------------------------------------------------
// Relocation.

index_type *offset_pointers_index_type_with_plmr(const index_type *image, const image_extent *extent, plmr *pool)
{
    // The extent test comes before any read of image, so a record reaching past the end of the
    // image is refused.
    if (image == nullptr || extent == nullptr || !image_holds(extent, image, sizeof(index_type), 8))
        return nullptr;
    auto *copy = new_copy<index_type>(pool);
    if (copy == nullptr)
        return nullptr;
    std::memcpy(static_cast<void *>(copy), image, sizeof(index_type));
    copy->owner = static_cast<decltype(copy->owner)>(-1);
    return copy;
}

index_type *offset_pointers_index_type(const index_type *image, const image_extent *extent)
{
    return offset_pointers_index_type_with_plmr(image, extent, nullptr);
}

namespace {

// Heap copies of a table's records, made when no pool was given.
void release_docs_heap(qv_index_docs *docs)
{
    // Follows the field list to give back what relocation made. Parts are told apart by the
    // address of their ops, since a hash table needs its own free function while the others go to
    // qv_free.
    for (const image_field<qv_index_docs> &field : kDocsFields) {
        void *part = const_cast<void *>(image_field_value(docs, field));
        if (part == nullptr)
            continue;
        if (field.ops == &kHashOps)
            free_g_hash_long(static_cast<g_hash_long *>(part));
        else
            qv_free(part);
        set_image_field(docs, field, 0);
    }
}

}  // namespace

// Without a pool the copies are on the heap, and a failure frees them here; with one they stay in
// the pool until its owner frees it.
qv_index_docs *offset_pointers_qv_index_docs_with_plmr(const qv_index_docs *image, const image_extent *extent,
                                                       plmr *pool)
{
    if (image == nullptr || extent == nullptr)
        return nullptr;
    auto *copy = new_copy<qv_index_docs>(pool);
    if (copy == nullptr)
        return nullptr;
    int ok = relocate_image_record(extent, image, copy, pool, kDocsFields);
    clear_docs_outside_image(copy);
    copy->owner = static_cast<decltype(copy->owner)>(-1);
    // Checked only after a successful relocation, when the tables are in place, so an earlier
    // failure is not reported a second time.
    if (ok && !complete_docs(copy))
        ok = image_corrupt(extent);
    if (!ok) {
        if (pool == nullptr) {
            release_docs_heap(copy);
            qv_free(copy);
        }
        return nullptr;
    }
    return copy;
}

qv_index_docs *offset_pointers_qv_index_docs(const qv_index_docs *image, const image_extent *extent)
{
    return offset_pointers_qv_index_docs_with_plmr(image, extent, nullptr);
}

// Relocates the index and its parts into one region. With a null pool it makes a region of its
// own, so that the record and its parts go away together with one free_plmr; state the tokenizer
// holds outside the region is the exception, and release_tokenizer sees to it.
qv_index *offset_pointers_qv_index_with_plmr(const qv_index *image, const image_extent *extent, plmr *pool)
{
    if (extent == nullptr)
        return nullptr;
    if (image == nullptr) {   // an empty extent: nothing to hold the record
        image_corrupt(extent);
        return nullptr;
    }
    plmr *own = pool == nullptr ? init_plmr(MMAP_IMAGE_REGION_BLOCK) : nullptr;
    plmr *region = pool != nullptr ? pool : own;
    if (region == nullptr)
        return nullptr;
    auto *copy = new_copy<qv_index>(region);
    if (copy == nullptr) {
        free_plmr(own);
        return nullptr;
    }
    int ok = relocate_image_record(extent, image, copy, region, kIndexFields);
    clear_index_outside_image(copy);
    copy->owner = static_cast<decltype(copy->owner)>(-1);
    copy->image_base = const_cast<char *>(extent->begin);
    // Null when the caller gave the pool, which keeps rm_offset_qv_index from freeing a region the
    // index does not own.
    copy->image_pool = own;
    if (ok && !complete_index(copy))
        ok = image_corrupt(extent);
    if (!ok) {
        // Before the region goes, as the tokenizer lies in it.
        release_tokenizer(copy->tokenizer);
        free_plmr(own);
        return nullptr;
    }
    return copy;
}

qv_index *offset_pointers_qv_index(const qv_index *image, const image_extent *extent)
{
    return offset_pointers_qv_index_with_plmr(image, extent, nullptr);
}

qv_index *deserialize_qv_index(const void *image, uint64_t length, plmr *pool)
{
    if (image == nullptr)
        return nullptr;
    // The length must cover the record before image_base can be read from it.
    if (length < sizeof(qv_index)) {
        QV_RAISE(QV_ERR_ERROR, "%s: corrupt image\n", "memory image");
        return nullptr;
    }
    const auto *stored = static_cast<const qv_index *>(image);
    const image_extent extent =
        image_extent_of(image, length, reinterpret_cast<uintptr_t>(stored->image_base), nullptr);
    return offset_pointers_qv_index_with_plmr(stored, &extent, pool);
}

// Undoes offset_pointers_qv_index_with_plmr for an index marked with owner -1; others are left
// alone. With a private region the record itself is gone afterwards; with a caller's pool only the
// tokenizer's state is released, and the rest stays until the pool is freed.
void rm_offset_qv_index(qv_index *index)
{
    if (index == nullptr || index->owner != static_cast<decltype(index->owner)>(-1))
        return;
    plmr *own = index->image_pool;   // may hold the record itself: read it first
    release_tokenizer(index->tokenizer);
    index->tokenizer = nullptr;
    free_plmr(own);
}

// ---------------------------------------------------------------------------------------
// Mapped files.

qv_index *get_mmap_qv_index_with_plmr(const char *path, plmr *pool)
{
    // This does not recurse without end: get_mmap_qv_index makes a pool and comes back here with
    // it.
    if (pool == nullptr)
        return get_mmap_qv_index(path);
    // Opened only to tell a file that cannot be opened from a failed mapping, each with its own
    // message.
    FILE *probe = path != nullptr ? fopen(path, "rb") : nullptr;
    if (probe == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", path != nullptr ? path : "(null)");
        return nullptr;
    }
    p_fclose(probe);
    uint64_t length = 0;
    void *mapping = get_mmap_file(path, &length);
    if (mapping == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "mmap() load error\n");
        return nullptr;
    }
    if (length < sizeof(qv_index)) {
        qv_munmap(mapping, length);
        QV_RAISE(QV_ERR_ERROR, "%s: corrupt image\n", path);
        return nullptr;
    }
    const auto *stored = static_cast<const qv_index *>(mapping);
    const image_extent extent =
        image_extent_of(mapping, length, reinterpret_cast<uintptr_t>(stored->image_base), path);
    qv_index *index = offset_pointers_qv_index_with_plmr(stored, &extent, pool);
    if (index == nullptr) {
        // A failed relocation leaves no index to hold the mapping, so it is undone here; the pool
        // remains the caller's.
        qv_munmap(mapping, length);
        return nullptr;
    }
    // The index works on the mapped bytes, so the mapping must last as long as it does;
    // free_mmap_qv_index needs both values to unmap it.
    index->image_map = mapping;
    index->image_size = length;
    // The pool belongs to the caller; get_mmap_qv_index puts its own in this member after the
    // call.
    index->image_pool = nullptr;
    return index;
}

qv_index *get_mmap_qv_index(const char *path)
{
    plmr *pool = init_plmr(MMAP_IMAGE_REGION_BLOCK);
    if (pool == nullptr)
        return nullptr;
    qv_index *index = get_mmap_qv_index_with_plmr(path, pool);
    if (index == nullptr) {
        free_plmr(pool);
        return nullptr;
    }
    index->image_pool = pool;
    return index;
}

void free_mmap_qv_index(qv_index *index)
{
    if (index == nullptr)
        return;
    plmr *pool = index->image_pool;   // holds the record itself: read everything first
    void *map = index->image_map;
    const uint64_t size = index->image_size;
    // The tokenizer goes first, while the mapping and the pool it may refer to are still there.
    release_tokenizer(index->tokenizer);
    index->tokenizer = nullptr;
    // An index without a mapping, such as one from get_shmem_qv_index, ends in the error too.
    if (map == nullptr || qv_munmap(map, size) != 0)
        QV_RAISE(QV_ERR_ERROR, "Not a valid mmap()'ed object\n");
    free_plmr(pool);
}

// ---------------------------------------------------------------------------------------
// Shared memory.

void *share_mem_qv_index(const qv_index *index, int key, uint64_t *size)
{
    if (index == nullptr)
        return nullptr;
    // The segment is created with exactly this size; a caller gets it back through size and can
    // pass it on to get_shmem_qv_index.
    const uint64_t bytes = mem_qv_index(index);
    if (bytes == 0)
        return nullptr;
    void *segment = qv_create_shmem(key, bytes);
    if (segment == nullptr)
        return nullptr;
    // A half-laid image must not stay under the key for a loader to attach.
    if (serialize_qv_index(segment, index) != bytes) {
        qv_remove_shmem(key, segment);
        return nullptr;
    }
    if (size != nullptr)
        *size = bytes;
    return segment;
}

qv_index *get_shmem_qv_index(int key, uint64_t size)
{
    if (size < sizeof(qv_index)) {
        QV_RAISE(QV_ERR_ERROR, "%s: corrupt image\n", "qv_index");
        return nullptr;
    }
    // The segment is attached read-only, so pointers cannot be corrected in it; relocation puts
    // corrected copies of the records in a private region instead.
    const void *address = qv_get_shmem_read_only(key, size);
    if (address == nullptr)
        return nullptr;
    const auto *stored = static_cast<const qv_index *>(address);
    const image_extent extent =
        image_extent_of(address, size, reinterpret_cast<uintptr_t>(stored->image_base), "qv_index");
    qv_index *index = offset_pointers_qv_index_with_plmr(stored, &extent, nullptr);
    if (index == nullptr) {
        qv_detach_shmem(address);
        return nullptr;
    }
    // No mapping of ours: the segment is detached, never unmapped.
    index->image_map = nullptr;
    index->image_size = size;
    return index;
}

void free_shmem_qv_index(qv_index *index)
{
    if (index == nullptr)
        return;
    // The address is read first because rm_offset_qv_index frees the region holding the record,
    // and the segment is detached last because the tokenizer may still refer to it while it is
    // released.
    const void *address = index->image_base;
    rm_offset_qv_index(index);
    qv_detach_shmem(address);
}
