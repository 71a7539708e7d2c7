// c_mdic_walk: steps along a word automaton, over AT_L44 lists or the automaton's slots.
#include "qvcjk/chinese/c_mdic_walk.h"

#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l44.h"
#include "qvstd/qv_defs.h"

namespace {

// Follows words letter by letter through an automaton. The constructor settles the route: an
// AT_L44 is read straight from its lists, other kinds through their slots with one iterator that
// lives as long as the walker. nb_states_ stays 0 until a route is ready, and both ok() and the
// bounds check in step rest on that. States travel between calls as plain numbers starting at 0,
// and a table filled by first_steps can replace the search at state 0.
constexpr uint32_t kMaxBands = 16;   // labels of one transition read through labelsX

bool walkable(fso *f)
{
    const fso_slots &x = f->slots;
    // labelsX writes into label_of's array of kMaxBands entries, which is why the number of bands
    // is tested here.
    const bool labels = x.firstTransLetX != nullptr || x.labelX != nullptr ||
                        (x.labelsX != nullptr && (x.spaceDim == nullptr || x.spaceDim(f) <= kMaxBands));
    return x.getTransX != nullptr && x.freeTransX != nullptr && x.firstTransX != nullptr &&
           x.nextTransX != nullptr && x.arrStateX != nullptr && x.stateType != nullptr && labels;
}

}  // namespace

c_word_walker::c_word_walker(fso *f, const int32_t *first) : f_(f), first_(first)
{
    if (f_ == nullptr || f_->nb_states == 0)
        return;
    if (f_->type == FSO_AT_L44 && f_->surface != nullptr) {
        list_ = static_cast<const at_l44 *>(f_->surface);
        nb_states_ = list_->nb_states;
        return;
    }
    if (!walkable(f_))
        return;
    if (f_->slots.resetXFSO != nullptr)
        f_->slots.resetXFSO(f_);
    // Without an iterator nb_states_ keeps its 0, so ok() is false and the destructor has nothing
    // to give back.
    iterator_ = f_->slots.getTransX(f_);
    if (iterator_ != nullptr)
        nb_states_ = f_->nb_states;
}

c_word_walker::~c_word_walker()
{
    if (iterator_ != nullptr)
        f_->slots.freeTransX(f_, iterator_);
}

uint32_t c_word_walker::label_of(void *t) const
{
    if (f_->slots.labelX != nullptr)
        return f_->slots.labelX(f_, t, 0);
    uint32_t labels[kMaxBands] = {};
    f_->slots.labelsX(f_, labels, t);
    return labels[0];
}

uint32_t c_word_walker::step(uint32_t s, uint16_t letter) const
{
    if (s >= nb_states_)
        return QV_NONE;
    uint32_t target = QV_NONE;
    if (s == 0 && first_ != nullptr) {
        // Entries are shifted by one so that 0 can mean no transition: 6 leads to state 5.
        const int32_t next = first_[letter];
        target = next != 0 ? static_cast<uint32_t>(next - 1) : QV_NONE;
    } else if (list_ != nullptr) {
        for (const at_l44_trans *t = first_trans_at_l44(list_, s); t != nullptr; t = t->next)
            if (t->label == letter) {
                target = t->target;
                break;
            }
    } else if (f_->slots.firstTransLetX != nullptr) {
        if (void *t = f_->slots.firstTransLetX(f_, iterator_, s, letter, 0))
            target = f_->slots.arrStateX(f_, t);
    } else {
        for (void *t = f_->slots.firstTransX(f_, iterator_, s); t != nullptr; t = f_->slots.nextTransX(f_, t))
            if (label_of(t) == letter) {
                target = f_->slots.arrStateX(f_, t);
                break;
            }
    }
    return target < nb_states_ ? target : QV_NONE;
}

int32_t c_word_walker::value(uint32_t s) const
{
    // s is not checked here: it must be 0 on a walker that is ok(), or the result of a successful
    // step.
    if (list_ != nullptr)
        return static_cast<int32_t>(get_type_at_l44(list_, s));
    return f_->slots.stateType(f_, s);
}

int32_t c_word_walker::word_value(const uint16_t *word, uint32_t length) const
{
    uint32_t state = 0;
    for (uint32_t i = 0; i < length && state != QV_NONE; i++)
        state = step(state, word[i]);
    // ok() is needed for length 0, where no step has run and state is still 0 even on a walker
    // without an automaton.
    return state != QV_NONE && ok() ? value(state) : 0;
}

bool c_word_walker::first_steps(int32_t *table, uint32_t units) const
{
    if (!ok())
        return false;
    // The first transition seen for a letter wins. Target 7 is stored as 8, and the INT32_MAX
    // bound keeps that + 1 from overflowing.
    auto keep = [&](uint32_t label, uint32_t target) {
        if (label < units && table[label] == 0 && target < nb_states_ && target < static_cast<uint32_t>(INT32_MAX))
            table[label] = static_cast<int32_t>(target) + 1;
    };
    if (list_ != nullptr) {
        for (const at_l44_trans *t = first_trans_at_l44(list_, 0); t != nullptr; t = t->next)
            keep(t->label, t->target);
        return true;
    }
    for (void *t = f_->slots.firstTransX(f_, iterator_, 0); t != nullptr; t = f_->slots.nextTransX(f_, t))
        keep(label_of(t), f_->slots.arrStateX(f_, t));
    return true;
}
