// Index maintenance that renumbers documents (deleting the disabled ones, reversing the order)
// and the Huffman coding of the info strings. A renumbering builds every new table and the
// new .td aside and swaps them in only once all of it succeeded.
#include "qvidx/qv_index/qv_index_maintenance.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_td_list.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/staged_file.h"
#include "qvzp/bit_vector.h"
#include "qvzp/hf_ascii.h"
#include "zade/g_hash_long.h"

namespace {

constexpr const char *kModule = "qv_index_maintenance";
// One mark with several uses in this code: it ends a run in bt_list, stands in new_id for a
// dropped document, fills an external id or group that names nothing, and in tdpos marks a term
// without a list.
constexpr uint32_t kEnd = QV_INDEX_DOCS_END;

// A macro and not a function, so that __LINE__ gives the line of the failing check.
#define MAINT_RAISE(function, ...) QV_RAISE_AT(kModule, __LINE__, (function), __VA_ARGS__)

// Reads an entry as unsigned, so one comparison with an upper bound also turns away negative
// entries: a stored -1 reads as 4294967295. A missing table reads as 0, which lets callers pass
// optional tables such as lastdoc unchecked.
uint32_t value_of(const dl_tab *table, uint32_t i)
{
    return table == nullptr ? 0 : static_cast<uint32_t>(get_at_dl_tab(table, i));
}

// The three public functions call this first, because the code behind them dereferences docs, ft
// and tdpos without testing them again. The tables lastdoc and docft may be null here; renumber()
// creates them where it needs them.
bool usable(const qv_index *index, const char *function)
{
    if (index == nullptr || index->docs == nullptr || index->ft == nullptr || index->tdpos == nullptr) {
        MAINT_RAISE(function, "The index has no document table or term tables.\n");
        return false;
    }
    // A record over a memory image reads its tables in place from a read-only mapping.
    if (index->owner == -1 || index->docs->owner == -1) {
        MAINT_RAISE(function, "The index lies on a memory image and cannot be changed.\n");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- per-document tables

// order[i] is the old id of new document i; new_id[d] the new id of old document d (kEnd
// when dropped).
struct renumbering {
    // The two vectors are inverse to each other and must be filled together. With five documents
    // of which 1 and 3 are dropped, order is {0, 2, 4} and new_id is {0, kEnd, 1, kEnd, 2}.
    std::vector<uint32_t> order;
    // Has one entry per old document, so its size is also the bound that old ids read from lists
    // and groups are checked against before they index it.
    std::vector<uint32_t> new_id;
};

// A table of order.size() entries, entry i taken from old entry order[i]; null stays null.
// False when memory ran out.
bool permute_table(dl_tab **out, const dl_tab *old, const renumbering &r, uint32_t extra = 0)
{
    *out = nullptr;
    // A missing table counts as success, so an optional table the index lacks is still missing
    // after the renumbering and does not stop it.
    if (old == nullptr)
        return true;
    const auto n = static_cast<uint32_t>(r.order.size());
    *out = init_dl_tab(n + extra);
    if (*out == nullptr)
        return false;
    for (uint32_t i = 0; i < n; i++)
        (*out)->values[i] = get_at_dl_tab(old, r.order[i]);
    return true;
}

// The new per-document tables of a renumbering, built aside. Each owns its table until
// commit() hands it to the document table.
struct new_docs {
    // The members stay null until a build step fills them. A null after a successful build means
    // that the document table had nothing to renumber there.
    dl_tab *info_offsets = nullptr;
    d_string *infos = nullptr;
    uint32_t info_length = 0;
    df_tab *norms = nullptr;
    dl_tab *doc_lengths = nullptr, *dates = nullptr, *end_dates = nullptr, *extern_ids = nullptr;
    g_hash_long *extern_to_intern = nullptr;
    dl_tab *string_id_offsets = nullptr;
    d_string *string_ids = nullptr;
    uint32_t string_ids_length = 0;
    d_string *type_bits = nullptr;
    uint32_t type_bits_length = 0;
    d_string *doc_types = nullptr;
    dl_tab *bt_positions = nullptr, *bt_list = nullptr;
    uint32_t bt_count = 0;
    d_string *disabled = nullptr;
    dl_tab *fids = nullptr, *groups = nullptr;

    new_docs() = default;
    // The object owns raw pointers, so a copy would free the same tables a second time.
    new_docs(const new_docs &) = delete;
    new_docs &operator=(const new_docs &) = delete;
    // Works for both outcomes: after a failed build it frees the half-built new tables, and after
    // commit(), which swaps pointers, it frees the old tables of the index.
    ~new_docs()
    {
        for (dl_tab *t : {info_offsets, doc_lengths, dates, end_dates, extern_ids, string_id_offsets, bt_positions,
                          bt_list, fids, groups})
            free_dl_tab(t);
        for (d_string *s : {infos, string_ids, type_bits, doc_types, disabled})
            free_d_string(s);
        free_df_tab(norms);
        free_g_hash_long(extern_to_intern);
    }

    bool build(const qv_index_docs *docs, const renumbering &r, bool keep_flags);
    // Call this only after build() returned true, since it reads the new document count from
    // doc_types without testing the pointer.
    void commit(qv_index_docs *docs);

  private:
    bool build_infos(const qv_index_docs *docs, const renumbering &r);
    bool build_string_ids(const qv_index_docs *docs, const renumbering &r);
    bool build_runs(const qv_index_docs *docs, const renumbering &r);
    bool build_extern_ids(const qv_index_docs *docs, const renumbering &r);
};

// Strings of NUL-ended texts at offsets into buffer (length bytes used): the texts of the
// new order copied into a new buffer. A document whose offset lies past the buffer gets
// that offset's reading (an empty text) through an empty string of its own.
bool copy_strings(dl_tab **out_offsets, d_string **out_buffer, uint32_t *out_length, const dl_tab *offsets,
                  const d_string *buffer, uint64_t length, const renumbering &r, uint32_t extra)
{
    const auto n = static_cast<uint32_t>(r.order.size());
    // Bounded by the recorded length and by the real capacity, so strnlen stays inside the buffer
    // even for a text lacking its NUL. With no buffer this is 0, so no start is below it and the
    // buffer is never dereferenced.
    const uint64_t end = buffer == nullptr ? 0 : std::min<uint64_t>(length, buffer->capacity);
    uint64_t total = 0;
    for (uint32_t i = 0; i < n; i++) {
        const uint64_t start = value_of(offsets, r.order[i]);
        // Texts "ab", "" and "cde" need 3 + 1 + 4 = 8 bytes. The second loop must measure in the
        // same way, or its copies would not fit the buffer sized here.
        total += start < end ? strnlen(buffer->buff + start, end - start) + 1 : 1;
    }
    // The new offsets are stored as signed 32-bit numbers, so a longer buffer could not be
    // addressed.
    if (total > INT32_MAX)
        return false;
    *out_offsets = init_dl_tab(n + extra);
    *out_buffer = init_d_string(total + 1);
    // Nothing is freed here: the outputs are members of new_docs, and its destructor releases
    // whichever one was allocated.
    if (*out_offsets == nullptr || *out_buffer == nullptr)
        return false;
    uint64_t at = 0;
    for (uint32_t i = 0; i < n; i++) {
        const uint64_t start = value_of(offsets, r.order[i]);
        const uint64_t len = start < end ? strnlen(buffer->buff + start, end - start) : 0;
        (*out_offsets)->values[i] = static_cast<int32_t>(at);
        if (len > 0)
            std::memcpy((*out_buffer)->buff + at, buffer->buff + start, len);
        at += len + 1;   // the NUL is already there: the buffer is zero-filled
    }
    // The extra entry marks the end of the last text. For the texts "ab", "" and "cde" the offsets
    // are 0, 3, 4 and then 8.
    if (extra > 0)
        (*out_offsets)->values[n] = static_cast<int32_t>(at);
    (*out_buffer)->length = at;
    *out_length = static_cast<uint32_t>(at);
    return true;
}

// Plain texts are copied in the new order, while coded ones keep their bits and have only their
// offsets permuted. In both cases info_offsets gets one entry more than there are documents.
bool new_docs::build_infos(const qv_index_docs *docs, const renumbering &r)
{
    const auto n = static_cast<uint32_t>(r.order.size());
    if (!docs->info_compressed)
        return copy_strings(&info_offsets, &infos, &info_length, docs->info_offsets, docs->infos, docs->info_length,
                            r, 1);
    // Coded strings stay where they are in the bit vector; only their starts move.
    info_offsets = init_dl_tab(n + 1);
    if (info_offsets == nullptr)
        return false;
    for (uint32_t i = 0; i < n; i++)
        info_offsets->values[i] = get_at_dl_tab(docs->info_offsets, r.order[i]);
    // The closing entry is read at the old document count, as the coded bits did not move. After a
    // renumbering, entry i + 1 need not be where text i ends, so a coded text's end has to be
    // found by its coded NUL.
    info_offsets->values[n] = get_at_dl_tab(docs->info_offsets, docs->nb_docs);
    info_length = docs->info_length;
    return true;
}

bool new_docs::build_string_ids(const qv_index_docs *docs, const renumbering &r)
{
    // commit() makes the same test on the document table and then leaves its string ids alone.
    if (docs->string_id_offsets == nullptr)
        return true;
    const uint64_t length = docs->string_ids == nullptr ? 0 : docs->string_ids->length;
    return copy_strings(&string_id_offsets, &string_ids, &string_ids_length, docs->string_id_offsets,
                        docs->string_ids, length, r, 0);
}

// Lays the runs out again one after the other, each closed by kEnd. If the kept documents have the
// runs {7, 9} and none, the list becomes 7, 9, kEnd, kEnd with positions 0 and 3. Old documents
// that point at the same run get a copy each.
bool new_docs::build_runs(const qv_index_docs *docs, const renumbering &r)
{
    const auto n = static_cast<uint32_t>(r.order.size());
    // Bounded by the count and the table's size, because the loop below reads bt_list->values
    // directly.
    const uint32_t end = docs->bt_list == nullptr ? 0 : std::min(docs->bt_count, docs->bt_list->size);
    // One pass to size the list, one to fill it.
    uint64_t total = 0;
    for (int pass = 0; pass < 2; pass++) {
        uint64_t at = 0;
        for (uint32_t i = 0; i < n; i++) {
            if (pass == 1)
                bt_positions->values[i] = static_cast<int32_t>(at);
            const uint32_t d = r.order[i];
            const bool has_run = docs->bt_positions != nullptr && d < docs->bt_positions->size;
            // A document without a position starts at end, so the loop does not run and only the
            // closing kEnd is written for it. A position at or past the end gives an empty run in
            // the same way.
            for (uint32_t p = has_run ? value_of(docs->bt_positions, d) : end; p < end; p++) {
                const int32_t term = docs->bt_list->values[p];
                if (static_cast<uint32_t>(term) == kEnd)
                    break;
                if (pass == 1)
                    bt_list->values[at] = term;
                at++;
            }
            if (pass == 1)
                bt_list->values[at] = static_cast<int32_t>(kEnd);
            at++;
        }
        if (pass == 0) {
            total = at;
            if (total > INT32_MAX)
                return false;
            // The tables are allocated between the passes at the exact size counted. The second
            // pass writes without a bounds check, so a change to what one pass counts has to be
            // made for both.
            bt_positions = init_dl_tab(n);
            bt_list = init_dl_tab(static_cast<uint32_t>(total));
            if (bt_positions == nullptr || bt_list == nullptr)
                return false;
        }
    }
    bt_count = static_cast<uint32_t>(total);
    return true;
}

// Permutes the external ids and builds the map back from them. Without external ids both members
// stay null, and commit() then leaves the document table without a map too.
bool new_docs::build_extern_ids(const qv_index_docs *docs, const renumbering &r)
{
    if (docs->extern_ids == nullptr)
        return true;
    const auto n = static_cast<uint32_t>(r.order.size());
    if (!permute_table(&extern_ids, docs->extern_ids, r))
        return false;
    extern_to_intern = init_g_hash_long(std::max(n, 1u));
    if (extern_to_intern == nullptr)
        return false;
    // From scratch: every kept document's id names its new number, and dropped ones none.
    for (uint32_t i = 0; i < n; i++) {
        const int32_t id = extern_ids->values[i];
        // A document whose external id is kEnd has none and is kept out of the map.
        if (static_cast<uint32_t>(id) != kEnd && add_elt_g_hash_long(extern_to_intern, id, i) == 0)
            return false;
    }
    // The map is frozen only after the last id went in, and a failed freeze fails the whole build.
    return freeze_g_hash_long(extern_to_intern) == 1;
}

// Fills the members from the old table, which it only reads, so a false return at any point leaves
// the index unchanged. keep_flags is set for a reversal; a deletion keeps only enabled documents,
// so its zero-filled flags are already right.
bool new_docs::build(const qv_index_docs *docs, const renumbering &r, bool keep_flags)
{
    const auto n = static_cast<uint32_t>(r.order.size());
    if (!build_infos(docs, r) || !build_string_ids(docs, r) || !build_runs(docs, r) || !build_extern_ids(docs, r))
        return false;
    if (!permute_table(&doc_lengths, docs->doc_lengths, r) || !permute_table(&dates, docs->dates, r) ||
        !permute_table(&end_dates, docs->end_dates, r) || !permute_table(&fids, docs->fids, r) ||
        !permute_table(&groups, docs->groups, r))
        return false;
    // A group names its main document: it follows that document, or is lost with it.
    for (uint32_t i = 0; groups != nullptr && i < n; i++) {
        // If documents 1 and 3 were dropped, a group value of 2 becomes 1, and a value of 3
        // becomes kEnd. Values outside the old document range, kEnd among them, also end as kEnd
        // instead of indexing new_id.
        const auto g = static_cast<uint32_t>(groups->values[i]);
        groups->values[i] = static_cast<int32_t>(g < r.new_id.size() ? r.new_id[g] : kEnd);
    }
    if (docs->norms != nullptr) {
        norms = init_df_tab(std::max(n, 1u));
        if (norms == nullptr)
            return false;
        // A document beyond the end of the old norms gets 0 and does not read past the table.
        for (uint32_t i = 0; i < n; i++)
            norms->values[i] = r.order[i] < docs->norms->size ? docs->norms->values[r.order[i]] : 0.0f;
    }
    doc_types = init_d_string(n);
    disabled = init_d_string(uint64_t{n} + 1);
    if (doc_types == nullptr || disabled == nullptr)
        return false;
    for (uint32_t i = 0; i < n; i++) {
        doc_types->buff[i] = static_cast<char>(get_at_d_string(docs->doc_types, r.order[i]));
        if (keep_flags)
            disabled->buff[i] = static_cast<char>(get_disabled_qv_index_docs(r.order[i], docs));
    }
    // commit() takes the new document count from this length, so it has to be exactly n.
    doc_types->length = n;
    disabled->length = uint64_t{n} + 1;
    if (docs->type_bits != nullptr && docs->type_bytes > 0) {
        // Each document owns a row of type_bytes bytes. With rows of 2 bytes, new document 1 taken
        // from old document 2 copies bytes 4 and 5 to bytes 2 and 3.
        const uint64_t row = docs->type_bytes;
        const uint64_t have = std::min<uint64_t>(docs->type_bits_length, docs->type_bits->capacity);
        // type_bits_length is a 32-bit number, and the product is formed in 64 bits so that this
        // test sees its true value.
        if (row * n > UINT32_MAX)
            return false;
        type_bits = init_d_string(row * n);
        if (type_bits == nullptr)
            return false;
        for (uint32_t i = 0; i < n; i++) {
            const uint64_t from = row * r.order[i];
            // A row that is not wholly inside the old data is not copied, so that document's bits
            // stay zero.
            if (from + row <= have)
                std::memcpy(type_bits->buff + row * i, docs->type_bits->buff + from, row);
        }
        type_bits->length = row * n;
        type_bits_length = static_cast<uint32_t>(row * n);
    }
    return true;
}

// Consists of swaps and assignments only, so it cannot fail halfway. The old tables end up in this
// object and live until it is destroyed.
void new_docs::commit(qv_index_docs *docs)
{
    auto swap_table = [](dl_tab *&mine, dl_tab *&theirs) { std::swap(mine, theirs); };
    auto swap_string = [](d_string *&mine, d_string *&theirs) { std::swap(mine, theirs); };
    const auto n = static_cast<uint32_t>(doc_types->length);
    swap_table(info_offsets, docs->info_offsets);
    // Coded texts live in the bit vector and build_infos() made no new buffer for them. Swapping
    // here regardless would put a null into the document table.
    if (!docs->info_compressed) {
        swap_string(infos, docs->infos);
        docs->info_length = info_length;
    }
    if (norms != nullptr)
        std::swap(norms, docs->norms);
    swap_table(doc_lengths, docs->doc_lengths);
    swap_table(dates, docs->dates);
    swap_table(end_dates, docs->end_dates);
    swap_table(extern_ids, docs->extern_ids);
    std::swap(extern_to_intern, docs->extern_to_intern);
    // This tests the document table's own pointer, so the test has to come before the swap that
    // replaces it.
    if (docs->string_id_offsets != nullptr) {
        swap_table(string_id_offsets, docs->string_id_offsets);
        swap_string(string_ids, docs->string_ids);
        docs->string_ids_length = string_ids_length;
    }
    // Null when there were no type bits to permute; the document table then keeps what it has.
    if (type_bits != nullptr) {
        swap_string(type_bits, docs->type_bits);
        docs->type_bits_length = type_bits_length;
    }
    swap_string(doc_types, docs->doc_types);
    swap_table(bt_positions, docs->bt_positions);
    swap_table(bt_list, docs->bt_list);
    docs->bt_count = bt_count;
    swap_string(disabled, docs->disabled);
    docs->disabled_length = n + 1;
    swap_table(fids, docs->fids);
    swap_table(groups, docs->groups);
    docs->nb_docs = n;
}

// ---------------------------------------------------------------- lists

// The new per-term tables and the new .td, written aside.
struct new_lists {
    // Indexed by term, 0 to max_term. They are kept apart from the index's own tables, which are
    // still needed to read the old lists while these fill up.
    std::vector<int32_t> ft, tdpos, lastdoc;
};

// Writes every term's postings under the new numbering to "<prefix>.td" (two numbers a
// posting) and fills lists; the file stays staged until the caller places it. A term without
// a list (tdpos 100000000: a Boolean term of the runs only) keeps its entries, its ft counted
// again from the new runs when counts are given.
bool write_lists(qv_index *index, qv_staged_file &staged, const std::string &path, const renumbering &r,
                 bool reversed, new_lists *out, const char *function)
{
    const uint32_t terms = index->max_term + 1;
    out->ft.assign(terms, 0);
    out->tdpos.assign(terms, 0);
    out->lastdoc.assign(terms, 0);
    // The same two tables are handed to the reader for one term after another, so their contents
    // are valid only until the next term is read.
    dl_tab *docs = init_dl_tab(1), *freqs = init_dl_tab(1);
    bool ok = docs != nullptr && freqs != nullptr;
    std::vector<uint32_t> postings;
    std::vector<unsigned char> bytes;
    uint64_t offset = 0;
    for (uint32_t t = 0; t < terms && ok; t++) {
        const uint32_t ft = value_of(index->ft, t);
        const uint32_t start = value_of(index->tdpos, t);
        if (ft != 0 && start == kEnd) {
            out->ft[t] = static_cast<int32_t>(ft);
            out->tdpos[t] = static_cast<int32_t>(kEnd);
            out->lastdoc[t] = static_cast<int32_t>(value_of(index->lastdoc, t));
            continue;
        }
        // Tested before a list starts, because its start is stored as a signed 32-bit number in
        // tdpos.
        if (offset > INT32_MAX) {
            MAINT_RAISE(function, "The term-document file %s outgrows its offsets.\n", path.c_str());
            ok = false;
            break;
        }
        // Set even for a term without postings, which gets the place where the next list will
        // start; its ft of 0 says that nothing is to be read there.
        out->tdpos[t] = static_cast<int32_t>(offset);
        if (ft == 0)
            continue;
        const uint32_t count = get_docs_and_fdts_qv_index(docs, freqs, t, index);
        // Fewer postings than ft promises means the old list could not be read in full. Stopping
        // here, with the file still unplaced, keeps a shortened list from replacing it.
        if (count != ft) {
            MAINT_RAISE(function, "The postings of term %u cannot be read: %s is not written.\n", t, path.c_str());
            ok = false;
            break;
        }
        postings.clear();
        for (uint32_t k = 0; k < count; k++) {
            // New ids must be written in ascending order. A reversal turns ascending old ids into
            // descending new ones, so the list is walked from its end: of five documents, old ids
            // 0, 3, 4 are read as 4, 3, 0 and give 0, 1, 4. A deletion keeps the order, so it
            // walks forwards.
            const uint32_t k_old = reversed ? count - 1 - k : k;
            const auto d = static_cast<uint32_t>(docs->values[k_old]);
            const uint32_t id = d < r.new_id.size() ? r.new_id[d] : kEnd;
            if (id == kEnd)
                continue;
            postings.push_back(id);
            postings.push_back(static_cast<uint32_t>(freqs->values[k_old]));
        }
        const auto kept = static_cast<uint32_t>(postings.size() / 2);
        out->ft[t] = static_cast<int32_t>(kept);
        // Postings are pairs of id and frequency in ascending id order, so the last document is
        // the number before the final one.
        out->lastdoc[t] = kept != 0 ? static_cast<int32_t>(postings[postings.size() - 2]) : 0;
        // A term whose documents were all dropped writes no bytes, and its ft of 0 marks it as
        // empty.
        if (kept == 0)
            continue;
        bytes.resize(static_cast<size_t>(kept) * 10);
        const uint64_t written = code_postings_td_list(bytes.data(), postings.data(), kept, 2);
        if (fwrite(bytes.data(), 1, written, staged.stream()) != written) {
            MAINT_RAISE(function, "Write error in %s.\n", path.c_str());
            ok = false;
            break;
        }
        // Advances by the bytes really written, which makes it the start of the next term's list
        // in the new file.
        offset += written;
    }
    // The errors inside the loop break instead of returning, so that both tables are freed on
    // those paths too.
    free_dl_tab(docs);
    free_dl_tab(freqs);
    return ok;
}

// Counts, for the terms without a list, the documents of the new runs that hold them.
void count_run_terms(new_lists *lists, const new_docs &docs, uint32_t nb_docs)
{
    // The new runs are read while they still belong to the new_docs object, so this has to come
    // after build() and before commit(), which swaps the old runs into it.
    std::vector<uint32_t> seen;
    for (uint32_t d = 0; d < nb_docs; d++)
        for (uint32_t p = value_of(docs.bt_positions, d); p < docs.bt_count; p++) {
            const auto t = static_cast<uint32_t>(docs.bt_list->values[p]);
            if (t == kEnd)
                break;
            if (t < lists->tdpos.size() && static_cast<uint32_t>(lists->tdpos[t]) == kEnd)
                seen.push_back(t);
        }
    // write_lists() copied the old ft for these terms, so it is cleared before counting from the
    // new runs.
    for (size_t t = 0; t < lists->tdpos.size(); t++)
        if (static_cast<uint32_t>(lists->tdpos[t]) == kEnd)
            lists->ft[t] = 0;
    // Adds one for each occurrence, which equals the number of documents as long as a run names a
    // term once. The runs {7, 9} and {7} give term 7 an ft of 2.
    for (uint32_t t : seen)
        lists->ft[t]++;
}

// The whole renumbering: lists written, tables built, file placed and reopened, then
// everything swapped in. 1, or 0 with the index as it was.
int renumber(qv_index *index, const char *prefix, const renumbering &r, bool reversed, const char *function)
{
    if (prefix == nullptr) {
        MAINT_RAISE(function, "No prefix for the new term-document file.\n");
        return 0;
    }
    const std::string path = std::string(prefix) + ".td";
    qv_staged_file staged;
    if (!staged.open(path.c_str())) {
        MAINT_RAISE(function, "I can't open %s for writing.\n", path.c_str());
        return 0;
    }
    new_lists lists;
    // Reads the old lists through the unchanged index and writes only to the staged file, so
    // returning here needs nothing undone.
    if (!write_lists(index, staged, path, r, reversed, &lists, function))
        return 0;
    new_docs docs;
    if (!docs.build(index->docs, r, reversed)) {
        MAINT_RAISE(function, "Not enough memory for the new document table.\n");
        return 0;
    }
    const auto n = static_cast<uint32_t>(r.order.size());
    // Needed for a deletion only: a reversal keeps each document with its run, so the copied
    // counts still hold.
    if (!reversed)
        count_run_terms(&lists, docs, n);
    // Parent-file counts do not depend on the order: taken over the old lists.
    std::vector<int32_t> docft;
    // Taken before the swap, while the index still reads its old lists. A deletion changes these
    // counts and can take them only at the end, from the new file.
    if (reversed) {
        docft.assign(index->max_term + 1, 0);
        for (uint32_t t = 0; t <= index->max_term; t++)
            if (value_of(index->ft, t) != 0 && value_of(index->tdpos, t) != kEnd)
                docft[t] = static_cast<int32_t>(get_doc_ft_qv_index(index, t, 1));
    }
    const uint32_t terms = index->max_term + 1;
    // All memory the swap will need is obtained before the file is placed, so running out of it
    // cannot leave new offsets beside an old file or the reverse.
    if (!adjust_size_dl_tab(index->ft, terms) || !adjust_size_dl_tab(index->tdpos, terms) ||
        (index->lastdoc != nullptr && !adjust_size_dl_tab(index->lastdoc, terms))) {
        MAINT_RAISE(function, "Not enough memory for the term tables.\n");
        return 0;
    }
    dl_tab *lastdoc = index->lastdoc != nullptr ? nullptr : init_dl_tab(terms);
    // Only a reversal creates this table where the index has none; a deletion just refreshes one
    // that is already in use.
    dl_tab *new_docft = reversed && index->docft == nullptr ? init_dl_tab(terms) : nullptr;
    const bool no_docft = reversed && index->docft == nullptr && new_docft == nullptr;
    if ((index->lastdoc == nullptr && lastdoc == nullptr) || no_docft ||
        (reversed && index->docft != nullptr && !adjust_size_dl_tab(index->docft, terms))) {
        free_dl_tab(lastdoc);
        free_dl_tab(new_docft);
        MAINT_RAISE(function, "Not enough memory for the term tables.\n");
        return 0;
    }
    // From here on the path names the new file, which is why this step waits until the lists, the
    // document table and the term tables are ready.
    if (!staged.place()) {
        free_dl_tab(lastdoc);
        free_dl_tab(new_docft);
        MAINT_RAISE(function, "Write error in %s.\n", path.c_str());
        return 0;
    }
    // Opened before any table changes, so an index that cannot read the new file keeps
    // reading the old one with its old offsets.
    FILE *reopened = fopen(path.c_str(), "rb");
    char *new_path = reopened != nullptr ? qv_strdup(path.c_str()) : nullptr;
    // Catches both a file that cannot be opened and a path that cannot be copied, hence the
    // separate test before closing the stream.
    if (new_path == nullptr) {
        if (reopened != nullptr)
            fclose(reopened);
        free_dl_tab(lastdoc);
        free_dl_tab(new_docft);
        MAINT_RAISE(function, "I can't open %s for reading.\n", path.c_str());
        return 0;
    }
    // Nothing fails from here on.
    if (lastdoc != nullptr)
        index->lastdoc = lastdoc;
    if (new_docft != nullptr)
        index->docft = new_docft;
    for (uint32_t t = 0; t < terms; t++) {
        index->ft->values[t] = lists.ft[t];
        index->tdpos->values[t] = lists.tdpos[t];
        index->lastdoc->values[t] = lists.lastdoc[t];
        if (reversed)
            index->docft->values[t] = docft[t];
    }
    if (reversed)
        index->has_docft = 1;
    docs.commit(index->docs);
    // Hands the stream and the copied path to the index, so neither is closed or freed here.
    use_td_file_qv_index(index, reopened, new_path);
    // Matches the two numbers per posting, document and frequency, that write_lists() coded.
    index->td_width = 2;
    index->td_in_file = 1;
    index->tocc_in_file = 0;
    // Parent-file counts of the shortened lists, now read from the new file.
    if (!reversed && index->has_docft != 0 && index->docft != nullptr) {
        // Must follow the new ft and tdpos values and the switch to the new file, since
        // get_doc_ft_qv_index() is given the index itself. Terms with no postings or no list get
        // 0.
        for (uint32_t t = 0; t < terms && t < index->docft->size; t++) {
            index->docft->values[t] = 0;
            if (value_of(index->ft, t) != 0 && value_of(index->tdpos, t) != kEnd)
                index->docft->values[t] = static_cast<int32_t>(get_doc_ft_qv_index(index, t, 1));
        }
    }
    return 1;
}

}  // namespace

// Numbers the enabled documents from 0 in their old order, so ascending lists stay ascending. With
// nothing disabled the numbering is unchanged, but the lists are still written again.
int delete_disabled_documents_qv_index(qv_index *index, const char *prefix)
{
    static const char *const function = "delete_disabled_documents_qv_index";
    if (!usable(index, function))
        return 0;
    const qv_index_docs *docs = index->docs;
    renumbering r;
    r.new_id.assign(docs->nb_docs, kEnd);
    for (uint32_t d = 0; d < docs->nb_docs; d++) {
        if (get_disabled_qv_index_docs(d, docs))
            continue;
        // The new id is the number of documents kept so far, so it must be taken before the
        // document itself is appended.
        r.new_id[d] = static_cast<uint32_t>(r.order.size());
        r.order.push_back(d);
    }
    return renumber(index, prefix, r, false, function);
}

// The mapping n - 1 - d is its own inverse, so both vectors hold the same numbers: of five
// documents, 1 becomes 3 and 3 becomes 1. Disabled documents stay in the index and keep their
// flags.
int reverse_qv_index(qv_index *index, const char *prefix)
{
    static const char *const function = "reverse_qv_index";
    if (!usable(index, function))
        return 0;
    const uint32_t n = index->docs->nb_docs;
    renumbering r;
    r.order.resize(n);
    r.new_id.resize(n);
    for (uint32_t d = 0; d < n; d++) {
        r.order[d] = n - 1 - d;
        r.new_id[d] = n - 1 - d;
    }
    return renumber(index, prefix, r, true, function);
}

// Codes the info strings into a new bit vector, with offsets counted in bits from then on.
// Everything is built aside and replaces the old buffers only when complete. Info strings that are
// already coded are left alone, so a second call changes nothing.
qv_index_docs *compress_qv_index(qv_index *index)
{
    static const char *const function = "compress_qv_index";
    if (!usable(index, function))
        return nullptr;
    qv_index_docs *docs = index->docs;
    if (docs->info_compressed)
        return docs;
    const uint32_t n = docs->nb_docs;
    const uint64_t end = docs->infos == nullptr ? 0 : std::min<uint64_t>(docs->info_length, docs->infos->capacity);
    const auto *bytes = reinterpret_cast<const unsigned char *>(docs->infos == nullptr ? "" : docs->infos->buff);
    uint32_t counts[256];
    std::fill(counts, counts + 256, 1u);   // every byte gets a code
    // Counts the whole buffer, including the NULs between the texts, as these are coded too.
    for (uint64_t i = 0; i < end; i++)
        counts[bytes[i]]++;
    hf_ascii *code = make_hf_code_hf_ascii(counts);
    bit_vector *bits = code != nullptr ? init_bit_vector(docs->info_length) : nullptr;
    dl_tab *offsets = bits != nullptr ? init_dl_tab(n + 1) : nullptr;
    d_string *empty = offsets != nullptr ? init_d_string(1) : nullptr;
    // Each allocation is tried only if the one before it succeeded, so the last pointer being set
    // proves all four.
    bool ok = empty != nullptr;
    bool raised = false;
    uint64_t position = 0;
    static const unsigned char nul = 0;
    for (uint32_t d = 0; d < n && ok; d++) {
        offsets->values[d] = static_cast<int32_t>(position);
        const uint64_t start = value_of(docs->info_offsets, d);
        const uint64_t length = start < end ? strnlen(reinterpret_cast<const char *>(bytes) + start, end - start) : 0;
        // Positions are 32-bit: a coded byte takes at most 32 bits.
        if (position + 32 * (length + 1) > INT32_MAX) {
            // For example, at position 2147480000 a text of 200 bytes could need 32 * 201 = 6432
            // bits more, which passes 2147483647, so the coding stops before writing it.
            MAINT_RAISE(function, "The info strings are too long to be coded.\n");
            ok = false;
            raised = true;
            break;
        }
        // An empty text skips the encoder, because a returned 0 is taken as a failure below.
        const uint64_t used =
            length == 0 ? 0 : encode_bytes_bv_hf_ascii(bits, static_cast<uint32_t>(position), bytes + start,
                                                        static_cast<uint32_t>(length), code);
        // The coded NUL shows a decoder where the text ends, which the offsets alone cannot do
        // once the documents are renumbered.
        const uint32_t ended = encode_bytes_bv_hf_ascii(bits, static_cast<uint32_t>(position + used), &nul, 1, code);
        ok = (length == 0 || used != 0) && ended != 0;
        position += used + ended;
    }
    if (ok) {
        offsets->values[n] = static_cast<int32_t>(position);
        // The position counts bits, so it is divided by 8, with 10 added as room at the end: 1000
        // bits give 135.
        ok = cut_size_bv(bits, static_cast<uint32_t>(position / 8 + 10)) == 1;
    }
    if (!ok) {
        free_hf_ascii(code);
        free_bit_vector(bits);
        free_dl_tab(offsets);
        free_d_string(empty);
        // The overflow case has already raised its own message, so the general one is left out
        // there.
        if (!raised)
            MAINT_RAISE(function, "The info strings could not be coded.\n");
        return nullptr;
    }
    free_dl_tab(docs->info_offsets);
    free_d_string(docs->infos);
    free_bit_vector(docs->info_bits);
    free_hf_ascii(docs->info_code);
    docs->info_offsets = offsets;
    docs->infos = empty;
    docs->info_bits = bits;
    docs->info_code = code;
    docs->info_length = 9;
    // Set together with the new offsets, because it tells build_infos() and commit() that these
    // are bit positions and that infos no longer holds the texts.
    docs->info_compressed = 1;
    return docs;
}
