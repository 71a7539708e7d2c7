// vterm_bool: operators over child iterators. Forward routines ask the children with
// next_min_match_vterm, backward ones with next_max_match_vterm; OR merges its children
// lazily through a heap, AND remembers the vdoc in which it last held so that the other
// occurrences there come out before the next vdoc is sought.
#include "qvix/query/vterm_bool.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qvix/index/rux.h"
#include "qvix/query/rux_constraints.h"
#include "qvix/query/rux_search_query.h"
#include "qvix/qlang/rux_simple_protocol.h"
#include "qvix/index/rux_source.h"
#include "qvix/query/vterm_word.h"
#include "qvmemd/mem.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvstd/qv_fatal.h"
#include "zade/callback_heaps.h"

namespace {

// Starting room for the child table and the match heap. The heap is resized to the real number of
// children when the operator is initiated and again when an OR builds it.
constexpr uint32_t kInitialChildren = VTERM_SET_CAPACITY;

static const char kNotPositional[] = "can't use NOT operator inside positional operator\n";
static const char kNoContexts[] = "you need to build the index with context level >=1";

// The table stores plain pointers, and i must be below nb_children. Children parsed from text come
// from the query's pool, so an operator points at them without freeing them itself.
vterm *child_at(const vterm_bool *op, uint32_t i)
{
    return static_cast<vterm *>(get_at_dp_tab(op->children, i));
}

uint32_t ask_min(match_pos *out, vterm *child, rux *index, const match_pos &start, const match_flags &flags,
                 int32_t unconstrained, rux_engine *engine)
{
    return next_min_match_vterm(out, child, index, &start, &flags, unconstrained, engine);
}

uint32_t ask_max(match_pos *out, vterm *child, rux *index, const match_pos &start, const match_flags &flags,
                 int32_t unconstrained, rux_engine *engine)
{
    return next_max_match_vterm(out, child, index, &start, &flags, unconstrained, engine);
}

// The document table's shape, from the builder when there is one.
struct Shape {
    const rux *index;
    uint32_t nb_docs, nb_vdocs;
    const uint32_t *first;

