// Copies, projections, band edits and path insertion over the fso slots. A new state's
// number is always read from nb_states before addState: not every representation's slot
// answers it the same way.
#include "qvfs/algo/fso_copy.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <initializer_list>
#include <map>
#include <utility>
#include <vector>

#include "qvfs/alph/alph_kinds.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/core/props.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

namespace {

constexpr uint32_t BARE_AT_L13_ROOM = 100;

// The three arguments follow in this order: the type of the fso, the name of the absent slot, then
// the operation that asked for it. has_slots is the only user and passes them so.
const char lacks_slot[] = "<fso> of type %u lacks the %s slot needed by %s\n";

// One entry of the lists given to has_slots. The caller does the null test itself, so slots of
// different function types fit in one list, and the name is kept only for the message.
struct slot_need {
    bool present;
    const char *name;
};

// Raises for the first slot missing; false then.
bool has_slots(fso *f, const char *operation, std::initializer_list<slot_need> needs)
{
    // The list order decides which slot is named when several are absent, and one call raises at
    // most once. QV_RAISE can come back here, so callers must test the result and leave before
    // they call a slot.
    for (const slot_need &need : needs)
        if (!need.present) {
            QV_RAISE(QV_ERR_ERROR, lacks_slot, f->type, need.name, operation);
            return false;
        }
    return true;
}

// Gate for reading f through the X interface: once it has passed, the functions below call these
// slots without a null test. getAlph, props and resetXFSO are not in the list because they are
// optional; each use tests them on the spot.
bool can_walk(fso *f, const char *operation)
{
    const fso_slots &s = f->slots;
    return has_slots(f, operation,
                     {{s.spaceDim != nullptr, "spaceDim"}, {s.stateType != nullptr, "stateType"},
                      {s.getTransX != nullptr, "getTransX"}, {s.freeTransX != nullptr, "freeTransX"},
                      {s.firstTransX != nullptr, "firstTransX"}, {s.nextTransX != nullptr, "nextTransX"},
                      {s.labelsX != nullptr, "labelsX"}, {s.labelX != nullptr, "labelX"},
                      {s.arrStateX != nullptr, "arrStateX"}});
}

// The writing counterpart of can_walk, for an automaton about to be filled. setAlph and props stay
// out of the list: a destination without them still receives its states and transitions.
bool can_fill(fso *f, const char *operation)
{
    const fso_slots &s = f->slots;
    return has_slots(f, operation,
                     {{s.spaceDim != nullptr, "spaceDim"}, {s.clear != nullptr, "clear"},
                      {s.addState != nullptr, "addState"}, {s.setStateType != nullptr, "setStateType"},
                      {s.addTrans != nullptr, "addTrans"}});
}

// Appends a state of the given type; false after the representation's error.
bool append_state(fso *dst, int32_t type)
{
    const uint32_t s = dst->nb_states;
    if (dst->slots.addState(dst) == QV_NONE)
        return false;
    dst->slots.setStateType(dst, s, type);
    return true;
}

// Gives dst the alphabets of the bands both sides have: with 3 bands in src and 2 in dst, bands 0
// and 1 are handled and src's band 2 is ignored. Bands that only dst has keep their alphabet, and
// a band that already holds the same alphabet is not set again. Does nothing when either side
// lacks the slot.
void give_alphabets(fso *dst, fso *src)
{
    if (dst->slots.setAlph == nullptr || src->slots.getAlph == nullptr)
        return;
    const uint32_t n = std::min(src->slots.spaceDim(src), dst->slots.spaceDim(dst));
    for (uint32_t b = 0; b < n; b++) {
        alph_o *a = src->slots.getAlph(src, b);
        if (a != dst->slots.getAlph(dst, b))
            dst->slots.setAlph(dst, b, a);
    }
}

// dst emptied and given src's alphabets, states, types and X-interface transitions; the
// state count is read again each turn because a lazy source grows while it is walked.
bool copy_x(fso *dst, fso *src, const char *operation)
{
    // Both sides are tested before dst is touched, so a missing slot leaves dst as it was. The two
    // must be different records, because dst is emptied before src is walked.
    if (!can_walk(src, operation) || !can_fill(dst, operation))
        return false;
    give_alphabets(dst, src);
    dst->slots.clear(dst);
    if (src->slots.resetXFSO != nullptr)
        src->slots.resetXFSO(src);
    fso_trans_iterator it(src);
    // From here on dst has lost its old content: a false result means dst holds only what was
    // copied so far, not that it was restored.
    if (it.get() == nullptr)
        return false;
    std::vector<uint32_t> letters(std::max(src->slots.spaceDim(src), dst->slots.spaceDim(dst)) + 1, 0);
    // States are appended in src's order to an emptied dst, so a state has the same number on both
    // sides and targets are passed on untranslated. A target may be a state that dst receives only
    // on a later turn.
    for (uint32_t s = 0; s < src->nb_states; s++) {
        if (!append_state(dst, src->slots.stateType(src, s)))
            return false;
        for (void *t = src->slots.firstTransX(src, it.get(), s); t != nullptr; t = src->slots.nextTransX(src, t)) {
            src->slots.labelsX(src, letters.data(), t);
            dst->slots.addTrans(dst, s, letters.data(), src->slots.arrStateX(src, t));
        }
    }
    return true;
}

// The old-interface walk shared by fso_cpy and fso_tolower: each transition's letters and
// target go to keep, which adds it or not.
template <typename Keep> void copy_old(fso *dst, fso *src, const char *operation, Keep keep)
{
    // Only the slots needed to copy states are demanded here; those serving transition handles are
    // tested further down, after the states are in place.
    if (!can_fill(dst, operation) || !has_slots(src, operation, {{src->slots.spaceDim != nullptr, "spaceDim"},
                                                                  {src->slots.stateType != nullptr, "stateType"}}))
        return;
    dst->slots.clear(dst);
    give_alphabets(dst, src);
    const uint32_t src_bands = src->slots.spaceDim(src), dst_bands = dst->slots.spaceDim(dst);
    // Unlike copy_x, the count is read once: the states present now are the ones copied. They are
    // all appended before the first transition is added.
    const uint32_t states = src->nb_states;
    for (uint32_t s = 0; s < states; s++)
        if (!append_state(dst, src->slots.stateType(src, s)))
            return;
    // A source without the handle slots ends as its states and their types with no transitions,
    // and nothing is raised.
    if (src->slots.firstTrans == nullptr || src->slots.nextTrans == nullptr || src->slots.label == nullptr ||
        src->slots.arrState == nullptr)
        return;
    // As wide as the wider side, so reading src's bands and adding a transition with dst's bands
    // both stay inside. Entries beyond src's bands are not written by the loop below and keep 0,
    // the letter given to bands only dst has.
    std::vector<uint32_t> letters(std::max(src_bands, dst_bands) + 1, 0);
    for (uint32_t s = 0; s < states; s++) {
        uint32_t h = FSO_firstTrans(src, s);
        if (h == QV_NONE)
            return;   // the source does not serve handles: told once is enough
        // Handle 0 is the ordinary end of a state's list. QV_NONE met here ends the current state
        // only, while QV_NONE as a first handle, tested above, ends the whole copy.
        for (; h != 0 && h != QV_NONE; h = FSO_nextTrans(src, h)) {
            for (uint32_t b = 0; b < src_bands; b++)
                letters[b] = src->slots.label(src, h, b);
            // keep may change the letters in place, as fso_tolower does, because src's bands are
            // written afresh for the next transition.
            keep(s, letters.data(), src->slots.arrState(src, h));
        }
    }
}

// Lower case of a letter that fits a byte, read as signed or unsigned; other letters come back
// unchanged. 65 ('A') gives 97. The letter holding -60 is looked up as byte 196; if the locale
// maps that to 228 the result is 228 - 256 = -28, otherwise it stays -60.
uint32_t lower_letter(uint32_t letter)
{
    const auto value = static_cast<int32_t>(letter);
    if (value < -128 || value > 255)
        return letter;
    // Negative letters are signed bytes: their case is that of the unsigned byte.
    const int byte = value < 0 ? value + 256 : value;
    // tolower is defined only for unsigned char values and EOF, so the range test and the shift by
    // 256 above must come before it. Its answer for bytes above 127 depends on the current locale.
    const int lower = std::tolower(byte);
    return static_cast<uint32_t>(value < 0 ? lower - 256 : lower);
}

// The bound is read from f on each call. The result must be tested, since the raise may return.
bool band_in(fso *f, uint32_t b)
{
    const uint32_t n = f->slots.spaceDim(f);
    if (b < n)
        return true;
    QV_RAISE(QV_ERR_ERROR, "Band %u is outside the %u bands of <fso>\n", b, n);
    return false;
}

// The first byte of the letter's text in a, 0 for an empty text.
uint32_t first_byte(alph_o *a, d_string *text, uint32_t letter)
{
    // With no alphabet the letter is its own text and its low 8 bits are the byte: 0x141 gives
    // 0x41.
    if (a == nullptr)
        return letter & 0xFFu;
    if (a->slots.getDString != nullptr) {
        // text is scratch supplied by the caller, so one string serves all the letters of a
        // conversion. Any result other than 1 counts as an empty text.
        if (a->slots.getDString(a, text, letter) != 1)
            return 0;
        return static_cast<unsigned char>(text->buff[0]);
    }
    if (a->slots.getString != nullptr) {
        // Zeroed first, so that the byte read below is 0 if getString writes nothing.
        char buffer[8] = {0};
        a->slots.getString(a, buffer, sizeof buffer, letter);
        return static_cast<unsigned char>(buffer[0]);
    }
    return letter & 0xFFu;
}

// proj_fso_buff; false when it could not be completed (after the error).
bool project(fso *dst, fso *src, uint32_t n, const uint32_t *bands)
{
    if (!can_walk(src, "proj_fso_buff") || !can_fill(dst, "proj_fso_buff"))
        return false;
    // All bands are checked before dst is cleared: a wrong band number leaves dst intact.
    for (uint32_t i = 0; i < n; i++)
        if (!band_in(src, bands[i]))
            return false;
    dst->slots.clear(dst);
    // Band i of dst is band bands[i] of src, here as for the properties and letters below. With
    // bands {2, 0}, a transition labelled (x, y, z) becomes (z, x). A band may be listed twice,
    // and n must suit the number of bands of dst.
    for (uint32_t i = 0; i < n && dst->slots.setAlph != nullptr && src->slots.getAlph != nullptr; i++) {
        alph_o *a = src->slots.getAlph(src, bands[i]);
        if (a != dst->slots.getAlph(dst, i))
            dst->slots.setAlph(dst, i, a);
    }
    if (dst->slots.props != nullptr && src->slots.props != nullptr) {
        props *to = dst->slots.props(dst);
        const props *from = src->slots.props(src);
        cp_props_graph(to, from);
        // Bounded by the bands the destination's property record has as well as by n.
        for (uint32_t i = 0; i < n && i < to->dim; i++)
            cp_props_band(to, i, from, bands[i]);
    }
    fso_trans_iterator it(src);
    if (it.get() == nullptr)
        return false;
    std::vector<uint32_t> projected(n + 1, 0);
    for (uint32_t s = 0; s < src->nb_states; s++) {
        if (!append_state(dst, src->slots.stateType(src, s)))
            return false;
        for (void *t = src->slots.firstTransX(src, it.get(), s); t != nullptr; t = src->slots.nextTransX(src, t)) {
            for (uint32_t i = 0; i < n; i++)
                projected[i] = src->slots.labelX(src, t, bands[i]);
            // Transitions that differed only in a dropped band now carry the same letters; each is
            // still handed to addTrans, with no merging at this level.
            dst->slots.addTrans(dst, s, projected.data(), src->slots.arrStateX(src, t));
        }
    }
    return true;
}

}   // namespace

