// j_lattice: the lattices are written in their final order as they are built (a position's
// unknown character first, then its words by length, then its class run), so no pass moves
// edges afterwards. The dictionary walk of each position reuses two scratch tables: the
// caller's when it keeps them between calls, else two made for the call.
#include "qvcjk/j_mdic/j_lattice.h"

#include "qvcjk/dic_walk.h"
#include "qvcjk/j_mdic/j_chars.h"
#include "qvcjk/j_mdic/j_mdic.h"
#include "qvcjk/j_mdic/shortest_path.h"
#include "qvcjk/u_classifier.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/alph/alph_kinds.h"
#include "qvfs/core/fso.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

namespace {

constexpr uint16_t kLeftParenthesis = 0xFF08;    // full-width "("
constexpr uint16_t kRightParenthesis = 0xFF09;   // full-width ")"
constexpr uint16_t kFrequencySeparator = '/';
// Initial tables of the plain segmenter stop growing with the text here; past it they grow.
constexpr uint64_t kMostInitialEntries = uint64_t{1} << 24;

// Which class run a position opens, if any.
enum class run_kind { none, katakana, hiragana, full_width_latin, numeral };

bool is_ascii_digit(uint16_t c) { return c >= '0' && c <= '9'; }

// Class infos never count as a dictionary word in the run-edge comparison.
bool is_dictionary_info(int32_t info)
{
    const uint32_t w = static_cast<uint32_t>(info);
    return w != CJK_SEG_FULL_LATIN && w != CJK_SEG_KATAKANA && w != CJK_SEG_HIRAGANA && w != CJK_SEG_UNKNOWN &&
           w != CJK_SEG_NUM;
}

// Edges and flags being filled, and the walk's scratch. ok turns false at the first refused
// growth; later additions are dropped and the builder reports 0.
struct lattice_builder {
    dl_tab *edges;
    d_string *flags;
    const uint16_t *text;
    uint32_t length;
    const j_mdic *d;
    int flag_words;            // 1: dictionary words take their cost from the frequency list
    uint32_t count = 0;
    bool ok = true;
    dl_tab *word_lengths = nullptr;
    dl_tab *word_infos = nullptr;
    const bool own_words;      // the word tables were made for this call
    const dic_walker walker;   // one cursor for the walks from every position

    lattice_builder(dl_tab *e, d_string *f, const uint16_t *t, uint32_t n, const j_mdic *dic,
                    const j_lattice_words *words)
        : edges(e), flags(f), text(t), length(n), d(dic), flag_words(dic->freq != nullptr ? 1 : 0),
          own_words(words == nullptr || words->lengths == nullptr || words->infos == nullptr),
          walker(dic->dic, dic->walk)
    {
        word_lengths = own_words ? init_dl_tab(16) : words->lengths;
        word_infos = own_words ? init_dl_tab(16) : words->infos;
        ok = word_lengths != nullptr && word_infos != nullptr;
    }
    ~lattice_builder()
    {
        if (!own_words)
            return;
        free_dl_tab(word_lengths);
        free_dl_tab(word_infos);
    }
    lattice_builder(const lattice_builder &) = delete;
    lattice_builder &operator=(const lattice_builder &) = delete;