    explicit Shape(const rux *i)
        : index(i), nb_docs(get_nb_docs_rux(i)), nb_vdocs(get_nb_vdocs_rux(i)), first(get_first_doc_id_rux(i))
    {
    }
    uint32_t first_doc(uint32_t v) const { return first[v]; }
    // The table holds first docs, so the end of a vdoc comes from its successor's start. The last
    // vdoc has no successor, which is why the doc and vdoc totals are passed along.
    uint32_t last_doc(uint32_t v) const { return last_doc_of_table_vterm(first, nb_vdocs, nb_docs, v); }
    uint32_t vdoc_of(uint32_t d) const { return general_get_info_id_rux(index, d); }
};

int context_level(const rux *index)
{
    return context_level_of_rux(index);
}

// Looks through nested operators to any depth, since a phrase buried in a child operator would be
// asked the same sentence question as a direct child. sent_min and sent_max use it to refuse the
// request before any child is moved.
bool holds_phrase(const vterm_bool *op)
{
    for (uint32_t i = 0; i < op->nb_children; i++) {
        const vterm *c = child_at(op, i);
        if (c->kind == VTERM_PHRASE || (c->kind == VTERM_BOOL && holds_phrase(c->op)))
            return true;
    }
    return false;
}

// a before b inside one doc, for the bytes set (paragraph, cid, position in that order).
bool inner_before(const match_pos &a, const match_pos &b, const match_flags &flags)
{
    if (flags.pid != 0 && a.pid != b.pid)
        return a.pid < b.pid;
    if (flags.cid != 0 && a.cid != b.cid)
        return a.cid < b.cid;
    return flags.pos != 0 && a.pos < b.pos;
}

bool earlier(const match_pos &a, const match_pos &b, const match_flags &flags)
{
    return a.doc != b.doc ? a.doc < b.doc : inner_before(a, b, flags);
}

// The mirror of earlier, made by swapping the arguments of inner_before and not by negating it:
// two equal matches are then neither earlier nor later, and the first one found stays.
bool later(const match_pos &a, const match_pos &b, const match_flags &flags)
{
    return a.doc != b.doc ? a.doc > b.doc : inner_before(b, a, flags);
}

// Any bound finer than the vdoc counts here, the doc included. An AND given just a vdoc bound
// therefore seeks a vdoc afresh instead of listing the remaining occurrences in the one it stands
// on.
bool positional(const match_flags &flags)
{
    return flags.doc != 0 || flags.pid != 0 || flags.cid != 0 || flags.pos != 0;
}

// One match per child, with at least one slot even for an operator without children, so a null
// table means that no room was had or none was asked for yet. Growing replaces the table without
// copying it, and the match heap holds pointers into it: whoever calls this must have the heap
// rebuilt before it is read again.
bool size_slots(vterm_bool *op)
{
    const uint32_t want = std::max<uint32_t>(op->nb_children, 1);
    if (op->nb_slots >= want)
        return true;
    auto *slots = static_cast<match_pos *>(qv_alloc0(sizeof(match_pos) * want));
    if (slots == nullptr)
        return false;
    qv_free(op->slots);
    op->slots = slots;
    op->nb_slots = want;
    return true;
}

// ---------------------------------------------------------------- children's doc answers

void forget_answers(vterm_bool *op)
{
    op->weigh_by = VTERM_BOOL_WEIGH_ALL;
    if (++op->answers_epoch != 0)
        return;
    // The counter has wrapped to 0. Entries written long ago could carry an epoch that is about to
    // be used again, so they are wiped here; the count restarts at 1 because 0 marks an entry that
    // holds nothing.
    if (op->nb_answers > 0)
        std::memset(op->answers, 0, sizeof(vterm_bool_answer) * op->nb_answers);
    op->answers_epoch = 1;
    op->doc_heap_epoch = 0;
}

// Without room the children are simply asked every time.
void size_answers(vterm_bool *op)
{
    forget_answers(op);
    // Answers are kept for an OR alone, as it can leave most children where they are when one of
    // them moves. A table that is already large enough is reused: the raised epoch has emptied it.
    if (op->op != VTERM_BOOL_OPERATOR_OR || op->nb_answers >= op->nb_children)
        return;
    auto *answers = static_cast<vterm_bool_answer *>(qv_alloc0(sizeof(vterm_bool_answer) * op->nb_children));
    auto *heap = static_cast<vterm_bool_doc_entry *>(qv_alloc0(sizeof(vterm_bool_doc_entry) * op->nb_children));
    if (answers == nullptr || heap == nullptr) {
        // Both tables or neither. The old pair stays with its smaller nb_answers, so children
        // beyond it are asked on every step and build_doc_heap declines to build.
        qv_free(answers);
        qv_free(heap);
        return;
    }
    // The old pair goes once both new tables exist, so nb_answers holds for the answers and the
    // heap alike. The fresh entries are zeroed, and epoch 0 matches no live epoch.
    qv_free(op->answers);
    qv_free(op->doc_heap);
    op->answers = answers;
    op->doc_heap = heap;
    op->doc_heap_size = 0;
    op->nb_answers = op->nb_children;
}

// Any move of the children other than a doc step (matches, dates, bounds), and any change of
// children or constraints, makes the kept answers stale, before and after.
struct answers_forgotten {
    vterm_bool *op;
    explicit answers_forgotten(vterm_bool *o) : op(o) { forget_answers(op); }
    ~answers_forgotten()   // the weighing rule an OR's match walk just set survives
    {
        // The slots rule is carried over the second reset because or_min has just written the
        // slots it reads. A rule based on answers is not carried over: those answers have just
        // been made stale, so every child is weighed.
        const int32_t weigh_by = op->weigh_by;
        forget_answers(op);
        if (weigh_by == VTERM_BOOL_WEIGH_BY_SLOTS)
            op->weigh_by = weigh_by;
    }
    answers_forgotten(const answers_forgotten &) = delete;
    answers_forgotten &operator=(const answers_forgotten &) = delete;
};

// Child i's kept answer when it holds for target d, else null.
const vterm_bool_answer *known_answer(const vterm_bool *op, uint32_t i, uint32_t d, int32_t unconstrained,
                                      int32_t backward)
{
    if (i >= op->nb_answers)
        return nullptr;
    const vterm_bool_answer &a = op->answers[i];
    if (a.epoch != op->answers_epoch || a.unconstrained != unconstrained || a.backward != backward)
        return nullptr;
    // A forward answer covers the stretch from its target to the doc found. Asked at 10 and
    // answered 25, it also serves 11 to 25, but not 9, where an earlier doc may lie, nor 26, where
    // the child must move. An answer of NONE serves every target from 10 on. Backward the same
    // stretch is read downwards.
    const bool holds = backward == 0 ? a.target <= d && (a.doc == QV_NONE || d <= a.doc)
                                     : d <= a.target && (a.doc == QV_NONE || a.doc <= d);
    return holds ? &a : nullptr;
}

// One answer per child: a new one replaces the old whatever its direction or flag. Children past
// the table are not recorded, and known_answer then finds nothing for them.
void keep_answer(vterm_bool *op, uint32_t i, uint32_t d, uint32_t doc, uint32_t vdoc, int32_t unconstrained,
                 int32_t backward)
{
    if (i < op->nb_answers)
        op->answers[i] = vterm_bool_answer{op->answers_epoch, d, doc, vdoc, unconstrained, backward};
}

// True when child i is known to stand on a doc other than doc: by its kept answer after a doc
// step, by its heap slot after a match (a child out of the heap has run out: its slot's doc
// is NONE).
bool known_elsewhere(const vterm_bool *op, uint32_t i, uint32_t doc)
{
    switch (op->weigh_by) {
    case VTERM_BOOL_WEIGH_BY_ANSWERS:
        return i < op->nb_answers && op->answers[i].epoch == op->answers_epoch && op->answers[i].doc != doc;
    case VTERM_BOOL_WEIGH_BY_SLOTS:
        return i < op->nb_slots && op->slots[i].doc != doc;
    default:
        return false;
    }
}

// ---------------------------------------------------------------- the OR's heaps

// Backward doc steps: the latest kept answer on top.
uint32_t doc_key(const vterm_bool *op, uint32_t i)
{
    return ~op->answers[i].doc;
}

// The doc heap starts at position 0, so the entries below pos are 2 * pos + 1 and 2 * pos + 2. The
// moving entry is held aside while smaller ones are pulled up, and is written once at its final
// place.
void sift_down_doc_heap(vterm_bool *op, uint32_t pos)
{
    vterm_bool_doc_entry *heap = op->doc_heap;
    const uint32_t size = op->doc_heap_size;
    const vterm_bool_doc_entry moving = heap[pos];
    for (uint32_t below = 2 * pos + 1; below < size; below = 2 * pos + 1) {
        if (below + 1 < size && heap[below + 1].key < heap[below].key)
            below++;
        if (heap[below].key >= moving.key)
            break;
        heap[pos] = heap[below];
        pos = below;
    }
    heap[pos] = moving;
}

// After a backward step that asked every child: the heap of those with a doc, when every
// child holds an answer of this epoch (else steps go on asking every child).
void build_doc_heap(vterm_bool *op, uint32_t d, int32_t unconstrained)
{
    // Cleared before anything can fail. Epoch 0 equals no live epoch, so a heap left half built by
    // the return below is not used.
    op->doc_heap_epoch = 0;
    if (op->doc_heap == nullptr || op->nb_answers < op->nb_children)
        return;
    op->doc_heap_size = 0;
    for (uint32_t i = 0; i < op->nb_children; i++) {
        const vterm_bool_answer &a = op->answers[i];
        if (a.epoch != op->answers_epoch)
            return;
        if (a.doc != QV_NONE)
            op->doc_heap[op->doc_heap_size++] = vterm_bool_doc_entry{doc_key(op, i), i};
    }
    // Orders the heap from the last entry that has one below it up to the top. With 5 entries,
    // size / 2 is 2, so positions 1 and then 0 are sunk; positions 2 to 4 have nothing beneath
    // them.
    for (uint32_t pos = op->doc_heap_size / 2; pos-- > 0;)
        sift_down_doc_heap(op, pos);
    op->doc_heap_epoch = op->answers_epoch;
    op->doc_heap_target = d;
    op->doc_heap_unconstrained = unconstrained;
}

// True when the heap still orders the children for a step back from d: no other move since
// it was built, the same flag, and a target no later than the last.
bool doc_heap_serves(const vterm_bool *op, uint32_t d, int32_t unconstrained)
{
    return op->doc_heap_epoch == op->answers_epoch && op->doc_heap_unconstrained == unconstrained &&
           d <= op->doc_heap_target;
}

// The top child was asked again: out of the heap when it has run out, else back in order.
void settle_top_doc_heap(vterm_bool *op)
{
    const uint32_t i = op->doc_heap[0].child;
    if (op->answers[i].doc == QV_NONE) {
        op->doc_heap[0] = op->doc_heap[--op->doc_heap_size];
        if (op->doc_heap_size == 0)
            return;
    } else {
        op->doc_heap[0].key = doc_key(op, i);
    }
    sift_down_doc_heap(op, 0);
}

// NONE for an empty heap, in both the doc and the vdoc. The vdoc may be left out by callers that
// just compare docs.
uint32_t top_doc_heap(uint32_t *vdoc, const vterm_bool *op)
{
    const vterm_bool_answer *top = op->doc_heap_size > 0 ? &op->answers[op->doc_heap[0].child] : nullptr;
    if (vdoc != nullptr)
        *vdoc = top != nullptr ? top->vdoc : QV_NONE;
    return top != nullptr ? top->doc : QV_NONE;
}

// The children on the top's doc fill a subtree at the top of either heap: both order by doc
// first. These mark those numbered first to first + 63.
void mark_on_top_doc_heap(const vterm_bool *op, uint32_t pos, uint32_t first, uint64_t *on_doc)
{
    // No entry has a smaller key than the one above it, so once a key differs from the top's
    // nothing beneath can equal it and the whole branch is skipped. The walk costs about as much
    // as the number of children on the doc.
    if (pos >= op->doc_heap_size || op->doc_heap[pos].key != op->doc_heap[0].key)
        return;
    // One unsigned comparison tests both ends of the block. With first at 64, child 3 gives a
    // difference that wraps to a huge number and is passed over, just as child 128 is. The walk
    // still goes on below it, as those children may belong to the block.
    if (const uint32_t i = op->doc_heap[pos].child; i - first < 64)
        *on_doc |= uint64_t{1} << (i - first);
    mark_on_top_doc_heap(op, 2 * pos + 1, first, on_doc);
    mark_on_top_doc_heap(op, 2 * pos + 2, first, on_doc);
}

// The same walk over the match heap, which counts from position 1 and so has 2 * pos and 2 * pos +
// 1 beneath pos. The tags give the child numbers, and the docs are read from the slots.
void mark_on_top_match_heap(const vterm_bool *op, uint32_t pos, uint32_t doc, uint32_t first, uint64_t *on_doc)
{
    if (pos > op->heap->nb_elts)
        return;
    const auto i = static_cast<uint32_t>(op->heap->tags[pos]);
    if (op->slots[i].doc != doc)
        return;
    if (i - first < 64)
        *on_doc |= uint64_t{1} << (i - first);
    mark_on_top_match_heap(op, 2 * pos, doc, first, on_doc);
    mark_on_top_match_heap(op, 2 * pos + 1, doc, first, on_doc);
}

// The top's match moved on (its slot was written in place): sunk to its place as the heap's
// own order ranks it, compared without the call through the heap's pointer.
void sift_down_top_match_heap(sheap *heap)
{
    void **pointers = heap->pointers;
    int32_t *tags = heap->tags;
    const uint32_t size = heap->nb_elts;
    void *const moving = pointers[1];
    const int32_t tag = tags[1];
    uint32_t pos = 1;
    for (uint32_t below = 2; below <= size; below = 2 * pos) {
        // Takes the lesser of the two entries below, if there are two. The comparison breaks ties
        // by slot, so two children do not compare equal and the place found is the one the heap's
        // own order gives.
        if (below < size && compare_two_docs_vterm_bool(pointers[below + 1], pointers[below]) < 0)
            below++;
        if (compare_two_docs_vterm_bool(pointers[below], moving) >= 0)
            break;
        pointers[pos] = pointers[below];
        tags[pos] = tags[below];
        pos = below;
    }
    pointers[pos] = moving;
    tags[pos] = tag;
}

// ---------------------------------------------------------------- NOT's scans
// NOT answers vdocs where its children are absent, so a scan drives the children through
// the vdocs where they were present, and children only move one way: asked again from
// inside those vdocs they would no longer show what the scan saw there. The scan's answer
// is therefore kept and given again to every bound it already settled. Callers step past
// an answer (an outer NOT, MIN, AND, the search loops), so NOTs nested to any depth cost
// one scan each.

constexpr match_flags kDocBounds{1, 1, 0, 0, 0};

// The routes are kept apart because they ask the children different questions: an answer settled
// by backward matches is not given to a backward doc step. Forward matches and forward doc steps
// share a route.
enum class not_route : int32_t { forward = 1, backward_match = 2, backward_doc = 3 };

// Packs the route and the constraint flag into one number: forward unconstrained gives 3,
// backward_match constrained gives 4. The smallest key is 2, so the 0 set by a clear belongs to no
// scan.
int32_t not_key(not_route route, int32_t unconstrained)
{
    return static_cast<int32_t>(route) * 2 + (unconstrained != 0 ? 1 : 0);
}

// Whether the last scan settled bound: the same bound, the vdoc it answered, or the edge of
// a vdoc it passed on its way.
bool not_settled(const vterm_bool *op, const Shape &shape, uint32_t bound, int32_t key, bool forward)
{
    // No scan has been kept, or the last one asked another question of the children.
    if (op->not_bound == QV_NONE || op->not_key != key)
        return false;
    if (bound == op->not_bound)
        return true;
    if (forward ? bound < op->not_bound : bound > op->not_bound)
        return false;
    const uint32_t v = shape.vdoc_of(bound);
    // A bound inside the answered vdoc is settled wherever it falls: no child was found from the
    // scan's own entry into that vdoc, so none is found from a doc further along it.
    if (op->not_vdoc != QV_NONE && v == op->not_vdoc)
        return true;
    // Passed vdocs are settled at their edge alone. Say a forward scan from a doc in vdoc 5
    // answered 8: it had entered 6 at its first doc and found a child there. From the middle of 6
    // that child may already lie behind, so such a bound needs a scan of its own.
    const bool edge = forward ? bound == shape.first_doc(v) : bound == shape.last_doc(v);
    const bool passed = op->not_vdoc == QV_NONE || (forward ? v < op->not_vdoc : v > op->not_vdoc);
    return edge && passed;
}

// The first (forward) or last (backward) vdoc from the bound's on in which no child is
// found: hit(i, c, from) asks child i inside vdoc c from doc from (the bound in the bound's
// own vdoc, the vdoc's edge in the others). NONE when every vdoc has a child.
template <class Hit>
uint32_t not_scan(vterm_bool *op, const Shape &shape, uint32_t bound, int32_t key, bool forward, Hit hit)
{
    if (shape.nb_docs == 0 || shape.nb_vdocs == 0 || (forward && bound >= shape.nb_docs))
        return QV_NONE;
    // Done before the kept answer is consulted, so that all bounds past the end of the index count
    // as the same one.
    if (!forward)
        bound = std::min(bound, shape.nb_docs - 1);
    if (not_settled(op, shape, bound, key, forward))
        return op->not_vdoc;
    const uint32_t own = shape.vdoc_of(bound);
    uint32_t c = own;
    bool held = c < shape.nb_vdocs;
    for (uint32_t i = 0; held && i < op->nb_children; i++) {
        const uint32_t from = c == own ? bound : forward ? shape.first_doc(c) : shape.last_doc(c);
        // A vdoc is accepted after every child has missed it in one unbroken round. One hit
        // rejects it and the round starts again in the next vdoc. With no children the bound's own
        // vdoc is accepted at once.
        if (!hit(i, c, from))
            continue;
        // Tested before c moves: past either end of the table the step would leave the valid
        // range, and held then ends the loop without c being read again.
        if (forward ? c + 1 >= shape.nb_vdocs : c == 0)
            held = false;
        c = forward ? c + 1 : c - 1;
        // The loop's increment brings this back to 0, so every child is asked about the new vdoc.
        i = static_cast<uint32_t>(-1);
    }
    // Kept even when nothing was found: a scan that ran off the end has settled the edges of all
    // the vdocs beyond its bound too.
    op->not_bound = bound;
    op->not_key = key;
    op->not_vdoc = held ? c : QV_NONE;
    return op->not_vdoc;
}

uint32_t not_forward(vterm_bool *op, rux *index, const Shape &shape, uint32_t bound, int32_t unconstrained,
                     rux_engine *engine)
{
    return not_scan(op, shape, bound, not_key(not_route::forward, unconstrained), true,
                    [&](uint32_t i, uint32_t c, uint32_t from) {
                        match_pos m{};
                        // A match in a later vdoc means the child is absent from c, so it is not a
                        // hit. The child has moved there all the same, which is why the outcome of
                        // the scan is remembered.
                        return ask_min(&m, child_at(op, i), index, match_pos{c, from, 0, 0, 0}, kDocBounds,
                                       unconstrained, engine) != QV_NONE &&
                               m.vdoc == c;
                    });
}

// ---------------------------------------------------------------- forward matches

uint32_t or_min(match_pos *out, vterm_bool *op, rux *index, const match_pos &start, const match_flags &flags,
                int32_t unconstrained, rux_engine *engine)
{
    if (op->nb_children == 0 || op->slots == nullptr)
        return QV_NONE;
    // NONE means that no heap has been built since the operator was initiated or cleared; 0 means
    // that one was built and has emptied. The first call asks every child once, and later calls
    // ask just those at the top that lag behind the start.
    if (op->heap_size == QV_NONE) {
        clear_sheap(op->heap);
        resize_sheap(op->heap, op->nb_children);
        // A child that has run out says so in its slot: weighing then passes it by.
        for (uint32_t i = 0; i < op->nb_children; i++)
            if (ask_min(&op->slots[i], child_at(op, i), index, start, flags, unconstrained, engine) != QV_NONE)
                push_sheap(op->heap, static_cast<int32_t>(i), &op->slots[i]);
            else
                op->slots[i].doc = QV_NONE;
        op->heap_size = op->heap->nb_elts;
    }
    for (;;) {
        // The top is read in place (least on top, position 1): the answer leaves the heap as
        // it was, so only a child that must move is taken out and put back.
        if (op->heap->nb_elts == 0) {
            op->heap_size = 0;
            return QV_NONE;
        }
        const int32_t tag = op->heap->tags[1];
        const auto i = static_cast<uint32_t>(tag);
        match_pos &m = op->slots[i];
        // Tells whether the top match lies before the bounds now asked. With a doc bound of 20 and
        // children on 12, 15 and 30, the child on 12 is asked again and lands on 25, say, then the
        // one on 15 comes up and is asked; once the top is at 20 or later, the rest need no
        // question.
        const bool before = (flags.vdoc != 0 && m.vdoc < start.vdoc) || (flags.doc != 0 && m.doc < start.doc) ||
                            (m.doc == start.doc && ((flags.pid != 0 && m.pid < start.pid) ||
                                                    (flags.cid != 0 && m.cid < start.cid) ||
                                                    (flags.pos != 0 && m.pos < start.pos)));
        if (before) {
            // Asked again in place: a child that moves on sinks from the top in one walk
            // instead of a pop and a push; only one that has run out leaves.
            if (ask_min(&m, child_at(op, i), index, start, flags, unconstrained, engine) != QV_NONE) {
                sift_down_top_match_heap(op->heap);
            } else {
                // Popped first, then marked. The pop still compares slots, so the NONE is written
                // once this slot is out of the heap.
                pop_sheap(nullptr, nullptr, op->heap);
                m.doc = QV_NONE;
            }
            continue;
        }
        *out = m;
        op->heap_size = op->heap->nb_elts;
        // The slots now say where each child stands, so get_weight_vterm_bool can pass by those on
        // other docs. The answers_forgotten guard in the caller lets this setting survive.
        op->weigh_by = VTERM_BOOL_WEIGH_BY_SLOTS;
        return m.doc;
    }
}

// The order an AND asks its children in: rarest first, so that the rarest list leads and
// the others only jump to its docs instead of stepping it along. Only when every child is a
// word: a word's match holds nothing but its doc and the bounds asked, so which of two equal
// matches is kept, and where each word stands after the walk (its first match from the
// vdoc found), do not depend on the order. Other children, or more than
// VTERM_BOOL_MOST_ORDERED, are asked in their own order. Found when initiating, once the
// words hold their posting counts: the kinds and counts stay until the next initiation.
void order_rarest_first(vterm_bool *op)
{
    op->ask_ordered = 0;
    if (op->nb_children > VTERM_BOOL_MOST_ORDERED)
        return;
    for (uint32_t i = 0; i < op->nb_children; i++)
        if (child_at(op, i)->kind != VTERM_WORD)
            return;
    uint32_t ft[VTERM_BOOL_MOST_ORDERED];
    for (uint32_t i = 0; i < op->nb_children; i++) {   // insertion by ft, ties in child order
        const uint32_t f = child_at(op, i)->word->ft;
        uint32_t j = i;
        // With counts 900, 12 and 300 the order becomes 1, 2, 0. The comparison is strict, so
        // words with equal counts stay in child order.
        for (; j > 0 && ft[j - 1] > f; j--) {
            ft[j] = ft[j - 1];
            op->ask_order[j] = op->ask_order[j - 1];
        }
        ft[j] = f;
        op->ask_order[j] = i;
    }
    op->ask_ordered = 1;
}

// Maps a place in the asking order to a child. The raiser kept by the AND walks is such a place,
// not a child number, so it fits the loop index in both cases.
vterm *asked_child(const vterm_bool *op, uint32_t i)
{
    return child_at(op, op->ask_ordered != 0 ? op->ask_order[i] : i);
}

// The first vdoc at or after the start in which every child matches; the earliest child
// match there.
uint32_t and_plain_min(match_pos *out, vterm_bool *op, rux *index, const match_pos &start, const match_flags &flags,
                       int32_t unconstrained, rux_engine *engine)
{
    *out = start;
    // With doc at NONE the first match found counts as earlier than this placeholder, so no
    // separate flag is needed. An AND without children leaves it in place and answers NONE.
    out->doc = out->pid = out->cid = out->pos = QV_NONE;
    match_pos candidate = start;
    match_flags f = flags;
    uint32_t raiser = QV_NONE;
    for (uint32_t i = 0; i < op->nb_children; i++) {
        if (i == raiser)
            continue;
        match_pos m{};
        if (ask_min(&m, asked_child(op, i), index, candidate, f, unconstrained, engine) == QV_NONE) {
            // One child has nothing left, so no further vdoc can hold them all. The remembered
            // vdoc goes too, or and_min could try to list occurrences in it.
            op->last_vdoc = QV_NONE;
            return QV_NONE;
        }
        // No vdoc before this match can hold every child, so it becomes the candidate and the
        // others are asked again. Starting at vdoc 3 with A on 3 and B on 7, the candidate becomes
        // 7; if A then answers 9 it becomes 9, and B is asked again. The vdoc rises each time, so
        // the walk ends.
        if (m.vdoc > candidate.vdoc) {
            candidate = match_pos{m.vdoc, 0, 0, 0, 0};
            f.vdoc = 1;   // the children must follow the raise even when the caller gave no vdoc bound
            *out = m;
            // This child already stands on the candidate vdoc and its match is in out; the next
            // round skips it.
            raiser = i;
            i = static_cast<uint32_t>(-1);
            continue;
        }
        if (earlier(m, *out, f))
            *out = m;
    }
    op->last_vdoc = out->doc == QV_NONE ? QV_NONE : out->vdoc;
    return out->doc;
}

uint32_t and_min(match_pos *out, vterm_bool *op, rux *index, const match_pos &start, const match_flags &flags,
                 int32_t unconstrained, rux_engine *engine)
{
    // The plain search runs when no vdoc is held or the start lies outside the held one. Otherwise
    // the condition of the AND is already met here, and what remains is to list the children's
    // matches one after another.
    if (!positional(flags) || op->last_vdoc == QV_NONE || start.vdoc != op->last_vdoc)
        return and_plain_min(out, op, index, start, flags, unconstrained, engine);
    bool found = false;
    match_pos best{};
    for (uint32_t i = 0; i < op->nb_children; i++) {
        match_pos m{};
        // A child with nothing left in this vdoc is passed over and does not end the walk, since
        // the AND was established when the vdoc was found. If A is on doc 30 and B on 31, then
        // after 30 a start at 31 still yields B.
        if (ask_min(&m, child_at(op, i), index, start, flags, unconstrained, engine) == QV_NONE ||
            m.vdoc != start.vdoc)
            continue;
        if (!found || earlier(m, best, flags))
            best = m;
        found = true;
    }
    if (found) {
        *out = best;
        return best.doc;
    }
    // The held vdoc is used up, so the search goes on in the next one from its beginning. The vdoc
    // bound is set because the caller may have given just a doc bound, which the zeros in the new
    // start would undo.
    match_flags f = flags;
    f.vdoc = 1;
    return and_plain_min(out, op, index, match_pos{start.vdoc + 1, 0, 0, 0, 0}, f, unconstrained, engine);
}

uint32_t not_min(match_pos *out, vterm_bool *op, rux *index, const match_pos &start, const match_flags &flags,
                 int32_t unconstrained, rux_engine *engine)
{
    if (flags.pid != 0 || flags.cid != 0 || flags.pos != 0) {
        qv_diag_text(QV_DIAG_PROGRESS, kNotPositional);
        return QV_NONE;
    }
    const Shape shape(index);
    const uint32_t bound = min_doc_bound_vterm(index, &start, &flags);
    // NONE is tested here first so that a start without a usable bound does not set off a scan.
    const uint32_t v = bound == QV_NONE ? QV_NONE : not_forward(op, index, shape, bound, unconstrained, engine);
    if (v == QV_NONE)
        return QV_NONE;
    *out = start;
    out->vdoc = v;
    // A NOT has no occurrence of its own to show, so it answers with the last doc of the vdoc, and
    // a caller stepping to the next doc leaves the vdoc. For a vdoc of docs 10 to 14 the answer is
    // 14; not_max gives 10 for the same reason.
    out->doc = shape.last_doc(v);
    out->pos = QV_NONE;
    return out->doc;
}

// MIN counts children with a match in the smallest vdoc b; MINOC counts (child, doc) pairs.
uint32_t min_min(match_pos *out, vterm_bool *op, rux *index, const match_pos &start, const match_flags &flags,
                 int32_t unconstrained, rux_engine *engine, bool occurrences)
{
    const Shape shape(index);
    match_pos candidate = start;
    match_flags f = flags;
    if (occurrences) {
        // The pair count steps from doc to doc by resetting the position, so a position bound has
        // to be present in every question.
        if (f.pos == 0)
            candidate.pos = 0;
        f.pos = 1;
        // Counting walked the children through the vdoc of the last answer: move past it.
        const uint32_t v = f.vdoc != 0 ? candidate.vdoc
                           : f.doc != 0 && candidate.doc < shape.nb_docs ? shape.vdoc_of(candidate.doc)
                                                                         : QV_NONE;
        if (op->last_vdoc != QV_NONE && v == op->last_vdoc) {
            if (v + 1 >= shape.nb_vdocs)
                return QV_NONE;
            candidate = match_pos{v + 1, 0, 0, 0, 0};
            f.vdoc = 1;
        }
    }
    for (;;) {
        uint32_t b = QV_NONE, marked = 0;
        match_pos best{};
        for (uint32_t i = 0; i < op->nb_children; i++) {
            match_pos &m = op->slots[i];
            if (ask_min(&m, child_at(op, i), index, candidate, f, unconstrained, engine) == QV_NONE) {
                // Marks the child as out for this round: b is a real vdoc, so the counting pass
                // below does not take this slot for a match.
                m.vdoc = QV_NONE;
                continue;
            }
            // A smaller vdoc restarts the count, and the test below then counts this same child as
            // its first. For n of 2 with children on vdocs 5, 7 and 7, b is 5 with one mark, which
            // is too few; from vdoc 6 on the round finds two on 7 and answers there.
            if (m.vdoc < b) {
                b = m.vdoc;
                marked = 0;
                best = m;
            }
            if (m.vdoc == b) {
                marked++;
                if (m.doc < best.doc || (m.doc == best.doc && m.pos < best.pos))
                    best = m;
            }
        }
        if (b == QV_NONE)
            return QV_NONE;
        // Sufficient for MINOC as well: each marked child has at least one doc in b, so the pairs
        // cannot be fewer than the children.
        if (static_cast<int64_t>(marked) >= op->n) {
            *out = best;
            op->last_vdoc = b;
            return best.doc;
        }
        if (occurrences) {
            int64_t total = 0;
            for (uint32_t i = 0; i < op->nb_children; i++) {
                if (op->slots[i].vdoc != b)
                    continue;
                match_pos q = candidate;
                match_flags qf = f;
                match_pos m{};
                // Counts a child's docs in b by asking again from the doc after each match; the
                // total runs on across children. For n of 3, a child on docs 10 and 11 and another
                // on 11 make three pairs, and counting stops at the third.
                while (ask_min(&m, child_at(op, i), index, q, qf, unconstrained, engine) != QV_NONE) {
                    if (m.vdoc < b) {
                        qv_fatal_unless_trapped("bug found\n");
                        return QV_NONE;
                    }
                    if (m.vdoc > b)
                        break;
                    if (++total >= op->n) {
                        *out = best;
                        op->last_vdoc = b;
                        return best.doc;
                    }
                    q = m;
                    q.doc = m.doc + 1;
                    q.pos = 0;
                    qf.doc = 1;
                }
            }
        }
        // Past b, and past the candidate too: a first-doc column that falls back could lead a
        // child back before it, and the walk must still end.
        const uint32_t next = (f.vdoc != 0 ? std::max(b, candidate.vdoc) : b) + 1;
        // Beyond the last vdoc there is nothing left to count.
        if (next >= shape.nb_vdocs)
            return QV_NONE;
        candidate = match_pos{next, 0, 0, 0, 0};
        f.vdoc = 1;
    }
}

// Positional operators work inside one doc: their candidate always names it.
void pin_doc_min(match_pos *candidate, match_flags *f, const Shape &shape)
{
    if (f->doc == 0) {
        candidate->doc = f->vdoc != 0 && candidate->vdoc < shape.nb_vdocs ? shape.first_doc(candidate->vdoc) : 0;
        f->doc = 1;
    }
    if (f->pos == 0) {
        candidate->pos = 0;
        f->pos = 1;
    }
}

uint32_t dist_min(match_pos *out, vterm_bool *op, rux *index, const match_pos &start, const match_flags &flags,
                  int32_t unconstrained, rux_engine *engine)
{
    if (op->nb_children == 0)
        return QV_NONE;
    const Shape shape(index);
    match_pos candidate = start;
    match_flags f = flags;
    pin_doc_min(&candidate, &f, shape);
    uint32_t raiser = QV_NONE;
    for (;;) {
        uint32_t lo = QV_NONE, hi = 0;
        // The child that moved the candidate is not asked again in this round, so its position,
        // kept in out, seeds the window. Left out, the span would be measured without that child.
        if (raiser != QV_NONE)
            lo = hi = out->pos;
        match_pos m{};
        bool raised = false;
        for (uint32_t i = 0; i < op->nb_children; i++) {
            if (i == raiser)
                continue;
            if (ask_min(&m, child_at(op, i), index, candidate, f, unconstrained, engine) == QV_NONE)
                return QV_NONE;
            // This child has nothing more in the candidate doc, so no window can form before the
            // doc it reached. That doc becomes the candidate with the positions open again, and
            // every other child is asked there.
            if (m.doc > candidate.doc) {
                candidate = match_pos{m.vdoc, m.doc, 0, 0, 0};
                *out = m;
                lo = hi = m.pos;
                raiser = i;
                raised = true;
                break;
            }
            lo = std::min(lo, m.pos);
            hi = std::max(hi, m.pos);
        }
        if (raised)
            continue;
        // The span runs from the lowest to the highest position, compared in 64 bits so that a
        // signed n and unsigned positions do not mix. For n of 3, A on 5 and 20 and B on 22, the
        // first span is 17. From position 6, A gives 20 and B 22, a span of 2, and the answer's
        // position is 20.
        if (static_cast<int64_t>(hi) - lo <= op->n) {
            *out = start;
            out->vdoc = shape.vdoc_of(candidate.doc);
            out->doc = candidate.doc;
            out->pos = lo;
            return out->doc;
        }
        // Every window that begins at lo is too wide, as the other children already gave their
        // first positions. All of them are asked again past lo, the last raiser included.
        candidate.pos = lo + 1;
        raiser = QV_NONE;
    }
}

uint32_t ord_min(match_pos *out, vterm_bool *op, rux *index, const match_pos &start, const match_flags &flags,
                 int32_t unconstrained, rux_engine *engine, bool bounded)
{
    if (op->nb_children == 0)
        return QV_NONE;
    const Shape shape(index);
    match_pos candidate = start;
    match_flags f = flags;
    pin_doc_min(&candidate, &f, shape);
    for (;;) {
        match_pos q = candidate, m{};
        uint32_t p0 = 0;
        bool restart = false;
        for (uint32_t i = 0; i < op->nb_children && !restart; i++) {
            // Each child is asked from just behind the previous one's match, which is what makes
            // the order strict. The whole chain starts over at child 0 whenever the doc changes or
            // the distance is exceeded.
            if (ask_min(&m, child_at(op, i), index, q, f, unconstrained, engine) == QV_NONE)
                return QV_NONE;
            if (m.doc > candidate.doc) {
                candidate = match_pos{m.vdoc, m.doc, 0, 0, 0};
                restart = true;
            } else {
                if (i == 0)
                    p0 = m.pos;
                // The distance is measured from the first child, not from the neighbour. For n of
                // 4 with A on 3 and 10 and B on 12, the first try gives 9 and moves the start to
                // 4; then A gives 10 and B 12, a distance of 2, which holds.
                if (bounded && static_cast<int64_t>(m.pos) - p0 > op->n) {
                    candidate.pos = p0 + 1;
                    restart = true;
                }
                q = candidate;
                q.pos = m.pos + 1;
            }
        }
        if (restart)
            continue;
        *out = m;
        // m is the last child's match; the answer is placed where the chain begins, so a caller
        // can step on from there. ord_max ends at child 0 and needs no such correction.
        out->pos = p0;
        return out->doc;
    }
}

uint32_t sent_min(match_pos *out, vterm_bool *op, rux *index, const match_pos &start, const match_flags &flags,
                  int32_t unconstrained, rux_engine *engine)
{
    if (op->nb_children == 0)
        return QV_NONE;
    // A phrase would end the process on a sentence question here: refuse this request only.
    if (context_level(index) < 1 && holds_phrase(op)) {
        QV_RAISE(QV_ERR_ERROR, kNoContexts);
        return QV_NONE;
    }
    match_pos candidate = start;
    match_flags f = flags;
    if (f.vdoc == 0)
        candidate.vdoc = 0;
    if (f.doc == 0)
        candidate.doc = 0;
    if (f.cid == 0)
        candidate.cid = 0;
    // All three bounds are set on every question, so a child cannot answer from before the shared
    // candidate. The fields the caller left open were set to zero above.
    f.vdoc = f.doc = f.cid = 1;
    *out = start;
    uint32_t raiser = QV_NONE;
    for (uint32_t i = 0; i < op->nb_children; i++) {
        if (i == raiser)
            continue;
        match_pos m{};
        if (ask_min(&m, child_at(op, i), index, candidate, f, unconstrained, engine) == QV_NONE)
            return QV_NONE;
        // A match past the meeting point becomes the new one, and the other children are asked
        // again from it. The walk ends when a full round moves nothing, or when a child runs out.
        if (m.vdoc > candidate.vdoc || m.doc > candidate.doc || m.cid > out->cid) {
            candidate = *out = m;
            raiser = i;
            i = static_cast<uint32_t>(-1);
        }
    }
    return out->doc;
}

// ---------------------------------------------------------------- backward matches
// Mirrors of the above. Positions and contexts given as NONE mean no upper limit.

uint32_t or_max(match_pos *out, vterm_bool *op, rux *index, const match_pos &start, const match_flags &flags,
                int32_t unconstrained, rux_engine *engine)
{
    // Asks every child on every call and uses neither the heap nor the slots. Nothing is therefore
    // known of where the children stand, and a weight asked after it is taken from all of them.
    bool found = false;
    for (uint32_t i = 0; i < op->nb_children; i++) {
        match_pos m{};
        if (ask_max(&m, child_at(op, i), index, start, flags, unconstrained, engine) == QV_NONE)
            continue;
        if (!found || m.doc > out->doc || (m.doc == out->doc && m.pos < out->pos))
            *out = m;
        found = true;
    }
    return found ? out->doc : QV_NONE;
}

uint32_t and_plain_max(match_pos *out, vterm_bool *op, rux *index, const match_pos &start, const match_flags &flags,
                       int32_t unconstrained, rux_engine *engine)
{
    const Shape shape(index);
    match_pos candidate = start;
    match_flags f = flags;
    uint32_t raiser = QV_NONE;
    // Walking back there is no placeholder that every match would beat, as NONE is in
    // and_plain_min, so a flag records whether out holds a match yet.
    bool found = false;
    for (uint32_t i = 0; i < op->nb_children; i++) {
        if (i == raiser)
            continue;
        match_pos m{};
        if (ask_max(&m, asked_child(op, i), index, candidate, f, unconstrained, engine) == QV_NONE) {
            op->last_vdoc = QV_NONE;
            return QV_NONE;
        }
        // Lowers the candidate to the vdoc this child reached and starts at its last doc with the
        // inner limits open. From vdoc 9 with A on 9 and B on 6, the candidate becomes 6 and A is
        // asked again; if it answers 4, B follows to 4.
        if (m.vdoc < candidate.vdoc) {
            candidate = match_pos{m.vdoc, shape.last_doc(m.vdoc), QV_NONE, QV_NONE, QV_NONE};
            f.vdoc = 1;
            *out = m;
            found = true;
            raiser = i;
            i = static_cast<uint32_t>(-1);
            continue;
        }
        if (!found || later(m, *out, f))
            *out = m;
        found = true;
    }
    if (!found) {
        op->last_vdoc = QV_NONE;
        return QV_NONE;
    }
    op->last_vdoc = out->vdoc;
    return out->doc;
}

uint32_t and_max(match_pos *out, vterm_bool *op, rux *index, const match_pos &start, const match_flags &flags,
                 int32_t unconstrained, rux_engine *engine)
{
    if (!positional(flags) || op->last_vdoc == QV_NONE || start.vdoc != op->last_vdoc)
        return and_plain_max(out, op, index, start, flags, unconstrained, engine);
    bool found = false;
    match_pos best{};
    for (uint32_t i = 0; i < op->nb_children; i++) {
        match_pos m{};
        // As in and_min, a child that has left the held vdoc is skipped and does not fail the AND.
        if (ask_max(&m, child_at(op, i), index, start, flags, unconstrained, engine) == QV_NONE ||
            m.vdoc != start.vdoc)
            continue;
        if (!found || later(m, best, flags))
            best = m;
        found = true;
    }
    if (found) {
        *out = best;
        return best.doc;
    }
    // Nothing comes before vdoc 0, and the subtraction below would wrap.
    if (start.vdoc == 0) {
        op->last_vdoc = QV_NONE;
        return QV_NONE;
    }
    const Shape shape(index);
    match_flags f = flags;
    f.vdoc = 1;
    const uint32_t v = start.vdoc - 1;
    return and_plain_max(out, op, index, match_pos{v, shape.last_doc(v), QV_NONE, QV_NONE, QV_NONE}, f,
                         unconstrained, engine);
}

// The start clamped into the index: backward walks may begin past its end.
bool clamp_max(match_pos *candidate, match_flags *f, const Shape &shape)
{
    if (shape.nb_docs == 0 || shape.nb_vdocs == 0)
        return false;
    if (f->vdoc != 0 && candidate->vdoc >= shape.nb_vdocs) {
        candidate->vdoc = shape.nb_vdocs - 1;
        candidate->doc = shape.nb_docs - 1;
        candidate->pid = candidate->cid = candidate->pos = QV_NONE;
    }
    // In an index of 100 docs a bound of 250 becomes doc 99. The inner limits belonged to the doc
    // that was asked for, so they are opened rather than applied to another one.
    if (f->doc != 0 && candidate->doc >= shape.nb_docs) {
        candidate->doc = shape.nb_docs - 1;
        candidate->pid = candidate->cid = candidate->pos = QV_NONE;
    }
    // The doc is settled before the vdoc: it may be derived from a vdoc bound, and the vdoc in the
    // next step is looked up from the doc. With neither given, the walk starts at the end of the
    // index.
    if (f->doc == 0) {
        candidate->doc = f->vdoc != 0 ? shape.last_doc(candidate->vdoc) : shape.nb_docs - 1;
        f->doc = 1;
    }
    if (f->vdoc == 0) {
        candidate->vdoc = shape.vdoc_of(candidate->doc);
        f->vdoc = 1;
    }
    return true;
}

uint32_t not_max(match_pos *out, vterm_bool *op, rux *index, const match_pos &start, const match_flags &flags,
                 int32_t unconstrained, rux_engine *engine)
{
    if (flags.pid != 0 || flags.cid != 0 || flags.pos != 0) {
        qv_diag_text(QV_DIAG_PROGRESS, kNotPositional);
        return QV_NONE;
    }
    const Shape shape(index);
    const uint32_t v = not_scan(op, shape, max_doc_bound_vterm(index, &start, &flags),
                                not_key(not_route::backward_match, unconstrained), false,
                                [&](uint32_t i, uint32_t c, uint32_t to) {
                                    match_pos m{};
                                    return ask_max(&m, child_at(op, i), index,
                                                   match_pos{c, to, QV_NONE, QV_NONE, QV_NONE}, kDocBounds,
                                                   unconstrained, engine) != QV_NONE &&
                                           m.vdoc == c;
                                });
    if (v == QV_NONE)
        return QV_NONE;
    *out = start;
    out->vdoc = v;
    out->doc = shape.first_doc(v);
    out->pos = QV_NONE;
    return out->doc;
}

uint32_t min_max(match_pos *out, vterm_bool *op, rux *index, const match_pos &start, const match_flags &flags,
                 int32_t unconstrained, rux_engine *engine, bool occurrences)
{
    const Shape shape(index);
    match_pos candidate = start;
    match_flags f = flags;
    if (!clamp_max(&candidate, &f, shape))
        return QV_NONE;
    if (occurrences && f.pos == 0) {
        candidate.pos = QV_NONE;
        f.pos = 1;
    }
    // Counting pairs has walked the children back through this vdoc, so they can no longer show
    // their matches there. The walk resumes at the end of the vdoc before it, and vdoc 0 has none.
    if (occurrences && op->last_vdoc != QV_NONE && candidate.vdoc == op->last_vdoc) {
        if (candidate.vdoc == 0)
            return QV_NONE;
        const uint32_t v = candidate.vdoc - 1;
        candidate = match_pos{v, shape.last_doc(v), QV_NONE, QV_NONE, QV_NONE};
    }
    for (;;) {
        uint32_t b = 0, marked = 0;
        // Vdoc 0 is a valid answer, so b alone cannot tell whether a child was found; any does.
        bool any = false;
        match_pos best{};
        for (uint32_t i = 0; i < op->nb_children; i++) {
            match_pos &m = op->slots[i];
            if (ask_max(&m, child_at(op, i), index, candidate, f, unconstrained, engine) == QV_NONE) {
                m.vdoc = QV_NONE;
                continue;
            }
            if (!any || m.vdoc > b) {
                b = m.vdoc;
                marked = 0;
                best = m;
                any = true;
            }
            if (m.vdoc == b) {
                marked++;
                if (m.doc > best.doc || (m.doc == best.doc && m.pos > best.pos))
                    best = m;
            }
        }
        if (!any)
            return QV_NONE;
        if (static_cast<int64_t>(marked) >= op->n) {
            *out = best;
            op->last_vdoc = b;
            return best.doc;
        }
        if (occurrences) {
            int64_t total = 0;
            for (uint32_t i = 0; i < op->nb_children; i++) {
                if (op->slots[i].vdoc != b)
                    continue;
                match_pos q = candidate;
                match_pos m{};
                while (ask_max(&m, child_at(op, i), index, q, f, unconstrained, engine) != QV_NONE) {
                    if (m.vdoc > b) {
                        qv_fatal_unless_trapped("bug found\n");
                        return QV_NONE;
                    }
                    if (m.vdoc < b)
                        break;
                    if (++total >= op->n) {
                        *out = best;
                        op->last_vdoc = b;
                        return best.doc;
                    }
                    // Doc 0 was the last possible pair for this child; going one lower would wrap
                    // to the largest doc.
                    if (m.doc == 0)
                        break;
                    q = m;
                    q.doc = m.doc - 1;
                    // Both bounds are set in backward walks, so the vdoc has to follow when a step
                    // back crosses into an earlier one.
                    q.vdoc = shape.vdoc_of(q.doc);
                    q.cid = q.pos = QV_NONE;
                }
            }
        }
        const uint32_t below = std::min(b, candidate.vdoc);   // clamp_max set the vdoc bound
        // Vdoc 0 has been examined, so there is nothing further back.
        if (below == 0)
            return QV_NONE;
        candidate = match_pos{below - 1, shape.last_doc(below - 1), QV_NONE, QV_NONE, QV_NONE};
    }
}

// Moves a backward candidate to the end of the doc before it; false at doc 0.
bool step_back_doc(match_pos *candidate, const Shape &shape)
{
    if (candidate->doc == 0)
        return false;
    candidate->doc--;
    candidate->vdoc = shape.vdoc_of(candidate->doc);
    candidate->pid = candidate->cid = candidate->pos = QV_NONE;
    return true;
}

uint32_t dist_max(match_pos *out, vterm_bool *op, rux *index, const match_pos &start, const match_flags &flags,
                  int32_t unconstrained, rux_engine *engine)
{
    const Shape shape(index);
    match_pos candidate = start;
    match_flags f = flags;
    if (op->nb_children == 0 || !clamp_max(&candidate, &f, shape))
        return QV_NONE;
    if (f.pos == 0) {
        candidate.pos = QV_NONE;
        f.pos = 1;
    }
    uint32_t raiser = QV_NONE;
    // The counterpart of out->pos in dist_min: the position of the child that moved the candidate,
    // which stands in for it in the next round's window.
    uint32_t raised_pos = 0;
    for (;;) {
        uint32_t lo = QV_NONE, hi = 0;
        if (raiser != QV_NONE)
            lo = hi = raised_pos;
        bool raised = false;
        for (uint32_t i = 0; i < op->nb_children; i++) {
            if (i == raiser)
                continue;
            match_pos m{};
            if (ask_max(&m, child_at(op, i), index, candidate, f, unconstrained, engine) == QV_NONE)
                return QV_NONE;
            // The child has nothing left in the candidate doc at or below the position asked, so
            // no later doc can hold a window. The walk moves to the doc it fell back to.
            if (m.doc < candidate.doc) {
                candidate = match_pos{m.vdoc, m.doc, QV_NONE, QV_NONE, QV_NONE};
                raised_pos = m.pos;
                raiser = i;
                raised = true;
                break;
            }
            lo = std::min(lo, m.pos);
            hi = std::max(hi, m.pos);
        }
        if (raised)
            continue;
        // Children give their last positions up to the limit. For n of 3 with A on 5 and B on 7
        // and 22, the first span is 17; below 22, B gives 7 and the span is 2. The answer stands
        // at the lower end, 5, as it does going forward.
        if (static_cast<int64_t>(hi) - lo <= op->n) {
            *out = start;
            out->vdoc = shape.vdoc_of(candidate.doc);
            out->doc = candidate.doc;
            out->pos = lo;
            return out->doc;
        }
        // No window ends at hi: look below it.
        candidate.pos = hi - 1;
        raiser = QV_NONE;
    }
}

uint32_t ord_max(match_pos *out, vterm_bool *op, rux *index, const match_pos &start, const match_flags &flags,
                 int32_t unconstrained, rux_engine *engine, bool bounded)
{
    const Shape shape(index);
    match_pos candidate = start;
    match_flags f = flags;
    if (op->nb_children == 0 || !clamp_max(&candidate, &f, shape))
        return QV_NONE;
    if (f.pos == 0) {
        candidate.pos = QV_NONE;
        f.pos = 1;
    }
    for (;;) {
        match_pos q = candidate, m{};
        uint32_t last = 0;
        bool restart = false;
        // The chain is built from its end: the last child gives the latest position and each child
        // before it must lie strictly lower.
        for (uint32_t i = op->nb_children; i-- > 0 && !restart;) {
            if (ask_max(&m, child_at(op, i), index, q, f, unconstrained, engine) == QV_NONE)
                return QV_NONE;
            if (m.doc < candidate.doc) {
                candidate = match_pos{m.vdoc, m.doc, QV_NONE, QV_NONE, QV_NONE};
                restart = true;
            } else {
                if (i + 1 == op->nb_children)
                    last = m.pos;
                // The first round cannot fail here for an n of 0 or more, as last is then m.pos
                // itself. For n of 4 with A on 10 and B on 12 and 30, the distance 20 lowers the
                // limit to 29; B then gives 12, A gives 10, and the chain holds.
                if (bounded && static_cast<int64_t>(last) - m.pos > op->n) {
                    candidate.pos = last - 1;
                    restart = true;
                } else if (i > 0 && m.pos == 0) {
                    // Nothing can stand before position 0: no chain in this doc.
                    if (!step_back_doc(&candidate, shape))
                        return QV_NONE;
                    restart = true;
                } else {
                    // Child 0 has nobody before it, so its position is not lowered; at position 0
                    // the subtraction would wrap.
                    q = candidate;
                    q.pos = m.pos - (i > 0 ? 1 : 0);
                }
            }
        }
        if (restart)
            continue;
        *out = m;
        return out->doc;
    }
}

uint32_t sent_max(match_pos *out, vterm_bool *op, rux *index, const match_pos &start, const match_flags &flags,
                  int32_t unconstrained, rux_engine *engine)
{
    if (op->nb_children == 0)
        return QV_NONE;
    if (context_level(index) < 1 && holds_phrase(op)) {
        QV_RAISE(QV_ERR_ERROR, kNoContexts);
        return QV_NONE;
    }
    const Shape shape(index);
    match_pos candidate = start;
    match_flags f = flags;
    if (!clamp_max(&candidate, &f, shape))
        return QV_NONE;
    // An open cid means no upper limit. The first match that carries a smaller one lowers it, and
    // the other children are then held to that context.
    if (f.cid == 0) {
        candidate.cid = QV_NONE;
        f.cid = 1;
    }
    *out = candidate;
    uint32_t raiser = QV_NONE;
    for (uint32_t i = 0; i < op->nb_children; i++) {
        if (i == raiser)
            continue;
        match_pos m{};
        if (ask_max(&m, child_at(op, i), index, candidate, f, unconstrained, engine) == QV_NONE)
            return QV_NONE;
        // The mirror of the rule in sent_min: a match further back becomes the meeting point, and
        // all but the child that gave it are asked again.
        if (m.vdoc < candidate.vdoc || m.doc < candidate.doc || m.cid < out->cid) {
            candidate = *out = m;
            raiser = i;
            i = static_cast<uint32_t>(-1);
        }
    }
    return out->doc;
}

// ---------------------------------------------------------------- document level

uint32_t doc_min_from(uint32_t *vdoc, vterm_bool *op, rux *index, uint32_t d, int32_t unconstrained,
                      rux_engine *engine)
{
    const Shape shape(index);
    if (d >= shape.nb_docs)
        return QV_NONE;
    switch (op->op) {
    case VTERM_BOOL_OPERATOR_OR: {
        uint32_t best = QV_NONE, best_vdoc = QV_NONE;
        for (uint32_t i = 0; i < op->nb_children; i++) {
            uint32_t v = QV_NONE;
            uint32_t r;
            if (const vterm_bool_answer *known = known_answer(op, i, d, unconstrained, 0)) {
                r = known->doc;
                v = known->vdoc;
            } else {
                // Past the first child the unconstrained answer, cheaper, says whether the
                // constrained one can come first at all.
                vterm *c = child_at(op, i);
                const int32_t first_flag = i == 0 ? unconstrained : 1;
                // An earlier step may have kept just the loose answer for this child, which the
                // lookup with the caller's flag does not accept. It is tried here before the child
                // is asked.
                const vterm_bool_answer *loose = known_answer(op, i, d, first_flag, 0);
                r = loose != nullptr ? loose->doc : next_doc_min_vterm(&v, c, index, d, first_flag, engine);
                if (loose != nullptr)
                    v = loose->vdoc;
                else
                    keep_answer(op, i, d, r, v, first_flag, 0);
                // The constrained question is put only when the loose answer beats the best so
                // far. With best at 20 and a loose answer of 35, the constrained doc cannot be the
                // first one, so the loose answer is left standing; it also shows weighing that the
                // child is not on 20.
                if (i > 0 && unconstrained == 0 && r < best) {
                    r = next_doc_min_vterm(&v, c, index, d, 0, engine);
                    keep_answer(op, i, d, r, v, 0, 0);
                }
            }
            if (r < best) {
                best = r;
                best_vdoc = v;
            }
        }
        if (vdoc != nullptr)
            *vdoc = best_vdoc;
        op->weigh_by = VTERM_BOOL_WEIGH_BY_ANSWERS;
        return best;
    }
    case VTERM_BOOL_OPERATOR_AND: {
        if (op->nb_children == 0)
            return QV_NONE;
        uint32_t candidate = shape.vdoc_of(d), target = d;
        for (uint32_t i = 0; i < op->nb_children; i++) {
            uint32_t v = QV_NONE;
            if (next_doc_min_vterm(&v, child_at(op, i), index, target, unconstrained, engine) == QV_NONE)
                return QV_NONE;
            // The candidate vdoc rises to the child's and all children are asked again from its
            // first doc. If d is 12 in a vdoc of docs 10 to 14 and every child has a doc there
            // from 12 on, nothing rises and the answer is 12, even if the children stand on 13 and
            // 14.
            if (v > candidate) {
                candidate = v;
                target = shape.first_doc(v);
                i = static_cast<uint32_t>(-1);
            }
        }
        if (vdoc != nullptr)
            *vdoc = candidate;
        return target;
    }
    case VTERM_BOOL_OPERATOR_NOT: {
        // A child's doc answer is its match answer from the same doc: one scan serves both.
        const uint32_t v = not_forward(op, index, shape, d, unconstrained, engine);
        if (v == QV_NONE)
            return QV_NONE;
        if (vdoc != nullptr)
            *vdoc = v;
        return v == shape.vdoc_of(d) ? d : shape.first_doc(v);
    }
    // The operators that count or compare positions have no answer at this level; they are walked
    // by matches.
    default:
        return QV_NONE;
    }
}

uint32_t doc_max_from(uint32_t *vdoc, vterm_bool *op, rux *index, uint32_t d, int32_t unconstrained,
                      rux_engine *engine)
{
    const Shape shape(index);
    // NONE has to be refused before the clamp below, which would turn it into the last doc and
    // start the walk over from the end.
    if (shape.nb_docs == 0 || d == QV_NONE)
        return QV_NONE;
    d = std::min(d, shape.nb_docs - 1);
    switch (op->op) {
    case VTERM_BOOL_OPERATOR_OR: {
        op->weigh_by = VTERM_BOOL_WEIGH_BY_ANSWERS;
        if (doc_heap_serves(op, d, unconstrained)) {
            // Only the children whose answer lies after d must move; they are at the top.
            for (uint32_t doc = top_doc_heap(nullptr, op); doc != QV_NONE && doc > d; doc = top_doc_heap(nullptr, op)) {
                const uint32_t i = op->doc_heap[0].child;
                uint32_t v = QV_NONE;
                const uint32_t r = next_doc_max_vterm(&v, child_at(op, i), index, d, unconstrained, engine);
                keep_answer(op, i, d, r, v, unconstrained, 1);
                settle_top_doc_heap(op);
            }
            // Lowered with each step: the children asked just now answered from d, so the heap no
            // longer speaks for targets between d and the old one.
            op->doc_heap_target = d;
            return top_doc_heap(vdoc, op);
        }
        uint32_t best = QV_NONE, best_vdoc = QV_NONE;
        for (uint32_t i = 0; i < op->nb_children; i++) {
            uint32_t v = QV_NONE;
            uint32_t r;
            if (const vterm_bool_answer *known = known_answer(op, i, d, unconstrained, 1)) {
                r = known->doc;
                v = known->vdoc;
            } else {
                r = next_doc_max_vterm(&v, child_at(op, i), index, d, unconstrained, engine);
                keep_answer(op, i, d, r, v, unconstrained, 1);
            }
            if (r != QV_NONE && (best == QV_NONE || r > best)) {
                best = r;
                best_vdoc = v;
            }
        }
        if (vdoc != nullptr)
            *vdoc = best_vdoc;
        // This round has left each child that has room in the table with an answer, so the next
        // step back can start from the heap and ask fewer children.
        build_doc_heap(op, d, unconstrained);
        return best;
    }
    case VTERM_BOOL_OPERATOR_AND: {
        if (op->nb_children == 0)
            return QV_NONE;
        uint32_t candidate = shape.vdoc_of(d), target = d;
        for (uint32_t i = 0; i < op->nb_children; i++) {
            uint32_t v = QV_NONE;
            if (next_doc_max_vterm(&v, child_at(op, i), index, target, unconstrained, engine) == QV_NONE)
                return QV_NONE;
            // The mirror of the forward walk: the candidate falls to this child's vdoc and the
            // target to its last doc, and the round starts again at child 0.
            if (v < candidate) {
                candidate = v;
                target = shape.last_doc(v);
                i = static_cast<uint32_t>(-1);
            }
        }
        if (vdoc != nullptr)
            *vdoc = candidate;
        return target;
    }
    case VTERM_BOOL_OPERATOR_NOT: {
        // Unlike the forward case this scan has its own route key, since it asks the children for
        // docs while not_max asks them for matches.
        const uint32_t v = not_scan(op, shape, d, not_key(not_route::backward_doc, unconstrained), false,
                                    [&](uint32_t i, uint32_t c, uint32_t to) {
                                        uint32_t found = QV_NONE;
                                        return next_doc_max_vterm(&found, child_at(op, i), index, to, unconstrained,
                                                                  engine) != QV_NONE &&
                                               found == c;
                                    });
        if (v == QV_NONE)
            return QV_NONE;
        if (vdoc != nullptr)
            *vdoc = v;
        return v == shape.vdoc_of(d) ? d : shape.last_doc(v);
    }
    default:
        return QV_NONE;
    }
}

// ---------------------------------------------------------------- the slot row

int init_slot(vterm *v)
{
    v->op = init_vterm_bool();
    return v->op != nullptr;
}

void rm_slot(vterm *v, int32_t owner)
{
    rm_vterm_bool(v->op, owner);
    // Cleared so that the vterm does not go on pointing at the freed operator.
    v->op = nullptr;
}

// "|a ^b c^ &d e&|": the first mark names the operator, the closing mark is dropped and the
// inside is split into sub-terms; each parses into a new iterator of the query's pool. A
// sub-term that does not parse is left out and fails the whole.
int parse_slot(vterm *v, const char *text, rux_search_query *query, rux_router *router, rux_engine *engine)
{
    const size_t length = std::strlen(text);
    // Shorter text has no room for two marks, and length - 2 below would wrap. The pool is needed
    // because every sub-term takes a new iterator from it.
    if (length < 2 || query == nullptr || query->vterms == nullptr)
        return 0;
    switch (text[0]) {
    case '|':
        v->op->op = VTERM_BOOL_OPERATOR_OR;
        break;
    case '&':
        v->op->op = VTERM_BOOL_OPERATOR_AND;
        break;
    case '!':
        v->op->op = VTERM_BOOL_OPERATOR_NOT;
        break;
    default:
        break;
    }
    // For "&d e&" the length is 5 and the inside is the 3 characters "d e".
    const std::string inside(text + 1, length - 2);   // request-time text, parsed once
    d_strings *terms = init_d_strings(10);
    dl_tab *kinds = init_dl_tab(10);
    uint32_t n = 0;
    if (terms != nullptr && kinds != nullptr)
        n = get_or_terms_rux_simple_protocol(terms, kinds, inside.c_str());
    // Text that yields no sub-terms counts as a failure, not as an empty operator.
    int ok = n > 0 ? 1 : 0;
    for (uint32_t i = 0; i < n; ++i) {
        vterm *child = get_new_vterm_vterm_set(query->vterms, router);
        if (child == nullptr) {
            ok = 0;
            break;
        }
        // The order matters: a child is parsed, then given the query's constraints, and joins the
        // operator only if both succeeded. A failure does not stop the loop, so the later
        // sub-terms are still parsed and added while the result stays 0.
        if (parse_vterm(child, get_at_d_strings(nullptr, terms, i), get_at_dl_tab(kinds, i), query, router, engine) == 0 ||
            (query->constraints != nullptr && set_constraints_vterm(child, query->constraints) == 0) ||
            add_child_vterm_bool(v->op, child) == 0)
            ok = 0;
    }
    rm_d_strings(terms, 0);
    free_dl_tab(kinds);
    return ok;
}

int field_slot(vterm *, uint32_t)
{
    return 1;   // the children carry their own fields
}

// These are the operators with a case in doc_min_from and doc_max_from; the two lists have to
// change together.
bool knows_documents(const vterm_bool *op)
{
    return op->op == VTERM_BOOL_OPERATOR_OR || op->op == VTERM_BOOL_OPERATOR_AND || op->op == VTERM_BOOL_OPERATOR_NOT;
}

}  // namespace

