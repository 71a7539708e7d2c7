// The pair walk under the correctness checks: pairs (word state, automaton state) popped
// from a word engine's queue and expanded by the automaton's transitions, within a cap on
// the pushes. The word side is any type that names its final states and its targets by
// letter; the as-is walk reads the word itself, the variant walk its accent and case forms.
#pragma once

#include <cstdint>

#include "qvfs/core/fso.h"
#include "zade/keyed_heaps.h"
#include "zedaziz/speller/speller_check.h"
#include "zedaziz/speller/speller_word_state.h"

// The furthest word position a walk may reach: queue records keep positions in 16 bits.
constexpr uint32_t SPELLER_WALK_MAX_POSITION = UINT16_MAX;

// The word as written: position p goes to p + 1 by its byte; the end is final.
struct speller_written_word {
    const unsigned char *bytes;
    uint32_t length;

    bool is_final(uint32_t p) const { return p == length; }
    uint32_t targets_of(uint32_t p, uint32_t letter, uint32_t targets[2]) const
    {
        if (p >= length || letter != bytes[p])
            return 0;
        targets[0] = p + 1;
        return 1;
    }
};

// Pops pairs from the engine's queue (seeded by the caller, pushed pairs already made and
// numbered from sequence) until one is accepted, the queue is empty or pushed reaches cap.
// A pair whose word state is final is accepted when its automaton state is final;
// otherwise each transition (letter, target) pushes the word's targets by letter with
// target, or, when there are none and letter is epsilon, the same word state with target.
// 1 when accepted, else 0 (also when the queue could not grow).
template <class Words>
int walk_pairs_speller(const Words &words, fso *automaton, uint32_t epsilon, speller_word_engine *engine,
                       uint32_t pushed, int32_t sequence, uint32_t cap)
{
    heap *queue = &engine->queue;
    fso_trans_iterator cursor(automaton);
    if (!cursor.ok())
        return 0;
    uint32_t targets[2];
    while (pushed < cap) {
        const auto *entry = static_cast<const speller_heap_entry *>(extract_heap(queue));
        if (entry == nullptr)
            break;
        const uint32_t w = entry->position;
        const auto s = static_cast<uint32_t>(entry->state);
        if (words.is_final(w)) {
            if (automaton->slots.stateType(automaton, s) != 0)
                return 1;
            continue;
        }
        for (void *t = cursor.first(s); t != nullptr && pushed < cap; t = cursor.next()) {
            const uint32_t letter = automaton->slots.labelX(automaton, t, 0);
            const auto target = static_cast<int32_t>(automaton->slots.arrStateX(automaton, t));
            const uint32_t n = words.targets_of(w, letter, targets);
            for (uint32_t i = 0; i < n && pushed < cap; ++i, ++pushed)
                if (!push_pair_speller_word_engine(engine, sequence++, targets[i], target, cap))
                    return 0;
            if (n == 0 && letter == epsilon && pushed < cap) {
                if (!push_pair_speller_word_engine(engine, sequence++, w, target, cap))
                    return 0;
                ++pushed;
            }
        }
    }
    return 0;
}