    void add(uint32_t start, uint32_t run, int32_t info, int flag)
    {
        if (!ok)
            return;
        if (add_to_edges(edges, static_cast<int32_t>(start), static_cast<int32_t>(start + run - 1),
                         static_cast<int32_t>(run), info, count) != 1 ||
            (flags != nullptr && set_at_d_string(flags, count, flag) == nullptr)) {
            ok = false;
            return;
        }
        count++;
    }
    // The words that begin at b; their number, their lengths and infos in the scratch.
    uint32_t walk(uint32_t b)
    {
        if (!ok)
            return 0;
        return walker.prefixes(text + b, length - b, word_lengths, word_infos);
    }
    int32_t word_length(uint32_t k) const { return word_lengths->values[k]; }
    int32_t word_info(uint32_t k) const { return word_infos->values[k]; }
    void add_words(uint32_t b, uint32_t nb_words)
    {
        for (uint32_t k = 0; k < nb_words; k++)
            add(b, static_cast<uint32_t>(word_length(k)), word_info(k), flag_words);
    }
    bool has_one_character_word(uint32_t nb_words) const { return nb_words > 0 && word_length(0) == 1; }
    // The class edge is kept out when the last edge, from the same start, already covers
    // more, or as much as a dictionary word.
    void add_run(uint32_t b, uint32_t run, int32_t info)
    {
        if (ok && count > 0) {
            const int32_t *last = edges->values + J_EDGE_WIDTH * (count - 1);
            const uint32_t last_length = static_cast<uint32_t>(last[2]);
            if (static_cast<uint32_t>(last[0]) == b &&
                (last_length > run || (last_length == run && is_dictionary_info(last[3]))))
                return;
        }
        add(b, run, info, 0);
    }
    uint32_t result() const { return ok ? count : 0; }
};

run_kind run_opened_at(const uint16_t *text, uint32_t b, bool older)
{
    const uint16_t c = text[b];
    if (is_j_katakana_start(c))
        return run_kind::katakana;
    if (is_j_full_width_latin(c))
        return run_kind::full_width_latin;
    if (is_j_numeral_start(c) || (older && is_ascii_digit(c)))
        return run_kind::numeral;
    if (!older && is_j_hiragana(c) && b > 0 && text[b - 1] == kLeftParenthesis)
        return run_kind::hiragana;
    return run_kind::none;
}

// Characters from b + 1 on that continue the run: the run's length counting b.
template <class Continues>
uint32_t run_length(const uint16_t *text, uint32_t length, uint32_t b, Continues continues)
{
    uint32_t e = b + 1;
    while (e < length && continues(text[e]))
        e++;
    return e - b;
}

bool is_older_numeral_punctuation(uint16_t c) { return c == ',' || c == '-' || c == '.' || c == '/'; }

bool continues_older_numeral(uint16_t c)
{
    return is_j_numeral_continuation(c) != 0 || is_ascii_digit(c) || is_older_numeral_punctuation(c);
}

// A numeral run ending on "," before a Latin letter would end inside the ASCII run that
// its trailing punctuation opens, whose inner positions have no edges, and leave the text
// without any path: such a run alone gives its trailing punctuation back.
uint32_t older_numeral_length(const uint16_t *text, uint32_t length, uint32_t b)
{
    uint32_t run = run_length(text, length, b, continues_older_numeral);
    if (b + run < length && text[b + run] < 256)
        while (run > 1 && is_older_numeral_punctuation(text[b + run - 1]))
            run--;
    return run;
}

// Last position of the run of characters below 256 from b (the older lattice stops at digits).
uint32_t latin_run_end(const uint16_t *text, uint32_t length, uint32_t b, bool older)
{
    uint32_t e = b;
    while (e + 1 < length && text[e + 1] < 256 && !(older && is_ascii_digit(text[e + 1])))
        e++;
    return e;
}

uint32_t build_lattice(dl_tab *edges, const uint16_t *text, uint32_t length, const j_mdic *d, d_string *flags,
                       bool older, const j_lattice_words *words)
{
    if (edges == nullptr || text == nullptr || length == 0 || d == nullptr || d->dic == nullptr)
        return 0;
    lattice_builder lattice(edges, flags, text, length, d, words);
    for (uint32_t b = 0; b < length && lattice.ok; b++) {
        const uint16_t c = text[b];
        if (c < 256 && !(older && is_ascii_digit(c))) {
            const uint32_t e = latin_run_end(text, length, b, older);
            lattice.add(b, e - b + 1, static_cast<int32_t>(CJK_SEG_ASCII), 0);
            b = e;
            continue;
        }
        const run_kind kind = run_opened_at(text, b, older);
        const uint32_t nb_words = lattice.walk(b);
        if (kind == run_kind::none && !lattice.has_one_character_word(nb_words))
            lattice.add(b, 1, static_cast<int32_t>(CJK_SEG_UNKNOWN), 0);
        lattice.add_words(b, nb_words);
        switch (kind) {
        case run_kind::none:
            break;
        case run_kind::katakana: {
            if (older && nb_words > 0)
                break;
            const uint32_t run = run_length(text, length, b, [](uint16_t u) { return is_j_katakana_continuation(u) != 0; });
            if (older)
                lattice.add(b, run, static_cast<int32_t>(CJK_SEG_KATAKANA), 0);
            else
                lattice.add_run(b, run, static_cast<int32_t>(CJK_SEG_KATAKANA));
            break;
        }
        case run_kind::hiragana: {
            const uint32_t run = run_length(text, length, b, [](uint16_t u) { return is_j_hiragana(u) != 0; });
            int32_t info = nb_words > 0 ? lattice.word_info(nb_words - 1) : 0;
            if (b + run < length && text[b + run] == kRightParenthesis)
                info = static_cast<int32_t>(CJK_SEG_HIRAGANA);
            lattice.add_run(b, run, info);
            break;
        }
        case run_kind::full_width_latin: {
            const uint32_t run = run_length(text, length, b, [](uint16_t u) { return is_j_full_width_latin(u) != 0; });
            if (older)
                lattice.add(b, run, static_cast<int32_t>(CJK_SEG_FULL_LATIN), 0);
            else
                lattice.add_run(b, run, static_cast<int32_t>(CJK_SEG_FULL_LATIN));
            break;
        }
        case run_kind::numeral:
            if (older) {
                lattice.add(b, older_numeral_length(text, length, b), static_cast<int32_t>(CJK_SEG_NUM), 0);
            } else {
                const uint32_t run = run_length(text, length, b, [](uint16_t u) { return is_j_numeral_continuation(u) != 0; });
                lattice.add_run(b, run, static_cast<int32_t>(CJK_SEG_NUM));
            }
            break;
        }
    }
    return lattice.result();
}

// A one-band integer automaton for the position graph; null when memory ran out.
fso *new_position_graph()
{
    alph_o *integers = new_alp_int_alph_o(ALP_INT_PLAIN);
    if (integers == nullptr)
        return nullptr;
    fso *graph = init_fso_from_model(1, &integers, 1);
    if (integers->count == 0)
        rm_alph_o(integers, 0);   // the automaton made its own: this one only named the kind
    return graph;
}

// The surface is looked up in place, with the graph's one look-up engine.
uint32_t edge_cost(const int32_t *edge, int flagged, const uint16_t *text, const j_mdic *d,
                   u_classifier_engine *engine)
{
    if (flagged == 0 || d == nullptr || d->freq == nullptr || text == nullptr || engine == nullptr)
        return J_COST_UNLISTED;
    const uint32_t start = static_cast<uint32_t>(edge[0]);
    const uint32_t span = static_cast<uint32_t>(edge[1]) - start + 1;
    const uint32_t length = edge[2] > 0 ? static_cast<uint32_t>(edge[2]) : span;
    uint32_t f = lookup_num_entry_u_classifier_engine(text + start, span, kFrequencySeparator, d->freq, engine);
    if (f == QV_NONE)
        return start == 0 ? J_COST_UNLISTED : J_COST_WORD;
    uint32_t base = J_COST_WORD;
    if (length == 1) {
        if (is_j_katakana_cost(text[start]))
            base = J_COST_UNLISTED;
        else
            f /= 10;
    }
    uint32_t cost = f >= J_COST_WORD ? 0 : base - f;
    cost /= length;
    const uint32_t info = static_cast<uint32_t>(edge[3]);
    if (info == CJK_SEG_KATAKANA || info == CJK_SEG_UNKNOWN)
        cost += J_COST_RUN_PENALTY;
    return cost;
}

}   // namespace

