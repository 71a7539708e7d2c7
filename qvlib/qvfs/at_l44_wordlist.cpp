// Word-list dictionaries in AT_L44: block reading of 16-bit lines and the binary-counter
// merge of the minimised blocks.
#include "qvfs/at_l44_wordlist.h"

#include <vector>

#include "qvfs/alph_kinds.h"
#include "qvfs/at_l44.h"
#include "qvfs/at_l44_fso.h"
#include "qvfs/at_l44_minimise.h"
#include "qvfs/fso.h"
#include "qvfs/fso_union.h"
#include "qvfs/props.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"
#include "zade/slp.h"

namespace {

constexpr uint32_t BLOCK_ROOM = 200000;   // at most, states made room for in a new block automaton
constexpr uint32_t PAIR_ROOM = 200000;    // pairs of the union walks

// Sets the flags without checking them, so it is only for automata built from a word list.
void mark_list_props(at_l44 *a)
{
    props *p = a->props;
    p->deterministic = PROP_YES;
    p->accessible = PROP_YES;
    p->coaccessible = PROP_YES;
    p->acyclic = PROP_YES;
    p->trans_ordered = PROP_YES;
    p->ambiguous = PROP_NO;
    p->subsequential[0] = PROP_YES;
}

// The states reachable from 0 of a, renumbered in order, into a new automaton over a's alphabet.
at_l44 *reachable_part(at_l44 *a)
{
    dl_tab *rank = init_dl_tab(a->nb_states + 1);
    if (rank == nullptr)
        return nullptr;
    // Fills rank with the new number of each reachable state, QV_NONE for the others, and returns
    // how many were reached.
    const uint32_t kept = acc_states_at_l44(rank, a);
    at_l44 *r = init_at_l44(kept + 1);
    if (r == nullptr) {
        free_dl_tab(rank);
        return nullptr;
    }
    set_alph_o_at_l44(r, a->alph);
    cp_props(r->props, a->props);
    for (uint32_t k = 0; k < kept; k++)
        add_state_at_l44(r);
    for (uint32_t s = 0; s < a->nb_states; s++) {
        const auto to = static_cast<uint32_t>(get_at_dl_tab(rank, s));
        if (to == QV_NONE)
            continue;
        set_type_at_l44(r, to, get_type_at_l44(a, s));
        // The target of a reachable state is reachable too, so its rank is never QV_NONE here.
        for (const at_l44_trans *t = first_trans_at_l44(a, s); t != nullptr; t = t->next)
            add_tr_at_l44_ordered(r, to, t->label, static_cast<uint32_t>(get_at_dl_tab(rank, t->target)));
    }
    free_dl_tab(rank);
    return r;
}

// Owns the automata waiting to be merged. While blocks are read, levels fall strictly from bottom
// to top once carries are done: 6 blocks leave levels 3 and 2, that is 4 + 2 blocks.
struct merge_stack {
    std::vector<at_l44 *> automata;   // bottom first
    std::vector<uint32_t> levels;     // an automaton of level l holds 2^(l - 1) blocks
    // The emptied automaton of the last merge, kept so that the next block or merge can reuse its
    // storage.
    at_l44 *spare = nullptr;
    uint32_t room;                    // states of a new automaton (it grows when needed)
    alph_o *alphabet;
    slp *pairs;

    // Ownership passes to the caller; spare is nulled so that the destructor does not free the
    // same automaton again.
    at_l44 *fresh()
    {
        at_l44 *a = spare != nullptr ? spare : init_at_l44(room);
        spare = nullptr;
        if (a != nullptr && a->alph != alphabet)
            set_alph_o_at_l44(a, alphabet);
        return a;
    }
    // The top two united into a fresh automaton, minimised, in the lower slot one level up.
    bool merge_top()
    {
        at_l44 *c = fresh();
        if (c == nullptr)
            return false;
        const size_t n = automata.size();
        at_l44 *a = automata[n - 2], *b = automata[n - 1];
        fso *fc = at_l44_to_fsobject(c), *fa = at_l44_to_fsobject(a), *fb = at_l44_to_fsobject(b);
        const bool ok = fc != nullptr && fa != nullptr && fb != nullptr;
        if (ok)
            union_fso_buff(fc, fa, fb, pairs);
        // Some of the three may be null after a failure; free_fso_surface returns at once for
        // those.
        free_fso_surface(&fc);
        free_fso_surface(&fa);
        free_fso_surface(&fb);
        if (!ok) {
            // Only c is freed here: a and b are still on the stack, and the destructor releases
            // them.
            free_at_l44(c);
            return false;
        }
        gmnm_at_l44(c, 0, nullptr, nullptr, nullptr);
        clear_at_l44(a);
        free_at_l44(b);
        // fresh() emptied this place above, so no automaton is lost by the assignment.
        spare = a;
        automata.pop_back();
        automata.back() = c;
        levels.pop_back();
        levels.back()++;
        return true;
    }
    ~merge_stack()
    {
        for (at_l44 *a : automata)
            free_at_l44(a);
        free_at_l44(spare);
    }
};

}   // namespace

