// tx_old: the earlier matching call and its selections. Every scratch table comes from the
// engine's pools and goes back on every way out; the pattern data is only read.
#include "qvtcat/tx/tx_old.h"

#include <algorithm>
#include <cstring>

#include "qvcl/classifier.h"
#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/core/fso.h"
#include "qvltk/sentence_token.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvmrph/mrph_engine.h"
#include "qvmrph/wdic/wdic.h"
#include "qvmrph/wdic/wdic_sentence.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtag/bup_rtn/tag_engine.h"
#include "qvtag/wtagger/wtagger.h"
#include "qvtcat/tx/tx_context.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtcat/tx/tx_engine.h"
#include "qvtcat/tx/tx_result.h"
#include "qvtcat/tx/tx_sources.h"
#include "qvtcat/tx/tx_text.h"
#include "zade/alph_o.h"
#include "zade/dt_engine.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"
#include "zade/static_hash_string.h"

namespace {

// A level match without priorities weighs 0, and score_of counts 100 for a position, so this
// weight settles ties between equal lengths: over two words a classifier pair scores 210 and such
// a level match 200. An unweighted level match of three words still wins with 300.
constexpr int32_t CLASSIFIER_WEIGHT = 10;

// n cells of table, zeroed (or set to value); null without memory.
int32_t *cells(dl_tab *table, uint32_t n, int32_t value = 0)
{
    // The table grows when it holds fewer than n cells and is otherwise left at its size, so loops
    // over the cells must be bounded by n and not by table->size.
    if (table == nullptr || (table->size < n && dl_tab_adjust_size(table, n) == 0))
        return nullptr;
    int32_t *v = get_pointer_dl_tab(table);
    std::fill(v, v + n, value);
    return v;
}

// A range of word positions whose end is exclusive: words 2 to 4 are {2, 5}. Every pair table here
// stores such a range in cells 2 * i and 2 * i + 1.
struct span {
    uint32_t start, end;
};

// The casts to unsigned turn a negative stored value into a very large one, which the range checks
// of the selections then reject without a test of its own.
span pair_at(const dl_tab *pairs, uint32_t i)
{
    return {static_cast<uint32_t>(get_at_dl_tab(pairs, 2 * i)), static_cast<uint32_t>(get_at_dl_tab(pairs, 2 * i + 1))};
}

// Without weights every pair counts the same, which leaves the choice to the spans alone.
int32_t weight_at(const dl_tab *weights, uint32_t i)
{
    return weights != nullptr ? get_at_dl_tab(weights, i) : 0;
}

// Pairs fit for the selections: inside the range of positions.
uint32_t fitting(const dl_tab *pairs, uint32_t n)
{
    // A pair takes two cells, so a table of 7 cells holds 3 whole pairs; a larger n is cut to that
    // instead of reading past the end.
    return pairs == nullptr ? 0 : std::min(n, pairs->size / 2);
}

// The farthest end, at most limit, of the pairs start <= end: the tables by position need
// only reach it, so a wide range over short spans costs nothing and no size wraps. Ends from
// negative stored values lie beyond every range.
uint32_t farthest_end(const dl_tab *pairs, uint32_t n, uint64_t limit)
{
    uint32_t farthest = 0;
    for (uint32_t i = 0; i < n; i++) {
        const span s = pair_at(pairs, i);
        // Ends of INT32_MAX or more are refused because longest_matches_tx adds 1 to the result
        // and stores it in an int32_t, and nonoverlapping_matches_tx doubles it as a uint32_t.
        if (s.start <= s.end && s.end <= limit && s.end < INT32_MAX)
            farthest = std::max(farthest, s.end);
    }
    return farthest;
}

}  // namespace

// Keeps a pair when no pair with the same start ends later and no pair with the same end starts
// earlier. From (0,2), (0,3) and (1,3) only (0,3) stays. Pairs that share neither boundary are not
// compared: (0,3) and (2,5) both stay, and so does (1,3) beside (0,5). Returns the number kept and
// marks them with 1 in keep.
uint32_t longest_matches_tx(dl_tab *keep, const dl_tab *pairs, const dl_tab *weights, uint32_t n, uint32_t positions,
                            dt_engine *pool)
{
    n = fitting(pairs, n);
    // cells zeroes keep before anything else can fail, so a caller that ignores the returned count
    // finds no pair marked after an early return.
    if (keep == nullptr || pool == nullptr || cells(keep, n) == nullptr || n == 0)
        return 0;
    dt_lent_dl far(pool), near(pool), heaviest(pool), blocked(pool);
    // The ends themselves are used as indexes, up to and including the farthest one, hence one
    // cell more than that end.
    const uint32_t size = farthest_end(pairs, n, positions) + 1;
    const auto none = static_cast<int32_t>(size);   // a start beyond every position
    int32_t *farthest = cells(far.item, size, -1);
    int32_t *smallest = cells(near.item, size, none);
    int32_t *best = cells(heaviest.item, size, INT32_MIN);
    int32_t *taken = cells(blocked.item, size);
    if (farthest == nullptr || smallest == nullptr || best == nullptr || taken == nullptr)
        return 0;
    // First pass: the farthest end for every start and the smallest start for every end. Both
    // tables must be complete before a pair is judged, since a later pair can still beat an
    // earlier one.
    for (uint32_t i = 0; i < n; i++) {
        const span s = pair_at(pairs, i);
        if (s.end >= size || s.start > s.end)
            continue;
        farthest[s.start] = std::max(farthest[s.start], static_cast<int32_t>(s.end));
        smallest[s.end] = std::min(smallest[s.end], static_cast<int32_t>(s.start));
    }
    if (weights != nullptr)
        for (uint32_t i = 0; i < n; i++) {
            // Only pairs that reach the farthest end of their start compete on weight. A heavy but
            // shorter pair must not raise the mark, or the longest pair would miss it and nothing
            // would be kept for that start.
            const span s = pair_at(pairs, i);
            if (s.end < size && s.start <= s.end && farthest[s.start] == static_cast<int32_t>(s.end))
                best[s.start] = std::max(best[s.start], weight_at(weights, i));
        }
    int32_t *kept = get_pointer_dl_tab(keep);
    uint32_t count = 0;
    for (uint32_t i = 0; i < n; i++) {
        const span s = pair_at(pairs, i);
        // One pair is kept for a start, so of several identical pairs with equal weight the first
        // in the table wins.
        if (s.end >= size || s.start > s.end || taken[s.start] != 0)
            continue;
        if (farthest[s.start] != static_cast<int32_t>(s.end) || smallest[s.end] != static_cast<int32_t>(s.start))
            continue;
        if (weights != nullptr && weight_at(weights, i) != best[s.start])
            continue;
        kept[i] = 1;
        taken[s.start] = 1;
        count++;
    }
    return count;
}

