// The fielded search: records, the preprocessing, the accumulation of one sub-query, the
// date slices and the sum over sub-queries, the conversion into a result.
#include "qvidx/qv_index/qv_index_fsearch_query.h"


#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>

#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_bool_query.h"
#include "qvidx/qv_index/qv_index_concordance.h"
#include "qvidx/qv_index/qv_index_query_engine.h"
#include "qvidx/qv_index/qv_index_query_result.h"
#include "qvidx/qv_index/qv_index_accumulator_query.h"
#include "qvidx/qv_index/qv_index_approximation.h"
#include "qvidx/qv_index/qv_td_list.h"
#include "qvmemd/mem.h"
#include "qvstd/d2_strings.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/tables_2d.h"

// ---------------------------------------------------------------------------------------
// Records.

fsearch_parsed_query *init_fsearch_parsed_query()
{
    // The record starts zeroed, so a member whose init has not run or has failed is null. That
    // lets the check below test all of them at once, and lets a half-built record go through the
    // normal release function.
    auto *q = static_cast<fsearch_parsed_query *>(qv_alloc0(sizeof(fsearch_parsed_query)));
    if (q == nullptr)
        return nullptr;
    // This is the starting size handed to the strings and number tables; nothing here treats it as
    // a limit on the query.
    constexpr uint32_t room = 100;
    for (d_string **s : {&q->text_a, &q->text_b, &q->text_c, &q->text_d, &q->text_e, &q->phrase_buffer})
        *s = init_d_string(room);
    for (dl_tab **t : {&q->type_starts, &q->type_counts, &q->types, &q->terms, &q->term_counts, &q->term_starts,
                       &q->bool_terms, &q->bool_counts, &q->bool_starts, &q->excluded, &q->phrase_offsets})
        *t = init_dl_tab(room);
    q->weights = init_df_tab(room);
    q->strings = init_dd_string(room);
    q->not_found = init_dd_string(room);
    q->bool_result = init_boolean_term_result();
    q->norm = init_norm_bool_query();
    const bool ok = q->text_a && q->text_b && q->text_c && q->text_d && q->text_e && q->phrase_buffer &&
                    q->type_starts && q->type_counts && q->types && q->terms && q->term_counts &&
                    q->term_starts && q->bool_terms && q->bool_counts && q->bool_starts && q->excluded &&
                    q->phrase_offsets && q->weights && q->strings && q->not_found && q->bool_result && q->norm;
    // One failed member gives up the whole record, so a caller that gets a non-null record can use
    // its members without testing each of them.
    if (!ok) {
        rm_fsearch_parsed_query(q);
        return nullptr;
    }
    return q;
}

// Releases the record with its strings, tables and normalised Boolean query. A fsearch_query built
// by fsearch_preprocess_query_qv_index keeps pointers to norm and excluded of this record, so it
// must not be used for a search after this call.
void rm_fsearch_parsed_query(fsearch_parsed_query *query)
{
    if (query == nullptr)
        return;
    for (d_string *s : {query->text_a, query->text_b, query->text_c, query->text_d, query->text_e,
                        query->phrase_buffer})
        free_d_string(s);
    for (dl_tab *t : {query->type_starts, query->type_counts, query->types, query->terms, query->term_counts,
                      query->term_starts, query->bool_terms, query->bool_counts, query->bool_starts,
                      query->excluded, query->phrase_offsets})
        free_dl_tab(t);
    free_df_tab(query->weights);
    for (dd_string *s : {query->strings, query->not_found})
        if (s != nullptr)
            rm_dd_string(s, 0);
    free_boolean_term_result(query->bool_result);
    free_norm_bool_query(query->norm);
    qv_free(query);
}

fsearch_query *init_fsearch_query()
{
    return static_cast<fsearch_query *>(qv_alloc0(sizeof(fsearch_query)));
}

// Releases the sub-queries and the array that holds them. norm and excluded are left alone because
// they are borrowed from the parsed query, and releasing them here would free them a second time
// with that record.
void rm_fsearch_query(fsearch_query *query)
{
    if (query == nullptr)
        return;
    // nb_queries counts the slots already filled, not the size of the array, so a build that
    // stopped halfway is released correctly.
    if (query->queries != nullptr)
        for (uint32_t i = 0; i < query->nb_queries; i++)
            rm_internal_bool_query(query->queries[i]);
    qv_free(query->queries);
    qv_free(query);
}

// ---------------------------------------------------------------------------------------
// Small readers of the index and the query.

