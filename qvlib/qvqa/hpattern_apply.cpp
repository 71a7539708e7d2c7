#include "qvqa/hpattern_apply.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <set>
#include <tuple>

namespace {

struct element {
    uint32_t pos;
    uint32_t state;
    int64_t relevancy;
    std::vector<uint32_t> output;
    bool operator<(const element &o) const
    {
        return std::tie(pos, state, relevancy, output) < std::tie(o.pos, o.state, o.relevancy, o.output);
    }
};

// truncate(weight * 1000), saturated to the int32 range: weights come from pattern text, and
// a huge one must not overflow the conversion (NaN gains nothing).
int64_t weight_gain(float weight)
{
    const double gain = static_cast<double>(weight) * 1000.0;
    if (!(gain == gain))
        return 0;
    return static_cast<int64_t>(std::clamp(gain, double{INT32_MIN}, double{INT32_MAX}));
}

// A relevancy of many saturated gains still fits the int32 score.
int32_t saturated_score(int64_t score)
{
    return static_cast<int32_t>(std::clamp<int64_t>(score, INT32_MIN, INT32_MAX));
}

struct walk {
    const hpassage &t;
    const hpattern &p;
    int cut = 0;
    std::deque<element> queue;    // insertion order; growing it keeps references valid
    std::set<element> seen;

    // Takes transition tr from e, consuming positions [from, to).
    void step(const element &e, const hpattern_transition &tr, uint32_t from, uint32_t to)
    {
        if (tr.to >= p.final.size())
            return;
        element next{to, tr.to, e.relevancy + weight_gain(tr.weight), e.output};
        if (tr.count != 0)
            for (uint32_t k = from; k < to && k < t.n; ++k)
                if (t.content[k] != 0) {
                    if (next.output.size() >= HPATTERN_MAX_OUTPUT) {
                        cut = 1;
                        break;
                    }
                    next.output.push_back(t.output_ids[k]);
                }
        if (seen.insert(next).second)
            queue.push_back(std::move(next));
    }
};

uint32_t first_start(const hpassage &t, uint32_t s)
{
    while (s < t.n && t.skip[s] != 0)
        s += 2;
    return s;
}

}  // namespace

int apply_hpattern(cont_result *result, const hpassage &t, const hpattern &p, int *cut)
{
    if (result == nullptr || p.final.empty())
        return 0;
    int reached_end = 0;
    int any_cut = 0;
    std::vector<uint32_t> ids;
    for (uint32_t s = first_start(t, 0); s < t.n; s = first_start(t, s + 1)) {
        walk w{t, p, 0, {}, {}};
        w.queue.push_back(element{s, 0, 0, {}});
        w.seen.insert(w.queue.back());
        for (std::size_t i = 0; i < w.queue.size(); ++i) {
            const element &e = w.queue[i];   // stays valid while the queue grows
            if (p.final[e.state] != 0) {
                ids.assign(e.output.begin(), e.output.end());
                ids.push_back(CONT_END_OF_IDS);
                const int64_t score = e.relevancy - (static_cast<int64_t>(e.pos) - s);
                if (add_match_cont_result(result, saturated_score(score), 0, ids.data(), s, e.pos) != 1)
                    return -1;
                if (e.pos == t.n)
                    reached_end = 1;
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
                for (const hpattern_transition &tr : out)
                    if (tr.term == t.terms[q + 1])
                        w.step(e, tr, q + 1, static_cast<uint32_t>(to));
            }
            if (q >= t.n || t.skip[q] != 0)
                continue;
            const bool content = t.content[q] != 0;
            if (!content && p.wildcard == HPATTERN_NO_WILDCARD)
                continue;
            const uint32_t letter = content ? t.terms[q] : p.wildcard;
            for (const hpattern_transition &tr : out)
                if (tr.term == letter)
                    w.step(e, tr, q, q + 1);
        }
        any_cut |= w.cut;
    }
    if (cut != nullptr)
        *cut = any_cut;
    return reached_end;
}
