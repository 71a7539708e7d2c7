// Flattening: closures of (head, grammar state, origin) items interned as result states.
#include "qvltk/rtn_flatten.h"

#include <cstdio>
#include <unordered_map>
#include <vector>

#include "qvfs/algo/fso_copy.h"
#include "qvfs/algo/fso_det.h"
#include "qvfs/algo/fso_minimise.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvfs/core/prune.h"
#include "qvltk/rtn.h"
#include "qvltk/rtn_earley.h"
#include "qvltk/rtn_view.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

namespace {

// Builds a finite automaton whose states are item lists, numbered by their place in flat_run's
// states vector. flatten_rtn seeds state 0 from the root rule, then walks the states in order;
// each terminal arc of an item goes through close_and_intern, which returns a known number or
// appends a state that the same loop reaches later. An item's origin is the number of the state
// where its rule began, so a finished rule can resume the items waiting there.
// build_flat_fso_from_gram_file wraps this between reading a grammar and reducing the result.
struct words_hash {
    size_t operator()(const std::vector<uint32_t> &w) const
    {
        uint64_t h = 1469598103934665603ull;
        for (uint32_t x : w)
            h = (h ^ x) * 1099511628211ull;
        return static_cast<size_t>(h);
    }
};

struct flat_run {
    const rtn *g;
    rtn_view view;
    std::vector<std::vector<uint32_t>> states;   // packed items, 3 words each
    std::unordered_map<std::vector<uint32_t>, uint32_t, words_hash> ids;

    // The closure of the kernel (h, s, o), interned; its state number.
    uint32_t close_and_intern(uint32_t h, uint32_t s, uint32_t o)
    {
        // The list is both the result and the work queue, in packed triples with the kernel first.
        // Interning compares it in order, so the order in which items are added is part of a
        // state's identity.
        std::vector<uint32_t> items{h, s, o};
        std::unordered_map<uint64_t, std::vector<uint32_t>> seen;   // (head, state) -> origins present
        auto add = [&](uint32_t head, uint32_t state, uint32_t origin) {
            auto &origins = seen[(uint64_t{head} << 32) | state];
            for (uint32_t x : origins)
                if (x == origin)
                    return;
            origins.push_back(origin);
            items.insert(items.end(), {head, state, origin});
        };
        seen[(uint64_t{h} << 32) | s].push_back(o);
        for (size_t i = 0; i < items.size(); i += 3) {
            // Copied out before any add, since an insertion may move the vector's storage.
            const uint32_t head = items[i], state = items[i + 1], origin = items[i + 2];
            for (auto [a, end] = view.arcs_of(state); a != end; a++) {
                if (is_terminal_rtn(g, a->label))
                    continue;
                // Prediction: the arcs of state 0 labelled with a rule head lead to the start of
                // its right side. The new item began in this very state, whose number is not known
                // until interning, hence the mark instead of a number.
                for (auto [p, pend] = view.arcs_with(0, a->label); p != pend; p++)
                    add(a->label, p->target, EARLEY_SELF);
            }
            // A final item still marked as its own origin has read nothing and is not completed.
            // The size test covers the first call, where origin 0 is given before state 0 exists.
            if (view.final[state] == 0 || origin == EARLEY_SELF || origin >= states.size())
                continue;
            const std::vector<uint32_t> finished = states[origin];
            for (size_t k = 0; k < finished.size(); k += 3)
                for (auto [t, tend] = view.arcs_with(finished[k + 1], head); t != tend; t++)
                    add(finished[k], t->target, finished[k + 2] == EARLEY_SELF ? origin : finished[k + 2]);
        }
        // The number offered is the next free index, and the list is pushed only when the key is
        // new, which keeps ids and states in step.
        auto [place, fresh] = ids.emplace(items, static_cast<uint32_t>(states.size()));
        if (fresh)
            states.push_back(std::move(items));
        return place->second;
    }
};

}  // namespace