void cp_fso(fso *dst, fso *src)
{
    if (!copy_x(dst, src, "cp_fso"))
        return;
    // Done last and only after a complete copy, so a dst left partial by an error does not receive
    // src's properties.
    if (dst->slots.props != nullptr && src->slots.props != nullptr)
        cp_props(dst->slots.props(dst), src->slots.props(src));
}

// Goes through transition handles where cp_fso uses the X interface, and does not copy the
// properties.
void fso_cpy(fso *dst, fso *src)
{
    copy_old(dst, src, "fso_cpy",
             [dst](uint32_t s, const uint32_t *letters, uint32_t target) { dst->slots.addTrans(dst, s, letters, target); });
}

// Lower-cases every band but decides on band 0 alone: for each state, the first transition met
// with a given lower-case band-0 letter is kept. If state 2 has 'A' to 5 and then 'a' to 5, one
// transition on 'a' remains. Had the second gone to 6, the error would be raised and 5 would stay
// the target. Later ones are dropped even when their other bands differ.
void fso_tolower(fso *dst, fso *src)
{
    // (state, lower-case band-0 letter) -> the target of the transition kept for it.
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> kept;
    copy_old(dst, src, "fso_tolower", [dst, src, &kept](uint32_t s, uint32_t *letters, uint32_t target) {
        const uint32_t n = src->slots.spaceDim(src);
        for (uint32_t b = 0; b < n; b++)
            letters[b] = lower_letter(letters[b]);
        // try_emplace leaves an existing entry alone, so place->second is the target of the first
        // transition, against which each later one is compared.
        const auto [place, added] = kept.try_emplace({s, letters[0]}, target);
        if (added) {
            dst->slots.addTrans(dst, s, letters, target);
            return;
        }
        if (place->second != target)
            QV_RAISE(QV_ERR_ERROR, "incompatible arrival states on transitions on %c and %c\n",
                     static_cast<int>(letters[0]), std::toupper(static_cast<int>(letters[0] & 0xFFu)));
    });
}