namespace {

// Table cells are written through a cast to int32_t in this code; reading them back as unsigned
// restores document numbers, counts and end marks that do not fit a positive int32_t.
uint32_t uat(const dl_tab *table, uint32_t i)
{
    return static_cast<uint32_t>(get_at_dl_tab(table, i));
}

// The number of postings of a term, with 0 for a null index or a term past max_term. accumulate
// relies on that 0 to skip a term this index does not know, which can happen because one query is
// run against both the main and the aux index.
uint32_t term_ft(const qv_index *index, uint32_t term)
{
    if (index == nullptr || term > index->max_term)
        return 0;
    return uat(index->ft, term);
}

uint32_t doc_count(const qv_index *index)
{
    return index != nullptr && index->docs != nullptr ? index->docs->nb_docs : 0;
}

// A date is a plain number of the form yyyymmdd. 0 stands for no date, and it is also the answer
// when the index has no date table.
uint32_t doc_date(const qv_index_docs *docs, uint32_t d)
{
    return docs != nullptr && docs->dates != nullptr ? uat(docs->dates, d) : 0;
}

// A document without a file id is its own file.
uint32_t file_id(const qv_index_docs *docs, uint32_t d)
{
    if (docs == nullptr || docs->fids == nullptr || d >= docs->fids->size)
        return d;
    return uat(docs->fids, d);
}

// The first document of d's file: the documents of one file are consecutive.
uint32_t file_start(const qv_index_docs *docs, uint32_t d)
{
    const uint32_t fid = file_id(docs, d);
    // Steps back one document at a time, so the cost grows with the length of the file. Without a
    // table of file ids each document is its own file and the loop stops at once.
    while (d > 0 && file_id(docs, d - 1) == fid)
        d--;
    return d;
}

uint32_t wrap_add(uint32_t a, uint32_t b)
{
    return static_cast<uint32_t>(uint64_t(a) + b);   // the slice bounds are plain numbers
}

// Room for capacity entries and a mask of terms bytes per entry; the contents are lost only
// when the number columns had to grow.
bool ensure_accumulator(query_accumulator *acc, uint32_t capacity, uint32_t terms)
{
    if (acc == nullptr)
        return false;
    if (acc->capacity < capacity)
        adjust_size_query_accumulator(acc, capacity, 0);
    if (acc->docs == nullptr || acc->capacity < capacity)
        return false;
    // The size follows the capacity the accumulator really has, which may exceed the one asked
    // for, so each entry of the number columns has its mask row. With 1000 entries and 3 terms
    // this is 3001 bytes; the floor of one term and the extra byte keep the size above zero when
    // there are no terms.
    const uint64_t bytes = uint64_t(acc->capacity) * std::max<uint32_t>(terms, 1) + 1;
    if (acc->bytes == nullptr || (acc->bytes->capacity < bytes && d_string_adjust_size(acc->bytes, bytes) != 1))
        return false;
    // Growing the string may move its buffer, so the shortcut pointer has to be taken again after
    // each size check.
    acc->bytes_buff = acc->bytes->buff;
    return true;
}

// The normalised Boolean query as term lists, with the excluded terms.
struct bool_filter_terms {
    // A document must hold at least one term of each inner list: the lists are joined by AND, the
    // terms inside one by OR.
    std::vector<std::vector<uint32_t>> groups;
    std::vector<uint32_t> excluded;
    std::vector<uint32_t> own;          // the sub-query's Boolean group, or empty
    bool has_own = false;
};

// Gathers the filters of the whole query (norm and excluded) and those of one sub-query into plain
// vectors, so the test run for each posting does not walk the query records. Either argument may
// be null and then adds nothing.
bool_filter_terms filter_terms_of(const fsearch_query *f, const internal_bool_query *g)
{
    bool_filter_terms t;
    if (f != nullptr && f->norm != nullptr)
        for (uint32_t i = 0; i < f->norm->nb_groups; i++) {
            std::vector<uint32_t> group;
            const uint32_t n = uat(f->norm->group_sizes, i);
            for (uint32_t j = 0; j < n; j++)
                group.push_back(static_cast<uint32_t>(get_at_dl2_tab(f->norm->terms, i, j)));
            t.groups.push_back(std::move(group));
        }
    if (f != nullptr && f->excluded != nullptr)
        for (uint32_t i = 0; i < f->nb_excluded; i++)
            t.excluded.push_back(uat(f->excluded, i));
    // Group 0 of a sub-query holds its ranking terms and group 1 its Boolean terms, which is why
    // index 1 is read once group_count is at least 1. has_own is set even if the list turns out
    // empty; such a group matches no document.
    if (g != nullptr && g->group_count >= 1 && g->group_sizes != nullptr) {
        t.has_own = true;
        if (g->group_terms != nullptr && g->group_terms[1] != nullptr)
            t.own.assign(g->group_terms[1], g->group_terms[1] + g->group_sizes[1]);
    }
    return t;
}

// The Boolean terms of document d: the run of its group's document in this index's table,
// or, for a group number past its documents, in the aux index's. A table without groups
// gives none.
void bool_terms_of(std::vector<uint32_t> &out, const qv_index *index, uint32_t d)
{
    // The caller hands in the same vector for each document, so terms of the previous one must go
    // before any early return.
    out.clear();
    const qv_index_docs *docs = index->docs;
    if (docs == nullptr || docs->groups == nullptr || d >= docs->groups->size)
        return;
    const uint32_t group = uat(docs->groups, d);
    const qv_index_docs *table = docs;
    if (group >= docs->nb_docs) {
        table = index->has_aux && index->aux != nullptr ? index->aux->docs : nullptr;
        if (table == nullptr || group >= table->nb_docs)
            return;
    }
    if (table->bt_positions == nullptr || table->bt_list == nullptr || group >= table->bt_positions->size)
        return;
    // A run has no stored length: it lasts until QV_NONE. This bound ends the last run of the
    // table even if no end mark follows it.
    const uint32_t end = std::min(table->bt_count, table->bt_list->size);
    for (uint32_t p = uat(table->bt_positions, group); p < end; p++) {
        const uint32_t term = uat(table->bt_list, p);
        if (term == QV_NONE)
            break;
        out.push_back(term);
    }
}

// True when the two lists share a term. An empty wanted list gives false: as the excluded terms it
// removes nothing, while as a required group it fails each document.
bool holds_any(const std::vector<uint32_t> &have, const std::vector<uint32_t> &wanted)
{
    for (uint32_t w : wanted)
        if (std::find(have.begin(), have.end(), w) != have.end())
            return true;
    return false;
}

// fail drops one document and the walk goes on; end says no later posting can be in the date
// range, so the walk over this term stops.
enum class verdict { pass, fail, end };

// The filters of one sub-query's accumulation over one date range.
struct posting_filter {
    // accumulate fills the members up to scratch by position in a braced list, so a member added
    // or moved among them changes what that list means. New members belong at the end with a
    // default value.
    const qv_index *index;
    const internal_bool_query *query;
    bool_filter_terms terms;
    bool needs_bool;
    bool has_range;
    uint32_t from;
    uint32_t to;
    int stop;                       // 1: stop past `to` (ascending), 2: before `from` (descending)
    std::vector<uint32_t> scratch;
    // in_range and passed count the postings of one term only. accumulate sets them back to 0
    // before each term and copies them into that term's statistics row afterwards.
    uint32_t in_range = 0;
    uint32_t passed = 0;

    // Runs the checks in a fixed order: disabled, date, type, Boolean terms. The counters depend
    // on it: in_range counts documents that passed the first two, passed those that passed them
    // all. Moving a check across a counter would change the figures handed to the total estimate.
    // The Boolean check comes last since it has to read a run of terms from a table.
    verdict test(uint32_t d)
    {
        const qv_index_docs *docs = index->docs;
        if (docs != nullptr && get_disabled_qv_index_docs(d, docs) == 1)
            return verdict::fail;
        if (has_range) {
            const uint32_t date = doc_date(docs, d);
            if (date < from || date > to) {
                // A document without a date says nothing about where the range ends.
                if (date != 0 && ((stop == 2 && date < from) || (stop == 1 && date > to)))
                    return verdict::end;
                return verdict::fail;
            }
        }
        // From here on the document counts as lying in the date range, whatever the type and
        // Boolean checks say.
        in_range++;
        // A sub-query without document types accepts every type.
        if (query->nb_doc_types > 0 && query->doc_types != nullptr) {
            const uint32_t type = get_doc_type_qv_index_docs(d, docs);
            if (std::find(query->doc_types, query->doc_types + query->nb_doc_types, type) ==
                query->doc_types + query->nb_doc_types)
                return verdict::fail;
        }
        if (needs_bool) {
            // The document's terms are read once and then tested against the required groups, the
            // excluded terms and the sub-query's own group.
            bool_terms_of(scratch, index, d);
            for (const std::vector<uint32_t> &group : terms.groups)
                if (!holds_any(scratch, group))
                    return verdict::fail;
            if (holds_any(scratch, terms.excluded))
                return verdict::fail;
            if (terms.has_own && !holds_any(scratch, terms.own))
                return verdict::fail;
        }
        passed++;
        return verdict::pass;
    }
};

// The running per-term counts of one walk.
struct row_counts {
    // at counts accepted postings and adt the changes of file between them. Postings ascend and a
    // file's documents are consecutive, so adt is the number of files less one: accepted postings
    // in files 7, 7 and 9 give at 3 and adt 1.
    uint32_t at = 0;
    uint32_t adt = 0;
    // FSEARCH_NO_DATE serves here as the mark for no accepted posting yet; once set, first is a
    // position in the posting list, not a document number or a date.
    uint32_t first = FSEARCH_NO_DATE;
    uint32_t last_fid = QV_NONE;

