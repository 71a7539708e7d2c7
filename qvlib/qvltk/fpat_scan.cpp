// The phrase matcher's stepping views and the whole-text pass: Aho-Corasick forward, a
// backward walk of the reversed automaton at each accepting state, and the three ways of
// keeping candidates (every one, the longest per end, the longest without overlap).
#include "qvltk/fpat_scan.h"

#include "qvfs/repr/at_dir_13.h"
#include "qvfs/repr/mul_dir_4.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/tr_d143.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"

bool fpat_dir13_view::init(const at_dir_13 *a)
{
    // At least 256 cells are required so that state 0 plus any byte stays inside the arrays; it
    // also keeps the subtraction for last_base from wrapping. A refusal returns before any field
    // of the view is changed.
    if (a == nullptr || a->check == nullptr || a->len < 256 || (a->targets32 == nullptr && a->targets16 == nullptr))
        return false;
    check = a->check;
    targets32 = a->targets32;
    // One width only is kept, the 32-bit table winning when both exist, because target() picks the
    // width by testing targets32 for null.
    targets16 = a->targets32 != nullptr ? nullptr : a->targets16;
    // The highest base from which a whole row of 256 cells still fits: 1000 cells give 744, and
    // 744 + 255 is the last cell, 999. The failure step checks table entries against it through
    // valid().
    last_base = a->len - 256;
    filler = a->filler;
    final_mark = a->final_mark;
    return true;
}

bool fpat_dir164_view::init(const tr_d143 *tr)
{
    if (tr == nullptr || tr->check == nullptr || tr->output == nullptr || tr->len < TR_D143_ROW ||
        (tr->targets32 == nullptr && tr->targets16 == nullptr))
        return false;
    check = tr->check;
    output = tr->output;
    targets32 = tr->targets32;
    targets16 = tr->targets32 != nullptr ? nullptr : tr->targets16;
    // The same bound as for the automaton view, with the transducer's own row length; the length
    // test above keeps it from wrapping.
    last_base = tr->len - TR_D143_ROW;
    free_letter = tr->free_letter;
    final_letter = tr->final_letter;
    marks = tr->marks;
    return true;
}

// Called for a cell whose check byte already equals c. A marker letter can match there without
// being a transition, so its mark bit must be set and the cell must not hold the marker's reserved
// value. type() uses the negated answer: a cell of the final letter is either a transition or a
// state type, not both.
bool fpat_dir164_view::is_transition(uint32_t cell, uint32_t c) const
{
    // The reserved target depends on the table width: 0xFFFF for 16-bit cells and 0xFFFFFFFF for
    // 32-bit ones, as empty_target() gives it.
    if (c == free_letter)
        return (marks & TR_D143_FREE_IN_USE) != 0 && target(cell) != empty_target();
    if (c == final_letter)
        return (marks & TR_D143_FINAL_IN_USE) != 0 && output[cell] != TR_D143_FINAL_OUTPUT;
    return true;
}

bool fpat_fso_view::init(fso *automaton)
{
    if (automaton == nullptr || automaton->slots.getTransX == nullptr || automaton->slots.freeTransX == nullptr ||
        automaton->slots.firstTransLetX == nullptr || automaton->slots.arrStateX == nullptr ||
        automaton->slots.stateType == nullptr)
        return false;
    bound = automaton->nb_states;
    // For this form a state is a table base and can be larger than the state count, so the cell
    // count is the bound valid() must use.
    if (automaton->type == FSO_MUL_DIR_4 && automaton->surface != nullptr)
        bound = static_cast<const mul_dir_4 *>(automaton->surface)->len;
    if (bound == 0)
        return false;
    // The iterator is taken after every other test, so no earlier refusal has anything to give
    // back. One iterator serves all steps of the view, so each step overwrites the position left
    // by the previous one.
    iterator = automaton->slots.getTransX(automaton);
    if (iterator == nullptr)
        return false;
    f = automaton;
    return true;
}

void fpat_fso_view::release()
{
    // The iterator alone decides whether there is something to return, so a release after a failed
    // init of a fresh view, or a second release, does nothing.
    if (iterator != nullptr)
        f->slots.freeTransX(f, iterator);
    iterator = nullptr;
    f = nullptr;
}

bool fpat_any_view::init(fso *automaton)
{
    // Reset first, so a refused automaton leaves a view whose step fails and whose type is 0. A
    // direct form refused by its own view is not retried through the operation slots.
    kind = NONE;
    if (automaton == nullptr)
        return false;
    if (automaton->type == FSO_AT_DIR_13) {
        if (dir13.init(static_cast<const at_dir_13 *>(automaton->surface)))
            kind = DIR13;
    } else if (automaton->type == FSO_TR_D143) {
        if (dir164.init(static_cast<const tr_d143 *>(automaton->surface)))
            kind = DIR164;
    } else if (other.init(automaton)) {
        kind = FSO;
    }
    return kind != NONE;
}

void fpat_any_view::release()
{
    // Only the slot view holds a resource; the two direct views merely point into the automaton's
    // arrays, which must outlive them.
    if (kind == FSO)
        other.release();
    kind = NONE;
}