int add_to_edges(dl_tab *edges, int32_t start, int32_t end, int32_t length, int32_t info, uint32_t index)
{
    const uint64_t first = uint64_t{J_EDGE_WIDTH} * index;
    if (edges == nullptr || first + J_EDGE_WIDTH > UINT32_MAX ||
        dl_tab_adapt_size(edges, static_cast<uint32_t>(first + J_EDGE_WIDTH)) != 1)
        return 0;
    int32_t *slot = edges->values + first;
    slot[0] = start;
    slot[1] = end;
    slot[2] = length;
    slot[3] = info;
    return 1;
}

uint32_t matches_in_buff_j_mdic_fso(dl_tab *edges, const uint16_t *text, uint32_t length, const j_mdic *d,
                                    d_string *flags)
{
    return build_lattice(edges, text, length, d, flags, false, nullptr);
}

uint32_t matches_in_buff_j_mdic_fso(dl_tab *edges, const uint16_t *text, uint32_t length, const j_mdic *d,
                                    d_string *flags, const j_lattice_words *words)
{
    return build_lattice(edges, text, length, d, flags, false, words);
}

uint32_t matches_in_buff_j_mdic_fso_2(dl_tab *edges, const uint16_t *text, uint32_t length, const j_mdic *d,
                                      d_string *flags)
{
    return build_lattice(edges, text, length, d, flags, true, nullptr);
}

