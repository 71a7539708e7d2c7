// Deleting virtual documents from a loaded local index into a new file set.
#include "qvix/maint/rux_delete.h"
#include "qvix/maint/rux_concordance_rewrite.h"
#include "qvix/maint/rux_renumber.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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

// Deletes virtual documents by writing a complete smaller file set under a new prefix. One
// renumbering, computed from the marked documents, drives each rewritten part: concordance,
// contexts, document table and, last, the postings. The in-place entry points then swap the new
// tables into the given record, while the copying one builds a second record from them. Lists of
// URLs are first turned into document numbers. After a build, the last function loads, deletes,
// saves, releases and moves in that order, so that the new files replace the old ones only once
// the record mapping those is gone.
const char kWrongKind[] = "can't delete documents on this index type\n";
const char kPatched[] = "do not delete document from patched index, apply the patch first\n";
const char kNoToc[] = "can't open toc file\n";
const char kWrongEstimate[] = "wrong estimate\n";
const char kCorrupt[] = "index corrupted: can't rewrite it\n";
const char kNoMemory[] = "running out of memory\n";
const char kNoCcd[] = "can't write concordance\n";
const char kSamePrefix[] = "can't rewrite an index into its own files\n";

// Every term's kept postings into <new prefix>.toc, each laid out again against the term's
// previous kept document; payloads are copied as bytes.
const char *rewrite_postings(rux_rewritten *out, const rux *index, const rux_renumbering &n, const std::string &prefix)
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
        // A term without postings is passed over before its offsets are checked. Term ids stay,
        // because the writer is given t itself and, at the end, the full count T.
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
            // Each posting stores its distance from the term's previous document, the first its
            // distance from 0, so doc has to advance over deleted documents too.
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
            // Dropping a document widens the next distance. For postings at 2, 5 and 9 (distances
            // 2, 3, 4) with only document 5 deleted, 9 becomes 8: the first is written with 2, the
            // second is skipped and the third gets 8 - 2 = 6.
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
    // Finishing is tried only when no step failed, the close in either case; the message of the
    // first failure is the one returned.
    if (message == nullptr && finish_rux_toc_writer(w, T) == 0)
        message = kNoToc;
    if (fclose(file) != 0 && message == nullptr)
        message = kNoToc;
    // The writer lives on in out, where its term tables are fetched later, so it must not keep the
    // closed stream.
    if (w != nullptr)
        w->toc = nullptr;
    return message;
}

// Everything but installing: the messages are the caller's to report.
const char *rewrite(rux_rewritten *out, rux *index, const std::vector<char> &deleted, const char *new_prefix)
{
    const std::string prefix(new_prefix);
    // new_doc maps old numbers to new ones or QV_NONE, and kept_docs maps new to old: deleting 1
    // out of 0 to 3 gives new_doc 0, QV_NONE, 1, 2 and kept_docs 0, 2, 3. The parts must share
    // this one numbering to agree with each other.
    const rux_renumbering n = keep_rux_renumbering(index->docs, deleted);
    if (index->has_concordance != 0 && index->concordance != nullptr) {
        // With kept_docs as the order, deleting is a sort that leaves documents out. The coder
        // moves out of index's record here, and stays moved if a later step fails.
        out->concordance =
            sort_on_disk_rux_concordance(index->concordance, get_buff_d_string(index->prefix), new_prefix,
                                         n.kept_docs.data(), static_cast<uint32_t>(n.kept_docs.size()));
        if (out->concordance == nullptr)
            return kNoCcd;
    }
    if (index->context_level >= RUX_CONTEXT_FILE) {
        if (const char *m = renumber_contexts_rux(&out->first_contexts, &out->context_table, &out->nb_contexts,
                                                  index, n, prefix))
            return m;
    }
    if (const char *m = renumber_docs_rux(&out->docs, index->docs, n))
        return m;
    if (const char *m = save_word_table_rux_renumbering(index, prefix))
        return m;
    return rewrite_postings(out, index, n, prefix);
}

const char *refusal(const rux *index, const char *new_prefix)
{
    if (index == nullptr || !is_stored_rux(index))
        return kWrongKind;
    if (index->patch != nullptr)
        return kPatched;
    // The new files are written while the old ones are mapped: the same file would be cut
    // under the mapping.
    if (new_prefix == nullptr || *new_prefix == '\0' ||
        same_files_rux_renumbering(get_buff_d_string(index->prefix), new_prefix))
        return kSamePrefix;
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
    const unsigned char *map = nullptr;
    uint64_t length = 0;
    const mapping_result mapped = map_index_file(path, &map, &length);
    if (mapped == mapping_result::failed) {
        qv_fatal_unless_trapped("load ccd failed ccd file name: %s, new_prefix=%s\n", path.c_str(), prefix.c_str());
        return false;
    }
    if (mapped == mapping_result::missing || length != ccd->size) {
        // Unmapped first, since with a trap set the call below returns and nothing would hold the
        // mapping any more. ccd->size is the writer's own byte count, so another length means the
        // file is not what was written.
        unmap_index_file(&map, &length);
        fail_in_place("error in concordance\n");
        return false;
    }
    if (map != nullptr)
        ccd->map = map;
    return true;
}

