// Union of automata over the fso slots, and the alphabet unification it needs first.
#include "qvfs/algo/fso_union.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/core/props.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"
#include "zade/slp.h"

namespace {

const char incompatible_alphabets[] = "The alphabets of the objects to be unified are incompatible";
constexpr int32_t NO_STATE = static_cast<int32_t>(QV_END_OF_LIST);   // this operand has no state in the pair

// A representation without the slot counts as one band, so loops over the bands still run once for
// it.
uint32_t bands_of(fso *f) { return f->slots.spaceDim != nullptr ? f->slots.spaceDim(f) : 1; }

alph_o *alph_of(fso *f, uint32_t b) { return f->slots.getAlph != nullptr ? f->slots.getAlph(f, b) : nullptr; }

std::vector<alph_o *> alphabets_of(fso *f)
{
    std::vector<alph_o *> alphabets(bands_of(f));
    for (uint32_t b = 0; b < alphabets.size(); b++)
        alphabets[b] = alph_of(f, b);
    return alphabets;
}

bool is_dictionary(const alph_o *a) { return a != nullptr && (a->type == ALPH_DICTIONARY || a->type == ALPH_WORD_SEQUENCE); }

// Linked alphabets number their letters alike for this code: callers accept them without
// renumbering anything. The test looks one step up the source field, so two alphabets that share a
// source but are neither it nor each other are not linked, and dictionaries in that position go on
// to the object test or to relabelling.
bool linked(const alph_o *T, const alph_o *P)
{
    return T == P || (P != nullptr && T != nullptr && (P->source == T || T->source == P));
}

// Empties f for a result; its props go back to their cleared state with it.
void empty_result(fso *f)
{
    if (f->slots.clear != nullptr)
        f->slots.clear(f);
}

// Success is read from nb_states, which must grow by exactly one. The callers rely on the new
// state taking the old count as its number: with 4 states before the call, the new one is 4.
bool add_state(fso *f)
{
    const uint32_t before = f->nb_states;
    f->slots.addState(f);
    return f->nb_states == before + 1;
}

// The transitions of a state in stored order, through the cursor interface when the
// representation has one, else through the handle interface.
class transition_walk {
public:
    // One cursor is opened here and reused by every call of each, then released by the destructor.
    // Two walks in progress at once over the same automaton therefore need two transition_walk
    // objects, and the automaton must outlive the walk.
    explicit transition_walk(fso *f) : f_(f), dim_(bands_of(f)), L_(dim_ + 1, 0)
    {
        if (f->slots.getTransX != nullptr)
            t_ = f->slots.getTransX(f);
    }
    ~transition_walk()
    {
        if (t_ != nullptr)
            f_->slots.freeTransX(f_, t_);
    }
    transition_walk(const transition_walk &) = delete;
    transition_walk &operator=(const transition_walk &) = delete;

    bool usable() const { return t_ != nullptr || (f_->slots.firstTrans != nullptr && f_->slots.labels != nullptr); }
    // visit(L, target) for each transition of s; visit answers false to stop the walk.
    template <typename Visit> bool each(uint32_t s, Visit visit)
    {
        if (t_ != nullptr) {
            for (void *x = f_->slots.firstTransX(f_, t_, s); x != nullptr; x = f_->slots.nextTransX(f_, x)) {
                // The labels land in the walk's own buffer, which the next transition overwrites.
                // A visitor that needs a label after it returns must copy the cells out.
                f_->slots.labelsX(f_, L_.data(), x);
                if (!visit(static_cast<const uint32_t *>(L_.data()), f_->slots.arrStateX(f_, x)))
                    return false;
            }
            return true;
        }
        if (f_->slots.firstTrans == nullptr)
            return true;
        // Handle 0 ends the list in this interface, where the cursor interface ends with a null
        // pointer.
        for (uint32_t h = f_->slots.firstTrans(f_, s); h != 0; h = f_->slots.nextTrans(f_, h)) {
            f_->slots.labels(f_, L_.data(), h);
            if (!visit(static_cast<const uint32_t *>(L_.data()), f_->slots.arrState(f_, h)))
                return false;
        }
        return true;
    }

private:
    fso *f_;
    uint32_t dim_;
    std::vector<uint32_t> L_;
    void *t_ = nullptr;
};

// ---- alphabets

// The letter of T carrying the text of P's letter, T gaining the text when it lacks it;
// QV_NONE when P gives no text or T takes none.
class relabelling {
public:
    relabelling(alph_o *P, alph_o *T) : P_(P), T_(T), text_(init_d_string(1000)) {}
    ~relabelling() { free_d_string(text_); }
    relabelling(const relabelling &) = delete;
    relabelling &operator=(const relabelling &) = delete;

