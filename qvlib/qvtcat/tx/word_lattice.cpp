// word_lattice: word positions and boundaries by a topological walk, the meta-word paths of
// each boundary, and the stack-walk copy of the part of an automaton between two states.
#include "qvtcat/tx/word_lattice.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "qvfs/algo/p_engine.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l44.h"
#include "qvltk/sentence_token.h"
#include "qvmemd/mem.h"
#include "qvmrph/mrph_engine.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/object_pools.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtag/bup_rtn/tag_engine.h"
#include "qvtkzo/token.h"
#include "zade/alph_o.h"
#include "zade/dt_engine.h"
#include "zade/stacks.h"

namespace {

// Walks automata state by state to number the words of a lattice, to add meta-word paths to it,
// and to copy the part between two states. The numbering fills a position table and a boundary
// list that feed the meta-word step, so they must be computed for the same lattice before it is
// edited. Numbering and copying share one transition cursor kept in the engine's registry and fall
// back to a cursor of their own when that one does not fit. The copy takes two passes: states are
// numbered while transitions still name source states, then the targets are rewritten.
const char walk_error[] = "The lattice cannot be walked\n";

// The cursor kept in the registry: made by one kind's getTransX and reused for every lattice
// of that kind (same slots, same cursor size).
struct word_pos_cursor {
    void *cursor;
    // The two function pointers double as the identity of the kind: a lattice may use the cursor
    // only when both equal its own slots.
    void *(*make)(fso *f);
    void (*release)(fso *f, void *t);
    uint32_t size;
};

// A lazy automaton that does not count its states (QV_NONE) cannot size the tables.
bool walkable(const fso *f)
{
    const fso_slots &s = f->slots;
    return f->nb_states != QV_NONE && s.getTransX != nullptr && s.freeTransX != nullptr && s.firstTransX != nullptr && s.nextTransX != nullptr &&
           s.labelX != nullptr && s.arrStateX != nullptr && s.stateType != nullptr;
}

uint32_t cursor_size(fso *f)
{
    return f->slots.sizeTransX != nullptr ? f->slots.sizeTransX(f) : 0;
}

f_engine *registry_of(tag_engine *engine)
{
    if (engine == nullptr || engine->mrph_engine == nullptr || engine->mrph_engine->general_pool == nullptr)
        return nullptr;
    return engine->mrph_engine->general_pool->registry;
}

// A lazy automaton's cursor belongs to its cache, which its freeTransX reaches through the
// automaton: such a cursor cannot outlive the call.
bool lazy(const fso *f)
{
    if (f->type == FSO_DYN_DET || f->type == FSO_DYN_UNION || f->type == FSO_DYN_INTER)
        return true;
    const fso_kind *row = find_fso_kind(f->type);
    return row != nullptr && row->facts.lazy;
}

// The cached cursor when it fits f, made and registered on first use; null when there is no
// registry, for a lazy automaton, when the cached one is another kind's, or when it could not
// be made.
void *cached_cursor(tag_engine *engine, fso *f)
{
    f_engine *registry = registry_of(engine);
    if (registry == nullptr || lazy(f))
        return nullptr;
    auto *holder = static_cast<word_pos_cursor *>(get_function_engine_f_engine(registry, WORD_POS_CURSOR_KEY));
    // A holder of another kind is neither replaced nor freed, so the first kind to arrive keeps
    // the slot and lattices of other kinds get a fresh cursor per call.
    if (holder != nullptr)
        return holder->make == f->slots.getTransX && holder->release == f->slots.freeTransX &&
                       holder->size == cursor_size(f)
                   ? holder->cursor
                   : nullptr;
    holder = static_cast<word_pos_cursor *>(qv_alloc0(sizeof(word_pos_cursor)));
    if (holder == nullptr)
        return nullptr;
    *holder = {f->slots.getTransX(f), f->slots.getTransX, f->slots.freeTransX, cursor_size(f)};
    // Once registered, the holder belongs to the registry, which gets the function to free it
    // with. Until then it is released here, and that function accepts a holder whose cursor is
    // null.
    if (holder->cursor == nullptr ||
        set_lengine_f_engine(registry, WORD_POS_CURSOR_KEY, holder, free_stwpfb_lengine) == 0) {
        free_stwpfb_lengine(holder);
        return nullptr;
    }
    return holder->cursor;
}

// n zeroed cells at the front of table; false without memory.
bool zero_front(dl_tab *table, uint32_t n)
{
    if (n == 0)
        return true;
    // The table only grows; cells past n keep their old values, so readers must stay below n.
    if (table->size < n && dl_tab_adjust_size(table, n) == 0)
        return false;
    std::memset(get_pointer_dl_tab(table), 0, sizeof(int32_t) * n);
    return true;
}

// Takes a state once all its incoming transitions have been followed, so its position is final by
// then. With a separator from 0 to 1, an ordinary label from 1 to 2, a separator from 2 to 3, and
// 3 final, the positions are 0, 1, 1, 2 and the boundaries 0, 2, 3 and the end mark.
bool walk_word_positions(dl_tab *positions, dl_tab *boundaries, fso *f, uint32_t separator, dl_tab *degrees,
                         lstack *stack, void *cursor)
{
    const uint32_t n = f->nb_states;
    if (!zero_front(positions, n) || !zero_front(degrees, n))
        return false;
    int32_t *degree = get_pointer_dl_tab(degrees);
    // Counts each transition to an existing state, parallel ones separately. The walk lowers the
    // count once per transition, so both loops must skip the same out-of-range targets.
    for (uint32_t s = 0; s < n; s++)
        for (void *t = f->slots.firstTransX(f, cursor, s); t != nullptr; t = f->slots.nextTransX(f, t)) {
            const uint32_t target = f->slots.arrStateX(f, t);
            if (target < n)
                degree[target]++;
        }
    uint32_t listed = 0;
    clear_lstack(stack);
    // State 0 starts the walk whatever its count. An automaton without states leaves the stack
    // empty, and the list is then the end mark alone.
    if (n != 0 && push_lstack(stack, 0) == 0)
        return false;
    while (eolstack(stack) == 0) {
        const auto s = static_cast<uint32_t>(pop_lstack(stack));
        const int32_t here = get_pointer_dl_tab(positions)[s];
        bool boundary = false;
        for (void *t = f->slots.firstTransX(f, cursor, s); t != nullptr; t = f->slots.nextTransX(f, t)) {
            const bool separates = f->slots.labelX(f, t, 0) == separator;
            boundary = boundary || separates;
            const uint32_t target = f->slots.arrStateX(f, t);
            // State 0 is taken first and only once, even when a cycle leads back to it.
            if (target >= n || target == 0)
                continue;
            int32_t &reached = get_pointer_dl_tab(positions)[target];
            reached = std::max(reached, here + (separates ? 1 : 0));
            // A state on a cycle keeps a count above 0: with transitions 0 to 1, 1 to 2 and 2 to
            // 1, state 1 starts at 2, drops to 1 and is never pushed.
            if (--degree[target] == 0 && push_lstack(stack, static_cast<int32_t>(target)) == 0)
                return false;
        }
        if ((boundary || f->slots.stateType(f, s) != 0) &&
            set_at_dl_tab(boundaries, listed++, static_cast<int32_t>(s)) == nullptr)
            return false;
    }
    // A longer list from an earlier call may still stand behind this mark, so readers must stop at
    // it and not at the table's size.
    return set_at_dl_tab(boundaries, listed, WORD_BOUNDARY_END) != nullptr;
}

// Holds for AC/DC and fails for don't, at the apostrophe; a byte of 128 or more fails too, which
// rules out non-ASCII letters in UTF-8. An empty text passes.
bool ascii_word(const char *text)
{
    for (const char *c = text; *c != '\0'; c++) {
        const unsigned char b = static_cast<unsigned char>(*c);
        const bool letter = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
        if (!letter && !(b >= '0' && b <= '9') && b != '/')
            return false;
    }
    return true;
}

int32_t case_type_of(const sent_info *si, uint32_t index)
{
    return static_cast<const token *>(get_pointer_dp_tab(si->tokens)[index])->case_type;
}

// addTrans reports no failure: a transition count that did not grow means no memory.
bool add_trans(fso *f, uint32_t from, uint32_t *labels, uint32_t bands, uint32_t letter, uint32_t to)
{
    for (uint32_t b = 0; b < bands; b++)
        labels[b] = letter;
    const uint32_t before = f->nb_transitions;
    f->slots.addTrans(f, from, labels, to);
    return f->nb_transitions > before;
}

// The boundary list's entries before its end mark.
uint32_t boundary_count(const dl_tab *boundaries)
{
    uint32_t count = 0;
    while (count < boundaries->size && get_pointer_dl_tab(boundaries)[count] != WORD_BOUNDARY_END)
        count++;
    return count;
}

// Lays a detour beside each word: from boundary s to a new state n by the meta labels, then from n
// to the following boundaries by the word itself. In a four-state lattice with boundaries 0, 2, 3
// at positions 0, 1, 2, two words and "#w" known, state 4 joins 0 to 2 through word 0 and state 5
// joins 2 to 3 through word 1; the result is 2. The scan for following boundaries relies on equal
// positions standing together in the list.
uint32_t add_meta_words(fso *f, const dl_tab *boundaries, dl_tab *positions, const sent_info *si, alph_o *alph,
                        uint32_t *labels, uint32_t bands)
{
    const uint32_t any = inString_alph_o(alph, "#w", nullptr);
    const uint32_t cap = inString_alph_o(alph, "#cap", nullptr);
    const uint32_t alpha = inString_alph_o(alph, "#alpha", nullptr);
    if (any == QV_NONE && cap == QV_NONE && alpha == QV_NONE)
        return 0;
    const uint32_t entries = boundary_count(boundaries);
    const int32_t *entry = get_pointer_dl_tab(boundaries);
    const uint32_t words = nb_words_sent_info(si);
    uint32_t added = 0;
    const uint32_t states = f->nb_states;
    for (uint32_t i = 0; i + 1 < entries; i++) {
        const auto s = static_cast<uint32_t>(entry[i]);
        const int32_t w = get_at_dl_tab(positions, s);
        // A list made for another lattice may name states this one lacks.
        if (s >= states || w < 0 || static_cast<uint32_t>(w) >= words)
            continue;
        const char *text = si_word(si, static_cast<uint32_t>(w));
        const int32_t case_type = case_type_of(si, static_cast<uint32_t>(w));
        const bool with_cap = cap != QV_NONE && (case_type == 0 || case_type == 1);
        const bool with_alpha = alpha != QV_NONE && ascii_word(text);
        if (any == QV_NONE && !with_cap && !with_alpha)
            continue;
        // A word an alphabet cannot take (a frozen one) has no path to offer.
        const uint32_t letter = inAddString_alph_o(alph, text);
        if (letter == QV_NONE)
            continue;
        // Comes after the tests above, so a skipped boundary leaves no stray state. The position
        // table grows to give n the number of its word.
        const uint32_t n = f->slots.addState(f);
        if (n == QV_NONE || set_at_dl_tab(positions, n, w) == nullptr)
            return QV_NONE;
        added++;
        if ((any != QV_NONE && !add_trans(f, s, labels, bands, any, n)) ||
            (with_cap && !add_trans(f, s, labels, bands, cap, n)) ||
            (with_alpha && !add_trans(f, s, labels, bands, alpha, n)))
            return QV_NONE;
        // Skips the other entries at position w, then links the unbroken run at w + 1. With
        // positions 0, 0, 1, 1, 2 the first entry skips one and links the two at 1.
        uint32_t j = i + 1;
        while (j < entries && get_at_dl_tab(positions, static_cast<uint32_t>(entry[j])) == w)
            j++;
        for (; j < entries && get_at_dl_tab(positions, static_cast<uint32_t>(entry[j])) == w + 1; j++)
            if (static_cast<uint32_t>(entry[j]) < states &&
                !add_trans(f, n, labels, bands, letter, static_cast<uint32_t>(entry[j])))
                return QV_NONE;
    }
    return added;
}

// The scratch of a copy: from the engine's pattern pool, else made here; given back on exit.
class copy_scratch {
public:
    explicit copy_scratch(tag_engine *engine) : pool_(engine != nullptr ? engine->p_engine : nullptr)
    {
        stack_ = pool_ != nullptr ? get_lstack_p_engine(pool_) : init_lstack(16);
        forward_ = pool_ != nullptr ? get_dl_p_engine(pool_) : init_dl_tab(16);
    }
    ~copy_scratch()
    {
        if (pool_ != nullptr) {
            if (stack_ != nullptr)
                release_lstack_p_engine(pool_, stack_);
            if (forward_ != nullptr)
                release_dl_p_engine(pool_, forward_);
            return;
        }
        free_lstack(stack_);
        free_dl_tab(forward_);
    }
    copy_scratch(const copy_scratch &) = delete;
    copy_scratch &operator=(const copy_scratch &) = delete;
    bool ok() const { return stack_ != nullptr && forward_ != nullptr; }
    lstack *stack() const { return stack_; }
    dl_tab *forward() const { return forward_; }

private:
    p_engine *pool_;
    lstack *stack_ = nullptr;
    dl_tab *forward_ = nullptr;
};

// forward[s]: 0 unseen, QV_NONE seen and waiting, else the copy's number + 1.
constexpr int32_t SEEN = static_cast<int32_t>(QV_NONE);

// With transitions 2 to 3, 2 to 5 and 3 to 5, copied from 2 to 5, state 2 becomes copy 0 and
// pushes 3 then 5; 5 is taken next as copy 1, and 3 last as copy 2, so reverse holds 2, 5, 3. On
// false the target is half built and the caller clears it.
bool copy_states(at_l44 *target, fso *f, uint32_t from, uint32_t to, lstack *stack, int32_t *forward,
                 void *cursor, dl_tab *reverse)
{
    const uint32_t n = f->nb_states;
    clear_lstack(stack);
    if (push_lstack(stack, static_cast<int32_t>(from)) == 0)
        return false;
    // Marked when pushed, not when taken, so a state reached twice is stacked and copied once.
    forward[from] = SEEN;
    while (eolstack(stack) == 0) {
        const auto s = static_cast<uint32_t>(pop_lstack(stack));
        const uint32_t copy = add_state_at_l44(target);
        if (copy == 0)
            return false;
        // The call answers 0 for failure and otherwise the new state's number plus 1; that value
        // is kept as it is, which leaves 0 free for unseen.
        forward[s] = static_cast<int32_t>(copy);
        if (reverse != nullptr && set_at_dl_tab(reverse, copy - 1, static_cast<int32_t>(s)) == nullptr)
            return false;
        // Its transitions are not followed, which keeps the copy from going beyond it. When both
        // bounds are the same state, the copy is that single final state.
        if (s == to) {
            set_type_at_l44(target, copy - 1, AT_L44_TERMINAL);
            continue;
        }
        for (void *t = f->slots.firstTransX(f, cursor, s); t != nullptr; t = f->slots.nextTransX(f, t)) {
            const uint32_t next = f->slots.arrStateX(f, t);
            // Stores the source state's number for now, because next may not have a copy yet;
            // renumber_targets replaces it.
            if (add_tr_at_l44_ordered(target, copy - 1, f->slots.labelX(f, t, 0), next) == nullptr)
                return false;
            if (next < n && forward[next] == 0) {
                forward[next] = SEEN;
                if (push_lstack(stack, static_cast<int32_t>(next)) == 0)
                    return false;
            }
        }
    }
    return true;
}

// Targets still name automaton states: each goes to its copy, or the transition goes.
void renumber_targets(at_l44 *target, uint32_t nb_source_states, const int32_t *forward)
{
    for (uint32_t s = 0; s < target->nb_states; s++) {
        at_l44_trans **link = &target->states[s]->trans;
        while (*link != nullptr) {
            at_l44_trans *t = *link;
            // The walk gives a copy to every target in range, so what is dropped after a full walk
            // is the transitions to states the automaton does not have.
            const int32_t copy = t->target < nb_source_states ? forward[t->target] : 0;
            if (copy == 0 || copy == SEEN) {
                *link = t->next;
                target->nb_trans--;
                continue;
            }
            t->target = static_cast<uint32_t>(copy - 1);
            link = &t->next;
        }
    }
}

}   // namespace

