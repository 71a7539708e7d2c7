// Renumbering documents for the rewrites: the numbering, the packed document table and P.ctx.
#include "qvix/maint/rux_renumber.h"
#include "qvix/index/rux_source.h"
#include "qvix/maint/rux_delete.h"
#include "qvix/index/rux_posting.h"
#include "qvix/index/rux_concordance.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <type_traits>

#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/index/rux_context.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_error_log.h"
#include "qvix/index/rux_index_files.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"

namespace {

// These messages are also return values: the functions below give null for success or one of these
// constants, which live for the whole run and must not be freed.
const char kCorrupt[] = "index corrupted: can't rewrite it\n";
const char kNoMemory[] = "running out of memory\n";
const char kNoCtx[] = "can't write contexts\n";

// Keeping the size above zero also lets the callers read a null result as a lack of memory and
// nothing else.
template <typename T> T *alloc_array(uint64_t count)
{
    // One element at least: an empty column is still a column.
    return static_cast<T *>(qv_alloc0(sizeof(T) * (count == 0 ? 1 : count)));
}

// Appends virtual document v with its whole run of documents; a new number is the size of
// kept_docs just before the push. With first_doc {0, 2, 3} and nb_docs 5, adding 0 and then 2
// gives kept_docs {0, 1, 3, 4}, first_docs {0, 2} and new_doc {0, 1, QV_NONE, 2, 3}.
void add_vdoc(rux_renumbering *n, const rux_docs *docs, uint32_t v)
{
    n->kept_vdocs.push_back(v);
    n->first_docs.push_back(static_cast<uint32_t>(n->kept_docs.size()));
    // A run has no stored end: it stops where the next one starts, and the last one stops at
    // nb_docs.
    const uint32_t end = v + 1 < docs->nb_vdocs ? docs->first_doc[v + 1] : docs->nb_docs;
    for (uint32_t d = docs->first_doc[v]; d < end && d < docs->nb_docs; d++) {
        n->new_doc[d] = static_cast<uint32_t>(n->kept_docs.size());
        n->kept_docs.push_back(d);
    }
}

}  // namespace

// Documents of virtual documents that order leaves out keep QV_NONE in new_doc, and numbers
// outside the table are skipped. A number listed twice is copied twice, new_doc then pointing at
// the second copy.
rux_renumbering order_rux_renumbering(const rux_docs *docs, const std::vector<uint32_t> &order)
{
    rux_renumbering n;
    n.new_doc.assign(docs->nb_docs, QV_NONE);
    for (uint32_t v : order)
        if (v < docs->nb_vdocs)
            add_vdoc(&n, docs, v);
    return n;
}

// The kept documents stay in their old order, so new numbers rise with old ones. A deleted vector
// shorter than the table keeps the virtual documents beyond its end.
rux_renumbering keep_rux_renumbering(const rux_docs *docs, const std::vector<char> &deleted)
{
    rux_renumbering n;
    n.new_doc.assign(docs->nb_docs, QV_NONE);
    for (uint32_t v = 0; v < docs->nb_vdocs; v++)
        if (v >= deleted.size() || deleted[v] == 0)
            add_vdoc(&n, docs, v);
    return n;
}

