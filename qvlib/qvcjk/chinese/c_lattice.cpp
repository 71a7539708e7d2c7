// c_lattice: edges of every dictionary word, ASCII run and unlisted character, their
// lattice and costs, the cheapest path through it, and the mixed path that builds lattices
// only over ambiguous spans.
#include "qvcjk/chinese/c_lattice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "qvcjk/chinese/c_mdic.h"
#include "qvcjk/dic_walk.h"
#include "qvcjk/j_mdic/j_lattice.h"
#include "qvcjk/j_mdic/shortest_path.h"
#include "qvcjk/u_classifier.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l44.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

// The Japanese lattice's edge table is the one written here.
static_assert(C_EDGE_INTS == J_EDGE_WIDTH);

namespace {

constexpr uint16_t kLowLimit = 0x100;          // characters below it form ASCII-range runs
constexpr uint32_t kBandWeights = 0;           // the lattice's only band carries the costs
constexpr int64_t kCostLabelScale = 100;       // a transition's label is its cost / 100
constexpr int64_t kUnknownSingleCost = 12500;  // one unlisted character
constexpr int64_t kAbsentFrequencyCost = 1000000;
constexpr int64_t kFrequencyBase = 999999;
constexpr uint32_t kFrequencyAbsent = QV_NONE;  // what the frequency list answers for an unlisted word
constexpr char kFrequencySeparator = '/';
constexpr uint32_t kSpanRoom = 10;             // extra entries of the per-position tables

// First room of the engine's tables: they grow to the largest text seen.
constexpr uint32_t kEdgeRoom = 256;
constexpr uint32_t kSpanEdgeRoom = 64;
constexpr uint32_t kPathRoom = 64;
constexpr uint32_t kFlagRoom = 64;
constexpr uint32_t kPositionRoom = 64;

struct edge {
    int32_t start;
    int32_t end;
    int32_t length;
    int32_t value;
};

// Appends edges and their flags; remembers the last one, which the unlisted-edge rules read.
class edge_sink {
public:
    edge_sink(dl_tab *edges, d_string *flags) : edges_(edges), flags_(flags) {}

    bool add(int32_t start, int32_t end, int32_t length, int32_t value, char flag)
    {
        if (add_to_edges(edges_, start, end, length, value, count_) == 0)
            return fail();
        if (flags_ != nullptr && set_at_d_string(flags_, count_, flag) == nullptr)
            return fail();
        last_ = edge{start, end, length, value};
        count_++;
        return true;
    }

    uint32_t count() const { return count_; }
    const edge &last() const { return last_; }
    bool failed() const { return failed_; }

private:
    bool fail()
    {
        failed_ = true;
        return false;
    }

    dl_tab *edges_;
    d_string *flags_;
    uint32_t count_ = 0;
    edge last_{};
    bool failed_ = false;
};

edge edge_at(const int32_t *values, uint32_t i)
{
    const int32_t *slot = values + static_cast<uint64_t>(i) * C_EDGE_INTS;
    return edge{slot[C_EDGE_START], slot[C_EDGE_END], slot[C_EDGE_LENGTH], slot[C_EDGE_VALUE]};
}

// The edges a table really holds among the first count.
uint32_t edges_held(const dl_tab *edges, uint32_t count)
{
    return std::min(count, edges->size / C_EDGE_INTS);
}

// The dictionary walk from position i: words, and unlisted edges where the walk passes
// through states that end no word. False when a table could not grow.
bool walk_from(edge_sink &sink, const dic_walker &walker, const uint16_t *text, int32_t i, char word_flag)
{
    uint32_t state = 0;
    for (int32_t l = 0; l < INT32_MAX - i && text[i + l] != 0; l++) {
        const uint32_t next = walker.step(state, text[i + l]);
        if (next == QV_NONE) {
            if (l == 0 && !sink.add(i, i, 1, CJK_SEG_UNKNOWN, C_EDGE_BY_LENGTH))
                return false;
            return true;
        }
        state = next;
        const int32_t u = i + l;
        const int32_t v = walker.type(state);
        if (v != 0) {
            if (!sink.add(i, u, l + 1, v, word_flag))
                return false;
            continue;
        }
        if (sink.count() > 0) {
            const edge p = sink.last();
            bool added = true;
            if (p.value == CJK_SEG_UNKNOWN && i == p.end + 1)
                added = sink.add(p.start, u, p.length + l + 1, CJK_SEG_UNKNOWN, C_EDGE_BY_LENGTH);
            else if (p.value == CJK_SEG_UNKNOWN && i == p.start)
                added = sink.add(i, u, l + 1, CJK_SEG_UNKNOWN, C_EDGE_BY_LENGTH);
            else if (p.value != CJK_SEG_UNKNOWN && i != p.start)
                added = sink.add(i, u, l + 1, CJK_SEG_UNKNOWN, C_EDGE_BY_LENGTH);
            if (!added)
                return false;
        }
        if (l == 0 && !sink.add(i, i, 1, CJK_SEG_UNKNOWN, C_EDGE_BY_LENGTH))
            return false;
    }
    return true;
}

// The frequency look-ups of one lattice, read in place in the text: the frequency
// automaton's walker, or the list's scratch, made once for all the lattice's edges.
class frequency_source {
public:
    frequency_source(const c_mdic *dic, u_classifier_engine *lookups)
        : dic_(dic), lookups_(lookups), walker_(dic->freq_fso, nullptr)
    {
    }