    // Each letter is looked up by its text once and then answered from map_. If letter 5 of P
    // reads "chat" and T has "chat" as 12, the first call gives 12 through the text and later
    // calls give 12 from the map. When the text buffer could not be made, every letter gives
    // QV_NONE.
    uint32_t operator()(uint32_t letter)
    {
        if (auto known = map_.find(letter); known != map_.end())
            return known->second;
        uint32_t to = QV_NONE;
        if (text_ != nullptr && getDString_alph_o(P_, text_, letter) == 1)
            to = inAddString_alph_o(T_, get_buff_d_string(text_));
        // Failures are stored as well, so a letter that could not be translated gets the same
        // answer in every later pass.
        map_.emplace(letter, to);
        return to;
    }

private:
    alph_o *P_;
    alph_o *T_;
    d_string *text_;
    std::unordered_map<uint32_t, uint32_t> map_;
};

// Renumbers band b of F from P's letters into T's. Every letter is translated before any
// label changes, so a letter without a text leaves F as it was.
bool relabel_band(fso *F, alph_o *P, alph_o *T, uint32_t b)
{
    // Both ways need reading, walking and changing of labels; the cursor is preferred when the
    // representation offers both. With neither complete, the function gives up before T has gained
    // any text.
    const bool by_cursor = F->slots.getTransX != nullptr && F->slots.chgLabelX != nullptr && F->slots.labelX != nullptr;
    const bool by_handle = F->slots.firstTrans != nullptr && F->slots.chgLabel != nullptr && F->slots.label != nullptr;
    if (!by_cursor && !by_handle)
        return false;
    relabelling to_T(P, T);
    const uint32_t n = F->nb_states;
    // Each pass calls change(old letter) per transition and stops at its first false.
    auto each_label = [&](auto change) {
        if (by_cursor) {
            fso_trans_iterator t(F);
            if (!t.ok())
                return false;
            for (uint32_t s = 0; s < n; s++)
                for (void *x = t.first(s); x != nullptr; x = t.next())
                    if (!change(F->slots.labelX(F, x, b), [&](uint32_t l) { F->slots.chgLabelX(F, x, b, l); }))
                        return false;
            return true;
        }
        for (uint32_t s = 0; s < n; s++)
            for (uint32_t h = F->slots.firstTrans(F, s); h != 0; h = F->slots.nextTrans(F, h))
                if (!change(F->slots.label(F, h, b), [&](uint32_t l) { F->slots.chgLabel(F, h, l, b); }))
                    return false;
        return true;
    };
    // The trial pass: it fills the translation map and changes no label. A failure here leaves F
    // untouched, but T keeps the texts it gained from the letters translated before the failing
    // one.
    if (!each_label([&](uint32_t l, auto) { return to_T(l) != QV_NONE; }))
        return false;
    // The second pass meets the same letters, so each answer comes from the map and none can be
    // QV_NONE.
    each_label([&](uint32_t l, auto set) {
        set(to_T(l));
        return true;
    });
    // The property letters first: setAlph may give P's last use back.
    props *p = F->slots.props != nullptr ? F->slots.props(F) : nullptr;
    uint32_t epsilon = QV_NONE, default_letter = QV_NONE;
    if (p != nullptr && b < p->dim) {
        // A letter P gives no text for cannot stand for anything in T: it goes.
        if (p->epsilon[b] != QV_NONE)
            epsilon = to_T(p->epsilon[b]);
        if (p->defaults[b] != QV_NONE)
            default_letter = to_T(p->defaults[b]);
    }
    // The alphabet is switched once the labels and property letters have been translated, because
    // to_T still reads its texts from P until then.
    F->slots.setAlph(F, b, T);
    if (p != nullptr && b < p->dim) {
        p->epsilon[b] = epsilon;
        p->defaults[b] = default_letter;
    }
    // Renumbering can upset the label order: letters 1 and 2 may have become 9 and 4. The pair
    // walk merges two transition lists by label and needs them sorted, hence the new ordering
    // after the last change.
    if (F->slots.orderTrans != nullptr)
        F->slots.orderTrans(F);
    return true;
}

// ---- union

// Label vectors are copied band for band: the three must agree.
// The slots the pair walk reads of an operand and writes of the result.
bool walkable(fso *f)
{
    // The pair walk calls these slots without testing them, so an operand lacking one must be
    // turned away beforehand. Reading goes through the cursor interface here; an automaton with
    // handles alone does not qualify.
    const fso_slots &x = f->slots;
    return x.stateType != nullptr && x.getTransX != nullptr && x.freeTransX != nullptr && x.firstTransX != nullptr &&
           x.nextTransX != nullptr && x.labelsX != nullptr && x.arrStateX != nullptr;
}
bool writable(fso *f)
{
    const fso_slots &x = f->slots;
    return x.addState != nullptr && x.addTrans != nullptr && x.setStateType != nullptr;
}

// An operand's property record, or a cleared one of its own for a representation without
// any (no default letter, no anchor).
class operand_props {
public:
    // The record belongs to the automaton when it has the props slot and to this object otherwise.
    // Changes made through get() then either stay with the automaton or vanish with the object.
    // get() gives null when the substitute record could not be allocated.
    explicit operand_props(fso *f)
        : own_(f->slots.props == nullptr ? init_props(bands_of(f)) : nullptr),
          p_(own_ != nullptr ? own_ : f->slots.props != nullptr ? f->slots.props(f) : nullptr)
    {
    }
    ~operand_props() { free_props(own_); }
    operand_props(const operand_props &) = delete;
    operand_props &operator=(const operand_props &) = delete;
    props *get() const { return p_; }

private:
    // Must stay declared before p_: members are initialised in declaration order, and p_ is
    // computed from own_.
    props *own_;
    props *p_;
};

bool same_bands(fso *C, fso *A, fso *B)
{
    // The slots are tested before the band counts. Callers do this check before emptying the
    // result, so a refused call leaves the result's old content in place.
    if (!walkable(A) || !walkable(B) || !writable(C)) {
        QV_RAISE(QV_ERR_ERROR, "Objects of kinds %u and %u cannot be united into one of kind %u", A->type, B->type,
                 C->type);
        return false;
    }
    const uint32_t dA = bands_of(A), dB = bands_of(B), dC = bands_of(C);
    if (dA == dB && dA == dC)
        return true;
    QV_RAISE(QV_ERR_ERROR, "Objects of %u and %u bands cannot be united into one of %u bands", dA, dB, dC);
    return false;
}

// Loops on the other operand's anchor letters, so that its anchored words still pair up.
void add_anchor_loops(fso *X, props *px, const props *py)
{
    // A read-only operand cannot take loops; its anchored words then pair with nothing.
    if (px->anchor_letters != 0 || X->nb_states == 0 || X->slots.addTrans == nullptr)
        return;
    // The loops go into the operand itself, not into a copy. The anchor_letters flag set below
    // makes a later call on the same property record return early, so the loops are not added a
    // second time.
    const uint32_t dim = bands_of(X);
    // Builds one label for an anchor letter. With two bands and epsilon letter 0 on band 1, the
    // label is (letter, 0); without an epsilon on band 1 it is (letter, letter). Band 0 carries
    // the anchor in both cases.
    auto label = [&](uint32_t letter) {
        // The other bands read nothing where they have an epsilon letter.
        std::vector<uint32_t> L(dim, letter);
        for (uint32_t b = 1; b < dim && b < px->dim; b++)
            if (px->epsilon[b] != QV_NONE)
                L[b] = px->epsilon[b];
        return L;
    };
    // The other operand's words may open with the begin letter. A loop on the start state lets X
    // read that letter and stay at 0, so both operands are still present in the pair for the rest
    // of the word.
    if (py->start_anchor != 0) {
        const std::vector<uint32_t> L = label(UNION_BEGIN_LETTER);
        X->slots.addTrans(X, 0, L.data(), 0);
        px->anchor_letters = 1;
    }
    if (py->end_anchor != 0) {
        const std::vector<uint32_t> L = label(UNION_END_LETTER);
        // The end letter follows a complete word, so the loop is needed on the states with a
        // nonzero type, the final ones.
        for (uint32_t s = 0; s < X->nb_states; s++)
            if (X->slots.stateType(X, s) != 0)
                X->slots.addTrans(X, s, L.data(), s);
        px->anchor_letters = 1;
    }
}

// A property is claimed for the union when both operands have it for certain. Otherwise the result
// is unknown, not denied, since the union may still have it.
uint8_t both_yes(uint8_t x, uint8_t y) { return x == PROP_YES && y == PROP_YES ? PROP_YES : PROP_UNKNOWN; }

void set_union_props(fso *C, const props *pa, const props *pb, bool with_default)
{
    if (C->slots.props == nullptr)
        return;
    props *pc = C->slots.props(C);
    // The copy gives the fields that are not set below A's values; the assignments that follow
    // must come after it or they would be overwritten.
    cp_props(pc, pa);
    const uint32_t dim = bands_of(C);
    // Merging pairs equal labels, so two deterministic operands give one transition per label. The
    // default steps can add a second transition with a label the merge has already used, which is
    // why nothing is claimed after them.
    pc->deterministic = with_default ? PROP_UNKNOWN : both_yes(pa->deterministic, pb->deterministic);
    for (uint32_t b = 0; b < pc->dim; b++)
        if (with_default || b == 0)
            pc->subsequential[b] = !with_default && dim == 1 ? pc->deterministic : PROP_UNKNOWN;
    pc->tree = both_yes(pa->tree, pb->tree);
    pc->acyclic = both_yes(pa->acyclic, pb->acyclic);
    pc->start_anchor = pa->start_anchor != 0 || pb->start_anchor != 0 ? 1 : 0;
    pc->end_anchor = pa->end_anchor != 0 || pb->end_anchor != 0 ? 1 : 0;
    pc->anchor_letters = pa->anchor_letters != 0 || pb->anchor_letters != 0 ? 1 : 0;
}

// The walk over pairs of states shared by both unions. default_steps(i, a, b) runs after
// the merge of a pair whose two states are present.
// The type of a state final on both sides: the caller's merge when given, else the winning
// side's type.
struct pair_typing {
    bool b_type_wins;
    union_type_merge merge;
    void *context;
    // A type of 0 means not final. For types 2 and 5, the result is 2 when A wins, 5 when B wins,
    // and whatever merge returns when it is given; for types 0 and 5 it is 5 in all three cases,
    // and merge is not asked.
    int32_t of(int32_t type_a, int32_t type_b) const
    {
        if (merge != nullptr && type_a != 0 && type_b != 0)
            return merge(type_a, type_b, context);
        return b_type_wins ? (type_b != 0 ? type_b : type_a) : (type_a != 0 ? type_a : type_b);
    }
};

template <typename DefaultSteps>
void walk_pairs(fso *C, fso *A, fso *B, slp *pairs, const pair_typing &typing, DefaultSteps default_steps)
{
    // State i of C stands for pair i of the list, so C must be empty on entry and the list is
    // cleared first. With A holding 0 -a-> 1 and B holding 0 -a-> 1 and 0 -b-> 2, the pairs are
    // (0,0), (1,1) and (none,2), giving C three states. Both operands must have their transitions
    // sorted by label.
    const uint32_t d = bands_of(A);
    fso_trans_iterator ta(A), tb(B);
    if (!ta.ok() || !tb.ok())
        return;   // the memory error is raised
    std::vector<uint32_t> LA(d + 1), LB(d + 1);
    clear_slp(pairs);
    // An operand without states takes part as absent from the start, so the union is then a
    // renumbered copy of the other one's reachable part. With two empty operands, C stays empty.
    const int32_t start_a = A->nb_states > 0 ? 0 : NO_STATE, start_b = B->nb_states > 0 ? 0 : NO_STATE;
    if (start_a == NO_STATE && start_b == NO_STATE)
        return;
    in_add_slp(pairs, start_a, start_b);
    bool ok = true;
    // in_add_slp gives the number of the pair, a new one or the one it already had, and that
    // number is the target state. The target may not exist in C yet: it is created when the loop
    // below reaches that pair.
    auto add = [&](uint32_t from, const uint32_t *L, int32_t a, int32_t b) {
        const uint32_t to = in_add_slp(pairs, a, b);
        if (to == QV_NONE) {
            ok = false;
            return;
        }
        C->slots.addTrans(C, from, L, to);
    };
    // The list is both the queue of pairs still to expand and the numbering of C. It grows while
    // the loop runs, so its length is read again at each turn, and the walk ends when no
    // transition yields a new pair.
    for (uint32_t i = 0; ok && i < nb_elts_slp(pairs); i++) {
        if (!add_state(C))
            break;
        int32_t a = 0, b = 0;
        get_pair_slp(&a, &b, i, pairs);
        const auto sa = static_cast<uint32_t>(a), sb = static_cast<uint32_t>(b);
        // Once an operand has dropped out it does not come back: the remaining paths copy the
        // other operand alone, keeping its types and labels.
        if (a == NO_STATE) {
            if (const int32_t type = B->slots.stateType(B, sb); type != 0)
                C->slots.setStateType(C, i, type);
            for (void *y = tb.first(sb); ok && y != nullptr; y = tb.next()) {
                B->slots.labelsX(B, LB.data(), y);
                add(i, LB.data(), NO_STATE, static_cast<int32_t>(B->slots.arrStateX(B, y)));
            }
            continue;
        }
        if (b == NO_STATE) {
            if (const int32_t type = A->slots.stateType(A, sa); type != 0)
                C->slots.setStateType(C, i, type);
            for (void *x = ta.first(sa); ok && x != nullptr; x = ta.next()) {
                A->slots.labelsX(A, LA.data(), x);
                add(i, LA.data(), static_cast<int32_t>(A->slots.arrStateX(A, x)), NO_STATE);
            }
            continue;
        }
        const int32_t type_a = A->slots.stateType(A, sa), type_b = B->slots.stateType(B, sb);
        const int32_t type = typing.of(type_a, type_b);
        if (type != 0)
            C->slots.setStateType(C, i, type);
        // The labels of the current transition on each side are held in LA and LB and reloaded at
        // each advance, so the comparison in the loop sees the heads of the two lists.
        void *x = ta.first(sa), *y = tb.first(sb);
        if (x != nullptr)
            A->slots.labelsX(A, LA.data(), x);
        if (y != nullptr)
            B->slots.labelsX(B, LB.data(), y);
        auto advance_a = [&] {
            x = ta.next();
            if (x != nullptr)
                A->slots.labelsX(A, LA.data(), x);
        };
        auto advance_b = [&] {
            y = tb.next();
            if (y != nullptr)
                B->slots.labelsX(B, LB.data(), y);
        };
        // A merge of two sorted lists. For labels 1, 3 in A and 1, 2 in B, it gives 1 to a pair of
        // both targets, 2 to B's alone, and 3 to A's alone from the leftover loop. Equal labels
        // consume one transition from each side, so a label repeated in A matches B's occurrences
        // one by one, and any surplus goes on with B absent.
        while (ok && x != nullptr && y != nullptr) {
            const int order = cell_fso_cmp(LA.data(), LB.data(), d);
            if (order < 0) {
                add(i, LA.data(), static_cast<int32_t>(A->slots.arrStateX(A, x)), NO_STATE);
                advance_a();
            } else if (order > 0) {
                add(i, LB.data(), NO_STATE, static_cast<int32_t>(B->slots.arrStateX(B, y)));
                advance_b();
            } else {
                add(i, LA.data(), static_cast<int32_t>(A->slots.arrStateX(A, x)),
                    static_cast<int32_t>(B->slots.arrStateX(B, y)));
                advance_a();
                advance_b();
            }
        }
        for (; ok && x != nullptr; advance_a())
            add(i, LA.data(), static_cast<int32_t>(A->slots.arrStateX(A, x)), NO_STATE);
        for (; ok && y != nullptr; advance_b())
            add(i, LB.data(), NO_STATE, static_cast<int32_t>(B->slots.arrStateX(B, y)));
        if (ok)
            ok = default_steps(i, sa, sb, add);
    }
}

// Reads the automata after headers 543 in the stream, merging each into the current result
// with unite(spare, current, F); the two results alternate.
template <typename Unite> fso *unite_stream(fso *A, FILE *stream, Unite unite)
{
    if (QV_FAILED(A != nullptr) || QV_FAILED(stream != nullptr))
        return nullptr;
    const std::vector<alph_o *> alphabets = alphabets_of(A);
    const auto dim = static_cast<uint32_t>(alphabets.size());
    // Two results are needed because a union reads the current automaton while it writes the next
    // one. The first automaton read makes results[0] from A, the second makes results[1] from
    // results[0], the third reuses results[0], and so on.
    fso *results[2] = {init_fso_from_model(dim, alphabets.data(), 1), init_fso_from_model(dim, alphabets.data(), 1)};
    auto release_results = [&] {
        rm_fsobject(results[0]);
        rm_fsobject(results[1]);
    };
    if (results[0] == nullptr || results[1] == nullptr) {
        release_results();
        return nullptr;
    }
    fso *current = A;
    int spare = 0;
    bool failed = false;
    for (;;) {
        // A stream that ends (or a header that is not an automaton's) ends the union.
        if (feof(stream) || read_file_type(stream, nullptr) != FSO_FILE_TYPE || feof(stream))
            break;
        fso *F = read_fsobject(stream);
        if (F == nullptr) {
            failed = true;   // the reader raised its error
            break;
        }
        // The automaton from the stream is the one renumbered. The current one keeps its letters,
        // though its alphabets may gain texts.
        if (!make_alph_agree_for_union_fso(F, current)) {
            QV_RAISE(QV_ERR_ERROR, incompatible_alphabets);
            rm_fsobject(F);
            failed = true;
            break;
        }
        fso *into = results[spare];
        // The spare still holds the union from two rounds ago, so it is emptied before reuse.
        empty_result(into);
        unite(into, current, F);
        rm_fsobject(F);
        current = into;
        spare = 1 - spare;
    }
    // A stays with the caller, also on failure; the partial unions are given up.
    if (failed) {
        release_results();
        return nullptr;
    }
    // When nothing was merged, both results are released and A itself is returned, so a caller
    // must compare the result with A before releasing the two. Otherwise the other result is the
    // answer and belongs to the caller.
    rm_fsobject(results[spare]);
    if (current == A)
        rm_fsobject(results[1 - spare]);
    return current;
}

}   // namespace

