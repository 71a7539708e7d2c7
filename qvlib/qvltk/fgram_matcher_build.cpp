// Grammar matcher builds: marker closures of the language automaton, the transducer of
// outputs per symbol, and the plain and grammar matchers built from a phrase grammar.
#include "qvltk/fpat_match_fgram.h"

#include <string>
#include <vector>

#include "qvfs/algo/fso_bim.h"
#include "qvfs/algo/fso_copy.h"
#include "qvfs/algo/fso_epsilon.h"
#include "qvfs/algo/fso_minimise.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/alph/alph_kinds.h"
#include "qvfs/algo/fso_reverse.h"
#include "qvfs/core/fso.h"
#include "qvltk/fgram_builder.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_build.h"
#include "qvltk/fpat_build_support.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/tables_2d.h"
#include "qvstd/tvf.h"
#include "zade/alph_o.h"
#include "zade/lset.h"
#include "zade/stacks.h"

namespace {

using qvltk_build::det_min_prune;
using qvltk_build::name_of;
using qvltk_build::pruned;
using qvltk_build::transducer_over_letters;
using held_fso = qvltk_build::fso_holder;

// Builds matchers from a grammar builder by two routes. The plain route hands band 0 of the
// language automaton to build_fpat. The grammar route first makes a transducer whose states are
// marker closures and whose transitions pair a symbol with the number of an output sequence; it
// then splits that transducer into two machines and copies the builder's output tables into the
// matcher. Closures are computed with an explicit stack, interned as flat integer lists and read
// back from those lists. The language automaton must exist over symbols before any closure is
// taken, and the transducer before the matcher's tables are filled.
uint32_t cell(const dl_tab *t, uint32_t i) { return static_cast<uint32_t>(get_at_dl_tab(t, i)); }

// Releases the builder on every way out of a scope. A null builder, left by a failed load, passes
// through rm_fgram_builder unharmed.
struct held_builder {
    fgram_builder *b;
    explicit held_builder(fgram_builder *b_) : b(b_) {}
    ~held_builder() { rm_fgram_builder(b, 0); }
    held_builder(const held_builder &) = delete;
    held_builder &operator=(const held_builder &) = delete;
};

// c is null when memory ran out, so users have to test it before the first call.
struct held_closure {
    fgram_closure_state *c;
    held_closure() : c(init_fgram_closure_state()) {}
    ~held_closure() { rm_fgram_closure_state(c, 0); }
    held_closure(const held_closure &) = delete;
    held_closure &operator=(const held_closure &) = delete;
};


// The band-0 projection of f, determinised, minimised and pruned: the entries of a matcher.
fso *entries_of(fso *f)
{
    const uint32_t band0[1] = {0};
    held_fso projected(proj_fso(f, 1, band0));
    if (projected.f == nullptr)
        return nullptr;
    // An automaton without states has nothing to determinise and goes back as it is, so the caller
    // can tell an empty language from a failure, which is null.
    if (projected.f->nb_states == 0)
        return projected.release();
    return det_min_prune(projected.f);
}

// Adds states until state exists; false when memory ran out.
bool states_up_to(fso *f, uint32_t state)
{
    // States come one at a time and in order, so reaching a number fills the gap before it: with
    // one state present, asking for 3 adds 1, 2 and 3. A count that does not move means the state
    // was refused, and without that test the loop would not end.
    while (f->nb_states <= state) {
        const uint32_t before = f->nb_states;
        f->slots.addState(f);
        if (f->nb_states == before)
            return false;
    }
    return true;
}

bool is_marker(const fgram_builder *b, uint32_t symbol) { return cell(b->is_marker, symbol) != 0; }

// The output sequence of a transition into its row of output_sequences: markers become
// their output-alphabet numbers, the empty output stays.
bool store_sequence(fgram_builder *b, uint32_t number, const std::vector<int32_t> &sequence)
{
    for (size_t k = 0; k < sequence.size(); k++) {
        int32_t v = sequence[k];
        // Marker symbols and output numbers come from different alphabets, so markers are
        // translated. The end mark is stored unchanged, while display_fgram_builder looks for
        // FGRAM_SEQUENCE_END and fill_gram_block for FPAT_LIST_END, so these constants have to
        // agree.
        if (v != b->empty_output && v != FGRAM_CLOSURE_END)
            v = get_at_dl_tab(b->marker_output, static_cast<uint32_t>(v));
        if (set_at_dl2_tab(b->output_sequences, number, static_cast<uint32_t>(k), v) == nullptr)
            return false;
    }
    if (number >= b->output_sequence_count)
        b->output_sequence_count = number + 1;
    return true;
}

// Interns a sequence ended by FGRAM_CLOSURE_END; QV_NONE when memory ran out.
uint32_t intern(lset *set, const std::vector<int32_t> &sequence, bool *is_new)
{
    // New members take the next free number, so an id equal to the old count tells a first entry
    // from a repeat.
    const uint32_t before = nb_elts_lset(set);
    const uint32_t id = in_add_lset(set, sequence.data());
    *is_new = id != QV_NONE && id == before;
    return id;
}

// The grammar block of matcher from the builder (transducer built, markers known).
bool fill_gram_block(fpat *m, fgram_builder *b)
{
    m->gram_state_count = b->output_uses;
    // A grammar without outputs still gets one cell, since a request for 0 bytes may give null and
    // would look like a lack of memory.
    const size_t states = m->gram_state_count == 0 ? 1 : m->gram_state_count;
    m->gram_tab_a = static_cast<int32_t *>(qv_alloc0(states * sizeof(int32_t)));
    m->gram_tab_b = static_cast<int32_t *>(qv_alloc0(states * sizeof(int32_t)));
    m->gram_tab_c = static_cast<int32_t *>(qv_alloc0(states * sizeof(int32_t)));
    if (m->gram_tab_a == nullptr || m->gram_tab_b == nullptr || m->gram_tab_c == nullptr)
        return false;
    for (uint32_t i = 0; i < m->gram_state_count; i++)
        m->gram_tab_b[i] = get_at_dl_tab(b->spare_table, i);
    m->sym_count = nbStrings_alph_o(b->output_alphabet);
    m->sym_closes = static_cast<uint8_t *>(qv_alloc0(m->sym_count + 1));
    m->sym_opens = static_cast<uint8_t *>(qv_alloc0(m->sym_count + 1));
    m->sym_nonterminal = static_cast<int32_t *>(qv_alloc0((m->sym_count + 1) * sizeof(int32_t)));
    if (m->sym_closes == nullptr || m->sym_opens == nullptr || m->sym_nonterminal == nullptr)
        return false;
    for (uint32_t i = 0; i < m->sym_count; i++) {
        const uint32_t marker = cell(b->output_marker, i);
        // Symbol 0 is the empty name and cannot be a marker, so 0 here means an output name
        // without one, such as "1".
        if (marker == 0 || !is_marker(b, marker))
            continue;
        // markers_of fills marker_close for opening markers only, so an entry there means that
        // this one opens. For a closing marker the cell below takes the marker's own symbol
        // number.
        if (cell(b->marker_close, marker) != 0) {
            m->sym_opens[i] = 1;
        } else {
            m->sym_closes[i] = 1;
            m->sym_nonterminal[i] = static_cast<int32_t>(marker);
        }
    }
    // Every sequence number the transducer writes has its list, however many there are.
    m->out_first_count = b->output_sequence_count;
    std::vector<int32_t> lists;
    m->out_first = static_cast<int32_t *>(qv_alloc0((m->out_first_count + 1) * sizeof(int32_t)));
    if (m->out_first == nullptr)
        return false;
    for (uint32_t j = 0; j < m->out_first_count; j++) {
        // out_first gives the place where each list starts in one long array. Rows of 2 and 4
        // cells, end marks included, start at 0 and 2 and make out_lists 6 long.
        m->out_first[j] = static_cast<int32_t>(lists.size());
        const int32_t *row = get_line_dl2_tab(b->output_sequences, j);
        // The end mark is what stops this walk along a row. A row that does not exist gets a list
        // holding just the end mark, so its number can still be looked up.
        for (uint32_t k = 0; row != nullptr; k++) {
            const int32_t v = get_at_dl2_tab(b->output_sequences, j, k);
            lists.push_back(v);
            if (v == FPAT_LIST_END)
                break;
        }
        if (row == nullptr)
            lists.push_back(FPAT_LIST_END);
    }
    m->out_lists_count = static_cast<uint32_t>(lists.size());
    m->out_lists = static_cast<int32_t *>(qv_alloc0((lists.size() + 1) * sizeof(int32_t)));
    if (m->out_lists == nullptr)
        return false;
    for (size_t k = 0; k < lists.size(); k++)
        m->out_lists[k] = lists[k];
    m->gram_none = b->empty_output;
    return true;
}

}  // namespace