    // A word's frequency q: the automaton's value minus 1 (0 when it lacks the word), or the
    // list's number, -1 when the list does not hold the word.
    int64_t frequency(const uint16_t *word, uint32_t length)
    {
        if (dic_->freq_fso != nullptr) {
            const int32_t v = walker_.word_type(word, length);
            return v != 0 ? static_cast<int64_t>(v) - 1 : 0;
        }
        const uint32_t listed =
            lookup_num_entry_u_classifier_engine(word, length, kFrequencySeparator, dic_->freq, lookups_);
        return listed == kFrequencyAbsent ? -1 : static_cast<int64_t>(listed);
    }

private:
    const c_mdic *dic_;
    u_classifier_engine *lookups_;
    dic_walker walker_;
};

// A word's frequency cost. An unlisted word (the list answers kFrequencyAbsent) counts as
// frequency 0; a word the frequency automaton lacks (or lists at 0) costs the most.
int64_t frequency_cost(const uint16_t *text, const edge &e, frequency_source &source)
{
    const uint32_t length = static_cast<uint32_t>(e.end - e.start + 1);
    const int64_t q = source.frequency(text + e.start, length);
    if (q == 0)
        return kAbsentFrequencyCost;
    const int64_t known = q < 0 ? 0 : q;
    return length >= 2 ? kFrequencyBase - known - e.end : kFrequencyBase - known / 10 - e.end;
}

int64_t length_cost(const edge &e)
{
    const double m = e.length < 1 ? 1.0 : static_cast<double>(e.length);
    if (e.value == CJK_SEG_UNKNOWN)
        return e.length <= 1 ? kUnknownSingleCost : static_cast<int64_t>(std::floor((m - 0.5) * 10000.0));
    return static_cast<int64_t>(std::floor(10000.0 / m));
}

// Very frequent words late in a long text would make the cost negative, and a negative
// cost read as unsigned is the dearest label of all: such words cost nothing instead.
uint32_t cost_label(int64_t cost)
{
    if (cost < 0)
        return 0;
    if (cost > static_cast<int64_t>(UINT32_MAX))
        cost = UINT32_MAX;
    return static_cast<uint32_t>(cost / kCostLabelScale);
}

// A new one-band automaton with integer labels, or null.
fso *new_lattice()
{
    alph_o *ints = init_alph_o_from_type(ALPH_INT);
    if (ints == nullptr)
        return nullptr;
    fso *graph = init_fso_from_model(1, &ints, 1);
    if (ints->count == 0)
        rm_alph_o(ints, 0);
    return graph;
}

// Algorithm of the segment values over edges [first, count): the first edge, in table
// order, from the previous boundary to each boundary. The match of a path segment never
// lies before that of the segment before it (edges are generated in text order), so one
// cursor serves the whole path; the scan from the first edge is only a fall-back.
void values_of_segments(dl_tab *values, const dl_tab *boundaries, const dl_tab *edges, uint32_t edge_count,
                        uint32_t n, int32_t previous)
{
    const uint32_t held = edges_held(edges, edge_count);
    const int32_t *all = edges->values;
    uint32_t cursor = 0;
    auto find = [&](uint32_t from, uint32_t to, int32_t a, int32_t c) {
        for (uint32_t j = from; j < to; j++) {
            const int32_t *slot = all + static_cast<uint64_t>(j) * C_EDGE_INTS;
            if (slot[C_EDGE_START] == a && static_cast<int64_t>(slot[C_EDGE_END]) + 1 == c)
                return j;
        }
        return QV_NONE;
    };
    for (uint32_t i = 0; i < n; i++) {
        const int32_t boundary = get_at_dl_tab(boundaries, i);
        uint32_t j = find(cursor, held, previous, boundary);
        if (j == QV_NONE)
            j = find(0, cursor, previous, boundary);
        int32_t value = 0;
        if (j != QV_NONE) {
            value = all[static_cast<uint64_t>(j) * C_EDGE_INTS + C_EDGE_VALUE];
            cursor = j + 1;
        }
        if (set_at_dl_tab(values, i, value) == nullptr)
            return;
        previous = boundary;
    }
}

uint32_t text_length(const uint16_t *text)
{
    uint32_t n = 0;
    while (text[n] != 0 && n < static_cast<uint32_t>(INT32_MAX))
        n++;
    return n;
}

}  // namespace