namespace {

int64_t score_of(span s, const dl_tab *weights, uint32_t i)
{
    // Length counts before weight as long as weights differ by less than 100: three words of
    // weight 10 give 310. A large priority can outweigh length, as two words of weight 150 give
    // 350. The product is taken in 64 bits so that long spans and large weights do not wrap.
    return static_cast<int64_t>(s.end - s.start) * 100 + weight_at(weights, i);
}

// An equal score passes, because coverage already contains the pair's own score when this is
// asked. An empty span would pass too, so callers test for usable spans first.
bool highest_over(const int64_t *coverage, span s, int64_t score)
{
    for (uint32_t p = s.start; p < s.end; p++)
        if (coverage[p] > score)
            return false;
    return true;
}

void raise_over(int64_t *coverage, span s, int64_t score)
{
    for (uint32_t p = s.start; p < s.end; p++)
        coverage[p] = std::max(coverage[p], score);
}

}  // namespace

// Selects in two rounds. The first keeps pairs that score highest over their whole span; the
// second gives pairs clear of those another chance. With (0,3), (2,6) and (5,10) unweighted, the
// scores are 300, 400 and 500. Round one keeps (5,10); (2,6) touches it at position 5 and goes
// out; (0,3), first beaten by (2,6), is then highest over its span and is kept, so the count is 2.
uint32_t nonoverlapping_matches_tx(dl_tab *keep, const dl_tab *pairs, const dl_tab *weights, uint32_t n,
                                   uint32_t positions, dt_engine *pool)
{
    n = fitting(pairs, n);
    if (keep == nullptr || pool == nullptr || cells(keep, n) == nullptr || n == 0)
        return 0;
    // Scores need 64 bits (a weight may be as large as an int32): two cells a position.
    dt_lent_dl cover(pool), state(pool);
    const uint32_t size = farthest_end(pairs, n, uint64_t{positions} + 1);   // a pair covers start..end - 1
    int32_t *raw = cells(cover.item, 2 * size);
    int32_t *out = cells(state.item, n);   // 1: out after the first round
    if (raw == nullptr || out == nullptr)
        return 0;
    auto *coverage = reinterpret_cast<int64_t *>(raw);
    // Stricter than the test in longest_matches_tx: an empty pair covers no position, and the code
    // below reads coverage at s.start and s.end - 1, which must both exist.
    const auto usable = [&](span s) { return s.start < s.end && s.end <= size; };
    // INT64_MIN marks a position no pair covers. It lies below every score that score_of can give,
    // so it can be told from a covered position even when weights are negative.
    std::fill(coverage, coverage + size, INT64_MIN);
    for (uint32_t i = 0; i < n; i++)
        if (const span s = pair_at(pairs, i); usable(s))
            raise_over(coverage, s, score_of(s, weights, i));
    int32_t *kept = get_pointer_dl_tab(keep);
    for (uint32_t i = 0; i < n; i++) {
        const span s = pair_at(pairs, i);
        if (!usable(s) || !highest_over(coverage, s, score_of(s, weights, i)))
            continue;
        kept[i] = 1;
        coverage[s.start]++;   // a later pair of equal score over this position loses
    }
    // Coverage is rebuilt from the kept pairs alone. This removes the scores of the losers, which
    // would otherwise go on blocking their neighbours, and the increments made in the first round.
    std::fill(coverage, coverage + size, INT64_MIN);
    for (uint32_t i = 0; i < n; i++)
        if (kept[i] != 0)
            raise_over(coverage, pair_at(pairs, i), score_of(pair_at(pairs, i), weights, i));
    for (uint32_t i = 0; i < n; i++) {
        const span s = pair_at(pairs, i);
        // Looking at the two outer positions is enough to catch a pair that crosses the edge of a
        // kept one. A pair that reaches beyond a higher kept pair on both sides is not marked
        // here, but it fails the second highest_over test, because the kept score still stands in
        // coverage.
        if (kept[i] == 0 && usable(s) && (coverage[s.start] != INT64_MIN || coverage[s.end - 1] != INT64_MIN))
            out[i] = 1;
    }
    // The remaining pairs are added on top of the kept scores, not into a cleared table, so the
    // last test weighs them against each other and against the first round together.
    for (uint32_t i = 0; i < n; i++)
        if (const span s = pair_at(pairs, i); kept[i] == 0 && out[i] == 0 && usable(s))
            raise_over(coverage, s, score_of(s, weights, i));
    for (uint32_t i = 0; i < n; i++)
        if (const span s = pair_at(pairs, i);
            kept[i] == 0 && out[i] == 0 && usable(s) && highest_over(coverage, s, score_of(s, weights, i)))
            kept[i] = 2;   // told apart from the first round until the count below
    uint32_t count = 0;
    // Both rounds are brought to the same mark, since callers take any nonzero cell as kept and
    // expect 1.
    for (uint32_t i = 0; i < n; i++)
        if (kept[i] != 0) {
            kept[i] = 1;
            count++;
        }
    return count;
}

// Orders by pattern, then start, then the longer span first, then index. With the index as the
// last key no two records compare equal, so the unstable std::sort still gives one definite order.
// The records are copied out with memcpy because the arguments are untyped pointers.
int compare_lpc(const void *a, const void *b)
{
    tx_lpc x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    if (x.pattern != y.pattern)
        return x.pattern < y.pattern ? -1 : 1;
    if (x.first != y.first)
        return x.first < y.first ? -1 : 1;
    if (x.end != y.end)
        return x.end > y.end ? -1 : 1;
    if (x.index != y.index)
        return x.index < y.index ? -1 : 1;
    return 0;
}