// The row through which a vterm of this kind reaches the functions below. Most entries work on the
// operator held in vterm::op; init, rm, parse and the field setters take the vterm itself.
// Designated initializers must follow the order of the members, so a new slot goes in at its
// declared place.
const vterm_kind_slots vterm_bool_slots = {
    .init = init_slot,
    .rm = rm_slot,
    .clear = vterm_on_part<&vterm::op, clear_vterm_bool>,
    .parse = parse_slot,
    .set_constraints = vterm_on_part<&vterm::op, set_constraints_vterm_bool>,
    .get_constraints = vterm_on_part<&vterm::op, get_constraints_vterm_bool>,
    .set_field_constraint = field_slot,
    .add_field_constraint = field_slot,
    .initiate = vterm_on_part<&vterm::op, initiate_vterm_bool>,
    .initiate_reverse = vterm_on_part<&vterm::op, initiate_reverse_vterm_bool>,
    .next_doc_min = vterm_on_part<&vterm::op, next_doc_min_vterm_bool>,
    .next_doc_max = vterm_on_part<&vterm::op, next_doc_max_vterm_bool>,
    .next_doc_min_date = vterm_on_part<&vterm::op, next_doc_min_date_vterm_bool>,
    .next_doc_max_date = vterm_on_part<&vterm::op, next_doc_max_date_vterm_bool>,
    .next_min_match = vterm_on_part<&vterm::op, next_min_match_vterm_bool>,
    .next_max_match = vterm_on_part<&vterm::op, next_max_match_vterm_bool>,
    .next_hoc = vterm_on_part<&vterm::op, next_hoc_vterm_bool>,
    .get_weight = vterm_on_part<&vterm::op, get_weight_vterm_bool>,
    .get_match_count = vterm_on_part<&vterm::op, get_match_count_vterm_bool>,
    .get_ft = vterm_on_part<&vterm::op, get_ft_vterm_bool>,
    .get_current_tocpos = vterm_on_part<&vterm::op, get_current_tocpos_vterm_bool>,
    .first_doc = vterm_on_part<&vterm::op, first_doc_vterm_bool>,
    .last_doc = vterm_on_part<&vterm::op, last_doc_vterm_bool>,
    .add_to_ccd = vterm_on_part<&vterm::op, add_to_ccd_vterm_bool>,
    .display = vterm_on_part<&vterm::op, display_vterm_bool>,
};

