// Test fixture: trigger automata assembled by hand from trigger sequences, the way the rule
// compiler's build makes them (sorted, minimised, packed), so the matcher's tests can run
// rules before there is a compiler to write them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "qvfs/algo/at_l44_incmin.h"
#include "qvfs/core/fso.h"
#include "qvkowa/li/li_trigset.h"
#include "qvstd/qv_defs.h"

namespace li_test {

struct RmTrigset {
    void operator()(li_trigset *t) const { rm_li_trigset(t, 0); }
};
using TrigsetPtr = std::unique_ptr<li_trigset, RmTrigset>;

// The compact automaton of the triggers (each without its 100000001 terminator; duplicates
// kept once), or null when none was given or the build failed.
inline li_trigset *trigset_of(std::vector<std::vector<uint32_t>> triggers)
{
    // In letter order, a prefix first, as the minimiser reads them; the terminator is no letter.
    std::sort(triggers.begin(), triggers.end());
    triggers.erase(std::unique(triggers.begin(), triggers.end()), triggers.end());
    for (auto &t : triggers)
        t.push_back(QV_END_OF_LIST);
    struct Feed {
        std::vector<std::vector<uint32_t>> *sequences;
        size_t at;
    } feed{&triggers, 0};
    fso *f = inc_build_from_long_iterator_at_l44(
        [](uintptr_t *, uint32_t *number, void *state) -> const uint32_t * {
            auto *fd = static_cast<Feed *>(state);
            if (fd->at == fd->sequences->size())
                return nullptr;
            *number = 4;   // final states get a type; the walk does not read it
            return (*fd->sequences)[fd->at++].data();
        },
        &feed);
    if (f == nullptr)
        return nullptr;
    li_trigset *t = build_from_fso_li_trigset(f);
    rm_fsobject(f);
    return t;
}

}  // namespace li_test
