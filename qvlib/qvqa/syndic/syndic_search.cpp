// Breadth-first matching of a question lattice against the key trie.
#include "qvqa/syndic/syndic_search.h"

#include <deque>

#include "qvqa/syndic/syndic_trans.h"

void add_key_syndic_trie(syndic_trie *trie, const int32_t *letters, int32_t entry)
{
    int32_t state = 0;
    for (const int32_t *l = letters; *l != SYNDIC_END; l++) {
        auto found = trie->next[state].find(*l);
        if (found != trie->next[state].end()) {
            state = found->second;
            continue;
        }
        int32_t fresh = static_cast<int32_t>(trie->next.size());
        trie->next[state].emplace(*l, fresh);
        trie->next.emplace_back();
        trie->type.push_back(0);
        state = fresh;
    }
    if (trie->type[state] == 0)
        trie->type[state] = entry + 1;
}

int search_syndic(const std::vector<syndic_lattice_edge> &edges, int32_t nb_states, const syndic_trie &trie,
                  syndic_match *match)
{
    match->entry = -1;
    match->weight = 0;
    match->path.clear();
    if (nb_states <= 0)
        return 0;
    std::vector<std::vector<const syndic_lattice_edge *>> out(static_cast<size_t>(nb_states));
    for (const syndic_lattice_edge &e : edges)
        if (e.from >= 0 && e.from < nb_states && e.to > e.from && e.to < nb_states)
            out[e.from].push_back(&e);
    // Items: lattice state, trie state, weight so far, the item it came from. Every item is
    // kept so the winner's path can be walked back; the lattice only moves forward, so the
    // search ends.
    struct item {
        int32_t lattice, state, weight, parent;
    };
    std::vector<item> items{{0, 0, 0, -1}};
    std::deque<int32_t> queue{0};
    int32_t best = -1;
    const int32_t final_state = nb_states - 1;
    while (!queue.empty()) {
        int32_t at = queue.front();
        queue.pop_front();
        const item current = items[at];
        if (current.lattice == final_state && trie.type[current.state] != 0 &&
            (best < 0 || current.weight > items[best].weight))
            best = at;
        for (const syndic_lattice_edge *e : out[current.lattice]) {
            auto next = trie.next[current.state].find(e->letter);
            if (next == trie.next[current.state].end())
                continue;
            items.push_back({e->to, next->second, current.weight + e->weight, at});
            queue.push_back(static_cast<int32_t>(items.size()) - 1);
        }
    }
    if (best < 0)
        return 0;
    match->entry = trie.type[items[best].state] - 1;
    match->weight = items[best].weight;
    for (int32_t at = best; at >= 0; at = items[at].parent)
        match->path.insert(match->path.begin(), items[at].lattice);
    return 1;
}
