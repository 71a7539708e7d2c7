// The document table: life cycle, per-document lookups and the unions that rewrites use.
// The stored form is in rux_docs_io.cpp.
#include "qvix/index/rux_docs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "qvix/index/ig_doc_terms.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/index/rux_error_log.h"
#include "qvix/index/rux_router.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_fatal.h"
#include "zade/hash_string.h"

namespace {

const char kBooleanTermCorrupt[] = "Boolean term corrupt\n";
constexpr uint32_t kUrlHashBuckets = 1215497;

// count values of a, then count_b of b each plus shift (zeros for a side that is null), in
// a new block with one spare zero byte; null when no memory.
template <typename T>
T *concat(const T *a, uint64_t count_a, const T *b, uint64_t count_b, uint64_t shift)
{
    // The extra byte keeps the request above zero when both sides are empty, so null can be read
    // as lack of memory.
    auto *joined = static_cast<T *>(qv_alloc0((count_a + count_b) * sizeof(T) + 1));
    if (joined == nullptr)
        return nullptr;
    // A null side is skipped but keeps its room: its count_a values stay 0 and b still lands
    // behind them.
    if (a != nullptr && count_a > 0)
        memcpy(joined, a, count_a * sizeof(T));
    if (b == nullptr)
        return joined;
    if (shift == 0) {
        if (count_b > 0)
            memcpy(joined + count_a, b, count_b * sizeof(T));
        return joined;
    }
    // Only integer columns hold references that can move; float columns are joined with shift 0
    // and leave above. With two values in a and shift 3, b's 0 and 4 become 3 and 7 at places 2
    // and 3.
    if constexpr (std::is_integral_v<T>) {
        for (uint64_t i = 0; i < count_b; i++)
            joined[count_a + i] = static_cast<T>(b[i] + shift);
    }
    return joined;
}

// An optional column of the union: present when either table has it, the documents of the
// table without it given 0, what the build stores for a document without the value.
template <typename T>
bool concat_column(int32_t *flag, T **out, int32_t flag_a, const T *a, int32_t flag_b, const T *b, uint32_t va,
                   uint32_t vb)
{
    *flag = flag_a != 0 || flag_b != 0 ? 1 : 0;
    // Both flags off is a success that leaves *out null, as init_rux_docs made it.
    if (*flag == 0)
        return true;
    *out = concat(flag_a != 0 ? a : nullptr, va, flag_b != 0 ? b : nullptr, vb, 0);
    return *out != nullptr;
}

// The Boolean list of v as [begin, end) in bool_ids.
void bool_range(const rux_docs *t, uint32_t v, uint32_t *begin, uint32_t *end)
{
    *begin = t->bool_starts[v];
    *end = v + 1 < t->nb_vdocs ? t->bool_starts[v + 1] : t->nb_bool;
}

rux_docs *join(const rux_docs *a, const rux_docs *b)
{
    // Tested before anything is allocated, so a refusal has nothing to free.
    if (a->has_to_dates != b->has_to_dates) {
        qv_fatal_unless_trapped("can't merge two index with different configruation\n");
        return nullptr;
    }
    // Added in 64 bits so that the sums cannot wrap before they are compared. The info size has no
    // such test because its offsets are 64 bits wide.
    const uint64_t D = uint64_t{a->nb_docs} + b->nb_docs, V = uint64_t{a->nb_vdocs} + b->nb_vdocs;
    if (D >= QV_NONE || V >= QV_NONE || uint64_t{a->urls_size} + b->urls_size > UINT32_MAX ||
        uint64_t{a->nb_bool} + b->nb_bool > UINT32_MAX) {
        QV_RAISE(QV_ERR_ERROR, "Document table too large to merge\n");
        return nullptr;
    }
    // Different field counts keep the larger: a document of the table with fewer gets 0 in the
    // fields it lacks, as the build gives a document without the field.
    const uint32_t F = std::max(a->nb_int_fields, b->nb_int_fields);
    // Reports the difference, then the merge goes on with F.
    if (a->nb_int_fields != b->nb_int_fields)
        QV_RAISE(QV_ERR_ERROR, "int fields does not match\n");

    rux_docs *t = init_rux_docs();
    if (t == nullptr)
        return nullptr;
    const uint32_t va = a->nb_vdocs, vb = b->nb_vdocs;
    t->nb_docs = static_cast<uint32_t>(D);
    t->nb_vdocs = static_cast<uint32_t>(V);
    t->urls_size = a->urls_size + b->urls_size;
    t->infos_size = a->infos_size + b->infos_size;
    t->nb_bool = a->nb_bool + b->nb_bool;
    t->nb_int_fields = F;

    // Each reference moves by the size of what it points into: document to virtual document by va,
    // first documents by a's document count, and offsets by a's buffer sizes. If a has 3
    // documents, b's first document 0 becomes 3. The chain stops at the first failed allocation,
    // and the columns not reached stay null for rm_rux_docs.
    bool ok = (t->vdoc_of_doc = concat(a->vdoc_of_doc, a->nb_docs, b->vdoc_of_doc, b->nb_docs, va)) != nullptr &&
        (t->field_of_doc = concat(a->field_of_doc, a->nb_docs, b->field_of_doc, b->nb_docs, 0)) != nullptr &&
        (t->first_doc = concat(a->first_doc, va, b->first_doc, vb, a->nb_docs)) != nullptr &&
        (t->url_offsets = concat(a->url_offsets, va, b->url_offsets, vb, a->urls_size)) != nullptr &&
        (t->urls = concat(a->urls, a->urls_size, b->urls, b->urls_size, 0)) != nullptr &&
        (t->info_offsets = concat(a->info_offsets, va, b->info_offsets, vb, a->infos_size)) != nullptr &&
        (t->infos = concat(a->infos, a->infos_size, b->infos, b->infos_size, 0)) != nullptr &&
        (t->dates = concat(a->dates, va, b->dates, vb, 0)) != nullptr &&
        concat_column(&t->has_to_dates, &t->to_dates, a->has_to_dates, a->to_dates, b->has_to_dates, b->to_dates,
                      va, vb) &&
        (t->bool_starts = concat(a->bool_starts, va, b->bool_starts, vb, a->nb_bool)) != nullptr &&
        (t->bool_ids = concat(a->bool_ids, a->nb_bool, b->bool_ids, b->nb_bool, 0)) != nullptr &&
        concat_column(&t->has_sort_keys, &t->sort_keys, a->has_sort_keys, a->sort_keys, b->has_sort_keys,
                      b->sort_keys, va, vb) &&
        concat_column(&t->has_term_counts, &t->term_counts, a->has_term_counts, a->term_counts, b->has_term_counts,
                      b->term_counts, va, vb) &&
        concat_column(&t->has_x, &t->x, a->has_x, a->x, b->has_x, b->x, va, vb) &&
        concat_column(&t->has_y, &t->y, a->has_y, a->y, b->has_y, b->y, va, vb) &&
        concat_column(&t->has_z, &t->z, a->has_z, a->z, b->has_z, b->z, va, vb);
    if (ok) {
        // Rows may change width here, so concat cannot be used. If a has 2 fields and F is 3, its
        // row 1 moves from cells 2 and 3 to cells 3 and 4, and cell 5 keeps the 0 from the
        // allocation.
        t->int_fields = static_cast<uint32_t *>(qv_alloc0(uint64_t{F} * V * 4 + 1));
        ok = t->int_fields != nullptr;
        for (uint64_t v = 0; ok && a->nb_int_fields > 0 && v < va; v++)
            memcpy(t->int_fields + v * F, a->int_fields + v * a->nb_int_fields, uint64_t{a->nb_int_fields} * 4);
        // The second table's rows start after a's va rows, hence va + v.
        for (uint64_t v = 0; ok && b->nb_int_fields > 0 && v < vb; v++)
            memcpy(t->int_fields + (va + v) * F, b->int_fields + v * b->nb_int_fields, uint64_t{b->nb_int_fields} * 4);
    }
    // Access strings are carried whichever table has them: a restricted document of either
    // stays restricted, and a document of a table without them gets none (length 0), as
    // it was.
    const bool access_a = a->has_access != 0, access_b = b->has_access != 0;
    t->has_access = access_a || access_b ? 1 : 0;
    if (ok && t->has_access != 0) {
        // A table without the flag counts as size 0, so b's offsets stay unshifted when a has no
        // access strings.
        const uint64_t size_a = access_a ? a->access_size : 0, size_b = access_b ? b->access_size : 0;
        t->access_size = size_a + size_b;
        ok = (t->access_lengths = concat(access_a ? a->access_lengths : nullptr, va,
                                         access_b ? b->access_lengths : nullptr, vb, 0)) &&
            (t->access_offsets = concat(access_a ? a->access_offsets : nullptr, va,
                                        access_b ? b->access_offsets : nullptr, vb, size_a)) &&
            (t->access = concat(access_a ? a->access : nullptr, size_a, access_b ? b->access : nullptr, size_b, 0));
    }
    if (!ok) {
        // Works on a half-built table, as columns not yet made are null.
        rm_rux_docs(t, 0);
        return nullptr;
    }
    return t;
}

}  // namespace