// Lexicographic on unsigned cells, first band first: (2, 9) comes before (3, 1), and (2, 9) before
// (2, 10). With n of 0 any two vectors are equal. The pair walk depends on operands being sorted
// in this same order.
int cell_fso_cmp(const uint32_t *x, const uint32_t *y, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++)
        if (x[i] != y[i])
            return x[i] > y[i] ? 1 : -1;
    return 0;
}

// A test without changes. Unlinked alphabets pass when neither is of type ALPH_DICTIONARY; a
// missing alphabet on one side fails against a dictionary on the other.
int is_unified_with_alph_fso(fso *G, alph_o *T, uint32_t b)
{
    alph_o *P = alph_of(G, b);
    if (linked(T, P))
        return 1;
    const bool t_dic = T != nullptr && T->type == ALPH_DICTIONARY, p_dic = P != nullptr && P->type == ALPH_DICTIONARY;
    return !t_dic && !p_dic ? 1 : 0;
}

int are_alph_unified_fso(fso *F, fso *G)
{
    const uint32_t dim = bands_of(F);
    for (uint32_t b = 0; b < dim; b++)
        if (!is_unified_with_alph_fso(G, alph_of(F, b), b))
            return 0;
    return 1;
}

// Changes F to suit T, trying the cheapest way first: nothing to do, then a plain switch of
// alphabet, then a renumbering of the band.
int unify_alph_o_for_fso(fso *F, alph_o *T, uint32_t b)
{
    if (QV_FAILED(F != nullptr))
        return 0;
    alph_o *P = alph_of(F, b);
    if (T == nullptr || linked(T, P))
        return 1;   // nothing to agree with, or already one alphabet
    if (T->type == ALPH_DICTIONARY) {
        // Two alphabets over one dictionary object share their numbering, so the letters in the
        // transitions stay valid and switching the alphabet is enough.
        if (P != nullptr && P->object == T->object) {
            F->slots.setAlph(F, b, T);
            return 1;
        }
    } else if (T->type != ALPH_WORD_SEQUENCE) {
        return 1;   // letters that mean the same in every alphabet of the kind
    }
    // What remains needs translation through texts, which calls for a dictionary or a word
    // sequence on F's side too. An F without an alphabet on this band is refused here.
    if (!is_dictionary(P) || F->slots.setAlph == nullptr)
        return 0;
    return relabel_band(F, P, T, b) ? 1 : 0;
}