void free_stwpfb_lengine(void *holder)
{
    auto *h = static_cast<word_pos_cursor *>(holder);
    if (h == nullptr)
        return;
    // The automaton may be gone: a kind that is not lazy frees its cursor block alone.
    if (h->cursor != nullptr)
        h->release(nullptr, h->cursor);
    qv_free(h);
}

int state_to_word_pos_fso_buff(dl_tab *positions, dl_tab *boundaries, fso *lattice, uint32_t separator,
                               dl_tab *degrees, lstack *stack, tag_engine *engine)
{
    if (lattice == nullptr || positions == nullptr || boundaries == nullptr || degrees == nullptr ||
        stack == nullptr || !walkable(lattice)) {
        QV_RAISE(QV_ERR_ERROR, walk_error);
        return 0;
    }
    void *cursor = cached_cursor(engine, lattice);
    // Declared outside the test so that the iterator, which owns the cursor, lives until the walk
    // has returned.
    std::optional<fso_trans_iterator> own;
    if (cursor == nullptr) {
        own.emplace(lattice);
        cursor = own->get();
    }
    if (cursor == nullptr)
        return 0;
    return walk_word_positions(positions, boundaries, lattice, separator, degrees, stack, cursor) ? 1 : 0;
}

int state_to_word_pos_fso(dl_tab *positions, dl_tab *boundaries, void *, void *, fso *lattice, uint32_t separator)
{
    // Refused before the scratch is sized by a count: a lazy automaton's is QV_NONE.
    if (lattice == nullptr || !walkable(lattice)) {
        QV_RAISE(QV_ERR_ERROR, walk_error);
        return 0;
    }
    dl_tab *degrees = init_dl_tab(lattice->nb_states);
    lstack *stack = init_lstack(16);
    int done = 0;
    // The null engine rules out the cache, so this path makes a cursor each time. Null positions
    // or boundaries are refused in there, and the scratch is freed all the same.
    if (degrees != nullptr && stack != nullptr)
        done = state_to_word_pos_fso_buff(positions, boundaries, lattice, separator, degrees, stack, nullptr);
    free_dl_tab(degrees);
    free_lstack(stack);
    return done;
}

