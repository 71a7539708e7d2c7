// The word-pair document graph: nodes and edges, documents, the phrase scoring walk, and
// the clusters of the best phrases.
#include "qvltk/dig.h"

#include <algorithm>
#include <new>
#include <unordered_map>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"

// Edges by (first << 32 | second word). Filled lazily: per node, its first indexed[word]
// edges are in, so an edge made by handle_word_pair_dig_node alone is taken in later.
struct dig_edge_index {
    std::unordered_map<uint64_t, dig_edge *> edges;
    std::vector<uint32_t> indexed;
};

// Memory failures were reported by the allocator: these only unwind.
static int no_memory_dig()
{
    return 0;
}

// ---------------------------------------------------------------- life cycle

dig *init_dig()
{
    auto *graph = static_cast<dig *>(qv_alloc0(sizeof(dig)));
    if (graph == nullptr)
        return nullptr;
    graph->nodes = init_dp_tab(10);
    if (graph->nodes == nullptr) {
        qv_free(graph);
        return nullptr;
    }
    return graph;
}

dig_node *init_dig_node()
{
    auto *node = static_cast<dig_node *>(qv_alloc0(sizeof(dig_node)));
    if (node == nullptr)
        return nullptr;
    node->single_docs = init_dl_tab(10);
    node->edges = init_dp_tab(10);
    node->chain = init_dl_tab(10);
    node->cluster_docs = init_dl_tab(10);
    node->cluster_positions = init_dl_tab(10);
    if (node->single_docs == nullptr || node->edges == nullptr || node->chain == nullptr ||
        node->cluster_docs == nullptr || node->cluster_positions == nullptr) {
        rm_dig_node(node);
        return nullptr;
    }
    return node;
}

dig_edge *init_dig_edge()
{
    auto *edge = static_cast<dig_edge *>(qv_alloc0(sizeof(dig_edge)));
    if (edge == nullptr)
        return nullptr;
    edge->documents = init_dl_tab(10);
    edge->positions = init_dl_tab(10);
    if (edge->documents == nullptr || edge->positions == nullptr) {
        rm_dig_edge(edge);
        return nullptr;
    }
    return edge;
}

void rm_dig_edge(dig_edge *edge)
{
    if (edge == nullptr)
        return;
    free_dl_tab(edge->documents);
    free_dl_tab(edge->positions);
    qv_free(edge);
}

static dig_edge *edge_of(const dig_node *node, uint32_t i)
{
    return static_cast<dig_edge *>(get_at_dp_tab(node->edges, i));
}

void rm_dig_node(dig_node *node)
{
    if (node == nullptr)
        return;
    if (node->edges != nullptr)
        for (uint32_t i = 0; i < node->edge_count; ++i)
            rm_dig_edge(edge_of(node, i));
    free_dl_tab(node->single_docs);
    free_dp_tab(node->edges);
    free_dl_tab(node->chain);
    free_dl_tab(node->cluster_docs);
    free_dl_tab(node->cluster_positions);
    qv_free(node);
}

static dig_node *node_of(const dig *graph, uint32_t word)
{
    return word < graph->node_count ? static_cast<dig_node *>(get_at_dp_tab(graph->nodes, word)) : nullptr;
}

static void free_nodes_dig(dig *graph)
{
    for (uint32_t i = 0; i < graph->node_count; ++i)
        rm_dig_node(node_of(graph, i));
    clear_dp_tab(graph->nodes);
    graph->node_count = 0;
}

int init_nodes_dig(dig *graph, uint32_t n)
{
    free_nodes_dig(graph);
    delete graph->edge_index;
    // Without an index (no memory for it) edges are found by scanning: slower, same graph.
    graph->edge_index = new (std::nothrow) dig_edge_index;
    if (graph->edge_index != nullptr) {
        try {
            graph->edge_index->indexed.assign(n, 0);
        } catch (const std::bad_alloc &) {
            delete graph->edge_index;
            graph->edge_index = nullptr;
        }
    }
    if (n > 0 && dp_tab_adjust_size(graph->nodes, n) == 0) {
        return no_memory_dig();
    }
    for (uint32_t i = 0; i < n; ++i) {
        dig_node *node = init_dig_node();
        if (node == nullptr) {
            free_nodes_dig(graph);
            return 0;
        }
        node->word = static_cast<int32_t>(i);
        call_set_at_dp_tab(graph->nodes, i, node);   // room was made above
        graph->node_count = i + 1;
    }
    return 1;
}

