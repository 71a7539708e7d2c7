// Transformations of one TR_L143. Union, minimisation and the minimality check run the
// generic algorithms on a wrapper; the others walk the cells directly.
#include "qvfs/algo/tr_l143_transform.h"

#include <array>
#include <vector>

#include "qvfs/repr/at_l13.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_checks.h"
#include "qvfs/algo/fso_minimise.h"
#include "qvfs/algo/fso_union.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/repr/tr_l143_fso.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"
#include "zade/l_list.h"

namespace {

// Reworks whole tr_l143 transducers. Union, minimisation and the minimality check wrap the
// transducer as a generic fso, run the shared algorithm and drop the wrapper while the transducer
// lives on. The other operations read the cell lists state by state: projection and band exchange
// build a new object, while pruning and the two treatments of final outputs change their argument.
// Minimisation ends with a prune, and turning final outputs into transitions uses the search for
// an unused letter when byte outputs have no epsilon recorded.
constexpr uint32_t BYTE_LETTERS = 256;
// Marks a state whose height is not settled yet. It must differ from QV_NONE, which means settled
// with no final state in reach, and from real heights.
constexpr uint32_t HEIGHT_UNKNOWN = 100000002;

// Runs use on a wrapper of tr, which is given back afterwards.
template <class Use>
void with_wrapper(tr_l143 *tr, Use use)
{
    fso *f = tr_l143_to_fsobject(tr);
    // use does not run in this case, so results it would have set keep the values the caller gave
    // them.
    if (f == nullptr)
        return;   // memory error already raised
    use(f);
    free_fso_surface(&f);
}

}  // namespace

tr_l143 *union_tr_l143(tr_l143 *first, tr_l143 *second)
{
    fso *a = tr_l143_to_fsobject(first);
    fso *b = tr_l143_to_fsobject(second);
    fso *united = a != nullptr && b != nullptr ? union_fso(a, b) : nullptr;
    free_fso_surface(&a);
    free_fso_surface(&b);
    if (united == nullptr)
        return nullptr;
    // The cast below is valid only for this type, so it is checked before the surface is touched.
    if (united->type != FSO_TR_L143) {
        QV_RAISE(QV_ERR_ERROR, "The union of two transducers is not a TR_L143 (type %u).\n", united->type);
        rm_fsobject(united);
        return nullptr;
    }
    // The transducer is taken out before its wrapper goes; from here it belongs to the caller.
    auto *tr = static_cast<tr_l143 *>(united->surface);
    free_fso_surface(&united);
    return tr;
}

void union_tr_l143_buff(tr_l143 *result, tr_l143 *first, tr_l143 *second, slp *pairs)
{
    fso *c = tr_l143_to_fsobject(result);
    fso *a = tr_l143_to_fsobject(first);
    fso *b = tr_l143_to_fsobject(second);
    // Without all three wrappers the union does not run and result is not written.
    if (a != nullptr && b != nullptr && c != nullptr)
        union_fso_buff(c, a, b, pairs);
    free_fso_surface(&a);
    free_fso_surface(&b);
    free_fso_surface(&c);
}

void gmnm_tr_l143(tr_l143 *tr, int flag, plmr *work, plmr *scratch, lset *tuples)
{
    // State numbers noted before this call cannot be used after it, because the prune that follows
    // renumbers the states.
    with_wrapper(tr, [&](fso *f) { gmnm_fso(f, flag, work, scratch, tuples); });
    // The generic run leaves the merged states behind, unreachable.
    prune_tr_l143(tr);
}

int check_min_tr_l143(uint32_t *pos, uint32_t *other, tr_l143 *tr)
{
    // 0 is also the answer when no wrapper can be made; pos and other are then not written.
    int minimal = 0;
    with_wrapper(tr, [&](fso *f) {
        // The check walks the old interface when it is offered, and this representation
        // offers it only to refuse it: the wrapper (ours alone) hides it.
        f->slots.firstTrans = nullptr;
        f->slots.nextTrans = nullptr;
        minimal = check_min_fsobject(pos, other, f);
    });
    return minimal;
}

uint32_t type_proj_tr_l143(const tr_l143 *tr, uint32_t n, const uint32_t *bands)
{
    // The test on the output kind matches the one in proj_tr_l143, so the two have to change
    // together.
    if (n == 1)
        return bands[0] == 1 && tr->output_kind != TR_L143_OUT_BYTES ? 0 : FSO_AT_L13;
    return n > 2 ? FSO_MUL_L4 : 0;
}