void rm_dollar_fso(fso *f)
{
    alph_o *a = f->slots.getAlph != nullptr ? f->slots.getAlph(f, 0) : nullptr;
    const uint32_t end = a != nullptr ? inString_alph_o(a, RTN_END_TEXT, nullptr) : QV_NONE;
    if (end == QV_NONE)
        return;
    fso_trans_iterator it(f);
    for (uint32_t s = 0; s < f->nb_states && it.ok(); s++) {
        bool has_end = false, to_final = false;
        for (void *t = it.first(s); t != nullptr; t = it.next())
            if (f->slots.labelX(f, t, 0) == end) {
                has_end = true;
                to_final = to_final || f->slots.stateType(f, f->slots.arrStateX(f, t)) != 0;
            }
        if (!has_end)
            continue;
        // Both flags were gathered over the state's whole list first, because the removal below
        // changes the transitions being iterated.
        if (to_final)
            f->slots.setStateType(f, s, FSO_FINAL);
        remove_transitions_with_let_fsobject(f, s, end, 0);
    }
}

fso *flatten_rtn(const rtn *grammar, int remove_end, const flatten_limits *limits)
{
    const flatten_limits bounds = limits != nullptr ? *limits : flatten_limits{};
    fso *result = init_fso_from_fso_model(grammar->automaton, 1);
    if (result == nullptr)
        return nullptr;
    flat_run run{grammar, {}, {}, {}};
    read_rtn_view(&run.view, grammar->automaton);
    if (run.view.nb_states() == 0)
        return result;
    auto [r, rend] = run.view.arcs_with(0, grammar->root);
    if (r == rend)
        return result;
    run.close_and_intern(grammar->root, r->target, 0);
    for (uint32_t i = 0; i < run.states.size(); i++) {
        // Tested once per state taken up, so the list may pass the bound by what one state adds
        // before the construction stops.
        if (run.states.size() > bounds.max_states) {
            QV_RAISE(QV_ERR_ERROR, "The flattened grammar needs more than %u states (is it recursive?)\n",
                     bounds.max_states);
            rm_fsobject(result);
            return nullptr;
        }
        while (result->nb_states <= i)
            result->slots.addState(result);
        // A copy, because close_and_intern may append to run.states and move its elements.
        const std::vector<uint32_t> items = run.states[i];
        for (size_t k = 0; k < items.size(); k += 3) {
            const uint32_t head = items[k], state = items[k + 1], origin = items[k + 2];
            if (head == grammar->root && run.view.final[state] != 0)
                result->slots.setStateType(result, i, FSO_FINAL);
            for (auto [a, end] = run.view.arcs_of(state); a != end; a++) {
                if (!is_terminal_rtn(grammar, a->label))
                    continue;
                // Here the state's number is known: an item begun in state 4 and still marked
                // EARLEY_SELF gives a kernel with origin 4, while an older origin is carried on
                // unchanged.
                const uint32_t v = run.close_and_intern(head, a->target, origin == EARLEY_SELF ? i : origin);
                while (result->nb_states <= v)
                    result->slots.addState(result);
                result->slots.addTrans(result, i, &a->label, v);
            }
        }
    }
    // Transitions from different items can enter the same state, so no tree shape is claimed.
    if (props *p = result->slots.props != nullptr ? result->slots.props(result) : nullptr; p != nullptr)
        p->tree = PROP_UNKNOWN;
    if (remove_end != 0)
        rm_dollar_fso(result);
    return result;
}

fso *build_flat_fso_from_gram_file(const char *path, const char *root, const flatten_limits *limits)
{
    FILE *file = fopen(path, "r");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.", path);
        return nullptr;
    }
    rtn *g = build_from_gram_file_rtn(file, root);
    p_fclose(file);
    if (g == nullptr)
        return nullptr;
    fso *flat = flatten_rtn(g, 1, limits);
    rm_rtn(g, 0);
    if (flat == nullptr)
        return nullptr;
    fso *pruned = prune_fso(flat, PRUNE_INTO_RESULT);
    rm_fsobject(flat);
    if (pruned == nullptr)
        return nullptr;
    // Items that read the same terminal give separate states: determinised before minimising.
    fso *det = det_fsobject(nullptr, pruned, 1);
    // The determinisation may hand back its argument, which must then not be released here; on
    // null the argument is still released.
    if (det != pruned)
        rm_fsobject(pruned);
    if (det == nullptr)
        return nullptr;
    gmnm_fso(det, 1, nullptr, nullptr, nullptr);
    fso *last = prune_fso(det, PRUNE_INTO_RESULT);
    rm_fsobject(det);
    return last;
}
