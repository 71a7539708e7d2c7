// AT_L13 entry points of pruning: each wraps its automata for the one call.
#include "qvfs/algo/at_l13_prune.h"

#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvfs/core/prune.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"

namespace {

// The record over an automaton for one call; its use goes back when the call ends.
class wrapped {
  public:
    explicit wrapped(at_l13 *a) : f_(a != nullptr ? at_l13_to_fsobject(a) : nullptr) {}
    ~wrapped()
    {
        if (f_ != nullptr)
            free_fso_surface(&f_);
    }
    wrapped(const wrapped &) = delete;
    wrapped &operator=(const wrapped &) = delete;
    fso *get() const { return f_; }

  private:
    fso *f_;
};

}  // namespace

int prune_at_l13(at_l13 *a)
{
    if (QV_FAILED(a != nullptr))
        return 0;
    dl_tab *tab = init_dl_tab(a->nb_states + 1);
    if (tab == nullptr)
        return 0;
    const int found = prune_at_l13_buff(a, tab);
    free_dl_tab(tab);
    return found;
}

int prune_at_l13_buff(at_l13 *a, dl_tab *tab)
{
    if (QV_FAILED(a != nullptr))
        return 0;
    wrapped f(a);
    if (f.get() == nullptr)
        return 0;
    const int found = prune_fso_buff(nullptr, f.get(), tab, PRUNE_IN_PLACE);
    // The passes mark what they pruned; an automaton without states is pruned as it is.
    if (a->nb_states == 0)
        a->props->pruned = PROP_YES;
    return found;
}

at_l13 *reduc_coacc_at_l13(at_l13 *a)
{
    if (QV_FAILED(a != nullptr))
        return nullptr;
    at_l13 *dst = init_at_l13(a->nb_states);
    if (dst == nullptr)
        return nullptr;
    int found = -1;
    {
        wrapped f(a);
        wrapped into(dst);
        if (f.get() != nullptr && into.get() != nullptr)
            found = reduc_coacc_fso_buff_status(into.get(), f.get(), nullptr, PRUNE_INTO_RESULT);
    }
    if (found < 0) {
        free_at_l13(dst);
        return nullptr;
    }
    // Without a co-accessible initial state the kept states would have another state 0
    // and accept words a does not: the language is empty, and so is the automaton.
    if (found == 0)
        clear_at_l13(dst);
    dst->props->pruned = PROP_YES;
    dst->props->coaccessible = PROP_YES;
    return dst;
}

int reduc_coacc_at_l13_buff(at_l13 *dst, at_l13 *a, dl_tab *tab)
{
    if (QV_FAILED(a != nullptr))
        return 0;
    wrapped f(a);
    if (f.get() == nullptr)
        return 0;
    if (dst == nullptr) {
        const int found = reduc_coacc_fso_buff(nullptr, f.get(), tab, PRUNE_IN_PLACE);
        a->props->coaccessible = PROP_YES;
        return found;
    }
    wrapped into(dst);
    if (into.get() == nullptr)
        return 0;
    const int found = reduc_coacc_fso_buff(into.get(), f.get(), tab, PRUNE_INTO_RESULT);
    dst->props->pruned = PROP_YES;
    dst->props->coaccessible = PROP_YES;
    return found;
}

int check_coacc_at_l13(at_l13 *a)
{
    if (QV_FAILED(a != nullptr))
        return 0;
    wrapped f(a);
    if (f.get() == nullptr)
        return 0;
    const int answer = check_coacc_fso(f.get());
    if (answer == 1)
        a->props->coaccessible = PROP_YES;
    return answer;
}
