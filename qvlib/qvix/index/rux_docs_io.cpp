// The document table's stored form inside P.idx: writer and reader side by side. Columns
// go in one block each; the reader checks every count against the bytes left before it
// allocates, and every offset and list start against what it points into.
#include <bit>
#include <cstring>

#include "qvix/index/rux_docs.h"
#include "qvmemd/mem.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

// Layout (little-endian; D documents, V virtual documents):
//   int32 D | int32 V
//   D x uint32 virtual document per document | D x uint32 field number per document
//   V x uint32 URL offset | int32 U | U bytes URLs
//   V x uint64 info offset | uint64 I | I bytes info texts
//   V x uint32 first document
//   int32 date-sorted boundary | int32 smallest date | int32 largest date
//   V x uint32 date
//   int32 to-date flag | if set: V x uint32 to-date
//   V x uint32 Boolean list start | int32 K | K x uint32 Boolean term ids
//   int32 statistics document count
//   int32 integer-sorter flag | if set: V x int32 sort key
//   int32 x flag | if set: V x float32   (then y, then z likewise)
//   int32 term-count flag | if set: V x int32 term count
//   int32 F | if F > 0: F x V x uint32 integer field values
//   int32 access flag | if set: V x uint32 length, V x uint64 offset, uint64 A, A bytes

namespace {

constexpr bool kLittleEndianHost = std::endian::native == std::endian::little;

template <typename T>
void swap_to_host(T *array, uint64_t count)
{
    if constexpr (!kLittleEndianHost) {
        for (uint64_t i = 0; i < count; i++) {
            unsigned char bytes[sizeof(T)];
            memcpy(bytes, &array[i], sizeof(T));
            const uint64_t value = qv_decode_le(bytes, sizeof(T));
            memcpy(&array[i], &value, sizeof(T));   // T is 4 or 8 bytes; host order
        }
    } else {
        (void)array;
        (void)count;
    }
}

template <typename T>
void put_array(qv_file_sink &out, const T *array, uint64_t count)
{
    if (count == 0)
        return;
    if constexpr (kLittleEndianHost) {
        out.bytes(array, count * sizeof(T));
    } else {
        for (uint64_t i = 0; i < count; i++) {
            uint64_t value = 0;
            memcpy(&value, &array[i], sizeof(T));
            sizeof(T) == 8 ? out.u64(value) : out.u32(static_cast<uint32_t>(value));
        }
    }
}

void put_column(qv_file_sink &out, int32_t flag, const void *column, uint32_t count)
{
    out.i32(flag);
    if (flag != 0)
        put_array(out, static_cast<const uint32_t *>(column), count);
}

// Reads count values of T into a new block (one spare zero byte after them); null when
// they are not there (*short_read set) or memory ran out.
template <typename T, typename Source>
T *take_array(Source &in, uint64_t count, bool *short_read)
{
    const uint64_t bytes = count * sizeof(T);
    if (!in.need(bytes)) {
        *short_read = true;
        return nullptr;
    }
    auto *array = static_cast<T *>(qv_alloc0(bytes + 1));
    if (array == nullptr)
        return nullptr;
    if (!in.bytes(array, bytes)) {
        qv_free(array);
        *short_read = true;
        return nullptr;
    }
    swap_to_host(array, count);
    return array;
}

struct docs_reader {
    rux_docs *table;
    const char *reason = nullptr;   // why the stream is refused; null after a memory failure

