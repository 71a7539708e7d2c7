// j_mixed_path: the region walk over a chunk's lattice, the local cheapest paths of its
// ambiguous regions and the re-segmentation of the katakana runs they choose.
#include "qvcjk/japanese/j_mixed_path.h"

#include <algorithm>
#include <cstring>

#include "qvcjk/cjk_segment_codes.h"
#include "qvcjk/j_mdic/j_lattice.h"
#include "qvcjk/j_mdic/j_mdic.h"
#include "qvcjk/j_mdic/shortest_path.h"
#include "qvcjk/u_classifier.h"
#include "qvfs/core/fso.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"

namespace {

constexpr uint32_t kBandCosts = 0;          // the position graph's only band
constexpr uint32_t kPositionRoom = 10;      // extra entries of the per-position tables
constexpr uint16_t kFrequencySeparator = '/';
constexpr uint16_t kHiraganaFirst = 0x3041;
constexpr uint16_t kHiraganaLast = 0x3094;
constexpr int32_t kShortHiragana = 4;       // an unlisted hiragana word this long is not trusted
constexpr int32_t kShortestKatakanaPiece = 2;

// First room of the tables: they grow to the largest chunk seen.
constexpr uint32_t kEdgeRoom = 256;
constexpr uint32_t kLocalRoom = 64;
constexpr uint32_t kPositionTableRoom = 64;

enum class lattice_kind { chunk, katakana };

struct edge {
    int32_t start;
    int32_t end;   // inclusive
    int32_t info;
};

edge edge_at(const dl_tab *edges, uint32_t i)
{
    const int32_t *e = edges->values + uint64_t{J_EDGE_WIDTH} * i;
    return edge{e[0], e[1], e[3]};
}

class segment_sink {
public:
    segment_sink(dl_tab *ends, dl_tab *infos) : ends_(ends), infos_(infos) {}
    bool emit(int32_t end, int32_t info)
    {
        if (set_at_dl_tab(ends_, count_, end) == nullptr || set_at_dl_tab(infos_, count_, info) == nullptr)
            return false;
        last_end_ = end;
        count_++;
        return true;
    }
    uint32_t count() const { return count_; }
    int32_t last_end() const { return last_end_; }
    void reset()
    {
        count_ = 0;
        last_end_ = 0;
    }

private:
    dl_tab *ends_;
    dl_tab *infos_;
    uint32_t count_ = 0;
    int32_t last_end_ = 0;
};

void free_tables(loc_seg_jmdic_engine *e)
{
    if (e == nullptr)
        return;
    if (e->cursor != nullptr && e->graph != nullptr)
        e->graph->slots.freeTransX(e->graph, e->cursor);
    rm_fsobject(e->graph);
    free_dl_tab(e->edges);
    free_dl_tab(e->local_edges);
    free_dl_tab(e->local_path);
    free_d_string(e->flags);
    free_d_string(e->local_flags);
    free_dl_tab(e->continuations);
    free_dl_tab(e->starts);
    free_dl_tab(e->local_infos);
    free_dl_tab(e->furthest);
    free_u_classifier_engine(e->lookups);
    free_dl_tab(e->word_lengths);
    free_dl_tab(e->word_infos);
    free_shortest_path_scratch(e->search);
    free_dl_tab(e->katakana_ends);
    free_dl_tab(e->katakana_infos);
    free_tables(e->katakana);
    qv_free(e);
}

// The tables every segmenter needs; the katakana segmenter's record has no more.
loc_seg_jmdic_engine *init_tables()
{
    auto *e = static_cast<loc_seg_jmdic_engine *>(qv_alloc0(sizeof(loc_seg_jmdic_engine)));
    if (e == nullptr)
        return nullptr;
    e->edges = init_dl_tab(kEdgeRoom);
    e->local_edges = init_dl_tab(kLocalRoom);
    e->local_path = init_dl_tab(kLocalRoom);
    e->flags = init_d_string(kLocalRoom);
    e->local_flags = init_d_string(kLocalRoom);
    e->continuations = init_dl_tab(kPositionTableRoom);
    e->starts = init_dl_tab(kPositionTableRoom);
    e->local_infos = init_dl_tab(kLocalRoom);
    e->furthest = init_dl_tab(kPositionTableRoom);
    if (e->edges == nullptr || e->local_edges == nullptr || e->local_path == nullptr || e->flags == nullptr ||
        e->local_flags == nullptr || e->continuations == nullptr || e->starts == nullptr ||
        e->local_infos == nullptr || e->furthest == nullptr) {
        free_tables(e);
        return nullptr;
    }
    return e;
}

// An empty position graph (one state), the shape edges_to_graph_j_mdic refills.
fso *empty_graph() { return edges_to_graph_j_mdic(0, nullptr, 0, nullptr, nullptr, nullptr, nullptr); }

bool zeroed(dl_tab *table, uint32_t size)
{
    if (dl_tab_adapt_size(table, size) != 1)
        return false;
    memset(table->values, 0, static_cast<size_t>(size) * sizeof(int32_t));
    return true;
}

// The three position tables of the k edges whose largest end is last. Continuations go
// through differences so that a long edge costs two steps, not one per position.
bool count_positions(loc_seg_jmdic_engine *t, uint32_t k, int32_t last)
{
    const uint32_t size = static_cast<uint32_t>(last) + kPositionRoom;
    if (!zeroed(t->continuations, size) || !zeroed(t->starts, size) || !zeroed(t->furthest, size))
        return false;
    int32_t *cont = t->continuations->values;
    int32_t *starts = t->starts->values;
    int32_t *furthest = t->furthest->values;
    for (uint32_t i = 0; i < k; i++) {
        const edge e = edge_at(t->edges, i);
        starts[e.start] += 1;
        cont[e.start + 1] += 1;
        cont[e.end + 1] -= 1;
        furthest[e.start] = std::max(furthest[e.start], e.end + 1);
    }
    for (uint32_t p = 1; p < size; p++)
        cont[p] += cont[p - 1];
    return true;
}

bool all_hiragana(const uint16_t *text, int32_t from, int32_t to)
{
    for (int32_t i = from; i < to; i++)
        if (text[i] < kHiraganaFirst || text[i] > kHiraganaLast)
            return false;
    return true;
}

// The first edge from index p (of k) that starts at from or later and ends just before to;
// failing that the first that starts at from or later; k when none does.
uint32_t edge_of_region(const dl_tab *edges, uint32_t k, uint32_t p, int32_t from, int32_t to)
{
    uint32_t later = k;
    for (uint32_t j = p; j < k; j++) {
        const edge e = edge_at(edges, j);
        if (e.start < from)
            continue;
        if (e.start >= to)
            break;
        if (later == k)
            later = j;
        if (e.end + 1 == to)
            return j;
    }
    return later;
}

struct walk {
    lattice_kind kind;
    const uint16_t *text;
    uint32_t length;
    const j_mdic *d;
    loc_seg_jmdic_engine *tables;   // this walk's tables
    loc_seg_jmdic_engine *outer;    // the chunk walk's engine: its katakana tables and results
    fso *graph;
    segment_sink *out;
};

uint32_t run(walk &w);

// A chunk's katakana segment text[from .. to - 1]: its clean split, or the segment whole.
bool emit_katakana(walk &w, int32_t from, int32_t to)
{
    loc_seg_jmdic_engine *outer = w.outer;
    segment_sink pieces(outer->katakana_ends, outer->katakana_infos);
    walk inner{lattice_kind::katakana, w.text + from, static_cast<uint32_t>(to - from), w.d, outer->katakana,
               outer, w.graph, &pieces};
    const uint64_t refused = qv_refused_allocations();
    const uint32_t n = run(inner);
    if (qv_refused_allocations() != refused)
        return false;
    bool clean = n > 0;
    for (uint32_t i = 0; i < n && clean; i++)
        clean = get_at_dl_tab(outer->katakana_infos, i) != CJK_SEG_UNKNOWN;
    if (!clean)
        return w.out->emit(to, CJK_SEG_KATAKANA);
    for (uint32_t i = 0; i < n; i++)
        if (!w.out->emit(get_at_dl_tab(outer->katakana_ends, i) + from, get_at_dl_tab(outer->katakana_infos, i)))
            return false;
    return true;
}

// The local cheapest path of the ambiguous region h0 .. h - 1 whose edges begin at p (of k).
// False when memory ran out or, for a katakana run, when the split is not clean (whole set).
bool solve_region(walk &w, uint32_t k, uint32_t p, int32_t h0, int32_t h, bool &whole)
{
    loc_seg_jmdic_engine *t = w.tables;
    uint32_t n = 0;
    for (uint32_t j = p; j < k; j++) {
        const edge e = edge_at(t->edges, j);
        if (e.start >= h)
            break;
        if (e.start < h0)
            continue;
        if (add_to_edges(t->local_edges, e.start - h0, e.end - h0, e.end - e.start + 1, e.info, n) == 0 ||
            set_at_d_string(t->local_flags, n, static_cast<int>(get_at_d_string(t->flags, j))) == nullptr)
            return false;
        n++;
    }
    const uint64_t refused = qv_refused_allocations();
    // Words are read in place: the graph's frequency look-ups are bounded by each edge.
    fso *g = edges_to_graph_j_mdic(n, t->local_edges, static_cast<uint32_t>(h - h0), w.graph, t->local_flags,
                                   w.text + h0, w.d, w.outer->lookups);
    if (g == nullptr)
        return false;
    // The engine's own graph keeps its iterator from search to search; a temporary one not.
    loc_seg_jmdic_engine *outer = w.outer;
    if (g == outer->graph && outer->cursor == nullptr && (outer->cursor = g->slots.getTransX(g)) == nullptr)
        return false;
    const uint32_t m =
        shortest_path_fsobject(t->local_path, nullptr, kBandCosts, g, outer->search, g == outer->graph ? outer->cursor : nullptr);
    if (qv_refused_allocations() != refused || dl_tab_adapt_size(t->local_infos, std::max(m, 1u)) != 1)
        return false;
    if (m == 0) {
        const uint32_t j = edge_of_region(t->edges, k, p, h0, h);
        return w.out->emit(h, j < k ? edge_at(t->edges, j).info : CJK_SEG_UNKNOWN);
    }
    // Path states rise and the local edges are in start order: one cursor finds every info.
    const int32_t *path = t->local_path->values;
    uint32_t cursor = 0;
    for (uint32_t i = 0; i < m; i++) {
        const int32_t previous = i == 0 ? 0 : path[i - 1];
        while (cursor < n && edge_at(t->local_edges, cursor).start < previous)
            cursor++;
        int32_t info = static_cast<int32_t>(QV_NONE);
        for (uint32_t j = cursor; j < n; j++) {
            const edge e = edge_at(t->local_edges, j);
            if (e.start != previous)
                break;
            if (e.end + 1 == path[i]) {
                info = e.info;
                break;
            }
        }
        t->local_infos->values[i] = info;
    }
    const int32_t *infos = t->local_infos->values;
    if (w.kind == lattice_kind::katakana) {
        for (uint32_t i = 1; i < m; i++)
            if (path[i] - path[i - 1] < kShortestKatakanaPiece) {
                whole = true;
                return true;
            }
        for (uint32_t i = 0; i < m; i++)
            if (!w.out->emit(path[i] + h0, infos[i]))
                return false;
        return true;
    }
    if (m == 1 && infos[0] == CJK_SEG_KATAKANA)
        return w.out->emit(h, CJK_SEG_KATAKANA);
    for (uint32_t i = 0; i < m; i++) {
        const int32_t end = path[i] + h0;
        // Re-segmenting writes the katakana tables only; this region's path and infos stay.
        if (infos[i] == CJK_SEG_KATAKANA) {
            if (!emit_katakana(w, w.out->last_end(), end))
                return false;
        } else if (!w.out->emit(end, infos[i])) {
            return false;
        }
    }
    return true;
}

// A region covered exactly by the chunk's longest word there goes to the local path when
// that word is a katakana run, or a short hiragana word the frequency list does not know.
bool distrust_word(const walk &w, uint32_t k, uint32_t p, int32_t h0, int32_t h)
{
    const loc_seg_jmdic_engine *t = w.tables;
    for (uint32_t j = p; j < k; j++) {
        const edge e = edge_at(t->edges, j);
        if (e.start >= h)
            break;
        if (e.start == h0 && e.end == h - 1 && e.info == CJK_SEG_KATAKANA)
            return true;
    }
    if (h - h0 > kShortHiragana || !all_hiragana(w.text, h0, h))
        return false;
    if (w.d->freq == nullptr)
        return true;
    return lookup_num_entry_u_classifier_engine(w.text + h0, static_cast<uint64_t>(h - h0), kFrequencySeparator,
                                                w.d->freq, w.outer->lookups) == QV_NONE;
}

// The region walk; the number of segments, 0 when memory ran out.
uint32_t run(walk &w)
{
    loc_seg_jmdic_engine *t = w.tables;
    const uint64_t refused = qv_refused_allocations();
    // The chunk's walk tables serve the katakana walks too: a run is split after its chunk's
    // lattice is built.
    const j_lattice_words words{w.outer->word_lengths, w.outer->word_infos};
    const uint32_t k = w.kind == lattice_kind::chunk
                           ? matches_in_buff_j_mdic_fso(t->edges, w.text, w.length, w.d, t->flags, &words)
                           : matches_in_katakana_buff_j_mdic_fso(t->edges, w.text, w.length, w.d, t->flags, &words);
    if (k == 0 || qv_refused_allocations() != refused)
        return 0;
    if (w.kind == lattice_kind::chunk && k == 1 && edge_at(t->edges, 0).info == CJK_SEG_KATAKANA)
        return w.out->emit(static_cast<int32_t>(w.length), CJK_SEG_KATAKANA) ? 1 : 0;
    int32_t last = 0;
    for (uint32_t i = 0; i < k; i++)
        last = std::max(last, edge_at(t->edges, i).end);
    if (!count_positions(t, k, last))
        return 0;
    const int32_t *cont = t->continuations->values;
    const int32_t *starts = t->starts->values;
    const int32_t *furthest = t->furthest->values;

    uint32_t p = 0;
    for (int32_t h0 = 0; h0 <= last;) {
        int32_t h = h0 + 1;
        bool ambiguous = false;
        while (h <= last && cont[h] != 0) {
            if (cont[h] + starts[h] >= 2)
                ambiguous = true;
            h++;
        }
        if (!ambiguous) {
            const uint32_t j = edge_of_region(t->edges, k, p, h0, h);
            if (!w.out->emit(h, j < k ? edge_at(t->edges, j).info : CJK_SEG_UNKNOWN))
                return 0;
            if (j < k)
                p = j + 1;
        } else if (furthest[h0] == h &&
                   (w.kind == lattice_kind::katakana || !distrust_word(w, k, p, h0, h))) {
            const uint32_t j = edge_of_region(t->edges, k, p, h0, h);
            if (!w.out->emit(h, j < k ? edge_at(t->edges, j).info : CJK_SEG_UNKNOWN))
                return 0;
            if (j < k)
                p = j;
        } else {
            while (p < k && edge_at(t->edges, p).start < h0)
                p++;
            bool whole = false;
            if (!solve_region(w, k, p, h0, h, whole))
                return 0;
            if (whole) {
                w.out->reset();
                return w.out->emit(static_cast<int32_t>(w.length), CJK_SEG_KATAKANA) ? 1 : 0;
            }
        }
        h0 = h;
    }
    return w.out->count();
}

uint32_t segment(lattice_kind kind, dl_tab *ends, dl_tab *infos, const uint16_t *text, uint32_t length,
                 const j_mdic *d, loc_seg_jmdic_engine *engine)
{
    if (ends == nullptr || infos == nullptr || text == nullptr || length == 0 || d == nullptr || engine == nullptr ||
        engine->katakana == nullptr)
        return 0;
    fso *graph = engine->graph != nullptr ? engine->graph : empty_graph();
    if (graph == nullptr)
        return 0;
    segment_sink out(ends, infos);
    walk w{kind, text, length, d, kind == lattice_kind::chunk ? engine : engine->katakana, engine, graph, &out};
    const uint64_t refused = qv_refused_allocations();
    uint32_t n = run(w);
    if (qv_refused_allocations() != refused)
        n = 0;   // a table or a search went short of memory: no partial answer
    if (graph != engine->graph)
        rm_fsobject(graph);
    return n;
}

}  // namespace

