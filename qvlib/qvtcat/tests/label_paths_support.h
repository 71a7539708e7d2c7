// Small pattern automata for the linguistic grep's tests, fuzz targets and benchmarks: paths
// of labels written as text. Kept free of the test framework so that all three can use it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "zade/alph_o.h"

namespace label_paths {

// A deterministic automaton over alph accepting each path (labels cut at blanks): the tree
// of their prefixes. Null without memory.
inline fso *tree_of_paths(alph_o *alph, const std::vector<std::string> &paths)
{
    fso *f = at_l44_to_fsobject(init_at_l44(16));
    if (f == nullptr)
        return nullptr;
    f->slots.setAlph(f, 0, alph);
    f->slots.addState(f);
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> tree;
    for (const std::string &path : paths) {
        uint32_t s = 0;
        size_t at = 0;
        while (at < path.size()) {
            size_t blank = path.find(' ', at);
            if (blank == std::string::npos)
                blank = path.size();
            const uint32_t l = inAddString_alph_o(alph, path.substr(at, blank - at).c_str());
            auto [it, added] = tree.try_emplace({s, l}, f->nb_states);
            if (added) {
                f->slots.addState(f);
                f->slots.addTrans(f, s, &l, it->second);
            }
            s = it->second;
            at = blank + 1;
        }
        f->slots.setStateType(f, s, FSO_FINAL);
    }
    return f;
}

}  // namespace label_paths