// ---------------------------------------------------------------- life cycle

vterm_bool *init_vterm_bool()
{
    auto *op = static_cast<vterm_bool *>(qv_alloc0(sizeof(vterm_bool)));
    if (op == nullptr)
        return nullptr;
    op->op = VTERM_BOOL_OPERATOR_OR;
    // NONE rather than the zero left by the allocation, because vdoc 0, bound 0 and an emptied
    // heap of size 0 are all real states. In the same way the epoch starts at 1, so that zeroed
    // answers count as stale.
    op->last_vdoc = QV_NONE;
    op->not_bound = QV_NONE;
    op->heap_size = QV_NONE;
    op->answers_epoch = 1;
    op->children = init_dp_tab(kInitialChildren);
    op->constraints = init_term_rux_constraints();
    op->heap = init_sheap(kInitialChildren, compare_two_docs_vterm_bool);
    if (op->children == nullptr || op->constraints == nullptr || op->heap == nullptr) {
        // Works on a half-built operator because the allocation was zeroed: the table and the heap
        // are tested for null before they are released.
        rm_vterm_bool(op, 0);
        return nullptr;
    }
    return op;
}

// Returns the operator to its initial state but keeps the memory of its tables for the next use.
// Whatever init sets to NONE must be set here too, or a reused operator would start from an old
// position.
void clear_vterm_bool(vterm_bool *op)
{
    op->op = VTERM_BOOL_OPERATOR_OR;
    op->nb_children = 0;
    clear_dp_tab(op->children);
    op->n = 0;
    clear_term_rux_constraints(op->constraints);
    op->last_vdoc = QV_NONE;
    clear_sheap(op->heap);
    op->heap_size = QV_NONE;
    if (op->nb_slots > 0)
        std::memset(op->slots, 0, sizeof(match_pos) * op->nb_slots);   // as new slots come
    op->not_bound = QV_NONE;
    op->not_vdoc = 0;
    op->not_key = 0;
    op->ask_ordered = 0;
    forget_answers(op);
}

