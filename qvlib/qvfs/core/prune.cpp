// Pruning over the fso slots. One mark per state lives in the caller's table: the
// co-accessibility passes go from the last state down, so an automaton whose transitions
// lead to higher numbers settles in one pass; accessibility is a forward walk over the
// marks. The same table then holds the renumbering, which callers read afterwards.
#include "qvfs/core/prune.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <optional>

#include "qvfs/core/fso.h"
#include "qvfs/core/fso_local_iterator.h"
#include "qvfs/core/props.h"
#include "qvmemd/mem.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"

namespace {

// Marks of a state while pruning.
constexpr int32_t UNDECIDED = 0;
constexpr int32_t COACCESSIBLE = 1;   // final, the trash state, or leads to a state marked 1
constexpr int32_t DEAD = 2;           // shown not to be co-accessible
constexpr int32_t REACHED = 3;        // useful and reached; its transitions not yet followed
constexpr int32_t USEFUL = 4;         // reached and co-accessible

constexpr int32_t REMOVED = static_cast<int32_t>(QV_NONE);   // renumbering of a removed state

// Inner result of a call that could not finish (no memory, or a slot refused): the public
// functions give 0 or null then, never half a result passed off as whole.
constexpr int FAILED = -1;

// Plain switch by design; atomic only so that a reader racing a setter stays defined.
std::atomic<int> trace_prune_fso_buff{0};

// Transitions through the X cursor interface. The second cursor, for deletions behind the
// current one, is made only by the calls that delete.
class x_cursor {
  public:
    explicit x_cursor(fso *f) : f_(f), cursor_(f), t_(cursor_.get()) {}
    x_cursor(const x_cursor &) = delete;
    x_cursor &operator=(const x_cursor &) = delete;

    static bool offered(const fso *f)
    {
        const fso_slots &s = f->slots;
        return s.getTransX != nullptr && s.freeTransX != nullptr && s.firstTransX != nullptr &&
               s.nextTransX != nullptr && s.arrStateX != nullptr && s.labelsX != nullptr;
    }
    static bool deletes(const fso *f)
    {
        return f->slots.deleteFirstTransX != nullptr && f->slots.deleteTransX != nullptr &&
               f->slots.sizeTransX != nullptr;
    }
    bool ok() const { return t_ != nullptr; }
    bool first(uint32_t s) { return f_->slots.firstTransX(f_, t_, s) != nullptr; }
    bool next() { return f_->slots.nextTransX(f_, t_) != nullptr; }
    uint32_t target() const { return f_->slots.arrStateX(f_, t_); }
    void labels(uint32_t *L) const { f_->slots.labelsX(f_, L, t_); }

    // Deletes the transitions of s whose target is gone: the leading ones first, then the
    // others with the previous cursor one step behind. 0 without memory for that cursor, or
    // when the representation refused a deletion (it raised why): the refused transition
    // would come back for ever.
    template <class Gone> int delete_trans(uint32_t s, Gone gone)
    {
        if (prev_ == nullptr) {
            prev_ = behind_.emplace(f_).get();
            if (prev_ == nullptr)
                return 0;
            size_ = f_->slots.sizeTransX(f_);
        }
        bool more = first(s);
        while (more && gone(target())) {
            const uint32_t before = f_->nb_transitions;
            f_->slots.deleteFirstTransX(f_, s);
            if (f_->nb_transitions == before)
                return 0;
            more = first(s);
        }
        if (!more)
            return 1;
        std::memcpy(prev_, t_, size_);
        more = next();
        while (more) {
            if (gone(target())) {
                const uint32_t before = f_->nb_transitions;
                more = f_->slots.deleteTransX(f_, s, prev_, t_) != nullptr;
                if (f_->nb_transitions == before)
                    return 0;
            } else {
                std::memcpy(prev_, t_, size_);
                more = next();
            }
        }
        return 1;
    }

  private:
    fso *f_;
    fso_local_iterator cursor_;
    void *t_;
    std::optional<fso_local_iterator> behind_;
    void *prev_ = nullptr;
    uint32_t size_ = 0;
};

// Transitions through the old handles, for representations without X cursors.
class handle_cursor {
  public:
    explicit handle_cursor(fso *f) : f_(f) {}

