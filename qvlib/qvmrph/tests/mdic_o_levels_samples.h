// Builders of the Arabic dictionary by levels and the Korean dictionary by groups from list
// files, shared by their tests, thread tests and fuzz seeds.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "qvmrph/mdic_o/arabic_mdic.h"
#include "qvmrph/mdic_o/korean_mdic.h"
#include "qvstd/d2_strings.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"

namespace mdic_o_levels_test {

// The paths of one level: stems, prefixes, suffixes, infos ("" for a missing list).
using level_paths = std::array<std::string, 4>;

// A dictionary with one level per item, or null after the builder's error.
inline arabic_mdic *arabic_of_paths(const std::vector<level_paths> &levels)
{
    d_strings *paths[4];
    for (d_strings *&p : paths)
        p = init_d_strings(16);
    for (size_t i = 0; i < levels.size(); i++)
        for (size_t k = 0; k < 4; k++)
            set_at_d_strings(paths[k], static_cast<uint32_t>(i), levels[i][k].c_str());
    arabic_mdic *d = build_arabic_mdic(paths[0], paths[1], paths[2], paths[3], static_cast<uint32_t>(levels.size()));
    for (d_strings *p : paths)
        rm_d_strings(p, 0);
    return d;
}

// A dictionary with group g chaining the dictionaries of groups[g] (paths), its work done
// under tmp_dir; null after the builder's error.
inline korean_mdic *korean_of_paths(const std::vector<std::vector<std::string>> &groups, const char *tmp_dir)
{
    d2_strings *paths = init_d2_strings(4);
    dl_tab *sizes = init_dl_tab(4);
    for (size_t g = 0; g < groups.size(); g++) {
        set_at_dl_tab(sizes, static_cast<uint32_t>(g), static_cast<int32_t>(groups[g].size()));
        for (size_t p = 0; p < groups[g].size(); p++)
            set_at_d2_strings(paths, static_cast<uint32_t>(g), static_cast<uint32_t>(p), groups[g][p].c_str());
    }
    korean_mdic *d = build_korean_mdic(paths, sizes, static_cast<uint32_t>(groups.size()), tmp_dir);
    free_d2_strings(paths);
    free_dl_tab(sizes);
    return d;
}

}   // namespace mdic_o_levels_test