// Accepts null and an operator that init gave up on. Child iterators are not removed here, just
// the table that points at them; owner is passed on to the constraints and the heap.
void rm_vterm_bool(vterm_bool *op, int32_t owner)
{
    if (op == nullptr)
        return;
    if (op->children != nullptr)
        free_dp_tab(op->children);
    rm_rux_constraints(op->constraints, owner);
    if (op->heap != nullptr)
        rm_sheap(op->heap, owner);
    qv_free(op->slots);
    qv_free(op->answers);
    qv_free(op->doc_heap);
    qv_free(op);
}

// To be done before initiating: the slots, the heap and the kept answers get their size there. The
// asking order is dropped because it was worked out for the old set of children. The count grows
// only when the pointer was stored.
int add_child_vterm_bool(vterm_bool *op, vterm *child)
{
    forget_answers(op);
    op->ask_ordered = 0;
    if (call_set_at_dp_tab(op->children, op->nb_children, child) == nullptr)
        return 0;
    op->nb_children++;
    return 1;
}

// n is the least count for MIN and MINOC and the greatest distance for DIST and ORDDIST. The
// answer tables are not sized here; that waits for the next initiation, which does it for an OR.
void set_operator_vterm_bool(vterm_bool *op, int32_t code, int32_t n)
{
    forget_answers(op);
    op->op = code;
    op->n = n;
}