    static bool offered(const fso *f)
    {
        const fso_slots &s = f->slots;
        return s.firstTrans != nullptr && s.nextTrans != nullptr && s.arrState != nullptr && s.labels != nullptr;
    }
    static bool deletes(const fso *f)
    {
        return f->slots.deleteFirstTrans != nullptr && f->slots.deleteTrans != nullptr;
    }
    bool ok() const { return true; }
    bool first(uint32_t s)
    {
        h_ = FSO_firstTrans(f_, s);
        return h_ != 0;
    }
    bool next()
    {
        h_ = FSO_nextTrans(f_, h_);
        return h_ != 0;
    }
    uint32_t target() const { return f_->slots.arrState(f_, h_); }
    void labels(uint32_t *L) const { f_->slots.labels(f_, L, h_); }

    template <class Gone> int delete_trans(uint32_t s, Gone gone)
    {
        bool more = first(s);
        while (more && gone(target())) {
            f_->slots.deleteFirstTrans(f_, s);
            more = first(s);
        }
        if (!more)
            return 1;
        uint32_t prev = h_;
        more = next();
        while (more) {
            if (gone(target())) {
                f_->slots.deleteTrans(f_, s, prev, h_);
                h_ = FSO_nextTrans(f_, prev);   // the deleted one's follower, now after prev
                more = h_ != 0;
            } else {
                prev = h_;
                more = next();
            }
        }
        return 1;
    }

  private:
    fso *f_;
    uint32_t h_ = 0;
};

enum class prefer { x_cursors, handles };

// Runs body with a cursor over f's transitions, the preferred interface when f offers it;
// failed without memory for the cursor or when f offers neither interface.
template <class Body> int with_cursor(fso *f, prefer order, int failed, Body body)
{
    if (order == prefer::handles && handle_cursor::offered(f)) {
        handle_cursor c(f);
        return body(c);
    }
    if (x_cursor::offered(f)) {
        x_cursor c(f);
        return c.ok() ? body(c) : failed;
    }
    if (handle_cursor::offered(f)) {
        handle_cursor c(f);
        return body(c);
    }
    QV_RAISE(QV_ERR_ERROR, "The fso of type %u offers no way to walk its transitions\n", f->type);
    return failed;
}

bool deletes_trans(const fso *f)
{
    return x_cursor::offered(f) ? x_cursor::deletes(f) : handle_cursor::deletes(f);
}

uint32_t trash_state_of(fso *f)
{
    const props *p = f->slots.props != nullptr ? f->slots.props(f) : nullptr;
    return p != nullptr ? p->trash_state : QV_NONE;
}

bool is_final(fso *f, uint32_t s) { return f->slots.stateType(f, s) != 0; }

// Visits the transitions of s in order: COACCESSIBLE at the first target marked so;
// otherwise UNDECIDED when a target was undecided, else DEAD. A target outside the
// automaton leads nowhere.
template <class Cursor> int32_t scan_state(Cursor &c, uint32_t s, const int32_t *marks, uint32_t n)
{
    bool undecided = false;
    for (bool more = c.first(s); more; more = c.next()) {
        const uint32_t t = c.target();
        const int32_t m = t < n ? marks[t] : DEAD;
        if (m == COACCESSIBLE)
            return COACCESSIBLE;
        if (m == UNDECIDED)
            undecided = true;
    }
    return undecided ? UNDECIDED : DEAD;
}

// The marks: the table's values, at least n of them, zeroed. Null when the table could
// not grow (refused while lent, or no memory).
int32_t *marks_for(dl_tab *tab, uint32_t n)
{
    if (dl_tab_adjust_size(tab, n) == 0)
        return nullptr;
    int32_t *marks = get_pointer_dl_tab(tab);
    std::memset(marks, 0, sizeof(int32_t) * n);
    return marks;
}

// A table of the call's own when the caller gives none.
class work_table {
  public:
    explicit work_table(dl_tab *given)
        : own_(given == nullptr ? init_dl_tab(1) : nullptr), tab_(given != nullptr ? given : own_)
    {
    }
    ~work_table() { free_dl_tab(own_); }
    work_table(const work_table &) = delete;
    work_table &operator=(const work_table &) = delete;
    dl_tab *get() const { return tab_; }