uint32_t matches_in_katakana_buff_j_mdic_fso(dl_tab *edges, const uint16_t *text, uint32_t length,
                                             const j_mdic *d, d_string *flags)
{
    return matches_in_katakana_buff_j_mdic_fso(edges, text, length, d, flags, nullptr);
}

uint32_t matches_in_katakana_buff_j_mdic_fso(dl_tab *edges, const uint16_t *text, uint32_t length,
                                             const j_mdic *d, d_string *flags, const j_lattice_words *words)
{
    if (edges == nullptr)
        return 0;
    for (uint32_t i = 0; i < J_KATAKANA_CLEARED_EDGES && i < edges->size; i++)
        edges->values[i] = 0;
    if (text == nullptr || length == 0 || d == nullptr || d->dic == nullptr)
        return 0;
    lattice_builder lattice(edges, flags, text, length, d, words);
    for (uint32_t b = 0; b < length && lattice.ok; b++) {
        const uint32_t nb_words = lattice.walk(b);
        lattice.add_words(b, nb_words);
        if (nb_words == 0)
            lattice.add(b, 1, static_cast<int32_t>(CJK_SEG_UNKNOWN), 0);
    }
    return lattice.result();
}

fso *edges_to_graph_j_mdic(uint32_t nb_edges, const dl_tab *edges, uint32_t length, fso *graph,
                           const d_string *flags, const uint16_t *text, const j_mdic *d)
{
    return edges_to_graph_j_mdic(nb_edges, edges, length, graph, flags, text, d, nullptr);
}

fso *edges_to_graph_j_mdic(uint32_t nb_edges, const dl_tab *edges, uint32_t length, fso *graph,
                           const d_string *flags, const uint16_t *text, const j_mdic *d,
                           u_classifier_engine *lookups)
{
    const bool made = graph == nullptr;
    if (made) {
        if ((graph = new_position_graph()) == nullptr)
            return nullptr;
    } else {
        graph->slots.clear(graph);
    }
    if (graph->slots.adjustStateSize != nullptr)
        graph->slots.adjustStateSize(graph, length + 1);
    bool ok = true;
    for (uint64_t s = 0; s <= length && ok; s++)
        ok = graph->slots.addState(graph) != QV_NONE;
    u_classifier_engine *engine = lookups;
    const bool own_engine = lookups == nullptr && ok && text != nullptr && d != nullptr && d->freq != nullptr &&
                            flags != nullptr;
    if (own_engine)
        ok = (engine = init_u_classifier_engine()) != nullptr;
    if (!ok) {
        if (own_engine)
            free_u_classifier_engine(engine);
        if (made)
            rm_fsobject(graph);
        return nullptr;
    }
    const uint32_t stored = edges != nullptr ? edges->size / J_EDGE_WIDTH : 0;
    for (uint32_t i = 0; i < nb_edges && i < stored; i++) {
        const int32_t *edge = edges->values + uint64_t{J_EDGE_WIDTH} * i;
        if (edge[0] < 0 || edge[1] < edge[0] || static_cast<uint32_t>(edge[1]) >= length)
            continue;   // not an edge of this text
        const int flagged = flags != nullptr ? static_cast<int>(get_at_d_string(flags, i)) : 0;
        const uint32_t cost = edge_cost(edge, flagged, text, d, engine);
        const uint32_t before = graph->nb_transitions;
        graph->slots.addTrans(graph, static_cast<uint32_t>(edge[0]), &cost, static_cast<uint32_t>(edge[1]) + 1);
        if (graph->nb_transitions == before) {
            ok = false;   // no memory for the transition: a graph missing edges would mislead
            break;
        }
    }
    if (own_engine)
        free_u_classifier_engine(engine);
    if (!ok) {
        if (made)
            rm_fsobject(graph);
        return nullptr;
    }
    graph->slots.setStateType(graph, length, J_GRAPH_FINAL);
    return graph;
}

