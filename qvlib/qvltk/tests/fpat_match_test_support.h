// Matchers for the matching tests, made here from a list of entries so that matching is
// tested apart from the builders: a trie of the entries with its Aho-Corasick failure
// table, and a trie of the entries read backwards, in the editable form or compacted into
// the direct-access forms the stored matchers use.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "qvfs/repr/at_dir_13.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/tr_d143.h"
#include "qvfs/repr/tr_d143_fso.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_result.h"
#include "qvstd/dl_tab.h"

namespace fpat_match_test {

enum class form {
    editable,   // AT_L13 both ways; information = the entry's reversed state type
    direct,     // direct-access automata both ways; the same information
    numbered,   // direct-access forward, reversed as a word-numbering transducer
};

inline const char *form_name(form f)
{
    return f == form::editable ? "editable" : f == form::direct ? "direct" : "numbered";
}

// The target of s on label in a, or -1.
inline int64_t trie_target(const at_l13 *a, uint32_t s, uint32_t label)
{
    for (const at_l13_cell *c = first_cell_at_l13(a, s); c != nullptr; c = c->next)
        if (cel_g_13(c) == label)
            return cel_d_13(c);
    return -1;
}

// The failure table of a trie, breadth first; a state whose failure chain reaches a final
// state becomes final with its type, as matchers expect.
inline std::vector<int32_t> trie_failures(at_l13 *a)
{
    std::vector<int32_t> fail(a->nb_states, 0);
    std::deque<uint32_t> queue{0};
    while (!queue.empty()) {
        const uint32_t s = queue.front();
        queue.pop_front();
        for (const at_l13_cell *c = first_cell_at_l13(a, s); c != nullptr; c = c->next) {
            const uint32_t label = cel_g_13(c), t = cel_d_13(c);
            int64_t f = -1;
            if (s != 0) {
                uint32_t back = static_cast<uint32_t>(fail[s]);
                while ((f = trie_target(a, back, label)) < 0 && back != 0)
                    back = static_cast<uint32_t>(fail[back]);
            }
            fail[t] = f < 0 ? 0 : static_cast<int32_t>(f);
            if (get_type_at_l13(a, t) == 0)
                set_type_at_l13(a, t, get_type_at_l13(a, static_cast<uint32_t>(fail[t])));
            queue.push_back(t);
        }
    }
    return fail;
}

inline at_l13 *trie(const std::vector<std::string> &entries, bool backwards)
{
    at_l13 *a = init_at_l13(64);
    add_state_atl13(a);
    for (size_t k = 0; k < entries.size(); k++) {
        std::string e = entries[k];
        if (backwards)
            std::reverse(e.begin(), e.end());
        add_path_tree_atl13(a, 0, e.c_str(), backwards ? static_cast<uint32_t>(k + 1) : 5);
    }
    return a;
}

inline dl_tab *table_of(const std::vector<int32_t> &values)
{
    dl_tab *t = init_dl_tab(static_cast<uint32_t>(values.size()));
    for (size_t k = 0; k < values.size(); k++)
        set_at_dl_tab(t, static_cast<uint32_t>(k), values[k]);
    return t;
}

// A matcher of the entries; entry k has information k + 1, except in the numbered form,
// where it is the rank of the entry read backwards (numbered_info).
inline fpat *matcher(const std::vector<std::string> &entries, form f)
{
    fpat *m = init_fpat();
    at_l13 *fwd = trie(entries, false);
    const std::vector<int32_t> fail = trie_failures(fwd);
    at_l13 *rev = trie(entries, true);
    if (f == form::editable) {
        m->forward = at_l13_to_fsobject(fwd);
        m->reversed = at_l13_to_fsobject(rev);
        m->fail = table_of(fail);
        m->fail_count = static_cast<uint32_t>(fail.size());
        return m;
    }
    dl_tab *bases = init_dl_tab(fwd->nb_states);
    m->forward = at_dir_13_to_fsobject(at_l13_to_at_dir_13(fwd, bases, 1));
    std::vector<int32_t> moved;
    for (size_t s = 0; s < fail.size(); s++) {
        const uint32_t at = static_cast<uint32_t>(get_at_dl_tab(bases, static_cast<uint32_t>(s)));
        if (moved.size() <= at)
            moved.resize(at + 1, 0);
        moved[at] = get_at_dl_tab(bases, static_cast<uint32_t>(fail[s]));
    }
    free_dl_tab(bases);
    m->fail = table_of(moved);
    m->fail_count = static_cast<uint32_t>(moved.size());
    if (f == form::direct) {
        m->reversed = at_dir_13_to_fsobject(at_l13_to_at_dir_13(rev, nullptr, 1));
    } else {
        fso *r = at_l13_to_fsobject(rev);
        m->reversed = tr_d143_to_fsobject(order_fso_tr_d143(r, nullptr, 1));
        rm_fsobject(r);
        rev = nullptr;
    }
    free_at_l13(fwd);
    free_at_l13(rev);
    return m;
}

// The information a matcher of the form gives entry k of entries.
inline int32_t info_of(const std::vector<std::string> &entries, size_t k, form f)
{
    if (f != form::numbered)
        return static_cast<int32_t>(k + 1);
    std::vector<std::string> backwards;
    for (const std::string &e : entries)
        backwards.emplace_back(e.rbegin(), e.rend());
    std::vector<std::string> sorted = backwards;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    return static_cast<int32_t>(std::lower_bound(sorted.begin(), sorted.end(), backwards[k]) - sorted.begin());
}

struct occurrence {
    int32_t start, end, info;
    bool operator==(const occurrence &) const = default;
};
inline std::ostream &operator<<(std::ostream &os, const occurrence &o)
{
    return os << "(" << o.start << "," << o.end << ":" << o.info << ")";
}

// The first n occurrences of the tables.
inline std::vector<occurrence> occurrences(const dl_tab *occ, const dl_tab *infos, uint32_t n)
{
    std::vector<occurrence> out;
    for (uint32_t k = 0; k < n; k++)
        out.push_back({get_at_dl_tab(occ, 2 * k), get_at_dl_tab(occ, 2 * k + 1), get_at_dl_tab(infos, k)});
    return out;
}


// The word and character occurrence tables, information table and engine of a word match.
struct WordTables {
    dl_tab *words = init_dl_tab(4);
    dl_tab *chars = init_dl_tab(4);
    dl_tab *infos = init_dl_tab(4);
    fpat_engine *engine = init_fpat_engine();
    ~WordTables()
    {
        free_dl_tab(words);
        free_dl_tab(chars);
        free_dl_tab(infos);
        rm_fpat_engine(engine, 0);
    }
};

}  // namespace fpat_match_test