  private:
    dl_tab *own_;
    dl_tab *tab_;
};

// One letter per band, for the copies into a result.
class label_buffer {
  public:
    explicit label_buffer(fso *f)
    {
        const uint32_t dim = f->slots.spaceDim != nullptr ? f->slots.spaceDim(f) : 1;
        letters_ = static_cast<uint32_t *>(qv_alloc0(sizeof(uint32_t) * (dim > 0 ? dim : 1)));
    }
    ~label_buffer() { qv_free(letters_); }
    label_buffer(const label_buffer &) = delete;
    label_buffer &operator=(const label_buffer &) = delete;
    uint32_t *get() const { return letters_; }

  private:
    uint32_t *letters_;
};

bool builds_results(fso *result)
{
    const fso_slots &s = result->slots;
    return s.clear != nullptr && s.props != nullptr && s.addState != nullptr && s.setStateType != nullptr &&
           s.addTrans != nullptr;
}

// Checks the result of mode 0 before anything is touched.
bool usable_result(fso *result, fso *f)
{
    if (result == nullptr || result == f) {
        QV_RAISE(QV_ERR_ERROR, "A separate result fso is needed to prune into\n");
        return false;
    }
    if (!builds_results(result)) {
        QV_RAISE(QV_ERR_ERROR, "The fso of type %u cannot receive a pruned automaton\n", result->type);
        return false;
    }
    return true;
}

bool deletes_in_place(fso *f)
{
    if (deletes_trans(f) && f->slots.clear != nullptr)
        return true;
    QV_RAISE(QV_ERR_ERROR, "The fso of type %u cannot delete its transitions\n", f->type);
    return false;
}

void copy_source_props(fso *result, fso *f)
{
    props *to = result->slots.props(result);
    const props *from = f->slots.props != nullptr ? f->slots.props(f) : nullptr;
    if (to != nullptr && from != nullptr)
        cp_props(to, from);
}

void start_result(fso *result, fso *f)
{
    result->slots.clear(result);
    copy_source_props(result, f);
}

// Copies the states whose number is not REMOVED, in ascending order, with their types and
// their transitions into kept states. FAILED when the result could not grow: addState
// answers QV_NONE, and an addTrans that leaves the transition count as it was added
// nothing (the representation raised why).
template <class Cursor>
int copy_kept(Cursor &c, fso *result, fso *f, const int32_t *numbers, uint32_t n, uint32_t kept)
{
    label_buffer letters(f);
    if (letters.get() == nullptr)
        return FAILED;
    // Room for the kept states first, where a refusal shows in the state count: a table
    // grown state by state may fall back on a spare entry after a failed growth, and the
    // copy would carry on past a reported failure.
    if (result->slots.setStateNumber != nullptr && kept > 0) {
        result->slots.setStateNumber(result, kept);
        const bool room = result->nb_states == kept;
        result->slots.setStateNumber(result, 0);
        if (!room)
            return FAILED;
    }
    for (uint32_t s = 0; s < n; s++) {
        if (numbers[s] == REMOVED)
            continue;
        const uint32_t ns = result->slots.addState(result);
        if (ns == QV_NONE)
            return FAILED;
        result->slots.setStateType(result, ns, f->slots.stateType(f, s));
        for (bool more = c.first(s); more; more = c.next()) {
            const uint32_t t = c.target();
            if (t >= n || numbers[t] == REMOVED)
                continue;
            c.labels(letters.get());
            const uint32_t before = result->nb_transitions;
            result->slots.addTrans(result, ns, letters.get(), static_cast<uint32_t>(numbers[t]));
            if (result->nb_transitions == before)
                return FAILED;
        }
    }
    return 1;
}

// The last props fields of a result: its trash state renumbered, marked pruned.
void finish_result(fso *result, uint32_t trash, const int32_t *numbers, uint32_t n)
{
    props *p = result->slots.props(result);
    if (p == nullptr)
        return;
    p->trash_state = trash < n ? static_cast<uint32_t>(numbers[trash]) : QV_NONE;
    p->pruned = PROP_YES;
}

void trace_marks(const int32_t *marks, uint32_t n)
{
    qv_diag_text(QV_DIAG_PROGRESS, "states:\n");
    for (uint32_t s = 0; s < n; s++) {
        qv_diag(QV_DIAG_PROGRESS, "%d :", static_cast<int>(s));
        if (marks[s] == USEFUL)
            qv_diag_text(QV_DIAG_PROGRESS, "USEFUL STATE\n");
        else if (marks[s] == COACCESSIBLE)
            qv_diag_text(QV_DIAG_PROGRESS, "COACCESSIBLE but not ACCESSIBLE\n");
        else
            qv_diag_text(QV_DIAG_PROGRESS, "DEAD STATE\n");
    }
}

template <class Cursor> int prune_with(Cursor &c, fso *result, fso *f, int32_t *marks, uint32_t n, uint32_t mode)
{
    uint32_t trash = trash_state_of(f);
    if (trash >= n)
        trash = QV_NONE;
    int found = trash != QV_NONE ? 1 : 0;
    for (uint32_t s = 0; s < n; s++)
        if (s == trash || is_final(f, s)) {
            marks[s] = COACCESSIBLE;
            found = 1;
        }

    // Co-accessibility. A pass that decides only dead states cannot help another state.
    bool marked_one;
    do {
        marked_one = false;
        for (uint32_t s = n; s-- > 0;) {
            if (marks[s] != UNDECIDED)
                continue;
            marks[s] = scan_state(c, s, marks, n);
            marked_one = marked_one || marks[s] == COACCESSIBLE;
        }
    } while (marked_one);

    const bool empty = marks[0] == DEAD;
    if (empty) {
        found = 0;
    } else {
        // Accessibility: forward from state 0 through co-accessible states only. The trash
        // state is kept without being walked from.
        if (trash != QV_NONE)
            marks[trash] = USEFUL;
        marks[0] = REACHED;
        bool reached_one;
        do {
            reached_one = false;
            for (uint32_t s = 0; s < n; s++) {
                if (marks[s] != REACHED)
                    continue;
                marks[s] = USEFUL;
                for (bool more = c.first(s); more; more = c.next()) {
                    const uint32_t t = c.target();
                    if (t < n && marks[t] == COACCESSIBLE) {
                        marks[t] = REACHED;
                        reached_one = true;
                    }
                }
            }
        } while (reached_one);
    }

    if (trace_prune_fso_buff.load(std::memory_order_relaxed) != 0)
        trace_marks(marks, n);

    uint32_t kept = 0;
    for (uint32_t s = 0; s < n; s++)
        marks[s] = marks[s] == USEFUL ? static_cast<int32_t>(kept++) : REMOVED;
    const int32_t *numbers = marks;

    if (mode == PRUNE_INTO_RESULT) {
        start_result(result, f);
        if (copy_kept(c, result, f, numbers, n, kept) == FAILED)
            return FAILED;
        // addTrans may have lowered flags the source vouches for: they hold for the copy.
        copy_source_props(result, f);
        finish_result(result, trash, numbers, n);
    } else if (mode == PRUNE_IN_PLACE) {
        if (empty) {
            f->slots.clear(f);
        } else if (kept < n) {
            for (uint32_t s = 0; s < n; s++)
                if (numbers[s] != REMOVED &&
                    c.delete_trans(s, [&](uint32_t t) { return t >= n || numbers[t] == REMOVED; }) == 0)
                    return FAILED;
        }
        if (props *p = f->slots.props != nullptr ? f->slots.props(f) : nullptr; p != nullptr)
            p->pruned = PROP_YES;
    }
    return found;
}

template <class Cursor> int reduc_with(Cursor &c, fso *result, fso *f, int32_t *marks, uint32_t n, uint32_t mode)
{
    uint32_t trash = trash_state_of(f);
    if (trash >= n)
        trash = QV_NONE;
    for (uint32_t s = 0; s < n; s++)
        if (s == trash || is_final(f, s))
            marks[s] = COACCESSIBLE;

    uint32_t undecided, decided;
    do {
        undecided = decided = 0;
        for (uint32_t s = n; s-- > 0;) {
            if (marks[s] != UNDECIDED)
                continue;
            marks[s] = scan_state(c, s, marks, n);
            if (marks[s] == UNDECIDED)
                undecided++;
            else
                decided++;
        }
    } while (undecided != 0 && decided != 0);

    const int coaccessible_start = marks[0] == COACCESSIBLE ? 1 : 0;
    if (mode == PRUNE_INTO_RESULT) {
        uint32_t kept = 0;
        for (uint32_t s = 0; s < n; s++)
            marks[s] = marks[s] == COACCESSIBLE ? static_cast<int32_t>(kept++) : REMOVED;
        if (copy_kept(c, result, f, marks, n, kept) == FAILED)
            return FAILED;
        finish_result(result, trash, marks, n);
    } else {
        bool all = true;
        for (uint32_t s = 0; s < n && all; s++)
            all = marks[s] == COACCESSIBLE;
        if (!all)
            for (uint32_t s = 0; s < n; s++)
                if (marks[s] == COACCESSIBLE &&
                    c.delete_trans(s, [&](uint32_t t) { return t >= n || marks[t] != COACCESSIBLE; }) == 0)
                    return FAILED;
    }
    return coaccessible_start;
}

}  // namespace