loc_seg_jmdic_engine *init_loc_seg_jmdic_engine()
{
    loc_seg_jmdic_engine *e = init_tables();
    if (e == nullptr)
        return nullptr;
    e->graph = empty_graph();
    e->lookups = init_u_classifier_engine();
    e->word_lengths = init_dl_tab(kLocalRoom);
    e->word_infos = init_dl_tab(kLocalRoom);
    e->search = init_shortest_path_scratch();
    e->katakana_ends = init_dl_tab(kLocalRoom);
    e->katakana_infos = init_dl_tab(kLocalRoom);
    e->katakana = init_tables();
    if (e->graph == nullptr || e->lookups == nullptr || e->word_lengths == nullptr || e->word_infos == nullptr ||
        e->search == nullptr || e->katakana_ends == nullptr ||
        e->katakana_infos == nullptr || e->katakana == nullptr) {
        free_tables(e);
        return nullptr;
    }
    return e;
}

void rm_loc_seg_jmdic_engine(loc_seg_jmdic_engine *engine, int32_t thread)
{
    if (engine == nullptr || engine->owner != thread)
        return;
    if (engine->count >= 2) {
        engine->count--;
        return;
    }
    free_tables(engine);
}

uint32_t segment_mixed_path_j_mdic(dl_tab *ends, dl_tab *infos, const uint16_t *text, uint32_t length,
                                   const j_mdic *d, loc_seg_jmdic_engine *engine)
{
    return segment(lattice_kind::chunk, ends, infos, text, length, d, engine);
}

uint32_t segment_katakana_mixed_path_j_mdic(dl_tab *ends, dl_tab *infos, const uint16_t *text, uint32_t length,
                                            const j_mdic *d, loc_seg_jmdic_engine *engine)
{
    return segment(lattice_kind::katakana, ends, infos, text, length, d, engine);
}
