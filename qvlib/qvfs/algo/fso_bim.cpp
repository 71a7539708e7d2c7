// Bimachine construction through the fso slots.
#include "qvfs/algo/fso_bim.h"

#include <algorithm>
#include <vector>

#include "qvfs/alph/alph_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_model.h"
#include "qvmemd/mem.h"
#include "qvstd/dl_tab.h"
#include "qvstd/list_set.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/tables_2d.h"
#include "zade/alph_o.h"
#include "zade/lset.h"
#include "zade/slp.h"

namespace {

// Splits a two-band transducer T into a right automaton that reads the input backward and a left
// one that reads the right one's transition numbers and writes T's output. build_det_backward
// makes the right automaton by subset construction from T's final states, and records in rows
// which T states each of its states holds and in sets the inverse. build_from_fso_bim then runs a
// forward subset construction from T's state 0 and uses both tables to find, for each step, the
// right transitions that agree with it. In both constructions the set table serves as the work
// queue, and a set's number is its state's number.
struct edge {
    // The meaning of the fields depends on the list: in a reverse list target is the state the
    // transition leaves, and in the list of right transitions out is the transition number.
    uint32_t in, out, target;
};

// The transitions of every state of T, in the order its slots list them; *ok becomes false
// when no iterator could be had (the lists would be silently empty).
std::vector<std::vector<edge>> edges_of(fso *T, bool *ok)
{
    std::vector<std::vector<edge>> all(T->nb_states);
    uint32_t L[2] = {0, 0};
    fso_trans_iterator it(T);
    if (!it.ok() && T->nb_states > 0)
        *ok = false;
    for (uint32_t s = 0; s < T->nb_states && it.ok(); s++)
        for (void *t = it.first(s); t != nullptr; t = it.next()) {
            T->slots.labelsX(T, L, it.get());
            all[s].push_back({L[0], L[1], T->slots.arrStateX(T, it.get())});
        }
    return all;
}

bool usable(fso *T)
{
    const fso_slots &s = T->slots;
    // Exactly two bands are required because labelsX writes into arrays of two labels.
    return s.spaceDim != nullptr && s.spaceDim(T) == 2 && s.stateType != nullptr && s.getTransX != nullptr &&
           s.firstTransX != nullptr && s.nextTransX != nullptr && s.labelsX != nullptr && s.arrStateX != nullptr;
}

// Sorted, without duplicates, ended for the set table.
std::vector<int32_t> as_key(std::vector<uint32_t> members)
{
    // One order without repeats gives equal sets equal keys, hence one number: members 5, 2, 5
    // become 2, 5 and the end mark. An empty set is the end mark alone.
    std::sort(members.begin(), members.end());
    members.erase(std::unique(members.begin(), members.end()), members.end());
    std::vector<int32_t> key(members.begin(), members.end());
    key.push_back(static_cast<int32_t>(QV_END_OF_LIST));
    return key;
}

std::vector<uint32_t> members_of(const lset *sets, uint32_t id)
{
    // Returning a copy lets the callers add sets to the same table while they walk the members.
    std::vector<uint32_t> m;
    for (const int32_t *v = elt_lset(sets, id); *v != static_cast<int32_t>(QV_END_OF_LIST); v++)
        m.push_back(static_cast<uint32_t>(*v));
    return m;
}

}   // namespace

// The zeroed block starts with owner 0, count 0 and no automata, so rm_bim with owner 0 frees a
// fresh one.
bim *init_bim() { return static_cast<bim *>(qv_alloc0(sizeof(bim))); }

void rm_bim(bim *b, int32_t owner)
{
    // A wrong owner leaves the bimachine untouched. Counts 0 and 1 both free the struct, while a
    // count of 3 only drops to 2.
    if (b == nullptr || b->owner != owner)
        return;
    if (b->count < 2)
        qv_free(b);
    else
        b->count--;
}