void set_trace_prune_fso_buff(int flag)
{
    trace_prune_fso_buff.store(flag, std::memory_order_relaxed);
}

namespace {

// prune_fso_buff, telling a call that could not finish from an empty language.
int prune_status(fso *result, fso *f, dl_tab *tab, uint32_t mode)
{
    if (QV_FAILED(f != nullptr))
        return FAILED;
    if (mode == PRUNE_INTO_RESULT && !usable_result(result, f))
        return FAILED;
    const uint32_t n = f->nb_states;
    if (n == 0) {
        if (mode == PRUNE_INTO_RESULT) {
            start_result(result, f);
            if (props *p = result->slots.props(result); p != nullptr)
                p->pruned = PROP_YES;
        }
        return 0;
    }
    if (mode == PRUNE_IN_PLACE && !deletes_in_place(f))
        return FAILED;
    work_table table(tab);
    int32_t *marks = table.get() != nullptr ? marks_for(table.get(), n) : nullptr;
    if (marks == nullptr)
        return FAILED;
    return with_cursor(f, prefer::x_cursors, FAILED,
                       [&](auto &c) { return prune_with(c, result, f, marks, n, mode); });
}

}  // namespace

int prune_fso_buff(fso *result, fso *f, dl_tab *tab, uint32_t mode)
{
    return prune_status(result, f, tab, mode) == 1 ? 1 : 0;
}