// Merges pairs of the same pattern that overlap or touch, and widens the surviving pair in pairs
// itself. For pattern 7 the pairs (0,2), (2,4) and (6,7) become (0,4) and (6,7), and the count is
// 2. Pairs of different patterns do not affect each other. The first n_level pairs take their
// pattern from level_ids, the others from classifier_ids counted from 0.
uint32_t prune_matches(dl_tab *keep, dl_tab *pairs, uint32_t n_level, uint32_t n_classifier, const dl_tab *level_ids,
                       const dl_tab *classifier_ids, const tx_context *context, tx_engine *engine)
{
    const uint32_t n = fitting(pairs, n_level + n_classifier);
    if (keep == nullptr || context == nullptr || engine == nullptr || cells(keep, n, 1) == nullptr || n == 0)
        return 0;
    // Match type 0 asks for no merging: cells has already set every mark to 1, and the pairs stay
    // as they are.
    if (context->match_type == 0)
        return n;
    dt_lent_dl table(engine->dt_engine);
    int32_t *raw = cells(table.item, 4 * n);
    if (raw == nullptr)
        return n;   // every pair kept rather than some lost
    static_assert(sizeof(tx_lpc) == 4 * sizeof(int32_t));
    auto *records = reinterpret_cast<tx_lpc *>(raw);
    for (uint32_t i = 0; i < n; i++) {
        const dl_tab *ids = i < n_level ? level_ids : classifier_ids;
        const uint32_t k = i < n_level ? i : i - n_level;
        const span s = pair_at(pairs, i);
        // A pair without a stored id gets QV_NONE as its pattern, so such pairs form a group of
        // their own when merging.
        const auto pattern = ids != nullptr && k < ids->size ? static_cast<uint32_t>(get_at_dl_tab(ids, k)) : QV_NONE;
        records[i] = {pattern, s.start, s.end, i};
    }
    std::sort(records, records + n, [](const tx_lpc &a, const tx_lpc &b) { return compare_lpc(&a, &b) < 0; });
    int32_t *kept = get_pointer_dl_tab(keep);
    // The leader is the record that absorbs the following ones. Because starts ascend within a
    // pattern, comparing with the leader's current end is enough to find every overlap.
    tx_lpc *leader = &records[0];
    uint32_t count = n;
    for (uint32_t i = 1; i < n; i++) {
        tx_lpc &r = records[i];
        // Ends are exclusive, so a start equal to the leader's end means adjacent words, and these
        // are joined as well.
        if (r.pattern == leader->pattern && r.first <= leader->end) {
            // The maximum is needed because a later record can end inside the leader: (0,5)
            // followed by (1,3) must stay at 5.
            leader->end = std::max(leader->end, r.end);
            kept[r.index] = 0;
            count--;
        } else {
            leader = &r;
        }
    }
    // Only ends are written back, as a leader already has the smallest start of its group. The
    // records carry the original index because sorting moved them away from their pairs.
    for (uint32_t i = 0; i < n; i++)
        if (kept[records[i].index] != 0)
            set_at_dl_tab(pairs, 2 * records[i].index + 1, static_cast<int32_t>(records[i].end));
    return count;
}

// ---------------------------------------------------------------- folding

namespace {

// A table borrowed from the morphology engine for one scope. t may be null, which cells accepts
// and reports as null. Copying is forbidden because two destructors would give the same table back
// twice.
struct mrph_lent {
    mrph_engine *m;
    dl_tab *t;
    explicit mrph_lent(mrph_engine *e) : m(e), t(get_dl_mrph_engine(e)) {}
    ~mrph_lent()
    {
        if (t != nullptr)
            release_dl_mrph_engine(m, t);
    }
    mrph_lent(const mrph_lent &) = delete;
    mrph_lent &operator=(const mrph_lent &) = delete;
};

// The transition cursors of one automaton, freed on every way out.
struct cursors {
    // f has to stay the first member: members are initialised in declaration order, and both
    // cursors are obtained through it.
    fso *f;
    void *a;
    void *b;
    // Two cursors are needed because same_transitions walks two states at the same time; the
    // simple walks use a alone.
    explicit cursors(fso *automaton) : f(automaton), a(f->slots.getTransX(f)), b(f->slots.getTransX(f)) {}
    ~cursors()
    {
        if (a != nullptr)
            f->slots.freeTransX(f, a);
        if (b != nullptr)
            f->slots.freeTransX(f, b);
    }
    cursors(const cursors &) = delete;
    cursors &operator=(const cursors &) = delete;
};

// Whether s and t leave by the same band-0 labels to the same (merged) targets, in order.
bool same_transitions(fso *f, cursors &c, uint32_t s, uint32_t t, const int32_t *rep)
{
    void *x = f->slots.firstTransX(f, c.a, s);
    void *y = f->slots.firstTransX(f, c.b, t);
    for (; x != nullptr && y != nullptr; x = f->slots.nextTransX(f, x), y = f->slots.nextTransX(f, y))
        if (f->slots.labelX(f, x, 0) != f->slots.labelX(f, y, 0) ||
            rep[f->slots.arrStateX(f, x)] != rep[f->slots.arrStateX(f, y)])
            return false;
    // Both lists must end together; otherwise one state has transitions the other lacks.
    return x == nullptr && y == nullptr;
}

}  // namespace

