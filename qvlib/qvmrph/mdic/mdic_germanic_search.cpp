// The compound factor search: best first over (node, position, automaton state) records,
// each pushed record also a state of a path lattice so that the answer is read back as
// the lattice's one path from the start to the successful node.
#include "qvmrph/mdic/mdic_germanic_search.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvfs/core/prune.h"
#include "qvfs/repr/at_lt12.h"
#include "qvmemd/mem.h"
#include "qvmrph/mrph_engine.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "zade/keyed_heaps.h"

namespace {

constexpr uint8_t HASH_LETTER = '#';
constexpr uint8_t ELISION_LETTER = '@';
constexpr float PREFERRED_LAST_SCORE = 1000.0f;   // the unsplit word, taken after every split
constexpr double THRESHOLD_TOLERANCE = 0.00005;
constexpr float ZERO_SCORE_WEIGHT = 0.0001f;      // a final weight of 0 would read as not final
constexpr uint32_t PATH_ROOM = 1000;

void free_engine_heap(void *h)
{
    free_heap(static_cast<heap *>(h));
}

// The engine's heap, made on first use; null when memory ran out.
heap *engine_heap(mrph_engine *e)
{
    if (e->heap == nullptr) {
        auto *h = static_cast<heap *>(qv_alloc0(sizeof(heap)));
        if (h == nullptr)
            return nullptr;
        if (init_heap(h, GERMANIC_HEAP_CAPACITY, germanic_state_cmp, sizeof(germanic_state)) != 1) {
            qv_free(h);
            return nullptr;
        }
        e->heap = h;
        e->free_heap = free_engine_heap;
    }
    return static_cast<heap *>(e->heap);
}

// The lattice and the path reader of the engine's searches, kept from call to call so that a
// steady stream of words allocates nothing for them.
struct search_scratch {
    at_lt12 *lattice;
    path_at_lt12 *path;
};

// Past this many lattice states a kept lattice is given up: clearing it costs its whole room.
constexpr uint32_t KEPT_LATTICE_STATES = 4096;

void free_search_scratch(void *p)
{
    auto *sc = static_cast<search_scratch *>(p);
    rm_at_lt12(sc->lattice, 0);
    free_path_at_lt12(sc->path);
    qv_free(sc);
}

// The engine's scratch, made on first use, its lattice emptied; null when memory ran out.
search_scratch *engine_search_scratch(mrph_engine *e)
{
    auto *sc = static_cast<search_scratch *>(e->search_scratch);
    if (sc == nullptr) {
        sc = static_cast<search_scratch *>(qv_alloc0(sizeof(search_scratch)));
        if (sc == nullptr)
            return nullptr;
        e->search_scratch = sc;
        e->free_search_scratch = free_search_scratch;
    }
    if (sc->lattice == nullptr) {
        sc->lattice = init_at_lt12(AT_LT12_FLOAT_TYPES);
    } else {
        clear_at_lt12(sc->lattice);
        sc->lattice->count = 0;   // the last answer's view left one use behind; the scratch holds the only one
    }
    if (sc->path == nullptr)
        sc->path = init_path_at_lt12(PATH_ROOM);
    if (sc->lattice == nullptr || sc->path == nullptr)
        return nullptr;
    return sc;
}

// After a search: a lattice grown past the kept size goes, the next search makes a new one.
void trim_search_scratch(search_scratch *sc)
{
    if (sc != nullptr && sc->lattice != nullptr && sc->lattice->nb_states > KEPT_LATTICE_STATES) {
        rm_at_lt12(sc->lattice, 0);
        sc->lattice = nullptr;
    }
}

// One search: the walked automaton, the word, the heap and the record of every node.
struct search {
    fso *automaton;
    void *it;
    const uint8_t *word;
    uint32_t length;
    heap *h;
    at_lt12 *lattice;
    dl_tab *nodes;       // node -> automaton state
    uint32_t counter = 0;
    bool failed = false;   // the node limit or memory: the search gives up