fso *prune_fso(fso *f, uint32_t mode)
{
    if (QV_FAILED(f != nullptr))
        return nullptr;
    if (mode != PRUNE_INTO_RESULT)
        return prune_status(nullptr, f, nullptr, mode) != FAILED ? f : nullptr;
    if (f->slots.init_new_fso == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "The fso of type %u cannot make a result of its kind\n", f->type);
        return nullptr;
    }
    fso *result = f->slots.init_new_fso(f);
    if (result == nullptr)
        return nullptr;
    // The result reads its letters as the source does: it shares the alphabets the source
    // holds rather than making new ones.
    if (result->slots.setAlph != nullptr) {
        if (f->alph0 != nullptr)
            result->slots.setAlph(result, 0, f->alph0);
        if (f->alph1 != nullptr)
            result->slots.setAlph(result, 1, f->alph1);
    }
    if (f->nb_states == 0)
        return result;
    if (prune_status(result, f, nullptr, PRUNE_INTO_RESULT) == FAILED) {
        rm_fsobject(result);
        return nullptr;
    }
    return result;
}

int reduc_coacc_fso_buff_status(fso *result, fso *f, dl_tab *tab, uint32_t mode)
{
    if (QV_FAILED(f != nullptr))
        return FAILED;
    if (mode == PRUNE_INTO_RESULT) {
        if (!usable_result(result, f))
            return FAILED;
        start_result(result, f);
    }
    const uint32_t n = f->nb_states;
    if (n == 0) {
        if (mode == PRUNE_INTO_RESULT)
            finish_result(result, QV_NONE, nullptr, 0);
        return 0;
    }
    if (mode != PRUNE_INTO_RESULT && !deletes_in_place(f))
        return FAILED;
    work_table table(tab);
    int32_t *marks = table.get() != nullptr ? marks_for(table.get(), n) : nullptr;
    if (marks == nullptr)
        return FAILED;
    return with_cursor(f, prefer::x_cursors, FAILED, [&](auto &c) { return reduc_with(c, result, f, marks, n, mode); });
}

