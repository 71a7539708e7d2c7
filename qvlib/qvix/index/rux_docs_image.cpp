// Memory images of the index's inner records: the document table, the field mapping and
// the concordance record. Each record is its own image header; its columns follow in the
// order of its pointer fields. A rebuilt header is checked as the stream readers check
// theirs, so look-ups over a mapped table never leave it.
#include <cstddef>
#include <cstring>

#include "qvix/index/field_mapping.h"
#include "qvix/index/rux_concordance.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_image.h"
#include "qvmemd/mem.h"
#include "qvstd/mem_image.h"
#include "qvstd/qv_defs.h"
#include "qvzp/hf_ascii.h"
#include "qvzp/hf_ascii_io.h"
#include "zade/g_hash_string.h"

namespace {

// ---------------------------------------------------------------- document table

// Texts of an image whose buffer is empty point here: the accessors add offset 0 to them.
const char kNoText[1] = {'\0'};

using D = rux_docs;
// The 4ULL makes the product 64-bit before it can overflow: 0x40000000 documents give 4294967296
// bytes, where 32-bit arithmetic would give 0. The two helpers below rely on the same widening.
constexpr uint64_t per_doc4(const D *t) { return 4ULL * t->nb_docs; }
constexpr uint64_t per_vdoc4(const D *t) { return 4ULL * t->nb_vdocs; }
constexpr uint64_t per_vdoc8(const D *t) { return 8ULL * t->nb_vdocs; }

// The pointer fields in image order; sizer, writers and relocator all walk this list.
constexpr image_field<D> kDocsFields[] = {
    image_array<D>(offsetof(D, vdoc_of_doc), per_doc4),
    image_array<D>(offsetof(D, field_of_doc), per_doc4),
    image_array<D>(offsetof(D, first_doc), per_vdoc4),
    image_array<D>(offsetof(D, url_offsets), per_vdoc4),
    image_array<D>(offsetof(D, urls), [](const D *t) -> uint64_t { return t->urls_size; }),
    image_array<D>(offsetof(D, info_offsets), per_vdoc8),
    image_array<D>(offsetof(D, infos), [](const D *t) -> uint64_t { return t->infos_size; }),
    image_array<D>(offsetof(D, dates), per_vdoc4),
    image_array<D>(offsetof(D, to_dates), per_vdoc4),
    image_array<D>(offsetof(D, bool_starts), per_vdoc4),
    image_array<D>(offsetof(D, bool_ids), [](const D *t) -> uint64_t { return 4ULL * t->nb_bool; }),
    image_array<D>(offsetof(D, sort_keys), per_vdoc4),
    image_array<D>(offsetof(D, term_counts), per_vdoc4),
    image_array<D>(offsetof(D, x), per_vdoc4),
    image_array<D>(offsetof(D, y), per_vdoc4),
    image_array<D>(offsetof(D, z), per_vdoc4),
    image_array<D>(offsetof(D, int_fields),
                   [](const D *t) -> uint64_t { return 4ULL * t->nb_int_fields * t->nb_vdocs; }),
    image_array<D>(offsetof(D, access_lengths), per_vdoc4),
    image_array<D>(offsetof(D, access_offsets), per_vdoc8),
    image_array<D>(offsetof(D, access), [](const D *t) -> uint64_t { return t->access_size; }),
};

// Copies the counts, sizes, bounds and flags only; no pointer is set here, since the columns go
// through kDocsFields. The size functions of that list compute each column's length from these
// values, so a new count or size that a column depends on has to be copied here as well.
void fill_docs(D *r, const D *t)
{
    r->nb_docs = t->nb_docs;
    r->nb_vdocs = t->nb_vdocs;
    r->stat_nb_docs = t->stat_nb_docs;
    r->sorted_until = t->sorted_until;
    r->min_date = t->min_date;
    r->max_date = t->max_date;
    r->urls_size = t->urls_size;
    r->infos_size = t->infos_size;
    r->has_to_dates = t->has_to_dates;
    r->nb_bool = t->nb_bool;
    r->has_sort_keys = t->has_sort_keys;
    r->has_term_counts = t->has_term_counts;
    r->has_x = t->has_x;
    r->has_y = t->has_y;
    r->has_z = t->has_z;
    r->nb_int_fields = t->nb_int_fields;
    r->has_access = t->has_access;
    r->access_size = t->access_size;
}
constexpr image_record_fill<D> kDocsFill{fill_docs};

// A text buffer the accessors can read at every offset: there when it has a size, each
// offset inside it and the buffer ending with a NUL; an empty buffer only with offsets 0.
template <typename Offset>
bool texts_hold(const char *buffer, uint64_t size, const Offset *offsets, uint32_t count)
{
    // The bound is strict: with size 10, offsets 0 to 9 pass and 10 fails. The stream reader can
    // accept an offset equal to the size because its blocks carry a spare zero byte; an image
    // buffer is not assumed to have one.
    for (uint32_t i = 0; i < count; i++)
        if (size == 0 ? offsets[i] != 0 : offsets[i] >= size)
            return false;
    // A NUL in the last byte ends any text that starts at an accepted offset, at the latest there.
    // A null buffer passes only with size 0.
    return size == 0 || (buffer != nullptr && buffer[size - 1] == '\0');
}

// What read_rux_docs checks of a stream, and that every column a count or flag promises is there.
bool docs_hold(const D *t)
{
    const uint32_t nd = t->nb_docs, nv = t->nb_vdocs;
    // QV_NONE itself is refused as a count, so no document or virtual document number below these
    // counts can equal it.
    if (nd >= QV_NONE || nv >= QV_NONE)
        return false;
    // The loops further down read these columns without testing them, so the null checks come
    // first. A table with no documents or no virtual documents may leave the matching columns
    // null.
    if (nd > 0 && (t->vdoc_of_doc == nullptr || t->field_of_doc == nullptr))
        return false;
    if (nv > 0 && (t->first_doc == nullptr || t->url_offsets == nullptr || t->info_offsets == nullptr ||
                   t->dates == nullptr || t->bool_starts == nullptr))
        return false;
    // The integer values form one block of nb_int_fields x nb_vdocs entries, so the pointer is
    // demanded only when both factors are above 0.
    if ((t->nb_bool > 0 && t->bool_ids == nullptr) || (nv > 0 && t->nb_int_fields > 0 && t->int_fields == nullptr))
        return false;
    // A flag of 0 lets its column stay null; a set flag demands it, but only if there are virtual
    // documents to hold values for. The access flag covers two columns, lengths and offsets.
    const bool columns = nv == 0 || ((t->has_to_dates == 0 || t->to_dates != nullptr) &&
                                     (t->has_sort_keys == 0 || t->sort_keys != nullptr) &&
                                     (t->has_term_counts == 0 || t->term_counts != nullptr) &&
                                     (t->has_x == 0 || t->x != nullptr) && (t->has_y == 0 || t->y != nullptr) &&
                                     (t->has_z == 0 || t->z != nullptr) &&
                                     (t->has_access == 0 || (t->access_lengths != nullptr && t->access_offsets != nullptr)));
    if (!columns)
        return false;
    // Has to precede the partition check, which uses these numbers as indexes into first_doc.
    for (uint32_t d = 0; d < nd; d++)
        if (t->vdoc_of_doc[d] >= nv)
            return false;
    // List v ends where list v + 1 starts, and the last one ends at nb_bool. Starts 0, 2, 2 with
    // nb_bool 5 give lists of 2, 0 and 3 ids. Comparing neighbours is enough: the chain ends at
    // nb_bool, so every start is bounded by it.
    for (uint32_t v = 0; v < nv; v++)
        if (t->first_doc[v] > nd || t->bool_starts[v] > (v + 1 < nv ? t->bool_starts[v + 1] : t->nb_bool))
            return false;
    // The call returns a reason text, or null when the documents of each virtual document form one
    // run. With 5 documents and first_doc 0, 2, documents 0 and 1 must name virtual document 0,
    // and 2 to 4 must name 1. The reason is dropped here; the caller only learns that the image
    // does not hold.
    if (check_partition_rux_docs(t->vdoc_of_doc, nd, t->first_doc, nv) != nullptr)
        return false;
    if (!texts_hold(t->urls, t->urls_size, t->url_offsets, nv) || !texts_hold(t->infos, t->infos_size, t->info_offsets, nv))
        return false;
    // Subtracting instead of adding offset and length avoids a 64-bit wrap, and the offset test
    // before it keeps the subtraction from going below zero. With access_size 10 and offset 8,
    // length 2 passes and 3 fails.
    if (t->has_access != 0)
        for (uint32_t v = 0; v < nv; v++)
            if (t->access_offsets[v] > t->access_size || t->access_lengths[v] > t->access_size - t->access_offsets[v])
                return false;
    return true;
}

// ---------------------------------------------------------------- field mapping

using F = field_mapping;

// The name tables freeze as they are written; the mapping itself is not changed otherwise.
uint64_t mem_names(const g_hash_string *table) { return mem_g_hash_string(const_cast<g_hash_string *>(table)); }
uint64_t serialize_names(void *block, const g_hash_string *table)
{
    return serialize_g_hash_string(block, const_cast<g_hash_string *>(table));
}
uint64_t serialize_to_file_names(FILE *file, const g_hash_string *table)
{
    return serialize_to_file_g_hash_string(file, const_cast<g_hash_string *>(table));
}

// Bundles the sizer, both writers and the relocator of a name table, so that the field list can
// treat a nested table as one more entry. The first three are the wrappers above, which take the
// table as const.
constexpr image_nested_ops kNamesOps = nested_image_ops<g_hash_string, mem_names, serialize_names,
                                                        serialize_to_file_names, offset_pointers_g_hash_string_with_plmr>;

constexpr image_field<F> kFieldsFields[] = {
    image_nested<F>(offsetof(F, std_fields), kNamesOps),
    image_nested<F>(offsetof(F, int_fields), kNamesOps),
};

// The two name tables are left out: kFieldsFields carries them as nested images.
void fill_fields(F *r, const F *m)
{
    r->count = m->count;
    r->nb_std_fields = m->nb_std_fields;
    r->nb_int_fields = m->nb_int_fields;
}
constexpr image_record_fill<F> kFieldsFill{fill_fields};

// A heap-made copy gives back what relocation made of it; a pooled one goes with the pool.
void release_fields_copy(F *copy, plmr *region)
{
    // With a region, neither the copy nor the tables relocation built for it may be freed one by
    // one.
    if (region != nullptr || copy == nullptr)
        return;
    rm_g_hash_string(copy->std_fields, -1);
    rm_g_hash_string(copy->int_fields, -1);
    qv_free(copy);
}

// ---------------------------------------------------------------- concordance

using C = rux_concordance;

constexpr image_nested_ops kCoderOps = nested_image_ops<hf_ascii, mem_hf_ascii, serialize_hf_ascii,
                                                        serialize_to_file_hf_ascii, offset_pointers_hf_ascii_with_plmr>;

// The offsets come first, 8 bytes per document, so 3 documents take 24 bytes; the coder follows as
// a nested image with its own size.
constexpr image_field<C> kConcordanceFields[] = {
    image_array<C>(offsetof(C, offsets), [](const C *c) -> uint64_t { return 8ULL * c->count; }),
    image_nested<C>(offsetof(C, coder), kCoderOps),
};

// Leaves out map and file, which belong to the running process; the relocator sets both to null in
// its copy.
void fill_concordance(C *r, const C *c)
{
    r->count = c->count;
    r->size = c->size;
}
constexpr image_record_fill<C> kConcordanceFill{fill_concordance};

// The coder is released before the record that holds its pointer. It came from relocation, hence
// free_relocated_hf_ascii.
void release_concordance_copy(C *copy, plmr *region)
{
    if (region != nullptr || copy == nullptr)
        return;
    free_relocated_hf_ascii(copy->coder);
    qv_free(copy);
}

// The text fetcher reads offsets[doc] .. offsets[doc + 1] (or size) of P.ccd.
bool concordance_holds(const C *c)
{
    if (c->count > 0 && c->offsets == nullptr)
        return false;
    // Offsets may repeat but not fall, and none passes size. With size 100, offsets 0, 40, 40 give
    // texts of 40, 0 and 60 bytes, so the length taken between two neighbours is never negative.
    for (uint32_t i = 0; i < c->count; i++)
        if (c->offsets[i] > c->size || (i > 0 && c->offsets[i] < c->offsets[i - 1]))
            return false;
    // The coder is required even when count is 0.
    return c->coder != nullptr;
}

}  // namespace