// F is adapted to G, so the argument order matters: F's labels are renumbered while G's alphabets
// can grow. G may have more bands than F; the extra ones are not looked at.
int make_alph_agree_for_union_fso(fso *F, fso *G)
{
    if (QV_FAILED(F != nullptr) || QV_FAILED(G != nullptr))
        return 0;
    const uint32_t dim = bands_of(F);
    if (bands_of(G) < dim)
        return 0;
    // Bands are treated one after the other. If band 1 fails, band 0 has already been converted,
    // so a refused F may be partly in G's letters.
    for (uint32_t b = 0; b < dim; b++)
        if (!unify_alph_o_for_fso(F, alph_of(G, b), b))
            return 0;
    return 1;
}

namespace {
void union_typed_buff(fso *C, fso *A, fso *B, slp *pairs, union_type_merge merge, void *context);
void union_default_typed_buff(fso *C, fso *A, fso *B, slp *pairs, union_type_merge merge, void *context);
fso *union_typed(fso *A, fso *B, union_type_merge merge, void *context);
}  // namespace

// Does not bring the alphabets together: labels are compared as numbers, so the caller must have
// made them agree. C must be a different object from A and B, since it is emptied before they are
// read. The pair list is work space, cleared before and after the walk.
void union_fso_buff(fso *C, fso *A, fso *B, slp *pairs)
{
    union_typed_buff(C, A, B, pairs, nullptr, nullptr);
}