// Builds a new at_l13 from band 0 of f, each letter reduced to the first byte of its text by
// first_byte. Other bands are ignored. The result is the caller's to free, and is null when any
// step failed.
at_l13 *to_at_l13_fsobject(fso *f)
{
    if (!can_walk(f, "to_at_l13_fsobject"))
        return nullptr;
    at_l13 *a = init_at_l13(BARE_AT_L13_ROOM);
    if (a == nullptr)
        return nullptr;
    fso_trans_iterator it(f);
    d_string *text = init_d_string(16);
    alph_o *band0 = f->slots.getAlph != nullptr ? f->slots.getAlph(f, 0) : nullptr;
    // ok is tested by every loop below, so the first failure stops the rest and the function
    // leaves through one cleanup that frees both the scratch text and the partial automaton.
    bool ok = it.get() != nullptr && text != nullptr;
    for (uint32_t s = 0; ok && s < f->nb_states; s++) {
        ok = add_state_atl13(a) != 0;
        if (ok)
            a->state[s]->type = static_cast<uint32_t>(f->slots.stateType(f, s));
    }
    // A second pass, so that all states exist before a transition names one as its target.
    for (uint32_t s = 0; ok && s < f->nb_states; s++)
        for (void *t = f->slots.firstTransX(f, it.get(), s); ok && t != nullptr; t = f->slots.nextTransX(f, t))
            ok = add_tr_atl13_ordered(a, s, first_byte(band0, text, f->slots.labelX(f, t, 0)),
                                      f->slots.arrStateX(f, t)) != nullptr;
    free_d_string(text);
    if (!ok) {
        free_at_l13(a);
        return nullptr;
    }
    // The general properties and those of band 0 are copied, matching the one band that was kept.
    if (f->slots.props != nullptr) {
        const props *from = f->slots.props(f);
        cp_props_graph(a->props, from);
        cp_props_band(a->props, 0, from, 0);
    }
    return a;
}