// The children come first because order_rarest_first reads the posting counts they hold
// afterwards. The heap is emptied before size_slots, which may replace the table its pointers lead
// into.
void initiate_vterm_bool(vterm_bool *op, rux *index, rux_engine *engine)
{
    op->last_vdoc = QV_NONE;
    op->not_bound = QV_NONE;
    for (uint32_t i = 0; i < op->nb_children; i++)
        initiate_vterm(child_at(op, i), index, engine);
    order_rarest_first(op);
    clear_sheap(op->heap);
    if (op->nb_children > 0)
        resize_sheap(op->heap, op->nb_children);
    op->heap_size = QV_NONE;
    size_slots(op);
    size_answers(op);
}

// The heap is not emptied here, as the backward matches do not use it. Setting heap_size to NONE
// is enough: a later or_min clears the heap before filling it.
void initiate_reverse_vterm_bool(vterm_bool *op, rux *index, rux_engine *engine)
{
    op->last_vdoc = QV_NONE;
    op->not_bound = QV_NONE;
    for (uint32_t i = 0; i < op->nb_children; i++)
        initiate_reverse_vterm(child_at(op, i), index, engine);
    order_rarest_first(op);
    op->heap_size = QV_NONE;
    size_slots(op);
    size_answers(op);
}

// ---------------------------------------------------------------- movement