void union_fso_default_buff(fso *C, fso *A, fso *B, slp *pairs)
{
    union_default_typed_buff(C, A, B, pairs, nullptr, nullptr);
}

fso *union_fso(fso *A, fso *B)
{
    return union_typed(A, B, nullptr, nullptr);
}

// The merge is asked for pairs whose two states are both final; its context pointer is handed on
// unchanged. If it returns 0, the state is left without a type.
fso *union_fso_merge_types(fso *A, fso *B, union_type_merge merge, void *context)
{
    return union_typed(A, B, merge, context);
}

namespace {
void union_typed_buff(fso *C, fso *A, fso *B, slp *pairs, union_type_merge merge, void *context)
{
    if (QV_FAILED(C != nullptr) || QV_FAILED(A != nullptr) || QV_FAILED(B != nullptr) || QV_FAILED(pairs != nullptr))
        return;
    if (!same_bands(C, A, B))
        return;
    operand_props props_a(A), props_b(B);
    props *pa = props_a.get(), *pb = props_b.get();
    if (pa == nullptr || pb == nullptr)
        return;   // no memory: reported
    // A default band on either operand sends the call to the default version, where B's type wins
    // on doubly final states unless a merge is given; in the plain walk below it is A's.
    if (pa->default_band != QV_NONE || pb->default_band != QV_NONE) {
        union_default_typed_buff(C, A, B, pairs, merge, context);
        return;
    }
    empty_result(C);
    // The loops must be in place before the walk starts. Each operand gets loops for the other's
    // anchors, and the calls change anchor_letters but not the start and end flags they read, so
    // their order does not matter.
    add_anchor_loops(A, pa, pb);
    add_anchor_loops(B, pb, pa);
    walk_pairs(C, A, B, pairs, pair_typing{false, merge, context},
               [](uint32_t, uint32_t, uint32_t, auto &) { return true; });
    clear_slp(pairs);
    set_union_props(C, pa, pb, false);
}

void union_default_typed_buff(fso *C, fso *A, fso *B, slp *pairs, union_type_merge merge, void *context)
{
    if (QV_FAILED(C != nullptr) || QV_FAILED(A != nullptr) || QV_FAILED(B != nullptr) || QV_FAILED(pairs != nullptr))
        return;
    if (!same_bands(C, A, B))
        return;
    operand_props props_a(A), props_b(B);
    props *pa = props_a.get(), *pb = props_b.get();
    if (pa == nullptr || pb == nullptr)
        return;   // no memory: reported
    add_anchor_loops(A, pa, pb);
    add_anchor_loops(B, pb, pa);
    empty_result(C);
    const uint32_t d = bands_of(A);
    fso_trans_iterator ta(A), tb(B), probe_a(A), probe_b(B);
    if (!ta.ok() || !tb.ok() || !probe_a.ok() || !probe_b.ok())
        return;
    // Gives the default letter on the operand's default band, or QV_NONE when the band is unset or
    // out of range; default_step then does nothing for that operand.
    auto default_of = [](const props *p) {
        return p->default_band != QV_NONE && p->default_band < p->dim ? p->defaults[p->default_band] : QV_NONE;
    };
    const uint32_t vA = default_of(pa), vB = default_of(pb);
    std::vector<uint32_t> L(d + 1), other(d + 1);
    // The default step of X (state x) against Y (state y): X's default transition also reads
    // every letter on X's default band that y names and x does not.
    auto default_step = [&](fso *X, const props *px, uint32_t vx, fso_trans_iterator &cursor_x,
                            fso_trans_iterator &probe_x, fso *Y, uint32_t vy, fso_trans_iterator &cursor_y,
                            uint32_t x_state, uint32_t y_state, bool x_is_a, uint32_t from, auto &add) {
        const uint32_t k = px->default_band;
        if (k == QV_NONE || k >= d || vx == QV_NONE)
            return;
        // The default transition is looked up by its letter on band k, and the first one found is
        // used. Its target and labels are read out before the loop over Y's transitions begins.
        void *def = X->slots.firstTransLetX(X, cursor_x.get(), x_state, vx, k);
        if (def == nullptr)
            return;
        const uint32_t tx = X->slots.arrStateX(X, def);
        X->slots.labelsX(X, L.data(), def);
        for (void *y = cursor_y.first(y_state); y != nullptr; y = cursor_y.next()) {
            // Say x has its default to 4 and letter 2 to 5, while y has letter 3 to 7. The merge
            // has already given 3 to (none, 7); this step adds 3 to (4, 7), since x would read 3
            // by its default. A letter 2 in y would be skipped because x names it, and so is y's
            // own default letter.
            const uint32_t letter = Y->slots.labelX(Y, y, k);
            if (letter == vy || X->slots.firstTransLetX(X, probe_x.get(), x_state, letter, k) != nullptr)
                continue;
            // The cells holding X's default letters read the letter itself.
            for (uint32_t c = 0; c < d; c++)
                other[c] = c < px->dim && px->defaults[c] != QV_NONE && L[c] == px->defaults[c] ? letter : L[c];
            const auto ty = static_cast<int32_t>(Y->slots.arrStateX(Y, y));
            // Pairs are stored with A's state first, whichever operand X is.
            if (x_is_a)
                add(from, other.data(), static_cast<int32_t>(tx), ty);
            else
                add(from, other.data(), ty, static_cast<int32_t>(tx));
        }
    };
    // The step runs both ways, because each operand's default can cover letters that the other one
    // names.
    walk_pairs(C, A, B, pairs, pair_typing{true, merge, context}, [&](uint32_t i, uint32_t sa, uint32_t sb, auto &add) {
        default_step(A, pa, vA, ta, probe_a, B, vB, tb, sa, sb, true, i, add);
        default_step(B, pb, vB, tb, probe_b, A, vA, ta, sb, sa, false, i, add);
        return true;
    });
    clear_slp(pairs);
    set_union_props(C, pa, pb, true);
}

fso *union_typed(fso *A, fso *B, union_type_merge merge, void *context)
{
    if (QV_FAILED(A != nullptr) || QV_FAILED(B != nullptr))
        return nullptr;
    // A is renumbered in place into B's alphabets and stays so after the call; B's alphabets may
    // gain A's texts. The result is then built on A's alphabets as they stand after this
    // agreement, so they must be collected afterwards.
    if (bands_of(A) != bands_of(B) || !make_alph_agree_for_union_fso(A, B)) {
        QV_RAISE(QV_ERR_ERROR, incompatible_alphabets);
        return nullptr;
    }
    const std::vector<alph_o *> alphabets = alphabets_of(A);
    fso *C = init_fso_from_model(static_cast<uint32_t>(alphabets.size()), alphabets.data(), 1);
    if (C == nullptr)
        return nullptr;
    // A first size for the pair list: 14 for operands of 3 and 4 states, and at least 2 so that
    // two empty operands still get a list.
    slp *pairs = init_slp(std::max<uint32_t>(2 * (A->nb_states + B->nb_states), 2));
    if (pairs == nullptr) {
        rm_fsobject(C);
        return nullptr;
    }
    union_typed_buff(C, A, B, pairs, merge, context);
    free_slp(pairs);
    return C;
}
}  // namespace