fgram_closure_state *init_fgram_closure_state()
{
    auto *c = static_cast<fgram_closure_state *>(qv_alloc0(sizeof(fgram_closure_state)));
    if (c == nullptr)
        return nullptr;
    c->item_starts = init_dl_tab(FGRAM_CLOSURE_ROOM);
    c->items = init_dl_tab(FGRAM_CLOSURE_ROOM);
    c->closing = init_dl_tab(FGRAM_CLOSURE_ROOM);
    if (c->item_starts == nullptr || c->items == nullptr || c->closing == nullptr) {
        // A count below 2 and the closure's own owner tag make the release free everything,
        // including tables that were not created.
        c->count = 0;
        rm_fgram_closure_state(c, c->owner);
        return nullptr;
    }
    set_at_dl_tab(c->closing, 0, FGRAM_CLOSURE_END);
    return c;
}

void rm_fgram_closure_state(fgram_closure_state *closure, int32_t owner)
{
    if (closure == nullptr || closure->owner != owner)
        return;
    if (closure->count >= 2) {
        closure->count--;
        return;
    }
    free_dl_tab(closure->item_starts);
    free_dl_tab(closure->items);
    free_dl_tab(closure->closing);
    qv_free(closure);
}

// Collects the states reachable from state over marker transitions alone, each with the markers
// passed on the way. items holds the final flag, then for each state its number, its markers and a
// 0, then the end mark. If state 4 leads to the final state 5 on marker 7, and 4 itself is not
// final, items is 1, 4, 0, 5, 7, 0, end; item_starts is 1, 3; and closing is 7, end.
int closure_fgram_closure_state(fgram_closure_state *closure, uint32_t state, fso *language, fgram_builder *builder,
                                lstack *stack)
{
    // Every write is checked: one refused in the middle would leave a hole later ones hide.
    bool ok = true;
    auto put = [&ok](dl_tab *t, uint32_t i, int32_t v) { ok = ok && set_at_dl_tab(t, i, v) != nullptr; };
    auto push = [&ok, stack](int32_t v) { ok = ok && push_lstack(stack, v) == 1; };
    // An item on the stack: its markers, their count, then its state on top.
    clear_lstack(stack);
    closure->final = 0;
    closure->item_count = 0;
    put(closure->closing, 0, FGRAM_CLOSURE_END);
    push(0);
    push(static_cast<int32_t>(state));
    uint32_t at = 1;
    std::vector<int32_t> markers;
    fso_trans_iterator it(language);
    if (!it.ok())
        return 0;
    const uint32_t limit = builder->state_limit;
    while (ok && eolstack(stack) == 0) {
        const auto q = static_cast<uint32_t>(pop_lstack(stack));
        const auto n = static_cast<uint32_t>(pop_lstack(stack));
        markers.assign(n, 0);
        // The last marker was pushed last and comes off first, so the list is filled from the back
        // to restore path order.
        for (uint32_t k = n; k > 0; k--)
            markers[k - 1] = pop_lstack(stack);
        // Every path of markers is an item of its own, so a state reached in two ways appears
        // twice. The bound covers the number of items as well as the cells they take.
        if (closure->item_count >= limit || at >= limit) {
            QV_RAISE(QV_ERR_ERROR, "A closure of the grammar exceeds %u items\n", limit);
            return 0;
        }
        put(closure->item_starts, closure->item_count++, static_cast<int32_t>(at));
        put(closure->items, at++, static_cast<int32_t>(q));
        for (int32_t m : markers)
            put(closure->items, at++, m);
        // A 0 can end the markers because symbol 0 is the empty name and no marker has that
        // number.
        put(closure->items, at++, 0);
        if (language->slots.stateType(language, q) != 0) {
            closure->final = 1;
            // These are the markers that still have to be written when a phrase ends here. If
            // several states of the closure are final, the one visited last leaves its list.
            for (uint32_t k = 0; k < n; k++)
                put(closure->closing, k, markers[k]);
            put(closure->closing, n, FGRAM_CLOSURE_END);
        }
        for (void *t = it.first(q); ok && t != nullptr; t = it.next()) {
            const uint32_t x = language->slots.labelX(language, it.get(), 0);
            if (!is_marker(builder, x))
                continue;
            // The path so far is pushed again for each marker transition, since every branch needs
            // its own copy, followed by the new marker, the longer count and the target state on
            // top.
            for (int32_t m : markers)
                push(m);
            push(static_cast<int32_t>(x));
            push(static_cast<int32_t>(n + 1));
            push(static_cast<int32_t>(language->slots.arrStateX(language, it.get())));
        }
    }
    // The flag is known only after the whole walk, so its cell, left free by starting at 1, is
    // filled last.
    put(closure->items, 0, closure->final);
    put(closure->items, at, FGRAM_CLOSURE_END);
    return ok ? 1 : 0;
}