// *out is set before the first step that can fail, so after an error it may hold a partly filled
// table that the caller still has to release.
const char *renumber_docs_rux(rux_docs **out, const rux_docs *old, const rux_renumbering &n)
{
    const auto V = static_cast<uint32_t>(n.kept_vdocs.size());
    const auto D = static_cast<uint32_t>(n.kept_docs.size());
    rux_docs *t = *out = init_rux_docs();
    if (t == nullptr)
        return kNoMemory;
    t->nb_docs = D;
    t->nb_vdocs = V;
    // The statistics count is carried over as it stands, while nb_docs and nb_vdocs are recounted
    // from the numbering.
    t->stat_nb_docs = old->stat_nb_docs;
    t->has_to_dates = old->has_to_dates;
    t->has_sort_keys = old->has_sort_keys;
    t->has_term_counts = old->has_term_counts;
    t->has_x = old->has_x;
    t->has_y = old->has_y;
    t->has_z = old->has_z;
    t->nb_int_fields = old->nb_int_fields;
    t->has_access = old->has_access;
    t->vdoc_of_doc = alloc_array<uint32_t>(D);
    t->field_of_doc = alloc_array<uint32_t>(D);
    t->first_doc = alloc_array<uint32_t>(V);
    t->url_offsets = alloc_array<uint32_t>(V);
    t->info_offsets = alloc_array<uint64_t>(V);
    t->dates = alloc_array<uint32_t>(V);
    t->bool_starts = alloc_array<uint32_t>(V);
    if (t->vdoc_of_doc == nullptr || t->field_of_doc == nullptr || t->first_doc == nullptr ||
        t->url_offsets == nullptr || t->info_offsets == nullptr || t->dates == nullptr || t->bool_starts == nullptr)
        return kNoMemory;
    bool ok = true;
    // Copies one optional column in the new order. A column the old table lacks stays null in the
    // new one; a failed allocation only clears ok, which is tested once after all the columns.
    auto column = [&](auto *old_column, auto **new_column) {
        using T = std::remove_pointer_t<decltype(old_column)>;
        if (old_column == nullptr)
            return;
        *new_column = alloc_array<std::remove_const_t<T>>(V);
        if (*new_column == nullptr) {
            ok = false;
            return;
        }
        for (uint32_t i = 0; i < V; i++)
            (*new_column)[i] = old_column[n.kept_vdocs[i]];
    };
    column(old->to_dates, &t->to_dates);
    column(old->sort_keys, &t->sort_keys);
    column(old->term_counts, &t->term_counts);
    column(old->x, &t->x);
    column(old->y, &t->y);
    column(old->z, &t->z);
    if (old->has_access != 0)
        column(old->access_lengths, &t->access_lengths);
    if (!ok)
        return kNoMemory;

    // The packed sizes are known only once the kept entries have been walked, so the bytes gather
    // here first and are copied into exact arrays afterwards.
    std::string urls, infos, access;
    std::vector<uint32_t> bools;
    std::vector<uint64_t> access_offsets;
    for (uint32_t i = 0; i < V; i++) {
        const uint32_t v = n.kept_vdocs[i];
        t->dates[i] = old->dates != nullptr ? old->dates[v] : 0;
        // The offset is taken before the append and each string ends with its own zero byte: URLs
        // "a/b" and "c" get offsets 0 and 4, and urls_size becomes 6.
        t->url_offsets[i] = static_cast<uint32_t>(urls.size());
        urls.append(get_url_rux_docs(old, v));
        urls.push_back('\0');
        t->info_offsets[i] = infos.size();
        infos.append(get_info_rux_docs(old, v));
        infos.push_back('\0');
        if (old->has_access != 0) {
            access_offsets.push_back(access.size());
            // The stored length bounds the copy, so zero bytes inside the access data survive; the
            // terminator pushed next is not counted in access_lengths.
            access.append(old->access + old->access_offsets[v], old->access_lengths[v]);
            access.push_back('\0');
        }
        // Term ids are copied unchanged, since a renumbering touches documents and not words. A
        // virtual document without terms gets the same start as the one after it.
        t->bool_starts[i] = static_cast<uint32_t>(bools.size());
        const uint32_t *ids = nullptr;
        const uint32_t count = get_bool_terms_rux_docs(&ids, old, v);
        bools.insert(bools.end(), ids, ids + count);
    }
    // URL offsets and urls_size are 32 bits wide, so a larger total would have wrapped in the
    // casts above. Info offsets are 64 bits and need no such test.
    if (urls.size() > UINT32_MAX)
        return kCorrupt;
    for (uint32_t d = 0; d < D; d++)
        t->field_of_doc[d] = old->field_of_doc[n.kept_docs[d]];
    for (uint32_t i = 0; i < V; i++)
        t->first_doc[i] = n.first_docs[i];
    // Fills the inverse of first_doc: with first_doc {0, 2} and D = 4, vdoc_of_doc becomes {0, 0,
    // 1, 1}.
    for (uint32_t i = 0; i < V; i++) {
        const uint32_t end = i + 1 < V ? t->first_doc[i + 1] : D;
        for (uint32_t d = t->first_doc[i]; d < end; d++)
            t->vdoc_of_doc[d] = i;
    }
    t->urls_size = static_cast<uint32_t>(urls.size());
    t->infos_size = infos.size();
    t->nb_bool = static_cast<uint32_t>(bools.size());
    t->urls = alloc_array<char>(urls.size());
    t->infos = alloc_array<char>(infos.size());
    t->bool_ids = alloc_array<uint32_t>(bools.size());
    if (t->urls == nullptr || t->infos == nullptr || t->bool_ids == nullptr)
        return kNoMemory;
    memcpy(t->urls, urls.data(), urls.size());
    memcpy(t->infos, infos.data(), infos.size());
    // An empty vector may give a null data pointer, which memcpy must not receive even for zero
    // bytes.
    if (!bools.empty())
        memcpy(t->bool_ids, bools.data(), bools.size() * sizeof(uint32_t));
    if (old->nb_int_fields > 0 && old->int_fields != nullptr) {
        const uint32_t F = old->nb_int_fields;
        // The fields lie row by row, F values for each virtual document; the product is taken in
        // 64 bits because F times V can exceed 32.
        if ((t->int_fields = alloc_array<uint32_t>(uint64_t{F} * V)) == nullptr)
            return kNoMemory;
        for (uint32_t i = 0; i < V; i++)
            memcpy(t->int_fields + uint64_t{i} * F, old->int_fields + uint64_t{n.kept_vdocs[i]} * F,
                   sizeof(uint32_t) * F);
    }
    if (old->has_access != 0) {
        t->access_size = access.size();
        t->access = alloc_array<char>(access.size());
        t->access_offsets = alloc_array<uint64_t>(V);
        if (t->access == nullptr || t->access_offsets == nullptr)
            return kNoMemory;
        memcpy(t->access, access.data(), access.size());
        for (uint32_t i = 0; i < V; i++)
            t->access_offsets[i] = access_offsets[i];
    }
    return nullptr;
}

