// Minimisation by partition refinement over the fso slots. Blocks are intrusive lists over
// one link per state, so a run needs a fixed set of arrays and no list nodes. Label tuples
// are interned once, so two transitions compare as two integers (tuple id, target block).
// A split classifies targets by the blocks that held when it began: moved states get
// their new block only once the whole block has been treated.
#include "qvfs/algo/fso_minimise.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/core/minimise_work.h"
#include "qvfs/core/props.h"
#include "qvfs/core/prune.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "zade/lset.h"

namespace {

constexpr uint32_t EMPTY = QV_NONE;
constexpr uint32_t ON_STACK_BANDS = 15;   // wider label tuples go to a buffer of the run

// Plain switch by design; atomic only so that a reader racing a setter stays defined.
std::atomic<int> trace_min_fso{0};

// The label tuple table: the caller's, emptied, or the run's own.
class tuple_table {
  public:
    tuple_table(lset *given, uint32_t transitions, uint32_t dim)
        : own_(given == nullptr ? init_lset(transitions + 1, dim * (transitions + 10) + 1) : nullptr),
          set_(given != nullptr ? given : own_)
    {
        if (given != nullptr)
            clear_lset(given);
    }
    ~tuple_table() { free_lset(own_); }
    tuple_table(const tuple_table &) = delete;
    tuple_table &operator=(const tuple_table &) = delete;
    lset *get() const { return set_; }

  private:
    lset *own_;
    lset *set_;
};

// The transitions of every state behind one cursor per state, X records when the object
// has them, else old handles.
class cursors {
  public:
    cursors(fso *f, work_memory &mem, uint32_t n) : f_(f)
    {
        const fso_slots &s = f->slots;
        x_ = s.firstTransX != nullptr && s.nextTransX != nullptr && s.labelsX != nullptr &&
             s.arrStateX != nullptr && s.chgArrStateX != nullptr && s.sizeTransX != nullptr &&
             s.getTransX != nullptr && s.freeTransX != nullptr;
        old_ = !x_ && s.firstTrans != nullptr && s.nextTrans != nullptr && s.labels != nullptr &&
               s.arrState != nullptr && s.chgArrState != nullptr;
        if (x_) {
            size_ = s.sizeTransX(f);
            // The records the object makes are only a pattern of the size; ours live in
            // one block, one per state, plus the reference state's.
            proto_ = s.getTransX(f);
            block_ = proto_ != nullptr ? static_cast<unsigned char *>(mem.bytes(uint64_t(size_) * (n + 1)))
                                       : nullptr;
            live_ = mem.words(n + 1, 0);
            ok_ = block_ != nullptr && live_ != nullptr;
        } else if (old_) {
            handles_ = mem.words(n + 1, 0);
            ok_ = handles_ != nullptr;
        }
        ref_ = n;
    }
    ~cursors()
    {
        if (proto_ != nullptr)
            f_->slots.freeTransX(f_, proto_);
    }
    cursors(const cursors &) = delete;
    cursors &operator=(const cursors &) = delete;

    bool usable() const { return (x_ || old_) && ok_; }
    // The reference state's cursor is slot n.
    uint32_t reference() const { return ref_; }

    // Cursor c on the first transition of s; false when s has none.
    bool first(uint32_t c, uint32_t s)
    {
        if (x_) {
            std::memcpy(at(c), proto_, size_);
            live_[c] = f_->slots.firstTransX(f_, at(c), s) != nullptr;
            return live_[c] != 0;
        }
        handles_[c] = FSO_firstTrans(f_, s);
        return handles_[c] != 0;
    }
    bool next(uint32_t c)
    {
        if (x_) {
            live_[c] = f_->slots.nextTransX(f_, at(c)) != nullptr;
            return live_[c] != 0;
        }
        handles_[c] = FSO_nextTrans(f_, handles_[c]);
        return handles_[c] != 0;
    }
    bool live(uint32_t c) const { return x_ ? live_[c] != 0 : handles_[c] != 0; }
    uint32_t target(uint32_t c) const
    {
        return x_ ? f_->slots.arrStateX(f_, at(c)) : f_->slots.arrState(f_, handles_[c]);
    }
    void labels(uint32_t c, uint32_t *L) const
    {
        if (x_)
            f_->slots.labelsX(f_, L, at(c));
        else
            f_->slots.labels(f_, L, handles_[c]);
    }
    void redirect(uint32_t c, uint32_t s)
    {
        if (x_)
            f_->slots.chgArrStateX(f_, at(c), s);
        else
            f_->slots.chgArrState(f_, handles_[c], s);
    }

  private:
    void *at(uint32_t c) const { return block_ + uint64_t(size_) * c; }