uint32_t next_min_match_vterm_bool(match_pos *match, vterm_bool *op, rux *index, const match_pos *start,
                                   const match_flags *flags, int32_t unconstrained, rux_engine *engine)
{
    // Must stay ahead of every return, so that the kept doc answers are dropped both before and
    // after the children are moved.
    const answers_forgotten stale(op);
    *match = *start;
    // A second attempt at the slots for an operator that has none yet; or_min and the MIN walks
    // write into them without further room checks.
    if (op->slots == nullptr && !size_slots(op))
        return QV_NONE;
    const match_pos &s = *start;
    const match_flags &f = *flags;
    switch (op->op) {
    case VTERM_BOOL_OPERATOR_OR:
        return or_min(match, op, index, s, f, unconstrained, engine);
    case VTERM_BOOL_OPERATOR_AND:
        return and_min(match, op, index, s, f, unconstrained, engine);
    case VTERM_BOOL_OPERATOR_NOT:
        return not_min(match, op, index, s, f, unconstrained, engine);
    case VTERM_BOOL_OPERATOR_MIN:
    case VTERM_BOOL_OPERATOR_MINOC:
        return min_min(match, op, index, s, f, unconstrained, engine, op->op == VTERM_BOOL_OPERATOR_MINOC);
    case VTERM_BOOL_OPERATOR_DIST:
        return dist_min(match, op, index, s, f, unconstrained, engine);
    case VTERM_BOOL_OPERATOR_ORD:
    case VTERM_BOOL_OPERATOR_ORDDIST:
        return ord_min(match, op, index, s, f, unconstrained, engine, op->op == VTERM_BOOL_OPERATOR_ORDDIST);
    case VTERM_BOOL_OPERATOR_SENT:
        return sent_min(match, op, index, s, f, unconstrained, engine);
    // Codes without a walk of their own end here, so such an operator finds no match.
    default:
        return QV_NONE;
    }
}

uint32_t next_max_match_vterm_bool(match_pos *match, vterm_bool *op, rux *index, const match_pos *start,
                                   const match_flags *flags, int32_t unconstrained, rux_engine *engine)
{
    // or_max sets no weighing rule, so after a backward match the guard leaves every child to be
    // weighed.
    const answers_forgotten stale(op);
    *match = *start;
    if (op->slots == nullptr && !size_slots(op))
        return QV_NONE;
    const match_pos &s = *start;
    const match_flags &f = *flags;
    switch (op->op) {
    case VTERM_BOOL_OPERATOR_OR:
        return or_max(match, op, index, s, f, unconstrained, engine);
    case VTERM_BOOL_OPERATOR_AND:
        return and_max(match, op, index, s, f, unconstrained, engine);
    case VTERM_BOOL_OPERATOR_NOT:
        return not_max(match, op, index, s, f, unconstrained, engine);
    case VTERM_BOOL_OPERATOR_MIN:
    case VTERM_BOOL_OPERATOR_MINOC:
        return min_max(match, op, index, s, f, unconstrained, engine, op->op == VTERM_BOOL_OPERATOR_MINOC);
    case VTERM_BOOL_OPERATOR_DIST:
        return dist_max(match, op, index, s, f, unconstrained, engine);
    case VTERM_BOOL_OPERATOR_ORD:
    case VTERM_BOOL_OPERATOR_ORDDIST:
        return ord_max(match, op, index, s, f, unconstrained, engine, op->op == VTERM_BOOL_OPERATOR_ORDDIST);
    case VTERM_BOOL_OPERATOR_SENT:
        return sent_max(match, op, index, s, f, unconstrained, engine);
    default:
        return QV_NONE;
    }
}

// No answers_forgotten here, unlike in the other movements: consecutive doc steps are what the
// kept answers exist for, and dropping them would have an OR ask every child each time.
uint32_t next_doc_min_vterm_bool(uint32_t *vdoc, vterm_bool *op, rux *index, uint32_t doc, int32_t unconstrained,
                                 rux_engine *engine)
{
    return doc_min_from(vdoc, op, index, doc, unconstrained, engine);
}

uint32_t next_doc_max_vterm_bool(uint32_t *vdoc, vterm_bool *op, rux *index, uint32_t doc, int32_t unconstrained,
                                 rux_engine *engine)
{
    return doc_max_from(vdoc, op, index, doc, unconstrained, engine);
}

uint32_t next_doc_min_date_vterm_bool(uint32_t *vdoc, vterm_bool *op, rux *index, uint32_t date,
                                      int32_t unconstrained, rux_engine *engine)
{
    const answers_forgotten stale(op);
    if (!knows_documents(op))
        return QV_NONE;
    const Shape shape(index);
    const uint32_t *dates = get_date_rux(index);
    // Takes the first vdoc in table order whose date reaches the one asked; a date of 0 is passed
    // over. The date decides where the doc walk begins and is not tested again on its result.
    // Without a date table the loop does not run.
    for (uint32_t v = 0; v < shape.nb_vdocs && dates != nullptr; v++)
        if (dates[v] != 0 && dates[v] >= date)
            return doc_min_from(vdoc, op, index, shape.first_doc(v), unconstrained, engine);
    return QV_NONE;
}