// Rebuilds final, items and item_starts from a stored list. closing is not part of the list and
// stays as it was, so get_closingparenth_fgram_state is meant for a closure that was just
// computed.
int deserialize_fgram_closure_state(fgram_closure_state *closure, const int32_t *serialised)
{
    bool ok = true;
    auto put = [&ok](dl_tab *t, uint32_t i, int32_t v) { ok = ok && set_at_dl_tab(t, i, v) != nullptr; };
    closure->final = serialised[0];
    closure->item_count = 0;
    uint32_t at = 1;
    put(closure->items, 0, serialised[0]);
    while (ok && serialised[at] != FGRAM_CLOSURE_END) {
        put(closure->item_starts, closure->item_count++, static_cast<int32_t>(at));
        // The state is copied without a test for 0, because 0 is a valid state number; a 0 ends
        // the list only from the next cell on.
        put(closure->items, at, serialised[at]);   // the state
        at++;
        while (serialised[at] != 0) {
            put(closure->items, at, serialised[at]);
            at++;
        }
        put(closure->items, at++, 0);
    }
    put(closure->items, at, FGRAM_CLOSURE_END);
    return ok ? 1 : 0;
}

uint32_t get_sub_state_fgram_closure_state(const fgram_closure_state *closure, uint32_t item)
{
    return cell(closure->items, cell(closure->item_starts, item));
}

