// The image of an automaton through a transducer walks pairs (transducer state, automaton
// state) breadth first; the plain and the default-letter entries share that walk and differ
// only in how a transducer state's default cells meet the automaton's letters.
#include "qvfs/algo/tr_l143_apply.h"

#include <array>

#include "qvfs/repr/at_l13.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_inter.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/repr/tr_l143_fso.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"
#include "zade/slp.h"

namespace {

constexpr uint32_t RESULT_ROOM = 100;
constexpr uint32_t PAIR_ROOM = 1000;
constexpr uint32_t OLD_BYTE_ALPHABET_KIND = 3;   // the byte alphabet's kind word in older general alphabets

// Any band other than 0 selects the output letter, so callers must have passed bands_exist first.
uint32_t letter_of(const tr_l143_cell *c, uint32_t band) { return band == 0 ? cel_g1_l143(c) : c->output; }

// The walk's fixed letters and the result being built.
struct image_walk {
    at_l13 *result;
    const tr_l143 *tr;
    const at_l13 *aut;
    uint32_t band, other;
    slp *pairs;
    bool failed = false;

    // The transition i -(letter)-> pair (p, q), the pair numbered on first sight.
    void link(uint32_t i, uint32_t letter, uint32_t p, uint32_t q)
    {
        // Tested before the pair is numbered: once queued, it would become a state of the result
        // and its cells would be looked up when the walk reached it.
        if (p >= tr->nb_states || q >= aut->nb_states)
            return;   // a damaged target: no state to pair
        // A pair already seen gives back its old number; a new one goes to the end of the queue
        // that walk_pairs is still reading. The number is also the state number in the result, so
        // a transition may point to a state that walk_pairs adds only later.
        uint32_t j = in_add_slp(pairs, static_cast<int32_t>(p), static_cast<int32_t>(q));
        if (j == QV_NONE) {
            failed = true;   // memory error already raised
            return;
        }
        if (j > TR_L143_MAX_TARGET) {
            QV_RAISE(QV_ERR_ERROR, "The image has more than %u states: an AT_L13 cannot hold it.\n", AT_L13_MAX_STATES);
            failed = true;
            return;
        }
        // Only the low byte of the written letter is kept: 0x141 is stored as 0x41.
        if (add_tr_atl13_ordered(result, i, letter & 0xFFu, j) == nullptr)
            failed = true;
    }
};

bool bands_exist(uint32_t band, uint32_t other)
{
    if (band < TR_L143_BANDS && other < TR_L143_BANDS)
        return true;
    QV_RAISE(QV_ERR_ERROR, "A TR_L143 has bands 0 and 1 only (band %u, other band %u).\n", band, other);
    return false;
}

uint32_t walk_pairs(image_walk &w, bool with_defaults)
{
    props *tp = w.tr->props;
    // e and d are matched on the band being read; c and d_other are their counterparts on the band
    // being written.
    const uint32_t e = tp->epsilon[w.band];
    const uint32_t c = tp->epsilon[w.other];
    const uint32_t d = with_defaults ? tp->defaults[w.band] : QV_NONE;
    const uint32_t d_other = tp->defaults[w.other];

    clear_at_l13(w.result);
    clear_slp(w.pairs);
    // Moves of the automaton alone write c, so the result has to name c as its epsilon for them to
    // read as empty.
    w.result->props->epsilon[0] = c;
    uint32_t value = QV_NONE;
    if (w.tr->nb_states == 0 || w.aut->nb_states == 0) {
        add_state_atl13(w.result);   // the pair of initial states, with nothing to follow
        return QV_NONE;
    }
    // The queue was just cleared, so the pair of initial states gets number 0 and becomes state 0
    // of the result.
    if (in_add_slp(w.pairs, 0, 0) == QV_NONE)
        return QV_NONE;

    std::array<bool, 256> taken{};
    // The queue length is read again at each turn because link appends to it; the walk ends once
    // no unseen pair is left. A failure inside link stops it after the current pair.
    for (uint32_t i = 0; !w.failed && i < nb_elts_slp(w.pairs); i++) {
        int32_t ps = 0, qs = 0;
        get_pair_slp(&ps, &qs, i, w.pairs);
        const auto p = static_cast<uint32_t>(ps);
        const auto q = static_cast<uint32_t>(qs);
        // Exactly one state is added per pair, before its transitions, which keeps state i and
        // pair i the same number.
        if (add_state_atl13(w.result) == 0) {
            w.failed = true;
            break;
        }
        // A pair is final only when both sides are, and it takes the automaton's type. With final
        // pairs of types 2 and then 5, each state keeps its own type and the walk returns 5.
        if (get_type_tr_l143(w.tr, p) != 0 && get_type_at_l13(w.aut, q) != 0) {
            value = get_type_at_l13(w.aut, q);
            set_type_at_l13(w.result, i, value);
        }
        // The explicit letters belong to one transducer state, so marks from the previous pair
        // must not hide letters from this pair's default cells.
        taken.fill(false);
        bool has_default = false;
        for (const tr_l143_cell *tc = first_cell_tr_l143(w.tr, p); tc != nullptr; tc = tc->next) {
            const uint32_t l = letter_of(tc, w.band);
            const uint32_t o = letter_of(tc, w.other);
            if (l == e) {
                // The automaton reads nothing here, so q stays. This test comes before the default
                // one, so a letter that is both epsilon and default counts as epsilon.
                w.link(i, o, cel_d_l143(tc), q);
                continue;
            }
            if (l == d) {
                // Default cells wait until the whole list is read, since an explicit cell further
                // on may still claim a letter.
                has_default = true;
                continue;
            }
            // Marked even when the automaton has no such label. The low byte is used as in the
            // comparison below, so a cell letter 0x161 claims and matches label 0x61.
            taken[l & 0xFFu] = true;
            for (const at_l13_cell *ac = first_cell_at_l13(w.aut, q); ac != nullptr; ac = ac->next) {
                if (cel_g_13(ac) == (l & 0xFFu))
                    w.link(i, o, cel_d_l143(tc), cel_d_13(ac));
            }
        }
        // The automaton's own epsilon moves, once per pair whatever cells the transducer's
        // state has (a state without cells still lets the automaton reach its finals).
        if (e <= 0xFFu && c != QV_NONE)
            for (const at_l13_cell *ac = first_cell_at_l13(w.aut, q); ac != nullptr; ac = ac->next)
                if (cel_g_13(ac) == e)
                    w.link(i, c, p, cel_d_13(ac));
        if (!has_default)
            continue;
        for (const at_l13_cell *ac = first_cell_at_l13(w.aut, q); ac != nullptr; ac = ac->next) {
            const uint32_t label = cel_g_13(ac);
            // Epsilon moves were already followed above. If the transducer state has an explicit
            // cell for 'a' and a default cell, and the automaton offers 'a' and 'b', only 'b' gets
            // past this test.
            if (label == e || taken[label])
                continue;
            for (const tr_l143_cell *tc = first_cell_tr_l143(w.tr, p); tc != nullptr; tc = tc->next)
                if (letter_of(tc, w.band) == d) {
                    const uint32_t o = letter_of(tc, w.other);
                    // A default-to-default cell copies: label 'b' is written as 'b'. A default
                    // cell with output 'x' writes 'x' for each letter it stands for.
                    w.link(i, o == d_other ? label : o, cel_d_l143(tc), cel_d_13(ac));
                }
        }
    }
    clear_slp(w.pairs);
    // The image is in general none of what an emptied AT_L13 claims to be.
    props *rp = w.result->props;
    rp->deterministic = PROP_UNKNOWN;
    rp->tree = PROP_UNKNOWN;
    rp->minimal = PROP_UNKNOWN;
    rp->acyclic = PROP_UNKNOWN;
    rp->pruned = PROP_UNKNOWN;
    rp->subsequential[0] = PROP_UNKNOWN;
    // This claim rests on link adding every transition through add_tr_atl13_ordered.
    rp->trans_ordered = PROP_YES;
    // A failure hides any final type already met, and the result keeps whatever was built up to
    // then.
    return w.failed ? QV_NONE : value;
}

}  // namespace