// One pair list serves every round of the stream. The result may be A itself, as unite_stream
// returns it when no automaton follows.
fso *union_infile_fso(fso *A, FILE *stream)
{
    if (QV_FAILED(A != nullptr))
        return nullptr;
    slp *pairs = init_slp(std::max<uint32_t>(4 * A->nb_states, 4));
    if (pairs == nullptr)
        return nullptr;
    fso *result = unite_stream(A, stream, [&](fso *C, fso *X, fso *F) { union_fso_buff(C, X, F, pairs); });
    free_slp(pairs);
    return result;
}

fso *join_start_infile_fso(fso *A, FILE *stream)
{
    return unite_stream(A, stream, [](fso *C, fso *X, fso *F) { join_start_fso_buff(C, X, F); });
}

// Each step runs only if the one before gave an automaton, so in2 is not opened when in1 fails.
// The answer is 0 for any failure before saving, else what save_fso returns.
int union_fso_file(const char *out, const char *in1, const char *in2)
{
    if (QV_FAILED(out != nullptr) || QV_FAILED(in1 != nullptr) || QV_FAILED(in2 != nullptr))
        return 0;
    fso *A = load_fsobject(in1);
    fso *B = A != nullptr ? load_fsobject(in2) : nullptr;
    fso *U = B != nullptr ? union_fso(A, B) : nullptr;
    // An output that cannot be opened or written is reported by save_fso.
    const int ok = U != nullptr ? save_fso(out, U) : 0;
    rm_fsobject(U);
    rm_fsobject(B);
    rm_fsobject(A);
    return ok;
}