// After reading a suffix backward, the right automaton stands in the set of T states from which
// that suffix can reach a final state. sets is appended to without being cleared, so it must
// arrive empty; after a null return both tables may be partly filled.
fso *build_det_backward(dl2_tab *rows, long_list_set *sets, fso *T)
{
    if (T == nullptr || !usable(T)) {
        QV_RAISE(QV_ERR_ERROR, "build_det_backward: a two-band transducer with transition iterators is needed\n");
        return nullptr;
    }
    const uint32_t n = T->nb_states;
    // The reverse of T, visited state by state.
    std::vector<std::vector<edge>> reverse(n);
    bool ok = true;   // false once an allocation was refused: the result would lack parts
    const std::vector<std::vector<edge>> forward = edges_of(T, &ok);
    for (uint32_t p = 0; p < n; p++)
        for (const edge &e : forward[p])
            if (e.target < n)
                reverse[e.target].push_back({e.in, e.out, p});
    fso *R = init_fso_from_fso_model(T, 1);
    lset *known = init_lset(n + 1, 4 * (n + 1));
    slp *numbers = init_slp(1000);
    if (!ok || R == nullptr || known == nullptr || numbers == nullptr) {
        rm_fsobject(R);
        free_lset(known);
        free_slp(numbers);
        return nullptr;
    }
    R->slots.clear(R);
    // A number equal to the previous element count means the set is new, and only then are the
    // tables written, so no state is listed twice. If 2, 5 is new as set 3, row 3 becomes 2, 5 and
    // the end mark, and 3 is pushed on the lists of 2 and 5. The end mark is stored in the row
    // because right_holds stops on it, but it is not pushed as a member.
    auto intern = [&](const std::vector<int32_t> &key) {
        const uint32_t before = nb_elts_lset(known);
        const uint32_t id = in_add_lset(known, key.data());
        if (id == QV_NONE)
            ok = false;
        if (id == before)
            for (size_t c = 0; c < key.size(); c++) {
                if (set_at_dl2_tab(rows, id, static_cast<uint32_t>(c), key[c]) == nullptr)
                    ok = false;
                if (c + 1 < key.size() &&
                    forward_push_cell_long_list_set(sets, static_cast<uint32_t>(key[c]), static_cast<int32_t>(id)) == 0)
                    ok = false;
            }
        return id;
    };
    std::vector<uint32_t> finals;
    for (uint32_t s = 0; s < n; s++)
        if (T->slots.stateType(T, s) != 0)
            finals.push_back(s);
    // The set of final states is interned first and so becomes state 0, the start of the backward
    // reading. Without final states it is the empty set, which has no transitions.
    intern(as_key(finals));
    uint32_t L[2];
    for (uint32_t j = 0; ok && j < nb_elts_lset(known); j++) {
        const std::vector<uint32_t> S = members_of(known, j);
        R->slots.addState(R);
        // The state number must match the set number, since targets are given as set numbers,
        // often before their state is added in a later round.
        if (R->nb_states != j + 1) {
            ok = false;
            break;
        }
        // Reading backward is complete when T's initial state 0 is among the members.
        if (std::find(S.begin(), S.end(), 0u) != S.end())
            R->slots.setStateType(R, j, FSO_FINAL);
        std::vector<uint32_t> done;
        for (size_t i = 0; i < S.size(); i++)
            for (const edge &e : reverse[S[i]]) {
                const uint32_t v = e.in;
                if (std::find(done.begin(), done.end(), v) != done.end())
                    continue;
                done.push_back(v);
                std::vector<uint32_t> next;
                // Starting at member i is enough: had an earlier member carried v, v would already
                // be in done.
                for (size_t k = i; k < S.size(); k++)
                    for (const edge &f : reverse[S[k]])
                        if (f.in == v)
                            next.push_back(f.target);
                const uint32_t target = intern(as_key(next));
                L[0] = v;
                // A state has one transition per letter here, so numbering the pair of letter and
                // source state identifies the transition. The left automaton reads these numbers.
                L[1] = in_add_slp(numbers, static_cast<int32_t>(v), static_cast<int32_t>(j));
                if (target == QV_NONE || L[1] == QV_NONE) {
                    ok = false;
                    // This leaves only the innermost loop; the cleared ok ends the outer one and
                    // has the partial automaton released.
                    break;
                }
                R->slots.addTrans(R, j, L, target);
            }
    }
    free_lset(known);
    free_slp(numbers);
    if (!ok) {
        rm_fsobject(R);
        return nullptr;
    }
    return R;
}