    // A child of parent: the next node, its lattice state, its transition from parent and
    // its automaton state, then the record (lost when the heap is full).
    void push(const germanic_state &parent, uint8_t label, uint32_t position, uint32_t state, float score,
              uint32_t boundaries)
    {
        if (counter + 1 >= GERMANIC_MAX_NODES) {
            failed = true;   // the lattice numbers nodes in 16 bits
            return;
        }
        counter++;
        if (add_state_at_lt12(lattice) == 0 || add_tr_at_lt12(lattice, parent.node, label, counter) != 1 ||
            set_at_dl_tab(nodes, counter, static_cast<int32_t>(state)) == nullptr) {
            failed = true;
            return;
        }
        const germanic_state child{counter, position, state, boundaries, score};
        insert_heap(h, &child);
    }

    void push_boundaries(const germanic_state &r, uint8_t letter, uint32_t boundaries)
    {
        for (void *t = automaton->slots.firstTransLetX(automaton, it, r.state, letter, 0); t != nullptr && !failed;
             t = automaton->slots.nextTransLetX(automaton, it, letter, 0))
            push(r, letter, r.position, automaton->slots.arrStateX(automaton, t), r.score + GERMANIC_BOUNDARY_STEP,
                 boundaries);
    }
};

// Reads the answer from the lattice into the outputs; false when memory ran out.
bool read_answer(d_string *path, uint32_t *count, dl_tab *boundary_states, const search &s, path_at_lt12 *p,
                 mrph_engine *e)
{
    fso *view = at_lt12_to_fsobject(s.lattice);
    if (view == nullptr)
        return false;
    if (s.lattice->owner == 0)
        s.lattice->count++;   // the view's removal leaves the lattice
    dl_tab *scratch = get_dl_mrph_engine(e);
    const bool pruned = scratch != nullptr && prune_fso_buff(nullptr, view, scratch, PRUNE_IN_PLACE) == 1;
    if (scratch != nullptr)
        release_dl_mrph_engine(e, scratch);
    view->slots.rmO(view, 0);
    if (!pruned)
        return false;
    const uint64_t room = 2ull * s.length + 2;
    uint32_t end = 0;
    bool ok = adapt_size_path_at_lt12(p, static_cast<uint32_t>(room)) == 1 &&
              first_path_at_lt12(p, s.lattice, 0, &end) != QV_NONE;
    auto boundary_at = [p](uint32_t i) {
        const auto letter = static_cast<uint8_t>(p->letters[i]);
        return letter == HASH_LETTER || letter == ELISION_LETTER;
    };
    uint32_t boundaries = 0;
    for (uint32_t i = 0; ok && i < p->length; i++)
        if (boundary_at(i))
            boundaries++;
    // Both outputs are given their room before either is written, so a failure leaves them
    // as they were.
    ok = ok && d_string_adapt_size(path, std::max<uint64_t>(room, uint64_t{p->length} + 1)) == 1 &&
         dl_tab_adapt_size(boundary_states, boundaries + 1) == 1;
    if (ok) {
        uint32_t k = 0;
        for (uint32_t i = 0; i < p->length; i++)
            if (boundary_at(i))
                set_at_dl_tab(boundary_states, k++, get_at_dl_tab(s.nodes, p->states[i]));
        set_at_dl_tab(boundary_states, k, get_at_dl_tab(s.nodes, end));
        memcpy_d_string(path, p->letters, p->length);
        *count = k + 1;
    }
    clear_path_at_lt12(p);
    return ok;
}

int factor_search(d_string *path, uint32_t *count, dl_tab *boundary_states, const char *word, bool prefer_split,
                  bool no_simple_words, fso *automaton, mrph_engine *e)
{
    if (path == nullptr || count == nullptr || boundary_states == nullptr || word == nullptr ||
        automaton == nullptr || e == nullptr || automaton->nb_states == 0)
        return 0;
    // A word of n bytes needs n + 1 nodes at least: past the lattice's numbers it cannot be read.
    const size_t length = strnlen(word, GERMANIC_MAX_NODES);
    if (length >= GERMANIC_MAX_NODES)
        return 0;
    fso_trans_iterator it(automaton);
    if (!it.ok())
        return 0;
    heap own{};
    heap *h = nullptr;
    if (no_simple_words) {
        if (init_heap(&own, GERMANIC_HEAP_CAPACITY, germanic_state_cmp, sizeof(germanic_state)) != 1)
            return 0;
        h = &own;
    } else {
        h = engine_heap(e);
        if (h == nullptr)
            return 0;
    }
    dl_tab *nodes = get_dl_mrph_engine(e);
    search_scratch *scratch = engine_search_scratch(e);
    at_lt12 *lattice = scratch != nullptr ? scratch->lattice : nullptr;
    search s{automaton, it.get(), reinterpret_cast<const uint8_t *>(word), static_cast<uint32_t>(length), h,
             lattice, nodes};
    float threshold = 0;
    if (prefer_split)
        threshold = static_cast<float>(static_cast<double>(static_cast<float>(length) * GERMANIC_BYTE_STEP) +
                                       THRESHOLD_TOLERANCE);
    bool found = false;
    if (nodes != nullptr && lattice != nullptr && add_state_at_lt12(lattice) != 0 &&
        set_at_dl_tab(nodes, 0, 0) != nullptr) {
        reset_heap(h);
        const germanic_state start{0, 0, 0, 0, 0.0f};
        insert_heap(h, &start);
        while (!s.failed) {
            const auto *top = static_cast<const germanic_state *>(extract_heap(h));
            if (top == nullptr)
                break;
            const germanic_state r = *top;   // the slot is reused by the next insertion
            if (r.position >= s.length) {
                if (automaton->slots.stateType(automaton, r.state) == 0)
                    continue;
                set_float_type_at_lt12(lattice, r.node, r.score == 0.0f ? ZERO_SCORE_WEIGHT : r.score);
                extract_heap(h);
                found = true;
                break;
            }
            const uint8_t byte = s.word[r.position];
            if (!no_simple_words || r.boundaries > 0 || r.position + 1 < s.length) {
                void *t = automaton->slots.firstTransLetX(automaton, s.it, r.state, byte, 0);
                if (t != nullptr) {
                    float score = r.score + GERMANIC_BYTE_STEP;
                    if (prefer_split && score <= threshold)
                        score = PREFERRED_LAST_SCORE;
                    s.push(r, byte, r.position + 1, automaton->slots.arrStateX(automaton, t), score, r.boundaries);
                }
            }
            if (no_simple_words || r.state != 0)
                s.push_boundaries(r, HASH_LETTER, no_simple_words ? r.boundaries + 1 : 0);
            s.push_boundaries(r, ELISION_LETTER, r.boundaries);
        }
    }
    if (lattice != nullptr) {
        if (!no_simple_words)
            order_transitions_at_lt12(lattice);
        if (lattice->props != nullptr)
            lattice->props->acyclic = PROP_YES;
    }
    int result = 0;
    if (found && !s.failed && read_answer(path, count, boundary_states, s, scratch->path, e))
        result = 1;
    if (nodes != nullptr)
        release_dl_mrph_engine(e, nodes);
    trim_search_scratch(scratch);
    if (no_simple_words)
        free_data_heap(&own);
    return result;
}

}  // namespace

int germanic_state_cmp(const void *a, const void *b)
{
    const float x = static_cast<const germanic_state *>(a)->score;
    const float y = static_cast<const germanic_state *>(b)->score;
    if (x == y)
        return 0;
    if (x > y)
        return -1;
    return 1;
}

int decode_factor_germanic_fso(d_string *path, uint32_t *count, dl_tab *boundary_states, const char *word,
                               int prefer_split, fso *automaton, mrph_engine *engine)
{
    return factor_search(path, count, boundary_states, word, prefer_split != 0, false, automaton, engine);
}

int decode_factor_nosimple_words_germanic_fso(d_string *path, uint32_t *count, dl_tab *boundary_states,
                                              const char *word, fso *automaton, mrph_engine *engine)
{
    return factor_search(path, count, boundary_states, word, false, true, automaton, engine);
}