    rux_docs *fail(const char *why)
    {
        reason = why;
        rm_rux_docs(table, 0);
        table = nullptr;
        return nullptr;
    }
};

bool offsets_within(const uint32_t *offsets, uint32_t count, uint64_t size)
{
    for (uint32_t i = 0; i < count; i++)
        if (offsets[i] > size)
            return false;
    return true;
}

bool offsets_within(const uint64_t *offsets, uint32_t count, uint64_t size)
{
    for (uint32_t i = 0; i < count; i++)
        if (offsets[i] > size)
            return false;
    return true;
}

template <typename Source>
rux_docs *read_docs(Source &in, docs_reader &r)
{
    rux_docs *t = r.table;
    bool short_read = false;
    // Each column: read, then null with a memory failure or a short read told apart.
#define TAKE(field, type, count)                                                                                    \
    do {                                                                                                            \
        t->field = take_array<type>(in, (count), &short_read);                                                      \
        if (t->field == nullptr && (count) > 0)                                                                     \
            return short_read ? r.fail("file ends inside a column") : r.fail(nullptr);                              \
    } while (0)
#define TAKE_WORD(target, type)                                                                                     \
    do {                                                                                                            \
        if (!in.type(&(target)))                                                                                    \
            return r.fail("file ends inside a count");                                                              \
    } while (0)

    TAKE_WORD(t->nb_docs, u32);
    TAKE_WORD(t->nb_vdocs, u32);
    const uint32_t D = t->nb_docs, V = t->nb_vdocs;
    if (D >= QV_NONE || V >= QV_NONE)
        return r.fail("document counts out of range");
    TAKE(vdoc_of_doc, uint32_t, D);
    for (uint32_t d = 0; d < D; d++)
        if (t->vdoc_of_doc[d] >= V)
            return r.fail("document of no virtual document");
    TAKE(field_of_doc, uint32_t, D);
    TAKE(url_offsets, uint32_t, V);
    TAKE_WORD(t->urls_size, u32);
    TAKE(urls, char, t->urls_size);
    if (t->urls == nullptr && (t->urls = static_cast<char *>(qv_alloc0(1))) == nullptr)
        return r.fail(nullptr);
    if (!offsets_within(t->url_offsets, V, t->urls_size))
        return r.fail("URL offset beyond the URLs");
    TAKE(info_offsets, uint64_t, V);
    TAKE_WORD(t->infos_size, u64);
    TAKE(infos, char, t->infos_size);
    if (t->infos == nullptr && (t->infos = static_cast<char *>(qv_alloc0(1))) == nullptr)
        return r.fail(nullptr);
    if (!offsets_within(t->info_offsets, V, t->infos_size))
        return r.fail("info offset beyond the info texts");
    TAKE(first_doc, uint32_t, V);
    if (!offsets_within(t->first_doc, V, D))
        return r.fail("first document beyond the documents");
    if (const char *why = check_partition_rux_docs(t->vdoc_of_doc, D, t->first_doc, V))
        return r.fail(why);
    TAKE_WORD(t->sorted_until, i32);
    TAKE_WORD(t->min_date, i32);
    TAKE_WORD(t->max_date, i32);
    TAKE(dates, uint32_t, V);
    TAKE_WORD(t->has_to_dates, i32);
    if (t->has_to_dates != 0)
        TAKE(to_dates, uint32_t, V);
    TAKE(bool_starts, uint32_t, V);
    TAKE_WORD(t->nb_bool, u32);
    TAKE(bool_ids, uint32_t, t->nb_bool);
    for (uint32_t v = 0; v < V; v++)
        if (t->bool_starts[v] > (v + 1 < V ? t->bool_starts[v + 1] : t->nb_bool))
            return r.fail("Boolean lists out of order");
    TAKE_WORD(t->stat_nb_docs, i32);
    TAKE_WORD(t->has_sort_keys, i32);
    if (t->has_sort_keys != 0)
        TAKE(sort_keys, int32_t, V);
    TAKE_WORD(t->has_x, i32);
    if (t->has_x != 0)
        TAKE(x, float, V);
    TAKE_WORD(t->has_y, i32);
    if (t->has_y != 0)
        TAKE(y, float, V);
    TAKE_WORD(t->has_z, i32);
    if (t->has_z != 0)
        TAKE(z, float, V);
    TAKE_WORD(t->has_term_counts, i32);
    if (t->has_term_counts != 0)
        TAKE(term_counts, int32_t, V);
    TAKE_WORD(t->nb_int_fields, u32);
    TAKE(int_fields, uint32_t, uint64_t{t->nb_int_fields} * V);
    TAKE_WORD(t->has_access, i32);
    if (t->has_access != 0) {
        TAKE(access_lengths, uint32_t, V);
        TAKE(access_offsets, uint64_t, V);
        TAKE_WORD(t->access_size, u64);
        TAKE(access, char, t->access_size);
        for (uint32_t v = 0; v < V; v++)
            if (t->access_offsets[v] > t->access_size ||
                t->access_lengths[v] > t->access_size - t->access_offsets[v])
                return r.fail("access string beyond the access buffer");
    }
#undef TAKE
#undef TAKE_WORD
    return t;
}

template <typename Source>
rux_docs *read_with(Source &in)
{
    docs_reader r{init_rux_docs()};
    if (r.table == nullptr)
        return nullptr;
    rux_docs *table = read_docs(in, r);
    if (table == nullptr && r.reason != nullptr)
        QV_RAISE(QV_ERR_ERROR, "Corrupt document table: %s", r.reason);
    return table;
}

}  // namespace