// Writes to out a smaller automaton that keeps only the band-0 labels of tagged. States get a
// height, the longest way to a state without transitions, and are merged from height 0 upwards
// when type and transitions agree. Returns 1 on success, also for an automaton without states, and
// 0 on missing arguments, lack of memory, a target out of range or a cycle.
int pseudo_acyclic_minimize_fso(fso *out, fso *tagged, mrph_engine *pools)
{
    if (out == nullptr || tagged == nullptr || pools == nullptr || tagged->slots.getTransX == nullptr)
        return 0;
    if (nbStates_fsobject(out) != 0 && out->slots.clear != nullptr)
        out->slots.clear(out);
    const uint32_t n = nbStates_fsobject(tagged);
    if (n == 0 || n == QV_NONE)
        return n == 0 ? 1 : 0;
    mrph_lent pending_t(pools), height_t(pools), order_t(pools), rep_t(pools), id_t(pools), in_start_t(pools),
        in_list_t(pools);
    int32_t *pending = cells(pending_t.t, n);
    int32_t *height = cells(height_t.t, n);
    int32_t *order = cells(order_t.t, n);
    int32_t *rep = cells(rep_t.t, n, -1);
    int32_t *id = cells(id_t.t, n, -1);
    int32_t *in_start = cells(in_start_t.t, n + 1);
    cursors c(tagged);
    if (pending == nullptr || height == nullptr || order == nullptr || rep == nullptr || id == nullptr ||
        in_start == nullptr || c.a == nullptr || c.b == nullptr)
        return 0;
    // Predecessor lists, so that a state is taken once all its successors are.
    uint32_t edges = 0;
    for (uint32_t s = 0; s < n; s++)
        for (void *t = tagged->slots.firstTransX(tagged, c.a, s); t != nullptr; t = tagged->slots.nextTransX(tagged, t)) {
            const uint32_t target = tagged->slots.arrStateX(tagged, t);
            if (target >= n)
                return 0;
            // pending counts transitions, not distinct successors. Parallel transitions also enter
            // the predecessor list once apiece, so the count comes down to exactly 0 in the walk
            // below.
            pending[s]++;
            in_start[target + 1]++;
            edges++;
        }
    // Running sums turn counts into offsets. With transitions 0 to 1, 0 to 2 and 1 to 2, in_start
    // becomes 0, 0, 1, 3: the predecessors of state 1 are in cell 0 of in_list and those of state
    // 2 in cells 1 and 2.
    for (uint32_t s = 0; s < n; s++)
        in_start[s + 1] += in_start[s];
    // One cell more than there are edges, so that an automaton without transitions still asks for
    // a nonempty table.
    int32_t *in_list = cells(in_list_t.t, edges + 1);
    if (in_list == nullptr)
        return 0;
    std::copy(in_start, in_start + n, id);   // where each state's next predecessor goes
    for (uint32_t s = 0; s < n; s++)
        for (void *t = tagged->slots.firstTransX(tagged, c.a, s); t != nullptr; t = tagged->slots.nextTransX(tagged, t))
            in_list[id[tagged->slots.arrStateX(tagged, t)]++] = static_cast<int32_t>(s);
    uint32_t done = 0;
    // States without outgoing transitions have height 0 and start the walk.
    for (uint32_t s = 0; s < n; s++)
        if (pending[s] == 0)
            order[done++] = static_cast<int32_t>(s);
    // order serves as a queue that grows while it is read. In the three-state example state 2
    // comes first, then state 1 with height 1; state 0 gets height 1 from state 2 and is raised to
    // 2 by state 1 before it is queued, so its height is final when it is used.
    for (uint32_t k = 0; k < done; k++) {
        const auto s = static_cast<uint32_t>(order[k]);
        for (int32_t e = in_start[s]; e < in_start[s + 1]; e++) {
            const auto p = static_cast<uint32_t>(in_list[e]);
            height[p] = std::max(height[p], height[s] + 1);
            if (--pending[p] == 0)
                order[done++] = static_cast<int32_t>(p);
        }
    }
    if (done != n)
        return 0;   // a cycle: no height for its states
    // By height, states of one height in number order: counting into the tables the walk
    // no longer needs (heights are below n).
    std::fill(in_start, in_start + n + 1, 0);
    // Counted one cell further on, so that the running sums leave in in_start[h] the place of the
    // first state of height h.
    for (uint32_t s = 0; s < n; s++)
        in_start[height[s] + 1]++;
    for (uint32_t h = 0; h < n; h++)
        in_start[h + 1] += in_start[h];
    for (uint32_t s = 0; s < n; s++)
        id[in_start[height[s]]++] = static_cast<int32_t>(s);
    std::copy(id, id + n, order);
    int32_t previous = -1;
    for (uint32_t k = 0; k < n; k++) {
        const auto s = static_cast<uint32_t>(order[k]);
        // A state is compared with the last representative only, not with all states of its
        // height. Of three states without transitions and with types 1, 2, 1, the third is not
        // merged with the first. The result accepts the same band-0 sequences but need not be the
        // smallest possible automaton.
        if (previous >= 0 && height[previous] == height[s] &&
            tagged->slots.stateType(tagged, s) == tagged->slots.stateType(tagged, static_cast<uint32_t>(previous)) &&
            same_transitions(tagged, c, s, static_cast<uint32_t>(previous), rep)) {
            rep[s] = rep[previous];
            continue;
        }
        rep[s] = static_cast<int32_t>(s);
        previous = static_cast<int32_t>(s);
    }
    // id changes its role again and now maps a representative to its number in out. State 0 is
    // numbered first and stays 0; the others follow in ascending order.
    std::fill(id, id + n, -1);
    uint32_t states = 0;
    id[rep[0]] = static_cast<int32_t>(states++);
    for (uint32_t s = 0; s < n; s++)
        if (rep[s] == static_cast<int32_t>(s) && id[s] < 0)
            id[s] = static_cast<int32_t>(states++);
    // All states are created before any transition, because a transition may lead to a state with
    // a higher number. The numbers in id rely on out being empty at this point.
    for (uint32_t k = 0; k < states; k++)
        if (out->slots.addState(out) == QV_NONE)
            return 0;
    for (uint32_t s = 0; s < n; s++) {
        if (rep[s] != static_cast<int32_t>(s))
            continue;
        const auto from = static_cast<uint32_t>(id[s]);
        out->slots.setStateType(out, from, tagged->slots.stateType(tagged, s));
        for (void *t = tagged->slots.firstTransX(tagged, c.a, s); t != nullptr; t = tagged->slots.nextTransX(tagged, t)) {
            const uint32_t label = tagged->slots.labelX(tagged, t, 0);
            // Two steps lead to the new target: rep gives the state that stands for the old one,
            // id its number in out. Skipping rep would yield -1 for merged states.
            const auto to = static_cast<uint32_t>(id[rep[tagged->slots.arrStateX(tagged, t)]]);
            out->slots.addTrans(out, from, &label, to);
        }
    }
    return 1;
}