// Fills dst through copy_x, as cp_fso does but without copying the properties. The last three
// arguments are not read.
void substitute_auxilliary_fsos_fsobject(fso *dst, fso *src, void *, d_string *const *, uint32_t)
{
    copy_x(dst, src, "substitute_auxilliary_fsos_fsobject");
}

fso *proj_fso(fso *f, uint32_t n, const uint32_t *bands)
{
    // Alphabets are listed in the order of the result's bands, because the model builds the new
    // automaton from them before project runs. Each band number is checked before it is used to
    // ask for an alphabet.
    std::vector<alph_o *> alphabets(n);
    for (uint32_t i = 0; i < n; i++) {
        if (!band_in(f, bands[i]))
            return nullptr;
        alphabets[i] = f->slots.getAlph != nullptr ? f->slots.getAlph(f, bands[i]) : nullptr;
    }
    fso *dst = init_fso_from_model(n, alphabets.data(), 1);
    if (dst != nullptr && !project(dst, f, n, bands)) {
        rm_fsobject(dst);   // no half-made automaton
        return nullptr;
    }
    return dst;
}

// The result of project is dropped: after an error dst may hold only part of the projection, and
// the raised error is the caller's only notice.
void proj_fso_buff(fso *dst, fso *src, uint32_t n, const uint32_t *bands) { project(dst, src, n, bands); }