at_l13 *proj_tr_l143(const tr_l143 *tr, uint32_t n, const uint32_t *bands)
{
    if (n != 1 || bands[0] > 1 || (bands[0] == 1 && tr->output_kind != TR_L143_OUT_BYTES))
        return nullptr;
    const uint32_t band = bands[0];
    at_l13 *a = init_at_l13(tr->nb_states + 1);
    if (a == nullptr)
        return nullptr;
    cp_props_graph(a->props, tr->props);
    // The result has a single band, so the chosen band's properties go to its band 0 even when
    // band is 1.
    cp_props_band(a->props, 0, tr->props, band);
    // All states are made before the first cell, since a cell may lead to a state with a higher
    // number than its source.
    for (uint32_t s = 0; s < tr->nb_states; s++) {
        if (add_state_atl13(a) == 0) {
            free_at_l13(a);
            return nullptr;
        }
        set_type_at_l13(a, s, get_type_tr_l143(tr, s));
    }
    for (uint32_t s = 0; s < tr->nb_states; s++)
        for (const tr_l143_cell *c = first_cell_tr_l143(tr, s); c != nullptr; c = c->next) {
            // A cell a:x to t becomes a to t for band 0 and x to t for band 1.
            const uint32_t letter = band == 0 ? cel_g1_l143(c) : (c->output & 0xFFu);
            if (add_tr_atl13_ordered(a, s, letter, cel_d_l143(c)) == nullptr) {
                free_at_l13(a);
                return nullptr;
            }
        }
    return a;
}

uint32_t type_swb_tr_l143(const tr_l143 *tr)
{
    return tr->output_kind == TR_L143_OUT_BYTES ? FSO_TR_L143 : 0;
}

tr_l143 *swb_tr_l143(const tr_l143 *tr)
{
    if (tr->output_kind != TR_L143_OUT_BYTES)
        return nullptr;
    tr_l143 *sw = init_tr_l143(tr->nb_states + 1);
    if (sw == nullptr)
        return nullptr;
    cp_props_graph(sw->props, tr->props);
    // The band numbers are crossed here in the same way as the two letters in the add call below.
    cp_props_band(sw->props, 0, tr->props, 1);
    cp_props_band(sw->props, 1, tr->props, 0);
    for (uint32_t s = 0; s < tr->nb_states; s++) {
        if (add_state_tr_l143(sw) == 0) {
            free_tr_l143(sw);
            return nullptr;
        }
        set_type_tr_l143(sw, s, get_type_tr_l143(tr, s));
    }
    // A cell a:x to t goes in as x:a to t. Insertion is ordered because a list sorted by input
    // letter need not be sorted by output letter.
    for (uint32_t s = 0; s < tr->nb_states; s++)
        for (const tr_l143_cell *c = first_cell_tr_l143(tr, s); c != nullptr; c = c->next)
            if (add_tr_trl143_ordered(sw, s, c->output & 0xFFu, cel_g1_l143(c), cel_d_l143(c)) == nullptr) {
                free_tr_l143(sw);
                return nullptr;
            }
    return sw;
}