uint32_t add_simple_words(fso *lattice, const dl_tab *boundaries, dl_tab *positions, const sent_info *si,
                          tag_engine *)
{
    if (lattice == nullptr || boundaries == nullptr || positions == nullptr || si == nullptr ||
        lattice->slots.getAlph == nullptr || lattice->slots.addState == nullptr ||
        lattice->slots.addTrans == nullptr || lattice->slots.getAlph(lattice, 0) == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "The lattice cannot be edited\n");
        return QV_NONE;
    }
    // A kind that gives no band count, or gives 0, is treated as having one band, so there is
    // always a label to write.
    const uint32_t bands = lattice->slots.spaceDim != nullptr ? std::max(lattice->slots.spaceDim(lattice), 1u) : 1;
    alph_o *alph = lattice->slots.getAlph(lattice, 0);
    if (bands <= WORD_LATTICE_STACK_BANDS) {
        uint32_t labels[WORD_LATTICE_STACK_BANDS];
        return add_meta_words(lattice, boundaries, positions, si, alph, labels, bands);
    }
    auto *labels = static_cast<uint32_t *>(qv_alloc(sizeof(uint32_t) * bands));
    if (labels == nullptr)
        return QV_NONE;
    const uint32_t added = add_meta_words(lattice, boundaries, positions, si, alph, labels, bands);
    qv_free(labels);
    return added;
}