const int32_t *get_parenth_fgram_closure_state(const fgram_closure_state *closure, uint32_t item)
{
    // One past the state lie its markers, ended by 0. The pointer leads into the table itself, so
    // it should be used before the closure is filled again.
    return get_pointer_dl_tab(closure->items) + cell(closure->item_starts, item) + 1;
}

const int32_t *get_closingparenth_fgram_state(const fgram_closure_state *closure)
{
    return get_pointer_dl_tab(closure->closing);
}

// States of the transducer are closures and its transitions read real symbols. Take "*S = a @X"
// and "*X = b", whose language is a, "(X", b, "X)". The start closure reads a with the sequence
// "1" and goes to closure 1, which has already passed "(X". Closure 1 reads b with "(X", "1", "X)"
// and goes to closure 2, which is final through "X)". Markers thus move from transitions of their
// own into the output of a neighbouring symbol.
int build_transfso_fgram_builder(fgram_builder *builder, int use_letters)
{
    // The closures read markers, which are symbols: a language kept over bytes is rebuilt.
    if (builder->language_automaton != nullptr && builder->language_letters != 0) {
        rm_fsobject(builder->language_automaton);
        builder->language_automaton = nullptr;
    }
    if (build_fso_fgram_builder(builder, 0) == 0)
        return 0;
    fso *G = builder->language_automaton;
    alph_o *bands[2] = {G->slots.getAlph(G, 0), new_alp_int_alph_o(ALP_INT_PLAIN)};
    if (bands[1] == nullptr)
        return 0;
    held_fso T(init_fso_from_model(2, bands, 1));
    if (T.f == nullptr) {
        // No automaton has taken the new value alphabet yet, so it is released by hand.
        rm_alph_o(bands[1], 0);
        return 0;
    }
    held_closure from, to;
    lstack *stack = init_lstack(100);
    lset *closures = init_lset(100, 1000);
    lset *sequences = init_lset(100, 1000);
    auto release = [&] {
        free_lstack(stack);
        free_lset(closures);
        free_lset(sequences);
    };
    if (from.c == nullptr || to.c == nullptr || stack == nullptr || closures == nullptr || sequences == nullptr) {
        release();
        return 0;
    }
    // The serialised closure runs to its end mark; copied whole for the set.
    auto serialised = [](const fgram_closure_state *c) {
        std::vector<int32_t> v;
        for (uint32_t k = 0;; k++) {
            v.push_back(get_at_dl_tab(c->items, k));
            // The first cell is the final flag, so the search for the end mark begins after it.
            if (k > 0 && v.back() == FGRAM_CLOSURE_END)
                return v;
        }
    };
    bool is_new = false;
    bool ok = G->nb_states == 0 || (closure_fgram_closure_state(from.c, 0, G, builder, stack) == 1 &&
                                    intern(closures, serialised(from.c), &is_new) != QV_NONE);
    std::vector<int32_t> sequence;
    fso_trans_iterator it(G);
    ok = ok && it.ok();
    // The set grows while the loop runs: targets interned below come up as later values of k, and
    // the loop stops when no new closure appears. Closure k is state k of the transducer, and
    // closure 0, taken from state 0 of the language, is the start.
    for (uint32_t k = 0; ok && G->nb_states != 0 && k < nb_elts_lset(closures); k++) {
        if (k >= builder->state_limit) {
            QV_RAISE(QV_ERR_ERROR, "The grammar has more than %u closures\n", builder->state_limit);
            ok = false;
            break;
        }
        if (!states_up_to(T.f, k)) {
            ok = false;
            break;
        }
        // The closure is copied out of the set because the body adds to that set, which may move
        // its contents.
        if (deserialize_fgram_closure_state(from.c, elt_lset(closures, k)) == 0) {
            ok = false;
            break;
        }
        if (from.c->final != 0)
            T.f->slots.setStateType(T.f, k, FSO_FINAL);
        for (uint32_t item = 0; ok && item < from.c->item_count; item++) {
            const uint32_t q = get_sub_state_fgram_closure_state(from.c, item);
            std::vector<int32_t> markers;
            for (const int32_t *m = get_parenth_fgram_closure_state(from.c, item); *m != 0; m++)
                markers.push_back(*m);
            for (void *t = it.first(q); ok && t != nullptr; t = it.next()) {
                const uint32_t x = G->slots.labelX(G, it.get(), 0);
                if (is_marker(builder, x))
                    continue;
                const uint32_t target = G->slots.arrStateX(G, it.get());
                // The closure walk takes its own iterator: this one stays on q's transitions.
                if (closure_fgram_closure_state(to.c, target, G, builder, stack) == 0) {
                    ok = false;
                    break;
                }
                // Equal lists get the same number, so targets with the same closure share one
                // state.
                const uint32_t u = intern(closures, serialised(to.c), &is_new);
                // Markers passed before the symbol come first, then the empty output that stands
                // for the symbol itself, then the closing markers if a phrase can end at the
                // target.
                sequence = markers;
                sequence.push_back(builder->empty_output);
                if (to.c->final != 0)
                    for (const int32_t *m = get_closingparenth_fgram_state(to.c); *m != FGRAM_CLOSURE_END; m++)
                        sequence.push_back(*m);
                sequence.push_back(FGRAM_CLOSURE_END);
                const uint32_t c = intern(sequences, sequence, &is_new);
                // is_new now speaks of the sequence, as the second call to intern has overwritten
                // the answer for the closure. A known sequence already has its row.
                if (u == QV_NONE || c == QV_NONE || (is_new && !store_sequence(builder, c, sequence))) {
                    ok = false;
                    break;
                }
                // The target may be a closure met for the first time, so its state has to exist
                // before the transition is added. A failed number was caught above; here QV_NONE
                // would ask for a huge run of states.
                if (!states_up_to(T.f, u)) {
                    ok = false;
                    break;
                }
                const uint32_t labels[2] = {x, c};
                T.f->slots.addTrans(T.f, k, labels, u);
            }
        }
    }
    // Nothing below needs the sets or the stack, so one call serves both success and failure.
    release();
    if (!ok)
        return 0;
    gmnm_fso(T.f, 1, nullptr, nullptr, nullptr);
    // State numbers need not match closure numbers from here on. Band 1 still holds row numbers of
    // output_sequences, so those rows must not be reordered.
    T.reset(pruned(T.f));
    if (T.f == nullptr)
        return 0;
    if (use_letters != 0) {
        // The argument is built from T.f before reset lets the old automaton go. The band of
        // sequence numbers keeps its alphabet.
        T.reset(transducer_over_letters(builder, T.f, T.f->slots.getAlph(T.f, 1)));
        if (T.f == nullptr)
            return 0;
    }
    // An earlier transducer is given up only now, so a failure above leaves the old one in place.
    rm_fsobject(builder->transducer);
    T.f->count++;
    builder->transducer = T.release();
    builder->transducer_built = 1;
    return 1;
}