void prune_tr_l143(tr_l143 *tr)
{
    const uint32_t n = tr->nb_states;
    if (n == 0)
        return;
    std::vector<uint32_t> renumber(n, QV_NONE);   // new number of each reached state
    // An explicit stack keeps long chains of states off the call stack. State 0 is the root of the
    // search, so it is kept and stays number 0.
    std::vector<uint32_t> todo{0};
    std::vector<bool> reached(n, false);
    reached[0] = true;
    while (!todo.empty()) {
        const uint32_t s = todo.back();
        todo.pop_back();
        for (const tr_l143_cell *c = first_cell_tr_l143(tr, s); c != nullptr; c = c->next) {
            const uint32_t t = cel_d_l143(c);
            if (t < n && !reached[t]) {
                reached[t] = true;
                todo.push_back(t);
            }
        }
    }
    // Numbers are given in rising order: if 1 is the unreached one of states 0 to 3, then 0, 2 and
    // 3 become 0, 1 and 2. A new number is therefore at most the old one.
    uint32_t kept = 0;
    for (uint32_t s = 0; s < n; s++)
        if (reached[s])
            renumber[s] = kept++;
    // The rising order matters: a state moves to its own slot or a lower one, whose old content
    // has already been moved or counted out.
    for (uint32_t s = 0; s < n; s++) {
        if (!reached[s]) {
            // Its cells leave the transducer (they stay in the pool until it is cleared).
            for (const tr_l143_cell *c = first_cell_tr_l143(tr, s); c != nullptr; c = c->next)
                tr->nb_trans--;
            continue;
        }
        // Cells to states outside the range (a damaged transducer) are unlinked too.
        tr_l143_cell **link = &tr->state[s]->trans;
        // link is the address of the pointer leading to the current cell, so the first cell is
        // unlinked like the others. After an unlink it stays put, as it already leads to the
        // following cell.
        while (*link != nullptr) {
            const uint32_t t = cel_d_l143(*link);
            if (t >= n || !reached[t]) {
                *link = (*link)->next;
                tr->nb_trans--;
                continue;
            }
            set_cel_d_l143(*link, renumber[t]);
            link = &(*link)->next;
        }
        const uint32_t to = renumber[s];
        if (to != s) {
            *tr->state[to] = *tr->state[s];
            // Final outputs are held outside the state record, so they have to be moved along with
            // it.
            for (uint32_t b = 0; b < TR_L143_BANDS; b++)
                tr->rho[b][to] = tr->rho[b][s];
        }
    }
    // The slots past the last kept state may still point to cells and final outputs that now
    // belong to a moved state; they are emptied so that these are not shared.
    for (uint32_t s = kept; s < n; s++) {
        *tr->state[s] = tr_l143_state{0, nullptr};
        for (uint32_t b = 0; b < TR_L143_BANDS; b++)
            tr->rho[b][s] = nullptr;
    }
    tr->nb_states = kept;
}

uint32_t height_tr_l143(const tr_l143 *tr, dl_tab *table)
{
    const uint32_t n = tr->nb_states;
    std::vector<uint32_t> height(n, HEIGHT_UNKNOWN);
    uint32_t unknown = n;
    // Each pass settles the states whose targets are settled. Without a cycle every pass settles
    // at least one, so a pass without progress proves a cycle, even one that state 0 does not
    // reach.
    while (unknown > 0) {
        const uint32_t before = unknown;
        // Going down lets a single pass suffice when the cells lead to higher-numbered states.
        for (uint32_t s = n; s-- > 0;) {
            if (height[s] != HEIGHT_UNKNOWN)
                continue;
            const bool final = get_type_tr_l143(tr, s) != 0;
            // A non-final state with targets of heights 0 and 2 gets 3. Targets with no final
            // state in reach add nothing, so a non-final state with only such targets keeps
            // QV_NONE.
            uint32_t best = final ? 0 : QV_NONE;
            bool waits = false;
            for (const tr_l143_cell *c = first_cell_tr_l143(tr, s); c != nullptr && !waits; c = c->next) {
                const uint32_t t = cel_d_l143(c);
                const uint32_t h = t < n ? height[t] : QV_NONE;
                if (h == HEIGHT_UNKNOWN)
                    waits = true;
                else if (h != QV_NONE && (best == QV_NONE || h + 1 > best))
                    best = h + 1;
            }
            if (!waits) {
                height[s] = best;
                unknown--;
            }
        }
        if (unknown == before) {
            QV_RAISE(QV_ERR_ERROR, "The transducer has a cycle: its height is not defined.\n");
            return QV_NONE;
        }
    }
    // Filled only once every height is known, so a cycle leaves table as it was.
    if (table != nullptr) {
        if (dl_tab_adapt_size(table, n) == 0)
            return QV_NONE;
        for (uint32_t s = 0; s < n; s++)
            set_at_dl_tab(table, s, static_cast<int32_t>(height[s]));
    }
    return n == 0 ? QV_NONE : height[0];
}