uint32_t default_letter_fpat_scan(fso *f)
{
    // The record counts only when its default band is 0 and it has at least one entry; otherwise
    // the callers see QV_NONE and skip the second try with a default letter.
    const props *p = f != nullptr && f->slots.props != nullptr ? f->slots.props(f) : nullptr;
    if (p == nullptr || p->default_band != 0 || p->defaults == nullptr || p->dim == 0)
        return QV_NONE;
    return p->defaults[0];
}

namespace {

// Where candidates go. Positions are turned into the caller's: less the start anchor, and
// an occurrence is cut to the caller's text when it takes in an anchor byte.
class candidate_sink {
public:
    explicit candidate_sink(fpat_scan_job *job) : job_(job) {}

    // The caller's (start, end) of the bytes j..i; false when they cover none of its text.
    bool place(int64_t j, int64_t i, int32_t *start, int32_t *end) const
    {
        // With shift 1 and a caller's text of 5 bytes, the anchored text has positions 0 to 6. A
        // match over 0..6 becomes -1..5 and is cut to 0..4, while one on the end anchor alone
        // becomes 5..4 and is refused.
        int64_t a = j - job_->shift, b = i - job_->shift;
        if (a < 0)
            a = 0;
        if (job_->text_len >= 0 && b > job_->text_len - 1)
            b = job_->text_len - 1;
        if (b < a)
            return false;
        *start = static_cast<int32_t>(a);
        *end = static_cast<int32_t>(b);
        return true;
    }
    // Writes the slot without moving the count, so k may name a kept occurrence to replace as well
    // as the next free slot. Callers set the count after success.
    bool put(uint32_t k, int32_t start, int32_t end, int32_t info)
    {
        return set_at_dl_tab(job_->occ, 2 * k + 1, end) != nullptr && set_at_dl_tab(job_->occ, 2 * k, start) != nullptr &&
               set_at_dl_tab(job_->infos, k, info) != nullptr;
    }
    int32_t start_at(uint32_t k) const { return get_at_dl_tab(job_->occ, 2 * k); }
    int32_t end_at(uint32_t k) const { return get_at_dl_tab(job_->occ, 2 * k + 1); }

    // Type 3: a start inside an occurrence already kept (one that starts before it and
    // ends at or after it) is not taken.
    bool inside_kept(int32_t start) const
    {
        // Goes from the newest occurrence back. Ends do not decrease along the list, as the scan
        // moves forward, so the first end before start rules out all older ones. With 2..6 kept, a
        // start of 4 is inside, while 2 and 7 are not.
        for (uint32_t k = job_->count; k > job_->first; k--) {
            if (end_at(k - 1) < start)
                return false;
            if (start_at(k - 1) < start)
                return true;
        }
        return false;
    }
    // Types 1 and 3: the best candidate of one end replaces every occurrence kept last whose
    // start is at or after its own.
    bool keep_best(int32_t start, int32_t end, int32_t info)
    {
        uint32_t k = job_->count;
        // With 3..4 and 5..6 kept, a best candidate 2..7 drops both and leaves one occurrence,
        // while 4..7 drops only 5..6. Stopping at first protects the occurrences of earlier calls.
        while (k > job_->first && start_at(k - 1) >= start)
            k--;
        if (!put(k, start, end, info))
            return false;
        job_->count = k + 1;
        return true;
    }
    bool append(int32_t start, int32_t end, int32_t info)
    {
        if (!put(job_->count, start, end, info))
            return false;
        job_->count++;
        return true;
    }

private:
    fpat_scan_job *job_;
};

// The backward walk from position i: every entry ending at i, shortest first. false when
// a result could not be stored (the allocator has raised).
template <class Rev> bool scan_back(fpat_scan_job *job, const Rev &rev, uint32_t i, candidate_sink *sink)
{
    uint32_t r = 0, sum = 0, ignored = 0;
    bool have_best = false;
    int32_t best_start = 0, best_end = 0, best_info = 0;
    // j is signed and wider than i so that the loop can end by passing below position 0.
    for (int64_t j = i; j >= 0; j--) {
        const uint32_t c = job->text[j];
        // A failed step leaves state and sum unchanged, so the default letter is tried from the
        // same state. Its output goes to ignored and does not enter the information.
        if (!rev.step(r, c, sum) && (job->rev_default == QV_NONE || !rev.step(r, job->rev_default, ignored)))
            break;
        const int32_t type = rev.type(r);
        if (type == 0)
            continue;
        // The sum covers the bytes walked so far, so each accepting state on the way yields the
        // information of its own entry.
        const int32_t info = rev.has_outputs() ? static_cast<int32_t>(sum) : type;
        int32_t start = 0, end = 0;
        if (!sink->place(j, i, &start, &end))
            continue;
        switch (job->match_type) {
        case 1:
            // j only falls, so each later candidate is longer and overwrites the earlier: with
            // "he" and "she" ending at the same byte, "she" is what remains.
            have_best = true;
            best_start = start, best_end = end, best_info = info;
            break;
        case 3:
            // A start inside a kept occurrence is skipped but the walk goes on, as a longer entry
            // may begin before it. With 2..6 kept and candidates 5..8 and 1..8, the first is
            // passed over and the second then replaces 2..6.
            if (!sink->inside_kept(start)) {
                have_best = true;
                best_start = start, best_end = end, best_info = info;
            }
            break;
        case 2:
            if (!sink->append(start, 1 - job->shift, info))
                return false;
            break;
        default:
            if (!sink->append(start, end, info))
                return false;
            break;
        }
    }
    return !have_best || sink->keep_best(best_start, best_end, best_info);
}

// Static dispatch wants has_outputs as a call on every view.
template <class View> struct static_view : View {
    bool has_outputs() const { return View::has_outputs; }
};

template <class Fwd, class Rev> uint32_t scan(fpat_scan_job *job, const Fwd &fwd, const Rev &rev)
{
    candidate_sink sink(job);
    uint32_t s = 0, ignored = 0;
    // The limit is tested before the byte is read, so a text without a NUL is not read past it.
    for (uint32_t i = 0; i < job->limit && job->text[i] != 0; i++) {
        const uint32_t c = job->text[i];
        // The order matters: the state's own transition, then its default letter, and only then
        // the failure table. The fallback searches with c itself and does not try the default
        // letter in the states it visits.
        if (!fwd.step(s, c, ignored) && (job->fwd_default == QV_NONE || !fwd.step(s, job->fwd_default, ignored)))
            s = fall_back_fpat_scan(fwd, job->fail, job->fail_count, s, c);
        // The forward state only tells that something ends at i; the backward walk finds where it
        // starts. A failed store ends the whole pass, and the count then covers what was stored
        // before.
        if (s != 0 && fwd.type(s) != 0 && !scan_back(job, rev, i, &sink))
            break;
    }
    return job->count;
}

// Picks the reversed view once, before the loop, so that each step needs no test of its kind. A
// view that cannot be set up leaves the job's count as it was.
template <class Fwd> uint32_t scan_with_forward(fpat_scan_job *job, const Fwd &fwd, fso *reversed)
{
    if (reversed->type == FSO_AT_DIR_13) {
        static_view<fpat_dir13_view> rev;
        return rev.init(static_cast<const at_dir_13 *>(reversed->surface)) ? scan(job, fwd, rev) : job->count;
    }
    if (reversed->type == FSO_TR_D143) {
        static_view<fpat_dir164_view> rev;
        return rev.init(static_cast<const tr_d143 *>(reversed->surface)) ? scan(job, fwd, rev) : job->count;
    }
    static_view<fpat_fso_view> rev;
    if (!rev.init(reversed))
        return job->count;
    const uint32_t total = scan(job, fwd, rev);
    rev.release();
    return total;
}

}  // namespace