// ---------------------------------------------------------------- the call

namespace {

// An automaton borrowed from the morphology pools, given back on the alphabet it was asked
// for (the word dictionary may move it onto one of its own), so the pool finds it again.
struct pooled_fso {
    mrph_engine *m;
    fso *f = nullptr;
    alph_o *requested = nullptr;
    explicit pooled_fso(mrph_engine *e) : m(e) {}
    // To be called directly after borrowing, while the automaton still has the alphabet it was
    // asked for, and once per object: a second call would forget the first automaton without
    // giving it back.
    void hold(fso *borrowed)
    {
        f = borrowed;
        if (f != nullptr)
            requested = f->slots.getAlph(f, 0);
    }
    ~pooled_fso()
    {
        if (f == nullptr)
            return;
        if (requested != nullptr && f->slots.getAlph(f, 0) != requested)
            f->slots.setAlph(f, 0, requested);
        release_fso_mrph_engine(m, f);
    }
    pooled_fso(const pooled_fso &) = delete;
    pooled_fso &operator=(const pooled_fso &) = delete;
};

// The pointer is set by the user of the object after construction; while it is null the destructor
// has nothing to give back.
struct pooled_alphabet {
    mrph_engine *m;
    alph_o *a = nullptr;
    explicit pooled_alphabet(mrph_engine *e) : m(e) {}
    ~pooled_alphabet()
    {
        if (a != nullptr)
            release_alph_cp_mrph_engine(m, a);
    }
    pooled_alphabet(const pooled_alphabet &) = delete;
    pooled_alphabet &operator=(const pooled_alphabet &) = delete;
};

// Single levels may be null, so a nonzero nb_levels alone does not mean that there is something to
// run.
bool has_level_automata(const tx_data *data)
{
    for (uint32_t l = 0; data->level_fsos != nullptr && l < data->nb_levels; l++)
        if (data->level_fsos[l] != nullptr)
            return true;
    return false;
}

// The pattern an entry key names, or QV_NONE: a decimal id, or a name in pattern_ids.
uint32_t entry_pattern(const char *key, const char *key_end, bool by_name, const tx_data *data, d_string *scratch)
{
    uint32_t id = 0;
    if (by_name) {
        // The key is a piece of a longer text without a NUL of its own, so it is copied to scratch
        // before the lookup by name.
        if (data->pattern_ids == nullptr ||
            ncpy_d_string(scratch, key, static_cast<uint64_t>(key_end - key)) == 0)
            return QV_NONE;
        id = get_info_hash_string(get_buff_d_string(scratch), data->pattern_ids);
    } else {
        // Nine digits at most keep the value at 999999999, which fits a uint32_t, so the sum below
        // cannot wrap into a valid id.
        if (key == key_end || key_end - key > 9)
            return QV_NONE;
        for (const char *c = key; c < key_end; c++) {
            if (*c < '0' || *c > '9')
                return QV_NONE;
            id = id * 10 + static_cast<uint32_t>(*c - '0');
        }
    }
    // Both ways end in this range check, so a caller can use any result other than QV_NONE as an
    // index below nb_patterns.
    return id < data->nb_patterns ? id : QV_NONE;
}

// One entry of an entry text: its key and the rest up to the next ",".
struct old_entry {
    // All five pointers lead into the caller's text; nothing is copied, so an entry is valid as
    // long as that text is not changed.
    const char *key, *key_end, *info, *info_end, *next;
};

// For "12:a,7" the first call gives key "12", info "a" and next at "7"; the second gives key "7",
// empty info and next at end. Info runs to the comma and may contain further colons. When at is
// before end, next lies beyond at, even for an empty entry, which is what ends the callers' loops.
old_entry read_old_entry(const char *at, const char *end)
{
    old_entry e{at, at, at, at, end};
    while (e.key_end < end && *e.key_end != ',' && *e.key_end != ':')
        e.key_end++;
    e.info = e.info_end = e.key_end < end && *e.key_end == ':' ? e.key_end + 1 : e.key_end;
    while (e.info_end < end && *e.info_end != ',')
        e.info_end++;
    e.next = e.info_end < end ? e.info_end + 1 : end;
    return e;
}

// The classifier pairs and their entry texts, the table the levels fill, and the selection's
// tables.
struct old_tables {
    dt_lent_ds flat, entries, scratch, infos, analyses, classifier_infos;
    // classifier_ids, entry_offsets and classifier_spans belong together: hit k has its id in cell
    // k and its offset and length, or start and end, in cells 2 * k and 2 * k + 1. The pairs table
    // holds the level matches first, so hit k is pair n_level + k there.
    dt_lent_dl word_of_byte, word_of_flat, word_offsets, state_of_word, word_of_state, pairs, weights, keep,
        level_ids, classifier_ids, entry_offsets, remembered, records, info_offsets, analysis_offsets,
        regex_positions, words, chars, classifier_spans;
    uint32_t own_hits = 0;   // classifier pairs of the data's own classifier; the precompiled one's follow
    explicit old_tables(dt_engine *p)
        : flat(p), entries(p), scratch(p), infos(p), analyses(p), classifier_infos(p), word_of_byte(p),
          word_of_flat(p), word_offsets(p), state_of_word(p), word_of_state(p), pairs(p), weights(p), keep(p),
          level_ids(p), classifier_ids(p), entry_offsets(p), remembered(p), records(p), info_offsets(p),
          analysis_offsets(p), regex_positions(p), words(p), chars(p), classifier_spans(p)
    {
    }
    // Borrowing can fail for any single table, so this has to be true before the first item is
    // used.
    bool ready() const
    {
        for (const d_string *s : {flat.item, entries.item, scratch.item, infos.item, analyses.item, classifier_infos.item})
            if (s == nullptr)
                return false;
        for (const dl_tab *t : {word_of_byte.item, word_of_flat.item, word_offsets.item, state_of_word.item,
                                word_of_state.item, pairs.item, weights.item, keep.item, level_ids.item,
                                classifier_ids.item, entry_offsets.item, remembered.item, records.item,
                                info_offsets.item, analysis_offsets.item, regex_positions.item, words.item,
                                chars.item, classifier_spans.item})
            if (t == nullptr)
                return false;
        return true;
    }
    // The returned table borrows the tables of this object and must not outlive it. Its counters
    // start at 0 and exist only in the returned value, so the caller has to keep that one.
    tx_match_table level_table()
    {
        return {records.item, 0, infos.item, info_offsets.item, analyses.item, analysis_offsets.item,
                regex_positions.item, 0};
    }
};

// Step 5: the hits of one classifier as pairs with their entry texts; each entry's pattern
// letter over the hit's span when there is a text automaton. A hit none of whose entries
// names a pattern is left out. False without memory.
bool classifier_pairs(old_tables &t, uint32_t &count, fso *text_fso, const classifier *cl, bool by_name,
                      const tx_data *data, tx_engine *engine)
{
    // The infos are cleared for every classifier, whereas entries and the three hit tables go on
    // growing: count comes in with the hits of the earlier call and the new ones are appended.
    clear_d_string(t.classifier_infos.item);
    const uint32_t found =
        match_pattern_with_string_classifier(t.words.item, t.chars.item, t.classifier_infos.item,
                                             get_buff_d_string(t.flat.item), '/', cl, 0, 1, engine->classifier_engine);
    const char *text = get_buff_d_string(t.classifier_infos.item);
    const char *text_end = text + last_c_d_string(t.classifier_infos.item);
    const dl_tab *states = t.state_of_word.item;
    const char *at = text;
    for (uint32_t m = 0; m < found && at < text_end; m++) {
        // The entry texts stand one after another, separated by NUL and in the order of the hits,
        // so at and m have to advance together, also for a hit that is left out.
        const char *end = static_cast<const char *>(std::memchr(at, 0, static_cast<size_t>(text_end - at)));
        if (end == nullptr)
            end = text_end;
        const auto first = static_cast<uint32_t>(get_at_dl_tab(t.words.item, 2 * m));
        const auto last = static_cast<uint32_t>(get_at_dl_tab(t.words.item, 2 * m + 1));
        uint32_t pattern = QV_NONE;
        for (const char *e = at; e < end;) {
            const old_entry entry = read_old_entry(e, end);
            e = entry.next;
            const uint32_t p = entry_pattern(entry.key, entry.key_end, by_name, data, t.scratch.item);
            if (p == QV_NONE)
                continue;
            // The first pattern named stands for the whole hit when prune_matches groups by
            // pattern. The remaining entries are not lost, since the full entry text is stored and
            // read again for the result.
            if (pattern == QV_NONE)
                pattern = p;
            // The marker runs from the state where the first word begins to the state after the
            // last word, so the state table must reach last + 1.
            if (text_fso != nullptr && last + 1 < states->size)
                insert_level_marker(text_fso, p, static_cast<uint32_t>(get_at_dl_tab(states, first)),
                                    static_cast<uint32_t>(get_at_dl_tab(states, last + 1)), data);
        }
        if (pattern != QV_NONE) {
            const uint64_t offset = last_c_d_string(t.entries.item);
            // Offset and length are stored because the texts are appended without a separator. A
            // pointer would not do, as entries may move when it grows.
            if (set_at_dl_tab(t.classifier_ids.item, count, static_cast<int32_t>(pattern)) == nullptr ||
                set_at_dl_tab(t.entry_offsets.item, 2 * count, static_cast<int32_t>(offset)) == nullptr ||
                set_at_dl_tab(t.entry_offsets.item, 2 * count + 1, static_cast<int32_t>(end - at)) == nullptr ||
                (end > at && memcat_d_string(t.entries.item, at, static_cast<uint64_t>(end - at)) == 0))
                return false;
            // The classifier gives the last word inclusively; the pair tables need an exclusive
            // end, so a hit on words 2 to 4 is stored as 2 and 5.
            if (set_at_dl_tab(t.classifier_spans.item, 2 * count, static_cast<int32_t>(first)) == nullptr ||
                set_at_dl_tab(t.classifier_spans.item, 2 * count + 1, static_cast<int32_t>(last + 1)) == nullptr)
                return false;
            count++;
        }
        at = end + 1;
    }
    return true;
}

// The bytes of words first..last of the sentence, or false when they lie outside it.
bool byte_span(const sent_info *si, uint32_t first, uint32_t last, int32_t &from, int32_t &to)
{
    if (first > last || last >= nb_words_sent_info(si))
        return false;
    from = si_start(si, first);
    to = si_end(si, last);
    return true;
}

}  // namespace