// ---------------------------------------------------------------- engine

loc_seg_cmdic_engine *init_loc_seg_cmdic_engine()
{
    auto *e = static_cast<loc_seg_cmdic_engine *>(qv_alloc0(sizeof(loc_seg_cmdic_engine)));
    if (e == nullptr)
        return nullptr;
    e->edges = init_dl_tab(kEdgeRoom);
    e->span_edges = init_dl_tab(kSpanEdgeRoom);
    e->path = init_dl_tab(kPathRoom);
    e->flags = init_d_string(kFlagRoom);
    e->span_flags = init_d_string(kFlagRoom);
    e->cover = init_dl_tab(kPositionRoom);
    e->start = init_dl_tab(kPositionRoom);
    e->span_values = init_dl_tab(kPathRoom);
    e->reach = init_dl_tab(kPositionRoom);
    e->lookups = init_u_classifier_engine();
    if (e->edges == nullptr || e->span_edges == nullptr || e->path == nullptr || e->flags == nullptr ||
        e->span_flags == nullptr || e->cover == nullptr || e->start == nullptr ||
        e->span_values == nullptr || e->reach == nullptr || e->lookups == nullptr) {
        rm_loc_seg_cmdic_engine(e, 0);
        return nullptr;
    }
    return e;
}

void rm_loc_seg_cmdic_engine(loc_seg_cmdic_engine *engine, int32_t owner)
{
    if (engine == nullptr || engine->owner != owner)
        return;
    if (engine->count >= 2) {
        engine->count--;
        return;
    }
    rm_fsobject(engine->graph);
    free_dl_tab(engine->edges);
    free_dl_tab(engine->span_edges);
    free_dl_tab(engine->path);
    free_d_string(engine->flags);
    free_d_string(engine->span_flags);
    free_dl_tab(engine->cover);
    free_dl_tab(engine->start);
    free_dl_tab(engine->span_values);
    free_dl_tab(engine->reach);
    free_u_classifier_engine(engine->lookups);
    qv_free(engine);
}

// ---------------------------------------------------------------- lattice

namespace {

// The edges of text; one walker serves the walks from every position.
uint32_t generate_edges(dl_tab *edges, const uint16_t *text, const c_mdic *dic, d_string *flags)
{
    edge_sink sink(edges, flags);
    const dic_walker walker(dic->words, dic->walk);
    const char word_flag = dic->freq != nullptr ? C_EDGE_BY_FREQUENCY : C_EDGE_BY_LENGTH;
    int32_t i = 0;
    while (text[i] != 0) {
        if (i == INT32_MAX)
            return 0;   // positions are int32: no such text can be cut
        if (text[i] < kLowLimit) {
            int32_t j = i;
            while (text[j] != 0 && text[j] < kLowLimit && j < INT32_MAX)
                j++;
            if (!sink.add(i, j - 1, j - i, CJK_SEG_ASCII, C_EDGE_BY_LENGTH))
                return 0;
            i = j;
            continue;
        }
        if (!walk_from(sink, walker, text, i, word_flag))
            return 0;
        i++;
    }
    return sink.count();
}

}  // namespace

