// Loop automata of a German compound dictionary: the boundary letters turned into paths
// back to the start of the right factors.
#include "qvmrph/mdic/mdic_germanic_loops.h"

#include <vector>

#include "qvfs/algo/fso_model.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

namespace {

struct boundary_letters {
    uint32_t hash = QV_NONE;          // "#"
    uint32_t bang = QV_NONE;          // "!"
    uint32_t loop_target = QV_NONE;   // the state 0 reaches by "!"; QV_NONE when absent
};

uint32_t letter_of(fso *source, const char *text)
{
    alph_o *a = source->slots.getAlph != nullptr ? source->slots.getAlph(source, 0) : nullptr;
    return a != nullptr ? inString_alph_o(a, text, nullptr) : QV_NONE;
}

boundary_letters find_boundaries(fso *source, void *it)
{
    boundary_letters b;
    b.hash = letter_of(source, "#");
    b.bang = letter_of(source, "!");
    if (b.bang != QV_NONE && source->nb_states > 0) {
        void *t = source->slots.firstTransLetX(source, it, 0, b.bang, 0);
        if (t != nullptr)
            b.loop_target = source->slots.arrStateX(source, t);
    }
    return b;
}

// The result state s exists (states added up to it); false when memory ran out.
bool reach_state(fso *result, uint32_t s)
{
    while (result->nb_states <= s) {
        const uint32_t before = result->nb_states;
        result->slots.addState(result);
        if (result->nb_states <= before)
            return false;
    }
    return true;
}

// The result's state s, of the type of the source's state s; false when memory ran out.
bool copy_state(fso *result, fso *source, uint32_t s)
{
    if (!reach_state(result, s))
        return false;
    result->slots.setStateType(result, s, source->slots.stateType(source, s));
    return true;
}

// Room for the labels of one transition of the source, every band.
std::vector<uint32_t> label_buffer(fso *source)
{
    const uint32_t dim = source->slots.spaceDim(source);
    return std::vector<uint32_t>(dim > 0 ? dim : 1, 0);
}

// Adds the transition; false when the result could not take it (memory ran out).
bool add_arc(fso *result, uint32_t from, const uint32_t *labels, uint32_t to)
{
    const uint32_t before = result->nb_transitions;
    result->slots.addTrans(result, from, labels, to);
    return result->nb_transitions > before;
}

// A new state of the result; QV_NONE when memory ran out.
uint32_t new_state(fso *result)
{
    const uint32_t s = result->nb_states;
    return reach_state(result, s) ? s : QV_NONE;
}

fso *new_result(fso *source, fso_trans_iterator &it)
{
    if (source == nullptr || !it.ok())
        return nullptr;
    return init_fso_from_fso_model(source, 1);
}

// The start every loop automaton shares: the source's iterator, an empty result of its model
// and its boundary letters, handed to build(source, it, result, boundaries), which gives the
// result or drops it.
template <typename Build>
fso *with_loop_start(fso *source, Build build)
{
    fso_trans_iterator it(source);
    fso *result = new_result(source, it);
    if (result == nullptr)
        return nullptr;
    const boundary_letters b = find_boundaries(source, it.get());
    return build(source, it, result, b);
}

constexpr uint32_t KEEP_SUBSEQUENTIAL = QV_NONE;

// Determinism as given, tree and acyclicity unknown, band 0's subsequentiality set unless
// KEEP_SUBSEQUENTIAL.
void set_props(fso *result, uint8_t deterministic, uint32_t subsequential)
{
    props *p = result->slots.props != nullptr ? result->slots.props(result) : nullptr;
    if (p == nullptr)
        return;
    p->deterministic = deterministic;
    p->tree = PROP_UNKNOWN;
    p->acyclic = PROP_UNKNOWN;
    if (subsequential != KEEP_SUBSEQUENTIAL && p->subsequential != nullptr && p->dim > 0)
        p->subsequential[0] = static_cast<uint8_t>(subsequential);
}

uint8_t determinism_of(fso *source)
{
    props *p = source->slots.props != nullptr ? source->slots.props(source) : nullptr;
    return p != nullptr ? p->deterministic : PROP_UNKNOWN;
}

void drop(fso *&result)
{
    rm_fsobject(result);
    result = nullptr;
}

// The simplified loops, band 0 only or every band ("!" then left out).
fso *simplified_loops(fso *source, fso_trans_iterator &it, fso *result, const boundary_letters &b, bool all_bands)
{
    std::vector<uint32_t> labels = label_buffer(source);
    const uint32_t n = source->nb_states;
    for (uint32_t i = 0; i < n; i++) {
        if (!copy_state(result, source, i)) {
            drop(result);
            return nullptr;
        }
        for (void *t = it.first(i); t != nullptr; t = it.next()) {
            const uint32_t l = source->slots.labelX(source, t, 0);
            if (all_bands) {
                if (l == b.bang)
                    continue;
                source->slots.labelsX(source, labels.data(), t);
            } else {
                labels[0] = l;
            }
            uint32_t target = source->slots.arrStateX(source, t);
            if (l == b.hash) {
                if (b.loop_target == QV_NONE)
                    continue;   // no right factors to loop to
                target = b.loop_target;
            }
            if (!add_arc(result, i, labels.data(), target)) {
                drop(result);
                return nullptr;
            }
        }
    }
    if (all_bands)
        set_props(result, PROP_UNKNOWN, KEEP_SUBSEQUENTIAL);
    else
        set_props(result, determinism_of(source), determinism_of(source));
    return result;
}

bool is_vowel(uint32_t letter)
{
    switch (letter) {
    case 'a': case 'e': case 'i': case 'o': case 'u': case 'y': case 0xE4: case 0xF6:
        return true;
    default:
        return false;
    }
}

struct arc {
    uint32_t label;
    uint32_t target;
};

void arcs_of(fso *source, fso_trans_iterator &it, uint32_t s, std::vector<arc> &out)
{
    out.clear();
    for (void *t = it.first(s); t != nullptr; t = it.next())
        out.push_back({source->slots.labelX(source, t, 0), source->slots.arrStateX(source, t)});
}

// A transition of the renumbered result: from a result state, to a source state or a
// spare slot (renumbered at the end).
struct pending_arc {
    uint32_t from;
    uint32_t label;
    uint32_t to;
};

fso *full_loops(fso *source, fso_trans_iterator &it, fso *result, const boundary_letters &b)
{
    const uint32_t n = source->nb_states;
    std::vector<bool> has_hash(n, false);
    if (b.hash != QV_NONE)
        for (uint32_t i = 0; i < n; i++)
            has_hash[i] = source->slots.firstTransLetX(source, it.get(), i, b.hash, 0) != nullptr;
    std::vector<uint32_t> labels = label_buffer(source);
    for (uint32_t i = 0; i < n; i++) {
        if (!copy_state(result, source, i)) {
            drop(result);
            return nullptr;
        }
        for (void *t = it.first(i); t != nullptr; t = it.next()) {
            const uint32_t l = source->slots.labelX(source, t, 0);
            if (l == b.hash || l == b.bang)
                continue;
            source->slots.labelsX(source, labels.data(), t);
            const uint32_t target = source->slots.arrStateX(source, t);
            if (!add_arc(result, i, labels.data(), target) ||
                (target < n && has_hash[target] && b.loop_target != QV_NONE &&
                 !add_arc(result, i, labels.data(), b.loop_target))) {
                drop(result);
                return nullptr;
            }
        }
    }
    set_props(result, PROP_UNKNOWN, PROP_UNKNOWN);
    return result;
}

fso *german_loops(fso *source, fso_trans_iterator &it, fso *result, const boundary_letters &b)
{
    const uint32_t n = source->nb_states;
    // New numbers of the source states, then of the spare slots (states with no source
    // state); QV_NONE: none yet. The spare part grows as needed.
    std::vector<uint32_t> number(n, QV_NONE);
    std::vector<bool> done(n, false);
    std::vector<bool> looped(n, false);   // h's loop part made (once, however many "#" reach h)
    std::vector<pending_arc> arcs;
    std::vector<arc> own, loop, of_h, of_m;
    const uint32_t at_letter = letter_of(source, "@");
    bool ok = true;
    auto state_for = [&](uint32_t s) {
        const uint32_t fresh = new_state(result);
        if (fresh == QV_NONE)
            ok = false;
        number[s] = fresh;
        return fresh;
    };
    auto spare = [&]() {
        const auto slot = static_cast<uint32_t>(number.size());
        number.push_back(QV_NONE);
        state_for(slot);
        return slot;
    };
    auto copy_type = [&](uint32_t to, uint32_t from_source) {
        result->slots.setStateType(result, to, source->slots.stateType(source, from_source));
    };
    if (b.loop_target != QV_NONE)
        arcs_of(source, it, b.loop_target, loop);
    for (uint32_t i = 0; ok && i < n; i++) {
        if (done[i])
            continue;
        if (number[i] == QV_NONE) {
            state_for(i);
            if (!ok)
                break;
            if (source->slots.stateType(source, i) != 0)
                copy_type(number[i], i);
        }
        const uint32_t from = number[i];
        arcs_of(source, it, i, own);
        for (const arc &a : own) {
            if (a.label != b.hash) {
                arcs.push_back({from, a.label, a.target});
                continue;
            }
            const uint32_t h = a.target;
            if (h >= n)
                continue;
            arcs.push_back({from, b.hash, h});
            if (number[h] == QV_NONE) {
                state_for(h);
                if (!ok)
                    break;
                copy_type(number[h], h);
                done[h] = true;
            }
            arcs_of(source, it, h, of_h);
            const bool make_loop = !looped[h];
            looped[h] = true;
            if (of_h.empty()) {
                if (make_loop)
                    for (const arc &l : loop)
                        arcs.push_back({number[h], l.label, l.target});
                continue;
            }
            const uint32_t l2 = of_h[0].label;
            const uint32_t k = of_h[0].target;
            const int32_t k_type = k < n ? source->slots.stateType(source, k) : 0;
            if (make_loop && k < n) {
                if (number[k] != QV_NONE) {
                    result->slots.setStateType(result, number[h], k_type);
                    result->slots.setStateType(result, number[k], 0);
                }
                done[k] = true;
            }
            uint32_t w = QV_NONE;   // this transition's elision state (a spare slot)
            for (const arc &l : loop) {
                if (l.label != l2) {
                    if (make_loop)
                        arcs.push_back({number[h], l.label, l.target});
                    continue;
                }
                arcs_of(source, it, l.target, of_m);
                if (of_m.empty())
                    continue;
                bool consonant = false;
                for (const arc &m : of_m) {
                    if (!is_vowel(m.label)) {
                        consonant = true;
                        continue;
                    }
                    if (at_letter == QV_NONE)
                        break;   // no "@" letter to write the elision with
                    if (w == QV_NONE) {
                        w = spare();
                        if (!ok)
                            break;
                        result->slots.setStateType(result, number[w], k_type);
                        arcs.push_back({from, at_letter, w});
                    }
                    arcs.push_back({number[w], m.label, m.target});
                }
                if (ok && consonant && make_loop) {
                    const uint32_t z = spare();
                    if (!ok)
                        break;
                    arcs.push_back({number[h], l2, z});
                    for (const arc &m : of_m)
                        if (!is_vowel(m.label))
                            arcs.push_back({number[z], m.label, m.target});
                }
                if (!ok)
                    break;
            }
            if (!ok)
                break;
        }
    }
    if (!ok) {
        drop(result);
        return nullptr;
    }
    // Renumbered targets; a target without a counterpart (a state marked done and never
    // numbered) has no state in the result, and its transition is left out.
    std::vector<uint32_t> labels = label_buffer(source);
    for (const pending_arc &a : arcs) {
        if (a.to >= number.size() || number[a.to] == QV_NONE)
            continue;
        labels[0] = a.label;
        if (!add_arc(result, a.from, labels.data(), number[a.to])) {
            drop(result);
            return nullptr;
        }
    }
    set_props(result, PROP_UNKNOWN, KEEP_SUBSEQUENTIAL);
    return result;
}

}  // namespace

fso *make_simplified_german_loops_fso(fso *source)
{
    return with_loop_start(source, [](fso *s, fso_trans_iterator &it, fso *result, const boundary_letters &b) {
        return simplified_loops(s, it, result, b, false);
    });
}

fso *make_simplified_german_loops_fso_trans(fso *source)
{
    return with_loop_start(source, [](fso *s, fso_trans_iterator &it, fso *result, const boundary_letters &b) {
        return simplified_loops(s, it, result, b, true);
    });
}
fso *make_full_german_loops_fso(fso *source)
{
    return with_loop_start(source, full_loops);
}

fso *make_german_loops_fso(fso *source)
{
    return with_loop_start(source, german_loops);
}