rux_docs *init_rux_docs()
{
    // The zeroed block matters: flags read as off and columns as null, which join and rm_rux_docs
    // both count on.
    auto *t = static_cast<rux_docs *>(qv_alloc0(sizeof(rux_docs)));
    return t;
}

void rm_rux_docs(rux_docs *t, int32_t)
{
    if (t == nullptr)
        return;
    // Ownership is kept by this list alone: a new pointer column in rux_docs has to be added here,
    // or its block is never released.
    for (void *column : {static_cast<void *>(t->vdoc_of_doc), static_cast<void *>(t->field_of_doc),
                         static_cast<void *>(t->first_doc), static_cast<void *>(t->url_offsets),
                         static_cast<void *>(t->urls), static_cast<void *>(t->info_offsets),
                         static_cast<void *>(t->infos), static_cast<void *>(t->dates),
                         static_cast<void *>(t->to_dates), static_cast<void *>(t->bool_starts),
                         static_cast<void *>(t->bool_ids), static_cast<void *>(t->sort_keys),
                         static_cast<void *>(t->term_counts), static_cast<void *>(t->x), static_cast<void *>(t->y),
                         static_cast<void *>(t->z), static_cast<void *>(t->int_fields),
                         static_cast<void *>(t->access_lengths), static_cast<void *>(t->access_offsets),
                         static_cast<void *>(t->access)})
        qv_free(column);
    qv_free(t);
}