uint32_t run_fpat_scan(fpat_scan_job *job, fso *forward, fso *reversed)
{
    if (forward == nullptr || reversed == nullptr)
        return job->count;
    if (forward->type == FSO_AT_DIR_13) {
        static_view<fpat_dir13_view> fwd;
        return fwd.init(static_cast<const at_dir_13 *>(forward->surface)) ? scan_with_forward(job, fwd, reversed)
                                                                          : job->count;
    }
    // Every other forward form shares the view that chooses at run time, which limits how many
    // copies of the scan are built.
    fpat_any_view fwd;
    if (!fwd.init(forward))
        return job->count;
    // The total is taken before the release, because the scan steps through the view's iterator
    // until its last byte.
    const uint32_t total = scan_with_forward(job, fwd, reversed);
    fwd.release();
    return total;
}

bool walk_whole_fpat_scan(int32_t *info, const unsigned char *bytes, size_t n, fso *f, bool backwards)
{
    fpat_any_view view;
    if (!view.init(f))
        return false;
    uint32_t s = 0, sum = 0;
    bool walked = true;
    // Backwards, three bytes are read at 2, 1, 0. With n of 0 nothing is stepped and the answer
    // rests on the type of state 0. Neither default letters nor the failure table are used.
    for (size_t k = 0; k < n && walked; k++)
        walked = view.step(s, bytes[backwards ? n - 1 - k : k], sum);
    // Type and output kind must be read before the release, which sets the kind to NONE and would
    // turn them into 0 and false. On a false return *info is not written.
    const int32_t type = walked ? view.type(s) : 0;
    const bool outputs = view.has_outputs();
    view.release();
    if (type == 0)
        return false;
    *info = outputs ? static_cast<int32_t>(sum) : type;
    return true;
}

bool walk_prefix_fpat_scan(size_t *walked, int32_t *type, const unsigned char *bytes, size_t n, fso *f)
{
    fpat_any_view view;
    if (!view.init(f))
        return false;
    uint32_t s = 0, sum = 0;
    size_t k = 0;
    // The failing step does not change s, so the type reported below belongs to the state reached
    // after exactly k bytes. A stop at once gives 0 bytes and the type of state 0, still with a
    // true return.
    while (k < n && view.step(s, bytes[k], sum))
        k++;
    *walked = k;
    *type = view.type(s);
    view.release();
    return true;
}