// ---------------------------------------------------------------- document table

uint64_t mem_rux_docs(const rux_docs *table) { return mem_image_fields(table, kDocsFields); }

// Walks the same kDocsFields list that mem_rux_docs sums up, so the size asked for and the bytes
// written follow the same column order and lengths.
uint64_t serialize_rux_docs(void *block, const rux_docs *table)
{
    return serialize_image_fields(block, table, kDocsFields, kDocsFill);
}

uint64_t serialize_to_file_rux_docs(FILE *file, const rux_docs *table)
{
    return serialize_to_file_image_fields(file, table, kDocsFields, kDocsFill);
}

// Builds a new record, on the heap or in region, and leaves the image's own header unchanged.
// Returns null when allocation, relocation or the checks fail.
rux_docs *offset_pointers_rux_docs_with_plmr(const rux_docs *image, const image_extent *extent, plmr *region)
{
    auto *copy = static_cast<rux_docs *>(image_copy_alloc(region, 1, sizeof(rux_docs)));
    if (copy == nullptr)
        return nullptr;
    const bool relocated = relocate_image_record(extent, image, copy, region, kDocsFields) == 1;
    // docs_hold reads through the columns, so it runs only once relocation has succeeded.
    if (!relocated || !docs_hold(copy)) {
        // Only a record that relocated but broke a rule is reported from here; a failed relocation
        // just returns null.
        if (relocated)
            image_corrupt(extent);
        if (region == nullptr)
            qv_free(copy);
        return nullptr;
    }
    // Comes after docs_hold, which lets a null buffer through only with size 0 and all offsets 0,
    // so every look-up yields the empty string. kNoText is a shared constant: the cast only fits
    // the field's type, and nothing may write to or free it.
    if (copy->urls == nullptr)
        copy->urls = const_cast<char *>(kNoText);
    if (copy->infos == nullptr)
        copy->infos = const_cast<char *>(kNoText);
    return copy;
}