uint32_t extracts_sub_at_l44_fso(at_l44 *target, fso *automaton, uint32_t from, uint32_t to, tag_engine *engine,
                                 dl_tab *map, int flag)
{
    if (target == nullptr || automaton == nullptr || !walkable(automaton)) {
        QV_RAISE(QV_ERR_ERROR, "The automaton cannot be walked\n");
        return 0;
    }
    // Emptying the target first would empty the automaton read.
    if (automaton->surface == target) {
        QV_RAISE(QV_ERR_ERROR, "The sub-automaton cannot be copied into its own automaton\n");
        return 0;
    }
    // Comes after the refusals above, which leave the target as it was, and before the bounds
    // test, so wrong bounds give an empty target and map.
    clear_at_l44(target);
    if (map != nullptr)
        clear_dl_tab(map);
    const uint32_t n = automaton->nb_states;
    if (from >= n || to >= n) {
        QV_RAISE(QV_ERR_ERROR, "The sub-automaton bounds are not states of the automaton\n");
        return 0;
    }
    // A target that brings its own alphabet keeps it; the letters are copied as numbers, without
    // translation between alphabets.
    if (target->alph == nullptr && automaton->slots.getAlph != nullptr)
        set_alph_o_at_l44(target, automaton->slots.getAlph(automaton, 0));
    copy_scratch scratch(engine);
    void *cursor = cached_cursor(engine, automaton);
    std::optional<fso_trans_iterator> own;
    if (cursor == nullptr) {
        own.emplace(automaton);
        cursor = own->get();
    }
    if (!scratch.ok() || cursor == nullptr || !zero_front(scratch.forward(), n)) {
        clear_at_l44(target);
        return 0;
    }
    int32_t *forward = get_pointer_dl_tab(scratch.forward());
    if (!copy_states(target, automaton, from, to, scratch.stack(), forward, cursor, flag == 0 ? map : nullptr)) {
        clear_at_l44(target);
        if (map != nullptr)
            clear_dl_tab(map);
        return 0;
    }
    renumber_targets(target, n, forward);
    if (map != nullptr && flag != 0) {
        // Runs downwards so that the first write already brings the table to its full length. If
        // states 2, 5 and 3 became copies 0, 1 and 2, cells 2, 5 and 3 get those numbers and the
        // other cells QV_NONE.
        for (uint32_t s = n; s-- > 0;)
            if (set_at_dl_tab(map, s, forward[s] == 0 ? SEEN : forward[s] - 1) == nullptr) {
                clear_at_l44(target);
                clear_dl_tab(map);
                return 0;
            }
    }
    // At least 1 here, since the start state itself is always copied, so 0 is left to mean an
    // error.
    return target->nb_states;
}