int compute_reverse_fgram_fpat(fgram_builder *builder)
{
    fso *L = builder->language_automaton;
    if (L == nullptr || L->nb_states == 0)
        return 1;
    held_fso reversed(reverse_fso(L));
    if (reversed.f == nullptr || reversed.f->nb_states == 0)
        return 1;
    held_fso kept(det_min_prune(reversed.f));
    return 1;
}

fpat *build_sfgram_fpat(fgram_builder *builder, int use_letters)
{
    if (builder == nullptr || build_fso_fgram_builder(builder, use_letters) == 0)
        return nullptr;
    // The value band is dropped: entries that differ only in their values become one.
    held_fso entries(entries_of(builder->language_automaton));
    if (entries.f == nullptr)
        return nullptr;
    return build_fpat(entries.f);
}

fpat *build_fgram_fpat(fgram_builder *builder, int use_letters)
{
    if (builder == nullptr || build_transfso_fgram_builder(builder, use_letters) == 0)
        return nullptr;
    set_epsilon_fso(builder->language_automaton, 0, 0);
    fso *T = builder->transducer;
    held_fso H(entries_of(T));
    if (H.f == nullptr)
        return nullptr;
    dl_tab *fail = init_dl_tab(2 * H.f->nb_states + 1);
    if (fail == nullptr)
        return nullptr;
    uint32_t fail_count = 0;
    held_fso forward(build_forward_fso_fpat(fail, &fail_count, H.f));
    if (forward.f == nullptr) {
        // fail has no holder, so until the matcher takes it over each early return has to free it.
        free_dl_tab(fail);
        return nullptr;
    }
    fpat *m = init_fpat();
    if (m == nullptr) {
        free_dl_tab(fail);
        return nullptr;
    }
    m->forward = forward.release();
    // This counts the matcher's own use. From here on the matcher holds forward and fail, and
    // later failures release just the matcher.
    m->forward->count++;
    m->fail = fail;
    m->fail_count = fail_count;
    alph_o *symbols = builder->language_automaton->slots.getAlph(builder->language_automaton, 0);
    // The matcher takes a use of its own because it can outlive the builder, which
    // build_fgram_tvf_fpat releases on return.
    add_count_alph_o(symbols);
    m->gram_symbols = symbols;
    if (T->nb_states == 0) {
        // No phrase: there is no machine to split, and a matcher would find nothing.
        QV_RAISE(QV_ERR_ERROR, "The grammar's language is empty\n");
        rm_fpat(m, 0);
        return nullptr;
    }
    {
        bim *split = build_from_fso_bim(T);
        if (split == nullptr) {
            rm_fpat(m, 0);
            return nullptr;
        }
        // The split record's holds on its two machines pass to the matcher.
        m->reversed = split->right;
        m->gram_machine = split->left;
        rm_bim(split, split->owner);
    }
    // fill_gram_block may stop halfway; the tables it has made already hang on the matcher and go
    // with it.
    if (m->reversed == nullptr || m->gram_machine == nullptr || !fill_gram_block(m, builder)) {
        rm_fpat(m, 0);
        return nullptr;
    }
    return m;
}