const char *get_url_rux_docs(const rux_docs *t, uint32_t v)
{
    // The result points into the table's own buffer and ends with it, so it must not be used after
    // rm_rux_docs.
    return v < t->nb_vdocs ? t->urls + t->url_offsets[v] : "";
}

const char *get_info_rux_docs(const rux_docs *t, uint32_t v)
{
    // All 64 bits of the offset: an info buffer may pass 4 GiB.
    return v < t->nb_vdocs ? t->infos + t->info_offsets[v] : "";
}

int get_info_field_rux_docs(d_string *out, const rux_docs *t, uint32_t v, const char *name)
{
    clear_d_string(out);
    const size_t name_length = strlen(name);
    // The whole name and its '=': PRICE2=... is no answer for PRICE.
    for (const char *line = get_info_rux_docs(t, v); *line != '\0';) {
        const char *end = strchr(line, '\n');
        // The last line may end with the text's NUL instead of a newline.
        const size_t length = end != nullptr ? static_cast<size_t>(end - line) : strlen(line);
        // The length test comes first so that line[name_length] still lies within this line.
        if (length > name_length && memcmp(line, name, name_length) == 0 && line[name_length] == '=') {
            // For PRICE and the line "PRICE=10", length is 8, the value starts at 6 and has 8 - 5
            // - 1 = 2 bytes. An empty value still counts as found.
            ncpy_d_string(out, line + name_length + 1, length - name_length - 1);
            return 1;
        }
        if (end == nullptr)
            break;
        line = end + 1;
    }
    return 0;
}

uint32_t get_bool_terms_rux_docs(const uint32_t **ids, const rux_docs *t, uint32_t v)
{
    // *ids is left as it was whenever the result is 0, so callers must look at the count first.
    if (v >= t->nb_vdocs)
        return 0;
    uint32_t begin, end;
    bool_range(t, v, &begin, &end);
    // Covers an empty list, and also starts that run backwards, where the subtraction below would
    // wrap to a huge count.
    if (end <= begin)
        return 0;
    *ids = t->bool_ids + begin;
    return end - begin;
}

void append_bool_strings_rux_docs(d_string *out, const uint32_t *ids, uint32_t count, const rux_alph *alph)
{
    // One scratch string serves the whole list, so every way out after this point has to free it.
    d_string *shown = init_d_string(100);
    if (shown == nullptr)
        return;
    for (uint32_t i = 0; i < count; i++) {
        const char *word = alph != nullptr ? get_string_rux_alph(alph, ids[i]) : nullptr;
        if (word == nullptr) {
            // Reached on return only when the error was trapped; out then keeps the terms appended
            // before the bad id.
            qv_fatal_unless_trapped("the index corrupt\n");
            free_d_string(shown);
            return;
        }
        get_boolean_string_ig_doc(shown, word);
        fast_strncat_d_string(out, shown->buff, shown->length);
        fast_strcat_d_string(out, "; ");
    }
    free_d_string(shown);
}

