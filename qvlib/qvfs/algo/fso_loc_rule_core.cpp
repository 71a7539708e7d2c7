// Shared pieces of the rule compilers (see fso_loc_rule_core.h).
#include "qvfs/algo/fso_loc_rule_core.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "zade/alph_o.h"
#include "zade/lset.h"

namespace loc_rule_core {

// The slots of f are read here once. The graph holds plain numbers and no pointer into f.
graph graph::of(fso *f)
{
    graph g;
    if (f == nullptr) {
        g.arcs.resize(1);
        g.type.push_back(FSO_FINAL);
        return g;
    }
    const uint32_t dim = f->slots.spaceDim(f);
    // One cell at least, because L[0] is read below whatever the dimension is.
    std::vector<uint32_t> L(dim > 0 ? dim : 1);
    g.arcs.resize(f->nb_states);
    g.type.resize(f->nb_states);
    props *p = f->slots.props != nullptr ? f->slots.props(f) : nullptr;
    if (p != nullptr && p->default_band != QV_NONE && p->dim > 0)
        g.deflt = p->defaults[0];
    fso_trans_iterator it(f);
    for (uint32_t s = 0; s < f->nb_states; s++) {
        g.type[s] = f->slots.stateType(f, s);
        if (!it.ok())
            continue;
        for (void *t = it.first(s); t != nullptr; t = it.next()) {
            f->slots.labelsX(f, L.data(), it.get());
            g.arcs[s].push_back({L[0], dim > 1 ? L[1] : L[0], f->slots.arrStateX(f, it.get())});
        }
    }
    // State 0 has to exist even here, since deterministic() starts from the set {0} and indexes
    // type and arcs with it.
    if (g.arcs.empty()) {   // no state at all: nothing but the start, accepting nothing
        g.arcs.resize(1);
        g.type.push_back(0);
    }
    return g;
}

// Result state k stands for the set sets[k]. With arcs a to 2, a to 1 and b to 1 leaving state 0,
// letter a gives {1,2} as state 1 and letter b gives {1} as state 2.
graph graph::deterministic() const
{
    bool needed = false;
    for (const auto &list : arcs)
        for (size_t i = 0; i < list.size() && !needed; i++)
            for (size_t j = i + 1; j < list.size() && !needed; j++)
                needed = list[i].in == list[j].in;
    // Grouping by letter can't treat default arcs: a member with no arc on a would have to add its
    // default target to the set for a, and by_letter holds only spelled-out arcs.
    if (!needed || deflt != 100000000)
        return *this;
    graph d;
    std::map<states, uint32_t> number;
    std::vector<states> sets{{0}};
    number[sets[0]] = 0;
    // The list grows while it is walked, so the size is read again on each round. The loop ends
    // when no new set turns up.
    for (uint32_t k = 0; k < sets.size(); k++) {
        const states members = sets[k];
        std::map<uint32_t, states> by_letter;
        int32_t kind = 0;
        // The kind is the first non-zero type in ascending state order: members typed 0, 3, 5 give
        // 3.
        for (uint32_t q : members) {
            if (kind == 0)
                kind = type[q];
            for (const arc &a : arcs[q])
                by_letter[a.in].push_back(a.target);
        }
        d.type.push_back(kind);
        d.arcs.emplace_back();
        for (auto &[letter, targets] : by_letter) {
            // Sets are compared as vectors, so {2,1} and {1,2} must take one form or they would
            // become two states.
            sort_unique(targets);
            // The size before the push is the index the new set will get. A set already known
            // keeps its old number.
            auto [it, fresh] = number.emplace(targets, static_cast<uint32_t>(sets.size()));
            if (fresh)
                sets.push_back(targets);
            d.arcs[k].push_back({letter, letter, it->second});
        }
    }
    return d;
}

void sort_unique(states &s)
{
    std::sort(s.begin(), s.end());
    s.erase(std::unique(s.begin(), s.end()), s.end());
}

bool any_final(const graph &g, const states &s)
{
    return std::any_of(s.begin(), s.end(), [&](uint32_t q) { return g.final(q); });
}

// SL {1,4}, qT 7 and further sets {2} and {} are stored as 1, 4, QV_NONE, 7, 2, QV_NONE,
// QV_END_OF_LIST. The order inside a set counts, so callers must pass sets sorted to get one
// number for equal keys.
uint32_t keys::intern(const states &SL, uint32_t qT, std::initializer_list<const states *> rest)
{
    buffer_.clear();
    for (uint32_t q : SL)
        buffer_.push_back(static_cast<int32_t>(q));
    buffer_.push_back(static_cast<int32_t>(QV_NONE));
    buffer_.push_back(static_cast<int32_t>(qT));
    bool first = true;
    for (const states *part : rest) {
        if (!first)
            buffer_.push_back(static_cast<int32_t>(QV_NONE));
        first = false;
        for (uint32_t q : *part)
            buffer_.push_back(static_cast<int32_t>(q));
    }
    buffer_.push_back(static_cast<int32_t>(QV_END_OF_LIST));
    return in_add_lset(set_, buffer_.data());
}

void keys::parts(uint32_t id, states &SL, uint32_t &qT, std::vector<states> &rest) const
{
    SL.clear();
    // The further sets start with one empty set, so a key that ends right after its T state gives
    // one empty set and not an empty list.
    rest.assign(1, states{});
    const int32_t *v = elt_lset(set_, id);
    for (; static_cast<uint32_t>(*v) != QV_NONE; v++)
        SL.push_back(static_cast<uint32_t>(*v));
    // The T state is taken by its position, untested, because it may itself be QV_NONE and would
    // otherwise read as a separator.
    qT = static_cast<uint32_t>(*++v);
    for (v++; static_cast<uint32_t>(*v) != QV_END_OF_LIST; v++) {
        if (static_cast<uint32_t>(*v) == QV_NONE)
            rest.emplace_back();
        else
            rest.back().push_back(static_cast<uint32_t>(*v));
    }
}

uint32_t keys::known() const { return nb_elts_lset(set_); }

void writer::add(uint32_t s, uint32_t in, uint32_t out, uint32_t mark, uint32_t target)
{
    // The output fills every band first, then the outer bands are overwritten. With dim 3 this
    // gives in, out, mark; with dim 2 the mark replaces the output letter.
    labels.assign(dim, out);
    labels[0] = in;
    labels[dim - 1] = mark;
    result->slots.addTrans(result, s, labels.data(), target);
    if (trace)
        made.push_back({in, out, mark, target});
}

namespace {
void letter_text(fso *f, uint32_t band, uint32_t letter, char *text, uint32_t size)
{
    // Without an alphabet that can spell the letter, its number is printed.
    alph_o *a = f->slots.getAlph != nullptr ? f->slots.getAlph(f, band) : nullptr;
    if (a != nullptr && a->slots.getString != nullptr)
        a->slots.getString(a, text, size, letter);
    else
        std::snprintf(text, size, "%u", letter);
}
}   // namespace

void writer::trace_transitions(bool with_mark)
{
    char in[256], out[256];
    qv_diag_text(QV_DIAG_PROGRESS, "TRANS:");
    for (const auto &t : made) {
        letter_text(result, 0, t[0], in, sizeof in);
        letter_text(result, dim > 1 ? 1 : 0, t[1], out, sizeof out);
        if (with_mark)
            qv_diag(QV_DIAG_PROGRESS, "- %s/%s/%d -> %d,", in, out, static_cast<int>(t[2]), static_cast<int>(t[3]));
        else
            qv_diag(QV_DIAG_PROGRESS, "- %s/%s -> %d,", in, out, static_cast<int>(t[3]));
    }
    qv_diag_text(QV_DIAG_PROGRESS, "\n");
    // Emptied so that the next state's trace doesn't repeat these transitions.
    made.clear();
}

bool clear_keeping_props(fso *result)
{
    props *p = result->slots.props(result);
    // The copy is taken before anything is cleared, so a failure here leaves result untouched.
    props *kept = init_props(p->dim);
    if (kept == nullptr)
        return false;
    cp_props(kept, p);
    result->slots.clear(result);
    // The props are asked for again, since p may no longer be valid after the clear.
    cp_props(result->slots.props(result), kept);
    free_props(kept);
    return true;
}

void trace_states(const char *before, const states &s)
{
    qv_diag_text(QV_DIAG_PROGRESS, before);
    for (uint32_t q : s)
        qv_diag(QV_DIAG_PROGRESS, "%d,", static_cast<int>(q));
}

}   // namespace loc_rule_core
