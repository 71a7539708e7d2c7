#include "qvqa/hpattern_apply.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>
#include <unordered_set>

#include "qvstd/qv_diag.h"

namespace {

// Outputs live in one arena: an element names its slice, and a transition that captures
// nothing shares its parent's slice, so most steps copy no ids at all.
struct element {
    uint32_t pos;
    uint32_t state;
    int64_t relevancy;
    uint32_t out_at;    // first id in the arena
    uint32_t out_len;
    uint64_t out_hash;  // of the ids, so that equal outputs are found without reading them
};

// A step's points: truncate(weight * 1000), bounded so that neither a router automaton's
// weight nor a path of N steps can overflow (a NaN counts nothing).
int64_t points(float weight)
{
    constexpr double kMax = 2e9;
    const double p = weight * 1000.0f;   // in float, as the weights were always counted
    return std::isnan(p) ? 0 : static_cast<int64_t>(std::clamp(p, -kMax, kMax));
}

int32_t saturated(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

uint64_t mix(uint64_t h, uint64_t v)
{
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

struct walk {
    const hpassage &t;
    const hpattern &p;
    hpattern_walk mode;
    int cut = 0;
    std::vector<element> queue;   // insertion order
    std::vector<uint32_t> arena;

    struct hash_of {
        const walk *w;
        std::size_t operator()(uint32_t k) const
        {
            const element &e = w->queue[k];
            return static_cast<std::size_t>(
                mix(mix(mix(e.out_hash, e.pos), e.state), static_cast<uint64_t>(e.relevancy)));
        }
    };
    struct equal_of {
        const walk *w;
        bool operator()(uint32_t a, uint32_t b) const
        {
            const element &x = w->queue[a], &y = w->queue[b];
            if (x.pos != y.pos || x.state != y.state || x.relevancy != y.relevancy || x.out_len != y.out_len ||
                x.out_hash != y.out_hash)
                return false;
            if (x.out_at == y.out_at)
                return true;
            for (uint32_t k = 0; k < x.out_len; ++k)
                if (w->arena[x.out_at + k] != w->arena[y.out_at + k])
                    return false;
            return true;
        }
    };
    // Few elements per start are the rule: they are compared one by one, and the hash set
    // takes over once the queue outgrows kLinear.
    static constexpr std::size_t kLinear = 24;
    std::unordered_set<uint32_t, hash_of, equal_of> seen;
    bool hashed = false;

    // Adds the queue's last element to the known ones: false when an equal one is known.
    bool admit()
    {
        const uint32_t last = static_cast<uint32_t>(queue.size() - 1);
        if (!hashed) {
            const equal_of same{this};
            for (uint32_t k = 0; k < last; ++k)
                if (same(k, last))
                    return false;
            if (queue.size() <= kLinear)
                return true;
            hashed = true;
            for (uint32_t k = 0; k < last; ++k)
                seen.insert(k);
        }
        return seen.insert(last).second;
    }

    walk(const hpassage &passage, const hpattern &pattern, hpattern_walk m)
        : t(passage), p(pattern), mode(m), seen(0, hash_of{this}, equal_of{this})
    {
    }

    void restart(uint32_t s)
    {
        queue.clear();
        arena.clear();
        if (hashed)
            seen.clear();
        hashed = false;
        queue.push_back(element{s, 0, 0, 0, 0, 0});
    }

    // Takes transition tr from element i, consuming positions [from, to).
    void step(std::size_t i, const hpattern_transition &tr, uint32_t from, uint32_t to)
    {
        if (tr.to >= p.final.size())
            return;
        element next = queue[i];
        next.pos = to;
        next.state = tr.to;
        next.relevancy += points(tr.weight);
        bool copied = false;
        if (tr.count != 0)
            for (uint32_t k = from; k < to && k < t.n; ++k) {
                if (t.content[k] == 0)
                    continue;
                if (next.out_len >= HPATTERN_MAX_OUTPUT) {
                    cut = 1;
                    break;
                }
                if (!copied) {
                    // The new slice starts as a copy of the parent's at the arena's end.
                    const uint32_t at = static_cast<uint32_t>(arena.size());
                    for (uint32_t j = 0; j < next.out_len; ++j)
                        arena.push_back(arena[next.out_at + j]);
                    next.out_at = at;
                    copied = true;
                }
                arena.push_back(t.output_ids[k]);
                ++next.out_len;
                next.out_hash = mix(next.out_hash, t.output_ids[k]);
            }
        queue.push_back(next);
        if (!admit()) {
            queue.pop_back();
            if (copied)
                arena.resize(next.out_at);
        }
    }

    // Every transition of the state on letter, or only the first one.
    bool take(std::size_t i, const std::vector<hpattern_transition> &out, uint32_t letter, uint32_t from,
              uint32_t to)
    {
        for (const hpattern_transition &tr : out)
            if (tr.term == letter) {
                step(i, tr, from, to);
                if (mode == hpattern_walk::first_transition)
                    return true;
            }
        return false;
    }
};

uint32_t first_start(const hpassage &t, uint32_t s)
{
    while (s < t.n && t.skip[s] != 0)
        s += 2;
    return s;
}

}  // namespace

namespace {

int walk_all(cont_result *result, const hpassage &t, const hpattern &p, int *cut, hpattern_walk mode)
{
    if (cut != nullptr)
        *cut = 0;
    if (result == nullptr || p.final.empty())
        return 0;
    int reached_end = 0;
    try {
        walk w(t, p, mode);
        std::vector<uint32_t> ids;
        for (uint32_t s = first_start(t, 0); s < t.n; s = first_start(t, s + 1)) {
            w.restart(s);
            for (std::size_t i = 0; i < w.queue.size(); ++i) {
                const element e = w.queue[i];   // the queue grows while e is expanded
                if (p.final[e.state] != 0) {
                    ids.assign(w.arena.begin() + e.out_at, w.arena.begin() + e.out_at + e.out_len);
                    ids.push_back(CONT_END_OF_IDS);
                    const int64_t score = e.relevancy - (static_cast<int64_t>(e.pos) - s);
                    if (add_match_cont_result(result, saturated(score), 0, ids.data(), s, e.pos) != 1)
                        return -1;
                    if (e.pos == t.n) {
                        reached_end = 1;
                        if (mode == hpattern_walk::first_transition) {
                            if (cut != nullptr)
                                *cut |= w.cut;
                            return 1;
                        }
                    }
                }
                if (e.pos >= t.n || e.state >= p.transitions.size())
                    continue;
                const auto &out = p.transitions[e.state];
                uint32_t q = e.pos;
                for (; q < t.n && t.skip[q] != 0; q += 2) {
                    if (q + 1 >= t.n)
                        break;
                    const uint64_t to = uint64_t{q} + 2 + t.skip_count[q];
                    if (to > t.n)
                        continue;
                    w.take(i, out, t.terms[q + 1], q + 1, static_cast<uint32_t>(to));
                }
                if (q >= t.n || t.skip[q] != 0)
                    continue;
                const bool content = t.content[q] != 0;
                if (mode == hpattern_walk::first_transition) {
                    // A content word without a transition of its own may still take the wildcard.
                    if ((!content || !w.take(i, out, t.terms[q], q, q + 1)) && p.wildcard != HPATTERN_NO_WILDCARD)
                        w.take(i, out, p.wildcard, q, q + 1);
                    continue;
                }
                if (!content && p.wildcard == HPATTERN_NO_WILDCARD)
                    continue;
                w.take(i, out, content ? t.terms[q] : p.wildcard, q, q + 1);
            }
            if (cut != nullptr)
                *cut |= w.cut;
        }
    } catch (const std::bad_alloc &) {
        return -1;
    }
    return reached_end;
}

}  // namespace

int apply_hpattern(cont_result *result, const hpassage &t, const hpattern &p, int *cut, hpattern_walk mode)
{
    int was_cut = 0;
    const int reached = walk_all(result, t, p, &was_cut, mode);
    if (was_cut != 0)
        qv_diag(QV_DIAG_WARNING, "apply_hquery_pattern_tocc ERROR yy_output too int32_t\n");
    if (cut != nullptr)
        *cut = was_cut;
    return reached;
}