bim *build_from_fso_bim(fso *T)
{
    dl2_tab *rows = init_dl2_tab(16);
    long_list_set *sets = init_long_list_set(64, 1);
    // T is checked only inside build_det_backward, so the null return below also protects the
    // later uses of T's slots.
    fso *R = rows != nullptr && sets != nullptr ? build_det_backward(rows, sets, T) : nullptr;
    if (R == nullptr) {
        free_dl2_tab(rows);
        rm_long_list_set(sets);
        return nullptr;
    }
    // Transition numbers outgrow a byte: L reads them on an integer band.
    alph_o *alphabets[2] = {new_alp_int_alph_o(0), T->slots.getAlph != nullptr ? T->slots.getAlph(T, 1) : nullptr};
    if (alphabets[1] == nullptr)
        alphabets[1] = get_alp_ascii_alph_o(0);
    // The new automaton takes its own use of each alphabet.
    fso *Lf = alphabets[0] != nullptr && alphabets[1] != nullptr ? init_fso_from_model(2, alphabets, 1) : nullptr;
    // A count of 0 marks an alphabet that nobody has taken, so it is removed here; T's own
    // alphabet, when in use, stays.
    if (Lf == nullptr)
        for (alph_o *a : alphabets)
            if (a != nullptr && a->count == 0)
                rm_alph_o(a, 0);
    lset *known = init_lset(T->nb_states + 1, 4 * (T->nb_states + 1));
    dl_tab *holders = init_dl_tab(16);
    bim *b = init_bim();
    if (Lf == nullptr || known == nullptr || holders == nullptr || b == nullptr) {
        rm_fsobject(R);
        rm_fsobject(Lf);
        free_lset(known);
        free_dl_tab(holders);
        qv_free(b);
        free_dl2_tab(rows);
        rm_long_list_set(sets);
        return nullptr;
    }
    bool ok = true;   // false once an allocation was refused
    const std::vector<std::vector<edge>> forward = edges_of(T, &ok);
    const uint32_t n = T->nb_states;
    // R's transitions by source state: (letter, number, target).
    std::vector<std::vector<edge>> right(R->nb_states);
    {
        uint32_t L[2];
        fso_trans_iterator it(R);
        if (!it.ok() && R->nb_states > 0)
            ok = false;
        for (uint32_t s = 0; s < R->nb_states && it.ok(); s++)
            for (void *t = it.first(s); t != nullptr; t = it.next()) {
                R->slots.labelsX(R, L, it.get());
                right[s].push_back({L[0], L[1], R->slots.arrStateX(R, it.get())});
            }
    }
    // Tells whether right state k holds T state d. The scan relies on the end mark closing each
    // row, so k must be a state of the right automaton.
    auto right_holds = [&](uint32_t k, uint32_t d) {
        for (uint32_t c = 0;; c++) {
            const auto v = static_cast<uint32_t>(get_at_dl2_tab(rows, k, c));
            if (v == QV_END_OF_LIST)
                return false;
            if (v == d)
                return true;
        }
    };
    // The forward construction starts from T's state 0 alone. When T has no states the member is
    // out of range and skipped below, which leaves one left state without transitions.
    const std::vector<int32_t> start{0, static_cast<int32_t>(QV_END_OF_LIST)};
    if (in_add_lset(known, start.data()) == QV_NONE)
        ok = false;
    uint32_t L[2];
    for (uint32_t i = 0; ok && i < nb_elts_lset(known); i++) {
        const std::vector<uint32_t> S = members_of(known, i);
        Lf->slots.addState(Lf);
        if (Lf->nb_states != i + 1) {
            ok = false;
            break;
        }
        std::vector<uint32_t> handled, numbers_added;
        for (size_t m = 0; m < S.size(); m++) {
            const uint32_t p = S[m];
            if (p >= n)
                continue;
            // Later members overwrite earlier ones, so the type of the highest-numbered final
            // member wins: members 2 and 4 with types 5 and 7 give 7.
            if (T->slots.stateType(T, p) != 0)
                Lf->slots.setStateType(Lf, i, T->slots.stateType(T, p));
            for (size_t e = 0; e < forward[p].size(); e++) {
                const edge &tr = forward[p][e];
                if (tr.target >= n)
                    continue;
                const uint32_t a = tr.in;
                if (std::find(handled.begin(), handled.end(), a) != handled.end())
                    continue;
                handled.push_back(a);
                // The targets of letter a are gathered from here onward only, since an earlier
                // usable transition on a would have put it in handled.
                std::vector<uint32_t> next{tr.target};
                for (size_t f = e + 1; f < forward[p].size(); f++)
                    if (forward[p][f].in == a && forward[p][f].target < n)
                        next.push_back(forward[p][f].target);
                for (size_t k = m + 1; k < S.size(); k++)
                    if (S[k] < n)
                        for (const edge &f : forward[S[k]])
                            if (f.in == a && f.target < n)
                                next.push_back(f.target);
                const std::vector<int32_t> key = as_key(next);
                const uint32_t B = in_add_lset(known, key.data());
                if (B == QV_NONE) {
                    ok = false;
                    continue;
                }
                for (const int32_t *d = key.data(); *d != static_cast<int32_t>(QV_END_OF_LIST); d++) {
                    const uint32_t count = dump_list_long_list_set(holders, static_cast<uint32_t>(*d), sets);
                    // These are the right states that hold d, meaning the rest of the input can be
                    // accepted from d.
                    const std::vector<int32_t> rs(get_pointer_dl_tab(holders), get_pointer_dl_tab(holders) + count);
                    for (int32_t r : rs)
                        for (const edge &rt : right[static_cast<uint32_t>(r)]) {
                            if (rt.in != a)
                                continue;
                            // The output is that of a transition into d from a member that
                            // the right state allows, rather than the last one recorded for
                            // d: several members may reach d with different outputs.
                            uint32_t output = QV_NONE;
                            for (uint32_t s : S) {
                                // The source must lie both in the left set, reachable from the
                                // start, and in the right state entered. The first such member
                                // with a matching transition supplies the output.
                                if (s >= n || output != QV_NONE || !right_holds(rt.target, s))
                                    continue;
                                for (const edge &f : forward[s])
                                    if (f.in == a && f.target == static_cast<uint32_t>(*d)) {
                                        output = f.out;
                                        break;
                                    }
                            }
                            if (output == QV_NONE)
                                continue;
                            // A number stands for one letter and one right state, so meeting it
                            // again means two different targets can both finish the same input.
                            // The first transition stays and the later one is dropped, which keeps
                            // the left automaton deterministic on its numbers.
                            if (std::find(numbers_added.begin(), numbers_added.end(), rt.out) != numbers_added.end()) {
                                QV_RAISE(QV_ERR_ERROR, "the grammar is abiguous");
                                continue;
                            }
                            numbers_added.push_back(rt.out);
                            L[0] = rt.out;
                            L[1] = output;
                            Lf->slots.addTrans(Lf, i, L, B);
                        }
                }
            }
        }
    }
    free_lset(known);
    free_dl_tab(holders);
    free_dl2_tab(rows);
    rm_long_list_set(sets);
    // The counts are raised only after success, so here both automata are simply removed and the
    // empty bimachine is freed directly.
    if (!ok) {
        rm_fsobject(R);
        rm_fsobject(Lf);
        qv_free(b);
        return nullptr;
    }
    b->right = R;
    b->left = Lf;
    // The bimachine records its own use of each automaton.
    R->count++;
    Lf->count++;
    return b;
}