uint32_t get_bool_strings_rux_docs(d_string *out, const rux *index, uint32_t v)
{
    clear_d_string(out);
    // Without a patch the ids are borrowed from the index; with one they are collected into a list
    // owned here.
    if (index->patch == nullptr) {
        const uint32_t *ids = nullptr;
        const uint32_t n = general_get_bool_terms_rux(&ids, index, v);
        append_bool_strings_rux_docs(out, ids, n, index->alph);
        return n;
    }
    dl_tab *ids = init_dl_tab(16);
    if (ids == nullptr)
        return 0;
    const uint32_t n = get_bool_terms_rux(ids, index, v);
    // The pointer belongs to ids, so the strings must be written before the list is freed.
    append_bool_strings_rux_docs(out, reinterpret_cast<const uint32_t *>(get_pointer_dl_tab(ids)), n, index->alph);
    free_dl_tab(ids);
    return n;
}

int compare_rux_docs(const void *a, const void *b)
{
    // Compared rather than subtracted: the difference of 3000000000 and 1 would not fit in an int.
    const uint32_t x = *static_cast<const uint32_t *>(a), y = *static_cast<const uint32_t *>(b);
    if (x > y)
        return 1;
    if (x < y)
        return -1;
    // Ids in one list must be distinct, so equality is reported here as damage instead of being an
    // ordinary result.
    QV_RAISE(QV_ERR_ERROR, "%s", kBooleanTermCorrupt);
    return 0;
}

rux_docs *union_rux_docs(const rux_docs *first, const rux_docs *second)
{
    rux_docs *t = join(first, second);
    // Neither table's summary holds for the joined one: appending the second's documents can break
    // the date order, for example.
    if (t != nullptr)
        t->min_date = t->max_date = t->sorted_until = t->stat_nb_docs = 0;
    return t;
}

rux_docs *union_rux_docs_with_alph_merge(const rux_docs *first, const rux_docs *second, const uint32_t *term_map,
                                         uint32_t term_map_size)
{
    // The union is a fresh copy, so the renumbering below leaves both sources as they were.
    rux_docs *t = union_rux_docs(first, second);
    if (t == nullptr)
        return nullptr;
    // Starts at the second table's part. The first's ids stay as they are, so term_map must lead
    // into the numbering they already use.
    for (uint32_t k = first->nb_bool; k < t->nb_bool; k++) {
        // Checked before the id is used as an index; one bad id gives up the whole union.
        if (t->bool_ids[k] >= term_map_size) {
            QV_RAISE(QV_ERR_ERROR, "%s", kBooleanTermCorrupt);
            rm_rux_docs(t, 0);
            return nullptr;
        }
        // With term_map {5, 2}, a list 0, 1 becomes 5, 2 and the sort below makes it 2, 5.
        t->bool_ids[k] = term_map[t->bool_ids[k]];
    }
    // Renumbered lists may be out of order; an id met twice is reported by the comparison.
    for (uint32_t v = first->nb_vdocs; v < t->nb_vdocs; v++) {
        uint32_t begin, end;
        bool_range(t, v, &begin, &end);
        // Sorts inside one virtual document's range only, so bool_starts stays right.
        std::sort(t->bool_ids + begin, t->bool_ids + end);
        // After sorting, equal ids are neighbours, so comparing adjacent pairs finds them. A
        // repeat is reported but stays in the list. Writing k + 1 < end, not k < end - 1, avoids
        // wrapping when end is 0.
        for (uint32_t k = begin; k + 1 < end; k++)
            if (t->bool_ids[k] == t->bool_ids[k + 1])
                compare_rux_docs(&t->bool_ids[k], &t->bool_ids[k + 1]);
    }
    return t;
}

int inclusive_check_rux_docs(const rux_docs *table, const rux_docs *other)
{
    // Gathers the URLs of table into a hash, then looks up each URL of other, instead of comparing
    // every pair.
    hash_string *urls = init_hash_string(kUrlHashBuckets, 0);
    if (urls == nullptr)
        return 0;
    // Text keys cannot be empty: an empty URL is remembered aside.
    bool has_empty = false;
    // Also ends both loops: the first failed insertion or missing URL settles the answer. An other
    // without documents leaves it at 1.
    int included = 1;
    for (uint32_t v = 0; v < table->nb_vdocs && included; v++) {
        const char *url = get_url_rux_docs(table, v);
        if (*url == '\0')
            has_empty = true;
        else if (add_elt_hash_string(urls, url, 1) == HASH_STRING_ADD_FAILED)
            included = 0;
    }
    for (uint32_t v = 0; v < other->nb_vdocs && included; v++) {
        const char *url = get_url_rux_docs(other, v);
        // QV_NONE is the lookup's answer for a URL that was not added; an empty URL matches only
        // if table has an empty one too.
        included = *url == '\0' ? has_empty : get_info_hash_string(url, urls) != QV_NONE;
    }
    free_hash_string(urls);
    return included;
}