// ---------------------------------------------------------------- field mapping

uint64_t mem_field_mapping(const field_mapping *mapping) { return mem_image_fields(mapping, kFieldsFields); }

uint64_t serialize_field_mapping(void *block, const field_mapping *mapping)
{
    return serialize_image_fields(block, mapping, kFieldsFields, kFieldsFill);
}

uint64_t serialize_to_file_field_mapping(FILE *file, const field_mapping *mapping)
{
    return serialize_to_file_image_fields(file, mapping, kFieldsFields, kFieldsFill);
}

// Same contract as the document table's relocator, but a failure also has to give back the nested
// tables, which is why it goes through release_fields_copy.
field_mapping *offset_pointers_field_mapping_with_plmr(const field_mapping *image, const image_extent *extent,
                                                       plmr *region)
{
    auto *copy = static_cast<field_mapping *>(image_copy_alloc(region, 1, sizeof(field_mapping)));
    if (copy == nullptr)
        return nullptr;
    const bool relocated = relocate_image_record(extent, image, copy, region, kFieldsFields) == 1;
    // Name look-ups go through both tables.
    if (!relocated || copy->std_fields == nullptr || copy->int_fields == nullptr || copy->nb_std_fields < 0 ||
        copy->nb_int_fields < 0) {
        if (relocated)
            image_corrupt(extent);
        release_fields_copy(copy, region);
        return nullptr;
    }
    return copy;
}

