// Deleting virtual documents from a loaded local index into a new file set.
#include "qvix/maint/rux_delete.h"
#include "qvix/maint/rux_concordance_rewrite.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "qvix/index/field_mapping.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/build/rux_builder.h"
#include "qvix/maint/rux_check.h"
#include "qvix/index/rux_concordance.h"
#include "qvix/index/rux_context.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_index_files.h"
#include "qvix/index/rux_error_log.h"
#include "qvix/index/rux_loader.h"
#include "qvix/index/rux_posting.h"
#include "qvix/index/rux_source.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/gene.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_fatal.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

const char kWrongKind[] = "can't delete documents on this index type\n";
const char kPatched[] = "do not delete document from patched index, apply the patch first\n";
const char kNoToc[] = "can't open toc file\n";
const char kWrongEstimate[] = "wrong estimate\n";
const char kCorrupt[] = "index corrupted: can't rewrite it\n";
const char kNoMemory[] = "running out of memory\n";
const char kNoCcd[] = "can't write concordance\n";

template <typename T> T *alloc_array(uint64_t count)
{
    // One element at least: an empty column is still a column.
    return static_cast<T *>(qv_alloc0(sizeof(T) * (count == 0 ? 1 : count)));
}

// What the rewrite builds before it is installed in a record.
struct rewritten {
    rux_docs *docs = nullptr;
    uint64_t *first_contexts = nullptr;
    uint64_t *context_table = nullptr;
    uint64_t nb_contexts = 0;
    rux_concordance *concordance = nullptr;
    rux_toc_writer *toc = nullptr;
    ~rewritten()
    {
        rm_rux_docs(docs, 0);
        qv_free(first_contexts);
        qv_free(context_table);
        rm_rux_concordance(concordance);
        rm_rux_toc_writer(toc);
    }
};

struct numbering {
    std::vector<uint32_t> kept_vdocs;   // old numbers, in order
    std::vector<uint32_t> kept_docs;    // old numbers, in order
    std::vector<uint32_t> new_doc;      // per old document: its new number, or QV_NONE
    std::vector<uint32_t> first_docs;   // per kept virtual document: its new first document
};

numbering renumber(const rux_docs *docs, const std::vector<char> &deleted)
{
    numbering n;
    n.new_doc.assign(docs->nb_docs, QV_NONE);
    for (uint32_t v = 0; v < docs->nb_vdocs; v++) {
        if (deleted[v])
            continue;
        n.kept_vdocs.push_back(v);
        n.first_docs.push_back(static_cast<uint32_t>(n.kept_docs.size()));
        const uint32_t end = v + 1 < docs->nb_vdocs ? docs->first_doc[v + 1] : docs->nb_docs;
        for (uint32_t d = docs->first_doc[v]; d < end && d < docs->nb_docs; d++) {
            n.new_doc[d] = static_cast<uint32_t>(n.kept_docs.size());
            n.kept_docs.push_back(d);
        }
    }
    return n;
}