const char *check_partition_rux_docs(const uint32_t *vdoc_of_doc, uint32_t nb_docs, const uint32_t *first_doc,
                                     uint32_t nb_vdocs)
{
    for (uint32_t v = 1; v < nb_vdocs; v++)
        if (first_doc[v] < first_doc[v - 1])
            return "first documents out of order";
    for (uint32_t d = 0; d < nb_docs; d++) {
        const uint32_t v = vdoc_of_doc[d];
        const uint32_t end = v + 1 < nb_vdocs ? first_doc[v + 1] : nb_docs;
        if (d < first_doc[v] || d >= end)
            return "document outside its virtual document";
    }
    return nullptr;
}

int write_rux_docs(const rux_docs *t, FILE *file)
{
    const uint32_t D = t->nb_docs, V = t->nb_vdocs;
    qv_file_sink out(file);
    out.u32(D);
    out.u32(V);
    put_array(out, t->vdoc_of_doc, D);
    put_array(out, t->field_of_doc, D);
    put_array(out, t->url_offsets, V);
    out.u32(t->urls_size);
    out.bytes(t->urls, t->urls_size);
    put_array(out, t->info_offsets, V);
    out.u64(t->infos_size);
    out.bytes(t->infos, t->infos_size);
    put_array(out, t->first_doc, V);
    out.i32(t->sorted_until);
    out.i32(t->min_date);
    out.i32(t->max_date);
    put_array(out, t->dates, V);
    put_column(out, t->has_to_dates, t->to_dates, V);
    put_array(out, t->bool_starts, V);
    out.u32(t->nb_bool);
    put_array(out, t->bool_ids, t->nb_bool);
    out.i32(t->stat_nb_docs);
    put_column(out, t->has_sort_keys, t->sort_keys, V);
    put_column(out, t->has_x, t->x, V);
    put_column(out, t->has_y, t->y, V);
    put_column(out, t->has_z, t->z, V);
    put_column(out, t->has_term_counts, t->term_counts, V);
    out.u32(t->nb_int_fields);
    put_array(out, t->int_fields, uint64_t{t->nb_int_fields} * V);
    out.i32(t->has_access);
    if (t->has_access != 0) {
        put_array(out, t->access_lengths, V);
        put_array(out, t->access_offsets, V);
        out.u64(t->access_size);
        out.bytes(t->access, t->access_size);
    }
    return out.ok ? 1 : 0;
}

rux_docs *read_rux_docs(FILE *file)
{
    qv_file_source in(file);
    return read_with(in);
}

rux_docs *mem_read_rux_docs(const unsigned char **position, const unsigned char *end)
{
    qv_memory_source in(*position, end);
    rux_docs *table = read_with(in);
    if (table != nullptr)
        *position = in.cursor;
    return table;
}