uint32_t height_histo_tr_l143(const tr_l143 *tr, dl_tab *table)
{
    const uint32_t h = height_tr_l143(tr, table);
    if (h == QV_NONE)
        return h;
    // The counts are gathered apart because table is both source and destination. Heights 2, 1, 0,
    // 0, 1 give h = 2 and the entries 2, 2, 1; entries past h keep their heights.
    std::vector<int32_t> counts(h + 1, 0);
    for (uint32_t s = 0; s < tr->nb_states; s++) {
        const auto k = static_cast<uint32_t>(get_at_dl_tab(table, s));
        // A height above h belongs to a state that state 0 does not reach, since a reached state
        // is lower than state 0.
        if (k <= h)
            counts[k]++;
    }
    for (uint32_t k = 0; k <= h; k++)
        if (set_at_dl_tab(table, k, counts[k]) == nullptr)
            return QV_NONE;
    return h;
}

void mkfunc_tr_l143(tr_l143 *tr, uint32_t band)
{
    if (band >= TR_L143_BANDS)
        return;
    // A final state with outputs 3, 5, 8 in its list keeps 3. Lists of non-final states are not
    // touched.
    for (uint32_t s = 0; s < tr->nb_states; s++)
        if (get_type_tr_l143(tr, s) != 0 && tr->rho[band][s] != nullptr)
            tr->rho[band][s]->next = nullptr;   // the rest stays in the pool
    tr->props->p_subsequentiality[band] = 1;
}

uint32_t unused_char(const tr_l143 *tr, uint32_t band)
{
    // m is the number of letters to search. It stays 0 for integer outputs and for an alphabet
    // that gives no size, and the answer is then QV_NONE.
    uint32_t m = 0;
    if (band == 0)
        m = BYTE_LETTERS;
    else if (band == 1) {
        if (tr->output_kind == TR_L143_OUT_BYTES)
            m = BYTE_LETTERS;
        else if (tr->output_kind == TR_L143_OUT_ALPH_O && tr->out_alph != nullptr) {
            m = nbStrings_alph_o(tr->out_alph);
            if (m == QV_NONE)
                m = 0;
        }
    }
    std::vector<bool> used(m, false);
    for (uint32_t s = 0; s < tr->nb_states; s++)
        for (const tr_l143_cell *c = first_cell_tr_l143(tr, s); c != nullptr; c = c->next) {
            const uint32_t l = band == 0 ? cel_g1_l143(c) : c->output;
            if (l < m)   // letters past the alphabet's size cannot be the answer anyway
                used[l] = true;
        }
    // Letter 0 is never offered. With 1, 2 and 4 used, the answer is 3.
    for (uint32_t l = 1; l < m; l++)
        if (!used[l])
            return l;
    return QV_NONE;
}

int desub_tr_l143(tr_l143 *tr, uint32_t end)
{
    props *p = tr->props;
    // w is the output of the closing transition for a state without a final output of its own. For
    // integer outputs it stays 0, which leaves a sum unchanged.
    uint32_t w = 0;
    if (tr->output_kind == TR_L143_OUT_BYTES) {
        w = p->epsilon[1];
        if (w == QV_NONE) {
            w = unused_char(tr, 1);
            p->epsilon[1] = w;
        }
    } else if (tr->output_kind == TR_L143_OUT_ALPH_O && tr->out_alph != nullptr &&
               tr->out_alph->slots.epsilon != nullptr) {
        w = tr->out_alph->slots.epsilon(tr->out_alph);
        p->epsilon[1] = w;
    }
    const uint32_t older = tr->nb_states;
    if (add_state_tr_l143(tr) == 0)
        return 0;
    // The new state is appended, so its number is the old count: with 5 states f is 5. The loop
    // below stops before f, which therefore stays final.
    const uint32_t f = older;
    set_type_tr_l143(tr, f, TR_L143_TERMINAL);
    for (uint32_t s = 0; s < older; s++) {
        if (get_type_tr_l143(tr, s) == 0)
            continue;
        set_type_tr_l143(tr, s, 0);
        if (tr->rho[1][s] == nullptr) {
            if (add_tr_trl143_ordered(tr, s, end, w, f) == nullptr)
                return 0;
            continue;
        }
        // Final outputs 5 and 7 of s become (end : 5) and (end : 7), both leading to f. If an
        // insertion fails, the states converted so far stay converted, so tr is not restored when
        // 0 is returned.
        for (const l_list *r = tr->rho[1][s]; r != nullptr; r = r->next)
            if (add_tr_trl143_ordered(tr, s, end, static_cast<uint32_t>(r->value), f) == nullptr)
                return 0;
    }
    return 1;
}