// The kept virtual documents' rows, packed in new order.
const char *compact_docs(rewritten *out, const rux_docs *old, const numbering &n)
{
    const auto V = static_cast<uint32_t>(n.kept_vdocs.size());
    const auto D = static_cast<uint32_t>(n.kept_docs.size());
    rux_docs *t = out->docs = init_rux_docs();
    if (t == nullptr)
        return kNoMemory;
    t->nb_docs = D;
    t->nb_vdocs = V;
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

    std::string urls, infos, access;
    std::vector<uint32_t> bools;
    std::vector<uint64_t> access_offsets;
    for (uint32_t i = 0; i < V; i++) {
        const uint32_t v = n.kept_vdocs[i];
        t->dates[i] = old->dates != nullptr ? old->dates[v] : 0;
        t->url_offsets[i] = static_cast<uint32_t>(urls.size());
        urls.append(get_url_rux_docs(old, v));
        urls.push_back('\0');
        t->info_offsets[i] = infos.size();
        infos.append(get_info_rux_docs(old, v));
        infos.push_back('\0');
        if (old->has_access != 0) {
            access_offsets.push_back(access.size());
            access.append(old->access + old->access_offsets[v], old->access_lengths[v]);
            access.push_back('\0');
        }
        t->bool_starts[i] = static_cast<uint32_t>(bools.size());
        const uint32_t *ids = nullptr;
        const uint32_t count = get_bool_terms_rux_docs(&ids, old, v);
        bools.insert(bools.end(), ids, ids + count);
    }
    if (urls.size() > UINT32_MAX)
        return kCorrupt;
    for (uint32_t d = 0; d < D; d++) {
        const uint32_t o = n.kept_docs[d];
        t->field_of_doc[d] = old->field_of_doc[o];
    }
    for (uint32_t i = 0; i < V; i++)
        t->first_doc[i] = n.first_docs[i];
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
    if (!bools.empty())
        memcpy(t->bool_ids, bools.data(), bools.size() * sizeof(uint32_t));
    if (old->nb_int_fields > 0 && old->int_fields != nullptr) {
        const uint32_t F = old->nb_int_fields;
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

// The kept documents' contexts into <new prefix>.ctx. A file that cannot be made leaves the
// index without contexts, as the build would.
const char *compact_contexts(rewritten *out, const rux *index, const numbering &n, const std::string &prefix)
{
    const auto D = static_cast<uint32_t>(n.kept_docs.size());
    const uint32_t old_D = index->docs->nb_docs;
    const uint64_t C = index->context_table != nullptr ? index->nb_context_table : 0;
    if ((out->first_contexts = alloc_array<uint64_t>(D)) == nullptr)
        return kNoMemory;
    FILE *file = fopen(name_rux_index_file(prefix, RUX_FILE_CTX).c_str(), "wb");
    if (file == nullptr)
        return nullptr;
    if (index->ctx == nullptr) {   // P.ctx was missing: the new index has no contexts either
        fclose(file);
        return nullptr;
    }
    std::vector<uint64_t> table;
    uint64_t written = 0;
    bool ok = true;
    for (uint32_t d = 0; d < D && ok; d++) {
        const uint32_t o = n.kept_docs[d];
        out->first_contexts[d] = table.size();
        if (index->context_offsets == nullptr)
            continue;
        const uint64_t first = index->context_offsets[o];
        const uint64_t last = o + 1 < old_D ? index->context_offsets[o + 1] : C;
        if (first > last || last > C) {
            fclose(file);
            return kCorrupt;
        }
        for (uint64_t c = first; c < last; c++) {
            const uint64_t start = index->context_table[c];
            const uint64_t stop = c + 1 < C ? index->context_table[c + 1] : index->ctx_length;
            if (start > stop || stop > index->ctx_length) {
                fclose(file);
                return kCorrupt;
            }
            table.push_back(written);
            if (stop > start && fwrite(index->ctx + start, 1, stop - start, file) != stop - start)
                ok = false;
            written += stop - start;
        }
    }
    if (fclose(file) != 0 || !ok) {
        write_to_error_log_rux("%s.ctx: cannot write contexts\n", prefix.c_str());
        return kCorrupt;
    }
    out->nb_contexts = table.size();
    if ((out->context_table = alloc_array<uint64_t>(table.size())) == nullptr)
        return kNoMemory;
    for (uint64_t c = 0; c < table.size(); c++)
        out->context_table[c] = table[c];
    return nullptr;
}

// Every term's kept postings into <new prefix>.toc, each laid out again against the term's
// previous kept document; payloads are copied as bytes.
const char *rewrite_postings(rewritten *out, const rux *index, const numbering &n, const std::string &prefix)
{
    FILE *file = fopen(name_rux_index_file(prefix, RUX_FILE_TOC).c_str(), "wb");
    if (file == nullptr)
        return kNoToc;
    rux_toc_writer *w = out->toc = init_rux_toc_writer(file);
    d_string *posting = init_d_string(256);
    const char *message = w == nullptr || posting == nullptr ? kNoMemory : nullptr;
    const int contexts = index->context_level >= RUX_CONTEXT_IN_POSTINGS ? 1 : 0;
    const uint32_t T = index->nb_terms;
    for (uint32_t t = 0; t < T && message == nullptr; t++) {
        const uint64_t start = index->term_toc_offset[t];
        const uint64_t stop = t + 1 < T ? index->term_toc_offset[t + 1] : index->toc_length;
        if (index->term_df[t] == 0)
            continue;
        if (index->toc == nullptr || start > stop || stop > index->toc_length) {
            message = kCorrupt;
            break;
        }
        const unsigned char *p = index->toc + start;
        const unsigned char *end = index->toc + stop;
        uint32_t doc = 0, previous = 0;
        bool first = true;
        for (uint32_t i = 0; i < index->term_df[t]; i++) {
            rux_posting read{};
            const char *reason = nullptr;
            if (read_posting_rux(&read, p, end, contexts, &reason) == 0) {
                message = kCorrupt;
                break;
            }
            doc += read.delta;
            if (doc >= n.new_doc.size()) {
                message = kCorrupt;
                break;
            }
            const unsigned char *at = p;
            p = read.end;
            const uint32_t now = n.new_doc[doc];
            if (now == QV_NONE)
                continue;
            const uint64_t length = relay_posting_rux(posting, at, &read, first ? now : now - previous);
            if (length == 0) {
                message = kWrongEstimate;
                break;
            }
            if (add_raw_posting_rux_toc_writer(w, t, now, reinterpret_cast<const unsigned char *>(get_buff_d_string(posting)),
                                               length) == 0) {
                message = kNoToc;
                break;
            }
            previous = now;
            first = false;
        }
    }
    free_d_string(posting);
    if (message == nullptr && finish_rux_toc_writer(w, T) == 0)
        message = kNoToc;
    if (fclose(file) != 0 && message == nullptr)
        message = kNoToc;
    if (w != nullptr)
        w->toc = nullptr;
    return message;
}

// Everything but installing: the messages are the caller's to report.
const char *rewrite(rewritten *out, rux *index, const std::vector<char> &deleted, const char *new_prefix)
{
    const std::string prefix(new_prefix);
    const numbering n = renumber(index->docs, deleted);
    if (index->has_concordance != 0 && index->concordance != nullptr) {
        out->concordance =
            sort_on_disk_rux_concordance(index->concordance, get_buff_d_string(index->prefix), new_prefix,
                                         n.kept_docs.data(), static_cast<uint32_t>(n.kept_docs.size()));
        if (out->concordance == nullptr)
            return kNoCcd;
    }
    if (index->context_level >= RUX_CONTEXT_FILE) {
        if (const char *m = compact_contexts(out, index, n, prefix))
            return m;
    }
    if (const char *m = compact_docs(out, index->docs, n))
        return m;
    if (index->alph != nullptr)
        // A word table that cannot be written is not fatal.
        save_rux_alph(index->alph, name_rux_index_file(prefix, RUX_FILE_ALPH).c_str());
    return rewrite_postings(out, index, n, prefix);
}

const char *refusal(const rux *index)
{
    if (index == nullptr || !is_stored_rux(index))
        return kWrongKind;
    if (index->patch != nullptr)
        return kPatched;
    return nullptr;
}

// The in-place forms' failures: they end the process, or with an error trap set on the
// thread are raised and the form gives 0 (the record is then only fit to be released).
int fail_in_place(const char *message)
{
    qv_fatal_unless_trapped("%s", message);
    return 0;
}

// The new concordance text replaces the old mapping; its size must be what was written.
// false after raising.
bool map_concordance(rux *index, const std::string &prefix)
{
    const std::string path = name_rux_index_file(prefix, RUX_FILE_CCD);
    rux_concordance *ccd = index->concordance;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || static_cast<uint64_t>(st.st_size) != ccd->size) {
        fail_in_place("error in concordance\n");
        return false;
    }
    if (st.st_size == 0)
        return true;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    void *map = fd < 0 ? MAP_FAILED : mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
    if (fd >= 0)
        close(fd);
    if (map == MAP_FAILED) {
        qv_fatal_unless_trapped("load ccd failed ccd file name: %s, new_prefix=%s\n", path.c_str(), prefix.c_str());
        return false;
    }
    ccd->map = static_cast<const unsigned char *>(map);
    return true;
}

int delete_in_place(rux *index, const std::vector<char> &deleted, bool any, const char *new_prefix,
                    int always_rewrite)
{
    if (!any && always_rewrite == 0)
        return 0;
    rewritten out;
    if (const char *m = rewrite(&out, index, deleted, new_prefix))
        return fail_in_place(m);
    // Tables of a pooled record belong to its pool.
    const bool pooled = index->pool != nullptr;
    rm_rux_docs(index->docs, 0);
    index->docs = out.docs;
    out.docs = nullptr;
    if (index->context_level >= RUX_CONTEXT_FILE) {
        if (!pooled) {
            qv_free(index->context_offsets);
            qv_free(index->context_table);
        }
        index->context_offsets = out.first_contexts;
        index->context_table = out.context_table;
        index->nb_context_table = out.context_table != nullptr ? out.nb_contexts : 0;
        out.first_contexts = out.context_table = nullptr;
    }
    if (out.concordance != nullptr) {
        rm_rux_concordance(index->concordance);
        index->concordance = out.concordance;
        out.concordance = nullptr;
        if (!map_concordance(index, new_prefix))
            return 0;
    }
    if (pooled) {
        index->term_last_doc = index->term_df = index->term_first_skip = nullptr;
        index->term_toc_offset = index->skip = nullptr;
    }
    const uint32_t interval = index->skip_interval;
    if (set_term_tables_rux_toc_writer(index, out.toc) == 0)
        return fail_in_place(kNoMemory);
    index->skip_interval = interval;
    compute_doc_garbage_break_rux(index);
    return 1;
}

}  // namespace