    void add(const qv_index_docs *docs, uint32_t d, uint32_t position)
    {
        const uint32_t fid = file_id(docs, d);
        // The test on at keeps the first posting from being counted as a change of file against
        // the initial last_fid.
        if (at > 0 && fid != last_fid)
            adt++;
        last_fid = fid;
        if (first == FSEARCH_NO_DATE)
            first = position;
        at++;
    }
};

// Owns one posting list reader and releases it at the end of the scope, early returns included. It
// must not be copied, because both copies would release the same list.
struct td_cursor {
    td_list *list = nullptr;
    ~td_cursor() { rm_td_list(list); }
};

// One scratch accumulation: internal documents ascending, their scores and k mask bytes each.
struct scratch_acc {
    // A view on an accumulator owned by the engine, so swapping two of these exchanges pointers
    // and counts without moving entries. The mask is stored row by row: with k = 3 the bytes of
    // entry 4 start at offset 12, and byte p is 1 once term p has matched.
    query_accumulator *acc;
    uint32_t n = 0;
    uint8_t *mask(uint32_t i, uint32_t k) { return reinterpret_cast<uint8_t *>(acc->bytes_buff) + uint64_t(i) * k; }
};

// The update pass: postings only raise entries already there, from entry e and posting j on.
// The posting position where the walk ended.
uint32_t update_pass(scratch_acc &cur, uint32_t e, td_list *list, uint32_t j, uint32_t ft, double w, uint32_t p,
                     uint32_t k, const qv_index_docs *docs, row_counts &row)
{
    // Entries and postings chase each other, both ascending, and each side jumps to the other's
    // document. With entries 5, 9, 20 and postings 9, 12, 20, entry 5 is passed over, 9 is raised,
    // posting 12 is skipped and 20 is raised. The filter is not asked again, because a document
    // only became an entry after passing it.
    while (e < cur.n && j < ft) {
        const uint32_t d = cur.acc->docs[e];
        j = skip_doc_td_list(list, j, d);
        if (j == QV_NONE)
            return ft;
        const uint32_t pd = get_doc_td_list(list, j);
        if (pd == d) {
            cur.acc->scores[e] += double(get_freq_td_list(list, j)) * w;
            cur.mask(e, k)[p] = 1;
            row.add(docs, d, j);
            e++;
            j++;
        } else {
            // The posting lies past this entry, so move on to the first entry at or after it. The
            // binary search needs the entries in ascending document order, which merge_pass keeps.
            e = static_cast<uint32_t>(std::lower_bound(cur.acc->docs + e, cur.acc->docs + cur.n, pd) - cur.acc->docs);
        }
    }
    // When the entries run out first, this position is below ft and tells the statistics how much
    // of the posting list was covered.
    return std::min(j, ft);
}

// Moves document, score and mask row from one scratch accumulator to the other. Both must use the
// same k and be different accumulators, since memcpy does not allow overlap. The signed and
// unsigned columns are not used in scratch entries and are left out.
void copy_entry(scratch_acc &to, uint32_t at, scratch_acc &from, uint32_t i, uint32_t k)
{
    to.acc->docs[at] = from.acc->docs[i];
    to.acc->scores[at] = from.acc->scores[i];
    std::memcpy(to.mask(at, k), from.mask(i, k), k);
}

// The merge pass of term p while fewer than m entries exist: cur and the postings into next.
// Returns the posting position where the walk ended; next then holds the accumulation.
uint32_t merge_pass(scratch_acc &cur, scratch_acc &next, td_list *list, uint32_t ft, double w, uint32_t p, uint32_t k,
                    uint32_t m, posting_filter &filter, row_counts &row, bool one_point)
{
    const qv_index_docs *docs = filter.index->docs;
    uint32_t i = 0, out = 0, j = 0;
    bool ended = false;
    for (; j < ft; j++) {
        const uint32_t d = get_doc_td_list(list, j);
        if (d == QV_NONE)
            break;
        // Entries below the posting's document go across first, before the filter has its say.
        // This keeps next in ascending order, and no entry is lost when the posting is refused.
        while (i < cur.n && cur.acc->docs[i] < d)
            copy_entry(next, out++, cur, i++, k);
        const verdict v = filter.test(d);
        // No posting after this one can be in range. The entries not yet copied are still valid
        // matches of earlier terms and are carried over after the loop.
        if (v == verdict::end) {
            ended = true;
            break;
        }
        if (v == verdict::fail)
            continue;
        // In the one-point mode each posting is worth 1, whatever its frequency or the weight of
        // the term.
        const double add = one_point ? 1.0 : double(get_freq_td_list(list, j)) * w;
        if (i < cur.n && cur.acc->docs[i] == d) {
            // The copy must come before the addition and the mask byte, as it overwrites both
            // score and mask of the target entry.
            copy_entry(next, out, cur, i++, k);
            next.acc->scores[out] += add;
            next.mask(out++, k)[p] = 1;
            row.add(docs, d, j);
            continue;
        }
        if (out + (cur.n - i) >= m)
            continue;   // cannot happen: the switch below comes first
        next.acc->docs[out] = d;
        next.acc->scores[out] = add;
        // The scratch buffers are reused and not cleared, so a new entry must wipe its mask row or
        // it would show matches left by an earlier term or query.
        std::memset(next.mask(out, k), 0, k);
        next.mask(out++, k)[p] = 1;
        row.add(docs, d, j);
        // The sum is what next will hold once the remaining entries are copied. Take m = 4,
        // entries 2, 8, 30 and postings 5, 8, 9. Adding 5 gives 2 entries written and 2 waiting,
        // so 8 and 30 are carried over. From then on posting 8 raises its entry and posting 9 is
        // dropped because there is no room for a new document.
        if (out + (cur.n - i) >= m) {
            // Full: the rest of the entries are carried over and only raised from now on.
            const uint32_t from = out;
            while (i < cur.n)
                copy_entry(next, out++, cur, i++, k);
            next.n = out;
            // The walk resumes at the first carried-over entry and the next posting; everything
            // written before lies at or below the current document and cannot match any more.
            return update_pass(next, from, list, j + 1, ft, w, p, k, docs, row);
        }
    }
    while (i < cur.n)
        copy_entry(next, out++, cur, i++, k);
    next.n = out;
    // Only a stop by the date range reports the position reached; a list read to its end counts as
    // fully walked.
    return ended ? j : ft;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Preprocessing.

uint32_t nb_ranking_terms_for_field(const internal_bool_query *query, uint32_t sub_query)
{
    // A missing fielded query or a sub-query number out of range counts as having no ranking
    // terms, which also makes term_for_field return QV_NONE for it.
    if (query == nullptr || query->fsearch == nullptr || sub_query >= query->fsearch->nb_queries)
        return 0;
    const internal_bool_query *g = query->fsearch->queries[sub_query];
    return g != nullptr && g->group_sizes != nullptr ? g->group_sizes[0] : 0;
}

uint32_t term_for_field(const internal_bool_query *query, uint32_t sub_query, uint32_t position)
{
    if (position >= nb_ranking_terms_for_field(query, sub_query))
        return QV_NONE;
    const internal_bool_query *g = query->fsearch->queries[sub_query];
    return g->group_terms != nullptr && g->group_terms[0] != nullptr ? g->group_terms[0][position] : QV_NONE;
}

namespace {

// count values of flat from start on; a run past the table is cut at its end.
std::vector<uint32_t> run_of(const dl_tab *flat, uint32_t start, uint32_t count)
{
    std::vector<uint32_t> out;
    const uint32_t size = flat != nullptr ? flat->size : 0;
    // The sum is taken in 64 bits, so a large start and count cannot wrap round to a small end.
    // With a table of 10 values, start 8 and count 5 give the two values at 8 and 9.
    for (uint64_t i = start; i < uint64_t(start) + count && i < size; i++)
        out.push_back(uat(flat, static_cast<uint32_t>(i)));
    return out;
}

}  // namespace

// Turns the flat tables of the parsed query into one Boolean query per sub-query and sets the
// context's limits and ranking switches. The new fsearch_query is completed before query or
// context is touched, so a failure returns 0 and leaves both as they were. The result borrows from
// parsed, which must live as long as the query is searched.
int fsearch_preprocess_query_qv_index(internal_bool_query *query, const fsearch_parsed_query *parsed, qv_index *index,
                                      query_context *context, query_engine *)
{
    if (query == nullptr || parsed == nullptr)
        return 0;
    fsearch_query *f = init_fsearch_query();
    if (f == nullptr)
        return 0;
    const uint32_t n = parsed->nb_queries;
    // The extra byte keeps the request above zero when there are no sub-queries, so a null pointer
    // means that memory ran out.
    f->queries = static_cast<internal_bool_query **>(qv_alloc0(uint64_t(n) * sizeof(internal_bool_query *) + 1));
    bool ok = f->queries != nullptr;
    for (uint32_t i = 0; ok && i < n; i++) {
        internal_bool_query *g = init_internal_bool_query();
        if (g == nullptr) {
            ok = false;
            break;
        }
        // The sub-query is stored and counted before anything else can fail, so the release below
        // finds it.
        f->queries[i] = g;
        f->nb_queries = i + 1;
        const uint32_t nb_bool = uat(parsed->bool_counts, i);
        ok = set_group_count_internal_bool_query(g, nb_bool != 0 ? 1 : 0) == 1;
        std::vector<uint32_t> terms = run_of(parsed->terms, uat(parsed->term_starts, i), uat(parsed->term_counts, i));
        // The count is taken before the extra 0 is appended, so that 0 is not part of the group.
        // It gives data() real storage even when the run is empty.
        const uint32_t nb_terms = static_cast<uint32_t>(terms.size());
        terms.push_back(0);   // the spare entry
        ok = ok && set_group_internal_bool_query(g, 0, terms.data(), nb_terms, index) == 1;
        if (ok && nb_bool != 0) {
            std::vector<uint32_t> bools = run_of(parsed->bool_terms, uat(parsed->bool_starts, i), nb_bool);
            const uint32_t count = static_cast<uint32_t>(bools.size());
            bools.push_back(0);
            ok = set_group_internal_bool_query(g, 1, bools.data(), count, index) == 1;
        }
        const std::vector<uint32_t> types =
            run_of(parsed->types, uat(parsed->type_starts, i), uat(parsed->type_counts, i));
        // nb_doc_types stays 0 for an empty run, which the posting filter takes as no restriction
        // on the type.
        if (ok && !types.empty()) {
            g->doc_types = static_cast<uint32_t *>(qv_alloc0((types.size() + 1) * sizeof(uint32_t)));
            ok = g->doc_types != nullptr;
            if (ok) {
                std::copy(types.begin(), types.end(), g->doc_types);
                g->nb_doc_types = static_cast<uint32_t>(types.size());
            }
        }
        g->text_set = 0;
    }
    if (!ok) {
        rm_fsearch_query(f);
        return 0;
    }
    if (context != nullptr) {
        context->relevance_first_a = 0;
        context->relevance_first_b = 0;
        context->fsearch_a = 0;
        context->max_results = 200;
        // A lower date bound of 0 means none, so fsearch_a falls back to the 0 set above.
        // fsearch_b is not reset: without a date_to in the query the caller's own upper bound
        // stays in force.
        if (parsed->date_from > 0)
            context->fsearch_a = parsed->date_from;
        if (parsed->date_to > 0)
            context->fsearch_b = parsed->date_to;
        // Modes 1, 3 and 5 set the first switch only for sort modes 0 and 1, and mode 2 sets the
        // second one for any sort mode. Ranking mode 3 with sort mode 2 therefore leaves both at
        // 0.
        const uint32_t rank = parsed->ranking_mode;
        if ((rank == 1 || rank == 3 || rank == 5) && parsed->sort_mode < 2)
            context->relevance_first_a = 1;
        if (rank == 2)
            context->relevance_first_b = 1;
        // For sort modes 2 and 5 the wide limit applies and the number in the query is ignored.
        // Otherwise the query can raise the default limit but not lower it.
        context->max_accumulators = parsed->sort_mode == 2 || parsed->sort_mode == 5
                                        ? FSEARCH_WIDE_ACCUMULATORS
                                        : std::max(FSEARCH_DEFAULT_ACCUMULATORS, parsed->nb_accumulators);
    }
    // Preprocessing the same query twice is allowed: the earlier sub-queries are released just
    // before the new ones take their place.
    rm_fsearch_query(query->fsearch);
    query->fsearch = f;
    // Pointers only, no copies: parsed remains the owner of the normalised query and of the
    // excluded terms, and rm_fsearch_query does not touch them.
    f->norm = parsed->norm;
    f->excluded = parsed->excluded;
    f->nb_excluded = parsed->excluded != nullptr ? std::min(parsed->nb_excluded, parsed->excluded->size) : 0;
    query->all_terms = parsed->exhaustiveness >= 2 ? 1 : 0;
    query->searchable_bool = static_cast<int32_t>(parsed->searchable_bool);
    return 1;
}

// ---------------------------------------------------------------------------------------
// Accumulation of one sub-query.

namespace {

// Fills acc with the files matching one sub-query in one date range and returns their number. Each
// ranking term's postings are merged into two scratch accumulators that swap roles, then the
// documents of a file are joined into one entry of acc. Along the way a statistics row per term is
// kept, from which the total is estimated. The estimate is added to *total, so the caller must set
// that to a starting value.
uint32_t accumulate(query_accumulator *acc, internal_bool_query *query, qv_index *index, query_context *context,
                    uint32_t sub_query, query_engine *engine, qv_index *other, uint32_t date_from, uint32_t date_to,
                    uint32_t *total, uint32_t *full_out, bool old)
{
    if (full_out != nullptr)
        *full_out = 0;
    const fsearch_query *f = query != nullptr ? query->fsearch : nullptr;
    if (acc == nullptr || f == nullptr || index == nullptr || context == nullptr || engine == nullptr ||
        sub_query >= f->nb_queries || f->queries[sub_query] == nullptr)
        return 0;
    const internal_bool_query *g = f->queries[sub_query];
    const uint32_t k = nb_ranking_terms_for_field(query, sub_query);
    // A limit of 0 is raised to 1, so the buffers exist and the merge has room for at least one
    // entry.
    const uint32_t m = std::max<uint32_t>(context->max_accumulators, 1);
    const qv_index_docs *docs = index->docs;
    const uint32_t nb_docs = doc_count(index);

    query_statics *st = init_query_statics();
    if (st == nullptr)
        return 0;
    // FSEARCH_NO_DATE means that no date range is tested at all; the statistics record it as a
    // lower bound of 0.
    st->date_from = date_from == FSEARCH_NO_DATE ? 0 : date_from;
    st->date_to = date_to;
    st->last_doc_date = nb_docs > 0 ? doc_date(docs, nb_docs - 1) : 0;
    st->first_doc_date = doc_date(docs, 0);
    st->max_acc = m;
    st->nb_docs = nb_docs;
    bool_filter_terms terms = filter_terms_of(f, g);
    st->has_bool = !terms.groups.empty() || !terms.excluded.empty() ? 1 : 0;
    // A match needs a term from each group, so there cannot be more matches than postings in the
    // smallest group. Groups with 10 + 5 and 8 postings give min(15, 8) = 8. The figure is capped
    // at the number of documents, because a document holding two terms of a group is counted twice
    // in its sum.
    if (!terms.groups.empty()) {
        uint64_t bound = UINT64_MAX;
        for (const std::vector<uint32_t> &group : terms.groups) {
            uint64_t sum = 0;
            for (uint32_t t : group)
                sum += term_ft(index, t);
            bound = std::min(bound, sum);
        }
        st->bool_bound = static_cast<uint32_t>(std::min<uint64_t>(bound, nb_docs));
    }
    // An upper bound on the documents the excluded terms can remove, capped for the same reason:
    // their posting lists may overlap.
    uint64_t excluded_sum = 0;
    for (uint32_t t : terms.excluded)
        excluded_sum += term_ft(index, t);
    st->excluded_sum = static_cast<uint32_t>(std::min<uint64_t>(excluded_sum, nb_docs));

    query_accumulator *a1 = get_accumulator_query_engine(engine, 1, m);
    query_accumulator *a2 = get_accumulator_query_engine(engine, 2, m);
    uint32_t kept = 0;
    uint32_t full = 0;
    td_cursor cursor;
    // A width outside the range the reader supports is replaced by 2.
    cursor.list = init_td_list(TD_LIST_BLOCK, index->td_width >= 1 && index->td_width <= TD_LIST_MAX_WIDTH
                                                  ? index->td_width
                                                  : 2);
    // If any buffer is missing the walk is skipped, but the code after it still runs, so the
    // engine gets its accumulators back and the statistics are released.
    if (a1 != nullptr && a2 != nullptr && cursor.list != nullptr && ensure_accumulator(a1, m, k) &&
        ensure_accumulator(a2, m, k)) {
        scratch_acc cur{a1}, next{a2};
        // Documents of both indexes are counted, and the postings of a term are summed over both
        // as well. The main and the aux run therefore give a term the same weight, and their
        // scores can be compared when the results are merged.
        const uint64_t n_total = uint64_t(nb_docs) + 1 + doc_count(other);
        posting_filter filter{index, g, terms, false, date_from != FSEARCH_NO_DATE, date_from, date_to, 0, {}};
        filter.needs_bool = !filter.terms.groups.empty() || !filter.terms.excluded.empty() || filter.terms.has_own;
        // A walk may end at the first document past the range only where the caller said
        // that the index is in date order.
        if (context->date_order == 1 && st->last_doc_date >= st->first_doc_date)
            filter.stop = 1;
        else if (context->date_order == 2 && st->last_doc_date < st->first_doc_date)
            filter.stop = 2;
        // Both conditions are needed, so the current entry point uses weighted frequencies even
        // when relevance_first_a is set.
        const bool one_point = old && context->relevance_first_a == 1;
        // Terms are taken in query order, and this matters: once m entries exist, later terms can
        // raise scores but cannot bring in new documents.
        for (uint32_t p = 0; p < k; p++) {
            const uint32_t t = term_for_field(query, sub_query, p);
            const uint32_t ft = term_ft(index, t);
            if (ft == 0)
                continue;
            const uint32_t row = st->nb_rows++;
            set_at_dl_tab(st->ft, row, static_cast<int32_t>(ft));
            set_at_dl_tab(st->doc_ft, row, static_cast<int32_t>(get_doc_ft_qv_index(index, t, 0)));
            uint64_t fsum = ft;
            if (other != nullptr && t <= other->max_term)
                fsum += term_ft(other, t);
            // The squared logarithm makes rare terms weigh more. With 999 documents n_total is
            // 1000, and a term with 10 postings gets ln(100) squared, about 21.2. The one added to
            // n_total keeps the weight above zero for a term found in every document.
            const double w = std::pow(std::log(double(n_total) / double(fsum)), 2.0);
            const uint32_t posted = get_first_td_list_qv_index(cursor.list, t, index);
            row_counts counts;
            filter.in_range = filter.passed = 0;
            uint32_t ended = 0;
            if (posted > 0) {
                // Below the limit the term may add documents, so the result is written to next and
                // the two are swapped; cur is the valid accumulation after either branch. At the
                // limit the entries are raised in place and no swap is needed.
                if (cur.n < m) {
                    ended = merge_pass(cur, next, cursor.list, ft, w, p, k, m, filter, counts, one_point);
                    std::swap(cur, next);
                } else {
                    ended = update_pass(cur, 0, cursor.list, 0, ft, w, p, k, docs, counts);
                }
            }
            set_at_dl_tab(st->at, row, static_cast<int32_t>(counts.at));
            // This is the posting position where the walk ended, and it stays 0 when no postings
            // could be read.
            set_at_dl_tab(st->adj_at, row, static_cast<int32_t>(ended));
            set_at_dl_tab(st->adt, row, static_cast<int32_t>(counts.adt));
            set_at_dl_tab(st->first, row, static_cast<int32_t>(counts.first));
            set_at_dl_tab(st->in_range, row, static_cast<int32_t>(filter.in_range));
            set_at_dl_tab(st->passed, row, static_cast<int32_t>(filter.passed));
            // The estimators read the full position as a statistics row, and terms
            // without postings have none, so the row, not the term position, is stored.
            if (cur.n >= m && full == 0) {
                full = 1;
                st->full_at = row;
            }
        }
        // Into acc, the documents of one file joined into the first of them.
        if (ensure_accumulator(acc, std::max(cur.n, 1u), k)) {
            auto *mask = reinterpret_cast<uint8_t *>(acc->bytes_buff);
            uint32_t out = 0;
            for (uint32_t i = 0; i < cur.n; i++) {
                const uint32_t d = cur.acc->docs[i];
                const uint32_t fid = file_id(docs, d);
                // Scratch entries ascend and a file's documents are consecutive, so entries of one
                // file are neighbours and comparing with the last output entry is enough.
                if (out > 0 && acc->docs[out - 1] == fid) {
                    // The one-point ranking gives a file the score of its best document; otherwise
                    // the scores of its documents add up.
                    if (old && context->relevance_first_a == 1)
                        acc->scores[out - 1] = std::max(acc->scores[out - 1], cur.acc->scores[i]);
                    else
                        acc->scores[out - 1] += cur.acc->scores[i];
                    // The masks are combined, so a file counts as matching two terms even if they
                    // occur in different documents of it.
                    for (uint32_t b = 0; b < k; b++)
                        mask[uint64_t(out - 1) * k + b] |= cur.mask(i, k)[b];
                    continue;
                }
                // docs receives the file id and unsigned_col the first matching document of the
                // file. Later steps order and report by unsigned_col and use docs to recognise the
                // same file.
                acc->docs[out] = fid;
                acc->unsigned_col[out] = d;
                acc->scores[out] = cur.acc->scores[i];
                std::memcpy(mask + uint64_t(out) * k, cur.mask(i, k), k);
                out++;
            }
            for (uint32_t i = 0; i < out; i++) {
                int32_t matched = 0;
                for (uint32_t b = 0; b < k; b++)
                    matched += mask[uint64_t(i) * k + b] != 0;
                // signed_col holds the number of different ranking terms found in the file; it is
                // what remains of the mask once entries go through merge_accumulators_qv_index,
                // which does not carry the bytes.
                acc->signed_col[i] = matched;
            }
            // Keeps only files that match all k terms, moving them down in place. w never passes
            // i, so no unread entry is overwritten, and memmove is used because source and target
            // may be the same row. A term without postings still counts in k, so it leaves the
            // result empty.
            if (query->all_terms == 1) {
                uint32_t w = 0;
                for (uint32_t i = 0; i < out; i++)
                    if (static_cast<uint32_t>(acc->signed_col[i]) == k) {
                        acc->docs[w] = acc->docs[i];
                        acc->unsigned_col[w] = acc->unsigned_col[i];
                        acc->scores[w] = acc->scores[i];
                        acc->signed_col[w] = acc->signed_col[i];
                        std::memmove(mask + uint64_t(w) * k, mask + uint64_t(i) * k, k);
                        w++;
                    }
                out = w;
            }
            kept = out;
        }
    }
    // The scratch accumulators go back only now, since the join above was still reading from them.
    release_accumulators_query_engine(engine);
    st->full = full;
    st->nb_results = kept;
    // Added to what is already in *total, so the counts of several sub-queries and date slices
    // build up; the sum stops at UINT32_MAX instead of wrapping.
    if (total != nullptr)
        *total = static_cast<uint32_t>(
            std::min<uint64_t>(uint64_t(*total) + compute_total_nb_approximation(index, query, st, m), UINT32_MAX));
    if (full_out != nullptr)
        *full_out = st->full;   // the estimate may find the accumulator held every match
    free_query_statics(st);
    return kept;
}

}  // namespace

// relevance_first_a has no effect on the scores here: postings count with frequency times term
// weight, and the documents of a file are summed.
uint32_t fsearch_accumulator_qv_index(query_accumulator *acc, internal_bool_query *query, qv_index *index,
                                      query_context *context, uint32_t sub_query, query_engine *engine,
                                      qv_index *other, uint32_t date_from, uint32_t date_to, uint32_t *total,
                                      uint32_t *full)
{
    return accumulate(acc, query, index, context, sub_query, engine, other, date_from, date_to, total, full, false);
}

// Differs from fsearch_accumulator_qv_index only when relevance_first_a is 1: new and merged
// postings then count one point each, and a file takes its best document's score instead of the
// sum.
uint32_t fsearch_accumulator_qv_index_old(query_accumulator *acc, internal_bool_query *query, qv_index *index,
                                          query_context *context, uint32_t sub_query, query_engine *engine,
                                          qv_index *other, uint32_t date_from, uint32_t date_to, uint32_t *total,
                                          uint32_t *full)
{
    return accumulate(acc, query, index, context, sub_query, engine, other, date_from, date_to, total, full, true);
}

// ---------------------------------------------------------------------------------------
// Merge, copy, weight.

namespace {

// Copies the four number columns and not the mask bytes, so an entry copied this way keeps only
// its count of matched terms.
void copy_one(query_accumulator *to, uint32_t at, const query_accumulator *from, uint32_t i)
{
    to->docs[at] = from->docs[i];
    to->scores[at] = from->scores[i];
    to->signed_col[at] = from->signed_col[i];
    to->unsigned_col[at] = from->unsigned_col[i];
}

}  // namespace

// Joins two accumulators into dest and adds the scores of files found in both. Both inputs must be
// in ascending order of unsigned_col, and the output is in that order again. dest has to be a
// third accumulator, as it may be resized and is written while the inputs are read. Returns 0 when
// it is not, or when it cannot grow.
uint32_t merge_accumulators_qv_index(query_accumulator *dest, const query_accumulator *first, uint32_t n1,
                                     const query_accumulator *second, uint32_t n2, uint32_t, const qv_index *,
                                     uint32_t)
{
    if (dest == nullptr)
        return 0;
    if (first == nullptr)
        n1 = 0;
    if (second == nullptr)
        n2 = 0;
    const uint64_t room = uint64_t(n1) + n2;
    if (room > UINT32_MAX || dest == first || dest == second)
        return 0;
    if (dest->capacity < room)
        adjust_size_query_accumulator(dest, static_cast<uint32_t>(room), 0);
    if (dest->docs == nullptr || dest->capacity < room)
        return 0;
    uint32_t i = 0, j = 0, out = 0;
    while (i < n1 && j < n2) {
        const uint32_t d1 = first->unsigned_col[i], d2 = second->unsigned_col[j];
        // The same file may have a different first document in each input, for instance when date
        // slices split it, so equal file ids also count as a match. If file 7 stands at document
        // 12 in one input and 14 in the other, one entry remains, at the document of first.
        if (d1 == d2 || first->docs[i] == second->docs[j]) {
            copy_one(dest, out, first, i++);
            dest->scores[out] += second->scores[j];
            // The counts of matched terms are added, so after a merge a term found on both sides
            // counts twice.
            dest->signed_col[out++] += second->signed_col[j++];
        } else if (d1 < d2) {
            copy_one(dest, out++, first, i++);
        } else {
            copy_one(dest, out++, second, j++);
        }
    }
    while (i < n1)
        copy_one(dest, out++, first, i++);
    while (j < n2)
        copy_one(dest, out++, second, j++);
    return out;
}

// Copies count entries with their masks, growing dest as needed, and returns how many were copied.
// fsearch_multi_acc_qv_index uses it to keep the first sub-query's entries before the next one
// reuses the working accumulators.
uint32_t cp_accumulator_qv_index(query_accumulator *dest, const query_accumulator *source, uint32_t count)
{
    if (dest == nullptr || source == nullptr || dest == source)
        return 0;
    count = std::min(count, source->capacity);
    if (dest->capacity < count)
        adjust_size_query_accumulator(dest, count, 0);
    if (dest->docs == nullptr || dest->capacity < count)
        return 0;
    for (uint32_t i = 0; i < count; i++)
        copy_one(dest, i, source, i);
    if (source->bytes != nullptr && dest->bytes != nullptr) {
        // The width of a mask row is not known here, so the whole byte buffer is copied. If it
        // cannot grow, the number columns are still valid and count is returned as usual.
        const uint64_t bytes = source->bytes->capacity;
        if (dest->bytes->capacity >= bytes || d_string_adjust_size(dest->bytes, bytes) == 1) {
            std::memcpy(dest->bytes->buff, source->bytes->buff, bytes);
            dest->bytes_buff = dest->bytes->buff;
        }
    }
    return count;
}

uint32_t cp_accumulator_qv_index_old(query_accumulator *dest, const query_accumulator *source, uint32_t count)
{
    if (dest == nullptr || source == nullptr || dest == source)
        return 0;
    // Without growth the copy stops at what the destination holds.
    count = std::min({count, source->capacity, dest->capacity});
    for (uint32_t i = 0; i < count; i++)
        copy_one(dest, i, source, i);
    return count;
}

// Multiplies the scores of the first count entries in place. Calling it twice on the same
// accumulator applies the weight twice.
void apply_weight_field_accumulator(query_accumulator *acc, uint32_t count, float weight)
{
    if (acc == nullptr)
        return;
    count = std::min(count, acc->capacity);
    for (uint32_t i = 0; i < count; i++)
        acc->scores[i] *= weight;
}

// ---------------------------------------------------------------------------------------
// Conversion into a result.

namespace {

// Answers whether a file holds the context's excluded term, with one reader that only moves
// forward. hits must therefore be called in ascending document order, which is the order
// accumulators are kept in.
struct excluded_postings {
    td_cursor cursor;
    uint32_t ft = 0;
    uint32_t j = 0;
    bool open = false;

    excluded_postings(const qv_index *index, const query_context *context)
    {
        // No context, no term or a term without postings leaves open false, and then nothing is
        // excluded. The same happens when the posting list cannot be read.
        const uint32_t t = context != nullptr ? context->fsearch_term : 0;
        if (t == 0 || t == QV_NONE || term_ft(index, t) == 0)
            return;
        cursor.list = init_td_list(TD_LIST_BLOCK, index->td_width);
        if (cursor.list == nullptr || get_first_td_list_qv_index(cursor.list, t, index) == 0)
            return;
        ft = term_ft(index, t);
        open = true;
    }

    // 1 when the excluded term has a posting in d's file.
    bool hits(const qv_index_docs *docs, uint32_t d)
    {
        if (!open)
            return false;
        // The reader goes to the start of the file, not to d, because the term may occur in an
        // earlier document of the same file. It is not moved past the file either, so a second
        // question about that file gets the same answer.
        const uint32_t start = file_start(docs, d);
        if (j < ft && get_doc_td_list(cursor.list, j) < start)
            j = skip_doc_td_list(cursor.list, j, start);
        if (j == QV_NONE || j >= ft) {
            open = false;   // exhausted: no later entry is tested
            return false;
        }
        // The posting is at or after the start of the file, so it excludes d exactly when it lies
        // in the same file. For a file with documents 10 to 12 and a posting at 12, asking about
        // 10 gives true.
        return file_id(docs, get_doc_td_list(cursor.list, j)) == file_id(docs, d);
    }
};

// Shrinks the estimate by the share of entries that survived the exclusion: with 30 kept, 10
// excluded and an estimate of 400 the result is 30 * 400 / 40 = 300. It never falls below the
// number kept, and the product is taken in 64 bits so it cannot overflow.
uint32_t scale_total(uint32_t estimate, uint32_t kept, uint32_t excluded)
{
    if (kept == 0)
        return 0;
    const uint64_t scaled = uint64_t(kept) * estimate / (uint64_t(kept) + excluded);
    return static_cast<uint32_t>(std::max<uint64_t>(kept, scaled));
}

}  // namespace

// Writes the entries into result in accumulator order, by document and not by score, leaving out
// files that hold the context's excluded term. result->total must already hold the estimate,
// because it is scaled at the end.
uint32_t fsearch_accumulator_to_result_qv_index(query_result *result, const query_accumulator *acc, uint32_t count,
                                                const qv_index *index, const query_context *context)
{
    if (result == nullptr || index == nullptr)
        return 0;
    if (acc == nullptr)
        count = 0;
    count = acc != nullptr ? std::min(count, acc->capacity) : 0;
    const qv_index_docs *docs = index->docs;
    excluded_postings excl(index, context);
    if (count > 0) {
        dl_tab_adjust_size(result->docs, count);
        dl_tab_adjust_size(result->doc_values, count);
    }
    const dl_tab *externs = docs != nullptr ? docs->extern_ids : nullptr;
    uint32_t kept = 0, excluded = 0;
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t d = acc->unsigned_col[i];
        if (excl.hits(docs, d)) {
            excluded++;
            continue;
        }
        // kept advances only for accepted entries, so the columns of result have no gaps and the
        // same position describes the same document in each of them.
        set_at_dl_tab(result->docs, kept, static_cast<int32_t>(d));
        set_at_df_tab(result->weights, kept, static_cast<float>(acc->scores[i]));
        set_at_dl_tab(result->doc_values, kept, acc->signed_col[i]);
        if (externs != nullptr)
            set_at_dl_tab(result->extern_ids, kept, get_at_dl_tab(externs, d));
        kept++;
    }
    result->count = kept;
    result->total = scale_total(result->total, kept, excluded);
    return kept;
}

// Ranks the entries through a heap of at most max_results places, at least one, and lets the heap
// fill result. As in fsearch_accumulator_to_result_qv_index, result->total must hold the estimate
// on entry.
uint32_t fsearch_accumulator_to_result_qv_index_old(query_result *result, const query_accumulator *acc, uint32_t count,
                                                    const qv_index *index, const query_context *context,
                                                    query_engine *engine)
{
    if (result == nullptr || index == nullptr || context == nullptr || engine == nullptr)
        return 0;
    count = acc != nullptr ? std::min(count, acc->capacity) : 0;
    const qv_index_docs *docs = index->docs;
    qv_query_heap *heap = get_tqheap_query_engine(engine, std::max<uint32_t>(context->max_results, 1));
    if (heap == nullptr)
        return 0;
    // The heap comes from the engine and may still hold entries of an earlier query.
    clear_qv_query_heap(heap);
    excluded_postings excl(index, context);
    uint32_t pushed = 0, excluded = 0;
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t d = acc->unsigned_col[i];
        if (excl.hits(docs, d)) {
            excluded++;
            continue;
        }
        double score = acc->scores[i];
        // With relevance_first_a the raw score is used. With relevance_first_b it is mapped to
        // whole steps from 0 towards 50: a score of 1 gives 25 and 9 gives 45, so close scores
        // become equal. Otherwise the score is divided by the document's weight.
        if (context->relevance_first_a != 1) {
            if (context->relevance_first_b == 1)
                score = std::floor(50.0 - double(50.0f) / (1.0 + score));
            else
                score /= get_doc_weight_qv_index(index, d);
        }
        push_qv_query_heap(heap, static_cast<int32_t>(d), score);
        pushed++;
    }
    // The estimate is saved before the flush fills result.
    const uint32_t estimate = result->total;
    if (context->sort_by_date != 0)
        flush_sortedbyDate_tqheap_into_query_result(result, heap, docs != nullptr ? docs->dates : nullptr, nullptr,
                                                    doc_count(index), context);
    else
        flush_tqheap_into_query_result(result, heap, context, 0);
    release_tqheap_query_engine(engine, heap);
    // Below 100 results the count itself is reported as the total; from there on the estimate is
    // scaled by the share that was not excluded.
    result->total = result->count < 100 ? result->count : scale_total(estimate, pushed, excluded);
    return result->count;
}

