// Checking, repairing and printing the per-term tables of a loaded index.
#include <cstdio>

#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_maintenance.h"
#include "qvidx/qv_index/qv_index_term_lookup.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"

namespace {

constexpr uint32_t kEnd = QV_INDEX_DOCS_END;

// A missing table reads as zeros, so an index without lastdoc is compared and printed as if every
// entry were 0.
uint32_t value_of(const dl_tab *table, uint32_t i)
{
    return table == nullptr ? 0 : static_cast<uint32_t>(get_at_dl_tab(table, i));
}

// Walking the terms needs both tables: ft tells whether a term has postings and tdpos where they
// start.
bool has_terms(const qv_index *index)
{
    return index != nullptr && index->ft != nullptr && index->tdpos != nullptr;
}

// The term's decoded list (td_width numbers a posting) into out; the postings.
uint32_t read_list(dl_tab *out, uint32_t term, const qv_index *index)
{
    // A nonzero skip_td selects the decoder for blocked lists. Both fill out with the same flat
    // layout, which the callers step through with width_of.
    return index->skip_td != 0 ? get_tds_qv_index(out, term, index) : get_td_qv_index(out, term, index);
}

// The step between two postings in a decoded list, with an unset width taken as 2. A td_width of 4
// stays 4 for plain lists but becomes 3 for blocked ones.
uint32_t width_of(const qv_index *index)
{
    // The blocked lists decode at most three numbers a posting.
    const uint32_t w = index->td_width == 0 ? 2 : index->td_width;
    return index->skip_td != 0 && w > 3 ? 3 : w;
}

}  // namespace

// Reports in two passes, first the order of the list starts, then the decoded lists themselves.
// The result is the highest term number and not a count of problems; 0 also comes back when there
// was nothing to check.
uint32_t check_qv_index_file(FILE *out, qv_index *index)
{
    if (out == nullptr || !has_terms(index))
        return 0;
    fprintf(out, "checking tdpos\n");
    // A term without a list (tdpos 100000000) is no list start to compare with.
    uint32_t previous_term = 0, previous = 0;
    for (uint32_t t = 0; t <= index->max_term; t++) {
        const uint32_t start = value_of(index->tdpos, t);
        if (start == kEnd)
            continue;
        const uint32_t ft = value_of(index->ft, t);
        // Each start is compared with the one just before it, even if that one was reported
        // itself. Starts 10, 50, 20, 30 give a single line, for 20, since 30 is not below 20.
        if (t != 0 && start < previous && ft != 0) {
            // The kinds string may be shorter than the term range. A term beyond it is printed
            // with kind 0.
            const unsigned kind = index->docs != nullptr && t < index->docs->term_kinds_length
                                      ? static_cast<unsigned char>(get_at_d_string(index->docs->term_kinds, t))
                                      : 0;
            fprintf(out, "tdpos[%d](%d)<tdpos[%d](%d) ft=%d bool=%d\n", static_cast<int>(t), static_cast<int>(start),
                    static_cast<int>(previous_term), static_cast<int>(previous), static_cast<int>(ft),
                    static_cast<int>(kind));
        }
        previous_term = t;
        previous = start;
    }
    fprintf(out, "checking ld\n");
    const uint32_t nb_docs = get_nb_doc_qv_index(index);
    const uint32_t width = width_of(index);
    // One table is reused for all terms. If it cannot be allocated, the loop ends at once and this
    // pass reports nothing.
    dl_tab *list = init_dl_tab(1);
    for (uint32_t t = 0; list != nullptr && t <= index->max_term; t++) {
        if (value_of(index->ft, t) == 0 || value_of(index->tdpos, t) == kEnd)
            continue;
        const uint32_t count = read_list(list, t, index);
        if (count == 0)
            continue;
        // The first number of a posting is its document. With 3 postings of width 3 the last
        // document is at index 6.
        const uint32_t last = value_of(list, (count - 1) * width);
        if (last != value_of(index->lastdoc, t))
            fprintf(out, "Last document of term %d is not consitent: %d!=%d\n", static_cast<int>(t),
                    static_cast<int>(value_of(index->lastdoc, t)), static_cast<int>(last));
        // Document numbers run from 0 to nb_docs - 1, so one equal to nb_docs is reported too.
        for (uint32_t k = 0; k < count; k++) {
            const uint32_t doc = value_of(list, k * width);
            if (doc >= nb_docs)
                fprintf(out,
                        "The document recorded for term %d: %d is greater than the total number of documents, "
                        "i.e. %d\n",
                        static_cast<int>(t), static_cast<int>(doc), static_cast<int>(nb_docs));
        }
    }
    free_dl_tab(list);
    return index->max_term;
}

uint32_t check_qv_index(qv_index *index)
{
    return check_qv_index_file(qv_diag_stream(QV_DIAG_OUTPUT), index);
}