uint32_t get_j_mdic_information(dl_tab *infos, const dl_tab *path, uint32_t nb_path, const dl_tab *edges,
                                uint32_t nb_edges, int32_t first_start)
{
    if (infos == nullptr || path == nullptr || nb_path == 0 || nb_path > path->size ||
        dl_tab_adapt_size(infos, nb_path) != 1)
        return 0;
    // step_of[p]: the path step that leaves position p, so one pass over the edges suffices.
    int32_t highest = first_start;
    for (uint32_t k = 0; k < nb_path; k++) {
        infos->values[k] = static_cast<int32_t>(QV_NONE);
        if (k + 1 < nb_path && path->values[k] > highest)
            highest = path->values[k];
    }
    if (highest < 0)
        return nb_path;
    dl_tab *step_of = init_dl_tab(static_cast<uint32_t>(highest) + 1);
    if (step_of == nullptr)
        return 0;
    for (uint32_t p = 0; p < step_of->size; p++)
        step_of->values[p] = -1;
    for (uint32_t k = 0; k < nb_path; k++) {
        const int32_t previous = k == 0 ? first_start : path->values[k - 1];
        if (previous >= 0 && step_of->values[previous] < 0)
            step_of->values[previous] = static_cast<int32_t>(k);
    }
    const uint32_t stored = edges != nullptr ? edges->size / J_EDGE_WIDTH : 0;
    for (uint32_t i = 0; i < nb_edges && i < stored; i++) {
        const int32_t *edge = edges->values + uint64_t{J_EDGE_WIDTH} * i;
        if (edge[0] < 0 || edge[0] > highest)
            continue;
        const int32_t k = step_of->values[edge[0]];
        if (k >= 0 && infos->values[k] == static_cast<int32_t>(QV_NONE) &&
            int64_t{edge[1]} + 1 == path->values[k])
            infos->values[k] = edge[3];
    }
    free_dl_tab(step_of);
    return nb_path;
}

uint32_t segment_buff_j_mdic(dl_tab *ends, dl_tab *infos, const uint16_t *text, uint32_t length, const j_mdic *d,
                             fso *graph)
{
    if (ends == nullptr || infos == nullptr || text == nullptr || length == 0 || d == nullptr)
        return 0;
    // Room for a typical text's edges (most positions have one or two); the tables double
    // when a text has more, so no call zeroes ten times the room it uses.
    uint64_t edge_room = uint64_t{J_EDGE_WIDTH} * J_EDGES_PER_CHAR * length;
    if (edge_room > kMostInitialEntries)
        edge_room = kMostInitialEntries;
    uint64_t flag_room = uint64_t{J_EDGES_PER_CHAR} * length;
    if (flag_room > kMostInitialEntries)
        flag_room = kMostInitialEntries;
    dl_tab *edges = init_dl_tab(static_cast<uint32_t>(edge_room));
    d_string *flags = init_d_string(flag_room);
    uint32_t m = 0;
    if (edges != nullptr && flags != nullptr) {
        const uint32_t nb_edges = matches_in_buff_j_mdic_fso(edges, text, length, d, flags);
        fso *g = nb_edges > 0 ? edges_to_graph_j_mdic(nb_edges, edges, length, graph, flags, text, d) : nullptr;
        if (g != nullptr) {
            // The path is written straight into ends: its states are the segments' exclusive ends.
            m = shortest_path_fsobject(ends, nullptr, 0, g);
            if (m > 0 && get_j_mdic_information(infos, ends, m, edges, nb_edges, 0) != m)
                m = 0;
            if (g != graph)
                rm_fsobject(g);
        }
    }
    free_d_string(flags);
    free_dl_tab(edges);
    return m;
}
