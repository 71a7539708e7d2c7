// match_selector: a shortest-path search over token positions. Distances are summed in 64
// bits: a long sentence of skips would wrap a 32-bit sum and make the worst chain look best.
#include "qvcjk/match_selector.h"

#include <functional>
#include <new>
#include <queue>
#include <string>
#include <utility>
#include <vector>

#include "qvcjk/match_ranker.h"
#include "qvmemd/mem.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

struct match_selector {
    std::vector<uint32_t> starts;     // per candidate, its first token position
    std::vector<uint32_t> ends;       // per candidate, one past its last token position
    std::vector<uint32_t> scores;     // per candidate, its score
    std::vector<std::string> infos;   // per candidate, its analysis text
    uint32_t max_end = 0;             // the largest end added
};

namespace {

const char kNoMemory[] = "Unable to allocate memory for the match selection";
constexpr uint32_t kSkipLabel = QV_NONE;   // the edge of a skip carries no candidate

struct path_graph {
    // Candidate edges leaving each position, in the order they were added; each position
    // also has its skip edge to the next one, relaxed last.
    std::vector<std::vector<uint32_t>> leaving;
};

}   // namespace

match_selector *init_match_selector()
{
    void *memory = qv_alloc(sizeof(match_selector));
    if (memory == nullptr)
        return nullptr;
    return new (memory) match_selector();
}

void free_match_selector(match_selector *selector)
{
    if (selector == nullptr)
        return;
    selector->~match_selector();
    qv_free(selector);
}

void clear_match_selector(match_selector *selector)
{
    if (selector == nullptr)
        return;
    selector->starts.clear();
    selector->ends.clear();
    selector->scores.clear();
    selector->infos.clear();
    selector->max_end = 0;
}

int add_match_selector(match_selector *selector, uint32_t start, uint32_t end, const char *text)
{
    if (selector == nullptr || text == nullptr || end <= start)
        return 0;   // a backward or empty edge would give a chain with overlapping steps
    const size_t before = selector->starts.size();
    try {
        selector->starts.push_back(start);
        selector->ends.push_back(end);
        selector->scores.push_back(score_match_info(text, 0));
        selector->infos.emplace_back(text);
    } catch (const std::bad_alloc &) {
        selector->starts.resize(before);
        selector->ends.resize(before);
        selector->scores.resize(before);
        selector->infos.resize(before);
        QV_RAISE(QV_ERR_MEMORY, "%s", kNoMemory);
        return 0;
    }
    if (end > selector->max_end)
        selector->max_end = end;
    return 1;
}

uint32_t get_best_matches_match_selector(dl_tab *starts, dl_tab *lasts, d_strings *infos,
                                         const match_selector *selector)
{
    if (infos != nullptr)
        clear_d_strings(infos);
    if (selector == nullptr || starts == nullptr || lasts == nullptr || infos == nullptr || selector->max_end == 0)
        return 0;
    const uint32_t last = selector->max_end;
    std::vector<uint64_t> distance;
    std::vector<uint32_t> predecessor, label;
    std::vector<bool> finished;
    path_graph graph;
    try {
        distance.assign(uint64_t{last} + 1, UINT64_MAX);
        predecessor.assign(uint64_t{last} + 1, QV_NONE);
        label.assign(uint64_t{last} + 1, kSkipLabel);
        finished.assign(uint64_t{last} + 1, false);
        graph.leaving.resize(uint64_t{last} + 1);
        for (uint32_t m = 0; m < selector->starts.size(); m++)
            graph.leaving[selector->starts[m]].push_back(m);

        // Smallest distance first, the lowest position on ties; stale queue entries are skipped.
        using queued = std::pair<uint64_t, uint32_t>;
        std::priority_queue<queued, std::vector<queued>, std::greater<queued>> queue;
        distance[0] = 0;
        queue.push({0, 0});
        auto relax = [&](uint32_t from, uint32_t to, uint64_t cost, uint32_t edge) {
            const uint64_t reached = distance[from] + cost;
            if (reached < distance[to]) {   // strictly: the edge relaxed first keeps a tie
                distance[to] = reached;
                predecessor[to] = from;
                label[to] = edge;
                queue.push({reached, to});
            }
        };
        while (!queue.empty()) {
            const auto [at_distance, position] = queue.top();
            queue.pop();
            if (finished[position] || at_distance != distance[position])
                continue;
            finished[position] = true;
            if (position == last)
                break;   // every position before it is settled or farther: its distance is final
            for (uint32_t m : graph.leaving[position])
                relax(position, selector->ends[m], selector->scores[m], m);
            relax(position, position + 1, MATCH_SELECTOR_SKIP_COST, kSkipLabel);
        }
    } catch (const std::bad_alloc &) {
        QV_RAISE(QV_ERR_MEMORY, "%s", kNoMemory);
        return 0;
    }
    // Every position is reached through the skips, so the walk back ends at position 0.
    uint32_t n = 0;
    for (uint32_t current = last; current != 0; current = predecessor[current]) {
        const uint32_t from = predecessor[current];
        const char *info = label[current] == kSkipLabel ? "" : selector->infos[label[current]].c_str();
        if (set_at_dl_tab(starts, n, static_cast<int32_t>(from)) == nullptr ||
            set_at_dl_tab(lasts, n, static_cast<int32_t>(current - 1)) == nullptr ||
            d_strings_add_str(infos, info) == 0)
            return 0;   // memory error raised
        n++;
    }
    return n;
}

uint32_t get_nb_matches_match_selector(const match_selector *selector)
{
    return selector == nullptr ? 0 : static_cast<uint32_t>(selector->starts.size());
}

uint32_t get_max_end_match_selector(const match_selector *selector)
{
    return selector == nullptr ? 0 : selector->max_end;
}
