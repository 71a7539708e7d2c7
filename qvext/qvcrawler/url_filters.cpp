// url_filters: patterns compiled to automata, united per list, checked whole-word.
#include "qvcrawler/url_filters.h"


#include "qvfs/algo/fso_membership.h"
#include "qvfs/algo/fso_minimise.h"
#include "qvfs/algo/fso_union.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/prune.h"
#include "qvltk/treg.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvthread/qvrwlock.h"

namespace {

// The list's automaton united with f (which is consumed): 1, or 0 with the list unchanged.
int unite_url_filter_list(url_filter_list *list, fso *f)
{
    // The first pattern becomes the list's automaton as it is, without the minimising and pruning
    // below. From here on count stays 1 however many patterns follow; it tells whether an
    // automaton is held, not how many patterns went in.
    if (list->automaton == nullptr) {
        list->automaton = f;
        list->count = 1;
        return 1;
    }
    // f is released whether or not the union worked, so the caller must not touch it afterwards.
    // The list's own automaton is still in place here, which is what lets a failed union leave the
    // list as it was.
    fso *united = union_fso(list->automaton, f);
    rm_fsobject(f);
    if (united == nullptr)
        return 0;
    gmnm_fso(united, 1, nullptr, nullptr, nullptr);
    // Pruning is optional: when it gives null, the united automaton is kept unpruned and the
    // pattern still counts as added.
    fso *pruned = prune_fso(united, PRUNE_INTO_RESULT);
    if (pruned != nullptr) {
        rm_fsobject(united);
        united = pruned;
    }
    // The old automaton goes only now that its replacement is complete. The caller holds the write
    // lock, so no check can be walking it.
    rm_fsobject(list->automaton);
    list->automaton = united;
    return 1;
}

int add_pattern_url_filters(url_filters *set, const char *pattern, int excluded)
{
    if (set == nullptr || pattern == nullptr)
        return 0;
    // Compiled outside the lock: checks go on while a slow pattern builds.
    fso *f = regex_to_fso_treg(pattern, nullptr, nullptr, nullptr);
    if (f == nullptr)
        return 0;
    // Held until return, so it covers the union, the minimising and the pruning too; checks wait
    // that long, and two additions to one list cannot both start from the same old automaton.
    write_hold_qvrwlock hold(set->lock);
    return unite_url_filter_list(excluded ? &set->excluded : &set->restricted, f);
}

bool accepts_url_filter_list(const url_filter_list &list, const char *url)
{
    // The automaton must not be null here; is_allowed_url_filters makes sure of that by testing
    // count first.
    return isin_asword_det_fso(list.automaton, url) != QV_NONE;
}

// Each text of the list through its pattern form; the number added.
template <typename Form>
uint32_t add_list_url_filters(const char *const *list, uint32_t count, url_filters *set, int excluded, Form form)
{
    if (list == nullptr || set == nullptr)
        return 0;
    // One buffer serves all the texts, cleared before each of them.
    d_string *pattern = init_d_string(256);
    if (pattern == nullptr)
        return 0;
    uint32_t added = 0;
    // A null text, a pattern that cannot be built or one that does not compile is skipped and the
    // rest still go in, so a result below count means that some are missing. The write lock is
    // taken anew for each pattern, so checks may run between two additions and see part of the
    // list.
    for (uint32_t i = 0; i < count; i++) {
        if (list[i] == nullptr)
            continue;
        clear_d_string(pattern);
        if (!form(pattern, list[i]))
            continue;
        added += static_cast<uint32_t>(add_pattern_url_filters(set, get_buff_d_string(pattern), excluded));
    }
    free_d_string(pattern);
    return added;
}

}  // namespace

url_filters *init_url_filters()
{
    url_filters *set = static_cast<url_filters *>(qv_alloc0(sizeof(url_filters)));
    if (set == nullptr)
        return nullptr;
    set->lock = init_qvrwlock();
    if (set->lock == nullptr) {
        qv_free(set);
        return nullptr;
    }
    return set;
}

void free_url_filters(url_filters *set)
{
    if (set == nullptr)
        return;
    // A list that never got a pattern passes null here.
    rm_fsobject(set->restricted.automaton);
    rm_fsobject(set->excluded.automaton);
    free_qvrwlock(set->lock);
    qv_free(set);
}

int add_restricted_url_filters(url_filters *set, const char *pattern)
{
    return add_pattern_url_filters(set, pattern, 0);
}

int add_excluded_url_filters(url_filters *set, const char *pattern)
{
    return add_pattern_url_filters(set, pattern, 1);
}

int is_allowed_url_filters(url_filters *set, const char *url)
{
    if (set == nullptr || url == nullptr)
        return 0;
    read_hold_qvrwlock hold(set->lock);
    // The count test makes an empty restricted list let every URL through instead of none. The
    // excluded list is asked second and can still refuse a URL that the restricted one accepts.
    if (set->restricted.count > 0 && !accepts_url_filter_list(set->restricted, url))
        return 0;
    if (set->excluded.count > 0 && accepts_url_filter_list(set->excluded, url))
        return 0;
    return 1;
}

uint32_t add_prefix_list_url_filters(const char *const *list, uint32_t count, url_filters *set, int excluded)
{
    return add_list_url_filters(list, count, set, excluded, [](d_string *pattern, const char *prefix) {
        return strcpy_d_string(pattern, prefix) && strcat_d_string(pattern, ".*");
    });
}

uint32_t add_extension_list_url_filters(const char *const *list, uint32_t count, url_filters *set, int excluded)
{
    return add_list_url_filters(list, count, set, excluded, [](d_string *pattern, const char *extension) {
        return strcpy_d_string(pattern, ".*\\.") && strcat_d_string(pattern, extension) &&
               strcat_d_string(pattern, "(?:\\?.*)?");
    });
}

uint32_t add_regex_list_url_filters(const char *const *list, uint32_t count, url_filters *set, int excluded)
{
    return add_list_url_filters(list, count, set, excluded,
                                [](d_string *pattern, const char *regex) { return strcpy_d_string(pattern, regex); });
}