// An unknown mode or a failed line buffer returns 0 and leaves an automaton with state 0 alone.
uint32_t lst_unicode_at_l44_buff(at_l44 *a, FILE *file, uint32_t mode, uint16_t separator, uint32_t count,
                                 int32_t *byte_order)
{
    clear_at_l44(a);
    add_state_at_l44(a);
    mark_list_props(a);
    if (mode != WORDLIST_PLAIN && mode != WORDLIST_NUMBERED)
        return 0;
    d_ustring *line = init_d_ustring(100);
    if (line == nullptr)
        return 0;
    uint32_t added = 0;
    // The count is tested before reading: the other way round, a full block would swallow a line
    // belonging to the next one.
    while (added < count && d_ustring_fgets(line, file, byte_order) != 0) {
        uint16_t *units = get_buff_d_ustring(line);
        uint32_t type = FSO_FINAL;
        if (mode == WORDLIST_NUMBERED) {
            uint32_t at = 0;
            while (at < line->length && units[at] != separator)
                at++;
            if (at == line->length)
                continue;   // no separator: not a word of the list
            // With separator ';', the line "cat;12" gives at = 3 and type 13, and the zero written
            // below cuts the word to "cat". Adding 1 keeps the number 0 distinct from type 0.
            type = unicode_atol(units + at + 1) + 1;
            units[at] = 0;
        }
        add_ustr_at_l44(a, 0, units, type);
        added++;
    }
    free_d_ustring(line);
    return added;
}

at_l44 *dicnum_unicode_at_l44(FILE *file, uint16_t separator, uint32_t count, uint32_t mode)
{
    // Blocks of 0 lines would read nothing, and the loop would end with an empty dictionary.
    if (count == 0)
        count = 1;
    alph_o *alphabet = new_alp_int_alph_o(ALP_INT_PLAIN);
    slp *pairs = init_slp(PAIR_ROOM);
    if (alphabet == nullptr || pairs == nullptr) {
        rm_alph_o(alphabet, 0);
        if (pairs != nullptr)
            free_slp(pairs);
        return nullptr;
    }
    add_count_alph_o(alphabet);   // ours until the end, whatever the automata do with theirs
    at_l44 *result = nullptr;
    {
        // Small blocks need no table of the largest size.
        const uint32_t room = count < BLOCK_ROOM / 16 ? count * 16 + 1 : BLOCK_ROOM;
        // The inner scope destroys the stack, and its automata with it, before pairs and the
        // alphabet are released below.
        merge_stack stack{{}, {}, nullptr, room, alphabet, pairs};
        // Shared by all blocks, so what the line reader stores here while reading one block is
        // passed on to the next.
        int32_t byte_order = 0;
        uint64_t lines = 0;
        fprintf(stderr, "0...");
        bool ok = true;
        for (;;) {
            at_l44 *block = stack.fresh();
            if (block == nullptr) {
                ok = false;
                break;
            }
            const uint32_t added = lst_unicode_at_l44_buff(block, file, mode, separator, count, &byte_order);
            // The list ended on a block boundary. An empty first block is kept instead, so that
            // even an empty list has an automaton to return; the unused block goes to spare to be
            // freed with the stack.
            if (added == 0 && !stack.automata.empty()) {
                stack.spare = block;
                break;
            }
            gmnm_at_l44(block, 0, nullptr, nullptr, nullptr);
            stack.automata.push_back(block);
            stack.levels.push_back(1);
            lines += count;
            fprintf(stderr, "%llu...", static_cast<unsigned long long>(lines));
            // Carries like a binary counter: levels 2, 1 and a new 1 become 2, 2 and then 3.
            while (ok && stack.automata.size() >= 2 &&
                   stack.levels[stack.levels.size() - 1] == stack.levels[stack.levels.size() - 2])
                ok = stack.merge_top();
            // A short block means the reader stopped before its count, so no other block is tried.
            if (!ok || added < count)
                break;
        }
        // Joins what is left whatever the levels, from the top, so the smallest automata are
        // united first: blocks of 4, 2 and 1 go to 4 and 3, then 7.
        while (ok && stack.automata.size() >= 2)
            ok = stack.merge_top();
        if (ok) {
            // There is one to take: ok still holds only if the first block was pushed.
            at_l44 *last = stack.automata.back();
            gmnm_at_l44(last, 0, nullptr, nullptr, nullptr);
            // The result is a separate copy, so it outlives the stack that frees last.
            result = reachable_part(last);
            // The copy took over the props of last, which came out of unions and minimisation; the
            // list flags are set afresh.
            if (result != nullptr)
                mark_list_props(result);
        }
        fprintf(stderr, "done.\n");
    }
    free_slp(pairs);
    rm_alph_o(alphabet, 0);
    return result;
}