// Copies both automata side by side with a common start state, without pairing equal labels: if
// both starts read letter a, the result has two transitions on a. C must differ from A and B
// because it is emptied first, and the labels must already be in one numbering.
void join_start_fso_buff(fso *C, fso *A, fso *B)
{
    if (QV_FAILED(C != nullptr) || QV_FAILED(A != nullptr) || QV_FAILED(B != nullptr))
        return;
    if (!same_bands(C, A, B))
        return;
    if (C->nb_states != 0)
        empty_result(C);
    transition_walk wa(A), wb(B);
    const uint32_t n = A->nb_states;
    auto copy_state = [&](transition_walk &walk, uint32_t s, uint32_t at, auto place) {
        walk.each(s, [&](const uint32_t *L, uint32_t t) {
            C->slots.addTrans(C, at, L, place(t));
            return true;
        });
    };
    for (uint32_t s = 0; s < n; s++) {
        if (!add_state(C))
            return;
        C->slots.setStateType(C, s, A->slots.stateType(A, s));
        copy_state(wa, s, s, [](uint32_t t) { return t; });
    }
    if (B->nb_states == 0)
        return;
    // Without a state of A, B's states keep their numbers.
    const uint32_t shift = n == 0 ? 0 : n - 1;
    // B's start falls on state 0 and the others follow A's states. With 3 states in A the shift is
    // 2, so B's 1 and 2 become 3 and 4, the numbers add_state hands out next.
    auto place_b = [&](uint32_t t) { return t == 0 ? 0 : t + shift; };
    if (n == 0 && !add_state(C))
        return;
    // B's start type replaces A's when it is nonzero; a zero leaves A's type standing.
    if (const int32_t type = B->slots.stateType(B, 0); type != 0)
        C->slots.setStateType(C, 0, type);
    copy_state(wb, 0, 0, place_b);
    for (uint32_t s = 1; s < B->nb_states; s++) {
        if (!add_state(C))
            return;
        C->slots.setStateType(C, s + shift, B->slots.stateType(B, s));
        copy_state(wb, s, s + shift, place_b);
    }
}