// ---------------------------------------------------------------- concordance

uint64_t mem_rux_concordance(const rux_concordance *ccd) { return mem_image_fields(ccd, kConcordanceFields); }

uint64_t serialize_rux_concordance(void *block, const rux_concordance *ccd)
{
    return serialize_image_fields(block, ccd, kConcordanceFields, kConcordanceFill);
}

uint64_t serialize_to_file_rux_concordance(FILE *file, const rux_concordance *ccd)
{
    return serialize_to_file_image_fields(file, ccd, kConcordanceFields, kConcordanceFill);
}

rux_concordance *offset_pointers_rux_concordance_with_plmr(const rux_concordance *image, const image_extent *extent,
                                                           plmr *region)
{
    auto *copy = static_cast<rux_concordance *>(image_copy_alloc(region, 1, sizeof(rux_concordance)));
    if (copy == nullptr)
        return nullptr;
    const bool relocated = relocate_image_record(extent, image, copy, region, kConcordanceFields) == 1;
    // The text of P.ccd is the loader's: what the image holds of it is stale.
    if (relocated) {
        // An address stored in an image means nothing in the process that loads it. Both fields
        // are cleared before the checks, so no path hands on a stale one.
        copy->map = nullptr;
        copy->file = nullptr;
    }
    if (!relocated || !concordance_holds(copy)) {
        if (relocated)
            image_corrupt(extent);
        // Frees the coder along with the record for a heap copy, and does nothing for one in a
        // region.
        release_concordance_copy(copy, region);
        return nullptr;
    }
    return copy;
}