uint32_t matches_in_buff_c_mdic_fso(dl_tab *edges, const uint16_t *text, const c_mdic *dic, d_string *flags)
{
    if (QV_FAILED(edges != nullptr) || QV_FAILED(text != nullptr) || QV_FAILED(dic != nullptr))
        return 0;
    return generate_edges(edges, text, dic, flags);
}

namespace {

// The lattice of the first k edges over states 0 .. n. lookups is the frequency list's
// scratch (null when the dictionary is scored without one).
fso *fill_lattice(fso *graph, const dl_tab *edges, uint32_t k, uint32_t n, const d_string *flags,
                  const uint16_t *text, const c_mdic *dic, u_classifier_engine *lookups)
{
    if (n == UINT32_MAX) {
        QV_RAISE(QV_ERR_ERROR, "Too many lattice positions (%u)\n", n);
        return nullptr;
    }
    fso *g = graph;
    if (g == nullptr) {
        g = new_lattice();
        if (g == nullptr)
            return nullptr;
    } else {
        clear_fsobject(g);
    }
    for (uint32_t s = 0; s <= n; s++) {
        if (addState_fsobject(g) == QV_NONE) {
            if (graph == nullptr)
                rm_fsobject(g);
            return nullptr;
        }
    }
    const bool by_frequency = dic->freq != nullptr;
    frequency_source source(dic, lookups);
    const uint32_t held = edges_held(edges, k);
    for (uint32_t i = 0; i < held; i++) {
        const edge e = edge_at(edges->values, i);
        if (e.start < 0 || e.end < e.start || static_cast<uint32_t>(e.end) >= n)
            continue;   // outside the lattice: no transition can stand for it
        const bool flagged = flags != nullptr && get_at_d_string(flags, i) == static_cast<unsigned>(C_EDGE_BY_FREQUENCY);
        const int64_t cost = flagged && by_frequency ? frequency_cost(text, e, source) : length_cost(e);
        const uint32_t label = cost_label(cost);
        addTrans_fsobject(g, static_cast<uint32_t>(e.start), &label, static_cast<uint32_t>(e.end) + 1);
    }
    setStateType_fsobject(g, n, FSO_FINAL);
    return g;
}

// fill_lattice for a caller without an engine: the frequency list's scratch, when the
// lattice needs it, lives for this lattice only.
fso *fill_lattice_alone(fso *graph, const dl_tab *edges, uint32_t k, uint32_t n, const d_string *flags,
                        const uint16_t *text, const c_mdic *dic)
{
    const bool needs_lookups = dic->freq != nullptr && dic->freq_fso == nullptr;
    u_classifier_engine *lookups = needs_lookups ? init_u_classifier_engine() : nullptr;
    if (needs_lookups && lookups == nullptr)
        return nullptr;
    fso *g = fill_lattice(graph, edges, k, n, flags, text, dic, lookups);
    free_u_classifier_engine(lookups);
    return g;
}

}  // namespace

fso *edges_to_graph_c_mdic(uint32_t k, const dl_tab *edges, uint32_t n, fso *graph, const d_string *flags,
                           const uint16_t *text, const c_mdic *dic)
{
    if (QV_FAILED(edges != nullptr) || QV_FAILED(text != nullptr) || QV_FAILED(dic != nullptr))
        return nullptr;
    return fill_lattice_alone(graph, edges, k, n, flags, text, dic);
}

// ---------------------------------------------------------------- segmentation