    fso *f_;
    bool x_ = false;
    bool old_ = false;
    bool ok_ = false;
    uint32_t size_ = 0;
    void *proto_ = nullptr;
    unsigned char *block_ = nullptr;
    uint32_t *live_ = nullptr;
    uint32_t *handles_ = nullptr;
    uint32_t ref_ = 0;
};

struct run {
    fso *f;
    uint32_t n;
    uint32_t dim;
    cursors *cur;
    lset *tuples;
    uint32_t *labels;        // dim letters then the end mark, as the table reads them
    uint32_t *in_block;      // per state
    uint32_t *link;          // per state: the next state of its block's list, EMPTY at the end
    uint32_t *head;          // per block: its first state
    uint32_t *block_map;     // per old block: the block opened for it at this transition
    uint32_t *tuple_map;     // per tuple id: the block opened for it during this split
    uint32_t tuple_room;
    uint32_t nb_blocks;
    std::vector<uint32_t> members, staying, touched_blocks, touched_tuples;
    std::vector<std::pair<uint32_t, uint32_t>> moved;   // state, its new block
    bool failed = false;

    // The tuple id of cursor c's current transition; EMPTY when memory ran out.
    uint32_t tuple(uint32_t c)
    {
        cur->labels(c, labels);
        labels[dim] = QV_END_OF_LIST;
        const uint32_t id = in_add_lset(tuples, reinterpret_cast<const int32_t *>(labels));
        if (id == QV_NONE) {
            failed = true;
            return EMPTY;
        }
        return id;
    }

    uint32_t open_block()
    {
        head[nb_blocks] = EMPTY;
        return nb_blocks++;
    }

    uint32_t tuple_block(uint32_t id)
    {
        if (id >= tuple_room) {
            // More tuples than the object had transitions when the run began: the table
            // holds only what the object has, so this is a representation that lies.
            failed = true;
            return EMPTY;
        }
        if (tuple_map[id] == EMPTY) {
            tuple_map[id] = open_block();
            touched_tuples.push_back(id);
        }
        return tuple_map[id];
    }

    void move(uint32_t m, uint32_t b)
    {
        link[m] = head[b];
        head[b] = m;
        moved.emplace_back(m, b);
    }