// Every way out returns 0; the matches are to be read from result. It is cleared before the other
// arguments are checked, so a refused call leaves no earlier matches behind, while a failure in a
// later step leaves what the steps before it have stored.
int match_analyze_tx_old(tx_result *result, const char *text, const tx_data *data, const tx_context *context,
                         tx_engine *engine)
{
    if (result == nullptr)
        return 0;
    clear_tx_result(result);
    if (text == nullptr || data == nullptr || context == nullptr || engine == nullptr ||
        engine->tag_engine == nullptr || engine->dt_engine == nullptr || data->wtagger == nullptr ||
        data->wtagger->dictionary == nullptr)
        return 0;
    tokenizer_o *tk = get_tokenizer_o_wtagger(data->wtagger);
    if (tk == nullptr || strcpy_d_string(result->text, text) != 1)
        return 0;
    result->tokenizer = tk;
    const uint32_t nb_tokens = tokenize_to_sent_info(result->sentence, text, tk);
    // A first value from the tokens alone; it is read again from the sentence after tagging.
    // nb_tokens keeps the old number, which is the size of remembered.
    result->nb_words = static_cast<int32_t>(nb_tokens);
    if (nb_tokens == 0)
        return 0;
    mrph_engine *m = engine->tag_engine->mrph_engine;
    old_tables t(engine->dt_engine);
    if (m == nullptr || !t.ready())
        return 0;

    // Step 2: every word that begins with a letter and is no stop word, at once.
    if (context->allwords) {
        int32_t *remembered = cells(t.remembered.item, nb_tokens);
        if (remembered == nullptr)
            return 0;
        for (uint32_t w = 0; w < nb_tokens; w++) {
            const char *word = si_word(result->sentence, w);
            // A missing word is read as a 0 byte, which the letter test rejects before the stop
            // word lookup can see the null pointer.
            const auto c = static_cast<unsigned char>(word != nullptr ? word[0] : 0);
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) ||
                (data->stopwords != nullptr && get_info_static_hash_string(word, data->stopwords) != QV_NONE))
                continue;
            const int32_t from = si_start(result->sentence, w), to = si_end(result->sentence, w);
            if (from < 0 || to < from || static_cast<uint64_t>(to) >= last_c_d_string(result->text))
                continue;
            add_match_span_tx_result(result, static_cast<int32_t>(w), static_cast<int32_t>(w), from, to, TX_NO_PATTERN,
                                     get_buff_d_string(result->text) + from, static_cast<uint64_t>(to - from + 1), "",
                                     0, "", 0, data);
            // Lets step 7 recognise a one-word match that would repeat this report.
            remembered[w] = 1;
        }
    }

    // Step 3: the text automaton through the tagger's dictionary, tagged and folded onto one band.
    pooled_alphabet alphabet(m);
    // Declared after the alphabet and therefore destroyed before it: the automata go back to the
    // pool while the alphabet they use is still borrowed.
    pooled_fso lattice(m), folded(m);
    fso *text_fso = nullptr;
    alph_o *pattern_alphabet = get_pattern_alphabet_tx_data(data);
    // Without a level automaton text_fso stays null; the classifier hits are then still collected,
    // but no markers are set and no levels run.
    if (has_level_automata(data) && pattern_alphabet != nullptr) {
        if ((alphabet.a = get_alph_cp_mrph_engine(m, pattern_alphabet)) == nullptr)
            return 0;
        if (context->tagging) {
            // Created at the first tagged call and kept in the engine for the following ones.
            if (engine->word_alphabet == nullptr) {
                engine->word_alphabet = init_alph_o_from_type(ALPH_INT);
                if (engine->word_alphabet == nullptr)
                    return 0;
                engine->word_alphabet->count++;   // the engine's use
            }
            alph_o *bands[2] = {alphabet.a, engine->word_alphabet};
            lattice.hold(get_fso_mrph_engine(m, 2, bands));
        } else {
            lattice.hold(create_fso_for_lookup_wdic(data->wtagger->dictionary, m, nullptr));
        }
        if (lattice.f == nullptr)
            return 0;
        const tx_text_call call{alphabet.a, 0, text};
        if (add_tagging_results_to_fso_tx(lattice.f, result, text, &call, data, context, engine, 0, nullptr,
                                          nullptr) == QV_NONE)
            return 0;
        text_fso = lattice.f;
        // The tagged automaton has a second band for words. Folding drops that band and merges
        // states that differed through it alone; an automaton with a cycle cannot be folded and
        // ends the call.
        if (context->tagging) {
            folded.hold(get_fso_mrph_engine(m, 1, &alphabet.a));
            if (folded.f == nullptr || pseudo_acyclic_minimize_fso(folded.f, lattice.f, m) != 1)
                return 0;
            text_fso = folded.f;
        }
        result->tagged = 1;
        result->nb_words = static_cast<int32_t>(nb_words_sent_info(result->sentence));
    }
    const sent_info *si = result->sentence;
    // Taken from the sentence after step 3, so that word numbers agree with those of the tagged
    // text.
    if (sent_info_to_flat_string_map(t.flat.item, t.word_of_byte.item, t.word_of_flat.item, t.word_offsets.item,
                                     result->sentence, 0, nullptr) == nullptr)
        return 0;
    if (text_fso != nullptr) {
        const mrph_dic *dictionary = data->wtagger->dictionary->mrph_dic;
        const uint32_t separator = dictionary != nullptr ? dictionary->word_separator
                                                         : inString_alph_o(alphabet.a, "##", nullptr);
        // Has to follow the folding, which renumbers the states. The markers of classifier_pairs
        // and the semantic labels find their places through state_of_word.
        if (text_fso_word_maps_tx(t.word_of_state.item, t.state_of_word.item, text_fso, separator, si,
                                  engine->tag_engine) != 1)
            return 0;
        // Step 4: semantic labels.
        for (const classifier *dictionary_cl : {data->semantic_dictionary, data->user_semantic_dictionary})
            if (dictionary_cl != nullptr)
                match_w_semdic_and_add_to_fso(text_fso, get_buff_d_string(t.flat.item), '/', dictionary_cl,
                                              context->longest_match, t.state_of_word.item, si, engine);
    }

    // Step 5: classifier hits; step 6: the levels.
    uint32_t n_classifier = 0;
    if (data->matching_classifier != nullptr &&
        !classifier_pairs(t, n_classifier, text_fso, data->matching_classifier, false, data, engine))
        return 0;
    // Must be set between the two calls: hits below this number have decimal keys, those from it
    // on have pattern names.
    t.own_hits = n_classifier;
    if (data->precompiled_classifier != nullptr &&
        !classifier_pairs(t, n_classifier, text_fso, data->precompiled_classifier, true, data, engine))
        return 0;
    tx_match_table levels = t.level_table();
    // The first text begins at 0, so text i lies between offsets i and i + 1 without a special
    // case for i = 0.
    if (set_at_dl_tab(levels.info_offsets, 0, 0) == nullptr || set_at_dl_tab(levels.analysis_offsets, 0, 0) == nullptr)
        return 0;
    const bool weighted = context->use_priorities != 0;
    const int32_t *priorities = weighted && data->has_priorities ? data->priorities : nullptr;
    // Runs after the semantic labels and classifier markers have been inserted, so the levels read
    // an automaton that already contains them.
    if (text_fso != nullptr)
        match_w_tx_fso(&levels, text_fso, t.state_of_word.item, si, t.word_of_state.item, data, context, engine,
                       priorities);
    const uint32_t n_level = levels.count;
    const uint32_t n = n_level + n_classifier;
    if (n == 0)
        return 0;

    // Step 7: all pairs, level matches first.
    for (uint32_t i = 0; i < n; i++) {
        uint32_t first = 0, end = 0, pattern = 0;
        int32_t weight = CLASSIFIER_WEIGHT;
        if (i < n_level) {
            const uint32_t *r = reinterpret_cast<const uint32_t *>(get_pointer_dl_tab(levels.records)) + i * TX_MATCH_FIELDS;
            first = r[TX_MATCH_FIRST_WORD];
            end = r[TX_MATCH_LAST_WORD] + 1;
            pattern = r[TX_MATCH_PATTERN];
            weight = priorities != nullptr ? static_cast<int32_t>(r[TX_MATCH_WEIGHT]) : 0;
        } else {
            const uint32_t k = i - n_level;
            first = static_cast<uint32_t>(get_at_dl_tab(t.classifier_spans.item, 2 * k));
            end = static_cast<uint32_t>(get_at_dl_tab(t.classifier_spans.item, 2 * k + 1));
        }
        if (set_at_dl_tab(t.pairs.item, 2 * i, static_cast<int32_t>(first)) == nullptr ||
            set_at_dl_tab(t.pairs.item, 2 * i + 1, static_cast<int32_t>(end)) == nullptr ||
            set_at_dl_tab(t.weights.item, i, weight) == nullptr ||
            (i < n_level && set_at_dl_tab(t.level_ids.item, i, static_cast<int32_t>(pattern)) == nullptr))
            return 0;
    }
    // Sizes and clears the marks, so a longest-match selection that gives up for want of memory
    // leaves no match kept.
    if (cells(t.keep.item, n) == nullptr)
        return 0;
    const uint32_t positions = static_cast<uint32_t>(std::max(result->nb_words, 0));
    if (context->longest_match) {
        const dl_tab *weights = weighted ? t.weights.item : nullptr;
        if (context->nonoverlapping)
            nonoverlapping_matches_tx(t.keep.item, t.pairs.item, weights, n, positions, engine->dt_engine);
        else
            longest_matches_tx(t.keep.item, t.pairs.item, weights, n, positions, engine->dt_engine);
        // A one-word match over a word already reported as a word of its own adds nothing.
        if (context->allwords)
            for (uint32_t i = 0; i < n; i++) {
                const span s = pair_at(t.pairs.item, i);
                // remembered was sized before tagging, which can change the number of words, hence
                // the check against nb_tokens before it is read.
                if (get_at_dl_tab(t.keep.item, i) != 0 && s.end == s.start + 1 && s.start < nb_tokens &&
                    get_at_dl_tab(t.remembered.item, s.start) != 0)
                    set_at_dl_tab(t.keep.item, i, 0);
            }
    } else {
        prune_matches(t.keep.item, t.pairs.item, n_level, n_classifier, t.level_ids.item, t.classifier_ids.item,
                      context, engine);
    }

    // Steps 8 and 9: the kept matches into the result.
    const char *all = get_buff_d_string(result->text);
    const char *analyses = get_buff_d_string(levels.analyses);
    const char *entries = get_buff_d_string(t.entries.item);
    for (uint32_t i = 0; i < n; i++) {
        if (i >= t.keep.item->size || get_at_dl_tab(t.keep.item, i) == 0)
            continue;
        const span s = pair_at(t.pairs.item, i);
        // Back to an inclusive last word: pair (2,5) ends with word 4. A pair with equal start and
        // end is treated as the single word at start, which avoids going below it.
        const uint32_t last = s.end > s.start ? s.end - 1 : s.start;
        int32_t from = 0, to = 0;
        if (!byte_span(si, s.start, last, from, to) || to < from)
            continue;
        const char *matched = all + from;
        const auto length = static_cast<uint64_t>(to - from + 1);
        if (i < n_level) {
            const char *analysis = "";
            uint64_t analysis_length = 0;
            const auto p = static_cast<uint32_t>(get_at_dl_tab(t.level_ids.item, i));
            if (context->showanalysis && i + 1 < levels.analysis_offsets->size) {
                const auto a = static_cast<uint32_t>(get_at_dl_tab(levels.analysis_offsets, i));
                const auto b = static_cast<uint32_t>(get_at_dl_tab(levels.analysis_offsets, i + 1));
                // Offsets that do not describe a stored text leave the analysis empty and the
                // match is still reported. With offsets 5 and 12 the analysis starts at 5 and has
                // 6 bytes before its NUL.
                if (a < b && b <= last_c_d_string(levels.analyses)) {
                    analysis = analyses + a;
                    analysis_length = b - a - 1;   // without its NUL
                }
            }
            add_match_span_tx_result(result, static_cast<int32_t>(s.start), static_cast<int32_t>(last), from, to, p,
                                     matched, length, analysis, analysis_length, "", 0, data);
            continue;
        }
        const uint32_t k = i - n_level;
        const auto offset = static_cast<uint32_t>(get_at_dl_tab(t.entry_offsets.item, 2 * k));
        const auto size = static_cast<uint32_t>(get_at_dl_tab(t.entry_offsets.item, 2 * k + 1));
        for (const char *e = entries + offset, *end = entries + offset + size; e < end;) {
            const old_entry entry = read_old_entry(e, end);
            e = entry.next;
            // Reads the key the same way as classifier_pairs did. If own_hits is 3, hit 2 is read
            // by decimal id and hit 3 by name. Every entry that names a pattern becomes a match of
            // its own over the same span, so "12:a,7" can add two.
            const uint32_t p = entry_pattern(entry.key, entry.key_end, k >= t.own_hits, data, t.scratch.item);
            if (p == QV_NONE)
                continue;
            add_match_span_tx_result(result, static_cast<int32_t>(s.start), static_cast<int32_t>(last), from, to, p,
                                     matched, length, "", 0, entry.info, static_cast<uint64_t>(entry.info_end - entry.info),
                                     data);
        }
    }
    return 0;
}