int delete_in_place(rux *index, const std::vector<char> &deleted, bool any, const char *new_prefix,
                    int always_rewrite)
{
    // This 0 means there was nothing to do: no file is written and nothing is raised, unlike the 0
    // from fail_in_place.
    if (!any && always_rewrite == 0)
        return 0;
    // The whole file set is written before any table of index is replaced, because the rewrite
    // reads the old tables. Documents, contexts and concordance are then handed over and cleared
    // in out, so that each has one owner.
    rux_rewritten out;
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
        // Needs the new concordance installed, since it compares the file's length with
        // index->concordance.
        if (!map_concordance(index, new_prefix))
            return 0;
    }
    // The pool still owns these tables, so they are dropped by clearing the pointers, before the
    // new ones are set.
    if (pooled) {
        index->term_last_doc = index->term_df = index->term_first_skip = nullptr;
        index->term_toc_offset = index->skip = nullptr;
    }
    const uint32_t interval = index->skip_interval;
    if (set_term_tables_rux_toc_writer(index, out.toc) == 0)
        return fail_in_place(kNoMemory);
    index->skip_interval = interval;
    // Document numbers have changed, so this summary is computed again, after the new document
    // table is in place.
    compute_doc_garbage_break_rux(index);
    return 1;
}

}  // namespace

int mem_optimized_delete_vdocs_rux(rux *index, const uint32_t *vdocs, uint32_t count, const char *new_prefix,
                                   int always_rewrite)
{
    if (const char *m = refusal(index, new_prefix))
        return fail_in_place(m);
    if (index->mmap_level != 0) {
        qv_exception(QV_ERR_ERROR, "can't do this operation with mmaped index");
        return 0;
    }
    // One mark per old document makes repeats harmless: with 4 documents and numbers 1, 1, 9 the
    // marks are 0, 1, 0, 0 and any is true. With 9 alone, any stays false, and without
    // always_rewrite nothing is written.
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
    // mem_optimized_delete_vdocs_rux makes these tests again, but the walk over index->docs below
    // already depends on them.
    if (const char *m = refusal(index, new_prefix))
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
        // For a URL listed twice and carried by documents 3, 7 and 12, counting uses up the count
        // on 3 and 7 and keeps 12; without it the count stays 2 and all three go.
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
    if (const char *m = refusal(index, new_prefix)) {
        write_to_error_log_rux("%s", m);
        return nullptr;
    }
    std::unordered_map<std::string, uint32_t> last_of;
    // Later documents overwrite earlier ones: a URL at 3 and 7 ends as 7, so listing it, even
    // twice, deletes 7 and keeps 3.
    for (uint32_t v = 0; v < index->docs->nb_vdocs; v++)
        last_of[get_url_rux_docs(index->docs, v)] = v;
    std::vector<char> deleted(index->docs->nb_vdocs, 0);
    for (const std::string &url : read_list_rux(list)) {
        auto found = last_of.find(url);
        if (found != last_of.end())
            deleted[found->second] = 1;
    }
    rux_rewritten out;
    if (const char *m = rewrite(&out, index, deleted, new_prefix)) {
        write_to_error_log_rux("%s", m);
        return nullptr;
    }
    rux *copy = new_record_rux_rewritten(&out, index, new_prefix);
    if (copy == nullptr) {
        write_to_error_log_rux("%s", kNoMemory);
        return nullptr;
    }
    copy->docs->stat_nb_docs = 0;
    return copy;
}

// Copies pointers, not tables, and raises the use count of each table that exists; an absent one
// stays null in the copy. The three fields of copy are overwritten without being released, so they
// must not hold a use of their own yet.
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
    // The marks may be shorter than the document count: marks 0101 over 6 documents select 1 and
    // 3, while 4 and 5 stay.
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
    // Copied out now, because the move loop needs them after rm_rux has released the record.
    const int32_t has_concordance = index->has_concordance;
    const int32_t context_level = index->context_level;
    // The record still maps the old files, so it is released before the new ones are moved over
    // them; saving had to come earlier, as it reads the record.
    rm_rux(index, 0);
    rm_rux_loader(loader, 0);
    if (saved != 0)
        return 1;
    for (int32_t id = 0; id < RUX_FILE_COUNT; id++) {
        const rux_index_file &file = get_rux_index_file(static_cast<rux_index_file_id>(id));
        const char *ext = file.extension;
        struct stat st {};
        // Each kind of file carries its own rule, and one that is not moved leaves whatever stands
        // under prefix. Only the last rule looks on disk first; under the others, a file that
        // should be there and is missing fails at the move.
        const bool moved =
            file.on_delete == RUX_DELETE_MOVED || (file.on_delete == RUX_DELETE_MOVED_IF_CCD && has_concordance != 0) ||
            (file.on_delete == RUX_DELETE_MOVED_IF_CONTEXTS && context_level >= RUX_CONTEXT_FILE) ||
            (file.on_delete == RUX_DELETE_MOVED_IF_PRESENT && stat((renamed + ext).c_str(), &st) == 0);
        if (moved && move_file_gene((renamed + ext).c_str(), (p + ext).c_str()) != 0) {
            write_to_error_log_rux("can't move %s%s over %s%s\n", renamed.c_str(), ext, prefix, ext);
            return 1;
        }
    }
    // Reached only after each needed move succeeded, so a failed run does not remove the list of
    // deleted URLs.
    remove_file_gene(list.c_str());
    return 0;
}