    // Splits block b; true when a state left it.
    bool split(uint32_t b)
    {
        const uint32_t r = head[b];
        members.clear();
        for (uint32_t m = link[r]; m != EMPTY; m = link[m])
            members.push_back(m);
        if (members.empty())
            return false;
        moved.clear();
        for (uint32_t m : members)
            cur->first(m, m);
        const uint32_t rc = cur->reference();
        for (bool more = cur->first(rc, r); more && !members.empty(); more = cur->next(rc)) {
            const uint32_t id = tuple(rc);
            if (failed)
                return false;
            const uint32_t to = cur->target(rc);
            const uint32_t tb = to < n ? in_block[to] : EMPTY;
            uint32_t exhausted = EMPTY;
            staying.clear();
            for (uint32_t m : members) {
                if (!cur->live(m)) {
                    if (exhausted == EMPTY)
                        exhausted = open_block();
                    move(m, exhausted);
                    continue;
                }
                const uint32_t mid = tuple(m);
                if (failed)
                    return false;
                if (mid != id) {
                    move(m, tuple_block(mid));
                    if (failed)
                        return false;
                    continue;
                }
                const uint32_t mt = cur->target(m);
                const uint32_t mb = mt < n ? in_block[mt] : EMPTY;
                if (mb == tb) {
                    staying.push_back(m);
                    cur->next(m);
                } else if (mb == EMPTY) {
                    // A target outside the object: a block of its own for this transition.
                    move(m, open_block());
                } else {
                    if (block_map[mb] == EMPTY) {
                        block_map[mb] = open_block();
                        touched_blocks.push_back(mb);
                    }
                    move(m, block_map[mb]);
                }
            }
            for (uint32_t t : touched_blocks)
                block_map[t] = EMPTY;
            touched_blocks.clear();
            members.swap(staying);
        }
        // States with more transitions than the reference state.
        staying.clear();
        for (uint32_t m : members) {
            if (!cur->live(m)) {
                staying.push_back(m);
                continue;
            }
            const uint32_t mid = tuple(m);
            if (failed)
                return false;
            move(m, tuple_block(mid));
            if (failed)
                return false;
        }
        for (uint32_t t : touched_tuples)
            tuple_map[t] = EMPTY;
        touched_tuples.clear();
        if (moved.empty())
            return false;
        // b keeps r and the states that stayed, in their order.
        uint32_t last = r;
        for (uint32_t m : staying) {
            link[last] = m;
            last = m;
        }
        link[last] = EMPTY;
        for (const auto &[m, nb] : moved)
            in_block[m] = nb;
        return true;
    }
};

void trace_partitions(const run &r)
{
    qv_diag(QV_DIAG_PROGRESS, "----------%d partitions_fso--------\n", static_cast<int>(r.nb_blocks));
    for (uint32_t b = 0; b < r.nb_blocks; b++) {
        for (uint32_t s = r.head[b]; s != EMPTY; s = r.link[s])
            qv_diag(QV_DIAG_PROGRESS, "%d ", static_cast<int>(s));
        qv_diag_char(QV_DIAG_PROGRESS, '\n');
    }
}

void set_tree_unknown(fso *f)
{
    props *p = f->slots.props != nullptr ? f->slots.props(f) : nullptr;
    if (p != nullptr)
        p->tree = PROP_UNKNOWN;
}

void minimise(fso *f, uint32_t n, plmr *work, plmr *scratch, lset *given, bool trace)
{
    work_memory mem(work);
    cursors cur(f, mem, n);
    if (!cur.usable())
        return;
    const uint32_t dim = f->slots.spaceDim != nullptr && f->slots.spaceDim(f) > 0 ? f->slots.spaceDim(f) : 1;
    tuple_table table(given, f->nb_transitions, dim);
    if (table.get() == nullptr)
        return;

    run r{};
    r.f = f;
    r.n = n;
    r.dim = dim;
    r.cur = &cur;
    r.tuples = table.get();
    uint32_t on_stack[ON_STACK_BANDS + 1];
    if (dim <= ON_STACK_BANDS) {
        r.labels = on_stack;
    } else {
        const uint64_t bytes = sizeof(uint32_t) * (uint64_t(dim) + 1);
        r.labels = static_cast<uint32_t *>(scratch != nullptr ? plmr_alloc(scratch, bytes) : mem.bytes(bytes));
    }
    // A label tuple per transition at most; a little room over for representations whose
    // count lags behind their lists (they are caught in tuple_block).
    r.tuple_room = f->nb_transitions + 1;
    r.in_block = mem.words(n, EMPTY);
    r.link = mem.words(n, EMPTY);
    r.head = mem.words(n + 1, EMPTY);
    r.block_map = mem.words(n + 1, EMPTY);
    r.tuple_map = mem.words(r.tuple_room, EMPTY);
    if (r.labels == nullptr || r.in_block == nullptr || r.link == nullptr || r.head == nullptr ||
        r.block_map == nullptr || r.tuple_map == nullptr)
        return;

    // Initial partition: one block per state type, in order of each type's first state.
    {
        std::vector<std::pair<int32_t, uint32_t>> type_blocks;
        for (uint32_t s = 0; s < n; s++) {
            const int32_t type = f->slots.stateType(f, s);
            uint32_t b = EMPTY;
            for (const auto &[t, tb] : type_blocks)
                if (t == type) {
                    b = tb;
                    break;
                }
            if (b == EMPTY) {
                b = r.open_block();
                type_blocks.emplace_back(type, b);
            }
            r.link[s] = r.head[b];
            r.head[b] = s;
            r.in_block[s] = b;
        }
    }
    if (scratch != nullptr)
        clear_plmr(scratch);

    bool split_one;
    do {
        split_one = false;
        for (uint32_t b = 0; b < r.nb_blocks; b++) {
            if (r.split(b))
                split_one = true;
            if (r.failed)
                return;
        }
        if (trace)
            trace_partitions(r);
    } while (split_one);

    // Redirection. Block of state 0 is represented by 0, the others by their first state.
    const uint32_t zero_block = r.in_block[0];
    auto representative = [&](uint32_t s) { return r.in_block[s] == zero_block ? 0u : r.head[r.in_block[s]]; };
    if (trace) {
        qv_diag_text(QV_DIAG_PROGRESS, "State \\in Can State of Partition:\n");
        for (uint32_t s = 0; s < n; s++)
            qv_diag(QV_DIAG_PROGRESS, "%d : %d\n", static_cast<int>(s),
                         static_cast<int>(r.in_block[s] == 0 ? 0u : r.head[r.in_block[s]]));
    }
    const uint32_t c = cur.reference();
    for (uint32_t s = 0; s < n; s++) {
        for (bool more = cur.first(c, s); more; more = cur.next(c)) {
            const uint32_t t = cur.target(c);
            if (t != 0 && t < n)
                cur.redirect(c, representative(t));
        }
        if (s != 0 && r.head[r.in_block[s]] != s && f->slots.setStateType != nullptr)
            f->slots.setStateType(f, s, 0);
    }
    props *p = f->slots.props != nullptr ? f->slots.props(f) : nullptr;
    if (p != nullptr)
        p->accessible = PROP_UNKNOWN;
}

}  // namespace

void set_trace_min_fso(int flag) { trace_min_fso.store(flag, std::memory_order_relaxed); }

void gmnm_fso(fso *f, int /*flag*/, plmr *work, plmr *scratch, lset *tuples)
{
    if (QV_FAILED(f != nullptr))
        return;
    const bool trace = trace_min_fso.load(std::memory_order_relaxed) != 0;
    if (trace)
        qv_diag_text(QV_DIAG_PROGRESS, "*** FUNCTION gmnm_fso ***\n");
    const uint32_t n = f->nb_states;
    if (n > 0 && f->nb_transitions > 0 && f->slots.stateType != nullptr)
        minimise(f, n, work, scratch, tuples, trace);
    set_tree_unknown(f);
    if (trace)
        qv_diag_text(QV_DIAG_PROGRESS, "*** END OF FUNCTION ***\n");
}

fso *gmnm_standard_fsobject(fso *f)
{
    if (QV_FAILED(f != nullptr))
        return nullptr;
    gmnm_fso(f, 1, nullptr, nullptr, nullptr);
    return prune_fso(f, PRUNE_INTO_RESULT);
}