void rm_dig(dig *graph, int32_t owner)
{
    if (graph == nullptr || owner != graph->owner)
        return;
    if (graph->count > 1) {
        graph->count--;
        return;
    }
    free_nodes_dig(graph);
    free_dp_tab(graph->nodes);
    delete graph->edge_index;
    qv_free(graph);
}

// ---------------------------------------------------------------- documents

int add_doc_dig_node(dig_node *node, uint32_t document)
{
    // Documents come in increasing order: look back only past larger numbers.
    for (uint32_t i = node->doc_count; i > 0; --i) {
        uint32_t seen = static_cast<uint32_t>(get_at_dl_tab(node->single_docs, i - 1));
        if (seen == document)
            return 1;
        if (seen < document)
            break;
    }
    if (set_at_dl_tab(node->single_docs, node->doc_count, static_cast<int32_t>(document)) == nullptr) {
        return no_memory_dig();
    }
    node->doc_count++;
    return 1;
}

int handle_word_dig(dig *graph, uint32_t word, uint32_t document)
{
    dig_node *node = node_of(graph, word);
    return node == nullptr ? 1 : add_doc_dig_node(node, document);
}

static uint64_t pair_key_dig(const dig_node *node, const dig_node *target)
{
    return (static_cast<uint64_t>(static_cast<uint32_t>(node->word)) << 32) | static_cast<uint32_t>(target->word);
}