// Adds S's paths to T in place, following T's transitions as far as labels match and growing new
// states after that. A state of S reached by two paths is copied once for each. T should be a
// tree: extending a state with several incoming paths would lengthen all of them. The labels must
// already be in one numbering.
void union_tree_fso(fso *T, fso *S)
{
    if (QV_FAILED(T != nullptr) || QV_FAILED(S != nullptr) || S->nb_states == 0 || !same_bands(T, T, S))
        return;
    if (T->nb_states == 0 && !add_state(T))
        return;
    const uint32_t d = bands_of(S);
    transition_walk ws(S), wt(T);
    struct pending {
        uint32_t s, t, depth;   // state of S, state of T, transitions from the start
    };
    std::vector<pending> stack{{0, 0, 0}};
    std::vector<std::pair<std::vector<uint32_t>, uint32_t>> out;
    while (!stack.empty()) {
        // An entry says that state s of S has been matched with state t of T. With T holding 0
        // -a-> 1 and S holding 0 -a-> 1 -b-> 2, the entry (0,0,0) finds a and pushes (1,1,1),
        // which lacks b and so creates state 2.
        const auto [s, t, depth] = stack.back();
        stack.pop_back();
        // A path longer than S has states goes round a cycle: the copy would never end.
        if (depth > S->nb_states) {
            // T keeps the states and transitions merged before the cycle was noticed.
            QV_RAISE(QV_ERR_ERROR, "union_tree_fso: the automaton to merge has a cycle");
            return;
        }
        // S's nonzero type replaces T's on a shared state, while a zero leaves T's type alone.
        if (const int32_t type = S->slots.stateType(S, s); type != 0)
            T->slots.setStateType(T, t, type);
        out.clear();
        ws.each(s, [&](const uint32_t *L, uint32_t s2) {
            // The label is copied because the walk's buffer is overwritten at the next transition,
            // and these entries are used after the walk has ended.
            out.emplace_back(std::vector<uint32_t>(L, L + d), s2);
            return true;
        });
        for (const auto &entry : out) {
            // Named, not bound: clang's lambdas cannot capture structured bindings.
            const std::vector<uint32_t> &L = entry.first;
            const uint32_t s2 = entry.second;
            // The first transition of t with the same label on all bands is taken, and returning
            // false stops the search there.
            uint32_t found = QV_NONE;
            wt.each(t, [&](const uint32_t *M, uint32_t t2) {
                if (cell_fso_cmp(L.data(), M, d) != 0)
                    return true;
                found = t2;
                return false;
            });
            if (found == QV_NONE) {
                // The count before the addition is the number the new state will get.
                found = T->nb_states;
                if (!add_state(T))
                    return;
                T->slots.addTrans(T, t, L.data(), found);
            }
            stack.push_back({s2, found, depth + 1});
        }
    }
}

// Checks the order that the pair walk needs of its operands. The state pointer receives the first
// state found out of order and is not written when the answer is 1.
int are_trans_ordered_for_union_fso(fso *f, uint32_t *state)
{
    if (QV_FAILED(f != nullptr))
        return 0;
    const uint32_t d = bands_of(f);
    transition_walk walk(f);
    std::vector<uint32_t> previous(d);
    for (uint32_t s = 0; s < f->nb_states; s++) {
        bool first = true, ordered = true;
        walk.each(s, [&](const uint32_t *L, uint32_t) {
            // Only a drop from one label to the next counts as disorder; equal neighbours are
            // accepted. The first transition of each state has no predecessor, so the previous
            // state's last label is not compared with it.
            if (!first && cell_fso_cmp(previous.data(), L, d) > 0) {
                ordered = false;
                return false;
            }
            first = false;
            std::copy(L, L + d, previous.begin());
            return true;
        });
        if (!ordered) {
            if (state != nullptr)
                *state = s;
            return 0;
        }
    }
    return 1;
}
