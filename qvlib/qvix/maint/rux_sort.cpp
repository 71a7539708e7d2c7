// Sorting a loaded local index by date into a new file set.
#include "qvix/maint/rux_sort.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qvix/index/rux.h"
#include "qvix/index/rux_concordance.h"
#include "qvix/index/rux_context.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_error_log.h"
#include "qvix/index/rux_index_files.h"
#include "qvix/index/rux_posting.h"
#include "qvix/index/rux_source.h"
#include "qvix/maint/rux_concordance_rewrite.h"
#include "qvix/maint/rux_delete.h"
#include "qvix/maint/rux_renumber.h"
#include "qvstd/d_string.h"
#include "qvstd/gene.h"
#include "qvmemd/mem.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

// Each message ends with its own newline, because refuse logs it as it stands. The texts are
// static, so the functions below pass them back as plain pointers and nobody frees them; a null
// pointer stands for success.
const char kWrongKind[] = "can't sort index on this index type\n";
const char kPatched[] = "do not delete document from patched index, apply the patch first\n";
const char kNoToc[] = "can't open toc file\n";
const char kCorrupt[] = "data corrupt\n";
const char kNoMemory[] = "running out of memory\n";
const char kNoCcd[] = "can't write concordance\n";
const char kNoExpo[] = "can't write wildcard expander\n";
const char kSamePrefix[] = "can't sort an index into its own files\n";

// The old posting file, mapped by the index or by the sort itself.
struct old_toc {
    // bytes is what the sort reads and may belong to the index; own is set only when open_old_toc
    // mapped the file itself. The destructor therefore unmaps own and must leave bytes alone.
    const unsigned char *bytes = nullptr;
    uint64_t length = 0;
    const unsigned char *own = nullptr;
    uint64_t own_length = 0;
    ~old_toc() { unmap_index_file(&own, &own_length); }
};

// Borrows the index's mapping when there is one and maps the file otherwise. An index with
// toc_length 0 also succeeds, with null bytes; sort_postings then reports corrupt data if a term
// still claims postings.
bool open_old_toc(old_toc *toc, const rux *index)
{
    if (index->toc != nullptr || index->toc_length == 0) {
        toc->bytes = index->toc;
        toc->length = index->toc_length;
        return true;
    }
    // The length on disk must equal the one the index recorded, since the term offsets are checked
    // against that length later. On a mismatch the destructor of toc still releases the mapping.
    const std::string path = name_rux_index_file(get_buff_d_string(index->prefix), RUX_FILE_TOC);
    if (map_index_file(path, &toc->own, &toc->own_length) != mapping_result::mapped ||
        toc->own_length != index->toc_length)
        return false;
    toc->bytes = toc->own;
    toc->length = toc->own_length;
    return true;
}

// Gives the old virtual document numbers in ascending date order. Dates 300, 100, 300, 200 give
// the order 1, 3, 0, 2. Without a dates column each date counts as 0 and the old order comes back
// unchanged.
std::vector<uint32_t> date_order(const rux_docs *docs)
{
    std::vector<rux_date_key> keys(docs->nb_vdocs);
    for (uint32_t v = 0; v < docs->nb_vdocs; v++)
        keys[v] = {docs->dates != nullptr ? docs->dates[v] : 0, v};
    // std::sort is not stable, but the virtual document number in each key breaks ties, so no two
    // keys compare equal and equal dates keep their old order.
    std::sort(keys.begin(), keys.end(),
              [](const rux_date_key &a, const rux_date_key &b) { return sort_rux_compare(&a, &b) < 0; });
    std::vector<uint32_t> order(keys.size());
    for (size_t i = 0; i < keys.size(); i++)
        order[i] = keys[i].vdoc;
    return order;
}

// One old posting of a term, to be laid out again in new document order.
struct moved_posting {
    uint32_t doc;               // its new document
    // A pointer into the old postings, not a copy: the old_toc held by sort_files has to outlive
    // the vector of these records.
    const unsigned char *at;    // where it starts in the old file
    rux_posting read;           // as read there
};