int reduc_coacc_fso_buff(fso *result, fso *f, dl_tab *tab, uint32_t mode)
{
    return reduc_coacc_fso_buff_status(result, f, tab, mode) == 1 ? 1 : 0;
}

int check_coacc_fso(fso *f)
{
    if (QV_FAILED(f != nullptr))
        return 0;
    const uint32_t n = f->nb_states;
    if (n == 0)
        return 1;
    const uint32_t trash = trash_state_of(f);
    return with_cursor(f, prefer::handles, 0, [&](auto &c) {
        for (uint32_t s = 0; s < n; s++)
            if (s != trash && !is_final(f, s) && !c.first(s))
                return 0;
        return 1;
    });
}

int are_trans_pruned_fso(fso *f)
{
    if (QV_FAILED(f != nullptr))
        return 0;
    if (f->slots.directAccess != nullptr && f->slots.directAccess(f, 0) != 0)
        return 1;
    const uint32_t n = f->nb_states;
    if (n == 0)
        return 1;
    if (n == QV_NONE)
        return 0;
    bool any_final = false;
    for (uint32_t s = 0; s < n && !any_final; s++)
        any_final = is_final(f, s);
    if (!any_final)
        return with_cursor(f, prefer::x_cursors, 0, [&](auto &c) { return c.first(0) ? 0 : 1; });

    auto *set = static_cast<uint8_t *>(qv_alloc0(n));
    if (set == nullptr)
        return 0;
    for (uint32_t s = 0; s < n; s++)
        set[s] = is_final(f, s) ? 1 : 0;
    const int answer = with_cursor(f, prefer::x_cursors, 0, [&](auto &c) {
        bool set_one;
        do {
            set_one = false;
            for (uint32_t s = n; s-- > 0;) {
                if (set[s] != 0)
                    continue;
                for (bool more = c.first(s); more; more = c.next()) {
                    const uint32_t t = c.target();
                    if (t < n && set[t] != 0) {
                        set[s] = 1;
                        set_one = true;
                        break;
                    }
                }
            }
        } while (set_one);
        return set[0] != 0 ? 1 : 0;
    });
    qv_free(set);
    return answer;
}

void pthnb_fsobject(uint32_t *counts, fso *f)
{
    if (QV_FAILED(counts != nullptr && f != nullptr))
        return;
    const uint32_t n = f->nb_states;
    for (uint32_t s = 0; s < n; s++)
        counts[s] = QV_NONE;
    if (n == 0)
        return;
    with_cursor(f, prefer::x_cursors, 0, [&](auto &c) {
        uint32_t undecided, decided;
        do {
            undecided = decided = 0;
            for (uint32_t s = n; s-- > 0;) {
                if (counts[s] != QV_NONE)
                    continue;
                uint32_t sum = 0;
                bool known = true;
                for (bool more = c.first(s); more && known; more = c.next()) {
                    const uint32_t t = c.target();
                    if (t >= n)
                        continue;   // leads nowhere: no path
                    if (counts[t] == QV_NONE)
                        known = false;
                    else
                        sum += counts[t];
                }
                if (!known) {
                    undecided++;
                    continue;
                }
                counts[s] = sum + (is_final(f, s) ? 1 : 0);
                decided++;
            }
        } while (undecided != 0 && decided != 0);
        return 1;
    });
}