uint32_t inter_tr_l143_at_l13_buff_with_default_trans(at_l13 *result, tr_l143 *tr, at_l13 *aut, uint32_t band,
                                                      uint32_t other, slp *pool)
{
    if (!bands_exist(band, other))
        return QV_NONE;
    // Only a warning: the walk never consults this default, so the letter is matched like an
    // ordinary label.
    if (aut->props->defaults[0] != QV_NONE)
        QV_RAISE(QV_ERR_WARNING, "[%s,%d] warning 0 inter_tr_l143_at_l13_buff_with_default_trans\n%s", __FILE__,
                 __LINE__, "The automaton should have no default character in this function.\n");
    image_walk w{result, tr, aut, band, other, pool};
    return walk_pairs(w, true);
}

uint32_t inter_tr_l143_at_l13_buff(at_l13 *result, tr_l143 *tr, at_l13 *aut, uint32_t band, uint32_t other,
                                   slp *pool)
{
    if (!bands_exist(band, other))
        return QV_NONE;
    if (tr->props->defaults[band] != QV_NONE) {
        if (aut->props->defaults[0] == QV_NONE)
            return inter_tr_l143_at_l13_buff_with_default_trans(result, tr, aut, band, other, pool);
        // Differs from QV_NONE, which reports a walk without a final pair; here no walk took
        // place.
        return 0;
    }
    image_walk w{result, tr, aut, band, other, pool};
    return walk_pairs(w, false);
}

