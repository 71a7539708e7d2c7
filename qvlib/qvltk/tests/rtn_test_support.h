// Helpers of the grammar tests: the rules of a grammar and the paths of an acyclic
// automaton as texts, so tests compare what a grammar or a parse says, not its numbering.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l44.h"
#include "qvltk/rtn.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "zade/alph_o.h"

namespace rtn_test {

inline std::string text_of(alph_o *a, uint32_t letter)
{
    d_string *ds = init_d_string(16);
    std::string t = getDString_alph_o(a, ds, letter) == 1 ? std::string(get_buff_d_string(ds)) : "#" + std::to_string(letter);
    free_d_string(ds);
    return t;
}

// Every path from state 0 to a final state of an acyclic fso, letters joined by spaces.
inline void paths_from(fso *f, alph_o *a, uint32_t s, std::string prefix, std::set<std::string> *out, int depth = 0)
{
    if (depth > 200)
        return;
    if (f->slots.stateType(f, s) != 0)
        out->insert(prefix);
    fso_trans_iterator it(f);
    std::vector<std::pair<uint32_t, uint32_t>> next;
    for (void *t = it.first(s); t != nullptr; t = it.next())
        next.push_back({f->slots.labelX(f, t, 0), f->slots.arrStateX(f, t)});
    for (auto [label, target] : next)
        paths_from(f, a, target, prefix.empty() ? text_of(a, label) : prefix + " " + text_of(a, label), out, depth + 1);
}

inline std::set<std::string> rules_of(const rtn *r)
{
    std::set<std::string> out;
    if (r->automaton->nb_states != 0)
        paths_from(r->automaton, alph_rtn(r), 0, "", &out);
    return out;
}

inline void paths_at_l44(const at_l44 *a, uint32_t s, std::string prefix, std::set<std::string> *out,
                         std::multiset<std::string> *all)
{
    if (get_type_at_l44(a, s) != 0) {
        out->insert(prefix);
        if (all != nullptr)
            all->insert(prefix);
    }
    for (at_l44_trans *t = first_trans_at_l44(a, s); t != nullptr; t = t->next)
        paths_at_l44(a, t->target, prefix.empty() ? text_of(a->alph, t->label) : prefix + " " + text_of(a->alph, t->label),
                     out, all);
}

// Paths of an acyclic at_l44; all, when given, gets every path with its multiplicity.
inline std::set<std::string> paths_of(const at_l44 *a, std::multiset<std::string> *all = nullptr)
{
    std::set<std::string> out;
    if (a->nb_states != 0)
        paths_at_l44(a, 0, "", &out, all);
    return out;
}

struct RtnDeleter {
    void operator()(rtn *r) const { rm_rtn(r, 0); }
};
using RtnPtr = std::unique_ptr<rtn, RtnDeleter>;

inline RtnPtr grammar_of(const std::string &text, const char *root)
{
    FILE *f = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    RtnPtr r(build_from_gram_file_rtn(f, root));
    p_fclose(f);
    return r;
}

}  // namespace rtn_test