fso *swb_fso(fso *f, uint32_t b1, uint32_t b2)
{
    const uint32_t n = f->slots.spaceDim(f);
    if (b1 >= n) {
        QV_RAISE(QV_ERR_ERROR, "Argument for first band is %u, but <fso> only has %u bands (dimensions)\n", b1, n);
        return nullptr;
    }
    if (b2 >= n) {
        QV_RAISE(QV_ERR_ERROR, "Argument for second band is %u, but <fso> only has %u bands (dimensions)\n", b2, n);
        return nullptr;
    }
    if (!can_walk(f, "swb_fso"))
        return nullptr;
    std::vector<uint32_t> order(n);
    std::vector<alph_o *> alphabets(n);
    for (uint32_t b = 0; b < n; b++) {
        // order[b] is the source band that feeds band b of the result. With n = 3, b1 = 0 and b2 =
        // 2 it is {2, 1, 0}, so (x, y, z) becomes (z, y, x). Equal b1 and b2 leave every band in
        // place.
        order[b] = b == b1 ? b2 : b == b2 ? b1 : b;
        alphabets[b] = f->slots.getAlph != nullptr ? f->slots.getAlph(f, order[b]) : nullptr;
    }
    fso *dst = init_fso_from_model(n, alphabets.data(), 1);
    if (dst == nullptr || !can_fill(dst, "swb_fso")) {
        rm_fsobject(dst);
        return nullptr;
    }
    fso_trans_iterator it(f);
    std::vector<uint32_t> letters(n + 1, 0), swapped(n + 1, 0);
    for (uint32_t s = 0; s < f->nb_states; s++) {
        if (it.get() == nullptr || !append_state(dst, f->slots.stateType(f, s))) {
            rm_fsobject(dst);   // no half-made automaton
            return nullptr;
        }
        for (void *t = f->slots.firstTransX(f, it.get(), s); t != nullptr; t = f->slots.nextTransX(f, t)) {
            f->slots.labelsX(f, letters.data(), t);
            for (uint32_t b = 0; b < n; b++)
                swapped[b] = letters[order[b]];
            dst->slots.addTrans(dst, s, swapped.data(), f->slots.arrStateX(f, t));
        }
    }
    return dst;
}