// Contexts are reached in two steps: context_offsets gives a document's first entry in
// context_table, and that entry gives a byte offset in the context data. Both are rebuilt for the
// kept documents while their bytes are copied to the new file. The caller owns the arrays,
// including first_contexts after an error.
const char *renumber_contexts_rux(uint64_t **first_contexts, uint64_t **context_table, uint64_t *nb_contexts,
                                  const rux *index, const rux_renumbering &n, const std::string &prefix)
{
    const auto D = static_cast<uint32_t>(n.kept_docs.size());
    const uint32_t old_D = index->docs->nb_docs;
    // Without a table the count is zero, so a nonzero document offset is then reported as
    // corruption.
    const uint64_t C = index->context_table != nullptr ? index->nb_context_table : 0;
    *nb_contexts = 0;
    if ((*first_contexts = alloc_array<uint64_t>(D)) == nullptr)
        return kNoMemory;
    const std::string path = name_rux_index_file(prefix, RUX_FILE_CTX);
    // Opening truncates the file at once, so prefix must not name the files the loaded index is
    // still reading from.
    FILE *file = fopen(path.c_str(), "wb");
    if (file == nullptr) {
        // An index left without its context file would load but answer no context query.
        write_to_error_log_rux("%s: cannot create file\n", path.c_str());
        return kNoCtx;
    }
    if (index->ctx == nullptr) {   // P.ctx was missing: the new index has no contexts either
        fclose(file);
        return nullptr;
    }
    std::vector<uint64_t> table;
    uint64_t written = 0;
    bool ok = true;
    for (uint32_t d = 0; d < D && ok; d++) {
        const uint32_t o = n.kept_docs[d];
        (*first_contexts)[d] = table.size();
        if (index->context_offsets == nullptr)
            continue;
        const uint64_t first = index->context_offsets[o];
        const uint64_t last = o + 1 < old_D ? index->context_offsets[o + 1] : C;
        // Checked before the table is read, as a bad offset would otherwise index past its end.
        if (first > last || last > C) {
            fclose(file);
            return kCorrupt;
        }
        for (uint64_t c = first; c < last; c++) {
            const uint64_t start = index->context_table[c];
            // The last context ends at the end of the context data.
            const uint64_t stop = c + 1 < C ? index->context_table[c + 1] : index->ctx_length;
            if (start > stop || stop > index->ctx_length) {
                fclose(file);
                return kCorrupt;
            }
            // An empty context still gets its entry, so the positions of a document's contexts do
            // not shift: lengths 10, 0 and 5 give 0, 10, 10.
            table.push_back(written);
            if (stop > start && fwrite(index->ctx + start, 1, stop - start, file) != stop - start)
                ok = false;
            written += stop - start;
        }
    }
    // Buffered bytes may fail to reach the disk only at the close, so its result counts as much as
    // the writes. The close comes first in the test so that it runs after a failed write too.
    if (fclose(file) != 0 || !ok) {
        write_to_error_log_rux("%s: cannot write contexts\n", path.c_str());
        return kNoCtx;
    }
    *nb_contexts = table.size();
    if ((*context_table = alloc_array<uint64_t>(table.size())) == nullptr)
        return kNoMemory;
    for (uint64_t c = 0; c < table.size(); c++)
        (*context_table)[c] = table[c];
    return nullptr;
}