uint32_t segment_buff_c_mdic(dl_tab *boundaries, dl_tab *values, const uint16_t *text, const c_mdic *dic, fso *graph)
{
    if (QV_FAILED(boundaries != nullptr) || QV_FAILED(values != nullptr) || QV_FAILED(text != nullptr) ||
        QV_FAILED(dic != nullptr))
        return 0;
    const uint32_t n = text_length(text);
    if (n == 0)
        return 0;
    // Two edges a character to start with: most characters have fewer, and the table grows.
    const uint64_t room = std::min<uint64_t>(static_cast<uint64_t>(n) * 2 * C_EDGE_INTS, UINT32_MAX / 2);
    dl_tab *edges = init_dl_tab(static_cast<uint32_t>(room));
    d_string *flags = init_d_string(static_cast<uint64_t>(n) * 2);
    uint32_t segments = 0;
    if (edges != nullptr && flags != nullptr) {
        const uint32_t k = generate_edges(edges, text, dic, flags);
        const uint64_t refused = qv_refused_allocations();
        fso *g = k > 0 ? fill_lattice_alone(graph, edges, k, n, flags, text, dic) : nullptr;
        if (g != nullptr)
            segments = shortest_path_fsobject(boundaries, nullptr, kBandWeights, g);
        if (graph == nullptr)
            rm_fsobject(g);
        if (segments > 0)
            get_c_mdic_information(values, boundaries, edges, k, segments);
        if (qv_refused_allocations() != refused)
            segments = 0;   // the lattice, its search or the values went short of memory
    }
    free_dl_tab(edges);
    free_d_string(flags);
    return segments;
}

namespace {

// The mixed path's output: one boundary and its value at a time.
class segment_sink {
public:
    segment_sink(dl_tab *boundaries, dl_tab *values) : boundaries_(boundaries), values_(values) {}
    bool emit(int32_t boundary, int32_t value)
    {
        if (set_at_dl_tab(boundaries_, count_, boundary) == nullptr || set_at_dl_tab(values_, count_, value) == nullptr)
            return false;
        count_++;
        return true;
    }
    uint32_t count() const { return count_; }

private:
    dl_tab *boundaries_;
    dl_tab *values_;
    uint32_t count_ = 0;
};

// Sizes a per-position table to size entries and zeroes them.
bool zeroed(dl_tab *table, uint32_t size)
{
    if (!dl_tab_adapt_size(table, size))
        return false;
    memset(table->values, 0, static_cast<size_t>(size) * sizeof(int32_t));
    return true;
}

// The cover, start and reach tables of the k edges whose greatest end is last. Cover goes
// through differences so that long edges cost one step, not one per position.
bool count_positions(loc_seg_cmdic_engine *engine, uint32_t k, int32_t last)
{
    const uint32_t size = static_cast<uint32_t>(last) + kSpanRoom;
    if (!zeroed(engine->cover, size) || !zeroed(engine->start, size) || !zeroed(engine->reach, size))
        return false;
    int32_t *cover = engine->cover->values;
    int32_t *start = engine->start->values;
    int32_t *reach = engine->reach->values;
    const int32_t *all = engine->edges->values;
    for (uint32_t i = 0; i < k; i++) {
        const edge e = edge_at(all, i);
        start[e.start] += 1;
        cover[e.start + 1] += 1;
        cover[e.end + 1] -= 1;
        reach[e.start] = std::max(reach[e.start], e.end + 1);
    }
    for (uint32_t p = 1; p < size; p++)
        cover[p] += cover[p - 1];
    return true;
}

// One ambiguous span v .. b - 1 whose edges begin at cursor: its own lattice and path.
bool segment_span(segment_sink &out, loc_seg_cmdic_engine *engine, const uint16_t *text, const c_mdic *dic,
                  uint32_t k, uint32_t cursor, int32_t v, int32_t b)
{
    // The rebased edges read their words in place: every look-up is bounded by its length.
    edge_sink rebased(engine->span_edges, engine->span_flags);
    int32_t reached = 0;
    for (uint32_t j = cursor; j < k; j++) {
        const edge e = edge_at(engine->edges->values, j);
        if (e.start >= b)
            break;
        const char flag = static_cast<char>(get_at_d_string(engine->flags, j));
        if (!rebased.add(e.start - v, e.end - v, e.length, e.value, flag))
            return false;
        reached = std::max(reached, e.end - v + 1);
    }
    const int32_t cursor_value = cursor < k ? edge_at(engine->edges->values, cursor).value : 0;
    const uint64_t refused = qv_refused_allocations();
    fso *g = fill_lattice(engine->graph, engine->span_edges, rebased.count(), static_cast<uint32_t>(reached),
                          engine->span_flags, text + v, dic, engine->lookups);
    if (g == nullptr)
        return false;
    engine->graph = g;
    const uint32_t p = shortest_path_fsobject(engine->path, nullptr, kBandWeights, g);
    if (qv_refused_allocations() != refused)
        return false;   // a lattice short of a transition, or a search cut short: no answer
    if (p == 0)
        return out.emit(b, cursor_value);
    get_c_mdic_information_2(engine->span_values, engine->path, engine->span_edges, rebased.count(),
                             static_cast<int32_t>(p) - 1, 0);
    if (qv_refused_allocations() != refused)
        return false;
    for (uint32_t i = 0; i < p; i++)
        if (!out.emit(get_at_dl_tab(engine->path, i) + v, get_at_dl_tab(engine->span_values, i)))
            return false;
    return true;
}

}  // namespace