// The X interface rather than handles: every representation serves it, so no source loses
// its transitions.
fso *add_weight_to_fso(fso *f, uint32_t w)
{
    // The result has one band more than f, with a plain integer alphabet, and f itself is not
    // changed.
    if (!can_walk(f, "add_weight_to_fso"))
        return nullptr;
    const uint32_t n = f->slots.spaceDim(f);
    alp_int *record = init_alp_int(ALP_INT_PLAIN);
    alph_o *weights = record != nullptr ? alp_int_to_alph_o(record) : nullptr;
    if (weights == nullptr) {
        free_alp_int(record);
        return nullptr;
    }
    add_count_alph_o(weights);   // held while the result is made; the result takes its own use
    std::vector<alph_o *> alphabets(n + 1);
    for (uint32_t b = 0; b < n; b++)
        alphabets[b] = f->slots.getAlph != nullptr ? f->slots.getAlph(f, b) : nullptr;
    alphabets[n] = weights;
    fso *dst = init_fso_from_model(n + 1, alphabets.data(), 1);
    rm_alph_o(weights, 0);
    if (dst == nullptr || !can_fill(dst, "add_weight_to_fso")) {
        rm_fsobject(dst);
        return nullptr;
    }
    dst->slots.clear(dst);
    fso_trans_iterator it(f);
    std::vector<uint32_t> letters(n + 1, 0);
    for (uint32_t s = 0; s < f->nb_states; s++)
        if (it.get() == nullptr || !append_state(dst, f->slots.stateType(f, s))) {
            rm_fsobject(dst);   // no half-made automaton
            return nullptr;
        }
    for (uint32_t s = 0; s < f->nb_states; s++)
        for (void *t = f->slots.firstTransX(f, it.get(), s); t != nullptr; t = f->slots.nextTransX(f, t)) {
            f->slots.labelsX(f, letters.data(), t);
            // Only transitions leaving state 0 carry w; the others carry 0. With w = 5, a path 0,
            // 2, 3 reads weights 5 and 0, so its sum is w however long it is. A path that comes
            // back to state 0 and leaves it again reads w once more.
            letters[n] = s == 0 ? w : 0;
            dst->slots.addTrans(dst, s, letters.data(), f->slots.arrStateX(f, t));
        }
    return dst;
}

// Relabels in place: each transition whose letter in band b equals from gets to, while its state
// and target stay. b must be one of f's bands.
void replace_let_fso(fso *f, uint32_t from, uint32_t to, uint32_t b)
{
    if (!can_walk(f, "replace_let_fso") ||
        !has_slots(f, "replace_let_fso", {{f->slots.chgLabelX != nullptr, "chgLabelX"}}))
        return;
    fso_trans_iterator it(f);
    for (uint32_t s = 0; it.get() != nullptr && s < f->nb_states; s++)
        for (void *t = f->slots.firstTransX(f, it.get(), s); t != nullptr; t = f->slots.nextTransX(f, t))
            if (f->slots.labelX(f, t, b) == from)
                f->slots.chgLabelX(f, t, b, to);
}

void remove_transitions_with_let_fsobject(fso *f, uint32_t s, uint32_t l, uint32_t b)
{
    const char operation[] = "remove_transitions_with_let_fsobject";
    if (!can_walk(f, operation) ||
        !has_slots(f, operation, {{f->slots.sizeTransX != nullptr, "sizeTransX"},
                                  {f->slots.deleteFirstTransX != nullptr, "deleteFirstTransX"},
                                  {f->slots.deleteTransX != nullptr, "deleteTransX"}}))
        return;
    // Two cursors are needed because deleteTransX takes the preceding transition as well as the
    // one to delete. firstTransX fills current, which is why the label is read from it directly.
    fso_trans_iterator before(f), current(f);
    if (before.get() == nullptr || current.get() == nullptr)
        return;
    // A representation that refuses a deletion (it raised why) would hand the same
    // transition back for ever: stop at the first refusal.
    for (;;) {
        // The first transition has no predecessor, so matches at the head are removed separately,
        // fetching the new head each time. For labels 7, 7, 3, 7 and l = 7, this loop removes the
        // first two and stops at 3.
        if (f->slots.firstTransX(f, current.get(), s) == nullptr)
            return;
        if (f->slots.labelX(f, current.get(), b) != l)
            break;
        const uint32_t count = f->nb_transitions;
        f->slots.deleteFirstTransX(f, s);
        if (f->nb_transitions == count)
            return;
    }
    const uint32_t size = f->slots.sizeTransX(f);
    // before now holds the kept head, copied by value since current is about to move on. In the
    // example it stands on 3 when the last 7 is deleted.
    std::memcpy(before.get(), current.get(), size);
    void *t = f->slots.nextTransX(f, current.get());
    while (t != nullptr) {
        if (f->slots.labelX(f, t, b) == l) {
            const uint32_t count = f->nb_transitions;
            // before does not move after a deletion: it is still the last kept transition, and t
            // is already the one that follows the deleted one.
            t = f->slots.deleteTransX(f, s, before.get(), t);
            if (f->nb_transitions == count)
                return;
        } else {
            std::memcpy(before.get(), t, size);
            t = f->slots.nextTransX(f, t);
        }
    }
}