// Every term's postings into <new prefix>.toc, in new document order, each laid out again
// with its new delta, its positions and context data copied as bytes.
const char *sort_postings(rux_rewritten *out, const rux *index, const old_toc &toc, const rux_renumbering &n,
                          const std::string &prefix)
{
    const std::string path = name_rux_index_file(prefix, RUX_FILE_TOC);
    FILE *file = fopen(path.c_str(), "wb");
    if (file == nullptr) {
        write_to_error_log_rux("%s: cannot create file\n", path.c_str());
        return kNoToc;
    }
    // The writer goes into out at once, so that out owns it on every return path. The file stays
    // owned by this function, which closes it below.
    rux_toc_writer *w = out->toc = init_rux_toc_writer(file);
    d_string *posting = init_d_string(256);
    const char *message = w == nullptr || posting == nullptr ? kNoMemory : nullptr;
    // Tells the reader whether each posting carries context data after its positions. A wrong
    // value would misplace the end of each posting and so the start of the next.
    const int contexts = index->context_level >= RUX_CONTEXT_IN_POSTINGS ? 1 : 0;
    const uint32_t T = index->nb_terms;
    std::vector<moved_posting> postings;
    for (uint32_t t = 0; t < T && message == nullptr; t++) {
        if (index->term_df[t] == 0)
            continue;
        const uint64_t start = index->term_toc_offset[t];
        // A term's postings run up to the next term's offset, and the last term's up to the end of
        // the file. Terms without postings are skipped above but still count as neighbours here.
        const uint64_t stop = t + 1 < T ? index->term_toc_offset[t + 1] : toc.length;
        if (toc.bytes == nullptr || start > stop || stop > toc.length) {
            message = kCorrupt;
            break;
        }
        const unsigned char *p = toc.bytes + start;
        const unsigned char *const end = toc.bytes + stop;
        postings.clear();
        uint32_t doc = 0;
        for (uint32_t i = 0; i < index->term_df[t] && message == nullptr; i++) {
            rux_posting read{};
            const char *reason = nullptr;
            // Postings store the distance from the previous document, so only the first may have
            // delta 0, meaning document 0. A later 0 would repeat a document and break the
            // uniqueness the sort below relies on.
            if (read_posting_rux(&read, p, end, contexts, &reason) == 0 || (i > 0 && read.delta == 0)) {
                message = kCorrupt;
                break;
            }
            doc += read.delta;
            // The sum of the deltas is the old document number. It must have a new number, as the
            // date order lists every virtual document.
            if (doc >= n.new_doc.size() || n.new_doc[doc] == QV_NONE) {
                message = kCorrupt;
                break;
            }
            postings.push_back({n.new_doc[doc], p, read});
            p = read.end;
        }
        if (message == nullptr && p != end)
            message = kCorrupt;   // the walk must end exactly at the term's end
        if (message != nullptr)
            break;
        // Documents are unique within a term, so ordering by new document alone is total.
        std::sort(postings.begin(), postings.end(),
                  [](const moved_posting &a, const moved_posting &b) { return a.doc < b.doc; });
        uint32_t previous = 0;
        for (size_t i = 0; i < postings.size(); i++) {
            const moved_posting &m = postings[i];
            // The first posting stores its document number itself, later ones the gap. Old
            // documents 2, 5, 9 renumbered to 7, 1, 4 are sorted to 1, 4, 7 and get deltas 1, 3,
            // 3.
            const uint64_t length = relay_posting_rux(posting, m.at, &m.read, i == 0 ? m.doc : m.doc - previous);
            if (length == 0) {
                message = kNoMemory;
                break;
            }
            if (add_raw_posting_rux_toc_writer(w, t, m.doc,
                                               reinterpret_cast<const unsigned char *>(get_buff_d_string(posting)),
                                               length) == 0) {
                write_to_error_log_rux("%s: cannot write postings\n", path.c_str());
                message = kNoToc;
                break;
            }
            previous = m.doc;
        }
    }
    free_d_string(posting);
    // The writer is finished only after all terms went through, and before the file is closed. T
    // is passed because terms without postings never reached the writer.
    if (message == nullptr && finish_rux_toc_writer(w, T) == 0) {
        write_to_error_log_rux("%s: cannot write postings\n", path.c_str());
        message = kNoToc;
    }
    // The file is closed on failure too. A failing close counts as a write error, since buffered
    // bytes may reach the disk only here, but it does not replace an earlier message.
    if (fclose(file) != 0 && message == nullptr) {
        write_to_error_log_rux("%s: cannot write postings\n", path.c_str());
        message = kNoToc;
    }
    // The writer lives on in out after its file is closed, so it must not keep the stale file
    // pointer.
    if (w != nullptr)
        w->toc = nullptr;
    return message;
}

// The wildcard expander names words, not documents: a copy serves the sorted index.
const char *copy_expander(const std::string &old_prefix, const std::string &new_prefix)
{
    const std::string from = name_rux_index_file(old_prefix, RUX_FILE_EXPO);
    const std::string to = name_rux_index_file(new_prefix, RUX_FILE_EXPO);
    // An index without an expander file is normal: nothing is copied and the step succeeds.
    if (file_exists_gene(from.c_str()) == 0)
        return nullptr;
    if (copy_file_gene(from.c_str(), to.c_str()) != 0) {
        write_to_error_log_rux("%s: cannot write file\n", to.c_str());
        return kNoExpo;
    }
    return nullptr;
}