// ---------------------------------------------------------------------------------------
// Over every sub-query, then the whole query.

uint32_t month_before_date_fsearch(uint32_t date)
{
    // Splits a yyyymmdd number into its parts. The day is cut to the length of the month before:
    // 20230331 gives 20230228, and 20240115 gives 20231215. The month must be a real one, since it
    // is used as an index into the table of lengths.
    uint32_t year = date / 10000, month = date / 100 % 100, day = date % 100;
    if (month <= 1) {
        month = 12;
        year = year > 0 ? year - 1 : 0;
    } else {
        month--;
    }
    static constexpr uint32_t lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    uint32_t last = lengths[month - 1];
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0))
        last = 29;
    return year * 10000 + month * 100 + std::min(day, last);
}

namespace {

// The current day in the machine's local time zone as a yyyymmdd number. tm_year counts from 1900
// and tm_mon from 0, hence the two additions.
uint32_t today_date()
{
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    return uint32_t(local.tm_year + 1900) * 10000 + uint32_t(local.tm_mon + 1) * 100 + uint32_t(local.tm_mday);
}

}  // namespace

// Runs each sub-query, in one go or in up to three date slices, adds its entries to a running
// accumulation and converts that into result. fsearch_preprocess_query_qv_index must have filled
// query and context first, and the engine must have all its fielded accumulators. The estimates
// add up in result->total, which is why it is set to 0 at the start.
uint32_t fsearch_multi_acc_qv_index(query_result *result, internal_bool_query *query, qv_index *index,
                                    query_context *context, query_engine *engine, qv_index *other, uint32_t recent,
                                    const fsearch_parsed_query *parsed)
{
    if (result == nullptr || query == nullptr || query->fsearch == nullptr || index == nullptr ||
        context == nullptr || engine == nullptr || parsed == nullptr)
        return 0;
    for (query_accumulator *a : engine->fsearch)
        if (a == nullptr)
            return 0;
    // A full slice is recognised by comparing entry counts with this limit.
    const uint32_t m = context->max_accumulators;
    query_accumulator *sub = engine->fsearch[0];
    query_accumulator *slice[3] = {engine->fsearch[1], engine->fsearch[2], engine->fsearch[3]};
    query_accumulator *later = engine->fsearch[4];
    query_accumulator *running = engine->fsearch[5];
    query_accumulator *spare = engine->fsearch[6];
    result->total = 0;
    // Stays true as long as no accumulation reports that it was full; only then can the final
    // count replace the estimate.
    bool exact = true;
    uint32_t running_n = 0;
    const bool deep = parsed->exhaustiveness >= 2;
    // A date to of 0 is "not given": the context's bound holds.
    const uint32_t date_to = parsed->date_to > 0 ? parsed->date_to : context->fsearch_b;
    const qv_index_docs *docs = index->docs;
    const uint32_t nb_docs = doc_count(index);
    for (uint32_t i = 0; i < query->fsearch->nb_queries; i++) {
        uint32_t full = 0;
        query_accumulator *acc = sub;
        uint32_t n = 0;
        // With slices, the later date ranges are searched only if the earlier ones left room, or
        // if the query asks for the deep search.
        const bool sliced = recent != 0 || parsed->sort_mode == 1 || parsed->sort_mode == 4;
        if (!sliced) {
            n = fsearch_accumulator_qv_index(sub, query, index, context, i, engine, other, context->fsearch_a,
                                             context->fsearch_b, &result->total, &full);
            float weight = 1.0f;
            get_df_tab(parsed->weights, i, &weight);
            apply_weight_field_accumulator(sub, n, weight);
            exact = exact && full == 0;
        } else {
            // When recent is set, start stays 0 and the first slice ends a month before today; the
            // second is then empty and the third takes the days after that.
            uint32_t start = 0, first_end = 0;
            if (recent != 0) {
                first_end = month_before_date_fsearch(today_date());
            } else {
                const uint32_t first = doc_date(docs, 0);
                const uint32_t last = nb_docs > 0 ? doc_date(docs, nb_docs - 1) : 0;
                // The lower of the two end dates is the oldest one whichever way the index is
                // ordered. Adding 100 to a yyyymmdd number moves it by a month and 10000 by a
                // year. From 20230110 the slices end at 20230210, 20240110 and date_to. A sum such
                // as month 13 is no real date but still compares correctly.
                start = std::max(parsed->date_from, std::min(first, last));
                first_end = std::min(wrap_add(start, 100), date_to);
            }
            // The later slices never reach back into an earlier one.
            const uint32_t second_end = std::max(std::min(wrap_add(start, 10000), date_to), first_end);
            const uint32_t n1 = fsearch_accumulator_qv_index(slice[0], query, index, context, i, engine, other, start,
                                                             first_end, &result->total, &full);
            exact = exact && full == 0;
            acc = slice[0];
            n = n1;
            // Enough entries from the first slice end the search for this sub-query, unless the
            // deep search wants all dates.
            if (n1 < m || deep) {
                const uint32_t n2 = second_end <= first_end
                                        ? 0
                                        : fsearch_accumulator_qv_index(slice[1], query, index, context, i, engine,
                                                                       other, wrap_add(first_end, 1), second_end,
                                                                       &result->total, &full);
                // If the slice was skipped, full still has the value of the one before, which is
                // already part of exact, so nothing changes.
                exact = exact && full == 0;
                query_accumulator *rest = slice[1];
                uint32_t rest_n = n2;
                if (uint64_t(n1) + n2 < m || deep) {
                    const uint32_t n3 = second_end >= date_to
                                            ? 0
                                            : fsearch_accumulator_qv_index(slice[2], query, index, context, i, engine,
                                                                           other, wrap_add(second_end, 1), date_to,
                                                                           &result->total, &full);
                    exact = exact && full == 0;
                    // The slices do not overlap in dates, but documents of one file can fall into
                    // both, so they are merged and not just appended. A separate target is needed
                    // because the merge refuses to write into one of its inputs.
                    if (n2 > 0 && n3 > 0) {
                        rest_n = merge_accumulators_qv_index(later, slice[1], n2, slice[2], n3, m, index,
                                                             parsed->sort_mode);
                        rest = later;
                    } else if (n3 > 0) {
                        rest = slice[2];
                        rest_n = n3;
                    }
                }
                // sub is free in this branch and takes the merged slices. If the first slice found
                // nothing, the rest is used directly; if the rest is empty, acc and n still
                // describe the first slice.
                if (rest_n > 0) {
                    if (n1 > 0) {
                        n = merge_accumulators_qv_index(sub, slice[0], n1, rest, rest_n, m, index, parsed->sort_mode);
                        acc = sub;
                    } else {
                        acc = rest;
                        n = rest_n;
                    }
                }
            }
        }
        // The entries have to leave acc before the next sub-query, which writes into the same
        // accumulators again.
        if (i == 0) {
            running_n = cp_accumulator_qv_index(running, acc, n);
        } else {
            // The merge goes into spare and the two local pointers are swapped, so running is the
            // valid sum after each round and the engine's own array is unchanged.
            running_n = merge_accumulators_qv_index(spare, running, running_n, acc, n, m, index, parsed->sort_mode);
            std::swap(running, spare);
        }
    }
    fsearch_accumulator_to_result_qv_index(result, running, running_n, index, context);
    // Nothing was cut off anywhere, so the number of results is the true total and replaces the
    // estimate.
    if (exact && result->count < context->max_results)
        result->total = result->count;
    return result->count;
}