// Marks the terms in the documents' bt_list runs with kind 1, then makes the list starts
// non-decreasing. It changes the tables in memory and does not touch the lists. 1 means the pass
// ran, even when nothing had to change; an owner of -1 on the index or its document table refuses
// it.
int repair_qv_index(qv_index *index)
{
    if (!has_terms(index) || index->owner == -1 || (index->docs != nullptr && index->docs->owner == -1))
        return 0;
    if (index->docs != nullptr && index->docs->bt_list != nullptr) {
        qv_index_docs *docs = index->docs;
        // Both limits are respected, so a run without its end mark stops at the end of the table.
        const uint32_t end = docs->bt_count < docs->bt_list->size ? docs->bt_count : docs->bt_list->size;
        // A document's run begins at its bt_positions entry and lasts until kEnd. A start at or
        // beyond end gives an empty run.
        for (uint32_t d = 0; d < docs->nb_docs; d++)
            for (uint32_t p = value_of(docs->bt_positions, d); p < end; p++) {
                const auto term = static_cast<uint32_t>(docs->bt_list->values[p]);
                if (term == kEnd)
                    break;
                set_term_kind_qv_index_docs(docs, term, 1);
            }
    }
    // The loop below indexes the values directly up to max_term, so the table must have that many
    // entries first. The pointer is taken after this call because resizing may move them.
    if (!adjust_size_dl_tab(index->tdpos, index->max_term + 1))
        return 0;
    int32_t *tdpos = index->tdpos->values;
    // p only grows and the search only moves forward, so the later term found for one
    // broken term is never before the one found for the previous: one pass in all. Terms
    // without a list (100000000) are neither repaired nor taken.
    uint32_t p = 0;
    bool seen = false;
    uint32_t next = 0;
    // Starts 10, 50, 20, 30, 60 become 10, 50, 60, 60, 60: for 20 the search passes 30, which is
    // below 50, and takes 60, and 30 is then below 60 and takes the same value.
    for (uint32_t t = 0; t <= index->max_term; t++) {
        const auto start = static_cast<uint32_t>(tdpos[t]);
        if (start == kEnd)
            continue;
        if (seen && t != 0 && start < p) {
            // The search must begin after the current term, or a broken term could pick itself or
            // one already handled.
            if (next <= t)
                next = t + 1;
            while (next <= index->max_term &&
                   (static_cast<uint32_t>(tdpos[next]) == kEnd || static_cast<uint32_t>(tdpos[next]) < p))
                next++;
            // No later list starts at p or after: p itself keeps the table ordered.
            tdpos[t] = static_cast<int32_t>(next <= index->max_term ? static_cast<uint32_t>(tdpos[next]) : p);
        }
        // Read again from the table, because the value may just have been replaced and the next
        // term must be compared with the new one.
        p = static_cast<uint32_t>(tdpos[t]);
        seen = true;
    }
    return 1;
}

// Prints the document table, then one line for each term with postings. Without ft or tdpos only
// the heading part appears, and that still counts as success.
int display_qv_index(FILE *out, const qv_index *index)
{
    if (out == nullptr || index == nullptr)
        return 0;
    fprintf(out, "QV_INDEX:\n");
    display_qv_index_docs(out, index->docs);
    fprintf(out, "%d tokens (unique words)\n", static_cast<int>(index->nb_terms));
    if (has_terms(index)) {
        const uint32_t width = width_of(index);
        dl_tab *list = init_dl_tab(1);
        // Every term with postings: term numbers may start far above nb_terms.
        for (uint32_t t = 0; list != nullptr && t <= index->max_term; t++) {
            if (value_of(index->ft, t) == 0)
                continue;
            fprintf(out, "[%d,ft=%d,tdpos=%d,lastdoc=%d]:TD:", static_cast<int>(t),
                    static_cast<int>(value_of(index->ft, t)), static_cast<int>(value_of(index->tdpos, t)),
                    static_cast<int>(value_of(index->lastdoc, t)));
            // A term that has postings but no list start still gets its line, with nothing after
            // TD:.
            const uint32_t count = value_of(index->tdpos, t) == kEnd ? 0 : read_list(list, t, index);
            for (uint32_t k = 0; k < count; k++)
                fprintf(out, "%d(%d),", static_cast<int>(value_of(list, k * width)),
                        static_cast<int>(value_of(list, k * width + 1)));
            fprintf(out, "\n");
        }
        free_dl_tab(list);
    }
    fflush(out);
    // The single prints are not tested. Flushing first brings pending write errors out, so this
    // one test covers them all.
    return ferror(out) ? 0 : 1;
}

void display_qv_index_std(const qv_index *index)
{
    display_qv_index(qv_diag_stream(QV_DIAG_OUTPUT), index);
}