int mem_optimized_delete_vdocs_rux(rux *index, const uint32_t *vdocs, uint32_t count, const char *new_prefix,
                                   int always_rewrite)
{
    if (const char *m = refusal(index))
        return fail_in_place(m);
    if (index->mmap_level != 0) {
        qv_exception(QV_ERR_ERROR, "can't do this operation with mmaped index");
        return 0;
    }
    std::vector<char> deleted(index->docs->nb_vdocs, 0);
    bool any = false;
    for (uint32_t i = 0; i < count; i++)
        if (vdocs[i] < deleted.size())
            {
            deleted[vdocs[i]] = 1;
            any = true;
        }
    return delete_in_place(index, deleted, any, new_prefix, always_rewrite);
}

int mem_optimized_delete_document_from_file_list_rux_real(rux *index, const char *list, const char *new_prefix,
                                                          int counting, int always_rewrite)
{
    if (const char *m = refusal(index))
        return fail_in_place(m);
    if (index->mmap_level != 0) {
        qv_exception(QV_ERR_ERROR, "can't do this operation with mmaped index");
        return 0;
    }
    std::unordered_map<std::string, uint32_t> listed;
    for (const std::string &url : read_list_rux(list))
        listed[url]++;
    // Resolved to numbers first: the deletion itself works on numbers only.
    std::vector<uint32_t> vdocs;
    for (uint32_t v = 0; v < index->docs->nb_vdocs; v++) {
        auto found = listed.find(get_url_rux_docs(index->docs, v));
        if (found == listed.end() || found->second == 0)
            continue;
        vdocs.push_back(v);
        if (counting != 0)
            found->second--;
    }
    return mem_optimized_delete_vdocs_rux(index, vdocs.data(), static_cast<uint32_t>(vdocs.size()), new_prefix,
                                          always_rewrite);
}