// Runs a parsed query from start to end: it builds the internal query, searches the index, and the
// aux index if there is one, and adds the concordance. parsed stays with the caller and must live
// until the call returns, because the internal query points into it. Returns the number of
// results, or 0 when preparation fails.
uint32_t fsearch_query_qv_index(query_result *result, fsearch_parsed_query *parsed, qv_index *index,
                                query_context *context, query_engine *engine)
{
    if (result == nullptr || parsed == nullptr || index == nullptr || context == nullptr || engine == nullptr)
        return 0;
    if (result->bool_query != nullptr && parsed->norm != nullptr)
        copy_norm_bool_query(result->bool_query, parsed->norm);
    internal_bool_query *query = init_internal_bool_query();
    if (query == nullptr)
        return 0;
    uint32_t count = 0;
    if (fsearch_preprocess_query_qv_index(query, parsed, index, context, engine) == 1) {
        // The aux pointer counts only while has_aux is set.
        qv_index *aux = index->has_aux ? index->aux : nullptr;
        if (aux == nullptr) {
            count = fsearch_multi_acc_qv_index(result, query, index, context, engine, nullptr, 0, parsed);
            if (index->concpos != nullptr)
                extract_concordance_qv_index(result, query, index, nullptr, 0, context, engine);
        } else {
            // The engine's scratch results when it has them, else two for this call.
            query_result *own = engine->result != nullptr ? engine->result : init_query_result();
            query_result *in_aux = engine->aux_result != nullptr ? engine->aux_result : init_query_result();
            if (own != nullptr && in_aux != nullptr) {
                // The engine's scratch results are reused from query to query and may hold the
                // previous answer.
                clear_query_result(own);
                clear_query_result(in_aux);
                // Each index is searched with the other one as its partner, so term weights come
                // from the postings of both. The query and the context are prepared once and
                // shared by the two runs.
                fsearch_multi_acc_qv_index(own, query, index, context, engine, aux, 0, parsed);
                fsearch_multi_acc_qv_index(in_aux, query, aux, context, engine, index, 0, parsed);
                count = merge_query_result_qv_index(result, own, in_aux, engine, get_nb_doc_qv_index(index), context,
                                                    index, aux, 0);
                // Both indexes need their position data here, as the merged result can contain
                // documents of either.
                if (index->concpos != nullptr && aux->concpos != nullptr)
                    extract_concordance_qv_index(result, query, index, aux, 0, context, engine);
            }
            // Only results made for this call are released; the engine keeps its own. If creating
            // one failed, both pointers are null and equal, so nothing is released.
            if (own != engine->result)
                rm_query_result(own, 0);
            if (in_aux != engine->aux_result)
                rm_query_result(in_aux, 0);
        }
    }
    rm_internal_bool_query(query);
    return count;
}