fpat *build_sfgram_tvf_fpat(tvf *reader, int use_letters)
{
    d_string *error = init_d_string(100);
    // A failed load gives a null builder, which build_sfgram_fpat answers with null. The builder
    // is released after the matcher has been made, and the reader stays open for the caller.
    held_builder b(load_from_tvf_fgram_builder(reader, error));
    free_d_string(error);
    return build_sfgram_fpat(b.b, use_letters);
}

fpat *build_fgram_tvf_fpat(tvf *reader, int use_letters)
{
    d_string *error = init_d_string(100);
    held_builder b(load_from_tvf_fgram_builder(reader, error));
    free_d_string(error);
    // The return value is computed before b is destroyed, so the builder is still whole while its
    // tables are copied.
    return build_fgram_fpat(b.b, use_letters);
}

namespace {

// Opens and closes the file around either of the two reader-based builds, so both report a missing
// file in the same way and neither has to close the reader.
fpat *build_from_path(const char *path, int use_letters, fpat *(*build)(tvf *, int))
{
    tvf *reader = open_from_filename_tvf(path, "r");
    if (reader == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.\n", path);
        return nullptr;
    }
    fpat *m = build(reader, use_letters);
    fclose_tvf(reader);   // the reader is ours: closing it leaks nothing
    return m;
}

}  // namespace

fpat *build_sfgram_conf_fpat(const char *path, int use_letters)
{
    return build_from_path(path, use_letters, build_sfgram_tvf_fpat);
}

fpat *build_fgram_conf_fpat(const char *path, int use_letters)
{
    return build_from_path(path, use_letters, build_fgram_tvf_fpat);
}