// Writes the new files one after another and collects the new tables in out. All steps share the
// one renumbering n, which keeps contexts, concordance, documents and postings in agreement. An
// early return leaves partial files for sort_rux to remove and partial tables for out to free.
const char *sort_files(rux_rewritten *out, rux *index, const std::string &new_prefix)
{
    const std::string old_prefix = get_buff_d_string(index->prefix);
    const rux_renumbering n = order_rux_renumbering(index->docs, date_order(index->docs));
    if (const char *m = save_word_table_rux_renumbering(index, new_prefix))
        return m;
    old_toc toc;
    // Opened before the concordance step, so that unreadable postings fail the sort while the old
    // concordance is still untouched.
    if (!open_old_toc(&toc, index)) {
        write_to_error_log_rux("%s: cannot read postings\n",
                               name_rux_index_file(old_prefix, RUX_FILE_TOC).c_str());
        return kNoToc;
    }
    if (index->has_concordance != 0 && index->concordance != nullptr) {
        out->concordance = sort_on_disk_rux_concordance(index->concordance, old_prefix.c_str(), new_prefix.c_str(),
                                                        n.kept_docs.data(), static_cast<uint32_t>(n.kept_docs.size()));
        if (out->concordance == nullptr)
            return kNoCcd;
    }
    // Below this context level no context file is written, and out keeps null tables and a count
    // of 0.
    if (index->context_level >= RUX_CONTEXT_FILE) {
        if (const char *m = renumber_contexts_rux(&out->first_contexts, &out->context_table, &out->nb_contexts,
                                                  index, n, new_prefix))
            return m;
    }
    if (const char *m = renumber_docs_rux(&out->docs, index->docs, n))
        return m;
    if (const char *m = copy_expander(old_prefix, new_prefix))
        return m;
    return sort_postings(out, index, toc, n, new_prefix);
}

// Every file an index set may hold under prefix: a failed sort leaves no partial set, and no
// P.idx from before that would load with tables not matching the new postings.
void remove_file_set(const std::string &prefix)
{
    // Goes through every file id and ignores the result of remove, since a set seldom holds all of
    // them.
    for (int32_t id = 0; id < RUX_FILE_COUNT; id++)
        remove(name_rux_index_file(prefix, static_cast<rux_index_file_id>(id)).c_str());
}

// Logs through a "%s" format and returns null, so that a caller can refuse in one statement.
rux *refuse(const char *message)
{
    write_to_error_log_rux("%s", message);
    return nullptr;
}

}  // namespace

int sort_rux_compare(const void *a, const void *b)
{
    const auto *x = static_cast<const rux_date_key *>(a);
    const auto *y = static_cast<const rux_date_key *>(b);
    // Compares instead of subtracting: the difference of two unsigned 32-bit values, such as
    // 4000000000 and 0, does not fit an int.
    if (x->date != y->date)
        return x->date < y->date ? -1 : 1;
    if (x->vdoc != y->vdoc)
        return x->vdoc < y->vdoc ? -1 : 1;
    return 0;
}

rux *sort_rux(rux *index, const char *new_prefix)
{
    if (index == nullptr || !is_stored_rux(index) || index->docs == nullptr)
        return refuse(kWrongKind);
    if (index->patch != nullptr)
        return refuse(kPatched);
    // This check must come before anything is written. A later failure removes every file under
    // new_prefix, which would destroy the index being read if the two prefixes shared files.
    if (new_prefix == nullptr || *new_prefix == '\0' || same_files_rux_renumbering(get_buff_d_string(index->prefix), new_prefix))
        return refuse(kSamePrefix);
    rux_rewritten out;
    // What the writers raise (a file that cannot be written, a posting that cannot be laid
    // out) fails the sort; it must not end a caller such as a builder server.
    qv_error_trap trap{};
    set_qv_error_trap(&trap);
    const char *failed = sort_files(&out, index, new_prefix);
    unset_qv_error_trap(&trap);
    if (trap.nb_errors > 0)
        write_to_error_log_rux("%s\n", trap.first);
    // An error caught by the trap fails the sort even when sort_files returned null; it is then
    // reported as corrupt data, after the line with the trapped text.
    if (failed != nullptr || trap.nb_errors > 0) {
        remove_file_set(new_prefix);
        return refuse(failed != nullptr ? failed : kCorrupt);
    }
    // On success the new record takes over what out holds. On null out still owns it, and its
    // destructor frees it on return.
    rux *copy = new_record_rux_rewritten(&out, index, new_prefix);
    if (copy == nullptr) {
        remove_file_set(new_prefix);
        return refuse(kNoMemory);
    }
    return copy;
}

int sort_and_save_rux(rux *index, const char *new_prefix)
{
    rux *sorted = sort_rux(index, new_prefix);
    if (sorted == nullptr)
        return 0;
    // save_rux returns 0 on success, the reverse of this function. The record is released whether
    // or not the save worked, and a failed save removes the files sort_rux had already written.
    const bool saved = save_rux(new_prefix, sorted) == 0;
    rm_rux(sorted, 0);
    if (!saved) {
        remove_file_set(new_prefix);
        write_to_error_log_rux("%s: cannot save the sorted index\n", new_prefix);
    }
    return saved ? 1 : 0;
}