int mem_optimized_delete_document_from_file_list_rux(rux *index, const char *list, const char *new_prefix)
{
    return mem_optimized_delete_document_from_file_list_rux_real(index, list, new_prefix, 0, 1);
}

rux *delete_document_from_file_list_rux(rux *index, const char *list, const char *new_prefix)
{
    if (const char *m = refusal(index)) {
        write_to_error_log_rux("%s", m);
        return nullptr;
    }
    std::unordered_map<std::string, uint32_t> last_of;
    for (uint32_t v = 0; v < index->docs->nb_vdocs; v++)
        last_of[get_url_rux_docs(index->docs, v)] = v;
    std::vector<char> deleted(index->docs->nb_vdocs, 0);
    for (const std::string &url : read_list_rux(list)) {
        auto found = last_of.find(url);
        if (found != last_of.end())
            deleted[found->second] = 1;
    }
    rewritten out;
    if (const char *m = rewrite(&out, index, deleted, new_prefix)) {
        write_to_error_log_rux("%s", m);
        return nullptr;
    }
    rux *copy = init_rux();
    if (copy == nullptr || strcpy_d_string(copy->prefix, new_prefix) == 0 ||
        set_term_tables_rux_toc_writer(copy, out.toc) == 0) {
        rm_rux(copy, 0);
        write_to_error_log_rux("%s", kNoMemory);
        return nullptr;
    }
    copy->kind = RUX_LOCAL;
    copy->skip_interval = index->skip_interval;
    copy->context_level = index->context_level;
    copy->docs = out.docs;
    copy->docs->stat_nb_docs = 0;
    out.docs = nullptr;
    if (index->context_level >= RUX_CONTEXT_FILE) {
        copy->context_offsets = out.first_contexts;
        copy->context_table = out.context_table;
        copy->nb_context_table = out.context_table != nullptr ? out.nb_contexts : 0;
        out.first_contexts = out.context_table = nullptr;
    }
    copy->has_concordance = out.concordance != nullptr ? 1 : 0;
    copy->concordance = out.concordance;
    out.concordance = nullptr;
    share_tables_rux(copy, index);
    compute_doc_garbage_break_rux(copy);
    return copy;
}