at_l13 *inter_tr_l143_at_l13(tr_l143 *tr, at_l13 *aut, uint32_t band, uint32_t other)
{
    // Must come before cp_props_band, which is given other as a band of tr.
    if (!bands_exist(band, other))
        return nullptr;
    at_l13 *result = init_at_l13(RESULT_ROOM);
    if (result == nullptr)
        return nullptr;
    // The result speaks the other band's letters, epsilon and default included.
    cp_props_band(result->props, 0, tr->props, other);
    slp *pairs = init_slp(PAIR_ROOM);
    if (pairs == nullptr) {
        free_at_l13(result);
        return nullptr;
    }
    // The returned type is not passed on. When nothing matches, the caller still gets an
    // automaton, one without a final state.
    inter_tr_l143_at_l13_buff(result, tr, aut, band, other, pairs);
    free_slp(pairs);
    return result;
}

tr_l143 *compose_tr_l143(tr_l143 *first, tr_l143 *second)
{
    const bool byte_outputs = first->output_kind == TR_L143_OUT_BYTES ||
        (first->output_kind == TR_L143_OUT_ALPH_O && first->out_alph != nullptr &&
         (first->out_alph->type == OLD_BYTE_ALPHABET_KIND || first->out_alph->type == ALPH_CHAR));
    if (!byte_outputs)
        QV_RAISE(QV_ERR_ERROR, "[%s,%d] error compose_tr_l143 0.\n%s", __FILE__, __LINE__,
                 "The output type of the first transducer should be letters\n");
    fso *a = tr_l143_to_fsobject(first);
    fso *b = tr_l143_to_fsobject(second);
    fso *composed = a != nullptr && b != nullptr ? compose_fso(a, b) : nullptr;
    // Both wrapping records are given back here whether or not the composition succeeded, before
    // any of the returns below.
    free_fso_surface(&a);
    free_fso_surface(&b);
    if (composed == nullptr)
        return nullptr;
    // The surface is an untyped pointer, so the record's tag must be checked before the cast
    // below.
    if (composed->type != FSO_TR_L143) {
        QV_RAISE(QV_ERR_ERROR, "[%s,%d] error compose_tr_l143 2.\n%s", __FILE__, __LINE__,
                 "The resulting transducer is not of correct type\n");
        rm_fsobject(composed);
        return nullptr;
    }
    // Taken out first, because the record that holds the pointer is given up on the next line.
    auto *tr = static_cast<tr_l143 *>(composed->surface);
    free_fso_surface(&composed);
    return tr;
}