// The table is saved whole, with words that only dropped documents used, which keeps the term ids
// valid in the new index. Null, or a message after the details went to the error log.
const char *save_word_table_rux_renumbering(const rux *index, const std::string &prefix)
{
    static const char kNoAlph[] = "can't write word table\n";
    const std::string path = name_rux_index_file(prefix, RUX_FILE_ALPH);
    if (index->alph == nullptr) {
        write_to_error_log_rux("%s: the index has no word table to write\n", path.c_str());
        return kNoAlph;
    }
    if (save_rux_alph(index->alph, path.c_str()) == 0) {
        write_to_error_log_rux("%s: cannot write word table\n", path.c_str());
        return kNoAlph;
    }
    return nullptr;
}

// Releases what was not handed over. new_record_rux_rewritten nulls the pointers it passes on, so
// nothing is freed twice; the toc writer stays here in any case.
rux_rewritten::~rux_rewritten()
{
    rm_rux_docs(docs, 0);
    qv_free(first_contexts);
    qv_free(context_table);
    rm_rux_concordance(concordance);
    rm_rux_toc_writer(toc);
}

// Compares device and inode as well as names, so "p" and "./p", or prefixes joined by links, are
// found equal. One shared file is enough; a file missing on either side proves nothing.
bool same_files_rux_renumbering(const std::string &old_prefix, const std::string &new_prefix)
{
    if (old_prefix == new_prefix)
        return true;
    for (int32_t id = 0; id < RUX_FILE_COUNT; id++) {
        const auto file = static_cast<rux_index_file_id>(id);
        struct stat a {}, b {};
        if (stat(name_rux_index_file(old_prefix, file).c_str(), &a) == 0 &&
            stat(name_rux_index_file(new_prefix, file).c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino)
            return true;
    }
    return false;
}

// Turns the rewritten parts into an index record. Null on failure, with out still owning its
// parts.
rux *new_record_rux_rewritten(rux_rewritten *out, const rux *index, const char *new_prefix)
{
    rux *copy = init_rux();
    // The steps that can fail come before the first handover, so dropping the copy here cannot
    // release anything out still holds.
    if (copy == nullptr || strcpy_d_string(copy->prefix, new_prefix) == 0 ||
        set_term_tables_rux_toc_writer(copy, out->toc) == 0) {
        rm_rux(copy, 0);
        return nullptr;
    }
    copy->kind = RUX_LOCAL;
    copy->skip_interval = index->skip_interval;
    copy->context_level = index->context_level;
    copy->docs = out->docs;
    out->docs = nullptr;
    // Below this level the context arrays stay with out and go with it.
    if (index->context_level >= RUX_CONTEXT_FILE) {
        copy->context_offsets = out->first_contexts;
        copy->context_table = out->context_table;
        copy->nb_context_table = out->context_table != nullptr ? out->nb_contexts : 0;
        out->first_contexts = out->context_table = nullptr;
    }
    copy->has_concordance = out->concordance != nullptr ? 1 : 0;
    copy->concordance = out->concordance;
    out->concordance = nullptr;
    share_tables_rux(copy, index);
    compute_doc_garbage_break_rux(copy);
    return copy;
}