// The edge through the index, after taking in the node's edges made since; false when the
// index cannot answer (no index, a node of another graph, no memory), and found is unset.
static bool find_indexed_edge_dig(const dig *graph, const dig_node *node, const dig_node *target,
                                  dig_edge **found)
{
    if (graph == nullptr || graph->edge_index == nullptr || node->word < 0 || target->word < 0)
        return false;
    dig_edge_index *index = graph->edge_index;
    const auto word = static_cast<uint32_t>(node->word);
    if (word >= index->indexed.size() || node_of(graph, word) != node ||
        node_of(graph, static_cast<uint32_t>(target->word)) != target)
        return false;
    try {
        for (uint32_t &i = index->indexed[word]; i < node->edge_count; ++i) {
            dig_edge *edge = edge_of(node, i);
            index->edges.emplace(pair_key_dig(node, edge->target), edge);
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
    const auto at = index->edges.find(pair_key_dig(node, target));
    *found = at != index->edges.end() ? at->second : nullptr;
    return true;
}

dig_edge *get_edge_by_nodes_dig(const dig *graph, const dig_node *node, const dig_node *target)
{
    dig_edge *found = nullptr;
    if (find_indexed_edge_dig(graph, node, target, &found))
        return found;
    for (uint32_t i = 0; i < node->edge_count; ++i) {
        dig_edge *edge = edge_of(node, i);
        if (edge->target == target)
            return edge;
    }
    return nullptr;
}

// The occurrence on the edge from node to target, made at its first occurrence; graph,
// when given, finds the edge through its index.
static int add_pair_occurrence_dig(const dig *graph, dig_node *node, dig_node *target, uint32_t document,
                                   uint32_t position)
{
    dig_edge *edge = get_edge_by_nodes_dig(graph, node, target);
    if (edge == nullptr) {
        edge = init_dig_edge();
        if (edge == nullptr)
            return 0;
        if (call_set_at_dp_tab(node->edges, node->edge_count, edge) == nullptr) {
            rm_dig_edge(edge);
            return no_memory_dig();
        }
        edge->target = target;
        node->edge_count++;
    }
    if (set_at_dl_tab(edge->documents, edge->count, static_cast<int32_t>(document)) == nullptr ||
        set_at_dl_tab(edge->positions, edge->count, static_cast<int32_t>(position)) == nullptr) {
        return no_memory_dig();
    }
    edge->count++;
    return 1;
}

int handle_word_pair_dig_node(dig_node *node, dig_node *target, uint32_t document, uint32_t position)
{
    return add_pair_occurrence_dig(nullptr, node, target, document, position);
}

int handle_word_pair_dig(dig *graph, uint32_t first, uint32_t second, uint32_t document, uint32_t position)
{
    dig_node *node = node_of(graph, first);
    dig_node *target = node_of(graph, second);
    if (node == nullptr || target == nullptr)
        return 1;   // not a word of the vocabulary
    return add_pair_occurrence_dig(graph, node, target, document, position);
}

int add_document_dig(dig *graph, const dl_tab *words, uint32_t count, uint32_t document)
{
    count = std::min(count, words->size);
    const int32_t *values = get_pointer_dl_tab(words);
    if (count == 1)
        return handle_word_dig(graph, static_cast<uint32_t>(values[0]), document);
    // A separator, or a number that names no node, ends the run: the next word starts a new one.
    bool have_previous = false;
    uint32_t previous = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t word = static_cast<uint32_t>(values[i]);
        if (word >= graph->node_count) {
            have_previous = false;
            continue;
        }
        if (have_previous && handle_word_pair_dig(graph, previous, word, document, i - 1) == 0)
            return 0;
        previous = word;
        have_previous = true;
    }
    return 1;
}

// ---------------------------------------------------------------- list helpers

uint32_t get_matched_docs_dig(const dl_tab *documents_a, const dl_tab *positions_a, uint32_t count_a,
                              const dl_tab *documents_b, const dl_tab *positions_b, uint32_t count_b,
                              dl_tab *out_documents, dl_tab *out_positions)
{
    uint32_t i = 0, j = 0, written = 0;
    while (i < count_a && j < count_b) {
        uint32_t a = static_cast<uint32_t>(get_at_dl_tab(documents_a, i));
        uint32_t b = static_cast<uint32_t>(get_at_dl_tab(documents_b, j));
        if (a < b) {
            ++i;
            continue;
        }
        if (b < a) {
            ++j;
            continue;
        }
        int64_t next = static_cast<int64_t>(get_at_dl_tab(positions_a, i)) + 1;
        int64_t there = get_at_dl_tab(positions_b, j);
        if (there == next) {
            if (set_at_dl_tab(out_documents, written, static_cast<int32_t>(b)) == nullptr ||
                set_at_dl_tab(out_positions, written, static_cast<int32_t>(there)) == nullptr) {
                return written;   // the allocator reported it
            }
            ++written;
            ++i;
            ++j;
        } else if (next < there) {
            ++i;
        } else {
            ++j;
        }
    }
    return written;
}

uint32_t nb_unique_docs_dig(const dl_tab *documents, uint32_t count)
{
    count = std::min(count, documents->size);
    const int32_t *values = get_pointer_dl_tab(documents);
    bool ordered = true;
    uint32_t changes = count > 0 ? 1 : 0;
    for (uint32_t i = 1; i < count && ordered; ++i) {
        ordered = static_cast<uint32_t>(values[i - 1]) <= static_cast<uint32_t>(values[i]);
        changes += values[i] != values[i - 1];
    }
    if (ordered)
        return changes;   // the graph's lists are always ordered
    std::vector<int32_t> sorted(values, values + count);
    std::sort(sorted.begin(), sorted.end());
    return static_cast<uint32_t>(std::unique(sorted.begin(), sorted.end()) - sorted.begin());
}

uint32_t get_unique_docs_dig(const dl_tab *documents, uint32_t count, dl_tab *out)
{
    count = std::min(count, documents->size);
    const int32_t *values = get_pointer_dl_tab(documents);
    bool ordered = true;
    for (uint32_t i = 1; i < count && ordered; ++i)
        ordered = static_cast<uint32_t>(values[i - 1]) <= static_cast<uint32_t>(values[i]);
    uint32_t written = 0;
    if (ordered) {
        // The graph's lists are always ordered: a repeat follows its first.
        for (uint32_t i = 0; i < count; ++i) {
            if (i > 0 && values[i] == values[i - 1])
                continue;
            if (set_at_dl_tab(out, written, values[i]) == nullptr)
                return written;   // the allocator reported it
            ++written;
        }
        return written;
    }
    std::vector<int32_t> seen;
    for (uint32_t i = 0; i < count; ++i) {
        if (std::find(seen.begin(), seen.end(), values[i]) != seen.end())
            continue;
        seen.push_back(values[i]);
        if (set_at_dl_tab(out, written, values[i]) == nullptr) {
            return written;   // the allocator reported it
        }
        ++written;
    }
    return written;
}

int32_t compute_score_2_dig(int32_t documents, int32_t depth)
{
    return documents * (depth + 1);
}

int32_t compute_score_dig(const dl_tab *documents, const dl_tab *, uint32_t count, int32_t depth)
{
    return static_cast<int32_t>(nb_unique_docs_dig(documents, count)) * (depth + 1);
}

int32_t compute_score_dig_node(const dig_node *node)
{
    return static_cast<int32_t>(node->doc_count);
}

// ---------------------------------------------------------------- scoring

namespace {

// One level of the scoring walk: a node reached by a phrase of depth + 1 words, the
// occurrences that reached it, and the best continuation found so far. The walk keeps its
// levels in a table, so a long shared phrase costs heap, not stack.
struct score_level {
    dig_node *node;
    uint32_t depth;
    const dl_tab *documents;   // occurrences that reached the node (an edge's, or own_)
    const dl_tab *positions;
    uint32_t count;
    uint32_t next_edge;
    int32_t best;
    dig_edge *best_edge;
    bool final;                // the best is the pair alone, without continuation
    int32_t best_chain;        // the best continuation's words in the link table, or -1
    dig_edge *pending_edge;    // the edge whose continuation is being scored
    int32_t pending_score;     // that edge's phrase score
    dl_tab *own_documents;     // continuations computed for this level
    dl_tab *own_positions;
};

int32_t phrase_score(uint32_t documents, uint32_t depth)
{
    int64_t score = static_cast<int64_t>(documents) * (static_cast<int64_t>(depth) + 2);
    return score > INT32_MAX ? INT32_MAX : static_cast<int32_t>(score);
}

// Chains are kept as links (word, index of the next word's link or -1) in reading order,
// appended once per improvement, so handing a chain up a level copies nothing.
class score_walk {
  public:
    score_walk() : links_(init_dl_tab(64)) {}
    ~score_walk()
    {
        for (uint32_t i = 0; i < nb_levels_; ++i) {
            free_dl_tab(levels_[i].own_documents);
            free_dl_tab(levels_[i].own_positions);
        }
        qv_free(levels_);
        free_dl_tab(links_);
    }
    score_walk(const score_walk &) = delete;
    score_walk &operator=(const score_walk &) = delete;

    // Scores the node and stores its chain; 1, or 0 when memory ran out.
    int score(dig_node *node)
    {
        nb_links_ = 0;
        if (links_ == nullptr || !open(0, node, 0, nullptr, nullptr, 0))
            return 0;
        uint32_t at = 0;
        for (;;) {
            score_level *level = &levels_[at];
            if (level->next_edge < level->node->edge_count) {
                dig_edge *edge = edge_of(level->node, level->next_edge++);
                int step = descend(at, edge);
                if (step < 0)
                    return 0;
                at += static_cast<uint32_t>(step);
                continue;
            }
            if (at == 0)
                return finish(*level);
            if (!give_back(levels_[at - 1], *level))
                return 0;
            --at;
        }
    }

  private:
    score_level *levels_ = nullptr;
    uint32_t nb_levels_ = 0;     // levels made (their tables kept for reuse)
    uint32_t room_ = 0;
    dl_tab *links_;
    uint32_t nb_links_ = 0;

    bool open(uint32_t at, dig_node *node, uint32_t depth, const dl_tab *documents, const dl_tab *positions,
              uint32_t count)
    {
        if (at == nb_levels_) {
            if (nb_levels_ == room_) {
                uint32_t room = room_ == 0 ? 16 : 2 * room_;
                auto *bigger = static_cast<score_level *>(qv_realloc(levels_, sizeof(score_level) * room));
                if (bigger == nullptr)
                    return false;
                levels_ = bigger;
                room_ = room;
            }
            score_level &fresh = levels_[nb_levels_];
            fresh.own_documents = init_dl_tab(10);
            fresh.own_positions = init_dl_tab(10);
            if (fresh.own_documents == nullptr || fresh.own_positions == nullptr) {
                free_dl_tab(fresh.own_documents);
                free_dl_tab(fresh.own_positions);
                return false;
            }
            ++nb_levels_;
        }
        score_level &level = levels_[at];
        level.node = node;
        level.depth = depth;
        level.documents = documents;
        level.positions = positions;
        level.count = count;
        level.next_edge = 0;
        level.best = 0;
        level.best_edge = nullptr;
        level.final = false;
        level.best_chain = -1;
        level.pending_edge = nullptr;
        level.pending_score = 0;
        return true;
    }

    // Opens the level below for the edge when its phrase lies in two documents or more: 1
    // when opened, 0 when the edge is skipped, -1 when memory ran out.
    int descend(uint32_t at, dig_edge *edge)
    {
        if (at + 1 == nb_levels_ && !open(at + 1, edge->target, 0, nullptr, nullptr, 0))
            return -1;
        score_level &below = levels_[at + 1];   // the levels no longer move here
        score_level &here = levels_[at];
        const dl_tab *documents = edge->documents;
        const dl_tab *positions = edge->positions;
        uint32_t count = edge->count;
        if (here.depth > 0) {
            // Room first, so the merge cannot fail half way.
            uint32_t most = std::min(here.count, edge->count);
            if (dl_tab_adjust_size(below.own_documents, most) == 0 || dl_tab_adjust_size(below.own_positions, most) == 0)
                return -1;
            count = get_matched_docs_dig(here.documents, here.positions, here.count, edge->documents,
                                         edge->positions, edge->count, below.own_documents, below.own_positions);
            documents = below.own_documents;
            positions = below.own_positions;
            if (count == 0)
                return 0;
        }
        uint32_t unique = nb_unique_docs_dig(documents, count);
        if (unique <= 1)
            return 0;
        here.pending_edge = edge;
        here.pending_score = phrase_score(unique, here.depth);
        open(at + 1, edge->target, here.depth + 1, documents, positions, count);
        return 1;
    }

    // A new link; its index, or -1 when memory ran out.
    int32_t link(int32_t word, int32_t next)
    {
        if (set_at_dl_tab(links_, 2 * nb_links_ + 1, next) == nullptr)
            return -1;
        set_at_dl_tab(links_, 2 * nb_links_, word);
        return static_cast<int32_t>(nb_links_++);
    }

    // A finished level hands its best to the level above as the continuation of that
    // level's pending edge.
    bool give_back(score_level &above, const score_level &level)
    {
        if (level.best_edge != nullptr && level.best > above.best) {
            int32_t head = link(level.best_edge->target->word, level.final ? -1 : level.best_chain);
            if (head < 0)
                return false;
            above.best_chain = head;
            above.best = level.best;
            above.best_edge = above.pending_edge;
            above.final = false;
        }
        if (above.pending_score > above.best) {
            above.best = above.pending_score;
            above.best_edge = above.pending_edge;
            above.final = true;
        }
        return true;
    }

    // The node's chain, stored from the phrase's last word to its first (the node's own).
    int finish(const score_level &level)
    {
        dig_node *node = level.node;
        int32_t base = compute_score_dig_node(node);
        uint32_t length = 1;
        int32_t head = -1;
        if (level.best_edge != nullptr && level.best > base) {
            head = link(level.best_edge->target->word, level.final ? -1 : level.best_chain);
            if (head < 0)
                return 0;
            for (int32_t k = head; k >= 0; k = get_at_dl_tab(links_, 2 * static_cast<uint32_t>(k) + 1))
                ++length;
        }
        if (dl_tab_adjust_size(node->chain, length) == 0)
            return 0;
        int32_t *chain = get_pointer_dl_tab(node->chain);
        chain[length - 1] = node->word;
        uint32_t place = length - 1;
        for (int32_t k = head; k >= 0; k = get_at_dl_tab(links_, 2 * static_cast<uint32_t>(k) + 1))
            chain[--place] = get_at_dl_tab(links_, 2 * static_cast<uint32_t>(k));
        node->chain_length = length;
        node->score = std::max(base, level.best);
        return 1;
    }
};

}  // namespace

int scoring_dig_dig(dig *graph)
{
    score_walk walk;
    for (uint32_t i = 0; i < graph->node_count; ++i)
        if (walk.score(node_of(graph, i)) == 0)
            return 0;
    return 1;
}

// ---------------------------------------------------------------- clusters

int generate_node_cluster_dig(dig *graph, dig_node *node)
{
    uint32_t a = node->chain_length;
    node->cluster_size = 0;
    if (a == 0)
        return 1;   // not scored
    if (a == 1) {
        if (node->doc_count > 0 &&
            lcpy_from_to_dl_tab(node->cluster_docs, 0, node->doc_count, get_pointer_dl_tab(node->single_docs)) == 0)
            return no_memory_dig();
        for (uint32_t i = 0; i < node->doc_count; ++i)
            if (set_at_dl_tab(node->cluster_positions, i, 0) == nullptr)   // one word: no position kept
                return no_memory_dig();
        node->cluster_size = node->doc_count;
        return 1;
    }
    auto chain_node = [&](uint32_t k) { return node_of(graph, static_cast<uint32_t>(get_at_dl_tab(node->chain, k))); };
    dig_node *second = chain_node(a - 2);
    dig_edge *edge = second == nullptr ? nullptr : get_edge_by_nodes_dig(graph, node, second);
    if (edge == nullptr)
        return 1;   // a chain that no longer matches the edges: no cluster
    if (a == 2) {
        if (edge->count > 0 &&
            (lcpy_from_to_dl_tab(node->cluster_docs, 0, edge->count, get_pointer_dl_tab(edge->documents)) == 0 ||
             lcpy_from_to_dl_tab(node->cluster_positions, 0, edge->count, get_pointer_dl_tab(edge->positions)) == 0))
            return no_memory_dig();
        node->cluster_size = edge->count;
        return 1;
    }
    // Two tables take turns holding the occurrences reached so far.
    dl_tab *documents[2] = {init_dl_tab(edge->count), init_dl_tab(edge->count)};
    dl_tab *positions[2] = {init_dl_tab(edge->count), init_dl_tab(edge->count)};
    int ok = documents[0] != nullptr && documents[1] != nullptr && positions[0] != nullptr && positions[1] != nullptr;
    uint32_t count = 0, current = 0;
    const dl_tab *reached_docs = edge->documents;
    const dl_tab *reached_positions = edge->positions;
    uint32_t reached = edge->count;
    dig_node *previous = second;
    for (uint32_t k = a - 2; ok && k-- > 0;) {
        dig_node *next = chain_node(k);
        dig_edge *step = next == nullptr ? nullptr : get_edge_by_nodes_dig(graph, previous, next);
        if (step == nullptr) {
            reached = 0;
            break;
        }
        count = get_matched_docs_dig(reached_docs, reached_positions, reached, step->documents, step->positions,
                                     step->count, documents[current], positions[current]);
        reached_docs = documents[current];
        reached_positions = positions[current];
        reached = count;
        current ^= 1;
        previous = next;
    }
    for (uint32_t i = 0; ok && i < reached; ++i) {
        if (set_at_dl_tab(node->cluster_docs, i, get_at_dl_tab(reached_docs, i)) == nullptr ||
            set_at_dl_tab(node->cluster_positions, i,
                          get_at_dl_tab(reached_positions, i) - static_cast<int32_t>(a) + 2) == nullptr)
            ok = 0;
    }
    if (ok)
        node->cluster_size = reached;
    for (int t = 0; t < 2; ++t) {
        free_dl_tab(documents[t]);
        free_dl_tab(positions[t]);
    }
    return ok ? 1 : no_memory_dig();
}

int generate_clusters_dig(dig *graph)
{
    for (uint32_t i = 0; i < graph->node_count; ++i) {
        dig_node *node = node_of(graph, i);
        if (node->score > 1 && generate_node_cluster_dig(graph, node) == 0)
            return 0;
    }
    return 1;
}

uint32_t get_nb_clusters_dig(const dig *graph)
{
    return graph->node_count;
}

uint32_t get_cluster_dig(const dig *graph, uint32_t index, dl_tab *words, dl_tab *documents, dl_tab *positions)
{
    dig_node *node = node_of(graph, index);
    if (node == nullptr)
        return 0;
    uint32_t a = node->chain_length;
    for (uint32_t k = 0; k < a; ++k)
        set_at_dl_tab(words, k, get_at_dl_tab(node->chain, a - 1 - k));
    set_at_dl_tab(words, a, static_cast<int32_t>(QV_NONE));
    for (uint32_t i = 0; i < node->cluster_size; ++i) {
        set_at_dl_tab(documents, i, get_at_dl_tab(node->cluster_docs, i));
        set_at_dl_tab(positions, i, get_at_dl_tab(node->cluster_positions, i));
    }
    return node->cluster_size;
}