uint32_t segment_mixed_path_c_mdic(dl_tab *boundaries, dl_tab *values, const uint16_t *text, const c_mdic *dic,
                                   loc_seg_cmdic_engine *engine)
{
    if (QV_FAILED(boundaries != nullptr) || QV_FAILED(values != nullptr) || QV_FAILED(text != nullptr) ||
        QV_FAILED(dic != nullptr) || QV_FAILED(engine != nullptr))
        return 0;
    const uint32_t k = generate_edges(engine->edges, text, dic, engine->flags);
    if (k == 0)
        return 0;
    const int32_t *all = engine->edges->values;
    int32_t last = 0;
    for (uint32_t i = 0; i < k; i++)
        last = std::max(last, all[static_cast<uint64_t>(i) * C_EDGE_INTS + C_EDGE_END]);
    if (!count_positions(engine, k, last))
        return 0;
    const int32_t *cover = engine->cover->values;
    const int32_t *start = engine->start->values;
    const int32_t *reach = engine->reach->values;

    segment_sink out(boundaries, values);
    uint32_t c = 0;
    int32_t v = 0;
    for (;;) {
        int32_t b = v + 1;
        bool ambiguous = false;
        while (b <= last && cover[b] > 0) {
            if (cover[b] + start[b] >= 2)
                ambiguous = true;
            b++;
        }
        if (!ambiguous) {
            while (c < k && edge_at(all, c).start < v)
                c++;
            if (!out.emit(b, c < k ? edge_at(all, c).value : 0))
                return 0;
        } else if (b == reach[v]) {
            uint32_t j = c;
            while (j < k && !(edge_at(all, j).start >= v && edge_at(all, j).end + 1 == b))
                j++;
            if (j < k)
                c = j;
            if (!out.emit(b, c < k ? edge_at(all, c).value : 0))
                return 0;
        } else {
            while (c < k && edge_at(all, c).start < v)
                c++;
            if (!segment_span(out, engine, text, dic, k, c, v, b))
                return 0;
        }
        if (b > last)
            break;
        v = b;
    }
    return out.count();
}

// ---------------------------------------------------------------- segment values

void get_c_mdic_information(dl_tab *values, const dl_tab *boundaries, const dl_tab *edges, uint32_t edge_count,
                            uint32_t n)
{
    if (QV_FAILED(values != nullptr) || QV_FAILED(boundaries != nullptr) || QV_FAILED(edges != nullptr))
        return;
    values_of_segments(values, boundaries, edges, edge_count, n, 0);
}

void get_c_mdic_information_2(dl_tab *values, const dl_tab *boundaries, const dl_tab *edges, uint32_t edge_count,
                              int32_t last, int32_t first_start)
{
    if (QV_FAILED(values != nullptr) || QV_FAILED(boundaries != nullptr) || QV_FAILED(edges != nullptr))
        return;
    if (last < 0)
        return;
    values_of_segments(values, boundaries, edges, edge_count, static_cast<uint32_t>(last) + 1, first_start);
}