void share_tables_rux(rux *copy, const rux *index)
{
    if ((copy->alph = index->alph) != nullptr)
        copy->alph->count++;
    if ((copy->tokenizer = index->tokenizer) != nullptr)
        add_count_tokenizer_o(copy->tokenizer);
    if ((copy->fields = index->fields) != nullptr)
        copy->fields->count++;
}

int rebuild_without_deleted_rux_builder(const rux_builder *builder, const char *prefix)
{
    const std::string p(prefix), renamed = p + ".del", list = p + ".del.txt";
    create_delete_document_file_list_rux_builder(builder, list.c_str());
    // The marks, not the listed URLs, say what goes: a document added again under its URL
    // after its old version was marked keeps the new version.
    std::vector<uint32_t> marked;
    for (int32_t d = 0; d < builder->delete_marks_length && d < builder->nb_vdocs; d++)
        if (get_buff_d_string(builder->delete_marks)[d] == '1')
            marked.push_back(static_cast<uint32_t>(d));
    rux_loader *loader = init_rux_loader();
    rux *index = nullptr;
    if (loader != nullptr && set_prefix_rux_loader(loader, prefix) != 0)
        index = load_from_loader_rux(loader, nullptr, nullptr);
    if (index == nullptr) {
        write_to_error_log_rux("can't load index %s to remove its deleted documents\n", prefix);
        rm_rux_loader(loader, 0);
        return 1;
    }
    // Always rewriting, 0 is a failure, raised under the caller's error trap.
    const int saved = mem_optimized_delete_vdocs_rux(index, marked.data(), static_cast<uint32_t>(marked.size()),
                                                     renamed.c_str(), 1) == 1
                          ? save_rux(renamed.c_str(), index)
                          : 1;
    const int32_t has_concordance = index->has_concordance;
    const int32_t context_level = index->context_level;
    rm_rux(index, 0);
    rm_rux_loader(loader, 0);
    if (saved != 0)
        return 1;
    for (int32_t id = 0; id < RUX_FILE_COUNT; id++) {
        const rux_index_file &file = get_rux_index_file(static_cast<rux_index_file_id>(id));
        const char *ext = file.extension;
        struct stat st {};
        const bool moved =
            file.on_delete == RUX_DELETE_MOVED || (file.on_delete == RUX_DELETE_MOVED_IF_CCD && has_concordance != 0) ||
            (file.on_delete == RUX_DELETE_MOVED_IF_CONTEXTS && context_level >= RUX_CONTEXT_FILE) ||
            (file.on_delete == RUX_DELETE_MOVED_IF_PRESENT && stat((renamed + ext).c_str(), &st) == 0);
        if (moved && move_file_gene((renamed + ext).c_str(), (p + ext).c_str()) != 0) {
            write_to_error_log_rux("can't move %s%s over %s%s\n", renamed.c_str(), ext, prefix, ext);
            return 1;
        }
    }
    remove_file_gene(list.c_str());
    return 0;
}

