// treg_union_sample: several regular expressions compiled into one automaton whose final
// states carry each expression's number plus one (the union keeps one type where two
// expressions end on one state), and a match list as numbers to compare two walks by.
// Header only: tests, benchmarks and fuzz targets compile it alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qvfs/algo/fso_union.h"
#include "qvfs/core/fso.h"
#include "qvltk/treg.h"
#include "qvstd/dl_tab.h"

namespace treg_sample {

// Null with the reason in error when an expression does not compile or the union fails.
inline fso *expression_union(const std::vector<std::string> &list, std::string *error)
{
    fso *all = nullptr;
    for (size_t i = 0; i < list.size(); i++) {
        fso *one = regex_to_fso_treg(list[i].c_str(), nullptr, nullptr, nullptr);
        if (one == nullptr) {
            *error = "the expression " + list[i] + " does not compile";
            rm_fsobject(all);
            return nullptr;
        }
        for (uint32_t s = 0; s < one->nb_states; s++)
            if (one->slots.stateType(one, s) != 0)
                one->slots.setStateType(one, s, static_cast<int32_t>(i + 1));
        if (all == nullptr) {
            all = one;
            continue;
        }
        fso *both = union_fso(all, one);
        rm_fsobject(all);
        rm_fsobject(one);
        all = both;
        if (all == nullptr) {
            *error = "the union of the expressions failed";
            return nullptr;
        }
    }
    return all;
}

// First byte, last byte and value of each of the n matches, in order.
inline std::vector<int32_t> listed(const dl_tab *positions, const dl_tab *values, uint32_t n)
{
    std::vector<int32_t> out;
    for (uint32_t m = 0; m < n; m++) {
        out.push_back(get_at_dl_tab(positions, 2 * m));
        out.push_back(get_at_dl_tab(positions, 2 * m + 1));
        out.push_back(get_at_dl_tab(values, m));
    }
    return out;
}

}  // namespace treg_sample