// Convenience form that makes the iterator and letter buffer for one call; a caller adding many
// paths can keep its own and use add_path_tree_fso_buff.
void add_path_tree_fso(fso *f, uint32_t s, const uint32_t *path, int32_t v)
{
    if (!can_walk(f, "add_path_tree_fso"))
        return;
    fso_trans_iterator it(f);
    if (it.get() == nullptr)
        return;
    std::vector<uint32_t> buffer(f->slots.spaceDim(f) + 1, 0);
    add_path_tree_fso_buff(f, s, path, v, it.get(), buffer.data());
}

// path is a flat run of tuples, one letter per band, closed by QV_END_OF_LIST where a tuple would
// start. With 2 bands, a, b, c, d, end is two steps. t must be an iterator of f, and buffer needs
// room for one tuple.
void add_path_tree_fso_buff(fso *f, uint32_t s, const uint32_t *path, int32_t v, void *t, uint32_t *buffer)
{
    const char operation[] = "add_path_tree_fso_buff";
    if (!can_walk(f, operation) || !has_slots(f, operation, {{f->slots.addState != nullptr, "addState"},
                                                             {f->slots.setStateType != nullptr, "setStateType"},
                                                             {f->slots.addTrans != nullptr, "addTrans"},
                                                             {f->slots.props != nullptr, "props"}}))
        return;
    if (path[0] != QV_END_OF_LIST) {
        const uint32_t n = f->slots.spaceDim(f);
        // An empty automaton gets its state 0 here, so that the first path can start from it. Any
        // other s must already exist.
        if (s == 0 && f->nb_states == 0 && f->slots.addState(f) == QV_NONE)
            return;
        uint32_t current = s;
        const uint32_t *tuple = path;
        // Follow the transitions that already spell the path.
        while (*tuple != QV_END_OF_LIST) {
            void *x = f->slots.firstTransX(f, t, current);
            for (; x != nullptr; x = f->slots.nextTransX(f, x)) {
                f->slots.labelsX(f, buffer, x);
                // All bands must agree. The first matching transition is taken with no going back,
                // so when several carry the same tuple only the first one's branch is followed.
                if (std::equal(buffer, buffer + n, tuple))
                    break;
            }
            if (x == nullptr)
                break;
            current = f->slots.arrStateX(f, x);
            tuple += n;
        }
        // The rest goes through new states.
        for (; *tuple != QV_END_OF_LIST; tuple += n) {
            // Say state 0 goes to 4 on (a, b), 4 has nothing on (c, d) and there are 9 states: the
            // new state is 9, reached from 4 on (c, d), and becomes current. Once one state is
            // new, the remaining tuples all need new ones.
            const uint32_t next = f->nb_states;
            if (f->slots.addState(f) == QV_NONE)
                return;
            f->slots.addTrans(f, current, tuple, next);
            current = next;
        }
        // The type goes to the state where the path ends, replacing the one it had if the path was
        // already there. States passed on the way keep theirs.
        f->slots.setStateType(f, current, v);
    }
    // Also reached for an empty path, which otherwise changes nothing, not even the type of s. A
    // failed addState returns earlier and leaves the mark untouched.
    f->slots.props(f)->tree = PROP_YES;
}