uint32_t next_doc_max_date_vterm_bool(uint32_t *vdoc, vterm_bool *op, rux *index, uint32_t date,
                                      int32_t unconstrained, rux_engine *engine)
{
    const answers_forgotten stale(op);
    if (!knows_documents(op))
        return QV_NONE;
    const Shape shape(index);
    const uint32_t *dates = get_date_rux(index);
    // The same search from the end of the table, for the last vdoc dated at or before the one
    // asked; the walk back starts at its last doc.
    for (uint32_t v = shape.nb_vdocs; v-- > 0 && dates != nullptr;)
        if (dates[v] != 0 && dates[v] <= date)
            return doc_max_from(vdoc, op, index, shape.last_doc(v), unconstrained, engine);
    return QV_NONE;
}

uint32_t next_hoc_vterm_bool(vterm_bool *, rux *)
{
    return QV_NONE;
}

// ---------------------------------------------------------------- scores and counts

void get_weight_vterm_bool(float *weight, vterm_bool *op, uint32_t doc, uint32_t df, const rux_search_query *query,
                           const rux *index)
{
    // The other operators contribute a flat weight of 1 whatever their children hold.
    if (op->op != VTERM_BOOL_OPERATOR_OR && op->op != VTERM_BOOL_OPERATOR_AND) {
        *weight = 1.0;
        return;
    }
    // Summed in double and narrowed once at the end, so that adding many small weights loses less
    // than it would in float.
    double sum = 0;
    if (op->op == VTERM_BOOL_OPERATOR_AND) {
        for (uint32_t i = 0; i < op->nb_children; i++) {
            float w = 0;
            get_weight_vterm(&w, child_at(op, i), doc, df, query, index);
            sum += w;
        }
        *weight = static_cast<float>(sum);
        return;
    }
    // A child that stands on another doc weighs nothing here. The heap of the last step has
    // those on doc at its top; without one a block of 64 is marked in a mask without a branch
    // per child. Either way the marked ones are weighed in child order.
    const bool by_doc_heap = op->weigh_by == VTERM_BOOL_WEIGH_BY_ANSWERS &&
                             op->doc_heap_epoch == op->answers_epoch && top_doc_heap(nullptr, op) == doc;
    const bool by_match_heap = op->weigh_by == VTERM_BOOL_WEIGH_BY_SLOTS && op->heap->nb_elts > 0 &&
                               op->slots[op->heap->tags[1]].doc == doc;
    // One mask covers 64 children, so 130 children take three blocks, from 0, 64 and 128. The heap
    // walk is repeated for each block and marks the children that belong to it.
    for (uint32_t first = 0; first < op->nb_children; first += 64) {
        const uint32_t last = std::min(op->nb_children, first + 64);
        uint64_t on_doc = 0;
        if (by_doc_heap)
            mark_on_top_doc_heap(op, 0, first, &on_doc);
        else if (by_match_heap)
            mark_on_top_match_heap(op, 1, doc, first, &on_doc);
        else
            for (uint32_t i = first; i < last; i++)
                on_doc |= uint64_t{known_elsewhere(op, i, doc) ? 0u : 1u} << (i - first);
        // Takes the marked children from the lowest bit up: for 1001 in binary it weighs child 0,
        // clears that bit, then weighs child 3. Floating-point sums depend on the order of adding,
        // so the fixed order gives the same weight whichever way the mask was filled.
        for (; on_doc != 0; on_doc &= on_doc - 1) {
            float w = 0;
            get_weight_vterm(&w, child_at(op, first + static_cast<uint32_t>(std::countr_zero(on_doc))), doc, df,
                             query, index);
            sum += w;
        }
    }
    *weight = static_cast<float>(sum);
}

// Adds up all children whatever the operator, without looking at the weighing rule.
uint32_t get_match_count_vterm_bool(vterm_bool *op, uint32_t doc, const rux_search_query *query)
{
    uint32_t sum = 0;
    for (uint32_t i = 0; i < op->nb_children; i++)
        sum += get_match_count_vterm(child_at(op, i), doc, query);
    return sum;
}

// An estimate made from the children's counts, not a count of answers. The sum is kept in 64 bits
// so that many frequent children cannot wrap it.
uint32_t get_ft_vterm_bool(vterm_bool *op, const rux *index)
{
    uint64_t sum = 0;
    uint32_t least = QV_NONE;
    for (uint32_t i = 0; i < op->nb_children; i++) {
        const uint32_t ft = get_ft_vterm(child_at(op, i), index);
        sum += ft;
        least = std::min(least, ft);
    }
    switch (op->op) {
    case VTERM_BOOL_OPERATOR_OR:
        // A doc that holds two children is counted twice, so this is an upper estimate, capped to
        // fit the result.
        return static_cast<uint32_t>(std::min<uint64_t>(sum, UINT32_MAX));
    case VTERM_BOOL_OPERATOR_AND:
        // All children are needed, so the rarest one sets the limit. Without children this is
        // NONE.
        return least;
    case VTERM_BOOL_OPERATOR_NOT: {
        const uint32_t docs = get_nb_docs_rux(index);
        // With 1000 docs, children adding up to 300 give 700, and children adding up to 1200 give
        // 1. The comparison comes first because the unsigned difference would otherwise wrap.
        return sum < docs ? static_cast<uint32_t>(docs - sum) : 1;
    }
    default:
        return 1;
    }
}

// Child 0 speaks for the operator; with no children the position is 0.
uint64_t get_current_tocpos_vterm_bool(const vterm_bool *op)
{
    return op->nb_children == 0 ? 0 : get_current_tocpos_vterm(child_at(op, 0));
}

uint32_t first_doc_vterm_bool(uint32_t *ignored, uint64_t *offset, vterm_bool *op, const rux *index)
{
    // Child 0 may be moved by this question, so the answers kept for the doc steps are given up.
    const answers_forgotten stale(op);
    if (!knows_documents(op) || op->nb_children == 0)
        return QV_NONE;
    return first_doc_vterm(ignored, offset, child_at(op, 0), index);
}

uint32_t last_doc_vterm_bool(uint32_t *vdoc, uint64_t *offset, vterm_bool *op, const rux *index)
{
    const answers_forgotten stale(op);
    if (op->nb_children == 0)
        return QV_NONE;
    return last_doc_vterm(vdoc, offset, child_at(op, 0), index);
}

uint32_t add_to_ccd_vterm_bool(vterm_bool *op, rux_search_query *query)
{
    const answers_forgotten stale(op);
    uint32_t paths = 0;
    // What stands under a NOT is what the answers lack, so its children add no paths.
    if (op->op == VTERM_BOOL_OPERATOR_NOT)
        return 0;
    for (uint32_t i = 0; i < op->nb_children; i++)
        paths += add_to_ccd_vterm(child_at(op, i), query);
    return paths;
}

void display_vterm_bool(const vterm_bool *op, const rux_alph *alph, FILE *file, uint32_t depth)
{
    for (uint32_t i = 0; i < depth; i++)
        fputs("   ", file);
    fprintf(file, "(VTERM_BOOL)(%p)\n", static_cast<const void *>(op));
    // The heading has already been printed, so a null operator still shows up in the listing, with
    // nothing below it.
    if (op == nullptr)
        return;
    // The inclusive limit puts the operator's own line one step deeper than its heading, level
    // with its children.
    for (uint32_t i = 0; i <= depth; i++)
        fputs("   ", file);
    fputs("operator = ", file);
    switch (op->op) {
    case VTERM_BOOL_OPERATOR_OR: fputs("VTERM_BOOL_OPERATOR_OR", file); break;
    case VTERM_BOOL_OPERATOR_AND: fputs("VTERM_BOOL_OPERATOR_AND", file); break;
    case VTERM_BOOL_OPERATOR_NOT: fputs("VTERM_BOOL_OPERATOR_NOT", file); break;
    case VTERM_BOOL_OPERATOR_MIN: fprintf(file, "VTERM_BOOL_OPERATOR_MIN_%d", op->n); break;
    case VTERM_BOOL_OPERATOR_MINOC: fprintf(file, "VTERM_BOOL_OPERATOR_MINOC_%d", op->n); break;
    case VTERM_BOOL_OPERATOR_DIST: fprintf(file, "VTERM_BOOL_OPERATOR_DIST_%d", op->n); break;
    case VTERM_BOOL_OPERATOR_NOTDIST: fprintf(file, "VTERM_BOOL_OPERATOR_NOTDIST_%d", op->n); break;
    case VTERM_BOOL_OPERATOR_ORD: fputs("VTERM_BOOL_OPERATOR_ORD", file); break;
    case VTERM_BOOL_OPERATOR_ORDDIST: fprintf(file, "VTERM_BOOL_OPERATOR_ORDDIST_%d", op->n); break;
    case VTERM_BOOL_OPERATOR_START: fputs("VTERM_BOOL_OPERATOR_START", file); break;
    case VTERM_BOOL_OPERATOR_END: fputs("VTERM_BOOL_OPERATOR_END", file); break;
    case VTERM_BOOL_OPERATOR_SENT: fputs("VTERM_BOOL_OPERATOR_SENT", file); break;
    case VTERM_BOOL_OPERATOR_NOTSENT: fputs("VTERM_BOOL_OPERATOR_NOTSENT", file); break;
    case VTERM_BOOL_OPERATOR_PAR: fputs("VTERM_BOOL_OPERATOR_PAR", file); break;
    case VTERM_BOOL_OPERATOR_NOTPAR: fputs("VTERM_BOOL_OPERATOR_NOTPAR", file); break;
    case VTERM_BOOL_OPERATOR_NOTIN: fputs("VTERM_BOOL_OPERATOR_NOTIN", file); break;
    default: fprintf(file, "%d", op->op); break;
    }
    fputc('\n', file);
    for (uint32_t i = 0; i < op->nb_children; i++)
        display_vterm(child_at(op, i), alph, file, depth + 1);
}

// Sets the operator's own copy and leaves the children as they are; parse_slot hands the query's
// constraints to each child separately.
int set_constraints_vterm_bool(vterm_bool *op, const rux_constraints *constraints)
{
    forget_answers(op);
    return copy_rux_constraints(op->constraints, constraints);
}

// Returns the operator's own object, not a copy. It is released with the operator.
rux_constraints *get_constraints_vterm_bool(const vterm_bool *op)
{
    return op->constraints;
}

// Orders by vdoc, doc and position, with the smallest on top of the heap. Paragraph and context
// are not compared. or_min reads the top as the next match, and the marking walk over the match
// heap needs children on the same doc to sort together.
int compare_two_docs_vterm_bool(const void *a, const void *b)
{
    const auto *x = static_cast<const match_pos *>(a);
    const auto *y = static_cast<const match_pos *>(b);
    if (x->vdoc != y->vdoc)
        return x->vdoc < y->vdoc ? -1 : 1;
    if (x->doc != y->doc)
        return x->doc < y->doc ? -1 : 1;
    if (x->pos != y->pos)
        return x->pos < y->pos ? -1 : 1;
    // Slots sit in child order in one table: the later slot is the higher child.
    return x > y ? -1 : (x < y ? 1 : 0);
}
