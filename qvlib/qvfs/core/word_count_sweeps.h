// Word counts of an acyclic automaton by sweeps from the highest state down, shared by the
// representations that count over their own transition lists.
#pragma once

#include <cstdint>
#include <vector>

#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

// Fills card[s] (n entries) with the number of words from s: 1 for a final state plus the
// counts of its targets. A state is done once every target is, so transitions that lead to
// higher states settle in one sweep. for_targets(s, visit) calls visit(target) for each
// transition of s until visit returns false. Returns QV_NONE when every state is counted,
// else the first state a sweep could not finish (on or before a cycle, or with a target
// beyond n); done then tells the finished states.
template <typename IsFinal, typename ForTargets>
uint32_t count_words_by_sweeps(uint32_t *card, uint32_t n, std::vector<uint8_t> &done, IsFinal is_final,
                               ForTargets for_targets)
{
    done.assign(n, 0);
    uint32_t remaining = n;
    while (remaining > 0) {
        const uint32_t before = remaining;
        for (uint32_t s = n; s-- > 0;) {
            if (done[s])
                continue;
            uint32_t sum = is_final(s) ? 1 : 0;
            bool ready = true;
            for_targets(s, [&](uint32_t t) {
                if (t >= n || !done[t]) {
                    ready = false;
                    return false;
                }
                sum += card[t];
                return true;
            });
            if (ready) {
                card[s] = sum;
                done[s] = 1;
                remaining--;
            }
        }
        // A sweep that completes nothing never will.
        if (remaining == before) {
            uint32_t stuck = 0;
            while (done[stuck])
                stuck++;
            return stuck;
        }
    }
    return QV_NONE;
}

// The one wording of a count refused for a cycle, whichever representation counts.
inline void raise_uncountable_cycle(uint32_t state)
{
    QV_RAISE(QV_ERR_ERROR, "The automaton has a cycle through state %u: its words cannot be counted.\n", state);
}
